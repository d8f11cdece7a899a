// Frames over a real SDL2 window on the test display: keys, mouse and pad input pushed through
// SDL2 reach them through the window-message adapter and the event loop, with the preferences on
// the fake host.
#pragma once

#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Thread.h"
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Testing/SdlInput.h"

namespace UiTesting {

class UiSdlTest : public FrameInputTesting::FrameInputTest {
protected:
    explicit UiSdlTest(const char* title) : m_title(title) {}
    void SetUp() override {
        FrameInputTest::SetUp();
        // As the interface's start does before it makes any frame.
        FrameGamepadEnable();
        m_prefs.Start();
        ASSERT_EQ(Testing::OpenSdlDeviceWindow(m_title, 0, 0, &m_system, &m_id, &m_window), "");
        // Pointer positions are fractions of the client size: until the window reports one, every
        // position is the same corner of the screen and motion is no motion.
        SDL_Event size = {};
        size.type = SDL_WINDOWEVENT;
        size.window.windowID = m_id;
        size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        size.window.data1 = 320;
        size.window.data2 = 240;
        ASSERT_EQ(1, SDL_PushEvent(&size));
        Pump();
    }
    void TearDown() override {
        Testing::DrainInputQueue();
        OsInputResetState();
        OsMsgUnbindWindow(m_window);
        if (m_system)
            SDL_DestroyWindow(m_system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        FrameInputTest::TearDown();
        m_prefs.Stop();
    }
    // One frame: the window's messages, then the event loop 20 ms on.
    void Pump() {
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        m_loop.clock.Advance(20);
        m_loop.Run();
    }

    // The property context the frames hear input in (the event context's own, with its own
    // clients): a probe frame under the pointer hands it over; null when the probe heard nothing.
    PropContext* CatchEventContext() {
        const HFrame probe = Place(m_root, {900, 400, 1000, 500}, FRAME_MOUSE_HOVER);
        spy.On(probe, FRAME_MSG_MOUSE_MOVE, [this](const FrameMsgHdr&, void*, void*, uint32_t*) {
            m_eventContext = PropContextGet();
            return false;
        });
        EXPECT_TRUE(Testing::PushSdlMouseMotion(m_id, 310, 10));
        Pump();
        Unplace(probe);
        return m_eventContext;
    }

    const char* m_title;
    PropContext* m_eventContext = nullptr;
    PrefTesting::PrefScope m_prefs;
    SDL_Window* m_system = nullptr;
    uint32_t m_id = 0;
    HOsWnd m_window = nullptr;
};

}  // namespace UiTesting
