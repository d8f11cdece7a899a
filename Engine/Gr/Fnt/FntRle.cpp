// Glyph records: decoder, encoder, glyph index and level histogram.
#include "Engine/Gr/Fnt/Fnt.h"

#include "Base/Os/Assert.h"

#include <algorithm>

// Ascending but uneven: the first step above 0 is already 0x66. Entries 0 and 15 must stay 0x00
// and 0xFF, since the two-level codes flip between them by complement.
const uint8_t FNT_LEVELS[16] = {0x00, 0x66, 0x79, 0x8D, 0x97, 0xA5, 0xAF, 0xBD,
                                0xC6, 0xCE, 0xD6, 0xDE, 0xE7, 0xEF, 0xF7, 0xFF};

// ---- Decoder ----

bool FntRle::Fail() {
    // Clearing the counts makes every later read stop at its first test. Returning false lets
    // callers fail and leave in one statement.
    m_failed = true;
    m_remaining = 0;
    m_spanCount = 0;
    return false;
}

// The low half of a byte comes first. Past the end it returns 0, a value that ends the loop in
// RunLength, so callers may check m_failed once after several reads.
uint32_t FntRle::Nibble() {
    if (m_nibble >= m_nibbleEnd) {
        Fail();
        return 0;
    }
    uint8_t byte = m_data[m_nibble >> 1];
    uint32_t value = (m_nibble & 1) ? (byte >> 4) : (byte & 0xF);
    ++m_nibble;
    return value;
}

// Values below 8 take one nibble, up to 119 two, and up to 2047 four. For 300 the nibbles are C,
// F, 5, 2: 4 + 8 * 5 + 128 * 2 = 300.
uint32_t FntRle::Number() {
    uint32_t n = Nibble();
    if (n < 8)
        return n;
    uint32_t v = n & 7;
    uint32_t m = Nibble();
    if (m < 15)
        return v + 8 * m;
    uint32_t a = Nibble();
    uint32_t b = Nibble();
    return v + 8 * a + 128 * b;
}

// Nibbles are added until one is below 15, starting from 1 because no run is empty: 15 and 4 make
// 20, and a run of 16 needs 15 and then 0.
uint32_t FntRle::RunLength() {
    uint32_t run = 1;
    uint32_t n;
    do {
        n = Nibble();
        run += n;
    } while (n == 15 && !m_failed);
    return run;
}

bool FntRle::NextSpan() {
    // Grey spans name their level, and just the two extremes carry a length; other levels stand
    // for one pixel. Two-level spans hold a length alone, the level being the complement of the
    // previous one.
    if (m_type == FNT_RLE_GREY) {
        uint32_t q = Nibble();
        m_level = FNT_LEVELS[q];
        m_spanCount = (q == 0 || q == 15) ? RunLength() : 1;
    } else {
        m_level = static_cast<uint8_t>(~m_level);
        m_spanCount = RunLength();
    }
    // A span may not run past the glyph: such a record is broken, not merely long.
    if (m_failed || m_spanCount > m_remaining)
        return Fail();
    return true;
}

bool FntRle::Begin(const uint8_t* data, uint32_t bytes, uint32_t offset) {
    m_data = data;
    m_nibbleEnd = bytes * 2;
    m_nibble = offset * 2;
    m_failed = false;
    m_remaining = 0;
    m_spanCount = 0;
    m_top = Number();
    // Width and height are stored less one, so they run from 1 to 2048 and their product fits
    // easily in 32 bits.
    m_width = Number() + 1;
    m_height = Number() + 1;
    m_type = Nibble();
    if (m_failed)
        return Fail();
    if (m_type != FNT_RLE_TWO_LEVEL_DARK && m_type != FNT_RLE_GREY && m_type != FNT_RLE_TWO_LEVEL_LIGHT)
        return Fail();
    m_remaining = m_width * m_height;
    // Set to the opposite of the first level, because NextSpan flips it before use: type 0 starts
    // from 0xFF and so yields 0x00. Grey overwrites it.
    m_level = static_cast<uint8_t>(~FNT_LEVELS[m_type]);
    return NextSpan();
}

bool FntRle::ReadPixel(uint8_t* level) {
    if (!m_remaining)
        return false;
    *level = m_level;
    --m_spanCount;
    --m_remaining;
    // The next span is read as soon as this one is used up, so m_spanCount is nonzero while pixels
    // remain. If that span is broken the call returns false although *level is already written.
    if (!m_spanCount && m_remaining)
        return NextSpan();
    return true;
}

bool FntRle::ReadRun(uint8_t* level, uint32_t* count) {
    if (!m_remaining)
        return false;
    *level = m_level;
    *count = m_spanCount;
    m_remaining -= m_spanCount;
    m_spanCount = 0;
    if (m_remaining)
        return NextSpan();
    return true;
}

// Skips across span borders. Asking for more pixels than remain returns false without marking the
// record as broken.
bool FntRle::Skip(uint32_t count) {
    while (count) {
        if (!m_remaining)
            return false;
        uint32_t take = std::min(count, m_spanCount);
        m_spanCount -= take;
        m_remaining -= take;
        count -= take;
        if (!m_spanCount && m_remaining && !NextSpan())
            return false;
    }
    return true;
}

// ---- Encoder ----

namespace FntDetail {

// Packs nibbles low half first, as FntRle reads them. A new writer always opens a fresh byte, and
// an odd count leaves the last high half 0, so records start on whole bytes.
class NibbleWriter {
public:
    explicit NibbleWriter(std::vector<uint8_t>* out) : m_out(out) {}
    void Put(uint32_t nibble) {
        if (m_low) {
            m_out->push_back(static_cast<uint8_t>(nibble & 0xF));
        } else {
            m_out->back() = static_cast<uint8_t>(m_out->back() | ((nibble & 0xF) << 4));
        }
        m_low = !m_low;
    }
    void Number(uint32_t value) {
        if (value < 8) {
            Put(value);
            return;
        }
        // Inverse of FntRle::Number. 119 has m = 14 and still fits two nibbles; 120 has m = 15,
        // which is the escape mark, and so takes four.
        uint32_t m = value >> 3;
        Put(8 | (value & 7));
        if (m < 15) {
            Put(m);
        } else {
            Put(15);
            Put((value >> 3) & 0xF);
            Put(value >> 7);
        }
    }
    void Run(uint32_t count) {
        uint32_t rest = count - 1;
        while (rest >= 15) {
            Put(15);
            rest -= 15;
        }
        Put(rest);
    }

private:
    std::vector<uint8_t>* m_out;
    bool m_low = true;
};

}  // namespace FntDetail

// The strict comparison gives ties to the lower index: 51 lies midway between 0 and 102 and
// becomes 0, while 52 becomes 1.
uint8_t FntQuantize(uint8_t coverage) {
    uint32_t best = 0;
    uint32_t bestDistance = 256;
    for (uint32_t q = 0; q < 16; ++q) {
        uint32_t distance = coverage > FNT_LEVELS[q] ? coverage - FNT_LEVELS[q] : FNT_LEVELS[q] - coverage;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = q;
        }
    }
    return static_cast<uint8_t>(best);
}

bool FntEncodeGlyph(const uint8_t* levelIndices, uint32_t width, uint32_t height, uint32_t top,
                    std::vector<uint8_t>* out) {
    // Zero is tested first, as width - 1 would wrap. All checks come before the writer is made, so
    // a refused image leaves out untouched.
    if (!width || !height || width - 1 > FNT_NUMBER_MAX || height - 1 > FNT_NUMBER_MAX ||
        top > FNT_NUMBER_MAX)
        return false;
    uint32_t pixels = width * height;
    bool twoLevel = true;
    for (uint32_t i = 0; i < pixels; ++i) {
        if (levelIndices[i] > 15)
            return false;
        if (levelIndices[i] != 0 && levelIndices[i] != 15)
            twoLevel = false;
    }
    FntDetail::NibbleWriter writer(out);
    writer.Number(top);
    writer.Number(width - 1);
    writer.Number(height - 1);
    uint32_t i = 0;
    if (twoLevel) {
        // Runs carry no level, so the type must state the first one. Each run below is taken as
        // long as possible, which makes the levels truly alternate.
        writer.Put(levelIndices[0] == 15 ? FNT_RLE_TWO_LEVEL_LIGHT : FNT_RLE_TWO_LEVEL_DARK);
        while (i < pixels) {
            uint32_t end = i + 1;
            while (end < pixels && levelIndices[end] == levelIndices[i])
                ++end;
            writer.Run(end - i);
            i = end;
        }
        return true;
    }
    writer.Put(FNT_RLE_GREY);
    while (i < pixels) {
        uint8_t q = levelIndices[i];
        writer.Put(q);
        if (q != 0 && q != 15) {
            ++i;
            continue;
        }
        uint32_t end = i + 1;
        while (end < pixels && levelIndices[end] == q)
            ++end;
        writer.Run(end - i);
        i = end;
    }
    return true;
}

uint32_t FntRecordSize(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t rangeIndex,
                       FntGlyphInfo* info) {
    FntRle rle;
    // Skipping every pixel decodes the whole record, which both validates it and brings EndOffset
    // to its end. On failure info is left unchanged.
    if (offset >= bytes || !rle.Begin(data, bytes, offset) || !rle.Skip(rle.Remaining()))
        return 0;
    info->offset = offset;
    info->rangeIndex = rangeIndex;
    return rle.EndOffset() - offset;
}

// ---- Glyph index ----

void FntHash::SetSize(uint32_t slots) {
    ASSERT(m_entries.empty());
    // Rounds up to a power of two so that code & m_mask covers every slot: 1000 slots become 1024
    // with mask 0x3FF.
    uint32_t size = 1;
    while (size < slots)
        size <<= 1;
    m_mask = size - 1;
}

void FntHash::Insert(uint16_t code, const FntGlyphInfo& info) {
    ASSERT(code);
    if (m_entries.empty())
        m_entries.resize(m_mask + 1, Entry{});
    Entry& slot = m_entries[code & m_mask];
    // The old head moves to the end of the array with its own chain link, and the new entry takes
    // the slot and points to it. With mask 0x7FF, 0x841 displaces 0x41 this way. Appended entries
    // never have index 0, so 0 can mean none.
    if (slot.code) {
        m_entries.push_back(slot);
        m_entries[code & m_mask].next = static_cast<uint32_t>(m_entries.size() - 1);
    }
    // Looked up again because push_back may have moved the array. Pointers from Find and Iterate
    // are likewise void after an insert.
    Entry& target = m_entries[code & m_mask];
    target.info = info;
    target.code = code;
    ++m_count;
}

FntHash::Entry* FntHash::Find(uint16_t code) {
    // Code 0 marks an empty slot and would otherwise match one.
    if (!code || m_entries.empty())
        return nullptr;
    uint32_t index = code & m_mask;
    for (;;) {
        Entry& entry = m_entries[index];
        if (entry.code == code)
            return &entry;
        if (!entry.next)
            return nullptr;
        index = entry.next;
    }
}

// Goes through the array, slots first and then displaced entries, so the order is not that of the
// codes.
FntHash::Entry* FntHash::Iterate(Entry* previous) {
    size_t index = previous ? static_cast<size_t>(previous - m_entries.data()) + 1 : 0;
    for (; index < m_entries.size(); ++index)
        if (m_entries[index].code)
            return &m_entries[index];
    return nullptr;
}

void FntHash::Clear() {
    // The mask is kept, so the next Insert makes the same number of slots; SetSize is allowed
    // again from here.
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_count = 0;
}

bool FntIndexRange(const uint8_t* data, uint32_t bytes, uint32_t firstCode, uint32_t endCode,
                   uint32_t rangeIndex, FntHash* hash, uint32_t* nextCode) {
    uint32_t offset = 0;
    uint32_t code = firstCode;
    while (offset < bytes) {
        FntGlyphInfo info{};
        uint32_t size;
        // The code limits are tested before the record is decoded. A failure empties the whole
        // hash, including glyphs added by earlier calls.
        if ((endCode && code >= endCode) || code > 0xFFFF ||
            !(size = FntRecordSize(data, bytes, offset, rangeIndex, &info))) {
            hash->Clear();
            *nextCode = firstCode;
            return false;
        }
        if (code)  // code 0 ends a text, so it never has a glyph
            hash->Insert(static_cast<uint16_t>(code), info);
        offset += size;
        // Codes are implied by record order: 95 records from 0x20 end with *nextCode at 0x7F.
        ++code;
    }
    *nextCode = code;
    return true;
}

// ---- Level histogram ----

void FntHist::Clear() {
    std::fill(std::begin(m_count), std::end(m_count), 0u);
}

bool FntHist::Add(const uint8_t* data, uint32_t bytes) {
    uint32_t offset = 0;
    while (offset < bytes) {
        FntRle rle;
        if (!rle.Begin(data, bytes, offset))
            return false;
        uint8_t level;
        uint32_t count;
        // ReadRun returns false both at the end and on a broken record, so Failed must tell them
        // apart. Counts added before a failure stay in the histogram.
        while (rle.ReadRun(&level, &count))
            m_count[level] += count;
        if (rle.Failed())
            return false;
        offset = rle.EndOffset();
    }
    return true;
}

uint32_t FntHist::Mode(uint32_t first, uint32_t last) const {
    ASSERT(first <= last);
    uint32_t best = first;
    // Ties keep the lowest level, and an empty range returns first. last must be at most 255.
    for (uint32_t level = first; level <= last; ++level)
        if (m_count[level] > m_count[best])
            best = level;
    return best;
}

uint32_t FntHist::Percentile(uint32_t first, uint32_t last, uint32_t percent) const {
    uint32_t total = 0;
    for (uint32_t level = first; level <= last; ++level)
        total += m_count[level];
    if (!total)
        return first;
    // From this total on, multiplying by 100 first could overflow 32 bits, so the division goes
    // first at a small loss of precision.
    uint32_t target = total >= 0x28F5C28 ? (total / 100) * percent : total * percent / 100;
    for (uint32_t level = first; level <= last; ++level) {
        // With counts 10, 30 and 60 and percent 50 the target goes 50, 40, 10, and the third level
        // is returned. At 100 percent no level exceeds it and last is the result.
        if (m_count[level] > target)
            return level;
        target -= m_count[level];
    }
    return last;
}
