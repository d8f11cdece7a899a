#include "Base/Os/Exe/ExeMain.h"

#include "Base/Os/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"

#include <atomic>

namespace {

std::atomic<int> s_exitCode;

}  // namespace

void ExeSetExitCode(int code) {
    int expected = 0;
    s_exitCode.compare_exchange_strong(expected, code);
}

int ExeGetExitCode() {
    return s_exitCode.load();
}

int ExeMain(int argc, char** argv, const ExeMainProcs& procs) {
    // The report dialog runs in a process of its own, started by a failing one: nothing else of
    // the program starts there, and it installs no crash reporter that could start another.
    int exitCode = 0;
    if (ErrDialogRunIfAsked(argc, argv, &exitCode))
        return exitCode;
    ErrInstall();
    // The system's timer resolution needs no request here: the clocks read the monotonic clock.
    if (procs.initialize)
        procs.initialize();
    if (procs.run)
        procs.run();
    if (procs.destroy)
        procs.destroy();
    return s_exitCode.load();
}
