// The sound system: start-up and shut-down, the per-frame update, playing sounds by file name,
// volumes and faders of the five sound types, the listener, the key/value table and the options
// that the interface's sound page sets.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"

#include <cstdint>

HANDLE_DECLARE(HSound);

// Device types (SndSetDeviceType).
enum : int32_t {
    SND_DEVICE_DEFAULT = 0,
    SND_DEVICE_KIT = 1,
    SND_DEVICE_DSOUND = 2,
    SND_DEVICE_MUTE = 3,
    SND_DEVICE_NONE = 4,
    SND_DEVICE_OPENAL = 5,
};

// Known keys of the key/value table.
constexpr uint32_t SND_KEY_RESET = 0x30001f5e;
constexpr uint32_t SND_KEY_ASIO = 0x30027bea;
constexpr uint32_t SND_KEY_WINMM = 0x30311cd0;
constexpr uint32_t SND_KEY_FASTBUF = 0x636fff0f;
constexpr uint32_t SND_KEY_MUSIC_MODE = 0x4dd95b92;
constexpr uint32_t SND_KEY_MUSIC_KEY = 0x9735747c;
constexpr uint32_t SND_KEY_MUSIC_PARAM = 0x9f0460ba;

constexpr uint32_t SND_NUM_TYPES = 5;
constexpr uint32_t SND_TYPE_MASK = 0xf;
constexpr uint32_t SND_TYPE_MUSIC = 3;

// Sound flags.
constexpr uint32_t SND_FLAG_LOOPING = 0x10;
constexpr uint32_t SND_FLAG_UNIQUE = 0x20;
constexpr uint32_t SND_FLAG_NO_HANDLE = 0x40;
constexpr uint32_t SND_FLAG_VOLUME = 0x80;
constexpr uint32_t SND_FLAG_PAN = 0x100;
constexpr uint32_t SND_FLAG_PITCH = 0x200;
constexpr uint32_t SND_FLAG_3D = 0x400;
constexpr uint32_t SND_FLAG_MOVABLE = 0x800;
constexpr uint32_t SND_FLAG_DISTANCE = 0x1000;
constexpr uint32_t SND_FLAG_PRIORITY = 0x2000;
constexpr uint32_t SND_FLAG_DURATION = 0x4000;
constexpr uint32_t SND_FLAG_LEVEL = 0x10000;
constexpr uint32_t SND_FLAG_CATEGORY = 0x40000;
constexpr uint32_t SND_FLAG_VOLUME_ENV = 0x80000;
constexpr uint32_t SND_FLAG_PITCH_ENV = 0x100000;
constexpr uint32_t SND_FLAG_PAN_ENV = 0x200000;
constexpr uint32_t SND_FLAG_MUSIC = 0x10000000;
constexpr uint32_t SND_FLAG_COUNTED = 0x20000000;
constexpr uint32_t SND_FLAG_STREAMING = 0x40000000;
constexpr uint32_t SND_FLAG_ORPHAN = 0x80000000;
// The buffer controls a file's cache entry is made for: pan, pitch and 3-D.
constexpr uint32_t SND_FLAG_BUFFER_CONTROLS = 0x700;

constexpr float SND_MIN_VOLUME = 0.0f;
constexpr float SND_MAX_VOLUME = 1.0f;
constexpr int32_t SND_DB_SILENT = -10000;

struct SndVec3 {
    float x;
    float y;
    float z;
};

// A key of an envelope: the value at a time (milliseconds from the start).
template <class V>
struct SndEnvelopeKey {
    V value;
    uint32_t time;
};

template <class V>
struct SndEnvelope {
    TArray<SndEnvelopeKey<V>> keys{32};
    uint32_t current = 0;
    uint32_t elapsed = 0;
};

// The play record of one sound. Devices read the flags, the attenuation, pan, pitch, the distance
// and the position.
struct SndPlayInfo {
    uint32_t flags;
    int32_t extraVolume;  // hundredths of dB, with SND_FLAG_VOLUME
    int32_t volume;       // hundredths of dB, 0 = full
    int32_t attenuation;  // what the device is given, -10000..0
    float pan;
    float pitch;
    float distance;     // world units, with SND_FLAG_DISTANCE
    uint32_t duration;  // ms, with SND_FLAG_DURATION
    SndVec3 position;
    uint32_t categoryId;  // with SND_FLAG_CATEGORY
    SndEnvelope<int32_t> volumeEnv;
    SndEnvelope<float> pitchEnv;
    SndEnvelope<float> panEnv;
};

// ---- Life cycle and options ----
void SndInit(uint32_t seed);
void SndShutdown();
void SndUpdate();

void SndSetDeviceType(int32_t type);
int32_t SndGetDeviceType();
void SndSetWindow(void* window);
void* SndGetWindow();
// Called once a frame by the interface's root while no game view draws; it does nothing: a device
// that fails reports and handles its own failure.
void SndDisableOnError();
void SndSetHardware3d(bool on);
bool SndGetHardware3d();
void SndSetForceStereo(bool on);
bool SndGetForceStereo();
void SndSetOpenAL(bool on);
bool SndGetOpenAL();
void SndSetEaxEnabled(bool on);
bool SndGetEaxEnabled();
void SndSetPlayInBackground(bool on);
bool SndGetPlayInBackground();
void SndSetAppActive(bool active);
bool SndGetAppActive();
void SndSetQualityPreset(int32_t level);
int32_t SndGetQualityPreset();
void SndResetOptions();
// The sound kit's output options: fewer mixer buffers, or the WinMM or ASIO output (WinMM wins).
constexpr uint32_t SND_KIT_FASTBUF = 0x1;
constexpr uint32_t SND_KIT_WINMM = 0x2;
constexpr uint32_t SND_KIT_ASIO = 0x4;
void SndSetKitOptions(uint32_t options);
uint32_t SndGetSpeakerMode();
uint32_t SndGetMusicPluginState();
// 0 plain buffers, 1 streams, 2 scripted waits, 3 cache bytes, 4 decode tasks; other kinds 0.
uint32_t SndGetStat(uint32_t kind);

// The category init file (INI sections named by category) and the reverb init file; both are
// read before SndInit.
void SndLoadCategoryFile(const char16_t* path);
bool SndLoadEaxFile(const char16_t* path);
// The map's line-of-sight test from one point to another: true when the segment hits something,
// with the hit's fraction of the way. Occlusion tests run only while one is set (a map is loaded).
using SndLineOfSightProc = bool (*)(const SndVec3& from, const SndVec3& to, uint32_t flags, float height,
                                    float* fraction);
void SndSetLineOfSight(SndLineOfSightProc proc);

// ---- Playing ----
// The flags each play refuses (an assertion): a caller that passes on flags from a file or a
// message checks them against these first.
constexpr uint32_t SND_PLAY_FLAGS_REFUSED = 0xf0001f80;
constexpr uint32_t SND_PLAY3D_FLAGS_REFUSED = 0xf0000380;
HSound SndPlay(const char16_t* name, uint32_t flags);
HSound SndPlay3d(const char16_t* name, uint32_t flags, const SndVec3& position, float distance);
HSound SndCreate(const char16_t* name, SndPlayInfo* info);
void SndCloseHandle(HSound sound);

void SndStop(HSound sound, uint32_t fadeMs);
void SndStopAll(uint32_t fadeMs);
void SndSetVolume(HSound sound, float volume);
uint32_t SndSetPosition(HSound sound, const SndVec3& position);
uint32_t SndIsActive(HSound sound);
void SndDetach(HSound sound);
float SndGetLevel(HSound sound);
void SndScriptSetParam(HSound sound, uint32_t key, int32_t value);
// The sound is already playing when SndPlay3d returns its handle, and its script reads parameters
// as they are set; SndStart is the point after which a caller sets none, so it only checks that
// the handle is one of a sound (a closed or null handle is ignored).
void SndStart(HSound sound);

// ---- Volumes ----
int32_t SndVolumeToDb(float volume);
float SndVolumeFromDb(int32_t db);
void SndSetTypeVolume(uint32_t type, float volume);
float SndGetTypeVolume(uint32_t type);
void SndSetTypeScale(uint32_t type, float scale, uint32_t ms);
void SndSetMasterScale(float scale);
int32_t SndGetTypeAttenuation(uint32_t type);

// ---- Listener ----
void SndSetListener(const SndVec3& position, const SndVec3& forward);
void SndSet3dParams(float rolloff, float minScale, float maxScale, float defaultDistance);

// ---- Key/value table and script handlers ----
void SndSetValue(uint32_t key, int32_t value);
int32_t SndGetValue(uint32_t key);
int32_t SndGetMusicMode();
void SndSetMusicMode(int32_t mode, int32_t key);
void SndSetMusicParam(int32_t value);

using SndScriptHandlerProc = void (*)(void* param);
void SndAddScriptHandler(SndScriptHandlerProc fn, uint32_t key, void* param);
void SndRemoveScriptHandler(uint32_t key);
void SndCallScriptHandler(uint32_t key);
