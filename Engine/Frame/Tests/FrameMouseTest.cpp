// Mouse dispatch: hover, capture, clicks, ephemeral frames, the wheel, relative motion and the
// mouse modes, driven by mouse events of a running event context.
#include "Engine/Frame/Tests/FrameInputFixture.h"

#include <cmath>

namespace {

using FrameInputTesting::Received;
constexpr uint32_t L = FRAME_MOUSE_LEFT;
constexpr uint32_t LR = FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT;
constexpr uint32_t H = FRAME_MOUSE_HOVER;

class FrameMouseTest : public FrameInputTesting::FrameInputTest {
protected:
    // Only the messages of one id.
    std::vector<Received> TakeOf(uint32_t msg) {
        // Take() hands over the whole log, so messages of other ids are dropped here too and a
        // later call cannot find them.
        std::vector<Received> out;
        for (const Received& r : Take()) {
            if (r.msg == msg)
                out.push_back(r);
        }
        return out;
    }
};

TEST_F(FrameMouseTest, PositionsAreScaledMadeClientRelativeAndNormalisedForClientClipFrames) {
    const HFrame plain = Place(m_root, {100, 100, 300, 200}, H);
    const HFrame clip = Place(m_root, {500, 100, 700, 300}, H, FRAME_STYLE_CLIENT_CLIP);
    // Placing frames can log messages of its own. Emptying the log here leaves only what the moves
    // below cause.
    Take();
    Mouse(EVENT_MOUSE_MOVE, 150, 120);
    Mouse(EVENT_MOUSE_MOVE, 650, 150);
    const std::vector<Received> moves = TakeOf(FRAME_MSG_MOUSE_MOVE);
    ASSERT_EQ(2u, moves.size());
    EXPECT_EQ(plain, moves[0].frame);
    // Without the clip style the position is the offset from the frame's corner: 150 - 100 = 50
    // and 120 - 100 = 20.
    EXPECT_FLOAT_EQ(50.0f, moves[0].x);
    EXPECT_FLOAT_EQ(20.0f, moves[0].y);
    EXPECT_EQ(1u, moves[0].primary);
    EXPECT_EQ(clip, moves[1].frame);
    // With the clip style the offset is mapped to the range -1 to 1 across the frame: 150 of 200
    // gives 0.75 x 2 - 1 = 0.5, and 50 of 200 gives 0.25 x 2 - 1 = -0.5.
    EXPECT_FLOAT_EQ(0.5f, moves[1].x);
    EXPECT_FLOAT_EQ(-0.5f, moves[1].y);
    // A locked cursor reports no position: nothing is under it.
    Mouse(EVENT_MOUSE_MOVE, INFINITY, 150);
    EXPECT_EQ(0u, FrameGetMouseFocus());
}

TEST_F(FrameMouseTest, HoverChangeClearsTheOldFrameFirstThenBroadcastsBoth) {
    const HFrame a = Place(m_root, {0, 0, 100, 100}, H);
    const HFrame b = Place(m_root, {200, 0, 300, 100}, H);
    // The watcher has no place and no mouse flags, so the broadcast can reach it only through its
    // registration.
    const HFrame watcher = Make(m_root);
    FrameRegisterMsg(watcher, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    std::vector<FrameMouseFocusChange> changes;
    spy.On(watcher, FRAME_MSG_MOUSE_FOCUS_CHANGED, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        // The change is copied because data points to the sender's structure, which need not
        // outlive the delivery.
        changes.push_back(*static_cast<FrameMouseFocusChange*>(data));
        return false;
    });
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    Take();
    Mouse(EVENT_MOUSE_MOVE, 250, 50);
    EXPECT_EQ((std::vector<Received>{{a, FRAME_MSG_MOUSE_FOCUS, 0}, {b, FRAME_MSG_MOUSE_FOCUS, 1}}),
              TakeOf(FRAME_MSG_MOUSE_FOCUS));
    EXPECT_EQ(b, FrameGetMouseFocus());
    EXPECT_TRUE(FrameHasMouseFocus(b));
    EXPECT_FALSE(FrameHasMouseFocus(a));

    // A choice made inside the old frame's message stands.
    const HFrame c = Place(m_root, {400, 0, 500, 100}, H);
    // b destroys itself while it is being told that it loses the hover. The dispatch must notice
    // this before it goes on: c still becomes the focus, and the broadcast names 0 as the old
    // frame instead of a dead id.
    spy.On(b, FRAME_MSG_MOUSE_FOCUS, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        FrameDestroy(b);
        return false;
    });
    Mouse(EVENT_MOUSE_MOVE, 450, 50);
    EXPECT_EQ(c, FrameGetMouseFocus());
    ASSERT_EQ(3u, changes.size());
    EXPECT_EQ(a, changes[0].newFocus);
    EXPECT_EQ(0u, changes[0].oldFocus);
    EXPECT_EQ(b, changes[1].newFocus);
    EXPECT_EQ(a, changes[1].oldFocus);
    EXPECT_EQ(c, changes[2].newFocus);
    EXPECT_EQ(0u, changes[2].oldFocus) << "the old frame died meanwhile";
    Mouse(EVENT_MOUSE_LEFT, 0, 0);
    EXPECT_EQ(0u, FrameGetMouseFocus());
}

TEST_F(FrameMouseTest, AClickCompletesOnlyWhenReleasedOverTheFrame) {
    const HFrame panel = Make(m_root);
    const HFrame button = Place(panel, {0, 0, 100, 100}, L | H);
    // This frame lies under the release point of the first row. It would log the move and the
    // release if capture did not keep them with the button.
    Place(m_root, {200, 0, 300, 100}, L | H);
    spy.Filter({FRAME_MSG_NOTIFY});
    uint32_t heldAtDown = 0;
    spy.On(button, FRAME_MSG_MOUSE_DOWN, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        // The state is read from the frame during the message, which proves that capture is
        // recorded before the handler runs. A handler may therefore rely on it.
        heldAtDown = Frame::FromId(button)->buttonState;  // captured before the message
        return false;
    });
    struct Row {
        float releaseX;
        uint32_t primary;
    };
    // Both rows press at 50 and differ in the release: at 250 it is outside the button and primary
    // is 0, at 50 it is inside and primary is 1. The release is delivered in both cases, so a
    // handler has to test primary to tell a click.
    for (const Row& row : {Row{250, 0}, Row{50, 1}}) {
        Mouse(EVENT_MOUSE_MOVE, 50, 50);
        Take();
        // The last two arguments are the button number and the mask of held buttons, in which
        // button n is bit 1 << n.
        Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 1);
        Mouse(EVENT_MOUSE_MOVE, row.releaseX, 50, EVT_BUTTON_NONE, 1);
        Mouse(EVENT_BUTTON_UP, row.releaseX, 50, 0);
        const std::vector<Received> log = Take();
        ASSERT_EQ(3u, log.size());
        EXPECT_EQ(FRAME_MSG_MOUSE_DOWN, log[0].msg);
        EXPECT_EQ(1u, log[0].buttonState);
        // The x of 250 lies outside a button 100 wide, so a captured position is neither clamped
        // nor dropped.
        EXPECT_EQ(
            (Received{button, FRAME_MSG_MOUSE_MOVE, EVT_BUTTON_NONE, 0, row.primary, 1, row.releaseX, 50}),
            log[1])
            << "only the capturing frame hears the move";
        EXPECT_EQ(button, FrameGetMouseFocus()) << "hover stays while a button is held";
        EXPECT_EQ(FRAME_MSG_MOUSE_UP, log[2].msg);
        EXPECT_EQ(row.primary, log[2].primary);
        EXPECT_EQ(0u, log[2].buttonState);
        EXPECT_EQ(1u, heldAtDown);
        const Log notes = spy.TakeLog();
        // The parent hears of the press once, whether or not the click completes.
        ASSERT_EQ(1u, notes.size());
        EXPECT_EQ(panel, notes[0].frame);
        EXPECT_EQ(FRAME_NOTIFY_MOUSE_DOWN, notes[0].data);
    }
}

TEST_F(FrameMouseTest, ASecondButtonGoesToTheHoverFrameAndMovesReachEachCapturerOnce) {
    const HFrame a = Place(m_root, {0, 0, 100, 100}, LR | H);
    const HFrame b = Place(m_root, {200, 0, 300, 100}, LR | H);
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 1);
    Mouse(EVENT_MOUSE_MOVE, 250, 50, EVT_BUTTON_NONE, 1);
    Take();
    // The press is over b, yet a receives it, because the hover cannot leave a while button 0 is
    // held. The mask 5 is buttons 0 and 2 together.
    Mouse(EVENT_BUTTON_DOWN, 250, 50, 2, 5);
    EXPECT_EQ(a, FrameGetMouseFocus()) << "not the only button held";
    Mouse(EVENT_MOUSE_MOVE, 260, 50, EVT_BUTTON_NONE, 5);
    const std::vector<Received> log = Take();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(a, log[0].frame);
    EXPECT_EQ(FRAME_MSG_MOUSE_DOWN, log[0].msg);
    EXPECT_EQ(5u, log[0].buttonState);
    EXPECT_EQ(a, log[1].frame);
    EXPECT_EQ(FRAME_MSG_MOUSE_MOVE, log[1].msg) << "one move for two captured buttons";
    // Capture brings the move to a, but 260 lies outside its 0 to 100 range, so primary is 0.
    EXPECT_EQ(0u, log[1].primary);
    (void)b;
}

TEST_F(FrameMouseTest, ClickingOutsideAnEphemeralFrameClosesItButNotOnItsParent) {
    const HFrame combo = Place(m_root, {0, 0, 100, 20}, L | H);
    const HFrame elsewhere = Place(m_root, {500, 0, 600, 100}, L | H);
    struct Row {
        float x;
        bool kept;
    };
    // The three positions are over the parent, over the ephemeral frame itself and over an
    // unrelated frame. Only the last one closes it.
    for (const Row& row : {Row{50, true}, Row{150, true}, Row{550, false}}) {
        const HFrame list = Place(combo, {100, 0, 200, 100}, L | H, FRAME_STYLE_EPHEMERAL);
        Mouse(EVENT_MOUSE_MOVE, row.x, 10);
        Mouse(EVENT_BUTTON_DOWN, row.x, 10, 0, 1);
        Mouse(EVENT_BUTTON_UP, row.x, 10, 0);
        EXPECT_EQ(row.kept, FrameIsValid(list)) << row.x;
        // A list that survived its row is removed by hand, so that the next row starts with just
        // its own.
        if (FrameIsValid(list)) {
            Unplace(list);
            FrameDestroy(list);
        }
    }
    (void)elsewhere;
}

TEST_F(FrameMouseTest, DisablingTheCapturerReleasesAtOnceAndTheRealReleaseReachesNobody) {
    const HFrame button = Place(m_root, {0, 0, 100, 100}, L | H);
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 1);
    Take();
    FrameEnable(button, false);
    const std::vector<Received> ups = TakeOf(FRAME_MSG_MOUSE_UP);
    ASSERT_EQ(1u, ups.size());
    // The forced release has primary 0, so a handler cannot take it for a completed click even
    // though the cursor is still over the button.
    EXPECT_EQ(0u, ups[0].primary);
    EXPECT_EQ(0u, FrameGetMouseFocus());
    // Capture ended with the disabling, so this physical release finds no owner and must not
    // produce a second message.
    Mouse(EVENT_BUTTON_UP, 50, 50, 0);
    EXPECT_EQ(std::vector<Received>(), TakeOf(FRAME_MSG_MOUSE_UP));
    // A press over a disabled frame is captured by nobody.
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 1);
    Mouse(EVENT_BUTTON_UP, 50, 50, 0);
    EXPECT_EQ(std::vector<Received>(), Take());
}

TEST_F(FrameMouseTest, TheExtraButtonsAreKeys110And111) {
    const HFrame edit = Place(m_root, {0, 0, 100, 100}, L | H);
    FrameSetFocus(edit);
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    Take();
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 3);
    Mouse(EVENT_BUTTON_UP, 50, 50, 3);
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 4);
    Mouse(EVENT_BUTTON_UP, 50, 50, 4);
    // The fourth value is 0 for a key going down and 1 for a key coming up. Comparing the complete
    // log also proves that these buttons send no mouse messages.
    EXPECT_EQ((std::vector<Received>{{edit, FRAME_MSG_KEY_DOWN, 110, 0},
                                     {edit, FRAME_MSG_KEY_UP, 110, 1},
                                     {edit, FRAME_MSG_KEY_DOWN, 111, 0},
                                     {edit, FRAME_MSG_KEY_UP, 111, 1}}),
              Take());
}

TEST_F(FrameMouseTest, TheWheelCarriesTheRawAmountAsAFloat) {
    const HFrame list = Place(m_root, {0, 0, 100, 100}, H | FRAME_MOUSE_WHEEL);
    Place(m_root, {200, 0, 300, 100}, H);
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    Take();
    EvtMouse evt = {};
    // Only the amount is set. The receiver is the frame hovered since the last move, which is why
    // the same event reaches list now and nobody after the move to 250.
    evt.wheelDelta = -240.0f;
    Deliver(EVENT_WHEEL, evt);
    const std::vector<Received> wheels = TakeOf(FRAME_MSG_MOUSE_WHEEL);
    ASSERT_EQ(1u, wheels.size());
    EXPECT_EQ(list, wheels[0].frame);
    float amount;
    // The message word holds the bits of a float. They are copied as they are, since a numeric
    // conversion of w0 would give a different value.
    memcpy(&amount, &wheels[0].w0, sizeof(amount));
    EXPECT_EQ(-240.0f, amount);
    Mouse(EVENT_MOUSE_MOVE, 250, 50);
    Deliver(EVENT_WHEEL, evt);
    EXPECT_EQ(std::vector<Received>(), TakeOf(FRAME_MSG_MOUSE_WHEEL)) << "no wheel flag";
}

TEST_F(FrameMouseTest, RelativeMotionReachesCapturersAndIsDroppedWithNoButtonHeld) {
    const HFrame knob = Place(m_root, {0, 0, 100, 100}, LR | H);
    Mouse(EVENT_MOUSE_RELATIVE, 10, 10, EVT_BUTTON_NONE, 0);  // queued after its release
    EXPECT_EQ(std::vector<Received>(), Take());
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 1);
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 2, 5);
    Take();
    Mouse(EVENT_MOUSE_RELATIVE, 10, -5, EVT_BUTTON_NONE, 5);
    // One message covers both captured buttons. The motion is passed on as given, 10 and -5, with
    // no frame offset subtracted, and primary stays 0.
    EXPECT_EQ((std::vector<Received>{{knob, FRAME_MSG_MOUSE_DELTA, 5, 0, 0, 5, 10, -5}}), Take());
    // Buttons held, but none of those the motion names: dropped as well.
    Mouse(EVENT_MOUSE_RELATIVE, 3, 3, EVT_BUTTON_NONE, 2);
    EXPECT_EQ(std::vector<Received>(), Take());
}

TEST_F(FrameMouseTest, APressInGamepadModeCountsOnlyAfterASecondWithoutPadInput) {
    Place(m_root, {0, 0, 100, 100}, L | H);
    for (const uint32_t wait : {999u, 1000u}) {
        // The mode is set again in each pass because a press that counts switches it to mouse
        // mode.
        FrameSetMouseMode(FRAME_MOUSE_MODE_GAMEPAD);
        // The quiet period starts here. A press 999 ms later is still ignored, and at 1000 ms the
        // limit itself counts.
        FrameNoteGamepadInput();
        m_loop.clock.Advance(wait);
        Take();
        Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 1);
        const bool counted = wait >= 1000;
        EXPECT_EQ(counted ? 1u : 0u, TakeOf(FRAME_MSG_MOUSE_DOWN).size()) << wait;
        EXPECT_EQ(counted ? FRAME_MOUSE_MODE_MOUSE : FRAME_MOUSE_MODE_GAMEPAD, FrameGetMouseMode());
        Mouse(EVENT_BUTTON_UP, 50, 50, 0);
    }
}

TEST_F(FrameMouseTest, ChangingTheModeReleasesHeldButtonsLowestFirst) {
    const HFrame a = Place(m_root, {0, 0, 100, 100}, LR | H);
    Mouse(EVENT_MOUSE_MOVE, 50, 50);
    // Button 2 goes down before button 0, so the release order checked below follows the button
    // number and not the order of pressing.
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 2, 4);
    Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 5);
    Take();
    FrameSetMouseMode(FRAME_MOUSE_MODE_TOUCH);
    const std::vector<Received> ups = TakeOf(FRAME_MSG_MOUSE_UP);
    ASSERT_EQ(2u, ups.size());
    EXPECT_EQ(0u, ups[0].w0);
    EXPECT_EQ(2u, ups[1].w0);
    EXPECT_EQ(a, ups[1].frame);
    // Unlike a release forced by disabling the frame, this one keeps primary at 1 while the cursor
    // is over the frame.
    EXPECT_EQ(1u, ups[1].primary);
    EXPECT_EQ(0u, ups[1].buttonState);
}

TEST_F(FrameMouseTest, TheGamepadCursorClicksTheNearestFrameWithinItsRadiusAndScrollsBothWays) {
    const HFrame list = Place(m_root, {100, 100, 200, 200}, L | H | FRAME_MOUSE_WHEEL | FRAME_MOUSE_HWHEEL);
    struct Row {
        float x;
        bool hit;
    };
    // The radius is one unit until a cursor art sets it.
    for (const Row& row : {Row{99.5f, true}, Row{98.9f, false}}) {
        Take();
        // The gamepad calls take fractions of the screen, here 1000 by 500 units, so x = 99.5 is
        // passed as 0.0995.
        FrameMouseGamepadPress(row.x / 1000.0f, 150 / 500.0f, false);
        FrameMouseGamepadRelease(row.x / 1000.0f, 150 / 500.0f);
        const std::vector<Received> downs = TakeOf(FRAME_MSG_MOUSE_DOWN);
        EXPECT_EQ(row.hit ? 1u : 0u, downs.size()) << row.x;
        if (row.hit) {
            EXPECT_EQ(FRAME_MOUSE_EVENT_GAMEPAD, downs[0].w1);
        }
    }
    EXPECT_EQ(FRAME_MOUSE_MODE_GAMEPAD, FrameGetMouseMode());
    // This puts the cursor at (150, 150), inside list, so that the scroll has a hovered frame to
    // go to.
    FrameMouseGamepadMove(0.15f, 0.3f);
    Take();
    FrameMouseGamepadScroll(3.0f, -2.0f);
    const std::vector<Received> log = Take();
    ASSERT_EQ(2u, log.size());
    // The vertical message goes out first, although the horizontal amount is the first argument.
    // The 3.0 is therefore found in the second message.
    EXPECT_EQ(FRAME_MSG_MOUSE_WHEEL, log[0].msg);
    EXPECT_EQ(FRAME_MSG_MOUSE_HWHEEL, log[1].msg);
    EXPECT_EQ(list, log[1].frame);
    float amount;
    memcpy(&amount, &log[1].w0, sizeof(amount));
    EXPECT_EQ(3.0f, amount);
}

}  // namespace
