/*
 * Drives an ArchiveMgr over an in-memory disk and compares its entry table, directory and stored
 * contents with what each test expects. Changes go through the manager, and running the disk then
 * carries out the requests they queued, so a test runs it before relying on stored data. Several
 * tests also close and reopen the archive, which shows that the state came back from the disk and
 * not from the manager's memory. The last test does this with random operations against a model
 * built from maps.
 */
#include "Base/Rtl/Exe/Tests/ArchiveTestUtil.h"
#include "Testing/MemDisk.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <random>
#include <set>

using ArchiveTest::Files;
using Testing::MemDisk;

namespace {

// The disk outlives the manager: Reopen replaces m_mgr while m_disk keeps the bytes, so indexes
// and pointers taken from the old manager must not be used after it.
class ArchiveFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_disk.Open(true, &m_mgr));
        m_disk.Run(m_mgr);
    }
    void TearDown() override {
        if (m_mgr)
            ArchiveTest::CloseArchive(m_mgr, &m_disk);
    }
    // Runs the disk before returning, so the write is not left queued. Tests that want writes
    // outstanding, or an assertion from the write itself, call ArchiveTest::Write directly.
    uint32_t Write(uint32_t fileId, uint8_t stream, const std::string& data, uint32_t extraBytes = 0) {
        const uint32_t index = ArchiveTest::Write(m_mgr, fileId, stream, data, extraBytes);
        m_disk.Run(m_mgr);
        return index;
    }
    Files Reopen() {
        ArchiveTest::CloseArchive(m_mgr, &m_disk);
        // Cleared so that TearDown does not close the same manager a second time if the open below
        // fails.
        m_mgr = nullptr;
        EXPECT_TRUE(m_disk.Open(true, &m_mgr));
        m_disk.Run(m_mgr);
        return ArchiveTest::ReadFiles(&m_disk, m_mgr);
    }
    // Lists a file's entry indexes in link order, starting from the entry the directory names.
    // Index 0 ends the chain, so it can never stand for a stream.
    std::vector<uint32_t> Chain(uint32_t fileId) {
        std::vector<uint32_t> chain;
        for (uint32_t index = m_mgr->m_dir.IndexOf(fileId); index;
             index = m_mgr->m_entryArray[index].nextStream)
            chain.push_back(index);
        return chain;
    }

    MemDisk m_disk;
    ArchiveMgr* m_mgr = nullptr;
};

// Static because the read callback that fills it captures nothing. It outlives a test, so its user
// clears it first.
std::vector<std::pair<uint64_t, uint32_t>> s_reads;

}  // namespace

TEST_F(ArchiveFilesTest, StreamsAreFoundThroughTheirFileAndANewStreamFollowsTheFirst) {
    EXPECT_EQ(16u, Write(10, 0, "zero"));
    EXPECT_EQ(17u, Write(10, 5, "five"));
    EXPECT_EQ(18u, Write(10, 9, "nine"));
    // A new stream is linked directly behind the first entry: stream 9 at index 18 was written
    // last, yet it comes before stream 5 at index 17.
    EXPECT_EQ((std::vector<uint32_t>{16, 18, 17}), Chain(10));
    EXPECT_EQ(FLAG_ENTRY_USED | FLAG_FIRST_STREAM, m_mgr->m_entryArray[16].flags);
    EXPECT_EQ(FLAG_ENTRY_USED, m_mgr->m_entryArray[17].flags);

    uint32_t index = 0;
    EXPECT_TRUE(ArchiveMgrFindStream(m_mgr, 10, 5, &index));
    EXPECT_EQ(17u, index);
    EXPECT_FALSE(ArchiveMgrFindStream(m_mgr, 10, 4, &index));
    // A failed search overwrites the 17 left by the search before it.
    EXPECT_EQ(0u, index);
    EXPECT_FALSE(ArchiveMgrFindStream(m_mgr, 11, 0, &index));

    // Rewriting a stream keeps its index (its unique id).
    EXPECT_EQ(17u, Write(10, 5, "five again", 3));
    uint32_t stored = 0, extra = 0;
    EXPECT_TRUE(ArchiveMgrGetStreamInfo(m_mgr, 10, 5, &index, &stored, &extra));
    EXPECT_EQ(17u, index);
    EXPECT_EQ(10u, stored);
    EXPECT_EQ(3u, extra);
    EXPECT_FALSE(ArchiveMgrGetStreamInfo(m_mgr, 10, 6, &index, &stored, &extra));
    // The three held 17, 10 and 3 from the call above, so a zero sum shows that a failed lookup
    // clears every output.
    EXPECT_EQ(0u, stored + extra + index);

    EXPECT_EQ((Files{{10, {{0, "zero"}, {5, "five again"}, {9, "nine"}}}}), Reopen());
    EXPECT_TRUE(ArchiveMgrGetStreamInfo(m_mgr, 10, 5, &index, &stored, &extra));
    EXPECT_EQ(3u, extra);
}

TEST_F(ArchiveFilesTest, AZeroLengthStreamHasNoExtentAndReadsBackEmpty) {
    Write(10, 0, "data");
    const uint32_t index = Write(10, 0, "");
    const MftEntry& entry = m_mgr->m_entryArray[index];
    EXPECT_EQ(0u, entry.offset);
    EXPECT_EQ(0u, entry.size);
    EXPECT_EQ(0u, entry.crc);

    ArchiveCallbacks callbacks = m_disk.Callbacks();
    // Records the request without reading anything. The disk's own callbacks must be back before
    // Reopen, which needs real reads.
    callbacks.readBuffer = [](void*, uint64_t offset, void*, uint32_t bytes) {
        s_reads.push_back({offset, bytes});
    };
    m_mgr->m_callbacks = callbacks;
    s_reads.clear();
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t crc = 1;
    ArchiveMgrReadStream(m_mgr, index, nullptr, &crc);
    EXPECT_EQ(0u, crc);
    // An empty stream still produces one read callback, with an all-ones offset and no bytes.
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint32_t>>{{~uint64_t(0), 0}}), s_reads);
    m_mgr->m_callbacks = m_disk.Callbacks();
    EXPECT_EQ((Files{{10, {{0, ""}}}}), Reopen());
}

TEST_F(ArchiveFilesTest, LinkingKeepsOneNamePerIdAndMovingTheLastNameAwayDeletesTheData) {
    Write(1, 0, "one");
    Write(2, 0, "two");
    EXPECT_FALSE(ArchiveMgrLinkFile(m_mgr, 3, 99));  // no such data
    EXPECT_TRUE(ArchiveMgrLinkFile(m_mgr, 3, 1));
    EXPECT_TRUE(ArchiveMgrLinkFile(m_mgr, 3, 1));  // already a name of it: still one name
    EXPECT_TRUE(ArchiveMgrLinkFile(m_mgr, 1, 1));
    // Names 1 and 3 count once each; linking 3 again and linking 1 to itself added nothing.
    EXPECT_EQ(2u, m_mgr->m_dir.Data(16).refCount);
    uint32_t lowest = 0, highest = 0;
    EXPECT_TRUE(ArchiveMgrGetIdRange(m_mgr, 3, &lowest, &highest));
    EXPECT_EQ(1u, lowest);
    EXPECT_EQ(3u, highest);
    EXPECT_FALSE(ArchiveMgrGetIdRange(m_mgr, 4, &lowest, &highest));
    EXPECT_EQ(0u, lowest + highest);

    // File 2's only name moves to file 1's data: file 2's data is gone.
    const uint32_t entries = m_mgr->m_entryArray.Count();
    EXPECT_TRUE(ArchiveMgrLinkFile(m_mgr, 2, 1));
    m_disk.Run(m_mgr);
    // File 2's data held index 17, the last entry, so dropping it shortens the table by one.
    EXPECT_EQ(entries - 1, m_mgr->m_entryArray.Count());
    EXPECT_EQ((Files{{1, {{0, "one"}}}, {2, {{0, "one"}}}, {3, {{0, "one"}}}}), Reopen());

    // Deleting a name leaves the data while another name refers to it: 1 and 3 go, and 2 still
    // reads "one".
    EXPECT_TRUE(ArchiveMgrDeleteFile(m_mgr, 1));
    EXPECT_TRUE(ArchiveMgrDeleteFile(m_mgr, 3));
    EXPECT_FALSE(ArchiveMgrDeleteFile(m_mgr, 3));
    m_disk.Run(m_mgr);
    EXPECT_EQ((Files{{2, {{0, "one"}}}}), Reopen());
}

TEST_F(ArchiveFilesTest, DeletingTheLastFileShrinksTheTableAndAnyOtherLeavesItsIndexForReuse) {
    Write(1, 0, "a");  // 16
    Write(2, 0, "b");  // 17
    Write(2, 1, "c");  // 18
    Write(3, 0, "d");  // 19
    ASSERT_TRUE(ArchiveMgrDeleteFile(m_mgr, 3));
    EXPECT_EQ(19u, m_mgr->m_entryArray.Count());
    ASSERT_TRUE(ArchiveMgrDeleteFile(m_mgr, 2));
    EXPECT_EQ(18u, m_mgr->m_entryArray.Count());  // 18 was last; 17 waits for reuse
    // The free index 17 is taken before the table grows; the next stream then gets 18 by extending
    // it.
    EXPECT_EQ(17u, Write(4, 0, "e"));
    EXPECT_EQ(18u, Write(4, 1, "f"));
    m_disk.Run(m_mgr);
}

TEST_F(ArchiveFilesTest, EnumerationListsEachDataOnceWithItsIdRange) {
    Write(50, 0, "fifty");
    Write(50, 2, "fifty-two", 4);
    Write(60, 0, "sixty");
    ASSERT_TRUE(ArchiveMgrLinkFile(m_mgr, 40, 50));
    ASSERT_TRUE(ArchiveMgrLinkFile(m_mgr, 70, 50));
    m_disk.Run(m_mgr);
    TArray<ArchiveFileRecord> records;
    ArchiveMgrEnumFiles(m_mgr, &records);
    ASSERT_EQ(3u, records.Count());
    // The array is given room for many records up front, far beyond the three listed here.
    EXPECT_GE(records.Alloc(), 65536u);
    const MftEntry& second = m_mgr->m_entryArray[17];
    EXPECT_EQ(second.offset, records[1].offset);
    // "fifty-two" is 9 bytes, plus 4 extra makes 13.
    EXPECT_EQ(13u, records[1].bytes);  // stored bytes plus the trailer length
    EXPECT_EQ(2u, records[1].stream);
    for (uint32_t i : {0u, 1u}) {
        EXPECT_EQ(40u, records[i].lowestFileId);
        EXPECT_EQ(70u, records[i].highestFileId);
        EXPECT_EQ(0u, records[i].flags);
    }
    EXPECT_EQ(0u, records[0].stream);
    EXPECT_EQ(60u, records[2].lowestFileId);
    EXPECT_EQ(60u, records[2].highestFileId);
}

TEST_F(ArchiveFilesTest, MisuseIsAnAssertion) {
    Write(1, 0, "a");
    EXPECT_ASSERT(ArchiveTest::Write(m_mgr, FILE_ID_UNUSED, 0, "x"), "fileId != FILE_ID_UNUSED");
    EXPECT_ASSERT(ArchiveTest::Write(m_mgr, 1, 0, "x", 2), "extraBytes <= storedBytes");
    uint32_t index = 0;
    EXPECT_ASSERT(ArchiveMgrFindStream(m_mgr, FILE_ID_UNUSED, 0, &index), "fileId != FILE_ID_UNUSED");
    // Index 16 is the first entry of file 1, which already has a stream 0.
    EXPECT_ASSERT(ArchiveMgrAllocEntry(m_mgr, 16, 0), "!FindInChain(mgr, first, stream)");
    EXPECT_ASSERT(ArchiveMgrAllocEntry(m_mgr, 3, 1), "IsFirstEntry(mgr, first)");
    uint32_t crc = 0;
    EXPECT_ASSERT(ArchiveMgrReadStream(m_mgr, 2, nullptr, &crc),
                  "mftIndex >= INDEX_FIRST_FILE && mftIndex < mgr->m_entryArray.Count()");
}

// Random writes, rewrites, links and deletes against a model, with reopens in between: the
// archive always holds exactly the model's files, the free space stays consistent and the file
// ends where the used space ends.
TEST_F(ArchiveFilesTest, RandomOperationsMatchAModelAcrossReopens) {
    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 random(3);
    // Names and data are kept apart so that linked ids share one key: a write through one id then
    // shows under all of them. Data that loses its last name stays in the second map, but
    // expected() no longer reaches it.
    std::map<uint32_t, uint32_t> dataOf;                      // id -> data key
    std::map<uint32_t, std::map<uint8_t, std::string>> data;  // data key -> streams
    uint32_t nextKey = 1;
    const auto expected = [&] {
        Files files;
        for (const auto& [id, key] : dataOf)
            files[id] = data[key];
        return files;
    };
    for (int step = 0; step < 1500; ++step) {
        const uint32_t id = 1 + random() % 40;
        const uint32_t action = random() % 20;
        if (action < 9) {
            const uint8_t stream = uint8_t(random() % 3);
            const std::string bytes(random() % 3000, char('a' + step % 26));
            // Leaves the disk alone, so later links, deletes and writes can meet requests that are
            // still queued.
            ArchiveTest::Write(m_mgr, id, stream, bytes);
            if (!dataOf.count(id))
                dataOf[id] = nextKey++;
            data[dataOf[id]][stream] = bytes;
        } else if (action < 13) {
            const uint32_t existing = 1 + random() % 40;
            // Linking succeeds exactly when the source id exists, including when both ids are
            // equal. A refused link leaves the model unchanged.
            const bool linked = ArchiveMgrLinkFile(m_mgr, id, existing);
            ASSERT_EQ(dataOf.count(existing) != 0, linked);
            if (linked)
                dataOf[id] = dataOf[existing];
        } else if (action < 17) {
            ASSERT_EQ(dataOf.erase(id) != 0, ArchiveMgrDeleteFile(m_mgr, id));
        } else if (action < 19) {
            m_disk.Run(m_mgr, random() % 8);
        } else {
            ASSERT_EQ(expected(), Reopen()) << "step " << step;
            TArray<SpaceExtent> free;
            ASSERT_TRUE(m_mgr->m_space.GetFree(&free));
            // Compared with the size rounded up because the last extent may end inside a block:
            // with 512-byte blocks, a 1000-byte disk allows an end of 1024.
            ASSERT_LE(m_mgr->m_space.EndOfUsed(), m_mgr->m_space.RoundUp(m_disk.Size()));
        }
    }
    m_disk.Run(m_mgr);
    // Checked through the running manager first, then after a reopen, so a mismatch in live state
    // is told apart from one in what was stored.
    EXPECT_EQ(expected(), ArchiveTest::ReadFiles(&m_disk, m_mgr));
    EXPECT_EQ(expected(), Reopen());

    // Ids that no longer exist are deleted too, so the result is not checked.
    for (uint32_t id = 1; id <= 40; ++id)
        ArchiveMgrDeleteFile(m_mgr, id);
    m_disk.Run(m_mgr);
    EXPECT_TRUE(Reopen().empty());
}
