// Shared between the files of the input queue.
#pragma once

#include "Base/Os/Input/OsInput.h"

// The installed input method (the built-in one when none is).
IOsInputIme* OsInputIme();
// Turns WM_TOUCH into touch records and WM_INPUT into raw movement records.
uint32_t OsInputReadTouch(HOsWnd window, uint32_t wParam, uint32_t lParam);
void OsInputReadRaw(OsInputRec* record);
// Translation of the two key messages.
bool OsInputTranslateKey(const OsInputRec& record, OsInputEvent* event);
// Whether the message's record carries an input-method block and is nothing without one.
bool OsInputNeedsPayload(uint32_t message);
