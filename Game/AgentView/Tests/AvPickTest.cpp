// Target cycling around the followed agent over the agent view's test world: the Next and
// Previous orders against a scorer written from the formula on random layouts, the wrap, a new
// mask, the range's edge and no followed agent; picking under the mouse with real transforms.
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/Tests/AvTestWorld.h"
#include "Testing/GrRecorder.h"

#include <algorithm>
#include <random>

namespace {

using AvTest::AvWorld;

class CCycleView : public Testing::CProbeView {
public:
    using CProbeView::CProbeView;
    void Place(float x, float y, float z = 0) { m_position = Vec3{x, y, z}; }
    void SetCylinder(float radius, float height) {
        for (IAgentView::Cylinder& c : m_cylinder)
            c = {radius, height};
    }
    void SetFacingAngle(float angle) { m_facingAngle = angle; }
    uint32_t TestFlag(uint32_t mask, float* weight) override {
        const uint32_t pass = CProbeView::TestFlag(mask, weight);
        *weight = pickWeight;
        return pass;
    }
    float pickWeight = 0;
};

constexpr uint32_t CYCLE_MASK = AV_VIEW_CHAR;
constexpr AgentId CYCLE_FOLLOWED = 1;

class AvCycleWorld : public AvWorld {
protected:
    void SetUp() override {
        AvHooks h = AvGetHooks();
        AvSelectSetViewHooks(&h);
        AvPickSetViewHooks(&h);
        AvSetHooks(&h);
        AvWorld::SetUp();
    }
    // The followed agent is a view of another kind, so that it is no candidate itself.
    CCycleView* Followed(float x, float y, float angle = 0) {
        EXPECT_TRUE(Add(CYCLE_FOLLOWED, x, y));
        auto* view = new CCycleView(CYCLE_FOLLOWED, AV_VIEW_GADGET, &viewLog);
        view->SetFacingAngle(angle);
        AvManagerAdd(view);
        AvManagerSetViewAgent(CYCLE_FOLLOWED);
        return view;
    }
    CCycleView* Placed(AgentId id, float x, float y) {
        EXPECT_TRUE(Add(id, x, y));
        auto* view = new CCycleView(id, AV_VIEW_CHAR, &viewLog);
        AvManagerAdd(view);
        return view;
    }
};

TEST_F(AvCycleWorld, NextVisitsByDistanceThenWrapsAndPreviousTakesTheFarthestUnvisited) {
    Followed(0, 0);
    Placed(4, 200, 0);
    Placed(5, 300, 0);
    Placed(6, 100, 0);
    EXPECT_EQ(6u, AvTargetNearest(CYCLE_MASK));
    EXPECT_EQ(6u, AvGetManualTarget());
    std::vector<AgentId> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(AvTargetNext(CYCLE_MASK));
    EXPECT_EQ((std::vector<AgentId>{4, 5, 6, 4}), order);

    AvTargetNearest(CYCLE_MASK);
    order.clear();
    for (int i = 0; i < 4; ++i)
        order.push_back(AvTargetPrevious(CYCLE_MASK));
    // Nothing before the first: the farthest not yet visited, then the next farthest; with all
    // visited, the list's last moves to the front each time.
    EXPECT_EQ((std::vector<AgentId>{5, 4, 6, 5}), order);
}

TEST_F(AvCycleWorld, ANewMaskRestartsAndTheRangeEdgeIsVisitedButNeverNearest) {
    Followed(-2500, 0);
    Placed(4, 2000, 0);  // 4500 straight ahead: score exactly 4500
    EXPECT_EQ(0u, AvTargetNearest(CYCLE_MASK));
    EXPECT_EQ(4u, AvTargetNext(CYCLE_MASK));
    EXPECT_EQ(4u, AvTargetPrevious(CYCLE_MASK));
    Placed(5, -2400, 0);  // 100 behind
    EXPECT_EQ(5u, AvTargetNext(CYCLE_MASK));
    // The same mask would wrap to 4; a new one starts a new cycle at the lowest score.
    EXPECT_EQ(5u, AvTargetNext(CYCLE_MASK | 0x100));
    EXPECT_EQ(4u, AvTargetNext(CYCLE_MASK | 0x100));
}

TEST_F(AvCycleWorld, WithoutAFollowedAgentCyclingFindsNothingAndClearsTheManualTarget) {
    Placed(4, 100, 0);
    AvSelectSetTargets(4, 0);
    for (auto op : {AvTargetNearest, AvTargetNext, AvTargetPrevious, AvTargetRight, AvTargetLeft}) {
        AvSelectSetTargets(4, 0);
        EXPECT_EQ(0u, op(CYCLE_MASK));
        EXPECT_EQ(0u, AvGetManualTarget());
    }
}

TEST_F(AvCycleWorld, ForgettingTheCurrentMovesItToTheNextCandidate) {
    Followed(0, 0);
    Placed(4, 100, 0);
    Placed(5, 200, 0);
    AvTargetNearest(CYCLE_MASK);
    AvTargetNext(CYCLE_MASK);
    EXPECT_EQ(ManagerFindAgent(5), AvCycleCurrent());
    AvManagerRemove(ManagerFindAgent(5));
    EXPECT_EQ(ManagerFindAgent(4), AvCycleCurrent());
}

TEST_F(AvCycleWorld, TheCycleOrderIsTheFormulasOrderOnRandomLayouts) {
    std::mt19937 rng(1151);
    std::uniform_real_distribution<float> coord(-2900, 2900), angle(0, 6.2831853f);
    CCycleView* followed = Followed(0, 0);
    std::vector<CCycleView*> views;
    for (AgentId id = 2; id < 16; ++id)
        views.push_back(Placed(id, 0, 0));
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const float origin = angle(rng);
        followed->SetFacingAngle(origin - (round % 2 ? 6.2831855f : 0.0f));
        followed->Place(coord(rng) * 0.3f, coord(rng) * 0.3f);
        // Some views on one spot, so that equal scores occur.
        for (CCycleView* v : views)
            if (round % 4 == 0 && v->Agent() % 3 == 0)
                v->Place(500, 500);
            else
                v->Place(coord(rng), coord(rng));
        // The order: by the formula's score, equal scores the later id first; nothing above 4500.
        std::vector<std::pair<float, AgentId>> scored;
        const float ox = followed->Position().x, oy = followed->Position().y;
        const float o = std::fmod(std::fmod(origin, 6.2831855f) + 6.2831855f, 6.2831855f);
        for (CCycleView* v : views) {
            const float dx = v->Position().x - ox, dy = v->Position().y - oy;
            float bearing = std::atan2(dy, dx);
            if (bearing < 0)
                bearing += 6.2831855f;
            float a = std::fmod(bearing - o + 2 * 6.2831855f, 6.2831855f);
            if (a > 3.1415927f)
                a = 6.2831855f - a;
            const float score = a * 3.1830988f + std::sqrt(dx * dx + dy * dy);
            if (score <= 4500)
                scored.push_back({score, v->Agent()});
        }
        std::stable_sort(scored.begin(), scored.end(), [](auto& l, auto& r) {
            return l.first < r.first || (l.first == r.first && l.second > r.second);
        });
        std::vector<AgentId> expected, got;
        for (size_t i = 0; i < scored.size() * 2; ++i)
            expected.push_back(scored[i % scored.size()].second);
        AvTargetClear();
        for (size_t i = 0; i < scored.size() * 2; ++i)
            got.push_back(AvTargetNext(CYCLE_MASK));
        EXPECT_EQ(expected, got);
    }
}

// ---- Picking ----

// The camera at (0, 0, -100) looking along +x; screen points in [-1, 1].
class AvPickWorld : public AvCycleWorld {
protected:
    void SetUp() override {
        AvCycleWorld::SetUp();
        // A recording device for the render, which marks every cell visible.
        m_device = GrDeviceCreate(m_recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        layers.visList.assign(100 * 4, 0xFFFFFFFFu);
        const Vec3 eye{0, 0, -100}, target{1000, 0, -100}, up{0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        AvSetCamera(eye, target);
    }
    void TearDown() override {
        AvCycleWorld::TearDown();
        Testing::GrTransformResetForTest();
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
    }
    CCycleView* Pickable(AgentId id, float x, float y, float radius = 10, float height = 200) {
        CCycleView* view = Placed(id, x, y);
        view->SetCylinder(radius, height);
        return view;
    }
    // A render marks what is visible.
    static void Render() {
        TArray<HGrModel> list;
        AvRender(0.05f, &list, nullptr, nullptr);
        for (HGrModel model : list)
            HandleClose(reinterpret_cast<HandleRec*>(model));
    }
    static AgentId Pick(float x, float y) { return AvPickAgent(CYCLE_MASK, Vec2{x, y}); }

    Testing::GrRecorder m_recorder;
    HGrDevice m_device = nullptr;
};

TEST_F(AvPickWorld, TheCloseLimitAndTheWeightDecideBetweenHits) {
    // Cylinders of radius 10 straight ahead: the ray enters each 10 units before its centre.
    // Without a followed agent hits within 500 are ignored; with one, within 0.9 of its distance.
    struct Placement {
        AgentId id;
        float x;
        float weight;
    };
    struct Case {
        const char* name;
        float followedAt;  // 0: none
        std::vector<Placement> views;
        AgentId picked;
    };
    const Case cases[] = {
        {"within 500 without a followed agent", 0, {{4, 500, 0}}, 0},
        {"beyond 500", 0, {{4, 700, 0}}, 4},
        {"at 0.85 of the followed agent", 1000, {{4, 860, 0}}, 0},
        {"at 0.95 of the followed agent", 1000, {{4, 960, 0}}, 4},
        {"a weighted view loses to one less than 200 behind", 0, {{4, 700, 1}, {5, 850, 0}}, 5},
        {"and wins over one more than 200 behind", 0, {{4, 700, 1}, {6, 950, 0}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.followedAt)
            Followed(c.followedAt, 0);
        for (const Placement& p : c.views)
            Pickable(p.id, p.x, 0)->pickWeight = p.weight;
        Render();
        EXPECT_EQ(c.picked, Pick(0, 0));
        for (AgentId id = 1; id < 7; ++id)
            if (IAgentView::CAgent* view = ManagerFindAgent(id)) {
                AvManagerRemove(view);
                Remove(id);
            }
        AvManagerSetViewAgent(0);
    }
}

TEST_F(AvPickWorld, TheUnderCursorSetEntersNarrowAndLeavesWide) {
    // 500 ahead, radius 10: in within 10 + 0.025 x 500 of the ray, out beyond 10 + 0.125 x 500.
    CCycleView* view = Pickable(4, 500, 20);
    Render();
    struct Step {
        float y;
        bool under;
    };
    for (const Step& step :
         {Step{20, true}, Step{50, true}, Step{80, false}, Step{50, false}, Step{22, true}}) {
        SCOPED_TRACE(step.y);
        view->Place(500, step.y);
        Pick(0, 0);
        EXPECT_EQ(step.under, (view->Flags() & AV_FLAG_UNDER_CURSOR) != 0);
        const TArray<IAgentView::CAgent*>& under = *AvManagerUnderCursor();
        EXPECT_EQ(step.under ? 1u : 0u, under.Count());
    }
}

// A plain double-precision ray test of a view's cylinder: the entry into its circle, when the
// ray between entering and leaving the circle is not wholly above or below it.
bool PickOracleHit(const CCycleView* v, const Vec3& o, const Vec3& d, double* t) {
    const double ox = o.x - v->Position().x, oy = o.y - v->Position().y;
    const double a = double(d.x) * d.x + double(d.y) * d.y;
    const double b = 2 * (ox * d.x + oy * d.y);
    const double c = ox * ox + oy * oy - double(v->PickRadius()) * v->PickRadius();
    const double disc = b * b - 4 * a * c;
    if (a == 0 || disc < 0)
        return false;
    const double t1 = (-b - std::sqrt(disc)) / (2 * a), t2 = (-b + std::sqrt(disc)) / (2 * a);
    const double z1 = o.z + t1 * d.z, z2 = o.z + t2 * d.z;
    const double top = v->Position().z - v->PickHeight(), bottom = v->Position().z;
    if ((z1 <= top && z2 <= top) || (z1 >= bottom && z2 >= bottom))
        return false;
    *t = t1;
    return true;
}

TEST_F(AvPickWorld, PicksTheNearestCylinderTheRayEntersOnRandomLayouts) {
    std::mt19937 rng(1152);
    std::uniform_real_distribution<float> ahead(300, 2500), side(-600, 600), radius(8, 60), height(40, 260),
        screen(-0.45f, 0.45f);
    std::vector<CCycleView*> views;
    for (AgentId id = 4; id < 16; ++id)
        views.push_back(Pickable(id, ahead(rng), side(rng), radius(rng), height(rng)));
    Render();
    uint32_t hits = 0;
    for (int i = 0; i < 300; ++i) {
        const float x = screen(rng), y = screen(rng);
        SCOPED_TRACE(testing::Message() << x << "," << y);
        Vec3 nearPoint, farPoint;
        GrTransformScreenToWorld(&nearPoint, x, y, false);
        GrTransformScreenToWorld(&farPoint, x, y, true);
        Vec3 d{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
        const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        d = Vec3{float(d.x / len), float(d.y / len), float(d.z / len)};
        float terrain = 5000;
        MapIntersectTerrain(nearPoint, d, &terrain);
        AgentId expected = 0;
        double best = terrain;
        double second = 1e30;
        for (CCycleView* v : views) {
            double t;
            if (PickOracleHit(v, nearPoint, d, &t) && t > 500 && t <= best + 1e-3) {
                second = best;
                best = t, expected = v->Agent();
            }
        }
        // The table inverse square root and float arithmetic: near-ties are not compared.
        if (expected && std::fabs(second - best) < 1.0)
            continue;
        hits += expected != 0;
        EXPECT_EQ(expected, Pick(x, y));
    }
    EXPECT_GT(hits, 30u);
}

}  // namespace
