// The least form of the frame system's key remapping and gamepad mode: the remap table is kept
// and the interface never enters gamepad mode.
#include "Engine/Frame/Frame.h"

#include "Base/Os/Assert.h"

namespace FrameInputDetail {
constexpr uint32_t KEY_COUNT = 117;
uint32_t s_keyRemap[KEY_COUNT];
}  // namespace FrameInputDetail

void FrameSetKeyRemapTable(uint32_t count, const uint32_t* table) {
    ASSERT(count == FrameInputDetail::KEY_COUNT && table);
    for (uint32_t i = 0; i < count; ++i)
        FrameInputDetail::s_keyRemap[i] = table[i];
}

uint32_t FrameIsGamepadMode() {
    return 0;
}
