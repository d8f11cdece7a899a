// The props near the camera: the partition query masked by the map's visibility lists, the models
// built on first sight, animation with a per-prop time spread, the fading of props that stand
// between the camera and its target, and the segment tests.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Model/Model.h"

#include <cmath>
#include <limits>

namespace {

// Identical animated props drift apart by these factors of the frame time, one step per prop.
const float s_propsTimeSpread[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};

// Modes 0 to 2 leave out some props by answering 0: in mode 2 a prop with neither flag gets 3, one
// with either flag gets 0. Modes 5 and 6 fall to the default and also give 0.
uint32_t PvDisplayValue(uint32_t visMode, uint32_t flags) {
    switch (visMode) {
        case 0:
            return (flags & PROP_FLAG_NO_COLLISION) ? 0 : 2;
        case 1:
            return (flags & PROP_FLAG_MARKER) ? 0 : 1;
        case 2:
            return (flags & (PROP_FLAG_NO_COLLISION | PROP_FLAG_MARKER)) ? 0 : 3;
        case 3:
            return 9;
        case 4:
            return 10;
        default:
            return 0;
    }
}

}  // namespace

// Must run before PropsCollectModels and PropsIntersect, which walk the lists filled here, and
// before the fades, which read the camera values. Cells flagged 1 feed list A, cells flagged 2
// feed list B, and cells with both bits feed both.
void PropsUpdateView(CProps* props, const Vec3& camPos, const Vec3& target, float range) {
    ASSERT(props);
    props->camPos = camPos;
    props->camDelta = Vec3{target.x - camPos.x, target.y - camPos.y, target.z - camPos.z};
    props->camDist = std::sqrt(props->camDelta.x * props->camDelta.x + props->camDelta.y * props->camDelta.y +
                               props->camDelta.z * props->camDelta.z);
    // A camera on its target looks nowhere: no prop stands between them.
    const float inv = props->camDist > 0.0f ? 1.0f / props->camDist : 0.0f;
    props->camDir = Vec3{props->camDelta.x * inv, props->camDelta.y * inv, props->camDelta.z * inv};
    float reach = range < props->viewRange ? range : props->viewRange;
    // The negated test also turns a NaN reach into 0 before the conversion to unsigned.
    if (!(reach > 0.0f))
        reach = 0.0f;
    // 1536 units is the side of one partition cell, 16 terrain cells of 96. Rounding up keeps the
    // partly covered outer ring: a reach of 4000 is 2.6 cells and queries 3.
    const uint32_t radius = MathCeilToUnsigned(reach * (1.0f / 1536.0f));

    props->viewListA.Clear();
    props->viewListB.Clear();
    // A fresh number per query marks the props already listed, so old marks need no clearing.
    // Props start with -1, which the first query's 1 does not match.
    const int32_t stamp = int32_t(++props->queryStamp);
    CPartition& part = props->partition;
    ASSERT(part.IsCreated());
    const uint32_t* end0 = nullptr;
    const uint32_t* end1 = nullptr;
    const uint32_t* list0 = PropsModels()->VisList(0, props->visLevel, &end0);
    const uint32_t* list1 = PropsModels()->VisList(1, props->visLevel, &end1);
    part.QueryVisible(camPos, props->visLevel, radius, list0, end0, list1, end1);
    const TArray<IPartition::Cell*>& cells = part.QueryResult();
    for (uint32_t i = 0; i < cells.Count(); ++i) {
        const IPartition::Cell* cell = cells[i];
        const uint32_t flag = cell->m_owner;
        for (IPartition::Tag* tag = cell->m_tags.Head(); tag; tag = cell->m_tags.Next(tag)) {
            PropsProp* prop = static_cast<PropsProp*>(tag->m_object);
            // A prop can have a tag in several cells, and the stamp lets only the first one add
            // it. Each list needs its own stamp, since a prop may be met first in a cell seen by
            // one list and later in a cell seen by the other.
            if ((flag & 1) && prop->stampA != stamp) {
                prop->stampA = stamp;
                props->viewListA.Add(prop);
            }
            if ((flag & 2) && prop->stampB != stamp) {
                prop->stampB = stamp;
                props->viewListB.Add(prop);
            }
        }
    }
    props->viewListA.Append(props->alwaysProps.Ptr(), props->alwaysProps.Count());
    props->viewListB.Append(props->alwaysProps.Ptr(), props->alwaysProps.Count());
}

// Index 0 in either table means none. On a fresh build a callback entry wins and the colour is
// used only without one; the single-step calls look at just their own table.
void PropsApplyTexture(CProps* props, PropsProp* prop, PropsTextureStep step) {
    ASSERT(prop->model);
    IPropsModels* models = PropsModels();
    const bool useCallback = step != PropsTextureStep::COLOR_ONLY && prop->callbackIndex;
    const PropsCallbackEntry* callback = useCallback ? &props->callbackTable[prop->callbackIndex] : nullptr;
    const bool useColor =
        step == PropsTextureStep::COLOR_ONLY || (step == PropsTextureStep::BUILT && !callback);
    const PropsColorEntry* color =
        useColor && prop->colorIndex ? &props->colorTable[prop->colorIndex] : nullptr;
    if (!callback && !color)
        return;
    // Blit texture 2 is preferred and 1 is the fallback. The callback's last argument tells it
    // which one it got: 1 for texture 2, 0 for texture 1.
    uint32_t id = 2;
    HGrTexture texture = models->GetBlitTexture(prop->model, 2);
    if (!texture) {
        id = 1;
        texture = models->GetBlitTexture(prop->model, 1);
    }
    if (!texture)
        return;
    models->ResetBlitTexture(prop->model, id);
    if (callback) {
        if (callback->callback)
            callback->callback(texture, callback->context, id == 2 ? 1 : 0);
    } else {
        models->AdjustColor(texture, color->color);
    }
    models->CloseTexture(texture);
}

void PropsApplyDisplayMode(const CProps* props, PropsProp* prop) {
    ASSERT(prop);
    ASSERT(prop->model);
    IPropsModels* models = PropsModels();
    models->SetDisplayMode(prop->model, PvDisplayValue(props->visMode, prop->flags));
    if (props->visMode == 5)
        models->SetOverlayMode(prop->model, 2);
}

// Creates the model, dresses it, then links the prop into the partition with the radius read from
// the real model. On failure prop->model stays null, so PropsCollectModels tries again whenever it
// meets the prop.
bool PropsBuildModel(CProps* props, PropsProp* prop) {
    ASSERT(prop->modelData);
    IPropsModels* models = PropsModels();
    // The cube map and the reflection surface are borrowed, so they are duplicated on the way in.
    // The loop after Create can then close every filled slot alike, whether or not a model was
    // made.
    HGrTexture slots[MODEL_BLIT_TEXTURES] = {};
    if (!prop->textureName.empty())
        slots[3] = models->TextureFromFile(prop->textureName.c_str());
    if (prop->flags & PROP_FLAG_CUBE_MAP)
        if (HGrTexture cube = models->FindCubeMap(prop->position))
            slots[4] = models->DuplicateTexture(cube);
    if (prop->flags & PROP_FLAG_REFLECTION)
        if (HGrTexture surface = models->ReflectionSurface())
            slots[5] = models->DuplicateTexture(surface);
    PropsModelData* data = prop->modelData;
    prop->model =
        models->Create(data->name.c_str(), prop->position, (prop->flags & PROP_FLAG_MODEL_40) << 3, slots);
    if (prop->model) {
        models->PlaySequence(prop->model, prop->sequence, prop->sequenceFlags);
        PropsApplyTexture(props, prop, PropsTextureStep::BUILT);
        if (prop->flags & (PROP_FLAG_ALWAYS | PROP_FLAG_KEYED))
            models->SetFadeDistance(prop->model, std::numeric_limits<float>::infinity());
        PropsApplyDisplayMode(props, prop);
    }
    for (HGrTexture slot : slots)
        if (slot)
            models->CloseTexture(slot);
    if (!prop->model)
        return false;
    // Props can share one model data record, so the first one built reads the cylinder and the
    // fade flag for the others. This must come before the radius is used below.
    if (!(data->mdFlags & PROPS_MD_CYLINDER_READ)) {
        models->GetCylinder(prop->model, 0, &data->radius, &data->cylinderTop, &data->cylinderBottom);
        data->mdFlags |= PROPS_MD_CYLINDER_READ;
        if (models->GetGeometryFlags(prop->model) & 0x40)
            data->mdFlags |= PROPS_MD_NEVER_FADE;
    }
    models->SetPosition(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        models->SetScale(prop->model, prop->scale);
    // Props seen always are not in the partition; a model without a cylinder keeps the radius the
    // import placed it with, so that it is not dropped from every cell.
    const float radius = data->radius * prop->scale;
    if (!(prop->flags & PROP_FLAG_ALWAYS) && radius > 0.0f && std::isfinite(radius))
        props->partition.InsertCircle(prop, prop->position.x, prop->position.y, radius);
    models->SetRenderGroup(prop->model, 3);
    return true;
}

// Fades a prop that blocks the view, with a delay on both sides. While blocked, fadeTimer runs
// from 1.5 down to 0, and only then does opacity drop by 2 per second: 1 to 0.2 takes 0.4 seconds.
// Once clear, a timer below 0.5 first climbs back to 0.5, then opacity rises by 4 per second, and
// at 1 the timer returns to 1.5. The caller must have set grIndex and grCount in this pass.
void PropsUpdateOpacity(CProps* props, float elapsed, PropsProp* prop) {
    IPropsModels* models = PropsModels();
    const float c = prop->opacity;
    const float d = prop->fadeTimer;
    // A pass that takes no time (a warm-up render passes -1) moves no fade.
    const float e = elapsed > 0.0f ? elapsed : 0.0f;
    bool hit = false;
    const PropsModelData* data = prop->modelData;
    if (!props->disabled && !(data->mdFlags & PROPS_MD_NEVER_FADE) && data->cylinderTop > 36.0f &&
        props->camDist > 0.0f) {
        const Vec3& dir = props->camDir;
        const float s = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
        if (s < 0.8f || s > 1.2f) {
            LogMsg(LOG_ERROR, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", double(dir.x), double(dir.y),
                   double(dir.z), double(props->camPos.x), double(props->camPos.y), double(props->camPos.z),
                   double(props->camDist));
            AssertFailed("Props::UpdateOpacity", __FILE__, __LINE__);
        }
        float t1 = 0, t2 = 0;
        // A cheap test in the ground plane comes first, so models are ray-tested only when the
        // camera line crosses the prop's circle.
        if (MathLineCircleIntersect2(Circle{prop->position.x, prop->position.y, data->radius},
                                     Vec2{props->camPos.x, props->camPos.y},
                                     Vec2{props->camDelta.x, props->camDelta.y}, &t1, &t2)) {
            for (uint32_t i = 0; i < prop->grCount && !hit; ++i) {
                float distance = props->camDist;
                hit = models->TestRay(props->grModels[prop->grIndex + i], props->camPos, dir, &distance);
            }
        }
    }
    float b = c;
    if (hit) {
        if (d == 0.0f) {
            b = c - 2.0f * e;
            if (b <= PROPS_FADE_MIN)
                b = PROPS_FADE_MIN;
            prop->opacity = b;
        } else {
            prop->fadeTimer = d - e > 0.0f ? d - e : 0.0f;
        }
    } else if (d < PROPS_FADE_CLEAR) {
        prop->fadeTimer = d + e < PROPS_FADE_CLEAR ? d + e : PROPS_FADE_CLEAR;
    } else {
        b = c + 4.0f * e;
        prop->opacity = b;
        if (b >= 1.0f) {
            prop->opacity = 1.0f;
            prop->fadeTimer = PROPS_FADE_HOLD;
            b = 1.0f;
        }
    }
    if (b != c)
        models->SetOpacity(prop->model, MathRoundToUnsigned(b * 255.0f));
}

// Pass B only animates list B into the caller's array. Pass A also refills grModels, records each
// prop's range in it, updates the fades and hands out copies. Both share lastAnimFrame, so a prop
// in both lists advances once per frameId and gets a time of 0 in the later pass.
void PropsCollectModels(CProps* props, uint32_t passB, float elapsed, uint32_t frameId,
                        TArray<HGrModel>* models, TArray<HGrModel>* models2) {
    ASSERT(props);
    ASSERT(models);
    IPropsModels* calls = PropsModels();
    if (passB) {
        for (PropsProp* prop : props->viewListB) {
            if (!prop->model && !PropsBuildModel(props, prop))
                continue;
            const float dt = prop->lastAnimFrame == frameId ? 0.0f : elapsed;
            calls->Animate(prop->model, dt, models, 2);
            prop->lastAnimFrame = frameId;
        }
        return;
    }
    HGrTexture surface = calls->ReflectionSurface();
    // Walks all props, not just the visible ones, since a model built earlier would otherwise keep
    // the old surface. Props without a model take the current surface in PropsBuildModel.
    if (surface != props->reflectionSurface) {
        props->reflectionSurface = surface;
        for (PropsProp* prop : props->propArray)
            if (prop && prop->model && (prop->flags & PROP_FLAG_REFLECTION))
                calls->SetBlitTexture(prop->model, 5, surface);
    }
    // Raising the counter outdates the ranges of props not collected in this pass;
    // PropsIntersectPropModels notices by comparing visFrame.
    ++props->frameCounter;
    props->grModels.Clear();
    // The starting factor shifts with the frame: frameId 9 gives 2, so the first built prop runs
    // at 1.01 and the next at 1.05.
    uint32_t phase = frameId % 7;
    for (PropsProp* prop : props->viewListA) {
        if (!prop->model && !PropsBuildModel(props, prop)) {
            prop->grCount = 0;
            continue;
        }
        prop->grIndex = props->grModels.Count();
        const float dt = prop->lastAnimFrame != frameId ? elapsed * s_propsTimeSpread[phase] : 0.0f;
        calls->Animate(prop->model, dt, &props->grModels, 0);
        phase = phase == 6 ? 0 : phase + 1;
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastAnimFrame = frameId;
        prop->visFrame = props->frameCounter;
        PropsUpdateOpacity(props, elapsed, prop);
        models->Append(props->grModels.Ptr() + prop->grIndex, prop->grCount);
        if (models2 && (prop->flags & PROP_FLAG_REFLECTION))
            models2->Append(props->grModels.Ptr() + prop->grIndex, prop->grCount);
    }
}

// Tests a ray against the prop's upright cylinder; no built model is needed. On entry *dist is the
// length to test. On a hit it becomes the horizontal distance to t1, without z: delta (30, 40) and
// t1 0.5 give 25.
bool PropsIntersectProp(CProps* props, uint32_t index, const Vec3& start, const Vec3& dir, float* dist) {
    ASSERT(props);
    if (index >= props->propArray.Count())
        AssertFailed("propIndex < props->propArray.Count()", __FILE__, __LINE__);
    ASSERT(dist);
    if (*dist < 0.1f)
        return false;
    const PropsProp* prop = props->propArray[index];
    if (!prop)
        return false;
    const PropsModelData* data = prop->modelData;
    const float length = *dist;
    const Vec2 delta = {dir.x * length, dir.y * length};
    float t1 = 0, t2 = 0;
    if (!MathLineCircleIntersect2(Circle{prop->position.x, prop->position.y, prop->scale * data->radius},
                                  Vec2{start.x, start.y}, delta, &t1, &t2))
        return false;
    // z grows downwards, so the top is the smaller value: position z 0, scale 1, top 100 and
    // bottom 0 span -100 to 0.
    const float h1 = prop->position.z - prop->scale * data->cylinderTop;
    const float h2 = prop->position.z - prop->scale * data->cylinderBottom;
    const float z1 = start.z + t1 * dir.z * length;
    const float z2 = start.z + t2 * dir.z * length;
    // A miss needs both crossings above the top or both below the bottom. In a span of -100 to 0,
    // z values -150 and -50 count as a hit, -150 and -120 do not.
    if ((z1 <= h1 && z2 <= h1) || (z1 >= h2 && z2 >= h2))
        return false;
    float d = (t1 * delta.x) * (t1 * delta.x) + (t1 * delta.y) * (t1 * delta.y);
    if (d > 0.0f)
        MathFastSqrt(&d);
    *dist = d;
    return true;
}

// Works on the graphics models of the last pass A. A prop not collected in that pass answers
// false, since its range would point into an array refilled since then.
bool PropsIntersectPropModels(CProps* props, uint32_t index, const Vec3& start, const Vec3& dir,
                              float* dist) {
    ASSERT(props);
    if (index >= props->propArray.Count())
        AssertFailed("propIndex < props->propArray.Count()", __FILE__, __LINE__);
    ASSERT(dist);
    const PropsProp* prop = props->propArray[index];
    if (!prop || !prop->model || prop->visFrame != props->frameCounter || !prop->grCount)
        return false;
    if (prop->grIndex + prop->grCount > props->grModels.Count())
        AssertFailed("prop->grIndex + prop->grCount <= props->grModels.Count()", __FILE__, __LINE__);
    bool hit = false;
    for (uint32_t i = 0; i < prop->grCount; ++i)
        if (PropsModels()->TestRay(props->grModels[prop->grIndex + i], start, dir, dist))
            hit = true;
    return hit;
}

// Tests a segment against the built models in list A. All of them share dist, and the last one to
// report a hit supplies the index and layer.
bool PropsIntersect(CProps* props, const Vec3& start, const Vec3& end, float* dist, uint32_t* propIndex,
                    uint32_t* propLayer) {
    ASSERT(props);
    ASSERT(propIndex);
    ASSERT(propLayer);
    bool hit = false;
    for (PropsProp* prop : props->viewListA) {
        if (!prop->model)
            continue;
        uint32_t layer = 0;
        if (PropsModels()->IntersectSegment(prop->model, start, end, dist, &layer)) {
            *propIndex = prop->index;
            *propLayer = layer;
            hit = true;
        }
    }
    // 0 is also a real prop index, so callers must go by the return value.
    if (!hit) {
        *propIndex = 0;
        *propLayer = 0;
    }
    return hit;
}
