// Fuzzes the graphics core's image loader the ways textures use it: full decode with and without
// palette output, format only, and cube maps. What loads must have dims, levels and pixels that
// agree with each other.
#include "Engine/Gr/GrImage.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace FuzzGrImageLocal {

namespace {

// Large pictures cost memory and time in proportion to their area without reaching other code.
constexpr uint64_t MAX_FUZZ_PIXELS = uint64_t(1) << 20;

bool TooLarge(const uint8_t* data, size_t size) {
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageLoad(uint32_t(size), data, nullptr, nullptr, nullptr, &dims, &levels))
        return false;
    (void)format;
    return uint64_t(dims.x) * dims.y > MAX_FUZZ_PIXELS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF || TooLarge(data, size))
        return 0;
    const uint32_t bytes = uint32_t(size);
    uint8_t** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0, formatOnly = 0;
    Coord2u dims{};
    const bool expanded = GrImageLoad(bytes, data, &bits, nullptr, &format, &dims, &levels);
    FuzzCheck(expanded == (bits != nullptr));
    if (expanded) {
        FuzzCheck(format < GR_FORMATS && !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
        FuzzCheck(levels >= 1 && levels <= GrImageCalcLevels(dims));
        FuzzCheck(GrImageLoad(bytes, data, nullptr, nullptr, &formatOnly, nullptr, nullptr));
        FuzzCheck(formatOnly == format);
    }
    GrImageFree(bits);
    bits = nullptr;
    if (GrImageLoad(bytes, data, &bits, &palette, &format, &dims, &levels))
        FuzzCheck(!(ImgFmtClassify(format) & IMG_FMT_PALETTED) || palette);
    GrImageFree(bits);

    uint8_t*** faces = nullptr;
    if (GrImageLoadCube(bytes, data, &faces, &format, &dims, &levels)) {
        FuzzCheck(faces != nullptr && levels >= 1 && uint64_t(dims.x) * dims.y <= MAX_FUZZ_PIXELS * 6);
        GrImageFree(faces);
    }
    return 0;
}

}  // namespace FuzzGrImageLocal
