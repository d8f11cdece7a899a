// What the input parts read of the rectangle part: the non-client part's moves and sizes, the
// mouse part's screen and client rectangles, the cursor part's drag-frame placement.
#include "Engine/Frame/FrInt.h"

namespace FrLayoutPartsDetail {

// The vertical part is measured down from the parent's top edge, and y1 is the upper edge: with
// the parent client's y1 at 600 and the frame's at 580, y is 20. It reads m_rect, so a placement
// still queued does not show yet.
Vec2 GetPosFromParentTop(const Frame* frame) {
    const Frame* parent = frame->relation.GetParent();
    if (!parent)
        return {0, 0};
    const Rect& r = frame->rect.m_rect;
    return {r.x0 - parent->rect.m_client.x0, parent->rect.m_client.y1 - r.y1};
}

// Placed from the parent's top-left: x right and y down to the frame's top edge.
void SetPosFromParentTop(Frame* frame, const Vec2& pos) {
    const Rect placed = FrameRectComputePlacedRect(frame);
    const float w = placed.x1 - placed.x0;
    const float h = placed.y1 - placed.y0;
    FramePlacement& p = frame->rect.m_place;
    // Read before p is overwritten, since p refers to the same record. The owner bit is the one
    // flag carried over.
    const uint32_t owner = p.flags & FRAME_PLACE_OWNER;
    // Position (10, 20) with size 100 by 30 gives left 10, bottom 50, right 110, top 20. Bottom is
    // the larger value because both count downward.
    p = {FRAME_PLACE_LEFT | FRAME_PLACE_TOP | owner, pos.x, pos.y + h, pos.x + w, pos.y};
    FrameRectQueue(frame);
}

// The entries are matched by position, so their order must follow the members of FrameRectParts.
const FrameRectParts RECT_PARTS = {
    GetPosFromParentTop,
    SetPosFromParentTop,
    [](const Frame* frame) {
        const Rect& r = frame->rect.m_rect;
        return Vec2{r.x1 - r.x0, r.y1 - r.y0};
    },
    [](Frame* frame, const Vec2& size) { FrameRectSetSize(frame, size, true, true); },
    [](const Frame* frame) { return FrameRectGetMinSize(frame); },
    [](const Frame* frame) {
        return Vec2{float(frame->rect.m_maxW), float(frame->rect.m_maxH)};
    },
    [](const Frame* frame) { return frame->rect.m_place.flags; },
    [](Frame* frame, uint32_t flags) {
        // Replaces the whole flag word, the owner bit included, unlike SetPosFromParentTop.
        frame->rect.m_place.flags = flags;
        FrameRectQueue(frame);
    },
    [](const Frame* frame) { return frame->rect.m_place.left == frame->rect.m_place.right; },
    [](const Frame* frame) { return frame->rect.m_place.bottom == frame->rect.m_place.top; },
};

const FrameInputGeometry INPUT_GEOMETRY = {
    FrameScreenSize,
    [](const Frame* frame) { return frame->rect.m_client; },
};

const FrameCursorPlacer CURSOR_PLACER = {
    [](Frame* frame, const Rect& rect) {
        const Frame* parent = frame->relation.GetParent();
        // The rectangle comes in the same space as the parent's m_client, while a left and bottom
        // placement is relative to that client's lower-left corner.
        const Vec2 origin = parent ? Vec2{parent->rect.m_client.x0, parent->rect.m_client.y0} : Vec2{0, 0};
        FrameRectSetRect(frame, {rect.x0 - origin.x, rect.y0 - origin.y},
                         {rect.x1 - rect.x0, rect.y1 - rect.y0}, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
    },
};

}  // namespace FrLayoutPartsDetail

const FrameRectParts* FrameLayoutRectParts() {
    return &FrLayoutPartsDetail::RECT_PARTS;
}

void FrameLayoutInstallParts(bool install) {
    FrameSetRectParts(install ? &FrLayoutPartsDetail::RECT_PARTS : nullptr);
    FrameSetInputGeometry(install ? &FrLayoutPartsDetail::INPUT_GEOMETRY : nullptr);
    FrameSetCursorPlacer(install ? &FrLayoutPartsDetail::CURSOR_PLACER : nullptr);
}
