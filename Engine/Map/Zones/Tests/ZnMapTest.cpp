// The zone map with the stand-in population: windows around the camera's cells, strips on small
// steps, ring cells equal to a fresh population after a random walk, the cell pools, visibility
// from the map's lists, fading, and placement listing over the whole map.
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Testing/Testing.h"
#include "Testing/ZnChunkWriter.h"
#include "Testing/ZnFakePopulation.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Testing::ZnChunkWriter;
using Testing::ZnFakePopulation;

// The map is 24576 units a side. Level-0 cells are 96 units wide and the size doubles with each
// level, so the cell limits run from -128 to 128 at level 0 and from -8 to 8 at level 4.
const Rect ZN_MAP_RECT = {-12288, -12288, 12288, 12288};
// Window widths in cells, by level, at detail 1. The detail is a shared setting, so a test that
// changes it puts it back to 1 before it ends.
const uint32_t ZN_WIDTHS[ZONE_LEVEL_COUNT] = {48, 48, 40, 34, 22};

// One definition with a layer at every level, and zones across the map.
CZones* LoadWoods(const Rect& mapRect = ZN_MAP_RECT) {
    // The writer gives the stripped form, ZnBloat expands it, and ZnLoad takes the expanded bytes
    // together with the dependency names. The caller owns the result and ends it with ZnDestroy.
    ZnChunkWriter w;
    ZnChunkWriter::Def def;
    def.id = 1;
    const float radii[] = {5, 15, 30, 60, 100};
    // A name starts with "lvl" and the level's digit, so character 3 tells the level. The
    // placement test counts instances by that character.
    for (uint32_t l = 0; l < 5; ++l)
        def.layers.push_back(
            ZnChunkWriter::MakeLayer(radii[l], 1, std::u16string(u"lvl") + char16_t(u'0' + l) + u"-"));
    def.layers[0].names[0] = u"grass.mdl";
    w.defs = {def};
    w.textures = {{0, 0}};
    // The left and bottom sides slant: the top starts 30% along the width and the right side ends
    // 20% up the height. The zone's border therefore cuts through cells instead of following them.
    auto zone = [](float x0, float y0, float x1, float y1) {
        ZnChunkWriter::Zone z;
        z.defId = 1;
        z.vertices = {{x0, y0}, {x0 + 0.3f * (x1 - x0), y1}, {x1, y1}, {x1, y0 + 0.2f * (y1 - y0)}};
        return z;
    };
    // The bounding boxes of the three zones do not touch, so no cell site lies in two of them.
    w.zones = {zone(-9000, -8000, 2000, 3000), zone(-2000, 4000, 11000, 11500),
               zone(5000, -11000, 12000, -3000)};
    const Testing::Bytes stripped = w.SaveStripped();
    TArray<uint8_t> bloated;
    EXPECT_TRUE(ZnBloat(mapRect, 0, uint32_t(stripped.size()), stripped.data(), &bloated));
    const std::u16string deps = w.Dependencies();
    return ZnLoad(mapRect, 0, bloated.Count(), bloated.Ptr(), deps.data(), uint32_t(deps.size()));
}

using ZnCellContents = std::vector<std::tuple<int32_t, int32_t, float, float, float>>;

// Every instance of a level's active window, by cell; fails on a populated ring cell outside it.
ZnCellContents Contents(CZones* zones, uint32_t level) {
    ZnCellContents out;
    const ZnWindow& w = zones->map.windows[level];
    uint32_t words = 0;
    // Nonzero words are counted over the whole ring, with no regard to the active rectangle.
    // Populated cells are counted below through ZnMapGetCell, inside the rectangle only. A word
    // left behind by a cell that has gone makes the two counts differ.
    for (uint32_t word : w.cells)
        words += word != 0;
    uint32_t cells = 0;
    for (int32_t y = w.active.y0; y < w.active.y1; ++y)
        for (int32_t x = w.active.x0; x < w.active.x1; ++x) {
            uint32_t count;
            ZnProp* records;
            ZnMapGetCell(zones, level, x, y, &count, &records, nullptr);
            cells += count != 0;
            // The layer's radius stands for its identity, as pointers would differ between two
            // loads of the same chunk. The order is by row, column and record, so comparing two
            // results also compares the order of records in a cell.
            for (uint32_t i = 0; i < count; ++i)
                out.emplace_back(x, y, records[i].position.x, records[i].position.y,
                                 records[i].layer->radius);
        }
    EXPECT_EQ(cells, words) << "level " << level;
    return out;
}

TEST(ZnMapTest, WindowsCentreOnTheCamerasCellsAndClampToTheMap) {
    ZnFakePopulation fake;
    fake.everyCell = true;
    CZones* zones = ZnCreate(ZN_MAP_RECT, 0);
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
        EXPECT_EQ(ZN_WIDTHS[l], zones->map.windows[l].w);
        // The shift of the negative limit is arithmetic: -128 >> 4 is -8, the same edge of the map
        // counted in 1536-unit cells.
        EXPECT_EQ(-128 >> l, zones->map.windows[l].limits.x0);
        EXPECT_EQ(128 >> l, zones->map.windows[l].limits.y1);
    }
    // Cell -1 aligns down to -4 at level 0; level 1's centre is cell -1 too.
    ZnUpdate(zones, Vec3{-50, 10, 0}, Vec3{0, 0, 0});
    // Half the width lies on either side of the centre: x runs from -4 - 24 = -28 to -4 + 24 = 20,
    // while y = 10 is in cell 0 and gives -24 to 24.
    const ZnCellRect& a0 = zones->map.windows[0].active;
    EXPECT_EQ((std::vector<int32_t>{-28, -24, 20, 24}), (std::vector<int32_t>{a0.x0, a0.y0, a0.x1, a0.y1}));
    const ZnCellRect& a1 = zones->map.windows[1].active;
    EXPECT_EQ((std::vector<int32_t>{-25, -24, 23, 24}), (std::vector<int32_t>{a1.x0, a1.y0, a1.x1, a1.y1}));
    EXPECT_EQ(48u * 48, fake.populateCalls[0]);
    EXPECT_EQ(16u * 16, fake.populateCalls[4]);  // the map is 16 level-4 cells wide
    // Clusters are built for blocks of 4 x 4 level-0 cells, 144 for the full window. That is why
    // the level-0 centre moves in steps of four cells.
    EXPECT_EQ(48u * 48 / 16, fake.clusterBuilds);
    // Near the edge the window holds fewer cells.
    ZnUpdate(zones, Vec3{12200, -12200, 0}, Vec3{0, 0, 0});
    // x = 12200 is in cell 127, aligned down to 124, so the window would be 100 to 148 and is cut
    // at 128. y = -12200 is in cell -128, so -152 to -104 is cut at -128. That leaves 28 x 24
    // cells.
    const ZnCellRect& e = zones->map.windows[0].active;
    EXPECT_EQ((std::vector<int32_t>{100, -128, 128, -104}), (std::vector<int32_t>{e.x0, e.y0, e.x1, e.y1}));
    EXPECT_EQ(28u * 24, Contents(zones, 0).size());
    // Outside the ring's span a cell is empty whatever its word would be.
    uint32_t count;
    ZnProp* records;
    // Column 148 is one full window width past the populated column 100. A lookup that merely
    // wrapped the column by the width would return that cell's instance.
    ZnMapGetCell(zones, 0, 100 + 48, -128, &count, &records, nullptr);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, records);
    ZnDestroy(zones);
}

TEST(ZnMapTest, ASmallStepPopulatesOnlyTheEnteringStrip) {
    ZnFakePopulation fake;
    fake.everyCell = true;
    CZones* zones = ZnCreate(ZN_MAP_RECT, 0);
    ZnUpdate(zones, Vec3{10, 10, 0}, Vec3{0, 0, 0});
    const uint32_t before0 = fake.populateCalls[0], before1 = fake.populateCalls[1];
    // 32 level-0 cells are 3072 units, which is 16 cells at level 1. Both centres move by exactly
    // that, so the entering strips are 32 and 16 columns wide and 48 rows high.
    ZnUpdate(zones, Vec3{10 + 32 * 96, 10, 0}, Vec3{0, 0, 0});
    EXPECT_EQ(32u * 48, fake.populateCalls[0] - before0);
    EXPECT_EQ(16u * 48, fake.populateCalls[1] - before1);
    // A diagonal step of 33 cells moves every level; level 0's window overlaps by 16 x 16 cells.
    const uint32_t again0 = fake.populateCalls[0];
    // The camera goes from cell (32, 0) to (65, 33), but level 0 aligns down to (64, 32), a move
    // of 32 cells on both axes. The 16 x 16 overlap keeps its contents and 2048 cells are
    // populated.
    ZnUpdate(zones, Vec3{10 + 65 * 96, 10 + 33 * 96, 0}, Vec3{0, 0, 0});
    EXPECT_EQ(48u * 48 - 16 * 16, fake.populateCalls[0] - again0);
    ZnDestroy(zones);
}

TEST(ZnMapTest, AfterARandomWalkEveryWindowEqualsAFreshPopulation) {
    ZnFakePopulation fake;
    CZones* walked = LoadWoods();
    ASSERT_NE(nullptr, walked);
    // The fixed seed makes the walk repeat from run to run, so a failing step can be reproduced.
    std::mt19937 rng(1968);
    std::uniform_int_distribution<int32_t> small(-6, 6), kind(0, 9);
    std::uniform_real_distribution<float> anywhere(-14000, 14000);
    Vec3 camera = {0, 0, 0};
    for (uint32_t step = 0; step < 250; ++step) {
        // Seven steps in ten move up to 6 level-0 cells, two in ten up to 36 cells, and one in ten
        // jumps to a random place. Together they cover overlapping strips, partial overlaps and
        // full rebuilds.
        const int32_t k = kind(rng);
        if (k < 7) {
            camera.x += float(small(rng)) * 96;
            camera.y += float(small(rng)) * 96;
        } else if (k < 9) {
            camera.x += float(small(rng)) * 96 * 6;
            camera.y += float(small(rng)) * 96 * 6;
        } else {
            // The jump range of 14000 goes past the map's edge at 12288, so windows are also cut
            // to the map while the camera is outside it.
            camera.x = anywhere(rng);
            camera.y = anywhere(rng);
        }
        ZnUpdate(walked, camera, Vec3{camera.x + 100, camera.y, 0});
    }
    // The second map sees one update only, at the walk's last camera. Its windows hold nothing
    // carried over from earlier positions, which makes them the reference for the walked map.
    CZones* fresh = LoadWoods();
    ZnUpdate(fresh, camera, Vec3{0, 0, 0});
    size_t total = 0;
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
        const ZnCellRect& a = walked->map.windows[l].active;
        const ZnCellRect& b = fresh->map.windows[l].active;
        EXPECT_EQ(0, memcmp(&a, &b, sizeof(a))) << l;
        const ZnCellContents w = Contents(walked, l);
        EXPECT_EQ(Contents(fresh, l), w) << "level " << l;
        total += w.size();
    }
    // Two empty maps would also compare equal, so the walk must end with at least one instance in
    // view.
    EXPECT_GT(total, 0u);
    ZnDestroy(fresh);
    ZnDestroy(walked);
}

TEST(ZnMapTest, CellRunsComeFromPoolsByCountAndFreedRunsAreReused) {
    ZnFakePopulation fake;
    CZones* zones = ZnCreate(ZN_MAP_RECT, 0);
    ZnUpdate(zones, Vec3{0, 0, 0}, Vec3{0, 0, 0});
    // The x position holds the record's index, so a run read back from the pool shows which
    // records were copied into it.
    ZnProp records[6] = {};
    for (uint32_t i = 0; i < 6; ++i)
        records[i].position = Vec3{float(i), 0, 0};
    // Slots 0, 2 and 3 are taken, which is mask 1 + 4 + 8 = 0x0D. The number of ones must agree
    // with the propCount of 3, because the records are packed without gaps for the empty slots.
    const uint32_t slots[5] = {1, 0, 1, 1, 0};
    ZnMapSetCell(zones, 2, 3, 4, 3, slots, records);
    ZnMapSetCell(zones, 2, 5, 4, 3, slots, records + 1);
    uint32_t count, mask;
    ZnProp* got;
    ZnMapGetCell(zones, 2, 5, 4, &count, &got, &mask);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(0x0Du, mask);
    EXPECT_EQ(1.0f, got[0].position.x);
    EXPECT_EQ(3.0f, got[2].position.x);
    // The first cell's run takes elements 0 to 2 of the pool, so the second begins at element 3.
    EXPECT_EQ(&zones->map.pools[2][3], got);
    // Rectangles are half open: {5, 4, 6, 5} is the single cell (5, 4).
    ZnMapClearRect(zones, 2, ZnCellRect{5, 4, 6, 5});
    ZnMapGetCell(zones, 2, 5, 4, &count, &got, &mask);
    EXPECT_EQ(0u, count);
    // The new cell gets the run just freed, at element 3 again. The pool stays at 6 elements,
    // where appending would have made it 9.
    ZnMapSetCell(zones, 2, 6, 4, 3, slots, records + 2);
    ZnMapGetCell(zones, 2, 6, 4, &count, &got, nullptr);
    EXPECT_EQ(&zones->map.pools[2][3], got);
    EXPECT_EQ(6u, zones->map.pools[2].Count());
    EXPECT_ASSERT(ZnMapSetCell(zones, 2, 7, 4, 6, slots, records), "propCount <= SLOTS_PER_CHUNK");
    ZnMapClearRect(zones, 2, ZnCellRect{3, 4, 7, 5});
    ZnDestroy(zones);
}

// The bit of a world point in a visibility list of a level, from the camera's chunk.
void SetBitAt(uint32_t kind, uint32_t visLevel, const Rect& map, const Vec3& camera, float x, float y) {
    // Chunks are 3072 units, with columns counted from the west edge and rows from the north edge,
    // hence map.y1 minus y.
    const int32_t chunkX = int32_t((camera.x - map.x0) / 3072), chunkY = int32_t((map.y1 - camera.y) / 3072);
    const float cell = float(192u << visLevel);
    // The list starts 12 chunks west and north of the camera's chunk. With the camera at (1000,
    // -700) in chunk (4, 4), the west edge is -36864. The point x = 1162 at 384 units a cell gives
    // column 99, and y = 778 gives row 93.
    const int32_t column = int32_t(std::floor((x - (map.x0 + float(chunkX - 12) * 3072)) / cell));
    const int32_t row = int32_t(std::floor(((map.y1 - float(chunkY - 12) * 3072) - y) / cell));
    // Rows are padded to whole words: at visibility level 1 a row has 200 bits in 7 words. Column
    // 99 of row 93 is then bit 3 of word 93 * 7 + 3 = 654.
    const uint32_t words = ((400u >> visLevel) + 31) / 32;
    uint32_t* list = const_cast<uint32_t*>(MapVisGetList(kind, visLevel, nullptr));
    list[uint32_t(row) * words + uint32_t(column) / 32] |= 1u << (column & 31);
}

// The visibility lists belong to the process and not to a zone map, so bits set by one test would
// still be there for the next.
void ClearVisLists() {
    for (uint32_t kind = 0; kind < 2; ++kind)
        for (uint32_t level = 0; level < 5; ++level) {
            const uint32_t* end;
            uint32_t* list = const_cast<uint32_t*>(MapVisGetList(kind, level, &end));
            std::fill(list, const_cast<uint32_t*>(end), 0u);
        }
}

TEST(ZnMapTest, VisibleListsFollowTheMapsBitsForEachPass) {
    ZnFakePopulation fake;
    fake.everyCell = true;
    CZones* zones = ZnCreate(ZN_MAP_RECT, 0);
    ClearVisLists();
    const Vec3 camera = {1000, -700, 0};
    // One level-2 cell (384 units) seen in the normal view, another in the reflection.
    SetBitAt(0, 1, ZN_MAP_RECT, camera, 384 * 3 + 10, 384 * 2 + 10);
    SetBitAt(1, 1, ZN_MAP_RECT, camera, 384 * -4 + 10, 384 * 1 + 10);
    // The bits must be set before the update, since ZnUpdate is what builds the visible lists from
    // them.
    ZnUpdate(zones, camera, Vec3{1100, -700, 0});
    // Each cell of the windows holds an instance, yet one bit lets through one instance: the other
    // levels read lists of their own, which are still clear.
    ASSERT_EQ(1u, zones->map.visible[0].Count());
    // The population puts its instance at the cell's centre, so cell 3 of 384 units gives 3.5 *
    // 384.
    EXPECT_EQ(384.0f * 3.5f, zones->map.visible[0][0]->position.x);
    EXPECT_EQ(384.0f * 2.5f, zones->map.visible[0][0]->position.y);
    ASSERT_EQ(1u, zones->map.visible[1].Count());
    EXPECT_EQ(384.0f * -3.5f, zones->map.visible[1][0]->position.x);
    // Everything seen: every instance of levels 1 to 4.
    MapVisSetAllVisible();
    // One unit keeps the camera in the same cell at each level, so the windows stay and only the
    // lists change. Level 0 is left out of the sum because the visible lists do not carry it.
    ZnUpdate(zones, Vec3{camera.x + 1, camera.y, 0}, Vec3{0, 0, 0});
    size_t all = 0;
    for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l)
        all += Contents(zones, l).size();
    EXPECT_EQ(all, zones->map.visible[0].Count());
    EXPECT_EQ(all, zones->map.visible[1].Count());
    ClearVisLists();
    ZnDestroy(zones);
}

TEST(ZnMapTest, WindowsWiderThanTheVisibilityListsReadBitsOutsideAsUnseen) {
    ZnFakePopulation fake;
    fake.everyCell = true;
    ZnSetDetail(3);
    // The map is 64 chunks wide, so neither the window nor the visibility list is cut by the map's
    // edge.
    const Rect wide = {-98304, -98304, 98304, 98304};
    CZones* zones = ZnCreate(wide, 0);
    // The map copied the detail when it was created, so the shared setting can go back at once.
    ZnSetDetail(1);
    EXPECT_EQ(62u, zones->map.windows[4].w);
    MapVisSetAllVisible();
    ZnUpdate(zones, Vec3{10, 10, 0}, Vec3{0, 0, 0});
    EXPECT_EQ(62 * 62u, Contents(zones, 4).size());
    // 25 chunks each way around the camera's chunk: 50 x 50 level-4 cells.
    uint32_t level4 = 0;
    for (const ZnProp* prop : zones->map.visible[0])
        level4 += prop->mipLevel == 4;
    EXPECT_EQ(50u * 50, level4);
    for (const ZnProp* prop : zones->map.visible[0]) {
        // The camera is in chunk 32, so the list covers chunks 20 to 44. The level-4 window
        // reaches 31 cells of 1536 units from the centre, beyond the list on both sides, and cells
        // out there must not appear.
        EXPECT_GE(prop->position.x, -98304 + 20 * 3072.0f);
        EXPECT_LT(prop->position.x, -98304 + 45 * 3072.0f);
    }
    ClearVisLists();
    ZnDestroy(zones);
}

TEST(ZnMapTest, InstanceModelsCloseWhenTheirCellsLeaveAndWithTheZones) {
    ZnFakePopulation fake;
    fake.everyCell = true;
    fake.makeModels = true;
    MapVisSetAllVisible();
    const uint32_t before = ModelGetInstanceCount();
    CZones* zones = ZnCreate(ZN_MAP_RECT, 0);
    // Models are expected for levels 1 to 4 only. Comparing this count with the models in
    // existence shows both a model left open and one closed while its cell stays.
    auto held = [zones] {
        size_t n = 0;
        for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l)
            n += Contents(zones, l).size();
        return n;
    };
    ZnUpdate(zones, Vec3{100, 100, 0}, Vec3{200, 100, 0});
    EXPECT_EQ(held(), size_t(ModelGetInstanceCount() - before));
    TArray<HGrModel> models;
    ZnCollectModels(zones, 0, 0.016f, 1, 1, &models);
    ZnCollectModels(zones, 1, 0.016f, 1, 1, &models);
    // The first move keeps part of the level-0 window and the second leaves it entirely, so models
    // close both by strip and by full rebuild.
    ZnUpdate(zones, Vec3{100 + 20 * 96, 100 - 7 * 96, 0}, Vec3{200, 100, 0});
    ZnUpdate(zones, Vec3{-9000, 9000, 0}, Vec3{200, 100, 0});
    EXPECT_EQ(held(), size_t(ModelGetInstanceCount() - before));
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 1, 0, &placements);
    // The listing visits cells outside the windows too. Whatever models it makes on the way must
    // be gone when it returns.
    EXPECT_EQ(held(), size_t(ModelGetInstanceCount() - before));
    ZnDestroy(zones);
    EXPECT_EQ(before, ModelGetInstanceCount());
    ClearVisLists();
}

TEST(ZnMapTest, DistanceFadeHoldsToTheStartAndReachesZeroAtTheFarEdge) {
    ZnFakePopulation fake;
    CZones* zones = ZnCreate(ZN_MAP_RECT, 0);
    ZnUpdate(zones, Vec3{0, 0, 0}, Vec3{0, 0, 0});
    float variantFade = 0;
    ZnLayer layer = {};
    layer.fadeStart = 1000;
    layer.variantFade = &variantFade;
    ZnVariantRef resolved = {nullptr};
    layer.resolved = &resolved;
    const float far = ZnMapFarDistance(zones, 2);
    // 7296 is 19 cells of 384 units, one less than half the window's 40. The camera can stand
    // anywhere in its centre cell, so the nearest window edge may be just over 19 cells away.
    EXPECT_EQ(7296.0f, far);
    const struct {
        // The fade is linear from 1000 to 7296, so the midpoint 4148 gives one half.
        float distance, opacity, tolerance;
    } cases[] = {{1000, 1, 0}, {far, 0, 0}, {far + 1, 0, 0}, {4148, 0.5f, 0.01f}, {0, 1, 0}};
    for (const auto& c : cases) {
        ZnProp prop = {};
        prop.mipLevel = 2;
        prop.layer = &layer;
        // Starting from 0.5 shows that the results 0 and 1 are written and not just left over.
        prop.opacity = 0.5f;
        // The factors 0.6 and 0.8 form a right triangle with 1, so the distance from the camera at
        // the origin is the case's own.
        prop.position = Vec3{c.distance * 0.6f, c.distance * 0.8f, 0};
        ZnMapInitialFade(zones, &prop);
        EXPECT_NEAR(c.opacity, prop.opacity, c.tolerance) << c.distance;
    }
    // The normal pass skips an instance at the far edge; the reflection pass still steps it.
    ZnProp near = {}, beyond = {};
    near.mipLevel = beyond.mipLevel = 2;
    near.layer = beyond.layer = &layer;
    near.opacity = beyond.opacity = 1;
    // ZnCollectModels stamps its frame number, 7 here, on an instance it steps. This start value
    // therefore marks one that was passed over.
    near.lastFrame = beyond.lastFrame = 0xFFFFFFFFu;
    beyond.position = Vec3{far, 0, 0};
    zones->map.visible[0].Add(&near);
    zones->map.visible[0].Add(&beyond);
    zones->map.visible[1].Add(&beyond);
    TArray<HGrModel> models;
    ZnCollectModels(zones, 0, 0.1f, 1, 7, &models);
    EXPECT_EQ(7u, near.lastFrame);
    EXPECT_EQ(0xFFFFFFFFu, beyond.lastFrame);
    ZnCollectModels(zones, 1, 0.1f, 1, 7, &models);
    EXPECT_EQ(7u, beyond.lastFrame);
    // The lists hold pointers to the local records above, so they are emptied before the map is
    // used again.
    zones->map.visible[0].Clear();
    zones->map.visible[1].Clear();
    // Collecting before the lists are rebuilt is a caller's fault.
    ZnUpdate(zones, Vec3{5, 0, 0}, Vec3{0, 0, 0});
    zones->map.m_propsInvalid = 1;
    EXPECT_ASSERT(ZnCollectModels(zones, 0, 0.1f, 1, 8, &models), "!m.m_propsInvalid");
    ZnDestroy(zones);
}

TEST(ZnMapTest, SeeThroughFadeHoldsFadesToAFifthAndReturns) {
    ZnProp prop = {};
    // One record goes through the table, each row starting from the state the row before it left.
    // The timer falls from 1.5 to 0 before the opacity moves, and the step that reaches 0 does not
    // fade yet.
    prop.fadeTimer = 1.5f;
    prop.opacity = 1.0f;
    // {hiding, seconds, timer after, opacity after}
    const struct {
        bool hiding;
        float t, timer, opacity;
    } steps[] = {
        {true, 1.0f, 0.5f, 1.0f},  {true, 1.0f, 0.0f, 1.0f},    {true, 0.25f, 0.0f, 0.5f},
        {true, 1.0f, 0.0f, 0.2f},  {false, 0.25f, 0.25f, 0.2f}, {false, 1.0f, 0.5f, 0.2f},
        {false, 0.1f, 0.5f, 0.6f}, {true, 0.1f, 0.4f, 0.6f},    {false, 0.1f, 0.5f, 0.6f},
        {false, 0.5f, 1.5f, 1.0f}, {false, 1.0f, 1.5f, 1.0f},
    };
    // Fading out takes 2 a second down to 0.2: 0.25 seconds bring 1.0 to 0.5. Coming back, the
    // timer first climbs to 0.5 and waits there while the opacity gains 4 a second, so 0.1 seconds
    // bring 0.2 to 0.6. Only at full opacity does the timer go on to 1.5.
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        ZnMapSeeThroughStep(&prop, steps[i].hiding, steps[i].t);
        EXPECT_NEAR(steps[i].timer, prop.fadeTimer, 1e-6) << i;
        EXPECT_NEAR(steps[i].opacity, prop.opacity, 1e-6) << i;
    }
}

TEST(ZnMapTest, FocusFollowsTheCameraAndAloneRebuildsTheLists) {
    ZnFakePopulation fake;
    CZones* zones = ZnCreate(ZN_MAP_RECT, 0);
    ZnUpdate(zones, Vec3{0, 0, -100}, Vec3{300, 400, -100});
    EXPECT_EQ(500.0f, zones->map.focusDistance);
    EXPECT_NEAR(0.6f, zones->map.toFocus.x, 0.01f);
    ZnUpdate(zones, Vec3{96, 0, -100}, Vec3{96, 1000, -100});
    EXPECT_EQ(1000.0f, zones->map.focusDistance);
    // Only the focus moves here, straight up or down from the camera, so the distance must be
    // refreshed even when the camera's cells are unchanged.
    ZnUpdate(zones, Vec3{96, 0, -100}, Vec3{96, 0, -50});
    EXPECT_EQ(50.0f, zones->map.focusDistance);
    EXPECT_EQ(0u, zones->map.m_propsInvalid);
    ZnDestroy(zones);
}

TEST(ZnMapTest, DetailIsCopiedAtCreationAndZeroCountsAsOne) {
    ZnFakePopulation fake;
    ZnSetDetail(0);
    EXPECT_EQ(1u, ZnGetDetail());
    CZones* before = ZnCreate(ZN_MAP_RECT, 0);
    ZnSetDetail(2);
    CZones* after = ZnCreate(ZN_MAP_RECT, 0);
    ZnSetDetail(1);
    EXPECT_EQ(48u, before->map.windows[0].w);
    // The expected widths are 2 * (80 + 4) = 168 cells at level 0 and 2 * (46 + 1) = 94 at level
    // 1. The map created earlier keeps its 48.
    EXPECT_EQ(2 * (7680u / 96 + 4), after->map.windows[0].w);
    EXPECT_EQ(2 * (4416u * 2 / 192 + 1), after->map.windows[1].w);
    ZnEnable(after, 0);
    EXPECT_EQ(1u, after->map.seeThroughOff);
    ZnEnable(after, 1);
    EXPECT_EQ(0u, after->map.seeThroughOff);
    ZnDestroy(before);
    ZnDestroy(after);
}

// Sorting removes the order in which cells were visited, so two listings compare by content and
// equal entries end up side by side.
std::vector<std::tuple<std::u16string, float, float>> Listed(const TArray<ZnPlacement>& placements) {
    std::vector<std::tuple<std::u16string, float, float>> out;
    for (const ZnPlacement& p : placements)
        out.emplace_back(p.name, p.position.x, p.position.y);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ZnMapTest, PlacementsListEachInstanceOnceWhateverTheCameraAndLeaveTheWindows) {
    ZnFakePopulation fake;
    CZones* zones = LoadWoods();
    ASSERT_NE(nullptr, zones);
    ZnUpdate(zones, Vec3{-3000, 2000, 0}, Vec3{0, 0, 0});
    ZnCellContents before[ZONE_LEVEL_COUNT];
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l)
        before[l] = Contents(zones, l);
    TArray<ZnPlacement> first;
    ZnGetPlacements(zones, 1, 0, &first);
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l)
        EXPECT_EQ(before[l], Contents(zones, l)) << l;
    // The listing leaves the visible lists marked invalid, the state in which ZnCollectModels
    // asserts, so an update has to come before the next collection.
    EXPECT_EQ(1u, zones->map.m_propsInvalid);
    ZnUpdate(zones, Vec3{9000, -9000, 0}, Vec3{0, 0, 0});
    TArray<ZnPlacement> second;
    ZnGetPlacements(zones, 1, 0, &second);
    const auto a = Listed(first), b = Listed(second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.end(), std::adjacent_find(a.begin(), a.end()));
    // Every level from 1 up is listed, none below; a full-map window count agrees.
    uint32_t perLevel[ZONE_LEVEL_COUNT] = {};
    for (const auto& t : a)
        ++perLevel[std::get<0>(t)[3] - u'0'];
    EXPECT_EQ(0u, perLevel[0]);
    for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l)
        EXPECT_GT(perLevel[l], 0u) << l;
    // At this detail the level-4 window covers the whole map, so its contents give an independent
    // count for the listing.
    ZnSetDetail(20);
    CZones* whole = LoadWoods();
    ZnSetDetail(1);
    ZnUpdate(whole, Vec3{0, 0, 0}, Vec3{0, 0, 0});
    EXPECT_EQ(size_t(perLevel[4]), Contents(whole, 4).size());
    ZnDestroy(whole);
    // The path map's obstacles are the placements of levels 2 to 4 with a radius.
    TArray<Circle> circles;
    MapLayers()->ZnGetPathObstacles(zones, &circles);
    EXPECT_EQ(size_t(perLevel[2] + perLevel[3] + perLevel[4]), size_t(circles.Count()));
    EXPECT_ASSERT(ZnGetPlacements(zones, 5, 0, &first), "minMipLevel < ZONE_LEVEL_COUNT");
    EXPECT_ASSERT(ZnGetPlacements(zones, 1, 0, nullptr), "placementArray");
    ZnDestroy(zones);
}

}  // namespace
