// What the map pictures' llvmpipe tests read back: the colour each chunk of the test world is
// painted with, a colour as text for failure messages, and colours that differ by rounding only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace GmMapMesaPixels {

inline uint32_t ChunkColor(uint32_t x, uint32_t y) {
    return 0xFF000000u | (40 + 50 * x) << 16 | (60 + 40 * y) << 8 | 0x90;
}

inline std::string Hex(uint32_t argb) {
    char text[16];
    snprintf(text, sizeof(text), "#%06X", argb & 0xFFFFFF);
    return text;
}

inline bool Near(uint32_t a, uint32_t b, int32_t tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

}  // namespace GmMapMesaPixels
