// The weapon bar: the player's equipment sets, each a weapon slot over a background with the digit
// of the key that selects it; the active set full size and lit, the others resting at 75 %. A
// click, the set's key or the cycling commands ask the server for another set; an item dropped on
// a slot is equipped into that set.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_WEAPON_BAR_CHILD_FIRST = 0x10000000;
// Flag preferences 13 to 16 show sets 1 to 4.
constexpr uint32_t GM_WEAPON_BAR_PREF_FIRST = 13;
// The key action that selects set 1 (sets 2 to 4 follow).
constexpr uint32_t GM_WEAPON_BAR_KEY_ACTION_FIRST = 129;
constexpr uint32_t GM_WEAPON_SLOT_KEY_NONE = 117;
constexpr uint32_t GM_WEAPON_SLOT_CELL_BLANK = 24;
constexpr float GM_WEAPON_SLOT_REST_ZOOM = 0.75f;
constexpr float GM_WEAPON_SLOT_ZOOM_RATE = 2.0f;
constexpr float GM_WEAPON_SLOT_SIDE = 52;
// Art: the slots' shared background and the digit atlas.
constexpr uint32_t GM_WEAPON_SLOT_BG_TEXTURE = 16922741;
constexpr uint32_t GM_WEAPON_SLOT_DIGITS = 16921015;

enum : uint32_t {
    GM_WEAPON_BAR_MSG_SELECT = 86,  // set index by value
    GM_WEAPON_BAR_MSG_CYCLE = 87,   // direction by value: non-zero next, zero previous
};

uint32_t GmWeaponBarChildCode(uint32_t set);

struct GmWeaponBarGrid {
    uint32_t columns;
    uint32_t rows;
    float icon;
};
GmWeaponBarGrid GmWeaponBarComputeGrid(float width, float height);
// The digit cell of a key code (gamepad mode shows the blank cell) and the cell's texture origin
// and size in the atlas (u across, v down).
uint32_t GmWeaponSlotKeyCell(uint32_t keyCode, bool gamepad);
void GmWeaponSlotCellTexture(uint32_t cell, float origin[2], float size[2]);
// One zoom step of a slot: toward 1.0 when current, else toward 0.75, at 2 a second.
float GmWeaponSlotZoomStep(float zoom, bool current, float seconds);
// The slot's alpha at a zoom.
uint32_t GmWeaponSlotAlpha(float zoom);
// Whether a point of the slot's frame hits its centred square.
bool GmWeaponSlotHit(float x, float y, float scale, float zoom);
// The shared background's users, for tests.
uint32_t GmWeaponSlotBackgroundUsers();
// The background is loaded by its first user and released with its last: a bar and a current-set
// slot take it themselves; a frame that holds slots of either kind (the touch layout's cluster)
// takes it for as long as it lives.
void GmWeaponSlotAcquireBackground();
void GmWeaponSlotReleaseBackground();
constexpr float GM_WEAPON_SLOT_CURRENT_ZOOM = 0.9f;

// The slots' item tooltips, which the game interface's registration sets (GmTipItem.h); without
// them a slot shows none. The one-item procedure takes {item, 255}, the two-item one {weapon,
// off-hand, 255}.
struct GmWeaponSlotTipProcs {
    FrameProc oneItem;
    FrameProc twoItems;
};
void GmWeaponSlotSetTipProcs(const GmWeaponSlotTipProcs* procs);

uint32_t GmWeaponBarProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmWeaponSlotProc(const FrameMsgHdr& hdr, void* data, void* out);
// The active set only, always lit at a fixed zoom, taking no input: it follows set changes, the
// set's contents and its items' pictures.
uint32_t GmWeaponSlotCurrentProc(const FrameMsgHdr& hdr, void* data, void* out);
