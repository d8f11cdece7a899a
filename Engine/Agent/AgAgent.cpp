/*
 * Simulates one agent's movement, turning and collisions by formula instead of by tick: position
 * and facing at a time follow from the state stored at m_timeBase. Orders such as MoveTo, Turn and
 * Place first fold the elapsed time into that state through Settle, then work out when the next
 * thing happens: segment end, turn end, cell change, obstacle or contact with another agent.
 * Reschedule queues the agent for the earliest of these, and OnTimer serves what is due and queues
 * it again. Times are wrapping 32-bit milliseconds compared by signed difference, with 0 meaning
 * "none". Cell queries share scratch bit arrays in the context.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgentInt.h"

#include <cmath>

namespace AgAgentDetail {

// About 6.2 days in milliseconds, far enough below 2^31 that signed time differences keep their
// sign.
constexpr uint32_t MAX_DELAY = 0x1FFFFFFF;
// Shared by static obstacles and other agents; the count restarts when a leg straight to the
// target begins.
constexpr uint32_t MAX_DETOURS = 6;
// Float pi widened to double, so that an angle of exactly float pi, which atan2 can return, is not
// above the limit and stays unwrapped.
constexpr double PI_D = double(3.1415927f);
constexpr double TWO_PI_D = double(6.2831855f);

// Corrects by one turn at most, which is enough for the difference of two angles in [-pi, pi]: 3 -
// (-3) = 6 becomes about -0.283.
float WrapAngle(float a) {
    if (a > PI_D)
        return float(a - TWO_PI_D);
    if (a < -PI_D)
        return float(a + TWO_PI_D);
    return a;
}

// Whole milliseconds of a non-negative float duration, never 0 and never past the longest delay,
// so that a time field keeps 0 for "none" and stays comparable by signed difference.
uint32_t DurationMs(float ms) {
    // The negated test also sends NaN and infinity here, for example from a division by a zero
    // speed; converting those to an integer would be undefined.
    if (!(ms < float(MAX_DELAY)))
        return MAX_DELAY;
    const uint32_t whole = uint32_t(std::floor(ms));
    return whole ? whole : 1;
}

uint32_t NonZero(uint32_t time) {
    return time ? time : 1;
}

float DistSq(const AgentPosition& a, const AgentPosition& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Returns false and leaves v untouched when the length is zero, NaN or infinite.
bool Normalize(float v[2]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (!(len > 0.0f) || !std::isfinite(len))
        return false;
    v[0] /= len;
    v[1] /= len;
    return true;
}

// Calls visit(id) for every set bit.
template <class F>
void ForEachBit(const TBitArray& bits, F visit) {
    for (uint32_t w = 0; w < bits.Count(); ++w) {
        uint32_t word = bits.Word(w);
        while (word) {
            const uint32_t bit = uint32_t(__builtin_ctz(word));
            // Clears the lowest set bit, so ids come in ascending order: 10100 in binary gives 2,
            // then 4. A visit that returns false ends the whole walk.
            word &= word - 1;
            if (!visit(w * 32 + bit))
                return;
        }
    }
}

}  // namespace AgAgentDetail

// Positions start invalid until the agent is placed. The infinite m_facingAngle means "not yet
// derived from m_facing".
AgAgent::AgAgent(AgentContext* context, const AgCreateArgs& args)
    : m_context(context),
      m_id(args.agent),
      m_creationValue(args.creationValue),
      m_classValue(args.classValue),
      m_agentDef(args.agentDef),
      m_flags(args.flags),
      m_world(args.world),
      m_timeBase(args.timeBase),
      m_fullSpeed(args.fullSpeed),
      m_moveSpeed(args.moveSpeed),
      m_lastValidPoint(AgentInvalidPosition()),
      m_point(AgentInvalidPosition()),
      m_segmentPoint(AgentInvalidPosition()),
      m_targetPoint(AgentInvalidPosition()),
      m_facingAngle(HUGE_VALF),
      m_facing{args.facing[0], args.facing[1]},
      m_facingMode(args.facingMode),
      m_boundingRadius(args.boundingRadius),
      m_teamToken(args.teamToken),
      m_teamRadius(args.teamRadius) {
    SetKey(args.agent);
    // Keeps the spacing between team members in AgCombinedRadiusSq from exceeding the sum of the
    // bounding radii.
    if (!(m_teamRadius <= m_boundingRadius))
        AssertFailed("m_teamRadius <= m_boundingRadius", __FILE__, __LINE__);
}

AgAgent::~AgAgent() = default;

// Each world has its own clock, so times from one must not be mixed into the other.
uint32_t AgAgent::Now() const {
    return m_context->world[m_world].timerQueue.GetTime();
}

// Extends the line from m_point: 250 ms after the base, a velocity of 100 gives 25 units. A time
// before the base steps backwards, because the difference is signed.
AgentPosition AgAgent::RawPositionAt(uint32_t time) const {
    // The server's time base is used as sent, so the async clock may still trail it.
    const float s = float(int32_t(time - m_timeBase)) * 0.001f;
    AgentPosition pos = m_point;
    pos.x = m_point.x + m_velocity[0] * s;
    pos.y = m_point.y + m_velocity[1] * s;
    pos.reserved = 0;
    AgentClampToWorld(m_context, &pos);
    return pos;
}

AgentPosition AgAgent::PositionAt(uint32_t time) const {
    // From the stop time on, the exact end point is returned, so a late timer causes no overshoot
    // and no rounding error remains.
    if (m_timeStopMovement && int32_t(time - m_timeStopMovement) >= 0)
        return m_segmentPoint;
    if (!AgentPositionIsValid(m_point))
        return m_point;
    return RawPositionAt(time);
}

float AgAgent::FacingAngle() {
    // Only positive infinity marks a missing angle; the arc tangent is taken once, on demand.
    if (std::isinf(m_facingAngle) && m_facingAngle > 0)
        m_facingAngle = std::atan2(m_facing[1], m_facing[0]);
    return m_facingAngle;
}

// Does not stop at the turn's end; FacingAt and the timer see to that.
float AgAgent::FacingAngleAt(uint32_t time) {
    const float a0 = FacingAngle();
    if (!m_rotationEnd)
        return a0;
    // The sign picks the shorter way round. An infinite target stays infinite through the wrap, so
    // its sign alone gives the direction of an endless turn.
    const float d = AgAgentDetail::WrapAngle(m_targetAngle - a0);
    const float r = d < 0 ? -m_rotationRate : m_rotationRate;
    float a = a0 + r * 0.001f * float(int32_t(time - m_timeBase));
    // fmod leaves a value within one full turn of zero, which a single wrap can bring into [-pi,
    // pi]: 7 becomes about 0.717, and -4 about 2.283.
    a = float(std::fmod(double(a), AgAgentDetail::TWO_PI_D));
    return AgAgentDetail::WrapAngle(a);
}

void AgAgent::FacingAt(uint32_t time, float out[2]) {
    if (!m_rotationEnd) {
        out[0] = m_facing[0];
        out[1] = m_facing[1];
        return;
    }
    // Times after the end give the final facing even if the timer has not fired yet.
    if (int32_t(time - m_rotationEnd) > 0)
        time = m_rotationEnd;
    const float a = FacingAngleAt(time);
    out[0] = std::cos(a);
    out[1] = std::sin(a);
}

// Sets angle and vector together; code that changes only the vector must reset the angle to
// infinity, as ApplyFacingMode does.
void AgAgent::SetFacingAngle(float angle) {
    m_facingAngle = angle;
    m_facing[0] = std::cos(angle);
    m_facing[1] = std::sin(angle);
}

// Makes the present position and facing the new starting state. It has to run before velocity or
// rotation fields change, otherwise the new values would be applied to time already spent under
// the old ones.
void AgAgent::Settle() {
    const uint32_t now = Now();
    if (IsMoving()) {
        m_point = PositionAt(now);
        m_context->world[m_world].map.AssertInside(m_point);
    }
    if (IsTurning())
        SetFacingAngle(FacingAngleAt(now));
    // Comes last because the evaluations above still measure from the old base.
    m_timeBase = now;
}

// Turns the unit direction d into a facing. For d = (1, 0), mode 1 looks along it, 4 backwards, 7
// at (0, -1) and 8 at (0, 1). Modes 2 and 3 give (2, -1) and (2, 1), about 27 degrees to either
// side, and 5 and 6 give (-1, -1) and (-1, 1). Other modes keep the present facing.
void AgAgent::ApplyFacingMode(const float d[2], uint32_t mode) {
    float f[2];
    switch (mode) {
        case 1:
            f[0] = d[0], f[1] = d[1];
            break;
        case 2:
            f[0] = 2 * d[0] + d[1], f[1] = 2 * d[1] - d[0];
            break;
        case 3:
            f[0] = 2 * d[0] - d[1], f[1] = 2 * d[1] + d[0];
            break;
        case 4:
            f[0] = -d[0], f[1] = -d[1];
            break;
        case 5:
            f[0] = -d[0] + d[1], f[1] = -d[1] - d[0];
            break;
        case 6:
            f[0] = -d[0] - d[1], f[1] = -d[1] + d[0];
            break;
        case 7:
            f[0] = d[1], f[1] = -d[0];
            break;
        case 8:
            f[0] = -d[1], f[1] = d[0];
            break;
        default:
            return;
    }
    if (!AgAgentDetail::Normalize(f))
        return;
    m_facing[0] = f[0];
    m_facing[1] = f[1];
    // The cached angle no longer fits the vector; FacingAngle derives it again when asked.
    m_facingAngle = HUGE_VALF;
}

void AgAgent::SetFacingFromDirection(const float direction[2], uint32_t mode) {
    // Copied because Normalize writes in place; a zero direction leaves the facing alone.
    float d[2] = {direction[0], direction[1]};
    if (!AgAgentDetail::Normalize(d))
        return;
    ApplyFacingMode(d, mode);
}

// Starts a straight leg from the present position. A segmented leg is a detour: m_targetPoint
// still holds the real goal, and OnTimer starts the leg to it when this one ends. Detours pass
// turnToward as false, so the agent keeps its facing.
void AgAgent::SetSegment(const AgentPosition& segment, bool segmented, bool turnToward) {
    if (!AgentPositionIsValid(segment))
        AssertFailed("segmentPoint.position != AGENT_INVALID_POSITION", __FILE__, __LINE__);
    if (!AgentPositionIsValid(m_point))
        AssertFailed("m_point.position != AGENT_INVALID_POSITION", __FILE__, __LINE__);
    m_context->world[m_world].map.AssertInside(segment);
    // Everything below reads m_point and m_timeBase as of now.
    Settle();
    const uint32_t t0 = m_timeBase;
    if (AgentMapGet(m_context)->PathIsValidPoint(m_point))
        m_lastValidPoint = m_point;
    // An agent that may not turn while moving loses a turn in progress; Settle has already kept
    // the angle reached so far.
    if (!(m_flags & AGENT_FLAG_TURN_WHILE_MOVING)) {
        m_rotationRate = 0;
        m_targetAngle = 0;
        m_rotationEnd = 0;
    }
    if (segmented) {
        m_flags |= INTERNAL_FLAG_SEGMENTED;
    } else {
        m_flags &= ~INTERNAL_FLAG_SEGMENTED;
        m_detourCount = 0;
    }
    const float dx = segment.x - m_point.x;
    const float dy = segment.y - m_point.y;
    const float distSq = dx * dx + dy * dy;
    // Within one unit the agent snaps to the end point, which avoids dividing by a tiny distance.
    // The stop time 1 ms ahead still lets OnTimer handle the arrival in the usual way.
    if (distSq <= 1.0f) {
        m_point = segment;
        m_segmentPoint = segment;
        m_velocity[0] = m_velocity[1] = 0;
        m_timeStopMovement = AgAgentDetail::NonZero(t0 + 1);
        return;
    }
    m_segmentPoint = segment;
    const float dist = std::sqrt(distSq);
    const float speed = m_moveSpeed * m_fullSpeed;
    // m_moveSpeed is a factor on m_fullSpeed: 300 units at 0.5 * 200 take 3000 ms.
    m_timeStopMovement = AgAgentDetail::NonZero(t0 + AgAgentDetail::DurationMs(dist * 1000.0f / speed));
    const float dir[2] = {dx / dist, dy / dist};
    m_velocity[0] = dir[0] * speed;
    m_velocity[1] = dir[1] * speed;
    if (turnToward)
        ApplyFacingMode(dir, m_facingMode);
    m_context->track.RecordChange(m_context, this);
}

// Replaces any running move. The order matters: the obstacle search looks only within the cells
// set by UpdateCells, and the contact scans need the final velocity, which UpdateObstacle may
// change by a stop or a detour. A plane of -1 keeps the present one.
void AgAgent::MoveTo(const AgentPosition& target, AgentId targetAgent, int32_t plane) {
    ASSERT(IsInWorld());
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != -1)
        m_point.plane = uint32_t(plane);
    m_segmentPoint = target;
    m_targetAgent = targetAgent;
    m_targetPoint = target;
    SetSegment(target, false, true);
    const uint32_t t = m_timeBase;
    const AgentPosition pos = PositionAt(t);
    UpdateCells(t, pos);
    UpdateObstacle(t, m_point);
    // The position is evaluated again, since the obstacle step may have stopped or redirected the
    // agent.
    OwnContactScan(t, PositionAt(t), true, false);
    NeighbourScan(t, PositionAt(t), true, false);
    Reschedule(t);
}

// Stores the values only; a running leg keeps its velocity until MoveTo starts a new one. The
// stale flag marks that gap, and OnTimer logs it if the timer fires first.
void AgAgent::SetMoveParams(float moveSpeed, uint32_t facingMode) {
    if (!(moveSpeed >= AGENT_MIN_MOVE_SPEED))
        AssertFailed("moveSpeed >= AGENT_MIN_MOVE_SPEED", __FILE__, __LINE__);
    if (!(moveSpeed <= AGENT_MAX_MOVE_SPEED))
        AssertFailed("moveSpeed <= AGENT_MAX_MOVE_SPEED", __FILE__, __LINE__);
    if (facingMode & ~AGENT_FACING_MASK)
        AssertFailed("!(facing & ~AGENT_FACING_MASK)", __FILE__, __LINE__);
    if (!IsInWorld())
        AssertFailed("m_flags & INTERNAL_FLAG_IN_WORLD", __FILE__, __LINE__);
    m_moveSpeed = moveSpeed;
    m_facingMode = facingMode;
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void AgAgent::SetFullSpeed(float speed) {
    if (!(speed > 0))
        AssertFailed("maxSpeed >= 0", __FILE__, __LINE__);
    Settle();
    m_fullSpeed = speed;
    // Velocity and stop time were computed from the old speed, so the move is issued again. That
    // heads straight for the target, even from a detour.
    if (IsInWorld() && AgentPositionIsValid(m_targetPoint))
        MoveTo(m_targetPoint, m_targetAgent, -1);
}

// Ends all movement at pos but lets a turn go on. The cells and the timer queue are left to the
// caller, and m_timeRadiusEvent is not cleared here.
void AgAgent::StandAt(const AgentPosition& pos) {
    if (!AgentPositionIsValid(pos))
        AssertFailed("point.position != AGENT_INVALID_POSITION", __FILE__, __LINE__);
    Settle();
    m_velocity[0] = m_velocity[1] = 0;
    m_point = pos;
    m_segmentPoint = AgentInvalidPosition();
    m_targetPoint = AgentInvalidPosition();
    m_targetAgent = 0;
    if (AgentMapGet(m_context)->PathIsValidPoint(m_point))
        m_lastValidPoint = m_point;
    m_timeCellEvent = 0;
    m_timeObstacleEvent = 0;
    m_timeStopMovement = 0;
    m_context->track.RecordChange(m_context, this);
}

// Both scans consider every agent, not just approaching ones, because a placed agent can land in
// contact with another without having moved towards it.
void AgAgent::AfterPlace(uint32_t time) {
    const AgentPosition pos = PositionAt(time);
    UpdateCells(time, pos);
    m_timeObstacleEvent = 0;
    OwnContactScan(time, PositionAt(time), true, true);
    NeighbourScan(time, PositionAt(time), true, true);
    Reschedule(time);
}

void AgAgent::Place(const AgentPosition& pos) {
    const uint32_t t = Now();
    // An agent at rest may be given an invalid position; a moving one may not, since StandAt
    // asserts on it.
    if (!IsMoving()) {
        m_point = pos;
        if (AgentPositionIsValid(pos) && AgentMapGet(m_context)->PathIsValidPoint(pos))
            m_lastValidPoint = pos;
        m_context->track.RecordChange(m_context, this);
    } else {
        StandAt(pos);
    }
    AfterPlace(t);
}

// Only the asynchronous world reports movement. m_moveValue goes out with one notification and is
// then cleared, so a later one carries 0.
void AgAgent::PostMove(uint32_t type, AgentId other) {
    if (m_world != WORLD_ASYNC)
        return;
    m_context->Post(type, this, other ? m_context->Agent(WORLD_SYNC, other) : nullptr, m_moveValue);
    m_moveValue = 0;
}

void AgAgent::StopMovement() {
    if (!IsInWorld())
        return;
    PostMove(AGENT_NOTIFY_MOVEMENT_STOPPED, 0);
    Settle();
    StandAt(m_point);
    const uint32_t time = m_timeBase;
    if (time != m_context->world[m_world].timerQueue.GetTime())
        AssertFailed("time == context->world[m_world].timerQueue.GetTime()", __FILE__, __LINE__);
    UpdateCells(time, m_point);
    // Neighbours heading this way timed their contact against the old velocity and may now meet
    // the agent sooner.
    NeighbourScan(time, m_point, true, false);
    Reschedule(time);
}

void AgAgent::StopTurn() {
    if (!IsInWorld())
        return;
    if (m_world == WORLD_ASYNC) {
        m_context->Post(AGENT_NOTIFY_TURN_STOPPED, this, nullptr, m_rotateValue);
        m_rotateValue = 0;
    }
    // Must precede the clearing below, because the current angle is computed from the rotation
    // fields.
    Settle();
    m_rotationRate = 0;
    m_targetAngle = 0;
    m_rotationEnd = 0;
    Reschedule(m_timeBase);
}

// An agent that is moving and may not turn meanwhile ignores the order.
void AgAgent::Turn(float targetAngle, float rate) {
    ASSERT(IsInWorld());
    if (IsMoving() && !(m_flags & AGENT_FLAG_TURN_WHILE_MOVING))
        return;
    Settle();
    m_targetAngle = targetAngle;
    m_rotationRate = rate;
    if (std::isinf(targetAngle)) {
        // An endless turn still gets a stop time, the longest delay allowed.
        m_rotationEnd = AgAgentDetail::NonZero(m_timeBase + AgAgentDetail::MAX_DELAY);
    } else {
        // The shorter way at the given rate: 1.5 radians at 3 per second take 500 ms.
        const float d = AgAgentDetail::WrapAngle(targetAngle - FacingAngle());
        m_rotationEnd =
            AgAgentDetail::NonZero(m_timeBase + AgAgentDetail::DurationMs(std::fabs(d) * 1000.0f / rate));
    }
    Reschedule(m_timeBase);
}

void AgAgent::SetTeamToken(uint32_t token) {
    m_teamToken = token;
    if (m_world == WORLD_ASYNC)
        m_context->Post(AGENT_NOTIFY_TEAM_CHANGED, this, nullptr, token);
}

void AgAgent::SetServerFlags(uint32_t flags) {
    if (!IsInWorld())
        AssertFailed("m_flags & INTERNAL_FLAG_IN_WORLD", __FILE__, __LINE__);
    const uint32_t kept = 0x3F0000;
    const uint32_t old = m_flags;
    // Bits 16 to 21 are kept from the agent and the rest come from the caller: old 0x10001 with
    // new 0x200002 gives 0x10002.
    m_flags = (old & kept) | (flags & ~kept);
    if ((old ^ m_flags) & AGENT_FLAG_INVISIBLE) {
        if (IsMoving())
            AssertFailed("!IsMoving()", __FILE__, __LINE__);
        // Visibility decides whether the agent is entered in the first cell layer, so its cells
        // and contacts are worked out again.
        Place(m_point);
    }
}

// Queues the agent for its earliest pending event or takes it out when there is none. Callers
// update the event fields first; a field changed afterwards has no effect on the timer until the
// next call.
void AgAgent::Reschedule(uint32_t time) {
    uint32_t best = ~0u;
    bool any = false;
    // A time already passed is served at once rather than read as one far ahead.
    auto consider = [&](uint32_t at) {
        const int32_t delay = int32_t(at - time);
        const uint32_t d = delay < 0 ? 0
                                     : (uint32_t(delay) > AgAgentDetail::MAX_DELAY ? AgAgentDetail::MAX_DELAY
                                                                                   : uint32_t(delay));
        if (d < best)
            best = d;
        any = true;
    };
    if (m_timeStopMovement)
        consider(m_timeStopMovement);
    if (m_rotationEnd)
        consider(m_rotationEnd);
    for (uint32_t event : {m_timeCellEvent, m_timeObstacleEvent, m_timeRadiusEvent})
        if (event)
            consider(event | 63);
    AgTimer& queue = m_context->world[m_world].timerQueue;
    if (!any) {
        queue.Remove(this);
        return;
    }
    queue.Schedule(this, time + best);
}

// Moves all times by the same amount, which leaves positions and remaining delays unchanged, while
// a 0 stays "none". The queue entry is not touched.
void AgAgent::ShiftTimes(uint32_t delta) {
    for (uint32_t* field :
         {&m_timeCellEvent, &m_timeObstacleEvent, &m_timeRadiusEvent, &m_timeStopMovement, &m_rotationEnd})
        if (*field)
            *field = AgAgentDetail::NonZero(*field + delta);
    m_timeBase += delta;
}

// Serves everything due at t in a fixed order: segment end, turn end, cells, obstacle, contacts.
// Earlier steps can change the velocity or the cells that later ones read. The agent leaves the
// queue at the start, and Reschedule decides at the end whether it returns.
void AgAgent::OnTimer(uint32_t t) {
    if (m_flags & INTERNAL_FLAG_MOVEMENT_STALE) {
        // The move that should follow new move parameters never came: they wait for the next one.
        LogMsg(LOG_ERROR, "Agent %u: move parameters changed without a move", m_id);
        m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    }
    if (!IsLinked())
        AssertFailed("IsLinked()", __FILE__, __LINE__);
    if (!t)
        AssertFailed("time", __FILE__, __LINE__);
    m_context->world[m_world].timerQueue.Remove(this);
    AgentPosition pos = PositionAt(t);
    bool segmentEnd = false;
    if (m_timeStopMovement && int32_t(t - m_timeStopMovement) >= 0) {
        segmentEnd = true;
        ASSERT(AgentPositionIsValid(pos) && AgentPositionIsValid(m_segmentPoint) &&
               AgentPositionIsValid(m_targetPoint));
        if (!(m_flags & INTERNAL_FLAG_SEGMENTED)) {
            if (!(AgAgentDetail::DistSq(m_targetPoint, pos) <= 1.0f))
                AssertFailed("MathMagnitudeSq(m_targetPoint.position - point.position) <= SQ(1.0f)", __FILE__,
                             __LINE__);
            // Copied because StandAt takes a reference and invalidates m_targetPoint itself.
            const AgentPosition target = m_targetPoint;
            StandAt(target);
            PostMove(AGENT_NOTIFY_ARRIVED, 0);
        } else {
            // A detour leg is done; the last leg goes to the real target and leaves the facing as
            // it is.
            SetSegment(m_targetPoint, false, false);
        }
        pos = m_point;
    }
    if (m_rotationEnd && int32_t(t - m_rotationEnd) >= 0) {
        // Read before m_rotationEnd is cleared, since FacingAngleAt then returns just the stored
        // angle. A finite target is taken as it is, free of rounding.
        const float angle = std::isinf(m_targetAngle) ? FacingAngleAt(t) : m_targetAngle;
        m_rotationEnd = 0;
        // Moves the time base to now, from where a movement in progress continues.
        Settle();
        SetFacingAngle(angle);
        m_rotationRate = 0;
        m_targetAngle = 0;
        if (m_world == WORLD_ASYNC) {
            m_context->Post(AGENT_NOTIFY_TURN_FINISHED, this, nullptr, m_rotateValue);
            m_rotateValue = 0;
        }
    }
    auto due = [t](uint32_t event) { return event && int32_t(event - t) <= 0; };
    bool cells = false;
    // The results cascade: new cells widen or shift the obstacle search, and a new course makes
    // the contact times obsolete.
    if (due(m_timeCellEvent) || segmentEnd)
        cells = UpdateCells(t, pos);
    bool obstacle = false;
    if (due(m_timeObstacleEvent) || segmentEnd || cells)
        obstacle = UpdateObstacle(t, pos);
    bool radius = false;
    bool scanNeighbours = false;
    if (due(m_timeRadiusEvent) || segmentEnd) {
        radius = OwnContactScan(t, PositionAt(t), true, false);
        scanNeighbours = true;
    } else if (cells || obstacle) {
        // With new cells but an unchanged course, the pending contact time still holds and only
        // sooner ones are looked for.
        radius = OwnContactScan(t, PositionAt(t), obstacle, false);
        scanNeighbours = true;
    }
    if (scanNeighbours && (segmentEnd || cells || obstacle || radius))
        NeighbourScan(t, PositionAt(t), segmentEnd || obstacle || radius, false);
    Reschedule(t);
}

void AgAgent::RemoveFromWorld() {
    if (IsDestroying())
        return;
    const uint32_t now = Now();
    // Taken while the movement fields are still intact.
    AgentPosition pos = AgentPositionIsValid(m_point) ? PositionAt(now) : m_point;
    // Cleared before UpdateCells, which then gives the agent empty cell rectangles and so takes it
    // off the map.
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    if (IsMoving()) {
        // Out of the world the agent stands where it was.
        Settle();
        m_velocity[0] = m_velocity[1] = 0;
        m_timeStopMovement = 0;
        m_segmentPoint = m_targetPoint = AgentInvalidPosition();
        m_targetAgent = 0;
    }
    m_point = pos;
    UpdateCells(now, pos);
    m_timeCellEvent = m_timeObstacleEvent = m_timeRadiusEvent = 0;
    m_rotationEnd = 0;
    m_context->world[m_world].timerQueue.Remove(this);
    if (m_world == WORLD_SYNC)
        m_context->Post(AGENT_NOTIFY_REMOVED, this, nullptr, 0);
    // Makes a second call return at once and lets NeighbourScan skip the agent.
    m_flags |= INTERNAL_FLAG_DESTROYING;
}

// ---- Cell map events ----

float AgCombinedRadiusSq(const AgentContext* context, const AgAgent& a, const AgAgent& b) {
    // Squared distance at which two agents touch. With bounding radii of 16 each, team radii of 8
    // and 10 and a definition radius of 20, different definitions give 32 squared. Members of one
    // team with the same definition may close to 2 * 8 = 16, unless one targets the other. Other
    // pairs of the same definition keep 16 + 16 + 20 = 52.
    float r;
    if (a.m_agentDef != b.m_agentDef) {
        r = a.m_boundingRadius + b.m_boundingRadius;
    } else if (a.m_teamToken && a.m_teamToken == b.m_teamToken && a.m_targetAgent != b.m_id &&
               b.m_targetAgent != a.m_id) {
        r = 2 * (a.m_teamRadius < b.m_teamRadius ? a.m_teamRadius : b.m_teamRadius);
    } else {
        r = a.m_boundingRadius + b.m_boundingRadius + context->def[a.m_agentDef].radius;
    }
    return r * r;
}

// Refreshes the agent's rectangles in both cell layers and predicts when its leading edge leaves
// them. The first layer holds visible agents only, the second also invisible ones. Returns whether
// either rectangle changed.
bool AgAgent::UpdateCells(uint32_t time, const AgentPosition& pos) {
    m_timeCellEvent = 0;
    // Each side contributes half the definition radius, so the reaches of two agents with the same
    // definition add up to the largest contact distance in AgCombinedRadiusSq. A smaller reach
    // would let contacts slip past the cell queries.
    const float r0 = m_context->def[m_agentDef].radius * 0.5f + m_boundingRadius;
    const float r1 = r0;
    const bool placed = IsInWorld() && AgentPositionIsValid(pos);
    const bool visible = !(m_flags & AGENT_FLAG_INVISIBLE);
    AgCellRect rect0{};
    AgCellRect rect1{};
    if (placed) {
        if (visible)
            rect0 = AgMap::RectAround(pos, r0);
        rect1 = AgMap::RectAround(pos, r1);
    }
    AgMap& map = m_context->world[m_world].map;
    bool changed = map.Move(0, m_id, &m_cellRect[0], rect0);
    // The call stands before the "or", so it runs even if the first layer has already changed.
    changed = map.Move(1, m_id, &m_cellRect[1], rect1) || changed;
    if (!placed)
        return changed;
    float best = HUGE_VALF;
    // Boundaries are measured from the unclamped point: an agent held at an edge while its formula
    // runs beyond it reaches a new cell only once the formula comes back inside.
    float at[2] = {pos.x, pos.y};
    if (IsMoving() && AgentPositionIsValid(m_point) && int32_t(time - m_timeStopMovement) < 0) {
        const float s = float(int32_t(time - m_timeBase)) * 0.001f;
        at[0] = m_point.x + m_velocity[0] * s;
        at[1] = m_point.y + m_velocity[1] * s;
    }
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const float v = m_velocity[axis];
        if (v == 0.0f)
            continue;
        // Past the world's edge and going on outward, the agent cannot cross a cell boundary on
        // this axis; waking it every slot there would cost a firing per 64 ms for as long as it
        // pushes outward.
        if ((v > 0 && at[axis] >= m_context->worldDims[axis + 2]) ||
            (v < 0 && at[axis] <= m_context->worldDims[axis]))
            continue;
        float dist = HUGE_VALF;
        // An invisible agent has no rectangle in the first layer, so only the second is measured.
        for (uint32_t link = visible ? 0 : 1; link < LINKS; ++link) {
            const AgCellRect& rect = m_cellRect[link];
            // A leading edge already at the grid's end cannot move on.
            const AgCellRect& dims = m_context->world[m_world].map.Dims();
            if (v > 0 ? (axis ? rect.y1 >= dims.y1 : rect.x1 >= dims.x1)
                      : (axis ? rect.y0 <= dims.y0 : rect.x0 <= dims.x0))
                continue;
            const float r = link ? r1 : r0;
            const float lo = float(axis ? rect.y0 : rect.x0) * CELL_SIZE;
            const float hi = float(axis ? rect.y1 : rect.x1) * CELL_SIZE;
            // Room left before the leading edge leaves the rectangle: with hi = 384, position 300
            // and reach 50 it is 34, which takes 340 ms at a speed of 100.
            const float d = v > 0 ? hi - (at[axis] + r) : (at[axis] - r) - lo;
            if (d < dist)
                dist = d;
        }
        if (dist == HUGE_VALF)
            continue;
        if (dist < 0)
            dist = 0;
        float ms = dist * 1000.0f / std::fabs(v);
        // Looks again after a minute at the latest, which also keeps the conversion below in
        // range.
        if (ms > 60000.0f)
            ms = 60000.0f;
        if (ms < best)
            best = ms;
    }
    if (best != HUGE_VALF) {
        // Rounded up so that the agent does not wake just before it crosses.
        uint32_t ms = uint32_t(std::ceil(best));
        if (!ms)
            ms = 1;
        m_timeCellEvent = AgAgentDetail::NonZero(time + ms);
    }
    return changed;
}

// Asks the map for the next static obstacle on the present course. A later hit is only scheduled;
// one that is due now is answered by a stop or a detour, and the question is repeated for the new
// course. The loop ends because a stop zeroes the velocity and detours are limited. Returns
// whether the course was acted on.
bool AgAgent::UpdateObstacle(uint32_t time, const AgentPosition& posIn) {
    AgentPosition pos = posIn;
    bool acted = false;
    IAgentMap* map = AgentMapGet(m_context);
    for (;;) {
        if ((m_velocity[0] == 0 && m_velocity[1] == 0) || !(m_flags & AGENT_FLAG_SOLID)) {
            m_timeObstacleEvent = 0;
            return acted;
        }
        const AgCellRect& cells = m_cellRect[0];
        // The search covers only the agent's own cells, which is why OnTimer repeats it after a
        // cell change.
        const float rect[4] = {cells.x0 * CELL_SIZE, cells.y0 * CELL_SIZE, cells.x1 * CELL_SIZE,
                               cells.y1 * CELL_SIZE};
        AgentPosition center = AgentInvalidPosition();
        float obstacleRadius = 0;
        const float s =
            map->TimeToObstacle(pos, m_velocity, m_boundingRadius, rect, &center, &obstacleRadius);
        if (!(s >= 0))
            AssertFailed("timeToEvent >= 0", __FILE__, __LINE__);
        if (!(s == HUGE_VALF || !AgentPositionEquals(m_point, center)))
            AssertFailed("(timeToEvent == (float)HUGE_VAL) || (m_point.position != obstacleCenter)", __FILE__,
                         __LINE__);
        // The limit keeps s * 1000 within the integer range, infinity included. Less than half a
        // millisecond rounds to 0 and counts as touching.
        const uint32_t ms =
            s > 536870.9375f ? AgAgentDetail::MAX_DELAY : uint32_t(std::lround(double(s) * 1000.0));
        if (ms) {
            m_timeObstacleEvent = ms == AgAgentDetail::MAX_DELAY ? 0 : AgAgentDetail::NonZero(time + ms);
            return acted;
        }
        acted = true;
        const float k = m_boundingRadius + obstacleRadius;
        // The target itself lies within reach of the obstacle, so no detour can get there: with
        // radii of 16 and 24, a target 30 from the centre is inside 40.
        if (!(m_flags & AGENT_FLAG_IGNORE_BLOCKED_TARGET) && AgentPositionIsValid(m_targetPoint) &&
            AgAgentDetail::DistSq(m_targetPoint, center) < k * k) {
            PostMove(AGENT_NOTIFY_MOVEMENT_STOPPED, 0);
            StandAt(pos);
            pos = m_point;
            continue;
        }
        AgentPosition detour;
        if (++m_detourCount <= AgAgentDetail::MAX_DETOURS && DetourPoint(pos, center, k * k, &detour)) {
            SetSegment(detour, true, false);
            pos = m_point;
            // The course has changed, so the time of the next cell crossing has to be predicted
            // anew.
            UpdateCells(time, pos);
            continue;
        }
        m_timeObstacleEvent = 0;
        return acted;
    }
}

// Finds a sidestep that lets the agent pass the circle around center. It fails when the target
// lies inside the circle, when the circle is off the line to the target, or when the sidestep is
// blocked; out is written only on success.
bool AgAgent::DetourPoint(const AgentPosition& pos, const AgentPosition& center, float combinedSq,
                          AgentPosition* out) {
    if (!AgentPositionIsValid(m_targetPoint) || AgentPositionEquals(m_targetPoint, pos))
        return false;
    if (AgAgentDetail::DistSq(m_targetPoint, center) < combinedSq)
        return false;
    float dir[2] = {m_targetPoint.x - pos.x, m_targetPoint.y - pos.y};
    if (!AgAgentDetail::Normalize(dir))
        return false;
    // Signed distance of the centre from the line to the target. Its sign chooses the side below,
    // so that the agent steps away from the obstacle.
    const float s = (center.x - pos.x) * dir[1] - (center.y - pos.y) * dir[0];
    const float reach = std::sqrt(combinedSq);
    if (reach + 1.0f < s || reach + 1.0f < -s)
        return false;
    float side[2];
    if (s >= 0) {
        side[0] = -m_velocity[1];
        side[1] = m_velocity[0];
    } else {
        side[0] = m_velocity[1];
        side[1] = -m_velocity[0];
    }
    if (!AgAgentDetail::Normalize(side))
        return false;
    // Leaves 10 units to spare: with a reach of 40 and the centre 15 off the line, the step is 35,
    // which puts the centre 50 away from a parallel course.
    const float step = reach + 10.0f - std::fabs(s);
    AgentPosition detour = pos;
    detour.x = pos.x + side[0] * step;
    detour.y = pos.y + side[1] * step;
    detour.reserved = 0;
    AgentClampToWorld(m_context, &detour);
    IAgentMap* map = AgentMapGet(m_context);
    if (!map->PathIsValidPoint(detour) || !StraightMoveTest(pos, detour))
        return false;
    AgentPosition trace[4];
    const float offset[2] = {detour.x - pos.x, detour.y - pos.y};
    // The sidestep must not lead onto another plane, even for part of the way.
    const uint32_t count = map->TracePath(pos, offset, 4, trace);
    for (uint32_t i = 0; i < count && i < 4; ++i)
        if (trace[i].plane != pos.plane)
            return false;
    *out = detour;
    return true;
}

// Tells whether the agent can set off towards a point. Only what blocks the start counts: a
// visible agent ahead that is already within contact distance, or an obstacle hit at once.
// Contacts further along are left to the scans.
bool AgAgent::StraightMoveTest(const AgentPosition& from, const AgentPosition& to) {
    float dir[2] = {to.x - from.x, to.y - from.y};
    const bool hasDir = AgAgentDetail::Normalize(dir);
    AgWorld& world = m_context->world[m_world];
    // A separate array, because OwnContactScan is walking scratchB when it gets here through
    // DetourPoint.
    world.map.Query(&m_context->scratchA, 0, m_cellRect[0]);
    const uint32_t now = Now();
    bool blocked = false;
    AgAgentDetail::ForEachBit(m_context->scratchA, [&](uint32_t id) {
        if (id == m_id)
            return true;
        AgAgent* other = m_context->Agent(m_world, id);
        if (!other)
            AssertFailed("checkPtr", __FILE__, __LINE__);
        if (other->m_flags & AGENT_FLAG_INVISIBLE)
            AssertFailed("!(checkPtr->m_flags & AGENT_FLAG_INVISIBLE)", __FILE__, __LINE__);
        const AgentPosition at = other->PositionAt(now);
        float toOther[2] = {at.x - from.x, at.y - from.y};
        // A cosine above 0.5 means less than 60 degrees off the course; agents beside or behind do
        // not block.
        if (hasDir && AgAgentDetail::Normalize(toOther) && dir[0] * toOther[0] + dir[1] * toOther[1] > 0.5f &&
            AgCombinedRadiusSq(m_context, *this, *other) >= AgAgentDetail::DistSq(at, from)) {
            blocked = true;
            return false;
        }
        return true;
    });
    if (blocked)
        return false;
    if (!hasDir)
        return true;
    const float speed = m_moveSpeed * m_fullSpeed;
    const float velocity[2] = {dir[0] * speed, dir[1] * speed};
    const AgCellRect& cells = m_cellRect[0];
    const float rect[4] = {cells.x0 * CELL_SIZE, cells.y0 * CELL_SIZE, cells.x1 * CELL_SIZE,
                           cells.y1 * CELL_SIZE};
    AgentPosition center;
    float obstacleRadius;
    const float s = AgentMapGet(m_context)->TimeToObstacle(from, velocity, m_boundingRadius, rect, &center,
                                                           &obstacleRadius);
    if (!(s >= 0))
        AssertFailed("timeToEvent >= 0", __FILE__, __LINE__);
    // The same half millisecond that UpdateObstacle rounds to "touching".
    return !(s < 0.0005f);
}

// Finds when this moving agent first touches another and stores that in m_timeRadiusEvent. A
// contact that already exists is settled at once: arrival if it is the target agent, otherwise a
// detour, or a stop if none works. Returns whether it acted.
bool AgAgent::OwnContactScan(uint32_t time, const AgentPosition& posIn, bool recalcAll, bool considerAll) {
    AgentPosition pos = posIn;
    bool acted = false;
    float best = HUGE_VALF;
    uint32_t bestMs = 0;
    // Without a full recalculation the pending event stays as the time to beat, so it must lie in
    // the future.
    if (!recalcAll && m_timeRadiusEvent) {
        if (!(int32_t(m_timeRadiusEvent - time) > 0))
            AssertFailed("recalcAll || !m_timeRadiusEvent || ((int)(m_timeRadiusEvent - time) > 0)", __FILE__,
                         __LINE__);
        bestMs = m_timeRadiusEvent - time;
        best = float(bestMs) * 0.001f;
    }
    AgWorld& world = m_context->world[m_world];
    bool restart = true;
    while (restart) {
        restart = false;
        if (!IsMoving() || !AgentPositionIsValid(pos))
            break;
        // Looks up visible agents with the second rectangle; NeighbourScan does the reverse, so
        // both sides find the same pairs.
        world.map.Query(&m_context->scratchB, 0, m_cellRect[1]);
        AgAgentDetail::ForEachBit(m_context->scratchB, [&](uint32_t id) {
            if (id == m_id)
                return true;
            if (!id)
                AssertFailed("index", __FILE__, __LINE__);
            AgAgent* other = m_context->Agent(m_world, id);
            if (!other)
                AssertFailed("checkPtr", __FILE__, __LINE__);
            if (other->m_flags & AGENT_FLAG_INVISIBLE)
                return true;
            const AgentPosition at = other->PositionAt(time);
            const float rel[2] = {at.x - pos.x, at.y - pos.y};
            const float relV[2] = {other->m_velocity[0] - m_velocity[0],
                                   other->m_velocity[1] - m_velocity[1]};
            const float distSq = rel[0] * rel[0] + rel[1] * rel[1];
            const float dot = relV[0] * rel[0] + relV[1] * rel[1];
            // A positive dot product means the two are drawing apart and cannot meet on their
            // present courses.
            if (!(dot <= 0 || considerAll) || !IsMoving() || !(m_flags & AGENT_FLAG_SOLID) ||
                !(other->m_flags & AGENT_FLAG_SOLID) || distSq == 0)
                return true;
            float vDir[2] = {m_velocity[0], m_velocity[1]};
            float relDir[2] = {rel[0], rel[1]};
            if (!AgAgentDetail::Normalize(vDir) || !AgAgentDetail::Normalize(relDir) ||
                !(vDir[0] * relDir[0] + vDir[1] * relDir[1] > 0.5f))
                return true;
            const float combinedSq = AgCombinedRadiusSq(m_context, *this, *other);
            if (combinedSq < distSq) {
                const float contact =
                    AgTimeToContact(distSq, relV[0] * relV[0] + relV[1] * relV[1], dot, combinedSq);
                // Only the earliest contact is kept; an infinite time, for courses that never
                // meet, cannot win.
                if (contact < best) {
                    best = contact;
                    float ms = contact * 1000.0f;
                    if (ms > 60000.0f)
                        ms = 60000.0f;
                    bestMs = uint32_t(std::ceil(ms));
                    if (!bestMs)
                        bestMs = 1;
                }
                return true;
            }
            acted = true;
            restart = true;
            if (id == m_targetAgent) {
                PostMove(AGENT_NOTIFY_ARRIVED, id);
                StandAt(pos);
                return false;
            }
            AgentPosition detour;
            if (!AgentPositionEquals(m_targetPoint, m_point) &&
                ++m_detourCount <= AgAgentDetail::MAX_DETOURS && DetourPoint(pos, at, combinedSq, &detour)) {
                SetSegment(detour, true, false);
                pos = m_point;
                // This may stop or redirect the agent again, so the position is read anew
                // afterwards.
                UpdateObstacle(time, pos);
                UpdateCells(time, m_point);
                pos = m_point;
                return false;
            }
            PostMove(AGENT_NOTIFY_MOVEMENT_STOPPED, 0);
            StandAt(pos);
            return false;
        });
        // Contact times gathered so far belong to the old course. The scan starts over and ends
        // once the agent stands or nothing is touching it.
        if (restart) {
            pos = m_point;
            best = HUGE_VALF;
            bestMs = 0;
        }
    }
    m_timeRadiusEvent = bestMs ? AgAgentDetail::NonZero(time + bestMs) : 0;
    return acted;
}

// The counterpart of OwnContactScan: after this agent changes, moving neighbours learn when they
// will reach it. Only their event time is set here; they react on their own timer.
void AgAgent::NeighbourScan(uint32_t time, const AgentPosition& pos, bool recalcAll, bool considerAll) {
    if ((m_flags & AGENT_FLAG_INVISIBLE) && !recalcAll)
        return;
    if (!AgentPositionIsValid(pos) || !IsInWorld())
        return;
    AgWorld& world = m_context->world[m_world];
    world.map.Query(&m_context->scratchB, 1, m_cellRect[0]);
    AgAgentDetail::ForEachBit(m_context->scratchB, [&](uint32_t id) {
        if (id == m_id)
            return true;
        AgAgent* other = m_context->Agent(m_world, id);
        if (!other || other->IsDestroying())
            return true;
        const AgentPosition at = other->PositionAt(time);
        const float rel[2] = {pos.x - at.x, pos.y - at.y};
        const float relV[2] = {m_velocity[0] - other->m_velocity[0], m_velocity[1] - other->m_velocity[1]};
        const float distSq = rel[0] * rel[0] + rel[1] * rel[1];
        const float dot = rel[0] * relV[0] + rel[1] * relV[1];
        if (!(dot <= 0 || considerAll) || !other->IsMoving() || !(m_flags & AGENT_FLAG_SOLID) ||
            !(other->m_flags & AGENT_FLAG_SOLID) || distSq == 0 || (other->m_flags & AGENT_FLAG_INVISIBLE) ||
            (m_flags & AGENT_FLAG_INVISIBLE))
            return true;
        // A neighbour already in contact gets time 0, raised to 1 ms below, instead of being
        // stopped from here.
        const float combinedSq = AgCombinedRadiusSq(m_context, *this, *other);
        const float contact =
            combinedSq < distSq
                ? AgTimeToContact(distSq, relV[0] * relV[0] + relV[1] * relV[1], dot, combinedSq)
                : 0.0f;
        if (std::isinf(contact))
            return true;
        float ms = contact * 1000.0f;
        if (ms > 60000.0f)
            ms = 60000.0f;
        uint32_t whole = uint32_t(std::ceil(ms));
        if (!whole)
            whole = 1;
        const uint32_t event = AgAgentDetail::NonZero(time + whole);
        // An event is only ever brought forward. One that has become too early does no harm: the
        // neighbour's own scan then finds the true time.
        if (!other->m_timeRadiusEvent || int32_t(event - other->m_timeRadiusEvent) < 0) {
            other->m_timeRadiusEvent = event;
            other->Reschedule(time);
        }
        return true;
    });
}
