// The game's dialogs: the options dialog with its pages, and the developers' sound and text-style
// tools. Each is a frame procedure; the pages are the options dialog's own children but stand alone
// (any frame may hold one), so that each can be driven and checked by itself.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

// ---- Options dialog ----
enum : uint32_t {
    DLG_OPTIONS_STYLE_PREGAME = 0x1000,      // opened outside the game: no key or layout page content
    DLG_OPTIONS_STYLE_LAYOUT_PAGE = 0x2000,  // open on the layout page, leaving the last page alone
    // The dialog look the root gives the window (FrameSubclass with UiCtlDlgProc): close button,
    // resizable both ways, titled.
    DLG_OPTIONS_DIALOG_STYLE = 0x59,
};
enum : uint32_t {
    DLG_OPTIONS_TAB_GENERAL = 0,
    DLG_OPTIONS_TAB_GRAPHICS = 1,
    DLG_OPTIONS_TAB_SOUND = 2,
    DLG_OPTIONS_TAB_KEYS = 3,
    DLG_OPTIONS_TAB_LAYOUT = 4,
    DLG_OPTIONS_TAB_CONTROLLER = 5,
    DLG_OPTIONS_TABS = 6,
};
// The window preferences that keep the dialog's placement in the game and outside it.
constexpr uint32_t DLG_OPTIONS_WINDOW_PREF = 73;
constexpr uint32_t DLG_OPTIONS_WINDOW_PREF_PREGAME = 74;
// Child codes of the options frame.
constexpr uint32_t DLG_OPTIONS_CHILD_TITLE = 0;
constexpr uint32_t DLG_OPTIONS_CHILD_PAGES = 1;
uint32_t DlgOptionsProc(const FrameMsgHdr& hdr, void* data, void* out);
// The tab selected last; it outlives the dialog.
uint32_t DlgOptionsGetLastPage();
void DlgOptionsSetLastPage(uint32_t tab);
// The page procedure behind a tab (null for a tab that is empty in the style).
FrameProc DlgOptionsPageProc(uint32_t tab, uint32_t optionsStyle);
// The page frame of a tab (inside its scrolled view when it has one), and the tab on show.
HFrame DlgOptionsPage(HFrame optionsId, uint32_t tab);
uint32_t DlgOptionsCurrentTab(HFrame optionsId);

// ---- Pages ----
// Create parameter non-zero: the chat filter cannot be changed here.
uint32_t DlgOptGeneralProc(const FrameMsgHdr& hdr, void* data, void* out);
// Where the general page shows a refused language: the interface's error dialog (parent, child
// code, coded text, and its two style choices). Tests put their own in; null restores the error
// dialog.
using DlgErrorDialogProc = HFrame (*)(HFrame parentId, uint32_t childCode, const char16_t* codedText,
                                      bool withStyle1000, bool withStyle2000);
void DlgSetErrorDialogProc(DlgErrorDialogProc proc);
// The controller page: the gamepad switch, the cursor speed with its presets, dynamic targeting.
uint32_t DlgOptControllerProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DlgOptGrProc(const FrameMsgHdr& hdr, void* data, void* out);
// The graphics page's countdown box (a message box whose text counts the seconds down; at 0 it
// tells its parent DLG_MSG_NOTIFY_BTN_4, as its revert button does, and closes).
uint32_t DlgOptGrCountdownProc(const FrameMsgHdr& hdr, void* data, void* out);
void DlgOptGrCountdownStart(HFrame frameId, uint32_t seconds);
// The overall quality level the settings amount to.
uint32_t DlgOptGrQualityFromSettings(uint32_t terrain, bool postProcess, uint32_t reflections,
                                     uint32_t shadow);
uint32_t DlgOptSoundProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DlgOptGrAdvancedProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DlgKeyProc(const FrameMsgHdr& hdr, void* data, void* out);
// The key-capture field of the key page, over the engine's edit box.
uint32_t DlgKeyCaptureProc(const FrameMsgHdr& hdr, void* data, void* out);
// The key page's working table (KEYS entries).
void DlgKeyGetTable(uint32_t* table);
// The capture field's notification: the key captured, or -1 when the field was emptied.
constexpr uint32_t DLG_KEY_NOTIFY_CAPTURED = 13;

// The interface layout page and its window check list. The page asks the game interface for its
// customizable windows with UI_MSG_LAYOUT_QUERY_WINDOWS (data: a zeroed record to fill).
enum : uint32_t {
    DLG_LAYOUT_NO_CHECK = 0x1,      // left out of the check list
    DLG_LAYOUT_NO_PLACEMENT = 0x2,  // no placement frame, and not reset or undone by the page
};
struct DlgLayoutQuery {
    HFrame root;  // the frame that holds the windows
    uint32_t count;
    const uint32_t* childCodes;   // each window's child code in root
    const uint32_t* flags;        // DLG_LAYOUT_ bits
    const uint32_t* windowPrefs;  // each window's window preference
    uint32_t firstPlaceCode;      // the first free child code in root for placement frames
};
uint32_t DlgCustomizeProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DlgCustomizeListProc(const FrameMsgHdr& hdr, void* data, void* out);

// The advanced graphics page's read-back request (sent by the graphics page).
constexpr uint32_t DLG_OPT_GR_ADVANCED_MSG_REFRESH = 86;
// What the advanced page tells its parent after every apply.
constexpr uint32_t DLG_OPT_GR_ADVANCED_NOTIFY_APPLIED = 7;
// The sound page's plug-in status control.
uint32_t DlgOptSoundPluginStatusProc(const FrameMsgHdr& hdr, void* data, void* out);

// Gamma as the advanced page stores it: slider 0..1000 to a 16.16 value (0.5 to 3.5) and back; an
// unset gamma (0) reads as 1.0.
uint32_t DlgOptGrGammaFromSlider(uint32_t slider);
uint32_t DlgOptGrGammaToSlider(uint32_t fixedGamma);

// ---- Developer tools ----
// The sound tuning dialog: toggled as the given frame's child 17.
constexpr uint32_t DLG_DEV_SOUND_CHILD = 17;
constexpr uint32_t DLG_DEV_TEXT_CHILD = 18;
constexpr uint32_t DLG_DEV_SOUND_CATEGORIES = 23;
uint32_t DlgDevSoundProc(const FrameMsgHdr& hdr, void* data, void* out);
// Opens the sound dialog on the frame, or closes it when it is open; returns the dialog or 0.
HFrame DlgDevSoundToggle(HFrame parentId);
// The dialog's tuning, kept between openings.
struct DlgDevSound3d {
    uint32_t fallOff;
    uint32_t minDist;
    uint32_t maxDist;
    uint32_t defDist;
};
DlgDevSound3d DlgDevSoundGet3d();
int32_t DlgDevSoundGetCategoryVolume(uint32_t category);
// Restores the initial tuning (a program start).
void DlgDevSoundReset();

uint32_t DlgDevTextProc(const FrameMsgHdr& hdr, void* data, void* out);
HFrame DlgDevTextOpen(HFrame parentId);
// The description of a text style as the text-style dialog lists it.
void DlgDevTextDescribeStyle(uint32_t style, TArray<char16_t>* text);
// Its effects line: the bits in hexadecimal and their names.
void DlgDevTextDescribeEffects(uint32_t flags, TArray<char16_t>* text);
