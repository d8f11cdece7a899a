// The tile atlas: one DXT3 texture of 256 x 256 slots, slot (0, 0) a transparent grey that empty
// layers sample; each tile's quadrants are addressed inset by 8.5 texels so that filtering and the
// smaller levels never reach a neighbouring quadrant or slot.
#include "Engine/Map/Terrain/TrnTexBlendHi.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkGeo.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Engine/Map/Terrain/TrnTex.h"

#include <cstring>

namespace {

// Flag on a table entry whose quadrant is drawn turned by 180 degrees. It lies above the two
// quadrant bits, so ref & 3 still yields the quadrant, and a flagged entry stays positive,
// distinct from -1.
constexpr int32_t R = 0x8000;

// Moves to the next slot, along a row and then down, once the current one is used. m_advTilePos
// (in slots) and next (in texture coordinates) name the same slot and must move together. The
// asserts fire when more slots are taken than the grid has.
void Advance(TrnTexAtlas* a) {
    TRN_ASSERT(a->m_advTilePos[0] < a->m_tileDims[0], "m_advTilePos.x < m_tileDims.x");
    TRN_ASSERT(a->m_advTilePos[1] < a->m_tileDims[1], "m_advTilePos.y < m_tileDims.y");
    a->next[0] += a->step[0];
    if (++a->m_advTilePos[0] == a->m_tileDims[0]) {
        a->m_advTilePos[0] = 0;
        ++a->m_advTilePos[1];
        a->next[0] = 0;
        a->next[1] += a->step[1];
    }
}

}  // namespace

// Indexed by a group's corner mask. Mask 8 (corner 3) is quadrant 3 as it stands, mask 1 (corner
// 0) the same quadrant turned, and mask 7 needs quadrants 2 and 1 in two layers. TrnTexWriteLowRes
// builds its sub-tiles from the same rows, so an edit here leaves already completed files with the
// old pictures.
const int32_t s_maskQuads[16][2] = {
    {0 | R, 0}, {3 | R, -1}, {1, -1},     {0 | R, -1}, {1 | R, -1}, {2, -1},    {1 | R, 1}, {2, 1},
    {3, -1},    {3 | R, 3},  {2 | R, -1}, {0 | R, 3},  {0, -1},     {0, 3 | R}, {0, 1},     {2 | R, 2},
};

// Resetting the whole struct also returns next and m_advTilePos to slot (0, 0), where
// TrnTexAtlasInit puts the empty slot.
void TrnTexAtlasFree(TrnTexAtlas* atlas) {
    HandleCloseSafe(atlas->texture);
    *atlas = TrnTexAtlas{};
}

void TrnTexAtlasInit(TrnTexAtlas* a, uint32_t count) {
    TRN_ASSERT(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    TrnTexAtlasFree(a);
    // Finds the smallest power of two that holds the tiles plus the empty slot. For 100 tiles b
    // ends at 7 (128 >= 101), which gives 8 rows and 16 columns; an odd b widens the columns.
    uint32_t b = 0;
    while ((1u << b) < count + 1)
        ++b;
    const uint32_t rows = 1u << (b / 2), cols = 1u << (b - b / 2);
    a->m_tileDims[0] = cols;
    a->m_tileDims[1] = rows;
    a->texture = reinterpret_cast<HandleRec*>(GrTextureCreateEmpty(
        GR_FORMAT_DXT3, Coord2u{cols * HTILE_TEXEL_CX, rows * HTILE_TEXEL_CY}, 6, 0x350));
    a->step[0] = 1.0f / float(cols);
    a->step[1] = 1.0f / float(rows);
    a->texel[0] = 1.0f / float(cols * HTILE_TEXEL_CX);
    a->texel[1] = 1.0f / float(rows * HTILE_TEXEL_CY);
    // Of a quadrant's 128 texels, 8.5 come off each side and 111 remain, so quadrant 1 runs from
    // 136.5 to 247.5 across its slot.
    for (uint32_t i = 0; i < 2; ++i)
        a->quadExtent[i] = a->step[i] * 0.5f - 17.0f * a->texel[i];
    for (uint32_t q = 0; q < 4; ++q) {
        a->quadOrigin[q][0] = (q & 1 ? a->step[0] / 2 : 0.0f) + 8.5f * a->texel[0];
        a->quadOrigin[q][1] = (q & 2 ? a->step[1] / 2 : 0.0f) + 8.5f * a->texel[1];
    }
    // The empty slot: every block transparent mid grey.
    const uint32_t levels = GrImageCalcLevels(Coord2u{HTILE_TEXEL_CX, HTILE_TEXEL_CY});
    uint8_t** image = GrImageAlloc(GR_FORMAT_DXT3, Coord2u{HTILE_TEXEL_CX, HTILE_TEXEL_CY}, levels, nullptr);
    const uint16_t grey = uint16_t(16 << 11 | 32 << 5 | 16);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t side = (HTILE_TEXEL_CX >> level) < 4 ? 1 : (HTILE_TEXEL_CX >> level) / 4;
        for (uint32_t k = 0; k < side * side; ++k) {
            uint8_t* block = image[level] + 16 * k;
            // Zero bytes give all 16 texels alpha 0 and index 0; the endpoints written next supply
            // the grey that index 0 reads.
            std::memset(block, 0, 16);
            std::memcpy(block + 8, &grey, 2);
            std::memcpy(block + 10, &grey, 2);
        }
    }
    HGrTexture empty = GrTextureCreate(image, GR_FORMAT_DXT3, Coord2u{HTILE_TEXEL_CX, HTILE_TEXEL_CY}, levels,
                                       GR_TEXTURE_TRANSFER_OWNERSHIP);
    GrTextureBlt(reinterpret_cast<HGrTexture>(a->texture), GrPoint{0, 0}, empty,
                 ImgRect{0, 0, HTILE_TEXEL_CX, HTILE_TEXEL_CY}, 0, 0);
    GrTextureClose(empty);
    a->emptyOrigin[0] = a->next[0];
    a->emptyOrigin[1] = a->next[1];
    a->emptyCenter[0] = a->next[0] + a->step[0] / 2;
    a->emptyCenter[1] = a->next[1] + a->step[1] / 2;
    // Without this step the first placed tile would overwrite the empty slot.
    Advance(a);
}

// Records the slot's origin in the tile before Advance moves on. A tile without hiImage still uses
// up a slot, whose texels are then not written here.
void TrnTexAtlasPlace(TrnTexAtlas* a, TrnTexTile* tile) {
    tile->atlasOrigin[0] = a->next[0];
    tile->atlasOrigin[1] = a->next[1];
    // The image is copied, not handed over: a later tile list of this terrain places the same
    // record into its rebuilt atlas again.
    if (tile->hiImage) {
        HGrTexture source = GrTextureCreate(tile->hiImage, GR_FORMAT_DXT3,
                                            Coord2u{HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, 0);
        GrTextureCopy(reinterpret_cast<HGrTexture>(a->texture),
                      GrPoint{int32_t(a->m_advTilePos[0] * HTILE_TEXEL_CX),
                              int32_t(a->m_advTilePos[1] * HTILE_TEXEL_CY)},
                      source, 0);
        GrTextureClose(source);
    }
    Advance(a);
}

HGrTexture TrnTexAtlasTexture(const TrnTexState* tex) {
    return reinterpret_cast<HGrTexture>(tex->atlas.texture);
}

// Sorts by a fixed network of comparisons. For types 2, 1, 1, 0 the order is slots 3, 2, 1, 0, so
// the code is 3 | 2 << 2 | 1 << 4 | 0 = 27; four equal types keep 0, 1, 2, 3 and give 228. The
// order of ties matters, because TrnTexCellWalk takes a group's tile from its first corner.
uint8_t TrnTexCornerCode(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    struct P {
        uint8_t v, slot;
    };
    P lo{a, 0}, hi{b, 1};
    if (b < a)
        std::swap(lo, hi);
    P first3, mid, p0, x, y, z, p1, p2, p3;
    const P pc{c, 2}, pd{d, 3};
    if (pc.v < lo.v)
        first3 = pc, mid = lo;
    else
        first3 = lo, mid = pc;
    if (pd.v < first3.v)
        p0 = pd, x = first3;
    else
        p0 = first3, x = pd;
    if (mid.v < hi.v)
        y = mid, z = hi;
    else
        y = hi, z = mid;
    // y and z are already in order, so only x has to be inserted between, before or after them.
    if (x.v < y.v) {
        p1 = x;
        x = y;
    } else {
        p1 = y;
    }
    if (x.v < z.v)
        p2 = x, p3 = z;
    else
        p2 = z, p3 = x;
    return uint8_t(p0.slot | p1.slot << 2 | p2.slot << 4 | p3.slot << 6);
}

TrnTexCellLayers TrnTexCellWalk(TrnTexState* tex, const uint8_t tileIds[4], const uint8_t types[4],
                                uint8_t code, uint32_t variationOverride) {
    uint8_t slots[4];
    for (uint32_t i = 0; i < 4; ++i)
        slots[i] = (code >> (2 * i)) & 3;
    TrnTexCellLayers out{};
    // Drawn even when an override replaces it, so that every cell uses up one number and an
    // override does not shift the variations of the cells after it.
    const uint32_t draw = tex->random.Unsigned();
    out.variation = uint8_t(variationOverride ? variationOverride & 3 : draw & 3);
    out.baseTile = tileIds[slots[0]];
    const uint8_t lowest = types[slots[0]];
    // Corners of the lowest type need no mask, since the base layer covers the whole cell.
    uint32_t i = 1;
    while (i < 4 && types[slots[i]] == lowest)
        ++i;
    while (i < 4) {
        // Corners of one type share the first one's tile even if their ids differ. With types 0,
        // 2, 2, 5 the groups are mask 6 with the tile of corner 1, then mask 8 with the tile of
        // corner 3.
        const uint8_t type = types[slots[i]];
        const uint8_t tile = tileIds[slots[i]];
        uint8_t mask = 0;
        for (; i < 4 && types[slots[i]] == type; ++i)
            mask |= uint8_t(1u << slots[i]);
        // More groups than the layer slots hold: the later (higher) groups are dropped.
        if (out.groups < 3) {
            out.tile[out.groups] = tile;
            out.mask[out.groups] = mask;
            ++out.groups;
        }
    }
    return out;
}

void TrnTexAtlasCellLayers(const TrnTexCellLayers& walk, TrnTexLayerRef out[3]) {
    out[0] = TrnTexLayerRef{walk.baseTile, walk.variation, false};
    uint32_t n = 1;
    for (uint32_t g = 0; g < walk.groups; ++g)
        for (uint32_t r = 0; r < 2; ++r) {
            // One group can use up two references. Masks 6 and 8 expand to quadrant 1 turned,
            // quadrant 1 and quadrant 3; after the base only the first two fit, so the group of
            // mask 8 is not drawn.
            const int32_t ref = s_maskQuads[walk.mask[g]][r];
            // A cell needing more than three references keeps the first three.
            if (ref < 0 || n == 3)
                continue;
            out[n++] = TrnTexLayerRef{walk.tile[g], uint32_t(ref & 3), (ref & R) != 0};
        }
    for (; n < 3; ++n)
        out[n] = TrnTexLayerRef{-1, 0, false};
}

void TrnTexAtlasGetLayerCoords(TrnTexState* tex, const uint8_t tileIds[4], const uint8_t types[4],
                               uint8_t code, uint32_t variationOverride, TrnFullVertex* v) {
    TrnTexLayerRef refs[3];
    TrnTexAtlasCellLayers(TrnTexCellWalk(tex, tileIds, types, code, variationOverride), refs);
    const TrnTexAtlas& a = tex->atlas;
    for (uint32_t l = 0; l < 3; ++l) {
        float(*uv[4])[2] = {&v[0].layers[l], &v[1].layers[l], &v[2].layers[l], &v[3].layers[l]};
        if (refs[l].tile < 0) {
            const float* c = a.emptyCenter;
            const float* t = a.texel;
            // The empty layer spans a single texel at the middle of its slot, well away from the
            // neighbouring tiles.
            const float corners[4][2] = {
                {c[0], c[1]}, {c[0] + t[0], c[1]}, {c[0], c[1] + t[1]}, {c[0] + t[0], c[1] + t[1]}};
            for (uint32_t k = 0; k < 4; ++k)
                std::memcpy(*uv[k], corners[k], 8);
            continue;
        }
        // A tile id beyond the tile list is drawn with the first tile.
        const uint32_t id = uint32_t(refs[l].tile) < tex->tiles.Count() ? uint32_t(refs[l].tile) : 0;
        // With no tiles at all the origin stays 0, which addresses the transparent slot (0, 0).
        const TrnTexTile* tile = tex->tiles.Count() ? tex->tiles[id] : nullptr;
        const float o0 = a.quadOrigin[refs[l].quadrant][0] + (tile ? tile->atlasOrigin[0] : 0.0f);
        const float o1 = a.quadOrigin[refs[l].quadrant][1] + (tile ? tile->atlasOrigin[1] : 0.0f);
        const float e0 = a.quadExtent[0], e1 = a.quadExtent[1];
        float corners[4][2] = {{o0, o1}, {o0 + e0, o1}, {o0, o1 + e1}, {o0 + e0, o1 + e1}};
        // Swapping opposite corners turns the quadrant by 180 degrees without needing a second
        // copy in the atlas.
        if (refs[l].rotated) {
            std::swap(corners[0], corners[3]);
            std::swap(corners[1], corners[2]);
        }
        for (uint32_t k = 0; k < 4; ++k)
            std::memcpy(*uv[k], corners[k], 8);
    }
}

uint8_t TrnTexTileType(const TrnMap& map, uint8_t id) {
    return id < map.tileTypes.Count() ? map.tileTypes[id] : 0;
}

uint32_t TrnTexCellVariation(const TrnMap& map, uint32_t x, uint32_t y) {
    // Two bits a cell, four cells a byte, lowest bits first: with dimsX 64, cell (5, 1) has index
    // 69 and is read from bits 2-3 of byte 17. The 64-bit product keeps large maps from wrapping.
    const uint64_t index = uint64_t(y) * map.dimsX + x;
    return index / 4 < map.cellBits.Count() ? (map.cellBits[uint32_t(index / 4)] >> (2 * (index % 4))) & 3u
                                            : 0;
}

void TrnTexCellCorners(const TrnMap& map, uint32_t x, uint32_t y, uint8_t ids[4], uint8_t types[4]) {
    ids[0] = map.tileIdGrid.Cell(x, y);
    ids[1] = map.tileIdGrid.Cell(x + 1, y);
    ids[2] = map.tileIdGrid.Cell(x, y + 1);
    ids[3] = map.tileIdGrid.Cell(x + 1, y + 1);
    for (uint32_t i = 0; i < 4; ++i)
        types[i] = TrnTexTileType(map, ids[i]);
}

void TrnTexFillChunkLayers(CTerrain* terrain, uint32_t chunkX, uint32_t chunkY, TrnFullVertex* vertices) {
    TrnTexState& tex = terrain->tex;
    const TrnMap& map = terrain->mapMgr;
    // TrnTexBlendLoPhase uses the same seed and also visits cells row by row, so both paths draw
    // the same variations. The caller provides 4 * 32 * 32 vertices, four in a row for each cell.
    tex.random.Seed(chunkX << 16 ^ chunkY);
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) {
            const uint32_t x = 32 * chunkX + c, y = 32 * chunkY + r;
            uint8_t ids[4], types[4];
            TrnTexCellCorners(map, x, y, ids, types);
            const uint8_t code = TrnTexCornerCode(types[0], types[1], types[2], types[3]);
            TrnTexAtlasGetLayerCoords(&tex, ids, types, code, TrnTexCellVariation(map, x, y),
                                      vertices + 4 * (r * 32 + c));
        }
}
