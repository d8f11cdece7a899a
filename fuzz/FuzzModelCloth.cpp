// Packed cloth sections from any bytes: a record count word, then the records. Expansion stays
// inside the section and either fails or appends records whose sizes the loader's formula gives.
#include "Engine/Model/ModelBloatInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzModelClothLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 1 << 16)
        return 0;
    uint8_t header[8];
    const uint32_t bytes = uint32_t(size - 4);
    memcpy(header, &bytes, 4);
    memcpy(header + 4, data, 4);
    uint32_t count;
    memcpy(&count, data, 4);
    if (count > 64)
        return 0;
    TArray<uint8_t> out;
    if (!MdlDecompCloth(header, data + 4, &out))
        return 0;
    // Walk the records by the loader's size formula: they must fill the output exactly.
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FuzzCheck(at + 46 <= out.Count());
        const uint8_t* r = out.Ptr() + at;
        uint32_t a0, a1, full, locks, rows, coarse;
        uint16_t v, weights, s1, s2, x;
        memcpy(&a0, r, 4);
        memcpy(&a1, r + 4, 4);
        memcpy(&v, r + 20, 2);
        memcpy(&full, r + 22, 4);
        memcpy(&locks, r + 26, 4);
        memcpy(&rows, r + 30, 4);
        memcpy(&weights, r + 34, 2);
        memcpy(&s1, r + 36, 2);
        memcpy(&s2, r + 38, 2);
        memcpy(&x, r + 40, 2);
        memcpy(&coarse, r + 42, 4);
        const uint64_t f = (r[12] & 0x40) ? v : locks;
        const uint64_t d = (r[12] & 0x02) ? 0 : uint64_t(v) - x;
        FuzzCheck(x <= v && locks <= v);
        at += 46 + 4 * (uint64_t(a0) + a1 + f) + (12 + 8 * uint64_t(r[19])) * v +
              2 * (uint64_t(full) + coarse) + 36 * uint64_t(rows) + 4 * uint64_t(weights) +
              8 * (uint64_t(s1) + s2) + 18 * d;
    }
    FuzzCheck(at == out.Count());
    return 0;
}

}  // namespace FuzzModelClothLocal
