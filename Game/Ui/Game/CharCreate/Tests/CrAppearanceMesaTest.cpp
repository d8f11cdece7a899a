// An expanded appearance picker drawn on a GL ES device on llvmpipe over black: its panel art
// fills the picker inside the panel's margins, and the animated selection ring lies on the
// selected portrait's place.
#include "Game/Ui/Game/CharCreate/CrAppearance.h"
#include "Game/Ui/Game/Tests/GmDollFixture.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <memory>

namespace crappearancemesatest {

constexpr uint32_t PANEL_ART = 164437;
constexpr GrColor BLACK = 0xFF000000u;
// The fixture portraits' flat texture, apart from the panel, the ring and black.
constexpr GrColor PORTRAIT = 0xFF204060u;

class CrAppearanceMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        GrTextureSetBudgetLimited(false);
        ModelSetKeepUnused(1);
    }
    void TearDown() override {
        if (m_picker)
            FrameDestroy(m_picker);
        m_context.reset();
        CompositeShutdown();
        ModelShutdown();
        GrTextureSetBudgetLimited(true);
        UiArtMesaTest::TearDown();
    }

    Testing::CompositeState m_composites;
    std::unique_ptr<CrContext> m_context;
    HFrame m_picker = 0;
};

TEST_F(CrAppearanceMesaTest, ThePanelKeepsItsMarginsAndTheRingLiesOnTheSelectedPortrait) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 256));
    Background(BLACK);
    ASSERT_NO_FATAL_FAILURE(GmDollTesting::PutPlayer(m_archive, m_composites, false, PORTRAIT));
    m_context = std::make_unique<CrContext>(0);
    m_context->SetProperty(CHAR_APPEARANCE_HAIR_COLOR, 1);
    CrPickCreate create{m_context.get(), CHAR_APPEARANCE_HAIR_COLOR, 5};
    m_picker = FrameCreate(0, CR_PICK_STYLES, 2, CrAppearancePickProc, &create, u"HairColor");
    const Vec2 size = FrameMeasureUnbounded(m_picker);
    ASSERT_GT(size.y, CrAppearancePickMeasure(4).y) << "the game data's hair colours fill two rows";
    const Vec2 corner{20, 20};
    FrameSetRect(m_picker, corner, size);
    uint32_t active = 1;
    FrameSendMsg(m_picker, CR_PICK_MSG_ACTIVE, &active, nullptr);
    // The fades of the panel and the ring take half a second; the portraits' composites load on
    // their updates.
    for (uint32_t frame = 0; frame < 48; ++frame) {
        CompositeUpdateAll();
        DrawFrame();
    }

    // The panel, in picker units: margins 13 left and 13 along the top, which the portraits'
    // rows leave bare.
    const GrColor panel = UiArt::CellColor(PANEL_ART, 0);
    const float top = size.y - 13;
    struct Probe {
        const char* what;
        float x, y;
        bool inside;
    };
    for (const Probe& p :
         {Probe{"inside the left margin", 15, top - 4, true}, Probe{"left of it", 11, top - 4, false},
          Probe{"below the top margin", 150, top - 2, true}, Probe{"above it", 150, top + 2, false}}) {
        const uint32_t pixel = AtPoint(corner.x + p.x, corner.y + p.y) | 0xFF000000u;
        EXPECT_EQ(p.inside ? panel : BLACK, pixel) << p.what << std::hex << " " << pixel;
    }

    // The ring, on every side of the selected portrait's place: one pixel inside its edge the ring
    // (laid over the panel, white), one pixel outside it the panel or a neighbouring portrait,
    // never the ring.
    const Vec2 at = CrAppearanceSelectionPosition(1, size.y);
    const float s = CR_PICK_SELECTION_SIZE, x = corner.x + at.x, y = corner.y + at.y;
    const float pixel = FrameGetScreenRect().x / float(m_width);
    constexpr GrColor RING = 0xFFFFFFFFu;
    struct Side {
        const char* what;
        Vec2 edge, outward;
    };
    for (const Side& side :
         {Side{"left", {x, y + s / 2}, {-1, 0}}, Side{"right", {x + s, y + s / 2}, {1, 0}},
          Side{"bottom", {x + s / 2, y}, {0, -1}}, Side{"top", {x + s / 2, y + s}, {0, 1}}}) {
        const Vec2 in{side.edge.x - side.outward.x * pixel, side.edge.y - side.outward.y * pixel};
        const Vec2 out{side.edge.x + side.outward.x * pixel, side.edge.y + side.outward.y * pixel};
        const GrColor inside = AtPoint(in.x, in.y) | 0xFF000000u,
                      outside = AtPoint(out.x, out.y) | 0xFF000000u;
        EXPECT_EQ(RING, inside) << side.what << std::hex << " " << inside;
        EXPECT_TRUE(outside == panel || outside == PORTRAIT) << side.what << std::hex << " " << outside;
    }
    // The portraits show their own colour, so that the ring's outer edge can be told from them.
    uint32_t portraitPixels = 0;
    for (uint32_t row = 0; row < m_height; ++row)
        for (uint32_t column = 0; column < m_width; ++column)
            portraitPixels += (At(column, row) | 0xFF000000u) == PORTRAIT;
    EXPECT_GT(portraitPixels, 100u);
}

// The portraits draw with their own camera whatever the scene behind the page left on the
// transforms: the pre-game scene draws first and keeps its camera on the view.
TEST_F(CrAppearanceMesaTest, ThePortraitsShowOverASceneThatLeftItsCameraOnTheView) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 256));
    Background(BLACK);
    ASSERT_NO_FATAL_FAILURE(GmDollTesting::PutPlayer(m_archive, m_composites, false, PORTRAIT));
    m_context = std::make_unique<CrContext>(0);
    CrPickCreate create{m_context.get(), CHAR_APPEARANCE_HAIR_COLOR, 5};
    m_picker = FrameCreate(0, CR_PICK_STYLES, 2, CrAppearancePickProc, &create, u"HairColor");
    FrameSetRect(m_picker, {20, 20}, FrameMeasureUnbounded(m_picker));
    uint32_t active = 1;
    FrameSendMsg(m_picker, CR_PICK_MSG_ACTIVE, &active, nullptr);
    GrTransformPush(GR_TRANSFORM_VIEW);
    const Vec3 eye{300, -400, -150}, aim{0, 0, -40}, up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &aim, &up);
    for (uint32_t frame = 0; frame < 48; ++frame) {
        CompositeUpdateAll();
        DrawFrame();
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    uint32_t portraitPixels = 0;
    for (uint32_t row = 0; row < m_height; ++row)
        for (uint32_t column = 0; column < m_width; ++column)
            portraitPixels += (At(column, row) | 0xFF000000u) == PORTRAIT;
    EXPECT_GT(portraitPixels, 100u);
}

}  // namespace crappearancemesatest
