/*
 * Turns light data of a map into renderer lights. Loading checks the header, then the record count
 * against the bytes left, and only then reads records, so short data fails before any light is
 * created. The lights and handles lists grow in step, one entry of each per record, and freeing
 * closes those handles before the object goes.
 */
#include "Base/Os/Assert.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLayers.h"

MapLight* MapLightCreate() {
    return new MapLight;
}

void MapLightFree(MapLight* light) {
    for (HGrLight handle : light->handles)
        MapLayers()->GrLightClose(handle);
    delete light;
}

bool MapLightLoad(MapLight* light, uint32_t bytes, const void* data) {
    using MapRead::Field;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    uint16_t count = 0;
    // Proving room for all records here is what lets the loop below ignore the result of each
    // read.
    if (!MapRead::Head(&cursor, end, MAP_LIGHT_SIGNATURE, MAP_LIGHT_VERSION) ||
        !Field(&cursor, end, &count) || uint64_t(end - cursor) < uint64_t(count) * MAP_LIGHT_RECORD_BYTES)
        return false;
    CMapLayers* layers = MapLayers();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t x = 0, y = 0, z = 0;
        uint32_t nearRange = 0, farRange = 0;
        uint8_t code = 0;
        MapLightEntry entry;
        Field(&cursor, end, &x);
        Field(&cursor, end, &y);
        Field(&cursor, end, &z);
        Field(&cursor, end, &nearRange);
        Field(&cursor, end, &farRange);
        MapRead::Bytes(&cursor, end, entry.color, 3);
        Field(&cursor, end, &code);
        entry.x = float(x);
        entry.y = float(y);
        entry.z = float(z);
        // The byte maps linearly to an intensity: 0 gives -30, 128 gives 0 and 255 gives
        // 29.765625.
        entry.intensity = float(code) * 0.234375f - 30.0f;
        entry.nearRange = float(nearRange);
        entry.farRange = float(farRange);
        light->lights.Add(entry);
        HGrLight handle = layers->GrLightCreate(GR_LIGHT_OMNI, entry.color, entry.intensity);
        light->handles.Add(handle);
        layers->GrLightSetColor(handle, entry.color, entry.intensity);
        layers->GrLightSetPosition(handle, Vec3{entry.x, entry.y, entry.z}, 0);
        layers->GrLightSetRange(handle, entry.nearRange, entry.farRange);
    }
    return true;
}
