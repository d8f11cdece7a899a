// The gadget view over the character view's test world, with gadget definitions from the gadget
// client's own rows: the items a gadget holds drop at its activation event (those of other gadgets
// stay), a launch queued without one leaves on the next trigger step, flushing settles every
// pending trigger and action, and an untargetable gadget leaves the filters until switched back.
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvGadget.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvView.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Item/ItemCli.h"
#include "Testing/CliHarness.h"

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

class AvGadgetWorld : public AvTest::AvCharWorld {
protected:
    void SetUp() override {
        AvHooks h = AvGetHooks();
        AvItemSetViewHooks(&h);
        AvGadgetSetViewHooks(&h);
        AvSetHooks(&h);
        AvCharWorld::SetUp();
        s_gadgetCallbacks = 0;
        // Definition 2: targetable (flag 2), a model file the archive lacks, full size.
        ASSERT_TRUE(m_gadgets.Deliver({263, 2, 700, 2, 100, uintptr_t(u"Chest")}));
    }
    void TearDown() override {
        AvCharWorld::TearDown();
        ItemCliReset();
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

}  // namespace AvGadgetTestLocal
