// The frame API's rectangle, layout and mapping operations: each checks its frame id and forwards
// to the rectangle part.
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrInt.h"

namespace FrGeomApiDetail {

// Reads and changes frame geometry by id. Ids go through FromId, which asserts on zero, or
// FromIdOrRoot, where zero means the root frame. Getters mostly read the rectangles stored in the
// frame, while setters store new values or hand them to the rectangle part, and those changing
// fields here queue the affected frames with FrameRectQueue. Mapping functions work from the
// origins and sizes of client rectangles.
Frame* FromId(HFrame frameId) {
    ASSERT(frameId);
    return Frame::FromId(frameId);
}

Frame* FromIdOrRoot(HFrame frameId) {
    return frameId ? Frame::FromId(frameId) : FrameGetRoot();
}

void AssertValidRect(const Rect& rect) {
    // Written as a negated test so that a NaN coordinate, for which each comparison is false,
    // fails as well.
    if (!(rect.x0 <= rect.x1 && rect.y0 <= rect.y1))
        AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
}

// Stores a size limit and queues the frame, only when it changes.
void SetSizePair(Frame* frame, uint16_t* w, uint16_t* h, uint16_t width, uint16_t height) {
    if (*w == width && *h == height)
        return;
    *w = width;
    *h = height;
    // Skipping unchanged values above keeps repeated calls from queueing the frame again.
    FrameRectQueue(frame);
}

}  // namespace FrGeomApiDetail

Rect FrameGetRect(HFrame frameId) {
    // This is the clip rectangle; FrameGetFrameRect returns the frame's own and
    // FrameGetClientScreenRect the client one.
    return FrGeomApiDetail::FromId(frameId)->rect.m_clip;
}

FrameInsets FrameGetClientRect(HFrame frameId) {
    return FrameRectGetInsets(FrGeomApiDetail::FromId(frameId));
}

Rect FrameGetClientScreenRect(HFrame frameId) {
    return FrGeomApiDetail::FromIdOrRoot(frameId)->rect.m_client;
}

Rect FrameGetFrameRect(HFrame frameId) {
    return FrGeomApiDetail::FromIdOrRoot(frameId)->rect.m_rect;
}

Vec2 FrameGetDefSize(HFrame frameId) {
    return FrameRectGetMinSize(FrGeomApiDetail::FromId(frameId));
}

Vec2 FrameMeasure(HFrame frameId, const Vec2& available) {
    return FrameRectMeasure(FrGeomApiDetail::FromId(frameId), available.x, available.y);
}

Vec2 FrameMeasureUnbounded(HFrame frameId) {
    return FrameRectMeasure(FrGeomApiDetail::FromId(frameId), 0, 0);
}

// Each output may be null and is then skipped. A frame without a parent reports position 0, 0 and
// the screen size as its parent's size.
void FrameGetGeometry(HFrame frameId, Vec2* position, Vec2* size, Vec2* parentSize,
                      uint32_t* placementFlags) {
    const Frame* frame = FrGeomApiDetail::FromIdOrRoot(frameId);
    const Frame* parent = frame->relation.GetParent();
    const Rect& r = frame->rect.m_rect;
    // Relative to the corner of the parent's client area: x0 of 120 in a parent whose client
    // starts at 100 gives 20.
    if (position)
        *position =
            parent ? Vec2{r.x0 - parent->rect.m_client.x0, r.y0 - parent->rect.m_client.y0} : Vec2{0, 0};
    if (size) {
        FrGeomApiDetail::AssertValidRect(r);
        *size = {r.x1 - r.x0, r.y1 - r.y0};
    }
    if (parentSize) {
        *parentSize = parent ? Vec2{parent->rect.m_client.x1 - parent->rect.m_client.x0,
                                    parent->rect.m_client.y1 - parent->rect.m_client.y0}
                             : FrameScreenSize();
    }
    if (placementFlags)
        *placementFlags = frame->rect.m_place.flags;
}

void FrameGetPosition(HFrame frameId, FramePlacement* position) {
    ASSERT(position);
    *position = FrGeomApiDetail::FromId(frameId)->rect.m_place;
}

Vec2 FrameGetScreenRect() {
    // Computed afresh from the root's placement instead of read from its stored rectangle.
    const Rect rect = FrameRectComputePlacedRect(FrameGetRoot());
    FrGeomApiDetail::AssertValidRect(rect);
    return {rect.x1 - rect.x0, rect.y1 - rect.y0};
}

void FrameSetRect(HFrame frameId, const Vec2& position, const Vec2& size) {
    FrameSetRectEx(frameId, position, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

void FrameSetRectEx(HFrame frameId, const Vec2& position, const Vec2& size, uint32_t placementFlags) {
    FrameRectSetRect(FrGeomApiDetail::FromId(frameId), position, size, placementFlags);
}

void FrameSetPos(HFrame frameId, const Vec2& position) {
    FrameRectSetPos(FrGeomApiDetail::FromId(frameId), position);
}

void FrameSetPosition(HFrame frameId, const FramePlacement* position) {
    ASSERT(position);
    Frame* frame = FrGeomApiDetail::FromId(frameId);
    // Replaces the whole placement, flags included, and queues the frame even if nothing differs.
    frame->rect.m_place = *position;
    FrameRectQueue(frame);
}

void FrameSetSize(HFrame frameId, const Vec2& size) {
    FrameRectSetSize(FrGeomApiDetail::FromId(frameId), size, true, true);
}

void FrameSetWidth(HFrame frameId, float width) {
    // The 0 only fills the height, whose flag is false; FrameSetHeight does the same the other way
    // round.
    FrameRectSetSize(FrGeomApiDetail::FromId(frameId), {width, 0}, true, false);
}

void FrameSetHeight(HFrame frameId, float height) {
    FrameRectSetSize(FrGeomApiDetail::FromId(frameId), {0, height}, false, true);
}

void FrameSetDefSize(HFrame frameId, uint16_t width, uint16_t height) {
    Frame* frame = FrGeomApiDetail::FromId(frameId);
    // The default size is stored as the frame's minimum, while FrameSetSizeHint below writes the
    // maximum.
    FrGeomApiDetail::SetSizePair(frame, &frame->rect.m_minW, &frame->rect.m_minH, width, height);
}

void FrameSetSizeHint(HFrame frameId, uint16_t width, uint16_t height) {
    Frame* frame = FrGeomApiDetail::FromId(frameId);
    FrGeomApiDetail::SetSizePair(frame, &frame->rect.m_maxW, &frame->rect.m_maxH, width, height);
}

void FrameSetChildOffset(HFrame frameId, const Vec2& offset) {
    Frame* frame = FrGeomApiDetail::FromId(frameId);
    // Rounded to whole units first, so 2.3 and 2.4 both become 2 and count as the same offset. The
    // rounded value must fit in 16 signed bits.
    const int16_t x = int16_t(MathRound(offset.x));
    const int16_t y = int16_t(MathRound(offset.y));
    const bool hadOffset = frame->state.Test(FRAME_STATE_CLIPS_CHILDREN);
    // The state bit is tested too, so a first call with offset 0, 0 still gets through and turns
    // clipping on.
    if (hadOffset && x == frame->rect.m_offsetX && y == frame->rect.m_offsetY)
        return;
    frame->rect.m_offsetX = x;
    frame->rect.m_offsetY = y;
    if (!hadOffset) {
        frame->state.Change(frame, FRAME_STATE_CLIPS_CHILDREN, 0, 0);
        FrameRectQueue(frame);
    }
    // The offset moves the children, so each is queued even when the frame itself is not.
    for (FrameRelation* child = frame->relation.m_childList.Head(); child;
         child = frame->relation.m_childList.Next(child)) {
        if (child->m_frame)
            FrameRectQueue(child->m_frame);
    }
}

void FrameRelayout(HFrame frameId) {
    FrameRectRelayout(FrGeomApiDetail::FromId(frameId));
}

void FrameInvalidate(HFrame frameId) {
    FrameRectInvalidate(FrGeomApiDetail::FromId(frameId), true);
}

// Goes through screen coordinates by adding the source's client origin and subtracting the
// destination's: x of 5 from an origin of 100 to one of 40 gives 65. Zero for either id means the
// root.
Vec2 FrameMapPoint(HFrame srcFrameId, const Vec2& point, HFrame dstFrameId) {
    if (srcFrameId == dstFrameId) {
        AssertFailed("srcFrameId != dstFrameId", __FILE__, __LINE__);
        return {0, 0};
    }
    const Rect& src = FrGeomApiDetail::FromIdOrRoot(srcFrameId)->rect.m_client;
    const Rect& dst = FrGeomApiDetail::FromIdOrRoot(dstFrameId)->rect.m_client;
    return {point.x + src.x0 - dst.x0, point.y + src.y0 - dst.y0};
}

Vec2 FrameMapNormalizedPoint(HFrame frameId, const Vec2& point) {
    const Rect& c = FrGeomApiDetail::FromId(frameId)->rect.m_client;
    // Maps -1 to 1 onto 0 to the client size: x of 0 in a width of 200 gives 100.
    return {(point.x + 1) / 2 * (c.x1 - c.x0), (point.y + 1) / 2 * (c.y1 - c.y0)};
}

Vec2 FrameMapToNormalized(HFrame frameId, const Vec2& point) {
    const Rect& c = FrGeomApiDetail::FromId(frameId)->rect.m_client;
    // The inverse of FrameMapNormalizedPoint: 150 in a width of 200 gives 0.5. The client width
    // and height are divisors, so neither may be zero.
    return {point.x / (c.x1 - c.x0) * 2 - 1, point.y / (c.y1 - c.y0) * 2 - 1};
}
