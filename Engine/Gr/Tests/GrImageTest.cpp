// The image front end: which decoder wins, how palettes expand, which writer a name picks, the
// level-count rule and mip completion, checked against ImageMagick and stb_image.
#include "Base/Os/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Testing/ImageFiles.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image.h>

namespace {

// Converts one level to packed 32-bit pixels with alpha in the top byte, so that images of
// different formats can be compared value by value. ImgConvert takes one pointer per level, hence
// the arrays of one. The palette may be null when the format is not paletted.
std::vector<uint32_t> LevelToArgb(const uint8_t* level, const uint32_t* palette, uint32_t format,
                                  Coord2u dims) {
    std::vector<uint32_t> out(size_t(dims.x) * dims.y);
    const uint8_t* source[1] = {level};
    uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(out.data())};
    ImgConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, palette, format, nullptr, dims, 1, 0,
               nullptr);
    return out;
}

struct FileCase {
    const char* name;
    const char* target;  // ImageMagick's format prefix and file name
    const char* options;
    // The decoder that must accept the file when called directly, before the general loader is
    // tried on the same bytes.
    ImgFileProbeFn probe;
};

// Each file ImageMagick writes is taken by its own decoder (not one tried earlier) and gives the
// pixels ImageMagick reads back from it.
TEST(GrImageLoad, FilesImageMagickWritesDecodeByTheirOwnProbeWithItsPixels) {
    const FileCase cases[] = {
        {"24-bit BMP", "bmp3:a.bmp", "-type TrueColor", ImgBmpProbe},
        {"paletted BMP", "bmp3:b.bmp", "-type Palette -colors 64", ImgBmpProbe},
        {"TGA", "tga:c.tga", "", ImgTgaProbe},
        {"PCX", "pcx:d.pcx", "-type TrueColor", ImgPcxProbe},
        {"PSD", "psd:e.psd", "-type TrueColor", ImgPsdProbe},
    };
    Testing::TempDir dir;
    const Testing::TestImageSpec& spec = Testing::StandardTestImageSpecs()[0];
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.target;
        // The target is split at the colon and joined again around the directory: "bmp3:a.bmp"
        // gives the file name "a.bmp", and ImageMagick is handed "bmp3:" followed by the full
        // path.
        const std::string file = dir.File(target.substr(target.find(':') + 1));
        ASSERT_TRUE(Testing::WriteTestImageFile(spec, 32, 16, c.options,
                                                target.substr(0, target.find(':') + 1) + file));
        const std::vector<uint8_t> bytes = Testing::ReadFileBytes(file);
        uint32_t probeFormat = GR_FORMATS, probeLevels = 0;
        Coord2u probeDims{};
        ASSERT_TRUE(c.probe(bytes.data(), bytes.size(), &probeFormat, &probeDims, &probeLevels));

        uint8_t** bits = nullptr;
        uint32_t format = GR_FORMATS, levels = 0;
        Coord2u dims{};
        // The null in the palette position tells the loader that the caller can't take a palette,
        // so the paletted BMP has to come back as direct colour.
        ASSERT_TRUE(
            GrImageLoad(uint32_t(bytes.size()), bytes.data(), &bits, nullptr, &format, &dims, &levels));
        EXPECT_EQ(32u, dims.x);
        EXPECT_EQ(16u, dims.y);
        EXPECT_EQ(probeLevels, levels);
        EXPECT_NE(GR_FORMAT_P_8, format);  // no palette output: expanded
        Testing::TestImage peer;
        ASSERT_TRUE(Testing::ReadImageFile(file, &peer));
        const std::vector<uint32_t> ours = LevelToArgb(bits[0], nullptr, format, dims);
        // Alpha is forced to 0xFF on both sides, which leaves only the colour channels to be
        // compared.
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(peer.argb[i] | 0xFF000000, ours[i] | 0xFF000000) << "pixel " << i;
        GrImageFree(bits);
    }
}

TEST(GrImageLoad, PalettedImagesExpandByPaletteAlphaUnlessThePaletteIsWanted) {
    struct Row {
        uint32_t alpha;
        uint32_t expanded;
    };
    // An opaque palette needs no alpha channel and expands to RGB 888, while an alpha of 128 has
    // to be kept and so expands to ARGB 8888.
    for (const Row& row : {Row{255, GR_FORMAT_RGB_888}, Row{128, GR_FORMAT_ARGB_8888}}) {
        SCOPED_TRACE(row.alpha);
        const std::vector<uint8_t> file = Testing::PalettedTga(16, 16, row.alpha);
        const uint32_t bytes = uint32_t(file.size());

        uint32_t format = 0;
        ASSERT_TRUE(GrImageLoad(bytes, file.data(), nullptr, nullptr, &format, nullptr, nullptr));
        EXPECT_EQ(row.expanded, format);  // only the format asked: still decoded to answer

        uint8_t** bits = nullptr;
        Coord2u dims{};
        ASSERT_TRUE(GrImageLoad(bytes, file.data(), &bits, nullptr, &format, &dims, nullptr));
        EXPECT_EQ(row.expanded, format);
        const std::vector<uint32_t> argb = LevelToArgb(bits[0], nullptr, format, dims);
        // The first pixel is opaque black in both files; the row's alpha shows in the second
        // pixel, which uses palette entry 1.
        EXPECT_EQ(0xFF000000u, argb[0]);
        // With alpha 128 the pixel is 0x80010101. RGB 888 stores no alpha, so the opaque row reads
        // back as 0xFF010101.
        EXPECT_EQ(row.expanded == GR_FORMAT_ARGB_8888 ? (row.alpha << 24 | 0x010101u) : 0xFF010101u, argb[1]);
        GrImageFree(bits);

        uint32_t* palette = nullptr;
        // Passing a palette output switches expansion off: the same file now stays P 8, and its
        // level holds palette indices, with index 1 at the second pixel.
        ASSERT_TRUE(GrImageLoad(bytes, file.data(), &bits, &palette, &format, nullptr, nullptr));
        EXPECT_EQ(GR_FORMAT_P_8, format);
        ASSERT_NE(nullptr, palette);
        EXPECT_EQ(row.alpha << 24 | 0x010101u, palette[1]);
        EXPECT_EQ(1u, bits[0][1]);
        GrImageFree(bits);
    }
}

TEST(GrImageLoad, NothingToDecodeFailsWithClearedOutputs) {
    // The outputs start with values a failed load must not leave behind. The bogus pointer is
    // never followed; it only makes the later null check prove that the call wrote to it.
    uint8_t** bits = reinterpret_cast<uint8_t**>(1);
    uint32_t format = 3, levels = 7;
    Coord2u dims{5, 5};
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_FALSE(GrImageLoad(0, junk, &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(nullptr, bits);
    // GR_FORMATS, the count of formats, serves as the value for no format.
    EXPECT_EQ(GR_FORMATS, format);
    EXPECT_EQ(0u, dims.x);
    EXPECT_EQ(0u, levels);
    EXPECT_FALSE(GrImageLoadFile(u"/nonexistent/none.tga", &bits, nullptr, &format, &dims, &levels));
}

TEST(GrImageLoadCube, OnlyDdsCubeMapsLoad) {
    const std::vector<uint8_t> cube = Testing::DdsCube(8, 8, 4);
    uint8_t*** faces = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    ASSERT_TRUE(GrImageLoadCube(uint32_t(cube.size()), cube.data(), &faces, &format, &dims, &levels));
    EXPECT_EQ(GR_FORMAT_DXT1, format);
    EXPECT_EQ(8u, dims.x);
    EXPECT_EQ(4u, levels);
    // Face 5's first block is the file's last face's first block.
    const size_t faceBytes = (4 + 1 + 1 + 1) * 8;
    // A DDS file has 128 bytes of magic and header before its data, and the faces follow one
    // another with their full chains, so face 5 starts at 128 + 5 * 56 = 408.
    EXPECT_EQ(0, std::memcmp(faces[5][0], cube.data() + 128 + 5 * faceBytes, 8));
    GrImageFree(faces);

    Testing::DdsFields plain;
    plain.width = plain.height = 8;
    const std::vector<uint8_t> flat = Testing::DdsFile(plain, 32);
    // faces still holds the pointer freed above, so the null check after this call shows that a
    // failed load clears its output.
    EXPECT_FALSE(GrImageLoadCube(uint32_t(flat.size()), flat.data(), &faces, &format, &dims, &levels));
    EXPECT_EQ(nullptr, faces);
    uint8_t** bits = nullptr;
    // The same bytes load as a flat image, so the cube loader refused them for not being a cube
    // map and not for being damaged.
    EXPECT_TRUE(GrImageLoad(uint32_t(flat.size()), flat.data(), &bits, nullptr, nullptr, nullptr, nullptr));
    GrImageFree(bits);
}

TEST(GrImageSave, TheKindAfterTheLastDotOfTheLastElementPicksTheWriter) {
    struct Row {
        const char16_t* name;
        bool written;
        ImgFileProbeFn probe;
    };
    // The rows cover the edges of the name rule. Case is ignored, a name with no dot is itself
    // taken as the kind ("psd"), a dot in a directory does not count, and both slash and backslash
    // end a path element. "picture" and "png" name no writer, so nothing is saved.
    const Row rows[] = {
        {u"x.TGA", true, ImgTgaProbe},
        {u"shots/a.b.Bmp", true, ImgBmpProbe},
        {u"psd", true, ImgPsdProbe},
        {u"dir.tga/picture", false, nullptr},
        {u"picture", false, nullptr},
        {u"x.png", false, nullptr},
        {u"c:\\x.dds\\y.pcx", true, ImgPcxProbe},
    };
    uint8_t** bits = GrImageAlloc(GR_FORMAT_RGB_888, {8, 8}, 1, nullptr);
    std::memset(bits[0], 0x40, 8 * 8 * 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(Testing::Utf8(row.name));
        TArray<uint8_t> out;
        EXPECT_EQ(row.written, GrImageSave(&out, row.name, bits, nullptr, GR_FORMAT_RGB_888, {8, 8}, 1));
        // The return value only says that something was written; the probe of the expected format
        // shows which writer ran.
        if (row.probe) {
            uint32_t format = 0, levels = 0;
            Coord2u dims{};
            EXPECT_TRUE(row.probe(out.Ptr(), out.Count(), &format, &dims, &levels));
            EXPECT_EQ(8u, dims.x);
        }
        out.Destroy();
    }
    GrImageFree(bits);
}

// What GrImageSaveFile writes, stb_image reads back with the same pixels.
TEST(GrImageSaveFile, StbImageReadsTheWrittenFilesBack) {
    Testing::TempDir dir;
    const Coord2u dims{16, 8};
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(argb[0]);
    // Each channel changes at its own rate, so swapped channels or misplaced rows can't go
    // unnoticed: pixel 1 is 0xFF250BFE. Alpha stays 0xFF because the BMP row is saved without an
    // alpha channel and must still match.
    for (uint32_t i = 0; i < dims.x * dims.y; ++i)
        pixels[i] = 0xFF000000u | ((i * 37u) & 0xFF) << 16 | ((i * 11u) & 0xFF) << 8 | (255 - i);
    uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB_888, dims, 1, nullptr);
    // The RGB copy is made from the ARGB pixels, so one array serves as the expected result for
    // all three files.
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB_888, argb, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);
    struct Row {
        const char* name;
        uint8_t** bits;
        uint32_t format;
    };
    for (const Row& row : {Row{"a.tga", argb, GR_FORMAT_ARGB_8888}, Row{"b.bmp", rgb, GR_FORMAT_RGB_888},
                           Row{"c.psd", argb, GR_FORMAT_ARGB_8888}}) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File(row.name);
        ASSERT_TRUE(GrImageSaveFile(Testing::Wide(path).c_str(), row.bits, nullptr, row.format, dims, 1));
        int w = 0, h = 0, n = 0;
        // Asking for 4 channels makes stb_image return RGBA bytes for every file and fill in alpha
        // 255 where the file has none.
        uint8_t* rgba = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_NE(nullptr, rgba);
        ASSERT_EQ(16, w);
        ASSERT_EQ(8, h);
        for (uint32_t i = 0; i < dims.x * dims.y; ++i) {
            const uint8_t* p = rgba + 4 * i;
            // stb_image's bytes run R, G, B, A in memory, so they are put together here in ARGB
            // order before the comparison.
            ASSERT_EQ(pixels[i], uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | p[1] << 8 | p[2])
                << "pixel " << i;
        }
        stbi_image_free(rgba);
    }
    // Two separate failures: a kind with no writer, and a known kind whose directory does not
    // exist.
    EXPECT_FALSE(GrImageSaveFile(Testing::Wide(dir.File("a.xyz")).c_str(), argb, nullptr, GR_FORMAT_ARGB_8888,
                                 dims, 1));
    EXPECT_FALSE(GrImageSaveFile(Testing::Wide(dir.File("no/such/dir.tga")).c_str(), argb, nullptr,
                                 GR_FORMAT_ARGB_8888, dims, 1));
    GrImageFree(argb);
    GrImageFree(rgb);
}

TEST(GrImageGenerateMips, FillsOnlyTheMissingLevels) {
    const Coord2u dims{256, 256};
    // A level count of 0 allocates the whole chain, which for 256x256 is nine levels, from 256
    // down to 1.
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
    // Each level gets its own fill byte, from 0x11 for level 0 to 0x99 for level 8, so a level
    // that was rebuilt from the one above would show.
    for (uint32_t level = 0; level < 9; ++level)
        std::memset(bits[level], 0x11 * (level + 1),
                    size_t(ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, dims, level)));
    GrImageGenerateMips(bits, nullptr, GR_FORMAT_ARGB_8888, 256, 256, 9, 0, 1.0f);
    EXPECT_EQ(0x99, bits[8][0]);  // all nine provided: untouched

    uint8_t** expected = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
    uint32_t* top = reinterpret_cast<uint32_t*>(bits[0]);
    // A gradient, with x in red and y in green, makes the lower levels depend on how the filter
    // runs; a flat colour would look the same at each level.
    for (uint32_t i = 0; i < 256 * 256; ++i)
        top[i] = 0xFF000000u | (i % 256) << 16 | (i / 256) << 8;
    std::memcpy(expected[0], bits[0], 256 * 256 * 4);
    ImgMipGenerate(expected, GR_FORMAT_ARGB_8888, dims, nullptr, 1, 9);
    // Now only one level counts as provided. Levels 1 to 8 still hold the old fill bytes, so they
    // match the reference chain only if they are all written again.
    GrImageGenerateMips(bits, nullptr, GR_FORMAT_ARGB_8888, 256, 256, 1, 0, 1.0f);
    for (uint32_t level = 1; level < 9; ++level)
        EXPECT_EQ(0, std::memcmp(expected[level], bits[level],
                                 size_t(ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, dims, level))))
            << "level " << level;
    GrImageFree(expected);
    GrImageFree(bits);

    // Another format goes through ARGB 8888 for the new levels only.
    uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB_565, {8, 4}, 0, nullptr);
    // The chain of 8x4 is 8x4, 4x2, 2x1 and 1x1, so level 3 is a single two-byte pixel. It is
    // zeroed first so that 0xFF proves it was generated. White survives both the averaging and the
    // trip through ARGB 8888 exactly, and byte 63 is the last of the top level.
    std::memset(rgb[0], 0xFF, 8 * 4 * 2);
    std::memset(rgb[3], 0, 2);
    GrImageGenerateMips(rgb, nullptr, GR_FORMAT_RGB_565, 8, 4, 1, 0, 1.0f);
    EXPECT_EQ(0xFF, rgb[3][0]);
    EXPECT_EQ(0xFF, rgb[0][63]);
    GrImageFree(rgb);
}

TEST(GrImageBlt, LevelCountsFollowTheChainCutToTheCallersCount) {
    const Coord2u dims{8, 8};
    uint8_t** source = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
    uint8_t** dest = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
    for (uint32_t level = 0; level < 4; ++level) {
        std::memset(source[level], 0x22, size_t(ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, dims, level)));
        std::memset(dest[level], 0, size_t(ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, dims, level)));
    }
    // A count of 2 copies levels 0 and 1 and must leave level 2 at zero, although both images have
    // room for four.
    GrImageBlt(dest, nullptr, GR_FORMAT_ARGB_8888, source, nullptr, GR_FORMAT_ARGB_8888, dims, 2, 0);
    EXPECT_EQ(0x22, dest[1][0]);
    EXPECT_EQ(0x00, dest[2][0]);
    // A count of 0 stands for the full chain, so the copy now reaches the 1x1 level.
    GrImageBlt(dest, nullptr, GR_FORMAT_ARGB_8888, source, nullptr, GR_FORMAT_ARGB_8888, dims, 0, 0);
    EXPECT_EQ(0x22, dest[3][0]);
    EXPECT_EQ(4u, GrImageCalcLevels(dims));
    GrImageFree(source);
    GrImageFree(dest);
}

}  // namespace

namespace {

TEST(GrImageBloatAtex, CompletesTheChainOfAtexFilesOnly) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT1, {16, 16}, 1, nullptr);
    // A 16x16 DXT1 level has 4 * 4 = 16 blocks of 8 bytes, each filled here with a colour of its
    // own.
    for (uint32_t block = 0; block < 16; ++block)
        ImgDxtSolidColorBlock(bits[0] + 8 * block, 0x102030 * (block + 1), true);
    TArray<uint8_t> one;
    ASSERT_TRUE(ImgAtexWrite(bits, nullptr, GR_FORMAT_DXT1, {16, 16}, 1, &one));
    GrImageFree(bits);

    // The loader knows it as an ATEX file first.
    uint32_t format = 0, levels = 0;
    ASSERT_TRUE(GrImageLoad(one.Count(), one.Ptr(), nullptr, nullptr, &format, nullptr, &levels));
    EXPECT_EQ(GR_FORMAT_DXT1, format);
    EXPECT_EQ(1u, levels);

    TArray<uint8_t> full;
    // With no job pointer, the whole chain is completed in one call. 16x16 runs through 8, 4 and 2
    // down to 1, which makes five levels.
    ASSERT_TRUE(GrImageBloatAtex(one.Count(), one.Ptr(), &full, nullptr));
    Coord2u dims{};
    ASSERT_TRUE(ImgAtexProbe(full.Ptr(), full.Count(), &format, &dims, &levels));
    EXPECT_EQ(5u, levels);

    // Stepwise gives the same file.
    TArray<uint8_t> stepped;
    ImgAtexBloatJob* job = nullptr;
    uint32_t steps = 0;
    // The job pointer must start as null. The call sets it while work remains and sets it back to
    // null when the file is complete, so the loop ends on completion or failure, and steps counts
    // the calls that left work to do. More than one such call shows that the work really was
    // divided.
    while (GrImageBloatAtex(one.Count(), one.Ptr(), &stepped, &job) && job)
        ++steps;
    EXPECT_EQ(nullptr, job);
    EXPECT_GT(steps, 1u);
    ASSERT_EQ(full.Count(), stepped.Count());
    EXPECT_EQ(0, std::memcmp(full.Ptr(), stepped.Ptr(), full.Count()));

    // The first input is long enough but starts with the wrong four letters, and the second ends
    // before a four-letter tag could be complete.
    const char notAtex[] = "ATTXxxxxxxxxxxxxxxxxxxxx";
    EXPECT_FALSE(GrImageBloatAtex(sizeof(notAtex), notAtex, &full, nullptr));
    EXPECT_FALSE(GrImageBloatAtex(3, "ATE", &full, nullptr));
    one.Destroy();
    full.Destroy();
    stepped.Destroy();
}

}  // namespace
