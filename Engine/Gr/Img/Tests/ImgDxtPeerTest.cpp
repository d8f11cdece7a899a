// The DXT codec beside libsquish, a widely used independent implementation of the same formats.
#include "Engine/Gr/Img/Img.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <squish.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

namespace {

// Quality figures come from larger pictures than the decoding cross-check needs.
constexpr uint32_t QUALITY_SIDE = 128;
constexpr uint32_t DECODE_SIDE = 64;

uint32_t FromRgba(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

void ToRgba(const uint32_t pixels[16], uint8_t rgba[64]) {
    for (uint32_t i = 0; i < 16; ++i) {
        rgba[4 * i + 0] = uint8_t(pixels[i] >> 16);
        rgba[4 * i + 1] = uint8_t(pixels[i] >> 8);
        rgba[4 * i + 2] = uint8_t(pixels[i]);
        rgba[4 * i + 3] = uint8_t(pixels[i] >> 24);
    }
}

struct Format {
    const char* name;
    uint32_t alphaEnc;
    int squishFlags;
    uint32_t blockBytes;
};
const Format s_dxt1{"DXT1", IMG_DXT_ALPHA_1BIT, squish::kDxt1, 8};
const Format s_dxt3{"DXT3", IMG_DXT_ALPHA_EXPLICIT, squish::kDxt3, 16};
const Format s_dxt5{"DXT5", IMG_DXT_ALPHA_INTERPOLATED, squish::kDxt5, 16};

// Decodes one block both ways and compares every channel. A DXT1 pixel that libsquish decodes as
// transparent black keeps the midpoint colour here, so only its alpha is compared.
::testing::AssertionResult DecodesAlike(const Format& format, const uint8_t* block) {
    uint32_t ours[16];
    ImgDxtDecodeBlock(ours, block, format.alphaEnc, IMG_DXT_COLOR_PLAIN);
    uint8_t rgba[64];
    squish::Decompress(rgba, block, format.squishFlags);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t theirs = FromRgba(rgba + 4 * i);
        const bool colorless = format.alphaEnc == IMG_DXT_ALPHA_1BIT && (theirs >> 24) == 0;
        for (uint32_t shift = colorless ? 24 : 0; shift < 32; shift += 8) {
            const int d = int((ours[i] >> shift) & 0xFF) - int((theirs >> shift) & 0xFF);
            if (d < -1 || d > 1) {
                char text[128];
                std::snprintf(text, sizeof(text), "%s pixel %u: %08X here, %08X in libsquish", format.name, i,
                              ours[i], theirs);
                return ::testing::AssertionFailure() << text;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Made once per size for the whole run: convert takes a while to start.
const std::vector<Testing::TestImage>& LoadTestImages(uint32_t side) {
    static std::map<uint32_t, std::vector<Testing::TestImage>> s_cache;
    auto found = s_cache.find(side);
    if (found != s_cache.end())
        return found->second;
    std::vector<Testing::TestImage>& images = s_cache[side];
    for (const auto& spec : Testing::StandardTestImageSpecs()) {
        Testing::TestImage image;
        if (!Testing::MakeTestImage(spec, side, side, &image)) {
            ADD_FAILURE() << "convert (ImageMagick) could not make '" << spec.name << "'";
            continue;
        }
        images.push_back(std::move(image));
    }
    return images;
}

// Encodes the image block by block with our encoder (squishFlags 0) or libsquish, returns the blocks.
std::vector<uint8_t> EncodeImage(const Testing::TestImage& image, const Format& format, int squishFit) {
    std::vector<uint8_t> blocks;
    for (uint32_t by = 0; by < image.height / 4; ++by) {
        for (uint32_t bx = 0; bx < image.width / 4; ++bx) {
            uint32_t pixels[16];
            Testing::GetBlock(image, bx, by, pixels);
            uint8_t block[16];
            if (squishFit) {
                uint8_t rgba[64];
                ToRgba(pixels, rgba);
                squish::Compress(rgba, block, format.squishFlags | squishFit);
            } else {
                uint32_t words[4], count;
                ImgDxtEncodeBlock(words, &count, pixels, format.alphaEnc, IMG_DXT_COLOR_PLAIN);
                std::memcpy(block, words, 4 * count);
            }
            blocks.insert(blocks.end(), block, block + format.blockBytes);
        }
    }
    return blocks;
}

Testing::TestImage DecodeImage(const Testing::TestImage& like, const Format& format,
                               const std::vector<uint8_t>& blocks) {
    Testing::TestImage out = like;
    const uint8_t* block = blocks.data();
    for (uint32_t by = 0; by < like.height / 4; ++by) {
        for (uint32_t bx = 0; bx < like.width / 4; ++bx, block += format.blockBytes) {
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, block, format.alphaEnc, IMG_DXT_COLOR_PLAIN);
            Testing::PutBlock(&out, bx, by, pixels);
        }
    }
    return out;
}

}  // namespace

// Arbitrary bit patterns exercise every palette and alpha mode. Colour halves behind alpha blocks
// are tried in both endpoint orders and with equal endpoints: they give four colours in every order.
TEST(ImgDxtPeer, DecodingArbitraryBlocksMatchesLibsquishWithinOne) {
    std::mt19937 random(12345);
    uint32_t notAbove = 0;
    for (uint32_t n = 0; n < 20000; ++n) {
        uint8_t block[16];
        for (uint8_t& b : block)
            b = uint8_t(random());
        if (n % 8 == 0) {
            block[10] = block[8];
            block[11] = block[9];
        }
        ASSERT_TRUE(DecodesAlike(s_dxt1, block));
        ASSERT_TRUE(DecodesAlike(s_dxt3, block));
        ASSERT_TRUE(DecodesAlike(s_dxt5, block));
        notAbove += (block[8] | block[9] << 8) <= (block[10] | block[11] << 8);
    }
    EXPECT_GT(notAbove, 10000u);
}

TEST(ImgDxtPeer, DecodingOurEncodingsMatchesLibsquishWithinOne) {
    for (const auto& image : LoadTestImages(DECODE_SIDE)) {
        for (const Format* format : {&s_dxt1, &s_dxt3, &s_dxt5}) {
            const std::vector<uint8_t> blocks = EncodeImage(image, *format, 0);
            for (size_t at = 0; at < blocks.size(); at += format->blockBytes)
                ASSERT_TRUE(DecodesAlike(*format, &blocks[at]))
                    << image.name << " block " << at / format->blockBytes;
        }
    }
}

// Quality is reported, not demanded: the figures are printed beside libsquish's range fit and
// cluster fit, and only a loose bound catches an encoder that has gone wrong.
TEST(ImgDxtPeer, EncodingQualityBesideLibsquish) {
    std::printf("%-20s %-5s %14s %14s %14s  (colour PSNR dB / alpha PSNR dB)\n", "image", "fmt", "here",
                "squish range", "squish cluster");
    for (const auto& image : LoadTestImages(QUALITY_SIDE)) {
        for (const Format* format : {&s_dxt1, &s_dxt5}) {
            const bool dxt1 = format == &s_dxt1;
            Testing::ImageError errors[3];
            const int fits[3] = {0, squish::kColourRangeFit, squish::kColourClusterFit};
            for (uint32_t k = 0; k < 3; ++k) {
                const Testing::TestImage decoded =
                    DecodeImage(image, *format, EncodeImage(image, *format, fits[k]));
                errors[k] = Testing::CompareImages(image, decoded, dxt1);
            }
            std::printf("%-20s %-5s", image.name.c_str(), format->name);
            for (const auto& e : errors)
                std::printf("  %6.2f/%6.2f", e.ColorPsnr(), e.AlphaPsnr());
            std::printf("\n");
            EXPECT_GT(errors[0].ColorPsnr(), errors[1].ColorPsnr() - 3.0)
                << image.name << " " << format->name;
            EXPECT_GT(errors[0].ColorPsnr(), 18.0) << image.name << " " << format->name;
            if (!dxt1) {
                EXPECT_GT(errors[0].AlphaPsnr(), 35.0) << image.name;
            }
        }
    }
}
