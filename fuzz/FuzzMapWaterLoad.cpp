// Feeds arbitrary bytes to the water chunk's load: the input is a u16 count of name characters,
// those characters (the noise names), then the chunk.
#include "Engine/Map/Water/MapWaterInt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FuzzMapWaterLoadLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16))
        return 0;
    const uint32_t chars = uint32_t(data[0] | data[1] << 8);
    if (size - 2 < size_t(chars) * 2)
        return 0;
    // Exactly sized copies, so that a read past either is caught.
    std::unique_ptr<char16_t[]> names(new char16_t[chars ? chars : 1]);
    memcpy(names.get(), data + 2, size_t(chars) * 2);
    const size_t bytes = size - 2 - size_t(chars) * 2;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[bytes ? bytes : 1]);
    memcpy(chunk.get(), data + 2 + size_t(chars) * 2, bytes);
    CMapWater* water = MapWaterLoad(uint32_t(bytes), chunk.get(), chars ? names.get() : nullptr, chars);
    if (!water || water->reflectQuality > 1)
        __builtin_trap();
    // Every kept name is a whole, non-empty name inside the list.
    for (const char16_t* name : water->noiseNames)
        if (name && !name[0])
            __builtin_trap();
    MapWaterFree(water);
    return 0;
}

}  // namespace FuzzMapWaterLoadLocal
