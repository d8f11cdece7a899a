/*
 * Checks how large mip levels are and how an image's levels share one heap block. The block starts
 * with a table of level pointers, then an optional palette, then the levels from smallest to
 * largest; a cube map puts six such images behind six face pointers. Expected offsets are computed
 * separately from the library and compared with what the allocators return. Validation is tried on
 * intact and on deliberately damaged tables, and reallocation is followed by fill bytes that
 * identify each old level. An image is released by freeing its table, since that is the start of
 * the block.
 */
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/Testing.h"

#include <cstring>
#include <vector>

namespace {

// The table is also the start of the block, so a level's offset is its distance from the table
// itself.
uint64_t Offset(uint8_t** bits, uint32_t level) {
    return uint64_t(bits[level] - reinterpret_cast<uint8_t*>(bits));
}

// Offsets of a 4 x 4 ARGB 8888 image (3 levels, 12 slots) for a given pointer slot size: the table,
// then level 2 (4 bytes), level 1 (16 bytes), level 0 (64 bytes).
struct Argb4x4Layout {
    // Members are in memory order, with the smallest level first.
    uint64_t level2, level1, level0, total;
};
constexpr Argb4x4Layout LayoutArgb4x4(uint64_t slotBytes) {
    const uint64_t table = 12 * slotBytes;
    return {table, table + 4, table + 4 + 16, table + 4 + 16 + 64};
}

// A 4 x 4 P 8 image with its palette: table, 1024-byte palette, levels of 1, 4 and 16 bytes, each
// level starting on a multiple of 4.
struct P8Layout {
    uint64_t palette, level2, level1, level0, total;
};
constexpr P8Layout LayoutP8(uint64_t slotBytes) {
    const uint64_t table = 12 * slotBytes;
    // Level 2 is a single byte but takes 4, so level 1 starts at 1028 past the table. Level 1
    // fills its 4 bytes and level 0 its 16, which gives 1032 and 1048.
    return {table, table + 1024, table + 1028, table + 1032, table + 1048};
}

}  // namespace

TEST(ImgCalc, LevelCountRoundsTheLargerSideToTheNearestPowerOfTwo) {
    struct Case {
        Coord2u dims;
        uint32_t levels;
    };
    // Halfway cases go up: 6 lies between 4 and 8 and counts as 8, giving 4 levels, while 5 counts
    // as 4 and gives 3. In the same way 11 counts as 8 and 12 as 16. The smaller side has no
    // influence.
    const Case cases[] = {
        {{1, 1}, 1},      {{2, 1}, 2},    {{3, 3}, 3},    {{5, 5}, 3},          {{6, 6}, 4},
        {{7, 1}, 4},      {{8, 8}, 4},    {{11, 1}, 4},   {{12, 1}, 5},         {{256, 128}, 9},
        {{1000, 10}, 11}, {{640, 1}, 10}, {{1, 768}, 11}, {{16384, 16384}, 15}, {{12288, 1}, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.levels, ImgCalcLevelCount(c.dims)) << c.dims.x << "x" << c.dims.y;
}

TEST(ImgCalc, LevelSizeCountsWholeBlocksWithoutRowPadding) {
    // 256 x 256 pixels are 64 x 64 blocks of 8 bytes, or 32768. Level 8 is a single pixel and
    // still needs one whole block.
    EXPECT_EQ(32768u, ImgFmtCalcLevelSize(GR_FORMAT_DXT1, {256, 256}, 0));
    EXPECT_EQ(8u, ImgFmtCalcLevelSize(GR_FORMAT_DXT1, {256, 256}, 8));
    EXPECT_EQ(16u, ImgFmtCalcLevelSize(GR_FORMAT_DXT5, {1, 1}, 0));
    EXPECT_EQ(60u, ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, {3, 5}, 0));
    // Sides are halved rounding down but not below 1: 3 x 5 becomes 1 x 2, which is 8 bytes.
    EXPECT_EQ(8u, ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, {3, 5}, 1));
    EXPECT_EQ(27u, ImgFmtCalcLevelSize(GR_FORMAT_RGB_888, {3, 3}, 0));
    // Levels past the chain stay at one pixel (one block), also for shifts of 32 or more.
    EXPECT_EQ(4u, ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, {3, 5}, 40));
}

// Sizes are 64-bit: the largest image of the widest format is 1 GiB at level 0, and a wide bit count
// that overflowed 32 bits before is exact.
TEST(ImgCalc, LevelSizeKeeps64BitsAndDimensionsAreCapped) {
    EXPECT_EQ(uint64_t(1) << 30, ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, {IMG_MAX_DIM, IMG_MAX_DIM}, 0));
    // 256 bits are 32 bytes, times 2^28 pixels gives 2^33, which does not fit in 32 bits.
    EXPECT_EQ(uint64_t(1) << 33, ImgCalcLevelSize(256, {1, 1}, {IMG_MAX_DIM, IMG_MAX_DIM}, 0));
    EXPECT_ASSERT(ImgCalcLevelSize(32, {1, 1}, {IMG_MAX_DIM + 1, 1}, 0), "dims.x <= IMG_MAX_DIM");
    EXPECT_ASSERT(ImgCalcLevelSize(32, {1, 1}, {1, 0x80000000}, 0), "dims.y <= IMG_MAX_DIM");
    EXPECT_ASSERT(ImgCalcLevelCount({0, 4}), "dims.x");
    EXPECT_ASSERT(ImgCalcLevelCount({4, 0}), "dims.y");
    EXPECT_ASSERT(ImgCalcLevelCount({65535, 4}), "dims.x <= IMG_MAX_DIM");
    EXPECT_ASSERT(ImgCalcLevelSize(32, {3, 1}, {4, 4}, 0), "MathIsPow2(multiple)");
    // A zero block side fails its own check before the power-of-two check is reached.
    EXPECT_ASSERT(ImgCalcLevelSize(32, {1, 0}, {4, 4}, 0), "multiple");
}

// The stated offsets assume 4-byte slots; here slots are pointer-sized. The same arithmetic gives
// both, and the allocated block follows it for the real slot size.
TEST(ImgMem, LayoutPutsTheSmallestLevelRightAfterTheTable) {
    // The arithmetic can be followed here: 12 slots of 4 bytes end at 48, then 4, 16 and 64 bytes
    // of levels lead to 52, 68 and 132. The palette version adds 1024 after the table.
    static_assert(LayoutArgb4x4(4).level2 == 48 && LayoutArgb4x4(4).level1 == 52 &&
                  LayoutArgb4x4(4).level0 == 68 && LayoutArgb4x4(4).total == 132);
    static_assert(LayoutP8(4).palette == 48 && LayoutP8(4).level2 == 1072 && LayoutP8(4).level1 == 1076 &&
                  LayoutP8(4).level0 == 1080 && LayoutP8(4).total == 1096);
    ASSERT_EQ(sizeof(void*), IMG_LEVEL_SLOT_BYTES);

    const Argb4x4Layout argb = LayoutArgb4x4(IMG_LEVEL_SLOT_BYTES);
    ImgMemLayout layout;
    // The arguments are 32 bits per pixel, 1 x 1 blocks, the image size, 3 levels, 12 table slots
    // and no palette. The data part is then 4 + 16 + 64 = 84 bytes.
    ImgMemCalcLayout(32, {1, 1}, {4, 4}, 3, 12, false, &layout);
    EXPECT_EQ(argb.level2, layout.tableBytes);
    EXPECT_EQ(0u, layout.paletteBytes);
    EXPECT_EQ(argb.total - argb.level2, layout.dataBytes);

    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 0, nullptr);
    EXPECT_EQ(argb.level2, Offset(bits, 2));
    EXPECT_EQ(argb.level1, Offset(bits, 1));
    EXPECT_EQ(argb.level0, Offset(bits, 0));
    for (uint32_t i = 3; i < 12; ++i)
        EXPECT_EQ(nullptr, bits[i]) << i;
    // The heap may hand out more than was asked for, so the block size is only bounded from below.
    EXPECT_GE(MemSize(bits), argb.total);
    std::memset(bits[0], 0xAB, 64);  // the whole of level 0 is inside the block
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {4, 4}, 0, false));
    MemFree(bits);
}

TEST(ImgMem, PaletteFollowsTheTableOnlyWhenAskedForAndPaletted) {
    const P8Layout p8 = LayoutP8(IMG_LEVEL_SLOT_BYTES);
    uint32_t* palette = nullptr;
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_P_8, {4, 4}, 0, &palette);
    EXPECT_EQ(p8.palette, uint64_t(reinterpret_cast<uint8_t*>(palette) - reinterpret_cast<uint8_t*>(bits)));
    EXPECT_EQ(p8.level2, Offset(bits, 2));
    EXPECT_EQ(p8.level1, Offset(bits, 1));
    EXPECT_EQ(p8.level0, Offset(bits, 0));
    EXPECT_GE(MemSize(bits), p8.total);
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_P_8, {4, 4}, 0, true));
    // The palette's bytes never pass for spare level slots, whatever the allocator left in them.
    for (const uint8_t fill : {0x00, 0xBE}) {
        // Zero is the tempting fill: the palette would then read like a run of further null slots
        // between the table and the smallest level.
        memset(palette, fill, IMG_PALETTE_BYTES);
        EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_P_8, {4, 4}, 0, false)) << int(fill);
    }
    MemFree(bits);

    // Without a palette pointer no room is set aside, so the smallest level starts where the
    // palette would have been.
    bits = ImgMemAlloc(GR_FORMAT_P_8, {4, 4}, 0, nullptr);
    EXPECT_EQ(LayoutP8(IMG_LEVEL_SLOT_BYTES).palette, Offset(bits, 2));
    MemFree(bits);

    // The pointer starts with an arbitrary non-null value to show that a format without a palette
    // gets null written to it.
    palette = reinterpret_cast<uint32_t*>(&bits);
    bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 0, &palette);
    EXPECT_EQ(nullptr, palette);
    EXPECT_EQ(LayoutArgb4x4(IMG_LEVEL_SLOT_BYTES).level2, Offset(bits, 2));
    MemFree(bits);
}

TEST(ImgMem, LevelCountsClampToTheChainAndSlotsKeepFiveSpare) {
    // All three levels of a 4 x 4 DXT1 image are one block of 8 bytes, so neighbouring levels lie
    // 8 bytes apart.
    uint8_t** dxt = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 0, nullptr);
    EXPECT_EQ(8, dxt[1] - dxt[2]);
    EXPECT_EQ(8, dxt[0] - dxt[1]);
    EXPECT_EQ(nullptr, dxt[3]);
    MemFree(dxt);

    // Nine levels are asked for, but 4 x 4 has a chain of three, so the image validates as one of
    // three levels.
    uint8_t** more = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 9, nullptr);
    EXPECT_EQ(nullptr, more[3]);
    EXPECT_TRUE(ImgMemValidate(more, GR_FORMAT_ARGB_8888, {4, 4}, 3, false));
    MemFree(more);

    // Eight levels need 13 slots: the smallest level follows the 13th slot.
    uint8_t** eight = ImgMemAlloc(GR_FORMAT_ARGB_8888, {128, 128}, 8, nullptr);
    EXPECT_EQ(13u * IMG_LEVEL_SLOT_BYTES, Offset(eight, 7));
    for (uint32_t i = 8; i < 13; ++i)
        EXPECT_EQ(nullptr, eight[i]);
    MemFree(eight);

    // A partial chain begins with the smallest level it keeps: level 1 of 32 x 32 pixels comes
    // first and level 0 follows its 4096 bytes.
    uint8_t** partial = ImgMemAlloc(GR_FORMAT_ARGB_8888, {64, 64}, 2, nullptr);
    EXPECT_EQ(12u * IMG_LEVEL_SLOT_BYTES, Offset(partial, 1));
    EXPECT_EQ(12u * IMG_LEVEL_SLOT_BYTES + 32 * 32 * 4, Offset(partial, 0));
    EXPECT_EQ(nullptr, partial[2]);
    MemFree(partial);
}

TEST(ImgMem, ValidateAcceptsOnlyTheExactLayout) {
    // 64 x 32 has 7 levels, so in the 12-slot table slot 6 is the smallest level and slots 7 to 11
    // are spare. The damage below depends on these numbers.
    const Coord2u dims{64, 32};
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_RGB_565, dims, 0, nullptr);
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_RGB_565, dims, 0, false));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_RGB_565, dims, 3, false));
    // 64 x 64 has the same number of levels, so this mismatch can be noticed only through the
    // level sizes.
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_RGB_565, {64, 64}, 0, false));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, dims, 0, false));
    EXPECT_FALSE(ImgMemValidate(nullptr, GR_FORMAT_RGB_565, dims, 0, false));

    std::swap(bits[0], bits[1]);
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_RGB_565, dims, 0, false)) << "reordered levels";
    std::swap(bits[0], bits[1]);
    uint8_t* spare = bits[9];
    bits[9] = bits[0];
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_RGB_565, dims, 0, false)) << "unused slot not null";
    bits[9] = spare;
    uint8_t* smallest = bits[6];
    bits[6] = reinterpret_cast<uint8_t*>(uintptr_t(1));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_RGB_565, dims, 0, false))
        << "smallest level before the block";
    // The whole image takes under 6 KB, so 1 MiB further on is far beyond its block.
    bits[6] = smallest + (1 << 20);
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_RGB_565, dims, 0, false)) << "smallest level past the block";
    bits[6] = smallest;
    // Passing again shows that each damage was undone, so every failure above came from its own
    // change alone.
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_RGB_565, dims, 0, false));
    MemFree(bits);
}

// The heap may round a block up; up to 4096 spare bytes still count as the allocation's own block.
TEST(ImgMem, ValidateToleratesHeapSlackUpTo4096Bytes) {
    const Coord2u dims{16, 16};
    ImgMemLayout layout;
    ImgMemCalcLayout(32, {1, 1}, dims, 5, 12, false, &layout);
    const uint64_t exact = layout.tableBytes + layout.dataBytes;
    for (uint64_t extra : {uint64_t(0), uint64_t(2048), uint64_t(4096 - 64), uint64_t(8192)}) {
        uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
        // A larger block is made by hand and the image copied into it. The copied table still
        // points into the old block, so each level pointer is moved to the same offset in the new
        // one.
        uint8_t** big = static_cast<uint8_t**>(ALLOC(size_t(exact + extra)));
        std::memcpy(big, bits, size_t(exact));
        const uint8_t* from = reinterpret_cast<uint8_t*>(bits);
        for (uint32_t i = 0; i < 5; ++i)
            big[i] = reinterpret_cast<uint8_t*>(big) + (bits[i] - from);
        // The expectation comes from the size the heap reports, not from the requested extra,
        // because rounding could push a request over the limit.
        const bool fits = MemSize(big) <= exact + 4096;
        EXPECT_EQ(fits, ImgMemValidate(big, GR_FORMAT_ARGB_8888, dims, 0, false)) << extra;
        MemFree(big);
        MemFree(bits);
    }
}

// Growing by a doubled level 0 keeps old level k as new level k + 1; shrinking keeps k + 1 as k.
TEST(ImgMem, ReallocLevelsKeepsSharedLevels) {
    // Each level is filled with its own byte, 0x10 + k, so that later checks can tell which old
    // level a new one came from.
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {64, 64}, 7, nullptr);
    for (uint32_t k = 0; k < 7; ++k)
        std::memset(bits[k], int(0x10 + k), size_t(ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, {64, 64}, k)));

    // The block may move, so the old pointer is given up for the returned one.
    bits = ImgMemReallocLevels(bits, GR_FORMAT_ARGB_8888, {128, 128}, 8);
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {128, 128}, 8, false));
    for (uint32_t k = 0; k < 7; ++k) {
        const uint64_t size = ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, {128, 128}, k + 1);
        for (uint64_t b = 0; b < size; b += 97)
            ASSERT_EQ(0x10 + k, bits[k + 1][b]) << k;
    }

    // Going from 128 to 32 drops two levels, so new level k was level k + 2, which holds the fill
    // of original level k + 1: 0x11 + k.
    bits = ImgMemReallocLevels(bits, GR_FORMAT_ARGB_8888, {32, 32}, 6);
    for (uint32_t k = 0; k < 6; ++k) {
        const uint64_t size = ImgFmtCalcLevelSize(GR_FORMAT_ARGB_8888, {32, 32}, k);
        for (uint64_t b = 0; b < size; b += 31)
            ASSERT_EQ(0x11 + k, bits[k][b]) << k;
    }
    // Zero levels means the full chain, which is 6 for 32 x 32, the count the image already has.
    EXPECT_EQ(bits, ImgMemReallocLevels(bits, GR_FORMAT_ARGB_8888, {32, 32}, 0)) << "same count: unchanged";
    MemFree(bits);
}

// Shrinking stays in place: the block only loses its end and no level moves.
TEST(ImgMem, ReallocToFewerLevelsStaysInPlace) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT5, {32, 32}, 0, nullptr);
    uint8_t* smallest = bits[5];
    uint8_t* level1 = bits[1];
    // This works because the largest level is at the end of the block: dropping it shortens the
    // block, and the remaining pointers just move down one slot in the table.
    EXPECT_EQ(bits, ImgMemReallocLevels(bits, GR_FORMAT_DXT5, {16, 16}, 0));
    EXPECT_EQ(smallest, bits[4]);
    EXPECT_EQ(level1, bits[0]);
    EXPECT_EQ(nullptr, bits[5]);
    MemFree(bits);
}

// A table too small for the new chain (12 slots, 13 levels wanted) forces a new block.
TEST(ImgMem, ReallocBeyondTheTableMovesToANewBlock) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_L_8, {64, 64}, 0, nullptr);
    for (uint32_t k = 0; k < 7; ++k)
        std::memset(bits[k], int(0x40 + k), size_t(ImgFmtCalcLevelSize(GR_FORMAT_L_8, {64, 64}, k)));
    // Six levels are added in front, so old level k becomes level 6 + k. Its first and last bytes
    // are checked to show that whole levels were copied.
    bits = ImgMemReallocLevels(bits, GR_FORMAT_L_8, {4096, 4096}, 13);
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_L_8, {4096, 4096}, 13, false));
    EXPECT_EQ(nullptr, bits[13]);
    for (uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(0x40 + k, bits[6 + k][0]) << k;
        EXPECT_EQ(0x40 + k, bits[6 + k][ImgFmtCalcLevelSize(GR_FORMAT_L_8, {4096, 4096}, 6 + k) - 1]) << k;
    }
    MemFree(bits);
}

TEST(ImgMem, CubeFacesFollowTheSixFacePointers) {
    const Coord2u dims{8, 8};
    uint8_t*** cube = ImgMemAllocCube(GR_FORMAT_ARGB_8888, dims, 0);
    const uint8_t* start = reinterpret_cast<uint8_t*>(cube);
    ImgMemLayout layout;
    ImgMemCalcLayout(32, {1, 1}, dims, 4, 12, false, &layout);
    // 12 slots, then levels of 4, 16, 64 and 256 bytes; faces begin on a slot boundary.
    const uint64_t face =
        (layout.tableBytes + 340 + IMG_LEVEL_SLOT_BYTES - 1) / IMG_LEVEL_SLOT_BYTES * IMG_LEVEL_SLOT_BYTES;
    for (uint32_t k = 0; k < 6; ++k) {
        const uint8_t* faceStart = start + 6 * IMG_LEVEL_SLOT_BYTES + k * face;
        EXPECT_EQ(faceStart, reinterpret_cast<uint8_t*>(cube[k])) << k;
        EXPECT_EQ(faceStart + layout.tableBytes, cube[k][3]);
        EXPECT_EQ(faceStart + layout.tableBytes + 4 + 16 + 64, cube[k][0]);
        EXPECT_EQ(nullptr, cube[k][4]);
        // Level 0 ends each face, so filling it before validation would damage the next face's
        // table if two faces overlapped.
        std::memset(cube[k][0], 0xCC, 256);
    }
    EXPECT_GE(MemSize(cube), 6 * IMG_LEVEL_SLOT_BYTES + 6 * face);
    EXPECT_TRUE(ImgMemValidateCube(cube, GR_FORMAT_ARGB_8888, dims, 0));
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_ARGB_8888, dims, 3));
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_RGB_565, dims, 0));
    std::swap(cube[2], cube[3]);
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_ARGB_8888, dims, 0));
    std::swap(cube[2], cube[3]);
    // Slot 6 of the last face is spare. Filling it shows that the check looks at spare slots and
    // reaches the sixth face.
    cube[5][6] = cube[5][0];
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_ARGB_8888, dims, 0));
    MemFree(cube);

    // A face of 12 slots and one 4-byte level still starts every face table on a slot boundary.
    uint8_t*** tiny = ImgMemAllocCube(GR_FORMAT_A_8, {1, 1}, 0);
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(tiny[k]) % IMG_LEVEL_SLOT_BYTES);
    EXPECT_TRUE(ImgMemValidateCube(tiny, GR_FORMAT_A_8, {1, 1}, 0));
    MemFree(tiny);
}

TEST(ImgMem, CallerErrorsAssertWithTheirTexts) {
    EXPECT_ASSERT(ImgMemAllocEx(32, {3, 1}, {4, 4}, 0, nullptr), "MathIsPow2(blockSize.x)");
    EXPECT_ASSERT(ImgMemAllocEx(32, {1, 6}, {4, 4}, 0, nullptr), "MathIsPow2(blockSize.y)");
    EXPECT_ASSERT(ImgMemAlloc(GR_FORMATS, {4, 4}, 0, nullptr), "format < GR_FORMATS");
    EXPECT_ASSERT(ImgMemAlloc(GR_FORMAT_ARGB_8888, {0, 4}, 0, nullptr), "dims.x");
    EXPECT_ASSERT(ImgMemAllocCube(GR_FORMAT_P_8, {4, 4}, 0), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    // The palette rule is checked before the pointer, so even a null cube asserts here.
    EXPECT_ASSERT(ImgMemValidateCube(nullptr, GR_FORMAT_P_8, {4, 4}, 0),
                  "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    // A table of nulls describes an image without levels, and reallocation needs at least one
    // existing level to keep. The paletted call below reuses it and must stop at the format check
    // first.
    uint8_t* empty[12] = {};
    EXPECT_ASSERT(ImgMemReallocLevelsEx(empty, 32, {1, 1}, {4, 4}, 2), "prevLevels");
    EXPECT_ASSERT(ImgMemReallocLevels(empty, GR_FORMAT_P_8, {4, 4}, 2),
                  "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
}
