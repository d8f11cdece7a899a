// The bag window over the item client: the grid a bag's size and styles give, the slots following
// the client's placements, resizes and swaps, and the slots' drops and double-clicks turned into
// move requests, uses and bag equips.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"

#include <gtest/gtest.h>

#include <vector>

namespace invbagtest {

using GmItemTesting::INV;

TEST(InvBagGridTest, ColumnsRowsAndSizes) {
    struct Row {
        uint32_t count, styles;
        float width;
        uint32_t before;
        bool mobile;
        uint32_t columns, offset;
        float margin;
        uint32_t rows;
        Vec2 size;
    };
    // Columns are 41 apart and rows 50. A plain grid of n columns is 41n + 6 wide, so five give
    // 211, and two rows give 2 * 50 + 6 = 106. With the fit style a width of 400 holds nine
    // columns (375), since a tenth would need 416. After 7 earlier slots a continuous bag starts
    // at column 7 mod 5 = 2: its first 3 slots finish that row, so 10 slots leave 7 for two new
    // rows and 3 slots leave none.
    const Row rows[] = {
        {0, 0, 0, 0, false, 5, 0, 4, 0, {211, 1}},  // an empty bag is one unit high
        {5, 0, 0, 0, false, 5, 0, 4, 1, {211, 56}},
        {6, 0, 0, 0, false, 5, 0, 4, 2, {211, 106}},
        {20, 0, 0, 0, true, 5, 0, 4, 4, {211, 226}},  // the touch layout adds 20
        {12, INV_BAG_STYLE_FIT, 400, 0, false, 9, 0, 4, 2, {375, 106}},
        {12, INV_BAG_STYLE_FIT, 100, 0, false, 5, 0, 4, 3, {211, 156}},  // never fewer than five
        // The continuous grid: predecessors that fill whole rows start this bag at column 0 with
        // margin 2; otherwise it continues their last row and counts only the rows below it.
        {10, INV_BAG_STYLE_CONTINUOUS, 0, 20, false, 5, 0, 2, 2, {205, 100}},
        {10, INV_BAG_STYLE_CONTINUOUS, 0, 7, false, 5, 2, 0, 2, {205, 100}},
        {3, INV_BAG_STYLE_CONTINUOUS, 0, 7, false, 5, 2, 0, 0, {205, 1}},
    };
    for (const Row& r : rows) {
        const InvBagGrid g = InvBagGridOf({r.count, r.styles, r.width, r.before, r.mobile});
        EXPECT_EQ(r.columns, g.columns) << r.count << " " << r.styles;
        EXPECT_EQ(r.offset, g.offset) << r.count << " " << r.styles;
        EXPECT_FLOAT_EQ(r.margin, g.margin) << r.count << " " << r.styles;
        EXPECT_EQ(r.rows, g.rows) << r.count << " " << r.styles;
        EXPECT_FLOAT_EQ(r.size.x, g.size.x) << r.count << " " << r.styles;
        EXPECT_FLOAT_EQ(r.size.y, g.size.y) << r.count << " " << r.styles;
    }
    // Slots run from the top left, 41 across and 50 down; a continued row sits above the bag's
    // own rows.
    const InvBagGrid plain = InvBagGridOf({7, 0, 0, 0, false});
    // The third argument is the height the slots hang from, with y growing upwards: slot 0 has its
    // top at 106, and slot 5 opens the second row with its top at 106 - 50 = 56. Each slot covers
    // 39 x 48 of its 41 x 50 cell.
    const Rect first = InvBagSlotRect(plain, 0, 106, 1), sixth = InvBagSlotRect(plain, 5, 106, 1);
    EXPECT_EQ((std::vector<float>{4, 58, 43, 106}),
              (std::vector<float>{first.x0, first.y0, first.x1, first.y1}));
    EXPECT_EQ((std::vector<float>{4, 8, 43, 56}),
              (std::vector<float>{sixth.x0, sixth.y0, sixth.x1, sixth.y1}));
    const InvBagGrid continued = InvBagGridOf({10, INV_BAG_STYLE_CONTINUOUS, 0, 7, false});
    // With offset 2, slot 0 lies at x = 2 * 41 = 82 and its bottom is at 100, the bag's full
    // height, so it is drawn outside the bag's own area. Slot 3 is cell 2 + 3 = 5, which wraps to
    // column 0 of the first row below.
    const Rect lead = InvBagSlotRect(continued, 0, 100, 1), below = InvBagSlotRect(continued, 3, 100, 1);
    EXPECT_EQ((std::vector<float>{82, 100}), (std::vector<float>{lead.x0, lead.y0}));
    EXPECT_EQ((std::vector<float>{0, 50}), (std::vector<float>{below.x0, below.y0}));
}

TEST(InvBagGridTest, UseModeByItemType) {
    struct Row {
        uint32_t type, useKind, kind, cursor;
    };
    // For type 29 the use kind alone decides the outcome; the other types are tried with use kind
    // 0. A cursor of 0 goes with uses at once, with salvage and with items that have no use.
    const Row rows[] = {
        {8, 0, INV_DRAG_UPGRADE, GmArtFileId(0xB6D0, 0x0101)},
        {9, 0, INV_BAG_USE_AT_ONCE, 0},
        {43, 0, INV_BAG_USE_AT_ONCE, 0},
        {10, 0, INV_DRAG_DYE, GmArtFileId(0x2476, 0x0100)},
        {21, 0, INV_DRAG_USE, GmArtFileId(0x2476, 0x0100)},
        {29, 1, INV_DRAG_TOOL, GmArtFileId(0x5620, 0x0102)},
        {29, 2, INV_DRAG_SALVAGE, 0},
        {29, 6, INV_DRAG_SALVAGE, 0},
        {29, 7, INV_BAG_USE_AT_ONCE, 0},
        {29, 10, 0, 0},  // a tool without its use code does nothing
        {29, 4, INV_DRAG_TOOL, GmArtFileId(0xB6D0, 0x0101)},
        {2, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // Starting from 99 makes the rows that expect cursor 0 pass only if the function really
        // writes the 0.
        uint32_t cursor = 99;
        EXPECT_EQ(r.kind, InvBagUseDragKind(r.type, r.useKind, &cursor)) << r.type << " " << r.useKind;
        EXPECT_EQ(r.cursor, cursor) << r.type << " " << r.useKind;
    }
}

class InvBagTest : public GmItemTesting::ItemUiTest {
protected:
    static constexpr uint32_t BAG0 = 50, BAG1 = 51;
    void SetUp() override {
        ItemUiTest::SetUp();
        // Bag slot 0 gets a bag of seven slots and bag slot 1 one of three. Windows are opened by
        // bag slot, while items are placed by bag id.
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, BAG0, 7, 0}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 1, BAG1, 3, 0}));
        m_owner = FrameCreate(m_parent, 0, 5, Testing::CFrameSpy::Proc(0), nullptr, nullptr);
        FrameSetRect(m_owner, {0, 0}, {600, 400});
        spy.On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Ids below FRAME_NOTIFY_EX are left out, so m_notes holds just the notifications a
            // control defines for itself.
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return false;
            m_notes.push_back(notify->notifyId);
            return false;
        });
    }
    void TearDown() override {
        // The owner takes any bag window still open with it, and its spy captures this fixture, so
        // it goes before the base class tears down the rest.
        FrameDestroy(m_owner);
        ItemUiTest::TearDown();
    }
    // The item has to exist before message 318 can name it. The default type 2 has no use of its
    // own. A failed assertion here leaves only this helper, not the calling test.
    void Place(uint32_t item, uint32_t bagId, uint32_t slot, uint32_t quantity = 1, uint32_t type = 2) {
        MakeItem(item, 0, quantity, GmItemTesting::ICON_FILE, type);
        ASSERT_TRUE(m_items->Deliver({318, INV, item, bagId, slot}));
    }
    HFrame Bag(uint32_t bagSlot) {
        const HFrame bag =
            FrameCreate(m_owner, 0, 1, InvBagProc, reinterpret_cast<void*>(uintptr_t(bagSlot)), nullptr);
        // The window gets exactly the size it measures for itself, so its layout matches the grid
        // of its bag.
        FrameSetRect(bag, {0, 0}, FrameMeasure(bag, {600, 400}));
        Tick();
        return bag;
    }
    // Reads slot children by consecutive ids until one is missing, so the length of the result is
    // the slot count and a 0 marks an empty slot.
    std::vector<uint32_t> Shown(HFrame bag) {
        std::vector<uint32_t> items;
        for (uint32_t n = 0;; ++n) {
            const HFrame slot = FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + n);
            if (!slot)
                return items;
            items.push_back(GmCtlItemImageGetItem(slot));
        }
    }
    // Raises the notification from the slot child itself, so the bag window handles it as it would
    // a real drop or click, without any mouse input.
    void Notify(HFrame bag, uint32_t slot, uint32_t id, void* data) {
        FrameNotify(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + slot), id, data, nullptr);
    }
    HFrame m_owner = 0;
    std::vector<uint32_t> m_notes;
};

TEST_F(InvBagTest, SlotsFollowTheClient) {
    // Item 40 is there before the window opens and 41 comes after, which covers both the first
    // fill and later updates. Shown runs without a Tick, so the slots must change during the
    // delivery itself.
    Place(40, BAG0, 2);
    const HFrame bag = Bag(0);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 40, 0, 0, 0, 0}), Shown(bag));
    const Vec2 size = FrameMeasure(bag, {600, 400});
    EXPECT_EQ((std::vector<float>{211, 106}), (std::vector<float>{size.x, size.y}));

    // A move inside the bag, an item into the other bag's view, a removal.
    Place(41, BAG0, 6);
    ASSERT_TRUE(m_items->Deliver({331, INV, 40, BAG0, 4}));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 40, 0, 41}), Shown(bag));
    ASSERT_TRUE(m_items->Deliver({331, INV, 41, BAG1, 0}));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 40, 0, 0}), Shown(bag));

    // A resize makes the slots anew and tells the parent.
    ASSERT_TRUE(m_items->Deliver({329, INV, BAG0, 10}));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 40, 0, 0, 0, 0, 0}), Shown(bag));
    // Comparing the whole list also proves that the moves before sent no notification. Ten slots
    // still make two rows, so the notice is due even though the window's size stays the same.
    EXPECT_EQ(std::vector<uint32_t>{INV_BAG_NOTIFY_RESIZED}, m_notes);

    // Swapping the bag away closes the window.
    ASSERT_TRUE(m_items->Deliver({332, INV, 0, 1}));
    // The check waits for a Tick, so the window need not vanish within the delivery.
    Tick();
    EXPECT_FALSE(FrameIsValid(bag));
}

TEST_F(InvBagTest, DropsBecomeMoveRequestsSplittingOnlyStacks) {
    Place(40, BAG0, 0, 5);
    Place(41, BAG1, 0, 1);
    const HFrame bag = Bag(0);
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_ITEM_MOVE_REQUEST, 4);
    // Each move holds an item and a count, where 0 means the whole item. Taking 1 of the 5 in item
    // 40 is a split and keeps its count; taking 1 of the single item 41 is all of it, so the
    // request carries 0.
    InvSlotMove stack = {40, 1}, single = {41, 1}, whole = {40, 0};
    Notify(bag, 3, INV_SLOT_NOTIFY_MOVE, &stack);
    Notify(bag, 4, INV_SLOT_NOTIFY_MOVE, &single);
    Send(bag, INV_BAG_MSG_MOVE_IN, &whole);
    ASSERT_EQ(3u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{40, 0, 3, 1}), sink.Heard()[0].words);
    EXPECT_EQ((std::vector<uint32_t>{41, 0, 4, 0}), sink.Heard()[1].words);
    // A move into the window as a whole names no slot, so the request asks for any. The second
    // word is the bag slot, 0, not the bag id 50.
    EXPECT_EQ((std::vector<uint32_t>{40, 0, INV_SLOT_ANY, 0}), sink.Heard()[2].words);
}

TEST_F(InvBagTest, DoubleClickEquipsABagIntoAFreeSlot) {
    Place(45, BAG0, 1, 1, ITEM_TYPE_BAG);
    const HFrame bag = Bag(0);
    // Sent hands over the messages gathered so far and empties the list, so the count below covers
    // the double-click alone. The last check relies on the same emptying.
    m_items->Sent();
    Notify(bag, 1, INV_SLOT_NOTIFY_DOUBLE_CLICKED, nullptr);
    const std::vector<Testing::MsgPeerMessage> sent = m_items->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(107u, sent[0].id);
    // A double-click of an empty slot does nothing.
    Notify(bag, 0, INV_SLOT_NOTIFY_DOUBLE_CLICKED, nullptr);
    EXPECT_TRUE(m_items->Sent().empty());
}

}  // namespace invbagtest
