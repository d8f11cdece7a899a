// The game view: the frame that is the game while the player is in a map. It draws the world
// through the game camera, owns the heads-up children and the floating dialogs, and hands input
// to the walking module.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

// Child codes of the game view. Dialogs take 19 + their row; codes from 0x1000000 up are the
// per-agent overlays in three ranges of 0x1000000 each.
enum : uint32_t {
    GM_VIEW_CHILD_CINEMATIC = 1,
    GM_VIEW_CHILD_ERROR = 4,
    GM_VIEW_CHILD_CHAT = 13,
    GM_VIEW_CHILD_DIALOG_FIRST = 19,
    GM_VIEW_CHILD_VENDOR_PLACE = 96,
    GM_VIEW_CHILD_SCORE = 112,
    GM_VIEW_CHILD_WORLD_MAP = 146,
    // One byte of the show mask per code below this.
    GM_VIEW_CHILD_DIRECT_TERM = 147,
    GM_VIEW_CHILD_OVERLAY_FIRST = 0x1000000,
};

// View flags (GmViewGetFlags).
enum : uint32_t {
    GM_VIEW_FLAG_POINTER_MOVED = 0x1,
    GM_VIEW_FLAG_OVERLAY_HOVER = 0x2,
    GM_VIEW_FLAG_SKILL_LOG = 0x4,
    GM_VIEW_FLAG_EXAMINE = 0x8,
    GM_VIEW_FLAG_MISSION_PANEL = 0x10,
    GM_VIEW_FLAG_CINEMATIC_ENTRY = 0x20,
    GM_VIEW_FLAG_NO_MAP_NAME = 0x40,
    GM_VIEW_FLAG_PREF21_OFF = 0x80,
    GM_VIEW_FLAG_DRAG_A = 0x100,
    GM_VIEW_FLAG_DRAG_B = 0x200,
    GM_VIEW_FLAG_PREF23_OFF = 0x400,
    GM_VIEW_FLAG_AGENTS_TO_MAP = 0x800,
    GM_VIEW_FLAG_CLEAR = 0x1000,
    GM_VIEW_FLAG_PREF89 = 0x4000,
    GM_VIEW_FLAG_PREF90 = 0x8000,
    GM_VIEW_FLAG_ACTIONS_SUPPRESSED = 0x10000,
    GM_VIEW_FLAG_CONCISE_TOGGLE = 0x20000,
    GM_VIEW_FLAG_CINEMATIC_PENDING = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP = 0x80000,
    GM_VIEW_FLAG_HIGHLIGHTS = 0x100000,
};

// The game view's frame procedure; the create parameter is the mission connect flags as a
// pointer-sized number (bit 0: the map starts in a cinematic).
uint32_t GmViewProc(const FrameMsgHdr& hdr, void* data, void* out);

// The game view while one exists, else 0.
HFrame GmViewGetFrame();
// The mobile heads-up flag read at the last map start.
uint32_t GmViewGetFeatureFlag();
// Sets it until the next map start reads it again (windows' tests lay out both ways).
void GmViewSetFeatureFlag(uint32_t flag);
// The view size of the last size message (zero once the view has gone).
void GmViewGetSize(float out[2]);
uint32_t GmViewGetFlags();
// True while the view was entered or runs as an observer.
bool GmViewIsObserving();

// The show mask: a child below GM_VIEW_CHILD_DIRECT_TERM is shown exactly when no show type hides
// it (0 single children, 1 a cinematic, 2 the world map, 3 the player's customization).
void GmViewSetShowType(HFrame view, uint32_t code, bool shown, uint32_t showType);
// Show type 1: codes 10..146; show type 2: codes 11..144.
void GmViewSetShowTypeRange(HFrame view, uint32_t showType, bool shown);
uint8_t GmViewGetShowMask(uint32_t code);

// Drawing: the view transform from the camera, and the models of a frame.
void GmViewApplyCamera(HFrame view, const Vec3& eye, const Vec3& target, float viewAngle);
void GmViewPrepareFrame(HFrame view, float elapsed);
// The render model list of the last prepared frame.
const TArray<HGrModel>& GmViewGetRenderModels();

// The customizable heads-up elements for the customization dialog.
struct GmViewCustomize {
    HFrame view;
    uint32_t codeCount;
    const uint32_t* codes;
    const uint32_t* flags;
    const uint32_t* windowPrefs;
    uint32_t end;  // 148
};
void GmViewGetCustomizeTable(HFrame view, GmViewCustomize* out);
void GmViewRestoreElement(HFrame view, uint32_t index);
void GmViewRestoreElementByPref(HFrame view, uint32_t windowPref);
void GmViewShowWorldMap(HFrame view, bool show);
void GmViewToggleWorldMap(HFrame view);
