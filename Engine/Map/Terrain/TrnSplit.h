// Split lists: per chunk edge, the boxes of the neighbour whose edge triangles this chunk needs
// split. Their nodes come from one pool for the program, in blocks of 32; each live list is a user
// of the pool, and the pool frees its blocks when its last user goes.
#pragma once

#include <cstdint>

struct TrnSplitNode {
    uint32_t box;
    TrnSplitNode* next;
};

struct EdgeSplitList {
    uint32_t m_count;
    TrnSplitNode* head;
};

void TrnSplitListInit(EdgeSplitList* list);
// Returns the list's nodes to the pool's free list.
void TrnSplitListEmpty(EdgeSplitList* list);
// Empties the list and gives up its use of the pool.
void TrnSplitListDestroy(EdgeSplitList* list);
void TrnSplitListPush(EdgeSplitList* list, uint32_t box);
// Moves src's nodes to dst (which must be empty); src is left empty.
void TrnSplitListMove(EdgeSplitList* dst, EdgeSplitList* src);
bool TrnSplitListHas(const EdgeSplitList* list, uint32_t box);

// The four lists holding a chunk's previous split lists while it is triangulated.
extern EdgeSplitList s_prevEdgeSplits[4];
// Empties the held lists and, when no chunk's lists are left, frees the pool's blocks.
void TrnSplitPoolReleaseIdle();
uint32_t TrnSplitPoolUsers();
uint32_t TrnSplitPoolBlocks();
