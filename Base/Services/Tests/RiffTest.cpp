/*
 * Builds chunk containers byte by byte and checks how they are opened, read, rewritten and saved.
 * Container makes the input and the expected output, Open and Saved pass it through the library,
 * and Read pairs each successful read with its release. Reads and writes lock a chunk, so the
 * tests follow the order read, release, write begin, write end. The misuse cases break that order
 * on purpose and expect the matching assertion text.
 */
#include "Base/Services/Riff.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the low byte first: 0x41424344 becomes 44 43 42 41.
void PutWord(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(char(value >> (8 * i)));
}

struct Chunk {
    uint32_t id;
    std::string data;
    // Since 0xFFFFFFFF means "use the real size", a test cannot claim that very count; the
    // truncation cases stop at 0xFFFFFFFF - 3.
    uint32_t claimed = 0xFFFFFFFF;  // the byte count written, when it is not the data's
};

// Five header bytes, then for each chunk a 4-byte id, a 4-byte count and the data without padding.
// With "ab" as the first chunk, the second starts at 5 + 8 + 2 = 15.
std::string Container(uint8_t type, const std::vector<Chunk>& chunks) {
    std::string out = "fflh";
    out.push_back(char(type));
    for (const Chunk& chunk : chunks) {
        PutWord(&out, chunk.id);
        PutWord(&out, chunk.claimed != 0xFFFFFFFF ? chunk.claimed : uint32_t(chunk.data.size()));
        out += chunk.data;
    }
    return out;
}

// Also checks that the size announced beforehand equals the bytes written.
std::string Saved(HRiff riff) {
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    EXPECT_EQ(RiffGetSavedBytes(riff), out.Count());
    return std::string(reinterpret_cast<const char*>(out.Ptr()), out.Count());
}

std::string Read(HRiff riff, uint32_t id) {
    // The odd start value shows that a failed read sets the count to 0 itself.
    uint32_t bytes = 99;
    const void* data = RiffChunkRead(riff, id, &bytes);
    if (!data) {
        EXPECT_EQ(0u, bytes);
        return "<none>";
    }
    std::string text(static_cast<const char*>(data), bytes);
    // Without the release the chunk stays read-locked, and a later write to it would assert.
    RiffChunkRelease(riff, id);
    return text;
}

HRiff Open(const std::string& bytes, uint32_t flags = 0) {
    return RiffOpen(flags, uint32_t(bytes.size()), bytes.data());
}

TEST(Riff, TypeComesFromAValidHeaderOnly) {
    // Four bytes hold the tag but no type byte. The cases below show 8 as the highest type
    // accepted, with 0 and 9 refused.
    EXPECT_EQ(0u, RiffGetType(4, "fflh"));
    EXPECT_EQ(0u, RiffGetType(5, "fflX\x01"));
    EXPECT_EQ(0u, RiffGetType(5, "fflh\x09"));
    EXPECT_EQ(8u, RiffGetType(5, "fflh\x08"));
    EXPECT_EQ(0u, RiffGetType(5, "fflh\x00"));
    Testing::LogCapture log;
    EXPECT_EQ(nullptr, RiffOpen(0, 5, "fflh\x0A"));
    EXPECT_EQ(nullptr, RiffOpen(0, 3, "ffl"));
    EXPECT_ASSERT(RiffOpen(0, 5, nullptr), "data");
}

TEST(Riff, OpensChunksAndSavesThemBack) {
    // The ids are out of order and one is 0xFFFFFFFF: no id is reserved, and saving keeps the
    // file's order rather than sorting.
    const std::string bytes = Container(2, {{7, "seven"}, {0xFFFFFFFF, "max"}, {3, "x"}});
    HRiff riff = Open(bytes);
    ASSERT_NE(nullptr, riff);
    EXPECT_EQ(2u, RiffGetContainerType(riff));
    EXPECT_EQ("seven", Read(riff, 7));
    EXPECT_EQ("max", Read(riff, 0xFFFFFFFF));
    EXPECT_EQ("<none>", Read(riff, 4));
    EXPECT_EQ(bytes, Saved(riff));
    RiffClose(riff);
}

TEST(Riff, ATruncatedChunkListKeepsTheChunksBeforeIt) {
    // In the first case 5 bytes are claimed and 4 are there. In the next two the data would start
    // at 23, and 23 + 0xFFFFFFF0 wraps to 7 in 32 bits, so a bounds check that adds offset and
    // count would let it through. A header without chunks is still a valid container.
    const struct {
        std::string bytes;
        std::string saved;
    } cases[] = {
        {Container(1, {{1, "ab"}, {2, "cdef", 5}}), Container(1, {{1, "ab"}})},
        {Container(1, {{1, "ab"}, {2, "", 0xFFFFFFF0}}), Container(1, {{1, "ab"}})},
        {Container(1, {{1, "ab"}, {2, "", 0xFFFFFFFF - 3}}), Container(1, {{1, "ab"}})},
        {Container(1, {{1, "ab"}}) + "\x02\0\0", Container(1, {{1, "ab"}})},
        {"fflh\x01", "fflh\x01"},
    };
    for (const auto& c : cases) {
        HRiff riff = Open(c.bytes);
        ASSERT_NE(nullptr, riff);
        EXPECT_EQ(c.saved, Saved(riff));
        RiffClose(riff);
    }
}

TEST(Riff, ARepeatedIdReplacesTheBytesAndKeepsTheFirstPlace) {
    // The temporary string is gone after this statement, so a container opened without
    // RIFF_OPEN_KEEP_DATA must not depend on the caller's bytes.
    HRiff riff = Open(Container(3, {{5, "old data"}, {6, "six"}, {5, "new"}}));
    EXPECT_EQ("new", Read(riff, 5));
    EXPECT_EQ(Container(3, {{5, "new"}, {6, "six"}}), Saved(riff));
    RiffClose(riff);
}

TEST(Riff, ZeroByteChunksAreDroppedWithALogLine) {
    Testing::LogCapture log;
    // The second chunk 1 is empty: it is dropped and does not erase the "a" read before it.
    HRiff riff = Open(Container(4, {{9, ""}, {1, "a"}, {1, ""}}));
    EXPECT_TRUE(log.Contains("Riff: Discarding zero byte chunk 9"));
    EXPECT_TRUE(log.Contains("Riff: Discarding zero byte chunk 1"));
    EXPECT_EQ(Container(4, {{1, "a"}}), Saved(riff));
    RiffClose(riff);
}

TEST(Riff, CreatedContainersSaveHeaderAndChunks) {
    HRiff riff = RiffCreate(3);
    TArray<uint8_t>* buffer = RiffChunkWriteBegin(riff, 0x41424344);
    // The chunk's bytes are appended to the returned buffer between the begin and end calls.
    buffer->Append(reinterpret_cast<const uint8_t*>("0123456789"), 10);
    RiffChunkWriteEnd(riff, 0x41424344);
    RiffChunkWriteBegin(riff, 2);  // left empty: kept in the table, not saved
    RiffChunkWriteEnd(riff, 2);
    const std::string saved = Saved(riff);
    // 5 header bytes, 8 for the chunk's id and count, and 10 of data; the empty chunk 2 adds
    // nothing.
    EXPECT_EQ(23u, saved.size());
    EXPECT_EQ(Container(3, {{0x41424344, "0123456789"}}), saved);
    EXPECT_EQ("<none>", Read(riff, 2));
    RiffClose(riff);
    EXPECT_ASSERT(RiffCreate(0), "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    EXPECT_ASSERT(RiffCreate(9), "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
}

TEST(Riff, RewritingAChunkOfTheCallersBufferKeepsItsPlace) {
    const std::string bytes = Container(7, {{1, "one"}, {2, "two"}, {3, "three"}});
    HRiff riff = Open(bytes, RIFF_OPEN_KEEP_DATA | RIFF_CREATE_WRITE);
    uint32_t size = 0;
    // The first chunk's data lies behind the 5-byte header and its own 8-byte id and count.
    EXPECT_EQ(bytes.data() + 5 + 8, RiffChunkRead(riff, 1, &size));  // no copy was made
    RiffChunkRelease(riff, 1);
    // The new text is longer than the old, 5 bytes against 3, so it cannot go over the caller's
    // buffer and needs storage of its own.
    TArray<uint8_t>* buffer = RiffChunkWriteBegin(riff, 2);
    buffer->Append(reinterpret_cast<const uint8_t*>("TWO!!"), 5);
    RiffChunkWriteEnd(riff, 2);
    // An id not seen before is placed after the existing chunks.
    buffer = RiffChunkWriteBegin(riff, 4);
    buffer->Add('4');
    RiffChunkWriteEnd(riff, 4);
    EXPECT_EQ(Container(7, {{1, "one"}, {2, "TWO!!"}, {3, "three"}, {4, "4"}}), Saved(riff));
    EXPECT_EQ(Container(7, {{1, "one"}, {2, "two"}, {3, "three"}}), bytes);  // the caller's bytes untouched
    RiffClose(riff);
}

TEST(Riff, MisuseAsserts) {
    const std::string bytes = Container(1, {{1, "one"}});
    // Flags of 0 permit reading only.
    HRiff readOnly = Open(bytes);
    EXPECT_ASSERT(RiffChunkWriteBegin(readOnly, 1),
                  "riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    // A release needs a read before it, and for chunk 2 there is not even a record.
    EXPECT_ASSERT(RiffChunkRelease(readOnly, 1), "chunk->readLock");
    EXPECT_ASSERT(RiffChunkRelease(readOnly, 2), "chunk");
    EXPECT_ASSERT(RiffChunkRead(readOnly, 1, nullptr), "bytes");
    RiffClose(readOnly);

    HRiff writable = Open(bytes, RIFF_CREATE_WRITE);
    uint32_t size = 0;
    RiffChunkRead(writable, 1, &size);
    // The read above still holds the chunk, and a write could pull the bytes from under that
    // reader.
    EXPECT_ASSERT(RiffChunkWriteBegin(writable, 1), "!chunk->readLock");
    RiffChunkRelease(writable, 1);
    RiffChunkWriteBegin(writable, 1);
    EXPECT_ASSERT(RiffChunkRead(writable, 1, &size), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    RiffChunkWriteEnd(writable, 1);
    RiffClose(writable);

    HRiff append = Open(bytes, RIFF_CREATE_APPEND);
    // Append mode accepts new ids, as with 2 below, but refuses to rewrite one that is already
    // there.
    EXPECT_ASSERT(RiffChunkWriteBegin(append, 1), "!(riff->m_flags & RIFF_CREATE_APPEND)");
    RiffChunkWriteBegin(append, 2);
    RiffChunkWriteEnd(append, 2);
    RiffClose(append);
}

TEST(Riff, UnalignedChunkDataAndStringsAreReadThroughCopies) {
    std::string data = "name";
    data.push_back('\0');
    // The explicit length of 6 keeps the embedded zero bytes, which a plain literal would be cut
    // at.
    data += std::string("w\0i\0\0\0", 6);  // "wi" in UTF-16 at an odd offset
    data += "tail";
    const std::string bytes = Container(1, {{1, data}});
    // With RIFF_OPEN_KEEP_DATA the chunk points into bytes, which must therefore outlive the
    // container.
    HRiff riff = Open(bytes, RIFF_OPEN_KEEP_DATA);
    uint32_t size = 0;
    const uint8_t* cursor = static_cast<const uint8_t*>(RiffChunkRead(riff, 1, &size));
    const uint8_t* end = cursor + size;
    EXPECT_STREQ("name", RiffParseStringA(&cursor, end));
    TArray<char16_t> store;
    const char16_t* wide = RiffParseString(&cursor, end, &store);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(std::u16string(u"wi"), std::u16string(wide));
    const uint8_t* before = cursor;
    // "tail" has no terminator before the end, neither as bytes nor as UTF-16, so both parsers
    // return null and leave the cursor where it was.
    EXPECT_EQ(nullptr, RiffParseStringA(&cursor, end));
    EXPECT_EQ(nullptr, RiffParseString(&cursor, end, &store));
    EXPECT_EQ(before, cursor);
    RiffChunkRelease(riff, 1);
    RiffClose(riff);
}

}  // namespace
