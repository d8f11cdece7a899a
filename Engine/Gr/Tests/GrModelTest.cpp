// Dynasets, the transform combiner and models: locks and bounds, slot choice and program
// goldens, blends, bad transforms, broken programs, submodel settings, queueing and ray tests.
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/Tests/GrModelFixture.h"
#include "Testing/LogCapture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// A combiner program holds four sections, for records that read 4, 3, 2 and then 1 matrices, and
// this word closes each of them. A record is its destination slot followed by its source slots, so
// one in the section for 2 takes three words.
constexpr uint32_t PROGRAM_END = 0xFFFFFFFF;
using GrTest::INF_DISTANCE;

class GrModel : public GrTest::GrModelFixture {
protected:
    // Copies the words out, so a result kept from before a rebuild can still be compared with the
    // program after it.
    static std::vector<uint32_t> Program(HGrModel model) {
        const TArray<uint32_t>& program = Object(model)->m_combined.m_program;
        return std::vector<uint32_t>(program.begin(), program.end());
    }
    // Goes through the world transform: the matrix is loaded there and the model then stores the
    // current one under the index. The world transform stays changed afterwards. The index is a
    // transform index, not a slot.
    static void SetTransform(HGrModel model, uint32_t index, float x, uint32_t flags = 0, float y = 0.0f) {
        GrMatrix m;
        GrMatrixSetIdentity(&m);
        m.m[0][3] = x;
        m.m[1][3] = y;
        m.flags = flags;
        GrTransformLoad(GR_TRANSFORM_WORLD, &m);
        GrModelSetTransform(model, index);
    }
    // Takes a slot number. To find where a transform is held, look its index up in
    // m_worldToCombined first.
    static const GrMatrix& Slot(HGrModel model, uint32_t slot) {
        return Object(model)->m_combined.m_combinedMatrix[slot];
    }
    // The layout has to match GR_FVF_POSITION | GR_FVF_GROUP as passed below: three floats and a
    // 32-bit group number, 16 bytes in all.
    struct GroupVertex {
        float x, y, z;
        uint32_t group;
    };
    // A geoset of three-vertex groups, one triangle per group.
    HGrGeoset GroupGeoset(const std::vector<uint32_t>& transformCounts, const std::vector<uint32_t>& list) {
        // The list is the groups' transform indices run together, cut up by the counts: counts {2,
        // 2} with list {0, 1, 1, 2} make group 0 blend transforms 0 and 1, and group 1 blend 1 and
        // 2. The counts must therefore add up to the length of the list.
        std::vector<GroupVertex> v;
        std::vector<uint16_t> indices;
        for (uint32_t g = 0; g < transformCounts.size(); ++g) {
            // Groups share no vertices, because a vertex carries a single group number. Group g
            // owns vertices 3g to 3g + 2, which is what the index loop relies on.
            v.push_back({-1, -1, 5, g});
            v.push_back({0, 1, 5, g});
            v.push_back({1, -1, 5, g});
            for (uint16_t k = 0; k < 3; ++k)
                indices.push_back(uint16_t(3 * g + k));
        }
        return Keep(GrGeosetCreateGroups(uint32_t(v.size()), GR_FVF_POSITION | GR_FVF_GROUP, v.data(),
                                         uint32_t(indices.size()), indices.data(),
                                         uint32_t(transformCounts.size()), transformCounts.data(),
                                         uint32_t(list.size()), list.data(), 0));
    }
    // Use this when a test needs usable transforms from the start. Transforms that a test then
    // leaves alone read as the identity, whereas those of Raw stay zero.
    HGrModel Models(const std::vector<HGrGeoset>& geosets, uint32_t sortOrder = 5) {
        return Placed(Raw(geosets, sortOrder));
    }
    // The geosets share one material, so the submodels all land in the same sort order.
    HGrModel Raw(const std::vector<HGrGeoset>& geosets, uint32_t sortOrder = 5) {
        std::vector<HGrMaterial> materials(geosets.size(), Material(sortOrder));
        return Keep(
            GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr, nullptr));
    }
};

// ---- Dynasets ----

TEST_F(GrModel, DynasetLocksReuseStorageAndBoundTheirBox) {
    HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION, 2));
    CGrDynaset* ptr = static_cast<CGrDynaset*>(IGrIdFromHandle(dynaset, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
    // The second argument of the create call is the highest transform index, not a count: 2 gives
    // three transforms, 0 to 2.
    EXPECT_EQ(3u, ptr->m_transformCount);
    void* first = GrDynasetLockVertices(dynaset, 100);
    // The refused lock leaves the first one in force, so the unlock that follows pairs with the
    // lock for 100 vertices.
    EXPECT_ASSERT(GrDynasetLockVertices(dynaset, 1), "!m_verticesLocked");
    GrDynasetUnlockVertices(dynaset, Vec3{0, 0, 0}, Vec3{2, 4, 4});
    // The bound keeps a centre and half sizes: corners (0, 0, 0) and (2, 4, 4) give centre (1, 2,
    // 2) and extent (1, 2, 2).
    EXPECT_EQ(1.0f, ptr->m_bound.centre.x);
    EXPECT_EQ(2.0f, ptr->m_bound.m_boxExtent.y);
    const uint32_t alloc = ptr->m_vertexBytes.Alloc();
    // A smaller lock gets the same pointer and the same allocation, while the vertex count follows
    // the latest lock and drops from 100 to 10.
    EXPECT_EQ(first, GrDynasetLockVertices(dynaset, 10));
    EXPECT_EQ(alloc, ptr->m_vertexBytes.Alloc());
    EXPECT_EQ(10u, ptr->m_vertexCount);
    // Beyond a million either way, or NaN: the zero bound.
    for (const Vec3& max : {Vec3{2000000, 1, 1}, Vec3{NAN, 1, 1}}) {
        GrDynasetUnlockVertices(dynaset, Vec3{0, 0, 0}, max);
        EXPECT_EQ(0.0f, ptr->m_bound.m_sphereRadius);
        EXPECT_EQ(0.0f, ptr->m_bound.centre.x);
        // Locks again because each unlock needs a lock held. The one taken in the last round is
        // closed by the unlock after the loop.
        GrDynasetLockVertices(dynaset, 10);
    }
    // Exactly a million is still accepted: half of the 2,000,000 between the corners gives an
    // extent of 1,000,000.
    GrDynasetUnlockVertices(dynaset, Vec3{-1000000, 0, 0}, Vec3{1000000, 0, 0});
    EXPECT_EQ(1000000.0f, ptr->m_bound.m_boxExtent.x);
    EXPECT_ASSERT(GrDynasetUnlockVertices(dynaset, Vec3{}, Vec3{}), "m_verticesLocked");

    // Indices have a lock flag of their own; the vertices are already unlocked here.
    GrDynasetLockIndices(dynaset, 6);
    EXPECT_ASSERT(GrDynasetLockIndices(dynaset, 6), "!m_indicesLocked");
    GrDynasetUnlockIndices(dynaset);
    EXPECT_ASSERT(GrDynasetUnlockIndices(dynaset), "m_indicesLocked");
    const uint16_t three[3] = {2, 1, 0};
    GrDynasetSetIndices(dynaset, 3, three);
    // Setting indices fits the storage to the count, unlike a vertex lock: after room for 6 was
    // locked, three indices leave an allocation of 3.
    EXPECT_EQ(3u, ptr->m_index.Alloc());
    // A null pointer is allowed when the count is 0, and it empties the index list.
    GrDynasetSetIndices(dynaset, 0, nullptr);
    EXPECT_EQ(0u, ptr->GetIndexCount());
}

// Calls the operations as a back end does, through the callback table and by object id instead of
// handle. The casts take their types from the declarations, so a changed signature carries over to
// these calls.
TEST_F(GrModel, DynasetCallbacksReachTheKindsOperations) {
    using OutputProc = decltype(&IGrDynasetOutputVertices);
    using CountProc = decltype(&IGrDynasetGetVertexCount);
    // Position and diffuse take 12 + 4 bytes, so the two vertices written below fill exactly 32.
    HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0));
    const uint32_t id =
        static_cast<CGrIdObject*>(IGrIdFromHandle(dynaset, GR_KEY_GEOMETRY, DDI_ID_DYNASET))->m_id;
    uint8_t* v = static_cast<uint8_t*>(GrDynasetLockVertices(dynaset, 2));
    // Every byte differs, so a swapped, shifted or missing one shows up in the comparison. The
    // pointer is read again after the unlock, which leaves the storage in place.
    for (uint32_t i = 0; i < 32; ++i)
        v[i] = uint8_t(i);
    GrDynasetUnlockVertices(dynaset, Vec3{}, Vec3{1, 1, 1});
    const uint16_t indices[3] = {0, 1, 1};
    GrDynasetSetIndices(dynaset, 3, indices);
    EXPECT_EQ(GR_FVF_POSITION | GR_FVF_DIFFUSE,
              reinterpret_cast<CountProc>(GrCoreCallbacks[GR_CORE_DYNASET_GET_FVF])(id));
    EXPECT_EQ(3u, reinterpret_cast<CountProc>(GrCoreCallbacks[GR_CORE_DYNASET_GET_INDEX_COUNT])(id));
    EXPECT_EQ(2u, reinterpret_cast<CountProc>(GrCoreCallbacks[GR_CORE_DYNASET_GET_VERTEX_COUNT])(id));
    const OutputProc output = reinterpret_cast<OutputProc>(GrCoreCallbacks[GR_CORE_DYNASET_OUTPUT_VERTICES]);
    GrFrustum* frustum = GrTransformGetFrustum();
    uint8_t out[32] = {};
    uint16_t outIndices[3] = {};
    // Starts at 7 so that the 0 expected afterwards proves the call wrote it; 0 reports that the
    // vertices were handed out untransformed.
    uint32_t transformed = 7;
    output(2, out, GR_FVF_POSITION | GR_FVF_DIFFUSE, 3, outIndices, id, frustum->GetId(), nullptr,
           &transformed, 0);
    EXPECT_EQ(0, std::memcmp(v, out, 32));
    EXPECT_EQ(1u, outIndices[1]);
    EXPECT_EQ(0u, transformed);
    // The caller has to ask for exactly the format and the vertex count the dynaset holds. Asking
    // for less, here the position alone and then one vertex of two, asserts as well.
    EXPECT_ASSERT(
        output(2, out, GR_FVF_POSITION, 3, outIndices, id, frustum->GetId(), nullptr, &transformed, 0),
        "vertexFvf == m_vertexFvf");
    EXPECT_ASSERT(output(1, out, GR_FVF_POSITION | GR_FVF_DIFFUSE, 3, outIndices, id, frustum->GetId(),
                         nullptr, &transformed, 0),
                  "vertexCount == m_vertexCount");
}

// ---- Combiner ----

TEST_F(GrModel, CombinerProgramsMatchTheirGoldens) {
    // One group on transform 0: placed directly, four empty sections.
    HGrModel one = Models({Triangle(5)});
    // With a single group its transform can be written straight into the group's slot, so nothing
    // is left to combine and only the four end words remain.
    EXPECT_EQ((std::vector<uint32_t>{PROGRAM_END, PROGRAM_END, PROGRAM_END, PROGRAM_END}), Program(one));

    // Two single groups on transform 0: the higher slot holds it, the lower copies it.
    HGrModel two = Models({Triangle(5), Triangle(6)});
    EXPECT_EQ(1u, Object(two)->m_combined.m_worldToCombined[0]);
    // The fourth section holds one record, 0 1, which copies slot 1 into slot 0. Setting transform
    // 0 thus needs one store, and the program spreads it.
    EXPECT_EQ((std::vector<uint32_t>{PROGRAM_END, PROGRAM_END, PROGRAM_END, 0, 1, PROGRAM_END}),
              Program(two));

    // Blends {0, 1} and {1, 2}: transform 1 is held in slot 1 and read there before the second
    // record overwrites it; transform 2 gets an extra slot.
    HGrModel blends = Models({GroupGeoset({2, 2}, {0, 1, 1, 2})});
    const TArray<uint32_t>& w2c = Object(blends)->m_combined.m_worldToCombined;
    EXPECT_EQ(0u, w2c[0]);
    EXPECT_EQ(1u, w2c[1]);
    EXPECT_EQ(2u, w2c[2]);
    // The third section reads 0 0 1 and then 1 1 2: slot 0 becomes the mean of slots 0 and 1, then
    // slot 1 the mean of slots 1 and 2. Slots serve as input and output at once, so the order of
    // the records matters.
    EXPECT_EQ((std::vector<uint32_t>{PROGRAM_END, PROGRAM_END, 0, 0, 1, 1, 1, 2, PROGRAM_END, PROGRAM_END}),
              Program(blends));
    SetTransform(blends, 0, 1.0f);
    SetTransform(blends, 1, 2.0f);
    SetTransform(blends, 2, 4.0f);
    uint32_t count = 0;
    // Asking for the group matrices brings the blends up to date with the three transforms just
    // stored; no separate update is needed.
    const GrMatrix* groups = IGrModelGetGroupMatrices(Object(blends), 0, &count);
    ASSERT_EQ(2u, count);
    // (1 + 2) / 2 = 1.5 and (2 + 4) / 2 = 3. Were the records run the other way round, slot 1
    // would already hold 3 and group 0 would come out as (1 + 3) / 2 = 2.
    EXPECT_EQ(1.5f, groups[0].m[0][3]);
    EXPECT_EQ(3.0f, groups[1].m[0][3]);
}

TEST_F(GrModel, BlendsAreMeansWithTheirFlagsOred) {
    // Groups blending 4, 3 and 2 transforms, then one copying transform 6 (placed elsewhere).
    HGrModel model = Models({GroupGeoset({4, 3, 2, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9})});
    // Transforms 0 to 3 feed group 0, 4 to 6 group 1, 7 and 8 group 2, and groups 3 and 4 both
    // name transform 9. Each set flag sits on one input of its blend, so it reaches the result
    // only if the flags are ored.
    const struct {
        uint32_t index;
        float x;
        uint32_t flags;
    } transforms[] = {{0, 1, GR_MATRIX_ROTATION},
                      {1, 2, 0},
                      {2, 3, 0},
                      {3, 6, GR_MATRIX_SCALE},
                      {4, 3, 0},
                      {5, 4, 0},
                      {6, 5, 0},
                      {7, 8, GR_MATRIX_SCALE},
                      {8, 2, GR_MATRIX_ROTATION},
                      {9, 7, 0}};
    for (const auto& t : transforms)
        SetTransform(model, t.index, t.x, t.flags);
    uint32_t count = 0;
    const GrMatrix* groups = IGrModelGetGroupMatrices(Object(model), 0, &count);
    ASSERT_EQ(5u, count);
    EXPECT_EQ(3.0f, groups[0].m[0][3]);  // (1 + 2 + 3 + 6) x 0.25
    EXPECT_EQ(GR_MATRIX_ROTATION | GR_MATRIX_SCALE, groups[0].flags);
    // The expected value is built with the same factor the blend uses, because the comparison is
    // exact and a division by 3 may round differently.
    EXPECT_EQ((3.0f + 4.0f + 5.0f) * 0.33333334f, groups[1].m[0][3]);
    EXPECT_EQ(5.0f, groups[2].m[0][3]);  // (8 + 2) x 0.5
    EXPECT_EQ(GR_MATRIX_ROTATION | GR_MATRIX_SCALE, groups[2].flags);
    // Groups 3 and 4 need transform 9 in two slots, so one of them gets it by a copy record.
    EXPECT_EQ(7.0f, groups[3].m[0][3]);
    EXPECT_EQ(7.0f, groups[4].m[0][3]);
    // The identity's diagonal blends to 1 as well: only translations differ.
    EXPECT_EQ(1.0f, groups[1].m[1][1]);
}

TEST_F(GrModel, UnsetTransformsAreZeroAndEveryIndexHasASlot) {
    // Transform 3 is named by no group; it still has a slot.
    HGrModel model = Raw({GroupGeoset({1}, {4})});
    const CGrModelCombined& combined = Object(model)->m_combined;
    // The table covers indices up to the highest one named, so a list that holds only 4 still
    // makes five entries.
    ASSERT_EQ(5u, combined.m_worldToCombined.Count());
    for (uint32_t slot = 0; slot < combined.m_combinedMatrix.Count(); ++slot) {
        const GrMatrix& m = combined.m_combinedMatrix[slot];
        EXPECT_EQ(0.0f, m.m[0][0]);
        EXPECT_EQ(0u, m.flags);
    }
    for (uint32_t index = 0; index < 5; ++index) {
        SetTransform(model, index, float(index));
        // Clears the world transform that SetTransform left behind; otherwise the value read back
        // could be that leftover and not the model's.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelGetTransform(model, index);
        EXPECT_EQ(float(index), GrTransformGet(GR_TRANSFORM_WORLD)->m[0][3]);
    }
    // With five transforms the last valid index is 4, and reading and storing share the same
    // limit.
    EXPECT_ASSERT(GrModelGetTransform(model, 5), "index < m_worldToCombined.Count()");
    EXPECT_ASSERT(SetTransform(model, 5, 0.0f), "index < m_worldToCombined.Count()");
}

TEST_F(GrModel, BadTransformsStoreTheIdentityAndLogEightTimes) {
    // The count of reported bad transforms is shared by all models, so it is reset to keep earlier
    // tests from using up the eight reports.
    IGrModelResetBadTransformsForTest();
    HGrModel model = Models({Triangle(5)});
    GrModelSetTag(model, 0xABC);
    Testing::LogCapture log;
    const struct {
        // Each entry has a NaN or a coordinate of at least a million in size. The limit itself is
        // already bad, while 999999 further down is stored as given.
        float x;
        float y;
    } bad[] = {{1000000.0f, 0}, {-1000000.0f, 0}, {NAN, 0},   {0, INF_DISTANCE},
               {1e7f, 0},       {0, -1e9f},       {NAN, NAN}, {2e6f, 0}};
    for (const auto& b : bad) {
        SetTransform(model, 0, b.x, 0, b.y);
        const GrMatrix& stored = Slot(model, 0);
        EXPECT_EQ(0.0f, stored.m[0][3]);
        EXPECT_EQ(0.0f, stored.m[1][3]);
        // The diagonal tells the identity apart from a zeroed matrix, which would pass the two
        // translation checks as well.
        EXPECT_EQ(1.0f, stored.m[0][0]);
    }
    EXPECT_TRUE(log.Contains("Bad transform (index 0) set on model 0xabc. (1.000000, 1.000000, 1.000000)"));
    // Each of the eight bad matrices writes four lines, 32 in all.
    EXPECT_EQ(8u * 4u, log.Lines().size());
    log.Clear();
    // Using up the reports affects the logging alone: good matrices are still stored, and bad ones
    // are still replaced.
    SetTransform(model, 0, 999999.0f);
    EXPECT_EQ(999999.0f, Slot(model, 0).m[0][3]);
    SetTransform(model, 0, 1e6f);  // the ninth: identity, no line
    EXPECT_EQ(0.0f, Slot(model, 0).m[0][3]);
    EXPECT_TRUE(log.Lines().empty());
}

// Setting a run of slots at once stores and logs exactly what setting each alone does, bad matrices
// included; a slot past the end asserts as a single set does.
TEST_F(GrModel, SlotRunsMatchSlotsSetOneByOne) {
    HGrModel single = Raw({GroupGeoset({1, 1, 1, 1, 1}, {0, 1, 2, 3, 4})});
    HGrModel run = Raw({GroupGeoset({1, 1, 1, 1, 1}, {0, 1, 2, 3, 4})});
    GrModelSetTag(single, 0x51);
    GrModelSetTag(run, 0x51);
    GrMatrix matrices[4];
    // The matrices differ from one another in their elements, so one stored in the wrong slot
    // would show up in the comparison below.
    for (uint32_t k = 0; k < 4; ++k) {
        GrMatrixSetIdentity(&matrices[k]);
        matrices[k].m[0][1] = 0.25f * float(k);
        matrices[k].m[2][3] = -3.5f + float(k);
        matrices[k].flags = k ? GR_MATRIX_ROTATION : GR_MATRIX_SCALE;
    }
    matrices[2].m[1][3] = 2e6f;  // past the translation limit: the identity, logged
    IGrModelResetBadTransformsForTest();
    Testing::LogCapture singleLog;
    for (uint32_t k = 0; k < 4; ++k)
        GrModelSetTransformMatrix(single, 1 + k, &matrices[k]);
    // The texts are copied out before the second half of the test logs anything, so they hold the
    // output of the single sets alone.
    std::vector<std::string> singleLines, runLines;
    for (const Testing::LogLine& line : singleLog.Lines())
        singleLines.push_back(line.text);
    // Reset again so that both halves start with the same number of reports left; otherwise their
    // logs might differ for that reason alone.
    IGrModelResetBadTransformsForTest();
    Testing::LogCapture runLog;
    const uint32_t generation = GrSceneGeneration();
    // Fills transforms 1 to 4 from matrices 0 to 3, so the bad matrices[2] belongs to transform 3,
    // the index the log has to name.
    GrModelSetTransformMatrices(run, 1, 4, matrices);
    // Storing transforms has to move the scene generation on, so that a change can be noticed by
    // comparing the number.
    EXPECT_NE(generation, GrSceneGeneration());
    for (const Testing::LogLine& line : runLog.Lines())
        runLines.push_back(line.text);
    EXPECT_EQ(4u, runLines.size());
    EXPECT_EQ(singleLines, runLines);
    EXPECT_TRUE(runLog.Contains("Bad transform (index 3) set on model 0x51."));
    ASSERT_EQ(Object(single)->m_combined.m_combinedMatrix.Count(),
              Object(run)->m_combined.m_combinedMatrix.Count());
    // Compares whole matrices, flags included, over every slot. Slot runs must also leave
    // transform 0, which neither model was given, as a single set leaves it.
    for (uint32_t slot = 0; slot < Object(run)->m_combined.m_combinedMatrix.Count(); ++slot)
        EXPECT_EQ(0, memcmp(&Slot(single, slot), &Slot(run, slot), sizeof(GrMatrix))) << slot;
    EXPECT_EQ(1u, Object(run)->m_combined.m_combinedDirty);
    // Starting at 2, four matrices would reach transform 5, one past the last of the five.
    EXPECT_ASSERT(GrModelSetTransformMatrices(run, 2, 4, matrices), "index < m_worldToCombined.Count()");
}

TEST_F(GrModel, ABrokenProgramIsReportedAndRebuilt) {
    HGrModel model = Models({GroupGeoset({2, 2}, {0, 1, 1, 2})});
    const std::vector<uint32_t> good = Program(model);
    // The program is END END 0 0 1 1 1 2 END END. Word 3 is the first source of the first record,
    // and 40 lies far past the model's slots.
    Object(model)->m_combined.m_program[3] = 40;
    Object(model)->m_combined.m_combinedDirty = 1;
    Testing::LogCapture log;
    // The program is checked before it runs, so the bad slot is caught here and not used to read a
    // matrix.
    IGrModelUpdateCombined(Object(model));
    // The position is where the broken record starts, word 2, not the bad word itself. The dump
    // begins there too, with 40 shown as 00000028.
    EXPECT_TRUE(log.Contains("GrCombiner: Invalid combine instruction at 2 of 10 for model 0x0"));
    EXPECT_TRUE(
        log.Contains("GrCombiner: Instructions: 00000000 00000028 00000001 00000001 00000001 00000002 "
                     "ffffffff ffffffff "));
    EXPECT_EQ(good, Program(model));
    // The rebuilt program has not run yet. The dirty mark stays set, so the matrices are still due
    // to be combined.
    EXPECT_EQ(1u, Object(model)->m_combined.m_combinedDirty);

    // Short programs are printed whole; a program that ends early is broken too.
    HGrModel small = Models({Triangle(5)});
    // Cuts off the last end word, which leaves the fourth section open. The check runs out of
    // words and reports position 3, the length itself.
    Object(small)->m_combined.m_program.SetCount(3);
    Object(small)->m_combined.m_combinedDirty = 1;
    log.Clear();
    IGrModelUpdateCombined(Object(small));
    EXPECT_TRUE(log.Contains("GrCombiner: Invalid combine instruction at 3 of 3 for model 0x0"));
    EXPECT_TRUE(log.Contains("GrCombiner: All instructions: ffffffff ffffffff ffffffff "));
    EXPECT_EQ(4u, Program(small).size());
}

// The check that runs before every program must answer as the word-by-word walk does, for sound
// programs of every length and for each way one can break: a slot past the matrices in any word,
// an end too early or too late, a cut anywhere.
TEST(GrCombinerCheck, AgreesWithTheWordByWordWalk) {
    // A fixed seed makes a failing round come up again on the next run.
    std::mt19937 random(92);
    uint32_t checked = 0, broken = 0;
    for (uint32_t round = 0; round < 300; ++round) {
        const uint32_t slots = 1 + random() % 40;
        std::vector<uint32_t> program;
        // Sections go from four sources down to one, and a record is a destination plus n sources,
        // hence the n + 1 words pushed for it.
        for (uint32_t n = 4; n >= 1; --n) {
            // Every third round has at most two records per section and the others up to eleven,
            // so empty and very short sections are met as often as long ones.
            const uint32_t records = random() % (round % 3 == 0 ? 3 : 12);
            for (uint32_t r = 0; r < records; ++r)
                for (uint32_t k = 0; k <= n; ++k)
                    program.push_back(random() % slots);
            program.push_back(PROGRAM_END);
        }
        std::vector<std::vector<uint32_t>> variants = {program};
        for (uint32_t at = 0; at < program.size(); ++at) {
            // Tries the first slot past the end, one further on, the largest word that is not the
            // end word, the end word itself, and 0, which is a valid slot and may leave the
            // program sound.
            for (uint32_t word : {slots, slots + 7, PROGRAM_END - 1, PROGRAM_END, 0u}) {
                std::vector<uint32_t> v = program;
                v[at] = word;
                variants.push_back(v);
            }
            // Keeps the words before this position, so the cuts run from an empty program to one
            // lacking just its last word.
            variants.emplace_back(program.begin(), program.begin() + at);
            std::vector<uint32_t> inserted = program;
            // The extra word is a valid slot. What breaks is the grouping: later words shift by
            // one, and an end word can fall inside a record.
            inserted.insert(inserted.begin() + at, random() % slots);
            variants.push_back(inserted);
        }
        for (const std::vector<uint32_t>& v : variants) {
            // With one matrix fewer, a sound program breaks as soon as it names the top slot. When
            // slots is 1, this also tries a model without matrices.
            for (uint32_t matrices : {slots, slots - 1}) {
                uint32_t fastBad = 12345, plainBad = 12345;
                const bool fast = GrCombinerDetail::CheckProgram(v.data(), uint32_t(v.size()), matrices, &fastBad);
                const bool plain =
                    GrCombinerDetail::PlainCheckProgram(v.data(), uint32_t(v.size()), matrices, &plainBad);
                ASSERT_EQ(plain, fast) << "round " << round << " length " << v.size();
                // The position of the fault is compared only for broken programs; a sound one has
                // none to report.
                if (!plain) {
                    ASSERT_EQ(plainBad, fastBad) << "round " << round << " length " << v.size() << " m " << matrices << " " << ::testing::PrintToString(v);
                }
                ++checked;
                broken += !plain;
            }
        }
    }
    // Both answers occur often.
    EXPECT_GT(broken, checked / 4);
    EXPECT_LT(broken, checked);
}

TEST_F(GrModel, BoundsFollowTheTransforms) {
    HGrModel model = Models({Triangle(5, 1.0f)});
    SetTransform(model, 0, 10.0f);
    // The bounds are refreshed by the update, not by the store, so it has to run before they are
    // read.
    IGrModelUpdateCombined(Object(model));
    const GrSubmodel& submodel = Object(model)->m_submodel[0];
    const GrBound& local = Object(model)->m_combined.m_combinedBound[0];
    // A pure translation moves the centre by 10 and leaves the box extents as they were.
    EXPECT_EQ(local.centre.x + 10.0f, submodel.bound.centre.x);
    EXPECT_EQ(local.m_boxExtent.x, submodel.bound.m_boxExtent.x);
    EXPECT_EQ(local.m_boxExtent.y, submodel.bound.m_boxExtent.y);
    // A scale grows the world sphere by its largest factor.
    GrMatrix m;
    GrMatrixSetIdentity(&m);
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 3.0f;
    // The matrix is written by hand, so its flag has to be set by hand to mark the scale.
    m.flags = GR_MATRIX_SCALE;
    GrTransformLoad(GR_TRANSFORM_WORLD, &m);
    GrModelSetTransform(model, 0);
    IGrModelUpdateCombined(Object(model));
    const GrSphere& sphere = Object(model)->m_combined.m_combinedTransformedBound[0];
    // The sphere is x, y, z and then the radius. The radius gets a tolerance of one percent, while
    // the scaled centre is held to a much tighter one.
    EXPECT_NEAR(local.m_sphereRadius * 3.0f, sphere.v[3], 0.01f * sphere.v[3]);  // table square roots
    EXPECT_NEAR(local.centre.z * 3.0f, sphere.v[2], 1e-5f);
}

// ---- Models ----

TEST_F(GrModel, SubmodelConstantsStaySortedAndReplaceByTheirId) {
    HGrModel model = Models({Triangle(5)});
    const uint32_t a[4] = {1, 1, 1, 1}, b[4] = {2, 2, 2, 2}, c[4] = {3, 3, 3, 3};
    // Ids arrive as 5, 2, 5. The second goes in front of the first, and the third replaces the
    // value of id 5 without adding an entry, which leaves {2, 5} with the values of b and c.
    GrModelSetSubmodelConstant(model, 0, 5, a);
    GrModelSetSubmodelConstant(model, 0, 2, b);
    GrModelSetSubmodelConstant(model, 0, 5, c);
    const TArray<GrSubmodelConstant>& constants = Object(model)->m_submodel[0].constants;
    ASSERT_EQ(2u, constants.Count());
    EXPECT_EQ(2u, constants[0].id);
    EXPECT_EQ(5u, constants[1].id);
    EXPECT_EQ(3u, constants[1].value[3]);
    EXPECT_ASSERT(GrModelSetSubmodelConstant(model, 1, 5, a), "index < m_submodel.Count()");
}

TEST_F(GrModel, SubmodelsHoldOneReferencePerField) {
    HGrGeoset geoset = Triangle(5);
    CGrIdObject* object = IGrIdFromHandle(geoset, GR_KEY_GEOMETRY, DDI_ID_GEOSET);
    // Read after the geoset's own handle exists, so the differences below count only what the
    // models add.
    const int32_t before = object->m_refCount.load();
    HGrModel model = Models({geoset});
    // One submodel adds two references to its geoset, and its duplicate adds two more of its own.
    EXPECT_EQ(before + 2, object->m_refCount.load());
    HGrModel copy = Keep(GrModelDuplicate(model));
    EXPECT_EQ(before + 4, object->m_refCount.load());
    (void)copy;
    // Texture-transform entries that the material uses and nobody set start as the identity;
    // entries grown by a store beyond them are zero-filled.
    const int32_t transform = 0;
    HGrMaterial material = Material(2, 0, 0, &transform, GR_TEXFLAG_TRANSFORM);
    HGrModel moving = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
    // The material names texture transform 0, so creating the model already makes room for that
    // one entry.
    ASSERT_EQ(1u, Object(moving)->m_texTransform.Count());
    EXPECT_EQ(1.0f, Object(moving)->m_texTransform[0].m[0][0]);
    // Storing at index 2 grows the array from one entry to three: entry 2 takes the current
    // texture transform, and the skipped entry 1 stays zero.
    GrModelSetTextureTransform(moving, 2);
    EXPECT_EQ(1.0f, Object(moving)->m_texTransform[2].m[0][0]);
    EXPECT_EQ(0.0f, Object(moving)->m_texTransform[1].m[0][0]);
}

TEST_F(GrModel, DuplicatesStartUntaggedInGroupZeroWithTheirOwnIds) {
    HGrModel model = Models({Triangle(5), Triangle(6)});
    GrModelSetTag(model, 0x1234);
    GrModelSetRenderGroup(model, 7);
    SetTransform(model, 0, 3.0f);
    HGrModel copy = Keep(GrModelDuplicate(model));
    const CGrModel* ptr = Object(copy);
    EXPECT_EQ(0u, ptr->m_tag);
    EXPECT_EQ(0u, ptr->m_renderGroup);
    EXPECT_NE(Object(model)->m_id, ptr->m_id);
    // Submodels carry the id of their model, so a duplicate has to rewrite it in each one. The
    // second submodel is checked, as a fix of the first alone would not reach it.
    EXPECT_EQ(ptr->m_id, ptr->m_submodel[1].modelId);
    // Transforms are copied along. The lookup through m_worldToCombined is needed because the slot
    // holding transform 0 depends on how the groups are laid out.
    EXPECT_EQ(3.0f, ptr->m_combined.m_combinedMatrix[ptr->m_combined.m_worldToCombined[0]].m[0][3]);
    EXPECT_EQ(Object(model)->m_frustum, ptr->m_frustum);
    // The lookup by id still finds the original's tag, so duplicating did not disturb the source.
    EXPECT_EQ(0x1234u, IGrModelGetTag(Object(model)->m_id));
}

TEST_F(GrModel, BackEndsReadTagsAndMatricesOfRealModels) {
    // Transform 0 is used by the first submodel and by a blend in the second, so the matrices of
    // submodel 1 depend on slots shared between the two.
    HGrModel model = Models({Triangle(5), GroupGeoset({1, 2}, {1, 0, 2})});
    GrModelSetTag(model, 0x51);
    SetTransform(model, 0, 3.0f);
    SetTransform(model, 2, 5.0f);
    const uint32_t id = Object(model)->m_id;
    using TagProc = decltype(&IGrModelGetTag);
    using Matrices4x4Proc = decltype(&IGrModelGetMatrices4x4);
    EXPECT_EQ(0x51u, reinterpret_cast<TagProc>(GrCoreCallbacks[GR_CORE_MODEL_GET_TAG])(id));
    uint32_t count = 0;
    const float(*matrices)[16] = nullptr;
    reinterpret_cast<Matrices4x4Proc>(GrCoreCallbacks[GR_CORE_MODEL_GET_MATRICES_4X4])(id, 1, &count,
                                                                                       &matrices);
    ASSERT_EQ(2u, count);
    // Group 0 of submodel 1 holds transform 1 (the identity); group 1 blends 0 and 2. Row
    // vectors: the translation is the last row.
    EXPECT_EQ(0.0f, matrices[0][12]);
    EXPECT_EQ(1.0f, matrices[0][0]);
    // Transforms 0 and 2 move by 3 and 5 in x, and their mean is 4.
    EXPECT_EQ(4.0f, matrices[1][12]);
    EXPECT_EQ(1.0f, matrices[1][15]);
}

TEST_F(GrModel, RayTestsCheckTheUnitVectorAndSkipUnpickableSubmodels) {
    HGrModel model = Models({Triangle(5), Triangle(8)}, 2);
    // Makes sure the farther triangle can be picked to begin with; otherwise the hit at 8 below
    // could not happen.
    ASSERT_EQ(0u, Object(model)->m_submodel[1].passFlags & GR_PASS_NO_RAY_TEST);
    float distance = INF_DISTANCE;
    // The direction may be slightly off unit length. The check works on the squared length: 1.005
    // squared is about 1.010 and passes, while 1.011 squared is about 1.022 and asserts, logged as
    // 1.02.
    EXPECT_EQ(1u, GrModelTestRay(model, Vec3{0, 0, 0}, Vec3{0, 0, 1.005f}, 0.0f, &distance, 0));
    EXPECT_NEAR(5.0f, distance, 0.05f);
    Testing::LogCapture log;
    EXPECT_ASSERT(GrModelTestRay(model, Vec3{0, 0, 0}, Vec3{0, 0, 1.011f}, 0.0f, &distance, 0),
                  "Invalid unit vector");
    EXPECT_TRUE(log.Contains("(0, 0, 1.011) magnitude 1.02"));

    Object(model)->m_submodel[0].passFlags |= GR_PASS_NO_RAY_TEST;
    // Wipes the earlier hit at about 5, so the 8 expected next has to come from this call.
    distance = INF_DISTANCE;
    EXPECT_EQ(1u, GrModelTestRay(model, Vec3{0, 0, 0}, Vec3{0, 0, 1}, 0.0f, &distance,
                                 GR_MODEL_RAY_SKIP_UNPICKABLE));
    EXPECT_EQ(8.0f, distance);
    // Moved away by its transform: missed; hidden: skipped.
    SetTransform(model, 0, 50.0f);
    distance = INF_DISTANCE;
    GrModelSetSubmodelVisible(model, 1, 0);
    EXPECT_EQ(0u, GrModelTestRay(model, Vec3{0, 0, 0}, Vec3{0, 0, 1}, 0.0f, &distance, 0));
    // Submodel 0 is hit although it is marked GR_PASS_NO_RAY_TEST, because that mark counts only
    // when the call passes GR_MODEL_RAY_SKIP_UNPICKABLE.
    EXPECT_EQ(1u, GrModelTestRay(model, Vec3{50, 0, 0}, Vec3{0, 0, 1}, 0.0f, &distance, 0));
}

TEST_F(GrModel, QueueingCountsTheModelAndSkipsWhatCannotBeDrawn) {
    HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    // A dynaset can stand where a geoset is expected, by casting its handle.
    const HGrGeoset geometry[4] = {Triangle(5), reinterpret_cast<HGrGeoset>(dynaset), Triangle(6),
                                   Triangle(7)};
    HGrMaterial materials[4] = {Material(5), Material(5), Material(5), Material(5)};
    HGrModel model = Placed(Keep(GrModelCreate(4, geometry, materials, nullptr, nullptr)));
    GrModelSetSubmodelVisible(model, 2, 0);
    // Submodel 3 sits around the eye: its depth comes out negative and is queued as 0.
    HGrGeoset around = Geoset({{-40, -40, -10}, {0, 40, -10}, {40, -40, -10}}, {0, 1, 2});
    GrModelSetSubmodelGeoset(model, 3, around);
    TArray<GrSubmodel*> sorts[GR_SORTS];
    // Submodel 2 is hidden in both cases. With 5 vertices, submodels 0, 1 and 3 are queued; with
    // 2, the dynaset has too few for a triangle and submodel 1 drops out as well.
    const struct {
        uint32_t vertices;
        uint32_t queued;
    } cases[] = {{5, 3}, {2, 2}};
    for (const auto& c : cases) {
        GrDynasetLockVertices(dynaset, c.vertices);
        GrDynasetUnlockVertices(dynaset, Vec3{-1, -1, 5}, Vec3{1, 1, 5});
        for (TArray<GrSubmodel*>& sort : sorts)
            sort.Clear();
        IGrModelQueueRender(m_id, Object(model), 0xFFFFFFFF, 0, sorts);
        EXPECT_EQ(c.queued, sorts[5].Count()) << c.vertices << " vertices";
        // Gives back the reference taken by queueing, so the next case and the setters after the
        // loop find the model free.
        IGrModelReleaseQueue(m_id);
    }
    EXPECT_EQ(0.0f, Object(model)->m_submodel[3].depth);

    // A clear render-group bit still counts and lists the model.
    GrModelSetRenderGroup(model, 33);
    sorts[5].Clear();
    // The mask has only bit 1 clear. Render group 33 is tested against that bit, as 33 modulo 32
    // is 1, so none of the submodels is queued.
    IGrModelQueueRender(m_id, Object(model), ~2u, 0, sorts);
    EXPECT_EQ(0u, sorts[5].Count());
    // The model counts as queued although it added nothing to the sorts, so the setters below must
    // refuse to change it until the queue is released.
    EXPECT_EQ(1u, Object(model)->m_renderRefCount);
    EXPECT_ASSERT(GrModelSetMaterial(model, materials[0]), "m_renderRefCount == 0");
    EXPECT_ASSERT(GrModelSetSubmodelGeoset(model, 0, around), "m_renderRefCount == 0");
    EXPECT_ASSERT(GrModelSetFrustumCurrent(model), "m_renderRefCount == 0");
    Testing::LogCapture log;
    GrModelSetTag(model, 0x77);
    EXPECT_ASSERT(IGrModelCheckClose(Object(model)), "Model closed while in render queue");
    EXPECT_TRUE(log.Contains("Model 0x77 closed while queued for render."));
    // Releasing the device's queue brings the count back to 0. This has to come before the caching
    // check, which expects its own message and not the one about the render queue.
    IGrModelReleaseQueue(m_id);
    EXPECT_EQ(0u, Object(model)->m_renderRefCount);
    IGrModelReleaseQueue(1000);  // a device that never queued: nothing
    GrModelCache(1, &model);
    EXPECT_ASSERT(IGrModelCheckClose(Object(model)), "Model closed while cached");
    GrModelUncache(1, &model);
    // Each uncache needs a cache call to match; the count is already back to 0 here.
    EXPECT_ASSERT(GrModelUncache(1, &model), "m_cachedCount");
}

// Models collected for a frame let go of the last camera's frustum: once the camera has moved on,
// nothing keeps that frustum alive. A model queued for drawing keeps its frustum.
TEST_F(GrModel, ResetFrustumLetsTheLastCamerasFrustumGo) {
    HGrModel models[2] = {Model(Triangle(5), Material(5)), Model(Triangle(6), Material(5))};
    GrFrustum* old = Object(models[0])->m_frustum;
    ASSERT_TRUE(old);
    // The id is copied while the frustum is alive, since the object itself must not be read once
    // the models have let go of it.
    const uint32_t oldId = old->m_id;
    const Vec3 step{1, 0, 0};
    // Moving the view makes the current frustum a different object, which leaves the models as the
    // holders of the old one.
    GrTransformTranslate(GR_TRANSFORM_VIEW, &step);
    ASSERT_NE(old, GrTransformGetFrustum());
    EXPECT_TRUE(IGrIdIsLive(DDI_ID_FRUSTUM, oldId)) << "held by the models";
    GrModelResetFrustum(2, models);
    EXPECT_EQ(nullptr, Object(models[0])->m_frustum);
    EXPECT_EQ(nullptr, Object(models[1])->m_frustum);
    EXPECT_FALSE(IGrIdIsLive(DDI_ID_FRUSTUM, oldId));
    GrModelResetFrustum(2, models);  // nothing held: nothing to drop
    GrModelResetFrustum(0, nullptr);

    // Gives the first model a frustum again, so the null pointer at the end shows that the last
    // reset dropped it.
    GrModelSetFrustumCurrent(models[0]);
    TArray<GrSubmodel*> sorts[GR_SORTS];
    IGrModelQueueRender(m_id, Object(models[0]), 0xFFFFFFFF, 0, sorts);
    // The refused reset leaves the frustum with the queued model. Once the queue is released, the
    // same call goes through.
    EXPECT_ASSERT(GrModelResetFrustum(1, models), "m_renderRefCount == 0");
    IGrModelReleaseQueue(m_id);
    GrModelResetFrustum(1, models);
    EXPECT_EQ(nullptr, Object(models[0])->m_frustum);
}

TEST_F(GrModel, SortOrderFlagsSelectSubmodels) {
    // Order 2 is one of the first sorts, 16 is the last sort, and 5 and 13 lie between them. The
    // order 16 is left out unless it is asked for by its flag.
    const uint32_t orders[4] = {2, 5, 16, 13};
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    for (uint32_t order : orders) {
        geosets.push_back(Triangle(5));
        materials.push_back(Material(order));
    }
    HGrModel model = Placed(Keep(GrModelCreate(4, geosets.data(), materials.data(), nullptr, nullptr)));
    const struct {
        uint32_t flags;
        std::vector<uint32_t> queued;
    } cases[] = {{0, {2, 5, 13}},
                 {GR_RENDER_ONLY_LAST_SORT, {16}},
                 {GR_RENDER_ONLY_FIRST_SORTS, {2}},
                 {GR_RENDER_NOT_FIRST_SORTS, {5, 13}}};
    for (const auto& c : cases) {
        TArray<GrSubmodel*> sorts[GR_SORTS];
        IGrModelQueueRender(m_id, Object(model), 0xFFFFFFFF, c.flags, sorts);
        std::vector<uint32_t> queued;
        // Walks the sorts in ascending order, so the result is sorted by order and not by
        // submodel: 13 is created after 16, yet the lists need no regard for that.
        for (uint32_t order = 0; order < GR_SORTS; ++order)
            for (uint32_t i = 0; i < sorts[order].Count(); ++i)
                queued.push_back(order);
        EXPECT_EQ(c.queued, queued) << "flags " << c.flags;
        IGrModelReleaseQueue(m_id);
    }
}

TEST_F(GrModel, CombinedModelsMergeWhatFitsIn16BitIndices) {
    // Two quads placed apart, texture set 1 filled with the translation and set 2 zeroed.
    HGrGeoset quad = Keep(GrGeosetCreateRect(GrRect{0, 0, 1, 1}, 5.0f, 1));
    const HGrGeoset inputs[2] = {quad, quad};
    // Each row is three factors and a translation. The first quad moves by (10, 1, 0) and the
    // second by (20, 2, 0), so the two can be told apart in the merged vertices.
    const float x[2][4] = {{1, 0, 0, 10}, {1, 0, 0, 20}};
    const float y[2][4] = {{0, 1, 0, 1}, {0, 1, 0, 2}};
    const float z[2][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    // Rows for texture coordinates are two factors and an offset: the first quad doubles u, and
    // the second adds 0.5 to it.
    const float u[2][3] = {{2, 0, 0}, {1, 0, 0.5f}};
    const float v[2][3] = {{0, 1, 0}, {0, 1, 0}};
    HGrModel model = Keep(GrModelCreateCombined(2, inputs, Material(5), x, y, z, u, v, 0x210));
    const CGrGeosetData& data = *Object(model)->m_submodel[0].geoset->m_data;
    ASSERT_EQ(8u, data.m_vertexCount);
    ASSERT_EQ(12u, data.m_indexCount);
    EXPECT_EQ(4u, data.m_index[6]);  // the second quad's indices follow its vertices
    const uint32_t stride = data.m_stride;
    EXPECT_EQ(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(3), data.m_vertexFvf);
    // Floats 0 to 2 are the position, 3 to 5 the normal, 6 and 7 texture set 0, 8 and 9 set 1, and
    // 10 and 11 set 2. Vertices 0 to 3 come from the first quad and 4 to 7 from the second.
    auto at = [&](uint32_t vertex, uint32_t floatIndex) {
        float value;
        std::memcpy(&value, data.m_vertices + vertex * stride + 4 * floatIndex, 4);
        return value;
    };
    EXPECT_EQ(10.0f, at(0, 0));
    // Vertex 7 is the last corner of the second quad: x is 1, moved by 20.
    EXPECT_EQ(21.0f, at(7, 0));
    EXPECT_EQ(0.0f, at(0, 6));   // set 0 of vertex 0, (0, 1) scaled by 2 in u
    EXPECT_EQ(1.5f, at(7, 6));   // (1, 0) moved by 0.5 in u
    EXPECT_EQ(10.0f, at(0, 8));  // set 1: the translation
    // Float 9 is the second coordinate of set 1, so it holds the y translation of the second quad.
    EXPECT_EQ(2.0f, at(5, 9));
    EXPECT_EQ(0.0f, at(3, 10));  // set 2: zeroed

    // 65,536 vertices still fit; one more input is left out, once in the log.
    std::vector<Vec3> big(32768, Vec3{0, 0, 5});
    const std::vector<uint16_t> tri = {0, 1, 2};
    HGrGeoset half = Geoset(big, tri);
    const HGrGeoset three[3] = {half, half, quad};
    const float xs[3][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    const float ys[3][4] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    const float zs[3][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    const float us[3][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    const float vs[3][3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    Testing::LogCapture log;
    HGrModel merged = Keep(GrModelCreateCombined(3, three, Material(5), xs, ys, zs, us, vs, 0));
    const CGrGeosetData& mergedData = *Object(merged)->m_submodel[0].geoset->m_data;
    EXPECT_EQ(65536u, mergedData.m_vertexCount);
    // The first index of the second input, 0, is moved up by the 32,768 vertices in front of it.
    EXPECT_EQ(32768u, mergedData.m_index[3]);
    EXPECT_TRUE(log.Contains("1 of 3 geosets left out"));
}

}  // namespace
