// Gamepad navigation driven by gamepad events and render ticks: when it runs, the cursor's
// motion, clicks and scrolling through the mouse part, flicks between frames, the frames' own
// answers about where the cursor lands, snapping, the pad focus with its button overrides, the
// gamepad modal stack and the binding search; SDL2's virtual game controller as the real source.
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Testing/SdlInput.h"

#include <memory>

namespace FramePadNavTesting {

using FrameInputTesting::Received;
using FrameInputTesting::s_rects;
// These numbers index the button table, so map0[X] is the entry a press of X looks up. DPAD_RIGHT
// - 2 serves further down as the left direction.
constexpr uint32_t A = 1, X = 3, DPAD_RIGHT = 16;
// Two different key codes show which table answered a press of X: 72 comes from the map that SetUp
// installs, 99 from a frame's own override.
constexpr uint32_t KEY_X = 72, KEY_OVERRIDE = 99;

// Keeps the last rectangle the placer received for each frame id, a later one replacing the
// earlier. It lives at namespace scope because the placer's lambda captures nothing and so cannot
// reach the fixture.
std::map<HFrame, Rect> s_placed;
const FrameCursorPlacer PLACER = {[](Frame* frame, const Rect& rect) { s_placed[frame->msg.m_id] = rect; }};

class FramePadNavTest : public FrameInputTesting::FrameInputTest {
protected:
    // The base set-up has to run first: the root frame, the spy and the event loop used below come
    // from it.
    void SetUp() override {
        FrameInputTest::SetUp();
        s_placed.clear();
        FrameSetCursorPlacer(&PLACER);
        FrameGamepadEnable();
        FrameGamepadSetSize(0, 0);
        // The table starts zeroed and X alone gets a key, in the first of its three slots. The A
        // and D-pad presses in these tests therefore have no key bound in this map.
        FrameGamepadButtonEntry map0[FRAME_GAMEPAD_BUTTONS] = {};
        map0[X] = {KEY_X, 0, 0};
        const uint32_t axes[FRAME_GAMEPAD_AXES] = {};
        FrameGamepadSetButtonMap(0, FRAME_GAMEPAD_BUTTONS, map0, FRAME_GAMEPAD_AXES, axes);
        // The watcher logs both broadcasts in the order they arrive. Tests compare the whole list,
        // which also proves that no further navigation or map message was sent.
        m_watcher = Make(m_root);
        for (uint32_t msg : {FRAME_MSG_GAMEPAD_NAV, FRAME_MSG_GAMEPAD_MAP_CHANGED}) {
            FrameRegisterMsg(m_watcher, msg);
            spy.On(m_watcher, msg, [this](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
                // The payload is a plain number carried in the pointer argument, so it is cast
                // back and never dereferenced. For the navigation message it is 1 on start and 0
                // on stop.
                m_broadcasts.push_back({hdr.msgId, uint32_t(reinterpret_cast<uintptr_t>(data))});
                return false;
            });
        }
        // Long after any mouse use, so pad input wants the cursor.
        m_loop.clock.Advance(5000);
    }
    // The placer is taken out before the base tear-down, so whatever happens to frames there, or
    // in a later test, no longer writes into s_placed.
    void TearDown() override {
        FrameSetCursorPlacer(nullptr);
        FrameInputTest::TearDown();
    }

    // Builds a frame that navigation can land on without running a layout pass. The rectangle is
    // in screen coordinates, also for nested frames: a child given x 150 to 250 inside a panel
    // starting at x 100 really ends at 250.
    HFrame Laid(HFrame parent, Rect rect, uint32_t mouseFlags = 0, uint32_t padFlags = 0,
                uint32_t styles = 0) {
        const HFrame id = Place(parent, rect, mouseFlags, styles);
        FrameSetGamepadFlags(id, padFlags, 0);
        SetLaidOut(id);
        return id;
    }
    // Sets the laid-out state by hand. The change itself is what a waiting cursor reacts to, as
    // the test with the late frame shows: no tick is needed afterwards.
    static void SetLaidOut(HFrame id) {
        Frame* frame = Frame::FromId(id);
        frame->state.Change(frame, FRAME_STATE_LAID_OUT, 0, 0);
    }
    // Delivers a stick position for pad 0, where axis 0 is the left stick and axis 1 the right
    // one. This just reports the position; the cursor moves or scrolls in the next
    // FrameGamepadTick.
    void Axis(uint32_t axis, float x, float y) { Deliver(EVENT_PAD_AXIS, EvtPadAxis{0, axis, x, y}); }
    // Reads the point the cursor aims at, which differs from the corner of the cursor frame by the
    // hot offset.
    Vec2 Point() {
        Vec2 p;
        FrameGamepadGetPoint(&p.x, &p.y);
        return p;
    }
    // A window that the cursor moves in, running navigation.
    HFrame StartOn(Rect window = {0, 0, 1000, 500}) {
        // The picture is 32 by 32 with its hot spot at (4, 2), and the overlay art is 16 units in
        // size. The first test works out the resulting rectangles.
        FrameGamepadConfigure(u"padcursor.tga", 32, 32, 4, 2, 16);
        const HFrame id = Laid(m_root, window, 0, FRAME_GAMEPAD_FOCUSABLE);
        // Pressing X switches to gamepad mode without the click that A would cause. Navigation
        // then starts on activation, which also puts the cursor on the window's centre, (500, 250)
        // for the default rectangle.
        Pad(EVENT_PAD_BUTTON_DOWN, X);
        Pad(EVENT_PAD_BUTTON_UP, X);
        FrameGamepadActivate(id);
        return id;
    }
    // Makes a short push: five ticks of 16 ms are 80 ms with the stick out, followed by 80 ms at
    // rest. The length matters, because a push held for 640 ms no longer counts as a flick.
    void Flick(float x, float y) {
        for (int i = 0; i < 5; ++i) {
            Axis(0, x, y);
            FrameGamepadTick(16);
        }
        Axis(0, 0, 0);
        for (int i = 0; i < 5; ++i)
            FrameGamepadTick(16);
    }

    HFrame m_watcher = 0;
    // Pairs of message id and payload, oldest first. Tests clear the list before the step they
    // want to observe.
    std::vector<std::pair<uint32_t, uint32_t>> m_broadcasts;
};

TEST_F(FramePadNavTest, NavigationRunsWithTheCursorFrameGamepadModeAndAnActivatedFrame) {
    FrameGamepadConfigure(u"padcursor.tga", 32, 32, 4, 2, 16);
    const HFrame cursor = FrameGamepadGetCursorFrame();
    ASSERT_NE(0u, cursor);
    EXPECT_EQ(FRAME_PAD_CURSOR_LAYER, Frame::FromId(cursor)->relation.GetLayer());
    EXPECT_TRUE(FrameTestStyles(cursor, FRAME_STYLE_OVERLAY));
    // The cursor frame covers the very point it marks, from (496, 220) to (528, 252) around (500,
    // 250). Having no mouse flags keeps it from competing with the frames beneath it for the
    // mouse.
    EXPECT_EQ(0u, FrameGetMouseFlags(cursor));
    EXPECT_NE(nullptr, FrameGamepadGetCursorTexture()) << "a missing picture is the placeholder";
    const HFrame window = Laid(m_root, {0, 0, 1000, 500}, 0, FRAME_GAMEPAD_FOCUSABLE);
    FrameGamepadActivate(window);
    EXPECT_FALSE(FrameGamepadIsNavigating()) << "no gamepad mode yet";
    // The list is static because the sink's lambda has no captures. It is emptied by hand, since a
    // static outlives one run of the test when tests are repeated.
    static std::vector<Frame*> s_tooltips;
    static const FrameMouseSinks SINKS = {[](Frame* frame) { s_tooltips.push_back(frame); }};
    s_tooltips.clear();
    FrameSetMouseSinks(&SINKS);
    Pad(EVENT_PAD_BUTTON_DOWN, X);
    FrameSetMouseSinks(nullptr);
    EXPECT_EQ(std::vector<Frame*>{nullptr}, s_tooltips) << "gamepad mode hides the tooltip";
    EXPECT_TRUE(FrameGamepadIsNavigating());
    EXPECT_TRUE(FrameIsShown(cursor));
    EXPECT_EQ(uint32_t(FRAME_MOUSE_MODE_GAMEPAD), FrameGetMouseMode());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{FRAME_MSG_GAMEPAD_NAV, 1}}), m_broadcasts);
    // The cursor frame sits at the point plus the hot offset (-4, -(32 - 2)).
    EXPECT_FLOAT_EQ(500.0f, Point().x) << "placed onto the activated frame's centre";
    // Worked through: 500 - 4 = 496 on x, 250 - 30 = 220 on y, and the 32-unit height brings the
    // top edge to 252.
    EXPECT_FLOAT_EQ(496.0f, s_placed[cursor].x0);
    EXPECT_FLOAT_EQ(220.0f, s_placed[cursor].y0);
    EXPECT_FLOAT_EQ(252.0f, s_placed[cursor].y1);
    // The frames' cursor art, 16 units square, sits at (width - 16, height - 16) of the 32-unit
    // cursor frame: its top-right corner, y growing upward.
    const HFrame image = FrameGetChild(cursor, 1);
    ASSERT_NE(0u, image);
    // The art starts 16 units in from the cursor frame's corner: 496 + 16 = 512 and 220 + 16 =
    // 236, each 16 units long.
    EXPECT_FLOAT_EQ(512.0f, s_placed[image].x0);
    EXPECT_FLOAT_EQ(236.0f, s_placed[image].y0);
    EXPECT_FLOAT_EQ(528.0f, s_placed[image].x1);
    EXPECT_FLOAT_EQ(252.0f, s_placed[image].y1);

    // A mouse move within 1000 ms of pad input is no activity; at 1000 ms it stops navigation.
    m_broadcasts.clear();
    // The two clock steps add up to exactly 1000 ms since the pad press, so the pair of moves
    // tests both sides of the limit.
    m_loop.clock.Advance(999);
    Mouse(EVENT_MOUSE_MOVE, 10, 10);
    EXPECT_TRUE(FrameGamepadIsNavigating());
    m_loop.clock.Advance(1);
    Mouse(EVENT_MOUSE_MOVE, 10, 10);
    EXPECT_FALSE(FrameGamepadIsNavigating());
    EXPECT_FALSE(FrameIsShown(cursor));
    EXPECT_EQ(uint32_t(FRAME_MOUSE_MODE_MOUSE), FrameGetMouseMode());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{FRAME_MSG_GAMEPAD_NAV, 0}}), m_broadcasts);

    // Pad input wants the cursor again only after more than 2000 ms without the mouse.
    for (const uint32_t quiet : {2000u, 1u}) {
        // The first round is refused at exactly 2000 ms and the second succeeds at 2001. This
        // works because the refused pad event does not restart the wait, which counts from the
        // last mouse use.
        m_loop.clock.Advance(quiet);
        Pad(EVENT_PAD_BUTTON_UP, X);
        EXPECT_EQ(quiet == 1, FrameGamepadIsNavigating()) << quiet;
    }
    // From here each condition is taken away in turn: first the last activated frame, which the
    // toggle can replace, then the cursor frame, whose loss ends navigation even with the toggle
    // on.
    FrameGamepadDeactivate(window);
    EXPECT_FALSE(FrameGamepadIsNavigating());
    FrameGamepadToggle();
    EXPECT_TRUE(FrameGamepadIsNavigating()) << "the toggle runs it without activated frames";
    FrameDestroy(cursor);
    EXPECT_FALSE(FrameGamepadIsNavigating());
    EXPECT_ASSERT(FrameGamepadConfigure(nullptr, 1, 1, 0, 0, 0), "overlaySize > 0");
}

TEST_F(FramePadNavTest, TheLeftStickMovesTheCursorAsTheMouseAndTheRightStickScrolls) {
    const HFrame window = StartOn();
    const HFrame button =
        Laid(window, {600, 200, 700, 300}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER | FRAME_MOUSE_WHEEL);
    // One tick settles the hover state after set-up, and Take drops the messages from it, so later
    // checks see just what the stick caused.
    FrameGamepadTick(16);
    Take();
    Axis(0, 0.5f, 0);  // an eighth of 1 unit/ms
    FrameGamepadTick(100);
    // Speed follows the cube of the deflection: 0.5 cubed is 0.125 units per ms, and 100 ms of
    // that moves the cursor from 500 to 512.5.
    EXPECT_FLOAT_EQ(512.5f, Point().x);
    EXPECT_FLOAT_EQ(250.0f, Point().y);
    // Full deflection is 1 unit per ms, so 116 ms bring the cursor from 512.5 to 628.5, inside the
    // button that starts at 600.
    Axis(0, 1, 0);
    FrameGamepadTick(100);
    FrameGamepadTick(16);
    EXPECT_EQ(button, FrameGetMouseFocus());
    Axis(0, 1, 1);
    FrameGamepadTick(1000);
    EXPECT_FLOAT_EQ(1000.0f, Point().x) << "held inside the screen";
    EXPECT_FLOAT_EQ(500.0f, Point().y);
    // The clamped cursor has left the button, so it is put back and the stick released before the
    // wheel messages are collected.
    FrameGamepadSetPoint(650, 250);
    Axis(0, 0, 0);
    FrameGamepadTick(16);
    Take();
    // Scrolling is linear, unlike the cursor's motion: 50 ms times 1.2 is 60, and 60 times -0.5
    // gives the -30 expected below.
    Axis(1, 0, -0.5f);
    FrameGamepadTick(50);  // k = 50 x 1.2
    std::vector<Received> got = Take();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(button, got[0].frame);
    EXPECT_EQ(uint32_t(FRAME_MSG_MOUSE_WHEEL), got[0].msg);
    float wheel;
    // The message word holds the bits of a float, so they are copied over instead of converting
    // the integer's value.
    memcpy(&wheel, &got[0].w0, sizeof(wheel));
    EXPECT_FLOAT_EQ(-30.0f, wheel);
    EXPECT_EQ(uint32_t(FRAME_MOUSE_EVENT_GAMEPAD), got[0].w1);
}

TEST_F(FramePadNavTest, AClicksAtTheCursorAndASecondPressWithin400MsIsADoubleClick) {
    const HFrame window = StartOn();
    const HFrame button = Laid(window, {450, 200, 550, 300}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER);
    FrameGamepadTick(16);
    // The clock stands still between a press and its release, so the gap is the time from press to
    // press. At 399 ms the second press is a double click, at 400 ms a plain one.
    for (const uint32_t gap : {399u, 400u}) {
        Take();
        Pad(EVENT_PAD_BUTTON_DOWN, A);
        Pad(EVENT_PAD_BUTTON_UP, A);
        m_loop.clock.Advance(gap);
        Pad(EVENT_PAD_BUTTON_DOWN, A);
        Pad(EVENT_PAD_BUTTON_DOWN, A);  // held: nothing
        Pad(EVENT_PAD_BUTTON_UP, A);
        std::vector<Received> presses;
        for (const Received& r : Take()) {
            // The first message word is replaced by 0, because the checks here concern the frame,
            // the order and the event flags.
            if (r.msg == FRAME_MSG_MOUSE_DOWN || r.msg == FRAME_MSG_MOUSE_UP)
                presses.push_back({r.frame, r.msg, 0, r.w1});
        }
        const uint32_t pad = FRAME_MOUSE_EVENT_GAMEPAD;
        // The double flag belongs to the second press alone; its release carries just the gamepad
        // flag.
        const uint32_t second = gap < 400 ? pad | FRAME_MOUSE_EVENT_DOUBLE : pad;
        EXPECT_EQ((std::vector<Received>{{button, FRAME_MSG_MOUSE_DOWN, 0, pad},
                                         {button, FRAME_MSG_MOUSE_UP, 0, pad},
                                         {button, FRAME_MSG_MOUSE_DOWN, 0, second},
                                         {button, FRAME_MSG_MOUSE_UP, 0, pad}}),
                  presses)
            << gap;
        // A full second separates the rows, so the first press of the next row cannot pair with
        // the last press of this one.
        m_loop.clock.Advance(1000);
    }
}

// A mouse button pressed again before its release arrived (the release was lost with the pointer
// outside the window) holds one capture: the earlier hold ends as a click nobody completed, and the
// pad taking over later releases the button once.
TEST_F(FramePadNavTest, AButtonPressedTwiceWithoutItsReleaseIsReleasedOnceWhenThePadTakesOver) {
    // StartOn is not used here because it would leave the pad in charge, while each row has to
    // begin with the mouse.
    FrameGamepadConfigure(u"padcursor.tga", 32, 32, 4, 2, 16);
    const HFrame window = Laid(m_root, {0, 0, 1000, 500}, 0, FRAME_GAMEPAD_FOCUSABLE);
    constexpr uint32_t CLICK = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
    const HFrame first = Laid(window, {600, 0, 900, 400}, CLICK);
    const HFrame other = Laid(window, {100, 0, 300, 400}, CLICK);
    FrameGamepadActivate(window);
    struct Row {
        float secondX;
        HFrame second;
        uint32_t padPrimary;  // the pad's release happens at the last move, over the first frame
    };
    // The last mouse move stays at x 800, over the first frame. The pad's release is judged there,
    // so it counts as primary when the first frame holds the button and not when the other one at
    // x 200 does.
    for (const Row& row : {Row{800, first, 1}, Row{200, other, 0}}) {
        Mouse(EVENT_MOUSE_MOVE, 800, 25);
        Take();
        Mouse(EVENT_BUTTON_DOWN, 800, 25, 0, 1);
        Mouse(EVENT_BUTTON_DOWN, row.secondX, 25, 0, 1);
        ASSERT_FALSE(FrameGamepadIsNavigating());
        Pad(EVENT_PAD_BUTTON_DOWN, X);
        EXPECT_TRUE(FrameGamepadIsNavigating());
        std::vector<Received> presses;
        for (const Received& r : Take()) {
            if (r.msg == FRAME_MSG_MOUSE_DOWN || r.msg == FRAME_MSG_MOUSE_UP)
                presses.push_back({r.frame, r.msg, r.w0, 0, r.primary, r.buttonState});
        }
        // The second press ends the first hold with a release that is not primary, and only then
        // is the new press sent. The pad's takeover adds the fourth message, so presses and
        // releases pair up.
        EXPECT_EQ((std::vector<Received>{{first, FRAME_MSG_MOUSE_DOWN, 0, 0, 1, 1},
                                         {first, FRAME_MSG_MOUSE_UP, 0, 0, 0, 0},
                                         {row.second, FRAME_MSG_MOUSE_DOWN, 0, 0, 1, 1},
                                         {row.second, FRAME_MSG_MOUSE_UP, 0, 0, row.padPrimary, 0}}),
                  presses)
            << row.secondX;
        // No button may remain marked as held on either frame, or the next row would start with a
        // stale capture.
        EXPECT_EQ(0u, Frame::FromId(first)->buttonState);
        EXPECT_EQ(0u, Frame::FromId(other)->buttonState);
        // Back to the mouse for the next row.
        Pad(EVENT_PAD_BUTTON_UP, X);
        FrameSetGamepadMode(false, -1);
        ASSERT_FALSE(FrameGamepadIsNavigating());
    }
}

TEST_F(FramePadNavTest, AFlickJumpsToTheNearestVisibleLeafTargetInItsScope) {
    const HFrame window = StartOn();
    constexpr uint32_t CLICK = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
    const HFrame from = Laid(window, {100, 200, 200, 300}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);
    const HFrame hidden = Laid(window, {300, 200, 350, 300}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);
    FrameShow(hidden, false);
    const HFrame box = Laid(window, {560, 180, 740, 320}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);
    const HFrame far = Laid(box, {600, 200, 700, 300}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);
    const HFrame farther = Laid(window, {800, 200, 900, 300}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);
    Laid(window, {0, 200, 50, 300}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);  // behind
    // At 0.1 units per ms an 80 ms push drifts 8 units at most, from 150 to about 158, well inside
    // the starting frame that ends at 200.
    FrameGamepadSetTiming(0.1f, 0);  // slow enough to stay on the frame during the flick
    FrameGamepadSetPoint(150, 250);
    FrameGamepadTick(16);
    ASSERT_EQ(from, FrameGetMouseFocus());
    // The slight upward tilt must not matter: the landing point is the target's centre, not a
    // point along the push. The hidden frame at x 300 is nearer but is passed over.
    Flick(1, 0.2f);
    EXPECT_FLOAT_EQ(650.0f, Point().x) << "the box holds a target, so only that leaf counts";
    EXPECT_FLOAT_EQ(250.0f, Point().y);
    FrameGamepadTick(16);
    EXPECT_EQ(far, FrameGetMouseFocus());
    // The D-pad flicks the same way while frames are activated.
    Pad(EVENT_PAD_BUTTON_DOWN, DPAD_RIGHT);
    Pad(EVENT_PAD_BUTTON_UP, DPAD_RIGHT);
    EXPECT_FLOAT_EQ(850.0f, Point().x);
    FrameGamepadTick(16);
    EXPECT_EQ(farther, FrameGetMouseFocus());

    // A frame that asks for flicks takes them itself.
    FrameSetGamepadFlags(farther, FRAME_GAMEPAD_FLICK_QUERY, 0);
    std::vector<FrameGamepadFlickMsg> asked;
    // Writing 1 to the out value tells navigation that the frame handled the flick, so the cursor
    // has to stay where it is.
    spy.On(farther, FRAME_MSG_GAMEPAD_FLICK, [&](const FrameMsgHdr&, void* data, void* out, uint32_t*) {
        asked.push_back(*static_cast<FrameGamepadFlickMsg*>(data));
        *static_cast<uint32_t*>(out) = 1;
        return false;
    });
    Pad(EVENT_PAD_BUTTON_DOWN, DPAD_RIGHT - 2);  // left
    ASSERT_EQ(1u, asked.size());
    EXPECT_FLOAT_EQ(-1.0f, asked[0].dx);
    // The position is relative to the asked frame: 850 minus its left edge at 800 is 50.
    EXPECT_FLOAT_EQ(50.0f, asked[0].x);
    EXPECT_FLOAT_EQ(850.0f, Point().x);
}

TEST_F(FramePadNavTest, AFrameSaysWhereTheCursorLandsAndAFrameNotLaidOutIsAwaited) {
    const HFrame window = StartOn();
    const HFrame target = Laid(window, {600, 200, 700, 300}, FRAME_MOUSE_HOVER, FRAME_GAMEPAD_FLICK_TARGET);
    const HFrame inner = Laid(target, {650, 260, 690, 290});
    struct Row {
        const char* what;
        FrameGamepadQuery answer;
        Vec2 lands;
    };
    const float none = FRAME_GAMEPAD_NO_POINT;
    // Each answer holds a frame to redirect to, a point and a stop mark. The point (10, 20)
    // becomes (610, 220) from the corner (600, 200); (300, -50) would be (900, 150) and is pulled
    // to the nearest corner, (700, 200).
    const std::vector<Row> rows = {
        {"no answer: the centre", {0, none, none, 0, 0, 0}, {650, 250}},
        {"a point in its client coordinates", {0, 10, 20, 0, 0, 0}, {610, 220}},
        {"a redirect to a descendant", {inner, none, none, 0, 0, 0}, {670, 275}},
        {"a point outside is pulled inside", {0, 300, -50, 0, 0, 0}, {700, 200}},
        {"a stop leaves the cursor", {0, 10, 20, 1, 0, 0}, {150, 250}},
    };
    for (const Row& row : rows) {
        // The previous row's script is dropped first, as it would go on answering with the old
        // row.
        spy.ClearScripts();
        spy.On(target, FRAME_MSG_GAMEPAD_QUERY, [&](const FrameMsgHdr&, void*, void* out, uint32_t*) {
            *static_cast<FrameGamepadQuery*>(out) = row.answer;
            return false;
        });
        // Every row starts left of the target again, so the same D-pad press leads to the same
        // question. It is also the point that the stop row expects unchanged.
        FrameGamepadSetPoint(150, 250);
        Pad(EVENT_PAD_BUTTON_DOWN, DPAD_RIGHT);
        Pad(EVENT_PAD_BUTTON_UP, DPAD_RIGHT);
        EXPECT_FLOAT_EQ(row.lands.x, Point().x) << row.what;
        EXPECT_FLOAT_EQ(row.lands.y, Point().y) << row.what;
    }
    spy.ClearScripts();

    // An activated frame that is not laid out yet: the cursor goes to it once it is.
    const HFrame later = Place(m_root, {100, 100, 300, 200});
    FrameSetGamepadFlags(later, FRAME_GAMEPAD_FOCUSABLE, 0);
    FrameGamepadSetPoint(10, 10);
    FrameGamepadActivate(later);
    EXPECT_EQ(later, FrameGamepadGetFocus());
    EXPECT_FLOAT_EQ(10.0f, Point().x);
    SetLaidOut(later);
    EXPECT_FLOAT_EQ(200.0f, Point().x);
    EXPECT_FLOAT_EQ(150.0f, Point().y);
}

TEST_F(FramePadNavTest, AfterASlowPushTheCursorSnapsOntoASmallSnapFrame) {
    const HFrame window = StartOn();
    struct Row {
        Rect rect;
        bool snaps;
    };
    // The snap area is 10000 square units.
    for (const Row& row : {Row{{560, 200, 660, 300}, true}, Row{{560, 200, 661, 300}, false}}) {
        const HFrame snap = Laid(window, row.rect, FRAME_MOUSE_HOVER, FRAME_GAMEPAD_SNAP);
        FrameGamepadSetPoint(500, 250);
        FrameGamepadTick(16);
        FrameGamepadSetTiming(0.2f, 0);
        Axis(0, 1, 0);
        for (int i = 0; i < 40; ++i)
            FrameGamepadTick(16);  // 0.64 s: too long for a flick
        Axis(0, 0, 0);
        for (int i = 0; i < 10; ++i)
            FrameGamepadTick(16);
        EXPECT_EQ(snap, FrameGetMouseFocus());
        // The push covers 640 ms at 0.2 units per ms, 128 units from 500 to 628. That is inside
        // both frames, so snapping to the centre at 610 is what sets the first row apart.
        EXPECT_NEAR(row.snaps ? (row.rect.x0 + row.rect.x1) / 2 : 628.0f, Point().x, 0.01f) << row.snaps;
        FrameDestroy(snap);
    }
}

TEST_F(FramePadNavTest, ThePadFocusFollowsTheCursorAndBringsItsButtonOverrides) {
    const HFrame window = StartOn();
    const HFrame panel = Laid(window, {100, 100, 400, 400}, 0, FRAME_GAMEPAD_FOCUSABLE);
    Laid(panel, {150, 150, 250, 250}, FRAME_MOUSE_HOVER);
    Laid(window, {600, 100, 700, 200}, FRAME_MOUSE_HOVER);
    const FrameGamepadOverride overrides[] = {{X, KEY_OVERRIDE}};
    FrameGamepadSetAction(panel, 1, overrides);
    FrameSetFocus(window);
    m_broadcasts.clear();
    // Returns the key that a press of X produced, or 0 if there was none. The zero is unsigned
    // because both returns must deduce the same type.
    auto pressX = [&] {
        Take();
        Pad(EVENT_PAD_BUTTON_DOWN, X);
        Pad(EVENT_PAD_BUTTON_UP, X);
        for (const Received& r : Take()) {
            if (r.msg == FRAME_MSG_KEY_DOWN)
                return r.w0;
        }
        return 0u;
    };
    // Within 20 units of the inner frame: its focusable ancestor takes the pad focus.
    FrameGamepadSetPoint(260, 200);
    // The point is 10 units right of the inner frame's edge at 250, so it is near it without being
    // inside.
    FrameGamepadTick(16);
    EXPECT_EQ(panel, FrameGamepadGetFocus());
    EXPECT_EQ(KEY_OVERRIDE, pressX());
    FrameGamepadSetPoint(650, 150);
    FrameGamepadTick(16);
    EXPECT_EQ(window, FrameGamepadGetFocus()) << "the nearest focusable ancestor";
    EXPECT_EQ(KEY_X, pressX());
    // One broadcast for gaining the panel's overrides and one for losing them; the presses in
    // between add none.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{FRAME_MSG_GAMEPAD_MAP_CHANGED, 0},
                                                          {FRAME_MSG_GAMEPAD_MAP_CHANGED, 0}}),
              m_broadcasts);

    // A modal frame puts the pad focus aside and bounds who is asked for buttons.
    FrameGamepadSetPoint(200, 200);
    FrameGamepadTick(16);
    ASSERT_EQ(panel, FrameGamepadGetFocus());
    // The panel now asks for button messages itself, so silence while the dialog is up comes from
    // the modal bound and not from a missing flag.
    FrameSetGamepadFlags(panel, FRAME_GAMEPAD_BUTTONS_FLAG, 0);
    FrameGamepadFocus(panel);
    const HFrame dialog = Laid(m_root, {800, 0, 1000, 100}, 0, 0, FRAME_STYLE_MODAL);
    EXPECT_EQ(0u, FrameGamepadGetFocus());
    spy.Filter({FRAME_MSG_GAMEPAD_BUTTON_DOWN});
    Pad(EVENT_PAD_BUTTON_DOWN, X);
    Pad(EVENT_PAD_BUTTON_UP, X);
    EXPECT_EQ(0u, spy.TakeLog().size()) << "the panel lies outside the modal frame";
    FrameDestroy(dialog);
    // Destroying the modal frame restores the focus that was put aside, without a tick or a cursor
    // move.
    EXPECT_EQ(panel, FrameGamepadGetFocus());
    Pad(EVENT_PAD_BUTTON_DOWN, X);
    EXPECT_EQ(1u, spy.TakeLog().size());
    Pad(EVENT_PAD_BUTTON_UP, X);
}

TEST_F(FramePadNavTest, TheBindingSearchRunsThroughModifiersButtonsAndSlots) {
    FrameGamepadButtonEntry map0[FRAME_GAMEPAD_BUTTONS] = {};
    FrameGamepadButtonEntry map2[FRAME_GAMEPAD_BUTTONS] = {};
    // Key 55 sits in a different slot in each of the three entries, so a search that skipped a
    // slot, a button or a modifier would miss one.
    map0[4] = {0, 55, 0};
    map0[7] = {0, 0, 55};
    map2[1] = {55, 0, 0};
    const uint32_t axes[FRAME_GAMEPAD_AXES] = {};
    FrameGamepadSetButtonMap(0, FRAME_GAMEPAD_BUTTONS, map0, FRAME_GAMEPAD_AXES, axes);
    FrameGamepadSetButtonMap(2, FRAME_GAMEPAD_BUTTONS, map2, FRAME_GAMEPAD_AXES, axes);
    FrameGamepadBinding binding = {55, 0, 0, 0};
    std::vector<std::vector<uint32_t>> found;
    while (FrameGamepadBindAction(&binding)) {
        found.push_back({binding.modifier, binding.button, binding.slot});
        // The search starts at the binding's current place, so the caller must step past a hit or
        // it is found again. After slot 2 this gives 3, beyond the last slot, and the search
        // carries on with the next button.
        ++binding.slot;
    }
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 4, 1}, {0, 7, 2}, {2, 1, 0}}), found);
    // A search that ends without a hit clears the key, so the binding can be recognised as used
    // up.
    EXPECT_EQ(0u, binding.key);
    EXPECT_ASSERT(FrameGamepadGetModifierKey(0),
                  "modifierIndex > 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT");
}

}  // namespace FramePadNavTesting

namespace FramePadJoystickTesting {
using FrameInputTesting::Received;

// SDL2's virtual game controller as the real source: its stick and button pass the platform's
// gamepad reader and the event loop, and the cursor flicks and clicks on the frames.
class FramePadJoystickTest : public FramePadNavTesting::FramePadNavTest {
protected:
    void SetUp() override {
        FramePadNavTest::SetUp();
        // SDL reads this hint when the joystick subsystem starts, so it has to be set before the
        // call below.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
        EvtSetGamepadSource(nullptr);
        OsGamepadState state;
        // Pad 0 must be empty before the virtual pad is created, otherwise the test might read a
        // real controller.
        ASSERT_FALSE(OsInputGetGamepad(0, &state)) << "only the test's own pad may be plugged in";
        m_pad = std::make_unique<Testing::VirtualPad>();
    }
    // The pad is unplugged first and one Pump lets the loop notice it. The source is switched away
    // before the SDL subsystem ends, so nothing polls it after that.
    void TearDown() override {
        m_pad.reset();
        Pump();
        EvtSetGamepadSource(EvtTesting::NoPads);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        FramePadNavTest::TearDown();
    }
    // One render: the event loop reads the pad, then the gamepad part's render step runs.
    void Pump() {
        // Clock and tick advance by the same 16 ms. The loop runs before the tick so that a new
        // stick position takes effect in the same step.
        m_loop.clock.Advance(16);
        m_loop.Run();
        FrameGamepadTick(16);
    }

    std::unique_ptr<Testing::VirtualPad> m_pad;
};

TEST_F(FramePadJoystickTest, AStickFlickLandsOnTheRightHandTargetAndAClicksIt) {
    ASSERT_TRUE(m_pad && m_pad->Ok()) << SDL_GetError();
    FrameGamepadConfigure(u"padcursor.tga", 32, 32, 4, 2, 16);
    const HFrame window = Laid(m_root, {0, 0, 1000, 500}, 0, FRAME_GAMEPAD_FOCUSABLE);
    constexpr uint32_t CLICK = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
    const HFrame left = Laid(window, {100, 200, 200, 300}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);
    const HFrame right = Laid(window, {600, 200, 700, 300}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);
    Laid(window, {300, 400, 400, 480}, CLICK, FRAME_GAMEPAD_FLICK_TARGET);  // above: no overlap
    FrameGamepadActivate(window);
    FrameGamepadSetTiming(0.1f, 0);
    Pump();
    // Press and release are separated by a Pump because the pad's state is read once per Pump; a
    // change undone before the next reading would go unseen.
    m_pad->Button(SDL_CONTROLLER_BUTTON_X, true);
    Pump();
    m_pad->Button(SDL_CONTROLLER_BUTTON_X, false);
    Pump();
    ASSERT_TRUE(FrameGamepadIsNavigating());
    FrameGamepadSetPoint(150, 250);
    Pump();
    ASSERT_EQ(left, FrameGetMouseFocus());

    // 32767 is the largest value of an SDL axis, so this is full deflection, held for five steps
    // or 80 ms.
    m_pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    for (int i = 0; i < 5; ++i)
        Pump();
    m_pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_FLOAT_EQ(650.0f, Point().x);
    EXPECT_FLOAT_EQ(250.0f, Point().y);
    EXPECT_EQ(right, FrameGetMouseFocus());

    Take();
    m_pad->Button(SDL_CONTROLLER_BUTTON_A, true);
    Pump();
    m_pad->Button(SDL_CONTROLLER_BUTTON_A, false);
    Pump();
    std::vector<Received> presses;
    for (const Received& r : Take()) {
        if (r.msg == FRAME_MSG_MOUSE_DOWN || r.msg == FRAME_MSG_MOUSE_UP)
            presses.push_back({r.frame, r.msg, r.w0, r.w1});
    }
    // Exactly one press and one release, both marked as coming from the gamepad, show that holding
    // A across a Pump does not repeat the click.
    EXPECT_EQ((std::vector<Received>{{right, FRAME_MSG_MOUSE_DOWN, 0, FRAME_MOUSE_EVENT_GAMEPAD},
                                     {right, FRAME_MSG_MOUSE_UP, 0, FRAME_MOUSE_EVENT_GAMEPAD}}),
              presses);
}

}  // namespace FramePadJoystickTesting
