// The download dialog toolkit on plain pixel buffers: layout, painting and input records.
#include "Game/Download/DnDialog.h"
#include "Game/Download/Tests/DnTesting.h"
#include "Testing/Testing.h"

#include <squish.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using RecordingDialog = DnTestDialog;

// A 24-bit buffer filled with one grey, painted by the dialog.
struct Canvas {
    // The grey is what blending mixes with and what an unpainted pixel keeps. ButtonMap passes
    // another value, because 0x40 is also the dark bevel colour of its button.
    Canvas(uint32_t w, uint32_t h, uint8_t grey = 0x40)
        : width(w), height(h), bits(size_t(w) * h * 3, grey) {}
    // The pixel size handed over is the canvas's own, not the dialog's design size, so a larger
    // canvas scales the painting up: 16 x 4 pixels show an 8 x 2 dialog at double size.
    void Paint(DnDialog& dlg) { dlg.OnPaint(bits.data(), {width, height}); }
    // 0xRRGGBB
    uint32_t At(uint32_t x, uint32_t y) const {
        const uint8_t* p = &bits[(size_t(y) * width + x) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    uint32_t width, height;
    std::vector<uint8_t> bits;
};

OsInputEvent Key(bool down, uint32_t key) {
    return {down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP, 0, 0, key, 0, nullptr};
}
OsInputEvent Mouse(uint32_t kind, int32_t x, int32_t y) {
    return {kind, x, y, 0, 0, nullptr};
}

// A missing id gives all bits set, so a check that a flag is clear fails instead of passing
// unnoticed.
uint32_t FlagsOf(DnDialog& dlg, uint32_t id) {
    DnControl* c = DnDialogFind(&dlg, id);
    return c ? c->m_flags : 0xFFFFFFFF;
}

const uint32_t STRIPES[] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};

// The size is centred in the target first, then pushed back inside the 512 x 360 window. In the
// fourth case the target's centre is (450, 325), so 200 x 100 would span 350..550 by 275..375;
// moving it back gives 312..512 by 260..360. The second case lands at (2, -62) and is moved to the
// origin.
TEST(DnFitRect, CentresAndKeepsInsideTheWindow) {
    struct Case {
        DnRect target;
        int32_t w, h;
        DnRect expected;
    };
    const Case cases[] = {
        {{28, 50, 488, 186}, 460, 136, {28, 50, 488, 186}},
        {{28, 50, 488, 186}, 512, 360, {0, 0, 512, 360}},
        {{28, 50, 488, 186}, 600, 400, {0, 0, 512, 360}},  // larger than the window: clipped to it
        {{400, 300, 500, 350}, 200, 100, {312, 260, 512, 360}},
        {{0, 0, 10, 10}, 4, 4, {3, 3, 7, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DnFitRect(c.target, c.w, c.h, 512, 360)) << c.w << "x" << c.h;
}

// The font number is a size step of 0, 3, 6 or 9 plus 1 for bold or 2 for underline: 0x130 holds
// 0x100 for 6 and 0x020 for 1, giving 7, while its 0x010 asks for cutting to the width. Alignment
// sits in two-bit fields, 0x003 across and 0x00C down.
TEST(DnTextStyle, StyleWordSelectsFontAlignmentAndWrapping) {
    struct Case {
        uint32_t style, font, flags;
    };
    const Case cases[] = {
        {0x000, 0, 0},
        {0x080, 3, 0},
        {0x100, 6, 0},
        {0x200, 9, 0},
        {0x380, 9, 0},  // the largest size bit wins
        {0x020, 1, 0},
        {0x040, 2, 0},
        {0x060, 2, 0},  // underline before bold
        {0x130, 7, OS_TEXT_CUT_TO_WIDTH},
        {0x003, 0, OS_TEXT_RIGHT},
        {0x001, 0, OS_TEXT_CENTER},
        {0x00C, 0, OS_TEXT_BOTTOM},
        {0x004, 0, OS_TEXT_VCENTER},
        {0x110, 6, OS_TEXT_CUT_TO_WIDTH},
    };
    for (const Case& c : cases) {
        const DnTextLook look = DnTextStyleLook(c.style);
        EXPECT_EQ(c.font, look.font) << std::hex << c.style;
        EXPECT_EQ(c.flags, look.flags) << std::hex << c.style;
    }
}

TEST(DnControls, KindFlagsAndDataAccess) {
    RecordingDialog dlg(100, 100);
    DnControl* button = DnButton(1, {0, 0, 10, 10}, 0xFF808080, 0xFF000000, 4, "OK");
    DnControl* option = DnOptionButton(2, {0, 10, 10, 20}, 0xFF808080, 0xFFFFFFFF, 0, 0x100, "Go");
    // The constructors add bits of their own to the flags passed in: the button was given 4 and
    // ends up with 0x15, which is 4 plus 0x11.
    EXPECT_EQ(0x15u, button->m_flags);
    EXPECT_EQ(0x119u, option->m_flags);
    DnDialogAdd(&dlg, {button, option, DnText(3, {0, 20, 10, 30}, 0xFF000000, 0, nullptr)});
    dlg.m_dirty = false;
    DnDialogSetText(&dlg, 3, "later");
    EXPECT_STREQ("later", DnDialogFind(&dlg, 3)->Text());
    EXPECT_TRUE(dlg.m_dirty);
    // The same text again leaves the screen as it is.
    dlg.m_dirty = false;
    DnDialogSetText(&dlg, 3, "later");
    EXPECT_FALSE(dlg.m_dirty);
    // A prefix of the old text still counts as a change; a comparison over the new length alone
    // would miss it. The flag is known to be clear from the check above.
    DnDialogSetText(&dlg, 3, "late");
    EXPECT_TRUE(dlg.m_dirty);
    DnDialogSetValue(&dlg, 3, 77);
    EXPECT_EQ(77u, DnDialogFind(&dlg, 3)->Value());
    EXPECT_ASSERT(DnDialogSetText(&dlg, 9, "x"), "control");
    EXPECT_ASSERT(DnPattern(0, {0, 0, 1, 1}, 0, STRIPES), "patternCount");
    DnDialogClear(&dlg);
    EXPECT_EQ(0u, dlg.m_controls.Count());
}

// ---- Input ----

enum Scene { ONE_DEFAULT, TWO_BUTTONS_AND_FIELD, FIELD_AND_PLAIN_BUTTON, OPTION_HOVER, ZERO_ID };

// Adds the controls of one scene. The order in the list is the tab order, and after DnDialogAdd
// the first tab stop has the focus, so each case starts from a known state. The 4 passed to a
// button makes it the default one, which carries the frame while no button has the focus.
void Build(RecordingDialog& dlg, Scene scene) {
    switch (scene) {
        case ONE_DEFAULT:
            // The pattern lies under the whole dialog but is no tab stop, so a press at (20, 20)
            // hits no button and the focus still starts on the button.
            DnDialogAdd(&dlg, {DnPattern(0, {0, 0, 200, 100}, 4, STRIPES),
                               DnButton(1, {100, 60, 180, 84}, 0xFF464646, 0xFFE0E0E0, 4, "OK")});
            break;
        case TWO_BUTTONS_AND_FIELD: {
            DnControl* field = DnText(3, {0, 0, 50, 20}, 0xFF000000, 0, "field");
            field->m_flags = DN_FLAG_TAB_STOP;
            DnDialogAdd(&dlg, {DnButton(1, {100, 60, 180, 84}, 0xFF464646, 0xFFE0E0E0, 4, "OK"),
                               DnButton(2, {10, 60, 90, 84}, 0xFF464646, 0xFFE0E0E0, 0, "Cancel"), field});
            break;
        }
        case FIELD_AND_PLAIN_BUTTON: {
            DnControl* field = DnText(3, {0, 0, 50, 20}, 0xFF000000, 0, "field");
            field->m_flags = DN_FLAG_TAB_STOP;
            DnDialogAdd(&dlg, {field, DnButton(2, {10, 60, 90, 84}, 0xFF464646, 0xFFE0E0E0, 0, "Go")});
            break;
        }
        case OPTION_HOVER:
            DnDialogAdd(&dlg, {DnButton(1, {100, 60, 180, 84}, 0xFF464646, 0xFFE0E0E0, 4, "OK"),
                               DnOptionButton(5, {0, 20, 60, 40}, 0xFF808080, 0xFFFFFFFF, 0, 0, "Option")});
            break;
        case ZERO_ID:
            // Id 0 still takes focus and frame but reports no command, which is why the test uses
            // 99 and not 0 for none.
            DnDialogAdd(&dlg, {DnButton(0, {100, 60, 180, 84}, 0xFF464646, 0xFFE0E0E0, 4, "OK")});
            break;
    }
}

TEST(DnDialogInput, RecordSequences) {
    const OsInputEvent enterDown = Key(true, OS_KEY_ENTER), enterUp = Key(false, OS_KEY_ENTER);
    // Only the key-down half is needed, since the focus moves on the press of Tab.
    const OsInputEvent tab = Key(true, OS_KEY_TAB);
    struct Case {
        const char* name;
        Scene scene;
        std::vector<OsInputEvent> events;
        std::vector<uint32_t> commands;
        uint32_t focused;  // id of the focused control, 99 for none
        uint32_t framed;   // id of the control with the default frame, 99 for none
    };
    // The focus can be followed by hand in the scene with ids 1, 2 and 3. Left then Up wraps from
    // 1 to 3 and goes on to 2, a button, which takes the frame. Two Tabs end on field 3, so the
    // frame returns to default button 1, and Enter sends its command while the focus stays on 3. A
    // mouse command needs press and release on the same control.
    const Case cases[] = {
        {"only default button starts focused and framed", ONE_DEFAULT, {}, {}, 1, 1},
        {"enter presses the focused button", ONE_DEFAULT, {enterDown, enterUp}, {1}, 1, 1},
        {"space presses the focused button",
         ONE_DEFAULT,
         {Key(true, OS_KEY_SPACE), Key(false, OS_KEY_SPACE)},
         {1},
         1,
         1},
        {"other keys do nothing", ONE_DEFAULT, {Key(true, OS_KEY_A), Key(false, OS_KEY_A)}, {}, 1, 1},
        {"click inside",
         ONE_DEFAULT,
         {Mouse(OS_INPUT_BUTTON_DOWN, 120, 70), Mouse(OS_INPUT_BUTTON_UP, 121, 71)},
         {1},
         1,
         1},
        {"release outside the pressed control",
         ONE_DEFAULT,
         {Mouse(OS_INPUT_BUTTON_DOWN, 120, 70), Mouse(OS_INPUT_BUTTON_UP, 20, 20)},
         {},
         1,
         1},
        {"release on the button pressed elsewhere",
         ONE_DEFAULT,
         {Mouse(OS_INPUT_BUTTON_DOWN, 20, 20), Mouse(OS_INPUT_BUTTON_UP, 120, 70)},
         {},
         1,
         1},
        {"first tab stop starts focused", TWO_BUTTONS_AND_FIELD, {}, {}, 1, 1},
        {"tab forwards to a button frames it", TWO_BUTTONS_AND_FIELD, {tab}, {}, 2, 2},
        {"tab to a field frames the default", TWO_BUTTONS_AND_FIELD, {tab, tab}, {}, 3, 1},
        {"tab wraps around", TWO_BUTTONS_AND_FIELD, {tab, tab, tab}, {}, 1, 1},
        {"down and right go forwards",
         TWO_BUTTONS_AND_FIELD,
         {Key(true, OS_KEY_DOWN), Key(true, OS_KEY_RIGHT)},
         {},
         3,
         1},
        {"shift tab goes backwards and wraps",
         TWO_BUTTONS_AND_FIELD,
         {Key(true, OS_KEY_SHIFT), tab},
         {},
         3,
         1},
        {"shift released: tab forwards again",
         TWO_BUTTONS_AND_FIELD,
         {Key(true, OS_KEY_SHIFT), Key(false, OS_KEY_SHIFT), tab},
         {},
         2,
         2},
        {"left and up go backwards",
         TWO_BUTTONS_AND_FIELD,
         {Key(true, OS_KEY_LEFT), Key(true, OS_KEY_UP)},
         {},
         2,
         2},
        {"enter on a field presses the framed default",
         TWO_BUTTONS_AND_FIELD,
         {tab, tab, enterDown, enterUp},
         {1},
         3,
         1},
        {"space on a field does nothing",
         TWO_BUTTONS_AND_FIELD,
         {tab, tab, Key(true, OS_KEY_SPACE), Key(false, OS_KEY_SPACE)},
         {},
         3,
         1},
        {"no focus move while pressed", TWO_BUTTONS_AND_FIELD, {enterDown, tab, enterUp}, {1}, 1, 1},
        {"enter with neither focused nor framed button",
         FIELD_AND_PLAIN_BUTTON,
         {enterDown, enterUp},
         {},
         3,
         99},
        {"hover then timer moves the focus",
         OPTION_HOVER,
         {Mouse(OS_INPUT_MOUSE_MOVE, 10, 30), {OS_INPUT_TIMER, 0, 0, 0, 0, nullptr}},
         {},
         5,
         5},
        {"timer after leaving does nothing",
         OPTION_HOVER,
         {Mouse(OS_INPUT_MOUSE_MOVE, 10, 30),
          Mouse(OS_INPUT_MOUSE_MOVE, 150, 5),
          {OS_INPUT_TIMER, 0, 0, 0, 0, nullptr}},
         {},
         1,
         1},
        {"id 0 sends no command", ZERO_ID, {enterDown, enterUp}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, because focus, frame, held Shift and the recorded commands
        // all carry over from one input record to the next.
        RecordingDialog dlg(200, 100);
        Build(dlg, c.scene);
        for (const OsInputEvent& e : c.events)
            dlg.OnInput(e);
        EXPECT_EQ(c.commands, dlg.commands);
        uint32_t focused = 99, framed = 99;
        for (uint32_t i = 0; i < dlg.m_controls.Count(); ++i) {
            const DnControl* k = dlg.m_controls[i];
            // Every sequence, including a release outside the pressed control, has to end with
            // this flag clear, or the button would stay drawn as pressed.
            EXPECT_FALSE(k->m_flags & DN_FLAG_PRESSED) << "still pressed: " << k->m_id;
            if (k->m_flags & DN_FLAG_FOCUS) {
                EXPECT_EQ(99u, focused) << "two focused";
                focused = k->m_id;
            }
            if (k->m_flags & DN_FLAG_FRAMED) {
                EXPECT_EQ(99u, framed) << "two framed";
                framed = k->m_id;
            }
        }
        EXPECT_EQ(c.focused, focused);
        EXPECT_EQ(c.framed, framed);
    }
}

// The hot flag follows the mouse moves directly, without the timer record that moving the focus
// needs.
TEST(DnDialogInput, HoverMarksTheHotControlAndDeviceArrivalReachesTheOwner) {
    RecordingDialog dlg(200, 100);
    Build(dlg, OPTION_HOVER);
    dlg.OnInput(Mouse(OS_INPUT_MOUSE_MOVE, 10, 30));
    EXPECT_TRUE(FlagsOf(dlg, 5) & DN_FLAG_HOT);
    dlg.OnInput(Mouse(OS_INPUT_MOUSE_MOVE, 10, 90));
    EXPECT_FALSE(FlagsOf(dlg, 5) & DN_FLAG_HOT);
    dlg.OnInput({OS_INPUT_DEVICE_CHANGE, 0, 0, 0, 0, nullptr});
    // The two records differ only in the fourth field, and just one of them may count as an
    // arrival.
    dlg.OnInput({OS_INPUT_DEVICE_CHANGE, 0, 0, 1, 0, nullptr});
    EXPECT_EQ(1u, dlg.arrivals);
}

// ---- Painting ----

TEST(DnPainting, FillBlendsWithRounding) {
    RecordingDialog dlg(4, 2);
    Canvas canvas(4, 2);
    canvas.bits = {10, 20, 30, 10, 20, 30, 10,  20,  30,  10,  20,  30,
                   0,  0,  0,  0,  0,  0,  255, 255, 255, 255, 255, 255};
    dlg.m_controls.Add(DnFill(0, {0, 0, 4, 2}, 0x80FF0000));
    canvas.Paint(dlg);
    // (c x a + p x (255 - a) + 128) / 255 per channel.
    EXPECT_EQ(0x8F0A05u, canvas.At(0, 0));
    // Red on black: (255 x 128 + 0 + 128) / 255 = 128, or 0x80. In the first pixel red was 30,
    // which gives (32640 + 3810 + 128) / 255 = 143, or 0x8F.
    EXPECT_EQ(0x800000u, canvas.At(0, 1));
    EXPECT_EQ(0xFF7F7Fu, canvas.At(2, 1));
}

// Rows of a painted 8 x 6 button: L light, F face, D dark, K darkest, B black frame.
std::vector<std::string> ButtonMap(uint32_t extraFlags) {
    RecordingDialog dlg(8, 6);
    // The 0xEE background matches no case of the switch below, so a pixel the button leaves
    // unpainted shows as '?'.
    Canvas canvas(8, 6, 0xEE);
    DnControl* button = DnButton(1, {0, 0, 8, 6}, 0xFF808080, 0xFF000000, 0, nullptr);
    button->m_flags |= extraFlags;
    // Added directly and not through DnDialogAdd, which would give the button focus and frame.
    // Only the flags passed in are to show.
    dlg.m_controls.Add(button);
    canvas.Paint(dlg);
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < 6; ++y) {
        std::string row;
        for (uint32_t x = 0; x < 8; ++x) {
            switch (canvas.At(x, y)) {
                case 0xC0C0C0:
                    row += 'L';
                    break;
                case 0x808080:
                    row += 'F';
                    break;
                case 0x404040:
                    row += 'D';
                    break;
                case 0x202020:
                    row += 'K';
                    break;
                case 0x000000:
                    row += 'B';
                    break;
                default:
                    row += '?';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(DnPainting, ButtonBevels) {
    // The light edge takes the top and left and stops two columns short of the right side, where
    // the dark edge and, outside it, the darkest one run down to the bottom.
    const std::vector<std::string> raised = {"LLLLLLDK", "LFFFFFDK", "LFFFFFDK",
                                             "LFFFFFDK", "DDDDDDDK", "KKKKKKKK"};
    EXPECT_EQ(raised, ButtonMap(0));
    // Pressed: the light edge darkens to the dark colour, both edges 2 wide; the right edge
    // starts one row above the light edge's end.
    const std::vector<std::string> pressed = {"DDDDDDFF", "DDDDDDDK", "DDFFFFDK",
                                              "DDFFFFDK", "DDDDDDDK", "KKKKKKKK"};
    EXPECT_EQ(pressed, ButtonMap(DN_FLAG_PRESSED));
    // Pressed with the default frame: 1-wide edges inside a black frame.
    const std::vector<std::string> pressedFramed = {"BBBBBBBB", "BDDDDDDB", "BDFFFFDB",
                                                    "BDFFFFDB", "BDDDDDKB", "BBBBBBBB"};
    EXPECT_EQ(pressedFramed, ButtonMap(DN_FLAG_PRESSED | DN_FLAG_FRAMED));
    const std::vector<std::string> framed = {"BBBBBBBB", "BLLLLDKB", "BLFFFDKB",
                                             "BDDDDDKB", "BKKKKKKB", "BBBBBBBB"};
    EXPECT_EQ(framed, ButtonMap(DN_FLAG_FRAMED));
}

// A focused grey button filling a w x h dialog.
Canvas PaintFocusedButton(int32_t w, int32_t h) {
    // Braces are needed: with round brackets this line would declare a function with parameters w
    // and h.
    RecordingDialog dlg{uint32_t(w), uint32_t(h)};
    Canvas canvas{uint32_t(w), uint32_t(h), 0xEE};
    DnControl* button = DnButton(1, {0, 0, w, h}, 0xFF808080, 0xFF000000, 0, nullptr);
    button->m_flags |= DN_FLAG_FOCUS;
    dlg.m_controls.Add(button);
    canvas.Paint(dlg);
    return canvas;
}

TEST(DnPainting, FocusedButtonShowsADottedRectangleInside) {
    const Canvas canvas = PaintFocusedButton(20, 12);
    // The rectangle lies 4 units in from the edge and sets every second pixel: black at x = 4 and
    // 6 along its top, the face colour between them.
    EXPECT_EQ(0u, canvas.At(4, 4));
    EXPECT_EQ(0x808080u, canvas.At(5, 4));
    EXPECT_EQ(0u, canvas.At(6, 4));
    EXPECT_EQ(0u, canvas.At(4, 6));
    EXPECT_EQ(0x808080u, canvas.At(3, 4));
    // Not for a button of 8 units or less.
    EXPECT_EQ(0x808080u, PaintFocusedButton(8, 8).At(4, 4));
}

TEST(DnPainting, BarsFillByValueAndClamp) {
    struct Case {
        DnKind kind;
        uint32_t value;
        int32_t filledTo;  // first unfilled column of the inner row
    };
    // A plain bar counts in 4096ths of its full width: 2048 x 24 / 4096 = 12. A percent bar fills
    // the 20 columns inside its frame, rounded to nearest: 50 gives (50 x 20 + 50) / 100 = 10 and
    // so an end at column 2 + 10 = 12, and 3 gives 110 / 100 = 1. Values above the full one count
    // as full.
    const Case cases[] = {
        {DN_BAR, 0, 0},
        {DN_BAR, 2048, 12},
        {DN_BAR, 4096, 24},
        {DN_BAR, 9000, 24},
        {DN_PERCENT_BAR, 0, 2},
        {DN_PERCENT_BAR, 50, 12},
        {DN_PERCENT_BAR, 100, 22},
        {DN_PERCENT_BAR, 101, 22},
        {DN_PERCENT_BAR, 1, 2},  // (1 x 20 + 50) / 100 = 0
        {DN_PERCENT_BAR, 3, 3},
    };
    for (const Case& c : cases) {
        RecordingDialog dlg(24, 10);
        Canvas canvas(24, 10);
        DnControl* bar = c.kind == DN_BAR ? DnBar(7, {0, 0, 24, 10}, 0xFFFF0000)
                                          : DnPercentBar(7, {0, 0, 24, 10}, 0xFFFF0000, 0xFFFFFFFF);
        dlg.m_controls.Add(bar);
        DnDialogSetValue(&dlg, 7, c.value);
        canvas.Paint(dlg);
        const uint32_t row = 5;
        for (int32_t x = c.kind == DN_BAR ? 0 : 2; x < (c.kind == DN_BAR ? 24 : 22); ++x)
            EXPECT_EQ(x < c.filledTo ? 0xFF0000u : 0x404040u, canvas.At(uint32_t(x), row))
                << "kind " << c.kind << " value " << c.value << " x " << x;
        if (c.kind == DN_PERCENT_BAR) {
            // The 2-unit frame stands at every value.
            EXPECT_EQ(0xFF0000u, canvas.At(0, 0));
            EXPECT_EQ(0xFF0000u, canvas.At(1, 5));
            EXPECT_EQ(0xFF0000u, canvas.At(23, 9));
            EXPECT_EQ(0xFF0000u, canvas.At(22, 5));
        }
    }
}

TEST(DnPainting, PatternRunsRestartOnEveryRowAndScale) {
    // Three colours do not divide the 8 columns evenly: a run carried over from the row above
    // would start the next row with the third colour.
    const uint32_t colors[] = {0xFF010101, 0xFF020202, 0xFF030303};
    for (uint32_t scale : {1u, 2u}) {
        RecordingDialog dlg(8, 2);
        Canvas canvas(8 * scale, 2 * scale);
        dlg.m_controls.Add(DnPattern(0, {0, 0, 8, 2}, 3, colors));
        canvas.Paint(dlg);
        for (uint32_t y = 0; y < 2 * scale; ++y) {
            for (uint32_t x = 0; x < 8 * scale; ++x)
                EXPECT_EQ(0x010101u * (1 + (x / scale) % 3), canvas.At(x, y)) << x << "," << y;
        }
    }
}

TEST(DnPainting, ShineSweepsADiagonalBand) {
    RecordingDialog dlg(40, 40);
    Canvas canvas(40, 40);
    // Byte 0 of a pixel is blue, so pixel (3, 2) becomes 0x4040F0. Its blue lies above the upper
    // bound 0x80, and the sweep must leave it alone although it is inside the band.
    canvas.bits[(size_t(2) * 40 + 3) * 3] = 0xF0;  // one pixel outside the low..high range
    dlg.m_controls.Add(DnShine(4, {0, 0, 40, 40}, 0xFFFFFFFF, 0xFF000000, 0xFF808080));
    canvas.Paint(dlg);
    EXPECT_EQ(0x404040u, canvas.At(0, 0)) << "nothing at value 0";
    DnDialogSetValue(&dlg, 4, 64);
    // Painted over the same buffer, which works only because the paint at value 0 left it
    // unchanged: the shine is added to what lies beneath.
    canvas.Paint(dlg);
    // Brightest 64 behind v (d = 0), fading to nothing at d = 63; ramp[k] = k x 127 / 63.
    EXPECT_EQ(0xBFBFBFu, canvas.At(0, 0));
    // d is x + y here: 10 at this pixel, so ramp[53] = 53 x 127 / 63 = 106, and 0x40 + 0x6A =
    // 0xAA.
    EXPECT_EQ(0xAAAAAAu, canvas.At(10, 0));
    EXPECT_EQ(0x424242u, canvas.At(31, 31));  // d = 62: ramp[1] = 2
    EXPECT_EQ(0x404040u, canvas.At(32, 32));
    EXPECT_EQ(0x4040F0u, canvas.At(3, 2));
}

// ---- Compressed block images ----

std::vector<uint8_t> RandomBlocks(uint32_t count, uint32_t seed) {
    // The C++ standard fixes the output of mt19937 for a given seed, so the blocks are the same in
    // every run.
    std::mt19937 rng(seed);
    std::vector<uint8_t> blocks(size_t(count) * 8);
    for (uint8_t& b : blocks)
        b = uint8_t(rng());
    return blocks;
}

// Paints a raw (uncompressed) block image into a buffer of the design size.
Canvas PaintImage(const std::vector<uint8_t>& blocks, uint32_t w, uint32_t h, const DnRect& rect,
                  uint32_t designW, uint32_t designH, uint32_t pixelW, uint32_t pixelH) {
    const DnImageRec image = {w, h, uint32_t(blocks.size()), blocks.data(), uint32_t(blocks.size())};
    RecordingDialog dlg(designW, designH);
    Canvas canvas(pixelW, pixelH, 0x11);
    dlg.m_controls.Add(DnImage(0, rect, image));
    canvas.Paint(dlg);
    return canvas;
}

TEST(DnImagePaint, Bc1DecodingMatchesSquishAndLeavesTransparentTexelsAlone) {
    const uint32_t w = 64, h = 16;
    // Random endpoints come in either order. A block whose first endpoint is not the greater one
    // has three colours, and its index 3 is transparent, which gives the loop below its
    // transparent texels.
    std::vector<uint8_t> blocks = RandomBlocks(w / 4 * h / 4, 7);
    // Pin one four-colour block: red and blue endpoints give thirds rounded to nearest.
    const uint8_t pinned[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};  // indices 0,1,2,3 per row
    // The endpoints are little-endian 5:6:5 words: 0xF800 is red and 0x001F blue, and the first
    // being greater selects four colours. 0xE4 is 11 10 01 00 in bits, read from the low end as
    // indices 0, 1, 2, 3, so each row runs red, blue, two thirds red, one third red.
    memcpy(blocks.data(), pinned, 8);
    const Canvas canvas = PaintImage(blocks, w, h, {0, 0, int32_t(w), int32_t(h)}, w, h, w, h);
    EXPECT_EQ(0xFF0000u, canvas.At(0, 0));
    EXPECT_EQ(0x0000FFu, canvas.At(1, 0));
    EXPECT_EQ(0xAA0055u, canvas.At(2, 0));
    EXPECT_EQ(0x5500AAu, canvas.At(3, 0));
    uint32_t transparent = 0;
    for (uint32_t by = 0; by < h / 4; ++by) {
        for (uint32_t bx = 0; bx < w / 4; ++bx) {
            uint8_t rgba[64];
            squish::Decompress(rgba, &blocks[(by * (w / 4) + bx) * 8], squish::kDxt1);
            for (uint32_t t = 0; t < 16; ++t) {
                const uint32_t got = canvas.At(bx * 4 + t % 4, by * 4 + t / 4);
                if (rgba[4 * t + 3] == 0) {
                    EXPECT_EQ(0x111111u, got);
                    ++transparent;
                    continue;
                }
                for (uint32_t c = 0; c < 3; ++c) {
                    const int32_t mine = int32_t((got >> (16 - 8 * c)) & 0xFF);
                    EXPECT_NEAR(rgba[4 * t + c], mine, 1) << bx << "," << by << " texel " << t;
                }
            }
        }
    }
    // Without a transparent texel the check for untouched pixels would never have run.
    EXPECT_GT(transparent, 0u);
}

TEST(DnImagePaint, LargerRectanglesRepeatTheImage) {
    const std::vector<uint8_t> blocks = RandomBlocks(4, 3);  // 8 x 8
    const Canvas canvas = PaintImage(blocks, 8, 8, {0, 0, 16, 12}, 16, 12, 16, 12);
    for (uint32_t y = 0; y < 12; ++y) {
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(canvas.At(x % 8, y % 8), canvas.At(x, y)) << x << "," << y;
    }
}

TEST(DnImagePaint, IntegerScaleCentredOnBlockMultiples) {
    // 0xFFFF before 0x0000 selects four colours, and the zero index bytes give the first, white,
    // to all 16 texels.
    const uint8_t white[8] = {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};  // one opaque white block, 4 x 4
    const std::vector<uint8_t> block(white, white + 8);
    // Double size: every texel a 2 x 2 square.
    const Canvas twice = PaintImage(block, 4, 4, {0, 0, 8, 8}, 8, 8, 16, 16);
    EXPECT_EQ(0xFFFFFFu, twice.At(15, 15));
    // 150 %: a 512 x 360 dialog paints 768 x 540, the image stays at scale 1, centred, its corner
    // moved down to a multiple of 4.
    const Canvas wide = PaintImage(block, 4, 4, {28, 50, 488, 186}, 512, 360, 768, 540);
    // The rectangle becomes 42..732 by 75..279 pixels. Centring 460 x 136 in its 690 x 204 gives
    // the corner (42 + 115, 75 + 34) = (157, 109), and the step down to multiples of 4 makes that
    // (156, 108).
    EXPECT_EQ(0x111111u, wide.At(155, 108));
    EXPECT_EQ(0x111111u, wide.At(156, 107));
    EXPECT_EQ(0xFFFFFFu, wide.At(156, 108));
    EXPECT_EQ(0xFFFFFFu, wide.At(156 + 459, 108 + 135));
    EXPECT_EQ(0x111111u, wide.At(156 + 460, 108));
    EXPECT_EQ(0x111111u, wide.At(156, 108 + 136));
}

TEST(DnImagePaint, CarriedImagesDecompressAndBannerFitsItsPlace) {
    for (const DnImageRec* image : {&DnGetFolderIcon(), &DnGetLogo(), &DnGetBanner()}) {
        // A side that is not a multiple of 4 still needs a whole block, hence the rounding up. The
        // banner's 460 x 136 is 115 x 34 blocks of 8 bytes, 31280 in all.
        EXPECT_EQ((image->width + 3) / 4 * ((image->height + 3) / 4) * 8, image->bytes);
        std::vector<uint8_t> out(image->bytes);
        RecordingDialog dlg(image->width, image->height);
        DnControl* c = DnImage(0, {0, 0, int32_t(image->width), int32_t(image->height)}, *image);
        EXPECT_EQ(image->bytes, c->m_dataBytes) << image->width;
        // The control was never added to a dialog, so the test deletes it itself.
        delete c;
    }
    EXPECT_EQ(460u, DnGetBanner().width);
    EXPECT_EQ(136u, DnGetBanner().height);
    EXPECT_EQ(16u, DnGetFolderIcon().width);
    EXPECT_EQ(80u, DnGetLogo().width);
    EXPECT_EQ(64u, DnGetLogo().height);
}

}  // namespace
