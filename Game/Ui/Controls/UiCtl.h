// The game's own control set: the dialog frame every game window wears, its tabbed twin, the
// game's buttons, panels and the skins of the engine's lists and scroll bars. Each is a frame
// procedure added over a window's or an engine control's own (FrameCreate or FrameSubclass),
// drawing in the game's art and handing the rest to the classes below.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- Dialog frame ----
// The dialog style: the class flags given to FrameSubclass (frame, UiCtlDlgProc, style).
enum : uint32_t {
    UI_CTL_DLG_STYLE_CLOSE = 0x1,
    UI_CTL_DLG_STYLE_NO_CLOSE_KEYS = 0x2,
    UI_CTL_DLG_STYLE_NO_PLACEMENT_NOTICE = 0x4,
    UI_CTL_DLG_STYLE_RESIZE_WIDTH = 0x8,
    UI_CTL_DLG_STYLE_RESIZE_HEIGHT = 0x10,
    UI_CTL_DLG_STYLE_THIN_BORDER = 0x20,
    UI_CTL_DLG_STYLE_TITLE = 0x40,
    UI_CTL_DLG_STYLE_TRANSLUCENT = 0x80,
    UI_CTL_DLG_STYLE_MAXIMIZE = 0x100,
    UI_CTL_DLG_STYLE_LARGE = 0x200,
};
// Data: a GrColor in place of the pointer. A non-zero alpha turns the tinted look on.
constexpr uint32_t UI_CTL_DLG_MSG_SET_COLOR = 0x7FFFFFFF;
// The keys that close a dialog: Escape, and the key-binding action of the pad's close button.
constexpr uint32_t UI_CTL_DLG_KEY_ESCAPE = 9;
constexpr uint32_t UI_CTL_DLG_KEY_CLOSE_ACTION = 302;
// The flag preference that keeps Escape from closing dialogs.
constexpr uint32_t UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN = 69;

// Option bits of the game's controls.
enum : uint32_t {
    UI_CTL_OPTION_LARGE = 0x2,
};

uint32_t UiCtlDlgProc(const FrameMsgHdr& hdr, void* data, void* out);
// The dimming backdrop under a large dialog; its create parameter is the dialog's frame id.
uint32_t UiCtlDlgBackdropProc(const FrameMsgHdr& hdr, void* data, void* out);
// The game's message box over the engine's, and the view of its text.
uint32_t UiCtlDlgMsgProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlDlgMsgViewProc(const FrameMsgHdr& hdr, void* data, void* out);
// The dialog style as every message applies it: 0x8 or 0x10 bring the title bar, and a title bar
// given as such takes the large layout while the "MobileHUD" feature is on.
uint32_t UiCtlDlgEffectiveStyle(uint32_t style);
uint32_t UiCtlDlgIsMaximized(HFrame frameId);
// A pinned dialog (the same placement bit) stays open when the player closes the others at once.
uint32_t UiCtlDlgIsPinned(HFrame frameId);
// Fills the screen less a margin that depends on the screen's aspect.
void UiCtlDlgPlaceLarge(HFrame frameId);
void UiCtlDlgUpdateCloseKeys(HFrame frameId, uint32_t style);
// The close keys: registered while closable and allowed, Escape only without preference 69.
void UiCtlDlgSetCloseKeys(HFrame frameId, bool closable, bool allowed);
void UiCtlSetOptions(uint32_t set, uint32_t clear);
uint32_t UiCtlTestOptions(uint32_t mask);

// ---- Tabbed dialog frame ----
struct UiCtlDlgTab {
    uint32_t textId;
    uint32_t value0;  // the owner's
    uint32_t value1;  // the owner's
    uint32_t flags;   // non-zero: the tab becomes the first one shown
};
constexpr uint32_t UI_CTL_DLG_TABBED_MSG_ADD_TAB = 0x7FFFFFFE;  // data: const UiCtlDlgTab*
constexpr uint32_t UI_CTL_DLG_TABBED_MSG_CHOSEN = 0x7FFFFFFD;   // data: the chosen tab's record
constexpr uint32_t UI_CTL_DLG_TABS_SHOWN = 5;
uint32_t UiCtlDlgTabbedProc(const FrameMsgHdr& hdr, void* data, void* out);
// The tabs the dialog holds (a tab added again replaces its earlier record); 0 for other frames.
uint32_t UiCtlDlgTabbedGetTabCount(HFrame frame);

// ---- Buttons ----
enum : uint32_t {
    UI_CTL_BTN_STYLE_CHECK = 0x1,
    UI_CTL_BTN_STYLE_MIN_WIDTH_100 = 0x2,
    UI_CTL_BTN_STYLE_MIN_WIDTH_120 = 0x4,
};
// Frame styles of a game button: the background and insets, and two colour variants.
enum : uint32_t {
    UI_CTL_BTN_FRAME_BACKGROUND = 0x40000,
    UI_CTL_BTN_FRAME_VARIANT_A = 0x804000,
    UI_CTL_BTN_FRAME_VARIANT_B = 0x8000,
    UI_CTL_BTN_FRAME_ONE_IMAGE = 0x1000000,  // the toggle shows one image
};
struct UiCtlBtnImageSpec {
    HFrameImageList list;
    uint32_t first;
    uint32_t second;
};
// The toggle's create parameter; b may be null with UI_CTL_BTN_FRAME_ONE_IMAGE.
struct UiCtlBtnToggleParam {
    const UiCtlBtnImageSpec* a;
    const UiCtlBtnImageSpec* b;
};
uint32_t UiCtlBtnProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlBtnToggleProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlBtnExpandProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlBtnFlatProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlCheckPanelProc(const FrameMsgHdr& hdr, void* data, void* out);
// The game button with its framed background whatever the creator's styles; create parameter: the
// coded label. It notifies CTL_BTN_NOTIFY_CLICKED when clicked.
uint32_t UiCtlFramedBtnProc(const FrameMsgHdr& hdr, void* data, void* out);
// The "Next" button of multi-page screens; it notifies CTL_BTN_NOTIFY_CLICKED when pressed.
uint32_t UiBtnNextProc(const FrameMsgHdr& hdr, void* data, void* out);
// The "Back" button of the same screens; it notifies CTL_BTN_NOTIFY_CLICKED when pressed.
uint32_t UiBtnBackProc(const FrameMsgHdr& hdr, void* data, void* out);
// The title bar of multi-page screens: a placeholder title until the screen sets its page's.
uint32_t CrStateTitleProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Panels, lists and scroll bars ----
enum : uint32_t {
    UI_CTL_TIP_STYLE_CLOSE = 0x1,
};
enum : uint32_t {
    UI_CTL_HINT_STYLE_CLOSE = 0x1,
    UI_CTL_HINT_STYLE_WARNING = 0x2,
    UI_CTL_HINT_STYLE_SECOND = 0x4,
};
enum : uint32_t {
    UI_CTL_FRAME_STYLE_OVERLAY = 0x1,
    UI_CTL_FRAME_STYLE_LOOK_2 = 0x2,
    UI_CTL_FRAME_STYLE_LOOK_4 = 0x4,
    UI_CTL_FRAME_STYLE_LOOK_8 = 0x8,
    UI_CTL_FRAME_STYLE_LOOK_10 = 0x10,
    UI_CTL_FRAME_STYLE_HALF_TRANSPARENT = 0x20,
};
constexpr uint32_t UI_CTL_TIP_TEXT_STYLE_BAND = 0x4;
// The tip panel's tint, as the dialog's (data: a GrColor in place of the pointer).
constexpr uint32_t UI_CTL_TIP_MSG_SET_COLOR = 0x7FFFFFFF;
enum : uint32_t {
    UI_CTL_DIVIDER_FRAME_WIDE = 0x2000,
    UI_CTL_DIVIDER_FRAME_VERTICAL = 0x4000,
    UI_CTL_DIVIDER_FRAME_ALT = 0x1000,
};
uint32_t UiCtlTipProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlHintProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlFrameProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlTipTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlDropListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlDropListListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlScrollProc(const FrameMsgHdr& hdr, void* data, void* out);
// The engine's scrolled view with the game's scroll bars; custom messages reach its page.
uint32_t UiCtlViewProc(const FrameMsgHdr& hdr, void* data, void* out);
// The body of a scrolled-view class over the engine's view whose bars are of the class barProc:
// a window with bars of its own art names its class by a procedure that calls this one.
uint32_t UiCtlSkinnedViewProc(const FrameMsgHdr& hdr, void* data, void* out, FrameProc barProc);
uint32_t UiCtlDividerProc(const FrameMsgHdr& hdr, void* data, void* out);
// The frame and every frame under it as they stand now let the mouse through, so a click on
// them reaches the frame that holds them (a list row's texts and views are the row's).
void UiCtlMouseOff(HFrame frame);
