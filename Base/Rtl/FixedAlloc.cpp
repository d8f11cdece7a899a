#include "Base/Rtl/FixedAlloc.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <cstring>

namespace {

// Items need not be pointer-aligned, so the links are read and written as bytes.
void* LoadLink(const void* at) {
    void* link;
    std::memcpy(&link, at, sizeof(link));
    return link;
}

void StoreLink(void* at, void* link) {
    std::memcpy(at, &link, sizeof(link));
}

// The block header: the link to the next block, padded to keep the items 8-byte aligned.
constexpr size_t BLOCK_HEADER = 8;
static_assert(sizeof(void*) <= BLOCK_HEADER);

}  // namespace

void* CFixedAlloc::Alloc(uint32_t itemSize, const char* sourceTag) {
    ASSERT(itemSize >= sizeof(void*));
    if (!m_freeList) {
        const uint32_t least = 256 / itemSize > 1 ? 256 / itemSize : 1;
        const uint32_t most = 32768 / itemSize > 512 ? 32768 / itemSize : 512;
        uint32_t items = m_itemsPerBlock * 2;
        items = items < least ? least : items > most ? most : items;
        m_itemsPerBlock = items;

        auto* block =
            static_cast<uint8_t*>(MemAlloc(BLOCK_HEADER + size_t(itemSize) * items, 0, sourceTag, 0));
        StoreLink(block, m_blockList);
        m_blockList = block;
        // Pushed in address order, so the highest item is handed out first.
        uint8_t* item = block + BLOCK_HEADER;
        for (uint32_t i = 0; i < items; ++i, item += itemSize) {
            StoreLink(item, m_freeList);
            m_freeList = item;
        }
    }
    void* item = m_freeList;
    m_freeList = LoadLink(item);
    return item;
}

void CFixedAlloc::Free(void* item) {
    ASSERT(item);
    StoreLink(item, m_freeList);
    m_freeList = item;
}

void CFixedAlloc::Destroy() {
    while (m_blockList) {
        void* next = LoadLink(m_blockList);
        MemFree(m_blockList);
        m_blockList = next;
    }
    m_freeList = nullptr;
    m_itemsPerBlock = 0;
}
