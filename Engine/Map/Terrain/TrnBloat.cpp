/*
 * Expands stripped terrain data into the full chunk stream by running a fixed table of steps. The
 * steps share an input cursor, a growing output buffer and a Context, and a step returns false to
 * reject the data. Header has to run early, because later steps size their chunks by the
 * dimensions it stores, and Intensity needs both its elevation and the offset that Heights
 * records. Some chunks are copied, some unpacked from bits, and the intensities are computed
 * instead of read.
 */
#include "Base/Os/Assert.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnSteps.h"

#include <cmath>
#include <cstring>

namespace TrnBloatDetail {

struct Context {
    Rect mapRect;
    uint32_t dimsX, dimsY;
    float elevation;
    uint32_t heightsOffset;
};

using Step = bool (*)(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context* context);

void PutU32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4];
    memcpy(bytes, &value, 4);
    out->Append(bytes, 4);
}

void PutF32(TArray<uint8_t>* out, float value) {
    uint8_t bytes[4];
    memcpy(bytes, &value, 4);
    out->Append(bytes, 4);
}

// On success the cursor stands at the chunk's payload; the stripped form gives no size here, so
// callers check the remaining length themselves.
bool Tag(const uint8_t** cursor, const uint8_t* end, uint32_t tag) {
    return MsChunkRead(MAP_STAGE_STRIP, cursor, end, tag, nullptr);
}

bool Magic(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context*) {
    if (end - *cursor < 8)
        return false;
    uint32_t magic, version;
    memcpy(&magic, *cursor, 4);
    memcpy(&version, *cursor + 4, 4);
    if (magic != TRN_MAGIC || version != TRN_VERSION)
        return false;
    out->Append(*cursor, 8);
    *cursor += 8;
    return true;
}

// Unpacks 9 bytes into a 26-byte chunk. Nothing is written until the values and the map rectangle
// have been checked.
bool Header(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context* context) {
    constexpr uint32_t STRIPPED_HEADER = 9;
    if (!Tag(cursor, end, 0) || end - *cursor < 4)
        return false;
    const uint8_t* p = *cursor;
    if ((p[0] & 0xC0) != 0x80 || p[1] != 96)
        return false;
    if (end - *cursor < STRIPPED_HEADER)
        return false;
    // Dimensions are stored in chunks less one, y before x, so a byte of 19 means 20 chunks.
    const uint32_t dimsX = (uint32_t(p[3]) + 1) * CHUNK_SIZE, dimsY = (uint32_t(p[2]) + 1) * CHUNK_SIZE;
    if (dimsX > TRN_MAX_DIM || dimsY > TRN_MAX_DIM)
        return false;
    // Byte 254 is the steepest light the terrain accepts (just under a right angle); 255 would
    // bloat into an elevation that the import refuses.
    if (p[4] == 255)
        return false;
    const float range = float(p[0] & 0x3F) * 3072.0f;
    // Byte 127 gives about 0.785 radians, or 45 degrees.
    const float elevation = float(p[4]) * 282.74334716796875f / 45720.0f;
    uint16_t color;
    memcpy(&color, p + 5, 2);
    const float ambient = float(p[7]) * 2.0f / 255.0f, diffuse = float(p[8]) * 2.0f / 255.0f;
    *cursor += STRIPPED_HEADER;
    // A map whose rectangle disagrees with its terrain would be walked past the grids.
    if (float(dimsX) * XY_DIST != context->mapRect.x1 - context->mapRect.x0 ||
        float(dimsY) * XY_DIST != context->mapRect.y1 - context->mapRect.y0)
        return false;
    // Six 4-byte values and the 2-byte colour make 26.
    MsChunkBegin(MAP_STAGE_BLOAT, 0, 26, nullptr, out);
    PutU32(out, dimsX);
    PutU32(out, dimsY);
    PutF32(out, range);
    PutF32(out, elevation);
    out->Append(reinterpret_cast<const uint8_t*>(&color), 2);
    PutF32(out, ambient);
    PutF32(out, diffuse);
    context->dimsX = dimsX;
    context->dimsY = dimsY;
    context->elevation = elevation;
    // Heights, tile ids, intensities and the 2-bit map: room for them at once, not by doubling.
    const uint32_t cells = dimsX * dimsY;
    out->AdjustSize(out->Count() + cells * 4 + cells * 2 + cells / 4 + 64, out->Count());
    return true;
}

bool Heights(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context* context) {
    if (!Tag(cursor, end, 1))
        return false;
    // The size is written before decoding, so the decoder has to append exactly one 4-byte height
    // per cell.
    MsChunkBegin(MAP_STAGE_BLOAT, 1, context->dimsX * context->dimsY * 4, nullptr, out);
    context->heightsOffset = out->Count();
    return TrnDecodeHeights(context->dimsX, context->dimsY, cursor, end, out);
}

bool CopyBytes(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, uint32_t tag,
               uint32_t bytes) {
    if (!Tag(cursor, end, tag) || uint64_t(end - *cursor) < bytes)
        return false;
    MsChunkBegin(MAP_STAGE_BLOAT, tag, bytes, nullptr, out);
    out->Append(*cursor, bytes);
    *cursor += bytes;
    return true;
}

bool TileIds(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context* context) {
    return CopyBytes(cursor, end, out, 2, context->dimsX * context->dimsY);
}

bool CellBits(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context* context) {
    return CopyBytes(cursor, end, out, 3, context->dimsX * context->dimsY / 4);
}

// Reads an 8-bit count, a 3-bit width and then the values packed at that width, and writes them
// out one byte each.
bool Table(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, uint32_t tag) {
    if (!Tag(cursor, end, tag) || *cursor >= end)
        return false;
    TrnBitReader reader;
    TrnBitReaderInit(&reader, *cursor, uint32_t(end - *cursor));
    const uint32_t n = TrnBitReaderRead(&reader, 8);
    // An empty table takes up just its count byte and produces no output chunk.
    if (!n) {
        ++*cursor;
        return true;
    }
    const uint32_t width = TrnBitReaderRead(&reader, 3);
    // The header's 11 bits plus 7 for rounding up make the 18: five values of width 3 take 26
    // bits, and (15 + 18) / 8 = 4 bytes.
    if (!width || uint64_t(end - *cursor) < (width * n + 18) / 8)
        return false;
    uint8_t values[256];
    for (uint32_t i = 0; i < n; ++i)
        values[i] = uint8_t(TrnBitReaderRead(&reader, width));
    TrnBitReaderAlign(&reader);
    *cursor += TrnBitReaderBytesUsed(&reader);
    MsChunkBegin(MAP_STAGE_BLOAT, tag, n + 1, nullptr, out);
    const uint8_t count = uint8_t(n);
    out->Append(&count, 1);
    out->Append(values, n);
    return true;
}

bool TileTypes(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context*) {
    return Table(cursor, end, out, 4);
}

bool TileSurfaces(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context*) {
    return Table(cursor, end, out, 5);
}

// Takes no input. The result follows from the heights already written and a unit light vector in
// the x-z plane, so it has to come after Heights.
bool Intensity(const uint8_t**, const uint8_t*, TArray<uint8_t>* out, Context* context) {
    const float lightDir[3] = {std::cos(context->elevation), 0.0f, std::sin(context->elevation)};
    // The heights are read by offset: appending moves the buffer.
    TArray<uint8_t> bytes;
    TrnComputeIntensities(context->dimsX, context->dimsY, lightDir,
                          reinterpret_cast<const float*>(out->Ptr() + context->heightsOffset), &bytes);
    MsChunkBegin(MAP_STAGE_BLOAT, 9, bytes.Count(), nullptr, out);
    out->Append(bytes.Ptr(), bytes.Count());
    return true;
}

// The shadow chunk is optional in the input but not in the output: without one the cursor goes
// back and the freshly initialised set is written.
bool Shadows(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context* context) {
    TrnShadowSet set;
    TrnShadowSetInit(&set, context->dimsX / CHUNK_SIZE, context->dimsY / CHUNK_SIZE);
    const uint8_t* start = *cursor;
    if (Tag(cursor, end, 7)) {
        if (!TrnMapShadowRead(&set, cursor, end))
            return false;
    } else {
        *cursor = start;
    }
    out->AdjustSize(
        out->Count() + 5 + set.records.Count() * 4 + set.m_shadowData.Count() + set.masks.Count() + 64,
        out->Count());
    uint32_t sizeOffset;
    // The size is not known yet, so 0 is written and MsChunkEnd fills it in through sizeOffset.
    MsChunkBegin(MAP_STAGE_BLOAT, 7, 0, &sizeOffset, out);
    TrnMapShadowWrite(&set, out);
    MsChunkEnd(MAP_STAGE_BLOAT, sizeOffset, out);
    return true;
}

// Optional as well. It shares tag 3 with the cell bits, so only its place in the step order tells
// the two apart. If the chunk is absent or too short the cursor goes back, and End then has to
// find its own tag there.
bool Shiny(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context*) {
    constexpr uint32_t SHINY_BYTES = 17;
    const uint8_t* start = *cursor;
    if (!Tag(cursor, end, 3) || end - *cursor < SHINY_BYTES) {
        *cursor = start;
        return true;
    }
    MsChunkBegin(MAP_STAGE_BLOAT, 3, SHINY_BYTES, nullptr, out);
    out->Append(*cursor, SHINY_BYTES);
    *cursor += SHINY_BYTES;
    return true;
}

bool End(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out, Context*) {
    if (!Tag(cursor, end, 255))
        return false;
    MsChunkBegin(MAP_STAGE_BLOAT, 255, 0, nullptr, out);
    return true;
}

// The order is that of the stripped stream and not of the tags: the tables with tags 4 and 5 come
// before the cell bits with tag 3.
constexpr TrnStepInfo<Step> STEPS[] = {
    {Magic, 0.04f},     {Header, 0.10f},       {Heights, 0.10f},  {TileIds, 0.10f},
    {TileTypes, 0.10f}, {TileSurfaces, 0.10f}, {CellBits, 0.10f}, {Intensity, 0.10f},
    {Shadows, 0.10f},   {Shiny, 0.04f},        {End, 0.04f},
};

}  // namespace TrnBloatDetail

// Zero after a successful bloat, otherwise the value TrnRunSteps returned; each call overwrites
// it.
uint32_t g_trnBloatFailedStep = 0;

// Output is appended to the buffer, which is not cleared first and may hold part of the result
// after a failure. Empty input gets past the assertions but fails in Magic, which needs 8 bytes.
bool TrnDataBloat(const Rect& mapRect, uint32_t stripDataLength, const void* stripData, MsProgress* progress,
                  TArray<uint8_t>* buffer) {
    ASSERT(!stripDataLength || stripData);
    ASSERT(buffer);
    TrnBloatDetail::Context context{mapRect, 0, 0, 0.0f, 0};
    const uint8_t* cursor = static_cast<const uint8_t*>(stripData);
    const uint8_t* end = cursor + stripDataLength;
    g_trnBloatFailedStep = TrnRunSteps(TrnBloatDetail::STEPS, progress, &cursor, end, buffer, &context);
    return !g_trnBloatFailedStep;
}
