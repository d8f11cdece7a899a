// A started sound system for tests of any module: a chosen device (the built-in mute device, a
// recorder bound in a slot, or OpenAL Soft's loopback device mixed on demand) under a fake clock,
// frames pumped until a condition holds, and MP3 files made by lame from samples.
#pragma once

#include "Engine/Sound/Sound.h"
#include "Testing/FakeClock.h"
#include "Testing/SoundRecorder.h"
#include "Testing/Testing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Testing {

// A 16-bit PCM WAV file of interleaved samples.
std::string WavBytes(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels);
// lame's MP3 of the samples with the given switches (empty when lame fails).
std::string LameMp3(const TempDir& dir, const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels,
                    const std::string& lameArgs);

class SoundSystem {
public:
    // The built-in mute device, or a recorder bound in the slot of the given type.
    explicit SoundSystem(int32_t deviceType = SND_DEVICE_MUTE, bool recorder = false);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Before Start, on the OpenAL device type: it opens OpenAL Soft's loopback device at this rate
    // (stereo float) in place of an output, and Render mixes its next frames. Undone at destruction.
    void UseLoopback(uint32_t rate);
    bool Render(float* stereo, uint32_t frames);

    void Start();
    // Start with room for every sound (a category of 100 voices) and every sound type at full
    // volume: for tests that listen to what plays.
    void StartHearingEverything();
    // One frame after ms milliseconds.
    void Frame(uint32_t ms = 20);
    // Frames (with a short real wait for file reads and the decode thread) until done holds; false
    // when it never did within the bound.
    bool PumpUntil(const std::function<bool()>& done, uint32_t ms = 20, uint32_t maxFrames = 10000);
    // Writes a file into the test folder and returns its path.
    std::u16string File(const std::string& name, const std::string& bytes);
    // The occlusion (hundredths of dB) that a positioned sound's first test gives it at a point,
    // with the reverb level of the room: what the sound system hands the device with the sound.
    static int32_t OcclusionAt(const SndVec3& position, int32_t room = -200);

    FakeClock clock;
    TempDir dir;
    std::unique_ptr<SoundRecorder> recorder;
    int32_t type;

private:
    bool m_loopback = false;
};

}  // namespace Testing
