// Alpha services: reading one DXT5 texel's alpha at a texture coordinate, and stretching half of
// the alpha range of an image over the whole range.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/ImgLibInt.h"

#include <cmath>

// Picks a single texel without filtering and decodes just its alpha, 0 to 255, from the block that
// holds it.
uint32_t ImgSample(const uint8_t* bits, uint32_t format, Coord2u dims, const Vec2& uv) {
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);

    // Scaled by size - 1 so that a coordinate of 1 lands on the last texel, not past it. At width
    // 8, 0.5 gives 3.5 and so texel 3.
    const float fx = uv.x * float(dims.x - 1);
    const float fy = uv.y * float(dims.y - 1);
    const uint32_t x = uint32_t(std::floor(fx));
    const uint32_t y = uint32_t(std::floor(fy));
    // Blocks are 16 bytes, stored row by row. At width 10 a row has 3 blocks, so texel 5, 6 is in
    // block 1 * 3 + 1 = 4, at byte 64.
    const uint8_t* block = bits + (uint64_t(y / 4) * ((dims.x + 3) / 4) + x / 4) * 16;

    uint64_t codes = 0;
    for (uint32_t i = 0; i < 6; ++i)
        codes |= uint64_t(block[2 + i]) << (8 * i);
    // Sixteen 3-bit codes, lowest bits first, fill bytes 2 to 7. Texel 5, 6 is number 4 * 2 + 1 =
    // 9 in its block, so its code starts at bit 27.
    const uint32_t index = uint32_t(codes >> (3 * (4 * (y % 4) + x % 4))) & 7;
    const uint32_t a0 = block[0], a1 = block[1];
    if (index < 2)
        return index ? a1 : a0;
    // With a0 > a1 the other six codes are blends in sevenths: 200 and 60 at index 2 give (6 * 200
    // + 60 + 3) / 7 = 180. Otherwise there are four blends in fifths, and codes 6 and 7 mean 0 and
    // 255.
    if (a0 > a1)
        return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index >= 6)
        return index == 6 ? 0 : 255;
    // Rounds with + 3 where the block decoder of the mip filters uses + 2; both are kept as they
    // are, so a sampled alpha can differ by one from a decoded one.
    return ((6 - index) * a0 + (index - 1) * a1 + 3) / 5;
}

/****************************************************************************
 *  Unpacking
 ****************************************************************************/

class CImgUnpack {
public:
    // Format and flag together identify an operation; flag 1 stretches the lower half of the alpha
    // range, flag 0 the upper half.
    constexpr CImgUnpack(uint32_t format, uint32_t flag) : m_format(format), m_flag(flag) {}
    virtual void Unpack(uint8_t* level, Coord2u dims) const = 0;
    uint32_t Format() const { return m_format; }
    uint32_t Flag() const { return m_flag; }

protected:
    ~CImgUnpack() = default;

private:
    uint32_t m_format;
    uint32_t m_flag;
};

namespace ImgUnpackDetail {

template <uint32_t FLAG>
inline uint32_t Stretch(uint32_t a) {
    // The lower half doubles and everything from 128 up becomes 255, so 64 gives 128. The upper
    // half is moved down first and everything below 128 becomes 0, so 200 gives 144.
    if constexpr (FLAG)
        return a < 128 ? 2 * a : 255;
    else
        return a >= 128 ? 2 * a - 256 : 0;
}

template <uint32_t FLAG>
class TUnpackArgb final : public CImgUnpack {
public:
    constexpr TUnpackArgb() : CImgUnpack(GR_FORMAT_ARGB_8888, FLAG) {}
    void Unpack(uint8_t* level, Coord2u dims) const override {
        const uint64_t count = uint64_t(dims.x) * dims.y;
        // Alpha is the last byte of each little-endian ARGB word; the colour bytes are not
        // touched.
        for (uint64_t i = 0; i < count; ++i)
            level[4 * i + 3] = uint8_t(Stretch<FLAG>(level[4 * i + 3]));
    }
};

template <uint32_t FLAG>
class TUnpackDxt5 final : public CImgUnpack {
public:
    constexpr TUnpackDxt5() : CImgUnpack(GR_FORMAT_DXT5, FLAG) {}
    void Unpack(uint8_t* level, Coord2u dims) const override {
        ImgDxtWalk(level, (dims.x + 3) / 4 * 16, 16, dims, [](uint8_t* block, uint32_t, uint32_t) {
            // A block whose first alpha is 0 stays as it is.
            if (!block[0])
                return;
            uint32_t pixels[16] = {};
            // Endpoints and codes both change, so the alphas are fully decoded before the block is
            // written again. They travel in the top byte of each pixel.
            ImgDxtDecodeAlphaInterp(pixels, block);
            for (uint32_t& p : pixels)
                p = Stretch<FLAG>(p >> 24) << 24;
            ImgDxtEncodeAlphaInterp(block, pixels);
        });
    }
};

const TUnpackArgb<1> s_unpackArgbLower;
const TUnpackArgb<0> s_unpackArgbUpper;
const TUnpackDxt5<1> s_unpackDxt5Lower;
const TUnpackDxt5<0> s_unpackDxt5Upper;

const CImgUnpack* const s_unpackOps[] = {&s_unpackArgbLower, &s_unpackArgbUpper, &s_unpackDxt5Lower,
                                         &s_unpackDxt5Upper};

// Different pairs can share a key: format 4 with a flag and format 8 without one both give 8. A
// search must therefore compare format and flag as well.
uint32_t Hash(uint32_t format, uint32_t flag) {
    return flag ? format << 1 : format;
}

using Lookup = TImgLookup<CImgUnpack, arrsize(s_unpackOps)>;

const Lookup& GetLookup() {
    static const Lookup s_lookup(s_unpackOps, [](const CImgUnpack& u) { return Hash(u.Format(), u.Flag()); });
    return s_lookup;
}

}  // namespace ImgUnpackDetail

uint32_t ImgUnpackRegistryCount() {
    return ImgUnpackDetail::GetLookup().Count();
}

void ImgUnpack(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flag) {
    using namespace ImgUnpackDetail;
    // The flag is compared exactly, so it must be 0 or 1; a 2 would hash like 1 but match no
    // entry.
    const CImgUnpack* unpack = GetLookup().Find(Hash(format, flag), [format, flag](const CImgUnpack& u) {
        return u.Format() == format && u.Flag() == flag;
    });
    ASSERT(unpack);
    Coord2u levelDims = dims;
    // With zero levels nothing is touched.
    for (uint32_t level = 0; level < levels; ++level) {
        unpack->Unpack(bits[level], levelDims);
        levelDims.x = levelDims.x > 1 ? levelDims.x >> 1 : 1;
        levelDims.y = levelDims.y > 1 ? levelDims.y >> 1 : 1;
    }
}
