// Binary-heap priority queue of item pointers. Every queued item embeds a priority record at the
// queue's link offset, holding the owning queue and the item's heap index, so that an item can be
// removed from the middle of the heap and leaves the queue when its record is destroyed.
//
//     struct CTimer { ...; CPriorityTime m_due; };
//     TPriQ<CTimer, CPriorityTime> queue(&CTimer::m_due);
//     timer->m_due.m_value = dueMs;  queue.Insert(timer);  ...  queue.Top();
//
// A priority class derives from CBasePriority and gives
//     static bool GoesBefore(const P& a, const P& b)
// which is true when a belongs nearer the top than b.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"

#include <cstdint>

class CBasePriQ;

class CBasePriority {
public:
    CBasePriority() = default;
    // A copy is not queued.
    CBasePriority(const CBasePriority&) {}
    CBasePriority& operator=(const CBasePriority&) { return *this; }
    virtual ~CBasePriority();

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t Index() const { return m_index; }

private:
    friend class CBasePriQ;
    CBasePriQ* m_queue = nullptr;
    uint32_t m_index = 0;
};

// Largest value first.
template <class V>
class TPriority : public CBasePriority {
public:
    static bool GoesBefore(const TPriority& a, const TPriority& b) { return a.m_value > b.m_value; }
    V m_value{};
};

// Earliest 32-bit time first, compared by signed difference so that a wrapping millisecond clock
// still orders correctly.
class CPriorityTime : public CBasePriority {
public:
    static bool GoesBefore(const CPriorityTime& a, const CPriorityTime& b) {
        return int32_t(a.m_value - b.m_value) < 0;
    }
    uint32_t m_value = 0;
};

// The untyped heap over item addresses; TPriQ gives it its item and priority types.
class CBasePriQ {
public:
    using GoesBeforeProc = bool (*)(const CBasePriority* a, const CBasePriority* b);

    explicit CBasePriQ(GoesBeforeProc goesBefore) : m_goesBefore(goesBefore) {}
    CBasePriQ(const CBasePriQ&) = delete;
    CBasePriQ& operator=(const CBasePriQ&) = delete;
    ~CBasePriQ() { Clear(); }

    void SetLinkOffset(int32_t offset) { m_linkOffset = offset; }
    uint32_t Count() const { return m_heap.Count(); }
    // Unqueues every item and frees the heap.
    void Clear();

protected:
    void InsertItem(void* item);
    // Takes the item at a heap index out, returning it.
    void* RemoveItem(uint32_t index);
    void* ItemAt(uint32_t index) const { return m_heap[index]; }

private:
    friend class CBasePriority;
    CBasePriority* PriorityOf(void* item) const {
        return reinterpret_cast<CBasePriority*>(reinterpret_cast<uintptr_t>(item) + m_linkOffset);
    }
    void Place(void* item, uint32_t index);
    void SiftUp(void* item, uint32_t index);
    void SiftDown(void* item, uint32_t index);

    int32_t m_linkOffset = LINK_OFFSET_UNINIT;
    TArray<void*> m_heap;
    GoesBeforeProc m_goesBefore;
};

template <class T, class P>
class TPriQ : public CBasePriQ {
public:
    TPriQ() : CBasePriQ(&Compare) {}
    explicit TPriQ(P T::*link) : CBasePriQ(&Compare) { SetLinkOffset(LinkOffsetOf(link)); }

    void Insert(T* item) { InsertItem(item); }
    T* Remove(uint32_t index) { return static_cast<T*>(RemoveItem(index)); }
    // The item on top, or null when the queue is empty.
    T* Top() const { return Count() ? static_cast<T*>(ItemAt(0)) : nullptr; }
    T* Pop() { return Count() ? Remove(0) : nullptr; }
    T* operator[](uint32_t index) const { return static_cast<T*>(ItemAt(index)); }

private:
    static bool Compare(const CBasePriority* a, const CBasePriority* b) {
        return P::GoesBefore(*static_cast<const P*>(a), *static_cast<const P*>(b));
    }
};
