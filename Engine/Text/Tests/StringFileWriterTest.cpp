/*
 * Pins the byte format of the string records and files that the text tests feed to the engine.
 * Expected bytes are spelled out for plain and packed records, then the choice of packing, the
 * cipher and the size limit are checked on top of that layout. A record that cannot be written
 * comes back as an empty string, which differs from the six-byte record of an empty text.
 */
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"

namespace {

using Testing::StringRecordEncipher;
using Testing::StringRecordPacked;
using Testing::StringRecordPackedAuto;
using Testing::StringRecordPlain;

// Takes ints so that zeros and values above 0x7F can be listed freely; a C string literal would
// end at the first zero.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out.push_back(char(b));
    return out;
}

TEST(StringFileWriterTest, RecordsStartWithSizeBaseAndBitsLittleEndian) {
    EXPECT_EQ(Bytes({0x0A, 0x00, 0x00, 0x00, 0x10, 0x00, 'A', 0x00, 0x00, 0x01}),
              StringRecordPlain(u"A\u0100"));
    EXPECT_EQ(Bytes({0x06, 0x00, 0x00, 0x00, 0x10, 0x00}), StringRecordPlain(u""));
    // Codes from 32 up are the distance from the base plus 32; lower codes stand for fixed
    // characters such as '0'. Here 32 | 33 << 6 | 1 << 12 = 0x1860, and 18 bits fill three bytes:
    // 60 18 00.
    EXPECT_EQ(Bytes({0x09, 0x00, 0x00, 0x04, 0x06, 0x00, 0x60, 0x18, 0x00}),
              StringRecordPacked(u"\u0400\u04010", 0x0400, 6))
        << "codes 32, 33 and 1, lowest bit first";
}

TEST(StringFileWriterTest, PackingRefusesCharactersWithoutACode) {
    EXPECT_EQ("", StringRecordPacked(u"x", 0x0400, 6)) << "below the base";
    EXPECT_EQ("", StringRecordPacked(u"x", 'x', 5)) << "code 32 needs six bits";
    EXPECT_EQ("", StringRecordPacked(u"s", 0, 3)) << "code 8 needs four bits";
    EXPECT_EQ("", StringRecordPacked(u"s", 0, 17));
    EXPECT_NE("", StringRecordPacked(u"s", 0, 4));
}

// Text made of fixed characters alone needs no base and fits in five bits. For the last case,
// U+FFFF above base U+0001 would be code 32 + 65534 = 65566, past the 65535 that 16 bits hold.
TEST(StringFileWriterTest, AutomaticPackingChoosesTheNarrowestCodes) {
    const std::string fixedOnly = StringRecordPackedAuto(u"stun 42");
    EXPECT_EQ(0, fixedOnly[2] | fixedOnly[3]);
    EXPECT_EQ(5, fixedOnly[4]);
    // H to o: codes up to 32 + 39, seven bits above the base 'H'.
    const std::string hello = StringRecordPackedAuto(u"Hello");
    EXPECT_EQ('H', hello[2]);
    EXPECT_EQ(7, hello[4]);
    // 5 codes of 7 bits are 35 bits, rounded up to 5 bytes after the 6-byte header.
    EXPECT_EQ(size_t(6 + (5 * 7 + 7) / 8), hello.size());
    // A range too wide for 16 bits is written plain.
    EXPECT_EQ(StringRecordPlain(u"\u0001\uFFFF"), StringRecordPackedAuto(u"\u0001\uFFFF"));
}

TEST(StringFileWriterTest, EncipheringRunsThePayloadThroughTheStreamCipher) {
    const std::string plain = StringRecordPlain(u"secret");
    const std::string enciphered = StringRecordPlain(u"secret", 0x1122334455667788ull);
    ASSERT_EQ(plain.size(), enciphered.size());
    EXPECT_EQ(plain.substr(0, 6), enciphered.substr(0, 6)) << "the header stays plain";
    EXPECT_NE(plain.substr(6), enciphered.substr(6));
    // The cipher is its own inverse: the same key run over the enciphered payload restores it.
    EXPECT_EQ(plain.substr(6), StringRecordEncipher(enciphered.substr(6), 0x1122334455667788ull));
}

// The size field has 16 bits and counts the header. 32764 characters give 65534 bytes, the last
// even size that fits; one more would need 65536.
TEST(StringFileWriterTest, RecordsLongerThanTheSizeFieldAreRefused) {
    EXPECT_EQ("", StringRecordPlain(std::u16string(40000, u'a')));
    EXPECT_EQ(size_t(6 + 2 * 32764), StringRecordPlain(std::u16string(32764, u'a')).size());
}

TEST(StringFileWriterTest, FilesAreSplitAndTheLastOneFilledUp) {
    std::vector<std::string> records;
    for (char16_t c = u'a'; c <= u'e'; ++c)
        records.push_back(StringRecordPlain(std::u16string(1, c)));
    const std::vector<std::string> files = Testing::StringFilesSplit(records, 2);
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ(records[0] + records[1], files[0]);
    // Five records at two per file leave one place in the third file, taken by an empty record.
    EXPECT_EQ(records[4] + StringRecordPlain(u""), files[2]);
}

}  // namespace
