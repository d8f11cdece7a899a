#include "Game/Ui/UiApi.h"

#include "Base/Os/Input/OsGamepad.h"
#include "Engine/Frame/Frame.h"

uint32_t UiGetPadFamily() {
    const int32_t pad = FrameGetGamepadIndex();
    if (pad < 0)
        return 0;
    if (uint32_t(pad) >= OS_INPUT_MAX_GAMEPADS)
        return 1;
    return OsInputGetGamepadFamily(uint32_t(pad));
}
