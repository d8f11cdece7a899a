// The download's dialogs once in real windows on a virtual X display at 150 % DPI.
#include "Game/Download/DlArchive.h"
#include "Game/Download/DlWindow.h"
#include "Game/Download/Download.h"
#include "Testing/LogCapture.h"
#include "Testing/SdlInput.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"

#include <SDL.h>

#include <utility>
#include <vector>

namespace {

class WatchedDialog : public DnDialog {
public:
    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override {
        DnDialog::OnPaint(pixels, size);
        painted = size;
        auto at = [&](uint32_t x, uint32_t y) {
            const uint8_t* p = pixels + (size_t(y) * size.width + x) * 3;
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        corner = at(0, 0);
        beforeBanner = at(155, 108);
        bannerCorner = at(156, 108);
    }
    void OnCommand(uint32_t id) override { command = id; }
    OsWindowSize painted = {0, 0};
    uint32_t corner = 0;
    uint32_t beforeBanner = 0;
    uint32_t bannerCorner = 0;
    uint32_t command = 0;
};

uint32_t WindowId(DnDialog& dlg) {
    return SDL_GetWindowID(reinterpret_cast<SDL_Window*>(OsWindowGetHandle(&dlg)));
}

// Pumps until the window's messages are handled (each pump hands over at most one input record).
void Drain() {
    for (int i = 0; i < 100; ++i)
        OsWindowPump(false);
}

void DialogChecks() {
    const char* names[] = {"repair", "install", "prompt", "error"};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(names[kind]);
        WatchedDialog dlg;
        DnDialogInit(&dlg, u"Varnholt Ostrel", DL_DESIGN_WIDTH, DL_DESIGN_HEIGHT, kind == 1 || kind == 2);
        ASSERT_TRUE(dlg.m_windowOpen);
        if (kind == 0)
            DlAddRepairLayout(&dlg);
        else if (kind == 3)
            DlAddErrorLayout(&dlg, "Something went wrong.");
        else
            DlAddInstallLayout(&dlg);
        if (kind == 2)
            DlAddPromptLayout(&dlg, 2);
        const OsWindowSize client = OsWindowGetClientSize(&dlg);
        EXPECT_EQ(768u, client.width);
        EXPECT_EQ(540u, client.height);
        Drain();  // the idle call redraws the dirty dialog
        EXPECT_EQ(768u, dlg.painted.width);
        EXPECT_EQ(540u, dlg.painted.height);
        EXPECT_EQ(0x737373u, dlg.corner) << "the stripes lie under everything";
        // The banner keeps scale 1 at 150 %, centred on a multiple of 4: 460 x 136 from (156, 108).
        EXPECT_EQ(0x7D7D7Du, dlg.beforeBanner);
        EXPECT_NE(0x737373u, dlg.bannerCorner);
        EXPECT_NE(0x7D7D7Du, dlg.bannerCorner);
        if (kind >= 2) {
            // The dialog's one button takes Enter from the keyboard.
            Testing::PushSdlKey(WindowId(dlg), true, SDL_SCANCODE_RETURN);
            Testing::PushSdlKey(WindowId(dlg), false, SDL_SCANCODE_RETURN);
            Drain();
            EXPECT_EQ(DL_ID_OK, dlg.command);
            // A click in design units: the window's pixels are scaled back.
            dlg.command = 0;
            SDL_Event click = {};
            click.type = SDL_MOUSEBUTTONDOWN;
            click.button.windowID = WindowId(dlg);
            click.button.button = SDL_BUTTON_LEFT;
            click.button.x = (kind == 2 ? 400 : 420) * 3 / 2;
            click.button.y = (kind == 2 ? 320 : 270) * 3 / 2;
            SDL_PushEvent(&click);
            click.type = SDL_MOUSEBUTTONUP;
            SDL_PushEvent(&click);
            Drain();
            EXPECT_EQ(DL_ID_OK, dlg.command);
        }
        // Closing the window ends the pump.
        SDL_Event close = {};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = WindowId(dlg);
        SDL_PushEvent(&close);
        for (int i = 0; i < 200 && OsWindowPump(false); ++i) {
        }
        EXPECT_EQ(0u, OsWindowPump(false));
        DnDialogClose(&dlg);
    }
}

// Runs checks with the dialogs' windows on the display, its DPI taken from the core protocol.
template <class Checks>
void OnXvfb(const Testing::XvfbDisplay& xvfb, Checks checks) {
    ASSERT_TRUE(xvfb.Running()) << "Xvfb could not be started: " << xvfb.Error();
    Testing::EnvScope display("DISPLAY", xvfb.Name().c_str());
    Testing::EnvScope driver("SDL_VIDEODRIVER", "x11");
    Testing::EnvScope randr("SDL_VIDEO_X11_XRANDR", "0");
    checks();
}

TEST(DlWindow, DialogsUnderXvfbAtOneAndAHalfTimesTheDpi) {
    Testing::XvfbDisplay xvfb(144);
    OnXvfb(xvfb, [] { Testing::ExpectChecksInChild(DialogChecks); });
}

// A 1024 x 768 screen cannot hold 1280 x 800: the large window opens at half size, shows its
// pictures, and its failure overlay takes Enter as its OK.
void LargeWindowChecks() {
    DlUpdateWindow* window = DlCreateLargeWindow();
    ASSERT_TRUE(window->m_windowOpen);
    EXPECT_EQ(640u, window->m_width);
    EXPECT_EQ(400u, window->m_height);
    const OsWindowSize client = OsWindowGetClientSize(window);
    EXPECT_EQ(640u, client.width);
    EXPECT_EQ(400u, client.height);
    FileCliProgress progress{};
    EXPECT_EQ(1u, window->Step(FILECLI_STATE_CONNECTING, progress));
    EXPECT_EQ(5u, window->m_controls.Count()) << "every picture decodes";
    EXPECT_EQ(1u, window->Step(FILECLI_STATE_CONNECT_FAILURE, progress));
    Drain();
    Testing::PushSdlKey(WindowId(*window), true, SDL_SCANCODE_RETURN);
    Testing::PushSdlKey(WindowId(*window), false, SDL_SCANCODE_RETURN);
    uint32_t result = 1;
    for (int i = 0; i < 200 && result; ++i)
        result = window->Step(FILECLI_STATE_CONNECT_FAILURE, progress);
    EXPECT_EQ(0u, result);
    EXPECT_EQ(3u, window->m_state) << "ended by its OK, not by a closed window";
    delete window;
}

// A display named in the environment that takes no window (asked again for a while first) is an
// error with its reason on the standard error: the update's window is not pumped as if the player
// had closed it, which would end the program silently with success.
void MissingDisplayChecks() {
    Testing::LogCapture log;
    DlUpdateWindow* window = DlCreateLargeWindow();
    EXPECT_FALSE(window->m_windowOpen);
    EXPECT_TRUE(DlReportMissingWindow(window));
    EXPECT_TRUE(log.Contains("did not answer in 20 attempts"));
    EXPECT_TRUE(log.Contains("The window cannot open on the display ':93'; the program ends."));
    delete window;
}

TEST(DlWindow, ANamedDisplayThatTakesNoWindowIsAnError) {
    Testing::EnvScope display("DISPLAY", ":93");
    Testing::EnvScope driver("SDL_VIDEODRIVER", nullptr);
    Testing::EnvScope wayland("WAYLAND_DISPLAY", nullptr);
    Testing::ExpectChecksInChild(MissingDisplayChecks);
}

TEST(DlWindow, TheLargeWindowIsHalvedOnASmallScreenAndItsFailureTakesEnter) {
    Testing::XvfbDisplay xvfb(1024, 768, 96);
    OnXvfb(xvfb, [] { Testing::ExpectChecksInChild(LargeWindowChecks); });
}

// Wrapped text goes down one line height plus the locale's line gap per line: 15 units for the
// smallest font, and 2 more where the Japanese locale spaces lines of that height.
class WrapDialog : public DnDialog {
public:
    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override {
        DnDialog::OnPaint(pixels, size);
        tops.clear();
        bool inBand = false;
        for (uint32_t y = 0; y < size.height; ++y) {
            bool ink = false;
            for (uint32_t x = 0; x < 120 && x < size.width; ++x)
                ink |= pixels[(size_t(y) * size.width + x) * 3] < 0x80;
            if (ink && !inBand)
                tops.push_back(y);
            inBand = ink;
        }
        painted = true;
    }
    std::vector<uint32_t> tops;
    bool painted = false;
};

void WrappedLineChecks(uint32_t expectedAdvance) {
    WrapDialog dlg;
    DnDialogInit(&dlg, u"Varnholt Ostrel", DL_DESIGN_WIDTH, DL_DESIGN_HEIGHT, false);
    ASSERT_TRUE(dlg.m_windowOpen);
    DnDialogAdd(&dlg, {DnFill(0, {0, 0, 512, 360}, 0xFFFFFFFF),
                       DnText(0, {16, 16, 40, 300}, 0xFF000000, DN_STYLE_WRAP, "xx xx xx xx xx")});
    for (int i = 0; i < 1000 && !dlg.painted; ++i)
        OsWindowPump(false);
    OsWindowRedraw(&dlg);
    ASSERT_TRUE(dlg.painted);
    ASSERT_GE(dlg.tops.size(), 3u);
    for (size_t i = 1; i < dlg.tops.size(); ++i)
        EXPECT_EQ(expectedAdvance, dlg.tops[i] - dlg.tops[i - 1]) << "line " << i;
    DnDialogClose(&dlg);
}

TEST(DlWindow, WrappedTextAdvancesByLineHeightAndLineGap) {
    Testing::XvfbDisplay xvfb(1024, 768, 96);
    OnXvfb(xvfb, [] {
        for (const auto& [locale, advance] :
             {std::pair<const char*, uint32_t>{"en_US.UTF-8", 15}, {"ja_JP.UTF-8", 17}}) {
            SCOPED_TRACE(locale);
            Testing::EnvScope language("LC_ALL", locale);
            Testing::ExpectChecksInChild([advance = advance] { WrappedLineChecks(advance); });
        }
    });
}

}  // namespace
