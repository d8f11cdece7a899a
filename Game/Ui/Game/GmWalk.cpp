// Walking input. One state record, driven by the game view; every movement goes out through the
// four senders below so that equal targets and turn rates are filtered in one place, and the
// keyboard step re-sends a direction only when the input changes, the character nears its target
// or the direction drifts.
#include "Game/Ui/Game/GmWalk.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCamInt.h"
#include "Game/Ui/Ui.h"

#include <cmath>
#include <limits>

namespace GmWalkDetail {

// Turns keys, mouse buttons, the cursor and a stick into movement, turning and camera requests for
// the controlled character. The input calls mostly just record state in s_gmWalk, and GmWalkUpdate
// reads it to act. Each update serves one source, in this order: the left button held alone, a
// pending turn-around, the stick, then the keyboard. What was last sent is kept beside the input,
// so the steps can tell a change from a repeat. Nothing moves until GmWalkSetPlayer has given a
// nonzero player.
constexpr uint32_t KEYSTATES = 7;
constexpr uint32_t FLAG_DOUBLE_TAP = 0x1;
// While set, the mouse, stick and keyboard steps still keep their records but send no movement of
// their own, so a move ordered elsewhere isn't overridden. New walking input clears it.
constexpr uint32_t FLAG_SUSPENDED = 0x2;
constexpr uint32_t BUTTON_LEFT = 0x1;
constexpr uint32_t BUTTON_RIGHT = 0x4;
constexpr uint32_t BUTTONS_ALL = 0x7;
constexpr uint32_t PLANE_DIRECTION = 0xFFFFFFFFu;  // a target made by a direction walk
// The keyboard step renews a target once less than 256 units remain, so a steady walk covers about
// 512 of these before it sends again.
constexpr float DIRECTION_DISTANCE = 768.0f;
constexpr float REVERSE_DISTANCE = 2.0f;
constexpr float TURN_SPEED = 2.094395160675049f;  // radians per second
constexpr float STICK_ANGLE_OFFSET = 1.5707963705062866f;
constexpr float INF = std::numeric_limits<float>::infinity();

// The times in this record are milliseconds, with 0 meaning unset, which is why they are written
// through Stamp.
struct WalkState {
    Vec2 stick;
    AgentPosition lastTarget;
    Vec2 cursor;
    uint32_t flags;
    // Set by Reverse and consumed by the next ReverseStep, so a turn-around happens once.
    uint32_t reversePending;
    uint32_t reverseTime;
    uint32_t autorun, forward, backward, strafeLeft, strafeRight, turnLeft, turnRight;
    // A nonzero slot means the double-tap window is open. Slot 1 serves forward and slot 2
    // backward.
    uint32_t keyTimer[KEYSTATES];
    // Seconds spent turning while walking, or infinity once a turn has begun on the spot.
    float turnRamp;
    uint32_t walking;
    uint32_t stickWalking;
    uint32_t lastStickSend;
    // The rate last passed to CharCliTurn, whichever step sent it. lastTurn below is the keyboard
    // step's own value, so the two can differ.
    float lastTurnRate;
    uint32_t lastSend;
    uint32_t buttons;
    uint32_t mouseWalking;
    // Starts as the time of the press and becomes the time of the last ray once mouse walking has
    // begun.
    uint32_t pressTime;
    uint32_t player;
    int32_t lastForward, lastStrafe;
    float lastTurn;
};
WalkState s_gmWalk{};

// Moves a clock reading of exactly 0 to 1, so that a real time is never taken for unset.
uint32_t Stamp(uint32_t now) {
    return now ? now : 1;
}

bool Suspended() {
    return (s_gmWalk.flags & FLAG_SUSPENDED) != 0;
}

// Unit vector through the fast inverse square root; a zero vector stays zero.
Vec2 Normalize2(float x, float y) {
    float k = x * x + y * y;
    // Written as a negated test so that a NaN length also gives the zero vector.
    if (!(k > 0.0f))
        return Vec2{0.0f, 0.0f};
    // Replaces the squared length with its approximate inverse root: (3, 4) has 25, which becomes
    // about 0.2 and gives about (0.6, 0.8).
    MathFastInvSqrt(&k);
    return Vec2{x * k, y * k};
}

// The camera's look over the ground; (0, 0) until the camera has produced its first view (input
// can arrive before the first frame is drawn).
Vec2 CameraLook() {
    if (GmCamGetState()->viewAngle.current == 0.0f)
        return Vec2{0.0f, 0.0f};
    Vec3 offset{};
    GmCamGetTargetOffset(&offset, 0);
    return Vec2{offset.x, offset.y};
}

void SetFacing(const Vec2& facing) {
    const float direction[2] = {facing.x, facing.y};
    CharCliSetFacing(direction);
}

// Leaves the facing as it is while the camera has no look to offer.
void FaceCamera() {
    const Vec2 look = CameraLook();
    const Vec2 facing = Normalize2(look.x, look.y);
    if (facing.x != 0.0f || facing.y != 0.0f)
        SetFacing(facing);
}

bool ActionKeyDown(uint32_t action) {
    uint32_t cursor = 0, key = 0;
    while (FrameEnumKeys(action, &cursor, &key)) {
        if (EvtIsKeyDown(key))
            return true;
        // Resumes the search just past the key returned, so an action bound to several keys has
        // each of them tested.
        cursor = key + 1;
    }
    return false;
}

// The ground under a screen point; false when the ray meets nothing (or no map is loaded).
bool GroundRay(const Vec2& point, Vec3* hit, uint32_t* plane) {
    if (!MapIsCreated())
        return false;
    Vec3 nearPoint{}, farPoint{};
    // The same screen point taken at two depths gives the ray's start and its direction. If the
    // two coincide there is no direction to follow.
    GrTransformScreenToWorld(&nearPoint, point.x, point.y, false);
    GrTransformScreenToWorld(&farPoint, point.x, point.y, true);
    Vec3 direction{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    MathNormalize3(&direction);
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
        return false;
    return MapIntersectSegment(nearPoint, direction, hit, plane) != 0;
}

// ---- The senders ----

void GmWalkSendDirection(const AgentPosition& position, const Vec2& direction, float distance, float forward,
                         float strafe, uint32_t send) {
    // A zero direction (the cursor's ground hit right under the character) walks nowhere: it sends
    // and moves nothing rather than a direction of no length that the local move would reject.
    const Vec2 n = Normalize2(direction.x, direction.y);
    if (n.x == 0.0f && n.y == 0.0f)
        return;
    // From (100, 200), a direction of (0, 5) and a distance of 768 give the target (100, 968),
    // whatever the length of the direction passed in.
    const float x = position.x + n.x * distance;
    const float y = position.y + n.y * distance;
    // The plane is compared too, so a clicked point with the same x and y doesn't suppress a
    // direction walk.
    if (x == s_gmWalk.lastTarget.x && y == s_gmWalk.lastTarget.y &&
        s_gmWalk.lastTarget.plane == PLANE_DIRECTION)
        return;
    // A local move with send at 0 leaves the record alone, so the keyboard step goes on measuring
    // drift against the target that was really sent.
    if (send)
        s_gmWalk.lastTarget = AgentPosition{x, y, PLANE_DIRECTION, 0};
    const float unit[2] = {n.x, n.y};
    CharCliMoveInDirection(unit, distance, forward, strafe, send);
}

void GmWalkSendPosition(const AgentPosition& target) {
    const AgentPosition& last = s_gmWalk.lastTarget;
    if (target.x == last.x && target.y == last.y && target.plane == last.plane)
        return;
    s_gmWalk.lastTarget = target;
    CharCliMoveToPoint(target);
}

void GmWalkStop() {
    // No finite target equals infinity, so the next move is sent even if it leads to the same
    // place as the one just stopped.
    s_gmWalk.lastTarget = AgentPosition{INF, INF, 0, 0};
    CharCliReportPosition();
}

void GmWalkSetTurn(float rate) {
    if (rate == s_gmWalk.lastTurnRate)
        return;
    s_gmWalk.lastTurnRate = rate;
    CharCliTurn(rate);
}

// Adds the stick's angle to the camera's. Stick (0, 1) gives the camera's look and (1, 0) a
// quarter turn to its right. The result has length 1 however far the stick is pushed. A stick at
// rest would still yield a direction, so callers must test for that first.
Vec2 StickToWorld(const Vec2& stick) {
    const float a = std::atan2(stick.y, stick.x) - STICK_ANGLE_OFFSET;
    const Vec2 look = CameraLook();
    const float theta = a + std::atan2(look.y, look.x);
    return Vec2{std::cos(theta), std::sin(theta)};
}

void EndMouseWalking() {
    s_gmWalk.mouseWalking = 0;
    FaceCamera();
    GmCamSetModeRequest(GMCAM_REQUEST_FACING_FOLLOW, 0);
    GmWalkStop();
}

// Forgets held input and withdraws the camera requests that the walking flags show to be active.
// The player, the flags and the last sent target and turn rate stay.
void ClearInput() {
    WalkState& w = s_gmWalk;
    w.autorun = w.forward = w.backward = w.strafeLeft = w.strafeRight = w.turnLeft = w.turnRight = 0;
    for (uint32_t& timer : w.keyTimer)
        timer = 0;
    w.reversePending = 0;
    w.reverseTime = 0;
    if (w.walking) {
        GmCamSetModeRequest(GMCAM_REQUEST_MOVE_FOLLOW, 0);
        w.walking = 0;
    }
    w.cursor = Vec2{0.0f, 0.0f};
    w.buttons = 0;
    w.pressTime = 0;
    if (w.mouseWalking) {
        GmCamSetModeRequest(GMCAM_REQUEST_FACING_FOLLOW, 0);
        w.mouseWalking = 0;
    }
    w.stick = Vec2{0.0f, 0.0f};
    w.lastStickSend = 0;
    if (w.stickWalking) {
        GmCamSetModeRequest(GMCAM_REQUEST_AIM, 0);
        w.stickWalking = 0;
    }
}

// Closes the double-tap window of the slot passed as the timer's parameter, so a later press
// counts as a first tap again.
void KeyTimerProc(const EvtHeader*, const void* payload) {
    const uint32_t code = static_cast<const EvtTimerPayload*>(payload)->param;
    if (!(code < KEYSTATES))
        AssertFailed("evt.code < KEYSTATES", __FILE__, __LINE__);
    if (s_gmWalk.flags & FLAG_DOUBLE_TAP)
        s_gmWalk.keyTimer[code] = 0;
}

void Reverse() {
    WalkState& w = s_gmWalk;
    // Closes the backward window early, so the press after a turn-around starts a new double tap.
    if (w.keyTimer[2]) {
        w.keyTimer[2] = 0;
        EvtTimerRemove(KeyTimerProc, 2);
    }
    // With a mouse button held the request is dropped, not kept for later. Otherwise the time
    // stamped here also starts the 500 ms during which the camera follows the turn.
    if ((w.buttons & BUTTONS_ALL) == 0) {
        w.reversePending = 1;
        w.reverseTime = Stamp(TimeGetMs());
    }
}

void ForwardDown() {
    WalkState& w = s_gmWalk;
    if (!(w.flags & FLAG_DOUBLE_TAP)) {
        w.forward = 1;
        w.autorun = 0;
        w.backward = 0;
        return;
    }
    // The first press walks and opens a 0.2 second window; a second press inside it switches to
    // autorun and cancels the timer.
    if (!w.keyTimer[1]) {
        EvtTimerAdd(0.2f, KeyTimerProc, 1);
        w.forward = 1;
        w.autorun = 0;
    } else {
        EvtTimerRemove(KeyTimerProc, 1);
        w.autorun = 1;
        w.forward = 0;
    }
    w.backward = 0;
    // Flips the slot for both branches: 0 becomes 1 after a first press, and 1 becomes 0 after a
    // second.
    w.keyTimer[1] ^= 1;
}

void BackwardDown() {
    WalkState& w = s_gmWalk;
    if (!(w.flags & FLAG_DOUBLE_TAP)) {
        w.backward = 1;
        w.autorun = 0;
        w.forward = 0;
        return;
    }
    // Slot 2 must be set before a second press can be recognised. That press goes to Reverse,
    // which clears the slot and its timer.
    if (!w.keyTimer[2]) {
        w.keyTimer[2] = 1;
        EvtTimerAdd(0.2f, KeyTimerProc, 2);
        w.backward = 1;
        w.autorun = 0;
        w.forward = 0;
    } else {
        Reverse();
    }
}

// ---- The update's steps ----

// Step 2: the held left button walks toward the cursor (750 ms before the hold walks, then a ray
// every 100 ms).
void MouseWalkStep(uint32_t now, const AgentPosition& position) {
    WalkState& w = s_gmWalk;
    // Unsigned subtraction stays right when the millisecond clock wraps.
    const uint32_t elapsed = now - w.pressTime;
    // A press at 1000 does nothing until 1750. That pass restamps pressTime and sets mouseWalking,
    // so the next ray comes at 1850.
    if (elapsed < 750 && (!w.mouseWalking || elapsed < 100))
        return;
    Vec3 hit{};
    uint32_t plane = 0;
    if (!Suspended() && GroundRay(w.cursor, &hit, &plane))
        GmWalkSendDirection(position, Vec2{hit.x - position.x, hit.y - position.y}, DIRECTION_DISTANCE, 1, 0,
                            1);
    if (!w.mouseWalking)
        GmCamSetModeRequest(GMCAM_REQUEST_FACING_FOLLOW, 1);
    // Set even when the ray met no ground, so the next attempt comes after 100 ms instead of
    // another 750.
    w.mouseWalking = 1;
    w.pressTime = Stamp(now);
}

// Step 3: face away from the camera's look with a short step.
void ReverseStep(const AgentPosition& position) {
    s_gmWalk.reversePending = 0;
    const Vec2 look = CameraLook();
    const Vec2 n = Normalize2(look.x, look.y);
    const Vec2 facing{-n.x, -n.y};
    // Any turn in progress is ended first, so it can't carry the character away from the new
    // facing.
    GmWalkSetTurn(0.0f);
    GmWalkSendDirection(position, facing, REVERSE_DISTANCE, 1, 0, 1);
    if (facing.x != 0.0f || facing.y != 0.0f)
        SetFacing(facing);
}

// Step 4: the walk stick, at most one send per 100 ms; its release faces the camera and stops.
void StickStep(uint32_t now, const AgentPosition& position) {
    WalkState& w = s_gmWalk;
    // A zero time lets the first push go out at once, without waiting for the interval.
    const bool maySend = w.lastStickSend == 0 || now - w.lastStickSend >= 100;
    const bool atRest = w.stick.x == 0.0f && w.stick.y == 0.0f;
    if (!Suspended() && maySend && !atRest) {
        GmWalkSendDirection(position, StickToWorld(w.stick), DIRECTION_DISTANCE, 1, 0, 1);
        w.lastStickSend = Stamp(now);
    }
    // The first pass only enters aim mode. Release is handled on a later pass, when the stick is
    // at rest while stickWalking is still set; clearing it hands control back to the keyboard
    // step.
    if (!w.stickWalking) {
        GmCamSetModeRequest(GMCAM_REQUEST_AIM, 1);
        w.stickWalking = 1;
    } else if (atRest) {
        FaceCamera();
        GmCamSetModeRequest(GMCAM_REQUEST_AIM, 0);
        GmWalkStop();
        w.stickWalking = 0;
        w.lastStickSend = 0;
    }
}

// Softens a turn made while walking. With updates of 0.25 seconds, a turn of 1 comes out as about
// 0.425, 0.425, 0.565, 0.752 and then 1, because the ramp is read before the time is added.
float RampedTurn(float turn, float seconds) {
    float& ramp = s_gmWalk.turnRamp;
    float scaled = turn;
    if (ramp < 0.5f)
        scaled = float(double(turn) * 0.42500001192092896);
    else if (ramp < 0.75f)
        scaled = float(double(turn) * 0.5649999976158142);
    else if (ramp < 1.0f)
        scaled = float(double(turn) * 0.7519999742507935);
    ramp += seconds;
    return scaled;
}

// Step 5: the keyboard (and both buttons walking forward). False when nothing is held now nor was
// before: the update ends without touching the camera's walking state.
bool KeyboardStep(uint32_t now, float seconds, AgentId agent, const AgentPosition& position, Vec2 facing,
                  bool* moving) {
    WalkState& w = s_gmWalk;
    const bool suspended = Suspended();
    // With the right button held outside free look, the turn keys strafe instead of turning.
    const bool lookStrafe = (w.buttons & BUTTON_RIGHT) && !GmCamIsFreeLook();
    // Forward counts once however many inputs ask for it, and backward cancels it. The value 5 is
    // the left and right buttons together.
    const int32_t v = ((w.autorun || w.forward || (w.buttons & 5) == 5) ? 1 : 0) - (w.backward ? 1 : 0);
    int32_t x = int32_t(w.strafeRight) - int32_t(w.strafeLeft);
    float s = 0.0f;
    if (lookStrafe) {
        x += int32_t(w.turnRight) - int32_t(w.turnLeft);
    } else {
        s = float(int32_t(w.turnLeft) - int32_t(w.turnRight));
        // A turn on the spot waits until the character stands still and isn't locked; until then
        // it counts as no turn.
        if (v == 0 && x == 0 && s != 0.0f) {
            Vec3 velocity{};
            AvGetVelocity(&velocity, agent);
            const bool still = velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f;
            if (!still || CharCliControlledIsLocked())
                s = 0.0f;
        }
    }
    // The last values belong to the test so that the update after a release still runs and sends
    // the stop.
    if (v == 0 && x == 0 && s == 0.0f && w.lastForward == 0 && w.lastStrafe == 0 && w.lastTurn == 0.0f)
        return false;
    if (s != 0.0f && w.lastTurn == 0.0f)
        GmCamRestartMoveTimer();
    *moving = v != 0 || x != 0 || s != 0.0f;

    // Walking is set only at the end of an update, so the character takes the camera's heading
    // just when a walk starts. It is also set for 500 ms after a turn-around, so walking off
    // within that time keeps the new facing.
    if (!suspended && (v != 0 || x != 0) && !w.walking && !GmCamIsFreeLook()) {
        const Vec2 look = CameraLook();
        const Vec2 n = Normalize2(look.x, look.y);
        if (n.x != 0.0f || n.y != 0.0f) {
            facing = n;
            SetFacing(facing);
        }
    }

    // The ramp starts over whenever turning stops. Infinity skips it, so a turn begun on the spot
    // stays at full rate even if walking joins in.
    if (s == 0.0f)
        w.turnRamp = 0.0f;
    else if (v == 0 && x == 0)
        w.turnRamp = INF;
    else
        s = RampedTurn(s, seconds);

    if (!suspended && s != 0.0f) {
        // A full-rate turn of 0.05 seconds adds about 0.105 radians, or 6 degrees.
        const float angle = std::atan2(facing.y, facing.x) + s * seconds * TURN_SPEED;
        facing = Vec2{std::cos(angle), std::sin(angle)};
        SetFacing(facing);
    }

    const Vec2 fwd{facing.x * float(v), facing.y * float(v)};
    // This is the facing turned a quarter to the right: facing (0, 1) gives (1, 0) for a strafe of
    // 1.
    const Vec2 side{facing.y * float(x), -facing.x * float(x)};
    Vec2 direction = fwd;
    // Forward weighs double against a strafe: facing (0, 1) with a right strafe of 1 gives about
    // (0.45, 0.89), some 27 degrees off straight ahead. Backward weighs the same as the strafe,
    // which gives 45 degrees.
    if (v != 0 && x != 0)
        direction = v > 0 ? Normalize2(2.0f * fwd.x + side.x, 2.0f * fwd.y + side.y)
                          : Normalize2(fwd.x + side.x, fwd.y + side.y);
    else if (v == 0)
        direction = side;

    // The values are recorded without sending, so keys held through the suspension don't look like
    // a fresh change when it ends.
    if (suspended) {
        w.lastForward = v;
        w.lastStrafe = x;
        w.lastTurn = s;
        return true;
    }

    const bool turnChanged = s != w.lastTurnRate;
    const Vec2 d{w.lastTarget.x - position.x, w.lastTarget.y - position.y};
    const Vec2 dn = Normalize2(d.x, d.y);
    const float driftX = direction.x - dn.x, driftY = direction.y - dn.y;
    // For unit vectors this is the squared gap between their tips: 0.0003 is about 1 degree and
    // 0.268 about 30 degrees.
    const float drift = driftX * driftX + driftY * driftY;
    const uint32_t sinceSend = now - w.lastSend;
    // The first matching rule decides. Changes of input go out at once, and so does a target
    // nearer than 256 units (65536 is its square). Otherwise only drift counts: after 250 ms it
    // must reach about 30 degrees, after 500 ms about 1 degree.
    bool send;
    if (v != w.lastForward || x != w.lastStrafe)
        send = true;
    else if (w.lastTurn != 0.0f && s == 0.0f)
        send = true;
    else if (v == 0 && x == 0)
        send = false;
    else if (turnChanged)
        send = true;
    else if (d.x * d.x + d.y * d.y < 65536.0f)
        send = true;
    else if (sinceSend >= 500)
        send = drift >= 0.0003f;
    else if (sinceSend >= 250)
        send = drift >= 0.268f;
    else
        send = false;

    if (turnChanged)
        GmWalkSetTurn(s);
    if (send) {
        if (v == 0 && x == 0)
            GmWalkStop();
        else
            GmWalkSendDirection(position, direction, DIRECTION_DISTANCE, float(v), float(x), 1);
    } else if ((v != 0 || x != 0) && sinceSend >= 50 && drift >= 0.0003f) {
        // Between sends the character is steered with send at 0 once 50 ms have passed. Neither
        // lastTarget nor lastSend changes, so the drift and the wait for the next real send go on
        // growing.
        GmWalkSendDirection(position, direction, DIRECTION_DISTANCE, float(v), float(x), 0);
    }
    if (turnChanged || send)
        w.lastSend = Stamp(now);
    w.lastForward = v;
    w.lastStrafe = x;
    w.lastTurn = s;
    return true;
}

// Step 6: the camera follows the walk while moving, and for 500 ms after a turn-around.
void CameraWalkingStep(uint32_t now, bool moving) {
    WalkState& w = s_gmWalk;
    uint32_t walkingNow;
    // A turn-around counts as walking here although its step reports no movement. Once the 500 ms
    // are over the time is cleared, and the moving value decides alone.
    if (w.reverseTime != 0 && now - w.reverseTime < 500) {
        walkingNow = 1;
    } else {
        w.reverseTime = 0;
        walkingNow = moving ? 1 : 0;
    }
    // The camera is told only about changes. Mouse and stick walks leave moving false, so they end
    // this follow mode and use their own camera requests.
    if (walkingNow != w.walking)
        GmCamSetModeRequest(GMCAM_REQUEST_MOVE_FOLLOW, walkingNow);
    w.walking = walkingNow;
}

}  // namespace GmWalkDetail

using namespace GmWalkDetail;

void GmWalkRegisterKeys(HFrame frame) {
    // These are the same actions that GmWalkKeyDown handles; a new one has to be added in both
    // places.
    static constexpr uint32_t kKeys[] = {
        GMWALK_KEY_STRAFE_LEFT, GMWALK_KEY_STRAFE_RIGHT, GMWALK_KEY_TURN_LEFT, GMWALK_KEY_TURN_RIGHT,
        GMWALK_KEY_BACKWARD,    GMWALK_KEY_TURN_AROUND,  GMWALK_KEY_FORWARD,   GMWALK_KEY_AUTORUN,
    };
    for (uint32_t key : kKeys)
        FrameRegisterKey(frame, key, FRAME_KEY_ANY_MODIFIERS);
}

// Input held for the previous player is dropped before the new one is set. A player of 0 turns
// walking off, since GmWalkUpdate then returns at once.
void GmWalkSetPlayer(uint32_t playerId) {
    ClearInput();
    s_gmWalk.player = playerId;
}

void GmWalkReset() {
    ClearInput();
    s_gmWalk.flags = 0;
    s_gmWalk.player = 0;
}

void GmWalkEnableDoubleTap(uint32_t on) {
    if (on) {
        s_gmWalk.flags |= FLAG_DOUBLE_TAP;
        return;
    }
    s_gmWalk.flags &= ~FLAG_DOUBLE_TAP;
    // Closes open windows, so a half-finished double tap can't complete after the feature is
    // switched on again.
    for (uint32_t& timer : s_gmWalk.keyTimer)
        timer = 0;
}

// Of two opposite keys the last one pressed wins, because each press clears the other's flag.
void GmWalkKeyDown(uint32_t action, uint32_t* handled) {
    WalkState& w = s_gmWalk;
    *handled = 1;
    switch (action) {
        case GMWALK_KEY_STRAFE_LEFT:
            w.strafeLeft = 1;
            w.strafeRight = 0;
            break;
        case GMWALK_KEY_STRAFE_RIGHT:
            w.strafeRight = 1;
            w.strafeLeft = 0;
            break;
        case GMWALK_KEY_TURN_LEFT:
            w.turnLeft = 1;
            w.turnRight = 0;
            break;
        case GMWALK_KEY_TURN_RIGHT:
            w.turnRight = 1;
            w.turnLeft = 0;
            break;
        case GMWALK_KEY_FORWARD:
            ForwardDown();
            break;
        case GMWALK_KEY_BACKWARD:
            BackwardDown();
            break;
        case GMWALK_KEY_TURN_AROUND:
            Reverse();
            break;
        case GMWALK_KEY_AUTORUN:
            w.forward = 0;
            w.backward = 0;
            w.autorun = w.autorun ? 0 : 1;
            break;
        default:
            *handled = 0;
            return;
    }
    // Reached only for walking keys; an unknown action has returned and leaves a suspension in
    // place.
    w.flags &= ~FLAG_SUSPENDED;
}

// Releasing a key hands over to its opposite if that is still down: hold left, press right,
// release right, and left resumes. Autorun and turn-around act on the press alone, so their
// release is reported as unhandled.
void GmWalkKeyUp(uint32_t action, uint32_t* handled) {
    WalkState& w = s_gmWalk;
    *handled = 1;
    switch (action) {
        case GMWALK_KEY_STRAFE_LEFT:
            w.strafeLeft = 0;
            w.strafeRight = ActionKeyDown(GMWALK_KEY_STRAFE_RIGHT) ? 1 : 0;
            break;
        case GMWALK_KEY_STRAFE_RIGHT:
            w.strafeRight = 0;
            w.strafeLeft = ActionKeyDown(GMWALK_KEY_STRAFE_LEFT) ? 1 : 0;
            break;
        case GMWALK_KEY_TURN_LEFT:
            w.turnLeft = 0;
            w.turnRight = ActionKeyDown(GMWALK_KEY_TURN_RIGHT) ? 1 : 0;
            break;
        case GMWALK_KEY_TURN_RIGHT:
            w.turnRight = 0;
            w.turnLeft = ActionKeyDown(GMWALK_KEY_TURN_LEFT) ? 1 : 0;
            break;
        case GMWALK_KEY_FORWARD:
            w.forward = 0;
            w.backward = ActionKeyDown(GMWALK_KEY_BACKWARD) ? 1 : 0;
            break;
        case GMWALK_KEY_BACKWARD:
            w.backward = 0;
            w.forward = ActionKeyDown(GMWALK_KEY_FORWARD) ? 1 : 0;
            break;
        default:
            *handled = 0;
            break;
    }
}

void GmWalkUpdate(float seconds) {
    WalkState& w = s_gmWalk;
    const uint32_t now = TimeGetMs();
    if (!w.player)
        return;
    const AgentId agent = CharCliPlayerGetAgent(w.player);
    // An agent that is missing or no longer valid ends the update before any input is consumed.
    if (!agent || !AvValidate(agent))
        return;
    AgentPosition position{};
    AgentGetPosition(&position, agent);
    float facingWords[2] = {};
    CharCliControlledGetFacing(facingWords);
    const Vec2 facing{facingWords[0], facingWords[1]};

    bool moving = false;
    // Only the left button alone walks toward the cursor. Together with the right one it falls
    // through to the keyboard step, which reads the pair as forward. A zero pressTime also skips
    // this branch.
    if ((w.buttons & BUTTONS_ALL) == BUTTON_LEFT && w.pressTime != 0) {
        MouseWalkStep(now, position);
    } else if (w.reversePending) {
        ReverseStep(position);
    } else if (w.stickWalking || w.stick.x != 0.0f || w.stick.y != 0.0f) {
        StickStep(now, position);
    } else if (!KeyboardStep(now, seconds, agent, position, facing, &moving)) {
        // Returning here skips the camera step, which would otherwise update the follow mode.
        return;
    }
    CameraWalkingStep(now, moving);
}

void GmWalkSetStick(const Vec2& stick) {
    WalkState& w = s_gmWalk;
    w.flags &= ~FLAG_SUSPENDED;
    w.stick = stick;
    // Stick y is positive for forward, so only pulling back past the tuned threshold cancels
    // autorun.
    if (-stick.y > UiGetTuning()->autorunCancelCos)
        w.autorun = 0;
    if (w.stickWalking)
        GmCamSetAimInput(stick);
    const bool atRest = stick.x == 0.0f && stick.y == 0.0f;
    AvSelectSetStick(atRest ? Vec2{0.0f, 0.0f} : StickToWorld(stick));
}

bool GmWalkGroundPoint(const Vec2& screenPoint, Vec3* hit) {
    uint32_t plane = 0;
    return GroundRay(screenPoint, hit, &plane);
}

uint32_t GmWalkClickGround(const Vec2& screenPoint) {
    WalkState& w = s_gmWalk;
    if (!w.player)
        return 0;
    w.flags |= FLAG_SUSPENDED;
    w.autorun = 0;
    // An update of zero seconds under suspension records the current input without sending a walk
    // that would compete with the click.
    GmWalkUpdate(0.0f);
    w.flags &= ~FLAG_SUSPENDED;
    w.buttons |= BUTTON_LEFT;
    w.cursor = screenPoint;
    // Starts the hold: if the button stays down for 750 ms, MouseWalkStep takes over from the
    // single move sent below.
    w.pressTime = Stamp(TimeGetMs());
    w.autorun = 0;
    w.reversePending = 0;
    w.reverseTime = 0;
    Vec3 hit{};
    uint32_t plane = 0;
    if (GroundRay(screenPoint, &hit, &plane)) {
        const AgentPosition target{hit.x, hit.y, plane, 0};
        AvSelectSetTargetCursor(target);
        GmWalkSendPosition(target);
    }
    return 0;
}

void GmWalkBeginButtonWalk() {
    WalkState& w = s_gmWalk;
    if (!w.player)
        return;
    w.flags &= ~FLAG_SUSPENDED;
    w.buttons |= BUTTON_LEFT;
    w.cursor = Vec2{0.0f, 0.0f};
    // Without a press time no hold walk can begin; the first real cursor move stamps it in
    // GmWalkMouseMove.
    w.pressTime = 0;
    w.reversePending = 0;
    w.reverseTime = 0;
    w.autorun = 0;
}

void GmWalkSetMouseButtons(uint32_t mask, uint32_t pressed) {
    WalkState& w = s_gmWalk;
    // Replaces bits 2 and 4 and keeps the left bit, which has its own calls. Buttons 1 with a mask
    // of 4 become 5, which walks forward.
    w.buttons = (w.buttons & BUTTON_LEFT) | (mask & 6);
    // A press lifts a suspension. A release during one only updates the bits, so it can't end in a
    // stop that would cut off the ordered move.
    if (pressed)
        w.flags &= ~FLAG_SUSPENDED;
    else if (Suspended())
        return;
    if ((w.buttons & 6) && w.mouseWalking)
        EndMouseWalking();
}

void GmWalkMouseMove(const Vec2& screenPoint) {
    WalkState& w = s_gmWalk;
    const float dx = screenPoint.x - w.cursor.x, dy = screenPoint.y - w.cursor.y;
    // Movements below about 0.03 units are ignored, so a cursor at rest neither starts a hold nor
    // cancels autorun.
    if (dx * dx + dy * dy < 0.001f)
        return;
    w.cursor = screenPoint;
    if (w.buttons & BUTTON_LEFT) {
        if (!w.pressTime)
            w.pressTime = Stamp(TimeGetMs());
        w.flags &= ~FLAG_SUSPENDED;
        w.autorun = 0;
    }
}

void GmWalkLeftButtonUp() {
    WalkState& w = s_gmWalk;
    w.buttons &= ~BUTTON_LEFT;
    w.cursor = Vec2{0.0f, 0.0f};
    w.pressTime = 0;
    // During a suspension the release sends no stop, so the move in progress carries on.
    if (!Suspended() && w.mouseWalking)
        EndMouseWalking();
}

void GmWalkSuspend() {
    s_gmWalk.flags |= FLAG_SUSPENDED;
    s_gmWalk.autorun = 0;
    GmWalkUpdate(0.0f);
}

void GmWalkCancelAutorun() {
    s_gmWalk.autorun = 0;
}

void GmWalkMoveToPosition(const AgentPosition& target) {
    if (!s_gmWalk.player)
        return;
    // The suspension stays on after the call, unlike in GmWalkClickGround, so input already held
    // can't replace this move; a new press or stick input lifts it.
    s_gmWalk.flags |= FLAG_SUSPENDED;
    s_gmWalk.autorun = 0;
    GmWalkUpdate(0.0f);
    GmWalkSendPosition(target);
}

void GmWalkGotoCursor(const Vec2& screenPoint) {
    if (!s_gmWalk.player)
        return;
    Vec3 hit{};
    uint32_t plane = 0;
    // Goes straight to the character client: lastTarget isn't updated and walking isn't suspended.
    // A ray that meets no ground does nothing.
    if (GroundRay(screenPoint, &hit, &plane))
        CharCliMoveToMapPoint(AgentPosition{hit.x, hit.y, plane, 0});
}

void IGmWalkResetForTest() {
    // Runs first because ClearInput needs the walking flags to know which camera requests to
    // withdraw. Wiping the record then also clears the last sent values, which a plain reset
    // keeps.
    GmWalkReset();
    s_gmWalk = WalkState{};
}

uint32_t IGmWalkGetPlayerForTest() {
    return s_gmWalk.player;
}

bool IGmWalkDoubleTapForTest() {
    return (s_gmWalk.flags & FLAG_DOUBLE_TAP) != 0;
}

void GmWalkGotoMissionStart(uint32_t index) {
    if (!s_gmWalk.player || !MapIsCreated())
        return;
    float x = 0.0f, y = 0.0f;
    // The map gives only x and y, so the target uses plane 0. Without such a point nothing is
    // sent.
    if (MapGetMissionStartPoint(1, index, &x, &y))
        CharCliMoveToMapPoint(AgentPosition{x, y, 0, 0});
}
