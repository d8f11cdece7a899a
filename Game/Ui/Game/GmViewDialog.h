// The game view's floating dialogs: every movable window is one row of one table, opened, raised
// and closed by GmViewOpenDialog. An open dialog is the game view's child 19 + its row.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"

#include <cstdint>

struct GmFloatingDialogDef {
    FrameProc proc;
    const char16_t* name;  // frame name and form section
    uint32_t dlgStyle;     // for the dialog class; 0x8 / 0x10 apply the stored width / height
    uint32_t frameStyle;
    uint32_t flags;          // GM_DIALOG_FLAG_*
    uint32_t titleTextId;    // 100298: none
    uint32_t keyAction;      // 298: none
    uint32_t startMenuItem;  // 17: none
    uint32_t windowPref;     // 106: none
};
enum : uint32_t {
    GM_DIALOG_FLAG_REMEMBER = 0x1,  // the open state lives in the row's window preference
    GM_DIALOG_FLAG_REOPEN = 0x2,    // reopened at a map start without a start-menu item
    GM_DIALOG_FLAG_NO_FOCUS = 0x4,  // opening does not take the gamepad focus
};
constexpr uint32_t GM_DIALOGS = 58;
constexpr uint32_t GM_DLG_AGENT_COMMANDERS = 7;
constexpr uint32_t GM_DLG_TEMPLATES_MANAGE = 51;
constexpr uint32_t GM_DLG_ANNOUNCEMENT = 7;
constexpr uint32_t GM_DLG_TRADE = 54;
constexpr uint32_t GM_DLG_HELP_GUIDE = 16;
constexpr uint32_t GM_DLG_AUTO_TOURN = 9;
constexpr uint32_t GM_DLG_DECK_BUILDER = 10;
constexpr uint32_t GM_DLG_MAP_WINDOW = 23;
constexpr uint32_t GM_DLG_BATTLE_GUIDE = 27;
constexpr uint32_t GM_DLG_PARTY_CONTEXT = 28;
constexpr uint32_t GM_DLG_PARTY_SEARCH = 30;
constexpr uint32_t GM_DLG_PVP_ITEM_CREATE = 39;
constexpr uint32_t GM_DLG_SELECT_MISSION = 43;
constexpr uint32_t GM_DLG_VENDOR = 55;
constexpr uint32_t GM_DLG_MERCHANT = 56;  // the vendor window opened by talking to a merchant
constexpr uint32_t GM_DLG_VOTE = 57;

const GmFloatingDialogDef* GmViewGetDialogTable();
// The interface dump's lines of the table: each row with its open window's frame (0: none) and its
// name, so that a watcher tells which row a window on the screen is.
void GmViewDumpDialogLines(TArray<char>* out);
// The procedure a window's library registers for its row (null: the row's own, the pending one
// while the window is still to come). Dialogs opened afterwards use it.
void GmViewSetDialogProc(uint32_t id, FrameProc proc);
// The procedure a row's window is made with (the registered one, else the row's own); the mobile
// menu fills its pages with them.
FrameProc GmViewGetDialogProc(uint32_t id);
constexpr uint32_t GM_DLG_ATTRIBUTES = 8;
constexpr uint32_t GM_DLG_QUEST = 40;
constexpr uint32_t GM_DLG_PET_COMMANDER_FIRST = 31;  // the player's pet, then the heroes' slots
constexpr uint32_t GM_DLG_SKILL_CAPTURE = 44;
constexpr uint32_t GM_DLG_SKILL_PLACE = 45;
constexpr uint32_t GM_DLG_SKILL_TOME = 46;
constexpr uint32_t GM_DLG_DYE = 11;
constexpr uint32_t GM_DLG_HAIR_STYLE = 15;
constexpr uint32_t GM_DLG_MERCENARY_ROSTER = 24;
constexpr uint32_t GM_DLG_NPC_INTERACT = 25;
HFrame DialogGetFrame(HFrame view, uint32_t id);
// open false closes (0); an open dialog with parameter 0 is raised, with another parameter made
// anew. Returns the dialog.
HFrame GmViewOpenDialog(HFrame view, uint32_t id, bool open, uintptr_t param);
// The NPC interaction windows and the party context menu.
void GmViewCloseDialogs(HFrame view);
// At map start: the remembered dialogs whose start-menu item the map offers.
void GmViewReopenDialogs(HFrame view);
// After a key remapping: captions and hotkey texts again.
void GmViewRefreshDialogCaptions(HFrame view);
void GmViewRestoreDialogPlacement(HFrame dialog, bool applyWidth, bool applyHeight, uint32_t windowPref);
// A dialog of the view reported a new placement (UI_MSG_DIALOG_PLACED).
void GmViewOnDialogPlacement(HFrame view, HFrame frame);
uint32_t GmViewGetTemplatesDialog(uint32_t index);
// The mobile layout's menu (child 92) on a page, in place of most dialogs.
void GmViewShowMobileMenu(HFrame view, bool show, uint32_t page);
// The mobile menu's page for the dialog in the mobile layout; else opens the dialog when closed.
void GmViewToggleDialog(HFrame view, uint32_t id, uintptr_t param);
// Runs a start-menu item (0..16) when the map offers it.
void GmViewRunStartMenuItem(HFrame view, uint32_t item);
// The pinned start-menu icons whose records show them, made when the view is.
void GmViewCreateStartMenuIcons(HFrame view);
// The start menu button's and the pinned icons' notifications; false for others.
bool GmViewOnStartMenuNotify(HFrame view, const FrameNotifyData& notify);
// The view's answer to a drag over it: pin a menu item, move a pinned icon (0: not taken).
uint32_t GmViewStartMenuDropEffect(uint32_t dragKind);

// A dialog's notification to the view (the inventory window asks for the equipment-set window);
// false when the view does not act on it.
bool GmViewOnDialogNotify(HFrame view, const FrameNotifyData& notify);
constexpr uint32_t GM_DLG_INVENTORY = 17;
constexpr uint32_t GM_DLG_INV_EQUIP_SET = 21;
constexpr uint32_t GM_DLG_SALVAGE = 41;
constexpr uint32_t GM_DLG_INV_ACCOUNT = 18;
constexpr uint32_t GM_DLG_INV_AUXILIARY = 20;
constexpr uint32_t GM_DLG_INV_AGGREGATE = 19;
constexpr uint32_t GM_DLG_INV_UPGRADE = 22;

// The template messages' records.
struct GmTemplateMsg {
    uint32_t kind;  // 0 skills, 1 equipment
};
struct GmTemplateQuery {
    uint32_t index;
    uint32_t* isShown;
};
// The template windows' messages; false for another message.
bool GmViewOnTemplateMsg(HFrame view, uint32_t msgId, void* data);
