#include "Game/Ui/Game/Controls/GmCtlTextureCache.h"

#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> Order(const GmCtlTextureCache& cache) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < cache.Count(); ++i)
        ids.push_back(cache.FileIdAt(i));
    return ids;
}

TEST(GmCtlTextureCacheTest, PreloadTakesNoReferenceAndKeepsTheOrder) {
    Testing::GrRecorder recorder;
    GmCtlTextureCache cache;
    cache.Preload(10);
    cache.Preload(11);
    cache.Preload(10);
    EXPECT_EQ(Order(cache), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(cache.ReferenceCount(10), 0u);
    HGrTexture texture = nullptr;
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
            cache.GetTexture(1, &texture);
            GrTextureClose(texture);
        }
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
        cache.Trim(100);
        EXPECT_EQ(cache.Count(), 100u);
        for (uint32_t i = 0; i < cache.Count(); ++i) {
            const uint32_t id = cache.FileIdAt(i);
            for (uint32_t n = cache.ReferenceCount(id); n; --n)
                cache.Release(id);
        }
    }
}

TEST(GmCtlTextureCacheTest, AnOverrideConvertsOnlyRecordsMadeAfterIt) {
    Testing::GrRecorder recorder;
    GmCtlTextureCache cache;
    cache.AddReference(1, nullptr);
    const GmCtlTextureFormat dxt1{15, 64, 64};
    cache.SetFormat(&dxt1);
    cache.AddReference(2, nullptr);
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

TEST(GmCtlTextureCacheTest, MisuseAsserts) {
    Testing::GrRecorder recorder;
    HGrTexture texture = nullptr;
    {
        GmCtlTextureCache cache;
        EXPECT_ASSERT(cache.Release(5), "textureRecord");
        EXPECT_ASSERT(cache.GetTexture(5, &texture), "textureRecord");
        cache.Preload(5);
        EXPECT_ASSERT(cache.GetTexture(5, &texture), "textureRecord->GetReferenceCount()");
        EXPECT_ASSERT(cache.Release(5), "m_referenceCount");
        cache.AddReference(5, nullptr);
        EXPECT_ASSERT(cache.GetTexture(5, nullptr), "texture");
        cache.Release(5);
    }
}

}  // namespace
