// The chat window on the real frame system, edit controls, page control and buttons, with the
// real chat and communication clients: lines as the server receives them, the edge cases of
// composing and sending, tabs and their hotkeys, guild loss, filters, inserts, and the unsent
// text that outlives the window.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace GmChatTest {
namespace {

class GmChatWindow : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TimeContextSet(132223104000000000ull, 1000);
        // The preferences tell the windows of their changes as the program's host does.
        m_broadcast.emplace();
        ChatLogCreate(false);
        // The chat client's state as its start leaves it, without the game client's events.
        ChatEditClear();
        ChatEditSetMessageFragment(u"", 0);
        ChatEditSetWhisperNameFragment(u"", 0);
        CommCliResetHistory();
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
        m_sink->Listen(UI_MSG_COMM_MESSAGE, 1);
        m_sink->Listen(UI_MSG_NAME_VALUE);
        m_sink->Listen(UI_MSG_HELP_OPEN);
        Open();
    }
    void TearDown() override {
        if (FrameIsValid(m_chat))
            FrameDestroy(m_chat);
        m_sink.reset();
        ChatEditClear();
        CommCliResetHistory();
        ChatLogDestroy();
        m_broadcast.reset();
        UiTest::TearDown();
    }
    std::optional<UiTesting::PrefBroadcastScope> m_broadcast;
    void Open() {
        m_chat = FrameCreate(m_parent, 0, 13, GmChatProc, nullptr, u"Chat");
        FrameSetRect(m_chat, {0, 0}, {600, 300});
        Tick(0.0f);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_chat, code); }
    void Type(const std::u16string& text, uint32_t code = GMCHAT_CHILD_MESSAGE) {
        CtlEditSetText(Child(code), text.c_str());
        FrameNotify(Child(code), CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    void Key(uint32_t key, uint32_t modifiers = 0, uint32_t code = GMCHAT_CHILD_MESSAGE) {
        FrameKeyMsg msg = {key, 0, modifiers};
        UiTest::Send(Child(code), FRAME_MSG_KEY_DOWN, &msg);
    }
    std::u16string Line(uint32_t code = GMCHAT_CHILD_MESSAGE) const {
        char16_t text[200] = {};
        CtlEditGetText(Child(code), text, 200);
        return text;
    }
    // Lines sent to the server since the last call.
    std::vector<std::u16string> Sent() {
        std::vector<std::u16string> sent;
        for (uint32_t i = m_sentIndex; i != CommCliGetHistoryIndex(); i = (i + 1) % 16)
            sent.push_back(CommCliGetHistoryLine(i));
        m_sentIndex = CommCliGetHistoryIndex();
        return sent;
    }
    void SendText(const std::u16string& text) {
        Type(text);
        Key(CTL_KEY_ENTER);
    }
    void OpenQuick() { FrameSendMsg(m_chat, GMCHAT_MSG_OPEN_QUICK, nullptr, nullptr); }

    HFrame m_chat = 0;
    uint32_t m_sentIndex = 0;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

TEST_F(GmChatWindow, ATypedLineLeavesWithItsDesignatorAndTheQuickLineCloses) {
    EXPECT_EQ(GmChatGetState(m_chat), 0u);
    EXPECT_FALSE(FrameIsShown(Child(GMCHAT_CHILD_MESSAGE)));
    OpenQuick();
    EXPECT_EQ(GmChatGetState(m_chat), 2u);
    EXPECT_TRUE(FrameIsShown(Child(GMCHAT_CHILD_MESSAGE)));
    EXPECT_FALSE(FrameIsShown(Child(GMCHAT_CHILD_FILTERS)));
    SendText(u"hello");
    EXPECT_EQ(Sent(), (std::vector<std::u16string>{u"!hello"}));
    EXPECT_EQ(Line(), u"");
    EXPECT_EQ(GmChatGetState(m_chat), 0u);
    EXPECT_EQ(PrefGetValue(1), 0u);
    EXPECT_EQ(ChatEditGetHistoryCount(), 1u);
}

TEST_F(GmChatWindow, ComposingAndSendingFollowTheChannelRules) {
    struct Case {
        uint32_t key;  // tab hotkey, or 0 for the tab as it is
        const char16_t* name;
        const char16_t* typed;
        std::vector<std::u16string> sent;
        uint32_t history;
    } cases[] = {
        {0, nullptr, u"!", {}, 0},
        {0, nullptr, u"$   ", {}, 0},
        {0, nullptr, u"/dance", {u"/dance"}, 1},
        {0, nullptr, u"/REPORT", {u"/REPORT"}, 1},  // no whisper partner: the server hears it
        {0, nullptr, u"/Help", {}, 1},
        {50, nullptr, u"guild", {u"@guild"}, 1},
        {3, u"Bob", u"hi", {u"\"Bob,hi"}, 1},
        {3, u"Bob", u"/report", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        const uint32_t before = ChatEditGetHistoryCount();
        OpenQuick();
        if (c.key) {
            FrameKeyMsg key = {c.key, 0, 0};
            UiTest::Send(m_chat, FRAME_MSG_KEY_DOWN, &key);
        }
        if (c.name)
            Type(c.name, GMCHAT_CHILD_NAME);
        SendText(c.typed);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(ChatEditGetHistoryCount() - before, c.history);
    }
    bool reported = false, helped = false;
    for (const Testing::FrameMsgHeard& heard : m_sink->Heard()) {
        reported |= heard.id == UI_MSG_NAME_VALUE;
        helped |= heard.id == UI_MSG_HELP_OPEN;
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(helped);
}

TEST_F(GmChatWindow, HotkeysWithTheModifierChooseTabsAndGuildLossReplacesTheTab) {
    OpenQuick();
    FrameSetFocus(Child(GMCHAT_CHILD_MESSAGE));
    Key(53, 4);  // "5" with the modifier in an empty line: tab 1, not the fifth row
    EXPECT_EQ(GmChatGetTab(m_chat), 1u);
    Key(50, 4);
    EXPECT_EQ(GmChatGetTab(m_chat), 2u);
    EXPECT_EQ(PrefGetValue(2), 2u);
    Type(u"x");
    Key(49, 4);  // not in a line that holds text
    EXPECT_EQ(GmChatGetTab(m_chat), 2u);
    FrameBroadcastMsg(UI_MSG_GUILD_LEFT, nullptr, nullptr);
    EXPECT_EQ(GmChatGetTab(m_chat), 0u);
    const HFrame tabs = Child(GMCHAT_CHILD_TABS);
    EXPECT_FALSE(CtlMsgGetArg92(tabs, 2));
    EXPECT_FALSE(CtlMsgGetArg92(tabs, 1));
    EXPECT_TRUE(CtlMsgGetArg92(tabs, 3));
    FrameKeyMsg key = {53, 0, 0};
    UiTest::Send(m_chat, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_EQ(GmChatGetTab(m_chat), 0u);  // a disabled page stays unselected
}

// Every tab button the strip makes wears the chat's tab art over its whole rectangle, with no
// border around its label.
TEST_F(GmChatWindow, EveryTabButtonWearsTheChatsTabArt) {
    OpenQuick();
    // The strip's room (the window's form places it in the game) and labels the test's text
    // renderer measures (the coded texts have no string file here).
    const HFrame tabs = Child(GMCHAT_CHILD_TABS);
    FrameSetRect(tabs, {0, 0}, {600, 24});
    for (const uint32_t page : {0u, 1u, 2u, 3u, 4u, 5u})
        CtlBtnSetText(FrameGetChild(tabs, ~page), u"Tab");
    FrameRelayout(tabs);
    Tick(0.0f);
    const GrColor art = UiArt::CellColor(GMCHAT_TAB_ART, 0);
    for (const uint32_t page : {0u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(page);
        const HFrame tab = FrameGetChild(tabs, ~page);
        ASSERT_TRUE(tab);
        const std::vector<UiTesting::Drawn> drawn = Layer(tab, 0);
        const auto found = std::find_if(drawn.begin(), drawn.end(),
                                        [&](const UiTesting::Drawn& d) { return d.texel == art; });
        ASSERT_NE(found, drawn.end());
        const Rect frame = FrameGetFrameRect(tab), client = FrameGetClientScreenRect(tab);
        EXPECT_FLOAT_EQ(frame.x1 - frame.x0, found->rect.x1 - found->rect.x0);
        EXPECT_EQ(frame.x0, client.x0);
        EXPECT_EQ(frame.y1, client.y1);
    }
}

// The window wears the selection look of its own variant: in the state with filters, while its
// message line holds the key focus, the window's frame carries the quiet selection border (the
// passive states draw no frame at all).
TEST_F(GmChatWindow, TheWindowIsBorderedWhileItsMessageLineHasTheKeyFocus) {
    CtlBtnClick(Child(GMCHAT_CHILD_STATE_BTN));
    ASSERT_EQ(1u, GmChatGetState(m_chat));
    EXPECT_TRUE(FrameHasClass(m_chat, UiCtlSelectionLookProc));
    const HFrame message = Child(GMCHAT_CHILD_MESSAGE);
    FrameSetFocus(message);
    ASSERT_EQ(message, FrameGetFocus());
    FrameUpdateMsg update = {0.016f, 0.016f};
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    Tick(0.0f);
    const UiCtlSelectionLook look = UiCtlSelectionLookFor(4);
    auto bands = [&] {
        const std::vector<UiTesting::Drawn> drawn = Layer(m_chat, 9);
        return std::count_if(drawn.begin(), drawn.end(), [&](const UiTesting::Drawn& d) {
            return UiTesting::Near(look.selected, d.texel);
        });
    };
    EXPECT_EQ(4, bands());
    FrameSetFocus(0);
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    Tick(0.0f);
    EXPECT_EQ(0, bands());
}

TEST_F(GmChatWindow, TheStateButtonFiltersAndInsertsKeepTheirRules) {
    CtlBtnClick(Child(GMCHAT_CHILD_STATE_BTN));
    EXPECT_EQ(GmChatGetState(m_chat), 1u);
    EXPECT_EQ(PrefGetValue(1), 1u);
    EXPECT_TRUE(FrameIsShown(Child(GMCHAT_CHILD_FILTERS)));
    const HFrame tabsBefore = Child(GMCHAT_CHILD_TABS);
    CtlBtnClick(FrameGetChild(Child(GMCHAT_CHILD_FILTERS), 4));  // comm type 0 off
    EXPECT_TRUE(PrefGetFlag(4));
    EXPECT_NE(Child(GMCHAT_CHILD_TABS), tabsBefore);
    EXPECT_EQ(GmChatGetState(m_chat), 1u);

    Type(std::u16string(115, u'a'));
    m_sink->Clear();
    FrameBroadcastMsg(UI_MSG_CHAT_INSERT_TEXT, u"0123456789", nullptr);
    EXPECT_EQ(Line().size(), 115u);
    ASSERT_EQ(m_sink->Heard().size(), 1u);
    EXPECT_EQ(m_sink->Heard()[0].words, (std::vector<uint32_t>{7}));
    FrameBroadcastMsg(UI_MSG_CHAT_INSERT_TEXT, u"01234", nullptr);
    EXPECT_EQ(Line().size(), 120u);
    CtlBtnClick(Child(GMCHAT_CHILD_STATE_BTN));
    EXPECT_EQ(GmChatGetState(m_chat), 0u);
}

// The name field offers the names the chat keeps as coded texts: its list shows each name as a
// person reads it, never the coding around it.
TEST_F(GmChatWindow, TheNameListShowsTheNamesWithoutTheirCoding) {
    std::vector<std::u16string> strings(16);
    strings[1] = u"";
    strings[8] = u"%str1%";
    TextTesting::InstallEnglish(s_archive, strings, 8192);
    ChatEditEnableNames();
    for (const char16_t* name : {u"Alba", u"Albin Tor", u"Grub"})
        ChatEditAddWhisperName(name);
    // The whisper tab (its key, as in the quick line) shows the name field.
    OpenQuick();
    FrameKeyMsg whisper = {3, 0, 0};
    UiTest::Send(m_chat, FRAME_MSG_KEY_DOWN, &whisper);
    Tick(0.0f);
    const HFrame field = Child(GMCHAT_CHILD_NAME);
    ASSERT_TRUE(FrameIsShown(field));
    FrameSetFocus(field);
    CtlEditSetText(field, u"Al");
    FrameNotify(field, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    const auto shown = [&] {
        std::vector<std::u16string> texts;
        const HFrame view = FrameGetChild(field, 0);
        const HFrame list = view ? CtlViewGetPage(view) : 0;
        for (HFrame item = list ? FrameGetRelative(list, 1, 0) : 0; item;
             item = FrameGetRelative(list, 5, item)) {
            TArray<char16_t> text;
            CtlTextSelectableGetText(item, &text);
            if (FrameIsShown(item) && text.Ptr()[0])  // the own name: none without a guild
                texts.emplace_back(text.Ptr());
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    TextTesting::TickUntil([&] {
        Tick(0.0f);
        return shown().size() == 2;
    });
    EXPECT_EQ((std::vector<std::u16string>{u"Alba", u"Albin Tor"}), shown());
    for (const std::u16string& text : shown())
        for (const char16_t c : text)
            EXPECT_TRUE(c >= 0x20 && c < 0x100) << "a character of the coding shown: " << uint32_t(c);
    ChatEditDisableNames();
    TextTesting::s_archive = nullptr;
}

TEST_F(GmChatWindow, ANameClickedInTheLogWhispersAndUnsentTextOutlivesTheWindow) {
    FrameNotify(Child(GMCHAT_CHILD_LOG), FRAME_NOTIFY_EX, const_cast<char16_t*>(u"Ann Bee (Guild)"), nullptr);
    EXPECT_EQ(GmChatGetTab(m_chat), CHAT_TAB_WHISPER);
    EXPECT_EQ(Line(GMCHAT_CHILD_NAME), u"Ann Bee");
    EXPECT_TRUE(FrameIsShown(Child(GMCHAT_CHILD_NAME)));
    EXPECT_EQ(FrameGetFocus(), Child(GMCHAT_CHILD_MESSAGE));
    Type(u"half a tho");
    FrameDestroy(m_chat);
    Open();
    EXPECT_EQ(Line(), u"half a tho");
    EXPECT_EQ(Line(GMCHAT_CHILD_NAME), u"Ann Bee");
    EXPECT_EQ(FrameGetFocus(), Child(GMCHAT_CHILD_MESSAGE));
    EXPECT_EQ(GmChatGetTab(m_chat), CHAT_TAB_WHISPER);  // the tab was stored as it changed
}

}  // namespace
}  // namespace GmChatTest
