// The recharge clock drawn on a GL ES device on llvmpipe over a white background: the darkened
// pixels inside the icon's square cover the part of the wait still to run.
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Game/Ui/Game/Controls/GmCtlSkImageEffect.h"

#include <cmath>

namespace {

class GmClockMesaTest : public FrameMesaTesting::FrameMesaTest {};

TEST_F(GmClockMesaTest, TheSweepCoversWhatIsLeftOfTheWait) {
    Start(128, 96);
    Background(0xFFFFFFFF);
    // A square of 64 pixels at (32, 16), in frame units.
    const Vec2 screen = FrameGetScreenRect();
    const float unit = screen.x / float(m_width);
    const HFrame clock = FrameCreate(0, 0, 1, GmCtlSkImageEffectRechargeProc, nullptr, nullptr);
    FrameSetRect(clock, {32 * unit, 16 * unit}, {64 * unit, 64 * unit});
    struct Case {
        float elapsed;  // of 8 seconds: angles 0, pi/4, pi/2, 5 pi/4
        float covered;
    };
    const Case cases[] = {{0.0f, 1.0f}, {1.0f, 0.875f}, {2.0f, 0.75f}, {5.0f, 0.375f}};
    for (const Case& c : cases) {
        const float times[2] = {8.0f - c.elapsed, 8.0f};
        FrameSendMsg(clock, 86, const_cast<float*>(times), nullptr);
        DrawFrame();
        uint32_t dark = 0;
        uint32_t outside = 0;
        for (uint32_t row = 0; row < m_height; ++row) {
            for (uint32_t x = 0; x < m_width; ++x) {
                const uint32_t y = m_height - 1 - row;
                const bool in = x >= 32 && x < 96 && y >= 16 && y < 80;
                if (((At(x, row) >> 16) & 0xFF) < 200)
                    ++(in ? dark : outside);
            }
        }
        // The band along the fan's two straight edges may go either way.
        EXPECT_NEAR(float(dark), c.covered * 64.0f * 64.0f, 2.0f * 64.0f) << c.elapsed;
        EXPECT_EQ(outside, 0u) << c.elapsed;
        // Black at 160 over white.
        EXPECT_NEAR(double((AtPoint(40 * unit, 40 * unit) >> 16) & 0xFF), 95.0, 2.0) << c.elapsed;
    }
    FrameDestroy(clock);
}

}  // namespace
