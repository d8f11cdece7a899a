// The character select screen: the account's characters as cards in a carousel (one per
// character, an empty card per free slot), the panel of the selected one, Play, Create, Delete,
// Rename, Log out and Edit account, the online status for the coming session and the card order.
// The pre-game scene creates it as its child 1 and places the cards' preview models in its scene.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/Net/Cli/Gc.h"

#include <cstdint>

struct UiChModel;

// Messages the screen takes.
enum : uint32_t {
    UI_CH_SELECT_MSG_GET_CARD = 86,  // out: uint32_t, the selected card index
    UI_CH_SELECT_MSG_PLAY = 87,      // data: name or null; select it, then play it
    UI_CH_SELECT_MSG_SELECT = 88,    // data: name or null; select it
};

// The screen's children.
enum : uint32_t {
    // A hover pair another window may add: 3 shows while something is hovered, 4 replaces it
    // when picked; the screen only fades them.
    UI_CH_SELECT_CHILD_HOVER = 3,
    UI_CH_SELECT_CHILD_HOVER_PICK = 4,
    UI_CH_SELECT_CHILD_LOGOUT = 6,
    UI_CH_SELECT_CHILD_PLAY = 7,
    UI_CH_SELECT_CHILD_PLAY_NO_CHAR = 8,
    UI_CH_SELECT_CHILD_CREATE = 10,
    UI_CH_SELECT_CHILD_CREATE_NO_CHAR = 11,
    UI_CH_SELECT_CHILD_DELETE = 12,
    UI_CH_SELECT_CHILD_EDIT_ACCOUNT = 13,
    UI_CH_SELECT_CHILD_INFO = 14,
    UI_CH_SELECT_CHILD_DELETE_DIALOG = 15,
    UI_CH_SELECT_CHILD_RENAME = 16,
    UI_CH_SELECT_CHILD_STATUS = 17,
    UI_CH_SELECT_CHILD_RENAME_DIALOG = 18,
    UI_CH_SELECT_CHILD_FORCED_RENAME = 19,
    UI_CH_SELECT_CHILD_SELECTOR = 20,
    UI_CH_SELECT_CHILD_SLOT_COUNT = 21,
    UI_CH_SELECT_CHILD_SORT = 22,
    UI_CH_SELECT_CHILD_WAIT_DELETE = 23,
    UI_CH_SELECT_CHILD_WAIT_PLAY = 24,
    UI_CH_SELECT_CHILD_ERROR = 25,
};

// What the screen tells its parent.
enum : uint32_t {
    UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT = 7,
    UI_CH_SELECT_NOTIFY_CARD = 8,      // data: const UiChSelectCard*, once per entry after a rebuild
    UI_CH_SELECT_NOTIFY_CREATE = 9,    // data: the slot index (in place of the pointer)
    UI_CH_SELECT_NOTIFY_REBUILD = 10,  // the cards are about to be rebuilt
    UI_CH_SELECT_NOTIFY_DELETED = 11,  // data: the name
    UI_CH_SELECT_NOTIFY_LOGOUT = 12,
    UI_CH_SELECT_NOTIFY_RENAMED = 14,   // data: const UiChSelectRename*
    UI_CH_SELECT_NOTIFY_PLAY = 15,      // data: const UiChPlayRecord*
    UI_CH_SELECT_NOTIFY_SELECTED = 16,  // data: name or null
};

// A card handed on: both null for an empty slot. A holder that keeps the model takes its own
// reference (UiChModelAddRef).
struct UiChSelectCard {
    const GcCharacterInfo* record;
    UiChModel* model;
};

struct UiChSelectRename {
    char16_t oldName[20];
    char16_t newName[20];
};

// What entering the game needs of the chosen character.
struct UiChPlayRecord {
    uint8_t id[16];
    char16_t name[20];
    uint32_t summaryBytes;
    uint8_t summary[GC_CHARACTER_SUMMARY_BYTES];
    uint32_t statusOverride;  // the online status for the session, below 4
};

// The online status choices, in their order in the list (text, status).
struct UiChStatusEntry {
    uint32_t text;
    uint32_t status;
};
constexpr uint32_t UI_CH_STATUS_ENTRIES = 4;
extern const UiChStatusEntry UI_CH_STATUS[UI_CH_STATUS_ENTRIES];
constexpr uint32_t UI_CH_SORT_MODES = 3;
extern const uint32_t UI_CH_SORT_TEXTS[UI_CH_SORT_MODES];

// Which buttons show and take clicks, from whether the screen is enabled, whether a character is
// selected, and the character and slot counts.
struct UiChButtonState {
    bool playShown, createShown, playNoCharShown, createNoCharShown;
    bool createEnabled, deleteEnabled, renameEnabled, accountEnabled, playEnabled;
};
UiChButtonState UiChSelectButtons(bool enabled, bool selected, uint32_t charCount, uint32_t slotCount);

uint32_t UiChSelectProc(const FrameMsgHdr& hdr, void* data, void* out);
