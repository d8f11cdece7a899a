// Footprints and the visited-spot trail. Each foot contact of a walking character may leave a
// small textured quad that follows the terrain's triangles exactly; prints are kept per world
// cell in a ring of vertices, and the least recently drawn cells go first when too many hold
// prints. Beside them a coarse grid records the spots the player's own character has visited on
// the current map, for the map window's trail.
#pragma once

#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"

#include <cstdint>

constexpr float AV_FOOTPRINT_CELL = 3072.0f;
constexpr uint32_t AV_FOOTPRINT_CELLS_MAX = 256;
constexpr uint32_t AV_FOOTPRINT_CELL_VERTICES = 512;
constexpr float AV_TRAIL_SQUARE = 1152.0f;
// The device capabilities (metric 19) that select the lit prints.
constexpr uint32_t AV_FOOTPRINT_LIT_MASK = 0x2008200;
constexpr uint32_t AV_FOOTPRINT_LIT_CAPS = 0x2008000;
constexpr uint32_t AV_FOOTPRINT_FVF_LIT = 309;
constexpr uint32_t AV_FOOTPRINT_FVF_PLAIN = 257;

void AvFootprintInit();
void AvFootprintShutdown();
// A print of a foot (index 0..3) at position, made when the ground query's plane is the ground
// and its surface takes prints.
void AvFootprintAdd(const PathPoint& ground, const Vec3& position, const Vec2& facing, float scale,
                    uint32_t foot);
void AvFootprintCollect(TArray<HGrModel>* list);
void AvTrailGridMark(const Vec2& point);
// The visited-spot grid: columns x rows cells, row by row; null before start-up.
const uint16_t* AvGetTrailGrid(uint32_t* columns, uint32_t* rows);

// For tests: the mode, the cells (oldest drawn first) and one cell's contents.
uint32_t AvFootprintIsLit();
struct AvFootprintCellInfo {
    int32_t keyX, keyY;
    HGrDynaset vertices;
    uint32_t vertexCount;   // allocated
    uint32_t ringPosition;  // next vertex written once the ring runs
    uint32_t freeCount;
    uint32_t prints;
    TArray<uint16_t> indices;
    TArray<uint32_t> printVertices;  // per print, oldest first
};
uint32_t AvFootprintCellCount();
// A smaller cell limit than 256, so that a small map shows cells being dropped; 0 restores it.
void AvFootprintSetCellLimit(uint32_t limit);
bool AvFootprintGetCell(uint32_t ageIndex, AvFootprintCellInfo* out);
// The last print's cut pieces before fanning: their vertices one after another, and where each
// piece starts.
void AvFootprintLastPieces(TArray<Vec3>* points, TArray<uint32_t>* starts);

// Fills the layer's and the character view's hook entries.
void AvFootprintSetViewHooks(AvHooks* hooks);
namespace IAgentView {
struct AvCharHooks;
}
void AvFootprintSetCharHooks(IAgentView::AvCharHooks* hooks);
