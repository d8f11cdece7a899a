/*
 * Turns a FrameSpec into the bytes of one frame. For each granule and channel, BuildFrame writes
 * the scale factors and Huffman codewords into a temporary BitWriter, because the side information
 * must state their bit count and stands before them in the frame. Side information and main data
 * therefore grow in two writers and are joined behind the header at the end. The Huffman and scale
 * factor layouts come from the same tables the decoder uses.
 */
#include "Engine/Sound/Mp3/Tests/Mp3TestFrames.h"

#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <cstdlib>
#include <vector>

namespace Mp3Test {

namespace {

struct BitWriter {
    std::vector<uint8_t> bits;  // one entry per bit
    void Put(uint32_t value, uint32_t count) {
        // Highest bit first: Put(5, 4) appends 0, 1, 0, 1. A count of 0 appends nothing, which is
        // how scale factors of width zero disappear.
        for (uint32_t i = count; i-- > 0;)
            bits.push_back(uint8_t(value >> i & 1));
    }
    void Append(const BitWriter& other) { bits.insert(bits.end(), other.bits.begin(), other.bits.end()); }
    std::string Bytes() const {
        // Rounded up to whole bytes with zero bits behind the last one: 9 bits give 2 bytes.
        std::string out((bits.size() + 7) / 8, '\0');
        for (size_t i = 0; i < bits.size(); ++i)
            out[i / 8] = char(uint8_t(out[i / 8]) | bits[i] << (7 - i % 8));
        return out;
    }
};

void PutCodeword(BitWriter& w, uint32_t slot, uint32_t x, uint32_t y) {
    for (const uint8_t* e = MP3_HUFF_DESC + MP3_HUFF_SLOT_DESC[slot]; *e != MP3_HUFF_DESC_END; e += 5) {
        if (e[0] != x || e[1] != y)
            continue;
        const uint32_t length = e[2], tail = e[3] | uint32_t(e[4]) << 8;
        // The record holds just the last 16 bits, first transmitted bit lowest; longer codewords
        // begin with zeros. With length 19, i = 0 to 2 write zeros and i = 3 reads bit 0 of the
        // tail.
        for (uint32_t i = 0; i < length; ++i)
            w.Put(i + 16 < length ? 0 : (tail >> (length > 16 ? i + 16 - length : i)) & 1, 1);
        return;
    }
    std::abort();  // every pair of a table's range has a codeword
}

// Writes what follows the codeword for one value: the excess over 15, then the sign. With 4
// linbits, -20 becomes 0101 and a 1. Zero has no sign bit.
void PutValue(BitWriter& w, int32_t v, uint32_t linbits) {
    const uint32_t magnitude = uint32_t(std::abs(v));
    if (magnitude >= 15 && linbits)
        w.Put(magnitude - 15, linbits);
    if (magnitude)
        w.Put(v < 0, 1);
}

uint32_t ChooseSlot(const GranuleSpec& g) {
    uint32_t largest = 0;
    for (int32_t v : g.values)
        largest = std::max(largest, uint32_t(std::abs(v)));
    if (largest <= 15)
        return 15;
    // The first slot whose linbits reach the largest value: 4 linbits reach 15 + 15 = 30, 13 reach
    // 8206.
    for (uint32_t slot = 24; slot < 32; ++slot)
        if (largest <= 15 + (1u << MP3_HUFF_SLOT_LINBITS[slot]) - 1)
            return slot;
    std::abort();
}

// The block type counts only with window switching on, since BuildFrame writes the field only
// then.
bool IsShort(const GranuleSpec& g) {
    return g.windowSwitching && g.blockType == 2;
}

void PutScaleFactors1(BitWriter& w, const GranuleSpec& g) {
    const uint32_t slen1 = MP3_SLEN1[g.scalefacCompress * 2], slen2 = MP3_SLEN1[g.scalefacCompress * 2 + 1];
    if (IsShort(g)) {
        uint32_t band = 0;
        if (g.mixed) {
            for (; band < 8; ++band)
                w.Put(g.sfLong[band], slen1);
            // Eight long bands stand in for short bands 0 to 2, so a mixed granule has 8 + 9 * 3 =
            // 35 factors and a purely short one 36.
            band = 3;
        }
        for (; band < 12; ++band)
            for (uint32_t win = 0; win < 3; ++win)
                w.Put(g.sfShort[win][band], band < 6 ? slen1 : slen2);
        return;
    }
    for (uint32_t band = 0; band < 21; ++band)
        w.Put(g.sfLong[band], band < 11 ? slen1 : slen2);
}

void PutScaleFactors2(BitWriter& w, const GranuleSpec& g, uint32_t intensityChannel) {
    const uint32_t index = intensityChannel * 512 + g.scalefacCompress;
    const uint32_t slen = MP3_LSF_SLEN[index], row = MP3_LSF_ROW[index] & 15;
    const uint32_t column = IsShort(g) ? (g.mixed ? 2 : 1) : 0;
    const uint32_t longValues = column == 0 ? 21 : column == 2 ? 6 : 0;
    const uint32_t firstShort = column == 2 ? 3 : 0;
    uint32_t value = 0;
    for (uint32_t group = 0; group < 4; ++group) {
        const uint32_t bits = slen >> (4 * group) & 15;
        for (uint32_t i = 0; i < MP3_LSF_NR_OF_SFB[(row * 3 + column) * 4 + group]; ++i, ++value) {
            // Wraps for the long values, where it is not used. In a mixed granule value 10 gives s
            // = 4: window 1, short band 3 + 1 = 4.
            const uint32_t s = value - longValues;
            w.Put(value < longValues ? g.sfLong[value] : g.sfShort[s % 3][firstShort + s / 3], bits);
        }
    }
}

}  // namespace

std::string BuildFrame(const FrameSpec& spec) {
    const uint32_t channels = Channels(spec), granules = Granules(spec);
    const uint32_t rateRow = spec.id ? 0 : spec.mpeg25 ? 2 : 1;
    const uint32_t rate = MP3_SAMPLE_RATE[rateRow * 3 + spec.sampleRateIndex];
    const uint32_t bitrate = MP3_BITRATE_KBPS[spec.id * 15 + spec.bitrateIndex] * 1000u;
    // The fraction is dropped and the header's padding bit stays 0: 128 kbit/s at 44100 Hz gives
    // 417 bytes.
    const uint32_t frameBytes = bitrate * (spec.id ? 144 : 72) / rate;
    const uint32_t sideBytes = spec.id ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    const uint32_t headerBytes = spec.crc ? 6 : 4;

    BitWriter side, main;
    side.Put(0, spec.id ? 9 : 8);  // main_data_begin
    side.Put(0, spec.id ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
    if (spec.id)
        side.Put(0, 4 * channels);  // scfsi
    for (uint32_t gr = 0; gr < granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const GranuleSpec& g = spec.gr[gr][ch];
            BitWriter data;
            if (spec.id)
                PutScaleFactors1(data, g);
            else
                PutScaleFactors2(data, g, ch == 1 && spec.mode == 1 && (spec.modeExtension & 1));
            uint32_t last = 0;
            for (uint32_t j = 0; j < 576; ++j)
                if (g.values[j])
                    last = j;
            const uint32_t bigValues = last / 2 + 1;
            const uint32_t slot = ChooseSlot(g);
            for (uint32_t j = 0; j < 2 * bigValues; j += 2) {
                const int32_t x = g.values[j], y = g.values[j + 1];
                PutCodeword(data, slot, std::min(15, std::abs(x)), std::min(15, std::abs(y)));
                PutValue(data, x, MP3_HUFF_SLOT_LINBITS[slot]);
                PutValue(data, y, MP3_HUFF_SLOT_LINBITS[slot]);
            }
            side.Put(uint32_t(data.bits.size()), 12);
            side.Put(bigValues, 9);
            side.Put(g.globalGain, 8);
            side.Put(g.scalefacCompress, spec.id ? 4 : 9);
            side.Put(g.windowSwitching, 1);
            if (g.windowSwitching) {
                // Both branches write 22 bits, so the side information has the same size for every
                // block type.
                side.Put(g.blockType, 2);
                side.Put(g.mixed, 1);
                side.Put(slot, 5);
                side.Put(slot, 5);
                for (uint32_t w = 0; w < 3; ++w)
                    side.Put(g.subblockGain[w], 3);
            } else {
                side.Put(slot, 5);
                side.Put(slot, 5);
                side.Put(slot, 5);
                // All three regions use the same slot, so where these counts put the region
                // borders does not change the decoding.
                side.Put(7, 4);
                side.Put(7, 3);
            }
            if (spec.id)
                side.Put(g.preflag, 1);
            side.Put(g.scalefacScale, 1);
            side.Put(0, 1);  // count1table_select
            // Joined bit by bit, with no byte alignment between granules or channels.
            main.Append(data);
        }
    }

    std::string frame;
    frame += char(0xFF);
    const uint32_t versionBits = spec.id ? 3 : spec.mpeg25 ? 0 : 2;
    frame += char(0xE0 | versionBits << 3 | 1 << 1 | (spec.crc ? 0 : 1));
    frame += char(spec.bitrateIndex << 4 | spec.sampleRateIndex << 2);
    frame += char(spec.mode << 6 | spec.modeExtension << 4);
    if (spec.crc)
        frame += std::string("\x12\x34", 2);  // never checked
    frame += side.Bytes();
    const std::string mainBytes = main.Bytes();
    // Checked before the resize below, which can then only pad and never cut main data off.
    if (headerBytes + sideBytes + mainBytes.size() > frameBytes)
        return {};
    frame += mainBytes;
    frame.resize(frameBytes, '\0');
    return frame;
}

}  // namespace Mp3Test
