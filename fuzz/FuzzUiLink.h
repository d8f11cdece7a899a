// The frame system's turn between the chunks that the interface's fuzz targets feed their clients
// (the links themselves: FuzzCliRows.h).
#pragma once

#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"

#include <cstdint>

// Layout, timers, the update broadcast, content and the queued deletes, as a frame of the program.
inline void FuzzUiTick(float seconds) {
    FrameLayoutRun();
    FrameTimersRun(seconds);
    FrameLayoutRun();
    FrameUpdateMsg update = {seconds, seconds};
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    FrameLayoutRun();
    FrameContentTick(seconds);
    FrameRunQueuedDeletes();
}
