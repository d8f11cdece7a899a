// Inverse palettes: nearest entries by RGB 565 key, ties to the lower index, the transparent slot.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/Testing.h"

#include <random>
#include <vector>

namespace {

uint32_t Widen565(uint32_t key) {
    const uint32_t r = key >> 11, g = key >> 5 & 63, b = key & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

uint32_t Key565(uint32_t c) {
    const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return ((r - (r >> 5) + 4) >> 3) << 11 | ((g - (g >> 6) + 2) >> 2) << 5 | ((b - (b >> 5) + 4) >> 3);
}

uint32_t Distance(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const int32_t d = int32_t(a >> shift & 0xFF) - int32_t(b >> shift & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
}

}  // namespace

TEST(ImgPal, TransparentSlotAndAlphaTest) {
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i * 0x010101;
    EXPECT_FALSE(ImgPalHasAlpha(palette.data()));
    palette[7] = 0x00070707;
    palette[9] = 0x00090909;
    EXPECT_TRUE(ImgPalHasAlpha(palette.data()));
    uint8_t* inverse = ImgPalCreateInverse(palette.data());
    // The first entry of the lowest alpha stands for transparent colours.
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 7);
    // Entries below alpha 128 are never picked for a colour, even their own.
    EXPECT_NE(inverse[Key565(0x070707)], 7);
    ImgPalFreeInverse(inverse);
    EXPECT_ASSERT(ImgPalFreeInverse(nullptr), "inverse");
}

TEST(ImgPal, EqualColoursMapToTheLowerIndex) {
    std::mt19937 random(20);
    std::vector<uint32_t> palette(256);
    for (uint32_t& p : palette)
        p = 0xFF000000 | Widen565(random() & 0xFFFF);
    palette[90] = palette[20];
    uint8_t* inverse = ImgPalCreateInverse(palette.data());
    EXPECT_EQ(inverse[Key565(palette[20])], 20);
    // Every entry's own colour finds an entry at distance 0.
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(palette[inverse[Key565(palette[i])]], palette[i]) << i;
    ImgPalFreeInverse(inverse);
}

// The cell search approximates: on a random palette most keys get their true nearest entry, and
// none lands much farther than a cell's width from it.
TEST(ImgPal, NearlyEveryKeyGetsItsNearestEntry) {
    std::mt19937 random(3);
    std::vector<uint32_t> palette(256);
    for (uint32_t& p : palette)
        p = random() | 0x80000000;
    uint8_t* inverse = ImgPalCreateInverse(palette.data());
    uint32_t exact = 0;
    for (uint32_t key = 0; key < 65536; ++key) {
        const uint32_t color = Widen565(key);
        uint32_t best = ~0u;
        for (uint32_t p : palette)
            best = std::min(best, Distance(p, color));
        const uint32_t got = Distance(palette[inverse[key]], color);
        exact += got == best;
        ASSERT_LE(got, best + 3 * 32 * 32) << key;
    }
    EXPECT_GT(exact, 65536u * 70 / 100);
    ImgPalFreeInverse(inverse);
}

// A palette without any entry of alpha 128 or more still maps every colour to its nearest entry.
TEST(ImgPal, TranslucentPaletteStillMapsColours) {
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0x40000000 | Widen565(i * 251);
    uint8_t* inverse = ImgPalCreateInverse(palette.data());
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(palette[inverse[Key565(palette[i])]], palette[i]) << i;
    ImgPalFreeInverse(inverse);
}
