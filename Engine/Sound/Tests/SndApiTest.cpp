/*
 * Drives the sound library's public calls against the mute or null device and checks return values
 * and assertion texts. A test builds a SoundSystem, starts it where the calls need that, and steps
 * time with Frame, which is when fades and scale changes reach the attenuation read back. Type
 * volumes, scales and the listener are library state rather than part of a sound handle, so calls
 * within a test build on one another.
 */
#include "Engine/Sound/Tests/SndTestUtil.h"

namespace {

using SndTest::SoundSystem;

TEST(SndApi, VolumeToDbTable) {
    // The decibel values are hundredths and are cut toward zero: 2000 * log10(0.8) is -193.8,
    // expected as -193. Volumes just under 0.01 drop straight from -4000 to the floor of -10000.
    const struct {
        float volume;
        int32_t db;
    } cases[] = {{0.0f, -10000}, {0.0099f, -10000}, {0.01f, -4000}, {0.8f, -193}, {1.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.db, SndVolumeToDb(c.volume)) << c.volume;
    EXPECT_ASSERT(SndVolumeToDb(1.5f), "volume <= 1.0f");
    EXPECT_ASSERT(SndVolumeToDb(-0.5f), "volume >= 0.0f");
}

TEST(SndApi, PlayFlagsOutsideTheirMasksAreCallerErrors) {
    SoundSystem system(SND_DEVICE_MUTE);
    system.Start();
    for (uint32_t flag : {SND_FLAG_VOLUME, SND_FLAG_PAN, SND_FLAG_PITCH, SND_FLAG_3D, SND_FLAG_MOVABLE,
                          SND_FLAG_DISTANCE, SND_FLAG_MUSIC, SND_FLAG_ORPHAN})
        EXPECT_ASSERT(SndPlay(u"x.mp3", flag), "! (flags & NOT_ALLOWED)");
    for (uint32_t flag : {SND_FLAG_VOLUME, SND_FLAG_PAN, SND_FLAG_PITCH, SND_FLAG_STREAMING})
        EXPECT_ASSERT(SndPlay3d(u"x.mp3", flag, {0, 0, 0}, 0), "! (flags & NOT_ALLOWED)");
    EXPECT_ASSERT(SndPlay(nullptr, 0), "filename");
    EXPECT_ASSERT(SndPlay(u"x.mp3", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING),
                  "(info.flags & SND_FLAG_LOOPING) == 0");
}

TEST(SndApi, NullDeviceGivesLiveHandlesWithoutSounds) {
    SoundSystem system(SND_DEVICE_NONE);
    system.Start();
    HSound sound = SndPlay(u"x.mp3", 0);
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(0u, SndIsActive(sound));
    SndStop(sound, 100);
    EXPECT_EQ(0u, SndSetPosition(sound, {1, 2, 3}));
    EXPECT_EQ(0.0f, SndGetLevel(sound));
    SndCloseHandle(sound);

    // The flags are passed in and out: without a handle to return, SndCreate adds SND_FLAG_ORPHAN
    // to the caller's info.
    SndPlayInfo info{};
    info.flags = SND_FLAG_NO_HANDLE;
    EXPECT_EQ(nullptr, SndCreate(u"x.mp3", &info));
    EXPECT_EQ(SND_FLAG_NO_HANDLE | SND_FLAG_ORPHAN, info.flags);
}

TEST(SndApi, TypeVolumesAndFaders) {
    SoundSystem system(SND_DEVICE_MUTE);
    system.Start();
    system.Frame();
    EXPECT_EQ(-193, SndGetTypeAttenuation(2));
    SndSetTypeVolume(2, 2.0f);  // clamped
    EXPECT_EQ(0, SndGetTypeAttenuation(2));
    EXPECT_ASSERT(SndSetTypeVolume(5, 1.0f), "(unsigned)type < arrsize(s_volume)");
    EXPECT_ASSERT(SndSetTypeScale(5, 1.0f, 0), "type < SND_NUM_TYPES");
    EXPECT_ASSERT(SndSetTypeScale(0, 1.5f, 0), "scale >= 0.0f && scale <= 1.0f");

    // A fade of type 2 to 0.1 over 1000 ms: half way at 500 ms, at the target after it.
    SndSetTypeScale(2, 0.1f, 1000);
    // The fade is linear in scale, not in decibels: 1 + (0.1 - 1) * 500 / 1000 = 0.55. The type
    // volume is at 1.0 here, so the scale alone gives the attenuation.
    system.Frame(500);
    EXPECT_EQ(SndVolumeToDb(0.55f), SndGetTypeAttenuation(2));
    system.Frame(600);
    EXPECT_EQ(SndVolumeToDb(0.1f), SndGetTypeAttenuation(2));
    // Master and type scales multiply: 0.5 * 0.1 = 0.05.
    SndSetMasterScale(0.5f);
    system.Frame(100);
    EXPECT_EQ(SndVolumeToDb(0.05f), SndGetTypeAttenuation(2));
    SndSetMasterScale(1.0f);
    // Restores type 2 to full scale and to 0.8, whose attenuation is the -193 read at the start.
    SndSetTypeScale(2, 1.0f, 0);
    SndSetTypeVolume(2, 0.8f);
    system.Frame(100);
}

TEST(SndApi, ListenerMovesOnlyPastTheThresholds) {
    SoundSystem system(SND_DEVICE_MUTE);
    system.Start();
    // Quality 2: 24 units, 12 degrees.
    SndSetListener({20, 0, 0}, {0, -1, 0});  // turned by 180 degrees, moved less than 24
    // Neither change is taken: 20 units is under 24, and the reversed direction leaves forward at
    // +y.
    EXPECT_EQ(0.0f, SndGetListenerPosition().x);
    EXPECT_EQ(1.0f, SndGetListenerForward().y);
    SndSetListener({25, 0, 0}, {0, 1, 0});
    EXPECT_EQ(25.0f, SndGetListenerPosition().x);
    SndSetListener({25, 0, 0}, {1, 0, 0});  // turned by 90 degrees
    EXPECT_EQ(1.0f, SndGetListenerForward().x);
    EXPECT_ASSERT(SndSet3dParams(11, 0.3f, 40, 480), "rolloff <= 10");
    EXPECT_ASSERT(SndSet3dParams(-1, 0.3f, 40, 480), "rolloff >= 0");
}

TEST(SndApi, KeyValueTableAndScriptHandlers) {
    SoundSystem system(SND_DEVICE_MUTE);
    // Set before Start, so a value must be accepted while the system is not yet running.
    SndSetValue(SND_KEY_ASIO, 1);
    EXPECT_EQ(1, SndGetValue(SND_KEY_ASIO));
    system.Start();
    EXPECT_EQ(0, SndGetValue(SND_KEY_RESET));
    EXPECT_EQ(0, SndGetValue(12345));
    SndSetMusicMode(3, 7);
    EXPECT_EQ(3, SndGetMusicMode());
    EXPECT_EQ(7, SndGetValue(SND_KEY_MUSIC_KEY));
    SndSetMusicParam(9);
    EXPECT_EQ(9, SndGetValue(SND_KEY_MUSIC_PARAM));

    static int s_calls[2];
    SndAddScriptHandler([](void* p) { ++*static_cast<int*>(p); }, 42, &s_calls[0]);
    SndAddScriptHandler([](void* p) { ++*static_cast<int*>(p); }, 42, &s_calls[1]);
    SndCallScriptHandler(42);
    // Removal goes by id and drops both handlers at once, so the second call adds nothing and each
    // counter stays at 1. Calling 43, which has no handler, does nothing.
    SndRemoveScriptHandler(42);
    SndCallScriptHandler(42);
    SndCallScriptHandler(43);
    EXPECT_EQ(1, s_calls[0]);
    EXPECT_EQ(1, s_calls[1]);
    EXPECT_ASSERT(SndAddScriptHandler(nullptr, 1, nullptr), "fn");
}

}  // namespace
