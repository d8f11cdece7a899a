// Our software mixer and the output drivers it plays through. It stands in for the mixing done by
// the sound kit and by DirectSound's software voices: 128 channels of 8- or 16-bit PCM, resampled
// by linear interpolation, with volume, pan, loop counts and 3-D distance and direction from one
// listener. A driver lists the outputs (names, capabilities, hardware voices) and takes the mix:
// the live driver plays it through OpenAL Soft, the fake one is scripted by tests.
#pragma once

#include "Base/Os/Thread.h"

#include <cstdint>

struct SmVec3 {
    float x, y, z;
};

// Capability bits of an output.
constexpr uint32_t SM_CAPS_EMULATED = 0x2;
constexpr uint32_t SM_CAPS_EAX2 = 0x100;
constexpr uint32_t SM_CAPS_EAX3 = 0x200;
constexpr uint32_t SM_CAPS_EAX4 = 0x400;
constexpr uint32_t SM_CAPS_EAX5 = 0x800;

// Speaker layouts as the drivers report them.
enum SmSpeakerMode : int32_t {
    SM_SPEAKER_RAW = 0,
    SM_SPEAKER_MONO = 1,
    SM_SPEAKER_STEREO = 2,
    SM_SPEAKER_QUAD = 3,
    SM_SPEAKER_SURROUND = 4,
    SM_SPEAKER_5POINT1 = 5,
    SM_SPEAKER_7POINT1 = 6,
};

// Results of the drivers and the mixer's callers.
enum SmResult : int32_t {
    SM_OK = 0,
    SM_ERR_REFUSED = 1,    // the driver said no
    SM_ERR_NODRIVER = 2,   // the output went away
    SM_ERR_LOST = 3,       // a buffer's memory was lost and must be restored
    SM_ERR_EXCEPTION = 4,  // the driver faulted inside the call
    SM_ERR_BADINDEX = 5,
    SM_ERR_HANDLE = 6,  // a stale or unknown channel
    SM_ERR_NOCHANNEL = 7,
    SM_ERR_PARAM = 8,
};

struct SmDriverInfo {
    char name[128];
    uint32_t caps;
    int32_t minFrequency;
    int32_t maxFrequency;
    int32_t speakerMode;
};

class CSmMixer;

// Calls of the device layers that a driver may refuse or fault in (the fake scripts them).
enum SmCall : uint32_t {
    SM_CALL_OPEN = 0,       // the device object
    SM_CALL_BUFFER = 1,     // a buffer creation
    SM_CALL_LONG_DESC = 2,  // a buffer description of the current, longer size
    SM_CALL_PLAY = 3,
    SM_CALL_STATUS = 4,
    SM_CALL_LOCK = 5,
    SM_CALL_COMMIT = 6,      // committing deferred 3-D settings
    SM_CALL_PRIORITY = 7,    // the priority cooperative level
    SM_CALL_PRIMARY_3D = 8,  // a primary buffer with 3-D control
    SM_CALL_PROPERTY = 9,    // a property-set call
    SM_CALL_DUPLICATE = 10,
    SM_CALL_COUNT = 11,
};

class ISmDriver {
public:
    // The result the driver gives the next call of a kind; real outputs never refuse these.
    virtual SmResult Fault(SmCall) { return SM_OK; }
    virtual uint32_t GetDriverCount() = 0;
    virtual SmResult GetDriverInfo(uint32_t index, SmDriverInfo* info) = 0;
    // Hardware voices of the driver in use; the live driver has none.
    virtual SmResult GetHardwareVoices(uint32_t* voices2d, uint32_t* voices3d) = 0;
    // Starts taking the mixer's output at its rate, bufferFrames x buffers ahead.
    virtual SmResult Start(CSmMixer* mixer, uint32_t bufferFrames, uint32_t buffers) = 0;
    virtual void Stop() = 0;
    // Keeps the output fed; called once a frame.
    virtual SmResult Pump() = 0;

protected:
    ~ISmDriver() = default;
};

// One block of PCM a channel plays; owned by the caller, which keeps it alive while it plays.
struct SmSample {
    const uint8_t* data;
    uint32_t bytes;
    uint32_t rate;
    uint16_t channels;  // 1 or 2
    uint16_t bits;      // 8 or 16
    bool is3d;
};

// A channel handle: slot and generation, so a handle to a channel that ended and was reused is
// recognised as stale.
using SmChannel = uint32_t;
constexpr SmChannel SM_NO_CHANNEL = 0;

class CSmMixer {
public:
    static constexpr uint32_t CHANNELS = 128;

    explicit CSmMixer(uint32_t rate = 44100) : m_rate(rate) {}
    uint32_t GetRate() const { return m_rate; }

    // Starts a sample on a free channel, paused when asked; SM_ERR_NOCHANNEL when all are busy.
    SmResult Play(const SmSample* sample, bool paused, SmChannel* channel);
    SmResult Stop(SmChannel channel);
    // Stops every channel playing the sample (before the sample's memory goes away).
    void StopSample(const SmSample* sample);
    SmResult SetPaused(SmChannel channel, bool paused);
    SmResult SetVolume(SmChannel channel, float volume);  // linear, 0..1
    SmResult SetFrequency(SmChannel channel, float hz);
    SmResult SetPan(SmChannel channel, float pan);  // -1 left .. +1 right
    // -1 for ever, 0 play to the end, n: n more passes after this one.
    SmResult SetLoopCount(SmChannel channel, int32_t count);
    SmResult Set3dPosition(SmChannel channel, const SmVec3& position);
    SmResult Set3dDistances(SmChannel channel, float minDistance, float maxDistance);
    SmResult IsPlaying(SmChannel channel, bool* playing);
    SmResult GetPosition(SmChannel channel, uint32_t* bytes);
    uint32_t GetPlayingCount();

    void SetListener(const SmVec3& position, const SmVec3& forward, const SmVec3& up);
    void SetRolloff(float rolloff) { m_rolloff = rolloff; }

    // Adds frames of interleaved stereo to out (zeroed first) and moves every channel on.
    void Mix(float* out, uint32_t frames);

    // The lock the mixer takes for every call; drivers mixing on their own thread share it.
    CCritSect& Lock() { return m_lock; }

private:
    struct Channel {
        const SmSample* sample = nullptr;
        uint32_t generation = 0;
        double position = 0;  // frames
        float frequency = 0;
        float volume = 1;
        float pan = 0;
        int32_t loops = 0;
        bool paused = false;
        SmVec3 position3d{0, 0, 0};
        float minDistance = 1;
        float maxDistance = 10000;
    };
    Channel* Find(SmChannel handle);
    void Gains(const Channel& channel, float* left, float* right) const;
    void MixChannel(Channel& channel, float* out, uint32_t frames);

    uint32_t m_rate;
    CCritSect m_lock;
    Channel m_channels[CHANNELS];
    SmVec3 m_listener{0, 0, 0};
    SmVec3 m_forward{0, 1, 0};
    SmVec3 m_up{0, 0, -1};
    float m_rolloff = 1.0f;
};

// A scripted driver for tests: outputs with their names and capabilities, hardware voices,
// refusals and faults of the next calls, and the mix pulled on demand.
class CSmFakeDriver : public ISmDriver {
public:
    static constexpr uint32_t MAX_DRIVERS = 8;
    uint32_t GetDriverCount() override { return m_count; }
    SmResult GetDriverInfo(uint32_t index, SmDriverInfo* info) override;
    SmResult GetHardwareVoices(uint32_t* voices2d, uint32_t* voices3d) override;
    SmResult Start(CSmMixer* mixer, uint32_t bufferFrames, uint32_t buffers) override;
    void Stop() override { m_mixer = nullptr; }
    SmResult Pump() override { return SM_OK; }
    SmResult Fault(SmCall call) override;

    // The next `count` calls of a kind give `result` (count ~0u: every call from now on).
    void Script(SmCall call, SmResult result, uint32_t count = ~0u);
    void AddDriver(const char* name, uint32_t caps, int32_t minFrequency, int32_t maxFrequency,
                   int32_t speakerMode);
    // The result the next calls of a kind give (SM_OK again afterwards when once).
    SmResult infoResult = SM_OK;
    SmResult startResult = SM_OK;
    uint32_t hardware2d = 0;
    uint32_t hardware3d = 0;
    // What Start was given.
    uint32_t bufferFrames = 0;
    uint32_t buffers = 0;
    // Mixes frames of stereo from the running mixer; false when not started.
    bool Render(float* out, uint32_t frames);

private:
    SmDriverInfo m_drivers[MAX_DRIVERS] = {};
    SmResult m_faults[SM_CALL_COUNT] = {};
    uint32_t m_faultCounts[SM_CALL_COUNT] = {};
    uint32_t m_count = 0;
    CSmMixer* m_mixer = nullptr;
};

// Keeps the sound libraries' own reports of their probe for an output (ALSA's and OpenAL Soft's
// lines on standard error, which a machine without a sound card gets at every start) off the
// terminal: the callers report what they found in the log, once. Call before the first OpenAL
// call; a user's own OpenAL Soft log level stands.
void SmQuietOutputProbes();

// The live driver: the mix queued on one OpenAL Soft source of the default output, or rendered on
// demand from OpenAL Soft's loopback device when one is asked for (tests).
class CSmOpenAlDriver : public ISmDriver {
public:
    // rate 0: the default output; otherwise a loopback device at that rate.
    explicit CSmOpenAlDriver(uint32_t loopbackRate = 0) : m_loopbackRate(loopbackRate) {}
    ~CSmOpenAlDriver();
    uint32_t GetDriverCount() override { return 1; }
    SmResult GetDriverInfo(uint32_t index, SmDriverInfo* info) override;
    SmResult GetHardwareVoices(uint32_t* voices2d, uint32_t* voices3d) override;
    SmResult Start(CSmMixer* mixer, uint32_t bufferFrames, uint32_t buffers) override;
    void Stop() override;
    SmResult Pump() override;
    // Loopback only: renders frames of stereo float from OpenAL Soft after pumping the mix.
    bool Render(float* out, uint32_t frames);

private:
    struct State;
    uint32_t m_loopbackRate;
    State* m_state = nullptr;
};
