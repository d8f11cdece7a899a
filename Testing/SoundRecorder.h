// A sound device for tests: it fills every slot of the device interface, keeps the bytes of its
// buffers, logs the calls made on it, lets the test set play positions and makes chosen calls
// fail. Bound in place of a back end with SndBindBackEnd for as long as it exists.
#pragma once

#include "Base/Os/Thread.h"
#include "Engine/Sound/SoundDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace Testing {

class SoundRecorder final : public ISoundDevice {
public:
    struct Buffer : SndDeviceBuffer {
        uint32_t id = 0;
        int32_t refs = 1;
        uint32_t flags = 0;
        WAVEFORMATEX format{};
        std::shared_ptr<std::vector<uint8_t>> data;  // shared by duplicates
        std::vector<uint8_t> unlocked;               // every Unlock's bytes, in order
        bool playing = false;
        bool looping = false;
        bool stoppedLooping = false;
        uint32_t position = 0;
        int32_t volume = 0;
        float pan = 0;
        uint32_t frequency = 0;
        uint32_t playCount = 0;
        SndPlayInfo lastPlay{};
    };

    // Binds itself as the back end of type (SND_DEVICE_KIT, _DSOUND, _MUTE or _OPENAL).
    explicit SoundRecorder(int32_t type);
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // What the device reports.
    uint32_t channels2d = 32;
    uint32_t channels3d = 0;
    uint32_t reverbVersion = 0;
    std::string deviceName = "Recording Device";
    std::string vendorName = "Testing";
    // The last Set3dParams arguments: rolloff, min scale, max scale, default distance.
    float last3dParams[4] = {};

    // Scripted failures: the next n calls fail (0: none).
    void FailInit(bool fail);
    void FailCreateSound(uint32_t n);
    void FailDuplicate(uint32_t n);
    void FailLock(uint32_t n);
    void SetFailed(bool failed);

    // The calls made so far, by operation name, and how many of one kind.
    std::vector<std::string> Calls();
    size_t CountCalls(const std::string& name);
    void ClearCalls();

    // Buffers alive now, oldest first.
    std::vector<Buffer*> Buffers();
    // Copies of what a buffer holds and how it plays.
    Buffer Snapshot(SndDeviceBuffer* buffer);
    std::vector<uint8_t> Data(SndDeviceBuffer* buffer);
    void SetPlayPosition(SndDeviceBuffer* buffer, uint32_t position);
    void StopPlaying(SndDeviceBuffer* buffer);
    uint32_t LiveBufferCount();
    // The environment of the last SetReverb, and the per-sound record last set on a buffer.
    SndReverbEnv LastReverb();
    SndSoundReverb LastSoundReverb();

    void AddRef(SndDeviceBuffer* buffer) override;
    SndDeviceBuffer* CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                 const void* data) override;
    void Shutdown() override;
    SndDeviceBuffer* Duplicate(SndDeviceBuffer* buffer) override;
    bool HasFailed() override;
    uint32_t GetVoiceCount() override;
    const char* GetDeviceName() override;
    uint32_t GetReverbVersion() override;
    uint32_t Get2dChannels() override;
    uint32_t Get3dChannels() override;
    bool GetPosition(SndDeviceBuffer* buffer, uint32_t* position) override;
    uint32_t GetSpeakerMode() override;
    const char* GetVendorName() override;
    bool Init() override;
    bool Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override;
    void Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* buffer) override;
    bool IsPlaying(SndDeviceBuffer* buffer) override;
    uint32_t Release(SndDeviceBuffer* buffer) override;
    void SetMaxReverbVersion(uint32_t version) override;
    void SetMaxHardwareVoices(uint32_t count) override;
    void SetForceStereo(bool on) override;
    void Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) override;
    void ClearFailed() override;
    void StopLooping(SndDeviceBuffer* buffer) override;
    void Update() override;
    void SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec) override;
    void UpdateListener(const SndVec3& position, const SndVec3& forward) override;
    void SetReverb(const SndReverbEnv* env) override;
    void SetPan(SndDeviceBuffer* buffer, float pan) override;
    void SetPosition(SndDeviceBuffer* buffer, const SndVec3& position) override;
    void SetSoundReverb(SndDeviceBuffer* buffer, const SndSoundReverb* reverb) override;
    void SetVolume(SndDeviceBuffer* buffer, int32_t volume) override;
    void Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                uint32_t bytesWritten) override;

private:
    Buffer* Cast(SndDeviceBuffer* buffer);
    void Log(const char* name);
    static bool Take(uint32_t* counter);

    int32_t m_type;
    CCritSect m_guard;
    std::vector<std::string> m_calls;
    std::vector<Buffer*> m_buffers;
    uint32_t m_nextId = 1;
    bool m_failInit = false;
    uint32_t m_failCreate = 0;
    uint32_t m_failDuplicate = 0;
    uint32_t m_failLock = 0;
    bool m_failed = false;
    SndReverbEnv m_lastReverb{};
    SndSoundReverb m_lastSoundReverb{};
};

}  // namespace Testing
