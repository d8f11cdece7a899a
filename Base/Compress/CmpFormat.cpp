#include "Base/Compress/CmpFormat.h"

#include "Base/Os/Assert.h"

#include <algorithm>
#include <cstring>

// Row = high nibble of the run byte, column = low nibble.
const uint8_t s_runCodeBits[CMP_RUN_SYMBOLS] = {
    4,  10, 10, 7,  6,  6,  5,  4,  3,  3,  3,  4,  4,  7,  11, 15,  // 0x00
    15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x10
    6,  16, 13, 9,  8,  7,  7,  7,  6,  5,  5,  6,  6,  10, 13, 16,  // 0x20
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x30
    6,  16, 16, 10, 10, 10, 9,  8,  7,  7,  6,  8,  8,  11, 14, 16,  // 0x40
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x50
    9,  16, 16, 9,  11, 10, 10, 9,  9,  8,  8,  11, 11, 14, 16, 16,  // 0x60
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x70
    10, 16, 16, 12, 11, 11, 12, 10, 9,  9,  10, 11, 13, 15, 16, 16,  // 0x80
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0x90
    9,  16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16,  // 0xA0
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0xB0
    10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16,  // 0xC0
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0xD0
    5,  16, 16, 16, 13, 11, 13, 12, 9,  10, 15, 16, 14, 16, 16, 16,  // 0xE0
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 0xF0
};

CmpCodeShape CmpCheckCodeShape(const uint32_t counts[CMP_MAX_CODE_BITS + 1]) {
    // Free code space in units of the current length; at most 2^31, so 64 bits never overflow.
    int64_t left = 1;
    for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        left = left * 2 - counts[len];
        if (left < 0)
            return CMP_CODE_OVERSUBSCRIBED;
    }
    return left ? CMP_CODE_INCOMPLETE : CMP_CODE_COMPLETE;
}

void CmpAssignCodes(const uint8_t* lengths, uint32_t count, uint32_t* codes) {
    uint32_t counts[CMP_MAX_CODE_BITS + 1] = {};
    for (uint32_t s = 0; s < count; ++s) {
        ASSERT(lengths[s] <= CMP_MAX_CODE_BITS);
        ++counts[lengths[s]];
    }
    ASSERT(CmpCheckCodeShape(counts) != CMP_CODE_OVERSUBSCRIBED);

    // next[len] is the code the next symbol of that length gets.
    uint32_t next[CMP_MAX_CODE_BITS + 1] = {};
    int64_t code = 1;
    for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        next[len] = uint32_t(code);
        code = (code - counts[len]) * 2 + 1;
    }
    for (uint32_t s = 0; s < count; ++s)
        if (lengths[s])
            codes[s] = next[lengths[s]]--;
}

void CmpLimitLevels(uint32_t* levelCounts) {
    for (uint32_t i = MAX_POSSIBLE_BITS; i > CMP_MAX_CODE_BITS; --i) {
        while (levelCounts[i]) {
            uint32_t j = i - 2;
            while (!levelCounts[j])
                --j;
            ASSERT(j > 0);
            ASSERT(levelCounts[i] >= 2);
            levelCounts[i] -= 2;
            levelCounts[i - 1] += 1;
            levelCounts[j + 1] += 2;
            levelCounts[j] -= 1;
        }
    }
}

namespace {

// Lengths from the used symbols ordered by decreasing frequency, equal frequencies by increasing
// symbol; lengths already cleared.
void LengthsFromOrder(const uint32_t* freqs, const uint16_t* order, uint32_t used, uint8_t* lengths) {
    if (used < 2)
        return;

    // Two-queue merge: leaves 0..used-1 by ascending frequency, then the merged nodes in the
    // order they are made (their weights never decrease). On equal weights the leaf goes first.
    uint64_t weight[2 * CMP_MAX_ALPHABET];
    uint16_t parent[2 * CMP_MAX_ALPHABET];
    for (uint32_t i = 0; i < used; ++i)
        weight[i] = freqs[order[used - 1 - i]];
    uint32_t nextLeaf = 0, nextMerged = used, made = used;
    auto take = [&]() -> uint32_t {
        if (nextLeaf < used && (nextMerged == made || weight[nextLeaf] <= weight[nextMerged]))
            return nextLeaf++;
        return nextMerged++;
    };
    while (made < 2 * used - 1) {
        uint32_t a = take();
        uint32_t b = take();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = uint16_t(made);
        ++made;
    }

    // Parents come after their children, so depths fill in from the root down.
    uint8_t depth[2 * CMP_MAX_ALPHABET];
    uint32_t root = made - 1;
    depth[root] = 0;
    uint32_t levelCounts[MAX_POSSIBLE_BITS + 1] = {};
    for (uint32_t n = root; n-- > 0;) {
        depth[n] = uint8_t(depth[parent[n]] + 1);
        if (n < used) {
            ASSERT(depth[n] <= MAX_POSSIBLE_BITS);
            ++levelCounts[depth[n]];
        }
    }
    CmpLimitLevels(levelCounts);

    // The most frequent symbols take the shortest lengths.
    uint32_t level = 1;
    for (uint32_t i = 0; i < used; ++i) {
        while (!levelCounts[level])
            ++level;
        --levelCounts[level];
        lengths[order[i]] = uint8_t(level);
    }
}

}  // namespace

// The order comes from one sort of keys that hold the inverted frequency above the symbol: the
// order is total, so it is the one the insertion below gives, at a fraction of its cost on the
// three hundred symbols of a literal table (a small file's last block builds that table dozens of
// times).
void CmpHuffmanLengths(const uint32_t* freqs, uint32_t count, uint8_t* lengths) {
    ASSERT(count <= CMP_MAX_ALPHABET);
    std::memset(lengths, 0, count);
    uint64_t keys[CMP_MAX_ALPHABET];
    uint32_t used = 0;
    for (uint32_t s = 0; s < count; ++s)
        if (freqs[s])
            keys[used++] = uint64_t(UINT32_MAX - freqs[s]) << 16 | s;
    std::sort(keys, keys + used);
    uint16_t order[CMP_MAX_ALPHABET];
    for (uint32_t i = 0; i < used; ++i)
        order[i] = uint16_t(keys[i] & 0xFFFF);
    LengthsFromOrder(freqs, order, used, lengths);
}

void CmpHuffmanLengthsOrdered(const uint32_t* freqs, uint32_t count, const uint16_t* order, uint32_t used,
                              uint8_t* lengths) {
    ASSERT(count <= CMP_MAX_ALPHABET);
    std::memset(lengths, 0, count);
    LengthsFromOrder(freqs, order, used, lengths);
}

void CmpHuffmanLengthsPlain(const uint32_t* freqs, uint32_t count, uint8_t* lengths) {
    ASSERT(count <= CMP_MAX_ALPHABET);
    std::memset(lengths, 0, count);

    // Used symbols by decreasing frequency, equal frequencies by increasing symbol.
    uint16_t order[CMP_MAX_ALPHABET];
    uint32_t used = 0;
    for (uint32_t s = 0; s < count; ++s) {
        if (!freqs[s])
            continue;
        uint32_t at = used++;
        while (at && freqs[order[at - 1]] < freqs[s]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = uint16_t(s);
    }
    LengthsFromOrder(freqs, order, used, lengths);
}

bool CmpBlockEnds(uint32_t symbols, uint32_t matches, uint32_t* matchesChecked) {
    ASSERT(symbols && symbols % CMP_BLOCK_UNIT == 0 && symbols <= CMP_MAX_BLOCK);
    // Dense matches make fresh tables pay; the difference is taken as an unsigned 32-bit value.
    if (symbols == CMP_MAX_BLOCK || 2 * matches - *matchesChecked >= FLUSH_MATCH_SCORE)
        return true;
    *matchesChecked = matches;
    return false;
}

void CCmpBitWriter::StoreWord(uint32_t word) {
    if (m_storedWords >= m_capacityWords) {
        m_full = true;
        return;
    }
    uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    std::memcpy(m_output + 4 * size_t(m_storedWords), bytes, 4);
    ++m_storedWords;
}

namespace {
struct RunCode {
    uint32_t code[CMP_RUN_SYMBOLS];
};
RunCode MakeRunCode() {
    RunCode run;
    CmpAssignCodes(s_runCodeBits, CMP_RUN_SYMBOLS, run.code);
    return run;
}
}  // namespace

void CmpWriteRun(CCmpBitWriter* writer, uint32_t runByte) {
    static const RunCode s_runCode = MakeRunCode();
    ASSERT(runByte < CMP_RUN_SYMBOLS);
    writer->Write(s_runCode.code[runByte], s_runCodeBits[runByte]);
}

void CmpWriteTable(CCmpBitWriter* writer, const uint8_t* lengths, uint32_t count) {
    ASSERT(count <= 0xFFFF);
    writer->Write(count, 16);
    for (uint32_t s = count; s > 0;) {
        uint32_t len = lengths[s - 1];
        ASSERT(len <= CMP_MAX_CODE_BITS);
        uint32_t run = 1;
        while (run < CMP_MAX_RUN && run < s && lengths[s - 1 - run] == len)
            ++run;
        CmpWriteRun(writer, ((run - 1) << 5) | len);
        s -= run;
    }
}
