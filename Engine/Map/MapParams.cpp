/*
 * Fills a MapParams record, either fresh from a map's dimensions or from stored bytes, and turns a
 * map file name into text for a log. Creation sets the model material quality to 1 and loading a
 * version 0 map sets it to 0, so both can act on more than the record passed in. A load reads into
 * a local copy and hands it over only after its checks, so a refused one leaves the caller's
 * record as it was.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLayers.h"

#include <cmath>
#include <cstring>

void MapParamsCreate(MapParams* params, const Vec2& dims) {
    const uint32_t cx = MathRoundToUnsigned(dims.x / float(CHUNK_DIMS));
    const uint32_t cy = MathRoundToUnsigned(dims.y / float(CHUNK_DIMS));
    const Vec2 chunkDims = {float(cx), float(cy)};
    ASSERT(chunkDims.x * CHUNK_DIMS == dims.x);
    ASSERT(chunkDims.y * CHUNK_DIMS == dims.y);
    // The origin falls on a chunk boundary, and an odd count puts the extra chunk on the positive
    // side: 5 chunks run from -2 to 3.
    params->rect.x0 = -float(cx / 2) * float(CHUNK_DIMS);
    params->rect.y0 = -float(cy / 2) * float(CHUNK_DIMS);
    params->rect.x1 = float(cx - cx / 2) * float(CHUNK_DIMS);
    params->rect.y1 = float(cy - cy / 2) * float(CHUNK_DIMS);
    params->flags = MAP_PARAMS_DEFAULT_FLAGS;
    std::memset(params->guid, 0, sizeof(params->guid));
    MapLayers()->ModelSetMaterialQuality(1);
}

bool MapParamsLoad(MapParams* params, const char16_t* filename, uint32_t bytes, const void* data) {
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    if (bytes == 16 || !MapRead::Head(&cursor, end, MAP_PARAMS_SIGNATURE, MAP_PARAMS_FORMAT))
        return false;
    MapParams read;
    if (!MapRead::Field(&cursor, end, &read.rect.x0) || !MapRead::Field(&cursor, end, &read.rect.y0) ||
        !MapRead::Field(&cursor, end, &read.rect.x1) || !MapRead::Field(&cursor, end, &read.rect.y1) ||
        !MapRead::Field(&cursor, end, &read.flags) ||
        !MapRead::Bytes(&cursor, end, read.guid, sizeof(read.guid)))
        return false;

    // The layers cut the rectangle into cells of at most 255 per side and index them as bytes, so
    // a rectangle they cannot hold is refused here rather than asserted on there.
    const Rect& r = read.rect;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Two finite edges can still overflow to an infinite side, which the negated upper test
    // refuses.
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1) ||
        !(w > 0.0f) || !(h > 0.0f) || !(w < MAP_PARAMS_MAX_SIDE) || !(h < MAP_PARAMS_MAX_SIDE)) {
        LogMsg(LOG_ERROR, "MapParams: Invalid map rectangle (%f,%f,%f,%f)", double(r.x0), double(r.y0),
               double(r.x1), double(r.y1));
        return false;
    }

    if (MapParamsVersion(read) == 0) {
        read.flags |= 1u << 24;
        MapLayers()->ModelSetMaterialQuality(0);
    }
    if (MapParamsVersion(read) >= 3)
        read.flags |= MAP_PARAMS_FLAG_V3;

    ASSERT(filename[0]);
    // The name must not be empty, as one hash starts a character in. The key makes the guid depend
    // on the name as well as on the stored bytes.
    const uint32_t key = (StrHashI(filename + 1, 0xFFFFFFFF) * 2) ^ StrHashI(filename, 0xFFFFFFFF);
    for (uint32_t& word : read.guid)
        word ^= key;
    *params = read;
    return true;
}

void MapDisplayName(const char16_t* filename, char* out, uint32_t outChars) {
    if (const uint32_t id = ExtractArchiveFileId(filename)) {
        // The width of 8 counts the 0x prefix, so id 0x1234 comes out as 0x001234.
        StrPrintfA(out, outChars, "%#08x", id);
        return;
    }
    StrWideToUtf8(out, filename, outChars);
}
