/*
 * Checks message definitions from their tables through to the bytes they produce. Tables are first
 * validated alone, then registered in channels found by protocol number and owner, where send and
 * receive rows follow different limits. Connections then pack messages, given either as a list of
 * values or as a record, into compact wire bytes, and unpack such bytes into fixed-layout records
 * for a recorder. Registrations outlive the call that makes them, so each fixture removes its own,
 * and a channel must be released before its tables can change.
 */
#include "Net/Msg/Tests/MsgTestUtil.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

using namespace MsgTest;

namespace MsgDefTestLocal {

namespace {

// One malformed table: the words handed to the validator, the byte limit for its fields, and the
// assertion text that must come back. Matching the text shows that the intended check refused the
// table, not some other one.
struct BadDef {
    std::vector<MsgField> cmds;
    uint32_t limit;
    const char* text;
};

TEST(MsgDef, ValidationRefusesEveryMalformedField) {
    // Most sizes sit just past a bound. A blob of 513 exceeds 512; 129 elements of 1 << 2 bytes
    // make 516; 258 characters exceed 512 / 2 = 256, and being even they cannot trip the parity
    // check that 7 does (7 & 1 = 1). A string with index 2 claims 1 << 2 = 4 bytes a character
    // where 2 are needed. The 0x82B rows fail alike whether followed by 0x0, by nothing or by
    // another 0x82B, so the check must also run at the table's end.
    const BadDef cases[] = {
        {{1, 0xD}, 512, "No valid case for switch variable 'cmds[i]'"},
        {{1, 0x504}, 512, "cmdBytes <= sizeof(dword)"},
        {{1, 0x004}, 512, "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {{1, MSG_FIELD_MAKE(MSG_FIELD_BLOB, 0, 513)}, 512, "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {{1, MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, 2, 129)},
         512,
         "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)"},
        {{1, 0x6}, 512, "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)"},
        {{1, 0x82B, 0x0}, 512, "!lastFieldMaxVarBytes"},
        {{1, 0x82B}, 512, "!lastFieldMaxVarBytes"},
        {{1, 0x82B, 0x82B}, 512, "!lastFieldMaxVarBytes"},
        {{1, MSG_FIELD_MAKE(MSG_FIELD_STRING, 1, 258)},
         512,
         "strChars && (strChars <= maxFieldBytes / sizeof(wchar))"},
        {{1, MSG_FIELD_MAKE(MSG_FIELD_STRING, 1, 7)},
         512,
         "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))"},
        {{1, MSG_FIELD_MAKE(MSG_FIELD_STRING, 2, 8)},
         512,
         "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)"},
        {{1, 0x20C, 0x0, 0x20C, 0x0}, 512, "!structCmdStartBytes"},
        {{1, MSG_FIELD_MAKE(MSG_FIELD_STRUCT, 0, 129), 0x0},
         512,
         "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {{1, 0x0, 0x20C}, 512, "structItemBytes"},
        {{}, 512, "count"},
    };
    for (const BadDef& bad : cases) {
        SCOPED_TRACE(bad.text);
        EXPECT_ASSERT(MsgDefValidate(bad.cmds.data(), uint32_t(bad.cmds.size()), bad.limit), bad.text);
    }
    // The count and limit are valid here, which leaves the null table as the sole reason for the
    // assertion.
    EXPECT_ASSERT(MsgDefValidate(nullptr, 1, 512), "cmds");
}

// Validation returns an upper bound and MsgDefRecordBytes the real record size. They part only for
// a structure, so code that needs the true size must not take the bound for it.
TEST(MsgDef, BoundsCountTheStructureOnceMoreThanTheExactRecord) {
    struct Size {
        const MsgField* cmds;
        uint32_t count;
        uint32_t bound;
        uint32_t exact;
    };
    // For the structure sample the bound is 16 + 4 * 65 = 276 bytes and the exact record 16 + 4 *
    // 64 = 272. The other samples have no repeated items, so both figures agree.
    const Size sizes[] = {
        {Testing::MSG_SAMPLE_EXAMPLE_VAR, 3, 4 + 4 + 32, 4 + 4 + 32},
        {Testing::MSG_SAMPLE_EXAMPLE_STRUCT, 5, 4 + 4 + 4 + 4 + 4 * 65, 4 + 4 + 4 + 4 + 4 * 64},
        {Testing::MSG_SAMPLE_EXAMPLE_STRING, 2, 4 + 512, 4 + 512},
        {Testing::MSG_SAMPLE_EMPTY, 1, 4, 4},
    };
    for (const Size& size : sizes) {
        EXPECT_EQ(size.bound, MsgDefValidate(size.cmds, size.count, MSG_FIELD_LIMIT_LARGE)) << size.cmds[0];
        EXPECT_EQ(size.exact, MsgDefRecordBytes(size.cmds, size.count)) << size.cmds[0];
    }
}

// Removes the unowned channel of P after each test, since a leftover table would make the next
// test's ids count as repeats. Tests that register under another number or owner have to remove
// those themselves.
class MsgChannelTest : public ::testing::Test {
protected:
    // Bit 7 is clear in 0x42, which the limits test relies on when it sets that bit to get a
    // different protocol.
    static constexpr uint32_t P = 0x42;
    void TearDown() override { MsgChannelUnregister(P, nullptr); }
};

// Two registrations under one key add to the same channel, as two modules would. The tables are
// frozen while a connection holds it, and an id that is already filled is refused.
TEST_F(MsgChannelTest, ModulesShareOneChannelAndIdsMayNotRepeat) {
    static const MsgField a[] = {3, 0x0};
    static const MsgField b[] = {7};
    const MsgRecvDef rowA[] = {{a, 2, &RecordDispatch}};
    const MsgRecvDef rowB[] = {{b, 1, &RecordDispatch}};
    MsgChannelRegister(P, nullptr, nullptr, 0, rowA, 1);
    MsgChannelRegister(P, nullptr, nullptr, 0, rowB, 1);
    uint32_t maxRecord = 0;
    CMsgChannel* channel = MsgChannelAcquire(P, nullptr, &maxRecord);
    ASSERT_TRUE(channel);
    // The largest record counts, not the sum: message 3 needs 4 + 4 = 8 bytes and message 7 only
    // its 4-byte id.
    EXPECT_EQ(8u, maxRecord);
    EXPECT_TRUE(MsgChannelGetRecvMsg(channel, 3));
    EXPECT_TRUE(MsgChannelGetRecvMsg(channel, 7));
    // An unknown received id gives a null result instead of an assertion, because it comes from
    // the other end. 5 falls in the gap between the two rows, 8 lies just past the last, and
    // 0xFFFF is the largest id that two wire bytes can hold.
    EXPECT_FALSE(MsgChannelGetRecvMsg(channel, 5));
    EXPECT_FALSE(MsgChannelGetRecvMsg(channel, 8));
    EXPECT_FALSE(MsgChannelGetRecvMsg(channel, 0xFFFF));
    // Tables may not change while a connection holds the channel.
    EXPECT_ASSERT(MsgChannelRegister(P, nullptr, nullptr, 0, rowB, 1), "channel->GetRefCount() == 1");
    // With the reference gone the same call gets past the reference check and fails on the next
    // rule: id 7 already has a row.
    MsgChannelRelease(channel);
    EXPECT_ASSERT(MsgChannelRegister(P, nullptr, nullptr, 0, rowB, 1), "!dst->count");
}

TEST_F(MsgChannelTest, RowErrorsAreAssertions) {
    static const MsgField a[] = {2, 0x0};
    const MsgSendDef zero[] = {{a, 0}};
    EXPECT_ASSERT(MsgChannelRegister(P, nullptr, zero, 1, nullptr, 0), "msgs[i].count");
    const MsgRecvDef noHandler[] = {{a, 2, nullptr}};
    EXPECT_ASSERT(MsgChannelRegister(P, nullptr, nullptr, 0, noHandler, 1), "src->dispatch");
    const MsgSendDef send[] = {{a, 2}};
    // P + 1 gives a fresh channel, untouched by the two refused registrations on P.
    MsgChannelRegister(P + 1, nullptr, send, 1, nullptr, 0);
    uint32_t maxRecord;
    CMsgChannel* channel = MsgChannelAcquire(P + 1, nullptr, &maxRecord);
    EXPECT_EQ(0u, maxRecord);  // send rows do not size the receive record
    EXPECT_TRUE(MsgChannelGetSendMsg(channel, 2));
    // The send table is indexed by id, and its highest id, 2, gives it three slots. Id 1 is inside
    // but empty, so its count is zero; id 3 fails the range check, as 3 < 3 is false. Sending an
    // undefined id is the caller's error and so asserts, unlike the receive lookup.
    EXPECT_ASSERT(MsgChannelGetSendMsg(channel, 1), "sendMsg->count");
    EXPECT_ASSERT(MsgChannelGetSendMsg(channel, 3), "messageId < channel->m_sendMsgs.Count()");
    MsgChannelRelease(channel);
    MsgChannelUnregister(P + 1, nullptr);
    EXPECT_FALSE(MsgChannelAcquire(P + 1, nullptr, &maxRecord));
    EXPECT_EQ(0u, maxRecord);
}

// Without an owner a send field is held to 512 bytes while a received one may have 4096. With an
// owner it is the other way round: 513 may be sent but not received.
TEST_F(MsgChannelTest, FieldLimitsFollowOwnerAndDirection) {
    static const MsgField blob513[] = {1, MSG_FIELD_MAKE(MSG_FIELD_BLOB, 0, 513)};
    static const MsgField blob4096[] = {2, MSG_FIELD_MAKE(MSG_FIELD_BLOB, 0, 4096)};
    const MsgSendDef send513[] = {{blob513, 2}};
    const MsgRecvDef recv4096[] = {{blob4096, 2, &RecordDispatch}};
    const MsgRecvDef recv513[] = {{blob513, 2, &RecordDispatch}};
    EXPECT_ASSERT(MsgChannelRegister(P, nullptr, send513, 1, nullptr, 0),
                  "cmdBytes && (cmdBytes <= maxFieldBytes)");
    // Clears the key after the refused attempt, so that the next registration on P starts from
    // nothing.
    MsgChannelUnregister(P, nullptr);
    MsgChannelRegister(P, nullptr, nullptr, 0, recv4096, 1);
    // Owned channels mirror the limits; bit 7 of the protocol lifts them.
    int owner = 0;
    MsgChannelRegister(P, &owner, send513, 1, nullptr, 0);
    EXPECT_ASSERT(MsgChannelRegister(P + 1, &owner, nullptr, 0, recv513, 1),
                  "cmdBytes && (cmdBytes <= maxFieldBytes)");
    MsgChannelRegister(P | 0x80, nullptr, send513, 1, nullptr, 0);
    // TearDown covers only P without an owner. The owner is part of the key, so these entries need
    // the same pointer again.
    MsgChannelUnregister(P, &owner);
    MsgChannelUnregister(P + 1, &owner);
    MsgChannelUnregister(P | 0x80, nullptr);
}

TEST_F(MsgChannelTest, RecordsAbove8192BytesAreRefused) {
    // 128 items of 64 bytes, counted 129 times.
    static const MsgField big[] = {1, MSG_FIELD_MAKE(MSG_FIELD_STRUCT, 0, 128),
                                   MSG_FIELD_MAKE(MSG_FIELD_BLOB, 0, 64)};
    // Count and item size are each within their own limits; only the total is too big. The bound
    // is 4 + 4 + 129 * 64 = 8264 bytes, and even the exact record of 8200 would exceed 8192.
    const MsgRecvDef rows[] = {{big, 3, &RecordDispatch}};
    EXPECT_ASSERT(MsgChannelRegister(P, nullptr, nullptr, 0, rows, 1), "bytes <= MSG_MAX_BUFFER_SIZE");
}

// The sample tables are registered once for the whole suite, before any connection is made, and
// removed after the last test.
class MsgPackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSample(); }
    static void TearDownTestSuite() { UnregisterSample(); }
};

// The three worked examples of the format, packed by the server's end and unpacked by the
// client's, with their wire bytes and records.
TEST_F(MsgPackTest, WorkedExamplesHaveTheirGoldenBytesAndRecords) {
    PlainEnd server(MIRROR);
    PlainEnd client(nullptr);
    Recorder recorder;

    const uint32_t elements[3] = {0x11111111, 0x22222222, 0x33333333};
    // In the values form each value takes one pointer-sized slot, and an array takes two: its
    // element count, then its address.
    const uintptr_t var[] = {24, 3, uintptr_t(elements)};
    MsgConnSend(server.Conn(), var, arrsize(var));
    const std::string varWire =
        Bytes({24, 0, 3, 0}) + std::string(reinterpret_cast<const char*>(elements), 12);
    // Plain() hands over what was sent since the last call, which is why each comparison sees one
    // message alone.
    EXPECT_EQ(varWire, server.Plain());

    // Values narrow to their field's width on the wire: 0xBEEF takes two bytes, 0x7A and the item
    // count one each. In the record each of them fills four bytes again.
    const uintptr_t items[] = {25, 0xBEEF, 0x7A, 2, 0x01020304, 0x05060708};
    MsgConnSend(server.Conn(), items, arrsize(items));
    const std::string itemsWire = Bytes({25, 0, 0xEF, 0xBE, 0x7A, 2, 4, 3, 2, 1, 8, 7, 6, 5});
    EXPECT_EQ(itemsWire, server.Plain());

    // The wire carries a two-byte length and no terminator; the record has the terminator and no
    // length.
    const uintptr_t text[] = {26, uintptr_t(u"Hi!")};
    MsgConnSend(server.Conn(), text, arrsize(text));
    const std::string textWire = Bytes({26, 0, 3, 0, 'H', 0, 'i', 0, '!', 0});
    EXPECT_EQ(textWire, server.Plain());

    // All three messages arrive in one buffer with nothing between them, so the client has to find
    // each end from the definitions.
    ASSERT_TRUE(client.Feed(varWire + itemsWire + textWire, &recorder));
    ASSERT_EQ(3u, recorder.records.size());
    std::string varRecord = Le32(24) + Le32(3) + std::string(reinterpret_cast<const char*>(elements), 12);
    EXPECT_EQ(varRecord, recorder.records[0].record.substr(0, varRecord.size()));
    // The record keeps room for all eight elements, 4 + 4 + 32 = 40 bytes, though three came. The
    // comparisons therefore look at the filled front part only.
    EXPECT_EQ(40u, recorder.records[0].record.size());
    const std::string itemsRecord =
        Le32(25) + Le32(0xBEEF) + Le32(0x7A) + Le32(2) + Le32(0x01020304) + Le32(0x05060708);
    EXPECT_EQ(itemsRecord, recorder.records[1].record.substr(0, itemsRecord.size()));
    const std::string textRecord = Le32(26) + Bytes({'H', 0, 'i', 0, '!', 0, 0, 0});
    EXPECT_EQ(textRecord, recorder.records[2].record.substr(0, textRecord.size()));
}

// Packs one message from values, unpacks it, and packs the resulting record again; both routes
// must give identical bytes.
TEST_F(MsgPackTest, ValuesAndRecordFormsPackTheSameBytes) {
    PlainEnd server(MIRROR);
    const uint8_t blob4[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    const uint8_t blob8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint16_t shorts[2] = {0x1234, 0x5678};
    const uint8_t bytes[3] = {9, 8, 7};
    // Two structure items of the three allowed: {count, bytes, string} each.
    const uintptr_t structured[] = {27,
                                    0xD0D0D0D0,
                                    0x1,
                                    0x2,
                                    0x3,
                                    0x4,
                                    0x5,
                                    0x6,
                                    0x00ABCDEF,
                                    uintptr_t(blob4),
                                    2,
                                    uintptr_t(shorts),
                                    uintptr_t(u"abc"),
                                    0x7F,
                                    uintptr_t(blob8),
                                    2,
                                    3,
                                    uintptr_t(bytes),
                                    uintptr_t(u"x"),
                                    0,
                                    uintptr_t(nullptr),
                                    uintptr_t(u"")};
    MsgConnSend(server.Conn(), structured, arrsize(structured));
    const std::string wire = server.Plain();
    // 0x00ABCDEF leaves as three bytes, and the fixed-size blobs carry no length. The second item,
    // with no bytes and an empty string, is just two zero counts of two bytes each, so its null
    // pointer is acceptable.
    const std::string expected =
        Bytes({27, 0}) + Le32(0xD0D0D0D0) + Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5) + Le32(6) +
        Bytes({0xEF, 0xCD, 0xAB}) + Bytes({0xA1, 0xA2, 0xA3, 0xA4}) + Bytes({2, 0, 0x34, 0x12, 0x78, 0x56}) +
        Bytes({3, 0, 'a', 0, 'b', 0, 'c', 0}) + Bytes({0x7F}) + Bytes({1, 2, 3, 4, 5, 6, 7, 8}) + Bytes({2}) +
        Bytes({3, 0, 9, 8, 7, 1, 0, 'x', 0}) + Bytes({0, 0, 0, 0});
    EXPECT_EQ(expected, wire);

    // The same message unpacked by the client is packed again from its record form.
    PlainEnd client(nullptr);
    Recorder recorder;
    ASSERT_TRUE(client.Feed(wire, &recorder));
    ASSERT_EQ(1u, recorder.records.size());
    const std::string& record = recorder.records[0].record;
    // The record is passed at full size, unused room included. The packer goes by the counts
    // inside it, so that room must not show up in the output.
    MsgConnSendData(server.Conn(), uint32_t(record.size()), record.data());
    EXPECT_EQ(expected, server.Plain());
}

TEST_F(MsgPackTest, StructureOfNoItemsEndsTheMessage) {
    PlainEnd server(MIRROR);
    const uintptr_t none[] = {25, 7, 8, 0};
    MsgConnSend(server.Conn(), none, arrsize(none));
    const std::string wire = server.Plain();
    EXPECT_EQ(Bytes({25, 0, 7, 0, 8, 0}), wire);
    PlainEnd client(nullptr);
    Recorder recorder;
    // Message 30 follows directly, so a reader that expected item bytes after the zero count would
    // swallow its id.
    ASSERT_TRUE(client.Feed(wire + Bytes({30, 0}), &recorder));
    ASSERT_EQ(2u, recorder.records.size());
    EXPECT_EQ(Le32(25) + Le32(7) + Le32(8) + Le32(0), recorder.records[0].record.substr(0, 16));
    EXPECT_EQ(Le32(30), recorder.records[1].record);
}

TEST_F(MsgPackTest, EmptyMessagePacksToItsId) {
    PlainEnd client(nullptr);
    const uintptr_t empty[] = {5};
    MsgConnSend(client.Conn(), empty, 1);
    EXPECT_EQ(Bytes({5, 0}), client.Plain());
    // In record form the id is a full 32-bit word, yet it still leaves as two bytes.
    const uint32_t record = 5;
    MsgConnSendData(client.Conn(), 4, &record);
    EXPECT_EQ(Bytes({5, 0}), client.Plain());
}

// Breaking a definition while sending is a programming error and stops at an assertion; bad
// received data only fails the connection.
TEST_F(MsgPackTest, SendingOutsideTheDefinitionIsAnAssertion) {
    const uint32_t arrayOf9[9] = {};
    struct Case {
        std::vector<uintptr_t> values;
        const char* text;
    };
    // The string has 32 characters where the limit of 32 includes the terminator, so 32 < 32
    // fails. The array has 9 elements for 8 places. The MsgDefErr rows have too few or too many
    // values: {4, 1, 1, 5} announces one item but ends partway through it.
    const Case cases[] = {
        {{2, 1, 2, uintptr_t(arrayOf9), uintptr_t(u"01234567890123456789012345678901")},
         "strLen < MSG_FIELD_COUNT_GET(*cmd)"},
        {{3, 9, uintptr_t(arrayOf9), 1, 2, 3}, "*msg <= MSG_FIELD_COUNT_GET(*cmd)"},
        {{4, 1, 17}, "structCount <= MSG_FIELD_COUNT_GET(*cmd)"},
        {{1}, "MsgDefErr: 1"},
        {{1, 2, 3}, "MsgDefErr: 1"},
        {{4, 1, 1, 5}, "MsgDefErr: 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new connection for each case keeps a half-packed message from reaching the next one.
        PlainEnd client(nullptr);
        EXPECT_ASSERT(MsgConnSend(client.Conn(), c.values.data(), uint32_t(c.values.size())), c.text);
    }
    PlainEnd client(nullptr);
    const uintptr_t full[] = {2, 1, 2, uintptr_t(arrayOf9), uintptr_t(u"0123456789012345678901234567890")};
    MsgConnSend(client.Conn(), full, arrsize(full));  // 31 characters of at most 32 with terminator
    const uintptr_t eight[] = {3, 8, uintptr_t(arrayOf9), 1, 2, 3};
    MsgConnSend(client.Conn(), eight, arrsize(eight));
    // Message 2 takes 77 bytes: id, two small values, an 8-byte blob, a length and 31 two-byte
    // characters. Message 3 takes 48: id, count, eight 4-byte elements and 12 bytes of trailing
    // values.
    EXPECT_EQ(2 + 2 + 1 + 8 + 2 + 62 + 2 + 2 + 32 + 12, client.Plain().size());

    // Record form of message 3: id, count, room for eight elements, then 12 bytes. The count at
    // offset 4 is next set to 9, one more than the room holds.
    uint8_t record[4 + 4 + 32 + 12] = {3};
    const uint32_t nine = 9;
    std::memcpy(record + 4, &nine, 4);
    EXPECT_ASSERT(MsgConnSendData(client.Conn(), sizeof(record), record), "varBytes <= maxVarBytes");
    // The count is still 9, yet the size error is reported, so the record's length is checked
    // before its contents.
    EXPECT_ASSERT(MsgConnSendData(client.Conn(), sizeof(record) - 1, record), "MsgDefErr: 3");
    EXPECT_ASSERT(MsgConnSend(nullptr, full, 1), "mc");
    EXPECT_ASSERT(MsgConnSend(client.Conn(), nullptr, 1), "msg");
    EXPECT_ASSERT(MsgConnSend(client.Conn(), full, 0), "count");
    EXPECT_ASSERT(MsgConnSendData(client.Conn(), 3, record), "bytes >= sizeof(dword)");
    const uintptr_t unknown[] = {9};
    EXPECT_ASSERT(MsgConnSend(client.Conn(), unknown, 1), "messageId < channel->m_sendMsgs.Count()");
}

// Range checks on received values fail the connection for good.
TEST_F(MsgPackTest, ReceivedValuesAtTheLimitPassAndOneBeyondFails) {
    struct Case {
        std::string plain;
        bool ok;
    };
    std::string string255;
    for (int k = 0; k < 255; ++k)
        string255 += "z";
    // Turns ASCII into little-endian two-byte characters by adding a zero byte after each.
    auto wide = [](const std::string& s) {
        std::string out;
        // The braces matter: std::string{c, 0} is the two characters c and zero, while parentheses
        // would mean c copies of a zero character.
        for (char c : s)
            out += std::string{c, 0};
        return out;
    };
    // Limits come in pairs, the last accepted value and the first refused: 255 and 256 characters
    // (the terminator needs the 256th place), 8 and 9 elements, 64 and 65 items. The refused
    // messages carry all their bytes, so it is the count that fails them, not missing data. The
    // last two rows are ids the client has no definition for.
    const Case cases[] = {
        {Bytes({26, 0}) + Le16(255) + wide(string255), true},
        {Bytes({26, 0}) + Le16(256) + wide(string255 + "z"), false},
        {Bytes({24, 0}) + Le16(8) + std::string(32, 'q'), true},
        {Bytes({24, 0}) + Le16(9) + std::string(36, 'q'), false},
        {Bytes({25, 0, 1, 0, 2}) + Bytes({64}) + std::string(256, 'i'), true},
        {Bytes({25, 0, 1, 0, 2}) + Bytes({65}) + std::string(260, 'i'), false},
        {Bytes({31, 0}), false},
        {Bytes({0xFF, 0xFF}), false},
    };
    for (const Case& c : cases) {
        PlainEnd client(nullptr);
        Recorder recorder;
        EXPECT_EQ(c.ok, client.Feed(c.plain, &recorder)) << c.plain.substr(0, 2);
        // A refused message must not reach the recorder, not even in part.
        EXPECT_EQ(c.ok ? 1u : 0u, recorder.records.size());
        // Receiving stays off.
        EXPECT_EQ(c.ok, client.Feed(Bytes({30, 0}), &recorder));
    }
    PlainEnd client(nullptr);
    Recorder recorder;
    ASSERT_TRUE(client.Feed(Bytes({26, 0}) + Le16(255) + wide(string255), &recorder));
    // The longest string fills its room exactly: 255 * 2 = 510 bytes and a 2-byte terminator make
    // the 512 after the id.
    const std::string& record = recorder.records[0].record;
    EXPECT_EQ(wide(string255) + Bytes({0, 0}), record.substr(4, 512));
}

}  // namespace

}  // namespace MsgDefTestLocal
