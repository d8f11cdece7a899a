// The frame system's drawing through the graphics core: frame models as core models (tag 'frme',
// render group 6), their opacity, placement, cache holds and submission, and text measured and
// drawn with the core's fonts. These are the seams' defaults; tests may put stand-ins in their place.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrFont.h"
#include "Engine/Gr/GrModel.h"

#include <cstring>
#include <unordered_map>

namespace FrGrModelDetail {

constexpr uint32_t FRAME_MODEL_TAG = HandleKey("frme");

// Sets the model's world transform from a translation of the identity.
void SetTranslation(HGrModel model, float x, float y) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (x != 0.0f || y != 0.0f) {
        const Vec3 offset = {x, y, 0.0f};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    }
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

HGrModel Create(const FrameModelGeometry& geometry, HGrMaterial material) {
    const uint32_t vertexCount = geometry.vertices.Count();
    const uint32_t indexCount = geometry.indices.Count();
    if (!vertexCount || !indexCount)
        return nullptr;
    // The geoset takes over both blocks.
    auto* vertices =
        static_cast<FrameVertex*>(MemAlloc(vertexCount * sizeof(FrameVertex), 0, __FILE__, __LINE__));
    auto* indices = static_cast<uint16_t*>(MemAlloc(indexCount * sizeof(uint16_t), 0, __FILE__, __LINE__));
    std::memcpy(vertices, geometry.vertices.Ptr(), vertexCount * sizeof(FrameVertex));
    std::memcpy(indices, geometry.indices.Ptr(), indexCount * sizeof(uint16_t));
    const HGrGeoset geoset = GrGeosetCreate(vertexCount, FRAME_MODEL_VERTEX_FORMAT, vertices, indexCount,
                                            indices, GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
    if (!geoset)
        return nullptr;
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(reinterpret_cast<HandleRec*>(geoset));
    if (!model)
        return nullptr;
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetRenderGroup(model, FRAME_MODEL_RENDER_GROUP);
    SetTranslation(model, 0.0f, 0.0f);
    return model;
}

void SetAlpha(HGrModel model, uint32_t alpha) {
    GrModelSetAlpha(model, static_cast<uint8_t>(alpha > 255 ? 255 : alpha));
}
void SetVisible(HGrModel model, bool visible) {
    GrModelSetVisible(model, visible ? 1 : 0);
}
// A second handle on the same model, so that what its builder changes after handing it to a layer
// (colour, texture scroll) is what the layer draws. A builder that hands one model to several
// layers gives each its own copy, as each layer places it.
HGrModel Duplicate(HGrModel model) {
    return reinterpret_cast<HGrModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model)));
}
// A placed model's world transform is its builder's own transform moved to the frame's corner.
// What the frame system last wrote tells whether the builder has set a new transform since (a
// zoom or a spin between two layouts), so the builder's transform is never lost and the corner
// is never added twice.
struct Placement {
    GrMatrix own;
    GrMatrix placed;
    Vec3 corner;
};
// Keyed by the model itself: a builder that keeps its model and hands the layer a new handle of it
// on each rebuild places the same model, not a new one.
std::unordered_map<const void*, Placement> s_placements;

const CHandleObject* ModelKey(HGrModel model) {
    return model ? reinterpret_cast<const HandleRec*>(model)->object : nullptr;
}

GrMatrix CurrentTransform(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelGetTransform(model, 0);
    const GrMatrix current = *GrTransformGet(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return current;
}

bool SameMatrix(const GrMatrix& a, const GrMatrix& b) {
    return std::memcmp(&a, &b, sizeof(GrMatrix)) == 0;
}

bool IsZero(const GrMatrix& m) {
    for (const auto& row : m.m)
        for (const float v : row)
            if (v != 0.0f)
                return false;
    return true;
}

void PlaceAt(HGrModel model, const Vec3& corner) {
    const GrMatrix current = CurrentTransform(model);
    const auto found = s_placements.find(ModelKey(model));
    const bool untouched = found != s_placements.end() && SameMatrix(current, found->second.placed);
    Placement placement;
    placement.own = untouched ? found->second.own : current;
    // A new model's transforms are all zero until its builder sets one; one that never does is
    // drawn as built, from the identity.
    if (IsZero(placement.own))
        GrMatrixSetIdentity(&placement.own);
    placement.corner = corner;
    GrMatrixPreTranslate(&placement.placed, corner, placement.own);
    if (!SameMatrix(current, placement.placed))
        GrModelSetTransformMatrix(model, 0, &placement.placed);
    // The core may tidy the matrix it stores (its flags); what it holds is what later compares.
    placement.placed = CurrentTransform(model);
    s_placements[ModelKey(model)] = placement;
}

// The last handle of a model takes its placement with it.
void Close(HGrModel model) {
    const CHandleObject* object = ModelKey(model);
    if (object && object->m_refCount.load() <= 1)
        s_placements.erase(object);
    HandleClose(reinterpret_cast<HandleRec*>(model));
}
void Place(HGrModel model, const Rect& screenRect) {
    PlaceAt(model, {screenRect.x0, screenRect.y0, 0.0f});
}
// A builder that changed a placed model's transform after the layout (an animation step) gets it
// moved to its corner again before it draws.
void KeepPlaced(const HGrModel* models, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const auto found = s_placements.find(ModelKey(models[i]));
        if (found != s_placements.end() && !SameMatrix(CurrentTransform(models[i]), found->second.placed))
            PlaceAt(models[i], found->second.corner);
    }
}
// The dim rectangle is built as every frame model is, so the built-in form serves both.
HGrModel CreateDim(const Rect& root) {
    return FrameBuiltinModelOps()->createDim(root);
}
// The render cache holds a reference of its own, so that a frame closing its models while they
// are still listed does not close a cached model.
std::unordered_multimap<HGrModel, HGrModel> s_cacheHolds;

void CacheRef(HGrModel model) {
    const HGrModel hold = GrModelDuplicate(model);
    GrModelCache(1, &hold);
    s_cacheHolds.emplace(model, hold);
}
void CacheUnref(HGrModel model) {
    const auto found = s_cacheHolds.find(model);
    if (found == s_cacheHolds.end())
        AssertFailed("cached model", __FILE__, __LINE__);
    HGrModel hold = found->second;
    s_cacheHolds.erase(found);
    GrModelUncache(1, &hold);
    HandleClose(reinterpret_cast<HandleRec*>(hold));
}
// The device viewport last set, as fractions of the screen.
GrRect s_viewport = {0, 0, 1, 1};

// The models are placed in screen units: the 2-D view maps the screen rectangle of the viewport
// onto the device's range, and the models take the frustum that view gives, so that what lies
// outside the viewport is culled.
void Render(const HGrModel* models, uint32_t count) {
    KeepPlaced(models, count);
    if (!count || !GrDeviceIsCreated())
        return;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    const Vec2 screen = FrameHasRoot() ? FrameGetScreenRect() : Vec2{1, 1};
    FrameSet2dView({s_viewport.x0 * screen.x, s_viewport.y0 * screen.y, s_viewport.x1 * screen.x,
                    s_viewport.y1 * screen.y});
    // In front of the near plane, as the frames' draw transform puts them.
    const Vec3 ahead = {0.0f, 0.0f, 1.0f};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &ahead);
    GrModelSetFrustum(count, models);
    // The frame cache lists a call's models bottom to top; all lie at one depth, where the core
    // would otherwise order them by state and put a sibling's picture over the frame above it.
    GrDeviceRender(nullptr, count, models, GR_RENDER_IN_ORDER);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}
void SetViewport(const GrRect& fractions) {
    s_viewport = fractions;
    FrameBuiltinModelOps()->setViewport(fractions);
}

constexpr FrameModelOps GR_MODEL_OPS = {SetAlpha,  SetVisible, Duplicate,  Close,  Place,
                                        CreateDim, CacheRef,   CacheUnref, Render, SetViewport};

// A font number the core does not hold (a stand-in font provider's) is measured by the built-in
// rule, so that layouts stay defined whichever provider numbered the fonts.
void Measure(uint32_t font, const char16_t* text, uint32_t length, float maxWidth, float height,
             uint32_t flags, uint32_t* outChars, float* outWidth) {
    if (HGrFont handle = FrameGrFontGet(font)) {
        GrFontMeasure(handle, text, length, maxWidth, height, flags, outChars, outWidth);
        return;
    }
    FrameBuiltinTextRenderer()->measure(font, text, length, maxWidth, height, flags, outChars, outWidth);
}
HGrModel TextModel(uint32_t font, const char16_t* text, uint32_t length, float height, const float pos[3],
                   const GrRect* clip, const GrColor* color, uint32_t flags) {
    HGrFont handle = FrameGrFontGet(font);
    if (!handle)
        return nullptr;
    return GrFontCreateTextModel(handle, text, length, height, pos, clip, color, flags);
}

constexpr FrameTextRenderer GR_TEXT_RENDERER = {Measure, TextModel};

}  // namespace FrGrModelDetail

HGrModel FrameGrModelCreate(const FrameModelGeometry& geometry, HGrMaterial material) {
    return FrGrModelDetail::Create(geometry, material);
}

const FrameModelOps* FrameGrModelOps() {
    return &FrGrModelDetail::GR_MODEL_OPS;
}

const FrameTextRenderer* FrameGrTextRenderer() {
    return &FrGrModelDetail::GR_TEXT_RENDERER;
}
