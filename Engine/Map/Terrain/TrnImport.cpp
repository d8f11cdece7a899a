/*
 * Builds a terrain from the bytes of a bloated map chunk and a list of texture paths.
 * TrnDataImport runs the STEPS functions over one shared cursor, and the steps check their input,
 * store it in the terrain and move the cursor on; a step that returns false fails the import.
 * ReadHeader constructs the terrain that the later steps reach through Context, so it has to run
 * before them. The paths are applied after all steps have succeeded, and a failure at either stage
 * destroys the terrain and yields null.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnSteps.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace TrnImportDetail {

struct Context {
    Rect mapRect;
    uint32_t flags;
    // Null until ReadHeader constructs it. On failure TrnDataImport destroys it, on success the
    // caller receives it.
    CTerrain* terrain;
};

using Step = bool (*)(const uint8_t** cursor, const uint8_t* end, Context* context);

// Copies instead of casting because fields can be unaligned: the 2-byte colour at offset 16 puts
// the header's next float at 18. The bytes are taken in host order, so the result is right on
// little-endian machines.
template <class T>
T ReadLe(const uint8_t* p) {
    T value;
    memcpy(&value, p, sizeof(T));
    return value;
}

// A bloated sub-chunk head of this tag whose payload holds at least size bytes.
bool Expect(const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint64_t size) {
    uint32_t bytes;
    return MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &bytes) && uint64_t(end - *cursor) >= size;
}

bool ReadMagic(const uint8_t** cursor, const uint8_t* end, Context*) {
    // Tested before the reads, which also covers an empty chunk, where cursor and end are equal
    // and may both be null.
    if (end - *cursor < 8)
        return false;
    const uint32_t magic = ReadLe<uint32_t>(*cursor), version = ReadLe<uint32_t>(*cursor + 4);
    *cursor += 8;
    return magic == TRN_MAGIC && version == TRN_VERSION;
}

bool ReadHeader(const uint8_t** cursor, const uint8_t* end, Context* context) {
    // Four 4-byte fields, the 2-byte colour and two more floats: 16 + 2 + 8 = 26.
    constexpr uint32_t HEADER_BYTES = 26;
    if (!Expect(cursor, end, 0, HEADER_BYTES))
        return false;
    const uint8_t* p = *cursor;
    *cursor += HEADER_BYTES;
    const uint32_t dimsX = ReadLe<uint32_t>(p), dimsY = ReadLe<uint32_t>(p + 4);
    const float range = ReadLe<float>(p + 8), elevation = ReadLe<float>(p + 12);
    const uint16_t shadowColor = ReadLe<uint16_t>(p + 16);
    const float ambient = ReadLe<float>(p + 18), diffuse = ReadLe<float>(p + 22);
    // The grids are built from whole 32 x 32 blocks, so both dimensions must be nonzero multiples
    // of 32. The product is formed in 64 bits so that it cannot wrap before the comparison.
    if (!dimsX || !dimsY || dimsX % CHUNK_SIZE || dimsY % CHUNK_SIZE || dimsX > TRN_MAX_DIM ||
        dimsY > TRN_MAX_DIM || uint64_t(dimsX) * dimsY > 0x1000000)
        return false;
    // Comparisons written so that not-a-number fails them.
    if (!(range >= 0.0f) || !(elevation >= 0.0f && elevation <= 1.5707964f) || !std::isfinite(ambient) ||
        !std::isfinite(diffuse))
        return false;
    // Queries walk the grids by the rectangle, so it may not reach past them.
    const Rect& r = context->mapRect;
    // A cell is 96 units wide, so 64 cells allow a rectangle up to 6144 units wide. Each corner is
    // tested for being finite first, and the negated comparisons reject a reversed rectangle.
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1) ||
        !(r.x1 - r.x0 >= 0.0f) || !(r.y1 - r.y0 >= 0.0f) || r.x1 - r.x0 > float(dimsX) * XY_DIST ||
        r.y1 - r.y0 > float(dimsY) * XY_DIST)
        return false;
    CTerrain* terrain = TrnConstruct(dimsX, dimsY, r, context->flags);
    // Stored at once, so that a failure in any later step still finds the terrain to destroy.
    context->terrain = terrain;
    TrnSetViewRadius(&terrain->update, range);
    // Ambient and diffuse are raised to at least 0.01; a stored 0 or negative value becomes 0.01.
    TrnTexSetAmbient(&terrain->tex, ambient > 0.01f ? ambient : 0.01f);
    TrnTexSetLightAngle(&terrain->tex, elevation);
    TrnTexSetShadowColor565(&terrain->tex, shadowColor);
    TrnTexSetDiffuse(&terrain->tex, diffuse > 0.01f ? diffuse : 0.01f);
    return true;
}

bool ReadHeights(const uint8_t** cursor, const uint8_t* end, Context* context) {
    TrnMap& map = context->terrain->mapMgr;
    const uint64_t bytes = uint64_t(map.heightGrid.FullCells()) * sizeof(float);
    if (!Expect(cursor, end, 1, bytes))
        return false;
    float* heights = map.heightGrid.FullBlocks();
    // The sub-chunk keeps heights in the grid's own block order, so one copy fills every full
    // block; a 64 x 64 map takes 4096 floats, or 16384 bytes.
    memcpy(heights, *cursor, bytes);
    *cursor += bytes;
    // One infinite or not-a-number height rejects the map before the edges and the height ranges
    // are derived from it.
    for (uint32_t i = 0; i < map.heightGrid.FullCells(); ++i)
        if (!std::isfinite(heights[i]))
            return false;
    // Must precede the range update: a chunk's range covers 33 x 33 vertices, so the last chunks
    // read the far column and row filled here.
    map.heightGrid.FillEdges();
    TrnMapUpdateHeightRanges(&map, 0, 0, map.dimsX / CHUNK_SIZE, map.dimsY / CHUNK_SIZE);
    return true;
}

// Shared by the tile ids and the intensities, both one byte per cell in block order. The extra
// column and row are not in the stream and are copied from their neighbours.
bool ReadBytesGrid(const uint8_t** cursor, const uint8_t* end, uint32_t tag, TrnBlockGrid<uint8_t>* grid) {
    const uint32_t bytes = grid->FullCells();
    if (!Expect(cursor, end, tag, bytes))
        return false;
    memcpy(grid->FullBlocks(), *cursor, bytes);
    *cursor += bytes;
    grid->FillEdges();
    return true;
}

bool ReadTileIds(const uint8_t** cursor, const uint8_t* end, Context* context) {
    return ReadBytesGrid(cursor, end, 2, &context->terrain->mapMgr.tileIdGrid);
}

// Reads the count byte of a table and leaves the cursor on its first entry, with all count entries
// known to lie before end. The caller moves the cursor past the entries.
bool ReadTable(const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint32_t* count) {
    if (!Expect(cursor, end, tag, 1))
        return false;
    *count = **cursor;
    // The extra 1 is the count byte itself, which the cursor still points at.
    if (uint64_t(end - *cursor) < uint64_t(*count) + 1)
        return false;
    ++*cursor;
    return true;
}

bool ReadTileTypes(const uint8_t** cursor, const uint8_t* end, Context* context) {
    uint32_t count;
    if (!ReadTable(cursor, end, 4, &count))
        return false;
    TrnMapSetTileTypes(&context->terrain->mapMgr, count, *cursor);
    *cursor += count;
    return true;
}

bool ReadTileSurfaces(const uint8_t** cursor, const uint8_t* end, Context* context) {
    uint32_t count;
    if (!ReadTable(cursor, end, 5, &count))
        return false;
    // The count comes from one byte, so it is at most 255 and always fits.
    uint32_t surfaces[256];
    for (uint32_t i = 0; i < count; ++i)
        surfaces[i] = (*cursor)[i] & 0x7Fu;
    *cursor += count;
    TrnMap& map = context->terrain->mapMgr;
    TrnMapSetTileSurfaces(&map, count, surfaces);
    // Every tile id must name a tile of both tables, or lookups would read past them.
    const uint32_t tiles = map.tileTypes.Count() < count ? map.tileTypes.Count() : count;
    // Needs the ids and types of the two steps before it. With 5 types and 3 surfaces only ids 0
    // to 2 pass; with an empty table every id fails.
    const uint8_t* ids = map.tileIdGrid.FullBlocks();
    for (uint32_t i = 0; i < map.tileIdGrid.FullCells(); ++i)
        if (ids[i] >= tiles)
            return false;
    return true;
}

bool ReadCellBits(const uint8_t** cursor, const uint8_t* end, Context* context) {
    TrnMap& map = context->terrain->mapMgr;
    // Asks for no minimum size here because TrnMapReadCellBits checks the length against the map's
    // dimensions.
    return Expect(cursor, end, 3, 0) && TrnMapReadCellBits(&map, cursor, end);
}

bool ReadIntensity(const uint8_t** cursor, const uint8_t* end, Context* context) {
    return ReadBytesGrid(cursor, end, 9, &context->terrain->mapMgr.intensityGrid);
}

bool ReadShadows(const uint8_t** cursor, const uint8_t* end, Context* context) {
    uint32_t bytes;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, 7, &bytes))
        return false;
    // Records are read through a copy of the cursor and may not pass bound. The cursor then jumps
    // to bound, so bytes left after the last record are skipped.
    const uint8_t* bound = *cursor + bytes;
    const uint8_t* p = *cursor;
    if (!TrnMapShadowRead(&context->terrain->mapMgr.shadow, &p, bound))
        return false;
    *cursor = bound;
    return true;
}

// The one optional step. If the sub-chunk is absent or too short, the cursor goes back to where it
// was, so that ReadEnd sees the same head, and the step still succeeds.
bool ReadShiny(const uint8_t** cursor, const uint8_t* end, Context* context) {
    constexpr uint32_t SHINY_BYTES = 17;
    const uint8_t* start = *cursor;
    if (!Expect(cursor, end, 3, SHINY_BYTES)) {
        *cursor = start;
        return true;
    }
    const uint8_t* p = *cursor;
    // Byte 0 of the payload is not used; the four floats follow it at offsets 1, 5, 9 and 13. The
    // texture path is left null here and ApplyPaths supplies it later.
    TrnTexSetShinyParams(&context->terrain->tex, nullptr, ReadLe<float>(p + 13), ReadLe<float>(p + 9),
                         ReadLe<float>(p + 1), ReadLe<float>(p + 5));
    *cursor += SHINY_BYTES;
    return true;
}

bool ReadEnd(const uint8_t** cursor, const uint8_t* end, Context*) {
    uint32_t bytes;
    return MsChunkRead(MAP_STAGE_BLOAT, cursor, end, 255, &bytes);
}

// The order is that of the stream, and a step's place, counted from 1, is the number reported when
// it fails.
constexpr TrnStepInfo<Step> STEPS[] = {
    {ReadMagic, 0.04f},     {ReadHeader, 0.10f},       {ReadHeights, 0.10f},  {ReadTileIds, 0.10f},
    {ReadTileTypes, 0.10f}, {ReadTileSurfaces, 0.10f}, {ReadCellBits, 0.10f}, {ReadIntensity, 0.12f},
    {ReadShadows, 0.12f},   {ReadShiny, 0.04f},        {ReadEnd, 0.12f},
};

// Walks strings laid end to end, each with its own terminator, up to an empty string. With flag
// 0x8 the first string belongs to the shiny parameters and the rest are tile textures: "a", "b",
// "c" gives a for shiny and b, c for tiles.
bool ApplyPaths(CTerrain* terrain, const char16_t* paths) {
    if (terrain->flags & 0x8) {
        const TrnTexState& tex = terrain->tex;
        TrnTexSetShinyParams(&terrain->tex, *paths ? paths : nullptr, tex.shinyStrength, tex.shinyScale,
                             tex.shinyNScale, tex.shinyHeight);
        // An empty first string is already the end of the list; stepping over it would read beyond
        // the list.
        if (*paths)
            paths += StrLen(paths) + 1;
    }
    // Holds pointers into paths, not copies of the strings.
    TArray<const char16_t*> names;
    for (; *paths; paths += StrLen(paths) + 1)
        names.Add(paths);
    return TrnTexSetTileTextures(&terrain->tex, names.Count(), names.Ptr());
}

}  // namespace TrnImportDetail

// The failing step (1..11) of the last import, 0 after success; for tests.
uint32_t g_trnImportFailedStep = 0;

CTerrain* TrnDataImport(const Rect& mapRect, uint32_t flags, uint32_t dataLength, const void* data,
                        const char16_t* paths, MsProgress* progress) {
    ASSERT(!dataLength || data);
    ASSERT(paths);
    TrnImportDetail::Context context{mapRect, flags, nullptr};
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + dataLength;
    g_trnImportFailedStep = TrnRunSteps(TrnImportDetail::STEPS, progress, &cursor, end, &context);
    if (g_trnImportFailedStep) {
        // Still null when ReadMagic or the header checks failed.
        if (context.terrain)
            TrnDestroy(context.terrain);
        return nullptr;
    }
    if (!TrnImportDetail::ApplyPaths(context.terrain, paths)) {
        // The tile texture list counts as the step after the last.
        g_trnImportFailedStep = uint32_t(std::size(TrnImportDetail::STEPS)) + 1;
        TrnDestroy(context.terrain);
        return nullptr;
    }
    return context.terrain;
}

// Wraps TrnDataImport for callers that must supply a progress object, and logs a failed import.
// The null result is passed on, so the caller has to test it.
CTerrain* TrnCreate(const Rect& mapRect, uint32_t flags, uint32_t bloatDataLength, const void* bloatData,
                    const char16_t* deps, MsProgress* progress) {
    // An empty chunk comes from the file: it fails the import like any other short chunk.
    ASSERT(!bloatDataLength || bloatData);
    ASSERT(deps);
    ASSERT(progress);
    CTerrain* terrain = TrnDataImport(mapRect, flags, bloatDataLength, bloatData, deps, progress);
    if (!terrain)
        LogMsg(LOG_ERROR, "Terrain: Failed to import data.");
    return terrain;
}
