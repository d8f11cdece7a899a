// The frame system inside the interactive event context: start-up, the per-frame tick (time
// smoothing and FRAME_MSG_UPDATE) and render (layout, content, the render cache, screen capture
// during playback), and shut-down.
#pragma once

#include "Engine/Event/Event.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

void FrameInit(HGrDevice device);
void FrameShutdown();
bool FrameIsInitialized();

// FRAME_MSG_UPDATE and FRAME_MSG_RENDER data.
struct FrameUpdateMsg {
    float smoothed;
    float raw;
};
struct FrameRenderMsg {
    float smoothed;
    float raw;
    uint32_t param;
};

// The event handlers FrameInit registers for the tick and render events.
void FrameTickHandler(const EvtHeader* header, const void* payload);
void FrameRenderHandler(const EvtHeader* header, const void* payload);
void FrameClientSizeHandler(const EvtHeader* header, const void* payload);
void FramePostedHandler(const EvtHeader* header, const void* payload);
void FrameOskTextHandler(const EvtHeader* header, const void* payload);
void FrameOskClosedHandler(const EvtHeader* header, const void* payload);
// Forgets the smoothing, the pending time and the known size (start of the system, tests).
void FrameLoopReset();

// The smoothing state, in seconds: raw elapsed, running average, error carry, smoothed elapsed.
struct FrameTickState {
    float raw;
    float average;
    float carry;
    float smoothed;
};
FrameTickState FrameGetTickState();
// The folder that playback captures go to, and how many were written.
constexpr char16_t FRAME_CAPTURE_FOLDER[] = u"Capture";
uint32_t FrameGetCaptureCount();
