// Model collision data files from any bytes: the class words, the 16-byte record tables and the
// plane groups are read within their chunks, never past them.
#include "Engine/Model/ModelCollision.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace FuzzModelCollisionLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const uint8_t empty = 0;
    const uint8_t* bytes = data ? data : &empty;
    uint32_t skeletonFlags = 1, geometryFlags = 1;
    TArray<ModelCollisionRecord> records, cylinders, planes;
    ModelCollisionParseInfo(uint32_t(size), bytes, &skeletonFlags, &geometryFlags, &records, &cylinders);
    FuzzCheck(uint64_t(records.Count()) * 16 <= size && uint64_t(cylinders.Count()) * 16 <= size);
    TArray<uint32_t> flags, counts;
    ModelCollisionParsePlanes(uint32_t(size), bytes, &flags, &counts, &planes);
    FuzzCheck(flags.Count() == counts.Count());
    uint64_t total = 0;
    for (uint32_t i = 0; i < flags.Count(); ++i) {
        FuzzCheck(flags[i] == 12 || flags[i] == 13 || flags[i] == 14 || flags[i] == 4 || flags[i] == 8);
        total += counts[i];
    }
    FuzzCheck(total == planes.Count() && total * 16 <= size);
    return 0;
}

}  // namespace FuzzModelCollisionLocal
