// The game's controls drawn on a GL ES device on llvmpipe: the back buffer, written as a BMP and
// read by ImageMagick, shows each art cell's colour inside the rectangle the control computes for
// it: a titled dialog's band, body and close box (normal, under the mouse, pressed), a tinted
// untitled frame, checked and pushed check boxes and the large layout's thin scroll bar.
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/Tests/CtlMesaProbe.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/StringFileWriter.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

#include <string>
#include <vector>

namespace {

uint32_t PlainProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

class UiCtlMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override { UiArtMesaTest::SetUp(); }
    void TearDown() override {
        UiArtMesaTest::TearDown();
        UiCtlSetOptions(0, ~0u);
    }
    void Button(uint32_t type, uint32_t button, float x, float y) {
        const Vec2 screen = FrameGetScreenRect();
        EvtMouse evt = {};
        evt.button = button;
        evt.x = x / screen.x;
        evt.y = y / screen.y;
        evt.held = type == EVENT_BUTTON_DOWN ? 1u << button : 0;
        EvtDeliver(m_context, type, sizeof(evt), &evt, false, false, nullptr);
    }
    struct Probe {
        float x, y;  // frame units, y upwards; one unit a pixel
        GrColor colour;
        const char* what;
    };
    // Reads the probes through ImageMagick and from the captured buffer.
    void Expect(const std::vector<Probe>& probes, const std::string& name, uint32_t tolerance = 0) {
        std::vector<Vec2> points;
        for (const Probe& p : probes)
            points.push_back({p.x, p.y});
        std::string error;
        const std::vector<GrColor> read =
            CtlTesting::ReadWithImageMagick(m_pixels, m_width, m_height, points, m_dir.File(name), &error);
        ASSERT_EQ(probes.size(), read.size()) << error;
        for (size_t i = 0; i < probes.size(); ++i) {
            EXPECT_TRUE(Close(probes[i].colour, read[i], tolerance))
                << probes[i].what << ": " << std::hex << read[i] << ", not " << probes[i].colour;
            EXPECT_TRUE(Close(probes[i].colour, AtPoint(probes[i].x, probes[i].y), tolerance))
                << probes[i].what << " in the captured buffer";
        }
    }
    static bool Close(GrColor a, GrColor b, uint32_t tolerance) {
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
            if (d < -int32_t(tolerance) || d > int32_t(tolerance))
                return false;
        }
        return true;
    }

    // The one text the tests draw words with, the literal text holding its string, in this test's
    // archive; the text system keeps the language's files from the first test that named them.
    void LiteralStrings(std::vector<uint32_t>* files) {
        static bool s_named = false;
        if (!s_named) {
            DlgTesting::SetStringsIn(&m_archive, {{0, {{DLG_TEXT_LITERAL, u"%str1%"}}}}, files);
            s_named = true;
            return;
        }
        // The same file as the first test's, by the id it named.
        constexpr uint32_t PER_FILE = 4096, FIRST_FILE_ID = 900000;
        Testing::StringFileWriter file;
        for (uint32_t i = 0; i < PER_FILE; ++i)
            file.Add(Testing::StringRecordPlain(i == DLG_TEXT_LITERAL % PER_FILE ? u"%str1%" : u""));
        const uint32_t id = FIRST_FILE_ID + DLG_TEXT_LITERAL / PER_FILE;
        m_archive.Put(id, file.Bytes());
        files->push_back(id);
    }

    Testing::TempDir m_dir;
};

using UiArt::CellColor;

// A 300 x 200 titled, closable, width-resizable dialog at (100, 400) draws from its own rectangle:
// the band over its top 20 units (screen rows 580 to 600), the body below it and the close box
// {276, 182, 292, 198}, where the mouse finds it.
TEST_F(UiCtlMesaTest, ATitledDialogsCloseBoxShowsItsThreeStates) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    ASSERT_EQ(1024.0f, FrameGetScreenRect().x);
    Background(0xFF000000u);
    const HFrame dialog = FrameCreate(0, 0, 2, PlainProc, nullptr, nullptr);
    FrameSetRect(dialog, {100, 400}, {300, 200});
    // Titled through its resize style (which never takes the large layout, so the test's event
    // context needs no feature switches).
    FrameSubclass(dialog, UiCtlDlgProc, 0x9);
    FrameSetMouseFlags(dialog, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);  // the window takes the mouse
    DrawFrame();
    DrawFrame();
    const std::vector<Probe> frame = {
        {250, 590, CellColor(134731, 0), "title band"},
        {250, 480, CellColor(293020, 0), "body"},
        {383, 590, CellColor(134733, 0), "close box"},
    };
    Expect(frame, "dialog.bmp");

    MouseTo(384, 591);
    DrawFrame();
    DrawFrame();
    Expect({{383, 590, CellColor(134733, 1), "close box under the mouse"}}, "hovered.bmp");

    Button(EVENT_BUTTON_DOWN, 0, 384, 591);
    DrawFrame();
    DrawFrame();
    Expect({{383, 590, CellColor(134733, 2), "close box pressed"}}, "pressed.bmp");
    Button(EVENT_BUTTON_UP, 0, 384, 591);
    DrawFrame();
    EXPECT_FALSE(FrameIsValid(dialog)) << "released over the close box, the dialog closed";
}

uint32_t ClientFillProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && (static_cast<const FrameContentParams*>(data)->layers & 1)) {
        const auto* p = static_cast<const FrameContentParams*>(data);
        const HGrMaterial material = GrMaterialCreateColorEx(0xFF2080E0u, 0x20003E0, 0);
        UiCtlArt::Solid(hdr.frameId, {0, 0, p->width, p->height}, material, 0);
        HandleClose(reinterpret_cast<HandleRec*>(material));
    }
    return FrameDefProc(hdr, data, out);
}

// A window whose child fills its client, as windows laid out in code fill theirs: the title
// band and the title's letters show in the caption (the dialog's top 20 units, where a drag
// takes it), the child's colour starts right below, and no letter of the title falls into the
// client.
TEST_F(UiCtlMesaTest, TheTitleShowsInTheCaptionAboveAChildFillingTheClient) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 12, 2, 16));
    Background(0xFF000000u);
    const HFrame dialog = FrameCreate(0, 0, 2, PlainProc, nullptr, nullptr);
    FrameSetRect(dialog, {100, 400}, {300, 200});
    FrameSubclass(dialog, UiCtlDlgProc, 0x9);  // titled and closable, as above
    std::vector<uint32_t> files;
    LiteralStrings(&files);
    TArray<char16_t> title;
    FrameSetTitle(
        dialog, TextEncodeToBuffer(&title, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"Quests", TEXT_PARAM_END));
    ASSERT_TRUE(TextTesting::TickUntil([dialog] { return FrameGetTitle(dialog)[0] != 0; }));
    FrameCreate(dialog, FRAME_STYLE_FILL_PARENT, 1, ClientFillProc, nullptr, nullptr);
    FrameLayoutRun();
    DrawFrame();
    DrawFrame();
    const Rect client = FrameGetClientScreenRect(dialog);
    ASSERT_LE(client.y1, 580.0f) << "the client lies below the caption";
    const GrColor child = 0xFF2080E0u;
    const GrColor band = CellColor(134731, 0);
    Expect({{108, 590, band, "title band left of the title"},
            {250, client.y1 - 2, child, "the child's top row"},
            {250, 450, child, "the child"}},
           "titled.bmp", 2);
    uint32_t inCaption = 0, inClient = 0, childInCaption = 0;
    for (float y = 400.5f; y < 600; ++y)
        for (float x = 100.5f; x < 400; ++x) {
            const GrColor c = AtPoint(x, y);
            const bool letter = Close(c, 0xFFDCDCDCu, 8);
            (y >= 580 ? inCaption : inClient) += letter;
            childInCaption += y >= 580 && Close(c, child, 2);
        }
    EXPECT_GE(inCaption, 6u * 8 * 10) << "the title's six letters in the caption";
    EXPECT_EQ(0u, inClient) << "no letter of the title in the client";
    EXPECT_EQ(0u, childInCaption) << "the child leaves the caption alone";
    FrameDestroy(dialog);
    for (uint32_t file : files)
        m_archive.Remove(file);
    FrameFontsReset();
}

// An untitled translucent frame shows its art at the tint's alpha over the background.
TEST_F(UiCtlMesaTest, ATranslucentUntitledFrameBlendsItsArtAtTheTintsAlpha) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    const HFrame dialog = FrameCreate(0, 0, 2, PlainProc, nullptr, nullptr);
    FrameSetRect(dialog, {500, 400}, {200, 200});
    FrameSubclass(dialog, UiCtlDlgProc, 0x80);
    DrawFrame();
    DrawFrame();
    const GrColor art = CellColor(134710, 0);
    GrColor blended = 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        blended |= (((art >> shift) & 0xFF) * 0x50 / 255) << shift;
    Expect({{600, 500, blended, "translucent frame"}, {495, 500, 0xFF000000u, "beside the frame"}},
           "translucent.bmp", 3);
    FrameDestroy(dialog);
}

// A frame under the selection look, holding the key focus with the pointer over it: its selection
// border fills the outer rows, the half-transparent highlight the rows inside it, the middle stays
// the background; with both gone the border rows are background again.
TEST_F(UiCtlMesaTest, TheSelectionLookDrawsItsBordersOnTheFrame) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    const HFrame frame = FrameCreate(0, 0, 2, PlainProc, nullptr, nullptr);
    FrameSetRect(frame, {100, 100}, {200, 100});
    FrameSetMouseFlags(frame, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    FrameSubclass(frame, UiCtlSelectionLookProc, 1);
    const UiCtlSelectionLook look = UiCtlSelectionLookFor(1);
    ASSERT_EQ(2.0f, look.width);
    DrawFrame();
    FrameSetFocus(frame);
    MouseTo(200, 150);
    DrawFrame();
    DrawFrame();
    DrawFrame();
    const GrColor half = 0xFF000000u | (0x80 * 0x010101u);
    Expect({{200, 101, look.selected | 0xFF000000u, "selection border"},
            {101, 150, look.selected | 0xFF000000u, "selection border's side"},
            {200, 103, half, "highlight inside it"},
            {200, 150, 0xFF000000u, "middle"}},
           "selected.bmp", 3);
    FrameSetFocus(0);
    MouseTo(600, 600);
    DrawFrame();
    DrawFrame();
    DrawFrame();
    Expect({{200, 101, 0xFF000000u, "no border"}, {200, 103, 0xFF000000u, "no highlight"}}, "plain.bmp");
    FrameDestroy(frame);
}

TEST_F(UiCtlMesaTest, CheckedAndPushedCheckBoxesAndTheThinScrollBarShowTheirCells) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    const uint32_t styles = CTL_BTN_STYLE_CHECKBOX;
    const HFrame checked = FrameCreate(0, styles, 3, UiCtlBtnProc, nullptr, nullptr);
    FrameSetClassFlags(checked, UiCtlBtnProc, UI_CTL_BTN_STYLE_CHECK, 0);
    FrameSetRect(checked, {100, 100}, {120, 30});
    CtlBtnSetChecked(checked, true);
    const HFrame pushed = FrameCreate(0, styles, 4, UiCtlBtnProc, nullptr, nullptr);
    FrameSetClassFlags(pushed, UiCtlBtnProc, UI_CTL_BTN_STYLE_CHECK, 0);
    FrameSetRect(pushed, {100, 200}, {120, 30});
    FrameMouseMsg press = {};
    press.primary = 1;
    press.buttonState = 1;
    FrameSendInternal(Frame::FromId(pushed), FRAME_MSG_MOUSE_DOWN, &press, nullptr);

    UiCtlSetOptions(UI_CTL_OPTION_LARGE, 0);
    const HFrame bar = FrameCreate(0, 0, 5, UiCtlScrollProc, nullptr, nullptr);
    FrameSetRect(bar, {700, 100}, {8, 200});
    CtlScrollRange range = {0, 99};
    FrameSendMsg(bar, 95, &range, nullptr);
    FrameSendMsg(bar, 93, reinterpret_cast<void*>(uintptr_t(10)), nullptr);
    DrawFrame();
    DrawFrame();
    // The 18-unit box sits at the button's left, centred across it: {0, 6, 18, 24}.
    const std::vector<Probe> probes = {
        {101, 107, CellColor(134699, 2), "checked box, lower left"},
        {117, 123, CellColor(134699, 2), "checked box, upper right"},
        {99, 115, 0xFF000000u, "left of the checked box"},
        {109, 215, CellColor(134699, 1), "pushed box"},
        {109, 225, 0xFF000000u, "above the pushed box"},
        {704, 150, CellColor(386888, 0), "thin track"},
        {704, 296, CellColor(386884, 0), "thin thumb"},
        {709, 150, 0xFF000000u, "right of the 8-unit bar"},
    };
    Expect(probes, "buttons.bmp");
    for (HFrame f : {checked, pushed, bar})
        FrameDestroy(f);
}

// A game button with the background style draws its grid art over its whole rectangle, the
// border round the label, not only inside the border's insets: a 22-unit party button keeps but a
// 2-unit client. The plain art at rest, the disabled art while disabled.
TEST_F(UiCtlMesaTest, AGameButtonWithTheBackgroundStyleDrawsItsArt) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    const HFrame button =
        FrameCreate(0, UI_CTL_BTN_FRAME_BACKGROUND | 0x300, 3, UiCtlBtnProc, nullptr, nullptr);
    FrameSetRect(button, {100, 100}, {200, 40});
    const HFrame disabled =
        FrameCreate(0, UI_CTL_BTN_FRAME_BACKGROUND | 0x300, 4, UiCtlBtnProc, nullptr, nullptr);
    FrameSetRect(disabled, {100, 200}, {200, 40});
    FrameEnable(disabled, false);
    DrawFrame();
    DrawFrame();
    // Probes on the grids' edges, whose middles are clear.
    const std::vector<Probe> probes = {
        {102, 120, CellColor(134705, 0), "the button's left edge"},
        {298, 120, CellColor(134705, 0), "the button's right edge"},
        {102, 220, CellColor(134703, 0), "the disabled button's left edge"},
        {200, 101, CellColor(134705, 0), "the button's bottom edge"},
        {98, 120, 0xFF000000u, "left of the button"},
    };
    Expect(probes, "gamebuttons.bmp");
    for (HFrame f : {button, disabled})
        FrameDestroy(f);
}

// A button made as the character list makes its own (background art, a label, the size it
// measures) shows every glyph of its label whole in white, over the art and inside the art's border.
TEST_F(UiCtlMesaTest, AMeasuredGameButtonShowsItsWholeLabel) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 12, 2, 16));
    Background(0xFF000000u);
    const HFrame button =
        FrameCreate(0, UI_CTL_BTN_FRAME_BACKGROUND | 0x300, 3, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetText(button, u"Play");
    FrameSetRect(button, {100, 100}, FrameMeasure(button, {200, 60}));
    FrameLayoutRun();
    DrawFrame();
    DrawFrame();
    const Rect r = FrameGetFrameRect(button);
    uint32_t white = 0;
    for (float y = r.y0 + 0.5f; y < r.y1; ++y)
        for (float x = r.x0 + 0.5f; x < r.x1; ++x)
            white += Close(AtPoint(x, y), 0xFFFFFFFFu, 2);
    EXPECT_EQ(4u * 8 * 12, white) << "four 8 x 12 glyphs in a button of " << r.x1 - r.x0 << " x "
                                  << r.y1 - r.y0;
    FrameDestroy(button);
    FrameFontsReset();
}

// The action bar as the skill warm-up bar shows a skill's activation: its words (the skill's name)
// read in their own light colour over the fill, and the frame around the bar lays no art across
// them.
TEST_F(UiCtlMesaTest, TheActionBarsWordsReadOverItsFillInsideItsFrame) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 12, 2, 16));
    Background(0xFF000000u);
    std::vector<uint32_t> files;
    LiteralStrings(&files);
    const HFrame bar = FrameCreate(0, 0x100, 3, UiCtlProgressActionProc, nullptr, nullptr);
    FrameSetRect(bar, {100, 100}, {240, 16});
    const auto value = [](uint32_t v) { return reinterpret_cast<void*>(uintptr_t(v)); };
    FrameSendMsg(bar, 90, value(3000), nullptr);
    FrameSendMsg(bar, 88, value(1200), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, value(3), nullptr);
    TArray<char16_t> name;
    FrameSendMsg(bar, 92,
                 const_cast<char16_t*>(TextEncodeToBuffer(&name, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1,
                                                          u"Ashen", TEXT_PARAM_END)),
                 nullptr);
    const auto letters = [&] {
        uint32_t n = 0;
        for (float y = 100.5f; y < 116; ++y)
            for (float x = 100.5f; x < 340; ++x)
                n += Close(AtPoint(x, y), 0xFFF0F0F0u, 8);
        return n;
    };
    for (int i = 0; i < 100 && letters() == 0; ++i) {
        TextTesting::TickUntil([] { return true; });
        FrameLayoutRun();
        DrawFrame();
    }
    DrawFrame();
    EXPECT_GE(letters(), 5u * 8 * 10) << "the five letters read over the fill";
    FrameDestroy(bar);
    for (uint32_t file : files)
        m_archive.Remove(file);
    FrameFontsReset();
}

std::vector<HFrame> s_placed;
uint32_t PlacedListenerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_DIALOG_PLACED)
        s_placed.push_back(*static_cast<const HFrame*>(data));
    return FrameDefProc(hdr, data, out);
}

// The mouse through the event loop and the frame system's own non-client handling: a caption
// drag moves the dialog, the grip widens it, the toggle maximises it; one notice for each.
TEST_F(UiCtlMesaTest, MouseDragsByTheCaptionResizesByTheGripAndFlipsTheToggle) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    s_placed.clear();
    const HFrame listener = FrameCreate(0, 0, 9, PlacedListenerProc, nullptr, nullptr);
    FrameRegisterMsg(listener, UI_MSG_DIALOG_PLACED);
    const HFrame dialog = FrameCreate(0, 0, 2, PlainProc, nullptr, nullptr);
    FrameSetRect(dialog, {100, 400}, {300, 200});
    FrameSubclass(dialog, UiCtlDlgProc, 0x109);
    FrameSetMouseFlags(dialog, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    DrawFrame();
    const auto drag = [&](Vec2 from, Vec2 to) {
        MouseTo(from.x, from.y);
        DrawFrame();
        Button(EVENT_BUTTON_DOWN, 0, from.x, from.y);
        DrawFrame();
        MouseTo((from.x + to.x) / 2, (from.y + to.y) / 2);
        MouseTo(to.x, to.y);
        DrawFrame();
        Button(EVENT_BUTTON_UP, 0, to.x, to.y);
        DrawFrame();
    };
    const auto rect = [&] {
        Vec2 position = {}, size = {};
        FrameGetGeometry(dialog, &position, &size, nullptr, nullptr);
        return Rect{position.x, position.y, position.x + size.x, position.y + size.y};
    };

    drag({250, 590}, {300, 560});
    Rect r = rect();
    EXPECT_NEAR(150, r.x0, 1);
    EXPECT_NEAR(370, r.y0, 1);
    EXPECT_EQ(std::vector<HFrame>{dialog}, s_placed);

    drag({r.x0 + 290, r.y0 + 10}, {r.x0 + 340, r.y0 + 10});  // the grip: width only
    r = rect();
    EXPECT_NEAR(350, r.x1 - r.x0, 1);
    EXPECT_NEAR(200, r.y1 - r.y0, 1);
    EXPECT_EQ((std::vector<HFrame>{dialog, dialog}), s_placed);

    // The toggle as drawn: from the 350 x 200 frame's top right, 26 in and 2 down, 16 square.
    const Vec2 toggle = {r.x0 + 350 - 26 - 8, r.y0 + 200 - 2 - 8};
    drag(toggle, toggle);
    EXPECT_EQ(1u, UiCtlDlgIsMaximized(dialog));
    EXPECT_EQ((std::vector<HFrame>{dialog, dialog, dialog}), s_placed);
    FrameDestroy(dialog);
    FrameDestroy(listener);
}

// Stat bars of skin 0 (its art four cells across, its frame art open inside) at 0, 1/3 and full:
// the strip's texture runs so that the art's edge columns {5, 4} sit at the fill end
// round(301 v / m) of the 300-unit bar, so each cell shows where the fill end puts it.
TEST_F(UiCtlMesaTest, AStatBarsFillEdgeSitsAtTheComputedColumn) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    const uint32_t values[3] = {0, 1, 3};
    HFrame bars[3];
    for (uint32_t i = 0; i < 3; ++i) {
        bars[i] = FrameCreate(0, 0, 3 + i, UiCtlProgressStatProc, nullptr, nullptr);
        FrameSetRect(bars[i], {100, 100 + 100 * float(i)}, {300, 30});
        FrameSendMsg(bars[i], 90, reinterpret_cast<void*>(uintptr_t(3)), nullptr);
        FrameSendMsg(bars[i], 88, reinterpret_cast<void*>(uintptr_t(values[i])), nullptr);
        FrameSendMsg(bars[i], UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, nullptr, nullptr);
    }
    DrawFrame();
    DrawFrame();
    // Cell centres at u = 2/16, 6/16, 10/16, 14/16. Empty: u runs 5/16 .. 1 over the bar; a third:
    // 0 .. 4/16 up to column 99, then 5/16 .. 1 from column 100; full: 0 .. 4/16 over the bar.
    const std::vector<Probe> probes = {
        {100 + 49.5f, 115, CellColor(205426, 1), "empty, left"},
        {100 + 190.5f, 115, CellColor(205426, 2), "empty, middle"},
        {100 + 49.5f, 215, CellColor(205426, 0), "a third, before the edge"},
        {100 + 118.5f, 215, CellColor(205426, 1), "a third, after the edge"},
        {100 + 190.5f, 215, CellColor(205426, 2), "a third, further"},
        {100 + 263.5f, 215, CellColor(205426, 3), "a third, end"},
        {100 + 49.5f, 315, CellColor(205426, 0), "full, left"},
        {100 + 190.5f, 315, CellColor(205426, 0), "full, middle"},
    };
    Expect(probes, "stat.bmp", 24);
    for (HFrame bar : bars)
        FrameDestroy(bar);
}

// A thin bar 100.4 units wide lies on whole units: black from 0 to 100, its colour from 1 to
// 1 + round(98 / 2) = 50, and white while it flashes (one unit a pixel here).
TEST_F(UiCtlMesaTest, AThinBarLiesOnWholeUnitsAndFlashesWhite) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF404040u);
    const HFrame bar = FrameCreate(0, 0, 3, UiCtlProgressThinProc, nullptr, nullptr);
    FrameSetRect(bar, {100, 100}, {100.4f, 6});
    FrameSendMsg(bar, 90, reinterpret_cast<void*>(uintptr_t(100)), nullptr);
    FrameSendMsg(bar, 88, reinterpret_cast<void*>(uintptr_t(50)), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_THIN_MSG_SET_COLOR, reinterpret_cast<void*>(uintptr_t(0xFF2080C0)),
                 nullptr);
    DrawFrame();
    DrawFrame();
    const std::vector<Probe> probes = {
        {100.5f, 103, 0xFF000000u, "background edge"}, {101.5f, 103, 0xFF2080C0u, "fill start"},
        {149.5f, 103, 0xFF2080C0u, "fill end"},        {150.5f, 103, 0xFF000000u, "after the fill"},
        {199.5f, 103, 0xFF000000u, "background end"},  {200.5f, 103, 0xFF404040u, "outside"},
    };
    Expect(probes, "thin.bmp");
    FrameSendMsg(bar, UI_CTL_PROGRESS_THIN_MSG_FLASH, nullptr, nullptr);
    DrawFrame();
    Expect({{120.5f, 103, 0xFFFFFFFFu, "flash"}}, "flash.bmp", 24);
    FrameDestroy(bar);
}

}  // namespace
