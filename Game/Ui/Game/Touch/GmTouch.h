// The touch layout's controls of the game view: the camera swipe zone (one finger: a tap or a swipe
// that turns the camera) and the virtual joystick (a movement stick shown where a press begins).
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Camera swipe zone ----
// Notifications to the parent; each record is a GmSwipeRecord.
enum : uint32_t {
    GM_SWIPE_NOTIFY_DOWN = 7,      // the point where the finger went down
    GM_SWIPE_NOTIFY_TAP = 8,       // the start point
    GM_SWIPE_NOTIFY_DRAG = 9,      // the current point when by moving, the start point when by holding
    GM_SWIPE_NOTIFY_DELTA = 10,    // the processed movement times the scales
    GM_SWIPE_NOTIFY_RELEASE = 11,  // the start point
};
struct GmSwipeRecord {
    uint32_t touchId;
    float x;
    float y;
};
enum : uint32_t {
    GM_SWIPE_MSG_SCALES = 86,     // a GmSwipeConfig of which only the scales count; the ramp is turned off
    GM_SWIPE_MSG_CONFIGURE = 87,  // a GmSwipeConfig
};
struct GmSwipeConfig {
    CtlPanSettings pan;
    float scaleX;
    float scaleY;
};
uint32_t GmCameraSwipeZoneProc(const FrameMsgHdr& hdr, void* data, void* out);
void GmCameraSwipeZoneConfigure(HFrame zone, const CtlPanSettings& pan, float scaleX, float scaleY);

// ---- Virtual joystick ----
struct GmJoystickResponse {
    uint32_t mode;  // 1: the knob times its length to the exponent; others: the knob itself
    float exponent;
};
// The joystick's create record: the press point in the region and the response (null: mode 1,
// exponent 3).
struct GmJoystickCreate {
    float x;
    float y;
    const GmJoystickResponse* response;
};
// Notification 7 of the joystick and the region.
struct GmJoystickOutput {
    float nx;
    float ny;
    float x;
    float y;
};
enum : uint32_t {
    GM_JOYSTICK_NOTIFY_MOVE = 7,    // GmJoystickOutput
    GM_JOYSTICK_NOTIFY_ACTIVE = 8,  // 1 when a stick appears, 0 when it goes
    GM_JOYSTICK_MSG_ENABLE = 86,    // region: the value in the data word; joystick: a move record
    GM_JOYSTICK_CHILD = 1,
};
constexpr float GM_JOYSTICK_SIZE = 60.0f;
constexpr float GM_JOYSTICK_KNOB = 26.0f;
uint32_t GmCtlVirtualJoystickRegionProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlVirtualJoystickProc(const FrameMsgHdr& hdr, void* data, void* out);
// Message 86 with a value to a frame (the region's enable value).
void GmCtlVirtualJoystickSend(HFrame frame, uint32_t value);
// One knob move over an accumulated offset: the new offset, the knob and the output.
void GmJoystickMove(float offset[2], float dx, float dy, const GmJoystickResponse& response,
                    GmJoystickOutput* result);
