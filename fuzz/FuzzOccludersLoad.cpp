// Feeds arbitrary bytes to the occluder chunk reader: a load either fails with nothing kept or
// gives a set whose tree gathers whole quads from a few places and frees cleanly.
#include "Engine/Map/Occluders/Occluders.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace FuzzOccludersLoadLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = data[i];
    COccluders* set = OccludersLoad(uint32_t(size), bytes.get(), nullptr);
    if (set) {
        const Vec3 places[] = {{0, 0, 0}, {15000, -15000, 0}, {-1e9f, 0, 0}};
        for (const Vec3& p : places) {
            TArray<Vec3> points;
            uint32_t count = 0;
            OccludersGather(set, p, &points, &count);
            FuzzCheck(points.Count() == count * 4);
            FuzzCheck(count <= set->occluders.Count());
        }
        OccludersDestroy(set);
    }
    return 0;
}

}  // namespace FuzzOccludersLoadLocal
