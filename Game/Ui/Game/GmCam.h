// The game camera: the one process-wide camera that decides, every frame, where the world is seen
// from (an eye, a look-at point and a view angle). The game view ticks it once per rendered frame
// and forwards pointer, key, stick and world events to it; the map, compass, walk and observer code
// read it through GmCamGetView and GmCamGetTargetOffset.
//
// One controller is active at a time, chosen by a table of mode requests (GmCamSetModeRequest);
// every controller moves the camera through the same motion solver, which eases the angles and
// distance, tilts over terrain that would block the view, keeps the eye above the ground and out of
// walls, and smooths the resulting points. World coordinates are {x, y, z} with z growing downward;
// angles are radians, a yaw a meaning the direction (cos a, sin a); elapsed times are seconds.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"

#include <cstdint>

struct CharBuffTarget;

// ---- Mode requests: indexes of the request table ----
constexpr uint32_t GMCAM_REQUESTS = 11;
enum : uint32_t {
    GMCAM_REQUEST_CINEMATIC = 0,
    GMCAM_REQUEST_DEAD = 1,
    GMCAM_REQUEST_FREE_FLY = 2,
    GMCAM_REQUEST_AIM = 3,
    GMCAM_REQUEST_MOVE_FOLLOW = 4,
    GMCAM_REQUEST_POINTER = 5,  // stored only
    GMCAM_REQUEST_FACING_FOLLOW = 6,
    GMCAM_REQUEST_OBSERVE = 7,
    GMCAM_REQUEST_OBSERVER_AUTO = 8,
    GMCAM_REQUEST_OUTPOST = 9,  // stored only
    GMCAM_REQUEST_PAIR_VIEW = 10,
};

// ---- Controller kinds ----
enum GmCamKind : uint32_t {
    GMCAM_KIND_FOLLOW = 0,
    GMCAM_KIND_CINEMATIC = 1,
    GMCAM_KIND_ORBIT = 2,
    GMCAM_KIND_FREE_FLY = 3,
    GMCAM_KIND_AIM = 4,
    GMCAM_KIND_MOVE_FOLLOW = 5,
    GMCAM_KIND_FACING_FOLLOW = 6,
    GMCAM_KIND_OBSERVE = 7,
    GMCAM_KIND_BATTLE = 8,
    GMCAM_KIND_PAIR = 9,
};

// ---- Input kind bits of GmCamInput ----
constexpr uint32_t GMCAM_INPUT_ZOOM = 0x02;    // y zooms, positive in
constexpr uint32_t GMCAM_INPUT_ROTATE = 0x04;  // x turns the yaw, y the pitch

// ---- The tick and the view ----
// Outputs are written only when a controller produced a view this frame.
void GmCamUpdate(float elapsed, Vec3* eye, Vec3* lookAt, float* viewAngle);
// The current view (with shake and look-behind); the three pointers must not be null.
void GmCamGetView(Vec3* position, Vec3* target, float* fov);
// Look-at minus eye of the current view.
Vec3* GmCamGetTargetOffset(Vec3* out, uint32_t honourLookBehind);
// Where a camera 400 away at the persistent pitch would look at a ground point from (pure).
void GmCamGetPointView(const Vec2& ground, float heading, Vec3* eye, Vec3* lookAt);

// ---- What the camera looks at ----
void GmCamFollowAgent(AgentId agent);
void GmCamLookAtMarker(uint32_t markerId);
void GmCamOnAgentRemoved(AgentId agent);
// A new target (neither 0, the followed agent nor the current target) is taken; anything else
// clears the target.
void GmCamSetTarget(AgentId agent);

// ---- Modes ----
void GmCamSetModeRequest(uint32_t index, uint32_t value);
uint32_t GmCamGetModeRequest(uint32_t index);
uint32_t GmCamModeRequested(uint32_t index);
// Clears every request and resets the camera; no controller exists until the next rebuild.
void GmCamReset();
// Ignored while free flight is requested, unless it switches look-behind off.
void GmCamSetLookBehind(uint32_t on);
void GmCamSetFreeLook(uint32_t on);
uint32_t GmCamIsFreeLook();
void GmCamSetInvertY(uint32_t on);

// ---- Input ----
// The continuous turn input (gamepad stick), applied every tick scaled by the frame's time.
void GmCamSetTurnInput(const Vec2& turn);
void GmCamInput(uint32_t kindBits, const Vec2& input);
// Positive steps zoom in.
void GmCamZoomSteps(float steps);
void GmCamSetAimInput(const Vec2& aim);
void GmCamRestartMoveTimer();
void GmCamRestartActionTimer();
void GmCamRestartSelectTimer();
void GmCamSetViewAngle(float degrees);
// Raised to 0.001 when smaller.
void GmCamSetTurnRate(float rate);

// ---- Shake ----
void GmCamShake(float amplitude, float seconds);
void GmCamShakeSmooth(float amplitude, float period, float seconds);

// ---- Buffs of the controlled character ----
void GmCamAddBuff(const CharBuffTarget& buff);
// An id not in the table changes nothing.
void GmCamRemoveBuff(uint32_t buffId);

// ---- Free flight ----
// Frame key codes of the free-fly keys, in registration order.
enum : uint32_t {
    GMCAM_FLY_KEY_ALT = 0,
    GMCAM_FLY_KEY_MINUS = 7,
    GMCAM_FLY_KEY_EQUALS = 8,
    GMCAM_FLY_KEY_PAGE_DOWN = 26,
    GMCAM_FLY_KEY_PAGE_UP = 27,
    GMCAM_FLY_KEY_2 = 50,
    GMCAM_FLY_KEY_A = 65,
    GMCAM_FLY_KEY_D = 68,
    GMCAM_FLY_KEY_E = 69,
    GMCAM_FLY_KEY_Q = 81,
    GMCAM_FLY_KEY_S = 83,
    GMCAM_FLY_KEY_W = 87,
    GMCAM_FLY_KEY_Z = 90,
};
void GmCamRegisterFlyKeys(uint32_t frame);
// Handled is set to 1 for every free-fly key but Alt; other keys are left alone.
void GmCamFlyKeyDown(uint32_t key, uint32_t* handled);
void GmCamFlyKeyUp(uint32_t key, uint32_t* handled);

// ---- Angle helper ----
// Into [-pi, pi] (values beyond 3 pi are first reduced by the remainder of division by 2 pi).
float GmCamWrapAngle(float x);
