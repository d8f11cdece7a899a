// The ground cover's own population on fixture zones and terrains: the same instances whatever the
// camera's path and in the placement listing, a sweep of the camera seeing exactly what the listing
// holds, the random draws of a slot that the terrain refuses, the noise lattice, pattern 4, and the
// faults of map data that leave slots empty instead of failing.
#include "Base/Rtl/Random.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "Testing/ZnChunkWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Testing::ZnChunkWriter;

// 12288 units a side: wider than the level-0 and level-1 windows, so one camera position cannot
// hold the whole map at those levels.
const Rect POP_MAP_RECT = {-6144, -6144, 6144, 6144};

// Loads the chunk and sets a terrain over the map, its ground 100 units above every zone's
// altitude with some relief, so that sites pass the altitude test.
struct PopFixture {
    CZones* zones = nullptr;
    CTerrain* terrain = nullptr;

    // A caller that passes withTerrain as false, or a load that fails, leaves terrain null; the
    // destructor allows for both pointers being null.
    PopFixture(const ZnChunkWriter& w, const Rect& mapRect = POP_MAP_RECT, bool withTerrain = true) {
        const Testing::Bytes stripped = w.SaveStripped();
        TArray<uint8_t> bloated;
        EXPECT_TRUE(ZnBloat(mapRect, 0, uint32_t(stripped.size()), stripped.data(), &bloated));
        const std::u16string deps = w.Dependencies();
        zones = ZnLoad(mapRect, 0, bloated.Count(), bloated.Ptr(), deps.data(), uint32_t(deps.size()));
        EXPECT_TRUE(zones);
        if (!withTerrain || !zones)
            return;
        terrain = TrnCreateEmpty(mapRect, 0);
        // Height grows toward negative z, so subtracting 100 raises the ground. The first zone's
        // altitude is the base, or 0 when the chunk has no zones.
        const float ground = (zones->pop.zones.Count() ? zones->pop.zones[0]->altitude : 0.0f) - 100.0f;
        // The seed is fixed so that two fixtures on the same map get identical ground. The test
        // that compares two camera paths depends on that.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> bump(-30.0f, 0.0f);
        // The bounds are inclusive because heights sit on tile corners, one more than the tiles
        // along each axis.
        for (uint32_t r = 0; r <= terrain->dims.y; ++r)
            for (uint32_t c = 0; c <= terrain->dims.x; ++c)
                terrain->mapMgr.heightGrid.Cell(c, r) = ground + bump(rng);
        ZnSetTerrain(zones, terrain);
    }
    ~PopFixture() {
        // The zones were given the terrain, so they are destroyed before it.
        if (zones)
            ZnDestroy(zones);
        if (terrain)
            TrnDestroy(terrain);
    }
    // The focus is placed 10 units from the camera, which keeps the direction to it well defined.
    void Look(float x, float y) { ZnUpdate(zones, Vec3{x, y, 0}, Vec3{x + 10, y, 0}); }
};

ZnChunkWriter::Zone WholeMapZone(uint32_t defId, uint8_t seed, const Rect& r = POP_MAP_RECT) {
    ZnChunkWriter::Zone z;
    z.defId = defId;
    z.seed = seed;
    // The corners lie exactly on the map's rectangle, so no site inside the map fails for being
    // outside the zone.
    z.vertices = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
    return z;
}

// Layers at every level with each pattern, clearances for the spacing test, scales, and the
// orientation flags; two zones with their own seeds, one a polygon inside the map.
ZnChunkWriter Meadow() {
    ZnChunkWriter w;
    ZnChunkWriter::Def def;
    def.id = 1;
    struct Spec {
        float radius;
        uint32_t variants;
        uint8_t pattern;
        float clearance, scale, density;
        uint32_t flags;
    };
    // The radius decides the level: 5 and 8 both go to level 0, then 15, 30, 60 and 100 to levels
    // 1 to 4. Level 0 thus has two layers, which the other levels do not.
    const Spec specs[] = {{5, 2, 0, 0, 0, 0.9f, 0x1},       {8, 1, 4, 0, 0, 1.0f, 0x1},
                          {15, 3, 1, 10, 0.3f, 0.8f, 0x4},  {30, 2, 2, 20, 0.2f, 0.7f, 0x20 | 0x800},
                          {60, 2, 3, 30, 0.5f, 1.0f, 0x10}, {100, 1, 0, 40, 0.1f, 1.0f, 0x0}};
    // These prefixes are also how Listed finds an instance's level, so a changed name here needs
    // the same change there.
    const char16_t* prefixes[] = {u"grass", u"clover", u"fern", u"bush", u"shrub", u"tree"};
    for (size_t i = 0; i < std::size(specs); ++i) {
        ZnChunkWriter::Layer layer =
            ZnChunkWriter::MakeLayer(specs[i].radius, specs[i].variants, prefixes[i]);
        layer.pattern = specs[i].pattern;
        layer.clearance = specs[i].clearance;
        layer.scale = specs[i].scale;
        layer.density = specs[i].density;
        for (uint32_t& f : layer.flags)
            f = specs[i].flags;
        def.layers.push_back(layer);
    }
    w.defs = {def};
    // level-0 variants: grass0, grass1, clover0 (dependencies 0, 1, 2)
    w.textures = {{0, 0}, {1, 2}, {2, 1}};
    w.zones = {WholeMapZone(1, 17)};
    // This zone lies wholly within the first one, so sites inside it are covered by two zones with
    // different seeds.
    ZnChunkWriter::Zone inner;
    inner.defId = 1;
    inner.seed = 200;
    inner.vertices = {{-3000, -2500}, {-1000, 3100}, {2600, 2000}, {3300, -2900}};
    w.zones.push_back(inner);
    return w;
}

using Instance =
    std::tuple<int, std::u16string, float, float, float, float, float, float, float, float, float>;

// Positions and axes are kept as exact floats. Two instances match only if population did the same
// arithmetic from the same random draws, with no tolerance for rounding.
Instance Of(uint32_t level, const char16_t* name, const Vec3& p, const Vec3& f, const Vec3& u) {
    return Instance{int(level), name, p.x, p.y, p.z, f.x, f.y, f.z, u.x, u.y, u.z};
}

// Every instance in the active windows of levels minLevel..4.
std::set<Instance> Windows(CZones* zones, uint32_t minLevel) {
    std::set<Instance> out;
    for (uint32_t level = minLevel; level < ZONE_LEVEL_COUNT; ++level) {
        const ZnCellRect& a = zones->map.windows[level].active;
        for (int32_t y = a.y0; y < a.y1; ++y)
            for (int32_t x = a.x0; x < a.x1; ++x) {
                uint32_t count;
                ZnProp* records;
                ZnMapGetCell(zones, level, x, y, &count, &records, nullptr);
                for (uint32_t i = 0; i < count; ++i) {
                    const ZnProp& p = records[i];
                    // The set refuses a second equal entry, so an instance that turns up in two
                    // cells fails here instead of vanishing in the set.
                    EXPECT_TRUE(
                        out.insert(Of(level, p.layer->names[p.variant], p.position, p.forward, p.up)).second);
                }
            }
    }
    return out;
}

std::set<Instance> Listed(CZones* zones, uint32_t minLevel) {
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, minLevel, 0, &placements);
    std::set<Instance> out;
    for (const ZnPlacement& p : placements) {
        // The listing has no level; the layer's name prefix tells it.
        const std::u16string name = p.name;
        // The test for a name's start is rfind with position 0, which can match nowhere but at the
        // beginning. Names with none of the listed prefixes count as level 4, which in Meadow
        // leaves only the trees.
        const int level = name.rfind(u"grass", 0) == 0 || name.rfind(u"clover", 0) == 0 ? 0
                          : name.rfind(u"fern", 0) == 0                                 ? 1
                          : name.rfind(u"bush", 0) == 0                                 ? 2
                          : name.rfind(u"shrub", 0) == 0                                ? 3
                                                                                        : 4;
        EXPECT_TRUE(out.insert(Of(uint32_t(level), p.name, p.position, p.forward, p.up)).second);
    }
    return out;
}

TEST(ZnPopTest, CameraPathsAndTheListingGiveTheSameInstances) {
    // Both fixtures load the same chunk over the same ground, so the camera's path is the only
    // difference between them.
    PopFixture a(Meadow()), b(Meadow());
    ASSERT_TRUE(a.zones && b.zones);
    a.Look(700, -300);
    // b walks there from the far corner, in uneven steps, some longer than a window's rebuild.
    std::mt19937 rng(3);
    // The range leans forward, 250 units a step on average, so the walk crosses the map from its
    // north-west corner while sometimes turning back.
    std::uniform_real_distribution<float> step(-900, 1400);
    float x = -5800, y = 5800;
    for (int i = 0; i < 40; ++i) {
        b.Look(x, y);
        x += step(rng);
        y -= step(rng);
        // The walk is held to 6100, just inside the map's edge at 6144, so the windows are also
        // tested where they are cut.
        x = x < -6100 ? -6100 : x > 6100 ? 6100 : x;
        y = y < -6100 ? -6100 : y > 6100 ? 6100 : y;
    }
    b.Look(700, -300);
    const std::set<Instance> seenA = Windows(a.zones, 0), seenB = Windows(b.zones, 0);
    EXPECT_GT(seenA.size(), 500u);
    // A level with no instances would make the comparison below say nothing about it, so each one
    // must have at least one.
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_TRUE(std::any_of(seenA.begin(), seenA.end(), [level](const Instance& i) {
            return std::get<0>(i) == int(level);
        })) << level;
    EXPECT_TRUE(seenA == seenB);
    // The listing holds what the windows hold, and leaves them as they were.
    const std::set<Instance> listed = Listed(a.zones, 0);
    // The check goes one way only: the listing covers the whole map, while the windows at the
    // finer levels hold just the part around the camera.
    for (const Instance& i : seenA)
        EXPECT_TRUE(listed.count(i));
    // Reading the windows again after the listing shows that its work did not replace their cells.
    EXPECT_TRUE(Windows(a.zones, 0) == seenA);
}

TEST(ZnPopTest, ACameraSweepSeesExactlyTheListedInstances) {
    PopFixture f(Meadow());
    ASSERT_TRUE(f.zones);
    std::set<Instance> swept;
    // Nine positions on each axis, 1500 units apart. The level-1 window reaches 24 cells of 192
    // units, 4608 units, from its centre, so neighbouring looks overlap widely and the sweep
    // leaves no gap.
    for (float y = -6000; y <= 6000; y += 1500)
        for (float x = -6000; x <= 6000; x += 1500) {
            f.Look(x, y);
            const std::set<Instance> seen = Windows(f.zones, 1);
            swept.insert(seen.begin(), seen.end());
        }
    const std::set<Instance> listed = Listed(f.zones, 1);
    EXPECT_GT(listed.size(), 100u);
    // Equality covers both directions: an instance seen but not listed fails just as one listed
    // but never seen. The set also merges the repeats of overlapping looks, which must agree to
    // the last bit.
    EXPECT_TRUE(swept == listed) << swept.size() << " seen, " << listed.size() << " listed";
}

TEST(ZnPopTest, ASlotRefusedByTheTerrainDrawsNoAngleOrScale) {
    ZnChunkWriter w;
    ZnChunkWriter::Def def;
    def.id = 1;
    ZnChunkWriter::Layer layer = ZnChunkWriter::MakeLayer(15, 1, u"fern");
    layer.scale = 0.25f;
    def.layers = {layer};
    w.defs = {def};
    w.zones = {WholeMapZone(1, 9)};
    PopFixture f(w);
    ASSERT_TRUE(f.zones);
    const IZones::Zone* zone = f.zones->pop.zones[0];
    // The jitter is 0.4 of the cell, 76.8 units. Taking the radius of 15 off both ends leaves a
    // span of 46.8, so a site lies 15 to 61.8 units from its slot's corner.
    const float r = 15.0f, width = 192.0f, jitter = float(double(width) * 0.4), span = jitter - 2 * r;

    // A level-1 cell whose slots 0 and 1 both pass the density draw.
    int32_t cx = 0, cy = 0;
    Vec2 p0{}, p1{};
    CRandom expected;
    bool found = false;
    for (cx = -10; cx < 10 && !found; ++cx) {
        // The cell's own generator is rebuilt here from its coordinates and the zone's seed. The
        // test can then follow the population draw by draw, and any change to the seeding or the
        // order of draws shows up as a different position.
        CRandom rng((((((uint32_t(cx) << 4) ^ uint32_t(cy)) << 8) ^ 1u) << 12) ^ zone->seed);
        Vec2 p[2];
        bool pass = true;
        for (uint32_t slot = 0; slot < 2 && pass; ++slot) {
            // The order of the two draws matters: the first is the threshold and the second is
            // compared with it. They are separate initialisers, so the first is taken before the
            // second.
            const float v = rng.Float(), u = rng.Float();
            pass = u <= v;
            const float dx = float(double(rng.Float()) * span + r),
                        dy = float(double(rng.Float()) * span + r);
            // The draw is used up even though the layer has a single variant. Leaving it out would
            // shift slot 1 by one draw.
            rng.Float();  // the variant
            // The arithmetic runs in double and is rounded to float once at the end, because the
            // positions are compared exactly later on.
            p[slot] = Vec2{float(double(g_znSlotOffset[slot][0]) * width + double(cx) * width + dx),
                           float(double(g_znSlotOffset[slot][1]) * width + double(cy) * width + dy)};
        }
        if (pass) {
            found = true;
            p0 = p[0];
            p1 = p[1];
            // The generator is copied after ten draws, five for each slot. Its next two values
            // must become slot 1's angle and scale if slot 0 took neither.
            expected = rng;
        }
    }
    ASSERT_TRUE(found);
    // The loop's increment runs once more after the cell is found and before the condition stops
    // it, so cx is one too far.
    --cx;
    // Tile 1 (surface bit 0x2) under vertices that only slot 0's footprint reaches.
    CTerrain* t = f.terrain;
    t->mapMgr.tileTypes.SetCount(2);
    t->mapMgr.tileSurfaces.SetCount(2);
    t->mapMgr.tileSurfaces[0] = 0;
    t->mapMgr.tileSurfaces[1] = 0x2;
    const Rect& m = POP_MAP_RECT;
    // Gives the tiles around a site as a half-open rectangle, with rows counted down from the
    // map's north edge. The extra 96 units take in one more tile. For x = 20 the columns are
    // floor(6149 / 96) = 64 up to ceil(6275 / 96) = 66, so 64 and 65.
    auto footprint = [&](const Vec2& p) {
        return ZnCellRect{
            int32_t(std::floor((p.x - r - m.x0) / 96)), int32_t(std::floor((m.y1 - (p.y + r)) / 96)),
            int32_t(std::ceil((p.x + r + 96 - m.x0) / 96)), int32_t(std::ceil((m.y1 - (p.y - r - 96)) / 96))};
    };
    const ZnCellRect f0 = footprint(p0), f1 = footprint(p1);
    uint32_t marked = 0;
    // Only tiles outside slot 1's footprint are marked. Marking a shared tile could refuse slot 1
    // as well, and there would be no instance left to read the draws from.
    for (int32_t y = f0.y0; y < f0.y1; ++y)
        for (int32_t x = f0.x0; x < f0.x1; ++x)
            if (!(x >= f1.x0 && x < f1.x1 && y >= f1.y0 && y < f1.y1)) {
                t->mapMgr.tileIdGrid.Cell(uint32_t(x), uint32_t(y)) = 1;
                ++marked;
            }
    // If the two footprints were the same, no tile would be marked and slot 0 would have no reason
    // to be refused.
    ASSERT_GT(marked, 0u);

    // This is the first update of the fixture, so the cell is populated after the tiles were
    // changed. An earlier look would have filled it from the old terrain.
    f.Look(float(cx) * width, float(cy) * width);
    uint32_t count, mask;
    ZnProp* records;
    ZnMapGetCell(f.zones, 1, cx, cy, &count, &records, &mask);
    // Slot 1 alone, its angle the next draw after slot 0's five and its own five.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(mask & 3u, 2u);
    EXPECT_EQ(records[0].position.x, p1.x);
    EXPECT_EQ(records[0].position.y, p1.y);
    // The factor is two pi rounded to float and then widened to double. The more exact double
    // value could change the last bit of the angle.
    const float angle = float(double(expected.Float()) * 6.2831854820251465);
    EXPECT_EQ(records[0].forward.x, float(std::cos(double(angle))));
    EXPECT_EQ(records[0].forward.y, float(std::sin(double(angle))));
    // The next draw gives a scale from 0.75 up to 1.25, rounded to steps of 0.004. A draw of 0.33
    // gives 0.915, times 250 is 228.75, rounded to 229, so the scale is 0.916.
    const float mDraw = 2.0f * expected.Float();
    const float scale =
        float(double(MathRound(float(float((double(mDraw) - 1.0) * 0.25 + 1.0) * 250.0f))) * 0.004);
    TArray<ZnPlacement> placements;
    ZnGetPlacements(f.zones, 1, 0, &placements);
    // Without this flag the test would also pass if the listing had no instance at slot 1's
    // position.
    bool listed = false;
    for (const ZnPlacement& p : placements)
        if (p.position.x == p1.x && p.position.y == p1.y) {
            listed = true;
            EXPECT_EQ(p.scale, scale);
        }
    EXPECT_TRUE(listed);
}

TEST(ZnPopTest, NoiseWrapsTheLatticeAndPatternFourPlacesAtTheFarJitter) {
    // The coordinates are multiplied by the last argument, so these two calls fall exactly on
    // lattice points, (-1, 0) and (4, 2), and return the stored value without blending. The first
    // also shows that a negative index wraps.
    EXPECT_EQ(ZnNoise(-2, 0, 0.5f), 0.3855f);
    EXPECT_EQ(ZnNoise(32, 16, 0.125f), 0.1021f);
    // The point is halfway between two lattice values, so the result is their mean, 0.28255. In
    // the next line it is halfway on both axes and the result is the mean of four, 0.569525.
    EXPECT_NEAR(ZnNoise(1, 0, 0.5f), 0.0607f + 0.5f * (0.5044f - 0.0607f), 1e-7f);
    EXPECT_NEAR(ZnNoise(1, 1, 0.5f), 0.25f * (0.0607f + 0.5044f + 0.8260f + 0.8870f), 1e-6f);

    ZnChunkWriter w;
    ZnChunkWriter::Def def;
    def.id = 1;
    ZnChunkWriter::Layer layer = ZnChunkWriter::MakeLayer(15, 1, u"fern");
    layer.pattern = 4;
    layer.flags = {0x1};
    def.layers = {layer};
    w.defs = {def};
    w.zones = {WholeMapZone(1, 4)};
    PopFixture f(w);
    ASSERT_TRUE(f.zones);
    f.Look(100, 100);
    // The far end of the jitter is 76.8 - 15 = 61.8 units from the slot's corner, the upper limit
    // of the random range used by the previous test.
    const float width = 192.0f, far = float(double(width) * 0.4) - 15.0f;
    const ZnCellRect& a = f.zones->map.windows[1].active;
    uint32_t full = 0;
    for (int32_t y = a.y0; y < a.y1; ++y)
        for (int32_t x = a.x0; x < a.x1; ++x) {
            uint32_t count, mask;
            ZnProp* records;
            ZnMapGetCell(f.zones, 1, x, y, &count, &records, &mask);
            // 0x1F has the bits of the five slots set, so this counts the cells in which no slot
            // was refused.
            full += mask == 0x1F;
            // Records are packed without gaps, so i advances only on a set bit. With mask 0x0D,
            // slots 0, 2 and 3 are records 0, 1 and 2.
            for (uint32_t slot = 0, i = 0; slot < SLOTS_PER_CHUNK; ++slot) {
                if (!(mask & (1u << slot)))
                    continue;
                const ZnProp& p = records[i++];
                EXPECT_EQ(p.position.x,
                          float(double(g_znSlotOffset[slot][0]) * width + x * double(width) + far));
                EXPECT_EQ(p.position.y,
                          float(double(g_znSlotOffset[slot][1]) * width + y * double(width) + far));
            }
        }
    EXPECT_GT(full, 100u);
}

// A layer each: unknown pattern, no variants, a variant past 255 chosen, a level-0 variant missing
// from the texture table; one good layer beside them keeps placing.
TEST(ZnPopTest, FaultsOfTheMapDataLeaveSlotsEmpty) {
    ZnChunkWriter w;
    ZnChunkWriter::Def def;
    def.id = 1;
    ZnChunkWriter::Layer good = ZnChunkWriter::MakeLayer(15, 1, u"good");
    ZnChunkWriter::Layer pattern = ZnChunkWriter::MakeLayer(30, 1, u"pattern");
    pattern.pattern = 5;
    ZnChunkWriter::Layer none = ZnChunkWriter::MakeLayer(60, 0, u"none");
    ZnChunkWriter::Layer many = ZnChunkWriter::MakeLayer(100, 257, u"many");
    // A random draw from 0 to 1 never falls under -1, so the first 256 variants are passed over
    // and the choice ends at index 256, one more than a byte can hold.
    for (uint32_t i = 0; i < 256; ++i)
        many.cumulative[i] = -1.0f;
    many.cumulative[256] = 2.0f;
    ZnChunkWriter::Layer grass = ZnChunkWriter::MakeLayer(5, 2, u"grass");
    // The flags are sized to the names, one for each variant, which leaves the list empty for the
    // layer without variants.
    for (auto* l : {&good, &pattern, &none, &many, &grass})
        l->flags.assign(l->names.size(), 0x1);
    def.layers = {good, pattern, none, many, grass};
    w.defs = {def};
    // only grass1 (dependency 1 + 2 + 257 + 0 = the second grass name) has a texture entry
    w.textures = {{1 + 1 + 257 + 1, 0}};
    w.zones = {WholeMapZone(1, 4)};
    // The capture is set up before the fixture loads, so lines logged during loading are counted
    // too.
    Testing::LogCapture log;
    PopFixture f(w);
    ASSERT_TRUE(f.zones);
    f.Look(0, 0);
    // The second look populates new cells with the same unknown pattern, yet the log may hold only
    // one line about it.
    f.Look(2000, 1500);
    size_t patternLines = 0;
    for (const Testing::LogLine& line : log.Lines())
        patternLines += line.text.find("pattern 5") != std::string::npos;
    EXPECT_EQ(patternLines, 1u);
    std::set<std::u16string> names;
    uint32_t grassCount = 0;
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        const ZnCellRect& a = f.zones->map.windows[level].active;
        for (int32_t y = a.y0; y < a.y1; ++y)
            for (int32_t x = a.x0; x < a.x1; ++x) {
                uint32_t count;
                ZnProp* records;
                ZnMapGetCell(f.zones, level, x, y, &count, &records, nullptr);
                for (uint32_t i = 0; i < count; ++i) {
                    names.insert(records[i].layer->names[records[i].variant]);
                    if (level == 0) {
                        ++grassCount;
                        // A slot that chose grass0 must stay empty, so the level-0 instances left
                        // are those with grass1's texture entry.
                        EXPECT_EQ(records[i].clusterTexture, 1u);
                    }
                }
            }
    }
    EXPECT_EQ(names, (std::set<std::u16string>{u"good0.mdl", u"grass1.mdl"}));
    EXPECT_GT(grassCount, 100u);
}

// Levels round the map's corner apart (x0 -1400: cell -15 at level 0, -7 at level 1), so the
// finest cells at the edge ask for coarser cells the windows never hold.
TEST(ZnPopTest, SpacingAtTheMapEdgeReadsCellsOutsideTheWindowsAsEmpty) {
    // The edge at -1400 is -14.58 level-0 cells and -7.29 level-1 cells, rounded to -15 and -7.
    // Level-0 cell -15 lies inside level-1 cell -8, which is past the level-1 limit.
    const Rect rect = {-1400, -3000, 3000, 3000};
    ZnChunkWriter w;
    ZnChunkWriter::Def def;
    def.id = 1;
    ZnChunkWriter::Layer grass = ZnChunkWriter::MakeLayer(5, 1, u"grass");
    ZnChunkWriter::Layer fern = ZnChunkWriter::MakeLayer(15, 1, u"fern");
    // The clearance makes the grass look for ferns nearby, which is what leads to the reads of
    // level-1 cells.
    fern.clearance = 40;
    grass.flags = fern.flags = {0x1};
    def.layers = {grass, fern};
    w.defs = {def};
    w.textures = {{0, 0}};
    w.zones = {WholeMapZone(1, 4, rect)};
    PopFixture f(w, rect);
    ASSERT_TRUE(f.zones);
    EXPECT_EQ(f.zones->map.windows[0].limits.x0, -15);
    EXPECT_EQ(f.zones->map.windows[1].limits.x0, -7);
    f.Look(-1300, 0);
    uint32_t edge = 0;
    // The column checked is the outermost at level 0, over 40 rows around the camera. Grass must
    // still grow there, as a coarser cell that is not held counts as having no ferns.
    for (int32_t y = -20; y < 20; ++y) {
        uint32_t count;
        ZnProp* records;
        ZnMapGetCell(f.zones, 0, -15, y, &count, &records, nullptr);
        edge += count;
    }
    EXPECT_GT(edge, 0u);
}

TEST(ZnPopTest, ANormalAlongTheTurnKeepsTheDefaultOrientation) {
    ZnProp record;
    memset(&record, 0, sizeof(record));
    const float angle = 0.5f;
    const Vec3 d = {float(std::cos(0.5)), float(std::sin(0.5)), 0.0f};
    // The normal points along the turned forward direction, so the two give no usable sideways
    // axis. The record must keep forward as the plain turn by the angle and up as (0, 0, -1).
    ZnOrientInstance(nullptr, Vec3{0, 0, 0}, Vec3{d.x, d.y, 1e-30f}, 0x4, angle, &record);
    EXPECT_EQ(record.forward.x, d.x);
    EXPECT_EQ(record.forward.y, d.y);
    EXPECT_EQ(record.up.z, -1.0f);
    // Tilted ground: up follows the normal's third components, forward the first.
    const Vec3 n = {0.6f, 0.0f, -0.8f};
    ZnOrientInstance(nullptr, Vec3{0, 0, 0}, n, 0x4, angle, &record);
    EXPECT_EQ(record.up.z, n.z);
    EXPECT_EQ(record.forward.z, n.y);
    // With flag 0x8 the forward axis follows the horizontal part of the normal, here +x, and not
    // the angle, whose cosine would give 0.88. Up keeps its default despite the tilt.
    ZnOrientInstance(nullptr, Vec3{0, 0, 0}, n, 0x8, angle, &record);
    EXPECT_NEAR(record.forward.x, 1.0f, 0.01f);
    EXPECT_EQ(record.up.z, -1.0f);
}

}  // namespace
