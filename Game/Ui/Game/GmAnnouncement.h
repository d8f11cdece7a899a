// The announcement window (row "Announcement" of the game view's floating dialogs): one coded
// mark-up text, given as the create parameter, in a scrolling view.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_ANNOUNCEMENT_CHILD_VIEW = 0,
};
uint32_t AnnouncementProc(const FrameMsgHdr& hdr, void* data, void* out);
