/*
 * Checks the line drawn between two factions, from the influence of control points through sampled
 * values and sign-change crossings to the vertices of a ribbon. Tracing puts the crossings in a
 * pool, links them into chains and returns one hook per chain; the helpers below follow those
 * links and compare them with a separate count over the same raster. The pool holds the nodes, so
 * it has to outlive the hooks. A WorldScope comes before SetUpForWorld, which reads the maps
 * through the installed state.
 */
#include "Game/Ui/Game/Map/GmMapFrontier.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Testing/Testing.h"

#include <cmath>
#include <set>
#include <vector>

using GmMapTesting::WorldScope;

namespace {

// Every node of every hooked chain, each chain walked once from its hook.
std::vector<const FrontierIntercept*> WalkChains(const TArray<FrontierIntercept*>& hooks,
                                                 uint32_t* loops = nullptr) {
    std::vector<const FrontierIntercept*> nodes;
    if (loops)
        *loops = 0;
    for (uint32_t h = 0; h < hooks.Count(); ++h) {
        const FrontierIntercept* n = hooks[h];
        // The hook is stored before the end test, since a loop ends where it began. An open chain
        // ends on null instead. A cycle that did not pass through its hook would keep this walk
        // from ending.
        do {
            nodes.push_back(n);
            n = n->next;
        } while (n && n != hooks[h]);
        // A node left over here means the walk came back to its hook; an open chain leaves null.
        if (n && loops)
            ++*loops;
    }
    return nodes;
}

// Edges of the sampled raster whose ends differ in sign (the row and column before the first
// count as zero, so they never do).
uint32_t CountSignChanges(const GmMapFrontier& f, uint32_t faction, const Rect& b, const uint32_t dims[2]) {
    const float cell = f.CellSize();
    std::vector<float> v(size_t(dims[0]) * dims[1]);
    // The first sample lies one cell inside the bounds, not on them: with x0 at 0 and a cell of
    // 25, column 0 is at 25. This has to match the tracer's raster for the counts to agree.
    for (uint32_t j = 0; j < dims[1]; ++j)
        for (uint32_t i = 0; i < dims[0]; ++i)
            v[j * dims[0] + i] =
                f.Sample(faction, {b.x0 + float(i + 1) * cell, b.y0 + float(j + 1) * cell}).value;
    uint32_t count = 0;
    for (uint32_t j = 0; j < dims[1]; ++j)
        for (uint32_t i = 0; i < dims[0]; ++i) {
            const float s = v[j * dims[0] + i];
            // Looking only left and at the previous row visits each edge once. A sample of exactly
            // 0 makes the product 0 and counts as no crossing.
            if (i && s * v[j * dims[0] + i - 1] < 0)
                ++count;
            if (j && s * v[(j - 1) * dims[0] + i] < 0)
                ++count;
        }
    return count;
}

// Checks that every crossing is used exactly once and that neighbours in a chain lie on one cell.
void ExpectSoundChains(const GmMapFrontier& f, uint32_t faction, const Rect& bounds, const uint32_t dims[2],
                       const TArray<FrontierIntercept*>& hooks) {
    const std::vector<const FrontierIntercept*> nodes = WalkChains(hooks);
    const std::set<const FrontierIntercept*> unique(nodes.begin(), nodes.end());
    // The set drops repeats, so equal sizes mean that no node was reached twice, within a chain or
    // across two.
    EXPECT_EQ(nodes.size(), unique.size());
    EXPECT_EQ(CountSignChanges(f, faction, bounds, dims), nodes.size());
    const float cell = f.CellSize();
    for (const FrontierIntercept* n : nodes) {
        if (!n->next)
            continue;
        EXPECT_LE(std::fabs(n->next->position.x - n->position.x), cell);
        EXPECT_LE(std::fabs(n->next->position.y - n->position.y), cell);
        EXPECT_EQ(n, n->next->prev);
    }
}

TEST(GmMapFrontier, SetUpAndDirtyTolerances) {
    WorldScope world;
    GmMapFrontier f;
    EXPECT_FLOAT_EQ(100.0f, f.CellSize());
    f.SetUpForWorld(2);
    EXPECT_FLOAT_EQ(25.0f, f.CellSize());
    EXPECT_FLOAT_EQ(0.5f, f.GetStyle(0).textureScale);
    EXPECT_FLOAT_EQ(0.5f, f.GetStyle(1).textureScale);
    EXPECT_TRUE(f.AnyDirty());
    EXPECT_EQ(nullptr, f.BuildFactionRibbon(0));  // no control points, no ribbon

    // The cases are measured against what SetUpForWorld(2) leaves: falloff 20, 500, 1000, 0 and
    // raster 25, 0.17, 0.18. The first falloff number is compared as its reciprocal: 19.9 moves
    // 0.05 by about 0.00025 and stays within 0.01, while 10 gives 0.1 and does not. The point
    // cases start from id 1 on side 0 at {10, -20}.
    struct Case {
        const char* name;
        void (*change)(GmMapFrontier&);
        bool dirty;
    } cases[] = {
        {"same falloff", [](GmMapFrontier& g) { g.SetFalloff(20, 500, 1000, 0); }, false},
        {"start within 0.01", [](GmMapFrontier& g) { g.SetFalloff(20, 500.009f, 1000, 0); }, false},
        {"start past 0.01", [](GmMapFrontier& g) { g.SetFalloff(20, 500.02f, 1000, 0); }, true},
        {"end past 0.01", [](GmMapFrontier& g) { g.SetFalloff(20, 500, 999.98f, 0); }, true},
        {"bias within 0.0001", [](GmMapFrontier& g) { g.SetFalloff(20, 500, 1000, 0.00009f); }, false},
        {"bias past 0.0001", [](GmMapFrontier& g) { g.SetFalloff(20, 500, 1000, 0.0002f); }, true},
        {"k within 0.01", [](GmMapFrontier& g) { g.SetFalloff(19.9f, 500, 1000, 0); }, false},
        {"k past 0.01", [](GmMapFrontier& g) { g.SetFalloff(10, 500, 1000, 0); }, true},
        {"cell within 0.01", [](GmMapFrontier& g) { g.SetRaster(25.009f, 0.17f, 0.18f); }, false},
        {"cell past 0.01", [](GmMapFrontier& g) { g.SetRaster(25.02f, 0.17f, 0.18f); }, true},
        {"alpha past 0.01", [](GmMapFrontier& g) { g.SetRaster(25, 0.19f, 0.18f); }, true},
        {"point within 0.001",
         [](GmMapFrontier& g) {
             g.SetControlPoint(1, 0, {10.0009f, -20});
         },
         false},
        {"point past 0.001",
         [](GmMapFrontier& g) {
             g.SetControlPoint(1, 0, {10, -20.002f});
         },
         true},
        {"point changes side",
         [](GmMapFrontier& g) {
             g.SetControlPoint(1, 1, {10, -20});
         },
         true},
        {"new point",
         [](GmMapFrontier& g) {
             g.SetControlPoint(2, 1, {10, -20});
         },
         true},
    };
    for (const Case& c : cases) {
        GmMapFrontier g;
        g.SetUpForWorld(2);
        g.SetControlPoint(1, 0, {10, -20});
        // Setting up and adding the point both leave the frontier dirty, which would hide the
        // effect of the change.
        g.ClearDirty();
        c.change(g);
        EXPECT_EQ(c.dirty, g.AnyDirty()) << c.name;
    }
    EXPECT_ASSERT(f.SetFalloff(1, 1000, 1000, 0), "falloffStartDistance < falloffEndDistance");
}

TEST(GmMapFrontier, SampleFollowsTheFalloff) {
    WorldScope world;
    GmMapFrontier f;
    f.SetUpForWorld(2);  // k = 0.05, start 500, end 1000
    f.SetControlPoint(1, 0, {0, 0});
    // The influence at the start distance: 500 * 0.05 + 1 is 26. From there it falls in a straight
    // line, so at 750 half of 1/26 is left.
    const float m = 1.0f / 26.0f;
    struct Case {
        Vec2 p;
        float influence;
    } cases[] = {
        {{100, 0}, 1.0f / 6.0f},              // inside the start: 1 / (d k + 1)
        {{0, -750}, (1000 - 750) * m / 500},  // linear to zero at the end
        {{1000, 0}, 0.0f},                    // at the end: nothing
        {{0, 0}, 1.0f},                       // on the point: influence without a slope
    };
    for (const Case& c : cases) {
        const FrontierSample own = f.Sample(0, c.p);
        const FrontierSample other = f.Sample(1, c.p);
        // Squashing takes influence 0 to 0 and 1 to 0.5; the 1/6 of the first case becomes 1/7.
        const float squashed = 1.0f - 1.0f / (c.influence + 1.0f);
        EXPECT_NEAR(squashed, own.value, 1e-6f) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(-squashed, other.value, 1e-6f);
        // Faction 1 sees the point as the other side's, so it gets the influence before squashing,
        // while its value is the negated squashed one.
        EXPECT_NEAR(c.influence, other.other, 1e-6f);
        EXPECT_FLOAT_EQ(0.0f, own.other);
        EXPECT_TRUE(std::isfinite(own.gradient.x) && std::isfinite(own.gradient.y));
    }
    // The gradient points toward the own point, downhill away from it.
    const FrontierSample s = f.Sample(0, {100, 0});
    // The point lies toward negative x from {100, 0}, so the value rises that way.
    EXPECT_LT(s.gradient.x, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, s.gradient.y);
}

TEST(GmMapFrontier, RefreshReadsTheWorldsMaps) {
    WorldScope world;
    const struct {
        uint32_t mapId, x, y, fixed;
    } maps[] = {{10, 100, 200, 0}, {11, 900, 200, 1}, {12, 0, 300, 0}, {13, 500, 500, 4}};
    // Map 12 has mapX 0 and map 13 is neutral, as its value10 is 0, so only maps 10 and 11 become
    // control points.
    for (const auto& m : maps) {
        world->AddToWorld(m.mapId, 2);
        world->Row(m.mapId).mapX = m.x;
        world->Row(m.mapId).mapY = m.y;
        world->Row(m.mapId).value11 = m.fixed;
    }
    GmMapFrontier f;
    f.SetUpForWorld(2);
    EXPECT_EQ(2u, f.ControlPointCount());  // no icon x, and no side, make no point
    // A refresh that finds the same maps must leave the frontier clean, so the flag is cleared
    // before it.
    f.ClearDirty();
    f.Refresh();
    EXPECT_FALSE(f.AnyDirty());
    world->Row(11).value11 = 4;  // turned neutral
    f.Refresh();
    EXPECT_EQ(1u, f.ControlPointCount());
    EXPECT_TRUE(f.AnyDirty());
    f.ClearDirty();
    f.Refresh();
    EXPECT_FALSE(f.AnyDirty());

    // The frontier world's maps are in view space: y negated.
    world->Row(11).value11 = 1;
    f.Refresh();
    Rect bounds;
    uint32_t dims[2];
    // The bounds reach the falloff end, 1000, past the outermost points. Points at x 100 and 900
    // span -900 to 1900, or 112 cells of 25; their shared y of -200 gives 2000 units, or 80 cells.
    f.CalculateRasterBounds(&bounds, dims);
    EXPECT_FLOAT_EQ(100 - 1000, bounds.x0);
    EXPECT_FLOAT_EQ(900 + 1000, bounds.x1);
    EXPECT_FLOAT_EQ(-200 - 1000, bounds.y0);
    EXPECT_FLOAT_EQ(-200 + 1000, bounds.y1);
    EXPECT_EQ(112u, dims[0]);  // 2800 / 25
    EXPECT_EQ(80u, dims[1]);

    GmMapFrontier last;
    last.SetUpForWorld(WORLDS - 1);  // beyond the map table's groups: no maps to read
    EXPECT_EQ(0u, last.ControlPointCount());

    GmMapFrontier other;
    other.SetUpForWorld(1);
    EXPECT_EQ(0u, other.ControlPointCount());
    EXPECT_EQ(nullptr, other.BuildFactionRibbon(0));
}

TEST(GmMapFrontier, MirroredFactionsMeetOnTheBisector) {
    WorldScope world;
    GmMapFrontier f;
    f.SetUpForWorld(2);
    // Half a cell off the raster so that no sample lies on the bisector x = 0.
    const float ys[] = {0, -400, -900, -1300};
    uint32_t id = 1;
    for (float y : ys) {
        f.SetControlPoint(id++, 0, {-312.5f, y});
        f.SetControlPoint(id++, 1, {312.5f, y});
    }
    for (uint32_t faction = 0; faction < GM_MAP_FACTIONS; ++faction) {
        Rect bounds;
        uint32_t dims[2];
        f.CalculateRasterBounds(&bounds, dims);
        FrontierInterceptPool pool;
        TArray<FrontierIntercept*> hooks;
        f.TraceChains(faction, bounds, dims, &pool, &hooks);
        ASSERT_GT(pool.Count(), 0u);
        // The pairs at four heights share a single unbroken line, seen alike by both factions.
        EXPECT_EQ(1u, hooks.Count());
        for (const FrontierIntercept* n : WalkChains(hooks))
            EXPECT_NEAR(0.0f, n->position.x, 0.1f) << n->position.y;
        ExpectSoundChains(f, faction, bounds, dims, hooks);
    }
}

TEST(GmMapFrontier, ScatteredPointsUseEveryCrossingOnce) {
    WorldScope world;
    GmMapFrontier f;
    f.SetUpForWorld(2);
    const struct {
        uint32_t faction;
        Vec2 p;
    } points[] = {{0, {0, 0}},        {1, {700, 100}},    {0, {1300, -200}}, {1, {600, -900}},
                  {0, {-300, -1500}}, {1, {1400, -1400}}, {0, {800, -500}},  {1, {-600, -600}}};
    // Close enough together that the other side's influence reaches the alpha ramp.
    uint32_t id = 1;
    // Each point needs an id of its own, as a repeated id would move the earlier point instead of
    // adding one.
    for (const auto& p : points)
        f.SetControlPoint(id++, p.faction, {p.p.x * 0.2f, p.p.y * 0.2f});
    Rect bounds;
    uint32_t dims[2];
    f.CalculateRasterBounds(&bounds, dims);
    FrontierInterceptPool pool;
    TArray<FrontierIntercept*> hooks;
    f.TraceChains(0, bounds, dims, &pool, &hooks);
    ASSERT_GT(hooks.Count(), 0u);
    ExpectSoundChains(f, 0, bounds, dims, hooks);
    // Equal counts mean that no crossing was left in the pool without a hook leading to it.
    EXPECT_EQ(pool.Count(), WalkChains(hooks).size());
    EXPECT_NE(nullptr, f.BuildFactionRibbon(0));
    EXPECT_NE(nullptr, f.BuildFactionRibbon(1));
}

TEST(GmMapFrontier, ALoopIsHookedOnce) {
    WorldScope world;
    GmMapFrontier f;
    f.SetUpForWorld(2);
    // With a bias of 0 the lone point's value falls to 0 without changing sign, and there would be
    // no crossing to trace.
    f.SetFalloff(20, 500, 1000, 0.1f);  // a lone point's influence closes around it
    f.SetControlPoint(1, 0, {0, 0});
    Rect bounds;
    uint32_t dims[2];
    f.CalculateRasterBounds(&bounds, dims);
    FrontierInterceptPool pool;
    TArray<FrontierIntercept*> hooks;
    f.TraceChains(0, bounds, dims, &pool, &hooks);
    ASSERT_EQ(1u, hooks.Count());
    uint32_t loops = 0;
    EXPECT_EQ(pool.Count(), WalkChains(hooks, &loops).size());
    EXPECT_EQ(1u, loops);
    ExpectSoundChains(f, 0, bounds, dims, hooks);
}

// Hand-made sample grids, the rows bottom-up.
TEST(GmMapFrontier, HandGrids) {
    // Values run left to right, bottom row first. In the 3 x 2 case the middle of the top row is
    // 0, which leaves both bottom edges and the two outer sides to cross: four nodes, paired as
    // bottom with left and bottom with right.
    struct Case {
        const char* name;
        uint32_t cols, rows;
        std::vector<float> values;
        uint32_t chains, nodes;
    } cases[] = {
        // The saddle pairs bottom with left and right with top.
        {"saddle", 2, 2, {1, -1, -1, 1}, 2, 4},
        {"a product of exactly 0 crosses nothing", 2, 2, {1, 0, 0, -1}, 0, 0},
        {"a lone crossing beside a zero corner", 2, 2, {1, -1, 0, 0}, 1, 1},
        {"zero corner beside a saddle", 3, 2, {1, -1, 1, -1, 0, -1}, 2, 4},
        {"nothing but zeros", 2, 2, {0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        const Rect bounds = {0, 0, float(c.cols), float(c.rows)};
        const uint32_t dims[2] = {c.cols, c.rows};
        const auto sampler = [&c](const Vec2& p) {
            FrontierSample s;
            // Bounds from 0 and a cell of 1 put the samples at 1, 2 and so on, hence the - 1.
            // Position {2, 1} reads values[1].
            s.value = c.values[size_t(p.y - 1) * c.cols + size_t(p.x - 1)];
            s.gradient = {1, 0};
            return s;
        };
        FrontierInterceptPool pool;
        TArray<FrontierIntercept*> hooks;
        GmMapFrontierTraceSamples(bounds, dims, 1.0f, sampler, &pool, &hooks);
        EXPECT_EQ(c.chains, hooks.Count()) << c.name;
        EXPECT_EQ(c.nodes, WalkChains(hooks).size()) << c.name;
        EXPECT_EQ(pool.Count(), WalkChains(hooks).size()) << c.name;
        if (std::string(c.name) == "saddle") {
            // Chain one: the bottom (y = 1) and left (x = 1) crossings; chain two: top and right.
            for (uint32_t h = 0; h < hooks.Count(); ++h) {
                const FrontierIntercept* a = hooks[h];
                ASSERT_NE(nullptr, a->next);
                const FrontierIntercept* b = a->next;
                // An edge keeps one whole coordinate, so exact comparison works. Either node may
                // be the hook, so both orders are accepted.
                const bool lowerLeft =
                    (a->position.y == 1 && b->position.x == 1) || (a->position.x == 1 && b->position.y == 1);
                const bool upperRight =
                    (a->position.y == 2 && b->position.x == 2) || (a->position.x == 2 && b->position.y == 2);
                EXPECT_TRUE(lowerLeft || upperRight) << a->position.x << "," << a->position.y;
            }
        }
    }
}

TEST(GmMapFrontier, RibbonGeometry) {
    WorldScope world;
    GmMapFrontier f;
    f.SetUpForWorld(2);  // alpha ramp 0.17 .. 0.18, texture scale 0.5
    FrontierInterceptPool pool;
    // Against the ramp, 0.2 is opaque, 0.175 lies halfway and gives alpha 0x7F, and 0.1 is clear.
    const float others[] = {0.2f, 0.175f, 0.1f, 0.1f, 0.2f};
    FrontierIntercept* prev = nullptr;
    FrontierIntercept* head = nullptr;
    for (uint32_t i = 0; i < 5; ++i) {
        // The gradient has length 2, yet the vertices expected below are offset by 32, so its
        // length must not scale the width.
        FrontierIntercept* n = pool.New({10.0f * i, 0}, {0, 2}, others[i]);
        if (prev) {
            prev->next = n;
            n->prev = prev;
        } else {
            head = n;
        }
        prev = n;
    }
    TArray<FrontierIntercept*> hooks;
    hooks.Add(head);
    GmMapRibbon ribbon;
    ASSERT_TRUE(f.BuildRibbon(f.GetStyle(0), hooks, &ribbon));
    // Segments 0-1 and 1-2 in one strip, 2-3 skipped (both clear), 3-4 a new strip.
    struct V {
        float x, y;
        uint32_t color;
        float u, v;
    } expected[] = {
        {0, -32, 0xFFFFFFFF, 0, 1},         {0, 0, 0xFFFFFFFF, 0, 0},
        {10, -32, 0x7FFFFFFF, 0.15625f, 1}, {10, 0, 0x7FFFFFFF, 0.15625f, 0},
        {20, -32, 0x00FFFFFF, 0.3125f, 1},  {20, 0, 0x00FFFFFF, 0.3125f, 0},
        {30, -32, 0x00FFFFFF, 0.46875f, 1}, {30, 0, 0x00FFFFFF, 0.46875f, 0},
        {40, -32, 0xFFFFFFFF, 0.625f, 1},   {40, 0, 0xFFFFFFFF, 0.625f, 0},
    };
    ASSERT_EQ(std::size(expected), ribbon.vertices.Count());
    for (uint32_t i = 0; i < ribbon.vertices.Count(); ++i) {
        const GmMapRibbonVertex& v = ribbon.vertices[i];
        EXPECT_FLOAT_EQ(expected[i].x, v.x) << i;
        EXPECT_FLOAT_EQ(expected[i].y, v.y) << i;
        EXPECT_EQ(expected[i].color, v.color) << i;
        EXPECT_FLOAT_EQ(expected[i].u, v.u) << i;
        EXPECT_FLOAT_EQ(expected[i].v, v.v) << i;
    }
    // The second strip starts at vertex 6 and no triangle joins 5 to 6, which leaves the gap
    // between x 20 and 30.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 6, 7, 8, 8, 7, 9};
    ASSERT_EQ(std::size(indices), ribbon.indices.Count());
    for (uint32_t i = 0; i < ribbon.indices.Count(); ++i)
        EXPECT_EQ(indices[i], ribbon.indices[i]) << i;

    // u wraps past 1000 and restarts the strip there.
    FrontierInterceptPool far;
    FrontierIntercept* a = far.New({0, 0}, {0, 1}, 1);
    FrontierIntercept* b = far.New({40000, 0}, {0, 1}, 1);
    FrontierIntercept* c = far.New({80000, 0}, {0, 1}, 1);
    FrontierIntercept* d = far.New({120000, 0}, {0, 1}, 1);
    a->next = b, b->prev = a, b->next = c, c->prev = b, c->next = d, d->prev = c;
    hooks.Clear();
    hooks.Add(a);
    ASSERT_TRUE(f.BuildRibbon(f.GetStyle(0), hooks, &ribbon));
    // The node at the restart is emitted twice, with u 1250 to end the old strip and 250 to open
    // the new one, so four nodes make five pairs.
    const float us[] = {0, 625, 1250, 250, 875};  // b 625, c 1250 -> restart at 250, d 875
    // The ribbon still held the first shape, so ten vertices also show that BuildRibbon replaces
    // old contents.
    ASSERT_EQ(10u, ribbon.vertices.Count());
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(us[i], ribbon.vertices[2 * i].u) << i;

    // A chain whose alphas are all zero gives no ribbon.
    FrontierInterceptPool clear;
    FrontierIntercept* x = clear.New({0, 0}, {0, 1}, 0);
    FrontierIntercept* y = clear.New({10, 0}, {0, 1}, 0);
    x->next = y, y->prev = x;
    hooks.Clear();
    hooks.Add(x);
    EXPECT_FALSE(f.BuildRibbon(f.GetStyle(0), hooks, &ribbon));
}

}  // namespace
