// The spine of the sound system: the module state, the device choice and its fall-back to
// silence, start-up, restart and shut-down, the per-frame update, quality presets and the voice
// budget.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/SysInfo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Sound/SndInt.h"

#include <atomic>

const SndQualityPreset SND_QUALITY_PRESETS[SND_QUALITY_LEVELS] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.9702957f}, {8, 60, 150, 50, 6, 900.0f, 0.9743701f},
    {10, 40, 100, 0, 8, 576.0f, 0.9781476f},   {12, 30, 50, 0, 10, 324.0f, 0.9816272f},
    {14, 20, 25, 0, 12, 144.0f, 0.9848077f},
};
// Indexed by quality level. The first entry also serves as the fixed budget of mix mode 1,
// whatever the level.
const uint32_t SND_VOICE_LIMITS[SND_QUALITY_LEVELS] = {28, 36, 44, 60, 92};

namespace SndMainDetail {

// Limits the time one update can account for: after a stall of 5 seconds the elapsed time is 200
// ms, so time-based changes do not jump.
constexpr uint32_t MAX_ELAPSED_MS = 200;
constexpr uint32_t MIN_2D_CHANNELS_FOR_MODE0 = 28;
// The headroom stays put while the target is within this distance, which keeps it from following
// each sound that starts or ends.
constexpr float HEADROOM_DEAD_BAND = 0.1f;
constexpr float HEADROOM_RISE_PER_S = 0.03f;
constexpr float HEADROOM_FALL_PER_S = 0.5f;

// Null until a device is chosen; SndGetDevice then answers with the null device, so callers need
// no test of their own.
std::atomic<ISoundDevice*> s_device{nullptr};
int32_t s_deviceType = SND_DEVICE_DEFAULT;
bool s_hardware3d;
bool s_reverbEnable;
bool s_openAL;
bool s_playInBackground;
bool s_forceStereo;
bool s_appActive = true;
void* s_window;
bool s_noWindow;  // the device's start failed for want of a window
bool s_noDevice;  // the device's start failed for want of an output device
// 0 is hardware 3-D with enough 2-D channels, 1 is hardware 3-D with too few, and 2 is mixing
// without hardware 3-D.
uint32_t s_mixMode = 2;
int32_t s_qualityLevel = 2;
SndQualityPreset s_preset = SND_QUALITY_PRESETS[2];
uint32_t s_maxVoices = 32;
float s_headroom = 1.0f;
// The decode thread reads the clock and the decode steps too.
std::atomic<uint32_t> s_time;
// An atomic copy of the field in s_preset, which is a plain struct. ApplyPreset has to set both.
std::atomic<uint32_t> s_decodeSteps{SND_QUALITY_PRESETS[2].decodeSteps};
uint32_t s_elapsed;
uint32_t s_lastUpdate;
bool s_haveLastUpdate;
uint32_t s_lastFaderStep;
bool s_haveFaderStep;
SndVec3 s_listenerPos{0, 0, 0};
SndVec3 s_listenerForward{0, 1, 0};
// This says the listener has moved, and s_listenerDue that a pass is wanted. Back ends other than
// the kit need both before a listener pass runs.
bool s_listenerMoved;
bool s_listenerDue;
uint32_t s_lastListenerPass;
float s_maxDistanceSq;
CRandom s_random(1);

// In the hardware modes the result depends on the current device's channel count, so SndInit calls
// it after the device has started. Without hardware 3-D it also sets the reverb switch again: on
// for OpenAL, off for any other type.
void ComputeMixMode() {
    if (s_hardware3d) {
        s_mixMode = SndDev().Get2dChannels() >= MIN_2D_CHANNELS_FOR_MODE0 ? 0 : 1;
    } else {
        s_mixMode = 2;
        s_reverbEnable = s_deviceType == SND_DEVICE_OPENAL;
        SndReverbReset(s_reverbEnable);
    }
}

// At level 2 the limit is 44. With 32 3-D channels mode 0 allows 32 voices, mode 1 allows 28 and
// mode 2 allows 44. Mode 0 can end up with 0.
void ComputeVoiceBudget() {
    const uint32_t limit = SND_VOICE_LIMITS[s_qualityLevel];
    if (s_mixMode == 0) {
        const uint32_t channels = SndDev().Get3dChannels();
        s_maxVoices = channels < limit ? channels : limit;
    } else if (s_mixMode == 1) {
        s_maxVoices = SND_VOICE_LIMITS[0];
    } else {
        s_maxVoices = limit;
    }
}

void SetDefaultListener() {
    SndSet3dParams(1.5f, 0.3f, 40.0f, 480.0f);
    SndSetListener({0, 0, 0}, {0, 1, 0});
    // Asks for a pass at once, so the first one does not wait for the listener to be marked by
    // time.
    s_listenerDue = true;
}

// Shuts the whole system down, not just the device: afterwards the null device is in place until
// the next SndInit.
bool Fail(const char* message) {
    LogMsg(LOG_ERROR, "%s", message);
    SndShutdown();
    return false;
}

// Restarts the device after an option it depends on changed.
void Reinit() {
    // With sound off there is nothing to restart. The caller has already stored its option, and
    // the next SndInit picks it up.
    if (SndIsOff())
        return;
    SndResetSounds();
    SndMusicFreeAll();
    SndDev().ClearFailed();
    // The decode thread calls into the device, so it must have ended before the device closes.
    SndThreadStop();
    SndCacheDropUnused();
    SndDev().Shutdown();
    // A mix mode other than 2 outranks the device type here, so callers must compute the mix mode
    // before they restart.
    if (s_deviceType == SND_DEVICE_DSOUND || s_mixMode != 2)
        s_device = SndGetDsDevice();
    else if (s_deviceType == SND_DEVICE_OPENAL)
        s_device = SndGetOpenALDevice();
    else
        s_device = SndGetKitDevice();
    SndDev().SetForceStereo(s_forceStereo);
    s_noDevice = false;
    if (!SndDev().Init()) {
        if (s_noDevice) {
            LogMsg(LOG_DEBUG, "Sound: no audio output device; the game runs without sound");
            SndShutdown();
            return;
        }
        Fail("Sound failed to re-initialize");
        return;
    }
    if (!SndThreadStart()) {
        Fail("Sound decode thread failed to re-initialize");
        return;
    }
    ComputeVoiceBudget();
    SetDefaultListener();
}

// The level must already be in range, since it indexes two tables unchecked. The device is not
// restarted, so the kit's buffer count follows the new level only at its next start.
void ApplyPreset(int32_t level) {
    s_qualityLevel = level;
    s_preset = SND_QUALITY_PRESETS[level];
    s_decodeSteps = s_preset.decodeSteps;
    ComputeVoiceBudget();
}

void UpdateHeadroom() {
    // A budget of 0 voices (no 3-D channels in mode 0) counts as fully loaded.
    float load = 1.0f;
    // Stat 0 leaves streams out. It can exceed the budget, which the clamp below turns into a full
    // load.
    if (s_maxVoices)
        load = float(SndGetStat(0)) / float(s_maxVoices);
    if (load > 1.0f)
        load = 1.0f;
    if (load < 0.0f)
        load = 0.0f;
    const float target = 1.0f - load;
    const float seconds = float(s_elapsed) / 1000.0f;
    // The step is the gap itself, capped at a rate per second, and the rise is much slower than
    // the fall. With 11 of 44 voices the target is 0.75: from 0.5, a 20 ms update adds 0.03 * 0.02
    // = 0.0006. With 33 of 44 the target is 0.25: from 1.0, the same update takes off 0.5 * 0.02 =
    // 0.01.
    if (target > s_headroom + HEADROOM_DEAD_BAND) {
        const float step = target - s_headroom;
        s_headroom += (step < HEADROOM_RISE_PER_S ? step : HEADROOM_RISE_PER_S) * seconds;
    } else if (target < s_headroom - HEADROOM_DEAD_BAND) {
        const float step = s_headroom - target;
        s_headroom -= (step < HEADROOM_FALL_PER_S ? step : HEADROOM_FALL_PER_S) * seconds;
    }
    // SndSetHeadroom stores its value unchecked, so the range is enforced here on each update.
    if (s_headroom < 0.0f)
        s_headroom = 0.0f;
    if (s_headroom > 1.0f)
        s_headroom = 1.0f;
}

}  // namespace SndMainDetail

ISoundDevice* SndGetDevice() {
    ISoundDevice* device = SndMainDetail::s_device.load(std::memory_order_acquire);
    return device ? device : SndGetNullDevice();
}

void SndInit(uint32_t seed) {
    using namespace SndMainDetail;
    s_time = OsGetTickMs();
    s_haveLastUpdate = false;
    s_haveFaderStep = false;
    SndSetValue(SND_KEY_RESET, 0);
    // A seed other than zero makes the random choices repeatable; zero asks for a random one.
    s_random.Seed(seed ? seed : RandomUnsigned());
    SndCacheInit();
    SndFadersStart();

    switch (s_deviceType) {
        case SND_DEVICE_DEFAULT:
            // The mix mode left by the options set before start-up decides here, so asking for
            // hardware 3-D first leads to the DirectSound device.
            s_device = s_mixMode != 2 ? SndGetDsDevice() : SndGetKitDevice();
            break;
        case SND_DEVICE_KIT:
            s_device = SndGetKitDevice();
            break;
        case SND_DEVICE_DSOUND:
            s_device = SndGetDsDevice();
            break;
        case SND_DEVICE_MUTE:
            s_device = SndGetMuteDevice();
            break;
        // Leaves before the device and the decode thread are started and before the music keys are
        // set.
        case SND_DEVICE_NONE:
            s_device = SndGetNullDevice();
            return;
        case SND_DEVICE_OPENAL:
            s_device = SndGetOpenALDevice();
            break;
        default:
            break;
    }
    if (SndIsOff())
        return;
    // Has to come before Init, because the kit chooses its speaker mode there.
    SndDev().SetForceStereo(s_forceStereo);
    // Cleared before Init, which sets them through SndNoteNoWindow and SndNoteNoDevice; a note
    // from an earlier attempt would otherwise hide a real fault.
    s_noWindow = false;
    s_noDevice = false;
    if (!SndDev().Init()) {
        // The back ends play for the game's window through the machine's output: without either
        // (no display, no sound device) there is nothing to start, which is how such a run is
        // meant to be, not a fault.
        if (s_noWindow || s_noDevice) {
            LogMsg(LOG_DEBUG, s_noWindow ? "Sound: no game window to play for; the game runs without sound"
                                         : "Sound: no audio output device; the game runs without sound");
            SndShutdown();
            return;
        }
        Fail("Sound failed to init");
        return;
    }
    if (!SndThreadStart()) {
        Fail("Sound decode thread failed to init");
        return;
    }
    // The order matters: the mix mode needs the started device's channel counts, and the voice
    // budget needs the mix mode.
    ComputeMixMode();
    ComputeVoiceBudget();
    SetDefaultListener();

    const uint32_t channels2d = SndDev().Get2dChannels();
    const uint32_t channels3d = SndDev().Get3dChannels();
    OsSetSoundInfo(SndDev().GetDeviceName(), SndDev().GetVendorName(), channels2d, channels3d,
                   SndDev().GetReverbVersion());
    SndSetValue(SND_KEY_MUSIC_MODE, 0);
    SndSetValue(SND_KEY_MUSIC_KEY, 0);
    SndSetValue(SND_KEY_MUSIC_PARAM, 0);
}

// Also runs after a failed start. The sounds and music go while the device is still in place, then
// the decode thread ends, and only then does the device close.
void SndShutdown() {
    using namespace SndMainDetail;
    SndScriptHandlersFreeAll();
    SndKeyValueFreeAll();
    SndDeleteAllSounds();
    SndMusicFreeAll();
    SndDev().ClearFailed();
    SndThreadStop();
    SndCacheShutdown();
    SndDev().Shutdown();
    SndReverbFree();
    SndCategoryDeleteAll();
    // Switched last, because the steps above must still reach the device that was running.
    s_device = SndGetNullDevice();
    // With every sound gone the next start begins unloaded, and with no listener pass made.
    s_headroom = 1.0f;
    s_lastListenerPass = 0;
}

void SndUpdate() {
    using namespace SndMainDetail;
    const uint32_t now = OsGetTickMs();
    s_time = now;
    if (s_haveLastUpdate) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5 it
        // gives 10.
        const uint32_t elapsed = now - s_lastUpdate;
        s_elapsed = elapsed < MAX_ELAPSED_MS ? elapsed : MAX_ELAPSED_MS;
    } else {
        // The last listener pass stays where start-up left it, so that the pass start-up asked
        // for is not put off by the listener interval.
        s_elapsed = 0;
    }

    SndThreadReap();
    SndCheckCompletion();
    SndCacheProcessPending();
    SndScriptProcessDue();

    // The kit gets a listener and voice pass at each update, whether or not the listener moved or
    // the interval has passed.
    const bool isKit = SndGetDevice() == SndGetKitDevice() && !SndIsOff();
    const bool listenerTime = now - s_lastListenerPass >= SndGetListenerInterval();
    // Without hardware 3-D, levels 0 and 1 also withdraw a request made before the interval is
    // over. From level 2 up, and in the hardware modes, an early request stands until a pass uses
    // it.
    if (s_mixMode == 2) {
        if (listenerTime)
            s_listenerDue = true;
        else if (s_qualityLevel < 2)
            s_listenerDue = false;
    } else if (listenerTime) {
        s_listenerDue = true;
    }
    if (isKit || (s_listenerDue && s_listenerMoved)) {
        SndDev().UpdateListener(s_listenerPos, s_listenerForward);
        SndReverbUpdate();
        SndVoicePass();
        s_listenerDue = false;
        s_listenerMoved = false;
        s_lastListenerPass = now;
    }

    SndEnvelopePass();
    SndReverbPass();
    SndMusicUpdate();

    // The first update only starts the fader clock, so the first step comes a full interval later.
    if (!s_haveFaderStep) {
        s_lastFaderStep = now;
        s_haveFaderStep = true;
    }
    if (now - s_lastFaderStep >= s_preset.faderStepMs) {
        // Restarts from now instead of adding the interval, so an update makes one fader step at
        // most and a long stall is not caught up.
        s_lastFaderStep = now;
        SndFadersStep();
    }

    SndCacheEvict();
    UpdateHeadroom();
    SndCategoryUpdateAllLimits();

    SndDev().Update();
    // Checked after the device's own update, so a failure that shows up there turns sound off in
    // the same frame.
    if (SndDev().HasFailed())
        Fail("A serious sound error occurred, turning off sound.");

    s_lastUpdate = now;
    s_haveLastUpdate = true;
}

// ---- Options ----

void SndSetDeviceType(int32_t type) {
    // Only stored; the running device stays until the next start or restart reads the type.
    SndMainDetail::s_deviceType = type;
}

int32_t SndGetDeviceType() {
    return SndMainDetail::s_deviceType;
}

void SndSetWindow(void* window) {
    SndMainDetail::s_window = window;
}

void* SndGetWindow() {
    return SndMainDetail::s_window;
}

void SndNoteNoWindow() {
    SndMainDetail::s_noWindow = true;
}

void SndNoteNoDevice() {
    SndMainDetail::s_noDevice = true;
}

void SndSetHardware3d(bool on) {
    using namespace SndMainDetail;
    const bool changed = s_hardware3d != on;
    s_hardware3d = on;
    // Comes before the restart, which reads the mix mode to choose the device.
    ComputeMixMode();
    if (changed)
        Reinit();
}

bool SndGetHardware3d() {
    return SndMainDetail::s_hardware3d;
}

void SndSetForceStereo(bool on) {
    using namespace SndMainDetail;
    // Compared before the new value is stored. Setting the same value again does not restart the
    // device, so playing sounds go on.
    const bool changed = s_forceStereo != on;
    s_forceStereo = on;
    ComputeMixMode();
    if (changed)
        Reinit();
}

bool SndGetForceStereo() {
    return SndMainDetail::s_forceStereo;
}

void SndSetOpenAL(bool on) {
    using namespace SndMainDetail;
    const bool changed = s_openAL != on;
    s_openAL = on;
    // Switching OpenAL off returns to the default type, not to the type that was set before. It is
    // stored ahead of the restart, which reads it.
    s_deviceType = on ? SND_DEVICE_OPENAL : SND_DEVICE_DEFAULT;
    s_reverbEnable = on;
    SndReverbReset(on);
    if (changed)
        Reinit();
}

bool SndGetOpenAL() {
    return SndMainDetail::s_openAL;
}

void SndSetEaxEnabled(bool on) {
    using namespace SndMainDetail;
    // With OpenAL the reverb stays on whatever the caller asks. For other types in mix mode 2 the
    // setting lasts until ComputeMixMode next runs, which switches it off.
    s_reverbEnable = on || s_deviceType == SND_DEVICE_OPENAL;
    SndReverbReset(s_reverbEnable);
}

bool SndGetEaxEnabled() {
    return SndMainDetail::s_reverbEnable;
}

void SndSetPlayInBackground(bool on) {
    SndMainDetail::s_playInBackground = on;
}

bool SndGetPlayInBackground() {
    return SndMainDetail::s_playInBackground;
}

void SndSetAppActive(bool active) {
    // Stored first, so that the volumes re-applied below can take the new state into account.
    SndMainDetail::s_appActive = active;
    SndReapplyAttenuation();
    SndMusicTypeVolumeChanged(SND_TYPE_MUSIC);
}

bool SndGetAppActive() {
    return SndMainDetail::s_appActive;
}

// Both conditions are needed: an inactive game that may play in the background is still heard.
bool SndAttenuationSilenced() {
    return !SndMainDetail::s_appActive && !SndMainDetail::s_playInBackground;
}

void SndSetQualityPreset(int32_t level) {
    using namespace SndMainDetail;
    if (level == s_qualityLevel)
        return;
    if (level < 0)
        level = 0;
    // Out-of-range levels are pulled to the nearest end: 9 becomes 4 and -1 becomes 0.
    if (level > int32_t(SND_QUALITY_LEVELS) - 1)
        level = int32_t(SND_QUALITY_LEVELS) - 1;
    ApplyPreset(level);
}

int32_t SndGetQualityPreset() {
    return SndMainDetail::s_qualityLevel;
}

void SndResetOptions() {
    using namespace SndMainDetail;
    s_playInBackground = false;
    // The old value is kept so that the device restarts only if hardware 3-D was really on. Forced
    // stereo below is handled the same way and can cause a restart of its own.
    const bool had3d = s_hardware3d;
    s_hardware3d = false;
    ComputeMixMode();
    if (had3d)
        Reinit();
    s_reverbEnable = s_deviceType == SND_DEVICE_OPENAL;
    SndReverbReset(s_reverbEnable);
    if (s_qualityLevel != 2)
        ApplyPreset(2);
    const bool hadStereo = s_forceStereo;
    s_forceStereo = false;
    ComputeMixMode();
    if (hadStereo)
        Reinit();
    SndApiResetTypeVolumes();
}

uint32_t SndGetSpeakerMode() {
    return SndDev().GetSpeakerMode();
}

uint32_t SndGetMusicPluginState() {
    return SndPluginGetState();
}

uint32_t SndGetStat(uint32_t kind) {
    switch (kind) {
        case 0: {
            // Play entries that are not streams, as used for the voice load. The two counts are
            // unsigned, so with 3 queued and 5 streams a plain subtraction would wrap to a huge
            // number; 0 is returned instead.
            const uint32_t queued = SndPlayQueueCount();
            const uint32_t streams = SndGetStreamingCount();
            return queued > streams ? queued - streams : 0;
        }
        case 1:
            return SndGetStreamingCount();
        case 2:
            return SndScriptQueueCount();
        case 3:
            return SndCacheBytes();
        case 4:
            return SndCacheTaskCount();
        default:
            return 0;
    }
}

// ---- Values the other parts read ----

CRandom& SndGetRandom() {
    return SndMainDetail::s_random;
}

// The tick read at the start of the last update, not the current one, so the steps of one update
// work with the same time.
uint32_t SndGetTime() {
    return SndMainDetail::s_time.load(std::memory_order_relaxed);
}

// A float holds whole milliseconds exactly only up to 16,777,216, about 4.7 hours. Beyond that the
// result gets coarser, so short intervals are better taken from SndGetTime.
float SndGetTimeSeconds() {
    return float(SndGetTime()) / 1000.0f;
}

uint32_t SndGetElapsed() {
    return SndMainDetail::s_elapsed;
}

float SndGetElapsedSeconds() {
    return float(SndMainDetail::s_elapsed) / 1000.0f;
}

const SndVec3& SndGetListenerPosition() {
    return SndMainDetail::s_listenerPos;
}

const SndVec3& SndGetListenerForward() {
    return SndMainDetail::s_listenerForward;
}

// Stores the values without marking a move; SndSetListenerMoved does that separately.
void SndListenerStore(const SndVec3& position, const SndVec3& forward) {
    SndMainDetail::s_listenerPos = position;
    SndMainDetail::s_listenerForward = forward;
}

void SndSetListenerMoved() {
    SndMainDetail::s_listenerMoved = true;
}

float SndGetMaxDistanceSq() {
    return SndMainDetail::s_maxDistanceSq;
}

void SndSetMaxDistanceSq(float value) {
    SndMainDetail::s_maxDistanceSq = value;
}

uint32_t SndGetMixMode() {
    return SndMainDetail::s_mixMode;
}

float SndGetHeadroom() {
    return SndMainDetail::s_headroom;
}

// Sets the point from which UpdateHeadroom goes on; the next update already moves it toward the
// current load.
void SndSetHeadroom(float headroom) {
    SndMainDetail::s_headroom = headroom;
}

uint32_t SndGetMaxVoices() {
    return SndMainDetail::s_maxVoices;
}

uint32_t SndGetMaxDecodeTasks() {
    return SndMainDetail::s_preset.decodeTasks;
}

uint32_t SndGetListenerInterval() {
    using namespace SndMainDetail;
    return s_mixMode == 2 ? s_preset.listenerMsMode2 : s_preset.listenerMsMode01;
}

uint32_t SndGetFaderInterval() {
    return SndMainDetail::s_preset.faderStepMs;
}

// Squared, so a squared distance can be compared without taking a root: level 2's 576 is 24
// squared.
float SndGetMoveThresholdSq() {
    return SndMainDetail::s_preset.moveThresholdSq;
}

// A larger cosine is a smaller angle: level 0 has the cosine of 14 degrees and level 4 that of 10,
// so higher levels react to smaller turns.
float SndGetTurnThresholdCos() {
    return SndMainDetail::s_preset.turnThresholdCos;
}

uint32_t SndGetDecodePreset() {
    // Relaxed order is enough, since the decode thread reads this one number and no other data
    // depends on it.
    return SndMainDetail::s_decodeSteps.load(std::memory_order_relaxed);
}

// On back ends other than the kit this alone does not cause a pass; the listener must also be
// marked as moved.
void SndMarkListenerDue() {
    SndMainDetail::s_listenerDue = true;
}

void SndDisableOnError() {}
