/*
 * Recycles memory blocks through records that stay in a hash table keyed by block address, whether
 * in use or free. Freed records up to SPACE_MAX_KEPT wait in a priority queue for the next
 * allocation, and larger ones are destroyed at once. SpaceAlloc and SpaceFree wrap one shared pool
 * and find the record again from the bare pointer. Each pool call takes the lock itself.
 */
#include "Base/Services/Space.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Memory.h"
#include "Base/Services/KeyHash.h"

namespace {

CSpace& Pool() {
    static CSpace s_space;
    return s_space;
}

}  // namespace

CSpace::CSpace() = default;

CSpace::~CSpace() {
    // Walking the table also reaches the queued records, since freeing a kept block leaves it
    // linked there.
    while (CSpaceBuffer* record = m_table.Head()) {
        m_table.Unlink(record);
        MemFree(record->m_block);
        DEL(record);
    }
}

CSpaceBuffer* CSpace::Alloc(uint32_t bytes) {
    ASSERT(bytes > 0);
    CCritSectScope scope(m_lock);
    CSpaceBuffer* record = (bytes <= SPACE_MAX_KEPT) ? m_queue.Pop() : nullptr;
    if (record && record->Capacity() < bytes) {
        // The hash comes from the block address, which may change below, so the record leaves the
        // table first and is added again under the new address.
        m_table.Unlink(record);
        void* grown = MemRealloc(record->m_block, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__);
        // The fallback frees the old block before allocating, so its contents are not carried
        // over.
        if (!grown) {
            MemFree(record->m_block);
            grown = ALLOC(bytes);
        }
        record->m_block = grown;
        ASSERT(record->Ptr() != NULL);
        record->m_priority.m_value = bytes;
        m_table.Add(record, KeyHashPtr(record->m_block));
    } else if (!record) {
        record = NEW(CSpaceBuffer);
        record->m_block = ALLOC(bytes);
        record->m_priority.m_value = bytes;
        m_table.Add(record, KeyHashPtr(record->m_block));
        ++m_records;
    }
    return record;
}

void CSpace::Free(CSpaceBuffer* record) {
    ASSERT(record);
    CCritSectScope scope(m_lock);
    if (record->Capacity() > SPACE_MAX_KEPT) {
        m_table.Unlink(record);
        MemFree(record->m_block);
        DEL(record);
        --m_records;
        return;
    }
    const TPriority<uint32_t>* priority = &record->m_priority;
    // A record already waiting in the queue, as after freeing the same block twice, is caught
    // here.
    ASSERT(!priority->IsLinked());
    m_queue.Insert(record);
}

CSpaceBuffer* CSpace::Find(const void* block) {
    CCritSectScope scope(m_lock);
    return m_table.FindIf(KeyHashPtr(block),
                          [block](const CSpaceBuffer* record) { return record->m_block == block; });
}

uint32_t CSpace::RecordCount() {
    CCritSectScope scope(m_lock);
    return m_records;
}

uint32_t CSpace::FreeCount() {
    CCritSectScope scope(m_lock);
    return m_queue.Count();
}

void* SpaceAlloc(uint32_t bytes, bool zero) {
    void* block = Pool().Alloc(bytes)->Ptr();
    // A recycled block can still hold earlier contents; only the requested bytes are cleared, even
    // if its capacity is larger.
    if (zero)
        MemZero(block, bytes);
    return block;
}

void SpaceFree(void* block) {
    CSpace& pool = Pool();
    CSpaceBuffer* space = pool.Find(block);
    ASSERT(space);
    pool.Free(space);
}
