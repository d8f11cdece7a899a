#include "Base/Compress/CmpFormat.h"
#include "Base/Compress/Compress.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"

#include <array>
#include <cstring>

namespace {

// Codes of up to FAST_BITS bits decode with one lookup; longer ones search the length groups.
// Ten bits rather than eight keep most literal codes of text and binary data in the table.
constexpr uint32_t FAST_BITS = 10;
constexpr uint32_t HASH_SIZE = 1u << FAST_BITS;
constexpr uint32_t LONG_ENTRY = 0xFF;   // entry length marking a prefix of longer codes
constexpr uint32_t NO_SYMBOL = 0xFFFF;  // outside the alphabet, or a lookup in an empty table

struct LongGroup {
    uint32_t first;  // smallest code of this length, left-aligned in 32 bits
    uint32_t bits;
    uint32_t count;       // codes of this length
    uint32_t inAlphabet;  // of which the first ones (ascending symbols) are in the alphabet
    uint32_t base;        // their position in longSymbols
};

struct CmpDecodeTable {
    uint32_t fast[HASH_SIZE];  // symbol << 8 | code bits, or LONG_ENTRY
    uint32_t groupCount;
    LongGroup groups[CMP_MAX_CODE_BITS - FAST_BITS];  // ascending lengths
    uint16_t longSymbols[CMP_MAX_ALPHABET];
};

struct CmpDecodeState {
    CmpDecodeTable lit;    // literals and lengths
    CmpDecodeTable dist;   // window distances
    CmpDecodeTable delta;  // delta offsets
    uint8_t lengths[CMP_MAX_ALPHABET];
};

template <uint32_t N, class F>
constexpr std::array<uint32_t, N> MakeTable(F f) {
    std::array<uint32_t, N> table{};
    for (uint32_t i = 0; i < N; ++i)
        table[i] = f(i);
    return table;
}
constexpr auto s_lengthBase = MakeTable<CMP_LENGTH_CODES>(CmpLengthBase);
constexpr auto s_lengthExtra = MakeTable<CMP_LENGTH_CODES>(CmpLengthExtraBits);
constexpr auto s_distBase = MakeTable<CMP_MAGNITUDE_CODES>(CmpDistBase);
constexpr auto s_distExtra = MakeTable<CMP_MAGNITUDE_CODES>(CmpDistExtraBits);

// Reads the stream's 32-bit little-endian words from their top bit down; past the last whole word
// every bit reads as zero, and the words so made up are counted so that a decode which used any of
// their bits can be failed. Up to 64 bits wait in the rack, left-aligned.
class CCmpBitReader {
public:
    CCmpBitReader(const uint8_t* data, uint32_t bytes)
        : m_begin(data), m_next(data), m_end(data + (bytes & ~3u)) {
        Refill();
    }
    // Afterwards at least 33 bits wait, enough for any one field.
    void Refill() {
        if (m_bits > 32)
            return;
        uint32_t word = 0;
        if (m_next < m_end) {
            word = uint32_t(m_next[0]) | uint32_t(m_next[1]) << 8 | uint32_t(m_next[2]) << 16 |
                   uint32_t(m_next[3]) << 24;
            m_next += 4;
        } else {
            ++m_madeUpWords;
        }
        m_rack |= uint64_t(word) << (32 - m_bits);
        m_bits += 32;
    }
    uint32_t Peek() const { return uint32_t(m_rack >> 32); }
    void Skip(uint32_t bits) {
        m_rack <<= bits;
        m_bits -= bits;
    }
    // Whether a bit past the last whole word has been consumed.
    bool ReadPastEnd() const { return uint64_t(m_madeUpWords) * 32 > m_bits; }
    // Whether a whole word of the stream is left unread: the encoder pads only its last word.
    bool WordLeft() const {
        uint64_t madeUp = uint64_t(m_madeUpWords) * 32;
        uint64_t inRack = m_bits > madeUp ? m_bits - madeUp : 0;
        return uint64_t(m_end - m_next) * 8 + inRack >= 32;
    }
    // Bits consumed so far.
    uint64_t Position() const {
        return uint64_t(m_next - m_begin) * 8 + uint64_t(m_madeUpWords) * 32 - m_bits;
    }
    // Whether every bit of the stream's whole words from position on is zero.
    bool ZeroFrom(uint64_t position) const {
        const uint64_t words = uint64_t(m_end - m_begin) / 4;
        for (uint64_t w = position / 32; w < words; ++w) {
            const uint8_t* p = m_begin + w * 4;
            uint32_t word =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            if (w == position / 32)
                word &= uint32_t(0xFFFFFFFFull >> (position % 32));
            if (word)
                return false;
        }
        return true;
    }
    uint32_t Read(uint32_t bits) {
        if (!bits)
            return 0;
        uint32_t value = uint32_t(m_rack >> (64 - bits));
        Skip(bits);
        return value;
    }

private:
    const uint8_t* m_begin;
    const uint8_t* m_next;
    const uint8_t* m_end;
    uint64_t m_rack = 0;
    uint32_t m_bits = 0;
    uint32_t m_madeUpWords = 0;
};

uint32_t LongEntry(const CmpDecodeTable& table, uint32_t top) {
    for (uint32_t g = 0; g < table.groupCount; ++g) {
        const LongGroup& group = table.groups[g];
        if (top < group.first)
            continue;
        uint32_t rank = group.count - 1 - ((top - group.first) >> (32 - group.bits));
        uint32_t symbol = rank < group.inAlphabet ? table.longSymbols[group.base + rank] : NO_SYMBOL;
        return symbol << 8 | group.bits;
    }
    return NO_SYMBOL << 8;
}

// The reader must hold at least 31 bits.
inline uint32_t DecodeSymbol(const CmpDecodeTable& table, CCmpBitReader& reader) {
    uint32_t top = reader.Peek();
    uint32_t entry = table.fast[top >> (32 - FAST_BITS)];
    if ((entry & 0xFF) == LONG_ENTRY)
        entry = LongEntry(table, top);
    reader.Skip(entry & 0xFF);
    return entry >> 8;
}

inline uint32_t NextSymbol(const CmpDecodeTable& table, CCmpBitReader& reader) {
    reader.Refill();
    return DecodeSymbol(table, reader);
}
// A length or distance code's value: its base plus its extra bits.
inline uint32_t NextLength(uint32_t code, CCmpBitReader& reader) {
    reader.Refill();
    return s_lengthBase[code] + reader.Read(s_lengthExtra[code]);
}
inline uint32_t NextDistance(uint32_t code, CCmpBitReader& reader) {
    reader.Refill();
    return s_distBase[code] + reader.Read(s_distExtra[code]);
}

void FillFast(CmpDecodeTable* table, uint32_t from, uint32_t to, uint32_t entry) {
    for (uint32_t i = from; i < to; ++i)
        table->fast[i] = entry;
}

// lengths holds the code lengths of symbols 0 to min(count, alphabet) - 1; counts[len] counts the
// codes of each length over all count symbols. Fails on lengths that do not fill the code space
// exactly (a valid stream has complete codes, or a single symbol of no bits).
bool BuildTable(CmpDecodeTable* table, const uint8_t* lengths, uint32_t count, uint32_t alphabet,
                const uint32_t counts[CMP_MAX_CODE_BITS + 1]) {
    table->groupCount = 0;
    uint32_t used = 0;
    for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len)
        used += counts[len];
    if (!used) {
        // Empty (count 0): every lookup fails. Otherwise the last symbol, taking no bits.
        uint32_t symbol = (count && count - 1 < alphabet) ? count - 1 : NO_SYMBOL;
        FillFast(table, 0, HASH_SIZE, symbol << 8);
        return true;
    }
    if (CmpCheckCodeShape(counts) != CMP_CODE_COMPLETE)
        return false;

    uint32_t next[CMP_MAX_CODE_BITS + 1];
    int64_t code = 1;
    for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        next[len] = uint32_t(code);
        code = (code - counts[len]) * 2 + 1;
    }

    // Longer codes are numerically smaller, so together they fill the bottom of the code space.
    uint32_t stored = count < alphabet ? count : alphabet;
    uint32_t inAlphabet[CMP_MAX_CODE_BITS + 1] = {};
    for (uint32_t s = 0; s < stored; ++s)
        ++inAlphabet[lengths[s]];
    uint64_t longSpace = 0;
    uint32_t symbolAt[CMP_MAX_CODE_BITS + 1];
    uint32_t base = 0;
    for (uint32_t len = FAST_BITS + 1; len <= CMP_MAX_CODE_BITS; ++len) {
        if (!counts[len])
            continue;
        longSpace += uint64_t(counts[len]) << (32 - len);
        LongGroup& group = table->groups[table->groupCount++];
        group.first = (next[len] - counts[len] + 1) << (32 - len);
        group.bits = len;
        group.count = counts[len];
        group.inAlphabet = inAlphabet[len];
        group.base = base;
        symbolAt[len] = base;
        base += inAlphabet[len];
    }
    uint32_t longSlots = uint32_t(longSpace >> (32 - FAST_BITS));
    FillFast(table, 0, longSlots, LONG_ENTRY);
    FillFast(table, longSlots, HASH_SIZE, NO_SYMBOL << 8);

    for (uint32_t s = 0; s < stored; ++s) {
        uint32_t len = lengths[s];
        if (!len)
            continue;
        uint32_t symbolCode = next[len]--;
        if (len <= FAST_BITS) {
            uint32_t from = symbolCode << (FAST_BITS - len);
            FillFast(table, from, from + (1u << (FAST_BITS - len)), s << 8 | len);
        } else {
            table->longSymbols[symbolAt[len]++] = uint16_t(s);
        }
    }
    return true;
}

const CmpDecodeTable& RunTable() {
    static const CmpDecodeTable* s_runTable = [] {
        static CmpDecodeTable table;
        uint32_t counts[CMP_MAX_CODE_BITS + 1] = {};
        for (uint32_t v = 0; v < CMP_RUN_SYMBOLS; ++v)
            ++counts[s_runCodeBits[v]];
        bool built = BuildTable(&table, s_runCodeBits, CMP_RUN_SYMBOLS, CMP_RUN_SYMBOLS, counts);
        ASSERT(built);
        return &table;
    }();
    return *s_runTable;
}

bool ReadTable(CCmpBitReader* reader, uint8_t* lengths, uint32_t alphabet, CmpDecodeTable* table) {
    const CmpDecodeTable& runTable = RunTable();
    reader->Refill();
    uint32_t count = reader->Read(16);
    uint32_t stored = count < alphabet ? count : alphabet;
    std::memset(lengths, 0, stored);
    uint32_t counts[CMP_MAX_CODE_BITS + 1] = {};
    for (uint32_t s = count; s > 0;) {
        uint32_t runByte = NextSymbol(runTable, *reader);
        uint32_t len = runByte & 31;
        uint32_t run = (runByte >> 5) + 1;
        if (run > s)
            return false;
        counts[len] += run;
        for (; run; --run, --s)
            if (s - 1 < stored)
                lengths[s - 1] = uint8_t(len);
    }
    return BuildTable(table, lengths, count, alphabet, counts);
}

// Copies len bytes from distance back; the source may overlap what is being written. Away from
// the output's end whole chunks are copied, writing a little past the match: those bytes are
// rewritten by the symbols that follow.
inline void CopyWindow(uint8_t* out, const uint8_t* end, uint32_t distance, uint32_t len) {
    const uint8_t* from = out - distance;
    uint8_t* const stop = out + len;
    if (distance >= 16 && uint32_t(end - out) >= len + 16) {
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < stop);
    } else if (distance >= 8 && uint32_t(end - out) >= len + 8) {
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < stop);
    } else if (distance == 1) {
        std::memset(out, out[-1], len);
    } else {
        while (out < stop)
            *out++ = *from++;
    }
}

struct DecodeJob {
    uint8_t* output;
    uint32_t outputBytes;
    const uint8_t* oldSource;
    uint32_t oldSourceBytes;
    uint32_t windowAdjust;
    uint32_t deltaAdjust;
};

template <bool DELTA>
bool DecodeBlocks(CmpDecodeState* state, CCmpBitReader* reader, const DecodeJob& job) {
    uint8_t* out = job.output;
    uint8_t* const end = job.output + job.outputBytes;
    const uint8_t* const old = job.oldSource;
    const uint32_t oldBytes = job.oldSourceBytes;
    const uint32_t windowAdjust = job.windowAdjust + 1;
    const uint32_t deltaAdjust = job.deltaAdjust + 1;
    const uint32_t deltaNear = job.deltaAdjust + 256;
    uint32_t position = 0;    // P: where the old data lines up with the output
    uint32_t lastSource = 0;  // Q: where the previous delta match copied from

    while (out < end) {
        if (reader->ReadPastEnd())
            return false;
        if (!ReadTable(reader, state->lengths, DELTA ? CMP_DELTA_SYMBOLS : CMP_WINDOW_SYMBOLS, &state->lit))
            return false;
        if (!ReadTable(reader, state->lengths, CMP_DIST_CODES, &state->dist))
            return false;
        if (DELTA && !ReadTable(reader, state->lengths, CMP_DELTA_CODES, &state->delta))
            return false;
        reader->Refill();
        uint32_t symbols = (reader->Read(4) + 1) * CMP_BLOCK_UNIT;

        // A local copy keeps the reader in registers while bytes are stored.
        CCmpBitReader bits = *reader;
        for (; symbols && out < end; --symbols) {
            uint32_t symbol = NextSymbol(state->lit, bits);
            if (symbol < CMP_LITERALS) {
                *out++ = uint8_t(symbol);
                if (DELTA)
                    ++position;
                continue;
            }
            if (symbol < CMP_WINDOW_SYMBOLS) {
                uint32_t len = NextLength(symbol - CMP_LITERALS, bits) + windowAdjust;
                if (len > uint32_t(end - out))
                    return false;
                uint32_t distCode = NextSymbol(state->dist, bits);
                if (distCode >= CMP_DIST_CODES)
                    return false;
                uint32_t distance = NextDistance(distCode, bits);
                if (distance >= uint32_t(out - job.output))
                    return false;
                CopyWindow(out, end, distance + 1, len);
                out += len;
                if (DELTA)
                    position += len;
                continue;
            }
            if (!DELTA || symbol >= CMP_DELTA_SYMBOLS)
                return false;
            uint32_t len = NextLength(symbol - CMP_WINDOW_SYMBOLS, bits) + deltaAdjust;
            if (len > uint32_t(end - out))
                return false;
            uint32_t offsetCode = NextSymbol(state->delta, bits);
            if (offsetCode >= CMP_DELTA_CODES)
                return false;
            uint32_t magnitude = NextDistance(offsetCode >> 1, bits);
            uint32_t source = (offsetCode & 1) ? position - magnitude : position + magnitude;
            // Written so that no sum can wrap past the old data's end.
            if (source > oldBytes || len > oldBytes - source)
                return false;
            std::memcpy(out, old + source, len);
            out += len;
            if (source - lastSource > deltaNear && lastSource - source > deltaNear)
                position += len;
            else
                position = source + len;
            lastSource = source;
        }
        *reader = bits;
    }
    // The output is full: the stream must end here. It was read to its last word and not beyond,
    // and what is left of that word is the encoder's zero padding: a symbol left unread (asked
    // for fewer bytes than the stream holds) fails unless its code is all zero bits.
    return !reader->ReadPastEnd() && !reader->WordLeft() && reader->ZeroFrom(reader->Position());
}

bool Corrupt() {
    LogMsg(LOG_ERROR, "CmpDecompress(): corrupt data");
    return false;
}

}  // namespace

bool CmpDecompress(void* output, uint32_t outputBytes, const void* compressed, uint32_t compressedBytes,
                   const void* oldSource, uint32_t oldSourceBytes) {
    ASSERT(output || !outputBytes);
    ASSERT(compressed || !compressedBytes);
    ASSERT(oldSource || !oldSourceBytes);
    ASSERT(!CmpOverlaps(output, outputBytes, compressed, compressedBytes));
    ASSERT(!CmpOverlaps(output, outputBytes, oldSource, oldSourceBytes));

    // A stream longer than its output is never written, but may arrive from a server.
    if (compressedBytes > outputBytes)
        return Corrupt();
    if (compressedBytes == outputBytes) {
        if (outputBytes)
            std::memcpy(output, compressed, outputBytes);
        return true;
    }

    CCmpBitReader reader(static_cast<const uint8_t*>(compressed), compressedBytes);
    uint32_t method = reader.Read(4);
    if (method != CMP_METHOD_WINDOW && method != CMP_METHOD_DELTA)
        return Corrupt();
    DecodeJob job;
    job.output = static_cast<uint8_t*>(output);
    job.outputBytes = outputBytes;
    job.oldSource = static_cast<const uint8_t*>(oldSource);
    job.oldSourceBytes = oldSourceBytes;
    job.windowAdjust = reader.Read(4);
    job.deltaAdjust = method == CMP_METHOD_DELTA ? reader.Read(4) : 0;

    auto* state = static_cast<CmpDecodeState*>(ALLOC(sizeof(CmpDecodeState)));
    bool decoded = method == CMP_METHOD_DELTA ? DecodeBlocks<true>(state, &reader, job)
                                              : DecodeBlocks<false>(state, &reader, job);
    FREE(state);
    return decoded ? true : Corrupt();
}

uint64_t CmpDecodedBytesMax(uint32_t compressedBytes) {
    uint32_t shortestRun = CMP_MAX_CODE_BITS;
    for (uint32_t v = 0; v < CMP_RUN_SYMBOLS; ++v)
        shortestRun = s_runCodeBits[v] < shortestRun ? s_runCodeBits[v] : shortestRun;
    uint32_t longestMatch = 0;
    for (uint32_t code = 0; code < CMP_LENGTH_CODES; ++code) {
        const uint32_t len = s_lengthBase[code] + (1u << s_lengthExtra[code]) - 1;
        longestMatch = len > longestMatch ? len : longestMatch;
    }
    longestMatch += 16;  // the largest length adjust, plus one
    // Symbol count (4), the counts of the literal and distance tables (16 each), and the runs
    // that cover the 256 literals before a match code (at most 8 lengths a run).
    const uint64_t blockBits = 4 + 16 + 16 + uint64_t(CMP_LITERALS / 8 + 1) * shortestRun;
    const uint64_t blocks = uint64_t(compressedBytes) * 8 / blockBits + 1;
    const uint64_t bound = blocks * 16 * CMP_BLOCK_UNIT * longestMatch;
    return bound > compressedBytes ? bound : compressedBytes;
}
