// Gamepads over the system's game controllers, fed by virtual joysticks; the stick's dead zone;
// the computer and user names.
#include "Base/Os/Input/OsGamepad.h"
#include "Base/Os/Input/OsName.h"

#include "Testing/SdlInput.h"
#include "Testing/Testing.h"

#include <SDL.h>
#include <pwd.h>
#include <unistd.h>
#include <cmath>
#include <string>

namespace {

TEST(OsGamepadStick, DeadZoneAndRescale) {
    const struct {
        int32_t rawX, rawY;
        float x, y;
        float tolerance;
    } cases[] = {
        {0, 0, 0.0f, 0.0f, 0.0f},     // at rest: inside the dead zone
        {-1, -1, 0.0f, 0.0f, 0.0f},   // as far below as 0 is above
        {7000, 0, 0.0f, 0.0f, 0.0f},  // 0.21: still inside
        // Full travel: about 1, as the table square root of 1 comes out 0.4 % high.
        {32767, 0, 1.0f, 0.0f, 0.005f},
        {-32768, 0, -1.0f, 0.0f, 0.005f},
        {0, 32767, 0.0f, 1.0f, 0.005f},
        {9830, 0, 0.079f, 0.0f, 0.005f},        // 30 % of the travel
        {23170, 23170, 0.707f, 0.707f, 0.01f},  // the diagonal keeps its direction
        {32767, 32767, 0.707f, 0.707f, 0.01f},  // beyond the circle: length 1
    };
    for (const auto& c : cases) {
        float x = 9, y = 9;
        OsInputShapeStick(c.rawX, c.rawY, &x, &y);
        EXPECT_NEAR(c.x, x, c.tolerance) << c.rawX << ", " << c.rawY;
        EXPECT_NEAR(c.y, y, c.tolerance) << c.rawX << ", " << c.rawY;
        EXPECT_LE(std::fabs(x), 1.0f);
        EXPECT_LE(std::fabs(y), 1.0f);
    }
}

TEST(OsGamepadStick, IndexPastTheLastPadAsserts) {
    OsGamepadState state;
    EXPECT_ASSERT(OsInputGetGamepad(OS_INPUT_MAX_GAMEPADS, &state), "index < OS_INPUT_MAX_GAMEPADS");
    EXPECT_ASSERT(OsInputGamepadSupport(OS_INPUT_MAX_GAMEPADS), "index < OS_INPUT_MAX_GAMEPADS");
}

using Testing::VirtualPad;

class OsGamepad : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the virtual pads of the test, whatever the machine has plugged in.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(2u, OsInputGamepadSupport(0)) << SDL_GetError();
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK));
        OsGamepadState state;
        for (uint32_t pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad) {
            if (OsInputGetGamepad(pad, &state))
                GTEST_SKIP() << "a real pad is plugged in";
        }
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }
};

// A pad without face symbols takes the lettered pictures; an empty slot has no family.
TEST_F(OsGamepad, APadsFamilyIsTheLetteredOneAndAnEmptySlotHasNone) {
    EXPECT_EQ(0u, OsInputGetGamepadFamily(0));
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok()) << SDL_GetError();
    EXPECT_EQ(1u, OsInputGetGamepadFamily(0));
    EXPECT_EQ(0u, OsInputGetGamepadFamily(1));
    EXPECT_ASSERT(OsInputGetGamepadFamily(OS_INPUT_MAX_GAMEPADS), "index < OS_INPUT_MAX_GAMEPADS");
}

TEST_F(OsGamepad, VirtualPadReadsInTheProgramsOrder) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok()) << SDL_GetError();
    OsGamepadState state;
    ASSERT_TRUE(OsInputGetGamepad(0, &state));
    EXPECT_EQ(0.0f, state.leftX);
    EXPECT_EQ(0.0f, state.leftY);
    EXPECT_EQ(0.0f, state.leftTrigger);
    EXPECT_EQ(0u, state.buttons);
    EXPECT_FALSE(OsInputGetGamepad(1, &state));

    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);       // pushed up
    pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 129);  // the smallest step of XInput's 0..255 trigger scale
    pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    ASSERT_TRUE(OsInputGetGamepad(0, &state));
    EXPECT_NEAR(1.0f, state.leftX, 0.005f);
    EXPECT_NEAR(0.0f, state.leftY, 0.001f);
    EXPECT_NEAR(0.0f, state.rightX, 0.001f);
    EXPECT_NEAR(1.0f, state.rightY, 0.005f);
    EXPECT_FLOAT_EQ(1.0f / 255.0f, state.leftTrigger);
    EXPECT_FLOAT_EQ(1.0f, state.rightTrigger);
    EXPECT_EQ(OS_PAD_A | OS_PAD_START | OS_PAD_RIGHT_SHOULDER | OS_PAD_LEFT | OS_PAD_LEFT_TRIGGER |
                  OS_PAD_RIGHT_TRIGGER,
              state.buttons);

    pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 50);  // rounds to 0: no bit
    ASSERT_TRUE(OsInputGetGamepad(0, &state));
    EXPECT_EQ(0.0f, state.leftTrigger);
    EXPECT_FALSE(state.buttons & OS_PAD_LEFT_TRIGGER);
}

TEST_F(OsGamepad, PadsKeepTheirSlotsUntilUnplugged) {
    OsGamepadState state;
    auto* first = new VirtualPad;
    VirtualPad second;
    ASSERT_TRUE(first->Ok() && second.Ok());
    second.Button(SDL_CONTROLLER_BUTTON_B, true);
    ASSERT_TRUE(OsInputGetGamepad(0, &state));
    EXPECT_EQ(0u, state.buttons);
    ASSERT_TRUE(OsInputGetGamepad(1, &state));
    EXPECT_EQ(OS_PAD_B, state.buttons);
    delete first;
    EXPECT_FALSE(OsInputGetGamepad(0, &state));
    ASSERT_TRUE(OsInputGetGamepad(1, &state));
    EXPECT_EQ(OS_PAD_B, state.buttons);
    VirtualPad third;
    third.Button(SDL_CONTROLLER_BUTTON_Y, true);
    ASSERT_TRUE(OsInputGetGamepad(0, &state));
    EXPECT_EQ(OS_PAD_Y, state.buttons);
}

// Passes with no pad plugged in look over the devices only now and then, yet a pad plugged in
// after many of them is read at the next pass, and one unplugged is gone at the next.
TEST_F(OsGamepad, APadPluggedInAfterPassesWithoutOneIsReadAtTheNextPass) {
    OsGamepadState state;
    for (uint32_t pass = 0; pass < 200; ++pass)
        for (uint32_t pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad)
            ASSERT_FALSE(OsInputGetGamepad(pad, &state));
    auto* pad = new VirtualPad;
    ASSERT_TRUE(pad->Ok()) << SDL_GetError();
    pad->Button(SDL_CONTROLLER_BUTTON_X, true);
    ASSERT_TRUE(OsInputGetGamepad(0, &state));
    EXPECT_EQ(OS_PAD_X, state.buttons);
    delete pad;
    EXPECT_FALSE(OsInputGetGamepad(0, &state));
    for (uint32_t pass = 0; pass < 50; ++pass)
        EXPECT_FALSE(OsInputGetGamepad(0, &state));
    VirtualPad again;
    ASSERT_TRUE(again.Ok()) << SDL_GetError();
    EXPECT_TRUE(OsInputGetGamepad(0, &state));
}

TEST_F(OsGamepad, EachPassOverTheSlotsReadsThePadsAtOneMoment) {
    OsGamepadState state;
    VirtualPad first;
    ASSERT_TRUE(first.Ok());
    ASSERT_TRUE(OsInputGetGamepad(0, &state));
    VirtualPad second;
    ASSERT_TRUE(second.Ok());
    first.Button(SDL_CONTROLLER_BUTTON_A, true);
    // The rest of the pass: as the pads were at its start.
    EXPECT_FALSE(OsInputGetGamepad(1, &state));
    // A new pass, from any slot at or below the last one read.
    ASSERT_TRUE(OsInputGetGamepad(1, &state));
    ASSERT_TRUE(OsInputGetGamepad(0, &state));
    EXPECT_EQ(OS_PAD_A, state.buttons);
}

TEST(OsName, ComputerNameIsTheHostNameCutTo15) {
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    std::string expected(host);
    if (expected.size() > 15)
        expected.resize(15);
    char16_t name[64];
    OsGetComputerName(64, name);
    EXPECT_EQ(std::u16string(expected.begin(), expected.end()), std::u16string(name));
    char16_t small[4];
    OsGetComputerName(4, small);
    EXPECT_EQ(std::u16string(name).substr(0, 3), std::u16string(small));
}

TEST(OsName, UserNameComesFromThePasswordDatabase) {
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(nullptr, entry);
    const std::string expected(entry->pw_name);
    char16_t name[300];
    OsGetUserName(300, name);
    EXPECT_EQ(std::u16string(expected.begin(), expected.end()), std::u16string(name));
}

}  // namespace
