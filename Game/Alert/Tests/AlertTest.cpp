// The alert box: its drawing primitives on plain pixel buffers, its layouts and input records fed
// headless, the answer hook, and the real window under Xvfb with SDL keys and mouse events.
#include "Base/Rtl/Url.h"
#include "Game/Alert/Alert.h"
#include "Testing/SdlInput.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"
#include "Testing/XvfbVideo.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <string>
#include <vector>

namespace alerttest {

// A buffer of one grey with a logical size equal to its pixel size unless given.
struct Canvas {
    Canvas(uint32_t w, uint32_t h, uint8_t grey, uint32_t logicalW = 0, uint32_t logicalH = 0)
        : bits(size_t(w) * h * 3, grey) {
        // The surface only borrows the buffer of bits, so a copied Canvas would go on drawing into
        // the original's pixels. The null window and fonts keep texts from being drawn, which lets
        // these tests run without a display.
        surface = {bits.data(), w, h, logicalW ? logicalW : w, logicalH ? logicalH : h, nullptr, nullptr};
    }
    // 0xRRGGBB
    uint32_t At(uint32_t x, uint32_t y) const {
        // Rows follow each other without padding, three bytes a pixel with blue first, so pixel
        // (4, 4) of a 10 wide canvas starts at byte (4 x 10 + 4) x 3 = 132. Coordinates are not
        // checked against the size.
        const uint8_t* p = &bits[(size_t(y) * surface.pixelWidth + x) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::vector<uint8_t> bits;
    AlertSurface surface;
};

TEST(AlertPainting, BlendAndShadeFollowTheirFormulas) {
    struct Case {
        uint8_t pixel;
        uint32_t colour;
        uint8_t expected;
    };
    // Traced by the formula: white at alpha 128 over 0 gives (255 x 128 + 128) / 255 = 128; black
    // at alpha 64 over 200 gives (200 x 191 + 128) / 255 = 150. Alpha 0 leaves the pixel alone and
    // alpha 255 replaces it. The third case expects 0x30 because the byte compared is blue, the
    // colour's lowest.
    const Case cases[] = {
        {0, 0x80FFFFFF, 128}, {77, 0x00FFFFFF, 77}, {77, 0xFF102030, 0x30}, {200, 0x40000000, 150}};
    for (const Case& c : cases) {
        uint8_t pixel[3] = {c.pixel, c.pixel, c.pixel};
        AlertBlendPixel(pixel, c.colour);
        EXPECT_EQ(c.expected, pixel[0]) << std::hex << c.colour;
    }
    // 0xEC + 64 would be 300 and stops at 255. In the second colour 0xEC falls to 0xAC, while 0x10
    // and 0x30 would go below zero and stop at 0; the alpha 0x80 stays.
    EXPECT_EQ(0xFFFFFFFFu, AlertShade(0xFFECECEC, 64));
    EXPECT_EQ(0x80AC0000u, AlertShade(0x80EC1030, -64));
}

TEST(AlertPainting, ButtonsBevelAndTheNarrowestAreNotDrawn) {
    Canvas wide(10, 10, 0x11);
    // The expected edges are the face moved by 64 a channel: 0xECE9D8 plus 64 clamps to white,
    // minus 64 gives 0xACA998. Columns 8 and 9 both belong to the dark edge.
    AlertCtl* button =
        AlertCtlCreateButton(2, {0, 0, 10, 10}, 0xFFECE9D8, 0xFF000000, ALERT_BUTTON_DEFAULT, nullptr);
    button->Draw(wide.surface);
    EXPECT_EQ(0xFFFFFFu, wide.At(0, 0)) << "light edge clamped";
    EXPECT_EQ(0xECE9D8u, wide.At(4, 4)) << "face";
    EXPECT_EQ(0xACA998u, wide.At(9, 9)) << "dark edge";
    EXPECT_EQ(0xACA998u, wide.At(8, 5)) << "two units wide";
    // Set directly on the control, since no dialog is there to move the frame about. The second
    // Draw goes over the first picture on the same canvas, and column 0 turns from the light edge
    // to black.
    button->m_flags |= ALERT_FLAG_FRAMED;
    button->Draw(wide.surface);
    EXPECT_EQ(0x000000u, wide.At(0, 5)) << "the default frame";
    delete button;

    // Both sides of the limit: at width 1 the pixel must keep the canvas's grey, at width 2 it
    // must have changed. The comparison of two truths checks both with one line.
    for (int32_t width : {1, 2}) {
        Canvas narrow(4, 4, 0x11);
        AlertCtl* thin = AlertCtlCreateButton(2, {0, 0, width, 4}, 0xFFECE9D8, 0xFF000000, 0, nullptr);
        thin->Draw(narrow.surface);
        EXPECT_EQ(width == 1, narrow.At(0, 1) == 0x111111u) << "width " << width;
        delete thin;
    }
}

TEST(AlertPainting, LogicalRectanglesScaleToPixels) {
    // Twelve by four pixels for six by two units makes each unit two pixels both ways. The
    // rectangle {1, 1, 3, 2} therefore covers columns 2 to 5 and rows 2 to 3; the samples sit just
    // inside and just outside, as right and bottom are exclusive.
    Canvas canvas(12, 4, 0, 6, 2);
    AlertCtl* fill = AlertCtlCreateBackground(0, {1, 1, 3, 2}, 0xFF0000FF);
    fill->Draw(canvas.surface);
    EXPECT_EQ(0x000000u, canvas.At(1, 2));
    EXPECT_EQ(0x0000FFu, canvas.At(2, 2));
    EXPECT_EQ(0x0000FFu, canvas.At(5, 3));
    EXPECT_EQ(0x000000u, canvas.At(6, 3));
    EXPECT_EQ(0x000000u, canvas.At(3, 1));
    delete fill;
}

TEST(AlertPainting, FormatsChooseNineFonts) {
    // Underline wins over bold (0x60 gives column 2) and the largest height over the middle one
    // (0x180 gives row 2, font 6). 0x140 is row 2, column 2: 2 x 3 + 2 = 8. Alignment and wrap
    // bits, 0x1F together, do not change the font.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},    {0x20, 1},  {0x40, 2},  {0x60, 2},  {0x80, 3},
        {0xA0, 4}, {0x100, 6}, {0x180, 6}, {0x140, 8}, {0x1F, 0},
    };
    for (const auto& [format, font] : cases)
        EXPECT_EQ(font, AlertFontIndex(format)) << std::hex << format;
}

// ---- The dialog without a window ----

std::vector<std::string> s_opened;

// Installed as the open hook, it reports success without opening anything. The hook is a plain
// function without a context argument, which is why the addresses go to a global that each case
// has to clear first.
bool RecordUrl(const char* url) {
    s_opened.push_back(url);
    return true;
}

// Notes each command before handing it on to the dialog, so that the tests see both which commands
// ran and what they did to m_done and m_result.
class RecordingAlert : public AlertDialog {
public:
    using AlertDialog::AlertDialog;
    void OnCommand(uint32_t id) override {
        commands.push_back(id);
        AlertDialog::OnCommand(id);
    }
    std::vector<uint32_t> commands;
};

OsInputEvent Key(bool down, uint32_t key) {
    return {down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP, 0, 0, key, 0, nullptr};
}
OsInputEvent Mouse(uint32_t kind, int32_t x, int32_t y) {
    return {kind, x, y, 0, 0, nullptr};
}

// The id of the control holding flag, 99 for none.
uint32_t Holder(const AlertDialog& dlg, uint32_t flag) {
    // Answers with the first holder in list order, so a second control with the same flag would go
    // unseen. Backgrounds and texts share the id 0; 99 is no id of either layout.
    for (uint32_t i = 0; i < dlg.m_controls.Count(); ++i) {
        if (dlg.m_controls[i]->m_flags & flag)
            return dlg.m_controls[i]->m_id;
    }
    return 99;
}

// Addresses are built in the player's language, set at the program's start.
struct UrlLanguage {
    UrlLanguage() { UrlSetLanguage(0); }
};

TEST(AlertLayout, BothKindsAsTabled) {
    UrlLanguage language;
    struct Row {
        uint32_t id;
        AlertRect rect;
        uint32_t color1, color2, flags;
    };
    // Focus and frame are masked out because they are state, not layout; the input sequences check
    // them. The rows are 64-bit so that signed coordinates and full 32-bit colours fit one type
    // unchanged.
    auto rows = [](const AlertDialog& dlg) {
        std::vector<std::vector<int64_t>> out;
        for (uint32_t i = 0; i < dlg.m_controls.Count(); ++i) {
            const AlertCtl* c = dlg.m_controls[i];
            out.push_back({c->m_id, c->m_rect.x0, c->m_rect.y0, c->m_rect.x1, c->m_rect.y1, c->m_color1,
                           c->m_color2, c->m_flags & ~(ALERT_FLAG_FOCUSED | ALERT_FLAG_FRAMED), c->m_format});
        }
        return out;
    };
    // Without a detail the message reaches down to 128 and the link follows it. The single button
    // is 76 wide and centred: (600 - 76) / 2 = 262. Texts are expected with their wrap bit, 16, in
    // the second colour's column and 0 in the format's, while the link has its underline in the
    // format.
    AlertDialog show(AlertDialog::ALERT_SHOW, 7);
    show.Build("message", nullptr);
    EXPECT_EQ(std::vector<std::vector<int64_t>>({
                  {0, 0, 0, 600, 200, 0xFFECE9D8, 0, 0, 0},
                  {0, 16, 16, 584, 128, 0xFF000000, 16, 0, 0},
                  {2, 262, 167, 338, 190, 0xFFECE9D8, 0xFF000000, 0x1D, 0},
                  {1, 16, 128, 584, 144, 0xFF003399, 0xFFFF3300, 0x19, 0x40},
              }),
              rows(show));
    EXPECT_EQ(std::string("message"), show.m_controls[1]->m_text);
    // Two buttons of 76 with a gap of 8 take 160 units, so the first starts at (600 - 160) / 2 =
    // 220 and the second at 304. The link comes last in the list although it lies above the
    // buttons, and the order of the list is also the order of Tab.
    AlertDialog ask(AlertDialog::ALERT_ASK, 7);
    ask.Build("message", "detail");
    EXPECT_EQ(std::vector<std::vector<int64_t>>({
                  {0, 0, 0, 600, 200, 0xFFECE9D8, 0, 0, 0},
                  {0, 16, 16, 584, 96, 0xFF000000, 16, 0, 0},
                  {0, 16, 128, 584, 144, 0xFF000000, 16, 0, 0},
                  {2, 220, 167, 296, 190, 0xFFECE9D8, 0xFF000000, 0x1D, 0},
                  {3, 304, 167, 380, 190, 0xFFECE9D8, 0xFF000000, 0x1B, 0},
                  {1, 16, 96, 584, 128, 0xFF003399, 0xFFFF3300, 0x19, 0x40},
              }),
              rows(ask));
    char url[260];
    // The link's text is the page's address itself, built for the same page number and language as
    // the dialog's.
    UrlBuildPage(7, sizeof(url), url);
    EXPECT_EQ(std::string(url), ask.m_controls[5]->m_text);
}

TEST(AlertInput, RecordSequences) {
    UrlLanguage language;
    const OsInputEvent enterDown = Key(true, OS_KEY_ENTER), enterUp = Key(false, OS_KEY_ENTER);
    const OsInputEvent tab = Key(true, OS_KEY_TAB);
    struct Case {
        const char* name;
        std::vector<OsInputEvent> events;
        std::vector<uint32_t> commands;
        uint32_t focused;
        uint32_t framed;
        uint32_t result;
    };
    // Focus runs through the ids 2, 3, 1 and wraps round, so Shift+Tab from 2 lands on 1, and
    // Right, Down, Left go 2, 3, 1, 3. Keyboard moves take the frame along; hovering moves the
    // focus alone, which is why that case expects focus 1 but frame 2. The mouse positions fall
    // into the rectangles of the two-button layout, for instance 310, 170 into 304..380 by
    // 167..190.
    const Case cases[] = {
        {"the first button opens focused and framed", {}, {}, 2, 2, 0},
        {"enter presses, its release runs the command", {enterDown}, {}, 2, 2, 0},
        {"enter released", {enterDown, enterUp}, {2}, 2, 2, 1},
        {"tab to the second button", {tab, Key(true, OS_KEY_SPACE), Key(false, OS_KEY_SPACE)}, {3}, 3, 3, 0},
        {"shift tab from the first button reaches the link", {Key(true, OS_KEY_SHIFT), tab}, {}, 1, 1, 0},
        {"left and up go back, down and right forward",
         {Key(true, OS_KEY_RIGHT), Key(true, OS_KEY_DOWN), Key(true, OS_KEY_LEFT)},
         {},
         3,
         3,
         0},
        {"no focus moves while a control is pressed", {enterDown, tab}, {}, 2, 2, 0},
        {"a click on the second button",
         {Mouse(OS_INPUT_BUTTON_DOWN, 310, 170), Mouse(OS_INPUT_BUTTON_UP, 311, 171)},
         {3},
         2,
         2,
         0},
        {"press, move off, release elsewhere",
         {Mouse(OS_INPUT_BUTTON_DOWN, 230, 170), Mouse(OS_INPUT_MOUSE_MOVE, 10, 10),
          Mouse(OS_INPUT_BUTTON_UP, 10, 10)},
         {},
         2,
         2,
         0},
        {"hovering the link for the timer gives it the focus",
         {Mouse(OS_INPUT_MOUSE_MOVE, 30, 100), {OS_INPUT_TIMER, 0, 0, 0, 0, nullptr}},
         {},
         1,
         2,
         0},
        {"the link opens its page",
         {Mouse(OS_INPUT_BUTTON_DOWN, 30, 100), Mouse(OS_INPUT_BUTTON_UP, 30, 100)},
         {1},
         2,
         2,
         0},
    };
    // Without the hook the link's case would go to whatever opener is installed. The old one is
    // put back after the loop, and the EXPECT checks in between do not leave the function early.
    UrlOpenProc old = UrlSetOpenHook(RecordUrl);
    for (const Case& c : cases) {
        s_opened.clear();
        // A new dialog for each case, so that no press, focus or result carries over. It is built
        // but not opened: the records go straight to OnInput.
        RecordingAlert dlg(AlertDialog::ALERT_ASK, 7);
        dlg.Build("message", "detail");
        for (const OsInputEvent& e : c.events)
            dlg.OnInput(e);
        EXPECT_EQ(c.commands, dlg.commands) << c.name;
        EXPECT_EQ(c.focused, Holder(dlg, ALERT_FLAG_FOCUSED)) << c.name;
        EXPECT_EQ(c.framed, Holder(dlg, ALERT_FLAG_FRAMED)) << c.name;
        EXPECT_EQ(c.result, dlg.m_result) << c.name;
        // A button's command finishes the dialog, whereas the link's, id 1, opens its page and
        // leaves the dialog running. m_result alone cannot tell the second button from no answer,
        // as both give 0.
        EXPECT_EQ(!c.commands.empty() && c.commands[0] != 1, dlg.m_done != 0) << c.name;
        EXPECT_EQ(!c.commands.empty() && c.commands[0] == 1, s_opened.size() == 1) << c.name;
    }
    UrlSetOpenHook(old);
}

uint32_t AnswerYes(const char* message, const char* detail, uint32_t pageId) {
    // The comparisons stop at the first mismatch, so the detail is read only when the message
    // matches; with that message it must not be null.
    return std::string(message) == "Restart?" && std::string(detail) == "now" && pageId == 3;
}

TEST(AlertInput, CallersTestsAnswerThroughTheHook) {
    AlertSetAnswerHook(AnswerYes);
    EXPECT_EQ(1u, AlertAsk("Restart?", "now", 3));
    EXPECT_EQ(0u, AlertAsk("Restart?", "later", 3));
    AlertShow("Driver", 3);
    // The hook is global, and left in place it would go on answering for tests that run later in
    // the same process.
    AlertSetAnswerHook(nullptr);
}

// ---- The real window ----

// Paints as the box does, then samples what the surface shows.
class ProbeAlert : public AlertDialog {
public:
    using AlertDialog::AlertDialog;
    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override {
        // The base class must paint first, since the samples are taken from what it leaves in the
        // buffer.
        AlertDialog::OnPaint(pixels, size);
        ++paints;
        auto at = [&](uint32_t x, uint32_t y) {
            const uint8_t* p = pixels + (size_t(y) * size.width + x) * 3;
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        background = at(4, 4);
        // Multiplying before dividing keeps the integer scaling exact at sizes other than the
        // logical one. On a surface of ALERT_WIDTH by ALERT_HEIGHT the button spans rows 167 to
        // 189, the frame takes the outermost of them, and the samples hit row 168 for the light
        // edge and row 188 for the dark one.
        const uint32_t x0 = 220 * size.width / ALERT_WIDTH, y1 = 190 * size.height / ALERT_HEIGHT;
        const uint32_t y0 = 167 * size.height / ALERT_HEIGHT;
        // The first button is framed: its light edge lies one unit inside.
        light = at(x0 + 1 * size.width / ALERT_WIDTH + 1, y0 + 1 * size.height / ALERT_HEIGHT);
        dark = at(x0 + 20, y1 - 2 * size.height / ALERT_HEIGHT);
    }
    uint32_t paints = 0, background = 0, light = 0, dark = 0;
};

// A wrapping text of ten words, one per line, in a rectangle three lines high: the bands of ink
// between the rectangle's top and the window's bottom are counted.
class WrapProbe : public AlertDialog {
public:
    WrapProbe() : AlertDialog(ALERT_SHOW, 7) {}
    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override {
        const int32_t advance =
            OsWindowGetFontHeight(this, m_fonts[0]) + int32_t(OsWindowGetFontSizeClass(this, m_fonts[0]));
        // The controls are added on the first paint, not before, because the rectangle's height
        // depends on font metrics asked of the open window. The check keeps later paints from
        // adding them again.
        if (!m_controls.Count()) {
            m_controls.Add(AlertCtlCreateBackground(0, {0, 0, 600, 200}, 0xFFFFFFFF));
            m_controls.Add(AlertCtlCreateText(0, {16, 16, 60, 16 + 3 * advance}, 0xFF000000, ALERT_TEXT_WRAP,
                                              "wwww wwww wwww wwww wwww wwww wwww wwww wwww wwww"));
        }
        AlertDialog::OnPaint(pixels, size);
        // The rectangle's lower edge in pixels, scaled like the drawing. With three line advances
        // above it, a fourth line would start right here.
        bottom = (16 + 3 * advance) * int32_t(size.height) / int32_t(ALERT_HEIGHT);
        bool inBand = false;
        // Counted anew on each paint, so a repaint replaces the figures and does not add to them.
        bands = 0;
        inkBelow = false;
        for (uint32_t y = 0; y < size.height; ++y) {
            bool ink = false;
            // Black text on white, so a blue byte under 0x80 is ink. The text ends at unit 60 of
            // 600, well inside the left half that is scanned.
            for (uint32_t x = 0; x < size.width / 2; ++x)
                ink |= pixels[(size_t(y) * size.width + x) * 3] < 0x80;
            if (ink && !inBand)
                ++bands;
            // A row without ink ends the band; the next inked row then counts as a new line.
            inBand = ink;
            if (ink && int32_t(y) >= bottom)
                inkBelow = true;
        }
        painted = true;
    }
    bool painted = false;
    uint32_t bands = 0;
    int32_t bottom = 0;
    bool inkBelow = false;
};

uint32_t WindowId(AlertDialog& dlg) {
    // The window's native handle is the SDL window here. Pushed events carry this id, so it has to
    // be asked for while the window is open.
    return SDL_GetWindowID(reinterpret_cast<SDL_Window*>(OsWindowGetHandle(&dlg)));
}

// Pumps, waiting for the windows' messages, until done() holds or no window is left. A loaded
// machine maps, exposes and paints a window late: the bound only ends a wait for a message that
// never comes.
template <class Done>
bool PumpUntil(Done done) {
    const auto watchdog = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done()) {
        // The condition is asked once more on the way out, since the last message pumped may have
        // met it while closing the last window.
        if (std::chrono::steady_clock::now() > watchdog || !OsWindowPump(true))
            return done();
    }
    return true;
}

// Until a command closed the box.
void PumpUntilDone(AlertDialog& dlg) {
    // Also ends when the handle is gone, so a box closed without a command does not hold the test
    // up; the callers then check m_done themselves.
    PumpUntil([&] { return dlg.m_done || !OsWindowGetHandle(&dlg); });
}

void PumpUntilPainted(ProbeAlert& dlg) {
    PumpUntil([&] { return dlg.paints != 0; });
}

void WindowChecks() {
    UrlLanguage language;
    {
        ProbeAlert dlg(AlertDialog::ALERT_ASK, 7);
        dlg.Build("A driver problem.", "Restart now?");
        ASSERT_TRUE(dlg.Open());
        PumpUntilPainted(dlg);
        EXPECT_LT(0u, dlg.paints);
        EXPECT_EQ(0xECE9D8u, dlg.background);
        EXPECT_EQ(0xFFFFFFu, dlg.light);
        EXPECT_EQ(0xACA998u, dlg.dark);
        // Shift+Tab reaches the link, Tab comes back, Enter chooses the first button.
        const uint32_t id = WindowId(dlg);
        Testing::PushSdlKey(id, true, SDL_SCANCODE_LSHIFT);
        Testing::PushSdlKey(id, true, SDL_SCANCODE_TAB, SDLK_UNKNOWN, KMOD_LSHIFT);
        Testing::PushSdlKey(id, false, SDL_SCANCODE_TAB, SDLK_UNKNOWN, KMOD_LSHIFT);
        // Shift has to be released before the plain Tab further down, or that Tab would step
        // backwards as well.
        Testing::PushSdlKey(id, false, SDL_SCANCODE_LSHIFT);
        // The Tab back is pushed only after the focus has been seen on the link. With all keys
        // queued at once, one wait could pass over the link and find the focus on the button
        // again.
        PumpUntil([&] { return Holder(dlg, ALERT_FLAG_FOCUSED) == ALERT_CMD_LINK; });
        EXPECT_EQ(ALERT_CMD_LINK, Holder(dlg, ALERT_FLAG_FOCUSED));
        Testing::PushSdlKey(id, true, SDL_SCANCODE_TAB);
        Testing::PushSdlKey(id, true, SDL_SCANCODE_RETURN);
        Testing::PushSdlKey(id, false, SDL_SCANCODE_RETURN);
        PumpUntilDone(dlg);
        EXPECT_EQ(1u, dlg.m_done);
        EXPECT_EQ(1u, dlg.m_result);
        EXPECT_EQ(nullptr, OsWindowGetHandle(&dlg)) << "closed by its command";
    }
    {
        // A click on the second button.
        ProbeAlert dlg(AlertDialog::ALERT_ASK, 7);
        dlg.Build("A driver problem.", "Restart now?");
        ASSERT_TRUE(dlg.Open());
        PumpUntilPainted(dlg);
        // Mouse positions are in window pixels while the layout is in units of 96 dpi: at 144 dpi,
        // 340 becomes 510. The point 340, 178 lies close to the middle of the second button.
        const uint32_t dpi = OsWindowGetDpi(&dlg);
        for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event click = {};
            click.type = type;
            click.button.windowID = WindowId(dlg);
            click.button.button = SDL_BUTTON_LEFT;
            click.button.x = int(340 * dpi / 96);
            click.button.y = int(178 * dpi / 96);
            SDL_PushEvent(&click);
        }
        PumpUntilDone(dlg);
        // Done with result 0 is the second button's answer; a box closed from outside also has
        // result 0, but m_done stays 0.
        EXPECT_EQ(1u, dlg.m_done);
        EXPECT_EQ(0u, dlg.m_result);
    }
    {
        WrapProbe wrap;
        ASSERT_TRUE(wrap.Open());
        PumpUntil([&] { return wrap.painted; });
        ASSERT_TRUE(wrap.painted);
        // Ten words, each on a line of its own, but only the three lines that fit the rectangle
        // may appear.
        EXPECT_EQ(3u, wrap.bands);
        EXPECT_FALSE(wrap.inkBelow) << "no line starts at or below the bottom " << wrap.bottom;
    }
    {
        // Closed from outside while another dialog window stays: the wait ends all the same.
        OsWindow other;
        // The second window keeps the pump supplied with a window, so Wait has to notice that its
        // own one is gone and cannot rely on none being left.
        ASSERT_TRUE(OsWindowCreate(&other, u"Other", 100, 100, true));
        ProbeAlert dlg(AlertDialog::ALERT_SHOW, 7);
        dlg.Build("Bye.", nullptr);
        ASSERT_TRUE(dlg.Open());
        PumpUntilPainted(dlg);
        OsWindowClose(&dlg);
        dlg.Wait();
        EXPECT_EQ(0u, dlg.m_done);
        EXPECT_EQ(0u, dlg.m_result);
        OsWindowDestroy(&other);
    }
}

TEST(AlertWindow, UnderXvfbItPaintsTakesKeysAndClicksAndEndsWhenClosed) {
    // Declared before the two scopes, so it is destroyed after them and the display outlives the
    // variables that point to it. Both variables must be set before the checks start SDL.
    Testing::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.Running()) << "Xvfb could not be started: " << xvfb.Error();
    Testing::EnvScope display("DISPLAY", xvfb.Name().c_str());
    Testing::EnvScope driver("SDL_VIDEODRIVER", "x11");
    Testing::ExpectChecksInChild(WindowChecks);
}

}  // namespace alerttest
