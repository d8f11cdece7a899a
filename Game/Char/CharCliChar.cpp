/*
 * Keeps one object per created agent and drives it from agent notifications, from the calls for
 * the controlled character and from a timer. A move is planned as a list of waypoints: the first
 * starts at once, the rest wait in m_path, and each arrival carrying the current m_moveSequence
 * starts the next. Facing is gathered in m_facingDir and reported after a delay, so it settles
 * before a message goes out. Facing reports and movement polls share one timer, set to the earlier
 * of their due times. BecomeControlled must have made the object the context's
 * playerControlledChar before it is moved, because the move methods assert this.
 */
#include "Game/Char/CharCliInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/AgentMap.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharData.h"
#include "Game/Cli/Cli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>

namespace CharCliCharDetail {

// The timer numbers serve both as bit positions in m_timerPending and as indexes into m_timerDue,
// and ScheduleEarliest loops over exactly these two.
constexpr uint32_t TIMER_FACING = 0;
constexpr uint32_t TIMER_POLL = 1;
constexpr float kPi = 3.14159265358979f;
// One more than CHAR_PATH_LENGTH, because the first point goes straight to AgentMoveTo and
// KeepPath stores only those after it.
constexpr uint32_t kMaxPathPoints = CHAR_PATH_LENGTH + 1;

// Infinity in both coordinates marks an unused path slot; (0, 0) would not do, as it could be a
// real position.
AgentPosition EmptyPoint() {
    return AgentPosition{INFINITY, INFINITY, 0, 0};
}

bool IsEmpty(const AgentPosition& pos) {
    return std::isinf(pos.x) && std::isinf(pos.y);
}

// Compares squared distance with 1, which avoids a square root. Points on different planes never
// count as close, even at equal coordinates.
bool Within1(const AgentPosition& a, const AgentPosition& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return a.plane == b.plane && dx * dx + dy * dy <= 1.0f;
}

// A zero-length vector yields (0, 0) instead of a division by zero, so a dot product with the
// result is 0 and Clamp then gives 0.33.
void Unit(float out[2], float x, float y) {
    const float len = std::sqrt(x * x + y * y);
    out[0] = len > 0 ? x / len : 0;
    out[1] = len > 0 ? y / len : 0;
}

// Limits a direction cosine to 0.33..1 for use as a speed factor, so a waypoint to the side or
// behind still gets a third of the speed rather than zero or a negative one.
float Clamp(float c) {
    if (c > 1.0f)
        c = 1.0f;
    if (c < 0.33f)
        c = 0.33f;
    return c;
}

void NotifyProc(const AgentNotification* notify) {
    auto* object = static_cast<CharCliChar*>(notify->clientData);
    if (!object)
        AssertFailed("targetChar", __FILE__, __LINE__);
    // The creation notice is exempt from the agent check; later notices must name the agent the
    // object was built for.
    if (notify->type != AGENT_NOTIFY_CREATED && notify->agent != object->m_agent)
        AssertFailed("(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent)",
                     __FILE__, __LINE__);
    object->Notify(*notify);
}

// Path planning asks at most 9 waypoints; leading ones within 1 of the start are dropped. The
// count left, 0 when there is no path.
uint32_t PlanPath(const AgentPosition& start, const AgentPosition& goal, AgentPosition* points) {
    uint32_t count = 0;
    if (!AgentGetMap()->FindPathNext(start, goal, 10000.0f, kMaxPathPoints, &count, points))
        return 0;
    if (count > kMaxPathPoints)
        count = kMaxPathPoints;
    // One point outside the world rejects the whole path, since the character would have to pass
    // through it to reach the later ones.
    for (uint32_t i = 0; i < count; ++i) {
        if (!AgentIsInsideWorld(points[i].x, points[i].y)) {
            LogMsg(LOG_ERROR, "CharCli: the path to (%g, %g) leaves the world", double(goal.x),
                   double(goal.y));
            return 0;
        }
    }
    // If every point lies within 1 of the start, all are dropped and the result is 0, which the
    // callers treat like no path.
    uint32_t first = 0;
    while (first < count && Within1(points[first], start))
        ++first;
    // Moves the kept points to the front, so callers can take points[0] as the first real
    // waypoint. With 4 points and first = 1, points 1 to 3 move to 0 to 2 and 3 is returned.
    for (uint32_t i = first; i < count; ++i)
        points[i - first] = points[i];
    return count - first;
}

}  // namespace CharCliCharDetail

namespace CharCliDetail {

// The object is handed out as client data and comes back in NotifyProc. Nothing here keeps the
// pointer for deletion: the object deletes itself on AGENT_NOTIFY_REMOVED.
void Factory(AgentId agent, uint32_t classValue, uint32_t, AgentNotifyProc* func, void** clientData, float[3],
             uint32_t[2]) {
    *func = CharCliCharDetail::NotifyProc;
    *clientData = new CharCliChar(agent, classValue);
}

}  // namespace CharCliDetail

CharCliChar::CharCliChar(AgentId agent, uint32_t classId) : m_agent(agent), m_class(classId) {
    for (AgentPosition& point : m_path)
        point = CharCliCharDetail::EmptyPoint();
    CharCliContext* context = CharCliGetContext();
    // Takes over a status already recorded for this agent in the pool; an agent number past the
    // end of the pool keeps the member's initial value.
    if (agent < context->agentPools.Count())
        m_status = context->agentPools[agent].status;
    context->charList.LinkTail(this);
}

CharCliChar::~CharCliChar() {
    // Looks the context up through its property slot and tests it for null, so destruction also
    // works without a context. Clearing playerControlledChar keeps it from pointing at a deleted
    // object.
    if (auto* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHAR)))
        if (context->playerControlledChar == this)
            context->playerControlledChar = nullptr;
    // The timer must go with the object, or it would later fire on freed memory.
    AgentTimerRemove(this);
}

// ---- Notifications ----

void CharCliChar::Notify(const AgentNotification& notify) {
    CharCliContext* context = CharCliGetContext();
    const CharCliViewHooks& view = CharCliView();
    // The class without its base bits is the player's number for a player and the index into
    // monsterArray for the other classes.
    const uint32_t index = m_class & ~CHAR_CLASS_BASE_MASK;
    switch (notify.type) {
        case AGENT_NOTIFY_CREATED: {
            AgentGetFacing(m_facingDir, m_agent);
            if (IsPlayer()) {
                // Index 0 is excluded, so a localPlayerId of 0 matches no player. This covers a
                // player agent that is created after its id was learned.
                if (index && index == context->localPlayerId)
                    BecomeControlled(context);
                if (view.charCreatePlayer)
                    view.charCreatePlayer(m_agent, m_class, index);
                break;
            }
            // The agent model refuses classes of no kind at arrival.
            if (!CharCliMonsterExists(context, m_class))
                LogMsg(LOG_ERROR, "CharCli: agent %u has monster class %u that was never sent; shown empty",
                       m_agent, index);
            else {
                // Copies bits 4, 5 and 12 of the monster's flags to 0x08, 0x10 and 0x20 of
                // m_flags. For example, flags of 0x1010 have bits 4 and 12 set and add 0x28.
                const uint32_t flags = context->monsterArray[index].info.flags;
                m_flags |= ((flags >> 4) & 1) * 0x08 | ((flags >> 5) & 1) * 0x10 | ((flags >> 12) & 1) * 0x20;
            }
            if (MissionCliGetMap() == MISSION_MAP_GAME && CharCliAgentIsMinion(m_agent))
                m_flags |= FLAG_MINION;
            if (view.charCreate)
                view.charCreate(m_agent, m_class);
            break;
        }
        case AGENT_NOTIFY_REMOVED: {
            // Invalidates the last report here because the destructor only clears the pointer, and
            // by then it no longer finds this object as the controlled one.
            if (context->playerControlledChar == this) {
                context->playerControlledChar = nullptr;
                CharCliInvalidateLastReport(context);
            }
            // Clears the agent's record for non-players, except for minions and, on an outpost
            // map, for characters with flag 0x08, whose records stay.
            if (!IsPlayer() && m_agent < context->charAgentArray.Count() && !CharCliAgentIsMinion(m_agent) &&
                !((m_flags & 0x08) && MissionCliGetMap() == MISSION_MAP_OUTPOST))
                context->charAgentArray[m_agent] = CharAgentRecord{};
            if (IsPlayer() && AgentGetTeamToken(m_agent) != context->playerTeamToken && view.charDataReset)
                view.charDataReset(m_agent);
            if (view.charDestroy)
                view.charDestroy(m_agent);
            // Must come last, after the hooks have run; no member may be touched afterwards, hence
            // the return rather than a break.
            delete this;
            return;
        }
        case AGENT_NOTIFY_SERVER_EVENT: {
            // Bit 2 asks for a control reset and bit 1 for this agent to become the controlled
            // character. With both set, the reset runs before the binding so that it cannot undo
            // it, and the broadcasts follow once the state is complete, reset first.
            const uint32_t bits = notify.value;
            if (bits & 2) {
                CharCliRunControlReset(context);
                CharCliInvalidateLastReport(context);
                const CharInfo* info = CharCliAgentGetCharInfo(m_agent);
                TextSetPlayerSex(CharDataAppearanceGet(CHAR_APPEARANCE_SEX, info->appearance));
            }
            bool bound = false;
            if (bits & 1) {
                if (!IsPlayer()) {
                    LogMsg(LOG_ERROR, "CharCli: agent %u is no player and cannot be controlled", m_agent);
                } else {
                    context->localPlayerId = index;
                    BecomeControlled(context);
                    bound = true;
                }
            }
            if (bits & 2)
                FrameBroadcastMsg(UI_MSG_CHAR_CONTROL_RESET, nullptr, nullptr);
            // Sent only when the binding took place; a non-player with bit 1 set is logged and
            // gets no notice.
            if (bound) {
                const uint32_t notice[1] = {index};
                FrameBroadcastMsg(UI_MSG_CONTROLLED_CHAR_CHANGED, notice, nullptr);
            }
            if (view.setViewAgent)
                view.setViewAgent(m_agent);
            break;
        }
        case AGENT_NOTIFY_TEAM_CHANGED:
            if (view.setRelation)
                view.setRelation(m_agent, CharCliAgentGetRelation(m_agent));
            break;
        case AGENT_NOTIFY_MOVEMENT_STOPPED:
            if (!AgentIsValid(m_agent))
                break;
            // The stored waypoints belong to the move that ended, so they are dropped before the
            // facing, which could not be sent during movement, is requested again.
            ResetPath();
            RequestFacingReport();
            break;
        case AGENT_NOTIFY_ARRIVED:
            if (AgentIsValid(m_agent))
                WaypointReached(notify.value);
            break;
        default:
            break;
    }
}

void CharCliChar::BecomeControlled(CharCliContext* context) {
    CharCliChar* previous = context->playerControlledChar;
    if (previous && previous != this) {
        // The former character loses the flag and its pending requests together. With nothing
        // pending, ScheduleEarliest removes its timer; otherwise SendFacing or PollMovement would
        // assert on the missing flag.
        previous->m_flags &= ~FLAG_CONTROLLED;
        previous->m_timerPending = 0;
        previous->ScheduleEarliest();
    }
    m_flags |= FLAG_CONTROLLED;
    context->playerControlledChar = this;
    const uint32_t token = AgentGetTeamToken(m_agent);
    // A differing team token is only logged; the character stays controlled.
    if (token != context->playerTeamToken) {
        LogMsg(LOG_ERROR, "CharCli: controlled agent %u has team token %#x, not %#x", m_agent, token,
               context->playerTeamToken);
    }
}

// ---- Movement ----

void CharCliChar::ResetPath() {
    // With the path emptied as well, an arrival cannot start another move until a new one is
    // planned.
    m_moveSequence = 0;
    for (AgentPosition& point : m_path)
        point = CharCliCharDetail::EmptyPoint();
}

// Stores the points after the first, which the caller has already passed to AgentMoveTo. With
// count 3, points[1] and points[2] fill m_path[0] and m_path[1], and the remaining slots are
// emptied so nothing of an older path survives.
void CharCliChar::KeepPath(const AgentPosition* points, uint32_t count) {
    uint32_t index = 0;
    for (uint32_t i = 1; i < count; ++i) {
        if (index >= arrsize(m_path))
            AssertFailed("index < arrsize(m_path)", __FILE__, __LINE__);
        m_path[index++] = points[i];
    }
    for (; index < arrsize(m_path); ++index)
        m_path[index] = CharCliCharDetail::EmptyPoint();
}

// Turns toward the target and walks there along a planned path. False means that no path was
// found; the facing and poll requests made before planning stay in force. A locked character or a
// target within reach returns true without a new move.
bool CharCliChar::MoveToPoint(const AgentPosition& target) {
    CharCliContext* context = CharCliGetContext();
    AgentPosition pos;
    AgentGetPosition(&pos, m_agent);
    // On the exact target there is no direction to derive, so the previous facing is kept.
    if (target.x != pos.x || target.y != pos.y) {
        CharCliCharDetail::Unit(m_facingDir, target.x - pos.x, target.y - pos.y);
        RequestFacingReport();
    }
    RequestMovementPollNow();
    if ((m_status & 0x100) || (m_flags & FLAG_LOCKED)) {
        AgentReleaseControl(m_agent);
    } else if (AgentGetMap()->PathDistance(target, pos, 1.0f, true) > 1.0f) {
        // Reached only when the path distance is above 1; a nearer target just turns the
        // character.
        AgentPosition points[CharCliCharDetail::kMaxPathPoints];
        const uint32_t count = CharCliCharDetail::PlanPath(pos, target, points);
        if (!count)
            return false;
        ++m_moveSequence;
        // A zero direction makes WaypointReached skip its scaling by angle, and makes the next
        // direction move with a unit vector count as changed, so its facing is set again.
        m_lastDir[0] = m_lastDir[1] = 0;
        m_speedFactor = 1.0f;
        m_lastFacingMode = 1;
        // Mode 1 lets PollMovement draw the facing from the movement vector; direction moves use
        // mode 0.
        m_moveMode = 1;
        AgentMoveTo(m_agent, points[0], 1.0f, 1, m_moveSequence);
        KeepPath(points, count);
    }
    if (this != context->playerControlledChar)
        AssertFailed("this == context->playerControlledChar", __FILE__, __LINE__);
    CharCliInvalidateLastReport(context);
    return true;
}

// Plans from the start the caller gives, not from the agent's current position, and slows the move
// when the first waypoint lies off the wanted direction. Returns false when there is no path; a
// character that may not move is released and the call returns true.
bool CharCliChar::MoveInDirection(const AgentPosition& start, const float direction[2],
                                  const AgentPosition& goal, uint32_t facingMode) {
    CharCliContext* context = CharCliGetContext();
    if ((m_status & 0x100) || (m_flags & FLAG_LOCKED) || IsDead()) {
        AgentReleaseControl(m_agent);
    } else {
        AgentPosition points[CharCliCharDetail::kMaxPathPoints];
        const uint32_t count = CharCliCharDetail::PlanPath(start, goal, points);
        if (!count)
            return false;
        const float dx = direction[0] - m_lastDir[0];
        const float dy = direction[1] - m_lastDir[1];
        // Skips facing updates for tiny changes. For unit vectors a squared difference of 0.0003
        // is about 0.017 radians, or one degree; m_lastDir stays put below that, so small changes
        // add up until they pass it.
        if (dx * dx + dy * dy >= 0.0003f || facingMode != m_lastFacingMode) {
            m_lastDir[0] = direction[0];
            m_lastDir[1] = direction[1];
            m_lastFacingMode = facingMode;
            AgentSetFacing(m_agent, direction, facingMode);
        }
        // Modes 1 to 3 run at full speed, 4 to 6 at 0.66, and 7 and 8 at 0.75. Other values keep
        // the factor of the previous move.
        if (facingMode >= 1 && facingMode <= 3)
            m_speedFactor = 1.0f;
        else if (facingMode >= 4 && facingMode <= 6)
            m_speedFactor = 0.66f;
        else if (facingMode == 7 || facingMode == 8)
            m_speedFactor = 0.75f;
        float unit[2];
        CharCliCharDetail::Unit(unit, points[0].x - start.x, points[0].y - start.y);
        // The dot product is the cosine between the way to the first waypoint and the wanted
        // direction. At 60 degrees it is 0.5, giving c = 0.51; in mode 4 the speed is then 0.66 *
        // 0.51, about 0.34. The 0.01 lets a nearly straight walk reach the full 1.
        const float c = CharCliCharDetail::Clamp(unit[0] * direction[0] + unit[1] * direction[1] + 0.01f);
        ++m_moveSequence;
        m_moveMode = 0;
        AgentMoveTo(m_agent, points[0], m_speedFactor * c, 0, m_moveSequence);
        KeepPath(points, count);
        // A walk by keys or stick is the player's movement input as much as a click is (the poll,
        // which stamps point moves, leaves direction moves alone): the camera's heading lock asks
        // whether the character moved lately.
        m_lastMovement = AgentGetTime();
    }
    if (this != context->playerControlledChar)
        AssertFailed("this == context->playerControlledChar", __FILE__, __LINE__);
    CharCliInvalidateLastReport(context);
    return true;
}

// Starts the next stored waypoint when the arrival carries the current move number and one is
// left. Otherwise the path is cleared and the facing requested, which is also how a finished path
// ends.
void CharCliChar::WaypointReached(uint32_t sequence) {
    if (sequence == m_moveSequence && !CharCliCharDetail::IsEmpty(m_path[0])) {
        float speed = m_speedFactor;
        // Direction moves recompute the slowdown for each leg from the agent's present position;
        // after a point move m_lastDir is zero and the speed stays as it is.
        if (m_lastDir[0] != 0 || m_lastDir[1] != 0) {
            AgentPosition pos;
            AgentGetPosition(&pos, m_agent);
            float unit[2];
            CharCliCharDetail::Unit(unit, m_path[0].x - pos.x, m_path[0].y - pos.y);
            speed *= CharCliCharDetail::Clamp(unit[0] * m_lastDir[0] + unit[1] * m_lastDir[1]);
        }
        // Each leg gets its own number before it starts, so its arrival can be told from that of
        // the leg before.
        ++m_moveSequence;
        AgentMoveTo(m_agent, m_path[0], speed, m_moveMode, m_moveSequence);
        // Shifts the queue down by one and empties the last slot, so m_path[0] is the next
        // waypoint or the empty mark.
        for (uint32_t i = 1; i < arrsize(m_path); ++i)
            m_path[i - 1] = m_path[i];
        m_path[arrsize(m_path) - 1] = CharCliCharDetail::EmptyPoint();
        return;
    }
    ResetPath();
    RequestFacingReport();
}

void CharCliChar::SetFacingDirection(const float direction[2]) {
    m_facingDir[0] = direction[0];
    m_facingDir[1] = direction[1];
    RequestFacingReport();
}

void CharCliChar::SetFacingReports(bool enable) {
    // A request already pending is left alone, since SendFacing checks the flag itself when the
    // timer fires.
    if (!enable) {
        m_flags &= ~FLAG_FACING_REPORTS;
        return;
    }
    m_flags |= FLAG_FACING_REPORTS;
    if (!(CharCliView().isCinematic && CharCliView().isCinematic()))
        RequestFacingReport();
}

void CharCliChar::SendFacingReport(float angle, float factor) {
    CharMsgFacing(angle, factor);
    // Remembered so that SetTurnRate can leave out a message equal to the last one.
    m_lastReportAngle = angle;
    m_lastReportFactor = factor;
}

void CharCliChar::SetTurnRate(float rate) {
    // A dead, locked or uncontrolled character only has its rate zeroed; no rotation is stopped
    // and nothing is sent. OnValueUpdate sets the lock before calling with 0 and so takes this
    // way.
    if (IsDead() || (m_flags & FLAG_LOCKED) || !Controlled()) {
        m_turnRate = 0;
        return;
    }
    if (m_flags & FLAG_NO_TURN)
        return;
    m_turnRate = rate;
    float angle;
    float factor;
    // A nonzero rate turns without an end angle: the sign picks positive or negative infinity and
    // the size scales the speed. A rate of -0.5 gives an angle of -INFINITY and a factor of 0.5. A
    // zero rate stops the turn and reports the facing reached, with factor 1.
    if (rate != 0) {
        angle = rate > 0 ? INFINITY : -INFINITY;
        factor = std::fabs(rate);
        AgentRotateTo(m_agent, angle, factor * CHAR_TURN_SPEED, 0);
    } else {
        float facing[2];
        AgentGetFacing(facing, m_agent);
        angle = std::atan2(facing[1], facing[0]);
        factor = 1.0f;
        AgentStopRotation(m_agent, 0);
    }
    // While the character moves, the local rotation changes but no facing message is sent.
    float move[2];
    AgentGetMoveVector(move, m_agent);
    if (move[0] != 0 || move[1] != 0)
        return;
    // Infinities of the same sign compare equal, so repeating the same turn rate sends nothing
    // new.
    if (angle == m_lastReportAngle && factor == m_lastReportFactor)
        return;
    SendFacingReport(angle, factor);
}

void CharCliChar::ReleaseMovement() {
    AgentReleaseControl(m_agent);
    ResetPath();
    RequestMovementPollNow();
    if (this == CharCliGetContext()->playerControlledChar)
        FrameBroadcastMsg(UI_MSG_MOVEMENT_RELEASED, nullptr, nullptr);
}

void CharCliChar::StopMoving() {
    AgentStop(m_agent, 0);
}

void CharCliChar::SetEquipment(uint32_t slot, uint32_t itemId, uint32_t heldKind) {
    ASSERT(slot < CHAR_EQUIP_SLOTS);
    m_equipment[slot] = itemId;
    // Slot 0 also decides the held kind; emptying it with item 0 resets the kind whatever the
    // caller passed.
    if (slot == 0)
        m_heldKind = itemId ? heldKind : CHAR_HELD_KIND_NONE;
}

void CharCliChar::FaceAgent(AgentId target) {
    if (!AgentIsValid(target) || (m_flags & FLAG_NO_TURN))
        return;
    AgentPosition self;
    AgentPosition other;
    AgentGetPosition(&self, m_agent);
    AgentGetPosition(&other, target);
    const float dx = other.x - self.x;
    const float dy = other.y - self.y;
    // Two agents on the same spot give no direction to turn to.
    if (dx == 0 && dy == 0)
        return;
    AgentRotateTo(m_agent, std::atan2(dy, dx), CHAR_TURN_SPEED, 0);
}

void CharCliChar::OnValueUpdate(uint32_t type, AgentId, uint32_t value) {
    // Type 8 locks or unlocks the character. The flag is changed before the follow-up call because
    // SetTurnRate and RequestFacingReport both test it.
    if (type == 8) {
        if (value) {
            m_flags |= FLAG_LOCKED;
            SetTurnRate(0);
        } else {
            m_flags &= ~FLAG_LOCKED;
            RequestFacingReport();
        }
    } else if (type == 13) {
        m_compositeMask = value;
    }
}

void CharCliChar::SetStatus(uint32_t status) {
    if ((status ^ m_status) & CHAR_STATUS_DEAD) {
        if (status & CHAR_STATUS_DEAD) {
            // Stored before the calls so that they see the new status. It also makes the 0x100
            // test below compare equal values, so a death that brings 0x100 with it does not stop
            // the agent twice.
            m_status = status;
            AgentStop(m_agent, 0);
            SetTurnRate(0);
        } else {
            m_status = status;
            RequestFacingReport();
        }
    }
    if ((status & 0x100) && !(m_status & 0x100))
        AgentStop(m_agent, 0);
    m_status = status;
}

// ---- Timed reports ----

void CharCliChar::RequestFacingReport() {
    // A request already pending keeps its due time, so a burst of calls yields one report, not one
    // pushed back again and again. It uses whatever m_facingDir holds when the timer fires.
    if (IsDead() || (m_flags & FLAG_LOCKED) || !Controlled() ||
        (m_timerPending & (1u << CharCliCharDetail::TIMER_FACING)))
        return;
    m_timerPending |= 1u << CharCliCharDetail::TIMER_FACING;
    m_timerDue[CharCliCharDetail::TIMER_FACING] = AgentGetTime() + CHAR_FACING_DELAY_MS;
    ScheduleEarliest();
}

void CharCliChar::RequestMovementPoll() {
    if (!Controlled() || IsDead() || (m_timerPending & (1u << CharCliCharDetail::TIMER_POLL)))
        return;
    m_timerPending |= 1u << CharCliCharDetail::TIMER_POLL;
    m_timerDue[CharCliCharDetail::TIMER_POLL] = AgentGetTime() + CHAR_POLL_PERIOD_MS;
    ScheduleEarliest();
}

void CharCliChar::RequestMovementPollNow() {
    // The stamp is what happens now; the poll itself still waits CHAR_POLL_PERIOD_MS. It keeps
    // PollMovement repeating for the linger time even if the agent has not begun to move.
    m_lastMovement = AgentGetTime();
    RequestMovementPoll();
}

void CharCliChar::ScheduleEarliest() {
    bool any = false;
    uint32_t earliest = 0;
    for (uint32_t bit = 0; bit < 2; ++bit) {
        if (!(m_timerPending & (1u << bit)))
            continue;
        // The signed difference keeps the order right when the millisecond clock wraps: 5 minus
        // 0xFFFFFFF0 is 21, so the due time 5 rightly counts as later.
        if (!any || int32_t(m_timerDue[bit] - earliest) < 0)
            earliest = m_timerDue[bit];
        any = true;
    }
    if (any)
        AgentTimerSchedule(this, earliest);
    else
        AgentTimerRemove(this);
}

void CharCliChar::OnTimer(uint32_t time) {
    if (!IsLinked())
        AssertFailed("IsLinked()", __FILE__, __LINE__);
    constexpr uint32_t facingBit = 1u << CharCliCharDetail::TIMER_FACING;
    constexpr uint32_t pollBit = 1u << CharCliCharDetail::TIMER_POLL;
    // The agent is on its way out: its removal ends the object.
    if (!AgentIsValid(m_agent))
        m_timerPending = 0;
    // An exact match suffices because the timer is set to one of the due times. If both are equal,
    // both run in this call. Each bit is cleared before its handler, which may then request the
    // same timer again.
    if ((m_timerPending & facingBit) && m_timerDue[CharCliCharDetail::TIMER_FACING] == time) {
        m_timerPending &= ~facingBit;
        SendFacing();
    }
    if ((m_timerPending & pollBit) && m_timerDue[CharCliCharDetail::TIMER_POLL] == time) {
        m_timerPending &= ~pollBit;
        PollMovement();
    }
    // Needed after every firing: it sets the timer for what is still pending or newly requested,
    // and removes it when nothing is.
    ScheduleEarliest();
    if (IsLinked() && int32_t(GetTargetMs() - time) < 0)
        AssertFailed("!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)", __FILE__, __LINE__);
}

void CharCliChar::SendFacing() {
    if (!Controlled())
        AssertFailed("m_flags & FLAG_CONTROLLED", __FILE__, __LINE__);
    // These cases drop the request instead of postponing it; a later RequestFacingReport has to
    // start a new one.
    if ((m_flags & FLAG_NO_TURN) || (m_facingDir[0] == 0 && m_facingDir[1] == 0) ||
        !(m_flags & FLAG_FACING_REPORTS))
        return;
    float move[2];
    AgentGetMoveVector(move, m_agent);
    if (IsDead() || (m_flags & FLAG_LOCKED) || m_turnRate != 0 || move[0] != 0 || move[1] != 0) {
        // Asked again below: a dead or locked character is not asked, so keep the request here.
        m_timerPending |= 1u << CharCliCharDetail::TIMER_FACING;
        m_timerDue[CharCliCharDetail::TIMER_FACING] = AgentGetTime() + CHAR_FACING_DELAY_MS;
        return;
    }
    float facing[2];
    AgentGetFacing(facing, m_agent);
    const float target = std::atan2(m_facingDir[1], m_facingDir[0]);
    const float current = std::atan2(facing[1], facing[0]);
    // Brings the difference into -pi..pi so the turn takes the short way. For target 3.0 and
    // current -3.0, 6.0 becomes about -0.28.
    float diff = target - current;
    if (diff > CharCliCharDetail::kPi)
        diff -= 2 * CharCliCharDetail::kPi;
    else if (diff < -CharCliCharDetail::kPi)
        diff += 2 * CharCliCharDetail::kPi;
    // Large turns run at full speed and small ones slower: a = 0.2 gives factor 0.4, and from 0.5
    // up it is 1. Below a = 0.05 the factor is under 0.1 and the turn is neither made nor
    // reported.
    const float a = std::fabs(diff) / CHAR_TURN_SPEED;
    const float factor = a >= 0.5f ? 1.0f : 2 * a;
    if (factor < 0.1f)
        return;
    AgentRotateTo(m_agent, target, CHAR_TURN_SPEED * factor, 0);
    SendFacingReport(target, factor);
}

void CharCliChar::PollMovement() {
    if (!Controlled())
        AssertFailed("m_flags & FLAG_CONTROLLED", __FILE__, __LINE__);
    float move[2];
    AgentGetMoveVector(move, m_agent);
    const uint32_t now = AgentGetTime();
    // During a point move the facing follows the path, and each poll that sees movement renews the
    // stamp that keeps the polling alive.
    if (!IsDead() && m_moveMode == 1 && (move[0] != 0 || move[1] != 0)) {
        m_facingDir[0] = move[0];
        m_facingDir[1] = move[1];
        RequestFacingReport();
        m_lastMovement = now;
    }
    // The unsigned subtraction stays correct across a clock wrap. Once no movement has been
    // stamped for CHAR_POLL_LINGER_MS, polling ends until the next request.
    if (now - m_lastMovement < CHAR_POLL_LINGER_MS)
        RequestMovementPoll();
}

// ---- The API's calls for the controlled character and per-agent values ----

namespace CharCliCharDetail {

// An agent that the server removed keeps its object until the removal is delivered; nothing moves
// or turns it in between.
CharCliChar* Controlled() {
    CharCliChar* object = CharCliGetContext()->playerControlledChar;
    return object && AgentIsValid(object->m_agent) ? object : nullptr;
}

}  // namespace CharCliCharDetail

bool CharCliCharMoveToPoint(const AgentPosition& target) {
    CharCliChar* object = CharCliCharDetail::Controlled();
    if (!object)
        return false;
    if (!AgentIsInsideWorld(target.x, target.y)) {
        LogMsg(LOG_ERROR, "CharCli: move target (%g, %g) is outside the world", double(target.x),
               double(target.y));
        return false;
    }
    return object->MoveToPoint(target);
}

bool CharCliCharMoveInDirection(const AgentPosition& start, const float direction[2],
                                const AgentPosition& goal, uint32_t facingMode) {
    CharCliChar* object = CharCliCharDetail::Controlled();
    if (!object)
        return false;
    // Infinite or NaN directions are refused here because they would spoil the speed and
    // m_lastDir, which later calls compare against.
    if (!AgentIsInsideWorld(start.x, start.y) || !AgentIsInsideWorld(goal.x, goal.y) ||
        !std::isfinite(direction[0]) || !std::isfinite(direction[1]) || facingMode > AGENT_FACING_MASK) {
        LogMsg(LOG_ERROR,
               "CharCli: direction move with a start, goal, direction or facing mode out of range");
        return false;
    }
    return object->MoveInDirection(start, direction, goal, facingMode);
}

void CharCliSetFacingDirection(const float direction[2]) {
    if (!std::isfinite(direction[0]) || !std::isfinite(direction[1]))
        return;
    if (CharCliChar* object = CharCliCharDetail::Controlled())
        object->SetFacingDirection(direction);
}

void CharCliSetFacingReports(bool enable) {
    if (CharCliChar* object = CharCliCharDetail::Controlled())
        object->SetFacingReports(enable);
}

void CharCliSetTurnRate(float rate) {
    // A non-finite rate becomes 0, which stops the turn instead of passing an unusable speed to
    // the rotation.
    if (CharCliChar* object = CharCliCharDetail::Controlled())
        object->SetTurnRate(std::isfinite(rate) ? rate : 0.0f);
}

void CharCliReleaseMovement() {
    if (CharCliChar* object = CharCliCharDetail::Controlled())
        object->ReleaseMovement();
}

// Returns null as soon as the agent is no longer valid, even though its object lives on until the
// removal notice; the lookup's reason text is dropped.
CharCliChar* CharCliAgentGetLiveChar(AgentId agent) {
    const char* reason;
    CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    return object && AgentIsValid(agent) ? object : nullptr;
}
