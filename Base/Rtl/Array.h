// Growable arrays: TArray with the program's one growth rule, and TFixedArray whose allocation is
// always exactly what is asked for.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Memory.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

constexpr uint32_t ARRAY_DEFAULT_CHUNK = 64;

// The growth rule of every growable array: the allocation, in elements, for needed elements when
// alloc are allocated. May double *chunk once the array is large.
uint32_t ArrayCalcAlloc(uint32_t needed, uint32_t alloc, uint32_t* chunk);

// Resizes oldBlock in place when the allocator can, else returns a new block that the caller
// fills and then frees the old one. Zero bytes gives null and leaves oldBlock to the caller.
void* ArrayRealloc(void* oldBlock, size_t bytes);

namespace ArrayDetail {

// Moves count elements from src into the raw storage at dst (the two never overlap) and ends the
// source elements.
template <class T>
void Relocate(T* dst, T* src, uint32_t elements) {
    const uintptr_t dest = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t source = reinterpret_cast<uintptr_t>(src);
    const uintptr_t count = uintptr_t(elements) * sizeof(T);
    ASSERT((dest + count <= source) || (source + count <= dest));
    if constexpr (std::is_trivially_copyable_v<T>) {
        MemCopy(dst, src, count);
    } else {
        for (uint32_t i = 0; i < elements; ++i) {
            new (dst + i) T(std::move(src[i]));
            src[i].~T();
        }
    }
}

template <class T>
void Construct(T* first, uint32_t count) {
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        for (uint32_t i = 0; i < count; ++i)
            new (first + i) T();
    }
}

template <class T>
void Destruct(T* first, uint32_t count) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (uint32_t i = 0; i < count; ++i)
            first[i].~T();
    }
}

// Moves count live elements within one array; the ranges may overlap.
template <class T>
void MoveWithin(T* dst, T* src, uint32_t count) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        MemCopy(dst, src, size_t(count) * sizeof(T));
    } else if (dst < src) {
        for (uint32_t i = 0; i < count; ++i)
            dst[i] = std::move(src[i]);
    } else if (dst > src) {
        for (uint32_t i = count; i-- > 0;)
            dst[i] = std::move(src[i]);
    }
}

}  // namespace ArrayDetail

// The fixed form: an allocation that always equals what is asked for. TArray adds the growth
// rule on top of it.
template <class T>
class TFixedArray {
public:
    TFixedArray() = default;
    TFixedArray(TFixedArray&& source) noexcept
        : m_data(source.m_data), m_alloc(source.m_alloc), m_count(source.m_count) {
        source.m_data = nullptr;
        source.m_alloc = source.m_count = 0;
    }
    TFixedArray(const TFixedArray&) = delete;
    TFixedArray& operator=(const TFixedArray&) = delete;
    ~TFixedArray() { Destroy(); }

    T& operator[](uint32_t index) {
        ASSERT(index < m_count);
        return m_data[index];
    }
    const T& operator[](uint32_t index) const {
        ASSERT(index < m_count);
        return m_data[index];
    }

    uint32_t Count() const { return m_count; }
    uint32_t Alloc() const { return m_alloc; }
    T* Ptr() { return m_data; }
    const T* Ptr() const { return m_data; }
    uint32_t Bytes() const { return m_count * uint32_t(sizeof(T)); }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    T& Top() {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }
    T& Back() { return Top(); }

    // Exactly count elements allocated; new ones are left uninitialised when the type allows it.
    void SetCount(uint32_t count) {
        if (count < m_count)
            DropTail(count);
        if (count != m_alloc)
            Resize(count);
        ArrayDetail::Construct(m_data + m_count, count - m_count);
        m_count = count;
    }

    void DeleteRange(uint32_t index, uint32_t count) {
        ASSERT(index + count <= m_count);
        ArrayDetail::MoveWithin(m_data + index, m_data + index + count, m_count - index - count);
        DropTail(m_count - count);
    }

    void Destroy() {
        DropTail(0);
        MemFree(m_data);
        m_data = nullptr;
        m_alloc = 0;
    }

protected:
    void DropTail(uint32_t count) {
        ArrayDetail::Destruct(m_data + count, m_count - count);
        m_count = count;
    }

    // Changes the allocation to exactly alloc elements (at least the count), resizing in place
    // when the allocator can and otherwise moving the elements to a new block.
    void Resize(uint32_t alloc) {
        T* block = static_cast<T*>(ArrayRealloc(m_data, size_t(alloc) * sizeof(T)));
        if (block != m_data) {
            if (block && m_data)
                ArrayDetail::Relocate(block, m_data, m_count);
            MemFree(m_data);
            m_data = block;
        }
        m_alloc = alloc;
    }

    T* m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_count = 0;
};

template <class T>
class TArray : public TFixedArray<T> {
protected:
    using Base = TFixedArray<T>;
    using Base::m_alloc;
    using Base::m_count;
    using Base::m_data;

public:
    TArray() = default;
    explicit TArray(uint32_t chunk) : m_chunk(chunk) {}
    // A copy allocates exactly the source's count and keeps its growth step.
    TArray(const TArray& source) : Base(), m_chunk(source.m_chunk) { Assign(source.m_data, source.m_count); }
    TArray(TArray&& source) noexcept : Base(std::move(source)), m_chunk(source.m_chunk) {}

    TArray& operator=(const TArray& source) {
        if (this != &source)
            Assign(source.m_data, source.m_count);
        return *this;
    }
    TArray& operator=(TArray&& source) noexcept {
        if (this != &source) {
            this->Destroy();
            std::swap(m_data, source.m_data);
            std::swap(m_alloc, source.m_alloc);
            std::swap(m_count, source.m_count);
            m_chunk = source.m_chunk;
        }
        return *this;
    }

    uint32_t Chunk() const { return m_chunk; }
    void SetChunk(uint32_t chunk) { m_chunk = chunk; }

    // New elements are left uninitialised when the element type allows it.
    void SetCount(uint32_t count) { GrowAndSet(count, count); }
    void AdjustSize(uint32_t minAlloc, uint32_t count) {
        GrowAndSet(minAlloc > count ? minAlloc : count, count);
    }
    void ReserveAdd(uint32_t extra) { GrowAndSet(m_count + extra, m_count); }
    void Clear() { SetCountFewer(0); }

    // Exactly alloc elements, no growth step; elements beyond count are dropped first.
    void SetAlloc(uint32_t alloc, uint32_t count) {
        ASSERT(count <= alloc);
        if (count < m_count)
            SetCountFewer(count);
        if (alloc != m_alloc)
            this->Resize(alloc);
        ArrayDetail::Construct(m_data + m_count, count - m_count);
        m_count = count;
    }

    uint32_t Add(const T& element) {
        if (m_count < m_alloc) {
            new (m_data + m_count) T(element);
            return m_count++;
        }
        T copy(element);  // element may live inside this array
        GrowAndSet(m_count + 1, m_count);
        new (m_data + m_count) T(std::move(copy));
        return m_count++;
    }
    T* New(uint32_t count) {
        const uint32_t first = m_count;
        GrowAndSet(m_count + count, m_count + count);
        return m_data + first;
    }
    uint32_t Append(const T* data, uint32_t count) {
        const uint32_t first = m_count;
        if (IsInside(data)) {
            // Appending part of itself: the block may move while growing.
            const uint32_t offset = uint32_t(data - m_data);
            ReserveAdd(count);
            data = m_data + offset;
        } else {
            ReserveAdd(count);
        }
        for (uint32_t i = 0; i < count; ++i)
            new (m_data + first + i) T(data[i]);
        m_count += count;
        return first;
    }
    // Replaces the contents with a copy of count elements; the allocation grows to exactly count
    // when it is too small.
    void Assign(const T* data, uint32_t count) {
        if (count && IsInside(data)) {
            TArray copy(m_chunk);
            copy.Assign(data, count);
            *this = std::move(copy);
            return;
        }
        SetCountFewer(0);
        if (count > m_alloc)
            SetAlloc(count, 0);
        Append(data, count);
    }
    void Insert(uint32_t index, const T& element) {
        ASSERT(index <= m_count);
        T copy(element);
        SetCount(m_count + 1);
        ArrayDetail::MoveWithin(m_data + index + 1, m_data + index, m_count - 1 - index);
        m_data[index] = std::move(copy);
    }

    void DeleteOrdered(uint32_t index) {
        ASSERT(index < this->m_count);
        ArrayDetail::MoveWithin(m_data + index, m_data + index + 1, m_count - 1 - index);
        this->DropTail(m_count - 1);
    }
    void DeleteUnordered(uint32_t index) {
        ASSERT(index < this->m_count);
        if (index != m_count - 1)
            m_data[index] = std::move(m_data[m_count - 1]);
        this->DropTail(m_count - 1);
    }
    void Move(uint32_t destIndex, uint32_t sourceIndex, uint32_t count) {
        ASSERT(destIndex + count <= this->m_count);
        ASSERT(sourceIndex + count <= this->m_count);
        ArrayDetail::MoveWithin(m_data + destIndex, m_data + sourceIndex, count);
    }

    T Pop() {
        ASSERT(this->m_count);
        T last(std::move(m_data[m_count - 1]));
        this->DropTail(m_count - 1);
        return last;
    }

    void SetCountFewer(uint32_t count) {
        ASSERT(count <= this->m_count);
        this->DropTail(count);
    }

    // For arrays kept sorted by their first 32-bit word: lower-bound search for key. Returns the
    // element whose first word equals key, or null; *index is where key belongs.
    T* FindSorted(uint32_t key, uint32_t* index) {
        static_assert(sizeof(T) >= sizeof(uint32_t), "sorted elements start with a 32-bit key");
        uint32_t lo = 0, hi = m_count;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (KeyOf(mid) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (index)
            *index = lo;
        return (lo < m_count && KeyOf(lo) == key) ? m_data + lo : nullptr;
    }

protected:
    bool IsInside(const T* data) const {
        const uintptr_t address = reinterpret_cast<uintptr_t>(data);
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_data);
        return address >= start && address < start + uintptr_t(m_count) * sizeof(T);
    }
    uint32_t KeyOf(uint32_t index) const {
        uint32_t key;
        std::memcpy(&key, reinterpret_cast<const unsigned char*>(m_data + index), sizeof(key));
        return key;
    }

    void GrowAndSet(uint32_t minAlloc, uint32_t count) {
        uint32_t alloc = m_alloc;
        if (minAlloc > m_alloc)
            alloc = ArrayCalcAlloc(minAlloc, m_alloc, &m_chunk);
        if (m_count > count)
            this->DropTail(count);  // only surviving elements are copied
        if (alloc != m_alloc)
            this->Resize(alloc);
        ArrayDetail::Construct(m_data + m_count, count - m_count);
        m_count = count;
    }

    uint32_t m_chunk = ARRAY_DEFAULT_CHUNK;
};
