/*
 * Checks the DXT block encoder and decoder against hand-worked blocks, pinned checksums and the
 * plain encoder in ImgDxtPlain. Two tests drive the encoder with random blocks from BlockOfKind,
 * once with the wide vector lanes allowed and once without; the lane setting outlasts the call, so
 * each pass puts the former value back. Other tests build small blocks, encode or decode them and
 * check endpoints, codes, indices and the colours that come back. Pixels are 32-bit words with
 * alpha on top, then red, green and blue, and pixel 0 sits in the lowest bits of the code and
 * index fields.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Engine/Gr/Img/Tests/ImgDxtPlain.h"
#include "Testing/Testing.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

void Fill(uint32_t pixels[16], uint32_t value) {
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = value;
}

// Repeats the list over the sixteen pixels, so it must not be empty. The fixed colour leaves alpha
// as the only thing that varies.
void FillAlphas(uint32_t pixels[16], const std::vector<uint32_t>& alphas) {
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = alphas[i % alphas.size()] << 24 | 0x336699;
}

// Gathers bytes 2 to 7 of an alpha block, low byte first, into 48 bits; bytes 0 and 1 are the two
// alphas. The code of pixel i then starts at bit 3 * i, where Code reads it.
uint64_t AlphaCodes(const uint8_t block[8]) {
    uint64_t codes = 0;
    for (uint32_t i = 0; i < 6; ++i)
        codes |= uint64_t(block[2 + i]) << (8 * i);
    return codes;
}

uint32_t Code(uint64_t codes, uint32_t pixel) {
    return uint32_t(codes >> (3 * pixel)) & 7;
}

// A colour block as bytes: two little-endian endpoints and the index word.
std::vector<uint8_t> ColorBlock(uint32_t e0, uint32_t e1, uint32_t indices) {
    return {uint8_t(e0),
            uint8_t(e0 >> 8),
            uint8_t(e1),
            uint8_t(e1 >> 8),
            uint8_t(indices),
            uint8_t(indices >> 8),
            uint8_t(indices >> 16),
            uint8_t(indices >> 24)};
}

// Returned as int so that the difference of two channels can go negative.
int Channel(uint32_t pixel, uint32_t shift) {
    return int((pixel >> shift) & 0xFF);
}

// A block of one of six kinds: noise, a gradient between two colours (alpha varying), two colours,
// near solid with small noise, opaque colours with a few transparent holes, and one colour whose
// alpha lies either side of the one-bit threshold.
void BlockOfKind(std::mt19937& rng, uint32_t kind, uint32_t pixels[16]) {
    // Two draws per block and one per pixel are made whatever the kind, so the kind never shifts
    // the random sequence for later blocks. The pinned checksums depend on this number and order
    // of draws.
    const uint32_t a = rng(), b = rng();
    const uint32_t holes = a ^ (b >> 7);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t r = rng();
        switch (kind) {
            case 0:
                pixels[i] = r;
                break;
            case 1: {
                // t runs from 0 to 255, so pixel 0 is exactly a and pixel 15 exactly b; each byte,
                // alpha included, is blended on its own.
                const uint32_t t = i * 17;
                uint32_t c = 0;
                for (uint32_t s = 0; s < 32; s += 8)
                    c |= ((((a >> s) & 0xFF) * (255 - t) + ((b >> s) & 0xFF) * t) / 255) << s;
                pixels[i] = c;
                break;
            }
            case 2:
                pixels[i] = (r & 1) ? a : b;
                break;
            case 3:
                // Flips at most the low two bits of alpha and green and the low three of red and
                // blue.
                pixels[i] = a ^ (r & 0x03070307);
                break;
            case 4:
                // Alpha 0x10 or 0xF0 lies well to either side of 128; bit i of holes decides for
                // pixel i.
                pixels[i] = ((holes >> i) & 1 ? 0x10000000u : 0xF0000000u) | (r & 0xFFFFFF);
                break;
            default:
                pixels[i] = (a & 0xFFFFFF) | ((r & 1) ? 0x7F000000u : 0x80000000u);
                break;
        }
    }
}

// The blocks the encoder picks for noise, gradients, two-colour and near-solid blocks, with holes
// for the 1-bit alpha and under every alpha and colour mode: the search may get faster, never
// different.
TEST(ImgDxt, EncodedBlocksArePinned) {
    std::mt19937 rng(2024);
    // The order of the rows matters: all modes draw from one random sequence, so inserting or
    // moving a row changes the checksums from there on.
    const uint32_t modes[][2] = {
        {IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED},
        {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED},
    };
    const uint32_t expected[] = {864820796, 491171101, 4275454996, 562568620, 907847699};
    // With and without the 256-bit lanes (the same when the processor lacks them).
    for (bool wide : {true, false}) {
        const bool previous = ImgDxtAllowWideLanes(wide);
        // Both passes start from the same seed and see the same blocks, so one set of checksums
        // serves both.
        rng.seed(2024);
        for (uint32_t m = 0; m < 5; ++m) {
            uint32_t crc = 0;
            for (uint32_t block = 0; block < 2000; ++block) {
                // Zeroed because the checksum covers all four words, even for modes that write
                // only two.
                uint32_t pixels[16], out[4] = {}, words = 0;
                // Only kinds 0 to 3 take part here; mixing in the others would change every
                // checksum.
                BlockOfKind(rng, block % 4, pixels);
                ImgDxtEncodeBlock(out, &words, pixels, modes[m][0], modes[m][1]);
                crc = Crc32(crc, out, sizeof(out));
            }
            EXPECT_EQ(expected[m], crc) << m << (wide ? " wide" : " narrow");
        }
        // EXPECT does not leave the test, so the setting is put back after a mismatch too.
        ImgDxtAllowWideLanes(previous);
    }
}

// The encoder measures its palettes in vector lanes, prunes pairs whose error already passed the
// best and never measures a pair twice; the blocks must be those of the plain steps all the same.
TEST(ImgDxt, FastEncoderGivesThePlainStepsBlocks) {
    std::mt19937 rng(7);
    const uint32_t modes[][2] = {
        {IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PREMULTIPLIED},
        {IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED},
        {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED},
        {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED},
        {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE},
    };
    // The generator is not reseeded between the passes, so the second one compares a fresh set of
    // 3000 blocks.
    for (bool wide : {true, false}) {
        const bool previous = ImgDxtAllowWideLanes(wide);
        uint32_t differing = 0;
        for (uint32_t block = 0; block < 3000; ++block) {
            uint32_t source[16];
            BlockOfKind(rng, block % 6, source);
            for (const auto& mode : modes) {
                uint32_t pixels[16], fast[4] = {}, plain[4] = {}, words = 0;
                // The fast encoder can rewrite the pixels it is given, as the scaled colour mode
                // does, so each mode starts from a fresh copy. The plain encoder makes its own.
                std::memcpy(pixels, source, sizeof(pixels));
                ImgDxtEncodeBlock(fast, &words, pixels, mode[0], mode[1]);
                const uint32_t plainWords = ImgDxtPlain::EncodeBlock(plain, source, mode[0], mode[1]);
                // All four words are compared. Both buffers start at zero, so a word written
                // beyond the count shows up as well.
                if (words != plainWords || std::memcmp(fast, plain, sizeof(fast)) != 0) {
                    // Details are printed for the first few differences at most; the total is
                    // checked at the end of the pass.
                    if (++differing <= 5)
                        ADD_FAILURE() << "block " << block << " mode " << mode[0] << "/" << mode[1]
                                      << (wide ? " wide" : " narrow") << std::hex << ": " << fast[0] << " "
                                      << fast[1] << " " << fast[2] << " " << fast[3] << " against "
                                      << plain[0] << " " << plain[1] << " " << plain[2] << " " << plain[3];
                }
            }
            // Calls the colour search directly: threshold 0 makes every pixel opaque, 128 splits
            // them in the middle and 255 leaves only full alpha opaque.
            for (uint32_t threshold : {0u, 128u, 255u}) {
                uint32_t fastEnds[2], plainEnds[2], fastIndices, plainIndices;
                ImgDxtEncodeColor(fastEnds, &fastIndices, source, threshold);
                ImgDxtPlain::EncodeColor(plainEnds, &plainIndices, source, threshold);
                differing +=
                    fastEnds[0] != plainEnds[0] || fastEnds[1] != plainEnds[1] || fastIndices != plainIndices;
            }
        }
        EXPECT_EQ(0u, differing) << (wide ? "wide" : "narrow");
        ImgDxtAllowWideLanes(previous);
    }
}

}  // namespace

TEST(ImgDxt, DecodesFourAndThreeColourPalettesByPixelIndex) {
    // Endpoints 0xF800 (red 255) and 0x001F (blue 255); pixel i takes index i & 3.
    uint32_t pixels[16];
    // 0xE4 is binary 11 10 01 00, so every four pixels take indices 0, 1, 2 and 3, starting from
    // the low bits.
    const auto four = ColorBlock(0xF800, 0x001F, 0xE4E4E4E4);
    ImgDxtDecodeBlock(pixels, four.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // Thirds round to nearest: (2 * 255 + 0 + 1) / 3 = 170 = 0xAA and (255 + 0 + 1) / 3 = 85 =
    // 0x55.
    const uint32_t fourColors[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(fourColors[i & 3], pixels[i]) << i;

    // Swapped endpoints: three colours and, in DXT1, index 3 is the midpoint made transparent.
    const auto three = ColorBlock(0x001F, 0xF800, 0xE4E4E4E4);
    ImgDxtDecodeBlock(pixels, three.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // The midpoint is (255 + 0 + 1) / 2 = 128 = 0x80. Index 3 has the colour of index 2 and
    // differs only in alpha.
    const uint32_t threeColors[4] = {0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00800080};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(threeColors[i & 3], pixels[i]) << i;
}

TEST(ImgDxt, ColourBehindAnAlphaBlockGivesFourColoursInEitherOrder) {
    // Endpoint 0 below endpoint 1, as other encoders write: no three-colour mode here.
    const std::vector<uint8_t> block = {0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
                                        0x7E, 0x25, 0xCD, 0xB9, 0xE4, 0xE4, 0xE4, 0xE4};
    // The endpoints are 0x257E and 0xB9CD, stored low byte first after the eight alpha bytes.
    // Under the three-colour rule indices 2 and 3 would give the same colour; here they must be
    // the two different thirds.
    for (uint32_t alphaEnc : {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_ALPHA_INTERPOLATED}) {
        SCOPED_TRACE(alphaEnc);
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, block.data(), alphaEnc, IMG_DXT_COLOR_PLAIN);
        // Within one per channel of what GPUs decode (their rounding of the thirds differs).
        const uint32_t expected[4] = {0x21AEF7, 0xBD386B, 0x5586C8, 0x895F99};
        for (uint32_t i = 0; i < 4; ++i) {
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const int d = int((pixels[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF);
                EXPECT_LE(std::abs(d), 1) << "index " << i << std::hex << ": " << pixels[i];
            }
        }
    }
}

TEST(ImgDxt, DecodesExplicitAndInterpolatedAlphaBlocks) {
    uint32_t pixels[16];
    // The alpha decoders replace only the top byte, so the colour set here has to survive all the
    // calls below.
    Fill(pixels, 0x00123456);
    // Pixel i holds 4-bit value i: pixels 0-7 in the first dword.
    const uint8_t explicitBlock[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    ImgDxtDecodeAlphaExplicit(pixels, explicitBlock);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ((17 * i) << 24 | 0x123456, pixels[i]) << i;

    // Eight values from 200 down to 60, then six values between 60 and 200 with 0 and 255.
    uint8_t interp[8] = {200, 60, 0, 0, 0, 0, 0, 0};
    // In octal this is 76543210, one digit per pixel from the right. The remaining bits are zero,
    // so pixels 8 to 15 take code 0.
    const uint64_t codes = 0xFAC688;  // pixels 0..7 take codes 0..7
    for (uint32_t i = 0; i < 6; ++i)
        interp[2 + i] = uint8_t(codes >> (8 * i));
    ImgDxtDecodeAlphaInterp(pixels, interp);
    // Alpha 0 above alpha 1 gives seven steps between them: code 2 is (6 * 200 + 60 + 3) / 7 =
    // 180.
    const uint32_t eight[8] = {200, 60, 180, 160, 140, 120, 100, 80};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(eight[i], pixels[i] >> 24) << i;
    EXPECT_EQ(200u, pixels[8] >> 24);
    // With the two alphas swapped the same codes read the six-value table: code 2 is (4 * 60 + 200
    // + 2) / 5 = 88, and codes 6 and 7 are the fixed 0 and 255.
    interp[0] = 60;
    interp[1] = 200;
    ImgDxtDecodeAlphaInterp(pixels, interp);
    const uint32_t six[8] = {60, 200, 88, 116, 144, 172, 0, 255};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(six[i], pixels[i] >> 24) << i;
    EXPECT_EQ(0x123456u, pixels[5] & 0xFFFFFF);
}

TEST(ImgDxt, BlocksLayOutAlphaBeforeColour) {
    // count starts at 99 to show that the encoder sets it rather than adding to it.
    uint32_t pixels[16], out[4], count = 99;
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i * 16) << 24 | 0x808080;
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(2u, count);
    // Multiples of 17 quantise exactly, so pixel i gets the 4-bit value i and the two words read 0
    // to F from the low end.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i * 17) << 24 | 0x808080;
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(4u, count);
    EXPECT_EQ(0x76543210u, out[0]);
    EXPECT_EQ(0xFEDCBA98u, out[1]);
    // A uniform 128 becomes the alpha pair 128 and 129; with no colour asked for, the output ends
    // after two words.
    Fill(pixels, 0x80FFFFFF);
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0x8180u, out[0]) << "alpha 0 = 128, alpha 1 = 129, codes 0";
    EXPECT_EQ(0u, out[1]);
    // White rounds to 0xFFFF at both ends, so one of them has to give way to 0xFFFE. Endpoint 0,
    // in the low half, keeps 0xFFFF because it is the larger one in a four-colour block.
    Fill(pixels, 0xFFFFFFFF);
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0xFFFFu, out[0] & 0xFFFF);
}

// A colour exactly representable in 565 still lands on the interpolated entry: the initial bracket
// is good enough, so the search stops at once.
TEST(ImgDxt, SolidOpaqueBlockTakesTheBracketingEndpoints) {
    uint32_t pixels[16];
    Fill(pixels, 0xFF84B608);  // (132, 182, 8)
    uint32_t endpoints[2], indices;
    ImgDxtEncodeColor(endpoints, &indices, pixels, 128);
    EXPECT_EQ(0x8DA1u, endpoints[0]);
    EXPECT_EQ(0x8580u, endpoints[1]);
    // Index 2 is two parts endpoint 0, (140, 182, 8), and one part endpoint 1, (132, 178, 0): red
    // is (280 + 132 + 1) / 3 = 137, and green and blue come to 181 and 5 in the same way.
    EXPECT_EQ(0xAAAAAAAAu, indices);

    uint32_t out[4], count;
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    ImgDxtDecodeBlock(pixels, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(0xFF89B505u, pixels[0]) << "(137, 181, 5)";
}

TEST(ImgDxt, Dxt1TransparencyUsesThreeColourModeAndIndex3) {
    uint32_t pixels[16], out[4], count;
    // Alpha 0x7F is one below the threshold, so all sixteen pixels are transparent.
    Fill(pixels, 0x7F84B608);
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // (132, 182, 8) narrows to 16, 45 and 1, which packs to c = 0x85A1.
    EXPECT_EQ(0x85A0u | 0x85A1u << 16, out[0]) << "(c - 1, c) from the first pixel";
    EXPECT_EQ(0xFFFFFFFFu, out[1]);
    ImgDxtDecodeBlock(pixels, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(0u, pixels[i] >> 24);

    // Zero has no value below it, so the pair moves up instead, still with endpoint 0 below
    // endpoint 1.
    Fill(pixels, 0x00000000);
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(0x00010000u, out[0]) << "black: endpoints 0 and 1";
    EXPECT_EQ(0xFFFFFFFFu, out[1]);

    // Some transparent pixels: endpoint 0 below endpoint 1, those pixels index 3, decoded with alpha 0
    // and the midpoint's colour.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i % 5 == 0 ? 0x10000000 : 0xFF000000) | (i * 0x0F0A05);
    uint32_t source[16];
    std::memcpy(source, pixels, sizeof(source));
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    const uint32_t e0 = out[0] & 0xFFFF, e1 = out[0] >> 16;
    EXPECT_LT(e0, e1);
    ImgDxtDecodeBlock(pixels, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    uint32_t palette[16];
    // Index 2 in every pixel reads the midpoint out of the same endpoints and gives a reference
    // colour for the transparent pixels.
    const auto midpointOnly = ColorBlock(e0, e1, 0xAAAAAAAA);
    ImgDxtDecodeBlock(palette, midpointOnly.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t index = (out[1] >> (2 * i)) & 3;
        if (i % 5 == 0) {
            EXPECT_EQ(3u, index) << i;
            // The masked value has alpha 0, so one comparison checks both the colour and the
            // transparency.
            EXPECT_EQ(palette[0] & 0xFFFFFF, pixels[i]) << i;
        } else {
            // An opaque pixel with index 3 would come back transparent.
            EXPECT_NE(3u, index) << i;
            EXPECT_EQ(0xFFu, pixels[i] >> 24) << i;
        }
    }
}

TEST(ImgDxt, FormatsWithAlphaBlocksAlwaysUseFourColours) {
    const uint32_t modes[][2] = {
        {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN},
        {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED},
    };
    for (const auto& mode : modes) {
        uint32_t pixels[16], out[4], count;
        // Half of these alphas lie below 128. They must not count as transparent here, since that
        // would reverse the endpoint order.
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] = (i * 17) << 24 | (i * 0x0F0A05 + 0x202020);
        ImgDxtEncodeBlock(out, &count, pixels, mode[0], mode[1]);
        ASSERT_EQ(4u, count);
        // Word 2 holds endpoint 0 in its low half and endpoint 1 in its high half.
        EXPECT_GT(out[2] & 0xFFFF, out[2] >> 16) << mode[0] << " " << mode[1];
    }
}

TEST(ImgDxt, ExplicitAlphaRoundsToFifteenths) {
    // The stored value is (alpha * 15 + 128) / 255. The pairs straddle rounding points: 8 gives
    // 248 / 255 = 0 and 9 gives 263 / 255 = 1; 246 gives 14 and 247 gives 15.
    const uint32_t cases[][2] = {{0, 0}, {8, 0}, {9, 1}, {128, 8}, {255, 15}, {119, 7}, {247, 15}, {246, 14}};
    for (const auto& c : cases) {
        uint32_t pixels[16];
        Fill(pixels, c[0] << 24);
        uint8_t block[8];
        ImgDxtEncodeAlphaExplicit(block, pixels);
        // A byte packs two pixels with the same 4-bit value, hence the factor 0x11; bytes 0 and 7
        // stand for the first and the last pair.
        EXPECT_EQ(c[1] * 0x11, block[0]) << c[0];
        EXPECT_EQ(c[1] * 0x11, block[7]) << c[0];
    }
}

TEST(ImgDxt, InterpolatedAlphaOfUniformBlocks) {
    struct Case {
        uint32_t alpha;
        uint32_t alpha0, alpha1, code;
    };
    // A uniform block has no range to divide by, so alpha 1 is set one above alpha 0, and alpha 0
    // is at most 254. That order selects six values, where 0 and 255 have their own codes 6 and 7;
    // any other alpha sits on alpha 0 with code 0.
    const Case cases[] = {
        {255, 254, 255, 7}, {0, 254, 255, 6}, {100, 100, 101, 0}, {254, 254, 255, 0}, {1, 1, 2, 0}};
    for (const Case& c : cases) {
        uint32_t pixels[16];
        Fill(pixels, c.alpha << 24);
        uint8_t block[8];
        ImgDxtEncodeAlphaInterp(block, pixels);
        EXPECT_EQ(c.alpha0, block[0]) << c.alpha;
        EXPECT_EQ(c.alpha1, block[1]) << c.alpha;
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(c.code, Code(AlphaCodes(block), i)) << c.alpha;
        ImgDxtDecodeAlphaInterp(pixels, block);
        EXPECT_EQ(c.alpha, pixels[9] >> 24);
    }
    uint32_t pixels[16];
    // Only the two extremes occur, so no pixel shapes the inner range and each takes its own fixed
    // code.
    FillAlphas(pixels, {0, 255, 255, 0});
    uint8_t block[8];
    ImgDxtEncodeAlphaInterp(block, pixels);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ((pixels[i] >> 24) ? 7u : 6u, Code(AlphaCodes(block), i));
}

// Alphas placed on each of the eight (or six) positions show the remap from position to code.
TEST(ImgDxt, InterpolatedAlphaRemapsPositionsToCodes) {
    uint32_t pixels[16];
    uint8_t block[8];
    // The alphas are about 33 apart, one for each of the eight positions. None is 0 or 255, so the
    // full and the inner range are both 230, the eight-value step is finer and the larger alpha
    // comes first.
    FillAlphas(pixels, {10, 43, 76, 109, 141, 174, 207, 240});
    ImgDxtEncodeAlphaInterp(block, pixels);
    EXPECT_EQ(240, block[0]);
    EXPECT_EQ(10, block[1]);
    // Position 0 is the minimum, stored as alpha 1 and so code 1; position 7 is the maximum, alpha
    // 0 and code 0. The codes between count down from the maximum, so they fall as the position
    // rises.
    const uint32_t remap8[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(remap8[i % 8], Code(AlphaCodes(block), i)) << i;
    // Decoding overwrites alpha, so it works on a copy and the originals remain for the
    // comparison.
    uint32_t decoded[16];
    std::memcpy(decoded, pixels, sizeof(decoded));
    ImgDxtDecodeAlphaInterp(decoded, block);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(int(pixels[i] >> 24), int(decoded[i] >> 24), 1) << i;

    // The six-value mode keeps 0 and 255 exact (codes 6 and 7) and spreads the inner range.
    FillAlphas(pixels, {50, 70, 90, 110, 130, 150, 0, 255});
    // 5 * 255 = 1275 is more than 7 * 100 = 700, so the six values are finer; the smaller inner
    // alpha is stored first.
    ImgDxtEncodeAlphaInterp(block, pixels);
    EXPECT_EQ(50, block[0]);
    EXPECT_EQ(150, block[1]);
    // Alpha 70 is at position 5 * (20 + 10) / 100 = 1 and takes code 2; entries 6 and 7 are for
    // the exact 0 and 255.
    const uint32_t remap6[8] = {0, 2, 3, 4, 5, 1, 6, 7};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(remap6[i % 8], Code(AlphaCodes(block), i)) << i;

    // Seven steps over 0..255 are coarser than five over 40..200: six values.
    FillAlphas(pixels, {0, 40, 200, 255});
    // 5 * 255 = 1275 is more than 7 * 160 = 1120.
    ImgDxtEncodeAlphaInterp(block, pixels);
    EXPECT_EQ(40, block[0]);
    EXPECT_EQ(200, block[1]);
}

TEST(ImgDxt, PremultipliedColourOfTransparentPixelsIsBlack) {
    for (uint32_t alphaEnc : {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_ALPHA_INTERPOLATED}) {
        uint32_t pixels[16], out[4], count;
        Fill(pixels, 0x00FF8040);
        ImgDxtEncodeBlock(out, &count, pixels, alphaEnc, IMG_DXT_COLOR_PREMULTIPLIED);
        ImgDxtDecodeBlock(pixels, out, alphaEnc, IMG_DXT_COLOR_PREMULTIPLIED);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(0u, pixels[i]) << alphaEnc;

        // Half alpha: stored at half brightness, restored on decoding.
        Fill(pixels, 0x80FF8040);
        ImgDxtEncodeBlock(out, &count, pixels, alphaEnc, IMG_DXT_COLOR_PREMULTIPLIED);
        uint32_t stored[16];
        // Decoding as plain colour shows what was stored, without undoing the scaling.
        ImgDxtDecodeBlock(stored, out, alphaEnc, IMG_DXT_COLOR_PLAIN);
        // The 4-bit alpha turns 128 into 8, which reads back as 136, and full red scaled by that
        // is 136 too. Red is therefore compared with the alpha read back, not with 128.
        EXPECT_NEAR(int(stored[0] >> 24), Channel(stored[0], 16), 6) << "red scaled by the quantised alpha";
        ImgDxtDecodeBlock(pixels, out, alphaEnc, IMG_DXT_COLOR_PREMULTIPLIED);
        // Dividing by about one half roughly doubles the 565 rounding error, which is why the
        // tolerance is wide.
        EXPECT_NEAR(0xFF, Channel(pixels[0], 16), 10);
        EXPECT_NEAR(0x80, Channel(pixels[0], 8), 10);
        EXPECT_NEAR(0x40, Channel(pixels[0], 0), 10);
    }
}

// Brightness goes into the alpha block, colour is stored scaled up to full brightness.
TEST(ImgDxt, ScaledColourKeepsBrightnessInAlpha) {
    uint32_t pixels[16], out[4], count;
    Fill(pixels, 0x12406080);  // (64, 96, 128); the source alpha is replaced
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    EXPECT_EQ(0x8180u, out[0]) << "alpha 128 exactly, six values, code 0";
    EXPECT_EQ(0u, out[1]);
    // The encoder leaves its scaled colours in the caller's array: 64 becomes (64 * 255 + 64) /
    // 128 = 128, 96 becomes 191 and 128 becomes 255.
    EXPECT_EQ(0x80BFFFu, pixels[0] & 0xFFFFFF) << "(128, 191, 255) before quantising";
    ImgDxtDecodeBlock(pixels, out, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    // The alpha block carried only brightness, so the decoded pixels are opaque.
    EXPECT_EQ(0xFFu, pixels[0] >> 24);
    EXPECT_NEAR(64, Channel(pixels[0], 16), 3);
    EXPECT_NEAR(96, Channel(pixels[0], 8), 3);
    EXPECT_NEAR(128, Channel(pixels[0], 0), 3);

    // The brightest channel is 0, so the stored alpha is 0 and there is nothing to scale the
    // colour by.
    Fill(pixels, 0xFF000000);
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    ImgDxtDecodeBlock(pixels, out, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    EXPECT_EQ(0xFF000000u, pixels[0]) << "black stays black without dividing by zero";
}

TEST(ImgDxt, SolidColourBlocks) {
    struct Case {
        uint32_t color;
        bool three;
        // The two 565 endpoints, and the one 2-bit index that all sixteen pixels share.
        uint32_t e0, e1, index;
        uint32_t decoded;
    };
    // A midpoint hits 0x040404 exactly: 0x0020 widens to (0, 4, 0) and 0x0821 to (8, 4, 8), and
    // the rounded halves are 4 in each channel. Black in four colours needs endpoint 0 above
    // endpoint 1, so it takes 1 and 0 and reads index 1.
    const Case cases[] = {
        {0xFFFFFF, false, 0xFFFF, 0xFFFE, 0, 0xFFFFFF},
        {0x040404, true, 0x0020, 0x0821, 2, 0x040404},
        {0x000000, false, 0x0001, 0x0000, 1, 0x000000},
        {0x000000, true, 0x0000, 0x0000, 2, 0x000000},
    };
    for (const Case& c : cases) {
        uint8_t block[8];
        // The top byte 0xAB has to be ignored: the expected blocks depend on the colour alone.
        ImgDxtSolidColorBlock(block, 0xAB000000 | c.color, c.three);
        EXPECT_EQ(c.e0, uint32_t(block[0] | block[1] << 8)) << std::hex << c.color;
        EXPECT_EQ(c.e1, uint32_t(block[2] | block[3] << 8)) << std::hex << c.color;
        // Multiplying by 0x55 repeats the index four times in a byte, so index 2 gives 0xAA.
        for (uint32_t i = 4; i < 8; ++i)
            EXPECT_EQ(c.index * 0x55, block[i]) << std::hex << c.color;
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        EXPECT_EQ(0xFF000000 | c.decoded, pixels[15]) << std::hex << c.color;
    }
}

// Mixing two 565 values in thirds (or halves) lands near any colour.
TEST(ImgDxt, SolidColourBlocksDecodeCloseToTheirColour) {
    int worst[2] = {0, 0};
    for (uint32_t three = 0; three < 2; ++three) {
        // Different steps and starting points per channel sample about 162000 colours in each mode
        // instead of all 16 million.
        for (uint32_t r = 0; r < 256; r += 3) {
            for (uint32_t g = 1; g < 256; g += 5) {
                for (uint32_t b = 2; b < 256; b += 7) {
                    const uint32_t color = r << 16 | g << 8 | b;
                    uint8_t block[8];
                    ImgDxtSolidColorBlock(block, color, three != 0);
                    const uint32_t e0 = uint32_t(block[0] | block[1] << 8),
                                   e1 = uint32_t(block[2] | block[3] << 8);
                    // Without this order DXT1 would decode the block in three-colour mode.
                    // Three-colour blocks may have equal endpoints, as black does above.
                    if (!three) {
                        ASSERT_GT(e0, e1) << std::hex << color;
                    }
                    uint32_t pixels[16];
                    ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
                    // Catches index 3 in a three-colour block, which would decode as transparent.
                    ASSERT_EQ(0xFFu, pixels[0] >> 24) << std::hex << color;
                    for (uint32_t shift : {0u, 8u, 16u}) {
                        const int error = std::abs(Channel(pixels[0], shift) - Channel(color, shift));
                        worst[three] = error > worst[three] ? error : worst[three];
                    }
                }
            }
        }
    }
    EXPECT_LE(worst[0], 2);
    EXPECT_LE(worst[1], 3);
}

TEST(ImgDxt, SolidAlphaBlock) {
    uint8_t block[8];
    ImgDxtSolidAlphaBlock(block, 128);
    // Equal alphas select the six-value mode, and code 0 reads alpha 0, so every pixel gets
    // exactly 128.
    const uint8_t expected[8] = {128, 128, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, block, 8));
    EXPECT_ASSERT(ImgDxtSolidAlphaBlock(block, 256), "alpha <= 0xff");
}

TEST(ImgDxt, DecodingWithoutAnAlphaEncodingAsserts) {
    // The encoder accepts this alpha encoding for opaque blocks, but the decoder has no case for
    // it.
    uint32_t pixels[16];
    const uint8_t block[16] = {};
    EXPECT_ASSERT(ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN),
                  "No valid case for switch variable 'alphaEnc'");
}

// Luma and chroma cover 0..0xFFFFFF, and the way back gives the colour again within one level.
TEST(ImgDxt, LumaChromaRoundTrip) {
    EXPECT_EQ(0xFFFFFFu, ImgDxtRgbToYcc(0xFFFFFF).y);
    // Pure blue and pure red reach the very top of their chroma scale, and yellow and cyan the
    // bottom, so the whole 24-bit range is used without wrapping.
    EXPECT_EQ(0xFFFFFFu, ImgDxtRgbToYcc(0x0000FF).cb);
    EXPECT_EQ(0xFFFFFFu, ImgDxtRgbToYcc(0xFF0000).cr);
    EXPECT_EQ(0u, ImgDxtRgbToYcc(0xFFFF00).cb);
    EXPECT_EQ(0u, ImgDxtRgbToYcc(0x00FFFF).cr);
    // The step moves red, green and blue by 1, 3 and 5, with carries between them, and visits some
    // 250 colours from black upwards.
    for (uint32_t rgb = 0; rgb < 0x1000000; rgb += 0x010305) {
        const uint32_t back = ImgDxtYccToRgb(ImgDxtRgbToYcc(rgb));
        for (uint32_t shift : {0u, 8u, 16u})
            ASSERT_NEAR(Channel(rgb, shift), Channel(back, shift), 1) << std::hex << rgb;
    }
    EXPECT_EQ(0x84B608u, ImgDxtYccToRgb(ImgDxtRgbToYcc(0x84B608)));
    // Components larger than those of any real colour have to clamp, not spill into the
    // neighbouring channels.
    EXPECT_EQ(0xFFFFFFu, ImgDxtYccToRgb({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})) << "clamped high";
    // Green is masked out because zero chroma pushes it up: in the plain formula it is
    // 360378793984 >> 32 = 83. Red and blue go negative there and clamp to 0.
    EXPECT_EQ(0u, ImgDxtYccToRgb({0, 0, 0}) & 0xFF00FF) << "clamped low";
}
