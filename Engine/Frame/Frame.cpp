#include "Engine/Frame/Frame.h"

#include "Base/Os/Assert.h"

namespace {
constexpr uint32_t KEY_COUNT = 117;
uint32_t s_keyRemap[KEY_COUNT];
}  // namespace

// No frame exists yet, so no frame is registered for any message.
void FrameBroadcastMsg(uint32_t, const void*, void*) {}

void FrameSetKeyRemapTable(uint32_t count, const uint32_t* table) {
    ASSERT(count == KEY_COUNT && table);
    for (uint32_t i = 0; i < count; ++i)
        s_keyRemap[i] = table[i];
}

uint32_t FrameIsGamepadMode() {
    return 0;
}
