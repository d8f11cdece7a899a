// Case-insensitive keyword table: recognises a keyword at the start of a text or as a whole
// string, and gives the keyword of an id.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct TokenTableEntry {
    const char16_t* token;  // not owned: it must outlive the table
    int32_t id;
};

class CTokenTable {
public:
    // No token may be empty. Tokens sharing their first characters (as many as the shortest
    // token has) are tried in table order, so put a longer token before a shorter one it starts
    // with when the longer must win.
    void Init(uint32_t count, const TokenTableEntry* tokens);

    // A token at the start of *cursor: moves the cursor past it and gives its id; else id -1.
    bool Match(const char16_t** cursor, int32_t* id) const;
    // The id of a whole string equal to a token; else id -1.
    bool Find(const char16_t* token, int32_t* id) const;
    // The token of an id, or null.
    const char16_t* GetToken(int32_t id) const;

    uint32_t HashLength() const { return m_hashLength; }

private:
    struct Slot {
        const char16_t* token;
        int32_t id;
        uint32_t hash;
        uint32_t length;
    };
    struct IdSlot {
        const char16_t* token;
        int32_t id;
    };

    template <class Equal>
    const Slot* Probe(const char16_t* text, Equal equal) const;

    TFixedArray<Slot> m_slots;
    TFixedArray<IdSlot> m_idSlots;
    uint32_t m_mask = 0;
    uint32_t m_hashLength = 0;
};
