// A scripted scene on each device type: a script plays a sound and asks for a reverb environment
// while a music track plays; the mix is heard, the environment reaches the device, and all ends.
#include "Engine/Sound/Tests/SndTestUtil.h"
#include "Platform/DSound/DSound.h"
#include "Testing/SoundScriptAsm.h"

#include <cstring>

namespace {

constexpr const char* SCENE_ROOM = "[hall]\nRoomEffect=-200\nDecayTime=4\nReverb=200\n";

class SndScene : public ::testing::TestWithParam<int32_t> {
protected:
    SndScene() {
        driver.AddDriver("Primary Sound Driver", 0, 100, 100000, SM_SPEAKER_STEREO);
        driver.AddDriver("Speakers", 0, 100, 100000, SM_SPEAKER_STEREO);
        SndKitUseDriver(&driver);
        SndDsUseDriver(&driver);
        SndOpenAlUseLoopback(44100);
        SndSetWindow(&window);
    }
    ~SndScene() override {
        SndLoadEaxFile(nullptr);
        SndSetWindow(nullptr);
        SndOpenAlUseLoopback(0);
        SndKitUseDriver(nullptr);
        SndDsUseDriver(nullptr);
    }
    // One 20 ms frame of output as the device's mixer gives it.
    bool Render(std::vector<float>* mix) {
        return GetParam() == SND_DEVICE_OPENAL ? SndOpenAlRender(mix->data(), 882)
                                               : driver.Render(mix->data(), 882);
    }

    CSmFakeDriver driver;
    int32_t window = 0;
};

TEST_P(SndScene, ScriptMusicAndReverbPlayOutAndShutDown) {
    SndTest::SoundSystem system(GetParam());
    ASSERT_TRUE(SndLoadEaxFile(system.File("eax.ini", SCENE_ROOM).c_str()));
    system.Start();
    ASSERT_FALSE(SndIsOff());
    EXPECT_EQ(GetParam(), SndGetDeviceType());
    SndSetEaxEnabled(true);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SndSetTypeVolume(type, 1.0f);
    system.File("tone.mp3", SndTest::GetFixtures().mono);
    const std::u16string track = system.File("track.mp3", SndTest::GetFixtures().loopMono);
    const SndReverbEnv before = *SndReverbGetCurrent();

    // Plays the tone, asks for environment 0, waits for the tone.
    Testing::SoundScriptAsm code;
    const int32_t tone = code.String(u"tone.mp3");
    code.Push(tone).Op(13).Push(0).Op(29).Op(27);
    const std::u16string script = system.File("scene.snd", code.Build());
    HSound scene = SndPlay(script.c_str(), 0);
    SndPlayInfo info{};
    info.flags = SND_TYPE_MUSIC;
    HMusic music = nullptr;

    uint32_t sceneFrames = 0;
    double heard = 0;
    double musicAlone = 0;
    // The tone and the track are opened and decoded on the sound threads, which a loaded machine
    // may hold back for many frames: the track starts once the tone is heard (so that the 3 s track
    // cannot play out while the script still waits for its tone), and the run ends only once the
    // track has been heard and has ended.
    bool musicStarted = false;
    uint32_t step = 0;
    std::vector<float> mix(2 * 882);
    const bool ended = system.PumpUntil([&] {
        // The listener moves so its pass (and the reverb blend) runs.
        SndSetListener({float(++step), 0, 0}, {0, 1, 0});
        sceneFrames += SndIsActive(scene) ? 1 : 0;
        musicStarted = musicStarted || (music && SndMusicIsActive(music));
        const bool musicOnly = music && !SndIsActive(scene) && SndMusicIsActive(music);
        EXPECT_TRUE(Render(&mix));
        for (float v : mix) {
            heard += double(v) * v;
            musicAlone += musicOnly ? double(v) * v : 0;
        }
        if (!music && heard > 0)
            music = SndMusicCreate(track.c_str(), &info);
        return musicStarted && !SndIsActive(scene) && !SndMusicIsActive(music) && SndMusicQueueCount() == 0;
    });
    EXPECT_TRUE(ended);
    // The script waits for its 1 s tone: at least 40 of the 20 ms frames of output.
    EXPECT_GE(sceneFrames, 40u);
    EXPECT_GT(heard, 100.0);
    // The 3 s track plays on after the 1 s tone and its script have ended.
    EXPECT_GT(musicAlone, 100.0);
    // The environment the script asked for is the one handed to the device.
    EXPECT_NE(0, std::memcmp(&before, SndReverbGetCurrent(), sizeof(before)));
    EXPECT_NEAR(4.0f, SndReverbGetCurrent()->decayTime, 0.5f);
    EXPECT_EQ(0u, SndGetStat(0));
    SndCloseHandle(scene);
    if (music)
        SndMusicClose(music);
    SndShutdown();
    EXPECT_TRUE(SndIsOff());
}

INSTANTIATE_TEST_SUITE_P(Devices, SndScene,
                         ::testing::Values(SND_DEVICE_KIT, SND_DEVICE_DSOUND, SND_DEVICE_OPENAL));

}  // namespace
