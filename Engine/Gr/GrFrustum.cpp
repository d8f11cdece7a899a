// The cached view frustum and the callbacks through which back ends read the frustum's and the
// models' matrices. Frustums are recycled through a spare list, so the camera may change many
// times a frame without allocating.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTransformInt.h"

#include <cmath>
#include <cstring>

// Hands out one frustum built from the view and projection matrices and keeps it until the
// matrices are reported as changed; the next request then builds another. Building derives
// world-space points, planes and a depth, and assigns an id. Back ends pass that id, or a model's
// id, to the callbacks near the end and receive matrices in the layout they need. The model
// callbacks reach a model's matrices through a table of step functions that must be filled
// beforehand. Converted matrices are returned in static buffers, so a result holds only until the
// same callback runs again.
GrFrustum::GrFrustum() = default;
GrFrustum::~GrFrustum() = default;

namespace GrFrustumDetail {

// Clip x, y and w of the apex and the far corners, and the near corners of an orthographic one.
constexpr float FAR_POINTS[5][3] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
// Listed in the same order as the far corners, so near corner k lies on the same edge as far point
// k + 1. The third column of ORTHO_PLANES relies on this.
constexpr float NEAR_CORNERS[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
// Each row names points u, a and c, and the normal is (c - a) x (u - a), so the order within a row
// decides which side is positive. In clip coordinates row 0 has u = (-1, -1, 1), a = (-1, 1, 1)
// and c = the apex, giving (-2, 0, -2): the centre (0, 0, 1) comes out negative, so normals point
// outwards. The rows are the sides x = -1, y = -1, x = 1, y = 1, then the far plane.
constexpr uint32_t PERSPECTIVE_PLANES[5][3] = {{1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};
// The first two columns index the far points, the third NEAR_CORNERS. An orthographic volume has
// no apex shared by its sides, so the third point is the near corner on a's edge: row 0 takes near
// corner 3, which lies on the edge of far point 4.
constexpr uint32_t ORTHO_PLANES[4][3] = {{1, 4, 3}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Load3(const float p[3]) {
    return Vec3{p[0], p[1], p[2]};
}

// The plane with normal n (normalised by the table root) through point p.
void PlaneThrough(float out[4], Vec3 n, const Vec3& p) {
    // MathFastInvSqrt replaces the squared length in k by its inverse root, in place.
    float k = Dot(n, n);
    MathFastInvSqrt(&k);
    out[0] = n.x * k;
    out[1] = n.y * k;
    out[2] = n.z * k;
    // Taken from the already scaled normal, so p satisfies the plane equation even where the root
    // is only approximate.
    out[3] = -(out[0] * p.x + out[1] * p.y + out[2] * p.z);
}

void Negate(float plane[4]) {
    for (uint32_t i = 0; i < 4; ++i)
        plane[i] = -plane[i];
}

// A clip-space (x, y, w) point in world space: inverse projection, then inverse view.
Vec3 ClipToWorld(const GrMatrix& inverseProjection, const GrMatrix& view, const float clip[3]) {
    Vec3 v, world;
    GrMatrixTransformPoint(inverseProjection, &v, Load3(clip));
    GrMatrixInverseTransformPoint(view, &world, v);
    return world;
}

// A last-in, first-out list threaded through the frustums' own m_spareNext.
struct SpareList {
    GrFrustum* head = nullptr;
    GrFrustum* Head() const { return head; }
};

// Owns the current frustum and the spares. The cache holds one reference to the current frustum,
// and a spare keeps a count of 1 while it waits, so it can become current again without touching
// the count.
class GrFrustumCache {
public:
    // Expects Destroy to have run before static destruction; nothing is freed here.
    ~GrFrustumCache() {
        ASSERT(!m_current);
        ASSERT(!m_spareList.Head());
    }

    // Returns the current frustum without adding a reference. A caller that keeps it past a matrix
    // change has to add its own.
    GrFrustum* Get() {
        if (m_current)
            return m_current;
        ASSERT(IGrDeviceGetCount());
        if (m_spareList.Head()) {
            m_current = m_spareList.head;
            m_spareList.head = m_current->m_spareNext;
            m_current->m_spareNext = nullptr;
        } else {
            m_current = new GrFrustum;
            m_current->AddRef();
        }
        ASSERT(m_current->GetRefCount() == 1);
        Build(m_current);
        return m_current;
    }

    // A count of 1 means this is the last holder, and the frustum is retired with that count
    // intact instead of dropping to 0. Callers may give back only references they added, because
    // the cache's own reference belongs to ReleaseCurrent.
    void Release(GrFrustum* frustum) {
        if (frustum->GetRefCount() == 1) {
            Retire(frustum);
            return;
        }
        const int32_t prevCount = frustum->m_refCount.fetch_sub(1);
        ASSERT(prevCount);
    }

    void ReleaseCurrent() {
        if (!m_current)
            return;
        GrFrustum* frustum = m_current;
        // Forgotten before the release, so the next Get builds a new one. If someone else still
        // holds the old frustum, it lives on with its id, matrices and occluders until that holder
        // releases it.
        m_current = nullptr;
        Release(frustum);
    }

    void Destroy() {
        // The current frustum goes first: if the cache held its last reference, it lands on the
        // spare list and the loop below deletes it with the others. A frustum still referenced
        // elsewhere is not deleted here.
        ReleaseCurrent();
        while (GrFrustum* curr = m_spareList.Head()) {
            ASSERT(curr->GetId() == DDI_INVALID_ID);
            ASSERT(curr->GetType() == DDI_IDS);
            ASSERT(curr->GetRefCount() == 1);
            m_spareList.head = curr->m_spareNext;
            curr->m_spareNext = nullptr;
            curr->m_refCount.fetch_sub(1);
            delete curr;
            ASSERT(curr != m_spareList.Head());
        }
    }

    bool HasCurrent() const { return m_current != nullptr; }

private:
    // The last reference: the id goes back to its table and the object waits for reuse.
    void Retire(GrFrustum* frustum) {
        const uint32_t m_id = frustum->m_id;
        const uint32_t m_type = frustum->m_type;
        ASSERT(m_id != DDI_INVALID_ID);
        ASSERT(m_type < DDI_IDS);
        frustum->ReleaseId();
        // Occluders belong to one camera position, so a recycled frustum must start without them.
        frustum->m_occluders.Clear();
        frustum->m_spareNext = m_spareList.head;
        m_spareList.head = frustum;
    }

    static void Build(GrFrustum* f) {
        {
            const uint32_t m_id = f->m_id;
            const uint32_t m_type = f->m_type;
            // A frustum arriving here must have no id, either because it is new or because Retire
            // gave the id back; AssignId then registers it for look-up by the callbacks.
            ASSERT(m_id == DDI_INVALID_ID);
            ASSERT(m_type == DDI_IDS);
        }
        f->AssignId(DDI_ID_FRUSTUM);
        // The matrices are copied, so a holder of this frustum keeps seeing the camera it was
        // built for.
        f->m_view = *GrTransformGet(GR_TRANSFORM_VIEW);
        f->m_projection = *GrTransformGet(GR_TRANSFORM_PROJECTION);
        // Used as the inverse of the projection just copied, so the two have to be in step when
        // the frustum is built.
        const GrMatrix& inverse = *IGrTransformGetHidden();
        Vec3 points[5];
        for (uint32_t i = 0; i < 5; ++i) {
            points[i] = ClipToWorld(inverse, f->m_view, FAR_POINTS[i]);
            f->m_points[i][0] = points[i].x;
            f->m_points[i][1] = points[i].y;
            f->m_points[i][2] = points[i].z;
        }
        if (!(f->m_projection.flags & GR_MATRIX_ORTHO)) {
            for (uint32_t i = 0; i < 5; ++i) {
                const Vec3& pu = points[PERSPECTIVE_PLANES[i][0]];
                const Vec3& pa = points[PERSPECTIVE_PLANES[i][1]];
                const Vec3& pc = points[PERSPECTIVE_PLANES[i][2]];
                PlaneThrough(f->m_planes[i], Cross(Sub(pc, pa), Sub(pu, pa)), pu);
            }
        } else {
            for (uint32_t i = 0; i < 4; ++i) {
                const Vec3& pu = points[ORTHO_PLANES[i][0]];
                const Vec3& pa = points[ORTHO_PLANES[i][1]];
                const Vec3 cc = ClipToWorld(inverse, f->m_view, NEAR_CORNERS[ORTHO_PLANES[i][2]]);
                PlaneThrough(f->m_planes[i], Cross(Sub(cc, pa), Sub(pu, pa)), pu);
            }
            // The far plane needs no near corner: three of the far corners define it.
            GrPlaneFromPoints(f->m_planes[4], points[3], points[4], points[1]);
        }
        const float nearClip[3] = {0, 0, 1.0f / 1024.0f};
        const Vec3 nearCentre = ClipToWorld(inverse, f->m_view, nearClip);
        const Vec3 mean{(points[1].x + points[2].x + points[3].x + points[4].x) * 0.25f,
                        (points[1].y + points[2].y + points[3].y + points[4].y) * 0.25f,
                        (points[1].z + points[2].z + points[3].z + points[4].z) * 0.25f};
        // The mean of the far corners is the image of clip point (0, 0, 1), so the depth runs from
        // w = 1/1024 to w = 1 along the central axis. That is 1023/1024 of the distance from the
        // image of (0, 0, 0).
        const Vec3 d = Sub(mean, nearCentre);
        f->m_depth = std::sqrt(Dot(d, d));
    }

    GrFrustum* m_current = nullptr;
    SpareList m_spareList;
};

GrFrustumCache s_cache;

// Registers the clean-up with the device's steps during static initialisation; the comma
// expression exists only to give the constant a value.
const bool s_stepSet = (IGrDeviceSteps()->destroyFrustums = GrTransformDestroyFrustums, true);

// Filled in through IGrModelSteps. The model callbacks assert that the step they need is set.
GrModelSteps s_modelSteps;

// One growable output buffer per callback, reused from call to call.
TArray<float> s_depthPlanes{64};
// Each callback has its own buffer, so fetching one kind of matrix leaves the results of the
// others valid.
TArray<float> s_matrices4x4{256};
TArray<float> s_matrices3x4{192};
TArray<float> s_bumpEnv{64};
TArray<float> s_texture4x4{256};

// The count only goes up, so a smaller request reuses the buffer and leaves old values behind its
// own entries. Growing may move the storage, which ends the life of pointers returned earlier.
float* Grow(TArray<float>& buffer, uint32_t floats) {
    if (buffer.Count() < floats)
        buffer.SetCount(floats);
    return buffer.Ptr();
}

CGrIdObject* Model(uint32_t modelId) {
    return IGrIdLookup(DDI_ID_MODEL, modelId);
}

const GrMatrix* SubmodelMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count) {
    ASSERT(s_modelSteps.submodelMatrices);
    return s_modelSteps.submodelMatrices(Model(modelId), submodel, count);
}

// Fills entries of a callback's buffer (floats each) from a model's matrix array: entries whose
// index has all bits set are left as they are; the low byte of the others selects the matrix.
using ModelArrayStep = const GrMatrix* (*)(CGrIdObject* model, uint32_t* count);
template <class F>
float* FillSelected(uint32_t modelId, ModelArrayStep step, TArray<float>& bufferArray, uint32_t floats,
                    uint32_t count, const uint32_t* indices, F&& fill) {
    CGrIdObject* model = Model(modelId);
    ASSERT(step);
    uint32_t transformCount = 0;
    const GrMatrix* matrices = step(model, &transformCount);
    float* buffer = Grow(bufferArray, count * floats);
    for (uint32_t i = 0; i < count; ++i) {
        if (indices[i] == 0xFFFFFFFF)
            continue;
        // Only the low byte counts: 0x00000102 selects matrix 2, while 0xFFFFFFFF was skipped
        // above and is not read as matrix 255.
        const uint32_t index = indices[i] & 0xFF;
        ASSERT(index < transformCount);
        // Written at position i and not packed, so output entries line up with the caller's
        // indices even when some are skipped.
        fill(i, matrices[index], buffer + floats * i);
    }
    return buffer;
}

}  // namespace GrFrustumDetail

// ---- Cache ----

GrFrustum* GrTransformGetFrustum() {
    return GrFrustumDetail::s_cache.Get();
}

void GrTransformReleaseFrustum(GrFrustum* frustum) {
    GrFrustumDetail::s_cache.Release(frustum);
}

void GrFrustumAddRef(GrFrustum* frustum) {
    frustum->AddRef();
}

// Has to follow a change of the view or projection; otherwise Get keeps returning planes of the
// old camera. Nothing is rebuilt until the next request.
void IGrTransformFrustumChanged() {
    GrFrustumDetail::s_cache.ReleaseCurrent();
}

bool IGrTransformHasFrustum() {
    return GrFrustumDetail::s_cache.HasCurrent();
}

void GrTransformDestroyFrustums() {
    GrFrustumDetail::s_cache.Destroy();
}

// Stores the occluders in the current frustum, building it if needed, so they are lost when the
// camera changes and must be set again. Corners are in world space. Each quad takes five planes,
// its face and then its four edges, so two quads give 40 floats or 10 planes.
void GrTransformSetOccluders(uint32_t count, const float (*quads)[4][3]) {
    GrFrustum* f = GrTransformGetFrustum();
    Vec3 eye;
    GrMatrixInverseTransformPoint(f->m_view, &eye, Vec3{0, 0, 0});
    f->m_occluders.SetCount(count * 5 * 4);
    float(*planes)[4] = reinterpret_cast<float(*)[4]>(f->m_occluders.Ptr());
    for (uint32_t quad = 0; quad < count; ++quad) {
        Vec3 q[4];
        for (uint32_t i = 0; i < 4; ++i)
            q[i] = GrFrustumDetail::Load3(quads[quad][i]);
        float* face = planes[quad * 5];
        GrFrustumDetail::PlaneThrough(
            face, GrFrustumDetail::Cross(GrFrustumDetail::Sub(q[2], q[1]), GrFrustumDetail::Sub(q[0], q[1])),
            q[0]);
        const Vec3 n{face[0], face[1], face[2]};
        // The eye goes on the positive side whatever the corners' order.
        const bool flipped = GrFrustumDetail::Dot(GrFrustumDetail::Sub(eye, q[0]), n) < 0;
        // Face and edges flip together, which puts the region hidden behind the quad on the
        // negative side of all five planes. With the eye at the origin and corners (-1,-1,1),
        // (1,-1,1), (1,1,1), (-1,1,1), the face starts as (0,0,1,-1) and flips to (0,0,-1,1): the
        // eye gives 1, the hidden point (0,0,2) gives -1.
        if (flipped)
            GrFrustumDetail::Negate(face);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t j = (i + 1) % 4;
            // The plane through the eye and the edge from corner i to the next, wrapping from 3 to
            // 0.
            float* edge = planes[quad * 5 + 1 + i];
            GrFrustumDetail::PlaneThrough(
                edge,
                GrFrustumDetail::Cross(GrFrustumDetail::Sub(q[j], q[i]), GrFrustumDetail::Sub(eye, q[i])),
                eye);
            if (flipped)
                GrFrustumDetail::Negate(edge);
        }
    }
}

// Either output may be null. The arrays, five entries each, lie inside the frustum and are valid
// only while it is held.
void GrFrustumGetPlanes(GrFrustum* frustum, const float (**planes)[4], const float (**points)[3]) {
    if (planes)
        *planes = frustum->m_planes;
    if (points)
        *points = frustum->m_points;
}

// Every output is written, so none may be null. The occluder plane count is in planes, five for
// each quad.
void GrFrustumGetCullData(GrFrustum* frustum, uint32_t* id, const float (**planes)[4], float* depth,
                          uint32_t* occluderPlaneCount, const float (**occluderPlanes)[4]) {
    *id = frustum->m_id;
    *planes = frustum->m_planes;
    *depth = frustum->m_depth;
    *occluderPlaneCount = frustum->m_occluders.Count() / 4;
    *occluderPlanes = reinterpret_cast<const float(*)[4]>(frustum->m_occluders.Ptr());
}

const GrMatrix* GrFrustumGetView(GrFrustum* frustum) {
    return &frustum->m_view;
}

// ---- Callbacks ----

GrModelSteps* IGrModelSteps() {
    return &GrFrustumDetail::s_modelSteps;
}

// The id must belong to a frustum still in use, since retiring one gives its id back. The eye is
// the view-space origin carried back into world space.
void IGrFrustumGetMatrices(uint32_t frustumId, float view[16], float projection[16], float eye[3]) {
    const GrFrustum* f = IGrIdLookupAs<GrFrustum>(DDI_ID_FRUSTUM, frustumId);
    Vec3 e;
    GrMatrixInverseTransformPoint(f->m_view, &e, Vec3{0, 0, 0});
    eye[0] = e.x;
    eye[1] = e.y;
    eye[2] = e.z;
    GrMatrixToAffine4x4(f->m_view, view);
    if (f->m_projection.flags & GR_MATRIX_ORTHO)
        GrMatrixToAffine4x4(f->m_projection, projection);
    else
        GrMatrixToProjection4x4(f->m_projection, projection);
}

void IGrFrustumGetDepthPlanes(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                              const float (**out)[4]) {
    const GrFrustum* f = IGrIdLookupAs<GrFrustum>(DDI_ID_FRUSTUM, frustumId);
    // The projection's w row, carried into world space and then into each matrix's space.
    auto carry = [](const float p[4], const GrMatrix& m, float q[4]) {
        // A plane is a row vector multiplied by the matrix from the right. The matrix's implied
        // last row is (0, 0, 0, 1), which is why the plane's own constant is added to q[3]
        // afterwards.
        for (uint32_t c = 0; c < 4; ++c)
            q[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c];
        q[3] += p[3];
    };
    float world[4];
    // With a w row of (0, 0, 1, 0) and a view that only moves z by 5, world is (0, 0, 1, 5). A
    // submodel matrix moving z by 3 then yields (0, 0, 1, 8), which gives w directly from a point
    // in that matrix's space.
    carry(f->m_projection.m[2], f->m_view, world);
    uint32_t count = 0;
    const GrMatrix* matrices = GrFrustumDetail::SubmodelMatrices(modelId, submodel, &count);
    float* buffer = GrFrustumDetail::Grow(GrFrustumDetail::s_depthPlanes, count * 4);
    for (uint32_t i = 0; i < count; ++i)
        carry(world, matrices[i], buffer + 4 * i);
    *out = reinterpret_cast<const float(*)[4]>(buffer);
}

// Passes on the step's own array without converting or copying it; the count is dropped, so the
// caller must know it already.
void IGrModelGetMatrices(uint32_t modelId, uint32_t submodel, const GrMatrix** out) {
    uint32_t count = 0;
    *out = GrFrustumDetail::SubmodelMatrices(modelId, submodel, &count);
}

void IGrModelGetMatrices4x4(uint32_t modelId, uint32_t submodel, uint32_t* count, const float (**out)[16]) {
    const GrMatrix* matrices = GrFrustumDetail::SubmodelMatrices(modelId, submodel, count);
    float* buffer = GrFrustumDetail::Grow(GrFrustumDetail::s_matrices4x4, *count * 16);
    for (uint32_t i = 0; i < *count; ++i)
        GrMatrixToAffine4x4(matrices[i], buffer + 16 * i);
    *out = reinterpret_cast<const float(*)[16]>(buffer);
}

void IGrModelGetMatrices3x4(uint32_t modelId, uint32_t submodel, uint32_t* count, const float (**out)[12]) {
    const GrMatrix* matrices = GrFrustumDetail::SubmodelMatrices(modelId, submodel, count);
    float* buffer = GrFrustumDetail::Grow(GrFrustumDetail::s_matrices3x4, *count * 12);
    // 48 bytes are the three rows of four floats; the flags kept beside them are left out.
    for (uint32_t i = 0; i < *count; ++i)
        std::memcpy(buffer + 12 * i, matrices[i].m, 48);
    *out = reinterpret_cast<const float(*)[12]>(buffer);
}

void IGrModelGetBumpEnvMatrices(uint32_t modelId, uint32_t count, const uint32_t* indices,
                                const float (**out)[4]) {
    float* buffer = GrFrustumDetail::FillSelected(modelId, GrFrustumDetail::s_modelSteps.bumpEnvMatrices,
                                                  GrFrustumDetail::s_bumpEnv, 4, count, indices,
                                                  [](uint32_t, const GrMatrix& m, float* entry) {
                                                      // The upper left 2 x 2 part, column by column.
                                                      entry[0] = m.m[0][0];
                                                      entry[1] = m.m[1][0];
                                                      entry[2] = m.m[0][1];
                                                      entry[3] = m.m[1][1];
                                                  });
    *out = reinterpret_cast<const float(*)[4]>(buffer);
}

void IGrModelGetTexture4x4(uint32_t modelId, uint32_t count, const uint32_t* indices, const uint32_t* is3d,
                           const float (**out)[16]) {
    float* buffer = GrFrustumDetail::FillSelected(modelId, GrFrustumDetail::s_modelSteps.textureMatrices,
                                                  GrFrustumDetail::s_texture4x4, 16, count, indices,
                                                  [is3d](uint32_t i, const GrMatrix& m, float* entry) {
                                                      // is3d runs parallel to indices and is read only for
                                                      // entries that select a matrix.
                                                      if (is3d[i]) {
                                                          GrMatrixToAffine4x4(m, entry);
                                                          return;
                                                      }
                                                      // Coordinates (u, v, 1): the translation moves into
                                                      // row 2.
                                                      std::memset(entry, 0, 64);
                                                      // Stored transposed for row vectors: u' = u *
                                                      // m[0][0] + v * m[0][1] + m[0][3]. A shift of (0.5,
                                                      // 0.25) therefore lands in entry[8] and entry[9],
                                                      // where the constant 1 in the third coordinate picks
                                                      // it up.
                                                      entry[0 * 4 + 0] = m.m[0][0];
                                                      entry[1 * 4 + 0] = m.m[0][1];
                                                      entry[2 * 4 + 0] = m.m[0][3];
                                                      entry[0 * 4 + 1] = m.m[1][0];
                                                      entry[1 * 4 + 1] = m.m[1][1];
                                                      entry[2 * 4 + 1] = m.m[1][3];
                                                      entry[2 * 4 + 2] = 1.0f;
                                                      entry[3 * 4 + 3] = 1.0f;
                                                  });
    *out = reinterpret_cast<const float(*)[16]>(buffer);
}
