// The character action button: a small button beside a character's name that opens a menu of up
// to six actions on that character above itself. A click opens the menu and a second click on an
// entry chooses it; or a press on the button, a drag onto an entry and the release choose at once.
// The owner hears notification GM_CHAR_ACTION_NOTIFY_CHOSEN with the action in place of the data.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t CHAR_ACTIONS = 6;
constexpr uint32_t GM_CHAR_ACTION_NONE = CHAR_ACTIONS;
constexpr uint32_t GM_CHAR_ACTION_NAME_CHARS = 20;
constexpr uint32_t GM_CHAR_ACTION_MENU = 0;
constexpr uint32_t GM_CHAR_ACTION_NOTIFY_CHOSEN = 10;
constexpr uint32_t GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN = 7;
// The pointer must travel this far (squared) from the press before a drag selects.
constexpr float GM_CHAR_ACTION_DRAG_SQUARED = 16;
constexpr uint32_t GM_CHAR_ACTION_COLOR = 0xFFF0F0F0;
constexpr uint32_t GM_CHAR_ACTION_COLOR_HIGHLIGHT = 0xFFFFEAB8;

// Bit n of the mask offers action n (bits 6 and up are ignored).
struct GmCharActionParam {
    uint32_t actionMask;
    const char16_t* name;
};
struct GmCharActionItemParam {
    uint32_t action;  // below CHAR_ACTIONS
    const char16_t* name;
};
// The text id of an action's entry ({7: the name}).
uint32_t GmCharActionTextId(uint32_t action);

uint32_t GmCharActionProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCharActionItemProc(const FrameMsgHdr& hdr, void* data, void* out);
// Entry message: data = highlight flag.
constexpr uint32_t GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 86;
// The button's message: data 0 forgets the highlighted entry (the menu is gone).
constexpr uint32_t GM_CHAR_ACTION_MSG_RESET = 87;

// Which entry of the menu holds a point (screen space): the first whose rectangle has it (the
// x0 and y0 edges in, the x1 and y1 edges out); GM_CHAR_ACTION_NONE for none.
uint32_t GmCharActionHitTest(HFrame menu, const Vec2& point);
// The highlighted action of a button (GM_CHAR_ACTION_NONE: none), for tests and the owner.
uint32_t GmCharActionGetHighlighted(HFrame button);
