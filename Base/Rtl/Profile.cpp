#include "Base/Rtl/Profile.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t ALL = 0xFFFFFFFF;

uint32_t NameHash(const char16_t* name) {
    return StrHashI(name, ALL);
}

// A key's hash: the name's, its bits spread over the low ones that pick a slot. Names of a file's
// keys often differ only in a last digit or two, which the name's hash alone leaves in few slots.
uint32_t KeyHash(const char16_t* name, uint32_t chars) {
    uint32_t hash = StrHashI(name, chars);
    hash ^= hash >> 15;
    hash *= 0x2C1B3C6Du;
    hash ^= hash >> 12;
    return hash;
}

bool NameEqual(const char16_t* a, const char16_t* b) {
    return StrCmpI(a, b, ALL) == 0;
}

bool IsWhite(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

bool IsLineEnd(char16_t ch) {
    return ch == u'\r' || ch == u'\n';
}

// Names, values and the records that hold them are carved from large blocks that are freed all
// at once with the profile: a file of many thousand keys then costs a few dozen allocations
// instead of several per key, and closing the profile frees no small blocks one by one. Values
// set by callers stay separate blocks (a value set again and again would otherwise pile up).
class CProfArena {
public:
    CProfArena() = default;
    CProfArena(const CProfArena&) = delete;
    CProfArena& operator=(const CProfArena&) = delete;
    ~CProfArena() {
        while (m_blocks) {
            Block* next = m_blocks->next;
            MemFree(m_blocks);
            m_blocks = next;
        }
    }

    void* Alloc(size_t bytes) {
        bytes = (bytes + ALIGN - 1) & ~(ALIGN - 1);
        if (bytes > m_left)
            AddBlock(bytes);
        void* block = m_next;
        m_next += bytes;
        m_left -= bytes;
        return block;
    }

    char16_t* Dup(const char16_t* text, uint32_t chars) {
        char16_t* copy = static_cast<char16_t*>(Alloc((size_t(chars) + 1) * sizeof(char16_t)));
        MemCopy(copy, text, size_t(chars) * sizeof(char16_t));
        copy[chars] = 0;
        return copy;
    }

private:
    static constexpr size_t ALIGN = 16;
    static constexpr size_t FIRST_BLOCK = 1024;  // small profiles stay small
    static constexpr size_t LARGEST_BLOCK = 256 * 1024;

    struct alignas(16) Block {
        Block* next;
    };

    void AddBlock(size_t bytes) {
        const size_t data = bytes > m_blockBytes ? bytes : m_blockBytes;
        if (m_blockBytes < LARGEST_BLOCK)
            m_blockBytes *= 2;
        Block* block = static_cast<Block*>(ALLOC(sizeof(Block) + data));
        block->next = m_blocks;
        m_blocks = block;
        m_next = reinterpret_cast<uint8_t*>(block + 1);
        m_left = data;
    }

    Block* m_blocks = nullptr;
    uint8_t* m_next = nullptr;
    size_t m_left = 0;
    size_t m_blockBytes = FIRST_BLOCK;
};

// A value: its text (null for a place no value was given) and, in the lowest bit, whether it is
// a block of its own, set by a caller, rather than in the arena or a kept text. Texts are at least
// two-byte aligned, so the bit is free; a value is one word, as many keys hold several.
class CProfValue {
public:
    CProfValue() = default;
    CProfValue(char16_t* text, bool own) : m_bits(reinterpret_cast<uintptr_t>(text) | (own ? 1 : 0)) {}
    char16_t* Text() const { return reinterpret_cast<char16_t*>(m_bits & ~uintptr_t(1)); }
    bool Own() const { return m_bits & 1; }

private:
    uintptr_t m_bits = 0;
};
static_assert(alignof(char16_t) >= 2);

struct CProfKey {
    explicit CProfKey(char16_t* name) : m_name(name) {}
    // A key is never destroyed on its own: its memory goes with the arena, its link with the
    // table's end. Only the values set by callers are blocks of their own.
    void FreeOwnValues() {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_values[i].Own())
                MemFree(m_values[i].Text());
        }
    }
    CProfKey(const CProfKey&) = delete;
    CProfKey& operator=(const CProfKey&) = delete;

    uint32_t Count() const { return m_count; }
    const char16_t* Value(uint32_t index) const { return m_values[index].Text(); }

    // The value as a block of its own, for values set by callers.
    void SetValue(CProfArena& arena, uint32_t index, const char16_t* value) {
        CProfValue& slot = Slot(arena, index);
        if (slot.Own())
            MemFree(slot.Text());
        slot = CProfValue(StrDup(value), true);
    }
    // The value copied into the arena, for values read from text; or, for a value in a text
    // the profile keeps, ended where it stands.
    void SetValue(CProfArena& arena, uint32_t index, const char16_t* value, uint32_t chars,
                  char16_t* kept = nullptr) {
        CProfValue& slot = Slot(arena, index);
        if (slot.Own())
            MemFree(slot.Text());
        if (kept)
            kept[chars] = 0;
        slot = CProfValue(kept ? kept : arena.Dup(value, chars), false);
    }

    THashLink<CProfKey> m_link;
    char16_t* m_name;

private:
    CProfValue& Slot(CProfArena& arena, uint32_t index) {
        if (index >= m_capacity)
            Grow(arena, index + 1);
        while (m_count <= index)
            m_values[m_count++] = CProfValue();
        return m_values[index];
    }
    // The list moves to a larger place in the arena; the old place is left unused, at most as
    // much again as the list, since the capacity at least doubles.
    void Grow(CProfArena& arena, uint32_t need) {
        uint32_t capacity = m_capacity ? m_capacity * 2 : 4;
        if (capacity < need)
            capacity = need;
        CProfValue* values = static_cast<CProfValue*>(arena.Alloc(size_t(capacity) * sizeof(CProfValue)));
        if (m_count)
            MemCopy(values, m_values, size_t(m_count) * sizeof(CProfValue));
        m_values = values;
        m_capacity = capacity;
    }

    CProfValue* m_values = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

struct CProfSection {
    // keysExpected sizes the key table once, so that a section of many keys does not grow it
    // and relink its keys again and again as they are read.
    CProfSection(char16_t* name, uint32_t keysExpected) : m_name(name) {
        uint32_t slots = 8;
        while (slots < keysExpected && slots < HASH_MAX_SLOTS)
            slots *= 2;
        m_keys.Init(&CProfKey::m_link, slots);
    }
    ~CProfSection() = default;
    CProfSection(const CProfSection&) = delete;
    CProfSection& operator=(const CProfSection&) = delete;

    CProfKey* FindKey(const char16_t* name, uint32_t hash) const {
        return m_keys.FindIf(hash, [name](const CProfKey* key) { return NameEqual(key->m_name, name); });
    }
    CProfKey* FindKey(const char16_t* name) const { return FindKey(name, KeyHash(name, ALL)); }
    // The name is the chars characters at name, none of them 0; it need not end there, so that
    // a name can be looked up where it stands in the text.
    // A kept name (in a text the profile keeps, see CProfile::m_texts) is ended where it stands
    // instead of copied.
    CProfKey* FindOrAddKey(CProfArena& arena, const char16_t* name, uint32_t chars,
                           char16_t* kept = nullptr) {
        const uint32_t hash = KeyHash(name, chars);
        CProfKey* key = m_keys.FindIf(hash, [name, chars](const CProfKey* key) {
            return StrCmpI(key->m_name, name, chars) == 0 && key->m_name[chars] == 0;
        });
        if (!key) {
            char16_t* copy = kept ? kept : arena.Dup(name, chars);
            copy[chars] = 0;
            key = new (arena.Alloc(sizeof(CProfKey))) CProfKey(copy);
            m_keys.Add(key, hash);
            ++m_keyCount;
        }
        return key;
    }
    CProfKey* FindOrAddKey(CProfArena& arena, const char16_t* name) {
        return FindOrAddKey(arena, name, StrLen(name));
    }

    THashLink<CProfSection> m_link;
    char16_t* m_name;
    THashTable<CProfKey> m_keys;
    uint32_t m_keyCount = 0;  // keys are never removed
};

struct PendingText {
    char16_t* text;
    uint32_t chars;
};

class CProfile : public CHandleObject {
public:
    ~CProfile() override {
        for (PendingText& pending : m_pending)
            FileLoadFree(pending.text);
        for (char16_t* text : m_texts)
            FileLoadFree(text);
        // Values set by callers are the only blocks a key holds; a profile only read from text
        // has none, and its keys need not be visited at all.
        if (m_ownValues) {
            for (CProfSection* section = m_sections.Head(); section; section = m_sections.Next(section)) {
                for (CProfKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key))
                    key->FreeOwnValues();
            }
        }
        // The keys live in the arena, freed as a whole below: their links need no unlinking.
        for (CProfSection* section = m_sections.Head(); section; section = m_sections.Next(section))
            section->m_keys.Forget();
        while (CProfSection* section = m_sections.Head()) {
            m_sections.Unlink(section);
            section->~CProfSection();
        }
    }

    CProfSection* FindSection(const char16_t* name, uint32_t hash) const {
        return m_sections.FindIf(
            hash, [name](const CProfSection* section) { return NameEqual(section->m_name, name); });
    }
    CProfSection* FindSection(const char16_t* name) const { return FindSection(name, NameHash(name)); }
    CProfSection* FindOrAddSection(const char16_t* name, uint32_t chars, uint32_t keysExpected = 0) {
        const uint32_t hash = NameHash(name);
        CProfSection* section = FindSection(name, hash);
        if (!section) {
            section = new (m_arena.Alloc(sizeof(CProfSection)))
                CProfSection(m_arena.Dup(name, chars), keysExpected);
            m_sections.Add(section, hash);
        }
        return section;
    }
    CProfSection* FindOrAddSection(const char16_t* name) { return FindOrAddSection(name, StrLen(name)); }
    const char16_t* FindValue(const char16_t* sectionName, const char16_t* keyName, uint32_t index) const {
        const CProfSection* section = FindSection(sectionName);
        const CProfKey* key = section ? section->FindKey(keyName) : nullptr;
        return (key && index < key->Count()) ? key->Value(index) : nullptr;
    }

    // False (nothing added) for a text without the mark. A writable text that the profile keeps
    // until it closes: its names and values stay where they are, ended in place.
    bool Parse(const char16_t* text, uint32_t chars, char16_t* writable = nullptr);
    void LoadPending() {
        // Taken off the list first: a text is parsed once even if parsing it were to fail.
        while (m_pending.Count()) {
            PendingText pending = m_pending[0];
            m_pending.DeleteOrdered(0);
            // A file's text is kept: its names and values are read where they stand. Its end is
            // followed by a terminator (FileLoadText), which a name or value at the end may take.
            if (Parse(pending.text, pending.chars, pending.text))
                m_texts.Add(pending.text);
            else
                FileLoadFree(pending.text);
        }
    }

    // Declared first so that it is freed last, after the sections and keys it holds.
    CProfArena m_arena;
    THashTable<CProfSection> m_sections{&CProfSection::m_link};
    TArray<PendingText> m_pending;
    TArray<char16_t*> m_texts;  // file texts that names and values lie in
    bool m_ownValues = false;  // whether a caller ever set a value
};

// For each parser state, the characters that end a run of text taken whole (a bit per state);
// every character from 0x80 up belongs to the run.
enum : uint8_t { STOP_COMMENT = 1, STOP_KEY = 2, STOP_VALUE = 4, STOP_QUOTED = 8, STOP_SECTION = 16 };

struct StopTable {
    uint8_t bits[128] = {};
    constexpr StopTable() {
        bits[0] = STOP_COMMENT | STOP_KEY | STOP_VALUE | STOP_QUOTED | STOP_SECTION;
        bits[u'\r'] = STOP_COMMENT | STOP_KEY | STOP_VALUE | STOP_QUOTED | STOP_SECTION;
        bits[u'\n'] = STOP_COMMENT | STOP_KEY | STOP_VALUE | STOP_SECTION;
        bits[u' '] = bits[u'\t'] = STOP_KEY | STOP_VALUE;
        bits[u';'] = STOP_KEY | STOP_VALUE;
        bits[u'='] = STOP_KEY;
        bits[u','] = STOP_VALUE;
        bits[u'"'] = STOP_VALUE | STOP_QUOTED;
        bits[u']'] = STOP_SECTION;
    }
};
constexpr StopTable s_stops;

bool Stops(char16_t ch, uint8_t states) {
    return ch < 128 && (s_stops.bits[ch] & states);
}

// The stop characters of a state, for looking at several characters at once.
struct StopList {
    int16_t chars[8] = {};
    uint32_t count = 0;
};

constexpr StopList StopsOf(uint8_t state) {
    StopList list;
    for (uint32_t ch = 0; ch < 128; ++ch) {
        if (s_stops.bits[ch] & state)
            list.chars[list.count++] = int16_t(ch);
    }
    return list;
}

#if defined(__SSE2__)
template <uint8_t STATE, size_t... I>
uint32_t StopMask(const char16_t* at, std::index_sequence<I...>) {
    constexpr StopList stops = StopsOf(STATE);
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hits = (_mm_cmpeq_epi16(chars, _mm_set1_epi16(stops.chars[I])) | ...);
    return uint32_t(_mm_movemask_epi8(hits));
}
#endif

// The first character from at on that stops a run in the state (end when none does). Most runs
// are names and values of a few to a few dozen characters: eight are looked at together.
template <uint8_t STATE>
const char16_t* RunEnd(const char16_t* at, const char16_t* end) {
#if defined(__SSE2__)
    constexpr uint32_t count = StopsOf(STATE).count;
    static_assert(count > 0 && count <= 8);
    while (end - at >= 8) {
        if (const uint32_t mask = StopMask<STATE>(at, std::make_index_sequence<count>()))
            return at + __builtin_ctz(mask) / 2;
        at += 8;
    }
#endif
    while (at < end && !Stops(*at, STATE))
        ++at;
    return at;
}

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

const char16_t* SkipBlanks(const char16_t* at, const char16_t* end) {
    while (at < end && IsBlank(*at))
        ++at;
    return at;
}

// One pass over the text with a state per character. Runs of characters that change nothing but
// the text being gathered are taken whole, and the commonest lines ("name = value, value") are
// read where they stand; every other character goes through the state machine, as every one once
// did, and the result is the same either way.
class CProfileParser {
public:
    CProfileParser(CProfile& profile, char16_t* writable) : m_profile(profile), m_writable(writable) {}

    void Run(const char16_t* text, uint32_t chars) {
        const char16_t* at = text + 1;
        const char16_t* const end = text + chars;
        while (at < end && *at) {
            const char16_t* run = at;
            switch (m_state) {
                case STATE_LINE_START:
                    while (at < end && IsWhite(*at))
                        ++at;
                    if (at == end || !*at)
                        continue;
                    run = at;
                    if (const char16_t* next = StartKey(at, end)) {
                        at = next;
                        continue;
                    }
                    break;
                case STATE_COMMENT:
                    run = RunEnd<STOP_COMMENT>(at, end);
                    break;
                case STATE_SECTION:
                    run = RunEnd<STOP_SECTION>(at, end);
                    if (run != at)
                        m_name.Append(at, uint32_t(run - at));
                    break;
                case STATE_KEY:
                    run = RunEnd<STOP_KEY>(at, end);
                    if (run != at) {
                        m_name.Append(at, uint32_t(run - at));
                        m_afterWhite = false;
                        m_keyTrail = 0;
                    }
                    break;
                case STATE_VALUE:
                    if (m_quoted) {
                        run = RunEnd<STOP_QUOTED>(at, end);
                    } else {
                        if (const char16_t* next = DirectValue(at, end)) {
                            at = next;
                            continue;
                        }
                        run = RunEnd<STOP_VALUE>(at, end);
                        if (run != at) {
                            m_started = true;
                            m_afterWhite = false;
                        }
                    }
                    if (run != at) {
                        m_value.Append(at, uint32_t(run - at));
                        m_valueKeep = m_value.Count();
                    }
                    break;
            }
            if (run != at) {
                at = run;
                continue;
            }
            Step(*at++);
        }
        if (m_state == STATE_KEY)
            EndKey();
        else if (m_state == STATE_VALUE)
            EndValue(false);
        else if (m_state == STATE_SECTION)
            EndSection();
    }

private:
    enum State { STATE_LINE_START, STATE_COMMENT, STATE_SECTION, STATE_KEY, STATE_VALUE };

    // At a line's start: a key whose name is one run followed by blanks and '=' is looked up
    // where it stands, and its values begin; any other key's first run is gathered as the state
    // machine would gather it. Null when the character is no key's start.
    const char16_t* StartKey(const char16_t* at, const char16_t* end) {
        const char16_t first = *at;
        if (first == u';' || first == u'[' || first == u'=' || IsWhite(first))
            return nullptr;
        const char16_t* run = RunEnd<STOP_KEY>(at + 1, end);
        const char16_t* after = SkipBlanks(run, end);
        if (after < end && *after == u'=') {
            m_key = Section()->FindOrAddKey(m_profile.m_arena, at, uint32_t(run - at), Kept(at));
            m_valueIndex = 0;
            StartValue();
            m_state = STATE_VALUE;
            return after + 1;
        }
        m_name.Clear();
        m_name.Append(at, uint32_t(run - at));
        m_keyTrail = 0;
        m_afterWhite = false;
        m_state = STATE_KEY;
        return run;
    }

    // At the start of a value (nothing of it seen yet but blanks): a value that is one run, or
    // one quoted run, followed only by blanks before a comma, a line end or the text's end, is
    // kept where it stands and copied once when it ends. Null when the value is of another kind;
    // the blanks before it are then passed as the state machine passes them.
    const char16_t* DirectValue(const char16_t* at, const char16_t* end) {
        if (m_started || m_direct || m_value.Count())
            return nullptr;
        const char16_t* start = SkipBlanks(at, end);
        if (start != at) {
            m_afterWhite = true;
            if (start == end)
                return start;
        }
        if (!Stops(*start, STOP_VALUE)) {
            const char16_t* run = RunEnd<STOP_VALUE>(start, end);
            const char16_t* after = SkipBlanks(run, end);
            if (after == end || EndsValue(*after))
                return TakeDirect(start, run, run, after, end);
        } else if (*start == u'"') {
            const char16_t* run = RunEnd<STOP_QUOTED>(start + 1, end);
            if (run != start + 1 && run < end && *run == u'"') {
                const char16_t* after = SkipBlanks(run + 1, end);
                if (after == end || EndsValue(*after))
                    return TakeDirect(start + 1, run, run + 1, after, end);
            }
        }
        return start != at ? start : nullptr;
    }

    // The value, the blanks after it (from blanks to next) and what ends it at next: a comma
    // starts the next value and a line end the next line, as the state machine would take them.
    const char16_t* TakeDirect(const char16_t* value, const char16_t* valueEnd, const char16_t* blanks,
                               const char16_t* next, const char16_t* end) {
        m_direct = value;
        m_valueKeep = uint32_t(valueEnd - value);
        m_started = true;
        m_afterWhite = next != blanks;
        if (next == end)
            return next;
        if (*next == u',') {
            EndValue(true);
            StartValue();
            return next + 1;
        }
        if (IsLineEnd(*next)) {
            EndValue(false);
            m_state = STATE_LINE_START;
            return next + 1;
        }
        return next;
    }

    void Step(char16_t ch) {
        switch (m_state) {
            case STATE_LINE_START:
                if (ch == u';') {
                    m_state = STATE_COMMENT;
                } else if (ch == u'[') {
                    m_name.Clear();
                    m_state = STATE_SECTION;
                } else if (!IsWhite(ch)) {
                    m_name.Clear();
                    m_keyTrail = 0;
                    m_afterWhite = false;
                    m_state = STATE_KEY;
                    KeyChar(ch);
                }
                break;
            case STATE_COMMENT:
                if (IsLineEnd(ch))
                    m_state = STATE_LINE_START;
                break;
            case STATE_SECTION:
                if (ch == u']' || IsLineEnd(ch)) {
                    EndSection();
                    m_state = STATE_LINE_START;
                } else {
                    m_name.Add(ch);
                }
                break;
            case STATE_KEY:
                KeyChar(ch);
                break;
            case STATE_VALUE:
                ValueChar(ch);
                break;
        }
    }

    void KeyChar(char16_t ch) {
        if (ch == u';' && m_afterWhite) {
            EndKey();
            m_state = STATE_COMMENT;
        } else if (IsLineEnd(ch)) {
            EndKey();
            m_state = STATE_LINE_START;
        } else if (ch == u'=') {
            m_key = EndKey();
            m_valueIndex = 0;
            StartValue();
            m_state = STATE_VALUE;
        } else {
            m_name.Add(ch);
            m_afterWhite = IsWhite(ch);
            m_keyTrail = m_afterWhite ? m_keyTrail + 1 : 0;
        }
    }

    void ValueChar(char16_t ch) {
        if (ch == u'"') {
            m_quoted = !m_quoted;
            m_started = true;
            m_afterWhite = false;
        } else if (m_quoted) {
            if (ch != u'\r') {
                m_value.Add(ch);
                m_valueKeep = m_value.Count();
            }
        } else if (ch == u';' && m_afterWhite) {
            EndValue(false);
            m_state = STATE_COMMENT;
        } else if (IsLineEnd(ch)) {
            EndValue(false);
            m_state = STATE_LINE_START;
        } else if (ch == u',') {
            EndValue(true);
            StartValue();
        } else if (IsWhite(ch)) {
            if (m_started)
                m_value.Add(ch);
            m_afterWhite = true;
        } else {
            m_value.Add(ch);
            m_valueKeep = m_value.Count();
            m_started = true;
            m_afterWhite = false;
        }
    }

    CProfSection* Section() {
        if (!m_section)
            m_section = m_profile.FindOrAddSection(u"", 0);
        return m_section;
    }

    // A new section's key table is sized for as many keys as the section before it has: the
    // sections of one file tend to be alike.
    void EndSection() {
        const uint32_t chars = m_name.Count();
        m_name.Add(0);
        const uint32_t keysBefore = m_section ? m_section->m_keyCount : 0;
        m_section = m_profile.FindOrAddSection(m_name.Ptr(), chars, keysBefore);
    }

    CProfKey* EndKey() {
        const uint32_t chars = m_name.Count() - m_keyTrail;
        m_name.SetCountFewer(chars);
        m_name.Add(0);
        return Section()->FindOrAddKey(m_profile.m_arena, m_name.Ptr(), chars);
    }

    static bool EndsValue(char16_t ch) { return ch == u',' || ch == 0 || IsLineEnd(ch); }

    void StartValue() {
        m_direct = nullptr;
        m_value.Clear();
        m_valueKeep = 0;
        m_started = false;
        m_quoted = false;
        m_afterWhite = false;
    }

    void EndValue(bool keepEmpty) {
        if (m_direct) {
            m_key->SetValue(m_profile.m_arena, m_valueIndex++, m_direct, m_valueKeep, Kept(m_direct));
            m_direct = nullptr;
            return;
        }
        m_value.SetCountFewer(m_valueKeep);
        if (m_valueKeep || keepEmpty)
            m_key->SetValue(m_profile.m_arena, m_valueIndex, m_value.Ptr(), m_valueKeep);
        ++m_valueIndex;
    }

    // Where a name or value read in place lies in the writable text (null when the text is not).
    // Only characters already passed are ever written.
    char16_t* Kept(const char16_t* at) const { return m_writable ? m_writable + (at - m_writable) : nullptr; }

    CProfile& m_profile;
    char16_t* const m_writable;
    State m_state = STATE_LINE_START;
    CProfSection* m_section = nullptr;  // made on its first key
    CProfKey* m_key = nullptr;
    TArray<char16_t> m_name;
    TArray<char16_t> m_value;
    uint32_t m_keyTrail = 0;
    uint32_t m_valueIndex = 0;
    uint32_t m_valueKeep = 0;  // the value's length without trailing whitespace outside quotes
    const char16_t* m_direct = nullptr;  // the value in the text itself, m_valueKeep long
    bool m_started = false;
    bool m_quoted = false;
    bool m_afterWhite = false;
};

bool CProfile::Parse(const char16_t* text, uint32_t chars, char16_t* writable) {
    if (!chars || text[0] != UNICODE_BOM) {
        LogMsg(LOG_ERROR, "Profile: Invalid unicode file");
        return false;
    }
    CProfileParser(*this, writable).Run(text, chars);
    return true;
}

constexpr THandleKind<HProfile, CProfile> s_profiles{"HProfile", 0};

CProfile* UseProfile(HProfile profile) {
    CProfile* prof = s_profiles.Get(profile);
    ASSERT(prof);
    prof->LoadPending();
    return prof;
}

class CProfSectionEnum : public CHandleObject {
public:
    explicit CProfSectionEnum(HProfile profile) : m_profile(s_profiles.Duplicate(profile)) {}
    ~CProfSectionEnum() override { s_profiles.Close(m_profile); }

    HProfile m_profile;
    CProfSection* m_last = nullptr;
};

class CProfKeyEnum : public CHandleObject {
public:
    CProfKeyEnum(HProfile profile, CProfSection* section)
        : m_profile(s_profiles.Duplicate(profile)), m_section(section) {}
    ~CProfKeyEnum() override { s_profiles.Close(m_profile); }

    HProfile m_profile;
    CProfSection* m_section;
    CProfKey* m_last = nullptr;
};

constexpr THandleKind<HProfSectionEnum, CProfSectionEnum> s_sectionEnums{"HProfSectionEnum", 0};
constexpr THandleKind<HProfKeyEnum, CProfKeyEnum> s_keyEnums{"HProfKeyEnum", 0};

template <class T, class Convert>
T GetNumber(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr, T defaultValue,
            uint32_t index, const char16_t* kind, Convert convert) {
    ASSERT(sectionStr);
    ASSERT(keyStr);
    const char16_t* value = UseProfile(profile)->FindValue(sectionStr, keyStr, index);
    if (!value || !value[0])
        return defaultValue;
    const char16_t* end = value;
    const T result = convert(value, &end);
    if (end == value) {
        LogMsgW(LOG_ERROR, u"The profile string [%s]:%s:'%s' is not a valid %s.", sectionStr, keyStr, value,
                kind);
        return defaultValue;
    }
    while (*end == u' ' || (*end >= 0x09 && *end <= 0x0D))
        ++end;
    if (*end) {
        LogMsgW(LOG_PERF, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
                sectionStr, keyStr, value);
    }
    return result;
}

// Whether a value must be quoted to read back unchanged. A value holding '"' or CR cannot be
// stored at all: quotes are never kept and CR is dropped even inside them.
bool NeedsQuotes(const char16_t* value) {
    if (!value || !value[0])
        return false;
    const uint32_t length = StrLen(value);
    if (IsWhite(value[0]) || IsWhite(value[length - 1]))
        return true;
    for (uint32_t i = 0; i < length; ++i) {
        if (value[i] == u',' || IsLineEnd(value[i]) || (value[i] == u';' && i && IsWhite(value[i - 1])))
            return true;
    }
    return false;
}

}  // namespace

HProfile ProfileCreate() {
    return s_profiles.Create(new CProfile);
}

void ProfileClose(HProfile profile) {
    s_profiles.Close(profile);
}

bool ProfileAddFile(HProfile profile, const char16_t* path) {
    CProfile* prof = s_profiles.Get(profile);
    ASSERT(prof);
    ASSERT(path);
    uint32_t bytes = 0;
    char16_t* text = FileLoadText(path, &bytes);
    if (!text)
        return false;
    prof->m_pending.Add({text, bytes / 2});
    return true;
}

void ProfileAddText(HProfile profile, const char16_t* text, uint32_t chars) {
    ASSERT(text || !chars);
    UseProfile(profile)->Parse(text, chars);
}

void ProfileAddTextTaken(HProfile profile, char16_t* text, uint32_t chars) {
    ASSERT(text);
    CProfile* prof = UseProfile(profile);
    if (prof->Parse(text, chars, text))
        prof->m_texts.Add(text);
    else
        FileLoadFree(text);
}

const char16_t* ProfileGetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                                 const char16_t* defaultStr, uint32_t index) {
    ASSERT(sectionStr);
    ASSERT(keyStr);
    const char16_t* value = UseProfile(profile)->FindValue(sectionStr, keyStr, index);
    return (value && value[0]) ? value : defaultStr;
}

uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                            uint32_t defaultValue, uint32_t index) {
    return GetNumber(profile, sectionStr, keyStr, defaultValue, index, u"unsigned integer",
                     [](const char16_t* text, const char16_t** end) { return StrToUnsigned(text, end, 0); });
}

int32_t ProfileGetInt(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      int32_t defaultValue, uint32_t index) {
    return GetNumber(profile, sectionStr, keyStr, defaultValue, index, u"integer",
                     [](const char16_t* text, const char16_t** end) { return StrToInt(text, end, 0); });
}

float ProfileGetFloat(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      float defaultValue, uint32_t index) {
    return GetNumber(profile, sectionStr, keyStr, defaultValue, index, u"float",
                     [](const char16_t* text, const char16_t** end) { return StrToFloat(text, end); });
}

uint32_t ProfileGetValueCount(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr) {
    ASSERT(sectionStr);
    ASSERT(keyStr);
    const CProfSection* section = UseProfile(profile)->FindSection(sectionStr);
    const CProfKey* key = section ? section->FindKey(keyStr) : nullptr;
    return key ? key->Count() : 0;
}

void ProfileSetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      const char16_t* valuestr, uint32_t index) {
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ASSERT(valuestr);
    CProfile* prof = UseProfile(profile);
    prof->m_ownValues = true;
    prof->FindOrAddSection(sectionStr)
        ->FindOrAddKey(prof->m_arena, keyStr)
        ->SetValue(prof->m_arena, index, valuestr);
}

void ProfileSetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr, uint32_t value,
                        uint32_t index) {
    char16_t text[4096];
    StrPrintf(text, arrsize(text), u"%u", value);
    ProfileSetString(profile, sectionStr, keyStr, text, index);
}

HProfSectionEnum ProfileSectionEnumOpen(HProfile profile) {
    UseProfile(profile);
    return s_sectionEnums.Create(new CProfSectionEnum(profile));
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum handle) {
    CProfSectionEnum* enumerator = s_sectionEnums.Get(handle);
    ASSERT(enumerator);
    CProfSectionEnum* sectionEnum = enumerator;
    const CProfile* prof = UseProfile(sectionEnum->m_profile);
    CProfSection* next =
        sectionEnum->m_last ? prof->m_sections.Next(sectionEnum->m_last) : prof->m_sections.Head();
    if (next)
        sectionEnum->m_last = next;
    return next ? next->m_name : nullptr;
}

void ProfileSectionEnumClose(HProfSectionEnum enumerator) {
    s_sectionEnums.Close(enumerator);
}

HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const char16_t* sectionStr) {
    ASSERT(sectionStr);
    CProfSection* section = UseProfile(profile)->FindSection(sectionStr);
    return s_keyEnums.Create(new CProfKeyEnum(profile, section));
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum handle) {
    CProfKeyEnum* enumerator = s_keyEnums.Get(handle);
    ASSERT(enumerator);
    CProfKeyEnum* keyEnum = enumerator;
    UseProfile(keyEnum->m_profile);
    if (!keyEnum->m_section)
        return nullptr;
    const THashTable<CProfKey>& keys = keyEnum->m_section->m_keys;
    CProfKey* next = keyEnum->m_last ? keys.Next(keyEnum->m_last) : keys.Head();
    if (next)
        keyEnum->m_last = next;
    return next ? next->m_name : nullptr;
}

void ProfileKeyEnumClose(HProfKeyEnum enumerator) {
    s_keyEnums.Close(enumerator);
}

void ProfileSaveText(HProfile profile, TArray<char16_t>* text) {
    ASSERT(text);
    const CProfile* prof = UseProfile(profile);
    const auto append = [text](const char16_t* str) { text->Append(str, StrLen(str)); };
    text->Clear();
    text->AdjustSize(65536, 0);
    text->Add(UNICODE_BOM);
    for (const CProfSection* section = prof->m_sections.Head(); section;
         section = prof->m_sections.Next(section)) {
        append(u"[");
        append(section->m_name);
        append(u"]\r\n");
        for (const CProfKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
            append(key->m_name);
            append(u"=");
            for (uint32_t i = 0; i < key->Count(); ++i) {
                const char16_t* value = key->Value(i) ? key->Value(i) : u"";
                const bool quote = NeedsQuotes(value);
                if (i)
                    append(u",");
                if (quote)
                    append(u"\"");
                append(value);
                if (quote)
                    append(u"\"");
            }
            append(u"\r\n");
        }
        append(u"\r\n");
    }
    text->Add(0);
}

bool ProfileSave(HProfile profile, const char16_t* path) {
    ASSERT(path);
    TArray<char16_t> text;
    ProfileSaveText(profile, &text);
    return FileSaveAll(path, text.Ptr(), (text.Count() - 1) * uint32_t(sizeof(char16_t)));
}
