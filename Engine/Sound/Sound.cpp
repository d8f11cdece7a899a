#include "Engine/Sound/Sound.h"

namespace {
uint32_t s_device;
bool s_running;
bool s_foreground;
}  // namespace

// No device back end exists yet: the sound system always runs without sound.
void SndSetValue(uint32_t, uint32_t) {}

void SndSetDevice(uint32_t device) {
    s_device = device;
}

void SndLoadCategoryFile(const char16_t*) {}

void SndLoadEaxFile(const char16_t*) {}

void SndInit(uint32_t) {
    s_running = true;
}

void SndSetForeground(bool on) {
    s_foreground = on;
}

void SndShutdown() {
    s_running = false;
    s_device = 0;
}
