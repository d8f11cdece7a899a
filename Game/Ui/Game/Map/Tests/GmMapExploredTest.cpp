#include "Game/Ui/Game/Map/GmMapExplored.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <squish.h>

#include <cmath>
#include <vector>

namespace {

// An explored grid built from rows of '#' (explored) and '.' characters, top row first.
struct Grid {
    std::vector<uint32_t> words;
    GmMapExplored view;

    explicit Grid(std::vector<std::string> rows) {
        const uint32_t w = (uint32_t)rows[0].size(), h = (uint32_t)rows.size();
        words.assign((w * h + 31) / 32, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (rows[y][x] == '#')
                    words[(x + y * w) / 32] |= 1u << ((x + y * w) % 32);
        view = {w, h, words.data(), (uint32_t)words.size()};
    }
};

TEST(GmMapExplored, BlockTestNeverReadsOutsideTheGrid) {
    Grid g({"#..", ".#.", "..#"});
    const float inf = INFINITY;
    struct Case {
        Vec2 p;
        bool expected;
    } cases[] = {
        {{0, 0}, true},    {{31.9f, 31.9f}, true}, {{32, 0}, false},   {{40, 40}, true},    {{95, 95}, true},
        {{96, 95}, false}, {{-1, 0}, false},       {{0, 1e9f}, false}, {{inf, inf}, false}, {{NAN, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GmMapIsBlockExplored(g.view, c.p)) << c.p.x << "," << c.p.y;

    // Without explored-area data everything counts as explored.
    EXPECT_TRUE(GmMapIsBlockExplored(GmMapExplored{}, {5000, 5000}));
    // Bits shorter than the grid: the rest is unexplored.
    GmMapExplored shortBits = g.view;
    shortBits.dimsX = 100;
    shortBits.dimsY = 100;
    EXPECT_FALSE(GmMapIsBlockExplored(shortBits, {32 * 99, 32 * 99}));
}

TEST(GmMapExplored, NeighbourCorners) {
    Grid g({"...", ".#.", "..."});
    struct Case {
        int x, y;
        uint32_t mask;
        float corners[4];
    } cases[] = {
        {1, 1, 1u << 4, {0.25f, 0.25f, 0.25f, 0.25f}},
        {0, 0, 1u << 8, {0, 0, 0, 0.25f}},
        {2, 1, 1u << 3, {0.25f, 0, 0.25f, 0}},
        {1, 2, 1u << 1, {0.25f, 0.25f, 0, 0}},
        {-1, -1, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const uint32_t mask = GmMapExploredNeighbours(g.view, c.x, c.y);
        EXPECT_EQ(c.mask, mask) << c.x << "," << c.y;
        float corners[4];
        GmMapExploredCorners(mask, corners);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.corners[i], corners[i]) << c.x << "," << c.y << " corner " << i;
    }
    float all[4];
    GmMapExploredCorners(0x1FF, all);
    for (float c : all)
        EXPECT_FLOAT_EQ(1.0f, c);
}

TEST(GmMapExplored, ChunkGeoset) {
    // Chunk (1, 0) of a 32 x 16 grid whose right half is explored.
    std::vector<std::string> rows(16, std::string(16, '.') + std::string(16, '#'));
    Grid g(rows);
    TArray<GmMapChunkVertex> vertices;
    TArray<uint16_t> indices;
    GmMapChunkGeoset(g.view, 1, 0, &vertices, &indices);
    ASSERT_EQ(1024u, vertices.Count());
    ASSERT_EQ(1536u, indices.Count());
    // Cell (0, 5): left neighbours unexplored, so the left corners are half explored.
    const GmMapChunkVertex* cell = &vertices[(5 * 16 + 0) * 4];
    const struct {
        float x, y, u, v, e;
    } expected[4] = {{512, -160, 0, 5 / 16.0f, 0.5f},
                     {544, -160, 1 / 16.0f, 5 / 16.0f, 1},
                     {512, -192, 0, 6 / 16.0f, 0.5f},
                     {544, -192, 1 / 16.0f, 6 / 16.0f, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(expected[i].x, cell[i].x) << i;
        EXPECT_FLOAT_EQ(expected[i].y, cell[i].y) << i;
        EXPECT_FLOAT_EQ(expected[i].u, cell[i].u) << i;
        EXPECT_FLOAT_EQ(expected[i].v, cell[i].v) << i;
        EXPECT_FLOAT_EQ(expected[i].e, cell[i].e0) << i;
        EXPECT_FLOAT_EQ(expected[i].e, cell[i].e1) << i;
    }
    // Top row cells: the row above lies outside the grid.
    EXPECT_FLOAT_EQ(0.5f, vertices[1 * 4 + 0].e0);
    const uint16_t quad[6] = {0, 3, 2, 0, 1, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(quad[i], indices[i]);
        EXPECT_EQ(quad[i] + 1020, indices[1530 + i]);
    }
    EXPECT_FLOAT_EQ(1024, vertices[1023].x);
    EXPECT_FLOAT_EQ(-512, vertices[1023].y);
}

// The alpha our blocks carry, as a real DXT3 decoder reads them.
std::vector<uint8_t> DecodeAlpha(const GmMapSatellitePatch& p) {
    std::vector<uint8_t> rgba(size_t(p.width) * p.height * 4);
    squish::DecompressImage(rgba.data(), int(p.width), int(p.height), p.blocks, squish::kDxt3);
    std::vector<uint8_t> alpha(size_t(p.width) * p.height);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = rgba[i * 4 + 3];
    return alpha;
}

TEST(GmMapExplored, SatelliteAlphaDecodes) {
    // 8 x 8 blocks, columns 4.. explored: 32 x 32 texels in 2 x 2 tiles of 16.
    Grid g(std::vector<std::string>(8, "....####"));
    const uint32_t all[4] = {0, 0, 32, 32};
    std::vector<uint8_t> picture(32 * 32, 0xEE);
    uint32_t patches = 0;
    ASSERT_TRUE(GmMapSatelliteUpdateAlpha(g.view, 2, 2, 16, all, [&](const GmMapSatellitePatch& p) {
        ++patches;
        EXPECT_EQ(16u, p.width);
        EXPECT_EQ(16u, p.height);
        const std::vector<uint8_t> alpha = DecodeAlpha(p);
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x)
                picture[(p.tileY * 16 + p.originY + y) * 32 + p.tileX * 16 + p.originX + x] =
                    alpha[y * p.width + x];
    }));
    EXPECT_EQ(4u, patches);
    // Along a row inside the grid: nothing, the ramp into the explored side, full, and the fade at
    // the grid's edge, beyond which nothing is explored.
    const uint8_t row[32] = {0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   17,  51,  85,
                             119, 153, 187, 221, 255, 255, 255, 255, 255, 255, 255, 255, 255, 221, 187, 153};
    for (uint32_t y = 4; y < 28; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(row[x], picture[y * 32 + x]) << x << "," << y;
}

TEST(GmMapExplored, SatellitePatchPlacement) {
    Grid g(std::vector<std::string>(8, "########"));
    struct Case {
        uint32_t rect[4];
        std::vector<std::array<uint32_t, 6>> patches;  // tile x, y, origin x, y, width, height
    } cases[] = {
        {{5, 6, 7, 9}, {{0, 0, 4, 4, 4, 8}}},
        {{4, 0, 16, 4}, {{0, 0, 0, 0, 16, 4}}},  // 12 wide rises to 16 and moves back
        {{12, 12, 20, 18},
         {{0, 0, 12, 12, 4, 4}, {1, 0, 0, 12, 4, 4}, {0, 1, 12, 0, 4, 4}, {1, 1, 0, 0, 4, 4}}},
        {{40, 40, 50, 50}, {}},  // outside the picture
    };
    for (const Case& c : cases) {
        std::vector<std::array<uint32_t, 6>> seen;
        ASSERT_TRUE(GmMapSatelliteUpdateAlpha(g.view, 2, 2, 16, c.rect, [&](const GmMapSatellitePatch& p) {
            seen.push_back({p.tileX, p.tileY, p.originX, p.originY, p.width, p.height});
        }));
        EXPECT_EQ(c.patches, seen) << c.rect[0] << "," << c.rect[1];
    }
}

// A rectangle whose right or bottom lies before its left or top is refused; an empty one hands on
// no patch. Neither may reach a patch size (which once took 311 - 348 as a width).
TEST(GmMapExplored, InvertedOrEmptyRectanglesHandOnNoPatch) {
    Testing::LogCapture log;
    Grid g(std::vector<std::string>(8, "########"));
    struct Case {
        uint32_t rect[4];
        bool accepted;
    } cases[] = {
        {{348, 0, 311, 32}, false}, {{20, 9, 12, 9}, false}, {{0, 30, 32, 2}, false},
        {{8, 8, 8, 20}, true},      {{8, 8, 20, 8}, true},   {{31, 31, 31, 31}, true},
    };
    for (const Case& c : cases) {
        int patches = 0;
        EXPECT_EQ(c.accepted, GmMapSatelliteUpdateAlpha(g.view, 2, 2, 16, c.rect,
                                                        [&](const GmMapSatellitePatch&) { ++patches; }))
            << c.rect[0] << "," << c.rect[1] << " " << c.rect[2] << "," << c.rect[3];
        EXPECT_EQ(0, patches) << c.rect[0] << "," << c.rect[1] << " " << c.rect[2] << "," << c.rect[3];
    }
    EXPECT_TRUE(log.Contains("refused, inverted"));
}

TEST(GmMapExplored, SatelliteAlphaWithoutAMatchingMapIsSkipped) {
    Testing::LogCapture log;
    const uint32_t all[4] = {0, 0, 32, 32};
    int calls = 0;
    const auto sink = [&](const GmMapSatellitePatch&) { ++calls; };
    EXPECT_FALSE(GmMapSatelliteUpdateAlpha(GmMapExplored{}, 2, 2, 16, all, sink));
    Grid g(std::vector<std::string>(8, "#######"));  // 7 blocks for 32 texels
    EXPECT_FALSE(GmMapSatelliteUpdateAlpha(g.view, 2, 2, 16, all, sink));
    EXPECT_EQ(0, calls);
    EXPECT_LE(log.Count(1), 1u);
}

}  // namespace
