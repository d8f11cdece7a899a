#include "Engine/Controls/Tests/CtlFixture.h"

#include <vector>

namespace {

using CtlTesting::CtlTest;
using Pairs = std::vector<std::pair<uint32_t, intptr_t>>;

class CtlFrameListTest : public CtlTest {
protected:
    HFrame List(uint32_t styles = 0, FrameProc proc = CtlFrameListProc) {
        return Control(proc, styles, {0, 0, 100, 100});
    }
    // An item of the given height, as wide as its code.
    HFrame Add(HFrame list, uint32_t code, float height = 10) {
        const HFrame item = CtlFrameListAddItem(list, 0, code, Testing::CFrameSpy::Proc(1), nullptr);
        Wants(item, {float(code), height});
        return item;
    }
    std::vector<uint32_t> Order(HFrame list) {
        std::vector<uint32_t> codes;
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }
    // Items of the same ten are equal.
    static int32_t ByTens(HFrame a, HFrame b) {
        return int32_t(FrameGetChildCode(a) / 10) - int32_t(FrameGetChildCode(b) / 10);
    }
};

TEST_F(CtlFrameListTest, ItemsStackFromTheTopInChildOrder) {
    const HFrame list = List();
    const HFrame a = Add(list, 1, 10);
    const HFrame b = Add(list, 2, 20);
    const HFrame c = Add(list, 3, 30);
    Tick();
    EXPECT_EQ((Rect{0, 90, 100, 100}), FrameGetFrameRect(a));
    EXPECT_EQ((Rect{0, 70, 100, 90}), FrameGetFrameRect(b));
    EXPECT_EQ((Rect{0, 40, 100, 70}), FrameGetFrameRect(c));
    Rect rect = {};
    CtlFrameListGetItemRect(list, 2, &rect);
    EXPECT_EQ((Rect{0, 70, 100, 90}), rect);
    EXPECT_EQ((Vec2{100, 60}), Measure(list, {100, 500})) << "the available width";
    CtlFrameListShowItem(list, 2, false);
    Tick();
    EXPECT_EQ((Rect{0, 60, 100, 90}), FrameGetFrameRect(c)) << "hidden items take no room";
    EXPECT_FALSE(CtlFrameListIsItemShown(list, 2));
    EXPECT_EQ((Vec2{100, 40}), Measure(list, {100, 500}));

    const HFrame all = List(CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN | CTL_FRAMELIST_STYLE_MEASURE_WIDEST);
    Add(all, 1, 10);
    Add(all, 7, 20);
    const HFrame last = Add(all, 3, 30);
    CtlFrameListShowItem(all, 7, false);
    Tick();
    EXPECT_EQ((Rect{0, 40, 100, 70}), FrameGetFrameRect(last)) << "room kept for the hidden item";
    EXPECT_EQ((Vec2{7, 60}), Measure(all, {100, 500})) << "as wide as the widest";
    EXPECT_FALSE(CtlFrameListIsEmpty(all));
    CtlFrameListClear(all);
    EXPECT_TRUE(CtlFrameListIsEmpty(all));
}

TEST_F(CtlFrameListTest, RelationsFindAndMoveItems) {
    const HFrame list = List();
    EXPECT_EQ(0u, CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr));
    EXPECT_EQ(0u, CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_LAST, 0, nullptr));
    for (uint32_t code : {1u, 2u, 3u, 4u})
        Add(list, code);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), Order(list));
    CtlFrameListMoveItem(list, 1, CTL_FRAMELIST_AFTER, 3);
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 1, 4}), Order(list));
    CtlFrameListMoveItem(list, 4, CTL_FRAMELIST_FIRST, 0);
    CtlFrameListMoveItem(list, 2, CTL_FRAMELIST_LAST, 0);
    CtlFrameListMoveItem(list, 1, CTL_FRAMELIST_BEFORE, 3);
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 3, 2}), Order(list));
    CtlFrameListShowItem(list, 1, false);
    CtlFrameListShowItem(list, 2, false);
    uint32_t code = 0;
    CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_AFTER, 4, &code);
    EXPECT_EQ(3u, code) << "past the hidden item";
    EXPECT_EQ(0u, CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_AFTER, 3, &code));
    CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_LAST, 0, &code);
    EXPECT_EQ(3u, code) << "from the last item backwards";
    EXPECT_ASSERT(CtlFrameListGetRelativeItem(list, 4, 0, nullptr),
                  "No valid case for switch variable 'msg.relation'");
    EXPECT_ASSERT(CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, 9, nullptr), "siblingFrameId");
    EXPECT_ASSERT(CtlFrameListRemoveItem(list, 9), "itemFrameId");
    CtlFrameListRemoveItem(list, 3);
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(list, 3));
}

TEST_F(CtlFrameListTest, ASortHandlerKeepsOrderAndEqualItemsKeepTheirs) {
    const HFrame list = List();
    CtlFrameListSetSortHandler(list, ByTens);
    for (uint32_t code : {60u, 50u, 40u, 30u, 20u, 10u})
        Add(list, code);
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 30, 40, 50, 60}), Order(list))
        << "added in reverse, kept sorted";
    Add(list, 41);
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 30, 40, 41, 50, 60}), Order(list)) << "after its equal";
    Add(list, 5);
    Add(list, 99);
    EXPECT_EQ((std::vector<uint32_t>{5, 10, 20, 30, 40, 41, 50, 60, 99}), Order(list));

    const HFrame stable = List();
    for (uint32_t code : {21u, 11u, 22u, 12u, 31u, 13u, 23u, 1u})
        Add(stable, code);
    CtlFrameListSetSortHandler(stable, ByTens);
    EXPECT_EQ((std::vector<uint32_t>{1, 11, 12, 13, 21, 22, 23, 31}), Order(stable)) << "a stable merge";
    CtlFrameListMoveItem(stable, 1, CTL_FRAMELIST_LAST, 0);
    CtlFrameListSortItem(stable, 1);
    EXPECT_EQ((std::vector<uint32_t>{1, 11, 12, 13, 21, 22, 23, 31}), Order(stable));
    CtlFrameListMoveItem(stable, 31, CTL_FRAMELIST_FIRST, 0);
    CtlFrameListSort(stable);
    EXPECT_EQ((std::vector<uint32_t>{1, 11, 12, 13, 21, 22, 23, 31}), Order(stable));
}

TEST_F(CtlFrameListTest, ItemNotificationsReachTheParentAsSeven) {
    const HFrame list = List();
    const HFrame item = Add(list, 5);
    std::vector<CtlFrameListNotify> records;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&records](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM)
            records.push_back(*static_cast<const CtlFrameListNotify*>(notify->data));
        return false;
    });
    FrameNotify(item, 12, reinterpret_cast<void*>(3), nullptr);
    Child(item, 0, 0, 1, 1);  // code 2 inside the item stays there
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(item, records[0].childId);
    EXPECT_EQ(5u, records[0].childCode);
    EXPECT_EQ(12u, records[0].notifyId);
    EXPECT_EQ(reinterpret_cast<void*>(3), records[0].data);
}

TEST_F(CtlFrameListTest, TheSelectionGivesWayToANeighbour) {
    const HFrame list =
        List(CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR | CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc);
    auto add = [&](uint32_t code) {
        return CtlFrameListAddItem(list, 0, code, CtlTextSelectableProc, nullptr);
    };
    add(1);
    EXPECT_EQ((Pairs{{9, 1}}), Heard()) << "the first item added is selected";
    add(2);
    const HFrame third = add(3);
    add(4);
    Heard();
    Mouse(third, FRAME_MSG_MOUSE_DOWN, 1, 1);
    Pairs heard = Heard();
    ASSERT_EQ(3u, heard.size());
    heard[2].second = 0;  // the activation's record
    EXPECT_EQ((Pairs{{8, 1}, {9, 3}, {7, 0}}), heard) << "cleared, selected, then the item's activation";
    uint32_t code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(3u, code);
    uint32_t selected = 0;
    Send(third, 90, nullptr, &selected);
    EXPECT_EQ(1u, selected);
    CtlFrameListRemoveItem(list, 3);
    EXPECT_EQ((Pairs{{8, 3}, {9, 4}}), Heard()) << "the next shown item";
    CtlFrameListRemoveItem(list, 4);
    EXPECT_EQ((Pairs{{8, 4}, {9, 2}}), Heard()) << "at the end: the previous one";
    CtlFrameListShowItem(list, 1, false);
    FrameEnable(CtlFrameListGetItemFrameId(list, 2), false);
    EXPECT_EQ((Pairs{{8, 2}}), Heard()) << "no shown neighbour: cleared";
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    EXPECT_ASSERT(CtlFrameListSelect(list, 1), "FrameIsShown(itemFrameId)");
    EXPECT_ASSERT(CtlFrameListSelect(list, 9), "itemFrameId");

    const HFrame plain = List(0, CtlFrameListSelectProc);
    CtlFrameListAddItem(plain, 0, 1, CtlTextSelectableProc, nullptr);
    CtlFrameListAddItem(plain, 0, 2, CtlTextSelectableProc, nullptr);
    CtlFrameListSelect(plain, 2);
    Heard();
    CtlFrameListRemoveItem(plain, 2);
    EXPECT_EQ((Pairs{{8, 2}}), Heard()) << "without the style the selection is cleared";
}

}  // namespace
