/*
 * Drives a texture cache keyed by file id through its public calls and reads the outcome back
 * through Count, FileIdAt and ReferenceCount. Short fixed sequences each pin down one behaviour,
 * and a long random run is compared with a plain vector that models the same rules. Two further
 * tests look at format overrides, first through texture flags and then through the encoded bytes,
 * and the last one provokes the asserts. A texture handle obtained from the cache is closed with
 * GrTextureClose, separately from the record's reference, which Release gives back.
 */
#include "Game/Ui/Game/Controls/GmCtlTextureCache.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/GrProbe.h"
#include "Testing/GrRecorder.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Lists the file ids by index, so the least recently used record comes first and the newest last.
// It reads only Count and FileIdAt and leaves the order it reports undisturbed.
std::vector<uint32_t> Order(const GmCtlTextureCache& cache) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < cache.Count(); ++i)
        ids.push_back(cache.FileIdAt(i));
    return ids;
}

TEST(GmCtlTextureCacheTest, PreloadTakesNoReferenceAndKeepsTheOrder) {
    // Declared before the cache, so it is destroyed after it and is still there while the cache's
    // destructor runs.
    Testing::GrRecorder recorder;
    GmCtlTextureCache cache;
    cache.Preload(10);
    cache.Preload(11);
    // The repeated preload must neither add a second record nor move 10 behind 11.
    cache.Preload(10);
    EXPECT_EQ(Order(cache), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(cache.ReferenceCount(10), 0u);
    HGrTexture texture = nullptr;
    // One call counts a reference and hands out a texture, so it is undone in two steps:
    // GrTextureClose for the handle, Release for the count.
    cache.AddReference(10, &texture);
    ASSERT_NE(texture, nullptr);
    GrTextureClose(texture);
    EXPECT_EQ(Order(cache), (std::vector<uint32_t>{11, 10}));
    EXPECT_EQ(cache.ReferenceCount(10), 1u);
    cache.Release(10);
    EXPECT_EQ(cache.Count(), 2u);  // released records stay for reuse
}

TEST(GmCtlTextureCacheTest, TrimFreesTheLeastRecentlyUsedUnreferencedRecords) {
    Testing::GrRecorder recorder;
    struct Case {
        uint32_t referencedEvery;  // every nth record is referenced (0: none)
        uint32_t firstKept;        // the oldest unreferenced record that survives
    };
    // 130 records of which 40 referenced (ids 0, 3, ... are), or none referenced.
    for (const bool someHeld : {true, false}) {
        GmCtlTextureCache cache;
        uint32_t held = 0;
        for (uint32_t id = 1; id <= 130; ++id) {
            // Picks ids 1, 4, 7 and so on up to 118, which makes 40 referenced records and leaves
            // 90 that a trim may free.
            if (someHeld && held < 40 && id % 3 == 1) {
                cache.AddReference(id, nullptr);
                ++held;
            } else {
                cache.Preload(id);
            }
        }
        // Using a record makes it the newest: the trim frees it last.
        HGrTexture texture = nullptr;
        if (someHeld) {
            // Id 1 was added first and would stay at the front. Asking for its texture moves it
            // behind 130, which the check on the last id below relies on.
            cache.GetTexture(1, &texture);
            GrTextureClose(texture);
        }
        // 130 records against a limit of 100 means 30 must go. With 40 referenced, they all come
        // from the other 90, so the referenced count is still 40 afterwards.
        cache.Trim(100);
        EXPECT_EQ(cache.Count(), 100u);
        uint32_t referenced = 0;
        for (uint32_t i = 0; i < cache.Count(); ++i)
            referenced += cache.ReferenceCount(cache.FileIdAt(i)) ? 1 : 0;
        EXPECT_EQ(referenced, someHeld ? 40u : 0u);
        // The 30 oldest unreferenced are gone: without references those are ids 1..30.
        if (!someHeld)
            EXPECT_EQ(cache.FileIdAt(0), 31u);
        else
            EXPECT_EQ(Order(cache).back(), 1u);
        // The cache is already at the limit, so a second trim must free nothing.
        cache.Trim(100);
        EXPECT_EQ(cache.Count(), 100u);
        // Walking by index while releasing works because a release neither removes nor moves a
        // record.
        for (uint32_t i = 0; i < cache.Count(); ++i) {
            const uint32_t id = cache.FileIdAt(i);
            for (uint32_t n = cache.ReferenceCount(id); n; --n)
                cache.Release(id);
        }
    }
}

// The rule the cache keeps, written as a plain list: a use (a reference or a texture asked for)
// makes a record the newest, a preload adds a missing record as the newest and leaves an existing
// one in place, a release changes only the count, and a trim frees unreferenced records from the
// oldest on. A long mixed run over a few hundred icons leaves the cache in the list's order, with
// the list's counts, after every step.
TEST(GmCtlTextureCacheTest, AMixedRunKeepsTheUseOrderOfAPlainList) {
    Testing::GrRecorder recorder;
    struct Entry {
        uint32_t fileId;
        uint32_t references;
    };
    std::vector<Entry> plain;  // oldest first
    auto at = [&](uint32_t id) {
        return std::find_if(plain.begin(), plain.end(), [id](const Entry& e) { return e.fileId == id; });
    };
    // Model of a use: moves the entry to the back, or creates it there with no references. The
    // returned pointer is good only until the vector next changes.
    auto use = [&](uint32_t id) {
        auto found = at(id);
        // Copied before the erase, which invalidates the iterator.
        Entry entry = found == plain.end() ? Entry{id, 0} : *found;
        if (found != plain.end())
            plain.erase(found);
        plain.push_back(entry);
        return &plain.back();
    };
    GmCtlTextureCache cache;
    CRandom random(188);
    for (uint32_t step = 0; step < 4000; ++step) {
        const uint32_t id = 100 + random.Unsigned() % 300;
        const auto found = at(id);
        // GetTexture and Release assert on a missing or unreferenced record, so the steps below
        // call them only when this is true. The end check comes first because end() must not be
        // dereferenced.
        const bool held = found != plain.end() && found->references;
        switch (random.Unsigned() % 6) {
            case 0:
            case 1:
                cache.AddReference(id, nullptr);
                ++use(id)->references;
                break;
            case 2:
                if (held) {
                    HGrTexture texture = nullptr;
                    cache.GetTexture(id, &texture);
                    GrTextureClose(texture);
                    use(id);
                }
                break;
            case 3:
                if (held) {
                    cache.Release(id);
                    // The iterator found before the switch is still valid here, since nothing has
                    // changed the vector in this step.
                    --found->references;
                }
                break;
            case 4:
                cache.Preload(id);
                if (found == plain.end())
                    plain.push_back({id, 0});
                break;
            default: {
                // The limit ranges from 50 to 249, while ids range over 300 values, so some trims
                // have work to do and others none.
                const uint32_t most = 50 + random.Unsigned() % 200;
                cache.Trim(most);
                // Erasing yields the next entry, so the walk advances either way. It stops once
                // the size fits or the end is reached: with a limit of 50 and 60 referenced
                // entries, all 60 stay.
                for (auto e = plain.begin(); e != plain.end() && plain.size() > most;)
                    e = e->references ? e + 1 : plain.erase(e);
                break;
            }
        }
        ASSERT_EQ(cache.Count(), plain.size()) << "step " << step;
        // The size is compared at every step, the full order and the counts at steps 0, 97, 194
        // and so on, and at the last step, 3999.
        if (step % 97 == 0 || step + 1 == 4000) {
            std::vector<uint32_t> ids;
            for (const Entry& e : plain)
                ids.push_back(e.fileId);
            ASSERT_EQ(Order(cache), ids) << "step " << step;
            for (const Entry& e : plain)
                ASSERT_EQ(cache.ReferenceCount(e.fileId), e.references) << "step " << step;
        }
    }
    for (const Entry& e : plain)
        for (uint32_t n = e.references; n; --n)
            cache.Release(e.fileId);
}

TEST(GmCtlTextureCacheTest, AnOverrideConvertsOnlyRecordsMadeAfterIt) {
    Testing::GrRecorder recorder;
    GmCtlTextureCache cache;
    cache.AddReference(1, nullptr);
    const GmCtlTextureFormat dxt1{15, 64, 64};
    cache.SetFormat(&dxt1);
    cache.AddReference(2, nullptr);
    // Null ends the override. Record 2 must keep its converted texture although it is fetched only
    // after this.
    cache.SetFormat(nullptr);
    cache.AddReference(3, nullptr);
    HGrTexture textures[3];
    for (uint32_t id = 1; id <= 3; ++id)
        cache.GetTexture(id, &textures[id - 1]);
    EXPECT_NE(Testing::GrTextureDataFlags(textures[0]), Testing::GrTextureDataFlags(textures[1]));
    EXPECT_EQ(Testing::GrTextureDataFlags(textures[0]), Testing::GrTextureDataFlags(textures[2]));
    for (uint32_t id = 1; id <= 3; ++id) {
        GrTextureClose(textures[id - 1]);
        cache.Release(id);
    }
}

// The override's conversion runs the image library's block encoder: each 4 x 4 block of the
// converted icon is what the encoder makes of the icon's own pixels.
TEST(GmCtlTextureCacheTest, AnOverrideEncodesTheIconsBlocksAsTheDxt1EncoderDoes) {
    Testing::GrRecorder recorder;
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    constexpr uint32_t ICON = 0x2F0101;
    archive.Put(ICON, UiArt::IconFile(ICON, 64));
    char16_t path[4];
    MakeArchiveFileStreamPath(ICON, 0, path);
    const HGrTexture plain = GrTextureCreateFromFile(path, 0x30);
    ASSERT_TRUE(Testing::TextureLoadNow(plain));
    Coord2u dims{0, 0};
    const uint8_t* argb = Testing::TextureLevelBits(plain, 0, &dims);
    ASSERT_TRUE(argb);
    // The pixel arithmetic below assumes four bytes per pixel and rows of 64 pixels, so both are
    // required before any block is read.
    ASSERT_EQ(GR_FORMAT_ARGB_8888, Testing::TextureFormat(plain, nullptr, nullptr));
    ASSERT_EQ(64u, dims.x);

    GmCtlTextureCache cache;
    const GmCtlTextureFormat dxt1{GR_FORMAT_DXT1, 64, 64};
    cache.SetFormat(&dxt1);
    HGrTexture converted = nullptr;
    cache.AddReference(ICON, &converted);
    ASSERT_TRUE(converted);
    EXPECT_EQ(GR_FORMAT_DXT1, Testing::TextureFormat(converted, nullptr, nullptr));
    Coord2u blockDims{0, 0};
    const uint8_t* blocks = Testing::TextureLevelBits(converted, 0, &blockDims);
    ASSERT_TRUE(blocks);
    ASSERT_EQ(64u, blockDims.x);
    uint32_t differing = 0, twoColour = 0;
    for (uint32_t by = 0; by < 16; ++by) {
        for (uint32_t bx = 0; bx < 16; ++bx) {
            uint32_t pixels[16];
            // Gathers one block row by row. For by 2, bx 1 and i 6 the pixel is in row 9, column
            // 6, at byte (9 * 64 + 6) * 4 = 2328; memcpy avoids reading a uint32_t through a byte
            // pointer.
            for (uint32_t i = 0; i < 16; ++i)
                std::memcpy(&pixels[i], argb + ((by * 4 + i / 4) * 64 + bx * 4 + i % 4) * 4, 4);
            // Compares the top left corner with the top right and bottom left ones. A nonzero
            // total shows that the match was not reached on flat blocks alone.
            twoColour += pixels[0] != pixels[3] || pixels[0] != pixels[12];
            uint32_t words[4], count = 0;
            ImgDxtEncodeBlock(words, &count, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            // Two words are the 8 bytes of a DXT1 block, the size used for the comparison and for
            // the offset: block (1, 2) starts at (2 * 16 + 1) * 8 = 264.
            ASSERT_EQ(2u, count);
            differing += std::memcmp(words, blocks + (by * 16 + bx) * 8, 8) != 0;
        }
    }
    EXPECT_EQ(0u, differing);
    EXPECT_LT(0u, twoColour) << "the icon's band crosses blocks";
    GrTextureClose(converted);
    GrTextureClose(plain);
    cache.Release(ICON);
}

TEST(GmCtlTextureCacheTest, MisuseAsserts) {
    Testing::GrRecorder recorder;
    HGrTexture texture = nullptr;
    {
        GmCtlTextureCache cache;
        // With no record for the id, both calls fail on the record itself. After the preload the
        // record exists, and they fail on its zero count instead.
        EXPECT_ASSERT(cache.Release(5), "textureRecord");
        EXPECT_ASSERT(cache.GetTexture(5, &texture), "textureRecord");
        cache.Preload(5);
        EXPECT_ASSERT(cache.GetTexture(5, &texture), "textureRecord->GetReferenceCount()");
        EXPECT_ASSERT(cache.Release(5), "m_referenceCount");
        cache.AddReference(5, nullptr);
        // AddReference accepts a null texture pointer, but GetTexture asserts on one even when the
        // record is referenced.
        EXPECT_ASSERT(cache.GetTexture(5, nullptr), "texture");
        cache.Release(5);
    }
}

}  // namespace
