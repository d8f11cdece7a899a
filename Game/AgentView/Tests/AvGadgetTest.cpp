// The gadget view over the character view's test world, with gadget definitions from the gadget
// client's own rows: the items a gadget holds drop at its activation event (those of other gadgets
// stay), a launch queued without one leaves on the next trigger step, flushing settles every
// pending trigger and action, and an untargetable gadget leaves the filters until switched back.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/ModelPreload.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvGadget.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvProj.h"
#include "Game/AgentView/AvView.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Game/Const/Const.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Item/ItemCli.h"
#include "Testing/AgentScript.h"
#include "Testing/CliHarness.h"
#include "Testing/TempArchive.h"

#include <string>

namespace AvGadgetTestLocal {

constexpr uint32_t kGadgetProtocol = 0x7B;
constexpr uint32_t kGadgetItemProtocol = 0x7C;
constexpr AgentId kChest = 30;
constexpr AgentId kLever = 31;

uint32_t s_gadgetCallbacks = 0;
void GadgetCallback() {
    ++s_gadgetCallbacks;
}

template <class World>
class AvGadgetWorldOf : public World {
protected:
    using World::Add;
    using World::log;

protected:
    void SetUp() override {
        AvHooks h = AvGetHooks();
        AvItemSetViewHooks(&h);
        AvGadgetSetViewHooks(&h);
        AvSetHooks(&h);
        World::SetUp();
        s_gadgetCallbacks = 0;
        // Definition 2: targetable (flag 2), a model file the archive lacks, full size.
        ASSERT_TRUE(m_gadgets.Deliver({263, 2, 700, 2, 100, uintptr_t(u"Chest")}));
    }
    void TearDown() override {
        World::TearDown();
        ItemCliReset();
        // The models read from the archive are gone with it.
        ModelShutdown();
    }
    IAgentView::CAgent* Gadget(AgentId agent, uint32_t def = 2) {
        EXPECT_TRUE(Add(agent, 0, 0));
        AvGadgetCreate(agent, def);
        return AvManagerFindGadget(agent);
    }
    void Item(AgentId agent, uint32_t itemId, AgentId holder) {
        ASSERT_TRUE(m_items.Deliver({350, itemId, 100, 2, 0, 0, 0, 0, 0, 10}));
        AvItemDroppedBy(agent, holder);
        EXPECT_TRUE(Add(agent, 0, 0));
        AvItemCreate(agent, itemId);
    }
    static bool Drawn(AgentId agent) {
        IAgentView::CAgent* view = AvManagerFindItem(agent);
        TArray<HGrModel> list;
        return view && view->Render(0, 0.016f, &list) != 0;
    }

    uint32_t m_recvCount = 0;
    const MsgRecvDef* m_recvRows = GadgetCliRecvRows(&m_recvCount);
    Testing::CCliMsgHarness m_gadgets{kGadgetProtocol, nullptr, 0, m_recvRows, m_recvCount};
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_itemRows;
    Testing::CCliMsgHarness m_items{kGadgetItemProtocol, m_itemRows.send, m_itemRows.sendCount,
                                    m_itemRows.recv, m_itemRows.recvCount};
};
using AvGadgetWorld = AvGadgetWorldOf<AvTest::AvCharWorld>;

TEST_F(AvGadgetWorld, ItemsHeldByAGadgetDropTogetherAtItsActivationEventAndOthersWait) {
    ASSERT_NE(nullptr, Gadget(kChest));
    ASSERT_NE(nullptr, Gadget(kLever));
    Item(40, 1, kChest);
    Item(41, 2, kChest);
    Item(42, 3, kLever);
    for (AgentId item : {40u, 41u, 42u})
        EXPECT_FALSE(Drawn(item)) << item;

    AvGadgetPlayActivate(kChest, 0);
    AvTriggerTick(0.1f);
    EXPECT_TRUE(Drawn(40));
    EXPECT_TRUE(Drawn(41));
    EXPECT_FALSE(Drawn(42)) << "another gadget's item dropped";
    AvGadgetPlayActivate(kLever, 0);
    AvTriggerTick(0.1f);
    EXPECT_TRUE(Drawn(42));
}

TEST_F(AvGadgetWorld, ALaunchQueuedWithoutOneLeavesOnTheNextStepAndItsArrivalReleasesTheCallback) {
    ASSERT_NE(nullptr, Gadget(kChest));
    AvGadgetQueueLaunch(kChest, AgentPosition{200, 0, 0, 0}, 0.5f, 1, 0);
    EXPECT_EQ(1u, AvGadgetTriggerCount(kChest, 15));
    EXPECT_EQ(1u, AvGadgetActionCount(kChest));
    // A second launch joins the same trigger.
    AvGadgetQueueLaunch(kChest, AgentPosition{300, 0, 0, 0}, 0.5f, 1, 0);
    EXPECT_EQ(1u, AvGadgetTriggerCount(kChest, 15));
    EXPECT_EQ(2u, AvGadgetActionCount(kChest));

    AvTriggerTick(0.01f);
    EXPECT_EQ(0u, AvGadgetTriggerCount(kChest, 15));
    EXPECT_EQ(1u, AvGadgetTriggerCount(kChest, 14)) << "the projectile's arrival";
    EXPECT_EQ(1u, AvGadgetActionCount(kChest)) << "one launch left with the trigger";

    AvGadgetQueueCallback(kChest, GadgetCallback, 0);
    EXPECT_EQ(1u, AvGadgetTriggerCount(kChest, 14)) << "the callback waits on the arrival";
    AvTriggerTick(1.0f);
    EXPECT_EQ(0u, AvGadgetTriggerCount(kChest, 14));
}

TEST_F(AvGadgetWorld, FlushingSettlesEveryPendingTriggerAndAction) {
    IAgentView::CAgent* chest = Gadget(kChest);
    ASSERT_NE(nullptr, chest);
    AvGadgetQueueLaunch(kChest, AgentPosition{200, 0, 0, 0}, 0.5f, 1, 0);
    AvGadgetQueueCallback(kChest, GadgetCallback, 0);
    chest->FlushActions();
    EXPECT_EQ(0u, AvGadgetTriggerCount(kChest, 15));
    EXPECT_EQ(0u, AvGadgetTriggerCount(kChest, 14));
    EXPECT_EQ(0u, AvGadgetActionCount(kChest));
}

TEST_F(AvGadgetWorld, AnUntargetableGadgetLeavesTheFiltersUntilSwitchedBack) {
    IAgentView::CAgent* chest = Gadget(kChest);
    ASSERT_NE(nullptr, chest);
    float weight = 1;
    EXPECT_EQ(1u, chest->TestFlag(AV_VIEW_GADGET, &weight));
    EXPECT_EQ(0.0f, weight);
    AvGadgetSetUntargetable(kChest, 1);
    EXPECT_EQ(0u, chest->TestFlag(AV_VIEW_GADGET, &weight));
    AvGadgetSetUntargetable(kChest, 0);
    EXPECT_EQ(1u, chest->TestFlag(AV_VIEW_GADGET, &weight));
    EXPECT_EQ(2u, AvGadgetGetFlags(kChest));
    // A definition without flags 2 or 4 is never a target.
    ASSERT_TRUE(m_gadgets.Deliver({263, 3, 701, 1, 100, uintptr_t(u"Door")}));
    EXPECT_EQ(0u, Gadget(kLever, 3)->TestFlag(AV_VIEW_GADGET, &weight));
}

TEST_F(AvGadgetWorld, ServerCallsOnAgentsWithoutAGadgetViewAreLoggedAndIgnored) {
    const size_t errors = log.Count(LOG_ERROR);
    AvGadgetPlayActivate(99, 0);
    AvGadgetPlayIdle(99, 0);
    AvGadgetSetTeamColor(99, 1);
    AvGadgetSetPartyCape(99, 1);
    AvGadgetSetUntargetable(99, 1);
    EXPECT_EQ(errors + 5, log.Count(LOG_ERROR));
    // The gadget client's destroy of an agent that never got a view is not an error of the view.
    AvGadgetGetClientHooks()->destroy(99);
    // A party key of no party leaves the gadget's colours.
    ASSERT_NE(nullptr, Gadget(kChest));
    AvGadgetSetPartyCape(kChest, 12345);
    EXPECT_EQ(errors + 6, log.Count(LOG_ERROR));
}

// Gadgets whose models the archive holds, written by the model file writer: definition 2 (file 700)
// has activation (event at 0.3 s), idle and launch (event at 0.2 s) sequences; definition 4 (file
// 701) has neither idle nor launch, its first sequence (key 0) an event at 0.25 s; definition 5
// (file 702, half size) has an idle and a launch without events.
constexpr uint32_t GADGET_SEQ_IDLE = 0x36F05E31;
constexpr uint32_t GADGET_SEQ_ACTIVATE = 0x35E6AE29;
constexpr uint32_t GADGET_SEQ_LAUNCH = 0x6EBF21C4;
constexpr uint32_t kFullModel = 700, kBareModel = 701, kSilentModel = 702;

class AvGadgetModels : public AvGadgetWorldOf<AvTest::AvCharPlayWorld> {
protected:
    void SetUp() override {
        // Model files read before this archive held them would be taken as they were then.
        ModelShutdown();
        AvGadgetWorldOf::SetUp();
        ASSERT_TRUE(m_archive.Ok());
        // Rows in the order of their keys, as model files keep them.
        Put(kFullModel, {{GADGET_SEQ_ACTIVATE, 1.0f, {{1, 0.3f}}},
                         {GADGET_SEQ_IDLE},
                         {GADGET_SEQ_LAUNCH, 1.0f, {{1, 0.2f}}}});
        Put(kBareModel, {{0, 1.0f, {{1, 0.25f}}}, {5}});
        Put(kSilentModel, {{GADGET_SEQ_IDLE}, {GADGET_SEQ_LAUNCH}});
        ASSERT_TRUE(m_gadgets.Deliver({263, 4, kBareModel, 4, 100, uintptr_t(u"Lever")}));
        ASSERT_TRUE(m_gadgets.Deliver({263, 5, kSilentModel, 2, 50, uintptr_t(u"Catapult")}));
    }
    void TearDown() override {
        GadgetCliSetHooks(nullptr);
        AvProjShutdown();
        AvGadgetWorldOf::TearDown();
    }
    void Put(uint32_t file, const std::vector<AvTest::SeqDesc>& seqs) {
        const auto bytes = AvTest::CharModelWriter(seqs).Save(2);
        m_archive.PutExpanded(file, bytes.data(), uint32_t(bytes.size()));
    }
    // The sequence row the gadget's model plays and its play flags.
    static std::pair<uint32_t, uint32_t> Playing(IAgentView::CAgent* view) {
        uint32_t row = ~0u, flags = ~0u;
        EXPECT_TRUE(view->Model() && ModelGetPlaying(view->Model(), &row, &flags));
        return {row, flags};
    }
    using Play = std::pair<uint32_t, uint32_t>;

    Testing::TempArchive m_archive;
};

TEST_F(AvGadgetModels, ActivationAndIdlePlayFlagsFollowTheBitsTheyAreGiven) {
    IAgentView::CAgent* chest = Gadget(kChest);
    ASSERT_NE(nullptr, chest);
    EXPECT_EQ(Play(1, 7), Playing(chest)) << "built playing its idle";
    struct Case {
        uint32_t bits, activate, idle;
    };
    // Activation: 4 unless bit 8, plus 3 unless bit 2; idle: 4 unless bit 8, plus 3 unless bit 4.
    const Case cases[] = {{0, 7, 7},   {0x2, 4, 7}, {0x4, 7, 4}, {0x8, 3, 3}, {0x6, 4, 4},
                          {0xA, 0, 3}, {0xC, 3, 0}, {0xE, 0, 0}, {0x1, 7, 7}, {0xF0, 7, 7}};
    for (const Case& c : cases) {
        AvGadgetPlayActivate(kChest, c.bits);
        EXPECT_EQ(Play(0, c.activate), Playing(chest)) << std::hex << c.bits;
        EXPECT_TRUE(chest->Flags() & 0x8000) << std::hex << c.bits;
        AvGadgetPlayIdle(kChest, c.bits);
        EXPECT_EQ(Play(1, c.idle), Playing(chest)) << std::hex << c.bits;
        EXPECT_FALSE(chest->Flags() & 0x8000) << std::hex << c.bits;
    }
    // Without an idle sequence the idle plays the sequence of key 0.
    IAgentView::CAgent* lever = Gadget(kLever, 4);
    ASSERT_NE(nullptr, lever);
    AvGadgetPlayIdle(kLever, 0x8);
    EXPECT_EQ(Play(0, 3), Playing(lever));
    // The scale byte sizes the model.
    IAgentView::CAgent* catapult = Gadget(32, 5);
    ASSERT_NE(nullptr, catapult);
    EXPECT_FLOAT_EQ(0.5f, ModelGetScale(catapult->Model()));
    EXPECT_FLOAT_EQ(1.0f, ModelGetScale(chest->Model()));
}

TEST_F(AvGadgetModels, HeldItemsDropAtTheActivationSequencesFirstEventOrAtOnceWithoutOne) {
    ASSERT_NE(nullptr, Gadget(kChest));
    ASSERT_NE(nullptr, Gadget(32, 5));
    Item(40, 1, kChest);
    Item(41, 2, 32);
    AvGadgetPlayActivate(kChest, 0);
    AvGadgetPlayActivate(32, 0);
    AvTriggerTick(0.01f);
    EXPECT_TRUE(Drawn(41)) << "no activation sequence: the event comes at once";
    AvTriggerTick(0.2f);
    EXPECT_FALSE(Drawn(40)) << "dropped before the activation's event";
    AvTriggerTick(0.15f);
    EXPECT_TRUE(Drawn(40));
}

TEST_F(AvGadgetModels, ALaunchWaitsForItsSequencesEventAndLogsWhatTheModelLacks) {
    struct Case {
        AgentId agent;
        uint32_t def;
        Play played;
        float eventAt;  // 0: the trigger is due at once
        bool lacksSequence, lacksEvent;
    };
    const Case cases[] = {
        {kChest, 2, {2, 4}, 0.2f, false, false},
        {kLever, 4, {0, 4}, 0.25f, true, false},
        {32, 5, {1, 4}, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        IAgentView::CAgent* gadget = Gadget(c.agent, c.def);
        ASSERT_NE(nullptr, gadget);
        log.Clear();
        AvGadgetLaunch(c.agent);
        EXPECT_EQ(c.played, Playing(gadget)) << c.def;
        EXPECT_EQ(c.lacksSequence, log.Contains("Gadget lacks launch animation")) << c.def;
        EXPECT_EQ(c.lacksEvent, log.Contains("Gadget launch animation lacks execute trigger")) << c.def;
        EXPECT_EQ(1u, AvGadgetTriggerCount(c.agent, 15)) << c.def;
        if (c.eventAt > 0) {
            AvTriggerTick(c.eventAt - 0.05f);
            EXPECT_EQ(1u, AvGadgetTriggerCount(c.agent, 15)) << c.def << ": fired before its event";
        }
        AvTriggerTick(0.1f);
        EXPECT_EQ(0u, AvGadgetTriggerCount(c.agent, 15)) << c.def;
    }
}

TEST_F(AvGadgetModels, ALaunchOfAnEffectPastTheTableFliesNothingYetItsArrivalReleasesTheBarrier) {
    // Effect 1's model is in the archive and read, so a launch of it takes off at once.
    const ConstEffect* effect = ConstEffectGet(1);
    ASSERT_NE(nullptr, effect);
    ASSERT_NE(0u, effect->fileId);
    Put(effect->fileId, {{0xF60D3909}});
    char16_t path[3];
    MakeArchiveFilePath(effect->fileId, path);
    for (uint32_t i = 0; i < 100000 && !ModelPreload(path); ++i)
        ModelPreloadTick();
    ASSERT_TRUE(ModelPreload(path));

    ASSERT_NE(nullptr, Gadget(kChest));
    struct Case {
        uint32_t effect;
        uint32_t flights;
    };
    for (const Case& c : {Case{1, 1}, Case{EFFECT_COUNT, 0}, Case{0xFFFFFFFF, 0}}) {
        const uint32_t before = AvProjLiveCount();
        log.Clear();
        AvGadgetQueueLaunch(kChest, AgentPosition{300, 0, 0, 0}, 0.5f, c.effect, 0);
        AvTriggerTick(0.01f);
        EXPECT_EQ(before + c.flights, AvProjLiveCount()) << c.effect;
        EXPECT_EQ(1u, AvGadgetTriggerCount(kChest, 14)) << c.effect << ": the arrival is queued";
        // The server's callback waits on the arrival: the agentless character holds its barrier
        // once the frame has taken it up.
        AvGadgetQueueCallback(kChest, GadgetCallback, c.effect);
        IAgentView::CChar* agentless = AvCharGetAgentless();
        ASSERT_NE(nullptr, agentless);
        agentless->ProcessActions();
        const auto waiting = [agentless] {
            for (IAgentView::ActionChar* a = agentless->m_actionSidelineQueue.Head(); a;
                 a = agentless->m_actionSidelineQueue.Next(a))
                if (a->code == 12 && a->proc == GadgetCallback)
                    return true;
            return false;
        };
        EXPECT_TRUE(waiting()) << c.effect;
        AvTriggerTick(0.3f);
        EXPECT_TRUE(waiting()) << c.effect << ": released before the arrival";
        AvTriggerTick(0.3f);
        EXPECT_EQ(0u, AvGadgetTriggerCount(kChest, 14)) << c.effect;
        EXPECT_FALSE(waiting()) << c.effect;
        EXPECT_FALSE(log.Contains("no barrier waits")) << c.effect;
        EXPECT_EQ(0u, AvGadgetActionCount(kChest)) << c.effect;
    }
}

// The gadget client's messages reach the views through the hooks the program sets: the agent's
// creation makes the view, 269 plays the activation, 277 plays the activation or the idle with the
// state's bits and its bit 5 takes the gadget out of targeting, 276 names the party whose colours
// it wears, and the agent's removal ends the view.
TEST_F(AvGadgetModels, TheGadgetClientsMessagesDriveTheViews) {
    GadgetCliSetHooks(AvGadgetGetClientHooks());
    MissionMap(1);
    Testing::CliRows<MissionCliSendRows, MissionCliRecvRows> missionRows;
    Testing::CCliMsgHarness mission{0x7D, missionRows.send, missionRows.sendCount, missionRows.recv,
                                    missionRows.recvCount};
    ASSERT_TRUE(mission.Deliver({429, 8, 100, 0, 3, 1, uintptr_t(u"Blue")}));
    constexpr AgentId kDoor = 50;
    ASSERT_TRUE(AvTest::AgentMsg(Testing::AgentAddRecord(kDoor, 2, VH_AGENTDEF_GADGET, 0, 0, 200, 0)));
    AgentTick(0);
    IAgentView::CAgent* door = AvManagerFindGadget(kDoor);
    ASSERT_NE(nullptr, door);
    EXPECT_EQ(Play(1, 7), Playing(door));

    struct Case {
        uint32_t message, value;
        Play played;
        bool activating, targetable;
    };
    const Case cases[] = {
        {269, 0, {0, 7}, true, true},      {277, 0x9, {0, 3}, true, true},   {277, 0x4, {1, 4}, false, true},
        {277, 0x20, {1, 7}, false, false}, {277, 0x21, {0, 7}, true, false}, {277, 0x0, {1, 7}, false, true},
    };
    const size_t errors = log.Count(LOG_ERROR);
    for (const Case& c : cases) {
        if (c.message == 269)
            ASSERT_TRUE(m_gadgets.Deliver({269, kDoor}));
        else
            ASSERT_TRUE(m_gadgets.Deliver({c.message, kDoor, c.value}));
        EXPECT_EQ(c.played, Playing(door)) << c.message << " " << c.value;
        EXPECT_EQ(c.activating, (door->Flags() & 0x8000) != 0) << c.message << " " << c.value;
        float weight = 1;
        EXPECT_EQ(c.targetable ? 1u : 0u, door->TestFlag(AV_VIEW_GADGET, &weight))
            << c.message << " " << c.value;
    }
    // A team of the map: its party is found (no cape, no blit texture to colour); the value has no
    // meaning to the view.
    ASSERT_TRUE(m_gadgets.Deliver({276, kDoor, 100}));
    ASSERT_TRUE(m_gadgets.Deliver({274, kDoor, 9}));
    EXPECT_EQ(errors, log.Count(LOG_ERROR));

    ASSERT_TRUE(Remove(kDoor));
    AgentTick(0);
    EXPECT_EQ(nullptr, AvManagerFindGadget(kDoor));
    GadgetCliSetHooks(nullptr);
}

// A gadget agent of the gadget client is named by its definition, or by the server's override, in
// yellow; its selection ring is green, brighter when highlighted; switching it untargetable takes
// its target marks away; a definition with flag 4 is a target as one with flag 2 is.
TEST_F(AvGadgetModels, AGadgetIsNamedByItsDefinitionOrOverrideAndLosesItsMarksWhenUntargetable) {
    GadgetCliSetHooks(AvGadgetGetClientHooks());
    constexpr AgentId kVault = 51, kWinch = 52;
    for (const auto& [agent, def] : {std::pair{kVault, 2u}, std::pair{kWinch, 4u}})
        ASSERT_TRUE(AvTest::AgentMsg(Testing::AgentAddRecord(agent, def, VH_AGENTDEF_GADGET, 0, 0, 200, 0)));
    AgentTick(0);
    IAgentView::CAgent* vault = AvManagerFindGadget(kVault);
    IAgentView::CAgent* winch = AvManagerFindGadget(kWinch);
    ASSERT_NE(nullptr, vault);
    ASSERT_NE(nullptr, winch);

    const auto name = [](IAgentView::CAgent* view) {
        AvNameInfo name = {}, title = {u"x", 1, 1, 1, 1};
        view->GetNameInfo(&name, &title);
        EXPECT_EQ(nullptr, title.text);
        EXPECT_EQ(0u, name.word1);
        EXPECT_EQ(0u, name.word4);
        EXPECT_EQ(0xFFFFFF00u, name.colour);
        EXPECT_EQ(0xC0FFFF00u, name.colour2);
        return name.text ? std::u16string(name.text) : std::u16string();
    };
    EXPECT_EQ(u"Chest", name(vault));
    EXPECT_EQ(u"Lever", name(winch));
    ASSERT_TRUE(m_gadgets.Deliver({275, kVault, uintptr_t(u"Vault")}));
    EXPECT_EQ(u"Vault", name(vault));
    EXPECT_EQ(u"Chest", std::u16string(GadgetCliGetRec(2)->name)) << "the definition keeps its name";

    AvSelectInfo select = {};
    vault->GetSelectInfo(1, &select);
    EXPECT_EQ(0xFF00FF00u, select.colour);
    EXPECT_EQ(1u, select.art);
    vault->GetSelectInfo(0, &select);
    EXPECT_EQ(0x6000FF00u, select.colour);

    float weight = 1;
    EXPECT_EQ(1u, winch->TestFlag(AV_VIEW_GADGET, &weight)) << "flag 4";
    EXPECT_EQ(0u, winch->TestFlag(AV_VIEW_CHAR | AV_VIEW_ITEM, &weight));
    vault->SetTargeted(true);
    vault->SetSecondaryTarget(true);
    ASSERT_TRUE(vault->Flags() & AV_FLAG_TARGET);
    ASSERT_TRUE(m_gadgets.Deliver({277, kVault, 0x20}));
    EXPECT_FALSE(vault->Flags() & (AV_FLAG_TARGET | AV_FLAG_SECONDARY_TARGET));
    EXPECT_EQ(0u, vault->TestFlag(AV_VIEW_GADGET, &weight));
}
}  // namespace AvGadgetTestLocal
