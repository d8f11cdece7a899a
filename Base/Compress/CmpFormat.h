// Internal to the compressor module: the constants of the compressed stream, its length and
// distance codes, the fixed code that carries the code-length runs, the canonical code rule,
// the bit writer and the code-length builder shared by the encoder and by tests.
#pragma once

#include <cstdint>

// Stream methods (first 4 bits of a stream).
constexpr uint32_t CMP_METHOD_WINDOW = 0;  // window matches only
constexpr uint32_t CMP_METHOD_DELTA = 1;   // window matches and copies from the old version

// Length adjusts the encoder writes: window matches are 3-258 bytes, delta matches 6-261.
constexpr uint32_t CMP_WINDOW_ADJUST = 2;
constexpr uint32_t CMP_DELTA_ADJUST = 5;

constexpr uint32_t MIN_LENGTH = 3;
constexpr uint32_t MAX_LENGTH = 258;
constexpr uint32_t MIN_DELTA_LENGTH = 6;
constexpr uint32_t MAX_DELTA_LENGTH = 261;
constexpr uint32_t CMP_WINDOW_BYTES = 32768;

// Alphabets.
constexpr uint32_t CMP_LITERALS = 256;
constexpr uint32_t CMP_LENGTH_CODES = 29;
constexpr uint32_t CMP_WINDOW_SYMBOLS = CMP_LITERALS + CMP_LENGTH_CODES;       // 285
constexpr uint32_t CMP_DELTA_SYMBOLS = CMP_WINDOW_SYMBOLS + CMP_LENGTH_CODES;  // 314
constexpr uint32_t CMP_DIST_CODES = 30;       // window distance codes a stream may use
constexpr uint32_t CMP_DIST_FREQS = 32;       // the encoder's distance frequency table
constexpr uint32_t CMP_DELTA_CODES = 124;     // delta offset codes (magnitude code * 2 + sign)
constexpr uint32_t CMP_MAGNITUDE_CODES = 62;  // distance codes a delta offset may use
constexpr uint32_t CMP_MAX_ALPHABET = CMP_DELTA_SYMBOLS;

constexpr uint32_t CMP_BLOCK_UNIT = 4096;  // blocks hold (C + 1) units of symbols
constexpr uint32_t CMP_MAX_BLOCK = 65536;  // at most 16 units
constexpr uint32_t CMP_MAX_CODE_BITS = 31;
constexpr uint32_t MAX_POSSIBLE_BITS = 48;  // deepest Huffman level before limiting
constexpr uint32_t CMP_RUN_SYMBOLS = 256;   // byte values of the code-length runs
constexpr uint32_t CMP_MAX_RUN = 8;
constexpr uint32_t FLUSH_MATCH_SCORE = 5120;  // see CmpBlockEnds

// Length code i (0-28): the base value that the extra bits and the stream's adjust are added to.
constexpr uint32_t CmpLengthBase(uint32_t i) {
    if (i < 8)
        return i;
    if (i == 28)
        return 255;
    return (4 + (i & 3)) << ((i >> 2) - 1);
}
constexpr uint32_t CmpLengthExtraBits(uint32_t i) {
    return (i < 8 || i == 28) ? 0 : (i >> 2) - 1;
}

// Distance code k (0-61): window distances use 0-29, delta offset magnitudes 0-61.
constexpr uint32_t CmpDistBase(uint32_t k) {
    return k < 4 ? k : (2 + (k & 1)) << ((k >> 1) - 1);
}
constexpr uint32_t CmpDistExtraBits(uint32_t k) {
    return k < 4 ? 0 : (k >> 1) - 1;
}

// Whether two byte ranges share a byte (empty ranges share none).
inline bool CmpOverlaps(const void* a, uint32_t aBytes, const void* b, uint32_t bBytes) {
    auto a0 = reinterpret_cast<uintptr_t>(a);
    auto b0 = reinterpret_cast<uintptr_t>(b);
    return aBytes && bBytes && a0 < b0 + bBytes && b0 < a0 + aBytes;
}

// Code lengths of the fixed code over the byte values of the code-length runs.
extern const uint8_t s_runCodeBits[CMP_RUN_SYMBOLS];

// How a set of code lengths fills the code space.
enum CmpCodeShape {
    CMP_CODE_COMPLETE,
    CMP_CODE_INCOMPLETE,
    CMP_CODE_OVERSUBSCRIBED,
};
// counts[len] = number of codes of each length 1-31 (counts[0] ignored).
CmpCodeShape CmpCheckCodeShape(const uint32_t counts[CMP_MAX_CODE_BITS + 1]);

// Canonical codes, ones first: lengths 1 to 31 in turn, within a length the symbols in ascending
// order; the first code of length 1 is binary 1, each further code one less, and moving to the
// next length doubles (previous - 1) and adds 1. codes[s] is left unset for unused symbols. The
// lengths must not over-subscribe the code space.
void CmpAssignCodes(const uint8_t* lengths, uint32_t count, uint32_t* codes);

// Huffman code lengths for the frequencies of symbols 0 to count-1, limited to 31 bits. With fewer
// than two used symbols every length is 0 (a table of one symbol is sent that way).
void CmpHuffmanLengths(const uint32_t* freqs, uint32_t count, uint8_t* lengths);
// The same lengths from the used symbols already in that order (by decreasing frequency, equal
// frequencies by increasing symbol), for callers that know it without sorting.
void CmpHuffmanLengthsOrdered(const uint32_t* freqs, uint32_t count, const uint16_t* order, uint32_t used,
                              uint8_t* lengths);
// The same lengths with the symbols ordered one insertion at a time: the reference form.
void CmpHuffmanLengthsPlain(const uint32_t* freqs, uint32_t count, uint8_t* lengths);

// Moves codes deeper than 31 bits up, two at a time, keeping the code space full.
// levelCounts has MAX_POSSIBLE_BITS + 1 entries.
void CmpLimitLevels(uint32_t* levelCounts);

// The encoder's block rule, asked after every 4096th symbol of a block: end the block at 65,536
// symbols, or when 2m - m0 reaches 5120 with m the block's matches so far and m0 the matches at
// the previous ask (0 at the block's start); otherwise m0 becomes m.
bool CmpBlockEnds(uint32_t symbols, uint32_t matches, uint32_t* matchesChecked);

// CmpCompress with a choice of match search: plainWalk visits every candidate of a hash's chain in
// turn, the reference form that the faster walks CmpCompress uses must equal byte for byte.
void CmpCompressWalk(void* output, uint32_t* outputBytes, const void* source, uint32_t sourceBytes,
                     const void* oldSource, uint32_t oldSourceBytes, uint32_t flags, bool plainWalk);

// Writes bits into 32-bit little-endian words from each word's top bit down. Words past the
// capacity are dropped and mark the writer full (the caller then stores the data raw).
class CCmpBitWriter {
public:
    CCmpBitWriter(uint8_t* output, uint32_t capacityWords)
        : m_output(output), m_capacityWords(capacityWords) {}

    void Write(uint32_t value, uint32_t bits) {
        // bits <= 32; value holds no bits above them.
        if (!bits)
            return;
        m_rack = (m_rack << bits) | value;
        m_rackBits += bits;
        if (m_rackBits >= 32) {
            m_rackBits -= 32;
            StoreWord(uint32_t(m_rack >> m_rackBits));
        }
    }
    // Stores the last partial word, its unused low bits zero.
    void Flush() {
        if (m_rackBits) {
            StoreWord(uint32_t(m_rack << (32 - m_rackBits)));
            m_rackBits = 0;
        }
    }
    bool IsFull() const { return m_full; }
    // Bits written into the word not yet stored (0-31).
    uint32_t PendingBits() const { return m_rackBits; }
    uint32_t BytesStored() const { return m_storedWords * 4; }

private:
    void StoreWord(uint32_t word);

    uint8_t* m_output;
    uint32_t m_capacityWords;
    uint32_t m_storedWords = 0;
    uint64_t m_rack = 0;
    uint32_t m_rackBits = 0;
    bool m_full = false;
};

// Sends a table's code lengths: the 16-bit symbol count, then runs of up to 8 equal lengths from
// the highest symbol down, each run byte in the fixed run code.
void CmpWriteTable(CCmpBitWriter* writer, const uint8_t* lengths, uint32_t count);
// Sends one run byte (length in the low 5 bits, run - 1 in the high 3).
void CmpWriteRun(CCmpBitWriter* writer, uint32_t runByte);
