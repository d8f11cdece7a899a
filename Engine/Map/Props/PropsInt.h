// The props object's own records, shared by its modules and tests.
#pragma once

#include "Base/Rtl/FixedAlloc.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Services/Partition.h"

#include <string>
#include <unordered_map>
#include <vector>

constexpr uint32_t PROPS_NO_KEY = 0xFFFFFFFFu;
constexpr uint32_t PROPS_VIEW_LEVEL = 3;
// Terrain cells of 96 units along one side of a partition cell.
constexpr uint32_t PROPS_CELL_TILES = 16;
constexpr float PROPS_FADE_HOLD = 1.5f;
constexpr float PROPS_FADE_CLEAR = 0.5f;
constexpr float PROPS_FADE_MIN = 0.2f;

// Model data flags.
constexpr uint32_t PROPS_MD_CYLINDER_READ = 0x1;
constexpr uint32_t PROPS_MD_NEVER_FADE = 0x2;

struct PropsModelData {
    std::u16string name;
    float radius = 0.0f;
    float cylinderTop = 0.0f;
    float cylinderBottom = 0.0f;
    uint32_t mdFlags = 0;
};

struct PropsColorEntry {
    uint32_t hash;
    PropColor color;
};
struct PropsCallbackEntry {
    uint32_t context;
    PropsTextureCallback callback;
};
struct PropsKeyRecord {
    uint32_t key;
    uint32_t propIndex;
};

struct PropsProp {
    uint16_t colorIndex = 0;
    uint16_t callbackIndex = 0;
    IPartition::Record cells;
    int32_t stampA = -1, stampB = -1;
    uint32_t index = 0;
    Vec3 position{0, 0, 0};
    Vec3 forward{0, 0, 0};
    Vec3 up{0, 0, 0};
    float scale = 1.0f;
    PropsModelData* modelData = nullptr;
    HModel model = nullptr;
    uint32_t lastAnimFrame = 0;
    uint32_t visFrame = 0;
    uint32_t grIndex = 0, grCount = 0;
    uint32_t sequence = 0, sequenceFlags = 0;
    uint32_t flags = 0;
    float opacity = 1.0f;
    float fadeTimer = PROPS_FADE_HOLD;
    uint32_t footprintCount = 0, footprintStart = 0;
    // Index into keyRecords, or PROPS_NO_KEY.
    uint32_t keyRecord = PROPS_NO_KEY;
    std::u16string textureName;
};

// One array of footprint points for all props, with ranges handed back kept for reuse.
class PropsFootprintStore {
public:
    // The start of n entries holding points (which must not lie inside the store).
    uint32_t Add(uint32_t n, const Vec2* points);
    void Release(uint32_t start, uint32_t n);
    const Vec2* At(uint32_t start) const { return m_points.Ptr() + start; }
    uint32_t Count() const { return m_points.Count(); }

private:
    struct Range {
        uint32_t start, count;
    };
    TArray<Vec2> m_points{32};
    TArray<Range> m_free{32};
};

struct CProps {
    TArray<PropsKeyRecord> keyRecords{64};
    // Indices into keyRecords sorted by key, equal keys in the order they were added.
    TArray<uint32_t> keyOrder{64};
    std::unordered_multimap<uint32_t, PropsModelData*> modelDataTable;
    TArray<PropsColorEntry> colorTable{10};
    TArray<PropsCallbackEntry> callbackTable{32};
    PropsFootprintStore footprintStore;
    float viewRange = 0.0f;
    uint32_t disabled = 0;
    uint32_t visMode = 6;
    TArray<PropsProp*> alwaysProps{64};
    CPartition partition;
    uint32_t queryRadius = 0;
    uint32_t visLevel = PROPS_VIEW_LEVEL;
    uint32_t queryStamp = 0;
    TArray<PropsProp*> propArray{64};
    CFixedAlloc propPool;
    TArray<HGrModel> grModels{64};
    TArray<PropsProp*> viewListB{64};
    uint32_t frameCounter = 1;
    TArray<PropsProp*> viewListA{64};
    TArray<PropsCollisionPoint> collisionPoints{10};
    TArray<uint16_t> obstacleOwners{128};
    TArray<Vec2> portalPoints{32};
    HGrTexture reflectionSurface = nullptr;

    Vec3 camPos{0, 0, 0};
    Vec3 camDelta{0, 0, 0};
    float camDist = 0.0f;
    Vec3 camDir{0, 0, 0};
};

IPropsModels* PropsModels();

// A prop read from the chunk, linked into the partition or kept with the props seen always.
struct PropsNewProp {
    const char16_t* modelName;
    Vec3 position, up, forward;
    float scale;
    float radius;
    uint32_t flags;
};
PropsProp* PropsAddProp(CProps* props, const PropsNewProp& record);
// Adds a key record; false when the prop index names no prop.
bool PropsAddKey(CProps* props, uint32_t key, uint32_t propIndex);
// Orders the key records for look-ups once all are added.
void PropsSortKeys(CProps* props);

// The dependency list as a table of strings, read no further than nameChars characters.
void PropsStringTable(const char16_t* names, uint32_t nameChars, TArray<const char16_t*>* table);

// The model of a prop, built on first sight; false when no model could be made.
bool PropsBuildModel(CProps* props, PropsProp* prop);
// The texture callback, else the colour, applied to a built model (what the build does); or only
// the one that just changed.
enum class PropsTextureStep { BUILT, COLOR_ONLY, CALLBACK_ONLY };
void PropsApplyTexture(CProps* props, PropsProp* prop, PropsTextureStep step);
// The display value of visMode applied to a built model.
void PropsApplyDisplayMode(const CProps* props, PropsProp* prop);
void PropsUpdateOpacity(CProps* props, float elapsed, PropsProp* prop);
void PropsFreeProp(CProps* props, PropsProp* prop);

// The collision build of the bloat over the bloated prop records just written (count records of
// bytes bytes), writing each record's placement radius back into it.
struct PropsCollisionOut {
    TArray<PropsCollisionPoint> collisionPoints{10};
    TArray<uint16_t> obstacleOwners{128};
    TArray<Vec2> portalPairs{32};
};
bool PrCollisionBuild(uint32_t count, uint32_t bytes, uint8_t* records, const TArray<const char16_t*>& names,
                      MsProgress* progress, PropsCollisionOut* out);

// 16-byte outline point of a model's collision data.
struct PropsOutlinePoint {
    uint8_t obstacle;
    uint8_t flags;
    uint8_t portal;
    uint8_t farSide;
    float x, y, z;
};
constexpr uint32_t PROPS_OUTLINE_KEEP = 0x1;

// Places one prop's outline: the builder's running numbering and its outputs.
struct PropsCollisionBuilder {
    uint32_t obstacleBase = 0;
    TArray<uint16_t> owners{128};
    TArray<PropsCollisionPoint> obstaclePoints{64};
    TArray<PropsCollisionPoint> openPoints{64};
    uint32_t portalBase = 0;
    TArray<PropsOutlinePoint> tmpPoints{64};
};
// False when the map-wide portal or obstacle numbers no longer fit their 16-bit fields.
bool PrCollisionAddProp(PropsCollisionBuilder* builder, uint32_t propIndex, uint32_t count,
                        const PropsOutlinePoint* points, const Vec3& position, const Vec2& forward,
                        float scale, bool* added);
