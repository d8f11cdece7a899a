/*
 * Checks the functions that turn mission rows and game state into rectangles, points, tag flags,
 * sides and port lists. Each test first creates a WorldScope, which installs a blank world behind
 * those functions, then shapes rows through it and compares the answers with a table of cases. The
 * case loops share one world and often one row, so a case has to rewrite whatever an earlier one
 * may have left behind.
 */
#include "Game/Ui/Game/Map/GmMapData.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>

using GmMapTesting::WorldScope;

namespace {

void SetRect(uint32_t out[4], uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    out[0] = x0;
    out[1] = y0;
    out[2] = x1;
    out[3] = y1;
}

TEST(GmMapData, PointToWorldAndBack) {
    WorldScope world;
    // The map is 14400 units on each side and the full-sized pixel rectangles are 150, so one
    // pixel covers 96 units. {48, 4752} lies 4848 units from the left and 48 below the top, which
    // makes 50.5 and 0.5 pixels.
    world->mapRect = {-4800, -9600, 9600, 4800};
    struct Case {
        uint32_t rect[4];
        Vec2 pos;
        Vec2 expected;
    } cases[] = {
        {{1000, 2000, 1150, 2150}, {-4800, 4800}, {1000, 2000}},     // top-left corner
        {{1000, 2000, 1150, 2150}, {9600, -9600}, {1150, 2150}},     // bottom-right corner
        {{1000, 2000, 1150, 2150}, {48, 4752}, {1050.5f, 2000.5f}},  // y grows downward
        {{1000, 2000, 1000, 2150}, {48, 48}, {1000, 2000}},          // no width: the corner
        {{1000, 2000, 1150, 1999}, {48, 48}, {1000, 2000}},          // upside down: the corner
        {{0, 0, 0, 0}, {48, 48}, {0, 0}},
    };
    for (const Case& c : cases) {
        Vec2 px;
        GmMapPointToWorld(&px, c.rect, c.pos);
        EXPECT_FLOAT_EQ(c.expected.x, px.x) << c.pos.x << "," << c.pos.y;
        EXPECT_FLOAT_EQ(c.expected.y, px.y) << c.pos.x << "," << c.pos.y;
        // Without width or height each position lands on the corner, which cannot be inverted, so
        // the way back is tried only on proper rectangles.
        if (c.rect[0] < c.rect[2] && c.rect[1] < c.rect[3]) {
            Vec2 back;
            GmMapWorldToPoint(&back, c.rect, px);
            EXPECT_FLOAT_EQ(c.pos.x, back.x);
            EXPECT_FLOAT_EQ(c.pos.y, back.y);
        }
    }
}

// Kind 0 takes rect and kind 1 takes rect2, but an all-zero rect2 falls back to rect. The two
// rectangles of map 5 share no number, so the result tells which one was copied.
TEST(GmMapData, RectChoiceFollowsTheMapKind) {
    WorldScope world;
    ConstMission& both = world->Row(5);
    SetRect(both.rect, 1, 2, 3, 4);
    SetRect(both.rect2, 10, 20, 30, 40);
    ConstMission& outpostOnly = world->Row(6);
    SetRect(outpostOnly.rect, 1, 2, 3, 4);
    struct Case {
        uint32_t kind, mapId;
        uint32_t expected[4];
    } cases[] = {
        {0, 5, {1, 2, 3, 4}}, {1, 5, {10, 20, 30, 40}}, {0, 6, {1, 2, 3, 4}},
        {1, 6, {1, 2, 3, 4}}, {2, 6, {1, 2, 3, 4}},     {1, 7, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        world->mapKind = c.kind;
        uint32_t rect[4];
        GmMapMissionGetRect(rect, c.mapId);
        EXPECT_EQ(0, memcmp(c.expected, rect, sizeof rect)) << c.kind << " " << c.mapId;
    }
}

TEST(GmMapData, TagPointAndMarkerPoint) {
    WorldScope world;
    world->mapWorld = 1;
    world->AddToWorld(10, 1);  // icon
    world->Row(10).mapX = 700;
    world->Row(10).mapY = 300;
    world->AddToWorld(11, 1);  // rectangle with an odd sum: float centre vs unsigned centre
    // The sums are 303 and 503. Halved as floats they give the tag point 151.5, 251.5; halved as
    // unsigned integers, the marker point 151, 251.
    SetRect(world->Row(11).rect2, 101, 200, 202, 303);
    world->AddToWorld(12, 1);  // nothing
    world->AddToWorld(13, 4);  // another world
    world->Row(13).mapX = 5;
    world->Row(13).mapY = 5;
    world->AddToWorld(14, 1);  // rectangle near the top of the unsigned range
    // 0x80000000 + 0x80000002 wraps in 32 bits to 2, and half of that is 1, the x expected of the
    // marker below.
    SetRect(world->Row(14).rect2, 0x80000000u, 0, 0x80000002u, 2);

    Vec2 tag;
    EXPECT_FLOAT_EQ(700, GmMapMissionGetTagPoint(&tag, 10)->x);
    EXPECT_FLOAT_EQ(300, tag.y);
    GmMapMissionGetTagPoint(&tag, 11);
    EXPECT_FLOAT_EQ(151.5f, tag.x);
    EXPECT_FLOAT_EQ(251.5f, tag.y);
    GmMapMissionGetTagPoint(&tag, 12);
    EXPECT_FLOAT_EQ(0, tag.x);
    EXPECT_FLOAT_EQ(0, tag.y);

    const uint32_t current[4] = {0, 0, 100, 100};
    const uint32_t empty[4] = {50, 50, 50, 100};
    const float inf = INFINITY;
    // An icon's marker keeps x and takes 35 off y, so 300 becomes 265. MISSIONS is one past the
    // last row, so infinity has to come back without a row being fetched. The empty rectangle
    // denies map 10 the marker it otherwise gets.
    struct Case {
        const uint32_t* rect;
        uint32_t mapId;
        Vec2 expected;
    } cases[] = {
        {current, 10, {700, 265}},
        {current, 11, {151, 251}},
        {current, 12, {inf, inf}},
        {current, 13, {inf, inf}},
        {current, MISSIONS, {inf, inf}},
        {empty, 10, {inf, inf}},
        {current, 14, {(float)((0x80000000u + 0x80000002u) >> 1), 1}},
    };
    for (const Case& c : cases) {
        Vec2 p;
        GmMapMissionGetMarkerPoint(&p, c.rect, c.mapId);
        EXPECT_EQ(c.expected.x, p.x) << c.mapId;
        EXPECT_EQ(c.expected.y, p.y) << c.mapId;
    }
}

TEST(GmMapData, TagFlags) {
    WorldScope world;
    constexpr uint32_t ALL = GM_MAP_TAG_SELECTABLE | GM_MAP_TAG_PLACE | GM_MAP_TAG_NAME;
    // The full set needs an icon, an unlock and a clear hidden bit 0x20, and the type then narrows
    // it. Type 2 needs no icon, flag 0x10000 replaces the unlock, and an active quest saves only
    // the name of a hidden map.
    struct Case {
        const char* name;
        uint32_t type, flags;
        bool icon, unlocked, activeQuest;
        uint32_t expected;
    } cases[] = {
        {"plain", 0, 0, true, true, false, ALL},
        {"type 2 names only", 2, 0, false, true, false, GM_MAP_TAG_NAME},
        {"type 14 none", 14, 0, true, true, false, 0},
        {"type 17 place", 17, 0, true, true, false, GM_MAP_TAG_PLACE},
        {"type 18 place", 18, 0, true, true, false, GM_MAP_TAG_PLACE},
        {"type 18 without icon", 18, 0, false, true, false, 0},
        {"hidden", 0, 0x20, true, true, false, 0},
        {"hidden active quest keeps the name", 0, 0x20, true, true, true, GM_MAP_TAG_NAME},
        {"locked", 0, 0, true, false, false, 0},
        {"port-reached skips the unlock bit", 0, 0x10000, true, false, false, ALL},
        {"no icon hides", 0, 0, false, true, false, 0},
        {"type 2 without icon still named", 2, 0, false, true, false, GM_MAP_TAG_NAME},
    };
    const uint32_t mapId = 40;
    for (const Case& c : cases) {
        ConstMission& row = world->Row(mapId);
        row.type = c.type;
        row.flags = c.flags;
        row.mapX = c.icon ? 9 : 0;
        row.mapY = 0;
        // Clearing first keeps the previous case's unlock out of a locked one.
        world->unlocked.Clear();
        if (c.unlocked)
            world->unlocked.SetBit(mapId);
        world->activeQuestMap = c.activeQuest ? mapId : MISSIONS;
        EXPECT_EQ(c.expected, GmMapMissionGetTagFlags(mapId)) << c.name;
    }

    // A bit past the end of the set is clear.
    world->unlocked.Clear();
    world->unlocked.SetBit(3);
    world->Row(mapId) = {};
    // The reset above also zeroed successor, and 0 is a valid map id, so the value for no
    // successor is put back.
    world->Row(mapId).successor = MISSIONS;
    world->Row(mapId).mapX = 1;
    EXPECT_EQ(0u, GmMapMissionGetTagFlags(mapId));

    // A test map is judged by its successor's row, unlock bit and quest included.
    ConstMission& test = world->Row(41);
    test.flags = GM_MAP_FLAG_TEST;
    test.successor = 42;
    // Type 14 allows no tag at all, so the name returned further down can only come from row 42.
    test.type = 14;
    world->Row(42).type = 2;
    world->Row(42).flags = 0x20;
    // Row 42 is hidden, and a quest on the test map itself does not save the name; one on the
    // successor does.
    world->activeQuestMap = 41;
    EXPECT_EQ(0u, GmMapMissionGetTagFlags(41));
    world->activeQuestMap = 42;
    EXPECT_EQ(GM_MAP_TAG_NAME, GmMapMissionGetTagFlags(41));
    world->Row(42).flags = 0;
    world->unlocked.SetBit(42);
    EXPECT_EQ(GM_MAP_TAG_NAME, GmMapMissionGetTagFlags(41));
    test.successor = MISSIONS;
    EXPECT_ASSERT(GmMapMissionGetTagFlags(41), "MISSIONS != testMissionData.successor");
}

TEST(GmMapData, Allegiance) {
    WorldScope world;
    // In world 2 a value11 of 0 or 1 is the answer itself, while 4 defers to value10. A value10 of
    // 0 keeps the 4; otherwise the answer is 1 while the frontier position is below value10 and 0
    // from there on. Read as signed, 0x80000000 would be negative and the last two rows would
    // flip.
    struct Case {
        uint32_t world, fixed, threshold, frontier, expected;
    } cases[] = {
        {1, 0, 50, 0, 4},  // only the frontier world takes sides
        {2, 0, 50, 99, 0},         {2, 1, 50, 0, 1},  {2, 4, 0, 0, 4},           {2, 4, 50, 49, 1},
        {2, 4, 50, 50, 0},         {2, 4, 50, 51, 0}, {2, 4, 0x80000000u, 5, 1},  // unsigned compare
        {2, 4, 5, 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        ConstMission& row = world->Row(60);
        row.group = c.world;
        row.value11 = c.fixed;
        row.value10 = c.threshold;
        world->frontierPosition = c.frontier;
        EXPECT_EQ(c.expected, GmMapMissionGetAllegiance(60))
            << c.world << " " << c.fixed << " " << c.threshold << " " << c.frontier;
    }
    const uint32_t colours[][2] = {{0, 1}, {1, 2}, {4, 5}, {7, 5}};
    for (const auto& c : colours)
        EXPECT_EQ(c[1], GmMapAllegianceGetColorId(c[0]));
    EXPECT_TRUE(GmMapTrailAllowed(1, 0));
    EXPECT_FALSE(GmMapTrailAllowed(0, 0));
    EXPECT_FALSE(GmMapTrailAllowed(1, GM_MAP_FLAG_NO_TRAIL));
}

TEST(GmMapData, PortList) {
    WorldScope world;
    // Chapter ports 100 + chapter, each in world chapter; map 857 lies in world 3.
    for (uint32_t chapter = 0; chapter <= 5; ++chapter) {
        world->chapters[chapter].maps[0] = 100 + chapter;
        world->Row(100 + chapter).group = chapter;
    }
    world->Row(857).group = 3;
    // The order counts: chapters 5 down to 1, then chapter 0, then 857. Port 100 follows once a
    // later chapter's port is listed and needs no bit of its own. 857 needs both its bit and a
    // listed port of world 3, here 103.
    struct Case {
        const char* name;
        bool observer;
        uint32_t summary, source;
        std::vector<uint32_t> unlocked, expected;
    } cases[] = {
        {"none unlocked", false, 0, 1, {100}, {}},  // chapter 0's port alone is not enough
        {"chapters 5..1 then 0", false, 0, 1, {101, 102, 104, 105}, {105, 104, 102, 101, 100}},
        {"857 beside a port of its world", false, 0, 1, {103, 857}, {103, 100, 857}},
        {"857 without a port of its world", false, 0, 1, {102, 857}, {102, 100}},
        {"857 locked", false, 0, 1, {103}, {103, 100}},
        {"observer", true, 0, 1, {101, 102}, {}},
        {"summary bit", false, 0x800, 1, {}, {100}},
        {"summary bit from world 3", false, 0x800, 3, {}, {}},
    };
    TArray<uint32_t> list;
    for (const Case& c : cases) {
        world->observer = c.observer;
        world->summaryBit11 = c.summary;
        world->unlocked.Clear();
        for (uint32_t bit : c.unlocked)
            world->unlocked.SetBit(bit);
        list.Add(77);  // emptied first
        GmMapGetPortList(c.source, &list);
        EXPECT_EQ(c.expected, std::vector<uint32_t>(list.Ptr(), list.Ptr() + list.Count())) << c.name;
    }
    // The last case left observer off and nothing unlocked, so only the summary bit could add a
    // port, and chapter 0 no longer has one to add.
    world->summaryBit11 = 0x800;
    world->chapters[0].maps[0] = MISSIONS;
    GmMapGetPortList(1, &list);
    EXPECT_EQ(0u, list.Count());
    EXPECT_ASSERT(GmMapGetPortList(WORLDS, &list), "sourceWorld < WORLDS");
    EXPECT_ASSERT(GmMapGetPortList(1, nullptr), "portList");
}

}  // namespace
