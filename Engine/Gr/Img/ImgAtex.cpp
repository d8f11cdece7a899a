// ATEX and ATTX texture files: DXT levels whose transparent and one-alpha or one-colour blocks are
// run-length coded in a bit stream, the remaining block data regrouped into planes. ATTX terrain
// levels leave out their tile borders, which are rebuilt by mirroring the blocks inside them.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/ImgAtexInt.h"
#include "Engine/Gr/Img/ImgInt.h"

#include <cstring>

namespace ImgAtexDetail {

// Reads fields most significant bit first from consecutive little-endian dwords, each from bit 31
// down. Dwords past the limit read as zero, so a damaged stream can never run off the level.
class CAtexBitReader {
public:
    // Two dwords are loaded up front, so 64 bits are ready before the first read. The reader keeps
    // the pointer and copies nothing, so the level data must outlive it.
    CAtexBitReader(const uint8_t* data, uint64_t dwords) : m_data(data), m_dwords(dwords) {
        m_rackData0 = NextDword();
        m_rackData1 = NextDword();
    }

    uint32_t Peek(uint32_t bitCount) const {
        ASSERT(bitCount < 8 * sizeof(m_rackData0));
        const uint64_t rack = uint64_t(m_rackData0) << 32 | m_rackData1;
        // A count of zero needs its own case, because shifting a 64-bit value by 64 is undefined.
        return bitCount ? uint32_t(rack >> (64 - bitCount)) : 0;
    }

    // More than 32 bits stay in the rack after every step, enough for any peek.
    void Consume(uint32_t bitCount) {
        ASSERT(bitCount < 8 * sizeof(m_rackData0));
        uint64_t rack = (uint64_t(m_rackData0) << 32 | m_rackData1) << bitCount;
        m_rackBits -= bitCount;
        m_consumed += bitCount;
        if (m_rackBits <= 32) {
            // The unread bits sit at the top of the rack, so the new dword goes directly below
            // them. With 33 bits left, consuming 31 leaves 2; the dword is shifted up by 30 and
            // the rack then holds 34.
            rack |= uint64_t(NextDword()) << (32 - m_rackBits);
            m_rackBits += 32;
        }
        m_rackData0 = uint32_t(rack >> 32);
        m_rackData1 = uint32_t(rack);
    }

    uint32_t Read(uint32_t bitCount) {
        const uint32_t value = Peek(bitCount);
        Consume(bitCount);
        return value;
    }

    // Counts the bits handed out, not the dwords preloaded into the rack, so ImgAtexRead can work
    // out where the raw planes begin.
    uint64_t BitsConsumed() const { return m_consumed; }

private:
    uint32_t NextDword() {
        // The index advances past the limit too, so once the data has ended every later call also
        // gives zero.
        const uint64_t index = m_next++;
        return index < m_dwords ? ImgReadLe32(m_data + 4 * index) : 0;
    }

    const uint8_t* m_data;
    uint64_t m_dwords;
    uint64_t m_next = 0;
    uint32_t m_rackData0;
    uint32_t m_rackData1;
    // Unread bits in the rack, 33 to 64 between calls. As a step takes at most 31, the subtraction
    // in Consume cannot wrap.
    uint32_t m_rackBits = 64;
    uint64_t m_consumed = 0;
};

// Prefix code for a run: 1 means one block, 01 means MAX_RUN, and 00 followed by four bits means
// 17 minus those bits, which covers 2 to 17. For example, 000101 gives 12. The result is never
// zero, so each run moves RunSection forward.
uint32_t ReadRunLength(CAtexBitReader& reader) {
    const uint32_t code = reader.Peek(6);
    if (code & 0x20) {
        reader.Consume(1);
        return 1;
    }
    if (code & 0x10) {
        reader.Consume(2);
        return MAX_RUN;
    }
    reader.Consume(6);
    return 17 - (code & 0xF);
}

// Kind codes of the alpha sections: 0, 10, 11.
uint32_t ReadAlphaKind(CAtexBitReader& reader) {
    if (!reader.Read(1))
        return 0;
    // The second bit exists only after a leading 1: 10 gives kind 1 and 11 gives kind 2.
    return 1 + reader.Read(1);
}

// Walks a section's runs over the blocks not in set, handing every block its run's kind, until the
// level's last block (also in the middle of a run).
template <class ReadKind, class Apply>
void RunSection(CAtexBitReader& reader, const CBlockSet& set, uint64_t blocks, ReadKind readKind,
                Apply apply) {
    uint64_t block = 0;
    auto skipCoded = [&] {
        while (block < blocks && set.Has(block))
            ++block;
    };
    // The first blocks may already be in the set, as terrain borders are. If no block is open, the
    // loop is not entered and the section takes no run codes from the stream.
    skipCoded();
    while (block < blocks) {
        // The length comes before the kind in the stream. A run counts open blocks only: with
        // block 2 in the set, a run of 4 from block 0 covers 0, 1, 3 and 4.
        uint32_t run = ReadRunLength(reader);
        const uint32_t kind = readKind(reader);
        for (; run && block < blocks; --run) {
            // apply may add the current block to the set being walked. That does not disturb the
            // walk, since only later blocks are tested afterwards.
            apply(block, kind);
            ++block;
            skipCoded();
        }
    }
}

struct LevelContext {
    uint8_t* dest;
    uint64_t blocks;
    BlockShape shape;
    uint32_t format;
    // Blocks whose bytes 0 to 7 need no raw data. Both sets belong to ImgAtexRead, which clears
    // and reuses them for each level.
    CBlockSet* firstHalfSet;
    // Blocks whose colour half needs no raw data.
    CBlockSet* colorSet;

    uint8_t* Block(uint64_t block) const { return dest + block * shape.blockBytes; }
};

void ReadSections(const LevelContext& level, uint32_t flags, CAtexBitReader& reader) {
    // Flags that do not apply to the format are dropped and take no bits from the stream. The
    // sections share one reader and the sets, so their order is part of the format: each one skips
    // what earlier ones coded.
    const uint32_t sections = flags & level.shape.sections;
    if (sections & ATEX_LEVEL_CLEAR) {
        RunSection(
            reader, *level.colorSet, level.blocks, [](CAtexBitReader& r) { return r.Read(1); },
            [&](uint64_t block, uint32_t kind) {
                if (!kind)
                    return;
                // Colour 0 below colour 1 and every index 3: every texel transparent black.
                uint8_t* color = level.Block(block) + level.shape.colorOffset;
                // Stored little-endian, this puts 0xFFFE in colour 0 and 0xFFFF in colour 1, the
                // order that selects the DXT1 mode with a transparent index.
                ImgWriteLe32(color, 0xFFFFFFFE);
                ImgWriteLe32(color + 4, 0xFFFFFFFF);
                level.firstHalfSet->Add(block);
                // Keeps the colour section and the planes from taking data for this block.
                level.colorSet->Add(block);
            });
    }
    if (sections & ATEX_LEVEL_ALPHA4) {
        // The shared alpha stands once, ahead of the first run code.
        const uint32_t value = reader.Read(4);
        RunSection(reader, *level.firstHalfSet, level.blocks, ReadAlphaKind,
                   [&](uint64_t block, uint32_t kind) {
                       if (!kind)
                           return;
                       // Multiplying by 0x11 puts the 4-bit alpha in both halves of a byte, so 0xA
                       // becomes 0xAA and all sixteen texels match. Kind 1 means alpha 0
                       // throughout.
                       std::memset(level.Block(block), kind == 2 ? int(value * 0x11) : 0, 8);
                       level.firstHalfSet->Add(block);
                   });
    }
    if (sections & ATEX_LEVEL_ALPHA8) {
        const uint32_t value = reader.Read(8);
        RunSection(reader, *level.firstHalfSet, level.blocks, ReadAlphaKind,
                   [&](uint64_t block, uint32_t kind) {
                       if (!kind)
                           return;
                       uint8_t* alpha = level.Block(block);
                       // Eight zero bytes are already a full block for kind 1: both end alphas are
                       // 0 and every index picks the first. Kind 2 replaces them with the shared
                       // value.
                       std::memset(alpha, 0, 8);
                       if (kind == 2)
                           ImgDxtSolidAlphaBlock(alpha, value);
                       level.firstHalfSet->Add(block);
                   });
    }
    if (sections & ATEX_LEVEL_COLOR) {
        const uint32_t color = reader.Read(24);
        uint8_t solid[8];
        // The block is encoded once and copied for each hit. The DXT1 condition matches the one
        // the writer passes to ImgAtexStableColor when it picks the stored colour.
        ImgDxtSolidColorBlock(solid, color, level.format == GR_FORMAT_DXT1);
        RunSection(
            reader, *level.colorSet, level.blocks, [](CAtexBitReader& r) { return r.Read(1); },
            [&](uint64_t block, uint32_t kind) {
                // Kind 0 leaves the block open, so its colour half comes from the planes.
                if (!kind)
                    return;
                std::memcpy(level.Block(block) + level.shape.colorOffset, solid, 8);
                level.colorSet->Add(block);
            });
    }
}

// Planes A (first halves), B (colour pairs) and C (index words) of the blocks the sections left
// open. Dwords at or past the end of the level read as zero.
void ReadPlanes(const LevelContext& level, const uint8_t* levelData, uint64_t levelBytes, uint64_t rawStart) {
    uint64_t pos = rawStart;
    auto nextDword = [&](uint8_t* dst) {
        // The test needs all four bytes, so a partial dword at the end also reads as zero.
        ImgWriteLe32(dst, pos + 4 <= levelBytes ? ImgReadLe32(levelData + pos) : 0);
        pos += 4;
    };
    if (level.shape.firstHalf) {
        for (uint64_t block = 0; block < level.blocks; ++block) {
            if (level.firstHalfSet->Has(block))
                continue;
            nextDword(level.Block(block));
            nextDword(level.Block(block) + 4);
        }
    }
    if (level.shape.colorHalf) {
        // All colour pairs come before the first index word. With three blocks and block 1 coded,
        // the dwords are pair 0, pair 2, indices 0, indices 2.
        for (uint32_t half = 0; half < 2; ++half) {
            for (uint64_t block = 0; block < level.blocks; ++block) {
                if (!level.colorSet->Has(block))
                    nextDword(level.Block(block) + level.shape.colorOffset + 4 * half);
            }
        }
    }
}

// Reverses the four 4-bit alphas in each 16-bit row of an explicit alpha dword.
uint32_t MirrorAlphaRows(uint32_t v) {
    // One dword holds two rows, so a block takes two calls. A row of 0x4321 becomes 0x1234.
    uint32_t out = 0;
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t i = 0; i < 4; ++i)
            out |= ((v >> (16 * row + 4 * i)) & 0xF) << (16 * row + 4 * (3 - i));
    }
    return out;
}

// Reverses the four 2-bit indices in each byte (texel row) of an index dword.
uint32_t MirrorIndexRows(uint32_t v) {
    // A row byte of 0xE4, indices 0, 1, 2, 3 from the low bits up, becomes 0x1B.
    uint32_t out = 0;
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t i = 0; i < 4; ++i)
            out |= ((v >> (8 * row + 2 * i)) & 3) << (8 * row + 2 * (3 - i));
    }
    return out;
}

// Exchanges the two 16-bit alpha rows held in one dword.
uint32_t SwapHalves(uint32_t v) {
    return v << 16 | v >> 16;
}

// Rebuilds each border block of a 256 x 256 terrain level from the interior block that mirrors it
// (column or row XOR 3), mirrored the same way.
void FillTerrainBorders(const LevelContext& level, uint32_t blocksPerRow) {
    for (uint32_t y = 0; y < blocksPerRow; ++y) {
        for (uint32_t x = 0; x < blocksPerRow; ++x) {
            const bool borderX = IsTerrainBorder(x), borderY = IsTerrainBorder(y);
            if (!borderX && !borderY)
                continue;
            // The border pattern repeats every 32 blocks: 0 and 1 take 3 and 2, 30 and 31 take 29
            // and 28. A source is therefore never a border block itself, and the fill order does
            // not matter.
            const uint32_t sx = borderX ? x ^ 3 : x, sy = borderY ? y ^ 3 : y;
            const uint8_t* src = level.Block(uint64_t(sy) * blocksPerRow + sx);
            uint32_t alpha0 = ImgReadLe32(src), alpha1 = ImgReadLe32(src + 4);
            // The offsets assume 16-byte blocks, which holds because only DXT2 and DXT3 accept the
            // terrain flag. The colour pair is copied unchanged, as mirroring only moves texels.
            const uint32_t colors = ImgReadLe32(src + 8);
            uint32_t indices = ImgReadLe32(src + 12);
            if (borderX) {
                alpha0 = MirrorAlphaRows(alpha0);
                alpha1 = MirrorAlphaRows(alpha1);
                indices = MirrorIndexRows(indices);
            }
            // Rows 0 to 3 become 3 to 0. The alpha dwords trade places and each swaps its two
            // rows, while the index rows are whole bytes, so a byte swap reverses them. Corner
            // blocks get both mirrorings.
            if (borderY) {
                const uint32_t top = alpha0;
                alpha0 = SwapHalves(alpha1);
                alpha1 = SwapHalves(top);
                indices = __builtin_bswap32(indices);
            }
            uint8_t* dst = level.Block(uint64_t(y) * blocksPerRow + x);
            ImgWriteLe32(dst, alpha0);
            ImgWriteLe32(dst + 4, alpha1);
            ImgWriteLe32(dst + 8, colors);
            ImgWriteLe32(dst + 12, indices);
        }
    }
}

}  // namespace ImgAtexDetail

// Checks the header and walks the level headers without decoding. The outputs are written once the
// FourCC is recognised, so they may be set even when the result is false. Success means at least
// one level.
bool ImgAtexProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount) {
    using namespace ImgAtexDetail;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The minimum is the 12-byte file header plus one 8-byte level header.
    if (bytes < ATEX_MIN_FILE_BYTES)
        return false;
    const uint32_t signature = ImgReadLe32(p);
    if (signature != ATEX_SIGNATURE && signature != ATTX_SIGNATURE)
        return false;
    const uint32_t fourCC = ImgReadLe32(p + 4);
    uint32_t index = 0;
    // The table follows the order of the format constants, so the position found is the offset
    // from GR_FORMAT_DXT1.
    while (index < arrsize(s_fourCCs) && s_fourCCs[index] != fourCC)
        ++index;
    if (index == arrsize(s_fourCCs))
        return false;
    *format = GR_FORMAT_DXT1 + index;
    *dims = {uint32_t(p[8]) | uint32_t(p[9]) << 8, uint32_t(p[10]) | uint32_t(p[11]) << 8};
    *levelCount = 0;
    // Image memory needs dimensions of 1 to IMG_MAX_DIM; refuse others before any size arithmetic.
    if (!dims->x || !dims->y || dims->x > IMG_MAX_DIM || dims->y > IMG_MAX_DIM)
        return false;

    uint64_t offset = ATEX_HEADER_BYTES;
    // Runs until both dimensions have shifted to zero: 256 x 256 allows at most nine levels.
    for (uint32_t n = 0; (dims->x >> n) || (dims->y >> n); ++n) {
        if (offset + sizeof(AtexLevel) > bytes)
            return false;
        const AtexLevel level = ReadLevelHeader(p + offset);
        // A level must hold something beyond its own header, so the offset moves forward on each
        // pass.
        if (level.bytes <= sizeof(AtexLevel))
            return false;
        offset += level.bytes;
        if (offset > bytes)
            return false;
        if (level.flags & ~ATEX_LEVEL_FLAGS_ALL)
            return false;
        *levelCount = n + 1;
        // A chain may end early, provided the file stops exactly at the end of a level.
        if (offset == bytes)
            break;
    }
    return true;
}

// Expects the format, dimensions and level count that ImgAtexProbe accepted for the same data, and
// a levelTable buffer large enough for every block of each level. Damaged block data is not
// reported; the missing part decodes as zeros.
void ImgAtexRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                 uint8_t* const* levelTable, const uint32_t* palette) {
    using namespace ImgAtexDetail;
    ASSERT(!palette);
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    ASSERT(levelCount <= ImgCalcLevelCount(dims));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const BlockShape shape = GetBlockShape(format);
    const uint64_t level0Blocks = uint64_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    // Level 0 has the most blocks, so sets of its size serve the whole chain.
    CBlockSet firstHalfSet(level0Blocks), colorSet(level0Blocks);

    uint64_t offset = ATEX_HEADER_BYTES;
    for (uint32_t n = 0; n < levelCount; ++n) {
        ASSERT(offset + sizeof(AtexLevel) < bytes);
        const AtexLevel levelInfo = ReadLevelHeader(p + offset);
        ASSERT(levelInfo.bytes > sizeof(AtexLevel));
        ASSERT(offset + levelInfo.bytes <= bytes);

        // The shorter side stays at 1 once it runs out: level 7 of 256 x 64 is 2 x 1, which still
        // takes one block.
        const uint32_t w = dims.x >> n ? dims.x >> n : 1, h = dims.y >> n ? dims.y >> n : 1;
        const uint32_t blocksPerRow = (w + 3) / 4;
        const LevelContext level{
            levelTable[n], uint64_t(blocksPerRow) * ((h + 3) / 4), shape, format, &firstHalfSet, &colorSet};
        firstHalfSet.Clear(level.blocks);
        colorSet.Clear(level.blocks);

        const uint8_t* levelData = p + offset + sizeof(AtexLevel);
        const uint64_t levelBytes = levelInfo.bytes - sizeof(AtexLevel);
        // The flag and the level's size decide, not the file signature. A level of another size
        // that carries the flag is read with its borders stored like other blocks.
        const bool terrain = (levelInfo.flags & shape.sections & ATEX_LEVEL_TERRAIN) &&
                             w == TERRAIN_LEVEL_DIM && h == TERRAIN_LEVEL_DIM;
        uint64_t rawStart = 0;
        if (levelInfo.flags) {
            CAtexBitReader reader(levelData, levelBytes / 4);
            if (terrain) {
                for (uint64_t block = 0; block < level.blocks; ++block) {
                    if (IsTerrainBorder(uint32_t(block % blocksPerRow)) ||
                        IsTerrainBorder(uint32_t(block / blocksPerRow))) {
                        // Borders are marked before the sections are read, so neither the runs nor
                        // the planes count them.
                        firstHalfSet.Add(block);
                        colorSet.Add(block);
                    }
                }
            }
            ReadSections(level, levelInfo.flags, reader);
            // The planes start at the next whole dword: 37 bits consumed give byte 8. If no
            // section applied, this stays 0.
            rawStart = (reader.BitsConsumed() + 31) / 32 * 4;
        }
        ReadPlanes(level, levelData, levelBytes, rawStart);
        // Must follow ReadPlanes, because the borders are copied from finished interior blocks.
        if (terrain)
            FillTerrainBorders(level, blocksPerRow);
        // Steps by the size in the header, however much of the level the decoding used.
        offset += levelInfo.bytes;
    }
}
