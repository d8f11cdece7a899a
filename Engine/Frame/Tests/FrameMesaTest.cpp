// The frame system drawing through the graphics core onto a GL ES device on llvmpipe: what
// reaches the back buffer, read back pixel by pixel.
#include "Engine/Event/EvtGr.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Frame/Tests/FrameMissingArt.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrImage.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/Process.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using FrameMesaTesting::FrameMesaTest;
using FrameMesaTesting::MesaColourFrameProc;
using FrameMesaTesting::s_mesaColours;

TEST_F(FrameMesaTest, ALaidOutFrameFillsItsLayoutRectangle) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF000000u);
    const HFrame parent = Coloured(0, 0, 0xFFFF0000u, {100, 120}, {400, 300});
    const HFrame child = Coloured(parent, 0, 0xFF00FF00u, {50, 60}, {120, 90});
    DrawFrame();
    const Rect parentRect = FrameGetFrameRect(parent);
    const Rect childRect = FrameGetFrameRect(child);
    EXPECT_GT(childRect.x0, parentRect.x0) << "the child sits inside its parent";
    EXPECT_LT(childRect.x1, parentRect.x1);
    ExpectRectangle(childRect, 0xFF00FF00u, 0xFFFF0000u, parentRect);

    // Moved, the pixels follow the new layout rectangle in the next frame.
    FrameSetRect(parent, {300, 200}, {200, 150});
    FrameShow(child, false);
    DrawFrame();
    ExpectRectangle(FrameGetFrameRect(parent), 0xFFFF0000u, 0xFF000000u);
}

TEST_F(FrameMesaTest, NormalFramesThenPopupsThenOverlaysByLayerCoverEachOther) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF000000u);
    // All overlap; creation order differs from drawing order. Hiding the top one each time shows
    // the one drawn before it.
    const Vec2 at = {100, 100}, size = {200, 200};
    const HFrame a = Coloured(0, 0, 0xFFFF0000u, at, size);
    const HFrame popup = Coloured(a, FRAME_STYLE_POPUP, 0xFF00FF00u, at, size);
    const HFrame overlayHigh = Coloured(0, FRAME_STYLE_OVERLAY, 0xFF0000FFu, at, size);
    const HFrame overlayLow = Coloured(0, FRAME_STYLE_OVERLAY, 0xFFFFFFFFu, at, size);
    const HFrame b = Coloured(0, 0, 0xFFFFFF00u, at, size);
    const HFrame topFirst[] = {overlayHigh, overlayLow, popup, b, a};
    FrameSetSiblingLayer(overlayHigh, 5);
    FrameSetSiblingLayer(overlayLow, 2);
    for (const HFrame frame : topFirst) {
        DrawFrame();
        EXPECT_EQ(s_mesaColours[frame], AtPoint(250, 250));
        if (frame != a)
            FrameShow(frame, false);
    }
}

// A window's child put in a higher relation layer (a shade over a dialog's entry, made while the
// dialog is open) covers its earlier children's own children too, which a child of the same layer
// does not: those lie a level deeper than it. The picture and the mouse agree.
TEST_F(FrameMesaTest, AChildOfAHigherLayerCoversItsEarlierSiblingsChildren) {
    ASSERT_NO_FATAL_FAILURE(Start(320, 240));
    Background(0xFF000000u);
    const HFrame window = Coloured(0, 0, 0xFF808080u, {20, 20}, {280, 200});
    const HFrame entry = Coloured(window, 0, 0xFFFF0000u, {10, 10}, {120, 80});
    const HFrame rule = Coloured(entry, 0, 0xFF00FF00u, {10, 10}, {60, 30});
    const HFrame count = Coloured(rule, 0, 0xFFFFFF00u, {5, 5}, {20, 10});
    DrawFrame();
    const Vec2 countAt = {20 + 10 + 10 + 10, 20 + 10 + 10 + 10},
               ruleAt = {20 + 10 + 10 + 50, 20 + 10 + 10 + 25};
    EXPECT_EQ(0xFFFFFF00u, AtPoint(countAt.x, countAt.y)) << "the count over its row";

    // A later child of the same layer lies under the entry's descendants.
    const HFrame plain = Coloured(window, 0, 0xFF0000FFu, {0, 0}, {280, 200});
    DrawFrame();
    EXPECT_EQ(0xFFFFFF00u, AtPoint(countAt.x, countAt.y));
    FrameDestroy(plain);

    // The shade in the layer above, and a box over it in the same layer.
    const HFrame shade = Coloured(window, 0, 0xFF0000FFu, {0, 0}, {280, 200});
    FrameSetSiblingLayer(shade, 1);
    const HFrame box = Coloured(window, 0, 0xFF00FFFFu, {150, 60}, {80, 60});
    FrameSetSiblingLayer(box, 1);
    DrawFrame();
    EXPECT_EQ(0xFF0000FFu, AtPoint(countAt.x, countAt.y)) << "the count under the shade";
    EXPECT_EQ(0xFF0000FFu, AtPoint(ruleAt.x, ruleAt.y)) << "its row under the shade";
    const Rect b = FrameGetFrameRect(box);
    EXPECT_EQ(0xFF00FFFFu, AtPoint((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2)) << "the box over the shade";
    MouseTo(countAt.x, countAt.y);
    DrawFrame();
    EXPECT_TRUE(FrameHasMouseFocus(shade)) << "what lies on top takes the mouse";

    // The shade gone, the entry's rows show again.
    FrameDestroy(shade);
    FrameDestroy(box);
    DrawFrame();
    EXPECT_EQ(0xFFFFFF00u, AtPoint(countAt.x, countAt.y));
    EXPECT_EQ(0xFF00FF00u, AtPoint(ruleAt.x, ruleAt.y));
}

TEST_F(FrameMesaTest, AChildAtHalfOfAHalfOpaqueParentBlendsAtAlpha64) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF000000u);
    const HFrame parent = Coloured(0, 0, 0xFFFFFFFFu, {100, 100}, {400, 300});
    const HFrame child = Coloured(parent, 0, 0xFF00FF00u, {50, 50}, {100, 100});
    FrameSetOpacity(parent, 0.5f);
    FrameSetOpacity(child, 0.5f);
    DrawFrame();
    // The parent over black: 128 of white. The child blends green at 64/255 over that.
    const uint32_t parentPixel = AtPoint(120, 120);
    const uint32_t childPixel = AtPoint(200, 200);
    const auto near = [](uint32_t value, uint32_t expected) {
        return value + 1 >= expected && value <= expected + 1;
    };
    EXPECT_TRUE(near((parentPixel >> 16) & 0xFF, 128)) << std::hex << parentPixel;
    const uint32_t under = (parentPixel >> 16) & 0xFF;
    EXPECT_TRUE(near((childPixel >> 16) & 0xFF, (under * (255 - 64) + 127) / 255)) << std::hex << childPixel;
    EXPECT_TRUE(near((childPixel >> 8) & 0xFF, (under * (255 - 64) + 255 * 64 + 127) / 255))
        << std::hex << childPixel;
}

// A frame that clips its children (style 0x40, or a child offset) cuts what they draw to its
// client rectangle; a frame that does not passes its own clip on, so a grandchild is cut by the
// nearest clipping ancestor and not by its plain parent.
TEST_F(FrameMesaTest, ChildrenDrawOnlyInsideTheClipOfTheirNearestClippingAncestor) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF000000u);
    const HFrame clipper = Coloured(0, FRAME_STYLE_CLIENT_CLIP, 0xFFFF0000u, {100, 100}, {300, 200});
    // Reaches 100 units past the clipper's right edge and 50 below it.
    const HFrame wide = Coloured(clipper, 0, 0xFF00FF00u, {200, -50}, {200, 100});
    // A plain frame in the clipper with a child reaching out of the plain frame and the clipper.
    const HFrame plain = Coloured(clipper, 0, 0xFF0000FFu, {20, 120}, {60, 60});
    const HFrame grandchild = Coloured(plain, 0, 0xFFFFFFFFu, {30, 30}, {100, 100});
    // Beside the clipper, unclipped: a child of the root draws wherever it lies.
    const HFrame loose = Coloured(0, 0, 0xFFFFFF00u, {500, 100}, {100, 100});
    const HFrame freeChild = Coloured(loose, 0, 0xFF00FFFFu, {50, 50}, {100, 100});
    DrawFrame();
    const Rect c = FrameGetFrameRect(clipper);
    const Rect w = FrameGetFrameRect(wide);
    const Rect p = FrameGetFrameRect(plain);
    const Rect g = FrameGetFrameRect(grandchild);
    const Rect f = FrameGetFrameRect(loose);
    const Rect fc = FrameGetFrameRect(freeChild);
    ASSERT_GT(w.x1, c.x1) << "the child reaches past the clipper";
    ASSERT_LT(w.y0, c.y0);
    ASSERT_GT(g.x1, p.x1) << "the grandchild reaches past its plain parent";
    ASSERT_GT(g.y1, c.y1) << "and past the clipper's top";
    // r cut down to a clipping rectangle.
    const auto cut = [](const Rect& r, const Rect& by) {
        return Rect{std::max(r.x0, by.x0), std::max(r.y0, by.y0), std::min(r.x1, by.x1),
                    std::min(r.y1, by.y1)};
    };
    ExpectPicture({{c, 0xFFFF0000u},
                   {cut(w, c), 0xFF00FF00u},
                   {cut(p, c), 0xFF0000FFu},
                   {cut(g, c), 0xFFFFFFFFu},
                   {f, 0xFFFFFF00u},
                   {fc, 0xFF00FFFFu}},
                  0xFF000000u);

    // A child offset, even a zero one, clips as the style does: now the plain frame cuts the grandchild.
    FrameSetChildOffset(plain, {0, 0});
    DrawFrame();
    const Rect pClient = FrameGetClientScreenRect(plain);
    const Rect g2 = FrameGetFrameRect(grandchild);
    const Rect gCut = cut(g2, pClient);
    ExpectPicture({{c, 0xFFFF0000u},
                   {cut(w, c), 0xFF00FF00u},
                   {cut(p, c), 0xFF0000FFu},
                   {cut(gCut, c), 0xFFFFFFFFu},
                   {f, 0xFFFFFF00u},
                   {fc, 0xFF00FFFFu}},
                  0xFF000000u);
}

// The core's transparent placeholder stands in for the file, for art and grid models and for
// image-list cells alike: nothing shows over the background.
TEST_F(FrameMesaTest, FramesAndImageListCellsOfAMissingArtFileDrawNothingVisible) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF204060u);
    static HFrameImageList s_list;
    s_list = FrameImageListCreateFromArt(0, 7, 0, {64, 64}, {256, 256}, u"ui/MissingIcons.tga", 16);
    ASSERT_NE(nullptr, s_list);
    const HFrame frame = FrameCreate(
        0, 0, 1,
        [](const FrameMsgHdr& hdr, void* data, void* out) -> uint32_t {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && (params->layers & 2)) {
                HGrModel models[2] = {};
                for (uint32_t cell = 0; cell < 2; ++cell) {
                    Vec2 dims, pos;
                    const HGrMaterial material = FrameImageListGetImage(s_list, cell * 5, &dims, &pos);
                    EXPECT_NE(nullptr, material) << "the placeholder stands in for the art";
                    const float x = float(cell) * params->width / 2;
                    models[cell] = FrameModelRect({x, 0, x + params->width / 2, params->height},
                                                  {pos.x, pos.y}, {pos.x + dims.x, pos.y + dims.y}, material);
                    if (material)
                        HandleClose(reinterpret_cast<HandleRec*>(material));
                }
                FrameContentAddModels(hdr.frameId, 2, models, 1, true);
            }
            return FrameDefProc(hdr, data, out);
        },
        nullptr, nullptr);
    FrameSetRect(frame, {100, 100}, {300, 200});
    const HFrame art = FrameCreate(0, 0, 1, FrameTesting::MissingArtFrameProc, nullptr, nullptr);
    FrameSetRect(art, {450, 100}, {300, 300});
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(2u, FrameContentModelCount(frame, 1));
    EXPECT_EQ(2u, FrameContentModelCount(art, 1));
    const Vec2 screen = FrameGetScreenRect();
    ExpectRectangle({0, 0, screen.x, screen.y}, 0xFF204060u, 0xFF204060u);
    FrameDestroy(frame);
    FrameImageListClose(s_list);
}

TEST_F(FrameMesaTest, TheSoftwareCursorsHotSpotPixelLandsOnThePointer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF204060u);
    FrameCursorSetDeviceCaps(0);
    // The built-in arrow's hot spot is its upper-left texel; the arrow runs down and right of it.
    // Pointers on pixel centres, where the hot-spot texel's centre then lies.
    for (const auto& [column, row] : {std::pair<uint32_t, uint32_t>{32, 47}, {64, 23}}) {
        FrameCursorMoved((float(column) + 0.5f) / float(m_width),
                         (float(m_height - 1 - row) + 0.5f) / float(m_height));
        DrawFrame();
        EXPECT_NE(0xFF204060u, At(column, row)) << "the hot spot covers the pointer's pixel";
        EXPECT_EQ(0xFF204060u, At(column - 1, row)) << "nothing left of the hot spot";
        EXPECT_EQ(0xFF204060u, At(column, row - 1)) << "nothing above the hot spot";
        EXPECT_NE(0xFF204060u, At(column + 1, row + 1)) << "the arrow runs down and right";
    }
}

// A screen where nothing moved makes no render call and keeps the picture it shows; what changes
// it (the pointer over a software cursor, new content, a frame moved) is drawn at once.
TEST_F(FrameMesaTest, AStillScreenKeepsItsPictureUndrawnAndEveryChangeIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF000000u);
    const Vec2 screen = FrameGetScreenRect();
    const HFrame frame =
        Coloured(0, 0, 0xFFFF0000u, {0.15f * screen.x, 0.35f * screen.y}, {0.3f * screen.x, 0.3f * screen.y});
    // The cursor stays in the lowest quarter, below everything the checks of the frame look at.
    const Rect above = {0, 0.25f * screen.y, screen.x, screen.y};
    FrameCursorSetDeviceCaps(0);
    FrameCursorMoved(0.9f, 0.1f);
    // The render calls of the frame DrawFrame ran last.
    uint32_t calls = 0, callsBefore = 0;
    const auto drawFrame = [&] {
        callsBefore = GrPerfGetCounter(GR_COUNTER_RENDER_CALLS, GR_PERIOD_TOTAL);
        DrawFrame();
        calls = GrPerfGetCounter(GR_COUNTER_RENDER_CALLS, GR_PERIOD_TOTAL) - callsBefore;
    };
    const auto renderCalls = [&] { return calls; };
    drawFrame();
    ASSERT_GT(renderCalls(), 0u);
    // What the first render made ready (materials, the cursor's art) may take one more frame.
    drawFrame();
    const std::vector<uint32_t> picture = m_pixels;
    ExpectRectangle(FrameGetFrameRect(frame), 0xFFFF0000u, 0xFF000000u, above);
    for (int i = 0; i < 5; ++i) {
        drawFrame();
        EXPECT_EQ(0u, renderCalls()) << "frame " << i << " is not drawn";
        EXPECT_TRUE(m_pixels == picture) << "frame " << i << " shows the same picture";
    }

    // The pointer moves the software cursor: the arrow leaves its old place.
    const auto cursorPixels = [&](const std::vector<uint32_t>& pixels) {
        uint32_t count = 0;
        for (uint32_t row = m_height * 8 / 10; row < m_height; ++row)
            for (uint32_t column = m_width * 8 / 10; column < m_width; ++column)
                count += pixels[size_t(row) * m_width + column] != 0xFF000000u;
        return count;
    };
    ASSERT_GT(cursorPixels(picture), 0u) << "the arrow is drawn near the lower right";
    FrameCursorMoved(0.1f, 0.1f);
    drawFrame();
    EXPECT_GT(renderCalls(), 0u);
    EXPECT_EQ(0u, cursorPixels(m_pixels)) << "the arrow left the lower right";
    drawFrame();
    EXPECT_EQ(0u, renderCalls());

    // New content in another colour.
    s_mesaColours[frame] = 0xFF00FF00u;
    FrameInvalidateContent(frame);
    drawFrame();
    EXPECT_GT(renderCalls(), 0u);
    ExpectRectangle(FrameGetFrameRect(frame), 0xFF00FF00u, 0xFF000000u, above);
    drawFrame();
    EXPECT_EQ(0u, renderCalls());

    // Moved: the pixels follow.
    FrameSetRect(frame, {0.55f * screen.x, 0.35f * screen.y}, {0.3f * screen.x, 0.3f * screen.y});
    drawFrame();
    EXPECT_GT(renderCalls(), 0u);
    ExpectRectangle(FrameGetFrameRect(frame), 0xFF00FF00u, 0xFF000000u, above);
    FrameDestroy(frame);
}

// Screen sizes at and above the interface's design size, where scaling and snapping differ.
class FrameMesaSizeTest : public FrameMesaTest,
                          public ::testing::WithParamInterface<std::pair<uint32_t, uint32_t>> {};

TEST_P(FrameMesaSizeTest, FramesLandOnTheirScaledAndSnappedRectangles) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().first, GetParam().second));
    const Vec2 screen = FrameGetScreenRect();
    Background(0xFF000000u);
    // Fractional places snap to whole pixels; the popup is placed past the upper-right corner.
    const HFrame left = Coloured(0, 0, 0xFFFF0000u, {10.3f, 20.7f}, {100.4f, 50.2f});
    const HFrame popup =
        Coloured(0, FRAME_STYLE_POPUP, 0xFF00FF00u, {screen.x - 60.5f, screen.y - 90.25f}, {121, 70});
    DrawFrame();
    ExpectRectangle(FrameGetFrameRect(left), 0xFFFF0000u, 0xFF000000u, {0, 0, 300, 200});
    ExpectRectangle(FrameGetFrameRect(popup), 0xFF00FF00u, 0xFF000000u,
                    {screen.x - 200, screen.y - 200, screen.x, screen.y});
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameMesaSizeTest,
                         ::testing::Values(std::pair<uint32_t, uint32_t>{800, 600},
                                           std::pair<uint32_t, uint32_t>{1280, 1024}));

// A form's controls land on the pixels their letters give at two window sizes: the back buffer,
// written as a BMP, is read back by ImageMagick one pixel inside and one outside each edge.
TEST_P(FrameMesaSizeTest, FormControlsFillThePixelsTheirLettersGiveAsImageMagickReadsThem) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().first, GetParam().second));
    const Vec2 screen = FrameGetScreenRect();
    const GrColor back = 0xFF000000u, paper = 0xFF808080u;
    Background(back);
    const float px = 40, py = 50, pw = screen.x - 100, ph = screen.y - 120;
    const HFrame parent = Coloured(0, 0, paper, {px, py}, {pw, ph});
    struct Control {
        FrameFormControl control;
        GrColor colour;
        Rect expected;  // frame units, y upwards
    } controls[] = {
        {{1, 10, 20, 80, 24, FRAME_FORM_L | FRAME_FORM_T, 0, 0},
         0xFFFF0000u,
         {px + 10, py + ph - 44, px + 90, py + ph - 20}},
        // Right and bottom margins of 310 and 256 from the 400 x 300 design.
        {{2, 10, 20, 80, 24, FRAME_FORM_R | FRAME_FORM_B, 0, 0},
         0xFF00FF00u,
         {px + pw - 390, py + 256, px + pw - 310, py + 280}},
        // 5 right of the centre across, 60 from the top.
        {{3, 5, 60, 80, 24, FRAME_FORM_H | FRAME_FORM_T, 0, 0},
         0xFF0000FFu,
         {px + pw / 2 - 35, py + ph - 84, px + pw / 2 + 45, py + ph - 60}},
        // 4 above the centre down, 150 from the left.
        {{4, 150, -4, 80, 24, FRAME_FORM_L | FRAME_FORM_V, 0, 0},
         0xFFFFFF00u,
         {px + 150, py + ph / 2 - 8, px + 230, py + ph / 2 + 16}},
        // The same margins as the second, from the screen's corner rather than the parent's.
        {{5, 10, 20, 80, 24, FRAME_FORM_R | FRAME_FORM_B | FRAME_FORM_S, 0, 0},
         0xFF00FFFFu,
         {screen.x - 390, 256, screen.x - 310, 280}},
    };
    std::vector<FrameFormControl> form;
    std::vector<HFrame> children;
    for (const Control& c : controls) {
        children.push_back(
            FrameCreate(parent, 0, c.control.childCode, MesaColourFrameProc, nullptr, nullptr));
        s_mesaColours[children.back()] = c.colour;
        form.push_back(c.control);
    }
    FrameDefineForm(parent, u"Pixels", 400, 300, uint32_t(form.size()), form.data());
    FrameLayoutRun();
    DrawFrame();

    Testing::TempDir dir;
    const std::string file = dir.File("form.bmp");
    // BMP holds no alpha: the back buffer goes out as 24-bit colour.
    std::vector<uint8_t> rgb(size_t(m_width) * m_height * 3);
    uint8_t* rgbBits[] = {rgb.data()};
    const uint8_t* argbBits[] = {reinterpret_cast<const uint8_t*>(m_pixels.data())};
    GrImageBlt(rgbBits, nullptr, GR_FORMAT_RGB_888, argbBits, nullptr, GR_FORMAT_ARGB_8888,
               {m_width, m_height}, 1, 0);
    ASSERT_TRUE(GrImageSaveFile(Testing::Wide(file).c_str(), rgbBits, nullptr, GR_FORMAT_RGB_888,
                                {m_width, m_height}, 1));
    // Probes: column, row (top row 0) and the colour expected there.
    struct Probe {
        int32_t column, row;
        GrColor colour;
    };
    std::vector<Probe> probes;
    const float sx = float(m_width) / screen.x, sy = float(m_height) / screen.y;
    for (size_t i = 0; i < std::size(controls); ++i) {
        const Rect placed = FrameGetFrameRect(children[i]);
        const Rect& want = controls[i].expected;
        // Whole pixels apart at most: placed rectangles snap to the pixel grid.
        EXPECT_NEAR(want.x0, placed.x0, 1 / sx) << "control " << i + 1;
        EXPECT_NEAR(want.x1, placed.x1, 1 / sx) << "control " << i + 1;
        EXPECT_NEAR(want.y0, placed.y0, 1 / sy) << "control " << i + 1;
        EXPECT_NEAR(want.y1, placed.y1, 1 / sy) << "control " << i + 1;
        const auto left = int32_t(std::lround(placed.x0 * sx)), right = int32_t(std::lround(placed.x1 * sx));
        const auto top = int32_t(m_height) - int32_t(std::lround(placed.y1 * sy));
        const auto bottom = int32_t(m_height) - int32_t(std::lround(placed.y0 * sy));
        const int32_t midColumn = (left + right) / 2, midRow = (top + bottom) / 2;
        const GrColor colour = controls[i].colour;
        probes.insert(probes.end(), {{left, midRow, colour},
                                     {left - 1, midRow, paper},
                                     {right - 1, midRow, colour},
                                     {right, midRow, paper},
                                     {midColumn, top, colour},
                                     {midColumn, top - 1, paper},
                                     {midColumn, bottom - 1, colour},
                                     {midColumn, bottom, paper}});
    }
    std::string format;
    for (const Probe& probe : probes) {
        const std::string at = "p{" + std::to_string(probe.column) + "," + std::to_string(probe.row) + "}";
        format +=
            "%[fx:round(255*" + at + ".r)] %[fx:round(255*" + at + ".g)] %[fx:round(255*" + at + ".b)]\n";
    }
    const Testing::ProcessResult run =
        Testing::RunProcess({"/usr/bin/convert", file, "-format", format, "info:"});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    std::istringstream lines(run.out);
    for (const Probe& probe : probes) {
        uint32_t r = 999, g = 999, b = 999;
        lines >> r >> g >> b;
        const GrColor read = 0xFF000000u | r << 16 | g << 8 | b;
        EXPECT_EQ(probe.colour, read) << "at column " << probe.column << ", row " << probe.row;
        EXPECT_EQ(probe.colour, At(uint32_t(probe.column), uint32_t(probe.row))) << "the captured buffer";
    }
}

}  // namespace
