// The output device interface every sound back end implements, the checked funnel the sound
// system calls it through, and the getters of the back ends.
#pragma once

#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Sound.h"

#include <cstdint>

// A back end's buffer: one block of PCM and the voice that plays it. Each back end derives its
// own record from this and converts in one asserting helper.
struct SndDeviceBuffer {};

struct SndReverbEnv {
    int32_t room;
    int32_t roomHF;
    int32_t roomLF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};

struct SndSoundReverb {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float occlusionRoomRatio;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};

class ISoundDevice {
public:
    virtual void AddRef(SndDeviceBuffer* buffer) = 0;
    virtual SndDeviceBuffer* CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                         const void* data) = 0;
    virtual void Shutdown() = 0;
    virtual SndDeviceBuffer* Duplicate(SndDeviceBuffer* buffer) = 0;
    virtual bool HasFailed() = 0;
    virtual uint32_t GetVoiceCount() = 0;
    virtual const char* GetDeviceName() = 0;
    virtual uint32_t GetReverbVersion() = 0;
    virtual uint32_t Get2dChannels() = 0;
    virtual uint32_t Get3dChannels() = 0;
    virtual bool GetPosition(SndDeviceBuffer* buffer, uint32_t* position) = 0;
    virtual uint32_t GetSpeakerMode() = 0;
    virtual const char* GetVendorName() = 0;
    virtual bool Init() = 0;
    virtual bool Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                      void** ptr2, uint32_t* bytes2) = 0;
    virtual void Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* buffer) = 0;
    virtual bool IsPlaying(SndDeviceBuffer* buffer) = 0;
    virtual uint32_t Release(SndDeviceBuffer* buffer) = 0;
    virtual void SetMaxReverbVersion(uint32_t version) = 0;
    virtual void SetMaxHardwareVoices(uint32_t count) = 0;
    virtual void SetForceStereo(bool on) = 0;
    virtual void Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) = 0;
    virtual void ClearFailed() = 0;
    virtual void StopLooping(SndDeviceBuffer* buffer) = 0;
    virtual void Update() = 0;
    virtual void SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec) = 0;
    virtual void UpdateListener(const SndVec3& position, const SndVec3& forward) = 0;
    virtual void SetReverb(const SndReverbEnv* env) = 0;
    virtual void SetPan(SndDeviceBuffer* buffer, float pan) = 0;
    virtual void SetPosition(SndDeviceBuffer* buffer, const SndVec3& position) = 0;
    virtual void SetSoundReverb(SndDeviceBuffer* buffer, const SndSoundReverb* reverb) = 0;
    virtual void SetVolume(SndDeviceBuffer* buffer, int32_t volume) = 0;
    virtual void Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                        uint32_t bytesWritten) = 0;

protected:
    ~ISoundDevice() = default;
};

// The device that plays nothing: every count is 0, every creation fails. Sound is off while it is
// the current device.
class SndNullDevice : public ISoundDevice {
public:
    void AddRef(SndDeviceBuffer*) override {}
    SndDeviceBuffer* CreateSound(uint32_t, const WAVEFORMATEX*, uint32_t, const void*) override {
        return nullptr;
    }
    void Shutdown() override {}
    SndDeviceBuffer* Duplicate(SndDeviceBuffer*) override { return nullptr; }
    bool HasFailed() override { return false; }
    uint32_t GetVoiceCount() override { return 0; }
    const char* GetDeviceName() override { return "Unknown Device"; }
    uint32_t GetReverbVersion() override { return 0; }
    uint32_t Get2dChannels() override { return 0; }
    uint32_t Get3dChannels() override { return 0; }
    bool GetPosition(SndDeviceBuffer*, uint32_t*) override { return false; }
    uint32_t GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return "Unknown Vendor"; }
    bool Init() override { return false; }
    bool Lock(SndDeviceBuffer*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override {
        return false;
    }
    void Play(const SndPlayInfo*, const WAVEFORMATEX*, SndDeviceBuffer*) override {}
    bool IsPlaying(SndDeviceBuffer*) override { return false; }
    uint32_t Release(SndDeviceBuffer*) override { return 0; }
    void SetMaxReverbVersion(uint32_t) override {}
    void SetMaxHardwareVoices(uint32_t) override {}
    void SetForceStereo(bool) override {}
    void Set3dParams(float, float, float, float) override {}
    void ClearFailed() override {}
    void StopLooping(SndDeviceBuffer*) override {}
    void Update() override {}
    void SetFrequency(SndDeviceBuffer*, uint32_t) override {}
    void UpdateListener(const SndVec3&, const SndVec3&) override {}
    void SetReverb(const SndReverbEnv*) override {}
    void SetPan(SndDeviceBuffer*, float) override {}
    void SetPosition(SndDeviceBuffer*, const SndVec3&) override {}
    void SetSoundReverb(SndDeviceBuffer*, const SndSoundReverb*) override {}
    void SetVolume(SndDeviceBuffer*, int32_t) override {}
    void Unlock(SndDeviceBuffer*, void*, uint32_t, void*, uint32_t, uint32_t) override {}
};

// The back ends. The sound kit, DirectSound and OpenAL back ends are bound by their own modules
// (or by a test); unbound, they fail Init and the sound system stays off.
ISoundDevice* SndGetNullDevice();
ISoundDevice* SndGetMuteDevice();
ISoundDevice* SndGetKitDevice();
ISoundDevice* SndGetDsDevice();
ISoundDevice* SndGetOpenALDevice();
// Binds the back end of a device type (SND_DEVICE_KIT, _DSOUND, _MUTE or _OPENAL); null restores
// the built-in one.
void SndBindBackEnd(int32_t type, ISoundDevice* device);

// Every call the sound system makes on the current device goes through here, so that each back
// end gets the same checks: buffers are never null, one Lock at a time per buffer and Unlock with
// what it returned, volumes at most 0 and raised to -10000.
class CSndDeviceFunnel {
public:
    void AddRef(SndDeviceBuffer* buffer);
    SndDeviceBuffer* CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                 const void* data);
    void Shutdown();
    SndDeviceBuffer* Duplicate(SndDeviceBuffer* buffer);
    bool HasFailed();
    uint32_t GetVoiceCount();
    const char* GetDeviceName();
    uint32_t GetReverbVersion();
    uint32_t Get2dChannels();
    uint32_t Get3dChannels();
    bool GetPosition(SndDeviceBuffer* buffer, uint32_t* position);
    uint32_t GetSpeakerMode();
    const char* GetVendorName();
    bool Init();
    bool Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2);
    void Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* buffer);
    bool IsPlaying(SndDeviceBuffer* buffer);
    uint32_t Release(SndDeviceBuffer* buffer);
    void SetMaxReverbVersion(uint32_t version);
    void SetMaxHardwareVoices(uint32_t count);
    void SetForceStereo(bool on);
    void Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance);
    void ClearFailed();
    void StopLooping(SndDeviceBuffer* buffer);
    void Update();
    void SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec);
    void UpdateListener(const SndVec3& position, const SndVec3& forward);
    void SetReverb(const SndReverbEnv* env);
    void SetPan(SndDeviceBuffer* buffer, float pan);
    void SetPosition(SndDeviceBuffer* buffer, const SndVec3& position);
    void SetSoundReverb(SndDeviceBuffer* buffer, const SndSoundReverb* reverb);
    void SetVolume(SndDeviceBuffer* buffer, int32_t volume);
    void Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                uint32_t bytesWritten);
};

// The funnel over the current device.
CSndDeviceFunnel& SndDev();
ISoundDevice* SndGetDevice();
bool SndIsOff();
