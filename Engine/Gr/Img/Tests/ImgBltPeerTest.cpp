// The DXT kernels beside libsquish: images it compresses decode through our kernels as through its
// own decoder, and images our kernels compress are compared with its encoder's by PSNR.
#include "Engine/Gr/Img/Img.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <squish.h>

#include <cstdio>
#include <vector>

namespace {

// Ties one of our format codes to the squish flag for the same block layout. The name only reaches
// the failure traces and the printed line.
struct PeerFormat {
    const char* name;
    uint32_t format;
    int squishFlags;
};
// The flag here picks the block layout alone. Each CompressImage call adds its own fit flag, while
// DecompressImage takes the flag as it stands.
const PeerFormat s_peerFormats[] = {
    {"DXT1", GR_FORMAT_DXT1, squish::kDxt1},
    {"DXT3", GR_FORMAT_DXT3, squish::kDxt3},
    {"DXT5", GR_FORMAT_DXT5, squish::kDxt5},
};

// Squish reads pixels as bytes in the order R, G, B, A, while the test image holds ARGB words. The
// word 0x80FF4020 becomes the bytes FF 40 20 80.
std::vector<uint8_t> ToRgba(const Testing::TestImage& image) {
    std::vector<uint8_t> rgba;
    for (uint32_t p : image.argb)
        rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    return rgba;
}

// The inverse of ToRgba. Copying the model image brings along its name and size, and the copied
// pixel count then drives the loop, so rgba must hold four bytes for each of those pixels.
Testing::TestImage FromRgba(const Testing::TestImage& like, const std::vector<uint8_t>& rgba) {
    Testing::TestImage out = like;
    for (size_t i = 0; i < out.argb.size(); ++i) {
        const uint8_t* p = &rgba[4 * i];
        out.argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return out;
}

// Runs a one-level ImgConvert without palettes or flags and with default pitches. The result goes
// into the 32-bit pixels of an image sized like the model, so destFormat must not need more than
// four bytes a pixel.
Testing::TestImage Convert(const Testing::TestImage& like, uint32_t destFormat, const uint8_t* source,
                           uint32_t sourceFormat) {
    Testing::TestImage out = like;
    uint8_t* destBits[1] = {reinterpret_cast<uint8_t*>(out.argb.data())};
    const uint8_t* sourceBits[1] = {source};
    ImgConvert(destBits, nullptr, destFormat, nullptr, sourceBits, nullptr, sourceFormat, nullptr,
               {like.width, like.height}, 1, 0, nullptr);
    return out;
}

// The images are made on the first call and shared by both tests. One that cannot be made is
// reported in whichever test asks first and then left out, so the tests go on with the others.
const std::vector<Testing::TestImage>& PeerImages() {
    static const std::vector<Testing::TestImage> images = [] {
        std::vector<Testing::TestImage> list;
        const auto& specs = Testing::StandardTestImageSpecs();
        // The picks are fixed positions, so the list of specs needs at least nine entries.
        for (size_t i : {size_t(0), size_t(1), size_t(8)}) {
            Testing::TestImage image;
            // Neither side is a multiple of four: 61 is 15 * 4 + 1 and 45 is 11 * 4 + 1. The last
            // column and the last row of blocks are therefore partly outside the image, which
            // brings the edge handling into both tests.
            if (Testing::MakeTestImage(specs[i], 61, 45, &image))
                list.push_back(std::move(image));
            else
                ADD_FAILURE() << "convert (ImageMagick) could not make '" << specs[i].name << "'";
        }
        return list;
    }();
    return images;
}

}  // namespace

TEST(ImgBltPeer, PeerCompressedImagesDecodeAlike) {
    for (const PeerFormat& format : s_peerFormats) {
        for (const Testing::TestImage& image : PeerImages()) {
            SCOPED_TRACE(testing::Message() << format.name << ", " << image.name);
            std::vector<uint8_t> rgba = ToRgba(image);
            // 61 x 45 pixels take 16 x 12 = 192 blocks, so 1536 bytes for DXT1 and 3072 for DXT3
            // and DXT5.
            std::vector<uint8_t> blocks(
                squish::GetStorageRequirements(int(image.width), int(image.height), format.squishFlags));
            // The quick range fit is enough here, since both decoders read the same blocks and the
            // loss of encoding cancels out.
            squish::CompressImage(rgba.data(), int(image.width), int(image.height), blocks.data(),
                                  format.squishFlags | squish::kColourRangeFit);
            std::vector<uint8_t> theirsRgba(rgba.size());
            squish::DecompressImage(theirsRgba.data(), int(image.width), int(image.height), blocks.data(),
                                    format.squishFlags);
            const Testing::TestImage theirs = FromRgba(image, theirsRgba);
            const Testing::TestImage ours = Convert(image, GR_FORMAT_ARGB_8888, blocks.data(), format.format);
            int worst = 0;
            for (size_t i = 0; i < ours.argb.size(); ++i) {
                // A transparent DXT1 texel carries no colour in the peer's reading.
                const bool colorless = format.format == GR_FORMAT_DXT1 && (theirs.argb[i] >> 24) == 0;
                // Starting at bit 24 compares alpha alone; starting at 0 compares blue, green, red
                // and alpha in turn.
                for (uint32_t shift = colorless ? 24 : 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int(ours.argb[i] >> shift & 0xFF) -
                                                     int(theirs.argb[i] >> shift & 0xFF)));
            }
            // One step of 255 is allowed per channel, which leaves room for decoders that round
            // interpolated values differently.
            EXPECT_LE(worst, 1);
        }
    }
}

TEST(ImgBltPeer, EncodingQualityBesideThePeer) {
    for (const PeerFormat& format : s_peerFormats) {
        for (const Testing::TestImage& image : PeerImages()) {
            SCOPED_TRACE(testing::Message() << format.name << ", " << image.name);
            // Both encoders fill the same number of bytes, so the PSNR figures compare quality at
            // equal size.
            const int bytes =
                squish::GetStorageRequirements(int(image.width), int(image.height), format.squishFlags);
            std::vector<uint8_t> rgba = ToRgba(image);
            std::vector<uint8_t> theirs(bytes), ours(bytes);
            // The cluster fit is squish's slower and better search, which makes it the stricter
            // yardstick.
            squish::CompressImage(rgba.data(), int(image.width), int(image.height), theirs.data(),
                                  format.squishFlags | squish::kColourClusterFit);
            uint8_t* destBits[1] = {ours.data()};
            const uint8_t* sourceBits[1] = {reinterpret_cast<const uint8_t*>(image.argb.data())};
            // With null pitches the rows of blocks lie one right after the other, which is the
            // layout DecompressImage reads.
            ImgConvert(destBits, nullptr, format.format, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB_8888,
                       nullptr, {image.width, image.height}, 1, 0, nullptr);
            // Both read back by the peer's decoder.
            double psnr[2][2];
            // The order sets the meaning of the first index of psnr: 0 is our encoder, 1 is the
            // peer's.
            const std::vector<uint8_t>* encoded[2] = {&ours, &theirs};
            for (uint32_t k = 0; k < 2; ++k) {
                std::vector<uint8_t> back(rgba.size());
                squish::DecompressImage(back.data(), int(image.width), int(image.height), encoded[k]->data(),
                                        format.squishFlags);
                const Testing::ImageError error =
                    Testing::CompareImages(image, FromRgba(image, back), format.format == GR_FORMAT_DXT1);
                psnr[k][0] = error.ColorPsnr();
                psnr[k][1] = error.AlphaPsnr();
            }
            // Printed whether or not the checks pass, so that a drift within the tolerance can
            // still be seen in the log.
            std::printf("%s %-22s colour PSNR ours %.2f dB, peer %.2f dB; alpha ours %.2f dB, peer %.2f dB\n",
                        format.name, image.name.c_str(), psnr[0][0], psnr[1][0], psnr[0][1], psnr[1][1]);
            // Three dB is about a factor of two in mean squared error. If the peer reaches 36 dB,
            // ours has to come out above 33 dB.
            EXPECT_GT(psnr[0][0], psnr[1][0] - 3.0);
            EXPECT_GT(psnr[0][1], psnr[1][1] - 3.0);
        }
    }
}
