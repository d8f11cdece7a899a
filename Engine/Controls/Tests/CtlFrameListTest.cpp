/*
 * Builds frame lists of items with chosen codes and heights, then checks where the items land, how
 * they are found, moved and sorted, what the parent hears and how the selection moves. List makes
 * a 100 by 100 list, Add puts in a spy item, and Order reads the codes back through the list's own
 * relations. Rectangles are checked after a Tick, since layout runs there, while order and
 * notifications are checked straight after the call. Sorting is also compared, question by
 * question, with a plain merge that shares its log and answer function through globals.
 */
#include "Engine/Controls/Tests/CtlFixture.h"

#include <algorithm>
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
        // Each step passes the code found last as the sibling and receives the next code in the
        // same variable. A returned frame of 0 ends the walk, so an empty list gives an empty
        // vector.
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }
    // Items of the same ten are equal.
    static int32_t ByTens(HFrame a, HFrame b) {
        // Codes 40 and 41 both divide to 4 and compare as 0. Each quotient is made signed before
        // the subtraction, so a smaller first item gives a negative result instead of a wrapped
        // one.
        return int32_t(FrameGetChildCode(a) / 10) - int32_t(FrameGetChildCode(b) / 10);
    }
};

TEST_F(CtlFrameListTest, ItemsStackFromTheTopInChildOrder) {
    const HFrame list = List();
    const HFrame a = Add(list, 1, 10);
    const HFrame b = Add(list, 2, 20);
    const HFrame c = Add(list, 3, 30);
    Tick();
    // Y grows upwards, so the first item touches the top edge at 100. Heights 10, 20 and 30 put
    // the lower edges at 90, 70 and 40, and sum to the measured height of 60.
    EXPECT_EQ((Rect{0, 90, 100, 100}), FrameGetFrameRect(a));
    EXPECT_EQ((Rect{0, 70, 100, 90}), FrameGetFrameRect(b));
    EXPECT_EQ((Rect{0, 40, 100, 70}), FrameGetFrameRect(c));
    Rect rect = {};
    CtlFrameListGetItemRect(list, 2, &rect);
    EXPECT_EQ((Rect{0, 70, 100, 90}), rect);
    EXPECT_EQ((Vec2{100, 60}), Measure(list, {100, 500})) << "the available width";
    CtlFrameListShowItem(list, 2, false);
    Tick();
    // Without the item of height 20, the third one starts at 90 and the measured height drops to
    // 10 + 30 = 40.
    EXPECT_EQ((Rect{0, 60, 100, 90}), FrameGetFrameRect(c)) << "hidden items take no room";
    EXPECT_FALSE(CtlFrameListIsItemShown(list, 2));
    EXPECT_EQ((Vec2{100, 40}), Measure(list, {100, 500}));

    const HFrame all = List(CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN | CTL_FRAMELIST_STYLE_MEASURE_WIDEST);
    Add(all, 1, 10);
    Add(all, 7, 20);
    const HFrame last = Add(all, 3, 30);
    CtlFrameListShowItem(all, 7, false);
    Tick();
    // The hidden item still takes its 20, so the last one spans 70 down to 40. It counts for the
    // width too: the widest of 1, 7 and 3 is the hidden 7.
    EXPECT_EQ((Rect{0, 40, 100, 70}), FrameGetFrameRect(last)) << "room kept for the hidden item";
    EXPECT_EQ((Vec2{7, 60}), Measure(all, {100, 500})) << "as wide as the widest";
    EXPECT_FALSE(CtlMsgGet93(all));
    CtlMsgSignal86(all);
    EXPECT_TRUE(CtlMsgGet93(all));
}

TEST_F(CtlFrameListTest, RelationsFindAndMoveItems) {
    const HFrame list = List();
    // An empty list answers 0 for both ends instead of asserting, and accepts a null output
    // pointer.
    EXPECT_EQ(0u, CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr));
    EXPECT_EQ(0u, CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_LAST, 0, nullptr));
    for (uint32_t code : {1u, 2u, 3u, 4u})
        Add(list, code);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), Order(list));
    CtlFrameListMoveItem(list, 1, CTL_FRAMELIST_AFTER, 3);
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 1, 4}), Order(list));
    // From 2 3 1 4 the three moves give 4 2 3 1, then 4 3 1 2, then 4 1 3 2. The sibling code 0
    // goes unused for FIRST and LAST, as no item has that code.
    CtlFrameListMoveItem(list, 4, CTL_FRAMELIST_FIRST, 0);
    CtlFrameListMoveItem(list, 2, CTL_FRAMELIST_LAST, 0);
    CtlFrameListMoveItem(list, 1, CTL_FRAMELIST_BEFORE, 3);
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 3, 2}), Order(list));
    // In the order 4 1 3 2 this leaves 4 and 3 shown. After 4 the search skips 1 and finds 3;
    // after 3 only the hidden 2 is left, so the result is 0.
    CtlFrameListShowItem(list, 1, false);
    CtlFrameListShowItem(list, 2, false);
    uint32_t code = 0;
    CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_AFTER, 4, &code);
    EXPECT_EQ(3u, code) << "past the hidden item";
    EXPECT_EQ(0u, CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_AFTER, 3, &code));
    CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_LAST, 0, &code);
    EXPECT_EQ(3u, code) << "from the last item backwards";
    // A relation outside the known ones, an unknown sibling and an unknown item each assert; the
    // last argument is the text expected in the assertion.
    EXPECT_ASSERT(CtlFrameListGetRelativeItem(list, 4, 0, nullptr),
                  "No valid case for switch variable 'msg.relation'");
    EXPECT_ASSERT(CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, 9, nullptr), "siblingFrameId");
    EXPECT_ASSERT(CtlMsgSend88(list, 9), "itemFrameId");
    CtlMsgSend88(list, 3);
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(list, 3));
}

TEST_F(CtlFrameListTest, ASortHandlerKeepsOrderAndEqualItemsKeepTheirs) {
    const HFrame list = List();
    // The handler travels as an integer in the message value. Set on an empty list, it makes every
    // later Add insert at the sorted place.
    CtlMsgSend100(list, reinterpret_cast<uintptr_t>(ByTens));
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
    // Here the items are already in the list, so setting the handler has to sort them all at once.
    // Items of one ten keep the order they were added in: 21, 22, 23 stay in that sequence
    // although 11, 12 and 13 stood between them.
    CtlMsgSend100(stable, reinterpret_cast<uintptr_t>(ByTens));
    EXPECT_EQ((std::vector<uint32_t>{1, 11, 12, 13, 21, 22, 23, 31}), Order(stable)) << "a stable merge";
    // Puts one item out of place and sorts again, first with the message that names the item, then
    // with the one for the whole list. Both must restore the same order.
    CtlFrameListMoveItem(stable, 1, CTL_FRAMELIST_LAST, 0);
    CtlMsgSend97(stable, 1);
    EXPECT_EQ((std::vector<uint32_t>{1, 11, 12, 13, 21, 22, 23, 31}), Order(stable));
    CtlFrameListMoveItem(stable, 31, CTL_FRAMELIST_FIRST, 0);
    CtlMsgSignal96(stable);
    EXPECT_EQ((std::vector<uint32_t>{1, 11, 12, 13, 21, 22, 23, 31}), Order(stable));
}

// The whole-list sort against the plain form it stands for: the same bottom-up merge that moves
// each item inside the list as it goes. Both must ask the sort handler the same questions in the
// same order and leave the same order, whatever the handler answers (even answers that contradict
// each other), at every size around the merge's run boundaries.
namespace SortDiff {

// Every pair put to the handler, in order. It is a global because the handler is a plain function
// pointer and cannot carry a log; clear it before each sort that is to be compared.
std::vector<std::pair<HFrame, HFrame>> s_asked;
// Must be set before Ask is called, as Ask calls it without a check.
int32_t (*s_answer)(HFrame, HFrame);

int32_t Ask(HFrame a, HFrame b) {
    s_asked.emplace_back(a, b);
    return s_answer(a, b);
}

// Merges neighbouring runs of 1, 2, 4 and so on. With five items, run 1 merges positions 0-1 and
// 2-3 and leaves 4 alone, run 2 merges 0-3, and run 4 brings in the last item. Lists of 0 or 1
// items ask nothing.
void PlainMergeInPlace(std::vector<HFrame>* order) {
    const size_t n = order->size();
    for (size_t run = 1; run < n; run *= 2) {
        for (size_t start = 0; start + run < n; start += 2 * run) {
            size_t left = start, mid = start + run;
            const size_t end = std::min(start + 2 * run, n);
            while (left < mid && mid < end) {
                // Only a positive answer moves the right item, so equal items keep their order.
                if (Ask((*order)[left], (*order)[mid]) > 0) {
                    const HFrame item = (*order)[mid];
                    order->erase(order->begin() + std::ptrdiff_t(mid));
                    order->insert(order->begin() + std::ptrdiff_t(left), item);
                    // The insertion shifted the rest of the left run by one, so both indices
                    // advance and left points at the same item again. For 3 5 | 1 4, moving 1
                    // gives 1 3 5 4 with left = 1, still on the 3, and mid = 3 on the 4.
                    ++mid;
                }
                ++left;
            }
        }
    }
}

// A fixed hash of the two codes in their given order. The same question always gets the same
// answer, so both sorts can be compared, yet the answers follow no consistent ordering. Taken
// modulo 3 less 1, they are -1, 0 or 1.
uint32_t Mix(HFrame a, HFrame b) {
    uint32_t x = FrameGetChildCode(a) * 2654435761u ^ FrameGetChildCode(b) * 40503u;
    x ^= x >> 13;
    return x * 0x5bd1e995u;
}

}  // namespace SortDiff

TEST_F(CtlFrameListTest, TheWholeListSortAsksAndOrdersAsTheMergeInsideTheList) {
    struct Case {
        const char* name;
        int32_t (*answer)(HFrame, HFrame);
    };
    const Case cases[] = {
        {"by tens, many equal", [](HFrame a, HFrame b) { return ByTens(a, b); }},
        {"descending codes",
         [](HFrame a, HFrame b) { return int32_t(FrameGetChildCode(b)) - int32_t(FrameGetChildCode(a)); }},
        {"all equal", [](HFrame, HFrame) { return 0; }},
        {"always after", [](HFrame, HFrame) { return 1; }},
        {"contradicting answers", [](HFrame a, HFrame b) { return int32_t(SortDiff::Mix(a, b) % 3) - 1; }},
    };
    for (const Case& c : cases) {
        // Sizes on and next to powers of two, such as 8, 9, 16 and 17, cover full runs as well as
        // a short or missing last run.
        for (uint32_t n : {0u, 1u, 2u, 3u, 5u, 8u, 9u, 16u, 17u, 31u, 64u, 100u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << n << " items");
            const HFrame list = List();
            std::vector<HFrame> plain;
            // Gives scattered but distinct codes: 37 and 101 share no factor and i stays below
            // 101, so the remainders differ. For i = 0 and 1 the codes are 12 and 1049. No handler
            // is set yet, so plain holds the same starting order as the list.
            for (uint32_t i = 0; i < n; ++i)
                plain.push_back(Add(list, 1 + (i * 37 + 11) % 101 + 1000 * (i % 4)));
            SortDiff::s_answer = c.answer;
            SortDiff::s_asked.clear();
            SortDiff::PlainMergeInPlace(&plain);
            const auto plainAsked = SortDiff::s_asked;
            SortDiff::s_asked.clear();
            // Setting the handler triggers the sort within this call, so the log must be empty
            // just before it and holds exactly the list's questions just after.
            CtlMsgSend100(list, reinterpret_cast<uintptr_t>(SortDiff::Ask));
            EXPECT_EQ(plainAsked, SortDiff::s_asked) << "the same questions in the same order";
            std::vector<HFrame> sorted;
            // Reads the order from the frame tree itself rather than through the list's messages,
            // and compares handles, not codes.
            for (HFrame item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item))
                sorted.push_back(item);
            EXPECT_EQ(plain, sorted);
            FrameDestroy(list);
        }
    }
}

// Layout and measure handlers given through the shared senders replace the stacking.
struct Handled {
    // Static because the handlers are plain functions. Each holds the number of items its handler
    // was given in its latest call.
    static inline size_t laidOut = 0, measured = 0;
    static void Layout(TArray<HFrame>* items, const FrameSizeMsg* size) {
        laidOut = items->Count();
        for (HFrame item : *items)
            FrameSetRect(item, {0, 0}, {size->width / 2, size->height / 2});
    }
    static void Measure(TArray<HFrame>* items, FrameMeasureMsg* measure) {
        measured = items->Count();
        *measure->result = {7, 11};
    }
};

TEST_F(CtlFrameListTest, LayoutAndMeasureHandlersTakeOver) {
    const HFrame list = List();
    const HFrame a = Add(list, 1);
    Add(list, 2);
    CtlFrameListShowItem(list, 2, false);
    CtlMsgSend98(list, reinterpret_cast<uintptr_t>(Handled::Layout));
    CtlMsgSend99(list, reinterpret_cast<uintptr_t>(Handled::Measure));
    // The layout handler gives each item half of the list's size at the origin, hence {0, 0, 50,
    // 50} instead of a strip at the top.
    Tick();
    EXPECT_EQ(1u, Handled::laidOut) << "only the shown items";
    EXPECT_EQ((Rect{0, 0, 50, 50}), FrameGetFrameRect(a));
    EXPECT_EQ((Vec2{7, 11}), Measure(list, {100, 500}));
    EXPECT_EQ(1u, Handled::measured);
    // A handler value of 0 removes the layout handler, so the next Tick stacks the shown item at
    // the top again.
    CtlMsgSend98(list, 0);
    Tick();
    EXPECT_EQ((Rect{0, 90, 100, 100}), FrameGetFrameRect(a)) << "stacked again without a handler";
}
TEST_F(CtlFrameListTest, ItemNotificationsReachTheParentAsSeven) {
    const HFrame list = List();
    const HFrame item = Add(list, 5);
    std::vector<CtlFrameListNotify> records;
    // Copies each record while the notification is being delivered, so the checks below do not
    // depend on how long the sender keeps it.
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&records](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM)
            records.push_back(*static_cast<const CtlFrameListNotify*>(notify->data));
        return false;
    });
    // The list wraps the item's notification: the parent gets the list's own id, and the record
    // carries the item, its code 5, the original id 12 and the untouched data value 3.
    FrameNotify(item, 12, reinterpret_cast<void*>(3), nullptr);
    Child(item, 0, 0, 1, 1);  // code 2 inside the item stays there
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(item, records[0].childId);
    EXPECT_EQ(5u, records[0].childCode);
    EXPECT_EQ(12u, records[0].notifyId);
    EXPECT_EQ(reinterpret_cast<void*>(3), records[0].data);
}

// In the pairs the parent hears, 9 reports a selected code, 8 a cleared one and 7 wraps an item's
// own notification. A change of selection reports the clearing first.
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
    // This value is the address of a record and differs between runs, so it is zeroed before the
    // comparison.
    heard[2].second = 0;  // the activation's record
    EXPECT_EQ((Pairs{{8, 1}, {9, 3}, {7, 0}}), heard) << "cleared, selected, then the item's activation";
    uint32_t code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(3u, code);
    uint32_t selected = 0;
    Send(third, 90, nullptr, &selected);
    EXPECT_EQ(1u, selected);
    // The order is 1 2 3 4 with 3 selected. Removing 3 selects the following 4; removing 4 leaves
    // nothing after it, so the selection goes back to 2.
    CtlMsgSend88(list, 3);
    EXPECT_EQ((Pairs{{8, 3}, {9, 4}}), Heard()) << "the next shown item";
    CtlMsgSend88(list, 4);
    EXPECT_EQ((Pairs{{8, 4}, {9, 2}}), Heard()) << "at the end: the previous one";
    // Only 1 and 2 remain. With 1 hidden, disabling the selected 2 finds no neighbour to take
    // over, and the selection is cleared without a new one.
    CtlFrameListShowItem(list, 1, false);
    FrameEnable(CtlFrameListGetItemFrameId(list, 2), false);
    EXPECT_EQ((Pairs{{8, 2}}), Heard()) << "no shown neighbour: cleared";
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    // Selecting a hidden item or an unknown code asserts, so a caller has to show an item before
    // selecting it.
    EXPECT_ASSERT(CtlMsgSend104(list, 1), "FrameIsShown(itemFrameId)");
    EXPECT_ASSERT(CtlMsgSend104(list, 9), "itemFrameId");
    CtlFrameListShowItem(list, 1, true);
    CtlMsgSend104(list, 1);
    EXPECT_EQ((Pairs{{9, 1}}), Heard());
    CtlMsgSignal102(list);
    EXPECT_EQ((Pairs{{8, 1}}), Heard()) << "cleared on request";
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));

    const HFrame plain = List(0, CtlFrameListSelectProc);
    CtlFrameListAddItem(plain, 0, 1, CtlTextSelectableProc, nullptr);
    CtlFrameListAddItem(plain, 0, 2, CtlTextSelectableProc, nullptr);
    CtlMsgSend104(plain, 2);
    // Drops the notification from selecting 2, so the next check sees only what the removal
    // causes. Item 1 is still shown but is not selected in its place.
    Heard();
    CtlMsgSend88(plain, 2);
    EXPECT_EQ((Pairs{{8, 2}}), Heard()) << "without the style the selection is cleared";
}

}  // namespace
