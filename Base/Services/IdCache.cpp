/*
 * Keeps ids in an open-addressed table where a zero slot means empty. Single and bulk inserts both
 * pass through AddArray, which either probes the ids in directly or rebuilds the table first.
 * Lookups walk the same path from id & m_mask and stop at the first empty slot.
 */
#include "Base/Services/IdCache.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Memory.h"

#include <bit>

namespace {

// Twice the ids, rounded up to a power of two.
uint32_t SlotsFor(uint64_t ids) {
    // The bound keeps the doubled count within the largest 32-bit power of two. For example, 5 ids
    // ask for 10 slots and get 16.
    ASSERT(ids <= 0x40000000);
    return ids ? std::bit_ceil(uint32_t(2 * ids)) : 0;
}

}  // namespace

void CIdCache::SetSlots(uint32_t slotCount) {
    m_slots.SetCount(slotCount);
    MemZero(m_slots.Ptr(), size_t(slotCount) * sizeof(uint32_t));
    m_mask = slotCount ? slotCount - 1 : 0;
    m_count = 0;
}

void CIdCache::Init(uint32_t n) {
    if (m_count)
        return;
    SetSlots(SlotsFor(n));
}

uint32_t CIdCache::InsertSlot(uint32_t id) {
    ASSERT(id);
    const uint32_t start = id & m_mask;
    uint32_t index = start;
    for (;;) {
        uint32_t& slot = m_slots[index];
        if (!slot) {
            slot = id;
            ++m_count;
            return 1;
        }
        if (slot == id)
            return 0;
        index = (index + 1) & m_mask;
        ASSERT(index != start);
    }
}

void CIdCache::Rebuild(uint32_t n, const uint32_t* ids) {
    TFixedArray<uint32_t> gathered;
    gathered.SetCount(m_count + n);
    uint32_t at = 0;
    // The stored ids must be gathered before SetSlots, which zeroes the table and the count.
    for (uint32_t id : m_slots) {
        if (id)
            gathered[at++] = id;
    }
    for (uint32_t i = 0; i < n; ++i)
        gathered[at++] = ids[i];
    SetSlots(SlotsFor(uint64_t(gathered.Count())));
    for (uint32_t id : gathered)
        InsertSlot(id);
}

void CIdCache::AddArray(uint32_t n, const uint32_t* ids) {
    ASSERT(ids || !n);
    // With 16 slots, 10 ids still fit (30 < 32); an eleventh, even a duplicate, rebuilds to 32. A
    // table without slots fails the test too, so it gets its slots here.
    if ((uint64_t(m_count) + n) * 3 < uint64_t(m_slots.Count()) * 2) {
        for (uint32_t i = 0; i < n; ++i)
            InsertSlot(ids[i]);
    } else {
        Rebuild(n, ids);
    }
}

uint32_t CIdCache::Insert(uint32_t id) {
    // Through the growth rule, so a set without slots (or a full one) grows first.
    const uint32_t before = m_count;
    AddArray(1, &id);
    return m_count - before;
}

bool CIdCache::Contains(uint32_t id) const {
    // Also keeps the probe below from indexing a table that has no slots.
    if (!m_count)
        return false;
    const uint32_t start = id & m_mask;
    uint32_t index = start;
    do {
        const uint32_t slot = m_slots[index];
        if (slot == id)
            return true;
        if (!slot)
            return false;
        index = (index + 1) & m_mask;
    } while (index != start);
    return false;
}

void CIdCache::Clear() {
    MemZero(m_slots.Ptr(), size_t(m_slots.Count()) * sizeof(uint32_t));
    m_count = 0;
}
