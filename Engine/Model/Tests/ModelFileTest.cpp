/*
 * Tests reading of model files from plain paths and from an archive. A ModelFileWriter builds the
 * bytes, often from a complete sample with one thing changed, and ModelLoadFile turns them into a
 * geometry and a skeleton object. The tests then compare the fields of those objects and the log
 * lines caught during the load. Loaded models stay in a cache shared by later loads, so each
 * fixture shuts the model code down after its test and gives each written file its own name. The
 * last test pins the writer's bytes, on which the field offsets used for the corruptions rest.
 */
#include "Engine/Model/ModelFile.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Model/Model.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

using Testing::ModelFileWriter;

namespace {

// Returned by value, so a test can damage its model without changing what the next caller gets.
ModelFileWriter FullModel() {
    return Testing::ModelSample();
}

// Fixture for models named by a plain path. TearDown runs before the members are destroyed, so the
// directory and the log capture still exist while the cached models go.
class ModelFileTest : public ::testing::Test {
protected:
    void TearDown() override { ModelShutdown(); }

    // Saves the model as m0.mdl, m1.mdl and so on and returns the wide path. A name is not reused
    // within a test, because a second load of the same name would be answered from the cache and
    // not from the file. The type is the container type byte.
    std::u16string Write(const ModelFileWriter& writer, uint8_t type = 2) {
        const std::string path = m_dir.File("m" + std::to_string(m_next++) + ".mdl");
        EXPECT_TRUE(writer.WriteFile(path, type));
        return Testing::Wide(path);
    }
    // The exact text of the error line for a refused chunk. The number in brackets is the reader's
    // code, which the tables below expect row by row.
    std::string FailedLine(const std::u16string& name, uint32_t code) {
        return "Model: load failed on '" + Testing::Utf8(name.c_str()) + "' (" + std::to_string(code) + ")";
    }

    Testing::TempDir m_dir;
    Testing::LogCapture m_log;
    // Back at 0 for each test, since the test framework builds a fixture object per test.
    // AnimationSources counts on this: its first two files must be m0.mdl and m1.mdl.
    uint32_t m_next = 0;
};

}  // namespace

// One undamaged load that checks at least one value from each part of the file, including those
// that the loader derives or converts on the way.
TEST_F(ModelFileTest, FullModelLoadsEverySection) {
    const std::u16string name = Write(FullModel());
    CModelGeometry* g = nullptr;
    CModelSkeleton* s = nullptr;
    ModelLoadFile(name.c_str(), &g, &s, nullptr);
    ASSERT_TRUE(g && s);
    // A failure prints the first captured line, which holds the reader's code, so the broken
    // section is known without a debugger.
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u) << (m_log.Lines().empty() ? "" : m_log.Lines()[0].text);
    EXPECT_EQ(g->m_geosets.Count(), 1u);
    EXPECT_EQ(g->m_geosets[0].vertexCount, 3u);
    EXPECT_EQ(g->m_collision.Count(), 1u);
    EXPECT_EQ(g->m_texPaths.count, 2u);
    EXPECT_STREQ(Testing::Utf8(g->m_texPaths.Get(1)).c_str(), "b.tex");
    // Transform indices 3 (geoset) and 2 (streak group) and the default emitter group.
    EXPECT_EQ(g->m_transformCount, 4u);
    // The mask keeps the low seven bits, so higher flags are not judged here. The plain path flag
    // is expected because the model was named by a path; the archive test expects it clear.
    EXPECT_EQ(g->m_geometryFlags & 0x7F, MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM | MODEL_GEOMETRY_FLAG_UPDATE |
                                             MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM |
                                             MODEL_GEOMETRY_FLAG_PLAIN_PATH);
    ASSERT_EQ(g->m_layeredMtls.Count(), 1u);
    EXPECT_EQ(g->m_layeredMtls[0].flags, 0x80u | 0x20000 | 0x80000 | 0x40000);
    EXPECT_EQ(g->m_layeredMtls[0].blend, 15u);  // 8 gives 11; an emitter's material turns it to 15
    EXPECT_EQ(g->m_layeredMtls[0].flags2 & 0x08, 0x08u);
    EXPECT_EQ(g->m_layeredTextures[0].flags, 0x9u);
    EXPECT_EQ(g->m_layeredTextures[0].op, 3u);
    // Emitters sorted by action point: file emitter 1 (point 1) first.
    ASSERT_EQ(g->m_emitterOrder.Count(), 2u);
    // The order holds file indices: position 0 of the sorted list names emitter 1 of the file.
    EXPECT_EQ(g->m_emitterOrder[0], 1u);
    EXPECT_EQ(g->m_emitterOrdinal[1], 1u);
    EXPECT_EQ(g->m_emitterKinds[1], 0u);
    // Light animation key times became units.
    int32_t units;
    // The two keys lie at bytes 24 and 31 of the block. Byte 31 is not aligned for a 32-bit
    // integer, so the values are copied out and not read through a cast pointer.
    memcpy(&units, g->m_lightAnims.Ptr() + 24, 4);
    EXPECT_EQ(units, 50000);
    memcpy(&units, g->m_lightAnims.Ptr() + 24 + 7, 4);
    EXPECT_EQ(units, 25000);

    EXPECT_EQ(s->m_seqCount, 1u);
    EXPECT_EQ(s->m_sequences[0].id, 7u);
    EXPECT_EQ(s->m_sequences[0].markerCount, 2u);
    EXPECT_FLOAT_EQ(s->m_eventTimes[1], 2.0f);
    EXPECT_EQ(s->m_linkPointCount, 1u);
    // Masked, so that other skeleton flags may change without breaking this test; SkeletonFlags
    // compares the whole word.
    EXPECT_EQ(s->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED, MODEL_SKELETON_FLAG_ANIMATED);
}

TEST_F(ModelFileTest, ConvertTexFlags) {
    // Pairs of file flags and run-time flags. The result depends on combinations and not just on
    // single bits: 0x5 gives 0x9 but 0x4 alone gives 0, and 0x801 gives 0x11 until 0x1000 is
    // added, which makes it 0.
    const uint32_t cases[][2] = {{0x5, 0x9},  {0x3, 0},      {0x4, 0},         {0x801, 0x11},
                                 {0x1801, 0}, {0x40, 0x800}, {0x10, 0x200000}, {0x10001, 0x80000}};
    for (const auto& c : cases)
        EXPECT_EQ(ModelConvertTexFlags(c[0]), c[1]) << std::hex << c[0];
}

// One corruption per row, each caught with its own code; the object stays empty and cached.
TEST_F(ModelFileTest, ReaderErrorCodes) {
    // The geometry field tells which chunk is damaged, and so which of the two objects must come
    // back empty while the other loads as usual.
    struct Case {
        const char* what;
        uint32_t code;
        bool geometry;
        std::function<void(ModelFileWriter&)> corrupt;
    };
    // Overwrites bytes counted from the start of the chunk's data, after its id and size. This
    // reaches counts and sizes that would otherwise agree with the writer's lists, for example
    // 0x18, the number of layered materials.
    auto patch = [](ModelFileWriter& w, uint32_t chunk, uint32_t offset, uint32_t size, uint32_t value) {
        w.patches.push_back({chunk, offset, size, value});
    };
    // Asks the writer where a section of the geometry chunk begins, so the rows hold no offsets
    // that depend on the sizes of the sample's sections.
    auto start = [](const ModelFileWriter& w, int section) { return w.GeometrySectionStarts()[section]; };
    // A row should break one rule only, because the reader reports a single code and an earlier
    // check would hide the intended one. Some values sit just outside a limit (33 targets,
    // rigidness 32, 16 layers). The period 7.3e-41 is a subnormal float above zero, so a plain
    // test for a positive period would let it pass.
    const Case cases[] = {
        {"short geometry header", 3, true,
         [](auto& w) {
             // One byte less than the 84-byte geometry header.
             w.cuts.push_back({4000, 83});
         }},
        {"geometry version", 6, true, [&](auto& w) { patch(w, 4000, 0, 4, 37); }},
        {"tiny geometry chunk", 6, true,
         [](auto& w) {
             // Too short for the 4-byte version, so the code is 6, the same as for a wrong
             // version. The 83-byte row has a readable version and gets 3 instead.
             w.cuts.push_back({4000, 3});
         }},
        {"bytes after the last section", 4, true,
         [](auto& w) {
             w.appends.push_back({4000, {0}});
         }},
        {"second mesh count", 4, true, [&](auto& w) { patch(w, 4000, 0x4E, 2, 1); }},
        {"streaks without groups", 4, true,
         [](auto& w) {
             // The streak records stay but their groups go. The sections behind them are cleared
             // too, so that none of them takes the unread streak bytes and fails with its own
             // code; the bytes are then left over at the end, which is code 4.
             w.streakGroups.clear();
             w.visLists.clear();
             w.emitterGroups.clear();
             w.emitterKinds.clear();
         }},
        {"streak groups without streaks", 29, true, [](auto& w) { w.streaks.clear(); }},
        {"streak past its groups", 29, true, [](auto& w) { w.streaks[0].group = 1; }},
        {"streak life 0", 29, true, [](auto& w) { w.streaks[0].life = 0; }},
        {"streak period not finite", 29, true,
         [](auto& w) { w.streaks[0].period = std::numeric_limits<float>::quiet_NaN(); }},
        {"streak material past the materials", 29, true, [&](auto& w) { patch(w, 4000, start(w, 8), 4, 2); }},
        {"layered material count 255", 11, true, [&](auto& w) { patch(w, 4000, 0x18, 1, 255); }},
        {"texture layers do not add up", 11, true, [&](auto& w) { patch(w, 4000, start(w, 2) + 7, 1, 0); }},
        {"pixel shader 8", 11, true, [](auto& w) { w.layered[0].pixelShader = 8; }},
        {"array index below -3", 11, true, [](auto& w) { w.layered[0].layers[0].array = -4; }},
        {"hash on a special array", 11, true,
         [](auto& w) {
             // An index of -1 is within the permitted range, which ends at -3, so it is the hash
             // beside it that gets the material refused.
             w.layered[0].layers[0].array = -1;
             w.layered[0].layers[0].transformHash = 5;
         }},
        {"texture file past the list", 11, true, [](auto& w) { w.layered[0].layers[0].file = 2; }},
        {"16 texture layers", 11, true, [](auto& w) { w.layered[0].layers.resize(16); }},
        {"binary constants do not add up", 11, true, [&](auto& w) { patch(w, 4000, 0x1A, 2, 2); }},
        {"lights short", 20, true,
         [&](auto& w) {
             w.cuts.push_back({4000, start(w, 0) + 27});
         }},
        {"light key not finite", 20, true,
         [](auto& w) { w.lightAnims[0].times[0][0] = std::numeric_limits<float>::infinity(); }},
        {"light key past 32 bits", 20, true, [](auto& w) { w.lightAnims[0].colorTimes[0] = 30000.0f; }},
        {"cloth short", 16, true,
         [&](auto& w) {
             w.cuts.push_back({4000, start(w, 4) + 20});
         }},
        {"cloth records short of the section", 16, true, [](auto& w) { w.cloth.push_back(0); }},
        {"cloth rigidness 0", 16, true, [](auto& w) { w.cloth = Testing::ModelClothSquare(0, 0, 0); }},
        {"cloth rigidness 32", 16, true, [](auto& w) { w.cloth = Testing::ModelClothSquare(0, 0, 32); }},
        {"cloth material past the materials", 16, true,
         [](auto& w) { w.cloth = Testing::ModelClothSquare(0, 2); }},
        {"cloth soft locks without a weight per free vertex", 16, true,
         [&](auto& w) {
             w.cloth = Testing::ModelClothSquare(0x40);
             // The patch comes after the cloth is replaced and lands on byte 34 of the cloth
             // record, behind the 8 bytes that open the section.
             patch(w, 4000, start(w, 4) + 8 + 34, 2, 1);
         }},
        {"cloth collider kind", 16, true,
         [&](auto& w) {
             // One collider row of kind 3 after the indices.
             Testing::Bytes cloth = Testing::ModelClothSquare();
             // Byte 30 counts the collider rows. It must rise with the added row: a size that does
             // not fit also gives 16, and the test could not tell that from a refused kind.
             cloth[30] = 1;
             Testing::Bytes row(36);
             row[0] = 3;
             // 46 + 8 + 80 + 12 = 146 is the byte where the square's indices end. Inserting there
             // keeps the data before it in place.
             cloth.insert(cloth.begin() + 46 + 8 + 80 + 12, row.begin(), row.end());
             w.cloth = cloth;
         }},
        {"lightning sums zero", 27, true, [](auto& w) { w.lightnings[0].sources = 0; }},
        {"lightning lifetime reversed", 27, true, [](auto& w) { w.lightnings[0].lifetime[0] = 5; }},
        {"lightning material past the materials", 27, true, [](auto& w) { w.lightnings[0].material = 2; }},
        {"lightning with 33 targets", 27, true, [](auto& w) { w.lightnings[0].targets = 33; }},
        {"cloud scale negative", 15, true, [](auto& w) { w.emitterGroups[0].scale = -1; }},
        {"cloud lifetime 0", 15, true, [](auto& w) { w.emitterGroups[0].lifetime[0] = 0; }},
        {"flipbook fields without a flipbook", 15, true, [](auto& w) { w.emitterGroups[0].flipbook[2] = 1; }},
        {"flipbook frames past its grid", 15, true,
         [](auto& w) {
             // A grid of 2 by 2 has 4 cells, so 5 frames are one too many.
             w.emitterGroups[0].flipbook[0] = 2;
             w.emitterGroups[0].flipbook[1] = 2;
             w.emitterGroups[0].flipbook[3] = 5;
         }},
        {"emitter period 0", 15, true, [](auto& w) { w.emitterGroups[0].period = 0; }},
        {"emitter period too small to move a timer", 15, true,
         [](auto& w) { w.emitterGroups[0].period = 7.3e-41f; }},
        {"emitter particle mass 0", 15, true, [](auto& w) { w.emitterGroups[0].mass[0] = 0; }},
        {"emitter mass range reversed", 15, true, [](auto& w) { w.emitterGroups[0].mass[0] = 2; }},
        {"geoset count 255", 14, true, [&](auto& w) { patch(w, 4000, 0x44, 4, 255); }},
        {"geoset without indices", 14, true,
         [](auto& w) {
             // Empties the index list of each detail level, as a geoset with indices left in one
             // level would not test this rule.
             for (auto& level : w.geosets[0].indices)
                 level.clear();
         }},
        {"geoset without positions", 14, true, [](auto& w) { w.geosets[0].modelFvf = 0x4; }},
        {"geoset material past the materials", 14, true, [](auto& w) { w.geosets[0].material = 2; }},
        {"geoset vertices short", 14, true, [](auto& w) { w.geosets[0].vertexCount = 4; }},
        {"geoset transform past every skeleton", 14, true, [](auto& w) { w.geosets[0].transforms = {4096}; }},
        {"geoset transform below -1", 14, true, [](auto& w) { w.geosets[0].transforms = {0xFFFFFFFE}; }},
        {"emitter selector past every skeleton", 15, true, [](auto& w) { w.emitterGroups[0].combine = 4096; }},
        {"streak combine index past every skeleton", 29, true, [](auto& w) { w.streakGroups = {4096}; }},
        {"cloth transform reference past every skeleton", 16, true,
         [](auto& w) {
             Testing::Bytes cloth = Testing::ModelClothSquare();
             cloth[4] = 1;  // one transform reference
             // Little-endian 0x00001000, which is 4096, the same value the geoset, emitter and
             // streak rows use as an index past every skeleton. Byte 4 of the record counts the
             // references, and they follow the 46-byte record directly.
             const uint8_t reference[4] = {0x00, 0x10, 0, 0};
             cloth.insert(cloth.begin() + 46, reference, reference + 4);
             w.cloth = cloth;
         }},
        {"collision layer short", 14, true,
         [&](auto& w) {
             w.cuts.push_back({4000, start(w, 7) + 8 + 6 + 20});
         }},
        {"visibility lists short", 28, true, [&](auto& w) { patch(w, 4000, start(w, 9), 4, 1000); }},
        {"emitter size with zero groups", 15, true, [&](auto& w) { patch(w, 4000, 0x38, 4, 0); }},
        {"emitter size mismatch", 15, true, [&](auto& w) { patch(w, 4000, 0x34, 4, 88 + 160 + 47); }},
        {"emitters past the count", 15, true, [&](auto& w) { patch(w, 4000, start(w, 10) + 80, 4, 3); }},
        {"group material past binary materials", 15, true, [](auto& w) { w.emitterGroups[0].material = 2; }},
        {"short skeleton header", 3, false,
         [](auto& w) {
             // One byte less than the 88-byte skeleton header.
             w.cuts.push_back({4001, 87});
         }},
        {"skeleton version", 6, false, [&](auto& w) { patch(w, 4001, 0, 4, 1); }},
        {"cylinders short", 19, false, [&](auto& w) { patch(w, 4001, 0x14, 4, 100000); }},
        {"link points short", 9, false, [&](auto& w) { patch(w, 4001, 0x34, 4, 100000); }},
        {"link point bone", 9, false, [](auto& w) { w.linkPoints[0].bone = 1; }},
        {"link point track", 9, false, [](auto& w) { w.linkPoints[0].visTrack = 2; }},
        {"no bones", 12, false,
         [](auto& w) {
             // The link points go as well. One that names bone 0 would point past an empty bone
             // list and be refused with code 9 before the missing bones could give 12.
             w.bones.clear();
             w.linkPoints.clear();
         }},
        {"bones short", 12, false, [&](auto& w) { patch(w, 4001, 0x2C, 4, 1000); }},
        {"visibility tracks short", 17, false, [&](auto& w) { patch(w, 4001, 0x38, 4, 1000); }},
        {"events short", 23, false, [&](auto& w) { patch(w, 4001, 0x3C, 2, 60000); }},
        {"no sequences", 8, false, [](auto& w) { w.sequences.clear(); }},
        {"sequence events reversed", 8, false,
         [](auto& w) {
             // Both numbers lie within the sample's two events, so only their order is wrong. The
             // next row tests the upper limit with 3.
             w.sequences[0].firstEvent = 2;
             w.sequences[0].endEvent = 1;
         }},
        {"sequence events past the events", 8, false, [](auto& w) { w.sequences[0].endEvent = 3; }},
        {"sequence source past the sources", 8, false, [](auto& w) { w.sequences[0].source = 1; }},
        {"16-byte-header records short", 33, false, [&](auto& w) { patch(w, 4001, 0x52, 2, 60000); }},
        {"sound block short", 25, false, [&](auto& w) { patch(w, 4001, 0x44, 4, 1000000); }},
        {"texture transforms short", 13, false, [&](auto& w) { patch(w, 4001, 0x48, 4, 100000); }},
        {"first key table short", 18, false, [&](auto& w) { patch(w, 4001, 0x50, 2, 60000); }},
        {"second key table short", 15, false, [&](auto& w) { patch(w, 4001, 0x54, 1, 255); }},
        {"third key table short", 30, false, [&](auto& w) { patch(w, 4001, 0x55, 1, 255); }},
        {"5-byte keys short", 31, false, [&](auto& w) { patch(w, 4001, 0x56, 1, 255); }},
        {"20-byte keys short", 32, false, [&](auto& w) { patch(w, 4001, 0x57, 1, 255); }},
        {"paired tables short", 34, false, [&](auto& w) { patch(w, 4001, 0x3E, 2, 60000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh sample for each row, so damage does not add up from row to row.
        ModelFileWriter w = FullModel();
        c.corrupt(w);
        const std::u16string name = Write(w);
        // Dropped before the load, so a line left by an earlier row cannot satisfy the checks
        // below.
        m_log.Clear();
        CModelGeometry* g = nullptr;
        CModelSkeleton* s = nullptr;
        ModelLoadFile(name.c_str(), &g, &s, nullptr);
        EXPECT_TRUE(m_log.Contains(FailedLine(name, c.code)))
            << (m_log.Lines().empty() ? "no log" : m_log.Lines()[0].text);
        // The two chunks fail independently. A refused geometry leaves the skeleton with its one
        // sequence, and a refused skeleton leaves the geometry with its one geoset.
        if (c.geometry) {
            EXPECT_EQ(g->m_geosets.Count(), 0u);
            EXPECT_FALSE(g->HasParts());
            EXPECT_EQ(s->m_seqCount, 1u);
        } else {
            EXPECT_EQ(s->m_seqCount, 0u);
            // A refused skeleton also makes the loader log an attempt to rebuild the file, which
            // is not checked for geometry rows.
            EXPECT_TRUE(m_log.Contains("Model: rebloating '" + Testing::Utf8(name.c_str()) + "'"));
            EXPECT_EQ(g->m_geosets.Count(), 1u);
        }
        // Asked again, nothing is read: the file is gone and the same empty object comes back.
        remove(Testing::Utf8(name.c_str()).c_str());
        CModelGeometry* again = nullptr;
        ModelLoadFile(name.c_str(), &again, nullptr, nullptr);
        EXPECT_EQ(again, g);
    }
}

// The first number of a record is its slot. Slot 1 takes slot 0's values when no record names it
// (second and third rows), keeps its own when one does (last row), and is 36, 72, 0 with no
// records. The distances run from 3000 for small shapes to 16000 for the widest one.
TEST_F(ModelFileTest, CylindersAndImpostorDistance) {
    struct Case {
        std::vector<Testing::ModelCylinder> records;
        float slot1[3];
        float distance;
    } cases[] = {
        {{}, {36.0f, 72.0f, 0.0f}, 3000.0f},
        {{{0, 300, 400, 0}, {2, 1, 2, 3}}, {300, 400, 0}, 4072.58f},
        {{{0, 1200, 100, 0}}, {1200, 100, 0}, 16000.0f},
        {{{1, 5, 6, 7}}, {5, 6, 7}, 3000.0f},
    };
    for (const Case& c : cases) {
        ModelFileWriter w;
        // Leaves the geometry chunk out, so only the skeleton is read.
        w.geometry = false;
        w.cylinders = c.records;
        CModelSkeleton* s = nullptr;
        ModelLoadFile(Write(w).c_str(), nullptr, &s, nullptr);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s->m_cylinders[1][k], c.slot1[k]);
        // The tolerance is needed because 4072.58 is written to two decimals, while the loader's
        // value has more.
        EXPECT_NEAR(s->m_impostorDistance, c.distance, 0.01f);
    }
    ModelFileWriter w;
    w.geometry = false;
    // A distance stored in the file replaces the derived one. This model has no cylinders, so the
    // derived value would be 3000, as in the first row above.
    w.impostorDistance = 1234.5f;
    CModelSkeleton* s = nullptr;
    ModelLoadFile(Write(w).c_str(), nullptr, &s, nullptr);
    EXPECT_EQ(s->m_impostorDistance, 1234.5f);
}

// The unchanged writer gives one bone without keys and one sequence, which counts as a still pose
// with flags 0. From the third row on, one change is made at a time and each must add 0x2. The
// whole word is compared, so an extra flag fails too.
TEST_F(ModelFileTest, SkeletonFlags) {
    struct Case {
        const char* what;
        std::function<void(ModelFileWriter&)> change;
        uint32_t flags;
    } cases[] = {
        {"still pose", [](auto&) {}, 0},
        {"composited, impostors", [](auto& w) { w.skeletonFlags = 0x5; }, 0x5},
        {"two sequences",
         [](auto& w) {
             w.sequences.push_back({0, 9});
         },
         0x2},
        {"a keyed bone", [](auto& w) { w.bones[0].scaleKeys = 1; }, 0x2},
        {"two bones", [](auto& w) { w.bones.push_back({}); }, 0x2},
        {"negative field 0x30", [](auto& w) { w.field30 = -1; }, 0x2},
        {"a visibility track", [](auto& w) { w.visTracks = {{1}}; }, 0x2},
        {"a texture transform",
         [](auto& w) {
             w.texTransforms = {{0, 0}};
         },
         0x2},
        {"a first-table key track", [](auto& w) { w.keyTracks[0] = {0}; }, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFileWriter w;
        w.geometry = false;
        // Applied to a writer made inside the loop, so each row differs from the still pose by its
        // own change alone.
        c.change(w);
        CModelSkeleton* s = nullptr;
        ModelLoadFile(Write(w).c_str(), nullptr, &s, nullptr);
        EXPECT_EQ(s->m_skeletonFlags, c.flags);
    }
}

// Impostors stay allowed only for a model with enough to draw and a cylinder of some height.
TEST_F(ModelFileTest, ImpostorsNeedDetailAndHeight) {
    // Detail can come from the number of geosets or from the length of the index lists: two
    // geosets of 3 indices pass, and so does one of 300, but one of 3 does not. Height is needed
    // as well, so two geosets under a top of 1.5 fail. The rows do not pin the exact limits.
    struct Case {
        uint32_t geosets;
        size_t level2;
        float top;
        bool kept;
    } cases[] = {
        {1, 3, 72, false},
        {2, 3, 72, true},
        {1, 300, 72, true},
        {2, 3, 1.5f, false},
    };
    for (const Case& c : cases) {
        ModelFileWriter w;
        w.skeletonFlags = 0x2;
        w.cylinders = {{0, 10, c.top, 0}};
        // The geosets use material 0, so one material must exist or the geometry is refused with
        // code 14.
        w.layered.push_back({});
        Testing::ModelGeosetDesc set;
        // The three levels get the same list, so the result does not depend on which level the
        // loader counts.
        set.indices[0].assign(c.level2, 0);
        set.indices[1] = set.indices[0];
        set.indices[2] = set.indices[0];
        // Twelve bytes are one position of three floats. It is enough because the indices are all
        // 0.
        set.vertices = Testing::Bytes(12);
        w.geosets.assign(c.geosets, set);
        CModelGeometry* g = nullptr;
        CModelSkeleton* s = nullptr;
        ModelLoadFile(Write(w).c_str(), &g, &s, nullptr);
        // Checked first, since a geometry that failed to load would have nothing to draw and could
        // make a row that expects false pass for the wrong reason.
        EXPECT_EQ(g->m_geosets.Count(), c.geosets);
        EXPECT_EQ((s->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTORS) != 0, c.kept)
            << c.geosets << " " << c.top;
    }
}

TEST_F(ModelFileTest, CacheIsCaseInsensitiveAndReadsOnce) {
    const std::u16string name = Write(FullModel());
    CModelGeometry* g = nullptr;
    ModelLoadFile(name.c_str(), &g, nullptr, nullptr);
    EXPECT_TRUE(ModelIsGeometryLoaded(name.c_str()));
    // Folds the whole path, directory included, but only the letters a to z: u'm' (0x6D) becomes
    // u'M' (0x4D).
    std::u16string upper = name;
    for (char16_t& ch : upper)
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - 32);
    EXPECT_TRUE(ModelIsGeometryLoaded(upper.c_str()));
    remove(Testing::Utf8(name.c_str()).c_str());
    // The skeleton is new and its file is gone: it stays empty; the geometry is the cached one.
    CModelGeometry* again = nullptr;
    CModelSkeleton* s = nullptr;
    HFile file = nullptr;
    ModelLoadFile(upper.c_str(), &again, &s, &file);
    EXPECT_EQ(again, g);
    EXPECT_EQ(s->m_seqCount, 0u);
    // No file was opened for the skeleton, so there is none to hand back.
    EXPECT_EQ(file, nullptr);
}

// With the last argument set, the loader gives the file it opened to the caller, who can read more
// chunks from it, here the cameras, and has to close it.
TEST_F(ModelFileTest, HandsTheOpenedFileToTheCaller) {
    const std::u16string name = Write(FullModel());
    CModelSkeleton* s = nullptr;
    HFile file = nullptr;
    ModelLoadFile(name.c_str(), nullptr, &s, &file);
    ASSERT_NE(file, nullptr);
    HRiff riff = nullptr;
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    riff = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
    ASSERT_TRUE(riff);
    EXPECT_EQ(ModelReadCameras(s, riff), 0u);
    // Undone in reverse: the container reads from the data block, and the block is freed through
    // the file handle, so the file is closed last.
    RiffClose(riff);
    FileFreeData(file, data);
    HandleClose(file);
    // Nothing new to read: no file.
    ModelLoadFile(name.c_str(), nullptr, &s, &file);
    // The variable still held the closed handle before the call, so null here shows that the
    // loader writes it even when the skeleton comes from the cache.
    EXPECT_EQ(file, nullptr);
}

TEST_F(ModelFileTest, InvalidContainerTypeLoadsNothing) {
    // Container types 1, 3 and 7 are refused as a whole. The single error line shows that no chunk
    // is tried afterwards. Type 5 is accepted like the usual 2, as checked after the loop.
    for (uint8_t type : {1, 3, 7}) {
        const std::u16string name = Write(FullModel(), type);
        m_log.Clear();
        CModelGeometry* g = nullptr;
        ModelLoadFile(name.c_str(), &g, nullptr, nullptr);
        EXPECT_TRUE(m_log.Contains("Model: invalid model file '" + Testing::Utf8(name.c_str()) + "'"));
        EXPECT_EQ(m_log.Count(LOG_ERROR), 1u);
        EXPECT_FALSE(g->HasParts());
    }
    CModelGeometry* g = nullptr;
    ModelLoadFile(Write(FullModel(), 5).c_str(), &g, nullptr, nullptr);
    EXPECT_TRUE(g->HasParts());
}

// A chunk left empty is no chunk: nothing is read and no failure is logged.
TEST_F(ModelFileTest, EmptyChunksAreAbsent) {
    ModelFileWriter w = FullModel();
    // The geometry (4000), skeleton (4001) and texture path (4005) chunks. A chunk of 3 bytes, by
    // contrast, is logged as a failure in ReaderErrorCodes.
    w.emptied = {4000, 4001, 4005};
    CModelGeometry* g = nullptr;
    CModelSkeleton* s = nullptr;
    ModelLoadFile(Write(w).c_str(), &g, &s, nullptr);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u);
    EXPECT_FALSE(g->HasParts());
    EXPECT_EQ(s->m_seqCount, 0u);
    EXPECT_EQ(g->m_texPaths.count, 0u);
}

// A list is taken whole or not at all: one bad part leaves the count at 0, even when the strings
// before it are good.
TEST_F(ModelFileTest, StringLists) {
    struct Case {
        const char* what;
        Testing::Bytes bytes;
        uint32_t count;
    } cases[] = {
        {"two strings", ModelFileWriter::StringList({u"a", u"bc"}), 2},
        {"count past the strings",
         [] {
             Testing::Bytes b = ModelFileWriter::StringList({u"a", u"bc"});
             // The list opens with a 4-byte little-endian count, so this claims 3 strings where 2
             // follow.
             b[0] = 3;
             return b;
         }(),
         0},
        {"unterminated",
         [] {
             Testing::Bytes b = ModelFileWriter::StringList({u"abc"});
             // Cuts the last 16-bit unit, which is the zero that ends the string.
             b.resize(b.size() - 2);
             return b;
         }(),
         0},
        {"huge count",
         [] {
             Testing::Bytes b = ModelFileWriter::StringList({u"a"});
             // Sets the top byte of the count, making it 0xFF000001, more than four billion
             // strings in a few bytes. The reader must refuse it before it trusts the number.
             b[3] = 0xFF;
             return b;
         }(),
         0},
        {"short", {1, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Testing::MapWriter container;
        container.Chunk(MODEL_CHUNK_TEX_PATHS, c.bytes);
        // The container is opened over this buffer, so the buffer has to outlive the handle closed
        // at the end of the loop.
        const Testing::Bytes file = container.Save(2);
        HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
        ModelStringList list;
        EXPECT_EQ(ModelReadStringList(riff, MODEL_CHUNK_TEX_PATHS, &list), c.count != 0);
        EXPECT_EQ(list.count, c.count);
        if (c.count) {
            EXPECT_EQ(Testing::Utf8(list.Get(1)), "bc");
        }
        RiffClose(riff);
    }
}

// Calls the camera reader on a container in memory, without ModelLoadFile or the cache. It returns
// its code directly, and 0 means success. Key times are multiplied by 100000 into 32-bit integers,
// so -21475 would become -2147500000, below the lowest value of -2147483648, and is refused.
TEST_F(ModelFileTest, Cameras) {
    struct Case {
        const char* what;
        std::function<void(ModelFileWriter&)> change;
        uint32_t code;
    } cases[] = {
        {"valid", [](auto&) {}, 0},
        {"version", [](auto& w) { w.cameraVersion = 2; }, 6},
        {"left over",
         [](auto& w) {
             w.appends.push_back({4009, {0}});
         },
         4},
        {"short",
         [](auto& w) {
             // The first 8 bytes stand before the camera records and a record is 48 bytes long, so
             // this is one byte short. The next row keeps the whole record and cuts into its key
             // data.
             w.cuts.push_back({4009, 8 + 47});
         },
         26},
        {"key short",
         [](auto& w) {
             w.cuts.push_back({4009, 8 + 48 + 4});
         },
         26},
        {"key not finite", [](auto& w) { w.cameras[0].times[1][0] = std::nanf(""); }, 26},
        {"key too large", [](auto& w) { w.cameras[0].times[2][0] = -21475.0f; }, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFileWriter w;
        Testing::ModelCameraDesc camera;
        camera.id = 3;
        camera.position[0] = 5;
        camera.times[0] = {0.5f};
        camera.values[0] = {1, 2, 3};
        // The float nearest 0.00001 lies slightly below it, so its exact product with 100000 is
        // just under 1. The expected unit is 1, so the conversion must not simply cut it down to
        // 0.
        camera.times[1] = {0.00001f, 2.0f};
        camera.times[2] = {1.25f};
        camera.values[2] = {0.75f};
        w.cameras = {camera};
        // Runs after the camera is in place, because some rows change cameras[0].
        c.change(w);
        const Testing::Bytes file = w.Save(2);
        HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
        CModelSkeleton s;
        EXPECT_EQ(ModelReadCameras(&s, riff), c.code);
        RiffClose(riff);
        if (c.code) {
            // A failure must leave no cameras behind, including those read before the bad part.
            EXPECT_EQ(s.m_cameras.Count(), 0u);
            continue;
        }
        ASSERT_EQ(s.m_cameras.Count(), 1u);
        EXPECT_EQ(s.m_cameras[0].id, 3u);
        EXPECT_EQ(s.m_cameras[0].times[0][0], 50000);
        EXPECT_EQ(s.m_cameras[0].times[1][0], 1);
        EXPECT_EQ(s.m_cameras[0].times[2][0], 125000);
        EXPECT_EQ(s.m_cameras[0].values[0][2], 3.0f);
        EXPECT_EQ(s.m_cameras[0].values[2][0], 0.75f);
    }
}

TEST_F(ModelFileTest, AnimationSources) {
    // b names a as its source and a names b: the cycle ends at the cached skeleton.
    ModelFileWriter a, b;
    a.geometry = b.geometry = false;
    // Relative names, found beside the model that names them. They match the files written below
    // only because those are the first two of this test.
    a.sourcePaths = {u"m1.mdl"};
    b.sourcePaths = {u"m0.mdl"};
    // Sequence 5 takes its data from source 1, the first path in the list. Source 0 needs no path,
    // as the models without sources show.
    a.sequences = {{1, 5}};
    const std::u16string nameA = Write(a);
    const std::u16string nameB = Write(b);
    CModelSkeleton* s = nullptr;
    ModelLoadFile(nameA.c_str(), nullptr, &s, nullptr);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u);
    ASSERT_EQ(s->m_seqCount, 1u);
    ASSERT_NE(s->m_sources[0], nullptr);
    // The way back leads to the same object, not to a second copy, which is what ends the cycle.
    EXPECT_EQ(s->m_sources[0]->m_sources[0], s);
    // The reference from b back to a is not counted, so the caller's use is the only one.
    EXPECT_EQ(s->m_instanceCount, 1u);

    // A source without sequences, or named by an absolute path, fails the model with 2 and 4.
    for (const std::u16string& source : {std::u16string(u"missing.mdl"), nameB}) {
        ModelFileWriter c;
        c.geometry = false;
        c.sourcePaths = {source};
        const std::u16string name = Write(c);
        m_log.Clear();
        CModelSkeleton* failed = nullptr;
        ModelLoadFile(name.c_str(), nullptr, &failed, nullptr);
        // Both rows expect code 2. The file behind nameB exists and loads when it is named
        // relatively, so it is the form of the name that fails here.
        EXPECT_TRUE(m_log.Contains(FailedLine(name, 2)));
        EXPECT_TRUE(m_log.Contains("Model: rebloating"));
        EXPECT_EQ(failed->m_seqCount, 0u);
    }
}

namespace {

// Models named by archive file id: stream 2 is the run-time file, stream 0 the packed one.
class ModelArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t error = 0;
        const std::u16string path = Testing::Wide(m_dir.File("data.dat"));
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        // The default archive is set while no property context is current, then the scope's own
        // context returns. TearDown closes the archive under the same null context.
        PropContextSet(nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(m_scope.Context());
        MakeArchiveFilePath(FILE_ID, m_member);
    }
    void TearDown() override {
        // Models go first, while the archive they were read from is still open.
        ModelShutdown();
        PropContextSet(nullptr);
        HandleClose(m_archive);
        PropContextSet(m_scope.Context());
    }
    // Fills one stream of the test's file id and closes it, so that the loader can open it
    // afterwards. A failed assertion only leaves this helper, not the test that called it.
    void WriteStream(uint8_t stream, const Testing::Bytes& bytes) {
        uint32_t error = 0;
        HFile file = ArchiveFileOpen(m_archive, FILE_ID, stream, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // 0x325AF in hexadecimal, which the log prints with six digits as 0x0325af.
    static constexpr FileId FILE_ID = 206255;

    // Declared first and therefore destroyed last, after the members that may still need its
    // context.
    Testing::PropScope m_scope;
    Testing::TempDir m_dir;
    Testing::LogCapture m_log;
    HArchive m_archive = nullptr;
    char16_t m_member[3] = {};
};

}  // namespace

TEST_F(ModelArchiveTest, LoadsTheRunTimeStream) {
    WriteStream(2, FullModel().Save(5));
    CModelGeometry* g = nullptr;
    CModelSkeleton* s = nullptr;
    ModelLoadFile(m_member, &g, &s, nullptr);
    EXPECT_EQ(g->m_geosets.Count(), 1u);
    // The counterpart of the flag check in FullModelLoadsEverySection: a model named by file id
    // must not carry the plain path flag.
    EXPECT_EQ(g->m_geometryFlags & MODEL_GEOMETRY_FLAG_PLAIN_PATH, 0u);
    EXPECT_EQ(s->m_seqCount, 1u);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u);
}

// A stale skeleton is expanded and read once more, then left; the id prints in hexadecimal.
TEST_F(ModelArchiveTest, StaleSkeletonIsRebloatedOnce) {
    ModelFileWriter w = FullModel();
    // The reader accepts version 38, so this skeleton is refused with code 6.
    w.skeletonVersion = 37;
    // The packed file carries the same old skeleton: a 44-byte header and one 22-byte sequence.
    std::vector<uint8_t> packed = {'f', 'f', 'l', 'h', 2, 0xB9, 0x0B, 0, 0, 66, 0, 0, 0, 37};
    // The 9 bytes are the 5-byte container header and the chunk id, the 4 are the chunk size, and
    // 66 is 44 + 22. Growing the vector fills the rest with zeros, so only the bytes that matter
    // are set.
    packed.resize(9 + 4 + 66);
    // Offset 0x18 of the header is the number of sequences, here one.
    packed[9 + 4 + 0x18] = 1;
    packed[9 + 4 + 44] = 1;
    WriteStream(0, packed);
    WriteStream(2, w.Save(2));
    CModelSkeleton* s = nullptr;
    ModelLoadFile(m_member, nullptr, &s, nullptr);
    EXPECT_EQ(s->m_seqCount, 0u);
    size_t failed = 0, rebloats = 0;
    // The lines are counted because finding one would not tell a single attempt from a loop. Two
    // failures and one rebuild mean: read, rebuild, read again, stop.
    for (const auto& line : m_log.Lines()) {
        failed += line.text == "Model: load failed on '0x0325af' (6)";
        rebloats += line.text == "Model: rebloating '0x0325af'";
    }
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(rebloats, 1u);
}

TEST_F(ModelArchiveTest, MissingRunTimeStream) {
    // Nothing to expand from: the objects stay empty and nothing is logged as loaded.
    CModelGeometry* g = nullptr;
    ModelLoadFile(m_member, &g, nullptr, nullptr);
    // The caller still gets an object, though an empty one. ModelLoadGeometries gives null for
    // such a model instead.
    EXPECT_FALSE(g->HasParts());
    EXPECT_EQ(ModelOpenFile(m_member, FILE_OPEN_WRITE | FILE_OPEN_READ), nullptr);
    EXPECT_EQ(ModelOpenFile(m_member, FILE_OPEN_READ), nullptr);
}

TEST_F(ModelFileTest, LoadGeometriesGivesNullForMissingOrEmptyFiles) {
    ModelFileWriter empty = FullModel();
    empty.geometry = false;
    const std::u16string full = Write(FullModel());
    const std::u16string none = Write(empty);
    // Three outcomes in one call: a usable geometry, a file that does not exist, and a file
    // without a geometry chunk. One failure must not disturb the other places in the list.
    const char16_t* names[3] = {full.c_str(), u"absent.mdl", none.c_str()};
    CModelGeometry* out[3] = {};
    ModelLoadGeometries(3, names, out);
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(out[0]->m_instanceCount, 1u);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(out[2], nullptr);
    ModelDataRelease(out[0], false);
    // Releasing the last use keeps the geometry in the cache as unused. The absent file leaves no
    // entry, or the count would be 3.
    EXPECT_EQ(ModelUnusedCount(), 2u);  // the used one and the empty one
}

// The writer's bytes for a small model, pinned: a container of type 2 with a texture list, one
// geometry (one material, one mesh whose level 1 repeats level 0 and whose level 2 differs) and one
// skeleton (a cylinder, a link point, one bone, one sequence). A change to the writer that moves a
// field shows here before it shows as a reader error.
TEST_F(ModelFileTest, WriterGolden) {
    ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    set.indices[0] = {0, 1, 2};
    // Equal to level 0 on purpose: the header still counts 3 indices for level 1, but the list
    // itself is written once.
    set.indices[1] = set.indices[0];
    set.indices[2] = {0, 0, 0, 1, 1, 1};
    // Three points of three floats, 36 bytes, for the three vertices in the geoset header.
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    set.vertices.resize(sizeof positions);
    memcpy(set.vertices.data(), positions, sizeof positions);
    w.geosets = {set};
    w.linkPoints = {{7, {1, 2, 3}, 0, 0}};
    w.cylinders = {{0, 20, 40, 0}};
    w.sequences = {{0, 11, 0, 100000, 0, 0, 0, 1.0f}};
    w.texPaths = {u"a"};
    // Numbers are little-endian, so id 4005 (0x0FA5) reads a50f0000. A chunk's size leaves out its
    // own id and size: the geometry is 84 + 8 + 36 + 6 + 12 + 36 + 8 = 190 bytes and the skeleton
    // 88 + 16 + 24 + 22 + 23 = 173. A new or longer field must change the size as well.
    static const char* const s_golden =
        // container: signature, type 2
        "66666c6802"
        // 4005: id, size 8, count 1, "a"
        "a50f0000080000000100000061000000"
        // 4000: id, size 190
        "a00f0000be000000"
        // 84-byte header: version 38 at 0x00, one layered material at 0x18, one geoset at 0x44
        "260000000000000000000000000000000000000000000000010000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000001000000000000000000000000000000"
        // the layered material {flags, blend, value, pixel shader, layer count}
        "0000000000000000"
        // geoset header: material 0, flag 0, index counts 3, 3, 6, 3 vertices, format 1, 1 group, 1
        // transform, no seams
        "000000000300000003000000060000000300000001000000010000000100000000000000"
        // level 0 indices; level 1 repeats them and is not written
        "000001000200"
        // level 2 indices
        "000000000000010001000100"
        // three positions
        "0000000000000000000000000000803f0000000000000000000000000000803f00000000"
        // group size 1, transform 0
        "0100000000000000"
        // 4001: id, size 173
        "a10f0000ad000000"
        // 88-byte header: version 38, one cylinder at 0x14, one sequence at 0x18, one bone at 0x2C, one link
        // point at 0x34
        "260000000000000000000000000000000000000001000000010000000000000000000000000000000000000001000000"
        "00000000010000000000000000000000000000000000000000000000000000000000000000000000"
        // cylinder {slot 0, 20, 40, 0}
        "000000000000a0410000204200000000"
        // link point {key 7, (1, 2, 3), bone 0, track 0}
        "070000000000803f00000040000040400000000000000000"
        // bone: rest (0, 0, 0), flags 0, no keys
        "00000000000000000000000000000000000000000000"
        // sequence {source 0, id 11, start 0, end 100000, events 0..0, loop 0, value 1.0}
        "000b00000000000000a08601000000000000000000803f";
    const std::string expected = s_golden;
    const Testing::Bytes bytes = w.Save(2);
    std::string actual;
    // Two digits and the closing zero. Comparing as text lets a failure show the differing bytes
    // in the same form as the pinned string.
    char hex[3];
    for (uint8_t b : bytes) {
        snprintf(hex, sizeof hex, "%02x", b);
        actual += hex;
    }
    EXPECT_EQ(actual, expected);
}
