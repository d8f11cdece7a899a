/*
 * Exercises a heap of pointers to items that carry their own link, a member holding the priority
 * and the item's index in the heap. The queue learns from a member pointer where that link is, and
 * the tests own the items. Inserts and removals must keep the stored indexes right, because an
 * item that is destroyed while queued takes itself out. A helper checks order and indexes after
 * such changes.
 */
#include "Base/Rtl/PriQ.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// With m_tag in front, the link isn't at the start of the item, so these tests rely on the queue
// applying the member's offset.
struct CItem {
    explicit CItem(uint32_t value) { m_priority.m_value = value; }
    uint32_t m_tag = 0;
    TPriority<uint32_t> m_priority;
};

// Here the link is the first member, and the order comes from CPriorityTime, which puts the
// earliest time on top.
struct CTimer {
    explicit CTimer(uint32_t due) { m_due.m_value = due; }
    CPriorityTime m_due;
};

using Queue = TPriQ<CItem, TPriority<uint32_t>>;

// The heap property and the stored indexes of every item.
void ExpectHeap(const Queue& queue) {
    for (uint32_t i = 0; i < queue.Count(); ++i) {
        EXPECT_EQ(i, queue[i]->m_priority.Index());
        EXPECT_TRUE(queue[i]->m_priority.IsLinked());
        // Item 0 has no parent. For i = 5 the parent is (5 - 1) / 2 = 2; equal priorities are
        // allowed.
        if (i) {
            EXPECT_GE(queue[(i - 1) / 2]->m_priority.m_value, queue[i]->m_priority.m_value) << i;
        }
    }
}

}  // namespace

TEST(PriQ, LargestFirstAcrossRandomInsertsAndRemovals) {
    Queue queue(&CItem::m_priority);
    std::vector<std::unique_ptr<CItem>> items;
    // A fixed seed repeats the same sequence on a given C library. 300 items with only 50 possible
    // values also guarantee ties.
    std::srand(7);
    for (int i = 0; i < 300; ++i)
        items.push_back(std::make_unique<CItem>(uint32_t(std::rand() % 50)));
    for (auto& item : items)
        queue.Insert(item.get());
    ExpectHeap(queue);
    // Remove from the middle now and then, as owners do when an item is cancelled.
    for (uint32_t i = 0; i < 40; ++i)
        queue.Remove(uint32_t(std::rand()) % queue.Count());
    // 40 of the 300 items are gone, so the count used as modulus above was never zero.
    ExpectHeap(queue);
    // The largest value lets the first popped item pass the comparison.
    uint32_t last = UINT32_MAX;
    while (CItem* top = queue.Pop()) {
        EXPECT_LE(top->m_priority.m_value, last);
        EXPECT_FALSE(top->m_priority.IsLinked());
        last = top->m_priority.m_value;
    }
    EXPECT_EQ(0u, queue.Count());
    EXPECT_EQ(nullptr, queue.Top());
}

TEST(PriQ, RemovingTheLastOrOnlyItemLeavesAValidHeap) {
    Queue queue(&CItem::m_priority);
    CItem only(5);
    queue.Insert(&only);
    EXPECT_EQ(&only, queue.Remove(0));
    EXPECT_EQ(0u, queue.Count());
    CItem a(9), b(5), c(7);
    queue.Insert(&a);
    queue.Insert(&b);
    queue.Insert(&c);
    // Item c is in the last place, so nothing has to move into the gap.
    EXPECT_EQ(&c, queue.Remove(2));
    ExpectHeap(queue);
    EXPECT_EQ(&a, queue.Top());
}

TEST(PriQ, AReplacementThatBeatsItsNewParentSiftsUp) {
    //        100
    //     50      90
    //   10  20  80  85
    Queue queue(&CItem::m_priority);
    std::vector<std::unique_ptr<CItem>> items;
    for (uint32_t v : {100u, 50u, 90u, 10u, 20u, 80u, 85u}) {
        items.push_back(std::make_unique<CItem>(v));
        queue.Insert(items.back().get());
    }
    // The values were inserted in heap order, so none moved and the indexes match the list above.
    EXPECT_EQ(50u, queue[1]->m_priority.m_value);
    queue.Remove(3);  // 85 replaces 10 below 50 and must rise above it
    EXPECT_EQ(85u, queue[1]->m_priority.m_value);
    EXPECT_EQ(50u, queue[3]->m_priority.m_value);
    ExpectHeap(queue);
}

TEST(PriQ, EqualItemsKeepSinkingOnRemoval) {
    Queue queue(&CItem::m_priority);
    CItem a(5), b(5), c(5), d(5);
    for (CItem* item : {&a, &b, &c, &d})
        queue.Insert(item);
    // d replaces a at the top and, on a tie, changes places with the chosen child.
    queue.Remove(0);
    // Of the equal children b and c the left one was chosen. At index 1 a heap of three has no
    // more children, so d stops there.
    EXPECT_EQ(&b, queue[0]);
    EXPECT_EQ(&d, queue[1]);
    ExpectHeap(queue);
}

TEST(PriQ, DestroyingAQueuedItemTakesItOut) {
    Queue queue(&CItem::m_priority);
    CItem a(1), c(3);
    queue.Insert(&a);
    {
        // b is below c in the heap when its scope ends, and its destructor must unlink it while
        // the queue lives on.
        CItem b(2);
        queue.Insert(&b);
        queue.Insert(&c);
        EXPECT_EQ(&c, queue.Top());
    }
    EXPECT_EQ(2u, queue.Count());
    ExpectHeap(queue);
    // Clear unlinks the items but leaves their lifetime to the test.
    queue.Clear();
    EXPECT_FALSE(a.m_priority.IsLinked());
    EXPECT_FALSE(c.m_priority.IsLinked());
}

TEST(PriQ, MisuseAsserts) {
    // Made without a member pointer, this queue can't find the link in an item.
    TPriQ<CItem, TPriority<uint32_t>> unset;
    CItem item(1);
    EXPECT_ASSERT(unset.Insert(&item), "m_linkOffset != LINK_OFFSET_UNINIT");
    Queue queue(&CItem::m_priority);
    queue.Insert(&item);
    EXPECT_ASSERT(queue.Insert(&item), "!priority->IsLinked()");
    EXPECT_ASSERT(queue.Remove(1), "index < m_count");
}

TEST(PriQ, DueTimesOrderAcrossTheClockWrap) {
    TPriQ<CTimer, CPriorityTime> queue(&CTimer::m_due);
    // Counting from early, middle is 0x11 ticks later and late 0x20, across the wrap. A plain
    // unsigned comparison would put early last.
    CTimer late(0x00000010), early(0xFFFFFFF0), middle(0x00000001);
    queue.Insert(&late);
    queue.Insert(&early);
    queue.Insert(&middle);
    EXPECT_EQ(&early, queue.Pop());
    EXPECT_EQ(&middle, queue.Pop());
    EXPECT_EQ(&late, queue.Pop());
}
