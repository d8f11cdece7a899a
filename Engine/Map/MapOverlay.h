// Ground overlays of the current map: textured decals on the terrain or on a prop's walkable
// surface, with layers that pulse, breathe and spin. The container rebuilds an overlay's
// geometry when it or the camera moves, and animates and collects the drawn ones every frame.
#pragma once

#include "Engine/Map/MapLayers.h"

#include <cstdint>

using HGrGeoset = struct HGrGeoset__*;
using HGrMaterial = struct HGrMaterial__*;

constexpr uint32_t MAP_OVERLAY_FLAG_SIZE = 0x1;
constexpr uint32_t MAP_OVERLAY_FLAG_REBUILD = 0x2;
constexpr uint32_t MAP_OVERLAY_FLAG_HIDDEN = 0x4;

constexpr uint32_t MAP_OVERLAY_LAYER_PULSE_ALPHA = 0x1;
constexpr uint32_t MAP_OVERLAY_LAYER_FLAGS_ALT = 0x2;
constexpr uint32_t MAP_OVERLAY_LAYER_PULSE_SIZE = 0x4;
constexpr uint32_t MAP_OVERLAY_LAYER_OP_ALT = 0x8;
constexpr uint32_t MAP_OVERLAY_LAYER_SPIN = 0x10;

// What overlays ask of the graphics core, the terrain, the path map and the models.
class IMapOverlayGraphics {
public:
    virtual ~IMapOverlayGraphics() = default;
    virtual HGrTexture TextureDuplicate(HGrTexture texture);
    virtual void TextureClose(HGrTexture texture);
    virtual HGrMaterial MaterialCreate(uint32_t layers, const HGrTexture* textures, const uint32_t* ops,
                                       const uint32_t* flags, const int32_t* transforms);
    virtual void MaterialClose(HGrMaterial material);
    // The surface under a circle or a quadrilateral of the terrain, or under a prop's walkable
    // layer at a point; null when there is none. The geoset and stamp carry the last answer.
    virtual HGrGeoset TerrainCircle(const Circle& circle, HGrGeoset geoset, uint32_t* stamp);
    virtual HGrGeoset TerrainQuad(const Vec2 corners[4], HGrGeoset geoset, uint32_t* stamp);
    virtual HGrGeoset PropSurface(uint32_t plane, const Vec2& point, float size, HGrGeoset geoset,
                                  uint32_t* stamp);
    virtual HGrModel ModelCreate(HGrGeoset geoset, HGrMaterial material, uint32_t color);
    virtual void ModelClose(HGrModel model);
    virtual void ModelSetColor(HGrModel model, uint32_t color);
    // Texture transform index: scale (sx, sy) about (0.5, 0.5), the axes (s, -c), (c, s), then the
    // translation (tx, ty).
    virtual void ModelSetTextureTransform(HGrModel model, uint32_t index, float sx, float sy, float c,
                                          float s, float tx, float ty);
};
// The graphics in use; null restores the program's own.
void MapOverlaySetGraphics(IMapOverlayGraphics* graphics);

struct MapOverlayLayer {
    HGrTexture texture;
    uint32_t flags;
    float params[MAP_OVERLAY_PARAMS];
};

class CMapOverlayObject : public CMapOverlay {
public:
    ~CMapOverlayObject() override;

    uint32_t changeStamp = 0;
    uint32_t color = 0xffffffffu;  // alpha in the top byte
    Vec2 direction = {0, 0};
    uint32_t flags = 0;
    HGrGeoset geoset = nullptr;
    TArray<MapOverlayLayer> layers;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    MapOverlayPosition position = {0, 0, 0, 0};
    float size = 0;
    Rect rect = {0, 0, 0, 0};
    Vec2 textureScale = {0, 0};
    float scale = 1.0f;
    CMapOverlayObject* prev = nullptr;
    CMapOverlayObject* next = nullptr;
};

CMapOverlay* MapOverlayNewAt(const Rect& rect, uint32_t layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags);
CMapOverlay* MapOverlayNew(float size, uint32_t layerCount, const HGrTexture* textures,
                           const uint32_t* layerFlags);
HGrTexture MapOverlayLayerTexture(CMapOverlay* overlay, uint32_t index);
void MapOverlayHide(CMapOverlay* overlay, uint32_t hidden);
void MapOverlayColor(CMapOverlay* overlay, uint32_t color);
void MapOverlayAlpha(CMapOverlay* overlay, uint8_t alpha);
void MapOverlayParams(CMapOverlay* overlay, uint32_t count, const MapOverlayParam* params);
void MapOverlayMove(CMapOverlay* overlay, const MapOverlayPosition& position, const Vec2& direction);
void MapOverlayScale(CMapOverlay* overlay, float scale);
void MapOverlayRect(CMapOverlay* overlay, const Rect& rect);
void MapOverlaySize(CMapOverlay* overlay, float size);
void MapOverlayLayerSet(CMapOverlay* overlay, uint32_t index, HGrTexture texture);

void MapOverlaysMarkCameraMoved();
void MapOverlaysCollectAll(float elapsed, MapModelList* models);
// The container's clock and overlay count (for tests).
double MapOverlaysClock();
uint32_t MapOverlaysCount();
