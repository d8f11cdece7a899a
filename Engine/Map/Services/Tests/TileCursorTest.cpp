// The tile-grid cursor's runs and its fall-back to the first tile.
#include "Engine/Map/Services/TileCursor.h"
#include "Testing/Testing.h"

#include <vector>

namespace {

class TileCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two tile rows of four tiles, 4096 bytes each.
        m_blocks.assign(8, std::vector<uint8_t>(4096));
        m_grid.tilesPerRow = 4;
        for (auto& block : m_blocks)
            m_grid.tiles.Add(block.data());
        m_cursor.grid = &m_grid;
    }
    std::vector<std::vector<uint8_t>> m_blocks;
    CTiledGrid m_grid;
    CTileCursor m_cursor;
};

TEST_F(TileCursorTest, RunsEndAtTheTileOrTheRectangle) {
    struct Case {
        uint32_t x, y, x1;
        uint32_t run, tile, byte;
    } cases[] = {
        {33, 5, 40, 7, 1, (5 * 32 + 1) * 4},
        {30, 0, 100, 2, 0, 30 * 4},
        {64, 40, 128, 32, 6, (8 * 32) * 4},
        {260, 0, 300, 32, 0, 0},  // tile index 8 does not exist: cell (0, 0)
        {0, 70, 10, 10, 0, 0},    // tile row 2 does not exist
    };
    for (const Case& c : cases) {
        m_cursor.x1 = c.x1;
        m_cursor.Seek(c.x, c.y);
        EXPECT_EQ(c.run, m_cursor.run) << c.x << "," << c.y;
        EXPECT_EQ(&m_grid.tiles[c.tile], m_cursor.tileSlot) << c.x << "," << c.y;
        EXPECT_EQ(m_blocks[c.tile].data() + c.byte, m_cursor.first) << c.x << "," << c.y;
        EXPECT_EQ(m_cursor.first + (c.run - 1) * 4, m_cursor.last);
    }
    EXPECT_EQ(0u, m_cursor.x);
    EXPECT_EQ(0u, m_cursor.y);
}

TEST_F(TileCursorTest, ByteCellsShareTheTileLayoutWithOneByteACell) {
    // A grid of 1-byte cells: the same tiles and runs, cell (cx, cy) of a tile at byte cy x 32 + cx.
    m_cursor.cellBytes = 1;
    m_cursor.x1 = 40;
    m_cursor.Seek(33, 5);
    EXPECT_EQ(7u, m_cursor.run);
    EXPECT_EQ(&m_grid.tiles[1], m_cursor.tileSlot);
    EXPECT_EQ(m_blocks[1].data() + 5 * 32 + 1, m_cursor.first);
    EXPECT_EQ(m_cursor.first + 6, m_cursor.last);
    m_cursor.x1 = 100;
    m_cursor.Seek(30, 0);
    EXPECT_EQ(2u, m_cursor.run);
    EXPECT_EQ(m_blocks[0].data() + 30, m_cursor.first);
    EXPECT_EQ(m_cursor.first + 1, m_cursor.last);
}

TEST_F(TileCursorTest, EmptyGridAsserts) {
    CTiledGrid none;
    m_cursor.grid = &none;
    m_cursor.x1 = 4;
    EXPECT_ASSERT(m_cursor.Seek(0, 0), "index < m_count");
}

}  // namespace
