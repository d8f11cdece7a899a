// Tables every terrain shares, built once before the program's entry: the chunk's box quadtree and
// triangle bintree, the chunk vertex order and texture coordinates, and the block encoders' level
// scales.
#pragma once

#include "Base/Os/Assert.h"

#include <cstdint>

// An assertion reporting the invariant by its given text.
#define TRN_ASSERT(cond, text) ((cond) ? static_cast<void>(0) : AssertFailed(text, __FILE__, __LINE__))

constexpr uint32_t CHUNK_SIZE_LOG2 = 5;
constexpr uint32_t CHUNK_VERTS = 33;
constexpr uint32_t TRN_GRID_VERTEX_COUNT = CHUNK_VERTS * CHUNK_VERTS;
// Boxes 0..340 (sizes 32 down to 2) can be split; 341..1364 are the 1-cell boxes.
constexpr uint32_t TRN_SPLIT_BOXES = 341;
constexpr uint32_t TRN_BOX_COUNT = 1365;
// Nodes of a 32-cell box's bintree: roots 0 and 1, children of n are 2n + 2 and 2n + 3.
constexpr uint32_t TRN_NODE_COUNT = 4094;

constexpr uint32_t EDGE_LEFT = 0x11;
constexpr uint32_t EDGE_RIGHT = 0x12;
constexpr uint32_t EDGE_TOP = 0x24;
constexpr uint32_t EDGE_BOTTOM = 0x28;
constexpr uint32_t EDGE_VERTICAL = 0x10;
constexpr uint32_t EDGE_HORIZONTAL = 0x20;
constexpr uint32_t DIRECTIONS = 4;  // 0 left, 1 right, 2 up, 3 down

struct TrnBoxInfo {
    uint8_t size;      // cells
    uint8_t x, y;      // upper-left cell in the chunk
    uint8_t edgeMask;  // 0x1 left, 0x2 right, 0x4 top, 0x8 bottom of the chunk
    uint16_t bitOffset;
    // The box of the same size across each direction (left, right, up, down); across the chunk's
    // edge, the mirrored box of the neighbouring chunk.
    uint16_t adjacent[DIRECTIONS];
};
struct TrnGridPoint {
    uint8_t x, y;
};

extern TrnBoxInfo s_boxInfo[TRN_BOX_COUNT];
// Child visiting order of the leaf walk (child positions 1..4).
extern const uint8_t s_boxChildOrder[4];
// Vertex numbers of each node: apex, then the two ends of the hypotenuse.
extern uint16_t s_nodeTri[TRN_NODE_COUNT][3];
// The node across each node's hypotenuse; for a hypotenuse on the box's edge, the mirrored node
// of the adjacent box (s_nodeOnEdge set).
extern uint16_t s_nodeBase[TRN_NODE_COUNT];
extern uint8_t s_nodeOnEdge[TRN_NODE_COUNT];
// The grid points of a chunk in the order the bintree makes them, coarse ones first.
extern TrnGridPoint s_vertexOrder[TRN_GRID_VERTEX_COUNT];
// Entry y * 33 + x: the number of grid point (x, y) in s_vertexOrder.
extern uint32_t s_vertexSlot[TRN_GRID_VERTEX_COUNT];
extern float s_chunkTexCoords[CHUNK_VERTS];
extern uint32_t s_lightLevelScale[256];
// Four equal 16-bit lanes each.
extern uint64_t s_colorLevelScale[440];
extern uint64_t s_colorLevelBias[440];
extern uint64_t s_colorLevelBase[440];

// The construction steps, run in this order by the static initialiser.
void TrnTableInitTree();
uint32_t TrnTableInitVertices();
void TrnChunkBoxInitTables();
void TrnChunkBoxInitLinks();

inline uint32_t TrnBoxNodeCount(uint32_t size) {
    return 4 * size * size - 2;
}
