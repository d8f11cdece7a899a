// The mouse part: hit testing under the pointer, the hover frame, button capture, wheel and
// relative motion, ephemeral frames and the mouse modes.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Memory.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrInt.h"

#include <algorithm>
#include <cmath>

namespace FrMouseDetail {

constexpr uint32_t PAD_MOUSE_QUIET_MS = 1000;
// Relative motion events carry this value in the message's button field, while touch motion sends
// 0 there.
constexpr uint32_t RELATIVE_BUTTON_WORD = 5;
// Asks for a repeat of the last move at the next FrameMouseUpdate; any move clears it.
constexpr uint32_t FLAG_REHIT = 0x1;
// Stops moves from hit testing in mouse mode only. Touch and gamepad moves ignore it.
constexpr uint32_t FLAG_HOVER_SUSPENDED = 0x2;
constexpr uint32_t FLAG_CURSOR_HIDDEN = 0x4;
// A change of any of these bits, in either direction, can alter which frame lies under the
// pointer, so StateHook asks for a new hit test.
constexpr uint32_t HIDDEN_BITS = FRAME_STATE_HIDDEN | FRAME_STATE_CLIPPED_OUT | FRAME_STATE_TRANSPARENT;

struct FrameMouseEvent {
    uint32_t button;
    uint32_t flags;
    float x;
    float y;
    uint32_t buttonState;
    uint32_t modifiers;
};

struct Capture {
    uint32_t button;
    HFrame frame;
    // Unique per press, so a walk over a copied list can tell this capture from a later one by the
    // same frame and button.
    uint32_t serial;
};

const FrameInputGeometry* s_geometry;
const FrameMouseSinks* s_sinks;
// The frame handles kept here can outlive their frames, so they go through Live before being
// turned into a Frame pointer.
HFrame s_focus;
HFrame s_nonclientFocus;
// The newest ephemeral frame. Its ephemeral ancestors stay open beneath it and take this place
// again at teardown.
HFrame s_ephemeral;
TArray<Capture> s_captureList;
// One bit per held button, for buttons 0 to 2 only; higher ones are passed on as keys and never
// set a bit here.
uint32_t s_buttons;
uint32_t s_mouseMode;
// Written by Move, even during a drag. Wheel events, forced releases and repeated hit tests have
// no usable position of their own and take it from here.
FrameMouseEvent s_lastEvent;
uint32_t s_mouseFlags;
uint32_t s_lastMouseTime;
uint32_t s_serial;
bool s_loggedRelative;

bool Live(HFrame id) {
    return id && Validate(id);
}

HFrame IdOf(const Frame* frame) {
    return frame ? frame->msg.m_id : 0;
}

// Buttons 0, 1 and 2 give 1, 2 and 4. The same bit serves in s_buttons, in a frame's buttonState
// and as the hit test mask of a press or release.
uint32_t ButtonMask(uint32_t button) {
    return 1u << button;
}

uint32_t ModeBits() {
    if (s_mouseMode == FRAME_MOUSE_MODE_GAMEPAD)
        return FRAME_MOUSE_EVENT_GAMEPAD;
    if (s_mouseMode == FRAME_MOUSE_MODE_TOUCH)
        return FRAME_MOUSE_EVENT_TOUCH;
    return 0;
}

// Event positions are fractions of the screen: with screen units of 1024 by 768, (0.5, 0.25)
// becomes (512, 192). Relative motion is scaled the same way.
Vec2 ToUnits(float x, float y) {
    const Vec2 screen = FrameScreenUnits();
    return {x * screen.x, y * screen.y};
}

Frame* HitTest(const FrameMouseEvent& evt, uint32_t mask, uint32_t* element) {
    *element = 0;
    // A NaN or infinite position hits nothing. The element is already zeroed, so callers may read
    // it on this path too.
    if (!std::isfinite(evt.x) || !std::isfinite(evt.y))
        return nullptr;
    const Vec2 point = ToUnits(evt.x, evt.y);
    // The gamepad pointer need not be exactly on a frame: the nearest match within the navigation
    // radius counts as hit.
    Frame* frame = s_mouseMode == FRAME_MOUSE_MODE_GAMEPAD
                       ? FrameFindNearest(point, FramePadNavRadius(), mask, element)
                       : FrameHitTest(point, mask, element);
    if (*element)
        ASSERT(frame && "underMouse");
    return frame;
}

FrameMouseMsg BuildMsg(Frame* frame, const FrameMouseEvent& evt, uint32_t primary) {
    FrameMouseMsg msg;
    msg.button = evt.button;
    msg.flags = evt.flags & 7;
    msg.primary = primary;
    // These are the buttons this frame has captured, not all held ones, so a frame doesn't see a
    // button that was pressed on another frame.
    msg.buttonState = frame->buttonState;
    msg.modifiers = evt.modifiers;
    const Vec2 point = FrameClientPoint(frame, evt.x, evt.y);
    msg.x = point.x;
    msg.y = point.y;
    return msg;
}

// The handle must be live, as the frame is used unchecked. Callers test Live first, and again
// after any call that may have destroyed the frame.
void Send(HFrame id, uint32_t msgId, const FrameMouseEvent& evt, uint32_t primary) {
    Frame* frame = Frame::FromId(id);
    FrameMouseMsg msg = BuildMsg(frame, evt, primary);
    FrameSendInternal(frame, msgId, &msg, nullptr);
}

FrameNcEvent NcEvent(const FrameMouseEvent& evt) {
    return {evt.x, evt.y, evt.flags, evt.buttonState};
}

void NonclientEnterLeave(HFrame hit) {
    if (hit == s_nonclientFocus)
        return;
    const HFrame old = s_nonclientFocus;
    // The role is given up before the leave call, so code run by that call doesn't find the old
    // frame still in it. The call may also destroy the new frame, hence the second Live test
    // below.
    s_nonclientFocus = 0;
    if (Live(old))
        FrameNonclientLeave(Frame::FromId(old));
    if (Live(hit)) {
        s_nonclientFocus = hit;
        FrameNonclientEnter(Frame::FromId(hit));
    }
}

void NonclientMove(HFrame hit, uint32_t element, const FrameMouseEvent& evt) {
    // While a button is held the non-client frame stays put and still gets moves. Once the pointer
    // is off that frame the element is passed as 0.
    if (Live(s_nonclientFocus))
        FrameNonclientMove(Frame::FromId(s_nonclientFocus), NcEvent(evt),
                           hit == s_nonclientFocus ? element : 0);
}

void NonclientButton(HFrame hit, uint32_t element, bool down, const FrameMouseEvent& evt) {
    if (!Live(s_nonclientFocus))
        return;
    Frame* frame = Frame::FromId(s_nonclientFocus);
    const uint32_t at = hit == s_nonclientFocus ? element : 0;
    if (down)
        FrameNonclientPress(frame, NcEvent(evt), at);
    else
        FrameNonclientRelease(frame, NcEvent(evt), at);
}

void SetMouseFocusBit(HFrame id, bool on) {
    Frame* frame = Frame::FromId(id);
    const uint32_t bit = FRAME_STATE_MOUSE_FOCUS;
    // The state bit changes before the message goes out, so the frame's procedure already sees its
    // new state. The message parameter is 1 or 0 itself, not a pointer to data.
    frame->state.Change(frame, on ? bit : 0u, on ? 0u : bit, 0);
    FrameSendInternal(frame, FRAME_MSG_MOUSE_FOCUS, reinterpret_cast<void*>(uintptr_t(on ? 1 : 0)), nullptr);
}

// The old frame is cleared first, so a hover change made inside its message stands.
void ChangeHover(HFrame next) {
    ASSERT(s_focus != next && "currFocus[0] != nextFocus");
    const HFrame old = s_focus;
    s_focus = 0;
    if (Live(old))
        SetMouseFocusBit(old, false);
    // Say hover goes from A to B and A's procedure sets it to C. The nested call stores C in
    // s_focus, so this test fails, B is dropped and the broadcast below reports C as the new
    // frame.
    if (next && !s_focus && Live(next)) {
        s_focus = next;
        SetMouseFocusBit(next, true);
    }
    FrameCursorHoverChanged(Live(s_focus) ? s_focus : 0);
    FrameMouseFocusChange change = {Live(s_focus) ? s_focus : 0, Live(old) ? old : 0};
    FrameBroadcastInternal(FRAME_MSG_MOUSE_FOCUS_CHANGED, &change, nullptr);
}

// The hover and non-client frames follow the hit frame; a frame disabled in its tree is none.
void FollowHit(HFrame* hit, uint32_t* element) {
    if (*hit && !FrameIsEnabledInTree(*hit)) {
        *hit = 0;
        *element = 0;
    }
    // The leave and enter calls can destroy the hit frame, so the handle is tested again before it
    // is used for hover.
    NonclientEnterLeave(*hit);
    if (*hit && !Live(*hit)) {
        *hit = 0;
        *element = 0;
    }
    // Only element 1 makes a frame the hover frame. With another element it can still hold the
    // non-client role, and hover becomes none.
    const HFrame hover = *element == 1 ? *hit : 0;
    if (hover != s_focus)
        ChangeHover(hover);
}

bool StillCaptured(uint32_t serial) {
    for (const Capture& node : s_captureList) {
        if (node.serial == serial)
            return true;
    }
    return false;
}

// Every frame capturing a held button is visited once, whatever the procedures change meanwhile.
template <class Visit>
void ForEachCapturerOnce(uint32_t held, Visit visit) {
    ASSERT(held && "evt.buttonState");
    // Procedures may add or free captures during the walk, so it runs over a copy. Captures added
    // meanwhile are not visited, and freed ones are skipped by their serial.
    TArray<Capture> nodes(s_captureList);
    TArray<HFrame> served;
    for (const Capture& node : nodes) {
        if (!(held & ButtonMask(node.button)) || !StillCaptured(node.serial) || !Live(node.frame))
            continue;
        bool done = false;
        // A frame holding buttons 0 and 1 has two entries in the list but gets one visit.
        for (HFrame id : served)
            done = done || id == node.frame;
        if (done)
            continue;
        served.Add(node.frame);
        visit(node.frame);
    }
}

void DeliverOnce(uint32_t msgId, const FrameMouseEvent& evt, HFrame hit) {
    ForEachCapturerOnce(evt.buttonState, [&](HFrame id) { Send(id, msgId, evt, id == hit ? 1 : 0); });
}

void DeliverDelta(const Vec2& motion, uint32_t held, uint32_t buttonWord, uint32_t modifiers) {
    ForEachCapturerOnce(held, [&](HFrame id) {
        Frame* frame = Frame::FromId(id);
        // Here x and y hold a motion in screen units, not a client position, and primary stays 0.
        FrameMouseMsg msg = {};
        msg.button = buttonWord;
        msg.flags = ModeBits();
        msg.x = motion.x;
        msg.y = motion.y;
        msg.buttonState = frame->buttonState;
        msg.modifiers = modifiers;
        FrameSendInternal(frame, FRAME_MSG_MOUSE_DELTA, &msg, nullptr);
    });
}

FrameMouseEvent BuildEvent(float x, float y, uint32_t button, uint32_t flags) {
    // Of the caller's flags only the double-click bit passes; the mode bits come from the current
    // mode. The held buttons are copied now, so a press or release must update s_buttons before
    // calling this.
    return {button, (flags & FRAME_MOUSE_EVENT_DOUBLE) | ModeBits(), x, y, s_buttons, FrameGetModifiers()};
}

void Move(float x, float y) {
    // Cleared at the start, so a request made by a procedure during this move survives until the
    // next update.
    s_mouseFlags &= ~FLAG_REHIT;
    const FrameMouseEvent evt = BuildEvent(x, y, EVT_BUTTON_NONE, 0);
    s_lastEvent = evt;
    FrameCursorMoved(x, y);
    // A running drag takes the whole move: hover, tooltip and captured frames hear nothing until
    // it ends.
    if (FrameDragRunning()) {
        FrameDragMove(NcEvent(evt));
        return;
    }
    if ((s_mouseFlags & FLAG_HOVER_SUSPENDED) && s_mouseMode == FRAME_MOUSE_MODE_MOUSE)
        return;
    uint32_t element = 0;
    HFrame hit = IdOf(HitTest(evt, FRAME_MOUSE_HOVER, &element));
    if (hit && !FrameIsEnabledInTree(hit)) {
        hit = 0;
        element = 0;
    }
    if (s_sinks && s_sinks->tooltip)
        s_sinks->tooltip(Live(hit) ? Frame::FromId(hit) : nullptr);
    // With no button held, hover follows the pointer and the hover frame gets the move. With one
    // held, hover is frozen and the capturing frames get it wherever the pointer is, primary only
    // for the frame that was hit.
    if (!s_buttons) {
        FollowHit(&hit, &element);
        if (Live(s_focus))
            Send(s_focus, FRAME_MSG_MOUSE_MOVE, evt, 1);
    } else {
        DeliverOnce(FRAME_MSG_MOUSE_MOVE, evt, hit);
    }
    NonclientMove(hit, element, evt);
}

// Frees every capture of a button; each frame hears the release, primary when it was the hit frame.
void ReleaseCaptures(uint32_t button, const FrameMouseEvent& evt, HFrame hit, bool cancel) {
    Capture node;
    // Each entry leaves the list before its frame is told, and the search starts over each time,
    // so a procedure may change the list freely.
    while (FrameTakeFirst(
        &s_captureList, [button](const Capture& c) { return c.button == button; }, &node)) {
        const HFrame id = node.frame;
        if (!Live(id))
            continue;
        Frame* frame = Frame::FromId(id);
        ASSERT((frame->buttonState & ButtonMask(button)) && "m_buttonState & (1 << evt.button)");
        // Cleared before the message is built, so the buttonState sent with the release no longer
        // has this button.
        frame->buttonState &= ~ButtonMask(button);
        Send(id, FRAME_MSG_MOUSE_UP, evt, !cancel && id == hit ? 1 : 0);
    }
}

// A press of a button already held means its release never reached us (the window lost the
// pointer with the button down, say). That hold ends first as a click nobody completed, so a held
// button stays captured by one frame and every capture keeps its frame's button bit.
void EndLostHold(uint32_t button, float x, float y) {
    s_buttons &= ~ButtonMask(button);
    const FrameMouseEvent evt = BuildEvent(x, y, button, 0);
    // Hit and element are 0 and the release is a cancelled one, so neither the non-client frame
    // nor a capturing frame can take it for a release over itself.
    NonclientButton(0, 0, false, evt);
    ReleaseCaptures(button, evt, 0, true);
}

void Press(uint32_t button, float x, float y, bool doubleClick) {
    // Buttons from 3 up act as keys: 3 maps to FRAME_KEY_MOUSE_BUTTON_4, 4 to the key after it.
    // They never capture a frame.
    if (button > 2) {
        FrameKeyDown(button + FRAME_KEY_MOUSE_BUTTON_4 - 3, false, FrameGetModifiers());
        return;
    }
    if (s_buttons & ButtonMask(button))
        EndLostHold(button, x, y);
    s_buttons |= ButtonMask(button);
    const FrameMouseEvent evt =
        BuildEvent(x, y, button, doubleClick ? uint32_t(FRAME_MOUSE_EVENT_DOUBLE) : 0u);
    // If the drag takes the press there is no hit test and no capture. The button is already
    // marked held, so its release is still handled normally.
    if (FrameDragRunning() && FrameDragButton(NcEvent(evt)))
        return;
    uint32_t element = 0;
    HFrame hit = IdOf(HitTest(evt, ButtonMask(button), &element));
    if (element)
        FrameActivatePopup(hit);
    if (Live(s_ephemeral)) {
        // A press inside the ephemeral frame or on its direct parent leaves it open; a press
        // anywhere else, or on nothing, destroys it.
        const bool kept =
            hit && Live(hit) && (FrameIsAncestorOf(s_ephemeral, hit) || hit == FrameGetParent(s_ephemeral));
        if (!kept)
            FrameDestroy(s_ephemeral);
    }
    // Activating the popup or destroying the ephemeral frame may have taken the hit frame with it.
    if (hit && !Live(hit)) {
        hit = 0;
        element = 0;
    }
    // Only the first button down may move the hover. If button 0 is held and button 1 goes down,
    // s_buttons is 3, not 2, so the second press goes to the frame that already has the hover.
    if (s_buttons == ButtonMask(button))
        FollowHit(&hit, &element);
    if (Live(s_focus)) {
        const HFrame target = s_focus;
        Frame* frame = Frame::FromId(target);
        // The capture and the button bit are set before the message. If the procedure disables or
        // destroys its own frame, LoseInput then finds the entry and gives the button back.
        s_captureList.Add({button, target, ++s_serial});
        frame->buttonState |= ButtonMask(button);
        FrameMouseMsg msg = BuildMsg(frame, evt, 1);
        FrameSendInternal(frame, FRAME_MSG_MOUSE_DOWN, &msg, nullptr);
        // The down message may have destroyed the frame, so the handle is looked up afresh for the
        // notification.
        if (Live(target))
            FrameNotifyInternal(Frame::FromId(target), FRAME_NOTIFY_MOUSE_DOWN, &msg, nullptr);
    }
    NonclientButton(hit, element, true, evt);
}

void Release(uint32_t button, float x, float y, bool cancel) {
    if (button > 2) {
        FrameKeyUp(button + FRAME_KEY_MOUSE_BUTTON_4 - 3, FrameGetModifiers());
        return;
    }
    s_buttons &= ~ButtonMask(button);
    FrameMouseEvent evt = BuildEvent(x, y, button, 0);
    // A cancelled release also ends a running drag. The captures are still freed below, but with
    // element 0 and primary 0, so no frame takes it as a completed press.
    if (cancel)
        FrameCancelDrag();
    else if (FrameDragRunning())
        FrameDragButton(NcEvent(evt));
    uint32_t element = 0;
    const HFrame hit = IdOf(HitTest(evt, ButtonMask(button), &element));
    NonclientButton(hit, cancel ? 0 : element, false, evt);
    ReleaseCaptures(button, evt, hit, cancel);
}

void ReleaseAll() {
    for (uint32_t button = 0; button < 3; ++button) {
        // The test is made afresh for each button, as the procedures run by one release may
        // already have ended another hold.
        if (s_buttons & ButtonMask(button))
            Release(button, s_lastEvent.x, s_lastEvent.y, false);
    }
}

// Whether a real mouse event counts as activity: not in gamepad mode right after pad input.
bool Activity() {
    if (s_mouseMode == FRAME_MOUSE_MODE_GAMEPAD) {
        // For the first 1000 ms after pad input the event doesn't count: the idle time isn't
        // reset, the cursor stays hidden, and a button press is dropped by the caller.
        if (FrameGamepadIdleMs() < PAD_MOUSE_QUIET_MS)
            return false;
        FramePadNavMouseActivity();
    }
    s_lastMouseTime = OsGetTickMs();
    if (s_mouseFlags & FLAG_CURSOR_HIDDEN) {
        s_mouseFlags &= ~FLAG_CURSOR_HIDDEN;
        FrameShowCursor(true);
    }
    return true;
}

// The wheel amount goes to the frame under the last move position that asks for it.
void Wheel(uint32_t mask, uint32_t msgId, float amount) {
    // Neither hover nor capture matters here: the mask picks the frame, so the wheel can reach a
    // frame other than the hover frame. A disabled frame gets nothing, and no other frame is
    // tried.
    FrameMouseEvent wheelEvt = BuildEvent(s_lastEvent.x, s_lastEvent.y, 0, 0);
    uint32_t element = 0;
    const HFrame hit = IdOf(HitTest(wheelEvt, mask, &element));
    if (hit && FrameIsEnabledInTree(hit)) {
        Frame* frame = Frame::FromId(hit);
        FrameMouseMsg msg = BuildMsg(frame, wheelEvt, 1);
        msg.wheel = amount;
        FrameSendInternal(frame, msgId, &msg, nullptr);
    }
}

bool ReadMouse(const EvtHeader* header, const void* payload, EvtMouse* evt) {
    // A shorter payload is refused, so no field is read past its end. Bytes beyond the struct are
    // ignored.
    if (header->bytes < sizeof(EvtMouse))
        return false;
    MemCopy(evt, payload, sizeof(*evt));
    return true;
}

void OnMouse(const EvtHeader* header, const void* payload) {
    EvtMouse evt;
    // Handled before the payload is read, as it needs none. The hover is dropped but captures
    // stay, so a held button still ends with its own release.
    if (header->id == EVENT_MOUSE_LEFT) {
        if (s_mouseMode == FRAME_MOUSE_MODE_MOUSE && s_focus)
            ChangeHover(0);
        return;
    }
    if (!ReadMouse(header, payload, &evt))
        return;
    if (header->id == EVENT_BUTTON_DOWN || header->id == EVENT_BUTTON_UP)
        FrameNoteInputTaken();
    switch (header->id) {
        case EVENT_MOUSE_MOVE:
            if (Activity() || s_mouseMode == FRAME_MOUSE_MODE_MOUSE)
                Move(evt.x, evt.y);
            break;
        case EVENT_BUTTON_DOWN:
            if (evt.button >= BUTTONS)
                return;
            if (!Activity())
                return;
            // Switching mode first releases whatever touch or the gamepad still holds, under the
            // old mode. The press then starts with no button left over from them.
            FrameSetMouseMode(FRAME_MOUSE_MODE_MOUSE);
            s_mouseFlags &= ~FLAG_HOVER_SUSPENDED;
            Press(evt.button, evt.x, evt.y, evt.extra == 1);
            break;
        case EVENT_BUTTON_UP:
            Activity();
            // Leaving mouse mode has already released buttons 0 to 2, so an up event arriving
            // later must not end a hold that touch or the gamepad has begun since.
            if (evt.button < BUTTONS && s_mouseMode == FRAME_MOUSE_MODE_MOUSE)
                Release(evt.button, evt.x, evt.y, false);
            break;
        case EVENT_WHEEL:
            Activity();
            Wheel(FRAME_MOUSE_WHEEL, FRAME_MSG_MOUSE_WHEEL, evt.wheelDelta);
            break;
        case EVENT_MOUSE_RELATIVE: {
            Activity();
            // A relative motion queued around a release, or played back, may come with no button
            // held, or with buttons that are no longer the ones held.
            if (!(evt.held & s_buttons)) {
                // Logged once until the part is stopped, so a stream of such events can't flood
                // the log.
                if (!s_loggedRelative)
                    LogMsg(LOG_ERROR, "Frame: relative mouse motion without a held button dropped");
                s_loggedRelative = true;
                return;
            }
            // Only buttons held both in the event and here count: held 3 with s_buttons 1 delivers
            // to the capturers of button 0 alone.
            DeliverDelta(ToUnits(evt.x, evt.y), evt.held & s_buttons, RELATIVE_BUTTON_WORD, evt.modifiers);
            break;
        }
        default:
            break;
    }
}

// A frame that can no longer take input gives back its buttons and its hover and non-client roles.
void LoseInput(HFrame id) {
    // The drag is told even when the handle is no longer live, so this comes before the test.
    FrameDragFrameGone(id);
    if (!Live(id))
        return;
    Capture node;
    // Each captured button is given back with its own release, never primary, at the last move
    // position. s_buttons isn't touched, because the button itself is still down.
    while (FrameTakeFirst(
        &s_captureList, [id](const Capture& c) { return c.frame == id; }, &node)) {
        const uint32_t button = node.button;
        Frame* frame = Frame::FromId(id);
        frame->buttonState &= ~ButtonMask(button);
        FrameMouseEvent evt = s_lastEvent;
        evt.button = button;
        Send(id, FRAME_MSG_MOUSE_UP, evt, 0);
        // The release message may destroy the frame; its remaining roles are then no longer
        // handled here.
        if (!Live(id))
            return;
    }
    if (s_focus == id)
        ChangeHover(0);
    if (s_nonclientFocus == id)
        NonclientEnterLeave(0);
}

void StateHook(Frame* frame, uint32_t newState, uint32_t changed) {
    const HFrame id = frame->msg.m_id;
    // Runs only when the created bit has just been set. An open ephemeral frame survives only as
    // an ancestor of the new one, so a chain of nested ones can stay open.
    if ((changed & newState & FRAME_STATE_CREATED) && (frame->styles & FRAME_STYLE_EPHEMERAL)) {
        if (Live(s_ephemeral) && !FrameIsAncestorOf(s_ephemeral, id))
            FrameDestroy(s_ephemeral);
        if (Live(id))
            s_ephemeral = id;
    }
    if (changed & HIDDEN_BITS)
        s_mouseFlags |= FLAG_REHIT;
    if (changed & newState & (FRAME_STATE_DISABLED | FRAME_STATE_DESTROYING))
        LoseInput(id);
}

const uint32_t s_events[] = {EVENT_MOUSE_RELATIVE, EVENT_BUTTON_DOWN, EVENT_MOUSE_LEFT,
                             EVENT_MOUSE_MOVE,     EVENT_BUTTON_UP,   EVENT_WHEEL};

}  // namespace FrMouseDetail

Vec2 FrameScreenUnits() {
    ASSERT(FrMouseDetail::s_geometry);
    return FrMouseDetail::s_geometry->screenUnits();
}

Vec2 FrameClientPoint(const Frame* frame, float x, float y) {
    const Vec2 point = FrMouseDetail::ToUnits(x, y);
    const Rect client = FrMouseDetail::s_geometry->clientRect(frame);
    Vec2 out = {point.x - client.x0, point.y - client.y0};
    // Such frames get positions from -1 to 1 across the client area: 50 units into a width of 200
    // gives 50 / 200 * 2 - 1 = -0.5. An empty width or height gives 0 instead of a division by
    // zero.
    if (frame->styles & FRAME_STYLE_CLIENT_CLIP) {
        const float width = client.x1 - client.x0;
        const float height = client.y1 - client.y0;
        out.x = width > 0 ? out.x / width * 2.0f - 1.0f : 0.0f;
        out.y = height > 0 ? out.y / height * 2.0f - 1.0f : 0.0f;
    }
    return out;
}

void FrameMouseTouchDown(float x, float y, bool doubleTap) {
    using namespace FrMouseDetail;
    FrameSetMouseMode(FRAME_MOUSE_MODE_TOUCH);
    s_mouseFlags |= FLAG_HOVER_SUSPENDED;
    FrameMouseHideForInputMode();
    // Press doesn't record its position, so the move comes first to set the last event, which a
    // later forced release or repeated hit test uses.
    Move(x, y);
    Press(0, x, y, doubleTap);
}

void FrameMouseGamepadMove(float x, float y) {
    FrameSetMouseMode(FRAME_MOUSE_MODE_GAMEPAD);
    FrMouseDetail::Move(x, y);
}

void FrameMouseGamepadPress(float x, float y, bool doubleClick) {
    FrameSetMouseMode(FRAME_MOUSE_MODE_GAMEPAD);
    FrMouseDetail::Move(x, y);
    FrMouseDetail::Press(0, x, y, doubleClick);
}

void FrameMouseGamepadRelease(float x, float y) {
    using namespace FrMouseDetail;
    // If another mode has taken over, its switch has already released the button and there is
    // nothing left to do.
    if (s_mouseMode == FRAME_MOUSE_MODE_GAMEPAD && (s_buttons & 1))
        Release(0, x, y, false);
}

void FrameMouseGamepadScroll(float horizontal, float vertical) {
    using namespace FrMouseDetail;
    FrameSetMouseMode(FRAME_MOUSE_MODE_GAMEPAD);
    if (vertical != 0)
        Wheel(FRAME_MOUSE_WHEEL, FRAME_MSG_MOUSE_WHEEL, vertical);
    if (horizontal != 0)
        Wheel(FRAME_MOUSE_HWHEEL, FRAME_MSG_MOUSE_HWHEEL, horizontal);
}

void FrameMouseHideForInputMode() {
    using namespace FrMouseDetail;
    if (s_mouseFlags & FLAG_CURSOR_HIDDEN)
        return;
    s_mouseFlags |= FLAG_CURSOR_HIDDEN;
    FrameShowCursor(false);
}

void FrameMouseTouchMove(float x, float y) {
    if (FrMouseDetail::s_mouseMode == FRAME_MOUSE_MODE_TOUCH)
        FrMouseDetail::Move(x, y);
}

void FrameMouseTouchMotion(float dx, float dy) {
    using namespace FrMouseDetail;
    // DeliverDelta needs at least one held button, so motion without one is dropped here.
    if (s_mouseMode == FRAME_MOUSE_MODE_TOUCH && s_buttons)
        DeliverDelta(ToUnits(dx, dy), s_buttons, 0, FrameGetModifiers());
}

void FrameMouseTouchUp(float x, float y, bool cancel) {
    using namespace FrMouseDetail;
    if (s_mouseMode == FRAME_MOUSE_MODE_TOUCH && (s_buttons & 1))
        Release(0, x, y, cancel);
}

Frame* FrameMouseHitTest(float x, float y, uint32_t mask, uint32_t* element) {
    FrMouseDetail::FrameMouseEvent evt = FrMouseDetail::BuildEvent(x, y, EVT_BUTTON_NONE, 0);
    return FrMouseDetail::HitTest(evt, mask, element);
}

void FrameMouseTellTooltip(Frame* frame) {
    if (FrMouseDetail::s_sinks && FrMouseDetail::s_sinks->tooltip)
        FrMouseDetail::s_sinks->tooltip(frame);
}

void FrameMouseSetHover(HFrame frameId) {
    // ChangeHover asserts that the hover really changes, so setting the same frame again has to
    // stop here. A handle that isn't live leaves no hover.
    if (frameId != FrMouseDetail::s_focus)
        FrMouseDetail::ChangeHover(frameId);
}

FrameNcEvent FrameMouseLastEvent() {
    return FrMouseDetail::NcEvent(FrMouseDetail::s_lastEvent);
}

void FrameSetInputGeometry(const FrameInputGeometry* geometry) {
    FrMouseDetail::s_geometry = geometry;
}

Rect FrameInputRect(const Frame* frame) {
    ASSERT(FrMouseDetail::s_geometry);
    return FrMouseDetail::s_geometry->clientRect(frame);
}

Rect FrameInputClipRect(const Frame* frame) {
    const Vec2 screen = FrameScreenUnits();
    Rect clip = {0, 0, screen.x, screen.y};
    // Narrows the screen rectangle by every ancestor that clips its children, except the root.
    // Ancestors that don't overlap give an inverted result: 100 to 200 with 300 to 400 yields x0
    // 300 and x1 200, which callers must treat as empty.
    for (const Frame* up = frame->relation.GetParent(); up; up = up->relation.GetParent()) {
        if (!up->state.Test(FRAME_STATE_CLIPS_CHILDREN) || !up->relation.GetParent())
            continue;
        const Rect r = FrameInputRect(up);
        clip = {std::max(clip.x0, r.x0), std::max(clip.y0, r.y0), std::min(clip.x1, r.x1),
                std::min(clip.y1, r.y1)};
    }
    return clip;
}

void FrameMouseSuspendHover(bool suspend) {
    if (suspend)
        FrMouseDetail::s_mouseFlags |= FrMouseDetail::FLAG_HOVER_SUSPENDED;
    else
        FrMouseDetail::s_mouseFlags &= ~FrMouseDetail::FLAG_HOVER_SUSPENDED;
}

void FrameSetMouseSinks(const FrameMouseSinks* sinks) {
    FrMouseDetail::s_sinks = sinks;
}

// The hook follows frame state changes and OnMouse receives all six event types, so both routes
// into this part open here.
void FrameMousePartStart() {
    FrameSetStateHook(FRAME_STATE_PART_MOUSE, FrMouseDetail::StateHook);
    for (uint32_t id : FrMouseDetail::s_events)
        EvtRegister(id, FrMouseDetail::OnMouse, 0);
}

void FrameMousePartStop() {
    using namespace FrMouseDetail;
    FrameSetStateHook(FRAME_STATE_PART_MOUSE, nullptr);
    s_captureList.Destroy();
    s_focus = s_nonclientFocus = s_ephemeral = 0;
    s_buttons = 0;
    s_mouseMode = FRAME_MOUSE_MODE_MOUSE;
    s_mouseFlags = 0;
    s_lastEvent = {};
    s_loggedRelative = false;
}

void FrameMouseTeardown(Frame* frame) {
    using namespace FrMouseDetail;
    FrameCursorTeardown(frame);
    const HFrame id = frame->msg.m_id;
    if (s_ephemeral == id) {
        // The nearest ephemeral ancestor takes over, so closing a nested one leaves its outer one
        // tracked for the next outside press or escape.
        Frame* ancestor = frame->relation.GetParent();
        while (ancestor && !(ancestor->styles & FRAME_STYLE_EPHEMERAL))
            ancestor = ancestor->relation.GetParent();
        s_ephemeral = IdOf(ancestor);
    }
    // Walks backwards because deleting an entry shifts those after it. The captures go without a
    // release message, since the frame is being torn down.
    for (uint32_t i = s_captureList.Count(); i-- > 0;) {
        if (s_captureList[i].frame == id)
            s_captureList.DeleteOrdered(i);
    }
    frame->buttonState = 0;
    if (s_focus == id)
        s_focus = 0;
    if (s_nonclientFocus == id) {
        s_nonclientFocus = 0;
        FrameNonclientLeave(frame);
    }
    // Another frame may now lie under the pointer; the next update finds it.
    s_mouseFlags |= FLAG_REHIT;
}

bool FrameMouseEscape() {
    using namespace FrMouseDetail;
    // One escape undoes one thing, a drag before an ephemeral frame. The result tells the caller
    // whether it was used.
    if (FrameDragRunning()) {
        FrameCancelDrag();
        return true;
    }
    if (!Live(s_ephemeral))
        return false;
    FrameDestroy(s_ephemeral);
    return true;
}

uint32_t FrameSetMouseFlags(HFrame frameId, uint32_t set, uint32_t clear) {
    Frame* frame = Frame::FromId(frameId);
    // Clearing comes before setting, so a bit in both arguments ends up set: flags 6 with set 1
    // and clear 3 become 5.
    frame->mouseFlags = set | (frame->mouseFlags & ~clear);
    return frame->mouseFlags;
}

uint32_t FrameGetMouseFlags(HFrame frameId) {
    return Frame::FromId(frameId)->mouseFlags;
}

HFrame FrameGetMouseFocus() {
    return FrMouseDetail::Live(FrMouseDetail::s_focus) ? FrMouseDetail::s_focus : 0;
}

void FrameSetMouseMode(uint32_t mode) {
    ASSERT(mode <= FRAME_MOUSE_MODE_TOUCH);
    if (mode == FrMouseDetail::s_mouseMode)
        return;
    // Released before the mode changes, so the hit tests and mode bits of these releases still
    // belong to the mode that made the presses.
    FrMouseDetail::ReleaseAll();
    FrMouseDetail::s_mouseMode = mode;
}

uint32_t FrameIsInputDown(uint32_t button) {
    // Not a plain query: touch mode may turn the matching touch to relative motion, and mouse mode
    // asks the event system to lock the mouse for this button.
    switch (FrMouseDetail::s_mouseMode) {
        case FRAME_MOUSE_MODE_GAMEPAD:
            return 1;
        case FRAME_MOUSE_MODE_TOUCH: {
            const int32_t touchMouseId = FrameTouchMouseId();
            if (touchMouseId >= 0 && uint32_t(touchMouseId) == button)
                FrameTouchSetRelative(uint32_t(touchMouseId));
            return uint32_t(touchMouseId);
        }
        default:
            return EvtLockMouseForButton(button);
    }
}

uint32_t FrameGetMouseMode() {
    return FrMouseDetail::s_mouseMode;
}

uint32_t FrameGetMouseIdleMs() {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    return OsGetTickMs() - FrMouseDetail::s_lastMouseTime;
}

void FrameRequestMouseHitTest() {
    FrMouseDetail::s_mouseFlags |= FrMouseDetail::FLAG_REHIT;
}

void FrameMouseUpdate() {
    using namespace FrMouseDetail;
    // However many requests came in since the last update, they cost one repeated move. Without
    // geometry the request stays pending, as hit testing needs the screen size.
    if ((s_mouseFlags & FLAG_REHIT) && s_geometry)
        Move(s_lastEvent.x, s_lastEvent.y);
}
