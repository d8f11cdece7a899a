// The composite catalogue: its parse, the checks that keep its values away from later lookups'
// assertions, list fall-backs, entry queries, file lists, and loading it from the archive.
#include "Base/Rtl/Log.h"
#include "Game/Composite/CompositeInt.h"
#include "Game/Const/Const.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/LogCapture.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Testing::CompositeDataWriter;

// Passes the size explicitly because the serialized bytes can hold zeros. The result goes into
// module-wide state, which the query functions then read without a handle.
bool Parse(const std::string& bytes) {
    return CompositeDataParse(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
}

// Two races; an item with both sexes' armour textures, a face, and a list of each.
CompositeDataWriter Sample() {
    // Ids follow the order of the Add calls, so later tests can rely on item being 1, face being 2
    // and the next added entry being 3.
    CompositeDataWriter w;
    w.races = 2;
    w.Add(0, 0, {});                                                                // entry 0, never listed
    const uint16_t item = w.Add(15, 1, {0x100, 0x200, 0x300, 0, 0, 0x500, 0x600});  // 1
    const uint16_t face = w.Add(11, 1, {0x110, 0, 0, 0x130});                       // 2
    w.lists.push_back({0, 1, 15, {item}});
    // The same id twice in one list is accepted by the parse.
    w.lists.push_back({1, 1, 11, {face, face}});
    return w;
}

class CompositeDataTest : public ::testing::Test {
protected:
    // The parsed catalogue outlives the fixture object, so without this a test would start with
    // the entries of the one before it.
    void TearDown() override { CompositeDataFree(); }
    Testing::LogCapture m_log;
};

TEST_F(CompositeDataTest, EntriesTakeOneFileIdPerSetBitLowestFirst) {
    CompositeDataWriter w = Sample();
    w.Add(3, 2, {}, COMPOSITE_INFO_OVERLAY);  // no file bits, no ids
    ASSERT_TRUE(Parse(w.Save()));
    uint32_t count = 0;
    const CompositeEntry* entries = CompositeDataGetEntries(&count);
    ASSERT_EQ(4u, count);
    // A zero in the Add list stands for a clear bit. The five stored ids therefore land in slots
    // 0, 1, 2, 5 and 6, and the other slots read 0.
    EXPECT_EQ((std::vector<uint32_t>(entries[1].file, entries[1].file + 11)),
              (std::vector<uint32_t>{0x100, 0x200, 0x300, 0, 0, 0x500, 0x600, 0, 0, 0, 0}));
    EXPECT_EQ(CompositeDataWriter::Info(3, 2, COMPOSITE_INFO_OVERLAY), entries[3].info);
    for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        EXPECT_EQ(0u, entries[3].file[slot]);
    EXPECT_EQ(2u, CompositeDataRaceCount());
}

TEST_F(CompositeDataTest, TruncatedOrOutOfRangeFilesFailAndStrayBytesParse) {
    using Edit = std::function<void(CompositeDataWriter&)>;
    struct Case {
        const char* name;
        Edit edit;
        size_t cut;  // bytes kept when non-zero
        bool ok;
    };
    // For cases that damage the saved bytes instead of the writer's contents.
    const Edit none = [](CompositeDataWriter&) {};
    // Each range case uses the first bad value: kinds stop at 19, professions at 10, and bit 31 of
    // a file id is reserved. Trailing bytes after the last entry are tolerated.
    const Case cases[] = {
        {"as written", none, 0, true},
        {"one stray byte", [](CompositeDataWriter& w) { w.trailing = "x"; }, 0, true},
        {"three stray bytes", [](CompositeDataWriter& w) { w.trailing = "xyz"; }, 0, true},
        {"no races, no entries",
         [](CompositeDataWriter& w) {
             // Replaces the whole sample, so not even entry 0 remains; an empty catalogue is still
             // a valid one.
             w = CompositeDataWriter();
             w.races = 0;
         },
         0, true},
        {"no race count", none, 0, false},
        {"ends inside a list's ids", none, 74, false},  // race 0, profession 1, type 15's id
        {"ends inside the lists", none, 601, false},
        {"a list names an id past the entries",
         [](CompositeDataWriter& w) {
             // The sample holds ids 0 to 2, so 3 is the first id past the end.
             w.lists.push_back({0, 2, 9, {3}});
         },
         0, false},
        {"a list names id 0",
         [](CompositeDataWriter& w) {
             // Entry 0 exists but means "no composite", so a list may not name it.
             w.lists.push_back({0, 2, 9, {0}});
         },
         0, false},
        {"kind 20", [](CompositeDataWriter& w) { w.Add(20, 0, {}); }, 0, false},
        {"profession 11", [](CompositeDataWriter& w) { w.Add(14, 11, {}); }, 0, false},
        {"a file id with bit 31", [](CompositeDataWriter& w) { w.Add(14, 0, {0x80000001}); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositeDataWriter w = Sample();
        c.edit(w);
        std::string bytes = w.Save();
        if (c.cut)
            bytes.resize(c.cut);
        // A cut of 0 means "keep everything", so the empty file can't be expressed through that
        // field and is picked out by name.
        if (std::string(c.name) == "no race count")
            bytes.clear();
        EXPECT_EQ(c.ok, Parse(bytes));
        if (!c.ok) {
            // Starts at a non-zero value so that the 0 expected below must have been written by
            // the call. A failed parse has to leave an empty catalogue, not a partial one.
            uint32_t count = 7;
            CompositeDataGetEntries(&count);
            EXPECT_EQ(0u, count);
            EXPECT_EQ(0u, CompositeDataRaceCount());
        }
    }
    // The last entry's second file id cut short.
    std::string bytes = Sample().Save();
    // The face is the last entry and stores two 4-byte ids, so dropping 2 bytes leaves half of the
    // second.
    bytes.resize(bytes.size() - 2);
    EXPECT_FALSE(Parse(bytes));
}

TEST_F(CompositeDataTest, APoolPastSixteenBitOffsetsIsCorrupt) {
    CompositeDataWriter w;
    const uint16_t id = w.Add(0, 0, {});
    w.Add(14, 0, {});
    // Fills pool indices 0 to 65534 with id 1. The entry is of kind 14 but is listed under type 3:
    // the parse doesn't compare the two.
    w.lists.push_back({0, 0, 3, std::vector<uint16_t>(0xFFFF, uint16_t(id + 1))});
    // Index 65535 is the largest start a 16-bit offset can hold, so this still parses. The one id
    // stored here pushes the next list to 65536, which no longer fits.
    w.lists.push_back({0, 0, 4, {uint16_t(id + 1)}});  // starts at pool index 65535
    EXPECT_TRUE(Parse(w.Save()));
    w.lists.push_back({0, 0, 5, {uint16_t(id + 1)}});  // starts at pool index 65536
    EXPECT_FALSE(Parse(w.Save()));
}

TEST_F(CompositeDataTest, EmptyListsFallBackToTheChapterRaceThenNull) {
    // A profession whose chapter is 2 reads race 1's list when its own race has none.
    uint32_t profession = 0;
    // Searches the constant table instead of fixing a profession number; the assertion after the
    // loop stops the test if no profession has that chapter.
    while (profession < CHAR_PROFESSIONS && ConstCharGetProfessionChapter(profession) != 2)
        ++profession;
    ASSERT_LT(profession, CHAR_PROFESSIONS);
    CompositeDataWriter w;
    w.races = 3;
    w.Add(0, 0, {});
    const uint16_t a = w.Add(11, profession, {}), b = w.Add(11, profession, {});
    w.lists.push_back({1, profession, 11, {a, b}});
    w.lists.push_back({0, 0, 9, {b}});
    ASSERT_TRUE(Parse(w.Save()));
    uint32_t count = 9;
    // Race 2 has no type 11 list for this profession, so the answer is race 1's list, with its ids
    // in the order written.
    const uint16_t* list = CompositeDataGetList(11, 2, profession, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(a, list[0]);
    EXPECT_EQ(b, list[1]);
    // Neither race 2 nor the fall-back race lists type 12. The count must be reset to 0, as it
    // still holds 2 from the call above.
    EXPECT_EQ(nullptr, CompositeGetList(12, 2, profession, &count));
    EXPECT_EQ(0u, count);
    // Valid races are 0 to 2. Race 3 gets null without any fall-back, even though race 1 has a
    // list for this type and profession.
    EXPECT_EQ(nullptr, CompositeGetList(11, 3, profession, &count));  // past the races
    EXPECT_EQ(0u, count);
    // Chapter 0 falls back to race 0.
    uint32_t none = 0;
    while (none < CHAR_PROFESSIONS && ConstCharGetProfessionChapter(none) != 0)
        ++none;
    ASSERT_LT(none, CHAR_PROFESSIONS);
    w.lists.push_back({0, none, 13, {a}});
    // Parsing again replaces the loaded catalogue; no CompositeDataFree is needed in between.
    ASSERT_TRUE(Parse(w.Save()));
    EXPECT_NE(nullptr, CompositeGetList(13, 2, none, &count));
    EXPECT_EQ(1u, count);

    // Arguments are type, race, profession. An unknown race gives null, but a profession of 11, a
    // type of 20 or a null count is a caller error and asserts.
    EXPECT_ASSERT(CompositeGetList(0, 0, 11, &count), "profession < arrsize(s_type[0].count)");
    EXPECT_ASSERT(CompositeGetList(20, 0, 0, &count), "type < arrsize(s_type[0].count[0])");
    EXPECT_ASSERT(CompositeGetList(0, 0, 0, nullptr), "count");
}

TEST_F(CompositeDataTest, KindsItemsAndMatchesAnswerNoneOutOfRange) {
    ASSERT_TRUE(Parse(Sample().Save()));
    // 20 is one past the last kind and serves as "none". Id 0 gets it although entry 0 was written
    // with kind 0, and so does id 3, the first past the sample's entries.
    EXPECT_EQ(20u, CompositeGetKind(0));
    EXPECT_EQ(20u, CompositeGetKind(3));
    EXPECT_EQ(15u, CompositeGetKind(1));
    EXPECT_EQ(1u, CompositeIsItem(1));
    EXPECT_EQ(0u, CompositeIsItem(2));
    EXPECT_EQ(0u, CompositeIsItem(3));
    EXPECT_EQ(0u, CompositeIsItem(0));
    // Matches needs both profession and kind to agree with the entry; an unknown id such as 9
    // simply doesn't match.
    EXPECT_EQ(1u, CompositeMatches(2, 1, 11));
    EXPECT_EQ(0u, CompositeMatches(2, 2, 11));
    EXPECT_EQ(0u, CompositeMatches(2, 1, 10));
    EXPECT_EQ(0u, CompositeMatches(9, 1, 11));
    // The CompositeData getters are stricter than the queries above: they assert on ids 0 and 3,
    // so callers must check the id first.
    EXPECT_ASSERT(CompositeDataGetEntry(0), "id != 0");
    EXPECT_ASSERT(CompositeDataGetEntry(3), "id < s_items.Count()");
    EXPECT_ASSERT(CompositeDataIsTextureFile(11), "file < arrsize(s_fileFlags)");
    char16_t path[260];
    // The parse rejects file ids with bit 31 set, which keeps catalogue values from reaching this
    // assertion.
    EXPECT_ASSERT(CompositeMakeFilePath(0x80000001, path, 260), "!(fileId & FILE_ID_RESERVED_BIT)");
    EXPECT_ASSERT(CompositeMakeFilePath(1, path, 3), "pathLength >= FILE_ID_MAX_PATH");
}

TEST_F(CompositeDataTest, FileListsOfManifestsAndOfTheWholeCatalogue) {
    CompositeDataWriter w = Sample();
    w.Add(16, 0, {0x700, 0, 0, 0x800}, COMPOSITE_INFO_DEVELOPMENT);  // 3
    w.Add(10, 0, {0x900, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA00});         // 4
    ASSERT_TRUE(Parse(w.Save()));
    TArray<uint32_t> files;
    const CompositeId ids[] = {1, 3, 4, 1};
    // Entry 3 is marked as development, so 0x700 and 0x800 are left out. Entry 4 is no item but
    // still gives its files, at the cost of one performance line. Id 1 is named twice and its
    // files appear twice: nothing removes duplicates.
    CompositeEnumManifestFiles(4, ids, &files);
    EXPECT_EQ((std::vector<uint32_t>{0x100, 0x200, 0x300, 0x500, 0x600, 0x900, 0xA00, 0x100, 0x200, 0x300,
                                     0x500, 0x600}),
              std::vector<uint32_t>(files.begin(), files.end()));
    ASSERT_EQ(1u, m_log.Count(LOG_PERF));
    EXPECT_TRUE(m_log.Contains("Non-item composite 4 requested for manifest"));

    // A server's manifest may name composites this catalogue lacks: each is skipped with a line.
    files.Clear();
    // Counted beforehand so that only the lines for ids 0, 5 and 0xFFFFFFFF are measured; id 1
    // between them must still give its files.
    const size_t errors = m_log.Count(LOG_ERROR);
    const CompositeId unknown[] = {0, 5, 1, 0xFFFFFFFF};
    CompositeEnumManifestFiles(4, unknown, &files);
    EXPECT_EQ((std::vector<uint32_t>{0x100, 0x200, 0x300, 0x500, 0x600}),
              std::vector<uint32_t>(files.begin(), files.end()));
    EXPECT_EQ(errors + 3, m_log.Count(LOG_ERROR));
    EXPECT_TRUE(m_log.Contains("Composite 5 of a manifest is not in the catalogue (5 entries): skipped"));

    files.Clear();
    // Goes through the entries in id order and leaves out development entry 3. The companion's id
    // is the texture's plus one: slot 1's 0x200 becomes 0x201, while slots 0, 5 and 10 keep
    // theirs.
    CompositeEnumAllFiles(&files);
    // Texture slots by their half-size companion; the geometry and the whole model as they are.
    EXPECT_EQ((std::vector<uint32_t>{0x100, 0x201, 0x301, 0x500, 0x601, 0x110, 0x131, 0x900, 0xA00}),
              std::vector<uint32_t>(files.begin(), files.end()));
}

TEST_F(CompositeDataTest, LoadingFailsOnAMissingFileAndDeletesACorruptOne) {
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    // The archive is still empty here, so the catalogue file can't be found.
    EXPECT_FALSE(CompositeInitialize());
    // A catalogue from which no player can be built fails at load, not at the first player.
    archive.Put(COMPOSITE_DATA_FILE_ID, Sample().Save());
    EXPECT_FALSE(CompositeInitialize());
    EXPECT_TRUE(m_log.Contains("The composite catalogue has no complete player model"));
    CompositeDataWriter complete = Sample();
    // Supplies the missing player model. It adds ten entries to the sample's three, hence the 13
    // expected below.
    complete.AddPlayerParts(1, 1, 0x700, 0x710, 0x720);
    archive.Put(COMPOSITE_DATA_FILE_ID, complete.Save());
    ASSERT_TRUE(CompositeInitialize());
    uint32_t count = 0;
    CompositeDataGetEntries(&count);
    EXPECT_EQ(13u, count);

    std::string corrupt = Sample().Save();
    // The same cut as in the parse test, through the middle of the last file id.
    corrupt.resize(corrupt.size() - 2);
    archive.Put(COMPOSITE_DATA_FILE_ID, corrupt);
    EXPECT_FALSE(CompositeInitialize());
    EXPECT_TRUE(m_log.Contains("Failed to parse composite data file (corrupt)"));
    // The corrupt file must be gone from the archive, not just refused.
    EXPECT_FALSE(ArchiveFileExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));
    CompositeDataGetEntries(&count);
    // The 13 entries loaded earlier are dropped as well: a failed load doesn't fall back to the
    // previous catalogue.
    EXPECT_EQ(0u, count);
}

}  // namespace
