#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelImpostor.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelTrack.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace ModelPoseDetail {

constexpr uint32_t BONE_NO_SLOT = 0x10000000;
constexpr uint32_t BONE_LIGHT = 0x4000000;
constexpr uint32_t BONE_FACING = 0x40000000;
constexpr uint32_t BONE_UPRIGHT = 0x80000000;
constexpr uint32_t TEX_FREE_RUNNING = 0x8000000;
constexpr uint32_t TEX_TO_TEXTURE_SPACE = 0x20000000;
// The graphics core keeps 30 saved states per transform; the caller holds a few of them.
constexpr uint32_t MAX_DEPTH = 24;

struct Track {
    const uint8_t* times = nullptr;
    const uint8_t* values = nullptr;
    uint32_t count = 0;
};

struct Bone {
    float rest[3];
    uint32_t flags;
    Track pos, rot, scale;
};
static_assert(std::is_trivially_copyable_v<Bone>, "parsed bones are kept as bytes");

// The bones of one animation set: all 16-byte headers first, then each bone's key block (three
// 16-bit counts, then the position, rotation and scale tracks, each its times then its values).
bool ReadBones(const CModelSkeleton* s, std::vector<Bone>* bones) {
    bones->clear();
    const uint8_t* data = s->m_bones.Ptr();
    const size_t size = s->m_bones.Count();
    size_t at = size_t(s->m_boneCount) * 16;
    if (at > size)
        return false;
    bones->resize(s->m_boneCount);
    for (uint32_t i = 0; i < s->m_boneCount; ++i) {
        Bone& b = (*bones)[i];
        memcpy(b.rest, data + size_t(i) * 16, 12);
        memcpy(&b.flags, data + size_t(i) * 16 + 12, 4);
        if (at + 6 > size)
            return false;
        uint16_t n[3];
        memcpy(n, data + at, 6);
        at += 6;
        Track* tracks[3] = {&b.pos, &b.rot, &b.scale};
        const size_t valueSize[3] = {12, 16, 12};
        for (int k = 0; k < 3; ++k) {
            const size_t length = size_t(n[k]) * (4 + valueSize[k]);
            if (at + length > size)
                return false;
            *tracks[k] = Track{data + at, data + at + size_t(n[k]) * 4, n[k]};
            at += length;
        }
    }
    return true;
}

// The skeleton's parsed bones, parsed on first use and again whenever its bone data moved; null
// (logged by the caller) when the data is cut short.
const Bone* CachedBones(const CModelSkeleton* s) {
    if (s->m_poseBonesOf != s->m_bones.Ptr() || s->m_poseBonesBytes != s->m_bones.Count() ||
        s->m_poseBones.Count() != size_t(s->m_boneCount) * sizeof(Bone)) {
        std::vector<Bone> bones;
        s->m_poseBonesOf = nullptr;
        if (!ReadBones(s, &bones) || bones.size() != s->m_boneCount)
            return nullptr;
        s->m_poseBones.SetCount(uint32_t(bones.size() * sizeof(Bone)));
        if (!bones.empty())
            memcpy(s->m_poseBones.Ptr(), bones.data(), bones.size() * sizeof(Bone));
        s->m_poseBonesOf = s->m_bones.Ptr();
        s->m_poseBonesBytes = s->m_bones.Count();
    }
    return reinterpret_cast<const Bone*>(s->m_poseBones.Ptr());
}

template <uint32_t N>
inline void EvaluateN(const Track& track, int32_t t, float* out) {
    const ModelKeyPair p = ModelTrackLookupPacked(track.times, track.count, t);
    float a[N], b[N];
    memcpy(a, track.values + size_t(p.lo) * N * 4, N * 4);
    memcpy(b, track.values + size_t(p.hi) * N * 4, N * 4);
    if constexpr (N == 4)
        ModelTrackNlerp(out, a, b, p.fraction);
    else
        ModelTrackLerp(out, a, b, N, p.fraction);
}

inline void Evaluate(const Track& track, int32_t t, uint32_t n, float* out) {
    if (n == 4)
        EvaluateN<4>(track, t, out);
    else
        EvaluateN<3>(track, t, out);
}

void Rotate(const float q[4], const Vec3& pos) {
    float rows[3][4];
    const float p[3] = {pos.x, pos.y, pos.z};
    ModelTrackRows(rows, q, p);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
}

// A bone that faces the viewer keeps its translation and axis lengths and takes the view's
// rotation in place of its own.
void Face(uint32_t flags) {
    if (!(flags & (BONE_FACING | BONE_UPRIGHT)))
        return;
    const ModelView& view = ModelGetView();
    const float(*rows)[4] = (flags & BONE_UPRIGHT) ? view.upright : view.facing;
    GrTransformStrip(GR_TRANSFORM_WORLD, GR_STRIP_ROTATION);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
}

// A bone's local transform from one set at time t, applied to transform 2.
void Local(const Bone& rest, const Bone& a, int32_t t) {
    Vec3 pos{rest.rest[0], rest.rest[1], rest.rest[2]};
    if (a.pos.count) {
        float v[3];
        Evaluate(a.pos, t, 3, v);
        pos = Vec3{pos.x + v[0], pos.y + v[1], pos.z + v[2]};
    }
    // The common bone, rotated and scaled and not facing: both products in one step.
    if (a.rot.count && a.scale.count && !(rest.flags & (BONE_FACING | BONE_UPRIGHT))) {
        float q[4], v[3], rows[3][4];
        Evaluate(a.rot, t, 4, q);
        Evaluate(a.scale, t, 3, v);
        const float p[3] = {pos.x, pos.y, pos.z};
        ModelTrackRows(rows, q, p);
        const Vec3 s{v[0], v[1], v[2]};
        GrTransformMultiplyAxesScale(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2], &s);
        return;
    }
    if (a.rot.count) {
        float q[4];
        Evaluate(a.rot, t, 4, q);
        Rotate(q, pos);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, &pos);
    }
    Face(rest.flags);
    if (a.scale.count) {
        float v[3];
        Evaluate(a.scale, t, 3, v);
        const Vec3 s{v[0], v[1], v[2]};
        GrTransformScale(GR_TRANSFORM_WORLD, &s);
    }
}

// The blend of two sets' local transforms with the second's weight f.
void Blended(const Bone& rest, const Bone& a, int32_t ta, const Bone& b, int32_t tb, float f) {
    float pos[3] = {rest.rest[0], rest.rest[1], rest.rest[2]};
    float v[3];
    if (a.pos.count) {
        Evaluate(a.pos, ta, 3, v);
        for (int k = 0; k < 3; ++k)
            pos[k] += (1 - f) * v[k];
    }
    if (b.pos.count) {
        Evaluate(b.pos, tb, 3, v);
        for (int k = 0; k < 3; ++k)
            pos[k] += f * v[k];
    }
    const Vec3 p{pos[0], pos[1], pos[2]};
    if (a.rot.count || b.rot.count) {
        float qa[4] = {0, 0, 0, 1}, qb[4] = {0, 0, 0, 1}, q[4];
        if (a.rot.count)
            Evaluate(a.rot, ta, 4, qa);
        if (b.rot.count)
            Evaluate(b.rot, tb, 4, qb);
        ModelTrackNlerp(q, qa, qb, f);
        Rotate(q, p);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, &p);
    }
    Face(rest.flags);
    if (a.scale.count || b.scale.count) {
        float sa[3] = {1, 1, 1}, sb[3] = {1, 1, 1};
        if (a.scale.count)
            Evaluate(a.scale, ta, 3, sa);
        if (b.scale.count)
            Evaluate(b.scale, tb, 3, sb);
        const Vec3 s{f * sb[0] + (1 - f) * sa[0], f * sb[1] + (1 - f) * sa[1], f * sb[2] + (1 - f) * sa[2]};
        GrTransformScale(GR_TRANSFORM_WORLD, &s);
    }
}

// The animation set a sequence row plays: the skeleton's own, or one of its lineage.
const CModelSkeleton* SetOf(const CModel* m, uint32_t row) {
    const CModelSkeleton* s = m->m_skel;
    if (!s->m_seqCount)
        return s;
    if (row >= s->m_seqCount)
        return nullptr;
    const uint32_t lineage = s->m_sequences[row].lineage;
    if (!lineage)
        return s;
    return lineage <= s->m_lineage.Count() ? s->m_lineage[lineage - 1] : nullptr;
}

// The next n link points hang on the bone whose transform is current.
void PlaceLinks(CModel* m, uint32_t* next, uint32_t n) {
    const CModelSkeleton* s = m->m_skel;
    for (uint32_t k = 0; k < n && *next < s->m_linkPointCount && *next < m->m_actionPoints.Count(); ++k) {
        const uint32_t index = (*next)++;
        Vec3 local;
        memcpy(&local, s->m_linkPoints.Ptr() + size_t(index) * 6 + 1, 12);
        const GrMatrix& world = *GrTransformGet(GR_TRANSFORM_WORLD);
        ModelActionPoint& point = m->m_actionPoints[index];
        if (point.children)
            for (CModel* child : *point.children) {
                if (child->m_flags & MODEL_FLAG_PLACE_ONLY) {
                    GrMatrixTransformPoint(world, &child->m_position, local);
                    GrMatrixTransformVector(world, &child->m_forward, Vec3{0, 1, 0});
                    GrMatrixTransformVector(world, &child->m_up, Vec3{0, 0, -1});
                    child->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY | MODEL_FLAG_ORIENTED;
                    ModelImpostorMoved(child->m_impostor, child->m_position, child->m_forward, child->m_up);
                } else if (child->m_grModel) {
                    GrTransformPush(GR_TRANSFORM_WORLD);
                    GrTransformTranslate(GR_TRANSFORM_WORLD, &local);
                    GrModelSetTransform(child->m_grModel, 0);
                    GrTransformPop(GR_TRANSFORM_WORLD, 1);
                }
            }
        GrMatrixTransformPoint(world, &point.position, local);
        GrMatrixTransformVector(world, &point.direction, Vec3{0, 1, 0});
        ModelPlaceEffects(m, index, local);
    }
}

// A texture transform record: its header and its translation and scale tracks.
struct TexTransform {
    Vec3 offset;
    uint32_t flags = 0;
    Track translation, scale;
};

bool ReadTexTransforms(const CModelSkeleton* s, std::vector<TexTransform>* out) {
    out->clear();
    const uint8_t* data = s->m_texTransforms.Ptr();
    const size_t size = s->m_texTransforms.Count();
    size_t at = size_t(s->m_texTransformCount) * 20;
    if (at > size)
        return false;
    out->resize(s->m_texTransformCount);
    for (uint32_t i = 0; i < s->m_texTransformCount; ++i) {
        TexTransform& t = (*out)[i];
        memcpy(&t.offset, data + size_t(i) * 20, 12);
        memcpy(&t.flags, data + size_t(i) * 20 + 12, 4);
        if (at + 4 > size)
            return false;
        uint16_t n[2];
        memcpy(n, data + at, 4);
        at += 4;
        Track* tracks[2] = {&t.translation, &t.scale};
        for (int k = 0; k < 2; ++k) {
            if (at + size_t(n[k]) * 16 > size)
                return false;
            *tracks[k] = Track{data + at, data + at + size_t(n[k]) * 4, n[k]};
            at += size_t(n[k]) * 16;
        }
    }
    return true;
}

int32_t LastTime(const Track& t) {
    if (!t.count)
        return 0;
    int32_t v;
    memcpy(&v, t.times + size_t(t.count - 1) * 4, 4);
    return v;
}

// Transform 3 of every texture transform record of the primary set, blended with the secondary
// set's record while w is whole.
void PoseTextures(CModel* m, const CModelSkeleton* primary, const CModelSkeleton* secondary, float w) {
    std::vector<TexTransform> a, b;
    if (!m->m_grModel || !primary->m_texTransformCount)
        return;
    if (!ReadTexTransforms(primary, &a) || !ReadTexTransforms(secondary, &b)) {
        LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: texture transforms cut short",
                         m->m_skel->m_name);
        return;
    }
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (uint32_t j = 0; j < a.size(); ++j) {
        const TexTransform& t = a[j];
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        const bool free = t.flags & TEX_FREE_RUNNING;
        const int32_t time =
            free ? ModelFreeRunningTime(std::max(LastTime(t.translation), LastTime(t.scale))) : m->m_seqTime;
        float move[3] = {t.offset.x, t.offset.y, t.offset.z}, scale[3] = {1, 1, 1};
        bool scaled = false;
        const TexTransform* other = j < b.size() ? &b[j] : nullptr;
        if (free || int32_t(w) == 0 || !other) {
            if (t.translation.count) {
                float v[3];
                Evaluate(t.translation, time, 3, v);
                for (int k = 0; k < 3; ++k)
                    move[k] += v[k];
            }
            if (t.scale.count) {
                Evaluate(t.scale, time, 3, scale);
                scaled = true;
            }
        } else {
            if (t.translation.count) {
                float pv[3], sv[3] = {other->offset.x, other->offset.y, other->offset.z};
                Evaluate(t.translation, time, 3, pv);
                if (other->translation.count)
                    Evaluate(other->translation, m->m_seq2.time, 3, sv);
                for (int k = 0; k < 3; ++k)
                    move[k] += w * sv[k] + (1 - w) * pv[k];
            }
            if (t.scale.count) {
                float pv[3], sv[3] = {1, 1, 1};
                Evaluate(t.scale, time, 3, pv);
                if (other->scale.count)
                    Evaluate(other->scale, m->m_seq2.time, 3, sv);
                for (int k = 0; k < 3; ++k)
                    scale[k] = w * sv[k] + (1 - w) * pv[k];
                scaled = true;
            }
        }
        const Vec3 offset{move[0], move[1], move[2]}, factors{scale[0], scale[1], scale[2]};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        if (scaled)
            GrTransformScale(GR_TRANSFORM_TEXTURE, &factors);
        const Vec3 centre{-0.5f, -0.5f, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &centre);
        if (t.flags & TEX_TO_TEXTURE_SPACE) {
            const Vec3 half{0.5f, 0.5f, 0}, flip{0.5f, -0.5f, 1};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
            GrTransformScale(GR_TRANSFORM_TEXTURE, &flip);
        }
        GrModelSetTextureTransform(m->m_grModel, j);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

}  // namespace ModelPoseDetail

using namespace ModelPoseDetail;

bool ModelPoseSkeleton(CModel* m, float w) {
    const CModelSkeleton* primary = SetOf(m, m->m_seqIndex);
    const CModelSkeleton* secondary = w != 0 ? SetOf(m, m->m_seq2.row) : primary;
    const Bone* a = primary ? CachedBones(primary) : nullptr;
    const Bone* b = secondary ? CachedBones(secondary) : nullptr;
    const Bone* d = nullptr;
    const uint32_t count = m->m_skel->m_boneCount;
    if (!a || !b || primary->m_boneCount != count || secondary->m_boneCount != count) {
        LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: no animation set to pose",
                         m->m_skel->m_name);
        return false;
    }
    const int32_t ta = m->m_seqTime, tb = m->m_seq2.time;
    uint32_t depth = 0, slot = 0, link = 0, deformer = 0, light = 0;
    const CModelSkeleton* deformerSet = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const Bone& bone = a[i];
        uint32_t pops = bone.flags & 0xFF;
        if (pops > depth || depth - pops + 1 > MAX_DEPTH) {
            LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: bone %u climbs past its skeleton",
                             m->m_skel->m_name, i);
            break;
        }
        GrTransformPushPop(GR_TRANSFORM_WORLD, pops);
        depth = depth - pops + 1;
        while (deformer < m->m_deformers.Count() && m->m_deformers[deformer].index < i)
            ++deformer;
        if (deformer < m->m_deformers.Count() && m->m_deformers[deformer].index == i) {
            for (; deformer < m->m_deformers.Count() && m->m_deformers[deformer].index == i; ++deformer) {
                const ModelDeformer& def = m->m_deformers[deformer];
                const CModelSkeleton* set = SetOf(m, def.row);
                if (set != deformerSet) {
                    deformerSet = set;
                    d = set && set->m_boneCount == count ? CachedBones(set) : nullptr;
                }
                if (!d)
                    Local(bone, bone, ta);
                else
                    Blended(bone, bone, ta, d[i], def.time, def.weight);
            }
        } else if (w != 0) {
            Blended(bone, bone, ta, b[i], tb, w);
        } else {
            Local(bone, bone, ta);
        }
        if (bone.flags & BONE_LIGHT)
            ModelPlaceBoneLight(m, &light);
        if (const uint32_t n = (bone.flags >> 8) & 0x1F)
            PlaceLinks(m, &link, n);
        const Vec3 back{-bone.rest[0], -bone.rest[1], -bone.rest[2]};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &back);
        if (!(bone.flags & BONE_NO_SLOT)) {
            if (m->m_grModel)
                GrModelSetTransform(m->m_grModel, slot);
            if ((m->m_flags & 0x400) && m->m_grEffectModel)
                GrModelSetTransform(m->m_grEffectModel, slot);
            ++slot;
        }
    }
    if (depth)
        GrTransformPop(GR_TRANSFORM_WORLD, depth);
    ModelCheckEffectsPlaced(m);
    PoseTextures(m, primary, secondary, w);
    m->m_flags |= MODEL_FLAG_POSED;
    return true;
}
