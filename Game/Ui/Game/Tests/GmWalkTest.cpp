// The walking input through the real character client: what the server gets for held keys, the
// mouse and the stick, on the event context's fake clock.
#include "Game/Ui/Game/Tests/GmWalkLink.h"

#include <cmath>

namespace GmWalkTesting {

// The unit direction of a message 61 {61, x, y, plane, dx, dy, mode} (its vector is 768 long).
Vec2 Direction(const Words& m) {
    const float x = Float(m[4]), y = Float(m[5]);
    const float length = std::sqrt(x * x + y * y);
    return Vec2{x / length, y / length};
}
float Length(const Words& m) {
    return std::hypot(Float(m[4]), Float(m[5]));
}
const Words* Last(const std::vector<Words>& messages, uint32_t id) {
    const Words* last = nullptr;
    for (const Words& m : messages)
        if (m[0] == id)
            last = &m;
    return last;
}

struct HeldRow {
    const char* name;
    std::vector<uint32_t> keys;
    uint32_t buttons;  // mouse buttons held (mask 1 << button)
    Vec2 direction;
};

class HeldInput : public CWalkLinkTest, public ::testing::WithParamInterface<HeldRow> {};

// The camera looks along +y: the held keys walk relative to it, and letting go stops.
TEST_P(HeldInput, WalksRelativeToTheCameraAndStopsOnRelease) {
    const HeldRow& row = GetParam();
    for (uint32_t key : row.keys)
        Key(key, true);
    m_env.Run([&] {
        if (row.buttons & 1)
            GmWalkBeginButtonWalk();
        GmWalkSetMouseButtons(row.buttons, 1);
    });
    Frames(1);
    const std::vector<Words> sent = Take();
    ASSERT_EQ(1u, Count(sent, 61));
    const Vec2 d = Direction(*Last(sent, 61));
    EXPECT_NEAR(row.direction.x, d.x, 0.01f);
    EXPECT_NEAR(row.direction.y, d.y, 0.01f);
    EXPECT_NEAR(768.0f, Length(*Last(sent, 61)), 2.0f);
    for (uint32_t key : row.keys)
        Key(key, false);
    m_env.Run([] {
        GmWalkLeftButtonUp();
        GmWalkSetMouseButtons(0, 0);
    });
    Frames(1);
    const std::vector<Words> after = Take();
    EXPECT_EQ(0u, Count(after, 61));
    EXPECT_EQ(1u, Count(after, 71));
}

const float R = 0.70710678f;
INSTANTIATE_TEST_SUITE_P(
    Walk, HeldInput,
    ::testing::Values(
        HeldRow{"Forward", {GMWALK_KEY_FORWARD}, 0, {0, 1}},
        HeldRow{"Backward", {GMWALK_KEY_BACKWARD}, 0, {0, -1}},
        HeldRow{"StrafeRight", {GMWALK_KEY_STRAFE_RIGHT}, 0, {1, 0}},
        HeldRow{"StrafeLeft", {GMWALK_KEY_STRAFE_LEFT}, 0, {-1, 0}},
        HeldRow{"ForwardRight", {GMWALK_KEY_FORWARD, GMWALK_KEY_STRAFE_RIGHT}, 0, {0.4472136f, 0.8944272f}},
        HeldRow{"BackwardRight", {GMWALK_KEY_BACKWARD, GMWALK_KEY_STRAFE_RIGHT}, 0, {R, -R}},
        HeldRow{"RightButtonTurnsTurnKeysIntoStrafe", {GMWALK_KEY_TURN_RIGHT}, 4, {1, 0}},
        HeldRow{"BothButtons", {}, 5, {0, 1}}),
    [](const ::testing::TestParamInfo<HeldRow>& info) { return std::string(info.param.name); });

// Holding forward for 10 s: one message to start, then one each time the character comes within
// 256 of its target 768 ahead (every 512 walked), never one per frame.
TEST_F(CWalkLinkTest, WalkingRationedAtServer) {
    const AgentPosition start = HeroPosition();
    Key(GMWALK_KEY_FORWARD, true);
    Frames(625);
    const AgentPosition end = HeroPosition();
    const std::vector<Words> sent = Take();
    const float walked = end.y - start.y;
    EXPECT_GT(walked, 1000.0f);
    const double expected = 1.0 + std::floor(walked / 512.0f);
    EXPECT_NEAR(expected, double(Count(sent, 61)), 1.0) << walked;
    EXPECT_EQ(0u, Count(sent, 71));
    Key(GMWALK_KEY_FORWARD, false);
    Frames(1);
    EXPECT_EQ(1u, Count(Take(), 71));
}

struct TapRow {
    const char* name;
    uint32_t key;
    uint32_t gapMs;    // between the first release and the second press
    uint32_t buttons;  // held mouse buttons
    bool walksOn;      // still walking after both releases (autorun)
    float stepLength;  // length of the second press's 61 (2 for a turn-around), 0 none
    float stepY;       // its direction's y
    uint32_t stops;    // messages 71 after the second release
};

class DoubleTap : public CWalkLinkTest, public ::testing::WithParamInterface<TapRow> {};

TEST_P(DoubleTap, SecondPressWithinTheTimer) {
    const TapRow& row = GetParam();
    m_env.Run([&] {
        GmWalkEnableDoubleTap(1);
        GmWalkSetMouseButtons(row.buttons, 1);
    });
    Key(row.key, true);
    Frames(1, 10);
    Key(row.key, false);
    Frames(1, row.gapMs - 10);
    Take();
    Key(row.key, true);
    Frames(1, 10);
    const std::vector<Words> second = Take();
    Key(row.key, false);
    const AgentPosition released = HeroPosition();
    Frames(20);
    const std::vector<Words> after = Take();
    const AgentPosition later = HeroPosition();
    const float moved = std::hypot(later.x - released.x, later.y - released.y);
    if (row.walksOn)
        EXPECT_GT(moved, 30.0f);
    else
        EXPECT_LT(moved, 5.0f);
    if (row.stepLength == 0.0f) {
        EXPECT_EQ(0u, Count(second, 61));
    } else {
        ASSERT_TRUE(Last(second, 61));
        EXPECT_NEAR(row.stepLength, Length(*Last(second, 61)), row.stepLength * 0.01f);
        EXPECT_NEAR(row.stepY, Direction(*Last(second, 61)).y, 0.01f);
    }
    EXPECT_EQ(row.stops, Count(after, 71));
    m_env.Run([] { GmWalkEnableDoubleTap(0); });
}

INSTANTIATE_TEST_SUITE_P(
    Walk, DoubleTap,
    ::testing::Values(
        // The second press within 0.2 s switches autorun on, and its release keeps it walking.
        TapRow{"ForwardAt190", GMWALK_KEY_FORWARD, 190, 0, true, 768, 1, 0},
        TapRow{"ForwardAt210", GMWALK_KEY_FORWARD, 210, 0, false, 768, 1, 1},
        // Backward twice turns around: a 2-unit step away from the camera's look (toward -y).
        TapRow{"BackwardAt190", GMWALK_KEY_BACKWARD, 190, 0, false, 2, -1, 0},
        TapRow{"BackwardAt210", GMWALK_KEY_BACKWARD, 210, 0, false, 768, -1, 1},
        // With a mouse button held the second press only cancels the timer.
        TapRow{"BackwardAt190WithAButton", GMWALK_KEY_BACKWARD, 190, 2, false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<TapRow>& info) { return std::string(info.param.name); });

// Turning while walking ramps up over a second; a turn begun standing has the full rate.
TEST_F(CWalkLinkTest, TurnRampWhileWalkingAndFullRateStanding) {
    auto facingAngle = [&] {
        float f[2] = {};
        m_env.Run([&] { CharCliControlledGetFacing(f); });
        return std::atan2(f[1], f[0]);
    };
    const float rate = 2.094395160675049f * 0.1f;  // a full-rate turn over one 100 ms frame
    Key(GMWALK_KEY_FORWARD, true);
    Frames(1);
    Key(GMWALK_KEY_TURN_LEFT, true);
    // The ramp holds the turn's time before each frame: 0.4, 0.6, 0.9 and 1.1 s give the steps.
    const struct {
        uint32_t frame;
        float factor;
    } kSteps[] = {{4, 0.425f}, {6, 0.565f}, {9, 0.752f}, {11, 1.0f}};
    uint32_t frame = 0;
    for (const auto& step : kSteps) {
        while (frame < step.frame) {
            Frames(1, 100);
            ++frame;
        }
        const float before = facingAngle();
        Frames(1, 100);
        ++frame;
        EXPECT_NEAR(step.factor * rate, GmCamWrapAngle(facingAngle() - before), 0.002f) << step.frame;
    }
    Key(GMWALK_KEY_FORWARD, false);
    Key(GMWALK_KEY_TURN_LEFT, false);
    Frames(30, 100);
    Key(GMWALK_KEY_TURN_LEFT, true);
    const float before = facingAngle();
    Frames(1, 100);
    EXPECT_NEAR(rate, GmCamWrapAngle(facingAngle() - before), 0.002f);
}

// While suspended the held keys are recorded, but nothing is sent or turned.
TEST_F(CWalkLinkTest, SuspendedInputRecordsButSendsNothing) {
    Key(GMWALK_KEY_FORWARD, true);
    m_env.Run([] { GmWalkSuspend(); });
    Frames(10);
    const std::vector<Words> sent = Take();
    EXPECT_EQ(0u, Count(sent, 61));
    // The next key press wakes the input up: the keys held now go out as a change.
    Key(GMWALK_KEY_STRAFE_RIGHT, true);
    Frames(1);
    EXPECT_EQ(1u, Count(Take(), 61));
}

// The stick walks where the camera looks, sends at most every 100 ms, and its release faces the
// camera and stops.
TEST_F(CWalkLinkTest, StickWalksAlongTheCameraRationedAndStopsOnRelease) {
    m_env.Run([] { GmWalkSetStick(Vec2{1, 0}); });
    Frames(63);  // about 1 s
    std::vector<Words> sent = Take();
    ASSERT_GE(Count(sent, 61), 5u);
    EXPECT_LE(Count(sent, 61), 11u);
    // Right on the stick is right of the look (+y): +x.
    EXPECT_NEAR(1.0f, Direction(*Last(sent, 61)).x, 0.01f);
    m_env.Run([] {
        LookAlong(1, 0);
        GmWalkSetStick(Vec2{0, 0});
    });
    Frames(1);
    sent = Take();
    EXPECT_EQ(1u, Count(sent, 71));
    float f[2] = {};
    m_env.Run([&] { CharCliControlledGetFacing(f); });
    EXPECT_NEAR(1.0f, f[0], 0.01f);
    EXPECT_NEAR(0.0f, f[1], 0.01f);
}

// Pulling the stick back past the cancel angle ends autorun; pushing it sideways does not. What
// autorun left shows in the direction a strafe key then walks.
struct StickRow {
    const char* name;
    Vec2 stick;
    bool autorunAfter;
};
class StickAutorun : public CWalkLinkTest, public ::testing::WithParamInterface<StickRow> {};

TEST_P(StickAutorun, StrafeAfterTheStick) {
    Key(GMWALK_KEY_AUTORUN, true);
    Frames(1);
    m_env.Run([&] { GmWalkSetStick(GetParam().stick); });
    Frames(2);
    m_env.Run([] { GmWalkSetStick(Vec2{0, 0}); });
    Frames(2);
    Take();
    Key(GMWALK_KEY_STRAFE_RIGHT, true);
    Frames(1);
    const std::vector<Words> sent = Take();
    ASSERT_TRUE(Last(sent, 61));
    const Vec2 d = Direction(*Last(sent, 61));
    EXPECT_NEAR(GetParam().autorunAfter ? 0.4472136f : 1.0f, d.x, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Walk, StickAutorun,
                         ::testing::Values(StickRow{"Sideways", {1, 0}, true},
                                           StickRow{"PulledBack", {0.1f, -0.9f}, false}),
                         [](const ::testing::TestParamInfo<StickRow>& info) {
                             return std::string(info.param.name);
                         });

// The autorun key toggles walking on and off.
TEST_F(CWalkLinkTest, AutorunKeyToggles) {
    Key(GMWALK_KEY_AUTORUN, true);
    Frames(1);
    std::vector<Words> sent = Take();
    ASSERT_EQ(1u, Count(sent, 61));
    EXPECT_NEAR(1.0f, Direction(*Last(sent, 61)).y, 0.01f);
    Key(GMWALK_KEY_AUTORUN, false);
    Frames(10);
    EXPECT_EQ(0u, Count(Take(), 71));
    Key(GMWALK_KEY_AUTORUN, true);
    Frames(1);
    EXPECT_EQ(1u, Count(Take(), 71));
}

// A click on the ground walks to the hit point; a click on the sky sends nothing but the held
// button walks toward the cursor once it moves onto the ground, after 750 ms and then at most every
// 100 ms; releasing it stops.
TEST_F(CWalkLinkTest, ClicksAndTheHeldLeftButton) {
    m_env.Run([] {
        ViewAlong(0, 1);
        GmWalkClickGround(Vec2{0, 0});
    });
    std::vector<Words> sent = Take();
    ASSERT_EQ(1u, Count(sent, 62));
    EXPECT_NEAR(HERO_X, Float((*Last(sent, 62))[1]), 1.0f);
    EXPECT_GT(HERO_Y, Float((*Last(sent, 62))[2]));
    m_env.Run([] {
        GmWalkLeftButtonUp();
        GmWalkSetMouseButtons(0, 0);
        GmWalkClickGround(Vec2{0, 5});
    });
    Frames(1);
    EXPECT_EQ(0u, Count(Take(), 62));
    m_env.Run([] { GmWalkMouseMove(Vec2{0, 0.5f}); });
    Frames(40);  // 640 ms
    EXPECT_EQ(0u, Count(Take(), 61));
    Frames(10);  // past 750 ms
    sent = Take();
    ASSERT_GE(Count(sent, 61), 1u);
    EXPECT_GT(Direction(*Last(sent, 61)).y, 0.9f);
    Frames(63);  // about 1 s more
    EXPECT_LE(Count(Take(), 61), 11u);
    m_env.Run([] {
        GmWalkLeftButtonUp();
        GmWalkSetMouseButtons(0, 0);
    });
    Frames(1);
    EXPECT_EQ(1u, Count(Take(), 71));
}

// Input before the camera's first view walks along the character's own facing and turns nothing
// toward the camera.
TEST_F(CWalkLinkTest, InputBeforeTheCamerasFirstView) {
    float facing[2] = {};
    m_env.Run([&] {
        GmCamGetState()->viewAngle.current = 0.0f;
        CharCliControlledGetFacing(facing);
    });
    Key(GMWALK_KEY_FORWARD, true);
    Frames(1);
    std::vector<Words> sent = Take();
    ASSERT_TRUE(Last(sent, 61));
    Vec2 d = Direction(*Last(sent, 61));
    EXPECT_NEAR(facing[0], d.x, 0.01f);
    EXPECT_NEAR(facing[1], d.y, 0.01f);
    Key(GMWALK_KEY_FORWARD, false);
    Frames(1);
    // Up on the stick without a look is along the map's x axis.
    m_env.Run([] { GmWalkSetStick(Vec2{0, 1}); });
    Frames(1);
    sent = Take();
    ASSERT_TRUE(Last(sent, 61));
    d = Direction(*Last(sent, 61));
    EXPECT_NEAR(1.0f, d.x, 0.01f);
    m_env.Run([] { GmWalkSetStick(Vec2{0, 0}); });
    Frames(1);
    EXPECT_EQ(1u, Count(Take(), 71));
}

// Held on the ground right under the character, the left button has no direction to walk: nothing
// goes out and the character stays.
TEST_F(CWalkLinkTest, HoldOnTheCharactersOwnSpotWalksNowhere) {
    m_env.Run([] {
        LookAlong(0, 1);
        const Vec3 eye{HERO_X, HERO_Y, -300};
        const Vec3 target{HERO_X, HERO_Y, 0};
        const Vec3 up{0, 1, 0};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        Vec3 n{}, f{};
        GrTransformScreenToWorld(&n, 0, 0, false);
        GrTransformScreenToWorld(&f, 0, 0, true);
        ASSERT_EQ(HERO_X, n.x);
        ASSERT_EQ(HERO_Y, n.y);
        ASSERT_EQ(HERO_X, f.x);
        ASSERT_EQ(HERO_Y, f.y);
        GmWalkClickGround(Vec2{0, 0});
    });
    Frames(60);
    const std::vector<Words> sent = Take();
    EXPECT_EQ(0u, Count(sent, 61));
    const AgentPosition p = HeroPosition();
    EXPECT_NEAR(HERO_X, p.x, 0.5f);
    EXPECT_NEAR(HERO_Y, p.y, 0.5f);
}

}  // namespace GmWalkTesting

namespace GmWalkTesting {

// The game master's move to the cursor asks the server for the point a click there would walk to;
// the sky, or no character, asks for nothing.
TEST_F(CWalkLinkTest, GameMasterMovesToTheGroundUnderTheCursor) {
    m_env.Run([] {
        ViewAlong(0, 1);
        GmWalkGotoCursor(Vec2{0, 5});
    });
    EXPECT_TRUE(Take().empty());
    m_env.Run([] {
        GmWalkGotoCursor(Vec2{0, 0});
        GmWalkClickGround(Vec2{0, 0});
    });
    const std::vector<Words> sent = Take();
    ASSERT_EQ(1u, Count(sent, 72));
    ASSERT_EQ(1u, Count(sent, 62));
    const Words& asked = *Last(sent, 72);
    const Words& walked = *Last(sent, 62);
    EXPECT_EQ(walked[1], asked[1]);
    EXPECT_EQ(walked[2], asked[2]);
    m_env.Run([] {
        GmWalkLeftButtonUp();
        GmWalkSetMouseButtons(0, 0);
        GmWalkSetPlayer(0);
        GmWalkGotoCursor(Vec2{0, 0});
    });
    EXPECT_EQ(0u, Count(Take(), 72));
}

// The game master's steps through the map's mission starts of type 1 ask for each start's point;
// without a character nothing is asked.
TEST_F(CWalkLinkTest, GameMasterMovesToTheMissionStarts) {
    std::vector<Words> expected;
    m_env.Run([&] {
        for (uint32_t i = 0; i < MapGetMissionStartCount(1); ++i) {
            float x = 0, y = 0;
            ASSERT_TRUE(MapGetMissionStartPoint(1, i, &x, &y));
            expected.push_back({72, FloatWord(x), FloatWord(y)});
            GmWalkGotoMissionStart(i);
        }
    });
    ASSERT_FALSE(expected.empty());
    std::vector<Words> sent = Take();
    for (Words& m : sent)
        m.resize(std::min<size_t>(m.size(), 3));
    EXPECT_EQ(expected, sent);
    m_env.Run([] {
        GmWalkSetPlayer(0);
        GmWalkGotoMissionStart(0);
    });
    EXPECT_TRUE(Take().empty());
}

}  // namespace GmWalkTesting
