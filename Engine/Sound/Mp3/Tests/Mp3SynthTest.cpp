// The fast transforms of the filter bank against their defining sums, and the 16-bit conversion.
#include "Engine/Sound/Mp3/Mp3Int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

const double SYNTH_PI = 3.14159265358979323846;

// A fixed seed gives each test the same inputs on every run. Next keeps the top 24 bits of the
// state and centres them, so values lie in [-1, 1) and convert to float exactly. The first call
// turns 99 into 1178692198, whose top bits are 4604266, giving about -0.451.
struct Lcg {
    uint32_t state = 99;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
    }
};

class Mp3Synth : public testing::Test {
protected:
    // gtest runs this before each test in the fixture, so Mp3Startup must bear repeated calls in
    // one process.
    void SetUp() override { Mp3Startup(); }
};

TEST_F(Mp3Synth, LongImdctMatchesItsSumWithOverlapAndInversion) {
    Lcg rng;
    for (uint32_t type : {0u, 1u, 3u}) {
        // One even and one odd subband, because only odd subbands have their odd time samples
        // negated.
        for (uint32_t sb : {4u, 7u}) {
            float x[18], overlap[18], samples[18][32] = {};
            double in[18], prev[18];
            for (uint32_t k = 0; k < 18; ++k) {
                // The double copies keep the inputs for the reference sum, since the call replaces
                // overlap with the tail for the next granule.
                in[k] = x[k] = rng.Next();
                prev[k] = overlap[k] = rng.Next();
            }
            Mp3ImdctLong(x, sb, samples, overlap, s_mp3.imdctWin[type], 1);
            for (uint32_t i = 0; i < 36; ++i) {
                double sum = 0;
                for (uint32_t k = 0; k < 18; ++k)
                    sum += in[k] * std::cos(SYNTH_PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
                const double z = s_mp3.imdctWin[type][i] * sum;
                // The 36 windowed values split in half: the first 18 are added to the previous
                // overlap and come out as samples, the last 18 become the new overlap unchanged.
                // In subband 7, sample 3 is negated after the addition; in subband 4 nothing is.
                if (i < 18) {
                    const double expected = (sb & 1) && (i & 1) ? -(z + prev[i]) : z + prev[i];
                    EXPECT_NEAR(expected, samples[i][sb], 1e-5) << "type " << type << " line " << i;
                } else {
                    EXPECT_NEAR(z, overlap[i - 18], 1e-5) << "type " << type << " overlap " << i - 18;
                }
            }
        }
    }
}

TEST_F(Mp3Synth, ShortImdctMatchesItsSum) {
    Lcg rng;
    float x[18], overlap[18] = {}, samples[18][32] = {};
    double in[18];
    for (uint32_t k = 0; k < 18; ++k)
        in[k] = x[k] = rng.Next();
    Mp3ImdctShort(x, 2, samples, overlap, 1);
    double z[36] = {};
    for (uint32_t w = 0; w < 3; ++w)
        for (uint32_t i = 0; i < 12; ++i) {
            double sum = 0;
            for (uint32_t k = 0; k < 6; ++k)
                sum += in[6 * w + k] * std::cos(SYNTH_PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
            // Each window's 12 values start 6 later than the previous window's: 6..17, 12..23 and
            // 18..29. Neighbours therefore add up where they overlap, and z[0..5] and z[30..35]
            // stay zero.
            z[6 * w + 6 + i] += std::sin((i + 0.5) * SYNTH_PI / 12) * sum;
        }
    for (uint32_t i = 0; i < 18; ++i) {
        // The overlap started at zero and subband 2 is even, so the samples are the plain first
        // half of z, with no addition or sign change.
        EXPECT_NEAR(z[i], samples[i][2], 2e-6) << i;
        EXPECT_NEAR(z[18 + i], overlap[i], 2e-6) << i;
    }
}

// One time slot of matrixing followed by the windowing equals the standard's synthesis of a
// first time slot (all history zero), scaled to 16 bits.
TEST_F(Mp3Synth, MatrixingAndWindowMatchTheStandardFilterBank) {
    Lcg rng;
    float s[32];
    for (float& v : s)
        v = rng.Next() * 0.05f;
    alignas(16) float history[2][16][32] = {};
    int16_t out[32];
    const uint32_t slot = 5;
    Mp3Dct32(s, history[0][slot], history[1][slot]);
    Mp3SynthWindow(history[0], slot, out, 1);
    for (uint32_t j = 0; j < 32; ++j) {
        // Lag 0 only: V[j] weighted by D[j].
        double v = 0;
        for (uint32_t k = 0; k < 32; ++k)
            v += s[k] * std::cos((16 + j) * (2 * k + 1) * SYNTH_PI / 64);
        const double expected = v * s_mp3.synthWin[16][j];
        // Rounding to an integer can move the output by half a step; the extra 1e-3 allows for
        // float error.
        EXPECT_NEAR(expected, out[j], 0.5 + 1e-3) << j;
    }
    // The other half holds V[32..63] for the following time slot.
    for (uint32_t j = 0; j < 32; ++j) {
        double v = 0;
        for (uint32_t k = 0; k < 32; ++k)
            v += s[k] * std::cos((16 + 32 + j) * (2 * k + 1) * SYNTH_PI / 64);
        EXPECT_NEAR(v, history[1][slot][j], 1e-5) << j;
    }
}

TEST_F(Mp3Synth, OutputIsRoundedToNearestAndClamped) {
    alignas(16) float half[16][32] = {};
    const uint32_t slot = 0, line = 1;  // window row 16 weights slot 0
    // The inputs are divided by this weight, so the chosen line must have a nonzero one.
    const float weight = s_mp3.synthWin[16][line];
    int16_t out[32];
    const struct {
        float sum;
        int16_t expected;
    } cases[] = {{40000.0f, 32767}, {-40000.0f, -32768}, {-0.7f, -1}, {0.7f, 1}, {2.4f, 2}, {-2.6f, -3}};
    for (const auto& c : cases) {
        half[slot][line] = c.sum / weight;
        Mp3SynthWindow(half, slot, out, 1);
        EXPECT_EQ(c.expected, out[line]) << c.sum;
    }
}

// The lane kernels' windowing rounds and clamps exactly as the plain one, ties, NaN and overflow
// included, at every slot.
TEST_F(Mp3Synth, LaneWindowingMatchesThePlainWindowing) {
    using Window = void (*)(const float(*)[32], const float(*)[32], int16_t*);
    const Window kernels[] = {Mp3Lanes4::Window, Mp3Lanes8::Window};
    Lcg rng;
    alignas(32) float half[16][32];
    for (uint32_t round = 0; round < 64; ++round) {
        const float scale = round < 32 ? 2.0f : 40000.0f;
        for (auto& row : half)
            for (float& v : row)
                v = rng.Next() * scale;
        if (round == 5)
            half[3][7] = std::nanf("");
        if (round == 6) {  // only lag 0 is weighted: ties land on exact halves
            std::memset(half, 0, sizeof(half));
            for (uint32_t j = 0; j < 32; ++j)
                half[0][j] = (float(j) - 15.5f) / s_mp3.synthWin[16][j];
        }
        // The 64 rounds visit each of the 16 slots four times, twice at each scale.
        const uint32_t slot = round & 15;
        int16_t plain[32];
        Mp3SynthWindow(half, slot, plain, 1);
        for (uint32_t k = 0; k < 2; ++k) {
            // The 8-lane kernel runs only where the processor has AVX2; elsewhere it is skipped
            // and the 4-lane one is still compared.
            if (k == 1 && !__builtin_cpu_supports("avx2"))
                continue;
            int16_t lanes[32];
            // Starting the window slot rows before row 16 makes history row slot meet window row
            // 16: for slot 5 the pointer is at row 11, and row 5 of the history lands on 16.
            kernels[k](s_mp3.synthWin + 16 - slot, half, lanes);
            EXPECT_EQ(0, std::memcmp(plain, lanes, sizeof(plain))) << "round " << round << " kernel " << k;
        }
    }
}

// The lane kernels' matrixing of a group of time slots writes what the plain transform writes for
// each slot, bit for bit.
TEST_F(Mp3Synth, LaneMatrixingMatchesThePlainMatrixing) {
    using Dct = void (*)(const float* const*, float* const*, float* const*, const float*);
    const struct {
        Dct dct;
        uint32_t lanes;
    } kernels[] = {{Mp3Lanes4::Dct32, 4}, {Mp3Lanes8::Dct32, 8}};
    Lcg rng;
    float in[8][32];
    for (auto& row : in)
        for (float& v : row)
            v = rng.Next() * 3.0f;
    for (const auto& k : kernels) {
        if (k.lanes == 8 && !__builtin_cpu_supports("avx2"))
            continue;
        // Each time slot is passed by its own row pointers. Only the first k.lanes entries are
        // set, so a 4-lane kernel must not touch the other four.
        const float* rows[8];
        float first[8][32], other[8][32];
        float* firsts[8];
        float* others[8];
        for (uint32_t l = 0; l < k.lanes; ++l) {
            rows[l] = in[l];
            firsts[l] = first[l];
            others[l] = other[l];
        }
        k.dct(rows, firsts, others, s_mp3.dct32);
        for (uint32_t l = 0; l < k.lanes; ++l) {
            float plainFirst[32], plainOther[32];
            Mp3Dct32(in[l], plainFirst, plainOther);
            // A byte comparison is stricter than float equality: it also tells -0 from +0.
            EXPECT_EQ(0, std::memcmp(plainFirst, first[l], sizeof(plainFirst)))
                << k.lanes << " lanes, slot " << l;
            EXPECT_EQ(0, std::memcmp(plainOther, other[l], sizeof(plainOther)))
                << k.lanes << " lanes, slot " << l;
        }
    }
}

TEST_F(Mp3Synth, SubbandLimitCoversTheAliasSpill) {
    auto s = std::make_unique<Mp3Stream>();
    s->channels = 2;
    struct {
        uint32_t left, right, limit;
    } cases[] = {{0, 0, 1}, {18, 0, 2}, {10, 0, 1}, {11, 0, 2}, {19, 0, 2}, {0, 576, 32}, {300, 400, 23}};
    for (const auto& c : cases) {
        s->decodedLines[0] = c.left;
        s->decodedLines[1] = c.right;
        EXPECT_EQ(c.limit, Mp3SubbandLimit(s.get(), 0)) << c.left << " " << c.right;
    }
    // The counts 300 and 400 from the last case remain, which gave 23; a short block in channel 1
    // alone must raise the limit to all 32 subbands.
    s->side.gr[0][1].window_switching_flag = 1;
    s->side.gr[0][1].block_type = 2;
    EXPECT_EQ(32u, Mp3SubbandLimit(s.get(), 0));
}

}  // namespace
