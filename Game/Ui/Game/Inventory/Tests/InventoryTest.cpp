// The inventory window over the item client: which bag opens on bar clicks, keys and the game
// view's veto, the remembered bag, swaps closing the open bag, the bag bar's drop rule, and the
// desktop stack from the roster at the top to the open bag at the bottom.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FrameSpy.h"

#include <gtest/gtest.h>

#include <vector>

namespace inventorytest {

using GmItemTesting::INV;

class InventoryTest : public GmItemTesting::ItemUiTest {
protected:
    static constexpr uint32_t EQUIP_BAG = 60;
    void SetUp() override {
        ItemUiTest::SetUp();
        MakeItem(70, 0, 1, GmItemTesting::ICON_FILE, ITEM_TYPE_BAG);
        MakeItem(71, 0, 1, GmItemTesting::ICON_FILE, ITEM_TYPE_BAG);
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 6, 0}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 1, 51, 4, 70}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 4, 54, 2, 71}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 2, 0, EQUIP_BAG, 9, 0}));
        PrefSetValue(INV_PREF_OPEN_BAG, 0);
        m_view = FrameCreate(m_parent, 0, 5, Testing::CFrameSpy::Proc(0), nullptr, nullptr);
        FrameSetRect(m_view, {0, 0}, {800, 700});
        spy.On(m_view, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return false;
            if (notify->notifyId == INV_NOTIFY_QUERY_VETO)
                *static_cast<uint32_t*>(notify->out) = m_veto;
            m_notes.push_back(notify->notifyId);
            return false;
        });
    }
    void TearDown() override {
        FrameDestroy(m_view);
        PrefSetValue(INV_PREF_OPEN_BAG, 0);
        ItemUiTest::TearDown();
    }
    HFrame Window(bool locked = false) {
        static const uint32_t lockedParam[1] = {1};
        const HFrame inv = FrameCreate(m_view, 0, 36, InventoryProc,
                                       locked ? const_cast<uint32_t*>(lockedParam) : nullptr, nullptr);
        FrameSetRect(inv, {0, 0}, {400, 650});
        Tick();
        return inv;
    }
    static uint32_t Open(HFrame inv) {
        uint32_t open = 0;
        FrameSendMsg(inv, INV_MSG_GET_OPEN_BAG, nullptr, &open);
        return open;
    }
    static void ClickBar(HFrame inv, uint32_t slot) {
        FrameNotify(FrameGetChild(FrameGetChild(inv, INV_CHILD_BAG_BAR), slot), INV_SLOT_NOTIFY_CLICKED,
                    nullptr, nullptr);
    }
    static uint32_t BarKind(HFrame inv, uint32_t slot) {
        return InvSlotGetState(FrameGetChild(FrameGetChild(inv, INV_CHILD_BAG_BAR), slot)).kind;
    }
    HFrame m_view = 0;
    uint32_t m_veto = 0;
    std::vector<uint32_t> m_notes;
};

TEST_F(InventoryTest, BarClicksOpenKeepAndCloseBags) {
    const HFrame inv = Window();
    EXPECT_EQ(INV_BAG_SLOT_NONE, Open(inv));
    EXPECT_EQ((std::vector<uint32_t>{10, 12, 11, 11, 12}),
              (std::vector<uint32_t>{BarKind(inv, 0), BarKind(inv, 1), BarKind(inv, 2), BarKind(inv, 3),
                                     BarKind(inv, 4)}));
    EXPECT_EQ(70u, InvSlotGetState(FrameGetChild(FrameGetChild(inv, INV_CHILD_BAG_BAR), 1)).itemId);

    m_notes.clear();
    ClickBar(inv, 1);
    EXPECT_EQ(1u, Open(inv));
    EXPECT_TRUE(FrameGetChild(inv, 1));
    EXPECT_EQ(INV_SLOT_KIND_OPEN_BAG, BarKind(inv, 1));
    EXPECT_EQ(2u, PrefGetValue(INV_PREF_OPEN_BAG));
    EXPECT_EQ((std::vector<uint32_t>{INV_NOTIFY_BAG_OPENING, INV_NOTIFY_BAG_OPENED}), m_notes);

    ClickBar(inv, 1);  // the open bag's slot keeps it open
    EXPECT_EQ(1u, Open(inv));
    ClickBar(inv, 3);  // an empty slot closes it
    EXPECT_EQ(INV_BAG_SLOT_NONE, Open(inv));
    EXPECT_FALSE(FrameGetChild(inv, 1));
    EXPECT_EQ(12u, BarKind(inv, 1));

    // Swapping the open bag closes it.
    ClickBar(inv, 0);
    ASSERT_EQ(0u, Open(inv));
    ASSERT_TRUE(m_items->Deliver({332, INV, 0, 1}));
    Tick();
    EXPECT_EQ(INV_BAG_SLOT_NONE, Open(inv));
    EXPECT_EQ(70u, InvSlotGetState(FrameGetChild(FrameGetChild(inv, INV_CHILD_BAG_BAR), 0)).itemId);
}

TEST_F(InventoryTest, RememberedBagVetoAndLock) {
    PrefSetValue(INV_PREF_OPEN_BAG, 2);
    const HFrame remembered = Window();
    EXPECT_EQ(1u, Open(remembered));
    FrameDestroy(remembered);

    // The game view's veto pins the usable-items bag.
    m_veto = 1;
    const HFrame pinned = Window();
    EXPECT_EQ(INV_BAG_SLOT_USABLES, Open(pinned));
    SendValue(pinned, INV_MSG_OPEN_BAG, 0);
    EXPECT_EQ(INV_BAG_SLOT_USABLES, Open(pinned));
    FrameDestroy(pinned);

    // A locked window ignores bag keys and bar clicks.
    m_veto = 0;
    PrefSetValue(INV_PREF_OPEN_BAG, 0);
    const HFrame locked = Window(true);
    FrameKeyMsg key = {INV_KEY_BAG_FIRST + 1, 0, 0};
    Send(locked, FRAME_MSG_KEY_DOWN, &key);
    ClickBar(locked, 0);
    EXPECT_EQ(INV_BAG_SLOT_NONE, Open(locked));
    const HFrame open = Window();
    Send(open, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_EQ(1u, Open(open));
    Send(open, FRAME_MSG_KEY_DOWN, &key);  // the open bag's key keeps it open
    EXPECT_EQ(1u, Open(open));
}

TEST_F(InventoryTest, BarDropRule) {
    MakeItem(72, 0, 1, GmItemTesting::ICON_FILE, ITEM_TYPE_BAG);  // a loose bag
    MakeItem(40, 0, 1, GmItemTesting::ICON_FILE, 2);
    MakeItem(41, 0, 1, GmItemTesting::ICON_FILE, 2);
    ASSERT_TRUE(m_items->Deliver({318, INV, 72, 50, 0}));
    ASSERT_TRUE(m_items->Deliver({318, INV, 40, 51, 0}));  // bag 1 now holds an item
    ASSERT_TRUE(m_items->Deliver({318, INV, 41, EQUIP_BAG, 2}));
    struct Row {
        uint32_t item, bar;
        InvBarDrop drop;
    };
    const Row rows[] = {
        {70, 2, {INV_BAR_DROP_MOVE_BAG, 1, 2}},              // a bag with items goes to the empty slot
        {70, 4, {INV_BAR_DROP_MOVE_BAG, 1, 4}},              // ...or is exchanged with the other bag
        {71, 1, {INV_BAR_DROP_EQUIP_BAG, 1, INV_SLOT_ANY}},  // an empty bag replaces a full one
        {72, 3, {INV_BAR_DROP_PUT_BAG, 3, 0}},               // a loose bag fills an empty slot
        {72, 0, {INV_BAR_DROP_MOVE_ITEM, 0, 0}},             // ...or goes into the bag there
        {41, 0, {INV_BAR_DROP_UNEQUIP, 2, 0}},               // worn armour comes off into the bag
        {40, 4, {INV_BAR_DROP_MOVE_ITEM, 4, 0}},
    };
    for (const Row& r : rows) {
        const InvBarDrop d = InvBagsDropRule(r.item, r.bar);
        EXPECT_EQ((std::vector<uint32_t>{r.drop.kind, r.drop.a, r.drop.b}),
                  (std::vector<uint32_t>{d.kind, d.a, d.b}))
            << r.item << " on " << r.bar;
    }
    // A single item asked to split moves whole.
    const HFrame inv = Window();
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_ITEM_MOVE_REQUEST, 4);
    InvSlotMove move = {40, 1};
    FrameNotify(FrameGetChild(FrameGetChild(inv, INV_CHILD_BAG_BAR), 4), INV_SLOT_NOTIFY_MOVE, &move,
                nullptr);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{40, 4, INV_SLOT_ANY, 0}), sink.Heard()[0].words);
}

// An item dragged from the backpack and held over the second bag's place in the bar opens that
// bag, the backpack staying behind hidden while the drag runs; when the drag ends, the backpack's
// frame goes (its slot's drag end is the one that asks for it) and the window goes on with the
// second bag open.
TEST_F(InventoryTest, ADragThatOpenedAnotherBagClosesItsOwnBagAsItEnds) {
    MakeItem(40, 0, 1, GmItemTesting::ICON_FILE, 2);
    ASSERT_TRUE(m_items->Deliver({318, INV, 40, 50, 0}));
    const HFrame inv = Window();
    ClickBar(inv, 0);
    Tick();
    const HFrame backpack = FrameGetChild(inv, 0);
    ASSERT_TRUE(backpack);
    const HFrame source = FrameGetChild(backpack, INV_BAG_CHILD_FIRST_SLOT);
    ASSERT_TRUE(source);
    const uint32_t dragged = 40;
    // Held over the second bag's place in the bar (its hover timer's notice).
    FrameNotify(FrameGetChild(FrameGetChild(inv, INV_CHILD_BAG_BAR), 1), INV_SLOT_NOTIFY_HOVERED,
                reinterpret_cast<void*>(uintptr_t(40)), nullptr);
    Tick();
    EXPECT_EQ(1u, Open(inv));
    ASSERT_TRUE(FrameIsValid(backpack)) << "the drag's source stays while the drag runs";
    EXPECT_FALSE(FrameIsShown(backpack));
    // The drag's end as the frame system tells its source.
    FrameDragSourceMsg end = {0, 0, INV_DRAG_ITEM, &dragged, 0, 0, 0};
    Testing::SendFrameSystemMsg(source, FRAME_MSG_DRAG_END, &end);
    Tick();
    EXPECT_FALSE(FrameIsValid(backpack)) << "the hidden backpack goes once the drag has ended";
    EXPECT_TRUE(FrameGetChild(inv, 1) && FrameIsShown(FrameGetChild(inv, 1)));
    EXPECT_EQ(1u, Open(inv));
}

// (The roster above them needs a controlled character: the Mesa frame shows it.)
TEST_F(InventoryTest, DesktopStackFromDividerToOpenBag) {
    const HFrame inv = Window();
    ClickBar(inv, 0);
    const Vec2 size = FrameMeasure(inv, {400, 650});
    FrameSetRect(inv, {0, 0}, size);
    Tick();
    std::vector<float> tops;
    for (const uint32_t code :
         {uint32_t(INV_CHILD_DIVIDER), uint32_t(INV_CHILD_EQUIPMENT), uint32_t(INV_CHILD_BAG_BAR), 0u}) {
        const Rect r = FrameGetFrameRect(FrameGetChild(inv, code));
        tops.push_back(r.y1);
    }
    for (size_t i = 1; i < tops.size(); ++i)
        EXPECT_LT(tops[i], tops[i - 1]) << i;
}

}  // namespace inventorytest
