/*
 * Finds the frame under or nearest to a point by walking the drawn frames from the top down, and
 * tells a frame's place in the drawing order. Everything it knows of frames beyond their id and
 * styles comes through a table of callbacks, which must be set before a search. Each search works
 * on a copied list of ids and validates an id again after a callback, since a callback may have
 * destroyed the frame.
 */
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrInt.h"

#include <cfloat>

namespace FrHitDetail {

// Only the pointer is kept, so the table must outlive its use here.
const FrameHitParts* s_parts;

// The drawn frames topmost first, as ids: a hit test asks procedures, which may destroy frames or
// make the drawing order anew.
void TopDown(TArray<HFrame>* ids) {
    ASSERT(s_parts);
    Frame* const* frames = nullptr;
    uint32_t count = 0;
    s_parts->renderOrder(&frames, &count);
    ids->ReserveAdd(count);
    for (uint32_t i = count; i-- > 0;)
        ids->Add(frames[i]->msg.m_id);
}

// A mask of 0 passes for whatever flags are given.
bool HasAll(uint32_t flags, uint32_t mask) {
    return (flags & mask) == mask;
}

bool EndsWalk(HFrame id) {
    return Validate(id) && (Frame::FromId(id)->styles & FRAME_STYLE_MODAL);
}

// The first frame from the top that test hits; a modal frame ends the walk, hit or not.
template <class Test>
Frame* FirstHit(uint32_t* element, Test test) {
    ASSERT(element);
    *element = 0;
    TArray<HFrame> ids;
    TopDown(&ids);
    for (HFrame id : ids) {
        // The test of a frame higher up may have destroyed this one.
        if (!Validate(id))
            continue;
        *element = test(Frame::FromId(id));
        // A frame destroyed by its own test does not count as hit, and the walk goes on below it.
        if (*element && Validate(id))
            return Frame::FromId(id);
        *element = 0;
        if (EndsWalk(id))
            break;
    }
    return nullptr;
}

}  // namespace FrHitDetail

void FrameSetHitParts(const FrameHitParts* parts) {
    FrHitDetail::s_parts = parts;
}

Frame* FrameHitTest(const Vec2& point, uint32_t mouseMask, uint32_t* element) {
    const FrameHitParts& parts = *FrHitDetail::s_parts;
    return FrHitDetail::FirstHit(element, [&](Frame* frame) {
        return FrHitDetail::HasAll(parts.mouseFlags(frame), mouseMask) ? parts.hitTest(frame, point) : 0;
    });
}

Frame* FrameHitTestTouch(const Vec2& point, uint32_t touchMask, uint32_t mouseMask, uint32_t* element) {
    const FrameHitParts& parts = *FrHitDetail::s_parts;
    return FrHitDetail::FirstHit(element, [&](Frame* frame) {
        const HFrame id = frame->msg.m_id;
        // A mouse mask of 0 skips this step; without the check HasAll would let every frame
        // through.
        if (mouseMask && FrHitDetail::HasAll(parts.mouseFlags(frame), mouseMask)) {
            if (const uint32_t hit = parts.hitTest(frame, point))
                return hit;
        }
        // The mouse hit test above may have destroyed the frame.
        if (Validate(id) && FrHitDetail::HasAll(parts.touchFlags(frame), touchMask))
            return parts.hitTest(frame, point);
        return 0u;
    });
}

Frame* FrameFindNearest(const Vec2& point, float radius, uint32_t mouseMask, uint32_t* element) {
    ASSERT(element);
    *element = 0;
    const FrameHitParts& parts = *FrHitDetail::s_parts;
    // Distances are compared squared: a radius of 10 accepts values up to 100.
    const float radiusSq = radius * radius;
    TArray<HFrame> ids;
    FrHitDetail::TopDown(&ids);
    HFrame best = 0;
    float bestDistance = FLT_MAX;
    uint32_t bestPosition = 0;
    for (uint32_t position = 0; position < ids.Count(); ++position) {
        const HFrame id = ids[position];
        if (!Validate(id))
            continue;
        Frame* frame = Frame::FromId(id);
        // Positions count from the top here, so a larger one lies below.
        const bool considered =
            !Validate(best) || position <= bestPosition || !parts.contains(frame, Frame::FromId(best));
        if (!considered)
            continue;
        if (FrHitDetail::HasAll(parts.mouseFlags(frame), mouseMask)) {
            float distance = 100000.0f;
            const uint32_t hit = parts.hitTestRadius(frame, point, radiusSq, &distance);
            // The strict comparison leaves a tie with the upper frame: after a hit at 36, one at
            // 25 takes over but another at 36 does not.
            if (hit && distance <= radiusSq && distance < bestDistance && Validate(id)) {
                best = id;
                bestDistance = distance;
                bestPosition = position;
                *element = hit;
            }
        }
        if (FrHitDetail::EndsWalk(id))
            break;
    }
    // A later callback may have destroyed the best frame, so its element is cleared with it.
    if (!Validate(best)) {
        *element = 0;
        return nullptr;
    }
    return Frame::FromId(best);
}

// Counts from 1 at the bottom of the drawing order; 0 means the frame is not drawn or no parts are
// set.
uint32_t FrameDrawOrderIndex(const Frame* frame) {
    if (!FrHitDetail::s_parts)
        return 0;
    Frame* const* frames = nullptr;
    uint32_t count = 0;
    FrHitDetail::s_parts->renderOrder(&frames, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (frames[i] == frame)
            return i + 1;
    }
    return 0;
}
