// The camera's controllers: following the player's character (plain, aiming, walking and facing),
// playing a cinematic, orbiting the dead character, the two observer views and the pair view. Each
// update decides a point to look at, a facing, the tension and the distance limits, may change the
// wanted yaw, pitch and distance, and ends in the motion solver.
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Download/DlFeature.h"
#include "Game/Ui/Game/GmCamInt.h"

#include <cmath>

namespace GmCamCtlDetail {

// Implements the ways the camera can move, each a controller working on the shared GmCamState. A
// constructor sets up the state, taking over the persistent yaw and distance or starting its own,
// and Update then picks a look point, wanted yaw, tension and limits and passes them to
// GmCamSolve; the cinematic instead writes the view points directly. Input and Zoom change the
// wanted values between updates, and Detach hands the limits back to the next controller. Timers
// in the state decide whether the player or the automatic turning has the say. An Update that
// returns 0 has produced no view.
constexpr float DEG = GMCAM_PI / 180.0f;
constexpr float LOOK_HEIGHT = 0.92f;
constexpr float LOOK_HEIGHT_LOW = 0.33f;
constexpr uint32_t STATUS_LOW_LOOK = 0x2000;
constexpr float HOLD_TIME = 1.0f;
constexpr float FOLLOW_DELAY = 0.25f;
constexpr float CREEP_DISTANCE = 275.0f;
constexpr float CREEP_SPEED = 5.0f;
constexpr float CREEP_IDLE = 60.0f;
constexpr float OBSERVER_RAISE = 100.0f;
constexpr uint32_t BATTLE_FILTER = 136;
constexpr float BATTLE_NEAR = 168.0f;
constexpr float PAIR_TURN = -0.2007129f;

// The guard at the head of the updates that need an agent: id 0 or a view that is gone makes them
// return 0.
bool Live(AgentId agent) {
    return agent && AvValidate(agent);
}

// A view can outlive its engine agent for a while; such an agent belongs to no team.
uint32_t TeamToken(AgentId agent) {
    return AgentIsValid(agent) ? AgentGetTeamToken(agent) : 0;
}

void SetHeading(float x, float y) {
    const float heading[2] = {x, y};
    CharCliSetCameraHeading(heading);
}

void SetHeadingFromYaw(const GmCamState& s) {
    SetHeading(std::cos(s.wantYaw), std::sin(s.wantYaw));
}

// The followed agent's look point: over the shoulder, high, or at k of its height.
Vec3 LookPoint(AgentId agent, const GmCamBuffFlags& buffs, float k) {
    Vec3 p;
    AvGetPosition(&p, agent);
    if (buffs.shoulderBuff) {
        Vec2 f;
        AvGetFacing(&f, agent);
        return Vec3{p.x + f.x * 150.0f, p.y + f.y * 150.0f, p.z - 180.0f};
    }
    if (buffs.highBuff)
        return Vec3{p.x, p.y, p.z - 80.0f};
    return Vec3{p.x, p.y, p.z - k * AvGetHeight(agent)};
}

void SetLimits(GmCamState* s, float minDistance, float maxDistance) {
    s->minDistance = minDistance;
    s->maxDistance = maxDistance;
}

// The walking controllers' limits: first person, over the shoulder, or the usual range.
void DistanceLimits(GmCamState* s, const GmCamBuffFlags& buffs) {
    if (GmCamGetFirstPerson()->firstPerson)
        SetLimits(s, 1, 2);
    else if (buffs.shoulderBuff)
        SetLimits(s, 400, 550);
    else
        SetLimits(s, 25, 900);
}

// Like DistanceLimits but without the first-person case, so the narrow range of 1 to 2 is not left
// behind for a controller that does not set limits of its own.
void DetachLimits(GmCamState* s, const GmCamBuffFlags& buffs) {
    if (buffs.shoulderBuff)
        SetLimits(s, 400, 550);
    else
        SetLimits(s, 25, 900);
}

// Makes the direction now on screen both the wanted and the eased yaw, leaving no turn to finish.
// Storing it as the persistent angle lets the next GmCamPrepareState start from it.
void KeepViewDirection(GmCamState* s) {
    s->wantYaw = s->yaw = GmCamViewYaw(*s);
    if (s->flags & GMCAM_FLAG_PERSISTENT)
        s->m_persistentAngle = s->wantYaw;
}

// Turns toward a target agent at tension 3; false without one. A target whose view has gone counts
// as none.
bool GmCamLookAtTarget(GmCamState* s, AgentId agent, AgentId target, float* tension) {
    GMCAM_ASSERT(tension, "tension != NULL");
    if (!agent || !target || !AvValidate(target))
        return false;
    Vec3 a, b;
    AvGetPosition(&a, agent);
    AvGetPosition(&b, target);
    s->wantYaw = std::atan2(b.y - a.y, b.x - a.x);
    if (s->flags & GMCAM_FLAG_PERSISTENT)
        s->m_persistentAngle = s->wantYaw;
    GmCamUnwrapYaw(s);
    *tension = 3.0f;
    return true;
}

// Leaving first person takes an accumulated zoom-out of more than two steps; it drains by half a
// step per second.
void FirstPersonExit(GmCamController* controller, GmCamState* s, float elapsed) {
    GmCamFirstPerson* fp = GmCamGetFirstPerson();
    if (!fp->firstPerson)
        return;
    if (fp->zoomOutAccum > 2) {
        // Both values are cleared before Zoom is called; with the flag still set, the controller's
        // Zoom would only add to the accumulator again.
        fp->firstPerson = 0;
        fp->zoomOutAccum = 0;
        controller->Zoom(s, -1);
    } else if (fp->zoomOutAccum > 0) {
        fp->zoomOutAccum = MathMax(fp->zoomOutAccum - elapsed / 2, 0.0f);
    }
}

// Draws the camera in at 5 units per second down to 275 once selection and action timers have
// reached a minute and no zoom is on record, since a zoom sets zoomTimer to 0. The MathMax stops
// it at the mark: from 275.05 with a step of 0.1 it moves just 0.05.
void CreepIn(GmCamState* s, float elapsed) {
    if (s->selectTimer > CREEP_IDLE && s->actionTimer >= CREEP_IDLE && std::isinf(s->zoomTimer) &&
        s->wantDistance > CREEP_DISTANCE)
        GmCamAddDistance(s, MathMax(-CREEP_SPEED * elapsed, CREEP_DISTANCE - s->wantDistance), false);
}

// The heading is taken from the yaw after the input has changed it, so the order matters. Under
// free look the player can look around without altering the stored heading.
void HeadingInput(GmCamState* s, uint32_t bits, const Vec2& v) {
    GmCamBaseInput(s, bits, v);
    if (!(s->flags & GMCAM_FLAG_FREE_LOOK))
        SetHeadingFromYaw(*s);
}

// Steps below 0 zoom out and are added as a positive amount; zooming in leaves the sum alone.
void FirstPersonAccumulate(float steps) {
    if (steps < 0)
        GmCamGetFirstPerson()->zoomOutAccum += -steps;
}

// The observer views' common start.
void ObserverCreate(GmCamState* s, GmCamSmoothed* point, const Vec3& goal, float maxDistance,
                    float minDistance) {
    s->flags |= GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_HIGH_GROUND;
    SetLimits(s, minDistance, maxDistance);
    point->goal = Vec3{goal.x, goal.y, goal.z - OBSERVER_RAISE};
    const Vec3& look = s->lookAt.current;
    point->current =
        std::isfinite(look.x) && std::isfinite(look.y) && std::isfinite(look.z) ? look : point->goal;
}

// Gives the observer view its own pitch range, distance and curve while keeping the direction on
// screen. It clears the persistent flag, so changes made while observing are not stored, and the
// next GmCamPrepareState brings back the player's own yaw and distance.
void ObserverRebase(GmCamState* s, float minPitch, float maxPitch, float curveNear, float curveFar,
                    float distance) {
    s->minPitch = minPitch;
    s->maxPitch = maxPitch;
    s->curveNear = curveNear;
    s->curveFar = curveFar;
    s->wantDistance = distance;
    s->pitchMode = 0;
    s->flags = (s->flags & ~(GMCAM_FLAG_PERSISTENT | GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_HIGH_GROUND)) |
               GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_HIGH_GROUND;
    s->wantHeightOffset = 0;
    s->wantYaw = GmCamViewYaw(*s);
    GmCamUnwrapYaw(s);
}

void ObserverDetach(GmCamState* s) {
    s->flags &= ~(GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_HIGH_GROUND);
    SetLimits(s, 25, 900);
}

// Enough for the difference of two angles that each lie within [-pi, pi]: 3.5 becomes about -2.78,
// the shorter way round. A value beyond 3 pi would remain out of range.
float WrapOnce(float a) {
    if (a > GMCAM_PI)
        return a - 2 * GMCAM_PI;
    if (a < -GMCAM_PI)
        return a + 2 * GMCAM_PI;
    return a;
}

}  // namespace GmCamCtlDetail

using namespace GmCamCtlDetail;

// ---- Shared ----

void GmCamPrepareState(GmCamState* s) {
    s->flags |= GMCAM_FLAG_PERSISTENT;
    s->wantYaw = s->m_persistentAngle;
    s->wantDistance = s->persistentDistance;
    GmCamUnwrapYaw(s);
}

// These are flags, not counters, so a skill replayed after a rebuild simply sets its flag again.
void GmCamBuffFlags::Started(uint32_t skill) {
    if (skill == GMCAM_SKILL_SHOULDER)
        shoulderBuff = 1;
    else if (skill == GMCAM_SKILL_HIGH)
        highBuff = 1;
}

void GmCamBuffFlags::Ended(uint32_t skill) {
    if (skill == GMCAM_SKILL_SHOULDER)
        shoulderBuff = 0;
    else if (skill == GMCAM_SKILL_HIGH)
        highBuff = 0;
}

// Rotation wins when both bits are set, and a zoom is then ignored.
void GmCamBaseInput(GmCamState* s, uint32_t bits, const Vec2& v) {
    const float rate = GMCAM_ROTATE_FACTOR * GmCamGetTurnRate();
    if (bits & GMCAM_INPUT_ROTATE) {
        if (v.x != 0)
            GmCamAddYaw(s, -v.x * rate, true);
        if (v.y != 0)
            GmCamAddPitch(s, -v.y * rate, true);
    } else if ((bits & GMCAM_INPUT_ZOOM) && v.y != 0) {
        float m = 1;
        // Zooming in slows down near the character: the factor is 1 from 400 outward, 0.5 at 212.5
        // and stays at 0.2 from 100 inward. Zooming out keeps the full rate.
        if (v.y > 0)
            m = MathMax(MathMin((s->wantDistance - 25.0f) / 375.0f, 1.0f), 0.2f);
        GmCamAddDistance(s, -v.y * 750.0f * m, true);
        s->zoomTimer = 0;
    }
}

// Wheel steps take effect at once: the eased distance is set together with the wanted one. Zero
// steps return early, so they do not count as a zoom and leave zoomTimer running.
void GmCamBaseZoom(GmCamState* s, float steps) {
    if (steps == 0)
        return;
    float d = s->wantDistance - GMCAM_ZOOM_STEP * steps;
    d = d > s->maxDistance ? s->maxDistance : (d < s->minDistance ? s->minDistance : d);
    s->wantDistance = d;
    if (s->flags & GMCAM_FLAG_PERSISTENT)
        s->persistentDistance = d;
    s->distance = d;
    s->zoomTimer = 0;
}

void GmCamController::Input(GmCamState* state, uint32_t bits, const Vec2& v) {
    GmCamBaseInput(state, bits, v);
}

void GmCamController::Zoom(GmCamState* state, float steps) {
    GmCamBaseZoom(state, steps);
}

// ---- Follow ----

GmCamFollowCtl::GmCamFollowCtl(GmCamState* s, AgentId target) : targetAgent(target) {
    GmCamPrepareState(s);
    // Under free look the view is the player's own and the stored movement heading may be stale
    // (a turn on the spot does not update it): re-aiming at it would throw the player's look away
    // whenever a walk mode ends.
    if (!(s->flags & GMCAM_FLAG_FREE_LOOK) && s->inputTimer >= FOLLOW_DELAY &&
        s->resetTimer >= FOLLOW_DELAY) {
        float heading[2];
        CharCliGetCameraHeading(heading);
        s->wantYaw = std::atan2(heading[1], heading[0]);
        if (s->flags & GMCAM_FLAG_PERSISTENT)
            s->m_persistentAngle = s->wantYaw;
        GmCamUnwrapYaw(s);
    }
}

// A target takes the yaw over entirely. Without one, the timers tell which came last, a smaller
// value being more recent, and that decides whether the view may follow the character's facing.
uint32_t GmCamFollowCtl::Update(GmCamState* s, float elapsed, AgentId agent) {
    if (!Live(agent))
        return 0;
    FirstPersonExit(this, s, elapsed);
    const Vec3 look =
        LookPoint(agent, buffs, AvGetStatusFlags(agent) & STATUS_LOW_LOOK ? LOOK_HEIGHT_LOW : LOOK_HEIGHT);
    Vec2 facing;
    AvGetFacing(&facing, agent);
    float tension = GMCAM_TENSION;
    if (!GmCamLookAtTarget(s, agent, targetAgent, &tension)) {
        // Camera input or an action at least as recent as the last move: the lock is worked out
        // afresh on each update, so turning the view away releases it.
        if (s->inputTimer <= s->moveTimer || s->actionTimer <= s->moveTimer) {
            headingLocked = GmCamHeadingAligned(*s);
        } else {
            // After a newer move the lock latches. Once view and heading have lined up it holds,
            // even if they drift apart again, until newer input or action leads back to the branch
            // above.
            headingLocked = headingLocked || GmCamHeadingAligned(*s);
            if (headingLocked) {
                SetHeading(facing.x, facing.y);
                // Standing still, the heading is updated but the view is not turned.
                if (CharCliControlledMovedRecently())
                    GmCamSetYawFromVector(s, facing);
            }
        }
    }
    // Comes after the target and lock handling, so with this feature on the facing replaces
    // whatever yaw they chose.
    if (FeatureIsEnabled(FEATURE_CAMERA_FOLLOWS_PLAYER))
        GmCamSetYawFromVector(s, facing);
    DistanceLimits(s, buffs);
    GmCamSolve(s, elapsed, tension, look, facing, GmCamGetAdjustableViewAngle());
    return 1;
}

void GmCamFollowCtl::Detach(GmCamState* s) {
    DetachLimits(s, buffs);
}

void GmCamFollowCtl::Input(GmCamState* s, uint32_t bits, const Vec2& v) {
    HeadingInput(s, bits, v);
}

// In first person the steps only build up toward FirstPersonExit, which acts on the next update.
void GmCamFollowCtl::Zoom(GmCamState* s, float steps) {
    GmCamFirstPerson* fp = GmCamGetFirstPerson();
    if (fp->firstPerson) {
        FirstPersonAccumulate(steps);
        return;
    }
    GmCamBaseZoom(s, steps);
    SetHeadingFromYaw(*s);
    // The exact comparison works because GmCamBaseZoom assigns the lower limit itself when it
    // clamps. With the shoulder buff that limit is 400, so this is not reached there.
    if (s->wantDistance == 25.0f)
        fp->firstPerson = 1;
}

// ---- Cinematic ----

uint32_t GmCamCinematicCtl::Update(GmCamState* s, float elapsed, AgentId) {
    // The request can stand before the script has arrived or after it was dropped: no script gives
    // no camera, and the view stays as it was.
    if (!CinematicCliIsPlaying())
        return 0;
    // The angle starts at 0 so that the assertion below catches a script that gives none.
    float e[3], l[3], fov = 0;
    uint32_t flags = 0;
    CinematicCliUpdate(elapsed, e, l, &fov, &flags);
    GMCAM_ASSERT(fov != 0.0f, "fov != 0.0f");
    const Vec3 eye{e[0], e[1], e[2]}, look{l[0], l[1], l[2]};
    // The eye mirrored through the look-at point, for looking behind: an eye at x = 0 and a
    // look-at at x = 10 put it at x = 20.
    const Vec3 behind{2 * look.x - eye.x, 2 * look.y - eye.y, 2 * look.z - eye.z};
    // Bit 2 asks for easing toward the new points. Without it they are set as both current and
    // goal, a hard cut with nothing left to ease.
    if (flags & 2) {
        GmCamSmoothPointAround(&s->eye, elapsed, eye, look);
        GmCamSmoothPointAround(&s->farPoint, elapsed, behind, look);
        GmCamSmoothPoint(&s->lookAt, elapsed, GMCAM_INFINITE, 10.0f, look, true);
        GmCamSmoothAngle(&s->viewAngle, elapsed, fov);
    } else {
        s->eye = GmCamSmoothed{eye, eye};
        s->farPoint = GmCamSmoothed{behind, behind};
        s->lookAt = GmCamSmoothed{look, look};
        s->viewAngle = GmCamSmoothedAngle{fov, fov};
    }
    // The script has ended: the request goes, and with it this controller.
    if (flags & 1)
        GmCamSetModeRequest(GMCAM_REQUEST_CINEMATIC, 0);
    return 1;
}

// ---- Death orbit ----

GmCamOrbitCtl::GmCamOrbitCtl(GmCamState* s, AgentId agent) {
    Vec2 facing;
    AvGetFacing(&facing, agent);
    const float f = std::atan2(facing.y, facing.x);
    const float v = GmCamViewYaw(*s);
    // Picks the direction that leads the view to the facing by the shorter way. A view at 0 and a
    // facing at 1 give +1; a view at -3 and a facing at 3 are more than pi apart, so the short way
    // crosses the wrap and the result is -1.
    orbitSign = (v < f) == (std::fabs(f - v) < GMCAM_PI) ? 1.0f : -1.0f;
    s->minDistance = 150;
    // With the flag off, the orbit's yaw and distance are not stored, and the controller that
    // follows can return to the player's own.
    s->flags &= ~GMCAM_FLAG_PERSISTENT;
    s->minPitch = 15 * DEG;
    s->maxPitch = 45 * DEG;
    s->pitchMode = 0;
    s->curveNear = 150;
    s->curveFar = 700;
    s->wantHeightOffset = 0;
    s->wantYaw = v;
    s->wantDistance = 700;
    GmCamUnwrapYaw(s);
}

uint32_t GmCamOrbitCtl::Update(GmCamState* s, float elapsed, AgentId agent) {
    if (!Live(agent))
        return 0;
    Vec3 look;
    AvGetPosition(&look, agent);
    Vec2 facing;
    AvGetFacing(&facing, agent);
    // The drift is 0.04 radians per second, a full turn in about 157 seconds. The first input or
    // zoom sets orbitFactor to 0, and the player then has the view for as long as this controller
    // lasts.
    if (orbitFactor != 0)
        GmCamAddYaw(s, elapsed * 0.04f * orbitSign, false);
    AvStatRecord health;
    AvGetStats(agent, &health);
    const float goal = health.status & CHAR_STATUS_DEAD ? 0.0f : -LOOK_HEIGHT * AvGetHeight(agent);
    const float step = 100.0f * elapsed;
    if (heightOffset < goal)
        heightOffset = MathMin(heightOffset + step, goal);
    else if (heightOffset > goal)
        heightOffset = MathMax(heightOffset - step, goal);
    s->wantHeightOffset = heightOffset;
    GmCamSolve(s, elapsed, 0.2f, look, facing, GmCamGetAdjustableViewAngle());
    return 1;
}

void GmCamOrbitCtl::Detach(GmCamState* s) {
    s->minDistance = 25;
}

void GmCamOrbitCtl::Input(GmCamState* s, uint32_t bits, const Vec2& v) {
    orbitFactor = 0;
    if (s->pitchMode == 0)
        s->pitchMode = 1;
    GmCamBaseInput(s, bits, v);
}

void GmCamOrbitCtl::Zoom(GmCamState* s, float steps) {
    orbitFactor = 0;
    if (s->pitchMode == 0)
        s->pitchMode = 1;
    GmCamBaseZoom(s, steps);
}

// ---- Aim ----

GmCamAimCtl::GmCamAimCtl(GmCamState* s, AgentId target)
    : targetAgent(target), aimMax(std::cos(15 * DEG)), aimMin(-std::cos(30 * DEG)) {
    GmCamPrepareState(s);
    // Starting as already holding after recent input keeps the first update from replacing the
    // wanted yaw with the view's direction.
    holding = s->inputTimer < HOLD_TIME || s->resetTimer < HOLD_TIME ? 1 : 0;
}

// Follows the facing gently, at tension 0.7, while the aim is outside both cones and input has
// rested for a second; otherwise it holds the view at tension 8.
uint32_t GmCamAimCtl::Update(GmCamState* s, float elapsed, AgentId agent) {
    if (!Live(agent))
        return 0;
    const Vec3 look = LookPoint(agent, buffs, LOOK_HEIGHT);
    Vec2 facing;
    AvGetFacing(&facing, agent);
    float tension = 0.7f;
    if (!GmCamLookAtTarget(s, agent, targetAgent, &tension)) {
        const bool free =
            s->inputTimer >= HOLD_TIME && s->resetTimer >= HOLD_TIME && aimMin <= aim.y && aim.y <= aimMax;
        if (free) {
            GmCamSetYawFromVector(s, facing);
        } else {
            tension = 8.0f;
            // Done only on the change from free to holding. Repeated on every tick it would
            // overwrite the yaw that the player's input has added since.
            if (!holding)
                KeepViewDirection(s);
        }
        holding = free ? 0 : 1;
    }
    DistanceLimits(s, buffs);
    GmCamSolve(s, elapsed, tension, look, facing, GmCamGetAdjustableViewAngle());
    return 1;
}

// Stores the direction on screen, so the next controller's GmCamPrepareState continues from it and
// does not swing back to an older angle.
void GmCamAimCtl::Detach(GmCamState* s) {
    KeepViewDirection(s);
    DetachLimits(s, buffs);
}

// Keeps only the direction of the stick: (3, 4) becomes about (0.6, 0.8). Zero, NaN or overflowing
// input gives (0, 0), whose y of 0 lies between the limits and counts as free.
void GmCamAimCtl::Aim(const Vec2& v) {
    float scale = v.x * v.x + v.y * v.y;
    if (!(scale > 0) || !std::isfinite(scale)) {
        aim = Vec2{0, 0};
        return;
    }
    MathFastInvSqrt(&scale);
    aim = Vec2{v.x * scale, v.y * scale};
}

// With a target the update sets the yaw from its position each time, so input is dropped here.
void GmCamAimCtl::Input(GmCamState* s, uint32_t, const Vec2& v) {
    if (targetAgent)
        return;
    const float rate = GMCAM_ROTATE_FACTOR * GmCamGetTurnRate();
    if (v.x != 0)
        GmCamAddYaw(s, -v.x * rate, false);
    if (v.y != 0)
        GmCamAddPitch(s, -v.y * rate, false);
}

// ---- Move follow ----

GmCamMoveFollowCtl::GmCamMoveFollowCtl(GmCamState* s) {
    GmCamPrepareState(s);
}

// Follows the stored movement heading, not the facing, and gives it to the solver as the direction
// too. A quarter second after the last input the yaw turns back to it, except under free look.
uint32_t GmCamMoveFollowCtl::Update(GmCamState* s, float elapsed, AgentId agent) {
    if (!Live(agent))
        return 0;
    FirstPersonExit(this, s, elapsed);
    const Vec3 look = LookPoint(agent, buffs, LOOK_HEIGHT);
    float heading[2];
    CharCliGetCameraHeading(heading);
    const Vec2 h{heading[0], heading[1]};
    if (s->inputTimer > FOLLOW_DELAY && s->resetTimer > FOLLOW_DELAY && !(s->flags & GMCAM_FLAG_FREE_LOOK))
        GmCamSetYawFromVector(s, h);
    CreepIn(s, elapsed);
    DistanceLimits(s, buffs);
    GmCamSolve(s, elapsed, 8.0f, look, h, GmCamGetAdjustableViewAngle());
    return 1;
}

void GmCamMoveFollowCtl::Detach(GmCamState* s) {
    DetachLimits(s, buffs);
}

void GmCamMoveFollowCtl::Input(GmCamState* s, uint32_t bits, const Vec2& v) {
    HeadingInput(s, bits, v);
}

void GmCamMoveFollowCtl::Zoom(GmCamState* s, float steps) {
    if (GmCamGetFirstPerson()->firstPerson)
        FirstPersonAccumulate(steps);
    else
        GmCamBaseZoom(s, steps);
}

// ---- Facing follow ----

GmCamFacingFollowCtl::GmCamFacingFollowCtl(GmCamState* s) {
    GmCamPrepareState(s);
}

// Differs from the move follow in using the agent's facing, in a softer tension of 0.8, and in
// turning back even under free look.
uint32_t GmCamFacingFollowCtl::Update(GmCamState* s, float elapsed, AgentId agent) {
    if (!Live(agent))
        return 0;
    const Vec3 look = LookPoint(agent, buffs, LOOK_HEIGHT);
    Vec2 facing;
    AvGetFacing(&facing, agent);
    if (s->inputTimer > FOLLOW_DELAY && s->resetTimer > FOLLOW_DELAY)
        GmCamSetYawFromVector(s, facing);
    CreepIn(s, elapsed);
    DistanceLimits(s, buffs);
    GmCamSolve(s, elapsed, 0.8f, look, facing, GmCamGetAdjustableViewAngle());
    return 1;
}

void GmCamFacingFollowCtl::Detach(GmCamState* s) {
    KeepViewDirection(s);
    DetachLimits(s, buffs);
}

// ---- Observe ----

GmCamObserveCtl::GmCamObserveCtl(GmCamState* s, AgentId agent, const Vec3& goal) : m_agent(agent) {
    const bool rebase = (s->flags & GMCAM_FLAG_PERSISTENT) != 0;
    ObserverCreate(s, &point, goal, 1400, 150);
    if (rebase)
        ObserverRebase(s, 15 * DEG, 36 * DEG, 150, 1400, 700);
}

// A marker view has agent 0 and keeps to the stored goal. The assertion holds because a change of
// followed agent goes through a rebuild, which creates this controller anew.
uint32_t GmCamObserveCtl::Update(GmCamState* s, float elapsed, AgentId agent) {
    GMCAM_ASSERT(agent == m_agent, "agent == m_agent");
    Vec3 p = point.goal;
    if (m_agent) {
        if (!AvValidate(m_agent))
            return 0;
        AvGetPosition(&p, m_agent);
        // Live positions need the same raise that ObserverCreate built into the stored goal.
        p.z -= OBSERVER_RAISE;
    }
    GmCamSmoothPoint(&point, elapsed, GMCAM_INFINITE, 2.5f, p, false);
    GmCamSolve(s, elapsed, GMCAM_TENSION, point.current, Vec2{0, 1}, GmCamGetAdjustableViewAngle());
    return 1;
}

void GmCamObserveCtl::Detach(GmCamState* s) {
    ObserverDetach(s);
}

// ---- Battle view ----

GmCamBattleCtl::GmCamBattleCtl(GmCamState* s, AgentId agent, const Vec3& goal) : m_agent(agent) {
    const bool rebase = (s->flags & GMCAM_FLAG_PERSISTENT) != 0;
    ObserverCreate(s, &point, goal, 2250, 500);
    if (rebase)
        ObserverRebase(s, 22.5f * DEG, 45 * DEG, 500, 2250, 500);
}

// Averages the positions of agents whose flat distance from the centre lies between inner and
// outer, and returns the centre itself when there are none. An excludedTeam of 0 excludes nobody.
Vec3* GmCamBattleCtl::GroupCentre(Vec3* out, const Vec3& centre, float inner, float outer,
                                  uint32_t excludedTeam) {
    GMCAM_ASSERT(!m_reusableAgentArray.Count(), "!m_reusableAgentArray.Count()");
    // The rectangle is a coarse first pass whose corners reach too far: with outer = 168 an agent
    // at (150, 150) is inside it but 212 away, and the distance test below drops it.
    AvEnumAgentsInRect(Rect{centre.x - outer, centre.y - outer, centre.x + outer, centre.y + outer},
                       BATTLE_FILTER, &m_reusableAgentArray);
    Vec3 sum{0, 0, 0};
    uint32_t count = 0;
    for (AgentId agent : m_reusableAgentArray) {
        if (excludedTeam && TeamToken(agent) == excludedTeam)
            continue;
        Vec3 p;
        AvGetPosition(&p, agent);
        const float dx = p.x - centre.x, dy = p.y - centre.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < inner || d > outer)
            continue;
        sum = Vec3{sum.x + p.x, sum.y + p.y, sum.z + p.z};
        ++count;
    }
    // Emptied before returning, because Update calls this twice in a row and the assertion at the
    // top expects an empty array.
    m_reusableAgentArray.Clear();
    *out = count ? Vec3{sum.x / float(count), sum.y / float(count), sum.z / float(count)} : centre;
    return out;
}

// Finds the centre of the nearby group, aims past it toward any distant opposing group, and moves
// yaw, pitch and distance part of the way each tick. Recent player input scales that pull down to
// nothing.
uint32_t GmCamBattleCtl::Update(GmCamState* s, float elapsed, AgentId agent) {
    GMCAM_ASSERT(agent == m_agent, "agent == m_agent");
    Vec3 p = point.goal;
    if (m_agent) {
        if (!AvValidate(m_agent))
            return 0;
        AvGetPosition(&p, m_agent);
    }
    Vec3 c1;
    GroupCentre(&c1, p, 0, BATTLE_NEAR, 0);
    // A marker with nobody near yields the stored goal unchanged, which is already raised; raising
    // it again would lift the view by 200.
    if (c1.x != point.goal.x || c1.y != point.goal.y || c1.z != point.goal.z)
        c1.z -= OBSERVER_RAISE;
    Vec3 c2;
    GroupCentre(&c2, c1, 1000, 2000, m_agent ? TeamToken(m_agent) : 0);
    Vec3 aimPoint = c1;
    const float gx = c2.x - c1.x, gy = c2.y - c1.y;
    // With no far group c2 equals c1 and the gap is 0, so the view aims at the near group. Groups
    // on opposite sides can also average out to a gap below 1000 and are then ignored.
    if (gx * gx + gy * gy > 1000.0f * 1000.0f) {
        const float quarter = GMCAM_PI / 4;
        // Snaps the direction to steps of 45 degrees, so small movements of the far group mostly
        // leave the aim alone: 0.5 radians divided by a quarter of pi is 0.64, which rounds to 1
        // and gives 45 degrees.
        const float angle = float(MathRoundToInt(std::atan2(gy, gx) / quarter)) * quarter;
        aimPoint = Vec3{c1.x + 600 * std::cos(angle), c1.y + 600 * std::sin(angle), c1.z};
    }
    const float yawGoal = std::atan2(aimPoint.y - s->eye.current.y, aimPoint.x - s->eye.current.x);
    const Vec3 away{c1.x - point.current.x, c1.y - point.current.y, c1.z - point.current.z};
    const float awaySq = away.x * away.x + away.y * away.y + away.z * away.z;
    // Pulls back to 2250 when the tracked point is 2000 or more from the group, as after a jump to
    // a distant fight, and otherwise goes for 500.
    const float distGoal = awaySq >= 2000.0f * 2000.0f ? 2250.0f : 500.0f;
    const float dyaw = WrapOnce(yawGoal - s->wantYaw);
    const float dpitch = GmCamPitchForDistance(*s, distGoal) - s->wantPitch;
    const float ddist = distGoal - s->wantDistance;
    // The turn builds up over two seconds while the yaw is more than about 11 degrees off and dies
    // down again inside that range, so it starts and stops softly.
    if (std::fabs(dyaw) <= 0.19634955f)
        turnFactor = MathMax(turnFactor - elapsed, 0.0f);
    else
        turnFactor = MathMin(turnFactor + elapsed, 2.0f);
    // The automatic share after player input: 0 for the first 2 seconds, 0.5 at 4.5 and 1 from 7
    // on, where the ramp and the constant meet.
    const float w = s->inputTimer >= 7 ? 1.0f : MathMax(s->inputTimer - 2, 0.0f) * 0.2f;
    // Covers a fraction of the remaining angle, at full strength 2 * 1 * 0.02 = 4 percent in a
    // tick of 0.02 seconds. Capping the fraction at 1 keeps a long frame from overshooting.
    s->wantYaw = WrapOnce(s->wantYaw + MathMin(turnFactor * w * elapsed, 1.0f) * dyaw);
    if (s->flags & GMCAM_FLAG_PERSISTENT)
        s->m_persistentAngle = s->wantYaw;
    GmCamUnwrapYaw(s);
    s->pitchMode = 1;
    float pitch = s->wantPitch + MathMin(w * elapsed, 1.0f) * dpitch;
    pitch = pitch > GMCAM_PITCH_LIMIT ? GMCAM_PITCH_LIMIT
                                      : (pitch < -GMCAM_PITCH_LIMIT ? -GMCAM_PITCH_LIMIT : pitch);
    s->wantPitch = pitch;
    if (s->flags & GMCAM_FLAG_PERSISTENT)
        s->persistentPitch = pitch;
    float distance = s->wantDistance + MathMin(w * elapsed, 1.0f) * ddist;
    distance =
        distance > s->maxDistance ? s->maxDistance : (distance < s->minDistance ? s->minDistance : distance);
    s->wantDistance = distance;
    if (s->flags & GMCAM_FLAG_PERSISTENT)
        s->persistentDistance = distance;
    const Vec3 track{c1.x - point.current.x, c1.y - point.current.y, c1.z - point.current.z};
    // Within 168 of the group the tracking slows to a stop, so small shifts of its centre do not
    // keep the view moving; farther away it builds up over two seconds.
    if (track.x * track.x + track.y * track.y + track.z * track.z < BATTLE_NEAR * BATTLE_NEAR)
        trackSpeed = MathMax(trackSpeed - elapsed, 0.0f);
    else
        trackSpeed = MathMin(trackSpeed + elapsed, 2.0f);
    // The factor grows with the square of the distance: 300 at 500, 1200 at 1000, and it stops at
    // 1800 from about 1225 on.
    const float zoom = s->wantDistance / 500.0f;
    GmCamSmoothPoint(&point, elapsed, 300.0f * MathMin(zoom * zoom, 6.0f), 0.8f * trackSpeed, c1, false);
    GmCamSolve(s, elapsed, GMCAM_TENSION, point.current, Vec2{0, 1}, GmCamGetAdjustableViewAngle());
    return 1;
}

void GmCamBattleCtl::Detach(GmCamState* s) {
    ObserverDetach(s);
}

// ---- Pair view ----

GmCamPairCtl::GmCamPairCtl(GmCamState* s) {
    GmCamPrepareState(s);
    SetLimits(s, 25, 900);
}

// Frames the player together with one other agent, looking at the point between them. Without such
// an agent it acts much like the plain follow view, but does not turn the yaw.
uint32_t GmCamPairCtl::Update(GmCamState* s, float elapsed, AgentId agent) {
    if (!Live(agent))
        return 0;
    // The player's own view passes the filters too; pairing it with itself would give no
    // direction, so it is never the focus.
    TArray<AgentId> agents;
    AvEnumAgents(0x80, &agents);
    AgentId focus = 0;
    for (AgentId candidate : agents) {
        if (candidate != agent && TeamToken(candidate) == GMCAM_PAIR_TEAM_TOKEN) {
            focus = candidate;
            break;
        }
    }
    // Second choice: with no agent of the pair team about, the first one from the other filter
    // that is not the player. The array is emptied first so that the two lists do not mix.
    if (!focus) {
        agents.Clear();
        AvEnumAgents(8, &agents);
        for (AgentId candidate : agents) {
            if (candidate != agent) {
                focus = candidate;
                break;
            }
        }
    }
    Vec3 player;
    AvGetPosition(&player, agent);
    const float raise = LOOK_HEIGHT * AvGetHeight(agent);
    const Vec3 look{player.x, player.y, player.z - raise};
    Vec2 facing;
    AvGetFacing(&facing, agent);
    bool turn;
    if (s->inputTimer <= s->moveTimer || s->actionTimer <= s->moveTimer) {
        headingLocked = GmCamHeadingAligned(*s);
        turn = false;
    } else {
        headingLocked = headingLocked || GmCamHeadingAligned(*s);
        turn = true;
    }
    if (!focus) {
        if (turn && headingLocked)
            SetHeading(facing.x, facing.y);
        SetLimits(s, 25, 900);
        GmCamSolve(s, elapsed, GMCAM_TENSION, look, facing, GmCamGetAdjustableViewAngle());
        return 1;
    }
    SetLimits(s, 600, 800);
    Vec3 other;
    AvGetPosition(&other, focus);
    // The look point already contains the player's raise, so it is subtracted once more for the
    // other agent. With a raise of 92 and z values of 0 and -50, the result is -117, which is 92
    // above their average.
    const Vec3 mid{(look.x + other.x) / 2, (look.y + other.y) / 2, (look.z + other.z - raise) / 2};
    const float dx = other.x - player.x, dy = other.y - player.y;
    const float c = std::cos(PAIR_TURN), sn = std::sin(PAIR_TURN);
    // Rotates the line from player to focus by about -11.5 degrees, so the view looks slightly
    // across the pair and not straight along it.
    const Vec2 d{dx * c - dy * sn, dy * c + dx * sn};
    // The yaw is left to the player for a quarter second after input, and also for as long as
    // input or an action is more recent than the last move.
    if (turn && s->inputTimer > FOLLOW_DELAY && s->resetTimer > FOLLOW_DELAY)
        GmCamSetYawFromVector(s, d);
    GmCamSolve(s, elapsed, GMCAM_TENSION, mid, d, GmCamGetAdjustableViewAngle());
    return 1;
}

void GmCamPairCtl::Input(GmCamState* s, uint32_t bits, const Vec2& v) {
    if (s->pitchMode == 0)
        s->pitchMode = 1;
    GmCamBaseInput(s, bits, v);
}

void GmCamPairCtl::Zoom(GmCamState* s, float steps) {
    if (s->pitchMode == 0)
        s->pitchMode = 1;
    GmCamBaseZoom(s, steps);
}
