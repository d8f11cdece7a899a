/*
 * Manages a map's set of occluders and gathers those near the camera. Adding one only marks the
 * tree dirty, and the next gather rebuilds it, so a load of many occluders costs a single build.
 * The set owns its occluders and their models; the tree merely points at them.
 */
#include "Engine/Map/Occluders/Occluders.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

COccluders* OccludersCreate() {
    return new COccluders;
}

// Accepts null. The tree's nodes are freed apart from the occluders, which they do not own.
void OccludersDestroy(COccluders* occluders) {
    if (!occluders)
        return;
    for (Occluder* occluder : occluders->occluders) {
        if (occluder->model)
            HandleClose(reinterpret_cast<HandleRec*>(occluder->model));
        delete occluder;
    }
    OccludersFreeTree(&occluders->tree);
    delete occluders;
}

void OccludersAdd(COccluders* occluders, uint32_t value, const Vec3* points, uint32_t count) {
    Occluder* occluder = new Occluder;
    occluder->value = value;
    occluder->points.Append(points, count);
    Vec3 sum{0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        sum.x += points[i].x;
        sum.y += points[i].y;
        sum.z += points[i].z;
    }
    // Dividing by 1 gives an occluder without points the centroid (0, 0, 0) instead of 0 / 0.
    const float n = count ? float(count) : 1.0f;
    occluder->centroid = Vec3{sum.x / n, sum.y / n, sum.z / n};
    occluders->occluders.Add(occluder);
    occluders->treeDirty = 1;
}

void OccludersGather(COccluders* occluders, const Vec3& position, TArray<Vec3>* points, uint32_t* count) {
    ASSERT(occluders && points && count);
    if (occluders->treeDirty)
        OccludersBuildTree(occluders);
    TArray<const Occluder*> found;
    OccludersQuery(&occluders->tree, position, OCCLUDERS_RANGE, &found);
    // The graphics core takes occluders as quads: other polygons stay out of culling.
    uint32_t quads = 0;
    for (const Occluder* o : found) {
        if (o->points.Count() != 4)
            continue;
        points->Append(o->points.Ptr(), 4);
        ++quads;
    }
    *count = quads;
}

void OccludersCollectModels(COccluders* occluders, TArray<HGrModel>* models) {
    // drawPlanes starts at 0 and OccludersToggleDrawing leaves it so.
    if (!occluders || !occluders->drawPlanes)
        return;
    for (const Occluder* o : occluders->occluders)
        models->Add(o->model);
}

void OccludersToggleDrawing(COccluders*) {
    LogMsgW(LOG_DEBUG, u"Occlusion plane rendering is only enabled for Dev. build versions.");
}
