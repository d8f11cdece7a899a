// Feeds arbitrary bytes to the line-of-sight chunk's loader and tests a fixed set of segments over
// what loads, at margins 0, 5 and -5 and with each query flag set. Nothing may assert, hang or read
// outside the chunk, and a hit lies on the segment.
#include "Engine/Map/Sight/St.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FuzzStLoadLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // An exactly sized copy, so that a read past it is caught.
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[size ? size : 1]);
    if (size)
        memcpy(chunk.get(), data, size);
    const Rect rect{-1000, -1000, 1000, 1000};
    CSight* sight = StLoad(rect, rect, chunk.get(), uint32_t(size));
    if (!sight)
        return 0;
    static const Vec3 SEGMENTS[][2] = {
        {{-1000, 0, 0}, {1000, 0, 0}},   {{0, -1000, -20}, {0, 1000, 20}}, {{-900, -900, 5}, {900, 900, -5}},
        {{10, 10, -50}, {10, 10, 50}},   {{0, 0, 0}, {0, 0, 0}},           {{300, -200, 0}, {-250, 400, 3}},
        {{-5000, 30, 0}, {5000, 30, 0}}, {{0.5f, -3, 1}, {0.5f, 3, 1}},
    };
    const float MARGINS[] = {0.0f, 5.0f, -5.0f};
    const uint32_t FLAGS[] = {0, 4, 0x1C};
    for (uint32_t round = 0; round < 2; ++round) {
        for (const auto& segment : SEGMENTS)
            for (float margin : MARGINS)
                for (uint32_t flags : FLAGS) {
                    float fraction = 2.0f;
                    const bool hit = StTestLine(sight, segment[0], segment[1], flags, &fraction, margin);
                    FuzzCheck(!hit || (fraction >= 0.0f && fraction < 1.0f));
                }
        for (uint32_t key = 0; key < 8; ++key)
            StSetPlacementState(sight, key, 1 + key % 2);
        StSetPlacementState(sight, 0xFFFFFFFF, 2);
    }
    StDestroy(sight);
    return 0;
}

}  // namespace FuzzStLoadLocal
