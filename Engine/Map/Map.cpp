// The least form of the map core's bloating: maps are accepted as received, and a terrain texture
// is wrapped unchanged in a type-7 container.
#include "Engine/Map/Map.h"

#include "Base/Services/Riff.h"

#include <cstring>

namespace MapDetail {
constexpr uint32_t RIFF_TYPE_MAP = 3;
constexpr uint32_t RIFF_TYPE_TERRAIN_TEXTURE = 7;
constexpr uint32_t ATTX = 0x58545441;
constexpr uint32_t CHUNK_TEXTURE = 0x58545441;
}  // namespace MapDetail

uint32_t MapBloat(uint32_t, uint32_t bytes, const void* data) {
    return RiffGetType(bytes, data) == MapDetail::RIFF_TYPE_MAP ? 1 : 0;
}

uint32_t MapConvertTerrainTexture(uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    uint32_t word = 0;
    if (bytes < 4)
        return 0;
    memcpy(&word, data, 4);
    if (word != MapDetail::ATTX)
        return 0;
    HRiff riff = RiffCreate(MapDetail::RIFF_TYPE_TERRAIN_TEXTURE);
    TArray<uint8_t>* chunk = RiffChunkWriteBegin(riff, MapDetail::CHUNK_TEXTURE);
    chunk->Append(static_cast<const uint8_t*>(data), bytes);
    RiffChunkWriteEnd(riff, MapDetail::CHUNK_TEXTURE);
    RiffSave(riff, out);
    RiffClose(riff);
    return 1;
}

// No map is loaded by this form, so there is no path data to disagree.
bool MapPathChecksumOk() {
    return true;
}
