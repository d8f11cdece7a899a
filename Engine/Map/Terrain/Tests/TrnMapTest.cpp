// The tile map's block grids, its cursors (and the map core's cursor over the same blocks), the
// 2-bit variation map and the stored shadow records.
#include "Engine/Map/Services/TileCursor.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnMap.h"
#include "Testing/Testing.h"

#include <cstring>
#include <vector>

namespace {

// A map of 64 x 64 cells has 65 x 65 vertices. Each vertex holds x * 1000 + y, which is unique
// because y stays below 1000 and exact because a float holds integers this small without rounding.
class TrnMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrnMapInit(&m_map, 64, 64);
        for (uint32_t y = 0; y <= 64; ++y)
            for (uint32_t x = 0; x <= 64; ++x)
                m_map.heightGrid.Cell(x, y) = float(x * 1000 + y);
    }
    void TearDown() override { TrnMapFree(&m_map); }
    TrnMap m_map;
};

TEST_F(TrnMapTest, EdgeBlocksArePackedAndEveryCellIsItsOwn) {
    const TrnBlockGrid<float>& grid = m_map.heightGrid;
    // 65 vertices in blocks of 32 take two full blocks and an edge block one vertex wide.
    EXPECT_EQ(grid.blocksPerRow, 3u);
    EXPECT_EQ(grid.blockRows, 3u);
    EXPECT_EQ(grid.tiles.tiles.Count(), 9u);
    // The two right-edge blocks share one page, one cell apart.
    EXPECT_EQ(grid.Block(2, 1) - grid.Block(2, 0), 1);
    // The four full blocks of 1024 cells come first in storage, and the page for the right edge
    // follows them.
    EXPECT_EQ(grid.Block(2, 0), grid.storage + 4 * 1024);
    // The bottom-edge blocks (corner included) take 32 cells each.
    EXPECT_EQ(grid.Block(1, 2) - grid.Block(0, 2), 32);
    EXPECT_EQ(grid.Block(2, 2) - grid.Block(1, 2), 32);
    // Vertex (64, 17): column 0 of the right-edge block of block row 0.
    EXPECT_EQ(&grid.Cell(64, 17), grid.Block(2, 0) + 17 * 32);
    // No two vertices share storage.
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            ASSERT_EQ(grid.Cell(x, y), float(x * 1000 + y)) << x << "," << y;
}

TEST_F(TrnMapTest, BothCursorsWalkTheSameCells) {
    struct Case {
        // End coordinates are exclusive. The cases cover the whole grid, a crossing of four
        // blocks, the far corner, the bottom edge row and a rectangle of no width, for which the
        // cursor must be invalid straight after Init.
        uint32_t x0, y0, x1, y1;
    } cases[] = {{0, 0, 65, 65}, {30, 31, 35, 34}, {63, 60, 65, 65}, {0, 64, 65, 65}, {5, 5, 5, 9}};
    for (const Case& c : cases) {
        TrnBlockCursor<float> cursor;
        cursor.Init(&m_map.heightGrid, c.x0, c.y0, c.x1, c.y1);
        std::vector<float> walked;
        for (; cursor.Valid(); cursor.Next()) {
            walked.push_back(*cursor.cur);
            ASSERT_EQ(*cursor.cur, m_map.heightGrid.Cell(cursor.x, cursor.y));
        }
        std::vector<float> expected;
        for (uint32_t y = c.y0; y < c.y1 && c.x0 < c.x1; ++y)
            for (uint32_t x = c.x0; x < c.x1; ++x)
                expected.push_back(float(x * 1000 + y));
        EXPECT_EQ(walked, expected) << c.x0 << "," << c.y0;

        // The map core's cursor reads the same block pointer table, run by run.
        if (c.x0 == c.x1)
            continue;
        CTileCursor tile;
        tile.grid = &m_map.heightGrid.tiles;
        tile.x0 = c.x0, tile.y0 = c.y0, tile.x1 = c.x1, tile.y1 = c.y1;
        std::vector<float> runs;
        for (uint32_t y = c.y0; y < c.y1; ++y)
            for (uint32_t x = c.x0; x < c.x1;) {
                tile.Seek(x, y);
                // The last pointer is inclusive, hence <=. Cells are 4 bytes apart.
                for (const uint8_t* p = tile.first; p <= tile.last; p += 4) {
                    float v;
                    memcpy(&v, p, 4);
                    runs.push_back(v);
                }
                // A run ends at a block edge or at x1: for columns 30 to 34 the first run is 2
                // cells and the second 3.
                x += tile.run;
            }
        EXPECT_EQ(runs, expected) << c.x0 << "," << c.y0;
    }
}

TEST_F(TrnMapTest, HeightRangesHeightsAndChunkOrder) {
    TrnMapUpdateHeightRanges(&m_map, 0, 0, 2, 2);
    // Chunk 1 spans vertices 32 to 64 across and 0 to 32 down, borders included, so its range goes
    // from 32 * 1000 + 0 to 64 * 1000 + 32.
    EXPECT_EQ(m_map.chunkHeightRange[1].min, 32000.0f);
    EXPECT_EQ(m_map.chunkHeightRange[1].max, 64032.0f);
    // Chunk 2 starts the second row of chunks, at vertex (0, 32), so chunks are numbered row by
    // row.
    EXPECT_EQ(m_map.chunkHeightRange[2].min, 32.0f);
    uint32_t dx, dy;
    TArray<float> heights;
    TrnMapGetHeights(&m_map, &dx, &dy, &heights);
    // 64 x 64 heights: the last row and column of vertices are left out.
    EXPECT_EQ(heights.Count(), 4096u);
    EXPECT_EQ(heights[63 * 64 + 63], 63063.0f);
}

TEST_F(TrnMapTest, CellBitsComeInBlocksAndReadLowBitsFirst) {
    std::vector<uint8_t> stored(64 * 64 / 4);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = uint8_t(i % 251);
    // A block of 32 x 32 cells takes 256 bytes, 8 to a row, with four cells in a byte. 0xE4 is 11
    // 10 01 00 in binary, which gives 0, 1, 2, 3 when read from the low bits up.
    stored[256 + 8 * 3 + 1] = 0xE4;  // block 1, row 3, byte 1: cells (36..39, 3)
    const uint8_t* cursor = stored.data();
    ASSERT_TRUE(TrnMapReadCellBits(&m_map, &cursor, stored.data() + stored.size()));
    EXPECT_EQ(cursor, stored.data() + stored.size());
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(TrnMapGetCellBits(&m_map, 36 + i, 3), i);
    cursor = stored.data();
    // One byte short of the full 1024 must be refused.
    EXPECT_FALSE(TrnMapReadCellBits(&m_map, &cursor, stored.data() + stored.size() - 1));
}

TEST_F(TrnMapTest, ShadowRecordsRoundTripAndShareTheDefault) {
    TrnMapShadowSetDefault(&m_map.shadow);
    // A blank image codes to 2 bytes for each of its 272 rows.
    EXPECT_EQ(m_map.shadow.m_shadowData.Count(), 544u);
    TArray<uint8_t> written;
    TrnMapShadowWrite(&m_map.shadow, &written);
    // Each of the four chunks writes a full record with its own copy of the 544 default bytes,
    // though the set in memory holds them once.
    EXPECT_EQ(written.Count(), 4u * (4 + 544 + 128));
    TrnShadowSet copy;
    TrnShadowSetInit(&copy, 2, 2);
    const uint8_t* cursor = written.Ptr();
    ASSERT_TRUE(TrnMapShadowRead(&copy, &cursor, written.Ptr() + written.Count()));
    uint8_t image[TRN_SHADOW_BYTES];
    // Filled with ones first, so a zero in the last byte proves that the decoder wrote all the way
    // to the end of the image.
    memset(image, 0xFF, sizeof(image));
    EXPECT_TRUE(TrnMapShadowDecode(&copy, 1, 1, image));
    EXPECT_EQ(image[9247], 0);
    // The coded bytes together may not exceed the sub-chunk less four bytes per chunk.
    cursor = written.Ptr();
    EXPECT_FALSE(TrnMapShadowRead(&copy, &cursor, written.Ptr() + written.Count() - 1));
    cursor = written.Ptr();
    // Four chunks need at least 16 bytes at four bytes each, so 15 cannot hold even that.
    EXPECT_FALSE(TrnMapShadowRead(&copy, &cursor, written.Ptr() + 15));
}

}  // namespace
