// The game's own command line: whatever the text, the parse ends, every switch table entry stays
// readable, and what it could not read is told (once) without a crash. Response files are not
// followed ('@' is replaced), so a run never depends on the files of the machine.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Str.h"
#include "Game/Param/Param.h"
#include "fuzz/FuzzCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace FuzzParamLocal {

// The warnings' copy on the standard error goes nowhere while they are told: nearly every input
// has some, and libFuzzer's own report lines share that stream (the log keeps its copy).
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        m_saved = dup(2);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, 2);
            close(m_saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved = -1;
};

uint32_t ReportQuietly() {
    QuietStderr quiet;
    return ParamReportWarnings();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14)
        return 0;
    uint32_t bytes = 0;
    char16_t* text = TextToWide(data, uint32_t(size), &bytes);
    for (char16_t* c = text; *c; ++c) {
        if (*c == u'@')
            *c = u'a';
    }
    ParamReset();
    ParamParseCommandLine(text + 1);
    const ParamSwitch* table = ParamGetSwitchTable();
    for (uint32_t i = 0; i < PARAM_SWITCHES; ++i) {
        if ((table[i].flags & CMD_TYPE_MASK) == CMD_TYPE_STRING)
            FuzzCheck(StrLen(ParamGetString(table[i].id)) < PARAM_STRING_CHARS);
        if ((table[i].flags & CMD_TYPE_MASK) == CMD_TYPE_BOOL)
            FuzzCheck(ParamGetFlag(table[i].id) <= 1);
    }
    FuzzCheck(ReportQuietly() <= PARAM_WARNINGS);
    FuzzCheck(ReportQuietly() == 0);
    ParamReset();
    MemFree(text);
    return 0;
}

}  // namespace FuzzParamLocal
