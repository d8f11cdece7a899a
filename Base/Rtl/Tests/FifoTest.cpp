/*
 * Exercises the ring-buffer queue TFifo: its order against a std::deque while the storage grows,
 * the sizes SetAlloc chooses, and which items go when fewer are kept. The allocation test is one
 * chain of calls on a single queue, so each expected size depends on the one before it.
 */
#include "Base/Rtl/Fifo.h"
#include "Testing/Testing.h"

#include <deque>

TEST(Fifo, KeepsOrderThroughGrowthWhileWrapped) {
    // Interleaving pushes and pops keeps the ring wrapped whenever it grows.
    TFifo<uint32_t> fifo;
    std::deque<uint32_t> model;
    uint32_t next = 0;
    for (int round = 0; round < 400; ++round) {
        for (int i = 0; i < 3; ++i) {
            fifo.Push(next);
            model.push_back(next++);
        }
        EXPECT_EQ(model.front(), fifo.Peek());
        EXPECT_EQ(model.front(), fifo.Pop());
        model.pop_front();
    }
    // Each round adds three items and removes one, so 400 rounds leave 800 to drain.
    EXPECT_EQ(model.size(), fifo.Count());
    while (!model.empty()) {
        ASSERT_EQ(model.front(), fifo.Pop());
        model.pop_front();
    }
    EXPECT_ASSERT(fifo.Pop(), "m_count");
}

TEST(Fifo, GrowthDoublesSmallQueuesThenStepsBy64) {
    TFifo<uint32_t> fifo;
    fifo.SetAlloc(3, 0);
    EXPECT_EQ(3u, fifo.Alloc());  // the first allocation is exact
    fifo.SetAlloc(4, 0);
    EXPECT_EQ(6u, fifo.Alloc());
    fifo.SetAlloc(5, 0);
    EXPECT_EQ(6u, fifo.Alloc());  // already holds it
    fifo.SetAlloc(40, 0);
    EXPECT_EQ(40u, fifo.Alloc());  // at least twice: exact
    fifo.SetAlloc(70, 0);
    // 70 is less than twice the 40 held, so one step is added: 40 + 64 = 104.
    EXPECT_EQ(104u, fifo.Alloc());  // the step becomes 64
    fifo.SetAlloc(300, 0);
    EXPECT_EQ(300u, fifo.Alloc());
    fifo.SetAlloc(301, 0);
    EXPECT_EQ(364u, fifo.Alloc());
    fifo.SetChunk(100);
    fifo.SetAlloc(500, 0);
    EXPECT_EQ(500u, fifo.Alloc());  // rounded up to the step
}

TEST(Fifo, ASmallerCountDropsTheOldest) {
    TFifo<uint16_t> fifo;
    for (uint16_t i = 0; i < 10; ++i)
        fifo.Push(i);
    for (int i = 0; i < 6; ++i)
        fifo.Pop();
    for (uint16_t i = 10; i < 14; ++i)
        fifo.Push(i);  // wraps
    // The queue holds 6 to 13 here; keeping three at the same capacity drops 6 to 10.
    fifo.SetAlloc(fifo.Alloc(), 3);
    EXPECT_EQ(3u, fifo.Count());
    EXPECT_EQ(11, fifo.Pop());
    EXPECT_EQ(12, fifo.Pop());
    EXPECT_EQ(13, fifo.Pop());
}
