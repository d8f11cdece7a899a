// The OpenAL back end: the system's OpenAL library, loaded at Init, plays static buffers and
// streams (queued buffers from a shared pool, the ring being only a staging area). Errors after
// calls that should succeed are logged and mark the device failed, so the sound system turns
// sound off instead of stopping the program.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndInt.h"
#include "Platform/SoundMix/SoundMix.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace SndOpenAlDetail {

constexpr const char* LIBRARY = "libopenal.so.1";
constexpr uint32_t NAME_CHARS = 48;
constexpr uint32_t CHANNELS = 28;
constexpr float PAN_DEGREES = 30.0f;

// The entry points used, resolved by name from the loaded library.
#define SND_AL_FUNCTIONS(X)                                                                         \
    X(alcOpenDevice)                                                                                \
    X(alcCloseDevice)                                                                               \
    X(alcCreateContext)                                                                             \
    X(alcDestroyContext)                                                                            \
    X(alcMakeContextCurrent)                                                                        \
    X(alcGetString) X(alcGetProcAddress) X(alcIsExtensionPresent) X(alGetError) X(alGetString)      \
        X(alGenSources) X(alDeleteSources) X(alGenBuffers) X(alDeleteBuffers) X(alBufferData)       \
            X(alGetBufferi) X(alSourcei) X(alSourcef) X(alSource3f) X(alGetSourcei) X(alSourcePlay) \
                X(alSourceStop) X(alSourceQueueBuffers) X(alSourceUnqueueBuffers) X(alListener3f)   \
                    X(alListenerfv) X(alDistanceModel) X(alGetProcAddress) X(alSource3i)
// The list above is expanded twice: here into one typed pointer per function, and in LoadLibrary
// into one lookup each. A function added to the list gets both. The types come from the headers
// through decltype, which needs no linking against the library.
struct AlApi {
#define SND_AL_MEMBER(name) decltype(&::name) name = nullptr;
    SND_AL_FUNCTIONS(SND_AL_MEMBER)
#undef SND_AL_MEMBER
};

AlApi s_al;

// The EFX entry points, found through the library once the device reports the extension. The
// ninth, "EAXSetDirect", is not in the library: our own mapping onto EFX takes its place.
struct EfxApi {
    LPALAUXILIARYEFFECTSLOTI alAuxiliaryEffectSloti;
    LPALDELETEAUXILIARYEFFECTSLOTS alDeleteAuxiliaryEffectSlots;
    LPALDELETEEFFECTS alDeleteEffects;
    LPALEFFECTF alEffectf;
    LPALEFFECTFV alEffectfv;
    LPALEFFECTI alEffecti;
    LPALGENAUXILIARYEFFECTSLOTS alGenAuxiliaryEffectSlots;
    LPALGENEFFECTS alGenEffects;
    LPALGENFILTERS alGenFilters;
    LPALDELETEFILTERS alDeleteFilters;
    LPALFILTERI alFilteri;
    LPALFILTERF alFilterf;
};
EfxApi s_efx;
// Stays loaded across Shutdown and a later Init, so the pointers in s_al remain valid once
// resolved.
void* s_library = nullptr;
LPALCLOOPBACKOPENDEVICESOFT s_loopbackOpen = nullptr;
LPALCRENDERSAMPLESSOFT s_render = nullptr;
uint32_t s_loopbackRate = 0;  // 0: the default output device

// All or nothing: if a single name is missing, the library is closed and every pointer is reset,
// so the rest of the code never has to test an entry of s_al. A later call tries again from the
// start.
bool LoadLibrary() {
    if (s_library)
        return true;
    s_library = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!s_library)
        return false;
    bool all = true;
#define SND_AL_RESOLVE(name)                                                  \
    s_al.name = reinterpret_cast<decltype(&::name)>(dlsym(s_library, #name)); \
    all = all && s_al.name;
    SND_AL_FUNCTIONS(SND_AL_RESOLVE)
#undef SND_AL_RESOLVE
    if (!all) {
        dlclose(s_library);
        s_library = nullptr;
        s_al = AlApi{};
    }
    return all;
}

// The samples of a static sound, shared by a sound and its duplicates. The last Source to go
// deletes the OpenAL buffer.
struct StaticBuffer {
    std::atomic<int32_t> refs{1};
    ALuint buffer = 0;
};

// One OpenAL buffer of the stream pool. A null owner means free for use; otherwise it belongs to
// that stream from the moment Unlock claims it until it is unqueued or the stream is freed.
struct PoolBuffer {
    ALuint buffer;
    uint32_t size;
    void* owner;
};

class COpenALDevice;

// One playable sound. It is either static, with its samples in shared, or a stream, with a ring
// that callers write into and buffers taken from the pool. The OpenAL source itself is made by
// EnsureSource on first need, so a sound that is only loaded uses up none.
struct Source : SndDeviceBuffer {
    std::atomic<int32_t> refs{1};
    ALuint source = 0;
    ALuint directFilter = 0;
    ALuint sendFilter = 0;
    bool haveSource = false;
    bool streaming = false;
    StaticBuffer* shared = nullptr;
    // Streams.
    uint32_t ringSize = 0;
    ALenum format = 0;
    uint32_t rate = 0;
    // Bytes in buffers already taken off the queue. GetPosition needs them, since OpenAL's offset
    // counts only from the first buffer still queued.
    uint64_t played = 0;
    uint8_t* ring = nullptr;
    // Start of the range now locked, or null. It makes Lock and Unlock pair up one to one for each
    // stream.
    uint8_t* lock = nullptr;
};

class COpenALDevice : public ISoundDevice {
public:
    void AddRef(SndDeviceBuffer* buffer) override { Cast(buffer)->refs++; }
    SndDeviceBuffer* CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                 const void* data) override;
    void Shutdown() override;
    SndDeviceBuffer* Duplicate(SndDeviceBuffer* buffer) override;
    bool HasFailed() override { return m_failed.load(); }
    uint32_t GetVoiceCount() override { return m_live.load(); }
    const char* GetDeviceName() override { return m_deviceName; }
    // Zero without EFX, otherwise the limit set, but at least 3: a limit of 5 gives 5 and a limit
    // of 1 gives 3.
    uint32_t GetReverbVersion() override { return m_efx ? (m_reverbVersion > 3 ? m_reverbVersion : 3) : 0; }
    uint32_t Get2dChannels() override { return CHANNELS; }
    uint32_t Get3dChannels() override { return CHANNELS; }
    bool GetPosition(SndDeviceBuffer* buffer, uint32_t* position) override;
    uint32_t GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return m_vendorName; }
    bool Init() override;
    bool Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override;
    void Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* buffer) override;
    bool IsPlaying(SndDeviceBuffer* buffer) override;
    uint32_t Release(SndDeviceBuffer* buffer) override;
    // Init reads this to decide whether to bind EFX at all, so a limit of zero must be set before
    // Init to leave reverb out.
    void SetMaxReverbVersion(uint32_t version) override { m_reverbVersion = version; }
    void SetMaxHardwareVoices(uint32_t) override {}
    void SetForceStereo(bool) override {}
    // Kept for later: Play reads these when it starts a 3D sound, so sounds already playing keep
    // their old distances.
    void Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) override {
        m_rolloff = rolloff;
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_defaultDistance = defaultDistance;
    }
    void ClearFailed() override { m_failed = false; }
    void StopLooping(SndDeviceBuffer* buffer) override;
    void Update() override {}
    void SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec) override;
    void UpdateListener(const SndVec3& position, const SndVec3& forward) override;
    void SetReverb(const SndReverbEnv* env) override;
    void SetPan(SndDeviceBuffer* buffer, float pan) override;
    void SetPosition(SndDeviceBuffer* buffer, const SndVec3& position) override;
    void SetSoundReverb(SndDeviceBuffer* buffer, const SndSoundReverb* reverb) override;
    void SetVolume(SndDeviceBuffer* buffer, int32_t volume) override;
    void Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                uint32_t bytesWritten) override;

    bool Render(float* samples, uint32_t frames);

private:
    static Source* Cast(SndDeviceBuffer* buffer) {
        ASSERT(buffer);
        return static_cast<Source*>(buffer);
    }
    // Logs an error of the call before and marks the device failed; true when there was none.
    bool Check();
    bool EnsureSource(Source* source);
    bool BindEfx();
    void FreeSource(Source* source);
    void Close();

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    uint32_t m_reverbVersion = 5;
    char m_deviceName[NAME_CHARS] = "Unknown Device";
    char m_vendorName[NAME_CHARS] = "Unknown Vendor";
    // Counts Source objects, whether they have an OpenAL source or not: CreateSound and Duplicate
    // add one, and the last Release takes it away.
    std::atomic<uint32_t> m_live{0};
    std::atomic<bool> m_failed{false};
    float m_minScale = 0.15f;
    float m_maxScale = 15.0f;
    float m_defaultDistance = 600.0f;
    float m_rolloff = 1.0f;
    // The stream buffer pool and the live count are shared by the main and the decode thread.
    bool m_efx = false;
    ALuint m_slot = 0;
    ALuint m_effect = 0;
    CCritSect m_poolLock;
    TArray<PoolBuffer> m_pool{32};
};

// Reading the error also clears it. OpenAL holds on to the first error until it is read, so one
// call here covers all the calls since the last read.
bool COpenALDevice::Check() {
    const ALenum result = s_al.alGetError();
    if (result == AL_NO_ERROR)
        return true;
    LogMsg(LOG_ERROR, "result != AL_NO_ERROR, result = 0x%04x", uint32_t(result));
    m_failed = true;
    return false;
}

// The context has to stop being current before it is destroyed, and it must be gone before its
// device is closed. Both pointers are cleared, so a second call does nothing.
void COpenALDevice::Close() {
    if (m_context) {
        s_al.alcMakeContextCurrent(nullptr);
        s_al.alcDestroyContext(m_context);
    }
    if (m_device)
        s_al.alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
}

// Loads the library, opens the device, makes a context current and then binds the optional reverb.
// Missing EFX only leaves m_efx false; the other failures make Init return false.
bool COpenALDevice::Init() {
    m_failed = false;
    if (!LoadLibrary()) {
        LogMsg(LOG_ERROR, "OpenAL initialization exception caught");
        LogMsg(LOG_ERROR, "OpenAL: Exception during initialization");
        return false;
    }
    const ALCint* attributes = nullptr;
    // Asks for stereo float output at the chosen rate, the layout that Render's callers receive.
    ALCint loopback[] = {ALC_FORMAT_CHANNELS_SOFT,
                         ALC_STEREO_SOFT,
                         ALC_FORMAT_TYPE_SOFT,
                         ALC_FLOAT_SOFT,
                         ALC_FREQUENCY,
                         ALCint(s_loopbackRate),
                         0};
    // The loopback calls belong to an extension, so they are looked up at run time; if either is
    // missing, no device is opened and the failure is logged below.
    if (s_loopbackRate) {
        s_loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            s_al.alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        s_render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(s_al.alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        m_device = s_loopbackOpen && s_render ? s_loopbackOpen(nullptr) : nullptr;
        attributes = loopback;
    } else {
        SmQuietOutputProbes();
        m_device = s_al.alcOpenDevice(nullptr);
    }
    if (!m_device) {
        // No default device is a machine without sound; a loopback device that cannot open is not.
        if (s_loopbackRate)
            LogMsg(LOG_ERROR, "OpenAL: failed to open the loopback device");
        else
            SndNoteNoDevice();
        return false;
    }
    m_context = s_al.alcCreateContext(m_device, attributes);
    if (!m_context || !s_al.alcMakeContextCurrent(m_context)) {
        LogMsg(LOG_ERROR, "OpenAL: failed to create and select a context");
        Close();
        return false;
    }
    // Throws away any older error, so that BindEfx and the final Check judge only the calls made
    // from here on.
    s_al.alGetError();
    m_efx = m_reverbVersion && BindEfx();
    s_al.alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    StrCopyA(m_deviceName, s_al.alcGetString(m_device, ALC_DEVICE_SPECIFIER), NAME_CHARS);
    StrCopyA(m_vendorName, s_al.alGetString(AL_VENDOR), NAME_CHARS);
    return Check();
}

// OpenAL objects can be deleted only while their context is current, so the effect, its slot and
// the pool go before Close. Without a context there is nothing to undo.
void COpenALDevice::Shutdown() {
    if (!m_context)
        return;
    if (m_efx) {
        s_efx.alDeleteAuxiliaryEffectSlots(1, &m_slot);
        s_efx.alDeleteEffects(1, &m_effect);
        m_efx = false;
    }
    {
        CCritSectScope scope(m_poolLock);
        for (const PoolBuffer& pooled : m_pool)
            s_al.alDeleteBuffers(1, &pooled.buffer);
        m_pool.Destroy();
    }
    Check();
    Close();
}

// Makes a static sound when data is given and a stream when it is null. Only mono or stereo with 8
// or 16 bits is accepted. A failure here returns null and is logged but does not mark the device
// failed, so one bad sound does not cost all the others.
SndDeviceBuffer* COpenALDevice::CreateSound(uint32_t, const WAVEFORMATEX* format, uint32_t bytes,
                                            const void* data) {
    if (format->nChannels != 1 && format->nChannels != 2) {
        LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed (unsupported channel count %d)",
               int32_t(format->nChannels));
        return nullptr;
    }
    if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) {
        LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed (unsupported bitrate %d)",
               int32_t(format->wBitsPerSample));
        return nullptr;
    }
    const ALenum alFormat = format->nChannels == 1
                                ? (format->wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                : (format->wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    auto* source = new Source;
    if (data) {
        ALuint buffer = 0;
        // Clears an error left by an earlier call, which would otherwise be blamed on this buffer.
        s_al.alGetError();
        s_al.alGenBuffers(1, &buffer);
        ALenum error = s_al.alGetError();
        if (error != AL_NO_ERROR) {
            LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed %#x", uint32_t(error));
            delete source;
            return nullptr;
        }
        s_al.alBufferData(buffer, alFormat, data, ALsizei(bytes), ALsizei(format->nSamplesPerSec));
        error = s_al.alGetError();
        if (error != AL_NO_ERROR) {
            LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() alBufferData failed %#x", uint32_t(error));
            s_al.alDeleteBuffers(1, &buffer);
            delete source;
            return nullptr;
        }
        source->shared = new StaticBuffer;
        source->shared->buffer = buffer;
    } else {
        source->streaming = true;
        source->ringSize = bytes;
        source->format = alFormat;
        source->rate = format->nSamplesPerSec;
        // The ring is plain memory that Lock hands out; OpenAL never plays from it directly. A
        // size of zero still allocates one byte.
        source->ring = static_cast<uint8_t*>(MemAlloc(bytes ? bytes : 1, 0, __FILE__, __LINE__));
    }
    ++m_live;
    return source;
}

// Called by whatever needs a real source: Play, the setters and Unlock. If no source can be made,
// the error is only logged and haveSource stays false, so the next call tries again.
bool COpenALDevice::EnsureSource(Source* source) {
    if (source->haveSource)
        return true;
    s_al.alGetError();
    s_al.alGenSources(1, &source->source);
    const ALenum error = s_al.alGetError();
    if (error != AL_NO_ERROR) {
        LogMsg(LOG_ERROR, "COpenALDevice::CSource::Duplicate() alGenSources failed %#x", uint32_t(error));
        return false;
    }
    source->haveSource = true;
    // A static source gets its one buffer here. A stream must not have one attached, because its
    // buffers are queued by Unlock.
    if (!source->streaming)
        s_al.alSourcei(source->source, AL_BUFFER, ALint(source->shared->buffer));
    return Check();
}

// Shares the samples but nothing else: the copy gets its own source when it first needs one, so
// volume, pan and position start from their defaults. A stream cannot be shared this way, as its
// queue belongs to a single source.
SndDeviceBuffer* COpenALDevice::Duplicate(SndDeviceBuffer* buffer) {
    Source* from = Cast(buffer);
    SND_ASSERT_TEXT(!from->streaming, "m_bufferType == BUFFER_TYPE_STATIC");
    auto* source = new Source;
    source->shared = from->shared;
    source->shared->refs++;
    ++m_live;
    return source;
}

// The order matters. The source is stopped, emptied and deleted first, because OpenAL refuses to
// delete or refill a buffer that a source still uses; only then may the samples be deleted or the
// pool buffers be offered to other streams.
void COpenALDevice::FreeSource(Source* source) {
    // Both filters are made together in SetSoundReverb, so testing one is enough.
    if (source->directFilter) {
        s_efx.alDeleteFilters(1, &source->directFilter);
        s_efx.alDeleteFilters(1, &source->sendFilter);
    }
    if (source->haveSource) {
        s_al.alSourceStop(source->source);
        // Buffer 0 detaches the static buffer, or clears the whole queue of a stopped stream.
        s_al.alSourcei(source->source, AL_BUFFER, 0);
        s_al.alDeleteSources(1, &source->source);
        Check();
    }
    if (source->shared && --source->shared->refs == 0) {
        s_al.alDeleteBuffers(1, &source->shared->buffer);
        Check();
        delete source->shared;
    }
    if (source->streaming) {
        MemFree(source->ring);
        CCritSectScope scope(m_poolLock);
        for (PoolBuffer& pooled : m_pool) {
            // Pool buffers are kept for reuse and only lose their owner; they are deleted in
            // Shutdown.
            if (pooled.owner == source) {
                pooled.owner = nullptr;
                pooled.size = 0;
            }
        }
    }
    delete source;
}

// Returns the references left; at zero the sound is freed and the caller's pointer is dead.
uint32_t COpenALDevice::Release(SndDeviceBuffer* buffer) {
    Source* source = Cast(buffer);
    const int32_t left = --source->refs;
    if (left == 0) {
        --m_live;
        FreeSource(source);
    }
    return uint32_t(left);
}

// For a static sound this is the offset in its samples. For a stream it is the place in the ring:
// with a ring of 8000 bytes, 20000 already played and an offset of 3000, 23000 % 8000 gives 7000.
// A sound that never had a source reports 0.
bool COpenALDevice::GetPosition(SndDeviceBuffer* buffer, uint32_t* position) {
    Source* source = Cast(buffer);
    *position = 0;
    if (!source->haveSource)
        return true;
    ALint offset = 0;
    s_al.alGetSourcei(source->source, AL_BYTE_OFFSET, &offset);
    Check();
    if (source->streaming)
        *position = uint32_t((source->played + uint64_t(offset)) % (source->ringSize ? source->ringSize : 1));
    else
        *position = uint32_t(offset);
    return true;
}

// Gives the caller a range of the ring to fill, in two pieces when it runs past the end. With a
// ring of 1000, an offset of 800 and 300 bytes, the first piece has 200 bytes at 800 and the
// second 100 at the start. Nothing is heard before Unlock.
bool COpenALDevice::Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1,
                         uint32_t* bytes1, void** ptr2, uint32_t* bytes2) {
    Source* source = Cast(buffer);
    SND_ASSERT_TEXT(source->streaming, "m_bufferType == BUFFER_TYPE_STREAMING");
    SND_ASSERT_TEXT(!source->lock, "!m_lock");
    SND_ASSERT_TEXT(bytes <= source->ringSize, "size <= m_bufferSize");
    SND_ASSERT_TEXT(offset < source->ringSize, "position < m_bufferSize");
    source->lock = source->ring + offset;
    const uint32_t first = bytes < source->ringSize - offset ? bytes : source->ringSize - offset;
    *ptr1 = source->lock;
    *bytes1 = first;
    *ptr2 = first < bytes ? source->ring : nullptr;
    *bytes2 = bytes - first;
    return true;
}

// Turns the bytes written into one or two pool buffers, queues them on the source, and then takes
// the buffers that have finished back into the pool. Streams depend on this call for recycling,
// since Update does nothing.
void COpenALDevice::Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                           uint32_t bytesWritten) {
    Source* source = Cast(buffer);
    SND_ASSERT_TEXT(source->streaming, "m_bufferType == BUFFER_TYPE_STREAMING");
    SND_ASSERT_TEXT(source->lock && ptr1 == source->lock, "dest1 == m_lock");
    SND_ASSERT_TEXT(bytesWritten <= bytes1 + bytes2, "bytesWritten <= size1 + size2");
    source->lock = nullptr;
    // Nothing was written, so nothing is queued, but the lock has already been ended above.
    if (!bytesWritten)
        return;
    // The second piece counts only when the data reaches it. With pieces of 200 and 100 bytes and
    // 250 written, the sizes are 200 and 50; with 150 written there is a single buffer of 150.
    const uint32_t parts = bytesWritten > bytes1 ? 2 : 1;
    const uint32_t sizes[2] = {bytesWritten < bytes1 ? bytesWritten : bytes1,
                               bytesWritten > bytes1 ? bytesWritten - bytes1 : 0};
    const void* starts[2] = {ptr1, ptr2};
    ALuint names[2] = {};
    {
        CCritSectScope scope(m_poolLock);
        uint32_t taken = 0;
        for (PoolBuffer& pooled : m_pool) {
            // Marking the owner under the lock reserves the buffer, so the lock can be let go
            // before the slower copying below without another stream taking the same one.
            if (taken < parts && !pooled.owner) {
                pooled.owner = source;
                pooled.size = sizes[taken];
                names[taken++] = pooled.buffer;
            }
        }
        // New buffers are made only when too few are free, so the pool grows to the largest number
        // ever needed at one time.
        while (taken < parts) {
            ALuint name = 0;
            s_al.alGenBuffers(1, &name);
            if (!Check())
                return;
            m_pool.Add(PoolBuffer{name, sizes[taken], source});
            names[taken++] = name;
        }
    }
    // OpenAL copies the data here, so the caller may overwrite this part of the ring as soon as
    // Unlock returns.
    for (uint32_t i = 0; i < parts; ++i)
        s_al.alBufferData(names[i], source->format, starts[i], ALsizei(sizes[i]), ALsizei(source->rate));
    if (!Check() || !EnsureSource(source))
        return;
    // Both pieces go in with one call in ring order, so they play one after the other without a
    // gap.
    s_al.alSourceQueueBuffers(source->source, ALsizei(parts), names);
    ALint processed = 0;
    s_al.alGetSourcei(source->source, AL_BUFFERS_PROCESSED, &processed);
    if (!Check())
        return;
    for (ALint i = 0; i < processed; ++i) {
        ALuint done = 0;
        // OpenAL hands back the oldest finished buffer first. Its size moves into played as it
        // leaves the queue, which keeps GetPosition moving on steadily.
        s_al.alSourceUnqueueBuffers(source->source, 1, &done);
        CCritSectScope scope(m_poolLock);
        for (PoolBuffer& pooled : m_pool) {
            if (pooled.buffer == done) {
                SND_ASSERT_TEXT(pooled.owner == source, "buffer->m_owner == this");
                source->played += pooled.size;
                pooled.owner = nullptr;
                pooled.size = 0;
            }
        }
    }
    Check();
}

// Sets up the source from info and starts it. The level comes from info->attenuation, which the
// caller must have worked out beforehand.
void COpenALDevice::Play(const SndPlayInfo* info, const WAVEFORMATEX*, SndDeviceBuffer* buffer) {
    Source* source = Cast(buffer);
    if (!EnsureSource(source))
        return;
    const ALuint s = source->source;
    SetVolume(buffer, info->attenuation);
    if (info->flags & SND_FLAG_PAN)
        SetPan(buffer, info->pan);
    if (info->flags & SND_FLAG_PITCH)
        s_al.alSourcef(s, AL_PITCH, info->pitch);
    if (info->flags & SND_FLAG_3D) {
        // Data may carry any distance: only a positive, finite one is used.
        float distance = m_defaultDistance;
        if ((info->flags & SND_FLAG_DISTANCE) && info->distance > 0.0f && std::isfinite(info->distance))
            distance = info->distance;
        s_al.alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        // Between these two distances the sound fades. With the default distance of 600 and the
        // starting scales, it is at full level within 90 and gets no quieter beyond 9000.
        s_al.alSourcef(s, AL_REFERENCE_DISTANCE, distance * m_minScale);
        s_al.alSourcef(s, AL_MAX_DISTANCE, distance * m_maxScale);
        s_al.alSourcef(s, AL_ROLLOFF_FACTOR, m_rolloff);
        // This replaces a position that SetPan may have written above, so a 3D sound ignores its
        // pan.
        SetPosition(buffer, info->position);
    } else {
        // A sound without a place in the world is positioned relative to the listener, so it does
        // not change as the listener moves. Unless a pan has already placed it, it sits right at
        // the listener.
        s_al.alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        if (!(info->flags & SND_FLAG_PAN))
            s_al.alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    // A stream is never looped by OpenAL: buffers on a looping source are not reported as
    // processed, so Unlock could not take any back. A stream repeats because its ring is refilled.
    const bool loops = (info->flags & (SND_FLAG_LOOPING | SND_FLAG_DURATION)) && !source->streaming;
    s_al.alSourcei(s, AL_LOOPING, loops ? AL_TRUE : AL_FALSE);
    s_al.alSourcePlay(s);
    Check();
}

// A stream whose queue has run dry counts as stopped here, just like a static sound that reached
// its end.
bool COpenALDevice::IsPlaying(SndDeviceBuffer* buffer) {
    Source* source = Cast(buffer);
    if (!source->haveSource)
        return false;
    ALint state = 0;
    s_al.alGetSourcei(source->source, AL_SOURCE_STATE, &state);
    Check();
    return state == AL_PLAYING;
}

void COpenALDevice::StopLooping(SndDeviceBuffer* buffer) {
    // What is queued plays out: a stream stops by itself when its queue runs dry, a static sound at
    // the end of its current pass.
    Source* source = Cast(buffer);
    if (!source->haveSource)
        return;
    s_al.alSourcei(source->source, AL_LOOPING, AL_FALSE);
    Check();
}

// OpenAL has no playback rate, only a pitch factor, so the rate is given relative to the sound's
// own: 22050 for a sound of 44100 gives 0.5. This replaces a pitch set by Play.
void COpenALDevice::SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec) {
    Source* source = Cast(buffer);
    if (!EnsureSource(source))
        return;
    ALint rate = ALint(source->rate);
    // A static sound does not store its rate, so it is asked of the shared buffer. This also works
    // for duplicates, whose own rate field stays 0.
    if (!source->streaming)
        s_al.alGetBufferi(source->shared->buffer, AL_FREQUENCY, &rate);
    if (rate > 0)
        s_al.alSourcef(source->source, AL_PITCH, float(samplesPerSec) / float(rate));
    Check();
}

// The listener's up direction is fixed to the positive z axis. A position that is not finite is
// ignored and the previous one stays in force.
void COpenALDevice::UpdateListener(const SndVec3& position, const SndVec3& forward) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    s_al.alListener3f(AL_POSITION, position.x, position.y, position.z);
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, 0.0f, 0.0f, 1.0f};
    s_al.alListenerfv(AL_ORIENTATION, orientation);
    Check();
}

void COpenALDevice::SetPan(SndDeviceBuffer* buffer, float pan) {
    Source* source = Cast(buffer);
    if (!EnsureSource(source))
        return;
    // The source stands on a unit circle in front of the listener, at most 30 degrees aside; the
    // table root is exact enough for a direction.
    const float s = std::sin(pan * PAN_DEGREES * float(M_PI) / 180.0f);
    float z = 1.0f - s * s;
    MathFastSqrt(&z);
    s_al.alSource3f(source->source, AL_POSITION, s, 0.0f, z);
    Check();
}

void COpenALDevice::SetPosition(SndDeviceBuffer* buffer, const SndVec3& position) {
    Source* source = Cast(buffer);
    // A position that is not finite is dropped: data must not turn sound off.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    if (!EnsureSource(source))
        return;
    s_al.alSource3f(source->source, AL_POSITION, position.x, position.y, position.z);
    Check();
}

void COpenALDevice::SetVolume(SndDeviceBuffer* buffer, int32_t volume) {
    Source* source = Cast(buffer);
    if (!EnsureSource(source))
        return;
    s_al.alSourcef(source->source, AL_GAIN, std::pow(10.0f, float(volume) / 2000.0f));
    Check();
}

// Pulls mixed sound out of a loopback device instead of playing it. The output is stereo, so
// samples must have room for two floats per frame. Returns false when no device is open or the
// render call was never resolved.
bool COpenALDevice::Render(float* samples, uint32_t frames) {
    if (!m_device || !s_render)
        return false;
    s_render(m_device, samples, ALCsizei(frames));
    return true;
}

// Finds the EFX functions and makes the one effect and the one slot that all sounds share. Any
// failure returns false, and m_efx then keeps every other method away from s_efx.
bool COpenALDevice::BindEfx() {
    if (!s_al.alcIsExtensionPresent(m_device, "ALC_EXT_EFX")) {
        LogMsg(LOG_ERROR, "OpenAL: EFX not supported on this device");
        return false;
    }
    // Pairs a function name with the address of its pointer in s_efx, so one loop can fill them
    // all and name the one that is missing.
    struct Entry {
        const char* name;
        void** slot;
    };
    const Entry entries[] = {
        {"alAuxiliaryEffectSloti", reinterpret_cast<void**>(&s_efx.alAuxiliaryEffectSloti)},
        {"alDeleteAuxiliaryEffectSlots", reinterpret_cast<void**>(&s_efx.alDeleteAuxiliaryEffectSlots)},
        {"alDeleteEffects", reinterpret_cast<void**>(&s_efx.alDeleteEffects)},
        {"alEffectf", reinterpret_cast<void**>(&s_efx.alEffectf)},
        {"alEffectfv", reinterpret_cast<void**>(&s_efx.alEffectfv)},
        {"alEffecti", reinterpret_cast<void**>(&s_efx.alEffecti)},
        {"alGenAuxiliaryEffectSlots", reinterpret_cast<void**>(&s_efx.alGenAuxiliaryEffectSlots)},
        {"alGenEffects", reinterpret_cast<void**>(&s_efx.alGenEffects)},
        {"alGenFilters", reinterpret_cast<void**>(&s_efx.alGenFilters)},
        {"alDeleteFilters", reinterpret_cast<void**>(&s_efx.alDeleteFilters)},
        {"alFilteri", reinterpret_cast<void**>(&s_efx.alFilteri)},
        {"alFilterf", reinterpret_cast<void**>(&s_efx.alFilterf)},
    };
    for (const Entry& entry : entries) {
        *entry.slot = s_al.alGetProcAddress(entry.name);
        if (!*entry.slot) {
            LogMsg(LOG_ERROR, "OpenAL: failed to bind EFX function %s", entry.name);
            LogMsg(LOG_ERROR, "OpenAL: EFX not supported on this device");
            return false;
        }
    }
    s_efx.alGenEffects(1, &m_effect);
    // The type has to be set before any reverb parameter, as a new effect starts with the null
    // type and has none of them.
    s_efx.alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    s_efx.alGenAuxiliaryEffectSlots(1, &m_slot);
    // One read covers all three calls above, because the first error is kept until it is read.
    if (s_al.alGetError() != AL_NO_ERROR) {
        LogMsg(LOG_ERROR, "OpenAL: EFX not supported on this device");
        return false;
    }
    return true;
}

// Millibels to linear gain: 0 gives 1.0, -1000 about 0.32 and -2000 gives 0.1.
float MbToGain(float mb) {
    return std::pow(10.0f, mb / 2000.0f);
}

float Clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Changes the reverb for the whole device; how much of it each sound gets is set in
// SetSoundReverb. Levels in millibels become linear gains before they are clamped.
void COpenALDevice::SetReverb(const SndReverbEnv* env) {
    if (!m_efx)
        return;
    // The environment in EAX terms, mapped onto one EAX reverb effect; each value within EFX's range.
    const ALuint e = m_effect;
    // With this fixed size the density comes to 7.5 * 7.5 * 7.5 / 16, about 26.4, which the clamp
    // cuts to the maximum of 1.0.
    const float size = 7.5f;
    auto set = [e](ALenum param, float v, float lo, float hi) {
        s_efx.alEffectf(e, param, Clampf(v, lo, hi));
    };
    set(AL_EAXREVERB_DENSITY, size * size * size / 16.0f, AL_EAXREVERB_MIN_DENSITY, AL_EAXREVERB_MAX_DENSITY);
    set(AL_EAXREVERB_DIFFUSION, env->environmentDiffusion, AL_EAXREVERB_MIN_DIFFUSION,
        AL_EAXREVERB_MAX_DIFFUSION);
    set(AL_EAXREVERB_GAIN, MbToGain(float(env->room)), AL_EAXREVERB_MIN_GAIN, AL_EAXREVERB_MAX_GAIN);
    set(AL_EAXREVERB_GAINHF, MbToGain(float(env->roomHF)), AL_EAXREVERB_MIN_GAINHF, AL_EAXREVERB_MAX_GAINHF);
    set(AL_EAXREVERB_GAINLF, MbToGain(float(env->roomLF)), AL_EAXREVERB_MIN_GAINLF, AL_EAXREVERB_MAX_GAINLF);
    set(AL_EAXREVERB_DECAY_TIME, env->decayTime, AL_EAXREVERB_MIN_DECAY_TIME, AL_EAXREVERB_MAX_DECAY_TIME);
    set(AL_EAXREVERB_DECAY_HFRATIO, env->decayHFRatio, AL_EAXREVERB_MIN_DECAY_HFRATIO,
        AL_EAXREVERB_MAX_DECAY_HFRATIO);
    set(AL_EAXREVERB_DECAY_LFRATIO, env->decayLFRatio < 1.9f ? env->decayLFRatio : 1.9f,
        AL_EAXREVERB_MIN_DECAY_LFRATIO, AL_EAXREVERB_MAX_DECAY_LFRATIO);
    set(AL_EAXREVERB_REFLECTIONS_GAIN, MbToGain(float(env->reflections)), AL_EAXREVERB_MIN_REFLECTIONS_GAIN,
        AL_EAXREVERB_MAX_REFLECTIONS_GAIN);
    set(AL_EAXREVERB_REFLECTIONS_DELAY, env->reflectionsDelay, AL_EAXREVERB_MIN_REFLECTIONS_DELAY,
        AL_EAXREVERB_MAX_REFLECTIONS_DELAY);
    set(AL_EAXREVERB_LATE_REVERB_GAIN, MbToGain(float(env->reverb)), AL_EAXREVERB_MIN_LATE_REVERB_GAIN,
        AL_EAXREVERB_MAX_LATE_REVERB_GAIN);
    set(AL_EAXREVERB_LATE_REVERB_DELAY, env->reverbDelay, AL_EAXREVERB_MIN_LATE_REVERB_DELAY,
        AL_EAXREVERB_MAX_LATE_REVERB_DELAY);
    set(AL_EAXREVERB_ECHO_TIME, env->echoTime, AL_EAXREVERB_MIN_ECHO_TIME, AL_EAXREVERB_MAX_ECHO_TIME);
    set(AL_EAXREVERB_ECHO_DEPTH, env->echoDepth, AL_EAXREVERB_MIN_ECHO_DEPTH, AL_EAXREVERB_MAX_ECHO_DEPTH);
    set(AL_EAXREVERB_MODULATION_TIME, env->modulationTime, AL_EAXREVERB_MIN_MODULATION_TIME,
        AL_EAXREVERB_MAX_MODULATION_TIME);
    set(AL_EAXREVERB_MODULATION_DEPTH, env->modulationDepth, AL_EAXREVERB_MIN_MODULATION_DEPTH,
        AL_EAXREVERB_MAX_MODULATION_DEPTH);
    set(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, MbToGain(env->airAbsorptionHF),
        AL_EAXREVERB_MIN_AIR_ABSORPTION_GAINHF, AL_EAXREVERB_MAX_AIR_ABSORPTION_GAINHF);
    set(AL_EAXREVERB_HFREFERENCE, 5000.0f, AL_EAXREVERB_MIN_HFREFERENCE, AL_EAXREVERB_MAX_HFREFERENCE);
    set(AL_EAXREVERB_LFREFERENCE, 250.0f, AL_EAXREVERB_MIN_LFREFERENCE, AL_EAXREVERB_MAX_LFREFERENCE);
    set(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, env->roomRolloffFactor, AL_EAXREVERB_MIN_ROOM_ROLLOFF_FACTOR,
        AL_EAXREVERB_MAX_ROOM_ROLLOFF_FACTOR);
    float pan[3];
    for (int i = 0; i < 3; ++i)
        pan[i] = Clampf(env->reflectionsPan[i], -1.0f, 1.0f);
    s_efx.alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, pan);
    for (int i = 0; i < 3; ++i)
        pan[i] = Clampf(env->reverbPan[i], -1.0f, 1.0f);
    s_efx.alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, pan);
    s_efx.alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, AL_TRUE);  // flags 0x20
    // The slot takes the effect's values when the effect is attached again.
    s_efx.alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, ALint(e));
    Check();
}

// Sets how strongly one sound is muffled on its direct path and on its way into the reverb. It
// does not create a source, so it has no effect on a sound that has none yet.
void COpenALDevice::SetSoundReverb(SndDeviceBuffer* buffer, const SndSoundReverb* record) {
    Source* source = Cast(buffer);
    if (!m_efx || !source->haveSource)
        return;
    ALint relative = AL_FALSE;
    s_al.alGetSourcei(source->source, AL_SOURCE_RELATIVE, &relative);
    // A source relative to the listener is not part of the 3D world, so it gets neither filters
    // nor reverb.
    if (relative)
        return;
    const SndSoundReverb& r = *record;
    const float directRatio = 1.0f;
    // Occlusion weighs half as much again on the reverb path: -1000 with a low-frequency ratio of
    // 0.25 adds -375 at low and -1500 at high frequencies there, against -250 and -1000 on the
    // direct path.
    const float roomRatio = 1.5f;
    // Levels in millibels at low and high frequencies on each path.
    const float directLF = float(r.direct) + float(r.obstruction) * r.obstructionLFRatio +
                           float(r.occlusion) * r.occlusionLFRatio * directRatio;
    const float directHF =
        float(r.direct) + float(r.directHF) + float(r.obstruction) + float(r.occlusion) * directRatio;
    const float sendLF = float(r.room) + float(r.occlusion) * r.occlusionLFRatio * roomRatio +
                         float(r.exclusion) * r.exclusionLFRatio;
    const float sendHF =
        float(r.room) + float(r.roomHF) + float(r.occlusion) * roomRatio + float(r.exclusion);
    // The filters are made once, on the first call for this source, then reused until FreeSource
    // deletes them.
    if (!source->directFilter) {
        s_efx.alGenFilters(1, &source->directFilter);
        s_efx.alGenFilters(1, &source->sendFilter);
        s_efx.alFilteri(source->directFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        s_efx.alFilteri(source->sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    }
    // A low-pass filter takes an overall gain and a further gain for the highs, so the high level
    // is given relative to the low one. An obstruction of -1000 with a low-frequency ratio of 0.25
    // gives -250 and -1000: a gain of about 0.75 and a high gain of 10^(-750/2000), about 0.42.
    // Highs above the lows are not boosted.
    auto setFilter = [](ALuint filter, float lf, float hf) {
        s_efx.alFilterf(filter, AL_LOWPASS_GAIN, Clampf(MbToGain(lf), 0.0f, 1.0f));
        s_efx.alFilterf(filter, AL_LOWPASS_GAINHF,
                        Clampf(MbToGain(hf - lf < 0.0f ? hf - lf : 0.0f), 0.0f, 1.0f));
    };
    setFilter(source->directFilter, directLF, directHF);
    setFilter(source->sendFilter, sendLF, sendHF);
    // A source takes over a filter's values when the filter is attached, so both are attached
    // again after every change.
    s_al.alSourcei(source->source, AL_DIRECT_FILTER, ALint(source->directFilter));
    s_al.alSource3i(source->source, AL_AUXILIARY_SEND_FILTER, ALint(m_slot), 0, ALint(source->sendFilter));
    // Flags 7: the three automatic adjustments by distance.
    s_al.alSourcei(source->source, AL_DIRECT_FILTER_GAINHF_AUTO, AL_TRUE);
    s_al.alSourcei(source->source, AL_AUXILIARY_SEND_FILTER_GAIN_AUTO, AL_TRUE);
    s_al.alSourcei(source->source, AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO, AL_TRUE);
    Check();
}

COpenALDevice s_device;

}  // namespace SndOpenAlDetail

ISoundDevice* SndOpenAlDeviceBuiltIn() {
    return &SndOpenAlDetail::s_device;
}

// Init reads this value, so it has to be set before Init; zero selects the default output device
// again.
void SndOpenAlUseLoopback(uint32_t rate) {
    SndOpenAlDetail::s_loopbackRate = rate;
}

bool SndOpenAlRender(float* stereo, uint32_t frames) {
    return SndOpenAlDetail::s_device.Render(stereo, frames);
}

// Gives 0, which is never a valid OpenAL source name, for a null buffer or a sound that has no
// source yet.
uint32_t SndOpenAlSourceName(SndDeviceBuffer* buffer) {
    const SndOpenAlDetail::Source* source = static_cast<const SndOpenAlDetail::Source*>(buffer);
    return source && source->haveSource ? source->source : 0;
}
