// Glyph records (nibble run-length coverage images), their decoder and encoder, the per-range
// glyph index, the level histogram, the cached colour tables and the converters that write
// coverage into texels through a colour table, one converter per text effect.
//
// Glyph data comes from font files in the archive, so every reader here is bounded by the data it
// is given: a record that runs past its data or breaks the format makes the call fail, it never
// reads outside the buffer or reaches an assertion.
#pragma once

#include <cstdint>
#include <vector>

// Coverage of the sixteen level nibbles.
extern const uint8_t FNT_LEVELS[16];

constexpr uint32_t FNT_RLE_TWO_LEVEL_DARK = 0x0;   // runs alternate from 0x00
constexpr uint32_t FNT_RLE_GREY = 0x1;             // level nibble per span
constexpr uint32_t FNT_RLE_TWO_LEVEL_LIGHT = 0xF;  // runs alternate from 0xFF
constexpr uint32_t FNT_NUMBER_MAX = 2047;

// Decoder of one glyph record.
class FntRle {
public:
    // Reads the header and type and prepares the first span; false for a broken record.
    bool Begin(const uint8_t* data, uint32_t bytes, uint32_t offset);
    // False at the end of the glyph or when the record is broken (then Failed() is true).
    bool ReadPixel(uint8_t* level);
    bool ReadRun(uint8_t* level, uint32_t* count);
    bool Skip(uint32_t count);
    // Byte offset just past the record (the nibble position rounded up to a whole byte).
    uint32_t EndOffset() const { return (m_nibble + 1) / 2; }
    bool Failed() const { return m_failed; }

    uint32_t Top() const { return m_top; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Remaining() const { return m_remaining; }

private:
    uint32_t Nibble();
    uint32_t Number();
    uint32_t RunLength();
    bool NextSpan();
    bool Fail();

    const uint8_t* m_data = nullptr;
    uint32_t m_nibbleEnd = 0;  // nibbles in the data
    uint32_t m_nibble = 0;     // next nibble to read
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_top = 0;
    uint32_t m_remaining = 0;
    uint32_t m_spanCount = 0;
    uint8_t m_level = 0;
    uint32_t m_type = 0;
    bool m_failed = false;
};

// Writes one glyph record for a coverage image already quantised to level indices (0-15, row
// after row); the shortest of the two-level and grey codes that fit is chosen. Width and height
// are 1..2048 and top at most 2047.
bool FntEncodeGlyph(const uint8_t* levelIndices, uint32_t width, uint32_t height, uint32_t top,
                    std::vector<uint8_t>* out);
// The level index nearest to a coverage byte.
uint8_t FntQuantize(uint8_t coverage);

// Glyph info kept in the index.
struct FntGlyphInfo {
    uint32_t offset;   // of the record in the range's data
    uint32_t left[4];  // band profile
    uint32_t width[4];
    uint32_t hasBands;
    uint32_t rangeIndex;
};

// Byte length of the record at offset (0 when it is broken or runs past the data); fills the
// info's offset and range index.
uint32_t FntRecordSize(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t rangeIndex,
                       FntGlyphInfo* info);

// Glyph index of one character range: slots addressed by code & mask, with collisions chained in
// entries appended after the slots.
class FntHash {
public:
    struct Entry {
        FntGlyphInfo info;
        uint16_t code;  // 0: empty
        uint32_t next;  // index of the next entry in the chain, 0: none
    };

    void SetSize(uint32_t slots);
    void Insert(uint16_t code, const FntGlyphInfo& info);
    Entry* Find(uint16_t code);
    // The next non-empty entry after previous (null: from the start), or null.
    Entry* Iterate(Entry* previous);
    void Clear();
    uint32_t Count() const { return m_count; }

private:
    std::vector<Entry> m_entries;
    uint32_t m_mask = 0x7FF;
    uint32_t m_count = 0;
};

// Indexes a range's records from its first code; false (and a cleared index) when a record is
// broken or the data holds more records than codes below endCode (0: no end). *nextCode is one
// past the last code indexed.
bool FntIndexRange(const uint8_t* data, uint32_t bytes, uint32_t firstCode, uint32_t endCode,
                   uint32_t rangeIndex, FntHash* hash, uint32_t* nextCode);

class FntHist {
public:
    FntHist() { Clear(); }
    void Clear();
    // Adds the levels of every record in the data; false when a record is broken.
    bool Add(const uint8_t* data, uint32_t bytes);
    uint32_t Mode(uint32_t first, uint32_t last) const;
    uint32_t Percentile(uint32_t first, uint32_t last, uint32_t percent) const;
    uint32_t m_count[256];
};

// Colour tables: 17 rows of 256 texels; row 0 the glyph alone, rows 1-16 over a black edge of
// level 16·(row − 1).
constexpr uint32_t FONT_RAMP_NORMAL = 0;
constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 256;
constexpr uint32_t FONT_RAMP_ENTRIES = 17 * 256;
constexpr uint32_t FNT_COLOR_MAX_AGE = 6000;

// Turns an 0xAARRGGBB value into a texel of a format.
using FntColorCallback = uint32_t (*)(uint32_t format, uint32_t argb);
void FntColorSetCallback(FntColorCallback callback);
// The cached table for a key, built on a miss; its age starts again at 0.
const uint32_t* FntColorGet(uint32_t format, uint32_t color, const uint8_t alphaRange[2],
                            const uint8_t colorRange[2]);
// Ages every table, freeing those older than FNT_COLOR_MAX_AGE; force frees every table.
void FntColorAge(bool force);
uint32_t FntColorCount();

// Converter kernel: destination pitch in pixels, source coverage w x h, colour table.
using FntKernel = void (*)(uint8_t* dest, uint32_t destPitch, const uint8_t* source, uint32_t w, uint32_t h,
                           const uint32_t* table, uint32_t bytesPerPixel);
// Effects bits of text flags.
constexpr uint32_t FNT_EFFECT_BOLD = 0x01;
constexpr uint32_t FNT_EFFECT_INVERSE = 0x04;
constexpr uint32_t FNT_EFFECT_OUTLINE = 0x08;
constexpr uint32_t FNT_EFFECT_SHADOW_DOWN_RIGHT = 0x10;
constexpr uint32_t FNT_EFFECT_SHADOW_UP_LEFT = 0x20;
constexpr uint32_t FNT_EFFECT_GLOW = 0x40;
constexpr uint32_t FNT_EFFECT_MASK = 0x7D;

// The registered kernel for (bytes per pixel, effects), or null.
FntKernel FntConverterFind(uint32_t bytesPerPixel, uint32_t effects);

struct FntDims {
    uint32_t x;
    uint32_t y;
};
// Writes source levels into destination levels at destPos through the table.
void FontConvert(uint8_t* const destLevels[], FntDims destPos, uint32_t destWidth,
                 const uint8_t* const sourceLevels[], FntDims sourceDims, uint32_t levelCount,
                 uint32_t effects, const uint32_t* table, uint32_t bytesPerPixel);
