// The loading screen: the full-screen frame shown while the client travels to a map. A background
// picture (a snapshot of the map just left, or a loading picture chosen by the destination), the
// destination's name, a progress bar and two progress texts fed by the content download, and the
// game server's address once it is known. It holds the device's frame rate at 60 while it lives
// and fades out once the map is ready (message LD_FRAME_MSG_DONE).
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

struct LdFrameCreateParam {
    uint32_t mapId;     // the destination
    uint32_t snapshot;  // non-zero: a snapshot of the current view as background
    uint32_t tracking;  // the download tracker's option
};

enum : uint32_t {
    LD_FRAME_CHILD_BAND = 0,
    LD_FRAME_CHILD_SERVER = 1,
    LD_FRAME_CHILD_BAR = 2,
    LD_FRAME_CHILD_NAME = 3,
    LD_FRAME_CHILD_PROGRESS = 4,
    LD_FRAME_CHILD_TIME = 5,
    LD_FRAME_CHILD_BACKGROUND = 6,
    LD_FRAME_CHILD_BORDER = 8,
};
constexpr uint32_t LD_FRAME_MSG_DONE = 86;
constexpr float LD_FRAME_FADE_SECONDS = 1.5f;
constexpr uint32_t LD_FRAME_RATE = 60;
constexpr uint32_t LD_FRAME_UPDATE_MS = 100;
constexpr uint32_t LD_FRAME_NO_MAP = 855;

// The loading pictures' files by the destination's picture kind.
constexpr uint32_t LD_FRAME_PICTURE_KINDS = 27;
constexpr uint32_t LD_FRAME_PICTURES[LD_FRAME_PICTURE_KINDS] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
    164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
    283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352};
// The loading picture of a destination's picture kind (0 or above 26: the first).
uint32_t LdFrameGetPictureFile(uint32_t kind);
// The progress text of a download stage (a scratch coded text): 0 waiting, 2 bytes at a rate,
// 3 to 5 later stages; null for any other stage.
const char16_t* LdFrameGetProgressText(uint32_t stage, uint32_t bytes, uint32_t rate);

// The loading screen while one exists, else 0.
HFrame LdFrameGet();

uint32_t LdFrameProc(const FrameMsgHdr& hdr, void* data, void* out);
