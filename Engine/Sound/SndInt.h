// What the sound system's own files share: the module state's getters, categories, the cache,
// sound objects and voices, the decode thread and the level filter. Included only inside the
// module and by its tests.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Random.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/SoundDevice.h"

#include <atomic>
#include <cstdint>

// An assertion with a text of its own.
#define SND_ASSERT_TEXT(expr, text) \
    (static_cast<bool>(expr) ? static_cast<void>(0) : AssertFailed(text, __FILE__, __LINE__))

inline float SndDistanceSq(const SndVec3& a, const SndVec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

constexpr uint32_t SND_QUALITY_LEVELS = 5;
constexpr uint32_t SND_PLAY_QUEUE_LIMIT = 256;

struct SndQualityPreset {
    uint32_t decodeTasks;
    uint32_t faderStepMs;
    uint32_t listenerMsMode2;
    uint32_t listenerMsMode01;
    uint32_t decodeSteps;
    float moveThresholdSq;
    float turnThresholdCos;
};
extern const SndQualityPreset SND_QUALITY_PRESETS[SND_QUALITY_LEVELS];
extern const uint32_t SND_VOICE_LIMITS[SND_QUALITY_LEVELS];

// ---- Module state (SndMain) ----
uint32_t SndGetTime();
float SndGetTimeSeconds();
uint32_t SndGetElapsed();
float SndGetElapsedSeconds();
const SndVec3& SndGetListenerPosition();
float SndGetMaxDistanceSq();
uint32_t SndGetMixMode();
float SndGetHeadroom();
// For tests of what follows the headroom.
void SndSetHeadroom(float headroom);
uint32_t SndGetMaxVoices();
uint32_t SndGetMaxDecodeTasks();
uint32_t SndGetFaderInterval();
// The least time between two listener passes, for the current mix mode.
uint32_t SndGetListenerInterval();
float SndGetMoveThresholdSq();
float SndGetTurnThresholdCos();
uint32_t SndGetDecodePreset();
void SndMarkListenerDue();
bool SndAttenuationSilenced();  // inactive without background play
// The listener and 3-D state the API sets (SndApi) lives in the module state.
void SndListenerStore(const SndVec3& position, const SndVec3& forward);
const SndVec3& SndGetListenerForward();
void SndSetListenerMoved();
void SndSetMaxDistanceSq(float value);

// ---- API internals (SndApi) ----
void SndFadersStart();
bool SndFadersStep();  // true when a step ran
void SndKeyValueFreeAll();
void SndScriptHandlersFreeAll();
void SndApiResetTypeVolumes();

// ---- Categories (SndCategory) ----
class SndCategory;
SndCategory* SndCategoryFind(uint32_t id);
SndCategory* SndCategoryGetOrCreate(uint32_t id);
uint32_t SndCategoryIdFromName(const char* name);
uint32_t SndGetDefaultCategoryId();
uint32_t SndGetMusicCategoryId();
// A back end that cannot start because no window exists says so before failing its start.
void SndNoteNoWindow();
// Likewise a back end whose output has no device to play through (a machine without sound).
void SndNoteNoDevice();
void SndCategoryUpdateLimit(SndCategory* category);
void SndCategoryUpdateAllLimits();
void SndCategoryDeleteAll();
int32_t SndCategoryGetVolume(const SndCategory* category);
int32_t SndCategoryGetEffects(const SndCategory* category);
int32_t SndCategoryGetLimit(const SndCategory* category);
int32_t SndCategoryGetNumPlaying(const SndCategory* category);
void SndCategoryIncPlaying(SndCategory* category);
void SndCategoryDecPlaying(SndCategory* category);
uint32_t SndCategoryGetSoundType(const SndCategory* category);

// ---- Level filter (SndFilter) ----
struct SndFilter;
SndFilter* SndFilterCreate(uint32_t kind);
void SndFilterAddRef(SndFilter* filter);
void SndFilterRelease(SndFilter* filter);
void SndFilterInit(SndFilter* filter, const WAVEFORMATEX* format, uint32_t ringSize);
void SndFilterProcess(SndFilter* filter, const void* samples, uint32_t bytes);
void SndFilterSetAdvance(SndFilter* filter, uint32_t count);
void SndFilterReset(SndFilter* filter);
void SndFilterGetLevel(SndFilter* filter, float* level);

// ---- Decode thread (SndDecode) ----
HANDLE_DECLARE(HDecodeTask);
// The compressed file a task decodes, shared by the cache entry and its tasks so that it stays
// alive until the last of them lets go, whichever thread that is.
struct SndFileData;
SndFileData* SndFileDataCreate(HandleRec* file, const void* data, uint32_t bytes);
// For data held in memory by the caller's own allocation (freed with MemFree at the end).
SndFileData* SndFileDataCreateOwned(void* data, uint32_t bytes);
void SndFileDataAddRef(SndFileData* fileData);
void SndFileDataRelease(SndFileData* fileData);
const uint8_t* SndFileDataBytes(const SndFileData* fileData);
uint32_t SndFileDataSize(const SndFileData* fileData);

using SndDecodeCallback = void (*)(void* param);
bool SndThreadStart();
void SndThreadStop();
bool SndThreadRunning();
void SndThreadReap();
HDecodeTask SndDecodeTaskCreate(SndFileData* fileData, uint32_t flags, SndFilter* filter);
// A stream of the music plug-in's track (a context SndPluginStart gave).
HDecodeTask SndDecodeTaskCreatePlugin(uintptr_t context);
// The largest ring a plug-in's format may ask for: what every back end can hold as a stream, so a
// plug-in's format never reaches a back end's limit.
constexpr uint32_t SND_PLUGIN_RING_LIMIT = 1411200;
uint32_t SndDecodeTaskGetResult(HDecodeTask* handle, SndDeviceBuffer** buffer, uint32_t* bytes,
                                WAVEFORMATEX* format);
void SndDecodeTaskSetCallback(HDecodeTask handle, SndDecodeCallback callback, void* param);
void SndDecodeTaskClose(HDecodeTask handle);
void SndFadeOut(SndDeviceBuffer* buffer, uint32_t ms, int32_t baseVolume);
bool SndShouldStream(const void* data, uint32_t bytes, uint32_t flags);
// The trim header in front of MP3 data; false (counts 0) without one.
bool SndReadTrimHeader(const uint8_t* data, uint32_t bytes, uint32_t* leading, uint32_t* trailing);
constexpr uint32_t SND_TRIM_HEADER_BYTES = 11;
constexpr uint32_t SND_STREAM_LIMIT = 262144;
constexpr uint32_t SND_STREAM_CHUNKS = 152;
constexpr uint32_t SND_STREAM_GAP = 32;
constexpr uint32_t SND_REAP_INTERVAL_MS = 166;
constexpr uint32_t SND_DECODE_STEP_BYTES = 4608;

// The base of every task the decode thread runs. Tests derive tasks of their own from it.
class CDecodeTask {
public:
    CDecodeTask();
    virtual ~CDecodeTask();
    // One step; true keeps the task queued.
    virtual bool Run() = 0;
    virtual uint32_t GetInterval() = 0;

    TLink<CDecodeTask> m_link;
    // The owner and the callback change on the main thread while the task runs.
    std::atomic<struct DecodeTaskRecord*> m_owner{nullptr};
    uint32_t m_flags = 0;
    SndDeviceBuffer* m_buffer = nullptr;
    std::atomic<bool> m_ready{false};
    uint32_t m_bufferSize = 0;
    WAVEFORMATEX m_format{};
    SndFilter* m_filter = nullptr;
    std::atomic<SndDecodeCallback> m_callback{nullptr};
    void* m_callbackParam = nullptr;
};

// MP3 data decoded into regions one after the other, as a stream fills its ring: a looping file
// starts over at its end, anything else is followed by silence.
class CSndMp3Source {
public:
    bool Open(const uint8_t* data, uint32_t bytes, uint32_t flags, WAVEFORMATEX* format);
    // Fills the whole region; false once the data has ended.
    bool Fill(uint8_t* dest, uint32_t bytes);

private:
    Mp3Stream m_mp3{};
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    uint32_t m_flags = 0;
    bool m_ended = false;
};
// Queues a task (it belongs to the queue from then on) and wakes the thread.
void SndDecodeQueueTask(CDecodeTask* task);
// Wraps a task in a handle.
HDecodeTask SndDecodeTaskHandle(CDecodeTask* task);
// One pass over the active tasks; the next wait in ms (all ones: none wants one).
uint32_t SndDecodePass();
// Whole-file decoding as the decode thread does it, run to the end at once: the PCM with the
// trims cut, or empty. Used where the whole result is needed at once and by tests.
bool SndDecodeWhole(const void* data, uint32_t bytes, TArray<uint8_t>* pcm, WAVEFORMATEX* format);

// ---- Cache (SndCache) ----
class CSndCacheImp;
class CSoundImp;
class CSoundHandle;
void SndCacheInit();
void SndCacheCreateSound(const char16_t* name, CSoundHandle* handle, const SndPlayInfo* info);
void SndCacheProcessPending();
void SndCacheEvict();
void SndCacheDropUnused();
void SndCacheShutdown();
void SndUpdateTypeSounds(uint32_t type);
uint32_t SndCacheBytes();
uint32_t SndCacheTaskCount();
uint32_t SndCacheLimit();
// For tests of eviction: the limit until the next SndInit.
void SndCacheSetLimit(uint32_t bytes);
void SndCacheTaskStarted();
void SndCacheTaskEnded();
uint32_t SndGetStreamingCount();
void SndStreamingCountAdd(int32_t delta);

// ---- Sound objects and voices (SndSound) ----
CSoundImp* SndSoundCreate(CSndCacheImp* entry, CSoundHandle* handle, const SndPlayInfo* info, uint32_t flags);
int32_t SndComputeAttenuation(const SndPlayInfo* info, const SndCategory* category);
bool SndAudible(const SndPlayInfo* info, float* distanceSq);
int32_t SndEnvelopeEval(SndEnvelope<int32_t>* envelope, uint32_t dt);
float SndEnvelopeEval(SndEnvelope<float>* envelope, uint32_t dt);
void SndPlayInfoCopy(SndPlayInfo* dst, const SndPlayInfo* src);
uint32_t SndPriorityClass(uint32_t flags);
bool SndIsMinorClass(uint32_t flags);
void SndVoicePass();
void SndCheckCompletion();
void SndReapplyAttenuation();
void SndFadeOutAll(uint32_t fadeMs);
void SndDeleteAllSounds();
void SndResetSounds();
void SndDeleteUnscriptedSounds();
void SndEnvelopePass();
void SndReverbPass();
uint32_t SndPlayQueueCount();
uint32_t SndScriptQueueCount();

// The sound behind a handle.
class CSoundHandle : public CHandleObject {
public:
    ~CSoundHandle() override;
    CSoundImp* m_sound = nullptr;
};
CSoundImp* SndHandleSound(HSound sound);
void SndSoundHandleClosed(CSoundImp* sound);
void SndSoundStop(CSoundImp* sound, uint32_t fadeMs);
void SndSoundSetVolume(CSoundImp* sound, float volume);
void SndSoundSetPosition(CSoundImp* sound, const SndVec3& position);
void SndSoundDetachHandle(CSoundImp* sound);
float SndSoundGetLevel(CSoundImp* sound);
void SndSoundDelete(CSoundImp* sound);
void SndSoundOnTypeVolume(CSoundImp* sound, uint32_t type);

// ---- Pieces that later work fills (music, scripts, reverb) ----
void SndMusicNoteValue(const int32_t* mode, const int32_t* key, const int32_t* param);
void SndMusicTypeVolumeChanged(uint32_t type);
void SndMusicFreeAll();
void SndMusicUpdate();
void SndMusicStopAllKeepFade(uint32_t fadeMs);
void SndMusicSetMode(int32_t mode);
void SndMusicSetParam(int32_t value);
void SndReverbReset(bool enable);
void SndReverbUpdate();
void SndReverbFree();
void SndReverbBeginFrame();
void SndSoundReverbInit(SndSoundReverb* reverb);
void SndSoundOcclusionUpdate(const SndVec3& position, SndSoundReverb* reverb, int32_t roomLevel,
                             uint32_t* nextTestMs, float* targetFactor);

// ---- Music (SndMusic) ----
HANDLE_DECLARE(HMusic);
HMusic SndMusicCreate(const char16_t* name, const SndPlayInfo* info);
void SndMusicClose(HMusic music);
bool SndMusicIsActive(HMusic music);
void SndMusicSetVolume(HMusic music, float volume);
void SndMusicSetStartValues(int32_t a, int32_t b, int32_t c);
void SndMusicStopAll(uint32_t fadeMs);
int32_t SndGetMusicKey();
// The six start values handed to the music plug-in; the tracks queued, the current one first.
const int32_t* SndMusicGetStartValues();
uint32_t SndMusicQueueCount();

// ---- Music plug-in (SndPlugin) ----
// Loaded when the decode thread starts, unloaded when it stops. State: 0 none, 1 installed but
// unusable, 2 ready, 3 a track plays. A context is a token; stale ones get nothing.
bool SndPluginLoad();
void SndPluginUnload();
uint32_t SndPluginGetState();
uintptr_t SndPluginStart(const int32_t* startValues);
void SndPluginStop(uintptr_t context);
bool SndPluginGetFormat(uintptr_t context, WAVEFORMATEX* format);
uint32_t SndPluginGetData(uintptr_t context, void* dest, uint32_t bytes);
int32_t SndPluginGetVolume(uintptr_t context);

// ---- OpenAL (SndOpenAl) ----
// Tests: the next Init opens OpenAL's loopback device at this rate (stereo float) in place of the
// default output (0: the default output again); SndOpenAlRender then mixes the next frames.
void SndOpenAlUseLoopback(uint32_t rate);
bool SndOpenAlRender(float* stereo, uint32_t frames);
// Tests: the OpenAL source that plays the buffer (0 while it has none).
uint32_t SndOpenAlSourceName(SndDeviceBuffer* buffer);

// Writes the "DirectSound Device Info" section of the error log: the lines about the devices
// found (or null), then the voice counts, the EAX generation and the device count.
void SndWriteDeviceInfo(const char* devices, uint32_t voices3d, uint32_t voices2d, uint32_t eax,
                        int32_t count);

// ---- Sound kit (SndKit) ----
// What the two mixing back ends (the sound kit's and the DirectSound one) keep alike: the names and
// speaker mode they report, the reverb generation and the stereo choice they are given, and the 3-D
// settings they hand to their driver.
class CSndMixerDevice : public ISoundDevice {
public:
    CSndMixerDevice(uint32_t maxEax, float minScale) : m_maxEax(maxEax), m_minScale(minScale) {}
    const char* GetDeviceName() override { return m_deviceName; }
    const char* GetVendorName() override { return m_vendorName; }
    uint32_t GetSpeakerMode() override { return m_speakerMode; }
    void SetMaxReverbVersion(uint32_t version) override { m_maxEax = version; }
    void SetForceStereo(bool on) override { m_forceStereo = on; }

protected:
    void Keep3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) {
        m_rolloff = rolloff;
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_defaultDistance = defaultDistance;
    }

    static constexpr uint32_t NAME_CHARS = 48;
    char m_deviceName[NAME_CHARS] = "Unknown Device";
    char m_vendorName[NAME_CHARS] = "Unknown Vendor";
    uint32_t m_speakerMode = 0;
    uint32_t m_maxEax;
    bool m_forceStereo = false;
    float m_rolloff = 1.0f;
    float m_minScale;
    float m_maxScale = 15.0f;
    float m_defaultDistance = 600.0f;
};

class ISmDriver;
struct SkSystem;
// Tests: the driver the next Init plays through (null: the live driver over OpenAL Soft).
void SndKitUseDriver(ISmDriver* driver);
// How often the device information was written (once a process).
uint32_t SndKitInfoWrites();
// The started kit; null when it is closed.
SkSystem* SndKitSystem();

// ---- DirectSound (SndDs) ----
class CDsDevice;
// Tests: the driver the next Init plays through (null: the live driver over OpenAL Soft).
void SndDsUseDriver(ISmDriver* driver);
CDsDevice* SndDsDevice();
uint32_t SndDsDescSize();  // the buffer description size in use
uint32_t SndDsEaxInUse();

// ---- Reverb (SndReverb) ----
void SndReverbAddRequester(CSoundImp* sound);
void SndReverbRemoveRequester(CSoundImp* sound);
void SndReverbFaderMove(float level, uint32_t ms);
float SndReverbFaderLevel();
uint32_t SndReverbEnvCount();
const SndReverbEnv* SndReverbGetEnv(uint32_t index);
const SndReverbEnv* SndReverbGetCurrent();

// ---- Sound scripts (SndScript) ----
HANDLE_DECLARE(HSndScriptCode);
HANDLE_DECLARE(HSndScriptContext);
// The sound system's own random numbers (seeded by SndInit).
CRandom& SndGetRandom();
// 0..2; a category without one, or with a value outside, positions nothing.
uint32_t SndCategoryGet3dMode(const SndCategory* category);

HSndScriptCode SndScriptCodeCreate(const char16_t* name, HRiff container);
void SndScriptCodeClose(HSndScriptCode code);
HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const SndVec3& position, float distance,
                                         uint32_t flags);
void SndScriptContextClose(HSndScriptContext context);
// Milliseconds until the next run; 0 once the script has finished.
uint32_t SndScriptRun(HSndScriptContext context);
void SndScriptContextStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptContextSetPosition(HSndScriptContext context, const SndVec3& position);
void SndScriptContextSetVolume(HSndScriptContext context, float volume);
float SndScriptContextGetLevel(HSndScriptContext context);
void SndScriptContextSetVar(HSndScriptContext context, uint32_t key, int32_t value);
uint32_t SndScriptTakeReverbRequest(HSndScriptContext context);
int32_t SndScriptGetReverbEnv(HSndScriptContext context);
void SndScriptRestart(HSndScriptContext context);
// The script queue (sounds running a script, by due time).
void SndScriptQueueAdd(CSoundImp* sound);
void SndScriptQueueRemove(CSoundImp* sound);
CSoundImp* SndScriptQueueTop();
void SndScriptRestartAll();
// Runs every script that is due (each frame).
void SndScriptProcessDue();
// Children of the context, for tests.
uint32_t SndScriptContextChildCount(HSndScriptContext context);
// The stack slots (32) and their depth, the registers (32), the program counter, the play record.
struct SndScriptState {
    const int32_t* stack;
    uint32_t depth;
    const int32_t* registers;
    uint32_t pc;
    const SndPlayInfo* play;
};
SndScriptState SndScriptContextState(HSndScriptContext context);
// A key added to an envelope: one earlier than the last is ignored; a first key after 0 ms is
// preceded by the same value at 0 ms.
template <class V>
void SndEnvelopeAddKey(SndEnvelope<V>* envelope, V value, uint32_t time) {
    const uint32_t count = envelope->keys.Count();
    if (count && time < envelope->keys[count - 1].time)
        return;
    if (!count && time > 0)
        envelope->keys.Add(SndEnvelopeKey<V>{value, 0});
    envelope->keys.Add(SndEnvelopeKey<V>{value, time});
}

// ---- The cache entry and the sound object ----

class CSoundImp {
public:
    TLink<CSoundImp> m_entryLink;
    TPriority<uint32_t> m_playLink;  // 0xFFFFFFFF - class: the least important sound on top
    TLink<CSoundImp> m_checkLink;
    TLink<CSoundImp> m_envLink;
    TLink<CSoundImp> m_loop3dLink;
    SndPlayInfo m_info{};
    float m_sortDistance = 0;
    CSoundHandle* m_handle = nullptr;
    SndDeviceBuffer* m_buffer = nullptr;
    HSndScriptContext m_context = nullptr;
    CPriorityTime m_scriptLink;     // due time in the script queue
    TLink<CSoundImp> m_reverbLink;  // reverb requesters
    CSndCacheImp* m_entry = nullptr;
    uint32_t m_startTime = 0;
    uint32_t m_envTime = 0;
    uint32_t m_levelTime = 0;
    HDecodeTask m_streamTask = nullptr;
    bool m_culled = false;
    SndSoundReverb m_reverb{};
    SndCategory* m_category = nullptr;
    uint32_t m_nextOcclusionTest = 0;  // sound clock ms; 0 until the first test
    float m_occlusionTarget = 1.0f;
    uint32_t m_visit = 0;  // the cache's pass that last looked at it

    bool Play();
    bool StartStream();
    void StartScript(HSndScriptCode code);
    bool IsAlive();
    void UpdateAttenuation();
};

class CSndCacheImp {
public:
    TLink<CSndCacheImp> m_pendingLink;
    TLink<CSndCacheImp> m_lruLink;
    TList<CSoundImp> m_sounds{&CSoundImp::m_entryLink};
    THashLink<CSndCacheImp> m_hashLink;
    HandleRec* m_file = nullptr;
    bool m_valid = true;
    WAVEFORMATEX m_format{};
    uint32_t m_flags = 0;
    SndDeviceBuffer* m_master = nullptr;
    uint32_t m_cacheBytes = 0;
    HSndScriptCode m_script = nullptr;
    SndFileData* m_fileData = nullptr;
    uint32_t m_bufferSize = 0;
    HDecodeTask m_task = nullptr;
    SndFilter* m_filter = nullptr;
    float m_level = 0;
    char16_t m_name[260] = {};

    void AddSound(CSoundImp* sound);
    void RemoveSound(CSoundImp* sound);
    uint32_t ReleaseStreamBytes();
    uint32_t AddStreamBytes();
    SndDeviceBuffer* DuplicateBuffer();
    HDecodeTask CreateStreamTask();
    uint32_t PollStreamTask(HDecodeTask* task, SndDeviceBuffer** buffer);
    void TickLevel(uint32_t ms);
};

// The cache limit for a machine with this much memory and this device type.
uint32_t SndCacheLimitFor(uint32_t physMb, int32_t deviceType);
// Sounds of the lists, for tests.
uint32_t SndLoop3dCount();
void SndCategoryResetState();
