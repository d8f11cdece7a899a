// The terminal's requests to end (Ctrl+C, a termination signal) and the wait for a debugger.
// A signal handler may do next to nothing: it marks the request, and a timer of the timer thread
// turns the mark into the orderly end that a quit message would start.
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Game/Main/Main.h"
#include "Game/Main/MainInt.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t POLL_MS = 50;

volatile sig_atomic_t s_interrupted;
ExeTimer* s_timer;

void OnSignal(int) {
    s_interrupted = 1;
    // A dialog's loop may hold the thread that would see the mark: it ends at its next pump.
    OsWindowRequestEnd();
}

int32_t PollInterrupt(uintptr_t) {
    if (!s_interrupted)
        return POLL_MS;
    LogMsg(LOG_DEBUG, "Interrupted, shutting down.");
    EvtQuit();
    return EXE_TIMER_OFF;
}

}  // namespace

void MainInstallInterruptHandler() {
    if (s_timer)
        return;
    s_interrupted = 0;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A second request, while the first one's end is under way, ends the process at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    ExeTimerCreate(&s_timer, PollInterrupt, POLL_MS, 0, EXE_TIMER_NO_CONTEXT);
}

void MainRemoveInterruptHandler() {
    if (!s_timer)
        return;
    ExeTimerDelete(s_timer, EXE_TIMER_DELETE_WAIT);
    s_timer = nullptr;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

bool MainIsDebuggerAttached() {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool attached = false;
    while (fgets(line, sizeof(line), status)) {
        if (!strncmp(line, "TracerPid:", 10)) {
            attached = atoi(line + 10) != 0;
            break;
        }
    }
    fclose(status);
    return attached;
}
