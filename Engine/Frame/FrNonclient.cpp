// The non-client part: presses, moves and releases over a frame's caption, borders, corners and
// element buttons become moving, resizing, closing, toggling and notifications.
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrInt.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace FrNonclientDetail {

// Squared so that Delta needs no root. A motion of exactly (4, 0) gives 16 and does not start a
// drag yet; (3, 3) gives 18 and does.
constexpr float DRAG_THRESHOLD_SQ = 16.0f;
constexpr float MIN_SIDE = 10.0f;
// The standard cursors of the elements 0 to 18.
constexpr uint32_t ELEMENT_CURSOR[] = {0, 0, 0, 0, 5, 4, 5, 4, 3, 2, 3, 2, 0, 0, 0, 0, 0, 0, 0};

// The pointer is kept, not the table's contents, so the table must outlive its use here. While it
// is null, presses and moves are ignored.
const FrameRectParts* s_rect;
Frame* s_focus;
// The element held down since the press, 0 when none; s_track is the one reported as under the
// pointer.
uint32_t s_click;
uint32_t s_track;
bool s_dragging;
// In fractions of the screen from 0 to 1, whereas the start position and size below are in the
// units of s_rect.
Vec2 s_press;
Vec2 s_startPos;
Vec2 s_startSize;

// Relies on the sizing elements having consecutive ids.
bool IsSizing(uint32_t e) {
    return e >= FRAME_NC_TOP_LEFT && e <= FRAME_NC_LEFT;
}
bool IsClick(uint32_t e) {
    return e >= FRAME_NC_CLICK_FIRST && e <= FRAME_NC_CLICK_LAST;
}
bool OneOf(uint32_t e, uint32_t a, uint32_t b, uint32_t c) {
    return e == a || e == b || e == c;
}

void SetCursor(uint32_t element) {
    FrameCursorChooseStandard(element < std::size(ELEMENT_CURSOR) ? ELEMENT_CURSOR[element] : 0);
}

// Sends a message only when something changed, with a bit for each old and new element below 32.
// Click 0 to 5 and track 3 to 5 give bits 0, 3 and 5, which is 41.
void SetElements(Frame* frame, uint32_t flags, uint32_t click, uint32_t track) {
    if (click == s_click && track == s_track)
        return;
    uint32_t changed = 0;
    for (const auto& [was, now] : {std::pair{s_click, click}, std::pair{s_track, track}}) {
        if (was != now)
            changed |= (was < 32 ? 1u << was : 0) | (now < 32 ? 1u << now : 0);
    }
    // Stored before the message, so a handler asking FrameNonclientGetElements sees the new
    // values.
    s_click = click;
    s_track = track;
    FrameNcElementsMsg msg = {flags, changed, click, track};
    FrameSendInternal(frame, FRAME_MSG_NC_ELEMENTS, &msg, nullptr);
}

void SetStateBit(Frame* frame, uint32_t bit, bool on) {
    frame->state.Change(frame, on ? bit : 0u, on ? 0u : bit, 0);
}

// The motion since the press in UI units, y up; false until it first passes 4 units.
bool Delta(Frame* frame, const FrameNcEvent& evt, uint32_t bit, uint32_t beginMsg, Vec2* delta) {
    const Vec2 screen = FrameScreenUnits();
    // Clamped like the press point, so moving beyond the screen edge adds no motion.
    const float x = std::clamp(evt.x, 0.0f, 1.0f);
    const float y = std::clamp(evt.y, 0.0f, 1.0f);
    *delta = {(x - s_press.x) * screen.x, (y - s_press.y) * screen.y};
    if (!s_dragging) {
        if (delta->x * delta->x + delta->y * delta->y <= DRAG_THRESHOLD_SQ)
            return false;
        // From here on each move counts, even one back within the threshold. The flag is set
        // before the begin message so that message goes out once per drag.
        s_dragging = true;
        const HFrame id = frame->msg.m_id;
        SetStateBit(frame, bit, true);
        FrameSendInternal(frame, beginMsg, nullptr, nullptr);
        // False also tells the callers that the frame is gone and must not be touched.
        if (!Validate(id))
            return false;
    }
    return true;
}

void Resize(Frame* frame, const FrameNcEvent& evt) {
    Vec2 d;
    if (!Delta(frame, evt, FRAME_STATE_NC_SIZING, FRAME_MSG_NC_SIZE_BEGIN, &d))
        return;
    const uint32_t e = s_click;
    float width = s_startSize.x;
    float height = s_startSize.y;
    // Size is worked out from the start of the drag, not the last move, so errors do not add up.
    // Dragging the left edge by -20 turns a width of 100 into 120.
    if (OneOf(e, FRAME_NC_TOP_LEFT, FRAME_NC_BOTTOM_LEFT, FRAME_NC_LEFT))
        width = std::max(s_startSize.x - d.x, MIN_SIDE);
    else if (OneOf(e, FRAME_NC_TOP_RIGHT, FRAME_NC_BOTTOM_RIGHT, FRAME_NC_RIGHT))
        width = std::max(s_startSize.x + d.x, MIN_SIDE);
    if (OneOf(e, FRAME_NC_BOTTOM_RIGHT, FRAME_NC_BOTTOM_LEFT, FRAME_NC_BOTTOM))
        height = std::max(s_startSize.y - d.y, MIN_SIDE);
    else if (OneOf(e, FRAME_NC_TOP_LEFT, FRAME_NC_TOP_RIGHT, FRAME_NC_TOP))
        height = std::max(s_startSize.y + d.y, MIN_SIDE);
    const Vec2 minSize = s_rect->minSize(frame);
    const Vec2 maxSize = s_rect->maxSize(frame);
    // A limit of 0 means none. The maximum is applied last and wins over the minimum and MIN_SIDE.
    if (minSize.x != 0)
        width = std::max(width, minSize.x);
    if (minSize.y != 0)
        height = std::max(height, minSize.y);
    if (maxSize.x != 0)
        width = std::min(width, maxSize.x);
    if (maxSize.y != 0)
        height = std::min(height, maxSize.y);
    // The position follows the limited size, not the motion, so the opposite edge stays put. At
    // width 100, dragging the left edge by 95 stops at width 10 and shifts x by 90, not 95.
    Vec2 pos = s_startPos;
    if (OneOf(e, FRAME_NC_TOP_LEFT, FRAME_NC_BOTTOM_LEFT, FRAME_NC_LEFT))
        pos.x = s_startPos.x - (width - s_startSize.x);
    if (OneOf(e, FRAME_NC_TOP_LEFT, FRAME_NC_TOP_RIGHT, FRAME_NC_TOP))
        pos.y = s_startPos.y - (height - s_startSize.y);
    s_rect->setPosFromParentTop(frame, pos);
    s_rect->setSize(frame, {width, height});
}

void MoveCaption(Frame* frame, const FrameNcEvent& evt) {
    Vec2 d;
    // The motion is y up while the position is measured down from the parent's top, hence the
    // minus.
    if (Delta(frame, evt, FRAME_STATE_NC_MOVING, FRAME_MSG_NC_MOVE_BEGIN, &d))
        s_rect->setPosFromParentTop(frame, {s_startPos.x + d.x, s_startPos.y - d.y});
}

}  // namespace FrNonclientDetail

void FrameSetRectParts(const FrameRectParts* parts) {
    FrNonclientDetail::s_rect = parts;
}

// Sends no message; the press point and start values need no reset, as a press writes them before
// a drag uses them.
void FrameNonclientReset() {
    using namespace FrNonclientDetail;
    s_focus = nullptr;
    s_click = s_track = 0;
    s_dragging = false;
}

void FrameNonclientEnter(Frame* frame) {
    FrNonclientDetail::s_focus = frame;
}

void FrameNonclientLeave(Frame* frame) {
    using namespace FrNonclientDetail;
    if (s_focus != frame)
        return;
    // A frame being torn down gets no message, so the elements are cleared again below for that
    // case.
    if (!frame->tornDown)
        SetElements(frame, 0, 0, 0);
    s_click = s_track = 0;
    s_focus = nullptr;
}

void FrameNonclientGetElements(const Frame* frame, uint32_t* click, uint32_t* track) {
    using namespace FrNonclientDetail;
    ASSERT(click && "clickElement");
    ASSERT(track && "trackElement");
    // The elements are shared by all frames and belong to the focused one; others read 0.
    const bool mine = frame == s_focus;
    *click = mine ? s_click : 0;
    *track = mine ? s_track : 0;
}

void FrameNonclientPress(Frame* frame, const FrameNcEvent& evt, uint32_t element) {
    using namespace FrNonclientDetail;
    if (evt.buttons != 1 || !s_rect)
        return;
    s_press = {std::clamp(evt.x, 0.0f, 1.0f), std::clamp(evt.y, 0.0f, 1.0f)};
    s_dragging = false;
    if (IsSizing(element)) {
        s_startPos = s_rect->getPosFromParentTop(frame);
        s_startSize = s_rect->getSize(frame);
        // For a drag of the top or bottom edge alone, such a frame starts from width 0 instead of
        // its measured one, and Resize passes that on unless a minimum raises it. The side edges
        // treat height likewise.
        if ((element == FRAME_NC_TOP || element == FRAME_NC_BOTTOM) && s_rect->leftEqualsRight(frame))
            s_startSize.x = 0;
        if ((element == FRAME_NC_RIGHT || element == FRAME_NC_LEFT) && s_rect->bottomEqualsTop(frame))
            s_startSize.y = 0;
    } else if (element == FRAME_NC_CAPTION) {
        s_startPos = s_rect->getPosFromParentTop(frame);
    } else if (element != FRAME_NC_CLOSE && element != FRAME_NC_TOGGLE && !IsClick(element)) {
        return;
    }
    SetCursor(element);
    SetElements(frame, evt.flags, element, element);
}

void FrameNonclientMove(Frame* frame, const FrameNcEvent& evt, uint32_t element) {
    using namespace FrNonclientDetail;
    if (!s_rect)
        return;
    // Resize and MoveCaption may send a begin message whose handler destroys the frame.
    const HFrame id = frame->msg.m_id;
    if (IsSizing(s_click)) {
        Resize(frame, evt);
    } else if (!IsClick(element) && s_click != FRAME_NC_CLOSE) {
        if (s_click == FRAME_NC_CAPTION)
            MoveCaption(frame, evt);
        else
            SetCursor(element);
    }
    if (!Validate(id))
        return;
    // During a resize or caption drag the pressed element stays tracked, whatever the pointer
    // passes over.
    const uint32_t track = IsSizing(s_click) || s_click == FRAME_NC_CAPTION ? s_click : element;
    SetElements(frame, evt.flags, s_click, track);
}

void FrameNonclientRelease(Frame* frame, const FrameNcEvent& evt, uint32_t element) {
    using namespace FrNonclientDetail;
    const HFrame id = frame->msg.m_id;
    const uint32_t click = s_click;
    if (IsSizing(click)) {
        // The end message is sent only if the threshold was passed, so it pairs with a begin
        // message.
        if (s_dragging) {
            SetStateBit(frame, FRAME_STATE_NC_SIZING, false);
            FrameSendInternal(frame, FRAME_MSG_NC_SIZE_END, nullptr, nullptr);
        }
    } else if (IsClick(element)) {
        FrameSendInternal(frame, FRAME_MSG_NC_MOVE_END, nullptr, nullptr);
    } else if (click == FRAME_NC_CLOSE) {
        if (element == FRAME_NC_CLOSE) {
            // Cleared before asking to close, because the frame may be destroyed in the call. If
            // the close is refused, the focus is given back below.
            s_click = s_track = 0;
            if (s_focus == frame)
                s_focus = nullptr;
            FrameCanClose(frame);
            if (!Validate(id))
                return;
            s_focus = frame;
        }
    } else if (click == FRAME_NC_CAPTION && s_dragging) {
        SetStateBit(frame, FRAME_STATE_NC_MOVING, false);
        FrameSendInternal(frame, FRAME_MSG_NC_MOVE_END, nullptr, nullptr);
    } else if (click == FRAME_NC_TOGGLE && s_rect) {
        // XOR flips the one bit and keeps the other flags; the message reports the new state, 1
        // when toggled.
        const uint32_t flags = s_rect->getPlacementFlags(frame) ^ FRAME_PLACEMENT_TOGGLED;
        s_rect->setPlacementFlags(frame, flags);
        FrameNcToggleMsg msg = {id, (flags & FRAME_PLACEMENT_TOGGLED) ? 1u : 0u};
        FrameSendInternal(frame, FRAME_MSG_NC_TOGGLE, &msg, nullptr);
    }
    s_dragging = false;
    if (!Validate(id))
        return;
    SetCursor(element);
    SetElements(frame, evt.flags, 0, element);
}
