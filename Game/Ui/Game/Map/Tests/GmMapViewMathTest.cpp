/*
 * Checks the arithmetic behind the world picture by calling it directly with plain numbers and
 * comparing with worked results, without frames or game state. Most cases are single calls that do
 * not depend on each other. GmMapQuestMarkers is the exception: it keeps its angles between calls,
 * so the steps of its test must stay in order. Pixel rectangles have y growing downwards, while
 * the view-space ones have their top at y 0 and run into negative y.
 */
#include "Game/Ui/Game/Map/GmMapViewMath.h"
#include "Testing/Testing.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Alphas are 255 times a factor, cut down to a whole number: a = 1 and z = 0.0625 give paper 15
// from 15.9 and satellite 239 from 239.06. The arrow flag matters only at z = 1, where it turns
// the active marker from 1 to 0.
TEST(GmMapViewMath, RenderAlphasFollowTheZoom) {
    struct Case {
        float a, z;
        bool arrow;
        bool chunks, satellite;
        uint8_t satelliteAlpha;
        uint32_t marker;
        uint8_t markerAlpha, paper, cloudA;
    } cases[] = {
        {1, 0, true, false, true, 255, 1, 255, 0, 255},
        {1, 0.5f, true, true, true, 127, 1, 127, 127, 255},  // satellite x (1 - z), spot active
        {1, 0.8f, true, true, true, 50, 1, 50, 204, 191},    // 1 - 0.8f lies just below 0.2
        {1, 1, true, true, false, 0, 0, 255, 255, 0},        // fully in: no satellite, the arrow
        {1, 1, false, true, false, 0, 1, 255, 255, 0},
        {0.5f, 1, true, true, false, 0, 0, 127, 127, 0},
        {1, 0.0625f, false, true, true, 239, 1, 239, 15, 255},
    };
    for (const Case& c : cases) {
        const GmMapRenderAlphas r = GmMapGetRenderAlphas(c.a, c.z, c.arrow);
        EXPECT_EQ(c.chunks, r.drawChunks) << c.z;
        EXPECT_EQ(c.satellite, r.drawSatellite) << c.z;
        // When the satellite is not drawn, its alpha is left open.
        if (c.satellite) {
            EXPECT_EQ(c.satelliteAlpha, r.satellite) << c.z;
        }
        EXPECT_EQ(c.marker, r.activeMarker) << c.z;
        EXPECT_EQ(c.markerAlpha, r.marker) << c.z;
        EXPECT_EQ(c.paper, r.paper) << c.z;
        EXPECT_EQ(c.paper, r.footprints) << c.z;
        EXPECT_EQ(c.cloudA, r.cloudA) << c.z;
        // The edge follows a alone, whatever the zoom.
        EXPECT_EQ(uint8_t(std::floor(255 * c.a)), r.edge);
    }
    // Chunks: z^0.25 and the fade-in factor.
    EXPECT_EQ(127, GmMapChunkAlpha(1, 0.0625f, 1));
    // At full zoom a fade-in of 0.5 gives the same 127 as the check above, where the fourth root
    // of 0.0625 is 0.5.
    EXPECT_EQ(127, GmMapChunkAlpha(1, 1, 0.5f));
    EXPECT_EQ(0, GmMapChunkAlpha(1, 1, 0));
}

TEST(GmMapViewMath, Markers) {
    // The spot fades within 36 pixels of the player, only at zoom 1.
    EXPECT_FLOAT_EQ(0.5f, GmMapMarkerFade(1, {0, 0}, {18, 0}));
    EXPECT_FLOAT_EQ(1.0f, GmMapMarkerFade(1, {0, 0}, {36, 0}));
    EXPECT_FLOAT_EQ(1.0f, GmMapMarkerFade(1, {0, 0}, {36.1f, 0}));
    EXPECT_FLOAT_EQ(0.0f, GmMapMarkerFade(1, {5, 5}, {5, 5}));
    // Half way into the 36 pixels and still full, because below zoom 1 the distance does not
    // count.
    EXPECT_FLOAT_EQ(1.0f, GmMapMarkerFade(0.99f, {0, 0}, {18, 0}));

    const float pi = std::numbers::pi_v<float>;
    // In the third case the player at x 200 is past the marker at 100, so the direction is (-100,
    // 0). Expecting -pi and not pi agrees with atan2 for a y of -0.0, which is what flipping a
    // zero y gives.
    struct Case {
        Vec2 b, centre, player;
        float angle;
    } cases[] = {
        {{100, 0}, {0, 0}, {0, 0}, 0},          // from the centre, y flipped to view space
        {{0, 100}, {0, 0}, {50, 50}, -pi / 2},  // player before the marker: still the centre
        {{100, 0}, {0, 0}, {200, 0}, -pi},      // player beyond the marker: from the player
        {{0, -100}, {0, 0}, {0, 0}, pi / 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.angle, GmMapArrowAngle(c.b, c.centre, c.player), 1e-6f) << c.b.x << "," << c.b.y;
}

TEST(GmMapViewMath, EdgeFade) {
    uint8_t ramp[32 * 32];
    GmMapEdgeFadeRamp(ramp);
    // Pairs of row and alpha, the same in the first and last column. The values fit 255 minus the
    // whole part of 255 * row / 31: row 30 gives 255 - 246 = 9, where rounding to nearest would
    // give 8.
    const uint8_t rows[][2] = {{0, 255}, {1, 247}, {15, 132}, {30, 9}, {31, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(r[1], ramp[r[0] * 32]) << int(r[0]);
        EXPECT_EQ(r[1], ramp[r[0] * 32 + 31]) << int(r[0]);
    }
    const Rect inner = GmMapEdgeFadeInner({0, -4096, 8192, 0}, 8, 4);
    EXPECT_FLOAT_EQ(28, inner.x0);
    EXPECT_FLOAT_EQ(-4068, inner.y0);
    EXPECT_FLOAT_EQ(8164, inner.x1);
    EXPECT_FLOAT_EQ(-28, inner.y1);
    EXPECT_FLOAT_EQ(85, GmMapEdgeFadeWidth({0, -4096, 8192, 0}, {0, -4096, 8192, 0}));
    EXPECT_FLOAT_EQ(85, GmMapEdgeFadeWidth({100, -200, 300, -100}, {0, -4096, 8192, 0}));
    // This rectangle starts at x 9000, beyond the other's right edge at 8192; without overlap the
    // width drops to 16.
    EXPECT_FLOAT_EQ(16, GmMapEdgeFadeWidth({9000, -200, 9300, -100}, {0, -4096, 8192, 0}));
}

TEST(GmMapViewMath, Footprints) {
    const uint32_t rect[4] = {1000, 2000, 1120, 2096};  // 120 x 96 pixels: 10 x 8 cells of 12
    // Columns count from the left and rows from the bottom: y 2084 is 12 above 2096, so row 1.
    // Points outside are held to the edge cells. NaN must give cell 0, since converting it
    // straight to an integer is undefined.
    struct Case {
        Vec2 player;
        uint32_t cell[2];
    } cases[] = {
        {{1000, 2096}, {0, 0}}, {{1011.9f, 2084.1f}, {0, 0}}, {{1012, 2084}, {1, 1}},
        {{900, 2200}, {0, 0}},  {{1500, 1000}, {9, 7}},       {{NAN, NAN}, {0, 0}},
    };
    for (const Case& c : cases) {
        uint32_t cell[2];
        GmMapFootprintCell(c.player, rect, 10, 8, cell);
        EXPECT_EQ(c.cell[0], cell[0]) << c.player.x << "," << c.player.y;
        EXPECT_EQ(c.cell[1], cell[1]) << c.player.x << "," << c.player.y;
    }
    // The low 6 bits are the offset across the cell and the next 6 the offset up, with 63 spanning
    // the whole cell. Here x is 1000 + 2 * 12 + 12 and y is 2096 - 12 - 0.
    const Vec2 p = GmMapFootprintPoint(rect, 2, 1, uint16_t(63 | 0 << 6));
    EXPECT_FLOAT_EQ(1000 + 36, p.x);
    EXPECT_FLOAT_EQ(2096 - 12, p.y);
    const Vec2 q = GmMapFootprintPoint(rect, 0, 0, uint16_t(0 | 63 << 6));
    EXPECT_FLOAT_EQ(1000, q.x);
    EXPECT_FLOAT_EQ(2096 - 12, q.y);
}

}  // namespace

namespace {

TEST(GmMapViewMath, TileLayout) {
    GmMapTile tiles[6];
    // Two chunks of 512 wide, one high, under 2 x 1 parchment tiles of 512 texels, overlapping.
    ASSERT_EQ(2u, GmMapTileLayout({0, -512, 1024, 0}, 2, 1, 512, 512, 1, tiles, 6));
    // An overlap of 1 makes the step 512 - 1 = 511. The uv stops half a texel inside each end, on
    // the centres of the outer texels, which lie 511 texels apart.
    EXPECT_FLOAT_EQ(0, tiles[0].quad.x0);
    EXPECT_FLOAT_EQ(511, tiles[0].quad.x1);
    EXPECT_FLOAT_EQ(511, tiles[1].quad.x0);  // the shared edge texel
    EXPECT_FLOAT_EQ(0, tiles[0].quad.y1);
    EXPECT_FLOAT_EQ(-511, tiles[0].quad.y0);
    EXPECT_FLOAT_EQ(0.5f / 512, tiles[0].uv.x0);
    EXPECT_FLOAT_EQ(1 - 0.5f / 512, tiles[0].uv.x1);
    // Without overlap, 3 x 2 tiles of 256 over 768 x 512, rows from the top down.
    ASSERT_EQ(6u, GmMapTileLayout({0, -512, 768, 0}, 3, 2, 256, 256, 0, tiles, 6));
    // Tile 5 is column 2 of row 1: x starts at 2 * 256, and y runs from -256 down to -512.
    EXPECT_FLOAT_EQ(512, tiles[5].quad.x0);
    EXPECT_FLOAT_EQ(-256, tiles[5].quad.y1);
    EXPECT_FLOAT_EQ(-512, tiles[5].quad.y0);
    EXPECT_EQ(0u, GmMapTileLayout({0, -512, 768, 0}, 0, 2, 256, 256, 0, tiles, 6));
    // A tile 1 texel wide with an overlap of 1 would advance by 0, so no layout is possible.
    EXPECT_EQ(0u, GmMapTileLayout({0, -512, 768, 0}, 3, 2, 1, 256, 1, tiles, 6));
    // The last argument is the array's capacity: 6 tiles are wanted, but the count stops at 4.
    EXPECT_EQ(4u, GmMapTileLayout({0, -512, 768, 0}, 3, 2, 256, 256, 0, tiles, 4));
}

}  // namespace

namespace {

TEST(GmMapViewMath, ExploredRefreshRange) {
    // 8 chunks across shown by 2 tiles of 256 texels: 8 pixels a texel.
    const GmMapExploredRefresh r = GmMapExploredRefreshRange({1000, 40, 1052, 92}, 8, 2, 256);
    // The results fit a margin of 16 texels, or 128 pixels, on each side. In x, 1000 / 8 - 16 =
    // 109 and 1052 / 8 rounded up + 16 = 148. In y, 5 - 16 is held to 0 for the texels, while the
    // chunks, 512 pixels each, may start at -1.
    EXPECT_EQ((std::vector<int64_t>{1, -1, 3, 1}), std::vector<int64_t>(r.chunks, r.chunks + 4));
    EXPECT_EQ((std::vector<uint32_t>{109, 0, 148, 28}), std::vector<uint32_t>(r.texels, r.texels + 4));
}

TEST(GmMapViewMath, QuestMarkers) {
    const uint32_t rect[4] = {0, 0, 200, 200};
    GmMapQuestMarkers q;
    q.Set(7, {300, 100}, {300, 100}, rect);  // from the centre (100, 100): straight right
    EXPECT_TRUE(q.ArrowShown());
    EXPECT_NEAR(0.0f, q.arrowAngle, 1e-6f);
    q.SetPlayer({400, 100}, rect);  // the first player point turns the arrow from the player
    // pi and -pi are the same direction, so only the size is compared.
    EXPECT_NEAR(std::numbers::pi_v<float>, std::fabs(q.arrowAngle), 1e-6f);
    q.SetPlayer({100, 300}, rect);  // later points do not
    EXPECT_NEAR(std::numbers::pi_v<float>, std::fabs(q.arrowAngle), 1e-6f);
    q.Update(4);  // a quarter turn back
    // A quarter turn back from 0 wraps round to 2 pi - pi / 2.
    EXPECT_NEAR(1.5f * std::numbers::pi_v<float>, q.spotAngle, 1e-5f);
    q.Clear();
    EXPECT_FALSE(q.ArrowShown());
    EXPECT_FALSE(q.SpotShown());
    EXPECT_EQ(-1, q.questId);
    // Both x values are 5, so the rectangle has no area; together with the infinite point below,
    // the arrow angle must still come out as 0.
    const uint32_t empty[4] = {5, 5, 5, 9};
    q.Set(8, {300, 100}, {INFINITY, INFINITY}, empty);
    EXPECT_FLOAT_EQ(0.0f, q.arrowAngle);
    q.Update(1);
    // The same angle as before Clear.
    EXPECT_NEAR(1.5f * std::numbers::pi_v<float>, q.spotAngle, 1e-5f);
}

}  // namespace
