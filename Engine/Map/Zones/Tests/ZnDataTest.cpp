// The zones chunk, bloated and stripped, against chunks written from the chunk's tables:
// definitions and their derived levels, the model names they take from the dependency list, the
// texture table, zones and coverage; every fault of the data fails the load with one log line.
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "Testing/ZnChunkWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Testing::Bytes;
using Testing::ZnChunkWriter;

// The map is 12288 units wide: 128 cells of 96, or 64 coverage squares of 192.
const Rect ZN_MAP = {-6144, -6144, 6144, 6144};

// A square zone of the given corners, clockwise (interior to the right of each edge).
ZnChunkWriter::Zone SquareZone(uint32_t defId, float x0, float y0, float x1, float y1) {
    ZnChunkWriter::Zone z;
    z.defId = defId;
    // The first edge runs along the low x side toward higher y, which puts the interior on its
    // right. Reversing the list would turn the zone inside out for that rule.
    z.vertices = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    return z;
}

// Two definitions (grass at level 0, bushes at level 2 and trees at level 4), two zones; the
// coverage of the zones computed by the bloat.
ZnChunkWriter Sample() {
    ZnChunkWriter w;
    ZnChunkWriter::Def grass;
    grass.id = 1;
    // The radii select the levels: 5 gives level 0, 30 lies between 19.2 and 38.4 and gives level
    // 2, and 100 is above 76.8 and gives level 4. The variants make 2 + 1 + 2 = 5 names, and
    // several tests below depend on that total and its order.
    grass.layers = {ZnChunkWriter::MakeLayer(5.0f, 2, u"grass")};
    ZnChunkWriter::Def wood;
    wood.id = 2;
    wood.layers = {ZnChunkWriter::MakeLayer(30.0f, 1, u"bush"), ZnChunkWriter::MakeLayer(100.0f, 2, u"tree")};
    // A scale of 0.5 is the upper limit the loader accepts, so the sample also covers the edge of
    // the range.
    wood.layers[0].scale = 0.5f;
    w.defs = {grass, wood};
    // The second entry pairs name 1, the second grass variant, with size class 3, which is 32 x
    // 16.
    w.textures = {{0, 0}, {1, 3}};
    w.zones = {SquareZone(1, -1000, -1000, 500, 700), SquareZone(2, 100.5f, -3000.25f, 2000.5f, -100.75f)};
    return w;
}

// The bloated form of a writer's stripped chunk, through the bloat.
Bytes Bloated(const ZnChunkWriter& w) {
    const Bytes stripped = w.SaveStripped();
    TArray<uint8_t> out;
    // The helper returns a value, so it can't use an ASSERT; after a failed bloat it goes on and
    // returns whatever the output holds.
    EXPECT_TRUE(ZnBloat(ZN_MAP, 0, uint32_t(stripped.size()), stripped.data(), &out));
    return Bytes(out.begin(), out.end());
}

CZones* Load(const Bytes& chunk, const std::u16string& deps) {
    // The chunk's length is given in bytes, the dependency list's in 16-bit characters.
    return ZnLoad(ZN_MAP, 0, uint32_t(chunk.size()), chunk.data(), deps.data(), uint32_t(deps.size()));
}

TEST(ZnDefTest, LevelsFadeStartsAndModelFadesFollowTheTables) {
    // The limits double from 9.6 to 19.2, 38.4 and 76.8, and a radius equal to a limit belongs to
    // the higher level: 9.59 gives 0 and 9.6 gives 1.
    const struct {
        float radius;
        uint32_t level;
    } levels[] = {{0.0f, 0},  {9.59f, 0}, {9.6f, 1},  {19.2f, 2},
                  {38.3f, 2}, {76.7f, 3}, {76.8f, 4}, {100.0f, 4}};
    for (const auto& c : levels)
        EXPECT_EQ(c.level, ZnLayerMipLevel(c.radius)) << c.radius;
    // At level 0 a fade class of 9 gives the same start as classes 1 and 2. For class 0 the start
    // lies 500 before the level's reach: 1920 - 500 = 1420 at detail 1 and 7680 - 500 = 7180 at
    // detail 2.
    const struct {
        uint32_t level, fadeClass, detail;
        float start;
    } fades[] = {{0, 0, 1, 1420}, {0, 1, 1, 960},  {0, 2, 1, 960},  {0, 9, 1, 960},   {4, 2, 1, 13360},
                 {1, 0, 1, 3916}, {0, 0, 2, 7180}, {1, 2, 2, 6832}, {3, 1, 3, 35864}, {0, 0, 3, 11020}};
    for (const auto& c : fades)
        EXPECT_EQ(c.start, ZnLayerFadeStart(c.level, c.fadeClass, c.detail)) << c.level << " " << c.fadeClass;
    EXPECT_EQ(3840u * 2, ZnLevelReach(0, 2));
    EXPECT_EQ(1920u, ZnLevelReach(0, 1));
    // The larger of the height and twice the radius is scaled by 5.2083 / 0.7673, about 6.788,
    // then held within 3000 and 16000. A radius of 500 with a height of 10 uses 1000 and gives
    // about 6788, inside the limits.
    EXPECT_EQ(3000.0f, ZnModelFadeFromCylinder(10, 100));    // 678.7 clamped up
    EXPECT_EQ(16000.0f, ZnModelFadeFromCylinder(10, 3000));  // 20363 clamped down
    EXPECT_NEAR(2 * 500 * 5.208333492279053 / 0.7673270106315613, ZnModelFadeFromCylinder(500, 10), 0.01);
    // The height is 8 shifted left by half the class, and an odd class is twice as wide as high:
    // class 3 gives 8 << 1 = 16 and a width of 32, class 15 gives 8 << 7 = 1024 and 2048.
    const struct {
        uint32_t sizeClass, width, height;
    } sizes[] = {{0, 8, 8}, {1, 16, 8}, {2, 16, 16}, {3, 32, 16}, {15, 2048, 1024}};
    for (const auto& c : sizes) {
        EXPECT_EQ(c.width, ZnTextureClassSize(c.sizeClass).width);
        EXPECT_EQ(c.height, ZnTextureClassSize(c.sizeClass).height);
    }
}

// A model's collision file: cylinder records {kind, a, b, c} and its class flags.
std::string ZnCollisionFile(const std::vector<std::array<float, 4>>& records, uint32_t skeletonFlags) {
    // Chunk 4007 holds the number 1, the record count and the records; chunk 4012 holds 1, 0 and
    // the flags. Each body is appended between its begin and end calls, and the file is saved to
    // its own array before the riff is closed.
    HRiff riff = RiffCreate(2);
    TArray<uint8_t>* out = RiffChunkWriteBegin(riff, 4007);
    Bytes body;
    Testing::PutU32(&body, 1);
    Testing::PutU32(&body, uint32_t(records.size()));
    for (const auto& r : records) {
        // The kind travels as a float in the array but is written as an integer; the other three
        // values stay floats.
        Testing::PutU32(&body, uint32_t(r[0]));
        for (int i = 1; i < 4; ++i)
            Testing::PutF32(&body, r[i]);
    }
    out->Append(body.data(), uint32_t(body.size()));
    RiffChunkWriteEnd(riff, 4007);
    out = RiffChunkWriteBegin(riff, 4012);
    body.clear();
    for (uint32_t v : {1u, 0u, skeletonFlags})
        Testing::PutU32(&body, v);
    out->Append(body.data(), uint32_t(body.size()));
    RiffChunkWriteEnd(riff, 4012);
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return std::string(saved.begin(), saved.end());
}

TEST(ZnDefTest, ModelEntriesReadFadeRadiusHeightAndFlagFromCollisionData) {
    Testing::TempDir dir;
    dir.Write("tree.col", ZnCollisionFile({{0, 10, 100, 0}, {0, 500, 2000, 0}, {7, 1, 2, 3}}, 0x40));
    // The kind-1 record gives the rock its radius of 55 and its height of 80, and the taller
    // kind-0 record after it doesn't replace that height. It does set the fade: 3000 x 6.788 is
    // about 20363, clamped to 16000.
    dir.Write("rock.col", ZnCollisionFile({{1, 55, 80, 0}, {0, 10, 3000, 0}}, 0x1));
    CZones* zones = ZnCreate(ZN_MAP, 0);
    const std::u16string tree = Testing::Wide(dir.File("tree.col")),
                         rock = Testing::Wide(dir.File("rock.col"));
    const ZnModel* t = ZnModelGet(zones, tree.c_str());
    EXPECT_EQ(100.0f, t->height);  // the first kind-0 record sets the height
    EXPECT_NEAR(2000 * 5.208333492279053 / 0.7673270106315613, t->fadeDistance,
                0.01);  // max(b, 2a) of the last
    // The tree has no kind-1 record, and its kind-7 record is passed over, so the radius stays 0.
    EXPECT_EQ(0.0f, t->radius);
    EXPECT_EQ(0x40u, t->collisionFlag);
    const ZnModel* r = ZnModelGet(zones, rock.c_str());
    EXPECT_EQ(55.0f, r->radius);
    EXPECT_EQ(80.0f, r->height);
    EXPECT_EQ(16000.0f, r->fadeDistance);
    EXPECT_EQ(0u, r->collisionFlag);
    // A second request for the same name returns the same entry, even after another model has been
    // added, so a held pointer stays usable.
    EXPECT_EQ(t, ZnModelGet(zones, tree.c_str()));
    Testing::LogCapture log;
    // A file that can't be found still yields an entry, with the least fade distance and no
    // radius, so the result can be read without a null check.
    const ZnModel* none = ZnModelGet(zones, u"missing.mdl");
    EXPECT_EQ(3000.0f, none->fadeDistance);
    EXPECT_EQ(0.0f, none->radius);
    ZnDestroy(zones);
}

TEST(ZnDataTest, BloatedChunkLoadsDefinitionsNamesTexturesAndZones) {
    ZnChunkWriter w = Sample();
    CZones* zones = Load(Bloated(w), w.Dependencies());
    ASSERT_NE(nullptr, zones);
    ZnDef* wood = ZnDefFind(zones, 2);
    ASSERT_NE(nullptr, wood);
    ASSERT_EQ(2u, wood->layerCount);
    EXPECT_EQ(2u, wood->layers[0].mipLevel);
    EXPECT_EQ(4u, wood->layers[1].mipLevel);
    EXPECT_EQ(0.5f, wood->layers[0].scale);
    EXPECT_EQ(std::u16string(u"bush0.mdl"), wood->layers[0].names[0]);
    EXPECT_EQ(std::u16string(u"tree1.mdl"), wood->layers[1].names[1]);
    // The variants' shares are stored as a running sum, so the last variant of a layer ends at 1.
    EXPECT_EQ(1.0f, wood->layers[1].cumulative[1]);
    // One of the two zones names this definition, and loading that zone took the reference.
    EXPECT_EQ(1u, wood->refCount);
    ASSERT_EQ(2u, zones->pop.zones.Count());
    EXPECT_EQ(wood, zones->pop.zones[1]->def);
    // The texture table names the grass variants; entries numbered from 1 with their sizes.
    const ZnClusterTexture* t = ZnModelFindTexture(zones, u"GRASS1.MDL");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(2u, t->index);
    EXPECT_EQ(32u, t->width);
    EXPECT_EQ(16u, t->height);
    TArray<const char16_t*> names;
    // The bush and tree names stay out of the result because their layers are at levels 2 and 4.
    ZnDefCollectClusterNames(zones, true, &names);
    ASSERT_EQ(2u, names.Count());
    EXPECT_EQ(std::u16string(u"grass0.mdl"), names[0]);
    ZnDestroy(zones);
}

TEST(ZnDataTest, EmptyTextureTableAndDefinitionWithoutVariantsLoad) {
    Testing::LogCapture log;
    ZnChunkWriter w = Sample();
    w.textures.clear();
    ZnChunkWriter::Def empty;
    empty.id = 7;
    empty.layers = {ZnChunkWriter::MakeLayer(5.0f, 0, u"none")};
    // The empty definition goes in the middle because names are handed out from the list in order:
    // taking even one for it would shift the bush to tree0.mdl.
    w.defs.insert(w.defs.begin() + 1, empty);
    CZones* zones = Load(Bloated(w), w.Dependencies());
    ASSERT_NE(nullptr, zones);
    EXPECT_TRUE(log.Contains("Zones: Zone id #7 has zero models"));
    // The definition after the empty one still takes its own names.
    EXPECT_EQ(std::u16string(u"bush0.mdl"), ZnDefFind(zones, 2)->layers[0].names[0]);
    EXPECT_EQ(nullptr, ZnModelFindTexture(zones, u"grass0.mdl"));
    ZnDestroy(zones);
}

TEST(ZnDataTest, TextureEntriesDifferingInCaseAreOneAndMissingSizesAreEightByEight) {
    Testing::LogCapture log;
    CZones* zones = ZnCreate(ZN_MAP, 0);
    const char16_t* names[] = {u"Grass.mdl", u"GRASS.MDL", u"fern.mdl"};
    const ZnSize sizes[] = {{16, 16}, {32, 32}, {64, 32}};
    ZnModelAddTextures(zones, 3, names, sizes);
    // The first spelling wins and keeps its 16 x 16; the repeat is dropped without using up a
    // number, which is why fern gets 2 and not 3.
    EXPECT_EQ(1u, ZnModelFindTexture(zones, u"grass.mdl")->index);
    EXPECT_EQ(16u, ZnModelFindTexture(zones, u"grass.mdl")->width);
    EXPECT_EQ(2u, ZnModelFindTexture(zones, u"fern.mdl")->index);
    const char16_t* asked[] = {u"fern.mdl", u"moss.mdl"};
    ZnSize out[2];
    // Sizes come back in the order of the question, and an unknown name doesn't end the call: fern
    // keeps its 64 and moss gets the fallback along with a log line.
    ZnModelGetTextureSizes(zones, 2, asked, out);
    EXPECT_EQ(64u, out[0].width);
    EXPECT_EQ(8u, out[1].width);
    EXPECT_EQ(8u, out[1].height);
    EXPECT_TRUE(log.Contains("no cluster texture entry for moss.mdl"));
    ZnDestroy(zones);
}

TEST(ZnDataTest, ZonesOutsideThreeToOneHundredVerticesAreSkippedAndLaterOffsetsHold) {
    ZnChunkWriter w = Sample();
    ZnChunkWriter::Zone big = SquareZone(2, 0, 0, 1000, 1000);
    big.vertices.clear();
    for (int i = 0; i < 101; ++i) {
        // The negative angle keeps the circle clockwise like the other zones, so the count of 101,
        // one above the limit, is what gets it skipped.
        const double a = -2 * 3.14159265358979 * i / 101;
        big.vertices.push_back({float(800 * std::cos(a)), float(800 * std::sin(a))});
    }
    ZnChunkWriter::Zone line = SquareZone(1, 0, 0, 10, 10);
    line.vertices.resize(2);
    w.zones.insert(w.zones.begin() + 1, big);
    // Both insertions are at position 1, so the written order is sample, line, circle, sample, new
    // square. A skipped record still has to be read to its end, or the zones after it would start
    // at the wrong byte.
    w.zones.insert(w.zones.begin() + 1, line);
    w.zones.push_back(SquareZone(1, 3000, 3000, 3500, 3900));
    Testing::LogCapture log;
    const Bytes chunk = Bloated(w);
    CZones* zones = Load(chunk, w.Dependencies());
    ASSERT_NE(nullptr, zones);
    EXPECT_TRUE(log.Contains("Zone vertex count exceeded 100"));
    EXPECT_TRUE(log.Contains("has 2 vertices"));
    ASSERT_EQ(3u, zones->pop.zones.Count());
    // Each loaded zone's bitmap is the one computed for it directly.
    CZones* direct = ZnCreate(ZN_MAP, 0);
    for (uint32_t i = 0; i < 3; ++i) {
        const IZones::Zone* loaded = zones->pop.zones[i];
        // The loaded zones 0, 1 and 2 are the written zones 0, 3 and 4.
        const auto& src = w.zones[i == 0 ? 0 : i + 2];
        std::vector<Vec2> v;
        for (const auto& p : src.vertices)
            v.push_back(Vec2{p[0], p[1]});
        const IZones::Zone* z = ZnZoneAdd(direct, 0, uint32_t(v.size()), v.data(), 0, 0, -1, ZnCellRect{});
        // The rectangles are asserted equal first, since the loop below asks both zones for the
        // squares of this one rectangle.
        ASSERT_EQ(0, memcmp(&z->coverageRect, &loaded->coverageRect, sizeof(ZnCellRect))) << i;
        for (int32_t y = z->coverageRect.y0; y < z->coverageRect.y1; ++y)
            for (int32_t x = z->coverageRect.x0; x < z->coverageRect.x1; ++x)
                EXPECT_EQ(ZnZoneSquare(direct, z, x, y), ZnZoneSquare(zones, loaded, x, y)) << i;
    }
    ZnDestroy(direct);
    ZnDestroy(zones);
}

TEST(ZnDataTest, StrippedAltitudeCodesDecodeAndLoadRounded) {
    ZnChunkWriter w = Sample();
    // A code decodes to code x 0.762939453125 - 25000: 0 gives -25000, 32768 gives exactly 0,
    // 65535 gives about 24999.24 and 32769 about 0.76. Loading rounds the last two to 24999 and 1.
    const uint16_t codes[] = {0, 32768, 65535, 32769};
    w.zones.clear();
    for (uint16_t code : codes) {
        w.zones.push_back(SquareZone(0, 0, 0, 100, 100));
        w.zones.back().altitudeCode = code;
    }
    const Bytes bloated = Bloated(w);
    // Zone records start after the definitions and the texture table; find them by reading back.
    CZones* zones = Load(bloated, w.Dependencies());
    ASSERT_NE(nullptr, zones);
    const float expected[] = {-25000.0f, 0.0f, std::round(float(65535 * 0.762939453125 - 25000.0)), 1.0f};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], zones->pop.zones[i]->altitude) << i;
    ZnDestroy(zones);
    // The bloated record keeps the decoded altitude as it is.
    const float raw = float(65535 * 0.762939453125 - 25000.0);
    // The search looks for the bytes of the unrounded 24999.24, which shows that the rounding
    // belongs to the load and not to the bloat.
    uint8_t rawBytes[4];
    memcpy(rawBytes, &raw, 4);
    EXPECT_NE(bloated.end(), std::search(bloated.begin(), bloated.end(), rawBytes, rawBytes + 4));
    // Halves round away from zero on import.
    ZnChunkWriter b = Sample();
    b.zones = {SquareZone(0, 0, 0, 100, 100), SquareZone(0, 0, 0, 100, 100)};
    // A stripped code steps by about 0.76 and can't express 12.5, so these zones are written in
    // the bloated form, which stores a float. Rounding halves to even would give 12 here instead
    // of 13.
    b.zones[0].altitude = 12.5f;
    b.zones[1].altitude = -12.5f;
    b.zones[0].coverageRect = b.zones[1].coverageRect = {0, 0, 0, 0};
    zones = Load(b.SaveBloated(), b.Dependencies());
    ASSERT_NE(nullptr, zones);
    EXPECT_EQ(13.0f, zones->pop.zones[0]->altitude);
    EXPECT_EQ(-13.0f, zones->pop.zones[1]->altitude);
    ZnDestroy(zones);
}

TEST(ZnDataTest, BloatWritesAnEmptyRectForZonesItCannotBuild) {
    ZnChunkWriter w = Sample();
    ZnChunkWriter::Zone big = SquareZone(0, 0, 0, 1, 1);
    // The points are all alike since the count alone must get the zone refused. 150 also serves as
    // the marker by which the record is found below.
    big.vertices.assign(150, {5.0f, 5.0f});
    w.zones.insert(w.zones.begin() + 1, big);
    Testing::LogCapture log;
    const Bytes chunk = Bloated(w);
    // Read the zone records back: the middle one has offset = the first zone's end, rect 0.
    CZones* first = ZnCreate(ZN_MAP, 0);
    std::vector<Vec2> v;
    for (const auto& p : w.zones[0].vertices)
        v.push_back(Vec2{p[0], p[1]});
    ZnZoneAdd(first, 0, uint32_t(v.size()), v.data(), 0, 0, -1, ZnCellRect{});
    // A zone built alone tells how many coverage bytes the first zone takes; the refused zone must
    // store that as its offset and add no bytes of its own.
    const uint32_t firstBytes = first->pop.coverage.Count();
    ZnDestroy(first);
    Bytes record;
    Testing::PutU32(&record, 150);
    auto at = std::search(chunk.begin(), chunk.end(), record.begin(), record.end());
    ASSERT_NE(chunk.end(), at);
    // The record goes on after the count with 150 vertices of 8 bytes each; the offset and the
    // four sides of the rectangle follow them.
    const size_t tail = size_t(at - chunk.begin()) + 4 + 150 * 8;
    uint32_t offset;
    int32_t rect[4];
    memcpy(&offset, &chunk[tail], 4);
    memcpy(rect, &chunk[tail + 4], 16);
    EXPECT_EQ(firstBytes, offset);
    // The OR of the four sides is 0 just when each of them is 0.
    EXPECT_EQ(0, rect[0] | rect[1] | rect[2] | rect[3]);
    EXPECT_TRUE(log.Contains("150 vertices"));
    CZones* zones = Load(chunk, w.Dependencies());
    ASSERT_NE(nullptr, zones);
    EXPECT_EQ(2u, zones->pop.zones.Count());
    ZnDestroy(zones);
}

TEST(ZnDataTest, BloatRefusesZonesCoveringTheMapManyTimesOver) {
    ZnChunkWriter w;
    // Each zone covers the whole map: 64 x 64 squares, 4096; ten times the map passes the budget
    // of eight times its 65 x 65 squares and 4096 more, nine does not.
    for (int i = 0; i < 10; ++i)
        w.zones.push_back(SquareZone(0, -7000, -7000, 7000, 7000));
    const Bytes stripped = w.SaveStripped();
    TArray<uint8_t> out;
    Testing::LogCapture log;
    EXPECT_FALSE(ZnBloat(ZN_MAP, 0, uint32_t(stripped.size()), stripped.data(), &out));
    EXPECT_TRUE(log.Contains("zones cover more than"));
    // A refused bloat leaves the output empty, though nine of the zones would have fitted.
    EXPECT_EQ(0u, out.Count());
    w.zones.resize(9);
    const Bytes fewer = w.SaveStripped();
    EXPECT_TRUE(ZnBloat(ZN_MAP, 0, uint32_t(fewer.size()), fewer.data(), &out));
}

// One broken field per case; the load fails with one error line that names it.
struct BadCase {
    const char* name;
    // The edit runs on a writer whose coverage is already filled in and which has just loaded
    // without fault, so the load that follows differs by this change alone.
    std::function<void(ZnChunkWriter*)> edit;
    const char* logged;
};

TEST(ZnDataTest, FaultsOfTheDataFailTheLoadWithOneLine) {
    // The numbers in the messages come from the sample: its five names have the indices 0 to 4, so
    // 5 is the first bad one, and the second definition's layers have 1 + 2 = 3 variants, which
    // contradicts the total of 2.
    const BadCase cases[] = {
        {"magic", [](ZnChunkWriter* w) { w->magic = 0x59220321; }, "chunk magic"},
        {"version", [](ZnChunkWriter* w) { w->version = 11; }, "version 11"},
        {"name index", [](ZnChunkWriter* w) { w->textures[1].nameIndex = 5; }, "names model 5 of 5"},
        {"taken id", [](ZnChunkWriter* w) { w->defs[1].id = 1; }, "definition id 1 is taken"},
        {"id too large", [](ZnChunkWriter* w) { w->defs[1].id = 0x10000; }, "above the limit 65535"},
        {"scale high", [](ZnChunkWriter* w) { w->defs[1].layers[1].scale = 0.51f; }, "outside 0..0.5"},
        {"scale low", [](ZnChunkWriter* w) { w->defs[0].layers[0].scale = -0.01f; }, "outside 0..0.5"},
        {"scale nan", [](ZnChunkWriter* w) { w->defs[0].layers[0].scale = std::nanf(""); }, "outside 0..0.5"},
        {"no definition", [](ZnChunkWriter* w) { w->zones[1].defId = 3; }, "names definition 3"},
        {"variant sum", [](ZnChunkWriter* w) { w->defs[1].variantTotal = 2; }, "variant counts sum to 3"},
        {"deps run out", [](ZnChunkWriter* w) { w->defs[1].layers[1].names.push_back(u"x.mdl"); },
         "more than the dependency list holds"},
        {"nan vertex", [](ZnChunkWriter* w) { w->zones[0].vertices[1][0] = std::nanf(""); }, "not a number"},
        {"rect x0 > x1",
         [](ZnChunkWriter* w) {
             // The difference of -4 is still a multiple of 4 and the height is a valid 1, so the
             // order of x0 and x1 is the one thing wrong.
             w->zones[0].coverageRect = {4, 0, 0, 1};
         },
         "does not fit"},
        {"rect y0 > y1",
         [](ZnChunkWriter* w) {
             w->zones[0].coverageRect = {0, 2, 4, 1};
         },
         "does not fit"},
        {"width not 4",
         [](ZnChunkWriter* w) {
             // The sides are in order here and the fault is the width of 3, which is not a
             // multiple of 4.
             w->zones[0].coverageRect = {0, 0, 3, 1};
         },
         "does not fit"},
        {"past bytes", [](ZnChunkWriter* w) { w->zones[1].coverageRect[3] += 1; }, "does not fit"},
        {"offset past", [](ZnChunkWriter* w) { w->zones[1].coverageOffset = 0xFFFFFFF0u; }, "does not fit"},
    };
    for (const BadCase& c : cases) {
        ZnChunkWriter w = Sample();
        // The bloated form with the computed coverage, then the case's edit of the tables.
        CZones* scratch = ZnCreate(ZN_MAP, 0);
        for (auto& z : w.zones) {
            std::vector<Vec2> v;
            for (const auto& p : z.vertices)
                v.push_back(Vec2{p[0], p[1]});
            const IZones::Zone* added =
                ZnZoneAdd(scratch, 0, uint32_t(v.size()), v.data(), 0, 0, -1, ZnCellRect{});
            z.coverageOffset = added->coverageOffset;
            memcpy(z.coverageRect.data(), &added->coverageRect, 16);
        }
        // The bitmaps lie one after another and the second zone's is the last, so one more row on
        // it runs past the end. The offset 0xFFFFFFF0 tests the sum: adding a bitmap of 16 bytes
        // or more wraps around in 32 bits and would look small.
        w.coverage.assign(scratch->pop.coverage.begin(), scratch->pop.coverage.end());
        ZnDestroy(scratch);
        const std::u16string deps = w.Dependencies();
        // The unedited chunk must load first; otherwise a mistake in building it would pass for
        // the fault under test.
        CZones* sound = Load(w.SaveBloated(), deps);
        ASSERT_NE(nullptr, sound) << c.name;
        ZnDestroy(sound);
        c.edit(&w);
        // The list is taken again after the edit so that it matches the changed names. The case of
        // the short list needs the opposite: the names from before the edit, one fewer than the
        // variants ask for.
        std::u16string brokenDeps = w.Dependencies();
        if (std::string(c.name) == "deps run out")
            brokenDeps = deps;
        Testing::LogCapture log;
        EXPECT_EQ(nullptr, Load(w.SaveBloated(), brokenDeps)) << c.name;
        // Counting the errors as well as matching the text shows that the loader stops at the
        // first fault and that no caller reports it again.
        EXPECT_EQ(1u, log.Count(LOG_ERROR)) << c.name;
        EXPECT_TRUE(log.Contains(c.logged))
            << c.name << ": " << (log.Lines().empty() ? "" : log.Lines()[0].text);
    }
}

TEST(ZnDataTest, EveryTruncationFailsBothReadersCleanly) {
    ZnChunkWriter w = Sample();
    const Bytes stripped = w.SaveStripped();
    const Bytes bloated = Bloated(w);
    const std::u16string deps = w.Dependencies();
    Testing::LogCapture log;
    for (size_t n = 0; n < bloated.size(); ++n) {
        // The prefix is copied into a vector of its own length, so a read past n leaves the
        // allocation, where a memory checker can see it, instead of finding the rest of the chunk.
        std::vector<uint8_t> cut(bloated.begin(), bloated.begin() + n);
        EXPECT_EQ(nullptr, ZnLoad(ZN_MAP, 0, uint32_t(n), cut.data(), deps.data(), uint32_t(deps.size())))
            << n;
    }
    for (size_t n = 0; n < stripped.size(); ++n) {
        std::vector<uint8_t> cut(stripped.begin(), stripped.begin() + n);
        TArray<uint8_t> out;
        // The one byte put in beforehand shows that a failed bloat appends nothing: the count must
        // still be 1.
        out.Add(42);
        EXPECT_FALSE(ZnBloat(ZN_MAP, 0, uint32_t(n), cut.data(), &out)) << n;
        EXPECT_EQ(1u, out.Count()) << n;
    }
    // The dependency list bounded in characters runs out like an ended one.
    EXPECT_EQ(nullptr, ZnLoad(ZN_MAP, 0, uint32_t(bloated.size()), bloated.data(), deps.data(), 12));
    EXPECT_EQ(nullptr, ZnLoad(ZN_MAP, 0, uint32_t(bloated.size()), bloated.data(), nullptr, 0));
}

TEST(ZnDataTest, DefinitionTableIdsRefsAndPurge) {
    CZones* zones = ZnCreate(ZN_MAP, 0);
    // The arrays of an input are indexed by layer or by variant, and this definition has one of
    // each, so one element is enough and the sum of the shares is 1 at once.
    const uint32_t fade[] = {0};
    const float radius[] = {50}, zero[] = {0};
    const uint8_t pattern[] = {4};
    const uint32_t counts[] = {1};
    const float cumulative[] = {1};
    const uint32_t flags[] = {0};
    ZnDefInput input = {5, 1, fade, radius, zero, zero, zero, pattern, counts, cumulative, flags, u"a.mdl"};
    ZnDef* five = ZnDefCreate(zones, input);
    // The table is indexed by id, so id 5 makes it six entries long.
    EXPECT_EQ(6u, zones->defs.defArray.Count());
    // An id of 0 asks for a free one, and 6 is the next after the end of the table.
    input.id = 0;
    ZnDef* fresh = ZnDefCreate(zones, input);
    EXPECT_EQ(6u, fresh->id);
    // The check refuses id 5 because a definition already holds it.
    EXPECT_FALSE(ZnDefCheck(zones, ZnDefInput{5, 1, fade, radius, zero, zero, zero, pattern, counts,
                                              cumulative, flags, u"a.mdl"}));
    // The purge removes definitions without references, so this one reference is what keeps 5
    // while 6 goes.
    ZnDefAddRef(five);
    ZnDefPurge(zones);
    EXPECT_EQ(five, ZnDefFind(zones, 5));
    EXPECT_EQ(nullptr, ZnDefFind(zones, 6));
    EXPECT_EQ(1u, zones->defs.purgedCount);
    // A purged id is handed out again.
    EXPECT_EQ(6u, ZnDefCreate(zones, input)->id);
    // Releasing the last reference leaves the definition in the table until a purge, so the
    // pointer can still be passed to the second release, which must trip the assertion on a count
    // of 0.
    ZnDefRelease(five);
    EXPECT_ASSERT(ZnDefRelease(five), "def->refCount");
    ZnDestroy(zones);
}

}  // namespace
