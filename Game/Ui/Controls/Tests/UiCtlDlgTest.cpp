// The dialog frame: the effective style, insets, the non-client hit test, what each style draws
// (read back from the recorded content layers), the close keys, the placement notice, the title
// tint and the large layout with its backdrop.
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Ui/Controls/UiCtlDlgInt.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

namespace {

using UiTesting::Cell;
using UiTesting::Drawn;

class UiCtlDlgTest : public UiTesting::UiTest {
protected:
    void MobileHud(bool on) { MissionCliSetConfigValue("MobileHUD", on ? 1 : 0); }
    // A frame that counts the placement notices and keeps the frame each named.
    HFrame PlacementListener() {
        const HFrame listener = Make(m_root, 3);
        FrameRegisterMsg(listener, UI_MSG_DIALOG_PLACED);
        spy.On(listener, UI_MSG_DIALOG_PLACED, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            m_placed.push_back(*static_cast<const HFrame*>(data));
            return false;
        });
        return listener;
    }
    // Content rebuilds the window's own (lower) class saw since the last call.
    uint32_t Rebuilds(HFrame frame) {
        uint32_t n = 0;
        for (const Testing::SpyEntry& e : spy.TakeLog())
            n += e.frame == frame && e.msg == FRAME_MSG_BUILD_CONTENT;
        return n;
    }
    std::vector<HFrame> m_placed;
};

TEST_F(UiCtlDlgTest, ResizeStylesBringTheTitleBarAndOnlyAGivenTitleTakesTheLargeLayout) {
    struct Case {
        uint32_t style;
        bool mobileHud;
        uint32_t effective;
    };
    const Case cases[] = {
        {0x8, false, 0x48},  {0x10, false, 0x50}, {0x18, true, 0x58}, {0x40, false, 0x40},
        {0x40, true, 0x240}, {0x48, true, 0x248}, {0x81, true, 0x81},
    };
    for (const Case& c : cases) {
        MobileHud(c.mobileHud);
        EXPECT_EQ(c.effective, UiCtlDlgEffectiveStyle(c.style | CLASS_FLAG_DISPATCHABLE))
            << std::hex << c.style << " mobile " << c.mobileHud;
    }
}

TEST_F(UiCtlDlgTest, ClientInsetsFollowTheBorderTheTitleAndTheButtons) {
    struct Case {
        uint32_t style;
        FrameInsets insets;
    };
    const Case cases[] = {
        {0x0, {14, 16, 14, 10}},   {0x20, {9, 10, 9, 3}},     {0x40, {14, 16, 14, 30}},
        {0x60, {9, 10, 9, 23}},    {0x240, {14, 16, 14, 48}}, {0x1, {14, 16, 14, 16}},
        {0x201, {14, 16, 14, 24}}, {0x100, {14, 16, 14, 16}},
    };
    for (const Case& c : cases) {
        const HFrame dialog = Dialog(c.style, {100, 100, 400, 300});
        EXPECT_EQ(c.insets, Insets(dialog)) << std::hex << c.style;
        FrameDestroy(dialog);
    }
}

// First match wins: the grip before the close box, then the toggle, then the caption; elsewhere
// the frame system's code stays.
TEST_F(UiCtlDlgTest, HitTestFindsGripCloseToggleAndCaptionInThatOrder) {
    struct Case {
        uint32_t style;
        bool mobileHud;
        float w, h, x, y;
        uint32_t part;
    };
    const Case cases[] = {
        {0x109, false, 300, 200, 290, 10, FRAME_NC_RIGHT},
        {0x111, false, 300, 200, 290, 10, FRAME_NC_BOTTOM},
        {0x119, false, 300, 200, 272, 0, FRAME_NC_BOTTOM_RIGHT},
        {0x119, false, 300, 200, 271, 10, FRAME_NC_CLIENT},
        {0x119, false, 300, 200, 290, 24, FRAME_NC_CLIENT},
        {0x109, false, 300, 30, 280, 20, FRAME_NC_RIGHT},  // the grip over the close box
        // Titled: drawn from the frame's own {0, 0, 300, 200}: the caption its top 20 units, close
        // {276, 182, 292, 198} and toggle {258, 182, 274, 198} inside it.
        {0x109, false, 300, 200, 276, 182, FRAME_NC_CLOSE},
        {0x109, false, 300, 200, 291.5f, 197.5f, FRAME_NC_CLOSE},
        {0x109, false, 300, 200, 292, 190, FRAME_NC_CAPTION},
        {0x109, false, 300, 200, 276, 181, FRAME_NC_CAPTION},
        {0x109, false, 300, 200, 275, 190, FRAME_NC_CAPTION},
        {0x109, false, 300, 200, 258, 190, FRAME_NC_TOGGLE},
        {0x109, false, 300, 200, 274, 190, FRAME_NC_CAPTION},
        {0x109, false, 300, 200, 100, 180, FRAME_NC_CAPTION},
        {0x109, false, 300, 200, 100, 179.5f, FRAME_NC_CLIENT},
        // Untitled: client {14, 16, 286, 184} under a close row of 16, close drawn at
        // {276, 186, 292, 202} (B +2) and hit 10 in from the right, over {274, 186, 290, 202}.
        {0x001, false, 300, 200, 277, 199, FRAME_NC_CLOSE},
        {0x001, false, 300, 200, 274, 190, FRAME_NC_CLOSE},
        {0x001, false, 300, 200, 273.5f, 190, FRAME_NC_CLIENT},
        {0x001, false, 300, 200, 290, 190, FRAME_NC_CLIENT},
        {0x001, false, 300, 200, 292, 190, FRAME_NC_CLIENT},
        {0x001, false, 300, 200, 100, 190, FRAME_NC_CLIENT},
        // Large: S 24 and a margin of 8.
        {0x141, true, 300, 200, 262, 165, FRAME_NC_CLOSE},
        {0x141, true, 300, 200, 100, 163, FRAME_NC_CAPTION},
        {0x141, true, 300, 200, 100, 161, FRAME_NC_CLIENT},
    };
    for (const Case& c : cases) {
        MobileHud(c.mobileHud);
        const HFrame dialog = Dialog(c.style, {0, 0, c.w, c.h});
        uint32_t part = FRAME_NC_CLIENT;
        FrameHitTestMsg msg = {c.x, c.y, c.w, c.h, &part};
        Send(dialog, FRAME_MSG_HIT_TEST, &msg);
        EXPECT_EQ(c.part, part) << std::hex << c.style << std::dec << " at " << c.x << ", " << c.y;
        FrameDestroy(dialog);
    }
}

// A click finds the close and the maximise buttons where they are drawn, with or without a title
// bar and a thin border, in the small and the large layout; without a title bar the close button is
// hit 2 units left of its image (10 in from the right edge, drawn 8 in).
TEST_F(UiCtlDlgTest, TheButtonsAreHitWhereTheyAreDrawn) {
    struct Case {
        uint32_t style;
        bool mobileHud;
        float margin;  // the close button's extra hit margin
    };
    const Case cases[] = {
        {0x141, false, 0}, {0x101, false, 0}, {0x161, false, 0}, {0x121, false, 0}, {0x141, true, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        MobileHud(c.mobileHud);
        const HFrame dialog = Dialog(c.style, {100, 100, 400, 300});
        Tick();
        const std::vector<Drawn> buttons = Layer(dialog, 2);
        ASSERT_EQ(2u, buttons.size());
        const uint32_t parts[2] = {FRAME_NC_CLOSE, FRAME_NC_TOGGLE};
        // The large layout places itself: the hit test is asked over the frame's own size.
        const Rect placed = FrameGetFrameRect(dialog);
        for (uint32_t i = 0; i < 2; ++i) {
            const float shift = !i && !(c.style & 0x40) ? -2.0f : 0.0f;
            const GrRect r = {buttons[i].rect.x0 + shift, buttons[i].rect.y0, buttons[i].rect.x1 + shift,
                              buttons[i].rect.y1};
            const float m = i ? 0 : c.margin;
            auto hit = [&](float x, float y) {
                uint32_t part = FRAME_NC_CLIENT;
                FrameHitTestMsg msg = {x, y, placed.x1 - placed.x0, placed.y1 - placed.y0, &part};
                Send(dialog, FRAME_MSG_HIT_TEST, &msg);
                return part;
            };
            EXPECT_EQ(parts[i], hit(r.x0 - m, r.y0 - m)) << i;
            EXPECT_EQ(parts[i], hit(r.x0 - m, r.y1 + m - 0.5f)) << i;
            EXPECT_NE(parts[i], hit(r.x0 - m - 0.5f, (r.y0 + r.y1) / 2)) << i;
            EXPECT_NE(parts[i], hit(r.x0, r.y1 + m)) << i;
            EXPECT_NE(parts[i], hit(r.x0, r.y0 - m - 0.5f)) << i;
            // The close button's margin may reach over the toggle's right side: it comes first.
            if (!i) {
                EXPECT_EQ(parts[i], hit(r.x1 + m - 0.5f, r.y1 + m - 0.5f));
                EXPECT_NE(parts[i], hit(r.x1 + m, (r.y0 + r.y1) / 2));
            }
        }
        FrameDestroy(dialog);
    }
    MobileHud(false);
}

// R is the frame's own rectangle grown by {3, 5, 3, 12}: the title band's visible part is the
// caption, the top K units of the frame above the client; every model lands where the style puts
// it and shows its art's cell.
TEST_F(UiCtlDlgTest, EachStyleDrawsItsArtInItsRectangles) {
    const HFrame titled = Dialog(0x141, {100, 100, 400, 300});
    const HFrame plain = Dialog(0x80, {500, 100, 700, 300});
    const HFrame resizable = Dialog(0x9, {100, 400, 400, 600});
    SendValue(resizable, UI_CTL_DLG_MSG_SET_COLOR, 0xC0306090);
    Tick();

    // Titled: frame {0, 0, 300, 200}, client {14, 16, 286, 170}, R {-3, -5, 303, 212}.
    const std::vector<Drawn> frame = Layer(titled, 1);
    ASSERT_EQ(2u, frame.size());
    EXPECT_EQ((GrRect{-3, 180, 303, 212}), frame[0].rect);
    EXPECT_EQ(Cell(134731), frame[0].texel);
    EXPECT_EQ((GrRect{-3, -5, 303, 180}), frame[1].rect);
    EXPECT_EQ(Cell(134712), frame[1].texel);
    const std::vector<Drawn> buttons = Layer(titled, 2);
    ASSERT_EQ(2u, buttons.size());
    EXPECT_EQ((GrRect{276, 182, 292, 198}), buttons[0].rect);
    EXPECT_EQ(Cell(134733, 0), buttons[0].texel);
    EXPECT_EQ((GrRect{258, 182, 274, 198}), buttons[1].rect);
    EXPECT_EQ(Cell(134733, 3), buttons[1].texel);
    EXPECT_TRUE(Layer(titled, 0).empty());
    EXPECT_LE(FrameGetClientScreenRect(titled).y1 - 100, 180) << "the client lies below the band";

    // Untitled and translucent: the frame art over R, tinted.
    const std::vector<Drawn> untitled = Layer(plain, 1);
    ASSERT_EQ(1u, untitled.size());
    EXPECT_EQ((GrRect{-3, -5, 203, 212}), untitled[0].rect);
    EXPECT_EQ(Cell(134710), untitled[0].texel);
    EXPECT_EQ(0x50FFFFFFu, untitled[0].tint);

    // Width-resizable with a tint: the tinted body art and the tint over the body, inset.
    const std::vector<Drawn> tinted = Layer(resizable, 1);
    ASSERT_EQ(2u, tinted.size());
    EXPECT_EQ(Cell(158484), tinted[1].texel);
    const std::vector<Drawn> tint = Layer(resizable, 0);
    ASSERT_EQ(1u, tint.size());
    EXPECT_EQ((GrRect{7, 9, 293, 180}), tint[0].rect);
    EXPECT_TRUE(UiTesting::Near(0xC0306090u, tint[0].texel)) << std::hex << tint[0].texel;

    for (HFrame f : {titled, plain, resizable})
        FrameDestroy(f);
}

// The title line lies in the caption, the top K units of the frame where a click drags the
// window, and the client, where a window lays out its children, starts below it: with a thick or
// a thin border, with or without a close button, in the small and the large layout.
TEST_F(UiCtlDlgTest, TheTitleIsDrawnInTheCaptionAboveTheClient) {
    struct Case {
        uint32_t style;
        bool mobileHud;
        float K;
    };
    const Case cases[] = {
        {0x40, false, 20}, {0x41, false, 20}, {0x61, false, 20}, {0x59, false, 20}, {0x141, true, 38}};
    std::vector<uint32_t> files;
    DlgTesting::SetStrings({{0, {{DLG_TEXT_LITERAL, u"%str1%"}}}}, &files);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        MobileHud(c.mobileHud);
        const HFrame dialog = Dialog(c.style, {100, 100, 500, 400});
        TArray<char16_t> title;
        FrameSetTitle(dialog, TextEncodeToBuffer(&title, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"Quest log",
                                                 TEXT_PARAM_END));
        TextTesting::TickUntil([dialog] { return FrameGetTitle(dialog)[0] != 0; });
        Tick();
        const Rect frame = FrameGetFrameRect(dialog);
        const Rect client = FrameGetClientScreenRect(dialog);
        const float w = frame.x1 - frame.x0, h = frame.y1 - frame.y0;
        const std::vector<Drawn> lines = Layer(dialog, 3);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(u"Quest log", lines[0].text);
        const GrRect& t = lines[0].rect;
        EXPECT_GE(t.y0, h - c.K) << "the title's foot in the caption";
        EXPECT_LE(t.y1, h) << "the title below the frame's top";
        EXPECT_GE(t.x0, 0);
        EXPECT_LE(t.x1, w);
        EXPECT_EQ(FRAME_NC_CAPTION, HitPart(dialog, (t.x0 + t.x1) / 2, (t.y0 + t.y1) / 2));
        EXPECT_LE(client.y1 - frame.y0, h - c.K) << "the client starts below the caption";
        // The title band reaches the frame's top and stays out of the client.
        const std::vector<Drawn> art = Layer(dialog, 1);
        ASSERT_EQ(2u, art.size());
        EXPECT_GE(art[0].rect.y0, client.y1 - frame.y0);
        EXPECT_GE(art[0].rect.y1, h);
        FrameDestroy(dialog);
    }
    MobileHud(false);
    DlgTesting::RemoveStrings(files);
}

TEST_F(UiCtlDlgTest, TheTitleShowsTheHotkeyOutsideGamepadModeWithinSixtyFourCharacters) {
    char16_t text[UI_CTL_DLG_TITLE_CHARS];
    UiCtlDlgTitleText(u"Inventory", u"I", false, text);
    EXPECT_EQ(std::u16string(u"Inventory  [I]"), text);
    UiCtlDlgTitleText(u"Inventory", u"I", true, text);
    EXPECT_EQ(std::u16string(u"Inventory"), text);
    UiCtlDlgTitleText(u"Inventory", u"", false, text);
    EXPECT_EQ(std::u16string(u"Inventory"), text);
    const std::u16string longTitle(80, u'x');
    UiCtlDlgTitleText(longTitle.c_str(), u"I", false, text);
    EXPECT_EQ(std::u16string(63, u'x'), text);
}

TEST_F(UiCtlDlgTest, TheBodyArtFollowsTheResizeStylesAndTheTint) {
    struct Case {
        uint32_t style;
        GrColor tint;
        uint32_t art;
    };
    const Case cases[] = {
        {0x40, 0, 134712},          {0x48, 0, 293020},          {0x50, 0, 293021},          {0x58, 0, 134711},
        {0x58, 0xFF000000, 158484}, {0x40, 0xFF000000, 134712}, {0x48, 0x00FFFFFF, 293020},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.art, UiCtlDlgBodyArt(c.style, c.tint)) << std::hex << c.style << " " << c.tint;
}

TEST_F(UiCtlDlgTest, CloseAndToggleImagesFollowTheTrackedAndPressedElements) {
    struct Case {
        uint32_t click, track;
        uint32_t maximised;
        uint32_t close, toggle;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 3},
        {0, FRAME_NC_CLOSE, 0, 1, 3},
        {FRAME_NC_CLOSE, FRAME_NC_CLOSE, 0, 2, 3},
        {FRAME_NC_CLOSE, 0, 0, 0, 3},
        {0, FRAME_NC_TOGGLE, 0, 0, 4},
        {FRAME_NC_TOGGLE, FRAME_NC_TOGGLE, 0, 0, 3},
        {0, 0, 1, 0, 5},
        {0, FRAME_NC_TOGGLE, 1, 0, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.close, UiCtlDlgCloseImage(c.click, c.track)) << c.click << " " << c.track;
        EXPECT_EQ(c.toggle, UiCtlDlgToggleImage(c.maximised, c.click, c.track)) << c.click << " " << c.track;
    }
}

// Key 9 (Escape) and the pad's close action 302 close a closable dialog; preference 69 keeps
// Escape from doing so; a maximised dialog, or one without close keys, registers neither.
TEST_F(UiCtlDlgTest, CloseKeysFollowTheStylePreference69AndTheMaximisedState) {
    // Physical key 60 stands for the pad button bound to the close action.
    uint32_t remap[FRAME_KEYS];
    for (uint32_t k = 0; k < FRAME_KEYS; ++k)
        remap[k] = k;
    remap[60] = UI_CTL_DLG_KEY_CLOSE_ACTION;
    FrameSetKeyRemapTable(FRAME_KEYS, remap);
    const auto closes = [&](uint32_t style, bool maximised, uint32_t key) {
        const HFrame dialog = Dialog(style, {0, 0, 300, 200});
        if (maximised) {
            FramePlacement placement = {};
            FrameGetPosition(dialog, &placement);
            placement.flags |= FRAME_PLACEMENT_TOGGLED;
            FrameSetPosition(dialog, &placement);
            FrameNcToggleMsg toggle = {dialog, 1};
            Send(dialog, FRAME_MSG_NC_TOGGLE, &toggle);
        }
        FrameKeyDown(key, false, 0);
        FrameKeyUp(key, 0);
        const bool closed = !FrameIsValid(dialog);
        if (!closed)
            FrameDestroy(dialog);
        return closed;
    };
    struct Case {
        uint32_t style;
        bool escapeKeepsOpen;
        bool maximised;
        bool escape, action;
    };
    const Case cases[] = {
        {0x1, false, false, true, true},    {0x1, true, false, false, true},
        {0x3, false, false, false, false},  {0x40, false, false, false, false},
        {0x101, false, true, false, false}, {0x41, false, false, true, true},
    };
    for (const Case& c : cases) {
        PrefSetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, c.escapeKeepsOpen);
        EXPECT_EQ(c.escape, closes(c.style, c.maximised, FRAME_KEY_ESCAPE)) << std::hex << c.style;
        EXPECT_EQ(c.action, closes(c.style, c.maximised, 60)) << std::hex << c.style;
    }

    // The preference changing under an open dialog takes effect at once.
    PrefSetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, false);
    const HFrame dialog = Dialog(0x1, {0, 0, 300, 200});
    PrefSetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, true);
    UiPrefBroadcast(UI_MSG_PREF_FLAG_CHANGED, UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, 1);
    FrameKeyDown(FRAME_KEY_ESCAPE, false, 0);
    FrameKeyUp(FRAME_KEY_ESCAPE, 0);
    EXPECT_TRUE(FrameIsValid(dialog));
    FrameDestroy(dialog);
}

TEST_F(UiCtlDlgTest, PlacementNoticesGoOutOnMoveAndResizeEndsUnlessStyle4AndOnEveryToggle) {
    PlacementListener();
    const HFrame noticed = Dialog(0x141, {0, 0, 300, 200});
    const HFrame quiet = Dialog(0x145, {0, 300, 300, 200});
    for (const HFrame dialog : {noticed, quiet}) {
        Send(dialog, FRAME_MSG_NC_MOVE_END);
        Send(dialog, FRAME_MSG_NC_SIZE_END);
        FrameNcToggleMsg toggle = {dialog, 1};
        Send(dialog, FRAME_MSG_NC_TOGGLE, &toggle);
    }
    EXPECT_EQ((std::vector<HFrame>{noticed, noticed, noticed, quiet}), m_placed);
    FrameDestroy(noticed);
    FrameDestroy(quiet);
}

TEST_F(UiCtlDlgTest, AMoveWhileMaximisedWithoutAToggleRestoresThePlacement) {
    for (const uint32_t style : {0x41u, 0x141u}) {
        const HFrame dialog = Dialog(style, {0, 0, 300, 200});
        FramePlacement placement = {};
        FrameGetPosition(dialog, &placement);
        placement.flags |= FRAME_PLACEMENT_TOGGLED;
        FrameSetPosition(dialog, &placement);
        ASSERT_EQ(1u, UiCtlDlgIsMaximized(dialog));
        FrameMoveMsg move = {};
        Send(dialog, FRAME_MSG_MOVE, &move);
        EXPECT_EQ(style & UI_CTL_DLG_STYLE_MAXIMIZE ? 1u : 0u, UiCtlDlgIsMaximized(dialog))
            << std::hex << style;
        FrameDestroy(dialog);
    }
}

// A window is kept whole inside the area it stands in, wherever its place puts it; one that is
// larger than the area fills it, and one that its least size keeps wider settles at the left edge
// instead of being placed again and again.
TEST_F(UiCtlDlgTest, AWindowPlacedPastAnEdgeIsMovedWholeInsideItsArea) {
    struct Case {
        Vec2 position, size;
        uint16_t leastWidth;
        Vec2 placed, placedSize;
    };
    const Case cases[] = {
        {{100, 100}, {300, 200}, 0, {100, 100}, {300, 200}},
        {{700, 500}, {300, 200}, 0, {500, 400}, {300, 200}},
        {{-50, -30}, {300, 200}, 0, {0, 0}, {300, 200}},
        {{10, 10}, {1000, 700}, 0, {0, 0}, {800, 600}},
        {{300, 100}, {200, 200}, 900, {0, 100}, {900, 200}},
    };
    for (const Case& c : cases) {
        const HFrame area = Make(m_root);
        FrameSetRect(area, {0, 0}, {800, 600});
        const HFrame dialog = Make(area);
        if (c.leastWidth)
            FrameSetDefSize(dialog, c.leastWidth, 0);
        FrameSetRect(dialog, c.position, c.size);
        FrameSubclass(dialog, UiCtlDlgProc, 0x41);
        FrameLayoutRun();
        EXPECT_FALSE(FrameLayoutIsQueued(dialog));
        Vec2 position = {}, size = {};
        FrameGetGeometry(dialog, &position, &size, nullptr, nullptr);
        EXPECT_NEAR(c.placed.x, position.x, 0.01f) << c.position.x << "," << c.position.y;
        EXPECT_NEAR(c.placed.y, position.y, 0.01f) << c.position.x << "," << c.position.y;
        EXPECT_NEAR(c.placedSize.x, size.x, 0.01f) << c.position.x << "," << c.position.y;
        EXPECT_NEAR(c.placedSize.y, size.y, 0.01f) << c.position.x << "," << c.position.y;
        FrameDestroy(area);
    }
}

// A message box stands on the screen, not in its owner: the owner's smaller size neither narrows
// it nor fixes its size, so it keeps the size its message measures (else its last line and the
// error's code went under a scroll bar).
TEST_F(UiCtlDlgTest, AMessageBoxKeepsTheSizeItMeasuresOverASmallerOwner) {
    const HFrame owner = Make(m_root);
    FrameSetRect(owner, {0, 0}, {200, 100});
    const HFrame box = FrameCreate(owner, 0x188000, 0, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameLayoutRun();
    Vec2 size = {};
    uint32_t flags = 0;
    FrameGetGeometry(box, nullptr, &size, nullptr, &flags);
    const Vec2 measured = FrameMeasure(box, {1024, 768});
    EXPECT_GE(size.x, 330) << "a message box is at least 330 wide";
    EXPECT_NEAR(measured.x, size.x, 0.5f);
    EXPECT_NEAR(measured.y, size.y, 0.5f);
    FrameDestroy(owner);
}

TEST_F(UiCtlDlgTest, TheSameTintTwiceRebuildsOnce) {
    const HFrame dialog = Make(m_parent, 1);
    FrameSetRect(dialog, {0, 0}, {300, 200});
    FrameSubclass(dialog, UiCtlDlgProc, 0x48);
    Tick();
    spy.TakeLog();
    SendValue(dialog, UI_CTL_DLG_MSG_SET_COLOR, 0x80FF0000);
    Tick();
    EXPECT_EQ(1u, Rebuilds(dialog));
    SendValue(dialog, UI_CTL_DLG_MSG_SET_COLOR, 0x80FF0000);
    Tick();
    EXPECT_EQ(0u, Rebuilds(dialog));
    FrameDestroy(dialog);
}

// A large dialog fills its parent less a margin by the parent's aspect and lays one backdrop
// under it; a click on the backdrop closes the dialog.
TEST_F(UiCtlDlgTest, TheLargeLayoutFillsTheScreenByAspectOverOneBackdropThatClosesIt) {
    MobileHud(true);
    struct Case {
        Vec2 screen;
        Vec2 position, size;
    };
    const Case cases[] = {
        {{1000, 800}, {5, 0}, {990, 792}},
        {{2000, 1000}, {125, 0}, {1750, 985}},
    };
    for (const Case& c : cases) {
        const HFrame screen = Make(m_root);
        FrameSetRect(screen, {0, 0}, c.screen);
        const HFrame dialog = Make(screen);
        FrameSetRect(dialog, {10, 10}, {100, 100});
        FrameSubclass(dialog, UiCtlDlgProc, 0x41);
        FrameLayoutRun();
        UiCtlDlgPlaceLarge(dialog);
        FrameLayoutRun();
        Vec2 position = {}, size = {};
        FrameGetGeometry(dialog, &position, &size, nullptr, nullptr);
        EXPECT_NEAR(c.position.x, position.x, 0.01f);
        EXPECT_NEAR(c.position.y, position.y, 0.01f);
        EXPECT_NEAR(c.size.x, size.x, 0.01f);
        EXPECT_NEAR(c.size.y, size.y, 0.01f);

        // One backdrop however many large dialogs open.
        const HFrame second = Make(screen);
        FrameSubclass(second, UiCtlDlgProc, 0x41);
        uint32_t backdrops = 0;
        for (HFrame f = FrameGetRelative(screen, 1, 0); f; f = FrameGetRelative(screen, 5, f))
            backdrops += FrameHasClass(f, UiCtlDlgBackdropProc);
        EXPECT_EQ(1u, backdrops);
        FrameDestroy(second);

        // The second dialog's end took the backdrop; a new large dialog lays it again.
        const HFrame third = Make(screen);
        FrameSubclass(third, UiCtlDlgProc, 0x41);
        HFrame backdrop = 0;
        for (HFrame f = FrameGetRelative(screen, 1, 0); f; f = FrameGetRelative(screen, 5, f)) {
            if (FrameHasClass(f, UiCtlDlgBackdropProc))
                backdrop = f;
        }
        ASSERT_NE(0u, backdrop);
        FrameMouseMsg click = {};
        Send(backdrop, FRAME_MSG_MOUSE_UP, &click);
        EXPECT_FALSE(FrameIsValid(third));
        FrameDestroy(screen);
    }
}

}  // namespace
