// Matrices, the five transform stacks, the view frustum, bounds and the ground culling grid.
// Everything that places geometry reads the stacks' tops; the frustum is a cached snapshot of
// the view and projection for culling.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>
#include <cstring>

// ---- Matrices ----

constexpr uint32_t GR_MATRIX_ROTATION = 0x1;
constexpr uint32_t GR_MATRIX_SCALE = 0x2;
constexpr uint32_t GR_MATRIX_NON_UNIFORM_SCALE = 0x4;
constexpr uint32_t GR_MATRIX_SHEAR = 0x8;
constexpr uint32_t GR_MATRIX_ORTHO = 0x10;

// Three rows of four (the translation in column 3) and a flags word. A point p becomes
// m[r][0] p.x + m[r][1] p.y + m[r][2] p.z + m[r][3]. Vertex palettes hold these records back to
// back, so the record has no pointers and no padding.
struct GrMatrix {
    float m[3][4];
    uint32_t flags;
};
static_assert(sizeof(GrMatrix) == 52, "a matrix is thirteen words");

// Parts that GrMatrixStrip and GrTransformStrip remove.
constexpr uint32_t GR_STRIP_TRANSLATION = 0x1;
constexpr uint32_t GR_STRIP_ROTATION = 0x2;
constexpr uint32_t GR_STRIP_SCALE = 0x4;

void GrMatrixSetIdentity(GrMatrix* m);
// a x b: b applies first. Inline, since posing skeletons multiplies several times per bone.
// Four floats of a matrix row, for the product below.
typedef float GrMatrixRow __attribute__((vector_size(16)));

// dst = a x (b0, b1, b2) with the flags given. Each row of the product is one four-wide sum, lane by
// lane the same operations in the same order as
// out[r][c] = a[r][0] b[0][c] + a[r][1] b[1][c] + a[r][2] b[2][c], then out[r][3] += a[r][3].
inline void GrMatrixMultiplyRows(GrMatrix* dst, const GrMatrix& a, GrMatrixRow b0, GrMatrixRow b1,
                                 GrMatrixRow b2, uint32_t flags) {
    GrMatrixRow out[3];
    // Adding -0 leaves every float as it is, -0 and NaN included.
    for (uint32_t r = 0; r < 3; ++r)
        out[r] =
            a.m[r][0] * b0 + a.m[r][1] * b1 + a.m[r][2] * b2 + GrMatrixRow{-0.0f, -0.0f, -0.0f, a.m[r][3]};
    std::memcpy(dst->m, out, sizeof out);
    dst->flags = flags;
}

// One row of the same product with a's row held as four floats, for callers that keep their
// matrices in registers: lane by lane the sum GrMatrixMultiplyRows makes.
inline GrMatrixRow GrMatrixRowTimes(GrMatrixRow a, GrMatrixRow b0, GrMatrixRow b1, GrMatrixRow b2) {
    return a[0] * b0 + a[1] * b1 + a[2] * b2 + GrMatrixRow{-0.0f, -0.0f, -0.0f, a[3]};
}

// a x b: b applies first. Inline, since posing skeletons multiplies several times per bone.
inline void GrMatrixMultiply(GrMatrix* dst, const GrMatrix& a, const GrMatrix& b) {
    GrMatrixRow b0, b1, b2;
    std::memcpy(&b0, b.m[0], 16);
    std::memcpy(&b1, b.m[1], 16);
    std::memcpy(&b2, b.m[2], 16);
    GrMatrixMultiplyRows(dst, a, b0, b1, b2, a.flags | b.flags);
}
GrMatrix* GrMatrixMultiplyTo(GrMatrix* out, const GrMatrix& a, const GrMatrix& b);
void GrMatrixPostMultiplyRows(GrMatrix* dst, const GrMatrix& src, const float row0[4], const float row1[4],
                              const float row2[4], uint32_t flags);
void GrMatrixPreMultiplyRows(GrMatrix* dst, const float row0[4], const float row1[4], const float row2[4],
                             uint32_t flags, const GrMatrix& src);
void GrMatrixPostTranslate(GrMatrix* dst, const GrMatrix& src, const Vec3& offset);
// One row of GrMatrixPostTranslate, the row held as four floats.
inline GrMatrixRow GrMatrixRowTranslated(GrMatrixRow a, const Vec3& o) {
    GrMatrixRow out = a;
    out[3] = a[3] + (a[0] * o.x + a[1] * o.y + a[2] * o.z);
    return out;
}
// The flags a scale by s gives: scale, and non-uniform when the factors differ noticeably.
inline uint32_t GrMatrixScaleFlags(const Vec3& s) {
    const float a = s.x - s.y;
    const float b = s.y - s.z;
    return GR_MATRIX_SCALE | (a * a + b * b >= 0.0001f ? GR_MATRIX_NON_UNIFORM_SCALE : 0);
}
void GrMatrixPreTranslate(GrMatrix* dst, const Vec3& offset, const GrMatrix& src);
void GrMatrixInvertRigid(GrMatrix* m);
// A determinant not above 1e-8 (mirrors included) leaves all twelve terms 0.
void GrMatrixInvert(GrMatrix* m);
void GrMatrixStrip(GrMatrix* m, uint32_t parts);
void GrMatrixFromRows(GrMatrix* dst, const float row0[4], const float row1[4], const float row2[4]);
void GrMatrixFromRows2d(GrMatrix* dst, const float xRow[3], const float yRow[3]);
float GrMatrixGetMaxScale(const GrMatrix& m);
void GrMatrixInverseTransformPoint(const GrMatrix& m, Vec3* out, const Vec3& p);
void GrMatrixInverseTransformVector(const GrMatrix& m, Vec3* out, const Vec3& d);
void GrMatrixTransformPoint(const GrMatrix& m, Vec3* out, const Vec3& p);
void GrMatrixTransformVector(const GrMatrix& m, Vec3* out, const Vec3& d);
// x and y across the ray, z along it.
void GrMatrixFromRay(GrMatrix* out, const Vec3& origin, const Vec3& direction, const Vec3& auxiliary);
// The 4x4 forms for row vectors (clip = (x, y, z, 1) x out).
void GrMatrixToAffine4x4(const GrMatrix& m, float out[16]);
void GrMatrixToProjection4x4(const GrMatrix& m, float out[16]);
// (n, d) with n = (c - b) x (a - b) normalised.
void GrPlaneFromPoints(float out[4], const Vec3& a, const Vec3& b, const Vec3& c);

// ---- Transform stacks ----

constexpr uint32_t GR_TRANSFORM_PROJECTION = 0;
constexpr uint32_t GR_TRANSFORM_VIEW = 1;
constexpr uint32_t GR_TRANSFORM_WORLD = 2;
constexpr uint32_t GR_TRANSFORM_TEXTURE = 3;
constexpr uint32_t GR_TRANSFORM_BUMP_ENV = 4;
constexpr uint32_t GR_TRANSFORMS = 5;

enum EGrPerspectiveType : uint32_t {
    GR_PERSPECTIVE_DIAGONAL = 0,
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL = 2,
};

GrMatrix* GrTransformGet(uint32_t transform);
void GrTransformIdentity(uint32_t transform);
void GrTransformLoad(uint32_t transform, const GrMatrix* matrix);
void GrTransformPush(uint32_t transform);
void GrTransformPop(uint32_t transform, uint32_t popCount);
void GrTransformPushPop(uint32_t transform, uint32_t popCount);
void GrTransformPopInverse(uint32_t transform);
// How many more levels a stack can push and how many matrix slots above its top are free before
// its assertions stop a caller. A caller that works a hierarchy on a private copy of the top checks
// with it that the stack itself would have held the same work.
void GrTransformGetRoom(uint32_t transform, uint32_t* pushes, uint32_t* slots);

void GrTransformMultiplyAxes(uint32_t transform, const float row0[4], const float row1[4],
                             const float row2[4]);
// GrTransformMultiplyAxes then GrTransformScale, with the same result in one step.
void GrTransformMultiplyAxesScale(uint32_t transform, const float row0[4], const float row1[4],
                                  const float row2[4], const Vec3* scale);
void GrTransformTranslate(uint32_t transform, const Vec3* offset);
void GrTransformScale(uint32_t transform, const Vec3* scale);
void GrTransformScaleUniform(uint32_t transform, float scale);
void GrTransformScaleAt(uint32_t transform, const Vec3* scale, const Vec3* offset);
void GrTransformRotate(uint32_t transform, float angle, const Vec3* axis);
void GrTransformLookAt(uint32_t transform, const Vec3* eye, const Vec3* target, const Vec3* up);
void GrTransformMultiplyInverseView(uint32_t transform);
void GrTransformRemapRect(uint32_t transform, const GrRect* from, const GrRect* to, const float offset[2],
                          const float scale[2], bool projected);
void GrTransformStrip(uint32_t transform, uint32_t parts);

void GrTransformFrustum(uint32_t transform, const GrRect* farRect, float depth);
void GrTransformPerspective(uint32_t transform, float fov, float depth, float aspect,
                            EGrPerspectiveType type);
void GrTransformPerspectiveDevice(uint32_t transform, float fov, float depth, EGrPerspectiveType type);
void GrTransformOrtho(uint32_t transform, const GrRect* rect, float depth);
float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from, EGrPerspectiveType to);
void GrTransformGetFovTangents(float out[2]);
void GrTransformGetMatrices(float outView[16], float outProjection[16]);

void GrTransformTransformPoints(uint32_t transform, bool inverse, uint32_t count, float (*points)[3]);
void GrTransformTransformVectors(uint32_t transform, bool inverse, uint32_t count, float (*vectors)[3]);
void GrTransformProjectPoints(uint32_t count, float (*points)[4]);
void GrTransformProjectPoint(float out[2], const Vec3* point);
Vec3* GrTransformScreenToWorld(Vec3* out, float x, float y, bool far);
Vec3* GrTransformScreenToRay(Vec3* out, float x, float y);

// ---- View frustum ----

class GrFrustum;

GrFrustum* GrTransformGetFrustum();
void GrTransformReleaseFrustum(GrFrustum* frustum);
void GrTransformSetOccluders(uint32_t count, const float (*quads)[4][3]);
void GrTransformDestroyFrustums();
// planes: five (nx, ny, nz, d), outward normals, 0-3 the sides (opposite pairs 0/2, 1/3), 4 the
// far plane. points: 0 the apex, 1-4 the far corners.
void GrFrustumGetPlanes(GrFrustum* frustum, const float (**planes)[4], const float (**points)[3]);
void GrFrustumGetCullData(GrFrustum* frustum, uint32_t* id, const float (**planes)[4], float* depth,
                          uint32_t* occluderPlaneCount, const float (**occluderPlanes)[4]);
const GrMatrix* GrFrustumGetView(GrFrustum* frustum);
// Counted references of models that keep a frustum.
void GrFrustumAddRef(GrFrustum* frustum);

// ---- Bounds ----

HANDLE_DECLARE(HGrModel);

// Centre and radius of a sphere and the half sizes of a box about the same centre.
struct GrBound {
    Vec3 centre;
    float m_sphereRadius;
    Vec3 m_boxExtent;
};

void GrBoundClear(GrBound* bound);
void GrBoundFromBox(GrBound* bound, const Vec3& min, const Vec3& max);
void GrBoundFromPoints(GrBound* bound, uint32_t count, const Vec3* first, uint32_t stride);
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float (*spheres)[4]);
float GrBoundDistanceToPlane(const GrBound& bound, const float plane[4]);
bool GrBoundOverlapsBox(const GrBound& bound, const Vec3& min, const Vec3& max);
float GrBoundRayDistance(const GrBound& bound, const Vec3& origin, const Vec3& direction);
bool GrBoundTestCone(const GrBound& bound, const Vec3& origin, const Vec3& direction, float slope);
// Nonzero when the bound may be visible; depth in about 0 (eye) to 1 (far plane).
// The vertical cylinder about the axis through point that holds every model's world bound
// spheres: radius 0 and heights (+infinity, -infinity) when no sphere has a radius.
void GrBoundFromModels(uint32_t count, const HGrModel* models, const Vec3& point, float* radius,
                       float heightRange[2]);
bool GrBoundTestFrustum(const GrBound& bound, const float (*planes)[4], float depthRange,
                        uint32_t occluderPlaneCount, const float (*occluderPlanes)[4], float* depth);

// ---- Culling grid ----

struct GrIntRange {
    int32_t min;
    int32_t max;
};
struct GrIntSpan {
    int32_t x0;
    int32_t x1;
};
struct GrIntRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// The current frustum's footprint on the ground (z up): one span of cell columns per row of
// rowRange (entry 0 for row min), and the overall cell rectangle.
void GrCullGrid(const Vec2& gridStep, const GrIntRange& rowRange, GrIntSpan* spans, GrIntRect* overall);
