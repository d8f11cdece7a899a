// The sound-kit back end over a scripted driver, and over the live driver through OpenAL Soft's
// loopback device.
#include "Engine/Sound/Tests/SndTestUtil.h"
#include "Platform/SoundKit/SoundKit.h"

#include <cmath>

namespace {

constexpr uint32_t KIT_RATE = 44100;

// The 2 is the bytes of one 16-bit sample: mono gives 2 bytes a frame and 88,200 a second, stereo
// 4 and 176,400.
WAVEFORMATEX KitFormat(uint16_t channels = 1) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = KIT_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = uint16_t(channels * 2);
    format.nAvgBytesPerSec = KIT_RATE * format.nBlockAlign;
    return format;
}

// The kit device, its options and the quality preset outlive a test, so the destructor puts them
// back, after shutting the device down while the scripted driver is still hooked up. Tests call
// Init() themselves once they have scripted the driver.
class SndKit : public ::testing::Test {
protected:
    SndKit() {
        SndSetWindow(this);
        SndKitUseDriver(&driver);
        device = SndGetKitDevice();
    }
    ~SndKit() override {
        device->Shutdown();
        SndKitUseDriver(nullptr);
        SndSetKitOptions(0);
        SndSetQualityPreset(2);
        SndSetWindow(nullptr);
    }
    void AddDrivers() {
        // The primary entry and the named one carry the same caps and speakers, which is how the
        // kit tells which named driver the primary is.
        driver.AddDriver("Primary Sound Driver", SM_CAPS_EAX4, 100, 100000, SM_SPEAKER_STEREO);
        driver.AddDriver("Speakers", SM_CAPS_EAX4, 100, 100000, SM_SPEAKER_STEREO);
    }
    SndDeviceBuffer* Dc(uint32_t frames, uint32_t flags = 0, int16_t value = 16384) {
        const std::vector<int16_t> pcm(frames, value);
        const WAVEFORMATEX format = KitFormat();
        return device->CreateSound(flags, &format, frames * 2, pcm.data());
    }
    void Play(SndDeviceBuffer* buffer, uint32_t flags = 0, int32_t attenuation = 0, SndVec3 at = {0, 0, 0}) {
        SndPlayInfo info{};
        info.flags = flags;
        info.attenuation = attenuation;
        info.position = at;
        const WAVEFORMATEX format = KitFormat();
        device->Play(&info, &format, buffer);
    }
    // Samples are interleaved: out[2 * n] is the left side of frame n and out[2 * n + 1] the
    // right. Rendering also moves playback on, so a second call continues where the first ended.
    std::vector<float> Render(uint32_t frames) {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_TRUE(driver.Render(out.data(), frames));
        return out;
    }

    CSmFakeDriver driver;
    ISoundDevice* device;
};

TEST_F(SndKit, InitFailsWithoutAWindowOrWhenTheOutputRefuses) {
    AddDrivers();
    Testing::LogCapture log;
    SndSetWindow(nullptr);
    // Each cause of failure is removed before the next is tried, so the Init() that succeeds below
    // also shows that failed starts leave nothing behind to block a later one.
    EXPECT_FALSE(device->Init());
    SndSetWindow(this);
    driver.startResult = SM_ERR_REFUSED;
    EXPECT_FALSE(device->Init());
    driver.startResult = SM_OK;
    driver.infoResult = SM_ERR_EXCEPTION;  // driver 0's capabilities cannot be read
    EXPECT_FALSE(device->Init());
    EXPECT_TRUE(log.Contains("Unable to initialize the sound kit."));
    EXPECT_EQ(SndKitSystem(), nullptr);
    driver.infoResult = SM_OK;
    EXPECT_TRUE(device->Init());
    // Written once in the whole run, however often the kit starts.
    EXPECT_TRUE(device->Init());
    EXPECT_EQ(SndKitInfoWrites(), 1u);
}

TEST_F(SndKit, NamesTheDriverThatMatchesThePrimaryAndReadsItsEax) {
    struct Case {
        uint32_t otherCaps;
        int32_t otherSpeaker;
        uint32_t maxEax;
        const char* name;
        uint32_t reverb;
    };
    const Case cases[] = {
        {SM_CAPS_EAX4, SM_SPEAKER_STEREO, 5, "Other", 4},
        {SM_CAPS_EAX4, SM_SPEAKER_STEREO, 3, "Other", 3},
        {SM_CAPS_EAX3, SM_SPEAKER_STEREO, 5, "Unknown Device", 0},  // caps differ from the primary's
        {SM_CAPS_EAX4, SM_SPEAKER_5POINT1, 5, "Unknown Device", 0},
    };
    for (const Case& c : cases) {
        CSmFakeDriver fake;
        fake.AddDriver("Primary Sound Driver", SM_CAPS_EAX4, 100, 100000, SM_SPEAKER_STEREO);
        fake.AddDriver("Other", c.otherCaps, 100, 100000, c.otherSpeaker);
        // Shares the name but not the caps or speakers, so reading EAX from the wrong entry of
        // that name would show as 2.
        fake.AddDriver("Other", SM_CAPS_EAX2, 100, 100000, SM_SPEAKER_7POINT1);
        SndKitUseDriver(&fake);
        device->SetMaxReverbVersion(c.maxEax);
        ASSERT_TRUE(device->Init());
        EXPECT_STREQ(device->GetDeviceName(), c.name);
        EXPECT_EQ(device->GetReverbVersion(), c.reverb);
        EXPECT_STREQ(device->GetVendorName(), "Unknown Vendor");
        device->Shutdown();
    }
    // Put back here because the fixture's destructor leaves this cap alone.
    device->SetMaxReverbVersion(3);
}

TEST_F(SndKit, PicksMixerBuffersAndOutputFromCapsOptionsAndPreset) {
    struct Case {
        uint32_t caps;
        uint32_t options;
        int32_t preset;
        uint32_t buffers;
        SkOutput output;
        int32_t speaker;
        uint32_t speakerMode;
    };
    // Emulated caps give 10 buffers even with the fast option, and WinMM gives 10 at preset 4,
    // where 4 would be due. The fast option gives 4 at preset 0 instead of 8. Otherwise the preset
    // decides: 8 for 0 and 1, 6 for 2, 4 for 3 and 4. ASIO changes the output but not the count,
    // and loses to WinMM when both are set.
    const Case cases[] = {
        {SM_CAPS_EMULATED, SND_KIT_FASTBUF, 4, 10, SK_OUTPUT_AUTO, SM_SPEAKER_STEREO, 0},
        {0, SND_KIT_FASTBUF, 0, 4, SK_OUTPUT_AUTO, SM_SPEAKER_SURROUND, 2},
        {0, 0, 0, 8, SK_OUTPUT_AUTO, SM_SPEAKER_5POINT1, 3},
        {0, 0, 1, 8, SK_OUTPUT_AUTO, SM_SPEAKER_7POINT1, 4},
        {0, 0, 2, 6, SK_OUTPUT_AUTO, SM_SPEAKER_QUAD, 0},
        {0, 0, 3, 4, SK_OUTPUT_AUTO, SM_SPEAKER_MONO, 0},
        {0, 0, 4, 4, SK_OUTPUT_AUTO, SM_SPEAKER_STEREO, 0},
        {0, SND_KIT_WINMM, 4, 10, SK_OUTPUT_WINMM, SM_SPEAKER_STEREO, 0},
        {0, SND_KIT_ASIO, 4, 4, SK_OUTPUT_ASIO, SM_SPEAKER_STEREO, 0},
        {0, SND_KIT_ASIO | SND_KIT_WINMM, 4, 10, SK_OUTPUT_WINMM, SM_SPEAKER_STEREO, 0},
    };
    for (const Case& c : cases) {
        CSmFakeDriver fake;
        fake.AddDriver("Primary Sound Driver", c.caps, 0, 0, c.speaker);
        SndKitUseDriver(&fake);
        SndSetKitOptions(c.options);
        SndSetQualityPreset(c.preset);
        for (bool stereo : {false, true}) {
            device->SetForceStereo(stereo);
            // The second pass calls Init() on a kit that is already running, which has to apply
            // the new stereo setting.
            ASSERT_TRUE(device->Init());
            EXPECT_EQ(fake.bufferFrames, 1024u);
            EXPECT_EQ(fake.buffers, c.buffers) << c.options << " " << c.preset;
            SkOutput output;
            SkGetOutput(SndKitSystem(), &output);
            EXPECT_EQ(output, c.output);
            int32_t handed;
            SkGetSpeakerMode(SndKitSystem(), &handed);
            EXPECT_EQ(handed, stereo ? int32_t(SM_SPEAKER_STEREO) : c.speaker);
            // Forcing stereo changes what the kit is handed, not what the device reports: a 5.1
            // output is still mode 3.
            EXPECT_EQ(device->GetSpeakerMode(), c.speakerMode);
        }
        device->SetForceStereo(false);
        device->Shutdown();
    }
}

// The start-up switches reach the kit as key values and choose as the options do.
TEST_F(SndKit, SwitchKeysChooseBuffersAndOutput) {
    struct KeyCase {
        uint32_t key;
        int32_t buffers;
        SkOutput output;
    };
    const KeyCase cases[] = {
        {SND_KEY_FASTBUF, 4, SK_OUTPUT_AUTO},
        {SND_KEY_WINMM, 10, SK_OUTPUT_WINMM},
        {SND_KEY_ASIO, 6, SK_OUTPUT_ASIO},
    };
    for (const KeyCase& c : cases) {
        CSmFakeDriver fake;
        fake.AddDriver("Primary Sound Driver", 0, 0, 0, SM_SPEAKER_STEREO);
        SndKitUseDriver(&fake);
        SndSetKitOptions(0);
        SndSetQualityPreset(2);
        // Set before Init(), with the options at 0 and the preset at 2, so that a count other than
        // 6 comes from the key alone.
        SndSetValue(c.key, 1);
        ASSERT_TRUE(device->Init());
        EXPECT_EQ(fake.buffers, c.buffers) << c.key;
        SkOutput output;
        SkGetOutput(SndKitSystem(), &output);
        EXPECT_EQ(output, c.output) << c.key;
        device->Shutdown();
        // A key left set could decide the next case: WinMM wins over ASIO.
        SndSetValue(c.key, 0);
    }
}

TEST_F(SndKit, StreamBuffersStartSilentUpToTheStagingSize) {
    AddDrivers();
    ASSERT_TRUE(device->Init());
    const WAVEFORMATEX format = KitFormat(2);
    // 1,411,200 bytes are 8 seconds of this stereo format (8 x 176,400) and the largest stream the
    // staging area takes; one byte more asserts at the end of the test.
    SndDeviceBuffer* stream = device->CreateSound(SND_FLAG_STREAMING, &format, 1411200, nullptr);
    ASSERT_NE(stream, nullptr);
    void *p1, *p2;
    uint32_t b1, b2;
    ASSERT_TRUE(device->Lock(stream, 1411200 - 8, 16, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 8u);  // the rest wraps to the start
    EXPECT_EQ(b2, 8u);
    EXPECT_EQ(memcmp(p1, std::vector<uint8_t>(8).data(), 8), 0);
    device->Unlock(stream, p1, b1, p2, b2, 16);
    EXPECT_EQ(device->Release(stream), 0u);
    EXPECT_ASSERT(device->CreateSound(SND_FLAG_STREAMING, &format, 1411201, nullptr),
                  "arrsize(s_staging) >= bytes");
}

TEST_F(SndKit, DuplicatesShareTheSoundUntilTheLastRelease) {
    AddDrivers();
    ASSERT_TRUE(device->Init());
    SndDeviceBuffer* first = Dc(44100);
    SndDeviceBuffer* copy = device->Duplicate(first);
    // The copy now holds two references of its own, apart from those of first, so it takes two
    // releases to stop it.
    device->AddRef(copy);
    Play(first);
    Play(copy);
    // Two centred half-scale sounds add up: 2 x 0.5 x 0.7071 = 0.7071 on the left, and 0.3536 once
    // the copy is gone.
    EXPECT_NEAR(Render(8)[0], 2 * 0.5f * 0.70710678f, 1e-5f);
    EXPECT_EQ(device->Release(copy), 1u);
    EXPECT_TRUE(device->IsPlaying(copy));  // one reference left: it still plays
    EXPECT_EQ(device->Release(copy), 0u);
    EXPECT_NEAR(Render(8)[0], 0.5f * 0.70710678f, 1e-5f);
    EXPECT_TRUE(device->IsPlaying(first));
    Play(first);  // played again from the start, on a channel of its own
    EXPECT_TRUE(device->IsPlaying(first));
    EXPECT_EQ(device->Release(first), 0u);
    EXPECT_EQ(Render(8)[0], 0.0f);
}

TEST_F(SndKit, ChannelCallsWithoutAChannelAnswerFalse) {
    AddDrivers();
    ASSERT_TRUE(device->Init());
    SndDeviceBuffer* buffer = Dc(100);
    uint32_t position = 7;
    EXPECT_FALSE(device->GetPosition(buffer, &position));
    EXPECT_FALSE(device->IsPlaying(buffer));
    // Nothing is checked after these five calls: with no channel to act on, they just have to
    // return without an assert or a crash.
    device->SetVolume(buffer, -100);
    device->SetPan(buffer, 1);
    device->StopLooping(buffer);
    device->SetFrequency(buffer, 1000);
    device->SetPosition(buffer, {1, 2, 3});
    Play(buffer);
    Render(200);  // played out: the channel is gone
    EXPECT_FALSE(device->IsPlaying(buffer));
    EXPECT_FALSE(device->GetPosition(buffer, &position));
    device->Release(buffer);
}

TEST_F(SndKit, VolumesInMillibelsAndLoopsThatPlayOutAfterStopLooping) {
    AddDrivers();
    ASSERT_TRUE(device->Init());
    struct Case {
        int32_t attenuation;
        float level;
    };
    // The gain is 10 ^ (attenuation / 2000), so -2000 gives 0.1. -12000 is raised to the floor of
    // -10000, which is 1e-5, and a positive 300 plays as 0 instead of asserting.
    const Case cases[] = {{0, 1.0f}, {-600, 0.501187f}, {-2000, 0.1f}, {-12000, 1e-5f}, {300, 1.0f}};
    for (const Case& c : cases) {
        SndDeviceBuffer* buffer = Dc(1000, 0, 32767);
        Play(buffer, SND_FLAG_PAN, c.attenuation);
        device->SetPan(buffer, 1);
        // Panned fully right, the sound reaches that side at its whole level, so there is no
        // 0.7071 to divide out. Index 3 is the right sample of the second frame.
        EXPECT_NEAR(Render(4)[3] / (32767.0f / 32768.0f), c.level, c.level * 1e-4f) << c.attenuation;
        device->Release(buffer);
    }
    SndDeviceBuffer* loop = Dc(1000);
    Play(loop, SND_FLAG_LOOPING);
    Render(5500);
    EXPECT_TRUE(device->IsPlaying(loop));
    uint32_t position = 0;
    ASSERT_TRUE(device->GetPosition(loop, &position));
    // The position is in bytes: 5,500 % 1,000 = 500 frames, at 2 bytes each.
    EXPECT_EQ(position, 1000u);  // 5,500 frames in: half way through the sixth pass
    // The current pass still plays out: 500 of its 1,000 frames are left, so frame 499 of the next
    // render is the last one heard and frame 500 is silent.
    device->StopLooping(loop);
    const std::vector<float> out = Render(1000);
    EXPECT_NE(out[2 * 499], 0.0f);
    EXPECT_EQ(out[2 * 500], 0.0f);
    EXPECT_FALSE(device->IsPlaying(loop));
    device->Release(loop);
}

// The kit playing through OpenAL Soft: sides follow the listener, and volume is exact.
TEST_F(SndKit, LiveOutputThroughOpenAlSoftKeepsSidesAndLevels) {
    CSmOpenAlDriver live(KIT_RATE);
    SndKitUseDriver(&live);
    ASSERT_TRUE(device->Init());
    SndTest::ExpectLiveSidesAndLevels(device, live);
    device->Shutdown();
}

}  // namespace
