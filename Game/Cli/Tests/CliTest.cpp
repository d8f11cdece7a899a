/*
 * Exercises how message records are built, sent and read, on a harness that plays the other end of
 * the link. The fixture gives the harness a small set of send and receive rows; tests build a
 * CCliRecord, send it on a harness connection and compare what Sent() reports, or push a message
 * the other way with Deliver(). One send row, s_completed, is shared mutable state that a test
 * fills in after registration. The remaining tests need no connection: they run the field readers
 * and value checks on local data and a frame sink.
 */
#include "Game/Cli/Cli.h"
#include "Game/Net/Cli/Gc.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t CLI_TEST_PROTOCOL = 0x72;

// Field words that a start-up initialiser copies in after the rows are registered; the channel
// keeps the rows by reference, so the copied words are the ones in force.
MsgField s_completed[] = {952, 0, 0};

// In a record each scalar takes a whole word, the byte included: 4 (id) + 4 + 16 (eight
// characters) + 4 = 28 bytes.
const MsgField kCliTestOrder[] = {950, MSG_DWORD, MsgWstr(8), MSG_BYTE};
const MsgField kCliTestBare[] = {951};
const MsgField kCliTestNothingToDo[] = {960, MSG_DWORD};

const MsgSendDef kCliTestSend[] = {
    {kCliTestOrder, arrsize(kCliTestOrder)},
    {kCliTestBare, arrsize(kCliTestBare)},
    {s_completed, arrsize(s_completed)},
};
const MsgRecvDef kCliTestRecv[] = {{kCliTestNothingToDo, arrsize(kCliTestNothingToDo), CliMsgIgnore}};

uint32_t Word(const std::vector<uint8_t>& record, size_t offset) {
    uint32_t value = 0;
    // Copies because the offset need not be aligned for a uint32_t; the caller must keep offset +
    // 4 within the record.
    std::memcpy(&value, record.data() + offset, 4);
    return value;
}

class CliTest : public ::testing::Test {
protected:
    // Runs once for the suite, not before each test, so words filled in by a test stay set for the
    // tests after it.
    static void SetUpTestSuite() {
        // Completed after the registration of the harness's channel below.
        s_completed[1] = 0;
        s_completed[2] = 0;
    }

    Testing::CCliMsgHarness harness{CLI_TEST_PROTOCOL, kCliTestSend, arrsize(kCliTestSend), kCliTestRecv,
                                    arrsize(kCliTestRecv)};
};

}  // namespace

TEST_F(CliTest, RecordLeavesWithStringsAtFullCapacity) {
    CCliRecord record(950);
    // Fifteen characters go into a field of eight, and the byte field is written with Dword
    // because it fills a word.
    record.Dword(0x01020304).Wide(u"a name too long", 8).Dword(7);
    ASSERT_EQ(MsgDefRecordBytes(kCliTestOrder, arrsize(kCliTestOrder)), record.Size());
    record.SendOn(harness.Conn());
    CCliRecord(951).SendOn(harness.Conn());
    EXPECT_EQ(4u, CCliRecord(951).Size());

    const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(950u, sent[0].id);
    // Byte-for-byte equality holds because the text fills its field and 7 fits in the byte that
    // travels.
    EXPECT_EQ(std::vector<uint8_t>(record.Data(), record.Data() + record.Size()), sent[0].record);
    // Offset 8 skips the id and the first dword; the 16 bytes are seven characters and the
    // terminator that the cut text still gets.
    EXPECT_EQ(0, std::memcmp(u"a name ", sent[0].record.data() + 8, 16));
    EXPECT_EQ(951u, sent[1].id);
    EXPECT_EQ(4u, sent[1].record.size());
}

// Nothing leaves before the key reply, without a game connection or on no connection at all,
// and none of them fails.
TEST_F(CliTest, SendsWithoutAKeyedLinkAreDropped) {
    CCliRecord record(950);
    record.Dword(1).Wide(u"x", 8).Dword(2);
    record.SendOn(harness.UnkeyedConn());
    EXPECT_EQ(0u, harness.UnkeyedBytesAfterPublicValue());
    // Checked first, so that Send() below really runs without a game connection.
    ASSERT_EQ(nullptr, GcGetGameConn());
    record.Send();
    record.SendOn(nullptr);
    EXPECT_TRUE(harness.Sent().empty());
    // Three bytes cannot hold the four-byte id that starts every record.
    EXPECT_ASSERT(CliSendMsgOn(harness.Conn(), 3, record.Data()), "bytes >= 4");
}

TEST_F(CliTest, CompletedDefinitionIsTheOneInForce) {
    // The harness already holds the row at this point; only the words behind its pointer change.
    s_completed[1] = MSG_WORD;
    s_completed[2] = MSG_BYTE;
    CCliRecord record(952);
    record.Dword(0x12345678).Dword(0xABCD);
    record.SendOn(harness.Conn());
    const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    // Sixteen and eight bits travel: what the completed words say.
    EXPECT_EQ(0x5678u, Word(sent[0].record, 4));
    // The low byte of 0xABCD; it sits at offset 8 because the 16-bit field before it is widened
    // back to a word.
    EXPECT_EQ(0xCDu, Word(sent[0].record, 8));
}

TEST_F(CliTest, SharedHandlerAnswersAndUnknownIdsEndTheLink) {
    EXPECT_TRUE(harness.Deliver({960, 5}));
    // Null for both arguments shows that the handler reads neither the record nor its context.
    EXPECT_TRUE(CliMsgIgnore(nullptr, nullptr));
    // The explicit length keeps the zero bytes, at which a plain literal would end; 00 04 in
    // little-endian order is 0x0400, an id without a receive row.
    EXPECT_FALSE(harness.DeliverPacked(std::string("\x00\x04\x00\x00", 4)));  // id 1024
}

TEST(CliRecordTest, ReceivedFieldsAreReadWithinTheirCapacity) {
    uint8_t record[4 + 8 * 2];
    const uint32_t id = 381;
    std::memcpy(record, &id, 4);
    const char16_t full[8] = {u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h'};  // no terminator
    std::memcpy(record + 4, full, sizeof(full));
    char16_t dst[20];
    // The field's capacity bounds the read, since no terminator stops it; the returned 8 leaves
    // out the one added to dst.
    EXPECT_EQ(8u, CliMsgWide(record, 4, 8, dst, 20));
    EXPECT_EQ(std::u16string(u"abcdefgh"), dst);
    // Room for four gives three characters and the terminator.
    EXPECT_EQ(3u, CliMsgWide(record, 4, 8, dst, 4));
    EXPECT_EQ(std::u16string(u"abc"), dst);
    EXPECT_EQ(381u, CliMsgId(record));

    Testing::LogCapture log;
    EXPECT_TRUE(CliMsgBad(record, "map id out of range"));
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(2, log.Lines()[0].severity);
    EXPECT_EQ("Game message 381 rejected: map id out of range", log.Lines()[0].text);
}

TEST(CliRecordTest, NonFiniteValuesFailButTheNoPointMarkPasses) {
    const float inf = INFINITY, nan = NAN;
    // The no-point mark is positive infinity in both coordinates, and passes only where the caller
    // allows it; one infinite coordinate, negative infinities or a NaN fail even then.
    const struct {
        float x, y;
        bool noPointAllowed, ok;
    } cases[] = {
        {1.5f, -2.0f, false, true}, {nan, 0, true, false},     {0, nan, true, false},
        {inf, 0, true, false},      {0, -inf, true, false},    {inf, inf, true, true},
        {inf, inf, false, false},   {-inf, -inf, true, false}, {inf, nan, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, CliMsgPointOk(c.x, c.y, c.noPointAllowed))
            << c.x << " " << c.y << " " << c.noPointAllowed;
    EXPECT_TRUE(CliMsgFloatOk(0.0f));
    EXPECT_FALSE(CliMsgFloatOk(nan));
    EXPECT_FALSE(CliMsgFloatOk(-inf));
}

// A broadcast reaches the frames registered for its id only.
TEST(CliFrameSinkTest, BroadcastReachesRegisteredFramesOnly) {
    Testing::CFrameMsgSink sink;
    sink.Listen(0x10000029, 2);
    const uint32_t payload[2] = {11, 22};
    FrameBroadcastMsg(0x1000002A, payload, nullptr);
    EXPECT_TRUE(sink.Heard().empty());
    FrameBroadcastMsg(0x10000029, payload, nullptr);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{11, 22}), sink.Heard()[0].words);
    // After Forget the same broadcast adds nothing, so the count below stays at the one message
    // heard before.
    sink.Forget(0x10000029);
    FrameBroadcastMsg(0x10000029, payload, nullptr);
    EXPECT_EQ(1u, sink.Heard().size());
}
