/*
 * Turns the map's stored visibility data into lower block tops, one chunk at a time.
 * MapVisDataRead checks the header, keeps the payload and hands the stored allowance to the map
 * layers. MapVisDataGetHeights then finds a chunk's record through the offset table at the
 * payload's start and unpacks its run-coded bytes. Offsets and records are not checked on load, so
 * the decoder bounds its own reads.
 */
#include "Base/Os/Assert.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLayers.h"

#include <cstring>

MapVisData* MapVisDataRead(const MapParams* params, uint32_t bytes, const void* data) {
    using MapRead::Field;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    uint32_t signature = 0, zero = 1, payload = 0;
    float allowance = 0;
    if (!Field(&cursor, end, &signature) || !Field(&cursor, end, &zero) || !Field(&cursor, end, &allowance) ||
        !Field(&cursor, end, &payload) || signature != MAP_VISDATA_SIGNATURE || zero != 0 ||
        uint64_t(end - cursor) < payload)
        return nullptr;
    MapVisData* visData = new MapVisData;
    visData->heights.Assign(cursor, payload);
    // Rounded up, so a chunk that the rectangle covers only in part still has a table slot.
    visData->cellsX = MathCeilToUnsigned((params->rect.x1 - params->rect.x0) / float(CHUNK_DIMS));
    visData->cellsY = MathCeilToUnsigned((params->rect.y1 - params->rect.y0) / float(CHUNK_DIMS));
    // Set after the checks: rejected data leaves the allowance as it was.
    MapLayers()->MapVisSetAllowance(allowance);
    return visData;
}

void MapVisDataFree(MapVisData* visData) {
    delete visData;
}

void MapVisDataGetHeights(const MapVisData* visData, uint32_t cellX, uint32_t cellY,
                          MapVisHeight heights[256]) {
    if (cellX >= visData->cellsX || cellY >= visData->cellsY)
        return;
    const uint8_t* payload = visData->heights.Ptr();
    const uint8_t* end = payload + visData->heights.Count();
    // Every read below checks the payload: a table or record that does not fit gives nothing.
    const uint64_t slot = (uint64_t(cellX) + uint64_t(visData->cellsX) * cellY) * 4;
    if (slot + 4 > visData->heights.Count())
        return;
    uint32_t offset;
    std::memcpy(&offset, payload + slot, 4);
    // The offset counts from the payload's start, so it includes the table itself.
    if (offset == MAP_VISDATA_NO_CELL || offset > visData->heights.Count())
        return;
    const uint8_t* cursor = payload + offset;
    float base = 0, scale = 0;
    if (!MapRead::Field(&cursor, end, &base) || !MapRead::Field(&cursor, end, &scale))
        return;

    uint32_t entry = 0;
    // No byte equals -1, so the first code after a reset never completes a pair.
    int32_t previous = -1;
    const auto lower = [&](uint32_t at, uint8_t code) {
        const float v = float(code) * scale + base;
        if (code && heights[at].height > v)
            heights[at].height = v;
    };
    // A record that ends early leaves the remaining blocks at the heights they came with.
    while (entry < MAP_VIS_HEIGHTS && cursor < end) {
        const uint8_t code = *cursor++;
        lower(entry++, code);
        if (code != previous) {
            previous = code;
            continue;
        }
        // A pair: the next byte repeats the code that many more times (a run of zeros skips).
        if (cursor >= end)
            break;
        // Bytes 5 5 3 cover five blocks: two from the pair, three from the repeat.
        uint32_t repeat = *cursor++;
        if (repeat > MAP_VIS_HEIGHTS - entry)
            repeat = MAP_VIS_HEIGHTS - entry;
        if (code)
            for (uint32_t i = 0; i < repeat; ++i)
                lower(entry + i, code);
        entry += repeat;
        previous = -1;
    }
}
