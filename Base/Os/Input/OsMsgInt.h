// Shared between the message layer and its adapter over the system's windows.
#pragma once

#include "Base/Os/Input/OsMsg.h"

// Posts a message to the window's thread; false when it is not a window. The adapter's route.
bool OsMsgRoute(uint32_t systemId, uint32_t message, uint32_t wParam, uint32_t lParam,
                uint32_t extraInfo = 0);
// Whether WM_MOUSELEAVE is armed for the system window; disarms it.
bool OsMsgTakeLeaveTracking(uint32_t systemId);
// Every bound window that has a system window, for broadcasts (device changes). Fills at most
// max handles and returns how many there are.
uint32_t OsMsgTopWindows(HOsWnd* windows, uint32_t max);

// Forgets what the X11 side found of the video (it is being shut).
void OsMsgX11Forget();
