// The play-style page on a GL ES device on llvmpipe: its two cards stand where the row's camera
// projects them, and the selected one is drawn 1.2 times as wide as the other.
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Pregame/UiPlayStyle.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "tools/UiArtGen.h"

#include <algorithm>
#include <cmath>

namespace {

class UiPlayStyleMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        // Both card faces: placeholder art of one cell, one colour over the whole texture; the
        // selected card's frame another such art of another colour.
        for (const UiArt::Spec& spec : UiArt::Specs()) {
            if (spec.width != spec.cellWidth || spec.height != spec.cellHeight || spec.hollow)
                continue;
            if (!m_face) {
                m_face = &spec;
                m_archive.Put(UI_PLAY_STYLE_ART_ROLEPLAY, UiArt::File(spec));
                m_archive.Put(UI_PLAY_STYLE_ART_PVP, UiArt::File(spec));
            } else if (!m_frame && UiArt::CellColor(spec.fileId, 0) != UiArt::CellColor(m_face->fileId, 0)) {
                m_frame = &spec;
                m_archive.Put(UI_CARD_SELECT_ART_FRAME, UiArt::File(spec));
            }
        }
        ASSERT_TRUE(m_face);
        ASSERT_TRUE(m_frame);
    }
    // The columns of a screen half that show the face colour on the card's middle row.
    std::pair<int32_t, int32_t> Span(uint32_t colour, bool right, uint32_t row) const {
        int32_t first = -1;
        int32_t last = -1;
        for (uint32_t x = right ? m_width / 2 : 0; x < (right ? m_width : m_width / 2); ++x) {
            if (At(x, row) != colour)
                continue;
            if (first < 0)
                first = int32_t(x);
            last = int32_t(x);
        }
        return {first, last};
    }
    const UiArt::Spec* m_face = nullptr;
    const UiArt::Spec* m_frame = nullptr;
};

bool NearColour(uint32_t a, uint32_t b) {
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
        if (d < -24 || d > 24)
            return false;
    }
    return true;
}

// The screen columns of a card's side edges at t, as the carousel lays the row out for four visible
// cards of 0.6 on a 4:3 screen: the curve's point and its tangent, the card's half width along it.
std::pair<float, float> ProjectedEdges(float t, float scale, uint32_t width) {
    const float r = 0.3f + 0.5f * 2.0f;
    const float g = 0.2f * r;
    const float points[3][3] = {{-r, 0, -0.2f}, {0, 0, -0.2f + g}, {r, 0, -0.2f}};
    const float b = t * 2;
    const int i1 = std::min(int(b), 1);
    const float s = b - float(i1);
    const float* p0 = points[i1 > 0 ? i1 - 1 : 0];
    const float* p1 = points[i1];
    const float* p2 = points[i1 + 1];
    const float* p3 = points[std::min(i1 + 2, 2)];
    float at[3];
    float tangent[3];
    for (int k = 0; k < 3; ++k) {
        const float c1 = -p0[k] + p2[k];
        const float c2 = 2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k];
        const float c3 = -p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k];
        at[k] = 0.5f * (2 * p1[k] + c1 * s + c2 * s * s + c3 * s * s * s);
        tangent[k] = 0.5f * (c1 + 2 * c2 * s + 3 * c3 * s * s);
    }
    const float length = std::sqrt(tangent[0] * tangent[0] + tangent[2] * tangent[2]);
    // The row fills the view's width: the field of view is across it.
    const float halfWidth = std::tan(1.308997f / 2);
    auto column = [&](float side) {
        const float x = at[0] + side * 0.3f * scale * tangent[0] / length;
        const float z = at[2] + side * 0.3f * scale * tangent[2] / length;
        return (x / (z + 1.3032253f) / halfWidth * 0.5f + 0.5f) * float(width);
    };
    return {column(-1), column(1)};
}

TEST_F(UiPlayStyleMesaTest, CardsStandAtTheirProjectedPointsAndTheSelectedOneIsLarger) {
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    Background(0xFF000000u);
    const HFrame page = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, UiPlayStyleProc, nullptr, u"PlayStyle");
    ASSERT_TRUE(page);
    // The cards deal themselves in over the first second.
    for (int frame = 0; frame < 120; ++frame)
        DrawFrame();
    const uint32_t colour = UiArt::CellColor(m_face->fileId, 0);
    const uint32_t row = m_height / 2;
    const auto left = Span(colour, false, row);
    const auto right = Span(colour, true, row);
    ASSERT_GE(left.first, 0);
    ASSERT_GE(right.first, 0);
    // Card 0, the selected one, at t = 1/3 and scale 1.2; card 1 at 2/3 and scale 1.
    const auto first = ProjectedEdges(1.0f / 3.0f, 1.2f, m_width);
    const auto second = ProjectedEdges(2.0f / 3.0f, 1.0f, m_width);
    EXPECT_NEAR(0.5f * (first.first + first.second), 0.5f * float(left.first + left.second), 2.0f);
    EXPECT_NEAR(0.5f * (second.first + second.second), 0.5f * float(right.first + right.second), 2.0f);
    // Card 0 is selected: whichever side it stands on, it is the wider by the selection's scale.
    const float widths[2] = {float(left.second - left.first + 1), float(right.second - right.first + 1)};
    EXPECT_NEAR(1.2f, std::max(widths[0], widths[1]) / std::min(widths[0], widths[1]), 0.03f);
    // The selected card alone wears its frame: a border just outside its face on the middle row,
    // on both its sides (each half of the frame faces the camera).
    const bool firstWider = widths[0] > widths[1];
    const auto& selected = firstWider ? left : right;
    const auto& other = firstWider ? right : left;
    auto framed = [&](const std::pair<int32_t, int32_t>& span, int32_t side) {
        uint32_t hits = 0;
        for (int32_t d = 1; d <= 6; ++d) {
            const int32_t x = side < 0 ? span.first - d : span.second + d;
            if (x < 0 || x >= int32_t(m_width))
                continue;
            hits += NearColour(At(uint32_t(x), row), UiArt::CellColor(m_frame->fileId, 0)) ? 1 : 0;
        }
        return hits;
    };
    EXPECT_LT(0u, framed(selected, -1)) << "the frame's left half";
    EXPECT_LT(0u, framed(selected, 1)) << "the frame's right half";
    EXPECT_EQ(0u, framed(other, -1) + framed(other, 1));
    FrameDestroy(page);
    DrawFrame();
}

}  // namespace
