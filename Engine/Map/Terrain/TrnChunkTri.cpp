#include "Engine/Map/Terrain/TrnChunkTri.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t OPPOSITE[4] = {1, 0, 3, 2};
constexpr uint8_t EDGE_BIT_TOWARDS[4] = {0x1, 0x2, 0x4, 0x8};

struct Point {
    int32_t x, y;
};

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

// Splits node n, first making it exist and splitting the node across its hypotenuse inside the box
// (coarser ones first), so that the box's own triangles always meet.
void SplitNode(TrnChunkBox* map, uint32_t box, uint32_t n) {
    if (NodeSplit(map, box, n))
        return;
    if (!Exists(map, box, n)) {
        TRN_ASSERT(n >= 2, "success");
        SplitNode(map, box, (n - 2) / 2);
    }
    if (!s_nodeOnEdge[n]) {
        const uint32_t base = s_nodeBase[n];
        if (!Exists(map, box, base))
            SplitNode(map, box, (base - 2) / 2);
        if (!NodeSplit(map, box, base))
            SetChildren(map, box, base);
    }
    if (!NodeSplit(map, box, n))
        SetChildren(map, box, n);
}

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

bool StrictlyInside(Point a, Point b, Point p) {
    if ((b.x - a.x) * (p.y - a.y) != (b.y - a.y) * (p.x - a.x))
        return false;
    const int32_t dot = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
    const int32_t len = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    return dot > 0 && dot < len;
}

// Splits the box's triangles until the boundary point p is one of their vertices.
bool RequireVertex(TrnChunkBox* map, uint32_t box, Point p) {
    bool changed = false;
    for (;;) {
        int32_t target = -1;
        WalkLeafNodes(map, box, [&](uint16_t n) {
            if (target >= 0)
                return;
            const Point v[3] = {NodePoint(box, s_nodeTri[n][0]), NodePoint(box, s_nodeTri[n][1]),
                                NodePoint(box, s_nodeTri[n][2])};
            for (uint32_t i = 0; i < 3; ++i)
                if (StrictlyInside(v[i], v[(i + 1) % 3], p))
                    target = n;
        });
        if (target < 0)
            return changed;
        SplitNode(map, box, uint32_t(target));
        changed = true;
    }
}

using VertexGrid = uint8_t[CHUNK_VERTS][CHUNK_VERTS];

void MarkBoxVertices(const TrnChunkBox* map, uint32_t box, VertexGrid grid) {
    WalkLeafNodes(map, box, [&](uint16_t n) {
        for (uint32_t i = 0; i < 3; ++i) {
            const Point p = NodePoint(box, s_nodeTri[n][i]);
            grid[p.y][p.x] = 1;
        }
    });
}

void MarkChunkVertices(const TrnChunk* chunk, VertexGrid grid) {
    memset(grid, 0, sizeof(VertexGrid));
    const TrnChunkBox* map = &chunk->boxMap;
    TrnChainWalk(&map->leaves, [&](uint16_t box) { MarkBoxVertices(map, box, grid); });
}

// The leaf box holding the cell (x, y).
uint32_t LeafAt(const TrnChunkBox* map, uint32_t x, uint32_t y) {
    uint32_t box = 0;
    while (TrnChunkBoxIsSplit(map, box)) {
        const uint32_t half = s_boxInfo[box].size / 2u;
        const uint32_t right = x >= s_boxInfo[box].x + half, lower = y >= s_boxInfo[box].y + half;
        box = 4 * box + 1 + right + 2 * lower;
    }
    return box;
}

// Brings the leaf boxes of one chunk into agreement along their shared edges.
bool SyncBoxes(TrnChunk* chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_NEAREST))
        return false;
    TrnChunkBox* map = &chunk->boxMap;
    bool changed = false;
    for (;;) {
        VertexGrid used;
        MarkChunkVertices(chunk, used);
        bool any = false;
        TrnChainWalk(&map->leaves, [&](uint16_t box) {
            VertexGrid own = {};
            MarkBoxVertices(map, box, own);
            const TrnBoxInfo& info = s_boxInfo[box];
            const int32_t x0 = info.x, y0 = info.y, s = info.size;
            for (int32_t k = 1; k < s; ++k) {
                const Point edge[4] = {{x0, y0 + k}, {x0 + s, y0 + k}, {x0 + k, y0}, {x0 + k, y0 + s}};
                for (const Point& p : edge)
                    if (used[p.y][p.x] && !own[p.y][p.x])
                        any |= RequireVertex(map, box, p);
            }
        });
        if (!any)
            return changed;
        changed = true;
    }
}

Point EdgePoint(uint32_t direction, uint32_t i) {
    switch (direction) {
        case 0:
            return Point{0, int32_t(i)};
        case 1:
            return Point{32, int32_t(i)};
        case 2:
            return Point{int32_t(i), 0};
        case 3:
            return Point{int32_t(i), 32};
        default:
            ASSERT_NO_CASE(direction);
            return Point{0, 0};
    }
}

// Adds the given points of the chunk's edge in a direction; answers whether anything changed.
bool AddBorderVertices(TrnChunk* chunk, uint32_t direction, uint64_t points) {
    if (chunk->FlagTest(CHUNK_FLAG_NEAREST))
        return false;
    bool changed = false;
    for (uint32_t i = 1; i < 32; ++i) {
        if (!(points >> i & 1))
            continue;
        const Point p = EdgePoint(direction, i);
        const uint32_t cx = uint32_t(p.x < 32 ? p.x : 31), cy = uint32_t(p.y < 32 ? p.y : 31);
        changed |= RequireVertex(&chunk->boxMap, LeafAt(&chunk->boxMap, cx, cy), p);
    }
    if (changed)
        SyncBoxes(chunk);
    return changed;
}

void QueueStitch(TrnUpdateState& u, TrnChunk* chunk, uint32_t direction) {
    if (chunk->m_splitsToBeSent & (1u << direction))
        return;
    chunk->m_splitsToBeSent = uint8_t(chunk->m_splitsToBeSent | (1u << direction));
    u.stitchList.Add(TrnStitch{chunk->coordX, chunk->coordY, direction});
}

bool Built(const TrnChunk* chunk) {
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT);
}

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

uint32_t Capped(uint32_t cost) {
    return cost < 1000 ? cost : 1000;
}

}  // namespace

uint64_t TrnChunkBorderVertices(const TrnChunk* chunk, uint32_t direction) {
    VertexGrid used;
    if (chunk->FlagTest(CHUNK_FLAG_NEAREST))
        return (uint64_t(1) << 33) - 1;
    MarkChunkVertices(chunk, used);
    uint64_t bits = 0;
    for (uint32_t i = 0; i <= 32; ++i) {
        const Point p = EdgePoint(direction, i);
        bits |= uint64_t(used[p.y][p.x]) << i;
    }
    return bits;
}

void TrnChunkTriangulate(CTerrain* terrain, TrnChunk* chunk) {
    TRN_ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION),
               "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    TrnUpdateState& u = terrain->update;
    TrnChunkBox* map = &chunk->boxMap;
    TrnChunkBoxBuildLeaves(map);
    if (!chunk->FlagTest(CHUNK_FLAG_NEAREST)) {
        TrnChainWalk(&map->leaves, [&](uint16_t box) {
            const TrnBoxInfo& info = s_boxInfo[box];
            const uint32_t nodes = TrnBoxNodeCount(info.size);
            for (uint32_t n = 0; n < nodes; ++n)
                map->triBits[(info.bitOffset + n) >> 3] &= uint8_t(~(1u << ((info.bitOffset + n) & 7)));
            TrnTriBitSet(map->triBits, info.bitOffset);
            TrnTriBitSet(map->triBits, info.bitOffset + 1);
        });
        SyncBoxes(chunk);
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        chunk->borderOwn[d] = TrnChunkBorderVertices(chunk, d);
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnChunk* n = chunk->neighbours[d];
        if (!Built(n))
            continue;
        // Vertices the neighbour keeps only for this chunk's old triangles: it starts again.
        const uint32_t back = OPPOSITE[d];
        const uint64_t extra = TrnChunkBorderVertices(n, back) & ~chunk->borderOwn[d] & ~n->borderOwn[back];
        if (extra && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
            u.triangulateList.Add(TrnCoord{n->coordX, n->coordY});
        }
        // Edges that already agree need no message.
        if (TrnChunkBorderVertices(n, back) != chunk->borderOwn[d])
            QueueStitch(u, chunk, d);
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNSTITCHED);
    chunk->activeBoxMap = &chunk->boxMap;
    TrnChainRelease(&chunk->prevBoxMap.leaves);
}

void TrnChunkApplySplits(CTerrain* terrain, TrnChunk* a, TrnChunk* b, uint32_t direction) {
    TrnUpdateState& u = terrain->update;
    a->m_splitsToBeSent = uint8_t(a->m_splitsToBeSent & ~(1u << direction));
    const uint32_t back = OPPOSITE[direction];
    const uint64_t pa = TrnChunkBorderVertices(a, direction), pb = TrnChunkBorderVertices(b, back);
    TrnChunk* chunks[2] = {a, b};
    const bool changed[2] = {AddBorderVertices(a, direction, pb & ~pa), AddBorderVertices(b, back, pa & ~pb)};
    for (uint32_t k = 0; k < 2; ++k) {
        if (!changed[k])
            continue;
        ListForModel(u, chunks[k]);
        for (uint32_t d = 0; d < DIRECTIONS; ++d)
            if (Built(chunks[k]->neighbours[d]))
                QueueStitch(u, chunks[k], d);
    }
}

uint32_t TrnChunkEmitBox(const TrnChunkBox* map, uint32_t box, uint16_t* out) {
    uint32_t count = 0;
    const uint32_t base = 0;
    (void)base;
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
            TrnChunk* chunk = TrnChunkFind(grid, c.x, c.y);
            if (!Built(chunk))
                continue;
            const int32_t cost = int32_t(Capped((chunk->boxMap.leafCount * 1433 + 204800) >> 10));
            if (*allowance < cost)
                return 0;
            *allowance -= cost;
            TrnChunkTriangulate(terrain, chunk);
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
        if (chunk->splitLists[d].m_count)
            n->edgeBits = uint8_t(n->edgeBits | EDGE_BIT_TOWARDS[OPPOSITE[d]]);
        if (n->splitLists[OPPOSITE[d]].m_count)
            chunk->edgeBits = uint8_t(chunk->edgeBits | EDGE_BIT_TOWARDS[d]);
    }
}
