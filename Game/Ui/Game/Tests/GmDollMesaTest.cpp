// The character doll's background on a GL ES device on llvmpipe: with the character hidden, the
// ring seen from its eye outside the ring fills the whole doll, in both drawing styles, tinted by
// the background colour and as opaque as the doll.
#include "Game/Ui/Game/Tests/GmDollFixture.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

#include <cmath>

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

// Where a channel (0..1) of the ring settles when the ring is drawn frame after frame over its own
// last picture (nothing else clears the colour): a three-pass ring lays each texture, tinted by the
// model colour, at the drawn alpha over the pass before; one pass multiplies the three textures,
// tints the product once and blends it once. The alpha channel settles at the drawn alpha.
float SettledChannel(bool threePasses, uint32_t colour, float alpha, uint32_t shift) {
    if (shift == 24)
        return alpha;
    auto c = [shift](uint32_t argb) { return float((argb >> shift) & 0xFF) / 255.0f; };
    const float tint = c(colour), ground = c(UiArt::CellColor(122669, 0)),
                over = c(UiArt::CellColor(122670, 0));
    float dest = 0;
    for (int frame = 0; frame < 64; ++frame) {
        if (!threePasses) {
            dest = ground * over * over * tint * alpha + dest * (1 - alpha);
            continue;
        }
        for (const float layer : {ground, over, over})
            dest = layer * tint * alpha + dest * (1 - alpha);
    }
    return dest;
}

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
    struct Row {
        const char* name;
        bool send;  // else the colour spring stays at its start, 0
        uint32_t colour;
        float opacity;
    };
    // The colour's own alpha byte is never drawn: the opacity alone makes the ring's alpha.
    const Row rows[] = {{"none sent", false, 0, 1},
                        {"white", true, 0xFFFFFFFFu, 1},
                        {"red", true, 0xFFFF0000u, 1},
                        {"white, alpha byte 0", true, 0x00FFFFFFu, 1},
                        {"white, half opaque", true, 0xFFFFFFFFu, 0.5f}};
    for (const uint32_t styles : {DOLL_STYLE_BACKGROUND | DOLL_STYLE_OWN_PASS, DOLL_STYLE_BACKGROUND}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << styles << ", " << row.name);
            Doll(styles);
            if (row.send) {
                GmDollBackground colour{row.colour, 1};
                FrameSendMsg(m_doll, DOLL_MSG_BACKGROUND, &colour, nullptr);
            }
            float opacity = row.opacity;
            FrameSendMsg(m_doll, DOLL_MSG_OPACITY, &opacity, nullptr);
            // Enough frames for a translucent ring to settle over its own last picture.
            for (int i = 0; i < 4; ++i)
                Draw();
            // The placeholder textures are one colour each, so the whole ring shows one colour.
            const GrColor centre = AtPoint(probes[0].x, probes[0].y);
            for (const Vec2& p : probes)
                EXPECT_EQ(AtPoint(p.x, p.y), centre) << p.x << ", " << p.y;
            const float alpha = std::floor(row.opacity * 255) / 255;
            for (const uint32_t shift : {24u, 16u, 8u, 0u}) {
                const float want = 255 * SettledChannel(styles & DOLL_STYLE_OWN_PASS,
                                                        row.send ? row.colour : 0, alpha, shift);
                EXPECT_NEAR(float((centre >> shift) & 0xFF), want, 3)
                    << std::hex << centre << ", channel at bit " << std::dec << shift;
            }
            FrameDestroy(m_doll);
            m_doll = 0;
        }
    }
}

}  // namespace
}  // namespace GmDollMesaTest
