// Internal to the ATEX/ATTX reader and writer: the file's constants, level headers, block shapes
// and the sets of coded blocks.
#pragma once

#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/ImgInt.h"

#include <cstring>

namespace ImgAtexDetail {

constexpr uint32_t ATEX_SIGNATURE = 0x58455441;  // "ATEX"
constexpr uint32_t ATTX_SIGNATURE = 0x58545441;  // "ATTX"
constexpr uint32_t ATEX_HEADER_BYTES = 12;
constexpr uint32_t ATEX_MIN_FILE_BYTES = 20;
constexpr uint32_t ATEX_LEVEL_FLAGS_ALL = 0x1F;
constexpr uint32_t TERRAIN_BORDERS = 0xC0000003;
constexpr uint32_t TERRAIN_LEVEL_DIM = 256;
constexpr uint32_t MAX_RUN = 18;

// The FourCCs "DXT1" .. "DXTN", for the formats GR_FORMAT_DXT1 onward.
inline constexpr uint32_t s_fourCCs[] = {0x31545844, 0x32545844, 0x33545844, 0x34545844,
                                         0x35545844, 0x41545844, 0x4C545844, 0x4E545844};

// The 8-byte header in front of each level.
struct AtexLevel {
    uint32_t bytes;  // the whole level, this header included
    uint32_t flags;
};

inline AtexLevel ReadLevelHeader(const uint8_t* p) {
    return {ImgReadLe32(p), ImgReadLe32(p + 4)};
}

// A set of block numbers, one bit per block.
class CBlockSet {
public:
    explicit CBlockSet(uint64_t blocks) : m_words((blocks + 31) / 32) {
        m_bits = static_cast<uint32_t*>(ALLOC(size_t(m_words * sizeof(uint32_t))));
    }
    ~CBlockSet() { MemFree(m_bits); }
    CBlockSet(const CBlockSet&) = delete;
    CBlockSet& operator=(const CBlockSet&) = delete;

    void Clear(uint64_t blocks) { std::memset(m_bits, 0, size_t((blocks + 31) / 32 * sizeof(uint32_t))); }
    bool Has(uint64_t block) const { return (m_bits[block >> 5] >> (block & 31)) & 1; }
    void Add(uint64_t block) { m_bits[block >> 5] |= 1u << (block & 31); }

private:
    uint64_t m_words;
    uint32_t* m_bits;
};

// How a format's blocks are made up.
struct BlockShape {
    uint32_t blockBytes;
    bool firstHalf;  // bytes 0 to 7: alpha (or, in DXTL, brightness; in DXTN, X)
    bool colorHalf;  // the DXT colour block
    uint32_t colorOffset;
    uint32_t sections;  // the level flags that apply
};

inline BlockShape GetBlockShape(uint32_t format) {
    const uint32_t flags = ImgFmtClassify(format);
    BlockShape shape;
    shape.firstHalf = (flags & (IMG_FMT_ALPHA_FULL | IMG_FMT_DXTN)) || format == GR_FORMAT_DXTL;
    shape.colorHalf = (flags & (IMG_FMT_COLOR | IMG_FMT_DXTN)) != 0;
    shape.blockBytes = (shape.firstHalf ? 8 : 0) + (shape.colorHalf ? 8 : 0);
    shape.colorOffset = shape.firstHalf ? 8 : 0;
    shape.sections = shape.colorHalf ? ATEX_LEVEL_COLOR : 0;
    switch (format) {
        case GR_FORMAT_DXT1:
            shape.sections |= ATEX_LEVEL_CLEAR;
            break;
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3:
            shape.sections |= ATEX_LEVEL_ALPHA4 | ATEX_LEVEL_TERRAIN;
            break;
        case GR_FORMAT_DXT4:
        case GR_FORMAT_DXT5:
        case GR_FORMAT_DXTA:
        case GR_FORMAT_DXTL:
            shape.sections |= ATEX_LEVEL_ALPHA8;
            break;
        default:
            break;
    }
    return shape;
}

inline bool IsTerrainBorder(uint32_t blockCoord) {
    return (TERRAIN_BORDERS >> (blockCoord & 31)) & 1;
}

}  // namespace ImgAtexDetail
