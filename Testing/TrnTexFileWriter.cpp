/*
 * Fills a DXT3 mip chain with block data computed from position and level, has GrImageSave encode
 * it as the given kind, and returns the file's bytes. Equal arguments give equal pixels.
 */
#include "Testing/TrnTexFileWriter.h"

#include "Engine/Gr/GrImage.h"

#include <cstring>

namespace Testing {

std::vector<uint8_t> TrnTexDeliveredFile(uint32_t size, uint32_t levels, const char16_t* kind) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT3, {size, size}, levels, nullptr);
    for (uint32_t level = 0; level < levels; ++level) {
        // Levels below 4 pixels still take one block: size 16 gives 4, 2, 1, 1, 1 blocks a side.
        const uint32_t row = (size >> level) >= 4 ? (size >> level) / 4 : 1;
        for (uint32_t by = 0; by < row; ++by)
            for (uint32_t bx = 0; bx < row; ++bx) {
                uint8_t* block = bits[level] + (by * row + bx) * 16;
                const uint32_t seed = (bx * 73 + by * 151 + level * 29) * 2654435761u;
                for (uint32_t i = 0; i < 8; ++i)
                    block[i] = uint8_t(seed >> (i * 3));
                // Packed as 5-6-5 bits: bx = 2, by = 3 gives red 8, green 12, blue 30, or 0x419E.
                const uint16_t c0 = uint16_t((bx * 4) << 11 | (by * 4) << 5 | (31 - bx / 2));
                const uint16_t c1 = uint16_t(seed >> 16);
                std::memcpy(block + 8, &c0, 2);
                std::memcpy(block + 10, &c1, 2);
                const uint32_t indices = seed ^ (seed >> 13);
                std::memcpy(block + 12, &indices, 4);
            }
    }
    TArray<uint8_t> file;
    GrImageSave(&file, kind, bits, nullptr, GR_FORMAT_DXT3, {size, size}, levels);
    GrImageFree(bits);
    // Copied out before Destroy releases the array.
    std::vector<uint8_t> out(file.Ptr(), file.Ptr() + file.Count());
    file.Destroy();
    return out;
}

}  // namespace Testing
