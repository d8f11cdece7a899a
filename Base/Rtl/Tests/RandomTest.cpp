/*
 * Pins the output of two random generators: the one held by the current property context and the
 * self-contained CRandom object. The fixture makes a fresh context current for a test, then
 * restores the default and destroys it. Most checks rest on replay: the same seeds give the same
 * sequence, so a float or range result can be compared with the raw draw behind it.
 */
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Random.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <set>

namespace {

// Runs each test on a fresh context of its own, so the default generator is left alone.
class RandomContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    // The context stops being current before it is destroyed, so no later call can reach freed
    // state.
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

}  // namespace

TEST_F(RandomContextTest, FreshContextGivesTheMultiplyWithCarrySequence) {
    EXPECT_EQ(0x30ED45A2u, RandomUnsigned());
    EXPECT_EQ(0x8AF31F06u, RandomUnsigned());
    EXPECT_EQ(0xF0696900u, RandomUnsigned());
}

// The first draw moves the state on, so getting the first value again proves the reseed. A zero is
// replaced per argument: (7, 0) keeps 7 and takes the default only for the second seed.
TEST_F(RandomContextTest, ZeroSeedsRestartTheDefaultSequence) {
    RandomUnsigned();
    RandomSeed(0, 0);
    EXPECT_EQ(0x30ED45A2u, RandomUnsigned());
    auto* state = static_cast<RandomContext*>(PropGet(PROP_SLOT_RANDOM));
    RandomSeed(7, 0);
    EXPECT_EQ(7u, state->seed1);
    EXPECT_EQ(RANDOM_DEFAULT_SEED2, state->z2);
}

TEST_F(RandomContextTest, ContextsKeepSeparateGenerators) {
    RandomSeed(12345, 678);
    const uint32_t mine = RandomUnsigned();
    PropContextSet(nullptr);
    const uint32_t fromDefault = RandomUnsigned();
    PropContextSet(m_context);
    RandomSeed(12345, 678);
    EXPECT_EQ(mine, RandomUnsigned());
    EXPECT_NE(mine, fromDefault);
}

TEST_F(RandomContextTest, RangesStayInBoundsAndEmptyRangeGivesMin) {
    EXPECT_EQ(5u, RandomRange(5, 5));
    EXPECT_EQ(0xFFFFFFFFu, RandomRange(0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_ASSERT(RandomRange(6, 5), "min <= max");
    // RandomRange excludes max when min is lower, so (10, 14) can give only 10, 11, 12 and 13,
    // hence four distinct values.
    std::set<uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        uint32_t v = RandomRange(10, 14);
        EXPECT_GE(v, 10u);
        EXPECT_LT(v, 14u);
        seen.insert(v);
        float f = RandomFloat();
        EXPECT_GE(f, 0.0f);
        // 1.0 is allowed because a draw near 2^32 rounds up when cast to float: 0xFFFFFFFF becomes
        // 4294967296.0, which scales to exactly 1.
        EXPECT_LE(f, 1.0f);
        float g = RandomFloatRange(-2.0f, 2.0f);
        EXPECT_GE(g, -2.0f);
        EXPECT_LE(g, 2.0f);
    }
    EXPECT_EQ(4u, seen.size());
}

TEST_F(RandomContextTest, FloatIsTheNextValueScaledBy2PowMinus32) {
    RandomSeed(99, 101);
    const uint32_t v = RandomUnsigned();
    RandomSeed(99, 101);
    EXPECT_EQ(float(v) * (1.0f / 4294967296.0f), RandomFloat());
}

TEST(Random, EmptySlotAsserts) {
    PropContext* empty = PropContextCreate(PROP_CONTEXT_EMPTY);
    PropContextSet(empty);
    EXPECT_ASSERT(RandomUnsigned(), "context");
    EXPECT_ASSERT(RandomSeed(1, 2), "context");
    PropContextSet(nullptr);
    PropContextDestroy(empty);
}

TEST(CRandom, SequencesFromKnownSeeds) {
    struct Case {
        uint32_t seed;
        uint32_t values[4];
    };
    const Case cases[] = {
        {0, {264553971, 1346969079, 182032190, 1520243613}},  // 0 stands for 123459876
        {123459876, {264553971, 1346969079, 182032190, 1520243613}},
        {1, {48271, 182605794, 1291394886, 1914720637}},
        // The correction adds 2^31 rather than 2^31 - 1, one above the exact remainder here.
        {1914720637, {2078669042, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CRandom random(c.seed);
        for (uint32_t expected : c.values) {
            // A zero marks the unused tail of a row, so the last case checks one value.
            if (!expected)
                break;
            EXPECT_EQ(expected, random.Unsigned()) << "seed " << c.seed;
        }
    }
}

// Both objects share a seed and must draw in step, so the order of these checks matters. Range
// includes max, hence % 11 for 100 to 110; for the full range that count would wrap to 0.
TEST(CRandom, FloatAndRangeDrawTheNextValue) {
    CRandom a(42), b(42);
    EXPECT_EQ(float(a.Unsigned()) * (1.0f / 2147483648.0f), b.Float());
    EXPECT_EQ(a.Unsigned(), b.Range(0, 0xFFFFFFFF)) << "the full range gives the raw value";
    EXPECT_EQ(100 + a.Unsigned() % 11, b.Range(100, 110));
    EXPECT_EQ(7u, b.Range(7, 7));
    EXPECT_ASSERT(b.Range(8, 7), "min <= max");

    std::set<uint32_t> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(a.Range(3, 4));
    EXPECT_EQ((std::set<uint32_t>{3, 4}), seen) << "max is included";
}

TEST(CRandom, RandDrawsFifteenBitsFromTheNextValue) {
    CRandom a(9), b(9);
    uint32_t highest = 0, lowest = CRANDOM_RAND_MAX;
    for (int i = 0; i < 20000; ++i) {
        uint32_t value = a.Rand();
        EXPECT_EQ(value, b.Unsigned() >> 16);
        highest = std::max(highest, value);
        lowest = std::min(lowest, value);
    }
    EXPECT_LE(highest, CRANDOM_RAND_MAX);
    EXPECT_GT(highest, CRANDOM_RAND_MAX - 64) << "the top of the range is reached";
    EXPECT_LT(lowest, 64u);
}
