/*
 * Follows MP3 data from the choice between whole decoding and streaming, through trimming and
 * looping, to the device buffers filled by decode tasks. The first tests call the decoders
 * directly; the fixture tests stop the decode thread and call SndDecodePass themselves, so the
 * number of passes is exact. Finished tasks are deleted later, from Frame, once their owner has
 * closed the handle. The last test leaves the thread running and compares the buffer it makes with
 * a second decoder's output.
 */
#include "Base/Os/Mem.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestPeer.h"
#include "Engine/Sound/Tests/SndTestUtil.h"

#include <cstring>

namespace {

using SndTest::GetFixtures;
using SndTest::SoundSystem;

TEST(SndDecodeChoice, SmallFilesDecodeWholeLargeOnesStream) {
    // The limit itself still decodes whole; one byte more streams. Above it, a file decodes whole
    // if it carries a nonzero trim and is to loop or report its duration. A trim record of two
    // zeros counts as no trim.
    const std::string plain(SND_STREAM_LIMIT + 1, '\0');
    const std::string trimmed = SndTest::WithTrim(std::string(SND_STREAM_LIMIT, '\0'), 1, 0);
    const std::string zeroTrim = SndTest::WithTrim(std::string(SND_STREAM_LIMIT, '\0'), 0, 0);
    const struct {
        const std::string* data;
        uint32_t bytes;
        uint32_t flags;
        bool stream;
    } cases[] = {
        {&plain, SND_STREAM_LIMIT, 0, false},
        {&plain, SND_STREAM_LIMIT + 1, 0, true},
        {&plain, SND_STREAM_LIMIT + 1, SND_FLAG_LOOPING, true},
        {&trimmed, uint32_t(trimmed.size()), SND_FLAG_LOOPING, false},
        {&trimmed, uint32_t(trimmed.size()), SND_FLAG_DURATION, false},
        {&trimmed, uint32_t(trimmed.size()), 0, true},
        {&zeroTrim, uint32_t(zeroTrim.size()), SND_FLAG_LOOPING, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].stream, SndShouldStream(cases[i].data->data(), cases[i].bytes, cases[i].flags))
            << i;
}

TEST(SndDecodeWhole, TrimsCutWholeSampleFramesFromBothEnds) {
    const std::string& mp3 = GetFixtures().leftOnly;
    WAVEFORMATEX format{};
    const std::vector<uint8_t> all = SndTest::DecodeAll(mp3, &format);
    ASSERT_EQ(2u, format.nChannels);
    ASSERT_EQ(4u, format.nBlockAlign);
    TArray<uint8_t> trimmed;
    ASSERT_TRUE(
        SndDecodeWhole(SndTest::WithTrim(mp3, 3, 5).data(), uint32_t(mp3.size() + 11), &trimmed, &format));
    // Trims count sample frames, not samples: 3 + 5 frames of 4 bytes take off 32 bytes, and the
    // data starts 3 * 4 = 12 bytes in.
    ASSERT_EQ(all.size() - 8 * 4, trimmed.Count());
    EXPECT_EQ(0, memcmp(all.data() + 12, trimmed.Ptr(), trimmed.Count()));
    // The right channel stays silent after an odd leading trim.
    double left = 0;
    // The fixture has sound on the left only. If the trim of 3 were counted in single samples, the
    // channels would swap and the energy would turn up on the right.
    double right = 0;
    for (uint32_t i = 0; i + 4 <= trimmed.Count(); i += 4) {
        int16_t l = 0;
        int16_t r = 0;
        memcpy(&l, trimmed.Ptr() + i, 2);
        memcpy(&r, trimmed.Ptr() + i + 2, 2);
        left += double(l) * l;
        right += double(r) * r;
    }
    EXPECT_GT(left, 1000.0 * right);
}

TEST(SndDecodeWhole, TrimsBeyondTheDataLeaveNothing) {
    const std::string& mp3 = GetFixtures().mono;
    TArray<uint8_t> pcm;
    WAVEFORMATEX format{};
    // At two bytes per sample, 0xFFFFFFFF samples do not fit in a 32-bit byte count, so a size
    // that wrapped could look valid. The last pair tests two trims that use up the data between
    // them. The same array is reused, and each failure must leave it empty.
    for (auto trims : {std::pair<uint32_t, uint32_t>{0xFFFFFFFF, 0}, {0, 0xFFFFFFFF}, {30000, 30000}}) {
        const std::string data = SndTest::WithTrim(mp3, trims.first, trims.second);
        EXPECT_FALSE(SndDecodeWhole(data.data(), uint32_t(data.size()), &pcm, &format));
        EXPECT_EQ(0u, pcm.Count());
    }
}

TEST(SndStreamSource, LoopingDataStartsOverAndOtherDataEndsInSilence) {
    const std::string& mp3 = GetFixtures().mono;
    WAVEFORMATEX format{};
    const std::vector<uint8_t> whole = SndTest::DecodeAll(mp3, &format);
    // Regions are whole frames, as a stream's ring is.
    const size_t region = 2 * whole.size() + 2304;
    for (uint32_t flags : {0u, SND_FLAG_LOOPING}) {
        auto source = std::make_unique<CSndMp3Source>();
        ASSERT_TRUE(
            source->Open(reinterpret_cast<const uint8_t*>(mp3.data()), uint32_t(mp3.size()), flags, &format));
        // The fill pattern is nonzero, so the silence checked below must really have been written
        // by Fill.
        std::vector<uint8_t> out(region, 0xAA);
        // Fill returns whether the source has more to give: true for a looping one, false once
        // plain data has run out, and false again on later calls.
        EXPECT_EQ(flags != 0, source->Fill(out.data(), uint32_t(out.size()))) << flags;
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), out.begin()));
        if (flags) {
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), out.begin() + ptrdiff_t(whole.size())));
            EXPECT_TRUE(std::equal(out.begin() + ptrdiff_t(2 * whole.size()), out.end(), whole.begin()));
        } else {
            EXPECT_TRUE(
                std::all_of(out.begin() + ptrdiff_t(whole.size()), out.end(), [](uint8_t b) { return !b; }));
            EXPECT_FALSE(source->Fill(out.data(), 64));
        }
    }
}

// A test task: counts its runs and its destruction, and may queue another task from its run.
struct ProbeTask : CDecodeTask {
    // The counters belong to the test. The destructor writes through deleted, so pass null unless
    // that flag outlives the task, which may be deleted long after its run.
    explicit ProbeTask(int* runs, bool* deleted, CDecodeTask* queueOnRun = nullptr)
        : m_runs(runs), m_deleted(deleted), m_queue(queueOnRun) {}
    ~ProbeTask() override {
        if (m_deleted)
            *m_deleted = true;
    }
    // Returning false ends the task after one run, so GetInterval is not what brings it back. The
    // queued task is handed over from inside the pass, and the pointer is cleared because the
    // queue has it from then on.
    bool Run() override {
        ++*m_runs;
        if (m_queue) {
            SndDecodeQueueTask(m_queue);
            m_queue = nullptr;
        }
        return false;
    }
    uint32_t GetInterval() override { return 10; }
    int* m_runs;
    bool* m_deleted;
    CDecodeTask* m_queue;
};

// The decode thread stopped: each test runs the passes itself.
class SndDecodeTasks : public ::testing::Test {
protected:
    void SetUp() override {
        // The system has to be started before the thread can be stopped; from here on nothing but
        // the test's own calls runs a pass.
        system.Start();
        SndThreadStop();
    }
    // Copies the bytes into ALLOC memory, because the file data becomes their owner and outlives
    // the caller's string. The helper's reference is dropped as soon as the task exists, so the
    // task has to hold its own while later passes decode.
    HDecodeTask Task(const std::string& bytes, uint32_t flags) {
        void* copy = ALLOC(bytes.size());
        memcpy(copy, bytes.data(), bytes.size());
        SndFileData* fileData = SndFileDataCreateOwned(copy, uint32_t(bytes.size()));
        HDecodeTask task = SndDecodeTaskCreate(fileData, flags, nullptr);
        SndFileDataRelease(fileData);
        return task;
    }
    Testing::SoundRecorder& rec() { return *system.recorder; }

    SoundSystem system{SND_DEVICE_MUTE, true};
};

TEST_F(SndDecodeTasks, ATaskQueuedDuringAPassRunsInIt) {
    int runsA = 0;
    int runsB = 0;
    auto* b = new ProbeTask(&runsB, nullptr);
    SndDecodeQueueTask(new ProbeTask(&runsA, nullptr, b));
    // 0xFFFFFFFF says that no task is left to wait for. B is queued while A runs, yet it finishes
    // before this one call returns.
    EXPECT_EQ(0xFFFFFFFFu, SndDecodePass());
    EXPECT_EQ(1, runsA);
    EXPECT_EQ(1, runsB);
}

TEST_F(SndDecodeTasks, ReapingWaitsForTheOwnerAndRunsAtMostEvery166Ms) {
    int runs = 0;
    bool deleted1 = false;
    auto* task1 = new ProbeTask(&runs, &deleted1);
    HDecodeTask first = SndDecodeTaskHandle(task1);
    SndDecodeQueueTask(task1);
    SndDecodePass();
    system.Frame(10);  // the first reap: the task still has its owner
    EXPECT_FALSE(deleted1);
    SndDecodeTaskClose(first);
    system.Frame(100);
    EXPECT_FALSE(deleted1);
    // Time counts from the last reap, at the 10 ms frame: 100 ms is too early, 100 + 66 = 166 is
    // due. That reap starts the next wait, so task2 survives 165 ms and goes on the 166th.
    system.Frame(66);
    EXPECT_TRUE(deleted1);

    bool deleted2 = false;
    auto* task2 = new ProbeTask(&runs, &deleted2);
    HDecodeTask second = SndDecodeTaskHandle(task2);
    SndDecodeQueueTask(task2);
    SndDecodePass();
    SndDecodeTaskClose(second);
    system.Frame(165);
    EXPECT_FALSE(deleted2);
    system.Frame(1);
    EXPECT_TRUE(deleted2);
}

TEST_F(SndDecodeTasks, CallbackOnAGoneTaskRunsAtOnce) {
    int runs = 0;
    auto* task = new ProbeTask(&runs, nullptr);
    HDecodeTask handle = SndDecodeTaskHandle(task);
    SndDecodeQueueTask(task);
    SndThreadStop();  // deletes every queued task
    static int s_called;
    s_called = 0;
    // The handle outlives its task: a callback set now would never be reached by a run, so it is
    // called inside this function. The handle must still be closed.
    SndDecodeTaskSetCallback(
        handle, [](void* p) { *static_cast<int*>(p) += 1; }, &s_called);
    EXPECT_EQ(1, s_called);
    SndDecodeTaskClose(handle);
}

TEST_F(SndDecodeTasks, WholeDecodesRunTheirPresetStepsPerPass) {
    const std::string& mp3 = GetFixtures().mono;
    WAVEFORMATEX format{};
    const size_t frames = SndTest::DecodeAll(mp3, &format).size() / 2304;  // 1152 mono samples
    for (int32_t level : {0, 4}) {
        SndSetQualityPreset(level);
        const uint32_t steps = SndGetDecodePreset();
        HDecodeTask task = Task(mp3, 3);
        SndDeviceBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        uint32_t passes = 0;
        // The result is asked for before each pass, so passes counts just those that were needed.
        // The bound of 1000 keeps a stuck task from hanging the test.
        while (!SndDecodeTaskGetResult(&task, &buffer, &bytes, &format) && passes < 1000) {
            SndDecodePass();
            ++passes;
        }
        // One step more than there are frames, rounded up to whole passes: with 10 frames and 4
        // steps per pass, (10 + 1 + 3) / 4 gives 3.
        EXPECT_EQ((frames + 1 + steps - 1) / steps, passes) << level;
        // Taking the result of a whole decode clears the handle and gives the buffer to the
        // caller, who releases it.
        EXPECT_EQ(nullptr, task);
        ASSERT_NE(nullptr, buffer);
        SndDev().Release(buffer);
    }
    SndSetQualityPreset(2);
}

TEST_F(SndDecodeTasks, GarbageAndOverTrimmedFilesFinishWithoutABuffer) {
    const std::string garbage(3000, '\x55');
    for (const std::string& data : {garbage, SndTest::WithTrim(GetFixtures().mono, 100000, 0)}) {
        HDecodeTask task = Task(data, 0);
        SndDeviceBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        WAVEFORMATEX format{};
        for (int pass = 0; pass < 100 && !SndDecodeTaskGetResult(&task, &buffer, &bytes, &format); ++pass)
            SndDecodePass();
        // A failed decode still reports a result and clears the handle, so a caller polling for it
        // does not wait forever. No device buffer is created on the way.
        EXPECT_EQ(nullptr, buffer);
        EXPECT_EQ(nullptr, task);
    }
    EXPECT_EQ(0u, rec().CountCalls("CreateSound"));
}

TEST_F(SndDecodeTasks, FadeOfZeroMsIsSilentAtItsFirstRun) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    SndDeviceBuffer* buffer = SndDev().CreateSound(0, &format, 100, nullptr);
    SndFadeOut(buffer, 0, -500);
    // The test lets go before the fade has run. The buffer is still live after the pass, which
    // shows that the fade task holds a reference of its own.
    SndDev().Release(buffer);
    EXPECT_EQ(0xFFFFFFFFu, SndDecodePass());
    ASSERT_EQ(1u, rec().LiveBufferCount());
    EXPECT_EQ(-10000, rec().Snapshot(rec().Buffers()[0]).volume);
}

TEST_F(SndDecodeTasks, StreamWritesTheWholeDecodeInPlayOrderThenSilenceAndStopsOnce) {
    const std::string& mp3 = GetFixtures().longMono;
    WAVEFORMATEX format{};
    const std::vector<uint8_t> whole = SndTest::DecodeAll(mp3, &format);
    HDecodeTask task = Task(mp3, SND_FLAG_STREAMING | 3);
    SndDecodePass();
    SndDeviceBuffer* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(1u, SndDecodeTaskGetResult(&task, &buffer, &size, &format));
    ASSERT_NE(nullptr, buffer);
    ASSERT_NE(nullptr, task);  // a stream keeps its handle
    const uint32_t chunk = Mp3GetFrameBytes(44100, 1, 2);
    // The ring holds 152 decoded frames, 350,208 bytes at 2304 each. It must be shorter than the
    // sound, or the wrap at its end would go untested.
    EXPECT_EQ(152 * chunk, size);
    ASSERT_LT(size, whole.size());

    // The voice moves on by a third of the ring between passes.
    uint32_t position = 0;
    for (int pass = 0; pass < 200 && !rec().Snapshot(buffer).stoppedLooping; ++pass) {
        // A third of the ring is 116,736 bytes, not a multiple of the 2304-byte frame, so the play
        // position often lies inside a frame. Each move stays well under one ring, leaving the
        // task time to refill behind the voice.
        position = (position + size / 3) % size;
        rec().SetPlayPosition(buffer, position);
        SndDecodePass();
    }
    const Testing::SoundRecorder::Buffer state = rec().Snapshot(buffer);
    EXPECT_EQ(1u, rec().CountCalls("StopLooping"));
    // The recorder keeps the written bytes in the order they were unlocked, across wraps, so they
    // can be compared with the straight decode although the ring itself was overwritten.
    ASSERT_GE(state.unlocked.size(), whole.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), state.unlocked.begin()));
    EXPECT_TRUE(std::all_of(state.unlocked.begin() + ptrdiff_t(whole.size()), state.unlocked.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(0xFFFFFFFFu, SndDecodePass());  // the task has ended
    SndDecodeTaskClose(task);
    SndDev().Release(buffer);
}

TEST(SndDecodePeer, WholeFileBufferIsTheTrimmedDecodeAndMatchesLibmpg123) {
    SoundSystem system(SND_DEVICE_MUTE, true);
    system.Start();
    const std::string& mp3 = GetFixtures().mono;
    const uint32_t lead = 1105;
    const uint32_t trail = 333;
    const std::u16string path = system.File("trimmed.mp3", SndTest::WithTrim(mp3, lead, trail));
    HSound sound = SndPlay(path.c_str(), 3);
    // Here the decode thread does the work, so the test has to wait. The first buffer created is
    // the master with the decoded data; the second live one shows that it is complete.
    ASSERT_TRUE(system.PumpUntil([&] { return system.recorder->LiveBufferCount() >= 2; }, 5));
    SndDeviceBuffer* master = system.recorder->Buffers()[0];
    const std::vector<uint8_t> data = system.recorder->Data(master);

    WAVEFORMATEX format{};
    const std::vector<uint8_t> whole = SndTest::DecodeAll(mp3, &format);
    // Mono samples take 2 bytes: 1105 + 333 samples remove 2876 bytes, and the data starts at byte
    // 2210.
    ASSERT_EQ(whole.size() - (lead + trail) * 2, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), whole.begin() + lead * 2));

    uint32_t rate = 0;
    uint32_t channels = 0;
    const std::vector<float> peer = Mp3Test::DecodePeer(mp3, &rate, &channels);
    // Equal lengths before trimming mean that both decoders start at the same sample, so the same
    // window can be cut from the peer's output.
    ASSERT_EQ(whole.size() / 2, peer.size());
    std::vector<int16_t> ours(data.size() / 2);
    memcpy(ours.data(), data.data(), data.size());
    const std::vector<float> window(peer.begin() + lead, peer.end() - trail);
    const Mp3Test::Comparison cmp = Mp3Test::Compare(ours, window);
    EXPECT_EQ(window.size(), cmp.samples);
    // The decoders may round differently, so the samples are held to a small distance instead of
    // being equal.
    EXPECT_GE(cmp.snrDb, 95.0);
    EXPECT_LE(cmp.maxDiff, 1);
    SndCloseHandle(sound);
}

}  // namespace
