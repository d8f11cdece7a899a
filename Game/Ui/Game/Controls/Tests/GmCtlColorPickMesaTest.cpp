// The colour picker drawn on a GL ES device on llvmpipe: each swatch shows the base picture
// recoloured by its palette entry inside its frame, the chosen one at full size and the others at
// 0.85 of their cell, in a grid filled from the top row down; the first-swatch option leaves only
// the first swatch's frame.
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SWATCH_ART = GmArtFileId(0xAF12, 0x0102);
constexpr uint32_t COLOURS = 3;
constexpr uint32_t ROWS = 2;  // two columns: the fourth cell stays empty
constexpr uint32_t BLACK = 0xFF000000;
// Recolouring runs on the compressed picture, whose colours keep 5 or 6 bits a channel.
constexpr int32_t TOLERANCE = 10;

bool Near(uint32_t a, uint32_t b) {
    for (uint32_t shift : {0u, 8u, 16u}) {
        if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > TOLERANCE)
            return false;
    }
    return true;
}

class GmCtlColorPickMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        m_archive.Put(SWATCH_ART, SwatchArt());
    }
    // The generated art with the two frame pictures hollow, as frames are, so that the colour
    // picture beneath shows; the base picture stays one flat colour.
    static std::string SwatchArt() {
        const UiArt::Spec& flat = *UiArt::Find(SWATCH_ART);
        UiArt::Spec ringed = flat;
        ringed.rings = true;
        std::vector<uint8_t> pixels(size_t(flat.width) * flat.height * 4);
        for (uint32_t y = 0; y < flat.height; ++y) {
            for (uint32_t x = 0; x < flat.width; ++x) {
                const bool base = x / flat.cellWidth == GMCTL_COLOR_ART_BASE;
                const uint32_t argb = UiArt::TexelColor(base ? flat : ringed, x, y);
                std::memcpy(&pixels[(size_t(y) * flat.width + x) * 4], &argb, 4);
            }
        }
        const uint8_t* levels[1] = {pixels.data()};
        TArray<uint8_t> file;
        EXPECT_TRUE(
            GrImageSave(&file, u"tga", levels, nullptr, GR_FORMAT_ARGB_8888, {flat.width, flat.height}, 1));
        return std::string(reinterpret_cast<const char*>(file.Ptr()), file.Count());
    }
    // The base picture's colour after the graphics core's adjustment by a palette entry.
    static uint32_t Recoloured(uint32_t packed, bool guild) {
        ConstColor c = CONST_COLOR_IDENTITY;
        if (guild)
            ConstColorGetGuild(packed, &c);
        else
            ConstItemColorUnpack(packed, ITEM_COLOR_FLAG_MIXED, 0, &c);
        ImgAdjMatrix matrix;
        ImgAdjIdentity(&matrix);
        ImgAdjBrightnessContrast(c.f0, c.f1, &matrix);
        ImgAdjHueSaturationValue(c.f2, c.f3, c.f4, &matrix);
        uint32_t pixel = UiArt::CellColor(SWATCH_ART, GMCTL_COLOR_ART_BASE);
        uint8_t* bits[1] = {reinterpret_cast<uint8_t*>(&pixel)};
        ImgAdjust(bits, GR_FORMAT_ARGB_8888, {1, 1}, 1, &matrix);
        return pixel;
    }
    // The first and one past the last column along a pixel row whose colour passes the test
    // (-1 when none does), within [x0, x1).
    template <class Match>
    std::pair<int32_t, int32_t> Span(uint32_t row, uint32_t x0, uint32_t x1, Match match) const {
        int32_t first = -1, end = -1;
        for (uint32_t column = x0; column < x1; ++column) {
            if (!match(At(column, row)))
                continue;
            if (first < 0)
                first = int32_t(column);
            end = int32_t(column) + 1;
        }
        return {first, end};
    }
};

enum class Look { PLAIN, HOVERED, CHOSEN };

TEST_F(GmCtlColorPickMesaTest, SwatchesShowRecolouredPicturesInFramesSizedByTheirState) {
    Start(320, 128);  // the pickers on the left, a free strip on the right
    Background(BLACK);
    const float unit = FrameGetScreenRect().x / float(m_width);
    const std::vector<uint32_t> dyes = {ConstItemColorGetCreateDye(0), ConstItemColorGetCreateDye(1),
                                        ConstItemColorGetCreateDye(5)};
    const std::vector<uint32_t> guild = {ConstColorPackGuild({1, 15}), ConstColorPackGuild({5, 15}),
                                         ConstColorPackGuild({9, 15})};
    // Left: item dyes, the second chosen. Right: guild colours, none chosen, the first without
    // its picture. Each picker is 128 pixels square: cells of 64.
    GmCtlColorPickCreateParam left = {dyes.data(), 0, 0, COLOURS, ROWS, 1};
    GmCtlColorPickCreateParam right = {guild.data(), 1, 1, COLOURS, ROWS, -1};
    const HFrame pickers[2] = {FrameCreate(0, 0, 1, GmCtlColorPickProc, &left, nullptr),
                               FrameCreate(0, 0, 2, GmCtlColorPickProc, &right, nullptr)};
    FrameSetRect(pickers[0], {0, 0}, {128 * unit, 128 * unit});
    FrameSetRect(pickers[1], {128 * unit, 0}, {128 * unit, 128 * unit});

    const uint32_t frameColour = UiArt::CellColor(SWATCH_ART, GMCTL_COLOR_ART_FRAME);
    const uint32_t highlight = UiArt::CellColor(SWATCH_ART, GMCTL_COLOR_ART_HIGHLIGHT);
    std::vector<uint32_t> pictures;
    // Swatch k of picker p drawn with a look; the picture's colour is kept.
    auto expectSwatch = [&](uint32_t p, uint32_t k, Look look) {
        SCOPED_TRACE(testing::Message() << "picker " << p << " swatch " << k << " look " << int(look));
        const GmCtlColorCell cell = GmCtlColorPickCell(COLOURS, ROWS, 128, 128, k);  // in pixels
        const float x0 = float(p * 128) + cell.x;
        const uint32_t row = m_height - 1 - uint32_t(cell.y + cell.side / 2);
        const float scale = look == Look::PLAIN ? GMCTL_COLOR_SWATCH_SMALL : GMCTL_COLOR_SWATCH_LARGE;
        const float inset = cell.side * (1 - scale) / 2;  // from the cell's edge to the drawing's
        const auto [cellStart, cellEnd] =
            Span(row, uint32_t(x0), uint32_t(x0 + cell.side), [](uint32_t c) { return (c & 0xFFFFFF) != 0; });
        // Everything drawn lies within the drawing's rectangle, centred in the cell.
        EXPECT_NEAR(x0 + inset, float(cellStart), 1.0f);
        EXPECT_NEAR(x0 + cell.side - inset, float(cellEnd), 1.0f);
        const uint32_t edge = At(uint32_t(cellStart) + 2, row);
        if (look == Look::CHOSEN) {
            // The selection ring lies over the highlighted frame.
            EXPECT_NE(frameColour, edge) << std::hex << edge;
            EXPECT_NE(BLACK, edge) << std::hex << edge;
        } else {
            EXPECT_EQ(look == Look::PLAIN ? frameColour : highlight, edge) << std::hex << edge;
            EXPECT_EQ(edge, At(uint32_t(cellEnd) - 3, row)) << std::hex << At(uint32_t(cellEnd) - 3, row);
        }
        const uint32_t middle = At(uint32_t(x0 + cell.side / 2), row);
        if (p == 1 && k == 0) {
            // No picture: the frame's hollow shows the background.
            EXPECT_EQ(BLACK, middle) << std::hex << middle;
            return;
        }
        const uint32_t expected = Recoloured(p ? guild[k] : dyes[k], p == 1);
        EXPECT_TRUE(Near(expected, middle)) << std::hex << middle << " not " << expected;
        pictures.push_back(expected);
        // The picture shows inside the frame's ring, an eighth of the drawing wide.
        const auto [start, end] =
            Span(row, uint32_t(x0), uint32_t(x0 + cell.side), [&](uint32_t c) { return Near(expected, c); });
        const float ring = cell.side * scale / 8;
        EXPECT_NEAR(x0 + inset + ring, float(start), 1.5f);
        EXPECT_NEAR(x0 + cell.side - inset - ring, float(end), 1.5f);
    };
    auto expectEmptyCells = [&] {
        const GmCtlColorCell empty = GmCtlColorPickCell(4, ROWS, 128, 128, 3);
        const uint32_t row = m_height - 1 - uint32_t(empty.y + empty.side / 2);
        for (uint32_t p = 0; p < 2; ++p) {
            const float x0 = float(p * 128) + empty.x;
            EXPECT_EQ(-1, Span(row, uint32_t(x0) + 1, uint32_t(x0 + empty.side),
                               [](uint32_t c) { return (c & 0xFFFFFF) != 0; })
                              .first)
                << p;
        }
    };

    // The pointer over the right picker's second swatch; a second of loop frames lets every
    // spring settle.
    const GmCtlColorCell hovered = GmCtlColorPickCell(COLOURS, ROWS, 128, 128, 1);
    MouseTo((128 + hovered.x + hovered.side / 2) * unit, (hovered.y + hovered.side / 2) * unit);
    for (int i = 0; i < 60; ++i)
        DrawFrame();
    for (uint32_t p = 0; p < 2; ++p)
        for (uint32_t k = 0; k < COLOURS; ++k)
            expectSwatch(p, k,
                         p == 0 && k == 1 ? Look::CHOSEN : (p == 1 && k == 1 ? Look::HOVERED : Look::PLAIN));
    expectEmptyCells();
    // Five different palette entries, five colours far enough apart to tell.
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_FALSE(Near(pictures[a], pictures[b])) << a << " " << b;

    // The pointer leaves: the swatch shrinks back to its plain look.
    MouseTo(300 * unit, 64 * unit);
    for (int i = 0; i < 60; ++i)
        DrawFrame();
    expectSwatch(1, 1, Look::PLAIN);
    for (HFrame picker : pickers)
        FrameDestroy(picker);
}

}  // namespace
