// First-in first-out queue of plain values in a ring over one block.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Rtl/Memory.h"

#include <cstdint>
#include <type_traits>

// The untyped ring; TFifo gives it its element type.
class CBaseFifo {
public:
    explicit CBaseFifo(uint32_t elementSize) : m_elementSize(elementSize) {}
    CBaseFifo(const CBaseFifo&) = delete;
    CBaseFifo& operator=(const CBaseFifo&) = delete;
    ~CBaseFifo() { Destroy(); }

    uint32_t Count() const { return m_count; }
    uint32_t Alloc() const { return m_alloc; }
    // The growth step; 0 until set (it then becomes 64 once the queue reaches 64 elements).
    void SetChunk(uint32_t chunk) { m_chunk = chunk; }
    // Grows the ring to hold at least needed elements, then sets the count: a smaller count drops
    // the oldest elements, a larger one adds zeroed elements at the newest end.
    void SetAlloc(uint32_t needed, uint32_t count);
    void Destroy();

protected:
    uint8_t* Slot(uint32_t index) const { return m_data + size_t(index) * m_elementSize; }
    uint8_t* PushSlot();
    uint8_t* PopSlot();
    uint8_t* PeekSlot() const;

private:
    uint32_t CalcAlloc(uint32_t needed);

    uint8_t* m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_chunk = 0;
    uint32_t m_count = 0;
    uint32_t m_read = 0;   // oldest element
    uint32_t m_write = 0;  // where the next element goes
    uint32_t m_elementSize;
};

template <class T>
class TFifo : public CBaseFifo {
    static_assert(std::is_trivially_copyable_v<T>, "the ring moves its elements as bytes");

public:
    TFifo() : CBaseFifo(sizeof(T)) {}

    void Push(const T& value) { MemCopy(PushSlot(), &value, sizeof(T)); }
    T Pop() {
        T value;
        MemCopy(&value, PopSlot(), sizeof(T));
        return value;
    }
    // The oldest element, left in the queue.
    T Peek() const {
        T value;
        MemCopy(&value, PeekSlot(), sizeof(T));
        return value;
    }
};
