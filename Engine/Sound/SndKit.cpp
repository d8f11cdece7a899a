// The sound-kit back end: every sound is mixed in software by the kit, which plays through one
// output driver. It has no reverb. Every kit call is made under one lock, since the main thread
// and the decode thread both call in.
#include "Base/Os/Assert.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndInt.h"
#include "Platform/SoundKit/SoundKit.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace SndKitDetail {

// Passed both to SkSetSoftwareChannels and to SkInit, so the mixer has as many software channels
// as the kit hands out.
constexpr int32_t CHANNELS = 128;
// Length of one mixing block. Multiplied by the buffer count chosen in Init it sets how far the
// output runs ahead: at 44,100 Hz a block lasts about 23 ms, so 4 buffers hold about 93 ms and 10
// about 232 ms.
constexpr uint32_t MIXER_SAMPLES = 1024;
constexpr uint32_t STAGING_BYTES = 1411200;  // eight seconds of 44,100 Hz 16-bit stereo
constexpr const char* PRIMARY_DRIVER = "Primary Sound Driver";

// One kit sound, shared by a buffer and its duplicates.
struct KitSound {
    // Counts the buffers that share the sound, not the holders of those buffers. It starts at one
    // for the buffer CreateSound makes; Duplicate adds one and the last Release of a buffer takes
    // one away.
    std::atomic<int32_t> refs{1};
    SkSound* sound = nullptr;
};

struct KitBuffer : SndDeviceBuffer {
    // Counts the holders of this one buffer, apart from the share it has in the kit sound.
    std::atomic<int32_t> refs{1};
    KitSound* shared = nullptr;
    // Set by Play and cleared by Stop or a failed Play. It keeps its value after the sound has run
    // out, so a set channel does not mean that anything is heard; IsPlaying asks the kit for that.
    SmChannel channel = SM_NO_CHANNEL;
};

uint8_t s_staging[STAGING_BYTES];
// Null selects the built-in driver. Init reads it when it creates the system, so a change has no
// effect on a system that is already open.
ISmDriver* s_driver = nullptr;
uint32_t s_options = 0;
std::atomic<uint32_t> s_infoWrites{0};
// Is not reset by Close or Shutdown, so the device information is written at the first successful
// start and not again at a restart.
bool s_infoWritten = false;

// The driver is a function static, built on the first call. A start that uses a driver given
// through SndKitUseDriver does not construct it.
ISmDriver* LiveDriver() {
    static CSmOpenAlDriver s_live;
    return &s_live;
}

// Tests from the highest version down, because a device may set several bits: one with both the
// EAX2 and EAX4 bits gives 4. No matching bit gives 0.
uint32_t EaxFromCaps(uint32_t caps) {
    if (caps & SM_CAPS_EAX4)
        return 4;
    if (caps & SM_CAPS_EAX3)
        return 3;
    if (caps & SM_CAPS_EAX2)
        return 2;
    return 0;
}

// Stereo has no case of its own and takes the default, 0, as does any kit mode not listed here.
uint32_t SpeakerModeOf(int32_t kitMode) {
    switch (kitMode) {
        case SM_SPEAKER_SURROUND:
            return 2;
        case SM_SPEAKER_5POINT1:
            return 3;
        case SM_SPEAKER_7POINT1:
            return 4;
        default:
            return 0;
    }
}

// There is one instance, s_device. A null m_system marks the device as closed. Buffers are
// separate heap objects that can outlive the system, which is why the channel calls test m_system
// as well as the channel.
class CKitDevice : public CSndMixerDevice {
public:
    CKitDevice() : CSndMixerDevice(3, 0.15f) {}
    void AddRef(SndDeviceBuffer* buffer) override { Cast(buffer)->refs++; }
    SndDeviceBuffer* CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                 const void* data) override;
    void Shutdown() override;
    SndDeviceBuffer* Duplicate(SndDeviceBuffer* buffer) override;
    bool HasFailed() override { return m_failed; }
    uint32_t GetVoiceCount() override { return 0; }
    // Init already caps m_eax, but the cap is applied again on each read, so a lower m_maxEax set
    // after the start still holds.
    uint32_t GetReverbVersion() override { return m_eax < m_maxEax ? m_eax : m_maxEax; }
    uint32_t Get2dChannels() override { return m_channels2d; }
    uint32_t Get3dChannels() override { return m_channels3d; }
    bool GetPosition(SndDeviceBuffer* buffer, uint32_t* position) override;
    bool Init() override;
    bool Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override;
    void Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* buffer) override;
    bool IsPlaying(SndDeviceBuffer* buffer) override;
    uint32_t Release(SndDeviceBuffer* buffer) override;
    void SetMaxHardwareVoices(uint32_t) override {}
    void Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) override;
    void ClearFailed() override { m_failed = false; }
    void StopLooping(SndDeviceBuffer* buffer) override;
    void Update() override;
    void SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec) override;
    void UpdateListener(const SndVec3& position, const SndVec3& forward) override;
    void SetReverb(const SndReverbEnv*) override {}
    void SetPan(SndDeviceBuffer* buffer, float pan) override;
    void SetPosition(SndDeviceBuffer* buffer, const SndVec3& position) override;
    void SetSoundReverb(SndDeviceBuffer*, const SndSoundReverb*) override {}
    void SetVolume(SndDeviceBuffer* buffer, int32_t volume) override;
    void Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                uint32_t bytesWritten) override;

    SkSystem* System() { return m_system; }

private:
    // The cast has no run-time type check, so a buffer must come from this device's CreateSound or
    // Duplicate, never from another back end.
    static KitBuffer* Cast(SndDeviceBuffer* buffer) {
        ASSERT(buffer);
        return static_cast<KitBuffer*>(buffer);
    }
    void Close();
    bool Fail();
    void WriteInfo(int32_t drivers);
    void Stop(KitBuffer* buffer);

    CCritSect m_lock;
    SkSystem* m_system = nullptr;
    uint32_t m_eax = 0;
    uint32_t m_channels2d = 0;
    uint32_t m_channels3d = 0;
    bool m_failed = false;  // never set: the kit reports no lost device
};

CKitDevice s_device;

// The caller holds m_lock. Calling it twice is harmless, since the pointer is cleared after the
// release. Buffers are left alone.
void CKitDevice::Close() {
    if (m_system) {
        SkSystemRelease(m_system);
        m_system = nullptr;
    }
}

// Called with m_lock held. It releases a half-configured system, so a failed Init leaves m_system
// null and later calls see a closed device.
bool CKitDevice::Fail() {
    Close();
    LogMsg(LOG_ERROR, "Unable to initialize the sound kit.");
    return false;
}

void CKitDevice::WriteInfo(int32_t drivers) {
    SndWriteDeviceInfo(nullptr, m_channels3d, m_channels2d, m_eax, drivers);
    s_infoWrites++;
}

bool CKitDevice::Init() {
    CCritSectScope scope(m_lock);
    // A repeated Init starts from a new system instead of leaking the old one.
    Close();
    // The note lets SndInit tell a run without a window from a real fault, so no error is logged
    // here.
    if (!SndGetWindow()) {
        SndNoteNoWindow();
        return false;
    }
    if (SkSystemCreate(s_driver ? s_driver : LiveDriver(), &m_system) != SK_OK)
        return Fail();

    // The device named is the first one that matches the primary driver's capabilities: the
    // primary entry itself only names "whatever is the default".
    StrCopyA(m_deviceName, "Unknown Device", NAME_CHARS);
    StrCopyA(m_vendorName, "Unknown Vendor", NAME_CHARS);
    // Cleared first, so that a version found by an earlier Init does not survive when no driver
    // matches this time.
    m_eax = 0;
    int32_t drivers = 0;
    SkGetNumDrivers(m_system, &drivers);
    // The reference the other drivers are compared with. It is filled in when the loop meets the
    // primary entry; a driver listed before that is compared with these starting values, zeros and
    // stereo.
    uint32_t refCaps = 0;
    int32_t refMin = 0, refMax = 0, refSpeaker = SM_SPEAKER_STEREO;
    for (int32_t i = 0; i < drivers; ++i) {
        char name[128];
        uint32_t caps = 0;
        int32_t minFrequency = 0, maxFrequency = 0, speaker = 0;
        // A driver that fails either query is skipped whole: it neither becomes the reference nor
        // gives its name.
        if (SkGetDriverInfo(m_system, i, name, sizeof(name)) != SK_OK ||
            SkGetDriverCaps(m_system, i, &caps, &minFrequency, &maxFrequency, &speaker) != SK_OK)
            continue;
        if (!strcmp(name, PRIMARY_DRIVER)) {
            refCaps = caps;
            refMin = minFrequency;
            refMax = maxFrequency;
            refSpeaker = speaker;
            continue;
        }
        // All four values must agree. If two devices have the same capabilities as the primary
        // entry, the one listed first is named, because the loop stops there.
        if (caps == refCaps && minFrequency == refMin && maxFrequency == refMax && speaker == refSpeaker) {
            StrCopyA(m_deviceName, name, NAME_CHARS);
            m_eax = EaxFromCaps(caps);
            if (m_eax > m_maxEax)
                m_eax = m_maxEax;
            break;
        }
    }

    uint32_t caps = 0;
    int32_t speaker = 0;
    // Speaker mode and buffer count follow driver 0, not the driver whose name was matched above.
    if (SkSetSoftwareChannels(m_system, CHANNELS) != SK_OK ||
        SkGetDriverCaps(m_system, 0, &caps, nullptr, nullptr, &speaker) != SK_OK)
        return Fail();
    // Records the driver's own speaker mode even when m_forceStereo makes the kit mix in stereo on
    // the next line.
    m_speakerMode = SpeakerModeOf(speaker);
    SkSetSpeakerMode(m_system, m_forceStereo ? int32_t(SM_SPEAKER_STEREO) : speaker);

    // The start-up switches arrive as key values; tests may also set the options directly.
    uint32_t options = s_options;
    // The key bits go into a local copy. They count for this start only, while bits set through
    // SndSetKitOptions stay for the next one.
    if (SndGetValue(SND_KEY_FASTBUF))
        options |= SND_KIT_FASTBUF;
    if (SndGetValue(SND_KEY_WINMM))
        options |= SND_KIT_WINMM;
    if (SndGetValue(SND_KEY_ASIO))
        options |= SND_KIT_ASIO;
    int32_t buffers;
    // An emulated device takes the longest queue and outranks the fast-buffer switch, which in
    // turn outranks the quality preset.
    if (caps & SM_CAPS_EMULATED) {
        buffers = 10;
    } else if (options & SND_KIT_FASTBUF) {
        buffers = 4;
    } else {
        // Higher presets get a shorter queue. Preset 3 gives 4 buffers; a preset outside the
        // table, such as -1, falls back to index 2 and gives 6.
        static const int32_t BY_PRESET[SND_QUALITY_LEVELS] = {8, 8, 6, 4, 4};
        const int32_t preset = SndGetQualityPreset();
        buffers = BY_PRESET[preset >= 0 && preset < int32_t(SND_QUALITY_LEVELS) ? preset : 2];
    }
    // Overrides whatever buffer count was chosen above. It is tested before ASIO, so with both
    // bits set WinMM wins; with neither, no output type is set.
    if (options & SND_KIT_WINMM) {
        SkSetOutput(m_system, SK_OUTPUT_WINMM);
        buffers = 10;
    } else if (options & SND_KIT_ASIO) {
        SkSetOutput(m_system, SK_OUTPUT_ASIO);
    }
    SkSetDspBufferSize(m_system, MIXER_SAMPLES, buffers);

    int32_t channels2d = 0, channels3d = 0;
    const SkResult started = SkInit(m_system, CHANNELS, 0);
    // A machine without an output is told apart from other failures: the system is closed without
    // the error message, and the note lets the caller go on in silence.
    if (started == SK_ERR_NODRIVER) {
        Close();
        SndNoteNoDevice();
        return false;
    }
    if (started != SK_OK || SkGetHardwareChannels(m_system, &channels2d, &channels3d, nullptr) != SK_OK)
        return Fail();
    m_channels2d = uint32_t(channels2d);
    m_channels3d = uint32_t(channels3d);
    // The new system knows nothing of earlier settings, so the rolloff kept in m_rolloff is handed
    // over at each start.
    SkSet3dSettings(m_system, 1.0f, 0.0254f, m_rolloff);

    if (!s_infoWritten) {
        s_infoWritten = true;
        WriteInfo(drivers);
    }
    return true;
}

// Buffers still held stay valid objects; releasing them while the device is closed skips the kit
// calls and frees only the memory.
void CKitDevice::Shutdown() {
    CCritSectScope scope(m_lock);
    Close();
}

SndDeviceBuffer* CKitDevice::CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                         const void* data) {
    // Raw sample memory has no header to read a format from, so the size, channels, rate and
    // sample width all go in through info.
    uint32_t mode = SK_MODE_OPENMEMORY | SK_MODE_OPENRAW | SK_MODE_SOFTWARE;
    mode |= (flags & SND_FLAG_3D) ? SK_MODE_3D | SK_MODE_3D_WORLDRELATIVE : SK_MODE_2D;
    // Loop mode is fixed when the sound is created. Play sets the endless count for looping and
    // streaming sounds only, not for one that has just the duration flag.
    mode |= (flags & (SND_FLAG_LOOPING | SND_FLAG_DURATION | SND_FLAG_STREAMING)) ? SK_MODE_LOOP_NORMAL
                                                                                  : SK_MODE_LOOP_OFF;
    SkCreateInfo info{bytes, format->nChannels, int32_t(format->nSamplesPerSec), format->wBitsPerSample};
    CCritSectScope scope(m_lock);
    if (!m_system)
        return nullptr;
    if (!data) {
        // A stream buffer starts silent; the shared staging area is read only inside the create.
        ASSERT(arrsize(s_staging) >= bytes);
        memset(s_staging, 0, bytes);
        data = s_staging;
    }
    SkSound* sound = nullptr;
    if (SkCreateSound(m_system, data, mode, &info, &sound) != SK_OK)
        return nullptr;
    // The two records are allocated only after the kit has accepted the sound, so the failure
    // returns above have nothing to free.
    KitSound* shared = new KitSound;
    shared->sound = sound;
    KitBuffer* buffer = new KitBuffer;
    buffer->shared = shared;
    return buffer;
}

// No samples are copied. The new buffer has its own channel and reference count, so it can play at
// the same time as the original. The caller must hold a reference to the source, which keeps the
// shared record alive while its count goes up.
SndDeviceBuffer* CKitDevice::Duplicate(SndDeviceBuffer* source) {
    KitBuffer* original = Cast(source);
    original->shared->refs++;
    KitBuffer* buffer = new KitBuffer;
    buffer->shared = original->shared;
    return buffer;
}

// The caller holds m_lock. The handle is forgotten even when the system is gone, so that it is not
// used with a later one.
void CKitDevice::Stop(KitBuffer* buffer) {
    if (buffer->channel != SM_NO_CHANNEL && m_system)
        SkChannelStop(m_system, buffer->channel);
    buffer->channel = SM_NO_CHANNEL;
}

// A buffer's own last reference gives up its share of the kit sound; the kit sound goes with the
// last share.
uint32_t CKitDevice::Release(SndDeviceBuffer* source) {
    KitBuffer* buffer = Cast(source);
    // With one duplicate the shared count is 2: releasing the original brings it to 1 and the kit
    // sound stays, and releasing the duplicate brings it to 0 and frees it.
    const int32_t left = --buffer->refs;
    if (left > 0)
        return uint32_t(left);
    CCritSectScope scope(m_lock);
    // The channel must stop before the sound it plays from is released.
    Stop(buffer);
    KitSound* shared = buffer->shared;
    if (--shared->refs == 0) {
        if (m_system)
            SkSoundRelease(shared->sound);
        delete shared;
    }
    delete buffer;
    return 0;
}

bool CKitDevice::GetPosition(SndDeviceBuffer* source, uint32_t* position) {
    KitBuffer* buffer = Cast(source);
    CCritSectScope scope(m_lock);
    // Without a channel there is no position to report, and the caller's value is left untouched.
    if (buffer->channel == SM_NO_CHANNEL || !m_system)
        return false;
    return SkChannelGetPosition(m_system, buffer->channel, position) == SK_OK;
}

bool CKitDevice::Lock(SndDeviceBuffer* source, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                      void** ptr2, uint32_t* bytes2) {
    KitBuffer* buffer = Cast(source);
    ASSERT(buffer->shared && buffer->shared->sound);
    CCritSectScope scope(m_lock);
    // The kit takes both pointers first and then both sizes, unlike this interface. The lock is on
    // the shared kit sound, so what is written is heard through each buffer that shares it. m_lock
    // itself is held for this call only, not until Unlock.
    return SkSoundLock(buffer->shared->sound, offset, bytes, ptr1, ptr2, bytes1, bytes2) == SK_OK;
}

void CKitDevice::Unlock(SndDeviceBuffer* source, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                        uint32_t) {
    KitBuffer* buffer = Cast(source);
    CCritSectScope scope(m_lock);
    SkSoundUnlock(buffer->shared->sound, ptr1, ptr2, bytes1, bytes2);
}

// The channel is started paused, given its volume, loop count, pan, pitch and 3-D placing, and
// unpaused last, so that nothing is heard with default settings.
void CKitDevice::Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* source) {
    KitBuffer* buffer = Cast(source);
    ASSERT(buffer->shared && buffer->shared->sound);
    {
        CCritSectScope scope(m_lock);
        if (!m_system)
            return;
        // A buffer tracks one channel, so the earlier one has to stop before its handle is
        // overwritten.
        Stop(buffer);
        if (SkPlaySound(m_system, buffer->shared->sound, true, &buffer->channel) != SK_OK) {
            buffer->channel = SM_NO_CHANNEL;
            return;
        }
    }
    SetVolume(buffer, info->attenuation);
    CCritSectScope scope(m_lock);
    if (info->flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING))
        SkChannelSetLoopCount(m_system, buffer->channel, -1);
    if (info->flags & SND_FLAG_PAN)
        SkChannelSetPan(m_system, buffer->channel, info->pan);
    // The pitch is a factor on the format's rate: 1.5 on a 22,050 Hz sound gives 33,075 Hz.
    if (info->flags & SND_FLAG_PITCH)
        SkChannelSetFrequency(m_system, buffer->channel, info->pitch * float(format->nSamplesPerSec));
    if (!m_failed && (info->flags & SND_FLAG_3D)) {
        // A distance that is zero, negative, infinite or not a number falls back to the default.
        // With a distance of 480, a minimum scale of 0.3 and a maximum scale of 40, the kit gets
        // 144 and 19,200.
        const float distance =
            (info->flags & SND_FLAG_DISTANCE) && info->distance > 0 && std::isfinite(info->distance)
                ? info->distance
                : m_defaultDistance;
        SkChannelSet3dMinMaxDistance(m_system, buffer->channel, distance * m_minScale, distance * m_maxScale);
        const SmVec3 position{info->position.x, info->position.y, info->position.z};
        const SmVec3 still{0, 0, 0};
        SkChannelSet3dAttributes(m_system, buffer->channel, &position, &still);
    }
    SkChannelSetPaused(m_system, buffer->channel, false);
}

bool CKitDevice::IsPlaying(SndDeviceBuffer* source) {
    KitBuffer* buffer = Cast(source);
    CCritSectScope scope(m_lock);
    // Starts false, so a query that fails without writing a result reads as not playing.
    bool playing = false;
    if (buffer->channel == SM_NO_CHANNEL || !m_system)
        return false;
    SkChannelIsPlaying(m_system, buffer->channel, &playing);
    return playing;
}

// The values are kept even while the device is closed. Only the rolloff reaches the kit here; the
// distance scales are applied by Play, so a channel already running keeps its old distances.
void CKitDevice::Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) {
    CCritSectScope scope(m_lock);
    Keep3dParams(rolloff, minScale, maxScale, defaultDistance);
    if (m_system)
        SkSet3dSettings(m_system, 1.0f, 0.0254f, rolloff);
}

// Takes back the endless count Play gave, but leaves the channel running instead of stopping it.
void CKitDevice::StopLooping(SndDeviceBuffer* source) {
    KitBuffer* buffer = Cast(source);
    CCritSectScope scope(m_lock);
    if (buffer->channel != SM_NO_CHANNEL && m_system)
        SkChannelSetLoopCount(m_system, buffer->channel, 0);
}

void CKitDevice::Update() {
    CCritSectScope scope(m_lock);
    if (m_system)
        SkUpdate(m_system);
}

// Takes an absolute rate in Hz, not a factor as the pitch in Play is. It belongs to the channel,
// so the next Play starts without it.
void CKitDevice::SetFrequency(SndDeviceBuffer* source, uint32_t samplesPerSec) {
    KitBuffer* buffer = Cast(source);
    CCritSectScope scope(m_lock);
    if (buffer->channel != SM_NO_CHANNEL && m_system)
        SkChannelSetFrequency(m_system, buffer->channel, float(samplesPerSec));
}

void CKitDevice::UpdateListener(const SndVec3& position, const SndVec3& forward) {
    CCritSectScope scope(m_lock);
    if (!m_system)
        return;
    const SmVec3 at{position.x, position.y, position.z};
    const SmVec3 facing{forward.x, forward.y, forward.z};
    // The listener's velocity is given as zero, as it is for the sounds, so movement causes no
    // Doppler shift.
    const SmVec3 still{0, 0, 0};
    const SmVec3 up{0, 0, -1};
    SkSet3dListenerAttributes(m_system, 0, &at, &still, &facing, &up);
}

void CKitDevice::SetPan(SndDeviceBuffer* source, float pan) {
    KitBuffer* buffer = Cast(source);
    CCritSectScope scope(m_lock);
    if (buffer->channel != SM_NO_CHANNEL && m_system)
        SkChannelSetPan(m_system, buffer->channel, pan);
}

void CKitDevice::SetPosition(SndDeviceBuffer* source, const SndVec3& position) {
    KitBuffer* buffer = Cast(source);
    CCritSectScope scope(m_lock);
    // A position given while there is no channel is dropped; Play takes its position from the play
    // info.
    if (buffer->channel == SM_NO_CHANNEL || !m_system)
        return;
    const SmVec3 at{position.x, position.y, position.z};
    const SmVec3 still{0, 0, 0};
    SkChannelSet3dAttributes(m_system, buffer->channel, &at, &still);
}

// The volume is in hundredths of a decibel, clamped to -10000..0 and turned into a linear gain: 0
// gives 1.0, -2000 gives 0.1 and -10000 gives 0.00001.
void CKitDevice::SetVolume(SndDeviceBuffer* source, int32_t volume) {
    KitBuffer* buffer = Cast(source);
    if (volume > 0)
        volume = 0;
    if (volume < -10000)
        volume = -10000;
    CCritSectScope scope(m_lock);
    if (buffer->channel != SM_NO_CHANNEL && m_system)
        SkChannelSetVolume(m_system, buffer->channel, std::pow(10.0f, float(volume) / 2000.0f));
}

}  // namespace SndKitDetail

ISoundDevice* SndKitDeviceBuiltIn() {
    return &SndKitDetail::s_device;
}

// Read at the next Init. The start-up keys can add bits to these options but cannot clear any.
void SndSetKitOptions(uint32_t options) {
    SndKitDetail::s_options = options;
}

// The pointer is kept, not owned, so the driver must live as long as a system made with it. Null
// goes back to the built-in one.
void SndKitUseDriver(ISmDriver* driver) {
    SndKitDetail::s_driver = driver;
}

uint32_t SndKitInfoWrites() {
    return SndKitDetail::s_infoWrites.load();
}

// Null while the device is closed. The pointer carries no reference of its own and is dead after
// the next Close.
SkSystem* SndKitSystem() {
    return SndKitDetail::s_device.System();
}
