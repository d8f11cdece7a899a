/*
 * Parses the locations chunk into two lists of points, and creates and frees their holder. The
 * loader checks signature and version, then reads tagged lists until the end tag. Leaving the loop
 * any other way frees the partial result and gives null.
 */
#include "Base/Os/Assert.h"
#include "Engine/Map/Locations/LocApi.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsRead.h"

LocData* LocCreate() {
    return new LocData;
}

void LocFree(LocData* locations) {
    ASSERT(locations);
    delete locations;
}

LocData* LocLoad(uint32_t bytes, const void* data) {
    using MapRead::Field;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    uint32_t signature = 0, version = 1;
    if (!Field(&cursor, end, &signature) || !Field(&cursor, end, &version) || signature != LOC_SIGNATURE ||
        version != 0)
        return nullptr;
    LocData* locations = new LocData;
    for (;;) {
        uint32_t tag = 0, size = 0;
        if (!MsChunkReadAny(MAP_STAGE_BLOAT, &cursor, end, &tag, &size))
            break;
        if (tag == LOC_TAG_END)
            return locations;
        if (tag >= LOC_LISTS)
            break;
        TArray<LocEntry>& list = locations->lists[tag];
        uint16_t count = 0;
        // The whole list is bounds-checked at once, in 64 bits, so the reads below need no checks
        // of their own: a count of 3 needs 48 bytes left.
        if (!Field(&cursor, end, &count) || uint64_t(end - cursor) < uint64_t(count) * sizeof(LocEntry))
            break;
        list.ReserveAdd(count);
        for (uint32_t i = 0; i < count; ++i) {
            LocEntry entry;
            Field(&cursor, end, &entry.x);
            Field(&cursor, end, &entry.y);
            Field(&cursor, end, &entry.word[0]);
            Field(&cursor, end, &entry.word[1]);
            list.Add(entry);
        }
        list.SetAlloc(list.Count(), list.Count());
    }
    LocFree(locations);
    return nullptr;
}
