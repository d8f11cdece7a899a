// The camera object: the mode requests and the controller they select, the rebuild that replaces
// the controller, the tick with its shake and near fade, the view handed out, and the buffs of the
// controlled character that some controllers react to.
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/GmCamInt.h"

#include <cmath>
#include <cstring>

namespace GmCamDetail {

// Keeps the one camera object and turns mode requests, world events and player input into one
// active controller and one view. A request that changes the kind, or a new followed agent, marker
// or target, ends in Rebuild, which detaches the old controller before building the next on the
// same GmCamState. Each tick advances the shake, feeds in the held turn input, lets the controller
// update that state, reads it back through View and fades the view agent when the eye is close.
// Buffs outlive controllers, so they can be replayed into a new one.
constexpr uint32_t SKILL_NO_FADE = GMCAM_SKILL_SHOULDER;
constexpr float FADE_NEAR_SQ = 3025.0f;  // 55 squared: fully faded
constexpr float FADE_FAR_SQ = 4225.0f;   // 65 squared: not faded
constexpr float TURN_INPUT_SCALE = 1600.0f;
constexpr float POINT_VIEW_DISTANCE = 400.0f;
constexpr float POINT_VIEW_PITCH = 0.224f;
constexpr float POINT_VIEW_HEIGHT = 80.0f;

// The lookup part of a buff record, split off so that Find can be given a bare id without building
// a whole GmCamBuff. The hash runs over the four bytes of the key, and equality compares the same
// field, so the two agree.
struct GmCamBuffKey {
    uint32_t key;
    uint32_t GetHash() const {
        uint8_t bytes[4];
        memcpy(bytes, &key, 4);
        return HashBytes(bytes, 4);
    }
    bool operator==(const GmCamBuffKey& other) const { return key == other.key; }
};

// A buff on the controlled character, allocated in GmCamAddBuff and owned by the camera's table.
// The table links records through m_hashLink inside the record itself, so a record has to be
// unlinked before it is deleted. The key holds the same value as buffId.
struct GmCamBuff : GmCamBuffKey {
    uint32_t skillId;
    uint32_t word;
    uint32_t buffId;
    THashLink<GmCamBuff> m_hashLink;
};

// A sliding window of three random offsets with a phase from 0 up to 1 between them. When the
// phase passes 1 the window moves on by one offset, which keeps the motion continuous where plain
// jitter jumps.
struct SmoothShake {
    float amplitude;
    float period;
    float phase;
    Vec3 previous;
    Vec3 current;
    Vec3 next;
};

// What GmCamReset puts back, along with the controller and the buff records the camera owns. The
// view angle, turn rate, first-person state and fly keys are statics outside it and survive a
// reset.
struct GmCamera {
    GmCamera();
    ~GmCamera();

    AgentId followedAgent = 0;
    GmCamState state;
    GmCamController* m_controller = nullptr;
    Vec2 turnInput{0, 0};
    AgentId fadedAgent = 0;
    uint8_t fadeAlpha = 255;
    AgentId targetAgent = 0;
    // The last view whose eye and look-at differ in x or y. The starting pair (1,1,1) and (0,0,0)
    // already differs, so View has a usable direction to fall back on before a controller has
    // produced one.
    Vec3 lastEye{1, 1, 1};
    Vec3 lastLookAt{0, 0, 0};
    uint32_t markerId = 0;
    uint32_t lookBehind = 0;
    // A shakeTime of 0 means no shake. While it runs, a shakePeriod of 0 selects plain jitter of
    // size shakeJitter, and any other period selects the smooth shake.
    float shakeTime = 0;
    float shakeJitter = 0;
    float shakePeriod = 0;
    // The kind chosen from the requests, which can differ from the controller in place: Rebuild
    // uses the follow controller when the followed agent is not live, and builds none when an
    // observer view has nothing to look at.
    GmCamKind kind = GMCAM_KIND_FOLLOW;
    SmoothShake smoothShake{};
    THashTable<GmCamBuff, GmCamBuffKey> buffs{&GmCamBuff::m_hashLink};
};

// One slot per request, where any non-zero value counts as requested. The slots are independent,
// so a request hidden by a higher one takes effect once that one is cleared.
uint32_t s_mode[GMCAM_REQUESTS];
float s_viewAngle = GMCAM_DEFAULT_VIEW_ANGLE;
float s_turnRate = 1.0f;
GmCamFirstPerson s_firstPerson{0, 0.0f};
GmCamFlyKeys s_flyKeys{0, 1.0f};

// One object for the whole process, built before anything can use it.
GmCamera& Camera() {
    static GmCamera camera;
    return camera;
}

// Clears the pointer before calling Detach, so anything that asks for the controller meanwhile
// gets null and not an object on its way out. Detach lets the controller put back the limits and
// flags it changed in the shared state.
void DestroyController(GmCamera& cam, bool detach) {
    if (!cam.m_controller)
        return;
    GmCamController* controller = cam.m_controller;
    cam.m_controller = nullptr;
    if (detach)
        controller->Detach(&cam.state);
    delete controller;
}

// Takes the head afresh each time, because the record just deleted held the link to its successor.
void FreeBuffs(GmCamera& cam) {
    while (GmCamBuff* buff = cam.buffs.Head()) {
        cam.buffs.Unlink(buff);
        delete buff;
    }
}

// Sets the view points to infinity, which marks that no view exists yet: View then falls back to
// the last good view, and the observer code tests for finite values. Of the flags only free look
// is cleared, so inverted Y survives a reset.
void ResetState(GmCamState* s) {
    s->flags &= ~GMCAM_FLAG_FREE_LOOK;
    s->yaw = GMCAM_INFINITE;
    s->m_persistentAngle = GMCAM_INFINITE;
    s->tension = GMCAM_TENSION;
    s->resetTimer = 0;
    s->wantHeightOffset = 0;
    s->viewAngle = GmCamSmoothedAngle{s_viewAngle, s_viewAngle};
    const Vec3 far{GMCAM_INFINITE, GMCAM_INFINITE, GMCAM_INFINITE};
    s->eye = s->farPoint = s->lookAt = GmCamSmoothed{far, far};
}

// The controller goes first, while the state it detaches from still holds its values. The smooth
// shake keeps its old offsets, but they are not read while shakePeriod is 0, and GmCamShakeSmooth
// refills them.
void ResetCamera(GmCamera& cam) {
    DestroyController(cam, true);
    cam.followedAgent = 0;
    FreeBuffs(cam);
    ResetState(&cam.state);
    cam.turnInput = Vec2{0, 0};
    cam.fadedAgent = 0;
    cam.fadeAlpha = 255;
    cam.targetAgent = 0;
    cam.lastEye = Vec3{1, 1, 1};
    cam.lastLookAt = Vec3{0, 0, 0};
    cam.markerId = 0;
    cam.lookBehind = 0;
    cam.kind = GMCAM_KIND_FOLLOW;
    cam.shakeTime = cam.shakeJitter = cam.shakePeriod = 0;
}

GmCamera::GmCamera() {
    ResetCamera(*this);
}

GmCamera::~GmCamera() {
    DestroyController(*this, false);
    FreeBuffs(*this);
}

// The rows are in priority order and the first requested one wins: with both DEAD and AIM set the
// result is the orbit kind. The POINTER and OUTPOST requests have no row, so they cannot change
// the kind.
GmCamKind SelectKind() {
    struct Row {
        uint32_t request;
        GmCamKind kind;
    };
    static const Row rows[] = {
        {GMCAM_REQUEST_FREE_FLY, GMCAM_KIND_FREE_FLY},
        {GMCAM_REQUEST_OBSERVER_AUTO, GMCAM_KIND_BATTLE},
        {GMCAM_REQUEST_OBSERVE, GMCAM_KIND_OBSERVE},
        {GMCAM_REQUEST_CINEMATIC, GMCAM_KIND_CINEMATIC},
        {GMCAM_REQUEST_DEAD, GMCAM_KIND_ORBIT},
        {GMCAM_REQUEST_PAIR_VIEW, GMCAM_KIND_PAIR},
        {GMCAM_REQUEST_FACING_FOLLOW, GMCAM_KIND_FACING_FOLLOW},
        {GMCAM_REQUEST_AIM, GMCAM_KIND_AIM},
        {GMCAM_REQUEST_MOVE_FOLLOW, GMCAM_KIND_MOVE_FOLLOW},
    };
    for (const Row& row : rows)
        if (s_mode[row.request])
            return row.kind;
    return GMCAM_KIND_FOLLOW;
}

// The observer views' starting point: the followed agent's position, or the marker's ground point;
// false when the marker is gone.
bool ObserverGoal(const GmCamera& cam, Vec3* goal) {
    if (cam.followedAgent) {
        // An agent already gone gives the look-at in force (it is infinite before the first view).
        if (!AvValidate(cam.followedAgent)) {
            *goal = cam.state.lookAt.current;
            if (!std::isfinite(goal->x) || !std::isfinite(goal->y) || !std::isfinite(goal->z))
                *goal = Vec3{0, 0, 0};
            return true;
        }
        AvGetPosition(goal, cam.followedAgent);
        return true;
    }
    CharMarkerInfo marker;
    if (!CharCliMarkerGet(cam.markerId, &marker)) {
        // Markers are the server's: one removed before the rebuild leaves the last view standing.
        LogMsg(LOG_ERROR, "Camera: marker %u is gone; no observer view", cam.markerId);
        return false;
    }
    const float ground = MapGetAltitude(PathPoint{marker.x, marker.y, marker.plane, nullptr}, 0.0f);
    *goal = Vec3{marker.x, marker.y, ground};
    return true;
}

// Tells a new controller about buffs that started before it existed, since BuffStarted is
// otherwise sent just once, when the buff arrives.
void ReplayBuffs(GmCamera& cam) {
    for (GmCamBuff* buff = cam.buffs.Head(); buff; buff = cam.buffs.Next(buff))
        cam.m_controller->BuffStarted(buff->skillId);
}

// Replaces the controller according to cam.kind and may leave none. The old one is detached before
// the new one is constructed. In the other order its Detach would overwrite the new limits, for
// example putting 25 to 900 over the 150 to 1400 that the observe view has just set.
void Rebuild(GmCamera& cam) {
    DestroyController(cam, true);
    GmCamState* s = &cam.state;
    switch (cam.kind) {
        case GMCAM_KIND_FREE_FLY:
            cam.m_controller = new GmCamFreeFlyCtl(s);
            return;
        case GMCAM_KIND_OBSERVE:
        case GMCAM_KIND_BATTLE: {
            if (!cam.followedAgent && !cam.markerId)
                return;
            Vec3 goal;
            if (!ObserverGoal(cam, &goal))
                return;
            if (cam.kind == GMCAM_KIND_OBSERVE)
                cam.m_controller = new GmCamObserveCtl(s, cam.followedAgent, goal);
            else
                cam.m_controller = new GmCamBattleCtl(s, cam.followedAgent, goal);
            return;
        }
        default:
            break;
    }
    // The remaining kinds are built around a live agent; the orbit constructor, for one, reads its
    // facing at once. Without one the follow controller stands in, and since cam.kind is left
    // alone, the requested kind comes back with the next rebuild that finds a live agent.
    const bool live = cam.followedAgent && AvValidate(cam.followedAgent);
    const GmCamKind kind = live ? cam.kind : GMCAM_KIND_FOLLOW;
    bool replay = true;
    switch (kind) {
        case GMCAM_KIND_CINEMATIC:
            cam.m_controller = new GmCamCinematicCtl;
            replay = false;
            break;
        case GMCAM_KIND_ORBIT:
            cam.m_controller = new GmCamOrbitCtl(s, cam.followedAgent);
            replay = false;
            break;
        case GMCAM_KIND_AIM:
            cam.m_controller = new GmCamAimCtl(s, cam.targetAgent);
            break;
        case GMCAM_KIND_MOVE_FOLLOW:
            cam.m_controller = new GmCamMoveFollowCtl(s);
            break;
        case GMCAM_KIND_FACING_FOLLOW:
            cam.m_controller = new GmCamFacingFollowCtl(s);
            break;
        case GMCAM_KIND_PAIR:
            cam.m_controller = new GmCamPairCtl(s);
            replay = false;
            break;
        default:
            cam.m_controller = new GmCamFollowCtl(s, cam.targetAgent);
            break;
    }
    if (replay)
        ReplayBuffs(cam);
}

void CheckMode(uint32_t mode) {
    ASSERT(mode < arrsize(s_mode));
}

// Draws each axis on its own around zero: an amplitude of 10 gives components from -5 to 5.
Vec3 RandomOffset(float amplitude) {
    const float x = RandomFloat(), y = RandomFloat(), z = RandomFloat();
    // The generator can round up to exactly 1; the offset stays within half the amplitude anyway.
    return Vec3{(x - 0.5f) * amplitude, (y - 0.5f) * amplitude, (z - 0.5f) * amplitude};
}

// Moves the window on by one offset and draws a new one at its far end, using the amplitude stored
// in the shake, which therefore has to be set before the first call.
void ShiftShake(SmoothShake* shake) {
    shake->previous = shake->current;
    shake->current = shake->next;
    shake->next = RandomOffset(shake->amplitude);
}

// Runs the shake down. On the first tick after the time has reached 0 a smooth shake is wiped once
// and its period cleared. With a period of 0.02 and a tick of 0.05 the phase grows by 2.5, so the
// window shifts twice and the phase ends at 0.5.
void ShakeClock(GmCamera& cam, float t) {
    if (cam.shakeTime == 0) {
        if (cam.shakePeriod != 0) {
            cam.smoothShake = SmoothShake{};
            cam.shakePeriod = 0;
        }
        return;
    }
    cam.shakeTime = MathMax(cam.shakeTime - t, 0.0f);
    if (cam.shakePeriod == 0)
        return;
    SmoothShake& shake = cam.smoothShake;
    shake.phase += t / shake.period;
    // Three shifts renew every point: a long frame over a short period needs no more than that.
    for (uint32_t shifts = 0; shake.phase >= 1 && shifts < 3; ++shifts) {
        ShiftShake(&shake);
        shake.phase -= 1;
    }
    // Written as a negation so that NaN gets in as well. A phase still at 1 or more after three
    // shifts keeps only its fraction, and one that is not finite restarts at 0.
    if (!(shake.phase < 1))
        shake.phase = std::isfinite(shake.phase) ? shake.phase - std::floor(shake.phase) : 0.0f;
}

// Reads the view out of the state without advancing it. During plain jitter every call draws a new
// offset, so two calls in one frame give slightly different points. The same offset is added to
// eye and look-at, which moves the view without turning it.
void View(GmCamera& cam, bool honourLookBehind, Vec3* eye, Vec3* lookAt, float* fov) {
    const GmCamState& s = cam.state;
    *eye = honourLookBehind && cam.lookBehind ? s.farPoint.current : s.eye.current;
    *lookAt = s.lookAt.current;
    *fov = s.viewAngle.current;
    ASSERT(*fov != 0.0f);
    if (cam.shakeTime != 0) {
        Vec3 offset;
        if (cam.shakePeriod == 0) {
            offset = RandomOffset(cam.shakeJitter);
        } else {
            const SmoothShake& shake = cam.smoothShake;
            MathCubicBlend(shake.phase, shake.previous, shake.current, shake.next, &offset);
        }
        MathVectorAdd(eye, *eye, offset);
        MathVectorAdd(lookAt, *lookAt, offset);
    }
    // With equal x and y the view has no horizontal direction, so the last good pair is used. This
    // also catches the state after a reset: both points are infinite, infinity equals infinity,
    // and the callers get finite values.
    if (eye->x == lookAt->x && eye->y == lookAt->y) {
        *eye = cam.lastEye;
        *lookAt = cam.lastLookAt;
    } else {
        cam.lastEye = *eye;
        cam.lastLookAt = *lookAt;
    }
}

// Fades the view agent as the eye nears the look-at point: clear at 55 or less, opaque from 65 on,
// linear between. At a distance of 59 the limit is (59 - 55) / 10 * 255 = 102. Comparing squares
// leaves the root to the narrow band between.
void NearFade(GmCamera& cam, const Vec3& eye, const Vec3& lookAt) {
    const Vec3 d{lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
    float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // Infinite coordinates can subtract to NaN, which would fail both comparisons below and reach
    // the root; it is treated as far away.
    if (std::isnan(d2))
        d2 = GMCAM_INFINITE;
    const AgentId candidate = d2 < FADE_FAR_SQ ? AvGetViewAgent() : 0;
    uint32_t alpha;
    if (d2 >= FADE_FAR_SQ) {
        alpha = 255;
    } else if (d2 <= FADE_NEAR_SQ) {
        alpha = 0;
    } else {
        float s = d2;
        MathFastSqrt(&s);
        // The clamp matters because the value is stored as a uint8_t, where 256 would turn into 0.
        alpha = MathRoundToUnsigned((s - 55.0f) / 10.0f * 255.0f);
        if (alpha > 255)
            alpha = 255;
    }
    // Nothing is sent while both agent and opacity stay the same, which is the usual case far from
    // the look-at point.
    if (candidate == cam.fadedAgent && alpha == cam.fadeAlpha)
        return;
    // The previous agent gets its opacity back before the new one is limited. Both steps set the
    // camera-inside state, so the new agent's value has to come last.
    if (cam.fadedAgent && cam.fadedAgent != candidate && AvValidate(cam.fadedAgent)) {
        AvSetOpacityLimit(cam.fadedAgent, 255);
        CharCliSetCameraInside(0);
    }
    if (candidate && AvValidate(candidate)) {
        AvSetOpacityLimit(candidate, alpha);
        CharCliSetCameraInside(alpha == 0);
    }
    cam.fadedAgent = candidate;
    cam.fadeAlpha = uint8_t(alpha);
}

// Pair view comes with certain skills on the maps that have it.
bool PairViewSkill(uint32_t skill) {
    const uint32_t map = MissionCliGetMapId();
    if (map < 686 || map > 688)
        return false;
    return (skill >= 2310 && skill <= 2327) || (skill >= 2401 && skill <= 2408) || skill == 2410;
}

}  // namespace GmCamDetail

using namespace GmCamDetail;

// ---- Accessors ----

GmCamState* GmCamGetState() {
    return &Camera().state;
}
// Null after a reset until the next rebuild, and while an observer kind has no goal.
GmCamController* GmCamGetController() {
    return Camera().m_controller;
}
GmCamKind GmCamGetKind() {
    return Camera().kind;
}
float GmCamGetAdjustableViewAngle() {
    return s_viewAngle;
}
float GmCamGetTurnRate() {
    return s_turnRate;
}
AgentId GmCamGetFollowedAgent() {
    return Camera().followedAgent;
}
GmCamFirstPerson* GmCamGetFirstPerson() {
    return &s_firstPerson;
}
GmCamFlyKeys* GmCamGetFlyKeys() {
    return &s_flyKeys;
}
// Walks the whole table, because it is hashed by buff id and not by skill.
bool GmCamHasBuffSkill(uint32_t skill) {
    const GmCamera& cam = Camera();
    for (GmCamBuff* buff = cam.buffs.Head(); buff; buff = cam.buffs.Next(buff))
        if (buff->skillId == skill)
            return true;
    return false;
}

// ---- Tick and view ----

void GmCamUpdate(float elapsed, Vec3* eye, Vec3* lookAt, float* viewAngle) {
    GmCamera& cam = Camera();
    ShakeClock(cam, elapsed);
    if (!cam.m_controller)
        return;
    // A held stick is a rate, so it is scaled by time: a turn of 1 over 0.02 seconds gives 1 *
    // 0.02 * 1600 = 32 input units. Clearing inputTimer marks the player as active, which holds
    // off the controllers' automatic turning.
    if (cam.turnInput.x != 0 || cam.turnInput.y != 0) {
        cam.m_controller->Input(
            &cam.state, GMCAM_INPUT_ROTATE,
            Vec2{cam.turnInput.x * elapsed * TURN_INPUT_SCALE, cam.turnInput.y * elapsed * TURN_INPUT_SCALE});
        cam.state.inputTimer = 0;
    }
    // The controller may replace itself here (a cinematic that ends clears its request).
    if (!cam.m_controller->Update(&cam.state, elapsed, cam.followedAgent))
        return;
    View(cam, true, eye, lookAt, viewAngle);
    if (GmCamHasBuffSkill(SKILL_NO_FADE))
        return;
    NearFade(cam, *eye, *lookAt);
}

void GmCamGetView(Vec3* position, Vec3* target, float* fov) {
    ASSERT(position);
    ASSERT(target);
    ASSERT(fov);
    *position = Vec3{0, 0, 0};
    *target = Vec3{0, 0, 0};
    *fov = 0;
    View(Camera(), true, position, target, fov);
}

// A shake hardly shows in the result, since its offset is on both points and cancels in the
// subtraction.
Vec3* GmCamGetTargetOffset(Vec3* out, uint32_t honourLookBehind) {
    Vec3 eye, lookAt;
    float fov;
    View(Camera(), honourLookBehind != 0, &eye, &lookAt, &fov);
    return MathVectorSub(out, lookAt, eye);
}

// At heading 0 the eye lies about 390 back along x and 89 above the look-at point, which itself is
// 80 above the ground. Subtracting from z raises a point, because z grows downward.
void GmCamGetPointView(const Vec2& ground, float heading, Vec3* eye, Vec3* lookAt) {
    // The map's ground where the point lies on it; 0 off the map.
    const float altitude = MapGetAltitude(PathPoint{ground.x, ground.y, 0, nullptr}, 0.0f);
    *lookAt = Vec3{ground.x, ground.y, altitude - POINT_VIEW_HEIGHT};
    const float c = std::cos(POINT_VIEW_PITCH);
    *eye = Vec3{lookAt->x - POINT_VIEW_DISTANCE * std::cos(heading) * c,
                lookAt->y - POINT_VIEW_DISTANCE * std::sin(heading) * c,
                lookAt->z - POINT_VIEW_DISTANCE * std::sin(POINT_VIEW_PITCH)};
}

// ---- What the camera looks at ----

void GmCamFollowAgent(AgentId agent) {
    GmCamera& cam = Camera();
    cam.followedAgent = agent;
    cam.markerId = 0;
    Rebuild(cam);
}

void GmCamLookAtMarker(uint32_t markerId) {
    GmCamera& cam = Camera();
    cam.followedAgent = 0;
    cam.markerId = markerId;
    Rebuild(cam);
}

// Rebuilding with no agent leaves a follow controller that produces no view, or no controller for
// the observer kinds. A cinematic carries on, because its update does not use the agent.
void GmCamOnAgentRemoved(AgentId agent) {
    GmCamera& cam = Camera();
    if (agent != cam.followedAgent)
        return;
    cam.followedAgent = 0;
    if (cam.kind != GMCAM_KIND_CINEMATIC)
        Rebuild(cam);
}

// Selecting the current target again clears it: 7 and then 7 ends with none. The rebuild is needed
// because the aim and follow controllers take the target in their constructors.
void GmCamSetTarget(AgentId agent) {
    GmCamera& cam = Camera();
    if (agent && agent != cam.followedAgent && agent != cam.targetAgent) {
        cam.targetAgent = agent;
        Rebuild(cam);
    } else if (cam.targetAgent) {
        cam.targetAgent = 0;
        Rebuild(cam);
    }
}

// ---- Modes ----

void GmCamSetModeRequest(uint32_t mode, uint32_t value) {
    CheckMode(mode);
    s_mode[mode] = value;
    GmCamera& cam = Camera();
    const GmCamKind kind = SelectKind();
    if (kind != cam.kind) {
        cam.kind = kind;
        Rebuild(cam);
    }
}

uint32_t GmCamGetModeRequest(uint32_t mode) {
    CheckMode(mode);
    return s_mode[mode];
}

uint32_t GmCamModeRequested(uint32_t mode) {
    CheckMode(mode);
    return s_mode[mode];
}

// The requests are cleared along with the camera, so the follow kind that ResetCamera stores
// matches what SelectKind would return.
void GmCamReset() {
    memset(s_mode, 0, sizeof s_mode);
    ResetCamera(Camera());
}

void GmCamSetLookBehind(uint32_t on) {
    if (on && s_mode[GMCAM_REQUEST_FREE_FLY])
        return;
    Camera().lookBehind = on;
}

void GmCamSetFreeLook(uint32_t on) {
    GmCamState& s = Camera().state;
    s.flags = on ? s.flags | GMCAM_FLAG_FREE_LOOK : s.flags & ~GMCAM_FLAG_FREE_LOOK;
}

uint32_t GmCamIsFreeLook() {
    return Camera().state.flags & GMCAM_FLAG_FREE_LOOK ? 1 : 0;
}

void GmCamSetInvertY(uint32_t on) {
    GmCamState& s = Camera().state;
    s.flags = on ? s.flags | GMCAM_FLAG_INVERT_Y : s.flags & ~GMCAM_FLAG_INVERT_Y;
}

// ---- Input ----

void GmCamSetTurnInput(const Vec2& turn) {
    GmCamera& cam = Camera();
    cam.turnInput = Vec2{turn.x, cam.state.flags & GMCAM_FLAG_INVERT_Y ? -turn.y : turn.y};
}

void GmCamInput(uint32_t kindBits, const Vec2& input) {
    GmCamera& cam = Camera();
    const Vec2 v{input.x, cam.state.flags & GMCAM_FLAG_INVERT_Y ? -input.y : input.y};
    if (cam.m_controller)
        cam.m_controller->Input(&cam.state, kindBits, v);
    cam.state.inputTimer = 0;
}

void GmCamZoomSteps(float steps) {
    GmCamera& cam = Camera();
    if (cam.m_controller)
        cam.m_controller->Zoom(&cam.state, steps);
    cam.state.inputTimer = 0;
}

void GmCamSetAimInput(const Vec2& aim) {
    GmCamera& cam = Camera();
    if (cam.m_controller)
        cam.m_controller->Aim(aim);
}

void GmCamRestartMoveTimer() {
    Camera().state.moveTimer = 0;
}
void GmCamRestartActionTimer() {
    Camera().state.actionTimer = 0;
}
void GmCamRestartSelectTimer() {
    Camera().state.selectTimer = 0;
}

// The test is negated so that NaN is refused too. The accepted angle is kept in radians, 90
// becoming about 1.571, and the controllers read it at their next update.
void GmCamSetViewAngle(float degrees) {
    // The angle comes from a preference: one the view cannot use keeps the angle in force.
    if (!(degrees > 0 && degrees < 180)) {
        LogMsg(LOG_ERROR, "Camera: view angle %f ignored", double(degrees));
        return;
    }
    s_viewAngle = degrees * GMCAM_PI / 180.0f;
}

void GmCamSetTurnRate(float rate) {
    s_turnRate = rate < 0.001f ? 0.001f : rate;
}

// ---- Shake ----

void GmCamShake(float amplitude, float seconds) {
    GmCamera& cam = Camera();
    cam.shakeJitter = amplitude;
    cam.shakeTime = seconds;
}

// Three shifts fill the whole window with random offsets, since the zeros written first are pushed
// out one by one. A period of 0 is not divided by: it reads as plain jitter, whose size is set to
// 0 here.
void GmCamShakeSmooth(float amplitude, float period, float seconds) {
    GmCamera& cam = Camera();
    SmoothShake& shake = cam.smoothShake;
    shake.phase = 0;
    shake.amplitude = amplitude;
    shake.period = period;
    shake.previous = shake.current = shake.next = Vec3{0, 0, 0};
    for (uint32_t i = 0; i < 3; ++i)
        ShiftShake(&shake);
    cam.shakeJitter = 0;
    cam.shakeTime = seconds;
    cam.shakePeriod = period;
}

// ---- Buffs ----

void GmCamAddBuff(const CharBuffTarget& record) {
    if (PairViewSkill(record.skill))
        GmCamSetModeRequest(GMCAM_REQUEST_PAIR_VIEW, 1);
    GmCamera& cam = Camera();
    GmCamBuff* buff = new GmCamBuff;
    buff->key = record.buffId;
    buff->skillId = record.skill;
    buff->word = record.value;
    buff->buffId = record.buffId;
    cam.buffs.Add(buff, buff->GetHash());
    if (cam.m_controller)
        cam.m_controller->BuffStarted(record.skill);
}

// The record leaves the table before the mode request is cleared, because that may rebuild and
// replay the table into the new controller. The skill is copied first, as it is needed after the
// record is deleted.
void GmCamRemoveBuff(uint32_t buffId) {
    GmCamera& cam = Camera();
    GmCamBuff* buff = cam.buffs.Find(GmCamBuffKey{buffId});
    if (!buff)
        return;
    const uint32_t skill = buff->skillId;
    if (cam.m_controller)
        cam.m_controller->BuffEnded(skill);
    cam.buffs.Unlink(buff);
    delete buff;
    if (PairViewSkill(skill))
        GmCamSetModeRequest(GMCAM_REQUEST_PAIR_VIEW, 0);
}
