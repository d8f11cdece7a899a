// Turns the stripped zones chunk into the bloated one: definitions lose their names, altitude
// codes become floats, and each zone gains its coverage bitmap and rect, computed here once so
// that loading never has to.
#include "Base/Rtl/Log.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsRead.h"
#include "Engine/Map/Zones/ZnInt.h"

#include <cmath>
#include <cstring>

namespace {

// One zone's record between the reading and the writing pass of ZnBloatZones. The vertices pointer
// leads into the stripped data and owns nothing, so that data must stay in place until the zones
// sub-chunk is written.
struct ZnBloatZone {
    uint32_t defId;
    uint8_t seed;
    float altitude;
    uint32_t vertexCount;
    const uint8_t* vertices;
    uint32_t coverageOffset;
    ZnCellRect coverageRect;
};

// Shared by the steps of one ZnBloatRun. ZnBloatZones fills the coverage held by zones, and
// ZnBloatCoverage writes it out afterwards. The vertices array is an aligned scratch copy, reused
// from zone to zone.
struct ZnBloatState {
    CZones* zones;
    TArray<uint8_t>* out;
    TArray<ZnBloatZone> records{64};
    TArray<Vec2> vertices{32};
    // Each square of a bitmap costs four segment walks. Zones overlap a little in real maps; a
    // chunk whose zones together cover the map many times over is refused before it takes hours.
    uint64_t squareBudget = 0;
};

// Returns false so that a step can log and fail in one statement.
bool ZnBloatFail(const char* what) {
    LogMsg(LOG_ERROR, "Zones: bloat: %s", what);
    return false;
}

void ZnBloatPut(TArray<uint8_t>* out, const void* data, uint32_t bytes) {
    out->Append(static_cast<const uint8_t*>(data), bytes);
}
template <class T>
void ZnBloatPutField(TArray<uint8_t>* out, const T& value) {
    // Writes the value's bytes as they lie in memory, with no padding between fields. The width
    // comes from the argument's type, so changing the type of a field or constant changes the
    // chunk's layout.
    ZnBloatPut(out, &value, sizeof(T));
}

bool ZnBloatHeader(ZnBloatState& s, const uint8_t** cursor, const uint8_t* end) {
    uint32_t magic;
    uint8_t version;
    if (!MapRead::Field(cursor, end, &magic) || !MapRead::Field(cursor, end, &version))
        return ZnBloatFail("chunk too short for its header");
    // The stripped header is a four-byte magic and a one-byte version. The constants are written
    // out again instead of the bytes read, so the output's widths follow the constants' types.
    if (magic != ZN_CHUNK_MAGIC || version != ZN_CHUNK_VERSION) {
        LogMsg(LOG_ERROR, "Zones: bloat: chunk magic 0x%08X version %u", magic, version);
        return false;
    }
    ZnBloatPutField(s.out, ZN_CHUNK_MAGIC);
    ZnBloatPutField(s.out, ZN_CHUNK_VERSION);
    return true;
}

// Copies each definition field by field, leaving out the name between the id and the layer count.
// A count larger than the data can hold ends in a failed read, since every record takes bytes from
// the cursor.
bool ZnBloatDefs(ZnBloatState& s, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count;
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, 1, nullptr) || !MapRead::Field(cursor, end, &count))
        return ZnBloatFail("definitions missing or short");
    uint32_t sizeAt;
    MsChunkBegin(MAP_STAGE_BLOAT, 1, 0, &sizeAt, s.out);
    ZnBloatPutField(s.out, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id, layers, variants;
        if (!MapRead::Field(cursor, end, &id))
            return ZnBloatFail("definition record short");
        // The name is dropped: the models are named by the chunk's dependency list.
        for (;;) {
            uint16_t c;
            if (!MapRead::Field(cursor, end, &c))
                return ZnBloatFail("definition name unterminated");
            if (!c)
                break;
        }
        if (!MapRead::Field(cursor, end, &layers) || !MapRead::Field(cursor, end, &variants))
            return ZnBloatFail("definition record short");
        // A layer has six four-byte values and one pattern byte, 25 in all, and a variant has two
        // four-byte values. Two layers and three variants make 50 + 24 = 74 bytes. The sum is
        // 64-bit so that huge counts cannot wrap past the check.
        const uint64_t arrays = uint64_t(layers) * 25 + uint64_t(variants) * 8;
        // Equality fails too, because more sub-chunks must follow the definitions. Passing also
        // proves that arrays fits the 32-bit length used for the copy below.
        if (uint64_t(end - *cursor) <= arrays)
            return ZnBloatFail("definition arrays reach the end of the chunk");
        ZnBloatPutField(s.out, id);
        ZnBloatPutField(s.out, layers);
        ZnBloatPutField(s.out, variants);
        ZnBloatPut(s.out, *cursor, uint32_t(arrays));
        *cursor += arrays;
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, s.out);
    return true;
}

// One five-byte head and its body, unchanged.
bool ZnBloatCopy(ZnBloatState& s, const uint8_t** cursor, const uint8_t* end, uint32_t tag) {
    // MsChunkRead moves the cursor past the head, so its start is kept here to copy head and body
    // as one run.
    const uint8_t* head = *cursor;
    uint32_t bytes;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &bytes))
        return ZnBloatFail(tag == 255 ? "end sub-chunk missing" : "texture table missing or short");
    ZnBloatPut(s.out, head, uint32_t(*cursor - head) + bytes);
    *cursor += bytes;
    return true;
}
bool ZnBloatTextures(ZnBloatState& s, const uint8_t** cursor, const uint8_t* end) {
    return ZnBloatCopy(s, cursor, end, 2);
}
bool ZnBloatEnd(ZnBloatState& s, const uint8_t** cursor, const uint8_t* end) {
    return ZnBloatCopy(s, cursor, end, 255);
}

// Works in two passes: the first reads every zone and computes its coverage, the second writes the
// sub-chunk. Nothing is written until all zones have passed.
bool ZnBloatZones(ZnBloatState& s, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count;
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, 3, nullptr) || !MapRead::Field(cursor, end, &count))
        return ZnBloatFail("zones missing or short");
    CZones* zones = s.zones;
    for (uint32_t i = 0; i < count; ++i) {
        ZnBloatZone z;
        uint16_t code;
        if (!MapRead::Field(cursor, end, &z.defId) || !MapRead::Field(cursor, end, &z.seed) ||
            !MapRead::Field(cursor, end, &code) || !MapRead::Field(cursor, end, &z.vertexCount))
            return ZnBloatFail("zone record short");
        // This also bounds the vertex count by the chunk's 32-bit length, so the multiplication by
        // 8 in the writing pass cannot overflow.
        if (uint64_t(end - *cursor) < uint64_t(z.vertexCount) * 8)
            return ZnBloatFail("zone vertices past the chunk");
        z.vertices = *cursor;
        *cursor += size_t(z.vertexCount) * 8;
        // Spreads the 16-bit code over 50000 units in steps of 50000 / 65536. Code 0 gives -25000,
        // 32768 gives exactly 0 and 65535 gives about 24999.24.
        z.altitude = float(double(code) * 0.762939453125 - 25000.0);
        if (z.vertexCount > ZN_MAX_VERTICES || z.vertexCount < ZN_MIN_VERTICES) {
            // The import drops such a zone; an edge tree over hostile vertex counts would only cost.
            LogMsg(LOG_ERROR, "Zones: bloat: zone %u has %u vertices, written without coverage", i,
                   z.vertexCount);
            // An empty rect at the current end of the coverage claims no bytes. The record is
            // still written, so the zone count and the order of zones stay as they were.
            z.coverageOffset = zones->pop.coverage.Count();
            z.coverageRect = ZnCellRect{0, 0, 0, 0};
        } else {
            // Copied because the vertices can start at any byte offset in the chunk, while Vec2
            // needs its own alignment.
            s.vertices.SetCount(z.vertexCount);
            memcpy(s.vertices.Ptr(), z.vertices, size_t(z.vertexCount) * 8);
            for (const Vec2& v : s.vertices)
                if (!std::isfinite(v.x) || !std::isfinite(v.y))
                    return ZnBloatFail("zone vertex is not a number");
            // Definition 0 is passed because no definitions are created in this working CZones;
            // the real id stays in z.defId for the output. The offset of -1 and the empty rect
            // stand for coverage still to be computed, and the results are read back from the
            // zone.
            const IZones::Zone* zone =
                ZnZoneAdd(zones, 0, z.vertexCount, s.vertices.Ptr(), z.seed, z.altitude, -1, ZnCellRect{});
            z.coverageOffset = zone->coverageOffset;
            z.coverageRect = zone->coverageRect;
            // A coverage byte holds four squares, so 1000 bytes count as 4000. The test runs after
            // each zone, and the total can therefore pass the budget by at most the last zone's
            // bitmap.
            if (uint64_t(zones->pop.coverage.Count()) * 4 > s.squareBudget) {
                LogMsg(LOG_ERROR, "Zones: bloat: zones cover more than %llu squares of 192 units",
                       (unsigned long long)s.squareBudget);
                return false;
            }
        }
        s.records.Add(z);
    }
    ZnZonesTrim(zones);
    uint32_t sizeAt;
    MsChunkBegin(MAP_STAGE_BLOAT, 3, 0, &sizeAt, s.out);
    ZnBloatPutField(s.out, count);
    for (const ZnBloatZone& z : s.records) {
        ZnBloatPutField(s.out, z.defId);
        ZnBloatPutField(s.out, z.seed);
        ZnBloatPutField(s.out, z.altitude);
        ZnBloatPutField(s.out, z.vertexCount);
        ZnBloatPut(s.out, z.vertices, z.vertexCount * 8);
        ZnBloatPutField(s.out, z.coverageOffset);
        ZnBloatPutField(s.out, z.coverageRect);
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, s.out);
    return true;
}

// Reads nothing from the input, as the stripped chunk has no coverage of its own. It must run
// after ZnBloatZones, whose offsets point into these bytes.
bool ZnBloatCoverage(ZnBloatState& s, const uint8_t**, const uint8_t*) {
    const TArray<uint8_t>& coverage = s.zones->pop.coverage;
    uint32_t sizeAt;
    MsChunkBegin(MAP_STAGE_BLOAT, 4, coverage.Count(), &sizeAt, s.out);
    ZnBloatPut(s.out, coverage.Ptr(), coverage.Count());
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, s.out);
    return true;
}

using ZnBloatStep = bool (*)(ZnBloatState&, const uint8_t**, const uint8_t*);
// The order is that of the sub-chunks in the output, and of those in the input apart from
// coverage. Every step continues at the cursor the one before it left.
const ZnBloatStep s_znBloatSteps[] = {ZnBloatHeader, ZnBloatDefs,     ZnBloatTextures,
                                      ZnBloatZones,  ZnBloatCoverage, ZnBloatEnd};

}  // namespace

// Appends the bloated chunk to whatever the buffer already holds. On failure the buffer is cut
// back to its former length, so the caller never sees half a chunk.
bool ZnBloatRun(const Rect& mapRect, uint32_t mapFlags, const uint8_t* stripData, uint32_t stripDataLength,
                TArray<uint8_t>* buffer) {
    ZnBloatState state;
    state.zones = ZnNew(mapRect, mapFlags, false);
    state.out = buffer;
    // Each side is rounded up and given one more square: a map 100 squares wide counts as 101. The
    // factors are widened to 64 bits before they are multiplied.
    const uint64_t mapSquares = uint64_t(MathCeilToUnsigned((mapRect.x1 - mapRect.x0) / ZN_SQUARE) + 1) *
                                uint64_t(MathCeilToUnsigned((mapRect.y1 - mapRect.y0) / ZN_SQUARE) + 1);
    state.squareBudget = ZN_MAP_COVERAGE_FACTOR * mapSquares + 4096;
    const uint8_t* cursor = stripData;
    const uint8_t* end = stripData + stripDataLength;
    const uint32_t outStart = buffer->Count();
    bool ok = true;
    for (ZnBloatStep step : s_znBloatSteps) {
        if (!step(state, &cursor, end)) {
            ok = false;
            break;
        }
    }
    // Reached on success and on failure alike, since a failing step only leaves the loop.
    ZnFree(state.zones);
    if (!ok)
        buffer->SetCountFewer(outStart);
    return ok;
}
