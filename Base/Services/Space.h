// Scratch buffers: temporary blocks of up to 64 KB that are given back soon after, recycled
// through a pool instead of the allocator. A request takes the largest free block, growing it
// when it is too small; blocks above 64 KB are never kept.
#pragma once

#include "Base/Os/Thread.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/PriQ.h"

#include <cstdint>

constexpr uint32_t SPACE_MAX_KEPT = 0x10000;

// Blocks from the process-wide pool; zero fills the bytes asked for.
void* SpaceAlloc(uint32_t bytes, bool zero);
// Only blocks the pool lent may come back.
void SpaceFree(void* block);

class CSpaceBuffer {
public:
    void* Ptr() const { return m_block; }
    uint32_t Capacity() const { return m_priority.m_value; }

private:
    friend class CSpace;
    void* m_block = nullptr;
    TPriority<uint32_t> m_priority;  // keyed by the capacity in bytes
    THashLink<CSpaceBuffer> m_hashLink;
};

class CSpace {
public:
    CSpace();
    ~CSpace();  // frees every block, lent or not
    CSpace(const CSpace&) = delete;
    CSpace& operator=(const CSpace&) = delete;

    CSpaceBuffer* Alloc(uint32_t bytes);
    void Free(CSpaceBuffer* record);
    // The record of a block this pool lent, or null.
    CSpaceBuffer* Find(const void* block);

    uint32_t RecordCount();
    uint32_t FreeCount();

private:
    CCritSect m_lock;
    TPriQ<CSpaceBuffer, TPriority<uint32_t>> m_queue{&CSpaceBuffer::m_priority};
    THashTable<CSpaceBuffer> m_table{&CSpaceBuffer::m_hashLink};
    uint32_t m_records = 0;
};
