/*
 * Keeps item pointers in an array heap where the children of slot i are 2i + 1 and 2i + 2.
 * Insertion appends and sifts up; removal fills the gap with the last item and sifts that
 * whichever way it must go. Both write slots through Place, so that each record's index follows
 * its item, which removal from the middle relies on.
 */
#include "Base/Rtl/PriQ.h"

CBasePriority::~CBasePriority() {
    // The derived class's priority value is already destroyed here; this works because RemoveItem
    // never compares the leaving item.
    if (m_queue)
        m_queue->RemoveItem(m_index);
}

void CBasePriQ::Place(void* item, uint32_t index) {
    m_heap[index] = item;
    CBasePriority* priority = PriorityOf(item);
    priority->m_queue = this;
    priority->m_index = index;
}

void CBasePriQ::SiftUp(void* item, uint32_t index) {
    const CBasePriority* priority = PriorityOf(item);
    while (index) {
        const uint32_t parent = (index - 1) / 2;
        if (!m_goesBefore(priority, PriorityOf(m_heap[parent])))
            break;
        Place(m_heap[parent], index);
        index = parent;
    }
    Place(item, index);
}

void CBasePriQ::SiftDown(void* item, uint32_t index) {
    const CBasePriority* priority = PriorityOf(item);
    const uint32_t count = m_heap.Count();
    for (;;) {
        const uint32_t left = 2 * index + 1;
        if (left >= count)
            break;
        uint32_t child = left;
        if (left + 1 < count && m_goesBefore(PriorityOf(m_heap[left + 1]), PriorityOf(m_heap[left])))
            child = left + 1;
        // An item equal to its child keeps sinking.
        if (m_goesBefore(priority, PriorityOf(m_heap[child])))
            break;
        Place(m_heap[child], index);
        index = child;
    }
    Place(item, index);
}

void CBasePriQ::InsertItem(void* item) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    CBasePriority* priority = PriorityOf(item);
    ASSERT(!priority->IsLinked());
    const uint32_t index = m_heap.Add(item);
    SiftUp(item, index);
}

void* CBasePriQ::RemoveItem(uint32_t index) {
    void* item = m_heap[index];
    CBasePriority* priority = PriorityOf(item);
    priority->m_queue = nullptr;
    priority->m_index = 0;
    void* last = m_heap.Pop();
    if (index == m_heap.Count())
        return item;
    // The last item may come from another branch and belong above the gap's parent. With largest
    // first and 10, 2, 9, 1, 0, 8, 7, removing slot 3 puts 7 under 2, so it must rise.
    if (index > 0 && m_goesBefore(PriorityOf(last), PriorityOf(m_heap[(index - 1) / 2])))
        SiftUp(last, index);
    else
        SiftDown(last, index);
    return item;
}

void CBasePriQ::Clear() {
    for (uint32_t i = 0; i < m_heap.Count(); ++i) {
        CBasePriority* priority = PriorityOf(m_heap[i]);
        // Without this reset, an item destroyed later would call RemoveItem on a queue that no
        // longer holds it.
        priority->m_queue = nullptr;
        priority->m_index = 0;
    }
    m_heap.Destroy();
}
