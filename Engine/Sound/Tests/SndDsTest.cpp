// The DirectSound back end over a scripted driver (refusals, lost buffers, faults, hardware voices,
// EAX generations), and over the live driver through OpenAL Soft's loopback device.
#include "Engine/Sound/Tests/SndTestUtil.h"
#include "Platform/DSound/DSound.h"

#include <cmath>

namespace {

// One 16-bit sample per frame makes the block 2 bytes and the byte rate 44,100 x 2 = 88,200. Dc()
// relies on this when it passes frames * 2 as the size.
WAVEFORMATEX DsMono() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 88200;
    return format;
}

// The device comes from SndGetDsDevice() and is not owned here, so its limits and the driver hook
// outlive a test and the destructor has to put them back. Tests either call Init() themselves or
// bring up the whole sound system with StartHardwareMixing().
class SndDs : public ::testing::Test {
protected:
    SndDs() {
        SndSetWindow(this);
        SndDsUseDriver(&driver);
        device = SndGetDsDevice();
    }
    ~SndDs() override {
        // The sound system runs on this device, so it goes first; the device then shuts down while
        // the scripted driver is still hooked up. A test may already have shut the device down, so
        // Shutdown() has to bear a second call.
        system.reset();
        device->Shutdown();
        device->SetMaxReverbVersion(5);
        device->SetMaxHardwareVoices(256);
        SndDsUseDriver(nullptr);
        SndSetHardware3d(false);
        SndSetWindow(nullptr);
    }
    void Output(uint32_t caps, uint32_t voices2d = 0, uint32_t voices3d = 0) {
        driver.AddDriver("Speakers", caps, 100, 100000, SM_SPEAKER_STEREO);
        driver.hardware2d = voices2d;
        driver.hardware3d = voices3d;
    }
    // Fills the buffer with a constant 16384 / 32768 = 0.5 of full scale, so a rendered frame can
    // be checked against a fixed level whatever the play position.
    SndDeviceBuffer* Dc(uint32_t frames, uint32_t flags = 0) {
        const std::vector<int16_t> pcm(frames, 16384);
        const WAVEFORMATEX format = DsMono();
        return device->CreateSound(flags, &format, frames * 2, pcm.data());
    }

    // The sound system started on this device with hardware 3-D on: mixing mode 0 when the driver
    // has enough 2-D voices.
    void StartHardwareMixing() {
        system = std::make_unique<SndTest::SoundSystem>(SND_DEVICE_DSOUND);
        system->Start();
        // The mixing mode follows from the driver's 2-D voice count: in these tests 32 voices lead
        // to mode 0 and 2 voices to mode 1.
        SndSetHardware3d(true);
    }

    CSmFakeDriver driver;
    ISoundDevice* device;
    std::unique_ptr<SndTest::SoundSystem> system;
};

TEST_F(SndDs, CountsHardwareVoicesAndReadsTheEaxGeneration) {
    struct Case {
        uint32_t caps;
        uint32_t voices3d;
        uint32_t maxEax;
        // The highest generation the caps offer within maxEax: EAX 5 caps give 5 under a cap of 5
        // and 4 under a cap of 4. EAX 2 caps under a cap of 1 give 0.
        uint32_t reported;
        // The generation whose property sets carry the reverb calls. It stops at 3 even when 4 or
        // 5 is reported.
        uint32_t inUse;
    };
    const Case cases[] = {
        {SM_CAPS_EAX4 | SM_CAPS_EAX3 | SM_CAPS_EAX2, 300, 5, 4, 3},  // EAX 4 reported, the 3.0 sets used
        {SM_CAPS_EAX5, 8, 5, 5, 3},
        {SM_CAPS_EAX5, 8, 4, 4, 3},
        {SM_CAPS_EAX3, 8, 5, 3, 3},
        {SM_CAPS_EAX2, 8, 5, 2, 2},
        {SM_CAPS_EAX2, 8, 1, 0, 0},
        {SM_CAPS_EAX4, 0, 5, 0, 0},  // no hardware 3-D voice: no probe, no EAX
        {0, 8, 5, 0, 0},
    };
    for (const Case& c : cases) {
        CSmFakeDriver fake;
        fake.AddDriver("Speakers", c.caps, 100, 100000, SM_SPEAKER_5POINT1);
        fake.hardware2d = 7;
        fake.hardware3d = c.voices3d;
        SndDsUseDriver(&fake);
        device->SetMaxReverbVersion(c.maxEax);
        ASSERT_TRUE(device->Init());
        EXPECT_EQ(device->Get3dChannels(), c.voices3d > 256 ? 256u : c.voices3d);
        EXPECT_EQ(device->Get2dChannels(), 7u);
        EXPECT_EQ(device->GetReverbVersion(), c.reported) << c.caps << " " << c.maxEax;
        EXPECT_EQ(SndDsEaxInUse(), c.inUse);
        EXPECT_EQ(device->GetSpeakerMode(), 3u);
        device->Shutdown();
    }
}

TEST_F(SndDs, ReverbGoesThroughTheSetsOfTheGenerationInUse) {
    Output(SM_CAPS_EAX4, 32, 4);
    StartHardwareMixing();
    ASSERT_EQ(SndGetMixMode(), 0u);
    // The size of 7.5 and the flags of 0x20 checked below are not set here, so the device has to
    // supply them when it builds the record.
    SndReverbEnv env{};
    env.room = -1000;
    env.decayTime = 1.49f;
    env.roomRolloffFactor = 0.25f;
    device->SetReverb(&env);
    const DsPropertyRecord& record = SndDsDevice()->lastProperty;
    EXPECT_EQ(record.set, DS_EAX30_LISTENER);
    // 28 fields of 4 bytes, 112 in all. The offsets below count in fields: byte 4 is field 1, byte
    // 12 is field 3, and fields 26 and 27 are the last two.
    EXPECT_EQ(record.bytes, 28u * 4);
    int32_t room;
    float size, rolloff;
    uint32_t flags;
    memcpy(&size, record.data + 4, 4);
    memcpy(&room, record.data + 12, 4);
    memcpy(&rolloff, record.data + 26 * 4, 4);
    memcpy(&flags, record.data + 27 * 4, 4);
    EXPECT_EQ(room, -1000);
    EXPECT_EQ(size, 7.5f);
    EXPECT_EQ(rolloff, 0.25f);
    EXPECT_EQ(flags, 0x20u);

    // Only hardware 3-D buffers carry a per-sound record: streams in hardware mixing mode.
    const WAVEFORMATEX format = DsMono();
    // A stream starts without PCM data, hence the null pointer. It takes a hardware voice, which
    // the voice count shows until the release.
    SndDeviceBuffer* stream = device->CreateSound(SND_FLAG_STREAMING | SND_FLAG_3D, &format, 4096, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(device->GetVoiceCount(), 1u);
    SndSoundReverb sound{};
    sound.direct = -300;
    sound.exclusion = -50;
    device->SetSoundReverb(stream, &sound);
    EXPECT_EQ(record.set, DS_EAX30_BUFFER);
    EXPECT_EQ(record.bytes, 18u * 4);
    int32_t direct, exclusion;
    memcpy(&direct, record.data, 4);
    memcpy(&exclusion, record.data + 40, 4);
    EXPECT_EQ(direct, -300);
    EXPECT_EQ(exclusion, -50);
    EXPECT_EQ(device->Release(stream), 0u);
    EXPECT_EQ(device->GetVoiceCount(), 0u);

    // A refused reverb call ends reverb.
    driver.Script(SM_CALL_PROPERTY, SM_ERR_REFUSED);
    device->SetReverb(&env);
    EXPECT_EQ(SndDsEaxInUse(), 0u);
}

TEST_F(SndDs, ADriverRefusingTheLongDescriptionGetsTheShortOneFromThenOn) {
    Output(0);
    driver.Script(SM_CALL_LONG_DESC, SM_ERR_REFUSED);
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(SndDsDescSize(), DSBUFFERDESC1_SIZE);
    SndDeviceBuffer* buffer = Dc(100);
    ASSERT_NE(buffer, nullptr);
    device->Release(buffer);

    // Refusals of priority and of a 3-D primary buffer still start, without a listener.
    device->Shutdown();
    CSmFakeDriver plain;
    plain.AddDriver("Speakers", 0, 100, 100000, SM_SPEAKER_STEREO);
    plain.Script(SM_CALL_PRIORITY, SM_ERR_REFUSED);
    plain.Script(SM_CALL_PRIMARY_3D, SM_ERR_REFUSED);
    SndDsUseDriver(&plain);
    ASSERT_TRUE(device->Init());
    // The size is chosen anew at each start: the short one forced by the first driver does not
    // carry over to this one.
    EXPECT_EQ(SndDsDescSize(), DSBUFFERDESC_SIZE);
    device->UpdateListener({1, 2, 3}, {0, 1, 0});  // nothing without a listener
    device->Shutdown();
}

TEST_F(SndDs, NoDriverFailsTheDeviceAndLostBuffersAreRestored) {
    Output(0);
    ASSERT_TRUE(device->Init());
    SndDeviceBuffer* buffer = Dc(1000);
    ASSERT_NE(buffer, nullptr);
    // One lost result makes Lock() restore the buffer and try again, which succeeds.
    driver.Script(SM_CALL_LOCK, SM_ERR_LOST, 1);
    void *p1, *p2;
    uint32_t b1, b2;
    ASSERT_TRUE(device->Lock(buffer, 0, 100, &p1, &b1, &p2, &b2));
    device->Unlock(buffer, p1, b1, p2, b2, 100);
    // Two in a row use up the single retry, so Lock() fails instead of looping on a buffer that
    // stays lost.
    driver.Script(SM_CALL_LOCK, SM_ERR_LOST, 2);
    EXPECT_FALSE(device->Lock(buffer, 0, 100, &p1, &b1, &p2, &b2));

    struct Case {
        SmCall call;
        std::function<void()> run;
    };
    const WAVEFORMATEX format = DsMono();
    SndPlayInfo info{};
    const Case cases[] = {
        {SM_CALL_STATUS, [&] { device->IsPlaying(buffer); }},
        {SM_CALL_PLAY, [&] { device->Play(&info, &format, buffer); }},
        {SM_CALL_BUFFER, [&] { EXPECT_EQ(Dc(10), nullptr); }},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        EXPECT_FALSE(device->HasFailed());
        driver.Script(c.call, SM_ERR_NODRIVER, 1);
        c.run();
        EXPECT_TRUE(device->HasFailed()) << c.call;
        // The failed flag stays set until it is cleared. Without this the next case would fail its
        // opening check, and the last would leave the shared device failed.
        device->ClearFailed();
    }
    device->Release(buffer);
}

TEST_F(SndDs, VolumesBelowTheFloorAreRaisedToIt) {
    Output(0);
    ASSERT_TRUE(device->Init());
    // Hundredths of a decibel: the gain is 10 ^ (volume / 2000), so -600 gives 0.501187 and -10000
    // gives 1e-5. The floor is -10000, so -12000 has to give 1e-5 as well.
    const int32_t volumes[] = {0, -600, -10000, -12000};
    const float levels[] = {1.0f, 0.501187f, 1e-5f, 1e-5f};
    for (uint32_t i = 0; i < 4; ++i) {
        SndDeviceBuffer* buffer = Dc(1000);
        SndPlayInfo info{};
        info.attenuation = volumes[i];
        const WAVEFORMATEX format = DsMono();
        device->Play(&info, &format, buffer);
        std::vector<float> out(8);
        ASSERT_TRUE(driver.Render(out.data(), 4));
        // out[2] is the left sample of the second frame. Dividing by the 0.5 sample and the 0.7071
        // that a centred sound puts on each side leaves the gain of the volume alone. The
        // tolerance scales with the level, so 1e-5 is checked to within 1e-9.
        EXPECT_NEAR(out[2] / (0.5f * 0.70710678f), levels[i], levels[i] * 1e-4f) << volumes[i];
        device->Release(buffer);
    }
    SndDeviceBuffer* buffer = Dc(10);
    EXPECT_ASSERT(device->SetVolume(buffer, 1), "volume <= 0");
    device->Release(buffer);
}

TEST_F(SndDs, TheSecondCommitFaultFailsTheDevice) {
    Output(0);
    ASSERT_TRUE(device->Init());
    Testing::LogCapture log;
    // Two faults, one for each UpdateListener() below. The first is logged and forgiven; the
    // second marks the device as failed, with a message of its own.
    driver.Script(SM_CALL_COMMIT, SM_ERR_EXCEPTION, 2);
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(log.Contains("DirectSound initialization exception caught"));
    EXPECT_FALSE(device->HasFailed());
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(device->HasFailed());
    EXPECT_TRUE(log.Contains("DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings()"));

    // A fault while starting ends Init with the same line.
    device->Shutdown();
    // The first fault above logged the very line checked next, so the old lines have to go or the
    // check would pass without Init() logging it.
    log.Clear();
    driver.Script(SM_CALL_OPEN, SM_ERR_EXCEPTION, 1);
    EXPECT_FALSE(device->Init());
    EXPECT_TRUE(log.Contains("DirectSound initialization exception caught"));
}

TEST_F(SndDs, DuplicatesTakeHardwareUntilTheLimitThenFallBackByMixingMode) {
    Output(0, 32, 2);
    StartHardwareMixing();
    ASSERT_EQ(SndGetMixMode(), 0u);
    SndDeviceBuffer* original = Dc(100, SND_FLAG_3D);
    ASSERT_NE(original, nullptr);
    // The original takes no counted voice, so a limit of 1 still lets the first duplicate have
    // hardware and refuses the second.
    device->SetMaxHardwareVoices(1);
    SndDeviceBuffer* first = device->Duplicate(original);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(device->GetVoiceCount(), 1u);
    EXPECT_EQ(device->Duplicate(original), nullptr);  // limit reached, mode 0
    driver.hardware2d = 2;                            // too few 2-D voices: mixing mode 1
    EXPECT_EQ(device->Release(first), 0u);
    EXPECT_EQ(device->Release(original), 0u);
    EXPECT_EQ(device->GetVoiceCount(), 0u);
    system.reset();
    StartHardwareMixing();
    ASSERT_EQ(SndGetMixMode(), 1u);
    // No hardware voice may be taken now. In mode 1 the duplicate falls back to a software buffer,
    // where mode 0 gave null, and the voice count stays at 0.
    device->SetMaxHardwareVoices(0);
    original = Dc(100, SND_FLAG_3D);
    SndDeviceBuffer* software = device->Duplicate(original);
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(device->GetVoiceCount(), 0u);
    for (SndDeviceBuffer* b : {software, original})
        EXPECT_EQ(device->Release(b), 0u);
}

// DirectSound playing through OpenAL Soft: sides follow the listener, volumes clamp and are exact.
TEST_F(SndDs, LiveOutputThroughOpenAlSoftKeepsSidesAndLevels) {
    CSmOpenAlDriver live(44100);
    SndDsUseDriver(&live);
    ASSERT_TRUE(device->Init());
    SndTest::ExpectLiveSidesAndLevels(device, live);
    // live leaves scope before the fixture's destructor runs, so the device has to stop using it
    // here.
    device->Shutdown();
}

}  // namespace

namespace {

// The whole sound system on each software-mixed device type: a one-shot and a streamed sound play
// through the back end, are heard from the scripted driver's mix, and end.
class SndSoftwareDevices : public ::testing::TestWithParam<int32_t> {};

TEST_P(SndSoftwareDevices, PlayAOneShotAndAStreamToTheirEnd) {
    CSmFakeDriver driver;
    driver.AddDriver("Primary Sound Driver", 0, 100, 100000, SM_SPEAKER_STEREO);
    driver.AddDriver("Speakers", 0, 100, 100000, SM_SPEAKER_STEREO);
    SndKitUseDriver(&driver);
    SndDsUseDriver(&driver);
    int32_t window = 0;
    SndSetWindow(&window);
    {
        // The inner scope ends the sound system before the hooks are cleared and the driver and
        // window go away.
        SndTest::SoundSystem system(GetParam());
        system.Start();
        ASSERT_FALSE(SndIsOff());
        const std::u16string shortPath = system.File("one.mp3", SndTest::GetFixtures().mono);
        const std::u16string longPath = system.File("long.mp3", SndTest::GetFixtures().longMono);
        HSound one = SndPlay(shortPath.c_str(), 0);
        HSound stream = SndPlay(longPath.c_str(), 0);
        double heard = 0;
        std::vector<float> mix(2 * 882);
        // A frame of sound time at a time, mixed as the output would take it.
        const bool ended = system.PumpUntil([&] {
            EXPECT_TRUE(driver.Render(mix.data(), 882));
            for (float v : mix)
                heard += double(v) * v;
            return !SndIsActive(one) && !SndIsActive(stream);
        });
        EXPECT_TRUE(ended);
        // heard sums squared samples, so it shows that sound came out and not just that the
        // handles went idle. A centred half-scale tone of 0.354 per side adds 0.125 a sample, so
        // 100 takes 400 such frames.
        EXPECT_GT(heard, 100.0);
        SndCloseHandle(one);
        SndCloseHandle(stream);
    }
    SndSetWindow(nullptr);
    SndKitUseDriver(nullptr);
    SndDsUseDriver(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Devices, SndSoftwareDevices, ::testing::Values(SND_DEVICE_KIT, SND_DEVICE_DSOUND));

}  // namespace
