// The camera object: mode requests and the controller they select, construction and reset values,
// the tick and the view it hands out, look-behind, targets, the near fade, shake and buffs, on a
// flat fixture map with agents in the real agent view.
#include "Game/Ui/Game/Tests/GmCamFixture.h"

#include <typeinfo>

namespace GmCamTest {
namespace {

class GmCamera : public CamWorld {
protected:
    // A flat map, agent 1 standing at (700, 700) followed by the camera and the agent view.
    void Follow() {
        LoadMap();
        m_hero = Agent(1, 700, 700);
        AvSetViewAgent(1);
        GmCamFollowAgent(1);
    }
    // Follows at a settled distance d.
    void SettleAt(float d) {
        GmCamState& s = State();
        s.wantDistance = s.distance = d;
        Tick(2);
    }
    CTallView* m_hero = nullptr;
};

TEST_F(GmCamera, ModeRequestsChooseTheControllerByPriority) {
    Follow();
    struct Case {
        std::vector<uint32_t> requests;
        GmCamKind kind;
        const std::type_info& controller;
    };
    const Case cases[] = {
        {{}, GMCAM_KIND_FOLLOW, typeid(GmCamFollowCtl)},
        {{4}, GMCAM_KIND_MOVE_FOLLOW, typeid(GmCamMoveFollowCtl)},
        {{4, 3}, GMCAM_KIND_AIM, typeid(GmCamAimCtl)},
        {{4, 3, 6}, GMCAM_KIND_FACING_FOLLOW, typeid(GmCamFacingFollowCtl)},
        {{4, 3, 6, 10}, GMCAM_KIND_PAIR, typeid(GmCamPairCtl)},
        {{4, 3, 6, 10, 1}, GMCAM_KIND_ORBIT, typeid(GmCamOrbitCtl)},
        {{4, 3, 6, 10, 1, 0}, GMCAM_KIND_CINEMATIC, typeid(GmCamCinematicCtl)},
        {{4, 3, 6, 10, 1, 0, 7}, GMCAM_KIND_OBSERVE, typeid(GmCamObserveCtl)},
        {{4, 3, 6, 10, 1, 0, 7, 8}, GMCAM_KIND_BATTLE, typeid(GmCamBattleCtl)},
        {{4, 3, 6, 10, 1, 0, 7, 8, 2}, GMCAM_KIND_FREE_FLY, typeid(GmCamFreeFlyCtl)},
        {{0, 2}, GMCAM_KIND_FREE_FLY, typeid(GmCamFreeFlyCtl)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.requests));
        for (uint32_t i = 0; i < GMCAM_REQUESTS; ++i)
            GmCamSetModeRequest(i, 0);
        for (uint32_t r : c.requests)
            GmCamSetModeRequest(r, 1);
        EXPECT_EQ(GmCamGetKind(), c.kind);
        ASSERT_NE(GmCamGetController(), nullptr);
        GmCamController* controller = GmCamGetController();
        EXPECT_EQ(typeid(*controller), c.controller);
    }
    // Clearing free flight under a cinematic request selects the cinematic and rebuilds.
    GmCamSetModeRequest(GMCAM_REQUEST_FREE_FLY, 0);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_CINEMATIC);
    GmCamController* controller = GmCamGetController();
    EXPECT_EQ(typeid(*controller), typeid(GmCamCinematicCtl));
    // Requests 5 and 9 are kept and read back but leave the controller alone.
    GmCamController* before = GmCamGetController();
    GmCamSetModeRequest(GMCAM_REQUEST_POINTER, 1);
    GmCamSetModeRequest(GMCAM_REQUEST_OUTPOST, 7);
    EXPECT_EQ(GmCamGetController(), before);
    EXPECT_EQ(GmCamGetModeRequest(GMCAM_REQUEST_OUTPOST), 7u);
    EXPECT_EQ(GmCamModeRequested(GMCAM_REQUEST_POINTER), 1u);
    // Without a live followed agent every agent kind falls back to the follow class.
    GmCamSetModeRequest(GMCAM_REQUEST_CINEMATIC, 0);
    GmCamSetModeRequest(GMCAM_REQUEST_AIM, 1);
    RemoveAgent(1);
    GmCamSetModeRequest(GMCAM_REQUEST_DEAD, 1);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_ORBIT);
    controller = GmCamGetController();
    EXPECT_EQ(typeid(*controller), typeid(GmCamFollowCtl));

    EXPECT_ASSERT(GmCamSetModeRequest(11, 1), "mode < arrsize(s_mode)");
    EXPECT_ASSERT(GmCamGetModeRequest(11), "mode < arrsize(s_mode)");
    EXPECT_ASSERT(GmCamModeRequested(GMCAM_REQUESTS), "mode < arrsize(s_mode)");
    GmCamReset();
    EXPECT_EQ(GmCamGetModeRequest(GMCAM_REQUEST_OUTPOST), 0u);
    EXPECT_EQ(GmCamGetController(), nullptr);
}

TEST_F(GmCamera, ResetGivesTheStartingState) {
    Follow();
    GmCamSetFreeLook(1);
    Tick(3);
    GmCamReset();
    const GmCamState& s = State();
    EXPECT_EQ(GmCamIsFreeLook(), 0u);
    EXPECT_TRUE(std::isinf(s.yaw));
    EXPECT_TRUE(std::isinf(s.m_persistentAngle));
    EXPECT_EQ(s.tension, 6.0f);
    EXPECT_EQ(s.resetTimer, 0.0f);
    EXPECT_EQ(s.wantHeightOffset, 0.0f);
    EXPECT_FLOAT_EQ(s.viewAngle.current, 1.3089970f);
    EXPECT_TRUE(std::isinf(s.eye.current.x) && std::isinf(s.lookAt.goal.z) &&
                std::isinf(s.farPoint.current.y));
    EXPECT_EQ(GmCamGetFollowedAgent(), 0u);
    // The view before any frame is the reset's last view.
    Vec3 eye, target;
    float fov;
    GmCamGetView(&eye, &target, &fov);
    EXPECT_EQ(eye.x, 1.0f);
    EXPECT_EQ(eye.z, 1.0f);
    EXPECT_EQ(target.y, 0.0f);
    EXPECT_ASSERT(GmCamGetView(nullptr, &target, &fov), "position");
    EXPECT_ASSERT(GmCamGetView(&eye, nullptr, &fov), "target");
    EXPECT_ASSERT(GmCamGetView(&eye, &target, nullptr), "fov");

    // A fresh state record carries the construction values.
    const GmCamState fresh;
    EXPECT_EQ(fresh.pitchMode, 1);
    EXPECT_FLOAT_EQ(fresh.minPitch, -0.3926991f);
    EXPECT_FLOAT_EQ(fresh.maxPitch, 0.5235988f);
    EXPECT_EQ(fresh.curveNear, 25.0f);
    EXPECT_EQ(fresh.curveFar, 900.0f);
    EXPECT_EQ(fresh.distance, 400.0f);
    EXPECT_FLOAT_EQ(fresh.persistentPitch, 0.224f);
    EXPECT_TRUE(std::isinf(fresh.moveTimer) && std::isinf(fresh.zoomTimer) && fresh.resetTimer == 0);

    GmCamSetTurnRate(0);
    EXPECT_EQ(GmCamGetTurnRate(), 0.001f);
    GmCamSetViewAngle(0);  // a preference the view cannot use is ignored
    EXPECT_FLOAT_EQ(GmCamGetAdjustableViewAngle(), 1.3089970f);
    GmCamSetViewAngle(90);
    EXPECT_FLOAT_EQ(GmCamGetAdjustableViewAngle(), GMCAM_PI / 2);
}

TEST_F(GmCamera, TickGivesAViewOnlyWhenTheControllerMadeOne) {
    LoadMap();
    // No controller: outputs untouched.
    EXPECT_FALSE(Tick());
    EXPECT_EQ(eye.x, -1.0f);
    Agent(1, 700, 700);
    GmCamFollowAgent(1);
    ASSERT_TRUE(Tick());
    EXPECT_FLOAT_EQ(viewAngle, 1.3089970f);
    EXPECT_FLOAT_EQ(lookAt.x, 700.0f);
    EXPECT_FLOAT_EQ(lookAt.z, -92.0f);
    const Vec3 last = eye;
    // The eye set exactly above the look-at gives the last view out.
    GmCamState& s = State();
    s.eye.current.x = s.lookAt.current.x;
    s.eye.current.y = s.lookAt.current.y;
    Vec3 e, t;
    float fov;
    GmCamGetView(&e, &t, &fov);
    EXPECT_EQ(e.x, last.x);
    EXPECT_EQ(e.z, last.z);
    // The followed agent gone: no view, outputs untouched, and the camera keeps its last view.
    RemoveAgent(1);
    EXPECT_FALSE(Tick());
    EXPECT_EQ(eye.x, -1.0f);
    GmCamOnAgentRemoved(1);
    EXPECT_EQ(GmCamGetFollowedAgent(), 0u);
    GmCamController* controller = GmCamGetController();
    EXPECT_EQ(typeid(*controller), typeid(GmCamFollowCtl));
}

TEST_F(GmCamera, LookBehindAndTargets) {
    Follow();
    Tick();
    const GmCamState& s = State();
    GmCamSetLookBehind(1);
    Vec3 e, t, offset;
    float fov;
    GmCamGetView(&e, &t, &fov);
    EXPECT_EQ(e.x, s.farPoint.current.x);
    GmCamGetTargetOffset(&offset, 0);
    EXPECT_FLOAT_EQ(offset.x, s.lookAt.current.x - s.eye.current.x);
    GmCamSetLookBehind(0);
    GmCamSetModeRequest(GMCAM_REQUEST_FREE_FLY, 1);
    GmCamSetLookBehind(1);  // ignored under free flight
    GmCamGetView(&e, &t, &fov);
    EXPECT_EQ(e.x, s.eye.current.x);
    GmCamSetModeRequest(GMCAM_REQUEST_FREE_FLY, 0);

    Agent(2, 900, 700);
    const auto target = [] { return static_cast<GmCamFollowCtl*>(GmCamGetController())->targetAgent; };
    struct Case {
        AgentId set, expected;
    };
    // A new target is taken; the same target, the followed agent or 0 clear it.
    const Case cases[] = {{2, 2}, {2, 0}, {2, 2}, {1, 0}, {2, 2}, {0, 0}, {0, 0}};
    for (const Case& c : cases) {
        GmCamSetTarget(c.set);
        EXPECT_EQ(target(), c.expected);
    }
    // With a target the yaw turns toward it at tension 3.
    GmCamSetTarget(2);
    Tick();
    EXPECT_EQ(s.tension, 3.0f);
    EXPECT_NEAR(s.wantYaw, 0.0f, 1e-6);
}

TEST_F(GmCamera, NearFadeFollowsTheEyeDistance) {
    Follow();
    struct Case {
        float distance;
        int alpha;
    };
    // Fully faded at 55 or less, rising between 55 and 65, restored beyond.
    const Case cases[] = {{40, 0}, {54, 0}, {57.5f, 64}, {60, 128}, {63, 204}, {70, 255}, {50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        SettleAt(c.distance);
        const Vec3 d{lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
        ASSERT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), c.distance, 0.01f);
        EXPECT_NEAR(int(m_hero->OpacityLimit()), c.alpha, 6);
    }
    // A buff of the over-the-shoulder skill leaves the fade alone: neither applied nor undone.
    GmCamAddBuff(CharBuffTarget{GMCAM_SKILL_SHOULDER, 0, 77, 0, 0, 0});
    SettleAt(70);
    EXPECT_EQ(m_hero->OpacityLimit(), 0u);
    GmCamRemoveBuff(77);
    SettleAt(70);
    EXPECT_EQ(m_hero->OpacityLimit(), 255u);
}

TEST_F(GmCamera, BuffsReachControllersAndThePairView) {
    Follow();
    MissionMap(686);
    GmCamSetModeRequest(GMCAM_REQUEST_MOVE_FOLLOW, 1);
    GmCamAddBuff(CharBuffTarget{GMCAM_SKILL_HIGH, 5, 40, 0, 0, 0});
    GmCamAddBuff(CharBuffTarget{GMCAM_SKILL_SHOULDER, 5, 41, 0, 0, 0});
    auto* move = dynamic_cast<GmCamMoveFollowCtl*>(GmCamGetController());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->buffs.highBuff, 1u);
    EXPECT_EQ(move->buffs.shoulderBuff, 1u);
    // A rebuild replays the table into the new controller.
    GmCamSetModeRequest(GMCAM_REQUEST_AIM, 1);
    auto* aim = dynamic_cast<GmCamAimCtl*>(GmCamGetController());
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->buffs.highBuff, 1u);
    EXPECT_EQ(aim->buffs.shoulderBuff, 1u);
    GmCamRemoveBuff(40);
    EXPECT_EQ(aim->buffs.highBuff, 0u);
    GmCamRemoveBuff(999);  // not in the table: nothing changes
    EXPECT_EQ(aim->buffs.shoulderBuff, 1u);
    // The pair-view skills request the pair view on its maps only.
    struct Case {
        uint32_t map, skill, request;
    };
    const Case cases[] = {{686, 2310, 1}, {688, 2327, 1}, {687, 2408, 1}, {686, 2410, 1},
                          {686, 2409, 0}, {686, 2328, 0}, {685, 2310, 0}, {689, 2401, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " " << c.skill);
        MissionMap(c.map);
        GmCamAddBuff(CharBuffTarget{c.skill, 0, 50, 0, 0, 0});
        EXPECT_EQ(GmCamModeRequested(GMCAM_REQUEST_PAIR_VIEW), c.request);
        EXPECT_EQ(GmCamGetKind(), c.request ? GMCAM_KIND_PAIR : GMCAM_KIND_AIM);
        GmCamRemoveBuff(50);
        EXPECT_EQ(GmCamModeRequested(GMCAM_REQUEST_PAIR_VIEW), 0u);
    }
}

TEST_F(GmCamera, ShakeMovesEyeAndLookAtTogetherUntilItEnds) {
    Follow();
    Tick();
    const GmCamState& s = State();
    GmCamShake(10, 0.25f);
    for (uint32_t i = 0; i < 2; ++i) {
        Tick(1, 0.1f);
        const Vec3 dEye{eye.x - s.eye.current.x, eye.y - s.eye.current.y, eye.z - s.eye.current.z};
        EXPECT_LE(std::fabs(dEye.x), 5.0f);
        EXPECT_LE(std::fabs(dEye.z), 5.0f);
        EXPECT_NEAR(lookAt.x - s.lookAt.current.x, dEye.x, 1e-3);
        EXPECT_NEAR(lookAt.y - s.lookAt.current.y, dEye.y, 1e-3);
    }
    Tick(1, 0.1f);
    EXPECT_EQ(eye.x, s.eye.current.x);
    // The smooth shake moves along a curve through fresh random points, and stops the same way.
    GmCamShakeSmooth(20, 0.5f, 1.0f);
    Vec3 previous = eye;
    for (uint32_t i = 0; i < 9; ++i) {
        Tick(1, 0.05f);
        EXPECT_LE(std::fabs(eye.x - s.eye.current.x), 30.0f);
        EXPECT_LT(std::fabs(eye.x - previous.x), 10.0f);  // continuous
        previous = eye;
    }
    Tick(30, 0.1f);
    EXPECT_EQ(eye.x, s.eye.current.x);
}

TEST_F(GmCamera, PointViewLooksAtTheGroundFrom400Away) {
    LoadMap();
    Vec3 eye, look;
    GmCamGetPointView(Vec2{1000, 1200}, 0, &eye, &look);
    EXPECT_EQ(look.x, 1000.0f);
    EXPECT_EQ(look.z, -80.0f);
    EXPECT_NEAR(eye.x, 1000.0f - 400 * std::cos(0.224f), 0.01f);
    EXPECT_NEAR(eye.y, 1200.0f, 0.01f);
    EXPECT_NEAR(eye.z, -80.0f - 400 * std::sin(0.224f), 0.01f);
    // The camera itself is untouched.
    EXPECT_EQ(GmCamGetController(), nullptr);
}

}  // namespace
}  // namespace GmCamTest
