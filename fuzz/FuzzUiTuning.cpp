// The interface's tuning profile from files: whatever the bytes, reading ends and every value of
// the record is a finite number (a value that is none counts as missing).
#include "Base/Os/Mem.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Profile.h"
#include "Game/Ui/Ui.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace FuzzUiTuningLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    uint32_t bytes = 0;
    char16_t* text = TextToWide(data, uint32_t(size), &bytes);
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, text, bytes / 2);
    MemFree(text);
    UiTuning tuning;
    UiSwipeConfig view;
    const bool present = UiTuningRead(profile, &tuning, &view);
    ProfileClose(profile);
    const float floats[] = {
        tuning.autorunCancelCos,    tuning.cursorAccelerationTime, tuning.cursorMaxSnapArea,
        tuning.cursorSpeeds[0],     tuning.cursorSpeeds[1],        tuning.cursorSpeeds[2],
        tuning.cursorDeadZoneX,     tuning.cursorDeadZoneY,        tuning.flickThreshold,
        tuning.flickTimeout,        tuning.touchMouseDeltaScale,   tuning.missionStartGlowSpeed,
        tuning.missionStartGlowMin, tuning.missionStartGlowMax,    tuning.tapHoldTime,
        tuning.tapDragDistance};
    for (float f : floats)
        FuzzCheck(std::isfinite(f));
    for (float f : tuning.swipeZone)
        FuzzCheck(std::isfinite(f));
    FuzzCheck(present == (view.present == 1));
    for (float f : view.values)
        FuzzCheck(std::isfinite(f));
    return 0;
}

}  // namespace FuzzUiTuningLocal
