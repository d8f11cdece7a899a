/*
 * Builds the audio inputs the sound tests decode or play, and checks what a device sounds like.
 * Tone makes raw samples, Mp3 runs them through lame, and GetFixtures chains the two into a set of
 * files kept for the whole run. WithTrim and DecodeAll work on the resulting MP3 bytes.
 * ExpectLiveSidesAndLevels plays a raw tone on a device and compares channel levels in the frames
 * rendered by the driver.
 */
#include "Engine/Sound/Tests/SndTestUtil.h"

#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestPeer.h"

#include <cmath>
#include <cstring>

namespace SndTest {

// Samples are interleaved, so frame i starts at i * channels. The peak of 12000 stays well inside
// the 16-bit range. A mono tone ignores rightHz.
std::vector<int16_t> Tone(uint32_t rate, uint32_t channels, double seconds, double leftHz, double rightHz) {
    const uint32_t frames = uint32_t(rate * seconds);
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        samples[size_t(i) * channels] = int16_t(leftHz ? 12000.0 * std::sin(2 * M_PI * leftHz * t) : 0);
        if (channels == 2)
            samples[size_t(i) * 2 + 1] = int16_t(rightHz ? 12000.0 * std::sin(2 * M_PI * rightHz * t) : 0);
    }
    return samples;
}

std::string Mp3(const Testing::TempDir& dir, const std::vector<int16_t>& samples, uint32_t rate,
                uint32_t channels, const std::string& lameArgs) {
    std::string mp3 = Mp3Test::Encode(dir, samples, rate, channels, lameArgs);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_FALSE(mp3.empty()) << "lame " << lameArgs;
    return mp3;
}

// The header is 11 bytes: the three letters, then both counts as 32-bit little-endian. A leading
// count of 1105 (0x451) is written as 51 04 00 00.
std::string WithTrim(const std::string& mp3, uint32_t leading, uint32_t trailing) {
    std::string out = "AMP";
    for (uint32_t v : {leading, trailing}) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(v >> (8 * i)));
    }
    return out + mp3;
}

std::vector<uint8_t> DecodeAll(const std::string& mp3, WAVEFORMATEX* format) {
    TArray<uint8_t> pcm;
    SndDecodeWhole(mp3.data(), uint32_t(mp3.size()), &pcm, format);
    return std::vector<uint8_t>(pcm.begin(), pcm.end());
}

}  // namespace SndTest

namespace SndTest {

const Fixtures& GetFixtures() {
    // A function-local static is initialized once, on the first call. The strings hold the file
    // bytes themselves, so they outlive the TempDir, which goes away with the lambda.
    static const Fixtures s_fixtures = [] {
        Fixtures fixtures;
        Fixtures* f = &fixtures;
        Testing::TempDir dir;
        f->mono = Mp3(dir, Tone(44100, 1, 1.0, 440, 0), 44100, 1, "-m m -b 128");
        f->stereo = Mp3(dir, Tone(44100, 2, 1.0, 440, 660), 44100, 2, "-m s -b 192");
        f->leftOnly = Mp3(dir, Tone(44100, 2, 1.0, 500, 0), 44100, 2, "-m s -b 192");
        // 7 s at 320 kbit/s is about 280,000 bytes, which clears the 262,144 needed for streaming.
        // A shorter tone or lower bit rate could drop below it.
        f->longMono = Mp3(dir, Tone(44100, 1, 7.0, 330, 0), 44100, 1, "-m m -b 320");
        f->loopMono = Mp3(dir, Tone(44100, 1, 3.0, 220, 0), 44100, 1, "-m m -b 64");
        return fixtures;
    }();
    return s_fixtures;
}

void ExpectLiveSidesAndLevels(ISoundDevice* device, CSmOpenAlDriver& live) {
    device->Set3dParams(1.0f, 0.15f, 15.0f, 600.0f);
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    // Half a second at 1000 Hz is 500 whole cycles, so the loop has no jump at its seam.
    const std::vector<int16_t> tone = Tone(44100, 1, 0.5, 1000, 0);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    auto levels = [&](uint32_t flags, SndVec3 at, int32_t attenuation) {
        SndDeviceBuffer* buffer = device->CreateSound(flags, &format, uint32_t(tone.size() * 2), tone.data());
        SndPlayInfo info{};
        info.flags = flags | SND_FLAG_LOOPING;
        info.attenuation = attenuation;
        info.position = at;
        device->Play(&info, &format, buffer);
        // Measured past the frames the output had queued before the sound began.
        std::vector<float> out(2 * 12288);
        EXPECT_TRUE(live.Render(out.data(), 12288));
        device->Release(buffer);
        double l = 0, r = 0;
        // Root of the summed squares over 4096 frames. It is not divided by the count, since just
        // ratios of equally long windows are compared.
        for (uint32_t i = 8192; i < 12288; ++i) {
            l += double(out[2 * i]) * out[2 * i];
            r += double(out[2 * i + 1]) * out[2 * i + 1];
        }
        return std::pair<double, double>(std::sqrt(l), std::sqrt(r));
    };
    const auto right = levels(SND_FLAG_3D, {100, 0, 0}, 0);
    const auto left = levels(SND_FLAG_3D, {-100, 0, 0}, 0);
    EXPECT_GT(right.second, 10 * right.first);
    EXPECT_GT(left.first, 10 * left.second);
    const auto full = levels(0, {0, 0, 0}, 0);
    const auto lowered = levels(0, {0, 0, 0}, -600);
    const auto floor = levels(0, {0, 0, 0}, -10000);
    // Attenuation is in hundredths of a decibel: 10^(-600 / 2000) = 0.501, and -10000 gives 10^-5.
    EXPECT_NEAR(lowered.first / full.first, 0.501, 0.005);
    EXPECT_NEAR(lowered.second / full.second, 0.501, 0.005);
    EXPECT_NEAR(floor.first / full.first, 1e-5, 1e-6);
}

}  // namespace SndTest
