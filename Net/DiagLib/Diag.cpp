#include "Net/DiagLib/Diag.h"

#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"

// The tests and their dialog are not here yet: the log says so, and nothing is shown.
int DiagRun(const char16_t* logPath) {
    static const char s_text[] = "Network diagnostics are not available in this build.\r\n";
    if (!logPath || !FileSaveAll(logPath, s_text, sizeof(s_text) - 1))
        LogMsg(LOG_ERROR, "DiagRun: cannot write '%S'", logPath ? logPath : u"");
    return 0;
}
