// Gamepad mode and the start of the frame system's input handlers.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Engine/Frame/FrInt.h"

namespace FrameInputDetail {
constexpr uint32_t KEYBOARD_ENDS_GAMEPAD_MS = 2000;
uint32_t s_gamepadMode;
// Stays -1 while gamepad mode is off.
int32_t s_gamepadPad = -1;
bool s_padInputSeen;
uint32_t s_lastPadInputMs;
}  // namespace FrameInputDetail

void FrameInputStart() {
    FrameKeyPartStart();
    FrameMousePartStart();
    FrameTouchPartStart();
    FrameGamepadPartStart();
}

// Stops the four input parts in the reverse of their start order. The mode is cleared directly, so
// no FRAME_MSG_GAMEPAD_MODE is broadcast from here.
void FrameInputStop() {
    FrameCursorReset();
    FrameNonclientReset();
    FrameDragReset();
    FrameGamepadPartStop();
    FramePadNavReset();
    FramePadResetTuning();
    FrameTouchPartStop();
    FrameMousePartStop();
    FrameKeyPartStop();
    FrameInputDetail::s_gamepadMode = 0;
    FrameInputDetail::s_gamepadPad = -1;
    FrameInputDetail::s_padInputSeen = false;
}

void FrameSetGamepadMode(bool active, int32_t pad) {
    using namespace FrameInputDetail;
    if (!FrameGamepadIsEnabled())
        return;
    // Makes repeated requests to turn the mode off compare equal below, whatever pad they name.
    if (!active)
        pad = -1;
    const uint32_t mode = active ? 1 : 0;
    const uint32_t previous = s_gamepadMode;
    if (mode == previous && pad == s_gamepadPad)
        return;
    // Stored before the calls below, so code they reach reads the new mode and pad.
    s_gamepadMode = mode;
    s_gamepadPad = pad;
    if (mode && !previous)
        FrameMouseTellTooltip(nullptr);
    // Changing pads while the mode is on skips this but still broadcasts: pad 0 to pad 1 sends {1,
    // 1}.
    if (mode != previous)
        FramePadNavModeChanged(mode != 0);
    struct {
        int32_t pad;
        uint32_t previous;
    } data = {pad, previous};
    FrameBroadcastInternal(FRAME_MSG_GAMEPAD_MODE, &data, nullptr);
}

uint32_t FrameIsGamepadMode() {
    return FrameInputDetail::s_gamepadMode;
}

int32_t FrameGetGamepadIndex() {
    return FrameInputDetail::s_gamepadPad;
}

void FrameNoteGamepadInput() {
    FrameInputDetail::s_padInputSeen = true;
    FrameInputDetail::s_lastPadInputMs = OsGetTickMs();
}

uint32_t FrameGamepadIdleMs() {
    // With no pad input yet the stamp means nothing, so the idle time reads as the longest
    // possible.
    if (!FrameInputDetail::s_padInputSeen)
        return UINT32_MAX;
    return OsGetTickMs() - FrameInputDetail::s_lastPadInputMs;
}

void FrameGamepadKeyboardActivity() {
    // A key pressed 1500 ms after pad input leaves the mode on; at 2000 ms it ends it.
    if (FrameInputDetail::s_gamepadMode && FrameGamepadIdleMs() >= FrameInputDetail::KEYBOARD_ENDS_GAMEPAD_MS)
        FrameSetGamepadMode(false, -1);
}
