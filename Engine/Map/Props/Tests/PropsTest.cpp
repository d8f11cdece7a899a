/*
 * Tests the props object's creation, import and setters, and the conversion of stripped chunks
 * into bloated ones. Most tests describe a chunk in a PropsChunkWriter, save it to bytes, pass
 * these to the import or the bloat, and then read the fields of the resulting object or the output
 * bytes at fixed offsets. Failure cases start from a good chunk and spoil one thing, so a
 * rejection can be traced to that edit. A ModelRecorder is set up first in each test and outlives
 * the props made in it, and every object that imports successfully is destroyed by its test.
 */
#include "Engine/Map/Props/Tests/PropsFixture.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>

using namespace PropsTesting;
using Testing::Bytes;
using Testing::PropsChunkWriter;

namespace {

// Three strings make 0 to 2 the valid indexes; 3 is the first one past the table. Texture records
// index this same table.
const std::u16string s_propNames = Names({u"tree.mdl", u"rock.mdl", u"bark.dds"});

float F32At(const Bytes& b, size_t at) {
    float v;
    // Copied bytewise because the record offsets need not be multiples of 4. There is no bounds
    // check, so the caller must know the offset lies inside the data.
    memcpy(&v, b.data() + at, 4);
    return v;
}

// A chunk of three props: a plain one with a footprint, one seen always, one keyed that keeps its
// fading; keys, texture names and path data.
PropsChunkWriter ThreeProps() {
    PropsChunkWriter w;
    w.props = {Prop(1000, 2000), Prop(3000, 4000, PROP_FLAG_ALWAYS, 1),
               Prop(5000, 6000, PROP_FLAG_KEEP_FADE)};
    w.props[0].footprint = {{1, 2}, {3, 4}};
    w.props[2].scale = 2.0f;
    w.props[2].radius = 300.0f;
    w.points = {{10, 20, 0, 0, 2, 0, 0}};
    w.owners = {0, 1};
    w.portals = {{1, 2}, {3, 4}};
    // Pairs of key and prop index. Key 77 is given twice, to props 0 and 1, so that the lookup has
    // a duplicate to choose from.
    w.keys = {{77, 0}, {78, 2}, {77, 1}};
    w.writeTextures = true;
    // Pairs of prop index and string index. Prop 1 gets string 2, bark.dds; index 9 is outside the
    // table on purpose, which the import accepts by leaving the name empty.
    w.textures = {{1, 2}, {2, 9}};
    return w;
}

}  // namespace

// The query radius is the view range in partition cells of 1536 units: 21504 / 1536 = 14 and 36864
// / 1536 = 24. Levels 0 and 1 share the short range, and the tested levels from 2 up share the
// long one.
TEST(PropsObject, ViewRangeFollowsTheDetailLevel) {
    ModelRecorder models;
    struct Case {
        uint32_t level;
        float range;
        uint32_t cells;
    } cases[] = {{0, 21504, 14}, {1, 21504, 14}, {2, 36864, 24}, {5, 36864, 24}};
    for (const Case& c : cases) {
        // The level is set before the object is created because creation is what picks the range
        // up.
        PropsSetDetailLevel(c.level);
        CProps* props = PropsCreate(MapRect());
        EXPECT_EQ(props->viewRange, c.range) << c.level;
        EXPECT_EQ(props->queryRadius, c.cells) << c.level;
        EXPECT_EQ(props->visLevel, 3u);
        EXPECT_EQ(props->visMode, 6u);
        EXPECT_EQ(props->frameCounter, 1u);
        EXPECT_EQ(props->reflectionSurface, models.surface);
        PropsDestroy(props);
    }
    // The detail level lives outside the props object and would carry over into the tests that run
    // after this one.
    PropsSetDetailLevel(1);
}

TEST(PropsObject, ImportReadsPropsKeysTexturesAndKeepsPathDataOnlyWhenAsked) {
    ModelRecorder models;
    const Bytes chunk = ThreeProps().SaveBloated();
    // The same chunk is imported twice. Everything but the three path data arrays must come out
    // alike, which shows that dropping the path data does not upset reading the sub-chunks around
    // it.
    for (bool keep : {false, true}) {
        CProps* props = Import(chunk, s_propNames, keep);
        ASSERT_NE(props, nullptr);
        ASSERT_EQ(PropsGetCount(props), 3u);
        const PropsProp* p0 = props->propArray[0];
        EXPECT_EQ(p0->position.x, 1000.0f);
        EXPECT_EQ(Narrow(p0->modelData->name), "tree.mdl");
        EXPECT_EQ(p0->footprintCount, 2u);
        EXPECT_EQ(props->footprintStore.At(p0->footprintStart)[1].y, 4.0f);
        EXPECT_EQ(p0->opacity, 1.0f);
        EXPECT_EQ(p0->fadeTimer, 1.5f);
        EXPECT_EQ(p0->stampA, -1);
        // A key sets flag 0x10 unless the prop has 0x4.
        EXPECT_EQ(p0->flags, PROP_FLAG_KEYED);
        // This prop has key 78, yet its flags stay as they were in the chunk, because the
        // keep-fade flag blocks the keyed one.
        EXPECT_EQ(props->propArray[2]->flags, PROP_FLAG_KEEP_FADE);
        EXPECT_EQ(props->propArray[1]->flags, PROP_FLAG_ALWAYS | PROP_FLAG_KEYED);
        // Duplicate keys are both kept; the first added is found.
        EXPECT_EQ(props->keyRecords.Count(), 3u);
        EXPECT_EQ(PropsFindByKey(props, 77), 0);
        EXPECT_EQ(PropsFindByKey(props, 78), 2);
        EXPECT_EQ(PropsFindByKey(props, 79), -1);
        // Texture names: a string index past the table gives none.
        EXPECT_EQ(Narrow(props->propArray[1]->textureName), "bark.dds");
        EXPECT_TRUE(props->propArray[2]->textureName.empty());
        // The prop seen always stays out of the partition.
        ASSERT_EQ(props->alwaysProps.Count(), 1u);
        EXPECT_EQ(props->alwaysProps[0], props->propArray[1]);
        EXPECT_TRUE(props->propArray[1]->cells.m_tags.Empty());
        EXPECT_EQ(props->collisionPoints.Count(), keep ? 1u : 0u);
        EXPECT_EQ(props->obstacleOwners.Count(), keep ? 2u : 0u);
        EXPECT_EQ(props->portalPoints.Count(), keep ? 2u : 0u);
        // Props share one model data record per file name.
        EXPECT_EQ(props->modelDataTable.size(), 2u);
        EXPECT_EQ(p0->modelData, props->propArray[2]->modelData);

        TArray<PropsPlacement> placements;
        PropsGetPlacements(props, &placements);
        ASSERT_EQ(placements.Count(), 3u);
        EXPECT_EQ(placements[0].key, 77u);
        EXPECT_EQ(placements[2].scale, 2.0f);
        EXPECT_EQ(placements[2].propIndex, 2u);
        PropsDestroy(props);
    }
}

// The cell rectangle holds its first cell and the one after its last, so the difference is the
// width in cells. Around x = 768, a radius of 200 spans 568 to 968, inside the cell from 0 to
// 1536. A radius of 1000 spans -232 to 1768: the left part falls off the map and the right part
// enters cell 1, which makes two.
TEST(PropsObject, PlacementRadiusIsTheChunksElse200) {
    ModelRecorder models;
    PropsChunkWriter w;
    // Cell rows count down from y = 24576; (768, 24576 - 768) is the middle of cell (0, 0).
    w.props = {Prop(768, 24576 - 768), Prop(768, 24576 - 768)};
    w.props[1].radius = 1000.0f;
    CProps* props = Import(w.SaveBloated(), s_propNames);
    ASSERT_NE(props, nullptr);
    const uint8_t* r0 = props->propArray[0]->cells.m_cellRect;
    const uint8_t* r1 = props->propArray[1]->cells.m_cellRect;
    EXPECT_EQ(r0[2] - r0[0], 1);  // 200 stays within the cell
    EXPECT_EQ(r1[2] - r1[0], 2);  // 1000 reaches the next one
    PropsDestroy(props);
}

// Versions 17 and 18 import, while their neighbours 16 and 19 and a wrong magic give null. The
// writer has no props here, so an accepted chunk yields a valid object with a count of 0, not
// null.
TEST(PropsObject, VersionsAndEmptyChunks) {
    ModelRecorder models;
    struct Case {
        uint32_t magic;
        uint8_t version;
        bool imports;
    } cases[] = {{PROPS_MAGIC, 17, true},
                 {PROPS_MAGIC, 18, true},
                 {PROPS_MAGIC, 19, false},
                 {PROPS_MAGIC, 16, false},
                 {PROPS_MAGIC + 1, 17, false}};
    for (const Case& c : cases) {
        PropsChunkWriter w;
        w.magic = c.magic;
        w.version = c.version;
        CProps* props = Import(w.SaveBloated(), s_propNames);
        EXPECT_EQ(props != nullptr, c.imports) << int(c.version);
        if (props) {
            EXPECT_EQ(PropsGetCount(props), 0u);
            PropsDestroy(props);
        }
    }
}

// Each case edits a fresh copy of the three-prop chunk, then cuts bytes off its end. Both the null
// result and the error line are required, so a silent failure does not pass.
TEST(PropsObject, BadChunksFailTheImportWithALogLine) {
    ModelRecorder models;
    struct Case {
        const char* what;
        void (*edit)(PropsChunkWriter*);
        size_t cut;  // bytes taken off the end
    } cases[] = {
        {"string index past the table", [](PropsChunkWriter* w) { w->props[0].name = 3; }, 0},
        {"position not finite", [](PropsChunkWriter* w) { w->props[0].position[1] = std::nanf(""); }, 0},
        {"up not finite", [](PropsChunkWriter* w) { w->props[0].up[0] = INFINITY; }, 0},
        {"forward not finite", [](PropsChunkWriter* w) { w->props[0].forward[2] = -INFINITY; }, 0},
        {"radius not finite", [](PropsChunkWriter* w) { w->props[0].radius = std::nanf(""); }, 0},
        {"scale 0", [](PropsChunkWriter* w) { w->props[0].scale = 0; }, 0},
        {"scale negative", [](PropsChunkWriter* w) { w->props[0].scale = -1; }, 0},
        {"scale 10000", [](PropsChunkWriter* w) { w->props[0].scale = 10000; }, 0},
        {"scale not a number", [](PropsChunkWriter* w) { w->props[0].scale = std::nanf(""); }, 0},
        {"footprint not finite", [](PropsChunkWriter* w) { w->props[0].footprint[0][1] = INFINITY; }, 0},
        {"key naming a prop past the chunk",
         [](PropsChunkWriter* w) {
             // The chunk has props 0 to 2, so index 3 is the first that names none.
             w->keys.push_back({5, 3});
         },
         0},
        {"texture record naming no prop",
         [](PropsChunkWriter* w) {
             // Here the prop index is what is wrong. That fails the import, whereas a bad string
             // index in a texture record merely leaves the prop without a texture.
             w->textures.push_back({3, 0});
         },
         0},
        {"no end", [](PropsChunkWriter* w) { w->writeEnd = false; }, 0},
        {"cut inside the end", [](PropsChunkWriter*) {}, 1},
        {"cut inside the texture records", [](PropsChunkWriter*) {}, 8},
    };
    for (const Case& c : cases) {
        PropsChunkWriter w = ThreeProps();
        c.edit(&w);
        Bytes chunk = w.SaveBloated();
        chunk.resize(chunk.size() - c.cut);
        // Created inside the loop so that each case counts its own errors and not those of the
        // case before.
        Testing::LogCapture log;
        EXPECT_EQ(Import(chunk, s_propNames), nullptr) << c.what;
        EXPECT_GE(log.Count(LOG_ERROR), 1u) << c.what;
    }
    // Counts that promise more than the chunk holds, also past 32 bits when multiplied out.
    const Bytes good = ThreeProps().SaveBloated();
    for (uint32_t tag : {1u, 2u, 3u}) {
        Bytes chunk = good;
        // Find the sub-chunk head by walking the heads from the props sub-chunk.
        size_t at = 5;
        // A head is one tag byte and a 4-byte size that does not include the head, so the next
        // head is 5 + size further on.
        for (uint32_t t = 0; t < tag; ++t) {
            uint32_t bytes;
            memcpy(&bytes, chunk.data() + at + 1, 4);
            at += 5 + bytes;
        }
        ASSERT_EQ(chunk[at], tag);
        const uint32_t huge = 0xFFFFFFFFu;
        // Overwrites the count right behind the head and leaves the size as it was, so the two
        // contradict each other.
        memcpy(chunk.data() + at + 5, &huge, 4);
        EXPECT_EQ(Import(chunk, s_propNames, true), nullptr) << tag;
    }
    // A props sub-chunk of count 0 still needs tags 1 to 4.
    PropsChunkWriter empty;
    Bytes chunk = empty.SaveBloated();
    // Keeps magic and version (5), the props head (5) and its 2-byte count, and nothing after
    // them.
    chunk.resize(5 + 5 + 2);
    EXPECT_EQ(Import(chunk, s_propNames), nullptr);
}

TEST(PropsObject, ColoursAreSharedAndTheAllZeroColourGetsAnEntry) {
    ModelRecorder models;
    PropsChunkWriter w;
    w.props = {Prop(100, 100), Prop(200, 200)};
    CProps* props = Import(w.SaveBloated(), s_propNames);
    ASSERT_NE(props, nullptr);
    const PropColor red = {0.5f, 1, 0, 1, 1};
    PropsSetColor(props, 0, red);
    PropsSetColor(props, 1, red);
    // The table starts with one entry, index 0, for props that have no colour set. Red becomes
    // entry 1 and both props share it.
    EXPECT_EQ(props->colorTable.Count(), 2u);
    EXPECT_EQ(props->propArray[0]->colorIndex, 1u);
    EXPECT_EQ(props->propArray[1]->colorIndex, 1u);
    // All zeros must not be taken for the unset entry 0: it gets an entry of its own, index 2.
    PropsSetColor(props, 0, PropColor{0, 0, 0, 0, 0});
    EXPECT_EQ(props->colorTable.Count(), 3u);
    EXPECT_EQ(props->propArray[0]->colorIndex, 2u);
    // Callbacks: context 0 means none; a context already registered is reused.
    PropsSetTextureCallback(props, 0, 9, nullptr);
    PropsSetTextureCallback(props, 1, 9, nullptr);
    // As with the colours, entry 0 stands for none. Context 9 is entry 1, and the second call
    // finds it instead of adding another.
    EXPECT_EQ(props->callbackTable.Count(), 2u);
    PropsSetTextureCallback(props, 1, 0, nullptr);
    EXPECT_EQ(props->propArray[1]->callbackIndex, 0u);
    // No model is built yet: nothing reached the model system, and the prop has no name.
    EXPECT_TRUE(models.calls.empty());
    EXPECT_EQ(PropsGetName(props, 0), nullptr);
    EXPECT_EQ(PropsGetModel(props, 0), nullptr);
    // There are two props, so 2 is the first index out of range.
    EXPECT_ASSERT(PropsGetName(props, 2), "propIndex < props->propArray.Count()");
    PropsDestroy(props);
}

TEST(PropsObject, DisplayModeStepsAndWraps) {
    ModelRecorder models;
    CProps* props = PropsCreate(MapRect());
    // A new object starts in mode 6, so the first step already wraps to 0. Seven steps reach 6 and
    // the eighth wraps again.
    const uint32_t expected[] = {0, 1, 2, 3, 4, 5, 6, 0};
    for (uint32_t step : expected) {
        PropsUpdateVisibility(props);
        EXPECT_EQ(PropsGetVisMode(props), step);
    }
    props->visMode = 7;
    EXPECT_ASSERT(PropsUpdateVisibility(props), "No valid case for switch variable 'props->visMode'");
    // Puts a valid mode back after the assert, so that the object is destroyed in a normal state.
    props->visMode = 6;
    PropsDestroy(props);
}

// ---- Bloat ----

namespace {

// Saves the writer's stripped records, converts them and copies the output into a Bytes for F32At.
// Success comes back through ok, separately from the bytes.
Bytes Bloat(const PropsChunkWriter& w, const std::u16string& names, bool* ok) {
    const Bytes stripped = w.SaveStripped();
    TArray<uint8_t> out;
    MsProgress progress;
    progress.Begin(1.0f);
    *ok = PropsBloat(uint32_t(stripped.size()), stripped.data(), names.c_str(), uint32_t(names.size()),
                     &progress, &out);
    return Bytes(out.begin(), out.end());
}

}  // namespace

// The expected scales fit 1/128 + byte * 255/32768. Byte 0 gives 0.0078125, which keeps the scale
// above the 0 that the import rejects; byte 128 gives 0.0078125 + 0.99609375 = 1.00390625; byte
// 255 gives about 1.992218.
TEST(PropsBloat, ScaleBytesAnglesAndFootprintsBecomeFloats) {
    ModelRecorder models;
    PropsChunkWriter w;
    w.version = 18;
    Testing::PropsStrippedProp a, b, c;
    a.position = {100, 200, -5};
    a.scale = 0;
    a.footprint = {{10, -20}, {-1, 1}};
    b.scale = 128;
    b.g = 64;
    c.scale = 255;
    c.flags = 0x21;
    w.stripped = {a, b, c};
    w.keys = {{5, 2}};
    w.writeTextures = true;
    w.textures = {{0, 1}};
    bool ok = false;
    const Bytes out = Bloat(w, s_propNames, &ok);
    ASSERT_TRUE(ok);
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(out[4], 17);  // always written as 17
    // Records start after magic, version, the head (5) and the count (2).
    const size_t r0 = 5 + 5 + 2, r1 = r0 + 48 + 16, r2 = r1 + 48;
    EXPECT_EQ(F32At(out, r0 + 38), 0.0078125f);
    EXPECT_EQ(F32At(out, r1 + 38), 1.00390625f);
    EXPECT_NEAR(F32At(out, r2 + 38), 1.9922180f, 1e-6f);
    // Angles 0: forward (0, 1, 0), up (0, 0, -1); heading 64: forward (1, 0, 0).
    const float expect[2][6] = {{0, 0, -1, 0, 1, 0}, {0, 0, -1, 1, 0, 0}};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(F32At(out, (k ? r1 : r0) + 14 + i * 4), expect[k][i], 1e-6f) << k << i;
    EXPECT_EQ(out[r2 + 46], 0x21);
    // Footprint bytes are signed offsets from the prop's position: 100 + 10 = 110, 200 - 20 = 180
    // and 100 - 1 = 99.
    EXPECT_EQ(F32At(out, r0 + 48), 110.0f);
    EXPECT_EQ(F32At(out, r0 + 52), 180.0f);
    EXPECT_EQ(F32At(out, r0 + 56), 99.0f);

    // The bloated chunk imports; its footprints are open points, the last ending its run.
    CProps* props = Import(out, s_propNames, true);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PropsGetCount(props), 3u);
    EXPECT_EQ(PropsFindByKey(props, 5), 2);
    EXPECT_EQ(Narrow(props->propArray[0]->textureName), "rock.mdl");
    ASSERT_EQ(props->collisionPoints.Count(), 2u);
    EXPECT_EQ(props->collisionPoints[0].flags, 0u);
    EXPECT_EQ(props->collisionPoints[1].flags, PROPS_POINT_ENDS_RUN);
    EXPECT_EQ(props->collisionPoints[1].x, 99.0f);
    PropsDestroy(props);
}

TEST(PropsBloat, BadStrippedChunksFail) {
    ModelRecorder models;
    struct Case {
        const char* what;
        void (*edit)(PropsChunkWriter*);
        size_t cut;
    } cases[] = {
        {"version 19", [](PropsChunkWriter* w) { w->version = 19; }, 0},
        {"key naming no prop",
         [](PropsChunkWriter* w) {
             // With a single prop, index 1 already names none.
             w->keys = {{1, 1}};
         },
         0},
        {"texture naming no prop",
         [](PropsChunkWriter* w) {
             w->writeTextures = true, w->textures = {{4, 0}};
         },
         0},
        {"string index past the table", [](PropsChunkWriter* w) { w->stripped[0].name = 7; }, 0},
        {"position not finite", [](PropsChunkWriter* w) { w->stripped[0].position[0] = INFINITY; }, 0},
        {"no end", [](PropsChunkWriter* w) { w->writeEnd = false; }, 0},
        {"cut inside the keys", [](PropsChunkWriter*) {}, 3},
        {"cut inside the footprint", [](PropsChunkWriter* w) { w->keys.clear(), w->writeEnd = false; }, 6},
    };
    for (const Case& c : cases) {
        PropsChunkWriter w;
        Testing::PropsStrippedProp p;
        p.footprint = {{1, 1}, {2, 2}};
        w.stripped = {p};
        w.keys = {{1, 0}};
        c.edit(&w);
        Bytes stripped = w.SaveStripped();
        stripped.resize(stripped.size() - c.cut);
        TArray<uint8_t> out;
        Testing::LogCapture log;
        // No progress object is passed, so the bloat has to cope with null here.
        EXPECT_FALSE(PropsBloat(uint32_t(stripped.size()), stripped.data(), s_propNames.c_str(),
                                uint32_t(s_propNames.size()), nullptr, &out))
            << c.what;
        EXPECT_GE(log.Count(LOG_ERROR), 1u) << c.what;
    }
}

TEST(PropsBloat, AModelMissingFromTheArchiveFailsTheBloatAfterItsLog) {
    ModelRecorder models;
    char16_t path[3];
    // Packs the file id into a short path. Its first two units become the table's only string,
    // followed by one zero to end the name and one to end the list.
    MakeArchiveFilePath(0x12345, path);
    std::u16string names(path, 2);
    names.push_back(0);
    names.push_back(0);
    PropsChunkWriter w;
    w.stripped = {Testing::PropsStrippedProp{}};
    // Starts as true so that the false checked below can only come from the bloat.
    bool ok = true;
    Testing::LogCapture log;
    Bloat(w, names, &ok);
    EXPECT_FALSE(ok);
    // The id is logged in hexadecimal, padded to eight digits.
    EXPECT_TRUE(log.Contains("Prop FileExists: 00012345"));
}
