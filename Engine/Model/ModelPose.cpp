#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelImpostor.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelTrack.h"

#include <xmmintrin.h>
#include <algorithm>
#include <cfloat>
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
    bool sameTimes;  // the three tracks have the same keys at the same times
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
        // Animation tools key a bone's three tracks together: then one look-up serves all three.
        b.sameTimes = n[0] && n[0] == n[1] && n[1] == n[2] &&
                      !memcmp(b.pos.times, b.rot.times, size_t(n[0]) * 4) &&
                      !memcmp(b.pos.times, b.scale.times, size_t(n[0]) * 4);
    }
    return true;
}

// What the common pose needs to know of a skeleton's bones, found once when they are parsed.
struct PoseSummary {
    bool plain;         // no bone faces the viewer, carries a light or link points, or climbs too far
    uint32_t maxDepth;  // the deepest level the walk reaches
    uint32_t maxSlots;  // the most matrix slots above its start the walk fills on the world transform
    // Every bone with keys keys all three tracks at the same times as every other such bone (as
    // skeletons exported at one frame rate are): then one look-up serves the whole skeleton.
    // times points at the first keyed bone's times, timeCount keys of them; null when no bone has keys.
    bool sharedTimes;
    const uint8_t* times;
    uint32_t timeCount;
};

// Whether every keyed bone of bones shares the first keyed bone's times; sets times and timeCount.
void FindSharedTimes(const std::vector<Bone>& bones, PoseSummary* summary) {
    summary->sharedTimes = true;
    summary->times = nullptr;
    summary->timeCount = 0;
    for (const Bone& b : bones) {
        if (!b.pos.count && !b.rot.count && !b.scale.count)
            continue;
        if (!b.sameTimes) {
            summary->sharedTimes = false;
            return;
        }
        if (!summary->times) {
            summary->times = b.pos.times;
            summary->timeCount = b.pos.count;
        } else if (b.pos.count != summary->timeCount ||
                   memcmp(b.pos.times, summary->times, size_t(b.pos.count) * 4)) {
            summary->sharedTimes = false;
            return;
        }
    }
}

PoseSummary Summarise(const std::vector<Bone>& bones) {
    PoseSummary summary{true, 0, 0, false, nullptr, 0};
    FindSharedTimes(bones, &summary);
    // The slot of each level's matrix, counted from the walk's start.
    uint32_t depth = 0, slotOf[MAX_DEPTH + 1] = {};
    for (const Bone& b : bones) {
        const uint32_t pops = b.flags & 0xFF;
        if (pops > depth || depth - pops + 1 > MAX_DEPTH ||
            (b.flags & (BONE_FACING | BONE_UPRIGHT | BONE_LIGHT)) || ((b.flags >> 8) & 0x1F)) {
            summary.plain = false;
            break;
        }
        const uint32_t parent = depth - pops;
        depth = parent + 1;
        // A bone scaled without a rotation moves, then scales, each into a new slot; every other
        // bone's local transform takes one.
        slotOf[depth] = slotOf[parent] + (!b.rot.count && b.scale.count ? 2 : 1);
        summary.maxDepth = std::max(summary.maxDepth, depth);
        summary.maxSlots = std::max(summary.maxSlots, slotOf[depth]);
    }
    return summary;
}

// The skeleton's parsed bones, followed by their summary, parsed on first use and again whenever
// its bone data moved; null (logged by the caller) when the data is cut short.
const Bone* CachedBones(const CModelSkeleton* s) {
    const size_t bytes = size_t(s->m_boneCount) * sizeof(Bone);
    if (s->m_poseBonesOf != s->m_bones.Ptr() || s->m_poseBonesBytes != s->m_bones.Count() ||
        s->m_poseBones.Count() != bytes + sizeof(PoseSummary)) {
        std::vector<Bone> bones;
        s->m_poseBonesOf = nullptr;
        if (!ReadBones(s, &bones) || bones.size() != s->m_boneCount)
            return nullptr;
        const PoseSummary summary = Summarise(bones);
        s->m_poseBones.SetCount(uint32_t(bytes + sizeof(PoseSummary)));
        if (!bones.empty())
            memcpy(s->m_poseBones.Ptr(), bones.data(), bytes);
        memcpy(s->m_poseBones.Ptr() + bytes, &summary, sizeof summary);
        s->m_poseBonesOf = s->m_bones.Ptr();
        s->m_poseBonesBytes = s->m_bones.Count();
    }
    return reinterpret_cast<const Bone*>(s->m_poseBones.Ptr());
}

// The summary behind the bones CachedBones returned.
PoseSummary SummaryOf(const CModelSkeleton* s) {
    PoseSummary summary;
    memcpy(&summary, s->m_poseBones.Ptr() + size_t(s->m_boneCount) * sizeof(Bone), sizeof summary);
    return summary;
}

template <uint32_t N>
inline void ValueAt(const Track& track, const ModelKeyPair& p, float* out) {
    float a[N], b[N];
    memcpy(a, track.values + size_t(p.lo) * N * 4, N * 4);
    memcpy(b, track.values + size_t(p.hi) * N * 4, N * 4);
    if constexpr (N == 4)
        ModelTrackNlerp(out, a, b, p.fraction);
    else
        ModelTrackLerp(out, a, b, N, p.fraction);
}

template <uint32_t N>
inline void EvaluateN(const Track& track, int32_t t, float* out) {
    ValueAt<N>(track, ModelTrackLookupPacked(track.times, track.count, t), out);
}

inline void Evaluate(const Track& track, int32_t t, uint32_t n, float* out) {
    if (n == 4)
        EvaluateN<4>(track, t, out);
    else
        EvaluateN<3>(track, t, out);
}

// Keys are read only when every factor is positive and finite, yet a blend can still round a factor
// to zero (keys near the smallest floats) or carry it past zero (weights outside 0..1); such a factor
// scales by the smallest normal float, which the transforms take, and every other stays as it is.
inline float ScaleFactor(float v) {
    return v > 0 ? v : FLT_MIN;
}
inline Vec3 ScaleOf(const float v[3]) {
    return Vec3{ScaleFactor(v[0]), ScaleFactor(v[1]), ScaleFactor(v[2])};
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
        const Vec3 s = ScaleOf(v);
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
        const Vec3 s = ScaleOf(v);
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
        const float v[3] = {f * sb[0] + (1 - f) * sa[0], f * sb[1] + (1 - f) * sa[1],
                            f * sb[2] + (1 - f) * sa[2]};
        const Vec3 s = ScaleOf(v);
        GrTransformScale(GR_TRANSFORM_WORLD, &s);
    }
}

bool s_walkAlways = false;

// A matrix of the common pose, its rows held as four floats each, so that a bone's products stay
// in registers from its parent's matrix to its slot.
struct PoseLevel {
    GrMatrixRow rows[3];
    uint32_t flags;
};

inline Vec3 Lerp3(const Track& track, const ModelKeyPair& p) {
    float a[3], b[3];
    memcpy(a, track.values + size_t(p.lo) * 12, 12);
    memcpy(b, track.values + size_t(p.hi) * 12, 12);
    const float f = p.fraction;
    return Vec3{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
}

inline PoseLevel Scaled(const PoseLevel& m, const Vec3& s) {
    const GrMatrixRow x{s.x, 0, 0, 0}, y{0, s.y, 0, 0}, z{0, 0, s.z, 0};
    return PoseLevel{{GrMatrixRowTimes(m.rows[0], x, y, z), GrMatrixRowTimes(m.rows[1], x, y, z),
                      GrMatrixRowTimes(m.rows[2], x, y, z)},
                     m.flags | GrMatrixScaleFlags(s)};
}

// What a plain bone's tracks give at one time: the rows of ModelTrackRows when it turns, else its
// position, and its scale when it has one.
struct BoneLocal {
    GrMatrixRow rows[3];
    float blend[4];  // the rotation's blend before normalising
    Vec3 pos;
    Vec3 scale;
    bool turns;
    bool scales;
};

// skeletonPair, when given, is the pair of every keyed bone's tracks (the summary's shared times).
// A turning bone's rotation is left as its blend and the blend's squared length (1 for a bone that
// does not turn), which FinishTurn makes into rows once the exact factors are known.
inline void EvaluatePlain(const Bone& b, int32_t t, const ModelKeyPair* skeletonPair, BoneLocal* out,
                          float* length) {
    const ModelKeyPair shared = skeletonPair  ? *skeletonPair
                                : b.sameTimes ? ModelTrackLookupPacked(b.pos.times, b.pos.count, t)
                                              : ModelKeyPair{};
    auto pairOf = [&](const Track& track) {
        return skeletonPair || b.sameTimes ? shared : ModelTrackLookupPacked(track.times, track.count, t);
    };
    Vec3 pos{b.rest[0], b.rest[1], b.rest[2]};
    if (b.pos.count) {
        const Vec3 v = Lerp3(b.pos, pairOf(b.pos));
        pos = Vec3{pos.x + v.x, pos.y + v.y, pos.z + v.z};
    }
    out->pos = pos;
    out->turns = b.rot.count != 0;
    *length = 1.0f;
    if (out->turns) {
        const ModelKeyPair p = pairOf(b.rot);
        float qa[4], qb[4];
        memcpy(qa, b.rot.values + size_t(p.lo) * 16, 16);
        memcpy(qb, b.rot.values + size_t(p.hi) * 16, 16);
        *length = ModelTrackNlerpBlend(out->blend, qa, qb, p.fraction);
    }
    out->scales = b.scale.count != 0;
    if (out->scales) {
        const Vec3 v = Lerp3(b.scale, pairOf(b.scale));
        out->scale = Vec3{ScaleFactor(v.x), ScaleFactor(v.y), ScaleFactor(v.z)};
    }
}

// The rows of ModelTrackRows for a turning bone's normalised blend.
inline void FinishTurn(BoneLocal* local, float length, float exact) {
    const float scale = ModelTrackNlerpFactor(length, exact);
    const float x = local->blend[0] * scale, y = local->blend[1] * scale, z = local->blend[2] * scale,
                w = local->blend[3] * scale;
    const Vec3& pos = local->pos;
    local->rows[0] = GrMatrixRow{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), pos.x};
    local->rows[1] = GrMatrixRow{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), pos.y};
    local->rows[2] = GrMatrixRow{2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), pos.z};
}

// ModelTrackNlerpExact of four lengths at once: the same square roots and quotients, lane by lane.
inline void ExactFactors4(const float* lengths, float* exact) {
    const __m128 n = _mm_loadu_ps(lengths);
    const __m128 e = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(n));
    _mm_storeu_ps(exact, _mm_and_ps(_mm_cmpgt_ps(n, _mm_setzero_ps()), e));
}

// Local() of a plain bone onto its parent's matrix: the products the world transform makes for
// the same calls, in the same order.
inline PoseLevel LocalPlain(const BoneLocal& local, const PoseLevel& parent) {
    PoseLevel out;
    if (local.turns) {
        for (int r = 0; r < 3; ++r)
            out.rows[r] = GrMatrixRowTimes(parent.rows[r], local.rows[0], local.rows[1], local.rows[2]);
        out.flags = parent.flags | GR_MATRIX_ROTATION;
    } else {
        for (int r = 0; r < 3; ++r)
            out.rows[r] = GrMatrixRowTranslated(parent.rows[r], local.pos);
        out.flags = parent.flags;
    }
    return local.scales ? Scaled(out, local.scale) : out;
}

// The common pose: one animation set at one time, no deformer, and bones that only move, turn and
// scale. Each level's matrix is kept in a private stack in place of the world transform's, so the
// world transform is left as the walk would leave it, and every slot gets the matrix the walk
// would give it. False, with nothing done, when the world transform would not have room for the
// walk: the walk then meets the stack's own checks.
bool PosePlain(CModel* m, const Bone* bones, uint32_t count, const PoseSummary& summary, int32_t t) {
    uint32_t pushes, slots;
    GrTransformGetRoom(GR_TRANSFORM_WORLD, &pushes, &slots);
    if (!summary.plain || summary.maxDepth >= pushes || summary.maxSlots > slots)
        return false;
    PoseLevel levels[MAX_DEPTH + 1];
    const GrMatrix* top = GrTransformGet(GR_TRANSFORM_WORLD);
    for (int r = 0; r < 3; ++r)
        memcpy(&levels[0].rows[r], top->m[r], 16);
    levels[0].flags = top->flags;
    const HGrModel effect = (m->m_flags & 0x400) ? m->m_grEffectModel : nullptr;
    uint32_t depth = 0, slot = 0;
    // The tracks of a run of bones first, then their products: a bone's tracks do not wait for its
    // parent's matrix, so the two halves overlap bone with bone.
    constexpr uint32_t RUN = 16;
    const ModelKeyPair skeletonPair = summary.sharedTimes && summary.times
                                          ? ModelTrackLookupPacked(summary.times, summary.timeCount, t)
                                          : ModelKeyPair{};
    const ModelKeyPair* shared = summary.sharedTimes && summary.times ? &skeletonPair : nullptr;
    BoneLocal locals[RUN];
    // The slot matrices go to the draw models in batches, one handle look-up for each.
    constexpr uint32_t BATCH = 64;
    GrMatrix matrices[BATCH];
    uint32_t batchSlot = 0;
    auto flush = [&] {
        if (m->m_grModel && slot > batchSlot)
            GrModelSetTransformMatrices(m->m_grModel, batchSlot, slot - batchSlot, matrices);
        if (effect && slot > batchSlot)
            GrModelSetTransformMatrices(effect, batchSlot, slot - batchSlot, matrices);
        batchSlot = slot;
    };
    for (uint32_t first = 0; first < count; first += RUN) {
        const uint32_t n = std::min(RUN, count - first);
        // The rotations' exact factors four at a time: a square root and a quotient take the
        // same time for four lanes as for one.
        alignas(16) float lengths[RUN], exact[RUN];
        for (uint32_t k = 0; k < n; ++k)
            EvaluatePlain(bones[first + k], t, shared, &locals[k], &lengths[k]);
        for (uint32_t k = n; k % 4; ++k)
            lengths[k] = 1.0f;
        for (uint32_t k = 0; k < n; k += 4)
            ExactFactors4(lengths + k, exact + k);
        for (uint32_t k = 0; k < n; ++k)
            if (locals[k].turns)
                FinishTurn(&locals[k], lengths[k], exact[k]);
        if (slot - batchSlot > BATCH - RUN)
            flush();
        for (uint32_t k = 0; k < n; ++k) {
            const Bone& bone = bones[first + k];
            const uint32_t parent = depth - (bone.flags & 0xFF);
            depth = parent + 1;
            const PoseLevel local = LocalPlain(locals[k], levels[parent]);
            const Vec3 back{-bone.rest[0], -bone.rest[1], -bone.rest[2]};
            PoseLevel& level = levels[depth];
            for (int r = 0; r < 3; ++r)
                level.rows[r] = GrMatrixRowTranslated(local.rows[r], back);
            level.flags = local.flags;
            if (!(bone.flags & BONE_NO_SLOT)) {
                GrMatrix& matrix = matrices[slot - batchSlot];
                for (int r = 0; r < 3; ++r)
                    memcpy(matrix.m[r], &level.rows[r], 16);
                matrix.flags = level.flags;
                ++slot;
            }
        }
    }
    flush();
    return true;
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
        point.placed = true;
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

void PoseWalk(CModel* m, const Bone* a, const Bone* b, float w);

}  // namespace ModelPoseDetail

using namespace ModelPoseDetail;

bool ModelPoseSkeleton(CModel* m, float w) {
    const CModelSkeleton* primary = SetOf(m, m->m_seqIndex);
    const CModelSkeleton* secondary = w != 0 ? SetOf(m, m->m_seq2.row) : primary;
    const Bone* a = primary ? CachedBones(primary) : nullptr;
    const Bone* b = secondary ? CachedBones(secondary) : nullptr;
    const uint32_t count = m->m_skel->m_boneCount;
    if (!a || !b || primary->m_boneCount != count || secondary->m_boneCount != count) {
        LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: no animation set to pose",
                         m->m_skel->m_name);
        return false;
    }
    if (w != 0 || m->m_deformers.Count() || s_walkAlways ||
        !PosePlain(m, a, count, SummaryOf(primary), m->m_seqTime))
        PoseWalk(m, a, b, w);
    ModelCheckEffectsPlaced(m);
    PoseTextures(m, primary, secondary, w);
    m->m_flags |= MODEL_FLAG_POSED;
    return true;
}

// Every bone in turn on the world transform: blends, deformers, facing bones, lights and links.
void ModelPoseDetail::PoseWalk(CModel* m, const Bone* a, const Bone* b, float w) {
    const uint32_t count = m->m_skel->m_boneCount;
    const Bone* d = nullptr;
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
}

void ModelPoseWalkAlwaysForTest(bool always) {
    s_walkAlways = always;
}
