// Post-processing: the device rules, the fade and the parameter springs, and the render sequence
// on the recording back end.
#include "Engine/Services/PostProc.h"
#include "Engine/Services/PostProcInt.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

namespace {

TEST(PostProcRules, AllowedAndSurfaceMasks) {
    EXPECT_EQ(29u, PostProcAllowedMask(0x504000, 0x2000000));
    EXPECT_EQ(127u, PostProcAllowedMask(0x544000, 0x2000000));
    EXPECT_EQ(127u & ~0x40u, PostProcAllowedMask(0x144000, 0x2000000));
    EXPECT_EQ(0u, PostProcAllowedMask(0x544000, 0x1FFFFFF));
    EXPECT_EQ(0u, PostProcAllowedMask(0x544200, 0x4000000));
    EXPECT_EQ(0u, PostProcAllowedMask(0x540000, 0x4000000));
    EXPECT_EQ(508u, PostProcSurfaceMask(0x7F));
    EXPECT_EQ(252u, PostProcSurfaceMask(0x3F));
    EXPECT_EQ(240u, PostProcSurfaceMask(0x3D));
    EXPECT_EQ(124u, PostProcSurfaceMask(0x1F));
    EXPECT_EQ(112u, PostProcSurfaceMask(0x1D));
    // High-definition bloom asked of a device that allows 29 only.
    EXPECT_EQ(112u, PostProcSurfaceMask((0x1Du | 0x02) & PostProcAllowedMask(0x504000, 0x2000000)));
}

TEST(PostProcRules, BloomLevelsFollowTheDiagonal) {
    struct Case {
        uint32_t w, h, levels;
    };
    for (const Case& c : {Case{1920, 1080, 4}, Case{1280, 720, 3}, Case{640, 480, 3}, Case{3840, 2160, 5},
                          Case{160, 120, 1}, Case{1, 1, 1}, Case{0, 0, 1}})
        EXPECT_EQ(c.levels, PostProcBloomLevels(c.w, c.h)) << c.w << "x" << c.h;
}

TEST(PostProcRules, FallbackColourAndInverse) {
    EXPECT_EQ(191u, PostProcFallbackColor(1, 0));
    EXPECT_EQ(159u, PostProcFallbackColor(1, 1));
    EXPECT_EQ(128u, PostProcFallbackColor(0, 0));
    EXPECT_EQ(255u, PostProcFallbackColor(100, 0));
    const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
    float inv[16];
    PostProcInvert4x4(m, inv);
    // m x inv = identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[r * 4 + k] * inv[k * 4 + c];
            EXPECT_NEAR(r == c ? 1.0f : 0.0f, sum, 1e-6f);
        }
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    PostProcInvert4x4(singular, inv);
    for (float v : inv)
        EXPECT_EQ(0.0f, v);
}

class PostProcManager : public ::testing::Test {
protected:
    void TearDown() override { PostProcShutdown(); }
};

TEST_F(PostProcManager, FadeMovesTwicePerUpdateAndCutsAtZero) {
    PostProcFadeIn(1.0f);
    PostProcUpdate(0.1f);
    // Two steps of 0.1 s from rest equal one spring stepped twice.
    Spring twice = {1.0f, 0, 1, 0};
    MathSpringUpdate(&twice, 0.1f);
    MathSpringUpdate(&twice, 0.1f);
    EXPECT_EQ(twice.value, PostProcGetOutputs().fadeWeight);
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    EXPECT_EQ(0.0f, PostProcGetOutputs().fadeWeight);
}

TEST_F(PostProcManager, FadeInOfZeroIsACutNotADivisionByZero) {
    PostProcFadeIn(0);
    PostProcUpdate(0.016f);
    EXPECT_EQ(1.0f, PostProcGetOutputs().fadeWeight);
    PostProcSetBloom(1.0f);
    PostProcUpdate(0.016f);
    EXPECT_EQ(1.0f, PostProcGetOutputs().fadeWeight);
    EXPECT_TRUE(std::isfinite(PostProcGetOutputs().bloomAmount));
}

TEST_F(PostProcManager, ActiveBitsAboveTheirThresholds) {
    PostProcFadeIn(0);
    struct Case {
        float bloom, tint, saturation, motion;
        uint32_t mask;
    };
    const Case cases[] = {
        {1.0f / 512, 0, 1, 0, 0},     {1.0f / 256, 0, 1, 0, POST_BLOOM}, {0, 0, 0.98f, 0, 0},
        {0, 0, 0.97f, 0, POST_COLOR}, {0, 0.01f, 1, 0, POST_COLOR},      {0, 0, 1, 0.01f, POST_MOTION_BLUR},
    };
    for (const Case& c : cases) {
        PostProcResetParams();
        PostProcFadeIn(0);
        PostProcSetDefault(c.bloom, 0);
        PostProcSetColor(c.tint, 0xFFFFFFFF, c.saturation);
        PostProcSetMotionBlur(c.motion, 1);
        PostProcUpdate(0.0f);
        EXPECT_EQ(c.mask, PostProcGetOutputs().activeMask) << c.bloom << " " << c.saturation;
    }
}

TEST_F(PostProcManager, OffEffectRestartsSpringsFromTheirTargets) {
    PostProcSetDefault(0.5f, 0);
    PostProcFadeIn(0);
    PostProcSetBloom(2.0f);
    PostProcUpdate(0.01f);
    // The spring starts at the default and has barely moved.
    EXPECT_GT(PostProcGetOutputs().bloomAmount, 0.5f);
    EXPECT_LT(PostProcGetOutputs().bloomAmount, 1.0f);
    PostProcFadeOut(0);
    PostProcUpdate(0.01f);
    EXPECT_EQ(0.5f, PostProcGetOutputs().bloomAmount);
    EXPECT_EQ(0u, PostProcGetOutputs().setMask);
    PostProcSetMotionBlur(0.5f, 1.5f);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    EXPECT_EQ(0.5f, PostProcGetOutputs().motionBlur[0]);
    EXPECT_EQ(1.5f, PostProcGetOutputs().motionBlur[1]);
}

}  // namespace
