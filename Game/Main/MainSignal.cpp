// The terminal's requests to end (Ctrl+C, a termination signal), the display's going away (or not
// answering at the start), and the wait for a debugger. The platform layer's interrupt thread sleeps until a
// request comes and then starts the orderly end that a quit message would start.
#include "Base/Os/Exe/ExeInterrupt.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Game/Download/Download.h"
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

// Nothing can be shown any more, and nothing may touch the display again, the program's own end
// included: what it saves is saved now, and the process ends with the display's code. The log keeps
// every line as it is written.
int OnDisplayLost() {
    char caption[64];
    StrWideToUtf8(caption, AppGetShortName(), sizeof(caption));
    OsWindowReportWithoutWindow(caption, "The display went away; the program ends.");
    DownloadArchiveSettle();
    return MAIN_EXIT_DISPLAY;
}

}  // namespace

void MainReportDisplayNotAnswering() {
    char caption[64];
    StrWideToUtf8(caption, AppGetShortName(), sizeof(caption));
    char text[256];
    StrPrintfA(text, sizeof(text), "The display '%s' does not answer; the program cannot open its window.",
               OsWindowDisplayName());
    OsWindowReportWithoutWindow(caption, text);
    LogMsg(LOG_ERROR, "%s", text);
}

void MainInstallDisplayLostHandler() {
    OsMsgSetDisplayLostProc(OnDisplayLost);
}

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
