// A pool of equal-size items served from blocks that grow geometrically to about 32 KB. Freed
// items go back to the pool; memory returns to the heap only in Destroy.
#pragma once

#include <cstdint>

class CFixedAlloc {
public:
    CFixedAlloc() = default;
    CFixedAlloc(const CFixedAlloc&) = delete;
    CFixedAlloc& operator=(const CFixedAlloc&) = delete;
    ~CFixedAlloc() { Destroy(); }

    // itemSize is the same on every call and at least pointer-sized (a free item holds the link
    // to the next one); sourceTag names the blocks to the allocator.
    void* Alloc(uint32_t itemSize, const char* sourceTag);
    void Free(void* item);
    void Destroy();

    uint32_t ItemsPerBlock() const { return m_itemsPerBlock; }

private:
    void* m_freeList = nullptr;
    void* m_blockList = nullptr;
    uint32_t m_itemsPerBlock = 0;
};
