/*
 * Implements the handle-based calls on a model: linking, opacity, textures, cameras and queries on
 * its skeleton. The handle calls resolve the handle first, and some then pass to an Instance
 * function that code already holding a CModel can call directly. Links form a tree in which a
 * parent's point holds a reference to each child, and opacity travels down it to children flagged
 * to follow. Two opacities are kept, the one asked for and the effective one, which a fade can
 * hold at another value. Setters mostly store a value and raise dirty flags, leaving the work to
 * the model's next step.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelTex.h"
#include "Engine/Model/ModelTrack.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ModelApiDetail {

// Resolves the handle of a child to be linked or unlinked; a handle without a model object behind
// it fails the assertion.
CModel* LinkFromHandle(HModel model) {
    CModel* m = static_cast<CModel*>(HandleGetObject(reinterpret_cast<const HandleRec*>(model), MODEL_KEY));
    if (!m)
        AssertFailed("iLink", __FILE__, __LINE__);
    return m;
}

// Link points are rows of six words with the key first. The row found also indexes m_actionPoints;
// if a key occurs twice the first row wins, and -1 means the key is absent.
int32_t FindLinkPoint(const CModel* m, uint32_t key) {
    for (uint32_t i = 0; i < m->m_skel->m_linkPointCount; ++i)
        if (m->m_skel->m_linkPoints[i * 6] == key)
            return int32_t(i);
    return -1;
}

void SetOpacityInherited(CModel* m, uint32_t alpha);

// Reaches children on active and inactive points alike. A child that does not follow keeps its own
// opacity, and nothing below it is visited from here.
void PassOpacity(CModel* m, uint32_t alpha) {
    for (ModelActionPoint& point : m->m_actionPoints)
        if (point.children)
            for (CModel* child : *point.children)
                if (child->m_flags & MODEL_FLAG_FOLLOW_OPACITY)
                    SetOpacityInherited(child, alpha);
}

void SetOpacityInherited(CModel* m, uint32_t alpha) {
    // Recursion ends at an unloaded child or one already at this value, so the models below it are
    // not visited.
    if (!(m->m_flags & MODEL_FLAG_LOADED) || m->m_opacity == alpha)
        return;
    // Only the requested opacity changes here; the effective one catches up in the model's
    // animation step.
    m->m_opacity = alpha;
    m->m_flags |= MODEL_FLAG_COLORS_DIRTY | MODEL_FLAG_TRANSFORM_DIRTY;
    PassOpacity(m, alpha);
}

// Unlike the requested opacity, this goes on to the following children even when the value is
// unchanged here, and marks each model dirty. Callers that run every step therefore compare the
// value first.
void SetEffective(CModel* m, uint32_t alpha) {
    if (alpha != m->m_effectiveOpacity) {
        // Materials are chosen anew only when 255 is entered or left: 255 to 200 applies them
        // again, 200 to 150 does not.
        const bool switches = alpha == 255 || m->m_effectiveOpacity == 255;
        m->m_effectiveOpacity = alpha;
        if (switches && (m->m_flags & MODEL_FLAG_LOADED))
            ModelApplyMaterials(m);
    }
    m->m_flags |= MODEL_FLAG_COLORS_DIRTY | MODEL_FLAG_TRANSFORM_DIRTY;
    for (ModelActionPoint& point : m->m_actionPoints)
        if (point.children)
            for (CModel* child : *point.children)
                if (child->m_flags & MODEL_FLAG_FOLLOW_OPACITY)
                    SetEffective(child, alpha);
}

}  // namespace ModelApiDetail

void ModelLink(HModel parentHandle, uint32_t key, HModel childHandle, uint32_t linkFlags) {
    CModel* parent = ModelFromHandle(parentHandle);
    ModelLinkInstance(parent, key, ModelApiDetail::LinkFromHandle(childHandle), linkFlags);
}

// Hangs child on the parent's link point with this key. The checks that can refuse come before any
// change, so a refused link leaves both models as they were; an unknown key is refused without a
// message.
void ModelLinkInstance(CModel* parent, uint32_t key, CModel* child, uint32_t linkFlags) {
    // A model hangs on one point at a time and must be unlinked before it can move to another.
    if (child->m_flags & MODEL_FLAG_LINKED) {
        LogMsg(LOG_ERROR, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    const int32_t row = ModelApiDetail::FindLinkPoint(parent, key);
    if (row < 0)
        return;
    // A child that is to be let go at rest must have come to life first: an unloaded one would
    // never rest, so it is refused before anything is entered.
    if ((linkFlags & MODEL_LINK_UNLINK_AT_REST) && !(child->m_flags & MODEL_FLAG_LOADED)) {
        LogMsgW(LOG_ERROR, u"Model %s: invalid model file cannot be linked", child->m_skel->m_name);
        return;
    }
    ModelActionPoint& point = parent->m_actionPoints[uint32_t(row)];
    // The array is made at the first link, so a null pointer means nothing was ever linked to this
    // point.
    if (!point.children)
        point.children = new TArray<CModel*>(64);
    point.children->Add(child);
    child->m_flags |= MODEL_FLAG_LINKED;
    if (linkFlags & MODEL_LINK_UNLINK_AT_REST)
        child->m_flags |= MODEL_FLAG_UNLINK_AT_REST;
    ++parent->m_linkedChildCount;
    // The parent's reference keeps the child alive after its creator lets go; ModelUnlinkInstance
    // gives it back.
    child->m_refCount.fetch_add(1);
    if (linkFlags & MODEL_LINK_STEP_INACTIVE)
        child->m_flags |= MODEL_FLAG_STEP_INACTIVE;
    if (!(linkFlags & MODEL_LINK_OWN_OPACITY)) {
        child->m_flags |= MODEL_FLAG_FOLLOW_OPACITY;
        // Brings the child level with the parent now; later changes reach it through PassOpacity
        // because of the flag. An unloaded child is left as it is.
        ModelApiDetail::SetOpacityInherited(child, parent->m_opacity);
    }
    if (!(linkFlags & MODEL_LINK_OWN_SEQUENCE)) {
        child->m_flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
        // The child starts the parent's sequence at once, cut: its own lookup finds the row (a
        // fallback or its first row when it has no row of that id), and its own children follow.
        if (parent->m_skel->m_seqCount)
            ModelPlaySequenceInstance(child, parent->m_skel->m_sequences[parent->m_seqIndex].id,
                                      (linkFlags & MODEL_LINK_UNLINK_AT_REST) ? 6 : 2);
    }
    if (linkFlags & MODEL_LINK_PLACE_ONLY)
        child->m_flags |= MODEL_FLAG_PLACE_ONLY;
    // The child's emitters are tied to the parent's draw model, and this has to be undone before
    // the child can be let go.
    if (parent->m_grModel && (parent->m_flags & MODEL_FLAG_LOADED))
        ModelBindEmitters(child, parent->m_grModel, parent->m_geom->m_geosets.Count());
    // Without this a parent at rest could return early from its step and never reach the new
    // child.
    parent->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    if (parent->m_flags & MODEL_CREATE_FULL_DETAIL)
        child->m_flags |= MODEL_CREATE_FULL_DETAIL;
}

void ModelUnlink(HModel parentHandle, uint32_t key, HModel childHandle) {
    CModel* parent = ModelFromHandle(parentHandle);
    ModelUnlinkInstance(parent, key, ModelApiDetail::LinkFromHandle(childHandle));
}

// Does nothing if the child is not linked, the key is unknown or the child hangs on another point.
// The child may be deleted here, so a caller without its own reference must not use it afterwards.
void ModelUnlinkInstance(CModel* parent, uint32_t key, CModel* child) {
    if (!(child->m_flags & MODEL_FLAG_LINKED))
        return;
    const int32_t row = ModelApiDetail::FindLinkPoint(parent, key);
    if (row < 0)
        return;
    TArray<CModel*>* children = parent->m_actionPoints[uint32_t(row)].children;
    if (!children)
        return;
    for (uint32_t i = 0; i < children->Count(); ++i) {
        if ((*children)[i] != child)
            continue;
        // Unbinds with a null draw model while the child certainly still exists, since the
        // reference dropped below may be the last.
        if (parent->m_flags & MODEL_FLAG_LOADED)
            ModelBindEmitters(child, nullptr, parent->m_geom->m_geosets.Count());
        // The order of the remaining children is not kept. StepChildren therefore stays on the
        // same index after an unlink.
        children->DeleteUnordered(i);
        child->m_flags &= ~(MODEL_FLAG_LINKED | MODEL_FLAG_UNLINK_AT_REST | MODEL_FLAG_PLACE_ONLY |
                            MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_OPACITY);
        // The child's placement no longer comes from the parent, so its next step must work it out
        // again.
        child->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
        const int32_t previous = child->m_refCount.fetch_sub(1);
        ASSERT(previous);
        // A previous count of 1 means the link held the last reference.
        if (previous == 1)
            delete child;
        --parent->m_linkedChildCount;
        return;
    }
}

// Appends a position for each link point with this key, so the caller's arrays are not cleared and
// duplicate keys give several entries. An unloaded model adds nothing.
void ModelGetLinkPoints(HModel model, uint32_t key, TArray<Vec3>* positions, TArray<Vec3>* directions) {
    CModel* m = ModelFromHandle(model);
    if (!(m->m_flags & MODEL_FLAG_LOADED))
        return;
    const bool posed = m->m_flags & MODEL_FLAG_POSED;
    for (uint32_t i = 0; i < m->m_actionPoints.Count(); ++i) {
        if (m->m_skel->m_linkPoints[i * 6] != key)
            continue;
        // Before the first pose the link points hold no usable place, so the model's own position
        // stands in, and likewise its forward vector for the direction.
        positions->Add(posed ? m->m_actionPoints[i].position : m->m_position);
        if (directions)
            directions->Add(posed ? m->m_actionPoints[i].direction : m->m_forward);
    }
}

// Appends the keys in row order, duplicates included.
void ModelGetLinkKeys(HModel model, TArray<uint32_t>* keys) {
    CModel* m = ModelFromHandle(model);
    keys->ReserveAdd(m->m_skel->m_linkPointCount);
    for (uint32_t i = 0; i < m->m_skel->m_linkPointCount; ++i)
        keys->Add(m->m_skel->m_linkPoints[i * 6]);
}

uint32_t ModelGetLinkKey(HModel model) {
    return ModelFromHandle(model)->m_skel->m_value24;
}

bool ModelTakesGeometryFiles(HModel model) {
    const CModelSkeleton* s = ModelFromHandle(model)->m_skel;
    return (s->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !s->m_seqCount;
}

float ModelGetSkeletonScale(HModel model) {
    const float scale = ModelFromHandle(model)->m_skel->m_scale;
    // A skeleton scale of 0 is read as 1, so callers can multiply or divide by the result.
    return scale == 0 ? 1.0f : scale;
}

// Properties lie in one flat array as key, value, key, value. An existing key is overwritten in
// place, so each key appears once.
void ModelSetAnimationProperty(HModel model, uint32_t key, uint32_t value) {
    TArray<uint32_t>& properties = ModelFromHandle(model)->m_animProperties;
    for (uint32_t i = 0; i + 1 < properties.Count(); i += 2)
        if (properties[i] == key) {
            properties[i + 1] = value;
            return;
        }
    properties.Add(key);
    properties.Add(value);
}

uint32_t ModelGetAnimationProperty(HModel model, uint32_t key) {
    const TArray<uint32_t>& properties = ModelFromHandle(model)->m_animProperties;
    for (uint32_t i = 0; i + 1 < properties.Count(); i += 2)
        if (properties[i] == key)
            return properties[i + 1];
    // A missing key and a stored 0 look the same to the caller.
    return 0;
}

uint32_t ModelGetFocusSphere(HModel model, uint32_t kind, Vec3* centre, float* radius) {
    CModel* m = ModelFromHandle(model);
    if (!radius)
        AssertFailed("radius", __FILE__, __LINE__);
    // Only kind 2 is answered. Whenever the result is 0, centre and radius are left untouched, so
    // the caller must test it before using them.
    if (kind != 2)
        return 0;
    TArray<Vec3> points;
    ModelGetLinkPoints(model, MODEL_FOCUS_LINK_KEY, &points, nullptr);
    // The sphere needs one unambiguous centre: no focus point, or several of them, means no
    // sphere.
    if (points.Count() != 1)
        return 0;
    *centre = points[0];
    *radius = m->m_skel->m_cylinders[2][0];
    return 1;
}

// Each cylinder row holds radius, top and bottom in that order; index must be 0 to 2.
void ModelGetCylinder(HModel model, uint32_t index, float* radius, float* top, float* bottom) {
    CModel* m = ModelFromHandle(model);
    ASSERT(index < 3);
    *radius = m->m_skel->m_cylinders[index][0];
    *top = m->m_skel->m_cylinders[index][1];
    *bottom = m->m_skel->m_cylinders[index][2];
}

// Evaluates the camera with this id at the model's current sequence time. The outputs get defaults
// first, because the file may fail to open and no camera may match; the defaults then stand.
void ModelGetCamera(HModel model, uint32_t id, Vec3* position, float orientation[4], float* fov) {
    CModel* m = ModelFromHandle(model);
    *position = Vec3{0, 0, 0};
    orientation[0] = -0.70710677f;
    orientation[1] = 0;
    orientation[2] = 0;
    orientation[3] = 0.70710677f;
    *fov = 1.0f;
    CModelSkeleton* s = m->m_skel;
    // Cameras are read on demand and kept on the skeleton, not on the model.
    if (!s->m_camerasRead) {
        HFile file = ModelOpenFile(s->m_name, FILE_OPEN_READ);
        if (!file) {
            // The file may have gone since the model was made: the defaults stand.
            LogMsgW(LOG_ERROR, u"Model: invalid model file '%s'", CFileDisplayName(s->m_name).Str());
            return;
        }
        uint32_t bytes = 0;
        void* data = FileReadAll(file, &bytes);
        const uint32_t type = RiffGetType(bytes, data);
        // Only types 2 and 5 are opened; anything else is reported as an invalid file.
        HRiff riff = type == 2 || type == 5 ? RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data) : nullptr;
        if (riff) {
            const uint32_t err = ModelReadCameras(s, riff);
            if (err)
                LogMsgW(LOG_ERROR, u"Model: load failed on '%s' (%u)", CFileDisplayName(s->m_name).Str(),
                        err);
            RiffClose(riff);
        } else {
            LogMsgW(LOG_ERROR, u"Model: invalid model file '%s'", CFileDisplayName(s->m_name).Str());
        }
        // The riff was opened to leave the data alone, so the data is freed here, after the riff
        // is closed and before the file is.
        if (data)
            FileFreeData(file, data);
        HandleClose(file);
    }
    // Each track with keys replaces its default, evaluated at the current sequence's time; a later
    // camera of the same id overwrites an earlier one.
    for (const ModelCamera& camera : s->m_cameras) {
        if (camera.id != id)
            continue;
        // Starts from the camera's fixed position, orientation and field of view, which remain in
        // use for tracks without keys.
        float values[3][4] = {
            {camera.position[0], camera.position[1], camera.position[2]},
            {camera.orientation[0], camera.orientation[1], camera.orientation[2], camera.orientation[3]},
            {camera.fov}};
        // Floats per key in each track, which turn a key index into an offset: key 2 of the
        // orientation track starts at float 8.
        static constexpr uint32_t s_floats[3] = {3, 4, 1};
        for (uint32_t t = 0; t < 3; ++t) {
            const uint32_t count = camera.times[t].Count();
            if (!count)
                continue;
            const ModelKeyPair pair = ModelTrackLookup(camera.times[t].Ptr(), count, m->m_seqTime);
            const float* a = camera.values[t].Ptr() + size_t(pair.lo) * s_floats[t];
            const float* b = camera.values[t].Ptr() + size_t(pair.hi) * s_floats[t];
            // Orientation is blended and normalised again, since a plain blend of two unit
            // quaternions falls short of unit length. The other tracks are blended linearly.
            if (t == 1)
                ModelTrackNlerp(values[t], a, b, pair.fraction);
            else
                ModelTrackLerp(values[t], a, b, s_floats[t], pair.fraction);
        }
        *position = Vec3{values[0][0], values[0][1], values[0][2]};
        for (int k = 0; k < 4; ++k)
            orientation[k] = values[1][k];
        *fov = values[2][0];
    }
}

void ModelGetFileName(HModel model, uint32_t capacity, char16_t* out) {
    CModel* m = ModelFromHandle(model);
    if (!out)
        AssertFailed("filename", __FILE__, __LINE__);
    StrCopy(out, m->m_skel->m_name, capacity);
}

// Appends the archive file ids of the sounds that belong to an event. The rows must be sorted by
// their third word, the event id, for the search below to work.
void ModelGetEventFiles(HModel model, uint32_t eventId, TArray<uint32_t>* files) {
    CModel* m = ModelFromHandle(model);
    if (!files)
        AssertFailed("files", __FILE__, __LINE__);
    const CModelSkeleton* s = m->m_skel;
    // The sound data opens with 22 bytes per sound event, and the 12-byte rows follow. With 2
    // events the rows start at byte 44, so 80 bytes in all leave (80 - 44) / 12 = 3 rows. Data
    // shorter than the first part yields nothing.
    const uint64_t rowsStart = uint64_t(s->m_soundEventCount) * 22;
    if (s->m_sounds.Count() < rowsStart)
        return;
    const uint8_t* rows = s->m_sounds.Ptr() + rowsStart;
    const uint32_t count = uint32_t((s->m_sounds.Count() - rowsStart) / 12);
    // Copies the word out because a row need not be aligned: one event puts the rows at byte 22.
    auto word = [&](uint32_t row, uint32_t k) {
        uint32_t v;
        memcpy(&v, rows + size_t(row) * 12 + 4 * k, 4);
        return v;
    };
    uint32_t lo = 0, hi = count;
    // Finds the first row whose id is not below eventId, so the loop after it can walk the whole
    // run of equal ids. With no match it ends at once.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (word(mid, 2) < eventId)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t row = lo; row < count && word(row, 2) == eventId; ++row) {
        // A file index past the skeleton's sound files names nothing: the row is skipped.
        const uint32_t index = word(row, 0);
        if (index < s->m_soundPaths.count)
            files->Add(ExtractArchiveFileId(s->m_soundPaths.Get(index)));
    }
}

uint32_t ModelGetGeometryFlags(HModel model) {
    return ModelFromHandle(model)->m_geom->m_classFlags;
}

uint32_t ModelGetSkeletonFlags(HModel model) {
    return ModelFromHandle(model)->m_skel->m_classFlags;
}

uint32_t ModelIsLoaded(HModel model) {
    return (ModelFromHandle(model)->m_flags & MODEL_FLAG_LOADED) ? 1 : 0;
}

uint32_t ModelIsPosed(HModel model) {
    return (ModelFromHandle(model)->m_flags & MODEL_FLAG_POSED) ? 1 : 0;
}

// Only the low 8 bits count, so 256 becomes 0. An unloaded model ignores the call, and repeating
// the current value returns before any child is visited.
void ModelSetOpacity(HModel model, uint32_t alpha) {
    CModel* m = ModelFromHandle(model);
    alpha &= 0xFF;
    if (!(m->m_flags & MODEL_FLAG_LOADED) || m->m_opacity == alpha)
        return;
    m->m_opacity = alpha;
    m->m_flags |= MODEL_FLAG_COLORS_DIRTY | MODEL_FLAG_TRANSFORM_DIRTY;
    ModelApiDetail::PassOpacity(m, alpha);
}

void ModelSetEffectiveOpacity(HModel model, uint32_t alpha) {
    ModelApiDetail::SetEffective(ModelFromHandle(model), alpha & 0xFF);
}

void ModelSetEffectiveInstance(CModel* m, uint32_t alpha) {
    ModelApiDetail::SetEffective(m, alpha & 0xFF);
}

void ModelSetRenderGroup(HModel model, uint32_t group) {
    CModel* m = ModelFromHandle(model);
    if (m->m_grModel)
        GrModelSetRenderGroup(m->m_grModel, group);
    if (m->m_grEffectModel)
        GrModelSetRenderGroup(m->m_grEffectModel, group);
}

void ModelSetImpostorDistance(HModel model, float distance) {
    CModel* m = ModelFromHandle(model);
    if (!(m->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTORS) || !(m->m_flags & MODEL_FLAG_LOADED))
        return;
    // Zero asks for the skeleton's own distance.
    if (distance == 0)
        distance = m->m_skel->m_impostorDistance;
    // A squared distance that keeps its sign: 50 is stored as 2500 and -30 as -900.
    m->m_impostorDistance = distance * std::fabs(distance);
    // An infinite distance turns the impostor off; any other value turns it on, provided the model
    // has one.
    if (distance >= std::numeric_limits<float>::infinity()) {
        m->m_flags &= ~MODEL_FLAG_IMPOSTOR;
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    } else if (m->m_impostor) {
        m->m_flags |= MODEL_FLAG_IMPOSTOR;
    }
}

void ModelSetMaterialParam(HModel model, uint32_t slot, const float value[4]) {
    CModel* m = ModelFromHandle(model);
    if (slot >= 4)
        AssertFailed("No valid case for switch variable 'param'", __FILE__, __LINE__);
    // Stored even for an unloaded model, so the value is not lost; only the follow-up work below
    // needs a loaded one.
    for (int k = 0; k < 4; ++k)
        m->m_materialParams[slot][k] = value[k];
    if (!(m->m_flags & MODEL_FLAG_LOADED))
        return;
    if (slot == 0 && (m->m_flags & MODEL_FLAG_TEXTURE_MODE_2))
        ModelApplyTintColor(m);
    if (slot == 3)
        m->m_flags |= MODEL_FLAG_COLORS_DIRTY;
}

namespace ModelApiDetail {

// Takes a further reference to the texture, so the holder of the result closes it independently;
// null stays null.
HGrTexture Duplicate(HGrTexture texture) {
    return texture ? reinterpret_cast<HGrTexture>(HandleDuplicate(reinterpret_cast<HandleRec*>(texture)))
                   : nullptr;
}

void CheckBlitId(uint32_t blitId) {
    if (!(blitId < MODEL_BLIT_TEXTURES))
        AssertFailed("blitTexId < MODEL_NUM_TEX_BLITIDS", __FILE__, __LINE__);
}

}  // namespace ModelApiDetail

// Either output may be null if it is not wanted. A texture returned is a duplicated handle that
// the caller must close.
void ModelGetTexture(HModel model, uint32_t blitId, HGrTexture* instance, HGrTexture* geometry) {
    CModel* m = ModelFromHandle(model);
    ModelApiDetail::CheckBlitId(blitId);
    if (instance)
        *instance = ModelApiDetail::Duplicate(m->m_blitTextures[blitId]);
    if (geometry)
        *geometry = ModelApiDetail::Duplicate(m->m_geom->m_blitTextures[blitId]);
}

// Replaces one of the model's own textures. The model keeps its own duplicate, so the caller still
// owns the handle passed in.
void ModelSetTexture(HModel model, uint32_t blitId, HGrTexture texture) {
    CModel* m = ModelFromHandle(model);
    ModelApiDetail::CheckBlitId(blitId);
    // Must be read before the materials are released, because it decides whether they are built
    // again afterwards. A model that had none yet only stores the texture.
    const bool built = m->m_iOpaqueMtls;
    ModelInstanceReleaseMaterials(m);
    HandleCloseSafe(reinterpret_cast<HandleRec*>(m->m_blitTextures[blitId]));
    m->m_blitTextures[blitId] = ModelApiDetail::Duplicate(texture);
    if (!built)
        return;
    ModelInstanceBuildMaterials(m, false);
    ModelApplyMaterials(m);
}

// Copies the geometry's source image back into the model's texture. The handle stays the same, so
// the materials need no rebuild; if either side is missing nothing happens.
void ModelResetBlitTexture(HModel model, uint32_t blitId) {
    CModel* m = ModelFromHandle(model);
    ModelApiDetail::CheckBlitId(blitId);
    if (m->m_blitTextures[blitId] && m->m_geom->m_blitSources[blitId])
        GrTextureCopy(m->m_blitTextures[blitId], GrPoint{0, 0}, m->m_geom->m_blitSources[blitId], 0);
}
