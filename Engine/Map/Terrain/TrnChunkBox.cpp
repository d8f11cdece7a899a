/*
 * Records a chunk's quadtree of split boxes as bits and lists its leaf boxes in a chain of pooled
 * nodes. A split updates the bits, the leaf count and a running hash together, so two selections
 * can be compared without walking them. The leaf chain is kept apart from the bits: clearing,
 * filling or splitting a map leaves it as it was, and it follows the new bits only once it is
 * built again. A node belongs either to one chain or to the pool's free list, and both are linked
 * by 16-bit indices.
 */
#include "Engine/Map/Terrain/TrnChunkBox.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <cstring>

namespace {

// A reused node comes back with its link cleared but its old entries still in place, so a chain's
// count must bound what is read from it.
uint16_t PoolTake(TrnChainPool* pool) {
    TArray<TrnChainNode>& nodes = pool->m_chunkBuffer;
    if (!nodes.Count())
        nodes.New(1)->next = 0;  // the dummy
    if (pool->freeHead) {
        const uint16_t index = pool->freeHead;
        TRN_ASSERT(index < nodes.Count(), "index < m_chunkBuffer.Count()");
        pool->freeHead = nodes[index].next;
        nodes[index].next = 0;
        return index;
    }
    TRN_ASSERT(nodes.Count() < (1 << 16) - 1, "m_chunkBuffer.Count() < (1 << 16) - 1");
    const uint16_t index = uint16_t(nodes.Count());
    nodes.New(1)->next = 0;
    return index;
}

// With an empty free list, returning the chain 3, 5, 7 leaves 7, 5, 3, so node 7 is the next one
// taken.
void PoolReturnChain(TrnChainPool* pool, uint16_t node) {
    // Returned in chain order: the chain's first node ends up deepest in the free list.
    while (node) {
        TRN_ASSERT(node < pool->m_chunkBuffer.Count(), "index < m_chunkBuffer.Count()");
        const uint16_t next = pool->m_chunkBuffer[node].next;
        pool->m_chunkBuffer[node].next = pool->freeHead;
        pool->freeHead = node;
        node = next;
    }
}

// Box 0 must not get here, since box - 1 would wrap. Box 1 is bit 0 of byte 1.
bool BoxBit(const uint8_t* boxBits, uint32_t box) {
    const uint32_t k = box - 1;
    return (boxBits[1 + k / 8] >> (k % 8)) & 1;
}

}  // namespace

void TrnChainPoolDestroy(TrnChainPool* pool) {
    pool->m_chunkBuffer.Destroy();
    pool->freeHead = 0;
}

void TrnChainInit(TrnChain* chain, TrnChainPool* pool) {
    memset(chain, 0, sizeof(*chain));
    chain->m_allocator = pool;
}

void TrnChainRelease(TrnChain* chain) {
    PoolReturnChain(chain->m_allocator, chain->firstNode);
    chain->firstNode = chain->cursorNode = 0;
    chain->count = chain->position = 0;
}

// The first four entries go inline and the rest into nodes of 16: with n = 25, two nodes take 16
// and 5.
void TrnChainFill(TrnChain* chain, const uint16_t* entries, uint32_t n) {
    TrnChainRelease(chain);
    TrnChainPool* pool = chain->m_allocator;
    for (uint32_t i = 0; i < n && i < 4; ++i)
        chain->inlineEntries[i] = entries[i];
    uint16_t prev = 0;
    for (uint32_t i = 4; i < n; i += 16) {
        const uint16_t node = PoolTake(pool);
        if (prev)
            pool->m_chunkBuffer[prev].next = node;
        else
            chain->firstNode = node;
        const uint32_t take = n - i < 16 ? n - i : 16;
        memcpy(pool->m_chunkBuffer[node].entries, entries + i, take * sizeof(uint16_t));
        prev = node;
    }
    chain->cursorNode = prev;
    chain->count = uint16_t(n);
    chain->position = uint16_t(n < 4 ? n : 4);
}

void TrnChainMove(TrnChain* chain, TrnChain* from) {
    TRN_ASSERT(from->m_allocator == chain->m_allocator, "rhs->m_allocator == m_allocator");
    // Release before the overwrite, or the nodes held so far would end up in neither a chain nor
    // the free list.
    TrnChainRelease(chain);
    *chain = *from;
    // The source is reset without a release, because its nodes now belong to the destination.
    TrnChainInit(from, chain->m_allocator);
}

uint32_t TrnChainNodeCount(const TrnChain* chain) {
    uint32_t n = 0;
    for (uint16_t node = chain->firstNode; node; node = chain->m_allocator->m_chunkBuffer[node].next)
        ++n;
    return n;
}

void TrnChunkBoxInit(TrnChunkBox* map, TrnChainPool* pool) {
    map->data = static_cast<uint8_t*>(ALLOCZERO(TRN_BOX_DATA_BYTES));
    map->triBits = map->data + TRN_BOX_BIT_BYTES;
    TrnChainInit(&map->leaves, pool);
    TrnChunkBoxClear(map);
}

void TrnChunkBoxClear(TrnChunkBox* map) {
    map->leafCount = 1;
    map->hash = 0;
    memset(map->data, 0, TRN_BOX_BIT_BYTES);
    map->data[0] = 0xFF;
}

void TrnChunkBoxFree(TrnChunkBox* map) {
    if (map->leaves.m_allocator)
        TrnChainRelease(&map->leaves);
    MemFree(map->data);
    map->data = map->triBits = nullptr;
}

void TrnChunkBoxFill(TrnChunkBox* map) {
    memset(map->data, 0xFF, TRN_BOX_DATA_BYTES);
    map->leafCount = 1024;
    map->hash = 0xFFFFFFFF;
}

// The bits, count and hash are copied but the leaf chain is moved, so the source is left with an
// empty chain.
void TrnChunkBoxCopy(TrnChunkBox* map, TrnChunkBox* from) {
    TRN_ASSERT(from != map, "rhs != this");
    map->leafCount = from->leafCount;
    memcpy(map->data, from->data, TRN_BOX_DATA_BYTES);
    map->hash = from->hash;
    TrnChainMove(&map->leaves, &from->leaves);
}

void TrnChunkBoxTakeChain(TrnChunkBox* map, TrnChunkBox* from) {
    TRN_ASSERT(from != map, "rhs != this");
    TrnChainMove(&map->leaves, &from->leaves);
}

bool TrnChunkBoxExists(const TrnChunkBox* map, uint32_t box) {
    return box == 0 || (box < TRN_BOX_COUNT && BoxBit(map->data, box));
}

void TrnChunkBoxSplit(TrnChunkBox* map, uint32_t box) {
    TRN_ASSERT(TrnChunkBoxExists(map, box), "m_boxMap[offset] & mask");
    TRN_ASSERT(box < TRN_SPLIT_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    // Children 4b+1..4b+4 are bits 4b..4b+3: a nibble, the low or high one of its byte.
    map->data[1 + box / 2] = uint8_t(map->data[1 + box / 2] | (box % 2 ? 0xF0 : 0x0F));
    // One leaf becomes four. Splitting all 341 boxes gives 1 + 3 * 341 = 1024, the count
    // TrnChunkBoxFill sets.
    map->leafCount += 3;
    // The running leaf count is mixed in, so the hash depends on the order of the splits too. Only
    // maps split in the same order compare reliably.
    map->hash += (box ^ map->leafCount) | (box << 16);
}

bool TrnChunkBoxIsSplit(const TrnChunkBox* map, uint32_t box) {
    return box < TRN_SPLIT_BOXES && ((map->data[1 + box / 2] >> (box % 2 ? 4 : 0)) & 0xF) != 0;
}

// Climbs to the nearest box that exists: in an unsplit map, box 341 goes through 85, 21, 5 and 1
// to 0. A box that exists is returned as it is, even if it is split.
uint32_t TrnChunkBoxFindLeaf(const TrnChunkBox* map, uint32_t box) {
    while (box && !TrnChunkBoxExists(map, box))
        box = (box - 1) / 4;
    return box;
}

bool TrnChunkBoxIsNodeSplit(const TrnChunkBox* map, uint32_t leafBox, uint32_t node) {
    const TrnBoxInfo& info = s_boxInfo[leafBox];
    // Nodes past this limit have no children; below it the higher child bit, 2 * node + 3, stays
    // within the box's own range.
    if (node >= TrnBoxNodeCount(info.size) / 2 - 1)
        return false;
    const uint32_t bit = info.bitOffset + 2 * node + 2;
    return TrnTriBitTest(map->triBits, bit) || TrnTriBitTest(map->triBits, bit + 1);
}

void TrnChunkBoxBuildLeaves(TrnChunkBox* map) {
    uint16_t leaves[1024];
    uint16_t stack[64];
    uint32_t leafCount = 0, depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint16_t box = stack[--depth];
        if (TrnChunkBoxIsSplit(map, box)) {
            // Pushed in reverse so that the first child in s_boxChildOrder is popped first. Each
            // split adds a net three entries, so five levels need at most 16 slots of the stack.
            for (uint32_t i = 4; i-- > 0;)
                stack[depth++] = uint16_t(4 * box + s_boxChildOrder[i]);
        } else {
            leaves[leafCount++] = box;
        }
    }
    TrnChainFill(&map->leaves, leaves, leafCount);
}
