// The character doll: a control that draws one character as a lit, animated model inside a window
// (equipment windows, hero windows, dye and hair previews, dialogue portraits, the appearance
// pickers). The owner sends the appearance word, equipment with dyes, team colours, a camera
// preset and optionally a background colour; the doll builds a player composite of its own or
// shows an agent's, keeps its camera on springs, turns with the mouse and zooms toward a part of
// the body. It draws on the 3-D pass in a light zone of its own with fog off.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Composite/Composite.h"

#include <cstdint>

// Frame styles.
constexpr uint32_t DOLL_STYLE_BACKGROUND = 0x1000;
constexpr uint32_t DOLL_STYLE_HIGH_DETAIL = 0x2000;  // the composite is made with resolution 1
constexpr uint32_t DOLL_STYLE_FIT = 0x4000;          // scaled to 72 units tall, zooming from 34
constexpr uint32_t DOLL_STYLE_OWN_PASS = 0x8000;     // depth cleared, background drawn alone first
constexpr uint32_t DOLL_STYLE_KIND_7 = 0x10000;      // the composite is made with kind 7 (else 6)
constexpr uint32_t DOLL_STYLE_NO_EQUIPMENT = 0x20000;

constexpr uint32_t DOLL_PRESETS = 14;
constexpr uint32_t DOLL_PRESET_NONE = 14;
constexpr uint32_t DOLL_SLOTS = 9;
// Composite item ids from here on are not shown on a doll.
constexpr uint32_t DOLL_COMPOSITE_ITEM_LIMIT = 3803;
constexpr float DOLL_FOV_DEFAULT = 0.90757126f;  // 52 degrees
constexpr float DOLL_FOV_MIN = 0.17453294f;      // 10 degrees
constexpr float DOLL_EYE_DISTANCE = 110.0f;

// Messages (data as noted; values are passed by pointer).
enum : uint32_t {
    DOLL_MSG_FREEZE = 86,          // float seconds the model is not animated
    DOLL_MSG_APPEARANCE = 87,      // uint32_t packed appearance word
    DOLL_MSG_BACKGROUND = 88,      // GmDollBackground; needs DOLL_STYLE_BACKGROUND
    DOLL_MSG_HIDE_PARTS = 89,      // uint32_t part mask (0xFFFFFFFF hides the whole model)
    DOLL_MSG_SHOW_COMPOSITE = 90,  // HComposite* or null
    DOLL_MSG_SHOW_CLOSE_UP = 91,   // as 90, framed close up
    DOLL_MSG_EQUIP = 92,           // GmDollEquip
    DOLL_MSG_VIEW = 93,            // GmDollView
    DOLL_MSG_OPACITY = 94,         // float 0..1
    DOLL_MSG_TEAM_COLORS = 95,     // const CompositeTabard* or null
    DOLL_MSG_TEAM_COLOR_ID = 96,   // uint32_t
    DOLL_MSG_DISPLAY_FLAGS = 97,   // GmDollDisplayFlags
    DOLL_MSG_PRESET = 98,          // GmDollPreset
    DOLL_MSG_COMPOSITE_ITEM = 99,  // GmDollCompositeItem
};
// Notifications to the parent: a button pressed over the doll (data: the mouse message) and the
// mouse entering or leaving it (data: the inside flag).
constexpr uint32_t DOLL_NOTIFY_MOUSE_DOWN = 7;
constexpr uint32_t DOLL_NOTIFY_MOUSE_OVER = 8;

// Display flags.
enum : uint32_t {
    DOLL_DISPLAY_NO_TEAM_COLORS = 0x1,
    DOLL_DISPLAY_HIDE_SLOT_4 = 0x2,
    DOLL_DISPLAY_HIDE_SLOT_7 = 0x4,
    DOLL_DISPLAY_HIDE_SLOT_8 = 0x8,
};

struct GmDollBackground {
    uint32_t color;  // 0xAARRGGBB; the drawn alpha comes from the opacity
    uint32_t snap;
};
struct GmDollEquip {
    uint32_t itemId;
    uint32_t slot;
    uint32_t dye;
};
struct GmDollView {
    uint32_t rotatable;
    uint32_t cursor;
    uint32_t preset;
};
struct GmDollDisplayFlags {
    uint32_t clear;
    uint32_t set;
};
struct GmDollPreset {
    uint32_t preset;
    uint32_t snap;
};
struct GmDollCompositeItem {
    uint32_t id;
    uint32_t extra;
    uint32_t dye;
};

uint32_t GmDollProc(const FrameMsgHdr& hdr, void* data, void* out);

// One row of the camera presets: the link point aimed at, the height taken off its z, the field
// of view (negative: computed from the model's size), the eye's z offset and whether the yaw
// follows the link point's heading.
struct GmDollPresetRow {
    uint32_t linkKey;
    float heightOffset;
    float fov;
    float zOffset;
    bool yaw;
};
const GmDollPresetRow& GmDollGetPresetRow(uint32_t preset);

// What framing a preset on a loaded model gives.
struct GmDollFraming {
    Vec3 aim;
    float fov;
    bool hasYaw;
    float yawValue;   // the current yaw reduced modulo 2 pi
    float yawTarget;  // the link point's heading, within pi of yawValue
};

// What a test reads of a doll's camera and composites.
struct GmDollState {
    float yawValue, yawTarget;
    float zoomValue, zoomTarget;
    float fovValue, fovTarget;
    Vec3 cameraValue, cameraTarget;
    uint32_t preset, requestedPreset, pendingPreset;
    uint32_t appearance;
    HComposite compositePlayer;
    HComposite compositeBasic;
    HModel model;
    uint32_t items[DOLL_SLOTS];
    uint32_t loaded;
    HGrModel background;
    // What the last drawing used: the eye, and each light's colour intensity, second colour
    // intensity and direction; the background's scroll position.
    Vec3 eye;
    float lightIntensity[2], lightSecondIntensity[2];
    Vec3 lightDirection[2];
    float scroll;
};
bool GmDollGetState(HFrame doll, GmDollState* state);
// The framing of a preset for the doll's current model; false before the model has loaded.
bool GmDollGetFraming(HFrame doll, uint32_t preset, GmDollFraming* framing);
