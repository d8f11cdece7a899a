// The character summary record's bytes: the version-8 layout, the upgrade of older versions, the
// length each version needs, and encoding against decoding.
#include "Game/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace MissionSummaryTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, so 0x1234 goes in as 34 12. Put32 is built on this, low half first, which makes
// the whole record little-endian.
void Put16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}

void Put32(Bytes* b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A record of a version: the header fields, then n items of the version's size.
Bytes Record(uint32_t version, uint32_t count, uint32_t appearance = 0x00300000, uint32_t flags = 0,
             uint32_t itemCountByte = 0xFFFFFFFF) {
    Bytes b;
    Put16(&b, version);
    Put16(&b, 0x1234);
    Put32(&b, 0xCAFEF00D);
    Put32(&b, appearance);
    // Version 3 alone has this extra word, and it lacks the flags and reserved words further down.
    // Its header is therefore 33 bytes, against 37 for the other versions.
    if (version == 3)
        Put32(&b, 0xDEADBEEF);  // dropped
    for (uint32_t i = 0; i < 4; ++i)
        Put32(&b, 0x11111111 * (i + 1));
    if (version != 3)
        Put32(&b, flags);
    b.push_back(uint8_t(itemCountByte == 0xFFFFFFFF ? count : itemCountByte));
    if (version != 3)
        Put32(&b, 0x99999999);  // reserved
    // Up to version 5 an item is an id and a value, 4 bytes. From version 6 a fifth byte follows,
    // so one item makes 37 + 5 = 42 bytes.
    const uint32_t itemBytes = version <= 5 ? 4 : 5;
    for (uint32_t i = 0; i < count; ++i) {
        Put16(&b, 100 + i);
        Put16(&b, 200 + i);
        if (itemBytes == 5)
            b.push_back(uint8_t(30 + i));
    }
    return b;
}

// The bytes without their last one.
Bytes Short(Bytes b) {
    b.pop_back();
    return b;
}

bool Decode(const Bytes& b, MissionSummary* out, bool* converted) {
    return MissionCliDecodeSummary(uint32_t(b.size()), b.data(), out, converted);
}

TEST(MissionSummary, VersionEightLayoutAndItsLengths) {
    MissionSummary s;
    // Starts as true so that the check for false below proves the decoder wrote it.
    bool converted = true;
    // 0x3FFFF sets the 18 low flag bits, so each field carved out of them must come back at its
    // largest value: 15 for four bits, 31 for five.
    const Bytes empty = Record(8, 0, 0x12345678, 0x3FFFF);
    ASSERT_EQ(empty.size(), 37u);
    ASSERT_TRUE(Decode(empty, &s, &converted));
    EXPECT_FALSE(converted);
    EXPECT_EQ(s.itemCount, 0u);
    EXPECT_EQ(s.appearance, 0x12345678u);
    EXPECT_EQ(s.mapId, 0x1234u);
    EXPECT_EQ(s.summaryValue, 0xCAFEF00Du);
    EXPECT_EQ(s.guild[3], 0x44444444u);
    EXPECT_EQ(s.chapter, 15u);
    EXPECT_EQ(s.level, 31u);
    EXPECT_EQ(s.secondary, 15u);
    // Five one-bit fields add up to 5 only when each of them is set.
    EXPECT_EQ(s.pvp + s.flag14 + s.flag15 + s.flag16 + s.flag17, 5u);
    // Word 28 is flag bit 16 and word 29 bit 15.
    ASSERT_TRUE(Decode(Record(8, 0, 0, 1u << 16), &s, &converted));
    // Reads the struct as plain words, so this pins the order of the fields in memory, which is
    // not the order of the bits in the record.
    uint32_t words[31];
    std::memcpy(words, &s, sizeof(words));
    EXPECT_EQ(words[28], 1u);
    EXPECT_EQ(words[29], 0u);

    // Two items need 37 + 10 = 47 bytes, so 46 fails on length. The record of six items is long
    // enough for all six and fails on its count alone.
    struct Case {
        const char* what;
        Bytes bytes;
        bool valid;
    } cases[] = {
        {"two items in 47 bytes", Record(8, 2), true},
        {"two items in 46 bytes", Short(Record(8, 2)), false},
        {"one item in 41 bytes", Short(Record(8, 1)), false},
        {"five items", Record(8, 5), true},
        {"six items", Record(8, 6), false},
        {"36 bytes", Short(empty), false},
        {"one byte", Bytes{8}, false},
        {"no bytes", Bytes{}, false},
        {"version 9", Record(9, 0), false},
        {"version 2", Record(2, 0), false},
        {"version 0", Record(0, 0), false},
        {"the short form of 8 bytes", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"the short form of one zero byte", Bytes{0}, false},
    };
    for (const Case& c : cases) {
        // Set again before each case, so that refused records are also shown to leave the flag
        // cleared.
        converted = true;
        EXPECT_EQ(Decode(c.bytes, &s, &converted), c.valid) << c.what;
        EXPECT_FALSE(converted) << c.what;
    }
}

TEST(MissionSummary, OlderVersionsUpgradeStepByStep) {
    MissionSummary s;
    bool converted;
    // Version 3: the chapter follows the profession field of the appearance.
    for (uint32_t profession : {7u, 8u, 3u, 0u}) {
        // The profession is put at bit 20 of the appearance, so 7 becomes 0x00700000. Professions
        // 7 and 8 must give chapter 2, the others chapter 1.
        ASSERT_TRUE(Decode(Record(3, 2, profession << 20), &s, &converted)) << profession;
        EXPECT_TRUE(converted);
        EXPECT_EQ(s.chapter, profession == 7 || profession == 8 ? 2u : 1u);
        EXPECT_EQ(s.flag14, 1u) << "set by the step from 4";
        EXPECT_EQ(s.level + s.pvp + s.secondary + s.flag15 + s.flag16 + s.flag17, 0u);
        EXPECT_EQ(s.appearance, profession << 20);
        // If the extra word of version 3 were kept, the guild words would move by one place and
        // 0xDEADBEEF would show up here.
        EXPECT_EQ(s.guild[0], 0x11111111u) << "the dropped word is gone";
        EXPECT_EQ(s.mapId, 0x1234u);
        EXPECT_EQ(s.summaryValue, 0xCAFEF00Du);
        EXPECT_EQ(s.itemCount, 2u);
        EXPECT_EQ(s.itemId[1], 101u);
        EXPECT_EQ(s.itemValue[1], 201u);
        EXPECT_EQ(s.itemByte[1], 0u) << "items gain a zero fifth byte";
    }
    // The flags each step keeps.
    struct Case {
        uint32_t version;
        uint32_t flags;
        // From all 18 bits, versions 4 to 6 keep bits 0-14, version 7 also keeps 15 and 16, and
        // version 8 keeps the lot. The case 5 with 0x03FFF shows that the step from 5 does not set
        // bit 14 by itself.
        uint32_t expectedFlagsMask;  // of the decoded bits 0-17
    } cases[] = {
        {4, 0x3FFFF, 0x07FFF}, {5, 0x3FFFF, 0x07FFF}, {5, 0x03FFF, 0x03FFF},
        {6, 0x3FFFF, 0x07FFF}, {7, 0x3FFFF, 0x1FFFF}, {8, 0x3FFFF, 0x3FFFF},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Decode(Record(c.version, 1, 0, c.flags), &s, &converted)) << c.version;
        EXPECT_FALSE(converted);
        // Packs the fields back at their places in the flags word: widths 4, 5, 1, 4 and four
        // single bits, 18 in all.
        const uint32_t flags = s.chapter | s.level << 4 | s.pvp << 9 | s.secondary << 10 | s.flag14 << 14 |
                               s.flag15 << 15 | s.flag16 << 16 | s.flag17 << 17;
        EXPECT_EQ(flags, c.expectedFlagsMask) << c.version;
        EXPECT_EQ(s.itemId[0], 100u);
        EXPECT_EQ(s.itemByte[0], c.version >= 6 ? 30u : 0u);
    }
}

// Each version is held to its own length before anything is read.
TEST(MissionSummary, EachVersionNeedsItsOwnLength) {
    MissionSummary s;
    bool converted;
    struct Case {
        uint32_t version, count;
        // Version 3 needs 37 bytes even with no items, although such a record has only 33. From
        // one item on, its need is 33 plus 4 for each item.
        size_t needed;
    } cases[] = {{3, 0, 37}, {3, 1, 37}, {3, 2, 41}, {3, 5, 53},
                 {4, 2, 45}, {5, 5, 57}, {6, 1, 42}, {7, 5, 62}};
    for (const Case& c : cases) {
        Bytes b = Record(c.version, c.count);
        // Only the version 3 record without items is padded here, from 33 to 37 bytes; the other
        // records already have the needed length.
        while (b.size() < c.needed)
            b.push_back(0);
        b.resize(c.needed);
        EXPECT_TRUE(Decode(b, &s, &converted)) << c.version << " " << c.count;
        EXPECT_EQ(s.itemCount, c.count);
        b.pop_back();
        EXPECT_FALSE(Decode(b, &s, &converted)) << c.version << " " << c.count;
        // A refused version 3 record still reports a conversion, so a caller has to go by the
        // return value and not by this flag.
        EXPECT_EQ(converted, c.version == 3) << "converted is set as the step from 3 starts";
    }
    // These records do hold six items, so it is the limit of five that refuses them in each
    // version.
    for (uint32_t version = 3; version <= 8; ++version)
        EXPECT_FALSE(Decode(Record(version, 6), &s, &converted)) << version;
    // A step refuses a record of another version.
    TArray<uint8_t> next;
    const Bytes four = Record(4, 0);
    // The first argument is the version the step starts from. The same bytes pass with 4 below and
    // give 37 bytes again, as the header keeps its size.
    EXPECT_FALSE(MissionCliSummaryUpgrade(5, uint32_t(four.size()), four.data(), &converted, &next));
    EXPECT_TRUE(MissionCliSummaryUpgrade(4, uint32_t(four.size()), four.data(), &converted, &next));
    EXPECT_EQ(next.Count(), 37u);
}

TEST(MissionSummary, EncodingMasksAndDecodesBack) {
    // Zeroed because the memcmp below compares the whole struct, with the unused item slots and
    // the flags not set here.
    MissionSummary in{};
    in.appearance = 0x87654321;
    in.chapter = 3;
    in.guild[0] = 1;
    in.guild[3] = 0xFFFFFFFF;
    in.itemCount = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        in.itemId[i] = 500 + i;
        in.itemValue[i] = 700 + i;
        in.itemByte[i] = 9 + i;
    }
    in.level = 20;
    in.mapId = 882;
    in.summaryValue = 0x6E657762;
    in.pvp = 1;
    in.secondary = 6;
    in.flag15 = 1;
    in.flag17 = 1;
    TArray<uint8_t> bytes;
    MissionCliEncodeSummary(in, &bytes);
    ASSERT_EQ(bytes.Count(), 37u + 15u);
    MissionSummary out;
    bool converted;
    ASSERT_TRUE(MissionCliDecodeSummary(bytes.Count(), bytes.Ptr(), &out, &converted));
    EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0) << "items 4 and 5 stay zero";
    // Record() puts 0x99 in these four bytes and the decoder accepts it; the encoder must write
    // zeros.
    EXPECT_EQ(bytes[33] | bytes[34] | bytes[35] | bytes[36], 0) << "the reserved word";

    // Fields wider than their place are masked; more than five items keep five.
    MissionSummary wide = in;
    // Some values would spill into a neighbour if they were not masked: level 0x3F at bit 4
    // reaches bit 9, which is pvp. So pvp coming back as 0 checks both fields.
    wide.chapter = 0x1F;
    wide.level = 0x3F;
    wide.pvp = 2;
    wide.secondary = 0x1F;
    wide.flag14 = 3;
    wide.mapId = 0x12345;
    wide.itemCount = 9;
    wide.itemId[0] = 0x10001;
    wide.itemByte[0] = 0x1FF;
    TArray<uint8_t> masked;
    MissionCliEncodeSummary(wide, &masked);
    ASSERT_EQ(masked.Count(), MISSION_SUMMARY_MAX_BYTES);
    ASSERT_TRUE(MissionCliDecodeSummary(masked.Count(), masked.Ptr(), &out, &converted));
    EXPECT_EQ(out.chapter, 0xFu);
    EXPECT_EQ(out.level, 0x1Fu);
    EXPECT_EQ(out.pvp, 0u);
    EXPECT_EQ(out.secondary, 0xFu);
    EXPECT_EQ(out.flag14, 1u);
    EXPECT_EQ(out.mapId, 0x2345u);
    EXPECT_EQ(out.itemCount, 5u);
    EXPECT_EQ(out.itemId[0], 1u);
    EXPECT_EQ(out.itemByte[0], 0xFFu);
    uint32_t flags;
    // The flags word starts at byte 28, after 2 + 2 + 4 + 4 bytes and the 16 of the guild. Nothing
    // may be written above its 18 used bits.
    std::memcpy(&flags, masked.Ptr() + 28, 4);
    EXPECT_EQ(flags >> 18, 0u);
}

}  // namespace

}  // namespace MissionSummaryTestLocal
