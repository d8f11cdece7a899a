// The controllers on a fixture map with agents in the real agent view: first person, the death
// orbit, the aim hold, the creep-in, the observer views (and a marker that has gone), the battle
// view's groups, the pair view, the free-fly camera with its keys and debug line, and a seeded soak
// of random input over the ridge map.
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Comm/CommCli.h"
#include "Game/Ui/Game/Tests/GmCamFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CinematicWriter.h"
#include "Testing/CliHarness.h"
#include "Testing/CodedTree.h"

#include <cstring>
#include <random>
#include <typeinfo>

namespace GmCamTest {
namespace {

class GmCamCtl : public CamWorld {
protected:
    void Follow(float fx = 1, float fy = 0) {
        LoadMap();
        m_hero = Agent(1, 700, 700, 100, fx, fy);
        AvSetViewAgent(1);
        GmCamFollowAgent(1);
    }
    CTallView* m_hero = nullptr;
};

TEST_F(GmCamCtl, FirstPersonComesAtTwentyFiveAndLeavesAfterThreeQuickSteps) {
    Follow();
    GmCamState& s = State();
    GmCamFirstPerson& fp = *GmCamGetFirstPerson();
    fp = GmCamFirstPerson{0, 0};
    s.wantDistance = s.persistentDistance = 400;
    Tick();
    for (uint32_t i = 0; i < 4; ++i) {  // 400 - 4 x 93.75 = 25
        EXPECT_EQ(fp.firstPerson, 0u);
        GmCamZoomSteps(1);
    }
    EXPECT_EQ(s.wantDistance, 25.0f);
    EXPECT_EQ(fp.firstPerson, 1u);
    Tick(20);
    EXPECT_EQ(s.minDistance, 1.0f);
    EXPECT_EQ(s.maxDistance, 2.0f);
    EXPECT_LE(s.distance, 2.001f);
    // Two steps out never leave; the accumulator drains half a step a second.
    GmCamZoomSteps(-1);
    GmCamZoomSteps(-1);
    Tick(1, 1.0f);
    EXPECT_EQ(fp.firstPerson, 1u);
    EXPECT_FLOAT_EQ(fp.zoomOutAccum, 1.5f);
    Tick(4, 1.0f);
    EXPECT_EQ(fp.zoomOutAccum, 0.0f);
    // Three in quick succession leave first person at the nearest distance.
    for (uint32_t i = 0; i < 3; ++i)
        GmCamZoomSteps(-1);
    Tick();
    EXPECT_EQ(fp.firstPerson, 0u);
    EXPECT_EQ(fp.zoomOutAccum, 0.0f);
    EXPECT_EQ(s.wantDistance, 25.0f);
    EXPECT_EQ(s.minDistance, 25.0f);
    EXPECT_EQ(s.maxDistance, 900.0f);
}

TEST_F(GmCamCtl, DeathOrbitTurnsSlowlyUntilThePlayerTakesOver) {
    Follow();
    Tick(3);
    GmCamSetModeRequest(GMCAM_REQUEST_DEAD, 1);
    auto* orbit = dynamic_cast<GmCamOrbitCtl*>(GmCamGetController());
    ASSERT_NE(orbit, nullptr);
    GmCamState& s = State();
    EXPECT_EQ(s.minDistance, 150.0f);
    EXPECT_EQ(s.wantDistance, 700.0f);
    EXPECT_EQ(s.pitchMode, 0);
    EXPECT_EQ(s.flags & GMCAM_FLAG_PERSISTENT, 0u);
    float yaw = s.wantYaw;
    Tick(1, 0.5f);
    EXPECT_NEAR(std::fabs(s.wantYaw - yaw), 0.02f, 1e-5);  // 0.04 radians a second
    EXPECT_EQ(s.tension, 0.2f);
    // Alive: the look-at rises toward 0.92 of the height at 100 a second; dead: it stays low.
    EXPECT_FLOAT_EQ(s.wantHeightOffset, -50.0f);
    Tick(1, 1.0f);
    EXPECT_FLOAT_EQ(s.wantHeightOffset, -92.0f);
    AvCharSetStatus(1, CHAR_STATUS_DEAD);  // the status the character client hands the view
    Tick(1, 0.5f);
    EXPECT_FLOAT_EQ(s.wantHeightOffset, -42.0f);
    // The first drag stops the orbit for good and makes the pitch manual.
    GmCamInput(GMCAM_INPUT_ROTATE, Vec2{10, 0});
    EXPECT_EQ(orbit->orbitFactor, 0.0f);
    EXPECT_EQ(s.pitchMode, 1);
    yaw = s.wantYaw;
    Tick(5);
    EXPECT_EQ(s.wantYaw, yaw);
    GmCamSetModeRequest(GMCAM_REQUEST_DEAD, 0);
    EXPECT_EQ(s.minDistance, 25.0f);
}

TEST_F(GmCamCtl, CinematicWithoutAScriptKeepsTheViewAndTheTimers) {
    Follow();
    Tick(2);
    GmCamSetModeRequest(GMCAM_REQUEST_CINEMATIC, 1);
    const float timer = State().resetTimer;
    EXPECT_FALSE(Tick(3));
    EXPECT_EQ(State().resetTimer, timer);
}

// A script of the cinematic client drives the view while it plays: no solve runs, so the timers
// stand still; when the script ends its request goes and the follow camera returns.
TEST_F(GmCamCtl, CinematicDrivesTheViewUntilItsScriptEnds) {
    Follow();
    Tick(2);
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    CinematicCliGetTables(&send, &sendCount, &recv, &recvCount);
    Testing::CCliMsgHarness harness(0x7C, send, sendCount, recv, recvCount);
    CinematicCliSetConn(harness.Conn());
    // The game view answers the cinematic's question for the camera with the camera's view.
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_CINEMATIC_GET_CAMERA, [](const void* data, Testing::FrameMsgHeard*) {
        const auto* camera = static_cast<const CinematicUiCamera*>(data);
        Vec3 e, t;
        GmCamGetView(&e, &t, camera->fov);
        memcpy(camera->position, &e, sizeof e);
        memcpy(camera->lookAt, &t, sizeof t);
    });
    Testing::CCinematicWriter writer(false);
    ASSERT_TRUE(writer.Statement(1, 0, 1, 12000, {0}));
    ASSERT_TRUE(writer.Statement(23, 0, 1, 0, {100, 0, 0, 0}));
    for (const std::string& chunk : writer.Chunks())
        ASSERT_TRUE(harness.Deliver({260, chunk.size(), uintptr_t(chunk.data())}));
    ASSERT_TRUE(harness.Deliver({260, 0, uintptr_t("")}));
    ASSERT_TRUE(harness.Deliver({259}));
    ASSERT_TRUE(harness.Deliver({256, 1}));
    GmCamSetModeRequest(GMCAM_REQUEST_CINEMATIC, 1);
    const GmCamState& s = State();
    const float timer = s.resetTimer;
    const Vec3 followed = s.eye.current;
    ASSERT_TRUE(Tick(1, 3.0f));
    // The script's camera, set at once (it does not glide), is the view.
    EXPECT_NE(eye.x, followed.x);
    EXPECT_EQ(eye.x, s.eye.goal.x);
    EXPECT_EQ(lookAt.z, s.lookAt.goal.z);
    EXPECT_EQ(s.resetTimer, timer);
    GmCamController* controller = GmCamGetController();
    EXPECT_EQ(typeid(*controller), typeid(GmCamCinematicCtl));
    ASSERT_TRUE(harness.Deliver({261}));
    ASSERT_TRUE(Tick(1, 8.0f));
    EXPECT_EQ(GmCamModeRequested(GMCAM_REQUEST_CINEMATIC), 1u);
    ASSERT_TRUE(Tick(1, 1.0f));
    EXPECT_EQ(GmCamModeRequested(GMCAM_REQUEST_CINEMATIC), 0u);
    controller = GmCamGetController();
    EXPECT_EQ(typeid(*controller), typeid(GmCamFollowCtl));
    EXPECT_EQ(s.resetTimer, timer);
    CinematicCliReset();
    CinematicCliSetConn(nullptr);
}

TEST_F(GmCamCtl, AimHoldsTheYawForAStickAheadOrBehind) {
    Follow(0, 1);  // facing north: the free aim turns the camera to pi/2
    Tick(12);      // past the second the hold waits for after a reset
    GmCamState& s = State();
    GmCamSetModeRequest(GMCAM_REQUEST_AIM, 1);
    auto* aim = dynamic_cast<GmCamAimCtl*>(GmCamGetController());
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->holding, 0u);
    struct Case {
        Vec2 stick;
        bool held;
    };
    const Case cases[] = {{{0, 1}, true},  {{0.1f, 1}, true},  {{0.5f, 1}, false},  {{1, 0}, false},
                          {{0, -1}, true}, {{0.4f, -1}, true}, {{0.7f, -1}, false}, {{0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stick.x << ", " << c.stick.y);
        s.wantYaw = s.yaw = s.m_persistentAngle = 1.0f;
        Tick(1, 0.01f);
        aim->holding = 0;
        GmCamSetAimInput(c.stick);
        // Held, the camera keeps the direction it looks in now.
        const float view = GmCamViewYaw(s);
        Tick(1, 0.01f);
        EXPECT_EQ(aim->holding, c.held ? 1u : 0u);
        EXPECT_EQ(s.tension, c.held ? 8.0f : 0.7f);
        EXPECT_NEAR(s.wantYaw, c.held ? view : GMCAM_PI / 2, 1e-4);
    }
    // Any camera input holds for a second.
    GmCamSetAimInput(Vec2{1, 0});
    GmCamInput(GMCAM_INPUT_ROTATE, Vec2{0, 0});
    Tick(1, 0.01f);
    EXPECT_EQ(aim->holding, 1u);
}

// While the server turns on "CameraFollowsPlayer" the follow camera aims where the character faces
// every frame, whatever the player turned it to; off, a turned camera stays where it was turned.
TEST_F(GmCamCtl, TheServersCameraFollowsPlayerSwitchKeepsTheCameraBehindTheCharacter) {
    Follow(0, 1);  // facing north
    Tick(12);
    GmCamState& s = State();
    struct Case {
        uint32_t value;  // the server's setting; the switch is on for any non-zero value
        float yaw;       // the wanted yaw after a frame
    };
    const Case cases[] = {{0, 1.0f}, {1, GMCAM_PI / 2}, {0x80000000u, GMCAM_PI / 2}, {0, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MissionCliSetConfigValue("CameraFollowsPlayer", c.value);
        // The player has just turned the camera away from the character's heading.
        s.wantYaw = s.yaw = s.m_persistentAngle = 1.0f;
        s.inputTimer = 0;
        Tick(1, 0.01f);
        EXPECT_NEAR(c.yaw, s.wantYaw, 1e-4);
    }
}

TEST_F(GmCamCtl, WalkingCamerasCreepInAfterAMinuteIdleUnlessZoomed) {
    Follow();
    GmCamState& s = State();
    for (uint32_t request : {GMCAM_REQUEST_MOVE_FOLLOW, GMCAM_REQUEST_FACING_FOLLOW}) {
        SCOPED_TRACE(request);
        GmCamSetModeRequest(request, 1);
        s.zoomTimer = GMCAM_INFINITE;
        s.wantDistance = 400;
        Tick(10, 0.1f);
        EXPECT_NEAR(s.wantDistance, 395.0f, 1e-3);
        s.wantDistance = 276;
        Tick(10, 0.1f);
        EXPECT_EQ(s.wantDistance, 275.0f);
        // After a zoom, or with a recent selection, it stays.
        s.wantDistance = 400;
        s.selectTimer = 0;
        Tick(10, 0.1f);
        EXPECT_EQ(s.wantDistance, 400.0f);
        s.selectTimer = GMCAM_INFINITE;
        s.zoomTimer = 0;
        Tick(10, 0.1f);
        EXPECT_EQ(s.wantDistance, 400.0f);
        GmCamSetModeRequest(request, 0);
    }
}

TEST_F(GmCamCtl, ObserverViewsOfAMarkerAndOfOneThatHasGone) {
    LoadMap();
    // A marker that no longer exists: no controller, one log line, no view.
    GmCamSetModeRequest(GMCAM_REQUEST_OBSERVE, 1);
    GmCamLookAtMarker(55);
    EXPECT_EQ(GmCamGetController(), nullptr);
    EXPECT_TRUE(m_log.Contains("marker 55 is gone"));
    EXPECT_FALSE(Tick());
    // A marker the character client holds: the view looks 100 above its ground.
    ASSERT_TRUE(CharCliRecvMarker(56, AgentPosition{1000, 1200, 0, 0}, 0, 0, 0, u"m"));
    GmCamLookAtMarker(56);
    auto* observe = dynamic_cast<GmCamObserveCtl*>(GmCamGetController());
    ASSERT_NE(observe, nullptr);
    EXPECT_EQ(observe->point.goal.z, -100.0f);
    const GmCamState& s = State();
    EXPECT_EQ(s.flags & (GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_HIGH_GROUND),
              GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_HIGH_GROUND);
    EXPECT_EQ(s.maxDistance, 1400.0f);
    EXPECT_TRUE(Tick(20));
    EXPECT_NEAR(lookAt.x, 1000.0f, 0.01f);
    EXPECT_NEAR(lookAt.z, -100.0f, 0.01f);
    // The eye stays 100 above the ground.
    EXPECT_LE(eye.z, -100.0f);
    // The battle view of a marker removed meanwhile: none either; detach undid the observer flags.
    ASSERT_TRUE(CharCliRecvMarkerRemove(56));
    m_log.Clear();
    GmCamSetModeRequest(GMCAM_REQUEST_OBSERVER_AUTO, 1);
    EXPECT_EQ(GmCamGetController(), nullptr);
    EXPECT_TRUE(m_log.Contains("marker 56 is gone"));
    EXPECT_EQ(s.flags & (GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_HIGH_GROUND), 0u);
}

TEST_F(GmCamCtl, BattleViewFindsGroupsAndTurnsFasterWhenFarOff) {
    LoadMap();
    Agent(1, 1000, 1000);
    Agent(2, 1100, 1000);  // a friend near the observed agent
    Agent(3, 1000, 1900);  // a group 900 away: too near for an aim offset
    GmCamSetModeRequest(GMCAM_REQUEST_OBSERVER_AUTO, 1);
    GmCamFollowAgent(1);
    auto* battle = dynamic_cast<GmCamBattleCtl*>(GmCamGetController());
    ASSERT_NE(battle, nullptr);
    Vec3 c;
    battle->GroupCentre(&c, Vec3{1000, 1000, 0}, 0, 168, 0);
    EXPECT_FLOAT_EQ(c.x, 1050.0f);
    battle->GroupCentre(&c, Vec3{1000, 1000, 0}, 1000, 2000, 0);
    EXPECT_FLOAT_EQ(c.x, 1000.0f);  // none counted: the centre
    EXPECT_FLOAT_EQ(c.y, 1000.0f);
    Agent(4, 1000, 2400, 100, 1, 0, 5);
    battle->GroupCentre(&c, Vec3{1000, 1000, 0}, 1000, 2000, 0);
    EXPECT_FLOAT_EQ(c.y, 2400.0f);
    battle->GroupCentre(&c, Vec3{1000, 1000, 0}, 1000, 2000, 5);  // the observed team is left out
    EXPECT_FLOAT_EQ(c.y, 1000.0f);
    EXPECT_ASSERT((battle->m_reusableAgentArray.Add(7), battle->GroupCentre(&c, c, 0, 1, 0)),
                  "!m_reusableAgentArray.Count()");
    battle->m_reusableAgentArray.Clear();
    // Idle long enough: the goal is far off, so the turn speeds up toward twice.
    GmCamState& s = State();
    s.inputTimer = 10;
    Tick(1, 0.1f);
    const float turn = battle->turnFactor;
    Tick(3, 0.1f);
    EXPECT_GT(battle->turnFactor, turn);
    EXPECT_LE(battle->turnFactor, 2.0f);
    EXPECT_EQ(s.pitchMode, 1);
    EXPECT_GE(s.wantDistance, 500.0f);
    EXPECT_LE(s.wantDistance, 2250.0f);
}

TEST_F(GmCamCtl, PairViewLooksAtThePlayerAndItsPartner) {
    LoadMap();
    Agent(1, 1000, 1000);
    GmCamFollowAgent(1);
    GmCamSetModeRequest(GMCAM_REQUEST_PAIR_VIEW, 1);
    Tick();
    // Alone: a plain follow between 25 and 900.
    const GmCamState& s = State();
    EXPECT_EQ(s.minDistance, 25.0f);
    EXPECT_EQ(s.maxDistance, 900.0f);
    EXPECT_FLOAT_EQ(lookAt.x, 1000.0f);
    Agent(2, 1200, 1000);
    Tick();
    EXPECT_EQ(s.minDistance, 600.0f);
    EXPECT_EQ(s.maxDistance, 800.0f);
    EXPECT_FLOAT_EQ(s.lookAt.goal.x, 1100.0f);
    EXPECT_FLOAT_EQ(s.lookAt.goal.z, -92.0f);
    // An agent of the pair team is the partner before any other.
    Agent(3, 1000, 1300, 100, 1, 0, GMCAM_PAIR_TEAM_TOKEN);
    Tick();
    EXPECT_FLOAT_EQ(s.lookAt.goal.x, 1000.0f);
    EXPECT_FLOAT_EQ(s.lookAt.goal.y, 1150.0f);
}

TEST_F(GmCamCtl, FreeFlyKeysSpeedsAndTheDebugLine) {
    Follow();
    Tick();
    GmCamFlyKeys& keys = *GmCamGetFlyKeys();
    keys = GmCamFlyKeys{0, 1.0f};
    GmCamSetModeRequest(GMCAM_REQUEST_FREE_FLY, 1);
    auto* fly = dynamic_cast<GmCamFreeFlyCtl*>(GmCamGetController());
    ASSERT_NE(fly, nullptr);
    const GmCamState& s = State();
    EXPECT_EQ(s.flags & (GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_NO_TERRAIN),
              GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_NO_TERRAIN);

    // W then S leaves only S; releasing S stops even with W still down.
    uint32_t handled = 0;
    GmCamFlyKeyDown(GMCAM_FLY_KEY_W, &handled);
    EXPECT_EQ(handled, 1u);
    GmCamFlyKeyDown(GMCAM_FLY_KEY_S, &handled);
    EXPECT_EQ(keys.bits, GMCAM_FLY_S);
    GmCamFlyKeyUp(GMCAM_FLY_KEY_S, &handled);
    EXPECT_EQ(keys.bits, 0u);
    handled = 0;
    GmCamFlyKeyDown(GMCAM_FLY_KEY_ALT, &handled);
    EXPECT_EQ(handled, 0u);
    GmCamFlyKeyUp(GMCAM_FLY_KEY_ALT, &handled);
    GmCamFlyKeyDown(1234, &handled);
    EXPECT_EQ(handled, 0u);

    // Holding W: 50 rising 1750 a second to 5000; released it falls twice as fast to 50.
    GmCamFlyKeyDown(GMCAM_FLY_KEY_W, &handled);
    Tick(1, 1.0f);
    EXPECT_FLOAT_EQ(fly->moveSpeed, 1800.0f);
    Tick(2, 1.0f);
    EXPECT_FLOAT_EQ(fly->moveSpeed, 5000.0f);
    GmCamFlyKeyUp(GMCAM_FLY_KEY_W, &handled);
    Tick(1, 1.0f);
    EXPECT_FLOAT_EQ(fly->moveSpeed, 1500.0f);
    Tick(1, 1.0f);
    EXPECT_FLOAT_EQ(fly->moveSpeed, 50.0f);
    // Two presses of minus scale every limit by 0.5625; equals undoes one.
    GmCamFlyKeyDown(GMCAM_FLY_KEY_MINUS, &handled);
    GmCamFlyKeyDown(GMCAM_FLY_KEY_MINUS, &handled);
    EXPECT_FLOAT_EQ(keys.speedFactor, 0.5625f);
    GmCamFlyKeyDown(GMCAM_FLY_KEY_Q, &handled);
    Tick(5, 1.0f);
    EXPECT_FLOAT_EQ(fly->turnSpeed, 0.5625f * 5000);
    GmCamFlyKeyUp(GMCAM_FLY_KEY_Q, &handled);
    Tick(5, 1.0f);
    EXPECT_FLOAT_EQ(fly->turnSpeed, 0.5625f * 50);
    GmCamFlyKeyDown(GMCAM_FLY_KEY_EQUALS, &handled);
    EXPECT_FLOAT_EQ(keys.speedFactor, 0.75f);

    // Flying forward moves the look-at along the view; page up raises it.
    const Vec3 before = fly->position;
    GmCamFlyKeyDown(GMCAM_FLY_KEY_PAGE_UP, &handled);
    Tick(1, 0.1f);
    EXPECT_LT(fly->position.z, before.z);
    GmCamFlyKeyUp(GMCAM_FLY_KEY_PAGE_UP, &handled);

    // Alt posts one line per press.
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* message = static_cast<const CommUiMessage*>(data);
        heard->words = {message->commType};
        const std::string tree = Testing::CodedTree(message->codedText);
        heard->text = std::u16string(tree.begin(), tree.end());
    });
    GmCamFlyKeyDown(GMCAM_FLY_KEY_ALT, &handled);
    Tick(3);
    GmCamFlyKeyUp(GMCAM_FLY_KEY_ALT, &handled);
    Tick();
    GmCamFlyKeyDown(GMCAM_FLY_KEY_ALT, &handled);
    Tick();
    GmCamFlyKeyUp(GMCAM_FLY_KEY_ALT, &handled);
    ASSERT_EQ(sink.Heard().size(), 2u);
    EXPECT_EQ(sink.Heard()[0].words, std::vector<uint32_t>{10});
    EXPECT_NE(sink.Heard()[0].text.find(u"TargetPos: ("), std::u16string::npos);

    // Leaving free flight gives the flags back.
    GmCamSetModeRequest(GMCAM_REQUEST_FREE_FLY, 0);
    EXPECT_EQ(s.flags & (GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_NO_TERRAIN), 0u);
    EXPECT_EQ(m_layers.budgets, (std::vector<uint32_t>{1, 0}));
}

TEST(GmCamFly, DebugLineGolden) {
    char16_t line[256];
    GmCamFormatDebugLine(Vec3{0, -100, 0}, Vec3{0, 0, 0}, 75 * GMCAM_PI / 180, line, 256);
    EXPECT_EQ(std::u16string(line),
              u"TargetPos: (0, -100, 0)    CameraPos: (0, 0, 0)    Angle: (90, 0)    "
              u"ViewDistance: (100)    Fov: (75)");
    GmCamFormatDebugLine(Vec3{10.4f, 20.6f, -30}, Vec3{-2.5f, 7.49f, 12.51f}, 1.0f, line, 256);
    // Halves round as the C library's formatter rounds them (to even).
    EXPECT_EQ(std::u16string(line).substr(0, 50), u"TargetPos: (10, 21, -30)    CameraPos: (-2, 7, 13)");
}

// Random input, mode requests, buffs and agent removal over the ridge map: no assertion, every
// output finite, and every goal eye inside the map clear of the terrain under it whenever the lift
// ran (100 clear under flag 0x08).
TEST_F(GmCamCtl, SeededSoakOverTheRidge) {
    MapSpec spec;
    spec.shape = RidgeShape();
    spec.wall = true;
    LoadMap(spec);
    MissionMap(686);
    std::mt19937 random(1090);
    std::uniform_real_distribution<float> unit(0, 1);
    const auto pick = [&](uint32_t n) { return uint32_t(unit(random) * float(n)) % n; };
    // Several draws for one call are made into locals, last argument first: the order in which a
    // compiler evaluates a call's arguments is its own, and the run (and the counts it is held to
    // below) must be the same whichever compiler builds it.
    AgentId next = 1;
    std::vector<AgentId> live;
    const auto spawn = [&] {
        const float dy = unit(random) - 0.5f, dx = unit(random) - 0.5f;
        const float z = 50 + unit(random) * 150, y = 200 + unit(random) * 2600, x = 200 + unit(random) * 2600;
        Agent(next, x, y, z, dx, dy);
        live.push_back(next++);
    };
    for (uint32_t i = 0; i < 4; ++i)
        spawn();
    GmCamFollowAgent(live[0]);
    AvSetViewAgent(live[0]);
    const uint32_t flyKeys[] = {GMCAM_FLY_KEY_W,       GMCAM_FLY_KEY_S,        GMCAM_FLY_KEY_A,
                                GMCAM_FLY_KEY_D,       GMCAM_FLY_KEY_Q,        GMCAM_FLY_KEY_E,
                                GMCAM_FLY_KEY_2,       GMCAM_FLY_KEY_Z,        GMCAM_FLY_KEY_ALT,
                                GMCAM_FLY_KEY_PAGE_UP, GMCAM_FLY_KEY_PAGE_DOWN};
    const GmCamState& s = State();
    uint32_t views = 0, lifted = 0;
    for (uint32_t frame = 0; frame < 10000; ++frame) {
        try {
            const uint32_t what = pick(40);
            uint32_t handled = 0;
            switch (what) {
                case 0: {
                    const uint32_t on = pick(2);
                    GmCamSetModeRequest(pick(GMCAM_REQUESTS), on);
                    break;
                }
                case 1: {
                    const Vec2 delta{unit(random) * 400 - 200, unit(random) * 400 - 200};
                    GmCamInput(pick(2) ? GMCAM_INPUT_ROTATE : GMCAM_INPUT_ZOOM, delta);
                    break;
                }
                case 2:
                    GmCamZoomSteps(float(int(pick(5)) - 2));
                    break;
                case 3:
                    GmCamSetTurnInput(Vec2{unit(random) - 0.5f, unit(random) - 0.5f});
                    break;
                case 4:
                    GmCamSetAimInput(Vec2{unit(random) - 0.5f, unit(random) - 0.5f});
                    break;
                case 5:
                    GmCamAddBuff(CharBuffTarget{pick(2) ? 2504u : (pick(2) ? 3401u : 2310u + pick(20)), 0,
                                                100 + pick(8), 0, 0, 0});
                    break;
                case 6:
                    GmCamRemoveBuff(100 + pick(8));
                    break;
                case 7:
                    if (live.size() > 1 && pick(4) == 0) {
                        const uint32_t at = pick(uint32_t(live.size()));
                        const AgentId gone = live[at];
                        live.erase(live.begin() + at);
                        RemoveAgent(gone);
                        GmCamOnAgentRemoved(gone);
                    } else if (live.size() < 8) {
                        spawn();
                    }
                    break;
                case 8:
                    GmCamFollowAgent(live[pick(uint32_t(live.size()))]);
                    break;
                case 9:
                    GmCamSetTarget(pick(3) ? live[pick(uint32_t(live.size()))] : 0);
                    break;
                case 10:
                    GmCamFlyKeyDown(flyKeys[pick(11)], &handled);
                    break;
                case 11:
                    GmCamFlyKeyUp(flyKeys[pick(11)], &handled);
                    break;
                case 12:
                    GmCamRestartMoveTimer();
                    break;
                case 13:
                    GmCamRestartActionTimer();
                    break;
                case 14:
                    GmCamRestartSelectTimer();
                    break;
                case 15:
                    GmCamSetLookBehind(pick(2));
                    break;
                case 16: {
                    const float seconds = unit(random);
                    GmCamShake(unit(random) * 20, seconds);
                    break;
                }
                case 17: {
                    const float seconds = unit(random), period = unit(random) * 0.5f;
                    GmCamShakeSmooth(unit(random) * 20, period, seconds);
                    break;
                }
                case 18:
                    GmCamSetFreeLook(pick(2));
                    break;
                case 19:
                    GmCamSetInvertY(pick(2));
                    break;
                default:
                    break;
            }
            const float t = 0.005f + unit(random) * 0.2f;
            if (Tick(1, t)) {
                ++views;
                ASSERT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z)) << frame;
                ASSERT_TRUE(std::isfinite(lookAt.x) && std::isfinite(lookAt.y) && std::isfinite(lookAt.z))
                    << frame;
                ASSERT_TRUE(std::isfinite(viewAngle) && viewAngle > 0) << frame;
                const Vec3 goal = s.eye.goal;
                const bool lift = !(s.flags & GMCAM_FLAG_NO_PULL_IN) && s.distance > GMCAM_SIGHT_MIN_DISTANCE;
                if (lift && goal.x >= 0 && goal.y >= 0 && goal.x < MAP_SIZE && goal.y < MAP_SIZE) {
                    ++lifted;
                    ASSERT_LE(goal.z, Ground(goal.x, goal.y) - 49.0f) << frame;
                }
                if ((s.flags & GMCAM_FLAG_HIGH_GROUND) && !(s.flags & GMCAM_FLAG_NO_TERRAIN)) {
                    ASSERT_LE(goal.z, MapGetAltitude(PathPoint{goal.x, goal.y, 0, nullptr}, 0) - 99.0f)
                        << frame;
                }
            }
        } catch (const AssertionCaught& a) {
            FAIL() << frame << " " << a.expression << " " << a.file << ":" << a.line;
        }
    }
    EXPECT_GT(views, 3000u);
    EXPECT_GT(lifted, 200u);
}

}  // namespace
}  // namespace GmCamTest
