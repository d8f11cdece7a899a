/*
 * Turns the command line into three static arrays, for flags, strings and values, that the rest of
 * the program reads and writes by id. A switch table drives both the parser and the copy of its
 * results, so a row's id decides where its result lands. The parse runs once until ParamReset, and
 * words it could not take are stored as warnings, which ParamReportWarnings later sends to the log
 * and to message windows. Getters and setters work on the arrays alone and do not start a parse,
 * so a parse has to come before the first read.
 */
#include "Game/Param/Param.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Kinds of the switch rows: the parser's value types, all named switches.
constexpr uint32_t KIND_FLAG = CMD_TYPE_BOOL;
constexpr uint32_t KIND_STRING = CMD_TYPE_STRING;
constexpr uint32_t KIND_VALUE = CMD_TYPE_UNSIGNED;

// The kind and the id of a row must agree: the kind picks the array and the id, less that array's
// first id, picks the slot. The fixed size rejects surplus rows at compile time, but too few rows
// would compile and leave zeroed ones at the end, so PARAM_SWITCHES has to change along with the
// table.
constexpr ParamSwitch s_switches[PARAM_SWITCHES] = {
    {KIND_STRING, u"authsrv", PARAM_STRING_AUTHSRV},
    {KIND_FLAG, u"autologin", PARAM_FLAG_AUTOLOGIN},
    {KIND_FLAG, u"bmp", PARAM_FLAG_BMP},
    {KIND_STRING, u"character", PARAM_STRING_CHARACTER},
    {KIND_FLAG, u"diag", PARAM_FLAG_DIAG},
    {KIND_FLAG, u"dsound", PARAM_FLAG_DSOUND},
    {KIND_STRING, u"email", PARAM_STRING_EMAIL},
    {KIND_FLAG, u"exit", PARAM_FLAG_EXIT},
    {KIND_VALUE, u"fps", PARAM_VALUE_FPS},
    {KIND_FLAG, u"fqdn", PARAM_FLAG_FQDN},
    {KIND_FLAG, u"lodfull", PARAM_FLAG_LODFULL},
    {KIND_FLAG, u"image", PARAM_FLAG_IMAGE},
    {KIND_FLAG, u"log", PARAM_FLAG_LOG},
    {KIND_STRING, u"map", PARAM_STRING_MAP},
    {KIND_FLAG, u"mce", PARAM_FLAG_MCE},
    {KIND_STRING, u"mock", PARAM_STRING_MOCK},
    {KIND_FLAG, u"mute", PARAM_FLAG_MUTE},
    {KIND_FLAG, u"nofqdn", PARAM_FLAG_NOFQDN},
    {KIND_FLAG, u"nopatchui", PARAM_FLAG_NOPATCHUI},
    {KIND_FLAG, u"noshaders", PARAM_FLAG_NOSHADERS},
    {KIND_FLAG, u"nosound", PARAM_FLAG_NOSOUND},
    {KIND_FLAG, u"noui", PARAM_FLAG_NOUI},
    {KIND_FLAG, u"oldfov", PARAM_FLAG_OLDFOV},
    {KIND_FLAG, u"fmod", PARAM_FLAG_FMOD},
    {KIND_STRING, u"password", PARAM_STRING_PASSWORD},
    {KIND_FLAG, u"perf", PARAM_FLAG_PERF},
    {KIND_VALUE, u"port", PARAM_VALUE_PORT},
    {KIND_STRING, u"portal", PARAM_STRING_PORTAL},
    {KIND_STRING, u"portaldll", PARAM_STRING_PORTALDLL},
    {KIND_FLAG, u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
    {KIND_FLAG, u"repair", PARAM_FLAG_REPAIR},
    {KIND_FLAG, u"resetmap", PARAM_FLAG_RESETMAP},
    {KIND_FLAG, u"sndasio", PARAM_FLAG_SNDASIO},
    {KIND_FLAG, u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {KIND_FLAG, u"sndwinmm", PARAM_FLAG_SNDWINMM},
    {KIND_VALUE, u"sai", PARAM_VALUE_SAI},
    {KIND_VALUE, u"stress", PARAM_VALUE_STRESS},
    {KIND_FLAG, u"uisizenormal", PARAM_FLAG_UISIZENORMAL},
    {KIND_FLAG, u"uninstall", PARAM_FLAG_UNINSTALL},
    {KIND_FLAG, u"update", PARAM_FLAG_UPDATE},
    {KIND_FLAG, u"windowed", PARAM_FLAG_WINDOWED},
};

uint32_t s_flags[PARAM_FLAG_COUNT];
char16_t s_strings[PARAM_STRING_COUNT][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUE_COUNT];
// Set by the first parse and cleared by ParamReset; while it is set, further parse calls do
// nothing.
bool s_parsed;
// What the parse could not read, kept until the log is open to take it.
char16_t s_warnings[PARAM_WARNINGS][PARAM_STRING_CHARS];
uint32_t s_warningCount;
// Counts warnings that arrived after the list was full, so that the report can still give their
// number.
uint32_t s_warningsDropped;

// The checks keep the texts of the array-size expressions they stand for.
#define PARAM_CHECK(cond, text) ((cond) ? true : (AssertFailed((text), __FILE__, __LINE__), false))

// One unsigned comparison covers both ends. If the first id were 5, id 4 would give 4 - 5 =
// 0xFFFFFFFF, which fails just as an id past the end does.
bool FlagInRange(uint32_t flag) {
    return PARAM_CHECK(flag - PARAM_FLAG_FIRST < arrsize(s_flags),
                       "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
}
bool StringInRange(uint32_t string) {
    return PARAM_CHECK(string - PARAM_STRING_FIRST < arrsize(s_strings),
                       "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
}
bool ValueInRange(uint32_t value) {
    return PARAM_CHECK(value - PARAM_VALUE_FIRST < arrsize(s_values),
                       "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
}

// Keeps the earliest PARAM_WARNINGS texts and only counts later ones, so the index below stays
// inside the array.
void AddWarning(const char16_t* text) {
    if (s_warningCount == PARAM_WARNINGS) {
        ++s_warningsDropped;
        return;
    }
    StrCopy(s_warnings[s_warningCount++], text, PARAM_STRING_CHARS);
}

// A word no switch takes: named, passed over, and the parse goes on with the rest.
bool OnUnknownArgument(const char16_t* text, void*) {
    char16_t warning[PARAM_STRING_CHARS];
    // The first character only selects the wording: "-foo" is reported as a switch, "foo" as an
    // argument. Empty text counts as an argument.
    const bool isSwitch = text[0] == u'-' || text[0] == u'/';
    StrPrintf(warning, arrsize(warning),
              isSwitch ? u"Unknown switch '%s' ignored" : u"Unknown argument '%s' ignored", text);
    AddWarning(warning);
    return true;
}

void OnParseError(const char16_t* message, uint32_t code, const char16_t*, const char16_t*, void*) {
    // An unknown switch comes back as a word no switch takes, and is named there once.
    if (code != CMD_ERROR_INVALID_ARGUMENT)
        AddWarning(message);
}

void ParseOnce(const char16_t* commandLine) {
    if (s_parsed)
        return;
    // Set before the work starts, so the first command line wins even when parts of it could not
    // be read.
    s_parsed = true;

    HCmdParser parser = CmdParserCreate(s_switches, arrsize(s_switches));
    ASSERT(parser);
    // The game starts with what it understood; what it did not is told once the log is open.
    CmdParserParse(parser, OnUnknownArgument, OnParseError, commandLine, nullptr);

    // Visits each row, whether or not its switch was given, so a value set through ParamSetFlag,
    // ParamSetString or ParamSetValue before the parse is overwritten. Setters belong after it.
    for (const ParamSwitch* ptr = s_switches; ptr != s_switches + arrsize(s_switches); ++ptr) {
        const CmdValue value = CmdParserGetString(parser, ptr->id);
        switch (ptr->flags & CMD_TYPE_MASK) {
            case KIND_FLAG:
                PARAM_CHECK(ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags),
                            "ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
                s_flags[ptr->id - PARAM_FLAG_FIRST] = value.unsignedValue;
                break;
            case KIND_STRING:
                PARAM_CHECK(ptr->id - PARAM_STRING_FIRST < arrsize(s_strings),
                            "ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
                // Copied while the parser is still open, so the stored text does not depend on the
                // parser after CmdParserClose.
                StrCopy(s_strings[ptr->id - PARAM_STRING_FIRST], value.string, PARAM_STRING_CHARS);
                break;
            case KIND_VALUE:
                PARAM_CHECK(ptr->id - PARAM_VALUE_FIRST < arrsize(s_values),
                            "ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
                s_values[ptr->id - PARAM_VALUE_FIRST] = value.unsignedValue;
                break;
            default:
                ASSERT_NO_CASE(ptr->flags & CMD_TYPE_MASK);
        }
    }
    CmdParserClose(parser);
}

}  // namespace

const ParamSwitch* ParamGetSwitchTable() {
    return s_switches;
}

void ParamParse() {
    ParseOnce(nullptr);
}

void ParamParseCommandLine(const char16_t* commandLine) {
    // Null becomes an empty line here, which keeps it distinct from the null that ParamParse hands
    // to the parser.
    ParseOnce(commandLine ? commandLine : u"");
}

// Returns the number of stored warnings without the dropped ones: with PARAM_WARNINGS + 2 problems
// it returns PARAM_WARNINGS, and the closing message names the other 2.
uint32_t ParamReportWarnings() {
    const uint32_t count = s_warningCount;
    char caption[64];
    StrWideToUtf8(caption, AppGetShortName(), sizeof(caption));
    for (uint32_t i = 0; i < count; ++i) {
        // The warning goes in as an argument, not as the format, because it holds typed text that
        // may contain percent signs.
        LogMsgW(LOG_ERROR, u"%s", s_warnings[i]);
        // A UTF-16 unit needs at most three bytes in UTF-8, so three times the character count
        // holds any stored warning.
        char text[PARAM_STRING_CHARS * 3];
        StrWideToUtf8(text, s_warnings[i], sizeof(text));
        OsWindowReportWithoutWindow(caption, text);
    }
    if (s_warningsDropped) {
        LogMsg(LOG_ERROR, "%u more arguments ignored", s_warningsDropped);
        char text[64];
        StrPrintfA(text, sizeof(text), "%u more arguments ignored", s_warningsDropped);
        OsWindowReportWithoutWindow(caption, text);
    }
    // Resetting both counts makes a second call report nothing and frees the list for new
    // warnings.
    s_warningCount = 0;
    s_warningsDropped = 0;
    return count;
}

void ParamReset() {
    for (uint32_t& flag : s_flags)
        flag = 0;
    for (auto& string : s_strings)
        string[0] = 0;
    for (uint32_t& value : s_values)
        value = 0;
    // Lets the next parse call run again; without this the cleared arrays would stay at zero.
    s_parsed = false;
    s_warningCount = 0;
    s_warningsDropped = 0;
}

// An id out of range asserts and reads as 0, which the caller cannot tell from a flag that is off.
uint32_t ParamGetFlag(uint32_t flag) {
    if (!FlagInRange(flag))
        return 0;
    return s_flags[flag - PARAM_FLAG_FIRST];
}

// Returns the stored buffer itself, so a later ParamSetString or ParamReset changes the text under
// the caller. Null means a bad id; a string not set is empty.
const char16_t* ParamGetString(uint32_t string) {
    if (!StringInRange(string))
        return nullptr;
    return s_strings[string - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(uint32_t value) {
    if (!ValueInRange(value))
        return 0;
    return s_values[value - PARAM_VALUE_FIRST];
}

// Returns 1 when stored and 0 when the id is out of range, as the other setters do.
uint32_t ParamSetFlag(uint32_t flag, uint32_t value) {
    if (!FlagInRange(flag))
        return 0;
    s_flags[flag - PARAM_FLAG_FIRST] = value;
    return 1;
}

uint32_t ParamSetValue(uint32_t value, uint32_t number) {
    if (!ValueInRange(value))
        return 0;
    s_values[value - PARAM_VALUE_FIRST] = number;
    return 1;
}

uint32_t ParamSetString(uint32_t string, const char16_t* text) {
    if (!StringInRange(string))
        return 0;
    // Null text clears the string.
    StrCopy(s_strings[string - PARAM_STRING_FIRST], text ? text : u"", PARAM_STRING_CHARS);
    return 1;
}

#undef PARAM_CHECK
