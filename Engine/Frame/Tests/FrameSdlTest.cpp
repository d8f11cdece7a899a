// SDL2's dummy video driver as the real source: pushed mouse, wheel, key and text events pass the
// window-message adapter and the event loop and land on the frames at their pixels.
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Testing/SdlInput.h"

namespace {

using FrameInputTesting::Received;

// Motion, Button and Push only queue SDL events, each stamped with this window's id. Nothing
// reaches a frame until Pump runs, so a test queues its whole input, pumps once and then reads the
// log with Take.
class FrameSdlTest : public FrameInputTesting::FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("frames", 0, 0, &m_system, &m_id, &m_window), "");
        // Mouse pixels are mapped to interface units through the client size, so a known 320 x 240
        // is sent and pumped before any test body runs.
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = m_id;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = 320;
        e.window.data2 = 240;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        Pump();
    }
    void TearDown() override {
        Testing::DrainInputQueue();
        OsInputResetState();
        OsMsgUnbindWindow(m_window);
        // GoogleTest runs TearDown even after a failed assertion in SetUp, so the window may never
        // have been opened.
        if (m_system)
            SDL_DestroyWindow(m_system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        FrameInputTest::TearDown();
    }
    // The adapter turns the pushed events into input records; the event loop delivers them.
    void Pump() {
        // Empties the window-message queue first, so that the single loop run below finds all the
        // input waiting.
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        m_loop.clock.Advance(20);
        m_loop.Run();
    }
    // SDL_PushEvent returns 1 only when the event was queued. A failed assertion leaves this
    // helper but not the calling test.
    void Push(SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)); }
    void Motion(int32_t x, int32_t y) {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = m_id;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    void Button(bool down, int32_t x, int32_t y) {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = m_id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }

    // Set when the fixture is constructed, before SetUp opens the window, because SDL reads the
    // variable when its video part starts.
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "dummy"};
    SDL_Window* m_system = nullptr;
    uint32_t m_id = 0;
    HOsWnd m_window = nullptr;
};

TEST_F(FrameSdlTest, MouseAndWheelLandOnTheFrameAtThePixelWithYFlipped) {
    // 320 x 240 pixels over 1000 x 500 units: pixel (80, 60) is unit (250, 372.9).
    const HFrame top =
        Place(m_root, {200, 350, 300, 400}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER | FRAME_MOUSE_WHEEL);
    const HFrame bottom = Place(m_root, {200, 0, 300, 150}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER);
    // Drops whatever the placing itself logged, so the list below starts with the motion.
    Take();
    Motion(80, 60);
    Button(true, 80, 60);
    Button(false, 80, 60);
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = m_id;
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    wheel.wheel.mouseX = 80;
    wheel.wheel.mouseY = 60;
    Push(wheel);
    Pump();
    std::vector<uint32_t> msgs;
    for (const Received& r : Take()) {
        EXPECT_EQ(top, r.frame) << r;
        msgs.push_back(r.msg);
        if (r.msg == FRAME_MSG_MOUSE_WHEEL) {
            // The wheel amount travels as the bits of a float in an integer word, hence the copy;
            // one notch is 120.
            float amount;
            memcpy(&amount, &r.w0, sizeof(amount));
            EXPECT_EQ(120.0f, amount);
        }
        if (r.msg == FRAME_MSG_MOUSE_UP) {
            EXPECT_EQ(1u, r.primary);
        }
    }
    // The motion yields two messages, and the focus change comes before the move.
    EXPECT_EQ((std::vector<uint32_t>{FRAME_MSG_MOUSE_FOCUS, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_DOWN,
                                     FRAME_MSG_MOUSE_UP, FRAME_MSG_MOUSE_WHEEL}),
              msgs);
    // Pixel row 200 is unit (239 - 200) / 240 * 500 = 81.25, inside the lower frame's 0 to 150.
    Motion(80, 200);
    Pump();
    EXPECT_EQ(bottom, FrameGetMouseFocus());
}

TEST_F(FrameSdlTest, KeysAndTextReachTheFocus) {
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    FrameSetFocus(edit);
    Take();
    ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT));
    ASSERT_TRUE(Testing::PushSdlText(m_id, "A"));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT));
    // Shift's release already carries no modifier, whereas its press carries shift itself; the
    // first and last records check this.
    ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0));
    Pump();
    const std::vector<Received> log = Take();
    // Stops the test on a short log, as the lines below index up to 4.
    ASSERT_EQ(5u, log.size());
    EXPECT_EQ((Received{edit, FRAME_MSG_KEY_DOWN, FRAME_KEY_SHIFT_KEY, 0, EVT_MOD_SHIFT}), log[0]);
    EXPECT_EQ(FRAME_MSG_KEY_DOWN, log[1].msg);
    EXPECT_EQ(EVT_MOD_SHIFT, log[1].primary);
    EXPECT_EQ((Received{edit, FRAME_MSG_CHAR, u'A'}), log[2]);
    // The release must carry the same key code as the press, whatever that code is.
    EXPECT_EQ((Received{edit, FRAME_MSG_KEY_UP, log[1].w0, 1, EVT_MOD_SHIFT}), log[3]);
    EXPECT_EQ((Received{edit, FRAME_MSG_KEY_UP, FRAME_KEY_SHIFT_KEY, 1, 0}), log[4]);
}

}  // namespace
