// A compact set of non-zero 32-bit identifiers with fast membership tests: an open-addressed table
// with linear probing, a power of two in size, rebuilt larger before it is two-thirds full.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

class CIdCache {
public:
    // Only while the set is empty: room for n ids (2 x n slots rounded up to a power of two).
    void Init(uint32_t n);
    // Adds n ids; ids already stored are ignored.
    void AddArray(uint32_t n, const uint32_t* ids);
    // 1 when added, 0 when already present. id must not be 0.
    uint32_t Insert(uint32_t id);
    bool Contains(uint32_t id) const;
    // Keeps the slots.
    void Clear();

    uint32_t Count() const { return m_count; }
    uint32_t SlotCount() const { return m_slots.Count(); }

private:
    uint32_t InsertSlot(uint32_t id);
    void Rebuild(uint32_t n, const uint32_t* ids);
    void SetSlots(uint32_t slotCount);

    uint32_t m_count = 0;
    uint32_t m_mask = 0;
    TFixedArray<uint32_t> m_slots;
};
