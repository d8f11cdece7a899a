// The graphics core's transforms for drawing a frame's content: a 3-D view over the frame's clip
// rectangle, a 2-D view that maps a rectangle onto the device, and rectangles snapped to pixels.
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Gr/GrTransform.h"

#include <cmath>

namespace FrViewDetail {
constexpr float VIEW_ASPECT = 4.0f / 3.0f;
}  // namespace FrViewDetail

// Moves the whole rectangle by the rounding of its x0, y0 corner, so its size does not change.
// With a pixel unit of 0.5, x 10.2 to 20.3 becomes 10.0 to 20.1.
Rect FrameRectGetSnappedClientRect(const Frame* frame) {
    const Rect& c = frame->rect.m_client;
    const float u = FramePixelUnit();
    const float dx = MathRound(c.x0 / u) * u - c.x0;
    const float dy = MathRound(c.y0 / u) * u - c.y0;
    return {c.x0 + dx, c.y0 + dy, c.x1 + dx, c.y1 + dy};
}

Rect FrameRectGetSnappedClipRect(const Frame* frame) {
    return FrameSnapRectToPixels(frame->rect.m_clip);
}

void FrameSet3dView(HFrame frameId, float fov, float zFar, uint32_t perspectiveType) {
    ASSERT(frameId);
    ASSERT(fov > 0.0f);
    ASSERT(zFar > 0.0f);
    const Rect& clip = Frame::FromId(frameId)->rect.m_clip;
    // Reset before the size test, so an empty clip rectangle leaves an identity projection and
    // never reaches the division by h.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const float w = clip.x1 - clip.x0;
    const float h = clip.y1 - clip.y0;
    if (w <= 0 || h <= 0)
        return;
    const EGrPerspectiveType type = EGrPerspectiveType(perspectiveType);
    // The conversion uses the fixed 4:3 aspect, not the clip rectangle's, so the converted angle
    // does not vary with the frame's shape.
    if (type != GR_PERSPECTIVE_DIAGONAL)
        fov = GrTransformConvertFov(fov, FrViewDetail::VIEW_ASPECT, GR_PERSPECTIVE_DIAGONAL, type);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, zFar, w / h, type);
}

void FrameSet2dView(const Rect& rect) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const float w = rect.x1 - rect.x0;
    const float h = rect.y1 - rect.y0;
    if (w <= 0 || h <= 0)
        return;
    // Maps the rectangle to -1..1 on both axes. For x 100 to 300 the scale is 0.01 and the offset
    // -2, so 100 gives -1 and 300 gives 1.
    const Vec3 scale = {2 / w, 2 / h, 1};
    const Vec3 offset = {-(rect.x0 + rect.x1) / w, -(rect.y0 + rect.y1) / h, 0};
    GrTransformScaleAt(GR_TRANSFORM_PROJECTION, &scale, &offset);
}
