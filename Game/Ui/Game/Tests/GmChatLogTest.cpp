// The chat log on the real frame system, list, scrolled view and mark-up control, with real string
// files decoded by the text system: recycled items and their stamps, hidden channels, history and
// fading, names and template links, and the player's mark-up shown as typed.
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/MarkupRuns.h"

#include <gtest/gtest.h>

#include <cmath>

namespace GmChatLogTest {
namespace {

// Drives a real chat log frame with coded lines and checks which items it keeps, how they read,
// and how they scroll, fade and hide. The fixture installs a sparse English string table, so a
// text id and its literal parameters decode to known words. Lines normally enter through Say,
// which can store them in the chat client's ring and broadcasts them to whatever log exists;
// Settle then runs the ticks in which texts decode, so it comes before a test reads them. Tests
// about history call Say before Log, the others create the log first.
constexpr uint32_t TEXT_LINE = 10;
constexpr uint32_t TEXT_SAYS = 1643;
constexpr uint32_t PER_FILE = 8192;

// Widens byte by byte, which is right for ASCII only; the tests pass it decimal digits.
std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

class GmChatLogFrame : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TimeContextSet(132223104000000000ull, 1000);  // 2020-01-01
        ChatLogCreate(false);
        // The index is the text id, so the table must reach past 100275, the highest id filled in
        // below. Ids left empty decode to nothing useful, so a test that needs another text has to
        // add it here.
        std::vector<std::u16string> strings(100280);
        strings[1] = u"";
        strings[8] = u"%str1%";
        strings[TEXT_LINE] = u"%str1%";
        // Anchor 1 wraps the speaker's name, and the quote tag stands before the message so that
        // mark-up inside %str2% is shown as typed.
        strings[TEXT_SAYS] = u"<a=1>%str1%</a>: <quote>%str2%";
        strings[75647] = u"Equipment: ";
        strings[75648] = u"Skills: ";
        strings[100270] = u"[%str2%]";
        strings[100275] = u"%str1%:%str2%";
        TextTesting::InstallEnglish(s_archive, strings, PER_FILE);
        m_window = Make(m_parent);
        FrameSetRect(m_window, {0, 0}, {600, 300});
    }
    void TearDown() override {
        ChatLogDestroy();
        UiTest::TearDown();
        TextTesting::s_archive = nullptr;
    }

    // Child code 4 is what the name test looks for in the window's notifications, so both must
    // change together. Lines already in the ring become the log's history when it is created.
    HFrame Log() {
        m_log = FrameCreate(m_window, 0, 4, GmChatLogProc, nullptr, u"Log");
        FrameSetRect(m_log, {0, 0}, {600, 300});
        return m_log;
    }
    // A line as the chat client keeps it and as the window hears it.
    void Say(const std::u16string& text, uint32_t commType = 0, bool ring = true) {
        // TEXT_LINE is just %str1%, so the item reads exactly as the given text. With ring false
        // the line is only broadcast, and a log created later would not find it.
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, TEXT_LINE, TEXT_PARAM_LITERAL1, text.c_str(), 0);
        if (ring)
            ChatLogAdd(coded.Ptr(), commType);
        const CommUiMessage message = {commType, coded.Ptr()};
        FrameBroadcastMsg(UI_MSG_COMM_MESSAGE, &message, nullptr);
    }
    // The condition never holds, so TickUntil runs to its limit instead of stopping early. The
    // closing tick of zero length gives the log one more update without ageing its lines.
    void Settle() {
        TextTesting::TickUntil([] { return false; }, 8);
        Tick(0.0f);
    }
    static std::u16string Shown(HFrame item) {
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(GmChatLogLineText(item), &text);
        return Testing::MarkupShownText(text.Count() ? text.Ptr() : u"");
    }
    std::vector<HFrame> Items() {
        TArray<HFrame> items;
        GmChatLogGetItems(m_log, &items);
        return std::vector<HFrame>(items.begin(), items.end());
    }
    // Sets the preference before announcing it, so a listener that reads the flag back during the
    // broadcast already gets the new value.
    void SetFlag(uint32_t pref, uint32_t value) {
        PrefSetFlag(pref, value != 0);
        const uint32_t changed[2] = {pref, value};
        FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, changed, nullptr);
    }

    HFrame m_window = 0;
    HFrame m_log = 0;
};

TEST_F(GmChatLogFrame, RecycledItemsKeepTheirCodesAndStampsPairEachItemWithItsOwnLine) {
    Log();
    for (uint32_t i = 0; i < 600; ++i)
        Say(u"line " + U16(std::to_string(i)));
    Settle();
    std::vector<HFrame> items = Items();
    ASSERT_EQ(items.size(), CHAT_LOG_SIZE);
    // Sized to the log's capacity: every child code must lie below CHAT_LOG_SIZE, and the count
    // below proves that no two items share one.
    std::vector<bool> codes(CHAT_LOG_SIZE);
    for (HFrame item : items)
        codes[FrameGetChildCode(item)] = true;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), true), int(CHAT_LOG_SIZE));
    EXPECT_EQ(FrameGetChildCode(items.front()), 88u);  // the oldest kept line took the 89th item
    EXPECT_EQ(Shown(items.front()), u"line 88");
    EXPECT_EQ(Shown(items.back()), u"line 599");

    // Flag 86 turns the time stamps on for lines that are already in the log.
    SetFlag(86, 1);
    Settle();
    items = Items();
    for (uint32_t k : {0u, 1u, 300u, 423u, 424u, 511u}) {
        const std::u16string shown = Shown(items[k]);
        const std::u16string want = u"line " + U16(std::to_string(88 + k));
        // The stamp comes first, so only the tail is compared and the opening bracket is checked
        // separately.
        EXPECT_EQ(shown.substr(shown.size() - want.size()), want) << k;
        EXPECT_EQ(shown[0], u'[') << k;
    }
}

TEST_F(GmChatLogFrame, APassiveLogFollowsTheEndAndAScrolledBackOneKeepsItsLinesInPlace) {
    Log();
    // Fills the log exactly to capacity, so the next line has to recycle the oldest item.
    for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i)
        Say(u"line " + U16(std::to_string(i)), 0, false);
    Settle();
    Tick(0.0f);
    const HFrame view = FrameGetChild(m_log, 0);
    CtlViewScrollData vert = {};
    CtlViewGetVertScrollData(view, &vert);
    // Without more content than one page there would be nothing to scroll and the position checks
    // would prove nothing.
    ASSERT_GT(vert.rangeMax, int32_t(vert.pageSize));
    EXPECT_GE(vert.position, vert.rangeMax - int32_t(vert.pageSize) + 1);

    // A non-null data pointer makes the log active and null makes it passive; the value itself is
    // not an address.
    FrameSendMsg(m_log, GMCHATLOG_MSG_ACTIVE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    CtlViewSetVertScrollPos(view, 300);
    Tick(0.0f);
    const HFrame oldest = Items().front();
    // The height is taken before the item is recycled, because afterwards it belongs to the newest
    // line at the end.
    Vec2 size = {};
    FrameGetGeometry(oldest, nullptr, &size, nullptr, nullptr);
    ASSERT_GT(size.y, 0.0f);
    Say(u"one more", 0, false);
    Settle();
    Tick(0.0f);
    CtlViewGetVertScrollData(view, &vert);
    EXPECT_EQ(vert.position, 300 - int32_t(std::lround(size.y)));
    EXPECT_EQ(Items().back(), oldest);  // the oldest item took the newest line

    // Going passive gives up the scrolled-back place, and the next line brings the view to the end
    // again.
    FrameSendMsg(m_log, GMCHATLOG_MSG_ACTIVE, nullptr, nullptr);
    Say(u"and another", 0, false);
    Settle();
    Tick(0.0f);
    CtlViewGetVertScrollData(view, &vert);
    EXPECT_GE(vert.position, vert.rangeMax - int32_t(vert.pageSize) + 1);
}

TEST_F(GmChatLogFrame, HistoryStartsFadedNoticesNeverShowAndHiddenChannelsComeBack) {
    // Both lines are said before the log exists, so they reach it only through the ring and start
    // at opacity 0.
    Say(u"before", 0);
    Say(u"older", 9);
    Log();
    Settle();
    std::vector<HFrame> items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(FrameGetOpacity(items[0]), 0.0f);
    Say(u"notice", 7);
    Say(u"guild", 9);
    Say(u"all", 3);
    Settle();
    items = Items();
    // Two history lines plus "guild" and "all"; the notice of type 7 gets no item at all.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(FrameGetOpacity(items[2]), 1.0f);
    // This 7 is a preference number, unrelated to the comm type 7 used for the notice. Hiding
    // keeps the items in place, so the handles fetched above stay usable: items 1 and 2 are both
    // type 9, item 3 is type 3.
    SetFlag(7, 1);  // comm type 9 hidden
    EXPECT_FALSE(FrameIsShown(items[1]));
    EXPECT_FALSE(FrameIsShown(items[2]));
    EXPECT_TRUE(FrameIsShown(items[3]));
    SetFlag(7, 0);
    EXPECT_TRUE(FrameIsShown(items[2]));
    EXPECT_EQ(FrameGetOpacity(items[0]), 1.0f);  // a filter change makes history opaque again
}

TEST_F(GmChatLogFrame, PassiveLinesFadeAfterTheirTimeAndActivationBringsThemBack) {
    Log();
    Say(u"hello");
    Settle();
    const HFrame item = Items()[0];
    for (int i = 0; i < 370; ++i)
        Tick(0.05f);  // 18.5 s
    // 18.5 + 1.25 = 19.75 s finds the line about half faded, and 1.3 s more, at 21.05 s, finds it
    // gone.
    Tick(1.25f);
    EXPECT_NEAR(FrameGetOpacity(item), 0.5f, 0.1f);
    Tick(1.3f);
    EXPECT_EQ(FrameGetOpacity(item), 0.0f);
    // Activation restores the opacity at once; no tick runs before the checks.
    FrameSendMsg(m_log, GMCHATLOG_MSG_ACTIVE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(FrameGetOpacity(item), 1.0f);
    EXPECT_TRUE(FrameIsShown(item));
    FrameSendMsg(m_log, GMCHATLOG_MSG_ACTIVE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(item));  // a faded line stays away while the log is passive
}

TEST_F(GmChatLogFrame, NamesWhisperLinksShowTheirTemplateAndPlayerMarkupStaysText) {
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    TArray<char16_t> code;
    // The code is produced by the account code rather than written out, so the bracketed text
    // below is a real template link.
    AcctTemplateSkillToCode(skill, &code);
    Log();
    std::u16string heardName;
    // The log reports a clicked name to its parent window, so the spy sits on m_window and picks
    // out child code 4.
    spy.On(m_window, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto& n = *static_cast<const FrameNotifyData*>(data);
        if (n.childCode == 4 && n.notifyId == FRAME_NOTIFY_EX)
            heardName = static_cast<const char16_t*>(n.data);
        return false;
    });
    Testing::CFrameMsgSink sink;
    std::u16string shownName;
    sink.Listen(UI_MSG_TEMPLATE_SHOW_CODE, [&](const void* data, Testing::FrameMsgHeard* heard) {
        const auto& show = *static_cast<const GmChatTemplateShow*>(data);
        heard->words = {show.agent, show.templateType};
        shownName = show.name;
        heard->text = show.code->Ptr();
    });
    TArray<char16_t> coded;
    const std::u16string typed = u"<c=#ff0000>red</c> [Mine;" + std::u16string(code.Ptr()) + u"]";
    TextEncodeToBuffer(&coded, TEXT_SAYS, TEXT_PARAM_LITERAL1, u"Ann Bee", TEXT_PARAM_LITERAL2, typed.c_str(),
                       0);
    // Broadcast directly because Say always encodes with TEXT_LINE, which has neither a name
    // anchor nor a quote tag.
    const CommUiMessage message = {0, coded.Ptr()};
    FrameBroadcastMsg(UI_MSG_COMM_MESSAGE, &message, nullptr);
    Settle();
    const HFrame item = Items()[0];
    // The colour tags stay visible as text, while [Mine;code] is replaced by its kind and name
    // from strings 75648 and 100270.
    EXPECT_EQ(Shown(item), u"Ann Bee: <c=#ff0000>red</c> [Skills: Mine]");

    // Anchor 1 is the speaker's name from the string itself, so the template link in the message
    // is anchor 2.
    FrameNotify(GmChatLogLineText(item), CTL_TEXTML_NOTIFY_ANCHOR, reinterpret_cast<void*>(uintptr_t(2)),
                nullptr);
    ASSERT_EQ(sink.Heard().size(), 1u);
    EXPECT_EQ(sink.Heard()[0].words, (std::vector<uint32_t>{0, ACCOUNT_TEMPLATE_TYPE_SKILL}));
    EXPECT_EQ(sink.Heard()[0].text, std::u16string(code.Ptr()));
    EXPECT_EQ(shownName, u"Mine");
    FrameNotify(GmChatLogLineText(item), CTL_TEXTML_NOTIFY_ANCHOR, reinterpret_cast<void*>(uintptr_t(1)),
                nullptr);
    EXPECT_EQ(heardName, u"Ann Bee");
}

// An agent's line as the server sends it: the sender is a coded text or a plain name, which shows as
// it is; a line that is no coded text is dropped rather than encoded.
TEST_F(GmChatLogFrame, AnAgentsLineTakesAPlainNameAsItIsAndDropsALineThatIsNoCodedText) {
    Log();
    // The rows keep pointers into these arrays, so both must outlive the loop.
    TArray<char16_t> said, ann;
    TextEncodeToBuffer(&said, TEXT_LINE, TEXT_PARAM_LITERAL1, u"hi", 0);
    TextEncodeToBuffer(&ann, TEXT_LINE, TEXT_PARAM_LITERAL1, u"Ann", 0);
    struct Row {
        const char16_t* name;
        const char16_t* text;
        const char16_t* shown;  // null: no line
    };
    const Row rows[] = {
        {ann.Ptr(), said.Ptr(), u"Ann: hi"},
        {u"Guard", said.Ptr(), u"Guard: hi"},
        {ann.Ptr(), u"plain words", nullptr},
        {u"Guard", u"x", nullptr},
    };
    size_t lines = 0;
    for (const Row& r : rows) {
        // The text goes before the name here, the reverse of Row; both are char16_t pointers, so a
        // swap would still compile.
        const CharServerText line{0, r.text, r.name, nullptr, 31, 0};
        FrameBroadcastMsg(UI_MSG_COMM_AGENT, const_cast<CharServerText*>(&line), nullptr);
        Settle();
        const std::vector<HFrame> items = Items();
        // The log is shared by the rows, so the count accumulates: 1, 2, then still 2 and 2 for
        // the dropped lines.
        ASSERT_EQ(lines + (r.shown ? 1 : 0), items.size()) << int(&r - rows);
        if (r.shown) {
            EXPECT_EQ(std::u16string(r.shown), Shown(items.back()));
        }
        lines = items.size();
    }
}

}  // namespace
}  // namespace GmChatLogTest
