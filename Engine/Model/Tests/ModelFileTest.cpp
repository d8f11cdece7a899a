#include "Engine/Model/ModelFile.h"

#include "Base/Rtl/Log.h"
#include "Engine/Model/Model.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

using Testing::ModelFileWriter;

namespace {

// A small model with every section the reader knows, each with a count of at least one.
ModelFileWriter FullModel() {
    ModelFileWriter w;
    w.texPaths = {u"a.tex", u"b.tex"};
    w.amatPaths = {u"one.amat"};
    w.soundPaths = {u"step.wav"};
    w.lights.push_back(Testing::ModelLight());
    Testing::ModelLightAnim anim;
    anim.colorTimes = {0.5f};
    anim.colors = {1, 2, 3};
    anim.times[0] = {0.25f, 1.0f};
    anim.values[0] = {1, 2};
    w.lightAnims.push_back(anim);
    Testing::ModelLayeredMtlDesc layered;
    layered.flags = 0x7;
    layered.blend = 8;
    Testing::ModelTexLayer layer;
    layer.flags = 0x5;
    layer.file = 1;
    layer.op = 1;
    layered.layers = {layer};
    w.layered.push_back(layered);
    Testing::ModelBinaryMtlDesc binary;
    binary.textures = {{0x5, 0, 0}};
    binary.constants = {{1, 2, "Tint"}};
    binary.transforms = {{7, 0}};
    w.binary.push_back(binary);
    w.clothCount = 1;
    w.cloth = Testing::Bytes(46);
    w.lightnings.push_back({});
    Testing::ModelGeosetDesc set;
    set.indices[0] = {0, 1, 2};
    set.indices[1] = {0, 1, 2};
    set.indices[2] = {0, 1, 2};
    set.modelFvf = 0x1;
    set.vertices = Testing::Bytes(36);
    set.transforms = {3};
    w.geosets.push_back(set);
    w.collision.push_back({{0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    w.streakGroups = {2};
    w.streakCount = 1;
    w.visLists = {{{1, 0}}};
    w.emitterGroups.push_back({-1, 0, {5, 1}});
    w.emitterKinds = {2, 9};
    w.cylinders = {{0, 10, 50, 0}};
    w.linkPoints.push_back({0x64B0B3FA, {}, 0, 1});
    w.visTracks = {{0, 5}};
    w.eventTimes = {100000, 200000};
    w.eventIds = {1, 2};
    w.sequences = {{0, 7, 0, 300000, 0, 2, 0, 1.0f}};
    w.records16 = {2};
    w.soundEvents = 1;
    w.soundRecords = 1;
    w.texTransforms = {{1, 1}};
    for (auto& table : w.keyTracks)
        table = {1};
    w.paired = 1;
    return w;
}

class ModelFileTest : public ::testing::Test {
protected:
    void TearDown() override { ModelShutdown(); }

    std::u16string Write(const ModelFileWriter& writer, uint8_t type = 2) {
        const std::string path = m_dir.File("m" + std::to_string(m_next++) + ".mdl");
        EXPECT_TRUE(writer.WriteFile(path, type));
        return Testing::Wide(path);
    }
    std::string FailedLine(const std::u16string& name, uint32_t code) {
        return "Model: load failed on '" + Testing::Utf8(name.c_str()) + "' (" + std::to_string(code) + ")";
    }

    Testing::TempDir m_dir;
    Testing::LogCapture m_log;
    uint32_t m_next = 0;
};

}  // namespace

TEST_F(ModelFileTest, FullModelLoadsEverySection) {
    const std::u16string name = Write(FullModel());
    CModelGeometry* g = nullptr;
    CModelSkeleton* s = nullptr;
    ModelLoadFile(name.c_str(), &g, &s, nullptr);
    ASSERT_TRUE(g && s);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u) << (m_log.Lines().empty() ? "" : m_log.Lines()[0].text);
    EXPECT_EQ(g->m_geosets.Count(), 1u);
    EXPECT_EQ(g->m_geosets[0].vertexCount, 3u);
    EXPECT_EQ(g->m_collision.Count(), 1u);
    EXPECT_EQ(g->m_texPaths.count, 2u);
    EXPECT_STREQ(Testing::Utf8(g->m_texPaths.Get(1)).c_str(), "b.tex");
    // Transform indices 3 (geoset) and 2 (streak group) and the default emitter group.
    EXPECT_EQ(g->m_transformCount, 4u);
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
    EXPECT_EQ(g->m_emitterOrder[0], 1u);
    EXPECT_EQ(g->m_emitterOrdinal[1], 1u);
    EXPECT_EQ(g->m_emitterKinds[1], 0u);
    // Light animation key times became units.
    int32_t units;
    memcpy(&units, g->m_lightAnims.Ptr() + 24, 4);
    EXPECT_EQ(units, 50000);
    memcpy(&units, g->m_lightAnims.Ptr() + 24 + 7, 4);
    EXPECT_EQ(units, 25000);

    EXPECT_EQ(s->m_seqCount, 1u);
    EXPECT_EQ(s->m_sequences[0].id, 7u);
    EXPECT_EQ(s->m_sequences[0].markerCount, 2u);
    EXPECT_FLOAT_EQ(s->m_eventTimes[1], 2.0f);
    EXPECT_EQ(s->m_linkPointCount, 1u);
    EXPECT_EQ(s->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED, MODEL_SKELETON_FLAG_ANIMATED);
}

TEST_F(ModelFileTest, ConvertTexFlags) {
    const uint32_t cases[][2] = {{0x5, 0x9},  {0x3, 0},      {0x4, 0},         {0x801, 0x11},
                                 {0x1801, 0}, {0x40, 0x800}, {0x10, 0x200000}, {0x10001, 0x80000}};
    for (const auto& c : cases)
        EXPECT_EQ(ModelConvertTexFlags(c[0]), c[1]) << std::hex << c[0];
}

// One corruption per row, each caught with its own code; the object stays empty and cached.
TEST_F(ModelFileTest, ReaderErrorCodes) {
    struct Case {
        const char* what;
        uint32_t code;
        bool geometry;
        std::function<void(ModelFileWriter&)> corrupt;
    };
    auto patch = [](ModelFileWriter& w, uint32_t chunk, uint32_t offset, uint32_t size, uint32_t value) {
        w.patches.push_back({chunk, offset, size, value});
    };
    auto start = [](const ModelFileWriter& w, int section) { return w.GeometrySectionStarts()[section]; };
    const Case cases[] = {
        {"short geometry header", 3, true,
         [](auto& w) {
             w.cuts.push_back({4000, 83});
         }},
        {"geometry version", 6, true, [&](auto& w) { patch(w, 4000, 0, 4, 37); }},
        {"tiny geometry chunk", 6, true,
         [](auto& w) {
             w.cuts.push_back({4000, 3});
         }},
        {"bytes after the last section", 4, true,
         [](auto& w) {
             w.appends.push_back({4000, {0}});
         }},
        {"second mesh count", 4, true, [&](auto& w) { patch(w, 4000, 0x4E, 2, 1); }},
        {"streaks without groups", 4, true,
         [](auto& w) {
             w.streakGroups.clear();
             w.streakCount = 1;
         }},
        {"streak groups without streaks", 29, true, [](auto& w) { w.streakCount = 0; }},
        {"layered material count 255", 11, true, [&](auto& w) { patch(w, 4000, 0x18, 1, 255); }},
        {"texture layers do not add up", 11, true, [&](auto& w) { patch(w, 4000, start(w, 2) + 7, 1, 0); }},
        {"pixel shader 8", 11, true, [](auto& w) { w.layered[0].pixelShader = 8; }},
        {"array index below -3", 11, true, [](auto& w) { w.layered[0].layers[0].array = -4; }},
        {"hash on a special array", 11, true,
         [](auto& w) {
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
        {"lightning sums zero", 27, true, [](auto& w) { w.lightnings[0].sources = 0; }},
        {"geoset count 255", 14, true, [&](auto& w) { patch(w, 4000, 0x44, 4, 255); }},
        {"geoset without indices", 14, true,
         [](auto& w) {
             for (auto& level : w.geosets[0].indices)
                 level.clear();
         }},
        {"geoset material past the materials", 14, true, [](auto& w) { w.geosets[0].material = 2; }},
        {"geoset vertices short", 14, true, [](auto& w) { w.geosets[0].vertexCount = 4; }},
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
             w.cuts.push_back({4001, 87});
         }},
        {"skeleton version", 6, false, [&](auto& w) { patch(w, 4001, 0, 4, 1); }},
        {"cylinders short", 19, false, [&](auto& w) { patch(w, 4001, 0x14, 4, 100000); }},
        {"link points short", 9, false, [&](auto& w) { patch(w, 4001, 0x34, 4, 100000); }},
        {"link point bone", 9, false, [](auto& w) { w.linkPoints[0].bone = 1; }},
        {"link point track", 9, false, [](auto& w) { w.linkPoints[0].visTrack = 2; }},
        {"no bones", 12, false,
         [](auto& w) {
             w.bones.clear();
             w.linkPoints.clear();
         }},
        {"bones short", 12, false, [&](auto& w) { patch(w, 4001, 0x2C, 4, 1000); }},
        {"visibility tracks short", 17, false, [&](auto& w) { patch(w, 4001, 0x38, 4, 1000); }},
        {"events short", 23, false, [&](auto& w) { patch(w, 4001, 0x3C, 2, 60000); }},
        {"no sequences", 8, false, [](auto& w) { w.sequences.clear(); }},
        {"sequence events reversed", 8, false,
         [](auto& w) {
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
        ModelFileWriter w = FullModel();
        c.corrupt(w);
        const std::u16string name = Write(w);
        m_log.Clear();
        CModelGeometry* g = nullptr;
        CModelSkeleton* s = nullptr;
        ModelLoadFile(name.c_str(), &g, &s, nullptr);
        EXPECT_TRUE(m_log.Contains(FailedLine(name, c.code)))
            << (m_log.Lines().empty() ? "no log" : m_log.Lines()[0].text);
        if (c.geometry) {
            EXPECT_EQ(g->m_geosets.Count(), 0u);
            EXPECT_FALSE(g->HasParts());
            EXPECT_EQ(s->m_seqCount, 1u);
        } else {
            EXPECT_EQ(s->m_seqCount, 0u);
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
