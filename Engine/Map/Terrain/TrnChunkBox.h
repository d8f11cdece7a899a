// A chunk's box quadtree and triangle bintree state (the box map), with its chain of leaf boxes
// kept in a node pool shared by the terrain's chunk grid.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Terrain/TrnTable.h"

#include <cstdint>

struct TrnChainNode {
    uint16_t next;
    uint16_t entries[16];
};
// Node 0 is a dummy so that index 0 means none.
struct TrnChainPool {
    TArray<TrnChainNode> m_chunkBuffer{64};
    uint16_t freeHead = 0;
};
void TrnChainPoolDestroy(TrnChainPool* pool);

struct TrnChain {
    TrnChainPool* m_allocator;
    uint16_t inlineEntries[4];
    uint16_t firstNode;
    uint16_t cursorNode, position;
    uint16_t count;
};
void TrnChainInit(TrnChain* chain, TrnChainPool* pool);
void TrnChainRelease(TrnChain* chain);
void TrnChainFill(TrnChain* chain, const uint16_t* entries, uint32_t n);
void TrnChainMove(TrnChain* chain, TrnChain* from);
uint32_t TrnChainNodeCount(const TrnChain* chain);
// Calls fn(entry) for each entry in order.
template <class Fn>
void TrnChainWalk(const TrnChain* chain, Fn&& fn) {
    uint32_t left = chain->count;
    for (uint32_t i = 0; i < 4 && left; ++i, --left)
        fn(chain->inlineEntries[i]);
    for (uint16_t node = chain->firstNode; node && left;) {
        const TrnChainNode& rec = chain->m_allocator->m_chunkBuffer[node];
        for (uint32_t i = 0; i < 16 && left; ++i, --left)
            fn(rec.entries[i]);
        node = rec.next;
    }
}

constexpr uint32_t TRN_BOX_BIT_BYTES = 172;
constexpr uint32_t TRN_TRI_BIT_BYTES = 512;
constexpr uint32_t TRN_BOX_DATA_BYTES = TRN_BOX_BIT_BYTES + TRN_TRI_BIT_BYTES;

struct TrnChunkBox {
    uint32_t leafCount;
    TrnChain leaves;
    uint8_t* data;
    uint32_t hash;
    uint8_t* triBits;
};

void TrnChunkBoxInit(TrnChunkBox* map, TrnChainPool* pool);
// Back to one unsplit box, keeping the block.
void TrnChunkBoxClear(TrnChunkBox* map);
void TrnChunkBoxFree(TrnChunkBox* map);
void TrnChunkBoxFill(TrnChunkBox* map);
void TrnChunkBoxCopy(TrnChunkBox* map, TrnChunkBox* from);
void TrnChunkBoxTakeChain(TrnChunkBox* map, TrnChunkBox* from);
void TrnChunkBoxSplit(TrnChunkBox* map, uint32_t box);
bool TrnChunkBoxExists(const TrnChunkBox* map, uint32_t box);
bool TrnChunkBoxIsSplit(const TrnChunkBox* map, uint32_t box);
uint32_t TrnChunkBoxFindLeaf(const TrnChunkBox* map, uint32_t box);
bool TrnChunkBoxIsNodeSplit(const TrnChunkBox* map, uint32_t leafBox, uint32_t node);
void TrnChunkBoxBuildLeaves(TrnChunkBox* map);

inline bool TrnTriBitTest(const uint8_t* bits, uint32_t bit) {
    return (bits[bit >> 3] >> (bit & 7)) & 1;
}
inline void TrnTriBitSet(uint8_t* bits, uint32_t bit) {
    bits[bit >> 3] = uint8_t(bits[bit >> 3] | (1u << (bit & 7)));
}
