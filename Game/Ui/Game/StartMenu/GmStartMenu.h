// The start menu: the game view's button that opens a menu of the game's windows and actions, the
// item table that also serves the view's key handling, and the item icons that the player may pin
// onto the game view as shortcuts (their places kept in window preferences 39 to 54).
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t START_MENU_ITEMS = 17;
constexpr uint32_t START_MENU_NO_KEY = 117;
// The game view's child codes: the button, and the first pinned icon (one per item after it).
constexpr uint32_t GM_VIEW_CHILD_START_MENU = 122;
constexpr uint32_t GM_VIEW_CHILD_START_ICON_FIRST = 127;
constexpr uint32_t START_MENU_DRAG_PREF = 105;  // StartMenuDragging

// Drag kinds: a menu row's item, a pinned icon.
enum : uint32_t {
    START_MENU_DRAG_ITEM = 9,
    START_MENU_DRAG_ICON = 10,
};

// Notifications of the button to the game view, and of a pinned icon to its parent.
enum : uint32_t {
    START_MENU_NOTIFY_PIN = 10,  // GmStartMenuPin {item, point in the view}
    START_MENU_NOTIFY_USE = 11,  // the item, in the data word
    START_ICON_NOTIFY_USE = 7,   // clicked
    START_ICON_NOTIFY_REMOVE = 10,
    START_ICON_NOTIFY_HOVER = 11,  // 1 or 0 in the data word
    START_ICON_NOTIFY_MOVE = 12,   // Vec2 in the parent's coordinates
};
struct GmStartMenuPin {
    uint32_t item;
    float x;
    float y;
};

// Messages of the controls.
enum : uint32_t {
    START_MENU_MSG_TOGGLE = 97,      // button: open or close the menu
    START_ICON_MSG_DRAG_MODEL = 97,  // icon: GmStartMenuIconModelReq in, HGrModel out
    START_ICON_MSG_HIGHLIGHT = 98,   // icon: the value in the data word
};
struct GmStartMenuIconModelReq {
    float width;
    float height;
    float offsetX;
    float offsetY;
};

// The button (the game view's child 122) and the item icon controls.
uint32_t GmStartMenuButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmStartMenuIconProc(const FrameMsgHdr& hdr, void* data, void* out);

// What the item rules read of the clients, gathered once so that the rules are one pure function.
struct GmStartMenuState {
    uint32_t mapKind;  // 0 outpost, 1 explorable, 2 none
    uint32_t mapType;
    uint32_t mapFlags;
    bool category5;
    bool developer;
    bool gameMaster;
    bool observing;
    bool handheld;
    bool scores;  // the character client's score enumeration yields a team
};
void GmStartMenuReadState(GmStartMenuState* state);
bool GmStartMenuRuleAvailable(uint32_t flags, const GmStartMenuState& state);
bool GmStartMenuRuleEnabled(uint32_t flags, const GmStartMenuState& state);

// One row of the item table.
struct GmStartMenuItemDef {
    uint32_t keyAction;
    uint32_t flags;
    uint32_t textId;
    uint32_t iconCell;
    uint32_t iconPref;
};
const GmStartMenuItemDef& GmStartMenuGetItem(uint32_t item);
// The menu's order; START_MENU_ITEMS and up are separators.
const uint32_t* GmStartMenuGetOrder(uint32_t* count);

bool GmStartMenuIsItemAvailable(uint32_t item);
bool GmStartMenuIsItemEnabled(uint32_t item);
// Available and enabled, and for the party search a party of one's own.
bool GmStartMenuIsItemUsable(uint32_t item);
// The item's coded name, valid until the next call.
const char16_t* GmStartMenuGetItemText(uint32_t item);
// The item's key action and the first key bound to it (START_MENU_NO_KEY when none).
void GmStartMenuGetItemKey(uint32_t item, uint32_t* keyAction, uint32_t* key);
// The item of the counter-th occurrence of a key action (START_MENU_ITEMS: none); advances the
// counter.
uint32_t GmStartMenuFindItemByKey(uint32_t keyAction, uint32_t* counter);
uint32_t GmStartMenuGetIconPref(uint32_t item);
void GmStartMenuToggle(HFrame button);

// ---- Pinned icons ----
bool GmStartMenuIsIconShown(uint32_t item);
void GmStartMenuCreateIcon(uint32_t item, HFrame parent, uint32_t childCode);
void GmStartMenuPlaceIcon(uint32_t item, HFrame parent, uint32_t childCode, const Vec2& point);
void GmStartMenuRemoveIcon(uint32_t item, HFrame parent, uint32_t childCode);
// The horizontal and vertical anchors of an icon of size (w, h) placed at point in a parent of
// size (W, H): FrameSetRectEx's flags 2 left, 8 right, 4 origin edge, 0x10 far edge, none centred.
uint32_t GmStartMenuChooseAnchors(const Vec2& point, const Vec2& size, const Vec2& parentSize);
// The icon record's flags from a frame placement's, and back.
uint32_t GmStartMenuRecordFlags(uint32_t placementFlags);
uint32_t GmStartMenuPlacementFlags(uint32_t recordFlags);
// The procedure of the icon control, registered by its library (null: no icons are made).
void GmStartMenuSetIconProc(FrameProc proc);

// Only for tests of the game view: a stand-in answer for the availability (null: the real rules).
void GmViewSetStartMenuAvailability(bool (*available)(uint32_t item));
