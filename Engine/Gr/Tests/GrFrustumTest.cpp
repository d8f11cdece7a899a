// The cached view frustum: its life through camera changes and model references, its planes
// against GLM's clip test, occluders, the bound test against sample points, and the matrix
// callbacks on a stand-in model.
#include "Engine/Gr/Tests/GrCameraFixture.h"
#include "Testing/LogCapture.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/glm.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A model as the callbacks see it until models land: an id object of type 5 with its arrays.
class StubModel : public CGrIdObject {
public:
    // The base class gets the model kind here, and the callbacks under test check it when they
    // look an object up by id or handle.
    StubModel() : CGrIdObject(DDI_ID_MODEL) {}
    std::vector<GrMatrix> submodel;
    std::vector<GrMatrix> texture;
    std::vector<GrMatrix> bumpEnv;
    std::vector<std::array<float, 4>> spheres;
};

// Stands in for the model step that hands out submodel matrices. The pointer leads straight into
// the vector, so it holds only until the vector grows, and the unchecked cast means that only a
// StubModel may reach this function.
const GrMatrix* StubSubmodel(CGrIdObject* model, uint32_t, uint32_t* count) {
    auto* stub = static_cast<StubModel*>(model);
    *count = uint32_t(stub->submodel.size());
    return stub->submodel.data();
}
const GrMatrix* StubTexture(CGrIdObject* model, uint32_t* count) {
    auto* stub = static_cast<StubModel*>(model);
    *count = uint32_t(stub->texture.size());
    return stub->texture.data();
}
const GrMatrix* StubBumpEnv(CGrIdObject* model, uint32_t* count) {
    auto* stub = static_cast<StubModel*>(model);
    *count = uint32_t(stub->bumpEnv.size());
    return stub->bumpEnv.data();
}

// What the bound test reads of the current frustum.
struct CullData {
    uint32_t id = 0;
    const float (*planes)[4] = nullptr;
    float depth = 0;
    // Counts planes, not quads: one occluder quad gives 5.
    uint32_t count = 0;
    const float (*occ)[4] = nullptr;
};
// Asks the transforms for the frustum on each call, so a camera change since the last call is seen
// and the result belongs to the frustum that is current now.
CullData CurrentCullData() {
    CullData c;
    GrFrustumGetCullData(GrTransformGetFrustum(), &c.id, &c.planes, &c.depth, &c.count, &c.occ);
    return c;
}

GrSphereArray StubSpheres(CGrIdObject* model, uint32_t* count) {
    auto* stub = static_cast<StubModel*>(model);
    *count = uint32_t(stub->spheres.size());
    // Each sphere is four packed floats, the centre and then the radius, so the vector's storage
    // can be read directly as the array type.
    return reinterpret_cast<GrSphereArray>(stub->spheres.data());
}

// Signed distance for a plane with a unit normal. The tests count a point as inside the frustum
// when this is zero or less for all five planes.
float PlaneDist(const float plane[4], const glm::vec3& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

class GrFrustumTest : public GrTest::GrCameraFixture {
protected:
    void SetUp() override {
        GrCameraFixture::SetUp();
        // The step table is shared by the whole program, so the present entries must be saved
        // before the stubs replace them.
        m_savedSteps = *IGrModelSteps();
        *IGrModelSteps() = GrModelSteps{StubSubmodel, StubTexture, StubBumpEnv, StubSpheres};
    }
    void TearDown() override {
        *IGrModelSteps() = m_savedSteps;  // the model module's own steps
        GrCameraFixture::TearDown();
    }
    GrModelSteps m_savedSteps{};
    // A camera whose far rectangle is 1.2 x 0.8 of its depth.
    static void Camera(const Vec3& eye, const Vec3& target, const Vec3& up, float depth, bool ortho = false) {
        // Depth 100 gives a far rectangle from -60 to 60 and from -40 to 40. The GLM comparison
        // repeats the factors 0.6 and 0.4 for its half sizes, so both places must change together.
        GrCameraFixture::Camera(eye, target, up, {-depth * 0.6f, -depth * 0.4f, depth * 0.6f, depth * 0.4f},
                                depth, ortho);
    }
};

}  // namespace

TEST_F(GrFrustumTest, CachedUntilTheCameraChangesAndKeptByModels) {
    Camera({0, -10, 2}, {0, 0, 0}, {0, 0, 1}, 100);
    GrFrustum* first = GrTransformGetFrustum();
    EXPECT_EQ(first, GrTransformGetFrustum());
    // The id is copied now because the frustum loses it when its last reference goes, and the
    // checks below still need the old value.
    const uint32_t firstId = first->m_id;
    EXPECT_EQ(first, IGrIdGetObject(DDI_ID_FRUSTUM, firstId));
    const Vec3 o{1, 0, 0};
    // Moving the world matrix leaves the cached frustum alone. Only view and projection changes
    // drop it.
    GrTransformTranslate(GR_TRANSFORM_WORLD, &o);
    EXPECT_EQ(first, GrTransformGetFrustum());

    // A model keeps the frustum it was queued with, planes and all.
    GrFrustumAddRef(first);
    float before[5][4];
    std::memcpy(before, first->m_planes, sizeof(before));
    // The cache gives up its frustum here, but the extra reference keeps that object alive, so the
    // next build must use another one and leave the first one's planes as they were.
    GrTransformTranslate(GR_TRANSFORM_VIEW, &o);
    GrFrustum* second = GrTransformGetFrustum();
    EXPECT_NE(first, second);
    EXPECT_EQ(0, std::memcmp(before, first->m_planes, sizeof(before)));
    EXPECT_NE(before[0][3], second->m_planes[0][3]);
    EXPECT_TRUE(IGrIdIsLive(DDI_ID_FRUSTUM, firstId));
    // Dropped by the model, it becomes a spare without an id; builds reuse spares, last first.
    GrTransformReleaseFrustum(first);
    EXPECT_FALSE(IGrIdIsLive(DDI_ID_FRUSTUM, firstId));
    EXPECT_EQ(DDI_INVALID_ID, first->m_id);
    // Even a push on the projection stack drops the cached frustum. Nobody else holds the second
    // one, so it turns into a spare, marked by the type DDI_IDS. Two spares now wait, and the next
    // build takes the one added last, which is the second again.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    EXPECT_EQ(DDI_IDS, second->m_type);
    EXPECT_EQ(second, GrTransformGetFrustum());
    EXPECT_EQ(DDI_ID_FRUSTUM, second->m_type);

    // The pop drops the cache once more, and nothing is rebuilt until the frustum is next asked
    // for.
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    EXPECT_FALSE(IGrTransformHasFrustum());
}

TEST_F(GrFrustumTest, OccludersGoWithARebuildAndIgnoreCornerOrder) {
    Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, 100);
    // Both quads are the same square in the plane y = 0, ten units in front of the eye, with the
    // corners listed in opposite winding.
    const float quad[1][4][3] = {{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}};
    const float reversed[1][4][3] = {{{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}}};
    auto planes = [](const float(*quads)[4][3]) {
        GrTransformSetOccluders(1, quads);
        const CullData c = CurrentCullData();
        EXPECT_EQ(5u, c.count);
        std::vector<std::vector<float>> out;
        for (uint32_t i = 0; i < c.count; ++i)
            out.push_back({c.occ[i][0], c.occ[i][1], c.occ[i][2], c.occ[i][3]});
        // The order of the planes may follow the order of the corners, so both sets are sorted
        // before they are compared entry by entry.
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto a = planes(quad);
    const auto b = planes(reversed);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(a[i][k], b[i][k], 1e-6) << i;
    // Behind the quad is hidden; the eye is on the positive side of all five.
    GrBound hidden{{0, 5, 0}, 0.5f, {0.5f, 0.5f, 0.5f}};
    // The bound sits 15 units from the eye and the quad 10, so the quad's half width of 1 hides
    // about 1.5 to each side there, more than the radius of 0.5.
    const CullData c = CurrentCullData();
    float z;
    EXPECT_FALSE(GrBoundTestFrustum(hidden, c.planes, c.depth, c.count, c.occ, &z));
    // With the occluder count set to 0 the same bound passes, which shows that the quad and not
    // the frustum rejected it.
    EXPECT_TRUE(GrBoundTestFrustum(hidden, c.planes, c.depth, 0, c.occ, &z));
    // Occluders belong to one built frustum. A view change leads to a new one with none, so they
    // have to be set again after each camera move.
    const Vec3 o{0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &o);
    EXPECT_EQ(0u, CurrentCullData().count);
}

TEST_F(GrFrustumTest, PlanesAgreeWithGlmClipTest) {
    // A fixed seed gives the same cameras and points on each run, so a failing round and point can
    // be reproduced.
    std::mt19937 rng(150);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int round = 0; round < 20; ++round) {
        // Rounds 3, 7, 11, 15 and 19 are orthographic, the other fifteen perspective.
        const bool ortho = round % 4 == 3;
        const Vec3 eye{u(rng) * 30, u(rng) * 30, u(rng) * 30}, target{u(rng), u(rng), u(rng)};
        Vec3 up{u(rng) * 0.3f, u(rng) * 0.3f, 1};
        MathNormalize3(&up);
        const float depth = 50 + 100 * std::fabs(u(rng));
        Camera(eye, target, up, depth, ortho);
        GrFrustum* f = GrTransformGetFrustum();
        const glm::mat4 view =
            glm::lookAtLH(glm::vec3(eye.x, eye.y, eye.z), glm::vec3(target.x, target.y, target.z),
                          glm::vec3(up.x, up.y, up.z));
        const float hw = depth * 0.6f, hh = depth * 0.4f, n = ortho ? 0.0f : depth / 1024;
        // The perspective call takes the rectangle at the near plane, not the far one. The near
        // plane lies at depth / 1024, so by similar triangles the far half sizes shrink by the
        // same 1024.
        const glm::mat4 proj =
            ortho ? glm::orthoLH_ZO(-hw, hw, -hh, hh, 0.0f, depth)
                  : glm::frustumLH_ZO(-hw / 1024, hw / 1024, -hh / 1024, hh / 1024, n, depth);
        int inside = 0, tested = 0;
        for (int i = 0; i < 2000; ++i) {
            const glm::vec3 p =
                glm::vec3(eye.x, eye.y, eye.z) + glm::vec3(u(rng), u(rng), u(rng)) * depth * 1.2f;
            const glm::vec4 v = view * glm::vec4(p, 1);
            // Clear of every plane, and not between the eye and the near plane (ours has none).
            bool clear = v.z > n + 1e-3f * depth || (!ortho && v.z < -1e-3f * depth);
            // Points within a thousandth of the depth of a plane are skipped, since rounding could
            // put them on different sides in the two tests. Points behind the eye are tested only
            // in perspective, where the converging side planes reject them. Parallel sides cannot
            // do that.
            for (int k = 0; k < 5 && clear; ++k)
                clear = std::fabs(PlaneDist(f->m_planes[k], p)) >= 1e-3f * depth;
            if (!clear)
                continue;
            const glm::vec4 c = proj * v;
            const bool glmInside =
                c.w > 0 && std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && c.z >= 0 && c.z <= c.w;
            bool ours = true;
            for (int k = 0; k < 5; ++k)
                ours = ours && PlaneDist(f->m_planes[k], p) <= 0;
            EXPECT_EQ(glmInside, ours) << "round " << round << " point " << i;
            inside += ours;
            ++tested;
        }
        // These minimums keep the round from passing with hardly any points compared, or with none
        // inside.
        EXPECT_GT(inside, 10) << round;
        EXPECT_GT(tested, 800) << round;
        // The depth runs from the near plane's centre to the far rectangle's centre.
        EXPECT_NEAR(depth * (1 - 1.0f / 1024), f->m_depth, depth * 1e-4);
    }
}

// The check runs one way only. A bound with a visible sample must be accepted, while accepting a
// hidden bound is no error, and 64 samples may miss a small visible part.
TEST_F(GrFrustumTest, BoundTestNeverRejectsAVisibleSamplePoint) {
    std::mt19937 rng(129);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const Vec3 eye{0, -40, 10}, target{0, 0, 0};
    Vec3 up{0, 0.2f, 1};
    MathNormalize3(&up);
    Camera(eye, target, up, 100);
    const float quads[2][4][3] = {{{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}},
                                  {{10, 20, 0}, {20, 20, 0}, {20, 20, 10}, {10, 20, 10}}};
    // Must follow the camera setup, because a later camera change would discard the occluders. The
    // cull data is read after that, so it includes both quads.
    GrTransformSetOccluders(2, quads);
    const CullData cull = CurrentCullData();
    const float(*planes)[4] = cull.planes;
    // Whether the segment from the eye to p crosses an occluder quad (an axis-aligned rectangle
    // in a plane of constant y).
    auto occluded = [&](const glm::vec3& p) {
        // Relies on the corner order of the quads: corner 0 holds the lowest x and z, corner 1 the
        // highest x and corner 2 the highest z.
        for (const auto& q : quads) {
            const float y = q[0][1];
            // The fraction of the way from the eye to p at which the plane is met. With the eye at
            // y = -40, p at y = 40 and the plane at y = 0 it is 0.5. If p has the eye's own y, the
            // division gives an infinity, which the range check below skips.
            const float t = (y - eye.y) / (p.y - eye.y);
            if (!(t > 0 && t < 1))
                continue;
            const float x = eye.x + (p.x - eye.x) * t, z = eye.z + (p.z - eye.z) * t;
            if (x >= q[0][0] && x <= q[1][0] && z >= q[0][2] && z <= q[2][2])
                return true;
        }
        return false;
    };
    int visible = 0, rejected = 0;
    for (int i = 0; i < 3000; ++i) {
        const glm::vec3 c(u(rng) * 70, u(rng) * 70 + 30, u(rng) * 40);
        const float r = 0.5f + 6 * std::fabs(u(rng));
        // Half sizes that keep the sphere reaching one face of the box.
        const float e[3] = {r * (0.3f + std::fabs(u(rng))), r * (0.3f + std::fabs(u(rng))), r * 0.5f};
        const GrBound bound{{c.x, c.y, c.z}, r, {e[0], e[1], e[2]}};
        bool sampleVisible = false;
        for (int s = 0; s < 64 && !sampleVisible; ++s) {
            // Samples are drawn in the box and dropped outside the sphere, so those kept lie in
            // both shapes. A point in only one of them would not prove the bound visible.
            const glm::vec3 p = c + glm::vec3(u(rng) * e[0], u(rng) * e[1], u(rng) * e[2]);
            if (glm::length(p - c) > r)
                continue;
            bool clear = true;
            // A sample must lie inside each plane by one percent of the radius, so that rounding
            // at the edge cannot demand an acceptance.
            for (int k = 0; k < 5 && clear; ++k)
                clear = PlaneDist(planes[k], p) <= -0.01f * r;
            sampleVisible = clear && !occluded(p);
        }
        float z = -1;
        const bool accepted = GrBoundTestFrustum(bound, planes, cull.depth, cull.count, cull.occ, &z);
        if (sampleVisible) {
            ++visible;
            EXPECT_TRUE(accepted) << "bound " << i;
        }
        if (accepted) {
            EXPECT_LE(z, 1.0f + 1e-3f);  // about 0 at the eye (a little below for spheres around it)
        } else {
            ++rejected;
        }
    }
    // Both outcomes have to occur often, or a test that accepted or rejected everything could slip
    // through.
    EXPECT_GT(visible, 100);
    EXPECT_GT(rejected, 100);
}

TEST_F(GrFrustumTest, MatrixCallbacksReadTheFrustumAndTheModel) {
    Camera({3, -10, 2}, {0, 0, 0}, {0, 0, 1}, 100);
    GrFrustum* f = GrTransformGetFrustum();
    StubModel* model = new StubModel;
    model->AddRef();
    GrMatrix m;
    // Each element gets its own range, so a swapped row and column or a wrong matrix index shows
    // in the value. Matrix 5, for example, holds 5, 15, 25 and 35 in its upper left corner.
    for (uint32_t i = 0; i < 8; ++i) {
        GrMatrixSetIdentity(&m);
        m.m[0][0] = float(i);
        m.m[0][1] = 10.0f + i;
        m.m[1][0] = 20.0f + i;
        m.m[1][1] = 30.0f + i;
        m.m[0][3] = 40.0f + i;
        m.m[1][3] = 50.0f + i;
        m.m[2][3] = float(i);
        model->submodel.push_back(m);
        model->texture.push_back(m);
        model->bumpEnv.push_back(m);
    }
    using BumpProc = decltype(&IGrModelGetBumpEnvMatrices);
    // The callback table keeps untyped entries. Taking the type from the function itself keeps the
    // cast in step with its signature.
    const auto bump = reinterpret_cast<BumpProc>(GrCoreCallbacks[GR_CORE_MODEL_GET_BUMP_ENV_MATRICES]);
    // 0x105 must read matrix 5, so the bit above the low byte does not count towards the index.
    // 0xFFFFFFFF means that no matrix is wanted and its output entry stays untouched.
    const uint32_t indices[3] = {0x105, 0xFFFFFFFF, 2};
    const float(*out)[4] = nullptr;
    const uint32_t none[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    bump(model->m_id, 3, none, &out);  // sizes the buffer and writes nothing
    float(*writable)[4] = const_cast<float(*)[4]>(out);
    // No matrix holds -7, so finding it after the next call proves that the entry was skipped.
    // This depends on the second call, with the same count, returning the same buffer.
    writable[0][0] = writable[1][0] = -7.0f;
    bump(model->m_id, 3, indices, &out);
    // The four values come out column by column: m[0][0], m[1][0], m[0][1], m[1][1].
    EXPECT_EQ(5.0f, out[0][0]);
    EXPECT_EQ(25.0f, out[0][1]);
    EXPECT_EQ(15.0f, out[0][2]);
    EXPECT_EQ(35.0f, out[0][3]);
    EXPECT_EQ(-7.0f, out[1][0]);
    EXPECT_EQ(2.0f, out[2][0]);
    // The model has 8 matrices, so 8 is the first index out of range.
    const uint32_t tooFar = 8;
    EXPECT_ASSERT(bump(model->m_id, 1, &tooFar, &out), "index < transformCount");

    using TextureProc = decltype(&IGrModelGetTexture4x4);
    const auto texture = reinterpret_cast<TextureProc>(GrCoreCallbacks[GR_CORE_MODEL_GET_TEXTURE_4X4]);
    // The same matrix is asked for twice, first as a 2D transform and then as a 3D one, so only
    // the layout can differ.
    const uint32_t texIndices[2] = {3, 3}, is3d[2] = {0, 1};
    const float(*tex)[16] = nullptr;
    texture(model->m_id, 2, texIndices, is3d, &tex);
    // Matrix 3 in its 2D form: the translation 43, 53 stands in the third row instead of the
    // fourth, and the third coordinate passes through unchanged.
    const float flat[16] = {3, 23, 0, 0, 13, 33, 0, 0, 43, 53, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(flat, tex[0], 64));
    float affine[16];
    GrMatrixToAffine4x4(model->texture[3], affine);
    EXPECT_EQ(0, std::memcmp(affine, tex[1], 64));

    // 39: entry i . (x, y, z, 1) is the projected w of a vertex in matrix i's space.
    using DepthProc = decltype(&IGrFrustumGetDepthPlanes);
    const auto depthPlanes = reinterpret_cast<DepthProc>(GrCoreCallbacks[GR_CORE_FRUSTUM_GET_DEPTH_PLANES]);
    const float(*dp)[4] = nullptr;
    depthPlanes(f->m_id, model->m_id, 0, &dp);
    for (uint32_t i = 0; i < 8; ++i) {
        // Three different coordinates make exchanged coefficients show up in the sum. The expected
        // value takes the point through submodel, view and projection in turn, which the callback
        // has to fold into one plane per matrix.
        const Vec3 local{1, 2, 3};
        Vec3 world, viewPoint, clip;
        GrMatrixTransformPoint(model->submodel[i], &world, local);
        GrMatrixTransformPoint(f->m_view, &viewPoint, world);
        GrMatrixTransformPoint(f->m_projection, &clip, viewPoint);
        EXPECT_NEAR(clip.z, dp[i][0] * 1 + dp[i][1] * 2 + dp[i][2] * 3 + dp[i][3], 1e-5) << i;
    }

    using MatricesProc = decltype(&IGrFrustumGetMatrices);
    const auto matrices = reinterpret_cast<MatricesProc>(GrCoreCallbacks[GR_CORE_FRUSTUM_GET_MATRICES]);
    float view[16], projection[16], eye[3];
    matrices(f->m_id, view, projection, eye);
    // The eye is not stored by this test anywhere but in the camera call, so these values must
    // match the position given there.
    EXPECT_NEAR(3.0f, eye[0], 1e-5);
    EXPECT_NEAR(-10.0f, eye[1], 1e-5);
    float p[16];
    GrMatrixToProjection4x4(f->m_projection, p);
    EXPECT_EQ(0, std::memcmp(p, projection, 64));

    uint32_t count = 0;
    const float(*m4)[16] = nullptr;
    reinterpret_cast<decltype(&IGrModelGetMatrices4x4)>(GrCoreCallbacks[GR_CORE_MODEL_GET_MATRICES_4X4])(
        model->m_id, 0, &count, &m4);
    EXPECT_EQ(8u, count);
    GrMatrixToAffine4x4(model->submodel[6], affine);
    EXPECT_EQ(0, std::memcmp(affine, m4[6], 64));
    const GrMatrix* own = nullptr;
    reinterpret_cast<decltype(&IGrModelGetMatrices)>(GrCoreCallbacks[GR_CORE_MODEL_GET_MATRICES])(model->m_id,
                                                                                                  0, &own);
    // Comparing addresses shows that the native layout is passed on without a copy, whereas the
    // 4x4 and 3x4 forms are compared by content.
    EXPECT_EQ(model->submodel.data(), own);
    const float(*m3)[12] = nullptr;
    IGrModelGetMatrices3x4(model->m_id, 0, &count, &m3);
    EXPECT_EQ(0, std::memcmp(model->submodel[7].m, m3[7], 48));

    // Ids of the wrong kind.
    Testing::LogCapture log;
    EXPECT_ASSERT(matrices(model->m_id + 100, view, projection, eye), "index < m_refArray.Count()");
    // Id 0 is within the table but has no object behind it, so the lookup logs the kind it wanted
    // and then asserts. The id 100 further on fails earlier, at the bounds check.
    EXPECT_ASSERT(bump(0, 1, indices, &out), "ptr");
    EXPECT_TRUE(log.Contains("Dereferenced id object of type 5 is null."));
    model->Release();
}

TEST_F(GrFrustumTest, DeviceLossFreesSparesAndNoDeviceAsserts) {
    Camera({0, -10, 2}, {0, 0, 0}, {0, 0, 1}, 100);
    GrFrustum* held = GrTransformGetFrustum();
    GrFrustumAddRef(held);
    const Vec3 o{1, 0, 0};
    // The cache moves on while the extra reference keeps the held frustum alive. The call after
    // this builds a second one, which nobody else holds.
    GrTransformTranslate(GR_TRANSFORM_VIEW, &o);
    GrTransformGetFrustum();
    GrTransformTranslate(GR_TRANSFORM_VIEW, &o);  // the second one becomes a spare
    GrTest::CloseDevice(m_device);
    m_device = nullptr;
    EXPECT_FALSE(IGrTransformHasFrustum());
    EXPECT_ASSERT(GrTransformGetFrustum(), "IGrDeviceGetCount()");
    // The held one is still usable and retires when dropped.
    EXPECT_EQ(DDI_ID_FRUSTUM, held->m_type);
    // This frustum turns into a spare only now, after the device has closed, so the spares need
    // the separate destroy call that follows.
    GrTransformReleaseFrustum(held);
    EXPECT_EQ(DDI_IDS, held->m_type);
    GrTransformDestroyFrustums();
}

TEST_F(GrFrustumTest, ModelsMeasuredAsAVerticalCylinder) {
    // Wraps an object in a handle of the model type without looking at its kind, which is what
    // lets the texture below pose as a model.
    auto handle = [](CGrIdObject* object) {
        return reinterpret_cast<HGrModel>(
            HandleCreate(object, "HGrModel", HandleKey("grmd"), nullptr, nullptr));
    };
    StubModel* a = new StubModel;
    StubModel* b = new StubModel;
    a->spheres = {{{3, 4, 10, 1}}, {{100, 0, 0, 0}}};  // a sphere without radius counts for nothing
    const HGrModel models[2] = {handle(a), handle(b)};
    float radius = -1, height[2];
    // The first sphere's centre is 5 from the vertical axis (3, 4), and its radius of 1 makes 6.
    // Its heights are 10 - 1 and 10 + 1. The 99 in the given position has no effect on them, and
    // the second model has no spheres to add.
    GrBoundFromModels(2, models, {0, 0, 99}, &radius, height);
    EXPECT_NEAR(6.0f, radius, 0.05f);
    EXPECT_EQ(9.0f, height[0]);
    EXPECT_EQ(11.0f, height[1]);
    // Only the model without spheres is measured. The radius is 0 and the height range is
    // inverted, so any real height merged in by minimum and maximum would replace both ends.
    GrBoundFromModels(1, models + 1, {0, 0, 0}, &radius, height);
    EXPECT_EQ(0.0f, radius);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), height[0]);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), height[1]);

    CGrIdObject* texture = new CGrIdObject(DDI_ID_TEXTURE);
    const HGrModel wrong = handle(texture);
    Testing::LogCapture log;
    EXPECT_ASSERT(GrBoundFromModels(1, &wrong, {0, 0, 0}, &radius, height), "ptr->m_type == type");
    EXPECT_TRUE(log.Contains("Unexpected type on id object.  Expected 5, got 10."));
    for (HGrModel model : {models[0], models[1], wrong})
        HandleClose(reinterpret_cast<HandleRec*>(model));
}
