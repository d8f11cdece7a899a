// The program's own MPEG audio layer III decoder (MPEG-1, MPEG-2 and MPEG-2.5): a stream record
// bound to one file held whole in memory, decoded one frame per call into interleaved 16-bit PCM.
#pragma once

#include <cstdint>

constexpr uint32_t MP3_RESERVOIR_BYTES = 8192;
// Zero bytes kept after the reservoir so that a 32-bit load at its last byte stays inside.
constexpr uint32_t MP3_RESERVOIR_PAD = 8;
// A header must start within this many bytes of where a scan begins.
constexpr uint32_t MP3_SYNC_SCAN_LIMIT = 4096;
// The PCM of one frame at most: 1152 sample frames of two 16-bit channels.
constexpr uint32_t MP3_FRAME_PCM_BYTES = 4608;
// Room for the header, the CRC and the side information of one frame.
constexpr uint32_t MP3_HEADER_BUFFER_BYTES = 64;

// The PCM format of a stream, laid out like the Windows WAVEFORMATEX record.
struct WAVEFORMATEX {
    uint16_t wFormatTag;  // 1 = PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Side information of one granule of one channel.
struct Mp3GranuleInfo {
    uint32_t part2_3_length;
    uint32_t big_values;
    uint32_t global_gain;
    uint32_t scalefac_compress;
    uint32_t window_switching_flag;
    uint32_t block_type;
    uint32_t mixed_block_flag;
    uint32_t table_select[3];
    uint32_t subblock_gain[3];
    uint32_t region0_count;
    uint32_t region1_count;
    uint32_t preflag;
    uint32_t scalefac_scale;
    uint32_t count1table_select;
};

struct Mp3SideInfo {
    uint32_t main_data_begin;
    uint32_t scfsi[2][4];
    Mp3GranuleInfo gr[2][2];  // [granule][channel]
};

// Scale factors of one granule of one channel; long band 21 and short band 12 stay 0.
struct Mp3ScaleFactors {
    uint32_t l[22];
    uint32_t s[3][13];  // [window][band]
};

struct Mp3Header {
    uint32_t id;  // 1 = MPEG-1, 0 = MPEG-2 or 2.5
    uint32_t mpeg25;
    uint32_t layer;
    uint32_t protection;
    uint32_t bitrateIndex;
    uint32_t sampleRateIndex;
    uint32_t padding;
    uint32_t privateBit;
    uint32_t mode;
    uint32_t modeExtension;
    uint32_t copyright;
    uint32_t original;
    uint32_t emphasis;
};

// Taken from the first header a stream accepts; later frames must agree with it.
struct Mp3RefHeader {
    uint32_t present;
    uint32_t id;
    uint32_t mpeg25;
    uint32_t layer;
    uint32_t protection;
    uint32_t sampleRateIndex;
    uint32_t mode;
    uint32_t copyright;
    uint32_t original;
    uint32_t channels;
};

// Per-line intensity-stereo factors of the granule being decoded. Each stream keeps its own, so
// streams on different threads may decode at the same time.
struct Mp3IntensityScratch {
    uint8_t position[576];  // 7: the line is not intensity coded
    float ratio[576];       // MPEG-1: tan(position x pi/12)
    float kl[576];          // MPEG-2 and 2.5: left and right factors
    float kr[576];
};

// One decoding stream. Owned by the caller (embed it; nothing in it is allocated); the source bytes
// stay the caller's and must stay valid while the stream is used. Every field is private to the
// decoder; the record is cleared and bound by Mp3Open.
struct Mp3Stream {
    // Synthesis history: per channel two halves of 16 time slots of 32 matrixing values each.
    alignas(16) float synth[2][2][16][32];
    alignas(32) float overlap[2][18][32];  // second halves of the last IMDCT outputs, [i][subband]
    uint32_t synthSlot[2];     // 0..15, where the next time slot goes
    uint32_t synthHalf[2];     // which half the next time slot's windowing reads

    const uint8_t* srcData;
    uint32_t srcSize;
    uint32_t srcPos;     // next byte Mp3ReadSource copies
    uint32_t streamPos;  // how far frame scanning and main-data reading have consumed the source

    uint8_t reservoir[MP3_RESERVOIR_BYTES + MP3_RESERVOIR_PAD];
    uint32_t reservoirFill;
    int32_t reservoirBit;  // where the current granule's data starts or continues

    uint8_t headerBuf[MP3_HEADER_BUFFER_BYTES];
    uint32_t headerBit;
    uint32_t headerLen;    // 4, or 6 with CRC
    uint32_t sideInfoLen;  // 17 or 32 for MPEG-1, 9 or 17 otherwise

    alignas(16) int16_t pcm[MP3_FRAME_PCM_BYTES / 2];
    uint32_t pcmProduced;   // bytes the last frame wrote
    uint32_t pcmDelivered;  // bytes of them copied to the caller

    Mp3Header header;
    Mp3RefHeader ref;
    Mp3SideInfo side;
    Mp3ScaleFactors sf[2][2];  // [granule][channel]
    uint32_t intensityScale;   // bit 0 of the right channel's MPEG-2 scalefac_compress

    uint32_t bitrate;     // bits per second
    uint32_t sampleRate;  // Hz
    uint32_t frameLength;
    uint32_t mainDataBytes;
    uint32_t channels;
    uint32_t granules;
    uint32_t decodedLines[2];
    uint32_t zeroLines[2];

    int32_t nextPos;  // where the next decode scans from, or -1 to go on where the stream stands
    uint32_t freeFormatLogged;

    Mp3IntensityScratch intensity;
};

// Builds the decoder's shared tables; must run before any other call. A second call returns.
void Mp3Startup();
// Frees the shared tables at process exit.
void Mp3Shutdown();
// Chooses how wide the filter bank and the Huffman reader work: 0 the plain scalar path, 4 lanes,
// or 8 lanes where the processor has AVX2 (8 without it gives 4). Every width gives the same
// samples; start-up picks the widest. Returns the width before.
uint32_t Mp3SetLaneWidth(uint32_t lanes);

// Binds the stream to size bytes at data and finds the first frame. Returns 1, or 0 when no frame
// starts within MP3_SYNC_SCAN_LIMIT bytes (format is then left alone). Opening a stream again
// restarts it from the beginning.
int Mp3Open(Mp3Stream* stream, const void* data, uint32_t size, WAVEFORMATEX* format);

// Decodes the next frame and copies its PCM to *dstPtr, advancing *dstPtr and taking the bytes from
// *dstBytes. Returns 1 when PCM was delivered, 0 at the end of the data, -2 (nothing copied, the
// frame lost) when the frame's PCM does not fit into *dstBytes.
int Mp3Decode(Mp3Stream* mp, uint8_t** dstPtr, uint32_t* dstBytes);
constexpr int MP3_DECODE_NO_ROOM = -2;

// PCM bytes of one frame at this sample rate.
uint32_t Mp3GetFrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample);

// Copies up to count source bytes from the read position (first moved to position unless it is
// -1). Returns the bytes copied, 0 at the end of the source.
uint32_t Mp3ReadSource(Mp3Stream* stream, void* dest, uint32_t count, int32_t position);
