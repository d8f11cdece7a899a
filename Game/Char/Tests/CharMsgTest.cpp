// The character send table against the loopback peer: every row is sent with its own values and
// the peer's unpacked record is compared with what the row must carry.
#include "Base/Os/Assert.h"
#include "Game/Char/CharMsg.h"
#include "Game/Cli/Cli.h"
#include "Testing/CliHarness.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace CharMsgTestLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x73;

// An expected record: the id, then each field as the peer unpacks it. The room after a string's
// terminator and after a list's elements is left as the peer's buffer had it, so it is not
// compared.
struct Rec {
    // The id takes four bytes at the front, as any other word of the unpacked record.
    explicit Rec(uint32_t id) { D(id); }
    // bytes and care grow together, one entry each. Masked relies on that when it looks up a
    // byte's mark by its position.
    void Put(uint8_t b, bool compared = true) {
        bytes.push_back(b);
        care.push_back(compared);
    }
    // Adds four bytes, the lowest first. A field that is narrower on the wire still fills a whole
    // word in the record, so a value cut to one byte is expected as D(0xD4).
    Rec& D(uint32_t v, bool compared = true) {
        for (uint32_t i = 0; i < 4; ++i)
            Put(uint8_t(v >> (8 * i)), compared);
        return *this;
    }
    Rec& F(float f) { return D(std::bit_cast<uint32_t>(f)); }
    // Adds room for chars characters, two bytes each. The terminator counts as compared because
    // the test is i <= text.size(): for "Name" in a room of 122, five characters are compared and
    // 117 are not. Text longer than the room is cut here and then has no terminator.
    Rec& S(const std::u16string& text, uint32_t chars) {
        for (uint32_t i = 0; i < chars; ++i) {
            const char16_t c = i < text.size() ? text[i] : 0;
            Put(uint8_t(c), i <= text.size());
            Put(uint8_t(c >> 8), i <= text.size());
        }
        return *this;
    }
    // Adds the count, then max words whatever the count is, so {1, 2} with room for 4 takes 20
    // bytes. The count is written uncut, so callers must keep values within max.
    Rec& L(const std::vector<uint32_t>& values, uint32_t max) {
        D(uint32_t(values.size()));
        for (uint32_t i = 0; i < max; ++i)
            D(i < values.size() ? values[i] : 0, i < values.size());
        return *this;
    }
    // Like L, but with one byte for each element. No padding follows; the rooms used here, 16 and
    // 256, are multiples of four, so the next field starts on a word.
    Rec& BL(const std::vector<uint8_t>& values, uint32_t max) {
        D(uint32_t(values.size()));
        for (uint32_t i = 0; i < max; ++i)
            Put(i < values.size() ? values[i] : 0, i < values.size());
        return *this;
    }
    // The record with the bytes not compared taken from the other.
    std::vector<uint8_t> Masked(const std::vector<uint8_t>& other) const {
        // The result keeps this record's own length, so a record that is too short or too long
        // still differs in the comparison. The loop stops at the shorter of the two.
        std::vector<uint8_t> out = bytes;
        for (size_t i = 0; i < out.size() && i < other.size(); ++i)
            if (!care[i])
                out[i] = other[i];
        return out;
    }
    std::vector<uint8_t> bytes;
    std::vector<bool> care;
};

struct Case {
    const char* what;
    // Kept as a function so that Check can run it under its trace and look at the peer straight
    // after. The lambdas may refer to the test's local arrays, since they run before the test
    // returns.
    std::function<void()> send;
    Rec expected;
};

class CharMsgTest : public ::testing::Test {
protected:
    // The send functions take no connection, so the one set here decides where they go. It is
    // taken back in TearDown, before the harness that owns it is destroyed.
    void SetUp() override { CharMsgSetConn(harness.Conn()); }
    void TearDown() override { CharMsgSetConn(nullptr); }

    // Sends the case and compares the one message that the peer got.
    void Check(const Case& c) {
        SCOPED_TRACE(c.what);
        c.send();
        // Each case asks for exactly one message, so one that was sent twice, or left over from an
        // earlier case, fails here.
        const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
        // Guards the use of sent[0]. A failed assertion leaves just this function, so a loop over
        // cases goes on with the next one.
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.expected.Masked(sent[0].record), sent[0].record);
        // Collects the ids that got through, for the check at the end of the round trip that no
        // row was left out.
        seen.insert(sent[0].id);
        EXPECT_FALSE(harness.Failed());
    }

    // Fetches the table while the fixture is being built. Members are initialised in the order
    // they are declared, so this one has to stay above harness, which takes its rows and count
    // from here.
    struct Rows {
        Rows() { rows = CharMsgSendRows(&count); }
        const MsgSendDef* rows;
        uint32_t count;
    } table;
    Testing::CCliMsgHarness harness{PROTOCOL, table.rows, table.count, nullptr, 0};
    std::set<uint32_t> seen;
};

// The fourth member is set to 0 and never travels: the expected records hold x, y and the plane.
AgentPosition Pos(float x, float y, uint32_t plane) {
    return AgentPosition{x, y, plane, 0};
}

// A word whose every byte differs from the narrower fields' cuts.
constexpr uint32_t V = 0xA1B2C3D4;

TEST_F(CharMsgTest, TableHoldsTheEightySixRowsInIdOrder) {
    // The ids 14 to 98 without 45 are 84, and 192 and 193 make it 86.
    ASSERT_EQ(86u, table.count);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < table.count; ++i)
        ids.push_back(table.rows[i].cmds[0]);
    std::vector<uint32_t> want;
    for (uint32_t id = 14; id <= 98; ++id)
        if (id != 45)
            want.push_back(id);
    want.push_back(192);
    want.push_back(193);
    EXPECT_EQ(want, ids);
    // Spot words of the notation: an agent id, a position, a wide string, a word list, a byte list.
    EXPECT_EQ(0x10u, table.rows[0].cmds[1]);
    // Row 0 is id 14 and id 45 has no row, so from 46 to 98 the index is the id less 15; below 45
    // it would be the id less 14. The assertion on the id catches a shift of the rows.
    const MsgField* r61 = table.rows[61 - 15].cmds;
    ASSERT_EQ(61u, r61[0]);
    // The word 0x12 stands for two floats, so a position is 0x12 followed by a 0x404 for its
    // plane.
    EXPECT_EQ((std::vector<uint32_t>{0x12, 0x404, 0x12, 0x404}), std::vector<uint32_t>(r61 + 1, r61 + 5));
    const MsgField* r54 = table.rows[54 - 15].cmds;
    // The high byte of a string word is the room with the terminator included, so 32 carries 31
    // characters and 6 carries 5.
    EXPECT_EQ((std::vector<uint32_t>{54, 0x404, 32 * 256 + 0x17, 6 * 256 + 0x17}),
              std::vector<uint32_t>(r54, r54 + 4));
    const MsgField* r77 = table.rows[77 - 15].cmds;
    // A list takes two words of the row, with the element room in the high byte of the first, 16
    // here.
    EXPECT_EQ((std::vector<uint32_t>{77, 0x104, 0x404, 16 * 256 + 0x2B, 6, 16 * 256 + 0x0B, 6}),
              std::vector<uint32_t>(r77, r77 + 7));
}

// Sends each operation once with values too wide for the narrower fields, so that a cut in the
// wrong place shows, then the rows that have no operation, and last compares the ids seen with the
// table.
TEST_F(CharMsgTest, EveryRowRoundTripsThroughThePeer) {
    const float dir[2] = {0.25f, -0.75f};
    // Message 56 cuts these words: all go out as their low byte except the sixth, V + 5, which
    // keeps 16 bits and arrives as 0xC3D9. The seventh arrives as 0xDA.
    const uint32_t design[7] = {V, V + 1, V + 2, V + 3, V + 4, V + 5, V + 6};
    const std::u16string longName(40, u'g');
    const uint8_t prefs[5] = {9, 8, 7, 6, 5};
    const uint32_t attribs[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const uint32_t levels[20] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    const uint32_t skills[10] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
    const uint32_t items[3] = {0x1001, 0x1002, 0x1003};
    // The first quantity is wider than the byte it travels in, so 0x105 must arrive as 5.
    const uint32_t quantities[3] = {0x105, 2, 3};
    // A knot is packed into one word, its first number in the low half and its second in the high
    // half, both cut to 16 bits. {-2, 3} gives 0x0003FFFE and {0x12345, -1} gives 0xFFFF2345.
    const CharMsgKnot knots[3] = {{-2, 3}, {0x12345, -1}, {7, 0}};
    // Message 16 is called with 20 attributes and levels and sends the first 16 of both, without
    // asserting.
    const std::vector<uint32_t> first16(attribs, attribs + 16);
    const std::vector<uint32_t> levels16(levels, levels + 16);

    // V is expected whole in a full word, as 0xC3D4 in 16 bits and as 0xD4 in a byte. A cut isn't
    // a test for nonzero: 0x100 in message 63 arrives as 0, while 7 in message 76 is a true flag
    // and arrives as 1. A transaction without any quantities goes out as 74; one with either
    // quantity list goes out as 77, with a 1 for each item of the list that has none.
    const Case cases[] = {
        {"14", [] { CharMsgSend14(7, V, V + 1); }, Rec(14).D(7).D(V).D(V + 1)},
        {"15", [] { CharMsgSend15(8, V, V + 2); }, Rec(15).D(8).D(V).D(V + 2)},
        {"16 cut to 16", [&] { CharMsgSend16(9, 20, attribs, 20, levels); },
         Rec(16).D(9).L(first16, 16).L(levels16, 16)},
        {"17", [] { CharMsgSend17(V); }, Rec(17).D(V)},
        {"18", [] { CharMsgSend18(V + 3); }, Rec(18).D(V + 3)},
        {"19", [] { CharMsgSend19(); }, Rec(19)},
        {"20", [] { CharMsgSend20(V, V); }, Rec(20).D(V).D(0xD4)},
        {"21", [] { CharMsgSend21(11, 2); }, Rec(21).D(11).D(2)},
        {"22", [] { CharMsgSend22(12, 13); }, Rec(22).D(12).D(13)},
        {"23", [] { CharMsgSend23(14); }, Rec(23).D(14)},
        {"25", [] { CharMsgSend25(15, 7); }, Rec(25).D(15).D(7)},
        {"26", [] { CharMsgSend26(16, Pos(1.5f, -2.5f, V)); }, Rec(26).D(16).F(1.5f).F(-2.5f).D(V)},
        {"27", [] { CharMsgSend27(Pos(3.5f, 4.5f, 2)); }, Rec(27).F(3.5f).F(4.5f).D(2)},
        {"28", [] { CharMsgSend28(17, V, V + 1, 18); }, Rec(28).D(17).D(V).D(V + 1).D(18)},
        {"29", [] { CharMsgSend29(19, V, V + 1); }, Rec(29).D(19).D(V).D(V + 1)},
        {"30", [] { CharMsgSend30(V); }, Rec(30).D(0xC3D4)},
        {"31", [] { CharMsgSend31(38); }, Rec(31).D(38)},
        {"32", [] { CharMsgSend32(V); }, Rec(32).D(0xD4)},
        {"33", [] { CharMsgSend33(20, V); }, Rec(33).D(20).D(V)},
        {"34", [] { CharMsgSend34(21, V + 1); }, Rec(34).D(21).D(V + 1)},
        {"35", [] { CharMsgSend35(V, 22); }, Rec(35).D(0xD4).D(22)},
        {"36", [] { CharMsgSend36(23, V + 2); }, Rec(36).D(23).D(V + 2)},
        {"37", [] { CharMsgSend37(24, V, V + 1); }, Rec(37).D(24).D(V).D(V + 1)},
        {"38", [] { CharMsgSend38(25, 0x101); }, Rec(38).D(25).D(1)},
        {"39", [] { CharMsgSend39(26, V, V + 1, 0x1FF); }, Rec(39).D(26).D(V).D(V + 1).D(0xFF)},
        {"40", [] { CharMsgSend40(); }, Rec(40)},
        {"41", [] { CharMsgSend41(V); }, Rec(41).D(V)},
        {"43", [&] { CharMsgSend43(V, 3, knots); },
         Rec(43).D(V).L({0x00030000 | 0xFFFE, 0xFFFF0000 | 0x2345, 7}, 16)},
        {"43 without knots", [] { CharMsgSend43(5, 0, nullptr); }, Rec(43).D(5).L({}, 16)},
        {"44", [] { CharMsgSend44(V, V); }, Rec(44).D(V).D(0xD4)},
        {"46", [] { CharMsgSend46(); }, Rec(46)},
        {"47", [] { CharMsgSend47(V); }, Rec(47).D(V)},
        {"48", [] { CharMsgSend48(V + 1); }, Rec(48).D(V + 1)},
        {"49", [] { CharMsgSend49(27, V); }, Rec(49).D(27).D(V)},
        {"50", [] { CharMsgSend50(V); }, Rec(50).D(0xD4)},
        {"51", [] { CharMsgSend51(28); }, Rec(51).D(28)},
        {"52", [&] { CharMsgSend52(V, 3, 3, items); }, Rec(52).D(V).D(3).L({0x1001, 0x1002, 0x1003}, 4)},
        {"53", [] { CharMsgSend53(V, 0x1234, V + 1); }, Rec(53).D(V).D(0x34).D(V + 1)},
        {"54 cut", [&] { CharMsgSend54(V, longName.c_str(), u"TAGLONG"); },
         Rec(54).D(V).S(longName.substr(0, 31), 32).S(u"TAGLO", 6)},
        {"56", [&] { CharMsgSend56(V, design); },
         Rec(56).D(V).D(0xD4).D(0xD5).D(0xD6).D(0xD7).D(0xD8).D(0xC3D9).D(0xDA)},
        {"57", [] { CharMsgSend57(29, 1); }, Rec(57).D(29).D(1)},
        {"59", [] { CharMsgSend59(V); }, Rec(59).D(V)},
        {"60", [] { CharMsgSend60(V + 4); }, Rec(60).D(V + 4)},
        {"61", [&] { CharMsgSend61(Pos(5.5f, 6.5f, 3), dir, 8); },
         Rec(61).F(5.5f).F(6.5f).D(3).F(0.25f).F(-0.75f).D(8)},
        {"62", [] { CharMsgSend62(Pos(7.5f, 8.5f, 4)); }, Rec(62).F(7.5f).F(8.5f).D(4)},
        {"63", [] { CharMsgSend63(30, 0x100); }, Rec(63).D(30).D(0)},
        {"64 float bits", [] { CharMsgFacing(1.25f, 0.5f); }, Rec(64).F(1.25f).F(0.5f)},
        {"65", [] { CharMsgSend65(31, V); }, Rec(65).D(31).D(0xD4)},
        {"66", [] { CharMsgSend66(32); }, Rec(66).D(32)},
        {"67", [] { CharMsgSend67(V); }, Rec(67).D(0xD4)},
        {"68", [] { CharMsgSend68(V); }, Rec(68).D(V)},
        {"69", [&] { CharMsgSend69(5, prefs); }, Rec(69).BL({9, 8, 7, 6, 5}, 256)},
        {"70", [] { CharMsgSend70(V, V + 1, 33, 0x2FE); }, Rec(70).D(V).D(V + 1).D(33).D(0xFE)},
        {"71", [] { CharMsgSend71(Pos(9.5f, -9.5f, 5)); }, Rec(71).F(9.5f).F(-9.5f).D(5)},
        {"72", [] { CharMsgSend72(Pos(10.5f, 11.5f, 6)); }, Rec(72).F(10.5f).F(11.5f).D(6)},
        {"73", [] { CharMsgSend73(34); }, Rec(73).D(34)},
        {"74 without quantities",
         [&] { CharMsgSendTransact(CHAR_TRANSACTION_CRAFT, V, 2, items, nullptr, 0, 1, items + 2, nullptr); },
         Rec(74).D(3).D(V).L({0x1001, 0x1002}, 16).D(0).L({0x1003}, 16)},
        {"75", [] { CharMsgSend75(0x10C); }, Rec(75).D(12)},
        {"76 flag as 1", [&] { CharMsgSend76(13, 7, 0, 3, items, V, 0, nullptr); },
         Rec(76).D(13).D(1).D(0).L({0x1001, 0x1002, 0x1003}, 16).D(V).L({}, 16)},
        {"77 receive quantities only",
         [&] { CharMsgSendTransact(CHAR_TRANSACTION_BUY, 100, 2, items, nullptr, 0, 1, items, quantities); },
         Rec(77).D(1).D(100).L({0x1001, 0x1002}, 16).BL({1, 1}, 16).D(0).L({0x1001}, 16).BL({5}, 16)},
        {"78", [] { CharMsgSend78(V, u"Name"); }, Rec(78).D(0xD4).S(u"Name", 122)},
        {"79", [] { CharMsgSend79(V, V, V); }, Rec(79).D(0xD4).D(0xC3D4).D(0xD4)},
        {"80", [] { CharMsgSend80(35, 1, 0x10002, 3); }, Rec(80).D(35).D(1).D(2).D(3)},
        {"81", [] { CharMsgSend81(36, 1); }, Rec(81).D(36).D(1)},
        {"82", [] { CharMsgSend82(37, V); }, Rec(82).D(37).D(V)},
        {"83", [] { CharMsgSend83(V); }, Rec(83).D(V)},
        {"85", [] { CharMsgSend85(V + 5); }, Rec(85).D(V + 5)},
        {"86", [] { CharMsgSend86(0x10025, 3); }, Rec(86).D(0x25).D(3)},
        {"87", [] { CharMsgSend87(V, V + 1); }, Rec(87).D(V).D(V + 1)},
        {"88", [] { CharMsgSend88(V); }, Rec(88).D(V)},
        {"89", [] { CharMsgSend89(); }, Rec(89)},
        {"90", [] { CharMsgSend90(); }, Rec(90)},
        {"91", [] { CharMsgSend91(V); }, Rec(91).D(V)},
        {"92", [] { CharMsgSend92(38, 7, V, 1); }, Rec(92).D(38).D(7).D(V).D(1)},
        {"93 cut to 8", [&] { CharMsgSend93(39, 10, skills); },
         Rec(93).D(39).L({101, 102, 103, 104, 105, 106, 107, 108}, 8)},
        {"94", [] { CharMsgSend94(40, 1, 2, 3, 4); }, Rec(94).D(40).D(1).D(2).D(3).D(4)},
        {"95", [] { CharMsgSend95(41, 5, 6, 7); }, Rec(95).D(41).D(5).D(6).D(7)},
        {"96", [] { CharMsgSend96(V, 0x1FF); }, Rec(96).D(0xD4).D(0xFF)},
        {"192", [] { CharMsgSend192(u"Voter", 5); }, Rec(192).S(u"Voter", 32).D(5)},
        {"193", [] { CharMsgSend193(42, 43); }, Rec(193).D(42).D(43)},
    };
    // All cases run through one fixture and one connection, so seen adds up over the whole loop.
    for (const Case& c : cases)
        Check(c);

    // The rows that no operation builds go out as records of their own.
    const auto raw = [this](const Rec& rec) {
        // The record is captured by value, so the function doesn't depend on how long its argument
        // lives. Its bytes are sent as they stand, which makes one record both the input and the
        // expected result.
        return [this, rec] { CliSendMsgOn(harness.Conn(), uint32_t(rec.bytes.size()), rec.bytes.data()); };
    };
    // These rows are checked for their layout alone, since no send function puts values into them.
    const Rec never[] = {
        Rec(24).D(V),
        Rec(42).D(V + 1),
        Rec(55).D(V).L({1, 2}, 4),
        Rec(58).D(V).L({3}, 4),
        Rec(84).D(V).D(V + 1).D(1).D(2).D(3).D(4).D(5),
        Rec(97).S(u"Someone", 32),
        Rec(98).S(u"Other", 32).D(9),
    };
    for (const Rec& rec : never)
        Check({"never sent", raw(rec), rec});

    // Ties the cases to the table: a row that is added without a case here fails with its id.
    for (uint32_t i = 0; i < table.count; ++i)
        EXPECT_TRUE(seen.count(table.rows[i].cmds[0])) << table.rows[i].cmds[0];
}

// A transaction's quantity lists: both given goes out with both, a give list alone sends 1 for each
// received item.
TEST_F(CharMsgTest, TransactionWithGiveQuantitiesSendsOnesForTheReceivedItems) {
    const uint32_t items[2] = {5, 6};
    const uint32_t give[2] = {3, 4};
    // The give quantities 3 and 4 are enough to choose message 77. The received items were given
    // none, so both of them get a 1.
    Check({"77 give only",
           [&] { CharMsgSendTransact(CHAR_TRANSACTION_COLLECT, 0, 2, items, give, 0, 2, items, nullptr); },
           Rec(77).D(2).D(0).L({5, 6}, 16).BL({3, 4}, 16).D(0).L({5, 6}, 16).BL({1, 1}, 16)});
    // With no items and no quantities the transaction still goes out, as message 74 with two lists
    // of count 0. Null item pointers are accepted because the counts are 0.
    Check({"74 empty",
           [] {
               CharMsgSendTransact(CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 0, nullptr,
                                   nullptr);
           },
           Rec(74).D(15).D(0).L({}, 16).D(0).L({}, 16)});
}

// Builds the expected bytes one at a time, so zeros in the middle are kept, where a string made
// from a plain literal would end at the first one.
std::string Le(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}

// The bytes on the wire of three rows: a byte before an agent id, a knot list, a byte blob.
TEST_F(CharMsgTest, WireBytesOfThreeRows) {
    const Rec r35 = Rec(35).D(0x7F).D(0x01020304);
    // On the wire the id takes two bytes, the byte field one and the agent id four, lowest byte
    // first. The 12 bytes of the record become 7.
    EXPECT_EQ(Le({35, 0, 0x7F, 4, 3, 2, 1}),
              harness.PlainBytes(r35.bytes.data(), uint32_t(r35.bytes.size())));
    const Rec r43 = Rec(43).D(0x0A0B0C0D).L({0x00030002, 0xFFFFFFFE}, 16);
    // The count takes two bytes and just the two knots in use follow it, so a record of 76 bytes
    // goes out as 16. The first knot is 2 and 3, the second -2 and -1.
    EXPECT_EQ(Le({43, 0, 0x0D, 0x0C, 0x0B, 0x0A, 2, 0, 2, 0, 3, 0, 0xFE, 0xFF, 0xFF, 0xFF}),
              harness.PlainBytes(r43.bytes.data(), uint32_t(r43.bytes.size())));
    const Rec r69 = Rec(69).BL({0xAA, 0xBB, 0xCC}, 256);
    // The unused 253 bytes of the room aren't sent: after the id come the count in two bytes and
    // the three bytes of the blob.
    EXPECT_EQ(Le({69, 0, 3, 0, 0xAA, 0xBB, 0xCC}),
              harness.PlainBytes(r69.bytes.data(), uint32_t(r69.bytes.size())));
}

// The lists that the table bounds without cutting are the caller's promise.
TEST_F(CharMsgTest, OverlongListsOfTheCallerAssert) {
    // One more than the 16 that the row has room for. Unlike messages 16 and 93, which cut their
    // lists, these two operations refuse the count.
    const CharMsgKnot knots[17] = {};
    EXPECT_ASSERT(CharMsgSend43(0, 17, knots), "knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT");
    const uint32_t items[17] = {};
    EXPECT_ASSERT(CharMsgSendTransact(1, 0, 17, items, nullptr, 0, 0, nullptr, nullptr),
                  "giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    // Both calls assert before anything is handed to the connection, so the peer has received
    // nothing, not even a shortened list.
    EXPECT_TRUE(harness.Sent().empty());
}

}  // namespace

}  // namespace CharMsgTestLocal
