// The five transform stacks and the hidden stack that keeps the inverse of the projection's top,
// so that screen positions turn back into world points without inverting a projection.
#include "Base/Os/Assert.h"
#include "Engine/Gr/GrTransformInt.h"

#include <cmath>
#include <cstring>

namespace GrTransformDetail {

// Entry 0 of m_push is the base mark, so 29 pushes can be open at once.
constexpr uint32_t PUSH_COUNT = 30;
// Slot 0 is the base identity, which leaves 95 slots for changes.
constexpr uint32_t MATRIX_COUNT = 96;
// The hidden stack sits right behind the public ones in s_stacks, where Stack's range check keeps
// callers from reaching it.
constexpr uint32_t HIDDEN = GR_TRANSFORMS;

// Slots at or below m_push[m_pushIndex] belong to saved states; changes go into the next slot.
struct GrTransformStack {
    // Mark 0 stays at 0, so slot 0 counts as saved from the start and Identity and Load write to
    // slot 1 or above.
    uint32_t m_push[PUSH_COUNT] = {};
    uint32_t m_pushIndex = 0;
    GrMatrix m_matrix[MATRIX_COUNT] = {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0}};
    uint32_t m_matrixIndex = 0;

    GrMatrix& Top() { return m_matrix[m_matrixIndex]; }
    // True at the base and right after a Push. The top must then not be edited in place, since a
    // later Pop expects to find it unchanged.
    bool TopIsSaved() const { return m_matrixIndex == m_push[m_pushIndex]; }
    // The check comes before the move, so a failed assertion leaves the stack as it was.
    void CheckSlot(uint32_t index) const {
        if (index == MATRIX_COUNT)
            AssertFailed("m_matrixIndex != MATRIX_COUNT", __FILE__, __LINE__);
    }
    // The new slot holds leftovers until the caller writes it; the old top is then slot[-1].
    GrMatrix* NextSlot() {
        CheckSlot(m_matrixIndex + 1);
        return &m_matrix[++m_matrixIndex];
    }
    // Drops the changes made since the last Push. With the mark at 3 and the top at 7, the top
    // becomes slot 4, and the caller has to fill it whole.
    GrMatrix* RewindSlot() {
        const uint32_t index = m_push[m_pushIndex] + 1;
        CheckSlot(index);
        m_matrixIndex = index;
        return &m_matrix[index];
    }
    // Saves the index of the top and copies no matrix, so a push costs no slot.
    void Push() {
        if (m_pushIndex + 1 == PUSH_COUNT)
            AssertFailed("m_pushIndex != PUSH_COUNT", __FILE__, __LINE__);
        m_push[++m_pushIndex] = m_matrixIndex;
    }
    // Goes back to the top that the outermost popped Push had saved. With marks 0, 3, 5 and
    // popCount 2, the push index becomes 0 and the top is read from mark 1, which is slot 3. Mark
    // 0 is then in force, so slot 3 may be edited again.
    void Pop(uint32_t popCount) {
        ASSERT(popCount);
        ASSERT(m_pushIndex >= popCount);
        m_pushIndex -= popCount;
        m_matrixIndex = m_push[m_pushIndex + 1];
    }
    // Returns to a saved state but keeps it saved. With marks 0 and 3, the top at 6 and popCount
    // 1, the push writes mark 2, the index drops back to 1 and the top becomes slot 3, still under
    // its mark. At the base, popCount 1 is allowed and leads back to slot 0. The passing push
    // needs a free mark even though none stays in use.
    void PushPop(uint32_t popCount) {
        if (m_pushIndex + 1 == PUSH_COUNT)
            AssertFailed("m_pushIndex != PUSH_COUNT", __FILE__, __LINE__);
        if (m_pushIndex + 1 < popCount)
            AssertFailed("m_pushIndex >= popCount", __FILE__, __LINE__);
        Push();
        m_pushIndex -= popCount;
        m_matrixIndex = m_push[m_pushIndex];
    }
};

GrTransformStack s_stacks[GR_TRANSFORMS + 1];

// Range-checks the public stacks; the hidden one is reached through Hidden alone.
GrTransformStack& Stack(uint32_t transform) {
    ASSERT(transform < GR_TRANSFORMS);
    return s_stacks[transform];
}
GrTransformStack& Hidden() {
    return s_stacks[HIDDEN];
}

// Relies on the numbering of the transforms: values up to GR_TRANSFORM_VIEW are taken to shape the
// frustum.
void Changed(uint32_t transform) {
    if (transform <= GR_TRANSFORM_VIEW)
        IGrTransformFrustumChanged();
}

// The flags are the caller's word about the rows and are not checked. Load and PopInverse pick
// their way of inverting by flags, so they have to match the numbers.
GrMatrix Rows(const float (&rows)[3][4], uint32_t flags) {
    GrMatrix out;
    std::memcpy(out.m, rows, sizeof(out.m));
    out.flags = flags;
    return out;
}

// New top = top x m; for the projection the hidden top becomes inverse x hidden top.
void MultiplyOnto(uint32_t transform, const GrMatrix& m, const GrMatrix* inverse) {
    GrTransformStack& s = Stack(transform);
    // Both stacks are checked before either one moves, so a full hidden stack cannot leave the
    // projection a step ahead of its inverse.
    s.CheckSlot(s.m_matrixIndex + 1);
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT(inverse);
        Hidden().CheckSlot(Hidden().m_matrixIndex + 1);
    }
    GrMatrix* slot = s.NextSlot();
    // Writing to a fresh slot leaves the old top readable as slot[-1], even if that is a saved
    // state.
    GrMatrixMultiply(slot, slot[-1], m);
    Changed(transform);
    // The inverse of a product is the product of the inverses in reverse order, so the inverse
    // goes on the left here. For other transforms the inverse argument is not read and may be null
    // or unset.
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrMatrix* hidden = Hidden().NextSlot();
        GrMatrixMultiply(hidden, *inverse, hidden[-1]);
    }
}

void ScaleChecks(uint32_t transform, const Vec3& scale) {
    ASSERT(scale.x > 0);
    ASSERT(scale.y > 0);
    ASSERT(scale.z > 0);
    ASSERT(transform != GR_TRANSFORM_VIEW);
}

// The projection needs the reciprocals of the scale for its inverse, so no component may be zero.
void ProjectionScaleChecks(const Vec3& scale) {
    ASSERT(scale.x);
    ASSERT(scale.y);
    ASSERT(scale.z);
}

uint32_t ScaleFlags(const Vec3& s) {
    return GrMatrixScaleFlags(s);
}

// Divides by the length, so v must not be the zero vector.
Vec3 Normalised(const Vec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec3{v.x / l, v.y / l, v.z / l};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Being noreturn, it lets GrTransformConvertFov end its default case without a return value.
[[noreturn]] void NoValidPerspective() {
    AssertFailed("No valid case for switch variable 'EGrPerspectiveType'", __FILE__, __LINE__);
}

}  // namespace GrTransformDetail

// ---- Stack state ----

GrMatrix* GrTransformGet(uint32_t transform) {
    // The pointer leads into the stack and means the top only until the next change to that stack.
    // Writing through it would bypass both the frustum notice and the hidden inverse.
    return &GrTransformDetail::Stack(transform).Top();
}

const GrMatrix* IGrTransformGetHidden() {
    return &GrTransformDetail::Hidden().Top();
}

void GrTransformIdentity(uint32_t transform) {
    GrTransformDetail::GrTransformStack& s = GrTransformDetail::Stack(transform);
    // Uses the slot right above the last mark, so saved states stay intact and repeated calls take
    // no more room.
    GrMatrixSetIdentity(s.RewindSlot());
    GrTransformDetail::Changed(transform);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixSetIdentity(GrTransformDetail::Hidden().RewindSlot());
}

void GrTransformLoad(uint32_t transform, const GrMatrix* matrix) {
    GrTransformDetail::GrTransformStack& s = GrTransformDetail::Stack(transform);
    const GrMatrix copy = *matrix;  // the matrix may live in this stack
    *s.RewindSlot() = copy;
    // A loaded camera must not leave the frustum or the hidden inverse of the old one behind.
    GrTransformDetail::Changed(transform);
    // The loaded matrix comes without an inverse, so one has to be computed here. Shear or unequal
    // scales need the cofactor route; whatever carries neither flag goes to GrMatrixInvertRigid.
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrMatrix inverse = copy;
        if (copy.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
            IGrMatrixInvertCofactors(&inverse, true);
        else
            GrMatrixInvertRigid(&inverse);
        *GrTransformDetail::Hidden().RewindSlot() = inverse;
    }
}

// The projection and hidden stacks are pushed and popped together, which keeps their push indices
// equal and lets one popCount serve both.
void GrTransformPush(uint32_t transform) {
    GrTransformDetail::Stack(transform).Push();
    GrTransformDetail::Changed(transform);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrTransformDetail::Hidden().Push();
}

void GrTransformPop(uint32_t transform, uint32_t popCount) {
    GrTransformDetail::Stack(transform).Pop(popCount);
    GrTransformDetail::Changed(transform);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrTransformDetail::Hidden().Pop(popCount);
}

// Restores a saved state for another round without giving up its mark, in place of a Pop followed
// by a Push.
void GrTransformPushPop(uint32_t transform, uint32_t popCount) {
    GrTransformDetail::Stack(transform).PushPop(popCount);
    GrTransformDetail::Changed(transform);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrTransformDetail::Hidden().PushPop(popCount);
}

// Leaves the inverse of the work done since the last Push. If the saved top is S and the current
// one S x D, the new top is the inverse of S x D times S, which is the inverse of D. The hidden
// stack gets the inverse of S times S x D, which is D.
void GrTransformPopInverse(uint32_t transform) {
    GrTransformDetail::GrTransformStack& s = GrTransformDetail::Stack(transform);
    // Copied because the slot taken after the Pop can be the very slot that held this top.
    const GrMatrix m = s.Top();
    GrMatrix inverse = m;
    if (transform == GR_TRANSFORM_PROJECTION)
        inverse = GrTransformDetail::Hidden().Top();
    else if (m.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
        GrMatrixInvert(&inverse);
    else
        GrMatrixInvertRigid(&inverse);
    s.Pop(1);
    GrMatrix* slot = s.NextSlot();
    GrMatrixMultiply(slot, inverse, slot[-1]);
    // The popped state's slot stays where it was: the new top lies right above it.
    GrTransformDetail::Changed(transform);
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformDetail::GrTransformStack& h = GrTransformDetail::Hidden();
        h.Pop(1);
        GrMatrix* hidden = h.NextSlot();
        GrMatrixMultiply(hidden, hidden[-1], m);
    }
}

// Reports how many pushes and new slots still fit: 29 and 95 on a stack that was just reset.
void GrTransformGetRoom(uint32_t transform, uint32_t* pushes, uint32_t* slots) {
    const GrTransformDetail::GrTransformStack& s = GrTransformDetail::Stack(transform);
    *pushes = GrTransformDetail::PUSH_COUNT - 1 - s.m_pushIndex;
    *slots = GrTransformDetail::MATRIX_COUNT - 1 - s.m_matrixIndex;
}

// ---- Multiplying ----

void GrTransformMultiplyAxes(uint32_t transform, const float row0[4], const float row1[4],
                             const float row2[4]) {
    const float rows[3][4] = {{row0[0], row0[1], row0[2], row0[3]},
                              {row1[0], row1[1], row1[2], row1[3]},
                              {row2[0], row2[1], row2[2], row2[3]}};
    // Only the projection keeps an inverse; the other stacks invert on demand.
    if (transform != GR_TRANSFORM_PROJECTION) {
        GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, GR_MATRIX_ROTATION),
                                        nullptr);
        return;
    }
    float inv[3][4];
    // The rows are taken as a rotation with orthogonal unit axes, so the inverse is the transpose
    // and its shift is the old shift turned back and negated. With row0 = (0, 1, 0, 5), row1 =
    // (-1, 0, 0, 0) and row2 = (0, 0, 1, 0), x' is y + 5, and row 1 of the inverse becomes (1, 0,
    // 0, -5), so y is x' - 5.
    for (uint32_t k = 0; k < 3; ++k) {
        inv[k][0] = row0[k];
        inv[k][1] = row1[k];
        inv[k][2] = row2[k];
        inv[k][3] = -(row0[k] * row0[3] + row1[k] * row1[3] + row2[k] * row2[3]);
    }
    const GrMatrix inverse = GrTransformDetail::Rows(inv, GR_MATRIX_ROTATION);
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, GR_MATRIX_ROTATION), &inverse);
}

void GrTransformMultiplyAxesScale(uint32_t transform, const float row0[4], const float row1[4],
                                  const float row2[4], const Vec3* pScale) {
    // The projection takes the two separate calls because each of them also extends the hidden
    // inverse.
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformMultiplyAxes(transform, row0, row1, row2);
        GrTransformScale(transform, pScale);
        return;
    }
    const Vec3& scale = *pScale;
    if (transform != GR_TRANSFORM_TEXTURE && transform != GR_TRANSFORM_BUMP_ENV)
        GrTransformDetail::ScaleChecks(transform, scale);
    GrMatrixRow r0, r1, r2;
    // Copies four floats, three axis components and the shift, into each row.
    std::memcpy(&r0, row0, 16);
    std::memcpy(&r1, row1, 16);
    std::memcpy(&r2, row2, 16);
    GrTransformDetail::GrTransformStack& s = GrTransformDetail::Stack(transform);
    GrMatrix* slot = s.NextSlot();
    // The same two products, in the same order, as the two separate calls; only the middle slot
    // is skipped.
    GrMatrix rotated;
    GrMatrixMultiplyRows(&rotated, slot[-1], r0, r1, r2, slot[-1].flags | GR_MATRIX_ROTATION);
    GrMatrixMultiplyRows(slot, rotated, GrMatrixRow{scale.x, 0, 0, 0}, GrMatrixRow{0, scale.y, 0, 0},
                         GrMatrixRow{0, 0, scale.z, 0}, rotated.flags | GrTransformDetail::ScaleFlags(scale));
    GrTransformDetail::Changed(transform);
}

void GrTransformTranslate(uint32_t transform, const Vec3* offset) {
    GrTransformDetail::GrTransformStack& s = GrTransformDetail::Stack(transform);
    const Vec3 o = *offset;
    // The hidden stack is checked before the public one is touched, so a failure cannot leave the
    // two out of step.
    if (transform == GR_TRANSFORM_PROJECTION && GrTransformDetail::Hidden().TopIsSaved())
        GrTransformDetail::Hidden().CheckSlot(GrTransformDetail::Hidden().m_matrixIndex + 1);
    // An unsaved top is moved in place, so a run of translations costs one slot at most. A saved
    // top is left alone and the result goes into the slot above it.
    if (s.TopIsSaved()) {
        GrMatrix* slot = s.NextSlot();
        GrMatrixPostTranslate(slot, slot[-1], o);
    } else {
        GrMatrixPostTranslate(&s.Top(), s.Top(), o);
    }
    GrTransformDetail::Changed(transform);
    // Undoing a shift means shifting by the negated offset, applied on the other side of the
    // product: post on the projection, pre on its inverse.
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformDetail::GrTransformStack& h = GrTransformDetail::Hidden();
        const Vec3 back{-o.x, -o.y, -o.z};
        if (h.TopIsSaved()) {
            GrMatrix* slot = h.NextSlot();
            GrMatrixPreTranslate(slot, back, slot[-1]);
        } else {
            GrMatrixPreTranslate(&h.Top(), back, h.Top());
        }
    }
}

void GrTransformStrip(uint32_t transform, uint32_t parts) {
    GrTransformDetail::GrTransformStack& s = GrTransformDetail::Stack(transform);
    if (transform == GR_TRANSFORM_PROJECTION && GrTransformDetail::Hidden().TopIsSaved())
        GrTransformDetail::Hidden().CheckSlot(GrTransformDetail::Hidden().m_matrixIndex + 1);
    // The projection and its inverse lose the same parts; for other transforms the second entry is
    // null and is skipped.
    GrTransformDetail::GrTransformStack* stacks[2] = {
        &s, transform == GR_TRANSFORM_PROJECTION ? &GrTransformDetail::Hidden() : nullptr};
    for (GrTransformDetail::GrTransformStack* stack : stacks) {
        if (!stack)
            continue;
        // Strip works in place, so a saved top is first copied to a slot of its own.
        if (stack->TopIsSaved()) {
            GrMatrix* slot = stack->NextSlot();
            *slot = slot[-1];
        }
        GrMatrixStrip(&stack->Top(), parts);
    }
    GrTransformDetail::Changed(transform);
}

void GrTransformScale(uint32_t transform, const Vec3* pScale) {
    const Vec3& scale = *pScale;
    // Texture and bump matrices skip the checks and may be mirrored or flattened by negative or
    // zero scales.
    if (transform != GR_TRANSFORM_TEXTURE && transform != GR_TRANSFORM_BUMP_ENV)
        GrTransformDetail::ScaleChecks(transform, scale);
    const float rows[3][4] = {{scale.x, 0, 0, 0}, {0, scale.y, 0, 0}, {0, 0, scale.z, 0}};
    const uint32_t flags = GrTransformDetail::ScaleFlags(scale);
    // Filled for the projection alone; MultiplyOnto does not read it for other transforms.
    GrMatrix inverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformDetail::ProjectionScaleChecks(scale);
        // Scales of 2, 4 and 1 are undone by 0.5, 0.25 and 1. The flags carry over, since
        // reciprocals are equal exactly when the scales are.
        const float inv[3][4] = {{1 / scale.x, 0, 0, 0}, {0, 1 / scale.y, 0, 0}, {0, 0, 1 / scale.z, 0}};
        inverse = GrTransformDetail::Rows(inv, flags);
    }
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, flags), &inverse);
}

void GrTransformScaleUniform(uint32_t transform, float scale) {
    // Outside the texture stack the scale has to lie above 0 and below 10000, and the view may not
    // be scaled at all.
    if (transform != GR_TRANSFORM_TEXTURE) {
        ASSERT(scale > 0);
        ASSERT(scale < 10000.0f);
        ASSERT(transform != GR_TRANSFORM_VIEW);
    }
    const float rows[3][4] = {{scale, 0, 0, 0}, {0, scale, 0, 0}, {0, 0, scale, 0}};
    GrMatrix inverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT(scale);
        const float inv[3][4] = {{1 / scale, 0, 0, 0}, {0, 1 / scale, 0, 0}, {0, 0, 1 / scale, 0}};
        inverse = GrTransformDetail::Rows(inv, GR_MATRIX_SCALE);
    }
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, GR_MATRIX_SCALE), &inverse);
}

void GrTransformScaleAt(uint32_t transform, const Vec3* pScale, const Vec3* pOffset) {
    const Vec3& scale = *pScale;
    const Vec3& o = *pOffset;
    if (transform != GR_TRANSFORM_TEXTURE)
        GrTransformDetail::ScaleChecks(transform, scale);
    // Scales first and then shifts: with scale 2 and offset 6, x = 1 goes to 8. The inverse
    // divides both parts by the scale, 8 / 2 - 6 / 2 = 1.
    const float rows[3][4] = {{scale.x, 0, 0, o.x}, {0, scale.y, 0, o.y}, {0, 0, scale.z, o.z}};
    const uint32_t flags = GrTransformDetail::ScaleFlags(scale);
    GrMatrix inverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformDetail::ProjectionScaleChecks(scale);
        const float inv[3][4] = {{1 / scale.x, 0, 0, -o.x / scale.x},
                                 {0, 1 / scale.y, 0, -o.y / scale.y},
                                 {0, 0, 1 / scale.z, -o.z / scale.z}};
        inverse = GrTransformDetail::Rows(inv, flags);
    }
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, flags), &inverse);
}

void GrTransformRotate(uint32_t transform, float angle, const Vec3* axis) {
    const float x = axis->x, y = axis->y, z = axis->z;
    const float magSq = x * x + y * y + z * z;
    // The axis must have unit length, within a small tolerance; otherwise the rows below would
    // scale as well as turn, and the transpose would not be their inverse.
    ASSERT(fabs(magSq - 1.0f) < 0.02f);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    // A quarter turn about +z gives the rows (0, 1, 0) and (-1, 0, 0), so +x goes to -y.
    const float rows[3][4] = {{c + t * x * x, t * x * y + s * z, t * x * z - s * y, 0},
                              {t * x * y - s * z, c + t * y * y, t * y * z + s * x, 0},
                              {t * x * z + s * y, t * y * z - s * x, c + t * z * z, 0}};
    float inv[3][4];
    // The inverse of a pure rotation is its transpose, with no shift to undo.
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t k = 0; k < 3; ++k)
            inv[r][k] = rows[k][r];
        inv[r][3] = 0;
    }
    const GrMatrix inverse = GrTransformDetail::Rows(inv, GR_MATRIX_ROTATION);
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, GR_MATRIX_ROTATION), &inverse);
}

void GrTransformLookAt(uint32_t transform, const Vec3* eye, const Vec3* target, const Vec3* up) {
    const float upMag = std::sqrt(GrTransformDetail::Dot(*up, *up));
    ASSERT(fabs(upMag - 1.0f) < 0.01f);
    // The target must differ from the eye, or there is no direction to normalise.
    const Vec3 f =
        GrTransformDetail::Normalised(Vec3{target->x - eye->x, target->y - eye->y, target->z - eye->z});
    // Up need not be at right angles to the view direction, since u is rebuilt from f and s, but
    // it must not be parallel to it. With up = +y and f = +z, s is +x and u is +y again.
    const Vec3 s = GrTransformDetail::Normalised(GrTransformDetail::Cross(*up, f));
    const Vec3 u = GrTransformDetail::Normalised(GrTransformDetail::Cross(f, s));
    // The last column brings the eye to the origin. For an eye at (0, 0, -5) looking at the
    // origin, f is +z and the third shift is 5, so the target lands at depth 5.
    const float rows[3][4] = {{s.x, s.y, s.z, -GrTransformDetail::Dot(s, *eye)},
                              {u.x, u.y, u.z, -GrTransformDetail::Dot(u, *eye)},
                              {f.x, f.y, f.z, -GrTransformDetail::Dot(f, *eye)}};
    // The inverse has the axes as columns and the eye as its shift, so the origin goes back to the
    // eye.
    const float inv[3][4] = {{s.x, u.x, f.x, eye->x}, {s.y, u.y, f.y, eye->y}, {s.z, u.z, f.z, eye->z}};
    const GrMatrix inverse = GrTransformDetail::Rows(inv, GR_MATRIX_ROTATION);
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, GR_MATRIX_ROTATION), &inverse);
}

void GrTransformMultiplyInverseView(uint32_t transform) {
    // Copied so that the values hold even when transform is the view stack itself. The copy also
    // serves as the inverse of the inverse, which saves a second inversion.
    const GrMatrix view = *GrTransformGet(GR_TRANSFORM_VIEW);
    GrMatrix m = view;
    GrMatrixInvertRigid(&m);
    GrTransformDetail::MultiplyOnto(transform, m, &view);
}

void GrTransformRemapRect(uint32_t transform, const GrRect* from, const GrRect* to, const float offset[2],
                          const float scale[2], bool projected) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    // Scaling is about the origin, and the shift is the distance between the two centres plus
    // offset. From -1..1 to 0..1 with scale 1 and offset 0, sx and tx are both 0.5, so -1 goes to
    // 0 and 1 goes to 1. The from rectangle must have width and height.
    const float sx = scale[0] * (to->x1 - to->x0) / (from->x1 - from->x0);
    const float sy = scale[1] * (to->y1 - to->y0) / (from->y1 - from->y0);
    const float tx = offset[0] + ((to->x0 + to->x1) - (from->x0 + from->x1)) * 0.5f;
    const float ty = offset[1] + ((to->y0 + to->y1) - (from->y0 + from->y1)) * 0.5f;
    uint32_t flags = 0;
    if (sx != 1.0f || sy != 1.0f)
        flags |= GR_MATRIX_SCALE;
    if (sx != sy)
        flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    float rows[3][4] = {{sx, 0, 0, tx}, {0, sy, 0, ty}, {0, 0, 1, 0}};
    float inv[3][4] = {{1 / sx, 0, 0, -tx / sx}, {0, 1 / sy, 0, -ty / sy}, {0, 0, 1, 0}};
    // Both matrices are rearranged in the same way. Depth passes through unchanged, so the inverse
    // can subtract the same multiple of it.
    if (projected) {
        // The shift multiplies depth, so it survives the perspective division.
        for (auto* m : {&rows, &inv}) {
            (*m)[0][2] = (*m)[0][3];
            (*m)[1][2] = (*m)[1][3];
            (*m)[0][3] = (*m)[1][3] = 0;
        }
        // A depth-dependent shift is no plain scale, so the flag steers later inversions away from
        // the rigid route.
        if (tx != 0.0f || ty != 0.0f)
            flags |= GR_MATRIX_SHEAR;
    }
    const GrMatrix inverse = GrTransformDetail::Rows(inv, flags);
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, flags), &inverse);
}

// ---- Projections ----

void GrTransformFrustum(uint32_t transform, const GrRect* farRect, float depth) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    const float x0 = farRect->x0, y0 = farRect->y0, x1 = farRect->x1, y1 = farRect->y1;
    const float w = x1 - x0, h = y1 - y0, r = 1.0f / depth;
    const float rows[3][4] = {
        {2 / w, 0, -(x0 + x1) * r / w, 0}, {0, 2 / h, -(y0 + y1) * r / h, 0}, {0, 0, r, 0}};
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // An off-centre rectangle makes x or y depend on depth, which is a shear.
    if (rows[0][2] != 0.0f || rows[1][2] != 0.0f)
        flags |= GR_MATRIX_SHEAR;
    const float inv[3][4] = {{w / 2, 0, (x0 + x1) / 2, 0}, {0, h / 2, (y0 + y1) / 2, 0}, {0, 0, depth, 0}};
    const GrMatrix inverse = GrTransformDetail::Rows(inv, flags);
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, flags), &inverse);
}

void GrTransformPerspective(uint32_t transform, float fov, float depth, float aspect,
                            EGrPerspectiveType type) {
    // Rejects unknown types before the stack is touched; the switch below has no default.
    if (type > GR_PERSPECTIVE_VERTICAL)
        GrTransformDetail::NoValidPerspective();
    // Half the extent of the view at depth, measured along the direction that the type names.
    const float t = depth * std::tan(fov * 0.5f);
    float hx = 0, hy = 0;
    switch (type) {
        case GR_PERSPECTIVE_DIAGONAL: {
            // Wider screens than 16:9 keep the 16:9 height and widen.
            const float a = aspect < 1.777778f ? aspect : 1.777778f;
            // Here t is half the diagonal. With t = 5 and an aspect of 4:3, hy is 5 / (5 / 3) = 3
            // and hx is 4.
            hy = t / std::sqrt(a * a + 1.0f);
            hx = hy * aspect;
            break;
        }
        case GR_PERSPECTIVE_HORIZONTAL:
            hx = t;
            hy = hx / aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL:
            hy = t;
            hx = hy * aspect;
            break;
    }
    const GrRect rect{-hx, -hy, hx, hy};
    GrTransformFrustum(transform, &rect, depth);
}

void GrTransformPerspectiveDevice(uint32_t transform, float fov, float depth, EGrPerspectiveType type) {
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A device that reports no width or height gets a square aspect, which avoids a division by
    // zero.
    const float aspect = width && height ? float(width) / float(height) : 1.0f;
    GrTransformPerspective(transform, fov, depth, aspect, type);
}

// Unlike the frustum, the centre shift goes into the last column, so size does not depend on
// depth. A rectangle from 0 to 800 puts x = 0 at -1 and x = 800 at 1.
void GrTransformOrtho(uint32_t transform, const GrRect* rect, float depth) {
    const float x0 = rect->x0, y0 = rect->y0, x1 = rect->x1, y1 = rect->y1;
    const float w = x1 - x0, h = y1 - y0;
    const float rows[3][4] = {
        {2 / w, 0, 0, -(x0 + x1) / w}, {0, 2 / h, 0, -(y0 + y1) / h}, {0, 0, 1 / depth, 0}};
    const float inv[3][4] = {{w / 2, 0, 0, (x0 + x1) / 2}, {0, h / 2, 0, (y0 + y1) / 2}, {0, 0, depth, 0}};
    // GrTransformGetMatrices looks for the ortho flag to choose the layout of the 4x4 matrix.
    const uint32_t flags = GR_MATRIX_ORTHO | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SCALE;
    const GrMatrix inverse = GrTransformDetail::Rows(inv, flags);
    GrTransformDetail::MultiplyOnto(transform, GrTransformDetail::Rows(rows, flags), &inverse);
}

float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from, EGrPerspectiveType to) {
    // Packs the pair into one number, with diagonal, horizontal and vertical as 0, 1 and 2; 7 is
    // vertical to horizontal. The cases depend on these enum values.
    const uint32_t q = uint32_t(from) * 3 + uint32_t(to);
    const float n = std::sqrt(aspect * aspect + 1.0f);
    const float half = std::tan(fov * 0.5f);
    // Rescales the half-angle tangent by c / b, where the extents are n for the diagonal, aspect
    // for the width and 1 for the height. At 4:3, a vertical tangent of 0.75 becomes 0.75 x 4 / 3
    // = 1, a horizontal field of 90 degrees.
    auto g = [half](float b, float c) { return 2.0f * std::atan2(c, b / half); };
    switch (q) {
        case 0:
        case 4:
        case 8:
            return fov;
        case 1:
            return g(n, aspect);
        case 2:
            return g(n, 1.0f);
        case 3:
            return g(aspect, n);
        case 5:
            return g(aspect, 1.0f);
        case 6:
            return g(1.0f, n);
        case 7:
            return g(1.0f, aspect);
        default:
            GrTransformDetail::NoValidPerspective();
    }
}

void GrTransformGetFovTangents(float out[2]) {
    const GrMatrix& p = *GrTransformGet(GR_TRANSFORM_PROJECTION);
    // For a frustum this is (1 / depth) / (2 / w), half the width over the depth. A width of 8 at
    // depth 4 gives 1, which is 45 degrees to each side.
    out[0] = p.m[2][2] / p.m[0][0];
    out[1] = p.m[2][2] / p.m[1][1];
}

void GrTransformGetMatrices(float outView[16], float outProjection[16]) {
    GrMatrixToAffine4x4(*GrTransformGet(GR_TRANSFORM_VIEW), outView);
    const GrMatrix& p = *GrTransformGet(GR_TRANSFORM_PROJECTION);
    if (p.flags & GR_MATRIX_ORTHO)
        GrMatrixToAffine4x4(p, outProjection);
    else
        GrMatrixToProjection4x4(p, outProjection);
}

// ---- Points ----

namespace GrTransformDetail {

void TransformItems(uint32_t transform, bool inverse, uint32_t count, float (*items)[3], bool points) {
    const GrMatrix& top = *GrTransformGet(transform);
    // The projection's inverse is already at hand as the hidden top, so it is applied as a forward
    // transform; the other stacks undo their top item by item.
    const GrMatrix& forward = inverse && transform == GR_TRANSFORM_PROJECTION ? Hidden().Top() : top;
    const bool undo = inverse && transform != GR_TRANSFORM_PROJECTION;
    for (uint32_t i = 0; i < count; ++i) {
        // Items are overwritten in place, so the input is read out whole first.
        const Vec3 in{items[i][0], items[i][1], items[i][2]};
        Vec3 out;
        if (undo)
            points ? GrMatrixInverseTransformPoint(top, &out, in)
                   : GrMatrixInverseTransformVector(top, &out, in);
        else
            points ? GrMatrixTransformPoint(forward, &out, in) : GrMatrixTransformVector(forward, &out, in);
        items[i][0] = out.x;
        items[i][1] = out.y;
        items[i][2] = out.z;
    }
}

}  // namespace GrTransformDetail

void GrTransformTransformPoints(uint32_t transform, bool inverse, uint32_t count, float (*points)[3]) {
    GrTransformDetail::TransformItems(transform, inverse, count, points, true);
}

void GrTransformTransformVectors(uint32_t transform, bool inverse, uint32_t count, float (*vectors)[3]) {
    GrTransformDetail::TransformItems(transform, inverse, count, vectors, false);
}

void GrTransformProjectPoints(uint32_t count, float (*points)[4]) {
    float p[16];
    GrMatrixToProjection4x4(*GrTransformGet(GR_TRANSFORM_PROJECTION), p);
    for (uint32_t i = 0; i < count; ++i) {
        // Each output needs all four inputs, so the result is built aside before it replaces the
        // point. There is no division by w, so callers get homogeneous coordinates.
        float out[4];
        for (uint32_t c = 0; c < 4; ++c)
            out[c] = points[i][0] * p[c] + points[i][1] * p[4 + c] + points[i][2] * p[8 + c] +
                     points[i][3] * p[12 + c];
        std::memcpy(points[i], out, sizeof(out));
    }
}

void GrTransformProjectPoint(float out[2], const Vec3* point) {
    Vec3 v, clip;
    GrMatrixTransformPoint(*GrTransformGet(GR_TRANSFORM_VIEW), &v, *point);
    GrMatrixTransformPoint(*GrTransformGet(GR_TRANSFORM_PROJECTION), &clip, v);
    // The projection leaves depth in z, so dividing by z gives the screen position. The point must
    // not lie in the plane of the eye, where z is 0.
    out[0] = clip.x / clip.z;
    out[1] = clip.y / clip.z;
}

Vec3* GrTransformScreenToWorld(Vec3* out, float x, float y, bool far) {
    // Picks the depth as a fraction of the far distance. Scaling x and y by the same k cancels the
    // division by z, so both choices lie on one line of sight. With a frustum of depth 100, far
    // gives depth 100 and near gives 100 / 1024.
    const float k = far ? 1.0f : 1.0f / 1024.0f;
    Vec3 v;
    GrMatrixTransformPoint(GrTransformDetail::Hidden().Top(), &v, Vec3{x * k, y * k, k});
    GrMatrixInverseTransformPoint(*GrTransformGet(GR_TRANSFORM_VIEW), out, v);
    return out;
}

Vec3* GrTransformScreenToRay(Vec3* out, float x, float y) {
    Vec3 d;
    // The direction is taken at the far plane and turned into world space as a vector; its length
    // varies with x and y, so it is scaled to unit length below.
    GrMatrixTransformVector(GrTransformDetail::Hidden().Top(), &d, Vec3{x, y, 1.0f});
    GrMatrixInverseTransformVector(*GrTransformGet(GR_TRANSFORM_VIEW), out, d);
    // Goes in as the squared length and comes back as the factor for the three components.
    float k = out->x * out->x + out->y * out->y + out->z * out->z;
    MathFastInvSqrt(&k);
    out->x *= k;
    out->y *= k;
    out->z *= k;
    return out;
}

// ---- Test hooks ----

void IGrTransformResetForTest() {
    // Covers the hidden stack too, so the projection and its inverse restart together as
    // identities. Slots above 0 keep old values, which is harmless because a slot is written
    // before it serves as the top.
    for (GrTransformDetail::GrTransformStack& s : GrTransformDetail::s_stacks) {
        s.m_pushIndex = 0;
        s.m_push[0] = 0;
        s.m_matrixIndex = 0;
        GrMatrixSetIdentity(&s.m_matrix[0]);
    }
    IGrTransformFrustumChanged();
}
