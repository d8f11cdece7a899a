// The bloated zones chunk: header, definitions (their model names taken from the chunk's
// dependency list), the cluster texture table, the zones with their coverage rects, the coverage
// bytes and the end. Every field comes from a file, so each failure ends the import with one log
// line; nothing here reaches an assertion of the tables it fills.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsRead.h"
#include "Engine/Map/Zones/ZnInt.h"

#include <cmath>
#include <cstring>

namespace {

// What one import step leaves for the next. The names array gathers every variant's model name in
// definition order, as pointers into the dependency list, and the texture table then refers to
// models by index into it. The list must therefore outlive the import.
struct ZnImportState {
    TArray<const char16_t*> names{64};
    TArray<Vec2> vertices{32};
    const char16_t* deps = nullptr;
    // characters of deps not yet consumed
    uint64_t depChars = 0;
};

bool ZnImportFail(const char* what) {
    LogMsg(LOG_ERROR, "Zones: %s", what);
    return false;
}

// Compares in 64 bits, so that callers can pass products of 32-bit counts without a wrapped value
// slipping through. The cursor must not be past the end.
bool ZnImportFits(const uint8_t* cursor, const uint8_t* end, uint64_t bytes) {
    return uint64_t(end - cursor) >= bytes;
}

// count little-endian 32-bit values into an aligned array.
template <class T>
void ZnImportTake(const uint8_t** cursor, uint32_t count, TArray<T>* out) {
    // Makes no bounds check of its own: the caller must have tested the whole size with
    // ZnImportFits. T has to be four bytes wide.
    out->SetCount(count);
    if (count)
        memcpy(out->Ptr(), *cursor, size_t(count) * 4);
    *cursor += size_t(count) * 4;
}

// Drops the sub-chunk's length. Callers measure their records against the end of the whole chunk
// instead.
bool ZnImportHead(const uint8_t** cursor, const uint8_t* end, uint32_t tag) {
    uint32_t bytes;
    return MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &bytes);
}

// Both fields are four bytes wide here, whereas the stripped chunk's version is a single byte.
bool ZnImportHeader(ZnImportState&, CZones*, const uint8_t** cursor, const uint8_t* end) {
    uint32_t magic, version;
    if (!MapRead::Field(cursor, end, &magic) || !MapRead::Field(cursor, end, &version))
        return ZnImportFail("chunk too short for its header");
    if (magic != ZN_CHUNK_MAGIC || version != ZN_CHUNK_VERSION) {
        LogMsg(LOG_ERROR, "Zones: chunk magic 0x%08X version %u, expected 0x%08X version %u", magic, version,
               ZN_CHUNK_MAGIC, ZN_CHUNK_VERSION);
        return false;
    }
    return true;
}

// Takes the next count names of the dependency list; false when the list ends first.
bool ZnImportTakeNames(ZnImportState& s, uint32_t count, const char16_t** first) {
    *first = s.deps;
    for (uint32_t i = 0; i < count; ++i) {
        // With the five characters a, 0, b, 0, 0 the first name leaves three, the second leaves
        // one, and a third finds length 0 and fails.
        uint64_t len = 0;
        while (len < s.depChars && s.deps[len])
            ++len;
        // An empty name marks the end of the list. A length equal to depChars means that the
        // characters ran out before a terminator, so the name cannot be used as a string.
        if (len == 0 || len == s.depChars)
            return false;
        s.names.Add(s.deps);
        s.deps += len + 1;
        s.depChars -= len + 1;
    }
    return true;
}

// Reads each definition into temporary arrays, checks it and hands it to ZnDefCreate, which copies
// what it keeps. Names are taken in the same order as the variants, so a definition's models are
// the next unread run of the dependency list.
bool ZnImportDefs(ZnImportState& s, CZones* zones, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count;
    if (!ZnImportHead(cursor, end, 1) || !MapRead::Field(cursor, end, &count))
        return ZnImportFail("definitions sub-chunk missing or short");
    // Declared outside the loop so that their memory is reused. The pointers in input hold only
    // for the current definition, because the next one resizes these arrays.
    TArray<uint32_t> fadeClass, variantCount, flags;
    TArray<float> radius, clearance, density, scale, cumulative;
    TArray<uint8_t> pattern;
    for (uint32_t i = 0; i < count; ++i) {
        ZnDefInput input = {};
        uint32_t layers, variants;
        if (!MapRead::Field(cursor, end, &input.id) || !MapRead::Field(cursor, end, &layers) ||
            !MapRead::Field(cursor, end, &variants))
            return ZnImportFail("definition record short");
        // This one check covers all the copies below: six four-byte arrays and one byte array per
        // layer, two four-byte arrays per variant.
        if (!ZnImportFits(*cursor, end, uint64_t(layers) * 25 + uint64_t(variants) * 8))
            return ZnImportFail("definition arrays past the chunk");
        ZnImportTake(cursor, layers, &fadeClass);
        ZnImportTake(cursor, layers, &radius);
        ZnImportTake(cursor, layers, &clearance);
        ZnImportTake(cursor, layers, &density);
        ZnImportTake(cursor, layers, &scale);
        // Patterns are single bytes, so three layers leave the arrays after them at an odd
        // distance. That is why the arrays are copied out and not read in place.
        pattern.SetCount(layers);
        if (layers)
            memcpy(pattern.Ptr(), *cursor, layers);
        *cursor += layers;
        ZnImportTake(cursor, layers, &variantCount);
        ZnImportTake(cursor, variants, &cumulative);
        ZnImportTake(cursor, variants, &flags);
        // Summed in 64 bits so that large counts cannot wrap round to the expected total.
        // ZnDefCreate adds them again in 32 bits and sizes its arrays by the result, which this
        // equality makes valid.
        uint64_t sum = 0;
        for (uint32_t k = 0; k < layers; ++k)
            sum += variantCount[k];
        if (sum != variants) {
            LogMsg(LOG_ERROR, "Zones: definition %u variant counts sum to %llu, not %u", input.id,
                   (unsigned long long)sum, variants);
            return false;
        }
        input.layerCount = layers;
        input.fadeClass = fadeClass.Ptr();
        input.radius = radius.Ptr();
        input.clearance = clearance.Ptr();
        input.density = density.Ptr();
        input.scale = scale.Ptr();
        input.pattern = pattern.Ptr();
        input.variantCount = variantCount.Ptr();
        input.cumulative = cumulative.Ptr();
        input.flags = flags.Ptr();
        if (!ZnImportTakeNames(s, variants, &input.names)) {
            LogMsg(LOG_ERROR, "Zones: definition %u names %u models, more than the dependency list holds",
                   input.id, variants);
            return false;
        }
        // Must come before ZnDefCreate, which asserts the scale range and a free slot where this
        // logs and returns false.
        if (!ZnDefCheck(zones, input))
            return false;
        ZnDefCreate(zones, input);
    }
    return true;
}

// Must run after ZnImportDefs, since its entries are indices into the names gathered there.
bool ZnImportTextures(ZnImportState& s, CZones* zones, const uint8_t** cursor, const uint8_t* end) {
    uint8_t count;
    if (!ZnImportHead(cursor, end, 2) || !MapRead::Field(cursor, end, &count))
        return ZnImportFail("texture table sub-chunk missing or short");
    // ZnModelAddTextures is not called for an empty table, so the textures already in zones are
    // left alone.
    if (!count)
        return true;
    // Each entry has a four-byte index and half a byte of size class, rounded up to whole bytes.
    // Five entries take 20 + 3 = 23 bytes.
    if (!ZnImportFits(*cursor, end, uint64_t(count) * 4 + (count + 1u) / 2))
        return ZnImportFail("texture table past the chunk");
    // The count is one byte, so 255 entries is the most these arrays can be asked to hold.
    const char16_t* names[255];
    ZnSize sizes[255];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        memcpy(&index, *cursor + 4 * i, 4);
        if (index >= s.names.Count()) {
            LogMsg(LOG_ERROR, "Zones: texture entry %u names model %u of %u", i, index, s.names.Count());
            return false;
        }
        names[i] = s.names[index];
    }
    *cursor += 4 * count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t byte = (*cursor)[i / 2];
        // Even entries use the low four bits and odd entries the high four. A byte of 0x52 gives
        // entry 0 class 2, which is 16 x 16, and entry 1 class 5, which is 64 x 32.
        sizes[i] = ZnTextureClassSize(i & 1 ? byte >> 4 : byte & 15u);
    }
    *cursor += (count + 1u) / 2;
    ZnModelAddTextures(zones, count, names, sizes);
    return true;
}

bool ZnImportFinite(const Vec2* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y))
            return false;
    return true;
}

// A zone with a bad vertex count is logged and skipped, while a bad coordinate or an unknown
// definition fails the whole import.
bool ZnImportZones(ZnImportState& s, CZones* zones, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count;
    if (!ZnImportHead(cursor, end, 3) || !MapRead::Field(cursor, end, &count))
        return ZnImportFail("zones sub-chunk missing or short");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t defId, vertexCount, offset;
        uint8_t seed;
        float altitude;
        ZnCellRect rect;
        if (!MapRead::Field(cursor, end, &defId) || !MapRead::Field(cursor, end, &seed) ||
            !MapRead::Field(cursor, end, &altitude) || !MapRead::Field(cursor, end, &vertexCount))
            return ZnImportFail("zone record short");
        // The 20 bytes are the coverage offset and the four rect values behind the vertices.
        // Having them counted here is what lets the two reads below go unchecked.
        if (!ZnImportFits(*cursor, end, uint64_t(vertexCount) * 8 + 20))
            return ZnImportFail("zone vertices past the chunk");
        s.vertices.SetCount(vertexCount);
        if (vertexCount)
            memcpy(s.vertices.Ptr(), *cursor, size_t(vertexCount) * 8);
        *cursor += size_t(vertexCount) * 8;
        MapRead::Field(cursor, end, &offset);
        MapRead::Field(cursor, end, &rect);
        // Tested only after the whole record has been consumed, so that continue leaves the cursor
        // at the next zone.
        if (vertexCount > ZN_MAX_VERTICES) {
            LogMsgW(LOG_ERROR, u"Zone vertex count exceeded 100");
            continue;
        }
        if (vertexCount < ZN_MIN_VERTICES) {
            LogMsg(LOG_ERROR, "Zones: zone %u has %u vertices, no polygon", i, vertexCount);
            continue;
        }
        if (!std::isfinite(altitude) || !ZnImportFinite(s.vertices.Ptr(), vertexCount)) {
            LogMsg(LOG_ERROR, "Zones: zone %u has a coordinate that is not a number", i);
            return false;
        }
        // Id 0 means a zone without a definition and is let through.
        if (defId && !ZnDefFind(zones, defId)) {
            LogMsg(LOG_ERROR, "Zones: zone %u names definition %u, which does not exist", i, defId);
            return false;
        }
        // The stored offset and rect are passed on, so no coverage is computed here. The bytes
        // they refer to arrive in the next sub-chunk, and ZnImportCoverage checks them then.
        IZones::Zone* zone =
            ZnZoneAdd(zones, defId, vertexCount, s.vertices.Ptr(), seed, MathRound(altitude), offset, rect);
        if (zones->pop.partition.IsCreated())
            ZnZoneInsert(zones, zone);
    }
    ZnZonesTrim(zones);
    return true;
}

// Runs after the zones because only then are all offsets and rects known. A single zone whose
// bitmap falls outside the bytes fails the import.
bool ZnImportCoverage(ZnImportState&, CZones* zones, const uint8_t** cursor, const uint8_t* end) {
    uint32_t bytes;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, 4, &bytes))
        return ZnImportFail("coverage sub-chunk missing or short");
    zones->pop.coverage.Assign(*cursor, bytes);
    *cursor += bytes;
    // The zones' bitmaps were named before their bytes came: each must lie inside them.
    for (const IZones::Zone* zone : zones->pop.zones) {
        if (!ZnZoneCoverageFits(zone->coverageRect, zone->coverageOffset, bytes)) {
            const ZnCellRect& r = zone->coverageRect;
            LogMsg(LOG_ERROR, "Zones: coverage (%d, %d, %d, %d) at %u does not fit the %u coverage bytes",
                   r.x0, r.y0, r.x1, r.y1, zone->coverageOffset, bytes);
            return false;
        }
    }
    return true;
}

bool ZnImportEnd(ZnImportState&, CZones*, const uint8_t** cursor, const uint8_t* end) {
    if (!ZnImportHead(cursor, end, 255))
        return ZnImportFail("end sub-chunk missing");
    return true;
}

using ZnImportStep = bool (*)(ZnImportState&, CZones*, const uint8_t**, const uint8_t*);
// The order is that of the chunk and also of need: textures use the names from the definitions,
// zones look up definitions, and coverage is checked against the zones.
const ZnImportStep s_znImportSteps[] = {ZnImportHeader, ZnImportDefs,     ZnImportTextures,
                                        ZnImportZones,  ZnImportCoverage, ZnImportEnd};

}  // namespace

// Stops at the first failing step and undoes nothing: definitions, textures and zones added before
// the failure remain in zones.
bool ZnImport(CZones* zones, const uint8_t* data, uint32_t bytes, const char16_t* deps, uint32_t depChars) {
    ZnImportState state;
    state.deps = deps ? deps : u"";
    state.depChars = deps ? depChars : 1;
    const uint8_t* cursor = data;
    const uint8_t* end = data + bytes;
    for (ZnImportStep step : s_znImportSteps)
        if (!step(state, zones, &cursor, end))
            return false;
    return true;
}
