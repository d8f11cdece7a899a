// Feeds arbitrary bytes to the map file reader as a bloated client map, or to the converter as a
// stripped one, with the other layers recorded by the stand-in: a load either fails with nothing
// left or gives a map that frees every layer object; a conversion leaves no object behind.
#include "Engine/Map/MapData.h"
#include "Testing/FakeMapLayers.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace FuzzMapDataLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1u << 18))
        return 0;
    static Testing::FakeMapLayers* s_layers = new Testing::FakeMapLayers;
    s_layers->calls.clear();
    // An exact-size copy lets the sanitizer see any read past the end.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = data[i];
    MsProgress progress;
#ifdef HV_FUZZ_MAP_CONVERT
    TArray<uint8_t> out;
    MapDataConvert(u"fuzz.map", uint32_t(size), bytes.get(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                   &out, nullptr, nullptr);
#else
    if (CMap* map = MapDataLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, uint32_t(size), bytes.get(), &progress))
        MapDataFree(map);
#endif
    if (s_layers->livingObjects || progress.Depth() != 1)
        __builtin_trap();
    return 0;
}

}  // namespace FuzzMapDataLocal
