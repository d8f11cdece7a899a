// Target cycling around the followed agent over the agent view's test world: the Next and
// Previous orders against a scorer written from the formula on random layouts, the wrap, a new
// mask, the range's edge and no followed agent; picking under the mouse with real transforms.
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

}  // namespace
