/*
 * Drives the chunk table of the map picture through a fake loader. The visible rectangle sets a
 * window of chunks and creates their entries; updates then decode ready files, build models, fade
 * them in and drop entries left untouched. The loader's handles pass from file to texture to
 * model, and its live sets show whether the table gives back what it took. Time advances by the
 * seconds passed to Update, so the order and size of those calls decide each result.
 */
#include "Game/Ui/Game/Map/GmMapChunks.h"
#include "Testing/Testing.h"

#include <map>
#include <set>

namespace {

// Files, textures and models as numbers; what is open and alive is counted so that leaks show.
class FakeLoader : public GmMapChunkLoader {
public:
    // Chunks listed here fail at one stage: no file to open, a decode that gives 0, or a file that
    // stays unready until the entry is removed.
    std::set<std::pair<uint32_t, uint32_t>> noImage, corrupt, notReady;
    bool acceptMaterial = true;
    uint32_t decodes = 0, validations = 0;
    std::set<uint64_t> openFiles, liveTextures, liveModels;
    std::map<uint64_t, std::pair<uint32_t, uint32_t>> fileChunk;

    uint64_t Open(uint32_t x, uint32_t y) override {
        if (noImage.count({x, y}))
            return 0;
        // One counter numbers files, textures and models, so a handle passed to the wrong release
        // call is not found in its set. Counting starts at 1, which leaves 0 to mean failure.
        const uint64_t f = ++m_next;
        openFiles.insert(f);
        fileChunk[f] = {x, y};
        return f;
    }
    bool Ready(uint64_t file) override { return !notReady.count(fileChunk.at(file)); }
    uint64_t Decode(uint64_t file) override {
        ++decodes;
        if (corrupt.count(fileChunk.at(file)))
            return 0;
        const uint64_t t = ++m_next;
        liveTextures.insert(t);
        return t;
    }
    bool ValidateMaterial(uint64_t) override {
        ++validations;
        return acceptMaterial;
    }
    uint64_t MakeModel(uint64_t texture, uint32_t, uint32_t) override {
        // The model takes over the texture, so the table must not release that texture afterwards.
        liveTextures.erase(texture);
        const uint64_t m = ++m_next;
        liveModels.insert(m);
        return m;
    }
    // Erasing must find the handle, so closing a file twice fails the test at once.
    void Close(uint64_t file) override { EXPECT_EQ(1u, openFiles.erase(file)); }
    void ReleaseTexture(uint64_t texture) override { EXPECT_EQ(1u, liveTextures.erase(texture)); }
    void ReleaseModel(uint64_t model) override { EXPECT_EQ(1u, liveModels.erase(model)); }

private:
    uint64_t m_next = 0;
};

// The opacity is that of the first chunk visited; with nothing drawn, the caller's value stays as
// it was.
uint32_t Drawn(const GmMapChunkTable& table, float* firstOpacity = nullptr) {
    uint32_t n = 0;
    table.ForDrawn([&](const GmMapChunk&, float opacity) {
        if (!n++ && firstOpacity)
            *firstOpacity = opacity;
    });
    return n;
}

TEST(GmMapChunks, WindowSize) {
    FakeLoader loader;
    GmMapChunkTable table(&loader, 8, 8);
    // Chunks are 512 pixels wide, and the window has one more than the size needs, since a view
    // can start inside a chunk: 1024 / 512 + 1 = 3 across, and 500 rounds up to 1, + 1 = 2 down.
    // At 1024.02 the width rounds up to 3, + 1 = 4.
    struct Case {
        Rect v;
        uint32_t cx, cy;
        int64_t x, y;
        uint32_t created;
    } cases[] = {
        {{100, 200, 1124, 700}, 3, 2, 0, 0, 6},
        {{100, 200, 1124.005f, 700}, 3, 2, 0, 0, 6},  // within 0.01: the window keeps its size
        {{100, 200, 1124.02f, 700}, 4, 2, 0, 0, 8},
        {{-10, -600, 1014.02f, -100}, 4, 2, -1, -2, 8},  // outside the picture: nothing new
        {{3600, 3600, 4624.02f, 4100}, 4, 2, 7, 7, 9},
        {{NAN, 0, 10, 10}, 4, 2, 7, 7, 9},  // ignored
    };
    // The cases share one table and no Update runs, so entries pile up: 6, then 2 for the fourth
    // column, then just (7, 7), the one chunk of that window inside the 8 x 8 picture.
    for (const Case& c : cases) {
        table.SetVisibleRect(c.v);
        EXPECT_EQ(c.cx, table.WindowCX()) << c.v.x1;
        EXPECT_EQ(c.cy, table.WindowCY()) << c.v.x1;
        EXPECT_EQ(c.x, table.WindowX()) << c.v.x0;
        EXPECT_EQ(c.y, table.WindowY()) << c.v.y0;
        EXPECT_EQ(c.created, table.Count()) << c.v.x0;
    }
}

TEST(GmMapChunks, OneDecodePerUpdateThenFadeIn) {
    FakeLoader loader;
    loader.notReady = {{0, 0}};
    GmMapChunkTable table(&loader, 8, 8);
    table.SetVisibleRect({0, 0, 10, 10});  // window 2 x 2
    ASSERT_EQ(4u, table.Count());
    table.Update(0);
    EXPECT_EQ(1u, loader.decodes);  // (0, 0) is not ready: (1, 0) is the first to finish
    EXPECT_EQ(nullptr, (void*)table.Find(0, 0)->model);
    EXPECT_NE(0u, table.Find(1, 0)->model);
    float opacity = -1;
    EXPECT_EQ(1u, Drawn(table, &opacity));
    EXPECT_FLOAT_EQ(0.0f, opacity);
    table.Update(0.125f);
    EXPECT_EQ(2u, loader.decodes);
    EXPECT_EQ(2u, Drawn(table, &opacity));
    EXPECT_FLOAT_EQ(0.5f, opacity);  // 1 - 4 x 0.125 left
    table.Update(0.125f);
    table.Update(0.125f);
    loader.notReady.clear();
    // The chunk at (0, 0) decodes and fades within this same update, so it already stands at 4 x
    // 0.125 = 0.5. It is also visited first, although it loaded last.
    table.Update(0.125f);
    EXPECT_EQ(4u, Drawn(table, &opacity));
    EXPECT_FLOAT_EQ(0.5f, opacity);
    table.Update(0.125f);
    EXPECT_EQ(4u, loader.decodes);
    EXPECT_EQ(4u, Drawn(table, &opacity));
    EXPECT_FLOAT_EQ(1.0f, opacity);
    // The material is checked on the first decode, and the answer serves the three later ones.
    EXPECT_EQ(1u, loader.validations);
    EXPECT_EQ(2u, table.MaterialFlags());
}

TEST(GmMapChunks, RejectedMaterialStopsPagingForGood) {
    FakeLoader loader;
    loader.acceptMaterial = false;
    GmMapChunkTable table(&loader, 8, 8);
    table.SetVisibleRect({0, 0, 10, 10});
    table.Update(0);
    EXPECT_EQ(0u, table.MaterialFlags());
    // The texture was decoded before the material was refused, so no model took it over and the
    // table itself has to release it.
    EXPECT_TRUE(loader.liveTextures.empty());
    for (int i = 0; i < 5; ++i)
        table.Update(0.5f);
    EXPECT_EQ(1u, loader.decodes);
    EXPECT_EQ(0u, Drawn(table));
    table.SetVisibleRect({2048, 2048, 2058, 2058});
    EXPECT_EQ(4u, table.Count());  // nothing new is created
    // Eviction still runs after paging has stopped, which is what closes the files opened earlier.
    table.Update(10);
    EXPECT_EQ(0u, table.Count());
    EXPECT_TRUE(loader.openFiles.empty());
}

TEST(GmMapChunks, CorruptAndMissingImagesAndEviction) {
    FakeLoader loader;
    loader.corrupt = {{0, 0}};
    loader.noImage = {{1, 0}};
    GmMapChunkTable table(&loader, 8, 8);
    table.SetVisibleRect({0, 0, 10, 10});
    for (int i = 0; i < 6; ++i)
        table.Update(0.5f);
    EXPECT_EQ(3u, loader.decodes);  // the corrupt one tried once, the missing one never
    EXPECT_EQ(4u, table.Count());
    EXPECT_EQ(0u, table.Find(0, 0)->model);
    // The file is closed after the failed decode, but the entry stays, so the chunk is not opened
    // and tried again while in view.
    EXPECT_EQ(0u, table.Find(0, 0)->file);
    EXPECT_EQ(0u, table.Find(1, 0)->model);
    EXPECT_EQ(2u, Drawn(table));

    // Moved away: the old chunks go 10 s after their last touch, not before.
    table.SetVisibleRect({2048, 2048, 2058, 2058});
    const float touched = table.Clock();
    table.Update(5);
    table.Update(4.75f);
    EXPECT_NE(nullptr, table.Find(0, 0));
    // 5 + 4.75 = 9.75 seconds leave the old chunks in place; the remaining 0.25 brings the age to
    // exactly 10, which is enough to drop them.
    table.Update(10 - (table.Clock() - touched));
    EXPECT_EQ(nullptr, table.Find(0, 0));
    EXPECT_EQ(4u, table.Count());
    uint32_t models = 0;
    table.ForLoaded(0, 0, 8, 8, [&](const GmMapChunk&) { ++models; });
    // A live model that no entry holds would be a leak left by eviction.
    EXPECT_EQ(models, loader.liveModels.size());
}

TEST(GmMapChunks, DestructionReleasesEverything) {
    FakeLoader loader;
    loader.notReady = {{1, 1}};
    {
        // The table keeps a pointer to the loader, so the loader is declared outside this block
        // and outlives it.
        GmMapChunkTable table(&loader, 8, 8);
        table.SetVisibleRect({0, 0, 10, 10});
        for (int i = 0; i < 4; ++i)
            table.Update(0.1f);
        EXPECT_EQ(3u, loader.liveModels.size());
        // Loaded chunks keep their files open beside their models, and (1, 1) holds a file without
        // a model, so destruction has to handle both kinds.
        EXPECT_EQ(4u, loader.openFiles.size());
    }
    EXPECT_TRUE(loader.openFiles.empty());
    EXPECT_TRUE(loader.liveModels.empty());
}

}  // namespace
