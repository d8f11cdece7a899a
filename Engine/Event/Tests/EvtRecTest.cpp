/*
 * Checks the recording of events and its way back. Append packs each event into a stream as one id
 * byte with the source in its top bit, a 16-bit size for ids without a fixed one, and the payload.
 * The stream is either saved whole behind an 8-byte header or flushed piecewise to a receiver, and
 * the read functions walk the same bytes with a cursor. Fixed sizes are not stored, so writer and
 * reader depend on the same size table; the build id in the header guards that.
 */
#include "Engine/Event/EvtRec.h"

#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Joins the used part of all nodes, so the tests compare the record bytes without regard to where
// a node ends.
std::vector<uint8_t> StreamBytes(const EvtRecStream& stream) {
    std::vector<uint8_t> bytes;
    for (EvtRecNode* node = stream.nodes.Head(); node; node = stream.nodes.Next(node))
        bytes.insert(bytes.end(), node->Data(), node->Data() + node->used);
    return bytes;
}

std::vector<uint8_t> Header(uint32_t buildId) {
    uint8_t header[EVT_REC_HEADER_BYTES];
    EvtRecWriteHeader(header, buildId);
    return std::vector<uint8_t>(header, header + sizeof(header));
}

TEST(EvtRecTest, SizeTableGivesEachIdItsPayloadBytes) {
    // Marks ids whose size is stored in the record. It differs from 0, which means a fixed size of
    // nothing.
    const uint32_t VAR = EVT_REC_VARIABLE;
    const uint32_t expected[EVENT_IDS] = {
        4, 4,  4,  12, VAR, 4,  0, 16, 0,  0,  8, 4,   4,   16, 8, 8, VAR, 0, VAR, 12, 12, VAR, 0, 12, VAR,
        4, 12, 12, 0,  24,  24, 0, 24, 24, 24, 8, VAR, VAR, 8,  0, 8, 0,   8, 0,   20, 20, 20,  4, 8};
    for (uint32_t id = 0; id < EVENT_IDS; ++id)
        EXPECT_EQ(expected[id], EvtRecSizeOf(id)) << "event " << id;
    // The table has one element per id, so the count itself is the first index out of range and
    // must assert.
    EXPECT_ASSERT(EvtRecSizeOf(EVENT_IDS), "id < arrsize(s_sizeof)");
}

TEST(EvtRecTest, RecordIsIdByteThenSizeOnlyForVariableIdsThenPayload) {
    EvtRecStream stream;
    const uint32_t ms = 0x11223344;
    ASSERT_EQ(1u, EvtRecAppend(&stream, EVENT_TICK, 4, &ms, true));
    const uint8_t posted[3] = {7, 8, 9};
    ASSERT_EQ(1u, EvtRecAppend(&stream, EVENT_POSTED, 3, posted, false));
    // The on-screen keyboard's text has a size of its own, so any text can be recorded.
    const char16_t text[] = u"typed";
    const uint8_t head[8] = {};
    // Eight header bytes and six UTF-16 units, the terminator included: 8 + 12 = 20, which is the
    // size expected in the record.
    std::vector<uint8_t> osk(head, head + 8);
    osk.insert(osk.end(), reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text + 6));
    ASSERT_EQ(1u, EvtRecAppend(&stream, EVENT_OSK_TEXT, uint32_t(osk.size()), osk.data(), true));
    ASSERT_EQ(1u, EvtRecAppend(&stream, EVENT_QUIT, 0, nullptr, true));

    // 0x81 is id 1 with the source bit 0x80, followed by the value with its lowest byte first and
    // no size. 0x24 has no source bit and stores its size as 3, 0. 0xA5 is 0x25 with the bit set
    // and size 20, 0.
    std::vector<uint8_t> expected = {0x81, 0x44, 0x33, 0x22, 0x11, 0x24, 3, 0, 7, 8, 9, 0xA5, 20, 0};
    expected.insert(expected.end(), osk.begin(), osk.end());
    expected.push_back(0x86);
    EXPECT_EQ(expected, StreamBytes(stream));
    EXPECT_EQ(expected.size(), stream.total);
    EvtRecDestroy(&stream);
}

TEST(EvtRecTest, AppendChecksIdAndFixedSize) {
    EvtRecStream stream;
    const uint8_t payload[16] = {};
    // A fixed-size record stores no length, so a wrong byte count here would shift everything a
    // reader finds after it.
    EXPECT_ASSERT(EvtRecAppend(&stream, EVENT_TICK, 8, payload, true),
                  "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    EXPECT_ASSERT(EvtRecAppend(&stream, EVENT_IDS, 0, nullptr, true), "id < arrsize(s_sizeof)");
    EvtRecDestroy(&stream);
}

TEST(EvtRecTest, AppendBeyondTheLimitIsRefused) {
    EvtRecStream stream;
    EvtRecSetLimit(&stream, 10);
    const uint32_t ms = 1;
    EXPECT_EQ(1u, EvtRecAppend(&stream, EVENT_TICK, 4, &ms, true));  // 5 bytes
    EXPECT_EQ(1u, EvtRecAppend(&stream, EVENT_TICK, 4, &ms, true));  // 10 bytes
    // Reaching the limit exactly is allowed, but even the single byte of this record would make
    // 11. A refused record leaves the total as it was.
    EXPECT_EQ(0u, EvtRecAppend(&stream, EVENT_QUIT, 0, nullptr, true));
    EXPECT_EQ(10u, stream.total);
    EvtRecDestroy(&stream);
}

TEST(EvtRecTest, FileWithoutEventsHoldsOnlyTheHeader) {
    Testing::TempDir dir;
    EvtRecStream stream;
    EXPECT_EQ(1u, EvtRecSaveFile(&stream, Testing::Wide(dir.File("empty.rec")).c_str()));
    const std::string file = dir.Read("empty.rec");
    // Four letters of signature and four bytes of build id, even if nothing was recorded.
    ASSERT_EQ(8u, file.size());
    EXPECT_EQ("rtve", file.substr(0, 4));
    uint32_t build;
    memcpy(&build, file.data() + 4, 4);
    EXPECT_EQ(AppGetBuildId(), build);
}

TEST(EvtRecTest, SavedFileReadsBackRecordByRecord) {
    Testing::TempDir dir;
    EvtRecStream stream;
    std::vector<uint8_t> big(9000, 0x3C);
    const uint32_t ms = 33;
    EvtRecAppend(&stream, EVENT_TICK, 4, &ms, true);
    EvtRecAppend(&stream, EVENT_POSTED, uint32_t(big.size()), big.data(), true);  // a second node
    EvtRecAppend(&stream, EVENT_FOCUS_LOST, 0, nullptr, false);
    const std::u16string path = Testing::Wide(dir.File("three.rec"));
    ASSERT_EQ(1u, EvtRecSaveFile(&stream, path.c_str()));
    EvtRecDestroy(&stream);

    const std::string file = dir.Read("three.rec");
    const auto* cursor = reinterpret_cast<const uint8_t*>(file.data());
    const uint8_t* end = cursor + file.size();
    uint32_t build = 0;
    // The header must be read first, because it moves the cursor to the first record.
    ASSERT_EQ(1u, EvtRecReadHeader(&cursor, end, &build));
    uint32_t id;
    uint32_t bytes;
    bool source;
    const void* payload = EvtRecReadRecord(&cursor, end, &id, &bytes, &source);
    ASSERT_NE(nullptr, payload);
    EXPECT_EQ(EVENT_TICK, id);
    EXPECT_TRUE(source);
    EXPECT_EQ(0, memcmp(payload, &ms, 4));
    payload = EvtRecReadRecord(&cursor, end, &id, &bytes, &source);
    ASSERT_NE(nullptr, payload);
    EXPECT_EQ(EVENT_POSTED, id);
    EXPECT_EQ(9000u, bytes);
    payload = EvtRecReadRecord(&cursor, end, &id, &bytes, &source);
    // A record without payload still gives a non-null pointer. Null is kept for the end of the
    // data, so callers must test the pointer and not the byte count.
    ASSERT_NE(nullptr, payload);
    EXPECT_EQ(EVENT_FOCUS_LOST, id);
    EXPECT_EQ(0u, bytes);
    EXPECT_FALSE(source);
    EXPECT_EQ(nullptr, EvtRecReadRecord(&cursor, end, &id, &bytes, &source));
}

TEST(EvtRecTest, DamagedAndCutRecordsEndTheRead) {
    Testing::LogCapture log;
    uint32_t id;
    uint32_t bytes;
    bool source;
    // The size table covers ids 0 to 48, so 49 is the first one unknown. Without a size the next
    // record cannot be found, and the read ends with a log line.
    const uint8_t badId[] = {49};
    const uint8_t* cursor = badId;
    EXPECT_EQ(nullptr, EvtRecReadRecord(&cursor, badId + 1, &id, &bytes, &source));
    EXPECT_TRUE(log.Contains("Event log file invalid"));
    // The size field promises 5 bytes but only 2 follow. Each shorter length is tried as well,
    // from nothing at all to a cut in the middle of the payload.
    const uint8_t cut[] = {EVENT_POSTED, 5, 0, 1, 2};
    for (uint32_t length = 0; length < sizeof(cut); ++length) {
        cursor = cut;
        EXPECT_EQ(nullptr, EvtRecReadRecord(&cursor, cut + length, &id, &bytes, &source));
        // The cursor stays in front of the cut record, so the caller can try again from there once
        // more bytes have arrived.
        EXPECT_EQ(cut, cursor);
    }
    // The last letter of the signature is wrong; the length is right.
    const uint8_t header[] = {'r', 't', 'v', 'x', 1, 0, 0, 0};
    cursor = header;
    uint32_t build;
    EXPECT_EQ(0u, EvtRecReadHeader(&cursor, header + 8, &build));
    EXPECT_EQ(0u, EvtRecReadHeader(&cursor, header + 7, &build));
    EXPECT_ASSERT(EvtRecReadHeader(&cursor, header + 8, nullptr), "buildId");
}

// Keeps each Write as a separate element, so a test can see what was sent together and not only
// the joined bytes.
class Collector : public EvtStreamSource {
public:
    void Write(uint32_t bytes, const void* data) override {
        const auto* p = static_cast<const uint8_t*>(data);
        writes.emplace_back(p, p + bytes);
    }
    std::vector<std::vector<uint8_t>> writes;
};

TEST(EvtRecTest, RecorderGetsTheHeaderOnceThenEachPumpsRecords) {
    EvtRecStream stream;
    Collector recorder;
    const uint32_t ms = 5;
    EvtRecAppend(&stream, EVENT_TICK, 4, &ms, true);
    EvtRecFlush(&stream, &recorder);
    EvtRecAppend(&stream, EVENT_FOCUS_GAINED, 0, nullptr, true);
    EvtRecFlush(&stream, &recorder);
    EvtRecFlush(&stream, &recorder);
    // Three flushes and three writes: the first flush sends the header and then its record, the
    // second only its record, and the third finds nothing and writes nothing.
    ASSERT_EQ(3u, recorder.writes.size());
    EXPECT_EQ(Header(AppGetBuildId()), recorder.writes[0]);
    EXPECT_EQ((std::vector<uint8_t>{0x81, 5, 0, 0, 0}), recorder.writes[1]);
    // 0xA7 is the id 0x27 with the source bit; with no payload that is the entire write.
    EXPECT_EQ((std::vector<uint8_t>{0xA7}), recorder.writes[2]);
    // One empty node stays for the next pump.
    ASSERT_NE(nullptr, stream.nodes.Head());
    EXPECT_EQ(stream.nodes.Head(), stream.nodes.Tail());
    EXPECT_EQ(0u, stream.nodes.Head()->used);
    EvtRecDestroy(&stream);
}

TEST(EvtRecTest, PlaybackFailuresAreLogged) {
    Testing::TempDir dir;
    dir.Write("bad.rec", "not a record file");
    // The length is given because the build id may contain zero bytes, at which a string built
    // from the pointer alone would end.
    std::string wrongBuild(reinterpret_cast<const char*>(Header(AppGetBuildId() + 1).data()), 8);
    dir.Write("old.rec", wrongBuild);
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"missing.rec", "Failed to open playback file '" + dir.File("missing.rec") + "'"},
        {"bad.rec", "Invalid playback file '" + dir.File("bad.rec") + "'"},
        {"old.rec", "Incorrect build id for playback file '" + dir.File("old.rec") + "': found " +
                        std::to_string(AppGetBuildId() + 1) + ", expected " +
                        std::to_string(AppGetBuildId())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Created before the reader, so a message is caught whether it comes from the constructor
        // or from Attach. Exactly one line is expected: a failure must not set off further
        // messages.
        Testing::LogCapture log;
        EvtPlaybackReader reader(Testing::Wide(dir.File(c.file)).c_str());
        reader.Attach(nullptr);
        ASSERT_EQ(1u, log.Lines().size());
        EXPECT_EQ(c.message, log.Lines()[0].text);
        EXPECT_EQ(LOG_ERROR, log.Lines()[0].severity);
        // After a failed start the reader has nothing to feed and says so, instead of asserting.
        EXPECT_FALSE(reader.Feed());
    }
}

}  // namespace
