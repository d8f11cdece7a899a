/*
 * Exercises CArchiveDir on its own, with no disk or archive manager behind it. Load builds the
 * directory from raw record bytes or from nothing, after which Add and Remove keep the slot array,
 * the hash from file id to table entry and the chain of names on each entry in step. The tests
 * look at the same change through more than one of these views, since a slip in one need not show
 * in the others. Load has to come first, and its last argument is the number of table entries that
 * records may refer to.
 */
#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Base/Rtl/Log.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <set>
#include <vector>

namespace {

// Packs each record into 8 bytes, id first and index second, through ArcStore32 rather than by
// copying the struct.
std::vector<uint8_t> Records(const std::vector<DirectoryRecord>& records) {
    std::vector<uint8_t> bytes(records.size() * DIRECTORY_RECORD_BYTES);
    for (size_t i = 0; i < records.size(); ++i) {
        ArcStore32(&bytes[i * 8], records[i].fileId);
        ArcStore32(&bytes[i * 8 + 4], records[i].mftIndex);
    }
    return bytes;
}

// Returned as a set so that no test depends on the order in which names are chained.
std::set<uint32_t> NamesOf(const CArchiveDir& dir, uint32_t mftIndex) {
    std::set<uint32_t> ids;
    for (const ArchiveName* name = dir.Data(mftIndex).head; name; name = name->next)
        ids.insert(name->fileId);
    return ids;
}

}  // namespace

TEST(ArchiveDir, NamesTakeTheLastFreeSlotAndTheLastRecordIsDroppedOnRemoval) {
    CArchiveDir dir;
    dir.Load(nullptr, 0, 16);
    dir.Add(100, 16);
    dir.Add(101, 17);
    dir.Add(102, 18);
    uint32_t last = 0;
    EXPECT_TRUE(dir.Remove(100, &last));
    EXPECT_EQ(16u, last);
    EXPECT_TRUE(dir.Remove(101, &last));
    EXPECT_EQ(3u, dir.RecordCount());  // slots 0 and 1 free
    dir.Add(103, 19);
    EXPECT_EQ(103u, dir.Record(1).fileId);  // the last freed slot first
    EXPECT_TRUE(dir.Remove(102, &last));
    EXPECT_EQ(2u, dir.RecordCount());  // the last record goes away
    EXPECT_FALSE(dir.Remove(102, &last));
    // The failed removal overwrites the 18 left by the successful one, so a stale index cannot be
    // mistaken for data to free.
    EXPECT_EQ(0u, last);
    EXPECT_EQ(0u, dir.IndexOf(100));
    EXPECT_EQ(19u, dir.IndexOf(103));
}

TEST(ArchiveDir, SeveralIdsNameOneDataAndOnlyTheLastNameReportsIt) {
    CArchiveDir dir;
    dir.Load(nullptr, 0, 16);
    dir.Add(7, 20);
    dir.Add(9, 20);
    dir.Add(8, 20);
    EXPECT_EQ((std::set<uint32_t>{7, 8, 9}), NamesOf(dir, 20));
    EXPECT_EQ(3u, dir.Data(20).refCount);
    // Starts at a value that is neither expected answer, which proves that Remove writes 0 while
    // other names remain.
    uint32_t last = 99;
    dir.Remove(8, &last);
    EXPECT_EQ(0u, last);
    dir.Remove(7, &last);
    EXPECT_EQ(0u, last);
    EXPECT_EQ((std::set<uint32_t>{9}), NamesOf(dir, 20));
    dir.Remove(9, &last);
    EXPECT_EQ(20u, last);
    EXPECT_FALSE(dir.HasNames(20));
}

TEST(ArchiveDir, TheHashGrowsInPowersOfTwoWithNodesInBlocksOf512) {
    CArchiveDir dir;
    dir.Load(nullptr, 0, 16);
    EXPECT_EQ(512u, dir.BucketCount());  // the largest power of two not above 0 + 512
    EXPECT_EQ(1024u, dir.NodeCapacity());
    // Ids that share low bits land in one bucket and must all stay findable across growth.
    for (uint32_t i = 1; i <= 5000; ++i)
        dir.Add(i * 4096, 16 + i % 50);
    // Every id is a multiple of 4096, so even at this size their low 12 bits are all zero.
    EXPECT_EQ(4096u, dir.BucketCount());
    EXPECT_EQ(0u, dir.NodeCapacity() % DIR_NODE_BLOCK);
    EXPECT_GE(dir.NodeCapacity(), 5000u);
    for (uint32_t i = 1; i <= 5000; ++i)
        ASSERT_EQ(16 + i % 50, dir.IndexOf(i * 4096)) << i;
}

TEST(ArchiveDir, LoadLeavesFreeSlotsAndRejectsAnIdMetTwice) {
    CArchiveDir dir;
    const auto bytes = Records({{5, 16}, {0, 0}, {6, 0x80000001u}, {7, 0}, {8, 17}});
    ASSERT_TRUE(dir.Load(bytes.data(), 5, 18));
    EXPECT_EQ(5u, dir.RecordCount());
    EXPECT_EQ(16u, dir.IndexOf(5));
    EXPECT_EQ(0u, dir.IndexOf(6));  // a negative index is ignored
    EXPECT_EQ(0u, dir.IndexOf(7));
    EXPECT_EQ(17u, dir.IndexOf(8));
    dir.Add(9, 16);
    EXPECT_EQ(9u, dir.Record(3).fileId);  // the highest free slot first

    // Id 5 names two different entries, and the whole load fails instead of one record winning.
    const auto twice = Records({{5, 16}, {6, 17}, {5, 17}});
    EXPECT_FALSE(dir.Load(twice.data(), 3, 18));
}

TEST(ArchiveDir, RecordsNamingReservedOrMissingEntriesAreDroppedBeforeTheySizeAnything) {
    Testing::LogCapture log;
    CArchiveDir dir;
    // With 40 entries, 39 is the last valid index and 40 is one past it; 3 lies in the reserved
    // range, and 0x7FFFFFFF is positive, so it is not skipped silently as a negative index is.
    const auto bytes = Records({{1, 0x7FFFFFFF}, {2, 3}, {3, 40}, {4, 39}, {5, 16}});
    ASSERT_TRUE(dir.Load(bytes.data(), 5, 40));
    EXPECT_LE(dir.DataCount(), 40u);  // never sized by 0x7FFFFFFF
    EXPECT_EQ(0u, dir.IndexOf(1));
    EXPECT_EQ(0u, dir.IndexOf(2));
    EXPECT_EQ(0u, dir.IndexOf(3));
    EXPECT_EQ(39u, dir.IndexOf(4));
    EXPECT_EQ(16u, dir.IndexOf(5));
    std::vector<std::string> lines;
    for (const Testing::LogLine& line : log.Lines()) {
        EXPECT_EQ(LOG_ERROR, line.severity);
        lines.push_back(line.text);
    }
    EXPECT_EQ((std::vector<std::string>{"Entry 2147483647 exists in directory but not mft",
                                        "Entry 3 exists in directory but not mft",
                                        "Entry 40 exists in directory but not mft"}),
              lines);
}

TEST(ArchiveDir, MisuseIsAnAssertion) {
    CArchiveDir dir;
    dir.Load(nullptr, 0, 16);
    dir.Add(5, 16);
    EXPECT_ASSERT(dir.Add(5, 17), "!Find(fileId)");
    EXPECT_ASSERT(dir.Add(FILE_ID_UNUSED, 17), "fileId != FILE_ID_UNUSED");
    // Load logs and drops a record with a reserved index, but the same index passed to Add is a
    // caller's error.
    EXPECT_ASSERT(dir.Add(6, 3), "mftIndex >= INDEX_FIRST_FILE");
}
