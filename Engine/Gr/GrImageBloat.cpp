/*
 * Checks that a buffer begins with the ATEX signature before passing it to ImgAtexBloat, and
 * returns the outcome as 1 or 0.
 */
#include "Engine/Gr/Gr.h"

#include "Engine/Gr/Img/Img.h"

#include <cstring>

uint32_t GrImageBloatAtex(uint32_t bytes, const void* data, TArray<uint8_t>* out, void** state) {
    constexpr uint32_t ATEX = 0x58455441;
    uint32_t word = 0;
    if (bytes < 4)
        return 0;
    memcpy(&word, data, 4);
    if (word != ATEX)
        return 0;
    return ImgAtexBloat(bytes, data, out, reinterpret_cast<ImgAtexBloatJob**>(state)) ? 1 : 0;
}
