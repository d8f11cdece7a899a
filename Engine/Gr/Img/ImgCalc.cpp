// Mip chain lengths and level sizes. All size arithmetic is 64-bit, and dimensions are capped so
// that no level of any format can overflow it.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/ImgInt.h"

using ImgMath::MathIsPow2;

namespace {

uint64_t RoundUpToMultiple(uint64_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    return (value + multiple - 1) & ~uint64_t(multiple - 1);
}

uint32_t LevelDim(uint32_t dim, uint32_t level) {
    const uint32_t d = level < 32 ? dim >> level : 0;
    return d ? d : 1;
}

}  // namespace

uint32_t ImgCalcLevelCount(Coord2u dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERT(dims.x <= IMG_MAX_DIM);
    ASSERT(dims.y <= IMG_MAX_DIM);
    // As long as the chain of the nearest power of two, one and a half times rounding up.
    const uint32_t m = dims.x > dims.y ? dims.x : dims.y;
    const uint32_t h = MathHighBitPos(m);
    if (h && !MathIsPow2(m) && (m >> (h - 1)) & 1)
        return h + 2;
    return h + 1;
}

uint64_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t level) {
    ASSERT(dims.x <= IMG_MAX_DIM);
    ASSERT(dims.y <= IMG_MAX_DIM);
    // A level smaller than a block still takes a whole block.
    const uint64_t x = RoundUpToMultiple(LevelDim(dims.x, level), blockDims.x);
    const uint64_t y = RoundUpToMultiple(LevelDim(dims.y, level), blockDims.y);
    return x * y * bitCount / 8;
}

uint64_t ImgFmtCalcLevelSize(uint32_t format, Coord2u dims, uint32_t level) {
    Coord2u blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    return ImgCalcLevelSize(ImgFmtGetBits(format), blockDims, dims, level);
}
