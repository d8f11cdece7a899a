// The zones object's own records: definitions and model entries, zone polygons with their edge
// trees and coverage bitmaps, and the zone map's windows, cells and instance pools.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Zones/Zn.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/Partition.h"

#include <cstdint>

constexpr uint32_t ZN_CHUNK_MAGIC = 0x59220320;
constexpr uint32_t ZN_CHUNK_VERSION = 10;
constexpr uint32_t SLOTS_PER_CHUNK = 5;
// Zones with more vertices are dropped on import; fewer than 3 make no polygon.
constexpr uint32_t ZN_MAX_VERTICES = 100;
constexpr uint32_t ZN_MIN_VERTICES = 3;
// Definition ids index a table that grows to the largest id; ids above this are refused so that a
// corrupt id cannot make the table grow without bound (a map holds a few dozen definitions).
constexpr uint32_t ZN_MAX_DEF_ID = 0xFFFF;
// The bloat refuses zones whose bitmaps together hold more squares than this many times the
// map's (plus a little), which real maps, whose zones overlap only at their edges, never reach.
constexpr uint64_t ZN_MAP_COVERAGE_FACTOR = 8;
// Coverage squares are 192 world units.
constexpr float ZN_SQUARE = 192.0f;
constexpr float ZN_CELL = 96.0f;

// ---- Definitions and models ----

// What a layer above level 0 learns of one model file.
struct ZnModel {
    THashLink<ZnModel> link;
    char16_t* name = nullptr;
    float radius = 0.0f;
    float height = 0.0f;
    float fadeDistance = 3000.0f;
    uint32_t collisionFlag = 0;
};

// A level-0 variant's batched texture: 1-based index among the chunk's table and its size.
struct ZnClusterTexture {
    THashLink<ZnClusterTexture> link;
    char16_t* name = nullptr;
    uint32_t index = 0;
    uint32_t width = 0, height = 0;
};

// The resolved entry of a variant: a model above level 0, a cluster texture at level 0.
union ZnVariantRef {
    ZnModel* model;
    ZnClusterTexture* texture;
};

struct ZnLayer {
    uint32_t mipLevel;
    uint32_t fadeClass;
    float fadeStart;
    float radius, clearance, density;
    float scale;
    uint32_t pattern;
    uint32_t variantCount;
    float* cumulative;
    uint32_t* flags;
    const char16_t** names;
    ZnVariantRef* resolved;
    float* variantFade;
};

// One block: the header, the layers, the variant arrays and the names.
struct ZnDef {
    uint32_t id;
    uint32_t refCount;
    uint32_t layerCount;
    ZnLayer* layers;
};

// The arrays of one definition record as the chunk stores them (N layers, V variants).
struct ZnDefInput {
    uint32_t id;
    uint32_t layerCount;
    const uint32_t* fadeClass;
    const float* radius;
    const float* clearance;
    const float* density;
    const float* scale;
    const uint8_t* pattern;
    const uint32_t* variantCount;
    const float* cumulative;
    const uint32_t* flags;
    // variant count names, each zero-terminated, one after the other
    const char16_t* names;
};

struct ZnDefTable {
    TArray<ZnDef*> defArray{64};
    TArray<uint32_t> freeIds{64};
    uint32_t purgedCount = 0;
};

struct ZnModelTable {
    THashTable<ZnModel> models{&ZnModel::link};
    THashTable<ZnClusterTexture> textures{&ZnClusterTexture::link};
};

struct ZnSize {
    uint32_t width, height;
};

// ---- Zones ----

struct ZnBspNode {
    float x, y, dx, dy;
    int32_t positive, negative;
};

namespace IZones {
struct Zone {
    uint32_t coverageOffset;
    ZnCellRect coverageRect;
    int32_t bspRoot;
    ZnDef* def;
    uint32_t seed;
    float altitude;
    uint32_t vertexCount;
    uint32_t firstVertex;
    // owner word 0 is the stamp of the last partition query that listed the zone
    IPartition::Record part;
};
}  // namespace IZones

struct ZnSegment {
    Vec2 origin, dir;
};
struct ZnBspItem {
    int32_t node;
    ZnSegment segment;
};

// A cell whose instances were listed while placements are collected.
struct ZnPlacementChunk {
    THashLink<ZnPlacementChunk> link;
    uint32_t level;
    int32_t cellX, cellY;
};

struct ZnLayerRef {
    IZones::Zone* zone;
    const ZnLayer* layer;
    uint32_t cover;
};

// The zone store and what the ground cover's placement keeps between calls.
struct ZnZonePop {
    TArray<uint8_t> coverage{0x4000};
    TArray<ZnBspNode> bspNodes{0x4000};
    TArray<Vec2> vertices{0x4000};
    TArray<IZones::Zone*> zones{64};
    CPartition partition;
    TArray<ZnBspItem> buildStack{12};
    TArray<int32_t> indexStack{64};
    CFixedAlloc zoneAlloc;
    uint32_t queryStamp = 0;
    CEnvironment* environment = nullptr;
    CTerrain* terrain = nullptr;
    TArray<ZnPlacement>* placements = nullptr;
    uint32_t skipZeroRadius = 0;
    THashTable<ZnPlacementChunk> placementChunks{&ZnPlacementChunk::link};
    TArray<ZnLayerRef> m_reusableLayerArray{21};
    TArray<IZones::Zone*> m_reusableZoneArray{64};
    // A layer pattern the placement does not know is logged once per zones object.
    bool badPatternLogged = false;
};

// ---- Zone map ----

// One placed instance. Level 0 instances carry their cluster texture's 1-based index instead of
// a model; while placements are listed no model is made.
struct ZnProp {
    HModel model;
    uint32_t clusterTexture;
    uint8_t mipLevel;
    uint8_t variant;
    Vec3 position;
    Vec3 forward;
    Vec3 up;
    float fadeTimer;
    float opacity;
    const ZnLayer* layer;
    // the frame of the last animation step; in a freed run's first record, the next free run
    uint32_t lastFrame;
};

struct ZnWindow {
    ZnCellRect active = {0, 0, 0, 0};
    ZnCellRect limits = {0, 0, 0, 0};
    TArray<uint32_t> cells;
    uint32_t w = 0, h = 0;
    int32_t originX = 0, originY = 0;
    uint32_t ringX = 0, ringY = 0;
};

// A 4 x 4 block of level-0 cells drawn as one batch.
constexpr uint8_t CLUSTER_FLAG_ANIMATED = 1;
constexpr uint8_t CLUSTER_FLAG_MULTITEXTURED = 2;
struct ZnCluster {
    float centreX, centreY;
    float meanZ;
    float texOriginX, texOriginY;
    HGrModel model;
    uint8_t alpha;
    uint8_t flags;
};

// Where a batch finds a variant's geometry in the shared texture.
struct ZnClusterTextureRecord {
    HGrGeoset geoset;
    float uRow[3];
    float vRow[3];
    uint32_t flags;
};

// Cell words: first record, slot mask, count.
constexpr uint32_t ZN_CELL_INDEX_MASK = 0x00FFFFFF;
constexpr uint32_t ZN_CELL_SLOT_SHIFT = 24;
constexpr uint32_t ZN_CELL_COUNT_SHIFT = 29;
constexpr int32_t ZN_NO_FREE = -1;

struct ZnMap {
    Rect mapRect = {0, 0, 0, 0};
    uint32_t mapFlags = 0;
    bool withWindows = false;
    ZnWindow windows[ZONE_LEVEL_COUNT];
    Vec3 camera = {0, 0, 0};
    Vec3 focus = {0, 0, 0};
    Vec3 toFocus = {0, 0, 0};
    float focusDistance = 0.0f;
    TArray<ZnProp> pools[SLOTS_PER_CHUNK];
    int32_t freeHead[SLOTS_PER_CHUNK] = {ZN_NO_FREE, ZN_NO_FREE, ZN_NO_FREE, ZN_NO_FREE, ZN_NO_FREE};
    uint32_t m_propsInvalid = 1;
    uint32_t seeThroughOff = 0;
    uint32_t detail = 1;
    // batches
    float wavePhase = 0.0f;
    uint32_t materialState = 1;
    TArray<ZnClusterTextureRecord> clusterTextures;
    TArray<ZnCluster> clusters;
    int32_t afsConstant = -1;
    HGrTexture atlas = nullptr;
    // the camera's terrain chunk, for the visibility bits
    int32_t cameraChunkX = 0, cameraChunkY = 0;
    TArray<ZnProp*> visible[2];
    TArray<ZnCluster*> visibleClusters[2];
};

struct CZones {
    ZnDefTable defs;
    ZnModelTable models;
    ZnMap map;
    ZnZonePop pop;
};

// ---- Levels ----
extern const uint32_t g_znLevelBase[ZONE_LEVEL_COUNT];
extern const uint32_t g_znLevelDivisor[ZONE_LEVEL_COUNT];
extern const uint32_t g_znLevelExtra[ZONE_LEVEL_COUNT];
uint32_t ZnLevelReach(uint32_t level, uint32_t detail);
// Cells from a window's centre to its edge: reach / divisor + extra.
uint32_t ZnLevelHalfWidth(uint32_t level, uint32_t detail);

// ---- Definitions (ZnDef.cpp) ----
// Refuses what the table would assert on (an id past ZN_MAX_DEF_ID or taken, a scale outside
// 0..0.5), with one log line.
bool ZnDefCheck(CZones* zones, const ZnDefInput& input);
ZnDef* ZnDefCreate(CZones* zones, const ZnDefInput& input);
ZnDef* ZnDefFind(CZones* zones, uint32_t id);
void ZnDefAddRef(ZnDef* def);
void ZnDefRelease(ZnDef* def);
void ZnDefPurge(CZones* zones);
void ZnDefTableDestroy(CZones* zones);
void ZnDefCollectClusterNames(CZones* zones, bool onlyUsed, TArray<const char16_t*>* out);
uint32_t ZnLayerMipLevel(float radius);
float ZnLayerFadeStart(uint32_t mipLevel, uint32_t fadeClass, uint32_t detail);

void ZnModelTableDestroy(CZones* zones);
void ZnModelAddTextures(CZones* zones, uint32_t count, const char16_t* const* names, const ZnSize* sizes);
ZnClusterTexture* ZnModelFindTexture(CZones* zones, const char16_t* name);
ZnModel* ZnModelGet(CZones* zones, const char16_t* name);
// A name without entry gets 8 x 8 (logged).
void ZnModelGetTextureSizes(CZones* zones, uint32_t count, const char16_t* const* names, ZnSize* out);
// The fade distance that a model's collision records give.
float ZnModelFadeFromCylinder(float a, float b);
// The size of a texture table entry's class k.
ZnSize ZnTextureClassSize(uint32_t sizeClass);

// ---- Zones (ZnZone.cpp) ----
IZones::Zone* ZnZoneAdd(CZones* zones, uint32_t defId, uint32_t vertexCount, const Vec2* vertices,
                        uint32_t seed, float altitude, int64_t coverageOffset,
                        const ZnCellRect& coverageRect);
void ZnZoneInsert(CZones* zones, IZones::Zone* zone);
void ZnZonesClear(CZones* zones);
void ZnZonesTrim(CZones* zones);
uint32_t ZnZoneCellCover(CZones* zones, const IZones::Zone* zone, uint32_t level, int32_t cellX,
                         int32_t cellY);
bool ZnZoneContainsPoint(CZones* zones, const IZones::Zone* zone, const Vec2& point);
bool ZnZoneContainsCircle(CZones* zones, const IZones::Zone* zone, const Vec2& point, float radius);
void ZnZoneClassifySegment(CZones* zones, const IZones::Zone* zone, const ZnSegment& segment, bool* anyInside,
                           bool* allInside);
Rect ZnZoneBounds(uint32_t vertexCount, const Vec2* vertices);
// The coverage value (0, 1 or 3) of one square of a zone's bitmap; 0 outside its rect.
uint32_t ZnZoneSquare(CZones* zones, const IZones::Zone* zone, int32_t x, int32_t y);
// Whether a zone's coverage rect and offset fit the coverage bytes.
bool ZnZoneCoverageFits(const ZnCellRect& rect, uint64_t offset, uint64_t coverageBytes);

// ---- Ground-cover population (ZnZonePop.cpp) ----
void ZnPopulateCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY);
void ZnPopulateLayers(CZones* zones, uint32_t level, uint32_t count, const ZnLayerRef* layerRefs,
                      int32_t cellX, int32_t cellY, const Rect& cellRect);
// 0 accept, 1 accept with a model lit as in full light, 2 reject.
uint32_t ZnTestSite(CZones* zones, const Vec2& p, float radius, float altitude, uint32_t flags, Vec3* normal);
// Whether a coarser level's instance stands too close.
bool ZnTestSpacing(CZones* zones, const Vec2& p, float radius, uint32_t level, int32_t cellX, int32_t cellY);
void ZnOrientInstance(const CTerrain* terrain, const Vec3& position, const Vec3& normal, uint32_t flags,
                      float angle, ZnProp* record);
float ZnNoise(int32_t ix, int32_t iy, float frequency);
// With null ends listing and frees the listed cells.
void ZnSetPlacementOutput(CZones* zones, TArray<ZnPlacement>* placements, uint32_t skipZeroRadius);
// The placement slots' corners as fractions of the cell width.
extern const float g_znSlotOffset[SLOTS_PER_CHUNK][2];

// ---- Batches of level 0 (ZnMapCluster.cpp) ----
struct ZnPoint {
    uint32_t x, y;
};
// Places textures of power-of-two classes in one atlas and answers its size; sizes the classes
// cannot hold count as 8 x 8, and a set that does not fit 2048 x 2048 is logged and overlaps at
// the corner.
ZnSize ZnAtlasPack(uint32_t count, const ZnSize* sizes, ZnPoint* positions);
// At load: the atlas of every used level-0 variant's cluster texture and the records that place
// each variant's geometry in it.
void ZnClusterSetup(CZones* zones);
// The batches' models, geometry and atlas.
void ZnClusterRelease(CZones* zones);
// A batch's alpha at a squared plane distance from the camera.
uint8_t ZnClusterFadeAlpha(uint32_t detail, float distSq);
void ZnClusterFade(CZones* zones, ZnCluster* cluster);
// The light texture's placement over the block's terrain chunk, for batches drawn with it.
void ZnClusterTexturePlacement(ZnCluster* cluster);
float ZnClusterAdvanceWave(CZones* zones, float elapsed, float rate);
// The batch model of a block whose cells were populated: every level-0 instance's cluster
// geometry placed and textured from the atlas.
void ZnClusterBuild(CZones* zones, const ZnCellRect& block, ZnCluster* cluster);
// A new material for a block over the atlas, by the device's capabilities: with a light texture
// the built-in material file (devices that take programs only as data) or the built-in programs
// (validated once per map; their constants set then), else the atlas alone. Sets or clears the
// cluster's multitextured and animated flags.
HGrMaterial ZnClusterMaterial(CZones* zones, HGrTexture light, ZnCluster* cluster, bool wantsAnimation);
// The centre, mean height and light-texture origin of a block's batch.
void ZnClusterFillRecord(CZones* zones, const ZnCellRect& block, ZnCluster* cluster);

// ---- Import and bloat ----
bool ZnImport(CZones* zones, const uint8_t* data, uint32_t bytes, const char16_t* deps, uint32_t depChars);
bool ZnBloatRun(const Rect& mapRect, uint32_t mapFlags, const uint8_t* stripData, uint32_t stripDataLength,
                TArray<uint8_t>* buffer);
// A zones object without windows, for the bloat; with windows, for loading and drawing.
CZones* ZnNew(const Rect& mapRect, uint32_t mapFlags, bool withWindows);
void ZnFree(CZones* zones);

// ---- Zone map (ZnMap.cpp) ----
void ZnMapCreate(CZones* zones, const Rect& mapRect, uint32_t mapFlags, bool withWindows);
void ZnMapFinishLoad(CZones* zones);
void ZnMapDestroy(CZones* zones);
void ZnMapUpdate(CZones* zones, const Vec3& camera, const Vec3& focus);
void ZnMapCollect(CZones* zones, uint32_t pass, float elapsed, float rate, uint32_t frameId,
                  TArray<HGrModel>* models);
// count 0 and null records for an empty cell or one outside the window's ring span.
void ZnMapGetCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY, uint32_t* count,
                  ZnProp** records, uint32_t* slotMask);
void ZnMapSetCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY, uint32_t count,
                  const uint32_t slotFlags[SLOTS_PER_CHUNK], const ZnProp* records);
void ZnMapPopulateRect(CZones* zones, uint32_t level, const ZnCellRect& rect);
void ZnMapClearRect(CZones* zones, uint32_t level, const ZnCellRect& rect);
void ZnMapMoveWindow(CZones* zones, uint32_t level, int32_t centerX, int32_t centerY);
void ZnMapInitialFade(CZones* zones, ZnProp* prop);
// One frame of the fade of an instance that hides the player from the camera, or no longer does.
void ZnMapSeeThroughStep(ZnProp* prop, bool hiding, float seconds);
// The level's reach at the zones object's detail: where its instances have faded out.
float ZnMapFarDistance(const CZones* zones, uint32_t level);
// The cluster record of a level-0 cell.
ZnCluster* ZnMapClusterOf(CZones* zones, int32_t cellX, int32_t cellY);
// Whether a visibility bit of kind (0 normal, 1 reflection) is set for a cell of level 1..4, or for
// the 4 x 4 block of level 0 starting at the cell (level 0); bits outside the lists are not set.
bool ZnMapCellVisible(CZones* zones, uint32_t kind, uint32_t level, int32_t cellX, int32_t cellY);
