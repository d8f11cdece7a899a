/*
 * Checks how music requests replace one another, fade, fail and start from scripts. The fixture
 * runs a sound system on the mute device, with a recorder that keeps the calls reaching its
 * buffers. Tests ask for tracks, then pump the system until queue counts, handle states or
 * recorded plays come out as expected, because a track is opened and played some time after its
 * request. A track's natural end is brought about by calling StopPlaying on the recorder.
 */
#include "Base/Rtl/Exe/File.h"
#include "Engine/Sound/Tests/SndTestUtil.h"
#include "Testing/SoundScriptAsm.h"

namespace {

using SndTest::GetFixtures;
using SndTest::SoundSystem;
using Buffer = Testing::SoundRecorder::Buffer;

class SndMusic : public ::testing::Test {
protected:
    SndMusic() : system(SND_DEVICE_MUTE, true) {
        system.Start();
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeVolume(type, 1.0f);
        track = system.File("track.mp3", GetFixtures().mono);
    }
    HMusic Create(uint32_t flags = SND_TYPE_MUSIC) {
        SndPlayInfo info{};
        info.flags = flags;
        return SndMusicCreate(track.c_str(), &info);
    }
    // The 5 moves the sound clock on while pumping. The fade test passes 0 instead, to hold the
    // clock still.
    bool Until(const std::function<bool()>& done) { return system.PumpUntil(done, 5); }
    std::vector<Buffer*> Playing() {
        std::vector<Buffer*> out;
        for (Buffer* buffer : system.recorder->Buffers()) {
            if (system.recorder->Snapshot(buffer).playing)
                out.push_back(buffer);
        }
        return out;
    }
    // The one buffer that plays, once it does.
    Buffer* PlayingOne() {
        Buffer* found = nullptr;
        // Two buffers playing at once count as not there yet. A timeout marks the test failed but
        // lets it go on, so callers check the pointer.
        EXPECT_TRUE(Until([&] {
            const std::vector<Buffer*> playing = Playing();
            found = playing.size() == 1 ? playing[0] : nullptr;
            return found != nullptr;
        }));
        return found;
    }

    SoundSystem system;
    std::u16string track;
};

TEST_F(SndMusic, OfThreeRequestsTheMiddleIsDropped) {
    HMusic first = Create();
    Buffer* a = PlayingOne();
    ASSERT_TRUE(a);
    EXPECT_EQ(SND_TYPE_MUSIC, system.recorder->Snapshot(a).lastPlay.flags & SND_TYPE_MASK);
    HMusic second = Create();
    HMusic third = Create();
    // The playing track is handed to a fade and let go; the other two wait.
    EXPECT_EQ(3u, SndMusicQueueCount());
    EXPECT_TRUE(SndMusicIsActive(first));
    ASSERT_TRUE(Until([&] { return SndMusicQueueCount() == 1; }));
    EXPECT_FALSE(SndMusicIsActive(first));
    EXPECT_FALSE(SndMusicIsActive(second));
    EXPECT_TRUE(SndMusicIsActive(third));
    // Two plays in all, for the first and third tracks: the second left the queue without reaching
    // a buffer.
    ASSERT_TRUE(Until([&] { return system.recorder->CountCalls("Play") == 2; }));
    for (HMusic music : {first, second, third})
        SndMusicClose(music);
    // Closing the last handle stops the track.
    ASSERT_TRUE(Until([] { return SndMusicQueueCount() == 0; }));
}

TEST_F(SndMusic, StopAllFadesForAtMost3500Ms) {
    struct Case {
        uint32_t fade;
        uint32_t effective;
    };
    for (const Case& c : {Case{10000, 3500}, Case{2000, 2000}}) {
        HMusic music = Create();
        Buffer* buffer = PlayingOne();
        ASSERT_TRUE(buffer);
        const int32_t base = system.recorder->Snapshot(buffer).lastPlay.attenuation;
        SndMusicStopAll(c.fade);
        system.Frame(1000);
        // After 1000 ms the 10000 ms request stands at 1 - 1000/3500 = 0.714, where an uncapped
        // fade would still be at 0.9; the 2000 ms one is at 0.5. The attenuation given to Play is
        // added on top.
        const int32_t expected = SndVolumeToDb(1.0f - 1000.0f / float(c.effective)) + base;
        // The fade runs on the decode thread by the sound clock, held still here.
        EXPECT_TRUE(system.PumpUntil([&] { return system.recorder->Snapshot(buffer).volume == expected; }, 0))
            << c.fade;
        system.recorder->StopPlaying(buffer);
        SndMusicClose(music);
        ASSERT_TRUE(
            Until([&] { return SndMusicQueueCount() == 0 && system.recorder->LiveBufferCount() == 0; }));
    }
}

TEST_F(SndMusic, AKeptTrackFinishesBeforeTheNextStarts) {
    // With 0x8000 added to the type, a new request leaves this track playing instead of fading it.
    // The ten frames below give the queue time to do otherwise.
    HMusic kept = Create(SND_TYPE_MUSIC | 0x8000);
    Buffer* a = PlayingOne();
    ASSERT_TRUE(a);
    HMusic next = Create();
    for (int i = 0; i < 10; ++i)
        system.Frame(20);
    EXPECT_TRUE(system.recorder->Snapshot(a).playing);
    EXPECT_EQ(1u, system.recorder->CountCalls("Play"));
    EXPECT_EQ(2u, SndMusicQueueCount());
    system.recorder->StopPlaying(a);
    ASSERT_TRUE(Until([&] { return system.recorder->CountCalls("Play") == 2; }));
    EXPECT_FALSE(SndMusicIsActive(kept));
    EXPECT_TRUE(SndMusicIsActive(next));
    SndMusicClose(kept);
    SndMusicClose(next);
}

TEST_F(SndMusic, UnplayableTracksLogAndEnd) {
    Testing::LogCapture log;
    SndPlayInfo info{};
    info.flags = SND_TYPE_MUSIC;
    char16_t member[3];
    // 175193 is 0x02ac59, the form in which the log names this archive member below; the path
    // itself fits in three UTF-16 units.
    MakeArchiveFilePath(175193, member);
    // A script file is no music.
    const std::u16string script = system.File("script.snd", Testing::SoundScriptAsm().Build());
    // One at a time: a request stops the track before it.
    for (const char16_t* path :
         {u"/nonexistent/music.mp3", static_cast<const char16_t*>(member), script.c_str()}) {
        HMusic music = SndMusicCreate(path, &info);
        // The handle is active straight after creation, even for a bad path. The failure comes
        // later, while pumping, and empties the queue before the handle is closed.
        EXPECT_TRUE(SndMusicIsActive(music));
        ASSERT_TRUE(Until([] { return SndMusicQueueCount() == 0; }));
        EXPECT_FALSE(SndMusicIsActive(music));
        SndMusicClose(music);
    }
    EXPECT_TRUE(log.Contains("Music '/nonexistent/music.mp3' failed to open ("));
    EXPECT_TRUE(log.Contains("Music '0x02ac59' failed to open ("));
    EXPECT_EQ(0u, system.recorder->CountCalls("Play"));
}

TEST_F(SndMusic, ScriptsStartMusicAndWaitForIt) {
    Testing::SoundScriptAsm code;
    const int32_t name = code.String(u"track.mp3");
    // z, y, x, string; then wait while the music plays.
    code.Push({30, 20, 10, name}).Op(26).Op(27).Push({1, 9}).Op(46);
    const std::u16string path = system.File("music.snd", code.Build());
    HSound owner = SndPlay(path.c_str(), 0);
    Buffer* buffer = PlayingOne();
    ASSERT_TRUE(buffer);
    const int32_t* start = SndMusicGetStartValues();
    EXPECT_EQ((std::vector<int32_t>{1, 0, 0, 10, 20, 30}), std::vector<int32_t>(start, start + 6));
    EXPECT_EQ(1u, SndIsActive(owner));
    // Value 9 shows whether the script got past its wait: 0 while the track plays, 1 once the
    // buffer has stopped and the script has run on.
    EXPECT_EQ(0, SndGetValue(9));
    system.recorder->StopPlaying(buffer);
    ASSERT_TRUE(Until([&] { return !SndIsActive(owner); }));
    EXPECT_EQ(1, SndGetValue(9));
    SndCloseHandle(owner);
}

}  // namespace
