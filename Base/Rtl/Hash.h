// Intrusive hash table. Every node embeds a THashLink: the node's 32-bit hash, its link in the list
// of all nodes (insertion order) and its link in one slot list. The slot count is a power of two;
// a slot list keeps the order of the full list.
//
// The slots stop growing at HASH_MAX_SLOTS, and past it a table of many nodes would look keys up
// along chains of dozens. So each slot's list is kept split, by further bits of the hash, into as
// many chains as keep about two nodes a chain: nodes of one hash always share a chain, in the
// order they have in their slot, so every lookup finds what a walk of the whole slot would find,
// and the slot count stays what the growth rule made it.
//
//     struct CEntry : CMyKey { THashLink<CEntry> m_hashLink; ... };
//     THashTable<CEntry, CMyKey> table(&CEntry::m_hashLink);   // 8 slots
//     table.Add(entry, key.GetHash());
//     CEntry* found = table.Find(key);
//
// A key class K gives uint32_t GetHash() const and bool operator==(const K&) const, and nodes
// derive from it; FindIf looks up with a hash and any equality test instead.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"

#include <cstddef>
#include <cstdint>

// Tables grow their slots on their own up to this count and no further.
constexpr uint32_t HASH_MAX_SLOTS = 1024;
// A slot chain this long makes Add double the slots.
constexpr uint32_t HASH_CHAIN_GROW = 4;

class CHashLink {
public:
    bool IsLinked() const { return m_linkToFull.IsLinked(); }
    uint32_t HashValue() const { return m_hash; }

    uint32_t m_hash = 0;
    CBaseLink m_linkToFull;
    CBaseLink m_linkToSlot;
};

template <class T>
class THashLink : public CHashLink {};

// The untyped table over node addresses; THashTable gives it its node and key types.
class CBaseHashTable {
public:
    CBaseHashTable() = default;
    // Sets the offsets and makes 8 slots, for tables that are never given to Init.
    explicit CBaseHashTable(int32_t hashOffset);
    CBaseHashTable(const CBaseHashTable&) = delete;
    CBaseHashTable& operator=(const CBaseHashTable&) = delete;
    ~CBaseHashTable() { Destroy(); }

    // slotCount is rounded up to a power of two, at least 8.
    void Init(int32_t hashOffset, uint32_t slotCount);
    void SetSlotCount(uint32_t count);
    uint32_t SlotCount() const { return m_slotCount; }
    // Leaves the table without slots; the nodes are unlinked, not freed.
    void Destroy();
    // Leaves the table without slots and without visiting its nodes (CBaseList::Forget): only for
    // nodes that are all freed at once right after.
    void Forget();

    void AddNode(uintptr_t node, uint32_t hash);
    // The first node of hash's slot that stores hash, and the next one after node.
    uintptr_t FirstWithHash(uint32_t hash) const;
    uintptr_t NextWithHash(uintptr_t node) const;
    void UnlinkNode(uintptr_t node);
    // Moves a node within the list of all nodes; its slot list is untouched.
    void ReorderNode(uintptr_t node, uint32_t linkType, uintptr_t existingNode);

    const CBaseList& FullList() const { return m_fullList; }

protected:
    CHashLink* HashLinkOf(uintptr_t node) const { return reinterpret_cast<CHashLink*>(node + m_hashOffset); }
    int32_t SlotLinkOffset() const { return m_hashOffset + int32_t(offsetof(CHashLink, m_linkToSlot)); }
    uint32_t ChainLength(const CBaseList& slot, uint32_t limit) const;
    // Makes exactly count chains, one per slot, linked in full-list order.
    void Relink(uint32_t count);
    // With the slots at their maximum: doubles the chains while the nodes outnumber them two to one.
    void SplitChains();

    CBaseList m_fullList;
    int32_t m_hashOffset = LINK_OFFSET_UNINIT;
    // The chains: one per slot until the slots reach their maximum, then each slot's nodes split
    // over several; a node's chain is (hash & m_slotMask).
    TFixedArray<CBaseList> m_slotListArray;
    uint32_t m_slotMask = 0;
    uint32_t m_slotCount = 0;
    // Adds since the nodes were last counted, for the chain splits.
    uint32_t m_addsSinceCount = 0;
};

struct CHashNoKey {};

template <class T, class K = CHashNoKey>
class THashTable : public CBaseHashTable {
public:
    THashTable() = default;
    explicit THashTable(THashLink<T> T::*link) : CBaseHashTable(LinkOffsetOf(link)) {}

    using CBaseHashTable::Init;
    void Init(THashLink<T> T::*link, uint32_t slotCount) { Init(LinkOffsetOf(link), slotCount); }

    // Equal keys are not detected: a second node with the same key is kept after the first.
    void Add(T* node, uint32_t hash) { AddNode(Address(node), hash); }
    void Unlink(T* node) { UnlinkNode(Address(node)); }
    void Reorder(T* node, uint32_t linkType, T* existingNode) {
        ReorderNode(Address(node), linkType, Address(existingNode));
    }

    T* Find(const K& key) const { return Find(key.GetHash(), key); }
    T* Find(uint32_t hash, const K& key) const {
        return FindIf(hash, [&key](const T* node) { return static_cast<const K&>(*node) == key; });
    }
    template <class Equal>
    T* FindIf(uint32_t hash, Equal equal) const {
        for (uintptr_t node = FirstWithHash(hash); node; node = NextWithHash(node)) {
            if (equal(reinterpret_cast<const T*>(node)))
                return reinterpret_cast<T*>(node);
        }
        return nullptr;
    }

    // The nodes in the order of the full list.
    T* Head() const { return reinterpret_cast<T*>(m_fullList.Head()); }
    T* Tail() const { return reinterpret_cast<T*>(m_fullList.Tail()); }
    T* Next(const T* node) const { return reinterpret_cast<T*>(m_fullList.Next(Address(node))); }
    T* Prev(const T* node) const { return reinterpret_cast<T*>(m_fullList.Prev(Address(node))); }

private:
    static uintptr_t Address(const T* node) { return reinterpret_cast<uintptr_t>(node); }
};
