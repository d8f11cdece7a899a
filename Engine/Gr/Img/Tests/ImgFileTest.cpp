// BMP, DDS, PCX/DCX, PSD, raw and TGA files: fixed cases built field by field, and damaged files.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/ImageFiles.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <cstring>
#include <vector>

using Testing::CByteBuilder;

namespace {

// What a file loads as: the probe's answers and every level's bytes (image memory of the full
// chain, as the loader allocates it).
struct Loaded {
    // Stays false when the probe refuses the file. In that case the level vector is empty, so a
    // test that indexes level[0] relies on the probe having taken the file.
    bool ok = false;
    uint32_t format = GR_FORMATS;
    Coord2u dims{};
    uint32_t levels = 0;
    // One tightly packed byte vector per level the probe reported, largest level first. It is
    // filled even when the reader fails, so its size says nothing about success.
    std::vector<std::vector<uint8_t>> level;
    // Written by the reader for P_8 only. For other formats the reader is handed null and these
    // entries stay zero.
    uint32_t palette[256] = {};
};

// Runs the two halves of a loader in the order they depend on: the probe's format and dims size
// the image memory, and its level count tells the reader how much of that memory to fill. A
// refused file returns before anything is allocated, so that path has nothing to free.
Loaded Load(const std::vector<uint8_t>& file, ImgFileProbeFn probe, ImgFileReadFn read) {
    Loaded out;
    if (!probe(file.data(), file.size(), &out.format, &out.dims, &out.levels))
        return out;
    // The full chain is allocated whatever the file holds, so bits has a slot for each level the
    // probe may report, and the levels a file lacks are simply not copied below.
    uint8_t** bits = ImgMemAlloc(out.format, out.dims, 0, nullptr);
    const bool paletted = out.format == GR_FORMAT_P_8;
    out.ok = read(file.data(), file.size(), out.format, out.dims, out.levels, bits,
                  paletted ? out.palette : nullptr);
    // The levels are copied out before MemFree, because bits[n] points into the image memory that
    // call gives back.
    for (uint32_t n = 0; n < out.levels; ++n)
        out.level.emplace_back(bits[n], bits[n] + ImgFmtCalcLevelSize(out.format, out.dims, n));
    MemFree(bits);
    return out;
}

// Takes the levels laid end to end without padding, largest first, and returns the file the writer
// makes of them. The pixels must hold at least the sum of the level sizes, since each memcpy takes
// a full level: three L_8 levels from 64 x 64 need 4096 + 1024 + 256 = 5376 bytes.
std::vector<uint8_t> Write(ImgFileWriteFn write, const std::vector<uint8_t>& pixels, const uint32_t* palette,
                           uint32_t format, Coord2u dims, uint32_t levels = 1) {
    uint8_t** bits = ImgMemAlloc(format, dims, levels, nullptr);
    size_t at = 0;
    for (uint32_t n = 0; n < levels; ++n) {
        // The size comes from the format, not from width times height, so block formats count
        // whole blocks: a DXT1 level of 6 x 6 copies 32 bytes.
        const size_t size = size_t(ImgFmtCalcLevelSize(format, dims, n));
        std::memcpy(bits[n], pixels.data() + at, size);
        at += size;
    }
    TArray<uint8_t> out;
    const bool ok = write(bits, palette, format, dims, levels, &out);
    MemFree(bits);
    // A function that returns a value cannot use ASSERT_TRUE, so a failed write is recorded here
    // and the caller still gets whatever the writer left in out.
    EXPECT_TRUE(ok);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// True only when the writer both returns false and leaves the output array as long as it was. The
// image memory is 16 x 16 with its full chain, larger than the 4 x 4 pictures asked for here, so a
// writer that wrongly accepts still reads allocated memory and the test fails by its result
// instead of crashing.
bool Refuses(ImgFileWriteFn write, uint32_t format, Coord2u dims, uint32_t levels) {
    uint8_t** bits = ImgMemAlloc(format, {16, 16}, 0, nullptr);
    uint32_t palette[256] = {};
    TArray<uint8_t> out;
    // One byte is already in the array, so a writer that clears it or appends a header before it
    // refuses changes the count and is caught.
    out.Add(1);
    const bool ok = write(bits, palette, format, dims, levels, &out);
    MemFree(bits);
    return !ok && out.Count() == 1;
}

// Repeatable bytes without a short period. The step of 37 alone would repeat every 256 bytes; the
// XOR with i >> 3 breaks that, so rows or levels put in the wrong place show up. With seed 1, byte
// 0 is 11, byte 1 is 48, and byte 8 is (296 + 11) ^ 1 = 306, cut to 50.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i * 37 + seed * 11) ^ (i >> 3));
    return v;
}

// Copies the bytes because header fields sit at offsets such as 10 and 30 that are not multiples
// of four. It takes the host to be little-endian, and at + 4 must not pass the end of the file.
uint32_t FileLe32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t d;
    std::memcpy(&d, v.data() + at, 4);
    return d;
}

// Opaque greys with two green bits flipped, so that entry 0 is 0xFF003000 and entry 0x30 is
// 0xFF300030. No entry is a true grey, and a green byte that lands in the wrong channel changes
// the colour.
std::vector<uint32_t> GreyPalette() {
    std::vector<uint32_t> p(256);
    for (uint32_t i = 0; i < 256; ++i)
        p[i] = 0xFF000000 | ((i * 0x010101) ^ 0x3000);
    return p;
}

}  // namespace

/****************************************************************************
 *  BMP
 ****************************************************************************/

TEST(ImgBmp, ProbeMapsHeadersToFormats) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool accepted;
        uint32_t format;
    };
    // An uncompressed 2 x 2 file. The pixels start after 54 bytes of headers, or after 54 + 1024
    // at 8 bits, where a full palette of 256 four-byte entries comes between.
    auto plain = [](uint32_t bpp) {
        CByteBuilder b = Testing::BmpHeader(2, 2, bpp, 0, 54 + (bpp == 8 ? 1024 : 0));
        if (bpp == 8)
            b.Zeros(1024);
        // Each row is rounded up to a multiple of four bytes. At 24 bits a row of 6 bytes takes 8,
        // so the file is 54 + 16 = 70 bytes; at 8 bits a row of 2 takes 4.
        b.Zeros(2 * ((2 * bpp / 8 + 3) & ~3u));
        return Testing::BmpFinish(b);
    };
    // A file whose header gives compression 3: three channel masks of four bytes follow the 54
    // header bytes, then the colours if there are some, then the pixels.
    auto fields = [](uint32_t bpp, uint32_t r, uint32_t g, uint32_t bl, uint32_t colorsUsed) {
        // The pixel offset has to count both masks and colours: 54 + 12 = 66 without a palette,
        // and 66 + 4 * 12 = 114 for the case with 12 colours.
        CByteBuilder b = Testing::BmpHeader(2, 2, bpp, 3, 66 + (colorsUsed ? 4 * colorsUsed : 0), colorsUsed);
        b.Le32(r).Le32(g).Le32(bl).Zeros(4 * colorsUsed).Zeros(2 * ((2 * bpp / 8 + 3) & ~3u));
        return Testing::BmpFinish(b);
    };
    std::vector<uint8_t> sizeOff = plain(24);
    // The byte is added after BmpFinish, so the headers still describe the shorter file: 71 bytes
    // against 70.
    sizeOff.push_back(0);
    std::vector<uint8_t> short1 = plain(24);
    short1.pop_back();
    std::vector<uint8_t> shortRows = plain(24);
    // Dropping four bytes leaves 12 of the 16 that two padded rows need.
    shortRows.resize(shortRows.size() - 4);
    // Byte 2 is the lowest byte of the file size field. Setting it to 66 makes the size agree with
    // the file again, so the missing row data is the only reason left to refuse. One byte is
    // enough because both 70 and 66 are below 256.
    shortRows[2] = uint8_t(shortRows.size());
    Case cases[] = {
        {"8 bits", plain(8), true, GR_FORMAT_P_8},
        {"16 bits", plain(16), true, GR_FORMAT_RGB_555},
        {"24 bits", plain(24), true, GR_FORMAT_RGB_888},
        {"32 bits without fields", plain(32), true, GR_FORMAT_RGB_888},
        {"565 fields", fields(16, 0xF800, 0x7E0, 0x1F, 0), true, GR_FORMAT_RGB_565},
        {"8888 fields", fields(32, 0xFF0000, 0xFF00, 0xFF, 0), true, GR_FORMAT_XRGB_8888},
        {"8-bit fields, 12 colours, zero masks", fields(8, 0, 0, 0, 12), true, GR_FORMAT_P_8},
        // 565 masks in a 32-bit file would have three bytes per pixel copied into two.
        {"narrower fields than the file", fields(32, 0xF800, 0x7E0, 0x1F, 0), false, 0},
        {"unknown masks", fields(16, 0xF00, 0xF0, 0xF, 0), false, 0},
        {"size field one more", sizeOff, false, 0},
        {"size field one less", short1, false, 0},
        {"rows past the end", shortRows, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t format = GR_FORMATS, levels = 0;
        Coord2u dims{};
        EXPECT_EQ(c.accepted, ImgBmpProbe(c.file.data(), c.file.size(), &format, &dims, &levels));
        // A refused file promises nothing about the outputs, so the format 0 in the refused rows
        // of the table is a filler that is not compared.
        if (c.accepted) {
            EXPECT_EQ(c.format, format);
            EXPECT_EQ(2u, dims.x);
            EXPECT_EQ(1u, levels);
        }
    }
}

TEST(ImgBmp, PaletteRegionGivesItsEntries) {
    // The space between the headers and the pixel offset decides how many entries there are. 2000
    // bytes are room for 500 entries, of which the first 256 count; 40 bytes give 10, and the
    // other 246 must load as opaque black.
    for (uint32_t region : {2000u, 40u}) {
        SCOPED_TRACE(region);
        CByteBuilder b = Testing::BmpHeader(4, 1, 8, 0, 54 + region);
        // Entries are stored with a zero top byte. The loaded ones are expected with alpha 0xFF,
        // so the file's fourth byte must not be taken for alpha.
        for (uint32_t i = 0; i < region / 4; ++i)
            b.Le32(0x00102030 + i);
        b.Bytes({1, 2, 3, 4});
        const Loaded l = Load(Testing::BmpFinish(b), ImgBmpProbe, ImgBmpRead);
        ASSERT_TRUE(l.ok);
        const uint32_t entries = region >= 1024 ? 256 : region / 4;
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(i < entries ? 0xFF102030 + i : 0xFF000000u, l.palette[i]) << i;
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), l.level[0]);
    }
}

TEST(ImgBmp, RowsAreFlippedAndPaddingSkipped) {
    // 3 x 2, 24 bits: rows of 9 bytes padded to 12; 32 bits drop their fourth byte.
    CByteBuilder b24 = Testing::BmpHeader(3, 2, 24, 0, 54);
    // The file holds the bottom row first, so 1 to 9 are the lower row and 11 to 19 the upper one.
    // The expected level starts with 11, and none of the zero padding bytes may appear in it.
    b24.Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0});
    const Loaded l24 = Load(Testing::BmpFinish(b24), ImgBmpProbe, ImgBmpRead);
    EXPECT_EQ((std::vector<uint8_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
              l24.level[0]);
    CByteBuilder b32 = Testing::BmpHeader(1, 2, 32, 0, 54);
    // A row of one 32-bit pixel is already four bytes and needs no padding. Bytes 4 and 8 are the
    // ones dropped, which leaves 5, 6, 7 above 1, 2, 3.
    b32.Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    const Loaded l32 = Load(Testing::BmpFinish(b32), ImgBmpProbe, ImgBmpRead);
    EXPECT_EQ(GR_FORMAT_RGB_888, l32.format);
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 1, 2, 3}), l32.level[0]);
}

// Each stream starts in the bottom row. In the first case (2, 7) gives 7 7, the absolute packet of
// three adds 1 2 and its 3 falls outside the row of four, with a zero after it to keep the stream
// even. (0, 0) then closes the row and (4, 9) fills the one above.
TEST(ImgBmp, RunLengthDecoding) {
    struct Case {
        const char* name;
        uint32_t width, height;
        std::vector<uint8_t> stream;
        // The value tells how a pixel was left out: 255 where an end of line, an end of bitmap or
        // the end of the stream left a gap, 0 where a delta jumped over pixels. In the delta case,
        // 4 lands at x 0, the jump of (1, 1) goes from x 1 to x 2 in the next row up, and 8 lands
        // there.
        std::vector<uint8_t> topDown;
    } cases[] = {
        {"runs and absolute", 4, 2, {2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 4, 9, 0, 1}, {9, 9, 9, 9, 7, 7, 1, 2}},
        // The row filled exactly: its end-of-line skips nothing.
        {"end of line after a full row", 2, 2, {2, 5, 0, 0, 2, 6, 0, 1}, {6, 6, 5, 5}},
        {"end of line in a row fills it", 3, 2, {1, 5, 0, 0, 1, 6, 0, 1}, {6, 255, 255, 5, 255, 255}},
        {"end of bitmap fills the rest", 2, 2, {1, 4, 0, 1}, {255, 255, 4, 255}},
        {"delta writes index 0", 3, 2, {1, 4, 0, 2, 1, 1, 1, 8, 0, 1}, {0, 0, 8, 4, 0, 0}},
        // A delta past the picture stops decoding where it is; the rest is zero.
        {"delta past the end", 2, 2, {1, 3, 0, 2, 200, 200, 5, 5}, {0, 0, 3, 0}},
        {"pixels of a closed row are dropped", 2, 2, {4, 1, 0, 0, 1, 2, 0, 1}, {2, 255, 1, 1}},
        {"stream cut short", 2, 2, {1, 3}, {255, 255, 3, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuilder b = Testing::BmpHeader(c.width, c.height, 8, 1, 54 + 1024);
        // The palette is all zeros because only the decoded indices are compared. It must still
        // take its 1024 bytes, as the pixel offset counts them.
        b.Zeros(1024).Bytes(c.stream);
        const Loaded l = Load(Testing::BmpFinish(b), ImgBmpProbe, ImgBmpRead);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(c.topDown, l.level[0]);
    }
}

TEST(ImgBmp, WritersPinnedSizesAndFormats) {
    const std::vector<uint32_t> palette = GreyPalette();
    // Four equal bytes: (4, v) (0, 1) after 1078 bytes of headers, against 1084 plain.
    const auto rle = Write(ImgBmpWriteRle, {9, 9, 9, 9}, palette.data(), GR_FORMAT_P_8, {4, 1});
    // 54 bytes of headers, 1024 of palette and the 4 coded bytes make 1082.
    ASSERT_EQ(1082u, rle.size());
    // Offset 30 holds the compression field, 1 for run-length and 0 for plain; offset 10 holds
    // where the pixels start.
    EXPECT_EQ(1u, FileLe32(rle, 30));
    EXPECT_EQ(1078u, FileLe32(rle, 10));
    EXPECT_EQ((std::vector<uint8_t>{4, 9, 0, 1}), std::vector<uint8_t>(rle.begin() + 1078, rle.end()));
    // 1, 2, 3, 4 would code as (0, 4, 1, 2, 3, 4) (0, 1): larger, so stored plain.
    const auto plain = Write(ImgBmpWriteRle, {1, 2, 3, 4}, palette.data(), GR_FORMAT_P_8, {4, 1});
    // The coded form would be 1078 + 8 = 1086 bytes, two more than plain storage.
    ASSERT_EQ(1084u, plain.size());
    EXPECT_EQ(0u, FileLe32(plain, 30));
    // The plain form starts its pixels at 1080 rather than 1078, on a multiple of four, and those
    // two extra bytes belong to the 1084 counted above. The run-length form starts right at 1078.
    EXPECT_EQ(1080u, FileLe32(plain, 10));

    struct Case {
        uint32_t format;
        uint32_t bpp;
        uint32_t compression;
    } cases[] = {
        {GR_FORMAT_RGB_888, 24, 0}, {GR_FORMAT_RGB_555, 16, 0},   {GR_FORMAT_BGR_888, 24, 0},
        {GR_FORMAT_RGB_565, 16, 3}, {GR_FORMAT_XRGB_8888, 32, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const uint32_t bytes = c.bpp / 8;
        // The pixels in memory have no row padding, while a 24-bit file row of 9 bytes is padded
        // to 12. The round trip therefore also checks that the writer and the reader treat the
        // padding alike.
        const std::vector<uint8_t> pixels = Pattern(3 * 2 * bytes, c.format);
        const auto file = Write(ImgBmpWrite, pixels, nullptr, c.format, {3, 2});
        EXPECT_EQ(c.compression, FileLe32(file, 30));
        const Loaded l = Load(file, ImgBmpProbe, ImgBmpRead);
        ASSERT_TRUE(l.ok);
        // BGR 888 is written as plain 24 bits, each pixel's bytes turned round.
        std::vector<uint8_t> want = pixels;
        if (c.format == GR_FORMAT_BGR_888) {
            for (size_t i = 0; i < want.size(); i += 3)
                std::swap(want[i], want[i + 2]);
        }
        EXPECT_EQ(c.format == GR_FORMAT_BGR_888 ? GR_FORMAT_RGB_888 : c.format, l.format);
        // Whole levels are compared, so the fourth byte of an XRGB 8888 pixel has to come back as
        // well, although it carries no colour.
        EXPECT_EQ(want, l.level[0]);
    }
    // Three reasons to refuse: a format with alpha, a block format, and a second level, for which
    // the same RGB 888 format that works with one level is used.
    EXPECT_TRUE(Refuses(ImgBmpWrite, GR_FORMAT_ARGB_8888, {4, 4}, 1));
    EXPECT_TRUE(Refuses(ImgBmpWrite, GR_FORMAT_DXT1, {4, 4}, 1));
    EXPECT_TRUE(Refuses(ImgBmpWrite, GR_FORMAT_RGB_888, {4, 4}, 2));
}

/****************************************************************************
 *  DDS
 ****************************************************************************/

TEST(ImgDds, ProbeFindsFormatLevelsAndKind) {
    using Testing::DdsFields;
    // Builds a DXT file with data bytes after the header, a number chosen apart from the
    // dimensions and the mip count so that the header can promise more than the file holds. The
    // 0x20000 flag is set only with a count above zero; the flag together with a count of zero is
    // a case of its own below.
    auto dxt = [](uint32_t w, uint32_t h, uint32_t mips, size_t data, const char* fourCC = "DXT5") {
        DdsFields f;
        f.width = w;
        f.height = h;
        f.mipCount = mips;
        f.flags = 0x1007 | (mips ? 0x20000 : 0);
        f.fourCC = fourCC;
        return Testing::DdsFile(f, data);
    };
    // Six levels of 256 x 256 DXT5 take 65536 + 16384 + 4096 + 1024 + 256 + 64 = 87360 bytes. The
    // header of that case claims 10 levels, and the probe must answer the 6 that are really there.
    uint64_t six = 0;
    for (uint32_t n = 0; n < 6; ++n)
        six += ImgFmtCalcLevelSize(GR_FORMAT_DXT5, {256, 256}, n);
    // The chain of 256 x 64 has nine levels, since the longer side goes from 256 down to 1. From 4
    // x 1 on, each level still takes one whole DXT1 block of 8 bytes.
    uint64_t full256x64 = 0;
    for (uint32_t n = 0; n < 9; ++n)
        full256x64 += ImgFmtCalcLevelSize(GR_FORMAT_DXT1, {256, 64}, n);
    DdsFields old;
    old.headerSize = 120;
    DdsFields noFourCC;
    noFourCC.fourCC = nullptr;
    DdsFields cube5;
    // 0x7C00 sets five face bits and 0xFC00 sets six. A cube is accepted only with all six faces
    // marked and the data of all six present.
    cube5.caps2 = 0x200 | 0x7C00;
    DdsFields cube6;
    cube6.caps2 = 0x200 | 0xFC00;
    DdsFields lum;
    lum.pfFlags = 0x20000;
    lum.fourCC = nullptr;
    lum.bitCount = 8;
    lum.masks[0] = 0xFF;
    DdsFields alpha;
    alpha.pfFlags = 0x2;
    alpha.fourCC = nullptr;
    alpha.bitCount = 8;
    // The alpha mask is the fourth one. The same 8 bits under the first mask, with other flags,
    // give L_8 instead of A_8.
    alpha.masks[3] = 0xFF;
    DdsFields vu;
    vu.pfFlags = 0x80000;
    vu.fourCC = nullptr;
    vu.bitCount = 16;
    vu.masks[0] = 0xFF;
    vu.masks[1] = 0xFF00;
    DdsFields zeroMips;
    // Sets the mip flag and leaves the count at the default of DdsFields.
    zeroMips.flags = 0x21007;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool accepted;
        uint32_t format;
        uint32_t levels;
        // What the probe reports about the sort of texture: 0 for the flat pictures here and 2 for
        // the cube.
        uint32_t kind;
    } cases[] = {
        {"mip count 10 over 6 levels of data", dxt(256, 256, 10, six), true, GR_FORMAT_DXT5, 6, 0},
        {"256 x 64 with 12", dxt(256, 64, 12, full256x64, "DXT1"), true, GR_FORMAT_DXT1, 9, 0},
        // A count near 2^32 is cut to the chain before the search for what is present.
        {"mip count near 2^32", dxt(256, 64, 0xFFFFFFF0, full256x64, "DXT1"), true, GR_FORMAT_DXT1, 9, 0},
        {"not one level present", dxt(8, 8, 0, 15), false, 0, 0, 0},
        {"FourCC DXT6", dxt(4, 4, 0, 16, "DXT6"), false, 0, 0, 0},
        {"FourCC flag with FourCC 0", Testing::DdsFile(noFourCC, 8), false, 0, 0, 0},
        {"mip flag with count 0", Testing::DdsFile(zeroMips, 8), false, 0, 0, 0},
        {"header of 120 bytes", Testing::DdsFile(old, 8), true, GR_FORMAT_DXT1, 1, 0},
        {"cube of five faces", Testing::DdsFile(cube5, 6 * 8), false, 0, 0, 0},
        {"cube of six faces", Testing::DdsFile(cube6, 6 * 8), true, GR_FORMAT_DXT1, 1, 2},
        {"cube with one face of data", Testing::DdsFile(cube6, 8), false, 0, 0, 0},
        {"luminance", Testing::DdsFile(lum, 16), true, GR_FORMAT_L_8, 1, 0},
        {"alpha only", Testing::DdsFile(alpha, 16), true, GR_FORMAT_A_8, 1, 0},
        {"signed two-channel", Testing::DdsFile(vu, 32), true, GR_FORMAT_VU_88, 1, 0},
        {"zero width", dxt(0, 4, 0, 8), false, 0, 0, 0},
        {"beyond the image cap", dxt(16385, 4, 0, 1 << 16), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind starts at 9, which no case expects, so a probe that accepts a file without
        // setting it fails the comparison.
        uint32_t format = GR_FORMATS, levels = 0, kind = 9;
        Coord2u dims{};
        EXPECT_EQ(c.accepted, ImgDdsProbe(c.file.data(), c.file.size(), &format, &dims, &levels, &kind));
        if (c.accepted) {
            EXPECT_EQ(c.format, format);
            EXPECT_EQ(c.levels, levels);
            EXPECT_EQ(c.kind, kind);
        }
    }
    // Data of a 120-byte header starts at 124.
    const std::vector<uint8_t> oldFile = Testing::DdsFile(old, 8, 0x40);
    const Loaded l = Load(oldFile, ImgDdsProbeLevels, ImgDdsRead);
    ASSERT_TRUE(l.ok);
    // The file's four leading bytes and the 120-byte header make 124, where a header of the usual
    // size would put the data at 128. Reading from 128 would lose the first four bytes of the
    // block.
    EXPECT_EQ(std::vector<uint8_t>(oldFile.begin() + 124, oldFile.end()), l.level[0]);
}

TEST(ImgDds, CubeFacesAreReadInOrder) {
    Testing::DdsFields f;
    f.width = f.height = 8;
    f.mipCount = 2;
    f.flags = 0x21007;
    f.caps2 = 0x200 | 0xFC00;
    // The data go face by face, each face with its own levels: an 8 x 8 DXT1 level of four blocks
    // is 32 bytes and the 4 x 4 level is 8.
    const std::vector<uint8_t> file = Testing::DdsFile(f, 6 * (32 + 8));
    uint32_t format, levels, kind;
    Coord2u dims;
    ASSERT_TRUE(ImgDdsProbe(file.data(), file.size(), &format, &dims, &levels, &kind));
    ASSERT_EQ(2u, levels);
    // Indexed by face, then by level. The memory has the full chain of 8 x 8 while the reader
    // fills only the two levels of the file.
    uint8_t*** cube = ImgMemAllocCube(format, dims, 0);
    ASSERT_TRUE(ImgDdsReadCube(file.data(), file.size(), format, dims, levels, cube));
    for (uint32_t face = 0; face < 6; ++face) {
        // Each face takes 40 bytes after the 128 of the header, so face 1 starts at 168 and its
        // second level at 200.
        EXPECT_EQ(0, std::memcmp(cube[face][0], file.data() + 128 + 40 * face, 32)) << face;
        EXPECT_EQ(0, std::memcmp(cube[face][1], file.data() + 128 + 40 * face + 32, 8)) << face;
    }
    MemFree(cube);
}

TEST(ImgDds, WriterHeadersAndRoundTrip) {
    // Expected header fields by format. More than one level adds 0x20000 to the flags and turns
    // the caps from 0x1000 into 0x401008: DXT1 with one level has 0x81007, DXT5 with four has
    // 0xA1007.
    struct Case {
        uint32_t format;
        uint32_t levels;
        uint32_t flags;
        uint32_t caps;
        uint32_t pfFlags;
        uint32_t alphaMask;
    } cases[] = {
        {GR_FORMAT_DXT1, 1, 0x81007, 0x1000, 0x4, 0},
        {GR_FORMAT_DXT5, 4, 0xA1007, 0x401008, 0x4, 0},
        {GR_FORMAT_ARGB_8888, 1, 0x100F, 0x1000, 0x41, 0xFF000000},
        {GR_FORMAT_RGB_565, 3, 0x2100F, 0x401008, 0x40, 0},
        {GR_FORMAT_A_8, 1, 0x100F, 0x1000, 0x2, 0xFF},
        {GR_FORMAT_L_8, 1, 0x100F, 0x1000, 0x20000, 0},
        {GR_FORMAT_AL_88, 1, 0x100F, 0x1000, 0x20001, 0xFF00},
        {GR_FORMAT_VU_88, 1, 0x100F, 0x1000, 0x80000, 0},
        // Masks of the bytes as they lie: blue first in memory reads back as the same format.
        {GR_FORMAT_BGR_888, 1, 0x100F, 0x1000, 0x40, 0},
        {GR_FORMAT_ABGR_8888, 1, 0x100F, 0x1000, 0x41, 0xFF000000},
    };
    // Red sits in the first byte of a BGR 888 pixel.
    const auto bgr = Write(ImgDdsWrite, Pattern(8 * 8 * 3, 0), nullptr, GR_FORMAT_BGR_888, {8, 8});
    // The masks start at offset 92 in the order red, green, blue, alpha. With red in the first
    // byte, its mask is 0xFF and blue's, at 100, is 0xFF0000.
    EXPECT_EQ(0xFFu, FileLe32(bgr, 92));
    EXPECT_EQ(0xFF0000u, FileLe32(bgr, 100));
    const Coord2u dims{8, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        uint64_t total = 0;
        for (uint32_t n = 0; n < c.levels; ++n)
            total += ImgFmtCalcLevelSize(c.format, dims, n);
        const std::vector<uint8_t> pixels = Pattern(size_t(total), c.format);
        const auto file = Write(ImgDdsWrite, pixels, nullptr, c.format, dims, c.levels);
        // The levels follow the header without gaps: three levels of 8 x 8 RGB 565 are 128 + 32 +
        // 8 = 168 bytes, and the file is 296.
        ASSERT_EQ(128 + total, file.size());
        EXPECT_EQ(c.flags, FileLe32(file, 8));
        // A single level is written as a count of 0, without the mip flag, and the probe must
        // still report one level for it.
        EXPECT_EQ(c.levels > 1 ? c.levels : 0, FileLe32(file, 28));
        EXPECT_EQ(c.caps, FileLe32(file, 108));
        EXPECT_EQ(c.pfFlags, FileLe32(file, 80));
        EXPECT_EQ(c.alphaMask, FileLe32(file, 104));
        const Loaded l = Load(file, ImgDdsProbeLevels, ImgDdsRead);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(c.format, l.format);
        ASSERT_EQ(c.levels, l.levels);
        ASSERT_EQ(c.levels, l.level.size());
        // Joining the levels gives back the layout that Write took, so one comparison covers the
        // content and the order of all of them.
        std::vector<uint8_t> back;
        for (const auto& level : l.level)
            back.insert(back.end(), level.begin(), level.end());
        EXPECT_EQ(pixels, back);
    }
    EXPECT_TRUE(Refuses(ImgDdsWrite, GR_FORMAT_P_8, {4, 4}, 1));
}

/****************************************************************************
 *  PCX and DCX
 ****************************************************************************/

TEST(ImgPcx, RunsAreCutAt63) {
    struct Case {
        const char* name;
        std::vector<uint8_t> row;
        // In the coded form a byte of 192 or more is a count, 192 plus the run length. A lone 200
        // would be read as a count, so it becomes a run of one, (193, 200); 100 stands for itself;
        // two sevens become (194, 7).
        std::vector<uint8_t> coded;
    } cases[] = {
        {"single 200", {200}, {193, 200}},
        {"single 100", {100}, {100}},
        {"two equal", {7, 7}, {194, 7}},
    };
    const std::vector<uint32_t> palette = GreyPalette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Write(ImgPcxWrite, c.row, nullptr, GR_FORMAT_L_8, {uint32_t(c.row.size()), 1});
        // Only the bytes after the 128-byte header are compared, as many as the case lists, since
        // the palette footer follows them.
        EXPECT_EQ(c.coded,
                  std::vector<uint8_t>(file.begin() + 128, file.begin() + 128 + long(c.coded.size())));
    }
    // 300 equal bytes: four runs of 63, one of 48.
    const auto file = Write(ImgPcxWrite, std::vector<uint8_t>(300, 9), nullptr, GR_FORMAT_L_8, {300, 1});
    // A count byte cannot say more than 192 + 63 = 255. Four such runs cover 252 pixels and 192 +
    // 48 = 240 covers the rest. The 12 at the end is already the first byte of the footer, which
    // shows that nothing else was coded.
    EXPECT_EQ((std::vector<uint8_t>{255, 9, 255, 9, 255, 9, 255, 9, 240, 9, 12}),
              std::vector<uint8_t>(file.begin() + 128, file.begin() + 139));
    const Loaded l = Load(file, ImgPcxProbe, ImgPcxRead);
    EXPECT_EQ(GR_FORMAT_L_8, l.format);
    EXPECT_EQ(std::vector<uint8_t>(300, 9), l.level[0]);
}

// A file whose pixel data ends before its last row is refused, footer or not; the whole file
// loads. (A grey file's footer is not needed: its bytes would be read as pixels.)
TEST(ImgPcx, AFileCutShortIsRefused) {
    const std::vector<uint32_t> palette = GreyPalette();
    struct Case {
        uint32_t format;
        uint32_t planes;
    } cases[] = {{GR_FORMAT_P_8, 1}, {GR_FORMAT_L_8, 1}, {GR_FORMAT_RGB_888, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto file =
            Write(ImgPcxWrite, Pattern(8 * 4 * c.planes, c.format), palette.data(), c.format, {8, 4});
        EXPECT_TRUE(Load(file, ImgPcxProbe, ImgPcxRead).ok);
        // One marker byte and 256 entries of three bytes make 769. A file of three planes has no
        // footer.
        const size_t footer = c.planes == 1 ? 769 : 0;
        const size_t data = file.size() - 128 - footer;
        // Keeps the header and the first half of the coded pixels, so the data run out before the
        // last row.
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(128 + data / 2));
        // The palette goes back on the end so that the cut file still looks like a paletted one
        // and the missing pixels are its only damage.
        if (c.format == GR_FORMAT_P_8)
            cut.insert(cut.end(), file.end() - long(footer), file.end());
        // Must exist before the load, because the message it looks for is written while the reader
        // runs.
        Testing::LogCapture log;
        const Loaded l = Load(cut, ImgPcxProbe, ImgPcxRead);
        EXPECT_EQ(1u, l.levels);  // the probe takes it: only its pixels tell
        EXPECT_FALSE(l.ok);
        EXPECT_TRUE(log.Contains("cut short"));
    }
}

TEST(ImgPcx, RoundTripsAndHeaderPalette) {
    const std::vector<uint32_t> palette = GreyPalette();
    struct Case {
        uint32_t format;
        uint32_t bytes;
    } cases[] = {{GR_FORMAT_P_8, 1}, {GR_FORMAT_L_8, 1}, {GR_FORMAT_RGB_888, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::vector<uint8_t> pixels = Pattern(5 * 3 * c.bytes, c.format);
        const auto file = Write(ImgPcxWrite, pixels, palette.data(), c.format, {5, 3});
        const Loaded l = Load(file, ImgPcxProbe, ImgPcxRead);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(c.format, l.format);
        EXPECT_EQ(pixels, l.level[0]);
        if (c.format == GR_FORMAT_P_8) {
            EXPECT_EQ(0, std::memcmp(palette.data(), l.palette, sizeof(l.palette)));
            // The header's 16 colours are entries 240 to 255.
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t e = palette[240 + i];
                // The header colours start at offset 16, three bytes each with red first. For i =
                // 0 this is entry 240, 0xFFF0C0F0, so 0xF0 is expected at offsets 16 and 18.
                EXPECT_EQ((e >> 16) & 0xFF, file[16 + 3 * i]);
                EXPECT_EQ(e & 0xFF, file[18 + 3 * i]);
            }
        }
    }
    // Lines padded beyond the width are refused.
    CByteBuilder padded = Testing::PcxHeader(4, 1, 1, 2, 5);
    padded.Fill(8, 1);
    uint32_t format, levels;
    Coord2u dims;
    EXPECT_FALSE(ImgPcxProbe(padded.Get().data(), padded.Size(), &format, &dims, &levels));
    EXPECT_TRUE(Refuses(ImgPcxWrite, GR_FORMAT_ARGB_8888, {4, 4}, 1));
    EXPECT_TRUE(Refuses(ImgPcxWrite, GR_FORMAT_L_8, {4, 4}, 2));
}

TEST(ImgDcx, PagesAreLevels) {
    const Coord2u dims{64, 64};
    uint64_t total = 0;
    for (uint32_t n = 0; n < 3; ++n)
        total += ImgFmtCalcLevelSize(GR_FORMAT_L_8, dims, n);
    const std::vector<uint8_t> pixels = Pattern(size_t(total), 3);
    const auto file = Write(ImgDcxWrite, pixels, nullptr, GR_FORMAT_L_8, dims, 3);
    EXPECT_EQ(0x3ADE68B1u, FileLe32(file, 0));
    // The table of offsets starts at 4 and takes four bytes a page, so after three pages the zero
    // that ends it sits at 4 + 12 = 16.
    EXPECT_EQ(0u, FileLe32(file, 16));
    const Loaded l = Load(file, ImgDcxProbe, ImgDcxRead);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(3u, l.levels);
    std::vector<uint8_t> back;
    for (const auto& level : l.level)
        back.insert(back.end(), level.begin(), level.end());
    EXPECT_EQ(pixels, back);

    // Damaged tables and pages.
    auto page = [](uint32_t w, uint32_t h) {
        CByteBuilder b = Testing::PcxHeader(w, h, 1, 2, w);
        // The pixel value 3 is below 192 and stands for itself, so the page needs no coding and
        // has exactly w * h data bytes.
        b.Fill(size_t(w) * h, 3);
        return b.Get();
    };
    // Lays out the pages one after another behind a correct table, or behind the given offsets.
    // The pages themselves stay where they are, so a case with offsets of its own damages the
    // table alone.
    auto dcx = [](const std::vector<std::vector<uint8_t>>& pages, std::vector<uint32_t> offsets = {}) {
        CByteBuilder b;
        b.Le32(0x3ADE68B1);
        // The first page follows the 4-byte signature, the table and its closing zero: 16 for two
        // pages, 20 for three.
        uint32_t at = 4 + 4 * uint32_t(pages.size()) + 4;
        for (size_t i = 0; i < pages.size(); ++i) {
            b.Le32(offsets.empty() ? at : offsets[i]);
            at += uint32_t(pages[i].size());
        }
        b.Le32(0);
        for (const auto& p : pages)
            b.Bytes(p);
        return b.Get();
    };
    // More pages than a chain of levels can have. The probe must refuse them rather than report a
    // count that the image memory has no slots for.
    std::vector<std::vector<uint8_t>> ones(1024, page(1, 1));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool accepted;
        uint32_t levels;
    } cases[] = {
        {"64, 32, 16", dcx({page(64, 64), page(32, 32), page(16, 16)}), true, 3},
        {"32 x 16 second", dcx({page(64, 64), page(32, 16)}), false, 0},
        {"offsets not increasing", dcx({page(4, 4), page(2, 2)}, {20, 20}), false, 0},
        // 1024 pages of 1 x 1 would be more levels than any image has.
        {"1024 pages of 1 x 1", dcx(ones), false, 0},
        {"first offset 0", dcx({page(4, 4)}, {0}), false, 0},
        {"last page past the end", dcx({page(4, 4), page(2, 2)}, {16, 100000}), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t format, levels = 0;
        Coord2u d;
        // The accepted case halves both sides from page to page. 32 x 16 after 64 x 64 halves the
        // height twice, so it is not the next level and the file is refused.
        EXPECT_EQ(c.accepted, ImgDcxProbe(c.file.data(), c.file.size(), &format, &d, &levels));
        if (c.accepted) {
            EXPECT_EQ(c.levels, levels);
        }
    }
}

/****************************************************************************
 *  PSD and raw
 ****************************************************************************/

TEST(ImgPsd, ChannelsModesAndPackets) {
    // Five RGB channels of a 2 x 1 picture, RLE: the row table covers all five, four are read.
    CByteBuilder five = Testing::PsdHeader(5, 2, 1, 3, 1);
    // With run-length data, a table giving the packed size of each row of each channel comes
    // before the rows. Each of the five rows here is one packet of two bytes.
    for (uint32_t ch = 0; ch < 5; ++ch)
        five.Be16(2);
    for (uint32_t ch = 0; ch < 5; ++ch)
        five.U8(0xFF).U8(0x10 * (ch + 1));  // two equal bytes
    const Loaded l5 = Load(five.Get(), ImgPsdProbe, ImgPsdRead);
    ASSERT_TRUE(l5.ok);
    EXPECT_EQ(GR_FORMAT_ARGB_8888, l5.format);
    // The channels come in the order red, green, blue, alpha, while ARGB 8888 lies in memory as
    // blue, green, red, alpha. The 0x50 of the fifth channel must not appear.
    EXPECT_EQ((std::vector<uint8_t>{0x30, 0x20, 0x10, 0x40, 0x30, 0x20, 0x10, 0x40}), l5.level[0]);

    struct Case {
        const char* name;
        // 0xFE repeats 257 - 254 = 3 times and 0x02 copies three bytes. 0x81 would repeat 128
        // times and is clipped to the four pixels of the row; a row that ends early leaves zeros.
        std::vector<uint8_t> row;  // one packed row of a 4 x 1 grey picture
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"0xFE 0x41", {0xFE, 0x41, 0, 9}, {0x41, 0x41, 0x41, 9}},
        {"literal of three", {0x02, 1, 2, 3, 0, 4}, {1, 2, 3, 4}},
        // Packets past the row are clipped; the row's bytes end where the table says.
        {"run past the row", {0x81, 7}, {7, 7, 7, 7}},
        {"literal past the row", {0x06, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4}},
        {"row short", {0x00, 5}, {5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuilder b = Testing::PsdHeader(1, 4, 1, 1, 1);
        // The picture has one channel and one row, so the table is this single size, and a packet
        // can read no further than it says.
        b.Be16(uint32_t(c.row.size())).Bytes(c.row);
        const Loaded l = Load(b.Get(), ImgPsdProbe, ImgPsdRead);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(GR_FORMAT_L_8, l.format);
        EXPECT_EQ(c.pixels, l.level[0]);
    }

    // A grey picture with a mask channel: channel 0 is the picture.
    CByteBuilder grey2 = Testing::PsdHeader(2, 2, 1, 1, 0);
    // Channels are stored one whole plane after another: 1, 2 is the picture and 3, 4 the mask.
    grey2.Bytes({1, 2, 3, 4});
    const Loaded lg = Load(grey2.Get(), ImgPsdProbe, ImgPsdRead);
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), lg.level[0]);

    const std::vector<uint8_t> headerOnly = Testing::PsdHeader(1, 2, 1, 1, 0).Get();
    // Each file is refused by the probe, before image memory is allocated. Raw planes of 2 x 2
    // with three channels need 12 bytes, and so does their row table of two bytes a row; both
    // cases have 11. The row said to be 9 bytes long has only 3 behind it.
    struct Refused {
        const char* name;
        std::vector<uint8_t> file;
    } refused[] = {
        {"indexed with 2 channels",
         Testing::PsdHeader(2, 2, 1, 2, 0, std::vector<uint8_t>(768)).Fill(4, 0).Get()},
        {"planes cut short", Testing::PsdHeader(3, 2, 2, 3, 0).Fill(11, 0).Get()},
        {"row table cut short", Testing::PsdHeader(3, 2, 2, 3, 1).Fill(11, 0).Get()},
        {"rows longer than the file", Testing::PsdHeader(1, 2, 1, 1, 1).Be16(9).Fill(3, 0).Get()},
        {"compression 2", Testing::PsdHeader(1, 2, 1, 1, 2).Fill(4, 0).Get()},
        {"header only", std::vector<uint8_t>(headerOnly.begin(), headerOnly.begin() + 26)},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        uint32_t format, levels;
        Coord2u dims;
        EXPECT_FALSE(ImgPsdProbe(r.file.data(), r.file.size(), &format, &dims, &levels));
    }
}

TEST(ImgPsd, WriterLayoutAndRoundTrip) {
    // 2 x 1 ARGB 8888: reds, greens, blues, alphas after 40 bytes.
    const std::vector<uint8_t> argb{0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14};
    const auto file = Write(ImgPsdWrite, argb, nullptr, GR_FORMAT_ARGB_8888, {2, 1});
    // 26 bytes of header, three empty sections of four bytes each for their lengths and two bytes
    // of compression make 40; the four planes of two pixels add 8.
    ASSERT_EQ(48u, file.size());
    // The low bytes of two big-endian fields: the channel count at 13 and the colour mode, 3 for
    // RGB, at 25.
    EXPECT_EQ(4u, file[13]);
    EXPECT_EQ(3u, file[25]);
    // Pixels that lie as blue, green, red, alpha are pulled apart into planes: the reds 0x03 and
    // 0x13 come first, then greens, blues and alphas.
    EXPECT_EQ((std::vector<uint8_t>{0x03, 0x13, 0x02, 0x12, 0x01, 0x11, 0x04, 0x14}),
              std::vector<uint8_t>(file.begin() + 40, file.end()));
    const std::vector<uint32_t> palette = GreyPalette();
    for (uint32_t format : {GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_888, GR_FORMAT_L_8, GR_FORMAT_P_8}) {
        SCOPED_TRACE(format);
        const std::vector<uint8_t> pixels = Pattern(6 * 5 * ImgFmtGetBits(format) / 8, format);
        const auto f = Write(ImgPsdWrite, pixels, palette.data(), format, {6, 5});
        // The exact size shows that the planes are stored unpacked. A palette adds 768 bytes, 256
        // for each of its three channels, which turns 40 into 808.
        EXPECT_EQ((format == GR_FORMAT_P_8 ? 808u : 40u) + pixels.size(), f.size());
        const Loaded l = Load(f, ImgPsdProbe, ImgPsdRead);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(format, l.format);
        EXPECT_EQ(pixels, l.level[0]);
        if (format == GR_FORMAT_P_8) {
            EXPECT_EQ(0, std::memcmp(palette.data(), l.palette, sizeof(l.palette)));
        }
    }
    EXPECT_TRUE(Refuses(ImgPsdWrite, GR_FORMAT_RGB_565, {4, 4}, 1));
}

TEST(ImgRaw, WritesWholeBlocks) {
    // A DXT1 level of 6 x 6 texels holds 2 x 2 blocks: 32 bytes, not 6 * 6 / 2.
    const std::vector<uint8_t> blocks = Pattern(32, 1);
    // The raw form is the level's bytes and nothing else, so the output must equal the input.
    EXPECT_EQ(blocks, Write(ImgRawWrite, blocks, nullptr, GR_FORMAT_DXT1, {6, 6}));
    const std::vector<uint8_t> pixels = Pattern(3 * 2 * 2, 2);
    EXPECT_EQ(pixels, Write(ImgRawWrite, pixels, nullptr, GR_FORMAT_RGB_565, {3, 2}));
    EXPECT_TRUE(Refuses(ImgRawWrite, GR_FORMAT_P_8, {4, 4}, 1));
    EXPECT_TRUE(Refuses(ImgRawWrite, GR_FORMAT_L_8, {4, 4}, 2));
}

/****************************************************************************
 *  TGA
 ****************************************************************************/

TEST(ImgTga, ProbeFormats) {
    struct Case {
        const char* name;
        // The low bits of the descriptor give the number of alpha bits. They alone separate ARGB
        // 1555 from RGB 555 at 16 bits, and A_8 from L_8 at 8 bits.
        uint32_t type, depth, descriptor;
        bool accepted;
        uint32_t format;
    } cases[] = {
        {"16 bits, 1 alpha bit", 2, 16, 1, true, GR_FORMAT_ARGB_1555},
        {"16 bits, no alpha", 2, 16, 0, true, GR_FORMAT_RGB_555},
        {"15 bits", 2, 15, 0, true, GR_FORMAT_RGB_555},
        {"24 bits", 10, 24, 0, true, GR_FORMAT_RGB_888},
        {"24 bits, 8 alpha bits", 2, 24, 8, false, 0},
        {"32 bits", 2, 32, 8, true, GR_FORMAT_ARGB_8888},
        {"grey", 3, 8, 0, true, GR_FORMAT_L_8},
        {"alpha", 11, 8, 8, true, GR_FORMAT_A_8},
        {"grey of 16 bits", 3, 16, 0, false, 0},
        {"type 4", 4, 8, 0, false, 0},
        {"mapped without a map", 1, 8, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuilder b = Testing::TgaHeader(c.type, 2, 2, c.depth, c.descriptor);
        // Enough data for each accepted case. The run-length 24-bit one needs the most: a zero
        // packet byte means one raw pixel, so four pixels take 4 * (1 + 3) = 16 bytes.
        b.Zeros(4 * 4);
        uint32_t format = GR_FORMATS, levels;
        Coord2u dims;
        EXPECT_EQ(c.accepted, ImgTgaProbe(b.Get().data(), b.Size(), &format, &dims, &levels));
        if (c.accepted) {
            EXPECT_EQ(c.format, format);
        }
    }
}

TEST(ImgTga, ColourMapEntries) {
    // A 16-bit entry's top bit is alpha only when the descriptor gives an alpha bit.
    struct Case {
        uint32_t bits, descriptor;
        std::vector<uint8_t> entry;
        // The entry {0x21, 0x04} is 0x0421, which is 1 in each 5-bit channel, and 1 widens to 8.
        // Its top bit is 0, so alpha is 0 with one alpha bit in the descriptor and 255 without.
        // {0x00, 0xFC} is 0xFC00, full red with the top bit set.
        uint32_t color;
    } cases[] = {
        {15, 0, {0xFF, 0x7F}, 0xFFFFFFFF},       {15, 0, {0x21, 0x04}, 0xFF080808},
        {16, 1, {0x21, 0x04}, 0x00080808},       {16, 1, {0x00, 0xFC}, 0xFFFF0000},
        {16, 0, {0x21, 0x04}, 0xFF080808},       {16, 0, {0x00, 0xFC}, 0xFFFF0000},
        {24, 0, {0x01, 0x02, 0x03}, 0xFF030201}, {32, 0, {0x01, 0x02, 0x03, 0x04}, 0x04030201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, descriptor " + std::to_string(c.descriptor));
        // One entry at index 5; the others are opaque black.
        CByteBuilder b = Testing::TgaHeader(1, 1, 1, 8, c.descriptor, 1, c.bits, 5);
        // The map holds a single entry whose first index is 5, and the only pixel is that index.
        b.Bytes(c.entry).U8(5);
        const Loaded l = Load(b.Get(), ImgTgaProbe, ImgTgaRead);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(c.color, l.palette[5]);
        // The neighbours on both sides show that the entry went to index 5 alone and that indices
        // outside the map are opaque black, not transparent.
        EXPECT_EQ(0xFF000000u, l.palette[4]);
        EXPECT_EQ(0xFF000000u, l.palette[6]);
    }
}

// The four pixel orders, plain and run-length coded, load as one picture.
TEST(ImgTga, EveryOrderLoadsTheSamePicture) {
    const std::vector<uint8_t> picture = Pattern(3 * 2 * 3, 5);
    for (uint32_t descriptor : {0x00u, 0x10u, 0x20u, 0x30u}) {
        SCOPED_TRACE(descriptor);
        // Rearranges the top-down, left-to-right picture into the order the descriptor names; the
        // loader has to undo exactly that. Bit 0x20 puts the top row first and bit 0x10 runs each
        // row from right to left.
        const std::vector<uint8_t> stored = Testing::TgaPixelsInOrder(picture, 3, 2, 3, descriptor);
        CByteBuilder plain = Testing::TgaHeader(2, 3, 2, 24, descriptor);
        plain.Bytes(stored);
        Testing::TgaFooter(&plain);
        EXPECT_EQ(picture, Load(plain.Get(), ImgTgaProbe, ImgTgaRead).level[0]);
        // One raw packet of all six pixels.
        CByteBuilder rle = Testing::TgaHeader(10, 3, 2, 24, descriptor);
        // With its top bit clear, a packet byte means one more raw pixel than its value, so 5
        // covers six. With rows of three the packet crosses from one row into the next in each
        // order.
        rle.U8(5).Bytes(stored);
        EXPECT_EQ(picture, Load(rle.Get(), ImgTgaProbe, ImgTgaRead).level[0]);
    }
}

// With its top bit set, a packet byte repeats one pixel (value & 0x7F) + 1 times. 0x82 gives
// three: two fill the bottom row and the third starts the top one, followed by the raw 9, hence 7,
// 9 over 7, 7. 0xFF would give 128 and is clipped to the four pixels.
TEST(ImgTga, RunPacketsAreClipped) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool footer;
        std::vector<uint8_t> topDown;  // 2 x 2 grey
    } cases[] = {
        // Stored bottom-up: a run of three crosses from the bottom row into the top one.
        {"run across rows", {0x82, 7, 0x00, 9}, false, {7, 9, 7, 7}},
        {"run past the picture", {0xFF, 4}, false, {4, 4, 4, 4}},
        {"stream cut short", {0x81, 6}, false, {0, 0, 6, 6}},
        // The footer's bytes are not pixel data.
        {"stream ends at the footer", {0x81, 6, 0x01, 1}, true, {0, 0, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuilder b = Testing::TgaHeader(11, 2, 2, 8, 0);
        b.Bytes(c.data);
        if (c.footer) {
            // An extension area right after the data ends the pixels there.
            const uint32_t ext = uint32_t(b.Size()) - 2;
            // The extension offset is 18 + 4 - 2 = 20, which points at the bytes 0x01, 1 that look
            // like a further packet. The pixels end there, so only (0x81, 6) is decoded.
            b.Zeros(2);
            Testing::TgaFooter(&b, ext);
        }
        const Loaded l = Load(b.Get(), ImgTgaProbe, ImgTgaRead);
        // Unlike a PCX file, a stream that ends early still loads, and the pixels it does not
        // reach are zero.
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(c.topDown, l.level[0]);
    }
}

TEST(ImgTga, WriterChoosesTheSmallerForm) {
    const std::vector<uint32_t> palette = GreyPalette();
    // One pixel: a raw packet is larger than the pixel, so it is stored plain.
    const auto one = Write(ImgTgaWrite, {1, 2, 3}, nullptr, GR_FORMAT_RGB_888, {1, 1});
    // Byte 2 is the image type: 2 for plain true colour and 10 for the same with run-length
    // packets.
    EXPECT_EQ(2u, one[2]);
    // 18 bytes of header, the pixel and a footer of 26.
    EXPECT_EQ(18u + 3 + 26, one.size());
    const auto flat =
        Write(ImgTgaWrite, std::vector<uint8_t>(64 * 4, 0x80), nullptr, GR_FORMAT_ARGB_8888, {8, 8});
    EXPECT_EQ(10u, flat[2]);
    // The descriptor gives 8 alpha bits and no order bits, so the rows are stored from the bottom
    // up and from left to right.
    EXPECT_EQ(8u, flat[17]);
    std::vector<uint32_t> alphaPalette = palette;
    // A single entry that is not opaque makes the writer store the map with 32 bits an entry; a
    // wholly opaque palette takes 24.
    alphaPalette[3] = 0x80123456;
    struct Case {
        uint32_t format;
        const uint32_t* palette;
        uint32_t type;
        uint32_t mapBits;
    } cases[] = {
        {GR_FORMAT_ARGB_8888, nullptr, 2, 0},   {GR_FORMAT_ARGB_1555, nullptr, 2, 0},
        {GR_FORMAT_RGB_888, nullptr, 2, 0},     {GR_FORMAT_RGB_555, nullptr, 2, 0},
        {GR_FORMAT_L_8, nullptr, 3, 0},         {GR_FORMAT_A_8, nullptr, 3, 0},
        {GR_FORMAT_P_8, palette.data(), 1, 24}, {GR_FORMAT_P_8, alphaPalette.data(), 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> pixels = Pattern(7 * 5 * ImgFmtGetBits(c.format) / 8, c.format);
        // Some runs, some single pixels.
        std::fill(pixels.begin(), pixels.begin() + long(pixels.size() / 2), 0x21);
        const auto file = Write(ImgTgaWrite, pixels, c.palette, c.format, {7, 5});
        // The mask removes the run-length bit, 8, so types 2 and 10 both count as 2. Which form is
        // smaller depends on the pixels and is not what these cases check.
        EXPECT_EQ(c.type, file[2] & 7u);
        EXPECT_EQ(c.mapBits, file[7]);
        const Loaded l = Load(file, ImgTgaProbe, ImgTgaRead);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(c.format, l.format);
        EXPECT_EQ(pixels, l.level[0]);
        if (c.palette) {
            // Compares the alphas too, so the one translucent entry must survive the 32-bit map.
            EXPECT_EQ(0, std::memcmp(c.palette, l.palette, sizeof(l.palette)));
        }
    }
    EXPECT_TRUE(Refuses(ImgTgaWrite, GR_FORMAT_RGB_565, {4, 4}, 1));
    EXPECT_TRUE(Refuses(ImgTgaWrite, GR_FORMAT_L_8, {4, 4}, 2));
}

/****************************************************************************
 *  Every probe
 ****************************************************************************/

// Headers that ask for nothing or for more than image memory holds; every prefix of a good file
// (a probe must not read past what it is given).
TEST(ImgFileProbes, RefuseEmptyHugeAndCutFiles) {
    const std::vector<uint32_t> palette = GreyPalette();
    struct Named {
        const char* name;
        ImgFileProbeFn probe;
        // A file that its probe accepts. Each is made by our own writer, and the DCX one has three
        // levels of 16 + 4 + 1 = 21 bytes.
        std::vector<uint8_t> good;
    } files[] = {
        {"bmp", ImgBmpProbe, Write(ImgBmpWriteRle, Pattern(16, 1), palette.data(), GR_FORMAT_P_8, {4, 4})},
        {"dds", ImgDdsProbeLevels, Write(ImgDdsWrite, Pattern(16, 2), nullptr, GR_FORMAT_L_8, {4, 4})},
        {"pcx", ImgPcxProbe, Write(ImgPcxWrite, Pattern(16, 3), palette.data(), GR_FORMAT_P_8, {4, 4})},
        {"dcx", ImgDcxProbe, Write(ImgDcxWrite, Pattern(21, 4), nullptr, GR_FORMAT_L_8, {4, 4}, 3)},
        {"psd", ImgPsdProbe, Write(ImgPsdWrite, Pattern(48, 5), nullptr, GR_FORMAT_RGB_888, {4, 4})},
        {"tga", ImgTgaProbe, Write(ImgTgaWrite, Pattern(16, 6), nullptr, GR_FORMAT_L_8, {4, 4})},
    };
    for (const Named& f : files) {
        SCOPED_TRACE(f.name);
        uint32_t format, levels;
        Coord2u dims;
        ASSERT_TRUE(f.probe(f.good.data(), f.good.size(), &format, &dims, &levels));
        // Starts at the empty file and stops one byte before the whole one. The answers are not
        // compared, because a prefix can still be a full picture, such as a TGA without its
        // footer; what counts is that no probe reads past n.
        for (size_t n = 0; n < f.good.size(); ++n) {
            // A copy of exactly n bytes, so that the sanitizer sees any read past them.
            std::vector<uint8_t> cut(f.good.begin(), f.good.begin() + long(n));
            f.probe(cut.data(), cut.size(), &format, &dims, &levels);
        }
    }
    // A tiny run-length file must not ask for gigabytes.
    CByteBuilder bigTga = Testing::TgaHeader(11, 65535, 65535, 8, 0);
    // One packet of two bytes, a run of 128 pixels, under a header that asks for more than four
    // thousand million.
    bigTga.U8(0xFF).U8(1);
    CByteBuilder zeroTga = Testing::TgaHeader(11, 0, 4, 8, 0);
    zeroTga.U8(0xFF).U8(1);
    CByteBuilder bigBmp = Testing::BmpHeader(20000, 1, 8, 1, 54 + 1024);
    // The stream is only an end-of-bitmap code, which is a complete one for a picture of this
    // size, so the width is the reason to refuse.
    bigBmp.Zeros(1024).Bytes({0, 1});
    CByteBuilder bigPsd = Testing::PsdHeader(1, 1, 20000, 1, 1);
    // The row table is complete, two bytes for each of 20000 rows, and says that the rows are
    // empty. That leaves the height as the reason to refuse.
    bigPsd.Zeros(40000);
    CByteBuilder bigPcx = Testing::PcxHeader(20000, 1, 1, 2, 20000);
    bigPcx.Zeros(2000);
    struct Huge {
        const char* name;
        ImgFileProbeFn probe;
        std::vector<uint8_t> file;
    } huge[] = {
        {"tga 65535 x 65535", ImgTgaProbe, bigTga.Get()},
        {"tga zero width", ImgTgaProbe, zeroTga.Get()},
        {"bmp 20000 wide", ImgBmpProbe, Testing::BmpFinish(bigBmp)},
        {"psd 20000 high", ImgPsdProbe, bigPsd.Get()},
        {"pcx 20000 wide", ImgPcxProbe, bigPcx.Get()},
    };
    for (const Huge& h : huge) {
        SCOPED_TRACE(h.name);
        uint32_t format, levels;
        Coord2u dims;
        // The outputs are left unset and not looked at, since a refused file need not fill them
        // in.
        EXPECT_FALSE(h.probe(h.file.data(), h.file.size(), &format, &dims, &levels));
    }
}
