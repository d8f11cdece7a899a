// The environment chunk and the per-frame blend, against chunks written from the chunk's tables
// and a recorder of what the environment hands to the device, post-processing and the wind.
#include "Base/Os/Clock.h"
#include "Base/Rtl/Time.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLayers.h"
#include "Testing/EnvChunkWriter.h"
#include "Testing/GrRecorder.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Testing::Bytes;
using Testing::ENV_NO_NAME;
using Testing::EnvChunkWriter;

constexpr float PI = 3.14159265358979f;
const Rect MAP_RECT = {-6144, -6144, 6144, 6144};

// Registers itself as the environment's output for its own lifetime, so the tests here declare it
// before the environment or map whose calls it records. It must still exist while EnvDestroy or
// MapClose runs, because they send a last fog and a reset. The vectors keep every call in order,
// so a test can count calls as well as read their values.
struct Recorder : IEnvOutput {
    struct Fog {
        uint32_t color;
        float start, end;
    };
    std::vector<Fog> fog;
    std::vector<std::pair<float, float>> haze;
    std::vector<Vec3> wind;
    uint32_t resets = 0;
    // The value -1 marks that post-processing has not been called yet.
    float ppIntensity = -1, ppTint = -1;
    uint32_t ppColor = 0;

    Recorder() { EnvSetOutput(this); }
    ~Recorder() override { EnvSetOutput(nullptr); }
    void SetFog(uint32_t color, float start, float end) override { fog.push_back({color, start, end}); }
    void SetHazeRange(float start, float end) override { haze.push_back({start, end}); }
    void PostProcSetDefault(float intensity, uint32_t) override { ppIntensity = intensity; }
    void PostProcSetColorBase(float tint, uint32_t color, float) override {
        ppTint = tint;
        ppColor = color;
    }
    void PostProcUpdate(float) override {}
    void PostProcResetParams() override { ++resets; }
    void ModelSetWind(const Vec3& w) override { wind.push_back(w); }
};

// Builds a whole environment from the writer's chunk. The chunk's bytes die when this returns, and
// a name list passed as a temporary dies at the end of the caller's statement, so later checks on
// names read the environment's own storage. An empty list goes in as null with a count of 0.
CEnvironment* Load(const EnvChunkWriter& w, const std::u16string& names = {}) {
    const Bytes chunk = w.Save();
    return EnvLoad(MAP_RECT, uint32_t(chunk.size()), chunk.data(), names.empty() ? nullptr : names.data(),
                   uint32_t(names.size()), nullptr);
}

// Two fog rows: row 1 differs from the global row 0 in every field.
EnvChunkWriter TwoFogRows() {
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    // Table 2 holds the fog rows. The distances of row 1 are three times those of row 0, so a
    // result shows at once which row it came from.
    w.tables[2] = {Testing::EnvFogRow({0x10, 0x20, 0x30}, 100, 1000, 50, 500),
                   Testing::EnvFogRow({0x30, 0x40, 0x50}, 300, 3000, 150, 1500)};
    return w;
}

// Checks how packed row fields become parameters. Byte fractions are in 256ths, so 128 reads as
// 0.5 and 64 as 0.25, and the cloud scale of 128 becomes 1 + 128 x 15 / 256 = 8.5. These values
// are exact in a float, which is why plain equality is enough for them; angles go through pi and
// need a tolerance.
TEST(EnvChunkTest, OneRowPerTableImportsTheGlobalRecordFromRowZero) {
    Recorder out;
    EnvChunkWriter w = EnvChunkWriter::OneRowEach(1);
    w.tables[0] = {Testing::EnvCloudRow(128, 64, 2000, 128, 32, 0)};
    // The numbers in braces are indices into the name list: 1 is sky0.dds and 2 is sun.dds, while
    // ENV_NO_NAME leaves a null name. The two 16-bit rotations are centred on 32768: 49152 gives
    // (49152 - 32768) / 32768 = 0.5 and 16384 gives -0.5.
    w.tables[5] = {Testing::EnvSkyRow(1, 128, {1, ENV_NO_NAME, ENV_NO_NAME, 2}, 64, 49152, 16384, 32, 128)};
    w.tables[6] = {
        Testing::EnvWaterRow(3, 0xff, -12.5f, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x11223344, 0x55667788)};
    // Angles are bytes of a full turn: 64 is a quarter turn. The last byte is the speed, where 128
    // / 256 of 1000 gives the 500 checked below.
    w.tables[7] = {Testing::EnvWindRow(64, 192, 128, 128)};
    w.sunAngle = 64;
    CEnvironment* env = Load(w, Testing::EnvNameList({u"clouds.dds", u"sky0.dds", u"sun.dds"}));
    ASSERT_NE(nullptr, env);
    const EnvParams& g = EnvGetGlobal(env);
    // The global record counts as overriding every group, so all bits are set whatever rows it was
    // read from.
    EXPECT_EQ(0xffffffffu, g.overrides);
    EXPECT_EQ(0.5f, g.cloudOpacity);
    EXPECT_EQ(0.25f, g.cloudAlphaFade);
    EXPECT_EQ(2000.0f, g.cloudHeight);
    EXPECT_EQ(1.0f + 128.0f * 15.0f / 256.0f, g.cloudScale);
    EXPECT_EQ(std::u16string(u"clouds.dds"), g.cloudTexture);
    EXPECT_EQ(std::u16string(u"sky0.dds"), g.skyTexture0);
    EXPECT_EQ(nullptr, g.skyTexture1);
    EXPECT_EQ(std::u16string(u"sun.dds"), g.sunSpriteTexture);
    EXPECT_EQ(0.5f, g.skyRotate1);
    EXPECT_EQ(-0.5f, g.skyRotate2);
    EXPECT_EQ(0.5f, g.hazeOffset);  // minor version 1: 16-byte rows
    EXPECT_EQ(3u, g.waterMode);
    // The row was written with flags 0xff; only the low three bits survive the import.
    EXPECT_EQ(7u, g.waterFlags);
    EXPECT_EQ(-12.5f, g.waterLevel);
    EXPECT_EQ(9.0f, g.waterValues[8]);
    EXPECT_EQ(0x55667788u, g.waterColor1);
    EXPECT_FLOAT_EQ(PI / 2, g.windAzimuth);
    EXPECT_FLOAT_EQ(-PI / 2, g.windElevation);  // 192: 3 pi / 2 - 2 pi
    EXPECT_EQ(500.0f, g.windSpeed);
    EXPECT_FLOAT_EQ(PI / 2, g.sunAngle);
    Vec3 sun;
    EnvGetSunDirection(env, &sun);
    // z points down, so at a quarter turn the sun's direction is straight down.
    EXPECT_NEAR(1.0f, sun.z, 1e-6f);
    EnvDestroy(env);
    // The name table is shared by all environments, so a name left behind here would also upset
    // the counts in other tests.
    EXPECT_EQ(0u, EnvNameTableSize());
}

TEST(EnvChunkTest, MinorVersionZeroReadsFifteenByteSkyRowsWithoutHazeOffset) {
    EnvChunkWriter w = EnvChunkWriter::OneRowEach(0);
    w.tables[5] = {
        Testing::EnvSkyRow(0, 0, {ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME}, 128, 0, 0, 0),
        Testing::EnvSkyRow(0, 255, {ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME}, 0, 0, 0, 0)};
    // The global record may name a row other than 0: row 1's scale byte of 255 must show up as 255
    // / 256, which also proves that the second row was found at the shorter stride.
    w.global[5] = 1;
    // An empty chunk yields no environment instead of an assertion.
    CEnvironment* env = EnvImport(0, nullptr, nullptr, 0);
    EXPECT_EQ(nullptr, env);
    const Bytes chunk = w.Save();
    env = EnvImport(uint32_t(chunk.size()), chunk.data(), nullptr, 0);
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(255.0f / 256.0f, EnvGetGlobal(env).innerDomeScale);
    EXPECT_EQ(0.0f, EnvGetGlobal(env).hazeOffset);
    EnvFree(env);
}

// Each case spoils one thing in a chunk that would otherwise import, and the import must return
// null and give back each name it had already acquired.
TEST(EnvChunkTest, BrokenChunksFailWholeAndKeepNoNames) {
    using Edit = void (*)(EnvChunkWriter&, Bytes&, std::u16string&);
    // An edit may change the writer, the saved bytes or the name list. Damage the writer cannot
    // express is done by saving inside the edit and then patching the bytes.
    struct Case {
        const char* what;
        Edit edit;
    };
    const Case cases[] = {
        {"signature", [](EnvChunkWriter& w, Bytes&, std::u16string&) { w.signature = 0x92991031; }},
        {"group past table", [](EnvChunkWriter& w, Bytes&, std::u16string&) { w.global[3] = 1; }},
        {"local group past table",
         [](EnvChunkWriter& w, Bytes&, std::u16string&) {
             // The last group index asks for row 5 of a table that has a single row.
             w.locals.push_back({{0, 0, 0, 0, 0, 0, 0, 5}});
         }},
        {"water mode 4", [](EnvChunkWriter& w, Bytes&,
                            std::u16string&) { w.tables[6] = {Testing::EnvWaterRow(4, 0, 0, {}, 0, 0)}; }},
        {"name past list", [](EnvChunkWriter& w, Bytes&,
                              std::u16string&) { w.tables[0] = {Testing::EnvCloudRow(0, 0, 0, 0, 0, 1)}; }},
        {"tag names no record",
         [](EnvChunkWriter& w, Bytes&, std::u16string&) {
             w.tags.push_back({7, 0, 0});
         }},
        {"polygon names no record",
         [](EnvChunkWriter& w, Bytes&, std::u16string&) {
             w.writePolygons = true;
             w.polygons.push_back({3, {{0, 0}, {1, 0}, {0, 1}}});
         }},
        {"non-finite water level",
         [](EnvChunkWriter& w, Bytes&, std::u16string&) {
             w.tables[6] = {Testing::EnvWaterRow(0, 0, std::numeric_limits<float>::quiet_NaN(), {}, 0, 0)};
         }},
        {"polygon point far outside any map",
         [](EnvChunkWriter& w, Bytes&, std::u16string&) {
             // The record is added so that the polygon's index 0 is valid and only the coordinate
             // can cause the failure. 3e38 is a finite float, but its square overflows to
             // infinity, so a mere finiteness check on the points would let it through to the
             // radius.
             w.locals.push_back({});
             w.writePolygons = true;
             w.polygons.push_back({0, {{0, 0}, {3e38f, 0}, {0, 1}}});
         }},
        {"truncated polygon",
         [](EnvChunkWriter& w, Bytes& b, std::u16string&) {
             w.locals.push_back({});
             w.writePolygons = true;
             w.polygons.push_back({0, {{0, 0}, {1, 0}, {0, 1}}});
             b = w.Save();
             // Removes five bytes from just before the last one. The closing byte stays in place,
             // so the failure has to come from reading the polygon and not from a missing end.
             b.erase(b.end() - 6, b.end() - 1);
         }},
        {"stray byte after tags",
         [](EnvChunkWriter& w, Bytes& b, std::u16string&) {
             b = w.Save();
             // Puts 13 where the end tag was and appends 255, so the reader meets an unexpected
             // byte after the last tag.
             b.back() = 13;
             b.push_back(255);
         }},
        {"no end tag", [](EnvChunkWriter& w, Bytes& b, std::u16string&) { b = w.Save(), b.pop_back(); }},
        {"version 17", [](EnvChunkWriter& w, Bytes& b, std::u16string&) { b = w.Save(), b[4] = 17; }},
        {"unterminated name",
         [](EnvChunkWriter& w, Bytes&, std::u16string& names) {
             w.tables[0] = {Testing::EnvCloudRow(0, 0, 0, 0, 0, 0)};
             // The count passed on is the string's size, which leaves out the terminator, so the
             // name runs to the end of the list without a zero inside it.
             names = u"clouds.dds";
         }},
    };
    Testing::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvChunkWriter w = EnvChunkWriter::OneRowEach();
        // With this name held, a chunk that fails late has something to release; without it the
        // table would be empty even if the failure path forgot its names.
        w.tables[4] = {Testing::EnvExtraRow(0)};  // the global record holds a name
        Bytes bytes;
        std::u16string names = Testing::EnvNameList({u"extra.txt"});
        c.edit(w, bytes, names);
        // Edits that only touched the writer or the names leave the bytes empty, so the chunk is
        // saved here, after the edit.
        if (bytes.empty())
            bytes = w.Save();
        EXPECT_EQ(nullptr,
                  EnvImport(uint32_t(bytes.size()), bytes.data(), names.data(), uint32_t(names.size())));
        EXPECT_EQ(0u, EnvNameTableSize());
    }
    const Bytes good = EnvChunkWriter::OneRowEach().Save();
    // Every proper prefix of a good chunk must fail, from no bytes at all to one byte short, so
    // each read has to check what is left.
    for (uint32_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(nullptr, EnvImport(cut, good.data(), nullptr, 0)) << cut;
}

TEST(EnvChunkTest, EndTagMayFollowTagsAndPolygonsSetTheCircle) {
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    w.locals.resize(2);
    w.locals[0].x = 10;
    w.locals[0].y = -20;
    // 70000 squared is 4,900,000,000, above the 32-bit limit of 4,294,967,295; an integer square
    // would wrap.
    w.locals[0].inner = 70000;  // squared as a float, never in 32 bits
    w.locals[0].outer = 100000;
    // A tag is its number, the record's index and the disabled flag. Index 0xffff means the global
    // record, and is stored widened as 0xffffffff.
    w.tags = {{5, 0, 1}, {6, 0xffff, 0}};
    w.writePolygons = true;
    // Two polygons name record 1; their points are appended to one outline of four. The polygon
    // for record 0 has no points.
    w.polygons = {{1, {{0, 0}, {100, 0}}}, {1, {{100, 100}, {0, 100}}}, {0, {}}};
    const Bytes chunk = w.Save();
    CEnvironment* env = EnvImport(uint32_t(chunk.size()), chunk.data(), nullptr, 0);
    ASSERT_NE(nullptr, env);
    ASSERT_EQ(2u, env->envArray.Count());
    const EnvRecord& circle = *env->envArray[0];
    // A local record whose rows are all the same as the global record's overrides nothing.
    EXPECT_EQ(0u, circle.params.overrides);
    EXPECT_EQ(10.0f, circle.params.x);  // a polygon of no points keeps the circle
    EXPECT_EQ(4.9e9f, circle.params.innerSq);
    EXPECT_EQ(1e10f, circle.params.outerSq);
    ASSERT_NE(nullptr, circle.tag);
    EXPECT_EQ(1u, circle.tag->disabled);
    EXPECT_EQ(0xffffffffu, env->envGlobal.tag->envIndex);
    const EnvRecord& poly = *env->envArray[1];
    EXPECT_EQ(4u, poly.polygon.Count());
    EXPECT_EQ(50.0f, poly.params.x);
    EXPECT_EQ(50.0f, poly.params.y);
    // The polygon's circle is centred at (50, 50) and reaches the corners: 50^2 + 50^2 = 5000,
    // kept squared.
    EXPECT_EQ(5000.0f, poly.params.outerSq);
    EnvFree(env);
}

// The list spells one name in two ways, and two environments load it. All of them must share one
// table entry, whose count tells how many parameters hold it.
TEST(EnvNamesTest, NamesAreInternedIgnoringCaseAndReleasedWithTheEnvironment) {
    Recorder out;
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    w.tables[0].push_back(Testing::EnvCloudRow(0, 0, 0, 0, 0, 1));
    w.tables[4] = {Testing::EnvExtraRow(0)};
    w.locals.push_back({{1}});
    const std::u16string names = Testing::EnvNameList({u"Cloud.dds", u"CLOUD.DDS"});
    CEnvironment* a = Load(w, names);
    CEnvironment* b = Load(w, names);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(1u, EnvNameTableSize());
    // These compare pointers, not text: interning makes equal names the same pointer.
    EXPECT_EQ(EnvGetGlobal(a).extraName, a->envArray[0]->params.cloudTexture);
    EXPECT_EQ(EnvGetGlobal(a).extraName, EnvGetGlobal(b).extraName);
    // the global record's extra name, and the local's copy of it plus its own cloud texture
    EXPECT_EQ(6u, EnvNameCount(u"cloud.DDS"));
    EnvDestroy(a);
    // Each environment held three references, so destroying one takes the count from 6 to 3 and
    // leaves the other's names valid.
    EXPECT_EQ(3u, EnvNameCount(u"cloud.dds"));
    EnvDestroy(b);
    EXPECT_EQ(0u, EnvNameTableSize());
    // Releasing a name that is not in the table is a caller's error and asserts.
    EXPECT_ASSERT(EnvNameRelease(u"absent"), "obj");
}

TEST(EnvBlendTest, WithoutLocalRecordsTheGlobalBlockRulesAndDefaultFogIsNotBlue) {
    Recorder out;
    CEnvironment* env = EnvCreate(MAP_RECT);
    // Creation already sends the default fog, so the update below has nothing new to send and the
    // count stays at 1.
    ASSERT_EQ(1u, out.fog.size());
    EXPECT_EQ(0xFF608080u, out.fog[0].color);
    EnvUpdate(env, nullptr, 0.1f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    ASSERT_EQ(1u, env->skySelect.Count());
    // Index -1 stands for the global record in a selection.
    EXPECT_EQ(-1, env->skySelect[0].index);
    EXPECT_EQ(1.0f, env->skySelect[0].weight);
    EXPECT_EQ(-1, env->cloudSelect[0].index);
    // Compares bytes, name pointers included: with no local record in reach, the current block
    // must be an exact copy of the global one, untouched by any rounding of a blend.
    EXPECT_EQ(0, memcmp(&EnvGetGlobal(env), &EnvGetCurrent(env), sizeof(EnvParams)));
    EXPECT_EQ(1u, out.fog.size());  // nothing changed
    EnvLightParams light;
    EnvGetLightParams(env, &light);
    EXPECT_EQ(0x80, light.sunColor[0]);  // blue is the smallest: yellow
    EXPECT_EQ(0xff, light.sunColor[2]);
    EXPECT_EQ(0xFF608080u, EnvGetFogColor(env));
    EnvDestroy(env);
    // Destruction sends a fog of colour 0 and resets post-processing once, so the last
    // environment's look does not linger.
    EXPECT_EQ(0u, out.fog.back().color);
    EXPECT_EQ(1u, out.resets);
}

// The focus (5, 5) lies within both inner radii, so each record weighs 1 and is scaled to 0.5. Fog
// start is then (300 + 500) / 2 = 400, fog end (3000 + 5000) / 2 = 4000, and the first colour byte
// (0x30 + 0x50) / 2 = 0x40.
TEST(EnvBlendTest, TwoFullRecordsGiveTheirMeanAndHalfSelections) {
    Recorder out;
    EnvChunkWriter w = TwoFogRows();
    w.tables[2].push_back(Testing::EnvFogRow({0x50, 0x60, 0x70}, 500, 5000, 250, 2500));
    w.tables[5].push_back(
        Testing::EnvSkyRow(0, 200, {ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME}, 0, 0, 0, 0));
    w.locals.push_back({{0, 0, 1, 0, 0, 1, 0, 0}, 0, 0, 1000, 2000});
    w.locals.push_back({{0, 0, 2, 0, 0, 0, 0, 0}, 10, 0, 1000, 2000});
    CEnvironment* env = Load(w);
    ASSERT_NE(nullptr, env);
    // Drops what loading sent, so the counts below belong to the updates alone.
    out.fog.clear();
    out.haze.clear();
    EnvUpdate(env, nullptr, 0.1f, Vec3{5, 5, 0}, Vec3{1, 0, 0});
    const EnvParams& n = EnvGetCurrent(env);
    EXPECT_EQ(400.0f, n.fogStart);
    EXPECT_EQ(4000.0f, n.fogEnd);
    EXPECT_EQ(0x40, n.fogColor[0]);
    EXPECT_EQ(0x60, n.fogColor[2]);
    // the sky group: record 0's row 1 and the global row for record 1
    EXPECT_EQ(100.0f / 256.0f, n.innerDomeScale);
    ASSERT_EQ(2u, env->skySelect.Count());
    EXPECT_EQ(0.5f, env->skySelect[0].weight);
    EXPECT_EQ(0.5f, env->skySelect[1].weight);
    EXPECT_EQ(1u, env->cloudSelect.Count());  // neither overrides clouds: both on the global key
    EXPECT_EQ(1.0f, env->cloudSelect[0].weight);
    ASSERT_EQ(1u, out.fog.size());
    EXPECT_EQ(4000.0f, out.fog[0].end);
    ASSERT_EQ(1u, out.haze.size());
    // The haze start is (150 + 250) / 2 = 200 and is handed to the output negated.
    EXPECT_EQ(-200.0f, out.haze[0].first);
    // Repeating the same update must send neither fog nor haze again.
    EnvUpdate(env, nullptr, 0.1f, Vec3{5, 5, 0}, Vec3{1, 0, 0});
    EXPECT_EQ(1u, out.fog.size());
    EXPECT_EQ(1u, out.haze.size());
    EnvDestroy(env);
}

// Circle weights fall off in squared distances: for radii 10 and 20 at distance 15 the weight is
// (400 - 225) / (400 - 100) = 175 / 300. The outer edge itself still reaches, with weight 0, and
// beyond it the record does not.
TEST(EnvBlendTest, WeightsAtTheEdgesOfCirclesAndPolygons) {
    struct Case {
        float inner, outer, distance;
        bool reaches;
        float weight;
    };
    const Case cases[] = {
        {10, 20, 5, true, 1},  {10, 20, 15, true, 175.0f / 300.0f},
        {10, 20, 20, true, 0}, {10, 20, 20.01f, false, 0},
        {20, 20, 20, true, 0},  // equal radii at the edge: weight 0, never 0 / 0
    };
    for (const Case& c : cases) {
        EnvRecord r;
        r.params = EnvDefaults();
        r.params.innerSq = c.inner * c.inner;
        r.params.outerSq = c.outer * c.outer;
        float w = -1;
        EXPECT_EQ(c.reaches, EnvRecordWeight(r, Vec2{c.distance, 0}, &w)) << c.distance;
        if (c.reaches) {
            EXPECT_FLOAT_EQ(c.weight, w) << c.distance;
        }
    }
    EnvRecord poly;
    poly.params = EnvDefaults();
    const Vec2 square[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    poly.polygon.Append(square, 4);
    float w = 0;
    // With an inner distance of 0 a polygon has full weight right up to its edge.
    EXPECT_TRUE(EnvRecordWeight(poly, Vec2{1, 1}, &w));
    EXPECT_EQ(1.0f, w);
    // The weight now grows with the squared distance from the nearest edge: at (10, 50) that is
    // 10, so 100 / 400 = 0.25. A point outside does not reach at all.
    poly.params.innerSq = 400;
    EXPECT_TRUE(EnvRecordWeight(poly, Vec2{10, 50}, &w));
    EXPECT_EQ(0.25f, w);
    EXPECT_FALSE(EnvRecordWeight(poly, Vec2{-1, 50}, &w));
}

TEST(EnvBlendTest, DominantWaterNeedsAStrictlyLargerWeightAndDisabledTagsDropOut) {
    Recorder out;
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    // The three rows differ in mode and level, so either value tells which record won: row 1 is
    // mode 2 at -5, row 2 is mode 3 at -9.
    w.tables[6] = {Testing::EnvWaterRow(1, 0, 0, {}, 0, 0), Testing::EnvWaterRow(2, 0, -5, {}, 0, 0),
                   Testing::EnvWaterRow(3, 0, -9, {}, 0, 0)};
    w.locals.push_back({{0, 0, 0, 0, 0, 0, 1, 0}, 0, 0, 1000, 2000});
    w.locals.push_back({{0, 0, 0, 0, 0, 0, 2, 0}, 0, 0, 1000, 2000});
    w.tags = {{9, 1, 0}};
    CEnvironment* env = Load(w);
    ASSERT_NE(nullptr, env);
    EnvUpdate(env, nullptr, 0, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    EXPECT_EQ(2u, EnvGetWaterMode(env));  // equal weights: the first keeps it
    EXPECT_EQ(-5.0f, EnvGetWaterLevel(env));
    // Disables record 1 through its tag. Record 0 is then the only one left, so the mode stays 2.
    env->tags[0]->disabled = 1;
    EnvUpdate(env, nullptr, 0, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    EXPECT_EQ(2u, EnvGetWaterMode(env));
    env->tags[0]->disabled = 0;
    env->envArray[0]->tag = nullptr;
    env->envArray[1]->params.innerSq = 1e7f;  // closer to 1 at the focus than record 0? both 1 here
    env->envArray[0]->params.innerSq = 0;
    // At distance 100 record 1 is inside its inner radius and weighs 1, while record 0 weighs (4e6
    // - 1e4) / 4e6 = 0.9975. That small lead is enough to change the dominant water.
    EnvUpdate(env, nullptr, 0, Vec3{100, 0, 0}, Vec3{1, 0, 0});
    EXPECT_EQ(3u, EnvGetWaterMode(env));
    EnvDestroy(env);
}

TEST(EnvSkyTest, SelectionKeepsTheTwoHeaviestAndRebuildsOnlyWhenItsRecordsChange) {
    Recorder out;
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    w.tables[5].push_back(
        Testing::EnvSkyRow(0, 1, {ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME}, 0, 0, 0, 0));
    // The records stand 20 units apart along x from -3000, with an outer radius of 40, so none of
    // them reaches the focus points at -5000 and 5000 unless it is moved below.
    for (uint32_t i = 0; i < 300; ++i)
        w.locals.push_back({{0, 0, 0, 0, 0, 1, 0, 0}, int32_t(i) * 20 - 3000, 0, 1, 40});
    w.locals[256].x = 5000;  // record 256 folds onto record 0 in a byte-wise key
    w.locals[256].inner = 1000;
    w.locals[256].outer = 2000;
    w.locals[0].x = 5000;
    w.locals[0].inner = 1000;
    w.locals[0].outer = 2000;
    w.locals[1].x = 5010;
    w.locals[1].inner = 0;
    w.locals[1].outer = 2000;
    CEnvironment* env = Load(w);
    ASSERT_NE(nullptr, env);
    EnvUpdate(env, nullptr, 0, Vec3{-5000, 0, 0}, Vec3{1, 0, 0});
    // The first update finds an empty key, so even the global record alone counts as a change.
    EXPECT_TRUE(env->skyRebuild);
    ASSERT_EQ(1u, env->skySelect.Count());
    EXPECT_EQ(-1, env->skySelect[0].index);
    EnvUpdate(env, nullptr, 0, Vec3{-5000, 0, 0}, Vec3{1, 0, 0});
    EXPECT_FALSE(env->skyRebuild);
    // records 0 and 256 at weight 1, record 1 at 1 - d^2 / outer^2: three cut to the two heaviest
    EnvUpdate(env, nullptr, 0, Vec3{5000, 0, 0}, Vec3{1, 0, 0});
    ASSERT_EQ(2u, env->skySelect.Count());
    // A sum of 256 and a product of 0 can only be records 0 and 256, in either order. Record 1
    // loses narrowly, with 1 - 100 / 4e6 = 0.999975, and the remaining two are scaled back to a
    // sum of 1.
    EXPECT_EQ(256, env->skySelect[0].index + env->skySelect[1].index);
    EXPECT_EQ(0, env->skySelect[0].index * env->skySelect[1].index);
    EXPECT_FLOAT_EQ(0.5f, env->skySelect[0].weight);
    EXPECT_TRUE(env->skyRebuild);
    EnvFade(env, 1, 1, 0);  // nothing copied without such a tag; logs only
    // Setting the key to this marker forces a rebuild although the selected records have not
    // changed.
    env->skyKey.Clear();
    env->skyKey.Add(ENV_SELECT_REBUILD);
    EnvUpdate(env, nullptr, 0, Vec3{5000, 0, 0}, Vec3{1, 0, 0});
    EXPECT_TRUE(env->skyRebuild);
    EnvDestroy(env);
}

// Keys are the selected indices themselves: a folded key would take {r, -1} for {-1} and record
// 256 for record 0, and keep stale materials after such a jump.
TEST(EnvSkyTest, SelectionKeysCompareTheSelectedIndices) {
    // Gives the key before the cut, the records now selected, and whether that must cause a
    // rebuild. The order of the indices counts, so {3, 7} and {7, 3} differ.
    struct Case {
        std::vector<int32_t> key, selected;
        bool rebuild;
    } const cases[] = {
        {{0}, {256}, true},        {{-1}, {5, -1}, true}, {{5, -1}, {-1}, true}, {{3, 7}, {7, 3}, true},
        {{5, -1}, {5, -1}, false}, {{256}, {256}, false}, {{-2}, {-1}, true},
    };
    for (const Case& c : cases) {
        TArray<int32_t> key;
        for (int32_t k : c.key)
            key.Add(k);
        TArray<EnvSelection> select;
        float weight = 1;
        // Halving gives 0.5, then 0.25, so the list is already in order of weight and the cut has
        // no reason to move its entries.
        for (int32_t i : c.selected)
            select.Add(EnvSelection{i, weight /= 2});
        EXPECT_EQ(c.rebuild, EnvSelectionCut(&select, &key)) << c.key[0] << " " << c.selected[0];
        // The cut also stores the selected indices as the new key, which makes the next identical
        // selection report no rebuild.
        ASSERT_EQ(c.selected.size(), key.Count());
        for (uint32_t i = 0; i < key.Count(); ++i)
            EXPECT_EQ(c.selected[i], key[i]);
    }
}

TEST(EnvCloudsTest, MasksTakeFiveHeightsAndTheSixthLogs) {
    Recorder out;
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    // The global record uses height 1000, and the loop adds heights 1000 to 6000. That makes six
    // distinct heights with a fade, one more than the masks allow.
    w.tables[0] = {Testing::EnvCloudRow(0, 128, 1000, 0, 0, 0)};
    for (uint32_t h = 1; h <= 6; ++h)
        w.tables[0].push_back(Testing::EnvCloudRow(0, 128, 1000 * h, 0, 128, 0));
    w.tables[0].push_back(Testing::EnvCloudRow(0, 0, 9000, 0, 0, 0));  // no fade: no mask
    for (uint16_t row = 1; row <= 7; ++row)
        w.locals.push_back({{row}, 0, 0, 10, 20});
    CEnvironment* env = Load(w, Testing::EnvNameList({u"c.dds"}));
    ASSERT_NE(nullptr, env);
    Testing::LogCapture log;
    TArray<const EnvRecord*> made;
    EnvCloudsAssignMasks(env, &made);
    ASSERT_EQ(5u, made.Count());  // the global record's 1000 is shared by row 1
    EXPECT_EQ(&env->envGlobal, made[0]);
    EXPECT_EQ(5000.0f, env->cloudMaskHeights[4]);
    EXPECT_TRUE(log.Contains("Maps can have a maximum of 5 cloud alpha textures."));
    // Assigning masks marks the clouds for a rebuild, so the next update remakes them even if the
    // selection is the same.
    EXPECT_EQ(ENV_SELECT_REBUILD, env->cloudKey[0]);
    // alpha over the heights: H 1000, fade 0.25 gives T 500
    EXPECT_EQ(1.0f, EnvCloudMaskAlpha(500, 1000, 0.25f));
    // Between the two heights the alpha is linear: (1000 - 750) / (1000 - 500) = 0.5. It stays at
    // 1 up to 500 and at 0 beyond 1000.
    EXPECT_EQ(0.5f, EnvCloudMaskAlpha(750, 1000, 0.25f));
    EXPECT_EQ(0.0f, EnvCloudMaskAlpha(5000, 1000, 0.25f));
    // the selection's clouds scroll with the wind at the selected records' speed
    EnvUpdate(env, nullptr, 2.0f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    EXPECT_TRUE(env->cloudRebuild);
    // All seven local records weigh 1 at the origin, but only two cloud layers are kept.
    EXPECT_EQ(2u, env->cloudSelect.Count());
    EXPECT_FLOAT_EQ(0.5f * 2.0f * 0.01f, env->cloudScroll.x);  // wind (1, 0, 0), speed 0.5
    EXPECT_EQ(0.0f, env->cloudScroll.y);
    EnvDestroy(env);
}

TEST(EnvFadeTest, FadeCopiesTaggedParametersAndKeepsNameCounts) {
    Recorder out;
    EnvChunkWriter w = TwoFogRows();
    w.tables[0].push_back(Testing::EnvCloudRow(0, 0, 0, 0, 0, 0));
    w.locals.push_back({{1, 0, 1, 0, 0, 0, 0, 0}, 0, 0, 10, 20});
    w.locals.push_back({{0, 0, 0, 0, 0, 0, 0, 0}, 500, 500, 10, 20});
    // Tag 1 is on record 0, tag 2 on record 1 and tag 3 on the global record. EnvFade takes the
    // target's tag first, then the source's.
    w.tags = {{1, 0, 0}, {2, 1, 0}, {3, 0xffff, 0}};
    CEnvironment* env = Load(w, Testing::EnvNameList({u"c.dds"}));
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(1u, EnvNameCount(u"c.dds"));
    Testing::LogCapture log;
    EnvFade(env, 2, 77, 3.0f);
    EXPECT_TRUE(log.Contains("EnvFade() could not find tagged environment 77"));
    // A missing source leaves the keys alone, so a failed fade causes no rebuild.
    EXPECT_EQ(0u, env->skyKey.Count());
    EnvFade(env, 2, 1, 3.0f);  // record 1 takes record 0's parameters, keeps its place
    const EnvParams& r1 = env->envArray[1]->params;
    EXPECT_EQ(3000.0f, r1.fogEnd);
    EXPECT_EQ(500.0f, r1.x);
    EXPECT_EQ(0u, r1.overrides);
    // The copied block brings a second holder of the cloud texture, so the count must rise to 2;
    // otherwise destroying both records would release it once too often.
    EXPECT_EQ(2u, EnvNameCount(u"c.dds"));
    ASSERT_EQ(1u, env->skyKey.Count());
    // The selected indices do not change in a fade, only the parameters behind them. The keys are
    // therefore overwritten with the marker, or the next update would keep the old materials.
    EXPECT_EQ(ENV_SELECT_REBUILD, env->skyKey[0]);
    EXPECT_EQ(ENV_SELECT_REBUILD, env->cloudKey[0]);
    EnvFade(env, 99, 1, 0);  // no target: the global record takes it
    EXPECT_EQ(3000.0f, EnvGetGlobal(env).fogEnd);
    // The global record takes the source's values but keeps all its override bits.
    EXPECT_EQ(0xffffffffu, EnvGetGlobal(env).overrides);
    EnvFade(env, 2, 3, 0);  // a source tag on the global record copies the global record
    // Record 1 already held this name and receives it again from the global record, so the count
    // stays at 3: one each for the global record and the two local ones.
    EXPECT_EQ(3u, EnvNameCount(u"c.dds"));
    EnvDestroy(env);
    EXPECT_EQ(0u, EnvNameTableSize());
}

TEST(EnvFogTest, FogScaleAndDistance) {
    Recorder out;
    EnvChunkWriter w = TwoFogRows();
    CEnvironment* env = Load(w);
    ASSERT_NE(nullptr, env);
    // The global row's fog ends at 1000, so this scale would give 50, but both results below are
    // 100, a lower limit.
    EnvSetFogScale(0.05f);
    EnvUpdate(env, nullptr, 0, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    EXPECT_FLOAT_EQ(100.0f, EnvGetFogDistance(env));
    EXPECT_FLOAT_EQ(100.0f, out.fog.back().end);
    EnvSetFogScale(2.0f);
    EnvUpdate(env, nullptr, 0, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    // At scale 2 the fog ends at 2000, while the distance reported is 2500, a quarter beyond it.
    EXPECT_FLOAT_EQ(2500.0f, EnvGetFogDistance(env));
    EXPECT_FLOAT_EQ(2000.0f, out.fog.back().end);
    // The scale belongs to no environment and outlives this one, so it is put back for later
    // tests.
    EnvSetFogScale(1.0f);
    EnvDestroy(env);
}

TEST(EnvWindTest, WindIsSentOnlyWhenItSwingsOrChanges) {
    Recorder out;
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    // Row 0 has no wind, row 1 a steady wind of 500 at a quarter turn, and row 2 a gust with speed
    // 0. The two local records are too far apart to blend.
    w.tables[7] = {Testing::EnvWindRow(0, 0, 0, 0), Testing::EnvWindRow(64, 0, 0, 128),
                   Testing::EnvWindRow(0, 0, 128, 0)};
    w.locals.push_back({{0, 0, 0, 0, 0, 0, 0, 1}, 0, 0, 100, 200});
    w.locals.push_back({{0, 0, 0, 0, 0, 0, 0, 2}, 3000, 3000, 100, 200});
    CEnvironment* env = Load(w);
    ASSERT_NE(nullptr, env);
    // This point is about 1414 units from the first record and 2828 from the second, both beyond
    // the outer radius of 200, so the windless global record rules.
    EnvUpdate(env, nullptr, 0.1f, Vec3{1000, 1000, 0}, Vec3{1, 0, 0});
    EXPECT_TRUE(out.wind.empty());  // gust 0 and nothing changed
    EnvUpdate(env, nullptr, 0.1f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    ASSERT_EQ(1u, out.wind.size());
    EXPECT_NEAR(0.0f, out.wind[0].x, 1e-3f);
    EXPECT_NEAR(500.0f, out.wind[0].y, 1e-3f);
    EXPECT_FLOAT_EQ(500.0f / 800.0f, EnvGetWindStrength(env));
    // The wind is steady and unchanged, so nothing is sent a second time.
    EnvUpdate(env, nullptr, 0.1f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    EXPECT_EQ(1u, out.wind.size());
    EnvUpdate(env, nullptr, 0.1f, Vec3{3000, 3000, 0}, Vec3{1, 0, 0});
    EnvUpdate(env, nullptr, 0.1f, Vec3{3000, 3000, 0}, Vec3{1, 0, 0});
    ASSERT_EQ(3u, out.wind.size());  // a swinging wind is sent every frame
    EXPECT_EQ(0.0f, out.wind[2].x);  // speed 0: no wind
    EXPECT_EQ(0.0f, out.wind[2].y);
    EnvDestroy(env);
}

}  // namespace

namespace {

TEST(MapEnvironmentTest, TheDefaultMapBlendsItsEnvironmentAndSweepsItsVisibility) {
    Testing::PropScope scope;
    Recorder out;
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    Vec3 dir;
    MapUpdate(0.1f, Vec3{0, 0, -1000}, Vec3{0, 1000, 0}, Vec3{0, 0, -1}, &dir);
    MapUpdate(0.1f, Vec3{0, 0, -1000}, Vec3{0, 1000, 0}, Vec3{0, 0, -1}, &dir);
    EnvLightParams light;
    MapGetEnvironmentParams(0, &light);
    EXPECT_EQ(0x80, light.sunColor[0]);
    EXPECT_EQ(0xff, light.sunColor[2]);
    const uint32_t* end = nullptr;
    const uint32_t* list = MapGetVisList(1, 4, &end);
    // The list is a range of words ending at the returned pointer; each word is a set of bits,
    // combined below to show that something is visible.
    EXPECT_EQ(25, end - list);
    uint32_t any = 0;
    for (const uint32_t* w = MapGetVisList(0, 0, &end); w != end; ++w)
        any |= *w;
    EXPECT_NE(0u, any);
    Testing::LogCapture log;
    MapFadeEnvironment(1, 2, 0.5f);
    EXPECT_TRUE(log.Contains("EnvFade() could not find tagged environment 2"));
    MapClose();
    // Closing the map destroys its environment, which shows as the final fog of colour 0.
    EXPECT_EQ(0u, out.fog.back().color);
}

// A map's first update presents the device once (what re-renders impostor pictures and remade
// surfaces); later updates leave the count to the frame loop; without a device nothing is asked.
TEST(MapEnvironmentTest, TheFirstUpdatePresentsTheDeviceOnce) {
    Testing::PropScope scope;
    TimeContextSet(OsGetFileTime(), 0);
    Recorder out;
    Testing::GrRecorder rec{GR_INTERFACE_DX9};
    HGrDevice device = GrDeviceCreate(rec.InterfaceId(), 0, nullptr);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(GrDeviceSetMode(device, GR_MODE_WINDOWED) && GrDeviceValidate(device));
    // The count is taken before the map loads, so a present made during loading would also fail
    // the check below.
    const uint32_t before = GrDeviceGetPresentCount(device);
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    Vec3 dir;
    MapUpdate(0.1f, Vec3{0, 0, -1000}, Vec3{0, 1000, 0}, Vec3{0, 0, -1}, &dir);
    MapUpdate(0.1f, Vec3{0, 0, -1000}, Vec3{0, 1000, 0}, Vec3{0, 0, -1}, &dir);
    EXPECT_EQ(before + 1, GrDeviceGetPresentCount(device));
    // The map closes while its device is still open; the device handle is released last.
    MapClose();
    HandleClose(reinterpret_cast<HandleRec*>(device));
}

}  // namespace
