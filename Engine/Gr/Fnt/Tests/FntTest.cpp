// Glyph records, the glyph index, the level histogram, colour tables and converters.
#include "Engine/Gr/Fnt/Fnt.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace {

// Unpacks count nibbles, the low half of a byte first, so the byte 0x18 gives 8 and then 1. The
// count is not checked against the data; it may be at most twice the number of bytes.
std::vector<uint8_t> Nibbles(const std::vector<uint8_t>& bytes, size_t count) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(i & 1 ? bytes[i / 2] >> 4 : bytes[i / 2] & 0xF);
    return out;
}

// The nibbles of a two-level record of width w holding one run of the whole glyph.
std::vector<uint8_t> EncodeFlat(uint32_t top, uint32_t w, uint32_t h, uint8_t q) {
    // The quantised level q fills all w * h pixels, and out starts empty, so the record begins at
    // byte 0. The check is an EXPECT because the ASSERT macros return without a value and cannot
    // stand in a function that returns one.
    std::vector<uint8_t> levels(w * h, q), out;
    EXPECT_TRUE(FntEncodeGlyph(levels.data(), w, h, top, &out));
    return out;
}

// The expected nibbles are written out by hand, so the encoder is checked against fixed codes and
// not just against the reader that undoes it.
TEST(FntRecord, NumbersAndRunsUseTheNibbleCodes) {
    // A number below 8 takes one nibble. Otherwise the first nibble is 8 plus the low three bits
    // and the rest follows: 119 is 15, then 119 >> 3 = 14. A second nibble of 15 announces that
    // the rest takes two nibbles, low one first: 120 >> 3 = 15 gives 8, 15, 15, 0.
    struct Case {
        uint32_t top;
        std::vector<uint8_t> nibbles;  // the top number's nibbles
    } numbers[] = {
        {0, {0}}, {7, {7}}, {8, {8, 1}}, {119, {15, 14}}, {120, {8, 15, 15, 0}}, {2047, {15, 15, 15, 15}}};
    // The number is stored as the top of a 1 x 1 glyph because the top comes first in the record,
    // so its code starts at nibble 0.
    for (const Case& c : numbers) {
        auto bytes = EncodeFlat(c.top, 1, 1, 0);
        EXPECT_EQ(Nibbles(bytes, c.nibbles.size()), c.nibbles) << c.top;
        FntRle rle;
        ASSERT_TRUE(rle.Begin(bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
        EXPECT_EQ(rle.Top(), c.top);
    }
    // A run is stored as its length less one, and a nibble of 15 means that more is to be added:
    // 18 pixels are 17 = 15 + 2, and 31 pixels are 30 = 15 + 15 + 0. The closing 0 is needed,
    // since a 15 on its own leaves the run open.
    struct Run {
        uint32_t pixels;
        std::vector<uint8_t> nibbles;  // after top 0, width − 1, height − 1 0, type
    } runs[] = {{4, {3}}, {15, {14}}, {16, {15, 0}}, {18, {15, 2}}, {31, {15, 15, 0}}};
    for (const Run& r : runs) {
        // Width r.pixels − 1 fits one nibble only below 8, so read the run after the header.
        auto bytes = EncodeFlat(0, r.pixels, 1, 0);
        FntRle rle;
        ASSERT_TRUE(rle.Begin(bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
        // Nibbles taken by width − 1 under the number code above: one below 8, two below 120, four
        // beyond.
        uint32_t header = r.pixels - 1 < 8 ? 1 : (r.pixels - 1 < 120 ? 2 : 4);
        auto all = Nibbles(bytes, bytes.size() * 2);
        // The run begins after the top (1 nibble), the width, the height (1) and the type (1). For
        // 18 pixels the width code 17 takes two nibbles, so the run starts at index 5; for 4
        // pixels it starts at index 4.
        std::vector<uint8_t> run(all.begin() + 1 + header + 1 + 1,
                                 all.begin() + 1 + header + 1 + 1 + r.nibbles.size());
        EXPECT_EQ(run, r.nibbles) << r.pixels;
        uint8_t level;
        uint32_t count;
        ASSERT_TRUE(rle.ReadRun(&level, &count));
        EXPECT_EQ(level, 0x00);
        // One run comes back for the whole glyph, so the reader has joined the continued nibbles
        // into a single count.
        EXPECT_EQ(count, r.pixels);
    }
}

TEST(FntRecord, TwoLevelTypesAlternateFromTheirFirstLevel) {
    // Type 15 whose first run covers the glyph is entirely 0xFF; type 0 starts dark.
    std::vector<uint8_t> lit = EncodeFlat(0, 3, 2, 15);
    FntRle rle;
    ASSERT_TRUE(rle.Begin(lit.data(), static_cast<uint32_t>(lit.size()), 0));
    uint8_t level;
    uint32_t count;
    ASSERT_TRUE(rle.ReadRun(&level, &count));
    EXPECT_EQ(level, 0xFF);
    EXPECT_EQ(count, 6u);
    // ReadRun returns false both at the end of the glyph and on bad data; Failed tells the two
    // apart, and here it must stay false.
    EXPECT_FALSE(rle.ReadRun(&level, &count));
    EXPECT_FALSE(rle.Failed());

    // Runs of 1, 2 and 3 pixels that begin dark. Just the first level is given by the type; the
    // later ones follow by alternation.
    const uint8_t stripes[] = {0, 15, 15, 0, 0, 0};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FntEncodeGlyph(stripes, 6, 1, 0, &bytes));
    // Top 0, width − 1 = 5 and height − 1 = 0 take one nibble apiece, which puts the type at index
    // 3.
    EXPECT_EQ(Nibbles(bytes, 4)[3], FNT_RLE_TWO_LEVEL_DARK);
    ASSERT_TRUE(rle.Begin(bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
    std::vector<uint8_t> pixels;
    while (rle.ReadPixel(&level))
        pixels.push_back(level);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0xFF, 0xFF, 0, 0, 0}));
}

TEST(FntRecord, GreyGlyphsRoundTripAndRecordsStartOnBytes) {
    // The fixed seed makes a failure repeatable from run to run.
    std::mt19937 rng(7);
    std::vector<uint8_t> data;
    std::vector<std::vector<uint8_t>> glyphs;
    std::vector<uint32_t> offsets;
    for (int g = 0; g < 40; ++g) {
        uint32_t w = 1 + rng() % 20, h = 1 + rng() % 30;
        std::vector<uint8_t> q(w * h);
        // About a third of the pixels draw from all sixteen levels and the rest are 0 or 15, which
        // mixes grey pixels with stretches of the two extremes.
        for (auto& v : q)
            v = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 16 : (rng() % 2) * 15);
        // The offset is noted before encoding because FntEncodeGlyph appends to data; the size at
        // this moment is where the new record starts.
        offsets.push_back(static_cast<uint32_t>(data.size()));
        // The glyph's number doubles as its top, so the reader can prove below that it opened the
        // right record. From 8 upwards this also exercises the two-nibble form of the number.
        ASSERT_TRUE(FntEncodeGlyph(q.data(), w, h, g, &data));
        glyphs.push_back(q);
    }
    // The second pass finds the records by adding up their sizes alone and compares the result
    // with the noted offsets. A wrong size would send all the records after it astray.
    uint32_t offset = 0;
    for (size_t g = 0; g < glyphs.size(); ++g) {
        FntGlyphInfo info{};
        EXPECT_EQ(offset, offsets[g]);
        // A size of 0 means failure. The 3 is an arbitrary range index that must come back
        // unchanged in info.
        uint32_t size = FntRecordSize(data.data(), static_cast<uint32_t>(data.size()), offset, 3, &info);
        ASSERT_NE(size, 0u);
        EXPECT_EQ(info.offset, offset);
        EXPECT_EQ(info.rangeIndex, 3u);
        FntRle rle;
        ASSERT_TRUE(rle.Begin(data.data(), static_cast<uint32_t>(data.size()), offset));
        EXPECT_EQ(rle.Top(), g);
        std::vector<uint8_t> decoded;
        uint8_t level;
        while (rle.ReadPixel(&level))
            decoded.push_back(level);
        // This has to be an ASSERT: the loop below indexes the source glyph by the decoded length.
        ASSERT_EQ(decoded.size(), glyphs[g].size());
        for (size_t i = 0; i < decoded.size(); ++i)
            EXPECT_EQ(decoded[i], FNT_LEVELS[glyphs[g][i]]);
        // After the last pixel the reader must stand exactly where FntRecordSize says the next
        // record begins, which ties the two ways of measuring a record together.
        EXPECT_EQ(rle.EndOffset(), offset + size);
        offset += size;
    }
    EXPECT_EQ(offset, data.size());
}

TEST(FntRecord, SkipCrossesSpansAndStopsAtTheEnd) {
    const uint8_t q[] = {0, 0, 0, 5, 15, 15, 15, 15, 0, 7};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FntEncodeGlyph(q, 5, 2, 0, &bytes));
    FntRle rle;
    ASSERT_TRUE(rle.Begin(bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
    // Five pixels cover the three zeros, the 5 and the first 15, so the skip ends inside a run and
    // the next read must deliver the rest of it, 0xFF.
    ASSERT_TRUE(rle.Skip(5));
    uint8_t level;
    ASSERT_TRUE(rle.ReadPixel(&level));
    EXPECT_EQ(level, 0xFF);
    // Pixels 6 to 8 are passed, which leaves the last one, quantised level 7.
    ASSERT_TRUE(rle.Skip(3));
    ASSERT_TRUE(rle.ReadPixel(&level));
    EXPECT_EQ(level, FNT_LEVELS[7]);
    // All ten pixels are used up, so the skip is refused, yet running off the end of a sound
    // record does not count as a failure.
    EXPECT_FALSE(rle.Skip(1));
    EXPECT_FALSE(rle.Failed());
}

TEST(FntRecord, BrokenRecordsFailInsideTheirData) {
    const uint8_t q[] = {0, 3, 15, 15, 9, 0, 0, 0};
    std::vector<uint8_t> good;
    ASSERT_TRUE(FntEncodeGlyph(q, 4, 2, 2, &good));
    FntGlyphInfo info{};
    // Every truncation fails; the reader is given an exact-size copy so ASan sees any over-read.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // The vector's own allocation ends at the cut, so a read past it leaves the heap block and
        // does not land in the remaining bytes of the good record.
        std::vector<uint8_t> part(good.begin(), good.begin() + cut);
        EXPECT_EQ(FntRecordSize(part.data(), static_cast<uint32_t>(cut), 0, 0, &info), 0u) << cut;
        FntHist hist;
        // Empty data holds no records and is accepted by the histogram, whereas a record cut short
        // is refused.
        EXPECT_TRUE(cut == 0 ? hist.Add(part.data(), 0) : !hist.Add(part.data(), static_cast<uint32_t>(cut)));
    }
    // Unknown types and a span longer than the glyph.
    const std::vector<uint8_t> broken[] = {{0x00, 0x20 /* type 2 */}, {0x00, 0x00, 0x05} /* 1 px, run 6 */};
    // The first record has type 2 as its fourth nibble. The second describes a 1 x 1 glyph whose
    // run nibble 5 means 6 pixels. Begin itself must refuse both, so it checks the first span as
    // well as the header.
    for (const auto& b : broken) {
        FntRle rle;
        EXPECT_FALSE(rle.Begin(b.data(), static_cast<uint32_t>(b.size()), 0));
        EXPECT_TRUE(rle.Failed());
    }
    // Indexing refuses records past the range's end code and leaves no half index.
    std::vector<uint8_t> three;
    // Three equal records lie back to back. The end code is exclusive: 0x41 to 0x43 has room for
    // two glyphs, so the third makes the call fail, while 0x44 fits them all.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(FntEncodeGlyph(q, 4, 2, 0, &three));
    FntHash hash;
    uint32_t next = 0;
    EXPECT_FALSE(
        FntIndexRange(three.data(), static_cast<uint32_t>(three.size()), 0x41, 0x43, 0, &hash, &next));
    EXPECT_EQ(hash.Count(), 0u);
    EXPECT_TRUE(
        FntIndexRange(three.data(), static_cast<uint32_t>(three.size()), 0x41, 0x44, 0, &hash, &next));
    EXPECT_EQ(next, 0x44u);
    EXPECT_EQ(hash.Count(), 3u);
}

TEST(FntHashTest, CollidingCodesChainAndStayFindable) {
    FntHash hash;
    hash.SetSize(6);  // mask 7
    FntGlyphInfo a{}, b{}, c{};
    a.offset = 1;
    b.offset = 2;
    c.offset = 3;
    hash.Insert(0x41, a);
    // With mask 7 the codes 0x41, 0x49 and 0x51 all give 1, so the three share one chain and can
    // be told apart by their full code alone.
    hash.Insert(0x49, b);  // same slot as 0x41
    hash.Insert(0x51, c);
    ASSERT_TRUE(hash.Find(0x41));
    EXPECT_EQ(hash.Find(0x41)->info.offset, 1u);
    EXPECT_EQ(hash.Find(0x49)->info.offset, 2u);
    EXPECT_EQ(hash.Find(0x51)->info.offset, 3u);
    // 0x59 also falls on slot 1, so the lookup walks the whole chain before it misses; code 0
    // misses in another slot.
    EXPECT_EQ(hash.Find(0x59), nullptr);
    EXPECT_EQ(hash.Find(0), nullptr);
    uint32_t seen = 0;
    // Iterate takes the previous entry, null to begin with, and returns null after the last.
    // Entries chained in one slot must be visited too.
    for (FntHash::Entry* e = hash.Iterate(nullptr); e; e = hash.Iterate(e))
        ++seen;
    EXPECT_EQ(seen, 3u);
}

TEST(FntHistTest, ModeAndPercentiles) {
    // The counts add up to 100, so the percentages below read directly as counts. The running
    // totals are 5 at level 10, 14 at 20, 23 at 30 and 100 at 40.
    FntHist hist;
    hist.m_count[10] = 5;
    hist.m_count[20] = 9;
    hist.m_count[30] = 9;
    hist.m_count[40] = 77;
    EXPECT_EQ(hist.Mode(1, 254), 40u);
    EXPECT_EQ(hist.Mode(1, 39), 20u);  // the lowest of equal counts
    EXPECT_EQ(hist.Percentile(1, 254, 50), 40u);
    // The running total has to exceed the percentage, not merely reach it: level 10 holds exactly
    // 5, so 5 percent falls to level 20 while 4 percent stays at 10.
    EXPECT_EQ(hist.Percentile(1, 254, 5), 20u);
    EXPECT_EQ(hist.Percentile(1, 254, 4), 10u);
    EXPECT_EQ(hist.Percentile(50, 60, 90), 50u);  // empty: first
    hist.m_count[100] = 0x30000000;               // large totals do not overflow
    // The total is now 0x30000000 + 100; multiplied by 99 it no longer fits 32 bits, so the sum
    // must be widened before it is scaled.
    EXPECT_EQ(hist.Percentile(1, 254, 99), 100u);
}

TEST(FntColorTest, RampsFollowTheAlphaAndColourRanges) {
    const uint8_t alpha[] = {0, 255}, color[] = {0xFF, 0xFF};
    const uint32_t* t = FntColorGet(2, 0x80C06020, alpha, color);
    EXPECT_EQ(t[255] >> 24, 0x80u);  // alpha 0x80 at full coverage
    // Alpha scales with coverage and rounds down: 128 * 100 / 255 = 50.
    EXPECT_EQ(t[100] >> 24, 0x80u * 100 / 255);
    EXPECT_EQ(t[0], 0x00C06020u & 0x00FFFFFF);  // D = c·min(255, 255)/255
    // The blended rows: edge 0 equals the glyph row; a full edge under no glyph is the edge alone.
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(t[FONT_RAMP_BLENDED_BLACK + i], t[i]);
    uint32_t e = 240;
    // 128 * 240 / 255 rounds down to 120. The entry at 16 * 240 is column 0 of blended row 15, so
    // no glyph colour mixes in and the edge stays pure black.
    uint32_t edgeAlpha = 0x80u * e / 255;
    EXPECT_EQ(t[FONT_RAMP_BLENDED_BLACK + 16 * e], edgeAlpha << 24);
    // The pointer is compared, not the contents: the same arguments must return the table already
    // built.
    EXPECT_EQ(FntColorGet(2, 0x80C06020, alpha, color), t);  // cached

    // Levels (0x00, 0x80, 0x80, 0xC0): dark below a1, up to c at k0, up to the light colour at k1.
    const uint8_t a2[] = {0x00, 0x40}, k2[] = {0x80, 0xC0};
    const uint32_t* u = FntColorGet(2, 0xFF604020, a2, k2);
    auto rgb = [&](uint32_t i) { return u[i] & 0xFFFFFF; };
    // 0x40 lies halfway from black to the colour at 0x80, so the channels are halved to 0x30, 0x20
    // and 0x10.
    EXPECT_EQ(rgb(0x40), (0x60u * 0x40 / 0x80) << 16 | (0x40u * 0x40 / 0x80) << 8 | (0x20u * 0x40 / 0x80));
    EXPECT_EQ(rgb(0x80), 0x604020u);
    // The light colour in whole numbers is 181, 138, 85.
    uint32_t lr = (5 * 0x60 + 0x40) / 3, lg = (5 * 0x40 + 0x60) / 3, lb = (5 * 0x20 + 0x60) / 3;
    EXPECT_EQ(rgb(0xC0), lr << 16 | lg << 8 | lb);
    // 0xA0 is halfway between the two knots: red is 96 + 85 * 32 / 64 = 138, with the fraction
    // dropped.
    EXPECT_EQ(rgb(0xA0), (0x60 + (lr - 0x60) * 0x20 / 0x40) << 16 | (0x40 + (lg - 0x40) * 0x20 / 0x40) << 8 |
                             (0x20 + (lb - 0x20) * 0x20 / 0x40));
    EXPECT_EQ(u[0x20] >> 24, 0xFFu * 0x20 / 0x40);

    // Ageing frees tables older than 6000 frames; a get in between keeps one alive.
    FntColorAge(true);
    FntColorGet(2, 1, alpha, color);
    FntColorGet(2, 2, alpha, color);
    // Both tables reach exactly the age limit and must survive it. Colour 1 is then fetched again,
    // so one more frame pushes colour 2 alone over the limit.
    for (uint32_t i = 0; i < FNT_COLOR_MAX_AGE; ++i)
        FntColorAge(false);
    EXPECT_EQ(FntColorCount(), 2u);
    FntColorGet(2, 1, alpha, color);
    FntColorAge(false);
    EXPECT_EQ(FntColorCount(), 1u);
    FntColorAge(true);
    EXPECT_EQ(FntColorCount(), 0u);
}

// Closed-form oracles of the kernels over a table that records (row, level) in each entry.
class FntConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With each entry equal to its index, a converted texel reveals which entry the kernel
        // picked: index / 256 is the edge row and index % 256 the glyph level.
        for (uint32_t i = 0; i < FONT_RAMP_ENTRIES; ++i)
            m_table[i] = i;
    }
    // Converts the whole image as a single level at position 0, 0 and widens the texels to 32
    // bits, so results of different texel sizes can be compared.
    std::vector<uint32_t> Run(uint32_t effects, uint32_t bpp = 2) {
        std::vector<uint8_t> dest(W * H * bpp);
        uint8_t* destLevels[] = {dest.data()};
        const uint8_t* srcLevels[] = {m_src};
        FontConvert(destLevels, {0, 0}, W, srcLevels, {W, H}, 1, effects, m_table, bpp);
        std::vector<uint32_t> out(W * H);
        for (uint32_t i = 0; i < W * H; ++i) {
            uint32_t v = 0;
            // v is cleared first because just bpp bytes are copied; on a little-endian machine
            // these are the low ones.
            memcpy(&v, &dest[i * bpp], bpp);
            out[i] = v;
        }
        return out;
    }

public:
    uint32_t At(int32_t x, int32_t y) const {
        // Outside the image counts as black, so the oracles can look past the borders without
        // tests of their own.
        return (x < 0 || y < 0 || x >= int32_t(W) || y >= int32_t(H)) ? 0 : m_src[y * W + x];
    }
    static constexpr uint32_t W = 7, H = 6;
    // The lone 99 sits in the bottom right corner, where kernels that read or write beyond the
    // last row or column would show it.
    uint8_t m_src[W * H] = {0, 0, 0,   0, 0, 0, 0, 0, 255, 200, 0, 0, 0, 0, 0, 10, 255, 255, 255, 0, 0,
                            0, 0, 128, 0, 0, 0, 0, 0, 0,   0,   0, 0, 0, 0, 0, 0,  0,   0,   0,   0, 99};
    uint32_t m_table[FONT_RAMP_ENTRIES];
};

TEST_F(FntConvertTest, KernelsMatchTheirOracles) {
    // An edge of 0 selects the plain row 0. Otherwise row (e >> 4) + 1 is used, so even an edge of
    // 1 differs from none: e = 255 over level 10 gives 16 * 256 + 10 = 4106.
    auto edged = [](uint32_t e, uint32_t l) { return e ? ((e >> 4) + 1) * 256 + l : l; };
    struct Case {
        uint32_t effects;
        std::function<uint32_t(const FntConvertTest&, int32_t, int32_t)> oracle;
    } cases[] = {
        {0, [](const FntConvertTest& t, int32_t x, int32_t y) { return t.At(x, y); }},
        {0x01,
         [](const FntConvertTest& t, int32_t x, int32_t y) { return std::max(t.At(x, y), t.At(x - 1, y)); }},
        {0x04, [](const FntConvertTest& t, int32_t x, int32_t y) { return 255 - t.At(x, y); }},
        {0x05, [](const FntConvertTest& t, int32_t x,
                  int32_t y) { return 255 - std::max(t.At(x, y), t.At(x - 1, y)); }},
        {0x08,
         [&](const FntConvertTest& t, int32_t x, int32_t y) {
             // The 3 x 3 sum is halved and capped. At 0, 0 just the 255 at 1, 1 is in reach: 255 /
             // 2 = 127 gives row 8, entry 2048.
             uint32_t s = 0;
             for (int dy = -1; dy <= 1; ++dy)
                 for (int dx = -1; dx <= 1; ++dx)
                     s += t.At(x + dx, y + dy);
             return edged(std::min(s / 2, 255u), t.At(x, y));
         }},
        {0x10, [&](const FntConvertTest& t, int32_t x,
                   int32_t y) { return edged(t.At(x - 1, y - 1), t.At(x, y)); }},
        {0x20,
         [&](const FntConvertTest& t, int32_t x, int32_t y) {
             // The pixel at 5, 4 takes its edge from the 99 in the corner: 99 >> 4 is 6, so row 7.
             uint32_t e = (x + 1 < int32_t(W) && y + 1 < int32_t(H)) ? t.At(x + 1, y + 1) : 0;
             return edged(e, t.At(x, y));
         }},
        {0x40,
         [&](const FntConvertTest& t, int32_t x, int32_t y) {
             // The 5 x 5 sum is divided by 12, so a single neighbour of 255 adds 21 and already
             // reaches row 2.
             uint32_t s = 0;
             for (int dy = -2; dy <= 2; ++dy)
                 for (int dx = -2; dx <= 2; ++dx)
                     s += t.At(x + dx, y + dy);
             return edged(std::min(s / 12, 255u), t.At(x, y));
         }},
    };
    for (const Case& c : cases) {
        auto out = Run(c.effects);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                EXPECT_EQ(out[y * W + x], c.oracle(*this, x, y) & 0xFFFF)
                    << c.effects << " " << x << "," << y;
    }
    // The up-left shadow never shades the last row or column, even under a lit neighbour.
    auto up = Run(0x20);
    // An entry below 256 lies in row 0, which means no edge was applied.
    for (uint32_t y = 0; y < H; ++y)
        EXPECT_LT(up[y * W + W - 1], 256u);
    for (uint32_t x = 0; x < W; ++x)
        EXPECT_LT(up[(H - 1) * W + x], 256u);
}

TEST_F(FntConvertTest, MissingConvertersLogAndDrawPlainAndWidthsTruncate) {
    Testing::LogCapture log;
    // 0x18 joins the effects 0x08 and 0x10, for which no combined kernel exists. The text must
    // still be drawn, as if no effect were asked for.
    auto out = Run(0x18);
    EXPECT_TRUE(log.Contains("FontConvert(): No converter available for effects 0x18"));
    EXPECT_EQ(out, Run(0));
    // Bit 0x02 (underscore marks) is not an effect: masked away, no log.
    log.Clear();
    EXPECT_EQ(Run(0x02), Run(0));
    EXPECT_TRUE(log.Lines().empty());
    // One-byte texels take the entry's low byte; four-byte texels the whole entry.
    auto one = Run(0x10, 1), four = Run(0x10, 4), two = Run(0x10, 2);
    for (uint32_t i = 0; i < W * H; ++i) {
        EXPECT_EQ(one[i], four[i] & 0xFF);
        EXPECT_EQ(two[i], four[i] & 0xFFFF);
    }
    EXPECT_EQ(FntConverterFind(1, 0x08), nullptr);
    EXPECT_EQ(FntConverterFind(4, 0x40), nullptr);
}

}  // namespace

namespace {

// ImageMagick's convolution with a unit kernel and black outside the image, scaled as the outline
// (3 x 3, 1/2) and glow (5 x 5, 1/12) kernels scale their sums.
TEST(FntConvertPeer, OutlineAndGlowSumsMatchImageMagickWithinOne) {
    constexpr uint32_t W = 23, H = 17;
    // Fixed seed, so both programs see the same image on each run.
    std::mt19937 rng(11);
    std::vector<uint8_t> src(W * H);
    for (auto& v : src)
        v = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 256 : (rng() % 3 == 0 ? 255 : 0));
    Testing::TempDir dir;
    // Binary PGM: a text header with size and maximum value, then one byte per pixel with no row
    // padding.
    std::string pgm = "P5\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    pgm.append(reinterpret_cast<const char*>(src.data()), src.size());
    dir.Write("src.pgm", pgm);
    static uint32_t table[FONT_RAMP_ENTRIES];
    for (uint32_t i = 0; i < FONT_RAMP_ENTRIES; ++i)
        table[i] = i;
    struct Case {
        uint32_t effects, size;
        const char* scale;
    } cases[] = {{FNT_EFFECT_OUTLINE, 3, "0.5"}, {FNT_EFFECT_GLOW, 5, "0.0833333333333"}};
    for (const Case& c : cases) {
        // Spells out a kernel of ones, such as 3x3:1,1,1 and so on; the scale is passed
        // separately, so the sums are scaled just once.
        std::string kernel = std::to_string(c.size) + "x" + std::to_string(c.size) + ":";
        for (uint32_t i = 0; i < c.size * c.size; ++i)
            kernel += i ? ",1" : "1";
        Testing::ProcessResult run =
            Testing::RunProcess({"/usr/bin/convert", dir.File("src.pgm"), "-virtual-pixel", "Black",
                                 "-define", std::string("convolve:scale=") + c.scale, "-morphology",
                                 "Convolve", kernel, "-depth", "8", dir.File("out.pgm")});
        ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
        std::string out = dir.Read("out.pgm");
        ASSERT_GE(out.size(), W * H);
        // The pixels are taken from the end of the file because the length of the header is up to
        // the writer.
        const uint8_t* peer = reinterpret_cast<const uint8_t*>(out.data() + out.size() - W * H);

        std::vector<uint8_t> dest(W * H * 2);
        uint8_t* destLevels[] = {dest.data()};
        const uint8_t* srcLevels[] = {src.data()};
        FontConvert(destLevels, {0, 0}, W, srcLevels, {W, H}, 1, c.effects, table, 2);
        auto row = [](uint32_t s) { return s ? (std::min(s, 255u) >> 4) + 1 : 0; };
        for (uint32_t i = 0; i < W * H; ++i) {
            uint16_t texel;
            memcpy(&texel, &dest[i * 2], 2);
            uint32_t ours = texel >> 8, s = peer[i];
            // The kernel rounds down and the peer may round to nearest, so neighbouring sums are
            // accepted too. It matters at row borders: 15 gives row 1 but 16 gives row 2. The test
            // of s keeps s - 1 from wrapping at 0.
            EXPECT_TRUE(ours == row(s) || ours == row(s + 1) || (s && ours == row(s - 1)))
                << c.effects << " at " << i % W << "," << i / W << ": row " << ours << ", peer sum " << s;
            // The low byte is the glyph's own level, which the edge must leave untouched.
            EXPECT_EQ(texel & 0xFF, src[i]);
        }
    }
}

}  // namespace
