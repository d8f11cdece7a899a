// The component texture cache (half-size files, placeholders made from them, reduced levels), the
// components that take their textures from it, and the blits that paint them into a skeleton
// model's blit textures: decoded by libsquish against the ImageMagick sources.
#include "Engine/Gr/GrImage.h"
#include "Game/Composite/Tests/CompositeFixture.h"
#include "Game/Const/Const.h"
#include "tools/ConstPlaceholders.h"
#include "tools/UiArtGen.h"
#include "tools/VhServerModels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CompositeTesting::CompositeTest;
using CompositeTesting::Rgba;

constexpr uint32_t SKELETON_ID = 0x500;

// Levels of a DDS file's DXT blocks after the 128-byte header.
std::vector<std::string> DdsLevels(const std::string& dds, uint32_t format, Coord2u dims, uint32_t levels) {
    // A 4x4 block takes 8 bytes in DXT1 and 16 in the other formats passed here, so a wrong format
    // shifts the start of every level after the first.
    const uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    std::vector<std::string> out;
    size_t at = 128;
    for (uint32_t level = 0; level < levels; ++level) {
        // The clamp keeps a side at 1 once the shift would make it 0, as happens to the shorter
        // side of an oblong texture before its chain ends.
        const uint32_t w = std::max(dims.x >> level, 1u), h = std::max(dims.y >> level, 1u);
        // Blocks are counted by dividing each side by 4, with at least one, which fits the
        // power-of-two sizes used here. A 64x64 DXT1 file gives 16 * 16 * 8 = 2048 bytes, then
        // 512, then 128; a 2x2 level still fills one block.
        const size_t bytes = size_t(std::max(w / 4, 1u)) * std::max(h / 4, 1u) * blockBytes;
        // For a file with fewer levels than asked for, substr returns a short or empty string, or
        // throws once the offset is past the end, so the caller must not ask for more levels than
        // the file was made with.
        out.push_back(dds.substr(at, bytes));
        at += bytes;
    }
    return out;
}

// Returns one level's raw blocks as a string, so that they compare directly with an element of
// DdsLevels. The caller has to give the block size that fits the texture's format, as it is not
// checked here. A level without bits gives an empty string.
std::string LevelBytes(HGrTexture texture, uint32_t level, uint32_t blockBytes) {
    Coord2u dims{0, 0};
    const uint8_t* bits = Testing::TextureLevelBits(texture, level, &dims);
    if (!bits)
        return {};
    return std::string(reinterpret_cast<const char*>(bits),
                       size_t(std::max(dims.x / 4, 1u)) * std::max(dims.y / 4, 1u) * blockBytes);
}

// The size comes as a by-product of asking for level 0's bits. It starts as 0, 0, so the result is
// defined even when the lookup writes nothing.
Coord2u Dims(HGrTexture texture) {
    Coord2u dims{0, 0};
    Testing::TextureLevelBits(texture, 0, &dims);
    return dims;
}

class CompositeTextureTest : public CompositeTest {
protected:
    // Stores a model file without geometry under SKELETON_ID. Tests call it before
    // CompositeCreateSkeletonModel, which is given the same id.
    void PutSkeleton() {
        Testing::ModelFileWriter w;
        w.geometry = false;
        PutModel(SKELETON_ID, w);
    }
};

TEST_F(CompositeTextureTest, CacheServesHalfFilesPlaceholdersAndReducedLevels) {
    const std::string full = Dds(0, 64, 64, "dxt1", 3), half = Dds(1, 32, 32, "dxt1", 3);
    // A half-size companion has the full file's id plus one. Only the companion is stored at
    // first, so requests for 0x1000 have to manage without the full file.
    m_archive.Put(0x1001, half);
    // 7 is neither of the expected results, so a 0 or 1 seen later must have been written by the
    // call.
    uint32_t enlarged = 7;
    // Half size: the companion file, never enlarged.
    HGrTexture small = Loaded(CompositeCacheGetTexture(0x1000, COMPOSITE_CACHE_HALF, &enlarged));
    EXPECT_EQ(0u, enlarged);
    EXPECT_EQ(32u, Dims(small).x);
    // Full size while only the half file is there: the half file doubled, its levels kept below.
    HGrTexture placeholder = CompositeCacheGetTexture(0x1000, COMPOSITE_CACHE_PLACEHOLDER, &enlarged);
    EXPECT_EQ(1u, enlarged);
    uint32_t levels = 0;
    EXPECT_EQ(GR_FORMAT_DXT1, Testing::TextureFormat(placeholder, &levels, nullptr));
    // The doubled 64x64 level and the half file's three make the four; 64, 32, 16, 8, 4, 2 and 1
    // make the seven.
    EXPECT_EQ(7u, levels);  // four given, the graphics core completes the chain
    EXPECT_EQ(64u, Dims(placeholder).x);
    // These are the 32, 16 and 8 texel levels. Each is expected one level further down in the
    // placeholder, byte for byte, which shows that they were carried over and not encoded again.
    const std::vector<std::string> halfLevels = DdsLevels(half, GR_FORMAT_DXT1, {32, 32}, 3);
    for (uint32_t level = 0; level < 3; ++level)
        EXPECT_EQ(halfLevels[level], LevelBytes(placeholder, level + 1, 8)) << "level " << level + 1;
    // The half-size texture and the placeholder are separate entries although both come from file
    // 0x1001.
    EXPECT_EQ(2u, CompositeCacheCount());
    // Asked again while the full file is missing, the same placeholder.
    HGrTexture again = CompositeCacheGetTexture(0x1000, COMPOSITE_CACHE_PLACEHOLDER, &enlarged);
    EXPECT_EQ(1u, enlarged);
    // The bytes are compared, not the handles, so the check holds whether or not the cache returns
    // the same handle twice.
    EXPECT_EQ(LevelBytes(placeholder, 0, 8), LevelBytes(again, 0, 8));
    // Once the full file is there it replaces the entry.
    m_archive.Put(0x1000, full);
    HGrTexture real = Loaded(CompositeCacheGetTexture(0x1000, COMPOSITE_CACHE_PLACEHOLDER, &enlarged));
    EXPECT_EQ(0u, enlarged);
    EXPECT_EQ(DdsLevels(full, GR_FORMAT_DXT1, {64, 64}, 1)[0], LevelBytes(real, 0, 8));
    // The count is still 2: the real texture took the placeholder's entry and was not added beside
    // it.
    EXPECT_EQ(2u, CompositeCacheCount());
    // Flags 3: the full file reduced by its top level.
    m_archive.Put(0x2000, full);
    HGrTexture reduced = Loaded(CompositeCacheGetTexture(0x2000, 3, &enlarged));
    EXPECT_EQ(0u, enlarged);
    EXPECT_EQ(32u, Dims(reduced).x);
    // The file's second level, 32x32, has become level 0 of the texture.
    EXPECT_EQ(DdsLevels(full, GR_FORMAT_DXT1, {64, 64}, 2)[1], LevelBytes(reduced, 0, 8));
    // Each request gave a handle that the caller has to close, the repeated one included. The
    // handles are closed before the cache is flushed.
    for (HGrTexture texture : {small, placeholder, again, real, reduced})
        GrTextureClose(texture);
    CompositeCacheFlush();
    EXPECT_EQ(0u, CompositeCacheCount());
    EXPECT_ASSERT(CompositeCacheGetTexture(0, 0, nullptr), "fileId");
}

TEST_F(CompositeTextureTest, ComponentFlagsFollowTheEntry) {
    Testing::CompositeDataWriter w;
    // An empty entry takes id 0, which Set refuses, so the cases get ids from 1 and case i is
    // found under id i + 1.
    w.Add(0, 0, {});
    struct Case {
        uint32_t kind;
        // Index 0 holds the geometry file and 1 to 4 the textures for sex 0; 5 holds the geometry
        // and 6 to 9 the textures for sex 1. Values left out of a row are zero, meaning no file.
        std::array<uint32_t, 11> files;
        uint32_t bits;
        uint32_t sex, resolution;
        // The expected flags without the placeholder bits. In kind 15 a file in texture slot 1
        // gives 0x1 and one in slot 3 gives 0x2. The last row has 0x70 and 0x90 at indexes 7 and
        // 9, which are slots 1 and 3 for sex 1, hence 0x3.
        uint32_t flags;
    };
    const Case cases[] = {
        {3, {0x10}, 0, 0, 0, 0x3},                                    // a base part: both dyes
        {3, {0x10}, COMPOSITE_INFO_OVERLAY, 0, 1, 0x10 | 0x8 | 0x3},  // overlay, half
        {15, {0x10, 0, 0x30}, 0, 0, 0, 0x1},                          // an armour mask
        {15, {0x10, 0, 0, 0, 0x50}, 0, 0, 0, 0x2},                    // a skin mask
        {15, {0x10}, COMPOSITE_INFO_SKIN_TINT, 0, 0, 0x2},            // tinted without a mask
        {15, {0x10, 0, 0x30}, 0, 1, 0, 0x0},                          // the mask is sex 0's
        {15, {0, 0, 0, 0, 0, 0x60, 0, 0x70, 0, 0x90}, 0, 1, 0, 0x3},
    };
    for (const Case& c : cases)
        w.Add(c.kind, 1, c.files, c.bits);
    Catalogue(w);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        CompositeComponent component;
        component.Set(i + 1, c.sex, c.resolution, nullptr);
        // The placeholder bits depend on which files have arrived and not on the catalogue entry,
        // so they are masked out here.
        EXPECT_EQ(c.flags, component.m_flags & ~COMPOSITE_COMPONENT_PLACEHOLDERS);
        EXPECT_EQ(c.sex ? 5u : 0u, component.m_fileBase);
        uint32_t overlay = 7;
        // The geometry id is read at the base, so the sixth case, which has files for sex 0 only,
        // must return 0 for sex 1.
        EXPECT_EQ(c.files[component.m_fileBase], component.GetGeometry(&overlay));
        EXPECT_EQ((c.bits & COMPOSITE_INFO_OVERLAY) ? 1u : 0u, overlay);
        // A slot has a texture handle exactly when its file id is not zero. The test puts none of
        // these files in the archive, so a handle alone does not mean that the pixels have
        // arrived.
        for (uint32_t t = 0; t < 4; ++t)
            EXPECT_EQ(c.files[component.m_fileBase + 1 + t] != 0, component.m_texture[t] != nullptr) << t;
    }
    // A component that was never given an entry has no geometry to return, and asking for it
    // asserts.
    CompositeComponent empty;
    uint32_t overlay = 0;
    EXPECT_ASSERT(empty.GetGeometry(&overlay), "m_id");
    EXPECT_ASSERT(empty.Set(0, 0, 0, nullptr), "id");
}

TEST_F(CompositeTextureTest, PlaceholdersArePendingUntilTheFullFileArrives) {
    Testing::CompositeDataWriter w;
    w.Add(0, 0, {});
    // 0x3000 stands at index 1, so it is texture slot 0. Its companion is 0x3001, the only one of
    // the two in the archive at the start.
    w.Add(15, 1, {0x10, 0x3000});
    Catalogue(w);
    const std::string full = Dds(2, 32, 32, "dxt1"), half = Dds(3, 16, 16, "dxt1");
    m_archive.Put(0x3001, half);

    CompositeComponent halfSize;
    uint32_t pending = 7;
    halfSize.Set(1, 0, 1, &pending);  // loads the half file itself: nothing pending
    EXPECT_EQ(0u, pending);
    EXPECT_EQ(16u, Dims(Loaded(halfSize.m_texture[0])).x);

    CompositeComponent component;
    component.Set(1, 0, 0, &pending);
    EXPECT_EQ(1u, pending);
    // 0x20 is the placeholder bit of texture slot 0, the only slot this entry fills.
    EXPECT_EQ(0x20u, component.m_flags & COMPOSITE_COMPONENT_PLACEHOLDERS);
    // The 16x16 half file doubled.
    EXPECT_EQ(32u, Dims(component.m_texture[0]).x);
    uint32_t still = 7;
    // The full file is still missing, so the reload changes nothing and reports the slot as
    // pending again. It can therefore be called repeatedly until it writes 0.
    component.ReloadPending(&still);
    EXPECT_EQ(1u, still);
    // Counted before the full file appears, so that the later comparison shows an entry replaced
    // and none added.
    const uint32_t entries = CompositeCacheCount();
    m_archive.Put(0x3000, full);
    component.ReloadPending(&still);
    EXPECT_EQ(0u, still);
    // The bit has to be cleared together with the swap, or the next reload would still treat the
    // slot as pending.
    EXPECT_EQ(0u, component.m_flags & COMPOSITE_COMPONENT_PLACEHOLDERS);
    EXPECT_EQ(DdsLevels(full, GR_FORMAT_DXT1, {32, 32}, 1)[0],
              LevelBytes(Loaded(component.m_texture[0]), 0, 8));
    EXPECT_EQ(entries, CompositeCacheCount());
    // With nothing pending the call still writes its result, so a caller may poll without checking
    // the flags first.
    component.ReloadPending(&still);
    EXPECT_EQ(0u, still);
    // Set accepts a null pointer for the pending result, but ReloadPending requires a real one.
    EXPECT_ASSERT(component.ReloadPending(nullptr), "scaled");
}

TEST_F(CompositeTextureTest, SkeletonModelsGetBlitTexturesOfTheirResolution) {
    PutSkeleton();
    struct Case {
        uint32_t resolution, modelFlags;
        // Whether blits 0 and 2 are expected. Model flag 1 leaves them out, while blit 1 is there
        // in all three cases.
        bool skin;
    };
    for (const Case& c : {Case{0, 0, true}, Case{1, 0, true}, Case{0, 1, false}}) {
        SCOPED_TRACE(c.resolution * 10 + c.modelFlags);
        HModel model = CompositeCreateSkeletonModel(SKELETON_ID, c.resolution, Vec3{0, 0, 0}, c.modelFlags);
        // The divisor for sizes, 1 at resolution 0 and 2 at resolution 1: blit 0 is 512x256 or
        // 256x128.
        const uint32_t s = c.resolution + 1;
        struct Blit {
            uint32_t id, width, height, format;
        };
        for (const Blit& b : {Blit{0, 512, 256, GR_FORMAT_DXT1}, Blit{1, 512, 512, GR_FORMAT_DXT5},
                              Blit{2, 256, 128, GR_FORMAT_DXT5}}) {
            // Reset for each blit, so that a lookup that finds nothing leaves null and not the
            // handle of the blit before.
            HGrTexture texture = nullptr;
            ModelGetTexture(model, b.id, &texture, nullptr);
            ASSERT_EQ(b.id == 1 || c.skin, texture != nullptr) << b.id;
            if (!texture)
                continue;
            uint32_t levels = 0;
            EXPECT_EQ(b.format, Testing::TextureFormat(texture, &levels, nullptr));
            // Blit textures must have the complete chain for their size, not just the top level.
            EXPECT_EQ(GrImageCalcLevels({b.width / s, b.height / s}), levels);
            HGrTexture copy = GrTextureCreateEmpty(b.format, {b.width / s, b.height / s}, 0, 0);
            GrTextureCopy(texture, {0, 0}, copy, 0);  // gives it pixels, so its size shows
            EXPECT_EQ(b.width / s, Dims(texture).x);
            GrTextureClose(copy);
            GrTextureClose(texture);
        }
        // Without a map, the default cube texture file.
        HGrTexture cube = nullptr;
        ModelGetTexture(model, 4, &cube, nullptr);
        EXPECT_NE(nullptr, cube);
        HandleCloseSafe(reinterpret_cast<HandleRec*>(cube));
        ModelClose(model);
    }
    // Only resolutions 0 and 1 have an entry in the scale table, so 2 is the first value refused.
    EXPECT_ASSERT(CompositeCreateBlitTexture(0, 2, 0), "resolution < arrsize(s_scaleR)");
}

// A component of profession 1, sex 0 whose rectangles on the skin blit are whole blocks at both
// resolutions.
uint32_t AlignedComponent() {
    // A multiple of 8 at full resolution is a multiple of 4, a block edge, at half. An edge at 24
    // becomes 12, the start of a block; one at 12 becomes 6, which cuts through a block and would
    // rule out an exact comparison.
    for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
        uint32_t count = 0;
        const ConstCompositeRect* rects = ConstCompositeGetTexture(1, 0, 0, c, &count);
        // A component without rectangles would pass the loop untested, so it is turned down from
        // the start.
        bool aligned = count > 0;
        for (uint32_t i = 0; i < count; ++i)
            aligned = aligned && !(rects[i].x0 % 8) && !(rects[i].y0 % 8) && !(rects[i].x1 % 8) &&
                      !(rects[i].y1 % 8);
        if (aligned)
            return c;
    }
    // Means that none was found. Callers must check for it before they use the result as an index.
    return COMPOSITE_COMPONENTS;
}

// The smallest box around all the rectangles, in texels of the blit at scale s. A source texture
// is laid out from this box's corner, so a rectangle's source position is its blit position minus
// x0, y0.
ImgRect Bounds(const ConstCompositeRect* rects, uint32_t count, uint32_t s) {
    // Starts inside out at the full size of blit 0, so the first rectangle sets all four sides.
    // With a count of 0 the box stays inside out, so callers need at least one rectangle.
    ImgRect b{512, 256, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        b.x0 = std::min(b.x0, rects[i].x0);
        b.y0 = std::min(b.y0, rects[i].y0);
        b.x1 = std::max(b.x1, rects[i].x1);
        b.y1 = std::max(b.y1, rects[i].y1);
    }
    // The division comes last, on full-resolution numbers. It is exact for the rectangles
    // AlignedComponent picks, all of whose edges are multiples of 8.
    return {b.x0 / s, b.y0 / s, b.x1 / s, b.y1 / s};
}

TEST_F(CompositeTextureTest, PlainBlitsCopyTheSourceIntoEveryRectangleAtBothResolutions) {
    PutSkeleton();
    const uint32_t component = AlignedComponent();
    ASSERT_LT(component, COMPOSITE_COMPONENTS);
    uint32_t count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetTexture(1, 0, 0, component, &count);
    for (uint32_t resolution = 0; resolution < 2; ++resolution) {
        SCOPED_TRACE(resolution);
        const uint32_t s = resolution + 1;
        const ImgRect b = Bounds(rects, count, s);
        // Rounding up to a power of two gives a valid texture size that still holds the whole box:
        // a box 96 wide gets a source 128 wide.
        const Coord2u dims{std::bit_ceil(b.x1 - b.x0), std::bit_ceil(b.y1 - b.y0)};
        const std::string dds = Dds(resolution, dims.x, dims.y, "dxt1");
        // The file is made at the size of the scaled box, so both rounds load it with flags 0 and
        // neither asks for a half-size companion.
        m_archive.Put(0x4000 + resolution, dds);
        HGrTexture source = Loaded(CompositeCacheGetTexture(0x4000 + resolution, 0, nullptr));
        HModel model = CompositeCreateSkeletonModel(SKELETON_ID, resolution, Vec3{0, 0, 0}, 0);
        Composite::ITextureBlitPlain(model, source, 1, 0, 0, component, resolution, 0);
        HGrTexture blit = nullptr;
        ModelGetTexture(model, 0, &blit, nullptr);
        const Rgba got = CompositeTesting::Pixels(blit);
        ASSERT_EQ(512 / s, got.width);
        const Rgba src = DecodeDds(dds, GR_FORMAT_DXT1, dims);
        // Where no rectangle lands, the empty texture's zero blocks: opaque black.
        std::vector<bool> covered(size_t(got.width) * got.height);
        // Mismatches are counted and checked once, so a broken blit gives one failure and not one
        // for every texel.
        uint32_t mismatches = 0;
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t y = rects[i].y0 / s; y < rects[i].y1 / s; ++y)
                for (uint32_t x = rects[i].x0 / s; x < rects[i].x1 / s; ++x) {
                    covered[size_t(y) * got.width + x] = true;
                    // The source is read relative to the box's corner, not the rectangle's, so
                    // that several rectangles of one component share one source. All four channels
                    // must match exactly, which whole copied blocks allow.
                    mismatches += memcmp(got.At(x, y), src.At(x - b.x0, y - b.y0), 4) != 0;
                }
        const uint8_t black[4] = {0, 0, 0, 255};
        for (uint32_t y = 0; y < got.height; ++y)
            for (uint32_t x = 0; x < got.width; ++x)
                if (!covered[size_t(y) * got.width + x])
                    mismatches += memcmp(got.At(x, y), black, 4) != 0;
        EXPECT_EQ(0u, mismatches);
        GrTextureClose(blit);
        GrTextureClose(source);
        ModelClose(model);
    }
}

// Every profession the local server serves is painted, for both sexes, from one square skin and its
// half-size companion. Each component's rectangles, at both resolutions and on both blits, start
// inside that skin measured from the component's corner, so that no blit of a character's parts is
// lost: one rectangle outside would copy nothing and say so in the log.
TEST_F(CompositeTextureTest, EveryServedProfessionsLayoutTakesItsSkinWithoutALostRectangle) {
    PutSkeleton();
    constexpr uint32_t SKIN_ID = 0x4100;
    m_archive.Put(SKIN_ID,
                  Dds(0, ConstPlaceholders::SERVED_SKIN_SIDE, ConstPlaceholders::SERVED_SKIN_SIDE, "dxt1"));
    m_archive.Put(SKIN_ID + 1, Dds(1, ConstPlaceholders::SERVED_SKIN_COMPANION_SIDE,
                                   ConstPlaceholders::SERVED_SKIN_COMPANION_SIDE, "dxt1"));
    uint32_t rectangles = 0;
    for (uint32_t resolution = 0; resolution < 2; ++resolution) {
        // At half resolution the same id is asked for with the half flag, which leads the cache to
        // the companion at SKIN_ID + 1.
        HGrTexture source =
            Loaded(CompositeCacheGetTexture(SKIN_ID, resolution ? COMPOSITE_CACHE_HALF : 0, nullptr));
        // One model takes the blits of every profession and sex in turn. They paint over one
        // another, which does no harm because only refused rectangles are looked for, not the
        // picture.
        HModel model = CompositeCreateSkeletonModel(SKELETON_ID, resolution, Vec3{0, 0, 0}, 0);
        for (uint32_t profession = ConstPlaceholders::FIRST_SERVED_PROFESSION; profession < CHAR_PROFESSIONS;
             ++profession)
            for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
                for (uint32_t blitId = 0; blitId < 2; ++blitId)
                    for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
                        uint32_t count = 0;
                        // Called only for its count, which later proves that the loops had
                        // something to paint.
                        ConstCompositeGetTexture(profession, sex, blitId, component, &count);
                        rectangles += count;
                        Composite::ITextureBlitPlain(model, source, profession, sex, blitId, component,
                                                     resolution, blitId == 0 ? 1 : 0);
                    }
        for (uint32_t blitId = 0; blitId < 2; ++blitId) {
            HGrTexture blit = nullptr;
            ModelGetTexture(model, blitId, &blit, nullptr);
            EXPECT_FALSE(CompositeTesting::Pixels(blit).texels.empty()) << "blit " << blitId;
            GrTextureClose(blit);
        }
        GrTextureClose(source);
        ModelClose(model);
    }
    // Guards against an empty layout table, with which the log check below would pass without
    // having tested a thing.
    EXPECT_LT(0u, rectangles);
    for (const Testing::LogLine& line : m_log.Lines())
        EXPECT_EQ(std::string::npos, line.text.find("ProcessBlt")) << line.text;
}

// Mean absolute difference of the colour channels over the texels a predicate picks.
template <class Pick>
double MeanDiff(const Rgba& a, uint32_t ax, uint32_t ay, const Rgba& b, uint32_t w, uint32_t h, Pick pick) {
    double sum = 0;
    uint32_t n = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (!pick(x, y))
                continue;
            for (uint32_t c = 0; c < 3; ++c)
                sum += std::abs(int(a.At(ax + x, ay + y)[c]) - int(b.At(x, y)[c]));
            n += 3;
        }
    // When nothing is picked the result is 0 and not a division by zero. An upper limit then holds
    // trivially, so the predicate should pick some texels for the check to mean something.
    return n ? sum / n : 0;
}

TEST_F(CompositeTextureTest, DyedBlitsChangeOnlyTheMaskedTexels) {
    PutSkeleton();
    const uint32_t component = AlignedComponent();
    ASSERT_LT(component, COMPOSITE_COMPONENTS);
    uint32_t count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetTexture(1, 0, 0, component, &count);
    const ImgRect b = Bounds(rects, count, 1);
    const Coord2u dims{std::bit_ceil(b.x1 - b.x0), std::bit_ceil(b.y1 - b.y0)};
    const std::string sourceDds = Dds(0, dims.x, dims.y, "dxt1"), maskDds = Dds(8, dims.x, dims.y, "dxt5");
    m_archive.Put(0x5000, sourceDds);
    m_archive.Put(0x5002, maskDds);
    HGrTexture source = Loaded(CompositeCacheGetTexture(0x5000, 0, nullptr));
    HGrTexture mask = Loaded(CompositeCacheGetTexture(0x5002, 0, nullptr));
    const CompositeDye dye(0.0f, 1.0f, 3.14159f, 1.0f, 1.0f);  // opposite hues
    // What the dye makes of the source, through the graphics core alone.
    HGrTexture dyedSource = GrTextureDuplicate(source);
    dye.Apply(dyedSource);
    const Rgba src = CompositeTesting::Pixels(source), dyed = CompositeTesting::Pixels(dyedSource);
    const Rgba holes = DecodeDds(maskDds, GR_FORMAT_DXT5, dims);
    // The first rectangle's texels, picked by the mask.
    const ConstCompositeRect& r = rects[0];
    // sx, sy is where the rectangle begins within the source, measured from the corner of the box
    // around all rectangles.
    const uint32_t w = r.x1 - r.x0, h = r.y1 - r.y0, sx = r.x0 - b.x0, sy = r.y0 - b.y0;
    // Only fully set and fully empty mask texels are judged. Those with alpha between 0 and 255
    // belong to neither group and are skipped.
    const auto inside = [&](uint32_t x, uint32_t y) { return holes.At(sx + x, sy + y)[3] == 255; };
    const auto outside = [&](uint32_t x, uint32_t y) { return holes.At(sx + x, sy + y)[3] == 0; };
    Rgba dyedPart, srcPart;  // the rectangle's part of each
    // Both parts are cut out row by row, so that MeanDiff can read them from 0, 0 while it reads
    // the blit at the rectangle's own position.
    for (Rgba* part : {&dyedPart, &srcPart}) {
        const Rgba& from = part == &dyedPart ? dyed : src;
        part->width = w;
        part->height = h;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                part->texels.insert(part->texels.end(), from.At(sx + x, sy + y), from.At(sx + x, sy + y) + 4);
    }
    // This distance between dyed and undyed sets the scale for the limits below. As it must exceed
    // 20, a limit of a quarter is above 5, and a result within it is clearly nearer to the one
    // picture than to the other.
    const double apart = MeanDiff(dyedPart, 0, 0, srcPart, w, h, [](uint32_t, uint32_t) { return true; });
    ASSERT_GT(apart, 20.0);  // the dye is plain to see

    for (const bool masked : {true, false}) {
        SCOPED_TRACE(masked);
        HModel model = CompositeCreateSkeletonModel(SKELETON_ID, 0, Vec3{0, 0, 0}, 0);
        Composite::ITextureBlit(model, source, 1, 0, 0, component, 0, 0, &dye, masked ? mask : nullptr);
        HGrTexture blit = nullptr;
        ModelGetTexture(model, 0, &blit, nullptr);
        const Rgba got = CompositeTesting::Pixels(blit);
        // Within the encoder's error of the dyed source where the mask is full, of the source where
        // it is empty; without a mask, dyed everywhere.
        const auto picked = [&](uint32_t x, uint32_t y) { return !masked || inside(x, y); };
        EXPECT_LT(MeanDiff(got, r.x0, r.y0, dyedPart, w, h, picked), apart / 4);
        if (masked) {
            EXPECT_LT(MeanDiff(got, r.x0, r.y0, srcPart, w, h, outside), apart / 4);
        }
        GrTextureClose(blit);
        ModelClose(model);
    }
    // A component without rectangles paints nothing, dyed and masked or not.
    uint32_t none = 0;
    // The comma makes the lookup fill count before count is tested, so the loop stops at the first
    // component with no rectangles on blit 1. The range is tested first, because the lookup must
    // not get an index past the last component.
    while (none < COMPOSITE_COMPONENTS && (ConstCompositeGetTexture(1, 0, 1, none, &count), count))
        ++none;
    if (none < COMPOSITE_COMPONENTS) {
        HModel model = CompositeCreateSkeletonModel(SKELETON_ID, 0, Vec3{0, 0, 0}, 0);
        Composite::ITextureBlit(model, source, 1, 0, 1, none, 0, 0, &dye, mask);
        HGrTexture blit = nullptr;
        ModelGetTexture(model, 1, &blit, nullptr);
        Coord2u untouched{0, 0};
        EXPECT_EQ(nullptr, Testing::TextureLevelBits(blit, 0, &untouched));  // never touched
        GrTextureClose(blit);
        ModelClose(model);
    }
    // A model without the blit texture: the dyed blit says so, the plain one is silent.
    HModel bare = CompositeCreateSkeletonModel(SKELETON_ID, 0, Vec3{0, 0, 0}, 1);
    Composite::ITextureBlitPlain(bare, source, 1, 0, 0, component, 0, 0);
    // Checked between the two calls, since the dyed blit after it writes the very text that must
    // be absent here.
    EXPECT_FALSE(m_log.Contains("ModelGetTexture()"));
    Composite::ITextureBlit(bare, source, 1, 0, 0, component, 0, 0, &dye, nullptr);
    EXPECT_TRUE(m_log.Contains("Composite::ITextureBlit(): ModelGetTexture() with blit id 0 failed"));
    // Each of these four calls has a single argument out of range, so the expected text identifies
    // the check that fired. They assert although the model lacks blit 0, so the ranges are checked
    // without depending on its texture.
    EXPECT_ASSERT(Composite::ITextureBlitPlain(bare, source, 11, 0, 0, 0, 0, 0),
                  "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERT(Composite::ITextureBlitPlain(bare, source, 1, 0, 6, 0, 0, 0),
                  "blitId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_ASSERT(Composite::ITextureBlit(bare, source, 1, 0, 0, 8, 0, 0, &dye, nullptr),
                  "component < COMPOSITE_COMPONENTS");
    EXPECT_ASSERT(Composite::ITextureBlit(bare, source, 1, 0, 0, 0, 2, 0, &dye, nullptr),
                  "resolution < arrsize(s_scaleR)");
    ModelClose(bare);
    for (HGrTexture texture : {source, mask, dyedSource})
        GrTextureClose(texture);
}

}  // namespace

// A component paints its skin source into blit 0 (flags 1) and its armour source into blit 1
// (flags 0), dyed through its masks when it has dyes: as the blits called directly do.
TEST_F(CompositeTextureTest, ComponentsPaintTheirSourcesIntoTheirBlits) {
    PutSkeleton();
    uint32_t component = 0, count0 = 0, count1 = 0;
    // Stops at the first component that paints on both blits. If there is none, the index ends at
    // COMPOSITE_COMPONENTS and the assertion after the loop fails.
    for (; component < COMPOSITE_COMPONENTS; ++component) {
        ConstCompositeGetTexture(1, 0, 0, component, &count0);
        ConstCompositeGetTexture(1, 0, 1, component, &count1);
        if (count0 && count1)
            break;
    }
    ASSERT_LT(component, COMPOSITE_COMPONENTS);  // one with rectangles on both blits
    m_archive.Put(0x6001, Dds(0, 256, 256, "dxt5"));
    m_archive.Put(0x6002, Dds(8, 256, 256, "dxt5"));
    m_archive.Put(0x6003, Dds(1, 256, 256, "dxt1"));
    m_archive.Put(0x6004, Dds(7, 256, 256, "dxt5"));
    Testing::CompositeDataWriter w;
    w.Add(0, 0, {});
    // The files after the geometry fill texture slots 0 to 3: the armour source, its mask, the
    // skin source and its mask.
    w.Add(3, 1, {0x10, 0x6001, 0x6002, 0x6003, 0x6004});
    Catalogue(w);
    for (const bool dyed : {false, true}) {
        SCOPED_TRACE(dyed);
        CompositeComponent part;
        part.Set(1, 0, 0, nullptr);
        // All four textures are loaded before any painting, so that both models are painted from
        // the same complete pixels. The handles remain the component's.
        for (HGrTexture texture : part.m_texture)
            Loaded(texture);
        if (dyed)
            part.SetDye(0.1f, 1.0f, 2.0f, 1.0f, 1.0f);
        HModel painted = CompositeCreateSkeletonModel(SKELETON_ID, 0, Vec3{0, 0, 0}, 0);
        HModel direct = CompositeCreateSkeletonModel(SKELETON_ID, 0, Vec3{0, 0, 0}, 0);
        part.Paint(painted, 1, 0, component, 0);
        if (dyed) {
            // The skin source goes with the second dye and the mask in slot 3, the armour source
            // with the first dye and the mask in slot 1. Exchanging the dyes or the masks would
            // show as a difference between the two models.
            Composite::ITextureBlit(direct, part.m_texture[2], 1, 0, 0, component, 0, 1, part.m_dye2,
                                    part.m_texture[3]);
            Composite::ITextureBlit(direct, part.m_texture[0], 1, 0, 1, component, 0, 0, part.m_dye1,
                                    part.m_texture[1]);
        } else {
            // Without dyes the masks play no part, and the sources are copied as they are.
            Composite::ITextureBlitPlain(direct, part.m_texture[2], 1, 0, 0, component, 0, 1);
            Composite::ITextureBlitPlain(direct, part.m_texture[0], 1, 0, 1, component, 0, 0);
        }
        for (uint32_t blit = 0; blit < 2; ++blit) {
            HGrTexture a = nullptr, b = nullptr;
            ModelGetTexture(painted, blit, &a, nullptr);
            ModelGetTexture(direct, blit, &b, nullptr);
            const CompositeTesting::Rgba got = CompositeTesting::Pixels(a);
            // Checked before the comparison, because two blits without pixels would also be equal.
            EXPECT_FALSE(got.texels.empty()) << blit;
            EXPECT_EQ(CompositeTesting::Pixels(b).texels, got.texels) << blit;
            GrTextureClose(a);
            GrTextureClose(b);
        }
        ModelClose(painted);
        ModelClose(direct);
    }
    CompositeComponent part;
    EXPECT_ASSERT(part.Paint(nullptr, 1, 0, 0, 0), "model");
}

class CompositeTabardTest : public CompositeTextureTest {
protected:
    void SetUp() override {
        // The base has to be set up first, since the files below go into its archive.
        CompositeTextureTest::SetUp();
        const uint32_t* shape = ConstGuildGetShapeFiles(0);
        m_cloth = shape[0];
        m_trim = shape[1];
        m_pattern = *ConstGuildGetPatternFileId(0);
        // Emblem 1 is used because an emblem value of 0 in a tabard stands for none.
        m_emblem = *ConstGuildGetEmblemFileId(1);
        // The cloth is required, while the trim, pattern and emblem may have no file. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_NE(0u, m_cloth);
        // Two levels are needed because at half resolution the cache drops the top one: 256x128
        // leaves 128x64.
        m_clothDds = Dds(0, 256, 128, "dxt5", 2);
        m_archive.Put(m_cloth, m_clothDds);
        for (uint32_t id : {m_trim, m_pattern})
            if (id)
                m_archive.Put(id, Dds(6, 256, 128, "dxt5", 2));
        if (m_emblem)
            m_archive.Put(m_emblem, Dds(8, 64, 64, "dxt5", 2));
    }
    // A cape painted into a new emblem texture, its pixels.
    CompositeTesting::Rgba Paint(uint32_t resolution, uint32_t teamColor, const CompositeTabard* tabard) {
        HGrTexture dest = CompositeCreateEmblemTexture(resolution);
        // Load every file the painter takes from the cache before it queues its work on them.
        for (uint32_t id : {m_cloth, m_trim, m_pattern, m_emblem})
            if (id)
                GrTextureClose(Loaded(CompositeCacheGetTexture(id, resolution ? 3 : 0, nullptr)));
        CompositePaintTabardTexture(dest, resolution, tabard, teamColor);
        CompositeTesting::Rgba pixels = CompositeTesting::Pixels(dest);
        GrTextureClose(dest);
        return pixels;
    }
    uint32_t m_cloth = 0, m_trim = 0, m_pattern = 0, m_emblem = 0;
    std::string m_clothDds;
};

TEST_F(CompositeTabardTest, ATeamColourAloneColoursShapeZerosCloth) {
    const CompositeTesting::Rgba got = Paint(0, 3, nullptr);
    HGrTexture cloth = Loaded(CompositeCacheGetTexture(m_cloth, 0, nullptr));
    // The colour is applied to a duplicate, which leaves the cached cloth unchanged for later use.
    HGrTexture expected = GrTextureDuplicate(cloth);
    const ConstColor* c = ConstColorGetInfo(3);
    GrTextureAdjustColor(expected, c->f0, c->f1, c->f2, c->f3, c->f4);
    EXPECT_EQ(CompositeTesting::Pixels(expected).texels, got.texels);
    GrTextureClose(expected);
    GrTextureClose(cloth);
    // With neither a team colour nor a tabard there is nothing to take a colour from, so the call
    // asserts.
    EXPECT_ASSERT(CompositePaintTabard(nullptr, 0, 0, nullptr), "teamColorId || tabard");
}

TEST_F(CompositeTabardTest, TheEmblemLandsRightOfTheMiddleAndUnknownTrimsAreLeftOut) {
    if (!m_emblem)
        GTEST_FAIL() << "emblem 1 has no file";
    for (uint32_t resolution = 0; resolution < 2; ++resolution) {
        SCOPED_TRACE(resolution);
        const uint32_t s = resolution + 1;
        // The last four values are the shape, pattern, emblem and trim. The two capes differ only
        // in the emblem, so a changed texel must come from it.
        CompositeTabard plain{0x11, 0x22, 0x33, 0, 0, 0, 0};
        CompositeTabard emblem = plain;
        emblem.emblem = 1;
        const CompositeTesting::Rgba without = Paint(resolution, 0, &plain),
                                     with = Paint(resolution, 0, &emblem);
        ASSERT_EQ(256 / s, with.width);
        // minX starts beyond the last column and maxX at the first, so the first changed texel
        // sets both.
        uint32_t minX = with.width, maxX = 0, changed = 0;
        for (uint32_t y = 0; y < with.height; ++y)
            for (uint32_t x = 0; x < with.width; ++x)
                if (memcmp(with.At(x, y), without.At(x, y), 4)) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    ++changed;
                }
        ASSERT_GT(changed, 0u);
        // The emblem's columns are 104 up to but not including 168 at full size, and 52 up to 84
        // at half.
        EXPECT_GE(minX, 104 / s);
        EXPECT_LT(maxX, (104 + 64) / s);
    }
    CompositeTabard trimmed{0x11, 0x22, 0x33, 0, 0, 0, 9};
    Paint(0, 0, &trimmed);
    // Trim 9 is a known one and must log nothing. It is painted before the unknown trim, whose
    // message would make this check fail.
    EXPECT_FALSE(m_log.Contains("trim"));
    trimmed.trim = 14;
    CompositeTabard untrimmed = trimmed;
    untrimmed.trim = 0;
    // An unknown trim gives the same pixels as no trim at all, so it costs the cape its trim but
    // not its cloth or pattern.
    EXPECT_EQ(Paint(0, 0, &untrimmed).texels, Paint(0, 0, &trimmed).texels);
    EXPECT_TRUE(m_log.Contains("Guild trim 14 is unknown"));
}

// The local server's cape files and emblems, as it serves them, paint every shape and pattern, trims
// and an emblem at both resolutions: no blit is refused or lost, a pattern's colour shows where its
// figure is and nowhere else, and a trim along the cape's sides and hem but not in its middle.
TEST_F(CompositeTextureTest, TheLocalServersCapeFilesPaintEveryShapePatternAndTrim) {
    const Coord2u dims = *ConstCompositeGetBlitDims(2);
    std::vector<uint32_t> files;
    const auto put = [&](uint32_t id, const std::string& bytes) {
        // A fatal assertion leaves only this lambda, so for a zero id nothing is stored or listed
        // and the test goes on, already failed.
        ASSERT_NE(0u, id);
        m_archive.Put(id, bytes);
        files.push_back(id);
    };
    for (uint32_t shape = 0; shape < ConstGuildGetShapeCount(); ++shape) {
        put(ConstGuildGetShapeFiles(shape)[0], VhServerModels::CapeClothFile(dims, shape));
        put(ConstGuildGetShapeFiles(shape)[1], VhServerModels::CapeTrimFile(dims, shape));
    }
    for (uint32_t pattern = 0; pattern < ConstGuildGetPatternCount(); ++pattern)
        put(*ConstGuildGetPatternFileId(pattern), VhServerModels::CapePatternFile(dims, pattern));
    constexpr uint32_t EMBLEM = 5;
    put(*ConstGuildGetEmblemFileId(EMBLEM), VhServerModels::Dxt5Dds(UiArt::EmblemFile(EMBLEM, 64)));

    for (uint32_t resolution = 0; resolution < 2; ++resolution) {
        // Repeated for each resolution, because a file is cached under its flags as well as its
        // id. All files must be loaded before a cape is painted from them.
        for (uint32_t id : files)
            GrTextureClose(Loaded(CompositeCacheGetTexture(id, resolution ? 3 : 0, nullptr)));
        const auto paint = [&](uint32_t teamColor, const CompositeTabard* tabard) {
            HGrTexture dest = CompositeCreateEmblemTexture(resolution);
            CompositePaintTabardTexture(dest, resolution, tabard, teamColor);
            CompositeTesting::Rgba pixels = CompositeTesting::Pixels(dest);
            GrTextureClose(dest);
            return pixels;
        };
        // Counts the texels whose colour differs within a box whose right and lower edges are
        // exclusive. Three bytes are compared, so a change in alpha alone does not count.
        const auto changed = [](const CompositeTesting::Rgba& a, const CompositeTesting::Rgba& b, uint32_t x0,
                                uint32_t y0, uint32_t x1, uint32_t y1) {
            uint32_t n = 0;
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x)
                    n += memcmp(a.At(x, y), b.At(x, y), 3) != 0;
            return n;
        };
        const uint32_t w = dims.x >> resolution, h = dims.y >> resolution;
        ASSERT_EQ(w, paint(3, nullptr).width);
        for (uint32_t pattern = 0; pattern < ConstGuildGetPatternCount(); ++pattern) {
            SCOPED_TRACE(testing::Message() << "resolution " << resolution << " pattern " << pattern);
            // Walks through the shapes again when the patterns outnumber them: with 3 shapes,
            // pattern 4 is painted on shape 1.
            const uint32_t shape = pattern % ConstGuildGetShapeCount();
            // Pattern colour equal to the cloth's and a far one: the difference is the figure.
            const CompositeTabard same{0x40, 0x40, 0xF0, shape, pattern, 0, 0};
            CompositeTabard other = same;
            other.patternColor = 0xAF;
            const uint32_t figure = changed(paint(0, &same), paint(0, &other), 0, 0, w, h);
            // At 256x128 the cape has 32768 texels, so the figure must cover more than 8192 and
            // fewer than 24576. An empty pattern fails the first limit and one that floods the
            // cape fails the second.
            EXPECT_GT(figure, w * h / 4);
            EXPECT_LT(figure, w * h * 3 / 4);
        }
        for (uint32_t shape = 0; shape < ConstGuildGetShapeCount(); ++shape) {
            SCOPED_TRACE(testing::Message() << "resolution " << resolution << " shape " << shape);
            const CompositeTabard plain{0x40, 0x40, 0xF0, shape, 0, 0, 0};
            CompositeTabard trimmed = plain, emblem = plain;
            // Gives trims 1 to 8 in turn and never 0, which means no trim; shape 8 would start
            // again at 1.
            trimmed.trim = 1 + shape % 8;
            emblem.emblem = EMBLEM;
            const CompositeTesting::Rgba without = paint(0, &plain), with = paint(0, &trimmed);
            // The box is one texel wide and h high, so a count of h means that every texel of the
            // left edge changed. The hem is tested in the same way with the bottom row.
            EXPECT_EQ(h, changed(without, with, 0, 0, 1, h)) << "the left side";
            EXPECT_EQ(w, changed(without, with, 0, h - 1, w, h)) << "the hem";
            // The middle half in each direction, at full size columns 64 to 191 and rows 32 to 95,
            // has to stay as it was.
            EXPECT_EQ(0u, changed(without, with, w / 4, h / 4, w * 3 / 4, h * 3 / 4)) << "the middle";
            // The emblem lands in its place, right of the middle.
            const uint32_t x = 104 >> resolution, side = 64 >> resolution;
            // An emblem need not fill its square, so an eighth of it is enough: more than 512 of
            // 4096 texels at full size, or 128 of 1024 at half.
            EXPECT_GT(changed(without, paint(0, &emblem), x, 0, x + side, side), side * side / 8);
            // The strip left of the emblem is compared over the cape's whole height, so an emblem
            // placed too far left fails here.
            EXPECT_EQ(0u, changed(without, paint(0, &emblem), 0, 0, x, h));
        }
    }
    for (const Testing::LogLine& line : m_log.Lines())
        EXPECT_EQ(std::string::npos, line.text.find("ProcessBlt")) << line.text;
}
