// The frame system drawing through the graphics core onto a GL ES device on llvmpipe: what
// reaches the back buffer, read back pixel by pixel.
#include "Engine/Frame/Tests/FrameMesaFixture.h"

namespace {

using FrameMesaTesting::FrameMesaTest;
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

}  // namespace
