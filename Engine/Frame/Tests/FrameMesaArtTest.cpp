// Art drawn through the frame system onto a GL ES device on llvmpipe, read back and compared with
// the pieces ImageMagick cuts out of the same art file.
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The art of a nine-slice grid: 32 x 32 texels whose red grows to the right and green downwards,
// so that every texel differs and a misplaced or mirrored piece shows.
constexpr uint32_t MESA_ART_SIDE = 32;
constexpr uint32_t MESA_ART_MARGIN = 8;

struct MesaGridArt {
    std::u16string file;
    GrRect grid;
    float dims[2];
};
MesaGridArt s_mesaGridArt;

uint32_t MesaGridFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (params->layers & 2)
            FrameSetLayerArtGridEx(hdr.frameId, {0, 0, params->width, params->height}, s_mesaGridArt.grid,
                                   s_mesaGridArt.file.c_str(), s_mesaGridArt.dims, 7, 0, 1, nullptr);
    }
    return FrameDefProc(hdr, data, out);
}

class FrameMesaArtTest : public FrameMesaTesting::FrameMesaTest {};

// A grid drawn at two sizes: the corners keep their art pixel for pixel, the edges stretch along
// one axis and the centre along both, as ImageMagick's crops of the nine pieces scaled to the
// drawn places.
TEST_F(FrameMesaArtTest, AnArtGridMatchesTheNineCroppedPiecesOfItsArtAtTwoSizes) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Testing::TempDir dir;
    std::vector<uint8_t> bytes(size_t(MESA_ART_SIDE) * MESA_ART_SIDE * 4);
    for (uint32_t y = 0; y < MESA_ART_SIDE; ++y) {
        for (uint32_t x = 0; x < MESA_ART_SIDE; ++x) {
            const uint32_t argb = 0xFF000080u | (x * 7 + 8) << 16 | (y * 7 + 8) << 8;
            std::memcpy(&bytes[(size_t(y) * MESA_ART_SIDE + x) * 4], &argb, 4);
        }
    }
    uint8_t* levels[1] = {bytes.data()};
    const std::string artFile = dir.File("grid.tga");
    ASSERT_TRUE(GrImageSaveFile(Testing::Wide(artFile).c_str(), levels, nullptr, GR_FORMAT_ARGB_8888,
                                {MESA_ART_SIDE, MESA_ART_SIDE}, 1));

    // Margins and art size in frame units that make one texel one screen pixel.
    const Vec2 screen = FrameGetScreenRect();
    const float sx = float(m_width) / screen.x, sy = float(m_height) / screen.y;
    ASSERT_TRUE(sx == 1.0f && sy == 1.0f) << sx << " " << sy;
    s_mesaGridArt.file = Testing::Wide(artFile);
    const float mx = float(MESA_ART_MARGIN) / sx, my = float(MESA_ART_MARGIN) / sy;
    s_mesaGridArt.grid = {mx, my, mx, my};
    s_mesaGridArt.dims[0] = float(MESA_ART_SIDE) / sx;
    s_mesaGridArt.dims[1] = float(MESA_ART_SIDE) / sy;
    Background(0xFF000000u);

    constexpr uint32_t left = 40, bottom = 40;
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{50, 46}, {100, 74}}) {
        const HFrame frame = FrameCreate(0, 0, 1, MesaGridFrameProc, nullptr, nullptr);
        FrameSetRect(frame, {float(left) / sx, float(bottom) / sy}, {float(width) / sx, float(height) / sy});
        DrawFrame();
        const uint32_t top = m_height - bottom - height;
        const uint32_t columns[3] = {0, MESA_ART_MARGIN, width - MESA_ART_MARGIN};
        const uint32_t rows[3] = {0, MESA_ART_MARGIN, height - MESA_ART_MARGIN};
        const uint32_t spans[2][3] = {{MESA_ART_MARGIN, width - 2 * MESA_ART_MARGIN, MESA_ART_MARGIN},
                                      {MESA_ART_MARGIN, height - 2 * MESA_ART_MARGIN, MESA_ART_MARGIN}};
        constexpr uint32_t artStarts[3] = {0, MESA_ART_MARGIN, MESA_ART_SIDE - MESA_ART_MARGIN};
        constexpr uint32_t artSpans[3] = {MESA_ART_MARGIN, MESA_ART_SIDE - 2 * MESA_ART_MARGIN,
                                          MESA_ART_MARGIN};
        for (uint32_t j = 0; j < 3; ++j) {
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t w = spans[0][i], h = spans[1][j];
                // The file's first row is the art's top row, on top after -auto-orient.
                const std::string command =
                    "convert '" + artFile + "' -auto-orient -crop " + std::to_string(artSpans[i]) + "x" +
                    std::to_string(artSpans[j]) + "+" + std::to_string(artStarts[i]) + "+" +
                    std::to_string(artStarts[j]) + " +repage -resize " + std::to_string(w) + "x" +
                    std::to_string(h) + "! -depth 8 rgba:- 2>/dev/null";
                Testing::TestImage piece;
                ASSERT_TRUE(Testing::ReadRgbaFromCommand(command, w, h, &piece)) << command;
                // The half-texel insets squeeze the far corners' 8 texels into 7.75 pixels' worth
                // of samples, so a corner pixel may lag its texel by up to one step of the ramp (7);
                // a mirrored or misplaced piece is off by 50 or more. Stretched pieces are compared
                // inside their border, where the two filters agree on a linear ramp.
                const bool corner = i != 1 && j != 1;
                const uint32_t inset = corner ? 0 : 1;
                const int32_t tolerance = corner ? 7 : 10;
                uint32_t wrong = 0;
                int32_t worst = 0;
                std::string first;
                for (uint32_t y = inset; y + inset < h; ++y) {
                    for (uint32_t x = inset; x + inset < w; ++x) {
                        const uint32_t got = At(left + columns[i] + x, top + rows[j] + y);
                        const uint32_t want = piece.argb[size_t(y) * w + x];
                        for (uint32_t shift = 0; shift < 32; shift += 8) {
                            const int32_t d = int32_t(got >> shift & 0xFF) - int32_t(want >> shift & 0xFF);
                            worst = std::max(worst, d < 0 ? -d : d);
                            if (d > tolerance || d < -tolerance) {
                                if (!wrong++)
                                    first = std::to_string(x) + "," + std::to_string(y) + " got " +
                                            std::to_string(got) + " want " + std::to_string(want);
                            }
                        }
                    }
                }
                EXPECT_EQ(0u, wrong) << "piece " << i << "," << j << " at " << width << "x" << height
                                     << ": first " << first << ", worst " << worst;
            }
        }
        FrameDestroy(frame);
    }
}

}  // namespace
