// The gamepad cursor frame and navigation: when navigation runs, the cursor's motion at each
// render, the pad focus that follows it, flicks from frame to frame and placing the cursor onto a
// frame through the frames' own answers.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Rtl/Memory.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Gr/GrTexture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace FrPadNavDetail {

constexpr uint32_t IMAGE_CHILD_CODE = 1;
// Tested with a plain bitwise and, so either flag is enough.
constexpr uint32_t CLICKABLE = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
constexpr uint32_t HIDDEN_BITS = FRAME_STATE_HIDDEN | FRAME_STATE_CLIPPED_OUT | FRAME_STATE_TRANSPARENT;

// Extra reach of a frame as a flick target. There is one entry per frame, dropped in
// FramePadNavTeardown.
struct Margin {
    HFrame frame;
    float margin;
};

HFrame s_cursorFrame;
HFrame s_cursorImage;
// Art handed in through FramePadNavCursorArt; it is stored but not closed here. s_artTexture, by
// contrast, is created by FrameGamepadConfigure and closed by DestroyCursorFrame.
HGrTexture s_cursorArt;
HGrTexture s_artTexture;
Vec2 s_artSize;
// Offset from the cursor's point to the lower-left corner of its picture.
Vec2 s_cursorHot;
float s_overlaySize;
float s_padRadius = 1.0f;
float s_curSpeed;
bool s_navActive;
// Cleared by mouse activity and set again by pad use or a new activation; Refresh needs it along
// with s_padModeOn.
bool s_padWanted = true;
bool s_padModeOn;
bool s_navToggle;
TArray<HFrame> s_activated;
// Activated frames whose first focus has not been chosen yet, kept until navigation runs.
TArray<HFrame> s_pendingFocus;
TArray<Margin> s_margins;
HFrame s_padFocus;
// Frame the cursor should go to once it is laid out, or 0 when no placement is waiting.
HFrame s_padTarget;
Vec2 s_left;
Vec2 s_right;
// The cursor's position in UI units. Stop leaves it alone, so the cursor comes back where it was.
Vec2 s_point;
bool s_clickHeld;
CFramePadClick s_click;
// Asks the next update to send the mouse position again although the stick is still, because what
// lies under the cursor may have changed.
bool s_resync;
bool s_resyncAfterClick;
CFramePadFlick s_flick;

bool Live(HFrame id) {
    return id && Validate(id);
}

// The id must be live, since the frame is used without a check.
bool LaidOut(HFrame id) {
    return Frame::FromId(id)->state.Test(FRAME_STATE_LAID_OUT);
}

bool Inside(const Rect& r, const Vec2& p) {
    return r.x0 <= p.x && p.x <= r.x1 && r.y0 <= p.y && p.y <= r.y1;
}

Vec2 Centre(const Rect& r) {
    return {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
}

uint32_t IndexOf(const TArray<HFrame>& list, HFrame id) {
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == id)
            return i;
    }
    return uint32_t(-1);
}

bool IsActivated(HFrame id) {
    return IndexOf(s_activated, id) != uint32_t(-1);
}

float MarginOf(HFrame id) {
    for (const Margin& m : s_margins) {
        if (m.frame == id)
            return m.margin;
    }
    return 0.0f;
}

// A screen point in UI units in the frame's client coordinates, and back.
Vec2 ToClient(const Frame* frame, const Vec2& p) {
    const Rect r = FrameInputRect(frame);
    Vec2 out = {p.x - r.x0, p.y - r.y0};
    if (frame->styles & FRAME_STYLE_CLIENT_CLIP) {
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        out.x = w > 0 ? out.x / w * 2.0f - 1.0f : 0.0f;
        out.y = h > 0 ? out.y / h * 2.0f - 1.0f : 0.0f;
    }
    return out;
}

// Inverse of ToClient: in the same rect, 0.5 gives 1.5 * 0.5 * 200 = 150 and so 250 again.
Vec2 FromClient(const Frame* frame, const Vec2& c) {
    const Rect r = FrameInputRect(frame);
    Vec2 p = c;
    if (frame->styles & FRAME_STYLE_CLIENT_CLIP) {
        p.x = (c.x + 1.0f) * 0.5f * (r.x1 - r.x0);
        p.y = (c.y + 1.0f) * 0.5f * (r.y1 - r.y0);
    }
    return {r.x0 + p.x, r.y0 + p.y};
}

// The frame the cursor is over: the drop target while a drag runs.
HFrame Hover() {
    return FrameDragRunning() ? FrameGetDragTarget() : FrameGetMouseFocus();
}

Rect CursorRect(const Vec2& p) {
    const Vec2 at = {p.x + s_cursorHot.x, p.y + s_cursorHot.y};
    return {at.x, at.y, at.x + s_artSize.x, at.y + s_artSize.y};
}

void PlaceCursorFrame() {
    if (!Live(s_cursorFrame))
        return;
    const Rect r = CursorRect(s_point);
    FrameCursorPlace(Frame::FromId(s_cursorFrame), r);
    // The picture of the mouse cursor sits in the top-right corner, beside the pointer's tip.
    if (Live(s_cursorImage))
        FrameCursorPlace(Frame::FromId(s_cursorImage),
                         {r.x1 - s_overlaySize, r.y1 - s_overlaySize, r.x1, r.y1});
}

// The mouse functions for the gamepad are given positions as fractions of the screen, while
// s_point is in UI units.
Vec2 ScreenFraction(const Vec2& p) {
    const Vec2 screen = FrameScreenUnits();
    return {screen.x > 0 ? p.x / screen.x : 0.0f, screen.y > 0 ? p.y / screen.y : 0.0f};
}

// Moves the cursor without telling the mouse code; the next FramePadNavUpdate does that through
// s_resync. During a held click the position is also sent again after the release.
void SetPoint(const Vec2& p) {
    s_point = p;
    PlaceCursorFrame();
    s_resync = true;
    if (s_clickHeld)
        s_resyncAfterClick = true;
}

void Broadcast(uint32_t value) {
    FrameBroadcastInternal(FRAME_MSG_GAMEPAD_NAV, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

// Presets the point to FRAME_GAMEPAD_NO_POINT so a frame that ignores the message counts as having
// no answer. The result covers the point only: redirect, stop and flags can be set even when it is
// false.
bool Ask(Frame* frame, const Vec2& point, FrameGamepadQuery* query) {
    *query = {0, FRAME_GAMEPAD_NO_POINT, FRAME_GAMEPAD_NO_POINT, 0, 0, 0};
    const Vec2 c = ToClient(frame, point);
    FrameGamepadPoint data = {c.x, c.y};
    FrameSendInternal(frame, FRAME_MSG_GAMEPAD_QUERY, &data, query);
    return query->x != FRAME_GAMEPAD_NO_POINT && query->y != FRAME_GAMEPAD_NO_POINT;
}

// The cursor lands where the frame (or the descendant it names) says, else on its centre; a
// point outside it is for its ancestors to settle, and failing them is pulled inside.
void PlaceOnto(HFrame target) {
    if (!s_navActive || !Live(target))
        return;
    // FramePadNavStateChange tries again when this frame gets its layout.
    if (!LaidOut(target)) {
        s_padTarget = target;
        return;
    }
    HFrame shown = target;
    FrameGamepadQuery query;
    bool given = false;
    // Follows redirects downward only. Each step must lead to a live descendant, so the loop ends
    // at the latest at the bottom of the tree.
    for (;;) {
        given = Ask(Frame::FromId(shown), s_point, &query);
        // The frame's handler runs arbitrary code and may have destroyed the frame it was asked
        // about.
        if (!Live(shown))
            return;
        if (query.stop) {
            s_padTarget = 0;
            return;
        }
        const HFrame next = query.redirect;
        if (next == shown || !Live(next) || !Frame::FromId(shown)->relation.IsAncestor(Frame::FromId(next)))
            break;
        shown = next;
        if (!LaidOut(shown)) {
            s_padTarget = shown;
            return;
        }
    }
    Frame* frame = Frame::FromId(shown);
    const Rect r = FrameInputRect(frame);
    Vec2 p = given ? FromClient(frame, {query.x, query.y}) : Centre(r);
    if (given && !Inside(r, p)) {
        bool answered = false;
        // Walks up to, but not including, the root, and the first ancestor with an answer wins. A
        // redirect comes first, then a point of its own, then its centre if it takes its
        // descendants' points.
        for (Frame* up = frame->relation.GetParent(); up && up != FrameGetRoot() && !answered;
             up = up->relation.GetParent()) {
            // Taken before the question, since the frame behind the pointer may be gone
            // afterwards.
            const HFrame upId = up->msg.m_id;
            FrameGamepadQuery upQuery;
            const bool upGiven = Ask(up, p, &upQuery);
            if (!Live(upId) || !Live(target))
                return;
            const HFrame redirect = upQuery.redirect;
            // A redirect to an ancestor of the target is ignored here, as it would lead back out
            // of the target's own branch.
            if (redirect && Live(redirect) &&
                !Frame::FromId(redirect)->relation.IsAncestor(Frame::FromId(target))) {
                p = Centre(FrameInputRect(Frame::FromId(redirect)));
                answered = true;
            } else if (upGiven) {
                p = FromClient(up, {upQuery.x, upQuery.y});
                answered = true;
            } else if (upQuery.flags & FRAME_GAMEPAD_QUERY_TAKES_DESCENDANTS) {
                p = Centre(FrameInputRect(up));
                answered = true;
            }
        }
        if (!answered)
            p = {std::clamp(p.x, r.x0, r.x1), std::clamp(p.y, r.y0, r.y1)};
    }
    s_padTarget = 0;
    SetPoint(p);
}

// Puts the cursor onto a small clickable frame that asks for it; the area limit keeps large frames
// from pulling the cursor away from where the player left it. True also covers a placement that is
// still waiting for layout.
bool Snap(HFrame id, bool forced) {
    if (!s_navActive || !Live(id))
        return false;
    const Frame* frame = Frame::FromId(id);
    const Rect r = FrameInputRect(frame);
    const float area = (r.x1 - r.x0) * (r.y1 - r.y0);
    const bool snaps = FrameIsVisible(id) && (frame->gamepadFlags & FRAME_GAMEPAD_SNAP) &&
                       (frame->mouseFlags & CLICKABLE) && area <= FramePadGetTuning().snapArea;
    if (!snaps && !forced)
        return false;
    PlaceOnto(id);
    return true;
}

// Does nothing for an unchanged focus, so FollowFocus can call it on every update without applying
// the overrides again. The new id is stored first, so code run by the overrides already reads it.
void SetFocus(HFrame id) {
    if (id == s_padFocus)
        return;
    s_padFocus = id;
    FrameGamepadApplyOverrides(id);
}

// Searches depth first and compares squared distances, which order the same as real ones. The
// lower-left corner of each frame is measured.
void NearestFocusable(Frame* parent, const Vec2& corner, HFrame* best, float* bestDistance) {
    for (FrameRelation* node = parent->relation.m_childList.Head(); node;
         node = parent->relation.m_childList.Next(node)) {
        Frame* child = node->m_frame;
        if (!child)
            continue;
        if (child->gamepadFlags & FRAME_GAMEPAD_FOCUSABLE) {
            const Rect r = FrameInputRect(child);
            const float dx = r.x0 - corner.x, dy = r.y0 - corner.y;
            const float distance = dx * dx + dy * dy;
            if (distance < *bestDistance) {
                *bestDistance = distance;
                *best = child->msg.m_id;
            }
            // A focusable frame stands for its whole subtree, so its descendants are not
            // considered.
            continue;
        }
        NearestFocusable(child, corner, best, bestDistance);
    }
}

void ApplyPendingFocus() {
    if (!s_pendingFocus.Count())
        return;
    const HFrame id = s_pendingFocus.Top();
    // Emptied before any frame is called, so activations made by handlers further down are kept
    // for a later pass.
    s_pendingFocus.SetCount(0);
    if (!Live(id))
        return;
    Frame* frame = Frame::FromId(id);
    HFrame focus = 0;
    if (frame->gamepadFlags & FRAME_GAMEPAD_FOCUSABLE) {
        focus = id;
    } else {
        float best = FLT_MAX;
        // The screen's top-left corner, as y grows upward, so the search favours the frame where
        // reading starts.
        NearestFocusable(frame, {0.0f, FrameScreenUnits().y}, &focus, &best);
    }
    if (!focus)
        return;
    SetFocus(focus);
    // The cursor goes onto the activated frame, not onto the focus found inside it, which lets
    // that frame redirect it.
    PlaceOnto(id);
}

void Start() {
    FrameShow(s_cursorFrame, true);
    FrameMouseHideForInputMode();
    FrameMouseSuspendHover(true);
    FrameSetMouseMode(FRAME_MOUSE_MODE_GAMEPAD);
    // Set before the broadcast so that handlers see navigation running, and because PlaceOnto
    // refuses to work without it.
    s_navActive = true;
    Broadcast(1);
    // A handler of the broadcast may have stopped navigation again.
    if (s_navActive)
        ApplyPendingFocus();
}

// Undoes Start and drops the stick positions, so a stick held at this moment does not move the
// cursor on the next start. The broadcast comes last, when handlers can only see the stopped
// state.
void Stop() {
    SetFocus(0);
    s_navActive = false;
    s_resync = false;
    s_resyncAfterClick = false;
    s_left = s_right = {0, 0};
    s_curSpeed = 0;
    // The cursor frame may be gone already: FramePadNavTeardown clears it and then stops
    // navigation through Refresh.
    if (Live(s_cursorFrame))
        FrameShow(s_cursorFrame, false);
    FrameSetMouseMode(FRAME_MOUSE_MODE_MOUSE);
    FrameMouseSuspendHover(false);
    Broadcast(0);
}

// The one place that decides whether navigation runs. Callers change an input and call this; it
// acts only when the result differs, so repeated calls are harmless.
void Refresh() {
    const bool run =
        Live(s_cursorFrame) && s_padWanted && s_padModeOn && (s_activated.Count() || s_navToggle);
    if (run == s_navActive)
        return;
    if (run)
        Start();
    else
        Stop();
}

// The focus is the frame near the cursor or its closest focusable ancestor. The climb ends at a
// modal frame, which is not itself considered, so focus does not escape a dialog. With nothing
// found the focus is cleared.
void FollowFocus() {
    uint32_t element = 0;
    Frame* hit = FrameFindNearest(s_point, FRAME_PAD_FOCUS_RADIUS, FRAME_MOUSE_HOVER, &element);
    HFrame focus = 0;
    if (hit && (hit->gamepadFlags & FRAME_GAMEPAD_FOCUSABLE)) {
        focus = hit->msg.m_id;
    } else if (hit && !(hit->styles & FRAME_STYLE_MODAL)) {
        for (Frame* up = hit->relation.GetParent(); up && !(up->styles & FRAME_STYLE_MODAL);
             up = up->relation.GetParent()) {
            if (up->gamepadFlags & FRAME_GAMEPAD_FOCUSABLE) {
                focus = up->msg.m_id;
                break;
            }
        }
    }
    SetFocus(focus);
}

// The leaves of the scope's visible subtree that take flicks; true when the frame or one of its
// descendants was taken.
bool Collect(Frame* frame, HFrame hover, TArray<HFrame>* ids, TArray<FramePadCandidate>* candidates) {
    bool any = false;
    for (FrameRelation* node = frame->relation.m_childList.Head(); node;
         node = frame->relation.m_childList.Next(node)) {
        Frame* child = node->m_frame;
        // The recursive call stands first on purpose: with any in front, the short circuit would
        // skip the remaining siblings after the first hit.
        if (child && !child->state.Test(HIDDEN_BITS))
            any = Collect(child, hover, ids, candidates) || any;
    }
    const HFrame id = frame->msg.m_id;
    // A frame is taken only if nothing below it was, and the hovered frame is left out so that a
    // flick leads away from it.
    if (any || id == hover || !(frame->mouseFlags & CLICKABLE) ||
        !(frame->gamepadFlags & FRAME_GAMEPAD_FLICK_TARGET))
        return any;
    const Rect r = FrameInputRect(frame);
    // A frame whose centre is clipped away, such as one scrolled out of a list, is no target.
    // Returning false still lets its parent be taken.
    if (!Inside(FrameInputClipRect(frame), Centre(r)))
        return false;
    // Both arrays grow together, as the index chosen among the candidates is used to look up the
    // id.
    ids->Add(id);
    candidates->Add({r, MarginOf(id), (frame->gamepadFlags & FRAME_GAMEPAD_FLICK_QUERY) != 0});
    return true;
}

// Starts at the hovered frame's parent and takes the nearest activated or scope frame. A modal
// frame is still tested before it ends the climb. Without such an ancestor, the activated frame
// drawn topmost under the cursor is used, or 0 if there is none.
HFrame FindScope(HFrame hover) {
    if (Live(hover)) {
        for (Frame* up = Frame::FromId(hover)->relation.GetParent(); up; up = up->relation.GetParent()) {
            if (IsActivated(up->msg.m_id) || (up->gamepadFlags & FRAME_GAMEPAD_SCOPE))
                return up->msg.m_id;
            if (up->styles & FRAME_STYLE_MODAL)
                break;
        }
    }
    HFrame scope = 0;
    uint32_t top = 0;
    for (HFrame id : s_activated) {
        if (!Live(id))
            continue;
        const Frame* frame = Frame::FromId(id);
        const uint32_t order = FrameDrawOrderIndex(frame);
        if (order > top && FrameGamepadInModalScope(frame) && Inside(FrameInputRect(frame), s_point)) {
            top = order;
            scope = id;
        }
    }
    return scope;
}

// True when the flick was dealt with: a frame took it, or a scope was there to look in.
bool Flick(uint32_t flickDir) {
    constexpr uint32_t FLICK_DIR_COUNT = FRAME_FLICK_DIRS;
    ASSERT(flickDir < FLICK_DIR_COUNT);
    const uint32_t dir = flickDir;
    // Indexed by the flick direction, with y pointing up.
    static const Vec2 DIRECTIONS[FRAME_FLICK_DIRS] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    const HFrame hover = Hover();
    // The hovered frame gets the first chance, so a control can use the flick for itself. A
    // nonzero answer ends the matter.
    if (Live(hover) && (Frame::FromId(hover)->gamepadFlags & FRAME_GAMEPAD_FLICK_QUERY)) {
        Frame* frame = Frame::FromId(hover);
        const Vec2 c = ToClient(frame, s_point);
        FrameGamepadFlickMsg msg = {c.x, c.y, DIRECTIONS[dir].x, DIRECTIONS[dir].y};
        uint32_t handled = 0;
        FrameSendInternal(frame, FRAME_MSG_GAMEPAD_FLICK, &msg, &handled);
        if (handled)
            return true;
    }
    // Checked again because the message above may have destroyed the frame.
    const HFrame scope = FindScope(Live(hover) ? hover : 0);
    if (!scope)
        return false;
    const Rect cursor = CursorRect(s_point);
    // Distances start at the hovered frame's edges if it is a flick target itself; otherwise at
    // the cursor, since a large background would leave no neighbours outside it.
    Rect reference = cursor;
    if (Live(hover)) {
        const Frame* frame = Frame::FromId(hover);
        if ((frame->mouseFlags & CLICKABLE) && (frame->gamepadFlags & FRAME_GAMEPAD_FLICK_TARGET))
            reference = FrameInputRect(frame);
    }
    TArray<HFrame> ids;
    TArray<FramePadCandidate> candidates;
    Frame* scopeFrame = Frame::FromId(scope);
    // Nothing inside a hidden scope is visible in its tree.
    for (FrameRelation* node = FrameIsVisible(scope) ? scopeFrame->relation.m_childList.Head() : nullptr;
         node; node = scopeFrame->relation.m_childList.Next(node)) {
        if (node->m_frame && !node->m_frame->state.Test(HIDDEN_BITS))
            Collect(node->m_frame, hover, &ids, &candidates);
    }
    const int32_t best =
        FramePadChooseFlickTarget(dir, reference, cursor, candidates.Ptr(), candidates.Count());
    if (best >= 0)
        PlaceOnto(ids[uint32_t(best)]);
    return true;
}

uint32_t CursorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

void DestroyCursorFrame() {
    // Cleared before the destruction so that FramePadNavTeardown does not recognise the frame and
    // stop navigation, which would break a change of art while it runs.
    const HFrame id = s_cursorFrame;
    s_cursorFrame = 0;
    s_cursorImage = 0;
    if (Live(id))
        FrameDestroy(id);
    if (s_artTexture)
        GrTextureClose(s_artTexture);
    s_artTexture = nullptr;
}

}  // namespace FrPadNavDetail

bool FramePadNavRunning() {
    return FrPadNavDetail::s_navActive;
}

void FramePadNavModeChanged(bool on) {
    using namespace FrPadNavDetail;
    s_padModeOn = on;
    // Switching the mode off while navigation is stopped leaves s_padWanted as it was.
    if (on || s_navActive)
        s_padWanted = on;
    Refresh();
}

void FramePadNavWant() {
    FrPadNavDetail::s_padWanted = true;
    FrPadNavDetail::Refresh();
}

// Navigation then stays off until FramePadNavWant, a switch to pad mode or an activation wants it
// again.
void FramePadNavMouseActivity() {
    FrPadNavDetail::s_padWanted = false;
    FrPadNavDetail::Refresh();
}

// Axis 0 is the left stick and 1 the right. The values are only stored; FramePadNavUpdate acts on
// them. False means the input was not taken.
bool FramePadNavAxis(uint32_t axis, float x, float y) {
    using namespace FrPadNavDetail;
    if (!s_navActive || axis > 1)
        return false;
    (axis == 0 ? s_left : s_right) = {x, y};
    return true;
}

void FramePadNavPress() {
    using namespace FrPadNavDetail;
    // A repeated press during a held click would otherwise count toward a double click.
    if (s_clickHeld)
        return;
    const bool doubleClick = s_click.Press(OsGetTickMs());
    // Set before the press is sent, so a handler that moves the cursor through SetPoint gets its
    // position sent again after the release.
    s_clickHeld = true;
    const Vec2 at = ScreenFraction(s_point);
    FrameMouseGamepadPress(at.x, at.y, doubleClick);
}

bool FramePadNavClickHeld() {
    return FrPadNavDetail::s_clickHeld;
}

void FramePadNavRelease() {
    using namespace FrPadNavDetail;
    s_clickHeld = false;
    const Vec2 at = ScreenFraction(s_point);
    FrameMouseGamepadRelease(at.x, at.y);
    // The frames under the cursor are worked out afresh now that the button no longer holds the
    // mouse.
    if (s_resyncAfterClick) {
        s_resyncAfterClick = false;
        s_resync = true;
    }
}

// Treats a direction button like a flick, but only with an activated frame. True means the input
// was taken, even if there was nowhere to go.
bool FramePadNavDirection(uint32_t flickDir) {
    using namespace FrPadNavDetail;
    if (!s_navActive || !s_activated.Count())
        return false;
    Flick(flickDir);
    return true;
}

// One step per render: flick, snap, movement, scroll, then focus. The flick comes first because it
// replaces the movement of this update. Messages sent on the way can stop navigation, which is why
// s_navActive is tested repeatedly.
void FramePadNavUpdate(uint32_t dtMs) {
    using namespace FrPadNavDetail;
    if (!s_navActive)
        return;
    if (s_flick.Update(float(dtMs) / 1000.0f, s_left, Hover()) && Flick(s_flick.Direction()))
        return;
    if (!s_navActive)
        return;
    if (s_flick.SnapPending()) {
        // Cleared whether or not the snap succeeds, so one push gives at most one try.
        s_flick.ClearSnap();
        if (Snap(Hover(), false))
            return;
    }
    Vec2 direction;
    const float target = FramePadStickSpeed(s_left, &direction);
    if (target <= 0) {
        s_curSpeed = 0;
    } else {
        // The move sent below already carries the current position.
        s_resync = false;
        s_curSpeed = FramePadNextSpeed(s_curSpeed, target, dtMs);
        const Vec2 screen = FrameScreenUnits();
        // The speed is in UI units per millisecond: 0.5 over 16 ms moves the cursor 8 units.
        const float step = s_curSpeed * float(dtMs);
        s_point = {std::clamp(s_point.x + direction.x * step, 0.0f, screen.x),
                   std::clamp(s_point.y + direction.y * step, 0.0f, screen.y)};
        PlaceCursorFrame();
        const Vec2 at = ScreenFraction(s_point);
        FrameMouseGamepadMove(at.x, at.y);
    }
    if (s_resync) {
        s_resync = false;
        const Vec2 at = ScreenFraction(s_point);
        FrameMouseGamepadMove(at.x, at.y);
    }
    if (s_right.x != 0 || s_right.y != 0) {
        const float k = FramePadScrollFactor(dtMs);
        FrameMouseGamepadScroll(s_right.x * k, s_right.y * k);
    }
    // Comes last so that the focus follows the cursor's position after this step.
    if (s_navActive)
        FollowFocus();
}

void FramePadNavCursorArt(HGrTexture texture) {
    using namespace FrPadNavDetail;
    s_cursorArt = texture;
    if (Live(s_cursorImage))
        FrameShow(s_cursorImage, texture != nullptr);
}

HGrTexture FramePadNavGetCursorArt() {
    return FrPadNavDetail::s_cursorArt;
}

float FramePadNavRadius() {
    return FrPadNavDetail::s_padRadius;
}

void FramePadNavSetFocus(HFrame frameId) {
    FrPadNavDetail::SetFocus(frameId);
}

void FramePadNavStateChange(Frame* frame, uint32_t newState, uint32_t changed) {
    using namespace FrPadNavDetail;
    if (!s_navActive)
        return;
    // A frame that appears or disappears can change what lies under a resting cursor.
    if (changed & HIDDEN_BITS)
        s_resync = true;
    // Continues only when the laid-out bit has just been switched on.
    if ((changed & newState & FRAME_STATE_LAID_OUT) == 0)
        return;
    const HFrame id = frame->msg.m_id;
    // A waiting placement takes precedence; without one, the cursor returns to the focused frame
    // after its new layout.
    if (s_padTarget ? id == s_padTarget : id == s_padFocus)
        PlaceOnto(id);
}

// Removes each reference to a dying frame from this module's state, so that ids kept here do not
// outlive their frames.
void FramePadNavTeardown(Frame* frame) {
    using namespace FrPadNavDetail;
    const HFrame id = frame->msg.m_id;
    if (id == s_cursorImage)
        s_cursorImage = 0;
    if (id == s_padTarget)
        s_padTarget = 0;
    if (id == s_padFocus)
        SetFocus(0);
    // Runs backward, so a deletion does not shift entries still to be visited.
    for (uint32_t i = s_margins.Count(); i-- > 0;) {
        if (s_margins[i].frame == id)
            s_margins.DeleteOrdered(i);
    }
    if (id == s_cursorFrame) {
        s_cursorFrame = 0;
        s_cursorImage = 0;
        // Without a cursor frame navigation cannot run, so this stops it.
        Refresh();
    }
    FrameGamepadDeactivate(id);
}

// Sets the state back directly instead of through Stop, so no broadcast is sent and the mouse mode
// is not touched. The tuning is reset separately by FramePadResetTuning.
void FramePadNavReset() {
    using namespace FrPadNavDetail;
    DestroyCursorFrame();
    s_activated.Destroy();
    s_pendingFocus.Destroy();
    s_margins.Destroy();
    s_artSize = s_cursorHot = s_left = s_right = s_point = {0, 0};
    s_overlaySize = 0;
    s_padRadius = 1.0f;
    s_curSpeed = 0;
    s_navActive = false;
    s_padWanted = true;
    s_padModeOn = false;
    s_navToggle = false;
    s_padFocus = s_padTarget = 0;
    s_clickHeld = false;
    s_click = CFramePadClick();
    s_resync = s_resyncAfterClick = false;
    s_flick = CFramePadFlick();
    s_cursorArt = nullptr;
}

void FrameGamepadConfigure(const char16_t* artFile, float width, float height, float hotX, float hotY,
                           float overlaySize) {
    using namespace FrPadNavDetail;
    if (!FrameGamepadIsEnabled())
        return;
    ASSERT(overlaySize > 0);
    // Each call builds the cursor anew; a null artFile leaves none, and the final Refresh then
    // stops navigation.
    DestroyCursorFrame();
    s_cursorHot = {0, 0};
    if (artFile) {
        s_overlaySize = overlaySize;
        s_padRadius = std::min(width, height) / 2.0f;
        s_artSize = {width, height};
        // hotY counts from the top while rects count upward. With a height of 32 and a hotY of 4
        // the offset is -28, so the picture reaches 28 below the point and 4 above it.
        s_cursorHot = {-hotX, -(height - hotY)};
        // What the cursor frame draws; a missing file draws the core's placeholder.
        s_artTexture = GrTextureCreateFromFile(artFile, GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIP_LEVELS);
        s_cursorFrame =
            FrameCreate(0, FRAME_STYLE_OVERLAY | FRAME_STYLE_HIDDEN, 0, CursorProc, nullptr, nullptr);
        if (Live(s_cursorFrame)) {
            FrameSetSiblingLayer(s_cursorFrame, FRAME_PAD_CURSOR_LAYER);
            // Shows the mouse cursor art that frames chose, hidden while the default shows.
            s_cursorImage = FrameCreate(s_cursorFrame, s_cursorArt ? 0u : uint32_t(FRAME_STYLE_HIDDEN),
                                        IMAGE_CHILD_CODE, CursorProc, nullptr, nullptr);
            const HFrame overlayId = Live(s_cursorImage) ? s_cursorImage : 0;
            ASSERT(overlayId);
            // The cursor lies over everything: clicks at it go to what it points at.
            FrameSetMouseFlags(s_cursorFrame, 0, 0xFFFFFFFFu);
            FrameSetMouseFlags(overlayId, 0, 0xFFFFFFFFu);
            // The new frame is created hidden, and Refresh sees no change while navigation runs,
            // so it must be shown here.
            if (s_navActive)
                FrameShow(s_cursorFrame, true);
            PlaceCursorFrame();
        }
    }
    Refresh();
}

// A second activation of the same frame adds no entry, so a single deactivation ends it. It also
// brings navigation back after mouse activity.
void FrameGamepadActivate(HFrame frameId) {
    using namespace FrPadNavDetail;
    if (!FrameGamepadIsEnabled())
        return;
    ASSERT(Live(frameId));
    s_padWanted = true;
    if (!IsActivated(frameId)) {
        s_activated.Add(frameId);
        s_pendingFocus.Add(frameId);
    }
    Refresh();
    // Needed when navigation was already running; if Refresh has just started it, the list is
    // empty and this does nothing.
    if (s_navActive)
        ApplyPendingFocus();
}

// Ids that are not activated are ignored, which lets FramePadNavTeardown call this for any frame.
// Removing the last one stops navigation unless the toggle keeps it on.
void FrameGamepadDeactivate(HFrame frameId) {
    using namespace FrPadNavDetail;
    const uint32_t index = IndexOf(s_activated, frameId);
    if (index == uint32_t(-1))
        return;
    const uint32_t s_cursorUserCount = s_activated.Count();
    ASSERT(s_cursorUserCount > 0);
    s_activated.DeleteOrdered(index);
    const uint32_t pending = IndexOf(s_pendingFocus, frameId);
    if (pending != uint32_t(-1))
        s_pendingFocus.DeleteOrdered(pending);
    Refresh();
}

void FrameGamepadToggle() {
    if (!FrameGamepadIsEnabled())
        return;
    FrPadNavDetail::s_navToggle = !FrPadNavDetail::s_navToggle;
    FrPadNavDetail::Refresh();
}

// Takes UI units and is ignored while navigation is stopped.
void FrameGamepadSetPoint(float x, float y) {
    if (FrPadNavDetail::s_navActive)
        FrPadNavDetail::SetPoint({x, y});
}

void FrameGamepadSetFrameValue(HFrame frameId, float margin) {
    using namespace FrPadNavDetail;
    if (!FrameGamepadIsEnabled())
        return;
    ASSERT(Live(frameId));
    // Updates an existing entry, as MarginOf returns the first match and a second one would have
    // no effect.
    for (Margin& m : s_margins) {
        if (m.frame == frameId) {
            m.margin = margin;
            return;
        }
    }
    s_margins.Add({frameId, margin});
}

bool FrameGamepadIsNavigating() {
    return FrPadNavDetail::s_navActive;
}

HFrame FrameGamepadGetFocus() {
    return FrPadNavDetail::s_padFocus;
}

HFrame FrameGamepadGetCursorFrame() {
    return FrPadNavDetail::s_cursorFrame;
}

// The picture the cursor frame draws, not the mouse cursor art that FramePadNavGetCursorArt
// returns.
HGrTexture FrameGamepadGetCursorTexture() {
    return FrPadNavDetail::s_artTexture;
}

void FrameGamepadGetPoint(float* x, float* y) {
    *x = FrPadNavDetail::s_point.x;
    *y = FrPadNavDetail::s_point.y;
}
