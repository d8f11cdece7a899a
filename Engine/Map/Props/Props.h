// The map's props: every placed model of a map, read from the props chunk, found near the camera
// through a spatial partition and the map's visibility lists, built into model instances on first
// sight, animated with a per-prop time spread, faded out while they stand between the camera and
// its target, and re-coloured or re-textured by the game through their keys. The chunk's bloat
// also derives the props' ground outlines for the path map.
//
// Every byte of a chunk comes from a file: the import and the bloat fail with a log line and a
// result on anything that does not fit, and nothing from the data reaches an assertion.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapLayers.h"

#include <cstdint>

class MsProgress;

// The chunk's magic and the versions it comes in; the bloat always writes PROPS_VERSION_WRITTEN.
constexpr uint32_t PROPS_MAGIC = 0x39583392;
constexpr uint8_t PROPS_VERSION_WRITTEN = 17;
constexpr uint8_t PROPS_VERSION_LATEST = 18;

// Prop flags (the flag byte of a chunk record).
constexpr uint32_t PROP_FLAG_NO_COLLISION = 0x1;
constexpr uint32_t PROP_FLAG_ALWAYS = 0x2;
constexpr uint32_t PROP_FLAG_KEEP_FADE = 0x4;
constexpr uint32_t PROP_FLAG_MODEL_40 = 0x8;
constexpr uint32_t PROP_FLAG_KEYED = 0x10;
constexpr uint32_t PROP_FLAG_CUBE_MAP = 0x20;
constexpr uint32_t PROP_FLAG_REFLECTION = 0x40;
constexpr uint32_t PROP_FLAG_MARKER = 0x80;

// A texture callback: the prop's blit texture 2 (second 1), else its blit texture 1 (second 0),
// freshly reset, and the context it was registered with.
using PropsTextureCallback = void (*)(HGrTexture texture, uint32_t context, uint32_t second);
struct PropHandler {
    uint32_t context;
    PropsTextureCallback callback;
};

// One point of the props' ground outlines as the path build takes it (24 bytes in the chunk):
// x and y whole numbers, the obstacle over the map (0 none), the outline point's flags plus 0x4
// where a portal starts, and the portal and its far-side obstacle (0 none).
struct PropsCollisionPoint {
    float x, y, z;
    uint32_t obstacle;
    uint32_t flags;
    uint16_t portal;
    uint16_t farSide;
};
constexpr uint32_t PROPS_POINT_ENDS_RUN = 0x2;
constexpr uint32_t PROPS_POINT_PORTAL = 0x4;

// What the props ask of the model system, the graphics core and the map. The program's own calls
// them; tests install a recorder.
class IPropsModels {
public:
    virtual ~IPropsModels() = default;
    virtual HModel Create(const char16_t* fileName, const Vec3& position, uint32_t flags,
                          const HGrTexture textures[6]);
    virtual void Close(HModel model);
    virtual HModel Duplicate(HModel model);
    virtual void Animate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);
    virtual void PlaySequence(HModel model, uint32_t sequence, uint32_t flags);
    virtual void SetPosition(HModel model, const Vec3& position, const Vec3& forward, const Vec3& up);
    virtual void SetScale(HModel model, float scale);
    virtual void SetOpacity(HModel model, uint32_t alpha);
    virtual void SetRenderGroup(HModel model, uint32_t group);
    virtual void SetFadeDistance(HModel model, float distance);
    virtual void SetDisplayMode(HModel model, uint32_t value);
    virtual void SetOverlayMode(HModel model, uint32_t mode);
    virtual void GetCylinder(HModel model, uint32_t index, float* radius, float* top, float* bottom);
    virtual uint32_t GetGeometryFlags(HModel model);
    // A new handle on the instance's blit texture of an id, or null.
    virtual HGrTexture GetBlitTexture(HModel model, uint32_t id);
    virtual void SetBlitTexture(HModel model, uint32_t id, HGrTexture texture);
    virtual void ResetBlitTexture(HModel model, uint32_t id);
    virtual bool IntersectSegment(HModel model, const Vec3& start, const Vec3& end, float* distance,
                                  uint32_t* layer);
    virtual bool QueryAltitude(HModel model, const Vec3& point, uint32_t layer, float height,
                               float* altitude);
    virtual bool TestRay(HGrModel model, const Vec3& origin, const Vec3& direction, float* distance);
    virtual HGrTexture TextureFromFile(const char16_t* fileName);
    virtual HGrTexture DuplicateTexture(HGrTexture texture);
    virtual void CloseTexture(HGrTexture texture);
    virtual void AdjustColor(HGrTexture texture, const PropColor& color);
    // Borrowed: post-processing surface 6, and the current map's cube map at a position.
    virtual HGrTexture ReflectionSurface();
    virtual HGrTexture FindCubeMap(const Vec3& position);
    // The map's visibility list of a kind and level, and its end.
    virtual const uint32_t* VisList(uint32_t kind, uint32_t level, const uint32_t** end);
};
// Null restores the program's own.
void PropsSetModels(IPropsModels* models);

struct CProps;

// The detail level later props objects take their view range from: max(1, level).
void PropsSetDetailLevel(uint32_t level);
CProps* PropsCreate(const Rect& mapRect);
void PropsDestroy(CProps* props);
void PropsEnable(CProps* props, bool on);
uint32_t PropsGetCount(const CProps* props);
// The model file name once the prop's model is built, else null.
const char16_t* PropsGetName(const CProps* props, uint32_t index);
// A new handle on the prop's model, or null.
HModel PropsGetModel(CProps* props, uint32_t index);
void PropsGetPlacements(const CProps* props, TArray<PropsPlacement>* placements);
int32_t PropsFindByKey(const CProps* props, uint32_t key);
void PropsPlaySequence(CProps* props, uint32_t index, uint32_t sequence, uint32_t flags);
void PropsSetColor(CProps* props, uint32_t index, const PropColor& color);
void PropsSetTextureCallback(CProps* props, uint32_t index, uint32_t context, PropsTextureCallback callback);
void PropsResetTexture(CProps* props, uint32_t index, uint32_t blitId);
// Steps the display mode of all props: 6 wraps to 0.
void PropsUpdateVisibility(CProps* props);
uint32_t PropsGetVisMode(const CProps* props);
bool PropsQueryAltitude(CProps* props, uint32_t index, uint32_t layer, const Vec3& point, float height,
                        float* altitude);
void PropsGetCollisionPoints(const CProps* props, TArray<PropsCollisionPoint>* collisionPoints,
                             TArray<Vec2>* portalPoints);
const uint16_t* PropsGetObstacleOwners(const CProps* props, uint32_t* count);

// The bloated chunk into a props object, or null. names is the map's dependency list (strings
// ending with an empty one), read no further than nameChars characters; keepPathData keeps the
// ground outlines, which only the path bloat that follows a props bloat needs.
CProps* PropsImport(const Rect& mapRect, uint32_t dataBytes, const void* data, const char16_t* names,
                    uint32_t nameChars, bool keepPathData);
// Appends the bloated form of a stripped chunk to buffer.
bool PropsBloat(uint32_t dataBytes, const void* data, const char16_t* names, uint32_t nameChars,
                MsProgress* progress, TArray<uint8_t>* buffer);

// Per frame: the camera, and the models of the props it sees (passB 0), or of the props the
// reflection sees (passB 1, no fading).
void PropsUpdateView(CProps* props, const Vec3& camPos, const Vec3& target, float range);
void PropsCollectModels(CProps* props, uint32_t passB, float elapsed, uint32_t frameId,
                        TArray<HGrModel>* models, TArray<HGrModel>* models2);
// The prop's bounding cylinder against start + t dir dist; on a hit dist becomes the 2-D distance
// to the entry point.
bool PropsIntersectProp(CProps* props, uint32_t index, const Vec3& start, const Vec3& dir, float* dist);
// The prop's graphics models of this frame against a ray; dist shortens on a hit.
bool PropsIntersectPropModels(CProps* props, uint32_t index, const Vec3& start, const Vec3& dir, float* dist);
// The segment against the models of the props in view; the nearest hit's prop and 1-based layer.
bool PropsIntersect(CProps* props, const Vec3& start, const Vec3& end, float* dist, uint32_t* propIndex,
                    uint32_t* propLayer);
