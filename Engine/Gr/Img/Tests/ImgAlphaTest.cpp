// Alpha sampling of DXT5 levels and alpha unpacking of ARGB 8888 and DXT5 images.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Testing/Testing.h"

#include <cstring>
#include <vector>

namespace {

// One DXT5 block whose alpha half is (a0, a1) with every texel at index `index`.
void AlphaBlock(uint8_t block[16], uint32_t a0, uint32_t a1, uint32_t index) {
    // Clearing all 16 bytes also leaves the colour half, bytes 8 to 15, at zero; callers that care
    // about colour fill it in afterwards.
    std::memset(block, 0, 16);
    block[0] = uint8_t(a0);
    block[1] = uint8_t(a1);
    // Sixteen 3-bit indices take 48 bits, so they are gathered in a 64-bit value and stored low
    // byte first in bytes 2 to 7. The index must stay within 0 to 7, or it would spill into the
    // next texel's code.
    uint64_t codes = 0;
    for (uint32_t i = 0; i < 16; ++i)
        codes |= uint64_t(index) << (3 * i);
    for (uint32_t i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(codes >> (8 * i));
}

}  // namespace

// Eight values when alpha0 > alpha1; six plus 0 and 255 otherwise, rounded with + 3.
TEST(ImgSample, AlphaOfEachIndexRule) {
    struct Case {
        uint32_t a0, a1, index, expected;
    };
    // Worked: (200, 100) at index 4 gives (4 * 200 + 3 * 100 + 3) / 7 = 157, while the swapped
    // pair gives (2 * 100 + 3 * 200 + 3) / 5 = 160.
    const Case cases[] = {
        {200, 100, 4, 157}, {100, 200, 4, 160}, {200, 100, 0, 200}, {200, 100, 1, 100},
        {100, 200, 6, 0},   {100, 200, 7, 255}, {100, 200, 2, 120}, {200, 100, 7, 114},
    };
    for (const Case& c : cases) {
        uint8_t block[16];
        AlphaBlock(block, c.a0, c.a1, c.index);
        // All texels share one index, so the uv chosen here cannot affect the result.
        EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, Vec2{0.3f, 0.7f}), c.expected)
            << c.a0 << " " << c.a1 << " " << c.index;
    }
}

// Each texel of a 64 x 64 level gets its own alpha, so the sample names the texel it read.
TEST(ImgSample, CoordinatesPickTheTexel) {
    const Coord2u dims = {64, 64};
    std::vector<uint8_t> level(16 * 16 * 16);
    for (uint32_t by = 0; by < 16; ++by) {
        for (uint32_t bx = 0; bx < 16; ++bx) {
            uint8_t* block = &level[(by * 16 + bx) * 16];
            // alpha0 = block number, alpha1 = 0: index k of 2..7 gives its own value.
            AlphaBlock(block, 255, 0, 0);
            // Indices run 0 to 7 over the first two texel rows and repeat over the last two, hence
            // the modulo 8 in the expected value.
            uint64_t codes = 0;
            for (uint32_t i = 0; i < 16; ++i)
                codes |= uint64_t(i % 8) << (3 * i);
            for (uint32_t i = 0; i < 6; ++i)
                block[2 + i] = uint8_t(codes >> (8 * i));
            // The largest block number, 15 * 16 + 15 = 255, just fits the byte. Block 0 has equal
            // alphas and so falls under the six-value rule; the one case that reads it uses index
            // 0, which is alpha0 under both rules.
            block[0] = uint8_t(bx * 16 + by);
            block[1] = 0;
        }
    }
    // The alpha1 term drops out because alpha1 is 0. Texel (63, 63) lies in block 255 at index 7,
    // giving (1 * 255 + 3) / 7 = 36.
    auto expected = [&](uint32_t x, uint32_t y) {
        const uint8_t* block = &level[((y / 4) * 16 + x / 4) * 16];
        const uint32_t index = (4 * (y % 4) + x % 4) % 8;
        const uint32_t a0 = block[0];
        return index == 0 ? a0 : index == 1 ? 0u : ((8 - index) * a0 + 3) / 7;
    };
    struct Case {
        Vec2 uv;
        uint32_t x, y;
    };
    // The expected texels fit uv * (dims - 1) rounded down: 0.5 * 63 = 31.5 picks 31, and uv 1
    // picks 63 without leaving the level.
    const Case cases[] = {
        {{0, 0}, 0, 0}, {{1, 1}, 63, 63}, {{0.5f, 0.5f}, 31, 31}, {{1, 0}, 63, 0}, {{0.25f, 0.75f}, 15, 47}};
    for (const Case& c : cases) {
        EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, dims, c.uv), expected(c.x, c.y))
            << c.x << "," << c.y;
    }
}

TEST(ImgSample, CallerErrorsAssert) {
    uint8_t block[16] = {};
    // Each call breaks one precondition and leaves the other arguments valid, so the text
    // identifies which assertion fired.
    EXPECT_ASSERT(ImgSample(nullptr, GR_FORMAT_DXT5, {4, 4}, Vec2{0, 0}), "bits");
    EXPECT_ASSERT(ImgSample(block, GR_FORMAT_DXT3, {4, 4}, Vec2{0, 0}), "format == GR_FORMAT_DXT5");
    EXPECT_ASSERT(ImgSample(block, GR_FORMAT_DXT5, {0, 4}, Vec2{0, 0}), "dims.x && dims.y");
    for (Vec2 uv : {Vec2{-0.1f, 0}, Vec2{0, 1.1f}, Vec2{1.01f, 0.5f}}) {
        EXPECT_ASSERT(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, uv),
                      "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1");
    }
}

TEST(ImgUnpack, Argb8888StretchesOneHalfOfTheAlphaRange) {
    // Flag 1 doubles the alpha and caps it at 255, so 127 gives 254 and 128 gives 255. Flag 0
    // doubles what exceeds 128, so 200 gives 144 and anything up to 128 gives 0.
    const uint32_t alphas[] = {0, 64, 127, 128, 200, 255};
    const uint32_t lower[] = {0, 128, 254, 255, 255, 255};
    const uint32_t upper[] = {0, 0, 0, 0, 144, 254};
    // The levels are rebuilt for each flag because unpacking overwrites them in place.
    for (uint32_t flag : {1u, 0u}) {
        // Six texels in a 2 x 4 level (two padding texels), then a 1 x 2 level below it.
        std::vector<uint8_t> level0(8 * 4), level1(2 * 4);
        for (uint32_t i = 0; i < 8; ++i)
            ImgWriteLe32(&level0[4 * i], (i < 6 ? alphas[i] : 255) << 24 | 0x123456);
        // Level 1 starts from the second alpha, so its results are compared with entries 1 and 2
        // of the expected table.
        for (uint32_t i = 0; i < 2; ++i)
            ImgWriteLe32(&level1[4 * i], alphas[i + 1] << 24 | 0xABCDEF);
        uint8_t* bits[2] = {level0.data(), level1.data()};
        ImgUnpack(bits, GR_FORMAT_ARGB_8888, {4, 2}, 2, flag);
        const uint32_t* want = flag ? lower : upper;
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(ImgReadLe32(&level0[4 * i]), want[i] << 24 | 0x123456) << "flag " << flag << " " << i;
        EXPECT_EQ(ImgReadLe32(&level1[0]), want[1] << 24 | 0xABCDEF);
        EXPECT_EQ(ImgReadLe32(&level1[4]), want[2] << 24 | 0xABCDEF);
    }
}

TEST(ImgUnpack, Dxt5BlocksAreReencodedUnlessTheirFirstAlphaIsZero) {
    uint8_t blocks[32];
    // This block's texels all have alpha 200 through index 1, yet its zero alpha0 must keep it
    // unchanged.
    AlphaBlock(blocks, 0, 200, 1);
    AlphaBlock(blocks + 16, 64, 64, 0);
    // Distinct colour bytes, 0x88 to 0xFF, would reveal a write into either colour half.
    for (uint32_t i = 8; i < 16; ++i)
        blocks[i] = blocks[16 + i] = uint8_t(0x11 * i);
    uint8_t before[32];
    std::memcpy(before, blocks, 32);
    uint8_t* bits[1] = {blocks};
    ImgUnpack(bits, GR_FORMAT_DXT5, {8, 4}, 1, 1);

    EXPECT_EQ(std::memcmp(blocks, before, 16), 0);
    EXPECT_EQ(std::memcmp(blocks + 24, before + 24, 8), 0);
    uint32_t pixels[16] = {};
    // The alphas are compared after decoding, since different endpoints and indices can encode the
    // same value; 64 doubles to 128.
    ImgDxtDecodeAlphaInterp(pixels, blocks + 16);
    for (uint32_t p : pixels)
        EXPECT_EQ(p >> 24, 128u);
}

TEST(ImgUnpack, FormatWithoutAnOperationAsserts) {
    uint8_t level[4] = {};
    uint8_t* bits[1] = {level};
    EXPECT_ASSERT(ImgUnpack(bits, GR_FORMAT_XRGB_8888, {1, 1}, 1, 1), "unpack");
    // The format is supported here, but flag 2 is neither of the two halves.
    EXPECT_ASSERT(ImgUnpack(bits, GR_FORMAT_ARGB_8888, {1, 1}, 1, 2), "unpack");
}
