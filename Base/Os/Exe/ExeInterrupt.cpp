#include "Base/Os/Exe/ExeInterrupt.h"

#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// What the waiting thread reads: a request, or the end of the installation.
constexpr char WAKE_REQUEST = 1;
constexpr char WAKE_END = 0;

volatile sig_atomic_t s_requested;
int s_pipe[2] = {-1, -1};
HThread s_thread;
ExeInterruptProc s_proc;

void Wake(char what) {
    // The write end never blocks: a full pipe already holds a wake-up.
    while (write(s_pipe[1], &what, 1) < 0 && errno == EINTR) {
    }
}

void OnSignal(int) {
    const int saved = errno;
    s_requested = 1;
    // A dialog's loop may hold the thread that would act on the request: it ends at its next pump.
    OsWindowRequestEnd();
    Wake(WAKE_REQUEST);
    errno = saved;
}

uint32_t WaitProc(HExeThread*) {
    for (;;) {
        char what = WAKE_END;
        const ssize_t got = read(s_pipe[0], &what, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 1 && what == WAKE_REQUEST)
            s_proc();
        return 0;
    }
}

void SetHandler(void (*handler)(int), int flags) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void ExeInterruptInstall(ExeInterruptProc proc) {
    if (s_thread)
        return;
    // Both ends close on a hand-over to a new program image.
    if (pipe2(s_pipe, O_CLOEXEC) != 0)
        ExeFatal("ExeInterruptInstall: pipe failed [%d]", errno);
    fcntl(s_pipe[1], F_SETFL, fcntl(s_pipe[1], F_GETFL) | O_NONBLOCK);
    s_requested = 0;
    s_proc = proc;
    s_thread = ThreadCreate(WaitProc, 0, u"ExeInterrupt");
    SetHandler(OnSignal, SA_RESETHAND);
}

void ExeInterruptRemove() {
    if (!s_thread)
        return;
    SetHandler(SIG_DFL, 0);
    Wake(WAKE_END);
    ThreadWait(s_thread);
    s_thread = nullptr;
    close(s_pipe[0]);
    close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
    s_proc = nullptr;
}

bool ExeInterruptRequested() {
    return s_requested != 0;
}
