// The touch layout's heads-up controls: the action cluster (eight skill slots, the active weapon set
// and three action buttons on a 12 x 10 grid), the weapon cluster (the four sets in a row), the
// expandable strip of image buttons, and the tabbed menu whose pages are the game's windows.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"

#include <cstdint>

// ---- Action cluster ----
constexpr uint32_t GM_MOBILE_GRID_ROWS = 10;
constexpr uint32_t GM_MOBILE_GRID_COLUMNS = 12;
constexpr uint32_t GM_MOBILE_CLUSTER_SLOTS = 8;
constexpr uint32_t GM_MOBILE_CHILD_WEAPON_SET = 9;
constexpr uint32_t GM_MOBILE_CHILD_ACTION_FIRST = 10;
constexpr uint32_t GM_MOBILE_ACTIONS = 3;
// The action buttons' art: 4 images of 64 x 64 in a 256 x 64 file.
constexpr uint32_t GM_MOBILE_ACTION_ART = 382154;
// The cluster's create record: the agent whose skills the slots show and the slots' style word
// (0x4000 active, 0x2000 the deck-builder button).
struct GmMobileClusterCreate {
    uint32_t agent;
    uint32_t style;
};
// Notifications to the parent: 7 (value 0) the weapon set was pressed, 8 an action button's key
// action by value.
enum : uint32_t {
    GM_MOBILE_NOTIFY_WEAPON_SET = 7,
    GM_MOBILE_NOTIFY_KEY_ACTION = 8,
    GM_MOBILE_MSG_AGENT = 86,  // cluster: agent by value, handed to the slots
};
// The key actions of the three action buttons.
uint32_t GmMobileActionKey(uint32_t button);
void GmMobileActionClusterGetGrid(uint32_t* rows, uint32_t* cols);
uint32_t GmMobileActionClusterProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmMobileWeaponSetButtonProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Weapon cluster ----
uint32_t GmMobileWeaponClusterProc(const FrameMsgHdr& hdr, void* data, void* out);
// The weapon bar laid out as one row of equal slots.
uint32_t GmMobileWeaponBarProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Button strip ----
struct GmMobileStripItem {
    uint32_t value;
    HFrameImageList imageList;
    uint32_t image;
};
struct GmMobileStripCreate {
    uint32_t reserved;
    HFrameImageList imageList;  // the main button's
    uint32_t image;
    const GmMobileStripItem* items;
    uint32_t count;
};
// The strip the game view makes: items 0..10 with images 1..11 of this art (12 images of 64 x 64 in
// a 1024 x 64 file; image 0 is the main button).
constexpr uint32_t GM_MOBILE_STRIP_ART = 387041;
constexpr uint32_t GM_MOBILE_STRIP_ITEMS = 11;
constexpr float GM_MOBILE_STRIP_ITEM_SCALE = 0.9f;
enum : uint32_t {
    GM_MOBILE_STRIP_MSG_TOGGLE = 86,
    GM_MOBILE_STRIP_NOTIFY_ITEM = 7,  // the item's value by value
};
uint32_t GmMobileButtonStripProc(const FrameMsgHdr& hdr, void* data, void* out);
// Looks of the engine button: the image contained, and contained with 8 units to spare each side.
uint32_t GmMobileButtonPlainProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmMobileButtonOutsetProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Menu ----
constexpr uint32_t MOBILE_MENU_PAGES = 17;
constexpr uint32_t GM_MOBILE_MENU_TABS = 11;
// A page's frame is the menu's child of this code plus the page (the tabbed frame keeps codes 0 to
// 4 for its labels).
constexpr uint32_t GM_MOBILE_MENU_CHILD_PAGE = 0x100;
struct GmMobileMenuPage {
    uint32_t page;
    uint32_t dialog;  // the floating dialog whose procedure fills the page; GM_MOBILE_MENU_OPTIONS: options
    uint32_t titleText;
};
constexpr uint32_t GM_MOBILE_MENU_OPTIONS = 0xFFFFFFFFu;
const GmMobileMenuPage* GmMobileMenuGetPages();
// The page on show (MOBILE_MENU_PAGES: none) and its frame.
uint32_t GmMobileMenuGetPage(HFrame menu);
HFrame GmMobileMenuGetPageFrame(HFrame menu);
void GmMobileMenuSetPage(HFrame menu, uint32_t page);
uint32_t GmMobileMenuProc(const FrameMsgHdr& hdr, void* data, void* out);
