// The DirectSound back end: hardware voices where the driver has them, 3-D buffers under the
// primary buffer's listener, and EAX reverb through a hardware probe buffer's property set.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndInt.h"
#include "Platform/DSound/DSound.h"

#include <atomic>
#include <cstring>

namespace SndDsDetail {

constexpr uint32_t MAX_PROBE_VOICES = 256;
constexpr uint32_t ALGORITHM_NO_VIRTUALIZATION = 1;
constexpr uint32_t ALGORITHM_HRTF = 2;

ISmDriver* s_driver = nullptr;
bool s_enumerated = false;
std::atomic<uint32_t> s_infoWrites{0};

ISmDriver* LiveDriver() {
    static CSmOpenAlDriver s_live;
    return &s_live;
}

// The fields of an EAX property record, packed in order, little-endian.
struct Packer {
    uint8_t data[256];
    uint32_t size = 0;
    void I(int32_t value) { Put(&value); }
    void F(float value) { Put(&value); }
    void V(const float* v) {
        F(v[0]);
        F(v[1]);
        F(v[2]);
    }
    // Takes the four bytes at value as they lie in memory, so every field must be exactly four
    // bytes wide, and the byte order is the host's.
    void Put(const void* value) {
        ASSERT(size + 4 <= sizeof(data));
        memcpy(data + size, value, 4);
        size += 4;
    }
};

// Sounds are handed out as opaque SndDeviceBuffer handles that are really CDsBuffer pointers. Init
// opens the device, finds out what the driver can do and leaves m_listener, m_probe and m_eaxInUse
// to say which 3-D and reverb calls may run; the 3-D and reverb methods check these and quietly do
// nothing when a feature is absent. Driver trouble during use is collected in m_failed, which the
// caller polls with HasFailed.
class CDsBackEnd : public CSndMixerDevice {
public:
    CDsBackEnd() : CSndMixerDevice(5, 0.3f) {}
    void AddRef(SndDeviceBuffer* buffer) override { Cast(buffer)->AddRef(); }
    SndDeviceBuffer* CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                 const void* data) override;
    void Shutdown() override;
    SndDeviceBuffer* Duplicate(SndDeviceBuffer* buffer) override;
    bool HasFailed() override { return m_failed.load(); }
    uint32_t GetVoiceCount() override { return m_hardwareInUse.load(); }
    uint32_t GetReverbVersion() override { return m_eaxFound; }
    uint32_t Get2dChannels() override { return m_voices2d; }
    uint32_t Get3dChannels() override { return m_voices3d; }
    bool GetPosition(SndDeviceBuffer* buffer, uint32_t* position) override {
        return Cast(buffer)->GetCurrentPosition(position) == DS_OK;
    }
    bool Init() override;
    bool Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override;
    void Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* buffer) override;
    bool IsPlaying(SndDeviceBuffer* buffer) override;
    uint32_t Release(SndDeviceBuffer* buffer) override;
    // Duplicate alone tests this limit. A streaming sound that CreateSound puts in hardware adds
    // to the count without being refused by it.
    void SetMaxHardwareVoices(uint32_t count) override { m_maxHardware = count; }
    void Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) override;
    void ClearFailed() override { m_failed = false; }
    // Playing again without the looping flag lets the current pass run to the end of the buffer,
    // where it stops by itself.
    void StopLooping(SndDeviceBuffer* buffer) override { Cast(buffer)->Play(0); }
    // DirectSound mixes on its own; our stand-in's output is fed once a frame.
    void Update() override {
        if (m_device)
            m_device->Driver()->Pump();
    }
    void SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec) override {
        Cast(buffer)->SetFrequency(samplesPerSec);
    }
    void UpdateListener(const SndVec3& position, const SndVec3& forward) override;
    void SetReverb(const SndReverbEnv* env) override;
    void SetPan(SndDeviceBuffer* buffer, float pan) override {
        // DirectSound pans in hundredths of a decibel from -10000, full left, to 10000, full
        // right: a pan of -0.25 becomes -2500.
        Cast(buffer)->SetPan(int32_t(pan * 10000.0f));
    }
    void SetPosition(SndDeviceBuffer* buffer, const SndVec3& position) override;
    void SetSoundReverb(SndDeviceBuffer* buffer, const SndSoundReverb* reverb) override;
    void SetVolume(SndDeviceBuffer* buffer, int32_t volume) override;
    void Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                uint32_t) override {
        Cast(buffer)->Unlock(ptr1, bytes1, ptr2, bytes2);
    }

    CDsDevice* Device() { return m_device; }
    uint32_t DescSize() const { return m_descSize; }
    uint32_t EaxInUse() const { return m_eaxInUse; }

private:
    static CDsBuffer* Cast(SndDeviceBuffer* buffer) {
        ASSERT(buffer);
        return reinterpret_cast<CDsBuffer*>(buffer);
    }
    static SndDeviceBuffer* Handle(CDsBuffer* buffer) { return reinterpret_cast<SndDeviceBuffer*>(buffer); }
    DsResult MakeBuffer(uint32_t flags, uint32_t bytes, const DsWaveFormat* format, uint32_t algorithm,
                        CDsBuffer** buffer);
    uint32_t CountVoices(uint32_t flags);
    bool SetSupported(DsPropertySet set, uint32_t property);
    uint32_t DetectEax();
    void Enumerate();
    void Close();
    // Only a missing driver marks the whole device as failed; other errors concern the one call.
    // The flag stays set until ClearFailed, even across Init.
    void NoteDriverResult(DsResult result) {
        if (result == DSERR_NODRIVER)
            m_failed = true;
    }

    CDsDevice* m_device = nullptr;
    CDsBuffer* m_primary = nullptr;
    bool m_listener = false;
    // Never played; it exists to reach the driver's EAX property sets. Null when no such hardware
    // buffer could be made or it has no property sets.
    CDsBuffer* m_probe = nullptr;
    uint32_t m_descSize = DSBUFFERDESC_SIZE;
    std::atomic<bool> m_failed{false};
    std::atomic<uint32_t> m_hardwareInUse{0};
    uint32_t m_voices2d = 0;
    uint32_t m_voices3d = 0;
    uint32_t m_eaxFound = 0;
    uint32_t m_eaxInUse = 0;
    uint32_t m_commitFaults = 0;
    uint32_t m_maxHardware = 256;
};

CDsBackEnd s_device;

// Every buffer is made here: a driver that refuses the current description gets the older, shorter
// one from then on.
DsResult CDsBackEnd::MakeBuffer(uint32_t flags, uint32_t bytes, const DsWaveFormat* format,
                                uint32_t algorithm, CDsBuffer** buffer) {
    DsBufferDesc desc{m_descSize, flags, bytes, format, algorithm};
    DsResult result = m_device->CreateSoundBuffer(&desc, buffer);
    // Only the long description is retried: once m_descSize is the short one, an invalid parameter
    // is a real error. The short size is kept only if it worked, so a request that is bad in
    // itself does not downgrade later buffers.
    if (result == DSERR_INVALIDPARAM && m_descSize == DSBUFFERDESC_SIZE) {
        desc.size = DSBUFFERDESC1_SIZE;
        result = m_device->CreateSoundBuffer(&desc, buffer);
        if (result == DS_OK)
            m_descSize = DSBUFFERDESC1_SIZE;
    }
    return result;
}

// Makes hardware buffers until one is refused and holds them all meanwhile, since a released voice
// would be handed out again. If the 33rd request fails, the count is 32. Everything is released
// before returning, so the next count starts with free voices again.
uint32_t CDsBackEnd::CountVoices(uint32_t flags) {
    const DsWaveFormat format{1, 1, 44100, 88200, 2, 16};
    CDsBuffer* voices[MAX_PROBE_VOICES];
    uint32_t count = 0;
    while (count < MAX_PROBE_VOICES &&
           MakeBuffer(flags | DSBCAPS_LOCHARDWARE, 16, &format, 0, &voices[count]) == DS_OK)
        ++count;
    for (uint32_t i = 0; i < count; ++i)
        voices[i]->Release();
    return count;
}

// Needs m_probe. A property counts only if it can be both read and written; support for one of the
// two is not enough.
bool CDsBackEnd::SetSupported(DsPropertySet set, uint32_t property) {
    uint32_t support = 0;
    return m_probe->QuerySupport(set, property, &support) == DS_OK &&
           (support & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) ==
               (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
}

// Tries the newest generation first and returns the first one that the driver has in full and
// m_maxEax allows. With m_maxEax at 4, a driver that supports both EAX 5 and EAX 4 gives 4. There
// is no test for EAX 1, so anything below 2 reports 0.
uint32_t CDsBackEnd::DetectEax() {
    if (!m_probe)
        return 0;
    auto generation = [this](DsPropertySet context, DsPropertySet slot0, DsPropertySet source) {
        if (!SetSupported(context, 1) || !SetSupported(source, 1))
            return false;
        // The four effect slot sets must follow one another in DsPropertySet, because each is
        // reached by adding i to the first.
        for (uint32_t i = 0; i < 4; ++i)
            if (!SetSupported(DsPropertySet(slot0 + i), 0x10001))
                return false;
        return true;
    };
    if (generation(DS_EAX50_CONTEXT, DS_EAX50_FXSLOT0, DS_EAX50_SOURCE) && m_maxEax > 4)
        return 5;
    if (generation(DS_EAX40_CONTEXT, DS_EAX40_FXSLOT0, DS_EAX40_SOURCE) && m_maxEax > 3)
        return 4;
    if (SetSupported(DS_EAX30_LISTENER, 1) && SetSupported(DS_EAX30_BUFFER, 1) && m_maxEax > 2)
        return 3;
    if (SetSupported(DS_EAX20_LISTENER, 1) && SetSupported(DS_EAX20_BUFFER, 1) && m_maxEax > 1)
        return 2;
    return 0;
}

// Once a process: the default output's description names the device, and the section goes to the
// error log.
void CDsBackEnd::Enumerate() {
    if (s_enumerated)
        return;
    s_enumerated = true;
    StrCopyA(m_vendorName, "Unknown Vendor", NAME_CHARS);
    StrCopyA(m_deviceName, m_device->GetDescription(), NAME_CHARS);
    char description[256];
    StrPrintfA(description, sizeof(description), "Description  = %s\r\n", m_device->GetDescription());
    SndWriteDeviceInfo(description, m_voices3d, m_voices2d, m_eaxFound, 1);
    s_infoWrites++;
}

// Releases the buffers before the device that made them and clears the pointers, so it can run on
// a half-opened device and more than once. Buffers handed out as sounds are not touched; their
// holders release them.
void CDsBackEnd::Close() {
    if (m_probe)
        m_probe->Release();
    if (m_primary)
        m_primary->Release();
    if (m_device)
        m_device->Release();
    m_probe = nullptr;
    m_primary = nullptr;
    m_device = nullptr;
    m_listener = false;
}

bool CDsBackEnd::Init() {
    Close();
    m_hardwareInUse = 0;
    m_commitFaults = 0;
    if (!SndGetWindow()) {
        SndNoteNoWindow();
        return false;
    }
    DsResult result = CDsDevice::Create(s_driver ? s_driver : LiveDriver(), &m_device);
    auto exception = [this]() {
        LogMsg(LOG_ERROR, "DirectSound initialization exception caught");
        Close();
        return false;
    };
    if (result == DSERR_EXCEPTION)
        return exception();
    if (result == DSERR_NODRIVER)
        SndNoteNoDevice();
    if (result != DS_OK)
        return false;

    m_descSize = DSBUFFERDESC_SIZE;
    uint32_t config = DSSPEAKER_STEREO;
    m_device->GetSpeakerConfig(&config);
    // The low byte holds the speaker layout, while higher bits can carry the speaker geometry and
    // would spoil the comparison.
    switch (config & 0xff) {
        case DSSPEAKER_QUAD:
            m_speakerMode = 1;
            break;
        case DSSPEAKER_SURROUND:
            m_speakerMode = 2;
            break;
        case DSSPEAKER_5POINT1:
            m_speakerMode = 3;
            break;
        case DSSPEAKER_7POINT1:
            m_speakerMode = 4;
            break;
        default:
            m_speakerMode = 0;
    }
    // Done after m_speakerMode is set, so the mode still tells the layout the system had.
    if (m_forceStereo)
        m_device->SetSpeakerConfig(DSSPEAKER_STEREO);

    // DirectSound lets an application set the primary format only at priority level, so the result
    // also decides whether SetPrimaryFormat is called below.
    const bool priority = m_device->SetCooperativeLevel(SndGetWindow(), true) == DS_OK;
    if (!priority)
        m_device->SetCooperativeLevel(SndGetWindow(), false);

    result = MakeBuffer(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr, 0, &m_primary);
    // A plain failure is tried again without 3-D control, which leaves m_listener false and the
    // sound without positioning. An exception is not retried: it takes the else branch and then
    // the exit below.
    if (result != DS_OK && result != DSERR_EXCEPTION)
        result = MakeBuffer(DSBCAPS_PRIMARYBUFFER, 0, nullptr, 0, &m_primary);
    else
        m_listener = result == DS_OK;
    if (result == DSERR_EXCEPTION)
        return exception();
    if (result != DS_OK) {
        Close();
        return false;
    }
    if (m_listener) {
        m_device->ListenerSetDistanceFactor(0.0254f, true);
        m_device->ListenerSetRolloffFactor(m_rolloff, true);
    }
    if (priority) {
        const DsWaveFormat primary{1, 2, 44100, 176400, 4, 16};
        m_device->SetPrimaryFormat(&primary);
    }
    m_primary->Play(DSBPLAY_LOOPING);

    // Counted before the probe exists, as the probe takes a hardware voice of its own for as long
    // as it lives.
    m_voices3d = CountVoices(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRL3D);
    m_voices2d = CountVoices(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN);

    // The probe always asks with the current description, whatever the driver took before.
    const DsWaveFormat mono{1, 1, 44100, 88200, 2, 16};
    const DsBufferDesc probe{DSBUFFERDESC_SIZE, DSBCAPS_LOCHARDWARE | DSBCAPS_CTRL3D, 16, &mono, 0};
    if (m_device->CreateSoundBuffer(&probe, &m_probe) != DS_OK)
        m_probe = nullptr;
    else if (!m_probe->HasPropertySet()) {
        m_probe->Release();
        m_probe = nullptr;
    }
    m_eaxFound = DetectEax();
    Enumerate();
    m_eaxInUse = m_eaxFound < m_maxEax ? m_eaxFound : m_maxEax;
    // Only the EAX 2 and EAX 3 records are built below, so a found generation of 4 or 5 is driven
    // with the EAX 3 layout.
    if (m_eaxInUse > 3)
        m_eaxInUse = 3;
    return true;
}

void CDsBackEnd::Shutdown() {
    Close();
}

SndDeviceBuffer* CDsBackEnd::CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                         const void* data) {
    if (!m_device)
        return nullptr;
    uint32_t dsFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
    bool hardware = false;
    // Only streams ask for hardware here, and only in mix mode 0. Other sounds stay in software
    // and may get a hardware copy from Duplicate.
    if (flags & SND_FLAG_STREAMING) {
        dsFlags |= DSBCAPS_GETCURRENTPOSITION2;
        hardware = SndGetMixMode() == 0;
    }
    dsFlags |= hardware ? DSBCAPS_LOCHARDWARE : DSBCAPS_LOCSOFTWARE;
    if (flags & SND_FLAG_PITCH)
        dsFlags |= DSBCAPS_CTRLFREQUENCY;
    uint32_t algorithm = 0;
    // DirectSound refuses a buffer with both 3-D and pan control, so a sound with both flags gets
    // pan only when there is no listener.
    if ((flags & SND_FLAG_3D) && m_listener) {
        dsFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
        algorithm = SndGetQualityPreset() <= 2 && !hardware ? ALGORITHM_NO_VIRTUALIZATION : ALGORITHM_HRTF;
    } else if (flags & SND_FLAG_PAN) {
        dsFlags |= DSBCAPS_CTRLPAN;
    }
    const DsWaveFormat dsFormat{format->wFormatTag,      format->nChannels,   format->nSamplesPerSec,
                                format->nAvgBytesPerSec, format->nBlockAlign, format->wBitsPerSample};
    CDsBuffer* buffer = nullptr;
    const DsResult result = MakeBuffer(dsFlags, bytes, &dsFormat, algorithm, &buffer);
    if (result != DS_OK) {
        LogMsg(LOG_ERROR, "DsDevice::CreateSound() failed %#x", uint32_t(result));
        NoteDriverResult(result);
        return nullptr;
    }
    // Counted before the data is filled in, so that the Release on a failed lock takes it off
    // again.
    if (hardware)
        m_hardwareInUse++;
    if (data) {
        void* ptr1 = nullptr;
        uint32_t bytes1 = 0;
        if (buffer->Lock(0, bytes, &ptr1, &bytes1, nullptr, nullptr) != DS_OK) {
            LogMsg(LOG_ERROR, "DsDev::CreateSound() lock failed %#x", uint32_t(result));
            Release(Handle(buffer));
            return nullptr;
        }
        memcpy(ptr1, data, bytes1);
        const DsResult unlocked = buffer->Unlock(ptr1, bytes1, nullptr, 0);
        if (unlocked != DS_OK)
            LogMsg(LOG_DEBUG, "DsDev::CreateSound() unlock failed %#x", uint32_t(unlocked));
    }
    return Handle(buffer);
}

// Tries a hardware copy first when the mix mode and the voice limit allow it, by making a new
// buffer and copying the samples. Otherwise, or if that fails, DirectSound duplicates the
// original, and the two share one sample memory. In mix mode 0 there is no such fallback and the
// caller gets nullptr.
SndDeviceBuffer* CDsBackEnd::Duplicate(SndDeviceBuffer* source) {
    CDsBuffer* original = Cast(source);
    DsCaps caps{};
    original->GetCaps(&caps);
    const uint32_t mode = SndGetMixMode();
    // Mode 2 never tries hardware, mode 1 only for 3-D buffers, other modes for any buffer. With
    // m_maxHardware at 32 and 32 voices in use, no further hardware copy is tried.
    const bool tryHardware = !(mode == 2 || (mode == 1 && !(caps.flags & DSBCAPS_CTRL3D)) ||
                               m_hardwareInUse.load() >= m_maxHardware);
    if (tryHardware) {
        DsWaveFormat format{};
        original->GetFormat(&format);
        CDsBuffer* copy = nullptr;
        const uint32_t flags = (caps.flags & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE;
        if (MakeBuffer(flags, caps.bytes, &format, 0, &copy) == DS_OK) {
            void *to = nullptr, *from = nullptr;
            uint32_t toBytes = 0, fromBytes = 0;
            DsResult result = copy->Lock(0, caps.bytes, &to, &toBytes, nullptr, nullptr);
            if (result == DS_OK) {
                result = original->Lock(0, caps.bytes, &from, &fromBytes, nullptr, nullptr);
                if (result == DS_OK) {
                    memcpy(to, from, toBytes < fromBytes ? toBytes : fromBytes);
                    original->Unlock(from, fromBytes, nullptr, 0);
                }
                copy->Unlock(to, toBytes, nullptr, 0);
            }
            if (result == DS_OK) {
                m_hardwareInUse++;
                return Handle(copy);
            }
            LogMsg(LOG_DEBUG, "DsDev::DsLock() failed %#x", uint32_t(result));
            copy->Release();
        }
    }
    if (mode == 0)
        return nullptr;
    CDsBuffer* copy = nullptr;
    const DsResult result = m_device->DuplicateSoundBuffer(original, &copy);
    NoteDriverResult(result);
    return result == DS_OK ? Handle(copy) : nullptr;
}

bool CDsBackEnd::Lock(SndDeviceBuffer* source, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                      void** ptr2, uint32_t* bytes2) {
    CDsBuffer* buffer = Cast(source);
    DsResult result = buffer->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2);
    // A lost buffer has to be restored before it can be locked. One retry follows, and a second
    // loss is reported as failure. Restore brings back the memory, not the samples.
    if (result == DSERR_BUFFERLOST) {
        buffer->Restore();
        result = buffer->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2);
    }
    return result == DS_OK;
}

void CDsBackEnd::Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* source) {
    CDsBuffer* buffer = Cast(source);
    SetVolume(source, info->attenuation);
    if (info->flags & SND_FLAG_PAN)
        buffer->SetPan(int32_t(info->pan * 10000.0f));
    if (info->flags & SND_FLAG_PITCH)
        buffer->SetFrequency(uint32_t(float(format->nSamplesPerSec) * info->pitch));
    // After a driver failure the 3-D calls are left out, though the sound is still started. Has3d
    // is asked because a sound may carry the 3-D flag while its buffer was made without 3-D
    // control.
    if (!m_failed && (info->flags & SND_FLAG_3D) && m_listener && buffer->Has3d()) {
        // With a distance of 200 and scales of 0.5 and 4, the minimum becomes 100 and the maximum
        // 800.
        const float distance = (info->flags & SND_FLAG_DISTANCE) ? info->distance : m_defaultDistance;
        buffer->Set3dMinDistance(distance * m_minScale, true);
        buffer->Set3dMaxDistance(distance * m_maxScale, true);
        buffer->Set3dPosition({info->position.x, info->position.y, info->position.z}, true);
    }
    buffer->Stop();
    const bool looping = (info->flags & (SND_FLAG_LOOPING | SND_FLAG_DURATION | SND_FLAG_STREAMING)) != 0;
    NoteDriverResult(buffer->Play(looping ? DSBPLAY_LOOPING : 0));
}

bool CDsBackEnd::IsPlaying(SndDeviceBuffer* source) {
    uint32_t status = 0;
    const DsResult result = Cast(source)->GetStatus(&status);
    NoteDriverResult(result);
    return result == DS_OK && (status & DSBSTATUS_PLAYING);
}

uint32_t CDsBackEnd::Release(SndDeviceBuffer* source) {
    CDsBuffer* buffer = Cast(source);
    // The flags are read before the release, because the buffer may be gone afterwards. The voice
    // is given back only with the last reference.
    DsCaps caps{};
    buffer->GetCaps(&caps);
    const uint32_t left = buffer->Release();
    if (!left && (caps.flags & DSBCAPS_LOCHARDWARE))
        m_hardwareInUse--;
    return left;
}

void CDsBackEnd::Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) {
    Keep3dParams(rolloff, minScale, maxScale, defaultDistance);
    if (m_listener)
        m_device->ListenerSetRolloffFactor(rolloff, false);
}

void CDsBackEnd::UpdateListener(const SndVec3& position, const SndVec3& forward) {
    if (!m_listener)
        return;
    m_device->ListenerSetPosition({position.x, position.y, position.z}, true);
    m_device->ListenerSetOrientation({forward.x, forward.y, forward.z}, {0, 0, -1}, true);
    if (m_device->CommitDeferredSettings() == DSERR_EXCEPTION) {
        LogMsg(LOG_ERROR, "DirectSound initialization exception caught");
        // One exception is tolerated; the second since Init marks the device as failed.
        // ClearFailed does not reset this count, so after it a single further exception is enough.
        if (++m_commitFaults >= 2) {
            m_failed = true;
            LogMsg(LOG_ERROR, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings()");
        }
    }
}

void CDsBackEnd::SetPosition(SndDeviceBuffer* source, const SndVec3& position) {
    CDsBuffer* buffer = Cast(source);
    if (m_listener && buffer->Has3d())
        buffer->Set3dPosition({position.x, position.y, position.z}, true);
}

void CDsBackEnd::SetVolume(SndDeviceBuffer* source, int32_t volume) {
    ASSERT(volume <= 0);
    // DirectSound's lowest volume is -10000 hundredths of a decibel. Play comes here with an
    // attenuation that the funnel has not limited, so the clamp is needed: -12000 becomes -10000.
    Cast(source)->SetVolume(volume < -10000 ? -10000 : volume);
}

void CDsBackEnd::SetReverb(const SndReverbEnv* env) {
    if (!m_listener || !m_probe || !env || !m_eaxInUse)
        return;
    // The fields go in the order of the EAX record in use, so a line moved or left out shifts
    // every field after it. The EAX 2 record has 14 fields, 56 bytes; the EAX 3 record has 28, 112
    // bytes.
    Packer p;
    DsPropertySet set;
    if (m_eaxInUse == 2) {
        set = DS_EAX20_LISTENER;
        p.I(env->room);
        p.I(env->roomHF);
        p.F(env->roomRolloffFactor);
        p.F(env->decayTime);
        p.F(env->decayHFRatio);
        p.I(env->reflections);
        p.F(env->reflectionsDelay);
        p.I(env->reverb);
        p.F(env->reverbDelay);
        p.I(0);
        p.F(7.5f);
        p.F(env->environmentDiffusion);
        p.F(env->airAbsorptionHF);
        p.I(0x20);
    } else {
        set = DS_EAX30_LISTENER;
        p.I(0);
        p.F(7.5f);
        p.F(env->environmentDiffusion);
        p.I(env->room);
        p.I(env->roomHF);
        p.I(env->roomLF);
        p.F(env->decayTime);
        p.F(env->decayHFRatio);
        p.F(env->decayLFRatio);
        p.I(env->reflections);
        p.F(env->reflectionsDelay);
        p.V(env->reflectionsPan);
        p.I(env->reverb);
        p.F(env->reverbDelay);
        p.V(env->reverbPan);
        p.F(env->echoTime);
        p.F(env->echoDepth);
        p.F(env->modulationTime);
        p.F(env->modulationDepth);
        p.F(env->airAbsorptionHF);
        p.F(5000.0f);
        p.F(250.0f);
        p.F(env->roomRolloffFactor);
        p.I(0x20);
    }
    // The first refusal turns reverb off until the next Init: with m_eaxInUse at 0, SetSoundReverb
    // returns early as well.
    if (m_probe->SetProperty(set, 1, p.data, p.size) != DS_OK) {
        m_probe->Release();
        m_probe = nullptr;
        m_eaxInUse = 0;
    }
}

void CDsBackEnd::SetSoundReverb(SndDeviceBuffer* source, const SndSoundReverb* r) {
    CDsBuffer* buffer = Cast(source);
    if (!m_eaxInUse || !r || !buffer->HasPropertySet())
        return;
    Packer p;
    DsPropertySet set;
    // The same rule of order holds as in SetReverb. EAX 2 takes 13 fields, 52 bytes, and EAX 3
    // takes 18, 72 bytes.
    if (m_eaxInUse == 2) {
        set = DS_EAX20_BUFFER;
        p.I(r->direct);
        p.I(r->directHF);
        p.I(r->room);
        p.I(r->roomHF);
        p.F(r->roomRolloffFactor);
        p.I(r->obstruction);
        p.F(r->obstructionLFRatio);
        p.I(r->occlusion);
        p.F(r->occlusionLFRatio);
        p.F(0.5f);
        p.I(0);
        p.F(0.0f);
        p.I(7);
    } else {
        set = DS_EAX30_BUFFER;
        p.I(r->direct);
        p.I(r->directHF);
        p.I(r->room);
        p.I(r->roomHF);
        p.I(r->obstruction);
        p.F(r->obstructionLFRatio);
        p.I(r->occlusion);
        p.F(r->occlusionLFRatio);
        p.F(1.5f);
        p.F(1.0f);
        p.I(r->exclusion);
        p.F(r->exclusionLFRatio);
        p.I(0);
        p.F(0.0f);
        p.F(0.0f);
        p.F(0.0f);
        p.F(1.0f);
        p.I(7);
    }
    // Unlike in SetReverb, a refusal is ignored here, so one buffer cannot switch reverb off for
    // all.
    buffer->SetProperty(set, 1, p.data, p.size);
}

}  // namespace SndDsDetail

ISoundDevice* SndDsDeviceBuiltIn() {
    return &SndDsDetail::s_device;
}

// Takes effect at the next Init, and nullptr selects the live driver again. The driver is not
// owned here and must outlive the device opened with it.
void SndDsUseDriver(ISmDriver* driver) {
    SndDsDetail::s_driver = driver;
}

CDsDevice* SndDsDevice() {
    return SndDsDetail::s_device.Device();
}

uint32_t SndDsDescSize() {
    return SndDsDetail::s_device.DescSize();
}

uint32_t SndDsEaxInUse() {
    return SndDsDetail::s_device.EaxInUse();
}
