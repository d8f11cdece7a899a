// The ATEX/ATTX writer, read back by the reader, and the mip completion job.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/AtexBuilder.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <cstring>
#include <vector>

namespace {

// An image of one format whose levels are filled from given bytes.
struct AtexImage {
    uint32_t format;
    Coord2u dims;
    uint8_t** bits;

    AtexImage(uint32_t f, Coord2u d) : format(f), dims(d), bits(ImgMemAlloc(f, d, 0, nullptr)) {}
    ~AtexImage() { MemFree(bits); }
    AtexImage(const AtexImage&) = delete;
    AtexImage& operator=(const AtexImage&) = delete;

    uint64_t Size(uint32_t level) const { return ImgFmtCalcLevelSize(format, dims, level); }
};

std::vector<uint8_t> Bytes(const TArray<uint8_t>& a) {
    return std::vector<uint8_t>(a.Ptr(), a.Ptr() + a.Count());
}

uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t d;
    std::memcpy(&d, v.data() + at, 4);
    return d;
}

// Writes the image and reads it back through probe and reader; returns the probed level count.
uint32_t RoundTrip(const AtexImage& image, uint32_t levels, AtexImage* back, std::vector<uint8_t>* file,
                   bool attx = false) {
    TArray<uint8_t> out;
    EXPECT_TRUE(attx ? ImgAttxWrite(image.bits, nullptr, image.format, image.dims, levels, &out)
                     : ImgAtexWrite(image.bits, nullptr, image.format, image.dims, levels, &out));
    *file = Bytes(out);
    uint32_t format = 0, probed = 0;
    Coord2u dims{};
    EXPECT_TRUE(ImgAtexProbe(file->data(), file->size(), &format, &dims, &probed));
    EXPECT_EQ(image.format, format);
    EXPECT_EQ(image.dims.x, dims.x);
    EXPECT_EQ(image.dims.y, dims.y);
    if (!::testing::Test::HasFailure())
        ImgAtexRead(file->data(), file->size(), format, dims, probed, back->bits, nullptr);
    return probed;
}

void PutBlock(AtexImage* image, uint32_t block, const std::vector<uint32_t>& dwords) {
    std::memcpy(image->bits[0] + 4 * dwords.size() * block, dwords.data(), 4 * dwords.size());
}

// Stream dword of one-block levels: the fields given, most significant bit first.
uint32_t Stream(std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
    Testing::CAtexBitWriter w;
    for (auto [value, bits] : fields)
        w.Put(value, bits);
    return w.Dwords().empty() ? 0 : w.Dwords()[0];
}

}  // namespace

// One-block levels: which section pays, the flags, the stream and the raw planes, byte for byte.
TEST(ImgAtexWrite, OneBlockLevelsAreCodedAsPinned) {
    const uint32_t colorHalf[2] = {0x1234F00F, 0x1B1B1B1B};  // four-colour, mixed indices
    uint8_t solid[8];
    ImgDxtSolidColorBlock(solid, 0x336699, true);
    uint32_t solidWords[2];
    std::memcpy(solidWords, solid, 8);
    const uint32_t solidColor = ImgAtexStableColor(ImgAtexTexel0Color(solid), true);
    struct Case {
        const char* name;
        uint32_t format;
        std::vector<uint32_t> block;
        uint32_t flags;
        std::vector<uint32_t> levelData;  // after the level header
    } cases[] = {
        {"nothing pays", GR_FORMAT_DXT1, {colorHalf[0], colorHalf[1]}, 0, {colorHalf[0], colorHalf[1]}},
        {"clear block",
         GR_FORMAT_DXT1,
         {0xFFFF0000, 0xFFFFFFFF},
         ATEX_LEVEL_CLEAR,
         {Stream({{1, 1}, {1, 1}})}},
        {"solid colour",
         GR_FORMAT_DXT1,
         {solidWords[0], solidWords[1]},
         ATEX_LEVEL_COLOR,
         {Stream({{solidColor & 0xFFFFFF, 24}, {1, 1}, {1, 1}})}},
        // 4 + 1 + 2 = 7 bits of alpha stand for 64 bits of plane A.
        {"uniform 4-bit alpha",
         GR_FORMAT_DXT3,
         {0x55555555, 0x55555555, colorHalf[0], colorHalf[1]},
         ATEX_LEVEL_ALPHA4,
         {Stream({{5, 4}, {1, 1}, {3, 2}}), colorHalf[0], colorHalf[1]}},
        {"transparent 4-bit alpha",
         GR_FORMAT_DXT2,
         {0, 0, colorHalf[0], colorHalf[1]},
         ATEX_LEVEL_ALPHA4,
         {Stream({{0, 4}, {1, 1}, {2, 2}}), colorHalf[0], colorHalf[1]}},
        // Alpha 0 = 200 with every index 0.
        {"uniform 8-bit alpha",
         GR_FORMAT_DXT5,
         {0x000064C8, 0, colorHalf[0], colorHalf[1]},
         ATEX_LEVEL_ALPHA8,
         {Stream({{200, 8}, {1, 1}, {3, 2}}), colorHalf[0], colorHalf[1]}},
        {"DXTN codes its colour half only",
         GR_FORMAT_DXTN,
         {0x11111111, 0x22222222, solidWords[0], solidWords[1]},
         ATEX_LEVEL_COLOR,
         {Stream({{solidColor & 0xFFFFFF, 24}, {1, 1}, {1, 1}}), 0x11111111, 0x22222222}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtexImage image(c.format, {4, 4}), back(c.format, {4, 4});
        PutBlock(&image, 0, c.block);
        std::vector<uint8_t> file;
        EXPECT_EQ(1u, RoundTrip(image, 1, &back, &file));
        ASSERT_EQ(20 + 4 * c.levelData.size(), file.size());
        EXPECT_EQ(8 + 4 * c.levelData.size(), Le32(file, 12));
        EXPECT_EQ(c.flags, Le32(file, 16));
        for (size_t i = 0; i < c.levelData.size(); ++i)
            EXPECT_EQ(c.levelData[i], Le32(file, 20 + 4 * i)) << "dword " << i;
    }
}

// The section value is the most frequent one; alphas tie towards the count that got there first,
// colours towards the smaller value.
TEST(ImgAtexWrite, SectionValuesBreakTies) {
    AtexImage alphas(GR_FORMAT_DXT3, {16, 4}), back(GR_FORMAT_DXT3, {16, 4});
    const uint32_t values[] = {5, 7, 7, 5};
    for (uint32_t b = 0; b < 4; ++b)
        PutBlock(&alphas, b, {values[b] * 0x11111111, values[b] * 0x11111111, 0x1234F00F, 0x1B1B1B1B});
    std::vector<uint8_t> file;
    RoundTrip(alphas, 1, &back, &file);
    EXPECT_EQ(ATEX_LEVEL_ALPHA4, Le32(file, 16));
    EXPECT_EQ(7u, Le32(file, 20) >> 28);
    EXPECT_EQ(0, std::memcmp(alphas.bits[0], back.bits[0], 64));

    // Two solid colours, two blocks each: the smaller 0xAARRGGBB is coded.
    AtexImage colors(GR_FORMAT_DXT1, {16, 4}), colorsBack(GR_FORMAT_DXT1, {16, 4});
    uint8_t high[8], low[8];
    ImgDxtSolidColorBlock(high, 0xC08040, true);
    ImgDxtSolidColorBlock(low, 0x204080, true);
    std::memcpy(colors.bits[0], high, 8);
    std::memcpy(colors.bits[0] + 8, low, 8);
    std::memcpy(colors.bits[0] + 16, low, 8);
    std::memcpy(colors.bits[0] + 24, high, 8);
    RoundTrip(colors, 1, &colorsBack, &file);
    EXPECT_EQ(ATEX_LEVEL_COLOR, Le32(file, 16));
    EXPECT_EQ(ImgAtexStableColor(ImgAtexTexel0Color(low), true) & 0xFFFFFF, Le32(file, 20) >> 8);
}

// The coded colour is one whose solid block gives back the same texel colour, so reading the file
// again and writing it again changes nothing. Every colour gets there in both modes.
TEST(ImgAtexWrite, StableColourSettlesForEveryColour) {
    for (uint32_t mode = 0; mode < 2; ++mode) {
        uint32_t unsettled = 0;
        for (uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
            const uint32_t stable = ImgAtexStableColor(0xFF000000 | rgb, mode == 1);
            uint8_t block[8];
            ImgDxtSolidColorBlock(block, stable, mode == 1);
            unsettled += ImgAtexTexel0Color(block) != stable;
        }
        EXPECT_EQ(0u, unsettled) << "three-colour mode " << mode;
    }
}

// A clear DXT1 level of 256 x 256 costs 227 runs of 18 and one of 10: 688 bits in 22 dwords.
TEST(ImgAtexWrite, ClearLevelIsFarBelowRaw) {
    AtexImage image(GR_FORMAT_DXT1, {256, 256}), back(GR_FORMAT_DXT1, {256, 256});
    for (uint32_t b = 0; b < 64 * 64; ++b)
        PutBlock(&image, b, {0xFFFF0000 | (b & 0xFFFF), 0xFFFFFFFF});
    std::vector<uint8_t> file;
    RoundTrip(image, 1, &back, &file);
    EXPECT_EQ(8u + 22 * 4, Le32(file, 12));
    EXPECT_EQ(ATEX_LEVEL_CLEAR, Le32(file, 16));
    for (uint32_t b = 0; b < 64 * 64; ++b) {
        uint32_t d[2];
        std::memcpy(d, back.bits[0] + 8 * b, 8);
        ASSERT_EQ(0xFFFFFFFEu, d[0]) << b;
        ASSERT_EQ(0xFFFFFFFFu, d[1]) << b;
    }
}

// Real pictures in every DXT format: the file is never larger than raw, reads back with the same
// alpha, and its colours move at most to the stable colour of a solid block (transparent DXT1
// texels read back black).
TEST(ImgAtexWrite, PicturesRoundTripInEveryFormat) {
    const auto& spec = Testing::StandardTestImageSpecs()[8];  // alpha holes: clear and solid blocks
    Testing::TestImage picture;
    ASSERT_TRUE(Testing::MakeTestImage(spec, 64, 32, &picture));
    const Coord2u dims{64, 32};
    AtexImage argb(GR_FORMAT_ARGB_8888, dims);
    std::memcpy(argb.bits[0], picture.argb.data(), picture.argb.size() * 4);
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        SCOPED_TRACE(format);
        AtexImage image(format, dims), back(format, dims), decodedA(GR_FORMAT_ARGB_8888, dims),
            decodedB(GR_FORMAT_ARGB_8888, dims);
        ImgConvert(image.bits, nullptr, format, nullptr, argb.bits, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                   dims, 1, 0, nullptr);
        std::vector<uint8_t> file;
        ASSERT_EQ(1u, RoundTrip(image, 1, &back, &file));
        EXPECT_LE(file.size(), 20 + image.Size(0));
        ImgConvert(decodedA.bits, nullptr, GR_FORMAT_ARGB_8888, nullptr, image.bits, nullptr, format, nullptr,
                   dims, 1, 0, nullptr);
        ImgConvert(decodedB.bits, nullptr, GR_FORMAT_ARGB_8888, nullptr, back.bits, nullptr, format, nullptr,
                   dims, 1, 0, nullptr);
        const uint32_t* a = reinterpret_cast<const uint32_t*>(decodedA.bits[0]);
        const uint32_t* b = reinterpret_cast<const uint32_t*>(decodedB.bits[0]);
        int worst = 0;
        for (uint32_t i = 0; i < 64 * 32; ++i) {
            ASSERT_EQ(a[i] >> 24, b[i] >> 24) << i;
            // Transparent texels have no colour to keep.
            if (!(a[i] >> 24))
                continue;
            for (uint32_t s = 0; s < 24; s += 8)
                worst = std::max(worst, std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)));
        }
        EXPECT_LE(worst, 8);
        // Writing what was read gives the same file.
        TArray<uint8_t> again;
        ASSERT_TRUE(ImgAtexWrite(back.bits, nullptr, format, dims, 1, &again));
        EXPECT_EQ(file, Bytes(again));
    }
}

TEST(ImgAtexWrite, LevelsAndRefusals) {
    AtexImage image(GR_FORMAT_DXT5, {32, 16}), back(GR_FORMAT_DXT5, {32, 16});
    for (uint32_t n = 0; n < 6; ++n)
        std::memset(image.bits[n], int(0x30 + n), size_t(image.Size(n)));
    std::vector<uint8_t> file;
    // The first of several levels alone probes as one level.
    EXPECT_EQ(1u, RoundTrip(image, 1, &back, &file));
    EXPECT_EQ(6u, RoundTrip(image, 6, &back, &file));
    for (uint32_t n = 0; n < 6; ++n)
        EXPECT_EQ(0, std::memcmp(image.bits[n], back.bits[n], size_t(image.Size(n)))) << n;

    struct Refused {
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
    } refused[] = {
        {GR_FORMAT_ARGB_8888, {4, 4}, 1}, {GR_FORMAT_P_8, {4, 4}, 1},  {GR_FORMAT_DXT1, {65536, 4}, 1},
        {GR_FORMAT_DXT1, {4, 65536}, 1},  {GR_FORMAT_DXT1, {4, 4}, 0},
    };
    for (const Refused& r : refused) {
        TArray<uint8_t> out;
        out.Add(0x77);
        EXPECT_FALSE(ImgAtexWrite(image.bits, nullptr, r.format, r.dims, r.levels, &out));
        EXPECT_EQ(1u, out.Count());
    }
}

// ATTX leaves out the borders of a 256 x 256 DXT3 top level and the reader mirrors them back;
// ATEX stores them like any other block.
TEST(ImgAtexWrite, TerrainBordersOnlyInAttx) {
    const Coord2u dims{256, 256};
    AtexImage image(GR_FORMAT_DXT3, dims), back(GR_FORMAT_DXT3, dims);
    for (uint32_t b = 0; b < 64 * 64; ++b)
        PutBlock(&image, b, {b * 2654435761u, b * 40503u, 0x8000 | b << 16, b * 97u});
    std::vector<uint8_t> atex, attx;
    RoundTrip(image, 1, &back, &atex);
    EXPECT_EQ(0u, Le32(atex, 16) & ATEX_LEVEL_TERRAIN);
    EXPECT_EQ(0, std::memcmp(image.bits[0], back.bits[0], size_t(image.Size(0))));

    RoundTrip(image, 1, &back, &attx, true);
    EXPECT_EQ(ATEX_LEVEL_TERRAIN, Le32(attx, 16) & ATEX_LEVEL_TERRAIN);
    EXPECT_EQ(atex.size() - 960 * 16, attx.size());
    // Interior blocks are as written; border block (0, 5) mirrors (3, 5) left to right.
    EXPECT_EQ(0, std::memcmp(image.bits[0] + 16 * (64 * 5 + 3), back.bits[0] + 16 * (64 * 5 + 3), 16));
    uint32_t src[4], dst[4];
    std::memcpy(src, back.bits[0] + 16 * (64 * 5 + 3), 16);
    std::memcpy(dst, back.bits[0] + 16 * (64 * 5), 16);
    EXPECT_EQ(src[2], dst[2]);
    EXPECT_EQ(src[3] & 3, (dst[3] >> 6) & 3);
    EXPECT_EQ(src[0] & 0xF, (dst[0] >> 12) & 0xF);

    // Other formats and sizes keep their borders in ATTX too.
    struct Plain {
        uint32_t format;
        Coord2u dims;
    } plain[] = {{GR_FORMAT_DXT5, {256, 256}}, {GR_FORMAT_DXT3, {128, 128}}, {GR_FORMAT_DXT3, {256, 128}}};
    for (const Plain& p : plain) {
        AtexImage other(p.format, p.dims), otherBack(p.format, p.dims);
        std::memset(other.bits[0], 0x5C, size_t(other.Size(0)));
        std::vector<uint8_t> file;
        RoundTrip(other, 1, &otherBack, &file, true);
        EXPECT_EQ(0u, Le32(file, 16) & ATEX_LEVEL_TERRAIN) << p.format;
    }
}

namespace {

std::vector<uint8_t> OneLevelFile(uint32_t format, Coord2u dims, uint32_t levels) {
    AtexImage image(format, dims);
    for (uint32_t n = 0; n < levels; ++n) {
        for (uint64_t i = 0; i < image.Size(n); ++i)
            image.bits[n][i] = uint8_t(i * 7 + n);
    }
    TArray<uint8_t> out;
    EXPECT_TRUE(ImgAtexWrite(image.bits, nullptr, format, dims, levels, &out));
    return Bytes(out);
}

}  // namespace

// Load, working image, one scaling and one conversion per missing level, save: 64 x 32 lacks six
// levels and takes 15 calls; the job pointer stays set until the last. One call does the same.
TEST(ImgAtexBloat, StepsThroughTheMissingLevels) {
    const std::vector<uint8_t> source = OneLevelFile(GR_FORMAT_DXT5, {64, 32}, 1);
    TArray<uint8_t> stepped, whole;
    ImgAtexBloatJob* job = nullptr;
    uint32_t calls = 0;
    bool result = false;
    do {
        ++calls;
        result = ImgAtexBloat(source.size(), source.data(), &stepped, &job);
        ASSERT_TRUE(result) << calls;
        ASSERT_LT(calls, 100u);
    } while (job);
    EXPECT_EQ(15u, calls);
    EXPECT_TRUE(ImgAtexBloat(source.size(), source.data(), &whole, nullptr));
    EXPECT_EQ(Bytes(whole), Bytes(stepped));

    uint32_t format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgAtexProbe(whole.Ptr(), whole.Count(), &format, &dims, &levels));
    EXPECT_EQ(GR_FORMAT_DXT5, format);
    EXPECT_EQ(7u, levels);
    // Level 0 is kept as it was.
    AtexImage back(format, dims), original(format, dims);
    ImgAtexRead(whole.Ptr(), whole.Count(), format, dims, levels, back.bits, nullptr);
    ImgAtexRead(source.data(), source.size(), format, dims, 1, original.bits, nullptr);
    EXPECT_EQ(0, std::memcmp(back.bits[0], original.bits[0], size_t(back.Size(0))));
}

// The levels made are the picture made smaller: a one-colour top level gives levels of that colour.
TEST(ImgAtexBloat, MadeLevelsShowThePicture) {
    const Coord2u dims{32, 16};
    AtexImage image(GR_FORMAT_DXT1, dims);
    uint8_t solid[8];
    ImgDxtSolidColorBlock(solid, 0x3060C0, false);
    for (uint32_t b = 0; b < 8 * 4; ++b)
        std::memcpy(image.bits[0] + 8 * b, solid, 8);
    TArray<uint8_t> source, out;
    ASSERT_TRUE(ImgAtexWrite(image.bits, nullptr, GR_FORMAT_DXT1, dims, 1, &source));
    ASSERT_TRUE(ImgAtexBloat(source.Count(), source.Ptr(), &out, nullptr));
    uint32_t format, levels;
    Coord2u probed;
    ASSERT_TRUE(ImgAtexProbe(out.Ptr(), out.Count(), &format, &probed, &levels));
    ASSERT_EQ(6u, levels);
    AtexImage back(format, dims), argb(GR_FORMAT_ARGB_8888, dims);
    ImgAtexRead(out.Ptr(), out.Count(), format, dims, levels, back.bits, nullptr);
    ImgConvert(argb.bits, nullptr, GR_FORMAT_ARGB_8888, nullptr, back.bits, nullptr, format, nullptr, dims,
               levels, 0, nullptr);
    const uint32_t want = reinterpret_cast<const uint32_t*>(argb.bits[0])[0];
    for (uint32_t n = 1; n < levels; ++n) {
        const uint32_t* p = reinterpret_cast<const uint32_t*>(argb.bits[n]);
        const uint32_t texels = std::max(dims.x >> n, 1u) * std::max(dims.y >> n, 1u);
        for (uint32_t i = 0; i < texels; ++i) {
            // The encoder may pick other endpoints for the same colour: a step of 565 at most.
            for (uint32_t shift = 0; shift < 32; shift += 8)
                ASSERT_LE(std::abs(int(want >> shift & 0xFF) - int(p[i] >> shift & 0xFF)), 4)
                    << "level " << n << " texel " << i;
        }
    }
}

TEST(ImgAtexBloat, CompleteFilesAndRefusals) {
    // A file with no missing level: load, working image, save.
    const std::vector<uint8_t> complete[] = {OneLevelFile(GR_FORMAT_DXT1, {1, 1}, 1),
                                             OneLevelFile(GR_FORMAT_DXTN, {8, 8}, 4)};
    for (const auto& source : complete) {
        TArray<uint8_t> out;
        ImgAtexBloatJob* job = nullptr;
        EXPECT_TRUE(ImgAtexBloat(source.size(), source.data(), &out, &job));
        EXPECT_TRUE(ImgAtexBloat(source.size(), source.data(), &out, &job));
        EXPECT_NE(nullptr, job);
        EXPECT_TRUE(ImgAtexBloat(source.size(), source.data(), &out, &job));
        EXPECT_EQ(nullptr, job);
        EXPECT_EQ(source, Bytes(out));
    }
    // Several levels of a format whose chain could be rebuilt come from a damaged server file:
    // refused like data that is no ATEX file at all.
    const std::vector<uint8_t> refused[] = {OneLevelFile(GR_FORMAT_DXT5, {8, 8}, 2),
                                            {'A', 'T', 'E', 'X', 0, 0}};
    for (const auto& source : refused) {
        TArray<uint8_t> out;
        ImgAtexBloatJob* job = nullptr;
        EXPECT_FALSE(ImgAtexBloat(source.size(), source.data(), &out, &job));
        EXPECT_EQ(nullptr, job);
        EXPECT_FALSE(ImgAtexBloat(source.size(), source.data(), &out, nullptr));
    }
    // A caller that stops early frees the job.
    const std::vector<uint8_t> source = OneLevelFile(GR_FORMAT_DXT1, {16, 16}, 1);
    TArray<uint8_t> out;
    ImgAtexBloatJob* job = nullptr;
    EXPECT_TRUE(ImgAtexBloat(source.size(), source.data(), &out, &job));
    ImgAtexBloatCancel(&job);
    EXPECT_EQ(nullptr, job);
}
