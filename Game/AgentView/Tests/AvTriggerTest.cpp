// The trigger clock: due times in float against a double clock, delivery to views and callbacks,
// handlers that create and cancel, the pools, and random traffic against a sorted oracle.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Random.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/AgentView/Tests/AvTestWorld.h"

#include <cmath>
#include <map>
#include <set>

using IAgentView::CTrigger;

namespace {

std::vector<uint32_t> s_delivered;
std::function<void(CTrigger*)> s_onDeliver;

void Record(CTrigger* trigger) {
    s_delivered.push_back(uint32_t(trigger->Data()));
    if (s_onDeliver)
        s_onDeliver(trigger);
}

class AvTrigger : public ::testing::Test {
protected:
    void SetUp() override {
        AvTriggerReset();
        s_delivered.clear();
        s_onDeliver = nullptr;
    }
    void TearDown() override {
        s_onDeliver = nullptr;
        AvTriggerShutdown();
        ActionEffectPoolsDestroy();
    }
    static CTrigger* Make(uint32_t data, float delay) {
        return AvTriggerCreateCallback(1, delay, data, nullptr, Record);
    }
    Testing::LogCapture log;
};

// Delay 0 falls due at the next tick, even one of 0 s, also when the clock's float value lies
// above the clock (a double compare would miss it); equal due times go out in the same tick.
TEST_F(AvTrigger, ADueTimeIsComparedAsAFloatOfTheClock) {
    Make(1, 0);
    AvTriggerTick(0);
    EXPECT_EQ(s_delivered, (std::vector<uint32_t>{1}));
    for (int i = 0; i < 3; ++i)
        AvTriggerTick(0.1f);
    ASSERT_GT(double(float(AvTriggerGetClock())), AvTriggerGetClock())
        << "the case needs a clock that rounds up";
    Make(2, 0);
    Make(3, 0.25f);
    Make(4, 0.25f);
    AvTriggerTick(0);
    EXPECT_EQ(s_delivered, (std::vector<uint32_t>{1, 2}));
    AvTriggerTick(0.2f);
    EXPECT_EQ(s_delivered.size(), 2u);
    AvTriggerTick(0.05f);
    ASSERT_EQ(s_delivered.size(), 4u);
    EXPECT_EQ(std::set<uint32_t>(s_delivered.begin() + 2, s_delivered.end()), (std::set<uint32_t>{3, 4}));
    EXPECT_EQ(AvTriggerCount(), 0u);
}

// A handler sees the trigger it is handed fired and still in its owner's list; it may create a
// trigger that is already due (delivered in the same tick) and cancel the one it is handed
// (unlinked, freed once by the tick); AvTriggerFire delivers out of time.
TEST_F(AvTrigger, HandlersCreateAndCancelWhileTheTickRuns) {
    TList<CTrigger> owned(&CTrigger::m_ownerLink);
    CTrigger* first = Make(1, 0.5f);
    owned.LinkTail(first);
    s_onDeliver = [&](CTrigger* t) {
        if (t->Data() == 1) {
            EXPECT_TRUE(t->IsFired());
            EXPECT_EQ(owned.Head(), t);
            AvTriggerCancel(t);
            EXPECT_TRUE(owned.Empty());
            Make(2, 0);
            Make(3, 1.0f);
        }
    };
    AvTriggerTick(0.5f);
    EXPECT_EQ(s_delivered, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(AvTriggerCount(), 1u);
    s_onDeliver = nullptr;
    CTrigger* later = Make(4, 100);
    AvTriggerFire(later);
    EXPECT_EQ(s_delivered.back(), 4u);
    EXPECT_EQ(AvTriggerCount(), 1u);
    // Cancelling an unfired trigger frees it and takes it out of its owner's list.
    CTrigger* cancelled = Make(5, 0);
    owned.LinkTail(cancelled);
    AvTriggerCancel(cancelled);
    EXPECT_TRUE(owned.Empty());
    AvTriggerTick(2);
    EXPECT_EQ(s_delivered.back(), 3u);
    EXPECT_EQ(AvTriggerCount(), 0u);
}

// A NaN delay would never fall due and, at the heap's head, would hold back everything behind it.
TEST_F(AvTrigger, ANaNDelayCountsAsZeroWithALogLine) {
    Make(1, std::nanf(""));
    Make(2, 0.5f);
    AvTriggerTick(1);
    EXPECT_EQ(s_delivered, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(log.Contains("NaN delay"));
}

// Steady traffic allocates nothing once the pools and the heap have grown.
TEST_F(AvTrigger, CreateAndExpireCyclesAllocateNothingAfterWarmUp) {
    auto cycle = [] {
        for (uint32_t i = 0; i < 8; ++i)
            Make(i, float(i) * 0.01f);
        IAgentView::ActionChar* action = ActionCharAlloc();
        IAgentView::EffectChar* effect = EffectCharAlloc();
        action->effects.LinkTail(effect);
        ActionCharFree(action);
        EffectCharFree(effect);
        AvTriggerTick(1);
    };
    cycle();
    s_delivered.reserve(1001u * 8);
    const uint64_t before = MemGetThreadAllocCount();
    for (int i = 0; i < 1000; ++i)
        cycle();
    EXPECT_EQ(MemGetThreadAllocCount(), before);
    EXPECT_EQ(s_delivered.size(), 1001u * 8);
}

// Random creates, cancels, fires and ticks against a multiset of due times: each tick delivers
// exactly the triggers the oracle has due, in due order (equal times in any order).
TEST_F(AvTrigger, RandomTrafficMatchesASortedOracle) {
    CRandom rng(102);
    std::map<uint32_t, std::pair<CTrigger*, float>> live;
    std::multiset<std::pair<float, uint32_t>> oracle;
    uint32_t next = 1;
    s_onDeliver = [&](CTrigger* t) {
        const uint32_t id = uint32_t(t->Data());
        ASSERT_TRUE(live.count(id));
        oracle.erase(oracle.find({live[id].second, id}));
        live.erase(id);
    };
    for (int step = 0; step < 4000; ++step) {
        const uint32_t r = rng.Unsigned() % 10;
        if (r < 5) {
            const float delay = float(rng.Unsigned() % 8) * 0.125f;
            CTrigger* t = Make(next, delay);
            live[next] = {t, t->DueTime()};
            oracle.insert({t->DueTime(), next});
            ++next;
        } else if (r < 7 && !live.empty()) {
            auto it = live.begin();
            std::advance(it, rng.Unsigned() % live.size());
            oracle.erase(oracle.find({it->second.second, it->first}));
            CTrigger* t = it->second.first;
            live.erase(it);
            AvTriggerCancel(t);
        } else if (r < 8 && !live.empty()) {
            CTrigger* t = live.begin()->second.first;
            const size_t before = s_delivered.size();
            AvTriggerFire(t);
            EXPECT_EQ(s_delivered.size(), before + 1);
        } else {
            const float elapsed = float(rng.Unsigned() % 4) * 0.0625f;
            const float now = float(AvTriggerGetClock() + elapsed);
            std::vector<std::pair<float, uint32_t>> due;
            for (const auto& entry : oracle)
                if (entry.first <= now)
                    due.push_back(entry);
            const size_t before = s_delivered.size();
            AvTriggerTick(elapsed);
            ASSERT_EQ(s_delivered.size() - before, due.size()) << "step " << step;
            float last = -1;
            for (size_t i = before; i < s_delivered.size(); ++i) {
                bool found = false;
                for (const auto& d : due)
                    if (d.second == s_delivered[i]) {
                        EXPECT_GE(d.first, last);
                        last = d.first;
                        found = true;
                    }
                EXPECT_TRUE(found) << s_delivered[i];
            }
        }
        ASSERT_EQ(AvTriggerCount(), live.size());
    }
}

// Triggers to agents: OnAction of the view; without a view the trigger is dropped silently.
class ActionView : public Testing::CProbeView {
public:
    using CProbeView::CProbeView;
    void OnAction(CTrigger* trigger) override { actions.push_back(trigger->GetType()); }
    std::vector<int32_t> actions;
};

class AvTriggerAgents : public AvTest::AvWorld {
protected:
    void TearDown() override {
        AvTriggerShutdown();
        AvWorld::TearDown();
    }
};

TEST_F(AvTriggerAgents, AgentTriggersReachTheViewOrAreDropped) {
    AvTriggerReset();
    ASSERT_TRUE(Add(5, 0, 0));
    ActionView* view = new ActionView(5, AV_VIEW_CHAR);
    AvManagerAdd(view);
    AvTriggerCreate(7, 0.1f, 0, nullptr, 5);
    AvTriggerCreate(8, 0.1f, 0, nullptr, 6);
    AvTriggerTick(0.1f);
    EXPECT_EQ(view->actions, (std::vector<int32_t>{7}));
    EXPECT_EQ(AvTriggerCount(), 0u);
}

}  // namespace
