/*
 * Builds, rebuilds and destroys model instances, each joining reference-counted geometry and
 * skeleton data to a graphics model, lights, sounds and linked children of its own. Creation runs
 * through Construct, which takes the data references and registers any impostor, then Finish,
 * which calls Build and wraps the object in a handle. ModelSetGeometryFiles strips a living
 * instance, combines new part files and runs Build again, so whatever Build appends to must be
 * cleared first. Sound calls go through one replaceable table. A shared count of living instances
 * decides when unused model data is destroyed.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelCombine.h"
#include "Engine/Model/ModelImpostor.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelTex.h"

#include <cmath>
#include <limits>

namespace ModelInstDetail {

// Raised in Construct and lowered at the end of ~CModel; reaching zero there triggers
// ModelDestroyUnused.
uint32_t s_liveInstances;
// Nonzero keeps unused model data loaded even after the last instance is gone.
uint32_t s_keepUnused;

void CloseGr(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

}  // namespace ModelInstDetail

// The geosets are stored on the geometry, so instances sharing it build them once; a filled list
// means the work is done. Both lists follow mesh order: mesh i has its full level at
// m_drawGeosets[i] and its reduced levels at m_lodGeosets[2 * i] and [2 * i + 1].
void ModelMakeDrawGeosets(CModelGeometry* g) {
    if (g->m_drawGeosets.Count())
        return;
    for (ModelGeoset& s : g->m_geosets) {
        HGrGeoset set = GrGeosetCreateGroups(s.vertexCount, s.grFvf, s.vertices.Ptr(), s.indexCount[0],
                                             s.indices[0].Ptr(), s.groupSizes.Count(), s.groupSizes.Ptr(),
                                             s.transforms.Count(), s.transforms.Ptr(), 0);
        g->m_drawGeosets.Add(set);
        // The reduced levels share the mesh's vertices; a level as long as the one above is that
        // level's geoset again.
        HGrGeoset above = set;
        for (uint32_t level = 1; level < 3; ++level) {
            HGrGeoset reduced;
            // With index counts 300, 300, 120, level 1 is a second handle to the full geoset and
            // level 2 is a new one of 120 indexes. The duplicate gives each list entry a handle of
            // its own.
            if (s.indexCount[level] == s.indexCount[level - 1])
                reduced = reinterpret_cast<HGrGeoset>(HandleDuplicate(reinterpret_cast<HandleRec*>(above)));
            else
                reduced = GrGeosetCreateShared(set, s.indexCount[level], s.indices[level].Ptr(), 0);
            g->m_lodGeosets.Add(reduced);
            // The next level compares its count with this one, so it must also duplicate this one,
            // not the full geoset.
            above = reduced;
        }
    }
}

namespace ModelInstDetail {

HSound RealPlay3d(const char16_t* name, uint32_t flags, const SndVec3& position, float distance) {
    return SndPlay3d(name, flags, position, distance);
}
void RealSetParam(HSound sound, uint32_t key, int32_t value) {
    SndScriptSetParam(sound, key, value);
}
void RealClose(HSound sound) {
    SndCloseHandle(sound);
}
uint32_t RealSetPosition(HSound sound, const SndVec3& position) {
    return SndSetPosition(sound, position);
}
const ModelSoundProcs s_realSound = {RealPlay3d, RealSetParam, RealClose, RealSetPosition};
// The table in use. It is read at each call, so a sound started through one table is closed
// through whichever is installed by then.
ModelSoundProcs s_sound = s_realSound;

// Sounds of sequence indexes at or past the sequence count belong to no sequence: they play for
// the instance's whole life from where it stands.
void StartAmbientSounds(CModel* m) {
    const CModelSkeleton* s = m->m_skel;
    const uint8_t* indexes = s->m_sounds.Ptr();
    // The block holds one 4-byte sequence index per event, then one 18-byte row per event. With 3
    // events the rows start at byte 12 and the row of event 2 at byte 48. Such rows do not keep
    // their fields aligned, hence the memcpy reads.
    const uint8_t* rows = indexes + size_t(s->m_soundEventCount) * 4;
    for (uint32_t i = 0; i < s->m_soundEventCount; ++i) {
        uint32_t sequence, path;
        memcpy(&sequence, indexes + size_t(i) * 4, 4);
        const uint8_t* row = rows + size_t(i) * 18;
        memcpy(&path, row + 4, 4);
        // A path past the list names no file: the sound is skipped.
        if (sequence < s->m_seqCount || path >= s->m_soundPaths.count)
            continue;
        float parameter;
        int16_t offset[3];
        memcpy(&parameter, row + 8, 4);
        memcpy(offset, row + 12, 6);
        TArray<char16_t> file;
        ModelResolvePath(s->m_name, s->m_soundPaths.Get(path), &file);
        const Vec3 local{float(offset[0]), float(offset[1]), float(offset[2])};
        const Vec3 world = ModelPlaceOffset(m, local);
        HSound sound = ModelSoundPlay(m, file.Ptr(), 0x811, SndVec3{world.x, world.y, world.z}, parameter);
        // The offset is kept in the model's own space, not as the world position, so the sound can
        // be placed again after the model moves.
        m->m_ambientSounds.Add(ModelSound{sound, local});
        m->m_flags |= MODEL_FLAG_AMBIENT_SOUNDS;
    }
}

// Models that spawn models of their own nest: a file that names itself would never end.
constexpr uint32_t MAX_SPAWN_DEPTH = 8;
// Depth of ModelSpawnLinked calls in progress. Creating a model can spawn another through Finish
// and FireLastingSpawn, so calls nest; those entered at depths 0 to 7 create a model and one
// entered at 8 is refused.
uint32_t s_spawnDepth;

// An event at the end of time belongs to the model from the start: its model is made now and
// stays linked for the instance's life.
void FireLastingSpawn(CModel* m) {
    const CModelSkeleton* s = m->m_skel;
    if (!s->m_spawnCount)
        return;
    // Only the last event is examined. The block holds all the times, then 8-byte pairs whose
    // second word is the path index: with 3 events the last time is at byte 8 and its path index
    // at 12 + 16 + 4 = 32.
    const uint32_t last = s->m_spawnCount - 1;
    uint32_t time, name;
    memcpy(&time, s->m_paired.Ptr() + size_t(last) * 4, 4);
    memcpy(&name, s->m_paired.Ptr() + size_t(s->m_spawnCount) * 4 + size_t(last) * 8 + 4, 4);
    if (time != 0x7FFFFFFF || name >= s->m_spawnPaths.count)
        return;
    ModelSpawnLinked(m, s->m_spawnPaths.Get(name), 0);
}

// Gives the instance something to draw when there is nothing usable to build. Clearing the loaded
// flag also makes Finish skip the lasting spawn.
void Placeholder(CModel* m) {
    m->m_flags &= ~MODEL_FLAG_LOADED;
    HGrMaterial white = GrMaterialCreateColor(0xFFFFFFFF);
    m->m_grModel = GrModelCreateCylinder(Vec3{0, 0, 0}, 36.0f, GrRange{-72.0f, 0.0f}, 4, white);
    CloseGr(white);
}

// The identity the geometry reserves past the skeleton's own texture transforms, then the
// projection of clip space onto texture space.
void ReserveTextureTransforms(CModel* m) {
    // The slots are packed, so the projection's place depends on the identity. With 3 skeleton
    // transforms and both flags set, the identity takes slot 3 and the projection slot 4; with the
    // projection alone, it takes slot 3.
    uint32_t index = m->m_skel->m_texTransformCount;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    if (m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(m->m_grModel, index++);
    }
    if (m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        // Halving and shifting by a half turns the clip range -1 to 1 into 0 to 1, with y flipped:
        // clip (-1, 1) lands on texture (0, 0) and clip (1, -1) on (1, 1).
        const Vec3 offset{0.5f, 0.5f, 0}, scale{0.5f, -0.5f, 1.0f};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        GrModelSetTextureTransform(m->m_grModel, index);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Parts on the default transform never move with a bone: they hang at the model's origin.
void SetStaticTransform(CModel* m) {
    // The push and the matching pop leave the caller's world transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m->m_grModel, MODEL_DEFAULT_TRANSFORM);
    GrModelSetTransform(m->m_grModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Reads 28-byte records: a kind byte, three colour bytes, then intensity and the near and far
// range as floats. No record is skipped, so light i in m_lights belongs to record i.
void MakeLights(CModel* m) {
    const CModelGeometry* g = m->m_geom;
    for (uint32_t i = 0; i < g->m_lightCount; ++i) {
        const uint8_t* r = g->m_lights.Ptr() + size_t(i) * 28;
        float intensity, nearRange, farRange;
        memcpy(&intensity, r + 4, 4);
        memcpy(&nearRange, r + 8, 4);
        memcpy(&farRange, r + 12, 4);
        HGrLight light = GrLightCreate(ModelLightType(r[0]), GrLightColor{r[1], r[2], r[3]}, intensity);
        // A directional light has no range; the graphics core refuses one.
        if (farRange != 0 && ModelLightType(r[0]) == GR_LIGHT_OMNI)
            GrLightSetRange(light, nearRange, farRange);
        m->m_lights.Add(light);
    }
}

// Expects no graphics model and leaves one behind on each path, real or placeholder. A placeholder
// returns early and so gets no tag, lights or ambient sounds.
void Build(CModel* m) {
    ASSERT(!m->m_grModel);
    CModelGeometry* g = m->m_geom;
    CModelSkeleton* s = m->m_skel;
    if (!g->HasParts() || !s->m_seqCount) {
        Placeholder(m);
        return;
    }
    TArray<HGrGeoset> submodels;
    TArray<uint32_t> mtlIndexes;
    ModelMakeDrawGeosets(g);
    for (uint32_t i = 0; i < g->m_geosets.Count(); ++i) {
        submodels.Add(g->m_drawGeosets[i]);
        mtlIndexes.Add(g->m_geosets[i].material);
    }
    // Both lists go in by pointer and must stay the same length, since each submodel's material is
    // looked up by its position. The submodel count is therefore taken from the list after this
    // call, not from the mesh count.
    if (!ModelBuildEffects(m, &submodels, &mtlIndexes)) {
        Placeholder(m);
        return;
    }
    m->m_flags |= MODEL_FLAG_LOADED;
    // Anything here that changes over time, such as lights, cloth, streaks or texture transforms,
    // marks the instance for animation; a model with none of it can stay still.
    if (((s->m_skeletonFlags | g->m_geometryFlags) & 0x2) || g->m_lightCount || g->m_lightAnimCount ||
        g->m_clothCount || g->m_streakCount || s->m_texTransformCount)
        m->m_flags |= MODEL_FLAG_ANIMATE;
    if (g->m_binaryMtls.Count())
        m->m_flags |= MODEL_FLAG_ANIMATE | MODEL_FLAG_BINARY_MATERIALS;
    if (s->m_keyTableCounts[MODEL_KEYS_COLOR])
        m->m_flags |= MODEL_FLAG_ANIMATE | MODEL_FLAG_COLOR_TRACKS;
    ModelInstanceBuildMaterials(m, true);
    TArray<HGrMaterial> materials;
    TArray<GrColor> colors;
    m->m_color = ModelSubmodelColor(m);
    const TArray<HGrMaterial>& mtls = m->m_iOpaqueMtls->mtls;
    for (uint32_t index : mtlIndexes) {
        if (index >= mtls.Count())
            AssertFailed("mtlIndex < mtlCount", __FILE__, __LINE__);
        materials.Add(mtls[index]);
        colors.Add(m->m_color);
    }
    m->m_submodelCount = submodels.Count();
    m->m_grModel = GrModelCreate(m->m_submodelCount, submodels.Ptr(), materials.Ptr(), nullptr, colors.Ptr());
    m->m_animWord |= 0x1;
    if (m->m_flags & MODEL_CREATE_MATERIALS_READY)
        m->m_animWord |= 0x20;
    const FileId fileId = ExtractArchiveFileId(s->m_name);
    // The top four bits tell named geometry from unnamed: file id 0x1234 gives 0xF0001234 with a
    // geometry name and 0xE0001234 without.
    m->m_tag = fileId | (g->m_name[0] ? 0xF0000000u : 0xE0000000u);
    GrModelSetTag(m->m_grModel, m->m_tag);
    ModelApplyGlowConstants(m);
    ReserveTextureTransforms(m);
    if (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM)
        SetStaticTransform(m);
    MakeLights(m);
    if (!(m->m_flags & MODEL_CREATE_NO_AMBIENT_SOUNDS))
        StartAmbientSounds(m);
    for (ModelActionPoint& point : m->m_actionPoints)
        if (point.children)
            for (CModel* child : *point.children)
                ModelBindEmitters(child, m->m_grModel, g->m_geosets.Count());
}

// Makes one point per skeleton link point, in the same order. A link point takes six entries, the
// first being the key by which ModelSetGeometryFiles finds the point again. The infinite
// coordinates cannot be mistaken for a real position.
void MakeActionPoints(CModel* m) {
    const float inf = std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < m->m_skel->m_linkPointCount; ++i)
        m->m_actionPoints.Add(
            ModelActionPoint{{inf, inf, inf}, {0, 0, 0}, 1, m->m_skel->m_linkPoints[i * 6], nullptr});
}

// Takes its own reference on the geometry and the skeleton, which ~CModel gives back. Nothing is
// drawable until Finish has run Build.
CModel* Construct(CModelGeometry* g, CModelSkeleton* s, uint32_t flags, const Vec3& position) {
    CModel* m = new CModel;
    m->m_position = position;
    m->m_flags = flags | 0x4020000;
    ++s_liveInstances;
    m->m_geom = g;
    m->m_skel = s;
    ModelDataAddRef(g);
    ModelDataAddRef(s);
    MakeActionPoints(m);
    // Time starts at the first sequence's start, which need not be 0; a skeleton without sequences
    // has no entry to read.
    if (s->m_seqCount)
        m->m_seqTime = s->m_sequences[0].start;
    if (!(flags & MODEL_CREATE_NO_IMPOSTOR) && (s->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTORS)) {
        m->m_impostor = ModelImpostorRegister(g, s, position, m->m_forward, m->m_up, MODEL_IMPOSTOR_ANGLES,
                                              flags & MODEL_CREATE_IMPOSTOR_FLAG);
        m->m_flags |= MODEL_FLAG_IMPOSTOR;
        // Kept squared so it compares with squared distances without a root: a distance of 10 is
        // stored as 100. Models without an impostor get infinity, which no finite distance
        // exceeds.
        m->m_impostorDistance = s->m_impostorDistance * s->m_impostorDistance;
    } else
        m->m_impostorDistance = std::numeric_limits<float>::infinity();
    return m;
}

// The instance holds duplicates of the textures and closes those in its destructor, so the
// caller's handles remain the caller's. Null entries leave their slot untouched.
HModel Finish(CModel* m, const HGrTexture* textures) {
    if (textures)
        for (uint32_t i = 0; i < MODEL_BLIT_TEXTURES; ++i)
            if (textures[i])
                m->m_blitTextures[i] =
                    reinterpret_cast<HGrTexture>(HandleDuplicate(reinterpret_cast<HandleRec*>(textures[i])));
    Build(m);
    HModel handle = reinterpret_cast<HModel>(HandleCreate(m, "HModel", MODEL_KEY, nullptr, nullptr));
    // A placeholder spawns nothing. The spawn comes after Build because the child is linked to a
    // finished parent.
    if (m->m_flags & MODEL_FLAG_LOADED)
        FireLastingSpawn(m);
    return handle;
}

}  // namespace ModelInstDetail

// Packs opacity into the top byte and the fourth material parameter row below it as red, green,
// blue. Values are truncated: opacity 255 with 1.0, 0.5, 0 gives 0xFFFF7F00, as 127.5 becomes 127.
// The mask keeps a channel from spilling into its neighbour.
GrColor ModelSubmodelColor(const CModel* m) {
    const auto channel = [&](int i) { return uint32_t(m->m_materialParams[3][i] * 255.0f) & 0xFF; };
    return GrColor(m->m_effectiveOpacity << 24 | channel(0) << 16 | channel(1) << 8 | channel(2));
}

// Kind 0 is a light placed at a position; every other kind shines from a direction, as the pose
// hands it one.
uint32_t ModelLightType(uint32_t kind) {
    return kind ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
}

// Kinds 0 to 2 keep their number while 3 and 4 change places; a kind past the table, such as 7,
// gets 4.
uint32_t ModelEmitterShape(uint32_t kind) {
    static constexpr uint32_t s_shapes[5] = {0, 1, 2, 4, 3};
    return kind < 5 ? s_shapes[kind] : 4;
}

CModel* ModelFromHandle(HModel model) {
    CModel* m = static_cast<CModel*>(HandleGetObject(reinterpret_cast<const HandleRec*>(model), MODEL_KEY));
    if (!m)
        AssertFailed("iModel", __FILE__, __LINE__);
    return m;
}

// What was built from the geometry and skeleton is let go first, while both are still referenced;
// their own references go near the end.
CModel::~CModel() {
    using ModelInstDetail::CloseGr;
    ModelImpostorRelease(m_impostor);
    ModelInstanceReleaseMaterials(this);
    for (HGrLight light : m_lights)
        CloseGr(light);
    for (const TArray<ModelSound>* list : {&m_ambientSounds, &m_eventSounds})
        for (const ModelSound& sound : *list)
            ModelSoundClose(sound.sound);
    ModelCloseEffects(this);
    for (HGrTexture texture : m_blitTextures)
        CloseGr(texture);
    for (ModelActionPoint& point : m_actionPoints) {
        if (!point.children)
            continue;
        for (CModel* child : *point.children) {
            child->m_flags &= ~MODEL_FLAG_LINKED;
            // fetch_sub returns the count before the drop, so 1 means the parent was the last
            // holder. A child still held elsewhere lives on, no longer marked as linked.
            if (child->m_refCount.fetch_sub(1) == 1)
                delete child;
        }
        delete point.children;
    }
    CloseGr(m_grModel);
    CloseGr(m_grEffectModel);
    ModelDataRelease(m_geom, false);
    ModelDataRelease(m_skel, false);
    // Children deleted above have already lowered the count, but this instance was still in it, so
    // zero cannot come before the parent's own data is released.
    if (!--ModelInstDetail::s_liveInstances && !ModelInstDetail::s_keepUnused)
        ModelDestroyUnused();
}

HModel ModelCreate(const char16_t* fileName, const Vec3& position, uint32_t flags,
                   const HGrTexture* textures) {
    if (!fileName)
        AssertFailed("fileName", __FILE__, __LINE__);
    CModelGeometry* g = nullptr;
    CModelSkeleton* s = nullptr;
    HFile file = nullptr;
    ModelLoadFile(fileName, &g, &s, &file);
    CModel* m = ModelInstDetail::Construct(g, s, flags, position);
    HModel handle = ModelInstDetail::Finish(m, textures);
    HandleCloseSafe(reinterpret_cast<HandleRec*>(file));
    return handle;
}

// Construct takes its own references, so the caller keeps any it holds on the two objects.
HModel ModelCreateFromData(CModelGeometry* geometry, CModelSkeleton* skeleton, uint32_t flags,
                           const Vec3& position) {
    CModel* m = ModelInstDetail::Construct(geometry, skeleton, flags, position);
    return ModelInstDetail::Finish(m, nullptr);
}

HModel ModelCreateFromSkeleton(const char16_t* skeletonFileName, const Vec3& position, uint32_t flags,
                               const HGrTexture* textures) {
    if (!skeletonFileName)
        AssertFailed("skelFileName", __FILE__, __LINE__);
    CModelSkeleton* s = nullptr;
    ModelLoadFile(skeletonFileName, nullptr, &s, nullptr);
    // A composite's skeleton and geometry are its own: combining the part files changes them.
    s = ModelDeriveSkeleton(s);
    CModelGeometry* g = new CModelGeometry;
    g->m_kind = MODEL_KIND_GEOMETRY;
    // Tells ModelSetGeometryFiles that it may empty this geometry in place, because no other
    // instance shares it.
    g->m_private = true;
    CModel* m = ModelInstDetail::Construct(g, s, flags | MODEL_CREATE_NO_IMPOSTOR, position);
    return ModelInstDetail::Finish(m, textures);
}

// Works in strict order: release what was built from the old parts, empty or replace the geometry,
// load and combine the new parts, build, then put the children back. The handle and the CModel
// stay the same throughout.
void ModelSetGeometryFiles(HModel model, uint32_t count, const char16_t* const* names, uint32_t* out) {
    CModel* m = ModelFromHandle(model);
    if (!count)
        AssertFailed("geomCount", __FILE__, __LINE__);
    if (!names)
        AssertFailed("geomFileNames", __FILE__, __LINE__);
    CModelSkeleton* s = m->m_skel;
    ASSERT((s->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !s->m_seqCount);
    using ModelInstDetail::CloseGr;
    ModelInstanceReleaseMaterials(m);
    for (HGrLight light : m->m_lights)
        CloseGr(light);
    // Build appends to this list, so closed handles left in it would be closed a second time
    // later.
    m->m_lights.Clear();
    ModelCloseEffects(m);
    for (const ModelSound& sound : m->m_ambientSounds)
        if (sound.sound)
            ModelInstDetail::s_sound.close(sound.sound);
    m->m_ambientSounds.Clear();
    CloseGr(m->m_grModel);
    // Build asserts that there is no graphics model.
    m->m_grModel = nullptr;
    // Moved aside so that the linked children survive the rebuild; they are matched to the new
    // points at the end.
    TArray<ModelActionPoint> old = std::move(m->m_actionPoints);
    m->m_actionPoints = TArray<ModelActionPoint>();

    // Combining parts alters the derived skeleton, so it is restored from its parent before new
    // parts are merged into it.
    if (s->m_parent)
        ModelRederiveSkeleton(s);
    if (m->m_geom->m_private) {
        m->m_geom->Empty();
    } else {
        // A model made from one file gets a geometry of its own for its parts.
        ModelDataRelease(m->m_geom, false);
        m->m_geom = new CModelGeometry;
        m->m_geom->m_kind = MODEL_KIND_GEOMETRY;
        m->m_geom->m_private = true;
        ModelDataAddRef(m->m_geom);
    }
    // The mask clears bits 1, 2 and 28 to 30 and keeps the rest; bit 0 is then set. Bit 4
    // survives, so the test below sees its earlier value.
    m->m_animWord = (m->m_animWord & 0x8FFFFFF9) | 1;
    if (m->m_animWord & 0x10)
        m->m_flags &= ~MODEL_CREATE_MATERIALS_READY;
    TArray<CModelGeometry*> parts;
    // Stays true only if the skeleton has sequences and each file has parts. One empty file is
    // enough to skip the combining, which leaves the geometry empty and out unwritten here.
    bool drawable = s->m_seqCount != 0;
    for (uint32_t i = 0; i < count; ++i) {
        CModelGeometry* part = nullptr;
        ModelLoadFile(names[i], &part, nullptr, nullptr);
        // Held while the combining reads the part, and given back in the loop that follows it.
        ModelDataAddRef(part);
        parts.Add(part);
        drawable = drawable && part->HasParts();
    }
    if (drawable) {
        uint32_t blitPresence[MODEL_BLIT_TEXTURES];
        for (uint32_t i = 0; i < MODEL_BLIT_TEXTURES; ++i)
            blitPresence[i] = m->m_blitTextures[i] != nullptr;
        ModelCombineGeometry(m->m_geom, count, parts.Ptr(), s, blitPresence, out);
    }
    if (m->m_flags & MODEL_CREATE_RECOMBINED)
        m->m_geom->m_geometryFlags |= 0x10;
    for (CModelGeometry* part : parts)
        ModelDataRelease(part, false);
    ModelInstDetail::Build(m);
    // This belongs to the graphics model, which Build has just replaced, so it has to be set again
    // after each rebuild.
    GrModelSetRenderGroup(m->m_grModel, 1);
    // The effect model shows the old geometry: it is made afresh for the new one.
    if (m->m_effectModelType)
        ModelMakeEffectModel(m, m->m_effectModelType);

    // Children stay at the points whose keys the skeleton still has; the others are let go.
    ModelInstDetail::MakeActionPoints(m);
    // Take old keys 7 and 9 and new keys 9 and 12: the point with key 9 moves to row 0, and the
    // children of key 7 are released. Key 0 matches nothing. A row that already has children is
    // passed over, so an earlier point's children are not overwritten.
    for (ModelActionPoint& point : old) {
        int32_t row = -1;
        if (point.key)
            for (uint32_t i = 0; i < m->m_actionPoints.Count() && row < 0; ++i)
                if (m->m_actionPoints[i].key == point.key && !m->m_actionPoints[i].children)
                    row = int32_t(i);
        if (row >= 0) {
            // The copy carries the children pointer, so the new row now owns that list and the old
            // entry must not delete it. Clearing placed marks the old position as out of date.
            m->m_actionPoints[uint32_t(row)] = point;
            m->m_actionPoints[uint32_t(row)].active = 1;
            m->m_actionPoints[uint32_t(row)].placed = false;
            continue;
        }
        if (!point.children)
            continue;
        for (CModel* child : *point.children) {
            child->m_flags &= ~MODEL_FLAG_LINKED;
            // Unlike in the destructor, the parent lives on, so its child count has to stay right.
            --m->m_linkedChildCount;
            if (child->m_refCount.fetch_sub(1) == 1)
                delete child;
        }
        delete point.children;
    }
    m->m_partMask = 0xFFFFFFFF;
    // The new graphics model has not been given the instance's placement yet.
    m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    if (m->m_effectiveOpacity != 255)
        m->m_flags |= MODEL_FLAG_COLORS_DIRTY;
}

void ModelSetGeometryFileIds(HModel model, uint32_t count, const uint32_t* fileIds, uint32_t* out) {
    TArray<char16_t> paths;
    // Sized once, before any pointer is taken: names points into this buffer, and growing it later
    // would leave those pointers dangling. Each path takes 3 characters, so the path of file 2
    // starts at element 6.
    paths.SetCount(count * 3);
    TArray<const char16_t*> names;
    for (uint32_t i = 0; i < count; ++i) {
        MakeArchiveFilePath(fileIds[i], paths.Ptr() + i * 3);
        names.Add(paths.Ptr() + i * 3);
    }
    ModelSetGeometryFiles(model, count, names.Ptr(), out);
}

void ModelClose(HModel model) {
    HandleClose(reinterpret_cast<HandleRec*>(model));
}

// Only stores the choice. Passing 0 destroys nothing by itself; the value is read when the last
// instance goes.
void ModelSetKeepUnused(uint32_t keep) {
    ModelInstDetail::s_keepUnused = keep;
}

// Null puts the real sound functions back. The former table is returned by value, so a caller can
// install it again later.
ModelSoundProcs ModelSetSoundProcs(const ModelSoundProcs* procs) {
    const ModelSoundProcs previous = ModelInstDetail::s_sound;
    ModelInstDetail::s_sound = procs ? *procs : ModelInstDetail::s_realSound;
    return previous;
}

HSound ModelSoundPlay(const CModel* m, const char16_t* name, uint32_t flags, const SndVec3& position,
                      float parameter) {
    HSound sound = ModelInstDetail::s_sound.play3d(name, flags, position, parameter);
    // The parameters lie flat as key, value, key, value. The bound drops a key without a value: 5
    // entries set two parameters and ignore the last.
    for (uint32_t k = 0; k + 1 < m->m_soundParams.Count(); k += 2)
        ModelInstDetail::s_sound.setParam(sound, m->m_soundParams[k], int32_t(m->m_soundParams[k + 1]));
    return sound;
}

uint32_t ModelSoundPosition(HSound sound, const SndVec3& position) {
    return ModelInstDetail::s_sound.setPosition(sound, position);
}

void ModelSoundSetParam(HSound sound, uint32_t param, int32_t value) {
    ModelInstDetail::s_sound.setParam(sound, param, value);
}

// The sound lists store whatever the play call returned, so a null handle can turn up here.
void ModelSoundClose(HSound sound) {
    if (sound)
        ModelInstDetail::s_sound.close(sound);
}

void ModelSpawnLinked(CModel* m, const char16_t* path, uint32_t linkFlags) {
    using ModelInstDetail::s_spawnDepth;
    if (s_spawnDepth >= ModelInstDetail::MAX_SPAWN_DEPTH) {
        LogMsgW(LOG_ERROR, u"Model: '%s' spawns models %u deep", CFileDisplayName(m->m_skel->m_name).Str(),
                s_spawnDepth);
        return;
    }
    TArray<char16_t> file;
    ModelResolvePath(m->m_skel->m_name, path, &file);
    // Raised only around the creation, because that is where the child's own lasting spawn calls
    // back into this function.
    ++s_spawnDepth;
    HModel child = ModelCreate(file.Ptr(), Vec3{0, 0, 0});
    --s_spawnDepth;
    CModel* c = ModelFromHandle(child);
    // The child's skeleton names the key of the parent's point it hangs from. With 0 it is not
    // linked, and the close below gives up the only handle this function has to it.
    if (c->m_skel->m_value24)
        ModelLinkInstance(m, c->m_skel->m_value24, c, linkFlags);
    ModelClose(child);
}

// Counts each living CModel, including placeholders and linked children whose handles are already
// closed.
uint32_t ModelGetInstanceCount() {
    return ModelInstDetail::s_liveInstances;
}
