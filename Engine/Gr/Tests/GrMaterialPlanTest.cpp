// The stage planner and the completion of planned records.
#include "Engine/Gr/GrMaterialInt.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct PlanLayers {
    std::vector<uint32_t> ops;
    std::vector<uint32_t> flags;
};

// Plans passes 0.. in order with one budget each, as a back end asks.
struct PlanResult {
    std::vector<std::vector<GrMaterialStage>> passes;
    bool ended = false;
};

PlanResult PlanAll(const PlanLayers& layers, uint32_t budget, bool fromFile = false) {
    PlanResult result;
    std::vector<uint32_t> status;
    for (uint32_t pass = 0; pass < 64 && !result.ended; ++pass) {
        status.push_back(budget);
        std::vector<GrMaterialStage> out(budget);
        bool last = false;
        if (!GrMaterialPlanPass(uint32_t(layers.ops.size()), layers.ops.data(), layers.flags.data(), pass,
                                status.data(), out.data(), &last, fromFile))
            break;
        out.resize(status[pass]);
        result.passes.push_back(out);
        result.ended = last;
    }
    return result;
}

TEST(GrMaterialPlan, OneLoadLayerIsOnePassWithTextureStageAndTerminator) {
    const PlanResult plan = PlanAll({{0}, {0}}, 8);
    ASSERT_TRUE(plan.ended);
    ASSERT_EQ(1u, plan.passes.size());
    const auto& records = plan.passes[0];
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(0u, records[0].colorOp);
    EXPECT_EQ(16u, records[0].alphaOp);
    EXPECT_EQ(0, records[0].texLayer);
    EXPECT_EQ(0u, records[1].colorOp);
    EXPECT_EQ(GR_TEXOPS, records[1].alphaOp);
    EXPECT_EQ(-1, records[1].texLayer);
}

TEST(GrMaterialPlan, BlendOpNeedingAlphaComputesAlphaInTheFirstStage) {
    const PlanResult plan = PlanAll({{7}, {0}}, 8);
    ASSERT_EQ(1u, plan.passes.size());
    EXPECT_EQ(0u, plan.passes[0][0].alphaOp);
    EXPECT_EQ(7u, plan.passes[0][1].colorOp);
}

TEST(GrMaterialPlan, BudgetDecidesWhetherTheSecondLayerSharesThePass) {
    const PlanLayers layers{{0, 3}, {0, 0}};
    const PlanResult roomy = PlanAll(layers, 3);
    ASSERT_EQ(1u, roomy.passes.size());
    ASSERT_EQ(3u, roomy.passes[0].size());
    EXPECT_EQ(0u, roomy.passes[0][0].colorOp);
    EXPECT_EQ(3u, roomy.passes[0][1].colorOp);
    EXPECT_EQ(1, roomy.passes[0][1].texLayer);

    const PlanResult tight = PlanAll(layers, 2);
    ASSERT_TRUE(tight.ended);
    ASSERT_EQ(2u, tight.passes.size());
    EXPECT_EQ(0u, tight.passes[0][1].colorOp);
    EXPECT_EQ(1, tight.passes[1][0].texLayer);
    EXPECT_EQ(3u, tight.passes[1][1].colorOp);
}

TEST(GrMaterialPlan, NewPassFlagOnALaterLayerAlwaysOpensAPass) {
    const PlanResult plan = PlanAll({{3, 3}, {0, GR_TEXFLAG_NEW_PASS}}, 8);
    ASSERT_TRUE(plan.ended);
    ASSERT_EQ(2u, plan.passes.size());
    EXPECT_EQ(1, plan.passes[1][0].texLayer);
    EXPECT_EQ(GR_TEXFLAG_NEW_PASS, plan.passes[1].back().texFlags & GR_TEXFLAG_NEW_PASS);
    EXPECT_EQ(0u, plan.passes[0].back().texFlags & GR_TEXFLAG_NEW_PASS);
}

TEST(GrMaterialPlan, EarlierPassesAreReplannedFromTheirStatusEntries) {
    const uint32_t ops[] = {0, 3};
    const uint32_t flags[] = {0, 0};
    GrMaterialStage out[8];
    bool last = false;
    // Pass 0 really takes 3 records at budget 3; claiming 5 is a caller out of step.
    uint32_t status[2] = {5, 8};
    EXPECT_ASSERT(
        GrMaterialPlanPass(2, ops, flags, 1, status, out, &last, false),
        "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])");
    // File layers fail the pass instead.
    EXPECT_FALSE(GrMaterialPlanPass(2, ops, flags, 1, status, out, &last, true));
    // A smaller entry ends pass 0 there, and pass 1 draws the rest.
    uint32_t smaller[2] = {2, 8};
    ASSERT_TRUE(GrMaterialPlanPass(2, ops, flags, 1, smaller, out, &last, false));
    EXPECT_TRUE(last);
    EXPECT_EQ(2u, smaller[1]);
    EXPECT_EQ(1, out[0].texLayer);
    EXPECT_EQ(3u, out[1].colorOp);
}

TEST(GrMaterialPlan, PassesBeyondTheLastAndTinyBudgetsFail) {
    const uint32_t ops[] = {0};
    const uint32_t flags[] = {0};
    GrMaterialStage out[8];
    bool last = false;
    uint32_t status[2] = {2, 8};
    EXPECT_FALSE(GrMaterialPlanPass(1, ops, flags, 1, status, out, &last, false));
    uint32_t one[1] = {1};
    EXPECT_FALSE(GrMaterialPlanPass(1, ops, flags, 0, one, out, &last, false));
}

TEST(GrMaterialPlan, OpArgumentLayerLoadsFirstAndBlendsThroughItsOp) {
    // A second layer that is the argument of op 3 (flag 0x1) with a diffuse colour argument.
    const PlanResult plan = PlanAll({{0, 3}, {0, 0x1 | 0x20}}, 8);
    ASSERT_TRUE(plan.ended);
    ASSERT_EQ(1u, plan.passes.size());
    const auto& records = plan.passes[0];
    ASSERT_GE(records.size(), 3u);
    for (const GrMaterialStage& stage : records)
        if (&stage != &records.back()) {
            EXPECT_NE(GR_TEXOPS, stage.alphaOp);
        }
    bool sampled[2] = {};
    for (const GrMaterialStage& stage : records)
        if (stage.texLayer >= 0)
            sampled[stage.texLayer] = true;
    EXPECT_TRUE(sampled[0] && sampled[1]);
}

TEST(GrMaterialOps, TablesOfAlphaNeedAndOpArguments) {
    struct Case {
        uint32_t op;
        bool needsAlpha;
    } cases[] = {{0, false}, {1, true},  {2, true},  {3, false}, {7, true}, {9, false},
                 {11, true}, {12, true}, {15, true}, {16, true}, {23, true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.needsAlpha, GrStageNeedsAlpha(c.op)) << c.op;
    EXPECT_EQ(3u, GrStageOpArgOp(0x1 | 0x2 | GR_TEXFLAG_DXTL));
    EXPECT_EQ(7u, GrStageOpArgOp(GR_TEXFLAG_DXTL | 0x2));
    EXPECT_EQ(13u, GrStageOpArgOp(0x2 | 0x4));
    EXPECT_EQ(14u, GrStageOpArgOp(0x4));
    EXPECT_EQ(GR_TEXOPS, GrStageOpArgOp(0x78));
    EXPECT_EQ(0, std::memcmp(GrMaterialDefaultPass,
                             std::vector<uint32_t>({0x10, 0, 16, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                                    0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 24, 0, 0xFFFFFFFF,
                                                    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})
                                 .data(),
                             72));
}

TEST(GrMaterialComplete, ArgumentSourcesOfFirstAndLaterRecords) {
    struct Case {
        bool first;
        int32_t layer;
        uint32_t flags;
        uint32_t alphaOp;
        uint32_t argBits;
        uint32_t colorOp;  // after completion (given 5)
        uint32_t alphaAfter;
    } cases[] = {
        {true, 0, 0x20, 5, 0x401 | 0x2, 5, 0},
        {true, 0, 0x08, 16, 0x101, 5, 16},
        {true, 0, GR_TEXFLAG_DXTL, 16, 0x101, 5, 16},
        {true, 0, 0, 5, 0x3, 0, 0},
        {true, 0, 0x40, 5, 0x1 | 0x802, 0, 5},
        {true, 0, 0x10, 5, 0x1 | 0x202, 0, 5},
        {false, 0, 0, 5, 0x3, 5, 5},
        {false, -1, 0x20 | 0x40, 5, 0x30, 5, 5},
        {false, -1, 0x08 | 0x10, 5, 0xC, 5, 5},
        {false, -1, 0, 5, 0, 16, 16},
    };
    const int32_t arrays[] = {4};
    const int32_t transforms[] = {2};
    for (const Case& c : cases) {
        GrMaterialStage records[3] = {};
        GrMaterialStage& stage = records[c.first ? 0 : 1];
        records[0] = {0, 5, 16, 0, 0, 0, 0, 0, 0};
        stage = {0, 5, c.alphaOp, c.flags, c.layer, 0, 0, 0, 0};
        records[2] = {0, 0, GR_TEXOPS, 0, -1, 0, 0, 0, 0};
        ASSERT_TRUE(GrMaterialCompleteStages(records, 3, 1, arrays, transforms, false));
        EXPECT_EQ(c.argBits, stage.argBits) << c.flags << " first " << c.first;
        EXPECT_EQ(c.colorOp, stage.colorOp) << c.flags;
        EXPECT_EQ(c.alphaAfter, stage.alphaOp) << c.flags;
        EXPECT_EQ(c.layer < 0 ? 0x7FFFFFFF : 4, stage.texArray);
        EXPECT_EQ(c.layer < 0 ? -1 : 2, stage.texTransform);
        EXPECT_EQ(0xFFFFFFFFu, stage.pixelProgram);
        EXPECT_EQ(0x7FFFFFFF, records[2].texArray);
    }
    GrMaterialStage bad[2] = {{0, 0, 16, 0, 3, 0, 0, 0, 0}, {0, 0, GR_TEXOPS, 0, -1, 0, 0, 0, 0}};
    EXPECT_FALSE(GrMaterialCompleteStages(bad, 2, 1, arrays, transforms, true));
    EXPECT_ASSERT(GrMaterialCompleteStages(bad, 2, 1, arrays, transforms, false),
                  "curr->texLayer < m_data->normal.texArray.Count()");
}

// Random layer lists as the creation rules let them through.
PlanLayers RandomLayers(std::mt19937& rng) {
    PlanLayers layers;
    const uint32_t count = 1 + rng() % 6;
    bool anyDxtl = false;
    bool anyConstant = false;
    for (uint32_t layer = 0; layer < count; ++layer) {
        uint32_t op = layer == 0 ? rng() % 24 : 1 + rng() % 15;
        uint32_t flags = 0;
        switch (rng() % 6) {
            case 0:
            case 1: {
                flags = (1u << (rng() % 3)) | ((rng() & 1) ? 0x20 : 0x08);
                if (rng() & 1)
                    flags |= (rng() & 1) ? 0x40 : 0x10;
                if (rng() % 4 == 0)
                    flags |= GR_TEXFLAG_TEXTURE_IDENTITY;
                break;
            }
            case 2:
                flags = GR_TEXFLAG_DXTL;
                break;
            default:
                break;
        }
        if ((flags & GR_TEXFLAG_DXTL) && anyConstant)
            flags = 0;
        if ((flags & 0x18) && anyDxtl)
            flags = 0;
        anyDxtl |= (flags & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (flags & 0x18) != 0;
        if (layer > 0 && rng() % 6 == 0)
            flags |= GR_TEXFLAG_NEW_PASS;
        layers.ops.push_back(op);
        layers.flags.push_back(flags);
    }
    return layers;
}

// The pass in which each texture layer is sampled first, -1 when never.
std::vector<int32_t> SampledIn(const PlanLayers& layers, const PlanResult& plan) {
    std::vector<int32_t> in(layers.ops.size(), -1);
    for (size_t pass = 0; pass < plan.passes.size(); ++pass)
        for (const GrMaterialStage& stage : plan.passes[pass])
            if (stage.texLayer >= 0 && in[size_t(stage.texLayer)] < 0)
                in[size_t(stage.texLayer)] = int32_t(pass);
    return in;
}

TEST(GrMaterialPlan, RandomLayerListsPlanCleanlyAtEveryBudget) {
    std::mt19937 rng(41);
    for (int round = 0; round < 2000; ++round) {
        const PlanLayers layers = RandomLayers(rng);
        for (uint32_t budget = 8; budget >= 2; --budget) {
            testing::Message trace;
            trace << "round " << round << " budget " << budget << " layers";
            for (size_t layer = 0; layer < layers.ops.size(); ++layer)
                trace << " " << layers.ops[layer] << "/0x" << std::hex << layers.flags[layer] << std::dec;
            SCOPED_TRACE(trace);
            const PlanResult plan = PlanAll(layers, budget);
            ASSERT_TRUE(plan.ended);
            for (const auto& pass : plan.passes)
                ASSERT_LE(pass.size(), budget);
            const std::vector<int32_t> in = SampledIn(layers, plan);
            for (size_t layer = 0; layer < layers.ops.size(); ++layer) {
                if (!(layers.flags[layer] & GR_TEXFLAG_TEXTURE_IDENTITY)) {
                    EXPECT_GE(in[layer], 0) << "layer " << layer;
                }
            }
        }
    }
}

// A group that begins in an open pass and is cut by the budget leaves its last layer's op as the
// next pass's blend; a tighter budget that keeps the group whole lets the following group join
// it. So a layer can move to an earlier pass when the budget shrinks.
TEST(GrMaterialPlan, TighterBudgetCanJoinGroupsThatARoomierOneSplits) {
    const PlanLayers layers{{13, 1, 13, 1, 9, 1}, {0x32, 0xA, 0x34, 0, 0, 0}};
    const PlanResult roomy = PlanAll(layers, 5);
    const PlanResult tight = PlanAll(layers, 4);
    EXPECT_EQ(3, SampledIn(layers, roomy)[5]);
    EXPECT_EQ(2, SampledIn(layers, tight)[5]);
    ASSERT_EQ(4u, roomy.passes.size());
    EXPECT_EQ(9u, roomy.passes[2].back().colorOp);
}

}  // namespace
