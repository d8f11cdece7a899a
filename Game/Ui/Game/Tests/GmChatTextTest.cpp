// The chat window's text rules: composing and limiting the line, the slash commands, the warning
// of a failed territory check, the log's quote and link passes read back through the mark-up
// control's own parser, and the letterbox and label figures.
#include "Base/Rtl/Str.h"
#include "Game/Account/AccountCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Testing/MarkupRuns.h"

#include <gtest/gtest.h>

#include <string>

namespace GmChatTextTest {
namespace {

// Widens the decimal digits one by one, which works because they are ASCII. The log tests use it
// to write the expected count in a quote tag when that count depends on the length of a generated
// template code.
std::u16string Num(size_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The buffer has room for GMCHAT_LINE_CHARS characters and the closing zero. The result is copied
// into the returned string, so nothing points at the local array afterwards. Only tab 5 needs a
// name.
std::u16string Line(uint32_t tab, const char16_t* message, const char16_t* name = nullptr) {
    char16_t line[GMCHAT_LINE_CHARS + 1];
    GmChatBuildLine(tab, message, name, line);
    return line;
}

// The content check takes the composed line, not the typed message. An empty message on tab 0 and
// a lone "!" on tab 3 both end up as "!", and both count as empty.
TEST(GmChatLine, ComposesDesignatorNameAndMessage) {
    struct Case {
        uint32_t tab;
        const char16_t* message;
        const char16_t* name;
        const char16_t* line;
        bool content;
    } cases[] = {
        {0, u"hello", nullptr, u"!hello", true},
        {1, u"hello", nullptr, u"%hello", true},
        {2, u"hi", nullptr, u"@hi", true},
        {3, u"hi", nullptr, u"#hi", true},
        {4, u"hi", nullptr, u"$hi", true},
        {5, u"hi there", u"Bob", u"\"Bob,hi there", true},
        // A message that names its own channel or command goes as typed, on any tab.
        {0, u"/help", nullptr, u"/help", true},
        {5, u"@guild", u"Bob", u"@guild", true},
        {2, u"\"Ann,yo", nullptr, u"\"Ann,yo", true},
        // A designator with nothing but blanks after it carries nothing.
        {0, u"", nullptr, u"!", false},
        {0, u" \t ", nullptr, u"! \t ", false},
        {3, u"!", nullptr, u"!", false},
        {0, u"!  x", nullptr, u"!  x", true},
    };
    for (const Case& c : cases) {
        const std::u16string line = Line(c.tab, c.message, c.name);
        EXPECT_EQ(line, c.line) << c.tab;
        EXPECT_EQ(GmChatLineHasContent(line.c_str()), c.content) << c.tab;
    }
}

// On tab 5 the name shares the room with the message: the limit is 120 less the name's length, so
// 3 characters leave 117 and 20 leave 100. The other tabs allow 121 whatever the length passed.
TEST(GmChatLine, LimitsLeaveRoomForTheWhisperNameAndTheBufferHoldsTheLongestLine) {
    EXPECT_EQ(GmChatMessageLimit(0, 3), 121u);
    EXPECT_EQ(GmChatMessageLimit(4, 20), 121u);
    EXPECT_EQ(GmChatMessageLimit(5, 3), 117u);
    EXPECT_EQ(GmChatMessageLimit(5, 20), 100u);
    const std::u16string longest(121, u'x');
    // One designator and 121 characters make 122.
    EXPECT_EQ(Line(0, longest.c_str()).size(), 122u);
    const std::u16string name(20, u'n');
    const std::u16string message(100, u'm');
    // The quote mark, 20 name characters, the comma and 100 message characters also make 122, so
    // both forms share the same longest line.
    EXPECT_EQ(Line(5, message.c_str(), name.c_str()).size(), 122u);
}

TEST(GmChatLine, KeysAndTablesFollowTheTabOrder) {
    // Each pair is a key and the tab it selects. Key 53, the digit "5", gives tab 1, while 50 to
    // 52 give tabs 2 to 4. CHAT_TABS is the answer for a key that selects no tab.
    const uint32_t keys[][2] = {{49, 0}, {53, 1}, {50, 2},         {51, 3},
                                {52, 4}, {3, 5},  {54, CHAT_TABS}, {9, CHAT_TABS}};
    for (const auto& k : keys)
        EXPECT_EQ(GmChatKeyToTab(k[0]), k[1]) << k[0];
    const GmChatTabDef* rows = GmChatGetTabDefs();
    // Row order differs from page code order: page 1 sits in the fifth row, which is why the digit
    // "5" reaches it. Code that indexes the rows by page code would pick the wrong row.
    const uint32_t pages[CHAT_TABS] = {0, 2, 3, 4, 1, 5};
    const char16_t designators[CHAT_TABS] = {u'!', u'@', u'#', u'$', u'%', u'"'};
    for (uint32_t row = 0; row < CHAT_TABS; ++row) {
        EXPECT_EQ(rows[row].pageCode, pages[row]);
        // Follows the whole chain from row to page code to comm type to designator, so a change in
        // any one of the tables shows up here.
        EXPECT_EQ(GmChatCommDesignator(GmChatTabToCommType(rows[row].pageCode)), designators[row]);
    }
    // Page codes run from 0 to 5. The first one past the end gives COMM_TYPES, which is no valid
    // type, instead of reading beyond the table.
    EXPECT_EQ(GmChatTabToCommType(6), COMM_TYPES);
    // Filter buttons name the comm types whose preference flags the chat client keeps.
    const uint32_t commTypes[] = {3, 9, 11, 12, 0, 6};
    for (uint32_t b = 0; b < GMCHAT_FILTER_BUTTONS; ++b)
        EXPECT_EQ(GmChatFilterCommType(b), commTypes[b]);
    EXPECT_EQ(GmChatFilterLabel(2, true), 719u);
    EXPECT_EQ(GmChatFilterLabel(2, false), 720u);
    uint32_t color = 0;
    EXPECT_EQ(*GmChatGetCommTypeAccentColor(&color, 2), 0xffc0d0ffu);
    // Type 99 lies far beyond the types used here and still yields a colour, so a caller gets a
    // usable pointer back.
    EXPECT_EQ(*GmChatGetCommTypeColor(&color, 99), 0xffccccccu);
    EXPECT_EQ(GmChatGetLanguageMargin(7), 6.0f);
    EXPECT_EQ(GmChatGetLanguageMargin(2), 2.0f);
}

// The argument starts after the command word and the blanks behind it: "/wiki   fire storm" gives
// "fire storm". An unknown slash word still sets the argument, here to an empty string, although
// the result is GMCHAT_CMD_NONE.
TEST(GmChatLine, CommandsMatchInAnyCaseAndOnlyGameMastersGetTheirs) {
    struct Case {
        const char16_t* message;
        bool gameMaster;
        GmChatCommand command;
        const char16_t* argument;
    } cases[] = {
        {u"/HeLp", false, GMCHAT_CMD_HELP, u""},
        {u"/hilfe", false, GMCHAT_CMD_HELP, u""},
        {u"/도움줘", false, GMCHAT_CMD_HELP, u""},
        {u"/ヘルプ", false, GMCHAT_CMD_HELP, u""},
        {u"/REPORT", false, GMCHAT_CMD_REPORT, u""},
        {u"/wiki   fire storm", false, GMCHAT_CMD_WIKI, u"fire storm"},
        {u"/.chatdump", true, GMCHAT_CMD_CHAT_DUMP, u""},
        {u"/.chatDump", false, GMCHAT_CMD_NONE, u""},
        {u"/.examine x", true, GMCHAT_CMD_EXAMINE, u"x"},
        {u"/dance", true, GMCHAT_CMD_NONE, u""},
        {u"help", false, GMCHAT_CMD_NONE, nullptr},
    };
    for (const Case& c : cases) {
        const char16_t* argument = nullptr;
        EXPECT_EQ(GmChatFindCommand(c.message, c.gameMaster, &argument), c.command);
        // A null in the table means the argument is not checked. The guard matters because
        // building a string from a null pointer is undefined.
        if (c.argument) {
            EXPECT_EQ(std::u16string(argument), c.argument);
        }
    }
    // A word longer than the line buffer is cut, not overrun.
    const std::u16string huge = u"/" + std::u16string(400, u'h');
    // Passing null for the argument is allowed when the caller wants only the command.
    EXPECT_EQ(GmChatFindCommand(huge.c_str(), true, nullptr), GMCHAT_CMD_NONE);
}

// The highest failing bit that has a text decides: 10 is 8 and 2 and gives the text of 8, while 6
// is 4 and 2 and gives that of 4. Bit 1 has no text of its own.
TEST(GmChatLine, TheLastFailureBitChoosesTheWarningAndMarksShowWhatChanged) {
    const uint32_t cases[][2] = {{0, GMCHAT_NO_TEXT}, {2, 715}, {4, 713},           {8, 714},
                                 {10, 714},           {6, 713}, {1, GMCHAT_NO_TEXT}};
    for (const auto& c : cases)
        EXPECT_EQ(GmChatWarningTextId(c[0]), c[1]) << c[0];
    TArray<uint32_t> marks;
    EXPECT_TRUE(GmChatLineMarks(u"abcde", u"aXc", &marks));
    ASSERT_EQ(marks.Count(), 5u);
    // Marks go by position in the first string. "b" against "X" differs, and "d" and "e" have no
    // counterpart, so positions 1, 3 and 4 are marked. Only the "X" makes the call return true.
    const uint32_t want[] = {0, 1, 0, 1, 1};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(marks[i], want[i]);
    // A checked copy that was only cut marks its missing end but reports no difference.
    EXPECT_FALSE(GmChatLineMarks(u"abc", u"ab", &marks));
    EXPECT_FALSE(GmChatLineMarks(u"abc", u"abc", &marks));
}

// ---- The log's passes ----

struct Surroundings {
    // The state the hooks reach through their user pointer. Both word lists stay empty until
    // Words() fills them, and then Filter leaves the text as it is.
    TArray<char16_t> censor;
    TArray<char16_t> suppress;
    uint32_t disclaimerAsks = 0;
};

uint32_t TemplateType(const char16_t* code, void*) {
    return AccountCliTemplateCodeGetType(code);
}

// The assigned length includes the closing zero, so the array can be read as a string.
void Disclaimer(uint32_t type, TArray<char16_t>* out, void* user) {
    ++static_cast<Surroundings*>(user)->disclaimerAsks;
    const char16_t* text = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? u"Skills: " : u"Equipment: ";
    out->Assign(text, StrLen(text) + 1);
}

void Filter(char16_t* text, uint32_t, void* user) {
    auto* s = static_cast<Surroundings*>(user);
    // Suppression is tested on the text as typed. If censoring came first, its dashes could cover
    // part of a suppressed phrase and the match would be missed.
    if (s->suppress.Count() && ChatFilterMatch(text, s->suppress, false))
        return;
    if (s->censor.Count())
        ChatFilterMatch(text, s->censor, true);
}

class GmChatLogPass : public ::testing::Test {
protected:
    // The hooks carry a pointer to m_s, so they must not be used after the fixture is gone.
    GmChatLinkHooks Hooks() { return {TemplateType, Disclaimer, Filter, &m_s, 0}; }

    // A word list as the player's "ChatFilter.ini" would hold it.
    void Words(const std::u16string& lines) {
        // The loader takes raw bytes, hence the byte order mark in front and the size doubled for
        // two-byte characters.
        std::u16string file = u"\xfeff[ChatFilter]\r\n" + lines;
        m_s.censor.Clear();
        m_s.suppress.Clear();
        ChatFilterLoadBytes(file.data(), uint32_t(file.size() * 2), &m_s.censor, &m_s.suppress);
        // A closing zero goes after the loaded words of each list. It also makes Count() nonzero,
        // so Filter consults both lists even if one received no words.
        m_s.censor.Add(0);
        m_s.suppress.Add(0);
    }

    // The quote pass must run first, since the link pass works on its result. m_links is shared by
    // all calls in a test, so check it before calling Passes() again.
    std::u16string Passes(uint32_t commType, const std::u16string& decoded) {
        TArray<char16_t> text;
        text.Assign(decoded.c_str(), uint32_t(decoded.size() + 1));
        GmChatLogQuotePass(commType, &text);
        GmChatLogLinkPass(commType, &text, &m_links, Hooks());
        return text.Ptr();
    }

    // The code is generated from a nearly empty template, so the tests take its length from the
    // string and never assume it.
    static std::u16string SkillCode() {
        AccountTemplateDataSkill skill = {};
        skill.profPrimary = 1;
        TArray<char16_t> code;
        AcctTemplateSkillToCode(skill, &code);
        return code.Ptr();
    }

    Surroundings m_s;
    TArray<ChatTemplateLink> m_links;
};

TEST_F(GmChatLogPass, WorkedExamplesComeOutExactly) {
    const std::u16string code = SkillCode();
    // A link after the player's words; its name in the line's colour (comm type 0: 0xffe0e0e0).
    EXPECT_EQ(Passes(0, u"Hi <quote>look [Build;" + code + u"]"),
              u"Hi <quote=5>look <a=2 color=@Quest>[Skills: </a><a=2 color=4292927712><quote=5>Build</a>"
              u"<a=2 color=@Quest>]</a>");
    ASSERT_EQ(m_links.Count(), 1u);
    EXPECT_EQ(m_links[0].linkId, 2u);
    EXPECT_EQ(m_links[0].templateType, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(std::u16string(m_links[0].code.Ptr()), code);
    EXPECT_EQ(std::u16string(m_links[0].name.Ptr()), u"Build");
    // An empty name or code is no link: the rest stays literal in one counted quote.
    EXPECT_EQ(Passes(0, u"x<quote>a [;" + code + u"] b"),
              u"x<quote=" + Num(7 + code.size()) + u">a [;" + code + u"] b");
    // The count covers the brackets and everything after them: "[Build;]" is 8 characters and " b"
    // adds 2. The link list is empty afterwards, although the first example had left one entry in
    // it.
    EXPECT_EQ(Passes(0, u"x<quote>[Build;] b"), u"x<quote=10>[Build;] b");
    EXPECT_EQ(m_links.Count(), 0u);
    // Guild paragraphs each get their own count.
    EXPECT_EQ(Passes(11, u"A<quote>one<p>two"), u"A<quote=3>one<quote=3>two");
    // Channels without links keep the brackets as text; a code that is no template stops the pass.
    EXPECT_EQ(Passes(3, u"<quote>[B;" + code + u"]"),
              u"<quote=" + Num(4 + code.size()) + u">[B;" + code + u"]");
    EXPECT_EQ(Passes(12, u"<quote>[B;" + code + u"]").find(u"<a="), std::u16string::npos);
    EXPECT_EQ(Passes(0, u"<quote>[B;zz!]"), u"<quote=7>[B;zz!]");
    // Without a quote tag the line passes through unchanged and its own tags stay active.
    EXPECT_EQ(Passes(0, u"plain <b>text</b>"), u"plain <b>text</b>");
}

// Tags typed by the player come after the quote tag and must appear as plain text, even an anchor
// that imitates the one around the sender's name. An anchor id of 0 means the run lies outside any
// anchor.
TEST_F(GmChatLogPass, PlayerWordsShowLiterallyThroughTheMarkupParser) {
    const std::u16string code = SkillCode();
    const std::u16string typed = u"<c=#ff0000>red</c> [Mine;" + code + u"] <a=1>me</a>";
    const std::u16string out = Passes(0, u"<a=1>Ann</a>: <quote>" + typed);
    const std::vector<Testing::MarkupRun> runs = Testing::MarkupRuns(out);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, u"Ann");
    EXPECT_EQ(runs[0].anchorId, 1u);
    EXPECT_EQ(runs[1].text, u": <c=#ff0000>red</c> ");
    EXPECT_EQ(runs[1].anchorId, 0u);
    // The link's bracket, disclaimer, name and bracket are one anchor.
    EXPECT_EQ(runs[2].text, u"[Skills: Mine]");
    EXPECT_EQ(runs[2].anchorId, 2u);
    EXPECT_EQ(runs[3].text, u" <a=1>me</a>");
    EXPECT_EQ(runs[3].anchorId, 0u);
}

TEST_F(GmChatLogPass, TheFilterCensorsSpansNeverTagsAndASuppressEmptiesTheLine) {
    // "quote" and "color" also occur inside the generated tags, so a filter run over the finished
    // mark-up would destroy them.
    Words(u"quote=Censor\r\ncolor=Censor\r\nbad=Censor,Word\r\nugly=Suppress\r\n");
    const std::u16string code = SkillCode();
    const std::u16string out = Passes(11, u"<a=1>Al</a>: <quote>no bad quote<p>[color;" + code + u"] bad");
    // Each span was filtered before it was counted: the tags still parse and only text is masked.
    EXPECT_EQ(Testing::MarkupShownText(out), u"Al: no --- -----[Skills: -----] ---");
    // "no bad quote" has 12 characters and keeps them when masked, dash for letter.
    EXPECT_NE(out.find(u"<quote=12>no --- -----"), std::u16string::npos);
    EXPECT_NE(out.find(u"color=@Quest"), std::u16string::npos);
    ASSERT_EQ(m_links.Count(), 1u);
    // The stored link carries the masked name too, not just the line on screen.
    EXPECT_EQ(std::u16string(m_links[0].name.Ptr()), u"-----");
    // A suppressed phrase anywhere empties the line and drops its links.
    EXPECT_EQ(Passes(0, u"Al: <quote>fine [x;" + code + u"] ugly"), u"");
    EXPECT_EQ(m_links.Count(), 0u);
    // The text before the quote tag is filtered as well, so a suppressed word there also empties
    // the line.
    EXPECT_EQ(Passes(0, u"ugly: <quote>fine"), u"");
}

// The total is the height less the width divided by 1.85, held between an eighth and a half of the
// height. For 1920 by 1080 that is about 42, raised to 135; for 100 by 1000 it is about 946, cut
// to 500.
TEST(GmCinematic, BarsKeepTheWidePictureBetweenAnEighthAndAHalf) {
    struct Case {
        float w, h, total;
    } cases[] = {{1920, 1080, 135.0f},
                 {1280, 1024, 1024 - 1280 / 1.85f},
                 {800, 600, 600 - 800 / 1.85f},
                 {100, 1000, 500.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GmCinematicBarTotal(c.w, c.h), c.total) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(GmCinematicBarTotal(1920, 1080) / 2, 67.5f);
    EXPECT_NEAR(GmCinematicBarTotal(1280, 1024) / 2, 166.05f, 0.01f);
    EXPECT_NEAR(GmCinematicBarTotal(800, 600) / 2, 83.8f, 0.05f);
}

// The display time sits in the upper 16 bits and the fade in the lower: 2.6 seconds rounds to 3,
// and with a fade of 2 the word is 196610.
TEST(GmLabelWord, DisplayAndFadeAreRoundedToWholeSeconds) {
    EXPECT_EQ(GmLabelControlWord(4.0f, 2.0f), 4u << 16 | 2u);
    EXPECT_EQ(GmLabelControlWord(2.6f, 2.0f), 3u << 16 | 2u);
    EXPECT_EQ(GmLabelControlWord(6.0f, 2.0f), 6u << 16 | 2u);
}

}  // namespace
}  // namespace GmChatTextTest
