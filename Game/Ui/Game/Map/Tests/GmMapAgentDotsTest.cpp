/*
 * Checks how map dots become drawable quads, how a dot is picked again by position, and when a
 * flag counts as near a marker. Agents go in by group, the build step flattens them into ids,
 * vertices and indices, and picking reads that same result, so group order also settles ties. The
 * cases sit on exact limits, where a distance equal to the limit misses.
 */
#include "Game/Ui/Game/Map/GmMapAgentDots.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

namespace {

TEST(GmMapAgentDots, GroupsDrawInOrder) {
    std::vector<GmMapDotAgent> groups[MAP_LAYER_AGENT_GROUPS];
    groups[0].push_back({5, {10, 20}, 0xFF80FF40});  // flag 1: colour halved
    groups[3].push_back({5, {10, 20}, 0xFF80FF40});  // flag 2: right half of the texture
    groups[6].push_back({9, {30, 20}, 0xFF102030});
    GmMapDots dots;
    GmMapBuildDots(groups, 2, &dots);
    ASSERT_EQ(3u, dots.agentIds.size());
    EXPECT_EQ((std::vector<uint32_t>{5, 5, 9}), dots.agentIds);
    const GmMapDotVertex& a = dots.vertices[0];
    // The corner is 7 / 2 = 3.5 from the centre: 10 - 3.5 = 6.5, and 20 - 3.5 = 16.5 with its sign
    // turned.
    EXPECT_FLOAT_EQ(6.5f, a.x);  // 7 / zoom
    EXPECT_FLOAT_EQ(-16.5f, a.y);
    EXPECT_EQ(0xFF407F20u, a.color);
    EXPECT_FLOAT_EQ(0.0f, a.u);
    EXPECT_FLOAT_EQ(0.5f, dots.vertices[4].u);
    EXPECT_FLOAT_EQ(1.0f, dots.vertices[5].u);
    EXPECT_FLOAT_EQ(0.484375f, dots.vertices[6].v);
    EXPECT_EQ(0xFF80FF40u, dots.vertices[4].color);
    // A dot takes four vertices and six indices, so the third one starts at vertex 8.
    EXPECT_EQ((std::vector<uint16_t>{8, 9, 10, 10, 9, 11}),
              std::vector<uint16_t>(dots.indices.end() - 6, dots.indices.end()));

    // At zoom 0.5 the reach is 14, so both positions, 10 away on either side, qualify.
    struct Case {
        Vec2 p;
        float zoom;
        uint32_t expected;
    } cases[] = {{{10, 20}, 2, 5},
                 {{13.4f, 20}, 2, 5},
                 {{13.5f, 20}, 2, 0},
                 {{20, 20}, 0.5f, 5},  // tie: earlier
                 {{26, 20}, 1, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GmMapPickDot(dots, c.p, c.zoom, [](uint32_t) { return true; })) << c.p.x;
    EXPECT_EQ(9u, GmMapPickDot(dots, {20, 20}, 0.5f, [](uint32_t id) { return id != 5; }));
}

TEST(GmMapAgentDots, CappedAt16BitIndices) {
    Testing::LogCapture log;
    std::vector<GmMapDotAgent> groups[MAP_LAYER_AGENT_GROUPS];
    groups[4].assign(GM_MAP_MAX_DOTS + 10, {1, {0, 0}, 0xFFFFFFFF});
    groups[5].assign(3, {2, {0, 0}, 0xFFFFFFFF});
    GmMapDots dots;
    GmMapBuildDots(groups, 1, &dots);
    EXPECT_EQ(GM_MAP_MAX_DOTS, dots.agentIds.size());
    // 65535 = 16383 * 4 + 3, so 16384 dots fill the index range and group 5 gets no room.
    EXPECT_EQ(65535u, dots.indices.back());
    GmMapBuildDots(groups, 1, &dots);
    EXPECT_EQ(1u, log.Count(1));
}

TEST(GmMapAgentDots, FlagsNearMarkers) {
    const std::vector<Vec2> markers = {{1000, 1000}};
    struct Case {
        Vec2 p;
        bool near;
    } cases[] = {{{1000, 1383.9f}, true}, {{1000, 1384}, false}, {{616, 1000}, false}, {{1200, 1200}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.near, GmMapFlagNearMarker(c.p, markers)) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(GmMapFlagNearMarker({0, 0}, {}));
}

}  // namespace
