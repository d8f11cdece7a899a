// The dialog frame's pieces that its tabbed twin draws and tests with.
#pragma once

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"

#include <cstdint>

constexpr uint32_t UI_CTL_DLG_ART_BUTTONS = 134733;

// The sizes that follow from the style: title-art height T, close-button size S, caption height
// K, the close button's extra hit margin E, its hit inset from the right A, the buttons' offset
// from the title edge B and the toggle's inset from the right C.
struct UiCtlDlgSizes {
    float T, S, K, E, B, C;
};
UiCtlDlgSizes UiCtlDlgSizesOf(uint32_t style);
// The rectangle the dialog draws from: the frame's own {0, 0, width, height}, y upwards, whose top
// K units are the caption the hit test finds and above whose client the title therefore lies.
GrRect UiCtlDlgContentRect(const FrameContentParams& params);
// The rectangle the frame art fills: the content rectangle grown by {3, 5, 3, 12}.
GrRect UiCtlDlgArtRect(const GrRect& content);
// Where the close and the maximise buttons are drawn from the content rectangle, which is also
// where a click finds them.
GrRect UiCtlDlgCloseRect(uint32_t style, const GrRect& content);
GrRect UiCtlDlgToggleRect(uint32_t style, const GrRect& content);
// A rectangle of the frame's own coordinates in those of its client, where the layers placed over
// the client (4 to 8) take their models.
GrRect UiCtlDlgInClient(const FrameContentParams& params, const GrRect& r);
// The close button's image (normal, hovered, pressed) and the toggle's (maximise or restore,
// hovered unless pressed) from the button strip.
uint32_t UiCtlDlgCloseImage(uint32_t clickElement, uint32_t trackElement);
uint32_t UiCtlDlgToggleImage(uint32_t maximised, uint32_t clickElement, uint32_t trackElement);
// The title as shown: "title  [hotkey]" while a hotkey text exists outside gamepad mode, cut to
// the 64 characters of the buffer.
constexpr uint32_t UI_CTL_DLG_TITLE_CHARS = 64;
void UiCtlDlgTitleText(const char16_t* title, const char16_t* hotkey, bool gamepadMode,
                       char16_t (&text)[UI_CTL_DLG_TITLE_CHARS]);
uint32_t UiCtlDlgBodyArt(uint32_t style, GrColor tint);
// Frame art, title band, tint, body, close button, pad hint and toggle (not the title text).
void UiCtlDlgDrawFrame(HFrame frame, uint32_t style, GrColor tint, const FrameContentParams& params,
                       HFrameImageList buttons);
void UiCtlDlgDrawTitle(HFrame frame, uint32_t style, const FrameContentParams& params);
void UiCtlDlgClientInsets(uint32_t style, FrameInsets* insets);
// The grip, close, toggle and caption parts, first match; false leaves the part as it was.
bool UiCtlDlgHitTest(uint32_t style, const FrameHitTestMsg& msg, uint32_t* part);

namespace UiCtlDlgDetail {
HFrameImageList ButtonImageList();
HFrame CreateBackdrop(HFrame dialog);
}  // namespace UiCtlDlgDetail
