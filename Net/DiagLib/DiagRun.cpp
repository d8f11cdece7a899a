#include "Net/DiagLib/Diag.h"

// The tool's dialog needs the window layer: until it is here the tests run without it, and the
// player reads the log.
int DiagRun(const char16_t* logPath) {
    DiagRunHeadless(logPath, DiagDefaultConfig());
    return 0;
}
