/*
 * Chooses, blends and advances the sequences of a model. Play sets the current row, turns the
 * outgoing one into a fading second sequence and hands the sequence id on to attached models that
 * follow. ModelAdvanceSequences then moves the current row, the second one and the deformers by
 * one time step, fires the events they pass and returns the second sequence's weight. Deformers
 * are extra sequences that run beside the main one, bound to single bones. Times are in units of
 * 10 microseconds. The rest answers queries on the sequence table and prepares simple models for
 * cluster drawing.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/ModelInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ModelSeqDetail {

// Set while a blend begun by ModelBlendSequence runs. The plain crossfade made by Play leaves it
// clear and shows only as a nonzero m_blendTime.
constexpr uint32_t FLAG_TIMED_BLEND = 0x10000;
constexpr uint32_t PLAY_AT_END = 0x1;
constexpr uint32_t PLAY_CUT = 0x2;
// Keeps a sequence that is already on the wanted row running from its present time instead of
// restarting it.
constexpr uint32_t PLAY_KEEP = 0x10;
// 0.2 seconds.
constexpr int32_t CROSS_FADE_UNITS = 20000;
// Children attached under this key are played with PLAY_KEEP, whatever the parent's flags.
constexpr uint32_t FOLLOW_KEY = 36543;

struct Fallback {
    uint32_t id, fallback;
};
// Shared by all models, and null until ModelSetSequenceFallbacks is called.
TArray<Fallback>* s_fallback;

// Binary search for the first row whose id is not below the given one, so rows must be sorted by
// id. With ids 0, 4, 4, 7 it returns 1 for 4, 3 for 5 and 4, the row count, for 9; callers must
// compare the row before they use it.
uint32_t LowerBound(const CModelSkeleton* s, uint32_t id) {
    uint32_t lo = 0, hi = s->m_seqCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (s->m_sequences[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Tries the id itself, then its fallback, then settles for row 0. The result is a valid row only
// if the skeleton has sequences, so callers test m_seqCount first. Fallbacks are not chained: the
// fallback's own fallback is not tried.
uint32_t Lookup(const CModelSkeleton* s, uint32_t id) {
    uint32_t row = LowerBound(s, id);
    if (row < s->m_seqCount && s->m_sequences[row].id == id)
        return row;
    if (s_fallback)
        for (const Fallback& f : *s_fallback)
            if (f.id == id) {
                // This value says that the id has no fallback, which leads to row 0.
                if (f.fallback == 0xFFFFFFFF)
                    break;
                row = LowerBound(s, f.fallback);
                if (row < s->m_seqCount && s->m_sequences[row].id == f.fallback)
                    return row;
                break;
            }
    return 0;
}

// The weight of the second sequence at the blend's elapsed time; none once the blend is over.
float BlendWeight(const CModel* m) {
    // The weight is a trapezoid over time. With a time of 100, a ramp in of 20 and a ramp out of
    // 40 it is 0.5 at 10, 1 at 50, 0.5 again at 80 and 0 from 100 on. A ramp in of 0 starts at
    // full weight and is never divided by.
    const int64_t e = m->m_blendElapsed;
    if (e >= m->m_blendTime)
        return 0;
    if (e < m->m_rampIn)
        return float(double(e) / m->m_rampIn);
    const int64_t fallStart = int64_t(m->m_blendTime) - m->m_rampOut;
    if (e > fallStart)
        return m->m_rampOut > 0 ? float(1.0 - double(e - fallStart) / m->m_rampOut) : 0.0f;
    return 1;
}

void Propagate(CModel* m, uint32_t id, uint32_t flags);

// Makes row the current sequence. The row must exist; the public entry points check that or look
// it up.
void Play(CModel* m, uint32_t row, uint32_t flags) {
    const ModelSequence& q = m->m_skel->m_sequences[row];
    // Only the flags change here: time and blend go on, and the children are not told, since the
    // sequence did not change.
    if ((flags & PLAY_KEEP) && row == m->m_seqIndex) {
        m->m_seqPlayFlags = flags;
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
        return;
    }
    // Saved before the fields are overwritten below, because this may become the sequence that is
    // faded out.
    const ModelSeqState current{m->m_seqPlayFlags, m->m_seqTime, m->m_seqIndex};
    if (flags & PLAY_CUT) {
        m->m_flags &= ~FLAG_TIMED_BLEND;
        m->m_blendTime = 0;
        m->m_blendRatio = 0;
        m->m_blendElapsed = 0;
    } else if (m->m_flags & FLAG_TIMED_BLEND) {
        const float w = BlendWeight(m) * m->m_blendRatio;
        // Below one half the current sequence makes up most of the pose, so it becomes the one to
        // fade from. Otherwise the second sequence is the larger part and stays, and the current
        // one is simply replaced.
        if (w < 0.5f) {
            m->m_seq2 = current;
            m->m_blendRatio = 1 - w;
            m->m_blendTime = m->m_rampOut = int32_t(w * 0.2 * 100000.0);
            m->m_rampIn = 0;
        }
    } else {
        const float w = m->m_blendElapsed < m->m_blendTime ? BlendWeight(m) * m->m_blendRatio : 0.0f;
        // The same choice for a plain crossfade. A new play at 5000 units finds w = 0.75 and lets
        // the running fade finish; at 15000 units w is 0.25, so the current sequence takes over as
        // the second and a new 0.2 second fade starts. With no blend running w is 0.
        if (w < 0.5f) {
            m->m_seq2 = current;
            m->m_blendTime = CROSS_FADE_UNITS;
            m->m_rampIn = 0;
            m->m_rampOut = CROSS_FADE_UNITS;
            m->m_blendRatio = 1.0f;
            m->m_blendElapsed = 0;
        }
    }
    m->m_seqPlayFlags = flags;
    m->m_seqTime = (flags & PLAY_AT_END) ? q.end : q.start;
    m->m_seqIndex = row;
    m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    // The id is passed, not the row, because a child's skeleton has its own table. Play and
    // Propagate call each other, so the change travels down the whole tree of following models.
    Propagate(m, q.id, flags);
}

void Propagate(CModel* m, uint32_t id, uint32_t flags) {
    for (ModelActionPoint& point : m->m_actionPoints) {
        if (!point.children)
            continue;
        for (CModel* child : *point.children) {
            // A child without sequences must be skipped: Lookup would return row 0, which it does
            // not have.
            if (!(child->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE) || !child->m_skel->m_seqCount)
                continue;
            // A copy per child, so that PLAY_KEEP added for one does not reach its siblings.
            uint32_t childFlags = flags;
            if ((child->m_flags & MODEL_FLAG_UNLINK_AT_REST) || point.key == FOLLOW_KEY)
                childFlags |= PLAY_KEEP;
            // A child that lacks the id plays its fallback or its row 0.
            Play(child, Lookup(child->m_skel, id), childFlags);
        }
    }
}

// The deformer record of the skeleton a row's lineage selects, for a sequence id and index: the
// deformer numbers, or null.
const uint8_t* FindDeformers(const CModel* m, const ModelSequence& q, uint32_t index, uint32_t* count) {
    const CModelSkeleton* s = m->m_skel;
    // Lineage counts from 1. Where the entry is absent or null the model's own skeleton is
    // searched instead.
    if (q.lineage && q.lineage <= s->m_lineage.Count() && s->m_lineage[q.lineage - 1])
        s = s->m_lineage[q.lineage - 1];
    const TArray<uint8_t>& r = s->m_records16;
    // Records vary in length, so they can only be walked from the start: 16 bytes and then n
    // words, 28 bytes for n = 3. The reader of the skeleton took only whole records, so the words
    // after a header are present.
    for (uint64_t at = 0; at + 16 <= r.Count();) {
        uint32_t id, idx, n;
        memcpy(&id, r.Ptr() + at + 4, 4);
        memcpy(&idx, r.Ptr() + at + 8, 4);
        memcpy(&n, r.Ptr() + at + 12, 4);
        if (id == q.id && idx == index) {
            *count = n;
            // Points into the skeleton's own array and is valid only as long as that array is
            // unchanged. The words may be unaligned for the caller, who copies them out.
            return r.Ptr() + at + 16;
        }
        at += 16 + uint64_t(n) * 4;
    }
    return nullptr;
}

// The order of the tests sends a NaN to 0.
float Clamp01(float v) {
    return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
}

// Starts the deformers of a row, or refreshes them if the row already runs, so that a second call
// does not add them twice. Deformers that already run keep their weight; ModelSetDeformerWeight
// changes it.
void AddDeformers(CModel* m, uint32_t row, uint32_t index, float weight, uint32_t flags) {
    if (!m->m_skel->m_seqCount)
        return;
    weight = Clamp01(weight);
    const ModelSequence& q = m->m_skel->m_sequences[row];
    bool active = false;
    for (ModelDeformer& d : m->m_deformers)
        if (d.row == row) {
            active = true;
            d.flags = flags;
            // With PLAY_KEEP the running deformers go on from where they are; without it they
            // start over.
            if (!(flags & PLAY_KEEP))
                d.time = q.start;
        }
    if (active) {
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
        return;
    }
    uint32_t count = 0;
    const uint8_t* numbers = FindDeformers(m, q, index, &count);
    if (!numbers) {
        LogMsgW(LOG_DEBUG, u"model %s has no deformers for sequence 0x%x:%d", m->m_skel->m_name, q.id, index);
        return;
    }
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t number;
        memcpy(&number, numbers + size_t(k) * 4, 4);
        // Numbers count from 1: a 0 names no bone.
        if (number)
            m->m_deformers.Add(ModelDeformer{flags, q.start, row, number - 1, weight});
    }
    // Keeps the list ordered by bone index. The sort is not stable, so deformers of the same bone
    // have no fixed order among themselves.
    std::sort(m->m_deformers.begin(), m->m_deformers.end(),
              [](const ModelDeformer& a, const ModelDeformer& b) { return a.index < b.index; });
}

}  // namespace ModelSeqDetail

using namespace ModelSeqDetail;

void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags) {
    ModelPlaySequenceInstance(ModelFromHandle(model), id, flags);
}

void ModelPlaySequenceInstance(CModel* m, uint32_t id, uint32_t flags) {
    if (!m->m_skel->m_seqCount)
        return;
    Play(m, Lookup(m->m_skel, id), flags);
}

// Plays an exact row, with no search and no fallback. This is how a caller picks one of several
// rows that share an id.
void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t flags) {
    CModel* m = ModelFromHandle(model);
    if (!m->m_skel->m_seqCount)
        return;
    if (!(index < m->m_skel->m_seqCount))
        AssertFailed("seqIndex < m_skel->m_seqCount", __FILE__, __LINE__);
    Play(m, index, flags);
}

// Mixes a second sequence into the current one for a set time, with its own ramps and a top weight
// of ratio. The times are in seconds. The call does nothing while an earlier timed blend runs, but
// it replaces a plain crossfade.
void ModelBlendSequence(HModel model, uint32_t index, float offset, float blend, float rampIn, float rampOut,
                        float ratio) {
    CModel* m = ModelFromHandle(model);
    // Written as a negated test so that a NaN fails too.
    if (!(ratio > 0 && ratio <= 1.0f))
        AssertFailed("blendRatio > 0 && blendRatio <= 1.0f", __FILE__, __LINE__);
    const int32_t offsetUnits = ModelUnits(offset), blendUnits = ModelUnits(blend),
                  inUnits = ModelUnits(rampIn), outUnits = ModelUnits(rampOut);
    if (!m->m_skel->m_seqCount)
        return;
    // Ramps longer than the blend would overlap, and the weight would jump where one gives way to
    // the other. The sum is taken in 64 bits so that it cannot overflow.
    if (!(int64_t(inUnits) + outUnits <= blendUnits))
        AssertFailed("rampInTime+rampOutTime<=blendTime", __FILE__, __LINE__);
    if (m->m_flags & FLAG_TIMED_BLEND)
        return;
    if (!(index < m->m_skel->m_seqCount))
        AssertFailed("seqIndex < m_skel->m_seqCount", __FILE__, __LINE__);
    const ModelSequence& q = m->m_skel->m_sequences[index];
    // FLAG_TIMED_BLEND together with bit 0x4000000.
    m->m_flags |= 0x4010000;
    m->m_blendTime = blendUnits;
    m->m_rampIn = inUnits;
    m->m_rampOut = outUnits;
    m->m_blendRatio = ratio;
    m->m_blendElapsed = 0;
    // The second sequence starts with flags 0, so it loops if it reaches its end. An offset past
    // the end is held at the end.
    m->m_seq2 = ModelSeqState{0, int32_t(std::min<int64_t>(int64_t(q.start) + offsetUnits, q.end)), index};
    // Following children do not blend: they play the id as their current sequence, with the
    // parent's present flags.
    Propagate(m, q.id, m->m_seqPlayFlags);
}

// The bare ramp weight, before m_blendRatio is applied and without the seam weight that
// ModelAdvanceSequences may return.
float ModelGetBlendWeight(HModel model) {
    return BlendWeight(ModelFromHandle(model));
}

// On false, index and flags are left unwritten.
bool ModelGetPlaying(HModel model, uint32_t* index, uint32_t* flags) {
    const CModel* m = ModelFromHandle(model);
    if (!m->m_skel->m_seqCount)
        return false;
    *index = m->m_seqIndex;
    *flags = m->m_seqPlayFlags;
    return true;
}

// Returns the length in units and fills data with the length in seconds: a row from 100000 to
// 350000 gives 250000 and 2.5. Without sequences it returns 0 and zeroed data.
int32_t ModelQuerySequence(HModel model, uint32_t index, ModelSequenceData* data) {
    CModel* m = ModelFromHandle(model);
    if (!data)
        AssertFailed("data", __FILE__, __LINE__);
    *data = ModelSequenceData{};
    const CModelSkeleton* s = m->m_skel;
    if (!s->m_seqCount)
        return 0;
    // A bad index is logged and answered with row 0, so the returned data may belong to another
    // sequence than the one asked for.
    if (index >= s->m_seqCount) {
        LogMsg(LOG_ERROR, "Attempt to query invalid sequence %d on model %S", int32_t(index), s->m_name);
        index = 0;
    }
    const ModelSequence& q = s->m_sequences[index];
    const int32_t length = int32_t(int64_t(q.end) - q.start);
    *data = ModelSequenceData{q.id, float(double(int64_t(q.end) - q.start) * 0.00001), q.value};
    return length;
}

// Rows with the same id lie next to each other because the table is sorted. For an unknown id
// count is 0 and start is merely where the id would belong, possibly one past the last row, so
// callers test count before they use start.
void ModelGetSequenceRange(HModel model, uint32_t id, uint32_t* count, uint32_t* start) {
    CModel* m = ModelFromHandle(model);
    if (!count)
        AssertFailed("seqCount", __FILE__, __LINE__);
    if (!start)
        AssertFailed("seqStartIndex", __FILE__, __LINE__);
    const CModelSkeleton* s = m->m_skel;
    *start = LowerBound(s, id);
    uint32_t n = 0;
    while (*start + n < s->m_seqCount && s->m_sequences[*start + n].id == id)
        ++n;
    *count = n;
}

void ModelGetSequenceMarkers(HModel model, uint32_t index, TArray<ModelSequenceMarker>* markers) {
    CModel* m = ModelFromHandle(model);
    if (!markers)
        AssertFailed("count", __FILE__, __LINE__);
    const CModelSkeleton* s = m->m_skel;
    if (index >= s->m_seqCount)
        return;
    const ModelSequence& q = s->m_sequences[index];
    // The indices need no check here because ReadSequences refused rows whose markers run past the
    // event table. Markers are added after what the array already holds.
    for (uint32_t k = 0; k < q.markerCount; ++k)
        markers->Add(
            ModelSequenceMarker{s->m_eventIds[q.firstMarker + k], s->m_eventTimes[q.firstMarker + k]});
}

void ModelGetSequenceIds(HModel model, TArray<uint32_t>* ids) {
    CModel* m = ModelFromHandle(model);
    if (!ids)
        AssertFailed("sequenceArray", __FILE__, __LINE__);
    // One id per row in table order, so an id with several rows appears several times.
    ids->ReserveAdd(m->m_skel->m_seqCount);
    for (uint32_t i = 0; i < m->m_skel->m_seqCount; ++i)
        ids->Add(m->m_skel->m_sequences[i].id);
}

// May be called only once. The pairs, an id and its fallback, are copied, so the caller's array
// need not live on.
void ModelSetSequenceFallbacks(uint32_t count, const uint32_t (*pairs)[2]) {
    if (s_fallback)
        AssertFailed("!s_fallback", __FILE__, __LINE__);
    s_fallback = new TArray<Fallback>;
    for (uint32_t i = 0; i < count; ++i)
        s_fallback->Add(Fallback{pairs[i][0], pairs[i][1]});
}

void ModelAddDeformers(HModel model, uint32_t id, float weight, uint32_t flags) {
    CModel* m = ModelFromHandle(model);
    uint32_t count = 0, start = 0;
    // The deformer calls use the exact id range and not Lookup: a fallback or row 0 would start a
    // deformer nobody asked for. They work on the first row of the id.
    ModelGetSequenceRange(model, id, &count, &start);
    if (!count) {
        LogMsgW(LOG_DEBUG, u"model %s has no deformers for sequence 0x%x", m->m_skel->m_name, id);
        return;
    }
    AddDeformers(m, start, 0, weight, flags);
}

void ModelSetDeformerPhase(HModel model, uint32_t id, float phase) {
    CModel* m = ModelFromHandle(model);
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(model, id, &count, &start);
    if (!count)
        return;
    phase = Clamp01(phase);
    const ModelSequence& q = m->m_skel->m_sequences[start];
    // Phase 0 is the start and 1 the end: a row from 1000 to 5000 at phase 0.25 gives 2000. The
    // difference is taken in 64 bits, as both ends may be far apart.
    for (ModelDeformer& d : m->m_deformers)
        if (d.row == start)
            d.time = int32_t(q.start + int64_t(double(phase) * (int64_t(q.end) - q.start)));
}

void ModelSetDeformerWeight(HModel model, uint32_t id, float weight) {
    CModel* m = ModelFromHandle(model);
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(model, id, &count, &start);
    if (!count)
        return;
    weight = Clamp01(weight);
    for (ModelDeformer& d : m->m_deformers)
        if (d.row == start)
            d.weight = weight;
    m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
}

bool ModelGetDeformerWeight(HModel model, uint32_t id, float* weight) {
    CModel* m = ModelFromHandle(model);
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(model, id, &count, &start);
    if (!count)
        return false;
    // The first match will do, since the deformers of a row are given their weight together. On
    // false, weight is left unwritten.
    for (const ModelDeformer& d : m->m_deformers)
        if (d.row == start) {
            *weight = d.weight;
            return true;
        }
    return false;
}

void ModelRemoveDeformers(HModel model, uint32_t id) {
    CModel* m = ModelFromHandle(model);
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(model, id, &count, &start);
    if (!count)
        return;
    // Runs from the back because a deletion moves the later entries down; going forward would skip
    // the one after it. DeleteOrdered also keeps the order by bone that AddDeformers made.
    for (uint32_t i = m->m_deformers.Count(); i-- > 0;)
        if (m->m_deformers[i].row == start)
            m->m_deformers.DeleteOrdered(i);
}

namespace ModelSeqDetail {

// One mesh, one material, no texture modes, a texture to draw; a layered material of nothing but
// the culling flag whose first layer blends (op 7) with no flag but 0x40000.
bool UsableCluster(const CModelGeometry* g) {
    if (g->m_geosets.Count() != 1 || g->m_layeredMtls.Count() + g->m_binaryMtls.Count() != 1 ||
        g->m_texModes || !g->m_texPaths.count)
        return false;
    if (!g->m_layeredMtls.Count())
        return true;
    const ModelLayeredMtl& mtl = g->m_layeredMtls[0];
    // The texture count is tested before the first layer is read below.
    if (!mtl.texCount || (mtl.flags & ~0x80u))
        return false;
    const ModelMtlTexture& layer = g->m_layeredTextures[mtl.texStart];
    return !(layer.flags & ~0x40000u) && layer.op == 7;
}

}  // namespace ModelSeqDetail

// Loads the named models and gives out a geoset, flags and a texture number for the usable ones.
// Models with the same texture path share one texture: paths A, B and a give the numbers 0, 1, 0
// and a textureCount of 2. The output arrays, textures included, need room for count entries, as
// no path may repeat.
void ModelGetClusterInfo(uint32_t count, const char16_t* const* names, HGrGeoset* geosets,
                         uint32_t* textureIndices, HGrTexture* textures, uint32_t* clusterFlags,
                         uint32_t* textureCount) {
    if (!count)
        AssertFailed("fileNameCount", __FILE__, __LINE__);
    if (!names)
        AssertFailed("fileNames", __FILE__, __LINE__);
    if (!geosets)
        AssertFailed("geosets", __FILE__, __LINE__);
    if (!textureIndices)
        AssertFailed("textureIndices", __FILE__, __LINE__);
    if (!textures)
        AssertFailed("textures", __FILE__, __LINE__);
    if (!clusterFlags)
        AssertFailed("clusterFlags", __FILE__, __LINE__);
    if (!textureCount)
        AssertFailed("textureCount", __FILE__, __LINE__);
    TArray<CModelGeometry*> loaded;
    loaded.SetCount(count);
    ModelLoadGeometries(count, names, loaded.Ptr());
    TArray<TArray<char16_t>> paths;
    for (uint32_t i = 0; i < count; ++i) {
        textureIndices[i] = 0;
        CModelGeometry* g = loaded[i];
        if (!g) {
            geosets[i] = nullptr;
            continue;
        }
        if (!UsableCluster(g)) {
            LogMsg(LOG_ERROR, "Model: GetClusterInfo failed on '%S' %s", CFileDisplayName(names[i]).Str(),
                   "(undefined)");
            continue;
        }
        if (g->m_layeredMtls.Count() && !(g->m_layeredMtls[0].flags & 0x80))
            LogMsg(LOG_PERF, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING",
                   CFileDisplayName(names[i]).Str());
        ModelMakeDrawGeosets(g);
        // The caller gets a handle of its own, because the geometry it comes from is released at
        // the end of this function.
        geosets[i] =
            reinterpret_cast<HGrGeoset>(HandleDuplicate(reinterpret_cast<HandleRec*>(g->m_drawGeosets[0])));
        TArray<char16_t> path;
        ModelResolvePath(g->m_name, g->m_texPaths.Get(0), &path);
        int32_t found = -1;
        // A linear search that ignores case; found ends it at the first match.
        for (uint32_t k = 0; k < paths.Count() && found < 0; ++k)
            if (!StrCmpI(paths[k].Ptr(), path.Ptr(), UINT32_MAX))
                found = int32_t(k);
        if (found < 0) {
            found = int32_t(paths.Count());
            // The texture must be created before path is moved into the list, and the list's old
            // count is the new texture's number.
            textures[paths.Count()] = GrTextureCreateFromFile(path.Ptr(), 2);
            paths.Add(std::move(path));
        }
        textureIndices[i] = uint32_t(found);
        clusterFlags[i] = ((g->m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000) ? 0x1 : 0) |
                          ((g->m_geosets[0].modelFvf & 0x300) ? 0x2 : 0);
    }
    *textureCount = paths.Count();
    // Clears the slots that sharing or skipped models left over.
    for (uint32_t k = paths.Count(); k < count; ++k)
        textures[k] = nullptr;
    // Entries are null where a model could not be loaded.
    for (CModelGeometry* g : loaded)
        if (g)
            ModelDataRelease(g, true);
}

namespace ModelSeqDetail {

constexpr uint32_t PLAY_ONCE = 0x4;
constexpr uint32_t PLAY_FROZEN = 0x8;
// 0.1 seconds on either side of the point where a loop closes.
constexpr int64_t SEAM_UNITS = 10000;

// Notes a span of time that a step passed. Sound events want it relative to the row's start and
// spawn events in the row's own time: a step from 1200 to 1500 in a row that starts at 1000 gives
// 200 to 500 and 1200 to 1500. A null windows means that the caller wants no events.
void AddWindow(ModelSeqWindows* windows, const ModelSequence& row, int64_t from, int64_t to) {
    if (!windows || windows->count >= 2)
        return;
    int32_t* sound = windows->sound[windows->count];
    int32_t* spawn = windows->spawn[windows->count];
    sound[0] = int32_t(from - row.start);
    sound[1] = int32_t(to - row.start);
    spawn[0] = int32_t(from);
    spawn[1] = int32_t(to);
    ++windows->count;
}

// The non-negative remainder of a by a positive b.
int64_t Mod(int64_t a, int64_t b) {
    // In C++ the remainder takes the sign of the dividend: -3 % 10 is -3, which becomes 7 here.
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

}  // namespace ModelSeqDetail

// Moves seq by units within its row and returns whether it still plays. The passed time is
// reported in at most two windows, one up to the end and one from the loop start, so a step over
// several rounds does not repeat the rounds between.
bool ModelSeqAdvance(const ModelSequence& row, ModelSeqState* seq, int64_t units, ModelSeqWindows* windows) {
    if (windows)
        windows->count = 0;
    const int64_t start = row.start, end = row.end;
    // A frozen sequence keeps its time and passes no events, but counts as playing unless its row
    // has no length.
    if (seq->flags & PLAY_FROZEN)
        return start != end;
    // The sum is taken wide: a long step past the 32-bit range wraps or clamps below, never
    // overflows.
    const int64_t old = seq->time, now = old + units;
    if (start <= now && now < end) {
        seq->time = int32_t(now);
        AddWindow(windows, row, old, now);
        return true;
    }
    if (start == end) {
        seq->time = int32_t(now < start ? start : end);
        return false;
    }
    // The loop may start later than the row does, so a lead-in plays once and only the part from
    // loopStart repeats.
    const int64_t loopStart = start + row.loopOffset, period = end - loopStart;
    // A loop that has no length (a bad row) plays once.
    if ((seq->flags & PLAY_ONCE) || period <= 0) {
        seq->time = int32_t(end);
        // The step that reaches the end still returns true, so that the last pose is shown and the
        // last events fire; the step after it returns false.
        if (old >= end)
            return false;
        AddWindow(windows, row, old, end);
        return true;
    }
    // With start 0, end 1000 and a loop offset of 200 the period is 800. A step from 900 by 300
    // reaches 1200 and wraps to 400, with windows 900 to 1000 and 200 to 400. Going backward, -100
    // becomes 700. Landing exactly on the end stays there until the next step.
    int64_t time = now;
    if (now > end)
        time = loopStart + Mod(now - loopStart, period);
    else if (now < loopStart)
        time = end - Mod(end - now, period);
    seq->time = int32_t(time);
    AddWindow(windows, row, old, end);
    // Landing on the end itself passes no event of the loop a second time.
    if (time != end)
        AddWindow(windows, row, loopStart, time);
    return true;
}

namespace ModelSeqDetail {

// Advances one record and fires the sound and spawn events it passed.
bool AdvanceFiring(CModel* m, ModelSeqState* seq, int64_t units) {
    const CModelSkeleton* s = m->m_skel;
    ModelSeqWindows windows;
    // The row is used unchecked, so callers compare a row that may be stale with m_seqCount first.
    // The time in seq is already the new one when the events fire.
    const bool plays = ModelSeqAdvance(s->m_sequences[seq->row], seq, units, &windows);
    for (uint32_t i = 0; i < windows.count; ++i) {
        ModelFireSoundEvents(m, seq->row, windows.sound[i][0], windows.sound[i][1]);
        ModelFireSpawnEvents(m, seq->row, windows.spawn[i][0], windows.spawn[i][1]);
    }
    return plays;
}

}  // namespace ModelSeqDetail

// Returns the weight of m_seq2 for this step, 0 when only the current sequence counts. The second
// weight comes either from a running blend or from the seam of a loop, never from both.
float ModelAdvanceSequences(CModel* m, int64_t units) {
    const CModelSkeleton* s = m->m_skel;
    if (!s->m_seqCount)
        return 0;
    float w = 0;
    // The current sequence is kept in separate fields, so it is advanced as a copy and only its
    // time is written back.
    ModelSeqState current{m->m_seqPlayFlags, m->m_seqTime, m->m_seqIndex};
    const ModelSequence& row = s->m_sequences[current.row];
    if (AdvanceFiring(m, &current, units))
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    m->m_seqTime = current.time;
    bool blending = false;
    if ((m->m_flags & FLAG_TIMED_BLEND) || m->m_blendTime) {
        const int64_t elapsed = int64_t(m->m_blendElapsed) + units;
        // The sum is wide, and only a value below m_blendTime is stored, so the narrowing loses
        // nothing.
        blending = elapsed > 0 && elapsed < m->m_blendTime;
        if (blending) {
            m->m_blendElapsed = int32_t(elapsed);
            w = BlendWeight(m) * m->m_blendRatio;
            if (m->m_seq2.row < s->m_seqCount && AdvanceFiring(m, &m->m_seq2, units))
                m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
        } else {
            m->m_blendElapsed = 0;
            m->m_blendTime = 0;
            m->m_flags &= ~FLAG_TIMED_BLEND;
        }
    }
    // A blend that ended in this step leaves the seam to the crossfade at once, so the pose does
    // not jump for one step when the blend ends near the seam.
    if (!blending && !(current.flags & (PLAY_CUT | PLAY_ONCE)) && row.loopOffset == 0 &&
        int64_t(row.end) - row.start > 2 * SEAM_UNITS) {
        const int64_t sinceStart = int64_t(current.time) - row.start, toEnd = int64_t(row.end) - current.time;
        // Just after the start the pose is mixed with the still end pose, and just before the end
        // with the still start pose. The weight is 0.5 at the seam and falls to 0 over 10000 units
        // to either side: 0.375 at 2500 and 0.25 at 5000. Both sides thus meet in the same
        // half-and-half mix. The length test above keeps the two zones apart.
        if (sinceStart < SEAM_UNITS) {
            m->m_seq2 = ModelSeqState{current.flags, row.end, current.row};
            m->m_blendRatio = 0;
            w = float(0.5 - double(sinceStart) / (2 * SEAM_UNITS));
        } else if (toEnd < SEAM_UNITS) {
            m->m_seq2 = ModelSeqState{current.flags, row.start, current.row};
            m->m_blendRatio = 0;
            w = float(0.5 - double(toEnd) / (2 * SEAM_UNITS));
        }
    }
    for (uint32_t i = 0; i < m->m_deformers.Count();) {
        ModelDeformer& d = m->m_deformers[i];
        ModelSeqState state{d.flags, d.time, d.row};
        // A deformer whose row lies outside the table counts as finished and is removed.
        const bool plays = d.row < s->m_seqCount && AdvanceFiring(m, &state, units);
        d.time = state.time;
        if (plays) {
            m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
            ++i;
        } else {
            // The index stays where it is because the next deformer moves into this place. A
            // deformer played once is therefore removed one step after it reached its end.
            m->m_deformers.DeleteOrdered(i);
        }
    }
    return w;
}
