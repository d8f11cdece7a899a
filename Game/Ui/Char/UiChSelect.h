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

// A card handed to the parent: both null for an empty slot. The parent takes its own reference on
// the model (UiChModelAddRef) when it keeps it.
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

uint32_t UiChSelectProc(const FrameMsgHdr& hdr, void* data, void* out);
