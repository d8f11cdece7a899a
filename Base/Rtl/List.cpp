/*
 * Links and unlinks nodes in rings that close through a terminator link. Forward values name nodes
 * while backward pointers name links, so going from one to the other adds or subtracts the link
 * offset. The link methods rewire neighbours without knowing the list; LinkNode turns addresses
 * into links, picks a reference link and hands over to them. The offset has to be set before the
 * first node is linked, since the terminator's tagged value is built from it.
 */
#include "Base/Rtl/List.h"

// Addresses are handled as integers so that the tagged terminator value and the offsets hold for
// any pointer width.

int32_t CBaseLink::CalcLinkOffset() const {
    // The previous link's next value names this link's node: a link at 0x1010 whose predecessor
    // names node 0x1000 gives 0x10. An unlinked link names itself and gives 0.
    return int32_t(reinterpret_cast<uintptr_t>(this) - (m_prevLink->m_nextNode & ~uintptr_t(1)));
}

void CBaseLink::Unlink() {
    CBaseLink* prev = m_prevLink;
    if (prev == this)
        return;
    // The offset comes from the ring, as no list is at hand. Added to a tagged next value with bit
    // 0 cleared, it yields the terminator's address, so the last node needs no special case.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(this) - (prev->m_nextNode & ~uintptr_t(1));
    CBaseLink* next = reinterpret_cast<CBaseLink*>((m_nextNode & ~uintptr_t(1)) + offset);
    next->m_prevLink = prev;
    prev->m_nextNode = m_nextNode;
    Reset();
}

void CBaseLink::InsertAfter(uintptr_t node, int32_t linkOffset) {
    ASSERT(linkOffset == CalcLinkOffset());
    CBaseLink* link = reinterpret_cast<CBaseLink*>(node + linkOffset);
    CBaseLink* next = reinterpret_cast<CBaseLink*>((m_nextNode & ~uintptr_t(1)) + linkOffset);
    link->m_prevLink = this;
    // The old value moves on with its tag, so it is copied before m_nextNode is overwritten.
    link->m_nextNode = m_nextNode;
    next->m_prevLink = link;
    m_nextNode = node;
}

void CBaseLink::InsertBefore(uintptr_t node, int32_t linkOffset) {
    CBaseLink* link = reinterpret_cast<CBaseLink*>(node + linkOffset);
    CBaseLink* prev = m_prevLink;
    link->m_prevLink = prev;
    // This value names the current link's own node and is tagged when that link is the terminator,
    // so a node added at the tail receives the end mark.
    link->m_nextNode = prev->m_nextNode;
    prev->m_nextNode = node;
    m_prevLink = link;
}

CBaseList::CBaseList() : m_linkOffset(LINK_OFFSET_UNINIT) {}

CBaseList::CBaseList(int32_t linkOffset) : m_linkOffset(LINK_OFFSET_UNINIT) {
    SetLinkOffset(linkOffset);
}

CBaseList::CBaseList(CBaseList&& source) noexcept : m_linkOffset(source.m_linkOffset) {
    ResetTerminator();
    if (source.Empty())
        return;
    // Take over the ring: the head's previous link and the tail's tagged next value named the
    // source's terminator.
    CBaseLink* headLink = LinkOf(source.m_terminator.m_nextNode);
    CBaseLink* tailLink = source.m_terminator.m_prevLink;
    m_terminator.m_nextNode = source.m_terminator.m_nextNode;
    m_terminator.m_prevLink = tailLink;
    headLink->m_prevLink = &m_terminator;
    tailLink->m_nextNode = TerminatorValue(m_linkOffset);
    source.ResetTerminator();
}

uintptr_t CBaseList::TerminatorValue(int32_t linkOffset) const {
    const uintptr_t terminator = reinterpret_cast<uintptr_t>(&m_terminator);
    if (linkOffset == LINK_OFFSET_UNINIT)
        return terminator + 1;
    // A terminator at 0x2000 with offset 0x10 gives 0x1FF1; clearing bit 0 and adding the offset
    // leads back to 0x2000.
    return CBaseLink::TermMark(terminator - uintptr_t(intptr_t(linkOffset)));
}

void CBaseList::ResetTerminator() {
    m_terminator.m_prevLink = &m_terminator;
    m_terminator.m_nextNode = TerminatorValue(m_linkOffset);
}

void CBaseList::SetLinkOffset(int32_t offset) {
    ASSERT(!Head());
    const uintptr_t value = TerminatorValue(offset);
    m_linkOffset = offset;
    m_terminator.m_prevLink = &m_terminator;
    m_terminator.m_nextNode = value;
}

uintptr_t CBaseList::PrevNodeOf(const CBaseLink* link) const {
    // Back pointers carry no tag, so the start is recognised by this list's own terminator: link
    // must belong to this list.
    const CBaseLink* prev = link->m_prevLink;
    return prev == &m_terminator ? 0 : reinterpret_cast<uintptr_t>(prev) - uintptr_t(intptr_t(m_linkOffset));
}

uintptr_t CBaseList::Next(uintptr_t node) const {
    ASSERT(node);
    return NodeOf(LinkOf(node)->m_nextNode);
}

uintptr_t CBaseList::Prev(uintptr_t node) const {
    ASSERT(node);
    return PrevNodeOf(LinkOf(node));
}

void CBaseList::LinkNode(uintptr_t node, uint32_t linkType, uintptr_t existingNode) {
    ASSERT(node != existingNode);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    // Unlinking first turns linking into a move. If node were existingNode, this would cut the
    // reference out of its ring, hence the first assert.
    LinkOf(node)->Unlink();
    CBaseLink* reference = existingNode ? LinkOf(existingNode) : &m_terminator;
    if (linkType == LIST_LINK_AFTER)
        reference->InsertAfter(node, m_linkOffset);
    else
        reference->InsertBefore(node, m_linkOffset);
}

void CBaseList::UnlinkNode(uintptr_t node) {
    ASSERT(node);
    LinkOf(node)->Unlink();
}

void CBaseList::UnlinkAll() {
    if (m_linkOffset == LINK_OFFSET_UNINIT)
        return;
    for (uintptr_t value = m_terminator.m_nextNode; !TermCheck(value);) {
        CBaseLink* link = LinkOf(value);
        // Read before the link is reset. Neighbours need no repair because the whole ring is
        // dissolved, and each node ends as a ring of one.
        value = link->m_nextNode;
        link->m_prevLink = link;
        link->m_nextNode = reinterpret_cast<uintptr_t>(link) + 1;
    }
    ResetTerminator();
}

void CBaseList::SpliceNodes(CBaseList* list, uintptr_t afterNode, uintptr_t beforeNode, uint32_t linkType,
                            uintptr_t existingNode) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    // The run's inner links are kept as they are, so both lists must share one offset.
    ASSERT(m_linkOffset == list->m_linkOffset);
    CBaseLink* sourceTerminator = &list->m_terminator;
    ASSERT(sourceTerminator != &m_terminator);

    const uintptr_t firstNode = afterNode ? list->Next(afterNode) : list->Head();
    if (firstNode == beforeNode)
        return;  // nothing lies between the bounds
    ASSERT(firstNode);
    CBaseLink* firstLink = LinkOf(firstNode);
    CBaseLink* beforeLink = beforeNode ? LinkOf(beforeNode) : sourceTerminator;
    ASSERT(firstLink != beforeLink);
    CBaseLink* lastLink = beforeLink->m_prevLink;
    const uintptr_t lastNextNode = lastLink->m_nextNode;
    ASSERT(lastNextNode);

    // Where the run goes, decided before anything changes.
    CBaseLink* reference = existingNode ? LinkOf(existingNode) : &m_terminator;
    CBaseLink* prevLink;
    switch (linkType) {
        case LIST_LINK_AFTER:
            prevLink = reference;
            break;
        case LIST_LINK_BEFORE:
            prevLink = reference->m_prevLink;
            break;
        default:
            ASSERT_NO_CASE(linkType);
    }

    // Cut the run out of the source ring.
    CBaseLink* prevOfFirst = firstLink->m_prevLink;
    // With A B C D bounded by A and D, B C leaves and A now names D. For a run reaching the tail,
    // the value is the source's tagged one, so A becomes its end.
    prevOfFirst->m_nextNode = lastNextNode;
    beforeLink->m_prevLink = prevOfFirst;

    // Close it into this ring after prevLink.
    const uintptr_t nextValue = prevLink->m_nextNode;
    CBaseLink* nextLink = reinterpret_cast<CBaseLink*>((nextValue & ~uintptr_t(1)) + m_linkOffset);
    lastLink->m_nextNode = nextValue;
    nextLink->m_prevLink = lastLink;
    prevLink->m_nextNode = firstNode;
    firstLink->m_prevLink = prevLink;
}
