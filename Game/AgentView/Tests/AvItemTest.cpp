// The item view, mannequins and flags over the character view's test world, with items made by the
// item client from its own rows: a dropped item waits hidden until its carrier lets go, reserved
// items show another player's grey name and refuse the take filter, pick-ups keep the view until the
// picker's trigger, cinematics draw only their item types, and flags replace their ghosts.
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvView.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <string>

namespace AvItemTestLocal {

constexpr uint32_t kItemProtocol = 0x7A;
constexpr AgentId kCarrier = 5;
constexpr AgentId kOther = 6;
constexpr AgentId kItemAgent = 20;

class AvItemWorld : public AvTest::AvCharWorld {
protected:
    void SetUp() override {
        AvHooks h = AvGetHooks();
        AvItemSetViewHooks(&h);
        AvSetHooks(&h);
        AvCharWorld::SetUp();
        sink.Listen(UI_MSG_ITEM_PICKED_UP, 0);
    }
    void TearDown() override {
        AvCharWorld::TearDown();
        ItemCliReset();
    }
    // An item record of the item client: a type, record flags, a model file the archive lacks.
    void ItemRecord(uint32_t id, uint32_t type, uint32_t flags = 0) {
        ASSERT_TRUE(m_items.Deliver({350, id, 100, type, 0, 0, 0, 0, flags, 10}));
        ASSERT_TRUE(m_items.Deliver({352, id, 5, 1, uintptr_t(m_baseName.c_str()), 0}));
        ASSERT_TRUE(ItemCliIsDetailLoaded(id));
    }
    // An item agent at (x, y) with its view.
    IAgentView::CAgent* ItemAgent(AgentId agent, uint32_t itemId, float x = 0, float y = 0) {
        EXPECT_TRUE(Add(agent, x, y));
        AvItemCreate(agent, itemId);
        return AvManagerFindItem(agent);
    }
    // Whether the view drew in the last render: only shown items do.
    static bool Drawn(AgentId agent) {
        IAgentView::CAgent* view = AvManagerFindItem(agent);
        if (!view)
            return false;
        TArray<HGrModel> list;
        return view->Render(0, 0.016f, &list) != 0;
    }
    static AvNameInfo Name(AgentId agent) {
        AvNameInfo name = {}, title = {};
        AvManagerFindItem(agent)->GetNameInfo(&name, &title);
        return name;
    }
    static uint32_t Filter(AgentId agent, uint32_t mask) {
        float weight = 1;
        return AvManagerFindItem(agent)->TestFlag(mask, &weight);
    }

    std::u16string m_baseName = TextEncodeId(1000);
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_rows;
    Testing::CCliMsgHarness m_items{kItemProtocol, m_rows.send, m_rows.sendCount, m_rows.recv,
                                    m_rows.recvCount};
};

TEST_F(AvItemWorld, AnItemACharacterCarriesWaitsHiddenUntilTheCarrierIsGone) {
    Char(kCarrier, 1);
    ItemRecord(1, 2);
    AvItemDroppedBy(kItemAgent, kCarrier);
    ItemAgent(kItemAgent, 1);
    ASSERT_NE(nullptr, AvManagerFindItem(kItemAgent));
    EXPECT_FALSE(Drawn(kItemAgent)) << "shown before its drop";
    // The carrier dies: what it carried falls out (no drop effect model here: at once).
    AvCharOwnerRelease(kCarrier);
    EXPECT_TRUE(Drawn(kItemAgent));
    // An item nobody dropped shows at once.
    ItemRecord(2, 2);
    ItemAgent(kItemAgent + 1, 2);
    EXPECT_TRUE(Drawn(kItemAgent + 1));
}

TEST_F(AvItemWorld, AnotherPlayersItemIsGreyKeepsItsNameAndRefusesTheTakeFilter) {
    Char(kCarrier, 1);
    Char(kOther, 1);
    AvSetViewAgent(kCarrier);
    ItemRecord(1, 2);
    ItemAgent(kItemAgent, 1);
    EXPECT_EQ(0u, Name(kItemAgent).colour);
    EXPECT_EQ(1u, Filter(kItemAgent, AV_VIEW_ITEM | 0x1000000));
    EXPECT_FALSE(AvManagerFindItem(kItemAgent)->Flags() & AV_FLAG_NO_FADED_NAME);
    // An item whose details have not arrived has no name yet.
    ASSERT_TRUE(m_items.Deliver({350, 9, 100, 2, 0, 0, 0, 0, 0, 10}));
    ItemAgent(kItemAgent + 9, 9);
    EXPECT_EQ(nullptr, Name(kItemAgent + 9).text);

    AvItemSetOwner(kItemAgent, kOther);
    EXPECT_EQ(0xFF808080u, Name(kItemAgent).colour);
    EXPECT_EQ(1u, Name(kItemAgent).word1);
    EXPECT_TRUE(AvManagerFindItem(kItemAgent)->Flags() & AV_FLAG_NO_FADED_NAME);
    EXPECT_EQ(0u, Filter(kItemAgent, AV_VIEW_ITEM | 0x1000000));
    EXPECT_EQ(1u, Filter(kItemAgent, AV_VIEW_ITEM)) << "still pickable by the plain filter";
    EXPECT_EQ(0u, Filter(kItemAgent, AV_VIEW_CHAR));

    // Reserved for the followed agent: the player's own again.
    AvItemSetOwner(kItemAgent, kCarrier);
    EXPECT_EQ(0u, Name(kItemAgent).colour);
    EXPECT_EQ(1u, Filter(kItemAgent, AV_VIEW_ITEM | 0x1000000));
    // The item client's reassignment to an agent the view layer does not know clears the owner.
    AvItemChangeOwner(kItemAgent, 99);
    EXPECT_EQ(1u, Filter(kItemAgent, AV_VIEW_ITEM | 0x1000000));
    EXPECT_FALSE(AvManagerFindItem(kItemAgent)->Flags() & AV_FLAG_NO_FADED_NAME);
}

TEST_F(AvItemWorld, APickUpKeepsTheViewUntilThePickersTriggerAndTellsOnlyTheFollowedAgent) {
    Char(kCarrier, 1);
    Char(kOther, 1);
    AvSetViewAgent(kCarrier);
    ItemRecord(1, 2);
    ItemRecord(2, 2);
    ItemAgent(kItemAgent, 1);
    ItemAgent(kItemAgent + 1, 2);

    AvItemPickUp(kItemAgent, kCarrier);
    AvItemPickUp(kItemAgent + 1, kOther);
    EXPECT_EQ(0u, Filter(kItemAgent, AV_VIEW_ITEM)) << "an item being picked up leaves the filters";
    // The server removes the item agent at once: the view stays for the pick-up.
    AvItemRemove(kItemAgent);
    ASSERT_NE(nullptr, AvManagerFindItem(kItemAgent));

    AvGetHooks().AvPickUpRelease(kOther);
    EXPECT_EQ(nullptr, AvManagerFindItem(kItemAgent + 1));
    EXPECT_TRUE(sink.Heard().empty()) << "another agent's pick-up is not the player's";
    AvGetHooks().AvPickUpRelease(kCarrier);
    EXPECT_EQ(nullptr, AvManagerFindItem(kItemAgent));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_ITEM_PICKED_UP, sink.Heard()[0].id);
    EXPECT_EQ(1u, uint32_t(sink.Heard()[0].data));

    // A picker without a character view: the item goes at once.
    ItemRecord(3, 2);
    ItemAgent(kItemAgent + 2, 3);
    AvItemPickUp(kItemAgent + 2, 77);
    EXPECT_EQ(nullptr, AvManagerFindItem(kItemAgent + 2));
}

TEST_F(AvItemWorld, DuringACinematicOnlyItemsOfTypes6And21AreDrawn) {
    const uint32_t types[] = {2, 6, 21, 7};
    for (uint32_t i = 0; i < 4; ++i) {
        ItemRecord(i + 1, types[i]);
        ItemAgent(kItemAgent + i, i + 1);
    }
    AvCinematicBegin();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(types[i] == 6 || types[i] == 21, Drawn(kItemAgent + i)) << types[i];
    AvCinematicEnd();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Drawn(kItemAgent + i)) << types[i];
}

TEST_F(AvItemWorld, ItemTypesPickTheirSoundsAndOthersTheDefaults) {
    const uint32_t rows[][3] = {{0, 91602, 91603},  {24, 91612, 91613}, {32, 91617, 91618},
                                {26, 91626, 91627}, {7, 91604, 91605},  {10, 91619, 91620},
                                {20, 91606, 91611}, {1, 91607, 91614},  {99, 91607, 91614}};
    for (const auto& row : rows) {
        EXPECT_EQ(row[1], AvItemGetDropSound(row[0])) << row[0];
        EXPECT_EQ(row[2], AvItemGetPickUpSound(row[0])) << row[0];
    }
}

TEST_F(AvItemWorld, AFlagPlacedTwiceKeepsOneGhostAndWhileViewsAreDisabledOnlyTheOldOneGoes) {
    const AgentPosition at = {100, 100, 0, 0};
    AvFlagSet(3, at);
    EXPECT_TRUE(AvFlagIsPlaced(3));
    AvFlagSet(3, at);
    EXPECT_TRUE(AvFlagIsPlaced(3));
    AvFlagClear(3);
    EXPECT_FALSE(AvFlagIsPlaced(3));
    AvFlagSet(3, at);
    AvDisable();
    AvFlagSet(3, at);
    EXPECT_FALSE(AvFlagIsPlaced(3));
    AvEnable();
    // Flags past the eighth are refused, logged.
    const size_t errors = log.Count(LOG_ERROR);
    AvFlagSet(AV_FLAGS, at);
    EXPECT_EQ(errors + 1, log.Count(LOG_ERROR));
    EXPECT_FALSE(AvFlagIsPlaced(AV_FLAGS));
}

TEST_F(AvItemWorld, MannequinsPastTheirCountAreRefusedAndClearingAnUnusedOneDoesNothing) {
    const size_t errors = log.Count(LOG_ERROR);
    MannequinSetPlacement(AV_MANNEQUINS, Vec3{0, 0, 0}, Vec2{1, 0});
    MannequinSet(AV_MANNEQUINS, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(errors + 2, log.Count(LOG_ERROR));
    MannequinClear(10);
    EXPECT_EQ(nullptr, MannequinGetModel(10));
    TArray<HGrModel> list;
    MannequinRenderAll(0.016f, Vec3{0, 0, 0}, &list);
    EXPECT_EQ(0u, list.Count());
}

}  // namespace AvItemTestLocal
