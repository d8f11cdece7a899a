// Walking input: turns the player's movement keys, the mouse (a click on the ground, holding the
// left button, left and right together) and the walk stick into movement of the controlled
// character. It has no window: the game view's frame procedure calls these from its frame and game
// UI messages. Its outputs are the character client's movement commands (rationed: a direction is
// re-sent only when the input changes, the target comes near or the direction drifts), the agent
// view's click marker and stick hint, and the camera's walking requests (aim, move follow, facing
// follow).
//
// Main thread only; one process-wide state.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Key-binding actions the walking input handles.
enum : uint32_t {
    GMWALK_KEY_STRAFE_LEFT = 145,
    GMWALK_KEY_STRAFE_RIGHT = 146,
    GMWALK_KEY_TURN_LEFT = 162,
    GMWALK_KEY_TURN_RIGHT = 163,
    GMWALK_KEY_BACKWARD = 172,
    GMWALK_KEY_FORWARD = 173,
    GMWALK_KEY_TURN_AROUND = 177,
    GMWALK_KEY_AUTORUN = 183,
};
// The flag preference that switches double tapping on ("CheckWalkDoubleTap").
constexpr uint32_t GMWALK_PREF_DOUBLE_TAP = 66;

// Registers the eight walking keys on the game view frame.
void GmWalkRegisterKeys(HFrame frame);
// Clears the input, then follows the player's controlled character (0: none; every operation
// that needs the character then does nothing).
void GmWalkSetPlayer(uint32_t playerId);
// Clears the input, the options and the player.
void GmWalkReset();
void GmWalkEnableDoubleTap(uint32_t on);
// handled is set to 1 when the key is one of the walking keys, else 0.
void GmWalkKeyDown(uint32_t action, uint32_t* handled);
void GmWalkKeyUp(uint32_t action, uint32_t* handled);
// The per-frame step with the frame's elapsed seconds.
void GmWalkUpdate(float seconds);
// The walk stick (x right, y up); (0, 0) at rest.
void GmWalkSetStick(const Vec2& stick);
// The ground under a screen point (false: none, or no map).
bool GmWalkGroundPoint(const Vec2& screenPoint, Vec3* hit);
// A left click on the ground at a screen point: walks there. Returns 0.
uint32_t GmWalkClickGround(const Vec2& screenPoint);
// The left button went down while another button is held.
void GmWalkBeginButtonWalk();
// After every mouse button change: mask of held buttons (1 << button), pressed 1 or 0.
void GmWalkSetMouseButtons(uint32_t mask, uint32_t pressed);
void GmWalkMouseMove(const Vec2& screenPoint);
// Before GmWalkSetMouseButtons when the left button goes up.
void GmWalkLeftButtonUp();
// The character client stopped the controlled character's move.
void GmWalkSuspend();
void GmWalkCancelAutorun();
// Walks to a position (core actions); the keyboard input stays suspended until the next key.
void GmWalkMoveToPosition(const AgentPosition& target);
// Game-master moves: to the ground under a screen point, to a mission start point of type 1.
void GmWalkGotoCursor(const Vec2& screenPoint);
void GmWalkGotoMissionStart(uint32_t index);

// Tests: the state as at start-up (GmWalkReset keeps the last target and values on purpose).
void IGmWalkResetForTest();
// Tests: the player followed and whether double tapping is on.
uint32_t IGmWalkGetPlayerForTest();
bool IGmWalkDoubleTapForTest();
