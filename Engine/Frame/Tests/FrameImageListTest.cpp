/*
 * Checks how an image list places images of one size on texture pages, hands out and takes back
 * indices, builds materials and gives an image back as a texture. An index is allocated first, a
 * set or copy then writes pixels to its cell, and after that the list has a material to return.
 * The pixel tests start from a generated 16 x 16 texture, and the last one compares the result
 * with a crop made by ImageMagick. Lists, textures and materials are closed by the test that
 * obtained them.
 */
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct PlacementCase {
    const char* name;
    bool fromArt;
    Coord2u img;
    uint32_t index;
    Coord2u pageDims;
    uint32_t page;
    Coord2u pos;
};

TEST(FrameImageList, ImagesArePlacedOnPowerOfTwoPagesOrInTheArt) {
    // 56 rounds up to 64, and 300 x 20 to 512 x 32. The art holds 256 / 64 = 4 images a row and 16
    // a page, so index 5 is row 1, column 1, and index 17 is the second image of page 1.
    const PlacementCase cases[] = {
        {"56 x 56, empty: one image a page", false, {56, 56}, 3, {64, 64}, 3, {0, 0}},
        {"300 x 20, empty", false, {300, 20}, 1, {512, 32}, 1, {0, 0}},
        {"64 x 64 in 256 x 256 art", true, {64, 64}, 5, {256, 256}, 0, {64, 64}},
        {"past the first art page", true, {64, 64}, 17, {256, 256}, 1, {64, 0}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HFrameImageList list =
            c.fromArt ? FrameImageListCreateFromArt(0, 7, 0, c.img, {256, 256}, u"ui/icons.tga", 32)
                      : FrameImageListCreate(0, 7, 0, c.img, 18);
        EXPECT_EQ(c.pageDims.x, FrameImageListGetPageDims(list).x);
        EXPECT_EQ(c.pageDims.y, FrameImageListGetPageDims(list).y);
        // Values that no row expects, so an output left unwritten shows.
        uint32_t page = 99;
        Coord2u pos = {99, 99};
        FrameImageListGetPlacement(list, c.index, &page, &pos);
        EXPECT_EQ(c.page, page);
        EXPECT_EQ(c.pos.x, pos.x);
        EXPECT_EQ(c.pos.y, pos.y);
        FrameImageListClose(list);
    }
}

TEST(FrameImageList, FreedIndicesComeBackLastInFirst) {
    const HFrameImageList list = FrameImageListCreate(0, 7, 0, {16, 16}, 1);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(i, FrameImageListAllocIndex(list));
    FrameImageListFree(list, 3);
    FrameImageListFree(list, 5);
    // Freed indices form a stack: 5 was freed after 3 and returns first. Once the stack is empty
    // the next unused index, 6, is given.
    EXPECT_EQ(5u, FrameImageListAllocIndex(list));
    EXPECT_EQ(3u, FrameImageListAllocIndex(list));
    EXPECT_EQ(6u, FrameImageListAllocIndex(list));
    FrameImageListFree(list, 2);
    EXPECT_ASSERT(FrameImageListFree(list, 2), "index != *ptr");
    // Indices 0 to 6 have been handed out, so m_nextIndex is 7 and 7 itself is out of range.
    EXPECT_ASSERT(FrameImageListFree(list, 7), "index < m_nextIndex");
    EXPECT_ASSERT(FrameImageListAllocIndex(nullptr), "imgList");
    EXPECT_ASSERT(FrameImageListCreate(0, 7, 0, {600, 20}, 1), "imgDims <= MAX_PAGE_SIDE");
    const HFrameImageList other = FrameImageListCreate(0, 7, 0, {8, 8}, 1);
    EXPECT_ASSERT(FrameImageListCopy(list, 0, other, 0, 0), "m_imgDims == srcList.m_imgDims");
    FrameImageListClose(other);
    FrameImageListClose(list);
}

// A 16 x 16 source whose every pixel differs.
std::vector<uint8_t> SourcePixels() {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* p = &pixels[(y * 16 + x) * 4];
            // Column and row times 16 stay within 240 and are enough to tell pixels apart: (5, 2)
            // gives 80, 32, 11, 255.
            p[0] = uint8_t(x * 16);
            p[1] = uint8_t(y * 16);
            p[2] = uint8_t(x + y * 3);
            p[3] = 255;
        }
    }
    return pixels;
}

TEST(FrameImageList, AWrittenPageRenewsItsMaterial) {
    std::vector<uint8_t> pixels = SourcePixels();
    uint8_t* levels[1] = {pixels.data()};
    const HGrTexture source = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {16, 16}, 1, 0);
    const HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB_8888, 7, 0, {8, 8}, 4);
    const uint32_t index = FrameImageListAllocIndex(list);
    Vec2 dims;
    Vec2 pos;
    EXPECT_EQ(nullptr, FrameImageListGetImage(list, index, &dims, &pos)) << "nothing written yet";
    FrameImageListSetImage(list, index, source, {0, 0}, 0, 0);
    const HGrMaterial first = FrameImageListGetImage(list, index, &dims, &pos);
    ASSERT_NE(nullptr, first);
    // On an 8-pixel page the range runs from the centre of the first pixel to that of the last,
    // 0.5 to 7.5, so its length is 7 and its start 0.5, both divided by 8.
    EXPECT_FLOAT_EQ(7.0f / 8, dims.x);
    EXPECT_FLOAT_EQ(0.5f / 8, pos.x);
    const HGrMaterial again = FrameImageListGetImage(list, index, &dims, &pos);
    // Each call's handle is closed separately below, so the objects behind the handles are
    // compared and not the handles.
    EXPECT_EQ(reinterpret_cast<HandleRec*>(first)->object, reinterpret_cast<HandleRec*>(again)->object)
        << "one material a page";
    // A page of the second layer joins the material.
    FrameImageListAddLayer(list, GR_FORMAT_ARGB_8888, 7, 0);
    FrameImageListSetImage(list, index, source, {8, 8}, 0, 2);
    const HGrMaterial renewed = FrameImageListGetImage(list, index, &dims, &pos);
    // The first handle is still open here, so its object cannot have been freed and its address
    // reused for the new one.
    EXPECT_NE(reinterpret_cast<HandleRec*>(first)->object, reinterpret_cast<HandleRec*>(renewed)->object);
    for (HGrMaterial m : {first, again, renewed})
        HandleClose(reinterpret_cast<HandleRec*>(m));
    // The list began with one layer and was given a second, so a third is refused.
    EXPECT_ASSERT(FrameImageListAddLayer(list, GR_FORMAT_ARGB_8888, 7, 0), "layer < LAYERS");
    FrameImageListClose(list);
    GrTextureClose(source);
}

// The texture of one image holds what ImageMagick crops out of the source at that cell.
TEST(FrameImageList, AnImageTextureEqualsImageMagicksCropOfItsCell) {
    Testing::TempDir dir;
    std::vector<uint8_t> pixels = SourcePixels();
    uint8_t* levels[1] = {pixels.data()};
    const std::string sourceFile = dir.File("source.tga");
    ASSERT_TRUE(GrImageSaveFile(Testing::Wide(sourceFile).c_str(), levels, nullptr, GR_FORMAT_ARGB_8888,
                                {16, 16}, 1));
    const HGrTexture source = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {16, 16}, 1, 0);
    const HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB_8888, 7, 0, {8, 8}, 4);
    const HFrameImageList copy = FrameImageListCreate(GR_FORMAT_ARGB_8888, 7, 0, {8, 8}, 4);
    const uint32_t index = FrameImageListAllocIndex(list);
    FrameImageListSetImage(list, index, source, {8, 0}, 0, 0);
    const uint32_t copied = FrameImageListAllocIndex(copy);
    FrameImageListCopy(copy, copied, list, index, 0);

    for (HFrameImageList from : {list, copy}) {
        Vec2 dims;
        Vec2 pos;
        // Index 0 fits both lists, as each gave out its first index from empty.
        const HGrTexture image = FrameImageListGetImageTexture(from, 0, &dims, &pos);
        const std::string imageFile = dir.File("image.tga");
        ASSERT_TRUE(GrTextureSaveFile(image, Testing::Wide(imageFile).c_str()));
        GrTextureClose(image);
        // Texture row 0 is the file's first row, which ImageMagick shows on top after -auto-orient.
        const std::string cropFile = dir.File("crop.tga");
        // The cell at {8, 0} with 8 x 8 pixels is the crop 8x8+8+0; +repage drops the page offset
        // that the cropped image would otherwise keep.
        const std::string command =
            "convert '" + sourceFile + "' -auto-orient -crop 8x8+8+0 +repage '" + cropFile + "' 2>/dev/null";
        ASSERT_EQ(0, std::system(command.c_str()));
        Testing::TestImage expected;
        Testing::TestImage got;
        ASSERT_TRUE(Testing::ReadImageFile(cropFile, &expected));
        ASSERT_TRUE(Testing::ReadImageFile(imageFile, &got));
        EXPECT_EQ(8u, got.width);
        EXPECT_EQ(expected.argb, got.argb);
    }
    FrameImageListClose(copy);
    FrameImageListClose(list);
    GrTextureClose(source);
}

}  // namespace
