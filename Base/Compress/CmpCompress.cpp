#include "Base/Compress/CmpFormat.h"
#include "Base/Compress/Compress.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t WINDOW_HASH_BITS = 15;
constexpr uint32_t DELTA_HASH_BITS = 18;
constexpr uint32_t WINDOW_MASK = CMP_WINDOW_BYTES - 1;
constexpr uint32_t MAX_CANDIDATES = 256;    // the 256th candidate is never examined
constexpr uint32_t GOOD_WINDOW_LENGTH = 9;  // long enough to cut a chain walk short
constexpr uint32_t GOOD_DELTA_LENGTH = 12;
constexpr uint32_t FIRST_SYMBOL_ROOM = 16384;
constexpr uint32_t DELTA_NEAR = CMP_DELTA_ADJUST + 256;  // the decoder's realignment threshold
constexpr int32_t NO_POSITION = -1;
constexpr uint32_t MAX_KEY_BITS = 5;  // bits that split a hash's chain by a second hash

// Fixed random values for the match-finding hashes (splitmix64 from a fixed seed).
constexpr std::array<uint32_t, 256> MakeHashValues() {
    std::array<uint32_t, 256> values{};
    uint64_t state = 0x48616C76616E6531ull;
    for (uint32_t& value : values) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        value = uint32_t((z ^ (z >> 31)) >> 32);
    }
    return values;
}
constexpr std::array<uint32_t, 256> s_hashValues = MakeHashValues();

constexpr uint32_t HighBit(uint32_t v) {
    return 31 - uint32_t(std::countl_zero(v));
}

// Length code of (match length - minimum length), 0-255.
constexpr uint32_t LengthCode(uint32_t value) {
    if (value < 8)
        return value;
    if (value == 255)
        return 28;
    uint32_t high = HighBit(value);
    return 4 * (high - 1) + ((value >> (high - 2)) & 3);
}
// Distance code of a distance value or delta magnitude.
constexpr uint32_t DistCode(uint32_t value) {
    if (value < 4)
        return value;
    uint32_t high = HighBit(value);
    return 2 * high + ((value >> (high - 1)) & 1);
}

template <uint32_t N, class F>
constexpr std::array<uint8_t, N> MakeByteTable(F f) {
    std::array<uint8_t, N> table{};
    for (uint32_t i = 0; i < N; ++i)
        table[i] = uint8_t(f(i));
    return table;
}
constexpr auto s_codeLength = MakeByteTable<256>(LengthCode);
constexpr auto s_extraBitsLength = MakeByteTable<CMP_LENGTH_CODES>(CmpLengthExtraBits);
constexpr auto s_extraBitsDistance = MakeByteTable<CMP_DIST_CODES>(CmpDistExtraBits);
constexpr auto s_extraBitsDistanceDelta = MakeByteTable<CMP_MAGNITUDE_CODES>(CmpDistExtraBits);

struct CmpSymbol {
    uint16_t code;        // literal, window length or delta length symbol
    uint8_t lengthExtra;  // value of the length's extra bits
    uint8_t distCode;     // distance code, or delta offset code
    uint32_t distExtra;   // value of the distance's extra bits
};

// A window position's places in its narrowed chains: the previous position with the same key of
// three, four and eight bytes, and how many positions had entered its hash's chain once it had
// (which gives its place in the whole chain).
struct CmpLink {
    int32_t previous;
    int32_t previousLong;    // previous position with the same key of four bytes
    int32_t previousLonger;  // of eight bytes
    uint32_t ordinal;
};

struct Match {
    uint32_t length = 0;  // 0: none
    bool delta = false;
    uint32_t from = 0;  // window: distance back; delta: position in the old data
};

// For inputs below the key tables' first growth step the search runs over lists instead of chains:
// every position before the one searched has been entered by then, so a hash's chain is simply
// its positions in order, newest first. Each hash's positions are laid out side by side once, and
// a walk reads its candidates from one run of memory rather than from link to link.
constexpr uint32_t NO_LIST = UINT32_MAX;

// A hash's list: where it starts among all lists (NO_LIST: no position has the hash) and its length.
struct CmpList {
    uint32_t start;
    uint32_t count;
};

void ClearLists(CmpList* lists) {
    for (uint32_t hash = 0; hash < 1u << WINDOW_HASH_BITS; ++hash)
        lists[hash] = {NO_LIST, 0};
}

// A block an encoder fills afresh each time: grown when too small, its old content dropped.
class CCmpKeptBlock {
public:
    CCmpKeptBlock() = default;
    CCmpKeptBlock(const CCmpKeptBlock&) = delete;
    CCmpKeptBlock& operator=(const CCmpKeptBlock&) = delete;
    ~CCmpKeptBlock() { FREE(m_block); }

    void* Reserve(size_t bytes) {
        if (m_bytes < bytes) {
            FREE(m_block);
            m_block = ALLOC(bytes);
            m_bytes = bytes;
        }
        return m_block;
    }
    // A block that was grown in place by its user.
    void Adopt(void* block, size_t bytes) {
        m_block = block;
        m_bytes = bytes;
    }
    void* Block() const { return m_block; }
    size_t Bytes() const { return m_bytes; }
    void Trim(size_t most) {
        if (m_bytes > most) {
            FREE(m_block);
            m_block = nullptr;
            m_bytes = 0;
        }
    }

private:
    void* m_block = nullptr;
    size_t m_bytes = 0;
};

// The encoder's tables, kept by each thread between calls: a download compresses thousands of
// files, and allocating and clearing megabytes for each cost more than encoding most of them (the
// large blocks came fresh from the kernel every time). Only the per-hash lists must meet each
// input in their first state, which the encoder that took them restores where its input touched
// them; every other table is filled before it is read. A second encoder on the same thread (none
// runs inside another today) gets tables of its own.
class CCmpTables {
public:
    CCmpTables() = default;
    CCmpTables(const CCmpTables&) = delete;
    CCmpTables& operator=(const CCmpTables&) = delete;
    ~CCmpTables() {
        FREE(m_lists);
        FREE(m_listHashes);
    }

    CmpList* Lists() {
        if (!m_lists) {
            m_lists = static_cast<CmpList*>(ALLOC(sizeof(CmpList) << WINDOW_HASH_BITS));
            ClearLists(m_lists);
        }
        return m_lists;
    }
    // Room for every hash once: the hashes whose lists an input filled, in the order it met them.
    uint16_t* ListHashes() {
        if (!m_listHashes)
            m_listHashes = static_cast<uint16_t*>(ALLOC(sizeof(uint16_t) << WINDOW_HASH_BITS));
        return m_listHashes;
    }
    // A block past this size is given back once the encoder is done: one huge input does not
    // keep its tables for the thread's life.
    static constexpr size_t KEPT_BYTES_MOST = size_t(16) << 20;
    void Trim() {
        for (CCmpKeptBlock* block : {&hashCount, &keyHead, &links, &listPositions, &listPlace, &listRank,
                                     &deltaHead, &deltaChain, &symbols})
            block->Trim(KEPT_BYTES_MOST);
    }

    CCmpKeptBlock hashCount, keyHead, links;
    CCmpKeptBlock listPositions, listPlace, listRank;
    CCmpKeptBlock deltaHead, deltaChain;
    CCmpKeptBlock symbols;
    bool taken = false;

private:
    CmpList* m_lists = nullptr;
    uint16_t* m_listHashes = nullptr;
};

thread_local CCmpTables s_tables;

class CCmpEncoder {
public:
    CCmpEncoder(uint8_t* output, uint32_t capacityWords, const uint8_t* source, uint32_t sourceBytes,
                const uint8_t* oldSource, uint32_t oldSourceBytes, bool plainWalk);
    ~CCmpEncoder();
    CCmpEncoder(const CCmpEncoder&) = delete;
    CCmpEncoder& operator=(const CCmpEncoder&) = delete;

    // Encodes the whole source; false when the output does not fit.
    bool Encode();
    uint32_t BytesStored() const { return m_writer.BytesStored(); }

private:
    void IndexOldSource();
    uint32_t WindowHash(uint32_t pos) const;
    uint32_t KeyOf(uint32_t pos, uint32_t hash) const;
    uint32_t LongKeyOf(uint32_t pos, uint32_t hash) const;
    uint32_t LongerKeyOf(uint32_t pos, uint32_t hash) const;
    void Insert(uint32_t pos);
    Match FindWindowMatch(uint32_t pos) const;
    Match FindWindowMatchPlain(uint32_t pos) const;
    void BuildLists();
    Match FindWindowMatchInList(uint32_t pos) const;
    Match FindDeltaMatch(uint32_t pos) const;
    void EmitLiteral(uint8_t byte);
    void EmitMatch(const Match& match);
    void AddSymbol(const CmpSymbol& symbol, bool isMatch);
    void FlushDueBlock();
    void FlushBlock(bool last);
    uint32_t EndBits(const uint8_t* litLengths, uint32_t litCount, uint32_t restBits) const;
    bool EndIsAmbiguous(const uint8_t* litLengths, uint32_t litCount, uint32_t restBits) const;
    uint32_t MarkEnd(uint8_t* litLengths, uint32_t litCount) const;

    CCmpBitWriter m_writer;
    const uint8_t* m_source;
    uint32_t m_sourceBytes;
    const uint8_t* m_old;
    uint32_t m_oldBytes;
    bool m_delta;
    bool m_plainWalk;  // every candidate of a hash's chain visited in turn (the reference form)

    // The match search visits a hash's chain newest first, up to a count of candidates. Only the
    // candidates with the same first three bytes can match, so the chain is kept split by a
    // second hash of those bytes (the key), and each position's place in the whole chain comes
    // from its ordinal: the visits, counts and stopping points stay those of the whole chain.
    uint32_t m_keyBits = 0;
    uint32_t* m_hashCount = nullptr;     // positions that entered each hash's chain
    int32_t* m_keyHead = nullptr;        // newest position per key
    int32_t* m_longKeyHead = nullptr;    // newest position per key of four bytes (also within a hash)
    int32_t* m_longerKeyHead = nullptr;  // of eight bytes
    CmpLink* m_links = nullptr;          // by position modulo the window

    // Lists: each hash's positions in order, and each position's place in them and in its own
    // hash's list (the candidates before it), so that a search reads nothing of the hash's entry.
    bool m_listWalk = false;
    int32_t* m_listPositions = nullptr;
    uint32_t* m_listPlace = nullptr;  // the position's hash while the lists are laid out
    uint32_t* m_listRank = nullptr;
    CmpList* m_lists = nullptr;
    uint16_t* m_listHashes = nullptr;  // the hashes that have a list, in order of their first position
    uint32_t m_listHashCount = 0;

    // The thread's kept tables, or the encoder's own where another encoder holds them (and for the
    // plain walk, which is the reference form and allocates afresh).
    CCmpTables m_ownTables;
    CCmpTables* m_tables = &m_ownTables;

    int32_t* m_head = nullptr;   // plain walk: newest position per window hash
    int32_t* m_chain = nullptr;  // plain walk: previous position with the same hash
    int32_t* m_deltaHead = nullptr;
    int32_t* m_deltaChain = nullptr;

    CmpSymbol* m_symbols = nullptr;
    uint32_t m_symbolRoom = 0;
    uint32_t m_symbolCount = 0;
    uint32_t m_matches = 0;
    uint32_t m_matchesChecked = 0;  // matches at the block's previous unit check
    bool m_blockDue = false;        // the block is complete and is written before the next symbol
    uint32_t m_litLenFreq[CMP_DELTA_SYMBOLS] = {};
    uint32_t m_distWindowFreq[CMP_DIST_FREQS] = {};
    uint32_t m_distDeltaFreq[CMP_DELTA_CODES] = {};

    // The decoder's view of the old data, followed exactly.
    uint32_t m_deltaPosition = 0;
    uint32_t m_lastSource = 0;
};

CCmpEncoder::CCmpEncoder(uint8_t* output, uint32_t capacityWords, const uint8_t* source, uint32_t sourceBytes,
                         const uint8_t* oldSource, uint32_t oldSourceBytes, bool plainWalk)
    : m_writer(output, capacityWords),
      m_source(source),
      m_sourceBytes(sourceBytes),
      m_old(oldSource),
      m_oldBytes(oldSourceBytes),
      m_delta(oldSource != nullptr),
      m_plainWalk(plainWalk) {
    if (!plainWalk && !s_tables.taken) {
        m_tables = &s_tables;
        m_tables->taken = true;
    }
    if (plainWalk) {
        m_head = static_cast<int32_t*>(ALLOC(sizeof(int32_t) << WINDOW_HASH_BITS));
        m_chain = static_cast<int32_t*>(ALLOC(sizeof(int32_t) * CMP_WINDOW_BYTES));
        std::memset(m_head, 0xFF, sizeof(int32_t) << WINDOW_HASH_BITS);
    } else {
        // Key tables no larger than the source each: small inputs do not pay for clearing them.
        while (m_keyBits < MAX_KEY_BITS &&
               (sizeof(int32_t) << (WINDOW_HASH_BITS + m_keyBits + 1)) <= sourceBytes)
            ++m_keyBits;
        if (!m_keyBits) {
            BuildLists();
        } else {
            const size_t keyHeadBytes = sizeof(int32_t) << (WINDOW_HASH_BITS + m_keyBits);
            m_hashCount =
                static_cast<uint32_t*>(m_tables->hashCount.Reserve(sizeof(uint32_t) << WINDOW_HASH_BITS));
            std::memset(m_hashCount, 0, sizeof(uint32_t) << WINDOW_HASH_BITS);
            // The three heads of a hash lie side by side: a position's entries share a few cache lines.
            m_keyHead = static_cast<int32_t*>(m_tables->keyHead.Reserve(3 * keyHeadBytes));
            std::memset(m_keyHead, 0xFF, 3 * keyHeadBytes);
            m_links = static_cast<CmpLink*>(m_tables->links.Reserve(sizeof(CmpLink) * CMP_WINDOW_BYTES));
            m_longKeyHead = m_keyHead + (1u << m_keyBits);
            m_longerKeyHead = m_keyHead + (2u << m_keyBits);
        }
    }
    if (m_delta)
        IndexOldSource();
}

CCmpEncoder::~CCmpEncoder() {
    if (m_listWalk) {
        // Every entry the lists touched goes back to its first state, so that the next input
        // meets the table exactly as a freshly cleared one.
        for (uint32_t i = 0; i < m_listHashCount; ++i)
            m_lists[m_listHashes[i]] = {NO_LIST, 0};
    }
    FREE(m_head);
    FREE(m_chain);
    if (m_tables == &s_tables) {
        m_tables->Trim();
        m_tables->taken = false;
    }
}

uint32_t DeltaHash(const uint8_t* bytes) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < MIN_DELTA_LENGTH; ++i)
        sum += s_hashValues[bytes[i]];
    return sum & ((1u << DELTA_HASH_BITS) - 1);
}

void CCmpEncoder::IndexOldSource() {
    m_deltaHead = static_cast<int32_t*>(m_tables->deltaHead.Reserve(sizeof(int32_t) << DELTA_HASH_BITS));
    m_deltaChain = static_cast<int32_t*>(m_tables->deltaChain.Reserve(sizeof(int32_t) * size_t(m_oldBytes)));
    std::memset(m_deltaHead, 0xFF, sizeof(int32_t) << DELTA_HASH_BITS);
    for (uint32_t pos = 0; pos + MIN_DELTA_LENGTH < m_oldBytes; ++pos) {
        uint32_t hash = DeltaHash(m_old + pos);
        m_deltaChain[pos] = m_deltaHead[hash];
        m_deltaHead[hash] = int32_t(pos);
    }
}

uint32_t CCmpEncoder::WindowHash(uint32_t pos) const {
    const uint8_t* bytes = m_source + pos;
    return (s_hashValues[bytes[0]] + s_hashValues[bytes[1]] + s_hashValues[bytes[2]]) &
           ((1u << WINDOW_HASH_BITS) - 1);
}

// The hash in the high bits, so that positions of one key always share one hash.
uint32_t CCmpEncoder::KeyOf(uint32_t pos, uint32_t hash) const {
    const uint8_t* bytes = m_source + pos;
    const uint32_t three = bytes[0] | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
    return 3 * hash << m_keyBits | ((three * 0x9E3779B1u) >> (32 - MAX_KEY_BITS) & ((1u << m_keyBits) - 1));
}

// The same for the first four bytes, which a position entered in a chain always has.
uint32_t CCmpEncoder::LongKeyOf(uint32_t pos, uint32_t hash) const {
    uint32_t four;
    std::memcpy(&four, m_source + pos, 4);
    return 3 * hash << m_keyBits | ((four * 0x9E3779B1u) >> (32 - MAX_KEY_BITS) & ((1u << m_keyBits) - 1));
}

// Of the first eight bytes, for positions that have them.
uint32_t CCmpEncoder::LongerKeyOf(uint32_t pos, uint32_t hash) const {
    uint64_t eight;
    std::memcpy(&eight, m_source + pos, 8);
    return 3 * hash << m_keyBits |
           (uint32_t((eight * 0x9E3779B97F4A7C15ull) >> (64 - MAX_KEY_BITS)) & ((1u << m_keyBits) - 1));
}

// Lays out the lists of every position that a search may meet as a candidate: those with more than
// MIN_LENGTH bytes left, which are the ones entered in the chains.
void CCmpEncoder::BuildLists() {
    m_listWalk = true;
    const uint32_t entered = m_sourceBytes > MIN_LENGTH ? m_sourceBytes - MIN_LENGTH : 0;
    m_lists = m_tables->Lists();
    m_listHashes = m_tables->ListHashes();
    m_listPositions =
        static_cast<int32_t*>(m_tables->listPositions.Reserve(sizeof(int32_t) * (size_t(entered) + 1)));
    m_listPlace =
        static_cast<uint32_t*>(m_tables->listPlace.Reserve(sizeof(uint32_t) * (size_t(entered) + 1)));
    m_listRank = static_cast<uint32_t*>(m_tables->listRank.Reserve(sizeof(uint32_t) * (size_t(entered) + 1)));
    static_assert(WINDOW_HASH_BITS <= 16);
    // Each position's rank among its hash's positions, counted as they come: the lists are then
    // laid out without counting again. Two positions a step: the hash rolls along the source, two
    // hashes sharing the sum of their two middle bytes' values, so each byte's value is looked up
    // once.
    constexpr uint32_t hashMask = (1u << WINDOW_HASH_BITS) - 1;
    CmpList* const lists = m_lists;
    uint32_t* const listPlace = m_listPlace;
    uint32_t* const listRank = m_listRank;
    uint16_t* const listHashes = m_listHashes;
    uint32_t hashCount = 0;
    auto enter = [&](size_t pos, uint32_t hash) {
        const uint32_t rank = lists[hash].count++;
        listPlace[pos] = hash;
        listRank[pos] = rank;
        if (!rank)
            listHashes[hashCount++] = uint16_t(hash);
    };
    if (entered) {
        const uint8_t* const source = m_source;
        uint32_t first = s_hashValues[source[0]], second = s_hashValues[source[1]];
        size_t pos = 0;
        for (; pos + 2 <= entered; pos += 2) {
            const uint32_t third = s_hashValues[source[pos + 2]], fourth = s_hashValues[source[pos + 3]];
            const uint32_t middle = second + third;
            enter(pos, (first + middle) & hashMask);
            enter(pos + 1, (middle + fourth) & hashMask);
            first = third;
            second = fourth;
        }
        if (pos < entered)
            enter(pos, (first + second + s_hashValues[source[pos + 2]]) & hashMask);
    }
    m_listHashCount = hashCount;
    // The lists in the order their hashes first occur.
    uint32_t next = 0;
    for (uint32_t i = 0; i < hashCount; ++i) {
        CmpList& list = lists[listHashes[i]];
        list.start = next;
        next += list.count;
    }
    int32_t* const listPositions = m_listPositions;
    auto place = [&](size_t pos) {
        const uint32_t place = lists[listPlace[pos]].start + listRank[pos];
        listPositions[place] = int32_t(pos);
        listPlace[pos] = place;
    };
    size_t pos = 0;
    for (; pos + 2 <= entered; pos += 2) {
        place(pos);
        place(pos + 1);
    }
    if (pos < entered)
        place(pos);
}

void CCmpEncoder::Insert(uint32_t pos) {
    if (pos + MIN_LENGTH >= m_sourceBytes || m_listWalk)
        return;
    uint32_t hash = WindowHash(pos);
    if (m_plainWalk) {
        m_chain[pos & WINDOW_MASK] = m_head[hash];
        m_head[hash] = int32_t(pos);
        return;
    }
    const uint32_t key = KeyOf(pos, hash), longKey = LongKeyOf(pos, hash);
    // A position without eight bytes left is never the start of a match longer than eight bytes,
    // the only kind searched along that key.
    int32_t previousLonger = NO_POSITION;
    if (pos + 8 <= m_sourceBytes) {
        const uint32_t longerKey = LongerKeyOf(pos, hash);
        previousLonger = m_longerKeyHead[longerKey];
        m_longerKeyHead[longerKey] = int32_t(pos);
    }
    m_links[pos & WINDOW_MASK] = {m_keyHead[key], m_longKeyHead[longKey], previousLonger,
                                  ++m_hashCount[hash]};
    m_keyHead[key] = int32_t(pos);
    m_longKeyHead[longKey] = int32_t(pos);
}

uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t len = 0;
    while (len + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y)
            return len + uint32_t(std::countr_zero(x ^ y)) / 8;
        len += 8;
    }
    while (len < limit && a[len] == b[len])
        ++len;
    return len;
}

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Whether the chain walk stops before examining candidate number count (from 1).
bool StopWalk(uint32_t count, uint32_t best, uint32_t goodLength) {
    if (count >= MAX_CANDIDATES)
        return true;
    return (count == 64 || count == 128 || count == 192) && best > goodLength;
}

// Whether a walk that examined candidates up to number `from` stops before it examines number `to`
// (from < to), best staying as it is over the candidates in between.
bool StopWalkBetween(uint32_t from, uint32_t to, uint32_t best, uint32_t goodLength) {
    if (to >= MAX_CANDIDATES)
        return true;
    return best > goodLength && to / 64 != from / 64;
}

// The plain walk's result: the candidates of other keys are the ones it turns away, and its stops
// between two candidates of this key are found from their places in the hash's chain. Once a
// match of four (eight) bytes is found, only candidates that share the first four (eight) bytes
// can be longer, and the walk goes on along the key of that many bytes from there.
Match CCmpEncoder::FindWindowMatch(uint32_t pos) const {
    if (m_plainWalk)
        return FindWindowMatchPlain(pos);
    if (m_listWalk)
        return FindWindowMatchInList(pos);
    Match match;
    if (pos + MIN_LENGTH > m_sourceBytes)
        return match;
    const uint8_t* here = m_source + pos;
    uint32_t limit = m_sourceBytes - pos < MAX_LENGTH ? m_sourceBytes - pos : MAX_LENGTH;
    uint32_t best = MIN_LENGTH - 1;
    if (pos + best >= m_sourceBytes)
        return match;
    uint16_t endPair = Load16(here + best - 1);
    const uint32_t hash = WindowHash(pos);
    // Place in the whole chain = positions entered since, plus one.
    const uint32_t newest = m_hashCount[hash] + 1;
    uint32_t examined = 0;
    uint32_t shared = MIN_LENGTH;  // bytes that every candidate still to come must share
    for (int32_t candidate = m_keyHead[KeyOf(pos, hash)]; candidate != NO_POSITION;) {
        if (pos - uint32_t(candidate) > CMP_WINDOW_BYTES)
            break;
        const CmpLink link = m_links[candidate & WINDOW_MASK];
        const uint32_t count = newest - link.ordinal;
        const uint8_t* there = m_source + candidate;
        candidate = shared >= 8 ? link.previousLonger : shared >= 4 ? link.previousLong : link.previous;
        // After a move to a longer key's newest position, the ones already passed are passed by.
        if (count <= examined)
            continue;
        if (StopWalkBetween(examined, count, best, GOOD_WINDOW_LENGTH) || pos + best >= m_sourceBytes)
            break;
        examined = count;
        if (Load16(there + best - 1) != endPair || Load16(there) != Load16(here) || there[2] != here[2])
            continue;
        uint32_t len = MatchLength(here, there, limit);
        if (len > best) {
            best = len;
            match.length = len;
            match.from = uint32_t(here - there);
            if (len >= limit)
                break;
            endPair = Load16(here + best - 1);
            // A longer match must share one byte more than this one. The candidates passed so far
            // that share those bytes would have matched longer already, so the walk goes on from
            // this candidate along the longer key when it has those bytes, else from that key's
            // newest position (the room left, above len, holds those bytes here).
            if (len >= 8) {
                shared = 8;
                candidate = link.previousLonger;
            } else if (len == 7) {
                shared = 8;
                candidate = m_longerKeyHead[LongerKeyOf(pos, hash)];
            } else if (len >= 4) {
                shared = 4;
                candidate = link.previousLong;
            } else {
                shared = 4;
                candidate = m_longKeyHead[LongKeyOf(pos, hash)];
            }
        }
    }
    return match;
}

Match CCmpEncoder::FindWindowMatchPlain(uint32_t pos) const {
    Match match;
    if (pos + MIN_LENGTH > m_sourceBytes)
        return match;
    const uint8_t* here = m_source + pos;
    uint32_t limit = m_sourceBytes - pos < MAX_LENGTH ? m_sourceBytes - pos : MAX_LENGTH;
    uint32_t best = MIN_LENGTH - 1;
    uint16_t endPair = Load16(here + best - 1);
    int32_t candidate = m_head[WindowHash(pos)];
    for (uint32_t count = 1; candidate != NO_POSITION;
         ++count, candidate = m_chain[candidate & WINDOW_MASK]) {
        if (pos - uint32_t(candidate) > CMP_WINDOW_BYTES || pos + best >= m_sourceBytes ||
            StopWalk(count, best, GOOD_WINDOW_LENGTH))
            break;
        const uint8_t* there = m_source + candidate;
        // Only a candidate that agrees on its first three bytes and up to best + 1 can be longer;
        // two bytes at once at each end turn most of the others away.
        if (Load16(there + best - 1) != endPair || Load16(there) != Load16(here) || there[2] != here[2])
            continue;
        uint32_t len = MatchLength(here, there, limit);
        if (len > best) {
            best = len;
            match.length = len;
            match.from = pos - uint32_t(candidate);
            // Nothing further down the chain can be longer than the room left.
            if (len >= limit)
                break;
            endPair = Load16(here + best - 1);
        }
    }
    return match;
}

// The plain walk over a list: the same candidates in the same order, with the same stops. The
// walk goes on only while nothing has stopped it, so the stops need checking only where they can
// start to apply: the window at each candidate, the count where best changes. Candidates are
// screened eight at a time without a branch each; one screened with an older best is only
// measured for nothing, since a candidate that fails the screen for one best cannot beat a longer.
Match CCmpEncoder::FindWindowMatchInList(uint32_t pos) const {
    Match match;
    if (pos + MIN_LENGTH > m_sourceBytes)
        return match;
    const uint8_t* here = m_source + pos;
    const uint32_t limit = m_sourceBytes - pos < MAX_LENGTH ? m_sourceBytes - pos : MAX_LENGTH;
    uint32_t best = MIN_LENGTH - 1;
    uint16_t endPair = Load16(here + best - 1);
    const int32_t* newest;  // the newest candidate; the list's older ones lie below it
    uint32_t available;
    if (pos + MIN_LENGTH < m_sourceBytes) {
        newest = m_listPositions + m_listPlace[pos] - 1;
        available = m_listRank[pos];
    } else {
        // The last position that is searched is entered nowhere; its list is every entry of its hash.
        const CmpList& list = m_lists[WindowHash(pos)];
        if (list.start == NO_LIST)
            return match;
        newest = m_listPositions + list.start + list.count - 1;
        available = list.count;
    }
    // Candidates at a distance past the window.
    const int32_t lowest = pos > CMP_WINDOW_BYTES ? int32_t(pos - CMP_WINDOW_BYTES) : 0;
    uint32_t stop = MAX_CANDIDATES;  // the first candidate number not examined
    if (available + 1 < stop)
        stop = available + 1;
    for (uint32_t first = 1; first < stop; first += 8) {
        const uint32_t batch = stop - first < 8 ? stop - first : 8;
        const int32_t* candidates = newest + 1 - int32_t(first);
        // Only the pair at best's end is screened: a candidate of another three bytes under the
        // same hash passes rarely, and its measured length then stays below three.
        auto screen = [&](uint32_t i) {
            const uint8_t* there = m_source + candidates[-int32_t(i)];
            return uint32_t(Load16(there + best - 1) == endPair) << i;
        };
        uint32_t screened = 0;
        if (batch == 8) {
            screened =
                screen(0) | screen(1) | screen(2) | screen(3) | screen(4) | screen(5) | screen(6) | screen(7);
        } else {
            for (uint32_t i = 0; i < batch; ++i)
                screened |= screen(i);
        }
        // Positions fall along a list, so those in the window come first.
        uint32_t inWindow = batch;
        if (candidates[1 - int32_t(batch)] < lowest) {
            inWindow = 0;
            while (candidates[-int32_t(inWindow)] >= lowest)
                ++inWindow;
            screened &= (1u << inWindow) - 1;
        }
        for (; screened; screened &= screened - 1) {
            const uint32_t i = uint32_t(std::countr_zero(screened));
            if (first + i >= stop)
                break;
            const uint8_t* there = m_source + candidates[-int32_t(i)];
            if (Load16(there + best - 1) != endPair)
                continue;  // screened with a shorter best
            const uint32_t len = MatchLength(here, there, limit);
            if (len > best) {
                best = len;
                match.length = len;
                match.from = uint32_t(here - there);
                // Also where pos + best reaches the end, since the limit is the room left.
                if (len >= limit)
                    return match;
                endPair = Load16(here + best - 1);
                if (best > GOOD_WINDOW_LENGTH) {
                    const uint32_t next = ((first + i) / 64 + 1) * 64;
                    if (next < stop)
                        stop = next;
                }
            }
        }
        if (inWindow < batch)
            break;
    }
    return match;
}

Match CCmpEncoder::FindDeltaMatch(uint32_t pos) const {
    Match match;
    match.delta = true;
    if (!m_delta || pos + MIN_DELTA_LENGTH > m_sourceBytes)
        return match;
    const uint8_t* here = m_source + pos;
    uint32_t best = MIN_DELTA_LENGTH - 1;
    int32_t candidate = m_deltaHead[DeltaHash(here)];
    for (uint32_t count = 1; candidate != NO_POSITION; ++count, candidate = m_deltaChain[candidate]) {
        if (pos + best >= m_sourceBytes || StopWalk(count, best, GOOD_DELTA_LENGTH))
            break;
        uint32_t at = uint32_t(candidate);
        if (at + best >= m_oldBytes || at + best >= m_sourceBytes)
            continue;
        const uint8_t* there = m_old + at;
        if (there[best] != here[best] || std::memcmp(there, here, MIN_DELTA_LENGTH))
            continue;
        uint32_t limit = MAX_DELTA_LENGTH;
        if (m_oldBytes - at < limit)
            limit = m_oldBytes - at;
        if (m_sourceBytes - pos < limit)
            limit = m_sourceBytes - pos;
        uint32_t len = MatchLength(here, there, limit);
        if (len > best) {
            best = len;
            match.length = len;
            match.from = at;
            if (len >= MAX_DELTA_LENGTH)
                break;
        }
    }
    return match;
}

// A complete block waits for the next symbol: only then is it known not to be the last one.
void CCmpEncoder::FlushDueBlock() {
    if (m_blockDue) {
        m_blockDue = false;
        FlushBlock(false);
    }
}

void CCmpEncoder::AddSymbol(const CmpSymbol& symbol, bool isMatch) {
    if (m_symbolCount == m_symbolRoom) {
        // The kept block grows with the symbols it holds.
        CCmpKeptBlock& kept = m_tables->symbols;
        if (!m_symbolRoom)
            m_symbolRoom = uint32_t(std::max<size_t>(kept.Bytes() / sizeof(CmpSymbol), FIRST_SYMBOL_ROOM));
        else
            m_symbolRoom *= 2;
        if (kept.Bytes() < sizeof(CmpSymbol) * m_symbolRoom)
            kept.Adopt(REALLOC(kept.Block(), sizeof(CmpSymbol) * m_symbolRoom),
                       sizeof(CmpSymbol) * m_symbolRoom);
        m_symbols = static_cast<CmpSymbol*>(kept.Block());
    }
    m_symbols[m_symbolCount++] = symbol;
    m_matches += isMatch;
    if (m_symbolCount % CMP_BLOCK_UNIT == 0 && CmpBlockEnds(m_symbolCount, m_matches, &m_matchesChecked))
        m_blockDue = true;
}

void CCmpEncoder::EmitLiteral(uint8_t byte) {
    FlushDueBlock();
    ++m_litLenFreq[byte];
    ++m_deltaPosition;
    AddSymbol({byte, 0, 0, 0}, false);
}

void CCmpEncoder::EmitMatch(const Match& match) {
    FlushDueBlock();
    CmpSymbol symbol;
    if (!match.delta) {
        uint32_t lengthCode = s_codeLength[match.length - MIN_LENGTH];
        uint32_t value = match.from - 1;
        uint32_t distCode = DistCode(value);
        symbol.code = uint16_t(CMP_LITERALS + lengthCode);
        symbol.lengthExtra = uint8_t(match.length - MIN_LENGTH - CmpLengthBase(lengthCode));
        symbol.distCode = uint8_t(distCode);
        symbol.distExtra = value - CmpDistBase(distCode);
        ++m_distWindowFreq[distCode];
        m_deltaPosition += match.length;
    } else {
        uint32_t lengthCode = s_codeLength[match.length - MIN_DELTA_LENGTH];
        uint32_t source = match.from;
        int64_t offset = int64_t(source) - int64_t(m_deltaPosition);
        uint32_t magnitude = uint32_t(offset < 0 ? -offset : offset);
        ASSERT(magnitude < 0x80000000u);
        uint32_t magnitudeCode = DistCode(magnitude);
        uint32_t offsetCode = 2 * magnitudeCode + (offset <= 0);
        symbol.code = uint16_t(CMP_WINDOW_SYMBOLS + lengthCode);
        symbol.lengthExtra = uint8_t(match.length - MIN_DELTA_LENGTH - CmpLengthBase(lengthCode));
        symbol.distCode = uint8_t(offsetCode);
        symbol.distExtra = magnitude - CmpDistBase(magnitudeCode);
        ++m_distDeltaFreq[offsetCode];
        if (source - m_lastSource > DELTA_NEAR && m_lastSource - source > DELTA_NEAR)
            m_deltaPosition += match.length;
        else
            m_deltaPosition = source + match.length;
        m_lastSource = source;
    }
    ++m_litLenFreq[symbol.code];
    AddSymbol(symbol, true);
}

uint32_t TrimmedCount(const uint32_t* freqs, uint32_t count) {
    while (count && !freqs[count - 1])
        --count;
    return count;
}

// Bits of a table as sent: the 16-bit count and the runs of equal lengths from the top down.
uint32_t TableBits(const uint8_t* lengths, uint32_t count) {
    uint32_t bits = 16;
    for (uint32_t s = count; s > 0;) {
        uint32_t run = 1;
        while (run < CMP_MAX_RUN && run < s && lengths[s - 1 - run] == lengths[s - 1])
            ++run;
        bits += s_runCodeBits[((run - 1) << 5) | lengths[s - 1]];
        s -= run;
    }
    return bits;
}

// The symbol whose code is all zero bits: the highest of the longest codes (the code is complete),
// or the only symbol of a one-symbol table, whose code has no bits at all.
uint32_t ZeroCodeSymbol(const uint8_t* lengths, const uint32_t* freqs, uint32_t count) {
    uint32_t zero = 0, longest = 0;
    for (uint32_t s = 0; s < count; ++s) {
        if (lengths[s] >= longest && (lengths[s] || freqs[s])) {
            longest = lengths[s];
            zero = s;
        }
    }
    return zero;
}

// Bit position (modulo 32) at which the last block ends, given its literal/length table; restBits
// holds everything else of the block and the stream before it.
uint32_t CCmpEncoder::EndBits(const uint8_t* litLengths, uint32_t litCount, uint32_t restBits) const {
    uint32_t bits = restBits + TableBits(litLengths, litCount);
    for (uint32_t s = 0; s < litCount; ++s)
        bits += m_litLenFreq[s] * litLengths[s];
    return bits % 32;
}

// The stream has no end marker, so a decoder asked for a wrong size can only notice it through
// the bits that are left over or missing. Both go unnoticed when the last block's all-zero code is
// a literal: asked for one byte more, that literal reads from the zero padding when it fits there;
// asked for one byte less, a final literal of that code leaves only zero bits unread. (A length
// code never fits in the one byte, and a final match never fits in one byte less.)
bool CCmpEncoder::EndIsAmbiguous(const uint8_t* litLengths, uint32_t litCount, uint32_t restBits) const {
    const uint32_t zero = ZeroCodeSymbol(litLengths, m_litLenFreq, litCount);
    if (zero >= CMP_LITERALS)
        return false;
    const uint32_t end = EndBits(litLengths, litCount, restBits);
    const uint32_t padding = end ? 32 - end : 0;
    return m_symbols[m_symbolCount - 1].code == zero || litLengths[zero] <= padding;
}

// Gives the all-zero code to a length code: the one chosen is made the rarest symbol, which takes
// the longest code, and of the choices the one costing the fewest bits is kept. Returns the table's
// symbol count; litLengths is left unchanged when no choice helps.
uint32_t CCmpEncoder::MarkEnd(uint8_t* litLengths, uint32_t litCount) const {
    const uint32_t alphabet = m_delta ? CMP_DELTA_SYMBOLS : CMP_WINDOW_SYMBOLS;
    uint32_t freqs[CMP_DELTA_SYMBOLS], bestFreqs[CMP_DELTA_SYMBOLS];
    uint8_t lengths[CMP_DELTA_SYMBOLS];
    uint64_t bestBits = UINT64_MAX;
    uint32_t bestCount = litCount;
    // Every choice doubles the same counts and gives one symbol a count of one, below every other
    // used symbol's: its order is the doubled counts' order with that symbol moved to the end, so
    // the counts are sorted once rather than once a choice.
    uint16_t doubledOrder[CMP_DELTA_SYMBOLS], order[CMP_DELTA_SYMBOLS];
    uint32_t doubledUsed = 0;
    if (!m_plainWalk) {
        uint64_t keys[CMP_DELTA_SYMBOLS];
        for (uint32_t s = 0; s < alphabet; ++s)
            if (m_litLenFreq[s])
                keys[doubledUsed++] = uint64_t(UINT32_MAX - 2 * m_litLenFreq[s]) << 16 | s;
        std::sort(keys, keys + doubledUsed);
        for (uint32_t i = 0; i < doubledUsed; ++i)
            doubledOrder[i] = uint16_t(keys[i] & 0xFFFF);
    }
    for (uint32_t s = 0; s < alphabet; ++s)
        freqs[s] = 2 * m_litLenFreq[s];
    for (uint32_t rare = CMP_LITERALS; rare < alphabet; ++rare) {
        // The previous choice's symbol takes its doubled count back.
        if (rare > CMP_LITERALS)
            freqs[rare - 1] = 2 * m_litLenFreq[rare - 1];
        freqs[rare] = 1;
        const uint32_t count = TrimmedCount(freqs, alphabet);
        if (m_plainWalk) {
            CmpHuffmanLengthsPlain(freqs, count, lengths);
        } else {
            uint32_t used = 0;
            for (uint32_t i = 0; i < doubledUsed; ++i)
                if (doubledOrder[i] != rare)
                    order[used++] = doubledOrder[i];
            order[used++] = uint16_t(rare);
            CmpHuffmanLengthsOrdered(freqs, count, order, used, lengths);
        }
        uint64_t bits = TableBits(lengths, count);
        for (uint32_t s = 0; s < count; ++s)
            bits += uint64_t(m_litLenFreq[s]) * lengths[s];
        if (bits >= bestBits || ZeroCodeSymbol(lengths, freqs, count) < CMP_LITERALS)
            continue;
        bestBits = bits;
        bestCount = count;
        std::memcpy(bestFreqs, freqs, sizeof(uint32_t) * count);
    }
    if (bestBits == UINT64_MAX)
        return litCount;
    CmpHuffmanLengths(bestFreqs, bestCount, litLengths);
    return bestCount;
}

void CCmpEncoder::FlushBlock(bool last) {
    if (!m_symbolCount)
        return;
    uint8_t litLengths[CMP_DELTA_SYMBOLS] = {}, distLengths[CMP_DIST_FREQS] = {},
            deltaLengths[CMP_DELTA_CODES] = {};
    uint32_t litCodes[CMP_DELTA_SYMBOLS] = {}, distCodes[CMP_DIST_FREQS] = {},
             deltaCodes[CMP_DELTA_CODES] = {};
    uint32_t litCount = TrimmedCount(m_litLenFreq, m_delta ? CMP_DELTA_SYMBOLS : CMP_WINDOW_SYMBOLS);
    const uint32_t distCount = TrimmedCount(m_distWindowFreq, CMP_DIST_FREQS);
    const uint32_t deltaCount = m_delta ? TrimmedCount(m_distDeltaFreq, CMP_DELTA_CODES) : 0;
    CmpHuffmanLengths(m_litLenFreq, litCount, litLengths);
    CmpHuffmanLengths(m_distWindowFreq, distCount, distLengths);
    if (m_delta)
        CmpHuffmanLengths(m_distDeltaFreq, deltaCount, deltaLengths);

    if (last) {
        // Everything of the block but the literal/length table and codes, from the writer's bit.
        uint32_t restBits = m_writer.PendingBits() + TableBits(distLengths, distCount) + 4;
        if (m_delta)
            restBits += TableBits(deltaLengths, deltaCount);
        if (m_plainWalk) {
            for (uint32_t i = 0; i < m_symbolCount; ++i) {
                const CmpSymbol& symbol = m_symbols[i];
                if (symbol.code < CMP_LITERALS)
                    continue;
                if (symbol.code < CMP_WINDOW_SYMBOLS)
                    restBits += s_extraBitsLength[symbol.code - CMP_LITERALS] + distLengths[symbol.distCode] +
                                s_extraBitsDistance[symbol.distCode];
                else
                    restBits += s_extraBitsLength[symbol.code - CMP_WINDOW_SYMBOLS] +
                                deltaLengths[symbol.distCode] +
                                s_extraBitsDistanceDelta[symbol.distCode >> 1];
                restBits %= 32;
            }
        } else {
            // The same sum from the block's counts, which hold every symbol of it once.
            uint64_t bits = restBits;
            for (uint32_t code = CMP_LITERALS; code < CMP_WINDOW_SYMBOLS; ++code)
                bits += uint64_t(m_litLenFreq[code]) * s_extraBitsLength[code - CMP_LITERALS];
            for (uint32_t d = 0; d < distCount; ++d)
                bits += uint64_t(m_distWindowFreq[d]) * (distLengths[d] + s_extraBitsDistance[d]);
            if (m_delta) {
                for (uint32_t code = CMP_WINDOW_SYMBOLS; code < CMP_DELTA_SYMBOLS; ++code)
                    bits += uint64_t(m_litLenFreq[code]) * s_extraBitsLength[code - CMP_WINDOW_SYMBOLS];
                for (uint32_t d = 0; d < deltaCount; ++d)
                    bits +=
                        uint64_t(m_distDeltaFreq[d]) * (deltaLengths[d] + s_extraBitsDistanceDelta[d >> 1]);
            }
            restBits = uint32_t(bits % 32);
        }
        if (EndIsAmbiguous(litLengths, litCount, restBits))
            litCount = MarkEnd(litLengths, litCount);
    }

    CmpWriteTable(&m_writer, litLengths, litCount);
    CmpAssignCodes(litLengths, litCount, litCodes);
    CmpWriteTable(&m_writer, distLengths, distCount);
    CmpAssignCodes(distLengths, distCount, distCodes);
    if (m_delta) {
        CmpWriteTable(&m_writer, deltaLengths, deltaCount);
        CmpAssignCodes(deltaLengths, deltaCount, deltaCodes);
    }
    m_writer.Write((m_symbolCount + CMP_BLOCK_UNIT - 1) / CMP_BLOCK_UNIT - 1, 4);

    for (uint32_t i = 0; i < m_symbolCount; ++i) {
        const CmpSymbol& symbol = m_symbols[i];
        m_writer.Write(litCodes[symbol.code], litLengths[symbol.code]);
        if (symbol.code < CMP_LITERALS)
            continue;
        if (symbol.code < CMP_WINDOW_SYMBOLS) {
            m_writer.Write(symbol.lengthExtra, s_extraBitsLength[symbol.code - CMP_LITERALS]);
            m_writer.Write(distCodes[symbol.distCode], distLengths[symbol.distCode]);
            m_writer.Write(symbol.distExtra, s_extraBitsDistance[symbol.distCode]);
        } else {
            m_writer.Write(symbol.lengthExtra, s_extraBitsLength[symbol.code - CMP_WINDOW_SYMBOLS]);
            m_writer.Write(deltaCodes[symbol.distCode], deltaLengths[symbol.distCode]);
            m_writer.Write(symbol.distExtra, s_extraBitsDistanceDelta[symbol.distCode >> 1]);
        }
    }

    m_symbolCount = 0;
    m_matches = 0;
    m_matchesChecked = 0;
    std::memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    std::memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    std::memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
}

bool CCmpEncoder::Encode() {
    m_writer.Write(m_delta ? CMP_METHOD_DELTA : CMP_METHOD_WINDOW, 4);
    m_writer.Write(CMP_WINDOW_ADJUST, 4);
    if (m_delta)
        m_writer.Write(CMP_DELTA_ADJUST, 4);

    // One-step lazy matching: a match found at one position waits to see whether the next
    // position offers a longer one.
    Match pending;
    uint32_t pos = 0;
    while (pos < m_sourceBytes && !m_writer.IsFull()) {
        Match candidate = FindWindowMatch(pos);
        Match delta = FindDeltaMatch(pos);
        if (delta.length > candidate.length)
            candidate = delta;
        Insert(pos);
        if (pending.length && pending.length >= candidate.length) {
            EmitMatch(pending);
            uint32_t end = pos - 1 + pending.length;
            for (uint32_t inside = pos + 1; inside < end && !m_listWalk; ++inside)
                Insert(inside);
            pos = end;
            pending.length = 0;
        } else if (pending.length) {
            EmitLiteral(m_source[pos - 1]);
            pending = candidate;
            ++pos;
        } else if (candidate.length) {
            pending = candidate;
            ++pos;
        } else {
            EmitLiteral(m_source[pos]);
            ++pos;
        }
    }
    if (m_writer.IsFull())
        return false;
    ASSERT(!pending.length);
    m_blockDue = false;
    FlushBlock(true);
    m_writer.Flush();
    return !m_writer.IsFull();
}

}  // namespace

void CmpCompressWalk(void* output, uint32_t* outputBytes, const void* source, uint32_t sourceBytes,
                     const void* oldSource, uint32_t oldSourceBytes, uint32_t flags, bool plainWalk) {
    ASSERT(!flags);
    ASSERT(outputBytes);
    ASSERT(*outputBytes >= sourceBytes);
    ASSERT(output || !sourceBytes);
    ASSERT(source || !sourceBytes);
    ASSERT(oldSource || !oldSourceBytes);
    ASSERT(!CmpOverlaps(output, sourceBytes, source, sourceBytes));
    ASSERT(!CmpOverlaps(output, sourceBytes, oldSource, oldSourceBytes));

    // Delta coding pays only against an old version of comparable size. Offsets must stay
    // below 2^31, which sizes up to 1 GiB guarantee.
    bool delta = oldSource && uint64_t(oldSourceBytes) * 2 >= sourceBytes &&
                 uint64_t(sourceBytes) * 2 >= oldSourceBytes && sourceBytes <= 0x40000000u &&
                 oldSourceBytes <= 0x40000000u;

    // Stored words stop at sourceBytes / 4; any stream that reaches that limit is kept raw.
    bool encoded = false;
    if (sourceBytes >= 4) {
        CCmpEncoder encoder(
            static_cast<uint8_t*>(output), sourceBytes / 4, static_cast<const uint8_t*>(source), sourceBytes,
            delta ? static_cast<const uint8_t*>(oldSource) : nullptr, delta ? oldSourceBytes : 0, plainWalk);
        encoded = encoder.Encode() && encoder.BytesStored() + 4 <= sourceBytes;
        if (encoded)
            *outputBytes = encoder.BytesStored();
    }
    if (!encoded) {
        if (sourceBytes)
            std::memcpy(output, source, sourceBytes);
        *outputBytes = sourceBytes;
    }
}

void CmpCompress(void* output, uint32_t* outputBytes, const void* source, uint32_t sourceBytes,
                 const void* oldSource, uint32_t oldSourceBytes, uint32_t flags) {
    CmpCompressWalk(output, outputBytes, source, sourceBytes, oldSource, oldSourceBytes, flags, false);
}
