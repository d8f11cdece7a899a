// Occluders of a map: flat polygons behind which nothing needs to be drawn, read from the map's
// occluder chunk and held in a two-centre ball tree so that each frame gathers only those near
// the camera for the graphics core's occlusion culling.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

using HGrModel = struct HGrModel__*;

constexpr uint32_t OCCLUDERS_SIGNATURE = 0x46554342;  // "BCUF"
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr float OCCLUDERS_RANGE = 20000.0f;

struct Occluder {
    uint32_t value;  // kept from the chunk, not interpreted
    TArray<Vec3> points{21};
    Vec3 centroid;
    HGrModel model = nullptr;
};

// The left subtree holds occluders nearer to occluder 0's centroid, all within radius 0 of it;
// the right subtree those nearer to occluder 1's, within radius 1.
struct OccluderNode {
    Occluder* occluder[2] = {nullptr, nullptr};
    float radius[2] = {0.0f, 0.0f};
    OccluderNode* child[2] = {nullptr, nullptr};
};

struct COccluders {
    TArray<Occluder*> occluders{64};
    OccluderNode tree;
    uint32_t treeDirty = 1;
    uint32_t drawPlanes = 0;  // occlusion planes are never drawn in this build
};

COccluders* OccludersCreate();
// Null, with nothing kept, when the chunk is short or malformed. The names are not used.
COccluders* OccludersLoad(uint32_t bytes, const void* data, const char16_t* dependencies);
void OccludersDestroy(COccluders* occluders);
// Appends an occluder (its centroid the mean of its points) and marks the tree for rebuilding.
void OccludersAdd(COccluders* occluders, uint32_t value, const Vec3* points, uint32_t count);
// The four-point occluders whose centroids lie within 20000 units of the position: their points
// appended occluder by occluder, their number in *count. The tree is rebuilt first when dirty.
void OccludersGather(COccluders* occluders, const Vec3& position, TArray<Vec3>* points, uint32_t* count);
void OccludersCollectModels(COccluders* occluders, TArray<HGrModel>* models);
void OccludersToggleDrawing(COccluders* occluders);

// ---- The tree ----
void OccludersBuildTree(COccluders* occluders);
void OccludersFreeTree(OccluderNode* root);
// Visits the occluders within range of the position, in the tree's order.
void OccludersQuery(const OccluderNode* root, const Vec3& position, float range,
                    TArray<const Occluder*>* out);
