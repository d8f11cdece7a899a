// A seeded session against a loopback game server on 127.0.0.1 whose inventory is authoritative:
// the client asks for moves, splits, destroys, equips and gold transfers, the server answers with
// item messages, and after every message the client's bags, equipment, weapon sets and gold equal
// the server's.
#include "Base/Os/SysInfo.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Item/ItemCode.h"
#include "Game/Item/ItemName.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Testing/CliHarness.h"
#include "Testing/ItemModel.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ItemLinkTestLocal {

namespace itemlinktest {

constexpr uint32_t INV = 12;
constexpr uint32_t OPERATIONS = 1000;

// The first item type that goes to an equipment slot (ITEM_SLOT_NONE: to none).
uint32_t TypeForSlot(uint32_t slot) {
    for (uint32_t type = 0; type < ITEM_TYPES; ++type)
        if (ItemTypeGetSlot(type) == slot)
            return type;
    return ITEM_TYPES;
}

class ItemLinkTest : public GcTesting::CGameLinkTest {
protected:
    void SetUp() override {
        uint32_t sendCount, recvCount;
        GcTesting::ServeGameProtocol(m_peer);
        const MsgSendDef* send = ItemCliSendRows(&sendCount);
        const MsgRecvDef* recv = ItemCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] { m_baseName = TextEncodeId(1000); });
    }
    void CleanUp() override { ItemCliReset(); }
    bool Await(uint32_t id, Testing::MsgPeerMessage* message = nullptr) {
        return GcTesting::AwaitMessage(m_env, m_queue, m_session, id, message);
    }
    // One message to the client; returns once the client has handled it (its answer to the
    // frame-time question that follows comes after it).
    void Deliver(Testing::ItemModel& model, const Testing::ItemModelMsg& message) {
        m_session->SendValues(message.data(), uint32_t(message.size()));
        model.Apply(message);
        ASSERT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session)) << "message " << message[0];
        ++m_delivered[uint32_t(message[0])];
        Compare(model, message[0]);
    }
    void Compare(const Testing::ItemModel& model, uintptr_t lastId) {
        m_env.Run([&] {
            const char* reason = nullptr;
            ASSERT_TRUE(ItemCliCheckInvariants(&reason)) << reason;
            ASSERT_TRUE(ItemCliHasInventory());
            for (uint32_t bagSlot = 0; bagSlot < 2; ++bagSlot) {
                TArray<uint32_t> items;
                ItemCliGetBagItems(int32_t(bagSlot), &items);
                EXPECT_EQ(model.CarriedSlots(bagSlot), std::vector<uint32_t>(items.begin(), items.end()))
                    << "bag " << bagSlot << " after message " << lastId;
            }
            for (uint32_t slot = 0; slot < Testing::ItemModel::EQUIP_SLOTS; ++slot) {
                bool active;
                EXPECT_EQ(model.Equipped(slot), ItemCliGetEquippedItem(INV, slot, &active))
                    << "equipment slot " << slot << " after message " << lastId;
            }
            for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
                uint32_t pair[2];
                ItemCliGetWeaponSet(set, pair);
                EXPECT_EQ(model.Set(set)[0], pair[0]) << "set " << set << " after message " << lastId;
                EXPECT_EQ(model.Set(set)[1], pair[1]) << "set " << set << " after message " << lastId;
            }
            EXPECT_EQ(model.CurrentSet(), ItemCliGetCurrentSet());
            EXPECT_EQ(model.Gold(), ItemCliGetGold());
            EXPECT_EQ(model.StorageGold(), ItemCliGetStorageGold());
            for (const auto& [id, item] : model.Items()) {
                ASSERT_TRUE(ItemCliValidate(id)) << id;
                EXPECT_EQ(item.quantity, ItemCliGetQuantity(id)) << id;
            }
        });
    }
    uint32_t Next() {
        m_seed = m_seed * 1103515245u + 12345u;
        return (m_seed >> 16) & 0x7FFF;
    }

    std::u16string m_baseName;
    uint32_t m_seed = 20261212;
    std::map<uint32_t, uint32_t> m_delivered;  // by message id
};

TEST_F(ItemLinkTest, SeededSessionKeepsTheClientEqualToTheServer) {
    const uint32_t mainHand = TypeForSlot(0), offHand = TypeForSlot(1), armour = TypeForSlot(2),
                   loose = TypeForSlot(ITEM_SLOT_NONE);
    ASSERT_LT(mainHand, ITEM_TYPES);
    ASSERT_LT(offHand, ITEM_TYPES);
    ASSERT_LT(armour, ITEM_TYPES);
    ASSERT_LT(loose, ITEM_TYPES);
    Testing::ItemModel model(INV, m_baseName);
    const std::vector<Testing::ItemModel::Start> start = {
        {mainHand, 1, 50, 0}, {mainHand, 1, 50, 1}, {offHand, 1, 50, 2}, {armour, 1, 51, 0},
        {loose, 20, 50, 3},   {loose, 5, 51, 2},    {offHand, 1, 51, 4}, {loose, 1, 50, 7}};
    for (const Testing::ItemModelMsg& message : model.Begin(8, 5, start, 500, 1000)) {
        Deliver(model, message);
        if (HasFailure())
            return;
    }

    uint32_t sent = 0;
    for (uint32_t op = 0; op < OPERATIONS && !HasFailure(); ++op) {
        std::vector<uint32_t> ids;
        for (const auto& [id, item] : model.Items())
            ids.push_back(id);
        const uint32_t item = ids.empty() ? 0 : ids[Next() % ids.size()];
        const uint32_t kind = Next() % 11;
        uint32_t request = 0;
        std::vector<Testing::ItemModelMsg> server;
        if (kind == 8) {
            server = model.SwitchSet(Next() % ITEM_PLAYER_EQUIP_SETS);
        } else if (kind == 9) {
            server = model.PickUpGold(Next() % 50);
        } else if (kind == 10) {
            const uint32_t types[] = {mainHand, offHand, armour, loose};
            server = model.Loot(types[Next() % 4], 1 + Next() % 9);
        } else {
            m_env.Run([&] {
                if (!item || !ItemCliValidate(item))
                    return;
                const int32_t bagSlot = int32_t(Next() % 3) - 1;
                const uint32_t slot = Next() % 8;
                switch (kind) {
                    case 0:
                    case 1:
                    case 2:
                        request = ItemCliMoveItem(item, bagSlot, slot) ? 114 : 0;
                        break;
                    case 3:
                        request = ItemCliSplitStack(item, 1 + Next() % 4, bagSlot, slot) ? 117 : 0;
                        break;
                    case 4:
                        if (Next() % 3 == 0) {
                            ItemCliDestroyItem(item);
                            request = 105;
                        }
                        break;
                    case 5:
                    case 6:
                        ItemCliUseItem(item);
                        request = 126;
                        break;
                    case 7: {
                        const uint32_t total = ItemCliGetGold() + ItemCliGetStorageGold();
                        const uint32_t gold = Next() % (total + 1) + (Next() % 8 == 0 ? 1 : 0);
                        ItemCliSetGold(gold, total - gold);
                        request = 124;
                        break;
                    }
                }
            });
            if (!request)
                continue;
            Testing::MsgPeerMessage message;
            ASSERT_TRUE(Await(request, &message)) << "request " << request;
            ++sent;
            server = model.Answer(message);
        }
        for (const Testing::ItemModelMsg& message : server) {
            Deliver(model, message);
            if (HasFailure())
                break;
        }
    }
    EXPECT_GT(sent, OPERATIONS / 5);
    for (uint32_t id : {313u, 318u, 320u, 321u, 327u, 328u, 331u, 333u, 335u, 336u, 338u, 349u, 350u, 352u})
        EXPECT_GT(m_delivered[id], 0u) << "the session never exercised message " << id;
}

// PvP items: the server makes a creation request's item with the PvP-created flags, equips it
// (the item it replaces goes to the bags) or puts it in the bags, and lists the equipped ones in
// the equipment entries it sends back.
TEST_F(ItemLinkTest, PvpCreationsAreMadeEquippedAndListedInTheSpec) {
    uint32_t row = 0;
    for (uint32_t k = 1; k < ITEM_PVP_ITEM_COUNT && !row; ++k)
        if (ConstItemPvpGetItem(k)->id && ItemTypeGetSlot(ConstItemPvpGetItem(k)->word[0]) == 0)
            row = k;
    ASSERT_NE(0u, row) << "no PvP item row for the main hand";
    const uint32_t type = ConstItemPvpGetItem(row)->word[0];
    Testing::ItemModel model(INV, m_baseName);
    for (const Testing::ItemModelMsg& message : model.Begin(4, 2, {{type, 1, 60, 0}}, 0, 0))
        Deliver(model, message);
    const uint32_t old = model.Equipped(0);
    ASSERT_NE(0u, old);
    const auto serve = [&](uint32_t request) {
        Testing::MsgPeerMessage message;
        ASSERT_TRUE(Await(request, &message)) << request;
        for (const Testing::ItemModelMsg& answer : model.Answer(message))
            Deliver(model, answer);
    };
    const auto entriesNow = [&] {
        std::vector<uint32_t> out;
        m_env.Run([&] {
            uint32_t count = 0, entries[7][7];
            ASSERT_TRUE(ItemCliGetEquipSpec(INV, &count, entries));
            for (uint32_t i = 0; i < count; ++i)
                out.insert(out.end(), entries[i], entries[i] + 7);
        });
        return out;
    };
    m_env.Run([] { ItemCliRequestEquipSpec(INV); });
    serve(133);
    EXPECT_EQ(std::vector<uint32_t>{}, entriesNow()) << "a normal item is no PvP item";

    const uint32_t upgrades[] = {3, 7};
    m_env.Run([&] { ItemCliPvpItemCreate(INV, row, 2, upgrades, 4, 0, 0); });
    serve(134);
    const uint32_t made = model.Equipped(0);
    ASSERT_NE(old, made);
    m_env.Run([&] {
        EXPECT_EQ(0x10000010u, ItemCliGetData(made)->flags & 0x10000010u);
        EXPECT_EQ(old, model.CarriedSlots(0)[0]) << "the replaced item went to the bags";
    });
    m_env.Run([] { ItemCliRequestEquipSpec(INV); });
    serve(133);
    EXPECT_EQ(std::vector<uint32_t>({0, row, 2, 3, 7, 0, 4}), entriesNow());

    // Slot 9 and equip value 255: into the bags, the equipment entries unchanged.
    m_env.Run([&] { ItemCliPvpItemCreate(INV, row, 0, upgrades, 9, 9, 255); });
    serve(134);
    EXPECT_EQ(made, model.Equipped(0));
    EXPECT_EQ(2u, model.PvpItems().size());

    // The server refuses requests outside its tables with no answer.
    struct Bad {
        uint32_t inventory, pvpItem, count, firstUpgrade, slot;
    };
    for (const Bad& bad :
         {Bad{INV + 1, row, 0, 0, 0}, Bad{INV, ITEM_PVP_ITEM_COUNT, 0, 0, 0}, Bad{INV, row, 4, 0, 0},
          Bad{INV, row, 1, ITEM_PVP_UNLOCK_COUNT, 0}, Bad{INV, row, 0, 0, 10}}) {
        Testing::MsgPeerMessage message;
        message.id = 134;
        message.record.assign(36, 0);
        const uint32_t words[] = {134, bad.inventory, bad.pvpItem, bad.count};
        std::memcpy(message.record.data(), words, sizeof words);
        const uint16_t first = uint16_t(bad.firstUpgrade);
        std::memcpy(message.record.data() + 16, &first, 2);
        std::memcpy(message.record.data() + 28, &bad.slot, 4);
        EXPECT_TRUE(model.Answer(message).empty()) << bad.inventory << " " << bad.pvpItem << " " << bad.count;
    }
}

// The client forgets every item when it leaves a game; the server sends the inventory it keeps
// again in the next one (324, the bags' items, the bags, every item with its details where it
// lies, the weapon sets, the gold), and the client then shows what it showed when it left: the
// same bags with the same items in the same slots, the same equipment, sets and gold, each item
// with the same record, quantity, definition, formula and codes. A game after that goes on from it.
TEST_F(ItemLinkTest, TheInventorySentAgainInTheNextGameIsTheOneLeft) {
    const uint32_t mainHand = TypeForSlot(0), offHand = TypeForSlot(1), loose = TypeForSlot(ITEM_SLOT_NONE);
    ASSERT_LT(mainHand, ITEM_TYPES);
    ASSERT_LT(offHand, ITEM_TYPES);
    ASSERT_LT(loose, ITEM_TYPES);
    Testing::ItemModel model(INV, m_baseName);
    const std::vector<Testing::ItemModel::Start> start = {{mainHand, 1, 50, 0},
                                                          {mainHand, 1, 50, 1},
                                                          {offHand, 1, 50, 2},
                                                          {loose, 20, 50, 3},
                                                          {loose, 5, 51, 2}};
    for (const Testing::ItemModelMsg& message : model.Begin(8, 5, start, 500, 1000))
        Deliver(model, message);
    const auto serve = [&](uint32_t request) {
        Testing::MsgPeerMessage message;
        ASSERT_TRUE(Await(request, &message)) << request;
        for (const Testing::ItemModelMsg& answer : model.Answer(message))
            Deliver(model, answer);
    };
    // A bag made of a bag item at bag slot 2 with an item in it, a storage pane with another, and an
    // item whose record and details carry everything a message can: model selector, dye, formula,
    // value, flags, definition, quantity and two codes.
    constexpr uint32_t bagItem = 150;
    ASSERT_NO_FATAL_FAILURE(Deliver(model, {350, bagItem, 1000 + bagItem, ITEM_TYPE_BAG, 0, 0, 0, 0, 0, 10}));
    ASSERT_NO_FATAL_FAILURE(Deliver(model, {352, bagItem, 103, 1, uintptr_t(m_baseName.c_str()), 0}));
    ASSERT_NO_FATAL_FAILURE(Deliver(model, {318, INV, bagItem, 51, 4}));
    ASSERT_NO_FATAL_FAILURE(Deliver(model, {326, INV, 2, 95, 5, bagItem}));
    for (const Testing::ItemModelMsg& message : model.Put(loose, 2, 95, 1))
        Deliver(model, message);
    Deliver(model, model.AddBag(4, 7, 70, 6));
    for (const Testing::ItemModelMsg& message : model.Put(loose, 3, 70, 2))
        Deliver(model, message);
    constexpr uint32_t DETAILED = 200;
    const ItemCode codes[] = {ItemCodeMake(590, 0, 2), ItemCodeMake(592, 7, 0)};
    Deliver(model, {350, DETAILED, 0x1004, loose, 3, 0x1234, 3, 2, 0x80000, 25});
    Deliver(model, {352, DETAILED, 155, 4, uintptr_t(m_baseName.c_str()), 2, codes[0], codes[1]});
    Deliver(model, {318, INV, DETAILED, 51, 3});
    // The player's own doings: the off-hand item put on, weapon set 2 taken up and the second sword
    // held in it, an item moved, gold put into storage.
    m_env.Run([] { ItemCliUseItem(3); });
    serve(126);
    for (const Testing::ItemModelMsg& message : model.SwitchSet(2))
        Deliver(model, message);
    m_env.Run([] { ItemCliUseItem(2); });
    serve(126);
    m_env.Run([] { ASSERT_TRUE(ItemCliMoveItem(5, 0, 6)); });
    serve(114);
    m_env.Run([] { ItemCliSetGold(320, 1180); });
    serve(124);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(2u, model.CurrentSet());
    ASSERT_EQ(2u, model.Equipped(0));
    ASSERT_EQ(3u, model.Equipped(1));

    // What the client shows of the inventory, read through its accessors.
    const auto shown = [&] {
        std::map<std::string, std::string> out;
        m_env.Run([&] {
            std::vector<uint32_t> items;
            for (int32_t bagSlot = 0; bagSlot < 21; ++bagSlot) {
                TArray<uint32_t> slots;
                ItemCliGetBagItems(bagSlot, &slots);
                if (!ItemCliGetBagOfSlot(bagSlot))
                    continue;
                std::string line = "id " + std::to_string(ItemCliGetBagOfSlot(bagSlot)) + " made of " +
                                   std::to_string(ItemCliGetBagItemId(bagSlot)) + ":";
                for (const uint32_t item : slots) {
                    line += " " + std::to_string(item);
                    if (item)
                        items.push_back(item);
                }
                if (ItemCliGetBagItemId(bagSlot))
                    items.push_back(ItemCliGetBagItemId(bagSlot));
                out["bag " + std::to_string(bagSlot)] = line;
            }
            for (uint32_t slot = 0; slot < Testing::ItemModel::EQUIP_SLOTS; ++slot) {
                bool active = false;
                const uint32_t item = ItemCliGetEquippedItem(INV, slot, &active);
                out["equipment " + std::to_string(slot)] =
                    std::to_string(item) + (active ? " active" : " inactive");
                if (item)
                    items.push_back(item);
            }
            for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
                uint32_t pair[2];
                ItemCliGetWeaponSet(set, pair);
                out["set " + std::to_string(set)] = std::to_string(pair[0]) + " " + std::to_string(pair[1]);
            }
            out["current set"] = std::to_string(ItemCliGetCurrentSet());
            out["gold"] =
                std::to_string(ItemCliGetGold()) + " stored " + std::to_string(ItemCliGetStorageGold());
            for (const uint32_t item : items) {
                const ItemData* data = ItemCliGetData(item);
                uint32_t def = 0, count = 0;
                ItemCliGetItemDef(item, &def);
                const ItemCode* code = ItemCliGetCodes(item, &count);
                std::string line =
                    "file " + std::to_string(data->fileId) + " type " + std::to_string(data->type) +
                    " model " + std::to_string(data->modelByte) + " dye " + std::to_string(data->dye) +
                    " value " + std::to_string(data->value) + " flags " + std::to_string(data->flags) +
                    " quantity " + std::to_string(ItemCliGetQuantity(item)) + " def " + std::to_string(def) +
                    " formula " + std::to_string(ItemCliGetFormula(item)) + " x " +
                    std::to_string(ItemCliGetFormulaCount(item)) + " in " +
                    std::to_string(ItemCliGetContainerKind(item)) + " codes";
                for (uint32_t i = 0; i < count; ++i)
                    line += " " + std::to_string(code[i]);
                out["item " + std::to_string(item)] = line;
            }
        });
        return out;
    };
    const std::map<std::string, std::string> left = shown();
    ASSERT_TRUE(left.count("item " + std::to_string(DETAILED)));
    EXPECT_NE(std::string::npos, left.at("item " + std::to_string(DETAILED)).find("formula 2 x 2"));
    EXPECT_EQ("id 95 made of " + std::to_string(bagItem) + ": 0 " + std::to_string(model.CarriedSlots(2)[1]) +
                  " 0 0 0",
              left.at("bag 2"));

    // The next game: the client starts with no items, the server sends what it keeps.
    m_env.Run([] { ItemCliReset(); });
    Testing::ItemModel next(INV, m_baseName);
    for (const Testing::ItemModelMsg& message : model.Arrival()) {
        ASSERT_NO_FATAL_FAILURE(Deliver(next, message));
        if (HasFailure())
            return;
    }
    next.ContinueFrom(model);
    EXPECT_EQ(left, shown());
    EXPECT_EQ(model.DescribeCarried(), next.DescribeCarried());
    EXPECT_EQ(model.Worn(10), next.Worn(10));

    // It goes on from there: a move is answered, and what the server makes next takes an id that
    // no item of the earlier game had.
    model = next;
    m_env.Run([] { ASSERT_TRUE(ItemCliMoveItem(5, 1, 0)); });
    serve(114);
    EXPECT_EQ(5u, model.CarriedSlots(1)[0]);
    const std::vector<Testing::ItemModelMsg> loot = model.Loot(loose, 1);
    ASSERT_FALSE(loot.empty());
    EXPECT_GT(loot[0][1], DETAILED);
}

}  // namespace itemlinktest

}  // namespace ItemLinkTestLocal
