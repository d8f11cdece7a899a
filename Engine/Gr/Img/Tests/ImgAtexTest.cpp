#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/AtexBuilder.h"
#include "Testing/Testing.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

using Testing::CAtexBitWriter;
using Testing::CAtexBuilder;

namespace {

// One decoded level: its blocks back to back.
struct Decoded {
    std::vector<uint8_t> bytes;
    uint32_t blockBytes;

    const uint8_t* Block(uint32_t n) const { return bytes.data() + n * blockBytes; }
    uint32_t Dword(uint32_t block, uint32_t index) const {
        uint32_t v;
        std::memcpy(&v, Block(block) + 4 * index, 4);
        return v;
    }
};

// Probes the file, allocates the image for the full chain like the loader does, reads the probed
// levels and returns them.
std::vector<Decoded> ReadFile(const std::vector<uint8_t>& file) {
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    EXPECT_TRUE(ImgAtexProbe(file.data(), file.size(), &format, &dims, &levels));
    std::vector<Decoded> out;
    if (::testing::Test::HasFailure())
        return out;
    uint8_t** bits = ImgMemAlloc(format, dims, 0, nullptr);
    for (uint32_t n = 0; n < levels; ++n)
        std::memset(bits[n], 0xEE, size_t(ImgFmtCalcLevelSize(format, dims, n)));
    ImgAtexRead(file.data(), file.size(), format, dims, levels, bits, nullptr);
    const uint32_t blockBytes = ImgFmtGetBits(format) * 2;
    for (uint32_t n = 0; n < levels; ++n) {
        const uint64_t size = ImgFmtCalcLevelSize(format, dims, n);
        out.push_back({std::vector<uint8_t>(bits[n], bits[n] + size), blockBytes});
    }
    MemFree(bits);
    return out;
}

std::vector<uint32_t> Dwords(uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> v(count);
    for (uint32_t& d : v)
        d = uint32_t(random());
    return v;
}

}  // namespace

TEST(ImgAtex, ProbeReadsSignatureFormatDimsAndLevelCount) {
    const char* fourCCs[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};
    for (const char* signature : {"ATEX", "ATTX"}) {
        for (uint32_t i = 0; i < 8; ++i) {
            CAtexBuilder file(signature, fourCCs[i], 6, 3);
            file.AddLevel(0, {}, std::vector<uint32_t>(4, 0));
            uint32_t format = 0, levels = 99;
            Coord2u dims{};
            ASSERT_TRUE(ImgAtexProbe(file.Bytes().data(), file.Bytes().size(), &format, &dims, &levels));
            EXPECT_EQ(GR_FORMAT_DXT1 + i, format);
            EXPECT_EQ(6u, dims.x);
            EXPECT_EQ(3u, dims.y);
            EXPECT_EQ(1u, levels) << "a file ending after level 0 holds one level";
        }
    }
    // 6 x 3 has three levels (6, 3, 1 wide); bytes after the last one are not read.
    CAtexBuilder full("ATEX", "DXT1", 6, 3);
    for (uint32_t n = 0; n < 3; ++n)
        full.AddLevel(0, {}, {1, 2});
    full.AppendRaw({0xDEADBEEF});
    uint32_t format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgAtexProbe(full.Bytes().data(), full.Bytes().size(), &format, &dims, &levels));
    EXPECT_EQ(3u, levels);
}

TEST(ImgAtex, ProbeRejectsBrokenFiles) {
    auto valid = [] {
        CAtexBuilder file("ATEX", "DXT5", 8, 8);
        file.AddLevel(0, {}, std::vector<uint32_t>(16, 7));
        file.AddLevel(0, {}, std::vector<uint32_t>(4, 7));
        return file.Bytes();
    };
    auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool formatWritten;
    };
    std::vector<Case> cases;
    auto f = valid();
    f.resize(19);
    cases.push_back({"19 bytes", f, false});
    f = valid();
    f[3] = 'Y';
    cases.push_back({"signature", f, false});
    f = valid();
    f[7] = '6';
    cases.push_back({"FourCC", f, false});
    f = valid();
    put32(f, 12, 8);
    cases.push_back({"level of 8 bytes", f, true});
    f = valid();
    put32(f, 12, 0xFFFFFFF0);
    cases.push_back({"level past the end", f, true});
    f = valid();
    put32(f, 16, 0x20);
    cases.push_back({"flag above bit 4", f, true});
    f = valid();
    f.resize(f.size() - 16 - 4);  // level 1 header cut after 4 bytes
    cases.push_back({"level header cut short", f, true});
    f = valid();
    f[8] = f[9] = f[10] = f[11] = 0;
    cases.push_back({"zero width and height", f, true});
    f = valid();
    f[8] = f[9] = 0;
    cases.push_back({"zero width", f, true});
    f = valid();
    f[10] = 0x01;
    f[11] = 0x40 + 0x01;  // 16641 high
    cases.push_back({"height above the cap", f, true});
    f = valid();
    f[8] = f[9] = 0xFF;
    cases.push_back({"width 65535", f, true});

    for (const Case& c : cases) {
        uint32_t format = 0xAAAA, levels = 0xBBBB;
        Coord2u dims{0xCCCC, 0xCCCC};
        EXPECT_FALSE(ImgAtexProbe(c.bytes.data(), c.bytes.size(), &format, &dims, &levels)) << c.what;
        EXPECT_EQ(c.formatWritten ? GR_FORMAT_DXT5 : 0xAAAAu, format) << c.what;
    }
}

// Flags 0: plane A (first halves), then plane B (colour pairs), then plane C (index words).
TEST(ImgAtex, LevelWithoutFlagsIsPurePlanes) {
    CAtexBuilder file("ATEX", "DXT5", 8, 4);
    file.AddLevel(0, {}, {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xC0, 0xC1});
    const auto levels = ReadFile(file.Bytes());
    ASSERT_EQ(1u, levels.size());
    const uint32_t expected[2][4] = {{0xA0, 0xA1, 0xB0, 0xC0}, {0xA2, 0xA3, 0xB1, 0xC1}};
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t d = 0; d < 4; ++d)
            EXPECT_EQ(expected[b][d], levels[0].Dword(b, d)) << b << " " << d;

    CAtexBuilder dxt1("ATEX", "DXT1", 8, 4);
    dxt1.AddLevel(0, {}, {0xB0, 0xB1, 0xC0, 0xC1});
    const auto colourOnly = ReadFile(dxt1.Bytes());
    EXPECT_EQ(0xB0u, colourOnly[0].Dword(0, 0));
    EXPECT_EQ(0xC0u, colourOnly[0].Dword(0, 1));
    EXPECT_EQ(0xB1u, colourOnly[0].Dword(1, 0));
    EXPECT_EQ(0xC1u, colourOnly[0].Dword(1, 1));

    CAtexBuilder dxta("ATEX", "DXTA", 4, 4);
    dxta.AddLevel(0, {}, {0xA0, 0xA1});
    const auto alphaOnly = ReadFile(dxta.Bytes());
    EXPECT_EQ(0xA0u, alphaOnly[0].Dword(0, 0));
    EXPECT_EQ(0xA1u, alphaOnly[0].Dword(0, 1));
}

// Run codes 1 (one block), 01 (18 blocks) and 00vvvv (17 - v blocks) over 40 blocks.
TEST(ImgAtex, RunCodesGiveTheirLengths) {
    CAtexBitWriter bits;
    bits.RunLength(1);   // 1
    bits.Put(1, 1);      // clear
    bits.RunLength(18);  // 01
    bits.Put(0, 1);
    bits.RunLength(2);  // 00 1111
    bits.Put(1, 1);
    bits.RunLength(17);  // 00 0000
    bits.Put(0, 1);
    bits.RunLength(9);  // 00 1000: 2 more than the blocks left
    bits.Put(1, 1);
    EXPECT_EQ(1u + 1 + 2 + 1 + 6 + 1 + 6 + 1 + 6 + 1, bits.BitCount());

    CAtexBuilder file("ATEX", "DXT1", 160, 4);  // 40 blocks in one row
    std::vector<uint32_t> planes = Dwords(2 * 40, 1);
    file.AddLevel(ATEX_LEVEL_CLEAR, bits, planes);
    const auto levels = ReadFile(file.Bytes());
    ASSERT_EQ(1u, levels.size());
    std::vector<bool> clear(40, false);
    clear[0] = true;
    clear[19] = clear[20] = true;
    clear[38] = clear[39] = true;
    uint32_t open = 0;
    for (uint32_t b = 0; b < 40; ++b) {
        if (clear[b]) {
            EXPECT_EQ(0xFFFFFFFEu, levels[0].Dword(b, 0)) << b;
            EXPECT_EQ(0xFFFFFFFFu, levels[0].Dword(b, 1)) << b;
        } else {
            ++open;
        }
    }
    // The open blocks take the planes in block order: first every colour pair, then every index word.
    uint32_t k = 0;
    for (uint32_t b = 0; b < 40; ++b) {
        if (clear[b])
            continue;
        EXPECT_EQ(planes[k], levels[0].Dword(b, 0)) << b;
        EXPECT_EQ(planes[open + k], levels[0].Dword(b, 1)) << b;
        ++k;
    }
}

// The 4-bit alpha section: kinds 0 (left to plane A), 1 (all zero) and 2 (sixteen alphas v). The
// colour halves of all blocks still come from planes B and C.
TEST(ImgAtex, FourBitAlphaSection) {
    CAtexBitWriter bits;
    bits.Put(0x9, 4);
    bits.RunLength(1);
    bits.Put(0x2, 2);  // 10: kind 1
    bits.RunLength(2);
    bits.Put(0x3, 2);  // 11: kind 2
    bits.RunLength(1);
    bits.Put(0, 1);  // kind 0
    CAtexBuilder file("ATEX", "DXT3", 16, 4);
    const std::vector<uint32_t> raw = {0xA0, 0xA1, 0xB0, 0xB1, 0xB2, 0xB3, 0xC0, 0xC1, 0xC2, 0xC3};
    file.AddLevel(ATEX_LEVEL_ALPHA4, bits, raw);
    const auto levels = ReadFile(file.Bytes());
    const auto& l = levels.at(0);
    EXPECT_EQ(0u, l.Dword(0, 0));
    EXPECT_EQ(0u, l.Dword(0, 1));
    EXPECT_EQ(0x99999999u, l.Dword(1, 0));
    EXPECT_EQ(0x99999999u, l.Dword(2, 1));
    EXPECT_EQ(0xA0u, l.Dword(3, 0));
    EXPECT_EQ(0xA1u, l.Dword(3, 1));
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(0xB0 + b, l.Dword(b, 2));
        EXPECT_EQ(0xC0 + b, l.Dword(b, 3));
    }
}

// The 8-bit alpha section, then the colour section, which visits every block without a colour
// yet (alpha-coded blocks included) and makes kind 1 blocks one solid colour.
TEST(ImgAtex, EightBitAlphaThenColourSection) {
    CAtexBitWriter bits;
    bits.Put(200, 8);
    bits.RunLength(2);
    bits.Put(0x3, 2);  // blocks 0, 1: alpha 200
    bits.RunLength(1);
    bits.Put(0x2, 2);  // block 2: alpha 0
    bits.RunLength(18);
    bits.Put(0, 1);          // the rest: plane A
    bits.Put(0x123456, 24);  // colour section
    bits.RunLength(1);
    bits.Put(0, 1);  // block 0: planes B and C
    bits.RunLength(3);
    bits.Put(1, 1);  // blocks 1 to 3: solid colour
    const uint32_t streamDwords = (bits.BitCount() + 31) / 32;
    EXPECT_EQ(2u, streamDwords);
    CAtexBuilder file("ATEX", "DXT5", 16, 4);
    file.AddLevel(ATEX_LEVEL_ALPHA8 | ATEX_LEVEL_COLOR, bits, {0xA0, 0xA1, 0xB0, 0xC0});
    const auto l = ReadFile(file.Bytes()).at(0);
    EXPECT_EQ(0xC8C8u, l.Dword(0, 0));
    EXPECT_EQ(0u, l.Dword(0, 1));
    EXPECT_EQ(0xC8C8u, l.Dword(1, 0));
    EXPECT_EQ(0u, l.Dword(2, 0));
    EXPECT_EQ(0xA0u, l.Dword(3, 0));
    EXPECT_EQ(0xA1u, l.Dword(3, 1));
    EXPECT_EQ(0xB0u, l.Dword(0, 2));
    EXPECT_EQ(0xC0u, l.Dword(0, 3));
    uint8_t solid[8];
    ImgDxtSolidColorBlock(solid, 0x123456, false);
    for (uint32_t b = 1; b < 4; ++b)
        EXPECT_EQ(0, std::memcmp(solid, l.Block(b) + 8, 8)) << b;
}

// In DXT1 the clear section runs first and the colour section passes over its blocks; only DXT1
// solid blocks may use three colours.
TEST(ImgAtex, ClearThenColourSectionInDxt1) {
    CAtexBitWriter bits;
    bits.RunLength(1);
    bits.Put(1, 1);  // block 0 clear
    bits.RunLength(2);
    bits.Put(0, 1);
    bits.Put(0x040404, 24);
    bits.RunLength(2);  // blocks 1 and 2: the clear block 0 is passed over
    bits.Put(1, 1);
    CAtexBuilder file("ATEX", "DXT1", 12, 4);
    file.AddLevel(ATEX_LEVEL_CLEAR | ATEX_LEVEL_COLOR, bits, {});
    const auto l = ReadFile(file.Bytes()).at(0);
    EXPECT_EQ(0xFFFFFFFEu, l.Dword(0, 0));
    uint8_t solid[8];
    ImgDxtSolidColorBlock(solid, 0x040404, true);
    EXPECT_EQ(0x08210020u, l.Dword(1, 0)) << "three-colour solid block";
    EXPECT_EQ(0, std::memcmp(solid, l.Block(2), 8));
}

// Flags that do not apply to the format read no bits: the planes start at the level data.
TEST(ImgAtex, FlagsOfOtherFormatsChangeNothing) {
    const std::vector<uint32_t> raw = Dwords(4 * 4, 3);
    for (uint32_t flags : {ATEX_LEVEL_ALPHA4, ATEX_LEVEL_TERRAIN, ATEX_LEVEL_CLEAR | ATEX_LEVEL_ALPHA4}) {
        CAtexBuilder file("ATEX", "DXT5", 8, 8);
        file.AddLevel(flags, {}, raw);
        CAtexBuilder plain("ATEX", "DXT5", 8, 8);
        plain.AddLevel(0, {}, raw);
        EXPECT_EQ(ReadFile(plain.Bytes()).at(0).bytes, ReadFile(file.Bytes()).at(0).bytes) << flags;
    }
    // Borders are rebuilt only in 256 x 256 levels.
    const std::vector<uint32_t> raw128 = Dwords(32 * 32 * 4, 4);
    CAtexBuilder small("ATTX", "DXT3", 128, 128);
    small.AddLevel(ATEX_LEVEL_TERRAIN, {}, raw128);
    CAtexBuilder plain("ATTX", "DXT3", 128, 128);
    plain.AddLevel(0, {}, raw128);
    EXPECT_EQ(ReadFile(plain.Bytes()).at(0).bytes, ReadFile(small.Bytes()).at(0).bytes);
}

// Bits and dwords past the level read as zero: a stream of zeros is runs of 17 blocks of kind 0,
// and planes past the end give zero blocks.
TEST(ImgAtex, TruncatedLevelReadsAsZeros) {
    CAtexBuilder file("ATEX", "DXT5", 16, 16);  // 16 blocks
    CAtexBitWriter oneZeroDword;
    oneZeroDword.Put(0, 1);
    file.AddLevel(ATEX_LEVEL_ALPHA8 | ATEX_LEVEL_COLOR, oneZeroDword, {});
    file.AddLevel(0, {}, {0x11, 0x22});  // level 1 (8 x 8, 4 blocks) cut short: one dword of plane A
    const auto levels = ReadFile(file.Bytes());
    ASSERT_EQ(2u, levels.size());
    for (uint8_t b : levels[0].bytes)
        ASSERT_EQ(0, b);
    EXPECT_EQ(0x11u, levels[1].Dword(0, 0));
    EXPECT_EQ(0x22u, levels[1].Dword(0, 1));
    for (uint32_t i = 8; i < levels[1].bytes.size(); ++i)
        ASSERT_EQ(0, levels[1].bytes[i]) << i;

    // A level whose byte count is not a whole number of dwords: the partial dword reads as zero.
    CAtexBuilder odd("ATEX", "DXT1", 4, 4);
    odd.AddLevel(0, {}, {0x12345678});
    odd.ExtendLastLevel({0x01, 0xEF, 0xCD});
    const auto oddLevels = ReadFile(odd.Bytes());
    EXPECT_EQ(0x12345678u, oddLevels.at(0).Dword(0, 0));
    EXPECT_EQ(0u, oddLevels.at(0).Dword(0, 1));
}

TEST(ImgAtex, LevelsFollowEachOther) {
    CAtexBuilder file("ATEX", "DXT1", 8, 8);
    const auto level0 = Dwords(8, 5), level1 = Dwords(2, 6), level2 = Dwords(2, 7);
    file.AddLevel(0, {}, level0);
    file.AddLevel(0, {}, level1);
    file.AddLevel(0, {}, level2);
    const auto levels = ReadFile(file.Bytes());
    ASSERT_EQ(3u, levels.size());
    EXPECT_EQ(level0[1], levels[0].Dword(1, 0));
    EXPECT_EQ(level1[0], levels[1].Dword(0, 0));
    EXPECT_EQ(level1[1], levels[1].Dword(0, 1));
    EXPECT_EQ(level2[1], levels[2].Dword(0, 1));
}

namespace {

// A DXT3 block as texel grids: 4-bit alphas and 2-bit indices by (x, y), plus its colour pair.
struct Texels {
    uint32_t alpha[4][4];
    uint32_t index[4][4];
    uint32_t colors;
};

Texels ToTexels(const uint8_t* block) {
    Texels t;
    for (uint32_t y = 0; y < 4; ++y) {
        const uint32_t row = uint32_t(block[2 * y] | block[2 * y + 1] << 8);
        for (uint32_t x = 0; x < 4; ++x) {
            t.alpha[y][x] = (row >> (4 * x)) & 0xF;
            t.index[y][x] = (block[12 + y] >> (2 * x)) & 3;
        }
    }
    std::memcpy(&t.colors, block + 8, 4);
    return t;
}

bool IsBorder(uint32_t b) {
    const uint32_t m = b & 31;
    return m < 2 || m >= 30;
}

}  // namespace

// An ATTX terrain level stores only the interior; each border block is the block at column or row
// XOR 3 mirrored across the border, corners both ways.
TEST(ImgAtex, TerrainBordersAreMirroredFromTheInterior) {
    const uint32_t interior = 56 * 56;
    const std::vector<uint32_t> raw = Dwords(interior * 4, 8);
    CAtexBuilder file("ATTX", "DXT3", 256, 256);
    file.AddLevel(ATEX_LEVEL_TERRAIN, {}, raw);
    const auto levels = ReadFile(file.Bytes());
    const Decoded& l = levels.at(0);

    uint32_t k = 0;
    for (uint32_t b = 0; b < 64 * 64; ++b) {
        if (IsBorder(b % 64) || IsBorder(b / 64))
            continue;
        ASSERT_EQ(raw[2 * k], l.Dword(b, 0)) << b;
        ASSERT_EQ(raw[2 * interior + k], l.Dword(b, 2)) << b;
        ASSERT_EQ(raw[3 * interior + k], l.Dword(b, 3)) << b;
        ++k;
    }
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            if (!IsBorder(x) && !IsBorder(y))
                continue;
            const uint32_t sx = IsBorder(x) ? x ^ 3 : x, sy = IsBorder(y) ? y ^ 3 : y;
            ASSERT_FALSE(IsBorder(sx) || IsBorder(sy));
            const Texels src = ToTexels(l.Block(sy * 64 + sx)), dst = ToTexels(l.Block(y * 64 + x));
            ASSERT_EQ(src.colors, dst.colors);
            for (uint32_t ty = 0; ty < 4; ++ty) {
                for (uint32_t tx = 0; tx < 4; ++tx) {
                    const uint32_t fx = IsBorder(x) ? 3 - tx : tx, fy = IsBorder(y) ? 3 - ty : ty;
                    ASSERT_EQ(src.alpha[fy][fx], dst.alpha[ty][tx]) << x << "," << y;
                    ASSERT_EQ(src.index[fy][fx], dst.index[ty][tx]) << x << "," << y;
                }
            }
        }
    }
}

// Probe, allocate the full chain, read the levels present: a one-level file leaves the rest of the
// chain for mip completion.
TEST(ImgAtex, LoaderFlowWithOneLevelOfALongerChain) {
    CAtexBuilder file("ATEX", "DXT1", 64, 32);
    const auto raw = Dwords(16 * 8 * 2, 9);
    file.AddLevel(0, {}, raw);
    uint32_t format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgAtexProbe(file.Bytes().data(), file.Bytes().size(), &format, &dims, &levels));
    EXPECT_EQ(1u, levels);
    uint8_t** bits = ImgMemAlloc(format, dims, 0, nullptr);
    EXPECT_TRUE(ImgMemValidate(bits, format, dims, 7, false));
    ImgAtexRead(file.Bytes().data(), file.Bytes().size(), format, dims, levels, bits, nullptr);
    uint32_t last;
    std::memcpy(&last, bits[0] + 127 * 8 + 4, 4);
    EXPECT_EQ(raw.back(), last);
    uint32_t palette[256];
    EXPECT_ASSERT(ImgAtexRead(file.Bytes().data(), file.Bytes().size(), format, dims, levels, bits, palette),
                  "!palette");
    MemFree(bits);
}
