/*
 * Runs the sound system on recording or mute devices and checks what it decides: which back end it
 * uses, what a quality level sets, when sound turns itself off and what an update passes to the
 * device. A SoundSystem is built first, scripted failures or channel counts that must act on the
 * start come next, then Start(), then Frame(ms), which moves a test clock on and updates.
 * Recorders take the place of back ends by device type and list the calls they get. Options such
 * as hardware 3-D outlive these objects, so tests that change them set them back.
 */
#include "Base/Os/Clock.h"
#include "Base/Os/SysInfo.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/Tests/SndTestUtil.h"

#include <cmath>

namespace {

using SndTest::SoundSystem;
using Testing::SoundRecorder;

TEST(SndStartup, NoSoundStartsNothingAndLogsNothing) {
    Testing::LogCapture log;
    SoundSystem system(SND_DEVICE_NONE);
    system.Start();
    EXPECT_TRUE(SndIsOff());
    EXPECT_FALSE(SndThreadRunning());
    EXPECT_EQ(0u, Testing::CountSystemThreads("DsDecodeThread"));
    EXPECT_TRUE(log.Lines().empty());
    system.Frame();
}

TEST(SndStartup, DeviceThatFailsToStartLeavesSoundOff) {
    Testing::LogCapture log;
    SoundSystem system(SND_DEVICE_KIT, true);
    system.recorder->FailInit(true);
    system.Start();
    EXPECT_TRUE(SndIsOff());
    size_t failures = 0;
    for (const auto& line : log.Lines())
        failures += line.severity == LOG_ERROR && line.text.find("Sound failed to init") != std::string::npos;
    EXPECT_EQ(1u, failures);
    for (uint32_t kind = 0; kind < 6; ++kind)
        EXPECT_EQ(0u, SndGetStat(kind)) << kind;
    // Playing while sound is off still gives a handle that is not null, so a caller can query,
    // stop and close it as usual. It just does not become active.
    HSound sound = SndPlay(u"any.mp3", 0);
    EXPECT_NE(nullptr, sound);
    system.Frame();
    EXPECT_EQ(0u, SndIsActive(sound));
    SndStop(sound, 0);
    SndCloseHandle(sound);
}

TEST(SndStartup, RunsTheDecodeThreadAndRecordsTheDeviceForCrashReports) {
    {
        SoundSystem system(SND_DEVICE_KIT, true);
        system.recorder->channels2d = 16;
        system.recorder->channels3d = 8;
        system.recorder->reverbVersion = 3;
        system.Start();
        EXPECT_FALSE(SndIsOff());
        EXPECT_EQ(1u, Testing::CountSystemThreads("DsDecodeThread"));
        // The start settings: the audibility limit (40 x 480) squared.
        EXPECT_FLOAT_EQ(19200.0f * 19200.0f, SndGetMaxDistanceSq());
    }
    // Read with the real clock: the system information measures the processor with it.
    OsSystemInfo info{};
    OsGetSystemInfo(&info);
    // Packed fields: the reverb version from bit 0, 2-D channels from bit 4 and 3-D channels from
    // bit 16. With 3, 16 and 8 that is 3 + 256 + 524,288 = 524,547. The values outlast the sound
    // system, which has ended by now.
    EXPECT_EQ(3u | ((16u | (8u << 12)) << 4), info.soundValues);
    EXPECT_STREQ("Recording Device", info.soundText1);
    EXPECT_STREQ("Testing", info.soundText2);
}

TEST(SndStartup, DefaultTypeTakesTheKitFirstAndDirectSoundAfterHardware3d) {
    SoundRecorder kit(SND_DEVICE_KIT);
    SoundRecorder ds(SND_DEVICE_DSOUND);
    SoundSystem system(SND_DEVICE_DEFAULT);
    system.Start();
    EXPECT_EQ(SndGetKitDevice(), SndGetDevice());
    EXPECT_EQ(2u, SndGetMixMode());
    SndSetHardware3d(true);  // the kit reports 32 2-D channels: mode 0, and a restart on DirectSound
    EXPECT_EQ(0u, SndGetMixMode());
    EXPECT_EQ(SndGetDsDevice(), SndGetDevice());
    EXPECT_EQ(1u, ds.CountCalls("Init"));
    // A full stop and start keeps the choice, because hardware 3-D is still on.
    SndShutdown();
    SndInit(1);
    EXPECT_EQ(SndGetDsDevice(), SndGetDevice());
    SndSetHardware3d(false);
}

TEST(SndStartup, OpenALOptionRestartsOnOpenALWithReverbOn) {
    SoundRecorder openal(SND_DEVICE_OPENAL);
    SoundSystem system(SND_DEVICE_KIT, true);
    system.Start();
    SndSetOpenAL(true);
    EXPECT_EQ(SndGetOpenALDevice(), SndGetDevice());
    EXPECT_EQ(1u, openal.CountCalls("Init"));
    EXPECT_EQ(2u, SndGetMixMode());
    EXPECT_TRUE(SndGetEaxEnabled());
    // Switching EAX off has no effect while the OpenAL option is on, so the getter still says on.
    SndSetEaxEnabled(false);
    EXPECT_TRUE(SndGetEaxEnabled());
    SndSetOpenAL(false);
}

TEST(SndQuality, PresetsClampAndSetTheVoiceBudget) {
    SoundSystem system(SND_DEVICE_MUTE);
    system.Start();
    // Each level: its voices and decode tasks, the fader step, the listener pass in the software
    // mix, the decode steps, and how far the listener must move (units) or turn (degrees) before
    // the sounds are placed anew.
    const struct {
        uint32_t voices, tasks, faderMs, listenerMs, decodeSteps;
        float move, turn;
    } levels[] = {
        {28, 6, 80, 200, 4, 36, 14},  {36, 8, 60, 150, 6, 30, 13},  {44, 10, 40, 100, 8, 24, 12},
        {60, 12, 30, 50, 10, 18, 11}, {92, 14, 20, 25, 12, 12, 10},
    };
    // The voices and listener intervals in the table hold in mode 2; the mode 1 test below expects
    // other values for both.
    ASSERT_EQ(2u, SndGetMixMode());
    for (int32_t level = 0; level < 5; ++level) {
        SndSetQualityPreset(level);
        const auto& want = levels[level];
        EXPECT_EQ(want.voices, SndGetMaxVoices()) << level;
        EXPECT_EQ(want.tasks, SndGetMaxDecodeTasks()) << level;
        EXPECT_EQ(want.faderMs, SndGetFaderInterval()) << level;
        EXPECT_EQ(want.listenerMs, SndGetListenerInterval()) << level;
        EXPECT_EQ(want.decodeSteps, SndGetDecodePreset()) << level;
        EXPECT_FLOAT_EQ(want.move * want.move, SndGetMoveThresholdSq()) << level;
        // The turn threshold is kept as a cosine, which a dot product of directions can be
        // compared with: 14 degrees is about 0.970. The move threshold is kept squared, 36 units
        // as 1,296, which needs no square root.
        EXPECT_NEAR(std::cos(want.turn * 3.14159265 / 180), SndGetTurnThresholdCos(), 1e-6) << level;
    }
    const struct {
        int32_t asked;
        int32_t level;
    } clamps[] = {{7, 4}, {-3, 0}, {2, 2}};
    for (const auto& c : clamps) {
        SndSetQualityPreset(c.asked);
        EXPECT_EQ(c.level, SndGetQualityPreset()) << c.asked;
    }
    EXPECT_EQ(8u, SndGetDecodePreset());
}

TEST(SndQuality, Hardware3dWithFew2dChannelsBudgets28AtEveryLevel) {
    SoundRecorder ds(SND_DEVICE_DSOUND);
    // 16 is too few 2-D channels for mode 0, which 32 gives.
    ds.channels2d = 16;
    SoundSystem system(SND_DEVICE_DSOUND);
    system.Start();
    SndSetHardware3d(true);
    EXPECT_EQ(1u, SndGetMixMode());
    // Outside the software mix the listener passes come more often, from the middle level on at
    // every update.
    const uint32_t listenerMs[] = {100, 50, 0, 0, 0};
    for (int32_t level = 0; level < 5; ++level) {
        SndSetQualityPreset(level);
        EXPECT_EQ(28u, SndGetMaxVoices()) << level;
        EXPECT_EQ(listenerMs[level], SndGetListenerInterval()) << level;
    }
    SndSetHardware3d(false);
    SndSetQualityPreset(2);
}

TEST(SndQuality, NoThreeDChannelsCountAsFullLoad) {
    SoundRecorder ds(SND_DEVICE_DSOUND);
    ds.channels3d = 0;
    SoundSystem system(SND_DEVICE_DSOUND);
    system.Start();
    SndSetHardware3d(true);
    ASSERT_EQ(0u, SndGetMixMode());
    EXPECT_EQ(0u, SndGetMaxVoices());
    for (int i = 0; i < 10; ++i)
        system.Frame(100);
    // Mode 0 takes its budget from the 3-D channels, and here there are none. A load worked out as
    // 0 / 0 would show up in the headroom as NaN.
    EXPECT_FALSE(std::isnan(SndGetHeadroom()));
    // The first frame sees no time; nine frames of 100 ms fall at 0.5 per second towards 0.
    EXPECT_NEAR(0.55f, SndGetHeadroom(), 1e-4f);
    SndSetHardware3d(false);
}

TEST(SndUpdate, ElapsedStartsAtZeroIsCappedAndCrossesTheClockWrap) {
    SoundSystem system(SND_DEVICE_MUTE);
    system.Start();
    system.Frame(30);
    // The first update has no earlier one to measure from, so it reports 0 although the clock
    // moved 30 ms.
    EXPECT_EQ(0u, SndGetElapsed());
    system.Frame(30);
    EXPECT_EQ(30u, SndGetElapsed());
    system.Frame(5000);
    EXPECT_EQ(200u, SndGetElapsed());
    // Just before the 32-bit wrap, then across it.
    system.clock.Advance(0xFFFFFFFFu - OsGetTickMs() - 40);
    SndUpdate();
    // The clock stood 40 ms before 0xFFFFFFFF, so 100 ms more brings it round to 59. Unsigned
    // 32-bit subtraction still gives 100.
    system.Frame(100);
    EXPECT_LT(OsGetTickMs(), 100u);
    EXPECT_EQ(100u, SndGetElapsed());
}

TEST(SndUpdate, DeviceFailureTurnsSoundOffAndLaterOptionsRestartNothing) {
    Testing::LogCapture log;
    SoundSystem system(SND_DEVICE_KIT, true);
    // Takes the place of the DirectSound back end, so that a restart there would show up as an
    // Init call.
    SoundRecorder ds(SND_DEVICE_DSOUND);
    system.Start();
    system.Frame();
    system.recorder->SetFailed(true);
    system.Frame();
    EXPECT_TRUE(SndIsOff());
    EXPECT_TRUE(log.Contains("A serious sound error occurred, turning off sound."));
    EXPECT_FALSE(SndThreadRunning());
    // On a running system this option can cause a restart on DirectSound. With sound turned off by
    // the failure it must not, and the kit's count stays at the one Init from Start().
    SndSetHardware3d(true);
    SndSetForceStereo(true);
    EXPECT_EQ(0u, ds.CountCalls("Init"));
    EXPECT_EQ(1u, system.recorder->CountCalls("Init"));
    EXPECT_TRUE(SndIsOff());
    SndSetHardware3d(false);
    SndSetForceStereo(false);
}

TEST(SndUpdate, ListenerPassRunsWhenDueAndMovedBeforeTheDeviceUpdate) {
    SoundSystem system(SND_DEVICE_MUTE, true);
    system.Start();
    // Uses up the pass that start-up asks for, so the calls recorded after the clear belong to the
    // move.
    system.Frame();
    system.recorder->ClearCalls();
    // At quality 2 a pass waits for a move of 24 units and for 100 ms; 1,000 units and 200 ms meet
    // both.
    SndSetListener({1000, 0, 0}, {0, 1, 0});
    system.Frame(200);
    std::vector<std::string> calls = system.recorder->Calls();
    const auto listener = std::find(calls.begin(), calls.end(), "UpdateListener");
    const auto update = std::find(calls.begin(), calls.end(), "Update");
    ASSERT_NE(calls.end(), listener);
    EXPECT_LT(listener - calls.begin(), update - calls.begin());
    // Not moved since: no further pass.
    system.recorder->ClearCalls();
    system.Frame(200);
    EXPECT_EQ(0u, system.recorder->CountCalls("UpdateListener"));
}

TEST(SndUpdate, TheFirstUpdateRunsTheListenerPassThatStartUpAskedFor) {
    // Below quality level 2 a pass waits for the interval since the last one; the first update
    // must not make start-up's request wait.
    for (const int32_t level : {0, 1, 2}) {
        SoundSystem system(SND_DEVICE_MUTE, true);
        // Set before Start(), so that the level's interval, 200 ms at 0 and 150 ms at 1, is
        // already in force at the first update.
        SndSetQualityPreset(level);
        system.Start();
        SndSetListener({1000, 0, 0}, {0, 1, 0});
        system.recorder->ClearCalls();
        system.Frame();
        EXPECT_EQ(1u, system.recorder->CountCalls("UpdateListener")) << "quality " << level;
    }
    SndResetOptions();
}

TEST(SndOptions, ResetRestoresTheDefaults) {
    SoundSystem system(SND_DEVICE_MUTE);
    system.Start();
    SndSetPlayInBackground(true);
    SndSetQualityPreset(4);
    SndSetTypeVolume(1, 0.5f);
    SndResetOptions();
    EXPECT_FALSE(SndGetPlayInBackground());
    EXPECT_EQ(2, SndGetQualityPreset());
    EXPECT_FLOAT_EQ(SndVolumeFromDb(-193), SndGetTypeVolume(1));
}

}  // namespace
