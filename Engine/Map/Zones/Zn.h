// The zones of a map: zone definitions (what grows), zone polygons with their coverage bitmaps and
// edge trees (where it grows), and the zone map that keeps the ground cover placed in windows of
// cells around the camera, five levels from fine to coarse. The chunk comes stripped or bloated;
// both readers treat every byte as untrusted and fail with one log line.
//
// Placing the ground cover of one cell and batching the finest level into clusters are reached
// through IZnPopulation, so that the zone map can be driven and tested on its own.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

struct CZones;
struct CTerrain;
struct CEnvironment;
struct ZnPlacement;
struct ZnCluster;

constexpr uint32_t ZONE_LEVEL_COUNT = 5;

// A rectangle of zone cells or coverage squares; x1 and y1 exclusive.
struct ZnCellRect {
    int32_t x0, y0, x1, y1;
};

// What places ground cover in the zone map's cells and draws the finest level in batches. The
// program's own places the cover from the zones; tests may install a stand-in.
class IZnPopulation {
public:
    virtual ~IZnPopulation() = default;
    // Places the instances of one cell entering a window (ZnMapSetCell).
    virtual void PopulateCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY);
    // Starts (placements not null) or ends listing placements; while on, populated cells append
    // their instances to placements once per cell.
    virtual void SetPlacementOutput(CZones* zones, TArray<ZnPlacement>* placements, uint32_t skipZeroRadius);
    // At load: the batches' shared textures.
    virtual void ClusterSetup(CZones* zones);
    // After the 4 x 4 level-0 cells of block were populated.
    virtual void ClusterBuild(CZones* zones, const ZnCellRect& block, ZnCluster* cluster);
    // Per visible cluster and pass: fade, texture placement, and its model appended when seen.
    virtual void ClusterCollect(CZones* zones, ZnCluster* cluster, uint32_t pass, TArray<HGrModel>* models);
    virtual void ClusterAdvanceWave(CZones* zones, float elapsed, float rate);
    // At destruction: the batches' textures and geometry.
    virtual void ClusterRelease(CZones* zones);
};
// The population in use; null restores the program's own.
void ZnSetPopulation(IZnPopulation* population);
IZnPopulation* ZnGetPopulation();

// An empty zones object: no definitions, no zones, empty windows.
CZones* ZnCreate(const Rect& mapRect, uint32_t mapFlags);
// A zones object from a bloated chunk, or null (logged) when the chunk is broken. deps is the
// chunk's dependency list (names each zero-terminated, ended by an empty name); depChars bounds it
// in characters (UINT32_MAX when the list is known to be well formed).
CZones* ZnLoad(const Rect& mapRect, uint32_t mapFlags, uint32_t bytes, const void* data, const char16_t* deps,
               uint32_t depChars);
// Appends the bloated chunk made from a stripped one; false (logged) when it is broken.
bool ZnBloat(const Rect& mapRect, uint32_t mapFlags, uint32_t bytes, const void* data, TArray<uint8_t>* out);
void ZnDestroy(CZones* zones);

void ZnSetTerrain(CZones* zones, CTerrain* terrain);
CTerrain* ZnGetTerrain(CZones* zones);
void ZnSetEnvironment(CZones* zones, CEnvironment* environment);
// Off stops tall ground cover from fading when it hides the player.
void ZnEnable(CZones* zones, uint32_t on);
// The process-wide detail multiplier (0 counts as 1) that each zones object copies when it is
// made; it multiplies the reach of every level.
void ZnSetDetail(uint32_t detail);
uint32_t ZnGetDetail();

void ZnUpdate(CZones* zones, const Vec3& camera, const Vec3& focus);
// pass 0 normal view, 1 reflection; rate drives the batches' wave.
void ZnCollectModels(CZones* zones, uint32_t pass, float elapsed, float rate, uint32_t frameId,
                     TArray<HGrModel>* models);
// Appends every instance of levels minMipLevel to 4 over the whole map; the windows are the same
// afterwards.
void ZnGetPlacements(CZones* zones, uint32_t minMipLevel, uint32_t skipZeroRadius,
                     TArray<ZnPlacement>* placements);
