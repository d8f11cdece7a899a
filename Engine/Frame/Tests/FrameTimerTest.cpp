/*
 * Drives frame timers and the tooltip step by step: a test arms timers or attaches a tooltip,
 * calls FrameTimersRun with a step in seconds or FrameTipActivate with a frame, and checks the
 * outcome. The steps are fixed numbers, so the run in which a timer falls due can be worked out by
 * adding them up. Timer messages reach a test through spy handlers, which note them in m_fired or
 * in a local variable. The tooltip fixture extends the timer fixture with an owner frame, and the
 * expected tooltip rectangles follow from that owner's rectangle.
 */
#include "Engine/Frame/FrameTip.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

class FrameTimerTest : public FrameLayoutTest {
protected:
    // Records {timer id, seconds} of every timer message the frame gets.
    void Record(HFrame frame) {
        spy.On(frame, FRAME_MSG_TIMER, [this, frame](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* msg = static_cast<const FrameTimerMsg*>(data);
            m_fired.push_back({frame, msg->timerId, msg->seconds});
            return false;
        });
    }
    struct Fired {
        HFrame frame;
        uint32_t id;
        float seconds;
        // Compares seconds exactly, which suits a timer firing in its first run, as 0 + 0.016f is
        // 0.016f. A sum of several steps may be rounded and is compared with EXPECT_FLOAT_EQ
        // instead.
        bool operator==(const Fired&) const = default;
    };
    std::vector<Fired> m_fired;
};

TEST_F(FrameTimerTest, TimersFireOnceWithTheTimeTheyAccumulated) {
    const HFrame frame = Make(m_root);
    Record(frame);
    FrameSetTimer(frame, 7, 0.0f);
    FrameSetTimer(frame, 8, 0.05f);
    FrameTimersRun(0.016f);
    EXPECT_EQ((std::vector<Fired>{{frame, 7, 0.016f}}), m_fired) << "0 s fires at the next run with its time";
    // After three runs timer 8 has gathered 0.048 s, short of its 0.05 s. The fourth run brings it
    // to 0.064 s, and the message carries that whole sum, not the 0.05 s asked for.
    FrameTimersRun(0.016f);
    FrameTimersRun(0.016f);
    EXPECT_EQ(1u, m_fired.size());
    FrameTimersRun(0.016f);
    ASSERT_EQ(2u, m_fired.size());
    EXPECT_EQ(8u, m_fired[1].id);
    EXPECT_FLOAT_EQ(0.064f, m_fired[1].seconds);
    for (int i = 0; i < 5; ++i)
        FrameTimersRun(0.1f);
    EXPECT_EQ(2u, m_fired.size()) << "timers fire once";
}

TEST_F(FrameTimerTest, ReArmingOneTimerLeavesTheFramesOtherTimersOnTime) {
    const HFrame frame = Make(m_root);
    std::vector<uint32_t> fired;
    spy.On(frame, FRAME_MSG_TIMER, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const uint32_t id = static_cast<const FrameTimerMsg*>(data)->timerId;
        fired.push_back(id);
        if (id == 3)
            FrameSetTimer(frame, 3, 1.0f);  // a heartbeat
        return false;
    });
    FrameSetTimer(frame, 3, 1.0f);
    FrameSetTimer(frame, 1, 3.0f);
    // 0.25 is exact in binary, so the sums meet 1, 2 and 3 s without rounding: timer 3 fires in
    // runs 4 and 8, and both timers fall due in run 12.
    for (int i = 0; i < 11; ++i)
        FrameTimersRun(0.25f);
    EXPECT_EQ((std::vector<uint32_t>{3, 3}), fired) << "2.75 s: the 3 s timer still waits";
    FrameTimersRun(0.25f);
    // In run 12 timer 1 is expected first: it has been waiting since the start, while timer 3 was
    // last armed in run 8.
    EXPECT_EQ((std::vector<uint32_t>{3, 3, 1, 3}), fired);
}

TEST_F(FrameTimerTest, AHandlerThatReArmsFiresOncePerInterval) {
    const HFrame frame = Make(m_root);
    uint32_t fired = 0;
    spy.On(frame, FRAME_MSG_TIMER, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        ++fired;
        FrameSetTimer(frame, 1, 0.03f);
        return false;
    });
    FrameSetTimer(frame, 1, 0.03f);
    // One step falls short of 0.03 s and two make 0.032 s, so the handler runs in the 2nd, 4th and
    // 6th run.
    for (int i = 0; i < 6; ++i)
        FrameTimersRun(0.016f);
    EXPECT_EQ(3u, fired);

    // Re-arming at 0 s fires once per run; it never keeps one run going.
    const HFrame eager = Make(m_root);
    fired = 0;
    spy.On(eager, FRAME_MSG_TIMER, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        ++fired;
        FrameSetTimer(eager, 1, 0.0f);
        return false;
    });
    // The first frame's handler counts into the same variable and re-armed its timer in the sixth
    // run. Left alone, that timer would fall due within the two runs below and make the count 3.
    FrameKillTimer(frame, 1);
    FrameSetTimer(eager, 1, 0.0f);
    FrameTimersRun(0.016f);
    FrameTimersRun(0.016f);
    EXPECT_EQ(2u, fired);
}

TEST_F(FrameTimerTest, KillRemovesEveryTimerOfOneId) {
    const HFrame frame = Make(m_root);
    Record(frame);
    // Id 1 is armed before and after id 2, so one kill has to deal with both and leave the timer
    // between them.
    FrameSetTimer(frame, 1, 0.0f);
    FrameSetTimer(frame, 2, 0.0f);
    FrameSetTimer(frame, 1, 0.01f);
    FrameKillTimer(frame, 1);
    // Nothing was armed under id 9; killing it must leave timer 2 as it is.
    FrameKillTimer(frame, 9);
    FrameTimersRun(0.016f);
    EXPECT_EQ((std::vector<Fired>{{frame, 2, 0.016f}}), m_fired);
}

TEST_F(FrameTimerTest, AHandlerDestroyingItsFrameStopsOnlyThatFramesWalk) {
    const HFrame first = Make(m_root);
    const HFrame doomed = Make(m_root);
    const HFrame last = Make(m_root);
    for (HFrame f : {first, doomed, last})
        Record(f);
    // The frame goes while its timer 2 is being handled, with timer 3 of the same frame and timer
    // 4 of the next one due in the same run.
    spy.DestroyOn(doomed, FRAME_MSG_TIMER, doomed);
    FrameSetTimer(first, 1, 0.0f);
    FrameSetTimer(doomed, 2, 0.0f);
    FrameSetTimer(doomed, 3, 0.0f);
    FrameSetTimer(last, 4, 0.0f);
    FrameTimersRun(0.02f);
    EXPECT_FALSE(FrameIsValid(doomed));
    std::vector<uint32_t> ids;
    for (const Fired& f : m_fired)
        ids.push_back(f.id);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4}), ids) << "timer 3 went with its frame";
    // A frame with timers left goes with them.
    FrameSetTimer(last, 5, 1.0f);
    // The 2 s step exceeds timer 5's 1 s, so a timer outliving its frame would show up as a fourth
    // entry.
    FrameDestroy(last);
    FrameTimersRun(2.0f);
    EXPECT_EQ(3u, m_fired.size());
}

TEST_F(FrameTimerTest, InvalidSecondsAssert) {
    const HFrame frame = Make(m_root);
    EXPECT_ASSERT(FrameSetTimer(frame, 1, -0.5f), "seconds >= 0");
    // Any ordered comparison with NaN is false, so the lower bound rejects it too. Infinity passes
    // that bound and needs the upper one.
    EXPECT_ASSERT(FrameSetTimer(frame, 1, NAN), "seconds >= 0");
    EXPECT_ASSERT(FrameSetTimer(frame, 1, INFINITY), "seconds < (float)HUGE_VAL");
}

// ---- Tooltips ----

class FrameTipTest : public FrameTimerTest {
protected:
    // The layout run gives the owner its rectangle, {100, 200, 140, 230}, before a tooltip is
    // placed against it.
    void SetUp() override {
        FrameTimerTest::SetUp();
        m_owner = Child(m_root, 100, 200, 40, 30);
        FrameLayoutRun();
    }
    // Ends a tooltip still on show before the base fixture is torn down.
    void TearDown() override {
        FrameTipActivate(0);
        FrameTimerTest::TearDown();
    }
    // Shows the owner's tooltip of 50 x 20 and returns the tooltip frame's rectangle.
    Rect ShowTip() {
        // Activating 0 first makes each call start without a tooltip. The result is an empty
        // rectangle when none appears; the size comes from the test's own handler of the measure
        // message.
        FrameTipActivate(0);
        FrameTipActivate(m_owner);
        const HFrame tip = FrameGetTooltipFrame();
        if (!tip)
            return {};
        FrameLayoutRun();
        return FrameGetFrameRect(tip);
    }
    HFrame m_owner = 0;
};

constexpr uint32_t TIP_CLASS = 3;

TEST_F(FrameTipTest, TheTooltipIsARootPopupPlacedOnTheOwner) {
    // The tooltip frame does not exist yet, so the handler is put on 0 and picks the tooltip out
    // by the id in the header.
    spy.On(0, FRAME_MSG_MEASURE, [](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
        if (hdr.frameId == FrameGetTooltipFrame())
            *static_cast<FrameMeasureMsg*>(data)->result = {50, 20};
        return false;
    });
    FrameSetTooltip(m_owner, 0x1000, Testing::CFrameSpy::Proc(TIP_CLASS), nullptr, 0);
    EXPECT_TRUE(FrameHasTooltip(m_owner));
    EXPECT_EQ((Rect{140, 230, 190, 250}), ShowTip()) << "lower left on the owner's upper right";
    const HFrame tip = FrameGetTooltipFrame();
    EXPECT_EQ(tip, FrameGetChild(0, 0xFFFFFFFFu));
    EXPECT_EQ(0x1000u | FRAME_STYLE_POPUP, FrameTestStyles(tip, 0xFFFFFFFFu));

    // Placement picks the point of the tooltip, anchor the point of the owner it is put on, and y
    // grows upwards. In the last row the owner's upper right (140, 230) plus (3, -4) gives (143,
    // 226) as the tooltip's lower left.
    struct {
        uint32_t placement;
        uint32_t anchor;
        Vec2 offset;
        Rect rect;
    } const cases[] = {
        {2 | 1, 4 | 8, {0, 0}, {50, 180, 100, 200}},    // upper right on the owner's lower left
        {0, 0, {0, 0}, {95, 205, 145, 225}},            // centre on centre
        {4 | 8, 1 | 2, {3, -4}, {143, 226, 193, 246}},  // with an offset
    };
    for (const auto& c : cases) {
        FrameSetTooltipPlacement(m_owner, c.placement, c.anchor, c.offset);
        FrameLayoutRun();
        EXPECT_EQ(c.rect, FrameGetFrameRect(FrameGetTooltipFrame())) << c.placement << "/" << c.anchor;
    }
}

// A tooltip measured as it showed, before its texts were there, is measured and placed again when
// asked: it grows from its anchor on the owner. Without a tooltip on show nothing happens.
TEST_F(FrameTipTest, ARefitMeasuresTheTooltipAgainAndKeepsItsAnchor) {
    Vec2 wanted = {50, 20};
    spy.On(0, FRAME_MSG_MEASURE, [&](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
        if (hdr.frameId == FrameGetTooltipFrame())
            *static_cast<FrameMeasureMsg*>(data)->result = wanted;
        return false;
    });
    FrameTipRefit();
    FrameSetTooltip(m_owner, 0, Testing::CFrameSpy::Proc(TIP_CLASS), nullptr, 0);
    FrameSetTooltipPlacement(m_owner, 2 | 1, 4 | 8, {0, 0});
    EXPECT_EQ((Rect{50, 180, 100, 200}), ShowTip());
    const HFrame tip = FrameGetTooltipFrame();
    // The handler holds this variable by reference, so the next measuring reports 80 x 45.
    wanted = {80, 45};
    FrameLayoutRun();
    EXPECT_EQ((Rect{50, 180, 100, 200}), FrameGetFrameRect(tip)) << "kept until refit";
    FrameTipRefit();
    FrameLayoutRun();
    EXPECT_EQ(tip, FrameGetTooltipFrame()) << "the same frame, placed anew";
    // The upper right corner stays at (100, 200): 100 - 80 = 20 is the new left and 200 - 45 = 155
    // the new bottom.
    EXPECT_EQ((Rect{20, 155, 100, 200}), FrameGetFrameRect(tip))
        << "its upper right still on the owner's lower left";
}

TEST_F(FrameTipTest, MovingOntoTheTooltipKeepsItAndElsewhereEndsIt) {
    FrameSetTooltip(m_owner, 0, Testing::CFrameSpy::Proc(TIP_CLASS), nullptr, 0);
    ShowTip();
    const HFrame tip = FrameGetTooltipFrame();
    ASSERT_NE(0u, tip);
    FrameTipActivate(tip);
    EXPECT_EQ(tip, FrameGetTooltipFrame());
    const HFrame other = Child(m_root, 0, 0, 10, 10);
    FrameTipActivate(other);
    EXPECT_FALSE(FrameIsValid(tip));
    EXPECT_EQ(0u, FrameGetTooltipFrame()) << "a frame without a tooltip shows none";

    // The owner going away takes its tooltip along.
    ShowTip();
    ASSERT_NE(0u, FrameGetTooltipFrame());
    FrameDestroy(m_owner);
    EXPECT_EQ(0u, FrameGetTooltipFrame());
    EXPECT_EQ(0u, FrameGetChild(0, 0xFFFFFFFFu));
}

TEST_F(FrameTipTest, AHandledQuerySuppressesTheTooltipFrame) {
    const HFrame listener = Make(m_root);
    FrameRegisterMsg(listener, FRAME_MSG_TIP_QUERY);
    HFrame asked = 0;
    spy.On(listener, FRAME_MSG_TIP_QUERY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        auto* query = static_cast<FrameTipQueryMsg*>(data);
        asked = query->owner;
        *query->handled = 1;
        return false;
    });
    FrameSetTooltip(m_owner, 0, Testing::CFrameSpy::Proc(TIP_CLASS), nullptr, 0);
    ShowTip();
    EXPECT_EQ(m_owner, asked);
    EXPECT_EQ(0u, FrameGetTooltipFrame());
}

TEST_F(FrameTipTest, CreateDataIsCopiedAndARecordChangeShowsAgain) {
    const uint32_t data[2] = {0x11, 0x22};
    FrameSetTooltip(m_owner, 0, Testing::CFrameSpy::Proc(TIP_CLASS), data, sizeof(data));
    ShowTip();
    const HFrame first = FrameGetTooltipFrame();
    ASSERT_NE(0u, first);
    // Done while the tooltip is on show: the old frame must go and a new one appear without
    // another FrameTipActivate.
    FrameSetTooltip(m_owner, 0, Testing::CFrameSpy::Proc(TIP_CLASS), nullptr, 0);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_NE(0u, FrameGetTooltipFrame()) << "shown again";
    FrameClearTooltip(m_owner);
    EXPECT_FALSE(FrameHasTooltip(m_owner));
    EXPECT_EQ(0u, FrameGetTooltipFrame());
    EXPECT_ASSERT(FrameSetTooltip(m_owner, 0, nullptr, nullptr, 0), "frameProc");
    // A null parameter is accepted with 0 bytes, as above, but not with a size.
    EXPECT_ASSERT(FrameSetTooltip(m_owner, 0, Testing::CFrameSpy::Proc(TIP_CLASS), nullptr, 4),
                  "!createBytes || createParam");
}

}  // namespace
