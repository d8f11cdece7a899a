/*
 * Parses the occluder chunk: signature and version, a tagged list of polygons, then an end tag.
 * Records go straight into the set through OccludersAdd as they are read, so on a failure
 * OccludersLoad destroys the partly filled set and returns null.
 */
#include "Engine/Map/Occluders/Occluders.h"

#include "Engine/Map/Services/MsChunk.h"

#include <cstring>

namespace OccludersDetail {

constexpr uint32_t TAG_OCCLUDERS = 0;
constexpr uint32_t TAG_END = 255;
constexpr uint32_t HEAD_BYTES = 5;

// Copies bytes because the data need not be aligned; on failure the cursor stays put.
template <class T>
bool Read(const uint8_t** cursor, const uint8_t* end, T* out) {
    if (size_t(end - *cursor) < sizeof(T))
        return false;
    memcpy(out, *cursor, sizeof(T));
    *cursor += sizeof(T);
    return true;
}

bool LoadChunk(COccluders* occluders, uint32_t bytes, const uint8_t* data) {
    const uint8_t* cursor = data;
    const uint8_t* end = data + bytes;
    uint32_t signature = 0, version = 0;
    if (!Read(&cursor, end, &signature) || !Read(&cursor, end, &version) ||
        signature != OCCLUDERS_SIGNATURE || version != OCCLUDERS_VERSION)
        return false;
    uint16_t count = 0;
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_OCCLUDERS, nullptr) || !Read(&cursor, end, &count))
        return false;
    // Each record takes at least 5 bytes, so a count of 65535 with 50 bytes left reserves room for
    // 10, not 65535.
    const uint64_t fit = uint64_t(end - cursor) / HEAD_BYTES;
    occluders->occluders.ReserveAdd(uint32_t(count < fit ? count : fit));
    TArray<Vec3> points;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t n = 0;
        uint32_t value = 0;
        if (!Read(&cursor, end, &n) || !Read(&cursor, end, &value))
            return false;
        // Checked before the copy loop, which reads 12 bytes per point without further tests.
        if (uint64_t(n) * 12 > uint64_t(end - cursor))
            return false;
        points.SetCount(n);
        for (uint32_t k = 0; k < n; ++k) {
            memcpy(&points[k].x, cursor, 4);
            memcpy(&points[k].y, cursor + 4, 4);
            memcpy(&points[k].z, cursor + 8, 4);
            cursor += 12;
        }
        OccludersAdd(occluders, value, points.Ptr(), n);
    }
    // A chunk without its end tag is rejected even when its records were read in full.
    return MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_END, nullptr);
}

}  // namespace OccludersDetail

COccluders* OccludersLoad(uint32_t bytes, const void* data, const char16_t*) {
    COccluders* occluders = OccludersCreate();
    if (!data || !OccludersDetail::LoadChunk(occluders, bytes, static_cast<const uint8_t*>(data))) {
        OccludersDestroy(occluders);
        return nullptr;
    }
    return occluders;
}
