// The DXT block encoder in its plain form, step by step as the codec's rules state them, for the
// tests that hold the library's fast encoder to the same blocks bit for bit.
#pragma once

#include <cstdint>

namespace ImgDxtPlain {

// Writes words 0-1 (alpha block, when the encoding has one) and the colour block; the count of
// 32-bit words written.
uint32_t EncodeBlock(uint32_t out[4], const uint32_t source[16], uint32_t alphaEnc, uint32_t colorMode);

// The colour block's two endpoints and index word; pixels with alpha below threshold are
// transparent.
void EncodeColor(uint32_t endpoints[2], uint32_t* indices, const uint32_t pixels[16], uint32_t threshold);

}  // namespace ImgDxtPlain
