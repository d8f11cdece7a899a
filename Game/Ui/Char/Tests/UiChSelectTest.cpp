// The character select screen against the local server's login session over loopback sockets: the
// account's three characters and four slots become cards, Play enters at once for the current
// character and through the server for another, a character that must be renamed first opens the
// forced rename, and delete and rename run through their dialogs and the same link.
#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcDllLoader.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Char/UiChDialogs.h"
#include "Game/Ui/Char/UiChInfo.h"
#include "Game/Ui/Char/UiChSelect.h"

#include "Game/Ui/Char/UiChSelector.h"
#include "Game/Ui/Char/UiChSummary.h"
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Tests/LocalServerClient.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiNameCreator.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/SoundRecorder.h"
#include "Testing/Testing.h"
#include "tools/VhServerData.h"
#include "tools/VhServerPortal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

class UiChSelectScreenTest : public UiTesting::LocalServerScreenTest {
protected:
    void SetUp() override {
        LocalServerScreenTest::SetUp();
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            m_notified.push_back(notify->notifyId);
            if (notify->notifyId == UI_CH_SELECT_NOTIFY_PLAY)
                m_played = *static_cast<const UiChPlayRecord*>(notify->data);
            if (notify->notifyId == UI_CH_SELECT_NOTIFY_CARD) {
                const auto* card = static_cast<const UiChSelectCard*>(notify->data);
                m_cards.push_back(card->record ? std::u16string(card->record->name) : std::u16string());
            }
            if (notify->notifyId == UI_CH_SELECT_NOTIFY_REBUILD)
                m_cards.clear();
            if (notify->notifyId == UI_CH_SELECT_NOTIFY_CREATE)
                m_createSlot = uint32_t(uintptr_t(notify->data));
            return false;
        });
    }

    // The client started as the program starts it, logged in to the default session (the PvP
    // character's summary replaced when given).
    void Start(const std::vector<uint8_t>& pvpSummary = {},
               const std::string& script = VhServerDefaultScript()) {
        m_server->Start(script, [&](Testing::MsgPeerScript& served) {
            if (!pvpSummary.empty())
                served.SetBytes("pvpSummary", pvpSummary);
        });
        if (!m_server->Started())
            return;
        m_env->Run([] { GcLoginPortal(u"player@example.com", u"secret", nullptr); });
        ASSERT_TRUE(Pump([this] { return Posted(GC_EVT_LOGIN); }));
    }

    void TearDownClient() {
        m_server->Stop();
        m_env->PostedEvents().clear();
    }

    bool Notified(uint32_t id) const {
        return std::find(m_notified.begin(), m_notified.end(), id) != m_notified.end();
    }

    HFrame Open() {
        if (!m_server->Started())
            Start();
        HFrame frame = 0;
        m_env->Run([&] {
            frame = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT | 0x80, 1, UiChSelectProc, nullptr,
                                u"CharList");
        });
        return frame;
    }
    void Select(HFrame screen, const char16_t* name) {
        m_env->Run(
            [&] { FrameSendMsg(screen, UI_CH_SELECT_MSG_SELECT, const_cast<char16_t*>(name), nullptr); });
    }
    void Click(HFrame parent, uint32_t code) {
        m_env->Run(
            [&] { FrameNotify(FrameGetChild(parent, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); });
    }
    void Type(HFrame edit, const std::u16string& text) {
        m_env->Run([&] {
            CtlEditSetText(edit, text.c_str());
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        });
    }

    std::vector<uint32_t> m_notified;
    std::vector<std::u16string> m_cards;
    UiChPlayRecord m_played = {};
    uint32_t m_createSlot = ~0u;
};

// The list: a card per character and per free slot in saved order (nothing saved: by name), the
// login's current character selected, the status list at its first entry; sorting PvP first saves
// the mode and orders the cards again.
TEST_F(UiChSelectScreenTest, CardsFollowTheAccountsCharactersSlotsAndSortMode) {
    PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, 0);
    const HFrame screen = Open();
    EXPECT_EQ((std::vector<std::u16string>{u"Hero", u"Nameless", u"Vexa", u""}), m_cards);
    const HFrame selector = FrameGetChild(screen, UI_CH_SELECT_CHILD_SELECTOR);
    EXPECT_EQ(4u, UiChSelectorCardCount(selector));
    EXPECT_EQ(std::u16string(u"Vexa"), UiChSelectorCardName(selector, 2));
    EXPECT_EQ(nullptr, UiChSelectorCardName(selector, 3));
    // Hero is the current character: selected, panel shown, Play shown.
    EXPECT_NE(0u, FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO), UiChInfoBackgroundProc));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(screen, UI_CH_SELECT_CHILD_PLAY)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(screen, UI_CH_SELECT_CHILD_PLAY_NO_CHAR)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(screen, UI_CH_SELECT_CHILD_CREATE)));
    const HFrame status = FrameGetChild(screen, UI_CH_SELECT_CHILD_STATUS);
    EXPECT_EQ(0u, CtlDropListGetSelection(status));
    EXPECT_EQ(4u, CtlDropListGetCount(status));
    int32_t valid = 0, pvp = 1;
    m_env->Run([&] {
        FrameSendMsg(FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO), UI_CH_INFO_MSG_VALID, nullptr, &valid);
        FrameSendMsg(FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO), UI_CH_INFO_MSG_PVP, nullptr, &pvp);
    });
    EXPECT_EQ(1, valid);
    EXPECT_EQ(0, pvp);

    m_env->Run([&] {
        FrameNotify(FrameGetChild(screen, UI_CH_SELECT_CHILD_SORT), CTL_DROPLIST_NOTIFY_CHANGED,
                    reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    });
    EXPECT_EQ((std::vector<std::u16string>{u"Vexa", u"Hero", u"Nameless", u""}), m_cards);
    EXPECT_EQ(2, PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER));

    // A pick in the carousel selects; an activating pick of the empty card asks for a character in
    // its slot, of a character card plays it.
    const HFrame carousel = FrameGetChild(selector, UI_CH_SELECTOR_CHILD_CAROUSEL);
    UiCardSelectPick pick = {0, 2};
    m_env->Run([&] { FrameNotify(carousel, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr); });
    uint32_t card = 9;
    FrameSendMsg(screen, UI_CH_SELECT_MSG_GET_CARD, nullptr, &card);
    EXPECT_EQ(2u, card);
    EXPECT_FALSE(Notified(UI_CH_SELECT_NOTIFY_PLAY));
    // The arrow keys choose through the carousel; an empty slot's card stays chosen there, so the
    // next key goes on from it.
    auto key = [&](uint32_t code) {
        m_env->Run([&] { FrameSendInternal(Frame::FromId(carousel), FRAME_MSG_KEY_DOWN, &code, nullptr); });
        FrameSendMsg(screen, UI_CH_SELECT_MSG_GET_CARD, nullptr, &card);
        return card;
    };
    for (uint32_t i = 0; i < 4 && card != 3; ++i)
        key(30);
    ASSERT_EQ(3u, card) << "the empty slot's card";
    int32_t chosen = -1;
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_GET, nullptr, &chosen);
    EXPECT_EQ(3, chosen);
    EXPECT_EQ(2u, key(28)) << "the card before the empty one";
    pick = {1, 3};
    m_env->Run([&] { FrameNotify(carousel, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr); });
    EXPECT_TRUE(Notified(UI_CH_SELECT_NOTIFY_CREATE));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(screen, UI_CH_SELECT_CHILD_PLAY)));
    pick = {1, 1};
    m_env->Run([&] { FrameNotify(carousel, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr); });
    ASSERT_TRUE(Notified(UI_CH_SELECT_NOTIFY_PLAY));
    EXPECT_EQ(std::u16string(u"Hero"), m_played.name);
}

// An account without characters goes straight to character creation, in slot 0.
TEST_F(UiChSelectScreenTest, NoCharactersPressesCreateAtOnce) {
    Start({},
          "protocol login\nkeyed\n1 0x5EED 3\n\non 56\n"
          "17 $1 0 0 x: x: x:A0000000000000000000000000000001 x:C0FFEE00000000000000000000000001 2 x: 25 0\n"
          "3 $1 0\n");
    const HFrame screen = Open();
    EXPECT_EQ((std::vector<std::u16string>{u"", u""}), m_cards);
    ASSERT_TRUE(Notified(UI_CH_SELECT_NOTIFY_CREATE));
    EXPECT_EQ(0u, m_createSlot);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE)));
}

// The screen is a pad focus; the hover pair another window adds is faded by its notifications:
// 3 in while its counter is non-zero, a pick swaps 3 for 4, 4's end gives back one hover (only
// with data) and leaves 3 in while hovers remain.
TEST_F(UiChSelectScreenTest, HoverPairFadesByItsCounterAndThePadReachesTheScreen) {
    const HFrame screen = Open();
    EXPECT_EQ(FRAME_GAMEPAD_FOCUSABLE, FrameSetGamepadFlags(screen, 0, 0) & FRAME_GAMEPAD_FOCUSABLE);
    HFrame hover = 0, pick = 0;
    m_env->Run([&] {
        hover = FrameCreate(screen, 0, UI_CH_SELECT_CHILD_HOVER, FrameDefProc, nullptr, nullptr);
        pick = FrameCreate(screen, 0, UI_CH_SELECT_CHILD_HOVER_PICK, FrameDefProc, nullptr, nullptr);
        FrameSetOpacity(hover, 0);
        FrameSetOpacity(pick, 0);
        FrameContentTick(1);
    });
    struct Step {
        uint32_t child, notify, data;
        float hover, pick;
    };
    const Step steps[] = {
        {UI_CH_SELECT_CHILD_HOVER, 8, 2, 1, 0},      {UI_CH_SELECT_CHILD_HOVER, 7, 0, 0, 1},
        {UI_CH_SELECT_CHILD_HOVER_PICK, 9, 1, 1, 0}, {UI_CH_SELECT_CHILD_HOVER, 8, 0, 1, 0},
        {UI_CH_SELECT_CHILD_HOVER, 7, 0, 0, 1},      {UI_CH_SELECT_CHILD_HOVER_PICK, 9, 0, 0, 0},
        {UI_CH_SELECT_CHILD_HOVER, 8, 1, 1, 0},      {UI_CH_SELECT_CHILD_HOVER, 7, 0, 0, 1},
        {UI_CH_SELECT_CHILD_HOVER_PICK, 9, 0, 1, 0}, {UI_CH_SELECT_CHILD_HOVER_PICK, 9, 1, 0, 0},
    };
    for (const Step& step : steps) {
        m_env->Run([&] {
            FrameNotify(FrameGetChild(screen, step.child), step.notify,
                        reinterpret_cast<void*>(uintptr_t(step.data)), nullptr);
            FrameContentTick(1);
        });
        SCOPED_TRACE(testing::Message()
                     << "child " << step.child << " code " << step.notify << " data " << step.data);
        EXPECT_FLOAT_EQ(step.hover, FrameGetOpacity(hover));
        EXPECT_FLOAT_EQ(step.pick, FrameGetOpacity(pick));
    }
}

// Play: the current character enters at once with the chosen status; another goes through the
// server (the wait dialog, message 10, event 35) first; a character with status 107 opens the
// forced rename and plays nothing.
TEST_F(UiChSelectScreenTest, PlayEntersTheCurrentAtOnceAnotherThroughTheServerAndRenameFirst) {
    const HFrame screen = Open();
    m_env->Run([&] { CtlMsgSend97(FrameGetChild(screen, UI_CH_SELECT_CHILD_STATUS), 1); });
    Click(screen, UI_CH_SELECT_CHILD_PLAY);
    ASSERT_TRUE(Notified(UI_CH_SELECT_NOTIFY_PLAY));
    EXPECT_EQ(std::u16string(u"Hero"), m_played.name);
    EXPECT_EQ(3u, m_played.statusOverride);
    EXPECT_NE(0u, m_played.summaryBytes);
    EXPECT_EQ(0xC0, m_played.id[0]);
    EXPECT_FALSE(Logged("login: received 10"));

    m_notified.clear();
    Select(screen, u"Nameless");
    Click(screen, UI_CH_SELECT_CHILD_PLAY);
    EXPECT_NE(0u, FrameGetChild(screen, UI_CH_SELECT_CHILD_FORCED_RENAME));
    EXPECT_FALSE(Notified(UI_CH_SELECT_NOTIFY_PLAY));
    m_env->Run([&] { FrameDestroy(FrameGetChild(screen, UI_CH_SELECT_CHILD_FORCED_RENAME)); });

    Select(screen, u"Vexa");
    Click(screen, UI_CH_SELECT_CHILD_PLAY);
    EXPECT_NE(0u, FrameGetChild(screen, UI_CH_SELECT_CHILD_WAIT_PLAY));
    EXPECT_FALSE(FrameIsEnabled(screen));
    ASSERT_TRUE(Pump([&] { return Notified(UI_CH_SELECT_NOTIFY_PLAY); }));
    EXPECT_TRUE(Logged("login: received 10"));
    EXPECT_EQ(std::u16string(u"Vexa"), m_played.name);
    EXPECT_EQ(0u, FrameGetChild(screen, UI_CH_SELECT_CHILD_WAIT_PLAY));
    EXPECT_TRUE(FrameIsEnabled(screen));
}

// Delete: the dialog's button takes only the character's name (spacing normalised); the request
// goes on confirmation, the card becomes an empty one and the others keep their slots.
TEST_F(UiChSelectScreenTest, DeleteConfirmsByNameAndKeepsTheOtherSlots) {
    const HFrame screen = Open();
    Select(screen, u"Nameless");
    Click(screen, UI_CH_SELECT_CHILD_DELETE);
    const HFrame dialog = FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_NE(0u, dialog);
    EXPECT_FALSE(FrameIsEnabled(screen));
    const HFrame ok = FrameGetChild(dialog, UI_CH_DELETE_CHILD_OK);
    const HFrame edit = FrameGetChild(dialog, UI_CH_DELETE_CHILD_EDIT);
    struct Case {
        const char16_t* typed;
        bool enabled;
    };
    const Case cases[] = {{u"Hero", false}, {u"Namele", false}, {u"  nameless ", true}, {u"Nameless", true}};
    for (const Case& c : cases) {
        Type(edit, c.typed);
        EXPECT_EQ(c.enabled, FrameIsEnabled(ok))
            << std::string(c.typed, c.typed + std::u16string(c.typed).size());
    }
    Click(dialog, UI_CH_DELETE_CHILD_OK);
    EXPECT_EQ(0u, FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_DIALOG));
    ASSERT_TRUE(Pump([&] { return Notified(UI_CH_SELECT_NOTIFY_DELETED); }));
    EXPECT_TRUE(Logged("login: received 7"));
    EXPECT_TRUE(FrameIsEnabled(screen));
    EXPECT_EQ((std::vector<std::u16string>{u"Hero", u"", u"Vexa", u""}), m_cards);
}

// Rename: the button waits for the typed current name and an accepted, different new name; the
// confirmation box sends the paid rename, and the screen renames the card and shows the new name.
TEST_F(UiChSelectScreenTest, RenameNeedsTheOldNameAndANewAcceptedOne) {
    const HFrame screen = Open();
    Select(screen, u"Vexa");
    Click(screen, UI_CH_SELECT_CHILD_RENAME);
    const HFrame dialog = FrameGetChild(screen, UI_CH_SELECT_CHILD_RENAME_DIALOG);
    ASSERT_NE(0u, dialog);
    const HFrame ok = FrameGetChild(dialog, UI_CH_RENAME_CHILD_OK);
    const HFrame entry = FrameGetChild(dialog, UI_CH_RENAME_CHILD_NEW_NAME);
    const HFrame nameEdit = FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT);
    Type(nameEdit, u"Vexa Two");
    EXPECT_FALSE(FrameIsEnabled(ok)) << "the current name is not typed yet";
    Type(FrameGetChild(dialog, UI_CH_RENAME_CHILD_OLD_NAME), u" vexa");
    uint32_t accepted = 0;
    FrameSendMsg(entry, UI_NAME_CREATOR_MSG_VALID, nullptr, &accepted);
    EXPECT_EQ(1u, accepted);
    EXPECT_TRUE(FrameIsEnabled(ok));
    std::vector<char16_t> text;
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(dialog, UI_CH_RENAME_CHILD_CHECK_TEXT), &coded);
    EXPECT_EQ(std::u16string(TextEncodeId(UI_CH_RENAME_TEXT_MATCH)), std::u16string(coded.Ptr()));
    Type(nameEdit, u"Vexa");
    EXPECT_FALSE(FrameIsEnabled(ok)) << "the same name";
    Type(nameEdit, u"Vexa Two");
    Click(dialog, UI_CH_RENAME_CHILD_OK);
    const HFrame confirm = FrameGetChild(dialog, UI_CH_RENAME_CHILD_CONFIRM);
    ASSERT_NE(0u, confirm);
    m_env->Run([&] { FrameNotify(confirm, UI_CH_RENAME_NOTIFY_CONFIRMED, nullptr, nullptr); });
    ASSERT_TRUE(Pump([&] { return Notified(UI_CH_SELECT_NOTIFY_RENAMED); }));
    EXPECT_TRUE(Logged("login: received 55"));
    const HFrame selector = FrameGetChild(screen, UI_CH_SELECT_CHILD_SELECTOR);
    EXPECT_EQ(std::u16string(u"Vexa Two"), UiChSelectorCardName(selector, 2));
}

// The rename's confirmation stands apart from the rename dialog: the dialog is shaded behind it
// while it is open, and the shade goes with it however it closes.
TEST_F(UiChSelectScreenTest, TheRenameConfirmationShadesTheDialogBehindItUntilItCloses) {
    const HFrame screen = Open();
    Select(screen, u"Vexa");
    Click(screen, UI_CH_SELECT_CHILD_RENAME);
    const HFrame dialog = FrameGetChild(screen, UI_CH_SELECT_CHILD_RENAME_DIALOG);
    ASSERT_NE(0u, dialog);
    Type(FrameGetChild(FrameGetChild(dialog, UI_CH_RENAME_CHILD_NEW_NAME), UI_NAME_CREATOR_CHILD_EDIT),
         u"Vexa Two");
    Type(FrameGetChild(dialog, UI_CH_RENAME_CHILD_OLD_NAME), u"Vexa");
    EXPECT_EQ(0u, FrameGetChild(dialog, UI_CH_RENAME_CHILD_CONFIRM_SHADE));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Click(dialog, UI_CH_RENAME_CHILD_OK);
        const HFrame confirm = FrameGetChild(dialog, UI_CH_RENAME_CHILD_CONFIRM);
        ASSERT_NE(0u, confirm);
        const HFrame shade = FrameGetChild(dialog, UI_CH_RENAME_CHILD_CONFIRM_SHADE);
        ASSERT_NE(0u, shade);
        m_env->Run([&] {
            FrameLayoutRun();
            const Rect client = FrameGetClientScreenRect(dialog);
            const Rect shaded = FrameGetFrameRect(shade);
            EXPECT_TRUE(shaded.x0 <= client.x0 && shaded.y0 <= client.y0 && shaded.x1 >= client.x1 &&
                        shaded.y1 >= client.y1)
                << "the whole dialog is shaded";
            // Closed as its buttons or the Escape key close it.
            FrameDestroy(confirm);
            FrameRunQueuedDeletes();
        });
        EXPECT_EQ(0u, FrameGetChild(dialog, UI_CH_RENAME_CHILD_CONFIRM));
        EXPECT_EQ(0u, FrameGetChild(dialog, UI_CH_RENAME_CHILD_CONFIRM_SHADE));
        EXPECT_EQ(dialog, FrameGetChild(screen, UI_CH_SELECT_CHILD_RENAME_DIALOG)) << "the dialog stays";
    }
}

// The information panel's frame takes in the length its backdrop reaches below it, so that its last
// line stands inside the drawn panel with room below it.
TEST_F(UiChSelectScreenTest, ThePanelsLastLineStandsInsideItsBackdrop) {
    const HFrame screen = Open();
    const HFrame info = FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO);
    ASSERT_NE(0u, info);
    Vec2 lines{};
    m_env->Run([&] {
        FrameLayoutRun();
        lines = FrameMeasure(info, {320, 10000});
    });
    const Rect panel = FrameGetFrameRect(info);
    EXPECT_FLOAT_EQ(lines.y + UI_CH_INFO_BACKGROUND_DROP, panel.y1 - panel.y0);
}

// The information panel made once the screen has its size (a card picked where no panel stood yet,
// as on the way back from a game) stands where the size put it: at the top right, clear of every
// button along the bottom.
TEST_F(UiChSelectScreenTest, APanelMadeAfterTheScreenTookItsSizeStandsClearOfTheButtons) {
    const HFrame screen = Open();
    ASSERT_NE(0u, screen);
    m_env->Run([&] {
        FrameLayoutRun();
        FrameDestroy(FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO));
        FrameRunQueuedDeletes();
    });
    ASSERT_EQ(0u, FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO));
    Select(screen, u"Vexa");
    ASSERT_NE(0u, FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO)) << "the picked character's panel";
    m_env->Run([] { FrameLayoutRun(); });
    const Rect whole = FrameGetFrameRect(screen);
    const Rect panel = FrameGetFrameRect(FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO));
    EXPECT_GT(panel.x1 - panel.x0, 0.0f);
    EXPECT_FLOAT_EQ(whole.x1 - 16, panel.x1) << "the panel keeps 16 from the right edge";
    for (const uint32_t code :
         {UI_CH_SELECT_CHILD_LOGOUT, UI_CH_SELECT_CHILD_EDIT_ACCOUNT, UI_CH_SELECT_CHILD_DELETE,
          UI_CH_SELECT_CHILD_RENAME, UI_CH_SELECT_CHILD_CREATE, UI_CH_SELECT_CHILD_PLAY}) {
        SCOPED_TRACE(code);
        const HFrame button = FrameGetChild(screen, code);
        ASSERT_NE(0u, button);
        const Rect r = FrameGetFrameRect(button);
        const bool apart = r.x1 <= panel.x0 || panel.x1 <= r.x0 || r.y1 <= panel.y0 || panel.y1 <= r.y0;
        EXPECT_TRUE(apart) << "the button at " << r.x0 << "," << r.y0 << " lies under the panel at "
                           << panel.x0 << "," << panel.y0 << " - " << panel.x1 << "," << panel.y1;
    }
}

// The panel's lines for a summary whose profession the tables do not know or whose place the
// client cannot name: the professions read as none, and the place line goes rather than keeping
// the previous character's.
TEST_F(UiChSelectScreenTest, PanelCountsUnknownProfessionsAsNoneAndClearsUnknownPlaces) {
    for (const uint32_t map : {0u, 883u, 900u}) {
        SCOPED_TRACE(map);
        MissionSummary summary = {};
        summary.appearance = 12u << 20;  // profession 12, sex 0
        summary.chapter = 1;
        summary.mapId = map;
        summary.summaryValue = UI_CH_SUMMARY_LOCATION_DEFAULT;
        TArray<uint8_t> bytes;
        MissionCliEncodeSummary(summary, &bytes);
        Start(std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count()));
        const HFrame screen = Open();
        const HFrame info = FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO);
        ASSERT_NE(0u, info);
        TArray<char16_t> location;
        CtlTextGetCodedText(FrameGetChild(info, UI_CH_INFO_CHILD_LOCATION), &location);
        EXPECT_GT(location.Count(), 1u) << "Hero stands in the outpost";
        Select(screen, u"Vexa");
        int32_t primary = 0, valid = 0;
        m_env->Run([&] {
            FrameSendMsg(info, UI_CH_INFO_MSG_PRIMARY, nullptr, &primary);
            FrameSendMsg(info, UI_CH_INFO_MSG_VALID, nullptr, &valid);
        });
        EXPECT_EQ(1, valid);
        EXPECT_EQ(12, primary);
        TArray<char16_t> professions;
        CtlTextGetCodedText(FrameGetChild(info, UI_CH_INFO_CHILD_PROFESSIONS), &professions);
        EXPECT_EQ(std::u16string(TextConcatId(TextEncodeId(3), 11)), std::u16string(professions.Ptr()));
        CtlTextGetCodedText(FrameGetChild(info, UI_CH_INFO_CHILD_LOCATION), &location);
        EXPECT_TRUE(location.Count() == 0 || location[0] == 0);
        m_env->Run([&] { FrameDestroy(screen); });
        TearDownClient();
    }
}

// The panel's lines as the character's summary chooses them: a PvP character says so and has no
// chapter line; a single profession shows its name alone; a guild hall is the place whatever the
// map; the sex marker follows the chapter, level, profession and style lines only; a chapter
// without a name leaves no line of the previous character's.
TEST_F(UiChSelectScreenTest, PanelLinesFollowTheSummaryAndTheSexMarker) {
    struct Panel {
        std::u16string lines[7];
        bool shown[7];
    };
    auto show = [this](const MissionSummary& summary) {
        TArray<uint8_t> bytes;
        MissionCliEncodeSummary(summary, &bytes);
        Panel panel = {};
        Start(std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count()));
        const HFrame screen = Open();
        const HFrame info = FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO);
        EXPECT_NE(0u, info);
        Select(screen, u"Vexa");
        m_env->Run([&] {
            for (uint32_t code = 0; code < 7; ++code) {
                TArray<char16_t> text;
                CtlTextGetCodedText(FrameGetChild(info, code), &text);
                panel.lines[code] = text.Count() ? std::u16string(text.Ptr()) : std::u16string();
                panel.shown[code] = FrameIsShown(FrameGetChild(info, code));
            }
            FrameDestroy(screen);
        });
        TearDownClient();
        return panel;
    };
    MissionSummary base = {};
    base.appearance = 3u << 20;  // profession 3, sex 0
    base.chapter = 2;
    base.level = 7;
    base.mapId = VhServerOutpostMap();
    base.summaryValue = UI_CH_SUMMARY_LOCATION_DEFAULT;
    auto marked = [](CodedString text, uint32_t marker) {
        return std::u16string(TextConcatId(text, marker));
    };
    const std::u16string place(TextEncode(
        455, TEXT_PARAM_CODED1, TextEncodeId(ConstMissionGetClientData(base.mapId)->name), TEXT_PARAM_END));

    const Panel woman = show(base);
    MissionSummary man = base;
    man.appearance |= 1;
    const Panel other = show(man);
    EXPECT_EQ(marked(TextEncodeId(ConstChapterGetName(2)), 11), woman.lines[UI_CH_INFO_CHILD_CHAPTER]);
    EXPECT_EQ(marked(TextEncodeId(ConstChapterGetName(2)), 10), other.lines[UI_CH_INFO_CHILD_CHAPTER]);
    EXPECT_EQ(marked(TextEncode(458, TEXT_PARAM_NUM1, 7, TEXT_PARAM_END), 11),
              woman.lines[UI_CH_INFO_CHILD_LEVEL]);
    EXPECT_EQ(marked(TextEncode(458, TEXT_PARAM_NUM1, 7, TEXT_PARAM_END), 10),
              other.lines[UI_CH_INFO_CHILD_LEVEL]);
    EXPECT_EQ(marked(TextEncodeId(ConstCharGetProfessionName(3)), 11),
              woman.lines[UI_CH_INFO_CHILD_PROFESSIONS]);
    EXPECT_EQ(marked(TextEncodeId(ConstCharGetProfessionName(3)), 10),
              other.lines[UI_CH_INFO_CHILD_PROFESSIONS]);
    EXPECT_EQ(marked(TextEncodeId(456), 11), woman.lines[UI_CH_INFO_CHILD_STYLE]);
    EXPECT_EQ(marked(TextEncodeId(456), 10), other.lines[UI_CH_INFO_CHILD_STYLE]);
    for (uint32_t code : {UI_CH_INFO_CHILD_NAME, UI_CH_INFO_CHILD_LOCATION})
        EXPECT_EQ(woman.lines[code], other.lines[code]) << code;
    EXPECT_EQ(place, woman.lines[UI_CH_INFO_CHILD_LOCATION]);
    EXPECT_TRUE(woman.shown[UI_CH_INFO_CHILD_CHAPTER]);
    EXPECT_FALSE(woman.shown[UI_CH_INFO_CHILD_INVALID]);

    MissionSummary pvp = base;
    pvp.pvp = 1;
    const Panel fighter = show(pvp);
    EXPECT_EQ(marked(TextEncodeId(457), 11), fighter.lines[UI_CH_INFO_CHILD_STYLE]);
    EXPECT_FALSE(fighter.shown[UI_CH_INFO_CHILD_CHAPTER]);

    MissionSummary hall = base;
    hall.guild[2] = 9;
    hall.appearance = 0;  // no primary profession
    EXPECT_EQ(std::u16string(TextEncode(455, TEXT_PARAM_CODED1, TextEncodeId(511), TEXT_PARAM_END)),
              show(hall).lines[UI_CH_INFO_CHILD_LOCATION]);
    EXPECT_EQ(marked(TextEncodeId(3), 11), show(hall).lines[UI_CH_INFO_CHILD_PROFESSIONS]);

    MissionSummary unnamed = base;
    unnamed.chapter = 0;  // Hero, shown first, stands in chapter 1
    EXPECT_EQ(u"", show(unnamed).lines[UI_CH_INFO_CHILD_CHAPTER]);
}

}  // namespace
