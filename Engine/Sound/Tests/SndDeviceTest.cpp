/*
 * Checks the device layer below the sound calls: the null device, back ends that cannot start, the
 * mute device, the checking funnel behind SndDev, the test recorder and the level filter. The mute
 * device plays nothing but moves positions by the clock, so Frame decides when a sound ends. Calls
 * through SndDev pass the funnel's checks first; tests of a device's own assertions go to that
 * device directly. The filter tests need no sound system and feed samples by hand, block by block.
 */
#include "Base/Rtl/Log.h"
#include "Engine/Sound/SndMute.h"
#include "Engine/Sound/Tests/SndTestUtil.h"

#include <cmath>
#include <cstring>

namespace {

// Builds 16-bit PCM and derives the dependent fields: 44,100 Hz with two channels gives blocks of
// 4 bytes and 176,400 bytes per second. The tests below take their timings from that rate.
WAVEFORMATEX Format(uint32_t rate, uint16_t channels) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = uint16_t(channels * 2);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

TEST(SndNullDevice, MakesNothingAndReportsNothing) {
    ISoundDevice* device = SndGetNullDevice();
    const WAVEFORMATEX format = Format(44100, 2);
    EXPECT_EQ(nullptr, device->CreateSound(0, &format, 100, nullptr));
    EXPECT_FALSE(device->Init());
    // Adding the five unsigned values checks them together: one that is not zero shows up in the
    // sum.
    EXPECT_EQ(0u, device->Get2dChannels() + device->Get3dChannels() + device->GetVoiceCount() +
                      device->GetReverbVersion() + device->GetSpeakerMode());
    EXPECT_STREQ("Unknown Device", device->GetDeviceName());
    EXPECT_STREQ("Unknown Vendor", device->GetVendorName());
}

TEST(SndNullDevice, BackEndsWithoutAWindowStayOffWithOneLineAndNoError) {
    for (int32_t type : {SND_DEVICE_KIT, SND_DEVICE_DSOUND}) {
        SCOPED_TRACE(type);
        // The capture comes before the system, so it also sees lines logged by the constructor,
        // and it outlives the system's shutdown.
        Testing::LogCapture log;
        SndTest::SoundSystem system(type);
        system.Start();
        EXPECT_TRUE(SndIsOff());
        EXPECT_EQ(0u, log.Count(LOG_ERROR));
        EXPECT_EQ(1u, log.Lines().size());
        EXPECT_TRUE(log.Contains("Sound: no game window to play for; the game runs without sound"));
        EXPECT_FALSE(SndThreadRunning());
    }
}

// A window but no sound device on the machine: the output driver's "no driver" reaches the sound
// system through either back end, which runs without sound with one line and no error.
TEST(SndNullDevice, BackEndsWithoutAnOutputDeviceStayOffWithOneLineAndNoError) {
    for (int32_t type : {SND_DEVICE_KIT, SND_DEVICE_DSOUND}) {
        SCOPED_TRACE(type);
        CSmFakeDriver driver;
        driver.AddDriver("Primary Sound Driver", 0, 100, 100000, SM_SPEAKER_STEREO);
        // Both back ends get the same fake driver, whose start fails with this code; the type
        // under test decides which of them uses it.
        driver.startResult = SM_ERR_NODRIVER;
        // Any address that is not null will do as the window; it gets the back end past the check
        // for a missing window and on to the driver.
        int window = 0;
        SndSetWindow(&window);
        SndKitUseDriver(&driver);
        SndDsUseDriver(&driver);
        {
            Testing::LogCapture log;
            SndTest::SoundSystem system(type);
            system.Start();
            EXPECT_TRUE(SndIsOff());
            std::string lines;
            for (const Testing::LogLine& line : log.Lines())
                lines += line.text + "\n";
            EXPECT_EQ(0u, log.Count(LOG_ERROR)) << lines;
            EXPECT_EQ(1u, log.Lines().size()) << lines;
            EXPECT_TRUE(log.Contains("Sound: no audio output device; the game runs without sound"));
            EXPECT_FALSE(SndThreadRunning());
        }
        // The system has been destroyed at the end of the inner block. The driver and window are
        // locals whose addresses the library was given, so these are cleared before both go out of
        // scope.
        SndKitUseDriver(nullptr);
        SndDsUseDriver(nullptr);
        SndSetWindow(nullptr);
    }
}

class SndMuteDevice : public ::testing::Test {
protected:
    SndTest::SoundSystem system{SND_DEVICE_MUTE};
    void SetUp() override { system.Start(); }
};

TEST_F(SndMuteDevice, OneShotStopsAfterItsLengthAtTheLastByte) {
    const WAVEFORMATEX format = Format(44100, 2);  // 176,400 bytes per second
    SndDeviceBuffer* buffer = SndDev().CreateSound(0, &format, 176400, nullptr);
    SndPlayInfo info{};
    SndDev().Play(&info, &format, buffer);
    // The buffer lasts exactly one second. After 49 frames of 20 ms, 980 ms have passed and it
    // still plays; the 50th frame reaches 1000 ms and ends it.
    for (int frame = 0; frame < 49; ++frame)
        system.Frame(20);
    EXPECT_TRUE(SndDev().IsPlaying(buffer));
    system.Frame(20);
    EXPECT_FALSE(SndDev().IsPlaying(buffer));
    uint32_t position = 0;
    EXPECT_TRUE(SndDev().GetPosition(buffer, &position));
    // A finished one-shot rests on its last byte, 176,400 - 1, and neither wraps to 0 nor points
    // past the end.
    EXPECT_EQ(176399u, position);
    EXPECT_EQ(0u, SndDev().Release(buffer));
}

TEST_F(SndMuteDevice, PositionsFollowTheClockWhetherOrNotTheListenerMoves) {
    const WAVEFORMATEX format = Format(1000, 1);  // 2,000 bytes per second
    SndDeviceBuffer* loop = SndDev().CreateSound(SND_FLAG_LOOPING, &format, 3000, nullptr);
    SndPlayInfo info{};
    SndDev().Play(&info, &format, loop);
    // Long frames: only the update of each frame moves the positions, by the clock's time.
    system.Frame(1000);
    system.Frame(1000);
    uint32_t position = 0;
    SndDev().GetPosition(loop, &position);
    // Two seconds at 2,000 bytes each are 4,000 bytes, which wraps once in the 3,000-byte loop and
    // leaves 1,000.
    EXPECT_EQ(4000u % 3000u, position);
    EXPECT_TRUE(SndDev().IsPlaying(loop));
    SndDev().Release(loop);
}

TEST_F(SndMuteDevice, LockGrowsTheOneScratchAreaAndAllowsOneLockAtATime) {
    const WAVEFORMATEX format = Format(44100, 2);
    SndDeviceBuffer* a = SndDev().CreateSound(SND_FLAG_STREAMING, &format, 5000000, nullptr);
    SndDeviceBuffer* b = SndDev().CreateSound(SND_FLAG_STREAMING, &format, 100, nullptr);
    // Creating the 5,000,000-byte buffer has not enlarged the scratch area; it grows at the Lock
    // that needs it.
    EXPECT_EQ(4410000u, SndMuteScratchBytes());
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    ASSERT_TRUE(SndDev().Lock(a, 123, 5000000, &p1, &n1, &p2, &n2));
    // Grown to the locked size plus 4,096 bytes. Offset 123 plus the full size runs past the
    // buffer's end, yet the mute device returns one piece, since the memory is scratch and not a
    // real ring.
    EXPECT_EQ(5004096u, SndMuteScratchBytes());
    EXPECT_EQ(5000000u, n1);
    EXPECT_EQ(nullptr, p2);
    EXPECT_EQ(0u, n2);
    void* q1 = nullptr;
    void* q2 = nullptr;
    uint32_t m1 = 0;
    uint32_t m2 = 0;
    // Goes to the mute device itself, because the funnel's own check is per buffer and would let b
    // through. The device has one scratch area, so a lock on a also blocks b.
    EXPECT_ASSERT(SndMuteDeviceBuiltIn()->Lock(b, 0, 10, &q1, &m1, &q2, &m2), "!s_bufferLocked");
    SndDev().Unlock(a, p1, n1, p2, n2, n1);
    EXPECT_ASSERT(SndMuteDeviceBuiltIn()->Unlock(b, q1, 0, q2, 0, 0), "s_bufferLocked");
    SndDev().Release(a);
    SndDev().Release(b);
}

TEST_F(SndMuteDevice, FunnelChecksVolumesAndLocks) {
    const WAVEFORMATEX format = Format(8000, 1);
    SndDeviceBuffer* buffer = SndDev().CreateSound(0, &format, 100, nullptr);
    EXPECT_ASSERT(SndDev().SetVolume(buffer, 1), "volume <= 0");
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    ASSERT_TRUE(SndDev().Lock(buffer, 0, 10, &p1, &n1, &p2, &n2));
    // The rejected Lock must leave p1, n1, p2 and n2 as they were, because the Unlock calls below
    // pass them back.
    EXPECT_ASSERT(SndDev().Lock(buffer, 0, 10, &p1, &n1, &p2, &n2), "one Lock per buffer");
    // A size that differs by one is refused, and the refusal does not end the lock: the correct
    // Unlock after it still succeeds.
    EXPECT_ASSERT(SndDev().Unlock(buffer, p1, n1 + 1, p2, n2, 0), "Unlock with what Lock returned");
    SndDev().Unlock(buffer, p1, n1, p2, n2, n1);
    EXPECT_ASSERT(SndDev().Unlock(buffer, p1, n1, p2, n2, n1), "Unlock without Lock");
    SndDev().Release(buffer);
}

TEST(SndFunnel, RaisesVolumesBelowSilence) {
    SndTest::SoundSystem system(SND_DEVICE_MUTE, true);
    system.Start();
    const WAVEFORMATEX format = Format(8000, 1);
    SndDeviceBuffer* buffer = SndDev().CreateSound(0, &format, 100, nullptr);
    SndDev().SetVolume(buffer, -20000);
    // Volumes below the floor are raised to -10000 on their way to the device, while those above 0
    // are an assertion.
    EXPECT_EQ(-10000, system.recorder->Snapshot(buffer).volume);
    SndDev().Release(buffer);
}

TEST(SndRecorder, LockAcrossTheEndComesBackInTwoParts) {
    Testing::SoundRecorder recorder(SND_DEVICE_MUTE);
    const WAVEFORMATEX format = Format(8000, 1);
    SndDeviceBuffer* buffer = recorder.CreateSound(SND_FLAG_STREAMING, &format, 1000, nullptr);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    // 900 + 300 passes the end at 1000, so 100 bytes come from the tail and 200 from the start.
    // The next lock ends at 400 and stays in one piece.
    ASSERT_TRUE(recorder.Lock(buffer, 900, 300, &p1, &n1, &p2, &n2));
    EXPECT_EQ(100u, n1);
    EXPECT_EQ(200u, n2);
    // The recorder is used without the funnel here, so locking again with no Unlock between is
    // accepted.
    ASSERT_TRUE(recorder.Lock(buffer, 100, 300, &p1, &n1, &p2, &n2));
    EXPECT_EQ(300u, n1);
    EXPECT_EQ(nullptr, p2);
    recorder.Release(buffer);
}

// ---- Level filter ----

std::vector<int16_t> Square(uint32_t samples, int16_t amplitude) {
    std::vector<int16_t> out(samples);
    for (uint32_t i = 0; i < samples; ++i)
        out[i] = (i / 20) % 2 ? amplitude : int16_t(-amplitude);
    return out;
}

TEST(SndFilter, FullScaleSettlesAtTheCapAndSilenceFallsSlowly) {
    SndFilter* filter = SndFilterCreate(0);
    const WAVEFORMATEX format = Format(44100, 1);
    SndFilterInit(filter, &format, 4000);
    SndFilterSetAdvance(filter, 0);  // read the current level
    // 44 samples make one block at 44,100 Hz, about a millisecond, so this is 2000 blocks, enough
    // for the level to settle at its cap of 0.4.
    const std::vector<int16_t> loud = Square(44 * 2000, 32767);
    SndFilterProcess(filter, loud.data(), uint32_t(loud.size() * 2));
    float level = 0;
    SndFilterGetLevel(filter, &level);
    EXPECT_FLOAT_EQ(0.4f, level);

    // Silence: block by block, the level never drops faster than the velocity allows.
    const std::vector<int16_t> quiet(44, 0);
    float previous = level;
    float previousStep = 0;
    bool reachedZero = false;
    for (int block = 0; block < 20000 && !reachedZero; ++block) {
        SndFilterProcess(filter, quiet.data(), uint32_t(quiet.size() * 2));
        SndFilterGetLevel(filter, &level);
        const float step = level - previous;
        // What is limited is the change of the step from one block to the next, not the step
        // itself: it may fall by 0.00004 at most, with 1e-7 for float rounding. From 0.4 the level
        // thus needs about 141 blocks to reach zero, since 0.00002 * 141 * 142 is about 0.4.
        EXPECT_GE(step - previousStep, -0.00004f - 1e-7f);
        previousStep = step;
        previous = level;
        reachedZero = level == 0.0f;
    }
    EXPECT_TRUE(reachedZero);
    SndFilterRelease(filter);
}

TEST(SndFilter, FirstReadAfterResetIsEntry200WithinTheRing) {
    const WAVEFORMATEX format = Format(1000, 1);  // one sample per block
    // The smaller ring has no entry 200, so the index wraps: 200 % 150 = 50.
    for (uint32_t ringSize : {300u, 150u}) {
        SCOPED_TRACE(ringSize);
        SndFilter* filter = SndFilterCreate(0);
        SndFilterInit(filter, &format, ringSize);
        SndFilterSetAdvance(filter, 1);
        // Rising levels: entry i holds the level after i + 1 blocks.
        std::vector<int16_t> ramp(ringSize - 1, 32767);
        SndFilterProcess(filter, ramp.data(), uint32_t(ramp.size() * 2));
        std::vector<int16_t> probe(ringSize, 32767);
        // A second filter with advance 0 gets the same samples one at a time and has its current
        // level noted after each, giving the values that the first filter's ring should hold.
        SndFilter* reference = SndFilterCreate(0);
        SndFilterInit(reference, &format, ringSize);
        SndFilterSetAdvance(reference, 0);
        std::vector<float> levels;
        for (uint32_t i = 0; i <= 200 % ringSize + 1; ++i) {
            SndFilterProcess(reference, probe.data(), 2);
            float v = 0;
            SndFilterGetLevel(reference, &v);
            levels.push_back(v);
        }
        SndFilterReset(filter);
        float level = 0;
        SndFilterGetLevel(filter, &level);
        // Entry j is written when block j + 1 completes, on the sample after it.
        EXPECT_FLOAT_EQ(levels[200 % ringSize + 1], level);
        SndFilterRelease(filter);
        SndFilterRelease(reference);
    }
}

TEST(SndFilter, OnlyKindZeroExists) {
    EXPECT_ASSERT(SndFilterCreate(1), "kind == 0");
}

}  // namespace
