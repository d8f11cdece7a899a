// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The sound system as set-up chooses, configures, starts and stops it.
#pragma once

#include <cstdint>

// SndSetDevice values.
enum : uint32_t {
    SND_DEVICE_NORMAL = 1,
    SND_DEVICE_DSOUND = 2,
    SND_DEVICE_MUTED = 3,
    SND_DEVICE_NONE = 4,
};

// Keys of the sound system's key/value table.
constexpr uint32_t SND_VALUE_ASIO = 0x30027BEA;
constexpr uint32_t SND_VALUE_WINMM = 0x30311CD0;
constexpr uint32_t SND_VALUE_FAST_BUFFER = 0x636FFF0F;

void SndSetValue(uint32_t key, uint32_t value);
// Read by SndInit.
void SndSetDevice(uint32_t device);
// The category and reverb files, named as file-id paths.
void SndLoadCategoryFile(const char16_t* path);
void SndLoadEaxFile(const char16_t* path);
// Starts the sound system; it runs without sound when starting fails.
void SndInit(uint32_t option);
// Whether the application has the keyboard focus.
void SndSetForeground(bool on);
void SndShutdown();
