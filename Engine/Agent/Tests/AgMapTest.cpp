/*
 * Checks the cell grid and the contact arithmetic behind agent movement, first alone and then
 * through whole moves. The grid and the contact formula are compared with slow, obvious models on
 * random input from fixed seeds, so a failure repeats. The later tests add agents through the
 * fixture, start a move and advance the async clock; the notices and the mover's final position
 * show how the contact was resolved. RoundObstacle answers as the map for the last test and reuses
 * the same contact formula.
 */
#include "Engine/Agent/Tests/AgentFixture.h"

#include <cmath>
#include <random>
#include <set>

namespace {

using AgentTesting::AddSpec;
using AgentTesting::Notice;

TEST(AgMap, RectanglesAroundAPointCoverTheCellsItsCircleTouches) {
    // Cells are 2048 units wide and the far edges are exclusive. The circle spans 4090 to 4110 on
    // each axis, so it touches cell 1 (2048 to 4096) and cell 2, which gives 1 to 3.
    EXPECT_EQ(AgMap::RectAround(AgentPosition{4100, 4100, 0, 0}, 10), (AgCellRect{1, 1, 3, 3}));
    // A body larger than the grid reaches its ends, never wraps round.
    EXPECT_EQ(AgMap::RectAround(AgentPosition{4100, 4100, 0, 0}, 1e30f), (AgCellRect{-128, -128, 127, 127}));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-20000, 20000);
    std::uniform_real_distribution<float> radius(0, 3000);
    for (int i = 0; i < 2000; ++i) {
        const AgentPosition p{coord(rng), coord(rng), 0, 0};
        const float r = radius(rng);
        const AgCellRect rect = AgMap::RectAround(p, r);
        // Brute force: the columns whose closed span [c, c + 1) x 2048 meets [x - r, x + r], widened
        // by one where the edge sits exactly on a boundary.
        for (int axis = 0; axis < 2; ++axis) {
            const float v = axis ? p.y : p.x;
            int lo = 1000, hi = -1000;
            // The largest reach is 20000 + 3000 = 23000 units, and columns -12 to 11 cover 24576
            // either way, so the scan cannot cut off a correct answer.
            for (int c = -12; c < 12; ++c) {
                const float c0 = c * 2048.0f, c1 = (c + 1) * 2048.0f;
                if (c1 >= v - r && c0 <= v + r) {
                    lo = std::min(lo, c);
                    hi = std::max(hi, c + 1);
                }
            }
            EXPECT_EQ(axis ? rect.y0 : rect.x0, lo) << v << " r " << r;
            EXPECT_EQ(axis ? rect.y1 : rect.x1, hi) << v << " r " << r;
        }
    }
}

TEST(AgMap, QueriesMatchABruteForceGridUnderRandomMoves) {
    AgMap map;
    // The grid has columns -4 to 4 and rows -3 to 5. randomRect starts as low as -6 and -5 and may
    // have zero width or height, so moves and queries also run partly or wholly outside it, or
    // cover nothing.
    map.SetDims({-4, -3, 5, 6});
    std::mt19937 rng(11);
    constexpr uint32_t AGENTS = 70;
    std::vector<AgCellRect> stored(AGENTS, AgCellRect{});
    auto randomRect = [&] {
        AgCellRect r;
        r.x0 = int8_t(-6 + int(rng() % 12));
        r.y0 = int8_t(-5 + int(rng() % 12));
        r.x1 = int8_t(r.x0 + int(rng() % 4));
        r.y1 = int8_t(r.y0 + int(rng() % 4));
        return r;
    };
    for (int step = 0; step < 3000; ++step) {
        const uint32_t id = 1 + rng() % (AGENTS - 1);
        // About one move in five gives the agent back the default rectangle it started with, so
        // leaving cells is exercised as well as entering them.
        AgCellRect rect = rng() % 5 ? randomRect() : AgCellRect{};
        // Nothing else here writes stored, so the check below relies on Move recording the agent's
        // new rectangle through the pointer.
        map.Move(0, id, &stored[id], rect);
        AgCellRect query = randomRect();
        TBitArray found;
        map.Query(&found, 0, query);
        AgCellRect clamped = query;
        map.Clamp(&clamped);
        for (uint32_t a = 1; a < AGENTS; ++a) {
            const AgCellRect& s = stored[a];
            // The spans are half-open. The tests for empty rectangles are needed because the
            // overlap comparisons alone would accept one: an empty span 3 to 3 against 2 to 5
            // passes both 3 < 5 and 2 < 3.
            const bool overlap = clamped.x0 < clamped.x1 && clamped.y0 < clamped.y1 && s.x0 < s.x1 &&
                                 s.y0 < s.y1 && s.x0 < clamped.x1 && clamped.x0 < s.x1 && s.y0 < clamped.y1 &&
                                 clamped.y0 < s.y1;
            ASSERT_EQ(found.Test(a), overlap)
                << "agent " << a << " step " << step << " s " << int(s.x0) << "," << int(s.y0) << ","
                << int(s.x1) << "," << int(s.y1) << " q " << int(clamped.x0) << "," << int(clamped.y0) << ","
                << int(clamped.x1) << "," << int(clamped.y1);
        }
    }
    map.Destroy();
}

// Contact times against a 1 ms sampled sweep of two circles: the event falls in the first touch's
// millisecond.
TEST(AgMap, ContactTimesMatchASampledSweep) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-300, 300);
    std::uniform_real_distribution<float> speed(-400, 400);
    int contacts = 0;
    for (int i = 0; i < 3000; ++i) {
        const float rel[2] = {coord(rng), coord(rng)};
        const float relV[2] = {speed(rng), speed(rng)};
        const float combined = 20 + float(rng() % 100);
        const float d = rel[0] * rel[0] + rel[1] * rel[1];
        const float rr = combined * combined;
        // Circles that already touch have no first contact to time, so they are skipped.
        if (d <= rr)
            continue;
        // The formula takes squares and a dot product: squared distance, squared relative speed,
        // position times velocity (negative while closing) and squared combined radius. With a
        // distance of 300, a closing speed of 200 and a combined radius of 20, contact comes after
        // 280 / 200 = 1.4 s.
        const float t = AgTimeToContact(d, relV[0] * relV[0] + relV[1] * relV[1],
                                        rel[0] * relV[0] + rel[1] * relV[1], rr);
        int firstTouch = -1;
        for (int ms = 0; ms <= 4000; ++ms) {
            const double s = ms * 0.001;
            const double x = rel[0] + relV[0] * s, y = rel[1] + relV[1] * s;
            if (x * x + y * y <= double(rr)) {
                firstTouch = ms;
                break;
            }
        }
        if (firstTouch < 0) {
            // The sweep ends at 4000 ms, so a later contact is a correct answer too. The limit of
            // 3.999 leaves one millisecond for rounding at the end.
            EXPECT_TRUE(std::isinf(t) || t > 3.999f) << i;
            continue;
        }
        ++contacts;
        ASSERT_FALSE(std::isinf(t)) << i;
        // Rounding up gives the first whole millisecond at which the circles touch: 1.2503 s
        // becomes 1251, the first sample inside.
        EXPECT_EQ(int(std::ceil(t * 1000.0f)), firstTouch) << i << " t " << t;
    }
    // Keeps the test from passing merely because hardly any of the random pairs met.
    EXPECT_GT(contacts, 300);
}

class AgentContact : public AgentTesting::AgentFixture {};

TEST_F(AgentContact, CombinedRadiusDependsOnKindTeamAndTarget) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000, .bounding = 10, .team = 5, .teamRadius = 10}));
    ASSERT_TRUE(Add({.id = 2, .x = 1100, .y = 1000, .bounding = 20, .team = 5, .teamRadius = 20}));
    ASSERT_TRUE(Add({.id = 3, .x = 1200, .y = 1000, .bounding = 20, .team = 6, .teamRadius = 20}));
    ASSERT_TRUE(Add({.id = 4, .x = 1300, .y = 1000, .def = 2, .bounding = 20}));
    AgentContext* ctx = Ctx();
    EXPECT_EQ(AgCombinedRadiusSq(ctx, *Sync(1), *Sync(2)), 20.0f * 20);  // team mates: 2 x min
    EXPECT_EQ(AgCombinedRadiusSq(ctx, *Sync(1), *Sync(3)), 86.0f * 86);  // other team: + 56
    // 10 + 20 + 56 = 86, while the pair of different kinds below gets the plain sum of 30.
    EXPECT_EQ(AgCombinedRadiusSq(ctx, *Sync(1), *Sync(4)), 30.0f * 30);  // other kind
    Sync(1)->m_targetAgent = 2;
    // Being the target overrides the team mate rule: the same pair goes from 20 to 86.
    EXPECT_EQ(AgCombinedRadiusSq(ctx, *Sync(1), *Sync(2)), 86.0f * 86);
    Sync(1)->m_targetAgent = 0;
}

TEST_F(AgentContact, AMoverTouchingItsTargetAgentArrivesNamingIt) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000, .bounding = 10}));
    // The other kind keeps the combined radius at the plain sum, 10 + 10 = 20.
    ASSERT_TRUE(Add({.id = 2, .x = 1500, .y = 1000, .def = 2, .bounding = 10}));
    notices.clear();
    AgAgent* a = Async(1);
    a->m_moveValue = 33;
    a->MoveTo(Pos(1500, 1000), 2, -1);
    // Contact at 500 - 20 units: 2400 ms at 200 units/s.
    EXPECT_EQ(a->m_timeRadiusEvent, AgentGetAsyncTime() + 2400);
    AdvanceAsync(3000);
    EXPECT_EQ(notices, (std::vector<Notice>{{AGENT_NOTIFY_ARRIVED, 1, 2, 33}}));
    // Stopped at the end of the contact's 64 ms slot.
    EXPECT_GE(AsyncPos(1).x, 1480);
    // The slot lasts 64 ms, in which the mover covers 12.8 units, so it may stand anywhere from
    // 1480 to 1492.8.
    EXPECT_LE(AsyncPos(1).x, 1480 + 200 * 0.064f);
}

TEST_F(AgentContact, OnlyAgentsAheadAreMet) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000}));
    ASSERT_TRUE(Add({.id = 2, .x = 1050, .y = 1060}));  // 50 degrees off the course
    ASSERT_TRUE(Add({.id = 3, .x = 900, .y = 1000}));   // behind
    AgAgent* a = Async(1);
    // This course bears about 27 degrees and agent 2 lies at about 50, so the mover closes in on
    // it and a contact time is set.
    a->MoveTo(Pos(1200, 1100), 0, -1);
    EXPECT_NE(a->m_timeRadiusEvent, 0u);
    a->StopMovement();
    // Due south, agent 2 lies behind and agent 3 exactly abeam. The distance to both only grows,
    // so the event time stays 0, meaning no contact is expected.
    a->MoveTo(Pos(1000, 500), 0, -1);  // away from both
    EXPECT_EQ(a->m_timeRadiusEvent, 0u);
}

TEST_F(AgentContact, BlockedMoversDetourAtMostSixTimesThenStop) {
    // A wall of standing agents of the same kind ahead: every detour runs into another.
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000, .bounding = 10}));
    AgentId id = 2;
    for (int row = -6; row <= 6; ++row)
        ASSERT_TRUE(Add({.id = id++, .x = 1200, .y = 1000 + 40.0f * row, .bounding = 10}));
    notices.clear();
    AgAgent* a = Async(1);
    a->m_moveValue = 8;
    a->MoveTo(Pos(2000, 1000), 0, -1);
    // The straight way of 1000 units takes 5 s, so 20 s leaves ample time for the detours to run
    // out.
    AdvanceAsync(20000);
    EXPECT_FALSE(a->IsMoving());
    EXPECT_LE(a->m_detourCount, 6u);
    ASSERT_FALSE(notices.empty());
    // Only the last notice is checked; it must still carry the move value 8.
    EXPECT_EQ(notices.back(), (Notice{AGENT_NOTIFY_MOVEMENT_STOPPED, 1, 0, 8}));
    EXPECT_LT(AsyncPos(1).x, 1200);
}

// A map with one round obstacle.
class RoundObstacle final : public IAgentMap {
public:
    AgentPosition center{1500, 1000, 0, 0};
    float radius = 50;
    float TimeToObstacle(const AgentPosition& start, const float v[2], float r, const float[4],
                         AgentPosition* c, float* q) override {
        *c = center;
        *q = radius;
        // The start as seen from the obstacle's centre, so the dot product with the velocity is
        // negative when the mover approaches.
        const float rel[2] = {start.x - center.x, start.y - center.y};
        const float d = rel[0] * rel[0] + rel[1] * rel[1];
        const float rr = (r + radius) * (r + radius);
        // A mover already touching is blocked at once if it heads inward, but gets infinity if it
        // heads outward or along the edge, so it can leave. This also keeps the time from going
        // negative.
        if (d <= rr)
            return (rel[0] * v[0] + rel[1] * v[1]) < 0 ? 0.0f : INFINITY;
        return AgTimeToContact(d, v[0] * v[0] + v[1] * v[1], rel[0] * v[0] + rel[1] * v[1], rr);
    }
    bool PathIsValidPoint(const AgentPosition&) override { return true; }
    float PathDistance(const AgentPosition& a, const AgentPosition& b, float, bool) override {
        return std::hypot(a.x - b.x, a.y - b.y);
    }
    bool FindPathNext(const AgentPosition&, const AgentPosition& goal, float, uint32_t, uint32_t* count,
                      AgentPosition* points) override {
        *count = 1;
        // The path is a single waypoint, the goal itself, so any way round the obstacle has to
        // come from the contact handling.
        points[0] = goal;
        return true;
    }
    uint32_t TracePath(const AgentPosition& start, const float offset[2], uint32_t,
                       AgentPosition* points) override {
        points[0] = start;
        points[1] = AgentPosition{start.x + offset[0], start.y + offset[1], start.plane, 0};
        return 2;
    }
};

TEST_F(AgentContact, AnObstacleHoldingTheTargetStopsTheMoverUnlessItIgnoresBlockedTargets) {
    RoundObstacle obstacle;
    AgentSetMap(&obstacle);
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000, .bounding = 10}));
    // Setting flags replaces the default in AddSpec, so the solid flag has to be repeated here.
    ASSERT_TRUE(Add({.id = 2,
                     .x = 1000,
                     .y = 2000,
                     .flags = AGENT_FLAG_SOLID | AGENT_FLAG_IGNORE_BLOCKED_TARGET,
                     .bounding = 10}));
    notices.clear();
    Async(1)->m_moveValue = 4;
    // The target lies 20 units from the obstacle's centre, inside the combined radius of 50 + 10 =
    // 60. The mover therefore touches at 1500 - 60 = 1440 and cannot reach 1480.
    AgentMoveTo(1, Pos(1480, 1000), 1, 1, 4);
    AdvanceAsync(4000);
    EXPECT_EQ(notices, (std::vector<Notice>{{AGENT_NOTIFY_MOVEMENT_STOPPED, 1, 0, 4}}));
    // Touching in the slot after contact (at 1440).
    EXPECT_GE(AsyncPos(1).x, 1440);
    EXPECT_LE(AsyncPos(1).x, 1440 + 200 * 0.064f);

    // The same move by an agent that ignores blocked targets keeps its course to the target.
    obstacle.center = AgentPosition{1500, 2000, 0, 0};
    notices.clear();
    AgentMoveTo(2, Pos(1480, 2000), 1, 1, 6);
    AdvanceAsync(4000);
    EXPECT_EQ(notices, (std::vector<Notice>{{AGENT_NOTIFY_ARRIVED, 2, 0, 6}}));

    // A target clear of the obstacle: the mover steps aside, passes it and arrives.
    notices.clear();
    // Brings agent 1 back to the near side while the obstacle is still in the other agent's row,
    // so nothing blocks the return. The obstacle is put back afterwards.
    AgentMoveTo(1, Pos(1300, 1000), 1, 1, 0);
    AdvanceAsync(3000);
    obstacle.center = AgentPosition{1500, 1000, 0, 0};
    notices.clear();
    AgentMoveTo(1, Pos(1700, 1000), 1, 1, 7);
    AdvanceAsync(8000);
    EXPECT_EQ(notices, (std::vector<Notice>{{AGENT_NOTIFY_ARRIVED, 1, 0, 7}}));
    EXPECT_EQ(AsyncPos(1).x, 1700);
    // The obstacle is a local object, so the map is unset before it goes out of scope.
    AgentSetMap(nullptr);
}

}  // namespace
