// Rectangle blits across mip levels: which levels are copied and which rebuilt (shown by marker
// colours in the source's lower levels, which no filter could make), the rebuilt area, the
// caller errors, and the property that a destination chain stays its own mip chain.
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/Tests/ImgTestLevels.h"
#include "Testing/Testing.h"

#include <cstring>
#include <random>
#include <vector>

using ImgTesting::DecodeLevel;
using ImgTesting::EncodeLevel;
using ImgTesting::Image;

namespace {

// Colours every DXT format keeps exactly; index L marks source level L.
constexpr uint32_t MARKERS[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF, 0xFF000000};

// The size is counted in the image's own format, so for a DXT image it covers whole blocks even
// where the level is smaller than one.
size_t LevelBytes(const Image& image, uint32_t level) {
    return size_t(ImgFmtCalcLevelSize(image.format, image.dims, level));
}

// Each side halves, rounding down, and stops at 1 on its own: 64 x 16 at level 5 is 2 x 1.
Coord2u LevelDims(Coord2u dims, uint32_t level) {
    return {std::max(1u, dims.x >> level), std::max(1u, dims.y >> level)};
}

// Writes one level and leaves the others as they were. A chain filled this way is deliberately not
// its own mip chain until ImgMipGenerate is run over it.
void Fill(const Image& image, uint32_t level, uint32_t color) {
    const Coord2u d = LevelDims(image.dims, level);
    EncodeLevel(image.bits[level], image.format, d, std::vector<uint32_t>(size_t(d.x) * d.y, color));
}

// Level `level` is what mip generation makes of the level above, byte for byte.
bool IsMipOfLevelAbove(const Image& image, uint32_t level) {
    // Reads the level above, so level must be at least 1.
    std::vector<uint8_t> made(LevelBytes(image, level));
    // The level above plays the base of a two-level chain and the scratch buffer its level 1, so
    // the image itself is not changed. For level 3 of a 64 x 64 image the base is 16 x 16 and the
    // result 8 x 8.
    uint8_t* levels[2] = {image.bits[level - 1], made.data()};
    ImgMipGenerate(levels, image.format, LevelDims(image.dims, level - 1), nullptr, 1, 2);
    return std::memcmp(made.data(), image.bits[level], made.size()) == 0;
}

}  // namespace

TEST(ImgBltRect, LevelsAreCopiedWhileTheRectangleMapsOntoWholeBlocks) {
    struct Case {
        const char* what;
        uint32_t destFormat;
        Coord2u destDims;
        Coord2u destPos;
        Coord2u sourceDims;
        uint32_t levels;
        // How many levels from 0 on must hold the source's own markers. The remaining ones, up to
        // levels, must be mips of the destination level above them.
        uint32_t directLevels;
    };
    // A level is copied while position and size, halved each time, still fall on whole blocks, or
    // whole pixels if uncompressed. The 8 x 8 area at (8, 8) in DXT5 is 4 x 4 at (4, 4) on level
    // 1, still one block, but 2 x 2 at (2, 2) on level 2, so two levels are copied. At (4, 4) in
    // ARGB 8888 it reaches (1, 1) on level 2 and would need half a pixel on level 3, so three are.
    const Case cases[] = {
        {"8 x 8 at (8, 8) into DXT5", GR_FORMAT_DXT5, {64, 64}, {8, 8}, {8, 8}, 5, 2},
        {"whole 64 x 64 into DXT5", GR_FORMAT_DXT5, {64, 64}, {0, 0}, {64, 64}, 7, 5},
        {"8 x 8 at (4, 4)", GR_FORMAT_ARGB_8888, {16, 16}, {4, 4}, {8, 8}, 5, 3},
        {"8 x 8 at (3, 3)", GR_FORMAT_ARGB_8888, {16, 16}, {3, 3}, {8, 8}, 5, 1},
        {"8 x 8 at (8, 0) into DXT1", GR_FORMAT_DXT1, {16, 16}, {8, 0}, {8, 8}, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image source(GR_FORMAT_ARGB_8888, c.sourceDims);
        // The largest source here, 64 x 64, has seven levels, so the eight markers suffice. A
        // larger case would need more of them.
        for (uint32_t level = 0; level < ImgCalcLevelCount(c.sourceDims); ++level)
            Fill(source, level, MARKERS[level]);
        // The destination starts grey and consistent.
        Image dest(c.destFormat, c.destDims);
        Fill(dest, 0, 0xFF808080);
        // The blit rebuilds only the area under the rectangle, but IsMipOfLevelAbove compares
        // whole levels. The rest of each level has to be a correct mip beforehand or that check
        // would fail.
        ImgMipGenerate(dest.bits, c.destFormat, c.destDims, nullptr, 1, ImgCalcLevelCount(c.destDims));

        uint32_t passes = 0;
        // The 8 x 8 sources have four levels while five are asked for. That works because the
        // levels past directLevels are made from the destination and read nothing from the source.
        ImgBlt(dest.bits, nullptr, c.destFormat, c.destPos, c.destDims, nullptr, source.bits, nullptr,
               GR_FORMAT_ARGB_8888, {0, 0, c.sourceDims.x, c.sourceDims.y}, c.sourceDims, nullptr, c.levels,
               0, &passes);
        EXPECT_EQ(passes, 1u);

        for (uint32_t level = 0; level < c.levels; ++level) {
            const Coord2u d = LevelDims(c.destDims, level);
            const std::vector<uint32_t> decoded = DecodeLevel(dest.bits[level], c.destFormat, d);
            // The centre texel of the copied area: copied levels hold the source level's marker.
            const uint32_t cx = (c.destPos.x + c.sourceDims.x / 2) >> level;
            const uint32_t cy = (c.destPos.y + c.sourceDims.y / 2) >> level;
            // For the 8 x 8 area at (8, 8), level 1 looks at 12 >> 1 = 6, inside the copied texels
            // 4 to 7. The clamp keeps the index within levels whose sides have reached 1.
            const uint32_t centre = decoded[std::min(cy, d.y - 1) * d.x + std::min(cx, d.x - 1)];
            if (level < c.directLevels) {
                EXPECT_EQ(centre, MARKERS[level]) << "level " << level;
            } else {
                // A rebuilt level holds a blend with the grey or the colour of an earlier marker,
                // so finding its own marker would mean that it was copied.
                EXPECT_NE(centre, MARKERS[level]) << "level " << level;
                EXPECT_TRUE(IsMipOfLevelAbove(dest, level)) << "level " << level;
            }
        }
    }
}

// At (3, 3) only level 0 is copied; level 1 is rebuilt over (1, 1)-(6, 6) and nothing else. The
// lower levels start out as a colour no filter makes, so every texel written shows.
TEST(ImgBltRect, UnalignedBlitRebuildsTheOuterRectangle) {
    const Coord2u dims = {16, 16};
    Image source(GR_FORMAT_ARGB_8888, {8, 8});
    for (uint32_t level = 0; level < 4; ++level)
        Fill(source, level, MARKERS[level]);
    Image dest(GR_FORMAT_ARGB_8888, dims);
    for (uint32_t level = 0; level < 5; ++level)
        Fill(dest, level, 0x12345678);
    // Two levels are asked for, so level 1 is the only one rebuilt.
    ImgBlt(dest.bits, nullptr, GR_FORMAT_ARGB_8888, {3, 3}, dims, nullptr, source.bits, nullptr,
           GR_FORMAT_ARGB_8888, {0, 0, 8, 8}, {8, 8}, nullptr, 2, 0, nullptr);
    const uint32_t* level1 = reinterpret_cast<const uint32_t*>(dest.bits[1]);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // On level 0 the rectangle runs from 3 up to, not including, 11. Halved, that is 1.5
            // to 5.5, and rounding outward gives 1 to 6, so texels 1 to 5 are written. The
            // comparison works both ways: a texel missed inside fails just as one touched outside
            // does.
            const bool inside = x >= 1 && x < 6 && y >= 1 && y < 6;
            EXPECT_EQ(level1[y * 8 + x] != 0x12345678, inside) << x << "," << y;
        }
    }
    // Level 1 inside the rectangle is the filter of level 0 there, not the source's marker.
    EXPECT_NE(level1[3 * 8 + 3], MARKERS[1]);
}

// A source wider than the room right of destPos is cut at the destination's edge.
TEST(ImgBltRect, WideSourceIsCutAtTheDestinationEdge) {
    Image source(GR_FORMAT_ARGB_8888, {16, 4}, 1);
    // Every pixel carries its own index, so a pixel taken from the wrong column or row shows as a
    // wrong number.
    for (uint32_t i = 0; i < 64; ++i)
        ImgWriteLe32(source.bits[0] + 4 * i, 0xFF000000 | i);
    Image dest(GR_FORMAT_ARGB_8888, {16, 4}, 1);
    std::memset(dest.bits[0], 0, 256);
    // At (12, 2) there is room for 4 x 2 pixels, so only the top left corner of the 16 x 4 source
    // arrives.
    ImgBlt(dest.bits, nullptr, GR_FORMAT_ARGB_8888, {12, 2}, {16, 4}, nullptr, source.bits, nullptr,
           GR_FORMAT_ARGB_8888, {0, 0, 16, 4}, {16, 4}, nullptr, 1, 0, nullptr);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // The destination pixel (13, 3) must hold source pixel (1, 1), which is index 1 * 16 +
            // 1 = 17. Everything outside the corner keeps the zero it was cleared to, so a row
            // that ran on into the next one would show.
            const uint32_t want = (y >= 2 && x >= 12) ? 0xFF000000 | ((y - 2) * 16 + x - 12) : 0;
            EXPECT_EQ(ImgReadLe32(dest.bits[0] + 4 * (y * 16 + x)), want) << x << "," << y;
        }
    }
}

// Pairs without a kernel of their own go through ARGB 8888 and say so.
TEST(ImgBltRect, TwoPassBlitsReportTwoPasses) {
    // Secures the premise: if this pair got a direct kernel, the rest of the test would no longer
    // cover a blit in two passes.
    ASSERT_EQ(ImgBltCanConvert(GR_FORMAT_RGB_565, GR_FORMAT_AL_44, 0, true), 2u);
    Image source(GR_FORMAT_AL_44, {8, 8});
    Fill(source, 0, 0xFFFFFFFF);
    Image dest(GR_FORMAT_RGB_565, {8, 8});
    Fill(dest, 0, 0xFF000000);
    uint32_t passes = 0;
    // Copies a 4 x 4 white area to (4, 4) of a black image. Pixel (5, 5) lies inside it, and (3,
    // 3) just outside its corner must stay black.
    ImgBlt(dest.bits, nullptr, GR_FORMAT_RGB_565, {4, 4}, {8, 8}, nullptr, source.bits, nullptr,
           GR_FORMAT_AL_44, {0, 0, 4, 4}, {8, 8}, nullptr, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(ImgReadLe16(dest.bits[0] + 2 * (5 * 8 + 5)), 0xFFFFu);
    EXPECT_EQ(ImgReadLe16(dest.bits[0] + 2 * (3 * 8 + 3)), 0u);
}

TEST(ImgBltRect, CallerErrorsAssert) {
    Image argb(GR_FORMAT_ARGB_8888, {16, 16});
    Image dxt(GR_FORMAT_DXT5, {16, 16});
    // Fills in the arguments that the cases have in common, so that each call below shows the one
    // rule it breaks. Default pitches and null palettes apply throughout.
    const auto blt = [&](const Image& dest, Coord2u pos, const Image& source, ImgRect rect, uint32_t levels,
                         uint32_t flags = 0) {
        ImgBlt(dest.bits, nullptr, dest.format, pos, dest.dims, nullptr, source.bits, nullptr, source.format,
               rect, source.dims, nullptr, levels, flags, nullptr);
    };
    // DXT blocks are four pixels wide, so a left edge at 2 would cut through one.
    EXPECT_ASSERT(blt(dxt, {2, 0}, argb, {0, 0, 8, 8}, 1), "!(destRect.x0 & destBlockMaskX)");
    // Here the start is aligned but the right edge at 6 is not.
    EXPECT_ASSERT(blt(dxt, {0, 0}, argb, {0, 0, 6, 8}, 1), "!(destRect.x1 & destBlockMaskX)");
    // The source has to start on a block edge as well: x0 = 4 does, y0 = 2 does not.
    EXPECT_ASSERT(blt(argb, {0, 0}, dxt, {4, 2, 8, 8}, 1), "!(sourceRect.y0 & sourceBlockMaskY)");
    EXPECT_ASSERT(blt(argb, {0, 0}, argb, {8, 0, 24, 8}, 1), "sourceRect.x1 <= sourceDims.x");
    EXPECT_ASSERT(blt(argb, {0, 0}, argb, {0, 8, 8, 17}, 1), "sourceRect.y1 <= sourceDims.y");
    EXPECT_ASSERT(blt(argb, {0, 0}, argb, {8, 0, 4, 8}, 1), "sourceRect.x1 >= sourceRect.x0");
    EXPECT_ASSERT(blt(argb, {17, 0}, argb, {0, 0, 8, 8}, 1), "destPos.x <= destDims.x");
    // A position equal to the width passes the bound that 17 fails above, but no column is left to
    // write. The empty area is caught by the later check on the level.
    EXPECT_ASSERT(blt(argb, {16, 0}, argb, {0, 0, 8, 8}, 1), "level");
    // x0 equal to x1 passes the order check of the case before last for the same reason, and again
    // the empty area is what asserts.
    EXPECT_ASSERT(blt(argb, {0, 0}, argb, {4, 4, 4, 8}, 1), "level");
    EXPECT_ASSERT(blt(argb, {0, 0}, argb, {0, 0, 8, 8}, 0), "levels");
    // The limit itself is already too many.
    EXPECT_ASSERT(blt(argb, {0, 0}, argb, {0, 0, 8, 8}, MAX_LEVEL_COUNT), "levels < MAX_LEVEL_COUNT");
    // With both flags set there would be nothing left that the blit may write.
    EXPECT_ASSERT(
        blt(argb, {0, 0}, argb, {0, 0, 8, 8}, 1, GR_BLT_PRESERVE_DEST_RGB | GR_BLT_PRESERVE_DEST_ALPHA),
        "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)");
    // The side must be a power of two even when the image has a single level.
    Image odd(GR_FORMAT_ARGB_8888, {12, 16}, 1);
    EXPECT_ASSERT(blt(odd, {0, 0}, argb, {0, 0, 8, 8}, 1), "MathIsPow2(destDims.x)");
    Image paletted(GR_FORMAT_P_8, {16, 16});
    EXPECT_ASSERT(blt(paletted, {0, 0}, argb, {0, 0, 8, 8}, 1), "destPalette");
    EXPECT_ASSERT(ImgBlt(argb.bits, nullptr, argb.format, {0, 0}, argb.dims, nullptr, paletted.bits, nullptr,
                         GR_FORMAT_P_8, {0, 0, 8, 8}, paletted.dims, nullptr, 1, 0, nullptr),
                  "sourcePalette");
    const ImgRect rect = {0, 0, 1, 1};
    // Level 0 has no level above from which it could be rebuilt.
    EXPECT_ASSERT(ImgBltRebuildMipRect(argb.bits, argb.format, argb.dims, nullptr, {1, 1}, 4, rect, 0),
                  "level");
    EXPECT_ASSERT(
        ImgBltRebuildMipRect(argb.bits, argb.format, argb.dims, nullptr, {1, 1}, 4, {2, 0, 2, 1}, 1),
        "rect.x1 > rect.x0");
}

// Between images of one uncompressed format whose chains are their own mips, any blit (aligned or
// not, cut or not) leaves the destination's chain equal to the mips of its new level 0.
TEST(ImgBltRect, DestinationChainStaysItsOwnMipChain) {
    // The fixed seed repeats the same sequence on every run, so the round number in a failure
    // message leads back to the same case.
    std::mt19937 rng(36);
    for (uint32_t format : {GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, GR_FORMAT_AL_88}) {
        for (uint32_t round = 0; round < 60; ++round) {
            const Coord2u destDims = {8u << rng() % 3, 8u << rng() % 3};
            // Each side of the source is equal to the destination's or twice as long, chosen
            // separately. The source therefore has at least as many levels as the blit asks for.
            const Coord2u sourceDims = {destDims.x << rng() % 2, destDims.y << rng() % 2};
            const uint32_t levels = ImgCalcLevelCount(destDims);
            Image source(format, sourceDims), dest(format, destDims);
            for (Image* image : {&source, &dest}) {
                for (size_t i = 0; i < LevelBytes(*image, 0); ++i)
                    image->bits[0][i] = uint8_t(rng());
                // Both chains must be consistent before the blit. A copied level brings pixels
                // filtered in the source and the area outside keeps the destination's own, so an
                // inconsistent start would break the property without any fault in the blit.
                ImgMipGenerate(image->bits, format, image->dims, nullptr, 1, ImgCalcLevelCount(image->dims));
            }
            ImgRect rect;
            rect.x0 = rng() % sourceDims.x;
            rect.y0 = rng() % sourceDims.y;
            // The right edge lies between x0 + 1 and the width, so the rectangle is never empty.
            // With width 16 and x0 = 5 the result is 6 to 16.
            rect.x1 = rect.x0 + 1 + rng() % (sourceDims.x - rect.x0);
            rect.y1 = rect.y0 + 1 + rng() % (sourceDims.y - rect.y0);
            // The position is always inside the destination, so at least one pixel is written,
            // while the rectangle may well reach past the edge and be cut.
            const Coord2u pos = {uint32_t(rng() % destDims.x), uint32_t(rng() % destDims.y)};
            ImgBlt(dest.bits, nullptr, format, pos, destDims, nullptr, source.bits, nullptr, format, rect,
                   sourceDims, nullptr, levels, 0, nullptr);

            Image expected(format, destDims);
            // The reference starts from level 0 as the blit left it. The test thus judges how the
            // levels agree with each other, not whether level 0 holds the right pixels.
            std::memcpy(expected.bits[0], dest.bits[0], LevelBytes(dest, 0));
            ImgMipGenerate(expected.bits, format, destDims, nullptr, 1, levels);
            for (uint32_t level = 1; level < levels; ++level) {
                // Stops at the first level that differs, since the levels below it are derived
                // from it and would only repeat the failure.
                ASSERT_EQ(std::memcmp(expected.bits[level], dest.bits[level], LevelBytes(dest, level)), 0)
                    << "format " << format << " round " << round << " level " << level << " pos " << pos.x
                    << "," << pos.y << " rect " << rect.x0 << "," << rect.y0 << "-" << rect.x1 << ","
                    << rect.y1;
            }
        }
    }
}
