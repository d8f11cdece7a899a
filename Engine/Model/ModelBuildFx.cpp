// The effect objects of an instance: one particle cloud per emitter group, one cloth per cloth
// record, one lightning per lightning record and one streak per streak group, each handed to the
// graphics core as the record holds it. The reader has checked every value that the core takes on
// trust, so what fails here is a refusal of the core itself.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelReadInt.h"

#include <cstring>

namespace ModelBuildFxDetail {

using ModelReadShared::Float;
using ModelReadShared::Vector;
using ModelReadShared::Word;

// A selector of -1, say, yields the default transform; zero and above are passed on unchanged.
uint32_t Matrix(int32_t selector) {
    return selector < 0 ? MODEL_DEFAULT_TRANSFORM : uint32_t(selector);
}

// The submodel list holds one handle type for the four kinds of effect. This makes no new object:
// the result is the same handle, and ModelCloseEffects closes it through the list of its own type.
HGrGeoset AsGeometry(const void* handle) {
    return reinterpret_cast<HGrGeoset>(const_cast<void*>(handle));
}

// The list of clouds must be empty on entry, because a cloud's position in it serves as its group
// number, here and in ModelBindEmitters. Each effect adds one entry to submodels and one to
// materials, which keeps the two lists parallel.
void MakeClouds(CModel* m, TArray<HGrGeoset>* submodels, TArray<uint32_t>* materials) {
    const CModelGeometry* g = m->m_geom;
    const CModelSkeleton* s = m->m_skel;
    for (uint32_t i = 0; i < g->m_emitterGroupCount; ++i) {
        const uint8_t* r = g->m_emitterGroups.Ptr() + size_t(i) * 88;
        const float lifetime[2] = {Float(r, 48), Float(r, 52)};
        const uint32_t rebirth = Word(r, 60);
        // The reference is one-based with 0 for none: 1 means m_clouds[0]. It has to name an
        // earlier group, as later clouds do not exist yet.
        HGrCloud rebirthCloud = rebirth ? m->m_clouds[rebirth - 1].cloud : nullptr;
        HGrCloud cloud =
            GrCloudCreate(Matrix(int32_t(Word(r, 4))), Float(r, 12), Vector(r, 20), Vector(r, 32),
                          Float(r, 44), lifetime, rebirthCloud ? Float(r, 56) : 0.0f, rebirthCloud,
                          Word(r, 0) & (GR_CLOUD_QUAD_GEOMETRY | GR_CLOUD_FLAT));
        const uint32_t hash = Word(r, 16);
        // A missing track is logged and the cloud stays without a ramp. A track that exists but
        // has no keys is passed over silently.
        if (hash) {
            const ModelKeyTrack track = ModelFindKeyTrack(s, MODEL_KEYS_SCALE, hash);
            if (track.keys && track.count) {
                // Like every key track, all the times first, then all the values.
                TArray<float> times, scales;
                for (uint32_t k = 0; k < track.count; ++k) {
                    // Times are stored as integers in steps of 0.00001, so 100000 becomes 1.0.
                    times.Add(float(int32_t(Word(track.keys, k * 4))) * 0.00001f);
                    // With three keys the times sit at bytes 0, 4 and 8 and the scales at 12, 16
                    // and 20.
                    scales.Add(Float(track.keys, (track.count + k) * 4));
                }
                GrCloudSetScaleRamp(cloud, track.count, times.Ptr(), scales.Ptr());
            } else if (!track.keys) {
                LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"%s: missing cloud scale anim", s->m_name);
            }
        }
        if (Word(r, 64))
            GrCloudSetFlipbook(cloud, Word(r, 64), Word(r, 68), Word(r, 72), Word(r, 76), Float(r, 84));
        // The same obstacles go to each cloud of the geometry. The count comes from the kinds, so
        // m_emitterRecords must hold a 20-byte row for each kind: four plane floats, then the
        // factor.
        const uint32_t obstacles = g->m_emitterKinds.Count();
        if (obstacles) {
            TArray<float> planes, factors;
            for (uint32_t k = 0; k < obstacles; ++k) {
                const uint8_t* o = g->m_emitterRecords.Ptr() + size_t(k) * 20;
                for (uint32_t f = 0; f < 4; ++f)
                    planes.Add(Float(o, 4 * f));
                factors.Add(Float(o, 16));
            }
            GrCloudSetObstacles(cloud, obstacles, planes.Ptr(), g->m_emitterKinds.Ptr(), factors.Ptr());
        }
        m->m_clouds.Add(ModelCloud{1, cloud});
        submodels->Add(AsGeometry(cloud));
        materials->Add(Word(r, 8));
    }
    // Emitters join their group's cloud in action point order, so that the cloud's emitter index is
    // the ordinal the geometry keeps for them.
    for (uint32_t i = 0; i < g->m_emitterCount; ++i) {
        // m_emitterGroup is indexed by sorted position, while m_emitterOrder leads from that
        // position to the record. If m_emitterOrder[0] is 3, the record at byte 240 is added
        // first. An emitter whose group is out of range belongs to no cloud and is skipped.
        const uint32_t group = g->m_emitterGroup[i];
        if (group >= g->m_emitterGroupCount)
            continue;
        const uint8_t* e = g->m_emitters.Ptr() + size_t(g->m_emitterOrder[i]) * 80;
        const float size[2] = {Float(e, 8), Float(e, 12)};
        const float inherit[2] = {Float(e, 32), Float(e, 36)};
        const float radial[2] = {Float(e, 40), Float(e, 44)};
        const float random[2] = {Float(e, 48), Float(e, 52)};
        const float mass[2] = {Float(e, 56), Float(e, 60)};
        GrCloudAddEmitter(m->m_clouds[group].cloud, ModelEmitterShape(Word(e, 0)), Float(e, 4), size,
                          Vector(e, 20), inherit, radial, random, mass);
    }
}

// Cloth records: the full level, then the coarse level unless the record has none, the springs of
// each level, the collider rows and, for soft locks, the weights of the free vertices.
bool MakeCloths(CModel* m, TArray<HGrGeoset>* submodels, TArray<uint32_t>* materials) {
    const CModelGeometry* g = m->m_geom;
    for (uint32_t i = 0; i < g->m_clothCount; ++i) {
        // Records vary in length, so they are reached through the offset table rather than a
        // stride.
        const uint8_t* r = g->m_cloth.Ptr() + g->m_clothOffsets[i];
        const uint32_t a0 = Word(r, 0), a1 = Word(r, 4), flags = r[12], texSets = r[19];
        uint16_t v16, weights16, s1, s2, x;
        memcpy(&v16, r + 20, 2);
        memcpy(&weights16, r + 34, 2);
        memcpy(&s1, r + 36, 2);
        memcpy(&s2, r + 38, 2);
        memcpy(&x, r + 40, 2);
        const uint32_t v = v16, fullIndices = Word(r, 22), locks = Word(r, 26), rows = Word(r, 30);
        const uint32_t coarseIndices = Word(r, 42);
        const bool soft = flags & MODEL_CLOTH_SOFT_LOCK;
        const bool coarse = !(flags & MODEL_CLOTH_NO_COARSE);
        // From here p steps over the record's arrays in stored order. Each start depends on the
        // sizes before it, so an array has to be stepped over even when it is not used.
        const uint8_t* p = r + MODEL_CLOTH_HEADER;
        const uint8_t* groups = p;
        p += size_t(a0) * 4;
        const uint8_t* refs = p;
        p += size_t(a1) * 4;
        // One word per vertex with soft locks, otherwise one per locked vertex. The values are not
        // read here, but leaving out the step would misplace the vertices and what follows them.
        p += size_t(soft ? v : locks) * 4;
        const uint8_t* vertices = p;
        // A vertex is a 12-byte position plus 8 bytes per texture set: with one set, 100 vertices
        // take 2000 bytes.
        p += size_t(12 + 8 * texSets) * v;
        TArray<uint16_t> full, reduced;
        full.SetCount(fullIndices);
        if (fullIndices)
            memcpy(full.Ptr(), p, size_t(fullIndices) * 2);
        p += size_t(fullIndices) * 2;
        const uint8_t* colliders = p;
        p += size_t(rows) * 36;
        TArray<float> softWeights;
        softWeights.SetCount(weights16);
        if (weights16)
            memcpy(softWeights.Ptr(), p, size_t(weights16) * 4);
        p += size_t(weights16) * 4;
        TArray<uint16_t> pairs[2];
        const uint8_t* rest[2];
        // Each level stores its index pairs and then its rest values, 4 bytes per spring for
        // either. Ten springs are 40 bytes of pairs and 40 of rest values. The pairs are copied
        // out, whereas rest points into the geometry's own record.
        for (uint32_t level = 0; level < 2; ++level) {
            const uint32_t n = level ? s2 : s1;
            pairs[level].SetCount(n * 2);
            if (n)
                memcpy(pairs[level].Ptr(), p, size_t(n) * 4);
            p += size_t(n) * 4;
            rest[level] = p;
            p += size_t(n) * 4;
        }
        reduced.SetCount(coarseIndices);
        if (coarseIndices)
            memcpy(reduced.Ptr(), p, size_t(coarseIndices) * 2);
        p += size_t(coarseIndices) * 2;
        // Vertices that the coarse level leaves out are rebuilt from three source vertices each.
        // With v = 100 and x = 40, 60 are dropped, giving 720 bytes of weights and then 360 bytes
        // of source indexes. The subtraction is unsigned, so x must not exceed v.
        const uint32_t dropped = coarse ? v - x : 0;
        TArray<float> barycentric;
        TArray<uint16_t> sources;
        barycentric.SetCount(dropped * 3);
        sources.SetCount(dropped * 3);
        if (dropped) {
            memcpy(barycentric.Ptr(), p, size_t(dropped) * 12);
            memcpy(sources.Ptr(), p + size_t(dropped) * 12, size_t(dropped) * 6);
        }
        // The vertex groups and transform references come as words; the cloth takes them as a
        // group per locked vertex and a reference list.
        TArray<uint32_t> groupWords, refWords;
        groupWords.SetCount(a0);
        refWords.SetCount(a1);
        if (a0)
            memcpy(groupWords.Ptr(), groups, size_t(a0) * 4);
        if (a1)
            memcpy(refWords.Ptr(), refs, size_t(a1) * 4);
        // Normals are renormalised unless the device says it does that itself (capability 0x100).
        const bool deviceNormalizes =
            GrDeviceIsCreated() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x100);
        // When no device has been created, deviceNormalizes is false and the cloth does the work
        // itself.
        const uint32_t clothFlags = ((flags & MODEL_CLOTH_TWO_SIDED) ? GR_CLOTH_TWO_SIDED : 0) |
                                    (deviceNormalizes ? 0 : GR_CLOTH_NORMALIZE) |
                                    (soft ? GR_CLOTH_SOFT_LOCK : 0);
        // The group table is passed only when it covers each entry the cloth would look up. With
        // 12 locks and 8 groups the cloth gets null instead.
        const uint32_t groupEntries = soft ? v : locks;
        HGrCloth cloth = GrClothCreate(texSets, v, vertices, fullIndices, full.Ptr(), locks,
                                       a0 >= groupEntries && a0 ? groupWords.Ptr() : nullptr, 0, nullptr, a1,
                                       a1 ? refWords.Ptr() : nullptr, clothFlags);
        bool ok = cloth != nullptr;
        // Recorded before the later steps can fail, so that ModelCloseEffects finds the cloth and
        // closes it.
        if (ok)
            m->m_iCloths.Add(cloth);
        ok = ok && GrClothSetConstraints(cloth, 0, s1, pairs[0].Ptr(), rest[0]);
        // The coarse level is added before the constraints of level 1 are set on it; the first
        // refusal skips the calls that remain.
        if (ok && coarse) {
            ok = GrClothAddLod(cloth, x, coarseIndices, reduced.Ptr(), barycentric.Ptr(), sources.Ptr()) &&
                 GrClothSetConstraints(cloth, 1, s2, pairs[1].Ptr(), rest[1]);
        }
        if (ok && soft)
            ok = GrClothSetSoftLock(cloth, weights16, softWeights.Ptr());
        if (!ok)
            return false;
        for (uint32_t k = 0; k < rows; ++k) {
            const uint8_t* c = colliders + size_t(k) * 36;
            GrClothAddCollider(cloth, Word(c, 0), Word(c, 4), Vector(c, 8), Vector(c, 20), Float(c, 32));
        }
        submodels->Add(AsGeometry(cloth));
        materials->Add(Word(r, 8));
    }
    return true;
}

void MakeLightnings(CModel* m, TArray<HGrGeoset>* submodels, TArray<uint32_t>* materials) {
    const CModelGeometry* g = m->m_geom;
    const uint8_t* rows = g->m_lightnings.Ptr();
    const uint8_t* source = rows + size_t(g->m_lightningCount) * 48;
    // The block holds the 48-byte rows, then the sources of all lightnings, then all their
    // targets, so the targets are found only by totalling the source counts. Two rows with 1 and 2
    // sources put the sources at byte 96 and the targets at 96 + 72 = 168.
    uint64_t totalSources = 0;
    for (uint32_t i = 0; i < g->m_lightningCount; ++i)
        totalSources += Word(rows + size_t(i) * 48, 40);
    const uint8_t* target = source + totalSources * 24;
    for (uint32_t i = 0; i < g->m_lightningCount; ++i) {
        const uint8_t* r = rows + size_t(i) * 48;
        const float lifetime[2] = {Float(r, 8), Float(r, 12)};
        HGrLightning lightning = GrLightningCreate(
            MODEL_DEFAULT_TRANSFORM, lifetime, Float(r, 16), Word(r, 20), Float(r, 24), Float(r, 28),
            Float(r, 32), Float(r, 36), (Word(r, 0) & 0x4) ? GR_LIGHTNING_RANDOM_OFFSET : 0);
        // Both pointers run on from one lightning to the next and are never reset, so each loop
        // must consume exactly its row's count. The ends get a fixed position, x -100 for targets
        // and +100 for sources, rather than a value from the row.
        for (uint32_t k = 0; k < Word(r, 44); ++k, target += 16) {
            const float range[2] = {Float(target, 8), Float(target, 12)};
            GrLightningAddTarget(lightning, ModelBoltKind(Word(target, 4)), range, Vec3{-100.0f, 0, 0});
        }
        for (uint32_t k = 0; k < Word(r, 40); ++k, source += 24) {
            const float range[2] = {Float(source, 12), Float(source, 16)};
            GrLightningAddSource(lightning, ModelBoltKind(Word(source, 4)), Float(source, 8), range,
                                 Vec3{100.0f, 0, 0}, Word(source, 20));
        }
        m->m_iLightnings.Add(lightning);
        submodels->Add(AsGeometry(lightning));
        materials->Add(Word(r, 4));
    }
}

void MakeStreaks(CModel* m, TArray<HGrGeoset>* submodels, TArray<uint32_t>* materials) {
    const CModelGeometry* g = m->m_geom;
    for (uint32_t i = 0; i < g->m_streakGroupCount; ++i) {
        const uint8_t* r = g->m_streaks.Ptr() + size_t(i) * 16;
        HGrStreak streak = GrStreakCreate(Matrix(int32_t(Word(r, 8))));
        m->m_streaks.Add(streak);
        submodels->Add(AsGeometry(streak));
        materials->Add(Word(r, 0));
    }
    // The 84-byte streak rows follow the 16-byte group rows. The group loop has to finish first,
    // since byte 1 of a streak row indexes the streaks it created.
    const uint8_t* rows = g->m_streaks.Ptr() + size_t(g->m_streakGroupCount) * 16;
    for (uint32_t i = 0; i < g->m_streakCount; ++i) {
        const uint8_t* r = rows + size_t(i) * 84;
        const uint32_t emitter =
            GrStreakAddEmitter(m->m_streaks[r[1]], Float(r, 36), Float(r, 40), Float(r, 44), r[0] & 0x7);
        const uint32_t hash = Word(r, 48);
        const ModelKeyTrack track =
            hash ? ModelFindKeyTrack(m->m_skel, MODEL_KEYS_COLOR, hash) : ModelKeyTrack{};
        // The colour track is kept one-based so that 0 can mean none: the first track is stored as
        // 1. A hash that matches no track also gives 0.
        m->m_streakStates.Add(
            ModelStreakState{track.keys ? track.index + 1 : 0, {Vector(r, 12), Vector(r, 24)}, emitter});
    }
}

}  // namespace ModelBuildFxDetail

// Finds a key track by hash. The tables lie back to back without offsets, so the tracks of each
// earlier table are walked to reach the wanted one. s must not be null and table must be below 5.
ModelKeyTrack ModelFindKeyTrack(const CModelSkeleton* s, uint32_t table, uint32_t hash) {
    // Key sizes by table, in the order MdlBloatSkeleton appends the key blocks. A wrong size would
    // shift each later track: three keys of table 3 take 8 + 15 = 23 bytes.
    static constexpr uint32_t s_keyBytes[5] = {8, 8, 8, 5, 20};
    const uint8_t* p = s->m_keyTracks.Ptr();
    for (uint32_t t = 0; t < table; ++t)
        for (uint32_t i = 0; i < s->m_keyTableCounts[t]; ++i)
            p += 8 + size_t(ModelBuildFxDetail::Word(p, 4)) * s_keyBytes[t];
    for (uint32_t i = 0; i < s->m_keyTableCounts[table]; ++i) {
        const uint32_t count = ModelBuildFxDetail::Word(p, 4);
        // The first match wins, and its index counts within this table. An empty track still
        // returns non-null keys, which is how MakeClouds tells it from a missing one.
        if (ModelBuildFxDetail::Word(p, 0) == hash)
            return ModelKeyTrack{p + 8, count, i};
        p += 8 + size_t(count) * s_keyBytes[table];
    }
    return ModelKeyTrack{};
}

// The order of the four steps is the order of the effects in submodels and materials. Cloths alone
// can stop the build; after false, the entries already added name closed objects and must not be
// used.
bool ModelBuildEffects(CModel* m, TArray<HGrGeoset>* submodels, TArray<uint32_t>* materials) {
    using namespace ModelBuildFxDetail;
    MakeClouds(m, submodels, materials);
    if (!MakeCloths(m, submodels, materials)) {
        ModelCloseEffects(m);
        return false;
    }
    MakeLightnings(m, submodels, materials);
    MakeStreaks(m, submodels, materials);
    return true;
}

void ModelCloseEffects(CModel* m) {
    for (const ModelCloud& cloud : m->m_clouds)
        GrCloudClose(cloud.cloud);
    for (HGrCloth cloth : m->m_iCloths)
        GrClothClose(cloth);
    for (HGrLightning lightning : m->m_iLightnings)
        GrLightningClose(lightning);
    for (HGrStreak streak : m->m_streaks)
        GrStreakClose(streak);
    // Emptying the lists makes a second call harmless and lets a new build number its clouds and
    // streaks from 0 again.
    m->m_clouds.Clear();
    m->m_iCloths.Clear();
    m->m_iLightnings.Clear();
    m->m_streaks.Clear();
    m->m_streakStates.Clear();
}

void ModelBindEmitters(CModel* child, HGrModel parentModel, uint32_t geosetCount) {
    const CModelGeometry* g = child->m_geom;
    // Does nothing unless the child has exactly one cloud per emitter group, as MakeClouds leaves
    // it.
    if (!geosetCount || child->m_clouds.Count() != g->m_emitterGroupCount)
        return;
    // Names the parent's geosets from 0 up to geosetCount - 1; the same list serves each emitter
    // bound below.
    TArray<uint32_t> submodels;
    for (uint32_t i = 0; i < geosetCount; ++i)
        submodels.Add(i);
    // In record order: the sorted position of each emitter gives its cloud and its index there.
    for (uint32_t file = 0; file < g->m_emitterCount; ++file) {
        // Word 0 is the value MakeClouds passes as the emitter shape; emitters of any shape but 2
        // take no model.
        if (ModelBuildFxDetail::Word(g->m_emitters.Ptr() + size_t(file) * 80, 0) != 2)
            continue;
        // Looks up m_emitterOrder backwards: with {2, 0, 1}, record 0 is found at position 1. That
        // position gives the group and the ordinal, which matches the index the emitter got when
        // MakeClouds added it.
        for (uint32_t i = 0; i < g->m_emitterCount; ++i) {
            if (g->m_emitterOrder[i] != file)
                continue;
            const uint32_t group = g->m_emitterGroup[i];
            if (group < child->m_clouds.Count())
                GrCloudSetEmitterModel(child->m_clouds[group].cloud, g->m_emitterOrdinal[i], parentModel,
                                       geosetCount, submodels.Ptr());
            break;
        }
    }
}
