// Composite catalogues from any bytes: a catalogue that parses must keep every later lookup inside
// its tables, since lists, entries and file ids reach indexing and assertions from there on.
#include "Game/Composite/CompositeInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace FuzzCompositeDataLocal {

// The parsed catalogue is held inside the composite code, not returned as a handle, so each lookup
// below depends on the parse having succeeded. That is why the parse is paired with the free at
// the end, and why a refused catalogue returns at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    if (!CompositeDataParse(data, uint32_t(size)))
        return 0;
    uint32_t entryCount = 0;
    const CompositeEntry* entries = CompositeDataGetEntries(&entryCount);
    // Ids start at 1: entry 0 is no usable id, and the lists below may not name it either.
    for (uint32_t id = 1; id < entryCount; ++id) {
        FuzzCheck(CompositeGetKind(id) < COMPOSITE_KINDS);
        FuzzCheck(((entries[id].info >> COMPOSITE_INFO_PROFESSION_SHIFT) & 0xF) < COMPOSITE_PROFESSIONS);
        for (uint32_t file : entries[id].file)
            FuzzCheck(!(file & 0x80000000));
    }
    const uint32_t races = CompositeDataRaceCount();
    // The bound is inclusive: with a count of 3, races 0 to 3 are asked for, so the index equal to
    // the count must also get a consistent answer.
    for (uint32_t race = 0; race <= races; ++race)
        for (uint32_t profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession)
            for (uint32_t type = 0; type < COMPOSITE_KINDS; ++type) {
                uint32_t count = 0;
                const uint16_t* ids = CompositeDataGetList(type, race, profession, &count);
                // The pointer is null exactly when the count is zero.
                FuzzCheck(!count == !ids);
                TArray<CompositeId> wide;
                for (uint32_t i = 0; i < count; ++i) {
                    FuzzCheck(ids[i] && ids[i] < entryCount);
                    wide.Add(ids[i]);
                }
                TArray<uint32_t> files;
                CompositeEnumManifestFiles(wide.Count(), wide.Ptr(), &files);
            }
    TArray<uint32_t> all;
    CompositeEnumAllFiles(&all);
    CompositeDataFree();
    return 0;
}

}  // namespace FuzzCompositeDataLocal
