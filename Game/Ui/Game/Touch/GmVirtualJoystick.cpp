// The virtual joystick of the touch layout: a transparent region waits for a press, then shows a
// 60 x 60 pad centred on it whose knob follows the drag and reports a direction to the game view.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"
#include "Game/Ui/Game/Touch/GmTouch.h"

#include <cmath>

namespace {

// 30 units: both the shift from the press point to the pad's corner and the offset at which the
// stick counts as fully pushed.
constexpr float JOYSTICK_RADIUS = GM_JOYSTICK_SIZE / 2;
constexpr GrColor JOYSTICK_BACKGROUND = 0x80202020;
constexpr GrColor JOYSTICK_KNOB_COLOR = 0xFFFFFFFF;
constexpr uint32_t LAYER_BACKGROUND = 0x1;
// This is the bit for layer 5 (1 << 5), so it has to change together with KNOB_LAYER. The
// background's bit 0x1 belongs to layer 0 in the same way.
constexpr uint32_t LAYER_KNOB = 0x20;
constexpr uint32_t KNOB_LAYER = 5;

// One material shared by all joysticks. It is made when the class is registered and closed when it
// is unregistered, so it outlives any single stick.
HGrMaterial s_joystickRectMaterial;

// The region owns the press and at most one stick. It turns mouse or touch input into offsets for
// the stick, and passes the stick's output on to its own parent.
struct JoystickRegionObj {
    GmJoystickResponse response = {1, 3.0f};
    HFrame stick = 0;
    // The button or touch index that started the stick, or -1 when there is none. Button 0 and
    // touch 0 look alike here, so mouseOwned has to be checked with it.
    int64_t pointer = -1;
    bool mouseOwned = false;
    // The previous touch position, needed because touch messages give positions. Mouse input
    // arrives as deltas and does not use it.
    Vec2 last = {};
    uint32_t enable = 0;
};

// offset is the raw sum of all moves since the press, and out is the last result computed from it,
// kept so that the knob can be redrawn without a new move.
struct JoystickObj {
    Vec2 press = {};
    Vec2 origin = {};
    float offset[2] = {0, 0};
    GmJoystickOutput out = {};
    GmJoystickResponse response = {1, 3.0f};
};

// ---- JoystickRegionObj ----

void StartStick(HFrame frame, JoystickRegionObj& region, int64_t pointer, bool mouse, const Vec2& point) {
    region.pointer = pointer;
    region.mouseOwned = mouse;
    GmJoystickCreate create = {point.x, point.y, &region.response};
    region.stick = FrameCreate(frame, 0, GM_JOYSTICK_CHILD, GmCtlVirtualJoystickProc, &create, nullptr);
    FrameSetRect(region.stick, {point.x - JOYSTICK_RADIUS, point.y - JOYSTICK_RADIUS},
                 {GM_JOYSTICK_SIZE, GM_JOYSTICK_SIZE});
    FrameNotify(frame, GM_JOYSTICK_NOTIFY_ACTIVE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
}

// No closing move with a zero direction is sent; the ACTIVE notification with 0 is how the parent
// learns that the stick is gone.
void EndStick(HFrame frame, JoystickRegionObj& region) {
    if (region.stick)
        FrameDestroy(region.stick);
    region.stick = 0;
    region.pointer = -1;
    FrameNotify(frame, GM_JOYSTICK_NOTIFY_ACTIVE, nullptr, nullptr);
}

// Packs the offset into a mouse record for the stick. The same message number sent to the region
// carries a plain value instead, so the receiver decides how the data word is read.
void SendJoystickMove(const JoystickRegionObj& region, float dx, float dy) {
    FrameMouseMsg move = {};
    move.x = dx;
    move.y = dy;
    FrameSendMsg(region.stick, GM_JOYSTICK_MSG_ENABLE, &move, nullptr);
}

// A result of 1 means the message was consumed, even when it changed nothing, such as a second
// button pressed while a stick is up.
uint32_t OnRegionMouse(HFrame frame, JoystickRegionObj& region, uint32_t msgId, const FrameMouseMsg& mouse) {
    switch (msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            if (!region.stick)
                StartStick(frame, region, mouse.button, true, {mouse.x, mouse.y});
            return 1;
        case FRAME_MSG_MOUSE_DELTA:
            if (region.stick && region.mouseOwned)
                SendJoystickMove(region, mouse.x, mouse.y);
            return 1;
        case FRAME_MSG_MOUSE_UP:
            // Only the button that began the stick ends it. With the left button holding the
            // stick, releasing the right one leaves it up.
            if (region.stick && region.mouseOwned && region.pointer == int64_t(mouse.button))
                EndStick(frame, region);
            return 1;
        default:
            return 0;
    }
}

// Only the finger that started the stick can move or end it. Further fingers get 0 on touch down,
// and a stick started by the mouse ignores touch altogether.
uint32_t OnRegionTouch(HFrame frame, JoystickRegionObj& region, uint32_t msgId, const FrameTouchMsg& touch) {
    const bool owner = region.stick && !region.mouseOwned && region.pointer == int64_t(touch.index);
    switch (msgId) {
        case FRAME_MSG_TOUCH_DOWN:
            if (region.stick)
                return 0;
            StartStick(frame, region, touch.index, false, {touch.x, touch.y});
            region.last = {touch.x, touch.y};
            return 1;
        case FRAME_MSG_TOUCH_MOVE:
            if (owner) {
                // The difference must be taken before last is overwritten, or each move would come
                // out as zero.
                const float dx = touch.x - region.last.x;
                const float dy = touch.y - region.last.y;
                region.last = {touch.x, touch.y};
                SendJoystickMove(region, dx, dy);
            }
            return 0;
        // Both a lifted finger and a cancelled touch land here, so a cancelled touch does not
        // leave the stick on screen.
        default:
            if (owner)
                EndStick(frame, region);
            return 0;
    }
}

// ---- JoystickObj ----

// A one-colour material needs no texture range beyond its whole.
float s_joystickTexSize[2] = {1, 1};
float s_joystickTexStart[2] = {0, 0};

// Draws only the layers asked for, so a knob move does not rebuild the background.
void DrawJoystick(HFrame frame, const JoystickObj& stick, const FrameContentParams& params) {
    if (params.layers & LAYER_BACKGROUND) {
        const HGrMaterial background = FrameColorMaterial(JOYSTICK_BACKGROUND);
        FrameSetLayerModel(frame, params.clientRect, background, s_joystickTexSize, s_joystickTexStart, 0,
                           nullptr);
        // This material is made anew for each background draw, so its handle is given back here.
        // The shared knob material is not closed in this function.
        HandleClose(reinterpret_cast<HandleRec*>(background));
    }
    if (params.layers & LAYER_KNOB) {
        if (!s_joystickRectMaterial)
            AssertFailed("s_joystickRectMaterial", __FILE__, __LINE__);
        // Maps -1..1 onto the pad's 0..60. At rest the centre is 30 and the knob spans 17 to 43;
        // at full right the centre is 60 and the knob reaches 73, past the pad's edge. The direct
        // nx and ny are used, not the shaped x and y, so the knob follows the finger.
        const float cx = (stick.out.nx + 1) / 2 * GM_JOYSTICK_SIZE;
        const float cy = (stick.out.ny + 1) / 2 * GM_JOYSTICK_SIZE;
        const float half = GM_JOYSTICK_KNOB / 2;
        FrameSetLayerModel(frame, GrRect{cx - half, cy - half, cx + half, cy + half}, s_joystickRectMaterial,
                           s_joystickTexSize, s_joystickTexStart, KNOB_LAYER, nullptr);
    }
}

void OnKnobMove(HFrame frame, JoystickObj& stick, const FrameMouseMsg& move) {
    // A straight slide along one axis still moves the knob; only a move of nothing is dropped.
    if (move.x == 0.0f && move.y == 0.0f)
        return;
    GmJoystickMove(stick.offset, move.x, move.y, stick.response, &stick.out);
    FrameInvalidateLayers(frame, LAYER_KNOB);
    // Listeners get a copy, so writing to the record cannot disturb the state the knob is drawn
    // from.
    GmJoystickOutput out = stick.out;
    FrameNotify(frame, GM_JOYSTICK_NOTIFY_MOVE, &out, nullptr);
}

}  // namespace

// Keeps no state besides the caller's offset. The result holds the knob position, limited to the
// unit circle, and the shaped output derived from it.
void GmJoystickMove(float offset[2], float dx, float dy, const GmJoystickResponse& response,
                    GmJoystickOutput* result) {
    // The offset is kept beyond the rim, so the knob leaves it only once the finger comes back.
    offset[0] += dx;
    offset[1] += dy;
    float nx = offset[0] / JOYSTICK_RADIUS;
    float ny = offset[1] / JOYSTICK_RADIUS;
    float x = 0.0f, y = 0.0f;
    const float lengthSq = nx * nx + ny * ny;
    // Squared length, so the limit is about 0.003 of the radius, or 0.09 units of offset. Below it
    // the output stays exactly 0, while nx and ny still report the tiny shift.
    if (lengthSq > 0.00001f) {
        float length = std::sqrt(lengthSq);
        // Scales both axes alike, which keeps the direction. An offset of (60, 80) gives (2, 2.67)
        // with length 3.33 and becomes (0.6, 0.8). The stored offset is not cut.
        if (length > 1.0f) {
            nx /= length;
            ny /= length;
            length = 1.0f;
        }
        if (response.mode == 1) {
            // The gain multiplies a vector that already has this length, so small pushes are
            // damped strongly while a full push stays 1. With exponent 3, an offset of 15 gives nx
            // 0.5, gain 0.125 and output 0.0625.
            const float gain = std::pow(length, response.exponent);
            x = nx * gain;
            y = ny * gain;
        } else {
            x = nx;
            y = ny;
        }
    }
    *result = {nx, ny, x, y};
}

uint32_t GmCtlVirtualJoystickRegionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            JoystickRegionObj* region = GmCtlObjNew<JoystickRegionObj>(hdr, "!*hdr.param");
            // The response is optional and is copied. Without one the region keeps mode 1 with
            // exponent 3.
            if (const auto* create = static_cast<void* const*>(data); create && *create)
                region->response = *static_cast<const GmJoystickResponse*>(*create);
            // The mouse is off until an enable message arrives, matching enable starting at 0.
            // Touch is accepted from the start and is not governed by that value.
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
            FrameSetTouchFlags(hdr.frameId, FRAME_TOUCH_ACCEPT, 0);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<JoystickRegionObj>(hdr);
            break;
        case FRAME_MSG_MOUSE_DOWN:
        case FRAME_MSG_MOUSE_DELTA:
        case FRAME_MSG_MOUSE_UP:
            // Consumed mouse messages stop here and the rest go to the base proc. Touch messages
            // below always stop here, with the handler's own result returned.
            if (OnRegionMouse(hdr.frameId, *GmCtlObjOf<JoystickRegionObj>(hdr), hdr.msgId,
                              *static_cast<const FrameMouseMsg*>(data)))
                return 0;
            break;
        case FRAME_MSG_TOUCH_DOWN:
        case FRAME_MSG_TOUCH_MOVE:
        case FRAME_MSG_TOUCH_UP:
        case FRAME_MSG_TOUCH_CANCEL:
            return OnRegionTouch(hdr.frameId, *GmCtlObjOf<JoystickRegionObj>(hdr), hdr.msgId,
                                 *static_cast<const FrameTouchMsg*>(data));
        case FRAME_MSG_NOTIFY: {
            auto& notify = *static_cast<FrameNotifyData*>(data);
            // The stick's parent is this region, so its moves are sent on under the region's own
            // name. ACTIVE needs no relay, as the region raises it itself.
            if (notify.childCode == GM_JOYSTICK_CHILD && notify.notifyId == GM_JOYSTICK_NOTIFY_MOVE) {
                FrameNotify(hdr.frameId, GM_JOYSTICK_NOTIFY_MOVE, notify.data, notify.out);
                return 0;
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, msg->height};
            return 0;
        }
        case GM_JOYSTICK_MSG_ENABLE: {
            JoystickRegionObj& region = *GmCtlObjOf<JoystickRegionObj>(hdr);
            const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(data));
            // Acts only on a change, so repeating the same value does not touch the mouse flags
            // again.
            if (value != region.enable) {
                region.enable = value;
                if (value)
                    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT,
                                       0);
                else
                    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmCtlVirtualJoystickProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        // Class registration must come before any knob is drawn, as DrawJoystick asserts that the
        // material exists. The assertion here catches a second registration without an unregister
        // between.
        case FRAME_MSG_CLASS_REGISTER:
            if (s_joystickRectMaterial)
                AssertFailed("!s_joystickRectMaterial", __FILE__, __LINE__);
            s_joystickRectMaterial = FrameColorMaterial(JOYSTICK_KNOB_COLOR);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!s_joystickRectMaterial)
                AssertFailed("s_joystickRectMaterial", __FILE__, __LINE__);
            HandleClose(reinterpret_cast<HandleRec*>(s_joystickRectMaterial));
            s_joystickRectMaterial = nullptr;
            return 0;
        case FRAME_MSG_CREATE: {
            JoystickObj* stick = GmCtlObjNew<JoystickObj>(hdr, "!*hdr.param");
            // Unlike the region, the joystick requires a create record. Only the response inside
            // it may be null, which leaves mode 1 with exponent 3.
            const auto* create = static_cast<const GmJoystickCreate*>(*static_cast<void* const*>(data));
            stick->press = {create->x, create->y};
            stick->origin = {create->x - JOYSTICK_RADIUS, create->y - JOYSTICK_RADIUS};
            if (create->response)
                stick->response = *create->response;
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT, 0xFFFFFFFFu);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<JoystickObj>(hdr);
            break;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {GM_JOYSTICK_SIZE, GM_JOYSTICK_SIZE};
            return 0;
        }
        case FRAME_MSG_BUILD_CONTENT:
            DrawJoystick(hdr.frameId, *GmCtlObjOf<JoystickObj>(hdr),
                         *static_cast<const FrameContentParams*>(data));
            return 0;
        // Here the data word points to a record of deltas, not to an enable value.
        case GM_JOYSTICK_MSG_ENABLE:
            OnKnobMove(hdr.frameId, *GmCtlObjOf<JoystickObj>(hdr), *static_cast<const FrameMouseMsg*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Meant for the region. A joystick frame would take the number for a pointer to a move record.
void GmCtlVirtualJoystickSend(HFrame frame, uint32_t value) {
    FrameSendMsg(frame, GM_JOYSTICK_MSG_ENABLE, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}
