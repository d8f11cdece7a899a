// The selection over the agent view's test world: the marks and reports of target changes, the
// auto target's evaluation against a scorer written from the formulas on random layouts, the
// gamepad's rules, views that go and come, and the disabled state.
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Game/AgentView/Tests/AvTestWorld.h"

#include <random>

namespace AvSelectTestLocal {

namespace {

using AvTest::AvWorld;

// A probe view the test may move without the agent.
class CPlacedView : public Testing::CProbeView {
public:
    using CProbeView::CProbeView;
    void Place(float x, float y, float z = 0) { m_position = Vec3{x, y, z}; }
};

using Words = std::vector<uint32_t>;

// The selection's and cycling's hooks over the recording table, and the settings put back after.
struct SelectHooks {
    static void Install() {
        AvHooks h = AvGetHooks();
        AvSelectSetViewHooks(&h);
        AvPickSetViewHooks(&h);
        AvSetHooks(&h);
    }
    // The selection keeps these settings from one test to the next, so a gamepad mode, a filter or
    // a stick left behind would change what a later test picks.
    static void Restore() {
        AvSelectSetAutoTargetMode(AV_AUTO_TARGET_MOUSE);
        AvSelectSetManualHold(0);
        AvSelectSetFilter(0xFFFFFFFFu, 0);
        AvSelectStick(Vec2{0, 0});
    }
};

class AvSelectWorld : public AvWorld {
protected:
    void SetUp() override {
        SelectHooks::Install();
        AvWorld::SetUp();
        sink.Listen(UI_MSG_TARGET_CHANGED, 6);
        AvManagerSetFocus(Vec3{0, 0, 0});
        // The camera looks along +x from behind the focus at the origin, so in the tests that keep
        // it a positive x is ahead and a negative x is behind.
        AvSetCamera(Vec3{-100, 0, -100}, Vec3{0, 0, 0});
    }
    void TearDown() override {
        AvWorld::TearDown();
        SelectHooks::Restore();
    }
    // Makes an agent and a view with the same id. The two are removed separately: AvManagerRemove
    // drops the view and Remove the agent, and a test that uses an id again must do both.
    CPlacedView* Placed(AgentId id, float x, float y) {
        EXPECT_TRUE(Add(id, x, y));
        auto* view = new CPlacedView(id, AV_VIEW_CHAR, &viewLog);
        AvManagerAdd(view);
        return view;
    }
    // Reading drains the sink, messages of other ids included, so each call reports the changes
    // since the one before.
    std::vector<Words> Changes() {
        std::vector<Words> out;
        for (const Testing::FrameMsgHeard& h : sink.Heard())
            if (h.id == UI_MSG_TARGET_CHANGED)
                out.push_back(h.words);
        sink.Clear();
        return out;
    }
    static uint32_t Marks(const IAgentView::CAgent* view) {
        return view->Flags() & (AV_FLAG_TARGET | AV_FLAG_SECONDARY_TARGET | AV_FLAG_HOVER);
    }
};

// The six words are three pairs of id and changed flag: the target in effect, the auto target and
// the manual target. Clearing manual 5 over auto 6 gives 6 1, 6 0, 0 1: the target in effect
// became 6, the auto target stayed, and the manual target went to 0.
TEST_F(AvSelectWorld, ManualOverAutoMarksBothAndClearingTheManualMovesTheMark) {
    CPlacedView* a = Placed(5, 100, 0);
    CPlacedView* b = Placed(6, 200, 0);
    AvSelectSetTargets(5, 6);
    EXPECT_EQ(AV_FLAG_TARGET, Marks(a));
    EXPECT_EQ(AV_FLAG_SECONDARY_TARGET, Marks(b));
    EXPECT_EQ((std::vector<Words>{{5, 1, 6, 1, 5, 1}}), Changes());
    EXPECT_EQ(5u, AvGetTarget());

    AvSelectSetTargets(5, 6);  // the same again: nothing
    EXPECT_TRUE(Changes().empty());

    AvSelectSetManualTarget(0);
    EXPECT_EQ(0u, Marks(a));
    EXPECT_EQ(AV_FLAG_TARGET, Marks(b));
    EXPECT_EQ((std::vector<Words>{{6, 1, 6, 0, 0, 1}}), Changes());
    EXPECT_EQ(6u, AvGetTarget());
    EXPECT_EQ(0u, AvGetManualTarget());
}

// Id 9 has no view, so the setters assert. Once the view layer is disabled, the same setters given
// the valid id 5 change nothing and raise no assert.
TEST_F(AvSelectWorld, TargetsOfNoViewAndChangesWhileDisabledAreRefused) {
    Placed(5, 100, 0);
    EXPECT_ASSERT(AvSelectSetTargets(9, 0), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    EXPECT_ASSERT(AvSelectSetTargets(0, 9), "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    EXPECT_ASSERT(AvSelectSetHover(9), "!(agentId && !ManagerFindAgent(agentId))");
    EXPECT_ASSERT(AvSelectCreateArt(10, SELECT_ART), "art < SELECT_ART");
    AvDisable();
    AvSelectSetTargets(5, 0);
    AvSelectSetHover(5);
    EXPECT_EQ(0u, AvGetTarget());
    EXPECT_EQ(0u, AvGetHover());
    AvEnable();
}

TEST_F(AvSelectWorld, SuspendSavesAndResumeRestoresTheManualTargetAndHover) {
    CPlacedView* a = Placed(5, 100, 0);
    Placed(6, 200, 0);
    MissionMap(1, MISSION_MAP_GAME);
    AvMapInit();
    AvSelectSetTargets(5, 0);
    AvSelectSetHover(6);
    AvDisable();
    EXPECT_EQ(0u, AvGetTarget());
    EXPECT_EQ(0u, AvGetHover());
    EXPECT_EQ(0u, Marks(a));
    AvEnable();
    EXPECT_EQ(5u, AvGetManualTarget());
    EXPECT_EQ(6u, AvGetHover());
    EXPECT_EQ(AV_FLAG_TARGET, Marks(a));
}

TEST_F(AvSelectWorld, AManualTargetWhoseViewReturnsIsTargetedAgainOutsideOutposts) {
    struct Case {
        uint32_t mapKind;
        AgentId expected;
    };
    for (const Case& c : {Case{MISSION_MAP_GAME, 5}, Case{MISSION_MAP_OUTPOST, 0}}) {
        SCOPED_TRACE(c.mapKind);
        MissionMap(1, c.mapKind);
        AvMapInit();
        Placed(5, 100, 0);
        AvSelectSetTargets(5, 0);
        // The view goes while the agent stays. The manual target is cleared at once and is back
        // after AvSelectAgentCreated has been called for the new view, except on an outpost map.
        AvManagerRemove(ManagerFindAgent(5));
        EXPECT_EQ(0u, AvGetManualTarget());
        auto* again = new CPlacedView(5, AV_VIEW_CHAR, &viewLog);
        AvManagerAdd(again);
        AvSelectAgentCreated(5);
        EXPECT_EQ(c.expected, AvGetManualTarget());
        AvManagerRemove(again);
        EXPECT_TRUE(Remove(5));
    }
}

TEST_F(AvSelectWorld, RemovingTheHoverAndTheAutoTargetClearsThem) {
    Placed(5, 100, 0);
    Placed(6, 200, 0);
    AvSelectSetTargets(0, 5);
    AvSelectSetHover(6);
    AvManagerRemove(ManagerFindAgent(5));
    AvManagerRemove(ManagerFindAgent(6));
    EXPECT_EQ(0u, AvGetAutoTarget());
    EXPECT_EQ(0u, AvGetHover());
}

// ---- Scores ----

TEST(AvSelectScore, FrontScoresBehindTheCameraAndOutOfRange) {
    struct Case {
        float dx, dy;
        bool inRange;
        float score;
    };
    const Vec2 ahead = {1, 0};
    for (const Case& c :
         {Case{-84, 0, true, 0.5417f}, Case{-168, 0, true, 0}, Case{-400, 0, true, 0}, Case{0, 0, true, 1.0f},
          Case{1250, 0, true, 0.75f}, Case{1251, 0, false, 0}, Case{900, 900, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        AvFrontScore s = {-1, -1};
        EXPECT_EQ(c.inRange, AvSelectFrontScore(c.dx, c.dy, ahead, &s));
        if (c.inRange) {
            EXPECT_NEAR(c.score, s.score, 0.005f);  // the table square root
        }
    }
}

// ---- The evaluation against a scorer written from the formulas ----

struct Oracle {
    // Takes the fast root and not std::sqrt, so the expected scores carry its error too; an exact
    // root could name another winner in a close contest.
    static float Sqrt(float sq) {
        if (sq <= 0)
            return 0;
        MathFastSqrt(&sq);
        return sq;
    }
    // Front score of an offset toward dir; negative when out of range.
    static float Front(float dx, float dy, const Vec2& dir, float* facingOut = nullptr) {
        if (dx * dx + dy * dy > 1562500.0f)
            return -1;
        const float d = Sqrt(dx * dx + dy * dy);
        const float nearT = std::max((168.0f - d) / 168.0f, 0.0f);
        const float farT = std::max((12499.9970703125f - d) / 12499.9970703125f, 0.0f);
        const float dot = d > 0 ? (dx / d) * dir.x + (dy / d) * dir.y : 0.0f;
        // Facing is 0 from 60 degrees off dir outward and 1 straight along it, rising as a cube: a
        // dot of 0.75 gives 0.5 cubed, which is 0.125.
        const float facing = dot > 0.5f ? (2 * dot - 1) * (2 * dot - 1) * (2 * dot - 1) : 0.0f;
        if (facingOut)
            *facingOut = facing;
        // Facing blends from the near term to the far term, so away from dir only a distance under
        // 168 scores. The division by 1.2 brings the greatest sum, at distance 0, to 1.
        return (0.2f * (1 - (1 - nearT) * (1 - nearT)) + nearT + (farT - nearT) * facing) / 1.2f;
    }
    // The winner among candidates in id order with the hold factor k around the current auto.
    static AgentId Best(const std::vector<std::pair<AgentId, float>>& scores, float k, AgentId current) {
        // Starting from 0 with a strict comparison means that a score of 0 wins nothing and that a
        // plain tie stays with the lower id.
        AgentId best = 0;
        float bestScore = 0;
        for (auto [id, s] : scores) {
            if (s < 0)
                continue;
            // The hold works in both directions. With k = 1.1 and the current auto target at 0.5,
            // an earlier candidate at 0.54 is overtaken, since 0.54 / 1.1 is about 0.491; and once
            // the current one leads, a later candidate needs more than 0.55.
            const float threshold = id == current     ? bestScore / k
                                    : best == current ? bestScore * k
                                                      : bestScore;
            if (threshold < s)
                best = id, bestScore = s;
        }
        return best;
    }
};

TEST_F(AvSelectWorld, TheFrontSearchPicksWhatTheFormulasPickOnRandomLayoutsWithTheHold) {
    std::mt19937 rng(1077);
    std::uniform_real_distribution<float> coord(-1400, 1400), angle(0, 6.2831853f);
    std::vector<CPlacedView*> views;
    for (AgentId id = 2; id < 14; ++id)
        views.push_back(Placed(id, 0, 0));
    float hold = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const float a = angle(rng);
        AvSetCamera(Vec3{0, 0, -100}, Vec3{std::cos(a) * 100, std::sin(a) * 100, 0});
        const Vec2 dir = AvGetViewDirection2D();
        std::vector<std::pair<AgentId, float>> scores;
        for (CPlacedView* v : views) {
            // Some close ones so that the near term plays.
            const float scale = (round % 3 == 0) ? 0.1f : 1.0f;
            v->Place(coord(rng) * scale, coord(rng) * scale);
            scores.push_back({v->Agent(), Oracle::Front(v->Position().x, v->Position().y, dir)});
        }
        // The hold timer as the evaluation sees it: each frame takes 0.05 from it, a change sets it
        // to 0.2.
        const AgentId current = AvGetAutoTarget();
        if (round)
            hold = std::max(hold - 0.05f, 0.0f);
        // k runs from 1 to 1.1. After a change in round 1 or later, the waiting frame and the
        // evaluating frame take 0.1 from the 0.2, so k is 1.05 at the next evaluation.
        const float k = hold > 0 ? 1 + 0.1f * hold / 0.2f : 1.0f;
        const AgentId expected = Oracle::Best(scores, k, current);
        // Turning the search on evaluates at once and the next update evaluates again; from then
        // on evaluating and waiting frames alternate. Round 0 therefore has no waiting frame at
        // its end.
        if (round == 0)
            AvSelectEnableAutoFront(1);
        else
            AvSelectUpdate(0.05f);
        EXPECT_EQ(expected, AvGetAutoTarget());
        if (expected != current)
            hold = 0.2f;
        if (round) {
            AvSelectUpdate(0.05f);  // a frame without evaluation
            hold = std::max(hold - 0.05f, 0.0f);
        }
    }
}

TEST_F(AvSelectWorld, TheHoldFavoursTheCurrentAutoTargetByATenthAtFullTimer) {
    // A at 300 ahead; B placed so that its score is a chosen multiple of A's.
    const Vec2 ahead = {1, 0};
    const float scoreA = Oracle::Front(300, 0, ahead);
    // Distance ahead whose score is ratio x scoreA (scores fall with distance straight ahead).
    auto distanceFor = [&](float ratio) {
        // Bisection: a score still above the wanted one means that mid is too near, so lo moves
        // out. The score at 300 is about 0.813, and 1.11 times that is about 0.903, still under
        // the 1 reached at distance 0, so both ratios have a distance.
        float lo = 0, hi = 300;
        for (int i = 0; i < 60; ++i) {
            const float mid = (lo + hi) / 2;
            (Oracle::Front(mid, 0, ahead) > ratio * scoreA ? lo : hi) = mid;
        }
        return hi;
    };
    for (auto [ratio, wins] : {std::pair{1.09f, false}, std::pair{1.11f, true}}) {
        SCOPED_TRACE(ratio);
        CPlacedView* a = Placed(5, 300, 0);
        AvSelectEnableAutoFront(1);
        ASSERT_EQ(5u, AvGetAutoTarget());  // hold timer now 0.2
        CPlacedView* b = Placed(6, distanceFor(ratio), 0);
        // Countdown 0: this update evaluates; no time passes, so the timer stays at 0.2.
        AvSelectUpdate(1e-30f);
        EXPECT_EQ(wins ? 6u : 5u, AvGetAutoTarget());
        AvSelectEnableAutoFront(0);
        AvManagerRemove(a);
        AvManagerRemove(b);
        EXPECT_TRUE(Remove(5) && Remove(6));
        AvSelectSetTargets(0, 0);
        // The timer runs down; the third frame leaves the countdown one frame before an evaluation.
        AvSelectUpdate(1.0f);
        AvSelectUpdate(1.0f);
        AvSelectUpdate(1.0f);
    }
}

TEST_F(AvSelectWorld, EvaluationRunsOnTheFirstFrameThenEverySecondAndTurningOnTwiceOnce) {
    CPlacedView* a = Placed(5, 300, 0);
    AvSelectEnableAutoFront(1);
    EXPECT_EQ(5u, AvGetAutoTarget());
    a->Place(-300, 0);  // behind, and B ahead
    Placed(6, 400, 0);
    AvSelectEnableAutoFront(1);  // already on: no evaluation
    EXPECT_EQ(5u, AvGetAutoTarget());
    AvSelectUpdate(0.5f);  // first frame
    EXPECT_EQ(6u, AvGetAutoTarget());
    // A at 100 now scores about 0.93 and B at 1000 about 0.77, more than a tenth apart, yet the
    // target changes only on the evaluating frame.
    a->Place(100, 0);
    static_cast<CPlacedView*>(ManagerFindAgent(6))->Place(1000, 0);
    AvSelectUpdate(0.5f);  // waits
    EXPECT_EQ(6u, AvGetAutoTarget());
    AvSelectUpdate(0.5f);
    EXPECT_EQ(5u, AvGetAutoTarget());
}

// Ids 7 and 4 stand equally far away at 150. Id 3 is the lowest but at 210 is out of range.
TEST_F(AvSelectWorld, MouseNearChoosesTheClosestWithin200AndTiesGoToTheLowerId) {
    AvSelectEnableAutoFront(0);
    Placed(7, 150, 0);
    Placed(4, 0, 150);
    Placed(3, 0, 210);
    AvSelectEnableAutoNear(1);
    EXPECT_EQ(4u, AvGetAutoTarget());
    AvSelectEnableAutoNear(0);
}

// ---- Gamepad ----

TEST_F(AvSelectWorld, AGamepadManualTargetWithin2168BlocksTheSearchUnlessHeld) {
    AvSelectSetAutoTargetMode(AV_AUTO_TARGET_GAMEPAD);
    Placed(5, 50, 0);
    CPlacedView* manual = Placed(9, 2000, 0);
    struct Case {
        float manualAt;
        uint32_t hold;
        AgentId autoTarget;
    };
    // At 2000 the manual target shuts the search out and the auto target stays 0; at 2200 it is
    // too far away to do so; with the hold set the search runs even at 2000.
    for (const Case& c : {Case{2000, 0, 0}, Case{2200, 0, 5}, Case{2000, 1, 5}}) {
        SCOPED_TRACE(testing::Message() << c.manualAt << " hold " << c.hold);
        AvSelectSetTargets(0, 0);
        manual->Place(c.manualAt, 0);
        AvSelectSetManualHold(c.hold);
        AvSelectSetTargets(9, 0);
        AvSelectEnableAutoNear(1);
        EXPECT_EQ(c.autoTarget, AvGetAutoTarget());
        // Turned off so that turning it on in the next case evaluates again.
        AvSelectEnableAutoNear(0);
    }
}

TEST_F(AvSelectWorld, GamepadStickAndNearSearchesPickWhatTheFormulasPick) {
    AvSelectSetAutoTargetMode(AV_AUTO_TARGET_GAMEPAD);
    std::mt19937 rng(1078);
    std::uniform_real_distribution<float> coord(-260, 260), angle(0, 6.2831853f);
    std::vector<CPlacedView*> views;
    for (AgentId id = 2; id < 12; ++id)
        views.push_back(Placed(id, 0, 0));
    AvSelectEnableAutoNear(1);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const float a = angle(rng);
        const Vec2 stick = {std::cos(a), std::sin(a)};
        AvSelectStick(stick);
        std::vector<std::pair<AgentId, float>> near;
        for (CPlacedView* v : views) {
            v->Place(coord(rng), coord(rng), coord(rng) * 0.2f);
            const Vec3& p = v->Position();
            const float sq = p.x * p.x + p.y * p.y + p.z * p.z;
            if (sq > 40000.0f) {
                near.push_back({v->Agent(), -1});
                continue;
            }
            const float d = Oracle::Sqrt(sq);
            // aa squared is the score away from the stick's direction, fading to 0 at 200; c is
            // the score along it, easing to 0 at 168. For d = 100, aa squared is 0.25 and c is 1 -
            // 0.595 * 0.595, about 0.646.
            const float aa = std::max((200 - d) / 200, 0.0f);
            const float c = 1 - (1 - std::max((168 - d) / 168, 0.0f)) * (1 - std::max((168 - d) / 168, 0.0f));
            float inv = p.x * p.x + p.y * p.y;
            float dot = 0;
            // The direction is taken on the ground plane although the distance above counts z. A
            // view straight over the focus has no direction and keeps a dot of 0.
            if (inv > 0) {
                MathFastInvSqrt(&inv);
                dot = p.x * inv * stick.x + p.y * inv * stick.y;
            }
            // 0.93969 is the cosine of about 20 degrees, so g goes from 0 at 20 degrees off the
            // stick to 1 right along it. The fifth power makes f rise quickly: a g of 0.5 already
            // gives 0.969.
            const float g = std::max((dot - 0.93968999f) / 0.06031001f, 0.0f);
            const float f = 1 - std::pow(1 - g, 5.0f);
            near.push_back({v->Agent(), aa * aa + f * (c - aa * aa)});
        }
        // Both near masks pass every probe view: each candidate is scored twice, the first wins.
        AgentId expected = 0;
        float best = 0;
        for (auto [id, s] : near)
            if (best < s)
                expected = id, best = s;
        // Evaluations come every second frame, so two updates hold exactly one.
        AvSelectUpdate(0.05f);
        AvSelectUpdate(0.05f);
        EXPECT_EQ(expected, AvGetAutoTarget());
    }
    AvSelectEnableAutoNear(0);
}

class AvSelectCharWorld : public AvTest::AvCharWorld {
protected:
    void SetUp() override {
        SelectHooks::Install();
        AvCharWorld::SetUp();
    }
    void TearDown() override {
        AvCharWorld::TearDown();
        SelectHooks::Restore();
    }
};

TEST_F(AvSelectCharWorld, InMouseModeAHostileManualTargetHidesTheSecondaryMark) {
    Char(5, 1, 3, 0, 100, 0);  // allegiance 3: hostile
    IAgentView::CAgent* other = Char(6, 1, 1, 0, 200, 0);
    const uint32_t secondary = AV_FLAG_SECONDARY_TARGET;
    AvSelectSetTargets(5, 6);
    EXPECT_EQ(0u, other->Flags() & secondary);
    AvSelectSetAutoTargetMode(AV_AUTO_TARGET_GAMEPAD);
    // Setting the same pair again does nothing, so the auto target is dropped and set anew to have
    // its mark worked out under the gamepad mode.
    AvSelectSetTargets(5, 0);
    AvSelectSetTargets(5, 6);
    EXPECT_EQ(secondary, other->Flags() & secondary);
}

}  // namespace

}  // namespace AvSelectTestLocal
