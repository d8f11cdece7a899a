// Touch dispatch: owners, bubbling, the primary touch as an emulated mouse, double taps, and
// cancelling on destruction, driven by touch events of a running event context.
#include "Engine/Frame/Tests/FrameInputFixture.h"

namespace {

using FrameInputTesting::Received;

class FrameTouchTest : public FrameInputTesting::FrameInputTest {
protected:
    std::vector<Received> Touches() {
        std::vector<Received> out;
        for (const Received& r : Take()) {
            if (r.msg >= FRAME_MSG_TOUCH_UP && r.msg <= FRAME_MSG_TOUCH_CANCEL)
                out.push_back(r);
        }
        return out;
    }
};

TEST_F(FrameTouchTest, OwnersGetDownMoveUpAndASecondFingerNeedsTheMultiFlag) {
    const HFrame pad = Place(Make(m_root), {0, 0, 100, 100}, 0, FRAME_STYLE_CLIENT_CLIP);
    FrameSetTouchFlags(pad, FRAME_TOUCH_ACCEPT, 0);
    spy.Filter({FRAME_MSG_NOTIFY});
    Touch(EVENT_TOUCH_DOWN, 0, 75, 25);
    Touch(EVENT_TOUCH_DOWN, 1, 50, 50);  // passed over: no flag 2
    Touch(EVENT_TOUCH_MOVE, 0, 150, 50);
    Touch(EVENT_TOUCH_UP, 0, 150, 50);
    Touch(EVENT_TOUCH_UP, 1, 50, 50);
    EXPECT_EQ((std::vector<Received>{{pad, FRAME_MSG_TOUCH_DOWN, 0, 1, 0, 1, 0.5f, -0.5f},
                                     {pad, FRAME_MSG_TOUCH_MOVE, 0, 0, 0, 1, 2.0f, 0.0f},
                                     {pad, FRAME_MSG_TOUCH_UP, 0, 0, 0, 0, 2.0f, 0.0f}}),
              Touches());
    EXPECT_EQ(1u, spy.TakeLog().size()) << "the parent hears of the touch-down";

    FrameSetTouchFlags(pad, FRAME_TOUCH_MULTI, 0);
    Touch(EVENT_TOUCH_DOWN, 0, 10, 10);
    Touch(EVENT_TOUCH_DOWN, 3, 20, 20);
    const std::vector<Received> downs = Touches();
    ASSERT_EQ(2u, downs.size());
    EXPECT_EQ(0x9u, downs[1].buttonState);
}

TEST_F(FrameTouchTest, AnUnacceptedTouchBubblesToAnAcceptingAncestor) {
    const HFrame scroller = Place(m_root, {0, 0, 300, 300});
    const HFrame item = Place(scroller, {0, 0, 100, 100}, FRAME_MOUSE_LEFT);
    FrameSetTouchFlags(scroller, FRAME_TOUCH_ACCEPT, 0);
    Touch(EVENT_TOUCH_DOWN, 2, 50, 50);
    const std::vector<Received> log = Take();
    // The primary touch presses the emulated mouse on the item, then the scroller gets the touch.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ((Received{scroller, FRAME_MSG_TOUCH_DOWN, 2, 1, 1, 4, 50, 50}), log.back());
    EXPECT_EQ(FRAME_MOUSE_MODE_TOUCH, FrameGetMouseMode());
    bool itemPressed = false;
    for (const Received& r : log)
        itemPressed = itemPressed || (r.frame == item && r.msg == FRAME_MSG_MOUSE_DOWN);
    EXPECT_TRUE(itemPressed);
    Touch(EVENT_TOUCH_UP, 2, 50, 50);
    EXPECT_EQ(0u, Frame::FromId(item)->buttonState);
}

TEST_F(FrameTouchTest, ADoubleTapIsTheSameIndexWithinHalfASecond) {
    const HFrame button = Place(m_root, {0, 0, 100, 100}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER);
    struct Row {
        uint32_t firstIndex;
        uint32_t wait;
        uint32_t doubleFlag;
    };
    for (const Row& row : {Row{0, 499, 1}, Row{0, 500, 0}, Row{1, 100, 0}}) {
        m_loop.clock.Advance(2000);
        Touch(EVENT_TOUCH_DOWN, row.firstIndex, 50, 50);
        Touch(EVENT_TOUCH_UP, row.firstIndex, 50, 50);
        m_loop.clock.Advance(row.wait);
        Take();
        Touch(EVENT_TOUCH_DOWN, 0, 50, 50);
        Touch(EVENT_TOUCH_UP, 0, 50, 50);
        std::vector<Received> downs;
        for (const Received& r : Take()) {
            if (r.msg == FRAME_MSG_MOUSE_DOWN)
                downs.push_back(r);
        }
        ASSERT_EQ(1u, downs.size());
        EXPECT_EQ(button, downs[0].frame);
        EXPECT_EQ(row.doubleFlag | FRAME_MOUSE_EVENT_TOUCH, downs[0].w1) << row.firstIndex << " " << row.wait;
    }
}

TEST_F(FrameTouchTest, DestroyingAnOwnerCancelsEachTouchAndHighIndicesAreDropped) {
    const HFrame pad = Place(m_root, {0, 0, 100, 100});
    FrameSetTouchFlags(pad, FRAME_TOUCH_ACCEPT | FRAME_TOUCH_MULTI, 0);
    Touch(EVENT_TOUCH_DOWN, 32, 10, 10);
    Touch(EVENT_TOUCH_DOWN, 40000, 10, 10);
    EXPECT_EQ(std::vector<Received>(), Touches());
    Touch(EVENT_TOUCH_DOWN, 0, 10, 10);
    Touch(EVENT_TOUCH_DOWN, 31, 20, 20);
    Touches();
    FrameDestroy(pad);
    const std::vector<Received> cancels = Touches();
    ASSERT_EQ(2u, cancels.size());
    EXPECT_EQ(FRAME_MSG_TOUCH_CANCEL, cancels[0].msg);
    EXPECT_EQ(0u, cancels[0].w0);
    EXPECT_EQ(31u, cancels[1].w0);
    EXPECT_EQ(0u, cancels[1].buttonState);
    Touch(EVENT_TOUCH_UP, 0, 10, 10);
    Touch(EVENT_TOUCH_UP, 31, 10, 10);
    EXPECT_EQ(std::vector<Received>(), Touches());
}

// In touch mode a press that asks for the lock is answered with the touch-mouse id, the touch that
// drives the emulated mouse. When that id equals the button, the finger's further moves arrive as
// relative motion; another finger keeps moving the emulated mouse. Ending the touch mouse operation
// of the current id cancels the press: no click, and the finger drives the mouse no more.
TEST_F(FrameTouchTest, APressInTouchModeLocksToTheTouchMouseUntilItsOperationEnds) {
    const HFrame doll = Place(m_root, {0, 0, 1000, 500}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER);
    uint32_t answer = ~0u;
    spy.On(doll, FRAME_MSG_MOUSE_DOWN, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        answer = FrameIsInputDown(0);
        return false;
    });
    const auto mouse = [this] {
        std::vector<Received> out;
        for (const Received& r : Take())
            if (r.msg >= FRAME_MSG_MOUSE_DOWN && r.msg <= FRAME_MSG_MOUSE_UP &&
                r.msg != FRAME_MSG_MOUSE_FOCUS)
                out.push_back(r);
        return out;
    };
    // The one mouse message the frame got since the last look.
    const auto one = [&] {
        const std::vector<Received> got = mouse();
        EXPECT_EQ(1u, got.size());
        return got.empty() ? Received{} : got.back();
    };

    Touch(EVENT_TOUCH_DOWN, 0, 500, 250);
    EXPECT_EQ(0u, answer);
    mouse();
    Touch(EVENT_TOUCH_MOVE, 0, 510, 240);
    const Received motion = one();
    EXPECT_EQ(doll, motion.frame);
    EXPECT_EQ(FRAME_MSG_MOUSE_DELTA, motion.msg);
    EXPECT_EQ(0u, motion.w0) << "the button word of touch motion";
    EXPECT_NEAR(10.0f, motion.x, 1e-3f);
    EXPECT_NEAR(-10.0f, motion.y, 1e-3f);
    FrameEndMouseMode(1);  // not the current id
    EXPECT_EQ(std::vector<Received>(), mouse());
    FrameEndMouseMode(0);
    const Received ended = one();
    EXPECT_EQ(FRAME_MSG_MOUSE_UP, ended.msg);
    EXPECT_EQ(0u, ended.primary) << "over the frame, yet no click";
    Touch(EVENT_TOUCH_MOVE, 0, 520, 230);
    Touch(EVENT_TOUCH_UP, 0, 520, 230);
    EXPECT_EQ(std::vector<Received>(), mouse()) << "the finger drives the mouse no more";

    // A finger whose index is not the button: answered with its index, its moves stay moves.
    m_loop.clock.Advance(2000);
    answer = ~0u;
    Touch(EVENT_TOUCH_DOWN, 2, 500, 250);
    EXPECT_EQ(2u, answer);
    mouse();
    Touch(EVENT_TOUCH_MOVE, 2, 510, 240);
    EXPECT_EQ(FRAME_MSG_MOUSE_MOVE, one().msg);
    Touch(EVENT_TOUCH_UP, 2, 510, 240);
    EXPECT_EQ(1u, one().primary) << "a finger lifted over the frame clicks";
}

}  // namespace
