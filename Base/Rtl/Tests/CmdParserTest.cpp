/*
 * Checks a command-line parser that is created from a table of definitions, parses one line and
 * then hands out values by id. The fixture makes a new parser for each case, so that values start
 * from their defaults. It passes an Outcome as the user pointer, and the two callbacks record
 * errors and unknown words there. A false result means that the parse stopped or lacked an
 * argument, while a bad value is reported without failing it. The later tests add response files,
 * named with an at sign, which are read at their place in the line.
 */
#include "Base/Rtl/CmdParser.h"
#include "Testing/Testing.h"

#include <string>
#include <vector>

namespace {

enum : uint32_t {
    ID_A = 1,
    ID_B,
    ID_AB,
    ID_QUIET,
    ID_LEVEL,
    ID_NAME,
    ID_OFFSET,
    ID_SCALE,
    ID_CASE,
    ID_NOSOUND,
    ID_NOMUSIC,
    ID_INPUT = 100,
    ID_OUTPUT = 5000,  // beyond the id map: found by the linear search
};

struct Error {
    uint32_t code;
    std::string message;
};

// Besides recording, this decides through acceptUnknown what the unknown-word callback answers.
struct Outcome {
    std::vector<Error> errors;
    std::vector<std::string> unknown;
    bool acceptUnknown = false;
};

// The code and the message are enough for the tests, so the two other texts are left unnamed. The
// message is copied as UTF-8.
void OnError(const char16_t* message, uint32_t code, const char16_t*, const char16_t*, void* user) {
    static_cast<Outcome*>(user)->errors.push_back({code, Testing::Utf8(message)});
}

// True lets the parse go on after the word, and false stops it.
bool OnUnknown(const char16_t* text, void* user) {
    Outcome* outcome = static_cast<Outcome*>(user);
    outcome->unknown.push_back(Testing::Utf8(text));
    return outcome->acceptUnknown;
}

class CmdParserTest : public ::testing::Test {
protected:
    // Closes the previous parser first, so a test can call this repeatedly without leaking.
    void Create(const std::vector<CmdArgDef>& defs) {
        Close();
        m_parser = CmdParserCreate(defs.data(), uint32_t(defs.size()));
    }
    bool Parse(const char16_t* line, bool withUnknown = false) {
        // Starts with an empty record, so errors of an earlier parse do not show up. This also
        // resets acceptUnknown to false.
        m_outcome = Outcome{};
        return CmdParserParse(m_parser, withUnknown ? OnUnknown : nullptr, OnError, line, &m_outcome);
    }
    void Close() {
        if (m_parser)
            CmdParserClose(m_parser);
        // Cleared so that TearDown does not close the same parser again.
        m_parser = nullptr;
    }
    void TearDown() override { Close(); }

    // Booleans are read through the unsigned value too, as 0 or 1.
    uint32_t U(uint32_t id) { return CmdParserGetString(m_parser, id).unsignedValue; }
    std::string S(uint32_t id) { return Testing::Utf8(CmdParserGetString(m_parser, id).string); }
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const Error& e : m_outcome.errors)
            codes.push_back(e.code);
        return codes;
    }

    HCmdParser m_parser = nullptr;
    Outcome m_outcome;
};

// The table covers every value type used here. Names match without regard to case except for the
// one flagged otherwise, quiet starts at 1, and the last two share the prefix "no" for the test of
// joined names.
const std::vector<CmdArgDef> s_switches = {
    {CMD_TYPE_BOOL, u"a", ID_A},
    {CMD_TYPE_BOOL, u"b", ID_B},
    {CMD_TYPE_BOOL | CMD_FLAG_DEFAULT_ON, u"quiet", ID_QUIET},
    {CMD_TYPE_UNSIGNED, u"level", ID_LEVEL},
    {CMD_TYPE_STRING, u"name", ID_NAME},
    {CMD_TYPE_INT, u"offset", ID_OFFSET},
    {CMD_TYPE_FLOAT, u"scale", ID_SCALE},
    {CMD_TYPE_BOOL | CMD_FLAG_CASE_SENSITIVE, u"Case", ID_CASE},
    {CMD_TYPE_BOOL, u"nosound", ID_NOSOUND},
    {CMD_TYPE_BOOL, u"nomusic", ID_NOMUSIC},
};

TEST_F(CmdParserTest, StartsFromTheDefaults) {
    Create(s_switches);
    EXPECT_TRUE(Parse(u""));
    EXPECT_EQ(0u, U(ID_A));
    EXPECT_EQ(1u, U(ID_QUIET));
    EXPECT_EQ(0u, U(ID_LEVEL));
    EXPECT_EQ("", S(ID_NAME));
    // Tells a value that was given from one that merely has its default.
    EXPECT_FALSE(CmdParserIsGiven(m_parser, ID_A));
}

// A bare switch flips the starting value, so -a gives 1 and -quiet gives 0. A sign sets the value
// outright, plus for 1 and minus for 0. In -a+quiet the sign belongs to a, and the rest is read as
// another switch.
TEST_F(CmdParserTest, BooleansToggleOrTakeASign) {
    const struct {
        const char16_t* line;
        uint32_t a, quiet;
    } cases[] = {
        {u"-a", 1, 1},     {u"-a-", 0, 1},        {u"-a+", 1, 1},      {u"/a", 1, 1},
        {u"-quiet", 0, 0}, {u"-quiet+", 0, 1},    {u"-QUIET", 0, 0},   {u"-a=-", 0, 1},
        {u"-a:+", 1, 1},   {u"-a -quiet-", 1, 0}, {u"-a+quiet", 1, 0}, {u"-aquiet", 1, 0},
    };
    for (const auto& c : cases) {
        // A new parser for each line, since a value left by the last one would change what a
        // toggle gives.
        Create(s_switches);
        EXPECT_TRUE(Parse(c.line)) << Testing::Utf8(c.line);
        EXPECT_EQ(c.a, U(ID_A)) << Testing::Utf8(c.line);
        EXPECT_EQ(c.quiet, U(ID_QUIET)) << Testing::Utf8(c.line);
        EXPECT_TRUE(m_outcome.errors.empty()) << Testing::Utf8(c.line);
    }
}

TEST_F(CmdParserTest, EveryValueSyntaxGivesTheSameNumber) {
    for (const char16_t* line :
         {u"-level=5", u"-level:5", u"-level5", u"-level 5", u"/LEVEL 0x5", u"-level 05"}) {
        Create(s_switches);
        EXPECT_TRUE(Parse(line)) << Testing::Utf8(line);
        EXPECT_EQ(5u, U(ID_LEVEL)) << Testing::Utf8(line);
        EXPECT_TRUE(CmdParserIsGiven(m_parser, ID_LEVEL));
    }
    Create(s_switches);
    // After a switch that needs a value, the next word is that value even if it begins with a
    // minus sign, so -12 is not looked up as a switch.
    EXPECT_TRUE(Parse(u"-offset -12 -scale=2.5 -name \"two words\""));
    EXPECT_EQ(-12, CmdParserGetString(m_parser, ID_OFFSET).intValue);
    EXPECT_EQ(2.5f, CmdParserGetString(m_parser, ID_SCALE).floatValue);
    EXPECT_EQ("two words", S(ID_NAME));
}

TEST_F(CmdParserTest, TheLongestNameWinsAndBooleansRunTogether) {
    std::vector<CmdArgDef> defs = s_switches;
    // The longer name is added last and still wins, so the order of the table does not decide.
    defs.push_back({CMD_TYPE_BOOL, u"ab", ID_AB});
    Create(defs);
    EXPECT_TRUE(Parse(u"-ab"));
    EXPECT_EQ(1u, U(ID_AB));
    EXPECT_EQ(0u, U(ID_A));
    EXPECT_EQ(0u, U(ID_B));

    Create(s_switches);
    // Without a definition for ab, the a matches first and the rest is read as b.
    EXPECT_TRUE(Parse(u"-ab"));
    EXPECT_EQ(1u, U(ID_A));
    EXPECT_EQ(1u, U(ID_B));

    // The rest may continue a shorter prefix of the boolean just matched.
    Create(s_switches);
    // The rest, "music", is no name by itself. Put after "no", the beginning of the name just
    // matched, it becomes nomusic.
    EXPECT_TRUE(Parse(u"-nosoundmusic"));
    EXPECT_EQ(1u, U(ID_NOSOUND));
    EXPECT_EQ(1u, U(ID_NOMUSIC));
}

TEST_F(CmdParserTest, CaseSensitiveNamesMatchOnlyAsWritten) {
    Create(s_switches);
    EXPECT_TRUE(Parse(u"-Case"));
    EXPECT_EQ(1u, U(ID_CASE));
    Create(s_switches);
    // The word is reported as an unknown switch and then treated as a plain word. No positional
    // argument can take it and there is no callback for it, which adds the second error.
    Parse(u"-case");
    EXPECT_EQ(0u, U(ID_CASE));
    EXPECT_EQ(std::vector<uint32_t>({CMD_ERROR_INVALID_ARGUMENT, CMD_ERROR_TOO_MANY}), Codes());
}

TEST_F(CmdParserTest, AStringGivenTwiceKeepsTheSecond) {
    Create(s_switches);
    EXPECT_TRUE(Parse(u"-name first -name=second"));
    EXPECT_EQ("second", S(ID_NAME));
}

TEST_F(CmdParserTest, BadValuesAreReportedAndParsingGoesOn) {
    Create(s_switches);
    // The result is true despite three bad values. They are reported in the order of the line, and
    // -b after them still takes effect.
    EXPECT_TRUE(Parse(u"-level 12abc -a=maybe -offset x -b"));
    EXPECT_EQ(12u, U(ID_LEVEL));  // the converted part is kept
    EXPECT_EQ(0u, U(ID_A));       // a boolean is left as it was
    EXPECT_EQ(1u, U(ID_B));
    ASSERT_EQ(3u, m_outcome.errors.size());
    EXPECT_EQ(CMD_ERROR_INVALID_VALUE, m_outcome.errors[0].code);
    EXPECT_EQ("Argument level invalid value: 12abc", m_outcome.errors[0].message);
    EXPECT_EQ("Argument a invalid value: maybe", m_outcome.errors[1].message);
    EXPECT_EQ("Argument offset invalid value: x", m_outcome.errors[2].message);
}

TEST_F(CmdParserTest, PositionalArgumentsFillRequiredThenOptional) {
    std::vector<CmdArgDef> defs = s_switches;
    // The optional argument is defined before the required one, yet the first word goes to the
    // required one. A switch between the words does not disturb the order.
    defs.push_back({CMD_POS_OPTIONAL | CMD_TYPE_STRING, nullptr, ID_OUTPUT});
    defs.push_back({CMD_POS_REQUIRED | CMD_TYPE_UNSIGNED, nullptr, ID_INPUT});
    Create(defs);
    EXPECT_TRUE(Parse(u"7 -a out.txt"));
    EXPECT_EQ(7u, U(ID_INPUT));
    EXPECT_EQ("out.txt", S(ID_OUTPUT));

    Create(defs);
    // A missing required argument fails the parse, while a missing optional one does not.
    EXPECT_FALSE(Parse(u"-a"));
    ASSERT_EQ(1u, m_outcome.errors.size());
    EXPECT_EQ("Too few arguments", m_outcome.errors[0].message);

    // An unknown switch is reported, then taken as a word while a positional argument is free.
    Create(defs);
    EXPECT_TRUE(Parse(u"3 -zz"));
    EXPECT_EQ("-zz", S(ID_OUTPUT));
    ASSERT_EQ(1u, m_outcome.errors.size());
    EXPECT_EQ("Invalid argument: zz", m_outcome.errors[0].message);
}

TEST_F(CmdParserTest, ExtraWordsGoToTheUnknownCallbackOrStopTheParse) {
    Create(s_switches);
    // With no callback for unknown words, the first extra word is an error and ends the parse.
    EXPECT_FALSE(Parse(u"word -a more"));
    ASSERT_EQ(1u, m_outcome.errors.size());
    EXPECT_EQ(CMD_ERROR_TOO_MANY, m_outcome.errors[0].code);
    EXPECT_EQ("Too many arguments: word", m_outcome.errors[0].message);
    EXPECT_EQ(0u, U(ID_A));  // nothing after the stop is parsed

    Create(s_switches);
    Outcome accepting;
    accepting.acceptUnknown = true;
    // Called directly because Parse would reset the outcome and lose acceptUnknown.
    EXPECT_TRUE(CmdParserParse(m_parser, OnUnknown, OnError, u"one -a two", &accepting));
    EXPECT_EQ(std::vector<std::string>({"one", "two"}), accepting.unknown);
    EXPECT_EQ(1u, U(ID_A));

    Create(s_switches);
    // The callback sees the word and refuses it, which stops the parse without looking at -a.
    EXPECT_FALSE(Parse(u"one -a", true));
    EXPECT_EQ(std::vector<std::string>({"one"}), m_outcome.unknown);
}

TEST_F(CmdParserTest, TrailingJunkIsReportedAndBareSwitchCharactersArePassedOver) {
    Create(s_switches);
    // The 7 is kept and the x behind it is reported once. The error list below shows that the bare
    // characters add nothing to it.
    EXPECT_TRUE(Parse(u"-level=7x -a - / -- -b"));
    EXPECT_EQ(7u, U(ID_LEVEL));
    EXPECT_EQ(1u, U(ID_A));
    EXPECT_EQ(1u, U(ID_B));  // the bare switch characters hold no switch: nothing happens
    EXPECT_EQ(std::vector<uint32_t>({CMD_ERROR_INVALID_VALUE}), Codes());

    // Nor do they take a free positional argument.
    std::vector<CmdArgDef> defs = s_switches;
    defs.push_back({CMD_POS_OPTIONAL | CMD_TYPE_STRING, nullptr, ID_OUTPUT});
    Create(defs);
    EXPECT_TRUE(Parse(u"- out.txt"));
    EXPECT_EQ("out.txt", S(ID_OUTPUT));

    // A value glued to a name runs to the token's end.
    Create(s_switches);
    // The value is read as "5-b", so the b in it is not taken as a switch.
    EXPECT_TRUE(Parse(u"-level5-b"));
    EXPECT_EQ(0u, U(ID_B));
    EXPECT_EQ(std::vector<uint32_t>({CMD_ERROR_INVALID_VALUE}), Codes());
}

TEST_F(CmdParserTest, TheErrorCallbackIsOptional) {
    Create(s_switches);
    // With no callbacks the result alone shows the failure, which comes from -zz, as a bad value
    // would not fail the parse.
    EXPECT_FALSE(CmdParserParse(m_parser, nullptr, nullptr, u"-zz -level=q", nullptr));
}

class CmdResponseTest : public CmdParserTest {
protected:
    // The string returned here lives until the end of the full expression, so its c_str() stays
    // valid during the Parse call.
    std::u16string Line(const std::string& text) { return Testing::Wide(text); }
    // The at sign makes the parser read the named file in place of the word.
    std::string At(const std::string& name) { return "@" + m_dir.File(name); }
    Testing::TempDir m_dir;
};

TEST_F(CmdResponseTest, ResponseFilesInUtf16OrAnsiAreParsedInPlace) {
    // UTF-16 with its mark: -name "é x" -level 4
    const std::u16string wide = u"\uFEFF-name \"\u00E9 x\"\r\n-level 4";
    // The characters are written in the byte order of the machine, and the mark in front tells the
    // loader which order that is.
    m_dir.Write("wide.rsp", std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    // The byte must appear as the euro sign in the error text, which shows that the file was
    // converted before parsing.
    m_dir.Write("ansi.rsp", "-a -offset \x80");  // Windows-1252: the euro sign
    Create(s_switches);
    // The switch between the two files shows that the rest of the line is still parsed after a
    // file ends.
    EXPECT_TRUE(Parse(Line(At("wide.rsp") + " -b " + At("ansi.rsp")).c_str()));
    EXPECT_EQ("\xC3\xA9 x", S(ID_NAME));
    EXPECT_EQ(4u, U(ID_LEVEL));
    EXPECT_EQ(1u, U(ID_A));
    EXPECT_EQ(1u, U(ID_B));
    ASSERT_EQ(1u, m_outcome.errors.size());
    EXPECT_EQ("Argument offset invalid value: \xE2\x82\xAC", m_outcome.errors[0].message);
}

TEST_F(CmdResponseTest, AMissingResponseFileFailsTheParse) {
    Create(s_switches);
    EXPECT_FALSE(Parse(Line(At("none.rsp") + " -a").c_str()));
    ASSERT_EQ(1u, m_outcome.errors.size());
    EXPECT_EQ(CMD_ERROR_INVALID_FILE, m_outcome.errors[0].code);
    EXPECT_EQ("Invalid file: " + m_dir.File("none.rsp"), m_outcome.errors[0].message);
}

// One file names itself and the other two name each other, so both a direct and an indirect loop
// must end. A single error is expected, not one for each level that was entered.
TEST_F(CmdResponseTest, AResponseFileNamingItselfStopsAtTheDepthLimit) {
    m_dir.Write("self.rsp", "-a " + At("self.rsp"));
    m_dir.Write("ping.rsp", At("pong.rsp"));
    m_dir.Write("pong.rsp", "-b " + At("ping.rsp"));
    for (const char* name : {"self.rsp", "ping.rsp"}) {
        Create(s_switches);
        EXPECT_FALSE(Parse(Line(At(name)).c_str())) << name;
        EXPECT_EQ(std::vector<uint32_t>({CMD_ERROR_INVALID_FILE}), Codes()) << name;
    }
}

TEST_F(CmdResponseTest, EmptyAndBinaryResponseFilesParseAsText) {
    m_dir.Write("empty.rsp", "");
    m_dir.Write("binary.rsp", std::string("\0\x01\xFF-a\0", 6));
    Create(s_switches);
    // The callback refuses words here, so a true result means that neither file brought it an
    // unknown word.
    EXPECT_TRUE(Parse(Line(At("empty.rsp") + " " + At("binary.rsp")).c_str(), true));
}

TEST_F(CmdParserTest, WithoutATextTheProcessArgumentsAfterTheProgramAreParsed) {
    Create(s_switches);
    Outcome outcome;
    // Words are accepted so that options meant for the test program do not stop the parse. Its
    // result is not checked, because it depends on how the program was started.
    outcome.acceptUnknown = true;
    CmdParserParse(m_parser, OnUnknown, nullptr, nullptr, &outcome);
    for (const std::string& word : outcome.unknown)
        EXPECT_EQ(std::string::npos, word.find("BaseTests")) << word;
}

TEST_F(CmdParserTest, BadDefinitionsAndLookupsAssert) {
    // A positional argument is filled by its place and must not have a name.
    const CmdArgDef named[] = {{CMD_POS_REQUIRED | CMD_TYPE_STRING, u"x", 1}};
    EXPECT_ASSERT(CmdParserCreate(named, 1), "flagged || !def[loop].name");
    // 0x500 matches none of the value types, so creation refuses it.
    const CmdArgDef badType[] = {{0x500, u"x", 1}};
    EXPECT_ASSERT(CmdParserCreate(badType, 1), "No valid case for switch variable 'argType'");
    Create(s_switches);
    EXPECT_ASSERT(CmdParserGetString(m_parser, 77), "arg");
    EXPECT_ASSERT(CmdParserGetString(nullptr, ID_A), "ptr");
    // After the failed lookups the parser still answers for a defined id.
    EXPECT_EQ(0u, U(ID_A));
}

TEST_F(CmdParserTest, IdsBeyondTheMapAreFound) {
    // The second id is 0, so both the lowest id and one past the map must be found.
    std::vector<CmdArgDef> defs = {{CMD_TYPE_UNSIGNED, u"far", ID_OUTPUT}, {CMD_TYPE_BOOL, u"near", 0}};
    Create(defs);
    EXPECT_TRUE(Parse(u"-far 9 -near"));
    EXPECT_EQ(9u, U(ID_OUTPUT));
    EXPECT_EQ(1u, U(0));
}

}  // namespace
