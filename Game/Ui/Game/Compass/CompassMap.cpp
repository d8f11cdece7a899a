// The compass's background: the minimap (the world map around the compass centre, kept in a small
// wrap-around DXT1 texture refilled only where the window moves) and the dial.
#include "Game/Ui/Game/Compass/Compass.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Map/GmMapData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t MAP_FORMAT_DXT1 = 15;
constexpr uint32_t MAP_BLOCK_BYTES = 8;
// World units covered by one texel, across and down. World positions are divided by it to give
// texels counted from the map's left and top edges.
constexpr uint32_t MAP_CELL = 96;
// Window edges sit on multiples of 32 texels, so the window shifts in steps of 32 * 96 = 3072
// world units instead of on each small move. It has to stay a multiple of 4, because all copying
// is done in whole 4 x 4 blocks.
constexpr int32_t MAP_ALIGN = 32;
constexpr uint32_t MAP_CHUNK = 512;  // CONST_WORLD_CHUNK_SIZE
// A rectangle up to 512 texels wide and high touches at most 2 x 2 chunks, so four entries can
// hold all the chunks under a 128-texel window.
constexpr uint32_t MAP_CACHE = 4;
constexpr uint32_t MAP_FILL_FILE = 9153;
constexpr uint32_t MAP_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t MAP_GROUP = 6;

// A DXT1 image: its blocks, width x height texels.
struct MapImage {
    uint8_t** bits = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;

    // bx and by count blocks, not texels, and only level 0 is read. In an image 512 texels wide,
    // block (2, 1) starts at (1 * 128 + 2) * 8 = 1040 bytes. There is no bounds check, so callers
    // wrap the texel position first.
    const uint8_t* Block(uint32_t bx, uint32_t by) const {
        return bits[0] + (size_t(by) * (width / 4) + bx) * MAP_BLOCK_BYTES;
    }
};

// One world map chunk, found by its column and row in key. The stamp is the refill count at load
// time and a later hit leaves it alone, so the entry replaced is the one loaded longest ago, not
// the one used longest ago.
struct MapCacheEntry {
    int32_t key[2];
    MapImage image;
    uint32_t stamp;
};

// Remainder that stays in 0..m-1 for negative v, which % does not: -1 % 128 is -1, while
// MapMod(-1, 128) is 127. Positions left of or above the map depend on this. m must be positive.
int32_t MapMod(int32_t v, int32_t m) {
    const int32_t r = v % m;
    return r < 0 ? r + m : r;
}

int32_t MapFloorTo(int32_t v, int32_t step) {
    return v - MapMod(v, step);
}

// Rounds up to a multiple of step, and multiples stay as they are: 33 becomes 64 and -5 becomes 0
// for a step of 32.
int32_t MapCeilTo(int32_t v, int32_t step) {
    const int32_t r = MapMod(v, step);
    return r ? v + step - r : v;
}

bool MapIsPowerOfTwo(uint32_t v) {
    return v && !(v & (v - 1));
}

// Resets the image as well, so freeing it twice or freeing an empty one does nothing.
void MapFreeImage(MapImage* image) {
    if (image->bits)
        GrImageFree(image->bits);
    *image = {};
}

}  // namespace

// Each update computes a window of map texels around the centre, fills the strips that are new to
// it in blocks, and builds a fresh texture from the whole buffer for the disc. The object owns the
// buffer, its images, the disc and the material.
struct CompassMap {
    uint8_t* blocks;
    uint32_t size;
    MapCacheEntry cache[MAP_CACHE];
    Coord2u imageDims;
    // The map's own area in texels as x0, y0, x1, y1, starting at 0, 0. Anything outside it shows
    // the fill.
    int32_t extent[4];
    Rect mapRect;
    // The map texels that blocks currently holds, in the same order as extent. It begins empty,
    // which makes the first update fill everything.
    int32_t window[4];
    uint32_t counter;
    uint32_t world;
    MapImage fill;
    MapImage picture;
    // Set before the load is attempted, so a picture that fails to load is not tried again on each
    // refill.
    bool pictureTried;
    HGrModel disc;
    HGrMaterial material;  // the disc's: black until the first texture
    GrRect rect;
    bool started;
    bool badChunkLogged;
    uint32_t chunkLoads;
    uint32_t textures;
};

namespace {

// A file's image in DXT1; other formats are converted once, when loaded.
MapImage CompassMapLoadImage(CompassMap* map, const char16_t* path) {
    MapImage image;
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {0, 0};
    // A missing or unreadable file gives an image with null bits, which callers test. On success
    // the caller owns the bits and releases them with MapFreeImage.
    if (!path || !ArchiveFileExistsPath(nullptr, path) ||
        !GrImageLoadFile(path, &bits, nullptr, &format, &dims, &levels))
        return image;
    map->imageDims = dims;
    if (format != MAP_FORMAT_DXT1) {
        LogMsg(1, "Converting world minimap texture to DXT1.\n");
        uint8_t** converted = GrImageAlloc(MAP_FORMAT_DXT1, dims, 1, nullptr);
        GrImageBlt(converted, nullptr, MAP_FORMAT_DXT1, bits, nullptr, format, dims, 1, 0);
        GrImageFree(bits);
        bits = converted;
    }
    image.bits = bits;
    image.width = dims.x;
    image.height = dims.y;
    return image;
}

// Maps a map texel to its slot in the wrap-around buffer. With a size of 128, columns 0 and 128
// share a slot, so a window must not span more than size texels or it would overwrite itself.
uint8_t* MapTextureBlock(CompassMap* map, int32_t x, int32_t y) {
    const int32_t size = int32_t(map->size);
    const uint32_t bx = uint32_t(MapMod(x, size)) / 4, by = uint32_t(MapMod(y, size)) / 4;
    return map->blocks + (size_t(by) * (map->size / 4) + bx) * MAP_BLOCK_BYTES;
}

// The pattern is anchored at map texel 0, not at the corner of r, so neighbouring rectangles join
// without a seam. The edges of r must be multiples of 4, and r must not be empty.
void CompassMapFillDefault(CompassMap* map, const int32_t r[4]) {
    if (!(r[2] - r[0] > 0))
        AssertFailed("(int)rect.x1 - (int)rect.x0 > 0", __FILE__, __LINE__);
    if (!(r[3] - r[1] > 0))
        AssertFailed("(int)rect.y1 - (int)rect.y0 > 0", __FILE__, __LINE__);
    const MapImage& fill = map->fill;
    for (int32_t y = r[1]; y < r[3]; y += 4)
        for (int32_t x = r[0]; x < r[2]; x += 4)
            std::memcpy(MapTextureBlock(map, x, y),
                        fill.Block(uint32_t(MapMod(x, int32_t(fill.width))) / 4,
                                   uint32_t(MapMod(y, int32_t(fill.height))) / 4),
                        MAP_BLOCK_BYTES);
}

// The picture repeats with its own size.
void MapCopyFromImage(CompassMap* map, const MapImage& image, const int32_t r[4]) {
    for (int32_t y = r[1]; y < r[3]; y += 4)
        for (int32_t x = r[0]; x < r[2]; x += 4)
            std::memcpy(MapTextureBlock(map, x, y),
                        image.Block(uint32_t(MapMod(x, int32_t(image.width))) / 4,
                                    uint32_t(MapMod(y, int32_t(image.height))) / 4),
                        MAP_BLOCK_BYTES);
}

// t is the source in world map texels and r the same area in this map's texels. Both have the same
// size, and t must lie within the one chunk named by key.
void CompassMapCopyFromChunk(CompassMap* map, const int32_t key[2], const int32_t t[4], const int32_t r[4]) {
    MapCacheEntry* entry = nullptr;
    for (MapCacheEntry& e : map->cache)
        if (e.key[0] == key[0] && e.key[1] == key[1])
            entry = &e;
    if (!entry) {
        entry = &map->cache[0];
        // Unused entries have stamp 0 and are taken first, since the counter is at least 1 by the
        // time anything is filled. Among equal stamps the first entry wins.
        for (MapCacheEntry& e : map->cache)
            if (e.stamp < entry->stamp)
                entry = &e;
        MapFreeImage(&entry->image);
        entry->key[0] = key[0];
        entry->key[1] = key[1];
        entry->stamp = map->counter;
        ++map->chunkLoads;
        MapImage image = CompassMapLoadImage(
            map, ConstWorldMapGetChunkFile(map->world, {uint32_t(key[0]), uint32_t(key[1])}));
        // Archive data of another size shows the fill there.
        if (image.bits && (image.width != MAP_CHUNK || image.height != MAP_CHUNK)) {
            if (!map->badChunkLogged)
                LogMsg(LOG_ERROR, "Compass: world map chunk (%d, %d) is %u x %u, not 512 x 512", int(key[0]),
                       int(key[1]), image.width, image.height);
            map->badChunkLogged = true;
            MapFreeImage(&image);
        }
        // An empty image is stored too, so a missing chunk is remembered under its key and not
        // looked up again until the entry is replaced.
        entry->image = image;
    }
    if (!entry->image.bits) {
        CompassMapFillDefault(map, r);
        return;
    }
    for (int32_t sy = t[1], y = r[1]; sy < t[3]; sy += 4, y += 4)
        for (int32_t sx = t[0], x = r[0]; sx < t[2]; sx += 4, x += 4)
            std::memcpy(MapTextureBlock(map, x, y),
                        entry->image.Block(uint32_t(sx % int32_t(MAP_CHUNK)) / 4,
                                           uint32_t(sy % int32_t(MAP_CHUNK)) / 4),
                        MAP_BLOCK_BYTES);
}

const ConstMission* MapRow() {
    return CompassMissionRow();
}

// The cells of k from the world map's chunks, or the fill where the map has no place on it.
void MapFillFromWorld(CompassMap* map, const ConstMission* row, const int32_t k[4]) {
    // With no mission row these zeros remain, and the equality test below then selects the fill.
    uint32_t w[4] = {0, 0, 0, 0};
    if (row)
        std::memcpy(w, GmMapGetState().mapKind() != 0 ? row->rect2 : row->rect, sizeof(w));
    // A rectangle of no width means no place on the world map. An origin that is not a multiple of
    // 4 would need blocks shifted by part of a block, which a plain block copy cannot do.
    if (w[0] == w[2] || (w[0] | w[1]) & 3) {
        CompassMapFillDefault(map, k);
        return;
    }
    const int32_t p[4] = {int32_t(w[0]) + k[0], int32_t(w[1]) + k[1], int32_t(w[0]) + k[2],
                          int32_t(w[1]) + k[3]};
    const int32_t chunk = int32_t(MAP_CHUNK);
    // Splits the area at chunk borders. With w[0] = 480 and k from 0 to 64, p runs from 480 to
    // 544: chunk 0 supplies 480..512 for cells 0..32, and chunk 1 supplies 512..544 for cells
    // 32..64.
    for (int32_t cy = p[1] / chunk; cy * chunk < p[3]; ++cy) {
        for (int32_t cx = p[0] / chunk; cx * chunk < p[2]; ++cx) {
            const int32_t t[4] = {std::max(p[0], cx * chunk), std::max(p[1], cy * chunk),
                                  std::min(p[2], (cx + 1) * chunk), std::min(p[3], (cy + 1) * chunk)};
            const int32_t cells[4] = {t[0] - int32_t(w[0]), t[1] - int32_t(w[1]), t[2] - int32_t(w[0]),
                                      t[3] - int32_t(w[1])};
            const int32_t key[2] = {cx, cy};
            CompassMapCopyFromChunk(map, key, t, cells);
        }
    }
}

// Fills one rectangle of the window. The part on the map comes from the mission's own picture if
// its row names a file, otherwise from the world map, and whatever lies off the map gets the fill.
void CompassMapFillRect(CompassMap* map, const int32_t r[4]) {
    int32_t k[4];
    // i & 1 picks the x or y limits for both corners. A rectangle wholly off the map collapses to
    // zero width or height here, which the emptiness tests rely on.
    for (int i = 0; i < 4; ++i)
        k[i] = std::clamp(r[i], map->extent[i & 1], map->extent[2 + (i & 1)]);
    if (k[2] > k[0] && k[3] > k[1]) {
        const ConstMission* row = MapRow();
        if (row && row->fileId) {
            if (!map->pictureTried) {
                map->pictureTried = true;
                char16_t path[3];
                MakeArchiveFilePath(row->fileId, path);
                map->picture = CompassMapLoadImage(map, path);
            }
            // The picture's blocks repeat over the whole rectangle; the cells past the map's edge
            // take the fill below.
            if (map->picture.bits && map->picture.width >= 4 && map->picture.height >= 4)
                MapCopyFromImage(map, map->picture, r);
            else
                CompassMapFillDefault(map, r);
        } else {
            MapFillFromWorld(map, row, k);
        }
    }
    // The off-map strips: above and below at full width, then left and right only for the rows
    // between, so they do not overlap. They are drawn after the picture because the picture covers
    // all of r. For r = {-32, 0, 32, 64} at the map's left edge, only {-32, 0, 0, 64} is filled.
    const int32_t parts[4][4] = {{r[0], r[1], r[2], k[1]},
                                 {r[0], k[3], r[2], r[3]},
                                 {r[0], k[1], k[0], k[3]},
                                 {k[2], k[1], r[2], k[3]}};
    const bool empty = !(k[2] > k[0] && k[3] > k[1]);
    if (empty) {
        CompassMapFillDefault(map, r);
        return;
    }
    if (r[1] < k[1])
        CompassMapFillDefault(map, parts[0]);
    if (r[3] > k[3])
        CompassMapFillDefault(map, parts[1]);
    if (r[0] < k[0] && k[3] != k[1])
        CompassMapFillDefault(map, parts[2]);
    if (r[2] > k[2] && k[3] != k[1])
        CompassMapFillDefault(map, parts[3]);
}

// Moves the window to surround c and returns true if blocks changed. The first call also allocates
// the buffer and reads the map bounds, so those bounds must be available by then.
bool CompassMapUpdateWindow(CompassMap* map, const Vec2& c) {
    if (!map->started) {
        map->started = true;
        // 9000 / 96 rounds up to 94, and 32 more gives 126. The highest bit of that is 64, which
        // is too small, so the size doubles to 128 and the buffer takes 8192 bytes.
        uint32_t size = 1u << MathHighBitPos(MathCeilToUnsigned(9000.0f / MAP_CELL) + 32);
        if (size < MathCeilToUnsigned(9000.0f / MAP_CELL) + 32)
            size <<= 1;
        map->size = size;
        map->blocks = static_cast<uint8_t*>(
            MemAlloc(size_t(size) * size / 16 * MAP_BLOCK_BYTES, 0, __FILE__, __LINE__));
        std::memset(map->blocks, 0, size_t(size) * size / 16 * MAP_BLOCK_BYTES);
        GmMapGetState().mapRect(&map->mapRect);
        // Whole blocks only: a map edge inside a block shows the fill there.
        const int32_t columns = int32_t(MathRoundToUnsigned((map->mapRect.x1 - map->mapRect.x0) / MAP_CELL));
        const int32_t rows = int32_t(MathRoundToUnsigned((map->mapRect.y1 - map->mapRect.y0) / MAP_CELL));
        map->extent[0] = map->extent[1] = 0;
        map->extent[2] = columns & ~3;
        map->extent[3] = rows & ~3;
    }
    const Rect& m = map->mapRect;
    const float range = COMPASS_RANGE;
    // Rows count downward from the map's top edge, so y is taken as m.y1 - c.y. Low edges round
    // down and high edges round up, so the window covers at least the full range.
    const int32_t n[4] = {
        MapFloorTo(MathFloorToInt((c.x - m.x0 - range) / MAP_CELL), MAP_ALIGN),
        MapFloorTo(MathFloorToInt((m.y1 - c.y - range) / MAP_CELL), MAP_ALIGN),
        MapCeilTo(MathCeilToInt((c.x - m.x0 + range) / MAP_CELL), MAP_ALIGN),
        MapCeilTo(MathCeilToInt((m.y1 - c.y + range) / MAP_CELL), MAP_ALIGN),
    };
    const int32_t* w = map->window;
    // A new window inside the old one needs no work, and the old, larger window stays in force.
    if (n[0] >= w[0] && n[1] >= w[1] && n[2] <= w[2] && n[3] <= w[3])
        return false;
    // Raised before the filling, so chunks loaded below are stamped with this refill's number.
    ++map->counter;
    // The overlap of the old and new windows, clamped into the new one. Moving from {0, 0, 128,
    // 128} to {32, 0, 160, 128} keeps columns 32..128 and fills only 128..160, which land in the
    // slots of the departed columns 0..32. With no overlap in rows, the top and bottom bands cover
    // the whole window and the side strips are skipped.
    const int32_t ly0 = std::clamp(w[1], n[1], n[3]), ly1 = std::clamp(w[3], n[1], n[3]);
    const int32_t lx0 = std::clamp(w[0], n[0], n[2]), lx1 = std::clamp(w[2], n[0], n[2]);
    if (n[1] < ly0) {
        const int32_t r[4] = {n[0], n[1], n[2], ly0};
        CompassMapFillRect(map, r);
    }
    if (n[3] > ly1) {
        const int32_t r[4] = {n[0], ly1, n[2], n[3]};
        CompassMapFillRect(map, r);
    }
    if (n[0] < lx0 && ly0 != ly1) {
        const int32_t r[4] = {n[0], ly0, lx0, ly1};
        CompassMapFillRect(map, r);
    }
    if (n[2] > lx1 && ly0 != ly1) {
        const int32_t r[4] = {lx1, ly0, n[2], ly1};
        CompassMapFillRect(map, r);
    }
    std::memcpy(map->window, n, sizeof(n));
    return true;
}

// The frame places its models by translation alone, so the disc is built at its place and size.
void MapPlaceDisc(CompassMap* map) {
    // The old disc is closed even when no new one can be built, which leaves disc null. A new disc
    // uses the current material, so it keeps the latest texture, but it needs CompassMapSetLayers
    // to reach the frame and CompassMapUpdate for its texture transform.
    if (map->disc)
        FrameGetModelOps().close(map->disc);
    const GrRect& r = map->rect;
    const Vec3 centre = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, 0};
    const float radius = COMPASS_RIM * std::min(r.x1 - r.x0, r.y1 - r.y0);
    map->disc =
        map->material && radius > 0 ? GrModelCreateDisc(centre, radius, 16, 0, map->material) : nullptr;
    if (map->disc)
        GrModelSetRenderGroup(map->disc, MAP_GROUP);
}

// Turns the texture by u and centres it on (tx, ty). For u = {0, 1} the rows are {1, 0, 0, tx} and
// {0, -1, 0, ty}: no turn, only a vertical flip. Both rows have the length of u, so a u that is
// not of unit length would also change the zoom.
void MapSetTextureTransform(HGrModel model, const Vec2& u, float tx, float ty, float scale) {
    const float row0[4] = {u.y, u.x, 0, tx}, row1[4] = {u.x, -u.y, 0, ty}, row2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, scale);
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

}  // namespace

const ConstMission* CompassMissionRow() {
    // The map id is the server's: "no map" and anything past the table have no row.
    const uint32_t mapId = MissionCliGetMapId();
    return mapId < MISSIONS ? GmMapGetState().mission(mapId) : nullptr;
}

// Only the engine's own MapGetRect needs a created map; any other mapRect source is asked at once.
// On false the output is all zeros.
bool CompassGetMapRect(Rect* out) {
    if (GmMapGetState().mapRect == &MapGetRect && !MapIsCreated()) {
        *out = {0, 0, 0, 0};
        return false;
    }
    GmMapGetState().mapRect(out);
    return true;
}

CompassMap* CompassMapCreate(const GrRect& rect) {
    CompassMap* map = new (MemAlloc(sizeof(CompassMap), 0, __FILE__, __LINE__)) CompassMap{};
    for (MapCacheEntry& e : map->cache)
        e = {{-1, -1}, {}, 0};
    map->imageDims = {MAP_CHUNK, MAP_CHUNK};
    map->world = GmMapGetState().mapWorld();
    char16_t path[3];
    MakeArchiveFilePath(MAP_FILL_FILE, path);
    MapImage fill = CompassMapLoadImage(map, path);
    // Whole blocks of a power-of-two picture, else one transparent block (both colours equal,
    // every index 3).
    if (fill.bits && MapIsPowerOfTwo(fill.width) && MapIsPowerOfTwo(fill.height) && fill.width >= 4 &&
        fill.height >= 4) {
        map->fill = fill;
    } else {
        MapFreeImage(&fill);
        map->fill.bits = GrImageAlloc(MAP_FORMAT_DXT1, {4, 4}, 1, nullptr);
        // In DXT1 two equal colours select the three-colour mode, in which index 3 means
        // transparent.
        std::memset(map->fill.bits[0], 0xFF, MAP_BLOCK_BYTES);
        map->fill.width = map->fill.height = 4;
    }
    map->imageDims = {MAP_CHUNK, MAP_CHUNK};
    map->material = GrMaterialCreateColorEx(0xFF000000, MAP_MATERIAL_FLAGS, 0);
    // Has to follow the material's creation, since MapPlaceDisc builds no disc without one.
    CompassMapResize(map, rect);
    return map;
}

void CompassMapFree(CompassMap* map) {
    if (!map)
        return;
    if (map->disc)
        FrameGetModelOps().close(map->disc);
    HandleCloseSafe(reinterpret_cast<HandleRec*>(map->material));
    if (map->blocks)
        MemFree(map->blocks);
    MapFreeImage(&map->fill);
    MapFreeImage(&map->picture);
    for (MapCacheEntry& e : map->cache)
        MapFreeImage(&e.image);
    // The object was built by placement new in MemAlloc memory, so it is destroyed by hand and
    // released with MemFree instead of delete.
    map->~CompassMap();
    MemFree(map);
}

void CompassMapResize(CompassMap* map, const GrRect& rect) {
    map->rect = rect;
    MapPlaceDisc(map);
}

void CompassMapSetLayers(CompassMap* map, HFrame compass) {
    if (map->disc)
        FrameSetLayerModels(compass, 1, &map->disc, 4);
}

void CompassMapUpdate(CompassMap* map, const Vec2& c, const Vec2& u) {
    // The picture waits for the map whose bounds it needs.
    Rect bounds;
    // bounds only serves the test; CompassMapUpdateWindow reads the rectangle itself and keeps it.
    // Once started, the map no longer has to be asked.
    if (!map->started && !CompassGetMapRect(&bounds))
        return;
    if (CompassMapUpdateWindow(map, c) && map->disc) {
        uint8_t* levels[1] = {map->blocks};
        HGrTexture texture = GrTextureCreate(levels, MAP_FORMAT_DXT1, {map->size, map->size}, 1, 16);
        ++map->textures;
        const uint32_t op = 0, arg = 3584;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MAP_MATERIAL_FLAGS, 0);
        // If no material could be made, the disc goes on with its previous one. Otherwise the new
        // one is put on the disc before the old handle is closed.
        if (material) {
            GrModelSetSubmodelMaterial(map->disc, 0, material);
            HandleCloseSafe(reinterpret_cast<HandleRec*>(map->material));
            map->material = material;
        }
        HandleCloseSafe(reinterpret_cast<HandleRec*>(texture));
    }
    if (!map->disc)
        return;
    // World units spanned by the whole texture: 128 * 96 = 12288. A centre 18432 units from the
    // left edge gives 1.5, the same place as 0.5, which matches how MapTextureBlock wraps texels.
    const float s = float(map->size * MAP_CELL);
    MapSetTextureTransform(map->disc, u, (c.x - map->mapRect.x0) / s, (map->mapRect.y1 - c.y) / s,
                           COMPASS_RANGE / s);
}

// The buffer still belongs to the map. Before the first window is built the result is null with a
// size of 0.
const uint8_t* CompassMapBlocks(const CompassMap* map, uint32_t* size) {
    *size = map->size;
    return map->blocks;
}

CompassMapStats CompassMapGetStats(const CompassMap* map) {
    return {{map->window[0], map->window[1], map->window[2], map->window[3]},
            map->counter,
            map->chunkLoads,
            map->textures};
}

// ---- The dial ----

struct CompassModel {
    HGrModel model;
    HGrMaterial material;
    GrRect rect;
};

CompassModel* CompassModelCreate(const GrRect& rect) {
    auto* dial = static_cast<CompassModel*>(MemAlloc(sizeof(CompassModel), 0, __FILE__, __LINE__));
    *dial = {nullptr, nullptr, rect};
    // The four arrays run in parallel, one entry per texture, so they must be reordered together.
    static const uint32_t FILES[3] = {143016, 143015, 143017};
    static const uint32_t OPS[3] = {7, 7, 14};
    static const uint32_t ARGS[3] = {0x980, 0x980, 0x100980};
    static const int32_t TRANSFORMS[3] = {1, 0, 1};
    HGrTexture textures[3];
    for (int i = 0; i < 3; ++i) {
        char16_t path[3];
        MakeArchiveFilePath(FILES[i], path);
        textures[i] = GrTextureCreateFromFile(path, 16);
    }
    HGrMaterial material =
        GrMaterialCreate(3, textures, OPS, ARGS, nullptr, TRANSFORMS, MAP_MATERIAL_FLAGS, 15);
    for (HGrTexture texture : textures)
        HandleCloseSafe(reinterpret_cast<HandleRec*>(texture));
    dial->material = material;
    CompassModelResize(dial, rect);
    return dial;
}

void CompassModelFree(CompassModel* dial) {
    if (!dial)
        return;
    if (dial->model)
        FrameGetModelOps().close(dial->model);
    HandleCloseSafe(reinterpret_cast<HandleRec*>(dial->material));
    MemFree(dial);
}

// Built at its place and size: the frame places models by translation alone.
void CompassModelResize(CompassModel* dial, const GrRect& rect) {
    dial->rect = rect;
    // Only the width counts: the dial is a square from the top left corner, whatever the height. A
    // width that is not positive leaves the existing model in place.
    const float side = rect.x1 - rect.x0;
    if (!dial->material || !(side > 0))
        return;
    // The new model is made before the old one is closed, so a failure keeps the old dial. A new
    // model still has to be handed to the frame by CompassModelSetLayers.
    HGrModel model =
        GrModelCreateRect({rect.x0, rect.y0, rect.x0 + side, rect.y0 + side}, 0, 0, dial->material);
    if (!model)
        return;
    GrModelSetRenderGroup(model, MAP_GROUP);
    if (dial->model) {
        FrameGetModelOps().close(dial->model);
    }
    dial->model = model;
    // The same rows MapSetTextureTransform yields for u = {0, 1} with offsets of 0.5. This goes
    // into transform 1 once per model and never turns.
    static const float ROW0[4] = {1, 0, 0, 0.5f}, ROW1[4] = {0, -1, 0, 0.5f}, ROW2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, ROW0, ROW1, ROW2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
    GrModelSetTextureTransform(model, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void CompassModelSetLayers(CompassModel* dial, HFrame compass) {
    if (dial->model)
        FrameSetLayerModels(compass, 1, &dial->model, 5);
}

// Rewrites transform 0 alone, turning about the texture's middle. A model rebuilt by
// CompassModelResize has no such transform until this runs again.
void CompassModelUpdate(CompassModel* dial, const Vec2& u) {
    if (dial->model)
        MapSetTextureTransform(dial->model, u, 0.5f, 0.5f, 0.5f);
}
