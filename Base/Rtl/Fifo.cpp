/*
 * Keeps fixed-size elements in a ring that is filled at m_write and emptied at m_read; the two are
 * equal both when it is empty and when it is full, so m_count decides. A push into a full ring
 * grows it through SetAlloc, which sizes the block with CalcAlloc and restores the order. Slot
 * pointers go stale at the next growth or Destroy.
 */
#include "Base/Rtl/Fifo.h"

#include "Base/Os/Mem.h"

uint32_t CBaseFifo::CalcAlloc(uint32_t needed) {
    if (!m_alloc)
        return needed;
    const uint64_t twice = uint64_t(m_alloc) * 2;
    if (needed >= (twice > m_chunk ? twice : m_chunk))
        return needed;
    // Ends the doubling for good: single pushes with no chunk set give 1, 2, 4 and so on to 64,
    // then 128, 192.
    if (needed >= 64 && !m_chunk)
        m_chunk = 64;
    if (!m_chunk)
        return uint32_t(twice);
    if (uint64_t(m_alloc) + m_chunk >= needed)
        return m_alloc + m_chunk;
    // Rounds up to whole chunks: 200 slots, chunk 64 and 300 needed give 320.
    const uint64_t rounded = (uint64_t(needed) + m_chunk - 1) / m_chunk * m_chunk;
    return rounded > UINT32_MAX ? needed : uint32_t(rounded);
}

void CBaseFifo::SetAlloc(uint32_t needed, uint32_t count) {
    if (needed < count)
        needed = count;
    if (count < m_count) {
        const uint32_t drop = m_count - count;
        // With 8 slots, m_read 6 and 5 elements, keeping 2 moves m_read to 1; m_write stays right.
        m_read = uint32_t((uint64_t(m_read) + drop) % m_alloc);
        m_count = count;
    }
    if (needed > m_alloc) {
        const uint32_t alloc = CalcAlloc(needed);
        const size_t bytes = size_t(alloc) * m_elementSize;
        uint8_t* block =
            m_data ? static_cast<uint8_t*>(MemRealloc(m_data, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__))
                   : nullptr;
        if (block) {
            // Grown in place: a wrapped ring moves its older part to the end of the new storage.
            if (m_count && m_read + m_count > m_alloc) {
                const uint32_t tail = m_alloc - m_read;
                // The ranges may overlap: growing 8 slots to 12 with m_read 2 moves slots 2-7 to
                // 6-11.
                MemCopy(Slot(alloc - tail), Slot(m_read), size_t(tail) * m_elementSize);
                m_read = alloc - tail;
            }
        } else {
            // A new block holds the ring unwrapped, oldest first.
            block = static_cast<uint8_t*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
            const uint32_t first = m_count && m_read + m_count > m_alloc ? m_alloc - m_read : m_count;
            if (m_count) {
                MemCopyDisjoint(block, Slot(m_read), size_t(first) * m_elementSize);
                MemCopyDisjoint(block + size_t(first) * m_elementSize, m_data,
                                size_t(m_count - first) * m_elementSize);
            }
            MemFree(m_data);
            m_data = block;
            m_read = 0;
        }
        m_alloc = alloc;
        m_write = uint32_t((uint64_t(m_read) + m_count) % m_alloc);
    }
    // The ring already has room for count elements, so these pushes never grow it.
    while (m_count < count)
        MemZero(PushSlot(), m_elementSize);
}

uint8_t* CBaseFifo::PushSlot() {
    if (m_count == m_alloc)
        SetAlloc(m_count + 1, m_count);
    uint8_t* slot = Slot(m_write);
    m_write = m_write + 1 == m_alloc ? 0 : m_write + 1;
    ++m_count;
    return slot;
}

uint8_t* CBaseFifo::PopSlot() {
    ASSERT(m_count);
    uint8_t* slot = Slot(m_read);
    m_read = m_read + 1 == m_alloc ? 0 : m_read + 1;
    --m_count;
    return slot;
}

uint8_t* CBaseFifo::PeekSlot() const {
    ASSERT(m_count);
    return Slot(m_read);
}

void CBaseFifo::Destroy() {
    MemFree(m_data);
    m_data = nullptr;
    m_alloc = m_count = m_read = m_write = 0;
}
