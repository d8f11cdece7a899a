// Key tracks: lookups, blends and rows against Eigen; sequence advance in its three modes, blends
// and the loop-seam cross-fade.
#include "Engine/Model/ModelTrack.h"
#include "Engine/Model/Tests/ModelInstFixture.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <cmath>
#include <random>

using ModelTesting::Drawable;
using ModelTesting::ModelInstTest;
using Testing::ModelFileWriter;

namespace {

Eigen::Quaterniond RandomQuat(std::mt19937& rng) {
    std::normal_distribution<double> n;
    return Eigen::Quaterniond(n(rng), n(rng), n(rng), n(rng)).normalized();
}

void ToFloats(const Eigen::Quaterniond& q, float out[4]) {
    out[0] = float(q.x());
    out[1] = float(q.y());
    out[2] = float(q.z());
    out[3] = float(q.w());
}

}  // namespace

TEST(ModelTrack, LookupClampsAtBothEndsAndSearchesBetween) {
    const int32_t times[] = {0, 100, 300, 600};
    struct Case {
        int32_t t;
        uint32_t lo;
        float fraction;
    };
    for (const Case& c :
         {Case{-5, 0, 0}, Case{0, 0, 0}, Case{50, 0, 0.5f}, Case{100, 1, 0}, Case{250, 1, 0.75f},
          Case{599, 2, 299.0f / 300}, Case{600, 2, 1}, Case{9999, 2, 1}}) {
        const ModelKeyPair p = ModelTrackLookup(times, 4, c.t);
        EXPECT_EQ(p.lo, c.lo) << c.t;
        EXPECT_EQ(p.hi, c.lo + 1) << c.t;
        EXPECT_FLOAT_EQ(p.fraction, c.fraction) << c.t;
    }
    struct FloorCase {
        int32_t t;
        uint32_t index;
    };
    for (const FloorCase& c : {FloorCase{-1, 0}, FloorCase{0, 0}, FloorCase{299, 1}, FloorCase{300, 2},
                               FloorCase{600, 3}, FloorCase{700, 3}})
        EXPECT_EQ(ModelTrackFloor(times, 4, c.t), c.index) << c.t;
    // A one-key track is constant; keys that do not rise give a fraction within [0, 1].
    const ModelKeyPair one = ModelTrackLookup(times, 1, 50);
    EXPECT_EQ(one.lo, one.hi);
    const int32_t flat[] = {0, 100, 100, 50, 200};
    for (int32_t t = -10; t <= 210; t += 5) {
        const ModelKeyPair p = ModelTrackLookup(flat, 5, t);
        EXPECT_TRUE(p.fraction >= 0 && p.fraction <= 1) << t;
        EXPECT_LT(p.hi, 5u);
    }
}

TEST(ModelTrack, ColoursTruncatePerByteAndScaleAlpha) {
    const uint8_t a[4] = {0, 10, 255, 200}, b[4] = {255, 11, 0, 100};
    uint8_t out[4];
    ModelTrackColor(out, a, b, 0.5f, 0.5f);
    EXPECT_EQ(out[0], 127);  // 127.5
    EXPECT_EQ(out[1], 10);   // 10.5
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 75);  // 0.5 x 150
}

TEST(ModelTrack, RowsAreTheTransposeOfEigensRotationMatrix) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const Eigen::Quaterniond q = RandomQuat(rng);
        float qf[4], rows[3][4];
        ToFloats(q, qf);
        const float p[3] = {1.5f, -2, 3};
        ModelTrackRows(rows, qf, p);
        const Eigen::Matrix3d r = q.toRotationMatrix();
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(rows[row][col], r(col, row), 1e-6);
            EXPECT_EQ(rows[row][3], p[row]);
        }
    }
}

TEST(ModelTrack, NlerpTakesTheShortWayAndNormalises) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> f(0, 1);
    int negative = 0;
    for (int i = 0; i < 500; ++i) {
        const Eigen::Quaterniond a = RandomQuat(rng), b = RandomQuat(rng);
        const double t = f(rng);
        float af[4], bf[4], out[4];
        ToFloats(a, af);
        ToFloats(b, bf);
        ModelTrackNlerp(out, af, bf, float(t));
        const double sign = a.coeffs().dot(b.coeffs()) < 0 ? -1 : 1;
        negative += sign < 0;
        const Eigen::Vector4d exact = ((1 - t) * a.coeffs() + t * sign * b.coeffs()).normalized();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], exact[k], 3e-5) << i;
    }
    EXPECT_GT(negative, 100);
}

TEST(ModelTrack, SequenceAdvanceLoopsPlaysOnceAndFreezes) {
    ModelSequence row;
    row.start = 0;
    row.end = 100000;
    row.loopOffset = 20000;
    struct Case {
        uint32_t flags;
        int32_t time;
        int64_t units;
        int32_t after;
        bool plays;
        uint32_t windows;
    };
    const Case cases[] = {
        {0, 95000, 10000, 25000, true, 2},       // past the end: back into the loop
        {0, 40000, 10000, 50000, true, 1},       // within the row
        {0, 95000, 5000, 100000, true, 1},       // on the end: no second window
        {0, 10000, -20000, 70000, true, 2},      // before the start: from the end back
        {0, 95000, 800000, 95000, true, 2},      // several periods at once
        {0x4, 95000, 10000, 100000, true, 1},    // once: clamps at the end
        {0x4, 100000, 10000, 100000, false, 0},  // and reports the end the step after
        {0x8, 5000, 10000, 5000, true, 0},       // frozen
        {0, 95000, int64_t(1) << 33, 0, true, 2},
    };
    for (const Case& c : cases) {
        ModelSeqState seq{c.flags, c.time, 0};
        ModelSeqWindows windows;
        EXPECT_EQ(ModelSeqAdvance(row, &seq, c.units, &windows), c.plays) << c.time << " " << c.units;
        if (c.units != (int64_t(1) << 33)) {
            EXPECT_EQ(seq.time, c.after) << c.time << " " << c.units;
        } else {
            EXPECT_GE(seq.time, 20000);
            EXPECT_LE(seq.time, 100000);
        }
        EXPECT_EQ(windows.count, c.windows) << c.time << " " << c.units;
    }
    // Sound windows are relative to the start, spawn windows absolute.
    ModelSequence moved = row;
    moved.start = 200000;
    moved.end = 300000;
    ModelSeqState seq{0, 295000, 0};
    ModelSeqWindows windows;
    ASSERT_TRUE(ModelSeqAdvance(moved, &seq, 10000, &windows));
    EXPECT_EQ(seq.time, 225000);
    EXPECT_EQ(windows.sound[0][0], 95000);
    EXPECT_EQ(windows.sound[0][1], 100000);
    EXPECT_EQ(windows.spawn[0][0], 295000);
    EXPECT_EQ(windows.spawn[0][1], 300000);
    EXPECT_EQ(windows.sound[1][0], 20000);
    EXPECT_EQ(windows.sound[1][1], 25000);
    EXPECT_EQ(windows.spawn[1][1], 225000);
    // A row without length answers 0 even frozen; a loop without a period plays once.
    ModelSequence empty;
    empty.start = empty.end = 500;
    ModelSeqState frozen{0x8, 500, 0}, looped{0, 500, 0};
    EXPECT_FALSE(ModelSeqAdvance(empty, &frozen, 10, nullptr));
    EXPECT_FALSE(ModelSeqAdvance(empty, &looped, 10, nullptr));
    ModelSequence bad = row;
    bad.loopOffset = 100000;
    ModelSeqState once{0, 99000, 0};
    EXPECT_TRUE(ModelSeqAdvance(bad, &once, 5000, nullptr));
    EXPECT_EQ(once.time, 100000);
    EXPECT_FALSE(ModelSeqAdvance(bad, &once, 5000, nullptr));
}

namespace {

ModelFileWriter Rows() {
    ModelFileWriter w = Drawable();
    w.sequences = {{0, 11, 0, 30000}, {0, 12, 100000, 200000}, {0, 13, 200000, 215000}};
    w.sequences[1].loopOffset = 1000;
    return w;
}

}  // namespace

TEST_F(ModelInstTest, AdvancingAModelBlendsAtTheLoopSeamAndEndsTimedBlends) {
    HModel model = Create(Write(Rows()));
    CModel* m = ModelFromHandle(model);
    struct Case {
        uint32_t row;
        uint32_t flags;
        int32_t time;
        float w;
        int32_t secondTime;
    };
    // 30000 units long: 5000 past the start blends with its own end at 0.25; near the end with
    // the start. A row with a loop offset, one of 20000 or less, a cut or once one: no seam.
    for (const Case& c : {Case{0, 0, 5000, 0.25f, 30000}, Case{0, 0, 25000, 0.25f, 0},
                          Case{0, 0, 10000, 0, -1}, Case{0, 0x2, 5000, 0, -1}, Case{0, 0x4, 5000, 0, -1},
                          Case{1, 0, 96000, 0, -1}, Case{2, 0, 10000, 0, -1}}) {
        m->m_seqIndex = c.row;
        m->m_seqPlayFlags = c.flags;
        m->m_seqTime = m->m_skel->m_sequences[c.row].start + c.time - 5000;
        m->m_seq2 = ModelSeqState{0, -1, 9};
        m->m_blendTime = 0;
        m->m_flags &= ~0x10000u;
        EXPECT_FLOAT_EQ(ModelAdvanceSequences(m, 5000), c.w) << c.row << " " << c.time;
        if (c.secondTime >= 0) {
            EXPECT_EQ(m->m_seq2.time, c.secondTime);  // not advanced
            EXPECT_EQ(m->m_blendRatio, 0.0f);
        } else {
            EXPECT_EQ(m->m_seq2.row, 9u);
        }
    }
    // A timed blend weighs by its envelope, advances the second sequence, and ends once the
    // elapsed time leaves (0, blend time).
    m->m_seqIndex = 1;
    m->m_seqPlayFlags = 0;
    m->m_seqTime = 150000;
    ModelBlendSequence(model, 0, 0, 0.4f, 0.1f, 0.1f, 0.5f);
    EXPECT_FLOAT_EQ(ModelAdvanceSequences(m, 5000), 0.25f);  // half the ramp-in, half the ratio
    EXPECT_EQ(m->m_seq2.time, 5000);
    EXPECT_FLOAT_EQ(ModelAdvanceSequences(m, 20000), 0.5f);
    EXPECT_EQ(ModelAdvanceSequences(m, 15000), 0.0f);
    EXPECT_EQ(m->m_blendTime, 0);
    EXPECT_EQ(m->m_blendElapsed, 0);
    EXPECT_FALSE(m->m_flags & 0x10000u);
    // A blend that ends in a step no longer runs when the seam is looked at: 5000 past the start
    // of the 30000-unit row, the step already blends with the row's own end at 0.25.
    m->m_seqIndex = 0;
    m->m_seqTime = 0;
    m->m_blendTime = 3000;
    m->m_blendElapsed = 0;
    m->m_flags |= 0x10000u;
    EXPECT_FLOAT_EQ(ModelAdvanceSequences(m, 5000), 0.25f);
    EXPECT_EQ(m->m_blendTime, 0);
    EXPECT_EQ(m->m_seq2.row, 0u);
    EXPECT_EQ(m->m_seq2.time, 30000);
}

TEST_F(ModelInstTest, EndedDeformersLeaveTheListInOrder) {
    HModel model = Create(Write(Rows()));
    CModel* m = ModelFromHandle(model);
    m->m_seqPlayFlags = 0x8;
    m->m_deformers.Add(ModelDeformer{0x4, 29000, 0, 3, 1});
    m->m_deformers.Add(ModelDeformer{0, 1000, 0, 4, 1});
    m->m_deformers.Add(ModelDeformer{0x4, 0, 0, 5, 1});
    m->m_flags &= ~MODEL_FLAG_TRANSFORM_DIRTY;
    ModelAdvanceSequences(m, 2000);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_TRANSFORM_DIRTY);
    ASSERT_EQ(m->m_deformers.Count(), 3u);
    EXPECT_EQ(m->m_deformers[0].time, 30000);
    ModelAdvanceSequences(m, 2000);
    ASSERT_EQ(m->m_deformers.Count(), 2u);
    EXPECT_EQ(m->m_deformers[0].index, 4u);
    EXPECT_EQ(m->m_deformers[1].index, 5u);
    EXPECT_EQ(m->m_deformers[1].time, 4000);
}

TEST_F(ModelInstTest, TheClockTruncatesWrapsAndCleansUpOnce) {
    ModelResetClock();
    ModelUpdate(0.000019f);  // 1.9 units
    EXPECT_EQ(ModelGetTime(), 1);
    ModelResetClock();
    for (float s : {9.0f, 0.5f, 0.25f, 0.125f})
        ModelUpdate(s);
    EXPECT_EQ(ModelGetTime(), 987500);
    EXPECT_EQ(ModelGetCleanupTimeForTest(), 987500);
    ModelUpdate(0.125f);
    EXPECT_EQ(ModelGetCleanupTimeForTest(), 0);  // reached: back to 0, nothing carried
    ModelUpdate(0.5f);
    EXPECT_EQ(ModelGetCleanupTimeForTest(), 50000);
    // Across 2^31 units (about 6 hours) the clock wraps; free-running time stays within its track.
    ModelSetTimeForTest(INT32_MAX - 100);
    ModelUpdate(0.002f);  // 200 units
    EXPECT_EQ(ModelGetTime(), INT32_MIN + 99);
    for (int32_t length : {1, 7, 30000, INT32_MAX}) {
        const int32_t t = ModelFreeRunningTime(length);
        EXPECT_GE(t, 0) << length;
        EXPECT_LT(t, length) << length;
    }
    EXPECT_EQ(ModelFreeRunningTime(0), 0);
    EXPECT_EQ(ModelFreeRunningTime(-5), 0);
    ModelResetClock();
}

TEST(ModelSwitches, SuppressionAndFullDetailCountUpAndDown) {
    EXPECT_FALSE(ModelImpostorsSuppressed());
    EXPECT_EQ(ModelSuppressImpostors(true), 1);
    EXPECT_EQ(ModelSuppressImpostors(true), 1);
    EXPECT_EQ(ModelSuppressImpostors(false), -1);
    EXPECT_TRUE(ModelImpostorsSuppressed());
    ModelSuppressImpostors(false);
    EXPECT_FALSE(ModelImpostorsSuppressed());
    ModelForceFullDetail(true);
    EXPECT_TRUE(ModelFullDetailForced());
    ModelForceFullDetail(false);
    EXPECT_FALSE(ModelFullDetailForced());
}
