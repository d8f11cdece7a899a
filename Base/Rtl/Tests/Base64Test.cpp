/*
 * Checks Base64 encoding and decoding, and then the bit writer and reader. Two helpers size their
 * buffers with the library's own size functions, so every round trip tests those as well. Known
 * texts come first, then random bytes compared with the coreutils command. The bit tests write
 * fields into a byte array, flush, and read them back in the same order with the same widths,
 * since the stream itself records no widths.
 */
#include "Base/Rtl/Base64.h"
#include "Testing/Testing.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace Base64TestLocal {

namespace {

std::string Encode(const std::string& bytes) {
    std::vector<char> text(Base64EncodeSize(uint32_t(bytes.size())));
    const uint32_t written =
        Base64Encode(uint32_t(bytes.size()), bytes.data(), uint32_t(text.size()), text.data());
    // The returned length includes the terminator: "Man" gives four characters and 5.
    EXPECT_EQ(std::strlen(text.data()) + 1, written);
    return text.data();
}

std::string Decode(const std::string& text) {
    std::vector<char> bytes(Base64DecodeSize(uint32_t(text.size())));
    const uint32_t written =
        Base64Decode(uint32_t(text.size()), text.data(), uint32_t(bytes.size()), bytes.data());
    // Decoded bytes may contain zeros, so the string is built from the returned length.
    return std::string(bytes.data(), written);
}

TEST(Base64, EncodesGroupsWithPadding) {
    EXPECT_EQ("TWFu", Encode("Man"));
    EXPECT_EQ("TWE=", Encode("Ma"));
    EXPECT_EQ("TQ==", Encode("M"));
    EXPECT_EQ("", Encode(""));
    char text[12];
    EXPECT_EQ(5u, Base64Encode(3, "Man", sizeof(text), text));
    // The first three bytes split into the values 62, 63, 62, 63, written +/+/. The zero byte
    // gives AA and padding, and the terminator makes 9.
    EXPECT_EQ(9u, Base64Encode(4, "\xFB\xFF\xBF\x00", sizeof(text), text));
    EXPECT_STREQ("+/+/AA==", text);
}

// The values fit n * 4 / 3 + 4 and n * 3 / 4 + 3 in whole numbers. Four bytes give 5 + 4 = 9,
// exactly eight characters and the terminator, and six characters give 4 + 3 = 7.
TEST(Base64, SizesFollowTheirFormulas) {
    EXPECT_EQ(4u, Base64EncodeSize(0));
    EXPECT_EQ(8u, Base64EncodeSize(3));
    EXPECT_EQ(9u, Base64EncodeSize(4));
    EXPECT_EQ(3u, Base64DecodeSize(0));
    EXPECT_EQ(6u, Base64DecodeSize(4));
    EXPECT_EQ(7u, Base64DecodeSize(6));
}

TEST(Base64, DecodesWholeGroupsAndStopsAtPadding) {
    EXPECT_EQ("Man", Decode("TWFu"));
    EXPECT_EQ("Ma", Decode("TWE="));
    EXPECT_EQ("M", Decode("TQ=="));
    EXPECT_EQ("Man", Decode("TWFuTW"));  // an incomplete group is ignored
    // The minus sign is read as the slash, value 63. The URL-safe alphabet differs, as there it
    // stands for the plus sign.
    EXPECT_EQ(Decode("+/+/"), Decode("+-+-"));
    EXPECT_EQ("Ma", Decode("TWE=TWFu"));  // padding ends the text
}

// The characters before the bad one still count: one has 6 bits and gives no byte, two give one
// byte and three give two. A group cut short by the end of the text gives nothing, as the test
// above shows.
TEST(Base64, AnInvalidCharacterAnywhereInAGroupEndsTheDecoding) {
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"TWFu\x80WFu", "Man"},    // first place: nothing of the group
        {"TWFuT\xC3Wu", "Man"},    // second place, a byte of a UTF-8 sequence
        {"TWFuTW\xFFu", "ManM"},   // third place
        {"TWFuTWF\xE4", "ManMa"},  // fourth place
        {"TWFu TWFu", "Man"},     {"\xE6\x97\xA5\xE6", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;
}

TEST(Base64, ChecksItsBuffers) {
    char text[8];
    // Both sizes are one below the required 8 and 6.
    EXPECT_ASSERT(Base64Encode(3, "Man", 7, text), "dstChars >= Base64EncodeSize(srcChars)");
    EXPECT_ASSERT(Base64Encode(3, nullptr, 8, text), "srcData");
    EXPECT_ASSERT(Base64Decode(4, "TWFu", 5, text), "dstChars >= Base64DecodeSize(srcChars)");
    EXPECT_ASSERT(Base64Decode(4, "TWFu", 6, nullptr), "dstData");
}

// Runs the coreutils encoder over the bytes.
std::string CoreutilsBase64(const std::string& bytes, const Testing::TempDir& dir) {
    dir.Write("in.bin", bytes);
    // The option -w 0 turns off line wrapping, so the output has no line breaks to strip.
    const std::string command = "base64 -w 0 '" + dir.File("in.bin") + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, got);
    // pclose returns the exit status, so a command that is missing or fails is noticed here.
    EXPECT_EQ(0, pclose(pipe));
    return text;
}

TEST(Base64, AgreesWithCoreutilsBothWays) {
    Testing::TempDir dir;
    std::mt19937 random(11);
    // The lengths cover all three remainders of a division by 3. 57 bytes encode to 76 characters,
    // the width at which the command wraps by default.
    for (size_t length : {1, 2, 3, 4, 5, 57, 58, 59, 1000}) {
        std::string bytes(length, '\0');
        for (char& b : bytes)
            b = char(random());
        const std::string peer = CoreutilsBase64(bytes, dir);
        EXPECT_EQ(peer, Encode(bytes)) << length;
        EXPECT_EQ(bytes, Decode(peer)) << length;
    }
}

TEST(BitStream, WritesLowBitsFirst) {
    TArray<uint8_t> bytes;
    bytes.Add(0xAA);
    CBitWriter writer(&bytes);
    // The 5 fills bits 0 to 2 and the 3 goes above it: 5 + (3 << 3) = 29, or 0x1D.
    writer.Write(3, 5);
    writer.Write(5, 3);
    writer.Write(4, 0xF);
    // The last field fills half a byte, which reaches the array with this call, its upper bits
    // zero.
    writer.Flush();
    ASSERT_EQ(3u, bytes.Count());
    EXPECT_EQ(0xAA, bytes[0]);  // writing goes on after what was there
    EXPECT_EQ(0x1D, bytes[1]);
    EXPECT_EQ(0x0F, bytes[2]);
    EXPECT_ASSERT(writer.Write(1, 3), "!(value & ~MathBitMaskCreate(bitCount))");
    CBitWriter unbound;
    EXPECT_ASSERT(unbound.Write(1, 1), "m_targetArray");
}

TEST(BitStream, ReadsBackWhatWasWrittenAtEveryWidth) {
    std::mt19937 random(3);
    std::vector<std::pair<uint32_t, uint32_t>> fields;
    TArray<uint8_t> bytes;
    CBitWriter writer(&bytes);
    for (int i = 0; i < 500; ++i) {
        const uint32_t bits = random() % 33;
        // Width 32 is treated apart because shifting a 32-bit value by 32 is undefined.
        const uint32_t value = bits == 32 ? uint32_t(random()) : uint32_t(random()) & ((1u << bits) - 1);
        writer.Write(bits, value);
        fields.push_back({bits, value});
    }
    writer.Flush();
    CBitReader reader(bytes);
    for (const auto& [bits, value] : fields)
        ASSERT_EQ(value, reader.Read(bits)) << bits;
    EXPECT_FALSE(reader.IsOverrun());
    // A last byte that was only partly read counts as used.
    EXPECT_EQ(bytes.Count(), reader.BytesUsed());
}

TEST(BitStream, ReadingPastTheEndGivesZeroAndSetsOverrun) {
    const uint8_t one = 0x81;
    CBitReader reader(&one, 1);
    EXPECT_FALSE(reader.IsEnd());
    EXPECT_EQ(0x81u, reader.Read(8));
    // Reaching the end is not an overrun. That is set by the first read that asks for more bits
    // than are left.
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_FALSE(reader.IsOverrun());
    EXPECT_EQ(0u, reader.Read(1));
    EXPECT_TRUE(reader.IsOverrun());

    CBitReader partial(&one, 1);
    EXPECT_EQ(0x81u, partial.Read(12));  // the missing bits are zero
    EXPECT_TRUE(partial.IsOverrun());
    CBitReader empty;
    // Zero bits can be read even from an empty stream without an overrun.
    EXPECT_EQ(0u, empty.Read(0));
    EXPECT_FALSE(empty.IsOverrun());
    EXPECT_ASSERT(empty.Read(33), "bitCount <= 32");
}

}  // namespace

}  // namespace Base64TestLocal
