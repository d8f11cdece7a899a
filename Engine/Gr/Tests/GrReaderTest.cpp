// The shared record walk that every back end runs its streams through.
#include "Engine/Gr/GrDdi.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds command streams from 32-bit words and walks them with CDdiReader. Each record starts with
// its length in bytes, header included, and its type. WalkAll lists the types in the order met,
// going into a batch's items with a second reader right after the batch itself, and keeps the
// outer reader's error. The tests compare that list and error for good, malformed and truncated
// streams.
std::vector<uint8_t> Stream(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

struct Walk {
    std::vector<uint32_t> types;
    uint32_t error;
};

// The byte count is separate from the vector's size so that a test can end the walk in the middle
// of a record.
Walk WalkAll(const std::vector<uint8_t>& stream, uint32_t bytes) {
    Walk walk;
    CDdiReader reader(stream.data(), bytes);
    DdiRecord record;
    while (reader.Next(&record)) {
        walk.types.push_back(record.type);
        if (record.type == DDI_CMD_DRAW_BATCH) {
            CDdiReader items = CDdiReader::Items(record);
            DdiRecord item;
            while (items.Next(&item))
                walk.types.push_back(item.type);
            // Holds for malformed input too: the outer reader checks a batch's items before it
            // hands the batch out, so a bad item never gets this far.
            EXPECT_EQ(DDI_OK, items.Error());
        }
    }
    walk.error = reader.Error();
    return walk;
}

TEST(GrReader, WalksRecordsAndBatchItemsInOrder) {
    // The batch record is 16 bytes long, but its total of 48 also covers two 16-byte items; the
    // outer walk must step over all 48 to land on type 19. Counted records must fit their count:
    // one clip plane needs 16 + 16 = 32 bytes, one load word 12 + 4 = 16.
    const std::vector<uint8_t> stream = Stream({
        12,   DDI_CMD_DISABLE_CAPS,
        1,  //
        16,   DDI_CMD_DRAW_BATCH,
        0,    48,  // header + two items
        16,   DDI_CMD_BATCH_MATERIAL,
        3,    0,  //
        16,   DDI_CMD_BATCH_TEXTURE_SET,
        4,    0,   //
        8,    19,  // unused type: the back end's to refuse
        20,   DDI_CMD_END_FRAME,
        0,    0xAA,
        0xBB,  // longer than its type: allowed
        32,   DDI_CMD_SET_CLIP_PLANES,
        0,    1,
        0,    0,
        0,    0,  //
        16,   DDI_CMD_LOAD_TEXTURES,
        1,    6,  //
    });
    const Walk walk = WalkAll(stream, uint32_t(stream.size()));
    EXPECT_EQ(DDI_OK, walk.error);
    const std::vector<uint32_t> expected = {
        DDI_CMD_DISABLE_CAPS, DDI_CMD_DRAW_BATCH,      DDI_CMD_BATCH_MATERIAL, DDI_CMD_BATCH_TEXTURE_SET, 19,
        DDI_CMD_END_FRAME,    DDI_CMD_SET_CLIP_PLANES, DDI_CMD_LOAD_TEXTURES};
    EXPECT_EQ(expected, walk.types);
}

// The records before a malformed one are handed out; the malformed one and everything after it
// are not, and the walk logs once.
TEST(GrReader, StopsAtTheFirstMalformedRecordWithOneLogLine) {
    struct Case {
        const char* what;
        std::vector<uint32_t> tail;
    };
    // Each tail breaks one rule. Two load words need 12 + 8 = 20 bytes, yet the record claims 16.
    // In the last case the total of 32 matches the header plus one 16-byte item, so only the
    // item's own length is wrong.
    const Case cases[] = {
        {"zero byte count", {0, DDI_CMD_DISABLE_CAPS, 0}},
        {"byte count under a header", {4, DDI_CMD_DISABLE_CAPS, 0}},
        {"odd byte count", {10, DDI_CMD_DISABLE_CAPS, 0}},
        {"past the end", {400, DDI_CMD_DISABLE_CAPS, 0}},
        {"shorter than a capture", {12, DDI_CMD_CAPTURE, 0}},
        {"clip planes cut short", {16, DDI_CMD_SET_CLIP_PLANES, 0, 1}},
        {"load words cut short", {16, DDI_CMD_LOAD_TEXTURES, 2, 0}},
        {"batch with a total of 0", {16, DDI_CMD_DRAW_BATCH, 0, 0}},
        {"batch total not a multiple of 4", {16, DDI_CMD_DRAW_BATCH, 0, 18, 0}},
        {"draw item shorter than 48", {16, DDI_CMD_DRAW_BATCH, 0, 32, 16, DDI_CMD_BATCH_DRAW_GEOSET, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = {12, DDI_CMD_DISABLE_CAPS, 1};
        words.insert(words.end(), c.tail.begin(), c.tail.end());
        // A sound record behind the bad one: were the walk to resume, its type would show up in
        // the list.
        words.insert(words.end(), {12, DDI_CMD_END_FRAME, 0});
        const std::vector<uint8_t> stream = Stream(words);
        // Made anew for each case, so that the count of one line is per walk.
        Testing::LogCapture log;
        const Walk walk = WalkAll(stream, uint32_t(stream.size()));
        EXPECT_EQ(DDI_ERR_UNKNOWN_RECORD, walk.error) << c.what;
        EXPECT_EQ(std::vector<uint32_t>{DDI_CMD_DISABLE_CAPS}, walk.types) << c.what;
        EXPECT_EQ(1u, log.Lines().size()) << c.what;
        EXPECT_TRUE(log.Contains("Malformed command stream")) << c.what;
    }
}

TEST(GrReader, StreamCutInsideAHeaderStops) {
    const std::vector<uint8_t> stream = Stream({12, DDI_CMD_DISABLE_CAPS, 1, 12});
    Testing::LogCapture log;
    // 14 bytes hold the first 12-byte record and half of the next length word.
    const Walk walk = WalkAll(stream, 14);
    EXPECT_EQ(DDI_ERR_UNKNOWN_RECORD, walk.error);
    EXPECT_EQ(std::vector<uint32_t>{DDI_CMD_DISABLE_CAPS}, walk.types);
    // An empty stream is a normal end, not an error.
    const Walk empty = WalkAll(stream, 0);
    EXPECT_EQ(DDI_OK, empty.error);
    EXPECT_TRUE(empty.types.empty());
}

}  // namespace
