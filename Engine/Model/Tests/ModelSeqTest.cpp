// Sequences: lookup with fallbacks, cross-fades and timed blends, children that follow, queries,
// deformers; and cluster models.
#include "Engine/Model/Tests/ModelInstFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ModelTesting::Drawable;
using ModelTesting::ModelInstTest;
using Testing::ModelFileWriter;

namespace {

// Rows of ids 11, 12, 12 and 20, each 100000 units long.
ModelFileWriter Sequenced() {
    ModelFileWriter w = Drawable();
    // The rows lie end to end on one timeline, so a time alone tells its row: 150000 falls in row
    // 1. The id 12 is there twice to tell a lookup by id from one by row.
    w.sequences = {
        {0, 11, 0, 100000}, {0, 12, 100000, 200000}, {0, 12, 200000, 300000}, {0, 20, 300000, 400000}};
    w.sequences[1].value = 2.5f;
    return w;
}

}  // namespace

TEST_F(ModelInstTest, SequenceLookupTakesTheFirstRowOfAnIdThenOneFallbackThenRowZero) {
    HModel model = Create(Write(Sequenced()));
    CModel* m = ModelFromHandle(model);
    // Each pair is an id and its substitute. 15 resolves to 20 and so to row 3; the substitute 17
    // has no row either, and 0xFFFFFFFF matches none, so 16 and 18 both end at row 0.
    const uint32_t fallbacks[][2] = {{15, 20}, {16, 17}, {18, 0xFFFFFFFF}};
    ModelSetSequenceFallbacks(3, fallbacks);
    // The table is set already, so a second call asserts.
    EXPECT_ASSERT(ModelSetSequenceFallbacks(3, fallbacks), "!s_fallback");
    struct Case {
        uint32_t id, row;
    };
    // Id 13 has neither a row nor a pair and goes straight to row 0.
    for (const Case& c : {Case{12, 1}, Case{20, 3}, Case{13, 0}, Case{15, 3}, Case{16, 0}, Case{18, 0}}) {
        ModelPlaySequence(model, c.id, 0x2);
        EXPECT_EQ(m->m_seqIndex, c.row) << c.id;
    }
    // Playing by index skips the id lookup, the only way here to reach row 2, since id 12 yields
    // row 1.
    ModelPlaySequenceIndex(model, 2, 0x3);
    EXPECT_EQ(m->m_seqTime, 300000);  // flag 0x1: from the end
    EXPECT_ASSERT(ModelPlaySequenceIndex(model, 4, 0), "seqIndex < m_skel->m_seqCount");
    uint32_t row = 0, flags = 0;
    // The play that asserted left no trace: row 2 and its flags are still reported.
    ASSERT_TRUE(ModelGetPlaying(model, &row, &flags));
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(flags, 0x3u);
}

// A play moves the current row into m_seq2, where it fades out while the new row takes over. Only
// one row can fade at a time, so a play during a fade must either replace the fading row or leave
// it and switch the current one without a fade.
TEST_F(ModelInstTest, PlayCrossFadesUnlessTheFadingSequenceStillWeighsHalf) {
    HModel model = Create(Write(Sequenced()));
    CModel* m = ModelFromHandle(model);
    ModelPlaySequence(model, 12, 0);
    EXPECT_EQ(m->m_seq2.row, 0u);
    // The ramp out spans the whole blend time, so the old row's weight falls evenly from 1 to 0
    // over 20000 units.
    EXPECT_EQ(m->m_blendTime, 20000);
    EXPECT_EQ(m->m_rampOut, 20000);
    EXPECT_EQ(m->m_blendRatio, 1.0f);
    // In the fade's first half the faded row still weighs 0.5 or more: no new fade.
    m->m_blendElapsed = 10000;
    EXPECT_FLOAT_EQ(ModelGetBlendWeight(model), 0.5f);
    // The weight is exactly 0.5, which still counts as half: row 3 replaces row 1 outright, and
    // row 0 goes on fading from where it was.
    ModelPlaySequence(model, 20, 0);
    EXPECT_EQ(m->m_seqIndex, 3u);
    EXPECT_EQ(m->m_seq2.row, 0u);
    EXPECT_EQ(m->m_blendElapsed, 10000);
    // One unit later the weight is 9999 / 20000, just below half, so row 3 becomes the fading row
    // and the elapsed time restarts at 0.
    m->m_blendElapsed = 10001;
    ModelPlaySequence(model, 11, 0);
    EXPECT_EQ(m->m_seq2.row, 3u);
    EXPECT_EQ(m->m_blendElapsed, 0);
    // The current row again with 0x10 keeps its time; a cut drops the fade.
    m->m_seqTime = 777;
    ModelPlaySequence(model, 11, 0x10 | 0x100);
    EXPECT_EQ(m->m_seqTime, 777);
    EXPECT_EQ(m->m_seqPlayFlags, 0x110u);
    ModelPlaySequence(model, 12, 0x2);
    EXPECT_EQ(m->m_blendTime, 0);
    EXPECT_EQ(m->m_blendRatio, 0.0f);
    // Past the blend time, and with no ramps, the weight is 0, never a division by zero.
    m->m_blendTime = 100;
    // The cut above left the ratio at 0, yet the weight expected below is 1: ModelGetBlendWeight
    // gives the ramp's weight without the ratio. An elapsed time equal to the blend time already
    // counts as past it.
    m->m_rampIn = m->m_rampOut = 0;
    for (int32_t elapsed : {0, 99, 100, 5000}) {
        m->m_blendElapsed = elapsed;
        const float w = ModelGetBlendWeight(model);
        EXPECT_TRUE(std::isfinite(w));
        EXPECT_EQ(w, elapsed < 100 ? 1.0f : 0.0f) << elapsed;
    }
}

// The arguments after the row are start offset, blend time, ramp in and ramp out, in seconds of
// 100000 units, then the ratio that scales the blend's weight.
TEST_F(ModelInstTest, TimedBlendsStartOnceAndClampTheirStart) {
    HModel model = Create(Write(Sequenced()));
    CModel* m = ModelFromHandle(model);
    // The ramps add up to exactly the blend time, which is allowed, so only the ratio of 0 trips
    // an assertion.
    EXPECT_ASSERT(ModelBlendSequence(model, 1, 0, 1, 0.5f, 0.5f, 0), "blendRatio > 0 && blendRatio <= 1.0f");
    EXPECT_ASSERT(ModelBlendSequence(model, 1, 0, 1, 0.6f, 0.5f, 1), "rampInTime+rampOutTime<=blendTime");
    // Row 1 runs from 100000 to 200000. An offset of 10 seconds would land at 1100000, so the
    // start is held at the row's end.
    ModelBlendSequence(model, 1, 10.0f, 1.0f, 0.25f, 0.25f, 0.5f);
    EXPECT_EQ(m->m_flags & 0x10000u, 0x10000u);
    EXPECT_EQ(m->m_seq2.row, 1u);
    EXPECT_EQ(m->m_seq2.time, 200000);  // start + offset past the end: the end
    EXPECT_EQ(m->m_blendTime, 100000);
    // Flag 0x10000 marks the running blend; while it is set, a second request changes nothing.
    ModelBlendSequence(model, 2, 0, 2.0f, 0, 0, 1);  // ignored while the blend runs
    EXPECT_EQ(m->m_seq2.row, 1u);
    // A play while the blend weighs below 0.5 turns it into a fade of the current row.
    m->m_blendElapsed = 50000;  // weight 1, times the ratio 0.5: no fade
    // The ramp in ended at 25000 and the ramp out starts at 75000, so the weight is full here.
    // Scaled by the ratio it is exactly 0.5, not below half, and row 1 stays the blended row.
    ModelPlaySequence(model, 20, 0);
    EXPECT_EQ(m->m_seq2.row, 1u);
    m->m_blendElapsed = 80000;  // weight 0.8 x 0.5
    // With 20000 of the 25000 ramp-out units left, the weight is 0.8, or 0.4 after the ratio. Row
    // 3, current until now, therefore showed at 1 - 0.4 = 0.6, and it fades from that ratio
    // instead of from 1. The fade's 8000 units are 0.4 of the usual 20000.
    ModelPlaySequence(model, 11, 0);
    EXPECT_EQ(m->m_seq2.row, 3u);
    EXPECT_FLOAT_EQ(m->m_blendRatio, 0.6f);
    EXPECT_EQ(m->m_blendTime, 8000);
    EXPECT_EQ(m->m_rampOut, 8000);
    EXPECT_EQ(m->m_blendElapsed, 80000);
}

// A play on the parent is passed on by id, and each child looks the id up in its own rows: id 20
// is row 3 of the parent but row 1 of the child file.
TEST_F(ModelInstTest, ChildrenThatFollowPlayTheSameId) {
    ModelFileWriter parentFile = Sequenced();
    parentFile.linkPoints = {{7, {}, 0, 0}, {36543, {}, 0, 0}};
    HModel parent = Create(Write(parentFile));
    ModelFileWriter childFile = Drawable();
    childFile.sequences = {{0, 11}, {0, 20}};
    const std::u16string child = Write(childFile);
    HModel a = Create(child), b = Create(child), own = Create(child);
    ModelLink(parent, 7, a, 0);
    ModelLink(parent, 36543, b, 0);
    // This child hangs on the same link point as the first, so only the link flag can account for
    // its staying at row 0.
    ModelLink(parent, 7, own, MODEL_LINK_OWN_SEQUENCE);
    ModelPlaySequence(parent, 20, 0x4);
    EXPECT_EQ(ModelFromHandle(a)->m_seqIndex, 1u);
    EXPECT_EQ(ModelFromHandle(a)->m_seqPlayFlags, 0x4u);
    EXPECT_EQ(ModelFromHandle(b)->m_seqIndex, 1u);
    EXPECT_EQ(ModelFromHandle(b)->m_seqPlayFlags, 0x14u);  // under key 36543 it keeps playing
    EXPECT_EQ(ModelFromHandle(own)->m_seqIndex, 0u);
    ModelUnlink(parent, 7, a);
    ModelUnlink(parent, 36543, b);
    ModelUnlink(parent, 7, own);
}

// Linking starts the parent's current sequence on the child as a cut: the child's own lookup
// finds the row (the id, else its first row), a blend it was running is dropped, a child to be let
// go at rest plays with flags 6, and what hangs on the child follows it.
TEST_F(ModelInstTest, ALinkedChildStartsTheParentsSequenceAsACut) {
    ModelFileWriter parentFile = Sequenced();
    parentFile.linkPoints = {{7, {}, 0, 0}};
    HModel parent = Create(Write(parentFile));
    // Row 1 is current on the parent before any link is made, so what the children show below
    // comes from linking alone.
    ModelPlaySequence(parent, 12, 0x2);
    ModelFileWriter childFile = Drawable();
    childFile.linkPoints = {{7, {}, 0, 0}};
    childFile.sequences = {{0, 11, 0, 1000}, {0, 12, 5000, 9000}};
    const std::u16string withRow = Write(childFile);
    // This file has no row of id 12, and its first row starts at 700, which tells a start at the
    // row's beginning from a start at time 0.
    childFile.sequences = {{0, 11, 700, 1000}, {0, 20, 5000, 9000}};
    const std::u16string withoutRow = Write(childFile);

    HModel a = Create(withRow);
    CModel* ca = ModelFromHandle(a);
    ModelBlendSequence(a, 0, 0, 1.0f, 0.25f, 0.25f, 1.0f);  // a blend running before the link
    HModel grandchild = Create(withRow);
    // Linked while its parent still plays id 11, the grandchild can reach row 1 only if the later
    // link is passed down through it.
    ModelLink(a, 7, grandchild, 0);
    ModelLink(parent, 7, a, 0);
    EXPECT_EQ(ca->m_seqIndex, 1u);
    EXPECT_EQ(ca->m_seqTime, 5000);
    EXPECT_EQ(ca->m_seqPlayFlags, 0x2u);
    EXPECT_EQ(ca->m_flags & 0x10000u, 0u) << "the cut drops the blend";
    EXPECT_EQ(ca->m_blendTime, 0);
    EXPECT_EQ(ModelFromHandle(grandchild)->m_seqIndex, 1u) << "the child's children follow";

    HModel b = Create(withoutRow);
    CModel* cb = ModelFromHandle(b);
    // Row and time are moved off the expected values by hand, so that the reset to row 0 and 700
    // shows.
    cb->m_seqIndex = 1;
    cb->m_seqTime = 6000;
    ModelLink(parent, 7, b, MODEL_LINK_UNLINK_AT_REST);
    EXPECT_EQ(cb->m_seqIndex, 0u) << "no row of the id: the first row";
    EXPECT_EQ(cb->m_seqTime, 700);
    // The cut flag 0x2 together with 0x4.
    EXPECT_EQ(cb->m_seqPlayFlags, 0x6u);
    ModelUnlink(parent, 7, b);
    ModelUnlink(parent, 7, a);
    ModelUnlink(a, 7, grandchild);
}

TEST_F(ModelInstTest, SequenceQueries) {
    ModelFileWriter w = Sequenced();
    w.eventTimes = {150000, 160000};
    w.eventIds = {3, 4};
    // A row owns a range of the shared event list, its end exclusive: 0 to 2 covers both events.
    w.sequences[1].firstEvent = 0;
    w.sequences[1].endEvent = 2;
    HModel model = Create(Write(w));
    ModelSequenceData data{};
    EXPECT_EQ(ModelQuerySequence(model, 1, &data), 100000);
    EXPECT_EQ(data.id, 12u);
    EXPECT_FLOAT_EQ(data.duration, 1.0f);
    EXPECT_EQ(data.value, 2.5f);
    // An invalid row is logged and answered with row 0. That row starts at 0, so the 100000
    // returned is a length, not a start time.
    EXPECT_EQ(ModelQuerySequence(model, 9, &data), 100000);
    EXPECT_EQ(data.id, 11u);
    EXPECT_TRUE(m_log.Contains("Attempt to query invalid sequence 9 on model"));
    uint32_t count = 9, start = 9;
    ModelGetSequenceRange(model, 12, &count, &start);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(start, 1u);
    // An id without rows gives a count of 0, and as start the place where it would sort in: 13
    // lies between 12 and 20, hence row 3.
    ModelGetSequenceRange(model, 13, &count, &start);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(start, 3u);
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{11, 12, 12, 20}));
    TArray<ModelSequenceMarker> markers;
    ModelGetSequenceMarkers(model, 1, &markers);
    ASSERT_EQ(markers.Count(), 2u);
    EXPECT_EQ(markers[1].id, 4u);
    // A row that does not exist leaves the caller's array as it was, with the two markers from the
    // call before.
    ModelGetSequenceMarkers(model, 7, &markers);
    EXPECT_EQ(markers.Count(), 2u);
}

TEST_F(ModelInstTest, DeformersAddClampAndGo) {
    ModelFileWriter w = Sequenced();
    // The bone numbers in a record count from 1, with 0 for none: 3 and 1 become the indices 2 and
    // 0, listed below in ascending order. The field before them is the record's index, which
    // ModelAddDeformers must match.
    w.deformers = {{0, 12, 0, {3, 1, 0}}, {0, 20, 1, {2}}};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ModelAddDeformers(model, 12, 7.0f, 0);
    ASSERT_EQ(m->m_deformers.Count(), 2u);  // number 0 names no bone
    EXPECT_EQ(m->m_deformers[0].index, 0u);
    EXPECT_EQ(m->m_deformers[1].index, 2u);
    EXPECT_EQ(m->m_deformers[0].weight, 1.0f);
    EXPECT_EQ(m->m_deformers[0].time, 100000);
    // The phase is a fraction of the row's span: 100000 + 0.5 x 100000 = 150000. A negative phase
    // is held at the row's start.
    ModelSetDeformerPhase(model, 12, 0.5f);
    EXPECT_EQ(m->m_deformers[1].time, 150000);
    ModelSetDeformerPhase(model, 12, -3.0f);
    EXPECT_EQ(m->m_deformers[1].time, 100000);
    ModelSetDeformerPhase(model, 12, 0.25f);
    ModelAddDeformers(model, 12, -1.0f, 0x10);  // active already: flags only, the time kept
    EXPECT_EQ(m->m_deformers.Count(), 2u);
    EXPECT_EQ(m->m_deformers[0].flags, 0x10u);
    EXPECT_EQ(m->m_deformers[0].time, 125000);
    float weight = 0;
    EXPECT_FALSE(ModelGetDeformerWeight(model, 20, &weight));  // a row with none active
    ModelSetDeformerWeight(model, 12, 0.4f);
    EXPECT_EQ(m->m_deformers[1].weight, 0.4f);
    ASSERT_TRUE(ModelGetDeformerWeight(model, 12, &weight));
    EXPECT_EQ(weight, 0.4f);
    ModelSetDeformerWeight(model, 12, 3.0f);  // clamped as adding clamps
    EXPECT_EQ(m->m_deformers[0].weight, 1.0f);
    ModelSetDeformerWeight(model, 12, -3.0f);
    EXPECT_EQ(m->m_deformers[1].weight, 0.0f);
    ModelSetDeformerWeight(model, 99, 0.5f);  // no such row
    ModelAddDeformers(model, 20, 0.5f, 0);    // its record has index 1: none at index 0
    ModelAddDeformers(model, 99, 0.5f, 0);
    // The three calls above match nothing, so the list still holds just the two deformers of id
    // 12.
    EXPECT_EQ(m->m_deformers.Count(), 2u);
    EXPECT_EQ(m_log.Count(LOG_DEBUG), 2u);
    ModelRemoveDeformers(model, 12);
    EXPECT_EQ(m->m_deformers.Count(), 0u);
    EXPECT_FALSE(ModelGetDeformerWeight(model, 12, &weight));
    EXPECT_FALSE(ModelGetDeformerWeight(model, 99, &weight));
}

// A model qualifies with a single mesh whose layer has a texture. Each one that does gets its own
// geoset and an index into the list of shared textures; the others get a null geoset without
// stopping the rest.
TEST_F(ModelInstTest, ClusterModelsShareTheirTexture) {
    ModelFileWriter w = Drawable();
    w.geosets.resize(1);
    w.texPaths = {u"grass.tga"};
    Testing::ModelTexLayer layer;
    layer.op = 4;  // blends: 7 as the graphics core numbers it
    w.layered[0].flags = 1;
    w.layered[0].layers = {layer};
    const std::u16string one = Write(w), two = Write(w), three = Write(w);
    ModelFileWriter noCulling = w;
    // Lacking this flag only logs a complaint: the fourth model still gets its geoset.
    noCulling.layered[0].flags = 0;
    const std::u16string four = Write(noCulling);
    ModelFileWriter twoMeshes = w;
    twoMeshes.geosets.push_back(twoMeshes.geosets[0]);
    const std::u16string five = Write(twoMeshes);
    ModelFileWriter noTexture = w;
    noTexture.texPaths.clear();
    // Layer flag 0x10 lets the file load without a texture path, so the model is turned down for
    // having no texture and not as unreadable.
    noTexture.layered[0].layers[0].flags = 0x10;
    const std::u16string six = Write(noTexture);
    const char16_t* names[] = {one.c_str(),  two.c_str(), three.c_str(),       four.c_str(),
                               five.c_str(), six.c_str(), u"/nowhere/none.mdl"};
    HGrGeoset geosets[7] = {};
    uint32_t indices[7], flags[7] = {}, count = 0;
    HGrTexture textures[7];
    // The count is of distinct textures, not of models: the four good models share entry 0, and
    // the second entry is set to null.
    ModelGetClusterInfo(7, names, geosets, indices, textures, flags, &count);
    EXPECT_EQ(count, 1u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NE(geosets[i], nullptr) << i;
        EXPECT_EQ(indices[i], 0u);
    }
    EXPECT_NE(textures[0], nullptr);
    EXPECT_EQ(textures[1], nullptr);
    EXPECT_EQ(geosets[4], nullptr);
    EXPECT_EQ(geosets[5], nullptr);  // a layer without a texture
    EXPECT_EQ(geosets[6], nullptr);
    EXPECT_TRUE(m_log.Contains("doesn't use GR_MATERIAL_DISABLE_CULLING"));
    EXPECT_TRUE(m_log.Contains("GetClusterInfo failed on"));
    // The caller closes what it was given: one geoset for each good model, with the null entries
    // passed along too, and the shared texture once.
    for (HGrGeoset g : geosets)
        HandleCloseSafe(reinterpret_cast<HandleRec*>(g));
    HandleCloseSafe(reinterpret_cast<HandleRec*>(textures[0]));
}
