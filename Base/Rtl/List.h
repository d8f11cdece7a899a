// Intrusive doubly linked lists. Every node embeds a TLink at the list's link offset; the list
// allocates nothing per node, keeps no count and does not own its nodes. A link knows nothing of
// its list, so any code holding a node can unlink it in constant time.
//
//     struct CNode { uint32_t m_id; TLink<CNode> m_link; };
//     TList<CNode> list(&CNode::m_link);     // or SetLinkOffset(LinkOffsetOf(&CNode::m_link))
//     list.Link(node, LIST_LINK_BEFORE);     // at the tail
#pragma once

#include "Base/Os/Assert.h"

#include <bit>
#include <cstddef>
#include <cstdint>

using unsigned_ptr = uintptr_t;

// The link offset of a list whose owner has not set it yet.
constexpr int32_t LINK_OFFSET_UNINIT = int32_t(0xddddddddu);

constexpr uint32_t LIST_LINK_AFTER = 1;
constexpr uint32_t LIST_LINK_BEFORE = 2;

// The byte offset of a data member inside its class, from a pointer to the member (the ABI keeps
// a data member pointer as that offset), so that classes with virtual functions can hold links.
template <class T, class M>
int32_t LinkOffsetOf(M T::*member) {
    static_assert(sizeof(member) == sizeof(ptrdiff_t));
    return int32_t(std::bit_cast<ptrdiff_t>(member));
}

// The untyped link: the address of the previous link, and the address of the next node with
// bit 0 set when the next element is the list's terminator (whose "node" is the terminator link's
// address minus the link offset). An unlinked link is a ring of one.
class CBaseLink {
public:
    CBaseLink() { Reset(); }
    // A copied node starts unlinked; assigning a node keeps the target's own place.
    CBaseLink(const CBaseLink&) { Reset(); }
    CBaseLink& operator=(const CBaseLink&) { return *this; }
    ~CBaseLink() { Unlink(); }

    bool IsLinked() const { return m_prevLink != this; }
    void Unlink();
    // The link offset recomputed from the ring: this link's address minus the node its previous
    // link points at.
    int32_t CalcLinkOffset() const;

    // Puts node (whose link is at linkOffset) right after or before this link.
    void InsertAfter(uintptr_t node, int32_t linkOffset);
    void InsertBefore(uintptr_t node, int32_t linkOffset);

    static bool TermCheck(uintptr_t value) { return value & 1; }
    static uintptr_t TermMark(uintptr_t ptr) {
        ASSERT(!TermCheck(ptr));
        return ptr + 1;
    }

    CBaseLink* m_prevLink;
    uintptr_t m_nextNode;

protected:
    void Reset() {
        ASSERT(!((unsigned_ptr)this & 3));
        m_prevLink = this;
        m_nextNode = reinterpret_cast<uintptr_t>(this) + 1;
    }
};

template <class T>
class TLink : public CBaseLink {
public:
    // The next node, or null at the end of the list.
    T* Next() const { return TermCheck(m_nextNode) ? nullptr : reinterpret_cast<T*>(m_nextNode); }
};

// The untyped list over node addresses; TList gives it its node type.
class CBaseList {
public:
    CBaseList();
    explicit CBaseList(int32_t linkOffset);
    // Moving re-creates the terminator in its new place; the nodes stay linked.
    CBaseList(CBaseList&& source) noexcept;
    CBaseList(const CBaseList&) = delete;
    CBaseList& operator=(const CBaseList&) = delete;
    ~CBaseList() { UnlinkAll(); }

    void SetLinkOffset(int32_t offset);
    int32_t LinkOffset() const { return m_linkOffset; }
    bool Empty() const { return TermCheck(m_terminator.m_nextNode); }

    uintptr_t Head() const { return NodeOf(m_terminator.m_nextNode); }
    uintptr_t Tail() const { return PrevNodeOf(&m_terminator); }
    uintptr_t Next(uintptr_t node) const;
    uintptr_t Prev(uintptr_t node) const;

    void LinkNode(uintptr_t node, uint32_t linkType, uintptr_t existingNode);
    void UnlinkNode(uintptr_t node);
    void UnlinkAll();
    // Empties the list without visiting its nodes, whose links keep pointing where they did: only
    // for nodes that are all freed at once right after and never touched again, where a walk
    // that unlinks each one would touch every node's memory for nothing.
    void Forget() {
        if (m_linkOffset != LINK_OFFSET_UNINIT)
            ResetTerminator();
    }
    void SpliceNodes(CBaseList* list, uintptr_t afterNode, uintptr_t beforeNode, uint32_t linkType,
                     uintptr_t existingNode);

    CBaseLink* LinkOf(uintptr_t node) const { return reinterpret_cast<CBaseLink*>(node + m_linkOffset); }

protected:
    static bool TermCheck(uintptr_t value) { return CBaseLink::TermCheck(value); }
    static uintptr_t NodeOf(uintptr_t nextNode) { return TermCheck(nextNode) ? 0 : nextNode; }
    uintptr_t PrevNodeOf(const CBaseLink* link) const;
    uintptr_t TerminatorValue(int32_t linkOffset) const;
    void ResetTerminator();

    int32_t m_linkOffset;
    CBaseLink m_terminator;
};

template <class T>
class TList : public CBaseList {
public:
    TList() = default;
    explicit TList(TLink<T> T::*link) : CBaseList(LinkOffsetOf(link)) {}
    TList(TList&&) noexcept = default;

    T* Head() const { return reinterpret_cast<T*>(CBaseList::Head()); }
    T* Tail() const { return reinterpret_cast<T*>(CBaseList::Tail()); }
    T* Next(const T* node) const { return reinterpret_cast<T*>(CBaseList::Next(Address(node))); }
    T* Prev(const T* node) const { return reinterpret_cast<T*>(CBaseList::Prev(Address(node))); }

    // Puts node after (LIST_LINK_AFTER) or before (LIST_LINK_BEFORE) existingNode; a null
    // existingNode means the terminator, so AFTER links at the head and BEFORE at the tail. A node
    // already in a list is moved.
    void Link(T* node, uint32_t linkType = LIST_LINK_BEFORE, T* existingNode = nullptr) {
        LinkNode(Address(node), linkType, Address(existingNode));
    }
    void LinkHead(T* node) { Link(node, LIST_LINK_AFTER, nullptr); }
    void LinkTail(T* node) { Link(node, LIST_LINK_BEFORE, nullptr); }
    void Unlink(T* node) { UnlinkNode(Address(node)); }
    // Moves the nodes strictly between afterNode and beforeNode of list (null: from its head, to
    // its tail) next to existingNode of this list.
    void Splice(TList* list, T* afterNode, T* beforeNode, uint32_t linkType = LIST_LINK_BEFORE,
                T* existingNode = nullptr) {
        SpliceNodes(list, Address(afterNode), Address(beforeNode), linkType, Address(existingNode));
    }

private:
    static uintptr_t Address(const T* node) { return reinterpret_cast<uintptr_t>(node); }
};
