// Stands in for the commercial sound kit the sound-kit back end was written against: a system
// object that lists outputs, takes its mixer settings before it starts, makes sounds of raw PCM in
// memory and plays them on numbered channels. Mixing is our own software mixer; the output is a
// driver (live: OpenAL Soft; tests: a scripted fake).
#pragma once

#include "Platform/SoundMix/SoundMix.h"

#include <cstdint>

enum SkResult : int32_t {
    SK_OK = 0,
    SK_ERR_INITIALIZED = 1,  // a setting that must come before SkInit came after it
    SK_ERR_UNINITIALIZED = 2,
    SK_ERR_PARAM = 3,
    SK_ERR_MEMORY = 4,
    SK_ERR_OUTPUT = 5,          // the driver refused or failed
    SK_ERR_INVALID_HANDLE = 6,  // a channel that ended or never was
    SK_ERR_CHANNEL_ALLOC = 7,
    SK_ERR_NODRIVER = 8,  // the driver has no output device to play through
};

enum SkOutput : int32_t {
    SK_OUTPUT_AUTO = 0,
    SK_OUTPUT_WINMM = 1,
    SK_OUTPUT_ASIO = 2,
};

// Sound modes.
constexpr uint32_t SK_MODE_LOOP_OFF = 0x1;
constexpr uint32_t SK_MODE_LOOP_NORMAL = 0x2;
constexpr uint32_t SK_MODE_2D = 0x8;
constexpr uint32_t SK_MODE_3D = 0x10;
constexpr uint32_t SK_MODE_SOFTWARE = 0x40;
constexpr uint32_t SK_MODE_OPENMEMORY = 0x800;
constexpr uint32_t SK_MODE_OPENRAW = 0x1000;
constexpr uint32_t SK_MODE_3D_WORLDRELATIVE = 0x80000;

constexpr uint32_t SK_VERSION = 0x00010000;

struct SkCreateInfo {
    uint32_t length;  // bytes
    int32_t channels;
    int32_t rate;
    int32_t bits;  // 8 or 16
};

struct SkSystem;
struct SkSound;

SkResult SkSystemCreate(ISmDriver* driver, SkSystem** system);
SkResult SkSystemRelease(SkSystem* system);
SkResult SkGetVersion(SkSystem* system, uint32_t* version);
SkResult SkGetNumDrivers(SkSystem* system, int32_t* count);
SkResult SkGetDriverInfo(SkSystem* system, int32_t index, char* name, int32_t nameChars);
SkResult SkGetDriverCaps(SkSystem* system, int32_t index, uint32_t* caps, int32_t* minFrequency,
                         int32_t* maxFrequency, int32_t* speakerMode);
// Before SkInit.
SkResult SkSetOutput(SkSystem* system, SkOutput output);
SkResult SkGetOutput(SkSystem* system, SkOutput* output);
SkResult SkSetDspBufferSize(SkSystem* system, uint32_t samples, int32_t buffers);
SkResult SkGetDspBufferSize(SkSystem* system, uint32_t* samples, int32_t* buffers);
SkResult SkSetSpeakerMode(SkSystem* system, int32_t mode);
SkResult SkGetSpeakerMode(SkSystem* system, int32_t* mode);
SkResult SkSetSoftwareChannels(SkSystem* system, int32_t channels);
SkResult SkInit(SkSystem* system, int32_t maxChannels, uint32_t flags);
SkResult SkGetHardwareChannels(SkSystem* system, int32_t* channels2d, int32_t* channels3d, int32_t* total);
SkResult SkUpdate(SkSystem* system);
SkResult SkSet3dSettings(SkSystem* system, float dopplerScale, float distanceFactor, float rolloffScale);
SkResult SkSet3dListenerAttributes(SkSystem* system, int32_t listener, const SmVec3* position,
                                   const SmVec3* velocity, const SmVec3* forward, const SmVec3* up);
// Raw PCM from memory; data null makes a silent sound of info->length bytes.
SkResult SkCreateSound(SkSystem* system, const void* data, uint32_t mode, const SkCreateInfo* info,
                       SkSound** sound);
SkResult SkSoundRelease(SkSound* sound);
SkResult SkSoundLock(SkSound* sound, uint32_t offset, uint32_t length, void** ptr1, void** ptr2,
                     uint32_t* len1, uint32_t* len2);
SkResult SkSoundUnlock(SkSound* sound, void* ptr1, void* ptr2, uint32_t len1, uint32_t len2);
SkResult SkPlaySound(SkSystem* system, SkSound* sound, bool paused, SmChannel* channel);
// The mixer a started system plays through (tests render from its driver).
CSmMixer* SkGetMixer(SkSystem* system);

SkResult SkChannelStop(SkSystem* system, SmChannel channel);
SkResult SkChannelSetPaused(SkSystem* system, SmChannel channel, bool paused);
SkResult SkChannelSetVolume(SkSystem* system, SmChannel channel, float volume);
SkResult SkChannelSetFrequency(SkSystem* system, SmChannel channel, float hz);
SkResult SkChannelSetPan(SkSystem* system, SmChannel channel, float pan);
SkResult SkChannelGetPosition(SkSystem* system, SmChannel channel, uint32_t* bytes);
SkResult SkChannelSet3dAttributes(SkSystem* system, SmChannel channel, const SmVec3* position,
                                  const SmVec3* velocity);
SkResult SkChannelSet3dMinMaxDistance(SkSystem* system, SmChannel channel, float minDistance,
                                      float maxDistance);
SkResult SkChannelIsPlaying(SkSystem* system, SmChannel channel, bool* playing);
SkResult SkChannelSetLoopCount(SkSystem* system, SmChannel channel, int32_t count);
