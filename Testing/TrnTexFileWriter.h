// Delivered terrain tile texture files: a "dds" DXT3 image whose blocks vary with their position
// (colours, alpha and indices), so that every block of a tile, and every turned quadrant, differs.
#pragma once

#include <cstdint>
#include <vector>

namespace Testing {

// A size x size image with `levels` levels (the lower ones filled like the top), written as the
// image file kind given ("dds", "attx", ...).
std::vector<uint8_t> TrnTexDeliveredFile(uint32_t size = 256, uint32_t levels = 1,
                                         const char16_t* kind = u"dds");

}  // namespace Testing
