// Command lines from users: whatever the text, parsing ends with a result, reports only the five
// error codes, and leaves every argument readable. Response files are not followed ('@' is
// replaced), so a run never depends on the files of the machine.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/CmdParser.h"
#include "Base/Rtl/Str.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace FuzzCmdParserLocal {

namespace {
const CmdArgDef s_defs[] = {
    {CMD_TYPE_BOOL, u"a", 1},
    {CMD_TYPE_BOOL | CMD_FLAG_DEFAULT_ON, u"ab", 2},
    {CMD_TYPE_BOOL, u"nosound", 3},
    {CMD_TYPE_BOOL, u"nomusic", 4},
    {CMD_TYPE_UNSIGNED, u"level", 5},
    {CMD_TYPE_INT, u"offset", 6},
    {CMD_TYPE_FLOAT, u"scale", 7},
    {CMD_TYPE_STRING, u"name", 8},
    {CMD_TYPE_STRING | CMD_FLAG_CASE_SENSITIVE, u"Path", 9},
    {CMD_POS_REQUIRED | CMD_TYPE_STRING, nullptr, 10},
    {CMD_POS_OPTIONAL | CMD_TYPE_UNSIGNED, nullptr, 11},
};

void OnError(const char16_t* message, uint32_t code, const char16_t* text1, const char16_t* text2, void*) {
    FuzzCheck(code <= CMD_ERROR_TOO_MANY);
    FuzzCheck(message && text1 && text2);
    FuzzCheck(StrLen(message) > 0);
}

bool OnUnknown(const char16_t* text, void* user) {
    FuzzCheck(text != nullptr);
    return (++*static_cast<uint32_t*>(user) & 1) != 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14)
        return 0;
    uint32_t bytes = 0;
    char16_t* text = TextToWide(data, uint32_t(size), &bytes);
    for (char16_t* c = text; *c; ++c) {
        if (*c == u'@')
            *c = u'a';
    }
    HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    uint32_t unknown = 0;
    CmdParserParse(parser, (size & 1) ? OnUnknown : nullptr, OnError, text + 1, &unknown);
    for (const CmdArgDef& def : s_defs) {
        const CmdValue value = CmdParserGetString(parser, def.id);
        if ((def.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING)
            FuzzCheck(value.string != nullptr && StrLen(value.string) <= size);
        if ((def.flags & CMD_TYPE_MASK) == CMD_TYPE_BOOL)
            FuzzCheck(value.unsignedValue <= 1);
    }
    CmdParserClose(parser);
    MemFree(text);
    return 0;
}

}  // namespace FuzzCmdParserLocal
