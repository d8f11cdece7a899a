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
    if (count == m_slotCount)
        return;
    m_slotCount = count;
    Relink(count);
}

void CBaseHashTable::Relink(uint32_t count) {
    m_slotMask = count - 1;
    m_addsSinceCount = 0;
    for (uint32_t i = 0; i < m_slotListArray.Count(); ++i)
        m_slotListArray[i].UnlinkAll();
    m_slotListArray.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        m_slotListArray[i].SetLinkOffset(SlotLinkOffset());
    // Relinking in full-list order keeps that order within every slot.
    for (uintptr_t node = m_fullList.Head(); node; node = m_fullList.Next(node))
        m_slotListArray[HashLinkOf(node)->m_hash & m_slotMask].LinkNode(node, LIST_LINK_BEFORE, 0);
}

void CBaseHashTable::SplitChains() {
    // Counted at most once per chain's worth of adds: the count costs a walk of all nodes. Nodes
    // may leave the table on their own, so a count kept on the side could not be trusted.
    const uint32_t chains = m_slotListArray.Count();
    if (++m_addsSinceCount < chains)
        return;
    m_addsSinceCount = 0;
    uint32_t nodes = 0;
    for (uintptr_t node = m_fullList.Head(); node; node = m_fullList.Next(node))
        ++nodes;
    uint32_t split = chains;
    while (nodes / 2 > split && split < 0x40000000u)
        split *= 2;
    if (split == chains)
        return;
    // Each chain's nodes, taken chain by chain in their order, go to the chains their hash picks
    // among the new ones: nodes of one hash keep the order their slot gave them.
    TArray<uintptr_t> order;
    order.SetAlloc(nodes, 0);
    for (uint32_t i = 0; i < chains; ++i)
        for (uintptr_t node = m_slotListArray[i].Head(); node; node = m_slotListArray[i].Next(node))
            order.Add(node);
    for (uint32_t i = 0; i < chains; ++i)
        m_slotListArray[i].UnlinkAll();
    m_slotListArray.SetCount(split);
    for (uint32_t i = 0; i < split; ++i)
        m_slotListArray[i].SetLinkOffset(SlotLinkOffset());
    m_slotMask = split - 1;
    for (uintptr_t node : order)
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
    const uint32_t slots = m_slotCount;
    // Below the maximum there is one chain per slot: the chain is the slot.
    if (2 * slots <= HASH_MAX_SLOTS &&
        ChainLength(m_slotListArray[slot], HASH_CHAIN_GROW) >= HASH_CHAIN_GROW) {
        SetSlotCount(2 * slots);
        slot = hash & m_slotMask;
    }
    m_fullList.LinkNode(node, LIST_LINK_BEFORE, 0);
    m_slotListArray[slot].LinkNode(node, LIST_LINK_BEFORE, 0);
    if (slots >= HASH_MAX_SLOTS)
        SplitChains();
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

void CBaseHashTable::Forget() {
    // The emptied slots need no unlinking pass of their own before they go.
    for (uint32_t i = 0; i < m_slotListArray.Count(); ++i)
        m_slotListArray[i].Forget();
    m_slotListArray.Destroy();
    m_fullList.Forget();
    m_slotMask = 0;
    m_slotCount = 0;
    m_addsSinceCount = 0;
}

void CBaseHashTable::Destroy() {
    for (uint32_t i = 0; i < m_slotListArray.Count(); ++i)
        m_slotListArray[i].UnlinkAll();
    m_slotListArray.Destroy();
    m_slotMask = 0;
    m_slotCount = 0;
    m_addsSinceCount = 0;
    m_fullList.UnlinkAll();
}
