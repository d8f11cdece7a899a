/*
 * Checks the software mixer by playing small generated samples, mixing a short stretch and
 * comparing the floats with values worked out by hand or by a plain second implementation. Output
 * is interleaved stereo, so frame i is out[2 * i] on the left and out[2 * i + 1] on the right.
 * Mixing moves the channels on, so settings such as pan, volume and loops are made between Play
 * and the first Mix. The last test sends a mixer through the OpenAL driver on a loopback device
 * and expects the same samples as a second mixer given the same calls.
 */
#include "Platform/SoundMix/SoundMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A mono 16-bit block holding one value throughout.
struct MixDc {
    // sample points into this vector, so the object has to outlive the channels playing it, and a
    // copy's sample would still point at the original's data.
    std::vector<int16_t> pcm;
    SmSample sample;
    MixDc(uint32_t frames, int16_t value, uint32_t rate, bool is3d = false) : pcm(frames, value) {
        sample = SmSample{reinterpret_cast<const uint8_t*>(pcm.data()), frames * 2, rate, 1, 16, is3d};
    }
};

// Each call carries on where the mixer stopped, so two calls give consecutive stretches.
std::vector<float> MixFrames(CSmMixer& mixer, uint32_t frames) {
    std::vector<float> out(size_t(frames) * 2);
    mixer.Mix(out.data(), frames);
    return out;
}

// Frames until the output falls silent for good.
uint32_t SoundingFrames(const std::vector<float>& out) {
    // Remembers the last frame with sound on either side, so a silent gap in the middle does not
    // end the count; all silence gives 0.
    uint32_t last = 0;
    for (uint32_t i = 0; i < out.size() / 2; ++i)
        if (out[2 * i] != 0 || out[2 * i + 1] != 0)
            last = i + 1;
    return last;
}

TEST(SoundMix, ResamplesToTheOutputRateAndEndsAfterTheLastPass) {
    struct Case {
        uint32_t rate;
        int32_t loops;
        uint32_t frames;
    };
    // Expected length is 1000 * 44100 / rate * (loops + 1): at 22050 Hz with 2 loops that is 1000
    // * 2 * 3 = 6000 frames. The loop count is thus the number of repeats after the first pass.
    const Case cases[] = {{44100, 0, 1000}, {22050, 0, 2000}, {88200, 0, 500}, {22050, 2, 6000}};
    for (const Case& c : cases) {
        CSmMixer mixer(44100);
        // A constant 16384, half of full scale, has no zero samples of its own, so the first
        // lasting silence marks the end.
        MixDc dc(1000, 16384, c.rate);
        SmChannel channel;
        ASSERT_EQ(mixer.Play(&dc.sample, false, &channel), SM_OK);
        ASSERT_EQ(mixer.SetLoopCount(channel, c.loops), SM_OK);
        // Longer than the longest case, 6000 frames, so each channel has ended by the time
        // IsPlaying is asked.
        const std::vector<float> out = MixFrames(mixer, 8000);
        EXPECT_NEAR(float(SoundingFrames(out)), float(c.frames), 1.0f) << c.rate << " " << c.loops;
        bool playing = true;
        mixer.IsPlaying(channel, &playing);
        EXPECT_FALSE(playing);
        // The channel ended: its handle is stale, even once the slot plays again.
        EXPECT_EQ(mixer.SetVolume(channel, 1.0f), SM_ERR_HANDLE);
        SmChannel again;
        ASSERT_EQ(mixer.Play(&dc.sample, false, &again), SM_OK);
        EXPECT_NE(again, channel);
        EXPECT_EQ(mixer.SetPan(channel, 0), SM_ERR_HANDLE);
    }
}

TEST(SoundMix, InterpolatesBetweenSamples) {
    // Reads as 0, 0.5, 0, -0.5. At half the output rate the position moves 0.5 a frame, so odd
    // frames fall midway: frame 1 is (0 + 0.5) / 2 = 0.25 and frame 5 is (0 - 0.5) / 2 = -0.25.
    const int16_t ramp[] = {0, 16384, 0, -16384};
    const SmSample sample{reinterpret_cast<const uint8_t*>(ramp), sizeof(ramp), 22050, 1, 16, false};
    CSmMixer mixer(44100);
    SmChannel channel;
    ASSERT_EQ(mixer.Play(&sample, false, &channel), SM_OK);
    // Full right gives that side a gain of 1, so the right output can be compared with the sample
    // values unscaled.
    mixer.SetPan(channel, 1.0f);
    const std::vector<float> out = MixFrames(mixer, 6);
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.25f, 0.0f, -0.25f};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(out[2 * i + 1], expected[i], 1e-6f) << i;
}

// Every format and rate against linear interpolation written out plainly, across the loop's
// seam (the last frame blends into the first).
TEST(SoundMix, MatchesPlainInterpolationInEveryFormat) {
    struct Case {
        uint16_t channels, bits;
        uint32_t rate;
    };
    const Case cases[] = {{1, 16, 22050}, {2, 16, 30000}, {1, 8, 11025}, {2, 8, 48000}, {1, 16, 44100}};
    for (const Case& c : cases) {
        // Short enough for each case to cross the seam: the slowest, 11025 Hz, covers 400 * 0.25 =
        // 100 sample frames, just past the 97.
        const uint32_t frames = 97;
        std::vector<uint8_t> bytes(frames * c.channels * (c.bits / 8));
        // The step 37 is odd, so the bytes run through all 256 values before repeating (11, 48,
        // 85...) and reach both signs in either width.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 37 + 11);
        const SmSample sample{bytes.data(), uint32_t(bytes.size()), c.rate, c.channels, c.bits, false};
        // The wrap by modulo makes frame 97 read frame 0, which gives the blend across the seam.
        auto value = [&](uint32_t frame, uint32_t channel) {
            const size_t at = (size_t(frame % frames) * c.channels + channel) * (c.bits / 8);
            // 8-bit samples are unsigned around 128: byte 0 is -1.0, byte 128 is 0 and byte 255 is
            // 127 / 128.
            if (c.bits == 8)
                return float(int32_t(bytes[at]) - 128) / 128.0f;
            int16_t v;
            memcpy(&v, &bytes[at], 2);
            return float(v) / 32768.0f;
        };
        CSmMixer mixer(44100);
        SmChannel channel;
        ASSERT_EQ(mixer.Play(&sample, false, &channel), SM_OK);
        // -1 repeats without end, so the channel is still sounding at the last compared frame.
        mixer.SetLoopCount(channel, -1);
        mixer.SetPan(channel, -1);  // left only, at full gain for stereo, 1 for mono
        const uint32_t outFrames = 400;
        const std::vector<float> out = MixFrames(mixer, outFrames);
        const double step = double(c.rate) / 44100.0;
        for (uint32_t i = 0; i < outFrames; ++i) {
            // Worked out afresh from i instead of adding step each time, so rounding does not pile
            // up in the reference.
            const double position = std::fmod(double(i) * step, double(frames));
            const uint32_t at = uint32_t(position);
            const float frac = float(position - at);
            const float expected = value(at, 0) + (value(at + 1, 0) - value(at, 0)) * frac;
            // The tolerance leaves room for a mixer whose position is kept less finely than this
            // double.
            ASSERT_NEAR(out[2 * i], expected, 2e-4f)
                << c.channels << "x" << c.bits << " " << c.rate << " @" << i;
        }
    }
}

TEST(SoundMix, VolumeAndPanFollowAnEqualPowerLaw) {
    struct Case {
        float volume, pan, left, right;
    };
    // The sample is 0.5 of full scale. At centre each side gets cos 45° = 0.7071, whose squares
    // add up to 1, so 0.5 * 0.7071 = 0.3536 a side; volume 0.5 halves that again.
    const Case cases[] = {{1, 0, 0.5f * 0.70710678f, 0.5f * 0.70710678f},
                          {1, -1, 0.5f, 0},
                          {1, 1, 0, 0.5f},
                          {0.5f, 0, 0.25f * 0.70710678f, 0.25f * 0.70710678f},
                          {0, 0, 0, 0}};
    for (const Case& c : cases) {
        CSmMixer mixer;
        MixDc dc(100, 16384, 44100);
        SmChannel channel;
        ASSERT_EQ(mixer.Play(&dc.sample, false, &channel), SM_OK);
        mixer.SetVolume(channel, c.volume);
        mixer.SetPan(channel, c.pan);
        const std::vector<float> out = MixFrames(mixer, 10);
        // Indices 10 and 11 are the two sides of frame 5, well inside the 100-frame sample.
        EXPECT_NEAR(out[10], c.left, 1e-5f) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[11], c.right, 1e-5f) << c.volume << " " << c.pan;
    }
}

TEST(SoundMix, ThreeDimensionalSoundsTakeSideAndDistanceFromTheListener) {
    struct Case {
        SmVec3 at;
        float left, right;  // of a sound at the minimum distance straight ahead
    };
    const float centre = 0.70710678f;
    // With this listener +x is heard on the right and +y straight ahead. Gain is minimum /
    // distance: at 200 it is 100 / 200 = 1/2, and 5000 is held at 1000, giving 1/10.
    const Case cases[] = {{{100, 0, 0}, 0, 1},
                          {{-100, 0, 0}, 1, 0},
                          {{0, 100, 0}, centre, centre},
                          {{0, 200, 0}, centre / 2, centre / 2},
                          {{0, 300, 0}, centre / 3, centre / 3},
                          {{0, 5000, 0}, centre / 10, centre / 10}};  // clamped at the maximum distance
    for (const Case& c : cases) {
        CSmMixer mixer;
        mixer.SetListener({0, 0, 0}, {0, 1, 0}, {0, 0, -1});
        MixDc dc(100, 32767, 44100, true);
        SmChannel channel;
        ASSERT_EQ(mixer.Play(&dc.sample, false, &channel), SM_OK);
        ASSERT_EQ(mixer.Set3dDistances(channel, 100, 1000), SM_OK);
        mixer.Set3dPosition(channel, c.at);
        const std::vector<float> out = MixFrames(mixer, 4);
        // The largest 16-bit value falls just short of 1.0, so expected gains are scaled by it.
        const float full = 32767.0f / 32768.0f;
        EXPECT_NEAR(out[2], c.left * full, 1e-4f) << c.at.x << " " << c.at.y;
        EXPECT_NEAR(out[3], c.right * full, 1e-4f) << c.at.x << " " << c.at.y;
    }
}

TEST(SoundMix, RefusesBadSamplesAndDistancesAndRunsOutOfChannels) {
    CSmMixer mixer;
    MixDc dc(10, 1, 44100);
    SmChannel channel;
    SmSample bad = dc.sample;
    bad.bits = 24;
    EXPECT_EQ(mixer.Play(&bad, false, &channel), SM_ERR_PARAM);
    bad = dc.sample;
    // One byte is less than a single 16-bit frame, so there would be nothing to play.
    bad.bytes = 1;
    EXPECT_EQ(mixer.Play(&bad, false, &channel), SM_ERR_PARAM);
    // Paused channels hold their slots too, which is what lets this loop use them all up.
    for (uint32_t i = 0; i < CSmMixer::CHANNELS; ++i)
        ASSERT_EQ(mixer.Play(&dc.sample, true, &channel), SM_OK);
    EXPECT_EQ(mixer.Play(&dc.sample, true, &channel), SM_ERR_NOCHANNEL);
    // A refused Play overwrites the handle, so the one from the last good call is not left behind.
    EXPECT_EQ(channel, SM_NO_CHANNEL);
    EXPECT_EQ(mixer.GetPlayingCount(), 0u);  // all paused
    // Stops every channel playing this sample at once; the Play that follows proves the slots came
    // free.
    mixer.StopSample(&dc.sample);
    ASSERT_EQ(mixer.Play(&dc.sample, false, &channel), SM_OK);
    // The minimum must be above 0, the maximum not below the minimum, and NaN is refused.
    EXPECT_EQ(mixer.Set3dDistances(channel, 0, 10), SM_ERR_PARAM);
    EXPECT_EQ(mixer.Set3dDistances(channel, 10, 5), SM_ERR_PARAM);
    EXPECT_EQ(mixer.Set3dDistances(channel, NAN, 5), SM_ERR_PARAM);
    EXPECT_EQ(mixer.SetFrequency(channel, INFINITY), SM_OK);  // taken as 0: the channel holds still
    EXPECT_EQ(mixer.GetPlayingCount(), 1u);
}

TEST(SoundMix, ReportsThePlayPositionInBytes) {
    CSmMixer mixer;
    // 2000 values are 1000 stereo frames of 4 bytes. Mixing 250 frames at the sample's own rate
    // moves the position by 250 * 4 = 1000 bytes.
    std::vector<int16_t> stereo(2000, 100);
    const SmSample sample{reinterpret_cast<const uint8_t*>(stereo.data()), 4000, 44100, 2, 16, false};
    SmChannel channel;
    ASSERT_EQ(mixer.Play(&sample, false, &channel), SM_OK);
    MixFrames(mixer, 250);
    uint32_t bytes = 0;
    ASSERT_EQ(mixer.GetPosition(channel, &bytes), SM_OK);
    EXPECT_EQ(bytes, 1000u);
}

// The live driver through OpenAL Soft's loopback device gives back what the mixer made.
TEST(SoundMix, LiveDriverPlaysTheMixThroughOpenAlSoft) {
    // Two mixers, because the driver consumes one as it fills its buffers; the other gives the
    // reference.
    CSmMixer direct, live;
    // A tenth of a second, shorter than the 8192 frames compared, so the silence after the end is
    // checked as well.
    std::vector<int16_t> tone(4410);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / 44100));
    const SmSample sample{
        reinterpret_cast<const uint8_t*>(tone.data()), uint32_t(tone.size() * 2), 44100, 1, 16, false};
    SmChannel a, b;
    ASSERT_EQ(direct.Play(&sample, false, &a), SM_OK);
    ASSERT_EQ(live.Play(&sample, false, &b), SM_OK);
    direct.SetPan(a, -0.5f);
    live.SetPan(b, -0.5f);
    // The loopback rate equals the mixer's rate, so OpenAL has nothing to resample and the outputs
    // can be compared sample by sample.
    CSmOpenAlDriver driver(44100);
    ASSERT_EQ(driver.Start(&live, 512, 4), SM_OK);
    std::vector<float> heard(8192 * 2);
    ASSERT_TRUE(driver.Render(heard.data(), 8192));
    const std::vector<float> made = MixFrames(direct, 8192);
    for (size_t i = 0; i < made.size(); ++i)
        ASSERT_NEAR(heard[i], made[i], 1e-5f) << i;
    driver.Stop();
    // Stop drops the driver's state, so Render refuses instead of touching closed objects.
    EXPECT_FALSE(driver.Render(heard.data(), 16));
}

}  // namespace
