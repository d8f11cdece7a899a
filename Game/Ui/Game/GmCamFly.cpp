// The free-fly camera: a point flown with the keyboard becomes the look-at and the camera turns
// and tilts around it, detached from the character; holding Alt posts the camera's coordinates to
// the chat, one line per press.
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Ui/Game/GmCamInt.h"

#include <cmath>

namespace GmCamFlyDetail {

// At the starting turn speed of 50 this gives 2.5 degrees per second; at 5000 it gives 250.
constexpr float TURN_STEP = 0.0008726647f;  // 0.05 degrees per unit of turn speed and second
constexpr float SPEED_MIN = 50.0f;
constexpr float SPEED_MAX = 5000.0f;
// Units per second squared, scaled by the speed factor like the limits. With factor 1, going from
// 50 to 5000 takes 4950 / 1750, about 2.8 seconds held, and falling back takes about 1.4.
constexpr float SPEED_RISE = 1750.0f;
constexpr float SPEED_FALL = 3500.0f;
constexpr float SPEED_STEP = 0.75f;
constexpr float RAD_TO_DEG = 57.295776f;
constexpr uint32_t MOVE_KEYS =
    GMCAM_FLY_W | GMCAM_FLY_S | GMCAM_FLY_A | GMCAM_FLY_D | GMCAM_FLY_UP | GMCAM_FLY_DOWN;
constexpr uint32_t TURN_KEYS = GMCAM_FLY_Q | GMCAM_FLY_E | GMCAM_FLY_2 | GMCAM_FLY_Z;
constexpr uint32_t DEBUG_TEXT_ID = 8;
constexpr uint32_t DEBUG_LINE_CHARS = 256;
constexpr uint32_t TERRAIN_BUDGET_FLYING = 1;
constexpr uint32_t TERRAIN_BUDGET_NORMAL = 0;

// Key code, bit set on press, bit it clears (its opposite).
struct FlyKey {
    uint32_t key;
    uint32_t bit;
    uint32_t opposite;
};
// Minus and equals have no row: they change the speed factor instead of a held bit. Alt has no
// opposite, so pressing it clears nothing.
constexpr FlyKey FLY_KEYS[] = {
    {GMCAM_FLY_KEY_W, GMCAM_FLY_W, GMCAM_FLY_S},
    {GMCAM_FLY_KEY_A, GMCAM_FLY_A, GMCAM_FLY_D},
    {GMCAM_FLY_KEY_S, GMCAM_FLY_S, GMCAM_FLY_W},
    {GMCAM_FLY_KEY_D, GMCAM_FLY_D, GMCAM_FLY_A},
    {GMCAM_FLY_KEY_Q, GMCAM_FLY_Q, GMCAM_FLY_E},
    {GMCAM_FLY_KEY_E, GMCAM_FLY_E, GMCAM_FLY_Q},
    {GMCAM_FLY_KEY_2, GMCAM_FLY_2, GMCAM_FLY_Z},
    {GMCAM_FLY_KEY_Z, GMCAM_FLY_Z, GMCAM_FLY_2},
    {GMCAM_FLY_KEY_PAGE_UP, GMCAM_FLY_UP, GMCAM_FLY_DOWN},
    {GMCAM_FLY_KEY_PAGE_DOWN, GMCAM_FLY_DOWN, GMCAM_FLY_UP},
    {GMCAM_FLY_KEY_ALT, GMCAM_FLY_ALT, 0},
};
// Every key of FLY_KEYS plus minus and equals; a key added to that table has to be listed here too
// to be registered on the frame.
constexpr uint32_t REGISTERED_KEYS[] = {
    GMCAM_FLY_KEY_W,       GMCAM_FLY_KEY_A,         GMCAM_FLY_KEY_S,   GMCAM_FLY_KEY_D,
    GMCAM_FLY_KEY_Q,       GMCAM_FLY_KEY_E,         GMCAM_FLY_KEY_2,   GMCAM_FLY_KEY_Z,
    GMCAM_FLY_KEY_PAGE_UP, GMCAM_FLY_KEY_PAGE_DOWN, GMCAM_FLY_KEY_ALT, GMCAM_FLY_KEY_MINUS,
    GMCAM_FLY_KEY_EQUALS,
};

const FlyKey* FindKey(uint32_t key) {
    for (const FlyKey& row : FLY_KEYS)
        if (row.key == key)
            return &row;
    return nullptr;
}

// Each branch clamps one end only, with limits scaled by k, so a changed factor takes effect on
// the next call. With k = 1 and t = 0.1, a held 50 becomes 225; released, 225 would drop to -125
// and stops at 50.
float Accelerate(float speed, bool held, float k, float t) {
    if (held)
        return MathMin(speed + k * SPEED_RISE * t, k * SPEED_MAX);
    return MathMax(speed - k * SPEED_FALL * t, k * SPEED_MIN);
}

void PostDebugLine(const GmCamState& s) {
    char16_t line[DEBUG_LINE_CHARS];
    GmCamFormatDebugLine(s.lookAt.current, s.eye.current, s.viewAngle.current, line, DEBUG_LINE_CHARS);
    CommCliAddMessage(COMM_TYPE_NOTICE, TextEncode(DEBUG_TEXT_ID, TEXT_PARAM_LITERAL1, line, TEXT_PARAM_END));
}

}  // namespace GmCamFlyDetail

using namespace GmCamFlyDetail;

void GmCamFormatDebugLine(const Vec3& target, const Vec3& camera, float viewAngle, char16_t* out,
                          uint32_t outChars) {
    const Vec3 d{target.x - camera.x, target.y - camera.y, target.z - camera.z};
    float distance = d.x * d.x + d.y * d.y + d.z * d.z;
    MathFastSqrt(&distance);
    // Subtracting pi turns the view direction round, so this is the bearing from the target back
    // to the camera, brought into 0 to 360. A camera looking along +x gives 0 - 180 = -180,
    // printed as 180.
    float heading = (std::atan2(d.y, d.x) - GMCAM_PI) * RAD_TO_DEG;
    if (heading < 0)
        heading += 360.0f;
    // Height grows toward negative z, so the tilt is positive when the camera is above its target.
    const float tilt = std::asin(d.z / distance) * RAD_TO_DEG;
    StrPrintf(out, outChars,
              u"TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, %.0f)    "
              u"ViewDistance: (%.0f)    Fov: (%.0f)",
              double(target.x), double(target.y), double(target.z), double(camera.x), double(camera.y),
              double(camera.z), double(heading), double(tilt), double(distance),
              double(viewAngle * RAD_TO_DEG));
}

GmCamFreeFlyCtl::GmCamFreeFlyCtl(GmCamState* s) : position(s->eye.current) {
    // Before the first view the eye is nowhere yet: the flight starts where the camera looks.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        const AgentId agent = GmCamGetFollowedAgent();
        // Stays in force when there is no valid followed agent, so the position is finite either
        // way.
        position = Vec3{0, 0, GMCAM_LEVEL};
        if (agent && AvValidate(agent))
            AvGetPosition(&position, agent);
    }
    // Detach leaves this flag set; it clears only the two set below.
    s->flags |= GMCAM_FLAG_PERSISTENT;
    s->wantHeightOffset = 0;
    // Yaw and distance come from the remembered values, not from the view being left; the wanted
    // pitch is kept as it is.
    s->wantYaw = s->m_persistentAngle;
    s->wantDistance = s->persistentDistance;
    GmCamUnwrapYaw(s);
    s->flags |= GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_NO_TERRAIN;
    // Paired with Detach, which puts the normal budget back.
    MapSetTerrainBudget(TERRAIN_BUDGET_FLYING);
}

// The agent only gates the update: without a valid one nothing moves and 0 is returned. Steps use
// the speeds left by the previous frame, then the speeds are updated, and the solver runs last
// with the new position as its target.
uint32_t GmCamFreeFlyCtl::Update(GmCamState* s, float t, AgentId agent) {
    if (!agent || !AvValidate(agent))
        return 0;
    const GmCamFlyKeys& keys = *GmCamGetFlyKeys();
    const uint32_t held = keys.bits;
    const float k = keys.speedFactor;
    const float turn = turnSpeed * TURN_STEP * t;
    if (held & GMCAM_FLY_Q)
        GmCamAddYaw(s, turn, true);
    if (held & GMCAM_FLY_E)
        GmCamAddYaw(s, -turn, true);
    if (held & GMCAM_FLY_2)
        GmCamAddPitch(s, turn, true);
    if (held & GMCAM_FLY_Z)
        GmCamAddPitch(s, -turn, true);
    // Taken from the current points of the last solve, so a turn made above affects the flight
    // direction only once the solver has moved them.
    Vec3 f{s->lookAt.current.x - s->eye.current.x, s->lookAt.current.y - s->eye.current.y,
           s->lookAt.current.z - s->eye.current.z};
    const float lengthSq = f.x * f.x + f.y * f.y + f.z * f.z;
    // Eye on the look-at (or not placed yet): no direction to fly in.
    if (lengthSq > 0 && std::isfinite(lengthSq))
        MathNormalize3(&f);
    else
        f = Vec3{0, 0, 0};
    const float step = moveSpeed * t;
    if (held & GMCAM_FLY_W)
        position = Vec3{position.x + f.x * step, position.y + f.y * step, position.z + f.z * step};
    if (held & GMCAM_FLY_S)
        position = Vec3{position.x - f.x * step, position.y - f.y * step, position.z - f.z * step};
    // Sideways is the view direction turned a quarter in the ground plane, so height is unchanged
    // and a tilted view strafes slower: f = (0.6, 0, 0.8) with step 10 moves y by 6.
    if (held & GMCAM_FLY_A) {
        position.x -= f.y * step;
        position.y += f.x * step;
    }
    if (held & GMCAM_FLY_D) {
        position.x += f.y * step;
        position.y -= f.x * step;
    }
    // Up is negative z. Vertical keys move at a fifth of the flying speed, whatever the tilt.
    if (held & GMCAM_FLY_UP)
        position.z -= 0.2f * step;
    if (held & GMCAM_FLY_DOWN)
        position.z += 0.2f * step;
    // Falling speed does not make the camera coast, since movement needs a held bit; it only sets
    // how fast the next press starts.
    moveSpeed = Accelerate(moveSpeed, held & MOVE_KEYS, k, t);
    turnSpeed = Accelerate(turnSpeed, held & TURN_KEYS, k, t);
    s->minDistance = 25;
    s->maxDistance = 900;
    // The latch allows one line per press and rearms on release. The line is posted before the
    // solve, so it shows the previous solve's view.
    if (held & GMCAM_FLY_ALT) {
        if (!printed) {
            PostDebugLine(*s);
            printed = 1;
        }
    } else {
        printed = 0;
    }
    GmCamSolve(s, t, GMCAM_TENSION, position, Vec2{1, 0}, GMCAM_DEFAULT_VIEW_ANGLE);
    return 1;
}

void GmCamFreeFlyCtl::Detach(GmCamState* s) {
    MapSetTerrainBudget(TERRAIN_BUDGET_NORMAL);
    s->flags &= ~(GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_NO_TERRAIN);
}

// The base handler runs first, so the heading sent is the wanted yaw as it stands afterwards, as a
// unit vector. Free look keeps the walking heading untouched.
void GmCamFreeFlyCtl::Input(GmCamState* s, uint32_t bits, const Vec2& v) {
    GmCamBaseInput(s, bits, v);
    if (!(s->flags & GMCAM_FLAG_FREE_LOOK)) {
        const float heading[2] = {std::cos(s->wantYaw), std::sin(s->wantYaw)};
        CharCliSetCameraHeading(heading);
    }
}

// Unlike Input, this sends the heading even during free look.
void GmCamFreeFlyCtl::Zoom(GmCamState* s, float steps) {
    GmCamBaseZoom(s, steps);
    const float heading[2] = {std::cos(s->wantYaw), std::sin(s->wantYaw)};
    CharCliSetCameraHeading(heading);
}

void GmCamRegisterFlyKeys(uint32_t frame) {
    for (uint32_t key : REGISTERED_KEYS)
        FrameRegisterKey(frame, key, 4);
}

// The latest press of an opposite pair wins: W then S leaves only S, and releasing S does not
// bring W back without another key-down for W. Unknown keys leave handled untouched, and so does
// Alt, although its bit is recorded.
void GmCamFlyKeyDown(uint32_t key, uint32_t* handled) {
    GmCamFlyKeys* keys = GmCamGetFlyKeys();
    if (key == GMCAM_FLY_KEY_MINUS) {
        keys->speedFactor *= SPEED_STEP;
        *handled = 1;
        return;
    }
    if (key == GMCAM_FLY_KEY_EQUALS) {
        // Exact inverse of the minus step: 1 goes to 0.75 and back to 1.
        keys->speedFactor /= SPEED_STEP;
        *handled = 1;
        return;
    }
    const FlyKey* row = FindKey(key);
    if (!row)
        return;
    keys->bits = (keys->bits | row->bit) & ~row->opposite;
    if (key != GMCAM_FLY_KEY_ALT)
        *handled = 1;
}

void GmCamFlyKeyUp(uint32_t key, uint32_t* handled) {
    GmCamFlyKeys* keys = GmCamGetFlyKeys();
    // The factor changes on press alone; the release is just marked handled, to match.
    if (key == GMCAM_FLY_KEY_MINUS || key == GMCAM_FLY_KEY_EQUALS) {
        *handled = 1;
        return;
    }
    const FlyKey* row = FindKey(key);
    if (!row)
        return;
    // Clears only the key's own bit, so releasing W after S has replaced it leaves S flying.
    keys->bits &= ~row->bit;
    if (key != GMCAM_FLY_KEY_ALT)
        *handled = 1;
}
