/*
 * Checks how plain sounds are loaded, cached, limited, moved, faded and ended. A test writes a
 * fixture to a file, plays it, pumps frames until the sound threads have delivered the data, and
 * then moves the clock by exact steps. SndSounds judges the outcome by handles and by SndGetStat,
 * where 0 counts queued sounds, 1 streams and 3 cached bytes; SndSoundsRecorded adds a recorder
 * that shows the device buffers themselves. The last two tests call plain functions and need no
 * running system.
 */
#include "Base/Rtl/Exe/File.h"
#include "Engine/Sound/Tests/SndTestUtil.h"

#include <algorithm>

namespace {

using SndTest::GetFixtures;
using SndTest::SoundSystem;

// Categories roomy enough that only the rule under test limits sounds.
constexpr const char* ROOMY = "[default]\nMinSounds=1000\nMaxSounds=1000\n";

// The constructor leaves the system stopped, so each test can choose its categories through Start.
class SndSounds : public ::testing::Test {
protected:
    explicit SndSounds(int32_t type = SND_DEVICE_MUTE, bool recorder = false) : system(type, recorder) {}
    // The category file is loaded before the system starts, and null skips it. Full type volumes
    // let the recorded tests expect exact buffer volumes such as 0.
    void Start(const char* categories = ROOMY) {
        if (categories) {
            const std::u16string path = system.File("categories.ini", categories);
            SndLoadCategoryFile(path.c_str());
        }
        system.Start();
        SndSetTypeVolume(0, 1.0f);
        SndSetTypeVolume(1, 1.0f);
        SndSetTypeVolume(2, 1.0f);
    }
    std::u16string File(const std::string& name, const std::string& bytes) {
        return system.File(name, bytes);
    }
    bool Until(const std::function<bool()>& done, uint32_t ms = 5) { return system.PumpUntil(done, ms); }
    // Sounds join the play queue while they wait for their data; a decoded file shows in the
    // cache's bytes once its waiting sounds have started.
    bool Loaded(uint32_t ms = 5) {
        // True as soon as anything is cached, so it serves only for the first file of a test. A
        // test that loads a second one compares with the earlier byte count instead.
        return Until([] { return SndGetStat(3) != 0; }, ms);
    }

    SoundSystem system;
};

class SndSoundsRecorded : public SndSounds {
protected:
    SndSoundsRecorded() : SndSounds(SND_DEVICE_MUTE, true) {}
    Testing::SoundRecorder& rec() { return *system.recorder; }
    // A decoded master exists as a buffer without playing, so filtering on the flag leaves the
    // audible voices.
    std::vector<Testing::SoundRecorder::Buffer*> Playing() {
        std::vector<Testing::SoundRecorder::Buffer*> out;
        for (auto* buffer : rec().Buffers()) {
            if (buffer->playing)
                out.push_back(buffer);
        }
        return out;
    }
};

TEST_F(SndSounds, OneShotsShareTheirEntryPlayAndEnd) {
    Start();
    const std::u16string path = File("one.mp3", GetFixtures().mono);
    HSound a = SndPlay(path.c_str(), 2);
    HSound b = SndPlay(path.c_str(), 2);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(2u, SndGetStat(0));
    const uint32_t bytes = SndGetStat(3);
    // One second of 16-bit mono at 44100 Hz is 88200 bytes. The bounds of 79380 and 105840 leave
    // room for codec padding but not for a second master.
    EXPECT_GT(bytes, 44100u * 2 * 9 / 10);  // one decoded master for both
    EXPECT_LT(bytes, 44100u * 2 * 12 / 10);
    EXPECT_EQ(1u, SndIsActive(a));
    // Both end after about a second of sound time.
    for (int i = 0; i < 70; ++i)
        system.Frame(20);
    // 70 frames of 20 ms make 1400 ms, enough for the tone of about 1 s.
    EXPECT_EQ(0u, SndIsActive(a));
    EXPECT_EQ(0u, SndIsActive(b));
    EXPECT_EQ(0u, SndGetStat(0));
    EXPECT_EQ(bytes, SndGetStat(3));  // the entry stays cached
    SndCloseHandle(a);
    SndCloseHandle(b);
    SndShutdown();
    EXPECT_EQ(0u, SndGetStat(3));
}

TEST_F(SndSounds, MissingEmptyAndGarbageFilesEndTheirSounds) {
    Start();
    Testing::LogCapture log;
    HSound missing = SndPlay(u"/nonexistent/missing.mp3", 0);
    EXPECT_TRUE(log.Contains("Sound '/nonexistent/missing.mp3' not found"));
    // No frame has run yet: a missing file ends its sound within SndPlay.
    EXPECT_EQ(0u, SndIsActive(missing));
    char16_t archivePath[3];
    // 175193 is 0x02ac59, the form in which the log names an archive member.
    MakeArchiveFilePath(175193, archivePath);
    HSound member = SndPlay(archivePath, 0);
    EXPECT_TRUE(log.Contains("Sound '0x02ac59' not found"));
    EXPECT_EQ(0u, SndIsActive(member));
    SndCloseHandle(member);
    // A fixed pattern of values from 0 to 250, so the bad input is the same on each run.
    std::string garbage(5000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = char(i * 7919 % 251);
    const std::u16string empty = File("empty.mp3", "");
    const std::u16string noise = File("garbage.mp3", garbage);
    HSound e = SndPlay(empty.c_str(), 0);
    HSound g = SndPlay(noise.c_str(), 0);
    // These two files exist, so their sounds start out as loading and end only once frames bring
    // back the failure.
    EXPECT_TRUE(Until([&] { return !SndIsActive(e) && !SndIsActive(g); }));
    // Once invalid, later plays of the file end at once.
    HSound again = SndPlay(noise.c_str(), 0);
    EXPECT_EQ(0u, SndIsActive(again));
    for (HSound h : {missing, e, g, again})
        SndCloseHandle(h);
}

TEST_F(SndSounds, ClosingTheHandleStopsALoopButNotAOneShot) {
    Start();
    const std::u16string one = File("one.mp3", GetFixtures().mono);
    const std::u16string loop = File("loop.mp3", GetFixtures().loopMono);
    HSound a = SndPlay(one.c_str(), 0);
    ASSERT_TRUE(Loaded());
    const uint32_t first = SndGetStat(3);
    HSound b = SndPlay(loop.c_str(), SND_FLAG_LOOPING);
    // The clock stands while the loop loads: on a loaded machine the load can take long enough
    // that the one-shot would otherwise play out before the handles close.
    ASSERT_TRUE(Until([&] { return SndGetStat(3) > first; }, 0));
    SndCloseHandle(a);
    SndCloseHandle(b);
    // Checked with no frame in between: closing the handle ends the loop at once, and the one
    // sound left is the one-shot.
    EXPECT_EQ(1u, SndGetStat(0));
    for (int i = 0; i < 70; ++i)
        system.Frame(20);
    EXPECT_EQ(0u, SndGetStat(0));
}

TEST_F(SndSounds, UniqueSoundsAndControlsKeyTheCache) {
    Start();
    const std::u16string path = File("one.mp3", GetFixtures().mono);
    HSound a = SndPlay(path.c_str(), SND_FLAG_UNIQUE);
    HSound b = SndPlay(path.c_str(), SND_FLAG_UNIQUE);
    // Refused while the first sound is still loading, so uniqueness does not depend on the data
    // being there.
    EXPECT_EQ(0u, SndIsActive(b));
    ASSERT_TRUE(Loaded());
    const uint32_t one = SndGetStat(3);
    // Positioned: another entry of the same file, decoded again.
    HSound c = SndPlay3d(path.c_str(), 0, {10, 0, 0}, 0);
    // Twice the bytes prove a second decode: had the positioned sound shared the first entry, the
    // total would have stayed the same.
    ASSERT_TRUE(Until([&] { return SndGetStat(3) == 2 * one; }));
    for (HSound h : {a, b, c})
        SndCloseHandle(h);
}

TEST_F(SndSounds, OutOfRangeOneShotsNeverPlay) {
    Start();
    const std::u16string path = File("one.mp3", GetFixtures().mono);
    HSound far = SndPlay3d(path.c_str(), 0, {1e6f, 0, 0}, 0);
    // The first far sound ends only after some frames, since its data is not there yet when it is
    // played.
    ASSERT_TRUE(Until([&] { return !SndIsActive(far); }));
    // Cached now: refused at once.
    HSound again = SndPlay3d(path.c_str(), 0, {1e6f, 0, 0}, 0);
    EXPECT_EQ(0u, SndIsActive(again));
    HSound near = SndPlay3d(path.c_str(), 0, {100, 0, 0}, 0);
    EXPECT_EQ(1u, SndIsActive(near));
    for (HSound h : {far, again, near})
        SndCloseHandle(h);
}

TEST_F(SndSounds, FullQueueTakesOnlyAStrictlyHigherClass) {
    Start();
    const std::u16string path = File("one.mp3", GetFixtures().mono);
    HSound first = SndPlay(path.c_str(), 1);
    // Steps of 1 ms use up little of the tone's one second, so the first sound is still playing
    // while the queue fills.
    ASSERT_TRUE(Loaded(1));
    std::vector<HSound> handles{first};
    // The cap of 400 tries ends the loop even if plays are refused before the queue is full.
    for (int i = 0; i < 400 && SndGetStat(0) < SND_PLAY_QUEUE_LIMIT; ++i)
        handles.push_back(SndPlay(path.c_str(), 1));
    ASSERT_EQ(SND_PLAY_QUEUE_LIMIT, SndGetStat(0));
    HSound minor = SndPlay(path.c_str(), 0);
    EXPECT_EQ(0u, SndIsActive(minor));
    HSound same = SndPlay(path.c_str(), 1);
    EXPECT_EQ(0u, SndIsActive(same));
    // A loop ranks above the queued sounds of type 1, so it gets in by pushing one of them out and
    // the count stays at the limit.
    HSound loop = SndPlay(path.c_str(), SND_FLAG_LOOPING);
    EXPECT_EQ(1u, SndIsActive(loop));
    EXPECT_EQ(SND_PLAY_QUEUE_LIMIT, SndGetStat(0));
    // Exactly one of the earlier sounds gave way. No frame has run since the queue was filled, so
    // none of them can have ended by playing out.
    EXPECT_EQ(1, std::count_if(handles.begin(), handles.end(), [](HSound h) { return !SndIsActive(h); }));
    handles.insert(handles.end(), {minor, same, loop});
    for (HSound h : handles)
        SndCloseHandle(h);
}

TEST_F(SndSounds, EvictsReleasedEntriesOnceTheTotalReachesTheLimit) {
    Start();
    const std::u16string path = File("one.mp3", GetFixtures().mono);
    HSound a = SndPlay(path.c_str(), 0);
    ASSERT_TRUE(Loaded());
    // The limit equals the current total, so eviction has to start on reaching it, not only on
    // passing it.
    SndCacheSetLimit(SndGetStat(3));
    system.Frame();
    EXPECT_NE(0u, SndGetStat(3));  // still in use
    // Stopping releases the entry, but its bytes go only in the next frame, where eviction takes
    // place.
    SndStop(a, 0);
    system.Frame();
    EXPECT_EQ(0u, SndGetStat(3));
    SndCloseHandle(a);
}

TEST_F(SndSounds, LevelOfAPlayingSoundRisesWithItsData) {
    Start();
    const std::u16string path = File("loop.mp3", GetFixtures().loopMono);
    HSound sound = SndPlay(path.c_str(), SND_FLAG_LOOPING | SND_FLAG_LEVEL | 2);
    ASSERT_TRUE(Loaded());
    // The level is reported for a sound played with SND_FLAG_LEVEL and needs some frames to rise,
    // hence the polling.
    EXPECT_TRUE(Until([&] { return SndGetLevel(sound) > 0.1f; }, 20));
    EXPECT_LE(SndGetLevel(sound), 0.4f);
    SndCloseHandle(sound);
}

TEST_F(SndSounds, DurationEndsASoundWhateverItsBufferDoes) {
    Start();
    const std::u16string path = File("loop.mp3", GetFixtures().loopMono);
    SndPlayInfo info{};
    info.flags = SND_FLAG_DURATION | 2;
    info.duration = 2000;
    HSound sound = SndCreate(path.c_str(), &info);
    // The load is pumped in 1 ms steps because the time it takes may count against the 2000 ms.
    ASSERT_TRUE(Loaded(1));
    // 1990 ms leave 10 ms to spare for time that passed during the load; the next 20 ms cross the
    // limit.
    system.Frame(1990);
    EXPECT_EQ(1u, SndIsActive(sound));
    system.Frame(20);
    EXPECT_EQ(0u, SndIsActive(sound));
    SndCloseHandle(sound);
}

TEST_F(SndSounds, StreamsPlayToTheirEnd) {
    Start();
    // Only a file above this size takes the streaming path that the rest of the test is about.
    ASSERT_GT(GetFixtures().longMono.size(), SND_STREAM_LIMIT);
    const std::u16string path = File("long.mp3", GetFixtures().longMono);
    HSound sound = SndPlay(path.c_str(), 3);
    ASSERT_TRUE(Until([] { return SndGetStat(1) == 1; }));
    // A stream is counted apart from the play queue, though its memory still shows in the cached
    // bytes.
    EXPECT_EQ(0u, SndGetStat(0));
    EXPECT_GT(SndGetStat(3), 0u);
    EXPECT_TRUE(Until([&] { return !SndIsActive(sound); }, 50));
    EXPECT_EQ(0u, SndGetStat(1));
    SndCloseHandle(sound);
}

TEST_F(SndSoundsRecorded, StereoPlaysUnpositioned) {
    Start();
    const std::u16string path = File("stereo.mp3", GetFixtures().stereo);
    // A positioned sound this far away would be refused as out of range. The stereo file plays all
    // the same, because its position is dropped.
    HSound sound = SndPlay3d(path.c_str(), SND_FLAG_LOOPING, {1e6f, 0, 0}, 0);
    ASSERT_TRUE(Until([this] { return Playing().size() == 1; }));
    EXPECT_EQ(0u, rec().Snapshot(Playing()[0]).lastPlay.flags & SND_FLAG_3D);
    EXPECT_EQ(0u, SndLoop3dCount());
    SndCloseHandle(sound);
}

TEST_F(SndSoundsRecorded, NearestPositionedLoopsHoldTheVoices) {
    // Two voices for three loops, so one loop has to stay silent.
    Start("[default]\nMinSounds=2\nMaxSounds=2\n");
    const std::u16string path = File("loop.mp3", GetFixtures().loopMono);
    std::vector<HSound> loops;
    for (float x : {100.0f, 200.0f, 300.0f})
        loops.push_back(SndPlay3d(path.c_str(), SND_FLAG_LOOPING, {x, 0, 0}, 0));
    ASSERT_TRUE(Until([] { return SndLoop3dCount() == 3; }));
    EXPECT_TRUE(Playing().empty());  // they start culled
    // Setting the listener is what lets the loops be ranked by distance; until then none of them
    // has a voice.
    SndSetListener({0, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(Until([this] { return Playing().size() == 2; }, 50));
    std::vector<float> xs;
    // The position tells which loops hold the voices. The values are sorted because the order of
    // the buffers says nothing about distance.
    for (auto* buffer : Playing())
        xs.push_back(rec().Snapshot(buffer).lastPlay.position.x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ((std::vector<float>{100, 200}), xs);
    // The listener moves next to the third one.
    SndSetListener({300, 0, 0}, {0, 1, 0});
    // From 300 the loops are 200, 100 and 0 units away, so the one at 100 must give its voice to
    // the one at 300.
    ASSERT_TRUE(Until(
        [this] {
            std::vector<float> now;
            for (auto* buffer : Playing())
                now.push_back(rec().Snapshot(buffer).lastPlay.position.x);
            std::sort(now.begin(), now.end());
            return now == std::vector<float>{200, 300};
        },
        50));
    // Three live buffers in all, so the loop that lost its voice has also released its buffer.
    EXPECT_EQ(2u, rec().LiveBufferCount() - 1);  // the master and two voices
    for (HSound h : loops)
        SndCloseHandle(h);
}

TEST_F(SndSoundsRecorded, OnlyMovableSoundsMoveAndOnlyPastTheThreshold) {
    Start();
    const std::u16string path = File("loop.mp3", GetFixtures().loopMono);
    HSound fixed = SndPlay3d(path.c_str(), 0, {10, 0, 0}, 0);
    HSound movable = SndPlay3d(path.c_str(), SND_FLAG_MOVABLE, {10, 0, 0}, 0);
    ASSERT_TRUE(Until([this] { return Playing().size() == 2; }));
    rec().ClearCalls();
    // The call reports success for a fixed sound too, but nothing reaches the device.
    EXPECT_EQ(1u, SndSetPosition(fixed, {500, 0, 0}));
    EXPECT_EQ(0u, rec().CountCalls("SetPosition"));
    EXPECT_EQ(1u, SndSetPosition(movable, {30, 0, 0}));  // 20 units: below the 24-unit threshold
    EXPECT_EQ(0u, rec().CountCalls("SetPosition"));
    // The distance counts from the last position sent to the device: 10 to 40 is 30 units and
    // passes. Measured from the skipped position 30 it would be only 10.
    EXPECT_EQ(1u, SndSetPosition(movable, {40, 0, 0}));
    EXPECT_EQ(1u, rec().CountCalls("SetPosition"));
    SndCloseHandle(fixed);
    SndCloseHandle(movable);
}

TEST_F(SndSoundsRecorded, VolumeEnvelopeIsHalfWayAtHalfTime) {
    Start();
    const std::u16string path = File("loop.mp3", GetFixtures().loopMono);
    SndPlayInfo info{};
    info.flags = SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENV | 2;
    // Each key is a value followed by its time in ms, so the volume rises from -10000 to 0 in one
    // second, 10 units per ms.
    info.volumeEnv.keys.Add({-10000, 0});
    info.volumeEnv.keys.Add({0, 1000});
    HSound sound = SndCreate(path.c_str(), &info);
    ASSERT_TRUE(Until([this] { return Playing().size() == 1; }, 1));
    Testing::SoundRecorder::Buffer* buffer = Playing()[0];
    EXPECT_EQ(-10000, rec().Snapshot(buffer).volume);
    system.Frame(500);
    // The tolerance of 60 units allows for 6 ms of clock.
    EXPECT_NEAR(-5000, rec().Snapshot(buffer).volume, 60);  // the load took a few ms
    system.Frame(600);
    // By now the last key is past, and its value holds.
    EXPECT_EQ(0, rec().Snapshot(buffer).volume);
    SndCloseHandle(sound);
}

TEST_F(SndSoundsRecorded, InactiveApplicationSilencesUnlessPlayingInBackground) {
    Start();
    const std::u16string path = File("loop.mp3", GetFixtures().loopMono);
    HSound sound = SndPlay(path.c_str(), SND_FLAG_LOOPING | 2);
    ASSERT_TRUE(Until([this] { return Playing().size() == 1; }));
    Testing::SoundRecorder::Buffer* buffer = Playing()[0];
    SndSetAppActive(false);
    // No frame is pumped here: the volume changes within SndSetAppActive.
    EXPECT_EQ(-10000, rec().Snapshot(buffer).volume);
    SndSetAppActive(true);
    EXPECT_EQ(0, rec().Snapshot(buffer).volume);
    SndSetPlayInBackground(true);
    SndSetAppActive(false);
    EXPECT_EQ(0, rec().Snapshot(buffer).volume);
    // Leaves the application active and background play off for the tests that follow.
    SndSetAppActive(true);
    SndSetPlayInBackground(false);
    SndCloseHandle(sound);
}

TEST_F(SndSoundsRecorded, FailedDuplicateDropsTheMaster) {
    Start();
    const std::u16string path = File("one.mp3", GetFixtures().mono);
    // Has to be set before the play, since the voice is duplicated from the master as soon as the
    // decoded data arrives.
    rec().FailDuplicate(1);
    HSound a = SndPlay(path.c_str(), 0);
    ASSERT_TRUE(Until([&] { return !SndIsActive(a); }));
    EXPECT_EQ(0u, SndGetStat(3));
    // The decode task lets its own reference go when it is reaped.
    EXPECT_TRUE(Until([this] { return rec().LiveBufferCount() == 0; }));
    HSound b = SndPlay(path.c_str(), 0);  // the entry has no master until it is evicted
    EXPECT_EQ(0u, SndIsActive(b));
    SndCloseHandle(a);
    SndCloseHandle(b);
}

TEST_F(SndSoundsRecorded, StopWithFadeHandsTheVoiceToTheDecodeThread) {
    Start();
    const std::u16string path = File("loop.mp3", GetFixtures().loopMono);
    HSound sound = SndPlay(path.c_str(), SND_FLAG_LOOPING | 2);
    ASSERT_TRUE(Until([this] { return Playing().size() == 1; }));
    // The buffer is to disappear, so its id is kept instead of a pointer to it.
    const uint32_t id = Playing()[0]->id;
    SndStop(sound, 100);
    // The handle is finished at once, while the buffer lives on for the 100 ms fade.
    EXPECT_EQ(0u, SndIsActive(sound));
    // The fade task holds the voice until it has faded to silence and is reaped.
    ASSERT_TRUE(Until(
        [&] {
            for (auto* buffer : rec().Buffers()) {
                if (buffer->id == id)
                    return false;
            }
            return true;
        },
        20));
    SndCloseHandle(sound);
}

// Limits are in megabytes, shifted by 20 to bytes. They step up at 272 and at 400, and the OpenAL
// device stays at 16 even with 8192 of memory.
TEST(SndCacheLimit, ChosenFromMemoryAndDevice) {
    const struct {
        uint32_t mb;
        int32_t type;
        uint32_t limit;
    } cases[] = {{271, 0, 16}, {272, 0, 32}, {399, 3, 32}, {400, 0, 64}, {8192, SND_DEVICE_OPENAL, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(c.limit << 20, SndCacheLimitFor(c.mb, c.type)) << c.mb;
}

// The priority flag lifts type 1 only from class 1 to 2, still below a plain type 2 at 3, while
// looping puts it at 6, above type 4.
TEST(SndPriority, ClassesInTheirOrder) {
    const struct {
        uint32_t flags;
        uint32_t cls;
    } cases[] = {{SND_FLAG_LOOPING | 1, 6},  {4, 5}, {3, 4}, {2, 3},
                 {SND_FLAG_PRIORITY | 1, 2}, {1, 1}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.cls, SndPriorityClass(c.flags)) << c.flags;
}

}  // namespace
