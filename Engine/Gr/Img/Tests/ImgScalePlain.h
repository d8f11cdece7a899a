// The cubic scaler in its plain form, written from the scaler's rules: every sum over all sixteen
// taps, for the test that holds the library's faster scaler to the same pixels bit for bit.
#pragma once

#include "Engine/Gr/Img/Img.h"

#include <cstdint>

namespace ImgScalePlain {

void Scale(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims, float sharpness);

}  // namespace ImgScalePlain
