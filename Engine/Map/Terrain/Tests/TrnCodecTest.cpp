// The bit store and the height and shadow codecs.
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes fields most significant bit first, for building coded streams.
struct BitSink {
    // Holds every byte opened so far. New bytes start at zero, so only the 1 bits of a field have
    // to be set.
    std::vector<uint8_t> bytes;
    // Total bits written, not bytes. The low three bits give the place inside the last byte, so a
    // multiple of 8 means the next bit opens a new byte.
    uint64_t bits = 0;
    void Put(uint32_t count, uint32_t value) {
        for (uint32_t i = count; i-- > 0;) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            // Counts above 32 are allowed and pad with leading zeros, as Put(100, 0) does below.
            // The i < 32 test comes first because shifting a 32-bit value by 32 or more is
            // undefined.
            if (i < 32 && ((value >> i) & 1))
                bytes.back() |= uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    }
    // Moves only the bit count. The last byte is already zero-filled, so 26 bits become 32 and the
    // next Put opens a fresh byte.
    void Align() { bits = (bits + 7) / 8 * 8; }
};

// Compares each read with a value gathered one bit at a time, so fields that straddle byte and
// word boundaries are checked at shifting offsets.
TEST(TrnBitReader, MatchesABitAtATimeReaderForEveryWidth) {
    std::vector<uint8_t> data(64);
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
        // A linear congruential step that relies on unsigned wraparound, so the data is the same
        // on every run. The byte is taken from bits 16 to 23, as the low bits of such a generator
        // repeat quickly.
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 16);
    }
    TrnBitReader reader;
    TrnBitReaderInit(&reader, data.data(), uint32_t(data.size()));
    uint64_t pos = 0;
    // Goes on until at least 40 bits past the 512 stored ones, so both a read that crosses the end
    // and reads wholly beyond it are covered.
    for (uint32_t step = 0; pos < data.size() * 8 + 40; ++step) {
        // Cycles through widths 1 to 31.
        const uint32_t width = 1 + step % 31;
        uint32_t expected = 0;
        for (uint32_t i = 0; i < width; ++i) {
            const uint64_t bit = pos + i;
            // Bits past the end count as 0, the rule the reader must keep as well.
            expected = expected << 1 | (bit < data.size() * 8 ? (data[bit / 8] >> (7 - bit % 8)) & 1u : 0u);
        }
        ASSERT_EQ(TrnBitReaderRead(&reader, width), expected) << "width " << width << " at " << pos;
        pos += width;
    }
    EXPECT_TRUE(TrnBitReaderEmpty(&reader));
    // Although more than 512 bits were asked for, the bytes used stop at the 64 supplied.
    EXPECT_EQ(TrnBitReaderBytesUsed(&reader), data.size());
}

// The fast table is indexed by the next 8 bits. The only code is a single 0 bit, so all 128
// indices with a clear top bit give symbol 700 with length 1, and the rest keep length 0, meaning
// no match.
TEST(TrnHuff, OneShortCodeFillsHalfTheFastTable) {
    TrnHuffTable table;
    TrnHuffTableInit(&table, 1024, 18);
    table.counts[1] = 1;
    table.codeCount = 1;
    table.symbols.Add(700);
    TrnHuffDecoder decoder;
    ASSERT_TRUE(TrnHuffDecoderBuild(&decoder, &table));
    for (uint32_t b = 0; b < 256; ++b) {
        EXPECT_EQ(decoder.fastLength[b], b < 128 ? 1 : 0) << b;
        if (b < 128) {
            EXPECT_EQ(decoder.fastSymbol[b], 700);
        }
    }
    TrnHuffTableFree(&table);
}

TEST(TrnHuff, RefusesOverfullLengthsAndTooManyCodes) {
    TrnHuffTable table;
    TrnHuffTableInit(&table, 1024, 18);
    table.counts[2] = 5;  // only four 2-bit codes exist
    table.codeCount = 5;
    for (uint32_t i = 0; i < 5; ++i)
        table.symbols.Add(i);
    TrnHuffDecoder decoder;
    EXPECT_FALSE(TrnHuffDecoderBuild(&decoder, &table));
    TrnHuffTableFree(&table);

    // Counts that sum past the symbol count, and a count width over 31 bits.
    BitSink sink;
    // The width is stored less one, so 10 means 11 bits.
    sink.Put(8, 10);  // 11-bit counts
    // Eighteen counts of 100 make 1800 codes, more than the 1024 symbols the table was set up for.
    for (uint32_t l = 1; l <= 18; ++l)
        sink.Put(11, 100);
    sink.Put(32, 0);
    TrnBitReader reader;
    TrnBitReaderInit(&reader, sink.bytes.data(), uint32_t(sink.bytes.size()));
    TrnHuffTableInit(&table, 1024, 18);
    EXPECT_FALSE(TrnHuffTableRead(&table, &reader, 8));
    // A stored 31 means 32-bit counts, one more than the reader's widest field.
    const uint8_t wide[] = {31, 0, 0, 0, 0, 0};
    TrnBitReaderInit(&reader, wide, sizeof(wide));
    TrnHuffTableInit(&table, 1024, 18);
    EXPECT_FALSE(TrnHuffTableRead(&table, &reader, 8));
    TrnHuffTableFree(&table);
}

TEST(TrnHeights, InverseTransformIsTheMatrixProduct) {
    // out = M C M^T with M's rows the transform's output rules.
    const int32_t M[4][4] = {{1, -1, -1, 0}, {1, -1, 1, 0}, {1, 1, 0, -1}, {1, 1, 0, 1}};
    uint32_t seed = 7;
    for (int trial = 0; trial < 50; ++trial) {
        int32_t c[16], out[16];
        for (int32_t& v : c) {
            seed = seed * 1103515245 + 12345;
            // Gives coefficients from -1000 to 1000, both signs included.
            v = int32_t((seed >> 8) % 2001) - 1000;
        }
        TrnInverseTransform(c, out);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                // Summed in 64 bits so that the reference product cannot overflow by itself. Row r
                // of the coefficients is weighted by output row j, and column k by output column
                // i.
                int64_t sum = 0;
                for (int r = 0; r < 4; ++r)
                    for (int k = 0; k < 4; ++k)
                        sum += int64_t(M[j][r]) * c[4 * r + k] * M[i][k];
                ASSERT_EQ(out[4 * j + i], sum);
            }
    }
}

// A lone coefficient shows which way the array lies: index 1 varies along a row and index 4 from
// row to row, so a transposed transform would swap the two patterns.
TEST(TrnHeights, SingleCoefficientsGiveTheirBasisPatterns) {
    struct Case {
        uint32_t index;
        int32_t value;
        int32_t rows[4][4];
    } cases[] = {
        {0, 7, {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
        {1, 1, {{-1, -1, 1, 1}, {-1, -1, 1, 1}, {-1, -1, 1, 1}, {-1, -1, 1, 1}}},
        {4, 1, {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        int32_t coeffs[16] = {}, out[16];
        coeffs[c.index] = c.value;
        TrnInverseTransform(coeffs, out);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(out[4 * r + k], c.rows[r][k]) << c.index << " " << r << " " << k;
    }
}

// One block's header and a table with all counts 0 (every symbol decodes as 0 in 18 bits).
void PutBlockHead(BitSink* sink, int32_t dcBase, uint32_t dcBits, int32_t escBase, uint32_t escBits) {
    // The cast keeps the two's complement bits, so a base of -32768 is written as 0x8000.
    sink->Put(16, uint16_t(dcBase));
    // Widths are stored less one, which lets 1 to 16 fit in 4 bits.
    sink->Put(4, dcBits - 1);
    sink->Put(16, uint16_t(escBase));
    sink->Put(4, escBits - 1);
    sink->Align();
}

// A 32 x 32 block holds 64 sub-blocks of 4 x 4. Each takes 1 bit for c0 and 15 codes of 18 bits,
// 271 bits in all, with no code in the table to match.
TEST(TrnHeights, EmptyTableCosts18BitsPerCoefficient) {
    BitSink sink;
    PutBlockHead(&sink, 100, 1, 0, 1);
    sink.Put(8, 0);  // 1-bit counts
    for (uint32_t l = 1; l <= 18; ++l)
        sink.Put(1, 0);
    for (uint32_t s = 0; s < 64; ++s) {
        sink.Put(1, 0);        // c0 = 100
        sink.Put(15 * 18, 0);  // 15 unmatched codes
    }
    sink.Align();
    sink.bytes.push_back(0xAB);  // the next byte after the block
    TArray<uint8_t> out;
    const uint8_t* cursor = sink.bytes.data();
    ASSERT_TRUE(TrnDecodeHeights(32, 32, &cursor, sink.bytes.data() + sink.bytes.size(), &out));
    // The cursor must stop on the 0xAB byte, so the padding after the last code is consumed and
    // nothing beyond it.
    EXPECT_EQ(cursor, sink.bytes.data() + sink.bytes.size() - 1);
    ASSERT_EQ(out.Count(), 32u * 32 * 4);
    // c0 = 100 and c1..c15 = -512: the transform's value at row 0, column 0.
    int32_t coeffs[16], values[16];
    // An unmatched code decodes as symbol 0, which stands for the coefficient -512.
    coeffs[0] = 100;
    for (int i = 1; i < 16; ++i)
        coeffs[i] = -512;
    TrnInverseTransform(coeffs, values);
    float first;
    // Copied out because the output is a byte array holding floats.
    memcpy(&first, out.Ptr(), 4);
    EXPECT_EQ(first, float(values[0]));
}

TEST(TrnHeights, EscapeSpansTheSixteenBitRange) {
    // Table: one symbol of length 1, the escape.
    for (uint32_t raw : {0u, 65535u}) {
        BitSink sink;
        // An escaped coefficient is the base plus the raw field: 0 gives -32768, 65535 gives 32767
        // and 32768 gives 0.
        PutBlockHead(&sink, 0, 1, -32768, 16);
        sink.Put(8, 0);
        sink.Put(1, 1);
        for (uint32_t l = 2; l <= 18; ++l)
            sink.Put(1, 0);
        // Ten bits are enough to name any of the 1024 symbols.
        sink.Put(10, TRN_HEIGHT_ESCAPE);
        for (uint32_t s = 0; s < 64; ++s) {
            sink.Put(1, 0);
            for (int i = 1; i < 16; ++i) {
                sink.Put(1, 0);  // code 0: the escape
                // Only c1 takes the value under test. The other fourteen are escaped too, with the
                // raw value that comes out as 0.
                sink.Put(16, i == 1 ? raw : 32768);
            }
        }
        sink.Align();
        TArray<uint8_t> out;
        const uint8_t* cursor = sink.bytes.data();
        ASSERT_TRUE(TrnDecodeHeights(32, 32, &cursor, sink.bytes.data() + sink.bytes.size(), &out));
        // c1 alone, -32768 or 32767: rows (-c1, -c1, c1, c1).
        float v[4];
        memcpy(v, out.Ptr(), 16);
        const float c1 = raw ? 32767.0f : -32768.0f;
        // For raw 0 this is +32768, which no longer fits in 16 signed bits, so the transform has
        // to work in wider integers.
        EXPECT_EQ(v[0], -c1);
        EXPECT_EQ(v[3], c1);
    }
}

// The header takes 5 bytes and the table 26 bits, so the cuts fall before the header, inside it,
// inside the table and, with all 21 bytes present, inside the coefficients.
TEST(TrnHeights, TruncatedStreamsFail) {
    BitSink sink;
    PutBlockHead(&sink, 0, 1, 0, 1);
    sink.Put(8, 0);
    for (uint32_t l = 1; l <= 18; ++l)
        sink.Put(1, 0);
    // 100 bits do not even finish the first sub-block, which needs 271.
    sink.Put(100, 0);
    sink.Align();
    for (size_t cut : {size_t(0), size_t(3), size_t(7), sink.bytes.size()}) {
        TArray<uint8_t> out;
        const uint8_t* cursor = sink.bytes.data();
        EXPECT_FALSE(TrnDecodeHeights(32, 32, &cursor, sink.bytes.data() + cut, &out)) << cut;
    }
}

// Packs the cells most significant bit first and encodes them as an image one row high. The
// 80-byte row has room for 640 cells, more than the longest case needs.
std::vector<uint8_t> EncodeRow(const std::vector<int>& bits) {
    uint8_t row[80] = {};
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            row[i / 8] |= uint8_t(0x80 >> (i % 8));
    uint8_t out[64];
    uint32_t bytes = 0;
    TrnShadowEncode(row, uint32_t(bits.size()), 80, 1, sizeof(out), out, &bytes);
    return std::vector<uint8_t>(out, out + bytes);
}

// Runs alternate in value, starting with 0. A byte of 255 adds 254 cells and keeps the run open,
// and a smaller byte adds its own value and ends it. So 272 equal cells are 255, 18 (254 + 18),
// and a row starting with 1 needs an empty first run, coded 0.
TEST(TrnShadow, RowsEncodeToTheirRuns) {
    auto runs = [](std::initializer_list<std::pair<int, int>> parts) {
        std::vector<int> bits;
        for (auto [value, count] : parts)
            bits.insert(bits.end(), count, value);
        return bits;
    };
    struct Case {
        std::vector<int> bits;
        std::vector<uint8_t> coded;
    } cases[] = {
        {runs({{0, 272}}), {255, 18}},
        {runs({{1, 272}}), {0, 255, 18}},
        {runs({{0, 1}, {1, 271}}), {1, 255, 17}},
        {runs({{0, 254}, {1, 18}}), {254, 18}},
        {runs({{0, 255}, {1, 17}}), {255, 1, 17}},
        {runs({{0, 509}, {1, 3}}), {255, 255, 1, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeRow(c.bits), c.coded);
        uint8_t row[80] = {};
        ASSERT_TRUE(
            TrnShadowDecode(uint32_t(c.coded.size()), c.coded.data(), row, uint32_t(c.bits.size()), 80, 1));
        // Encoding the decoded cells again and comparing the codes checks the row without a
        // separate bit comparison.
        EXPECT_EQ(EncodeRow([&] {
                      std::vector<int> back;
                      for (size_t i = 0; i < c.bits.size(); ++i)
                          back.push_back((row[i / 8] >> (7 - i % 8)) & 1);
                      return back;
                  }()),
                  c.coded);
    }
}

TEST(TrnShadow, ShortOrOverlongRowsFailAndShortCapacityCuts) {
    uint8_t row[TRN_SHADOW_STRIDE];
    // 254 + 17 is 271 cells, one short of the row.
    const uint8_t shortRow[] = {255, 17};
    EXPECT_FALSE(TrnShadowDecode(2, shortRow, row, 272, TRN_SHADOW_STRIDE, 1));
    // 254 + 19 is 273 cells, one too many.
    const uint8_t longRow[] = {255, 19};
    EXPECT_FALSE(TrnShadowDecode(2, longRow, row, 272, TRN_SHADOW_STRIDE, 1));
    EXPECT_FALSE(TrnShadowDecode(0, shortRow, row, 272, TRN_SHADOW_STRIDE, 1));

    std::vector<uint8_t> zero(TRN_SHADOW_BYTES), out(600, 0xEE);
    uint32_t bytes = 0;
    // Each of the 272 blank rows costs two bytes, 255 and 18, hence 544.
    EXPECT_EQ(TrnShadowEncode(zero.data(), 272, 34, 272, 600, out.data(), &bytes), 1u);
    EXPECT_EQ(bytes, 544u);
    std::fill(out.begin(), out.end(), 0xEE);
    // Five bytes hold two whole rows and the 255 that opens the third. The encoder still returns
    // 1, so the cut shows only in the byte count.
    EXPECT_EQ(TrnShadowEncode(zero.data(), 272, 34, 272, 5, out.data(), &bytes), 1u);
    EXPECT_EQ(bytes, 5u);
    EXPECT_EQ(out[4], 255);
    EXPECT_EQ(out[5], 0xEE);  // nothing past the capacity
}

TEST(TrnShadow, RandomImagesRoundTrip) {
    std::vector<uint8_t> image(TRN_SHADOW_BYTES), back(TRN_SHADOW_BYTES);
    uint32_t seed = 99;
    for (size_t i = 0; i < image.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        // Long runs and noise, by row.
        image[i] = (i / 34) % 3 == 0 ? uint8_t(seed >> 16) : ((i / 34) % 3 == 1 ? 0xFF : 0x00);
    }
    // Noise rows cost about 136 bytes each, one per run, and there are 91 of them, so twice the
    // image size leaves room. A row of strictly alternating cells would need about 272.
    std::vector<uint8_t> coded(TRN_SHADOW_BYTES * 2);
    uint32_t bytes = 0;
    TrnShadowEncode(image.data(), 272, 34, 272, uint32_t(coded.size()), coded.data(), &bytes);
    ASSERT_TRUE(TrnShadowDecode(bytes, coded.data(), back.data(), 272, 34, 272));
    EXPECT_EQ(image, back);
}

// ImageMagick writes 272 x 272 bitmaps as P4 files: rows most significant bit first, padded to
// whole bytes, the layout of a chunk's shadow image. Its thresholded fractal noise round-trips
// through the codec, and it counts the same dark samples in what the decoder gives back.
TEST(TrnShadow, ImageMagickBitmapsRoundTrip) {
    Testing::TempDir dir;
    for (const char* seed : {"11", "2024", "777"}) {
        const std::string pbm = dir.File(std::string("shadow") + seed + ".pbm");
        const auto made = Testing::RunProcess({"/usr/bin/env", "convert", "-seed", seed, "-size", "272x272",
                                               "plasma:fractal", "-threshold", "50%", pbm});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::string file = dir.Read(std::string("shadow") + seed + ".pbm");
        const std::string head = "P4\n272 272\n";
        // The pixels are taken from a fixed offset, so the header has to match byte for byte.
        ASSERT_EQ(file.compare(0, head.size(), head), 0);
        ASSERT_EQ(file.size(), head.size() + TRN_SHADOW_BYTES);
        std::vector<uint8_t> image(file.begin() + head.size(), file.end());

        std::vector<uint8_t> coded(TRN_SHADOW_BYTES * 3), back(TRN_SHADOW_BYTES);
        uint32_t bytes = 0;
        TrnShadowEncode(image.data(), 272, 34, 272, uint32_t(coded.size()), coded.data(), &bytes);
        EXPECT_LT(bytes, TRN_SHADOW_BYTES) << "runs of noise thresholded at half compress";
        ASSERT_TRUE(TrnShadowDecode(bytes, coded.data(), back.data(), 272, 34, 272));
        EXPECT_EQ(back, image);

        uint32_t ones = 0;
        // In P4 files a 1 bit is black, so the set bits are the dark samples.
        for (uint8_t b : back)
            ones += uint32_t(__builtin_popcount(b));
        dir.Write("back.pbm", head + std::string(back.begin(), back.end()));
        // The mean is 1 for an all-white picture, so 1 - mean times the area is the number of
        // black pixels.
        const auto counted = Testing::RunProcess({"/usr/bin/env", "convert", dir.File("back.pbm"), "-format",
                                                  "%[fx:round((1-mean)*w*h)]", "info:"});
        ASSERT_EQ(counted.exitCode, 0) << counted.err;
        EXPECT_EQ(std::stoul(counted.out), ones) << seed;
    }
}

}  // namespace
