// The matrix record's operations, shared by the stacks, models, cloth and the vertex converters.
#include "Base/Os/Assert.h"
#include "Engine/Gr/GrTransformInt.h"

#include <cmath>
#include <cstring>

namespace GrMatrixDetail {

// Builds, combines, inverts and strips 3x4 matrices that act on column vectors, with the
// translation in the fourth column. Each matrix carries flags for rotation and scale, either given
// by the caller or derived from the rows by FlagsFromRows. GrMatrixGetMaxScale and
// GrMatrixInverseTransformVector trust those flags to leave work out, so code that writes rows has
// to keep them true. Squared row lengths, taken without the translation, are the common measure of
// scale. Two exporters transpose a matrix into 16 floats, and GrPlaneFromPoints works on points
// alone.
float RowLengthSq(const float row[4]) {
    return row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
}

// The flag rule for matrices built from given rows: rotation for any off-diagonal term, scale
// when a row's squared length is off 1 by more than 0.01, non-uniform when two rows differ so.
uint32_t FlagsFromRows(const float (*rows)[4], uint32_t rowCount) {
    uint32_t flags = 0;
    // Columns stop at rowCount, so a translation in the fourth column does not count as rotation.
    for (uint32_t r = 0; r < rowCount; ++r)
        for (uint32_t c = 0; c < rowCount; ++c)
            if (r != c && rows[r][c] != 0.0f)
                flags |= GR_MATRIX_ROTATION;
    float lengths[3];
    bool scaled = false;
    for (uint32_t r = 0; r < rowCount; ++r) {
        lengths[r] = RowLengthSq(rows[r]);
        // The test is on squared length: a scale of 1.004 gives 1.008 and passes as unscaled,
        // while 1.01 gives 1.0201 and sets the flag.
        if (std::fabs(lengths[r] - 1.0f) > 0.01f)
            scaled = true;
    }
    if (scaled) {
        flags |= GR_MATRIX_SCALE;
        for (uint32_t r = 1; r < rowCount; ++r)
            if (std::fabs(lengths[0] - lengths[r]) > 0.01f)
                flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return flags;
}

// Under uniform scale every column has the same length, so column 0 speaks for all three.
float ColumnScaleSq(const GrMatrix& m) {
    const uint32_t flags = m.flags;
    ASSERT(!(flags & GR_MATRIX_NON_UNIFORM_SCALE));
    return m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0];
}

}  // namespace GrMatrixDetail

void GrMatrixSetIdentity(GrMatrix* m) {
    // Clearing the whole record also zeroes the flags, which marks the matrix as neither rotated
    // nor scaled.
    std::memset(m, 0, sizeof(*m));
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
}

GrMatrix* GrMatrixMultiplyTo(GrMatrix* out, const GrMatrix& a, const GrMatrix& b) {
    GrMatrixMultiply(out, a, b);
    return out;
}

namespace GrMatrixDetail {

GrMatrix OfRows(const float row0[4], const float row1[4], const float row2[4], uint32_t flags) {
    GrMatrix rows;
    std::memcpy(rows.m[0], row0, 16);
    std::memcpy(rows.m[1], row1, 16);
    std::memcpy(rows.m[2], row2, 16);
    rows.flags = flags;
    return rows;
}

}  // namespace GrMatrixDetail

void GrMatrixPostMultiplyRows(GrMatrix* dst, const GrMatrix& src, const float row0[4], const float row1[4],
                              const float row2[4], uint32_t flags) {
    GrMatrixMultiply(dst, src, GrMatrixDetail::OfRows(row0, row1, row2, flags));
}

void GrMatrixPreMultiplyRows(GrMatrix* dst, const float row0[4], const float row1[4], const float row2[4],
                             uint32_t flags, const GrMatrix& src) {
    GrMatrixMultiply(dst, GrMatrixDetail::OfRows(row0, row1, row2, flags), src);
}

// The offset is applied before src, so it passes through src's rows: with a scale of 2, an offset
// of 3 moves the result by 6. The new translation is computed before the copy, which lets dst and
// src be the same matrix.
void GrMatrixPostTranslate(GrMatrix* dst, const GrMatrix& src, const Vec3& o) {
    float t[3];
    for (uint32_t r = 0; r < 3; ++r)
        t[r] = src.m[r][3] + (src.m[r][0] * o.x + src.m[r][1] * o.y + src.m[r][2] * o.z);
    if (dst != &src)
        *dst = src;
    for (uint32_t r = 0; r < 3; ++r)
        dst->m[r][3] = t[r];
}

// The offset is applied after src and adds directly to the translation, so a scale in src does not
// affect it.
void GrMatrixPreTranslate(GrMatrix* dst, const Vec3& o, const GrMatrix& src) {
    GrMatrix out = src;
    out.m[0][3] += o.x;
    out.m[1][3] += o.y;
    out.m[2][3] += o.z;
    *dst = out;
}

// For a rotation times a uniform scale, the inverse is the transpose divided by the squared scale.
// With a scale of 2, l is 4 and a diagonal term of 2 becomes 0.5. Row 0 must not be zero.
void GrMatrixInvertRigid(GrMatrix* m) {
    const uint32_t flags = m->flags;
    ASSERT(!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
    const float l = m->m[0][0] * m->m[0][0] + m->m[0][1] * m->m[0][1] + m->m[0][2] * m->m[0][2];
    GrMatrix out;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            out.m[r][c] = m->m[c][r] / l;
    // Uses the rows already inverted above, since the inverse translation is the old one taken
    // through them and negated.
    for (uint32_t r = 0; r < 3; ++r)
        out.m[r][3] = -(out.m[r][0] * m->m[0][3] + out.m[r][1] * m->m[1][3] + out.m[r][2] * m->m[2][3]);
    out.flags = flags;
    *m = out;
}

void IGrMatrixInvertCofactors(GrMatrix* m, bool allowMirror) {
    const float(*a)[4] = m->m;
    float c[3][3];
    // c is filled in already transposed, so multiplying it by 1/det gives the inverse without
    // swapping indices.
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    c[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    c[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const float det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
    GrMatrix out;
    out.flags = m->flags;
    // With allowMirror any nonzero determinant will do. Without it, mirrored matrices fail, and so
    // do very small ones: a uniform scale of 0.002 has a determinant of 8e-9. NaN compares unequal
    // to zero, hence the separate isfinite test.
    const bool invertible = allowMirror ? det != 0.0f : det > 1e-8f;
    if (!invertible || !std::isfinite(det)) {
        // Failure is not reported; the caller gets all-zero rows with the flags unchanged.
        std::memset(out.m, 0, sizeof(out.m));
        *m = out;
        return;
    }
    const float inv = 1.0f / det;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 3; ++k)
            out.m[r][k] = c[r][k] * inv;
    for (uint32_t r = 0; r < 3; ++r)
        out.m[r][3] = -(out.m[r][0] * a[0][3] + out.m[r][1] * a[1][3] + out.m[r][2] * a[2][3]);
    *m = out;
}

void GrMatrixInvert(GrMatrix* m) {
    IGrMatrixInvertCofactors(m, false);
}

void GrMatrixStrip(GrMatrix* m, uint32_t parts) {
    if (parts & GR_STRIP_ROTATION) {
        // The lengths are taken before the loop below overwrites the rows. When only rotation is
        // stripped they become the diagonal, so the scale survives without its sign.
        float lengths[3];
        for (uint32_t r = 0; r < 3; ++r) {
            lengths[r] = GrMatrixDetail::RowLengthSq(m->m[r]);
            MathFastSqrt(&lengths[r]);
        }
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 3; ++c)
                m->m[r][c] = r != c ? 0.0f : (parts & GR_STRIP_SCALE) ? 1.0f : lengths[r];
    } else if (parts & GR_STRIP_SCALE) {
        // Dividing each row by its own length removes the scale and leaves its direction, and so
        // the rotation, alone.
        for (uint32_t r = 0; r < 3; ++r) {
            float k = GrMatrixDetail::RowLengthSq(m->m[r]);
            MathFastInvSqrt(&k);
            for (uint32_t c = 0; c < 3; ++c)
                m->m[r][c] *= k;
        }
    }
    if (parts & GR_STRIP_TRANSLATION)
        m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
    if (parts & GR_STRIP_SCALE)
        m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (parts & GR_STRIP_ROTATION)
        m->flags &= ~GR_MATRIX_ROTATION;
}

void GrMatrixFromRows(GrMatrix* dst, const float row0[4], const float row1[4], const float row2[4]) {
    *dst = GrMatrixDetail::OfRows(row0, row1, row2, 0);
    // The flags are worked out from the stored copy, so the input rows may lie inside dst itself.
    dst->flags = GrMatrixDetail::FlagsFromRows(dst->m, 3);
}

// The third value of each row is the 2D translation and moves to the fourth column. The flags come
// from the 2x2 part alone, with the fixed z row left out.
void GrMatrixFromRows2d(GrMatrix* dst, const float xRow[3], const float yRow[3]) {
    const float rows[2][4] = {{xRow[0], xRow[1], 0.0f, 0.0f}, {yRow[0], yRow[1], 0.0f, 0.0f}};
    *dst = GrMatrix{
        {{xRow[0], xRow[1], 0.0f, xRow[2]}, {yRow[0], yRow[1], 0.0f, yRow[2]}, {0.0f, 0.0f, 1.0f, 0.0f}},
        GrMatrixDetail::FlagsFromRows(rows, 2)};
}

// Without the scale flag the rows are not read at all, and under uniform scale row 0 is enough.
// Squared lengths are compared so that one square root serves at the end.
float GrMatrixGetMaxScale(const GrMatrix& m) {
    if (!(m.flags & GR_MATRIX_SCALE))
        return 1.0f;
    float scale = GrMatrixDetail::RowLengthSq(m.m[0]);
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE)
        for (uint32_t r = 1; r < 3; ++r) {
            const float l = GrMatrixDetail::RowLengthSq(m.m[r]);
            if (l > scale)
                scale = l;
        }
    MathFastSqrt(&scale);
    return scale;
}

// Multiplies by the transpose, which leaves the scale in twice, then divides by its square. With a
// scale of 2, a d.x of 6 gives 12 and then 12 / 4 = 3. Non-uniform scale is ruled out by the
// assert in ColumnScaleSq.
void GrMatrixInverseTransformVector(const GrMatrix& m, Vec3* out, const Vec3& d) {
    Vec3 v{m.m[0][0] * d.x + m.m[1][0] * d.y + m.m[2][0] * d.z,
           m.m[0][1] * d.x + m.m[1][1] * d.y + m.m[2][1] * d.z,
           m.m[0][2] * d.x + m.m[1][2] * d.y + m.m[2][2] * d.z};
    if (m.flags & GR_MATRIX_SCALE) {
        const float l = GrMatrixDetail::ColumnScaleSq(m);
        v.x /= l;
        v.y /= l;
        v.z /= l;
    }
    *out = v;
}

void GrMatrixInverseTransformPoint(const GrMatrix& m, Vec3* out, const Vec3& p) {
    GrMatrixInverseTransformVector(m, out, Vec3{p.x - m.m[0][3], p.y - m.m[1][3], p.z - m.m[2][3]});
}

void GrMatrixTransformPoint(const GrMatrix& m, Vec3* out, const Vec3& p) {
    *out = Vec3{m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

void GrMatrixTransformVector(const GrMatrix& m, Vec3* out, const Vec3& d) {
    *out = Vec3{m.m[0][0] * d.x + m.m[0][1] * d.y + m.m[0][2] * d.z,
                m.m[1][0] * d.x + m.m[1][1] * d.y + m.m[1][2] * d.z,
                m.m[2][0] * d.x + m.m[2][1] * d.y + m.m[2][2] * d.z};
}

// Makes a matrix that maps origin to zero and the point at distance t along direction to (0, 0,
// t). The direction must be a unit vector, as it is stored unchanged, and auxiliary must not be
// parallel to it, or the first cross product vanishes.
void GrMatrixFromRay(GrMatrix* out, const Vec3& origin, const Vec3& direction, const Vec3& auxiliary) {
    Vec3 x{auxiliary.y * direction.z - auxiliary.z * direction.y,
           auxiliary.z * direction.x - auxiliary.x * direction.z,
           auxiliary.x * direction.y - auxiliary.y * direction.x};
    MathNormalize3(&x);
    Vec3 y{direction.y * x.z - direction.z * x.y, direction.z * x.x - direction.x * x.z,
           direction.x * x.y - direction.y * x.x};
    MathNormalize3(&y);
    const Vec3 rows[3] = {x, y, direction};
    for (uint32_t r = 0; r < 3; ++r) {
        out->m[r][0] = rows[r].x;
        out->m[r][1] = rows[r].y;
        out->m[r][2] = rows[r].z;
        out->m[r][3] = -(rows[r].x * origin.x + rows[r].y * origin.y + rows[r].z * origin.z);
    }
    out->flags = GR_MATRIX_ROTATION;
}

void GrMatrixToAffine4x4(const GrMatrix& src, float out[16]) {
    // Rows and columns swap places, which puts the translation in out[12] to out[14].
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            out[c * 4 + r] = src.m[r][c];
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

void GrMatrixToProjection4x4(const GrMatrix& src, float out[16]) {
    // The near plane sits at w = 1/1024; k stretches depth so that it runs 0 there to 1 at w = 1.
    const float k = 1024.0f / 1023.0f;
    float m[4][4];
    for (uint32_t j = 0; j < 4; ++j) {
        m[j][0] = src.m[0][j];
        m[j][1] = src.m[1][j];
        m[j][3] = src.m[2][j];
    }
    for (uint32_t j = 0; j < 3; ++j)
        m[j][2] = k * src.m[2][j];
    // Only the constant depth term carries the near offset, so depth is k * (w - 1/1024).
    m[3][2] = k * (src.m[2][3] - 1.0f / 1024.0f);
    if (m[2][3] != 1.0f) {
        ASSERT(m[2][3]);
        // Taken as a copy because the loop divides m[2][3] itself. Dividing all 16 terms alike
        // leaves the projected points unchanged.
        const float w = m[2][3];
        for (auto& row : m)
            for (float& value : row)
                value /= w;
        m[2][3] = 1.0f;
    }
    // w may depend on z alone, so row 2 of src must be zero except for its third term.
    ASSERT(m[0][3] == 0);
    ASSERT(m[1][3] == 0);
    ASSERT(m[2][3] == 1);
    ASSERT(m[3][3] == 0);
    std::memcpy(out, m, sizeof(m));
}

// The normal is (c - b) x (a - b): for a = (1, 0, 0), b = 0 and c = (0, 1, 0) it is (0, 0, -1),
// and swapping a and c turns it round. The three points must not lie on one line.
void GrPlaneFromPoints(float out[4], const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 u{c.x - b.x, c.y - b.y, c.z - b.z};
    const Vec3 v{a.x - b.x, a.y - b.y, a.z - b.z};
    Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    float k = n.x * n.x + n.y * n.y + n.z * n.z;
    MathFastInvSqrt(&k);
    n.x *= k;
    n.y *= k;
    n.z *= k;
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
    out[3] = -(n.x * a.x + n.y * a.y + n.z * a.z);
}
