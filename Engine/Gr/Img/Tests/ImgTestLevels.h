// Images and single levels for the image library's tests: an owned image, and levels decoded to
// or encoded from ARGB 8888 through the converter.
#pragma once

#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/Img.h"

#include <initializer_list>
#include <vector>

namespace ImgTesting {

// An image made by ImgMemAlloc (levels 0: the full chain), freed with the object.
struct Image {
    uint8_t** bits;
    uint32_t format;
    Coord2u dims;
    Image(uint32_t f, Coord2u d, uint32_t levels = 0)
        : bits(ImgMemAlloc(f, d, levels, nullptr)), format(f), dims(d) {}
    ~Image() { MemFree(bits); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

inline std::vector<uint32_t> DecodeLevel(const uint8_t* level, uint32_t format, Coord2u dims) {
    std::vector<uint32_t> argb(size_t(dims.x) * dims.y);
    uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(argb.data())};
    const uint8_t* source[1] = {level};
    ImgConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, format, nullptr, dims, 1, 0,
               nullptr);
    return argb;
}

inline void EncodeLevel(uint8_t* level, uint32_t format, Coord2u dims, const std::vector<uint32_t>& argb) {
    uint8_t* dest[1] = {level};
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
    ImgConvert(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr, dims, 1, 0,
               nullptr);
}

// Little-endian bytes of 16-bit and 32-bit values, for fixtures.
inline std::vector<uint8_t> Le16s(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(w >> 8));
    }
    return out;
}
inline std::vector<uint8_t> Le32s(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (uint32_t i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

}  // namespace ImgTesting
