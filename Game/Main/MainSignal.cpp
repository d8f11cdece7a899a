// The terminal's requests to end (Ctrl+C, a termination signal) and the wait for a debugger.
// The platform layer's interrupt thread sleeps until a request comes and then starts the orderly
// end that a quit message would start.
#include "Base/Os/Exe/ExeInterrupt.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Game/Main/Main.h"
#include "Game/Main/MainInt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void OnInterrupt() {
    LogMsg(LOG_DEBUG, "Interrupted, shutting down.");
    EvtQuit();
}

}  // namespace

void MainInstallInterruptHandler() {
    ExeInterruptInstall(OnInterrupt);
}

void MainRemoveInterruptHandler() {
    ExeInterruptRemove();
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
