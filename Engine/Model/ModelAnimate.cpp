/*
 * Steps models frame by frame and gathers what they draw into a list supplied by the caller.
 * ModelAnimate tries the impostor first, then settles the level of detail, and then either
 * collects a resting model's draw models or runs FullStep, which recurses through StepChildren
 * into linked models. The transform-dirty flag ties this together: placement, scale and detail
 * changes raise it, FullStep clears it, and whatever still moves raises it again. The impostor
 * gate and the detail choice read the top of the view stack, so ModelSetView belongs before the
 * ModelAnimate calls that depend on it. ModelUpdate advances the clock from which fades and
 * free-running times are measured.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelImpostor.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelPreload.h"
#include "Engine/Model/ModelTex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ModelAnimateDetail {

// Ten seconds, at the 100000 units per second that ModelUnits uses.
constexpr int32_t CLEANUP_UNITS = 1000000;

// Runs in ModelUnits units and wraps through negative values, so readers must cope with a negative
// time and take differences in unsigned arithmetic.
int32_t s_modelTime;
// Units gathered since the last ModelExpireUnused; ModelUpdate leaves it between 0 and
// CLEANUP_UNITS - 1.
int32_t s_modelCleanupTime;

// Adds in 32 bits with a defined wrap.
int32_t Wrap(int64_t a, int64_t b) {
    // The sum is taken modulo 2^64 and cut to its low 32 bits, so 2147483647 + 1 gives -2147483648
    // without signed overflow.
    return int32_t(uint32_t(uint64_t(a) + uint64_t(b)));
}

// The top six bits of a model's flag word. With none of them set ModelAnimate treats the model as
// at rest, and StepChildren tests the word FullStep returns for them.
constexpr uint32_t FLAG_ANIMATE_BITS = 0xFC000000;
constexpr uint32_t FLAG_EFFECT_MODEL = 0x400;
// A child with this bit is stepped even while its link point is inactive.
constexpr uint32_t FLAG_DRAW_INACTIVE = 0x200000;
// In a full step, keeps a model's own draw models off the list while the rest of the step still
// runs; it passes down to the children.
constexpr uint32_t STEP_NO_LIST = 0x8;
constexpr uint32_t STEP_HIDE_GROUP = 0x4;
constexpr uint32_t STEP_KEEP_DETAIL = 0x2;
// Set when a drawn step found the materials not ready, and cleared when the fade that follows is
// over. A model whose materials are ready at once never gets it and so appears without a fade.
constexpr uint32_t ANIM_FADE_PENDING = 0x10;
constexpr uint32_t ANIM_READY = 0x20;
// 0.4 seconds of model time.
constexpr int32_t FADE_UNITS = 40000;

// Zero effective opacity drops the main draw model only; the effect model is listed regardless.
void AppendOwn(CModel* m, TArray<HGrModel>* list) {
    if (m->m_grModel && m->m_effectiveOpacity)
        list->Add(m->m_grModel);
    if (m->m_grEffectModel)
        list->Add(m->m_grEffectModel);
}

// A model at rest hands over its draw models and those of the children on its active links.
void Collect(CModel* m, TArray<HGrModel>* list) {
    AppendOwn(m, list);
    // An unloaded model still lists what it has, but its links are not followed.
    if (!(m->m_flags & MODEL_FLAG_LOADED))
        return;
    for (ModelActionPoint& point : m->m_actionPoints)
        if (point.active && point.children)
            for (CModel* child : *point.children)
                Collect(child, list);
}

void StoreTransform0(CModel* m) {
    if (m->m_grModel)
        GrModelSetTransform(m->m_grModel, 0);
    if (m->m_grEffectModel)
        GrModelSetTransform(m->m_grEffectModel, 0);
}

// Declared ahead because FullStep and StepChildren call each other, once per level of linked
// models.
uint32_t FullStep(CModel* m, int32_t units, TArray<HGrModel>* list, uint32_t stepFlags);

// The children on the model's links take their step from where the pose hung them: the link point's
// transform, which the pose stored as each child's transform 0, becomes transform 2 for the child's
// own pose, so a held item follows the bone it hangs on; a point no pose has hung (no bone carries
// it) leaves its children on the parent's placement. Each child's scale and transform resets stay
// its own: transform 2 is saved before and restored after it.
void StepChildren(CModel* m, int32_t units, TArray<HGrModel>* list, uint32_t stepFlags) {
    // Collects the flag words of the children that stay linked, to learn whether any of them is
    // still moving.
    uint32_t running = 0;
    for (ModelActionPoint& point : m->m_actionPoints) {
        if (!point.children)
            continue;
        // The index advances only in the body: unlinking deletes entry i, and another child may
        // then stand in that slot and still need its step.
        for (uint32_t i = 0; i < point.children->Count();) {
            CModel* child = (*point.children)[i];
            const uint32_t skelFlags = child->m_skel->m_classFlags;
            // Children of an inactive point are skipped unless their own flag 0x200000 or skeleton
            // class bit 0x4 keeps them going. Place-only children are skipped whatever the point's
            // state.
            if ((!point.active && !(child->m_flags & FLAG_DRAW_INACTIVE) && !(skelFlags & 0x4)) ||
                (child->m_flags & MODEL_FLAG_PLACE_ONLY)) {
                ++i;
                continue;
            }
            uint32_t childFlags = stepFlags;
            // While the step hides the emitter groups, a child with any of these class bits stays
            // off the list altogether, and so do its own children, since childFlags is what they
            // receive.
            if ((stepFlags & STEP_HIDE_GROUP) && (skelFlags & 0xF2))
                childFlags |= STEP_NO_LIST;
            // Matched by the pop after the child's step, so that one child's scale or reset does
            // not leak into the next sibling.
            GrTransformPush(GR_TRANSFORM_WORLD);
            if (child->m_grModel) {
                if (point.placed)
                    GrModelGetTransform(child->m_grModel, 0);
                else
                    GrModelSetTransform(child->m_grModel, 0);
            }
            if (child->m_scale != 1.0f)
                GrTransformScaleUniform(GR_TRANSFORM_WORLD, child->m_scale);
            // ChooseLevel measures distance from m_position, so the child has to take the parent's
            // position before ModelChooseDetail runs.
            child->m_position = m->m_position;
            // These classes ignore the bone. With 0x40 only the parent's position is kept; with
            // 0x80 alone the parent's orientation is kept too. The identity also discards the
            // child scale applied just above.
            if (skelFlags & 0xC0) {
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                if (skelFlags & 0x40) {
                    GrTransformTranslate(GR_TRANSFORM_WORLD, &m->m_position);
                } else {
                    float rows[3][4];
                    ModelPlacementRows(m, rows);
                    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
                }
                // The world transform has just been rebuilt, so the copy in slot 0 must be
                // replaced to match.
                if (child->m_grModel)
                    GrModelSetTransform(child->m_grModel, 0);
            }
            // Must precede the child's FullStep: a change of level marks the child dirty, and
            // FullStep reads that mark to decide whether there is work to do.
            ModelChooseDetail(child, childFlags);
            const uint32_t before = list ? list->Count() : 0;
            const uint32_t word = FullStep(child, units, list, childFlags);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            // The child has finished. Unlinking drops the parent's reference and may delete the
            // child, so it must not be touched afterwards, and i stays where it is.
            if ((child->m_flags & MODEL_FLAG_UNLINK_AT_REST) &&
                !(child->m_flags & MODEL_FLAG_TRANSFORM_DIRTY)) {
                ASSERT(!list || before == list->Count());
                ModelUnlinkInstance(m, point.key, child);
                continue;
            }
            running |= word;
            ++i;
        }
    }
    // Keeps the parent dirty while any child moves. Otherwise the parent's next FullStep could
    // return early as at rest and never reach the children.
    if (running & FLAG_ANIMATE_BITS)
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
}

// Readiness and the fade-in of a model whose materials were not ready at its first drawn step.
void Readiness(CModel* m) {
    // Once set, the ready bit spares the material query on later steps, and m_readyTime marks the
    // start of a possible fade.
    if (!(m->m_animWord & ANIM_READY)) {
        if (ModelMaterialsReadyInstance(m)) {
            m->m_animWord |= ANIM_READY;
            m->m_readyTime = ModelGetTime();
        } else {
            m->m_animWord |= ANIM_FADE_PENDING;
        }
    }
    if ((m->m_animWord & ANIM_READY) && (m->m_animWord & ANIM_FADE_PENDING)) {
        // Wrapped difference: the clock may pass 2^31 during the fade.
        const int32_t since = int32_t(uint32_t(ModelGetTime()) - uint32_t(m->m_readyTime));
        uint32_t alpha = m->m_opacity;
        // A negative difference means the clock was set back, for instance by ModelResetClock. The
        // fade then ends at once, with alpha left at the full m_opacity.
        if (since >= FADE_UNITS || since < 0)
            m->m_animWord &= ~ANIM_FADE_PENDING;
        else
            alpha = uint32_t(double(m->m_opacity) * double(since) / FADE_UNITS);
        // Compared first because ModelSetEffectiveInstance marks the model and its following
        // children dirty even when the value is unchanged.
        if (alpha != m->m_effectiveOpacity)
            ModelSetEffectiveInstance(m, alpha);
    } else if (m->m_opacity != m->m_effectiveOpacity &&
               (!m->m_impostor || ModelImpostorGetStatus(m->m_impostor) == -1)) {
        ModelSetEffectiveInstance(m, m->m_opacity);
    }
}

// Returns the model's flag word so that StepChildren can see whether the child still moves. With a
// null list the sequences advance, but nothing is posed or handed over.
uint32_t FullStep(CModel* m, int32_t units, TArray<HGrModel>* list, uint32_t stepFlags) {
    if (m->m_flags & MODEL_FLAG_AMBIENT_SOUNDS)
        ModelMoveSounds(m);
    // Nothing to advance: the draw model only takes the current world transform, which may have
    // changed through the parent.
    if (!(m->m_flags & MODEL_FLAG_LOADED) ||
        !(m->m_flags & (MODEL_FLAG_TRANSFORM_DIRTY | MODEL_FLAG_ANIMATE))) {
        if (list) {
            if (m->m_grModel)
                GrModelSetTransform(m->m_grModel, 0);
            AppendOwn(m, list);
        }
        return m->m_flags;
    }
    // Cleared before the work so that anything still moving can raise it again during this step.
    // Without a list no pose is made, so the mark must survive until a step that draws.
    if (list)
        m->m_flags &= ~MODEL_FLAG_TRANSFORM_DIRTY;
    const float w = ModelAdvanceSequences(m, units);
    // A child to be let go has finished its sequences. It stops emitting but is held dirty until
    // its last particles are gone; only then does it return a word without the dirty flag, which
    // tells StepChildren to unlink it. Returning before AppendOwn keeps the list unchanged, as the
    // assertion there expects.
    if ((m->m_flags & MODEL_FLAG_UNLINK_AT_REST) && !(m->m_flags & MODEL_FLAG_TRANSFORM_DIRTY)) {
        ModelStopEmittersInstance(m, true);
        if (!(m->m_flags & MODEL_FLAG_PARTICLES_LIVE))
            return m->m_flags;
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    }
    if (!list)
        return m->m_flags;
    // Must run before AppendOwn, which tests the effective opacity set here, and before the ready
    // bit is read.
    Readiness(m);
    // A model whose materials are not ready stays off the list but is still posed, so it appears
    // in the right pose later.
    if (!(stepFlags & STEP_NO_LIST) && (m->m_animWord & ANIM_READY))
        AppendOwn(m, list);
    if (m->m_skel->m_boneCount)
        ModelPoseSkeleton(m, w);
    // From here on ModelGetLinkPoints answers from the posed link points instead of the model's
    // own placement.
    m->m_flags |= MODEL_FLAG_POSED;
    if (m->m_flags & (MODEL_FLAG_COLORS_DIRTY | MODEL_FLAG_COLOR_TRACKS))
        ModelStepColors(m);
    ModelStepMaterialConstants(m);
    ModelStepVisibility(m);
    // Remembered for the next step, where it decides whether a finished child may be unlinked yet.
    if (ModelStepEmitters(m, units))
        m->m_flags |= MODEL_FLAG_PARTICLES_LIVE;
    else
        m->m_flags &= ~MODEL_FLAG_PARTICLES_LIVE;
    ModelStepCloth(m, units, !(stepFlags & STEP_KEEP_DETAIL));
    ModelStepLightning(m, units);
    ModelStepStreaks(m, units);
    ModelStepLights(m);
    // Has to follow the pose, which hangs each child on its link point.
    StepChildren(m, units, list, stepFlags);
    return m->m_flags;
}

}  // namespace ModelAnimateDetail

// Builds a 3x4 placement from position, forward f and up u, with r = f x u, and does not
// normalise, so f and u should be perpendicular unit vectors. The default axes f = (0,1,0) and u =
// (0,0,-1) give r = (-1,0,0) and, at scale 1, the rows (1,0,0,x), (0,1,0,y), (0,0,1,z): a plain
// translation.
void ModelBuildAxes(const Vec3& position, const Vec3& f, const Vec3& u, float scale, float row0[4],
                    float row1[4], float row2[4]) {
    const Vec3 r{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    const float out[3][4] = {{-r.x * scale, r.y * scale, -r.z * scale, position.x},
                             {-f.x * scale, f.y * scale, -f.z * scale, position.y},
                             {-u.x * scale, u.y * scale, -u.z * scale, position.z}};
    memcpy(row0, out[0], sizeof out[0]);
    memcpy(row1, out[1], sizeof out[1]);
    memcpy(row2, out[2], sizeof out[2]);
}

void ModelPlacementRows(const CModel* m, float rows[3][4]) {
    // Scale is fixed at 1 here because m_scale is applied to the world transform as a separate
    // step.
    ModelBuildAxes(m->m_position, m->m_forward, m->m_up, 1.0f, rows[0], rows[1], rows[2]);
}

namespace ModelAnimateDetail {

// Distance of the squared length from 1. Against the callers' limit of 0.01, length 1.004 gives
// about 0.008 and passes, while 1.01 gives 0.0201 and fails.
float Off(const Vec3& v) {
    return std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1.0f);
}

void Place(CModel* m, const Vec3& position, const Vec3& forward, const Vec3& up, bool oriented) {
    m->m_position = position;
    m->m_forward = forward;
    m->m_up = up;
    m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    // The flag selects the branch in ModelApplyPlacement: the full axes when set, a bare
    // translation when not.
    if (oriented)
        m->m_flags |= MODEL_FLAG_ORIENTED;
    else
        m->m_flags &= ~MODEL_FLAG_ORIENTED;
    ModelImpostorMoved(m->m_impostor, position, forward, up);
}

// The impostor gate: true when the model is drawn as its impostor alone this step.
bool ImpostorGate(CModel* m, TArray<HGrModel>* list, uint32_t stepFlags) {
    const uint32_t id = m->m_impostor;
    const ModelView& view = ModelGetView();
    uint32_t usable = 0;
    const uint32_t decided =
        ModelImpostorDecide(id, view.eye, m->m_impostorDistance, ModelGetTime(), stepFlags, &usable);
    // The model will draw itself here, so an alpha left behind by an earlier cross-fade is put
    // back to its own opacity.
    if (usable && ModelImpostorGetStatus(id) == 0) {
        if (m->m_opacity != m->m_effectiveOpacity)
            ModelSetEffectiveInstance(m, m->m_opacity);
        return false;
    }
    // The impostor is not used until the model's materials are ready; before that the ordinary
    // step runs, where Readiness sets up the fade.
    if (!decided || !((m->m_animWord & ANIM_READY) || ModelMaterialsReadyInstance(m)))
        return false;
    // With nothing to draw, a model shown as its impostor skips the step entirely, sequences
    // included.
    if (!list)
        return true;
    HGrModel quad = ModelImpostorGetModel(id);
    if (!quad)
        AssertFailed("impostor", __FILE__, __LINE__);
    list->Add(quad);
    // Horizontal direction from the eye to the model: an offset of (3,4) has length 5 and becomes
    // (0.6,0.8). With the eye straight above or below, it stays (0,0) instead of dividing by zero.
    float dir[2] = {m->m_position.x - view.eye.x, m->m_position.y - view.eye.y};
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    if (length > 0) {
        dir[0] /= length;
        dir[1] /= length;
    }
    ModelImpostorPlace(id, view.facing, dir, m->m_scale);
    // Step flag 0x1 skips the cross-fade and leaves the quad alone.
    if (stepFlags & 0x1)
        return true;
    uint32_t modelAlpha = 0;
    // When the fade returns false, both are drawn: the quad is already on the list and the model
    // follows through the normal step at modelAlpha.
    if (ModelImpostorFade(id, float(m->m_opacity), &modelAlpha))
        return true;
    if (modelAlpha != m->m_effectiveOpacity)
        ModelSetEffectiveInstance(m, modelAlpha);
    return false;
}

}  // namespace ModelAnimateDetail

void ModelSetPosition(HModel model, const Vec3& position, const Vec3& forward) {
    CModel* m = ModelFromHandle(model);
    // The test is negated so that a NaN, for which every comparison is false, is reported too. The
    // vector is logged but used as given, whereas the overload with an up vector falls back to
    // default axes.
    if (!(ModelAnimateDetail::Off(forward) < 0.01f))
        LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward.x), double(forward.y),
               double(forward.z));
    ModelAnimateDetail::Place(m, position, forward, Vec3{0, 0, -1}, true);
}

void ModelSetPosition(HModel model, const Vec3& position, const Vec3& forward, const Vec3& up) {
    CModel* m = ModelFromHandle(model);
    const float fm = forward.x * forward.x + forward.y * forward.y + forward.z * forward.z;
    const float um = up.x * up.x + up.y * up.y + up.z * up.z;
    if (!(ModelAnimateDetail::Off(forward) < 0.01f) || !(ModelAnimateDetail::Off(up) < 0.01f)) {
        LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f",
               double(forward.x), double(forward.y), double(forward.z), double(fm), double(up.x),
               double(up.y), double(up.z), double(um));
        // The default axes amount to no rotation, so the model still moves to the requested
        // position.
        ModelAnimateDetail::Place(m, position, Vec3{0, 1, 0}, Vec3{0, 0, -1}, true);
        return;
    }
    ModelAnimateDetail::Place(m, position, forward, up, true);
}

void ModelSetTranslation(HModel model, const Vec3& position) {
    ModelAnimateDetail::Place(ModelFromHandle(model), position, Vec3{0, 1, 0}, Vec3{0, 0, -1}, false);
}

void ModelSetScale(HModel model, float scale) {
    CModel* m = ModelFromHandle(model);
    // Negated like the unit-length tests, so NaN fails as well as zero and negative scales.
    if (!(scale > 0))
        AssertFailed("scale>0", __FILE__, __LINE__);
    if (!(scale < 10000.0f))
        AssertFailed("scale<10000.0f", __FILE__, __LINE__);
    m->m_scale = scale;
    m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
}

float ModelGetScale(HModel model) {
    return ModelFromHandle(model)->m_scale;
}

// Replaces the world transform with the model's placement and then its scale. With store set, the
// result also goes into slot 0 of the draw models.
void ModelApplyPlacement(CModel* m, bool store) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (m->m_flags & MODEL_FLAG_ORIENTED) {
        float rows[3][4];
        ModelPlacementRows(m, rows);
        GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, &m->m_position);
    }
    if (m->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, m->m_scale);
    if (store)
        ModelAnimateDetail::StoreTransform0(m);
}

// The step of a model and its linked children: the impostor gate, the level of detail, then a
// model at rest hands over its models and one that moves takes the full step.
void ModelAnimate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags) {
    using namespace ModelAnimateDetail;
    CModel* m = ModelFromHandle(model);
    const int32_t units = ModelUnits(seconds);
    if ((m->m_flags & MODEL_FLAG_IMPOSTOR) && m->m_impostor && ModelImpostorsEnabled()) {
        // Suppression can begin in the middle of a cross-fade, so the model's own opacity is
        // restored before it is drawn in full.
        if (ModelImpostorsSuppressed()) {
            if (m->m_opacity != m->m_effectiveOpacity)
                ModelSetEffectiveInstance(m, m->m_opacity);
        } else if (ImpostorGate(m, list, flags)) {
            return;
        }
    }
    // Comes before the rest test so that a resting model still changes level as the eye moves.
    ModelChooseDetail(m, flags);
    if (!(m->m_flags & FLAG_ANIMATE_BITS)) {
        if (list)
            Collect(m, list);
        return;
    }
    // The pose and the children work from the world transform, so it must be set before FullStep;
    // a step without a list does not pose.
    if (list)
        ModelApplyPlacement(m, true);
    FullStep(m, units, list, flags);
}

namespace ModelAnimateDetail {

// ModelViewPush accepts a stack of up to nine views, the base one included: at count 8 the test is
// 9 < 10, at count 9 it fails.
constexpr uint32_t MODEL_VIEW_ABUSE = 10;
// These bits of m_animWord hold the current level as 1, 2 or 4. Zero matches none of them, so with
// no level recorded the first choice is applied in full.
constexpr uint32_t ANIM_LEVELS = 0x7;

// Starts with one default view on first use, so reading the top is valid before any ModelSetView.
TArray<ModelView>& Views() {
    static TArray<ModelView> views = [] {
        TArray<ModelView> v;
        v.Add(ModelView{});
        return v;
    }();
    return views;
}

}  // namespace ModelAnimateDetail

// The reference points into the array, so it should not be held across a push or pop.
const ModelView& ModelGetView() {
    TArray<ModelView>& views = ModelAnimateDetail::Views();
    return views[views.Count() - 1];
}

void ModelSetView(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ) {
    TArray<ModelView>& views = ModelAnimateDetail::Views();
    ModelView& v = views[views.Count() - 1];
    v.eye = Vec3{eyeX, eyeY, eyeZ};
    const Vec3 d{-dirX, -dirY, -dirZ};
    // Looking straight up or down gives no horizontal right vector. The eye has already moved, but
    // both bases keep their previous orientation.
    if (d.x == 0 && d.y == 0)
        return;
    // The columns of facing are the horizontal right vector, the reversed view direction and their
    // cross product; upright turns about z only. For direction (0,1,0), d is (0,-1,0), right is
    // (-1,0,0) and the third column is (0,0,1).
    const float h = std::sqrt(d.y * d.y + d.x * d.x);
    const float rx = h > 0 ? d.y / h : 0, ry = h > 0 ? -d.x / h : 0;
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float sx = l > 0 ? d.x / l : 0, sy = l > 0 ? d.y / l : 0, sz = l > 0 ? d.z / l : 0;
    const float facing[3][4] = {{rx, sx, sz * ry, 0}, {ry, sy, -rx * sz, 0}, {0, sz, rx * sy - ry * sx, 0}};
    const float upright[3][4] = {{rx, -ry, 0, 0}, {ry, rx, 0, 0}, {0, 0, 1, 0}};
    memcpy(v.facing, facing, sizeof facing);
    memcpy(v.upright, upright, sizeof upright);
}

void ModelViewPush() {
    TArray<ModelView>& views = ModelAnimateDetail::Views();
    if (!(views.Count() + 1 < ModelAnimateDetail::MODEL_VIEW_ABUSE))
        AssertFailed("s_modelView.Count()<MODEL_VIEW_ABUSE", __FILE__, __LINE__);
    // Copied by value first, because adding may move the storage that a reference would point
    // into.
    const ModelView top = views[views.Count() - 1];
    views.Add(top);
}

void ModelViewPop() {
    TArray<ModelView>& views = ModelAnimateDetail::Views();
    // The base view has to stay, since the readers index Count() - 1.
    if (!(views.Count() > 1))
        AssertFailed("s_modelView.Count()", __FILE__, __LINE__);
    views.SetCount(views.Count() - 1);
}

namespace ModelAnimateDetail {

constexpr uint32_t STEP_HIDE_GEOMETRY = 0x10;
// This bit and the next record that HideBySteps did the hiding, so the submodels are shown again
// once, when the request ends, and not on every step.
constexpr uint32_t ANIM_GROUP_HIDDEN = 0x40;
constexpr uint32_t ANIM_GEOMETRY_HIDDEN = 0x80;

void ChooseLevel(CModel* m, uint32_t stepFlags);

// Needs a draw model. Stops at the model's submodel count even if the range runs further.
void ShowSubmodels(CModel* m, uint32_t first, uint32_t count, uint32_t visible) {
    for (uint32_t i = first; i < first + count && i < m->m_submodelCount; ++i)
        GrModelSetSubmodelVisible(m->m_grModel, i, visible);
}

// The second submodel group (the emitter groups) and the geometry submodels hidden while the
// step flags ask it, shown again once they no longer do.
void HideBySteps(CModel* m, uint32_t stepFlags) {
    // Stopped emitters hide the geometry as if the caller had asked; only the local copy of the
    // flags changes.
    if (m->m_flags & MODEL_FLAG_EMITTERS_STOPPED)
        stepFlags |= STEP_HIDE_GEOMETRY;
    if (!m->m_grModel)
        return;
    // Geometry submodels come first and emitter groups after them: with 3 geosets and 2 groups,
    // the geometry is 0 to 2 and the groups are 3 and 4.
    const uint32_t geosets = m->m_geom->m_geosets.Count(), groups = m->m_geom->m_emitterGroupCount;
    if (stepFlags & STEP_HIDE_GROUP) {
        ShowSubmodels(m, geosets, groups, 0);
        m->m_animWord |= ANIM_GROUP_HIDDEN;
    } else if (m->m_animWord & ANIM_GROUP_HIDDEN) {
        ShowSubmodels(m, geosets, groups, 1);
        m->m_animWord &= ~ANIM_GROUP_HIDDEN;
    }
    if (stepFlags & STEP_HIDE_GEOMETRY) {
        ShowSubmodels(m, 0, geosets, 0);
        m->m_animWord |= ANIM_GEOMETRY_HIDDEN;
    } else if (m->m_animWord & ANIM_GEOMETRY_HIDDEN) {
        ShowSubmodels(m, 0, geosets, 1);
        m->m_animWord &= ~ANIM_GEOMETRY_HIDDEN;
    }
}

}  // namespace ModelAnimateDetail

void ModelChooseDetail(CModel* m, uint32_t stepFlags) {
    using namespace ModelAnimateDetail;
    if (!(m->m_flags & MODEL_FLAG_LOADED))
        return;
    // The level goes first because changing it can make geometry submodels visible; hiding
    // afterwards lets the step flags win.
    ChooseLevel(m, stepFlags);
    HideBySteps(m, stepFlags);
}

namespace ModelAnimateDetail {

void ChooseLevel(CModel* m, uint32_t stepFlags) {
    if (stepFlags & STEP_KEEP_DETAIL)
        return;
    uint32_t level = 1;
    if (!ModelFullDetailForced() && !(m->m_flags & 0x10)) {
        const Vec3& eye = ModelGetView().eye;
        const double dx = double(m->m_position.x) - eye.x, dy = double(m->m_position.y) - eye.y,
                     dz = double(m->m_position.z) - eye.z;
        const float* c = m->m_skel->m_cylinders[0];
        // The larger of the first cylinder's height and its diameter.
        const double size = std::max(double(c[1]) - c[2], 2.0 * c[0]);
        // Squared distance over size, so larger models keep detail further away. With size 2, v is
        // 36 times the squared distance: level 1 holds to about 83.3 units, level 2 to about
        // 208.3, and level 4 lies beyond. A model without size stays at level 1.
        const double v = size > 0 ? (dx * dx + dy * dy + dz * dz) * 72.0 / size : 0;
        level = v < 250000 ? 1 : (v < 1562500 ? 2 : 4);
    }
    if ((m->m_animWord & ANIM_LEVELS) == level)
        return;
    const CModelGeometry* g = m->m_geom;
    // Submodels marked far-hidden are left out at the lowest level.
    if (m->m_grModel)
        for (uint32_t i = 0; i < g->m_geosets.Count() && i < m->m_submodelCount; ++i)
            if (g->m_geosets[i].packedFlag & 0x1)
                GrModelSetSubmodelVisible(m->m_grModel, i, level != 4);
    // Geosets are swapped only when both tables are complete. The reduced ones lie in pairs:
    // geoset 3 uses entry 6 at level 2 and entry 7 at level 4.
    if (m->m_grModel && g->m_drawGeosets.Count() == g->m_geosets.Count() &&
        g->m_lodGeosets.Count() == 2 * g->m_geosets.Count())
        for (uint32_t i = 0; i < g->m_geosets.Count(); ++i)
            GrModelSetSubmodelGeoset(
                m->m_grModel, i, level == 1 ? g->m_drawGeosets[i] : g->m_lodGeosets[2 * i + (level == 4)]);
    m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    m->m_animWord = (m->m_animWord & ~ANIM_LEVELS) | level;
}

}  // namespace ModelAnimateDetail

// Converts seconds to clock units, 100000 to the second, dropping the fraction: 0.5 gives 50000.
int32_t ModelUnits(float seconds) {
    const double units = double(seconds) * 100000.0;
    // Out-of-range values saturate, because casting them would be undefined. NaN also lands here,
    // passes neither comparison and gives 0.
    if (!(units > -2147483648.0 && units < 2147483647.0))
        return units > 0 ? INT32_MAX : (units < 0 ? INT32_MIN : 0);
    return int32_t(units);
}

int32_t ModelGetTime() {
    return ModelAnimateDetail::s_modelTime;
}

int32_t ModelFreeRunningTime(int32_t length) {
    if (length <= 0)
        return 0;
    // The remainder takes the sign of the clock, which can be negative after a wrap: -250 with
    // length 1000 gives -250, then 750.
    const int32_t r = ModelAnimateDetail::s_modelTime % length;
    return r < 0 ? r + length : r;
}

void ModelResetClock() {
    ModelAnimateDetail::s_modelTime = 0;
    ModelAnimateDetail::s_modelCleanupTime = 0;
}

void ModelSetTimeForTest(int32_t time) {
    ModelAnimateDetail::s_modelTime = time;
}

int32_t ModelGetCleanupTimeForTest() {
    return ModelAnimateDetail::s_modelCleanupTime;
}

void ModelUpdate(float seconds) {
    using namespace ModelAnimateDetail;
    // Receives the time from before this update's advance.
    ModelImpostorFrame(s_modelTime);
    const int32_t units = ModelUnits(seconds);
    s_modelTime = Wrap(s_modelTime, units);
    ModelPreloadTick();
    // The accumulator is kept wide enough for one long step; it never goes below 0.
    const int64_t gathered = int64_t(s_modelCleanupTime) + (units > 0 ? units : 0);
    s_modelCleanupTime = gathered >= CLEANUP_UNITS ? 0 : int32_t(gathered);
    if (gathered >= CLEANUP_UNITS)
        ModelExpireUnused();
    ModelMtlsPurge(units);
}
