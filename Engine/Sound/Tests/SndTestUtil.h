// What the sound tests share: a started sound system on a chosen device with a fake clock, frames
// pumped until a condition holds, and MP3 fixtures made by lame.
#pragma once

#include "Engine/Sound/SndInt.h"
#include "Platform/SoundMix/SoundMix.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/SoundRecorder.h"
#include "Testing/SoundSystem.h"
#include "Testing/Testing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SndTest {

// A mono or stereo tone: left and right at their own frequencies (0 Hz: silent channel).
std::vector<int16_t> Tone(uint32_t rate, uint32_t channels, double seconds, double leftHz, double rightHz);
// lame's MP3 of the samples; fails the test when lame fails.
std::string Mp3(const Testing::TempDir& dir, const std::vector<int16_t>& samples, uint32_t rate,
                uint32_t channels, const std::string& lameArgs);
// The trim header in front of MP3 bytes.
std::string WithTrim(const std::string& mp3, uint32_t leading, uint32_t trailing);
// Our decoder's whole output (no trims applied).
std::vector<uint8_t> DecodeAll(const std::string& mp3, WAVEFORMATEX* format);

// Checks a started device that mixes through the live driver's loopback: facing (0, 1, 0) from the
// origin, a 3-D tone at (+100, 0, 0) sounds right and at (-100, 0, 0) left; SetVolume(-600) gives
// 0.501 of full level, and volumes below -10000 are raised to it.
void ExpectLiveSidesAndLevels(ISoundDevice* device, CSmOpenAlDriver& live);

// A sound system started on a device, as other modules' tests start one.
using SoundSystem = Testing::SoundSystem;

}  // namespace SndTest

namespace SndTest {

// MP3 files made once per run by lame.
struct Fixtures {
    std::string mono;      // 1 s, 44.1 kHz mono tone
    std::string stereo;    // 1 s, 44.1 kHz stereo, a tone in each channel
    std::string leftOnly;  // 1 s, 44.1 kHz stereo, the right channel silent
    std::string longMono;  // more than 262,144 bytes: streamed
    std::string loopMono;  // 3 s mono, for loops
};
const Fixtures& GetFixtures();

}  // namespace SndTest
