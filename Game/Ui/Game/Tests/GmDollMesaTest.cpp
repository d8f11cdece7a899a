// The character doll's background on a GL ES device on llvmpipe: with the character hidden, the
// ring seen from its eye outside the ring fills the whole doll, in both drawing styles.
#include "Game/Ui/Game/Tests/GmDollFixture.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

namespace GmDollMesaTest {
namespace {

class GmDollMesa : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        GrTextureSetBudgetLimited(false);
        ModelSetKeepUnused(1);
    }
    void TearDown() override {
        if (m_doll)
            FrameDestroy(m_doll);
        CompositeShutdown();
        ModelShutdown();
        GrTextureSetBudgetLimited(true);
        UiArtMesaTest::TearDown();
    }
    // A doll over the whole screen showing the fixture player with every part hidden.
    void Doll(uint32_t styles) {
        m_doll = FrameCreate(0, styles, 0, GmDollProc, nullptr, nullptr);
        FrameSetRect(m_doll, {0, 0}, FrameGetScreenRect());
        uint32_t word = GmDollTesting::Word(1);
        FrameSendMsg(m_doll, DOLL_MSG_APPEARANCE, &word, nullptr);
        uint32_t hide = 0xFFFFFFFFu;
        FrameSendMsg(m_doll, DOLL_MSG_HIDE_PARTS, &hide, nullptr);
    }
    void Draw() {
        for (int i = 0; i < 3; ++i) {
            CompositeUpdateAll();
            DrawFrame();
        }
    }

    Testing::CompositeState m_composites;
    HFrame m_doll = 0;
};

TEST_F(GmDollMesa, TheColouredRingFillsTheDollInBothStyles) {
    ASSERT_NO_FATAL_FAILURE(Start(128, 96));
    // The doll's per-thread state outside the loop's frames.
    Testing::PropScope props;
    ASSERT_NO_FATAL_FAILURE(GmDollTesting::PutPlayer(m_archive, m_composites, false));
    const Vec2 screen = FrameGetScreenRect();
    const Vec2 probes[] = {{screen.x / 2, screen.y / 2},
                           {2, 2},
                           {screen.x - 2, 2},
                           {2, screen.y - 2},
                           {screen.x - 2, screen.y - 2}};
    for (const uint32_t styles : {DOLL_STYLE_BACKGROUND | DOLL_STYLE_OWN_PASS, DOLL_STYLE_BACKGROUND}) {
        SCOPED_TRACE(styles);
        Doll(styles);
        GmDollBackground colour{0xFFFFFFFFu, 1};
        FrameSendMsg(m_doll, DOLL_MSG_BACKGROUND, &colour, nullptr);
        Draw();
        // The placeholder textures are one colour each, so the whole ring shows one colour.
        const GrColor centre = AtPoint(probes[0].x, probes[0].y);
        EXPECT_NE(centre & 0xFFFFFFu, 0u);
        for (const Vec2& p : probes)
            EXPECT_EQ(AtPoint(p.x, p.y), centre) << p.x << ", " << p.y;
        FrameDestroy(m_doll);
        m_doll = 0;
    }
}

}  // namespace
}  // namespace GmDollMesaTest
