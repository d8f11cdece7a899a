// Image flips. Pixels move whole; DXT blocks move whole and have their index fields rearranged,
// so no colour is re-encoded. Levels smaller than a block are rearranged inside their one block;
// only levels that fit neither case go through ARGB 8888 and are encoded again.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/ImgLibInt.h"

#include <cstring>

// One flip of one class (bits per pixel, or a DXT block family) and flag pair.
class CImgFlip {
public:
    constexpr CImgFlip(uint32_t flipClass, uint32_t horizontal, uint32_t vertical)
        : m_class(flipClass), m_horizontal(horizontal), m_vertical(vertical) {}
    // Flips one level in place; pitch is the bytes of one row of pixels or blocks.
    virtual void Flip(uint8_t* level, Coord2u dims, uint32_t pitch) const = 0;
    uint32_t Class() const { return m_class; }
    uint32_t Horizontal() const { return m_horizontal; }
    uint32_t Vertical() const { return m_vertical; }

protected:
    ~CImgFlip() = default;

private:
    uint32_t m_class;
    uint32_t m_horizontal;
    uint32_t m_vertical;
};

uint32_t ImgFlipHash(uint32_t flipClass, uint32_t horizontal, uint32_t vertical) {
    return (horizontal + vertical) ^ (flipClass << 2) ^ (flipClass >= 8 ? MathHighBitPos(flipClass) : 0);
}

namespace ImgFlipDetail {

constexpr uint32_t NO_CLASS = 0xFFFFFFFF;

// Block families.
constexpr uint32_t FAMILY_DXT1 = 0;
constexpr uint32_t FAMILY_DXT3 = 1;
constexpr uint32_t FAMILY_DXT5 = 2;
constexpr uint32_t FAMILY_DXTA = 3;

// One index field of a block: a little-endian value of `bytes` bytes at `offset`, holding the
// index of pixel (r, c) in `width` bits at width x (4r + c).
struct IndexPart {
    uint32_t offset;
    uint32_t bytes;
    uint32_t width;
};
struct FamilyLayout {
    uint32_t blockBytes;
    uint32_t partCount;
    IndexPart parts[2];
};
constexpr IndexPart COLOR_PART = {4, 4, 2};
constexpr FamilyLayout s_layouts[4] = {
    {8, 1, {COLOR_PART, {}}},
    {16, 2, {{0, 8, 4}, {8 + COLOR_PART.offset, 4, 2}}},
    {16, 2, {{2, 6, 3}, {8 + COLOR_PART.offset, 4, 2}}},
    {8, 1, {{2, 6, 3}, {}}},
};

// In every part, the index of pixel (r, c) for r < h and c < w becomes the old index of the
// mirrored pixel; the other indices and the endpoints stay.
void RemapBlock(uint8_t* block, const FamilyLayout& layout, uint32_t w, uint32_t h, uint32_t horizontal,
                uint32_t vertical) {
    for (uint32_t p = 0; p < layout.partCount; ++p) {
        const IndexPart& part = layout.parts[p];
        uint64_t old = 0;
        for (uint32_t i = 0; i < part.bytes; ++i)
            old |= uint64_t(block[part.offset + i]) << (8 * i);
        const uint64_t mask = (uint64_t(1) << part.width) - 1;
        uint64_t result = old;
        for (uint32_t r = 0; r < h; ++r) {
            for (uint32_t c = 0; c < w; ++c) {
                const uint32_t fromR = vertical ? h - 1 - r : r, fromC = horizontal ? w - 1 - c : c;
                const uint32_t to = part.width * (4 * r + c), from = part.width * (4 * fromR + fromC);
                result = (result & ~(mask << to)) | ((old >> from) & mask) << to;
            }
        }
        for (uint32_t i = 0; i < part.bytes; ++i)
            block[part.offset + i] = uint8_t(result >> (8 * i));
    }
}

// Exchanges every cell (r, k) of an n x m grid with its mirror, each pair once; the cells of the
// middle stay in place. visit(cell) runs on every cell afterwards.
template <uint32_t SIZE, class Visit>
void MirrorCells(uint8_t* base, uint32_t n, uint32_t m, uint32_t pitch, uint32_t horizontal,
                 uint32_t vertical, Visit visit) {
    for (uint32_t r = 0; r < m; ++r) {
        const uint32_t r2 = vertical ? m - 1 - r : r;
        uint8_t* row = base + uint64_t(r) * pitch;
        uint8_t* row2 = base + uint64_t(r2) * pitch;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t k2 = horizontal ? n - 1 - k : k;
            if (r2 < r || (r2 == r && k2 <= k))
                continue;
            uint8_t tmp[SIZE];
            std::memcpy(tmp, row + uint64_t(k) * SIZE, SIZE);
            std::memcpy(row + uint64_t(k) * SIZE, row2 + uint64_t(k2) * SIZE, SIZE);
            std::memcpy(row2 + uint64_t(k2) * SIZE, tmp, SIZE);
        }
        for (uint32_t k = 0; k < n; ++k)
            visit(row + uint64_t(k) * SIZE);
    }
}

template <uint32_t BITS, uint32_t H, uint32_t V>
class TFlipPixels final : public CImgFlip {
public:
    constexpr TFlipPixels() : CImgFlip(BITS, H, V) {}
    void Flip(uint8_t* level, Coord2u dims, uint32_t pitch) const override {
        MirrorCells<BITS / 8>(level, dims.x, dims.y, pitch, H, V, [](uint8_t*) {});
    }
};

template <uint32_t FAMILY, uint32_t H, uint32_t V>
class TFlipBlocks final : public CImgFlip {
public:
    constexpr TFlipBlocks() : CImgFlip(FAMILY, H, V) {}
    void Flip(uint8_t* level, Coord2u dims, uint32_t pitch) const override {
        if (V) {
            ASSERT(!(dims.x % DXT_BLOCK_CX));
            ASSERT(!(dims.y % DXT_BLOCK_CY));
        }
        MirrorCells<s_layouts[FAMILY].blockBytes>(
            level, (dims.x + 3) / 4, (dims.y + 3) / 4, pitch, H, V,
            [](uint8_t* block) { RemapBlock(block, s_layouts[FAMILY], 4, 4, H, V); });
    }
};

// A level of 1 to 3 pixels each way, in the top-left corner of its one block.
void FlipSmallLevel(uint8_t* block, uint32_t family, Coord2u dims, uint32_t horizontal, uint32_t vertical) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERT(dims.x < DXT_BLOCK_CX);
    ASSERT(dims.y < DXT_BLOCK_CY);
    RemapBlock(block, s_layouts[family], dims.x, dims.y, horizontal, vertical);
}

const TFlipPixels<8, 1, 0> s_flip8H;
const TFlipPixels<8, 0, 1> s_flip8V;
const TFlipPixels<8, 1, 1> s_flip8B;
const TFlipPixels<16, 1, 0> s_flip16H;
const TFlipPixels<16, 0, 1> s_flip16V;
const TFlipPixels<16, 1, 1> s_flip16B;
const TFlipPixels<24, 1, 0> s_flip24H;
const TFlipPixels<24, 0, 1> s_flip24V;
const TFlipPixels<24, 1, 1> s_flip24B;
const TFlipPixels<32, 1, 0> s_flip32H;
const TFlipPixels<32, 0, 1> s_flip32V;
const TFlipPixels<32, 1, 1> s_flip32B;
const TFlipBlocks<FAMILY_DXT1, 1, 0> s_flipDxt1H;
const TFlipBlocks<FAMILY_DXT1, 0, 1> s_flipDxt1V;
const TFlipBlocks<FAMILY_DXT1, 1, 1> s_flipDxt1B;
const TFlipBlocks<FAMILY_DXT3, 1, 0> s_flipDxt3H;
const TFlipBlocks<FAMILY_DXT3, 0, 1> s_flipDxt3V;
const TFlipBlocks<FAMILY_DXT3, 1, 1> s_flipDxt3B;
const TFlipBlocks<FAMILY_DXT5, 1, 0> s_flipDxt5H;
const TFlipBlocks<FAMILY_DXT5, 0, 1> s_flipDxt5V;
const TFlipBlocks<FAMILY_DXT5, 1, 1> s_flipDxt5B;
const TFlipBlocks<FAMILY_DXTA, 1, 0> s_flipDxtAH;
const TFlipBlocks<FAMILY_DXTA, 0, 1> s_flipDxtAV;
const TFlipBlocks<FAMILY_DXTA, 1, 1> s_flipDxtAB;

const CImgFlip* const s_flips[] = {
    &s_flip8H,    &s_flip8V,    &s_flip8B,    &s_flip16H,   &s_flip16V,   &s_flip16B,
    &s_flip24H,   &s_flip24V,   &s_flip24B,   &s_flip32H,   &s_flip32V,   &s_flip32B,
    &s_flipDxt1H, &s_flipDxt1V, &s_flipDxt1B, &s_flipDxt3H, &s_flipDxt3V, &s_flipDxt3B,
    &s_flipDxt5H, &s_flipDxt5V, &s_flipDxt5B, &s_flipDxtAH, &s_flipDxtAV, &s_flipDxtAB,
};

using Lookup = TImgLookup<CImgFlip, arrsize(s_flips)>;

const Lookup& GetLookup() {
    static const Lookup s_lookup(
        s_flips, [](const CImgFlip& f) { return ImgFlipHash(f.Class(), f.Horizontal(), f.Vertical()); });
    return s_lookup;
}

const CImgFlip* Find(uint32_t flipClass, uint32_t horizontal, uint32_t vertical) {
    return GetLookup().Find(ImgFlipHash(flipClass, horizontal, vertical), [&](const CImgFlip& f) {
        return f.Class() == flipClass && f.Horizontal() == horizontal && f.Vertical() == vertical;
    });
}

uint32_t GetFlipClass(uint32_t format) {
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED))
        return ImgFmtGetBits(format);
    switch (format) {
        case GR_FORMAT_DXT1:
            return FAMILY_DXT1;
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3:
            return FAMILY_DXT3;
        case GR_FORMAT_DXT4:
        case GR_FORMAT_DXT5:
        case GR_FORMAT_DXTL:
            return FAMILY_DXT5;
        case GR_FORMAT_DXTA:
            return FAMILY_DXTA;
        default:
            return NO_CLASS;
    }
}

Coord2u Halve(Coord2u d) {
    return {d.x > 1 ? d.x >> 1 : 1, d.y > 1 ? d.y >> 1 : 1};
}

}  // namespace ImgFlipDetail

uint32_t ImgFlipRegistryCount() {
    return ImgFlipDetail::GetLookup().Count();
}

void ImgFlip(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t horizontal,
             uint32_t vertical) {
    using namespace ImgFlipDetail;
    if (!horizontal && !vertical)
        return;
    ASSERT(horizontal <= 1 && vertical <= 1);
    Coord2u blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    const uint32_t bitCount = ImgFmtGetBits(format);
    const uint32_t flipClass = GetFlipClass(format);

    uint32_t level = 0;
    Coord2u levelDims = dims;
    // DXTN blocks have no index layout of their own to rearrange: every level goes through the
    // buffered pass and its kernel pair.
    if (flipClass != NO_CLASS) {
        const CImgFlip* fullFlip = Find(flipClass, horizontal, vertical);
        ASSERT(fullFlip);
        for (; level < levels; ++level, levelDims = Halve(levelDims)) {
            const bool widthWhole = !(levelDims.x % blockDims.x);
            const bool heightWhole = !(levelDims.y % blockDims.y);
            if ((horizontal && !widthWhole) || (vertical && !(widthWhole && heightWhole)))
                break;
            const uint32_t roundedWidth = (levelDims.x + blockDims.x - 1) / blockDims.x * blockDims.x;
            const uint32_t pitch = uint32_t(uint64_t(roundedWidth) * bitCount * blockDims.y / 8);
            fullFlip->Flip(bits[level], levelDims, pitch);
        }
        if (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) {
            for (; level < levels && levelDims.x < DXT_BLOCK_CX && levelDims.y < DXT_BLOCK_CY;
                 ++level, levelDims = Halve(levelDims))
                FlipSmallLevel(bits[level], flipClass, levelDims, horizontal, vertical);
        }
    }
    if (level == levels)
        return;

    const CImgFlip* bufferedFlip = Find(32, horizontal, vertical);
    ASSERT(bufferedFlip);
    uint8_t* buffer = static_cast<uint8_t*>(ALLOC(size_t(uint64_t(levelDims.x) * levelDims.y * 4)));
    for (; level < levels; ++level, levelDims = Halve(levelDims)) {
        uint8_t* const bufferTable[1] = {buffer};
        uint8_t* const levelTable[1] = {bits[level]};
        ImgConvert(bufferTable, nullptr, GR_FORMAT_ARGB_8888, nullptr, levelTable, nullptr, format, nullptr,
                   levelDims, 1, 0, nullptr);
        bufferedFlip->Flip(buffer, levelDims, levelDims.x * 4);
        ImgConvert(levelTable, nullptr, format, nullptr, bufferTable, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                   levelDims, 1, 0, nullptr);
    }
    MemFree(buffer);
}
