#include "Base/Rtl/Exe/Tests/ArchiveTestUtil.h"
#include "Testing/MemDisk.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <functional>

using ArchiveTest::Files;
using Testing::MemDisk;

namespace {

struct HeaderHalf {
    uint64_t mftOffset;
    uint32_t mftBytes;
    uint32_t flags;
};

HeaderHalf DecodeHalf(const MemDisk::Event& event) {
    EXPECT_EQ(MemDisk::EVENT_WRITE, event.kind);
    EXPECT_EQ(HEADER_SECOND_HALF, event.offset);
    EXPECT_EQ(16u, event.data.size());
    if (event.data.size() != 16)
        return {};
    return {ArcLoad64(&event.data[0]), ArcLoad32(&event.data[8]), ArcLoad32(&event.data[12])};
}

// A new archive with every completion run and the image taken as durable.
ArchiveMgr* NewArchive(MemDisk* disk) {
    ArchiveMgr* mgr = nullptr;
    EXPECT_TRUE(disk->Open(true, &mgr));
    disk->Run(mgr);
    disk->Settle();
    return mgr;
}

std::string Kinds(const MemDisk& disk) {
    std::string kinds;
    for (const MemDisk::Event& event : disk.Log())
        kinds += "WFNRC"[event.kind];
    return kinds;
}

}  // namespace

TEST(ArchiveCommit, AChangeIsCommittedDataDirectoryAndTableThenFlushThenHeaderThenFlushAndNotify) {
    MemDisk disk;
    ArchiveMgr* mgr = NewArchive(&disk);
    EXPECT_EQ(16u, ArchiveTest::Write(mgr, 5, 0, "hello"));
    // Flag set in the header before the change, data, directory, table, flush.
    ASSERT_EQ("WWWWF", Kinds(disk));
    const auto& log = disk.Log();
    HeaderHalf half = DecodeHalf(log[0]);
    EXPECT_EQ(512u, half.mftOffset);  // still the committed table
    EXPECT_EQ(FLAG_MODIFICATION_IN_PROGRESS, half.flags);
    EXPECT_EQ(1024u, log[1].offset);  // the data after the first table's block
    EXPECT_EQ("hello", ArchiveTest::Bytes(log[1].data));
    EXPECT_EQ(1536u, log[2].offset);
    EXPECT_EQ(8u, log[2].data.size());
    EXPECT_EQ(2048u, log[3].offset);
    EXPECT_EQ(17u * 24, log[3].data.size());
    EXPECT_EQ(STATE_COMMIT_FLUSH, mgr->m_writeState);

    // The header moves only once the flush has completed.
    disk.Run(mgr, 4);
    EXPECT_EQ("WWWWFCCCC", Kinds(disk));
    disk.Run(mgr, 1);
    ASSERT_EQ("WWWWFCCCCCWFN", Kinds(disk));
    half = DecodeHalf(log[10]);
    EXPECT_EQ(2048u, half.mftOffset);
    EXPECT_EQ(17u * 24, half.mftBytes);
    EXPECT_EQ(FLAG_MODIFICATION_IN_PROGRESS, half.flags);
    EXPECT_EQ(STATE_COMMIT_HEADER, mgr->m_writeState);

    // After the notification nothing is left to do: the flag is cleared without a flush.
    disk.Run(mgr);
    ASSERT_EQ("WWWWFCCCCCWFNCCCWC", Kinds(disk));
    half = DecodeHalf(log[16]);
    EXPECT_EQ(2048u, half.mftOffset);
    EXPECT_EQ(0u, half.flags);
    EXPECT_EQ(STATE_READY, mgr->m_writeState);
    EXPECT_FALSE(mgr->m_dirty);
    ArchiveTest::CloseArchive(mgr, &disk);
}

TEST(ArchiveCommit, SpaceFreedByAWriteIsNotReusedBeforeACommitHasCompleted) {
    MemDisk disk;
    ArchiveMgr* mgr = NewArchive(&disk);
    uint32_t index = ArchiveTest::Write(mgr, 5, 0, std::string(600, 'a'));
    const uint64_t first = mgr->m_entryArray[index].offset;
    index = ArchiveTest::Write(mgr, 5, 0, std::string(600, 'b'));  // during the commit
    const uint64_t second = mgr->m_entryArray[index].offset;
    EXPECT_NE(first, second);
    disk.Run(mgr);  // the first commit, then the one for the second write
    // Both commits done: the first data and the first table's block (just before it) are free.
    index = ArchiveTest::Write(mgr, 5, 0, std::string(600, 'c'));
    EXPECT_EQ(512u, mgr->m_entryArray[index].offset);
    EXPECT_EQ(1024u, first);
    ArchiveTest::CloseArchive(mgr, &disk);
}

TEST(ArchiveCommit, TheCommittedTableStaysIntactUntilTheHeaderIsFlushedAndNotified) {
    MemDisk disk;
    ArchiveMgr* mgr = NewArchive(&disk);
    ArchiveTest::Write(mgr, 1, 0, std::string(3000, 'x'));
    disk.Run(mgr);
    const uint64_t tableOffset = mgr->m_mftOffset;
    const std::vector<uint8_t> table(disk.Image().begin() + tableOffset,
                                     disk.Image().begin() + tableOffset + mgr->m_mftBytes);
    const auto notified = [&disk] {
        for (const MemDisk::Event& event : disk.Log()) {
            if (event.kind == MemDisk::EVENT_COMPLETE && disk.Log()[event.op].kind == MemDisk::EVENT_NOTIFY)
                return true;
        }
        return false;
    };
    disk.Settle();
    ArchiveTest::Write(mgr, 2, 0, std::string(700, 'y'));  // the commit that drops the table
    ASSERT_TRUE(ArchiveMgrDeleteFile(mgr, 1));             // frees space ahead of the table
    for (uint32_t id = 3; !notified(); ++id) {
        ArchiveTest::Write(mgr, id, 0, std::string(100 * id, 'z'));
        ASSERT_EQ(table, std::vector<uint8_t>(disk.Image().begin() + tableOffset,
                                              disk.Image().begin() + tableOffset + table.size()));
        ASSERT_EQ(1u, disk.Run(mgr, 1));
    }
    ArchiveTest::CloseArchive(mgr, &disk);
}

TEST(ArchiveCommit, WithFlushOffChangesWaitAndTurningItOnCommitsThem) {
    MemDisk disk;
    ArchiveMgr* mgr = NewArchive(&disk);
    ArchiveMgrSetFlush(mgr, 0);
    ArchiveTest::Write(mgr, 1, 0, "one");
    ArchiveTest::Write(mgr, 2, 0, "two");
    ASSERT_TRUE(ArchiveMgrLinkFile(mgr, 3, 1));
    EXPECT_EQ("WWW", Kinds(disk));  // the in-progress flag, then the data only
    EXPECT_TRUE(mgr->m_dirty);
    ArchiveMgrSetFlush(mgr, 1);
    EXPECT_EQ("WWWWWF", Kinds(disk));
    disk.Run(mgr);
    EXPECT_FALSE(mgr->m_dirty);

    // A change made while a commit is in flight gets a commit of its own afterwards.
    disk.Settle();
    ArchiveTest::Write(mgr, 4, 0, "four");
    ArchiveTest::Write(mgr, 5, 0, "five");
    disk.Run(mgr);
    const std::string kinds = Kinds(disk);
    EXPECT_EQ(4, std::count(kinds.begin(), kinds.end(), 'F'));
    EXPECT_EQ(2, std::count(kinds.begin(), kinds.end(), 'N'));
    ArchiveTest::CloseArchive(mgr, &disk);

    Files files;
    MemDisk reopened(disk.Image());
    ASSERT_TRUE(reopened.Open(false, &mgr));
    EXPECT_EQ(
        (Files{
            {1, {{0, "one"}}}, {2, {{0, "two"}}}, {3, {{0, "one"}}}, {4, {{0, "four"}}}, {5, {{0, "five"}}}}),
        ArchiveTest::ReadFiles(&reopened, mgr));
    ArchiveTest::CloseArchive(mgr, &reopened);
}

TEST(ArchiveCommit, MarkForVerifyReachesTheHeaderAtOnceOrWithTheNextHeaderWrite) {
    MemDisk disk;
    ArchiveMgr* mgr = NewArchive(&disk);
    ArchiveMgrMarkForVerify(mgr);
    ASSERT_EQ("W", Kinds(disk));
    EXPECT_EQ(FLAG_VERIFY_FILES, DecodeHalf(disk.Log()[0]).flags);

    disk.Run(mgr);
    disk.Settle();
    ArchiveTest::Write(mgr, 1, 0, "one");
    ArchiveMgrMarkForVerify(mgr);  // during the commit: nothing written now
    EXPECT_EQ("WWWWF", Kinds(disk));
    disk.Run(mgr);
    EXPECT_EQ(FLAG_VERIFY_FILES, ArcLoad32(&disk.Image()[HEADER_FLAGS]));
    ArchiveTest::CloseArchive(mgr, &disk);
}

TEST(ArchiveCommit, MisuseIsAnAssertion) {
    MemDisk disk;
    ArchiveMgr* mgr = NewArchive(&disk);
    ArchiveTest::Write(mgr, 1, 0, "one");
    uint64_t end = 0;
    EXPECT_ASSERT(ArchiveMgrClose(mgr, &end), "mgr->m_writeState == STATE_READY");
    ArchiveTest::CloseArchive(mgr, &disk);

    MemDisk readOnly(disk.Image());
    ASSERT_TRUE(readOnly.Open(false, &mgr));
    EXPECT_ASSERT(ArchiveTest::Write(mgr, 2, 0, "two"), "mgr->m_writable");
    EXPECT_ASSERT(ArchiveMgrDeleteFile(mgr, 1), "mgr->m_writable");
    EXPECT_ASSERT(ArchiveMgrMarkForVerify(mgr), "mgr->m_writable");
    ArchiveTest::CloseArchive(mgr, &readOnly);
}

// ---------------------------------------------------------------------------------------------
// Crashes: at every point of the log of a session, with the unflushed writes lost, kept or torn
// in every combination the disk could produce, the file reopens to one of the committed states,
// never a mix, and to the last one once its header write has been flushed.

namespace {

// The files of the archive in image, opened for reading; none when it does not open.
Files OpenedFiles(const std::vector<uint8_t>& image) {
    MemDisk crashed(image);
    ArchiveMgr* mgr = nullptr;
    Files files;
    if (crashed.Open(false, &mgr)) {
        files = ArchiveTest::ReadFiles(&crashed, mgr);
        ArchiveTest::CloseArchive(mgr, &crashed);
    }
    return files;
}

struct CrashCheck {
    explicit CrashCheck(MemDisk* session, std::vector<Files> committed = {})
        : disk(session), states(std::move(committed)) {}

    MemDisk* disk;
    std::vector<Files> states;  // oldest first
    size_t checked = 0;

    // Opens the disk's archive for the session under test; what it holds is the first state, and
    // the log starts after the open's own commit.
    ArchiveMgr* Begin() {
        ArchiveMgr* mgr = nullptr;
        EXPECT_TRUE(disk->Open(true, &mgr));
        disk->Run(mgr);
        states = {ArchiveTest::ReadFiles(disk, mgr)};
        disk->Settle();
        return mgr;
    }

    // Index of the completion of the last flush in the log: from there on the newest state holds.
    size_t FinalFrom() const {
        const auto& log = disk->Log();
        for (size_t i = log.size(); i-- > 0;) {
            if (log[i].kind == MemDisk::EVENT_COMPLETE && log[log[i].op].kind == MemDisk::EVENT_FLUSH)
                return i + 1;
        }
        return log.size() + 1;
    }

    void Check(const std::vector<uint8_t>& image, size_t cut, bool reopenWritable) {
        ++checked;
        const Files files = OpenedFiles(image);
        const auto match = std::find(states.begin(), states.end(), files);
        ASSERT_TRUE(match != states.end()) << "cut " << cut << ": a state that was never committed";
        if (cut >= FinalFrom()) {
            ASSERT_TRUE(files == states.back()) << "cut " << cut << ": a flushed commit was lost";
        }
        if (!reopenWritable)
            return;
        // The program goes on from there: a writable open keeps the same files and commits.
        MemDisk crashed(image);
        ArchiveMgr* mgr = nullptr;
        ASSERT_TRUE(crashed.Open(true, &mgr));
        crashed.Run(mgr);
        ASSERT_TRUE(files == ArchiveTest::ReadFiles(&crashed, mgr)) << "cut " << cut;
        ArchiveTest::Write(mgr, 0xABC, 0, "after the crash");
        ArchiveTest::CloseArchive(mgr, &crashed);
        MemDisk again(crashed.Image());
        ASSERT_TRUE(again.Open(false, &mgr));
        Files expected = files;
        expected[0xABC][0] = "after the crash";
        ASSERT_TRUE(expected == ArchiveTest::ReadFiles(&again, mgr)) << "cut " << cut;
        ArchiveTest::CloseArchive(mgr, &again);
    }

    void EveryCut() {
        for (size_t cut = 0; cut <= disk->Log().size(); ++cut) {
            const std::vector<size_t> unflushed = disk->UnflushedWrites(cut);
            const auto keepIf = [&](const std::function<bool(size_t)>& keep) {
                return disk->CrashImage(cut, [&](size_t write) {
                    const size_t at =
                        std::find(unflushed.begin(), unflushed.end(), write) - unflushed.begin();
                    return keep(at) ? MemDisk::FATE_WHOLE : MemDisk::FATE_LOST;
                });
            };
            Check(keepIf([](size_t) { return true; }), cut, true);
            Check(keepIf([](size_t) { return false; }), cut, true);
            if (unflushed.size() <= 7) {
                for (uint32_t mask = 1; mask + 1 < (1u << unflushed.size()); ++mask)
                    Check(keepIf([&](size_t at) { return (mask >> at) & 1; }), cut, false);
            } else {
                for (size_t lost = 0; lost < unflushed.size(); ++lost)
                    Check(keepIf([&](size_t at) { return at != lost; }), cut, false);
            }
            for (size_t torn = 0; torn < unflushed.size(); ++torn) {
                Check(disk->CrashImage(cut,
                                       [&](size_t write) {
                                           return write == unflushed[torn] ? MemDisk::FATE_TORN
                                                                           : MemDisk::FATE_WHOLE;
                                       }),
                      cut, false);
            }
        }
    }
};

}  // namespace

TEST(ArchiveCommit, ACrashAtAnyPointOfABatchCommitReopensToTheOldOrTheNewFiles) {
    MemDisk sample;
    ArchiveMgr* mgr = NewArchive(&sample);
    ArchiveTest::Write(mgr, 100, 0, std::string(700, 'a'));
    ArchiveTest::Write(mgr, 100, 1, "beta");
    ArchiveTest::Write(mgr, 200, 0, std::string(1500, 'g'));
    ASSERT_TRUE(ArchiveMgrLinkFile(mgr, 300, 200));
    ArchiveTest::CloseArchive(mgr, &sample);

    MemDisk disk(sample.Image());
    CrashCheck check{&disk};
    mgr = check.Begin();

    ArchiveMgrSetFlush(mgr, 0);
    ArchiveTest::Write(mgr, 100, 0, std::string(900, 'A'));  // replaced
    ArchiveTest::Write(mgr, 800, 0, "eight hundred");
    ArchiveTest::Write(mgr, 800, 3, std::string(2000, '3'));
    ASSERT_TRUE(ArchiveMgrDeleteFile(mgr, 200));
    ASSERT_TRUE(ArchiveMgrDeleteFile(mgr, 300));  // the data goes with its last name
    ASSERT_TRUE(ArchiveMgrLinkFile(mgr, 900, 100));
    ArchiveMgrSetFlush(mgr, 1);
    disk.Run(mgr);
    check.states.push_back(ArchiveTest::ReadFiles(&disk, mgr));
    ArchiveTest::CloseArchive(mgr, &disk);

    check.EveryCut();
    EXPECT_GT(check.checked, 200u);
}

TEST(ArchiveCommit, ACrashDuringBackToBackCommitsReopensToOneOfTheCommittedStates) {
    MemDisk sample;
    ArchiveMgr* mgr = NewArchive(&sample);
    ArchiveTest::Write(mgr, 1, 0, std::string(5000, '1'));
    ArchiveTest::CloseArchive(mgr, &sample);

    MemDisk disk(sample.Image());
    CrashCheck check{&disk};
    mgr = check.Begin();

    // The first change commits at once; the second and third wait for it and commit together;
    // the space the first commit frees is reused by the fourth.
    ArchiveTest::Write(mgr, 2, 0, std::string(1000, '2'));
    Files afterFirst = check.states[0];
    afterFirst[2][0] = std::string(1000, '2');
    ArchiveTest::Write(mgr, 1, 0, "short");
    ASSERT_TRUE(ArchiveMgrDeleteFile(mgr, 2));
    disk.Run(mgr);
    check.states.push_back(afterFirst);
    check.states.push_back(ArchiveTest::ReadFiles(&disk, mgr));
    ArchiveTest::Write(mgr, 3, 0, std::string(4000, '3'));
    disk.Run(mgr);
    check.states.push_back(ArchiveTest::ReadFiles(&disk, mgr));
    ArchiveTest::CloseArchive(mgr, &disk);

    check.EveryCut();
}

TEST(ArchiveCommit, ACrashWhileANewArchiveIsLaidOutLeavesNothingOrTheEmptyArchive) {
    MemDisk disk;
    ArchiveMgr* mgr = nullptr;
    ASSERT_TRUE(disk.Open(true, &mgr));
    disk.Run(mgr);
    ArchiveTest::Write(mgr, 7, 0, "seven");
    ArchiveTest::CloseArchive(mgr, &disk);
    // No archive at all reads as no files.
    CrashCheck check{&disk, {Files{}, Files{{7, {{0, "seven"}}}}}};
    check.EveryCut();
}

// ---------------------------------------------------------------------------------------------
// Saves: answered once the commit that carries them has ended. One the disk refused is taken back
// and never found on the disk afterwards, whatever a crash leaves; one answered as kept is there
// in every crash from its answer on.

namespace {

// Every image a crash at or after event `from` of the log leaves: the unflushed writes all kept,
// all lost, each one lost alone, each one torn.
void EveryCrashFrom(const MemDisk& disk, size_t from,
                    const std::function<void(const Files&, size_t)>& check) {
    for (size_t cut = from; cut <= disk.Log().size(); ++cut) {
        const std::vector<size_t> unflushed = disk.UnflushedWrites(cut);
        const auto fate = [&](size_t lost, size_t torn) {
            return disk.CrashImage(cut, [&](size_t write) {
                const size_t at =
                    size_t(std::find(unflushed.begin(), unflushed.end(), write) - unflushed.begin());
                return at == torn                           ? MemDisk::FATE_TORN
                       : at == lost || lost == SIZE_MAX - 1 ? MemDisk::FATE_LOST
                                                            : MemDisk::FATE_WHOLE;
            });
        };
        check(OpenedFiles(fate(SIZE_MAX, SIZE_MAX)), cut);
        check(OpenedFiles(fate(SIZE_MAX - 1, SIZE_MAX)), cut);
        for (size_t i = 0; i < unflushed.size(); ++i) {
            check(OpenedFiles(fate(i, SIZE_MAX)), cut);
            check(OpenedFiles(fate(SIZE_MAX, i)), cut);
        }
    }
}

enum RefusedAt { REFUSED_NOWHERE, REFUSED_BEFORE_FLUSH, REFUSED_BEFORE_NOTIFY, REFUSED_WITH_UNDO };

}  // namespace

TEST(ArchiveCommit, ASaveIsAnsweredAsItsCommitEndedAndARefusedOneNeverReachesTheDisk) {
    struct Case {
        const char* name;
        uint32_t fileId;
        uint8_t stream;
        RefusedAt refused;
        bool flushOff;  // the session defers commits; the save's own commit comes anyway
    } cases[] = {
        {"kept", 7, 0, REFUSED_NOWHERE, false},
        {"kept with commits deferred", 7, 0, REFUSED_NOWHERE, true},
        {"replacing a stream, table refused", 7, 0, REFUSED_BEFORE_FLUSH, false},
        {"replacing a stream, header refused", 7, 0, REFUSED_BEFORE_NOTIFY, false},
        {"replacing a stream, header and its undo refused", 7, 0, REFUSED_WITH_UNDO, false},
        {"a new stream, table refused", 7, 4, REFUSED_BEFORE_FLUSH, false},
        {"a new stream, header refused", 7, 4, REFUSED_BEFORE_NOTIFY, false},
        {"a new file, table refused", 9, 0, REFUSED_BEFORE_FLUSH, false},
        {"a new file, header refused", 9, 0, REFUSED_BEFORE_NOTIFY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDisk sample;
        ArchiveMgr* mgr = NewArchive(&sample);
        ArchiveTest::Write(mgr, 7, 0, "seven");
        ArchiveTest::Write(mgr, 7, 2, "two");
        ArchiveTest::Write(mgr, 8, 0, std::string(3000, 'e'));
        ArchiveTest::CloseArchive(mgr, &sample);
        MemDisk disk(sample.Image());
        ASSERT_TRUE(disk.Open(true, &mgr));
        disk.Run(mgr);
        const Files before = ArchiveTest::ReadFiles(&disk, mgr);
        disk.Settle();

        if (c.flushOff)
            ArchiveMgrSetFlush(mgr, 0);
        // Another change under way: the save's commit carries it too.
        ASSERT_TRUE(ArchiveMgrDeleteFile(mgr, 8));
        const std::string data = "the saved version";
        ArchiveSave save;
        save.fileId = c.fileId;
        save.stream = c.stream;
        save.storedBytes = uint32_t(data.size());
        save.offset = ArchiveMgrStageData(mgr, save.storedBytes);
        save.crc = Crc32(0, data.data(), data.size());
        disk.Callbacks().writeAsync(disk.UserData(), save.offset, data.data(), save.storedBytes);
        disk.Run(mgr);
        ArchiveMgrSaveStaged(mgr, &save);
        if (c.flushOff) {
            EXPECT_TRUE(save.settled);  // with the bulk of changes, kept with them
            ArchiveMgrSetFlush(mgr, 1);
        } else {
            EXPECT_FALSE(save.settled);
        }
        if (c.refused == REFUSED_BEFORE_FLUSH)
            ArchiveMgrOnWriteRefused(mgr);
        while (c.refused >= REFUSED_BEFORE_NOTIFY && mgr->m_writeState == STATE_COMMIT_FLUSH)
            ASSERT_EQ(1u, disk.Run(mgr, 1));
        if (c.refused >= REFUSED_BEFORE_NOTIFY)
            ArchiveMgrOnWriteRefused(mgr);
        while (c.refused == REFUSED_WITH_UNDO && mgr->m_writeState != STATE_COMMIT_UNDO)
            ASSERT_EQ(1u, disk.Run(mgr, 1));
        if (c.refused == REFUSED_WITH_UNDO)
            ArchiveMgrOnWriteRefused(mgr);
        while (!save.settled)
            ASSERT_EQ(1u, disk.Run(mgr, 1));
        // Kept with a bulk of changes, it is on disk once the bulk's commit is.
        if (c.flushOff)
            disk.Run(mgr);
        const size_t answeredAt = disk.Log().size();
        const bool kept = ArchiveMgrSaveEnd(mgr, &save);
        EXPECT_EQ(c.refused == REFUSED_NOWHERE, kept);

        Files expected = before;
        if (kept)
            expected[c.fileId][c.stream] = data;
        expected.erase(8);
        // In memory at once, and the delete that was under way stays for the next commit.
        disk.Run(mgr);
        EXPECT_EQ(expected, ArchiveTest::ReadFiles(&disk, mgr));
        // A later change commits; a refused save does not come back with it.
        ArchiveTest::Write(mgr, 10, 0, "later");
        disk.Run(mgr);
        expected[10][0] = "later";
        ArchiveTest::CloseArchive(mgr, &disk);
        EXPECT_EQ(expected, OpenedFiles(disk.Image()));

        size_t crashes = 0;
        EveryCrashFrom(disk, answeredAt, [&](const Files& files, size_t cut) {
            ++crashes;
            const auto stream = files.find(c.fileId);
            const bool hasNew = stream != files.end() && stream->second.count(c.stream) &&
                                stream->second.at(c.stream) == data;
            ASSERT_EQ(kept, hasNew) << "crash at event " << cut;
        });
        EXPECT_GT(crashes, 20u);
    }
}
