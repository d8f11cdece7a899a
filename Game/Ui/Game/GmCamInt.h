// The game camera's insides: the state the controllers and the motion solver share, the
// controller classes, the solver and its helpers, and the camera object's accessors that the
// controllers (and the camera's tests) use.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Game/Ui/Game/GmCam.h"

#include <cstdint>
#include <limits>

// An assertion that reports the text the camera's invariants are known by.
#define GMCAM_ASSERT(expr, text) \
    (static_cast<bool>(expr) ? static_cast<void>(0) : AssertFailed(text, __FILE__, __LINE__))

constexpr float GMCAM_PI = 3.14159265f;
constexpr float GMCAM_INFINITE = std::numeric_limits<float>::infinity();

// State flags.
constexpr uint32_t GMCAM_FLAG_FREE_LOOK = 0x01;  // rotating does not re-aim the walking heading
constexpr uint32_t GMCAM_FLAG_INVERT_Y = 0x02;
constexpr uint32_t GMCAM_FLAG_NO_PULL_IN = 0x04;   // no line-of-sight pull-in, no terrain lift
constexpr uint32_t GMCAM_FLAG_HIGH_GROUND = 0x08;  // eye and far point 100 above the ground
constexpr uint32_t GMCAM_FLAG_NO_TERRAIN = 0x10;   // no profile pitch, no ground clamp
constexpr uint32_t GMCAM_FLAG_PERSISTENT = 0x20;   // wanted values are also remembered

// Solver constants.
constexpr float GMCAM_TENSION = 6.0f;
constexpr float GMCAM_LEVEL = -20.0f;
constexpr float GMCAM_LIFT_RADIUS = 50.0f;
constexpr float GMCAM_LIFT_DROP = 10000.0f;
constexpr float GMCAM_CELL = 96.0f;
constexpr float GMCAM_SIGHT_MIN_DISTANCE = 55.0f;
constexpr float GMCAM_SNAP_SQ = 250000.0f;
constexpr float GMCAM_PITCH_LIMIT = 0.9424779f;
constexpr float GMCAM_ZOOM_STEP = 93.75f;
constexpr float GMCAM_ROTATE_FACTOR = 0.0013962634f;
constexpr float GMCAM_DEFAULT_VIEW_ANGLE = 1.3089970f;

struct GmCamSmoothed {
    Vec3 current;
    Vec3 goal;
};
struct GmCamSmoothedAngle {
    float current;
    float goal;
};

struct GmCamState {
    int32_t pitchMode = 1;
    float maxPitch = 0.5235988f;
    float minPitch = -0.3926991f;
    float curveFar = 900.0f;
    float curveNear = 25.0f;
    float yaw = GMCAM_INFINITE;
    float pitch = 0.0f;
    float distance = 400.0f;
    float heightOffset = 0.0f;
    uint32_t flags = 0;
    float m_persistentAngle = GMCAM_INFINITE;
    float persistentPitch = 0.224f;
    float persistentDistance = 400.0f;
    float tension = GMCAM_TENSION;
    float moveTimer = GMCAM_INFINITE;
    float inputTimer = GMCAM_INFINITE;
    float actionTimer = GMCAM_INFINITE;
    float selectTimer = GMCAM_INFINITE;
    float resetTimer = 0.0f;
    float zoomTimer = GMCAM_INFINITE;
    float wantYaw = GMCAM_INFINITE;
    float wantPitch = 0.224f;
    float wantDistance = 400.0f;
    float maxDistance = 900.0f;
    float minDistance = 25.0f;
    float wantHeightOffset = 0.0f;
    GmCamSmoothed eye{};
    GmCamSmoothed farPoint{};
    GmCamSmoothed lookAt{};
    GmCamSmoothedAngle viewAngle{};
    TArray<Vec3> m_lineList{21};
};

// ---- The solver (one call per frame inside a controller's update) ----
void GmCamSolve(GmCamState* state, float t, float tension, const Vec3& target, const Vec2& facing,
                float viewAngle);
void GmCamAddYaw(GmCamState* state, float delta, bool snap);
void GmCamAddPitch(GmCamState* state, float delta, bool snap);
void GmCamAddDistance(GmCamState* state, float delta, bool snap);
void GmCamSetYawFromVector(GmCamState* state, const Vec2& v);
void GmCamUnwrapYaw(GmCamState* state);
float GmCamPitchForDistance(const GmCamState& state, float distance);
bool GmCamHeadingAligned(const GmCamState& state);
float GmCamApproachAngle(float current, float wanted, float rate, float t, float* delta);
float GmCamApproach(float current, float wanted, float rate, float t);
void GmCamSmoothPoint(GmCamSmoothed* point, float t, float maxSpeed, float rate, const Vec3& to, bool snap);
void GmCamSmoothPointAround(GmCamSmoothed* point, float t, const Vec3& to, const Vec3& centre);
void GmCamSmoothAngle(GmCamSmoothedAngle* angle, float t, float v);
void GmCamSanitizeVector(Vec3* v, float replacement);
// The eye lifted so that a sphere of the radius around it rests on the terrain; unchanged outside
// the map, without terrain cells around it, or when the sphere touches nothing.
Vec3* GmCamLiftAboveTerrain(Vec3* out, const Vec3& point, float radius);
float GmCamTerrainPitch(GmCamState* state, const Vec2& direction, float pitch, float distance,
                        const Vec3& lookAt);
// The slope (z per unit of horizontal distance) of the lowest ray from the look-at that clears
// the terrain profile toward direction; s0 when nothing is in the way.
float GmCamProfileSlope(GmCamState* state, const Vec2& direction, float s0, float distance,
                        const Vec3& lookAt);
// atan2 of look-at minus eye (current points), a not-a-number difference counting as minus
// infinity.
float GmCamViewYaw(const GmCamState& state);

// ---- Controllers ----
class GmCamController {
public:
    virtual ~GmCamController() = default;
    virtual uint32_t Update(GmCamState* state, float elapsed, AgentId agent) = 0;
    virtual void BuffStarted(uint32_t) {}
    virtual void Detach(GmCamState*) {}
    virtual void Aim(const Vec2&) {}
    virtual void Input(GmCamState* state, uint32_t bits, const Vec2& v);
    virtual void Zoom(GmCamState* state, float steps);
    virtual void BuffEnded(uint32_t) {}
};

// The base input and zoom the controllers build on.
void GmCamBaseInput(GmCamState* state, uint32_t bits, const Vec2& v);
void GmCamBaseZoom(GmCamState* state, float steps);

constexpr uint32_t GMCAM_SKILL_SHOULDER = 2504;
constexpr uint32_t GMCAM_SKILL_HIGH = 3401;

// The buff flags of the walking controllers.
struct GmCamBuffFlags {
    uint32_t shoulderBuff = 0;
    uint32_t highBuff = 0;
    void Started(uint32_t skill);
    void Ended(uint32_t skill);
};

class GmCamFollowCtl : public GmCamController {
public:
    explicit GmCamFollowCtl(GmCamState* state, AgentId target);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void BuffStarted(uint32_t skill) override { buffs.Started(skill); }
    void BuffEnded(uint32_t skill) override { buffs.Ended(skill); }
    void Detach(GmCamState* state) override;
    void Input(GmCamState* state, uint32_t bits, const Vec2& v) override;
    void Zoom(GmCamState* state, float steps) override;

    AgentId targetAgent;
    GmCamBuffFlags buffs;
    uint32_t headingLocked = 0;
};

class GmCamCinematicCtl : public GmCamController {
public:
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void Input(GmCamState*, uint32_t, const Vec2&) override {}
};

class GmCamOrbitCtl : public GmCamController {
public:
    GmCamOrbitCtl(GmCamState* state, AgentId agent);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void Detach(GmCamState* state) override;
    void Input(GmCamState* state, uint32_t bits, const Vec2& v) override;
    void Zoom(GmCamState* state, float steps) override;

    float orbitSign = 1.0f;
    float orbitFactor = 1.0f;
    float heightOffset = 0.0f;
};

class GmCamFreeFlyCtl : public GmCamController {
public:
    explicit GmCamFreeFlyCtl(GmCamState* state);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void Detach(GmCamState* state) override;
    void Input(GmCamState* state, uint32_t bits, const Vec2& v) override;
    void Zoom(GmCamState* state, float steps) override;

    Vec3 position;
    float moveSpeed = 50.0f;
    float turnSpeed = 50.0f;
    uint32_t printed = 0;
};

class GmCamAimCtl : public GmCamController {
public:
    GmCamAimCtl(GmCamState* state, AgentId target);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void BuffStarted(uint32_t skill) override { buffs.Started(skill); }
    void BuffEnded(uint32_t skill) override { buffs.Ended(skill); }
    void Detach(GmCamState* state) override;
    void Aim(const Vec2& v) override;
    void Input(GmCamState* state, uint32_t bits, const Vec2& v) override;
    void Zoom(GmCamState*, float) override {}

    GmCamBuffFlags buffs;
    AgentId targetAgent;
    uint32_t holding = 0;
    float aimMax;
    float aimMin;
    Vec2 aim{0, 0};
};

class GmCamMoveFollowCtl : public GmCamController {
public:
    explicit GmCamMoveFollowCtl(GmCamState* state);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void BuffStarted(uint32_t skill) override { buffs.Started(skill); }
    void BuffEnded(uint32_t skill) override { buffs.Ended(skill); }
    void Detach(GmCamState* state) override;
    void Input(GmCamState* state, uint32_t bits, const Vec2& v) override;
    void Zoom(GmCamState* state, float steps) override;

    GmCamBuffFlags buffs;
};

class GmCamFacingFollowCtl : public GmCamController {
public:
    explicit GmCamFacingFollowCtl(GmCamState* state);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void BuffStarted(uint32_t skill) override { buffs.Started(skill); }
    void BuffEnded(uint32_t skill) override { buffs.Ended(skill); }
    void Detach(GmCamState* state) override;
    void Input(GmCamState*, uint32_t, const Vec2&) override {}
    void Zoom(GmCamState*, float) override {}

    GmCamBuffFlags buffs;
};

// The two observer views look at the followed agent or, without one, at a marker's ground point.
class GmCamObserveCtl : public GmCamController {
public:
    GmCamObserveCtl(GmCamState* state, AgentId agent, const Vec3& goal);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void Detach(GmCamState* state) override;

    AgentId m_agent;
    GmCamSmoothed point;
};

class GmCamBattleCtl : public GmCamController {
public:
    GmCamBattleCtl(GmCamState* state, AgentId agent, const Vec3& goal);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void Detach(GmCamState* state) override;
    // The average position of the agents between inner and outer from the centre, leaving out a
    // nonzero excluded team; the centre when none counts.
    Vec3* GroupCentre(Vec3* out, const Vec3& centre, float inner, float outer, uint32_t excludedTeam);

    AgentId m_agent;
    float turnFactor = 1.0f;
    float trackSpeed = 1.0f;
    TArray<AgentId> m_reusableAgentArray{64};
    GmCamSmoothed point;
};

constexpr uint32_t GMCAM_PAIR_TEAM_TOKEN = 1852796515;

class GmCamPairCtl : public GmCamController {
public:
    explicit GmCamPairCtl(GmCamState* state);
    uint32_t Update(GmCamState* state, float elapsed, AgentId agent) override;
    void Input(GmCamState* state, uint32_t bits, const Vec2& v) override;
    void Zoom(GmCamState* state, float steps) override;

    uint32_t headingLocked = 0;
};

// Sets flag 0x20 and takes the remembered yaw and distance as the wanted ones.
void GmCamPrepareState(GmCamState* state);

// ---- The camera object, for the controllers ----
GmCamState* GmCamGetState();
GmCamController* GmCamGetController();
GmCamKind GmCamGetKind();
float GmCamGetAdjustableViewAngle();
float GmCamGetTurnRate();
AgentId GmCamGetFollowedAgent();
// True while a buff of the skill is in the table.
bool GmCamHasBuffSkill(uint32_t skill);

// The first-person statics of the walking controllers.
struct GmCamFirstPerson {
    uint32_t firstPerson;
    float zoomOutAccum;
};
GmCamFirstPerson* GmCamGetFirstPerson();

// The free-fly key bits and speed factor; they live for the whole process.
constexpr uint32_t GMCAM_FLY_W = 0x01, GMCAM_FLY_S = 0x02, GMCAM_FLY_A = 0x04, GMCAM_FLY_D = 0x08,
                   GMCAM_FLY_UP = 0x10, GMCAM_FLY_DOWN = 0x20, GMCAM_FLY_ALT = 0x40, GMCAM_FLY_Q = 0x80,
                   GMCAM_FLY_E = 0x100, GMCAM_FLY_2 = 0x200, GMCAM_FLY_Z = 0x400;
struct GmCamFlyKeys {
    uint32_t bits;
    float speedFactor;
};
GmCamFlyKeys* GmCamGetFlyKeys();
// The debug line of the free-fly camera for a view (256 characters at most).
void GmCamFormatDebugLine(const Vec3& target, const Vec3& camera, float viewAngle, char16_t* out,
                          uint32_t outChars);
