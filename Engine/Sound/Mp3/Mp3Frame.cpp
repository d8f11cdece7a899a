// Frame sync, header and side information, and the main-data reservoir.
#include "Base/Os/Os.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/Mp3/Mp3Int.h"
#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <cstring>

namespace {

// Turns source bytes into decoded frames in two steps that must run in this order. Mp3SyncFrame
// scans for a header that fits the stream and goes straight on to Mp3ReadSideInfo, which unpacks
// the granule parameters and works out how many main-data bytes follow. Mp3DecodeFrame then
// appends those bytes to the reservoir, steps back by main_data_begin and takes each granule
// through Huffman decoding, requantisation, stereo and synthesis. The steps share the stream
// record, where streamPos is advanced by hand beside the reads.
constexpr uint32_t RESERVOIR_BITS = MP3_RESERVOIR_BYTES * 8;
// The reservoir makes room before it would fill up past this, keeping the upper half.
constexpr uint32_t RESERVOIR_HIGH = MP3_RESERVOIR_BYTES - 4;
// The 9-bit main_data_begin reaches back at most 511 bytes, so half the reservoir is ample
// history.
constexpr uint32_t RESERVOIR_KEEP = MP3_RESERVOIR_BYTES / 2;

uint32_t SampleRate(uint32_t mpeg25, uint32_t id, uint32_t index) {
    // MPEG-1, MPEG-2, MPEG-2.5; the reserved version code (MPEG-2.5 flag with ID 1) plays as MPEG-1.
    const uint32_t row = id ? 0 : mpeg25 ? 2 : 1;
    return MP3_SAMPLE_RATE[row * 3 + index];
}

}  // namespace

uint32_t Mp3ReadBits(const uint8_t* bytes, uint32_t* pos, uint32_t count) {
    const uint32_t value = Mp3ReadBitsRaw(bytes, *pos, count);
    *pos += count;
    return value;
}

// The position advances even when the read yields zeros, so bit counts stay in step with the coded
// data.
uint32_t Mp3ReadResBits(Mp3Stream* stream, uint32_t count) {
    const uint32_t pos = uint32_t(stream->reservoirBit);
    stream->reservoirBit += int32_t(count);
    // Negative positions wrap to large ones and read as zero too.
    if (pos >= RESERVOIR_BITS)
        return 0;
    return Mp3ReadBitsRaw(stream->reservoir, pos, count);
}

uint32_t Mp3PeekResByte(const Mp3Stream* stream) {
    const uint32_t pos = uint32_t(stream->reservoirBit);
    if (pos >= RESERVOIR_BITS)
        return 0;
    const uint8_t* p = stream->reservoir + (pos >> 3);
    // At position 11 this joins the low 5 bits of byte 1 to the top 3 of byte 2. At the last
    // reservoir byte, p[1] comes from the padding.
    return ((uint32_t(p[0]) << 8 | p[1]) >> (8 - (pos & 7))) & 0xFF;
}

uint32_t Mp3BandRow(const Mp3Stream* stream) {
    // MPEG-2.5 has band tables of its own; the MPEG-2 ones put the scale factors on wrong lines.
    const Mp3Header& h = stream->header;
    // MPEG-2 uses rows 0 to 2, MPEG-1 rows 3 to 5 and MPEG-2.5 rows 6 to 8.
    return (h.mpeg25 && !h.id ? 6 : h.id * 3) + h.sampleRateIndex;
}

uint32_t Mp3MixedLongLines(uint32_t row) {
    return 3u * MP3_SFB_SHORT[row * 14 + 3];
}

int Mp3SyncFrame(Mp3Stream* stream, int32_t position) {
    stream->pcmProduced = 0;
    if (position != -1)
        stream->streamPos = uint32_t(position);
    const uint32_t start = stream->streamPos;
    uint32_t window = 0;
    Mp3Header& h = stream->header;
    for (;;) {
        if (stream->streamPos - start > MP3_SYNC_SCAN_LIMIT)
            return 0;
        uint8_t byte;
        if (!Mp3ReadSource(stream, &byte, 1, position))
            return 0;
        // Only the first read may move the source; repeating the position would fetch the same
        // byte again.
        position = -1;
        ++stream->streamPos;
        // The oldest byte sinks to the bottom: FF FB 90 00 gives 0x0090FBFF. As the window starts
        // at zero, the sync test cannot pass before four bytes are in. A rejected candidate leaves
        // its bytes here, so a header overlapping it is still found.
        window = window >> 8 | uint32_t(byte) << 24;
        if ((window & 0xE0FF) != 0xE0FF)
            continue;

        // The four bytes of the window, oldest first, are a candidate header.
        for (uint32_t i = 0; i < 4; ++i)
            stream->headerBuf[i] = uint8_t(window >> (8 * i));
        uint32_t bit = 11;
        const uint8_t* b = stream->headerBuf;
        // The bit is clear for MPEG-2.5, hence the inversion.
        h.mpeg25 = 1 - Mp3ReadBits(b, &bit, 1);
        h.id = Mp3ReadBits(b, &bit, 1);
        h.layer = Mp3ReadBits(b, &bit, 2);
        h.protection = Mp3ReadBits(b, &bit, 1);
        h.bitrateIndex = Mp3ReadBits(b, &bit, 4);
        h.sampleRateIndex = Mp3ReadBits(b, &bit, 2);
        h.padding = Mp3ReadBits(b, &bit, 1);
        h.privateBit = Mp3ReadBits(b, &bit, 1);
        h.mode = Mp3ReadBits(b, &bit, 2);
        h.modeExtension = Mp3ReadBits(b, &bit, 2);
        h.copyright = Mp3ReadBits(b, &bit, 1);
        h.original = Mp3ReadBits(b, &bit, 1);
        h.emphasis = Mp3ReadBits(b, &bit, 2);
        stream->headerBit = bit;

        // Layer code 1 means Layer III. Indices 15 and 3 are reserved and would run into the next
        // row of the rate tables.
        if (h.bitrateIndex == 15 || h.sampleRateIndex == 3 || h.layer != 1)
            continue;
        // Free format carries no frame length to find the next frame by; such frames are refused.
        if (h.bitrateIndex == 0) {
            if (!stream->freeFormatLogged) {
                stream->freeFormatLogged = 1;
                LogMsg(LOG_ERROR, "Mp3SyncFrame: free-format frame at byte %u skipped",
                       stream->streamPos - 4);
            }
            continue;
        }
        const uint32_t channels = h.mode == 3 ? 1 : 2;
        Mp3RefHeader& ref = stream->ref;
        // The first accepted header fixes the stream's format. Later ones are compared by channel
        // count, not mode, so a change between stereo and joint stereo passes.
        if (!ref.present) {
            ref.present = 1;
            ref.id = h.id;
            ref.mpeg25 = h.mpeg25;
            ref.layer = h.layer;
            ref.protection = h.protection;
            ref.sampleRateIndex = h.sampleRateIndex;
            ref.mode = h.mode;
            ref.copyright = h.copyright;
            ref.original = h.original;
            ref.channels = channels;
        } else if (h.id != ref.id || h.mpeg25 != ref.mpeg25 || h.sampleRateIndex != ref.sampleRateIndex ||
                   channels != ref.channels) {
            // Another version, rate or channel count belongs to another stream; the output format
            // of this one cannot change.
            continue;
        }
        break;
    }

    stream->headerLen = 4;
    if (!h.protection) {
        // The CRC is skipped, not checked.
        if (Mp3ReadSource(stream, stream->headerBuf + 4, 2, -1) != 2)
            return 0;
        stream->streamPos += 2;
        stream->headerBit += 16;
        stream->headerLen = 6;
    }
    return Mp3ReadSideInfo(stream);
}

int Mp3ReadSideInfo(Mp3Stream* stream) {
    const Mp3Header& h = stream->header;
    const uint32_t mono = h.mode == 3;
    stream->sideInfoLen = h.id ? (mono ? 17 : 32) : (mono ? 9 : 17);
    uint8_t* b = stream->headerBuf;
    if (Mp3ReadSource(stream, b + stream->headerLen, stream->sideInfoLen, -1) != stream->sideInfoLen)
        return 0;
    // Header, CRC and side information together take at most 6 + 32 = 38 bytes of headerBuf.
    stream->streamPos += stream->sideInfoLen;
    stream->channels = mono ? 1 : 2;
    stream->granules = h.id ? 2 : 1;

    Mp3SideInfo& side = stream->side;
    uint32_t bit = stream->headerBit;
    side.main_data_begin = Mp3ReadBits(b, &bit, h.id ? 9 : 8);
    bit += h.id ? (mono ? 5 : 3) : (mono ? 1 : 2);
    if (h.id)
        for (uint32_t ch = 0; ch < stream->channels; ++ch)
            for (uint32_t band = 0; band < 4; ++band)
                side.scfsi[ch][band] = Mp3ReadBits(b, &bit, 1);
    for (uint32_t gr = 0; gr < stream->granules; ++gr) {
        for (uint32_t ch = 0; ch < stream->channels; ++ch) {
            Mp3GranuleInfo& g = side.gr[gr][ch];
            g.part2_3_length = Mp3ReadBits(b, &bit, 12);
            g.big_values = Mp3ReadBits(b, &bit, 9);
            g.global_gain = Mp3ReadBits(b, &bit, 8);
            g.scalefac_compress = Mp3ReadBits(b, &bit, h.id ? 4 : 9);
            g.window_switching_flag = Mp3ReadBits(b, &bit, 1);
            // Both branches consume 22 bits, so the fields after them line up. Region counts are
            // not sent with window switching; they keep old values, which Mp3HuffmanDecode does
            // not read in that case.
            if (g.window_switching_flag) {
                g.block_type = Mp3ReadBits(b, &bit, 2);
                g.mixed_block_flag = Mp3ReadBits(b, &bit, 1);
                g.table_select[0] = Mp3ReadBits(b, &bit, 5);
                g.table_select[1] = Mp3ReadBits(b, &bit, 5);
                g.table_select[2] = 0;
                for (uint32_t w = 0; w < 3; ++w)
                    g.subblock_gain[w] = Mp3ReadBits(b, &bit, 3);
            } else {
                g.block_type = 0;
                g.mixed_block_flag = 0;
                for (uint32_t r = 0; r < 3; ++r)
                    g.table_select[r] = Mp3ReadBits(b, &bit, 5);
                g.region0_count = Mp3ReadBits(b, &bit, 4);
                g.region1_count = Mp3ReadBits(b, &bit, 3);
            }
            // For MPEG-2 and 2.5, Mp3ReadScaleFactors2 derives preflag from scalefac_compress
            // instead.
            if (h.id)
                g.preflag = Mp3ReadBits(b, &bit, 1);
            g.scalefac_scale = Mp3ReadBits(b, &bit, 1);
            g.count1table_select = Mp3ReadBits(b, &bit, 1);
        }
    }

    stream->bitrate = uint32_t(MP3_BITRATE_KBPS[h.id * 15 + h.bitrateIndex]) * 1000;
    stream->sampleRate = SampleRate(h.mpeg25, h.id, h.sampleRateIndex);
    // The division rounds down: 128000 * 144 / 44100 gives 417, and the padding bit makes up the
    // occasional missing byte.
    stream->frameLength = stream->bitrate * (h.id ? 144 : 72) / stream->sampleRate;
    // Signed, so a frame shorter than its own headers gives 0 instead of a huge count. For 417
    // bytes without padding or CRC in MPEG-1 stereo, 417 - 36 leaves 381.
    const int32_t mainBytes =
        int32_t(h.padding + stream->frameLength) - int32_t(stream->headerLen + stream->sideInfoLen);
    stream->mainDataBytes = mainBytes > 0 ? uint32_t(mainBytes) : 0;
    return 1;
}

int Mp3DecodeFrame(Mp3Stream* stream) {
    const uint32_t n = stream->mainDataBytes;
    // A frame is at most about 1441 bytes, so the fill here is well above RESERVOIR_KEEP and the
    // subtraction cannot wrap.
    if (stream->reservoirFill + n >= RESERVOIR_HIGH) {
        std::memmove(stream->reservoir, stream->reservoir + RESERVOIR_KEEP, RESERVOIR_KEEP);
        stream->reservoirFill -= RESERVOIR_KEEP;
        stream->reservoirBit -= int32_t(RESERVOIR_KEEP * 8);
    }
    uint8_t* dest = stream->reservoir + stream->reservoirFill;
    const uint32_t got = Mp3ReadSource(stream, dest, n, -1);
    // A source that ends inside the frame is padded with zeros, so no stale reservoir bytes are
    // decoded.
    std::memset(dest + got, 0, n - got);
    stream->streamPos += n;
    const uint32_t oldFill = stream->reservoirFill;
    stream->reservoirFill += n;
    // With 1000 bytes held before this frame and main_data_begin 200, decoding starts at byte 800,
    // bit 6400.
    stream->reservoirBit = (int32_t(oldFill) - int32_t(stream->side.main_data_begin)) * 8;
    // The frame needs bytes from before the reservoir's start, as after a jump into the stream. It
    // yields no PCM, but its own bytes stay for the frames that follow.
    if (stream->reservoirBit < 0)
        return 0;

    float lines[2][576];
    float ordered[2][576];
    uint16_t coded[2][MP3_CODED_VALUES];
    for (uint32_t gr = 0; gr < stream->granules; ++gr) {
        for (uint32_t ch = 0; ch < stream->channels; ++ch) {
            // Leaves reservoirBit at the end of this channel's part2_3 data, where the next
            // channel or granule begins, so this order must hold.
            Mp3HuffmanDecode(stream, gr, ch, coded[ch]);
            Mp3Requantize(stream, gr, ch, coded[ch], lines[ch]);
        }
        // Runs after the channel loop because stereo processing needs the lines of both channels.
        Mp3Stereo(stream, gr, lines, ordered);
        Mp3HybridSynth(stream, gr, ordered, Mp3SubbandLimit(stream, gr));
        // One granule is 576 samples of 2 bytes per channel; two stereo granules make 4608 bytes,
        // exactly MP3_FRAME_PCM_BYTES.
        stream->pcmProduced += stream->channels * 1152;
    }
    return 1;
}
