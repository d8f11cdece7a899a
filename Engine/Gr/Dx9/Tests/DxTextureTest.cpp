/*
 * Checks texture format codes, memory estimates and the budget step against fixed expected values.
 * The first two tests compare independent calls, so their rows can be reordered freely. The budget
 * test drives one state and one texture list through six calls in a row, and each expectation
 * there rests on what the earlier calls left behind.
 */
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/DxTextureShared.h"
#include "Engine/Gr/Img/Img.h"

#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DxTexture, FormatTableKnowsTheDeviceFormatsAndTheSixWithout) {
    EXPECT_EQ(D3DFMT_A8R8G8B8, DxTextureD3dFormat(0));
    EXPECT_EQ(D3DFMT_R5G6B5, DxTextureD3dFormat(5));
    EXPECT_EQ(0x31545844u, DxTextureD3dFormat(15));  // "DXT1"
    for (uint32_t dxt5 : {19u, 21u, 22u})
        EXPECT_EQ(0x35545844u, DxTextureD3dFormat(dxt5)) << dxt5;
    EXPECT_EQ(0x5A544E49u, DxTextureD3dFormat(DX_GR_FORMAT_INTZ));
    for (uint32_t none : {10u, 13u, 20u, 24u, 25u, 26u})
        EXPECT_EQ(0u, DxTextureD3dFormat(none)) << none;
    EXPECT_ASSERT(DxTextureD3dFormat(27), "grFormat < DX_GR_FORMATS");
}

TEST(DxTexture, EstimateCountsAThirdMoreForAChainAndTheSkipOnlyWithOne) {
    const struct {
        // The third row is 256 * 256 * 32 / 8 = 262144 bytes, a third more for the chain gives
        // 349525, and one skipped level quarters that to 87381. With a single level the skip of 3
        // changes nothing.
        uint32_t w, h, bpp, levels, skipped, want;
    } cases[] = {
        {256, 256, 32, 1, 0, 262144}, {256, 256, 32, 9, 0, 349525}, {256, 256, 32, 9, 1, 87381},
        {256, 256, 32, 1, 3, 262144}, {256, 64, 4, 9, 8, 0},        {1024, 1024, 4, 11, 12, 0},
        {4, 4, 4, 1, 0, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, DxTextureEstimateBytes(c.w, c.h, c.bpp, c.levels, c.skipped))
            << c.w << "x" << c.h << " skip " << c.skipped;
}

DxBudgetTexture Tex(uint32_t size, uint32_t skipped, float nearest, uint32_t flags = 0) {
    return DxBudgetTexture{size, size, 32, 10, skipped, flags, nearest, true, true};
}

TEST(DxTexture, BudgetDropsAtMostFourByFewestSkippedThenFarthest) {
    const uint64_t MiB = 0x100000;
    DxBudgetState state{0, 0, 0};
    std::vector<DxBudgetTexture> t = {Tex(512, 1, 10), Tex(512, 0, 5),       Tex(512, 0, 50),
                                      Tex(512, 0, 20), Tex(512, 0, 1, 0x20), Tex(4, 0, 99),
                                      Tex(512, 0, 30), Tex(512, 0, 40, 0x10)};
    // Nothing without a budget or when the frame's own surfaces take 7/8 of it.
    EXPECT_EQ(0u, DxTextureManageBudgetStep(&state, t.data(), uint32_t(t.size()), 5, 0, 100 * MiB, 0));
    // 56 MiB is exactly 7/8 of the 64 MiB budget, so this pins the boundary itself as already too
    // much.
    EXPECT_EQ(0u, DxTextureManageBudgetStep(&state, t.data(), uint32_t(t.size()), 5, 64 * MiB, 100 * MiB,
                                            56 * MiB));
    EXPECT_EQ(4u, DxTextureManageBudgetStep(&state, t.data(), uint32_t(t.size()), 5, 64 * MiB, 100 * MiB, 0));
    // Skip 0 first, farthest first: 50, 30, 20, 5; the flagged, the 4 x 4 and the skipped one stay.
    const uint32_t want[] = {1, 1, 1, 1, 0, 0, 1, 0};
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(want[i], t[i].skipped) << i;
    EXPECT_EQ(4u, state.reducedCount);
    EXPECT_EQ(5u, state.lastReduction);

    // One level back, not before 600 frames and only below the budget less 1 MiB.
    EXPECT_EQ(0u, DxTextureManageBudgetStep(&state, t.data(), uint32_t(t.size()), 605, 64 * MiB, 8 * MiB, 0));
    // At 605 exactly 600 frames have passed since the reduction at 5, which is still too early.
    // Frame 606 is late enough, but 63 MiB equals the budget less 1 MiB and is not below it.
    EXPECT_EQ(0u,
              DxTextureManageBudgetStep(&state, t.data(), uint32_t(t.size()), 606, 64 * MiB, 63 * MiB, 0));
    EXPECT_EQ(1u, DxTextureManageBudgetStep(&state, t.data(), uint32_t(t.size()), 606, 64 * MiB, 8 * MiB, 0));
    EXPECT_EQ(3u, state.reducedCount);
}

}  // namespace
