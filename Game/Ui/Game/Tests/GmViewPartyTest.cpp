// The game view's party window: made as child 99 "Party" with the registered procedure once the
// player has an own party (at map start or when the party client assigns one), once only, and
// removed with the mission panel; on the mobile heads-up display the host stands in its place. The
// window's questions open the party context menu, whose answer goes back to the window.
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/Tests/GmViewFixture.h"

namespace {

uint32_t s_gmViewPartyCreates;
// What the party stand-ins heard after their creation: {message, first data word or the value}.
std::vector<std::pair<uint32_t, std::vector<uintptr_t>>> s_gmViewPartyHeard;

uint32_t GmViewPartyStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        ++s_gmViewPartyCreates;
    if (hdr.msgId == 87 && data) {
        const auto* words = static_cast<const uint32_t*>(data);
        s_gmViewPartyHeard.push_back({87, {words[0], words[1], words[2]}});
    }
    if (hdr.msgId == 91)
        s_gmViewPartyHeard.push_back({91, {reinterpret_cast<uintptr_t>(data)}});
    return FrameDefProc(hdr, data, out);
}

uint32_t GmViewPartyHostStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        ++s_gmViewPartyCreates;
    if (hdr.msgId == 90 || hdr.msgId == 92)
        s_gmViewPartyHeard.push_back({hdr.msgId, {reinterpret_cast<uintptr_t>(data)}});
    return FrameDefProc(hdr, data, out);
}

// The context menu's create record as the party window sends it.
struct ContextRecord {
    const char16_t* texts[3];
    uint32_t values[3];
};
ContextRecord s_gmViewContextMade;

uint32_t GmViewContextStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE && data && *static_cast<void**>(data))
        s_gmViewContextMade = **static_cast<ContextRecord**>(data);
    return FrameDefProc(hdr, data, out);
}

class GmViewPartyTest : public GmViewTesting::GmViewFixture {
protected:
    void SetUp() override {
        GmViewTesting::GmViewFixture::SetUp();
        uint32_t sendCount, recvCount;
        const MsgSendDef* send = PartyCliSendRows(&sendCount);
        const MsgRecvDef* recv = PartyCliRecvRows(&recvCount);
        m_party = std::make_unique<Testing::CCliMsgHarness>(0x5A, send, sendCount, recv, recvCount);
        s_gmViewPartyCreates = 0;
        s_gmViewPartyHeard.clear();
        s_gmViewContextMade = {};
        GmViewSetPartyProc(GmViewPartyStandIn);
        GmViewSetPartyHostProc(GmViewPartyHostStandIn);
        GmViewSetDialogProc(28, GmViewContextStandIn);
    }
    void TearDown() override {
        GmViewSetPartyProc(nullptr);
        GmViewSetPartyHostProc(nullptr);
        GmViewSetDialogProc(28, nullptr);
        PartyCliReset();
        m_party.reset();
        GmViewTesting::GmViewFixture::TearDown();
    }
    void OwnParty() {
        for (const std::vector<uintptr_t>& message :
             std::vector<std::vector<uintptr_t>>{{466, 5}, {459, 5, 7, 1}, {467, 5}, {434, 5, 1}})
            ASSERT_TRUE(m_party->Deliver(message.data(), uint32_t(message.size())));
    }
    std::unique_ptr<Testing::CCliMsgHarness> m_party;
};

// Each assignment of the own party makes the window again, for the party now the player's (one
// that the player joined, whose rows differ); its other members are met as party members.
TEST_F(GmViewPartyTest, EachAssignedOwnPartyMakesThePartyWindowForIt) {
    Enter(GmViewTesting::Mode{MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    EXPECT_FALSE(FrameGetChild(m_view, 99)) << "no party yet";
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    const HFrame party = FrameGetChild(m_view, 99);
    ASSERT_TRUE(party);
    EXPECT_TRUE(FrameHasClass(party, GmViewPartyStandIn));
    EXPECT_EQ(1u, s_gmViewPartyCreates);
    // Another party (6, led by player 8, with player 7 in it) becomes the own party.
    for (const std::vector<uintptr_t>& message :
         std::vector<std::vector<uintptr_t>>{{466, 6}, {459, 6, 8, 1}, {459, 6, 7, 1}, {467, 6}, {434, 6, 0}})
        ASSERT_TRUE(m_party->Deliver(message.data(), uint32_t(message.size())));
    EXPECT_EQ(2u, s_gmViewPartyCreates) << "the window is made again for the party joined";
    EXPECT_TRUE(FrameGetChild(m_view, 99));
    GmViewShowPartyWindow(m_view, false);
    EXPECT_FALSE(FrameGetChild(m_view, 99));
}

TEST_F(GmViewPartyTest, AMapStartWithAPartyMakesTheWindowAndWithoutAProcNone) {
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    Enter(GmViewTesting::Mode{MISSION_MAP_GAME, 0, 1, 0, 0});
    EXPECT_TRUE(FrameGetChild(m_view, 99));
    GmViewShowPartyWindow(m_view, false);
    GmViewSetPartyProc(nullptr);
    GmViewShowPartyWindow(m_view, true);
    EXPECT_FALSE(FrameGetChild(m_view, 99));
}

bool GmViewPartyEveryItem(uint32_t) {
    return true;
}

// Away from outposts the party key shows and removes the party window; in an outpost it leaves
// the window and toggles the party search.
TEST_F(GmViewPartyTest, ThePartyKeyTogglesTheWindowAwayFromOutposts) {
    GmViewSetStartMenuAvailability(GmViewPartyEveryItem);
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    Enter(GmViewTesting::Mode{MISSION_MAP_GAME, 0, -1, 0, 0});
    FrameKeyMsg key{191, 0, 0};
    ASSERT_TRUE(FrameGetChild(m_view, 99));
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_FALSE(FrameGetChild(m_view, 99));
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_TRUE(FrameGetChild(m_view, 99));
    FrameDestroy(m_view);
    Enter(GmViewTesting::Mode{MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_TRUE(FrameGetChild(m_view, 99));
    EXPECT_TRUE(DialogGetFrame(m_view, 30));
    GmViewSetStartMenuAvailability(nullptr);
}

// A rebuild of the view keeps a shown party window.
TEST_F(GmViewPartyTest, ARebuildKeepsTheShownPartyWindow) {
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    Enter(GmViewTesting::Mode{MISSION_MAP_GAME, 0, -1, 0, 0});
    const HFrame before = FrameGetChild(m_view, 99);
    ASSERT_TRUE(before);
    const uint32_t rebuild[1] = {2};
    FrameBroadcastMsg(UI_MSG_GAME_VIEW_REBUILD, rebuild, nullptr);
    const HFrame after = FrameGetChild(m_view, 99);
    ASSERT_TRUE(after);
    EXPECT_TRUE(FrameIsShown(after));
}

// The lock reason rules the party window only on outposts whose map says so (flag 0x80000, which
// no map of the table has): elsewhere it leaves the window alone.
TEST_F(GmViewPartyTest, ThePartyLockReasonLeavesTheWindowAloneElsewhere) {
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    Enter(GmViewTesting::Mode{MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    const HFrame party = FrameGetChild(m_view, 99);
    ASSERT_TRUE(party);
    ASSERT_FALSE(MissionCliGetMapFlags() & 0x80000);
    const uint32_t released[1] = {0};
    FrameBroadcastMsg(UI_MSG_PARTY_LOCK_REASON_CHANGED, released, nullptr);
    EXPECT_TRUE(FrameIsShown(party));
}

TEST_F(GmViewPartyTest, TheMobileLayoutMakesTheHostAndShowsItsMinionsAtTheGivenHeight) {
    Enter(GmViewTesting::Mode{MISSION_MAP_OUTPOST, 0, 1, 1, 0});
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    const HFrame party = FrameGetChild(m_view, 99);
    ASSERT_TRUE(party);
    EXPECT_TRUE(FrameHasClass(party, GmViewPartyHostStandIn));
    EXPECT_FALSE(FrameHasClass(party, GmViewPartyStandIn));
    EXPECT_EQ(0x2000u, FrameTestStyles(party, 0x2000));
    using Heard = std::vector<std::pair<uint32_t, std::vector<uintptr_t>>>;
    EXPECT_EQ((Heard{{90, {1}}, {92, {1}}}), s_gmViewPartyHeard);
    GmViewShowPartyWindow(m_view, false);
    GmViewSetPartyHostProc(nullptr);
    GmViewShowPartyWindow(m_view, true);
    EXPECT_FALSE(FrameGetChild(m_view, 99)) << "no host, no window: the desktop one is not squeezed in";
}

TEST_F(GmViewPartyTest, TheWindowsQuestionOpensTheContextMenuAndItsAnswerGoesBack) {
    Enter(GmViewTesting::Mode{MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    const HFrame party = FrameGetChild(m_view, 99);
    ASSERT_TRUE(party);
    const ContextRecord first = {{u"Kick?", u"Yes", u"No"}, {2, 9, 12}};
    FrameNotify(party, 9, const_cast<ContextRecord*>(&first), nullptr);
    const HFrame menu = FrameGetChild(m_view, GM_VIEW_CHILD_DIALOG_FIRST + 28);
    ASSERT_TRUE(menu);
    EXPECT_EQ(std::u16string(u"Kick?"), std::u16string(s_gmViewContextMade.texts[0]));
    SCOPED_TRACE("a newer question replaces the open one");
    const ContextRecord second = {{u"Invite?", u"Yes", u"No"}, {1, 9, 40}};
    FrameNotify(party, 9, const_cast<ContextRecord*>(&second), nullptr);
    const HFrame again = FrameGetChild(m_view, GM_VIEW_CHILD_DIALOG_FIRST + 28);
    ASSERT_TRUE(again);
    EXPECT_EQ(40u, s_gmViewContextMade.values[2]);
    FrameNotify(again, 7, s_gmViewContextMade.values, nullptr);
    using Heard = std::vector<std::pair<uint32_t, std::vector<uintptr_t>>>;
    EXPECT_EQ((Heard{{87, {1, 9, 40}}}), s_gmViewPartyHeard);
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_DIALOG_FIRST + 28)) << "answered: closed";
}

// The called-target key clicks, without interacting, the target that a member of the own party set
// most recently; with none called it does nothing.
TEST_F(GmViewPartyTest, TheCalledTargetKeyClicksTheTargetAMemberSetLast) {
    for (const std::vector<uintptr_t>& message :
         std::vector<std::vector<uintptr_t>>{{466, 5}, {459, 5, 7, 1}, {459, 5, 8, 1}, {467, 5}, {434, 5, 1}})
        ASSERT_TRUE(m_party->Deliver(message.data(), uint32_t(message.size())));
    Enter(GmViewTesting::Mode{MISSION_MAP_GAME, 0, -1, 0, 0});
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_AGENT_CLICKED, 2);
    FrameKeyMsg key{159, 0, 0};
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_TRUE(sink.Heard().empty()) << "no target called";
    PartyCliSetPlayerTarget(7, 1234);
    PartyCliSetPlayerTarget(8, 1235);
    PartyCliSetPlayerTarget(8, 0);
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{FLAG_NO_INTERACT, 1234}), sink.Heard()[0].words);
}

// An observer's parties: a detach (8 {rectangle, party}) from the window or a panel makes a panel
// (code 147) that shows the record's party, while the match has a party without a place; a panel
// closing (7) counts down, and the last one clears the preference that keeps them; the window
// closing hides it.
TEST_F(GmViewPartyTest, AnObserverDetachesPartiesIntoPanelsWhileTheMatchHasPartiesLeft) {
    Enter(GmViewTesting::Mode{MISSION_MAP_GAME, 1, -1, 0, 0});
    for (uint32_t party : {1u, 2u, 3u})
        ASSERT_TRUE(m_harness->Deliver({429, party, 0, 0, 0, 0, uintptr_t(u"Team")}));
    PrefSetFlag(36, true);
    const auto panels = [&] {
        std::vector<HFrame> found;
        for (HFrame child = FrameGetRelative(m_view, 1, 0); child; child = FrameGetRelative(m_view, 5, child))
            if (FrameGetChildCode(child) == 147)
                found.push_back(child);
        return found;
    };
    uint32_t record[5] = {10, 20, 30, 40, 2};
    for (uint32_t detach = 1; detach <= 4; ++detach) {
        record[4] = detach;
        EXPECT_TRUE(GmViewChildNotify(m_view, {0, 99, 8, record, nullptr, 0})) << detach;
        EXPECT_EQ(std::min(detach, 3u), panels().size()) << detach;
    }
    const std::vector<std::pair<uint32_t, std::vector<uintptr_t>>> selected = {
        {91, {1}}, {91, {2}}, {91, {3}}};
    EXPECT_EQ(selected, s_gmViewPartyHeard);
    for (size_t closed = 1; closed <= 3; ++closed) {
        EXPECT_TRUE(GmViewChildNotify(m_view, {panels()[0], 147, 7, nullptr, nullptr, 0}));
        FrameDestroy(panels()[0]);
        EXPECT_EQ(closed < 3, PrefGetFlag(36)) << closed;
    }
    EXPECT_EQ(0, GmViewDetail::View().showMask[99]);
    EXPECT_TRUE(GmViewChildNotify(m_view, {0, 99, 7, nullptr, nullptr, 0}));
    EXPECT_NE(0, GmViewDetail::View().showMask[99]);
    EXPECT_FALSE(GmViewChildNotify(m_view, {0, 99, 9 + 1, nullptr, nullptr, 0}));
}

}  // namespace

// The chat at the lower left gives the party window above it the room it grows into: its top
// moves under the window's bottom while its bottom stays, it keeps a few lines however tall the
// window grows, and it stands as placed again once the window is short or beside it.
TEST(GmViewPartyRoomTest, TheChatGivesThePartyWindowTheRoomItGrowsInto) {
    // Frame rectangles count up from the bottom of a 768-row view: the chat placed from row 478 to
    // 734 on the screen spans 34 to 290.
    struct Case {
        Rect party;
        float top;
        const char* what;
    } const cases[] = {
        {{8, 358, 208, 558}, 290, "a short window leaves the chat as placed"},
        {{8, 200, 208, 558}, 194, "a tall one pushes the chat's top under it, 6 rows apart"},
        {{8, 68, 208, 558}, 122, "the chat keeps 88 rows"},
        {{300, 68, 500, 558}, 290, "a window beside the chat leaves it"},
        {{8, 296, 208, 558}, 290, "a window 6 rows clear of the chat leaves it"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.top, GmViewDetail::GmViewChatTopBelow(c.party, {8, 34, 256, 290}, 256)) << c.what;
}

namespace {

uint32_t GmViewPanelStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

// What the party window heard of the mission button: 0 nothing, else the busy word + 1.
uint32_t s_gmViewBusyHeard;

uint32_t GmViewPartyBusyStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr.frameId, UI_MSG_MISSION_BUTTON_BUSY);
    if (hdr.msgId == UI_MSG_MISSION_BUTTON_BUSY && data)
        s_gmViewBusyHeard = *static_cast<const uint32_t*>(data) + 1;
    return FrameDefProc(hdr, data, out);
}

}  // namespace

// A party window made anew (a changed party makes it again) stands where the player left it, in
// window preference 76, and its mission panel where the player's layout put it, in window
// preference 21: record flags 0x2, 0x4, 0x8, 0x10, 0x20 are placement flags 1, 2, 0x10, 0x8, 0x4,
// and the placement's coordinates are the record's first, fourth, third and second.
TEST_F(GmViewPartyTest, ARemadePartyWindowAndItsPanelStandWhereThePlayerLeftThem) {
    const GmViewPartyMissionProcs panels = {GmViewPanelStandIn, nullptr};
    GmViewSetPartyMissionProcs(&panels);
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    Enter(GmViewTesting::Mode{MISSION_MAP_GAME, 0, -1, 0, 0});
    GmViewShowPartyWindow(m_view, false);
    ASSERT_FALSE(FrameGetChild(m_view, 100));
    PrefSetWindow(76, PrefWindow{0x1 | 0x2 | 0x20, {40.0f, 60.0f, 200.0f, 300.0f}});
    PrefSetWindow(21, PrefWindow{0x1 | 0x4 | 0x8, {10.0f, 20.0f, 30.0f, 40.0f}});
    GmViewShowPartyWindow(m_view, true);
    const HFrame party = FrameGetChild(m_view, 99);
    const HFrame panel = FrameGetChild(m_view, 100);
    ASSERT_TRUE(party);
    ASSERT_TRUE(panel);
    FramePlacement placed{};
    FrameGetPosition(party, &placed);
    EXPECT_EQ(1u | 4u, placed.flags);
    EXPECT_EQ(40.0f, placed.left);
    EXPECT_EQ(300.0f, placed.bottom);
    EXPECT_EQ(200.0f, placed.right);  // its height is not kept: the rows decide it
    FrameGetPosition(panel, &placed);
    EXPECT_EQ(2u | 0x10u, placed.flags);
    EXPECT_EQ(10.0f, placed.left);
    EXPECT_EQ(40.0f, placed.bottom);
    EXPECT_EQ(30.0f, placed.right);
    EXPECT_EQ(20.0f, placed.top);
    GmViewSetPartyMissionProcs(nullptr);
}

// A party window made while the mission choice (dialog 43) is open hears at once that its mission
// button is busy; one made without it hears nothing.
TEST_F(GmViewPartyTest, APartyWindowMadeDuringTheMissionChoiceHearsItsButtonIsBusy) {
    ASSERT_NO_FATAL_FAILURE(OwnParty());
    Enter(GmViewTesting::Mode{MISSION_MAP_OUTPOST, 0, 1, 0, 0});
    GmViewShowPartyWindow(m_view, false);
    GmViewSetPartyProc(GmViewPartyBusyStandIn);
    s_gmViewBusyHeard = 0;
    ASSERT_TRUE(GmViewOpenDialog(m_view, 43, true, 0));
    GmViewShowPartyWindow(m_view, true);
    EXPECT_EQ(2u, s_gmViewBusyHeard);
    GmViewShowPartyWindow(m_view, false);
    GmViewOpenDialog(m_view, 43, false, 0);
    s_gmViewBusyHeard = 0;
    GmViewShowPartyWindow(m_view, true);
    EXPECT_EQ(0u, s_gmViewBusyHeard);
}
