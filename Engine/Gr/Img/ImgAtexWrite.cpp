// Writing ATEX and ATTX texture files, and completing the mip chain of a file that holds only its
// top level. Each coded section is written only when its runs cost fewer bits than the raw block
// data they replace; the reader decodes whatever was chosen, so the choice is free to change.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgAtexInt.h"
#include "Engine/Gr/Img/ImgFileInt.h"

#include <cstring>

namespace ImgAtexWriteDetail {

using ImgAtexDetail::BlockShape;
using ImgAtexDetail::CBlockSet;

// The stable-colour loop settles within two rounds for every colour in both modes (a test walks
// all of them); the bound only keeps a changed block encoder from looping.
constexpr uint32_t MAX_STABLE_ROUNDS = 8;

// Fields most significant bit first into 32-bit little-endian dwords filled from bit 31 down.
class CAtexBitWriter {
public:
    CAtexBitWriter(ImgFile::COut* out, uint64_t start) : m_out(out), m_pos(start) {}

    void Write(uint32_t value, uint32_t bitCount) {
        ASSERT(bitCount < 8 * sizeof(value));
        ASSERT(!(value & ~((1u << bitCount) - 1)));
        if (bitCount > m_free) {
            const uint32_t high = bitCount - m_free;
            m_acc |= value >> high;
            Store();
            value &= (1u << high) - 1;
            bitCount = high;
        }
        m_free -= bitCount;
        m_acc |= bitCount ? value << m_free : 0;
        if (!m_free)
            Store();
    }

    // Stores a partly filled dword; returns the position after the stream.
    uint64_t Flush() {
        if (m_free < 32)
            Store();
        return m_pos;
    }

private:
    void Store() {
        // The output is sized for the raw level, which a used section never exceeds.
        if (m_pos + 4 <= m_out->Pos() + m_out->Room())
            m_out->PokeLe32(m_pos, m_acc);
        m_pos += 4;
        m_acc = 0;
        m_free = 32;
    }

    ImgFile::COut* m_out;
    uint64_t m_pos;
    uint32_t m_acc = 0;
    uint32_t m_free = 32;
};

uint32_t RunCodeBits(uint32_t run) {
    return run == 1 ? 1 : run == ImgAtexDetail::MAX_RUN ? 2 : 6;
}

void WriteRunCode(CAtexBitWriter& writer, uint32_t run) {
    if (run == 1)
        writer.Write(1, 1);
    else if (run == ImgAtexDetail::MAX_RUN)
        writer.Write(1, 2);
    else
        writer.Write(17 - run, 6);
}

struct Level {
    const uint8_t* bits;
    uint64_t blocks;
    BlockShape shape;
    uint32_t format;
    CBlockSet* firstHalfSet;
    CBlockSet* colorSet;

    const uint8_t* Block(uint64_t block) const { return bits + block * shape.blockBytes; }
    const uint8_t* Color(uint64_t block) const { return Block(block) + shape.colorOffset; }
};

// One section's choice: which set its walk skips, how many bits its value and kinds take, and the
// kind of every block it walks.
struct Section {
    uint32_t flag;
    uint32_t valueBits;
    uint32_t value;
    bool twoBitKinds;  // kinds 1 and 2 coded as 10 and 11
    const CBlockSet* walked;
};

// Runs of equal kind, at most 18 blocks, over the blocks the section walks.
template <class KindOf, class OnRun>
void WalkRuns(const Level& level, const Section& section, KindOf kindOf, OnRun onRun) {
    uint32_t runKind = 0, run = 0;
    for (uint64_t block = 0; block < level.blocks; ++block) {
        if (section.walked->Has(block))
            continue;
        const uint32_t kind = kindOf(block);
        if (run && (kind != runKind || run == ImgAtexDetail::MAX_RUN)) {
            onRun(run, runKind);
            run = 0;
        }
        runKind = kind;
        ++run;
    }
    if (run)
        onRun(run, runKind);
}

// Estimates the section and writes it when it pays: each coded block saves 64 bits of raw data.
template <class KindOf>
bool TrySection(const Level& level, const Section& section, CAtexBitWriter& writer, uint32_t* flags,
                KindOf kindOf) {
    uint64_t cost = section.valueBits, coded = 0;
    WalkRuns(level, section, kindOf, [&](uint32_t run, uint32_t kind) {
        cost += RunCodeBits(run) + (kind && section.twoBitKinds ? 2 : 1);
        if (kind)
            coded += run;
    });
    if (cost >= 64 * coded)
        return false;
    *flags |= section.flag;
    if (section.valueBits)
        writer.Write(section.value, section.valueBits);
    const bool both = section.flag == ATEX_LEVEL_CLEAR;
    CBlockSet* target = section.flag == ATEX_LEVEL_COLOR || both ? level.colorSet : level.firstHalfSet;
    // Kinds are taken before the sets change: the walk skips what was coded before the section.
    uint64_t block = 0;
    WalkRuns(level, section, kindOf, [&](uint32_t run, uint32_t kind) {
        WriteRunCode(writer, run);
        if (section.twoBitKinds && kind)
            writer.Write(kind == 1 ? 2 : 3, 2);
        else
            writer.Write(kind ? 1 : 0, 1);
        for (uint32_t left = run; left; ++block) {
            if (section.walked->Has(block))
                continue;
            if (kind) {
                target->Add(block);
                if (both)
                    level.firstHalfSet->Add(block);
            }
            --left;
        }
    });
    return true;
}

// The most frequent value among qualifying blocks; a tie goes to the value whose count reached the
// maximum first in block order.
template <uint32_t N>
struct CModeCounter {
    uint32_t counts[N] = {};
    uint32_t best = 0;
    uint32_t bestCount = 0;
    void Add(uint32_t v) {
        if (++counts[v] > bestCount) {
            bestCount = counts[v];
            best = v;
        }
    }
};

// Alpha of a 4-bit explicit alpha half when all sixteen alphas are equal, else -1.
int32_t UniformAlpha4(const uint8_t* half) {
    const uint8_t b = half[0];
    if ((b >> 4) != (b & 0xF))
        return -1;
    for (uint32_t i = 1; i < 8; ++i) {
        if (half[i] != b)
            return -1;
    }
    return b & 0xF;
}

// Alpha of an interpolated alpha half whose sixteen 3-bit indices are equal, else -1.
int32_t UniformAlpha8(const uint8_t* half) {
    uint64_t indices = 0;
    for (uint32_t i = 0; i < 6; ++i)
        indices |= uint64_t(half[2 + i]) << (8 * i);
    const uint32_t k = uint32_t(indices & 7);
    if (indices != k * 0x249249249249ull)
        return -1;
    const uint32_t a0 = half[0], a1 = half[1];
    if (k == 0)
        return int32_t(a0);
    if (k == 1)
        return int32_t(a1);
    if (a0 > a1)
        return int32_t(((8 - k) * a0 + (k - 1) * a1 + 3) / 7);
    if (k <= 5)
        return int32_t(((6 - k) * a0 + (k - 1) * a1 + 2) / 5);
    return k == 6 ? 0 : 255;
}

uint32_t Widen565(uint32_t c) {
    const uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

uint32_t MixChannels(uint32_t a, uint32_t wa, uint32_t b, uint32_t wb, uint32_t divisor) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t v = (wa * ((a >> shift) & 0xFF) + wb * ((b >> shift) & 0xFF) + divisor / 2) / divisor;
        out |= v << shift;
    }
    return out;
}

// The colour (0xAARRGGBB) of texel 0 of a DXT colour half.
uint32_t Texel0Color(const uint8_t* color) {
    const uint32_t c0 = ImgReadLe16(color), c1 = ImgReadLe16(color + 2);
    const uint32_t index = color[4] & 3;
    const uint32_t w0 = Widen565(c0), w1 = Widen565(c1);
    switch (index) {
        case 0:
            return 0xFF000000 | w0;
        case 1:
            return 0xFF000000 | w1;
        case 2:
            return c0 > c1 ? 0xFF000000 | MixChannels(w0, 2, w1, 1, 3)
                           : 0xFF000000 | MixChannels(w0, 1, w1, 1, 2);
        default:
            return c0 > c1 ? 0xFF000000 | MixChannels(w0, 1, w1, 2, 3) : MixChannels(w0, 1, w1, 1, 2);
    }
}

bool UniformIndices(const uint8_t* color) {
    const uint32_t indices = ImgReadLe32(color + 4);
    return indices == 0 || indices == 0x55555555 || indices == 0xAAAAAAAA || indices == 0xFFFFFFFF;
}

// Most frequent opaque colour of the qualifying blocks; a tie goes to the smallest 0xAARRGGBB.
// The candidates are sorted by a three-pass radix sort on their low 24 bits (all are opaque).
uint32_t ChooseColor(const Level& level) {
    uint64_t count = 0;
    for (uint64_t block = 0; block < level.blocks; ++block) {
        if (!level.colorSet->Has(block) && UniformIndices(level.Color(block)) &&
            (Texel0Color(level.Color(block)) >> 24) == 0xFF)
            ++count;
    }
    if (!count)
        return 0;
    uint32_t* keys = static_cast<uint32_t*>(ALLOC(size_t(2 * count * sizeof(uint32_t))));
    uint32_t* temp = keys + count;
    uint64_t n = 0;
    for (uint64_t block = 0; block < level.blocks; ++block) {
        if (level.colorSet->Has(block) || !UniformIndices(level.Color(block)))
            continue;
        const uint32_t c = Texel0Color(level.Color(block));
        if ((c >> 24) == 0xFF)
            keys[n++] = c;
    }
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint64_t offsets[256] = {};
        for (uint64_t i = 0; i < count; ++i)
            ++offsets[(keys[i] >> shift) & 0xFF];
        uint64_t sum = 0;
        for (uint64_t& o : offsets) {
            const uint64_t c = o;
            o = sum;
            sum += c;
        }
        for (uint64_t i = 0; i < count; ++i)
            temp[offsets[(keys[i] >> shift) & 0xFF]++] = keys[i];
        std::swap(keys, temp);
    }
    // Three passes leave the sorted keys in the second half of the block.
    uint32_t best = keys[0];
    uint64_t bestRun = 0;
    for (uint64_t i = 0; i < count;) {
        uint64_t j = i;
        while (j < count && keys[j] == keys[i])
            ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = keys[i];
        }
        i = j;
    }
    MemFree(keys < temp ? keys : temp);
    return best;
}

void WriteLevelSections(const Level& level, CAtexBitWriter& writer, uint32_t* flags) {
    const uint32_t sections = level.shape.sections;
    if (sections & ATEX_LEVEL_CLEAR) {
        const Section s{ATEX_LEVEL_CLEAR, 0, 0, false, level.colorSet};
        TrySection(level, s, writer, flags, [&](uint64_t block) -> uint32_t {
            const uint8_t* c = level.Color(block);
            return ImgReadLe32(c + 4) == 0xFFFFFFFF && ImgReadLe16(c + 2) >= ImgReadLe16(c);
        });
    }
    if (sections & (ATEX_LEVEL_ALPHA4 | ATEX_LEVEL_ALPHA8)) {
        const bool four = (sections & ATEX_LEVEL_ALPHA4) != 0;
        auto alphaOf = [&](uint64_t block) {
            return four ? UniformAlpha4(level.Block(block)) : UniformAlpha8(level.Block(block));
        };
        CModeCounter<256> mode;
        for (uint64_t block = 0; block < level.blocks; ++block) {
            if (level.firstHalfSet->Has(block))
                continue;
            const int32_t a = alphaOf(block);
            if (a > 0)
                mode.Add(uint32_t(a));
        }
        ASSERT(!four || mode.best <= 0x0f);
        const Section s{four ? ATEX_LEVEL_ALPHA4 : ATEX_LEVEL_ALPHA8, four ? 4u : 8u, mode.best, true,
                        level.firstHalfSet};
        TrySection(level, s, writer, flags, [&](uint64_t block) -> uint32_t {
            const int32_t a = alphaOf(block);
            if (a == 0)
                return 1;
            return a > 0 && uint32_t(a) == mode.best ? 2 : 0;
        });
    }
    if (sections & ATEX_LEVEL_COLOR) {
        const uint32_t value = ChooseColor(level);
        const Section s{ATEX_LEVEL_COLOR, 24,
                        ImgAtexStableColor(value, level.format == GR_FORMAT_DXT1) & 0xFFFFFF, false,
                        level.colorSet};
        TrySection(level, s, writer, flags, [&](uint64_t block) -> uint32_t {
            const uint8_t* c = level.Color(block);
            return UniformIndices(c) && Texel0Color(c) == value;
        });
    }
}

bool WriteFile(uint32_t signature, const uint8_t* const* bits, uint32_t format, Coord2u dims,
               uint32_t levelCount, TArray<uint8_t>* out) {
    using namespace ImgAtexDetail;
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || dims.x >= 65536 ||
        dims.y >= 65536 || !levelCount) {
        LogMsg(LOG_ERROR, "ImgAtexWrite: refused format %u, %ux%u, %u levels", format, dims.x, dims.y,
               levelCount);
        return false;
    }
    // Image memory never holds more; the level sizes below are defined only within it.
    if (!ImgFile::DimsAllowed(dims.x, dims.y) || levelCount > ImgCalcLevelCount(dims)) {
        LogMsg(LOG_ERROR, "ImgAtexWrite: %ux%u with %u levels is no image", dims.x, dims.y, levelCount);
        return false;
    }
    const uint32_t bitCount = ImgFmtGetBits(format);
    const Coord2u blockDims{DXT_BLOCK_CX, DXT_BLOCK_CY};
    uint64_t total = ATEX_HEADER_BYTES;
    for (uint32_t n = 0; n < levelCount; ++n)
        total += sizeof(AtexLevel) + ImgCalcLevelSize(bitCount, blockDims, dims, n);
    ImgFile::COut file;
    if (!file.Begin(out, total)) {
        LogMsg(LOG_ERROR, "ImgAtexWrite: %llu bytes do not fit an array", (unsigned long long)total);
        return false;
    }
    file.PutLe32(signature);
    file.PutLe32(s_fourCCs[format - GR_FORMAT_DXT1]);
    file.PutLe16(dims.x);
    file.PutLe16(dims.y);

    const BlockShape shape = GetBlockShape(format);
    const uint64_t level0Blocks = uint64_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    CBlockSet firstHalfSet(level0Blocks), colorSet(level0Blocks);
    for (uint32_t n = 0; n < levelCount; ++n) {
        const Coord2u ld = ImgFile::LevelDims(dims, n);
        const uint32_t blocksPerRow = (ld.x + 3) / 4;
        const Level level{bits[n],  uint64_t(blocksPerRow) * ((ld.y + 3) / 4), shape, format, &firstHalfSet,
                          &colorSet};
        firstHalfSet.Clear(level.blocks);
        colorSet.Clear(level.blocks);
        const uint64_t levelStart = file.Pos();
        file.PutZeros(sizeof(AtexLevel));

        uint32_t flags = 0;
        if (signature == ATTX_SIGNATURE && n == 0 && ld.x == TERRAIN_LEVEL_DIM && ld.y == TERRAIN_LEVEL_DIM &&
            (shape.sections & ATEX_LEVEL_TERRAIN)) {
            flags |= ATEX_LEVEL_TERRAIN;
            for (uint64_t block = 0; block < level.blocks; ++block) {
                if (IsTerrainBorder(uint32_t(block % blocksPerRow)) ||
                    IsTerrainBorder(uint32_t(block / blocksPerRow))) {
                    firstHalfSet.Add(block);
                    colorSet.Add(block);
                }
            }
        }
        CAtexBitWriter writer(&file, file.Pos());
        WriteLevelSections(level, writer, &flags);
        file.Seek(writer.Flush());

        if (shape.firstHalf) {
            for (uint64_t block = 0; block < level.blocks; ++block) {
                if (!firstHalfSet.Has(block))
                    file.PutBytes(level.Block(block), 8);
            }
        }
        if (shape.colorHalf) {
            for (uint32_t half = 0; half < 2; ++half) {
                for (uint64_t block = 0; block < level.blocks; ++block) {
                    if (!colorSet.Has(block))
                        file.PutBytes(level.Color(block) + 4 * half, 4);
                }
            }
        }
        const uint64_t levelBytes = file.Pos() - levelStart;
        ASSERT(levelBytes <= 2 * sizeof(uint32_t) + ImgCalcLevelSize(bitCount, blockDims, dims, n));
        file.PokeLe32(levelStart, uint32_t(levelBytes));
        file.PokeLe32(levelStart + 4, flags);
    }
    return file.Finish();
}

}  // namespace ImgAtexWriteDetail

uint32_t ImgAtexTexel0Color(const uint8_t colorHalf[8]) {
    return ImgAtexWriteDetail::Texel0Color(colorHalf);
}

uint32_t ImgAtexStableColor(uint32_t color, bool allowThreeColor) {
    uint32_t c = color;
    for (uint32_t round = 0; round < ImgAtexWriteDetail::MAX_STABLE_ROUNDS; ++round) {
        uint8_t block[8];
        ImgDxtSolidColorBlock(block, c, allowThreeColor);
        const uint32_t next = ImgAtexWriteDetail::Texel0Color(block);
        if (next == c)
            break;
        c = next;
    }
    return c;
}

bool ImgAtexWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t>* out) {
    (void)palette;
    return ImgAtexWriteDetail::WriteFile(ImgAtexDetail::ATEX_SIGNATURE, bits, format, dims, levelCount, out);
}

bool ImgAttxWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t>* out) {
    (void)palette;
    return ImgAtexWriteDetail::WriteFile(ImgAtexDetail::ATTX_SIGNATURE, bits, format, dims, levelCount, out);
}

/****************************************************************************
 *  Mip completion
 ****************************************************************************/

struct ImgAtexBloatJob {
    uint8_t** bits;  // the file's format, full chain
    uint8_t** work;  // ARGB 8888, full chain; null until made
    uint32_t format;
    Coord2u dims;
    uint32_t levelsProvided;
    uint32_t levelsFull;
    uint32_t nextScale;
    uint32_t nextConvert;
};

namespace ImgAtexWriteDetail {

void FreeJob(ImgAtexBloatJob* job) {
    if (!job)
        return;
    MemFree(job->bits);
    MemFree(job->work);
    MemFree(job);
}

// The load: false (nothing kept) when the data is no ATEX file this job can complete.
ImgAtexBloatJob* LoadJob(size_t bytes, const void* data) {
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (!ImgAtexProbe(data, bytes, &format, &dims, &levels) || !levels) {
        LogMsg(LOG_ERROR, "ImgAtexBloat: not an ATEX file (%u bytes)", uint32_t(bytes));
        return nullptr;
    }
    // Only a top level can be completed; a longer chain is kept whole only for DXTN, whose levels
    // cannot be rebuilt from colours.
    if (levels != 1 && format != GR_FORMAT_DXTN) {
        LogMsg(LOG_ERROR, "ImgAtexBloat: %u levels of format %u cannot be completed", levels, format);
        return nullptr;
    }
    if (!ImgBltCanConvert(GR_FORMAT_ARGB_8888, format, 0, true) ||
        !ImgBltCanConvert(format, GR_FORMAT_ARGB_8888, 0, true)) {
        LogMsg(LOG_ERROR, "ImgAtexBloat: no conversion for format %u", format);
        return nullptr;
    }
    ImgAtexBloatJob* job = static_cast<ImgAtexBloatJob*>(ALLOCZERO(sizeof(ImgAtexBloatJob)));
    job->format = format;
    job->dims = dims;
    job->levelsProvided = levels;
    job->levelsFull = ImgCalcLevelCount(dims);
    job->nextScale = levels;
    job->nextConvert = levels;
    job->bits = ImgMemAlloc(format, dims, 0, nullptr);
    ImgAtexRead(data, bytes, format, dims, levels, job->bits, nullptr);
    return job;
}

// One unit of work after the load. True while work remains; the save ends the job.
bool StepJob(ImgAtexBloatJob* job, TArray<uint8_t>* out, bool* saved) {
    *saved = false;
    if (!job->work) {
        job->work = ImgMemAlloc(GR_FORMAT_ARGB_8888, job->dims, 0, nullptr);
        ImgConvert(job->work, nullptr, GR_FORMAT_ARGB_8888, nullptr, job->bits, nullptr, job->format, nullptr,
                   job->dims, job->levelsProvided, 0, nullptr);
        return true;
    }
    if (job->nextScale < job->levelsFull) {
        const uint32_t c = job->nextScale++;
        ImgScale(reinterpret_cast<uint32_t*>(job->work[c]), ImgFile::LevelDims(job->dims, c),
                 reinterpret_cast<const uint32_t*>(job->work[c - 1]), ImgFile::LevelDims(job->dims, c - 1),
                 1.0f);
        return true;
    }
    if (job->nextConvert < job->levelsFull) {
        const uint32_t c = job->nextConvert++;
        ImgConvert(job->bits + c, nullptr, job->format, nullptr, job->work + c, nullptr, GR_FORMAT_ARGB_8888,
                   nullptr, ImgFile::LevelDims(job->dims, c), 1, 0, nullptr);
        return true;
    }
    out->Clear();
    *saved = ImgAtexWrite(job->bits, nullptr, job->format, job->dims, job->levelsFull, out);
    return false;
}

}  // namespace ImgAtexWriteDetail

bool ImgAtexBloat(size_t bytes, const void* data, TArray<uint8_t>* out, ImgAtexBloatJob** state) {
    using namespace ImgAtexWriteDetail;
    ImgAtexBloatJob* job = state ? *state : nullptr;
    if (!job) {
        job = LoadJob(bytes, data);
        if (!job) {
            if (state)
                *state = nullptr;
            return false;
        }
        if (state) {
            *state = job;
            return true;
        }
    }
    bool saved = false;
    if (state) {
        if (StepJob(job, out, &saved))
            return true;
    } else {
        while (StepJob(job, out, &saved)) {
        }
    }
    FreeJob(job);
    if (state)
        *state = nullptr;
    return saved;
}

void ImgAtexBloatCancel(ImgAtexBloatJob** state) {
    ImgAtexWriteDetail::FreeJob(*state);
    *state = nullptr;
}
