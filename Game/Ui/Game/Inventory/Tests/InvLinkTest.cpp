// The inventory windows against a game server on 127.0.0.1 over real sockets, whose item side is
// the local server's item model: an item dropped on another bag's slot, an item dropped on a
// storage pane's tab, gold deposited through the amount dialog and the auxiliary bag's reward
// taken over; after each step the windows' slots and the client's totals equal the model's.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Item/ItemCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/Game/Inventory/Tests/InvModelLink.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/ItemModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace InvLinkTestLocal {

constexpr uint32_t INV = InvTesting::MODEL_INVENTORY;
constexpr uint32_t STORAGE_BAG = 70, AUX_BAG = 56;
using Values = std::vector<uintptr_t>;

constexpr uint32_t SALVAGE_CODE = 60;
uint32_t s_invLinkSalvage[2];
uint32_t s_invLinkChoices[3];

// What the game view does with a move request and a salvage, and no more: it keeps the item and kit
// of the salvage a kit drop started and opens the salvage window with the server's choices.
uint32_t InvLinkViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const auto word = [&](uint32_t i) { return static_cast<const uint32_t*>(data)[i]; };
    switch (hdr.msgId) {
        case UI_MSG_ITEM_MOVE_REQUEST: {
            const auto* move = static_cast<const InvMoveRequest*>(data);
            if (ItemCliValidate(move->itemId) && ItemCliGetQuantity(move->itemId))
                GmItemMoveToBag({move->itemId, ItemCliGetQuantity(move->itemId), move->bagSlot, move->slot});
            return 0;
        }
        case UI_MSG_INV_SALVAGE_STARTED:
            s_invLinkSalvage[0] = word(0);
            s_invLinkSalvage[1] = word(1);
            return 0;
        case UI_MSG_ITEM_SALVAGE_START: {
            InvSalvageParam param = {
                word(0), {word(2), word(3), word(4)}, s_invLinkSalvage[0], s_invLinkSalvage[1]};
            std::copy(param.components, param.components + 3, s_invLinkChoices);
            if (const HFrame old = FrameGetChild(hdr.frameId, SALVAGE_CODE))
                FrameDestroy(old);
            const HFrame window = FrameCreate(hdr.frameId, 0, SALVAGE_CODE, SalvageProc, &param, nullptr);
            FrameSetRect(window, {0, 0}, {300, 300});
            return 0;
        }
        case UI_MSG_ITEM_SALVAGE_CLOSE:
            if (const HFrame window = FrameGetChild(hdr.frameId, SALVAGE_CODE))
                FrameDestroy(window);
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

class InvLinkTest : public InvTesting::CItemModelLinkTest {
protected:
    void SetUp() override {
        ServeItemModel();
        StartLink([&] {
            m_prefs.Start();
            m_view = FrameCreate(0, 0, 77, InvLinkViewProc, nullptr, nullptr);
            for (const uint32_t msg : {UI_MSG_ITEM_MOVE_REQUEST, UI_MSG_INV_SALVAGE_STARTED,
                                       UI_MSG_ITEM_SALVAGE_START, UI_MSG_ITEM_SALVAGE_CLOSE})
                FrameRegisterMsg(m_view, msg);
        });
    }
    void CleanUp() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        ItemCliReset();
        m_prefs.Stop();
    }
    // A window of the view at a size, laid out.
    HFrame Window(FrameProc proc, uint32_t code, void* param) {
        HFrame w = 0;
        m_env.Run([&] {
            w = FrameCreate(m_view, 0, code, proc, param, nullptr);
            FrameSetRect(w, {0, 0}, {400, 500});
            FrameLayoutRun();
        });
        return w;
    }
    // The items a bag window's (or pane's) slots show.
    std::vector<uint32_t> Shown(HFrame bag, size_t count) {
        std::vector<uint32_t> items;
        m_env.Run([&] {
            for (uint32_t n = 0; n < count; ++n)
                items.push_back(InvSlotGetState(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + n)).itemId);
        });
        return items;
    }
};

TEST_F(InvLinkTest, WindowsFollowTheServersInventory) {
    // Two carried bags with a sword and ten of a material, a storage pane, the auxiliary bag with a
    // reward, 100 gold carried and 500 stored.
    for (const Testing::ItemModelMsg& message :
         m_model.Begin(4, 4, {{2, 1, 50, 0}, {9, 10, 50, 1}}, 100, 500))
        Out(message);
    Out(m_model.AddBag(4, 7, STORAGE_BAG, 4));
    Out(m_model.AddBag(3, 0, AUX_BAG, 4));
    for (const Testing::ItemModelMsg& message : m_model.Put(9, 3, AUX_BAG, 0))
        Out(message);
    ASSERT_TRUE(Sync());
    const uint32_t sword = Model(50)[0], material = Model(50)[1], reward = Model(AUX_BAG)[0];
    ASSERT_TRUE(sword && material && reward);

    const HFrame first = Window(InvBagProc, 0, reinterpret_cast<void*>(uintptr_t(0)));
    const HFrame second = Window(InvBagProc, 1, reinterpret_cast<void*>(uintptr_t(1)));
    EXPECT_EQ(Model(50), Shown(first, 4));

    // The sword dropped on the second bag's third slot.
    m_env.Run([&] {
        InvSlotMove drop = {sword, 0};
        FrameNotify(FrameGetChild(second, INV_BAG_CHILD_FIRST_SLOT + 2), INV_SLOT_NOTIFY_MOVE, &drop,
                    nullptr);
    });
    ASSERT_TRUE(SyncUntil(
        [&] { return InvSlotGetState(FrameGetChild(second, INV_BAG_CHILD_FIRST_SLOT + 2)).itemId; }));
    EXPECT_EQ(Model(50), Shown(first, 4));
    EXPECT_EQ(Model(51), Shown(second, 4));
    EXPECT_EQ(sword, Model(51)[2]);

    // The material dropped on the storage pane's tab goes into its first free slot.
    static const uint32_t plain[2] = {0, 0};
    const HFrame storage = Window(InvAccountProc, 2, const_cast<uint32_t*>(plain));
    HFrame pane = 0;
    m_env.Run([&] {
        const HFrame pages = FrameGetChild(storage, INV_ACCOUNT_CHILD_PAGES);
        pane = FrameGetChild(pages, 0);
        int32_t accept = 0;
        FrameDragTargetMsg drop = {0, 0, INV_DRAG_ITEM, &material, &accept, 0, 0};
        Testing::SendFrameSystemMsg(FrameGetChild(pages, ~0u), FRAME_MSG_DROP, &drop);
    });
    ASSERT_TRUE(pane);
    ASSERT_TRUE(SyncUntil(
        [&] { return InvSlotGetState(FrameGetChild(pane, INV_BAG_CHILD_FIRST_SLOT)).itemId != 0; }));
    EXPECT_EQ(Model(STORAGE_BAG), Shown(pane, 4));
    EXPECT_EQ(material, Model(STORAGE_BAG)[0]);
    EXPECT_EQ(Model(50), Shown(first, 4));

    // 40 gold deposited through the amount dialog: both totals move, as the model's do.
    m_env.Run([&] {
        FrameNotify(FrameGetChild(storage, INV_ACCOUNT_CHILD_DEPOSIT), CTL_BTN_NOTIFY_CLICKED, nullptr,
                    nullptr);
        const HFrame ask = FrameGetChild(storage, INV_ACCOUNT_CHILD_DEPOSIT_AMOUNT);
        ASSERT_TRUE(ask);
        uint32_t amount = 40;
        FrameNotify(ask, GM_GOLD_SPLIT_NOTIFY_AMOUNT, &amount, nullptr);
    });
    ASSERT_TRUE(SyncUntil([] { return ItemCliGetGold() == 60; }));
    m_env.Run([&] {
        std::lock_guard<std::mutex> guard(m_lock);
        EXPECT_EQ(m_model.Gold(), ItemCliGetGold());
        EXPECT_EQ(m_model.StorageGold(), ItemCliGetStorageGold());
        EXPECT_EQ(540u, ItemCliGetStorageGold());
    });

    // The reward taken over: it lands in the first free carried slot and the window closes.
    const HFrame aux = Window(InvAuxiliaryProc, 3, nullptr);
    m_env.Run([&] {
        FrameNotify(FrameGetChild(aux, INV_AUX_CHILD_ACCEPT), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    });
    ASSERT_TRUE(SyncUntil([&] { return !FrameIsValid(aux); }));
    EXPECT_EQ(Model(50), Shown(first, 4));
    EXPECT_EQ(reward, Model(50)[0]);
    EXPECT_TRUE(Model(AUX_BAG) == std::vector<uint32_t>(4, 0));
}

// A bag item dropped on an empty place of the bag bar becomes that bag; dropped again on another
// empty place the bag moves there, and on a place with a bag it goes into that bag as an item. A
// kit used on a sword brings a component: cancelled, then chosen in the salvage window; on a
// crafted item without components the materials. After each step the windows and the client's
// bags equal the model's.
TEST_F(InvLinkTest, BagsAndSalvageFollowTheServersInventory) {
    constexpr uint32_t SWORD = 2, BAG = ITEM_TYPE_BAG, KIT = 6;
    for (const Testing::ItemModelMsg& message :
         m_model.Begin(4, 4, {{SWORD, 1, 50, 0}, {BAG, 1, 50, 1}, {KIT, 2, 50, 2}}, 100, 0))
        Out(message);
    for (const Testing::ItemModelMsg& message : m_model.Put(SWORD, 1, 51, 0, 7))
        Out(message);
    ASSERT_TRUE(Sync());
    const uint32_t sword = Model(50)[0], bagItem = Model(50)[1], kit = Model(50)[2], crafted = Model(51)[0];
    ASSERT_TRUE(sword && bagItem && kit && crafted);
    const HFrame first = Window(InvBagProc, 0, reinterpret_cast<void*>(uintptr_t(0)));
    const HFrame second = Window(InvBagProc, 1, reinterpret_cast<void*>(uintptr_t(1)));
    const HFrame bar = Window(InvBagsProc, 2, nullptr);
    const auto dropOnBar = [&](uint32_t position, uint32_t item) {
        m_env.Run([&] {
            InvSlotMove drop = {item, 0};
            FrameNotify(FrameGetChild(bar, position), INV_SLOT_NOTIFY_MOVE, &drop, nullptr);
        });
    };
    const auto carried = [&](uint32_t bagSlot) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_model.CarriedBagId(bagSlot);
    };

    SCOPED_TRACE("the bag item onto the bar's third place");
    dropOnBar(2, bagItem);
    ASSERT_TRUE(SyncUntil([&] { return ItemCliGetBagItemId(2) == bagItem; }));
    const uint32_t bagId = carried(2);
    ASSERT_NE(0u, bagId);
    EXPECT_EQ(Model(50), Shown(first, 4));
    EXPECT_EQ(0u, Model(50)[1]);
    const HFrame third = Window(InvBagProc, 3, reinterpret_cast<void*>(uintptr_t(2)));
    EXPECT_EQ(Model(bagId), Shown(third, Testing::ItemModel::BAG_ITEM_SIZE));

    SCOPED_TRACE("the bag onto the fourth place");
    dropOnBar(3, bagItem);
    ASSERT_TRUE(SyncUntil([&] { return ItemCliGetBagItemId(3) == bagItem; }));
    m_env.Run([&] { EXPECT_EQ(0u, ItemCliGetBagItemId(2)); });
    EXPECT_EQ((std::vector<uint32_t>{0, bagId}), (std::vector<uint32_t>{carried(2), carried(3)}));

    SCOPED_TRACE("the empty bag onto the second bag's place: it goes into that bag as an item");
    dropOnBar(1, bagItem);
    ASSERT_TRUE(SyncUntil([&] { return ItemCliGetBagItemId(3) == 0; }));
    EXPECT_EQ(0u, carried(3));
    EXPECT_EQ(Model(51), Shown(second, 4));
    EXPECT_EQ(bagItem, Model(51)[1]) << "the second bag's first free slot";

    // The kit on an item, as a kit dropped on its slot starts it: the window opens with the choices.
    const auto salvage = [&](uint32_t target) {
        m_env.Run([&] {
            const uint32_t started[2] = {target, kit};
            FrameBroadcastMsg(UI_MSG_INV_SALVAGE_STARTED, const_cast<uint32_t*>(started), nullptr);
            ItemCliUseToolOn(kit, INV, target);
        });
        return SyncUntil([&] { return FrameGetChild(m_view, SALVAGE_CODE) != 0; });
    };

    SCOPED_TRACE("the kit on the sword, cancelled: the components offered go, nothing else changes");
    ASSERT_TRUE(salvage(sword));
    const uint32_t offered = s_invLinkChoices[0];
    m_env.Run([&] {
        EXPECT_TRUE(ItemCliValidate(offered));
        const HFrame window = FrameGetChild(m_view, SALVAGE_CODE);
        FrameNotify(FrameGetChild(window, INV_SALVAGE_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, nullptr,
                    nullptr);
    });
    ASSERT_TRUE(SyncUntil([&] { return !ItemCliValidate(offered); }));
    EXPECT_EQ(Model(50), Shown(first, 4));
    m_env.Run([&] {
        EXPECT_EQ(2u, ItemCliGetQuantity(kit)) << "a cancel uses nothing";
        EXPECT_FALSE(FrameGetChild(m_view, SALVAGE_CODE));
    });

    SCOPED_TRACE("again, and its component chosen takes its place");
    ASSERT_TRUE(salvage(sword));
    m_env.Run([&] {
        const HFrame window = FrameGetChild(m_view, SALVAGE_CODE);
        const HFrame list = FrameGetChild(window, INV_SALVAGE_CHILD_LIST);
        ASSERT_TRUE(CtlFrameListGetItemFrameId(list, 0)) << "one component offered";
        EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 1));
        FrameNotify(list, 9, nullptr, nullptr);
        FrameNotify(FrameGetChild(window, INV_SALVAGE_CHILD_SALVAGE), CTL_BTN_NOTIFY_CLICKED, nullptr,
                    nullptr);
    });
    ASSERT_TRUE(SyncUntil([&] {
        const uint32_t shown = InvSlotGetState(FrameGetChild(first, INV_BAG_CHILD_FIRST_SLOT)).itemId;
        return shown && shown != sword;
    }));
    EXPECT_EQ(Model(50), Shown(first, 4));
    m_env.Run([&] {
        EXPECT_FALSE(ItemCliValidate(sword));
        EXPECT_EQ(1u, ItemCliGetQuantity(kit)) << "one use of two";
        EXPECT_FALSE(FrameGetChild(m_view, SALVAGE_CODE));
    });

    SCOPED_TRACE("the last of the kit on a crafted item without components: the materials");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Testing::ItemModel::SalvageYield yield;
        yield.components = 0;
        m_model.SetSalvageYield(yield);
    }
    ASSERT_TRUE(salvage(crafted));
    m_env.Run([&] {
        const HFrame window = FrameGetChild(m_view, SALVAGE_CODE);
        ASSERT_TRUE(
            CtlFrameListGetItemFrameId(FrameGetChild(window, INV_SALVAGE_CHILD_LIST), INV_SALVAGE_MATERIALS));
        FrameNotify(FrameGetChild(window, INV_SALVAGE_CHILD_SALVAGE), CTL_BTN_NOTIFY_CLICKED, nullptr,
                    nullptr);
    });
    ASSERT_TRUE(SyncUntil([&] { return !ItemCliValidate(kit); }));
    EXPECT_EQ(Model(50), Shown(first, 4));
    EXPECT_EQ(Model(51), Shown(second, 4));
    EXPECT_NE(0u, Model(51)[0]);
    EXPECT_NE(crafted, Model(51)[0]);
    m_env.Run([&] { EXPECT_FALSE(FrameGetChild(m_view, SALVAGE_CODE)); });
}

// What a hostile server might send while the windows are open: bags at slots past the table, of
// no size or huge, items into bags that do not exist, moves and swaps of unknown items, totals at
// the limits. The windows log and carry on; no assertion.
TEST_F(InvLinkTest, SoakOfBagItemAndGoldMessages) {
    for (const Testing::ItemModelMsg& message : m_model.Begin(4, 4, {{2, 1, 50, 0}}, 100, 0))
        Out(message);
    Out(m_model.AddBag(4, 7, STORAGE_BAG, 4));
    ASSERT_TRUE(Sync());
    const HFrame bag = Window(InvBagProc, 0, reinterpret_cast<void*>(uintptr_t(0)));
    static const uint32_t plain[2] = {0, 1};
    const HFrame storage = Window(InvAccountProc, 2, const_cast<uint32_t*>(plain));
    Window(InvAuxiliaryProc, 3, nullptr);
    constexpr uintptr_t HUGE_VALUE = 0xFFFFFFFFu;
    const std::vector<Values> hostile = {
        {319, INV, 4, 99, 71, 4, 0},
        {319, INV, 1, 0, 72, 0, 0},
        {319, INV, 1, 3, 73, 1000000, 0},
        {318, INV, 1, 999, 0},
        {350, 90, 1090, 2, 0, 0, 0, 0, 0, 10},
        {318, INV, 90, 999, 0},
        {318, INV, 90, 50, 99},
        {331, INV, 4242, 50, 1},
        {331, INV, 1, 50, HUGE_VALUE},
        {332, INV, 0, 99},
        {332, INV, 99, 7},
        {333, INV, 4242},
        {349, 0, 4242},
        {313, 90, 0},
        {320, INV, HUGE_VALUE},
        {321, INV, HUGE_VALUE},
        {335, INV, HUGE_VALUE},
        {336, INV, HUGE_VALUE},
        {338, INV, 1, 4242},
        {319, INV, 3, 0, 56, 0, 0},
        {326, INV, 99, 74, 4, 4242},
        {326, INV, 2, 75, 0, 4242},
        {326, INV, 3, 76, 4, 90},
        {332, INV, 3, 2},
        {356},
    };
    for (const Values& message : hostile)
        m_session->SendValues(message.data(), uint32_t(message.size()));
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_TRUE(FrameIsValid(bag));
        EXPECT_TRUE(FrameIsValid(storage));
        FrameLayoutRun();
    });
    // The link still serves: a move asked for now is answered and shown.
    const uint32_t sword = Model(50)[0];
    m_env.Run([&] {
        if (FrameIsValid(bag) && ItemCliValidate(sword)) {
            InvSlotMove drop = {sword, 0};
            FrameNotify(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 3), INV_SLOT_NOTIFY_MOVE, &drop,
                        nullptr);
        }
    });
    ASSERT_TRUE(SyncUntil([&] {
        return FrameIsValid(bag) &&
               InvSlotGetState(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 3)).itemId == sword;
    }));
    EXPECT_EQ(Model(50), Shown(bag, 4));
}

}  // namespace InvLinkTestLocal
