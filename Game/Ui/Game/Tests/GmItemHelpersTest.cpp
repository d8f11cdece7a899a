// The item helpers over the live item and character clients: items, bags and heroes arrive as the
// server's messages, requests leave through the clients to loopback peers, and moves are answered
// by an authoritative inventory whose state the client must then equal.
#include "Game/Ui/Game/GmItemHelpers.h"

#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Testing/ItemModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace gmitemhelperstest {

constexpr uint32_t ITEM_PROTOCOL = 0x76;
constexpr uint32_t INV = 12;
constexpr uint32_t HERO_INV = 13;
constexpr uint32_t PLAYER = 9;
// ME is made the controlled character by the tests that need one and HERO is bound to HERO_INV by
// Hero(). STRANGER is never announced to either client, so a lookup with it has to miss.
constexpr AgentId ME = 20;
constexpr AgentId HERO = 21;
constexpr AgentId STRANGER = 22;

using Words = std::vector<uint32_t>;

// The sound hook is a lambda without captures, so what it records needs static storage. SetUp
// empties it, or the sounds of one test would count in the next.
std::vector<uint32_t> s_sounds;

// Two loopback connections serve these tests: the inherited harness carries the character client's
// messages and items carries the item client's. A test picks CharSent or ItemSent by the client
// that a request should leave through.
class GmItemHelpersTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        ItemCliSetConn(items.Conn());
        GmItemSetSoundProc([](uint32_t fileId) { s_sounds.push_back(fileId); });
        s_sounds.clear();
        baseName = TextEncodeId(1000);
    }
    void TearDown() override {
        // The item client is reset while its connection is still set, then detached. The
        // connection belongs to the items member, which dies with the fixture, so a client left
        // attached would point at freed memory.
        GmItemSetSoundProc(nullptr);
        ItemCliReset();
        ItemCliSetConn(nullptr);
        CharWorld::TearDown();
    }
    // The first value is the message id. The values are as wide as a pointer because a record may
    // carry the address of a string. A failed assertion here leaves this helper but not the
    // calling test.
    void Item(const std::vector<uintptr_t>& values) {
        ASSERT_TRUE(items.Deliver(values.data(), uint32_t(values.size())));
    }
    // An item record: type, flags and formula (0: none), then its details with codes.
    void Make(uint32_t id, uint32_t type, uint32_t flags, uint32_t formula = 0, const Words& codes = {},
              uint32_t quantity = 1) {
        // The formula travels as a value raised by one plus a presence word: 7 is sent as 8 and 1,
        // while 0 is sent as 0 and 0.
        Item({350, id, 100 + id, type, 0, 0, formula ? formula + 1 : 0, formula ? 1u : 0u, flags, 10});
        // The code count goes just ahead of the codes, so the two must agree. The name is passed
        // by address, which is why baseName is a member that outlives the delivery and not a
        // temporary.
        std::vector<uintptr_t> details = {352, id, 5, quantity, uintptr_t(baseName.c_str()), codes.size()};
        details.insert(details.end(), codes.begin(), codes.end());
        Item(details);
    }
    // The player's inventory: a carried bag (id 50, bag slot 0) and the equipment bag (id 60).
    void OwnInventory() {
        // The inventory is announced before the bag records that name it. In a 319 record the last
        // word is the item that fills the bag slot; 0 here means that no item stands behind these
        // bags.
        Item({324, INV, 0});
        Item({319, INV, 1, 0, 50, 10, 0});
        Item({319, INV, 2, 0, 60, 9, 0});
    }
    void Hero() {
        CharHeroData data{};
        data.hero = 3;
        data.profession = 2;
        // The hero's data goes in before the activation, which refers to it by the same hero
        // number, 3, and ties that hero to the agent HERO and the inventory HERO_INV.
        ASSERT_TRUE(CharCliHeroDataAdd(data, 0));
        ASSERT_TRUE(CharCliHeroActivate(3, HERO, HERO_INV, 1));
    }
    // Taking the messages also empties the peer's list, so a second call returns just what was
    // sent since the first. Each record becomes 32-bit words with the message id at index 0: an
    // 8-byte record turns into two words, such as {48, 7}.
    std::vector<Words> CharSent() {
        std::vector<Words> out;
        for (const Testing::MsgPeerMessage& message : harness.Sent()) {
            Words words(message.record.size() / 4);
            std::memcpy(words.data(), message.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    std::vector<Words> ItemSent() {
        std::vector<Words> out;
        for (const Testing::MsgPeerMessage& message : items.Sent()) {
            Words words(message.record.size() / 4);
            std::memcpy(words.data(), message.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }

    // Members are built in the order of declaration, and items reads these tables in its
    // initializer, so the rows must stay above it.
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    Testing::CCliMsgHarness items{ITEM_PROTOCOL, itemRows.send, itemRows.sendCount, itemRows.recv,
                                  itemRows.recvCount};
    std::u16string baseName;
};

TEST(GmItemMaskTest, WeaponBitsAreTheirOwnAndStrayBitsAreAFault) {
    struct Row {
        uint32_t mask;
        bool armour, weapon;
    };
    // 0x004 and 0x100 answer the armour check alone and 0x001 the weapon check alone. The two
    // checks are independent, so 0x1ff passes both and 0 passes neither.
    for (const Row& row : {Row{0x003, false, true}, Row{0x004, true, false}, Row{0x100, true, false},
                           Row{0x001, false, true}, Row{0x000, false, false}, Row{0x1ff, true, true}}) {
        EXPECT_EQ(row.armour, GmItemEquipMaskTest(row.mask)) << std::hex << row.mask;
        EXPECT_EQ(row.weapon, GmItemEquipMaskIsWeapon(row.mask)) << std::hex << row.mask;
    }
    // 0x200 is the first bit above 0x1ff, so masking would change the value and the precondition
    // fails instead of the bit being ignored.
    EXPECT_ASSERT(GmItemEquipMaskTest(0x200), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    EXPECT_ASSERT(GmItemEquipMaskIsWeapon(0x400), "equipMask == (equipMask & EQUIP_MASK_ALL)");
}

TEST_F(GmItemHelpersTest, InventoriesAndAgentsFindEachOther) {
    Controlled(ME, PLAYER, 100, 100);
    OwnInventory();
    Hero();
    EXPECT_EQ(ME, GmItemInventoryAgent(INV));
    EXPECT_EQ(HERO, GmItemInventoryAgent(HERO_INV));
    // An unknown id is an ordinary miss and gives 0, whereas passing 0 as the id breaks a
    // precondition and asserts, as checked at the end of this test.
    EXPECT_EQ(0u, GmItemInventoryAgent(99));
    // The inventory id, not an amount of gold.
    EXPECT_EQ(INV, GmItemGetAgentGold(ME));
    EXPECT_EQ(HERO_INV, GmItemGetAgentGold(HERO));
    EXPECT_EQ(0u, GmItemGetAgentGold(STRANGER));
    EXPECT_ASSERT(GmItemInventoryAgent(0), "inventoryId");
    EXPECT_ASSERT(GmItemGetAgentGold(0), "agentId");
}

// Every branch of the use-on rule: item 1 is the item, item 2 the target whose use kind (code
// 606) decides kits.
TEST_F(GmItemHelpersTest, UseOnFollowsTypeFlagsFormulaAndTheTargetsUseKind) {
    OwnInventory();
    constexpr uint32_t F = 7;  // some formula: the item is plain unless flags or use kind say not
    struct Row {
        const char* name;
        uint32_t type, flags, formula;
        Words itemCodes;
        uint32_t targetUseKind;  // 0: no code (the default 10)
        uint32_t expected;
    };
    // The rows isolate the deciding input. The refused types carry 0x4000000, which gives 11 for
    // type 2 in the last row, so their 0 comes from the type. With flags 0 and a formula, a target
    // without a code gives 12, but one with use kind 6 gives 0.
    const Row rows[] = {
        {"pvp item", 2, 0x10000000, F, {}, 0, 0},
        {"type 9", 9, 0x4000000, F, {}, 0, 0},
        {"type 18", 18, 0x4000000, F, {}, 0, 0},
        {"type 29", 29, 0x4000000, F, {}, 0, 0},
        {"type 31", 31, 0x4000000, F, {}, 0, 0},
        {"upgrade with modifier 12", 8, 0x4000000, F, {ItemCodeMake(603, 12, 0)}, 0, 0},
        {"upgrade with modifier 46", 8, 0, F, {ItemCodeMake(603, 46, 0)}, 0, 12},
        {"no formula, usable in place", 2, 0x4800000, 0, {}, 0, 0},
        {"no formula, no applying flag", 2, 0, 0, {}, 0, 0},
        {"flag 0x100 not plain, applies", 2, 0x4000100, F, {}, 0, 11},
        {"flag 0x1000 not plain, applies, kit target", 2, 0x0010000 | 0x1000, F, {}, 3, 12},
        {"naming target makes it not plain", 2, 0x0100000, F, {}, 6, 11},
        {"naming target, no applying flag", 2, 0, F, {}, 6, 0},
        {"plain, kit target", 2, 0, F, {}, 3, 12},
        {"plain with 0x400000", 2, 0x400000, F, {}, 0, 11},
        {"plain with 0x20000", 2, 0x20000, F, {}, 0, 11},
        {"plain, none of the flags", 2, 0, F, {}, 0, 12},
        {"plain, usable in place", 2, 0x800000, F, {}, 0, 12},
        {"plain, applying flag", 2, 0x4000000, F, {}, 0, 11},
    };
    // Each row takes a fresh pair, 101 and 102, then 103 and 104, so nothing carries over from the
    // row before. The ids also stay clear of 1, 2 and 999 used after the loop.
    uint32_t id = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t item = ++id, target = ++id;
        Make(item, row.type, row.flags, row.formula, row.itemCodes);
        Make(target, 2, 0, 0, row.targetUseKind ? Words{ItemCodeMake(606, row.targetUseKind, 0)} : Words{});
        EXPECT_EQ(row.expected, GmItemCanUseOn(item, target));
    }
    // No item, no target, the item itself, an unknown target.
    Make(1, 2, 0, F);
    EXPECT_EQ(0u, GmItemCanUseOn(0, 1));
    EXPECT_EQ(0u, GmItemCanUseOn(1, 0));
    EXPECT_EQ(0u, GmItemCanUseOn(1, 1));
    EXPECT_EQ(0u, GmItemCanUseOn(1, 999));
    // A bag in a bag slot answers 8 whatever the target.
    Make(2, ITEM_TYPE_BAG, 0);
    // Making the item is not enough to equip it: this record names item 2 as the one that fills
    // bag slot 1.
    Item({319, INV, 1, 1, 51, 5, 2});
    EXPECT_TRUE(GmItemIsSpecialBag(2));
    EXPECT_TRUE(GmItemIsEquippedBag(2));
    // A missing target and the item itself both gave 0 for the ordinary item above, so 8 here
    // shows that the bag case is decided before the target is looked at.
    EXPECT_EQ(8u, GmItemCanUseOn(2, 0));
    EXPECT_EQ(8u, GmItemCanUseOn(2, 2));
    EXPECT_FALSE(GmItemIsSpecialBag(0));
}

TEST_F(GmItemHelpersTest, UsingNowNeedsAnExplorableMap) {
    Controlled(ME, PLAYER, 100, 100);  // an explorable map
    OwnInventory();
    Make(1, 2, 0);
    // This item differs from item 1 by flag 0x100 alone, so that flag is what refuses its use in
    // the map.
    Make(2, 2, 0x100);
    Make(3, ITEM_TYPE_BAG, 0);
    Item({319, INV, 1, 1, 51, 5, 3});  // a bag that fills slot 1 and holds nothing
    EXPECT_TRUE(GmItemCanUseNow());
    EXPECT_TRUE(GmItemCanUseInMap(1));
    EXPECT_FALSE(GmItemCanUseInMap(2));
    EXPECT_TRUE(GmItemHasKindWithoutValue(3));
    EXPECT_TRUE(GmItemCanUseKindNow(3));

    // The items stay as they were; changing the map is enough to turn both answers to false.
    MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    EXPECT_FALSE(GmItemCanUseNow());
    EXPECT_FALSE(GmItemCanUseInMap(1));
}

TEST_F(GmItemHelpersTest, BagsThatHoldItemsOrFillTheFirstSlotStay) {
    OwnInventory();
    Make(1, ITEM_TYPE_BAG, 0);
    Make(2, ITEM_TYPE_BAG, 0);
    Make(3, ITEM_TYPE_BAG, 0);
    Make(4, 2, 0);
    Make(5, ITEM_TYPE_BAG, 0);
    Item({319, INV, 1, 1, 51, 5, 1});  // empty, bag slot 1
    Item({319, INV, 1, 2, 52, 5, 2});  // holds item 4
    // Item 4 goes into bag 52 at slot 0, so the record that creates bag 52 has to come first. This
    // is what sets bag item 2 apart from the empty bag item 1.
    Item({318, INV, 4, 52, 0});
    Item({319, INV, 1, 0, 50, 10, 3});  // a bag record at slot 0 already exists; this one replaces it
    EXPECT_TRUE(GmItemIsRemovable(1));
    EXPECT_FALSE(GmItemIsRemovable(2));
    EXPECT_TRUE(GmItemIsRemovable(4));
    EXPECT_TRUE(GmItemIsRemovable(5)) << "a bag in no slot";
    EXPECT_FALSE(GmItemIsEquippedBag(5));
    EXPECT_FALSE(GmItemIsEquippedBag(4));
}

TEST_F(GmItemHelpersTest, GivingAnItemPlaysItsSoundAndNamesTheReceiver) {
    Controlled(ME, PLAYER, 100, 100);
    OwnInventory();
    Hero();
    // Whatever the setup sent is thrown away, so the exact comparison below sees just the requests
    // under test.
    harness.Sent();
    GmItemUseOnAgent(7, ME);
    GmItemUseOnAgent(8, HERO);
    // The player's message needs no agent, while the hero's has another id and puts the agent
    // before the item.
    EXPECT_EQ((std::vector<Words>{{48, 7}, {49, HERO, 8}}), CharSent());
    EXPECT_EQ((std::vector<uint32_t>{GM_ITEM_SOUND_TO_AGENT, GM_ITEM_SOUND_TO_AGENT}), s_sounds);
    // An agent that stopped being a hero while the item was dragged: a log line, nothing sent.
    const size_t errors = Errors();
    GmItemUseOnAgent(7, STRANGER);
    EXPECT_TRUE(CharSent().empty());
    EXPECT_EQ(errors + 1, Errors());
    EXPECT_EQ(2u, s_sounds.size());
    EXPECT_ASSERT(GmItemUseOnAgent(0, ME), "sourceItemId");
    EXPECT_ASSERT(GmItemUseOnAgent(7, 0), "targetAgentId");
}

TEST_F(GmItemHelpersTest, TakingOffSendsToThePlayerOrTheHeroWithTheTargetBagsId) {
    Controlled(ME, PLAYER, 100, 100);
    OwnInventory();
    Hero();
    harness.Sent();
    // The arguments are agent, equipment slot, bag slot and the slot within the bag. Bag slot 0 is
    // turned into bag id 50 in the message. The hero's item goes to the same player's bag, and 255
    // is passed on unchanged.
    GmItemUnequipToBag(ME, 4, 0, 3);
    GmItemUnequipToBag(HERO, 2, 0, 255);
    EXPECT_EQ((std::vector<Words>{{79, 4, 50, 3}, {80, HERO, 2, 50, 255}}), CharSent());
    EXPECT_EQ((std::vector<uint32_t>{GM_ITEM_SOUND_UNEQUIP, GM_ITEM_SOUND_UNEQUIP}), s_sounds);
    const size_t errors = Errors();
    GmItemUnequipToBag(STRANGER, 2, 0, 1);
    EXPECT_TRUE(CharSent().empty());
    EXPECT_EQ(errors + 1, Errors());
    EXPECT_ASSERT(GmItemUnequipToBag(0, 2, 0, 1), "sourceAgentId");
}

// Moves against the authoritative inventory: a part of a stack splits, the whole stack moves, an
// equipped item comes off through the character client, and state that changed under a drag
// sends nothing.
TEST_F(GmItemHelpersTest, MovesReachTheServerAndTheClientFollowsItsAnswer) {
    Controlled(ME, PLAYER, 100, 100);
    Testing::ItemModel model(INV, baseName);
    // Finds the first type that the model maps to the wanted equipment slot, so the test does not
    // depend on type numbers. 64 lies past the searched range and means none was found, which the
    // assertions below reject.
    auto typeFor = [](uint32_t slot) {
        for (uint32_t type = 0; type < 64; ++type)
            if (Testing::ItemModel::SlotOfType(type) == slot)
                return type;
        return 64u;
    };
    const uint32_t loose = typeFor(9), armour = typeFor(2);
    ASSERT_LT(loose, 64u);
    ASSERT_LT(armour, 64u);
    for (const Testing::ItemModelMsg& message :
         model.Begin(8, 5, {{loose, 10, 50, 0}, {loose, 10, 50, 1}, {armour, 1, 60, 2}}, 0, 0)) {
        // The model and the client are fed the same messages, so they start out equal and later
        // differences come from the moves.
        model.Apply(message);
        Item(std::vector<uintptr_t>(message.begin(), message.end()));
    }
    // The names given to the ids below rely on the model listing its items in the order in which
    // Begin was given them: the two stacks, then the armour.
    const std::vector<uint32_t> ids = [&] {
        std::vector<uint32_t> out;
        for (const auto& [id, item] : model.Items())
            out.push_back(id);
        return out;
    }();
    ASSERT_EQ(3u, ids.size());
    const uint32_t stackA = ids[0], stackB = ids[1], worn = ids[2];
    // Plays the server's side: it takes the pending item requests, lets the model decide, and
    // applies each reply to the model and then to the client. Without this call no reply reaches
    // the client after a move.
    auto answer = [&] {
        for (const Testing::MsgPeerMessage& message : items.Sent())
            for (const Testing::ItemModelMsg& reply : model.Answer(message)) {
                model.Apply(reply);
                Item(std::vector<uintptr_t>(reply.begin(), reply.end()));
            }
    };

    // The fields are item, quantity, target bag and slot. Taking 3 of 10 leaves 7 under the old
    // id, and the 3 become a new item, whose id is read from the model.
    GmItemMoveToBag({stackA, 3, 1, 0});
    answer();
    EXPECT_EQ(7u, ItemCliGetQuantity(stackA));
    const uint32_t part = model.CarriedSlots(1).at(0);
    ASSERT_NE(0u, part);
    EXPECT_EQ(3u, ItemCliGetQuantity(part));

    // The quantity equals the whole stack, so the item keeps its id and its old slot in bag 0
    // becomes empty, shown as 0.
    GmItemMoveToBag({stackB, 10, 1, 1});
    answer();
    EXPECT_EQ(stackB, model.CarriedSlots(1).at(1));
    EXPECT_EQ(1u, ItemCliGetSlot(stackB));
    EXPECT_EQ(0u, model.CarriedSlots(0).at(1));

    harness.Sent();
    // A worn item must not go through the item connection. No answer is given to this request, so
    // the item is still worn, with quantity 1, when the refusals below are tried.
    GmItemMoveToBag({worn, 1, 0, 5});
    EXPECT_TRUE(items.Sent().empty());
    EXPECT_EQ((std::vector<Words>{{79, ItemCliGetEquipSlot(worn), 50, 5}}), CharSent());

    // The stack changed or went away during the drag: one log line each, nothing sent.
    const size_t errors = Errors();
    // Asking for 2 of an item that has 1 stands for a stack that shrank, and id 999 for one that
    // is gone. These are logged and dropped, while the malformed requests further down assert.
    GmItemMoveToBag({worn, 2, 0, 5});
    GmItemMoveToBag({999, 1, 0, 5});
    EXPECT_EQ(errors + 2, Errors());
    EXPECT_TRUE(items.Sent().empty());
    EXPECT_TRUE(CharSent().empty());
    EXPECT_ASSERT(GmItemMoveToBag({0, 1, 0, 0}), "sourceItemId");
    EXPECT_ASSERT(GmItemMoveToBag({stackA, 0, 0, 0}), "quantity");
    // The item exists and holds 7, so the bag index is the one thing wrong with this request.
    EXPECT_ASSERT(GmItemMoveToBag({stackA, 1, 21, 0}), "targetBag < ITEM_BAG_SLOTS");
}

TEST_F(GmItemHelpersTest, ABagInASlotGoesToItsBagSlotUnlessItHoldsItems) {
    OwnInventory();
    Make(1, ITEM_TYPE_BAG, 0);
    Make(2, ITEM_TYPE_BAG, 0);
    Make(3, 2, 0);
    Item({319, INV, 1, 1, 51, 5, 1});
    Item({319, INV, 1, 2, 52, 5, 2});
    Item({318, INV, 3, 52, 0});
    items.Sent();
    // Bag slot 3 has no bag in it, so for a bag item it is the place to fill and not a container
    // to move into. The second bag makes the same request but holds item 3, so nothing is sent for
    // it.
    GmItemMoveToBag({1, 1, 3, 0});
    GmItemMoveToBag({2, 1, 3, 0});
    const std::vector<Words> sent = ItemSent();
    // A fatal check, because the next line indexes the list. Index 1 is the first word after the
    // message id, here the moved item.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1u, sent[0].at(1)) << "the empty bag asks for bag slot 3";
}

TEST_F(GmItemHelpersTest, OnlyTheControlledCharactersOwnItemsTakeDye) {
    Controlled(ME, PLAYER, 100, 100);
    OwnInventory();
    Make(1, 2, 0);
    Make(2, 2, 0x200);
    Make(3, GM_ITEM_TYPE_DYE, 0);
    Make(4, 2, 0);
    // Items 1 to 3 go into bag 50, each at the slot equal to its id, and item 4 is left out. It is
    // otherwise identical to item 1, so its refusal comes from being in no inventory, while 2
    // fails by its flag and 3 by its type.
    for (uint32_t item : {1u, 2u, 3u})
        Item({318, INV, item, 50, item});
    EXPECT_TRUE(GmItemCanDye(1));
    EXPECT_FALSE(GmItemCanDye(2));
    EXPECT_FALSE(GmItemCanDye(3));
    EXPECT_FALSE(GmItemCanDye(4)) << "in no inventory";
    EXPECT_FALSE(GmItemCanDye(0));
}

}  // namespace gmitemhelperstest
