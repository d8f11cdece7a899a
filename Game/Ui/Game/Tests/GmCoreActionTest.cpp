// Core actions against the real character client and agent view: the server places characters,
// gadgets and items, the test asks what may be done with each and runs it, and reads the requests
// the server got.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/Tests/GmWalkLink.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/ItemModel.h"

#include <memory>
#include <string>

namespace GmWalkTesting {

constexpr AgentId FOE = 20, FRIEND = 21, ALLY_PLAYER = 22, CORPSE = 23, GADGET = 24, ITEM = 25, KIN = 26;
constexpr uint32_t FRIEND_PLAYER = 12;

class CoreActions : public CWalkLinkTest {
protected:
    void SetUp() override {
        CWalkLinkTest::SetUp();
        if (HasFatalFailure())
            return;
        // A monster class whose record carries the outpost action bit, another without.
        Send({86, 1, 0, 0, 0, 0, 0x10, 0, 0, uintptr_t(u"\x0108")});
        Send({86, 2, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"\x0108")});
        const struct {
            AgentId id;
            float x;
        } kAgents[] = {{FOE, 1100},    {FRIEND, 1120}, {ALLY_PLAYER, 1140}, {CORPSE, 1160},
                       {GADGET, 1180}, {ITEM, 1200},   {KIN, 1220}};
        // Another player's character, whose summary carries the outpost action bit.
        Send({89, FRIEND_PLAYER, ALLY_PLAYER, 0x00101234, 0, 0x10, 0, uintptr_t(u"Friend")});
        for (const auto& a : kAgents) {
            const uint32_t classValue =
                a.id == ALLY_PLAYER ? CHAR_CLASS_PLAYER_BASE | FRIEND_PLAYER : CHAR_CLASS_MONSTER_BASE | 2;
            std::vector<uintptr_t> add;
            for (uint32_t word :
                 Testing::AgentAddRecord(a.id, classValue, VH_AGENTDEF_CHAR, a.x, 1000, 200, 0))
                add.push_back(word);
            m_session->SendValues(add.data(), uint32_t(add.size()));
        }
        ASSERT_TRUE(Sync());
        m_env.Run([&] {
            IAgentView::AvCharHooks hooks{};
            hooks.BuildModel = IAgentView::AvCharBuildFixtureModel;
            IAgentView::AvCharSetHooks(&hooks);
            AvCharInit();
            Char(FOE, CHAR_CLASS_MONSTER_BASE | 2, 2, 0);
            Char(FRIEND, CHAR_CLASS_MONSTER_BASE | 2, 1, 0);
            Char(ALLY_PLAYER, CHAR_CLASS_PLAYER_BASE | FRIEND_PLAYER, 1, FRIEND_PLAYER);
            Char(CORPSE, CHAR_CLASS_MONSTER_BASE | 2, 1, 0)->m_dataVisible.status = CHAR_STATUS_DEAD;
            Char(KIN, CHAR_CLASS_MONSTER_BASE | 1, 1, 0);
            AvManagerAdd(new Testing::CProbeView(GADGET, AV_VIEW_GADGET));
            AvManagerAdd(new Testing::CProbeView(ITEM, AV_VIEW_ITEM));
        });
    }
    void CleanUp() override {
        AvShutdown();
        AvCharShutdown();
        // The characters' fixture model stays cached, unused, until the model module ends.
        ModelShutdown();
        IAgentView::AvCharSetHooks(nullptr);
        CWalkLinkTest::CleanUp();
    }
    static IAgentView::CChar* Char(AgentId id, uint32_t classId, uint32_t allegiance, uint32_t playerId) {
        auto* view = new IAgentView::CChar(id, AV_VIEW_CHAR, classId, allegiance, playerId);
        AvManagerAdd(view);
        return view;
    }
    std::vector<uint32_t> List(AgentId agent) {
        std::vector<uint32_t> list;
        m_env.Run([&] {
            TArray<uint32_t> actions;
            GmCoreActionList(agent, &actions);
            list.assign(actions.begin(), actions.end());
        });
        return list;
    }
    uint32_t Default(AgentId agent) {
        uint32_t action = 0;
        m_env.Run([&] { action = GmCoreActionGetDefault(agent); });
        return action;
    }
};

struct OfferRow {
    const char* name;
    AgentId agent;
    uint32_t mapKind;
    uint32_t worldAction;  // GmCoreActionGetDefault
    std::vector<uint32_t> menu;
};

class Offers : public CoreActions, public ::testing::WithParamInterface<OfferRow> {};

// What may be done with each target: its own world action first, then the rest in menu order,
// the call-out last.
TEST_P(Offers, DefaultAndMenu) {
    const OfferRow& row = GetParam();
    if (row.mapKind != MISSION_MAP_GAME) {
        Send({409, PLAYER, 100, row.mapKind, 3, 2, 0});
        ASSERT_TRUE(Sync());
    }
    EXPECT_EQ(row.worldAction, Default(row.agent));
    EXPECT_EQ(row.menu, List(row.agent));
}

INSTANTIATE_TEST_SUITE_P(
    Core, Offers,
    ::testing::Values(
        // A hostile character while the player holds no weapon: talk-or-walk and the call-out.
        OfferRow{"HostileWithoutWeapon", FOE, MISSION_MAP_GAME, 1, {25, 3}},
        OfferRow{"Gadget", GADGET, MISSION_MAP_GAME, 5, {29, 25, 3}},
        OfferRow{"Item", ITEM, MISSION_MAP_GAME, 3, {27, 25, 3}},
        OfferRow{"Own", HERO, MISSION_MAP_GAME, 6, {3}},
        OfferRow{"FriendlyPlayer", ALLY_PLAYER, MISSION_MAP_GAME, 1, {25, 28, 3}},
        OfferRow{"FriendlyPlayerInOutpost", ALLY_PLAYER, MISSION_MAP_OUTPOST, 2, {26, 25, 28, 3}},
        OfferRow{"MarkedCharacterInOutpost", KIN, MISSION_MAP_OUTPOST, 2, {26, 25, 3}},
        OfferRow{"MarkedCharacterElsewhere", KIN, MISSION_MAP_GAME, 1, {25, 3}},
        OfferRow{"UnmarkedInOutpost", FRIEND, MISSION_MAP_OUTPOST, 1, {25, 3}},
        OfferRow{"DeadCharacter", CORPSE, MISSION_MAP_GAME, 1, {25, 3}}),
    [](const ::testing::TestParamInfo<OfferRow>& info) { return std::string(info.param.name); });

// While the player's own character is dead only the call-out is offered.
TEST_F(CoreActions, ADeadPlayerOnlyCallsOut) {
    m_env.Run([] {
        // The player's own view as a dead character.
        AvManagerAdd(new Testing::CProbeView(HERO, AV_VIEW_CHAR));
        ManagerFindAgent(HERO)->SetStatusFlags(CHAR_STATUS_DEAD);
    });
    EXPECT_EQ((std::vector<uint32_t>{3}), List(FOE));
    EXPECT_EQ((std::vector<uint32_t>{3}), List(GADGET));
}

struct RunRow {
    const char* name;
    uint32_t worldAction;
    AgentId agent;
    Words sent;  // the request's leading words
};

class Runs : public CoreActions, public ::testing::WithParamInterface<RunRow> {};

// Each world action sends its request (no call flag without the call-out key).
TEST_P(Runs, SendTheRequest) {
    const RunRow& row = GetParam();
    m_env.Run([&] { GmCoreActionRun(row.worldAction, row.agent, 0); });
    const std::vector<Words> sent = Take();
    ASSERT_EQ(1u, sent.size());
    Words head = sent[0];
    head.resize(std::min(head.size(), row.sent.size()));
    EXPECT_EQ(row.sent, head);
}

INSTANTIATE_TEST_SUITE_P(
    Core, Runs,
    ::testing::Values(RunRow{"Attack", 0, FOE, {38, FOE, 0}}, RunRow{"Talk", 1, FRIEND, {51, FRIEND}},
                      // A dead character is walked to, never talked to.
                      RunRow{"WalkToTheDead", 1, CORPSE, {62, FloatWord(1160), FloatWord(1000)}},
                      RunRow{"WalkToAGadget", 1, GADGET, {62, FloatWord(1180), FloatWord(1000)}},
                      RunRow{"Action2", 2, KIN, {57, KIN, 0}}, RunRow{"PickUp", 3, ITEM, {63, ITEM, 0}},
                      RunRow{"Gadget", 5, GADGET, {81, GADGET, 0}}),
    [](const ::testing::TestParamInfo<RunRow>& info) { return std::string(info.param.name); });

// The player action goes to the interface with the agent id as its data word.
TEST_F(CoreActions, PlayerActionIsBroadcast) {
    std::vector<uintptr_t> heard;
    m_env.Run([&] {
        m_sink->Listen(UI_MSG_CORE_ACTION_PLAYER, [](const void* data, Testing::FrameMsgHeard* h) {
            h->words = {uint32_t(reinterpret_cast<uintptr_t>(data))};
        });
        GmCoreActionRun(4, ALLY_PLAYER, 0);
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            if (h.id == UI_MSG_CORE_ACTION_PLAYER)
                heard.push_back(h.words.at(0));
    });
    EXPECT_EQ((std::vector<uintptr_t>{ALLY_PLAYER}), heard);
    EXPECT_TRUE(Take().empty());
}

// An agent removed by the server in the frame it is used has no action, no menu and sends nothing.
TEST_F(CoreActions, AnAgentGoneInTheFrameOfItsUse) {
    Send({33, FOE});
    ASSERT_TRUE(Sync());
    m_env.Run([] {
        AgentTick(1);
        EXPECT_EQ(GM_WORLD_ACTIONS, GmCoreActionGetDefault(FOE));
        for (uint32_t action = 0; action < GM_WORLD_ACTIONS; ++action)
            GmCoreActionRun(action, FOE, 0);
        GmCoreActionCallOut(FOE);
        TArray<uint32_t> menu;
        GmCoreActionList(FOE, &menu);
        EXPECT_EQ(0u, menu.Count());
    });
    EXPECT_TRUE(Take().empty());
}

}  // namespace GmWalkTesting

namespace GmWalkTesting {

struct ClickRow {
    const char* name;
    AgentId agent;
    uint32_t doubleClick;
    uint32_t flags;  // click flags
    uint32_t action;
};

class Clicks : public CoreActions, public ::testing::WithParamInterface<ClickRow> {};

// What a click on an agent would run: single clicks on friendly characters only select, double
// clicks and the interact key (flags 0) act, a double click turns pick-up and gadget use into a walk.
TEST_P(Clicks, ChooseTheWorldAction) {
    const ClickRow& row = GetParam();
    uint32_t action = 0;
    m_env.Run([&] { action = GmViewGetClickAction(row.agent, row.doubleClick, row.flags); });
    EXPECT_EQ(row.action, action);
}

INSTANTIATE_TEST_SUITE_P(
    Core, Clicks,
    ::testing::Values(
        ClickRow{"FriendSingle", FRIEND, 0, FLAG_DUE_TO_CLICK, GM_WORLD_ACTIONS},
        ClickRow{"FriendDouble", FRIEND, 1, FLAG_DUE_TO_CLICK | FLAG_DBL_CLICK, GM_WORLD_ACTION_TALK},
        ClickRow{"FriendKey", FRIEND, 0, 0, GM_WORLD_ACTION_TALK},
        ClickRow{"ItemSingle", ITEM, 0, FLAG_DUE_TO_CLICK, GM_WORLD_ACTION_PICK_UP},
        ClickRow{"ItemDouble", ITEM, 1, FLAG_DUE_TO_CLICK | FLAG_DBL_CLICK, GM_WORLD_ACTION_TALK},
        ClickRow{"GadgetSingle", GADGET, 0, FLAG_DUE_TO_CLICK, GM_WORLD_ACTION_GADGET},
        ClickRow{"Self", HERO, 0, FLAG_DUE_TO_CLICK, GM_WORLD_ACTIONS},
        ClickRow{"Gone", 99, 0, 0, GM_WORLD_ACTIONS}),
    [](const ::testing::TestParamInfo<ClickRow>& info) { return std::string(info.param.name); });

// The interact key talks to the target; a clicked agent is interacted with unless the click only
// selects (flag 0x4) or is a single click on a friendly character.
TEST_F(CoreActions, ClickedAgentsAreTalkedToAsTheirClickAllows) {
    m_env.Run([&] { GmViewClickAgent(FRIEND, 0, 0); });
    EXPECT_EQ((std::vector<Words>{{51, FRIEND}}), Take());
    m_env.Run([&] { GmViewDetail::OnAgentClicked(FRIEND, 0, FLAG_DUE_TO_CLICK); });
    EXPECT_TRUE(Take().empty());
    m_env.Run([&] { GmViewDetail::OnAgentClicked(FRIEND, 0, FLAG_NO_INTERACT); });
    EXPECT_TRUE(Take().empty());
    m_env.Run([&] { GmViewDetail::OnAgentClicked(GADGET, 0, FLAG_DUE_TO_CLICK); });
    const std::vector<Words> sent = Take();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((Words{81, GADGET, 0}), Words(sent[0].begin(), sent[0].begin() + 3));
    m_env.Run([&] { GmViewDetail::OnAgentClicked(FRIEND, 0, FLAG_DUE_TO_CLICK | FLAG_DBL_CLICK); });
    EXPECT_EQ((std::vector<Words>{{51, FRIEND}}), Take());
}

}  // namespace GmWalkTesting

namespace GmWalkTesting {

// The menu button of an agent: what it lists as it opens and what a chosen entry sends.
class CoreActionMenu : public CoreActions {
protected:
    struct Entry {
        uint32_t action;
        std::u16string text;  // coded
        bool enabled;
        bool operator==(const Entry&) const = default;
    };
    static std::u16string Coded(TextId id) {
        TArray<char16_t> buffer;
        return TextEncodeIdToBuffer(&buffer, id);
    }
    void SetUp() override {
        CoreActions::SetUp();
        if (HasFatalFailure())
            return;
        m_env.Run([&] {
            m_frame = FrameCreate(m_sink->Frame(), 0, 40, CoreActionMenuProc, nullptr, nullptr);
            FrameSetRect(m_frame, {0, 0}, {24, 24});
        });
    }
    void CleanUp() override {
        if (m_frame)
            FrameDestroy(m_frame);
        CoreActions::CleanUp();
    }
    void Target(uint32_t msg, uintptr_t value) {
        m_env.Run([&] { FrameSendMsg(m_frame, msg, reinterpret_cast<void*>(value), nullptr); });
    }
    HFrame DropMenu() const { return FrameGetChild(m_frame, 0); }
    HFrame OpenList() const { return DropMenu() ? FrameGetChild(DropMenu(), UI_CTL_DROP_MENU_LIST) : 0; }
    // Turns the button open or closed as a press does, a frame after the last one (the press that
    // closes the list never reopens it in the same frame).
    void Press(bool open = true) {
        m_env.Run([&] {
            HFrame button = 0;
            FrameSendMsg(DropMenu(), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
            FrameSetUserData(button, 0);
            FrameSendMsg(button, UI_CTL_DROP_MENU_BTN_MSG_OPEN, reinterpret_cast<void*>(uintptr_t(open)),
                         nullptr);
        });
    }
    // The open list's entries in order: value, text and whether it can be chosen.
    std::vector<Entry> Entries() {
        std::vector<Entry> entries;
        m_env.Run([&] {
            const HFrame list = OpenList();
            for (uint32_t code = 2; list && CtlFrameListGetItemFrameId(list, code); ++code) {
                const HFrame item = CtlFrameListGetItemFrameId(list, code);
                TArray<char16_t> coded;
                CtlTextGetCodedText(FrameGetChild(item, 1), &coded);
                entries.push_back({FrameGetUserData(item), coded.Count() ? std::u16string(coded.Ptr()) : u"",
                                   FrameIsEnabled(item)});
            }
        });
        return entries;
    }
    // Clicks the entry of the value in the open list.
    void Choose(uint32_t action) {
        m_env.Run([&] {
            const HFrame list = OpenList();
            for (uint32_t code = 2; list && CtlFrameListGetItemFrameId(list, code); ++code) {
                const HFrame item = CtlFrameListGetItemFrameId(list, code);
                if (FrameGetUserData(item) != action)
                    continue;
                // What the entry tells the list when it is clicked.
                FrameNotify(item, 7, nullptr, nullptr);
                return;
            }
            ADD_FAILURE() << "no entry " << action;
        });
    }

    HFrame m_frame = 0;
};

struct MenuRow {
    const char* name;
    AgentId agent;
    std::vector<uint32_t> actions;
    std::vector<TextId> texts;
    uint32_t chosen;
    Words sent;  // the request's leading words
};

class MenuRows : public CoreActionMenu, public ::testing::WithParamInterface<MenuRow> {};

// The list is the agent's offer with each action's text; the chosen entry sends its request and
// closes the list.
TEST_P(MenuRows, ListsAndRuns) {
    const MenuRow& row = GetParam();
    Target(GM_CORE_ACTION_MENU_MSG_AGENT, row.agent);
    Press();
    std::vector<Entry> expected;
    for (size_t i = 0; i < row.actions.size(); ++i)
        expected.push_back({row.actions[i], Coded(row.texts[i]), true});
    EXPECT_EQ(expected, Entries());
    Choose(row.chosen);
    EXPECT_FALSE(OpenList());
    const std::vector<Words> sent = Take();
    ASSERT_EQ(1u, sent.size());
    Words head = sent[0];
    head.resize(std::min(head.size(), row.sent.size()));
    EXPECT_EQ(row.sent, head);
}

INSTANTIATE_TEST_SUITE_P(
    Core, MenuRows,
    ::testing::Values(
        MenuRow{"TalkToTheLiving", FRIEND, {25, 3}, {38890, 38888}, 25, {51, FRIEND}},
        MenuRow{"CallOutTheLiving", FOE, {25, 3}, {38890, 38888}, 3, {35, 10, FOE}},
        MenuRow{"GoToTheDead", CORPSE, {25, 3}, {38891, 38888}, 25, {62, FloatWord(1160), FloatWord(1000)}},
        MenuRow{"CallOutTheDead", CORPSE, {25, 3}, {38891, 38888}, 3, {35, 0, CORPSE}},
        MenuRow{"UseAGadget", GADGET, {29, 25, 3}, {38895, 38891, 38888}, 29, {81, GADGET, 0}},
        MenuRow{"PickUpAnItem", ITEM, {27, 25, 3}, {38893, 38891, 38888}, 27, {63, ITEM, 0}}),
    [](const ::testing::TestParamInfo<MenuRow>& info) { return std::string(info.param.name); });

// Without an agent (none yet, a player's name or another id) the list holds only the empty entry,
// which cannot be chosen.
TEST_F(CoreActionMenu, OnlyAnAgentOffersActions) {
    const std::vector<Entry> empty = {{GM_CORE_ACTION_EMPTY, Coded(38889), false}};
    Press();
    EXPECT_EQ(empty, Entries());
    Press(false);
    Target(GM_CORE_ACTION_MENU_MSG_NAME, uintptr_t(u"Friend"));
    Press();
    EXPECT_EQ(empty, Entries());
    Press(false);
    Target(GM_CORE_ACTION_MENU_MSG_ID_88, FRIEND_PLAYER);
    Press();
    EXPECT_EQ(empty, Entries());
    EXPECT_TRUE(Take().empty());
}

// A new target while the list is open empties it and lists the new target's offer.
TEST_F(CoreActionMenu, ANewTargetRefillsTheOpenList) {
    Target(GM_CORE_ACTION_MENU_MSG_AGENT, GADGET);
    Press();
    ASSERT_EQ(3u, Entries().size());
    Target(GM_CORE_ACTION_MENU_MSG_AGENT, ITEM);
    EXPECT_EQ(
        (std::vector<Entry>{{27, Coded(38893), true}, {25, Coded(38891), true}, {3, Coded(38888), true}}),
        Entries());
    // A name too long for the record is refused: the target stays.
    Target(GM_CORE_ACTION_MENU_MSG_NAME, uintptr_t(u"ANameOfTwentyLetters"));
    EXPECT_EQ(3u, Entries().size());
}

// The server removes the target: the menu, told the gone agent or still holding it, offers nothing
// and sends nothing.
TEST_F(CoreActionMenu, AGoneAgentOffersNothing) {
    Target(GM_CORE_ACTION_MENU_MSG_AGENT, FOE);
    Press();
    ASSERT_EQ(2u, Entries().size());
    Send({33, FOE});
    ASSERT_TRUE(Sync());
    m_env.Run([] { AgentTick(1); });
    Choose(25);
    EXPECT_TRUE(Take().empty());
    Target(GM_CORE_ACTION_MENU_MSG_AGENT, FOE);
    Press();
    EXPECT_EQ((std::vector<Entry>{{GM_CORE_ACTION_EMPTY, Coded(38889), false}}), Entries());
}

}  // namespace GmWalkTesting

namespace GmWalkTesting {

// With the selection running: attacking the auto target makes it the manual target; attacking
// another agent leaves the targets as they are.
class CoreActionTargets : public CoreActions {
protected:
    void SetUp() override {
        m_saved = AvGetHooks();
        AvHooks hooks = m_saved;
        AvSelectSetViewHooks(&hooks);
        AvSetHooks(&hooks);
        CoreActions::SetUp();
    }
    void TearDown() override {
        CoreActions::TearDown();
        AvSetHooks(&m_saved);
    }

private:
    AvHooks m_saved = {};
};

TEST_F(CoreActionTargets, AttackingTheAutoTargetMakesItTheManualTarget) {
    AgentId manual = 99;
    m_env.Run([&] {
        AvSelectSetTargets(0, FOE);
        GmCoreActionRun(GM_WORLD_ACTION_ATTACK, FRIEND, 0);
        manual = AvGetManualTarget();
    });
    EXPECT_EQ(0u, manual);
    m_env.Run([&] {
        GmCoreActionRun(GM_WORLD_ACTION_ATTACK, FOE, 0);
        manual = AvGetManualTarget();
    });
    EXPECT_EQ(FOE, manual);
    const std::vector<Words> sent = Take();
    EXPECT_EQ(2u, Count(sent, 38));
}

// An interaction that would attack, made while the selection holds a new auto target, attacks
// that target instead, as long as it too would be attacked; once the hold has run out, or when
// the held target is the agent itself, the agent is attacked.
TEST_F(CoreActionTargets, AnAttackWhileTheAutoTargetIsHeldGoesToIt) {
    constexpr AgentId RIVAL = 27;
    constexpr float RIVAL_X = 1600, RIVAL_Y = 1000;
    constexpr uint32_t WEAPON_FLAGS = 1u << 25;  // an item whose holder may attack
    // The hero's inventory, a weapon in the first equipment slot.
    const std::u16string name = TextEncodeId(1000);
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> rows;
    std::unique_ptr<Testing::CCliMsgHarness> items;
    m_env.Run([&] {
        items = std::make_unique<Testing::CCliMsgHarness>(0x76, rows.send, rows.sendCount, rows.recv,
                                                          rows.recvCount);
        ItemCliSetConn(items->Conn());
        Testing::ItemModel model(1, name);
        for (const Testing::ItemModelMsg& message :
             model.Begin(4, 0, {{0, 1, Testing::ItemModel::EQUIP_BAG, 0, WEAPON_FLAGS}}, 0, 0))
            EXPECT_TRUE(items->Deliver(message.data(), uint32_t(message.size())));
    });
    // A hostile character away from the others, which the selection may choose.
    std::vector<uintptr_t> add;
    for (uint32_t word : Testing::AgentAddRecord(RIVAL, CHAR_CLASS_MONSTER_BASE | 2, VH_AGENTDEF_CHAR,
                                                 RIVAL_X, RIVAL_Y, 200, 0))
        add.push_back(word);
    m_session->SendValues(add.data(), uint32_t(add.size()));
    ASSERT_TRUE(Sync());
    uint32_t foeAction = 0, rivalAction = 0;
    m_env.Run([&] {
        Char(RIVAL, CHAR_CLASS_MONSTER_BASE | 2, 3, 0);
        foeAction = GmCoreActionGetDefault(FOE);
        rivalAction = GmCoreActionGetDefault(RIVAL);
    });
    ASSERT_EQ(GM_WORLD_ACTION_ATTACK, foeAction) << "the hero holds a weapon";
    ASSERT_EQ(GM_WORLD_ACTION_ATTACK, rivalAction);
    auto attacked = [&](AgentId clicked, uint32_t doubleClick, uint32_t flags) {
        m_env.Run([&] { GmViewClickAgent(clicked, doubleClick, flags); });
        std::vector<AgentId> targets;
        for (const Words& w : Take())
            if (w.size() > 1 && w[0] == 38)
                targets.push_back(w[1]);
        return targets;
    };

    EXPECT_EQ(std::vector<AgentId>{FOE}, attacked(FOE, 0, 0)) << "no auto target";

    // The selection chooses the rival in front of the player and holds it for a moment.
    bool held = false;
    AgentId autoTarget = 0;
    m_env.Run([&] {
        AvSelectSetFilter(0x8, ~0x8u);
        AvManagerSetFocus(Vec3{RIVAL_X, RIVAL_Y - 50, ManagerFindAgent(RIVAL)->Position().z});
        AvSelectEnableAutoFront(1);
        autoTarget = AvGetAutoTarget();
        held = AvSelectIsAutoTargetHeld();
    });
    ASSERT_EQ(RIVAL, autoTarget);
    ASSERT_TRUE(held);
    EXPECT_EQ(std::vector<AgentId>{RIVAL}, attacked(FOE, 0, 0)) << "the interact key";
    EXPECT_EQ(std::vector<AgentId>{RIVAL}, attacked(FOE, 0, FLAG_DUE_TO_CLICK | FLAG_DBL_CLICK))
        << "a double click";
    EXPECT_EQ(std::vector<AgentId>{RIVAL}, attacked(RIVAL, 0, 0)) << "the held target itself";

    // The hold runs out; the auto target stays, but an attack goes where it was aimed.
    m_env.Run([&] {
        AvSelectUpdate(60.0f);
        held = AvSelectIsAutoTargetHeld();
        autoTarget = AvGetAutoTarget();
    });
    ASSERT_FALSE(held);
    EXPECT_EQ(RIVAL, autoTarget);
    EXPECT_EQ(std::vector<AgentId>{FOE}, attacked(FOE, 0, 0)) << "after the hold";

    m_env.Run([&] {
        ItemCliReset();
        ItemCliSetConn(nullptr);
        items.reset();
    });
}

}  // namespace GmWalkTesting
