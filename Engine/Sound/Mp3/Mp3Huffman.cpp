// Scale factors, Huffman decoding of the spectrum and requantisation.
#include "Base/Os/Os.h"
#include "Engine/Sound/Mp3/Mp3Int.h"
#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t RESERVOIR_BITS_FAST = MP3_RESERVOIR_BYTES * 8;
static_assert(MP3_CODED_SIGN == 1u << 14);

uint32_t ReadOrZero(Mp3Stream* stream, uint32_t bits) {
    return bits ? Mp3ReadResBits(stream, bits) : 0;
}

// Decodes x or y's escape and sign: 15 plus linbits, then a sign bit for a value that is not 0.
uint16_t FinishValue(Mp3Stream* stream, uint32_t value, uint32_t linbits) {
    if (value == 15 && linbits)
        value += Mp3ReadResBits(stream, linbits);
    if (value && Mp3ReadResBits(stream, 1))
        return uint16_t(value | MP3_CODED_SIGN);
    return uint16_t(value);
}

// The reservoir as one bit string followed by zeros, read through a 64-bit window: the same bits
// Mp3ReadResBits gives, without a bounds test per read.
struct BitWindow {
    const uint8_t* bytes;
    uint32_t pos;

    // At least 57 bits from pos, most significant first.
    uint64_t Peek() const {
        const uint32_t at = pos >> 3;
        uint64_t word = 0;
        if (at + 8 <= MP3_RESERVOIR_BYTES) {
            std::memcpy(&word, bytes + at, 8);
            word = __builtin_bswap64(word);
        } else {
            for (uint32_t i = 0; i < 8; ++i)
                word = word << 8 | (at + i < MP3_RESERVOIR_BYTES ? bytes[at + i] : 0u);
        }
        return word << (pos & 7);
    }
};

// Takes count (1..25) bits from the top of *word, counting them in *used.
inline uint32_t TakeBits(uint64_t word, uint32_t* used, uint32_t count) {
    const uint32_t value = uint32_t((word << *used) >> (64 - count));
    *used += count;
    return value;
}

// x or y's escape and sign from the window, as FinishValue reads them.
inline uint32_t FinishFromWord(uint64_t word, uint32_t* used, uint32_t value, uint32_t linbits) {
    if (value == 15 && linbits)
        value += TakeBits(word, used, linbits);
    // The sign bit is there only for a value that is not 0; taken without a branch, as signs
    // follow no pattern.
    const uint32_t nonZero = value != 0;
    const uint32_t sign = uint32_t((word << *used) >> 63) & nonZero;
    *used += nonZero;
    return value | sign << 14;
}

// One Huffman value from the window, walking the tree as Mp3HuffDecodeValue does.
inline uint32_t DecodeFromWord(uint64_t word, uint32_t* used, const Mp3HuffTable* table) {
    const uint32_t peek = uint32_t(word >> 56);
    const uint32_t length = table->lookLength[peek];
    if (length && length <= 8) {
        *used = length;
        return table->lookValue[peek];
    }
    const uint32_t subBits = table->subBits[peek];
    if (subBits) {
        const uint32_t entry = table->sub[table->subStart[peek] + uint32_t((word << 8) >> (64 - subBits))];
        *used = entry >> 8;
        return entry & 0xFF;
    }
    const Mp3HuffNode* tree = table->tree;
    int32_t node = 0;
    uint32_t n = 0;
    while (tree[node].x < 0) {
        const int32_t next = tree[node].child[(word >> (63 - n)) & 1];
        ++n;
        if (!next) {
            *used = n;
            return 0;
        }
        node = next;
    }
    *used = n;
    return uint32_t(tree[node].x) | uint32_t(tree[node].y) << 4;
}

// The big-values and count1 regions read through the bit window. Returns the line count decoded.
uint32_t DecodeRegionsFast(Mp3Stream* stream, const Mp3GranuleInfo& g, const uint32_t* ends, int32_t end,
                           uint16_t* coded) {
    // Positions wrap as Mp3ReadResBits reads them: one at or past the end of the reservoir (a
    // negative one included) reads zeros.
    BitWindow bits{stream->reservoir, uint32_t(stream->reservoirBit)};
    uint32_t line = 0;
    for (uint32_t region = 0; region < 3; ++region) {
        const uint32_t slot = g.table_select[region];
        const Mp3HuffTable* table = s_mp3.huff[slot];
        const uint32_t linbits = s_mp3.linbits[slot];
        if (!table) {
            for (; line < ends[region]; line += 2)
                if (line < 576)
                    coded[line] = coded[line + 1] = 0;
            continue;
        }
        for (; line < ends[region]; line += 2) {
            // A pair takes at most 19 + 2 x (13 + 1) = 47 bits.
            const uint64_t word = bits.pos < RESERVOIR_BITS_FAST ? bits.Peek() : 0;
            uint32_t used = 0;
            const uint32_t xy = DecodeFromWord(word, &used, table);
            const uint32_t x = FinishFromWord(word, &used, xy & 15, linbits);
            const uint32_t y = FinishFromWord(word, &used, xy >> 4, linbits);
            bits.pos += used;
            if (line < 576) {
                coded[line] = uint16_t(x);
                coded[line + 1] = uint16_t(y);
            }
        }
    }
    if (line > 576)
        line = 576;
    const Mp3HuffTable* quad = s_mp3.huff[32 + g.count1table_select];
    while (int32_t(bits.pos) < end && line < 576) {
        const uint64_t word = bits.pos < RESERVOIR_BITS_FAST ? bits.Peek() : 0;
        uint32_t used = 0;
        const uint32_t vwxy = DecodeFromWord(word, &used, quad) & 15;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t bit = (vwxy >> (3 - k)) & 1;
            const uint32_t sign = uint32_t((word << used) >> 63) & bit;
            used += bit;
            coded[line + k] = uint16_t(bit | sign << 14);
        }
        bits.pos += used;
        line += 4;
    }
    return line;
}

}  // namespace

uint32_t Mp3HuffDecodeWord(uint64_t word, uint32_t* used, const Mp3HuffTable* table) {
    return DecodeFromWord(word, used, table);
}

uint32_t Mp3HuffDecodeValue(Mp3Stream* stream, const Mp3HuffTable* table) {
    const uint32_t peek = Mp3PeekResByte(stream);
    const uint32_t length = table->lookLength[peek];
    if (length && length <= 8) {
        stream->reservoirBit += int32_t(length);
        return table->lookValue[peek];
    }
    // Longer codewords: walk the tree one bit at a time. The codes are complete, so every path
    // ends at a leaf within 19 steps; the child test only guards against a broken table.
    const Mp3HuffNode* tree = table->tree;
    int32_t node = 0;
    while (tree[node].x < 0) {
        const int32_t next = tree[node].child[Mp3ReadResBits(stream, 1)];
        if (!next)
            return 0;
        node = next;
    }
    return uint32_t(tree[node].x) | uint32_t(tree[node].y) << 4;
}

void Mp3ReadScaleFactors1(Mp3Stream* stream, uint32_t gr, uint32_t ch) {
    const Mp3GranuleInfo& g = stream->side.gr[gr][ch];
    Mp3ScaleFactors& sf = stream->sf[gr][ch];
    const uint32_t slen1 = MP3_SLEN1[g.scalefac_compress * 2], slen2 = MP3_SLEN1[g.scalefac_compress * 2 + 1];
    if (Mp3IsShort(g)) {
        uint32_t band = 0;
        if (g.mixed_block_flag) {
            for (; band < 8; ++band)
                sf.l[band] = ReadOrZero(stream, slen1);
            band = 3;
        }
        for (; band < 12; ++band)
            for (uint32_t w = 0; w < 3; ++w)
                sf.s[w][band] = ReadOrZero(stream, band < 6 ? slen1 : slen2);
        for (uint32_t w = 0; w < 3; ++w)
            sf.s[w][12] = 0;
        return;
    }
    static const uint8_t groupStart[5] = {0, 6, 11, 16, 21};
    for (uint32_t group = 0; group < 4; ++group) {
        const uint32_t bits = group < 2 ? slen1 : slen2;
        for (uint32_t band = groupStart[group]; band < groupStart[group + 1]; ++band) {
            if (gr == 1 && stream->side.scfsi[ch][group])
                sf.l[band] = stream->sf[0][ch].l[band];
            else
                sf.l[band] = ReadOrZero(stream, bits);
        }
    }
    sf.l[21] = 0;
}

void Mp3ReadScaleFactors2(Mp3Stream* stream, uint32_t gr, uint32_t ch) {
    Mp3GranuleInfo& g = stream->side.gr[gr][ch];
    Mp3ScaleFactors& sf = stream->sf[gr][ch];
    const Mp3Header& h = stream->header;
    const uint32_t intensityChannel = ch == 1 && h.mode == 1 && (h.modeExtension & 1);
    const uint32_t index = intensityChannel * 512 + g.scalefac_compress;
    if (intensityChannel)
        stream->intensityScale = g.scalefac_compress & 1;
    const uint32_t slen = MP3_LSF_SLEN[index];
    const uint32_t row = MP3_LSF_ROW[index] & 15;
    g.preflag = MP3_LSF_ROW[index] >> 4;
    const uint32_t column = Mp3IsShort(g) ? (g.mixed_block_flag ? 2 : 1) : 0;
    const uint8_t* counts = MP3_LSF_NR_OF_SFB + (row * 3 + column) * 4;

    std::memset(&sf, 0, sizeof(sf));
    // Values in transmitted order: long bands first in a mixed block, then (band, window) pairs.
    uint32_t value = 0;
    const uint32_t longValues = column == 0 ? 21 : column == 2 ? 6 : 0;
    const uint32_t firstShortBand = column == 2 ? 3 : 0;
    for (uint32_t group = 0; group < 4; ++group) {
        const uint32_t bits = (slen >> (4 * group)) & 15;
        for (uint32_t i = 0; i < counts[group]; ++i, ++value) {
            const uint32_t v = ReadOrZero(stream, bits);
            if (value < longValues) {
                sf.l[value] = v;
            } else {
                const uint32_t s = value - longValues;
                sf.s[s % 3][firstShortBand + s / 3] = v;
            }
        }
    }
}

int Mp3HuffmanDecode(Mp3Stream* stream, uint32_t gr, uint32_t ch, uint16_t* coded) {
    const Mp3GranuleInfo& g = stream->side.gr[gr][ch];
    const int32_t start = stream->reservoirBit;
    if (stream->header.id)
        Mp3ReadScaleFactors1(stream, gr, ch);
    else
        Mp3ReadScaleFactors2(stream, gr, ch);

    // Big-values region, in three regions with their own tables.
    const uint32_t row = Mp3BandRow(stream);
    const uint16_t* longStart = MP3_SFB_LONG + row * 23;
    const uint32_t n = 2 * g.big_values;
    uint32_t region1, region2;
    if (!g.window_switching_flag) {
        region1 = longStart[g.region0_count + 1];
        const uint32_t r2 = g.region0_count + g.region1_count + 2;
        region2 = r2 < 23 ? longStart[r2] : 576;
    } else {
        // Short blocks: after short band 2 of every window (line 36, or 72 at 8 kHz).
        region1 = (g.block_type == 2 && !g.mixed_block_flag) ? 3 * MP3_SFB_SHORT[row * 14 + 3] : longStart[8];
        region2 = n;
    }
    if (region1 > n)
        region1 = n;
    if (region2 > n)
        region2 = n;
    if (region2 < region1)
        region2 = region1;
    const uint32_t ends[3] = {region1, region2, n};
    const int32_t end = start + int32_t(g.part2_3_length);
    uint32_t line;
    if (s_mp3.lanes) {
        line = DecodeRegionsFast(stream, g, ends, end, coded);
    } else {
        line = 0;
        for (uint32_t region = 0; region < 3; ++region) {
            const uint32_t slot = g.table_select[region];
            const Mp3HuffTable* table = s_mp3.huff[slot];
            const uint32_t linbits = s_mp3.linbits[slot];
            for (; line < ends[region]; line += 2) {
                uint32_t x = 0, y = 0;
                if (table) {
                    const uint32_t xy = Mp3HuffDecodeValue(stream, table);
                    x = FinishValue(stream, xy & 15, linbits);
                    y = FinishValue(stream, xy >> 4, linbits);
                }
                // A big_values above 288 decodes past the spectrum; those values are dropped.
                if (line < 576) {
                    coded[line] = uint16_t(x);
                    coded[line + 1] = uint16_t(y);
                }
            }
        }

        // Count1 region: quadruples up to the end of this channel's part2_3 data.
        if (line > 576)
            line = 576;
        const Mp3HuffTable* quad = s_mp3.huff[32 + g.count1table_select];
        while (stream->reservoirBit < end && line < 576) {
            const uint32_t vwxy = Mp3HuffDecodeValue(stream, quad) & 15;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t bit = (vwxy >> (3 - k)) & 1;
                coded[line + k] = uint16_t(bit && Mp3ReadResBits(stream, 1) ? 1 | MP3_CODED_SIGN : bit);
            }
            line += 4;
        }
    }
    stream->reservoirBit = end;
    if (line > 576)
        line = 576;
    stream->decodedLines[ch] = line;
    stream->zeroLines[ch] = 576 - line;
    std::memset(coded + line, 0, (576 - line) * sizeof(uint16_t));
    return 1;
}

int Mp3Requantize(Mp3Stream* stream, uint32_t gr, uint32_t ch, const uint16_t* coded, float* lines) {
    const Mp3GranuleInfo& g = stream->side.gr[gr][ch];
    const Mp3ScaleFactors& sf = stream->sf[gr][ch];
    const uint32_t row = Mp3BandRow(stream);
    const uint16_t* longStart = MP3_SFB_LONG + row * 23;
    const uint8_t* shortStart = MP3_SFB_SHORT + row * 14;
    const float global = float(std::pow(2.0, (int32_t(g.global_gain) - 210) / 4.0));
    const uint32_t shift = 1 + g.scalefac_scale;
    const uint32_t count = stream->decodedLines[ch];
    const float* pow43 = s_mp3.pow43;

    auto store = [&](uint32_t from, uint32_t to, float gain) {
        if (to > count)
            to = count;
        for (uint32_t j = from; j < to; ++j) {
            const uint32_t v = coded[j];
            const float magnitude = pow43[v & 0x3FFF] * gain;
            // The sign goes on as the float's sign bit, without a branch: signs follow no pattern.
            uint32_t bits;
            std::memcpy(&bits, &magnitude, sizeof(bits));
            bits ^= (v & MP3_CODED_SIGN) << 17;
            std::memcpy(&lines[j], &bits, sizeof(bits));
        }
    };

    uint32_t shortFrom = 576;  // first transmitted line of the short part
    uint32_t firstShortBand = 0;
    if (Mp3IsShort(g)) {
        shortFrom = 0;
        if (g.mixed_block_flag) {
            // The short part starts with short band 3, as in the scale factors.
            firstShortBand = 3;
            shortFrom = Mp3MixedLongLines(row);
        }
    }
    for (uint32_t band = 0; band < 22 && longStart[band] < shortFrom && longStart[band] < count; ++band) {
        const uint32_t k = shift * (sf.l[band] + g.preflag * MP3_PRETAB[band]);
        const uint32_t to = longStart[band + 1] < shortFrom ? longStart[band + 1] : shortFrom;
        store(longStart[band], to, global * s_mp3.gainHalf[k & 255]);
    }
    if (shortFrom < 576) {
        for (uint32_t band = firstShortBand; band < 13; ++band) {
            const uint32_t s = shortStart[band], width = shortStart[band + 1] - s;
            if (3 * s >= count)
                break;
            for (uint32_t w = 0; w < 3; ++w) {
                const uint32_t k = shift * sf.s[w][band];
                const float gain = global * s_mp3.gainTwo[g.subblock_gain[w] & 255] * s_mp3.gainHalf[k & 255];
                store(3 * s + w * width, 3 * s + (w + 1) * width, gain);
            }
        }
    }
    std::memset(lines + count, 0, (576 - count) * sizeof(float));
    return 1;
}
