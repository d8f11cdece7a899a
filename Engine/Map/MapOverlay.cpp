/*
 * Draws textured shapes laid over the terrain or over a prop's walkable surface. Setters store
 * state and, where the shape or mapping changes, mark the overlay for a rebuild;
 * MapOverlaysCollectAll later advances the shared clock, rebuilds, animates and adds the models to
 * the caller's list. Overlays sit in one linked list, which creation appends to and the destructor
 * leaves. Their graphics work goes through s_graphics, which can be swapped for another
 * implementation.
 */
#include "Engine/Map/MapOverlay.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/Terrain/TrnOverlay.h"
#include "Engine/Model/ModelCollision.h"

#include <cmath>

// ---- The program's own graphics ----

HGrTexture IMapOverlayGraphics::TextureDuplicate(HGrTexture texture) {
    return texture ? GrTextureDuplicate(texture) : nullptr;
}
void IMapOverlayGraphics::TextureClose(HGrTexture texture) {
    if (texture)
        GrTextureClose(texture);
}
HGrMaterial IMapOverlayGraphics::MaterialCreate(uint32_t layers, const HGrTexture* textures,
                                                const uint32_t* ops, const uint32_t* flags,
                                                const int32_t* transforms) {
    if (!GrDeviceIsCreated())
        return nullptr;
    TArray<int32_t> sources;
    for (uint32_t i = 0; i < layers; ++i)
        sources.Add(-1);
    return GrMaterialCreate(layers, textures, ops, flags, sources.Ptr(), transforms, 0x40, 4);
}
void IMapOverlayGraphics::MaterialClose(HGrMaterial material) {
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
}
// Surfaces come from the current map: the terrain's triangles under the shape, or a prop's
// walkable collision layer. Without a map (or its terrain) there is no surface and the previous
// geoset is given back.
namespace MapOverlayDetail {

CMap* SurfaceMap() {
    return static_cast<CMap*>(PropGet(MAP_PROP_SLOT));
}

// Closes the caller's geoset and zeroes the stamp kept for it, so the stamp does not outlive its
// geometry. The caller must replace its handle with the returned null.
HGrGeoset NoSurface(HGrGeoset geoset, uint32_t* stamp) {
    if (geoset)
        HandleClose(reinterpret_cast<HandleRec*>(geoset));
    *stamp = 0;
    return nullptr;
}

}  // namespace MapOverlayDetail

HGrGeoset IMapOverlayGraphics::TerrainCircle(const Circle& circle, HGrGeoset geoset, uint32_t* stamp) {
    CMap* map = MapOverlayDetail::SurfaceMap();
    if (!map || !map->terrain)
        return MapOverlayDetail::NoSurface(geoset, stamp);
    uint32_t changed = 0;
    TrnBuildCircleGeometry(map->terrain, circle, &geoset, stamp, &changed);
    return geoset;
}
HGrGeoset IMapOverlayGraphics::TerrainQuad(const Vec2* corners, HGrGeoset geoset, uint32_t* stamp) {
    CMap* map = MapOverlayDetail::SurfaceMap();
    if (!map || !map->terrain)
        return MapOverlayDetail::NoSurface(geoset, stamp);
    uint32_t changed = 0;
    TrnBuildQuadGeometry(map->terrain, TrnQuad{{corners[0], corners[1], corners[2], corners[3]}}, &geoset,
                         stamp, &changed);
    return geoset;
}
// Resolves the path plane to a prop and layer, then asks the prop's model for that layer's
// collision geometry around the point. The model handle from PropsGetModel is closed again before
// returning.
HGrGeoset IMapOverlayGraphics::PropSurface(uint32_t plane, const Vec2& point, float size, HGrGeoset geoset,
                                           uint32_t* stamp) {
    CMap* map = MapOverlayDetail::SurfaceMap();
    CMapLayers* layers = MapLayers();
    uint32_t prop = 0, layer = 0;
    if (!map || !layers->PathGetProp(map->path, plane, &prop, &layer))
        return MapOverlayDetail::NoSurface(geoset, stamp);
    HModel model = layers->PropsGetModel(map->props, prop);
    if (!model)
        return MapOverlayDetail::NoSurface(geoset, stamp);
    // The collision query looks down from 12000 units above the point it is given, so the point
    // must stand at the walkable surface's own height or a raised floor is never found.
    float altitude = 0.0f;
    MapQueryAltitude(PathPoint{point.x, point.y, plane, nullptr}, size, &altitude, nullptr);
    uint32_t changed = 0;
    ModelGetCollisionGeoset(model, Vec3{point.x, point.y, altitude}, layer + 1, size, &geoset, stamp,
                            &changed);
    layers->ModelClose(model);
    return geoset;
}
HGrModel IMapOverlayGraphics::ModelCreate(HGrGeoset geoset, HGrMaterial material, uint32_t color) {
    const GrColor c = color;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, &c);
    if (model) {
        // Starting from identity gives the model only this half-unit shift along negative z,
        // whatever the world transform held before.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const Vec3 lift = {0, 0, -0.5f};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &lift);
        GrModelSetTransform(model, 0);
    }
    return model;
}
void IMapOverlayGraphics::ModelClose(HGrModel model) {
    if (model)
        HandleClose(reinterpret_cast<HandleRec*>(model));
}
void IMapOverlayGraphics::ModelSetColor(HGrModel model, uint32_t color) {
    GrModelSetColor(model, color);
}
// Composes scale, turn and offset into one matrix. These steps do not commute, so their order must
// stay. With c = 0 and s = 1 the axes are the identity, which means no turn.
void IMapOverlayGraphics::ModelSetTextureTransform(HGrModel model, uint32_t index, float sx, float sy,
                                                   float c, float s, float tx, float ty) {
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    const Vec3 scale = {sx, sy, 1}, centre = {0.5f, 0.5f, 0};
    GrTransformScaleAt(GR_TRANSFORM_TEXTURE, &scale, &centre);
    const float row0[4] = {s, -c, 0, 0}, row1[4] = {c, s, 0, 0}, row2[4] = {0, 0, 1, 0};
    GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    const Vec3 offset = {tx, ty, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrModelSetTextureTransform(model, index);
}

namespace {

IMapOverlayGraphics s_ownGraphics;
IMapOverlayGraphics* s_graphics = &s_ownGraphics;

struct OverlayContainer {
    double clock = 0;
    CMapOverlayObject* head = nullptr;
    CMapOverlayObject* tail = nullptr;
    uint32_t count = 0;
    bool cameraMoved = false;
} s_overlays;

constexpr float OVERLAY_TWO_PI = 6.28318530717958647692f;
// Entries 0 to 2 are depth, phase and rate of the alpha pulse, 3 to 5 the same for the size pulse,
// and 6 is the spin in radians per clock unit: 0.7853982 makes a full turn in 8 units.
const float s_overlayDefaultParams[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};

CMapOverlayObject* OverlayObj(CMapOverlay* overlay) {
    return static_cast<CMapOverlayObject*>(overlay);
}

void BuildMaterial(CMapOverlayObject* o) {
    s_graphics->MaterialClose(o->material);
    TArray<HGrTexture> textures;
    TArray<uint32_t> ops, flags;
    TArray<int32_t> transforms;
    for (uint32_t i = 0; i < o->layers.Count(); ++i) {
        const MapOverlayLayer& l = o->layers[i];
        textures.Add(l.texture);
        ops.Add(l.flags & MAP_OVERLAY_LAYER_OP_ALT ? 15u : 7u);
        flags.Add(l.flags & MAP_OVERLAY_LAYER_FLAGS_ALT ? 0x99au : 0x980u);
        transforms.Add(int32_t(i));
    }
    o->material = s_graphics->MaterialCreate(o->layers.Count(), textures.Ptr(), ops.Ptr(), flags.Ptr(),
                                             transforms.Ptr());
}

// The size becomes half the diagonal, 25 for a 30 by 40 rectangle, and is what a prop surface is
// built with. The texture scale fits one image to the sides and flips y. Neither side may be zero,
// since both are divisors.
void SetRectMode(CMapOverlayObject* o, const Rect& rect) {
    o->flags &= ~MAP_OVERLAY_FLAG_SIZE;
    o->rect = rect;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    o->size = sqrtf(w * w + h * h) * 0.5f;
    o->textureScale = {1.0f / w, -1.0f / h};
}

// The rectangle becomes the circle's bounding square, which centres the texture on the position.
// Size 50 gives a scale of 0.01, so the image spans 100 units. Size must not be zero.
void SetSizeMode(CMapOverlayObject* o, float size) {
    o->flags |= MAP_OVERLAY_FLAG_SIZE;
    o->size = size;
    o->rect = {-size, -size, size, size};
    o->textureScale = {0.5f / size, 0.5f / size};
}

// Either array may be null; the layers then get a null texture or zero flags. Each layer holds its
// own duplicate, so the caller keeps its handles. Appending at the tail keeps collection in
// creation order.
CMapOverlayObject* MakeOverlay(uint32_t layerCount, const HGrTexture* textures, const uint32_t* layerFlags) {
    CMapOverlayObject* o = new CMapOverlayObject;
    for (uint32_t i = 0; i < layerCount; ++i) {
        MapOverlayLayer layer;
        layer.texture = s_graphics->TextureDuplicate(textures ? textures[i] : nullptr);
        layer.flags = layerFlags ? layerFlags[i] : 0;
        for (uint32_t p = 0; p < MAP_OVERLAY_PARAMS; ++p)
            layer.params[p] = s_overlayDefaultParams[p];
        o->layers.Add(layer);
    }
    BuildMaterial(o);
    o->prev = s_overlays.tail;
    if (s_overlays.tail)
        s_overlays.tail->next = o;
    else
        s_overlays.head = o;
    s_overlays.tail = o;
    ++s_overlays.count;
    return o;
}

// The ranges are tested in negated form so that a NaN parameter fails too. Parameters of an effect
// are checked only on layers that have its flag set.
bool OverlayValidated(const CMapOverlayObject* o) {
    const MapOverlayLayer* pulse = nullptr;
    for (const MapOverlayLayer& l : o->layers) {
        if (l.flags & MAP_OVERLAY_LAYER_PULSE_ALPHA) {
            if (!(l.params[0] > 0.0f && l.params[0] <= 1.0f) || !(l.params[2] >= 0.0f))
                return false;
            // One alpha for the whole overlay: every pulsing layer pulses alike.
            if (pulse && (pulse->params[0] != l.params[0] || pulse->params[1] != l.params[1] ||
                          pulse->params[2] != l.params[2]))
                return false;
            pulse = &l;
        }
        if (l.flags & MAP_OVERLAY_LAYER_PULSE_SIZE)
            if (!(l.params[3] > 0.0f && l.params[3] <= 1.0f) || !(l.params[5] >= 0.0f))
                return false;
    }
    return true;
}

// A non-zero plane selects a prop surface; otherwise the terrain gets a circle in size mode or a
// turned quad in rectangle mode. The result must overwrite the geoset field even when null,
// because the handle passed in may have been closed.
void RebuildOverlay(CMapOverlayObject* o) {
    const MapOverlayPosition& p = o->position;
    HGrGeoset geoset;
    if (p.plane) {
        geoset = s_graphics->PropSurface(p.plane, Vec2{p.x, p.y}, o->size, o->geoset, &o->changeStamp);
    } else if (o->flags & MAP_OVERLAY_FLAG_SIZE) {
        geoset = s_graphics->TerrainCircle(Circle{p.x, p.y, o->size}, o->geoset, &o->changeStamp);
    } else {
        const float d1 = o->direction.x, d2 = o->direction.y;
        const Rect& r = o->rect;
        const Vec2 uv[4] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
        Vec2 corners[4];
        // Turns each corner by the direction, then moves it to the position. Direction (0, 1)
        // means no turn; with (1, 0) and position (100, 200), corner (10, 20) lands on (80, 210).
        // A direction not of unit length also scales the quad.
        for (uint32_t i = 0; i < 4; ++i)
            corners[i] = {p.x + d2 * uv[i].x - d1 * uv[i].y, p.y + d1 * uv[i].x + d2 * uv[i].y};
        geoset = s_graphics->TerrainQuad(corners, o->geoset, &o->changeStamp);
    }
    o->geoset = geoset;
    if (!geoset)
        return;
    s_graphics->ModelClose(o->model);
    o->model = s_graphics->ModelCreate(geoset, o->material, o->color);
}

void AnimateOverlay(CMapOverlayObject* o, float t) {
    for (uint32_t i = 0; i < o->layers.Count(); ++i) {
        const MapOverlayLayer& l = o->layers[i];
        const float* q = l.params;
        if (l.flags & MAP_OVERLAY_LAYER_PULSE_ALPHA) {
            // The factor swings between 1 - q[0] and 1 and applies to the stored colour, so pulses
            // do not accumulate. With the defaults, alpha 200 becomes 100 at t = 0 and 200 at t =
            // 1.
            const float e = 1.0f - (cosf((t + q[1]) * q[2] * OVERLAY_TWO_PI) + 1.0f) * q[0] / 2.0f;
            const uint32_t alpha = MathRoundToUnsigned(float(o->color >> 24) * e);
            s_graphics->ModelSetColor(o->model, (o->color & 0x00ffffffu) | (alpha > 255 ? 255 : alpha) << 24);
        }
        float c = o->direction.x, s = o->direction.y;
        // Spin replaces the overlay's direction for this layer's texture instead of adding to it.
        if (l.flags & MAP_OVERLAY_LAYER_SPIN) {
            c = cosf(t * q[6]);
            s = sinf(t * q[6]);
        }
        float sx = o->scale * o->textureScale.x, sy = o->scale * o->textureScale.y;
        if (l.flags & MAP_OVERLAY_LAYER_PULSE_SIZE) {
            // A larger texture scale shrinks the image, so the reciprocal makes the image size
            // itself follow the cosine. Depth 0.1 at rate 2 gives 1 / 0.9 at t = 0, an image at 90
            // percent, and 1 at t = 0.25.
            const float g = 2.0f / (2.0f - (cosf((q[4] + t) * q[5] * OVERLAY_TWO_PI) + 1.0f) * q[3]);
            sx *= g;
            sy *= g;
        }
        const Rect& r = o->rect;
        s_graphics->ModelSetTextureTransform(o->model, i, sx, sy, c, s, -o->position.x - (r.x0 + r.x1) / 2.0f,
                                             -o->position.y - (r.y0 + r.y1) / 2.0f);
    }
}

}  // namespace

// Null restores the built-in implementation. Overlays do not record which implementation made
// their handles, so switch only while none exist. The pointer is not owned and must stay valid
// while set.
void MapOverlaySetGraphics(IMapOverlayGraphics* graphics) {
    s_graphics = graphics ? graphics : &s_ownGraphics;
}

// Releases the graphics handles, then unlinks the overlay. Where a neighbour is missing, the
// list's head or tail is updated in its place, which covers the first, last and sole overlay.
CMapOverlayObject::~CMapOverlayObject() {
    s_graphics->ModelClose(model);
    s_graphics->MaterialClose(material);
    for (MapOverlayLayer& l : layers)
        s_graphics->TextureClose(l.texture);
    (prev ? prev->next : s_overlays.head) = next;
    (next ? next->prev : s_overlays.tail) = prev;
    --s_overlays.count;
}

CMapOverlay* MapOverlayNewAt(const Rect& rect, uint32_t layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags) {
    ASSERT(rect.x0 < rect.x1 && rect.y0 < rect.y1);
    Rect r = rect;
    // Widens a side shorter than one unit, so SetRectMode does not divide by a tiny length: x from
    // 10 to 10.25 becomes 10 to 11.
    r.x1 = r.x1 < r.x0 + 1 ? r.x0 + 1 : r.x1;
    r.y1 = r.y1 < r.y0 + 1 ? r.y0 + 1 : r.y1;
    CMapOverlayObject* o = MakeOverlay(layerCount, textures, layerFlags);
    SetRectMode(o, r);
    return o;
}

CMapOverlay* MapOverlayNew(float size, uint32_t layerCount, const HGrTexture* textures,
                           const uint32_t* layerFlags) {
    CMapOverlayObject* o = MakeOverlay(layerCount, textures, layerFlags);
    SetSizeMode(o, size < 1.0f ? 1.0f : size);
    return o;
}

HGrTexture MapOverlayLayerTexture(CMapOverlay* overlay, uint32_t index) {
    CMapOverlayObject* o = OverlayObj(overlay);
    ASSERT(index < o->layers.Count());
    return s_graphics->TextureDuplicate(o->layers[index].texture);
}

void MapOverlayHide(CMapOverlay* overlay, uint32_t hidden) {
    CMapOverlayObject* o = OverlayObj(overlay);
    o->flags = hidden ? o->flags | MAP_OVERLAY_FLAG_HIDDEN : o->flags & ~MAP_OVERLAY_FLAG_HIDDEN;
}

void MapOverlayColor(CMapOverlay* overlay, uint32_t color) {
    CMapOverlayObject* o = OverlayObj(overlay);
    const bool differs = color != o->color;
    o->color = color;
    if (differs && o->model)
        s_graphics->ModelSetColor(o->model, color);
}

// Replaces only the top byte: alpha 0x80 on 0xff102030 gives 0x80102030. At zero the overlay is
// left out of collection.
void MapOverlayAlpha(CMapOverlay* overlay, uint8_t alpha) {
    CMapOverlayObject* o = OverlayObj(overlay);
    MapOverlayColor(overlay, (o->color & 0x00ffffffu) | uint32_t(alpha) << 24);
}

void MapOverlayParams(CMapOverlay* overlay, uint32_t count, const MapOverlayParam* params) {
    CMapOverlayObject* o = OverlayObj(overlay);
    for (const MapOverlayParam* ptr = params; ptr != params + count; ++ptr) {
        ASSERT(ptr->layer < o->layers.Count());
        ASSERT(ptr->param < MAP_OVERLAY_PARAMS);
        o->layers[ptr->layer].params[ptr->param] = ptr->value;
    }
    // Validation waits until the whole batch is written, so values may disagree in between. Alpha
    // pulse settings must match across pulsing layers, so change them for all those layers in one
    // call.
    const bool validated = OverlayValidated(o);
    ASSERT(validated);
}

void MapOverlayMove(CMapOverlay* overlay, const MapOverlayPosition& position, const Vec2& direction) {
    CMapOverlayObject* o = OverlayObj(overlay);
    // The fourth word is kept with the position but moves nothing.
    if (position.x == o->position.x && position.y == o->position.y && position.plane == o->position.plane &&
        direction.x == o->direction.x && direction.y == o->direction.y)
        return;
    o->position = position;
    o->direction = direction;
    o->flags |= MAP_OVERLAY_FLAG_REBUILD;
}

// The reciprocal is stored because it multiplies the texture scale: 2 is kept as 0.5, and the
// image covers twice the length while the outline stays the same. Scale must not be zero.
void MapOverlayScale(CMapOverlay* overlay, float scale) {
    CMapOverlayObject* o = OverlayObj(overlay);
    o->scale = 1.0f / scale;
    o->flags |= MAP_OVERLAY_FLAG_REBUILD;
}

void MapOverlayRect(CMapOverlay* overlay, const Rect& rect) {
    CMapOverlayObject* o = OverlayObj(overlay);
    SetRectMode(o, rect);
    o->flags |= MAP_OVERLAY_FLAG_REBUILD;
}

void MapOverlaySize(CMapOverlay* overlay, float size) {
    CMapOverlayObject* o = OverlayObj(overlay);
    SetSizeMode(o, size);
    o->flags |= MAP_OVERLAY_FLAG_REBUILD;
}

void MapOverlayLayerSet(CMapOverlay* overlay, uint32_t index, HGrTexture texture) {
    CMapOverlayObject* o = OverlayObj(overlay);
    ASSERT(index < o->layers.Count());
    // Duplicating before closing keeps the texture alive when the caller passes the very handle
    // this layer holds.
    HGrTexture copy = s_graphics->TextureDuplicate(texture);
    s_graphics->TextureClose(o->layers[index].texture);
    o->layers[index].texture = copy;
    BuildMaterial(o);
    // The rebuild gives the new material to a new model.
    o->flags |= MAP_OVERLAY_FLAG_REBUILD;
}

void MapOverlaysMarkCameraMoved() {
    s_overlays.cameraMoved = true;
}

void MapOverlaysCollectAll(float elapsed, MapModelList* models) {
    // The clock restarts from zero once no overlays are left. Summing in double keeps small steps
    // from being lost; only the total is narrowed to float.
    s_overlays.clock = s_overlays.count ? s_overlays.clock + elapsed : 0.0;
    const float t = float(s_overlays.clock);
    for (CMapOverlayObject* o = s_overlays.head; o; o = o->next) {
        // Skipping comes before the flag is cleared, so a change made while hidden or fully
        // transparent is still built when the overlay is next drawn.
        if ((o->flags & MAP_OVERLAY_FLAG_HIDDEN) || !(o->color >> 24))
            continue;
        if ((o->flags & MAP_OVERLAY_FLAG_REBUILD) || s_overlays.cameraMoved) {
            o->flags &= ~MAP_OVERLAY_FLAG_REBUILD;
            RebuildOverlay(o);
        }
        if (o->model) {
            AnimateOverlay(o, t);
            models->Add(o->model);
        }
    }
    // Cleared only after the loop, so that each drawn overlay has seen it.
    s_overlays.cameraMoved = false;
}

double MapOverlaysClock() {
    return s_overlays.clock;
}
uint32_t MapOverlaysCount() {
    return s_overlays.count;
}
