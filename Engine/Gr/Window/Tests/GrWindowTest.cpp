/*
 * Drives a real device window on a virtual X display and checks what it tells its creator, what it
 * passes to the input queue, and where it places itself. The fixture keeps one display for the
 * suite but opens a new video session for every test. Window events arrive through OnEvent in
 * m_events, while messages passed to the hook are read from the input queue with Records. Both
 * collect from the moment a window opens, so tests clear or drain them before the step they
 * measure. The last test needs no window and checks the cursor conversions on plain arrays.
 */
#include "Engine/Gr/Window/GrWindow.h"

#include "Base/Os/Input/OsMsg.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Testing.h"
#include "Testing/XvfbVideo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The device window on a virtual display of 144 DPI.
class GrWindowOnDisplay : public ::testing::Test {
protected:
    // Expected values below depend on these numbers: 800 x 600 is the work area in the rectangle
    // test, and 144 DPI is the 0x90 in the creation test.
    static void SetUpTestSuite() { s_display = new Testing::XvfbDisplay(800, 600, 144); }
    static void TearDownTestSuite() {
        delete s_display;
        s_display = nullptr;
    }
    void SetUp() override {
        m_video = std::make_unique<Testing::XvfbVideo>(*s_display, true);
        ASSERT_TRUE(m_video->Started()) << m_video->Error();
        Testing::DrainInputQueue();
    }
    void TearDown() override {
        // A failed assertion in SetUp or Open leaves m_window null, and TearDown still runs. A
        // test that destroys the window itself must null the pointer, because the object deletes
        // itself on WM_DESTROY.
        if (m_window)
            m_window->Destroy();
        // Destroying the last visible window posts a quit. Pumping here takes it out while the
        // video session still exists, so the next test's Pump does not report it.
        Pump();
        Testing::DrainInputQueue();
        m_video.reset();
    }

    // The first event comes while Win32WindowCreate is still running, before m_window is assigned,
    // so the callback relies on the context pointer alone.
    static void OnEvent(const GrWindowEvent& event, void* context) {
        static_cast<GrWindowOnDisplay*>(context)->m_events.push_back(event);
    }
    CGrWindow* Open() {
        // The xdotool searches below find the window by this exact title.
        m_window = Win32WindowCreate("device", 0, OnEvent, this);
        return m_window;
    }
    HOsWnd Handle() { return static_cast<HOsWnd>(m_window->GetWindow()); }
    // True once a quit message has been taken, false otherwise; the closing test relies on both
    // results.
    static bool Pump() { return Testing::XvfbVideo::Pump(); }
    bool HasEvent(uint32_t event) const {
        for (const GrWindowEvent& e : m_events)
            if (e.event == event)
                return true;
        return false;
    }
    // The queue's records of one message.
    static std::vector<OsInputRec> Records(uint32_t message) {
        // Empties the whole queue: records of other messages are dropped, so a second call cannot
        // find them. Each payload is freed on the way, so callers may read only the other fields
        // of the returned copies.
        std::vector<OsInputRec> found;
        OsInputRec rec;
        while (OsInputGetQueue()->Pop(sizeof(rec), &rec)) {
            if (rec.message == message)
                found.push_back(rec);
            MemFree(rec.payload);
        }
        return found;
    }

    static Testing::XvfbDisplay* s_display;
    std::unique_ptr<Testing::XvfbVideo> m_video;
    CGrWindow* m_window = nullptr;
    std::vector<GrWindowEvent> m_events;
};
Testing::XvfbDisplay* GrWindowOnDisplay::s_display = nullptr;

TEST_F(GrWindowOnDisplay, CreationReportsItselfAndPushesTheSmallerDpi) {
    ASSERT_NE(nullptr, Open());
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(GR_WINDOW_CREATED, m_events[0].event);
    EXPECT_NE(0u, OsMsgGetSystemId(Handle()));
    const std::vector<OsInputRec> dpi = Records(WM_DPICHANGED);
    ASSERT_EQ(1u, dpi.size());
    EXPECT_EQ(Handle(), dpi[0].window);
    // Open puts the same DPI in both halves: 144 is 0x90, and 0x90 | (0x90 << 16) gives
    // 0x00900090.
    EXPECT_EQ(0x00900090u, dpi[0].wParam);
}

TEST_F(GrWindowOnDisplay, ClosingGoesOnlyToTheHookAndTheLastWindowQuitsOnDestruction) {
    ASSERT_NE(nullptr, Open());
    Testing::DrainInputQueue();
    OsMsgSend(Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(OsMsgIsWindow(Handle()));
    EXPECT_EQ(1u, Records(WM_CLOSE).size());
    EXPECT_FALSE(Pump());

    // The count and the handle are taken first, since the window object no longer exists after
    // Destroy.
    const uint32_t visible = Win32WindowVisibleCount();
    HOsWnd handle = Handle();
    m_window->Destroy();
    m_window = nullptr;
    EXPECT_FALSE(OsMsgIsWindow(handle));
    EXPECT_TRUE(HasEvent(GR_WINDOW_DESTROYED));
    EXPECT_EQ(visible - 1, Win32WindowVisibleCount());
    // The quit is posted only when the count of visible windows falls to 0, so Pump reports it
    // here only if this window was the last one.
    EXPECT_EQ(visible == 1, Pump());
    // The hook never sees the destruction.
    EXPECT_TRUE(Records(WM_DESTROY).empty());
}

TEST_F(GrWindowOnDisplay, AltEnterSwitchesModesAndIsSwallowedWhenHidden) {
    ASSERT_NE(nullptr, Open());
    struct Case {
        uint32_t mode;
        uint32_t wParam;
        uint32_t lParam;
        int32_t event;  // -1: none
    };
    // In a key-menu command lParam holds the key: 13 is Enter and toggles between modes 2 and 0,
    // while 'f' does nothing. Mode 1 matches neither branch, so even Enter gives no event.
    const Case cases[] = {
        {2, SC_KEYMENU, 13, GR_WINDOW_GO_FULLSCREEN},
        {0, SC_KEYMENU, 13, GR_WINDOW_GO_WINDOWED},
        {1, SC_KEYMENU, 13, -1},
        {2, SC_KEYMENU, 'f', -1},
        {2, SC_MAXIMIZE, 0, GR_WINDOW_GO_FULLSCREEN},
    };
    for (const Case& c : cases) {
        // The mode is set before the events are cleared, so nothing caused by the switch itself is
        // counted against the command.
        m_window->SetMode(c.mode, 0, nullptr);
        m_events.clear();
        Testing::DrainInputQueue();
        EXPECT_EQ(0u, OsMsgSend(Handle(), WM_SYSCOMMAND, c.wParam, c.lParam));
        if (c.event < 0) {
            EXPECT_TRUE(m_events.empty()) << c.mode;
        } else {
            ASSERT_EQ(1u, m_events.size()) << c.mode;
            EXPECT_EQ(uint32_t(c.event), m_events[0].event);
        }
    }
    m_window->SetMode(2, 0, nullptr);
}

TEST_F(GrWindowOnDisplay, MovesAndSizesBecomeEventsButMinimisingDoesNot) {
    ASSERT_NE(nullptr, Open());
    m_window->Move(40, 30, 320, 200);
    m_window->Show();
    bool moved = false, sized = false;
    // The window system answers in its own time, so the loop polls for at most 100 rounds. It
    // looks for the exact values because events from the placement done in Open may be in the list
    // too.
    for (int i = 0; i < 100 && !(moved && sized); ++i) {
        OsMsgWait(20);
        Pump();
        for (const GrWindowEvent& e : m_events) {
            moved |= e.event == GR_WINDOW_MOVED && e.a == 40 && e.b == 30;
            sized |= e.event == GR_WINDOW_SIZED && e.a == 320 && e.b == 200;
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(sized);
    GrWinRect rect;
    m_window->GetClientRect(&rect);
    EXPECT_EQ(320, rect.right - rect.left);
    EXPECT_EQ(200, rect.bottom - rect.top);
    // A move made outside the program, as a user's.
    m_events.clear();
    ASSERT_TRUE(m_video->XdoTool("search --name '^device$' windowmove --sync 100 80"));
    moved = false;
    for (int i = 0; i < 100 && !moved; ++i) {
        OsMsgWait(20);
        Pump();
        for (const GrWindowEvent& e : m_events)
            moved |= e.event == GR_WINDOW_MOVED && e.a == 100 && e.b == 80;
    }
    EXPECT_TRUE(moved);
    // The list still holds the earlier size event, which would make the check below fail.
    m_events.clear();
    OsMsgSend(Handle(), WM_SIZE, 1, 0);                        // minimised
    OsMsgSend(Handle(), WM_SIZE, 2, OsMsgMakeLong(800, 600));  // maximised
    EXPECT_FALSE(HasEvent(GR_WINDOW_SIZED));
}

// The rectangle a windowed device takes, on the 800 x 600 display without a window manager (its
// work area is the whole display and a window has no frame, so the caption allowance is 0):
// borderless styles cover the work area (1) or the display (2) when the style is chosen (the
// keep-position placement) and keep a size given afterwards; a framed window is no larger than the
// work area and is held inside it, or goes to its corner to keep position. A framed window that
// the caption's allowance of 0 would leave wholly outside the display comes to its corner.
TEST_F(GrWindowOnDisplay, WindowedRectanglesFollowTheStyleAndTheWorkArea) {
    ASSERT_NE(nullptr, Open());
    struct Case {
        uint32_t style;
        GrWinRect asked;
        bool keepPosition;
        GrWinRect want;
    } cases[] = {
        {1, {10, 20, 330, 220}, true, {0, 0, 800, 600}},
        {2, {10, 20, 330, 220}, true, {0, 0, 800, 600}},
        {1, {10, 20, 330, 220}, false, {10, 20, 330, 220}},  // a person's size stays
        {2, {0, 0, 640, 400}, false, {0, 0, 640, 400}},
        {0, {10, 20, 330, 220}, false, {10, 20, 330, 220}},
        {0, {100, 50, 1100, 850}, false, {100, 50, 900, 650}},  // cut to the work area's size
        {0, {10, 20, 330, 220}, true, {0, 0, 320, 200}},
        {0, {-200, -40, 120, 160}, false, {-200, 0, 120, 200}},  // partly left of it, top to the top
        {0, {-900, 100, -580, 300}, false, {0, 0, 320, 200}},    // right - width would show nothing
        {0, {900, 700, 1220, 900}, false, {0, 0, 320, 200}},
    };
    for (const Case& c : cases) {
        // CalcRect reads the style stored here. For the row asking {100, 50, 1100, 850}, the width
        // 1000 is cut to 800 and the height 800 to 600, giving {100, 50, 900, 650}. For left -900,
        // x is first clamped to -320, where the right edge is 0 and nothing shows, so the window
        // goes to the corner.
        m_window->SetMode(2, c.style, nullptr);  // windowed
        GrWinRect out{};
        m_window->CalcRect(&out, c.asked, c.keepPosition);
        EXPECT_EQ(c.want.left, out.left) << c.style << " " << c.asked.left;
        EXPECT_EQ(c.want.top, out.top) << c.style << " " << c.asked.left;
        EXPECT_EQ(c.want.right, out.right) << c.style << " " << c.asked.left;
        EXPECT_EQ(c.want.bottom, out.bottom) << c.style << " " << c.asked.left;
    }
}

TEST_F(GrWindowOnDisplay, MouseButtonsMadeFromTouchBypassTheHook) {
    ASSERT_NE(nullptr, Open());
    Testing::DrainInputQueue();
    OsMsgSend(Handle(), WM_LBUTTONDOWN, 1, OsMsgMakeLong(5, 6), OS_MSG_TOUCH_SIGNATURE | OS_MSG_FROM_TOUCH);
    OsMsgSend(Handle(), WM_RBUTTONUP, 0, OsMsgMakeLong(5, 6), OS_MSG_TOUCH_SIGNATURE);
    EXPECT_TRUE(Records(WM_LBUTTONDOWN).empty());
    // Extra info that is not zero but has a different signature counts as a real mouse press.
    OsMsgSend(Handle(), WM_LBUTTONDOWN, 1, OsMsgMakeLong(5, 6), 0x12345680);
    EXPECT_EQ(1u, Records(WM_LBUTTONDOWN).size());
}

TEST_F(GrWindowOnDisplay, ANewDpiMovesTheWindowToTheSuggestedRectangle) {
    ASSERT_NE(nullptr, Open());
    m_window->Show();
    Pump();
    const int32_t suggested[4] = {50, 40, 370, 240};
    // The message is posted, so the window moves only in the Pump that follows. The rectangle
    // holds edges, not sizes: 370 - 50 gives the width 320 and 240 - 40 the height 200.
    ASSERT_TRUE(OsMsgPostDpiChanged(Handle(), 0x00600078, suggested));
    Pump();
    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(OsMsgClientToScreen(Handle(), &x, &y));
    ASSERT_TRUE(OsMsgGetClientSize(Handle(), &width, &height));
    EXPECT_EQ(50, x);
    EXPECT_EQ(40, y);
    EXPECT_EQ(320, width);
    EXPECT_EQ(200, height);
    // A message without a rectangle keeps the place.
    OsMsgSend(Handle(), WM_DPICHANGED, 0x00900090, 0);
    // Cleared so that the values read before cannot satisfy the check.
    x = y = 0;
    ASSERT_TRUE(OsMsgClientToScreen(Handle(), &x, &y));
    EXPECT_EQ(50, x);
}

TEST_F(GrWindowOnDisplay, TheStickyKeysShortcutIsOffOnlyWhileTheGameIsActive) {
    ASSERT_NE(nullptr, Open());
    uint32_t flags = 0;
    // Covers the shortcut bit set, another bit set alone, and no bits: only the first is changed
    // on activation and put back afterwards.
    for (const uint32_t before : {OS_STICKY_KEYS_HOTKEY, OS_STICKY_KEYS_ON, 0u}) {
        ASSERT_TRUE(OsMsgSetStickyKeys(before));
        OsMsgSend(Handle(), WM_ACTIVATEAPP, 1, 0);
        ASSERT_TRUE(OsMsgGetStickyKeys(&flags));
        EXPECT_EQ(before & ~OS_STICKY_KEYS_HOTKEY, flags) << before;
        OsMsgSend(Handle(), WM_ACTIVATEAPP, 0, 0);
        ASSERT_TRUE(OsMsgGetStickyKeys(&flags));
        EXPECT_EQ(before, flags) << before;
    }
    // A second deactivation has nothing saved to put back.
    ASSERT_TRUE(OsMsgSetStickyKeys(OS_STICKY_KEYS_ON));
    OsMsgSend(Handle(), WM_ACTIVATEAPP, 0, 0);
    ASSERT_TRUE(OsMsgGetStickyKeys(&flags));
    EXPECT_EQ(OS_STICKY_KEYS_ON, flags);
}

// What the window system shows of the device window: its name, and whether it is mapped.
std::string XdoOutput(const Testing::XvfbDisplay& display, const std::string& arguments) {
    // The arguments go to the shell as they are, so callers quote their patterns. Error output is
    // dropped, and a failed command looks the same as a search that found nothing: an empty
    // string.
    const std::string command = "DISPLAY=" + display.Name() + " xdotool " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof(line), pipe))
            out += line;
        pclose(pipe);
    }
    return out;
}

TEST_F(GrWindowOnDisplay, WindowTextReachesTheWindowSystemAndComesBack) {
    ASSERT_NE(nullptr, Open());
    m_window->Show();
    const char16_t text[] = u"Halvane \u00C4rger \u4E2D";
    ASSERT_TRUE(OsSetWindowText(Handle(), text));
    Pump();
    // The name comes back as UTF-8: U+00C4 becomes C3 84 and U+4E2D becomes E4 B8 AD. The newline
    // is added by xdotool.
    EXPECT_EQ("Halvane \xC3\x84rger \xE4\xB8\xAD\n",
              XdoOutput(*s_display, "search --sync --name 'Halvane' getwindowname"));
    char16_t back[32];
    EXPECT_EQ(15u, OsGetWindowText(Handle(), back, 32));
    EXPECT_EQ(std::u16string(text), std::u16string(back));
    // The capacity includes the terminator: 5 units hold 4 characters, and the returned length
    // leaves the terminator out.
    EXPECT_EQ(4u, OsGetWindowText(Handle(), back, 5));  // cut, terminated
    EXPECT_EQ(std::u16string(u"Halv"), std::u16string(back));
    EXPECT_EQ(0u, OsGetWindowText(nullptr, back, 32));
    EXPECT_FALSE(OsSetWindowText(nullptr, text));
}

TEST_F(GrWindowOnDisplay, OnlyAnActiveFullScreenWindowIsHiddenForTheCrashDialog) {
    ASSERT_NE(nullptr, Open());
    // The windowed round comes first because it must leave the window visible; the full-screen
    // round ends with it hidden.
    for (const uint32_t mode : {2u, 0u}) {
        m_window->SetMode(mode, 0, nullptr);
        m_window->Show();
        ASSERT_TRUE(m_video->XdoTool("search --sync --onlyvisible --name '^device$' windowfocus --sync"));
        // Focus changes reach the program through messages, so it pumps until the window is known
        // to be in the foreground.
        for (int i = 0; i < 100 && OsMsgGetForeground() != Handle(); ++i) {
            OsMsgWait(20);
            Pump();
        }
        ASSERT_EQ(Handle(), OsMsgGetForeground()) << mode;
        OsHideTopmostPopup();
        Pump();
        const std::string visible = XdoOutput(*s_display, "search --onlyvisible --name '^device$'");
        EXPECT_EQ(mode == 0, visible.empty()) << mode;
    }
}

TEST(GrWindowCursor, TransparencyFollowsAlphaInBothFormats) {
    uint8_t alpha[32 * 32];
    uint32_t argb8888[32 * 32];
    uint16_t rgb565[32 * 32];
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        // The byte wraps at 256, so alpha crosses the threshold many times: 126 at index 18 is
        // transparent, 133 at 19 opaque, and 3 at 37 transparent again.
        alpha[i] = uint8_t(i * 7);
        argb8888[i] = 0x00123456 + i;
        rgb565[i] = 0xF800;
    }
    uint32_t pixels[32 * 32];
    ASSERT_TRUE(GrWindowCursorPixels(0, argb8888, alpha, pixels));
    for (uint32_t i = 0; i < 32 * 32; ++i)
        EXPECT_EQ(alpha[i] < 0x80 ? 0u : 0xFF000000 | ((0x00123456 + i) & 0xFFFFFF), pixels[i]) << i;
    ASSERT_TRUE(GrWindowCursorPixels(5, rgb565, alpha, pixels));
    // 0x80 / 7 + 1 is 19, the first opaque pixel. Red 31 widens to (31 << 3) | (31 >> 2) = 255, so
    // 0xF800 becomes full red.
    EXPECT_EQ(0xFFFF0000u, pixels[0x80 / 7 + 1]);
    for (uint32_t format : {1u, 12u})
        EXPECT_FALSE(GrWindowCursorPixels(format, argb8888, alpha, pixels));

    uint8_t mask[32 * 4];
    // The leftmost pixel is the highest bit: x = 10, y = 1 lies in byte 1 * 4 + 1 = 5, at bit 7 -
    // 2 = 5.
    GrWindowCursorMask(alpha, mask);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(alpha[y * 32 + x] < 0x80, (mask[y * 4 + x / 8] >> (7 - x % 8)) & 1) << x << "," << y;
}

}  // namespace
