// Stands in for DirectSound 8 as the DirectSound back end uses it: a device object, buffers with
// their capability flags (hardware or software placement, 3-D, pan, frequency), the 3-D listener
// of the primary buffer with deferred settings, and the property set EAX is reached through. The
// buffers play on our software mixer through an output driver; hardware voices are those the
// driver reports, and the driver may refuse or fault in any call (tests script that).
#pragma once

#include "Platform/SoundMix/SoundMix.h"

#include <cstdint>

enum DsResult : int32_t {
    DS_OK = 0,
    DSERR_INVALIDPARAM = 1,
    DSERR_UNSUPPORTED = 2,
    DSERR_ALLOCATED = 3,  // no hardware voice left
    DSERR_NODRIVER = 4,
    DSERR_BUFFERLOST = 5,
    DSERR_GENERIC = 6,
    DSERR_EXCEPTION = 7,  // the driver faulted inside the call
};

constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x4;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBPLAY_LOOPING = 0x1;

constexpr uint32_t DSSPEAKER_HEADPHONE = 1;
constexpr uint32_t DSSPEAKER_MONO = 2;
constexpr uint32_t DSSPEAKER_QUAD = 3;
constexpr uint32_t DSSPEAKER_STEREO = 4;
constexpr uint32_t DSSPEAKER_SURROUND = 5;
constexpr uint32_t DSSPEAKER_5POINT1 = 6;
constexpr uint32_t DSSPEAKER_7POINT1 = 7;

constexpr uint32_t DSBUFFERDESC_SIZE = 36;
constexpr uint32_t DSBUFFERDESC1_SIZE = 20;

// Property-set support bits.
constexpr uint32_t KSPROPERTY_SUPPORT_GET = 1;
constexpr uint32_t KSPROPERTY_SUPPORT_SET = 2;

// The EAX property sets, one number each in place of their identifiers.
enum DsPropertySet : uint32_t {
    DS_EAX20_LISTENER = 1,
    DS_EAX20_BUFFER,
    DS_EAX30_LISTENER,
    DS_EAX30_BUFFER,
    DS_EAX40_CONTEXT,
    DS_EAX40_FXSLOT0,
    DS_EAX40_FXSLOT1,
    DS_EAX40_FXSLOT2,
    DS_EAX40_FXSLOT3,
    DS_EAX40_SOURCE,
    DS_EAX50_CONTEXT,
    DS_EAX50_FXSLOT0,
    DS_EAX50_FXSLOT1,
    DS_EAX50_FXSLOT2,
    DS_EAX50_FXSLOT3,
    DS_EAX50_SOURCE,
};

// The PCM format, laid out like the Windows record.
struct DsWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};

struct DsBufferDesc {
    uint32_t size;  // DSBUFFERDESC_SIZE or DSBUFFERDESC1_SIZE
    uint32_t flags;
    uint32_t bytes;
    const DsWaveFormat* format;
    uint32_t algorithm;  // 3-D algorithm, only in the longer description
};

struct DsCaps {
    uint32_t flags;
    uint32_t bytes;
};

class CDsDevice;

class CDsBuffer {
public:
    uint32_t AddRef();
    uint32_t Release();
    DsResult GetCaps(DsCaps* caps);
    DsResult GetFormat(DsWaveFormat* format);
    DsResult Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                  uint32_t* bytes2);
    DsResult Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2);
    DsResult Restore();
    DsResult Play(uint32_t flags);
    DsResult Stop();
    DsResult GetStatus(uint32_t* status);
    DsResult GetCurrentPosition(uint32_t* play);
    DsResult SetVolume(int32_t millibels);  // -10000..0
    DsResult SetPan(int32_t pan);           // -10000..10000
    DsResult SetFrequency(uint32_t hz);
    // The buffer's 3-D interface: settings are applied at once or, deferred, at the listener's commit.
    bool Has3d() const { return (m_flags & DSBCAPS_CTRL3D) != 0; }
    DsResult Set3dPosition(const SmVec3& position, bool deferred);
    DsResult Set3dMinDistance(float distance, bool deferred);
    DsResult Set3dMaxDistance(float distance, bool deferred);
    // The buffer's property set (hardware 3-D buffers only).
    bool HasPropertySet() const {
        return (m_flags & (DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE)) == (DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE);
    }
    DsResult QuerySupport(DsPropertySet set, uint32_t property, uint32_t* support);
    DsResult SetProperty(DsPropertySet set, uint32_t property, const void* data, uint32_t bytes);

private:
    friend class CDsDevice;
    CDsBuffer() = default;
    ~CDsBuffer();
    void Apply3d();

    CDsDevice* m_device = nullptr;
    uint32_t m_refs = 1;
    uint32_t m_flags = 0;
    DsWaveFormat m_format{};
    uint8_t* m_memory = nullptr;
    SmSample m_sample{};
    SmChannel m_channel = SM_NO_CHANNEL;
    bool m_hardware = false;  // holds one of the driver's hardware voices
    bool m_lost = false;
    bool m_locked = false;
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    uint32_t m_frequency = 0;
    SmVec3 m_position{0, 0, 0};
    float m_minDistance = 1;
    float m_maxDistance = 1e9f;
};

// What the last property-set call carried (tests read it).
struct DsPropertyRecord {
    DsPropertySet set;
    uint32_t property;
    uint32_t bytes;
    uint8_t data[256];
};

class CDsDevice {
public:
    // DirectSoundCreate8 on the default output of the driver.
    static DsResult Create(ISmDriver* driver, CDsDevice** device);
    uint32_t Release();
    DsResult GetSpeakerConfig(uint32_t* config);
    DsResult SetSpeakerConfig(uint32_t config);
    DsResult SetCooperativeLevel(void* window, bool priority);
    DsResult CreateSoundBuffer(const DsBufferDesc* desc, CDsBuffer** buffer);
    DsResult DuplicateSoundBuffer(CDsBuffer* original, CDsBuffer** buffer);
    DsResult SetPrimaryFormat(const DsWaveFormat* format);
    const char* GetDescription();
    uint32_t GetDriverCaps();

    // The listener of the primary buffer.
    DsResult ListenerSetPosition(const SmVec3& position, bool deferred);
    DsResult ListenerSetOrientation(const SmVec3& forward, const SmVec3& up, bool deferred);
    DsResult ListenerSetDistanceFactor(float factor, bool deferred);
    DsResult ListenerSetRolloffFactor(float factor, bool deferred);
    DsResult CommitDeferredSettings();

    CSmMixer& Mixer() { return m_mixer; }
    ISmDriver* Driver() { return m_driver; }
    DsPropertyRecord lastProperty{};
    uint32_t hardwareInUse = 0;

private:
    friend class CDsBuffer;
    CDsDevice() = default;
    DsResult FromDriver(SmCall call);

    ISmDriver* m_driver = nullptr;
    CSmMixer m_mixer;
    bool m_started = false;
    uint32_t m_speakerConfig = DSSPEAKER_STEREO;
    SmVec3 m_listener{0, 0, 0};
    SmVec3 m_forward{0, 1, 0};
    SmVec3 m_up{0, 0, -1};
    float m_rolloff = 1.0f;
    bool m_dirty = false;
    char m_description[128] = "";
};
