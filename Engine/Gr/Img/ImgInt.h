// Internal helpers shared by the image library's source files and its tests.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/Img.h"

// Checks a precision table against its rules (ImgPrecCheck passes the real one).
void ImgPrecCheckTable(const uint32_t* table);

// The runtime library's math kit has no power-of-two test yet.
namespace ImgMath {
inline bool MathIsPow2(uint32_t value) {
    return value && !(value & (value - 1));
}
}  // namespace ImgMath

// Little-endian fields of blocks and files.
inline uint32_t ImgReadLe16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
inline uint32_t ImgReadLe32(const uint8_t* p) {
    return ImgReadLe16(p) | ImgReadLe16(p + 2) << 16;
}
inline void ImgWriteLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void ImgWriteLe32(uint8_t* p, uint32_t v) {
    ImgWriteLe16(p, v);
    ImgWriteLe16(p + 2, v >> 16);
}

// Luma/chroma of an 8-bit RGB colour in the DXT encoder's fixed-point space (0..0xFFFFFF each).
struct ImgDxtYcc {
    uint32_t y;
    uint32_t cb;
    uint32_t cr;
};
ImgDxtYcc ImgDxtRgbToYcc(uint32_t rgb);
// Back to 0x00RRGGBB, each channel clamped to 0..255.
uint32_t ImgDxtYccToRgb(const ImgDxtYcc& ycc);
// Whether the colour encoder may use 256-bit lanes where the processor has them (it does by
// default; the blocks are the same either way). Returns the previous setting.
bool ImgDxtAllowWideLanes(bool allow);

// 4-bit alpha v expanded and shifted into place: 0x11000000 * v.
extern const uint32_t g_alphaExpandTable[16];
