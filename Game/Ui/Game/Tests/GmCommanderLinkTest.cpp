// The hero commanders against a game server on 127.0.0.1 over real sockets: the player's two heroes
// (beside another player's hero) get their bars when the party is assigned; the AI-mode, target and
// bundle clicks reach the server, whose echoes (98, 99) and equipment line move the buttons; a
// hero leaving the party frees its slot and closes its bar; the player's own bundle button follows
// the server's equipment line and asks for the drop.
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmBundle.h"
#include "Game/Ui/Game/Controls/GmCommander.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmHeroCommander.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"

#include <gtest/gtest.h>

#include <vector>

namespace gmcommanderlinktest {

constexpr uint32_t PLAYER = 9;
constexpr uint32_t OTHER_PLAYER = 12;
constexpr AgentId ME = 10;
constexpr AgentId HERO_ONE = 70;  // the player's hero 1
constexpr AgentId HERO_TWO = 71;  // the player's hero 2
constexpr AgentId STRANGER = 72;  // the other player's hero 3
constexpr AgentId FOE = 80;
constexpr uint32_t OWN_PARTY = 5;
constexpr uint32_t BUNDLE = 500;

using Words = std::vector<uint32_t>;

AgentId s_linkTarget;

// The agent views belong to the world's drawing, which a link test has none of: the foe is a live
// hostile character, everyone else a friendly one.
const GmAgentStatusSource LINK_SOURCE = {
    [](AgentId) { return uint32_t(AV_VIEW_CHAR); },
    [](AgentId) { return 1u; },
    [](AgentId) { return 0u; },
    [](AgentId) { return 0u; },
    [](AgentId, AvStatRecord* s) {
        *s = {1, 100, 0, 1, 0};
    },
    [](AgentId, AvStatRecord* s) {
        *s = {1, 30, 0, 1, 0};
    },
    [](AgentId) { return 0xFF2040C0u; },
    [] { return false; },
    [](AgentId a) { return a == FOE ? 3u : 1u; },
    [](AgentId) { return 0xFF2040C0u; },
    [](AgentId) { return 7u; },
};

// The character client asks the item client for an item's kind, as the program's start wires it.
const CharItemData* LinkItemData(uint32_t itemId) {
    static CharItemData s_data;
    if (!ItemCliValidate(itemId))
        return nullptr;
    const ItemData* data = ItemCliGetData(itemId);
    s_data = {data->fileId, data->type, data->modelByte, data->dye, data->value, data->flags};
    return &s_data;
}

uint32_t LinkDollStub(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

// The game view's part in the commanders, without the rest of the view: its messages and its
// dialog rows.
uint32_t LinkViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        GmViewDetail::RegisterCommanderMsgs(hdr.frameId);
        // The view hears the party's assignment for the party window and passes it on.
        FrameRegisterMsg(hdr.frameId, UI_MSG_PARTY_ASSIGNED);
    } else if (GmViewDetail::OnCommanderMsg(hdr.frameId, hdr.msgId, data))
        return 0;
    return FrameDefProc(hdr, data, out);
}

class GmCommanderLinkTest : public GcTesting::CGameLinkTest {
protected:
    GmCommanderLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        CharTesting::ServeCharacterGame(m_peer);
        uint32_t sendCount, recvCount;
        const MsgSendDef* send = PartyCliSendRows(&sendCount);
        const MsgRecvDef* recv = PartyCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        send = ItemCliSendRows(&sendCount);
        recv = ItemCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            m_prefs.Start();
            GmContextCreate();
            GmAgentDollSetDollProc(LinkDollStub);
            GmAgentStatusSetSource(&LINK_SOURCE);
            m_savedHooks = AvGetHooks();
            AvHooks hooks = m_savedHooks;
            hooks.AvSelectGetTarget = [] { return s_linkTarget; };
            AvSetHooks(&hooks);
            CharCliLookupHooks lookup{};
            lookup.itemGetData = LinkItemData;
            CharCliSetLookupHooks(&lookup);
            s_linkTarget = 0;
            // Both of the player's hero slots were open when he last played.
            for (uint32_t slot : {0u, 1u})
                PrefSetWindowVisible(GmHeroCommanderSlotPref(slot), true);
            // The rows' procedure, as the game interface registers it.
            for (uint32_t slot = 0; slot < GM_DLG_AGENT_COMMANDERS; ++slot)
                GmViewSetDialogProc(slot, AgentCommanderProc);
            m_view = FrameCreate(0, 0, 40, LinkViewProc, nullptr, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
        });
    }
    void CleanUp() override {
        if (FrameIsValid(m_view))
            FrameDestroy(m_view);
        CharCliSetLookupHooks(nullptr);
        AvSetHooks(&m_savedHooks);
        GmAgentStatusSetSource(nullptr);
        GmAgentDollSetDollProc(nullptr);
        for (uint32_t slot = 0; slot < GM_DLG_AGENT_COMMANDERS; ++slot)
            GmViewSetDialogProc(slot, nullptr);
        GmContextDestroy();
        PartyCliReset();
        ItemCliReset();
        AgentClear(1);
        CharCliContextReset();
        m_prefs.Stop();
    }
    void AddAgent(AgentId agent, uint32_t classId, float x) {
        std::vector<uintptr_t> add;
        for (uint32_t word : Testing::AgentAddRecord(agent, classId, VH_AGENTDEF_CHAR, x, 500, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
    }
    // The player's character on an explorable map with his two heroes, another player's hero and a
    // foe around him, and the party they are in, built and assigned as the server does.
    void World() {
        Send({409, PLAYER, 100, MISSION_MAP_GAME, 3, 2, 0});
        Send({31, 1000});
        Send({89, PLAYER, ME, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
        AddAgent(ME, CHAR_CLASS_PLAYER_BASE | PLAYER, 600);
        Send({34, ME, 1});
        for (uint32_t hero : {1u, 2u})
            Send({116, hero, 20, hero, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"")});
        Send({114, 1, HERO_ONE, 0, 1});
        Send({114, 2, HERO_TWO, 0, 1});
        AddAgent(HERO_ONE, 0x20000003, 620);
        AddAgent(HERO_TWO, 0x20000003, 640);
        AddAgent(STRANGER, 0x20000003, 660);
        AddAgent(FOE, 0x20000003, 700);
        Send({466, OWN_PARTY});
        Send({459, OWN_PARTY, PLAYER, 0});
        Send({459, OWN_PARTY, OTHER_PLAYER, 0});
        Send({450, OWN_PARTY, PLAYER, HERO_ONE, 1, 0});
        Send({450, OWN_PARTY, OTHER_PLAYER, STRANGER, 3, 0});
        Send({450, OWN_PARTY, PLAYER, HERO_TWO, 2, 0});
        Send({467, OWN_PARTY});
        Send({434, OWN_PARTY, 1});
        ASSERT_TRUE(Sync());
    }
    // The bar of a hero slot's dialog row, 0 when it is closed.
    HFrame Bar(uint32_t slot) { return DialogGetFrame(m_view, slot); }
    static AgentId AgentOf(HFrame bar) {
        AgentId agent = 0;
        if (bar)
            FrameSendMsg(bar, GM_COMMANDER_MSG_GET_AGENT, nullptr, &agent);
        return agent;
    }
    // A button's {image, enabled, tooltip text}.
    static Words State(HFrame bar, uint32_t child) {
        GmCommanderButtonState state = {};
        FrameSendMsg(FrameGetChild(bar, child), GM_COMMANDER_BTN_MSG_STATE, nullptr, &state);
        return {state.image, state.enabled, state.tipTextId};
    }
    static void Click(HFrame button) {
        FrameMouseMsg mouse = {};
        mouse.button = 0;
        FrameSendInternal(Frame::FromId(button), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // The player picks a target, as the selection announces it.
    static void Target(AgentId target) {
        s_linkTarget = target;
        const AvTargetChanged changed = {target, 1, target, 1, 0, 1};
        FrameBroadcastMsg(UI_MSG_TARGET_CHANGED, &changed, nullptr);
    }

    PrefTesting::PrefScope m_prefs;
    AvHooks m_savedHooks{};
    HFrame m_view = 0;
};

TEST_F(GmCommanderLinkTest, HeroBarsOpenOnTheAssignedPartyAndTheirClicksReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(World());
    m_env.Run([&] {
        EXPECT_EQ(HERO_ONE, AgentOf(Bar(0)));
        EXPECT_EQ(HERO_TWO, AgentOf(Bar(1)));
        EXPECT_FALSE(Bar(2)) << "another player's hero gets no bar";
        EXPECT_EQ(3u, State(Bar(0), 1)[0]) << "a new hero guards (mode 1)";
        Click(FrameGetChild(Bar(0), 2));
    });
    EXPECT_EQ((Words{21, HERO_ONE, 2}), Got(21));
    Send({98, HERO_ONE, 2});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_EQ(2u, State(Bar(0), 1)[0]);
        EXPECT_EQ(5u, State(Bar(0), 2)[0]);
        EXPECT_EQ(3u, State(Bar(1), 1)[0]) << "the other hero keeps its mode";
        Target(FOE);
        EXPECT_EQ((Words{0, 1, 56285}), State(Bar(0), GM_COMMANDER_CHILD_TARGET));
        Click(FrameGetChild(Bar(0), GM_COMMANDER_CHILD_TARGET));
    });
    EXPECT_EQ((Words{22, HERO_ONE, FOE}), Got(22));
    Send({99, HERO_ONE, FOE});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_EQ((Words{1, 1, 56286}), State(Bar(0), GM_COMMANDER_CHILD_TARGET));
        Target(0);
        Click(FrameGetChild(Bar(0), GM_COMMANDER_CHILD_TARGET));
    });
    EXPECT_EQ((Words{22, HERO_ONE, 0}), Got(22)) << "a lock is released even without a target";
    Send({99, HERO_ONE, 0});
    // The second hero picks up a bundle the item client knows only by its kind: it goes unnamed.
    Send({350, BUNDLE, 1000 + BUNDLE, CHAR_ITEM_KIND_BUNDLE, 0, 0, 0, 0, 0, 10});
    Send({111, HERO_TWO, 0, BUNDLE});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        ASSERT_FALSE(ItemCliIsDetailLoaded(BUNDLE));
        EXPECT_EQ((Words{3, 1, 57912}), State(Bar(1), GM_COMMANDER_CHILD_TARGET));
        EXPECT_EQ(2u, State(Bar(0), GM_COMMANDER_CHILD_TARGET)[0]) << "no lock, no target: disabled";
        Click(FrameGetChild(Bar(1), GM_COMMANDER_CHILD_TARGET));
    });
    EXPECT_EQ((Words{57, HERO_TWO, 0}), Got(57));
}

TEST_F(GmCommanderLinkTest, AHeroLeavingThePartyFreesItsSlotAndClosesItsBar) {
    ASSERT_NO_FATAL_FAILURE(World());
    Send({451, OWN_PARTY, PLAYER, HERO_ONE});
    Send({117, 1});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_FALSE(Bar(0));
        EXPECT_EQ(nullptr, GmHeroCommanderGet(1));
        EXPECT_EQ(HERO_TWO, AgentOf(Bar(1)));
        const GmHeroCommander* two = GmHeroCommanderGet(2);
        ASSERT_NE(nullptr, two);
        EXPECT_EQ(1u, two->slotIndex) << "the staying hero keeps its slot";
        EXPECT_EQ(0u, two->rosterIndex) << "and becomes the first";
    });
    // The freed slot takes the next hero that joins.
    Send({114, 1, HERO_ONE, 0, 1});
    Send({450, OWN_PARTY, PLAYER, HERO_ONE, 1, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const GmHeroCommander* one = GmHeroCommanderGet(1);
        ASSERT_NE(nullptr, one);
        EXPECT_EQ(0u, one->slotIndex);
    });
}

// The bundle button over the game link: the server puts a bundle in the player's hands (its item,
// then the equipment line of slot 0), the button comes on, and its click goes to the server as
// the drop request (46); the server's equipment line with empty hands turns it off again.
TEST_F(GmCommanderLinkTest, TheBundleButtonsClickAsksTheServerToDropTheBundle) {
    ASSERT_NO_FATAL_FAILURE(World());
    HFrame button = 0;
    m_env.Run([&] {
        const HFrame bundle = FrameCreate(m_view, 0, 11, GmBundleProc, nullptr, nullptr);
        FrameSetRect(bundle, {400, 100}, {200, 30});
        button = FrameGetChild(bundle, GM_BUNDLE_CHILD_BUTTON);
        ASSERT_TRUE(button);
        EXPECT_FALSE(FrameIsEnabled(button)) << "empty hands";
    });
    Send({350, BUNDLE, 1000 + BUNDLE, CHAR_ITEM_KIND_BUNDLE, 0, 0, 0, 0, 0, 10});
    Send({111, ME, 0, BUNDLE});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        ASSERT_TRUE(FrameIsEnabled(button)) << "a bundle in the hands";
        FrameMouseMsg mouse = {};
        mouse.primary = 1;
        FrameSendInternal(Frame::FromId(button), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        FrameSendInternal(Frame::FromId(button), FRAME_MSG_MOUSE_UP, &mouse, nullptr);
    });
    EXPECT_EQ((Words{46}), Got(46));
    Send({111, ME, 0, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] { EXPECT_FALSE(FrameIsEnabled(button)) << "the bundle is gone"; });
}

}  // namespace gmcommanderlinktest
