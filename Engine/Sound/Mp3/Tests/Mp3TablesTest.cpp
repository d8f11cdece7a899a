// The generated tables and the Huffman decoders built from them.
#include "Engine/Sound/Mp3/Mp3Int.h"
#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

template <class T, size_t N>
uint64_t Fnv64(const T (&table)[N]) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < N; ++i) {
        const uint32_t v = uint32_t(int32_t(table[i]));
        for (uint32_t b = 0; b < 4; ++b) {
            h ^= (v >> (8 * b)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    }
    return h;
}

// MP3_HUFF_DESC is declared without a bound; its length is the one the generator recorded.
uint64_t Fnv64Desc() {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < MP3_TABLE_SUMS[0].count; ++i) {
        h ^= MP3_HUFF_DESC[i];
        h *= 0x100000001B3ull;
        for (uint32_t b = 1; b < 4; ++b)
            h *= 0x100000001B3ull;  // the three zero bytes of the 32-bit value
    }
    return h;
}

TEST(Mp3Tables, CompiledTablesMatchTheSumsTheGeneratorRecorded) {
    const uint64_t sums[MP3_TABLE_SUM_COUNT] = {
        Fnv64Desc(),
        Fnv64(MP3_HUFF_SLOT_DESC),
        Fnv64(MP3_HUFF_SLOT_LINBITS),
        Fnv64(MP3_SFB_LONG),
        Fnv64(MP3_SFB_SHORT),
        Fnv64(MP3_SLEN1),
        Fnv64(MP3_LSF_NR_OF_SFB),
        Fnv64(MP3_LSF_SLEN),
        Fnv64(MP3_LSF_ROW),
        Fnv64(MP3_PRETAB),
        Fnv64(MP3_BITRATE_KBPS),
        Fnv64(MP3_SAMPLE_RATE),
        Fnv64(MP3_SYNTH_WINDOW_K),
    };
    for (uint32_t i = 0; i < MP3_TABLE_SUM_COUNT; ++i)
        EXPECT_EQ(MP3_TABLE_SUMS[i].sum, sums[i]) << MP3_TABLE_SUMS[i].name;
}

TEST(Mp3Tables, KnownValuesOfTheStandard) {
    EXPECT_EQ(128, MP3_BITRATE_KBPS[15 + 9]);  // MPEG-1 index 9
    EXPECT_EQ(160, MP3_BITRATE_KBPS[14]);      // MPEG-2 index 14
    EXPECT_EQ(44100, MP3_SAMPLE_RATE[0]);
    EXPECT_EQ(8000, MP3_SAMPLE_RATE[8]);
    EXPECT_EQ(36, MP3_SFB_LONG[3 * 23 + 8]);    // 44.1 kHz: long band 8 starts after two subbands
    EXPECT_EQ(54, MP3_SFB_LONG[0 * 23 + 8]);    // 22.05 kHz
    EXPECT_EQ(332, MP3_SFB_LONG[1 * 23 + 18]);  // 24 kHz band 18
    EXPECT_EQ(75038, MP3_SYNTH_WINDOW_K[256]);
    for (uint32_t i = 1; i < 512; ++i)
        EXPECT_EQ(i % 64 ? -MP3_SYNTH_WINDOW_K[i] : MP3_SYNTH_WINDOW_K[i], MP3_SYNTH_WINDOW_K[512 - i]) << i;
}

// Every codeword of every table, written into the reservoir, decodes back to its value pair; this
// covers the lookup for short codewords and the tree for long ones, bit by bit and from a word.
TEST(Mp3Tables, EveryHuffmanCodewordDecodesToItsValues) {
    Mp3Startup();
    auto stream = std::make_unique<Mp3Stream>();
    for (uint32_t slot = 0; slot < MP3_HUFF_TABLES; ++slot) {
        if (MP3_HUFF_SLOT_DESC[slot] < 0) {
            EXPECT_EQ(nullptr, s_mp3.huff[slot]);
            continue;
        }
        ASSERT_NE(nullptr, s_mp3.huff[slot]);
        uint32_t codes = 0;
        for (const uint8_t* e = MP3_HUFF_DESC + MP3_HUFF_SLOT_DESC[slot]; *e != MP3_HUFF_DESC_END; e += 5) {
            const uint32_t length = e[2], tail = e[3] | uint32_t(e[4]) << 8;
            std::memset(stream->reservoir, 0xA5, sizeof(stream->reservoir));
            for (uint32_t i = 0; i < length; ++i) {
                const uint32_t bit = i + 16 < length ? 0 : (tail >> (length > 16 ? i + 16 - length : i)) & 1;
                uint8_t& byte = stream->reservoir[i / 8];
                byte = uint8_t((byte & ~(0x80 >> (i % 8))) | bit << (7 - i % 8));
            }
            stream->reservoirBit = 0;
            uint64_t word = 0;
            for (uint32_t i = 0; i < 8; ++i)
                word = word << 8 | stream->reservoir[i];
            uint32_t used = 0;
            const uint32_t fromWord = Mp3HuffDecodeWord(word, &used, s_mp3.huff[slot]);
            const uint32_t xy = Mp3HuffDecodeValue(stream.get(), s_mp3.huff[slot]);
            EXPECT_EQ(xy, fromWord) << "slot " << slot << " from a 64-bit word";
            EXPECT_EQ(length, used) << "slot " << slot << " from a 64-bit word";
            EXPECT_EQ(uint32_t(e[0]), xy & 15) << "slot " << slot;
            EXPECT_EQ(uint32_t(e[1]), xy >> 4) << "slot " << slot;
            EXPECT_EQ(int32_t(length), stream->reservoirBit) << "slot " << slot;
            ++codes;
        }
        EXPECT_GT(codes, 0u);
    }
    // Slots the standard leaves undefined read with the codes of their neighbours.
    EXPECT_EQ(s_mp3.huff[5], s_mp3.huff[4]);
    EXPECT_EQ(s_mp3.huff[15], s_mp3.huff[14]);
    EXPECT_EQ(s_mp3.huff[16], s_mp3.huff[23]);
    EXPECT_EQ(13u, s_mp3.linbits[31]);
}

}  // namespace
