// Sub-chunk headers at the edges of their chunk, and the progress reporter's task ranges.
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Testing/Testing.h"

#include <vector>

namespace {

// Builds a header and its payload for the tests. The declared count and the real payload length
// are separate parameters, so a header can promise more than follows; the count is laid out low
// byte first, as the reader loads it on a little-endian machine.
std::vector<uint8_t> Sized(uint8_t tag, uint32_t bytes, uint32_t payload) {
    std::vector<uint8_t> out = {tag, uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(bytes >> 16),
                                uint8_t(bytes >> 24)};
    out.resize(out.size() + payload, 0xEE);
    return out;
}

TEST(MsChunkTest, SizedHeadersAtTheChunkEdges) {
    // Both sized stages take the same branch in the readers, so each must give identical results.
    for (uint32_t stage : {MAP_STAGE_RAW, MAP_STAGE_BLOAT}) {
        // Exactly five bytes with a byte count of 0: a match that ends at end.
        std::vector<uint8_t> empty = Sized(7, 0, 0);
        const uint8_t* cursor = empty.data();
        // Starts at a value other than the expected 0, so the check below proves that the count
        // was written.
        uint32_t bytes = 99;
        EXPECT_TRUE(MsChunkRead(stage, &cursor, empty.data() + 5, 7, &bytes));
        EXPECT_EQ(empty.data() + 5, cursor);
        EXPECT_EQ(0u, bytes);

        // One byte more declared than follows: false after the header.
        std::vector<uint8_t> over = Sized(7, 4, 3);
        cursor = over.data();
        EXPECT_FALSE(MsChunkRead(stage, &cursor, over.data() + over.size(), 7, &bytes));
        EXPECT_EQ(over.data() + 5, cursor);
        // The count is handed out although the payload does not fit.
        EXPECT_EQ(4u, bytes);

        // A wrong tag moves past the header too; four bytes left leave the cursor.
        std::vector<uint8_t> other = Sized(8, 2, 2);
        cursor = other.data();
        EXPECT_FALSE(MsChunkRead(stage, &cursor, other.data() + other.size(), 7, nullptr));
        EXPECT_EQ(other.data() + 5, cursor);
        cursor = other.data();
        // The tag would match here, so the false result comes from the missing fifth byte alone.
        EXPECT_FALSE(MsChunkRead(stage, &cursor, other.data() + 4, 8, nullptr));
        EXPECT_EQ(other.data(), cursor);

        // Any tag, and skipping: the payload must fit.
        uint32_t tag = 0;
        cursor = other.data();
        EXPECT_TRUE(MsChunkReadAny(stage, &cursor, other.data() + other.size(), &tag, &bytes));
        EXPECT_EQ(8u, tag);
        EXPECT_EQ(2u, bytes);
        cursor = other.data();
        EXPECT_TRUE(MsChunkSkip(stage, &cursor, other.data() + other.size()));
        EXPECT_EQ(other.data() + other.size(), cursor);
        // The header declares 4 bytes and 3 follow, so skipping fails and must not carry the
        // cursor past the end.
        cursor = over.data();
        EXPECT_FALSE(MsChunkSkip(stage, &cursor, over.data() + over.size()));
        EXPECT_LE(cursor, over.data() + over.size());
        cursor = over.data();
        EXPECT_FALSE(MsChunkReadAny(stage, &cursor, over.data() + over.size(), &tag, nullptr));
    }
}

// The two bytes are two whole headers, since this stage stores no count. Asking for tag 4 first
// consumes the 3 and fails, then matches the 4, then fails at the end with the cursor kept.
TEST(MsChunkTest, StrippedHeadersAreOneTagByte) {
    const uint8_t data[] = {3, 4};
    const uint8_t* cursor = data;
    EXPECT_FALSE(MsChunkRead(MAP_STAGE_STRIP, &cursor, data + 2, 4, nullptr));  // consumed anyway
    EXPECT_EQ(data + 1, cursor);
    EXPECT_TRUE(MsChunkRead(MAP_STAGE_STRIP, &cursor, data + 2, 4, nullptr));
    EXPECT_FALSE(MsChunkRead(MAP_STAGE_STRIP, &cursor, data + 2, 4, nullptr));
    EXPECT_EQ(data + 2, cursor);
    uint32_t tag = 0, bytes = 0;
    cursor = data;
    EXPECT_TRUE(MsChunkReadAny(MAP_STAGE_STRIP, &cursor, data + 2, &tag, nullptr));
    EXPECT_EQ(3u, tag);
    // A stripped header has no byte count to return, so passing outBytes is a caller error that
    // asserts, as is skipping a payload of unknown length.
    EXPECT_ASSERT(MsChunkRead(MAP_STAGE_STRIP, &cursor, data + 2, 4, &bytes), "outBytes == nullptr");
    EXPECT_ASSERT(MsChunkSkip(MAP_STAGE_STRIP, &cursor, data + 2), "stage != MAP_STAGE_STRIP");
    // The tag must fit the single byte it is stored in, so 256 is the first value refused; the
    // check comes before the bounds test.
    EXPECT_ASSERT(MsChunkRead(MAP_STAGE_BLOAT, &cursor, data + 2, 256, nullptr), "tag < 256");
}

TEST(MsChunkTest, WrittenHeadersReadBack) {
    TArray<uint8_t> buffer;
    // A leading byte puts the header at index 1, which shows that offsets count from the start of
    // the buffer and not from the header.
    buffer.Add(0xAA);
    uint32_t offset = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, 9, 0, &offset, &buffer);
    // The tag is at index 1, so its count starts at index 2.
    EXPECT_EQ(2u, offset);
    MsChunkEnd(MAP_STAGE_BLOAT, offset, &buffer);  // straight after: a byte count of 0
    EXPECT_EQ((std::vector<uint8_t>{0xAA, 9, 0, 0, 0, 0}),
              std::vector<uint8_t>(buffer.begin(), buffer.end()));

    // The count passed here is only a placeholder; MsChunkEnd replaces it with the 3 bytes
    // appended below.
    MsChunkBegin(MAP_STAGE_RAW, 10, 0, &offset, &buffer);
    buffer.Add(1);
    buffer.Add(2);
    buffer.Add(3);
    MsChunkEnd(MAP_STAGE_RAW, offset, &buffer);
    MsChunkBegin(MAP_STAGE_STRIP, 11, 0, nullptr, &buffer);
    // The first 6 bytes are the leading byte and an empty sub-chunk, the next 8 a header with 3
    // payload bytes, the last 1 a stripped tag.
    EXPECT_EQ(6u + 8u + 1u, buffer.Count());
    // The second header starts at index 6; the stripped tag behind it does not count towards its 3
    // payload bytes.
    const uint8_t* cursor = buffer.Ptr() + 6;
    uint32_t bytes = 0;
    EXPECT_TRUE(MsChunkRead(MAP_STAGE_RAW, &cursor, buffer.end(), 10, &bytes));
    EXPECT_EQ(3u, bytes);
    EXPECT_ASSERT(MsChunkEnd(MAP_STAGE_STRIP, offset, &buffer), "stage != MAP_STAGE_STRIP");
}

TEST(MsChunkTest, NameListsSplitWithinTheirBound) {
    // The characters are a.dds at 0 to 4, its zero at 5, bb at 6 and 7, its zero at 8 and the
    // empty name at 9. A bound of 10 therefore just covers the list, and 9 stops before its end
    // with both names already collected.
    const char16_t list[] = u"a.dds\0bb\0\0";
    const struct {
        const char16_t* names;
        uint32_t chars;
        bool ok;
        uint32_t count;
    } cases[] = {
        {nullptr, 0, true, 0},   // no list
        {list + 9, 1, true, 0},  // only the empty end
        {list, 10, true, 2},     // both names and the end
        {list, 9, false, 2},     // the end is past the bound
        {list, 4, false, 0},     // the first name is cut
        {list, 0, false, 0},     // nothing may be read
    };
    for (const auto& c : cases) {
        TArray<const char16_t*> names;
        EXPECT_EQ(MsSplitNames("Test", c.names, c.chars, &names), c.ok) << c.chars;
        EXPECT_EQ(names.Count(), c.count) << c.chars;
    }
    TArray<const char16_t*> names;
    ASSERT_TRUE(MsSplitNames("Test", list, 10, &names));
    EXPECT_EQ(names[0], list);
    // The second name starts just after the first one's zero, at index 5.
    EXPECT_EQ(names[1], list + 6);
}

// The first two tasks cover 0 to 0.5 and, inside it, 0 to 0.25, so their ends report 0.25 and 0.5.
// The third takes a quarter of the whole range from base 0.5, so Set(0) reports 0.5 and its end
// 0.75.
TEST(MsProgressTest, NestedTasksReportTheirEnds) {
    std::vector<float> seen;
    MsProgress progress(
        [](uint32_t, void* user, float value) { static_cast<std::vector<float>*>(user)->push_back(value); },
        &seen);
    progress.Begin(0.5f);
    progress.Begin(0.5f);
    progress.End();
    progress.End();
    progress.Begin(0.25f);
    progress.Set(0.0f);
    progress.End();
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.5f, 0.75f}), seen);
    // Only the initial whole-range task is left, and that one may not be ended.
    EXPECT_ASSERT(progress.End(), "m_tasks.Count() > 1");
    EXPECT_ASSERT(progress.Begin(1.5f), "cost <= 1.0f");
}

}  // namespace
