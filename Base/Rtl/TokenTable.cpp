/*
 * Finds keywords by hashing their first characters into an open-addressed table with linear
 * probing, and keeps a second table of the same size, indexed by id, for the way back. Init must
 * run first; until then lookups find nothing. Match and Find share Probe and differ only in the
 * comparison they hand to it.
 */
#include "Base/Rtl/TokenTable.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"

#include <bit>

void CTokenTable::Init(uint32_t count, const TokenTableEntry* tokens) {
    ASSERT(count);
    ASSERT(tokens);
    // Keeps 2 * count within 0x80000000, the largest power of two that 32 bits hold.
    ASSERT(count <= 0x40000000);
    // At least half of the slots stay empty, which is what ends a probe for an absent token. 200
    // tokens give 512 slots.
    const uint32_t slotCount = std::bit_ceil(2 * count);
    m_mask = slotCount - 1;
    m_hashLength = 0xFFFFFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = StrLen(tokens[i].token);
        if (length < m_hashLength)
            m_hashLength = length;
    }
    ASSERT(m_hashLength);

    m_slots.SetCount(0);
    m_slots.SetCount(slotCount);
    m_idSlots.SetCount(0);
    m_idSlots.SetCount(slotCount);
    for (uint32_t i = 0; i < slotCount; ++i) {
        m_slots[i] = {};
        m_idSlots[i] = {};
    }
    // Inserting in table order puts the earlier of two tokens with equal hashes first on the probe
    // path, so it is tried first.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t hash = StrHashI(tokens[i].token, m_hashLength);
        uint32_t index = hash & m_mask;
        while (m_slots[index].token)
            index = (index + 1) & m_mask;
        m_slots[index] = {tokens[i].token, tokens[i].id, hash, StrLen(tokens[i].token)};
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = uint32_t(tokens[i].id) & m_mask;
        // When an id occurs twice, the earlier entry is reached first and GetToken returns that
        // one.
        while (m_idSlots[index].token)
            index = (index + 1) & m_mask;
        m_idSlots[index] = {tokens[i].token, tokens[i].id};
    }
}

template <class Equal>
const CTokenTable::Slot* CTokenTable::Probe(const char16_t* text, Equal equal) const {
    if (!m_hashLength)
        return nullptr;
    const uint32_t hash = StrHashI(text, m_hashLength);
    for (uint32_t index = hash & m_mask;; index = (index + 1) & m_mask) {
        const Slot& slot = m_slots[index];
        if (!slot.token)
            return nullptr;
        // The stored hash filters out tokens that merely share the probe path before any text is
        // compared.
        if (slot.hash == hash && equal(slot))
            return &slot;
    }
}

bool CTokenTable::Match(const char16_t** cursor, int32_t* id) const {
    ASSERT(cursor);
    ASSERT(*cursor);
    ASSERT(id);
    const char16_t* text = *cursor;
    // Comparing only the token's own length accepts any text that begins with it.
    const Slot* slot = Probe(text, [text](const Slot& s) { return StrCmpI(text, s.token, s.length) == 0; });
    *id = slot ? slot->id : -1;
    if (slot)
        *cursor += slot->length;
    return slot != nullptr;
}

bool CTokenTable::Find(const char16_t* token, int32_t* id) const {
    ASSERT(token);
    ASSERT(id);
    const Slot* slot =
        Probe(token, [token](const Slot& s) { return StrCmpI(token, s.token, 0xFFFFFFFF) == 0; });
    *id = slot ? slot->id : -1;
    return slot != nullptr;
}

const char16_t* CTokenTable::GetToken(int32_t id) const {
    if (!m_idSlots.Count())
        return nullptr;
    for (uint32_t index = uint32_t(id) & m_mask;; index = (index + 1) & m_mask) {
        const IdSlot& slot = m_idSlots[index];
        if (!slot.token)
            return nullptr;
        if (slot.id == id)
            return slot.token;
    }
}
