// Terrain creation, the bloated chunk import, the stripped chunk bloat and vertex intensities.
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/TerrainWriter.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets in a bloated chunk: magic and version, then the tag 0 head and its 26 bytes.
constexpr size_t OFS_DIMS_X = 13, OFS_DIMS_Y = 17, OFS_RANGE = 21, OFS_ELEVATION = 25, OFS_COLOR = 29,
                 OFS_AMBIENT = 31, OFS_DIFFUSE = 35, OFS_HEIGHTS = 44;

// The fields sit at unaligned offsets (13 for the first dimension), so the value is copied out
// with memcpy rather than read through a cast pointer. There is no bounds check: at + sizeof(T)
// must lie within b.
template <class T>
T Get(const Bytes& b, size_t at) {
    T v;
    memcpy(&v, b.data() + at, sizeof(T));
    return v;
}
// T decides how many bytes are overwritten, so callers name it explicitly: a plain 16 would deduce
// int, and a double would spill into the next field. The vector never grows here; the range must
// already exist.
template <class T>
void Set(Bytes* b, size_t at, T v) {
    memcpy(b->data() + at, &v, sizeof(T));
}

// A chunk is 32 cells of 96 units, so 3072 units a side. RectFor(2, 1) runs from x -1000 to 5144
// and from y 500 to 3572. The origin is not zero, so code that drops the rectangle's corner gives
// different numbers.
Rect RectFor(uint32_t chunksX, uint32_t chunksY) {
    return Rect{-1000.0f, 500.0f, -1000.0f + chunksX * 3072.0f, 500.0f + chunksY * 3072.0f};
}

// Coefficients with slopes, bumps and escapes, different per chunk.
Testing::TerrainStrip HillyStrip(uint32_t chunksX, uint32_t chunksY) {
    Testing::TerrainStrip strip;
    strip.chunksX = chunksX;
    strip.chunksY = chunksY;
    // The seed is fixed and carries on from one chunk to the next: runs repeat exactly, yet no
    // chunk starts over with its predecessor's sequence. The unsigned multiplication wraps by
    // definition.
    uint32_t seed = 4242;
    for (uint32_t c = 0; c < chunksX * chunksY; ++c) {
        // One chunk has 64 groups of 16 coefficients, 1024 in all, as many as it has heights.
        std::vector<int16_t> coeffs(64 * 16);
        for (uint32_t i = 0; i < coeffs.size(); ++i) {
            seed = seed * 1103515245 + 12345;
            const uint32_t r = (seed >> 16) % 100;
            // The first coefficient of a group is a base value that steps with the group and the
            // chunk: for c = 1 and i = 32 it is 200 + 40 + 2 * 3 = 246. The others are 0 for 60 of
            // 100 values of r, -1 or 1 for 15 each, and for r from 90 to 99 run from -10 to 17.
            coeffs[i] = i % 16 == 0 ? int16_t(200 + c * 40 + (i / 16) % 8 * 3)
                                    : (r < 60   ? 0
                                       : r < 75 ? -1
                                       : r < 90 ? 1
                                                : int16_t(r * 3 - 280));
        }
        strip.coefficients.push_back(coeffs);
    }
    const uint32_t cells = strip.DimsX() * strip.DimsY();
    // Ids stay in 0 to 2 because the tile tables these tests expect have three entries; an id of 3
    // is what the import refuses.
    for (uint32_t i = 0; i < cells; ++i)
        strip.tileIds.push_back(uint8_t(i % 3));
    // Two bits a cell, so one byte serves four cells and the count is cells / 4.
    for (uint32_t i = 0; i < cells / 4; ++i)
        strip.cellBits.push_back(uint8_t(i * 37));
    return strip;
}

// Runs the stripped chunk through TrnDataBloat and copies the result out, since the TArray ends
// with this call. The copy is made on failure too, so *out is replaced in both cases and is
// meaningful only when true is returned.
bool Bloat(const Rect& rect, const Bytes& strip, Bytes* out) {
    MsProgress progress;
    TArray<uint8_t> buffer;
    const bool ok = TrnDataBloat(rect, uint32_t(strip.size()), strip.data(), &progress, &buffer);
    out->assign(buffer.Ptr(), buffer.Ptr() + buffer.Count());
    return ok;
}

// Returns null when the import is refused, otherwise a terrain the caller must hand to TrnDestroy.
// The paths are zero-terminated names one after another with an empty name as the end, so the
// default is an empty list.
CTerrain* Import(const Rect& rect, const Bytes& bloated, uint32_t flags = 0, const char16_t* paths = u"\0") {
    MsProgress progress;
    return TrnCreate(rect, flags, uint32_t(bloated.size()), bloated.data(), paths, &progress);
}

// Gives each test a fresh two by one chunk terrain in both forms: the strip it came from and the
// bloated bytes the import takes. Tests that damage the input edit a copy of m_bloated. As the
// bloat is asserted in SetUp, its failure stops a test before its body runs.
class TerrainChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strip = HillyStrip(2, 1);
        m_rect = RectFor(2, 1);
        ASSERT_TRUE(Bloat(m_rect, Testing::WriteTerrainStrip(m_strip), &m_bloated));
    }
    // Kept beside the bloated bytes because expected heights and cell bits are worked out from it.
    Testing::TerrainStrip m_strip;
    Rect m_rect;
    Bytes m_bloated;
};

TEST_F(TerrainChunkTest, BloatWritesTheHeaderHeightsAndTables) {
    EXPECT_EQ(Get<uint32_t>(m_bloated, 0), 0x87821134u);
    EXPECT_EQ(Get<uint32_t>(m_bloated, 4), 17u);
    EXPECT_EQ(m_bloated[8], 0);
    // The tag 0 payload of 26 bytes starts at 13 and so ends at 39, where the heights' tag stands.
    EXPECT_EQ(Get<uint32_t>(m_bloated, 9), 26u);
    EXPECT_EQ(Get<uint32_t>(m_bloated, OFS_DIMS_X), 64u);
    EXPECT_EQ(Get<uint32_t>(m_bloated, OFS_DIMS_Y), 32u);
    EXPECT_EQ(Get<float>(m_bloated, OFS_RANGE), 15360.0f);
    // The elevation byte 114 becomes an angle in radians: 114 * 282.743 / 45720 is about 0.705.
    // The light bytes are scaled so that 255 gives 2.0, which makes 100 about 0.784 and 150 about
    // 1.176.
    EXPECT_EQ(Get<float>(m_bloated, OFS_ELEVATION), 114.0f * 282.74334716796875f / 45720.0f);
    EXPECT_EQ(Get<uint16_t>(m_bloated, OFS_COLOR), 0x1234);
    EXPECT_EQ(Get<float>(m_bloated, OFS_AMBIENT), 100.0f * 2.0f / 255.0f);
    EXPECT_EQ(Get<float>(m_bloated, OFS_DIFFUSE), 150.0f * 2.0f / 255.0f);
    // Heights: block by block, as the coefficients give them.
    EXPECT_EQ(m_bloated[39], 1);
    EXPECT_EQ(Get<uint32_t>(m_bloated, 40), 64u * 32 * 4);
    // A chunk's 1024 heights stand together, not interleaved by map row: the first height of chunk
    // 1 is at 44 + 1024 * 4 = 4140.
    for (uint32_t c = 0; c < 2; ++c) {
        const std::vector<float> expected = Testing::TerrainBlockHeights(m_strip.coefficients[c]);
        for (uint32_t i = 0; i < 1024; ++i)
            ASSERT_EQ(Get<float>(m_bloated, OFS_HEIGHTS + (c * 1024 + i) * 4), expected[i]) << c << " " << i;
    }
    // The tile type table (n = 3, 2 bits each: 17 bits) comes out as 3, 1, 2, 3.
    const size_t tileIds = OFS_HEIGHTS + 64 * 32 * 4;
    EXPECT_EQ(m_bloated[tileIds], 2);
    const size_t types = tileIds + 5 + 64 * 32;
    // Tag 4, length 4, then the entry count 3 and the entries 1, 2, 3. The surface table under tag
    // 5 has the same shape and holds 4, 5, 6.
    EXPECT_EQ(Bytes(m_bloated.begin() + types, m_bloated.begin() + types + 9),
              (Bytes{4, 4, 0, 0, 0, 3, 1, 2, 3}));
    EXPECT_EQ(Bytes(m_bloated.begin() + types + 9, m_bloated.begin() + types + 18),
              (Bytes{5, 4, 0, 0, 0, 3, 4, 5, 6}));
    // Ends with an empty end marker; no shiny parameters were given, so none are written.
    EXPECT_EQ(Bytes(m_bloated.end() - 5, m_bloated.end()), (Bytes{255, 0, 0, 0, 0}));
}

TEST_F(TerrainChunkTest, ImportLoadsTheGridsAndCopiesEdgesColumnFirst) {
    CTerrain* terrain = Import(m_rect, m_bloated);
    ASSERT_TRUE(terrain);
    const TrnMap& map = terrain->mapMgr;
    EXPECT_EQ(terrain->dims.x, 64u);
    EXPECT_EQ(terrain->chunkDims.x, 2);
    EXPECT_EQ(terrain->update.viewRadius, 5u);
    const std::vector<float> left = Testing::TerrainBlockHeights(m_strip.coefficients[0]);
    const std::vector<float> right = Testing::TerrainBlockHeights(m_strip.coefficients[1]);
    // The grid is addressed by map position while the expected heights are per chunk: column 40 is
    // column 8 of the right chunk, hence right[31 * 32 + 8].
    EXPECT_EQ(map.heightGrid.Cell(5, 7), left[7 * 32 + 5]);
    EXPECT_EQ(map.heightGrid.Cell(40, 31), right[31 * 32 + 8]);
    // The grid has one vertex more than dims on both axes. Column 64 repeats column 63, which is
    // column 31 of the right chunk.
    for (uint32_t y = 0; y < 32; ++y)
        EXPECT_EQ(map.heightGrid.Cell(64, y), right[y * 32 + 31]);
    // Row 32 repeats row 31 over all 65 columns, so column 64 must be filled before it. The corner
    // (64, 32) then gets the height of (63, 31); with the row copied first it would miss the value
    // from the column.
    for (uint32_t x = 0; x <= 64; ++x)
        EXPECT_EQ(map.heightGrid.Cell(x, 32), map.heightGrid.Cell(x, 31));
    EXPECT_EQ(map.heightGrid.Cell(64, 32), right[31 * 32 + 31]);
    // Height ranges cover 33 x 33 vertices: chunk 0 reaches into chunk 1's first column.
    float lo = INFINITY, hi = -INFINITY;
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x) {
            lo = std::fmin(lo, map.heightGrid.Cell(x, y));
            hi = std::fmax(hi, map.heightGrid.Cell(x, y));
        }
    EXPECT_EQ(map.chunkHeightRange[0].min, lo);
    EXPECT_EQ(map.chunkHeightRange[0].max, hi);
    EXPECT_EQ(map.GetTileCount(), 3u);
    EXPECT_EQ(map.tileSurfaces[2], 6u);
    // Cell (33, 0) is column 1 of chunk 1. Ids come chunk by chunk, so its index is 1024 + 1 =
    // 1025 and its id 1025 % 3 = 2.
    EXPECT_EQ(map.tileIdGrid.Cell(33, 0), uint8_t(1025 % 3));
    // The 2-bit map is stored by blocks and kept row by row.
    EXPECT_EQ(map.cellBits[16 * 1 + 8 / 4 + 0], m_strip.cellBits[32 * 8 + 8 + 2]);
    // Shadows: every chunk decodes; masks are kept.
    EXPECT_TRUE(TrnTexShadowDecode(terrain, 1, 0));
    // Masks take 128 bytes a chunk, so 128 + 5 is byte 5 of chunk 1.
    EXPECT_EQ(map.shadow.masks[128 + 5], uint8_t(7 + 5));
    // The bloat's intensities are what the live grid gives below dims.
    std::vector<uint8_t> loaded;
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            loaded.push_back(map.intensityGrid.Cell(x, y));
    TrnUpdateIntensities(terrain, 0, 0, 65, 33);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(map.intensityGrid.Cell(x, y), loaded[y * 65 + x]) << x << "," << y;
    EXPECT_EQ(terrain->tex.ambient, 100.0f * 2.0f / 255.0f);
    // The 16 bit colour 0x1234 stands in both halves of the 32 bit value.
    EXPECT_EQ(terrain->tex.shadowColor, 0x12341234u);
    TrnDestroy(terrain);
}

TEST_F(TerrainChunkTest, StepsReportTheirCosts) {
    // The recorder has no captures, so that it can serve as a plain function pointer; the vector
    // reaches it through the user pointer and must outlive the progress object.
    std::vector<float> reported;
    auto record = [](uint32_t, void* user, float value) {
        static_cast<std::vector<float>*>(user)->push_back(value);
    };
    MsProgress progress(record, &reported);
    CTerrain* terrain = TrnCreate(m_rect, 0, uint32_t(m_bloated.size()), m_bloated.data(), u"", &progress);
    ASSERT_TRUE(terrain);
    TrnDestroy(terrain);
    // One cost for each import step in order. Reports are running totals: after the first three
    // steps the value is 0.04 + 0.10 + 0.10 = 0.24, not 0.10. A new or reordered step changes this
    // table.
    const float costs[] = {0.04f, 0.10f, 0.10f, 0.10f, 0.10f, 0.10f, 0.10f, 0.12f, 0.12f, 0.04f, 0.12f};
    ASSERT_EQ(reported.size(), 11u);
    float sum = 0.0f;
    for (uint32_t i = 0; i < 11; ++i) {
        sum += costs[i];
        EXPECT_NEAR(reported[i], sum, 1e-5f) << i;
    }
    EXPECT_NEAR(reported.back(), 1.04f, 1e-5f);  // the costs add up past 1 and are kept so

    // The second progress object records into the same vector, so the import's values have to go
    // first.
    reported.clear();
    MsProgress bloatProgress(record, &reported);
    TArray<uint8_t> out;
    const Bytes strip = Testing::WriteTerrainStrip(m_strip);
    ASSERT_TRUE(TrnDataBloat(m_rect, uint32_t(strip.size()), strip.data(), &bloatProgress, &out));
    ASSERT_EQ(reported.size(), 11u);
    EXPECT_NEAR(reported.back(), 0.92f, 1e-5f);
}

TEST_F(TerrainChunkTest, TileMapQueries) {
    CTerrain* terrain = Import(m_rect, m_bloated);
    ASSERT_TRUE(terrain);
    // Chunk rows count down from the top of the rectangle: row 0 hangs from y1, here 3572 down to
    // 500. Columns count from the left, so chunk 0 covers x -1000 to 2072 and chunk 1 starts
    // there.
    const TrnChunkBounds bounds = TrnMapGetChunkBounds(terrain, 0, 0);
    EXPECT_EQ(bounds.x0, m_rect.x0);
    EXPECT_EQ(bounds.x1, m_rect.x0 + 3072.0f);
    EXPECT_EQ(bounds.y1, m_rect.y1);
    EXPECT_EQ(bounds.y0, m_rect.y1 - 3072.0f);
    EXPECT_EQ(bounds.zmin, terrain->mapMgr.chunkHeightRange[0].min);
    EXPECT_EQ(TrnMapGetChunkBounds(terrain, 1, 0).x0, m_rect.x0 + 3072.0f);
    uint32_t count = 0;
    const uint32_t* tiles = TrnMapGetTiles(terrain, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(tiles[1], 5u);
    // The query goes through the id: cell (33, 0) has id 2 and so the third surface, 6.
    EXPECT_EQ(TrnMapGetTileSurface(terrain, 33, 0), tiles[1025 % 3]);
    TrnBlockCursor<uint8_t> ids;
    // Columns 31 to 33 straddle the border between the chunks at 32. The cursor starts on the
    // rectangle's first cell, whose id is 31 % 3 = 1.
    TrnMapGetTileIdCursor(&ids, terrain, TrnChunkRect{31, 0, 34, 1});
    EXPECT_EQ(*ids.cur, uint8_t(31 % 3));
    TrnBlockCursor<float> heights;
    // Height rectangles may include the extra vertex column, so x1 may reach 65 with dims.x = 64.
    // 66 is the first value past it.
    EXPECT_ASSERT(TrnMapGetHeightCursor(&heights, terrain, TrnChunkRect{0, 0, 66, 1}),
                  "rect.x1 <= terrain->dims.x + 1");
    TrnDestroy(terrain);
}

// Each case damages one thing in good input and names the step that must refuse it. Step 2 judges
// the header and the rectangle, step 3 the heights, step 6 the tile ids and step 11 the end
// marker.
TEST_F(TerrainChunkTest, ImportRefusesBadHeadersAndPayloads) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // First tile id byte, past the sub-chunk's 5 byte head.
    const size_t tileIdsPayload = OFS_HEIGHTS + 64 * 32 * 4 + 5;
    struct Case {
        const char* what;
        std::function<void(Bytes*, Rect*)> edit;
        // Compared with g_trnImportFailedStep, which also has to read 0 after a successful import.
        uint32_t failedStep;  // 0: imports
    } cases[] = {
        {"version 16", [](Bytes* b, Rect*) { Set<uint32_t>(b, 4, 16); }, 1},
        {"version 18", [](Bytes* b, Rect*) { Set<uint32_t>(b, 4, 18); }, 1},
        {"dims not whole chunks", [](Bytes* b, Rect*) { Set<uint32_t>(b, OFS_DIMS_X, 48); }, 2},
        {"dims 0", [](Bytes* b, Rect*) { Set<uint32_t>(b, OFS_DIMS_Y, 0); }, 2},
        {"dims wrap to 0",
         [](Bytes* b, Rect*) {
             // Both values are whole numbers of chunks, but 0x10000 * 0x10000 is 2^32, which is 0
             // in 32 bits. A limit tested on the wrapped product alone would let them through.
             Set<uint32_t>(b, OFS_DIMS_X, 0x10000);
             Set<uint32_t>(b, OFS_DIMS_Y, 0x10000);
         },
         2},
        {"4096 x 4128",
         [](Bytes* b, Rect*) {
             // 4128 is 129 * 32, the first whole chunk count past the limit of 4096 on one axis.
             Set<uint32_t>(b, OFS_DIMS_X, 4096);
             Set<uint32_t>(b, OFS_DIMS_Y, 4128);
         },
         2},
        {"8192 x 32", [](Bytes* b, Rect*) { Set<uint32_t>(b, OFS_DIMS_X, 8192); }, 2},
        {"4096 x 4096 passes the header",
         [](Bytes* b, Rect*) {
             // The largest dims the header step takes. The heights sub-chunk still has 8192 bytes
             // where 4096 * 4096 floats need 67108864, so the refusal comes one step later.
             Set<uint32_t>(b, OFS_DIMS_X, 4096);
             Set<uint32_t>(b, OFS_DIMS_Y, 4096);
         },
         3},
        {"elevation 1.5707964", [](Bytes* b, Rect*) { Set<float>(b, OFS_ELEVATION, 1.5707964f); }, 0},
        {"elevation 1.5708", [](Bytes* b, Rect*) { Set<float>(b, OFS_ELEVATION, 1.5708f); }, 2},
        {"elevation NaN", [nan](Bytes* b, Rect*) { Set<float>(b, OFS_ELEVATION, nan); }, 2},
        {"negative range", [](Bytes* b, Rect*) { Set<float>(b, OFS_RANGE, -1.0f); }, 2},
        {"range NaN", [nan](Bytes* b, Rect*) { Set<float>(b, OFS_RANGE, nan); }, 2},
        {"ambient NaN", [nan](Bytes* b, Rect*) { Set<float>(b, OFS_AMBIENT, nan); }, 2},
        {"diffuse infinite", [](Bytes* b, Rect*) { Set<float>(b, OFS_DIFFUSE, INFINITY); }, 2},
        {"rectangle wider", [](Bytes*, Rect* r) { r->x1 += 96.0f; }, 2},
        {"rectangle inverted", [](Bytes*, Rect* r) { std::swap(r->y0, r->y1); }, 2},
        {"rectangle NaN", [nan](Bytes*, Rect* r) { r->x0 = nan; }, 2},
        {"height NaN", [nan](Bytes* b, Rect*) { Set<float>(b, OFS_HEIGHTS + 40, nan); }, 3},
        {"height infinite", [](Bytes* b, Rect*) { Set<float>(b, OFS_HEIGHTS + 4, -INFINITY); }, 3},
        {"tile id past the tables", [&](Bytes* b, Rect*) { (*b)[tileIdsPayload + 77] = 3; }, 6},
        {"wrong tag", [](Bytes* b, Rect*) { (*b)[39] = 2; }, 3},
        {"heights count past end", [](Bytes* b, Rect*) { Set<uint32_t>(b, 40, 0xFFFFFFF0u); }, 3},
        {"truncated after shadows", [](Bytes* b, Rect*) { b->resize(b->size() - 5); }, 11},
    };
    for (const Case& c : cases) {
        // Data and rectangle are copied anew for each case, so one case's damage never reaches the
        // next.
        Bytes data = m_bloated;
        Rect rect = m_rect;
        c.edit(&data, &rect);
        Testing::LogCapture log;
        CTerrain* terrain = Import(rect, data);
        // The step is a global that the next import overwrites, so it is read straight after this
        // one.
        EXPECT_EQ(g_trnImportFailedStep, c.failedStep) << c.what;
        EXPECT_EQ(terrain != nullptr, c.failedStep == 0) << c.what;
        // Lines are counted rather than searched for: a refused import logs its message exactly
        // once and a good one not at all.
        size_t lines = 0;
        for (const auto& line : log.Lines())
            lines += line.text.find("Terrain: Failed to import data.") != std::string::npos;
        EXPECT_EQ(lines, c.failedStep ? 1u : 0u) << c.what;
        if (terrain)
            TrnDestroy(terrain);
    }
}

TEST_F(TerrainChunkTest, ABloatsTerrainComesAndGoesBesideALiveOne) {
    CTerrain* live = Import(m_rect, m_bloated);
    ASSERT_TRUE(live);
    // Remembered before the second terrain exists. Creating and destroying that one must leave the
    // first one's grids and shadow data untouched, which shows that the two share no state that
    // goes with either.
    const float height = live->mapMgr.heightGrid.Cell(40, 20);
    Bytes other;
    ASSERT_TRUE(Bloat(RectFor(1, 1), Testing::WriteTerrainStrip(HillyStrip(1, 1)), &other));
    CTerrain* passing = Import(RectFor(1, 1), other);
    ASSERT_TRUE(passing);
    // Creates a chunk, so that the destruction below has one to release as well.
    TrnChunkGet(&passing->chunkGrid, 0, 0);
    TrnDestroy(passing);
    EXPECT_EQ(live->mapMgr.heightGrid.Cell(40, 20), height);
    EXPECT_TRUE(TrnTexShadowDecode(live, 1, 0));
    TrnUpdateIntensities(live, 0, 0, 65, 33);
    TrnDestroy(live);
    // An empty chunk is refused like a short one.
    Testing::LogCapture log;
    MsProgress progress;
    EXPECT_FALSE(TrnCreate(m_rect, 0, 0, nullptr, u"", &progress));
    EXPECT_TRUE(log.Contains("Terrain: Failed to import data."));
}

TEST_F(TerrainChunkTest, ImportLightsAndOptionalShiny) {
    Bytes data = m_bloated;
    // Zero lights pass the header, but the terrain keeps them at no less than 0.01.
    Set<float>(&data, OFS_AMBIENT, 0.0f);
    Set<float>(&data, OFS_DIFFUSE, 0.0f);
    // With flag 0x8 the first name is the shiny normal map and is not counted as a tile texture,
    // which leaves a.tex and b.tex. The literal's own terminator supplies the empty name that ends
    // the list.
    CTerrain* terrain = Import(m_rect, data, 0x8, u"normal.dds\0a.tex\0b.tex\0");
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.ambient, 0.01f);
    EXPECT_EQ(terrain->tex.diffuse, 0.01f);
    EXPECT_EQ(terrain->tex.tileTextureCount, 2u);
    EXPECT_EQ(terrain->tex.tiles.Count(), 2u);
    uint32_t colorCount = 0;
    const uint16_t* colors = TrnGetTileColors(terrain, &colorCount);
    ASSERT_EQ(colorCount, 2u);
    EXPECT_EQ(colors[0], 0xFFFF);  // no such file: the solid tile
    EXPECT_EQ(colors[1], 0xFFFF);
    EXPECT_EQ(std::u16string(terrain->tex.shinyNormalMap.Ptr()), u"normal.dds");
    TrnDestroy(terrain);

    Testing::TerrainStrip strip = m_strip;
    strip.withShiny = true;
    Bytes bloated;
    ASSERT_TRUE(Bloat(m_rect, Testing::WriteTerrainStrip(strip), &bloated));
    terrain = Import(m_rect, bloated);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.shinyNScale, 1.5f);
    EXPECT_EQ(terrain->tex.shinyHeight, 2.5f);
    EXPECT_EQ(terrain->tex.shinyScale, 3.5f);
    EXPECT_EQ(terrain->tex.shinyStrength, 4.5f);
    // No names were given, so the count is 0, yet there is still one tile entry.
    EXPECT_EQ(terrain->tex.tileTextureCount, 0u);
    EXPECT_EQ(terrain->tex.tiles.Count(), 1u);
    TrnDestroy(terrain);
    {
        // A tile texture list of more than 63 names fails the import.
        std::u16string names;
        // Sixty-four names of five letters and a zero. The zero is appended as a string of its
        // own, because a literal with an embedded zero would end there. The extra zero after the
        // loop is the empty name that closes the list.
        for (uint32_t i = 0; i < 64; ++i)
            names += u"t.tex" + std::u16string(1, u'\0');
        names += u'\0';
        Testing::LogCapture log;
        EXPECT_FALSE(Import(m_rect, bloated, 0, names.c_str()));
        EXPECT_TRUE(log.Contains("Terrain: Failed to import data."));
        // Takes off one name with its zero, 6 characters, leaving the 63 that are still accepted.
        // The flags are 0, so no name is used up by the normal map.
        names.erase(0, 6);
        terrain = Import(m_rect, bloated, 0, names.c_str());
        ASSERT_TRUE(terrain);
        EXPECT_EQ(terrain->tex.tiles.Count(), 63u);
        TrnDestroy(terrain);
    }
    // Shiny parameters without an end marker fail at the end marker.
    bloated.resize(bloated.size() - 5);
    Testing::LogCapture log;
    EXPECT_FALSE(Import(m_rect, bloated));
    EXPECT_EQ(g_trnImportFailedStep, 11u);
}

TEST_F(TerrainChunkTest, ShadowRecordsMustStayInsideTheirSubChunk) {
    // The shadow sub-chunk's head lies after the intensities.
    const size_t shadowHead =
        OFS_HEIGHTS + 64 * 32 * 4 + (5 + 64 * 32) + 9 + 9 + (5 + 64 * 32 / 4) + (5 + 64 * 32);
    ASSERT_EQ(m_bloated[shadowHead], 7);
    const uint32_t bytes = Get<uint32_t>(m_bloated, shadowHead + 1);
    struct Case {
        const char* what;
        // Offset of a 32 bit length that is replaced by the value. A shadow record is its length,
        // that many image bytes and a 128 byte mask. The second record's length therefore lies 4 +
        // 544 + 128 bytes after the first's, and raising it from 544 to 545 pushes its mask one
        // byte over the end.
        size_t at;
        uint32_t value;
    } cases[] = {
        {"first record past the sub-chunk", shadowHead + 5, 100000},
        {"second record's mask past it", shadowHead + 5 + 4 + 544 + 128, 544 + 1},
        {"sub-chunk shorter than the counts", shadowHead + 1, 7},
    };
    for (const Case& c : cases) {
        Bytes data = m_bloated;
        Set<uint32_t>(&data, c.at, c.value);
        Testing::LogCapture log;
        EXPECT_FALSE(Import(m_rect, data)) << c.what;
        EXPECT_EQ(g_trnImportFailedStep, c.value == 7 ? 9u : 9u) << c.what;
    }
    (void)bytes;
}

TEST(TerrainBloat, RefusesDamagedStrippedChunks) {
    const Rect rect = RectFor(1, 1);
    struct Case {
        const char* what;
        // Edits a default strip, which bloats for a one by one chunk rectangle. 0xC5 has bits 6
        // and 7 both set and 0x05 has neither; both are refused with the header, at step 2. The
        // tile table is read later, at step 5.
        std::function<void(Testing::TerrainStrip*)> edit;
        uint32_t failedStep;
    } cases[] = {
        {"bits 6 and 7 set", [](Testing::TerrainStrip* s) { s->headerByte0 = 0xC5; }, 2},
        {"bit 7 clear", [](Testing::TerrainStrip* s) { s->headerByte0 = 0x05; }, 2},
        {"cell size 95", [](Testing::TerrainStrip* s) { s->cellSize = 95; }, 2},
        {"rectangle of another size", [](Testing::TerrainStrip* s) { s->chunksX = 2; }, 2},
        {"tile table width 0", [](Testing::TerrainStrip* s) { s->tileWidth = 0; }, 5},
    };
    for (const Case& c : cases) {
        Testing::TerrainStrip strip;
        c.edit(&strip);
        Bytes out;
        EXPECT_FALSE(Bloat(rect, Testing::WriteTerrainStrip(strip), &out)) << c.what;
        EXPECT_EQ(g_trnBloatFailedStep, c.failedStep) << c.what;
    }
    // Chunk counts past 4096 cells.
    Testing::TerrainStrip big;
    big.chunksX = 129;
    Bytes out;
    const Bytes header = Testing::WriteTerrainStrip(Testing::TerrainStrip{});
    // The first 18 bytes are enough to be refused at the header. With byte 12 set to 128 and a
    // rectangle 129 chunks wide, the terrain would be 129 * 32 = 4128 cells across, past the limit
    // of 4096.
    Bytes data(header.begin(), header.begin() + 18);
    data[12] = 128;
    EXPECT_FALSE(Bloat(Rect{0, 0, 129 * 3072.0f, 3072.0f}, data, &out));
    EXPECT_EQ(g_trnBloatFailedStep, 2u);
    // Every truncation fails without reading past the input.
    const Bytes full = Testing::WriteTerrainStrip(HillyStrip(1, 1));
    // Cuts after every byte up to 64, where the fixed fields lie close together, then in strides
    // of 97: 64, 161, 258 and so on. The loop stops short of the full size, so the intact chunk is
    // never among the inputs.
    for (size_t cut = 0; cut < full.size(); cut += cut < 64 ? 1 : 97) {
        Bytes part(full.begin(), full.begin() + cut);
        EXPECT_FALSE(Bloat(rect, part, &out)) << cut;
    }
}

TEST(TerrainBloat, HeaderBytesAndOptionalShadows) {
    struct Case {
        uint8_t elevation, light;
        float bloatedElevation, bloatedLight;
    } cases[] = {{0, 0, 0.0f, 0.0f},
                 {127, 255, 127 * 282.74334716796875f / 45720.0f, 2.0f},
                 {254, 1, 254 * 282.74334716796875f / 45720.0f, 2.0f / 255.0f}};
    for (const Case& c : cases) {
        Testing::TerrainStrip strip;
        strip.elevation = c.elevation;
        // One byte drives both lights, so the same expected value serves for both fields.
        strip.ambient = strip.diffuse = c.light;
        Bytes out;
        ASSERT_TRUE(Bloat(RectFor(1, 1), Testing::WriteTerrainStrip(strip), &out));
        EXPECT_EQ(Get<float>(out, OFS_ELEVATION), c.bloatedElevation);
        EXPECT_EQ(Get<float>(out, OFS_AMBIENT), c.bloatedLight);
        EXPECT_EQ(Get<float>(out, OFS_DIFFUSE), c.bloatedLight);
        // The import takes every elevation the bloat can write.
        CTerrain* terrain = Import(RectFor(1, 1), out);
        ASSERT_TRUE(terrain);
        TrnDestroy(terrain);
    }
    // Byte 127 is 45 degrees and byte 254 a right angle, to float precision. The last check ties
    // the bloat to the import, whose largest accepted elevation is 1.5707964; byte 255 would give
    // about 1.577.
    EXPECT_NEAR(127 * 282.74334716796875f / 45720.0f, 0.785398f, 1e-6f);
    EXPECT_NEAR(254 * 282.74334716796875f / 45720.0f, 1.5707963f, 2e-7f);
    EXPECT_LE(254 * 282.74334716796875f / 45720.0f, 1.5707964f);
    // Byte 255 would bloat past a right angle, which the import refuses: the bloat refuses it.
    {
        Testing::TerrainStrip steep;
        steep.elevation = 255;
        Bytes out;
        EXPECT_FALSE(Bloat(RectFor(1, 1), Testing::WriteTerrainStrip(steep), &out));
        EXPECT_EQ(g_trnBloatFailedStep, 2u);
    }

    // Without shadow records the chunk gets empty images and zero masks; they then fail to decode
    // and leave the shadow buffer clear, with one log line.
    Testing::TerrainStrip strip;
    strip.withShadows = false;
    Bytes out;
    ASSERT_TRUE(Bloat(RectFor(1, 1), Testing::WriteTerrainStrip(strip), &out));
    // Found from the back: 5 bytes of end marker, then the sub-chunk's own 5 byte head, a zero
    // record length of 4 bytes and the 128 byte mask.
    const size_t shadow = out.size() - 5 - (5 + 4 + 128);
    EXPECT_EQ(out[shadow], 7);
    EXPECT_EQ(Get<uint32_t>(out, shadow + 1), 4u + 128);
    EXPECT_EQ(Bytes(out.begin() + shadow + 5, out.end() - 5), Bytes(132, 0));
    CTerrain* terrain = Import(RectFor(1, 1), out);
    ASSERT_TRUE(terrain);
    // Filled with a pattern first, so that zeros afterwards prove that the failed decode cleared
    // the buffer rather than left it alone.
    memset(terrain->tex.shadowBits, 0x5A, sizeof(terrain->tex.shadowBits));
    Testing::LogCapture log;
    EXPECT_FALSE(TrnTexShadowDecode(terrain, 0, 0));
    EXPECT_EQ(Bytes(terrain->tex.shadowBits, terrain->tex.shadowBits + 9248), Bytes(9248, 0));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "Shadow decompression failure");
    TrnDestroy(terrain);
}

// The two halves differ here: the bloat writes a table without types and succeeds, while the
// import refuses it at step 5, before any tile id is looked at.
TEST(TerrainBloat, EmptyTileTableBloatsButDoesNotImport) {
    Testing::TerrainStrip strip;
    strip.tileTypes.clear();
    Bytes out;
    ASSERT_TRUE(Bloat(RectFor(1, 1), Testing::WriteTerrainStrip(strip), &out));
    Testing::LogCapture log;
    EXPECT_FALSE(Import(RectFor(1, 1), out));
    EXPECT_EQ(g_trnImportFailedStep, 5u);
}

// Sizes become whole chunks: 33 cells of width make 64, and 100 units, just over a cell, make 32.
// A size of 0 or below one cell makes 64. The left edge x0 and the top y1 stay put while x1 and y0
// move: height 1 gives y1 = 21 and y0 = 21 - 6144 = -6123.
TEST(TerrainObject, AdjustedRectanglesGrowRightAndDown) {
    struct Case {
        float width, height;
        uint32_t dimsX, dimsY;
    } cases[] = {{0, 3072, 64, 32}, {33 * 96, 64 * 96, 64, 64}, {4096 * 96, 1, 4096, 64}, {100, 0, 32, 64}};
    for (const Case& c : cases) {
        TrnDims dims;
        Rect adj;
        TrnAdjustRect(Rect{10, 20, 10 + c.width, 20 + c.height}, &dims, &adj);
        EXPECT_EQ(dims.x, c.dimsX);
        EXPECT_EQ(dims.y, c.dimsY);
        EXPECT_EQ(adj.x0, 10.0f);
        EXPECT_EQ(adj.y1, 20 + c.height);
        EXPECT_EQ(adj.x1, 10.0f + c.dimsX * 96.0f);
        EXPECT_EQ(adj.y0, 20 + c.height - c.dimsY * 96.0f);
    }
    TrnDims dims;
    Rect adj;
    // 4097 cells round up to 4128, past the limit. A rectangle of negative height is a caller's
    // error and asserts, unlike one of height 0.
    EXPECT_ASSERT(TrnAdjustRect(Rect{0, 0, 4097 * 96, 96}, &dims, &adj), "adjDims->x <= 4096");
    EXPECT_ASSERT(TrnAdjustRect(Rect{0, 0, 96, -1}, &dims, &adj), "mapRect.y1 - mapRect.y0 >= 0");
}

TEST(TerrainObject, EmptyTerrainHasFlatGroundOneTileAndSharedShadow) {
    // Zero width still makes 64 cells, so the terrain is two chunks wide and its right edge moves
    // to 6144. Flag 0x20 shows up as material variant 1.
    CTerrain* terrain = TrnCreateEmpty(Rect{0, 0, 0, 3072}, 0x20);
    EXPECT_EQ(terrain->dims.x, 64u);
    EXPECT_EQ(terrain->mapRect.x1, 6144.0f);
    EXPECT_EQ(terrain->tex.materialVariant, 1u);
    const TrnMap& map = terrain->mapMgr;
    for (uint32_t y = 0; y <= 32; y += 8)
        for (uint32_t x = 0; x <= 64; x += 16) {
            EXPECT_EQ(map.heightGrid.Cell(x, y), -100.0f);
            EXPECT_EQ(map.intensityGrid.Cell(x, y), 255);
        }
    EXPECT_EQ(map.heightGrid.Cell(64, 32), -100.0f);
    EXPECT_EQ(map.GetTileCount(), 1u);
    EXPECT_EQ(map.tileSurfaces.Count(), 1u);
    // Both chunks' records point at the same 544 bytes, so the data is stored once. Code that
    // changes one chunk's shadow in place would change the other's too.
    EXPECT_EQ(map.shadow.m_shadowData.Count(), 544u);
    EXPECT_EQ(map.shadow.records[0].offset, map.shadow.records[1].offset);
    EXPECT_EQ(map.shadow.records[1].bytes, 544u);
    EXPECT_TRUE(TrnTexShadowDecode(terrain, 1, 0));
    TrnDestroy(terrain);
}

TEST(TerrainObject, ReleasedChunksAreReusedOldestFirst) {
    CTerrain* terrain = TrnCreateEmpty(Rect{0, 0, 3 * 3072, 3072}, 0);
    TrnChunkGrid* grid = &terrain->chunkGrid;
    // TrnChunkGet creates a chunk on first use and afterwards returns the same one; TrnChunkFind
    // only looks and gives null when there is none.
    TrnChunk* a = TrnChunkGet(grid, 0, 0);
    TrnChunk* b = TrnChunkGet(grid, 1, 0);
    EXPECT_EQ(a->flags, 0xA00u);
    // The peak and error fields are byte pointers, the second 682 bytes after the first.
    EXPECT_EQ(a->m_errorField, a->m_peakField + 682);
    EXPECT_EQ(TrnChunkGet(grid, 0, 0), a);
    uint8_t* peak = a->m_peakField;
    a->texLevel = 3;
    // Release gives the index array back and nulls the pointer, so it has to come from ALLOC.
    a->indices = static_cast<uint16_t*>(ALLOC(12));
    a->indexCount = 6;
    TrnChunkSetOrigin(a, 0, 0, terrain->mapRect);
    TrnChunkRelease(grid, 0, 0);
    TrnChunkRelease(grid, 1, 0);
    EXPECT_EQ(TrnChunkFind(grid, 0, 0), nullptr);
    // Released chunks stay allocated for reuse, which is why a may still be read here. The flag
    // marks them, and setting an origin on one asserts.
    EXPECT_TRUE(a->FlagTest(CHUNK_FLAG_DESTROYED));
    EXPECT_EQ(a->indices, nullptr);
    EXPECT_ASSERT(TrnChunkSetOrigin(a, 0, 0, terrain->mapRect), "!chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
    // The chunk released first is handed out first, even for another grid position. It keeps its
    // peak buffer, while flags and texture level return to their starting values; the level 3 set
    // above must not survive. The next request gets b.
    TrnChunk* again = TrnChunkGet(grid, 2, 0);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->m_peakField, peak);
    EXPECT_EQ(again->flags, 0xA00u);
    EXPECT_EQ(again->texLevel, -1);
    EXPECT_EQ(TrnChunkGet(grid, 0, 0), b);
    EXPECT_ASSERT(TrnChunkGet(grid, 3, 0), "x < grid->m_gridDimsX");
    TrnDestroy(terrain);
}

TEST(TerrainObject, ShadowColoursAreKeptDark) {
    struct Case {
        // Channels come in the order blue, green, red. The brightest one decides: above 0.15 of
        // full scale the colour is scaled down. White ends at 0.15 * 255, about 38, which is 5 of
        // 31 and 9 of 63. The packed 16 bits are doubled by the factor 0x10001, so {30, 38, 30}
        // gives 0x21242124.
        uint8_t bgr[3];
        uint32_t color;
    } cases[] = {
        {{0, 0, 0}, 0},
        // m = 38: 38 / 255 is below 0.15, kept: blue 4, green 9, red 4.
        {{30, 38, 30}, (4u << 11 | 9u << 5 | 4u) * 0x10001u},
        // White is brought down to 0.15: 38 in every channel.
        {{255, 255, 255}, (5u << 11 | 9u << 5 | 5u) * 0x10001u},
    };
    for (const Case& c : cases) {
        TrnTexState tex;
        TrnTexSetShadowColor(&tex, c.bgr);
        EXPECT_EQ(tex.shadowColor, c.color) << int(c.bgr[0]);
        TrnTexDestroy(&tex);
    }
}

// A slot must be allocated before it is fetched or freed, and freed before it is allocated again;
// breaking either asserts. Slots are shared by the whole program, so leaving slot 2 taken would
// make a later allocation of it assert.
TEST(TerrainObject, QueryStackSlotsServeOneCallerEach) {
    uint8_t* buffer = static_cast<uint8_t*>(TrnStackAlloc(2));
    buffer[TRN_STACK_BYTES - 1] = 7;
    EXPECT_EQ(TrnStackGet(2), buffer);
    EXPECT_ASSERT(TrnStackAlloc(2), "!s_stack[index]");
    EXPECT_ASSERT(TrnStackAlloc(4), "index < arrsize(s_stack)");
    EXPECT_ASSERT(TrnStackGet(1), "s_stack[index]");
    TrnStackFree(2);
    EXPECT_ASSERT(TrnStackFree(2), "s_stack[index]");
}

TEST(TerrainObject, QuadIndicesCoverEveryQuad) {
    std::vector<uint16_t> indices(TRN_QUAD_INDEX_COUNT);
    // A quad has four vertices of its own and two triangles, (0, 1, 2) and (2, 1, 3), which share
    // the edge 1 to 2. The last quad starts at vertex 4092, so there are 1024 quads, and index
    // 4095 fits 16 bits.
    TrnFillQuadIndices(indices.data());
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{4092, 4093, 4094, 4094, 4093, 4095}));
}

// The intensity rule in double precision.
double OracleIntensity(double u, double l, double c, double r, double d, double angle) {
    struct V {
        double x, y, z;
    };
    // Cross product of the edges leaving the second corner. Every call below names its corners so
    // that the z part is 96 * 96 = 9216 whatever the heights, so normals point up and the length
    // is never zero.
    auto normal = [](V first, V second, V third) {
        const V a{third.x - second.x, third.y - second.y, third.z - second.z};
        const V b{first.x - second.x, first.y - second.y, first.z - second.z};
        V n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        return V{n.x / len, n.y / len, n.z / len};
    };
    const V U{0, -96, u}, L{-96, 0, l}, C{0, 0, c}, R{96, 0, r}, D{0, 96, d};
    const V n0 = normal(U, C, L), n1 = normal(U, R, C), n2 = normal(L, C, D), n3 = normal(C, R, D);
    // The normals have unit length before they are added, so a steep triangle with a larger area
    // counts no more than a flat one.
    const V n{n0.x + n1.x + n2.x + n3.x, n0.y + n1.y + n2.y + n3.y, n0.z + n1.z + n2.z + n3.z};
    double dot =
        (n.x * std::cos(angle) + n.z * std::sin(angle)) / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Ground facing away from the light has a negative cosine and is held at 0. Without that, 1 -
    // dot would exceed 1 and the intensity would go below 0.
    dot = std::fmin(1.0, std::fmax(0.0, dot));
    return 255.0 * (1.0 - std::pow(1.0 - dot, 4));
}

TEST(TerrainIntensity, FollowsTheLightWithinOneStep) {
    const float angle40 = 40.0f * 3.14159265f / 180.0f;
    const float dir40[3] = {std::cos(angle40), 0.0f, std::sin(angle40)};
    const float down[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(TrnVertexIntensity(5, 5, 5, 5, 5, dir40), 251);
    EXPECT_EQ(TrnVertexIntensity(5, 5, 5, 5, 5, down), 255);
    // A steep slope whose normal turns away from the light.
    EXPECT_EQ(TrnVertexIntensity(0, -3000, 0, 3000, 0, dir40), 0);
    uint32_t seed = 5;
    for (int i = 0; i < 2000; ++i) {
        float h[5];
        for (float& v : h) {
            seed = seed * 1103515245 + 12345;
            // Heights from -200 to 199, against a spacing of 96, give both gentle and steep
            // slopes. The tolerance of one step covers single precision and rounding near a half.
            v = float((seed >> 16) % 400) - 200.0f;
        }
        const double expected = std::round(OracleIntensity(h[0], h[1], h[2], h[3], h[4], angle40));
        ASSERT_NEAR(TrnVertexIntensity(h[0], h[1], h[2], h[3], h[4], dir40), expected, 1.0)
            << h[0] << " " << h[1] << " " << h[2] << " " << h[3] << " " << h[4];
    }
}

// The intensity rule as written, with whole vectors in single precision and the library rounding.
uint8_t PlainIntensity(float up, float left, float centre, float right, float down, const float lightDir[3]) {
    struct V {
        float x, y, z;
    };
    auto normal = [](V first, V second, V third) {
        const V a{third.x - second.x, third.y - second.y, third.z - second.z};
        const V b{first.x - second.x, first.y - second.y, first.z - second.z};
        V n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        float inv = n.x * n.x + n.y * n.y + n.z * n.z;
        // Takes the squared length and replaces it with the reciprocal of the length, so the
        // normal is multiplied, not divided.
        MathFastInvSqrt(&inv);
        return V{n.x * inv, n.y * inv, n.z * inv};
    };
    const V U{0, -96, up}, L{-96, 0, left}, C{0, 0, centre}, R{96, 0, right}, D{0, 96, down};
    const V n0 = normal(U, C, L), n1 = normal(U, R, C), n2 = normal(L, C, D), n3 = normal(C, R, D);
    const V n{n0.x + n1.x + n2.x + n3.x, n0.y + n1.y + n2.y + n3.y, n0.z + n1.z + n2.z + n3.z};
    float inv = n.x * n.x + n.y * n.y + n.z * n.z;
    MathFastInvSqrt(&inv);
    // The y part of the light is left out, so this form holds for directions whose y is 0, as all
    // directions in these tests are.
    float dot = (n.x * lightDir[0] + n.z * lightDir[2]) * inv;
    dot = dot > 0.0f ? (dot < 1.0f ? dot : 1.0f) : 0.0f;
    const float dark = 1.0f - dot;
    return uint8_t(MathRoundToUnsigned(255.0f * (1.0f - dark * dark * dark * dark)));
}

TEST(TerrainIntensity, FastFormGivesThePlainFormsBytes) {
    uint32_t seed = 77;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return seed >> 8;
    };
    for (float angle : {0.0f, 0.3f, 0.6981317f, 1.2f, 1.5707964f}) {
        const float dir[3] = {std::cos(angle), 0.0f, std::sin(angle)};
        for (int i = 0; i < 200000; ++i) {
            // Few distinct heights (many equal neighbours, zero differences), then wide ranges.
            const uint32_t spread = i % 3 == 0 ? 3 : i % 3 == 1 ? 500 : 100000;
            float h[5];
            for (float& v : h)
                v = float(int32_t(next() % spread) - int32_t(spread / 2)) * (i % 5 == 0 ? 0.37f : 1.0f);
            // Equality is exact, with no tolerance: a shortcut in the fast form is allowed only if
            // the byte stays the same.
            ASSERT_EQ(TrnVertexIntensity(h[0], h[1], h[2], h[3], h[4], dir),
                      PlainIntensity(h[0], h[1], h[2], h[3], h[4], dir))
                << h[0] << " " << h[1] << " " << h[2] << " " << h[3] << " " << h[4] << " at " << angle;
        }
    }
}

TEST(TerrainIntensity, ByteRoundingMatchesTheLibraryRounding) {
    std::vector<float> values;
    for (uint32_t k = 0; k <= 256; ++k)
        for (float centre : {float(k), float(k) + 0.5f}) {
            // 64 neighbours each way of every whole and half value.
            float above = centre, below = centre;
            for (int step = 0; step < 64; ++step) {
                values.push_back(above);
                above = std::nextafter(above, 300.0f);
                // Steps down from 0 turn negative and are dropped, as both roundings are for
                // values from 0 up.
                if (below >= 0.0f)
                    values.push_back(below);
                below = std::nextafter(below, -1.0f);
            }
        }
    uint32_t seed = 3;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245 + 12345;
        // The top 24 bits of the seed fit a float exactly, so this gives evenly spread values from
        // 0 to just under 256.
        values.push_back(float(seed >> 8) / float(1u << 24) * 256.0f);
    }
    for (float v : values)
        ASSERT_EQ(TrnRoundByte(v), MathRoundToUnsigned(v)) << v;
}

TEST_F(TerrainChunkTest, NeighbouringRectanglesAgreeInEitherOrder) {
    CTerrain* first = Import(m_rect, m_bloated);
    CTerrain* second = Import(m_rect, m_bloated);
    ASSERT_TRUE(first && second);
    // 0.3 is not the angle the chunk was bloated for, about 0.705, so the loaded intensities are
    // out of date and the updates have real work to do.
    TrnTexSetLightAngle(&first->tex, 0.3f);
    TrnTexSetLightAngle(&second->tex, 0.3f);
    // Rectangles exclude their right and bottom ends, so both include column 32. The terrains
    // update the halves in opposite order, and the shared column must come out the same.
    TrnUpdateIntensities(first, 0, 0, 33, 33);
    TrnUpdateIntensities(first, 32, 0, 65, 33);
    TrnUpdateIntensities(second, 32, 0, 65, 33);
    TrnUpdateIntensities(second, 0, 0, 33, 33);
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            ASSERT_EQ(first->mapMgr.intensityGrid.Cell(x, y), second->mapMgr.intensityGrid.Cell(x, y))
                << x << "," << y;
    // And a rectangle's vertices see their neighbours outside it.
    TrnUpdateIntensities(first, 0, 0, 65, 33);
    for (uint32_t y = 0; y <= 32; ++y)
        ASSERT_EQ(first->mapMgr.intensityGrid.Cell(32, y), second->mapMgr.intensityGrid.Cell(32, y));
    TrnDestroy(first);
    TrnDestroy(second);
}

// The map core loads a map's bloated terrain chunk through its layers, and makes an empty terrain
// for a map without one.
// A map without the terrain's dependency list loads too.
TEST(TerrainInMap, MapsLoadTheirTerrainThroughTheLayers) {
    MapSetLayers(nullptr);
    const char16_t* const name = u"maps\\terrain.map";
    // 6144 units a side, the size of the two by two chunk strip bloated below; a rectangle of
    // another size would be refused.
    const Rect rect{-3072.0f, -3072.0f, 3072.0f, 3072.0f};
    Bytes bloated;
    ASSERT_TRUE(Bloat(rect, Testing::WriteTerrainStrip(HillyStrip(2, 2)), &bloated));
    Testing::MapWriter writer;
    // No chunk 2, the terrain's, is written yet, so the map gets the empty terrain with its ground
    // at -100.
    writer.Data(0, 2, Testing::MapHeaderChunk()).Data(12, 2, Testing::MapParamsChunk({}, name));
    MsProgress progress;
    const Bytes empty = writer.Save(3);
    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, uint32_t(empty.size()), empty.data(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    EXPECT_EQ(map->terrain->mapMgr.heightGrid.Cell(10, 10), -100.0f);
    MapDataFree(map);

    // The writer keeps the header and parameters from before and gains the terrain chunk, so the
    // two maps differ in that chunk alone.
    writer.Data(2, 2, bloated);
    const Bytes file = writer.Save(3);
    map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, uint32_t(file.size()), file.data(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    EXPECT_EQ(map->terrain->dims.x, 64u);
    EXPECT_EQ(map->terrain->mapMgr.tileIdGrid.Cell(64, 64), map->terrain->mapMgr.tileIdGrid.Cell(63, 63));
    MapVertexRect vertices;
    MapLayers()->TrnGetVertexRect(&vertices, map->terrain);
    EXPECT_EQ(vertices.x1, 65u);
    CTileCursor cursor;
    // Grids are stored in blocks 32 cells wide, so a cursor's run ends at a block border. From
    // column 30 that leaves columns 30 and 31, a run of 2, although the rectangle goes on to
    // column 64.
    MapLayers()->TrnInitHeightCursor(&cursor, map->terrain, MapVertexRect{30, 2, 65, 3});
    float first;
    // The cursor's pointer is not typed as float, so the height's 4 bytes are copied out.
    memcpy(&first, cursor.first, 4);
    EXPECT_EQ(first, map->terrain->mapMgr.heightGrid.Cell(30, 2));
    EXPECT_EQ(cursor.run, 2u);
    // The byte cursor walks the tile ids, one byte a cell, over the same rectangle.
    CTileCursor bytes;
    MapLayers()->TrnInitByteCursor(&bytes, map->terrain, MapVertexRect{30, 2, 65, 3});
    EXPECT_EQ(bytes.first, &map->terrain->mapMgr.tileIdGrid.Cell(30, 2));
    // last is the final cell of the run itself, not one past it.
    EXPECT_EQ(bytes.last, &map->terrain->mapMgr.tileIdGrid.Cell(31, 2));
    EXPECT_EQ(bytes.run, 2u);
    // At column 32 a new block starts, and the run covers all of it, columns 32 to 63. Column 64
    // is left for a further seek.
    bytes.Seek(32, 2);
    EXPECT_EQ(bytes.first, &map->terrain->mapMgr.tileIdGrid.Cell(32, 2));
    EXPECT_EQ(bytes.run, 32u);
    MapDataFree(map);

    // A damaged terrain chunk fails the map.
    Bytes broken = bloated;
    // The version field at offset 4 becomes 16, which the terrain import refuses at its first
    // step. The whole load then returns null, so there is no map to free.
    Set<uint32_t>(&broken, 4, 16);
    writer.Data(2, 2, broken);
    const Bytes bad = writer.Save(3);
    Testing::LogCapture log;
    EXPECT_EQ(MapDataLoad(MAP_TYPE_CLIENT, name, 0, uint32_t(bad.size()), bad.data(), &progress), nullptr);
    EXPECT_TRUE(log.Contains("Terrain: Failed to import data."));
}

}  // namespace
