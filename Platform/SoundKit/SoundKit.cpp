/*
 * Puts a C-style sound interface over a CSmMixer, which plays the channels, and an ISmDriver,
 * which runs the output. SkSystemCreate joins the caller's driver with a new mixer, the setters
 * store options, and SkInit starts the driver on the mixer, after which those setters are refused.
 * From then on SkUpdate pumps the driver, SkPlaySound yields channels, and the channel calls go to
 * the mixer with its results translated. A sound owns a copy of its data and points back to its
 * system, so sounds must be released before the system.
 */
#include "Platform/SoundKit/SoundKit.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <cmath>
#include <cstring>

// The driver belongs to the caller: releasing the system stops it but does not delete it, so it
// has to outlive the system. The mixer is held by value, and its address is what the driver
// receives.
struct SkSystem {
    ISmDriver* driver = nullptr;
    CSmMixer mixer;
    bool started = false;
    SkOutput output = SK_OUTPUT_AUTO;
    uint32_t bufferSamples = 1024;
    int32_t bufferCount = 4;
    int32_t speakerMode = SM_SPEAKER_STEREO;
    int32_t softwareChannels = int32_t(CSmMixer::CHANNELS);
    float distanceFactor = 1.0f;
    float dopplerScale = 1.0f;
};

// The mixer is given the address of sample, both to play it and to stop it, so a sound must stay
// where it was allocated. sample points into memory, which the sound owns.
struct SkSound {
    SkSystem* system;
    SmSample sample;
    uint8_t* memory;
    bool loop;
};

namespace SkKitDetail {

// Both kinds of bad argument become one code, and a result without a case counts as an output
// failure.
SkResult FromMixer(SmResult result) {
    switch (result) {
        case SM_OK:
            return SK_OK;
        case SM_ERR_HANDLE:
            return SK_ERR_INVALID_HANDLE;
        case SM_ERR_NOCHANNEL:
            return SK_ERR_CHANNEL_ALLOC;
        case SM_ERR_PARAM:
        case SM_ERR_BADINDEX:
            return SK_ERR_PARAM;
        case SM_ERR_NODRIVER:
            return SK_ERR_NODRIVER;
        default:
            return SK_ERR_OUTPUT;
    }
}

}  // namespace SkKitDetail

SkResult SkSystemCreate(ISmDriver* driver, SkSystem** system) {
    if (!driver || !system)
        return SK_ERR_PARAM;
    *system = new SkSystem;
    (*system)->driver = driver;
    return SK_OK;
}

SkResult SkSystemRelease(SkSystem* system) {
    if (!system)
        return SK_ERR_PARAM;
    // The driver holds the address of the mixer inside this system, so it must be stopped before
    // the delete. One that was not started is left alone.
    if (system->started)
        system->driver->Stop();
    delete system;
    return SK_OK;
}

SkResult SkGetVersion(SkSystem* system, uint32_t* version) {
    if (!system || !version)
        return SK_ERR_PARAM;
    *version = SK_VERSION;
    return SK_OK;
}

SkResult SkGetNumDrivers(SkSystem* system, int32_t* count) {
    if (!system || !count)
        return SK_ERR_PARAM;
    *count = int32_t(system->driver->GetDriverCount());
    return SK_OK;
}

SkResult SkGetDriverInfo(SkSystem* system, int32_t index, char* name, int32_t nameChars) {
    // A negative index is refused here, because the cast below would turn it into a very large
    // one.
    if (!system || !name || nameChars <= 0 || index < 0)
        return SK_ERR_PARAM;
    SmDriverInfo info;
    const SmResult result = system->driver->GetDriverInfo(uint32_t(index), &info);
    if (result != SM_OK)
        return SkKitDetail::FromMixer(result);
    // Closes a name that fills the driver's whole array, so the copy cannot read past it.
    info.name[sizeof(info.name) - 1] = 0;
    strncpy(name, info.name, size_t(nameChars) - 1);
    // strncpy writes no terminator when it cuts a name short. With nameChars at 5, "Speakers"
    // comes out as "Spea".
    name[nameChars - 1] = 0;
    return SK_OK;
}

SkResult SkGetDriverCaps(SkSystem* system, int32_t index, uint32_t* caps, int32_t* minFrequency,
                         int32_t* maxFrequency, int32_t* speakerMode) {
    if (!system || index < 0)
        return SK_ERR_PARAM;
    SmDriverInfo info;
    const SmResult result = system->driver->GetDriverInfo(uint32_t(index), &info);
    if (result != SM_OK)
        return SkKitDetail::FromMixer(result);
    // Each output is optional; a null pointer skips that value.
    if (caps)
        *caps = info.caps;
    if (minFrequency)
        *minFrequency = info.minFrequency;
    if (maxFrequency)
        *maxFrequency = info.maxFrequency;
    if (speakerMode)
        *speakerMode = info.speakerMode;
    return SK_OK;
}

// The settings taken before the start share one shape.
#define COMMA ,
// Store may return early, as the buffer setter does to refuse a zero size or count before either
// value changes. A setter with two parameters joins them with COMMA, since a plain comma would
// split them into separate macro arguments.
#define SK_PRESTART_SETTER(Name, Params, Store) \
    SkResult Name(SkSystem* system, Params) {   \
        if (!system)                            \
            return SK_ERR_PARAM;                \
        if (system->started)                    \
            return SK_ERR_INITIALIZED;          \
        Store;                                  \
        return SK_OK;                           \
    }
SK_PRESTART_SETTER(SkSetOutput, SkOutput output, system->output = output)
SK_PRESTART_SETTER(SkSetSpeakerMode, int32_t mode, system->speakerMode = mode)
SK_PRESTART_SETTER(SkSetSoftwareChannels, int32_t channels, system->softwareChannels = channels)
SK_PRESTART_SETTER(SkSetDspBufferSize, uint32_t samples COMMA int32_t buffers,
                   if (!samples || buffers <= 0) return SK_ERR_PARAM;
                   system->bufferSamples = samples; system->bufferCount = buffers)
#undef SK_PRESTART_SETTER

SkResult SkGetOutput(SkSystem* system, SkOutput* output) {
    // Reports the stored setting, which need not be what the driver opened, and works before the
    // start as well.
    if (!system || !output)
        return SK_ERR_PARAM;
    *output = system->output;
    return SK_OK;
}

SkResult SkGetDspBufferSize(SkSystem* system, uint32_t* samples, int32_t* buffers) {
    if (!system || !samples || !buffers)
        return SK_ERR_PARAM;
    *samples = system->bufferSamples;
    *buffers = system->bufferCount;
    return SK_OK;
}

SkResult SkGetSpeakerMode(SkSystem* system, int32_t* mode) {
    if (!system || !mode)
        return SK_ERR_PARAM;
    *mode = system->speakerMode;
    return SK_OK;
}

SkResult SkInit(SkSystem* system, int32_t maxChannels, uint32_t) {
    // The mixer's channel count is fixed, so maxChannels is only checked against it: 1 up to
    // CSmMixer::CHANNELS passes.
    if (!system || maxChannels <= 0 || maxChannels > int32_t(CSmMixer::CHANNELS))
        return SK_ERR_PARAM;
    if (system->started)
        return SK_ERR_INITIALIZED;
    // A driver without an output device says so apart from one that failed: the caller runs without
    // sound in the one case and reports a fault in the other.
    const SmResult started =
        system->driver->Start(&system->mixer, system->bufferSamples, uint32_t(system->bufferCount));
    if (started != SM_OK)
        return started == SM_ERR_NODRIVER ? SK_ERR_NODRIVER : SK_ERR_OUTPUT;
    // Set only after the driver has started, so after a failure the settings can still be changed
    // and SkInit tried again.
    system->started = true;
    return SK_OK;
}

SkResult SkGetHardwareChannels(SkSystem* system, int32_t* channels2d, int32_t* channels3d, int32_t* total) {
    // One test gives two answers: a null system is a bad argument, a system that has not been
    // started is uninitialized.
    if (!system || !system->started)
        return system ? SK_ERR_UNINITIALIZED : SK_ERR_PARAM;
    uint32_t voices2d = 0, voices3d = 0;
    const SmResult result = system->driver->GetHardwareVoices(&voices2d, &voices3d);
    if (result != SM_OK)
        return SkKitDetail::FromMixer(result);
    if (channels2d)
        *channels2d = int32_t(voices2d);
    if (channels3d)
        *channels3d = int32_t(voices3d);
    // The larger of the two counts, not their sum: 64 and 32 report 64.
    if (total)
        *total = int32_t(voices2d > voices3d ? voices2d : voices3d);
    return SK_OK;
}

SkResult SkUpdate(SkSystem* system) {
    if (!system || !system->started)
        return system ? SK_ERR_UNINITIALIZED : SK_ERR_PARAM;
    return system->driver->Pump() == SM_OK ? SK_OK : SK_ERR_OUTPUT;
}

SkResult SkSet3dSettings(SkSystem* system, float dopplerScale, float distanceFactor, float rolloffScale) {
    // Written as !(distanceFactor > 0) so that NaN is refused along with zero and negatives, as
    // each comparison with NaN is false.
    if (!system || !std::isfinite(rolloffScale) || rolloffScale < 0 || !(distanceFactor > 0))
        return SK_ERR_PARAM;
    system->dopplerScale = dopplerScale;
    system->distanceFactor = distanceFactor;
    system->mixer.SetRolloff(rolloffScale);
    return SK_OK;
}

SkResult SkSet3dListenerAttributes(SkSystem* system, int32_t listener, const SmVec3* position, const SmVec3*,
                                   const SmVec3* forward, const SmVec3* up) {
    // There is a single listener, number 0. The unnamed vector is accepted and ignored, and the
    // other three are required because they are dereferenced below.
    if (!system || listener != 0 || !position || !forward || !up)
        return SK_ERR_PARAM;
    system->mixer.SetListener(*position, *forward, *up);
    return SK_OK;
}

SkResult SkCreateSound(SkSystem* system, const void* data, uint32_t mode, const SkCreateInfo* info,
                       SkSound** sound) {
    // Only raw samples are taken: mono or stereo, 8 or 16 bits, at a positive rate. Checking this
    // first means nothing is allocated for a bad description.
    if (!system || !info || !sound || !(mode & SK_MODE_OPENRAW) ||
        (info->channels != 1 && info->channels != 2) || (info->bits != 8 && info->bits != 16) ||
        info->rate <= 0)
        return SK_ERR_PARAM;
    // One sample for each channel: stereo at 16 bits makes 4 bytes. The data must hold at least
    // one such frame.
    const uint32_t frameBytes = uint32_t(info->channels) * uint32_t(info->bits / 8);
    if (info->length < frameBytes)
        return SK_ERR_PARAM;
    uint8_t* memory = static_cast<uint8_t*>(ALLOC(info->length));
    if (!memory)
        return SK_ERR_MEMORY;
    // Without data the sound starts silent, to be filled through SkSoundLock. Silence is the
    // midpoint 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
    if (data)
        memcpy(memory, data, info->length);
    else
        memset(memory, info->bits == 8 ? 0x80 : 0, info->length);
    SkSound* made = new SkSound;
    made->system = system;
    made->memory = memory;
    made->loop = (mode & SK_MODE_LOOP_NORMAL) != 0;
    made->sample = SmSample{memory,
                            info->length,
                            uint32_t(info->rate),
                            uint16_t(info->channels),
                            uint16_t(info->bits),
                            (mode & SK_MODE_3D) != 0};
    *sound = made;
    return SK_OK;
}

SkResult SkSoundRelease(SkSound* sound) {
    if (!sound)
        return SK_ERR_PARAM;
    // Has to come before the memory is freed, since a channel may still be playing from it.
    sound->system->mixer.StopSample(&sound->sample);
    MemFree(sound->memory);
    delete sound;
    return SK_OK;
}

// The memory is the sound's own: a lock hands out the range, wrapping to the start past the end.
SkResult SkSoundLock(SkSound* sound, uint32_t offset, uint32_t length, void** ptr1, void** ptr2,
                     uint32_t* len1, uint32_t* len2) {
    // The offset must lie inside the sound and the length may be at most the whole of it, so the
    // subtraction below cannot wrap and the two parts cannot overlap.
    if (!sound || !ptr1 || !ptr2 || !len1 || !len2 || offset >= sound->sample.bytes || !length ||
        length > sound->sample.bytes)
        return SK_ERR_PARAM;
    // The part up to the end of the memory; the remainder continues at the start. In 100 bytes,
    // offset 80 and length 30 give 20 and 10. If the range fits, the second part is null with
    // length 0.
    const uint32_t first = sound->sample.bytes - offset < length ? sound->sample.bytes - offset : length;
    *ptr1 = sound->memory + offset;
    *len1 = first;
    *ptr2 = first < length ? sound->memory : nullptr;
    *len2 = length - first;
    return SK_OK;
}

SkResult SkSoundUnlock(SkSound* sound, void* ptr1, void*, uint32_t, uint32_t) {
    // The lock gave out the sound's own memory, so writes are already in place and there is
    // nothing to copy back.
    return sound && ptr1 ? SK_OK : SK_ERR_PARAM;
}

SkResult SkPlaySound(SkSystem* system, SkSound* sound, bool paused, SmChannel* channel) {
    if (!system || !sound || !channel)
        return SK_ERR_PARAM;
    if (!system->started)
        return SK_ERR_UNINITIALIZED;
    // Started paused whatever the caller asked, so the loop count is in place before the first
    // sample is mixed. The pause is lifted last, and only if the caller did not want it.
    const SmResult result = system->mixer.Play(&sound->sample, true, channel);
    if (result != SM_OK)
        return SkKitDetail::FromMixer(result);
    system->mixer.SetLoopCount(*channel, sound->loop ? -1 : 0);
    if (!paused)
        system->mixer.SetPaused(*channel, false);
    return SK_OK;
}

CSmMixer* SkGetMixer(SkSystem* system) {
    // The mixer lives inside the system, so this pointer is good only until SkSystemRelease.
    return system ? &system->mixer : nullptr;
}

// The channel calls: a missing system is a caller's slip, a stale channel an ordinary answer.
#define SK_CHANNEL_CALL(Name, Params, Call)                      \
    SkResult Name(SkSystem* system, SmChannel channel, Params) { \
        if (!system)                                             \
            return SK_ERR_PARAM;                                 \
        return SkKitDetail::FromMixer(Call);                     \
    }
// These do not ask whether the system was started; the mixer alone judges the channel, and its
// SM_ERR_HANDLE becomes SK_ERR_INVALID_HANDLE.
SK_CHANNEL_CALL(SkChannelSetPaused, bool paused, system->mixer.SetPaused(channel, paused))
SK_CHANNEL_CALL(SkChannelSetVolume, float volume, system->mixer.SetVolume(channel, volume))
SK_CHANNEL_CALL(SkChannelSetFrequency, float hz, system->mixer.SetFrequency(channel, hz))
SK_CHANNEL_CALL(SkChannelSetPan, float pan, system->mixer.SetPan(channel, pan))
SK_CHANNEL_CALL(SkChannelGetPosition, uint32_t* bytes, system->mixer.GetPosition(channel, bytes))
SK_CHANNEL_CALL(SkChannelSetLoopCount, int32_t count, system->mixer.SetLoopCount(channel, count))
SK_CHANNEL_CALL(SkChannelIsPlaying, bool* playing, system->mixer.IsPlaying(channel, playing))
SK_CHANNEL_CALL(SkChannelSet3dMinMaxDistance, float minDistance COMMA float maxDistance,
                system->mixer.Set3dDistances(channel, minDistance, maxDistance))
#undef SK_CHANNEL_CALL
#undef COMMA

SkResult SkChannelStop(SkSystem* system, SmChannel channel) {
    // Spelled out because the macro puts a comma before its parameter, and a call that takes only
    // a channel would leave that comma hanging.
    if (!system)
        return SK_ERR_PARAM;
    return SkKitDetail::FromMixer(system->mixer.Stop(channel));
}

SkResult SkChannelSet3dAttributes(SkSystem* system, SmChannel channel, const SmVec3* position,
                                  const SmVec3*) {
    // The position is passed on by dereferencing it, so null has to be refused first, a check the
    // macro does not make. The last vector is ignored.
    if (!system || !position)
        return SK_ERR_PARAM;
    return SkKitDetail::FromMixer(system->mixer.Set3dPosition(channel, *position));
}
