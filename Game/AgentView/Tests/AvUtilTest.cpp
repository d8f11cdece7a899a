// The view utilities: the sequence fallback table and the variants' shared fallbacks, sequence
// choice and durations on a written model, link points, angle wrapping and the map facts.
#include "Engine/Model/Model.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Mission/MissionCli.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFFu;

TEST(AvSeqFallback, RowsGiveTheirFallbacksAndUnknownIdsNone) {
    struct Case {
        uint32_t id, attempt, want;
    };
    const Case cases[] = {
        {0x337C96C1, 0, 0x337C96C1}, {0x337C96C1, 1, 0x3712868A}, {0x337C96C1, 2, NONE},
        {0x34D2901F, 2, 0x3712868A}, {0x33E47BF0, 1, NONE},       {0x365BE353, 2, 0x337428C9},
        {0x372F7CCE, 1, 0x370D243F}, {0x31B7057B, 2, 0x33E46F23}, {0x12345678, 0, 0x12345678},
        {0x12345678, 1, NONE},       {0x12345678, 2, NONE},       {NONE, 1, NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvSeqGetFallback(c.id, c.attempt), c.want) << std::hex << c.id << " " << c.attempt;
    EXPECT_ASSERT(AvSeqGetFallback(0x337C96C1, 3), "attempt <= SEQ_FALLBACKS");
}

TEST(AvSeqFallback, EveryRowWithASharedFallbackHandsOverEightVariants) {
    TArray<uint32_t> pairs;
    AvSeqBuildSharedFallbacks(&pairs);
    ASSERT_EQ(pairs.Count(), 296u * 2);
    // Row 0 with 'b': one more base-23 digit, in 32-bit arithmetic.
    EXPECT_EQ(pairs[0], 0x80318B58u);
    EXPECT_EQ(pairs[1], 0x9F04883Fu);
    // The eight letters b h w s u t p d are digits 1 7 20 17 19 18 14 3.
    const uint32_t digits[8] = {1, 7, 20, 17, 19, 18, 14, 3};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(pairs[i * 2], 0x337C96C1u * 23u + digits[i] - 0x20000000u) << i;
    // The last row (0x365BE353) closes the list.
    EXPECT_EQ(pairs[295 * 2], 0x365BE353u * 23u + 3u - 0x20000000u);
}

TEST(AvUtil, AnglesWrapOneStepIntoPlusMinusPi) {
    const float cases[][2] = {
        {4.0f, 4.0f - 6.2831855f}, {-4.0f, -4.0f + 6.2831855f}, {1.0f, 1.0f}, {10.0f, 10.0f - 6.2831855f}};
    for (const auto& c : cases) {
        float a = c[0];
        AvWrapAngle(&a);
        EXPECT_EQ(a, c[1]) << c[0];
    }
}

class AvModelUtil : public ::testing::Test {
protected:
    void SetUp() override { ModelSetKeepUnused(0); }
    void TearDown() override {
        if (m_model)
            ModelClose(m_model);
        ModelShutdown();
    }
    // A drawable model with sequences 100..109 and three of 500, and link point 7 twice.
    HModel Write() {
        Testing::ModelFileWriter w;
        w.layered.push_back({});
        Testing::ModelGeosetDesc set;
        set.indices[0] = {0, 1, 2};
        set.indices[1] = set.indices[0];
        set.indices[2] = set.indices[0];
        set.modelFvf = 0x1;
        const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
        set.vertices.resize(sizeof positions);
        std::memcpy(set.vertices.data(), positions, sizeof positions);
        w.geosets = {set, set};
        w.linkPoints = {{7, {}, 0, 0}, {7, {}, 0, 0}, {MODEL_FOCUS_LINK_KEY, {}, 0, 0}};
        w.cylinders = {{0, 20, 40, 0}, {2, 5, 0, 0}};
        w.skeletonFlags = 0x2;
        w.sequences.clear();
        for (uint32_t i = 0; i < 10; ++i)
            w.sequences.push_back({0, 100 + i});
        for (uint32_t i = 0; i < 3; ++i)
            w.sequences.push_back({0, 500, 0, 250000});
        const std::string path = m_dir.File("view.mdl");
        EXPECT_TRUE(w.WriteFile(path, 2));
        const std::u16string name = Testing::Wide(path);
        m_model = ModelCreate(name.c_str(), Vec3{1, 2, 3});
        EXPECT_EQ(ModelIsLoaded(m_model), 1u);
        return m_model;
    }

    Testing::TempDir m_dir;
    Testing::LogCapture m_log;
    HModel m_model = nullptr;
};

TEST_F(AvModelUtil, VariantsCountFromTheFirstOfTheirRun) {
    HModel model = Write();
    EXPECT_EQ(AvSeqChooseIndex(model, 500, 5), 11u);
    EXPECT_EQ(AvSeqChooseIndex(model, 500, 1), 10u);
    EXPECT_EQ(AvSeqChooseIndex(model, 103, 9), 3u);
    EXPECT_EQ(AvSeqChooseIndex(model, 999, 1), NONE);
    const uint32_t any = AvSeqChooseIndex(model, 500, 0);
    EXPECT_GE(any, 10u);
    EXPECT_LE(any, 12u);
    EXPECT_FLOAT_EQ(AvSeqGetDuration(model, 11), 2.5f);
    EXPECT_EQ(AvSeqGetDuration(model, NONE), 1.0f);
    EXPECT_EQ(AvSeqGetEventTime(model, 11, 1234), std::numeric_limits<float>::infinity());
    EXPECT_EQ(AvSeqGetEventTime(model, NONE, 1234), std::numeric_limits<float>::infinity());
}

TEST_F(AvModelUtil, LinkPointQueriesAreAllOrNothing) {
    HModel model = Write();
    Vec3 points[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    EXPECT_EQ(AvGetLinkPoints(model, 7, 3, points), 0u);
    EXPECT_EQ(points[0].x, 9.0f);
    EXPECT_EQ(AvGetLinkPoints(model, 7, 2, points), 1u);
    EXPECT_EQ(points[0].x, 1.0f);
    EXPECT_EQ(points[2].x, 9.0f);
    Vec3 one = {9, 9, 9};
    EXPECT_EQ(AvGetLinkPoint(model, 7, &one), 1u);
    EXPECT_EQ(one.y, 2.0f);
    EXPECT_EQ(AvGetLinkPoint(model, 8, &one), 0u);
    EXPECT_EQ(one.x, 0.0f);
    AvFreeActionPoints();
}

// A coded log line is text 1864 with the caller's coded string and its formatted text, logged once
// the strings are read.
class AvCodedLog : public TextTesting::TextTest {};

TEST_F(AvCodedLog, ALineJoinsTheCodedStringAndTheFormattedText) {
    std::vector<std::u16string> texts(1865, u"-");
    texts[1864] = u"%str1%: %str2%";
    texts[7] = u"Mob";
    SetStrings(texts, 2048);
    Testing::LogCapture log;
    AvLogCodedF(LOG_ERROR, TextEncodeId(7), u"hp %d of %s", 5, u"ten");
    EXPECT_TRUE(TextTesting::TickUntil([&] { return log.Contains("Mob: hp 5 of ten"); }));
    AvLogF(LOG_ERROR, u"plain %d", 6);
    EXPECT_TRUE(log.Contains("plain 6"));
    // Without a coded string (a character with no name known) the formatted text is logged alone.
    AvLogCodedF(LOG_ERROR, nullptr, u"(AgentId=%d) equipped unreported item #%d", 10, 2);
    EXPECT_TRUE(log.Contains("(AgentId=10) equipped unreported item #2"));
}

}  // namespace
