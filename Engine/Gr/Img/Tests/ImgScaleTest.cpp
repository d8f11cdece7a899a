// The cubic scaler, and ImageMagick's HDRI build as the peer for enlargements: its passes do not
// clamp, so both compute the same convolution. ImageMagick renormalises at the edges where ours
// wraps, so the peer resizes a 3 x 3 tiling and its centre is compared.
#include "Engine/Gr/Img/ImgInt.h"
#include "Engine/Gr/Img/Tests/ImgScalePlain.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

std::vector<uint32_t> Scale(const std::vector<uint32_t>& source, Coord2u sourceDims, Coord2u destDims,
                            float sharpness) {
    std::vector<uint32_t> dest(size_t(destDims.x) * destDims.y);
    ImgScale(dest.data(), destDims, source.data(), sourceDims, sharpness);
    return dest;
}

}  // namespace

TEST(ImgScale, OnePixelEnlargesToCopies) {
    for (uint32_t pixel : {0x80123456u, 0xFF00FF00u, 0x00FF8040u}) {
        const std::vector<uint32_t> dest = Scale({pixel}, {1, 1}, {4, 4}, 0.5f);
        for (uint32_t p : dest)
            EXPECT_EQ(p, pixel);
    }
}

// 2:1 into powers of two: weights (-s/8, (s+4)/8, (s+4)/8, -s/8) per axis, over the 4 x 4 source
// pixels around each destination pixel's 2 x 2.
TEST(ImgScale, HalvingUsesFixedWeights) {
    std::vector<uint32_t> source(64, 0xFF000000);
    source[2 * 8 + 2] = 0xFFFFFFFF;
    const std::vector<uint32_t> half = Scale(source, {8, 8}, {4, 4}, 0.5f);
    // 255 x 9/16 x 9/16, 255 x 1/16 x 1/16, and negative products clamped to 0.
    EXPECT_EQ(half[1 * 4 + 1], 0xFF515151u);
    EXPECT_EQ(half[0 * 4 + 0], 0xFF010101u);
    EXPECT_EQ(half[1 * 4 + 0], 0xFF000000u);
    EXPECT_EQ(half[3 * 4 + 3], 0xFF000000u);
    // Not 2:1 in both directions: the general positions, which put the spike elsewhere.
    const std::vector<uint32_t> general = Scale(source, {8, 8}, {4, 3}, 0.5f);
    EXPECT_NE(general[1 * 4 + 1], 0xFF515151u);
}

// Taps beyond a 1-pixel-wide row wrap onto that one column.
TEST(ImgScale, NarrowImagesWrap) {
    const std::vector<uint32_t> column = {0xFF102030, 0xFF808080, 0xFFF0E0D0};
    const std::vector<uint32_t> wide = Scale(column, {1, 3}, {4, 6}, 1.0f);
    const std::vector<uint32_t> narrow = Scale(column, {1, 3}, {1, 6}, 1.0f);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(wide[4 * y + x], narrow[y]) << x << ", " << y;
}

// Colour is weighted by alpha: a transparent neighbour lends none of its colour.
TEST(ImgScale, TransparentPixelsLendNoColour) {
    const std::vector<uint32_t> source = {0x80FF0000, 0x000000FF, 0x80FF0000, 0x000000FF};
    const std::vector<uint32_t> dest = Scale(source, {2, 2}, {4, 4}, 0.5f);
    for (uint32_t p : dest) {
        if (p >> 24 != 0 && p >> 24 != 255) {
            EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u) << std::hex << p;
        }
    }
}

namespace {

// ImageMagick's HDRI build over a 3 x 3 tiling of the source; the centre tile of its result.
bool PeerEnlarge(const Testing::TestImage& image, Coord2u destDims, const char* filter,
                 std::vector<uint32_t>* centre) {
    Testing::TempDir dir;
    const uint32_t tw = 3 * image.width, th = 3 * image.height;
    std::string raw;
    for (uint32_t y = 0; y < th; ++y) {
        for (uint32_t x = 0; x < tw; ++x) {
            const uint32_t p = image.argb[size_t(y % image.height) * image.width + x % image.width];
            const char rgba[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
            raw.append(rgba, 4);
        }
    }
    dir.Write("in.rgba", raw);
    const std::string command = "convert-im6.q16hdri -size " + std::to_string(tw) + "x" + std::to_string(th) +
                                " -depth 8 rgba:" + dir.File("in.rgba") + " " + filter + " -resize " +
                                std::to_string(3 * destDims.x) + "x" + std::to_string(3 * destDims.y) +
                                "! -depth 8 rgba:" + dir.File("out.rgba");
    if (std::system(command.c_str()) != 0)
        return false;
    const std::string out = dir.Read("out.rgba");
    if (out.size() != size_t(9) * destDims.x * destDims.y * 4)
        return false;
    centre->clear();
    for (uint32_t y = destDims.y; y < 2 * destDims.y; ++y) {
        for (uint32_t x = destDims.x; x < 2 * destDims.x; ++x) {
            const uint8_t* p =
                reinterpret_cast<const uint8_t*>(out.data()) + (size_t(y) * 3 * destDims.x + x) * 4;
            centre->push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return true;
}

}  // namespace

TEST(ImgScalePeer, EnlargementsMatchImageMagickWithinOne) {
    struct Case {
        float sharpness;
        const char* filter;
    };
    const Case cases[] = {
        {0.5f, "-filter Catrom"},
        {1.0f, "-filter Cubic -define filter:b=0 -define filter:c=1"},
    };
    const Coord2u sourceDims = {16, 12};
    for (const char* seed : {"-seed 1 plasma:fractal", "-seed 2 plasma:fractal"}) {
        Testing::TestImage image;
        ASSERT_TRUE(Testing::MakeTestImage({"plasma", seed, false}, sourceDims.x, sourceDims.y, &image));
        for (const Case& c : cases) {
            for (const Coord2u destDims : {Coord2u{40, 30}, Coord2u{32, 24}, Coord2u{17, 13}}) {
                SCOPED_TRACE(testing::Message()
                             << seed << ", " << c.filter << ", " << destDims.x << " x " << destDims.y);
                std::vector<uint32_t> theirs;
                ASSERT_TRUE(PeerEnlarge(image, destDims, c.filter, &theirs));
                const std::vector<uint32_t> ours = Scale(image.argb, sourceDims, destDims, c.sharpness);
                int worst = 0;
                for (size_t i = 0; i < ours.size(); ++i)
                    for (uint32_t shift = 0; shift < 32; shift += 8)
                        worst = std::max(
                            worst, std::abs(int(ours[i] >> shift & 0xFF) - int(theirs[i] >> shift & 0xFF)));
                EXPECT_LE(worst, 1);
            }
        }
    }
}

// The fast form skips the colour sums a pixel's alpha does not need; its pixels are those of the
// plain form, bit for bit.
TEST(ImgScale, FastFormMatchesThePlainForm) {
    std::mt19937 random(512);
    const Coord2u sizes[][2] = {{{7, 5}, {16, 9}},    {{16, 16}, {8, 8}},    {{9, 13}, {4, 3}},
                                {{1, 3}, {5, 2}},     {{64, 48}, {128, 96}}, {{64, 64}, {32, 32}},
                                {{33, 17}, {100, 61}}};
    for (const auto& size : sizes) {
        std::vector<uint32_t> source(size_t(size[0].x) * size[0].y);
        for (uint32_t& p : source) {
            const uint32_t kind = random() % 3;
            p = (random() & 0xFFFFFF) | (kind == 0 ? 0u : kind == 1 ? 0xFF000000u : random() << 24);
        }
        for (float sharpness : {0.5f, 1.0f, 0.3f}) {
            std::vector<uint32_t> fast(size_t(size[1].x) * size[1].y), plain(fast.size());
            ImgScale(fast.data(), size[1], source.data(), size[0], sharpness);
            ImgScalePlain::Scale(plain.data(), size[1], source.data(), size[0], sharpness);
            EXPECT_EQ(fast, plain) << size[0].x << " x " << size[0].y << " -> " << size[1].x << " x "
                                   << size[1].y;
        }
    }
}
