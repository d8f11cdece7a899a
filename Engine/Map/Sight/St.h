// The map's line-of-sight layer: the convex collision solids of its props and zone models, placed
// in the world and sorted into a two-dimensional tree of cells, so that a segment can be tested
// against the solids near it. The bloated chunk ("THGS", version 2) holds the nodes, placements and
// models blocks; the stripped chunk holds only its header, and the bloat builds the blocks from the
// map's props and zone models.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/MapLayers.h"

#include <cstdint>

// Solid flags: the state a solid blocks in (neither: every state) and the queries that see it.
constexpr uint32_t ST_SOLID_STATE_1 = 1;
constexpr uint32_t ST_SOLID_STATE_2 = 2;
constexpr uint32_t ST_SOLID_CAMERA = 4;
constexpr uint32_t ST_SOLID_SIGHT = 8;

constexpr uint32_t ST_KEY_NONE = 0xFFFFFFFF;
constexpr uint32_t ST_CHUNK_MAGIC = 0x53474854;  // "THGS"
constexpr uint32_t ST_CHUNK_VERSION = 2;

// The vertex search of the build tries every triple of a solid's planes: a solid with more planes
// than this drops its model from the layer (logged), so that a damaged collision file cannot stall
// the bloat.
constexpr uint32_t ST_MAX_SOLID_PLANES = 64;

// What the build places: the props' placements and the zone model instances (either may be empty).
struct StBuildInput {
    const PropsPlacement* props = nullptr;
    uint32_t propCount = 0;
    const ZnPlacement* zones = nullptr;
    uint32_t zoneCount = 0;
};

// A layer without solids: every segment is clear.
CSight* StCreate(const Rect& rect, const Rect& mapRect);
// Parses a bloated chunk; null (logged) when it is malformed in any way.
CSight* StLoad(const Rect& rect, const Rect& mapRect, const void* bloatData, uint32_t bloatDataLength);
// A null sight is ignored.
void StDestroy(CSight* sight);
// Appends the bloated chunk built from the input to buffer. False at the first failed step; what
// was appended by then stays.
bool StBloat(const Rect& mapRect, uint32_t stripDataLength, const void* stripData, const StBuildInput& input,
             TArray<uint8_t>* buffer);
// The three blocks of the bloated chunk for the input's placements over the map rectangle.
void StBuild(const StBuildInput& input, const Rect& mapRect, TArray<uint8_t>* nodesOut,
             TArray<uint8_t>* placementsOut, TArray<uint8_t>* modelsOut);
// Sets the state (0, 1 or 2) of the first placement added with key; an unknown key changes nothing.
void StSetPlacementState(CSight* sight, uint32_t key, uint32_t state);
// True when a solid seen by flags (0 means ST_SOLID_SIGHT) blocks the segment; *fraction is then
// the nearest entry along it (0 at from, 1 at to). A margin moves every plane outwards by that much
// (inwards when negative). An empty layer returns false and leaves *fraction alone.
bool StTestLine(CSight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* fraction,
                float margin);
