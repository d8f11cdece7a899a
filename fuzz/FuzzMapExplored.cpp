// The explored map as a server sends it (any dimensions, any bits, as many words as came) under
// the world picture: the satellite alpha over any tile layout and rectangle, the block test at any
// point and a chunk grid, then the frontier tracer over a sample grid of the same bytes. Patches
// stay inside their tiles, the tracer uses every crossing once.
#include "Game/Ui/Game/Map/GmMapExplored.h"
#include "Game/Ui/Game/Map/GmMapFrontier.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace FuzzMapExploredLocal {

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    uint32_t Take(uint32_t bytes) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < bytes && size; ++i, ++data, --size)
            v |= uint32_t(*data) << (8 * i);
        return v;
    }
};

void Explored(Reader& r) {
    const uint32_t tilesX = r.Take(1) % 5, tilesY = r.Take(1) % 5;
    const uint32_t tileSize = 1u << (r.Take(1) % 8);  // 1 .. 128
    GmMapExplored e;
    e.dimsX = r.Take(1) % 2 ? tilesX * tileSize / DXT_BLOCK_SIZE : r.Take(2);
    e.dimsY = r.Take(2) % 300;
    uint32_t rect[4];
    for (uint32_t& v : rect)
        v = r.Take(2) % 700;
    std::vector<uint32_t> words(r.Take(1) * 4);
    for (uint32_t& w : words)
        w = r.Take(4);
    e.words = words.data();
    e.wordCount = (uint32_t)words.size();

    GmMapSatelliteUpdateAlpha(e, tilesX, tilesY, tileSize, rect, [&](const GmMapSatellitePatch& p) {
        FuzzCheck(p.tileX < tilesX && p.tileY < tilesY);
        FuzzCheck(p.width >= DXT_BLOCK_SIZE && p.height >= DXT_BLOCK_SIZE);
        FuzzCheck(p.originX + p.width <= tileSize && p.originY + p.height <= tileSize);
        FuzzCheck(p.originX % DXT_BLOCK_SIZE == 0 && p.originY % DXT_BLOCK_SIZE == 0);
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < p.width * p.height; ++i)  // 16 bytes per 16 texels
            sink = sink + p.blocks[i];
    });
    const uint32_t bits[2] = {r.Take(4), r.Take(4)};
    float point[2];
    memcpy(point, bits, sizeof point);  // any float, NaN and infinities included
    GmMapIsBlockExplored(e, {point[0], point[1]});
    TArray<GmMapChunkVertex> vertices;
    TArray<uint16_t> indices;
    GmMapChunkGeoset(e, r.Take(1), r.Take(1), &vertices, &indices);
    FuzzCheck(vertices.Count() == GM_MAP_CHUNK_VERTICES && indices.Count() == GM_MAP_CHUNK_INDICES);
}

void Frontier(Reader& r) {
    const uint32_t dims[2] = {r.Take(1) % 24, r.Take(1) % 24};
    std::vector<float> values(size_t(dims[0]) * dims[1]);
    for (float& v : values)
        v = float(int(r.Take(1) % 5) - 2);  // zeros and saddles aplenty
    FrontierInterceptPool pool;
    TArray<FrontierIntercept*> hooks;
    const Rect bounds = {0, 0, float(dims[0]), float(dims[1])};
    GmMapFrontierTraceSamples(
        bounds, dims, 1.0f,
        [&](const Vec2& p) {
            FrontierSample s;
            s.value = values[size_t(p.y - 1) * dims[0] + size_t(p.x - 1)];
            return s;
        },
        &pool, &hooks);
    std::set<const FrontierIntercept*> seen;
    for (uint32_t h = 0; h < hooks.Count(); ++h) {
        const FrontierIntercept* n = hooks[h];
        do {
            FuzzCheck(seen.insert(n).second);
            FuzzCheck(!n->next || n->next->prev == n);
            n = n->next;
        } while (n && n != hooks[h]);
    }
    FuzzCheck(seen.size() == pool.Count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    Explored(r);
    Frontier(r);
    return 0;
}

}  // namespace FuzzMapExploredLocal
