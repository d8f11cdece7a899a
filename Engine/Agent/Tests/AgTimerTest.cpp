/*
 * Checks the timer queue's firing order, its clock and its guards against misuse. Test nodes log
 * each firing and then run a callback, which removes or reschedules the node, or provokes an
 * assert. Advance moves the clock through the due nodes and returns the delay to the next one, or
 * -1 when the queue is empty. The last test mixes all operations at random and compares the queue
 * with a plain map of targets.
 */
#include "Base/Rtl/Random.h"
#include "Engine/Agent/AgentInt.h"
#include "Testing/Testing.h"

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// A node whose reaction to firing is set per test. It logs the firing before calling onFire, so
// the log is complete even when the callback asserts.
struct TimerTestNode : AgTimerNode {
    // The key breaks ties between equal targets, so it is set before the node can be queued.
    explicit TimerTestNode(uint32_t key) { SetKey(key); }
    void OnTimer(uint32_t time) override {
        fired.push_back({GetKey(), time});
        if (onFire)
            onFire(time);
    }
    // Pairs of key and the time passed to OnTimer.
    std::vector<std::pair<uint32_t, uint32_t>> fired;
    std::function<void(uint32_t)> onFire;
};

TEST(AgTimer, NodesDueTogetherFireByKeyAndTheClockEndsAtTheAdvance) {
    AgTimer queue;
    std::vector<uint32_t> order;
    TimerTestNode a(7), b(3), c(5);
    for (TimerTestNode* n : {&a, &b, &c})
        n->onFire = [&order, n](uint32_t) {
            order.push_back(n->GetKey());
            // The node still belongs to its queue while it fires, so the callback can reach the
            // queue through it and take it out.
            n->Queue()->Remove(n);
        };
    queue.Schedule(&a, 30);
    queue.Schedule(&b, 30);
    queue.Schedule(&c, 130);
    // The node due at 130 is left, 30 ms after the clock's new time of 100.
    EXPECT_EQ(queue.Advance(100, nullptr), 30);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 7}));
    // A node is told its own due time, not the time at which the advance ends.
    EXPECT_EQ(a.fired[0].second, 30u);
    EXPECT_EQ(queue.GetTime(), 100u);
    EXPECT_EQ(queue.Advance(30, nullptr), -1);
    EXPECT_EQ(order.back(), 5u);
}

TEST(AgTimer, SettingTheTimeKeepsRemainingDelays) {
    AgTimer queue;
    TimerTestNode a(1), b(2);
    queue.Schedule(&a, 40);
    queue.Schedule(&b, 90);
    queue.SetTime(100000);
    EXPECT_EQ(queue.GetTime(), 100000u);
    // Moving the clock shifts the targets by the same amount: 40 ms left at time 0 is still 40 ms
    // left at 100000.
    EXPECT_EQ(a.GetTargetMs(), 100040u);
    EXPECT_EQ(b.GetTargetMs(), 100090u);
    a.onFire = [&](uint32_t) { queue.Remove(&a); };
    EXPECT_EQ(queue.Advance(40, nullptr), 50);
}

TEST(AgTimer, RequeueAtTheSameTimeIsBoundedAgainstLivelock) {
    AgTimer queue;
    TimerTestNode node(1);
    uint32_t firings = 0;
    node.onFire = [&](uint32_t t) {
        ++firings;
        queue.Schedule(&node, firings < 10 ? t : t + 5);
    };
    queue.Schedule(&node, 10);
    // The first nine firings ask for time 10 again and the tenth asks for 15, so 5 ms remain.
    EXPECT_EQ(queue.Advance(10, nullptr), 5);
    EXPECT_EQ(firings, 10u);

    // From the 3072nd firing at one time, a node may only go strictly after the clock.
    node.onFire = [&](uint32_t t) {
        ++firings;
        queue.Schedule(&node, t);
    };
    firings = 0;
    // The clock moves to 15, where the callback keeps asking for 15. The request made by firing
    // 3073 trips the assert.
    EXPECT_ASSERT(queue.Advance(5, nullptr),
                  "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
    // The firing that reached the time, then 3072 repeats at it.
    EXPECT_EQ(firings, 1u + 3072u);
}

// The bound counts firings at one time: once the clock moves on to the next node, a node may queue
// at the new time again, however long the run at the time before was.
TEST(AgTimer, ALongRunAtOneTimeDoesNotBindTheNextTime) {
    AgTimer queue;
    TimerTestNode node(1);
    uint32_t repeats = 0;
    std::vector<uint32_t> later;
    node.onFire = [&](uint32_t t) {
        if (t == 10) {
            // 3072 repeats at 10 are allowed; the last of them must go later.
            queue.Schedule(&node, ++repeats < 1 + 3072 ? t : t + 5);
            return;
        }
        later.push_back(t);
        // Two requeues at 15 would already assert if the count from time 10 were carried over.
        if (later.size() < 3)
            queue.Schedule(&node, t);
        else
            queue.Remove(&node);
    };
    queue.Schedule(&node, 10);
    EXPECT_EQ(queue.Advance(20, nullptr), -1);
    EXPECT_EQ(repeats, 1u + 3072u);
    EXPECT_EQ(later, (std::vector<uint32_t>{15, 15, 15}));
    EXPECT_EQ(queue.GetTime(), 20u);
}

TEST(AgTimer, AdvancingBackwardOrFromACallbackAsserts) {
    AgTimer queue;
    // As a signed value this is negative, so an advance must stay below 2^31 ms.
    EXPECT_ASSERT(queue.Advance(0x80000000u, nullptr), "(int)elapsedMs >= 0");
    TimerTestNode node(1);
    node.onFire = [&](uint32_t) { queue.Advance(1, nullptr); };
    queue.Schedule(&node, 1);
    EXPECT_ASSERT(queue.Advance(1, nullptr), "!m_advancing");
}

// The queue against a sorted multimap of (target, key) under random operations.
TEST(AgTimer, MatchesASortedModelUnderRandomOperations) {
    std::mt19937 rng(1234);
    AgTimer queue;
    constexpr uint32_t NODES = 40;
    std::vector<std::unique_ptr<TimerTestNode>> nodes;
    std::vector<std::pair<uint32_t, uint32_t>> fired;
    std::map<uint32_t, uint32_t> model;  // key -> target of queued nodes
    uint32_t now = 0;
    for (uint32_t i = 0; i < NODES; ++i) {
        nodes.push_back(std::make_unique<TimerTestNode>(i));
        TimerTestNode* n = nodes.back().get();
        n->onFire = [&, n](uint32_t t) {
            fired.push_back({n->GetKey(), t});
            queue.Remove(n);
            model.erase(n->GetKey());
            if (rng() % 3 == 0) {
                // The target is at least 1 ms later, so a node cannot fire twice at one time. The
                // check below for strictly rising keys at equal times depends on this.
                const uint32_t target = t + 1 + rng() % 50;
                queue.Schedule(n, target);
                model[n->GetKey()] = target;
            }
        };
    }
    for (uint32_t step = 0; step < 4000; ++step) {
        const uint32_t op = rng() % 10;
        TimerTestNode* n = nodes[rng() % NODES].get();
        if (op < 5) {
            // The target may equal the current time; such a node fires on the next advance, even
            // one of 0 ms.
            const uint32_t target = now + rng() % 200;
            queue.Schedule(n, target);
            model[n->GetKey()] = target;
        } else if (op < 7) {
            queue.Remove(n);
            model.erase(n->GetKey());
        } else if (op < 9) {
            const uint32_t elapsed = rng() % 120;
            // The model: fire (target, key) in order while due, following re-queues.
            fired.clear();
            const int32_t next = queue.Advance(elapsed, nullptr);
            uint32_t last = now;
            for (size_t i = 0; i < fired.size(); ++i) {
                // Starting from the clock before the advance, firing times may repeat but not go
                // back.
                ASSERT_GE(fired[i].second, last);
                if (i && fired[i].second == fired[i - 1].second) {
                    ASSERT_LT(fired[i - 1].first, fired[i].first);
                }
                last = fired[i].second;
            }
            now += elapsed;
            ASSERT_EQ(queue.GetTime(), now);
            // The callbacks keep the model current during the advance, so whatever is left in it
            // must be due strictly after the new clock.
            for (const auto& [key, target] : model)
                ASSERT_GT(int32_t(target - now), 0) << "node " << key << " overdue";
            if (model.empty()) {
                ASSERT_EQ(next, -1);
            } else {
                std::multimap<std::pair<uint32_t, uint32_t>, uint32_t> sorted;
                for (const auto& [key, target] : model)
                    sorted.insert({{target, key}, key});
                // With the clock at 500 and the earliest target at 530, Advance must have returned
                // 30.
                ASSERT_EQ(next, int32_t(sorted.begin()->first.first - now));
                ASSERT_EQ(queue.Top()->GetKey(), sorted.begin()->second);
            }
        } else {
            const uint32_t time = now + rng() % 1000;
            const uint32_t delta = time - now;
            queue.SetTime(time);
            // Mirrors SetTime, which keeps the remaining delays, by moving each model target by
            // the same step.
            for (auto& [key, target] : model)
                target += delta;
            now = time;
        }
        ASSERT_EQ(queue.Count(), model.size());
    }
    queue.Clear();
}

}  // namespace
