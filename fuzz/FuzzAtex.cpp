// Fuzzes the ATEX/ATTX probe and reader the way the image loader uses them, then runs the DXT block
// decoders over whatever the reader produced.
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/Img.h"

#include <cstddef>
#include <cstdint>

namespace FuzzAtexLocal {

namespace {

// Alpha encoding and colour mode of DXT1 .. DXTN.
constexpr uint32_t s_decode[8][2] = {
    {IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN},
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED},
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED},
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN},
};

// Large pictures cost memory and time in proportion to their area without reaching other code.
constexpr uint64_t MAX_FUZZ_PIXELS = uint64_t(1) << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (!ImgAtexProbe(data, size, &format, &dims, &levels))
        return 0;
    if (uint64_t(dims.x) * dims.y > MAX_FUZZ_PIXELS)
        return 0;
    uint8_t** bits = ImgMemAlloc(format, dims, 0, nullptr);
    ImgAtexRead(data, size, format, dims, levels, bits, nullptr);
    const uint32_t blockBytes = ImgFmtGetBits(format) * 2;
    const uint32_t* mode = s_decode[format - GR_FORMAT_DXT1];
    for (uint32_t n = 0; n < levels; ++n) {
        const uint64_t blocks = ImgFmtCalcLevelSize(format, dims, n) / blockBytes;
        for (uint64_t b = 0; b < blocks; ++b) {
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, bits[n] + b * blockBytes, mode[0], mode[1]);
        }
    }
    MemFree(bits);
    return 0;
}

}  // namespace FuzzAtexLocal
