// The game's edit boxes and the hide-interface button. The edit box is the engine edit in the
// game's look: UiCtlEditProc (and UiCtlEditAutoProc for the auto-complete edit) names the engine
// control its base and adds UiCtlEditBoxProc, which draws background, caret, selection and the
// input-method indicator and keeps characters 1 to 9 out of the text. The hide-interface button is
// a check button that, while checked, hides the interface and the cursor after ten seconds
// without input and shows them again on any input.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

uint32_t UiCtlEditProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlEditAutoProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlEditBoxProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlEditAutoPopupProc(const FrameMsgHdr& hdr, void* data, void* out);

constexpr uint32_t UI_CTL_EDIT_IME_IMAGES = 24;
constexpr uint32_t UI_CTL_EDIT_IME_NONE = 0xFFFFFFFFu;
// The indicator image for the input-method language and state word, or UI_CTL_EDIT_IME_NONE: none
// for languages 0 and 5, and none for a state whose image lies past the list.
uint32_t UiCtlEditImeIndicator(uint32_t language, uint32_t mode);
// Characters 1 to 9 never reach an edit's text (the text builders take them for their own marks);
// drops them in place and returns the new length.
uint32_t UiCtlEditDropMarks(char16_t* text, uint32_t length);

// ---- Hide-interface button ----
// The engine button's set-checked message: checks and arms, or unchecks and disarms.
constexpr uint32_t UI_CTL_HIDE_UI_MSG_ARM = 87;  // data: flag
constexpr uint32_t UI_CTL_HIDE_UI_DELAY_TIMER = 1;
constexpr int32_t UI_CTL_HIDE_UI_COUNTDOWN = 10;
uint32_t UiCtlHideUiProc(const FrameMsgHdr& hdr, void* data, void* out);
// The one button's frame, or 0.
HFrame UiCtlHideUiGetFrame();
