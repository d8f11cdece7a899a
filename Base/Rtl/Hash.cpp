#include "Base/Rtl/Hash.h"

#include "Base/Rtl/Math.h"

CBaseHashTable::CBaseHashTable(int32_t hashOffset) {
    Init(hashOffset, 8);
}

void CBaseHashTable::Init(int32_t hashOffset, uint32_t slotCount) {
    ASSERT(!m_fullList.Head());
    ASSERT(!m_slotListArray.Count());
    ASSERT(!m_slotMask);
    m_hashOffset = hashOffset;
    m_fullList.SetLinkOffset(hashOffset + int32_t(offsetof(CHashLink, m_linkToFull)));
    if (slotCount & (slotCount - 1))
        slotCount = MathHighBitPos(slotCount) < 31 ? 1u << (MathHighBitPos(slotCount) + 1) : 0x80000000u;
    SetSlotCount(slotCount < 8 ? 8 : slotCount);
}

void CBaseHashTable::SetSlotCount(uint32_t count) {
    ASSERT(!(count & (count - 1)));
    ASSERT(count >= 2);
    if (count == m_slotListArray.Count())
        return;
    m_slotMask = count - 1;
    for (uint32_t i = 0; i < m_slotListArray.Count(); ++i)
        m_slotListArray[i].UnlinkAll();
    m_slotListArray.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        m_slotListArray[i].SetLinkOffset(SlotLinkOffset());
    // Relinking in full-list order keeps that order within every slot.
    for (uintptr_t node = m_fullList.Head(); node; node = m_fullList.Next(node))
        m_slotListArray[HashLinkOf(node)->m_hash & m_slotMask].LinkNode(node, LIST_LINK_BEFORE, 0);
}

uint32_t CBaseHashTable::ChainLength(const CBaseList& slot, uint32_t limit) const {
    uint32_t length = 0;
    for (uintptr_t node = slot.Head(); node && length < limit; node = slot.Next(node))
        ++length;
    return length;
}

void CBaseHashTable::AddNode(uintptr_t node, uint32_t hash) {
    HashLinkOf(node)->m_hash = hash;
    uint32_t slot = hash & m_slotMask;
    const uint32_t slots = m_slotListArray.Count();
    if (2 * slots <= HASH_MAX_SLOTS &&
        ChainLength(m_slotListArray[slot], HASH_CHAIN_GROW) >= HASH_CHAIN_GROW) {
        SetSlotCount(2 * slots);
        slot = hash & m_slotMask;
    }
    m_fullList.LinkNode(node, LIST_LINK_BEFORE, 0);
    m_slotListArray[slot].LinkNode(node, LIST_LINK_BEFORE, 0);
}

uintptr_t CBaseHashTable::FirstWithHash(uint32_t hash) const {
    if (!m_slotListArray.Count())
        return 0;
    const CBaseList& slot = m_slotListArray[hash & m_slotMask];
    uintptr_t node = slot.Head();
    while (node && HashLinkOf(node)->m_hash != hash)
        node = slot.Next(node);
    return node;
}

uintptr_t CBaseHashTable::NextWithHash(uintptr_t node) const {
    const uint32_t hash = HashLinkOf(node)->m_hash;
    const CBaseList& slot = m_slotListArray[hash & m_slotMask];
    do
        node = slot.Next(node);
    while (node && HashLinkOf(node)->m_hash != hash);
    return node;
}

void CBaseHashTable::UnlinkNode(uintptr_t node) {
    ASSERT(node);
    CHashLink* link = HashLinkOf(node);
    link->m_linkToSlot.Unlink();
    link->m_linkToFull.Unlink();
}

void CBaseHashTable::ReorderNode(uintptr_t node, uint32_t linkType, uintptr_t existingNode) {
    ASSERT(node);
    const CHashLink& link = *HashLinkOf(node);
    ASSERT(link.m_linkToFull.IsLinked());
    m_fullList.LinkNode(node, linkType, existingNode);
}

void CBaseHashTable::Destroy() {
    for (uint32_t i = 0; i < m_slotListArray.Count(); ++i)
        m_slotListArray[i].UnlinkAll();
    m_slotListArray.Destroy();
    m_slotMask = 0;
    m_fullList.UnlinkAll();
}
