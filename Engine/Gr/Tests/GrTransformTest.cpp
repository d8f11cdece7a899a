// Transform stacks: slot and push limits, in-place translation, the hidden inverse of the
// projection, the projection builders against GLM and the inverses against Eigen.
#include "Engine/Gr/Tests/GrCameraFixture.h"

#include <Eigen/Dense>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/glm.hpp>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// Each test drives the shared transform stacks through the GrTransform calls, reads the top back
// with GrTransformGet and compares it with hand-worked numbers, GLM, Eigen or a plain scalar form.
// Because that state outlives a test, the fixture resets it on both sides of each one, and some
// tests reset again between rounds so that no earlier camera is left on a stack. A GrMatrix is
// three rows of four with the translation in column 3 and flags telling which kinds of transform
// it holds. The pointer GrTransformGet returns doubles as evidence, since comparing two of them
// shows whether an operation wrote in place or took a new slot.
class GrTransformTest : public ::testing::Test {
protected:
    void SetUp() override { IGrTransformResetForTest(); }
    void TearDown() override { IGrTransformResetForTest(); }
};

// The fourth row stays 0 0 0 1 from the identity, which makes the 3x4 form a full affine matrix
// Eigen can multiply and invert in doubles. The flags are dropped, so only the entries are
// compared this way.
Eigen::Matrix4d ToEigen(const GrMatrix& m) {
    Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m.m[r][c];
    return e;
}

// The largest entry of a - b relative to the largest entry of b (at least 1).
double RelDiff(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b) {
    // With the floor of 1, a small b gives an absolute error instead of a division by something
    // near zero. A b whose largest entry is 50 and a limit of 1e-5 allow entries to differ by
    // 5e-4.
    return (a - b).cwiseAbs().maxCoeff() / std::max(1.0, b.cwiseAbs().maxCoeff());
}

GrMatrix Product(const GrMatrix& a, const GrMatrix& b) {
    GrMatrix out;
    GrMatrixMultiply(&out, a, b);
    return out;
}

}  // namespace

TEST_F(GrTransformTest, MatrixFromRowsFlagsFollowTheHundredthRule) {
    struct Case {
        float rows[3][4];
        uint32_t flags;
    };
    // A translation alone sets no flag, as the first case shows. In the last case row 2 has a
    // squared length of 1.25 against 1 for the others, which makes it a non-uniform scale, and its
    // off-diagonal 0.5 counts as rotation. The axes are not perpendicular there, yet no shear flag
    // is expected.
    const Case cases[] = {
        {{{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}}, 0},
        {{{1.004f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0},  // squared length 1.008: within 0.01
        {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}, GR_MATRIX_SCALE},
        {{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_ROTATION},
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0.5f, 1, 0}},
         GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
    };
    for (const Case& c : cases) {
        GrMatrix m;
        GrMatrixFromRows(&m, c.rows[0], c.rows[1], c.rows[2]);
        EXPECT_EQ(c.flags, m.flags) << c.rows[0][0] << " " << c.rows[2][1];
    }
    // The third number of each 2D row is the translation and ends up in column 3, while z gets a
    // unit row. Both axes have length 2 and z has length 1, yet non-uniform scale is not expected:
    // the filled-in z row does not count.
    const float x[3] = {0, 2, 3}, y[3] = {-2, 0, 4};
    GrMatrix m;
    GrMatrixFromRows2d(&m, x, y);
    EXPECT_EQ(GR_MATRIX_ROTATION | GR_MATRIX_SCALE, m.flags);
    EXPECT_EQ(3.0f, m.m[0][3]);
    EXPECT_EQ(1.0f, m.m[2][2]);
    // Both operands hold identity numbers, so the flags of the product can come only from joining
    // the flags of the operands, not from looking at the entries.
    const GrMatrix a{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SHEAR};
    const GrMatrix b{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_ORTHO};
    EXPECT_EQ(GR_MATRIX_SHEAR | GR_MATRIX_ORTHO, Product(a, b).flags);
}

TEST_F(GrTransformTest, NinetyFiveSlotsAndTwentyNinePushLevelsAreUsable) {
    const Vec3 s{2, 2, 2};
    // Each scale takes a slot of its own, unlike a translation, which can change a private top in
    // place. That is why scaling is what fills the stack here.
    for (int i = 0; i < 95; ++i)
        GrTransformScale(GR_TRANSFORM_WORLD, &s);
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_WORLD, &s), "m_matrixIndex != MATRIX_COUNT");
    // Read after the refused scale, the top must still hold the 95 accepted doublings. 2 to the
    // 95th is exact in a float and far below its limit of about 2 to the 128th.
    EXPECT_FLOAT_EQ(std::ldexp(1.0f, 95), GrTransformGet(GR_TRANSFORM_WORLD)->m[0][0]);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Push depth has its own limit, apart from the slots: 29 levels are accepted and the 30th
    // asserts.
    for (int i = 0; i < 29; ++i)
        GrTransformPush(GR_TRANSFORM_WORLD);
    EXPECT_ASSERT(GrTransformPush(GR_TRANSFORM_WORLD), "m_pushIndex != PUSH_COUNT");
    // One call can take off all 29 levels. Depth is then zero, so even a single pop asserts, and a
    // pop count of zero is refused whatever the depth.
    GrTransformPop(GR_TRANSFORM_WORLD, 29);
    EXPECT_ASSERT(GrTransformPop(GR_TRANSFORM_WORLD, 1), "m_pushIndex >= popCount");
    EXPECT_ASSERT(GrTransformPop(GR_TRANSFORM_WORLD, 0), "popCount");
    // GR_TRANSFORMS is the number of stacks, hence the first index out of range.
    EXPECT_ASSERT(GrTransformGet(GR_TRANSFORMS), "transform < GR_TRANSFORMS");
}

TEST_F(GrTransformTest, TranslationChangesAPrivateTopInPlace) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    // After a push the top is still the saved matrix itself, so the next change has to go to a new
    // slot or it would alter what the pop brings back.
    const GrMatrix* saved = GrTransformGet(GR_TRANSFORM_WORLD);
    const Vec3 a{1, 2, 3}, b{10, 20, 30};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &a);
    const GrMatrix* first = GrTransformGet(GR_TRANSFORM_WORLD);
    EXPECT_NE(saved, first);
    // The first translation already made the top private to this level, so the second may write
    // into the same slot and the pointer stays the same.
    GrTransformTranslate(GR_TRANSFORM_WORLD, &b);
    EXPECT_EQ(first, GrTransformGet(GR_TRANSFORM_WORLD));
    // The old pointer sees the sum 3 + 30 = 33, because the slot was edited in place, while the
    // saved matrix still has no translation.
    EXPECT_EQ(33.0f, first->m[2][3]);
    EXPECT_EQ(0.0f, saved->m[2][3]);
    // Identity after three matrices above the push reuses the slot right after the saved one.
    const Vec3 s{2, 2, 2};
    GrTransformScale(GR_TRANSFORM_WORLD, &s);
    GrTransformScale(GR_TRANSFORM_WORLD, &s);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    EXPECT_EQ(first, GrTransformGet(GR_TRANSFORM_WORLD));
    EXPECT_EQ(0.0f, first->m[2][3]);
    // PushPop(0) is a push: the top stays and becomes saved.
    GrTransformTranslate(GR_TRANSFORM_WORLD, &a);
    GrTransformPushPop(GR_TRANSFORM_WORLD, 0);
    EXPECT_EQ(first, GrTransformGet(GR_TRANSFORM_WORLD));
    // The slot now belongs to the saved level, so this translation must move to another one. The
    // pop then returns to the first slot, where z is still 3 and not 6.
    GrTransformTranslate(GR_TRANSFORM_WORLD, &a);
    EXPECT_NE(first, GrTransformGet(GR_TRANSFORM_WORLD));
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(first, GrTransformGet(GR_TRANSFORM_WORLD));
    EXPECT_EQ(3.0f, first->m[2][3]);
}

TEST_F(GrTransformTest, ScaleChecksDependOnTheTransform) {
    const Vec3 zero{0, 1, 1}, negative{-1, 1, 1};
    // These four calls have no expectation of their own; they pass by not asserting. The texture
    // stack takes zero factors, and GrTransformScale takes a negative one on the bump stack.
    GrTransformScale(GR_TRANSFORM_TEXTURE, &zero);
    GrTransformScale(GR_TRANSFORM_BUMP_ENV, &negative);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.0f);
    GrTransformScaleAt(GR_TRANSFORM_TEXTURE, &negative, &zero);
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_WORLD, &zero), "scale.x > 0");
    // The exemption of the bump stack does not reach the uniform scale or the scale about a point:
    // both still demand factors above zero there.
    EXPECT_ASSERT(GrTransformScaleUniform(GR_TRANSFORM_BUMP_ENV, -1.0f), "scale > 0");
    EXPECT_ASSERT(GrTransformScaleAt(GR_TRANSFORM_BUMP_ENV, &negative, &zero), "scale.x > 0");
    // The upper bound is exclusive, so 10000 itself is refused.
    EXPECT_ASSERT(GrTransformScaleUniform(GR_TRANSFORM_WORLD, 10000.0f), "scale < 10000.0f");
    const Vec3 one{1, 1, 1};
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_VIEW, &one), "transform != GR_TRANSFORM_VIEW");
    // The z factors lie 0.0099 and 0.0101 away from the other two, one on each side of the
    // hundredth at which a scale starts to count as non-uniform.
    const Vec3 nearly{1.0f, 1.0f, 1.0099f}, apart{1.0f, 1.0f, 1.0101f};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, &nearly);
    EXPECT_EQ(GR_MATRIX_SCALE, GrTransformGet(GR_TRANSFORM_WORLD)->flags);
    // Starting from identity again makes sure that the flags read below come from the second scale
    // alone.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, &apart);
    EXPECT_EQ(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, GrTransformGet(GR_TRANSFORM_WORLD)->flags);

    // The up vector may be off unit length by less than 0.01: 1.005 passes and 1.02 does not. The
    // rotation axis further down is judged by its squared length, and 1.02 squared is 1.0404,
    // beyond the 0.02 allowed.
    const Vec3 eye{0, 0, -5}, target{0, 0, 0}, upOk{0, 1.005f, 0}, upBad{0, 1.02f, 0};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &upOk);
    EXPECT_ASSERT(GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &upBad), "fabs(upMag - 1.0f) < 0.01f");
    const Vec3 axis{0, 0, 1.02f};
    EXPECT_ASSERT(GrTransformRotate(GR_TRANSFORM_WORLD, 1.0f, &axis), "fabs(magSq - 1.0f) < 0.02f");
    const GrRect rect{-1, -1, 1, 1};
    EXPECT_ASSERT(GrTransformFrustum(GR_TRANSFORM_VIEW, &rect, 10), "transform != GR_TRANSFORM_VIEW");
    // The valid perspective types are 0 to 2, so 3 is the first value that reaches the default of
    // the switch.
    EXPECT_ASSERT(GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1, 10, 1, EGrPerspectiveType(3)),
                  "No valid case for switch variable 'EGrPerspectiveType'");
}

TEST_F(GrTransformTest, RotationAboutZTakesXToCosMinusSin) {
    const Vec3 axis{0, 0, 1};
    // A positive angle turns x towards minus y: at 0.5 radians (1, 0, 0) becomes about (0.878,
    // -0.479, 0). Callers that assume the opposite sense would get the sign of the sine wrong.
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.5f, &axis);
    float p[1][3] = {{1, 0, 0}};
    GrTransformTransformPoints(GR_TRANSFORM_WORLD, false, 1, p);
    EXPECT_FLOAT_EQ(std::cos(0.5f), p[0][0]);
    EXPECT_FLOAT_EQ(-std::sin(0.5f), p[0][1]);
    // Passing true applies the inverse, in place on the same array, so the point just rotated has
    // to come back to (1, 0, 0).
    GrTransformTransformPoints(GR_TRANSFORM_WORLD, true, 1, p);
    EXPECT_NEAR(1.0f, p[0][0], 1e-6);
    EXPECT_NEAR(0.0f, p[0][1], 1e-6);
}

TEST_F(GrTransformTest, HiddenTopStaysTheProjectionsInverse) {
    // The fixed seed repeats the same walk on each run of a build, so a reported step and op can
    // be reached again.
    std::mt19937 rng(39);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto unit = [&] {
        // Adding 2 keeps z between 1 and 3, so the vector is never close to zero length when it is
        // normalized.
        Vec3 v{u(rng), u(rng), u(rng) + 2.0f};
        MathNormalize3(&v);
        return v;
    };
    uint32_t depth = 0;
    for (int step = 0; step < 3000; ++step) {
        // Op 9 is the frustum. A push at depth 20 and a pop at depth 0 fail their conditions and
        // fall through to the frustum as well, so each step still does something other than go
        // past a push limit.
        const uint32_t op = rng() % 10;
        const GrMatrix* top = GrTransformGet(GR_TRANSFORM_PROJECTION);
        // Products pile up on the top from step to step. Once these entries have grown past 1000
        // the top starts over from identity; the levels saved below it stay.
        if (op == 0 || top->m[0][0] > 1e3f || std::fabs(top->m[0][3]) > 1e3f) {
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        } else if (op == 1 && depth < 20) {
            GrTransformPush(GR_TRANSFORM_PROJECTION);
            ++depth;
        } else if (op == 2 && depth) {
            GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
            --depth;
        } else if (op == 3) {
            const Vec3 o{u(rng) * 5, u(rng) * 5, u(rng) * 5};
            GrTransformTranslate(GR_TRANSFORM_PROJECTION, &o);
        } else if (op == 4) {
            const Vec3 s{1.5f + u(rng), 1.5f + u(rng), 1.5f + u(rng)};
            GrTransformScale(GR_TRANSFORM_PROJECTION, &s);
        } else if (op == 5) {
            const Vec3 axis = unit();
            GrTransformRotate(GR_TRANSFORM_PROJECTION, u(rng) * 3, &axis);
        } else if (op == 6) {
            const Vec3 eye{u(rng) * 10, u(rng) * 10, u(rng) * 10}, target{0, 0, 0}, up{0, 0, 1};
            // The camera looks at the origin with z up. An eye on the z axis would look along the
            // up vector and leave no sideways direction, so eyes close to that axis are skipped.
            if (std::fabs(eye.x) + std::fabs(eye.y) > 1)
                GrTransformLookAt(GR_TRANSFORM_PROJECTION, &eye, &target, &up);
        } else if (op == 7) {
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.5f + std::fabs(u(rng)),
                                   5 + 10 * std::fabs(u(rng)), 1 + std::fabs(u(rng)),
                                   EGrPerspectiveType(rng() % 3));
        } else if (op == 8) {
            // The left and lower edges fall between -3 and -1 and the right and upper ones between
            // 1 and 3, so the rectangle is at least 2 wide and high and never empty or flipped.
            const GrRect r{-2 + u(rng), -2 + u(rng), 2 + u(rng), 2 + u(rng)};
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, &r, 5 + std::fabs(u(rng)));
        } else {
            const GrRect r{-2 + u(rng), -2 + u(rng), 2 + u(rng), 2 + u(rng)};
            GrTransformFrustum(GR_TRANSFORM_PROJECTION, &r, 5 + std::fabs(u(rng)));
        }
        // Relative to the sizes of the two factors, which float rounding scales with.
        const Eigen::Matrix4d hidden = ToEigen(*IGrTransformGetHidden());
        const Eigen::Matrix4d proj = ToEigen(*GrTransformGet(GR_TRANSFORM_PROJECTION));
        const double scale = hidden.cwiseAbs().maxCoeff() * proj.cwiseAbs().maxCoeff();
        // The hidden matrix is the left factor, as it has to undo the projection. If the largest
        // entries of the two factors multiply to 200, an entry of the product may miss the
        // identity by up to 0.02.
        ASSERT_LT((hidden * proj - Eigen::Matrix4d::Identity()).cwiseAbs().maxCoeff() / std::max(1.0, scale),
                  1e-4)
            << "step " << step << " op " << op;
    }
}

TEST_F(GrTransformTest, ScreenToWorldThenProjectReturnsThePosition) {
    const Vec3 eye{3, -4, 2}, target{0, 1, 0}, up{0, 0, 1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    // The pop has to bring back both the projection and its hidden inverse. If the 0.1 shift were
    // left in just one of them, the round trips below would miss their screen position.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    const Vec3 off{0.1f, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_PROJECTION, &off);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 100.0f, 1.5f, GR_PERSPECTIVE_VERTICAL);
    for (const float xy : {-0.9f, -0.25f, 0.0f, 0.6f}) {
        for (const bool far : {false, true}) {
            Vec3 world;
            // y gets another sign and size than x, for instance -0.3 for 0.6, so swapped or
            // mirrored axes cannot pass. Each position is tried at both ends of the depth range.
            GrTransformScreenToWorld(&world, xy, -xy * 0.5f, far);
            float out[2];
            GrTransformProjectPoint(out, &world);
            EXPECT_NEAR(xy, out[0], 1e-4);
            EXPECT_NEAR(-xy * 0.5f, out[1], 1e-4);
        }
        Vec3 ray;
        GrTransformScreenToRay(&ray, xy, 0.3f);
        // Every point in front of the eye along the ray must land on the same screen position.
        // Twenty steps of the ray are taken from the eye, and the result has to project back to
        // (xy, 0.3).
        const Vec3 p{eye.x + ray.x * 20, eye.y + ray.y * 20, eye.z + ray.z * 20};
        float out[2];
        GrTransformProjectPoint(out, &p);
        EXPECT_NEAR(xy, out[0], 1e-2);
        EXPECT_NEAR(0.3f, out[1], 1e-2);
    }
}

TEST_F(GrTransformTest, ProjectionsMatchGlmInDeviceCoordinates) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int round = 0; round < 50; ++round) {
        const Vec3 eye{u(rng) * 50, u(rng) * 50, u(rng) * 50};
        const Vec3 target{u(rng) * 5, u(rng) * 5, u(rng) * 5};
        const Vec3 up{0, 0, 1};
        const float depth = 50 + 500 * std::fabs(u(rng));
        // Centred: GLM's left-handed frustum adds the centre's shift with the opposite sign.
        const float hw = 30 + 10 * u(rng), hh = 20 + 10 * u(rng);
        const GrRect farRect{-hw, -hh, hw, hh};
        const bool ortho = round % 2;
        // The camera calls work on whatever the stacks already hold, so each round has to begin
        // from identity instead of the camera of the round before.
        IGrTransformResetForTest();
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        if (ortho)
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, &farRect, depth);
        else
            GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, depth);
        const glm::mat4 view =
            glm::lookAtLH(glm::vec3(eye.x, eye.y, eye.z), glm::vec3(target.x, target.y, target.z),
                          glm::vec3(up.x, up.y, up.z));
        // The near plane sits at 1/1024 of the far depth: a depth of 512 puts it at 0.5. The
        // frustum's sides run through the eye, so the rectangle GLM wants at the near plane is the
        // far one divided by the same 1024. The orthographic volume starts at depth 0 instead.
        const float n = depth / 1024;
        const glm::mat4 proj =
            ortho ? glm::orthoLH_ZO(farRect.x0, farRect.x1, farRect.y0, farRect.y1, 0.0f, depth)
                  : glm::frustumLH_ZO(farRect.x0 / 1024, farRect.x1 / 1024, farRect.y0 / 1024,
                                      farRect.y1 / 1024, n, depth);
        float v16[16], p16[16];
        GrTransformGetMatrices(v16, p16);
        for (int i = 0; i < 20; ++i) {
            // A point inside the view volume, in front of the camera.
            const float z = n + (depth - n) * (0.01f + 0.98f * std::fabs(u(rng)));
            // A frustum's cross-section shrinks in proportion to depth, so at half the far depth
            // the far rectangle is halved. An orthographic volume has the same section throughout.
            const float sx = ortho ? 1.0f : z / depth;
            glm::vec4 viewPoint(
                (farRect.x0 + farRect.x1) * 0.5f * sx + u(rng) * (farRect.x1 - farRect.x0) * 0.5f * sx,
                (farRect.y0 + farRect.y1) * 0.5f * sx + u(rng) * (farRect.y1 - farRect.y0) * 0.5f * sx, z,
                1.0f);
            // The point is chosen in view space, where the volume is easy to describe, and then
            // taken back to the world so that both libraries start from the same world position.
            const glm::vec4 world = glm::inverse(view) * viewPoint;
            const glm::vec4 clip = proj * view * world;
            const glm::vec3 ndc = glm::vec3(clip) / clip.w;
            // Ours: the 4x4 forms for row vectors.
            const float in[4] = {world.x, world.y, world.z, 1.0f};
            float vv[4], cc[4];
            // GLM multiplies matrix times column. Here the vector stands on the left, so element r
            // * 4 + c carries input r to output c, and the view is applied before the projection.
            for (int c = 0; c < 4; ++c)
                vv[c] = in[0] * v16[c] + in[1] * v16[4 + c] + in[2] * v16[8 + c] + in[3] * v16[12 + c];
            for (int c = 0; c < 4; ++c)
                cc[c] = vv[0] * p16[c] + vv[1] * p16[4 + c] + vv[2] * p16[8 + c] + vv[3] * p16[12 + c];
            // The 3x4 tops give x and y over w directly.
            const Vec3 wp{world.x, world.y, world.z};
            float top[2];
            GrTransformProjectPoint(top, &wp);
            for (int k = 0; k < 3; ++k) {
                const float ours = cc[k] / cc[3];
                // The limit comes to 1e-4 for coordinates up to 1 in size and grows with the
                // coordinate beyond that.
                EXPECT_NEAR(ndc[k], ours, 1e-5 * std::max(1.0f, std::fabs(ndc[k])) * 10) << round << " " << k;
            }
            // Under an orthographic projection w is 1 and x and y do not shrink with depth, so the
            // quotient from the 3x4 tops is compared for the frustum alone.
            if (!ortho) {
                EXPECT_NEAR(ndc.x, top[0], 1e-4 * std::max(1.0f, std::fabs(ndc.x)));
                EXPECT_NEAR(ndc.y, top[1], 1e-4 * std::max(1.0f, std::fabs(ndc.y)));
            }
        }
    }
}

TEST_F(GrTransformTest, PerspectiveDepthRunsZeroToOneAndDiagonalClampsHeight) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 200.0f, 1.5f, GR_PERSPECTIVE_HORIZONTAL);
    // The two points lie on the near plane, 200 / 1024 or about 0.195, and on the far plane at
    // 200. They are projected in place, and z over w must be 0 and 1.
    float pts[2][4] = {{0, 0, 200.0f / 1024, 1}, {0, 0, 200.0f, 1}};
    GrTransformProjectPoints(2, pts);
    EXPECT_NEAR(0.0f, pts[0][2] / pts[0][3], 1e-5);
    EXPECT_NEAR(1.0f, pts[1][2] / pts[1][3], 1e-6);

    auto halfSizes = [](float aspect) {
        IGrTransformResetForTest();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, aspect, GR_PERSPECTIVE_DIAGONAL);
        const GrMatrix& m = *GrTransformGet(GR_TRANSFORM_PROJECTION);
        // A larger diagonal entry means a narrower view, so these values grow with the view's
        // width and height. The checks only compare them with each other, so the factor 2 cancels
        // out.
        return std::pair<float, float>(2 / m.m[0][0], 2 / m.m[1][1]);
    };
    // An aspect of 2 is wider than 1.777778. The view must then keep the height it has at 1.777778
    // and take its width from the real aspect, twice that height.
    const auto wide = halfSizes(2.0f), clamp = halfSizes(1.777778f);
    EXPECT_FLOAT_EQ(clamp.second, wide.second);
    EXPECT_FLOAT_EQ(2.0f * wide.second, wide.first);

    // Equal types bit for bit; a conversion and its way back agree.
    for (uint32_t t = 0; t < 3; ++t)
        EXPECT_EQ(GrTest::F(0.987654f), GrTest::F(GrTransformConvertFov(
                                            0.987654f, 1.6f, EGrPerspectiveType(t), EGrPerspectiveType(t))));
    for (uint32_t a = 0; a < 3; ++a)
        for (uint32_t b = 0; b < 3; ++b) {
            const float there =
                GrTransformConvertFov(1.1f, 1.6f, EGrPerspectiveType(a), EGrPerspectiveType(b));
            EXPECT_NEAR(
                1.1f, GrTransformConvertFov(there, 1.6f, EGrPerspectiveType(b), EGrPerspectiveType(a)), 1e-5);
        }
    // Horizontal to vertical: tan(v/2) = tan(h/2) / aspect.
    EXPECT_NEAR(
        std::tan(1.1f / 2) / 1.6f,
        std::tan(GrTransformConvertFov(1.1f, 1.6f, GR_PERSPECTIVE_HORIZONTAL, GR_PERSPECTIVE_VERTICAL) / 2),
        1e-6);
    EXPECT_ASSERT(GrTransformConvertFov(1, 1, EGrPerspectiveType(3), GR_PERSPECTIVE_DIAGONAL),
                  "No valid case for switch variable 'EGrPerspectiveType'");
    float tangents[2];
    // The last call of halfSizes left a diagonal perspective on the stack, which would otherwise
    // still be part of the tangents read below.
    IGrTransformResetForTest();
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, 2.0f, GR_PERSPECTIVE_HORIZONTAL);
    // The result is the tangent of each half angle, horizontal first: tan(0.5) is about 0.546, and
    // at an aspect of 2 the vertical one is half that, 0.273.
    GrTransformGetFovTangents(tangents);
    EXPECT_NEAR(std::tan(0.5f), tangents[0], 1e-6);
    EXPECT_NEAR(std::tan(0.5f) / 2, tangents[1], 1e-6);
}

TEST_F(GrTransformTest, InversesMatchEigen) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        GrMatrix m;
        for (auto& row : m.m)
            for (float& v : row)
                v = u(rng) * 4;
        // The entries are written directly, so the flags have to be set by hand to describe them:
        // twelve random numbers hold rotation and unequal scale.
        m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
        const Eigen::Matrix4d e = ToEigen(m);
        GrMatrix inv = m;
        GrMatrixInvert(&inv);
        // A clearly positive determinant must give the true inverse and a clearly negative one a
        // matrix of zeros. The narrow band between is left unchecked, since rounding there could
        // tip the result either way.
        if (e.determinant() > 1e-3) {
            EXPECT_LT(RelDiff(ToEigen(inv), e.inverse()), 1e-4) << i;
        } else if (e.determinant() < -1e-6) {
            for (auto& row : inv.m)
                for (float v : row)
                    EXPECT_EQ(0.0f, v);
        }
        // A rotation with uniform scale and a translation.
        const Vec3 axis = [&] {
            Vec3 a{u(rng), u(rng), u(rng) + 2};
            MathNormalize3(&a);
            return a;
        }();
        IGrTransformResetForTest();
        const Vec3 o{u(rng) * 9, u(rng) * 9, u(rng) * 9};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &o);
        GrTransformRotate(GR_TRANSFORM_WORLD, u(rng) * 3, &axis);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 0.5f + std::fabs(u(rng)));
        // GrMatrixInvertRigid works in place, so it gets a copy and the matrix on the stack
        // remains the base R for the push that follows.
        GrMatrix rigid = *GrTransformGet(GR_TRANSFORM_WORLD);
        const Eigen::Matrix4d re = ToEigen(rigid);
        GrMatrixInvertRigid(&rigid);
        EXPECT_LT(RelDiff(ToEigen(rigid), re.inverse()), 1e-5) << i;
        // PopInverse leaves X^-1 of what was applied since the push.
        GrTransformPush(GR_TRANSFORM_WORLD);
        const Vec3 s{1 + std::fabs(u(rng)), 1 + std::fabs(u(rng)), 2 + std::fabs(u(rng))};
        GrTransformScale(GR_TRANSFORM_WORLD, &s);
        GrTransformRotate(GR_TRANSFORM_WORLD, u(rng), &axis);
        // The top is now R times X, where X is the scale and rotation applied since the push.
        // Multiplying by the inverse of R from the left isolates X, whose inverse is what
        // GrTransformPopInverse must leave, without R in it.
        const Eigen::Matrix4d x = re.inverse() * ToEigen(*GrTransformGet(GR_TRANSFORM_WORLD));
        GrTransformPopInverse(GR_TRANSFORM_WORLD);
        EXPECT_LT(RelDiff(ToEigen(*GrTransformGet(GR_TRANSFORM_WORLD)), x.inverse()), 1e-4) << i;
    }
    // A mirror: determinant below zero.
    GrMatrix mirror{{{-1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    // The determinant is -1, so even this exactly invertible matrix comes back as zeros, its
    // translation of 3 included.
    GrMatrixInvert(&mirror);
    for (auto& row : mirror.m)
        for (float v : row)
            EXPECT_EQ(0.0f, v);
    // The entries are a plain identity; the shear flag alone is enough to be refused, so callers
    // depend on the flags being right.
    GrMatrix shear{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SHEAR};
    EXPECT_ASSERT(GrMatrixInvertRigid(&shear), "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
}

TEST_F(GrTransformTest, StripRemovesTheAskedParts) {
    const Vec3 o{1, 2, 3}, s{2, 3, 4}, axis{0, 0, 1};
    // Each operation applies on the right of the last, so the scale set afterwards does not touch
    // the translation and m[0][3] stays 1, not 2.
    GrTransformTranslate(GR_TRANSFORM_WORLD, &o);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.7f, &axis);
    GrTransformScale(GR_TRANSFORM_WORLD, &s);
    // The push makes the top a saved matrix, so the strip has to write its result to another slot.
    GrTransformPush(GR_TRANSFORM_WORLD);
    const GrMatrix* saved = GrTransformGet(GR_TRANSFORM_WORLD);
    GrTransformStrip(GR_TRANSFORM_WORLD, GR_STRIP_TRANSLATION | GR_STRIP_ROTATION);
    const GrMatrix& m = *GrTransformGet(GR_TRANSFORM_WORLD);
    EXPECT_NE(saved, &m);
    EXPECT_EQ(0.0f, m.m[0][3]);
    EXPECT_EQ(0.0f, m.m[0][1]);
    EXPECT_EQ(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, m.flags);
    EXPECT_NEAR(1.0f, saved->m[0][3], 1e-6);  // the saved state is untouched
    // The largest of the three factors 2, 3 and 4 is wanted. The one percent of slack leaves room
    // for an approximate result.
    EXPECT_NEAR(4.0f, GrMatrixGetMaxScale(m), 0.04f);
}

TEST_F(GrTransformTest, OffCentreFrustumMapsTheFarRectangleOntoTheScreen) {
    const GrRect farRect{-10, 5, 30, 25};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 100.0f);
    EXPECT_EQ(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR, GrTransformGet(0)->flags);
    for (const float depth : {100.0f, 40.0f}) {
        const float k = depth / 100.0f;
        // The far rectangle shrinks towards the eye: at depth 40 its corners are (-4, 2) and (12,
        // 10). At both depths they must reach the corners of the screen, -1 and 1.
        const Vec3 corners[2] = {{-10 * k, 5 * k, depth}, {30 * k, 25 * k, depth}};
        float a[2], b[2];
        GrTransformProjectPoint(a, &corners[0]);
        GrTransformProjectPoint(b, &corners[1]);
        EXPECT_NEAR(-1.0f, a[0], 1e-5);
        EXPECT_NEAR(-1.0f, a[1], 1e-5);
        EXPECT_NEAR(1.0f, b[0], 1e-5);
        EXPECT_NEAR(1.0f, b[1], 1e-5);
    }
    // The same call with a rectangle centred on the axis needs no sideways shift with depth, so
    // the shear flag expected above has to be gone.
    IGrTransformResetForTest();
    const GrRect centred{-10, -5, 10, 5};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &centred, 100.0f);
    EXPECT_EQ(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, GrTransformGet(0)->flags);
    GrTransformOrtho(GR_TRANSFORM_WORLD, &centred, 100.0f);
    EXPECT_EQ(0x16u, GrTransformGet(GR_TRANSFORM_WORLD)->flags);
}

// Loading the camera releases the frustum and keeps the hidden inverse (a mend of the stacks).
using GrTransformLoadTest = GrTest::GrCameraFixture;

TEST_F(GrTransformLoadTest, LoadingTheCameraRefreshesFrustumAndHiddenInverse) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000.0f, 1.5f, GR_PERSPECTIVE_VERTICAL);
    // A copy by value, because the reset below and later calls rewrite the slots behind the
    // pointer.
    const GrMatrix projection = *GrTransformGet(GR_TRANSFORM_PROJECTION);
    const Vec3 eye{0, -10, 5}, target{0, 0, 0}, up{0, 0, 1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    const GrMatrix view = *GrTransformGet(GR_TRANSFORM_VIEW);
    IGrTransformResetForTest();

    // Asking for the frustum first makes sure one is held, otherwise the check after the load
    // would pass with nothing to release.
    GrTransformGetFrustum();
    GrTransformLoad(GR_TRANSFORM_VIEW, &view);
    EXPECT_FALSE(IGrTransformHasFrustum());
    GrTransformGetFrustum();
    GrTransformLoad(GR_TRANSFORM_PROJECTION, &projection);
    EXPECT_FALSE(IGrTransformHasFrustum());
    const Eigen::Matrix4d product = ToEigen(*IGrTransformGetHidden()) * ToEigen(projection);
    EXPECT_LT(RelDiff(product, Eigen::Matrix4d::Identity()), 1e-5);
    // Loading the world leaves the frustum alone.
    GrTransformGetFrustum();
    GrTransformLoad(GR_TRANSFORM_WORLD, &view);
    EXPECT_TRUE(IGrTransformHasFrustum());
    // A mirrored projection of a deep view (determinant below 1e-8) still inverts when loaded.
    IGrTransformResetForTest();
    // The left edge lies right of the right one, which flips x and turns the determinant negative.
    // GrMatrixInvert answers such a matrix with zeros, so loading must not take its hidden inverse
    // from that result.
    const GrRect mirrored{400, -300, -400, 300};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &mirrored, 5000.0f);
    const GrMatrix deep = *GrTransformGet(GR_TRANSFORM_PROJECTION);
    IGrTransformResetForTest();
    GrTransformLoad(GR_TRANSFORM_PROJECTION, &deep);
    EXPECT_LT(RelDiff(ToEigen(*IGrTransformGetHidden()) * ToEigen(deep), Eigen::Matrix4d::Identity()), 1e-5);
    // A rigid view loaded on the projection stack takes the rigid inverse.
    GrTransformLoad(GR_TRANSFORM_PROJECTION, &view);
    EXPECT_LT(RelDiff(ToEigen(*IGrTransformGetHidden()) * ToEigen(view), Eigen::Matrix4d::Identity()), 1e-5);
}

TEST_F(GrTransformLoadTest, PerspectiveDeviceUsesAspectOneWithoutASize) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1600);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 0);
    GrTransformPerspectiveDevice(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, GR_PERSPECTIVE_VERTICAL);
    // This has to be a copy, since it is compared again after the projection has been rebuilt for
    // another height.
    const GrMatrix m = *GrTransformGet(GR_TRANSFORM_PROJECTION);
    EXPECT_FLOAT_EQ(m.m[0][0], m.m[1][1]);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 800);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveDevice(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, GR_PERSPECTIVE_VERTICAL);
    // The vertical angle fixes m[1][1] whatever the size of the window. With 1600 by 800 the
    // aspect is 2, so m[0][0] must drop to half of it.
    EXPECT_FLOAT_EQ(m.m[1][1], 2 * GrTransformGet(GR_TRANSFORM_PROJECTION)->m[0][0]);
}

TEST_F(GrTransformTest, RemapsAxesAndTheInverseViewKeepTheHiddenInverse) {
    const GrRect from{0, 0, 2, 2}, to{10, 10, 14, 18};
    const float offset[2] = {0.5f, 0}, scale[2] = {1, 1};
    // The scales are the ratios of the sides, 4 / 2 = 2 and 8 / 2 = 4. The expected shifts equal
    // the distance between the centres plus the offset: 12 - 1 + 0.5 = 11.5 and 14 - 1 + 0 = 13.
    GrTransformRemapRect(GR_TRANSFORM_WORLD, &from, &to, offset, scale, false);
    const GrMatrix& flat = *GrTransformGet(GR_TRANSFORM_WORLD);
    EXPECT_EQ(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, flat.flags);
    EXPECT_EQ(2.0f, flat.m[0][0]);
    EXPECT_EQ(4.0f, flat.m[1][1]);
    EXPECT_EQ(11.5f, flat.m[0][3]);
    EXPECT_EQ(13.0f, flat.m[1][3]);
    EXPECT_ASSERT(GrTransformRemapRect(GR_TRANSFORM_VIEW, &from, &to, offset, scale, false),
                  "transform != GR_TRANSFORM_VIEW");

    // Both tops are fetched again on each call, so it measures the state after the latest
    // operation. The result is an error to compare with a limit, not a yes or no.
    auto hiddenHolds = [] {
        const Eigen::Matrix4d product =
            ToEigen(*IGrTransformGetHidden()) * ToEigen(*GrTransformGet(GR_TRANSFORM_PROJECTION));
        return RelDiff(product, Eigen::Matrix4d::Identity());
    };
    // The shift moves into the depth column and counts as shear.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 50.0f, 1.5f, GR_PERSPECTIVE_HORIZONTAL);
    // A shift multiplied by depth survives the later division by depth as the same offset all over
    // the screen, which a constant in column 3 would not.
    GrTransformRemapRect(GR_TRANSFORM_PROJECTION, &from, &to, offset, scale, true);
    const GrMatrix& projected = *GrTransformGet(GR_TRANSFORM_PROJECTION);
    EXPECT_TRUE(projected.flags & GR_MATRIX_SHEAR);
    EXPECT_EQ(0.0f, projected.m[0][3]);
    EXPECT_LT(hiddenHolds(), 1e-5);

    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const float row0[4] = {c, s, 0, 4}, row1[4] = {-s, c, 0, -2}, row2[4] = {0, 0, 1, 7};
    GrTransformMultiplyAxes(GR_TRANSFORM_PROJECTION, row0, row1, row2);
    EXPECT_LT(hiddenHolds(), 1e-5);

    const Vec3 eye{1, -6, 3}, target{0, 0, 0}, up{0, 0, 1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    // The view is still the camera set above, so the projection is multiplied by its inverse. The
    // next call with the view stack itself uses that camera up and must leave identity, which is
    // why it comes second.
    GrTransformMultiplyInverseView(GR_TRANSFORM_PROJECTION);
    EXPECT_LT(hiddenHolds(), 1e-5);
    GrTransformMultiplyInverseView(GR_TRANSFORM_VIEW);
    EXPECT_LT(RelDiff(ToEigen(*GrTransformGet(GR_TRANSFORM_VIEW)), Eigen::Matrix4d::Identity()), 1e-6);

    // Undoing a rotation with uniform scale: points and vectors come back.
    IGrTransformResetForTest();
    const Vec3 axis{0, 1, 0}, o{3, 4, 5};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &o);
    GrTransformRotate(GR_TRANSFORM_WORLD, 1.1f, &axis);
    // With one scale k, the transposed 3x3 part divided by k squared, here 4, undoes the
    // transform. With the factors 1, 2 and 3 applied below no single divisor does, and undoing
    // must assert.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 2.0f);
    float items[2][3] = {{1, 2, 3}, {-4, 5, 0.5f}};
    GrTransformTransformVectors(GR_TRANSFORM_WORLD, false, 2, items);
    GrTransformTransformVectors(GR_TRANSFORM_WORLD, true, 2, items);
    EXPECT_NEAR(2.0f, items[0][1], 1e-5);
    GrTransformTransformPoints(GR_TRANSFORM_WORLD, false, 2, items);
    GrTransformTransformPoints(GR_TRANSFORM_WORLD, true, 2, items);
    EXPECT_NEAR(-4.0f, items[1][0], 1e-5);
    EXPECT_NEAR(0.5f, items[1][2], 1e-5);
    const Vec3 stretch{1, 2, 3};
    GrTransformScale(GR_TRANSFORM_WORLD, &stretch);
    EXPECT_ASSERT(GrTransformTransformPoints(GR_TRANSFORM_WORLD, true, 2, items),
                  "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
}

namespace {

// The plain forms of the products, one scalar term after another.
GrMatrix PlainMultiply(const GrMatrix& a, const GrMatrix& b) {
    GrMatrix out;
    // The missing fourth row counts as 0 0 0 1, so a's own translation is added to column 3 alone.
    // It is added last, and that order is part of the reference: float sums change in the last bit
    // when regrouped.
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
        out.m[r][3] += a.m[r][3];
    }
    out.flags = a.flags | b.flags;
    return out;
}

GrMatrix PlainPostTranslate(const GrMatrix& src, const Vec3& o) {
    GrMatrix out = src;
    // The three products are summed first and then added to the old translation, a grouping the
    // fast form has to match. The flags stay those of the source.
    for (uint32_t r = 0; r < 3; ++r)
        out.m[r][3] += src.m[r][0] * o.x + src.m[r][1] * o.y + src.m[r][2] * o.z;
    return out;
}

// Ordinary values, with zeros of both signs, infinities and NaN mixed in.
float Entry(std::mt19937* rng) {
    const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-30f, -1e30f};
    std::uniform_int_distribution<int> pick(0, 9);
    const int k = pick(*rng);
    // Seven of the ten picks can lead to a special value, and then only one time in four, so about
    // 17.5 percent of the entries are special and the rest lie between -3 and 3.
    if (k < 7 && std::uniform_int_distribution<int>(0, 3)(*rng) == 0)
        return specials[k];
    return std::uniform_real_distribution<float>(-3, 3)(*rng);
}

// Bit for bit, except that a NaN equals any NaN: which operand's NaN a sum passes on is the
// compiler's choice even in the plain form.
::testing::AssertionResult Same(const GrMatrix& a, const GrMatrix& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const float x = a.m[r][c], y = b.m[r][c];
            if (std::isnan(x) && std::isnan(y))
                continue;
            // Comparing the bytes tells 0.0 from -0.0, which == would call equal.
            if (memcmp(&x, &y, 4) != 0)
                return ::testing::AssertionFailure() << "entry " << r << "," << c << ": " << x << " != " << y;
        }
    if (a.flags != b.flags)
        return ::testing::AssertionFailure() << "flags " << a.flags << " != " << b.flags;
    return ::testing::AssertionSuccess();
}

GrMatrix RandomMatrix(std::mt19937* rng) {
    GrMatrix m;
    for (auto& row : m.m)
        for (float& v : row)
            v = Entry(rng);
    // The flags are random and need not fit the entries, so a product that worked them out from
    // its numbers instead of joining them would be caught.
    m.flags = (*rng)() & 0x1F;
    return m;
}

}  // namespace

TEST_F(GrTransformTest, FastProductsAreBitForBitThePlainOnes) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const GrMatrix a = RandomMatrix(&rng), b = RandomMatrix(&rng);
        GrMatrix fast;
        GrMatrixMultiply(&fast, a, b);
        const GrMatrix plain = PlainMultiply(a, b);
        ASSERT_TRUE(Same(fast, plain)) << "product " << i;
        // The output is also the left operand here, so a row overwritten before it has been read
        // in full would show up as a difference.
        GrMatrix inPlace = a;
        GrMatrixMultiply(&inPlace, inPlace, b);
        ASSERT_TRUE(Same(inPlace, plain)) << "product in place " << i;

        const Vec3 o{Entry(&rng), Entry(&rng), Entry(&rng)};
        const GrMatrix moved = PlainPostTranslate(a, o);
        // The separate output starts with b's contents, so an entry or flag that is not written
        // shows up; the other call runs with source and output being the same matrix.
        GrMatrix out = b, same = a;
        GrMatrixPostTranslate(&out, a, o);
        GrMatrixPostTranslate(&same, same, o);
        ASSERT_TRUE(Same(out, moved)) << "translation " << i;
        ASSERT_TRUE(Same(same, moved)) << "translation in place " << i;

        // The same rows worked in registers.
        GrMatrix rows = plain, rowsMoved = moved;
        GrMatrixRow b0, b1, b2;
        // Sixteen bytes are one row of four floats. Copying them in makes no demand on the
        // alignment of the matrix.
        memcpy(&b0, b.m[0], 16);
        memcpy(&b1, b.m[1], 16);
        memcpy(&b2, b.m[2], 16);
        for (uint32_t r = 0; r < 3; ++r) {
            GrMatrixRow row;
            memcpy(&row, a.m[r], 16);
            const GrMatrixRow product = GrMatrixRowTimes(row, b0, b1, b2),
                              shifted = GrMatrixRowTranslated(row, o);
            memcpy(rows.m[r], &product, 16);
            memcpy(rowsMoved.m[r], &shifted, 16);
        }
        ASSERT_TRUE(Same(rows, plain)) << "product of rows " << i;
        ASSERT_TRUE(Same(rowsMoved, moved)) << "translation of rows " << i;
    }
}

TEST_F(GrTransformTest, AxesWithScaleEqualsTheTwoStepsBitForBit) {
    std::mt19937 rng(11);
    // Scale factors start at 0.01 because the scale asserts on factors that are not above zero.
    std::uniform_real_distribution<float> u(-2, 2), positive(0.01f, 3);
    for (uint32_t transform : {GR_TRANSFORM_WORLD, GR_TRANSFORM_TEXTURE, GR_TRANSFORM_PROJECTION}) {
        for (int i = 0; i < 2000; ++i) {
            IGrTransformResetForTest();
            GrMatrix start = RandomMatrix(&rng);
            // With no flags at the start, those in the result come only from the axes and the
            // scale.
            start.flags = 0;
            for (auto& row : start.m)
                for (float& v : row)
                    v = u(rng);  // a camera the projection can invert
            const float rows[3][4] = {{u(rng), u(rng), u(rng), u(rng)},
                                      {u(rng), u(rng), u(rng), u(rng)},
                                      {u(rng), u(rng), -0.0f, u(rng)}};
            // Uniform now and then, so both scale flags are met.
            const float k = positive(rng);
            // Every third case, 667 of the 2000, uses the same factor three times. k is drawn in
            // each case, whether it is used or not.
            const Vec3 scale = i % 3 ? Vec3{positive(rng), positive(rng), positive(rng)} : Vec3{k, k, k};
            GrTransformLoad(transform, &start);
            // The loaded matrix stays saved below the push, so one pop brings it back and both
            // ways start from the same bits.
            GrTransformPush(transform);
            GrTransformMultiplyAxes(transform, rows[0], rows[1], rows[2]);
            GrTransformScale(transform, &scale);
            // Taken by value, since the pop and the second run may reuse this slot.
            const GrMatrix plain = *GrTransformGet(transform);
            GrTransformPop(transform, 1);
            GrTransformPush(transform);
            GrTransformMultiplyAxesScale(transform, rows[0], rows[1], rows[2], &scale);
            const GrMatrix fast = *GrTransformGet(transform);
            GrTransformPop(transform, 1);
            ASSERT_TRUE(Same(fast, plain)) << "transform " << transform << " case " << i;
        }
    }
}
