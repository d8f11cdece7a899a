/*
 * Turns a terrain chunk's vertex intensities, tile mask and shadow samples into a compressed light
 * map. TrnLightCompute walks the 32 x 32 cells, blacks out the masked ones and hands the others to
 * TrnLightCellCompute, which writes a byte of light per texel into the caller's scratch buffer.
 * TrnLightEncode packs that buffer into blocks through TrnLightEncodeAlpha, halving it in place
 * for each lower level. The two stages share only the scratch buffer, so all cell rows must be
 * computed before encoding, and computed again before the next encoding.
 */
#include "Engine/Map/Terrain/TrnTexLight.h"

#include "Base/Os/Assert.h"
#include "Engine/Gr/GrImage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstring>

namespace {

constexpr uint32_t SHADOW_VALUE = 0;
constexpr uint32_t WEIGHTS[3] = {1, 2, 1};

// A shadow sample relative to the cell's first sample; x and y may reach into the neighbours.
uint32_t Sample(const uint8_t* cell, int32_t x, int32_t y) {
    // Rounds towards minus infinity, which plain division would not do: x = -1 gives byte -1 and
    // its last bit, the nearest sample of the cell to the left, where -1 / 8 would give byte 0.
    const int32_t byteX = x >= 0 ? x / 8 : -((7 - x) / 8);
    const uint8_t b = cell[y * int32_t(TRN_SHADOW_STRIDE) + byteX];
    return (b >> (7 - uint32_t(x - byteX * 8))) & 1;
}

uint32_t GroupCount(const uint8_t* cell, int32_t x0, int32_t y0, int32_t size) {
    uint32_t c = 0;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            c += Sample(cell, x0 + x, y0 + y);
    return c;
}

// Each triangle is a plane through its three corners, with n / 2 added to round before the shift
// by log2 n. On the diagonal i + j = n both forms come to i10 * i + i01 * (n - i), so the
// triangles meet without a step. With n = 8, i00 = 100 and i10 = 180, texel (3, 0) is (800 + 4 +
// 240) >> 3 = 130.
uint32_t Interpolate(const TrnLightCell& c, int32_t n, uint32_t shift, int32_t i, int32_t j) {
    const int32_t i00 = int32_t(c.i00), i10 = int32_t(c.i10), i01 = int32_t(c.i01), i11 = int32_t(c.i11);
    if (i + j <= n)
        return uint32_t((i00 * n + n / 2 + (i10 - i00) * i + (i01 - i00) * j) >> shift);
    return uint32_t((i11 * n + n / 2 - (i11 - i01) * (n - i) - (i11 - i10) * (n - j)) >> shift);
}

// The cell's shadow rows [first, first + count) as 24 bits each: sample x (-8 .. 15, relative to the
// cell's first sample) at bit 15 - x, so one shift reads any sample the filters reach.
void ShadowRows(const uint8_t* cell, int32_t first, int32_t count, bool neighbours, uint32_t* rows) {
    for (int32_t r = 0; r < count; ++r) {
        const uint8_t* p = cell + (first + r) * int32_t(TRN_SHADOW_STRIDE);
        // Without neighbours the bytes on either side are not read and their bits stay 0, which
        // lets the coarsest level count whole rows.
        rows[r] = neighbours ? uint32_t(p[-1]) << 16 | uint32_t(p[0]) << 8 | p[1] : uint32_t(p[0]) << 8;
    }
}

uint32_t RowBit(uint32_t row, int32_t x) {
    return (row >> (15 - x)) & 1;
}

}  // namespace

// The filters of every level read each shadow sample once into a row of bits and sum the rows
// before weighting them; the sums, and so the texels, are those of the per-texel form below.
void TrnLightCellCompute(const TrnLightCell& c) {
    ASSERT(c.level < TRN_LIGHT_LEVELS);
    const int32_t n = int32_t(8u >> c.level);
    const uint32_t shift = 3 - c.level;
    uint32_t rows[12];
    uint32_t counts[64];
    // The total weight of a texel's filter, and so its count when everything under the filter is
    // in shadow: 64 for n = 4 and n = 1, 16 otherwise.
    uint32_t full = 64;
    switch (n) {
        case 8: {
            // Rows -1 .. 8: each row's 1-2-1 sums across, then 1-2-1 down.
            full = 16;
            ShadowRows(c.shadow, -1, 10, true, rows);
            uint32_t any = 0;
            // The mask keeps bits 16 to 7, samples -1 to 8, which is as far as this filter
            // reaches; shadow further out does not defeat the shortcut.
            for (uint32_t r = 0; r < 10; ++r)
                any |= rows[r] & 0x1FF80u;
            if (!any) {
                memset(counts, 0, sizeof(counts));
                break;
            }
            uint32_t across[10][8];
            for (uint32_t r = 0; r < 10; ++r)
                for (int32_t i = 0; i < 8; ++i)
                    across[r][i] = RowBit(rows[r], i - 1) + 2 * RowBit(rows[r], i) + RowBit(rows[r], i + 1);
            // across[r] holds row r - 1, so texel row j sums rows j - 1, j and j + 1. A single
            // shadowed sample at (3, 3) gives that texel a count of 4, its direct neighbours 2 and
            // the diagonal ones 1.
            for (uint32_t j = 0; j < 8; ++j)
                for (uint32_t i = 0; i < 8; ++i)
                    counts[j * 8 + i] = across[j][i] + 2 * across[j + 1][i] + across[j + 2][i];
            break;
        }
        case 4: {
            // Rows -2 .. 9 in 2 x 2 groups -1 .. 4 each way, then 1-2-1 both ways.
            ShadowRows(c.shadow, -2, 12, true, rows);
            uint32_t groups[6][6];
            for (uint32_t gy = 0; gy < 6; ++gy)
                for (int32_t gx = 0; gx < 6; ++gx) {
                    const int32_t x = 2 * (gx - 1);
                    groups[gy][gx] = RowBit(rows[2 * gy], x) + RowBit(rows[2 * gy], x + 1) +
                                     RowBit(rows[2 * gy + 1], x) + RowBit(rows[2 * gy + 1], x + 1);
                }
            // The texel's own group is [j + 1][i + 1], the middle of the 3 x 3 summed here; four
            // samples a group times a weight of 16 make the full 64.
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i) {
                    uint32_t count = 0;
                    for (uint32_t dy = 0; dy < 3; ++dy)
                        for (uint32_t dx = 0; dx < 3; ++dx)
                            count += WEIGHTS[dx] * WEIGHTS[dy] * groups[j + dy][i + dx];
                    counts[j * 4 + i] = count;
                }
            break;
        }
        case 2:
            full = 16;
            ShadowRows(c.shadow, 0, 8, false, rows);
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t i = 0; i < 2; ++i) {
                    uint32_t count = 0;
                    // A shift by 12 brings samples 0 to 3 into the low four bits, a shift by 8
                    // samples 4 to 7.
                    for (uint32_t y = 0; y < 4; ++y)
                        count += uint32_t(__builtin_popcount((rows[4 * j + y] >> (12 - 4 * i)) & 0xFu));
                    counts[j * 2 + i] = count;
                }
            break;
        default: {
            ShadowRows(c.shadow, 0, 8, false, rows);
            uint32_t count = 0;
            for (uint32_t y = 0; y < 8; ++y)
                count += uint32_t(__builtin_popcount(rows[y]));
            counts[0] = count;
            break;
        }
    }
    // Each row in two runs, one per triangle (the upper-left one reaches the diagonal), so that
    // neither asks which triangle a texel lies in.
    const uint32_t down = full == 16 ? 4 : 6;
    const int32_t i00 = int32_t(c.i00), i10 = int32_t(c.i10), i01 = int32_t(c.i01), i11 = int32_t(c.i11);
    for (int32_t j = 0; j < n; ++j) {
        uint8_t* out = c.out + uint32_t(j) * c.stride;
        const uint32_t* rowCounts = counts + j * n;
        // The first triangle holds i <= n - j, so its run ends at n - j + 1, cut off at the row's
        // end. For n = 8, rows 0 and 1 lie wholly in it, while row 2 has 7 texels in it and 1 in
        // the other.
        const int32_t split = n - j + 1 < n ? n - j + 1 : n;
        const int32_t upper = i00 * n + n / 2 + (i01 - i00) * j;
        for (int32_t i = 0; i < split; ++i) {
            const uint32_t t = uint32_t((upper + (i10 - i00) * i) >> shift);
            // The count cannot exceed full, so light is scaled down and still fits a byte: t = 200
            // with a count of 4 out of 16 gives 12 * 200 >> 4 = 150.
            out[i] = uint8_t((SHADOW_VALUE * rowCounts[i] + (full - rowCounts[i]) * t) >> down);
        }
        const int32_t lower = i11 * n + n / 2 - (i11 - i10) * (n - j);
        for (int32_t i = split; i < n; ++i) {
            const uint32_t t = uint32_t((lower - (i11 - i01) * (n - i)) >> shift);
            out[i] = uint8_t((SHADOW_VALUE * rowCounts[i] + (full - rowCounts[i]) * t) >> down);
        }
    }
}

namespace TrnTexLightDetail {

// Picks the triangle and walks the filter anew for every texel. A change to a filter or to the
// rounding has to be made in both functions for them to keep agreeing.
void PlainLightCellCompute(const TrnLightCell& c) {
    ASSERT(c.level < TRN_LIGHT_LEVELS);
    const int32_t n = int32_t(8u >> c.level);
    const uint32_t shift = 3 - c.level;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t t = Interpolate(c, n, shift, i, j);
            uint32_t count = 0, full = 16;
            switch (n) {
                case 8:
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx)
                            count += WEIGHTS[dx + 1] * WEIGHTS[dy + 1] * Sample(c.shadow, i + dx, j + dy);
                    break;
                case 4:
                    full = 64;
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx)
                            count += WEIGHTS[dx + 1] * WEIGHTS[dy + 1] *
                                     GroupCount(c.shadow, (i + dx) * 2, (j + dy) * 2, 2);
                    break;
                case 2:
                    count = GroupCount(c.shadow, i * 4, j * 4, 4);
                    break;
                default:
                    full = 64;
                    count = GroupCount(c.shadow, 0, 0, 8);
                    break;
            }
            c.out[uint32_t(j) * c.stride + uint32_t(i)] =
                uint8_t((SHADOW_VALUE * count + (full - count) * t) >> (full == 16 ? 4 : 6));
        }
    }
}

}  // namespace TrnTexLightDetail

// Writes only the cell rows asked for, so a chunk can be filled in several calls; rows past 31 are
// ignored.
void TrnLightCompute(uint8_t* scratch, uint32_t level, uint32_t row0, uint32_t rows, const uint8_t* corners,
                     const uint8_t* tileMask, const uint8_t* shadow) {
    const uint32_t n = 8u >> level, stride = 256u >> level;
    for (uint32_t cy = row0; cy < row0 + rows && cy < 32; ++cy) {
        for (uint32_t cx = 0; cx < 32; ++cx) {
            uint8_t* out = scratch + cy * n * stride + cx * n;
            const uint32_t bit = cy * 32 + cx;
            if ((tileMask[bit / 8] >> (7 - bit % 8)) & 1) {
                for (uint32_t y = 0; y < n; ++y)
                    std::memset(out + y * stride, int(SHADOW_VALUE), n);
                continue;
            }
            // Vertex rows are 33 long, one more than the cells, so v[33] and v[34] are the two
            // corners below and adjoining cells share theirs.
            const uint8_t* v = corners + cy * 33 + cx;
            // The image has a one-cell border: the cell's samples start one cell in and down.
            const uint8_t* cellShadow = shadow + (cy + 1) * 8 * TRN_SHADOW_STRIDE + (cx + 1);
            TrnLightCellCompute({v[0], v[1], v[33], v[34], level, cellShadow, out, stride});
        }
    }
}

namespace {

// 458752 / range (7 steps in 16-bit fixed point) for every range a block can have; nothing for a
// flat block. A table, since a division per block cost more than the rest of its encoding.
constexpr std::array<uint32_t, 256> MakeAlphaSteps() {
    std::array<uint32_t, 256> steps{};
    // Entry 0 stays 0, which puts all texels of a flat block at position 0. The quotient is
    // rounded down, so step times range is at most 7 x 65536 and a rounded position cannot pass 7.
    for (uint32_t range = 1; range < 256; ++range)
        steps[range] = 458752u / range;
    return steps;
}
constexpr std::array<uint32_t, 256> s_alphaStep = MakeAlphaSteps();

}  // namespace

// The lowest light gives the first and larger alpha, which selects the DXT5 mode with six values
// between the ends; a flat block has equal ends and uses only code 0, the first end in either
// mode. With lo = 40 and hi = 110 the ends are 215 and 145. A texel of 60 gets position (6553 * 20
// + 32768) >> 16 = 2, code 3, which decodes to (5 * 215 + 2 * 145) / 7 = 195, or 255 - 60.
void TrnLightEncodeAlpha(const uint8_t texels[16], uint8_t block[8]) {
    static const uint8_t INDEX[8] = {0, 2, 3, 4, 5, 6, 7, 1};
#if defined(__SSE2__)
    // All sixteen at once: the ends by byte minimum and maximum, each position
    // (step * (t - lo) + 32768) >> 16 from the step's whole and fractional 16-bit halves, the
    // rounding carried by the low product's top bit.
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels));
    // Each fold halves the bytes that matter. The zeros shifted in spoil only upper bytes, and
    // just the lowest byte is read at the end.
    __m128i lo8 = _mm_min_epu8(t, _mm_srli_si128(t, 8));
    lo8 = _mm_min_epu8(lo8, _mm_srli_si128(lo8, 4));
    lo8 = _mm_min_epu8(lo8, _mm_srli_si128(lo8, 2));
    lo8 = _mm_min_epu8(lo8, _mm_srli_si128(lo8, 1));
    __m128i hi8 = _mm_max_epu8(t, _mm_srli_si128(t, 8));
    hi8 = _mm_max_epu8(hi8, _mm_srli_si128(hi8, 4));
    hi8 = _mm_max_epu8(hi8, _mm_srli_si128(hi8, 2));
    hi8 = _mm_max_epu8(hi8, _mm_srli_si128(hi8, 1));
    const uint32_t lo = uint32_t(_mm_cvtsi128_si32(lo8)) & 0xFF, hi = uint32_t(_mm_cvtsi128_si32(hi8)) & 0xFF;
    block[0] = uint8_t(255 - lo);
    block[1] = uint8_t(255 - hi);
    const uint32_t v = s_alphaStep[hi - lo];
    const __m128i d = _mm_subs_epu8(t, _mm_set1_epi8(char(lo)));
    const __m128i zero = _mm_setzero_si128();
    // For small ranges the step does not fit a 16-bit lane, hence the two halves. The fractional
    // one can pass 32767, so its high product must be the unsigned one.
    const __m128i whole = _mm_set1_epi16(short(v >> 16)), part = _mm_set1_epi16(short(v & 0xFFFF));
    uint8_t positions[16];
    auto half = [&](__m128i d16) {
        const __m128i low = _mm_mullo_epi16(d16, part);
        return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, whole), _mm_mulhi_epu16(d16, part)),
                             _mm_srli_epi16(low, 15));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(positions),
                     _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero))));
    uint64_t bits = 0;
    for (uint32_t k = 0; k < 16; ++k)
        bits |= uint64_t(INDEX[positions[k]]) << (3 * k);
#else
    uint32_t lo = 255, hi = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        lo = texels[k] < lo ? texels[k] : lo;
        hi = texels[k] > hi ? texels[k] : hi;
    }
    block[0] = uint8_t(255 - lo);
    block[1] = uint8_t(255 - hi);
    const uint32_t v = s_alphaStep[hi - lo];
    uint64_t bits = 0;
    for (uint32_t k = 0; k < 16; ++k)
        bits |= uint64_t(INDEX[(v * (texels[k] - lo) + 32768) >> 16]) << (3 * k);
#endif
    // The sixteen 3-bit codes fill 48 bits, texel 0 lowest, and go out lowest byte first.
    for (uint32_t b = 0; b < 6; ++b)
        block[2 + b] = uint8_t(bits >> (8 * b));
}

uint8_t** TrnLightEncode(uint8_t* scratch, uint32_t level, uint32_t shadowColor) {
    const uint32_t size = 256u >> level, stride = size;
    uint8_t** image = GrImageAlloc(GR_FORMAT_DXT5, {size, size}, 0, nullptr);
    const uint32_t levels = GrImageCalcLevels({size, size});
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t texels = size >> l, blocks = texels >= 4 ? texels / 4 : 1;
        uint8_t* out = image[l];
        for (uint32_t by = 0; by < blocks; ++by) {
            for (uint32_t bx = 0; bx < blocks; ++bx, out += 16) {
                // A copy, because the averages written below can overwrite this same block in the
                // scratch buffer before it is encoded.
                uint8_t t[16];
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x)
                        t[y * 4 + x] = scratch[(by * 4 + y) * stride + bx * 4 + x];
                // The next level's texels of this block's quarters go in place: each is written
                // behind every texel the walk still has to read.
                if (texels > 1)
                    for (uint32_t q = 0; q < 4; ++q) {
                        const uint32_t qx = q & 1, qy = q >> 1;
                        const uint32_t sum = t[qy * 8 + qx * 2] + t[qy * 8 + qx * 2 + 1] +
                                             t[qy * 8 + 4 + qx * 2] + t[qy * 8 + 4 + qx * 2 + 1];
                        scratch[(by * 2 + qy) * stride + bx * 2 + qx] = uint8_t(sum >> 2);
                    }
                TrnLightEncodeAlpha(t, out);
                // These four bytes are the two end colours; with index 0 for all sixteen texels
                // only the first one shows.
                std::memcpy(out + 8, &shadowColor, 4);
                std::memset(out + 12, 0, 4);
            }
        }
    }
    return image;
}
