// The shared terrain tables and the split node pool. One static object builds them in order before
// the program's entry and gives the held split lists back at exit.
#include "Engine/Map/Terrain/TrnTable.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Map/Terrain/TrnSplit.h"

#include <cstring>

TrnBoxInfo s_boxInfo[TRN_BOX_COUNT];
const uint8_t s_boxChildOrder[4] = {1, 2, 4, 3};
uint16_t s_nodeTri[TRN_NODE_COUNT][3];
uint16_t s_nodeBase[TRN_NODE_COUNT];
uint8_t s_nodeOnEdge[TRN_NODE_COUNT];
TrnGridPoint s_vertexOrder[TRN_GRID_VERTEX_COUNT];
uint32_t s_vertexSlot[TRN_GRID_VERTEX_COUNT];
float s_chunkTexCoords[CHUNK_VERTS];
uint32_t s_lightLevelScale[256];
uint64_t s_colorLevelScale[440];
uint64_t s_colorLevelBias[440];
uint64_t s_colorLevelBase[440];
EdgeSplitList s_prevEdgeSplits[4];

namespace {

constexpr uint16_t NO_VERTEX = 0xFFFF;
// Maps a grid point to its vertex number while the tree is built, so that triangles meeting at a
// point share one number.
uint16_t s_vertexAt[CHUNK_VERTS][CHUNK_VERTS];  // [y][x]
uint32_t s_vertexCount;

// ---- Split node pool ----
constexpr uint32_t SPLIT_BLOCK_NODES = 32;
struct SplitBlock {
    SplitBlock* prev;
    TrnSplitNode nodes[SPLIT_BLOCK_NODES];
};
// The free list runs through the next pointers of nodes inside the blocks. The users count is of
// initialised lists, not of nodes, and it decides when the blocks may go.
struct SplitPool {
    SplitBlock* blocks;
    TrnSplitNode* freeList;
    uint32_t users;
};
SplitPool s_splitPool;

// A node dies with its block, so no list may still hold nodes when this runs.
void SplitPoolFreeBlocks() {
    while (s_splitPool.blocks) {
        SplitBlock* prev = s_splitPool.blocks->prev;
        MemFree(s_splitPool.blocks);
        s_splitPool.blocks = prev;
    }
    s_splitPool.freeList = nullptr;
}

// An empty free list first grows by one block of 32 nodes. The node comes back with old contents,
// so the caller has to set both box and next.
TrnSplitNode* SplitPoolTake() {
    if (!s_splitPool.freeList) {
        auto* block = static_cast<SplitBlock*>(ALLOC(sizeof(SplitBlock)));
        block->prev = s_splitPool.blocks;
        s_splitPool.blocks = block;
        for (uint32_t i = 0; i < SPLIT_BLOCK_NODES; ++i) {
            block->nodes[i].next = s_splitPool.freeList;
            s_splitPool.freeList = &block->nodes[i];
        }
    }
    TrnSplitNode* node = s_splitPool.freeList;
    s_splitPool.freeList = node->next;
    return node;
}

// The node of the same level whose hypotenuse has the ends (x0, y0) and (x1, y1), or NO_VERTEX.
uint16_t FindNodeByHypotenuse(uint32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t self) {
    // Level L covers nodes (2 << L) - 2 up to but not including (4 << L) - 2: level 0 is 0..1,
    // level 1 is 2..5, level 2 is 6..13.
    const uint32_t first = (2u << level) - 2, last = (4u << level) - 2;
    for (uint32_t n = first; n < last && n < TRN_NODE_COUNT; ++n) {
        // A node would match its own hypotenuse, so it is passed over. With self = TRN_NODE_COUNT
        // no node is passed over.
        if (n == self)
            continue;
        const TrnGridPoint b = s_vertexOrder[s_nodeTri[n][1]], c = s_vertexOrder[s_nodeTri[n][2]];
        // The two triangles on a shared hypotenuse may name its ends in opposite order, so both
        // orders count.
        if ((b.x == x0 && b.y == y0 && c.x == x1 && c.y == y1) ||
            (b.x == x1 && b.y == y1 && c.x == x0 && c.y == y0))
            return uint16_t(n);
    }
    return NO_VERTEX;
}

// The order of the steps matters: the slots need the vertex numbers made by the tree, and the
// links read both the box table and the node triangles. The four lists set up first are the pool's
// permanent users.
struct TrnStartup {
    TrnStartup() {
        for (EdgeSplitList& list : s_prevEdgeSplits)
            TrnSplitListInit(&list);
        // These equal 0.5 / 1024 and 1023.5 / 1024, half a step of 1/1024 inside the range 0 to 1.
        // The inner entries are spaced evenly between them, so entry 16 is 0.5.
        const float first = 16.0f / 32768.0f, last = (16.0f + 1023.0f * 32.0f) / 32768.0f;
        s_chunkTexCoords[0] = first;
        s_chunkTexCoords[32] = last;
        for (uint32_t i = 1; i < 32; ++i)
            s_chunkTexCoords[i] = first + (last - first) * float(i) / 32.0f;
        TrnTableInitTree();
        const uint32_t count = TrnTableInitVertices();
        for (uint32_t i = 0; i < count; ++i)
            s_vertexSlot[s_vertexOrder[i].y * CHUNK_VERTS + s_vertexOrder[i].x] = i;
        TrnChunkBoxInitTables();
        TrnChunkBoxInitLinks();
        // Entry 0 is set by hand to avoid dividing by zero. The others are 7 / i in 16.16 fixed
        // point, rounded down: entry 7 is 0x10000, entry 255 is 1799.
        s_lightLevelScale[0] = 0;
        for (uint32_t i = 1; i < 256; ++i)
            s_lightLevelScale[i] = 0x70000 / i;
        for (uint32_t i = 0; i < 440; ++i) {
            // The cap keeps the scale within a 16-bit lane: 0x30000 / 3 would be 0x10000, so
            // entries 1 to 3 become 0xFFFF, while entry 4 is 0xC000. Entry 0 gets 1, which keeps
            // the next division valid.
            const uint64_t scale = i ? (0x30000 / i < 0xFFFF ? 0x30000 / i : 0xFFFF) : 1;
            const uint64_t bias = 0x8000 / scale;
            // The multiplication copies a value below 0x10000 into all four lanes without a carry
            // between them.
            s_colorLevelScale[i] = scale * 0x0001000100010001ull;
            s_colorLevelBias[i] = bias * 0x0001000100010001ull;
            s_colorLevelBase[i] = uint64_t(i) * 0x0001000100010001ull;
        }
    }
    ~TrnStartup() {
        for (uint32_t i = 4; i-- > 0;)
            TrnSplitListDestroy(&s_prevEdgeSplits[i]);
    }
};
// Initialisation order between source files is not fixed by the language, so static initialisers
// elsewhere cannot rely on these tables being filled.
TrnStartup s_startup;

}  // namespace

// Node triangles in vertex numbers; the vertex numbers themselves are made by TrnTableInitVertices,
// so the tree first records coordinates in s_vertexOrder's place through a running numbering.
void TrnTableInitTree() {
    for (auto& row : s_vertexAt)
        for (uint16_t& v : row)
            v = NO_VERTEX;
    // Both roots have the diagonal from (0, 32) to (32, 0) as hypotenuse. Its midpoint, the
    // centre, is registered here as number 4, so splitting the roots finds it instead of making
    // it.
    const TrnGridPoint corners[5] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    for (uint32_t i = 0; i < 5; ++i) {
        s_vertexOrder[i] = corners[i];
        s_vertexAt[corners[i].y][corners[i].x] = uint16_t(i);
    }
    s_vertexCount = 5;
    const uint16_t roots[2][3] = {{1, 2, 0}, {3, 0, 2}};
    memcpy(s_nodeTri, roots, sizeof(roots));
    // Children have higher numbers than their parent, so one ascending pass finds each parent
    // ready. The last node split is 2045, whose children are 4092 and 4093.
    for (uint32_t n = 0; 2 * n + 3 < TRN_NODE_COUNT; ++n) {
        const uint16_t a = s_nodeTri[n][0], b = s_nodeTri[n][1], c = s_nodeTri[n][2];
        const TrnGridPoint pb = s_vertexOrder[b], pc = s_vertexOrder[c];
        TRN_ASSERT(((pb.x + pc.x) % 2 == 0 && (pb.y + pc.y) % 2 == 0), "No hypotenuse found");
        const uint8_t mx = uint8_t((pb.x + pc.x) / 2), my = uint8_t((pb.y + pc.y) / 2);
        uint16_t m = s_vertexAt[my][mx];
        // A midpoint is reached from both sides of an inner hypotenuse; the lookup gives the
        // second triangle the number made for the first.
        if (m == NO_VERTEX) {
            m = uint16_t(s_vertexCount++);
            s_vertexOrder[m] = {mx, my};
            s_vertexAt[my][mx] = m;
        }
        // The midpoint becomes the apex of both children and the parent's legs become their
        // hypotenuses. Root 0 = {1, 2, 0} with midpoint 4 gives node 2 = {4, 0, 1} and node 3 =
        // {4, 1, 2}.
        const uint16_t left[3] = {m, c, a}, right[3] = {m, a, b};
        memcpy(s_nodeTri[2 * n + 2], left, sizeof(left));
        memcpy(s_nodeTri[2 * n + 3], right, sizeof(right));
    }
}

// The tree has already numbered the points while splitting, so this only reports how many there
// are: 1089 after the tree step, 0 before it.
uint32_t TrnTableInitVertices() {
    return s_vertexCount;
}

void TrnChunkBoxInitTables() {
    s_boxInfo[0] = {32, 0, 0, 15, 0, {}};
    // The chunk edges each child position can still touch: upper left keeps left and top (1 + 4 =
    // 5), lower right keeps right and bottom (2 + 8 = 10).
    static const uint8_t childMask[4] = {5, 6, 9, 10};
    for (uint32_t p = 0; p < TRN_SPLIT_BOXES; ++p) {
        const TrnBoxInfo& parent = s_boxInfo[p];
        const uint8_t s = uint8_t(parent.size / 2);
        for (uint32_t k = 1; k <= 4; ++k) {
            // Child k of box p is box 4p + k, so ascending p meets only parents that are already
            // filled, and p = 340 ends at box 1364.
            TrnBoxInfo& child = s_boxInfo[4 * p + k];
            child.size = s;
            child.x = uint8_t(parent.x + ((k == 2 || k == 4) ? s : 0));
            child.y = uint8_t(parent.y + ((k == 3 || k == 4) ? s : 0));
            child.edgeMask = uint8_t(parent.edgeMask & childMask[k - 1]);
            // A box owns 4 * size * size bits, shared equally by its children: those of the
            // 32-cell root start at 0, 1024, 2048 and 3072.
            child.bitOffset = uint16_t(parent.bitOffset + (k - 1) * 4 * s * s);
        }
    }
}

void TrnChunkBoxInitLinks() {
    // Boxes of one level by position, then the same-size box across each edge (wrapping into the
    // neighbouring chunk at the chunk's edge).
    uint32_t first = 0;
    for (uint32_t level = 0, count = 1; level <= CHUNK_SIZE_LOG2; first += count, count *= 4, ++level) {
        const uint32_t s = 32u >> level, side = 1u << level;
        static uint16_t at[32][32];
        for (uint32_t b = first; b < first + count; ++b)
            at[s_boxInfo[b].y / s][s_boxInfo[b].x / s] = uint16_t(b);
        for (uint32_t b = first; b < first + count; ++b) {
            const uint32_t cx = s_boxInfo[b].x / s, cy = s_boxInfo[b].y / s;
            // Adding side - 1 steps back one column without going below zero in unsigned
            // arithmetic. The root has side 1 and so becomes its own neighbour in each direction.
            s_boxInfo[b].adjacent[0] = at[cy][(cx + side - 1) % side];
            s_boxInfo[b].adjacent[1] = at[cy][(cx + 1) % side];
            s_boxInfo[b].adjacent[2] = at[(cy + side - 1) % side][cx];
            s_boxInfo[b].adjacent[3] = at[(cy + 1) % side][cx];
        }
    }
    // Base neighbours of the bintree nodes.
    for (uint32_t n = 0; n < TRN_NODE_COUNT; ++n) {
        uint32_t level = 0;
        // Finds the level whose node range holds n: 5 + 2 is below 8, giving level 1, while 6 + 2
        // reaches 8 and gives level 2.
        while (n + 2 >= (4u << level))
            ++level;
        const TrnGridPoint b = s_vertexOrder[s_nodeTri[n][1]], c = s_vertexOrder[s_nodeTri[n][2]];
        uint16_t base = FindNodeByHypotenuse(level, b.x, b.y, c.x, c.y, n);
        s_nodeOnEdge[n] = 0;
        // No partner inside the box means the hypotenuse lies on its border, so the search is
        // repeated on the opposite border. Node 2 spans (0, 32) to (0, 0); moved to x = 32 it
        // finds node 4.
        if (base == NO_VERTEX) {
            ASSERT(b.x == c.x || b.y == c.y);
            int32_t bx = b.x, by = b.y, cx = c.x, cy = c.y;
            if (b.x == c.x)
                bx = cx = 32 - b.x;
            else
                by = cy = 32 - b.y;
            base = FindNodeByHypotenuse(level, bx, by, cx, cy, TRN_NODE_COUNT);
            ASSERT(base != NO_VERTEX);
            s_nodeOnEdge[n] = 1;
        }
        s_nodeBase[n] = base;
    }
}

// ---- Split lists ----
void TrnSplitListInit(EdgeSplitList* list) {
    list->m_count = 0;
    list->head = nullptr;
    ++s_splitPool.users;
}

// Nodes go back to the free list for reuse; the blocks stay allocated and the list stays a user of
// the pool.
void TrnSplitListEmpty(EdgeSplitList* list) {
    while (list->head) {
        TrnSplitNode* next = list->head->next;
        list->head->next = s_splitPool.freeList;
        s_splitPool.freeList = list->head;
        list->head = next;
    }
    list->m_count = 0;
}

void TrnSplitListDestroy(EdgeSplitList* list) {
    TrnSplitListEmpty(list);
    ASSERT(s_splitPool.users);
    if (--s_splitPool.users == 0)
        SplitPoolFreeBlocks();
}

// Adds at the head without looking for an equal box, so duplicates are kept.
void TrnSplitListPush(EdgeSplitList* list, uint32_t box) {
    TrnSplitNode* node = SplitPoolTake();
    node->box = box;
    node->next = list->head;
    list->head = node;
    ++list->m_count;
}

// Hands over the whole chain without touching the nodes. The destination must be empty or its own
// nodes would be lost; the source stays a registered, empty list.
void TrnSplitListMove(EdgeSplitList* dst, EdgeSplitList* src) {
    TRN_ASSERT(!dst->m_count, "!m_count");
    dst->m_count = src->m_count;
    dst->head = src->head;
    src->m_count = 0;
    src->head = nullptr;
}

bool TrnSplitListHas(const EdgeSplitList* list, uint32_t box) {
    for (const TrnSplitNode* node = list->head; node; node = node->next)
        if (node->box == box)
            return true;
    return false;
}

void TrnSplitPoolReleaseIdle() {
    for (EdgeSplitList& list : s_prevEdgeSplits)
        TrnSplitListEmpty(&list);
    // Four users means only the s_prevEdgeSplits lists, just emptied, are registered. With a
    // fifth, its nodes may lie in the blocks, so they stay.
    if (s_splitPool.users == 4)
        SplitPoolFreeBlocks();
}

uint32_t TrnSplitPoolUsers() {
    return s_splitPool.users;
}

uint32_t TrnSplitPoolBlocks() {
    uint32_t n = 0;
    for (const SplitBlock* block = s_splitPool.blocks; block; block = block->prev)
        ++n;
    return n;
}
