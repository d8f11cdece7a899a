// Where a game window's caption lies, for readers outside the controls (the interface dump).
#pragma once

#include "Engine/Frame/Frame.h"

// The height of the dialog's caption along its top, as its hit test finds it down the window's
// middle: where a drag takes the window and its title is drawn (0 without a caption).
float UiCtlDlgCaptionHeight(HFrame frame);
