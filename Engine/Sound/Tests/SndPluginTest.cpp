#include "Base/Os/Reg.h"
#include "Base/Rtl/Path.h"
#include "Engine/Sound/Tests/SndTestUtil.h"

namespace {

class SndPlugin : public ::testing::Test {
protected:
    SndPlugin() : config("XDG_CONFIG_HOME", dir.File("config").c_str()) {
        OsRegSetMachineRoot(dir.File("machine").c_str());
        OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, false);
    }
    ~SndPlugin() override {
        SndPluginUnload();
        OsRegSetMachineRoot(nullptr);
    }
    void SetMusicPath(const char16_t* folder) {
        HOsRegKey key = OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\DirectSong", KEY_ALL_ACCESS);
        ASSERT_TRUE(key);
        OsRegWriteString(key, u"MusicPath", folder);
        OsRegCloseKey(key);
    }
    // Where the build puts the tests' own plug-in.
    std::u16string PluginFolder() {
        char16_t program[512];
        char16_t folder[512];
        PathGetProgramDir(program, 512);
        PathCombine(folder, program, u"MusicPlugin", 512);
        return folder;
    }

    Testing::TempDir dir;
    Testing::EnvScope config;
};

TEST_F(SndPlugin, WithoutAnInstallationOrLibraryThereIsNone) {
    EXPECT_FALSE(SndPluginLoad());
    EXPECT_EQ(0u, SndPluginGetState());
    SetMusicPath(u"/nonexistent/music");
    EXPECT_FALSE(SndPluginLoad());
    EXPECT_EQ(1u, SndPluginGetState());  // installed, not usable
    const int32_t start[6] = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(0u, SndPluginStart(start));
}

TEST_F(SndPlugin, TokensGuardTheCurrentTrack) {
    SetMusicPath(PluginFolder().c_str());
    ASSERT_TRUE(SndPluginLoad());
    EXPECT_EQ(2u, SndPluginGetState());
    const int32_t start[6] = {1, 0, 0, 0, 0, 0};
    const uintptr_t first = SndPluginStart(start);
    const uintptr_t second = SndPluginStart(start);
    ASSERT_NE(0u, first);
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(3u, SndPluginGetState());
    uint8_t data[300] = {};
    EXPECT_EQ(0u, SndPluginGetData(first, data, 300));
    EXPECT_EQ(0, SndPluginGetVolume(first));
    WAVEFORMATEX format{};
    EXPECT_FALSE(SndPluginGetFormat(first, &format));
    ASSERT_TRUE(SndPluginGetFormat(second, &format));
    EXPECT_EQ(2, format.nChannels);
    EXPECT_EQ(-300, SndPluginGetVolume(second));
    // Short answers are asked again for the rest.
    EXPECT_EQ(250u, SndPluginGetData(second, data, 250));
    for (uint32_t i = 0; i < 250; ++i)
        ASSERT_EQ(uint8_t(i), data[i]) << i;
    SndPluginStop(first);
    EXPECT_EQ(3u, SndPluginGetState());
    SndPluginStop(second);
    EXPECT_EQ(2u, SndPluginGetState());
    EXPECT_EQ(0u, SndPluginGetData(second, data, 10));
    // A start the plug-in refuses gives no token.
    const int32_t refused[6] = {1, 99, 0, 0, 0, 0};
    EXPECT_EQ(0u, SndPluginStart(refused));
    SndPluginUnload();
    EXPECT_EQ(0u, SndPluginGetState());
}

TEST_F(SndPlugin, LoadedWhileTheSoundSystemRuns) {
    SetMusicPath(PluginFolder().c_str());
    {
        SndTest::SoundSystem system;
        system.Start();
        EXPECT_EQ(2u, SndGetMusicPluginState());
    }
    EXPECT_EQ(0u, SndGetMusicPluginState());
}

// A track asked for while the plug-in is loaded comes from it: streamed by the decode thread with
// the plug-in's volume, until the plug-in has nothing more; the track then ends and stops.
TEST_F(SndPlugin, MusicStreamsFromThePluginUntilItRunsDry) {
    SetMusicPath(PluginFolder().c_str());
    SndTest::SoundSystem system;
    system.Start();
    ASSERT_EQ(2u, SndGetMusicPluginState());
    SndPlayInfo info{};
    HMusic music = SndMusicCreate(u"no-such-file.mp3", &info);
    ASSERT_TRUE(music);
    EXPECT_TRUE(system.PumpUntil([] { return SndGetMusicPluginState() == 3; }));
    // The plug-in's track runs dry after 1,000 bytes; the stream then plays out and ends.
    EXPECT_TRUE(system.PumpUntil([] { return SndGetMusicPluginState() == 2; }));
    SndMusicClose(music);
}

}  // namespace
