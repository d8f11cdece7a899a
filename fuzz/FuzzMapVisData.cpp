// Feeds arbitrary bytes to the visibility-height reader of a 4 x 3 chunk map and decodes every
// cell into 256 entries: nothing may be read outside the payload or written past the entries.
#include "Engine/Map/MapInt.h"
#include "Testing/FakeMapLayers.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace FuzzMapVisDataLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18))
        return 0;
    static Testing::FakeMapLayers* s_layers = new Testing::FakeMapLayers;
    s_layers->calls.clear();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = data[i];
    const MapParams params = {{-6144, -4608, 6144, 4608}, 0x03000020, {}};
    MapVisData* vis = MapVisDataRead(&params, uint32_t(size), bytes.get());
    if (!vis)
        return 0;
    // The decoder is given exactly 256 entries, so that a write past them is caught.
    std::unique_ptr<MapVisHeight[]> heights(new MapVisHeight[256]);
    for (uint32_t y = 0; y <= vis->cellsY; ++y) {
        for (uint32_t x = 0; x <= vis->cellsX; ++x) {
            for (uint32_t i = 0; i < 256; ++i)
                heights[i] = {1e9f, 0};
            MapVisDataGetHeights(vis, x, y, heights.get());
        }
    }
    MapVisDataFree(vis);
    return 0;
}

}  // namespace FuzzMapVisDataLocal
