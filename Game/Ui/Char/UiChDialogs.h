// The select screen's dialogs: delete (confirmed by typing the name), the forced rename of a
// character whose name must change before play, and the rename the player asks for. Each is
// created with a pointer to the selected name's pointer and reports 7 (done) or 8 (cancelled).
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    UI_CH_DIALOG_NOTIFY_DONE = 7,  // delete: the name; renames: const UiChSelectRename*
    UI_CH_DIALOG_NOTIFY_CANCEL = 8,
};
// Gives the dialog's first entry the keyboard focus. A dialog holds the keys once made, and its
// making takes the focus away, so the focus is given after UiChDialogCreate has made it.
constexpr uint32_t UI_CH_DIALOG_MSG_FOCUS_ENTRY = 100;
enum : uint32_t {
    UI_CH_DELETE_CHILD_TEXT = 0,
    UI_CH_DELETE_CHILD_EDIT = 1,
    UI_CH_DELETE_CHILD_OK = 2,
    UI_CH_DELETE_CHILD_CANCEL = 3,
};
enum : uint32_t {
    UI_CH_RENAME_CHILD_CANCEL = 0,
    UI_CH_RENAME_CHILD_OK = 1,
    UI_CH_RENAME_CHILD_WAIT = 2,
    UI_CH_RENAME_CHILD_ERROR = 3,
    UI_CH_RENAME_CHILD_ENTRY = 4,     // forced: the new name
    UI_CH_RENAME_CHILD_OLD_NAME = 4,  // rename: the current name typed again
    UI_CH_RENAME_CHILD_NEW_NAME = 5,  // rename: the new name
    UI_CH_RENAME_CHILD_CHECK_ICON = 11,
    UI_CH_RENAME_CHILD_CHECK_TEXT = 12,
    UI_CH_RENAME_CHILD_CONFIRM = 13,
    UI_CH_RENAME_CHILD_CONFIRM_SHADE = 14,  // shades the dialog while its confirmation is open
};
constexpr uint32_t UI_CH_RENAME_TEXT_MATCH = 87736;
constexpr uint32_t UI_CH_RENAME_TEXT_NO_MATCH = 87735;
constexpr uint32_t UI_CH_RENAME_NOTIFY_CONFIRMED = 12;

// Creates the dialog as the screen's child with the name (copied by the dialog), wearing the game's
// dialog frame.
HFrame UiChDialogCreate(HFrame parent, uint32_t childCode, FrameProc proc, const char16_t* name);

uint32_t UiChDeleteProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiChRenameProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiChNameChangeProc(const FrameMsgHdr& hdr, void* data, void* out);

// The typed-name confirmation shared by the dialogs that ask for a name: child 1 the edit, child 2
// the confirming button (enabled only on an exact match after normalising), child 3 cancel.
void UiConfirmNameNotify(HFrame dialog, const FrameNotifyData& notify, const char16_t* name);
void UiConfirmNameMeasure(HFrame dialog, const FrameMeasureMsg& measure);
// Whether the typed text, normalised, is the name.
bool UiConfirmNameMatches(const char16_t* typed, const char16_t* name);
