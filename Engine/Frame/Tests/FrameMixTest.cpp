// A seeded random mix of frame operations, some of them run by handlers in the middle of other
// operations, with the tree's invariants checked after every step.
#include "Base/Rtl/Random.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Testing/EvtTestLoop.h"

#include <algorithm>
#include <set>

namespace {

using Testing::CFrameSpy;
using Testing::SPY_ANY_FRAME;
// Registration, unregistration and broadcasts all draw from MIX_MSG to MIX_MSG + 2, so few numbers
// make it likely that a broadcast meets registered frames.
constexpr uint32_t MIX_MSG = FRAME_MSG_EX + 10;
constexpr uint32_t MIX_MSG_COUNT = 3;

// Stands in for the frame system's tick, which hands the dead ids back.
void MixOnTick(const EvtHeader*, const void* payload) {
    uint32_t elapsed;
    memcpy(&elapsed, payload, sizeof(elapsed));
    // A tick that reports no elapsed time hands nothing back, which is why the tick step moves the
    // clock before it runs the loop.
    if (elapsed)
        FrameReleaseDeadIds();
}

void MixOnCreate(const EvtHeader*, const void*) {
    EvtRegister(EVENT_TICK, MixOnTick, 0);
}

class FrameMixTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        EvtContextCreateInteractive(MixOnCreate, 0, nullptr, nullptr);
        m_loop.Run();
        spy.Setup(1, {0, 0, true});
        spy.Setup(2, {1, 0x4, false});
        // These two are the classes that a step stacks on frames that already exist.
        spy.Setup(3, {-1, 0, true});
        spy.Setup(4, {-1, 0, true});
        spy.Filter({FRAME_MSG_EX - 1});  // the log is not read here
    }

    // Walks the tree from the root with a stack of its own. The root is popped first and so is at
    // index 0, which Pick relies on to leave it out.
    std::vector<HFrame> Live() const {
        std::vector<HFrame> frames;
        std::vector<HFrame> pending = {m_root};
        while (!pending.empty()) {
            const HFrame f = pending.back();
            pending.pop_back();
            frames.push_back(f);
            for (HFrame c = FrameGetRelative(f, 1, 0); c; c = FrameGetRelative(f, 5, c))
                pending.push_back(c);
        }
        return frames;
    }

    HFrame Pick(CRandom& random, bool rootToo) {
        const std::vector<HFrame> live = Live();
        // With the root alone there is nothing to pick, and the range below would run from 1 to 0.
        // Callers take the 0 as "no frame" and skip their operation.
        if (live.size() == 1 && !rootToo)
            return 0;
        const uint32_t first = rootToo ? 0 : 1;
        return live[random.Range(first, uint32_t(live.size()) - 1)];
    }

    // One operation; inside a handler only the ones that are allowed there.
    void Step(CRandom& random, bool nested) {
        // Zero is listed twice, so two draws in six make a frame without style bits.
        static const uint32_t styles[] = {0,  0, FRAME_STYLE_POPUP, FRAME_STYLE_OVERLAY, FRAME_STYLE_HIDDEN,
                                          0x3};
        // Nested steps stop at 6, which keeps subclassing, broadcasts and ticks out of handlers.
        // Creation holds 0, 1 and 10: three draws in eleven outside, two in seven inside.
        const uint32_t op = random.Range(0, nested ? 6 : 10);
        const HFrame f = Pick(random, false);
        switch (op) {
            case 0:
            case 1:
            case 10:
                // Creating a frame can run handlers that step again, so the deepest level, 3,
                // makes no more frames.
                if (m_depth < 3)
                    Make(Pick(random, true), random.Range(0, 2), styles[random.Range(0, 5)],
                         random.Range(0, 3));
                break;
            case 2:
                if (f)
                    FrameDestroy(f);
                break;
            case 3:
                if (f)
                    FrameRegisterMsg(f, MIX_MSG + random.Range(0, MIX_MSG_COUNT - 1));
                break;
            case 4:
                if (f)
                    FrameUnregisterMsg(f, MIX_MSG + random.Range(0, MIX_MSG_COUNT - 1));
                break;
            case 5:
                if (f)
                    FrameSetSiblingLayer(f, int32_t(random.Range(0, 4)) - 2);
                break;
            case 6:
                if (f)
                    FrameClose(f);
                break;
            case 7:
                // A frame gains classes until it has four; at four the last one, index 3, is taken
                // off, so the stack keeps growing and shrinking.
                if (f && Frame::FromId(f)->msg.ClassCount() < 4)
                    FrameSubclass(f, CFrameSpy::Proc(random.Range(3, 4)), 0);
                else if (f)
                    FrameUnsubclass(f, Frame::FromId(f)->msg.ClassCount() - 1);
                break;
            case 8:
                FrameBroadcastMsg(MIX_MSG + random.Range(0, MIX_MSG_COUNT - 1), nullptr, nullptr);
                break;
            case 9:
                m_loop.clock.Advance(16);
                m_loop.Run();
                // The tick has handed the dead ids back, so from here on a new frame may carry one
                // of them.
                m_dead.clear();
                ++m_ticks;
                break;
        }
    }

    void Check(uint32_t step) {
        const std::vector<HFrame> live = Live();
        // The frame system's own count must match what the walk from the root reaches; a frame cut
        // off from the tree, or one still linked after its death, would make the two differ.
        ASSERT_EQ(FrameLiveCount(), live.size()) << "step " << step;
        m_deadMax = std::max(m_deadMax, m_dead.size());
        for (HFrame f : live) {
            // Counts ids that were not live at the previous check. A frame made and destroyed
            // within one step is not counted.
            if (std::find(m_live.begin(), m_live.end(), f) == m_live.end())
                ++m_created;
            m_maxId = std::max(m_maxId, f);
            ASSERT_TRUE(FrameIsValid(f));
            ASSERT_EQ(0u, m_dead.count(f)) << "a dead id came back before a tick, step " << step;
        }
        // Catches deaths by comparison with the previous check, besides those the notification
        // handler records.
        for (HFrame f : m_live) {
            if (std::find(live.begin(), live.end(), f) == live.end())
                m_dead.insert(f);
        }
        m_live = live;
    }

    EvtTesting::CEvtTestLoop m_loop;
    // Handlers draw from their own generator, so nested steps take no numbers from the outer
    // sequence.
    CRandom m_inner{77};
    uint32_t m_depth = 0;
    uint32_t m_nested = 0;
    uint32_t m_checkedCreates = 0;
    uint32_t m_ticks = 0;
    uint32_t m_maxId = 0;
    uint32_t m_created = 0;
    size_t m_deadMax = 0;
    // Ids that died since the last tick; none of them may be live again before the next one.
    std::set<HFrame> m_dead;
    std::vector<HFrame> m_live;
};

TEST_F(FrameMixTest, RandomOperationsKeepTheTreeWhole) {
    CRandom random(20261212);
    // Every frame made in the middle of a step is checked against the ids that died since the tick,
    // before any other handler may destroy it again.
    spy.On(SPY_ANY_FRAME, FRAME_MSG_NOTIFY_SELF,
           [this](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
               const uint32_t code = static_cast<FrameNotifyData*>(data)->notifyId;
               if (code == FRAME_NOTIFY_DESTROYED) {
                   m_dead.insert(hdr.frameId);
               } else if (code == FRAME_NOTIFY_CREATED && !m_dead.count(hdr.frameId)) {
                   ++m_checkedCreates;
               } else if (code == FRAME_NOTIFY_CREATED) {
                   ADD_FAILURE() << "a dead id came back before a tick: " << hdr.frameId;
               }
               return false;
           });
    // Handlers of broadcasts, notifications and close queries act on random frames too.
    for (uint32_t msg : {MIX_MSG, MIX_MSG + 1, uint32_t(FRAME_MSG_NOTIFY), uint32_t(FRAME_MSG_NOTIFY_SELF),
                         uint32_t(FRAME_MSG_CLOSE)}) {
        spy.On(SPY_ANY_FRAME, msg, [this, msg](const FrameMsgHdr&, void*, void* out, uint32_t*) {
            // One close query in four is answered with 1. Only this message has its out written,
            // as the others may carry none.
            if (msg == FRAME_MSG_CLOSE && m_inner.Range(0, 3) == 0)
                *static_cast<uint32_t*>(out) = 1;
            if (m_depth < 3 && m_inner.Range(0, 3) == 0) {
                // The depth is raised around the step so that handlers it sets off see the deeper
                // level; at 3 they start no further step, which ends the recursion.
                ++m_depth;
                ++m_nested;
                Step(m_inner, true);
                --m_depth;
            }
            return false;
        });
    }
    for (uint32_t step = 0; step < 3000; ++step) {
        m_depth = 0;
        Step(random, false);
        Check(step);
        // A failed ASSERT in Check returns from Check alone, so the loop has to stop itself.
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(m_live.size(), 1u);
    // The mix really ran nested operations, ticks and id reuse.
    EXPECT_GT(m_nested, 100u);
    EXPECT_GT(m_checkedCreates, 100u);
    EXPECT_GT(m_ticks, 100u);
    EXPECT_GT(m_deadMax, 1u);
    // Without reuse the highest id would be at least the number of frames created. With 2000
    // created, it must stay below 500.
    EXPECT_LT(m_maxId * 4, m_created);
    // The shut-down itself runs without the scripts; it must leave nothing behind.
    spy.ClearScripts();
}

}  // namespace
