// A window that covers the pre-game screen it was opened over (the options before the game): the
// screen's own windows step aside while it stands and come back when it closes.
#pragma once

#include "Engine/Frame/Frame.h"

// Hides the shown windows below the screen frame and gives them back when the cover is destroyed.
void UiScreenCoverBegin(HFrame cover, HFrame screen);
// The screen the cover stood over is gone (the next screen came): its windows are not brought back.
void UiScreenCoverForget();
// The number of windows the cover holds hidden (for tests).
uint32_t UiScreenCoverHiddenCount();
