// Outside face of the MP3 decoder: start-up of the shared tables, open, decode, source reads.
#include "Engine/Sound/Mp3/Mp3Api.h"

#include "Base/Os/Os.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/Mp3/Mp3Int.h"
#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <cmath>
#include <cstring>

// Shared by all streams: Mp3Startup fills the tables, Mp3Shutdown frees them, and s_mp3Started is
// 1 in between. Opening a stream and decoding assert that flag.
Mp3Tables s_mp3;
uint32_t s_mp3Started;

namespace {

// Depth of the deepest leaf or missing child below node, counting node's own level as 0.
uint32_t HuffDepth(const Mp3HuffNode* tree, int32_t node) {
    if (tree[node].x >= 0)
        return 0;
    uint32_t deepest = 0;
    for (uint32_t bit = 0; bit < 2; ++bit) {
        const int32_t child = tree[node].child[bit];
        const uint32_t d = child ? HuffDepth(tree, child) + 1 : 1;
        deepest = d > deepest ? d : deepest;
    }
    return deepest;
}

// The second-level lookups of codewords longer than 8 bits, each entry what the bit-by-bit walk
// from the node at depth 8 gives for those bits.
void BuildHuffSubTables(Mp3HuffTable* table) {
    const Mp3HuffNode* tree = table->tree;
    uint32_t total = 0;
    int32_t nodeOf[256];
    for (uint32_t first = 0; first < 256; ++first) {
        table->subBits[first] = 0;
        table->subStart[first] = 0;
        nodeOf[first] = -1;
        const uint32_t length = table->lookLength[first];
        // Prefixes settled by the first-level table are skipped. Length 0 goes on to the walk,
        // which finds no inner node at depth 8 for it and so leaves its subBits at 0.
        if (length && length <= 8)
            continue;
        int32_t node = 0;
        for (uint32_t i = 0; i < 8 && node >= 0; ++i) {
            const int32_t child = tree[node].child[(first >> (7 - i)) & 1];
            node = tree[node].x >= 0 || !child ? -1 : child;
        }
        if (node <= 0 || tree[node].x >= 0)
            continue;
        nodeOf[first] = node;
        table->subBits[first] = uint8_t(HuffDepth(tree, node));
        table->subStart[first] = uint16_t(total);
        // Each prefix owns 2^subBits consecutive entries, for example 8 for 3 further bits. This
        // pass only measures, so that one allocation can hold them all; the next one fills them.
        total += 1u << table->subBits[first];
    }
    table->sub = static_cast<uint16_t*>(
        MemAlloc((total ? total : 1) * sizeof(uint16_t), 0, "Engine/Sound/Mp3/Mp3Decode", __LINE__));
    for (uint32_t first = 0; first < 256; ++first) {
        const uint32_t bits = table->subBits[first];
        if (!bits)
            continue;
        // The index is read from its highest bit down, in stream order. A code shorter than the
        // deepest one ignores the low bits and so fills several entries: with 3 bits, a code that
        // needs one more bit takes 4. HuffDepth guarantees that n never passes bits.
        for (uint32_t index = 0; index < (1u << bits); ++index) {
            int32_t node = nodeOf[first];
            uint32_t n = 0, value = 0;
            while (tree[node].x < 0) {
                const int32_t next = tree[node].child[(index >> (bits - 1 - n)) & 1];
                ++n;
                if (!next) {
                    node = -1;
                    break;
                }
                node = next;
            }
            if (node >= 0)
                value = uint32_t(tree[node].x) | uint32_t(tree[node].y) << 4;
            // x is in bits 0 to 3, y in bits 4 to 7 and the whole code length in the high byte.
            // For x = 2, y = 3 and 4 bits after the first 8, the entry is 0x0C32. An invalid code
            // keeps value 0 but still carries the number of bits read.
            table->sub[table->subStart[first] + index] = uint16_t(value | (8 + n) << 8);
        }
    }
}

// Builds the tree and the 8-bit first-level lookup from 5-byte entries: x, y, code length and the
// last 16 code bits, low byte first. The tree has to be complete before BuildHuffSubTables walks
// it.
void BuildHuffTable(Mp3HuffTable* table, const uint8_t* desc) {
    table->tree = static_cast<Mp3HuffNode*>(
        MemAlloc(MP3_HUFF_TREE_NODES * sizeof(Mp3HuffNode), 0, "Engine/Sound/Mp3/Mp3Decode", __LINE__));
    for (uint32_t i = 0; i < MP3_HUFF_TREE_NODES; ++i)
        table->tree[i] = Mp3HuffNode{{0, 0}, -1, -1};
    std::memset(table->lookValue, 0, sizeof(table->lookValue));
    std::memset(table->lookLength, 0, sizeof(table->lookLength));
    // Node 0 is the root, so new nodes start at 1 and index 0 stays free to mean "no child".
    int16_t nextFree = 1;
    for (; *desc != MP3_HUFF_DESC_END; desc += 5) {
        const uint32_t x = desc[0], y = desc[1], length = desc[2];
        const uint32_t tail = desc[3] | uint32_t(desc[4]) << 8;
        // Codeword in stream order as the top `length` bits of a 32-bit word.
        uint32_t code = 0;
        for (uint32_t i = 0; i < length; ++i) {
            // Bit 0 of tail is the earliest code bit it holds. With length 3 and tail 1 the bits
            // are 1, 0, 0 and code is 0x80000000. A code longer than 16 bits starts with zeros: at
            // length 18 the first two bits are 0 and the third is bit 0 of tail.
            const uint32_t fromTail = length > 16 ? i + 16 - length : i;
            const uint32_t bit = (i + 16 < length) ? 0 : (tail >> fromTail) & 1;
            code |= bit << (31 - i);
        }
        int16_t node = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t bit = (code >> (31 - i)) & 1;
            if (!table->tree[node].child[bit]) {
                ASSERT(nextFree < int16_t(MP3_HUFF_TREE_NODES));
                table->tree[node].child[bit] = nextFree++;
            }
            node = table->tree[node].child[bit];
        }
        table->tree[node].x = int16_t(x);
        table->tree[node].y = int16_t(y);
        const uint32_t first8 = code >> 24;
        if (length <= 8) {
            // A short code owns every byte that begins with it. The 3-bit code 100 has first8 =
            // 128 and a span of 32, so it fills entries 128 to 159.
            const uint32_t span = 1u << (8 - length);
            for (uint32_t i = 0; i < span; ++i) {
                table->lookValue[first8 + i] = uint8_t(x | y << 4);
                table->lookLength[first8 + i] = uint8_t(length);
            }
        } else {
            // A length above 8 marks the prefix as unfinished. Several long codes may share it and
            // overwrite one another here; the exact length comes from the second-level entry.
            table->lookLength[first8] = uint8_t(length);
        }
    }
    BuildHuffSubTables(table);
}

void BuildTables() {
    // Huffman tables: one per distinct description, shared by the slots that use it.
    for (uint32_t slot = 0; slot < MP3_HUFF_TABLES; ++slot) {
        // The linbits belong to the slot and not to the table, so slots with the same codes but
        // different linbits can share one tree.
        s_mp3.linbits[slot] = MP3_HUFF_SLOT_LINBITS[slot];
        s_mp3.huff[slot] = nullptr;
        const int32_t offset = MP3_HUFF_SLOT_DESC[slot];
        if (offset < 0)
            continue;
        for (uint32_t prev = 0; prev < slot; ++prev) {
            if (MP3_HUFF_SLOT_DESC[prev] == offset) {
                s_mp3.huff[slot] = s_mp3.huff[prev];
                break;
            }
        }
        if (!s_mp3.huff[slot]) {
            s_mp3.huff[slot] = static_cast<Mp3HuffTable*>(
                MemAlloc(sizeof(Mp3HuffTable), 0, "Engine/Sound/Mp3/Mp3Decode", __LINE__));
            BuildHuffTable(s_mp3.huff[slot], MP3_HUFF_DESC + offset);
        }
    }

    // Powers. The exponent is the single-precision value of 4/3.
    s_mp3.pow43 = static_cast<float*>(
        MemAlloc(MP3_POW43_ENTRIES * sizeof(float), 0, "Engine/Sound/Mp3/Mp3Decode", __LINE__));
    // The float quotient is slightly above 4/3. Computing it in double would change the low bits
    // of the larger powers.
    const double exponent = double(4.0f / 3.0f);
    for (uint32_t i = 0; i < MP3_POW43_ENTRIES; ++i)
        s_mp3.pow43[i] = float(std::pow(double(i), exponent));
    for (uint32_t k = 0; k < 256; ++k) {
        // The factors are 2^(-k/2) and 2^(-2k): k = 2 gives 0.5 and 1/16. Late entries of gainTwo
        // are zero, as 2^-510 is far below the range of a float.
        s_mp3.gainHalf[k] = float(std::pow(2.0, -0.5 * k));
        s_mp3.gainTwo[k] = float(std::pow(2.0, -2.0 * k));
    }

    // IMDCT windows of block types 0, 1 and 3, from the single-precision constants pi/36, pi/12.
    const float pi36 = 0.08726646f, pi12 = 0.2617994f;
    for (uint32_t i = 0; i < 36; ++i) {
        const float normal = float(std::sin(double((float(i) + 0.5f) * pi36)));
        s_mp3.imdctWin[0][i] = normal;
        // Type 1 rises over the long sine, stays at 1 for six samples, falls over the short sine
        // and ends in six zeros. Type 3 is its mirror image, and type 2 is filled with zeros.
        s_mp3.imdctWin[1][i] = i < 18   ? normal
                               : i < 24 ? 1.0f
                               : i < 30 ? float(std::sin(double((float(i - 18) + 0.5f) * pi12)))
                                        : 0.0f;
        s_mp3.imdctWin[3][i] = i < 6    ? 0.0f
                               : i < 12 ? float(std::sin(double((float(i - 6) + 0.5f) * pi12)))
                               : i < 18 ? 1.0f
                                        : normal;
        s_mp3.imdctWin[2][i] = 0.0f;
    }

    // The source has 16 rows of 32 values; p & 15 makes rows 16 to 31 repeat rows 0 to 15.
    for (uint32_t p = 0; p < 32; ++p)
        for (uint32_t j = 0; j < 32; ++j)
            s_mp3.synthWin[p][j] = float(double(MP3_SYNTH_WINDOW_K[j + 32 * (p & 15)]) * 32767.0 / 65536.0);

    // Short-block reordering: line f of window w in band b goes to 18 (j / 6) + 6 w + j mod 6,
    // j being the line's position inside its window (band start + f).
    for (uint32_t row = 0; row < 9; ++row) {
        // Thirteen bands need fourteen edges, hence the step of 14 per row.
        const uint8_t* starts = MP3_SFB_SHORT + row * 14;
        for (uint32_t band = 0; band < 13; ++band) {
            const uint32_t start = starts[band], width = starts[band + 1] - start;
            for (uint32_t w = 0; w < 3; ++w)
                for (uint32_t f = 0; f < width; ++f) {
                    const uint32_t j = start + f;
                    // For a band that starts at 4 with width 4, line f = 3 of window w = 1 is
                    // source 12 + 4 + 3 = 19. Its j is 7, so it goes to 18 + 6 + 1 = 25.
                    s_mp3.reorder[row][3 * start + w * width + f] = uint16_t(18 * (j / 6) + 6 * w + j % 6);
                }
        }
    }

    Mp3BuildSynthTables();
    s_mp3.lanes = __builtin_cpu_supports("avx2") ? 8 : 4;

    static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (uint32_t i = 0; i < 8; ++i) {
        // Dividing by the root makes each pair a rotation, with cs squared plus ca squared equal
        // to 1. For -0.6 the pair is about 0.8575 and -0.5145.
        const double root = std::sqrt(1.0 + c[i] * c[i]);
        s_mp3.aliasCs[i] = float(1.0 / root);
        s_mp3.aliasCa[i] = float(c[i] / root);
    }
}

// The tables go at process exit, after every stream has stopped.
struct Mp3ShutdownAtExit {
    ~Mp3ShutdownAtExit() { Mp3Shutdown(); }
} s_mp3ShutdownAtExit;

}  // namespace

// Further calls do nothing until Mp3Shutdown clears the flag; after that the tables are built
// anew.
void Mp3Startup() {
    if (s_mp3Started)
        return;
    s_mp3Started = 1;
    BuildTables();
}

// Zero is kept as 0, 8 or more gives 8 on a processor with AVX2, and anything else gives 4, so 3
// becomes 4. The old width is returned for the caller to restore. Call it after Mp3Startup, which
// sets the width itself.
uint32_t Mp3SetLaneWidth(uint32_t lanes) {
    ASSERT(s_mp3Started);
    const uint32_t previous = s_mp3.lanes;
    s_mp3.lanes = lanes == 0 ? 0 : lanes >= 8 && __builtin_cpu_supports("avx2") ? 8 : 4;
    return previous;
}

void Mp3Shutdown() {
    for (uint32_t slot = 0; slot < MP3_HUFF_TABLES; ++slot) {
        Mp3HuffTable* table = s_mp3.huff[slot];
        if (!table)
            continue;
        // Slots may share a table, so every slot that points to it is cleared before it is freed.
        // Otherwise a later slot would free it a second time.
        for (uint32_t other = slot; other < MP3_HUFF_TABLES; ++other)
            if (s_mp3.huff[other] == table)
                s_mp3.huff[other] = nullptr;
        MemFree(table->tree);
        MemFree(table->sub);
        MemFree(table);
    }
    MemFree(s_mp3.pow43);
    s_mp3.pow43 = nullptr;
    s_mp3Started = 0;
}

// The stream keeps a pointer to the caller's data and makes no copy, so the data must outlive the
// stream. Null data counts as size 0. On failure the result is 0 and format is left untouched.
int Mp3Open(Mp3Stream* stream, const void* data, uint32_t size, WAVEFORMATEX* format) {
    ASSERT(s_mp3Started);
    ASSERT(stream);
    std::memset(stream, 0, sizeof(*stream));
    stream->srcData = static_cast<const uint8_t*>(data);
    stream->srcSize = data ? size : 0;
    if (!Mp3SyncFrame(stream, 0)) {
        LogMsg(LOG_ERROR, "Mp3Open: no MPEG audio layer III frame in %u bytes", size);
        return 0;
    }
    // The search above has already moved through the first frame to learn its format. Position 0
    // sends the first Mp3Decode back to the start, so that frame is decoded too.
    stream->nextPos = 0;
    if (format) {
        format->wFormatTag = WAVE_FORMAT_PCM;
        format->nChannels = uint16_t(stream->channels);
        format->nSamplesPerSec = stream->sampleRate;
        // Output is 16-bit PCM: 44100 Hz stereo gives 176400 bytes per second and blocks of 4
        // bytes.
        format->nAvgBytesPerSec = stream->sampleRate * stream->channels * 2;
        format->nBlockAlign = uint16_t(stream->channels * 2);
        format->wBitsPerSample = 16;
        format->cbSize = 0;
    }
    return 1;
}

// Decodes one frame and appends it at *dstPtr, moving the pointer on and reducing the room left,
// so a caller can fill a buffer with repeated calls. Returns 1 for a frame and 0 when no further
// frame is found.
int Mp3Decode(Mp3Stream* mp, uint8_t** dstPtr, uint32_t* dstBytes) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(dstPtr);
    ASSERT(dstBytes);
    mp->pcmProduced = 0;
    mp->pcmDelivered = 0;
    // A frame whose main data reaches back before what the stream has kept yields nothing; it is
    // passed over so that callers do not take it for the end of the stream.
    for (;;) {
        if (!Mp3SyncFrame(mp, mp->nextPos))
            return 0;
        // From here on the source is read where it stands; -1 is the value Mp3ReadSource takes for
        // that.
        mp->nextPos = -1;
        if (Mp3DecodeFrame(mp))
            break;
    }
    const uint32_t n = mp->pcmProduced - mp->pcmDelivered;
    // The check comes after decoding, and nothing is copied unless the whole frame fits. Callers
    // should have the size from Mp3GetFrameBytes free beforehand.
    if (n > *dstBytes)
        return MP3_DECODE_NO_ROOM;
    std::memcpy(*dstPtr, reinterpret_cast<const uint8_t*>(mp->pcm) + mp->pcmDelivered, n);
    *dstPtr += n;
    *dstBytes -= n;
    mp->pcmDelivered += n;
    return n ? 1 : 0;
}

uint32_t Mp3GetFrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample) {
    if (!(channels == 1 || channels == 2))
        AssertFailed("channels==1 || channels==2", __FILE__, __LINE__);
    ASSERT(bytesPerSample == 2);
    // Below 32000 Hz a layer III frame holds 576 samples per channel instead of 1152. 44100 Hz
    // stereo needs 1152 x 2 x 2 = 4608 bytes, 22050 Hz mono 576 x 1 x 2 = 1152.
    return (sampleRate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}

// Reads from the given position, or from the current one for -1, and returns the number of bytes
// copied, which is short near the end and 0 at it. With 100 bytes of source, position 90 and count
// 32 give 10.
uint32_t Mp3ReadSource(Mp3Stream* stream, void* dest, uint32_t count, int32_t position) {
    if (position != -1)
        stream->srcPos = uint32_t(position) < stream->srcSize ? uint32_t(position) : stream->srcSize;
    const uint32_t left = stream->srcSize - stream->srcPos;
    if (count > left)
        count = left;
    if (count) {
        std::memcpy(dest, stream->srcData + stream->srcPos, count);
        stream->srcPos += count;
    }
    return count;
}
