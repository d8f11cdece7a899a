/*
 * Exercises the parameter tables end to end: each test feeds a command line or a setter and reads
 * the result back through the getters. The tables and the parsed-once state belong to the process
 * rather than to a test, so a reset on both sides keeps the cases apart. The expected switch rows
 * are written out by hand, which makes a reordered, renamed or renumbered switch fail here.
 * Warnings follow a second path, held back by the parse and read from a captured log once they are
 * reported.
 */
#include "Game/Param/Param.h"

#include "Base/Os/Assert.h"

#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <string>

namespace {

// Without the reset before each test, a parse in an earlier one would make the next
// ParamParseCommandLine return at once; the reset afterwards leaves empty tables for other suites.
class ParamTest : public ::testing::Test {
protected:
    void SetUp() override { ParamReset(); }
    void TearDown() override { ParamReset(); }
};

struct SwitchRow {
    const char* name;
    uint32_t kind;
    uint32_t id;
};

// The switch table as the game documents it: names, kinds and parameter ids in row order.
constexpr SwitchRow s_expected[] = {
    {"authsrv", CMD_TYPE_STRING, 45},   {"autologin", CMD_TYPE_BOOL, 1},
    {"bmp", CMD_TYPE_BOOL, 2},          {"character", CMD_TYPE_STRING, 46},
    {"diag", CMD_TYPE_BOOL, 4},         {"dsound", CMD_TYPE_BOOL, 5},
    {"email", CMD_TYPE_STRING, 47},     {"exit", CMD_TYPE_BOOL, 42},
    {"fps", CMD_TYPE_UNSIGNED, 59},     {"fqdn", CMD_TYPE_BOOL, 10},
    {"lodfull", CMD_TYPE_BOOL, 14},     {"image", CMD_TYPE_BOOL, 6},
    {"log", CMD_TYPE_BOOL, 15},         {"map", CMD_TYPE_STRING, 48},
    {"mce", CMD_TYPE_BOOL, 29},         {"mock", CMD_TYPE_STRING, 49},
    {"mute", CMD_TYPE_BOOL, 18},        {"nofqdn", CMD_TYPE_BOOL, 9},
    {"nopatchui", CMD_TYPE_BOOL, 21},   {"noshaders", CMD_TYPE_BOOL, 22},
    {"nosound", CMD_TYPE_BOOL, 23},     {"noui", CMD_TYPE_BOOL, 24},
    {"oldfov", CMD_TYPE_BOOL, 25},      {"fmod", CMD_TYPE_BOOL, 26},
    {"password", CMD_TYPE_STRING, 51},  {"perf", CMD_TYPE_BOOL, 27},
    {"port", CMD_TYPE_UNSIGNED, 57},    {"portal", CMD_TYPE_STRING, 55},
    {"portaldll", CMD_TYPE_STRING, 54}, {"prefresetlocal", CMD_TYPE_BOOL, 41},
    {"repair", CMD_TYPE_BOOL, 30},      {"resetmap", CMD_TYPE_BOOL, 31},
    {"sndasio", CMD_TYPE_BOOL, 32},     {"sndfastbuf", CMD_TYPE_BOOL, 33},
    {"sndwinmm", CMD_TYPE_BOOL, 34},    {"sai", CMD_TYPE_UNSIGNED, 62},
    {"stress", CMD_TYPE_UNSIGNED, 61},  {"uisizenormal", CMD_TYPE_BOOL, 43},
    {"uninstall", CMD_TYPE_BOOL, 37},   {"update", CMD_TYPE_BOOL, 38},
    {"windowed", CMD_TYPE_BOOL, 40},
};
// Ties the hand-written list to the row count, so the loop below can index both tables with one
// counter.
static_assert(arrsize(s_expected) == PARAM_SWITCHES);

TEST_F(ParamTest, SwitchTableHasTheFortyOneRowsWithTheirKindsAndIds) {
    const ParamSwitch* table = ParamGetSwitchTable();
    for (uint32_t i = 0; i < PARAM_SWITCHES; ++i) {
        SCOPED_TRACE(s_expected[i].name);
        EXPECT_EQ(s_expected[i].name, Testing::Utf8(table[i].name));
        EXPECT_EQ(s_expected[i].kind, table[i].flags);  // a named switch: position kind 0
        EXPECT_EQ(s_expected[i].id, table[i].id);
        const uint32_t id = table[i].id;
        switch (table[i].flags) {
            case CMD_TYPE_BOOL:
                EXPECT_LT(id - PARAM_FLAG_FIRST, PARAM_FLAG_COUNT);
                break;
            case CMD_TYPE_STRING:
                // Ids are unsigned, so one comparison checks both ends: 43 - 44 wraps to
                // 4294967295 and fails, as does 57 - 44 = 13.
                EXPECT_LT(id - PARAM_STRING_FIRST, PARAM_STRING_COUNT);
                break;
            default:
                EXPECT_LT(id - PARAM_VALUE_FIRST, PARAM_VALUE_COUNT);
        }
    }
}

TEST_F(ParamTest, EveryKindOfSwitchLandsInItsTable) {
    // Mixes the two spellings of a value, as the next word and after an equals sign; switches left
    // out must read 0 or empty.
    ParamParseCommandLine(u"-windowed -email player@example.com -fps 30 -authsrv=login.local -nosound");
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_WINDOWED));
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_NOSOUND));
    EXPECT_EQ(0u, ParamGetFlag(PARAM_FLAG_MUTE));
    EXPECT_EQ("player@example.com", Testing::Utf8(ParamGetString(PARAM_STRING_EMAIL)));
    EXPECT_EQ("login.local", Testing::Utf8(ParamGetString(PARAM_STRING_AUTHSRV)));
    EXPECT_EQ("", Testing::Utf8(ParamGetString(PARAM_STRING_PASSWORD)));
    EXPECT_EQ(30u, ParamGetValue(PARAM_VALUE_FPS));
    EXPECT_EQ(0u, ParamGetValue(PARAM_VALUE_PORT));
}

TEST_F(ParamTest, LongArgumentKeepsItsFirst259Characters) {
    // 300 characters overrun the 260-character slot, so 259 and the terminator remain.
    const std::string longText(300, 'x');
    ParamParseCommandLine(Testing::Wide("-character " + longText).c_str());
    EXPECT_EQ(std::string(259, 'x'), Testing::Utf8(ParamGetString(PARAM_STRING_CHARACTER)));

    // The setter cuts in the same way as the parse and still answers 1, since a cut is not a
    // failure.
    EXPECT_EQ(1u, ParamSetString(PARAM_STRING_MOCK, Testing::Wide(longText).c_str()));
    EXPECT_EQ(std::string(259, 'x'), Testing::Utf8(ParamGetString(PARAM_STRING_MOCK)));
}

TEST_F(ParamTest, ParsesOnceAndOverwritesOnlySwitchRows) {
    ParamSetFlag(PARAM_FLAG_MUTE, 7);             // a switch row, not given: the parse clears it
    ParamSetFlag(PARAM_FLAG_LOCAL_SERVERS, 1);    // no switch name: kept
    ParamSetString(PARAM_STRING_RECORD, u"rec");  // no switch name: kept
    ParamParseCommandLine(u"-log");
    EXPECT_EQ(0u, ParamGetFlag(PARAM_FLAG_MUTE));
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_LOCAL_SERVERS));
    EXPECT_EQ("rec", Testing::Utf8(ParamGetString(PARAM_STRING_RECORD)));
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_LOG));

    // The second parse must do nothing: -mute is not taken up and the -log of the first parse
    // stays set.
    ParamParseCommandLine(u"-mute");
    EXPECT_EQ(0u, ParamGetFlag(PARAM_FLAG_MUTE));
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_LOG));
}

// What the parse cannot read is named in one warning each, told once the log is open (not during
// the parse, which comes before it), and every switch after it is read all the same.
TEST_F(ParamTest, UnknownAndMalformedArgumentsAreNamedOnceAndTheRestIsRead) {
    Testing::LogCapture log;
    ParamParseCommandLine(u"-bogusswitch -fps=abc stray -log -email a@b.c");
    // Nothing may reach the log before ParamReportWarnings, even though the parse has already met
    // three bad arguments.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_LOG));
    EXPECT_EQ("a@b.c", Testing::Utf8(ParamGetString(PARAM_STRING_EMAIL)));
    // The malformed number leaves the value at 0 instead of some partly read figure.
    EXPECT_EQ(0u, ParamGetValue(PARAM_VALUE_FPS));
    EXPECT_EQ(3u, ParamReportWarnings());
    ASSERT_EQ(3u, log.Lines().size());
    EXPECT_EQ("Unknown switch '-bogusswitch' ignored", log.Lines()[0].text);
    EXPECT_EQ("Argument fps invalid value: abc", log.Lines()[1].text);
    EXPECT_EQ("Unknown argument 'stray' ignored", log.Lines()[2].text);
    EXPECT_EQ(3u, log.Count(LOG_ERROR));
    // Told once.
    EXPECT_EQ(0u, ParamReportWarnings());
    EXPECT_EQ(3u, log.Lines().size());
    EXPECT_EQ("", Testing::Utf8(ParamGetString(PARAM_STRING_PLAYBACK)));
}

// A response file that cannot be read ends the parse where it stands, with its warning; a flood
// of unknown words is told as the first few and a count.
TEST_F(ParamTest, AnUnreadableResponseFileEndsTheParseAndAFloodIsCounted) {
    Testing::LogCapture log;
    // The unreadable file stands between two switches: -mute before it is kept, -noui after it is
    // never reached.
    ParamParseCommandLine(u"-mute @/nonexistent/response -noui");
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_MUTE));
    EXPECT_EQ(0u, ParamGetFlag(PARAM_FLAG_NOUI));
    EXPECT_EQ(1u, ParamReportWarnings());
    EXPECT_TRUE(log.Contains("Invalid file: /nonexistent/response"));
    // A second command line in the same test needs this reset, or the parse would be skipped.
    ParamReset();
    std::u16string many;
    // Makes twelve different unknown switches, -unknowna to -unknownl; eight fill the kept
    // warnings and the other four are counted.
    for (int i = 0; i < 12; ++i)
        many += u"-unknown" + std::u16string(1, char16_t(u'a' + i)) + u" ";
    ParamParseCommandLine((many + u"-log").c_str());
    EXPECT_EQ(1u, ParamGetFlag(PARAM_FLAG_LOG));
    // The result is the 8 warnings kept, not 12: the line that sums up the rest is not part of it.
    EXPECT_EQ(PARAM_WARNINGS, ParamReportWarnings());
    EXPECT_TRUE(log.Contains("4 more arguments ignored"));
}

// Probes the ids next to each range. Flag 44 is one past the end, while string 43 lies one below
// the start and is caught through unsigned wrap-around. The expected texts are the expanded
// assertion conditions, so renaming a table or parameter changes them too.
TEST_F(ParamTest, IdsOutsideTheirTableAssert) {
    EXPECT_ASSERT(ParamGetFlag(44), "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    EXPECT_ASSERT(ParamSetFlag(63, 1), "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    EXPECT_ASSERT(ParamGetString(43),
                  "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERT(ParamSetString(57, u"x"),
                  "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERT(ParamGetValue(56),
                  "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    EXPECT_ASSERT(ParamGetValue(63),
                  "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
}

}  // namespace
