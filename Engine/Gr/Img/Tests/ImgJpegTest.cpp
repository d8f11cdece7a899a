// The JPEG writer, read back by libjpeg-turbo's decoder.
#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// What the decoder hands back: tightly packed RGB rows, and the first two quantization tables,
// from which the test can tell the quality that was used.
struct JpegDecoded {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    uint16_t quant[2][64] = {};
};

// The libjpeg manager has to stay the first member, because the error handler casts the pointer to
// it back to the whole struct.
struct DecodeError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// An error_exit handler must not return to libjpeg, so it jumps back into Decode, which then
// reports false.
void DecodeFailed(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1);
}

bool Decode(const uint8_t* data, uint32_t bytes, JpegDecoded* out) {
    jpeg_decompress_struct cinfo;
    DecodeError error;
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = DecodeFailed;
    // The jump target is set before the first call that can raise an error. The jump skips
    // destructors, so no local that needs one may be created below; the pixel vector belongs to
    // the caller.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, bytes);
    jpeg_read_header(&cinfo, TRUE);
    // The tables are available once the header has been read. A slot without a table, such as the
    // second one of a grey image, is reported as zeros.
    for (uint32_t t = 0; t < 2; ++t)
        for (uint32_t i = 0; i < 64; ++i)
            out->quant[t][i] = cinfo.quant_tbl_ptrs[t] ? cinfo.quant_tbl_ptrs[t]->quantval[i] : 0;
    // Reading the header sets a default output colour space, so the choice has to come after it
    // and before decompression starts.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    // The output size is settled by jpeg_start_decompress, so the buffer cannot be sized earlier.
    out->rgb.resize(size_t(out->width) * out->height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->rgb.data() + size_t(cinfo.output_scanline) * out->width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The tables libjpeg makes for quality 95, scaled to baseline.
void Quality95Tables(uint16_t quant[2][64]) {
    // The compressor is created just for its tables and never writes a picture. The input colour
    // space must be set before jpeg_set_defaults, which reads it. TRUE then limits the table
    // entries to 255, as baseline files require.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    for (uint32_t t = 0; t < 2; ++t)
        for (uint32_t i = 0; i < 64; ++i)
            quant[t][i] = cinfo.quant_tbl_ptrs[t]->quantval[i];
    jpeg_destroy_compress(&cinfo);
}

}  // namespace

TEST(ImgJpeg, DecodesToTheSamePictureAtQuality95) {
    Testing::TestImage image;
    // A smooth picture: at quality 95 it comes back nearly unchanged, and a channel mix-up would show.
    ASSERT_TRUE(
        Testing::MakeTestImage({"radial gradient", "radial-gradient:yellow-navy", false}, 61, 37, &image));
    const uint8_t* bits[1] = {reinterpret_cast<const uint8_t*>(image.argb.data())};
    TArray<uint8_t> out;
    const uint8_t prefix[3] = {1, 2, 3};
    out.Append(prefix, 3);
    ASSERT_TRUE(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, {61, 37}, 1, &out));
    // Appended after what the array held.
    ASSERT_GT(out.Count(), 3u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);

    JpegDecoded decoded;
    ASSERT_TRUE(Decode(out.Ptr() + 3, out.Count() - 3, &decoded));
    // Neither side is a multiple of 8 (61 = 7 * 8 + 5, 37 = 4 * 8 + 5), so the writer has to deal
    // with partial blocks at the right and bottom edges.
    EXPECT_EQ(decoded.width, 61u);
    EXPECT_EQ(decoded.height, 37u);
    uint16_t expected[2][64];
    Quality95Tables(expected);
    for (uint32_t t = 0; t < 2; ++t)
        for (uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(decoded.quant[t][i], expected[t][i]) << t << ", " << i;

    // The decoded bytes are packed into the source's 32-bit layout with full alpha so that the two
    // images can be compared. JPEG is lossy, hence a PSNR limit and not equality.
    Testing::TestImage back = image;
    for (size_t i = 0; i < back.argb.size(); ++i) {
        const uint8_t* p = &decoded.rgb[3 * i];
        back.argb[i] = 0xFF000000 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    const double psnr = Testing::CompareImages(image, back, false).ColorPsnr();
    EXPECT_GT(psnr, 38.0);
}

TEST(ImgJpeg, RefusesWhatItCannotWrite) {
    const uint32_t pixels[4] = {};
    const uint8_t* bits[1] = {reinterpret_cast<const uint8_t*>(pixels)};
    TArray<uint8_t> out;
    // One array serves all the refusals, so the count at the end shows that none of them left
    // bytes behind. Refused here are a format with alpha, an empty side and more than one level.
    EXPECT_FALSE(ImgJpegWrite(bits, nullptr, GR_FORMAT_ARGB_8888, {2, 2}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, {0, 2}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, {2, 0}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, {2, 2}, 2, &out));
    // Larger than the format allows: the encoder's error comes back as false, the array unchanged.
    std::vector<uint32_t> row(70000);
    // The row really holds 70000 pixels, so the refusal comes from the width, which does not fit
    // the 16-bit size field of a JPEG frame.
    bits[0] = reinterpret_cast<const uint8_t*>(row.data());
    EXPECT_FALSE(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, {70000, 1}, 1, &out));
    EXPECT_EQ(out.Count(), 0u);
}
