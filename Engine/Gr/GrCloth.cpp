// Cloth: locked vertices follow the model's skeleton, free ones move by Verlet integration at a fixed
// step, held by distance constraints and pushed out of colliders; fills interpolate between the two
// latest steps and write position, normal and texture coordinates.
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/GrTransformInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace GrClothDetail {

using GrEffectVec::Add;
using GrEffectVec::Cross;
using GrEffectVec::Dot;
using GrEffectVec::Mul;
using GrEffectVec::Sub;

// This is 1/900, the square of a step of 1/30, and it multiplies the acceleration in the Verlet
// step of Update. It is a literal of its own beside GR_CLOTH_STEP, which drives the timer, so the
// two have to be changed together.
constexpr float CLOTH_STEP_SQUARED = 0.0011111112f;
// Compared with the squared distance the anchor moved between two steps: more than 40 units counts
// as a teleport, exactly 40 does not.
constexpr float CLOTH_TELEPORT_SQUARED = 1600;
// The upper bound that GrClothCreate accepts. The table s_clothWriters has a front and a back
// writer for 1 to 4 sets, so raising this needs new writers too.
constexpr uint32_t CLOTH_MAX_TEXCOORDS = 4;

// One switch for all cloths. At 0, Update returns before touching any state and both count getters
// report 0, so the simulation resumes from where it stood.
uint32_t s_clothEnabled = 1;

// Keeps two vertices of one level a given distance apart. The rest length is held at the anchor's
// current scale: ScaleRestLengths multiplies it whenever that scale changes.
struct Constraint {
    uint32_t index[2];
    float rest;
};
// The center and axis are in the space of the bone, and Collide brings them into the space of the
// simulated vertices at each pass. The bone is an index into the model's world transforms, not
// into the palette used for skinning.
struct Collider {
    uint32_t type, bone;
    Vec3 center, axis;
    float radius;
};
// Recipe for one vertex that the coarse level drops: a weighted sum of three vertices the coarse
// level keeps. SetLod uses it when the cloth returns to the full level.
struct LodRebuild {
    float weight[3];
    uint16_t source[3];
};
// State of one detail level. The two position arrays are the latest and the preceding step, and
// their difference is the velocity; before the first Update both hold the untransformed rest
// shape. The locked arrays hold the rest points of the locked vertices and the places the skeleton
// gives them in the current step.
struct ParticleSystem {
    std::vector<Vec3> positions, positionsPrev;
    std::vector<Constraint> constraints;
    std::vector<Vec3> lockedRest, lockedPositions;
};

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return Add(a, Mul(Sub(b, a), t));
}
// MathFastRecip works in place, so the value is taken by copy and the caller's number stays as it
// was.
float Recip(float x) {
    MathFastRecip(&x);
    return x;
}

// Writes one vertex layout: position, normal, then N texture-coordinate pairs; the back writer
// negates the normals.
class ClothVertexWriter {
public:
    ClothVertexWriter(uint32_t count, uint32_t back) : m_count(count), m_back(back) {}
    virtual ~ClothVertexWriter() = default;
    // The destination is packed at 24 + 8 * N bytes per vertex, and texCoords holds 2 * N floats
    // per vertex. OutputVertices places the back side by m_vertexSize, which must agree with this
    // stride.
    virtual void Write(uint8_t* dest, const Vec3* positions, const Vec3* normals, const float* texCoords,
                       uint32_t count) const = 0;
    // Not unique: two sets in front and one set at the back both give 2. FindWriter therefore
    // compares the two fields as well as the hash.
    uint32_t Hash() const { return m_count << (m_back ? 1 : 0); }
    uint32_t m_count, m_back;
};

// With the set count as a template argument, the copy sizes and the stride are constants in the
// inner loop, and only one virtual call is made per side.
template <uint32_t N, bool Back>
class TClothVertexWriter final : public ClothVertexWriter {
public:
    TClothVertexWriter() : ClothVertexWriter(N, Back) {}
    void Write(uint8_t* dest, const Vec3* positions, const Vec3* normals, const float* texCoords,
               uint32_t count) const override {
        for (uint32_t i = 0; i < count; ++i) {
            Vec3 n = normals[i];
            // Subtracting from 0 instead of negating turns a zero component into +0 rather than
            // -0.
            if (Back)
                n = {0 - n.x, 0 - n.y, 0 - n.z};
            std::memcpy(dest, &positions[i], 12);
            std::memcpy(dest + 12, &n, 12);
            std::memcpy(dest + 24, texCoords + size_t(i) * 2 * N, 8 * N);
            dest += 24 + 8 * N;
        }
    }
};

const TClothVertexWriter<1, false> s_writer1;
const TClothVertexWriter<2, false> s_writer2;
const TClothVertexWriter<3, false> s_writer3;
const TClothVertexWriter<4, false> s_writer4;
const TClothVertexWriter<1, true> s_writer1Back;
const TClothVertexWriter<2, true> s_writer2Back;
const TClothVertexWriter<3, true> s_writer3Back;
const TClothVertexWriter<4, true> s_writer4Back;
// FindWriter searches this table from end to end, so the order of the entries carries no meaning.
const ClothVertexWriter* const s_clothWriters[8] = {&s_writer1,     &s_writer2,     &s_writer3,
                                                    &s_writer4,     &s_writer1Back, &s_writer2Back,
                                                    &s_writer3Back, &s_writer4Back};

// The back argument has to be exactly 0 or 1, because it is compared with the stored value; a raw
// flag bit would match nothing. A count outside 1 to 4 yields null, which OutputVertices asserts
// on.
const ClothVertexWriter* FindWriter(uint32_t count, uint32_t back) {
    const uint32_t hash = count << (back ? 1 : 0);
    for (const ClothVertexWriter* w : s_clothWriters)
        if (w->Hash() == hash && w->m_count == count && w->m_back == back)
            return w;
    return nullptr;
}

// Scratch shared by every fill: grown to the largest cloth, never shrunk.
std::vector<Vec3> s_skinned, s_out, s_outNormals;

// Level 0 holds the full cloth and level 1 an optional coarser one made of its first vertices.
// Vertices are ordered with the locked ones first, so a loop that starts at m_numLockedVerts
// touches only free ones. Simulation runs in the space of the model's palette, and OutputVertices
// moves the result into the space of the matrices it is given.
class CGrCloth : public CGrDynasetBase {
public:
    CGrCloth(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t matrixRefCount,
             const uint32_t* matrixRefs)
        : CGrDynasetBase(groupCount, groupTransformCounts, matrixRefCount, matrixRefs) {}

    uint32_t GetTag() const override { return m_modelTag; }
    uint32_t GetFvf() const override { return m_fvf; }
    // The back faces of a two-sided cloth are already part of m_ib, so nothing is doubled here,
    // unlike in GetVertexCount.
    uint32_t GetIndexCount() const override {
        return s_clothEnabled ? static_cast<uint32_t>(m_ib[m_lodLevel].size()) : 0;
    }
    // The stored counts cover one side only: 100 vertices are reported as 200 for a two-sided
    // cloth, the front block followed by the back block.
    uint32_t GetVertexCount() const override {
        return s_clothEnabled ? m_lodVertexCount[m_lodLevel] * (m_twoSided ? 2 : 1) : 0;
    }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* matrices, const GrMatrix* view,
                        uint32_t* transformed, uint32_t flags) override;

    void SetupLevel(uint32_t level, uint32_t vertexCount, uint32_t stride, const uint8_t* vertices,
                    uint32_t indexCount, const uint16_t* indices);
    void ScaleRestLengths(float factor);
    void Relax(std::vector<Vec3>& p, const Constraint& c) const;
    void Collide(std::vector<Vec3>& p, const Collider& c, const GrMatrix& w) const;
    void ComputeNormals();
    void Update(float dt, uint32_t iterations, CGrModel* model, uint32_t submodel, Vec3 accel, float mass);
    void SetLod(uint32_t lod);

    ParticleSystem m_cps[2];
    uint32_t m_modelTag = 0;
    uint32_t m_twoSided = 0;
    // Stays 1 until a step has carried the rest shape into the palette's space; while it is set,
    // Update accepts a dt of 0.
    uint32_t m_firstUpdate = 1;
    uint32_t m_flags = 0;
    uint32_t m_fvf = 0;
    std::vector<uint16_t> m_ib[2];
    // The anchor is the matrix of the first vertex's group at the latest and at the preceding
    // step. OutputVertices blends the two with the same weight as the positions, so the cloth and
    // its frame of reference stay in step.
    GrMatrix m_anchor{}, m_anchorPrev{};
    // Anchor scale that the rest lengths currently include. It has to change together with them,
    // or the next ratio in Update would be wrong.
    float m_scale = 1;
    uint32_t m_lodLevel = 0;
    // Time left until the next step, from 0 to GR_CLOTH_STEP. OutputVertices also derives its
    // interpolation weight from it.
    float m_stepTimer = 0;
    // Sized for the current level, not for the full one; SetLod resizes both.
    std::vector<Vec3> m_normals, m_normalsPrev;
    uint32_t m_numLockedVerts = 0;
    uint32_t m_numLodLevels = 1;
    std::vector<Collider> m_colliders;
    uint32_t m_vertexSize = 0;
    std::vector<float> m_texCoords;
    uint32_t m_texCoordCount = 0;
    // Entry 0 belongs to the first dropped vertex, so vertex k is found at k -
    // m_lodVertexCount[1].
    std::vector<LodRebuild> m_lodRebuild;
    uint32_t m_lodVertexCount[2] = {0, 0};
    // Palette index per vertex. It covers just the locked vertices, or all vertices when the cloth
    // was created with GR_CLOTH_SOFT_LOCK, as the free ones are then skinned too.
    std::vector<uint32_t> m_vertGroups;
    std::vector<Vec3> m_restPositions;
    // One weight per free vertex of the full level, the first belonging to vertex
    // m_numLockedVerts: 0 leaves the simulated position, 1 gives the skinned one.
    std::vector<float> m_softLock;
};

// Reads m_twoSided and m_numLockedVerts, so both must be set before the call, and vertexCount may
// not be below the locked count. Only the first 12 bytes of each vertex are used, which lets the
// caller pass any stride.
void CGrCloth::SetupLevel(uint32_t level, uint32_t vertexCount, uint32_t stride, const uint8_t* vertices,
                          uint32_t indexCount, const uint16_t* indices) {
    ParticleSystem& ps = m_cps[level];
    m_lodVertexCount[level] = vertexCount;
    ps.positions.assign(vertexCount, {0, 0, 0});
    m_ib[level].assign(indices, indices + indexCount);
    // Each triangle is appended again with its corners reversed and moved to the second vertex
    // block. With 100 vertices, triangle 0, 1, 2 gives 102, 101, 100. The vertex limit for two
    // sides in GrClothCreate keeps these sums within 16 bits.
    if (m_twoSided)
        for (uint32_t t = 0; t + 2 < indexCount; t += 3)
            for (uint32_t k = 3; k-- > 0;)
                m_ib[level].push_back(static_cast<uint16_t>(indices[t + k] + vertexCount));
    for (uint32_t i = 0; i < vertexCount; ++i)
        std::memcpy(&ps.positions[i], vertices + size_t(i) * stride, 12);
    ps.lockedRest.assign(ps.positions.begin(), ps.positions.begin() + m_numLockedVerts);
    ps.lockedPositions.assign(m_numLockedVerts, {0, 0, 0});
    // With both arrays equal the cloth starts at rest. The first Update reads the rest shape from
    // positionsPrev.
    ps.positionsPrev = ps.positions;
}

// A point of the palette's space brought back into the anchor's. Scale keys may stretch a bone's
// axes by different factors, and the quick inverse (transpose over one squared scale) holds only
// for a scale that is the same on every axis, so such an anchor is undone through its full inverse.
// An anchor that cannot be inverted (a zero or overflowing determinant) maps every point to 0.
Vec3 IntoAnchor(const GrMatrix& anchor, const Vec3& p) {
    Vec3 out;
    if (!(anchor.flags & GR_MATRIX_NON_UNIFORM_SCALE)) {
        GrMatrixInverseTransformPoint(anchor, &out, p);
        return out;
    }
    // The inversion works in place, so it is done on a copy of the caller's anchor.
    GrMatrix inverse = anchor;
    IGrMatrixInvertCofactors(&inverse, true);
    GrMatrixTransformPoint(inverse, &out, p);
    return out;
}

// The factor is relative, new scale over old. Both levels are scaled, including the idle one, so
// that SetLod can switch without correcting any lengths.
void CGrCloth::ScaleRestLengths(float factor) {
    for (ParticleSystem& ps : m_cps)
        for (Constraint& c : ps.constraints)
            c.rest *= factor;
}

// Moves both ends by equal and opposite amounts, avoiding a square root. Locked vertices are moved
// as well; Update puts them back at the end of each pass.
void CGrCloth::Relax(std::vector<Vec3>& p, const Constraint& c) const {
    const float r = c.rest;
    // A rest length of 0 has no reciprocal: such a constraint holds nothing.
    if (!(r > 0))
        return;
    const Vec3 d = Sub(p[c.index[1]], p[c.index[0]]);
    const float f = r * r + Dot(d, d);
    // One Newton step for the length of d, starting from r. It is exact when the length is r and
    // too large otherwise: r = 1 and a length of 1.2 give 2.44 / 2 = 1.22.
    const float l = f * Recip(2 * r);
    // This is 1 / l, capped at 1 so that a very short constraint is not thrown apart. For r = 1
    // and a length of 0.5, l is 0.625 and 1.6 becomes 1; k is then -0.1875 and the ends move out
    // to a length of 0.6875. Two coincident vertices stay together, since d is 0.
    const float g = std::min(Recip(f) * 2 * r, 1.0f);
    const float k = 0.5f * g * (l - r);
    p[c.index[0]] = Add(p[c.index[0]], Mul(d, k));
    p[c.index[1]] = Sub(p[c.index[1]], Mul(d, k));
}

// Pushes the free vertices out of one collider, w being the matrix of its bone. Results for round
// shapes are approximate and improve over the passes that Update makes.
void CGrCloth::Collide(std::vector<Vec3>& p, const Collider& col, const GrMatrix& w) const {
    Vec3 c, a;
    GrMatrixTransformPoint(w, &c, col.center);
    GrMatrixTransformVector(w, &a, col.axis);
    // An axis of length 0 skips the normalisation and stays 0, which avoids dividing by zero.
    float inv = Dot(a, a);
    if (inv > 0) {
        MathFastInvSqrt(&inv);
        a = Mul(a, inv);
    }
    // Under uneven scale the largest factor is taken, so the collider grows to cover the stretched
    // shape rather than falling short of it.
    const float r = GrMatrixGetMaxScale(w) * col.radius;
    const size_t count = p.size();
    switch (col.type) {
        case GR_CLOTH_COLLIDER_CYLINDER:
            if (!(r > 0))
                return;  // no radius: nothing to push out of
            for (size_t i = m_numLockedVerts; i < count; ++i) {
                const Vec3 v = Sub(p[i], c);
                const float t = Dot(v, a);
                // The cylinder starts at its center and runs along the axis without an end;
                // vertices behind the center are left alone.
                if (t < 0)
                    continue;
                const Vec3 q = Sub(v, Mul(a, t));
                const float u = Dot(q, q);
                if (u < r * r) {
                    // The divisor estimates the length of q as (u + r * r) / (2 * r), which is
                    // never below the true length, so the vertex lands inside or on the surface.
                    // For r = 1 and a distance of 0.5 the estimate is 0.625, f is 1.6 and the new
                    // distance 0.8. A vertex on the axis stays there, as q is 0.
                    const float f = r / ((u + r * r) / (2 * r) + 1e-8f);
                    p[i] = Add(Add(Mul(q, f), Mul(a, t)), c);
                }
            }
            break;
        case GR_CLOTH_COLLIDER_PLANE: {
            // Offset of the plane along its unit normal. A vertex with a smaller projection is
            // moved by the difference, which puts it on the plane; the radius plays no part.
            const float e = Dot(a, c);
            for (size_t i = m_numLockedVerts; i < count; ++i) {
                const float l = Dot(a, p[i]);
                if (l < e)
                    p[i] = Add(p[i], Mul(a, e - l));
            }
            break;
        }
        case GR_CLOTH_COLLIDER_SPHERE:
            if (!(r > 0))
                return;
            for (size_t i = m_numLockedVerts; i < count; ++i) {
                const Vec3 v = Sub(p[i], c);
                const float u = Dot(v, v);
                if (u < r * r) {
                    // Same estimate as for the cylinder, measured from the center: r = 2 and a
                    // distance of 1 give 5 / 4 = 1.25, so f is 1.6 and the vertex moves to a
                    // distance of 1.6.
                    const float f = r / ((r * r + u) / (2 * r) + 1e-8f);
                    p[i] = Add(c, Mul(v, f));
                }
            }
            break;
        default:
            AssertFailed("No valid case for switch variable 'curr->type'", __FILE__, __LINE__);
    }
}

// Must run after the positions of a step are final. The previous result is kept by swapping the
// arrays, so that level 0 can interpolate its normals as it does its positions.
void CGrCloth::ComputeNormals() {
    ASSERT(m_normals.size() == m_normalsPrev.size());
    std::swap(m_normals, m_normalsPrev);
    std::fill(m_normals.begin(), m_normals.end(), Vec3{0, 0, 0});
    const std::vector<Vec3>& p = m_cps[m_lodLevel].positions;
    const std::vector<uint16_t>& ib = m_ib[m_lodLevel];
    // The second half of a two-sided index list points past the end of m_normals. Only the front
    // half is summed, and the back writer derives the other side by negation.
    const size_t front = m_twoSided ? ib.size() / 2 : ib.size();
    for (size_t t = 0; t + 2 < front; t += 3) {
        const uint16_t t0 = ib[t], t1 = ib[t + 1], t2 = ib[t + 2];
        // The cross product is left at its full length, twice the triangle's area, so large
        // triangles weigh more in the normals of their corners.
        const Vec3 n = Cross(Sub(p[t1], p[t0]), Sub(p[t2], p[t0]));
        m_normals[t0] = Add(m_normals[t0], n);
        m_normals[t1] = Add(m_normals[t1], n);
        m_normals[t2] = Add(m_normals[t2], n);
    }
    if (m_flags & GR_CLOTH_NORMALIZE) {
        for (Vec3& n : m_normals) {
            const float m = Dot(n, n);
            // Subtracting the bits and halving them gives a first guess for 1 / sqrt(m), which the
            // next line refines once. For m = 4 the guess is 0.5 and stays 0.5; for m = 2 it is
            // 0.75 and becomes about 0.706. For m = 0 the guess is large but finite, so a zero
            // normal stays zero.
            const float x = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(m)) >> 1);
            const float y = x * (1.47f - 0.47f * m * x * x);
            n = Mul(n, y);
        }
    }
}

// Runs at most one step per call, however large dt is. The checks come before the timer is
// touched, so a refused call uses up no time.
void CGrCloth::Update(float dt, uint32_t iterations, CGrModel* model, uint32_t submodel, Vec3 accel,
                      float mass) {
    if (!s_clothEnabled)
        return;
    // The first call is let through with dt 0 so that the cloth can be placed on the model before
    // time passes.
    if (dt < 1e-8f && !m_firstUpdate)
        return;
    if (submodel >= model->m_submodel.Count()) {
        LogMsg(LOG_ERROR, "GrClothUpdate(): submodel %u out of range", submodel);
        return;
    }
    uint32_t paletteCount = 0;
    const GrMatrix* palette = IGrModelGetGroupMatrices(model, submodel, &paletteCount);
    // The palette depends on the model and submodel passed in, so the groups are checked against
    // its real size on each call, before anything is indexed by them.
    for (uint32_t g : m_vertGroups) {
        if (g >= paletteCount) {
            LogMsg(LOG_ERROR, "GrClothUpdate(): vertex group %u past the %u matrices of the submodel", g,
                   paletteCount);
            return;
        }
    }
    ASSERT(!m_vertGroups.empty());
    // The first entry of the groups picks the anchor. There is at least one, because GrClothCreate
    // demands a locked vertex unless soft lock supplies an entry for each vertex.
    const GrMatrix a = palette[m_vertGroups[0]];
    const float s = GrMatrixGetMaxScale(a);
    // A bone scaled to nothing gives no space to simulate in (and its table square root is a tiny
    // number, not 0); the cloth waits for a usable anchor.
    if (!(s >= 1e-8f))
        return;

    m_stepTimer -= dt;
    if (m_stepTimer > 0)
        return;
    // Adding the step instead of resetting to it carries the overshoot forward. If dt spans more
    // than a whole step, the timer is still negative and the surplus is dropped, so a slow frame
    // slows the cloth instead of causing a burst of steps.
    m_stepTimer += GR_CLOTH_STEP;
    if (m_stepTimer < 0)
        m_stepTimer = 0;
    // The mass divides the anchor's pull further down, and 0 would divide by zero.
    if (mass == 0)
        mass = 1e-8f;
    m_modelTag = model->m_tag;

    ParticleSystem& ps = m_cps[m_lodLevel];
    const size_t count = ps.positions.size();
    bool teleported = false;
    // Carries the rest shape through the anchor into the palette's space. Only the current level
    // is converted; SetLod hands the result to the other one. Equal positions in both arrays mean
    // no initial velocity.
    if (m_firstUpdate) {
        teleported = true;
        m_anchor = m_anchorPrev = a;
        // Setting the scale here, along with the rest lengths, keeps the later comparison with s
        // from scaling them a second time.
        m_scale = s;
        if (m_scale != 1)
            ScaleRestLengths(m_scale);
        for (size_t i = 0; i < count; ++i) {
            Vec3 q;
            GrMatrixTransformPoint(a, &q, ps.positionsPrev[i]);
            ps.positions[i] = ps.positionsPrev[i] = q;
        }
        m_firstUpdate = 0;
    }
    const Vec3 d{a.m[0][3] - m_anchor.m[0][3], a.m[1][3] - m_anchor.m[1][3], a.m[2][3] - m_anchor.m[2][3]};
    const float dd = Dot(d, d);
    // After a large jump the whole cloth is shifted with the anchor instead of being dragged
    // across the gap. Writing both arrays removes the velocity.
    if (dd > CLOTH_TELEPORT_SQUARED) {
        for (size_t i = 0; i < count; ++i)
            ps.positions[i] = ps.positionsPrev[i] = Add(ps.positionsPrev[i], d);
        teleported = true;
    }
    // On a teleport both anchors are made equal, so that fills do not blend across the jump.
    m_anchorPrev = teleported ? a : m_anchor;
    m_anchor = a;
    // The lengths follow a change of the bone's scale by ratio: going from 2 to 3 multiplies them
    // by 1.5.
    if (std::fabs(s - m_scale) > 1e-8f) {
        ScaleRestLengths(s / m_scale);
        m_scale = s;
    }
    float len = dd;
    MathFastSqrt(&len);
    // Adds an acceleration against the anchor's movement, equal to -d / (GR_CLOTH_STEP * mass).
    // With d = (3, 0, 0) and a mass of 2, accel.x drops by 1.5 / GR_CLOTH_STEP. The length test
    // avoids a division by zero when the anchor stands still.
    if (len > 1e-8f && !teleported) {
        accel.x += ((-len / GR_CLOTH_STEP) * (d.x / len)) / mass;
        accel.y += ((-len / GR_CLOTH_STEP) * (d.y / len)) / mass;
        accel.z += ((-len / GR_CLOTH_STEP) * (d.z / len)) / mass;
    }
    ASSERT(m_vertGroups.size() >= m_numLockedVerts);
    for (size_t i = 0; i < count; ++i) {
        const Vec3 c = ps.positions[i], pr = ps.positionsPrev[i];
        // Position plus last movement plus acceleration times the squared step. The result
        // overwrites the older state, which is no longer needed, and the swap after the loop makes
        // it the current one.
        ps.positionsPrev[i] = {(2 * c.x - pr.x) + accel.x * CLOTH_STEP_SQUARED,
                               (2 * c.y - pr.y) + accel.y * CLOTH_STEP_SQUARED,
                               (2 * c.z - pr.z) + accel.z * CLOTH_STEP_SQUARED};
    }
    std::swap(ps.positions, ps.positionsPrev);
    for (uint32_t j = 0; j < m_numLockedVerts; ++j)
        GrMatrixTransformPoint(palette[m_vertGroups[j]], &ps.lockedPositions[j], ps.lockedRest[j]);

    const CGrModelCombined& combined = model->m_combined;
    // The order within a pass matters: constraints first, then colliders so that their push is not
    // undone by the constraints of the same pass, and the locked vertices last so that they finish
    // exactly on the skeleton.
    for (uint32_t it = 0; it < iterations; ++it) {
        for (const Constraint& c : ps.constraints)
            Relax(ps.positions, c);
        for (const Collider& c : m_colliders) {
            if (c.bone >= combined.m_worldToCombined.Count())
                continue;  // refused when added to a model with fewer transforms
            // The collider's bone numbers the world transforms, so it is mapped to the combined
            // matrices first.
            Collide(ps.positions, c, combined.m_combinedMatrix[combined.m_worldToCombined[c.bone]]);
        }
        std::copy(ps.lockedPositions.begin(), ps.lockedPositions.end(), ps.positions.begin());
    }
    // The forces and constraints of this step have moved the vertices again; equal arrays keep
    // that from turning into velocity and leave fills nothing to interpolate.
    if (teleported)
        ps.positionsPrev = ps.positions;

    // Inverted infinities let the first vertex set both corners.
    Vec3 lo{HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (const Vec3& p : ps.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    IGrDynasetSetBox(this, IntoAnchor(m_anchor, lo), IntoAnchor(m_anchor, hi));
    ComputeNormals();
}

// Switches levels while keeping the motion: the coarse level's vertices are the first ones of the
// full level, so both position arrays are copied over for the shared range. Requests past the last
// level are clamped, so 3 becomes 1 on a cloth with two levels.
void CGrCloth::SetLod(uint32_t requested) {
    const uint32_t newLod = std::min(requested, m_numLodLevels - 1);
    if (newLod == m_lodLevel)
        return;
    // Makes the next Update with time in it step at once, which computes normals for the new
    // level. Until then fills use the latest positions unblended.
    m_stepTimer = 0;
    const uint32_t newCount = m_lodVertexCount[newLod], oldCount = m_lodVertexCount[m_lodLevel];
    // OutputVertices requires both normal arrays to match the level's vertex count.
    m_normals.resize(newCount);
    m_normalsPrev.resize(newCount);
    const uint32_t shared = std::min(newCount, oldCount);
    ParticleSystem &from = m_cps[m_lodLevel], &to = m_cps[newLod];
    std::copy(from.positions.begin(), from.positions.begin() + shared, to.positions.begin());
    std::copy(from.positionsPrev.begin(), from.positionsPrev.begin() + shared, to.positionsPrev.begin());
    if (newLod == 0) {
        ASSERT(m_lodLevel == 1);
        const std::vector<Vec3>& p = from.positions;
        // Rebuilds the vertices that the coarse level lacks. Weights of 0.5, 0.5 and 0 put one
        // midway between its first two sources. Both arrays get the same value, so these vertices
        // start without velocity.
        for (uint32_t k = m_lodVertexCount[1]; k < m_lodVertexCount[0]; ++k) {
            const LodRebuild& r = m_lodRebuild[k - m_lodVertexCount[1]];
            const Vec3 v = Add(Add(Mul(p[r.source[1]], r.weight[1]), Mul(p[r.source[0]], r.weight[0])),
                               Mul(p[r.source[2]], r.weight[2]));
            to.positions[k] = to.positionsPrev[k] = v;
        }
    }
    m_lodLevel = newLod;
}

// Fills one frame from the simulated state without changing it. Vertices are written in the space
// of the matrices passed in, and a two-sided cloth gets its second block right after the first.
void CGrCloth::OutputVertices(uint32_t /*vertexCount*/, void* vertices, uint32_t vertexFvf,
                              uint32_t indexCount, uint16_t* indices, const GrMatrix* matrices,
                              const GrMatrix* /*view*/, uint32_t* transformed, uint32_t /*flags*/) {
    if (!(vertexFvf == m_fvf))
        AssertFailed("vertexFvf == m_fvf", __FILE__, __LINE__);
    if (!(indexCount == m_ib[m_lodLevel].size()))
        AssertFailed("indexCount == m_ib[m_lodLevel].Count()", __FILE__, __LINE__);
    *transformed = 1;
    const uint32_t verts = m_lodVertexCount[m_lodLevel];
    ASSERT(verts <= m_restPositions.size());
    ASSERT(verts == m_normals.size() && verts == m_normalsPrev.size());
    // Weight of the latest step: 0 when the timer is full, 1 when it has run out. A quarter of a
    // step left gives 0.75, so what is drawn trails the simulation by up to one step.
    const float t = 1 - m_stepTimer / GR_CLOTH_STEP;

    // The anchors are blended element by element and inverted. The product w then takes simulated
    // points out of the blended anchor and into the space of the first matrix given.
    GrMatrix b;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            b.m[r][c] = m_anchorPrev.m[r][c] + t * (m_anchor.m[r][c] - m_anchorPrev.m[r][c]);
    // Flags from both anchors are joined, so a property such as uneven scale is still marked when
    // only one of them has it.
    b.flags = m_anchorPrev.flags | m_anchor.flags;
    GrMatrixInvert(&b);
    GrMatrix w;
    GrMatrixMultiply(&w, matrices[0], b);

    // The three arrays are resized together, so the size of one stands for all.
    if (s_skinned.size() < verts) {
        s_skinned.resize(verts);
        s_out.resize(verts);
        s_outNormals.resize(verts);
    }
    ASSERT(m_vertGroups.size() >= m_numLockedVerts);
    for (uint32_t j = 0; j < m_numLockedVerts; ++j) {
        // Locked vertices are skinned with this frame's matrices instead of being interpolated, so
        // they show no lag against the model.
        GrMatrixTransformPoint(matrices[m_vertGroups[j]], &s_skinned[j], m_restPositions[j]);
        s_out[j] = s_skinned[j];
    }
    const ParticleSystem& ps = m_cps[m_lodLevel];
    // The flag may be set at creation, before any weights exist. If the cloth has free vertices,
    // GrClothSetSoftLock must then be called before the first fill.
    const bool soft = (m_flags & GR_CLOTH_SOFT_LOCK) != 0;
    if (soft) {
        ASSERT(m_vertGroups.size() >= verts);
        ASSERT(m_softLock.size() == m_cps[0].positions.size() - m_numLockedVerts);
    }
    for (uint32_t k = m_numLockedVerts; k < verts; ++k) {
        const Vec3 s = Lerp(ps.positionsPrev[k], ps.positions[k], t);
        Vec3 v;
        GrMatrixTransformPoint(w, &v, s);
        if (soft) {
            GrMatrixTransformPoint(matrices[m_vertGroups[k]], &s_skinned[k], m_restPositions[k]);
            // Moves the simulated point towards the skinned one by its weight: 0.25 covers a
            // quarter of the distance.
            v = Add(v, Mul(Sub(s_skinned[k], v), m_softLock[k - m_numLockedVerts]));
        }
        s_out[k] = v;
    }
    for (uint32_t i = 0; i < verts; ++i) {
        // The coarse level skips the interpolation and uses the normals of the latest step.
        const Vec3 n = m_lodLevel == 0 ? Lerp(m_normalsPrev[i], m_normals[i], t) : m_normals[i];
        GrMatrixTransformVector(w, &s_outNormals[i], n);
    }
    const ClothVertexWriter* front = FindWriter(m_texCoordCount, 0);
    ASSERT(front);
    uint8_t* dest = static_cast<uint8_t*>(vertices);
    front->Write(dest, s_out.data(), s_outNormals.data(), m_texCoords.data(), verts);
    if (m_twoSided) {
        const ClothVertexWriter* back = FindWriter(m_texCoordCount, 1);
        ASSERT(back);
        // The offset of one full vertex block matches the vertexCount that SetupLevel added to the
        // indices of the back faces.
        back->Write(dest + size_t(verts) * m_vertexSize, s_out.data(), s_outNormals.data(),
                    m_texCoords.data(), verts);
    }
    // An empty list skips the copy, as memcpy must not be given null pointers even for zero bytes.
    if (indexCount)
        std::memcpy(indices, m_ib[m_lodLevel].data(), size_t(indexCount) * 2);
}

CGrCloth* FromHandle(HGrCloth cloth) {
    return static_cast<CGrCloth*>(IGrIdFromHandle(cloth, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

// A count of 0 is accepted without reading the array, so callers may then pass null.
bool IndicesBelow(uint32_t count, const uint16_t* indices, uint32_t limit) {
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= limit)
            return false;
    return true;
}

}  // namespace GrClothDetail

// Vertices arrive as position followed by texture coordinates, without normals, and the locked
// ones must come first. Bad input is logged and yields null before anything is allocated. The
// checks are ordered so that pointers and counts are tested before the index list is read.
HGrCloth GrClothCreate(uint32_t texCoordCount, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                       const uint32_t* vertGroups, uint32_t groupCount, const uint32_t* groupTransformCounts,
                       uint32_t matrixRefCount, const uint32_t* matrixRefs, uint32_t flags) {
    using namespace GrClothDetail;
    const bool soft = (flags & GR_CLOTH_SOFT_LOCK) != 0;
    const char* fault = nullptr;
    if (texCoordCount < 1 || texCoordCount > CLOTH_MAX_TEXCOORDS)
        fault = "texture sets outside 1-4";
    else if (!vertexCount || !vertices || (indexCount && !indices) || indexCount % 3)
        fault = "no vertices or a broken index list";
    else if ((flags & GR_CLOTH_TWO_SIDED) && vertexCount > GR_CLOTH_MAX_TWO_SIDED_VERTICES)
        fault = "too many vertices for two sides";
    else if (!IndicesBelow(indexCount, indices, vertexCount))
        fault = "index past the vertices";
    else if (lockCount > vertexCount || (!lockCount && !soft))
        fault = "lock count out of range";
    if (!fault && groupTransformCounts)
        for (uint32_t g = 0; g < groupCount && !fault; ++g)
            if (!groupTransformCounts[g])
                fault = "empty vertex group";
    // The palette holds one matrix per transform that the groups reference.
    uint32_t transformCount = 1;
    // Takes the highest transform referenced plus one: references 0, 4 and 2 give 5. Without
    // references only group 0 is accepted. Update checks again against the palette it really gets.
    for (uint32_t i = 0; matrixRefs && i < matrixRefCount; ++i)
        transformCount = std::max(transformCount, matrixRefs[i] + 1);
    // Soft lock skins the free vertices too, so each vertex needs a group. This size is fixed
    // here, which is why GrClothSetSoftLock refuses a cloth that has too few entries.
    const uint32_t groupEntries = soft ? vertexCount : lockCount;
    for (uint32_t i = 0; !fault && vertGroups && i < groupEntries; ++i)
        if (vertGroups[i] >= transformCount)
            fault = "vertex group past the transforms";
    if (fault) {
        LogMsg(LOG_ERROR, "GrClothCreate(): %s", fault);
        return nullptr;
    }
    ASSERT(PropIsInteractive());
    auto* cloth = new CGrCloth(groupCount, groupTransformCounts, matrixRefCount, matrixRefs);
    cloth->m_vertGroups.assign(groupEntries, 0);
    if (vertGroups)
        cloth->m_vertGroups.assign(vertGroups, vertGroups + groupEntries);
    cloth->m_twoSided = flags & GR_CLOTH_TWO_SIDED;
    cloth->m_flags = flags;
    cloth->m_numLockedVerts = lockCount;
    cloth->m_texCoordCount = texCoordCount;
    // One bit per texture set, starting at bit 8: two sets give 3 << 8, or 0x300.
    cloth->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | (((1u << texCoordCount) - 1) << 8);
    cloth->m_vertexSize = GrFvfGetVertexSize(cloth->m_fvf);
    // The stride of the input, which has no normals. The output vertices are larger and use
    // m_vertexSize.
    const uint32_t stride = 12 + 8 * texCoordCount;
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    cloth->m_restPositions.resize(vertexCount);
    cloth->m_texCoords.resize(size_t(vertexCount) * 2 * texCoordCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        std::memcpy(&cloth->m_restPositions[i], bytes + size_t(i) * stride, 12);
        std::memcpy(&cloth->m_texCoords[size_t(i) * 2 * texCoordCount], bytes + size_t(i) * stride + 12,
                    8 * texCoordCount);
    }
    cloth->m_normals.assign(vertexCount, {0, 0, 0});
    cloth->m_normalsPrev.assign(vertexCount, {0, 0, 0});
    // Has to come after the locked count and the two-sided flag are stored, since SetupLevel reads
    // both.
    cloth->SetupLevel(0, vertexCount, stride, bytes, indexCount, indices);
    // Identity anchors can be inverted, so a fill before the first Update places the free vertices
    // at their rest points through the first matrix.
    GrMatrixSetIdentity(&cloth->m_anchor);
    GrMatrixSetIdentity(&cloth->m_anchorPrev);
    return reinterpret_cast<HGrCloth>(HandleCreate(cloth, "HGrCloth", GR_KEY_GEOMETRY, nullptr, nullptr));
}

// Adds the one coarser level allowed, built from the first vertexCount vertices of the full level.
// Call it before the first Update: the positions copied are the current ones, and SetupLevel takes
// the rest points of the locked vertices from them.
bool GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                   const float* weights, const uint16_t* sources) {
    GrClothDetail::CGrCloth* ptr = GrClothDetail::FromHandle(cloth);
    const uint32_t full = static_cast<uint32_t>(ptr->m_cps[0].positions.size());
    // From 100 down to 60 vertices gives 40 dropped ones, each needing three weights and three
    // sources. A count above the full level gives 0 here and is refused below.
    const uint32_t dropped = full >= vertexCount ? full - vertexCount : 0;
    const char* fault = nullptr;
    if (ptr->m_numLodLevels != 1)
        fault = "a second level exists";
    else if (vertexCount < ptr->m_numLockedVerts || vertexCount > full || !vertexCount)
        fault = "vertex count out of range";
    else if ((indexCount && !indices) || indexCount % 3 ||
             !GrClothDetail::IndicesBelow(indexCount, indices, vertexCount))
        fault = "index past the vertices";
    else if (dropped &&
             (!weights || !sources || !GrClothDetail::IndicesBelow(3 * dropped, sources, vertexCount)))
        fault = "source past the level's vertices";
    if (fault) {
        LogMsg(LOG_ERROR, "GrClothAddLod(): %s", fault);
        return false;
    }
    std::vector<uint8_t> current(size_t(vertexCount) * 12);
    std::memcpy(current.data(), ptr->m_cps[0].positions.data(), current.size());
    ptr->SetupLevel(1, vertexCount, 12, current.data(), indexCount, indices);
    ptr->m_lodRebuild.resize(dropped);
    for (uint32_t k = 0; k < dropped; ++k)
        for (uint32_t j = 0; j < 3; ++j) {
            ptr->m_lodRebuild[k].weight[j] = weights[3 * k + j];
            ptr->m_lodRebuild[k].source[j] = sources[3 * k + j];
        }
    // Set last, once the level is complete, since this count is what lets SetLod and
    // GrClothSetConstraints reach level 1.
    ptr->m_numLodLevels = 2;
    return true;
}

// Replaces the whole list of one level. Lengths given before the first Update are in the rest
// shape's units and get the anchor's scale then; a list set later is used as given until the scale
// next changes.
bool GrClothSetConstraints(HGrCloth cloth, uint32_t lod, uint32_t count, const uint16_t* pairs,
                           const void* restLengths) {
    GrClothDetail::CGrCloth* ptr = GrClothDetail::FromHandle(cloth);
    if (lod > 1 || lod >= ptr->m_numLodLevels || (count && (!pairs || !restLengths)) ||
        !GrClothDetail::IndicesBelow(2 * count, pairs,
                                     static_cast<uint32_t>(ptr->m_cps[lod].positions.size()))) {
        LogMsg(LOG_ERROR, "GrClothSetConstraints(): level %u or a pair out of range", lod);
        return false;
    }
    std::vector<GrClothDetail::Constraint>& list = ptr->m_cps[lod].constraints;
    list.resize(count);
    const auto* rest = static_cast<const uint8_t*>(restLengths);
    for (uint32_t i = 0; i < count; ++i) {
        list[i].index[0] = pairs[2 * i];
        list[i].index[1] = pairs[2 * i + 1];
        // The lengths come through an untyped pointer, so they are copied bytewise and need no
        // alignment.
        std::memcpy(&list[i].rest, rest + size_t(i) * 4, 4);
    }
    // Relax works on positions already changed by earlier constraints, so the order affects the
    // result. Sorting makes it independent of the order in which the caller lists distinct pairs.
    std::sort(list.begin(), list.end(),
              [](const GrClothDetail::Constraint& a, const GrClothDetail::Constraint& b) {
                  return a.index[0] != b.index[0] ? a.index[0] < b.index[0] : a.index[1] < b.index[1];
              });
    return true;
}

// Nothing is checked here: a bone the model lacks is skipped by Update, and a type without a case
// reaches the assertion in Collide.
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t bone, const Vec3& center, const Vec3& axis,
                        float radius) {
    GrClothDetail::FromHandle(cloth)->m_colliders.push_back({type, bone, center, axis, radius});
}

// Needs exactly one weight per free vertex of the full level, whatever level is active, and a
// group for each vertex. The old weights stay in place when the call is refused.
bool GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights) {
    GrClothDetail::CGrCloth* ptr = GrClothDetail::FromHandle(cloth);
    const size_t free = ptr->m_cps[0].positions.size() - ptr->m_numLockedVerts;
    if (count != free || (count && !weights) || ptr->m_vertGroups.size() < ptr->m_cps[0].positions.size()) {
        LogMsg(LOG_ERROR, "GrClothSetSoftLock(): %u weights for %u free vertices", count, uint32_t(free));
        return false;
    }
    ptr->m_softLock.assign(weights, weights + count);
    ptr->m_flags |= GR_CLOTH_SOFT_LOCK;
    return true;
}

void GrClothSetLod(HGrCloth cloth, uint32_t lod) {
    GrClothDetail::FromHandle(cloth)->SetLod(lod);
}

void GrClothUpdate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                   const Vec3& acceleration, float mass) {
    GrClothDetail::CGrCloth* ptr = GrClothDetail::FromHandle(cloth);
    ptr->Update(dt, iterations, IGrModelFromHandle(model), submodel, acceleration, mass);
}

void GrClothEnable(uint32_t enabled) {
    GrClothDetail::s_clothEnabled = enabled;
}

void GrClothClose(HGrCloth cloth) {
    GrClothDetail::FromHandle(cloth);
    HandleClose(reinterpret_cast<HandleRec*>(cloth));
}

// The pointer refers to the active level's current buffer. A step swaps the buffers and SetLod
// changes the level, so fetch it again after either.
const Vec3* IGrClothGetPositions(HGrCloth cloth, uint32_t* count, float* stepTimer) {
    const GrClothDetail::CGrCloth* ptr = GrClothDetail::FromHandle(cloth);
    const std::vector<Vec3>& p = ptr->m_cps[ptr->m_lodLevel].positions;
    *count = static_cast<uint32_t>(p.size());
    *stepTimer = ptr->m_stepTimer;
    return p.data();
}
