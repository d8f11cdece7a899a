// The creation screens on a GL ES device on llvmpipe: the step header's marks and the current step's
// bar, whose texture is banded across so that its coordinates show in the picture, and the sex
// page's cards, drawn into textures of their own or, on a device without them, from their art.
#include "Game/Ui/Game/CharCreate/CharCreate.h"
#include "Game/Ui/Game/CharCreate/CrState.h"

#include "Game/Ui/Game/Tests/GmDollFixture.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "tools/UiArtGen.h"

#include <string>

namespace {

constexpr uint32_t BAR_ART = 164424;
constexpr uint32_t STEP_ART = 144533;
constexpr uint32_t SEX_ART[CR_SEXES] = {164467, 164465};
constexpr uint32_t CAPS_RENDER_TARGETS = 1u << 20;

constexpr uint32_t EDGE = 0xFFD02020u;    // texels 0..15 across
constexpr uint32_t MIDDLE = 0xFF20D020u;  // texels 16..47
constexpr uint32_t FAR = 0xFF2020D0u;     // texels 48..63: no coordinate of the bar reaches them

// A 64 x 64 texture in three bands across, as a 32-bit TGA file.
std::string BandedTga() {
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = 64;
    file[14] = 64;
    file[16] = 32;
    file[17] = 8;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const uint32_t c = x < 16 ? EDGE : x < 48 ? MIDDLE : FAR;
            for (uint32_t shift : {0u, 8u, 16u, 24u})
                file += char((c >> shift) & 0xFF);
        }
    }
    return file;
}

bool Near(uint32_t a, uint32_t b, int32_t tolerance = 24) {
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
        if (d < -tolerance || d > tolerance)
            return false;
    }
    return true;
}

class CrMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        m_archive.Put(BAR_ART, BandedTga());
        CrContextSetMusicProc([](int32_t, int32_t) {});
        CrSetSoundProc([](uint32_t) {});
    }
    void TearDown() override {
        UiArtMesaTest::TearDown();
        CrContextSetMusicProc(nullptr);
        CrSetSoundProc(nullptr);
    }
    void ShowSexCards(bool targets);
    size_t CountNear(uint32_t colour) const {
        size_t n = 0;
        for (uint32_t pixel : m_pixels)
            n += Near(pixel, colour);
        return n;
    }
};

// On the sex step: the two passed steps show the passed mark, the later ones the step marker, the
// current one the bar, whose caps run from the edge band into the middle band and back.
TEST_F(CrMesaTest, StepMarksAndTheCurrentStepsBarFollowTheirCoordinates) {
    ASSERT_NO_FATAL_FAILURE(Start(640, 96));
    Background(0xFF000000u);
    CrContext context(0);
    context.SetState(CR_STATE_SEX);
    const HFrame header = FrameCreate(0, 0, 0, CrStateHeaderProc, &context, u"State");
    ASSERT_TRUE(header);
    FrameSetRect(header, {0, 32}, {640, 32});
    DrawFrame();
    DrawFrame();

    const uint32_t passed = UiArt::CellColor(STEP_ART, 1);
    const uint32_t marker = UiArt::CellColor(STEP_ART, 2);
    for (uint32_t step = 0; step < CREATE_STATES; ++step) {
        SCOPED_TRACE(step);
        const Rect r = FrameGetClientScreenRect(FrameGetChild(header, step));
        ASSERT_GT(r.x1, r.x0);
        const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        if (step == CR_STATE_SEX) {
            // Near the bottom edge, below the label: the bar's run of red and green (no blue) is as
            // wide as the button; its left cap starts in the edge band and reaches the middle
            // band, the stretch stays there, the right cap returns to the edge band.
            const float y = r.y0 + 2.5f;
            const auto inBar = [&](float x) { return (AtPoint(x, y) & 0xFF) < 0x40; };
            float left = cx, right = cx;
            while (left > r.x0 - 8 && inBar(left - 1))
                left -= 1;
            while (right < r.x1 + 8 && inBar(right + 1))
                right += 1;
            EXPECT_NEAR(r.x1 - r.x0, right - left + 1, 3.0f);
            EXPECT_TRUE(Near(EDGE, AtPoint(left, y))) << std::hex << AtPoint(left, y);
            EXPECT_TRUE(Near(EDGE, AtPoint(right, y))) << std::hex << AtPoint(right, y);
            EXPECT_TRUE(Near(MIDDLE, AtPoint(left + 15, y))) << std::hex << AtPoint(left + 15, y);
            EXPECT_TRUE(Near(MIDDLE, AtPoint(cx, y))) << std::hex << AtPoint(cx, y);
            continue;
        }
        EXPECT_EQ(step < CR_STATE_SEX ? passed : marker, AtPoint(cx, cy)) << std::hex << AtPoint(cx, cy);
    }
    // No coordinate of the bar reaches past the middle of the texture.
    EXPECT_EQ(0u, CountNear(FAR));
    FrameDestroy(header);
}

// With render targets the cards show what was drawn into them: the card art on the background quad
// behind the model; without, the art itself. Either way both sexes' art is on the screen.
void CrMesaTest::ShowSexCards(bool targets) {
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    ASSERT_TRUE(caps & CAPS_RENDER_TARGETS);
    if (!targets) {
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps & ~CAPS_RENDER_TARGETS);
        ASSERT_FALSE(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS);
    }
    Background(0xFF000000u);
    CrContext context(0);
    context.SetState(CR_STATE_SEX);
    const HFrame page = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, CrSexProc, &context, u"Sex");
    ASSERT_TRUE(page);
    EXPECT_EQ(targets, CrSexRendersToTextures());
    // The cards deal themselves in over the first second.
    for (int frame = 0; frame < 120; ++frame)
        DrawFrame();
    for (uint32_t sex = 0; sex < CR_SEXES; ++sex)
        EXPECT_GT(CountNear(UiArt::CellColor(SEX_ART[sex], 0)), 1000u) << "sex " << sex;
    FrameDestroy(page);
    DrawFrame();
    EXPECT_FALSE(CrSexRendersToTextures());
}

TEST_F(CrMesaTest, SexCardsShowTheirArtDrawnIntoTheirTargets) {
    ShowSexCards(true);
}

TEST_F(CrMesaTest, SexCardsShowTheirArtOnADeviceWithoutTargets) {
    ShowSexCards(false);
}

// Each card shows its sex's figure, seen from in front of its body's point: the man's card, drawn
// first in each frame while the creation scene's camera still holds the transforms, as well as the
// woman's. The fixture figure is one triangle in a flat colour that neither card's art has.
TEST_F(CrMesaTest, BothSexCardsShowTheirFigures) {
    constexpr GrColor FIGURE = 0xFF20A0E0u;
    GrTextureSetBudgetLimited(false);
    ModelSetKeepUnused(1);
    Testing::CompositeState composites;
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    ASSERT_NO_FATAL_FAILURE(GmDollTesting::PutPlayer(m_archive, composites, false, FIGURE));
    Background(0xFF000000u);
    CrContext context(0);
    context.SetState(CR_STATE_SEX);
    const HFrame page = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, CrSexProc, &context, u"Sex");
    ASSERT_TRUE(page);
    ASSERT_TRUE(CrSexRendersToTextures());
    // A scene's camera on the transforms, as the creation scene leaves them while it draws: the
    // cards look and frame from their own.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    const Vec3 eye{300, -400, -150}, aim{0, 0, -40}, up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &aim, &up);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000.0f, 4.0f / 3.0f, GR_PERSPECTIVE_HORIZONTAL);
    // The cards deal themselves in over the first second; the composites load on their updates.
    const auto figurePixels = [&](bool left) {
        size_t n = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = left ? 0 : m_width / 2; x < (left ? m_width / 2 : m_width); ++x)
                n += Near(At(x, y), FIGURE);
        return n;
    };
    for (int frame = 0; frame < 120; ++frame) {
        CompositeUpdateAll();
        DrawFrame();
    }
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // The man's card stands on the left, the woman's on the right.
    EXPECT_GT(figurePixels(true), 200u) << "the man's card shows his figure";
    EXPECT_GT(figurePixels(false), 200u) << "the woman's card shows her figure";
    FrameDestroy(page);
    DrawFrame();
    CompositeShutdown();
    ModelShutdown();
    GrTextureSetBudgetLimited(true);
}

}  // namespace
