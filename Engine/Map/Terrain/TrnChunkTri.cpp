/*
 * Turns a chunk's leaf boxes into index buffers. Each box has a binary tree of triangles kept as
 * bits, and setting a node's child bits splits it. Triangulation starts each leaf from two roots
 * and only adds splits; one that lands on a box side travels on, through s_pendingSplits inside
 * the chunk, or through a split list and a queued stitch across the chunk's edge. The decimate
 * task runs this in order: triangulate, deliver stitches, build indices. It pauses when its
 * allowance is spent and resumes from the indices in the update state.
 */
#include "Engine/Map/Terrain/TrnChunkTri.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"

#include <bit>
#include <cstring>

namespace {

// Directions are 0 left, 1 right, 2 top and 3 bottom, so an edge that is 0 for one chunk is 1 for
// its neighbour.
constexpr uint32_t OPPOSITE[4] = {1, 0, 3, 2};
// A set bit in a chunk's edgeBits means that the neighbour in that direction holds splits for it.
constexpr uint8_t EDGE_BIT_TOWARDS[4] = {0x1, 0x2, 0x4, 0x8};

struct Point {
    int32_t x, y;
};

// s_vertexOrder is laid out for a full-size box, so smaller ones shift its coordinates down. With
// CHUNK_SIZE_LOG2 at 5, size 8 gives 5 - 3 = 2, and coordinate 32 becomes 8.
uint32_t Shift(uint32_t box) {
    return CHUNK_SIZE_LOG2 - uint32_t(std::countr_zero(uint32_t(s_boxInfo[box].size)));
}

// Chunk-local grid point of a node vertex in a box.
Point NodePoint(uint32_t box, uint16_t v) {
    const TrnBoxInfo& info = s_boxInfo[box];
    const uint32_t shift = Shift(box);
    return Point{int32_t(info.x + (s_vertexOrder[v].x >> shift)),
                 int32_t(info.y + (s_vertexOrder[v].y >> shift))};
}

bool Exists(const TrnChunkBox* map, uint32_t box, uint32_t n) {
    return TrnTriBitTest(map->triBits, s_boxInfo[box].bitOffset + n);
}

// The children of n are 2n + 2 and 2n + 3, so node 1 has 4 and 5. The range test is needed because
// the deepest nodes have no child bits, and the bits beyond belong outside this box's tree.
bool NodeSplit(const TrnChunkBox* map, uint32_t box, uint32_t n) {
    const uint32_t bit = s_boxInfo[box].bitOffset + 2 * n + 2;
    return 2 * n + 3 < TrnBoxNodeCount(s_boxInfo[box].size) &&
           (TrnTriBitTest(map->triBits, bit) || TrnTriBitTest(map->triBits, bit + 1));
}

void SetChildren(TrnChunkBox* map, uint32_t box, uint32_t n) {
    TRN_ASSERT(2 * n + 3 < TrnBoxNodeCount(s_boxInfo[box].size), "success");
    TrnTriBitSet(map->triBits, s_boxInfo[box].bitOffset + 2 * n + 2);
    TrnTriBitSet(map->triBits, s_boxInfo[box].bitOffset + 2 * n + 3);
}

// Depth first, with node 0's tree before node 1's. A split pops one entry and pushes two, so the
// stack grows by one per level, and 16-bit node numbers run out long before 64 entries do.
template <class Fn>
void WalkLeafNodes(const TrnChunkBox* map, uint32_t box, Fn&& fn) {
    uint16_t stack[64];
    uint32_t depth = 0;
    stack[depth++] = 1;
    stack[depth++] = 0;
    while (depth) {
        const uint16_t n = stack[--depth];
        if (NodeSplit(map, box, n)) {
            stack[depth++] = uint16_t(2 * n + 3);
            stack[depth++] = uint16_t(2 * n + 2);
        } else {
            fn(n);
        }
    }
}

// Twice the signed area of (a, b, p).
int32_t Cross(Point a, Point b, Point p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool SamePoint(Point a, Point b) {
    return a.x == b.x && a.y == b.y;
}

// Whether p lies in node n's triangle, its edges included.
bool NodeContains(uint32_t box, uint32_t n, Point p) {
    const Point a = NodePoint(box, s_nodeTri[n][0]), b = NodePoint(box, s_nodeTri[n][1]),
                c = NodePoint(box, s_nodeTri[n][2]);
    // Either sign is accepted, so the winding of the vertices does not matter; zero means that p
    // is on an edge's line.
    const int32_t d0 = Cross(a, b, p), d1 = Cross(b, c, p), d2 = Cross(c, a, p);
    return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}

bool IsNodeVertex(uint32_t box, uint32_t n, Point p) {
    for (uint32_t i = 0; i < 3; ++i)
        if (SamePoint(NodePoint(box, s_nodeTri[n][i]), p))
            return true;
    return false;
}

constexpr uint32_t EDGE_OF_DIRECTION[4] = {EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM};

uint32_t DirectionOfEdge(uint32_t edge) {
    switch (edge) {
        case EDGE_LEFT:
            return 0;
        case EDGE_RIGHT:
            return 1;
        case EDGE_TOP:
            return 2;
        case EDGE_BOTTOM:
            return 3;
        default:
            TRN_ASSERT(false, "Unknown edge type.");
            return 0;
    }
}

// The midpoint of a box's side.
Point SideMidpoint(uint32_t box, uint32_t direction) {
    const TrnBoxInfo& info = s_boxInfo[box];
    const int32_t x = info.x, y = info.y, s = info.size, h = s / 2;
    const Point mid[4] = {{x, y + h}, {x + s, y + h}, {x + h, y}, {x + h, y + s}};
    return mid[direction];
}

// The box of the given size holding the cell (x, y).
uint32_t BoxAt(uint32_t x, uint32_t y, uint32_t size) {
    // Children are numbered 4 * box + 1 to + 4: upper left, upper right, lower left, lower right.
    // For cell (20, 5) and size 8 the walk goes from box 0 to 2, then to 9.
    uint32_t box = 0;
    while (s_boxInfo[box].size > size) {
        const uint32_t half = s_boxInfo[box].size / 2u;
        const uint32_t right = x >= s_boxInfo[box].x + half, lower = y >= s_boxInfo[box].y + half;
        box = 4 * box + 1 + right + 2 * lower;
    }
    return box;
}

bool Built(const TrnChunk* chunk) {
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT);
}

// Whether the chunk lies on the terrain's border in a direction.
bool OnTerrainBorder(const CTerrain* terrain, const TrnChunk* chunk, uint32_t direction) {
    switch (direction) {
        case 0:
            return chunk->coordX == 0;
        case 1:
            return int32_t(chunk->coordX) + 1 >= terrain->chunkDims.x;
        case 2:
            return chunk->coordY == 0;
        default:
            return int32_t(chunk->coordY) + 1 >= terrain->chunkDims.y;
    }
}

// One waiting message per sender and direction is enough, because delivery reads the sender's
// whole split list as it is then. The bit marks the message as waiting.
void QueueStitch(TrnUpdateState& u, TrnChunk* chunk, uint32_t direction) {
    if (chunk->m_splitsToBeSent & (1u << direction))
        return;
    chunk->m_splitsToBeSent = uint8_t(chunk->m_splitsToBeSent | (1u << direction));
    u.stitchList.Add(TrnStitch{chunk->coordX, chunk->coordY, direction});
}

// Split requests inside the chunk being processed: the leaf holding `box` must have the midpoint of
// the `edge` side of box's parent among its vertices.
struct TrnPendingSplit {
    uint32_t box, edge;
};
TArray<TrnPendingSplit> s_pendingSplits{64};

// Splits node n of a leaf box, first making it exist and splitting the node across its hypotenuse
// (coarser ones first), so that the box's own triangles always meet. A hypotenuse on the box's edge
// puts a new vertex there, which the box beside it must take too.
void SplitNode(CTerrain* terrain, TrnChunk* chunk, uint32_t box, uint32_t n) {
    TrnChunkBox* map = &chunk->boxMap;
    if (NodeSplit(map, box, n))
        return;
    // A node comes into being when its parent (n - 2) / 2 is split; nodes 4 and 5 both come from
    // 1.
    if (!Exists(map, box, n)) {
        TRN_ASSERT(n >= 2, "success");
        SplitNode(terrain, chunk, box, (n - 2) / 2);
    }
    // Inside the box, the node across shares this hypotenuse. Both must gain its midpoint, or one
    // long edge would face two short ones and leave a crack. SetChildren is used on the base
    // because SplitNode would come back to n.
    if (!s_nodeOnEdge[n]) {
        const uint32_t base = s_nodeBase[n];
        if (!Exists(map, box, base))
            SplitNode(terrain, chunk, box, (base - 2) / 2);
        if (!NodeSplit(map, box, base))
            SetChildren(map, box, base);
    }
    if (!NodeSplit(map, box, n)) {
        SetChildren(map, box, n);
        if (s_nodeOnEdge[n])
            TrnChunkPropagateSplit(terrain, chunk, box, n);
    }
}

// Splits the leaf box's triangles until p is one of their vertices.
void RequireVertex(CTerrain* terrain, TrnChunk* chunk, uint32_t box, Point p) {
    // Descends into whichever child holds p, splitting on the way, until p is a corner. A point on
    // the line shared by both children follows the first.
    const TrnChunkBox* map = &chunk->boxMap;
    uint32_t n = NodeContains(box, 0, p) ? 0 : 1;
    TRN_ASSERT(NodeContains(box, n, p), "success");
    const uint32_t nodes = TrnBoxNodeCount(s_boxInfo[box].size);
    while (!IsNodeVertex(box, n, p)) {
        TRN_ASSERT(2 * n + 3 < nodes, "success");
        if (!NodeSplit(map, box, n))
            SplitNode(terrain, chunk, box, n);
        n = NodeContains(box, 2 * n + 2, p) ? 2 * n + 2 : 2 * n + 3;
    }
}

// Refines the leaf box b along the `direction` side of its sub-box t wherever the box beside it,
// in this chunk or the neighbouring one, is finer.
void RefineSide(CTerrain* terrain, TrnChunk* chunk, uint32_t b, uint32_t t, uint32_t direction) {
    const TrnBoxInfo& info = s_boxInfo[t];
    const TrnChunkBox* other = &chunk->boxMap;
    // When t touches the chunk's edge, its adjacent number refers to a box in the neighbour's map.
    // Without a neighbour there is nothing to match.
    if (info.edgeMask & (1u << direction)) {
        if (OnTerrainBorder(terrain, chunk, direction) || !chunk->neighbours[direction])
            return;
        other = &chunk->neighbours[direction]->boxMap;
    }
    if (!TrnChunkBoxIsSplit(other, info.adjacent[direction]))
        return;
    // The split box across has a corner at the middle of the shared side, so b needs a vertex
    // there. Each half is then tested the same way, down to size 2, whose halves have no midpoint
    // on the grid.
    RequireVertex(terrain, chunk, b, SideMidpoint(t, direction));
    if (info.size <= 2)
        return;
    // The two halves of the side, as sub-boxes of t.
    static const uint8_t halves[4][2] = {{3, 1}, {2, 4}, {1, 2}, {4, 3}};
    for (uint32_t k = 0; k < 2; ++k)
        RefineSide(terrain, chunk, b, 4 * t + halves[direction][k], direction);
}

void ApplyPending(CTerrain* terrain, TrnChunk* chunk) {
    // The count is read again each turn because a split can append further requests, which must be
    // served too. The entry is copied because the array may change during the call.
    for (uint32_t i = 0; i < s_pendingSplits.Count(); ++i) {
        const TrnPendingSplit p = s_pendingSplits[i];
        TrnChunkSplitToBox(terrain, chunk, p.box, p.edge);
    }
    s_pendingSplits.Clear();
}

// Triangulation and each delivered stitch both ask for a new model; the flags keep the chunk from
// being listed twice.
void ListForModel(TrnUpdateState& u, TrnChunk* chunk) {
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_MODELING;
        u.modelList.Add(TrnCoord{chunk->coordX, chunk->coordY});
    }
    if (Built(chunk) && !chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_INSTALL;
        u.installList.Add(TrnCoord{chunk->coordX, chunk->coordY});
    }
}

// With the cap, an allowance of 1000 pays for whichever chunk comes next, however many leaves it
// has.
uint32_t Capped(uint32_t cost) {
    return cost < 1000 ? cost : 1000;
}

}  // namespace

void TrnChunkPropagateSplit(CTerrain* terrain, TrnChunk* chunk, uint32_t box, uint32_t node) {
    const Point a = NodePoint(box, s_nodeTri[node][1]), b = NodePoint(box, s_nodeTri[node][2]);
    const TrnBoxInfo& info = s_boxInfo[box];
    const int32_t s = info.size;
    uint32_t direction;
    if (a.x == b.x)
        direction = a.x == info.x ? 0 : a.x == info.x + s ? 1 : 4;
    else if (a.y == b.y)
        direction = a.y == info.y ? 2 : a.y == info.y + s ? 3 : 4;
    else
        direction = 4;
    TRN_ASSERT(direction < 4, "No valid case for switch variable 'edge'");
    // d: the box across the side with half the hypotenuse's length, whose parent's side is the
    // hypotenuse; its corner on that side is the new vertex.
    const int32_t half =
        (a.x == b.x ? (a.y > b.y ? a.y - b.y : b.y - a.y) : (a.x > b.x ? a.x - b.x : b.x - a.x)) / 2;
    // The lower coordinates pick the first of the two half-length boxes across. For a box at (16,
    // 0) of size 16, split on its left side, half is 8 and the cell is (8, 0), which lies in box
    // 6. The right side of its parent, box 1, has the new vertex (16, 8) as midpoint.
    const int32_t lowX = a.x < b.x ? a.x : b.x, lowY = a.y < b.y ? a.y : b.y;
    int32_t x = lowX, y = lowY;
    switch (direction) {
        case 0:
            x = lowX - half;
            break;
        case 2:
            y = lowY - half;
            break;
        default:
            break;
    }
    const bool across = (direction == 0 && x < 0) || (direction == 1 && x >= 32) ||
                        (direction == 2 && y < 0) || (direction == 3 && y >= 32);
    // Wraps a cell beyond the edge into the neighbour's own coordinates: -8 becomes 24 and 32
    // becomes 0. After this, the crossing can no longer be seen from x and y.
    x = (x + 32) % 32;
    y = (y + 32) % 32;
    const uint32_t d = BoxAt(uint32_t(x), uint32_t(y), uint32_t(half));
    const uint32_t opposite = EDGE_OF_DIRECTION[OPPOSITE[direction]];
    // A split d already has a corner at the new vertex. An unsplit one may be a leaf, which has it
    // too, or lie inside a larger leaf, which may not; TrnChunkSplitToBox tells them apart.
    if (!across) {
        if (!TrnChunkBoxIsSplit(&chunk->boxMap, d))
            s_pendingSplits.Add(TrnPendingSplit{d, opposite});
        return;
    }
    if (OnTerrainBorder(terrain, chunk, direction))
        return;
    // Recorded even while the neighbour is not built, so that TrnChunkLinkNeighbours can find the
    // split once it is.
    TrnSplitListPush(&chunk->splitLists[direction], d);
    TrnChunk* neighbour = chunk->neighbours[direction];
    if (!Built(neighbour))
        return;
    neighbour->edgeBits = uint8_t(neighbour->edgeBits | EDGE_BIT_TOWARDS[OPPOSITE[direction]]);
    QueueStitch(terrain->update, chunk, direction);
}

void TrnChunkSplitToBox(CTerrain* terrain, TrnChunk* chunk, uint32_t box, uint32_t edge) {
    // If box is itself a leaf, its corner is the wanted vertex. Otherwise the leaf is an ancestor,
    // and ancestors have lower numbers: the parent of 6 is (6 - 1) / 4 = 1.
    const uint32_t leaf = TrnChunkBoxFindLeaf(&chunk->boxMap, box);
    if (leaf == box || TrnChunkBoxIsSplit(&chunk->boxMap, leaf))
        return;
    TRN_ASSERT(leaf < box, "leafBoxIndex < boxIndex");
    RequireVertex(terrain, chunk, leaf, SideMidpoint((box - 1) / 4, DirectionOfEdge(edge)));
}

void TrnChunkTriangulateBox(CTerrain* terrain, TrnChunk* chunk, uint32_t box) {
    TrnChunkBox* map = &chunk->boxMap;
    const TrnBoxInfo& info = s_boxInfo[box];
    const uint32_t nodes = TrnBoxNodeCount(info.size);
    TRN_ASSERT(info.size > 1 || nodes == 2, "nodeCount == 2");
    // Child bits left from an earlier run would read as splits, so the box's whole range is
    // cleared first.
    for (uint32_t n = 0; n < nodes; ++n)
        map->triBits[(info.bitOffset + n) >> 3] &= uint8_t(~(1u << ((info.bitOffset + n) & 7)));
    TrnTriBitSet(map->triBits, info.bitOffset);
    TrnTriBitSet(map->triBits, info.bitOffset + 1);
    if (info.size == 1)
        return;
    for (uint32_t direction = 0; direction < DIRECTIONS; ++direction)
        RefineSide(terrain, chunk, box, box, direction);
}

void TrnChunkTriangulate(CTerrain* terrain, TrnChunk* chunk) {
    TRN_ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION),
               "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    TrnUpdateState& u = terrain->update;
    TrnChunkBox* map = &chunk->boxMap;
    TrnChunkBoxBuildLeaves(map);
    // The former split lists are set aside for the comparison below. The neighbours' bits are
    // withdrawn with them, and propagation sets them again where splits are still needed.
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnSplitListMove(&s_prevEdgeSplits[d], &chunk->splitLists[d]);
        if (TrnChunk* n = chunk->neighbours[d])
            n->edgeBits = uint8_t(n->edgeBits & ~EDGE_BIT_TOWARDS[OPPOSITE[d]]);
    }
    // A chunk with this flag asks for no splits, so those it asked for earlier count as removed.
    if (!chunk->FlagTest(CHUNK_FLAG_NEAREST)) {
        s_pendingSplits.Clear();
        TrnChainWalk(&map->leaves, [&](uint16_t box) { TrnChunkTriangulateBox(terrain, chunk, box); });
        ApplyPending(terrain, chunk);
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnChunk* n = chunk->neighbours[d];
        const EdgeSplitList& held = s_prevEdgeSplits[d];
        if (Built(n) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            // The neighbour applied splits that are no longer asked for: it starts again.
            bool removed = chunk->splitLists[d].m_count < held.m_count;
            // A shorter list has certainly lost an entry; otherwise each former split is looked
            // up. Splits can be added to finished triangles but not taken back, so one loss is
            // enough to start the neighbour over.
            for (const TrnSplitNode* node = held.head; node && !removed; node = node->next)
                removed = !TrnSplitListHas(&chunk->splitLists[d], node->box);
            if (removed) {
                // The task reads this list's count each turn, so the neighbour is handled within
                // the same phase.
                n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
                u.triangulateList.Add(TrnCoord{n->coordX, n->coordY});
            }
        }
        TrnSplitListEmpty(&s_prevEdgeSplits[d]);
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNSTITCHED);
    chunk->activeBoxMap = &chunk->boxMap;
    TrnChainRelease(&chunk->prevBoxMap.leaves);
}

// The fresh start wiped out splits applied earlier. Here the neighbour is the sender, so the
// direction is turned round.
void TrnChunkRequestSplits(CTerrain* terrain, TrnChunk* chunk) {
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        if (!(chunk->edgeBits & EDGE_BIT_TOWARDS[d]))
            continue;
        TrnChunk* n = chunk->neighbours[d];
        if (Built(n))
            QueueStitch(terrain->update, n, OPPOSITE[d]);
    }
}

void TrnChunkApplySplits(CTerrain* terrain, TrnChunk* sender, TrnChunk* receiver, uint32_t direction) {
    // Cleared before delivery, so that a split the sender gains later can queue a new message.
    sender->m_splitsToBeSent = uint8_t(sender->m_splitsToBeSent & ~(1u << direction));
    s_pendingSplits.Clear();
    const uint32_t edge = EDGE_OF_DIRECTION[OPPOSITE[direction]];
    for (const TrnSplitNode* node = sender->splitLists[direction].head; node && node->box != 0xFFFFFFFFu;
         node = node->next)
        TrnChunkSplitToBox(terrain, receiver, node->box, edge);
    ApplyPending(terrain, receiver);
}

uint32_t TrnChunkEmitBox(const TrnChunkBox* map, uint32_t box, uint16_t* out) {
    uint32_t count = 0;
    WalkLeafNodes(map, box, [&](uint16_t n) {
        for (uint32_t i = 0; i < 3; ++i) {
            const Point p = NodePoint(box, s_nodeTri[n][i]);
            out[count++] = uint16_t(s_vertexSlot[uint32_t(p.y) * CHUNK_VERTS + uint32_t(p.x)]);
        }
    });
    return count;
}

void TrnChunkModel(TrnChunk* chunk) {
    TRN_ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    // A buffer no install took (its model was still waiting) is replaced, not kept twice.
    MemFree(chunk->indices);
    chunk->indices = nullptr;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        chunk->indexCount = 4096;
        chunk->vertexCount = 0;
        return;
    }
    static uint16_t scratch[TRN_QUAD_INDEX_COUNT];
    uint32_t count = 0;
    TrnChainWalk(&chunk->boxMap.leaves,
                 [&](uint16_t box) { count += TrnChunkEmitBox(&chunk->boxMap, box, scratch + count); });
    chunk->indexCount = count;
    // The count is the highest slot plus one, not the number of different vertices: slots 0, 4 and
    // 9 give 10.
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i)
        highest = scratch[i] > highest ? scratch[i] : highest;
    chunk->vertexCount = count ? highest + 1 : 1;
    if (count) {
        chunk->indices = static_cast<uint16_t*>(ALLOC(count * sizeof(uint16_t)));
        memcpy(chunk->indices, scratch, count * sizeof(uint16_t));
    }
}

uint32_t TrnUpdateDecimateTask(CTerrain* terrain, uint32_t* phase, int32_t* allowance) {
    TrnUpdateState& u = terrain->update;
    TrnChunkGrid* grid = &terrain->chunkGrid;
    if (*phase == TRN_DECIMATE_TRIANGULATE) {
        for (; u.triangulateIndex < u.triangulateList.Count(); ++u.triangulateIndex) {
            const TrnCoord c = u.triangulateList[u.triangulateIndex];
            // Looked up by coordinates because the task may have paused since the entry was added;
            // a chunk no longer there is skipped at no cost.
            TrnChunk* chunk = TrnChunkFind(grid, c.x, c.y);
            if (!Built(chunk))
                continue;
            // About 200 plus 1.4 per leaf: 100 leaves cost (143300 + 204800) >> 10 = 339, and 572
            // leaves reach the cap.
            const int32_t cost = int32_t(Capped((chunk->boxMap.leafCount * 1433 + 204800) >> 10));
            if (*allowance < cost)
                return 0;
            *allowance -= cost;
            TrnChunkTriangulate(terrain, chunk);
            TrnChunkRequestSplits(terrain, chunk);
            ListForModel(u, chunk);
        }
        *phase = u.stitchList.Count() ? TRN_DECIMATE_STITCH : TRN_DECIMATE_MODEL;
    }
    if (*phase == TRN_DECIMATE_STITCH) {
        for (; u.stitchIndex < u.stitchList.Count(); ++u.stitchIndex) {
            const TrnStitch s = u.stitchList[u.stitchIndex];
            TrnChunk* sender = TrnChunkFind(grid, s.x, s.y);
            TrnChunk* receiver = Built(sender) ? sender->neighbours[s.direction] : nullptr;
            if (!Built(sender) || !Built(receiver)) {
                // The message is dropped, so its bit must go too, or QueueStitch would turn away
                // later ones for this direction.
                if (sender)
                    sender->m_splitsToBeSent = uint8_t(sender->m_splitsToBeSent & ~(1u << s.direction));
                continue;
            }
            if (*allowance < 5)
                return 0;
            *allowance -= 5;
            TrnChunkApplySplits(terrain, sender, receiver, s.direction);
            ListForModel(u, receiver);
        }
        *phase = TRN_DECIMATE_MODEL;
    }
    for (; u.modelIndex < u.modelList.Count(); ++u.modelIndex) {
        const TrnCoord c = u.modelList[u.modelIndex];
        TrnChunk* chunk = TrnChunkFind(grid, c.x, c.y);
        if (!Built(chunk) || !chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
            continue;
        const int32_t cost = int32_t(Capped(chunk->boxMap.leafCount + 100));
        if (*allowance < cost)
            return 0;
        *allowance -= cost;
        TrnChunkModel(chunk);
    }
    // Emptied only after all three phases, because a paused task finds its place by index in these
    // lists.
    u.stitchList.Clear();
    u.modelList.Clear();
    u.triangulateList.Clear();
    u.modelIndex = u.stitchIndex = u.triangulateIndex = 0;
    *phase = TRN_DECIMATE_TRIANGULATE;
    return 1;
}

void TrnChunkLinkNeighbours(CTerrain* terrain, TrnChunk* chunk) {
    static const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        const int32_t x = int32_t(chunk->coordX) + dx[d], y = int32_t(chunk->coordY) + dy[d];
        TrnChunk* n = nullptr;
        if (x >= 0 && y >= 0 && x < terrain->chunkDims.x && y < terrain->chunkDims.y)
            n = TrnChunkFind(&terrain->chunkGrid, uint32_t(x), uint32_t(y));
        if (!Built(n)) {
            chunk->neighbours[d] = nullptr;
            continue;
        }
        chunk->neighbours[d] = n;
        n->neighbours[OPPOSITE[d]] = chunk;
        // Splits may have been recorded while the other side was absent. These bits let
        // TrnChunkRequestSplits fetch them after the next triangulation.
        if (chunk->splitLists[d].m_count)
            n->edgeBits = uint8_t(n->edgeBits | EDGE_BIT_TOWARDS[OPPOSITE[d]]);
        if (n->splitLists[OPPOSITE[d]].m_count)
            chunk->edgeBits = uint8_t(chunk->edgeBits | EDGE_BIT_TOWARDS[d]);
    }
}
