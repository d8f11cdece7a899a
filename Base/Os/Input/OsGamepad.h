// Gamepads, read from the system's game controllers in the program's own record: sticks with a
// radial dead zone, triggers on 0..1 and the buttons in the program's bit order.
#pragma once

#include <cstdint>

struct OsGamepadState {
    float leftX, leftY;  // -1..1, up and right positive, 0 inside the dead zone
    float rightX, rightY;
    float leftTrigger;  // 0..1
    float rightTrigger;
    uint32_t buttons;  // OS_PAD_* bits
};

constexpr uint32_t OS_INPUT_MAX_GAMEPADS = 4;

enum : uint32_t {
    OS_PAD_A = 1u << 1,
    OS_PAD_B = 1u << 2,
    OS_PAD_X = 1u << 3,
    OS_PAD_Y = 1u << 4,
    OS_PAD_START = 1u << 5,
    OS_PAD_BACK = 1u << 6,
    OS_PAD_LEFT_SHOULDER = 1u << 7,
    OS_PAD_RIGHT_SHOULDER = 1u << 8,
    OS_PAD_LEFT_TRIGGER = 1u << 9,  // the trigger is not at rest
    OS_PAD_RIGHT_TRIGGER = 1u << 10,
    OS_PAD_LEFT_STICK = 1u << 11,
    OS_PAD_RIGHT_STICK = 1u << 12,
    OS_PAD_DOWN = 1u << 13,
    OS_PAD_LEFT = 1u << 14,
    OS_PAD_UP = 1u << 15,
    OS_PAD_RIGHT = 1u << 16,
};

// False when game controllers are unavailable or no pad sits in that slot. A pad takes the lowest
// free slot when it is plugged in and keeps it until it is unplugged. The pads are read afresh at
// the start of each pass over the slots (a slot at or below the one read last); the later slots
// of a pass give the pads as they were then.
bool OsInputGetGamepad(uint32_t index, OsGamepadState* state);
// The button pictures a pad takes: 2 for the face-symbol pads, 1 for the lettered ones, 0 when
// no pad sits in that slot.
uint32_t OsInputGetGamepadFamily(uint32_t index);
// 2 when game controllers can be read, else 1.
uint32_t OsInputGamepadSupport(uint32_t index);
// A stick's raw position (-32768..32767 per axis, up positive) through the dead zone.
void OsInputShapeStick(int32_t rawX, int32_t rawY, float* x, float* y);
