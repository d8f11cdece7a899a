// The zones object of a map and the calls the map core and the path and sight builders make of it.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Zones/ZnInt.h"

namespace {

// Copied by each zones object when it is made, so a change reaches the next map loaded.
uint32_t s_znDetail = 1;

IZnPopulation s_znOwnPopulation;
// Shared by all zones objects and never null. It is not owned here, so an installed population
// must stay alive until another one, or null, is set.
IZnPopulation* s_znPopulation = &s_znOwnPopulation;

}  // namespace

// The base class is itself the program's own population, so a derived class that overrides only
// some methods keeps the real behaviour for the rest.
void IZnPopulation::PopulateCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY) {
    ZnPopulateCell(zones, level, cellX, cellY);
}
void IZnPopulation::SetPlacementOutput(CZones* zones, TArray<ZnPlacement>* placements,
                                       uint32_t skipZeroRadius) {
    ZnSetPlacementOutput(zones, placements, skipZeroRadius);
}
void IZnPopulation::ClusterSetup(CZones* zones) {
    ZnClusterSetup(zones);
}
void IZnPopulation::ClusterBuild(CZones* zones, const ZnCellRect& block, ZnCluster* cluster) {
    ZnClusterBuild(zones, block, cluster);
}
// The pass is ignored, so a cluster is treated alike in the normal view and the reflection. A
// cluster faded to nothing, or one without a model, adds nothing to the list.
void IZnPopulation::ClusterCollect(CZones* zones, ZnCluster* cluster, uint32_t, TArray<HGrModel>* models) {
    ZnClusterFade(zones, cluster);
    // Only batches drawn with the terrain's light texture place it.
    if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
        ZnClusterTexturePlacement(cluster);
    if (cluster->alpha > 0 && cluster->model)
        models->Add(cluster->model);
}
void IZnPopulation::ClusterAdvanceWave(CZones* zones, float elapsed, float rate) {
    ZnClusterAdvanceWave(zones, elapsed, rate);
}
void IZnPopulation::ClusterRelease(CZones* zones) {
    ZnClusterRelease(zones);
}

void ZnSetPopulation(IZnPopulation* population) {
    s_znPopulation = population ? population : &s_znOwnPopulation;
}
IZnPopulation* ZnGetPopulation() {
    return s_znPopulation;
}

// Both ZnCreate and ZnLoad start here. Without windows the partition is not created either.
CZones* ZnNew(const Rect& mapRect, uint32_t mapFlags, bool withWindows) {
    CZones* zones = new CZones;
    zones->map.detail = s_znDetail;
    zones->defs.defArray.Add(nullptr);  // id 0 names no definition
    ZnMapCreate(zones, mapRect, mapFlags, withWindows);
    if (withWindows) {
        // The partition keeps its links in the part member of each Zone, so it needs that offset
        // before it is created.
        zones->pop.partition.SetRecordOffset(int32_t(offsetof(IZones::Zone, part)));
        zones->pop.partition.Create(mapRect, 16);
    }
    return zones;
}

// Also takes objects whose import stopped halfway, as ZnLoad calls it on failure.
void ZnFree(CZones* zones) {
    // The zones drop their references on the definitions before the definitions go; the zone
    // map closes the instances' models.
    ZnZonesClear(zones);
    ZnSetPlacementOutput(zones, nullptr, 0);
    // Runs even when the object was made without windows, so Destroy has to cope with a partition
    // that was never created.
    zones->pop.partition.Destroy();
    ZnMapDestroy(zones);
    // Has to follow ZnMapDestroy, which still closes models held by the instances.
    ZnModelTableDestroy(zones);
    ZnDefTableDestroy(zones);
    delete zones;
}

CZones* ZnCreate(const Rect& mapRect, uint32_t mapFlags) {
    return ZnNew(mapRect, mapFlags, true);
}

CZones* ZnLoad(const Rect& mapRect, uint32_t mapFlags, uint32_t bloatDataLength, const void* bloatData,
               const char16_t* deps, uint32_t depChars) {
    ASSERT(!bloatDataLength || bloatData);
    CZones* zones = ZnNew(mapRect, mapFlags, true);
    // A broken chunk frees everything read so far, so the caller gets either a finished object or
    // null and has nothing to clean up.
    if (!ZnImport(zones, static_cast<const uint8_t*>(bloatData), bloatDataLength, deps, depChars)) {
        ZnFree(zones);
        return nullptr;
    }
    ZnMapFinishLoad(zones);
    return zones;
}

// Works on the chunk alone; no zones object is returned or needed. Null data is accepted when the
// length is 0.
bool ZnBloat(const Rect& mapRect, uint32_t mapFlags, uint32_t stripDataLength, const void* stripData,
             TArray<uint8_t>* buffer) {
    ASSERT(!stripDataLength || stripData);
    ASSERT(buffer);
    return ZnBloatRun(mapRect, mapFlags, static_cast<const uint8_t*>(stripData), stripDataLength, buffer);
}

void ZnDestroy(CZones* zones) {
    ASSERT(zones);
    ZnFree(zones);
}

void ZnSetTerrain(CZones* zones, CTerrain* terrain) {
    ASSERT(zones);
    zones->pop.terrain = terrain;
}
CTerrain* ZnGetTerrain(CZones* zones) {
    ASSERT(zones);
    return zones->pop.terrain;
}

void ZnSetEnvironment(CZones* zones, CEnvironment* environment) {
    ASSERT(zones);
    zones->pop.environment = environment;
}

void ZnEnable(CZones* zones, uint32_t on) {
    ASSERT(zones);
    // The flag is stored inverted: on = 1 clears seeThroughOff.
    zones->map.seeThroughOff = !on;
}

void ZnSetDetail(uint32_t detail) {
    // 0 is stored as 1, so ZnGetDetail never returns 0 and the multiplier cannot wipe out a
    // level's reach.
    s_znDetail = detail ? detail : 1;
}
uint32_t ZnGetDetail() {
    return s_znDetail;
}

void ZnUpdate(CZones* zones, const Vec3& camera, const Vec3& focus) {
    ASSERT(zones);
    ZnMapUpdate(zones, camera, focus);
}

void ZnCollectModels(CZones* zones, uint32_t pass, float elapsed, float rate, uint32_t frameId,
                     TArray<HGrModel>* models) {
    ASSERT(zones);
    ASSERT(models);
    ZnMapCollect(zones, pass, elapsed, rate, frameId, models);
}

namespace {

// Makes the rect's low corner the start of the ring again. Call it only on a cleared window, since
// cells still held would then be looked up in the wrong place.
void ZnWindowSetOrigin(ZnWindow* w, const ZnCellRect& rect) {
    w->originX = rect.x0;
    w->originY = rect.y0;
    w->ringX = w->ringY = 0;
}

// The overlap of both rects. When they don't meet, the result has x1 <= x0 or y1 <= y0 and counts
// as empty: 20..24 clipped to 0..16 gives 20..16.
ZnCellRect ZnRectClip(const ZnCellRect& r, const ZnCellRect& limits) {
    return ZnCellRect{r.x0 > limits.x0 ? r.x0 : limits.x0, r.y0 > limits.y0 ? r.y0 : limits.y0,
                      r.x1 < limits.x1 ? r.x1 : limits.x1, r.y1 < limits.y1 ? r.y1 : limits.y1};
}

}  // namespace

// The whole map is walked in tiles of the finest level's window; each tile's coarser cells are
// populated first so that spacing against them holds as it does around the camera. Cells listed
// once are not listed again when a coarser cell is populated for a later tile.
void ZnGetPlacements(CZones* zones, uint32_t minMipLevel, uint32_t skipZeroRadius,
                     TArray<ZnPlacement>* placementArray) {
    ASSERT(zones);
    ASSERT(minMipLevel < ZONE_LEVEL_COUNT);
    ASSERT(placementArray);
    ZnMap& m = zones->map;
    // Leaves before the listing is turned on, so there is nothing to undo.
    if (!m.withWindows)
        return;
    // Fetched once, so the listing is ended on the same population it was started on.
    IZnPopulation* population = ZnGetPopulation();
    population->SetPlacementOutput(zones, placementArray, skipZeroRadius);
    ZnCellRect remembered[ZONE_LEVEL_COUNT];
    // Counts from 4 down to minMipLevel without the unsigned index wrapping at 0. The active rect
    // is copied before the level is cleared, because the end of the function restores from it.
    for (uint32_t level = ZONE_LEVEL_COUNT; level-- > minMipLevel;) {
        remembered[level] = m.windows[level].active;
        ZnMapClearRect(zones, level, remembered[level]);
    }
    const ZnWindow& base = m.windows[minMipLevel];
    const ZnCellRect& limits = base.limits;
    // 64-bit counters keep the step past the last tile from overflowing. Tiles at the far border
    // are cut to the limits.
    for (int64_t ty = limits.y0; ty < limits.y1; ty += base.h) {
        for (int64_t tx = limits.x0; tx < limits.x1; tx += base.w) {
            ZnCellRect rect[ZONE_LEVEL_COUNT];
            rect[minMipLevel] = ZnRectClip(
                ZnCellRect{int32_t(tx), int32_t(ty), int32_t(tx + base.w), int32_t(ty + base.h)}, limits);
            // A coarser cell spans two finer ones each way. The low side rounds down and takes one
            // more cell, the exclusive high side rounds up: 0..16 becomes -1..8, then -2..4 one
            // level up. The shift also rounds negative cells down, where a division would round
            // towards zero.
            for (uint32_t level = minMipLevel + 1; level < ZONE_LEVEL_COUNT; ++level) {
                const ZnCellRect& r = rect[level - 1];
                rect[level] =
                    ZnRectClip(ZnCellRect{(r.x0 >> 1) - 1, (r.y0 >> 1) - 1, (r.x1 + 1) >> 1, (r.y1 + 1) >> 1},
                               m.windows[level].limits);
            }
            // Coarse levels go first, as finer cover is spaced against what they placed.
            for (uint32_t level = ZONE_LEVEL_COUNT; level-- > minMipLevel;) {
                ZnWindowSetOrigin(&m.windows[level], rect[level]);
                ZnMapPopulateRect(zones, level, rect[level]);
            }
            // A separate loop, so that no level is emptied until all of them were populated. It
            // leaves the windows empty for the next tile's new origin.
            for (uint32_t level = ZONE_LEVEL_COUNT; level-- > minMipLevel;)
                ZnMapClearRect(zones, level, rect[level]);
        }
    }
    // Ended before the old windows are refilled, or the cells around the camera would be listed as
    // well.
    population->SetPlacementOutput(zones, nullptr, 0);
    // Puts back the rects the windows held on entry, again from coarse to fine for the spacing.
    for (uint32_t level = ZONE_LEVEL_COUNT; level-- > minMipLevel;) {
        ZnWindowSetOrigin(&m.windows[level], remembered[level]);
        ZnMapPopulateRect(zones, level, remembered[level]);
    }
    // The instances of these levels were all placed anew, so the flag is set once the windows are
    // back.
    m.m_propsInvalid = 1;
}
