/*
 * Receives the server's agent messages and applies them to two copies of the agent set, the
 * synchronous and the asynchronous world. A record arrives through Dispatch or AgentRecvRecord;
 * Handle picks a row by message id and passes the slots, wrapped in a CReader, to a handler for
 * the whole set or for one agent's pair. Handlers check the fields they depend on before changing
 * any agent, and a refusal is logged and returned as false. Notifications are queued while a
 * message is applied and delivered once the handler has finished its changes. AgentCreateAgent
 * builds one world's copy of an agent, so adding an agent calls it twice.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgentInt.h"
#include "Net/Msg/Msg.h"

#include <cmath>
#include <cstring>

namespace AgMsgDetail {

// The widths here describe the packed form only. In the unpacked record each scalar fills a whole
// 4-byte slot and each VEC2 or VEC2_0 fills two, which is what the slot numbers in the handlers
// count.
constexpr MsgField U32 = MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 4);
constexpr MsgField U16 = MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 2);
constexpr MsgField U8 = MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 1);
constexpr MsgField F32 = 0x01;
constexpr MsgField F32_2 = 0x21;
constexpr MsgField VEC2 = 0x12;
constexpr MsgField VEC2_0 = 0x02;

const MsgField kClockStalled[] = {AGENT_MSG_CLOCK_STALLED};
const MsgField kClockResumed[] = {AGENT_MSG_CLOCK_RESUMED};

const MsgField kTime[] = {30, U32};
const MsgField kSetTime[] = {31, U32};
// Unpacks to slots 0 to 27, read by number in Add, so a field inserted here shifts every later
// index there and the count in kSlots. The two radii, slots 12 and 14, travel as U32 but hold the
// bits of a float.
const MsgField kAdd[] = {32,  U32, U32, U8,  U8,  VEC2, U16,    VEC2_0, U8,  F32_2, F32,  U32,
                         U32, U32, U32, U32, U32, U32,  VEC2_0, VEC2,   U16, U32,   VEC2, U16};
const MsgField kRemove[] = {33, U32};
const MsgField kServerEvent[] = {34, U32, U32};
const MsgField kCheck[] = {35, U32, U32};
const MsgField kClass[] = {36, U32, U32};
const MsgField kFacing[] = {37, U32, VEC2_0, U8};
const MsgField kFlags[] = {38, U32, U8};
const MsgField kFullSpeed[] = {39, U32, F32_2};
const MsgField kStop[] = {40, U32};
const MsgField kMove[] = {41, U32, VEC2, U16, U16};
const MsgField kMoveToAgent[] = {42, U32, VEC2, U16, U16, U32};
const MsgField kMoveParams[] = {43, U32, F32, U8};
const MsgField kTeleport[] = {44, U32, VEC2, U16};
const MsgField kStopTurn[] = {45, U32};
// Angle and rate are float bits carried in U32 fields; OnTurn reads them back with F.
const MsgField kTurn[] = {46, U32, U32, U32};
const MsgField kTeam[] = {47, U32, U32};

// Slots after the id, per message 30..47.
constexpr uint32_t kSlots[] = {1, 1, 28, 1, 2, 2, 2, 4, 2, 2, 1, 5, 6, 3, 4, 1, 3, 2};

// Declared ahead because the receive table below takes its address.
bool Dispatch(const void* record, void*);

const MsgSendDef kSendRows[] = {
    {kClockStalled, arrsize(kClockStalled)},
    {kClockResumed, arrsize(kClockResumed)},
};
// All rows share one callback, which finds the message by reading the id at the start of the
// record.
const MsgRecvDef kRecvRows[] = {
    {kTime, arrsize(kTime), Dispatch},
    {kSetTime, arrsize(kSetTime), Dispatch},
    {kAdd, arrsize(kAdd), Dispatch},
    {kRemove, arrsize(kRemove), Dispatch},
    {kServerEvent, arrsize(kServerEvent), Dispatch},
    {kCheck, arrsize(kCheck), Dispatch},
    {kClass, arrsize(kClass), Dispatch},
    {kFacing, arrsize(kFacing), Dispatch},
    {kFlags, arrsize(kFlags), Dispatch},
    {kFullSpeed, arrsize(kFullSpeed), Dispatch},
    {kStop, arrsize(kStop), Dispatch},
    {kMove, arrsize(kMove), Dispatch},
    {kMoveToAgent, arrsize(kMoveToAgent), Dispatch},
    {kMoveParams, arrsize(kMoveParams), Dispatch},
    {kTeleport, arrsize(kTeleport), Dispatch},
    {kStopTurn, arrsize(kStopTurn), Dispatch},
    {kTurn, arrsize(kTurn), Dispatch},
    {kTeam, arrsize(kTeam), Dispatch},
};

// The slots of one unpacked record, read as the message's fields.
class CReader {
public:
    // The pointer is borrowed and must point past the message id, at slot 0. No read is
    // bounds-checked, so whoever builds a reader has to know that the record holds every slot its
    // handler uses.
    explicit CReader(const uint8_t* slots) : m_slots(slots) {}
    uint32_t U(uint32_t index) const {
        uint32_t v;
        // Copied bytewise, so the record needs no particular alignment and float bits are not read
        // through an integer pointer.
        std::memcpy(&v, m_slots + 4 * index, 4);
        return v;
    }
    float F(uint32_t index) const {
        float v;
        std::memcpy(&v, m_slots + 4 * index, 4);
        return v;
    }
    AgentPosition Pos(uint32_t index, uint32_t planeIndex) const {
        return AgentPosition{F(index), F(index + 1), U(planeIndex), 0};
    }

private:
    const uint8_t* m_slots;
};

// Returns false in every case, so a handler can log and leave in a single return statement.
bool Refuse(uint32_t id, AgentId agent, const char* why) {
    LogMsg(LOG_ERROR, "Agent message %u for agent %u refused: %s", id, agent, why);
    return false;
}

bool Finite2(float a, float b) {
    return std::isfinite(a) && std::isfinite(b);
}

bool InsideWorld(const AgentContext* context, const AgentPosition& pos) {
    // The finite test comes first, so the world test never sees NaN or infinity.
    return Finite2(pos.x, pos.y) && AgentInsideWorld(context, pos.x, pos.y);
}

bool SpeedInRange(float speed) {
    // Both limits are allowed; NaN fails both comparisons and is out of range.
    return speed >= AGENT_MIN_MOVE_SPEED && speed <= AGENT_MAX_MOVE_SPEED;
}

bool AsyncFollowsServer(AgentContext* context, AgentId id) {
    return !context->track.IsControlled(id);
}

// Creates the agent in both worlds or in neither: all fields are checked and all times converted
// before the first AgentCreateAgent call, so a refusal cannot leave a copy in only one world.
bool Add(AgentContext* context, const CReader& m) {
    const AgentId id = m.U(0);
    // Members the message does not carry, such as extra and creationValue, keep their initial
    // values.
    AgCreateArgs args{};
    args.agent = id;
    args.classValue = m.U(1);
    args.agentDef = m.U(2);
    args.flags = m.U(3) & 0xFF;
    args.position = m.Pos(4, 6);
    args.facing[0] = m.F(7);
    args.facing[1] = m.F(8);
    args.facingMode = m.U(9);
    args.fullSpeed = m.F(10);
    args.moveSpeed = m.F(11);
    args.boundingRadius = m.F(12);
    args.teamToken = m.U(13);
    args.teamRadius = m.F(14);
    args.timeStopMovement = m.U(15);
    args.timeStopRotation = m.U(16);
    args.timeBase = m.U(17);
    args.detourCount = m.U(18);
    args.velocity[0] = m.F(19);
    args.velocity[1] = m.F(20);
    args.targetPoint = m.Pos(21, 23);
    args.targetAgent = m.U(24);
    args.segmentPoint = m.Pos(25, 27);

    // Zero stands for "no agent". The upper bound matters because AgentCreateAgent grows the agent
    // array to id + 1 entries.
    if (!id || id >= AGENT_MAX_ID)
        return Refuse(32, id, "id out of range");
    if (context->Agent(WORLD_SYNC, id) || context->Agent(WORLD_ASYNC, id))
        return Refuse(32, id, "id taken");
    // The range test must precede the table lookup, as agentDef comes straight from the message.
    if (!args.agentDef || args.agentDef >= AGENT_MAX_DEF_COUNT ||
        !context->def[args.agentDef].classFactoryFunc)
        return Refuse(32, id, "kind without factory");
    // A kind without a check function accepts any class value.
    if (const AgentClassCheckProc check = context->def[args.agentDef].classCheckFunc;
        check && !check(args.classValue))
        return Refuse(32, id, "class unknown to its kind");
    if (!InsideWorld(context, args.position))
        return Refuse(32, id, "position invalid or outside the world");
    if (!Finite2(args.facing[0], args.facing[1]) || !Finite2(args.velocity[0], args.velocity[1]))
        return Refuse(32, id, "facing or velocity not finite");
    if (args.facingMode & ~AGENT_FACING_MASK)
        return Refuse(32, id, "facing mode");
    if (!std::isfinite(args.fullSpeed) || !(args.fullSpeed > 0))
        return Refuse(32, id, "full speed");
    if (!SpeedInRange(args.moveSpeed))
        return Refuse(32, id, "move speed");
    if (!std::isfinite(args.boundingRadius) || !std::isfinite(args.teamRadius) || args.boundingRadius < 0 ||
        args.teamRadius < 0 || args.teamRadius > args.boundingRadius)
        return Refuse(32, id, "radii");
    // Both points are used only for an agent in motion, so a standing one (stop time 0) may carry
    // anything in them.
    if (args.timeStopMovement &&
        (!InsideWorld(context, args.segmentPoint) || !InsideWorld(context, args.targetPoint)))
        return Refuse(32, id, "segment or target point");
    const uint32_t syncClock = context->world[WORLD_SYNC].timerQueue.GetTime();
    uint32_t converted[2][2];
    for (uint32_t w = 0; w < 2; ++w) {
        const uint32_t clock = context->world[w].timerQueue.GetTime();
        // Message times are on the synchronous clock. With that clock at 5000 and the asynchronous
        // one at 4900, the shift is -100 in wrapping arithmetic, and a stop time of 5600 becomes
        // 5500 there: 600 remain in both worlds.
        const uint32_t shift = clock - syncClock;
        const uint32_t times[2] = {args.timeStopMovement, args.timeStopRotation};
        for (uint32_t i = 0; i < 2; ++i) {
            uint32_t t = times[i];
            if (t) {
                t += shift;
                // Zero means "not moving" or "not turning", so a time that wraps onto zero is
                // moved to 1.
                if (!t)
                    t = 1;
                // A segment or turn that ended before the world's clock would be served in the past.
                if (int32_t(t - clock) < 0)
                    return Refuse(32, id, "stop or rotation time before the clock");
            }
            converted[w][i] = t;
        }
    }
    for (uint32_t w = 0; w < 2; ++w) {
        args.world = w;
        // Each world gets its own copy of the arguments, because the converted stop times differ
        // between the clocks.
        AgCreateArgs worldArgs = args;
        worldArgs.timeStopMovement = converted[w][0];
        worldArgs.timeStopRotation = converted[w][1];
        AgAgent* agent = AgentCreateAgent(context, worldArgs);
        if (!agent->IsInWorld())
            AssertFailed("ptr->IsInWorld()", __FILE__, __LINE__);
    }
    return true;
}

// Messages 30, 31, 32 and 34 speak of the clock or the agent set as a whole.
bool OnTime(AgentContext* context, const CReader& m) {
    const uint32_t time = m.U(0);
    // The value is a step forward for the synchronous clock, not a clock reading; steps with the
    // top bit set are refused.
    if (int32_t(time) < 0)
        return Refuse(30, 0, "negative time");
    AgTimer& sync = context->world[WORLD_SYNC].timerQueue;
    AgTimer& async = context->world[WORLD_ASYNC].timerQueue;
    sync.Advance(time, context);
    // Positive while the asynchronous clock is behind. With the clocks at 8000 and 6500 the lag is
    // 1500, over the limit of 1000, so the asynchronous world is advanced by 1500 at once and the
    // lag cleared. A small lag is left standing in the context.
    context->lag = int32_t(sync.GetTime() - async.GetTime());
    context->timeSinceSync = 0;
    if (context->lag < -10000) {
        async.Advance(0x7FFFFFFF, context);
        context->lag = 0;
    } else if (context->lag > 1000) {
        async.Advance(uint32_t(context->lag), context);
        context->lag = 0;
    }
    context->DeliverNotifications();
    return true;
}

bool OnSetTime(AgentContext* context, const CReader& m) {
    // A clear by message 34 may have left removals queued.
    context->DeliverNotifications();
    context->lag = 0;
    context->timeSinceSync = 0;
    // Agents still here keep their remaining delays, as queued timers do; their recorded
    // tracks belong to the old clock and start again.
    for (AgWorld& world : context->world) {
        // Taken before SetTime replaces the old clock, and separately for each world as their
        // clocks may differ. Going from 9000 to 1000 gives -8000 (wrapped), so a time of 9500
        // becomes 1500 and still lies 500 ahead.
        const uint32_t delta = m.U(0) - world.timerQueue.GetTime();
        for (AgAgent* agent : world.agentArray)
            if (agent)
                agent->ShiftTimes(delta);
        world.timerQueue.SetTime(m.U(0));
    }
    for (AgTrackState& state : context->track.m_states)
        state.history = nullptr;
    return true;
}

bool OnAdd(AgentContext* context, const CReader& m) {
    // Delivery waits until both copies exist, so whoever hears of the creation finds the agent in
    // either world.
    const bool added = Add(context, m);
    context->DeliverNotifications();
    return added;
}

bool OnServerEvent(AgentContext* context, const CReader& m) {
    const AgentId id = m.U(0);
    // Id 0 addresses the whole set and clears it, without delivering here. An id with no
    // synchronous agent is passed over without an error.
    if (!id) {
        context->Clear(0);
        return true;
    }
    if (AgAgent* sync = context->Agent(WORLD_SYNC, id)) {
        context->Post(AGENT_NOTIFY_SERVER_EVENT, sync, sync, m.U(1));
        context->DeliverNotifications();
    }
    return true;
}

// The rest speak of one agent, held in both worlds; the asynchronous copy follows the server
// unless the player controls it.
struct AgPair {
    AgentId id;
    AgAgent* sync;
    AgAgent* async;
    // Looked up by Handle before the handler runs. Handlers that ignore it either change both
    // copies regardless of control or touch the synchronous one alone.
    bool asyncToo;
};

bool OnRemove(AgentContext*, const AgPair& a, const CReader&) {
    a.sync->RemoveFromWorld();
    a.async->RemoveFromWorld();
    return true;
}

bool OnCheck(AgentContext* context, const AgPair& a, const CReader& m) {
    uint32_t words[5];
    std::memcpy(&words[0], &a.sync->m_point.x, 4);
    std::memcpy(&words[1], &a.sync->m_point.y, 4);
    words[2] = a.sync->m_point.plane;
    std::memcpy(&words[3], &a.sync->m_velocity[0], 4);
    std::memcpy(&words[4], &a.sync->m_velocity[1], 4);
    // The check value is the XOR of the raw bits of x, y, plane and both velocity parts, so the
    // slightest rounding difference shows up. A mismatch is only logged; nothing is corrected and
    // the message still counts as handled.
    const uint32_t check = words[0] ^ words[1] ^ words[2] ^ words[3] ^ words[4];
    if (check != m.U(1) && !context->syncWarningsOff)
        LogMsg(LOG_ERROR, "Agent %u position out of sync with server", a.id);
    return true;
}

bool OnClass(AgentContext* context, const AgPair& a, const CReader& m) {
    // The kind is taken from the synchronous copy; Add gives both copies the same one.
    const AgentClassCheckProc check = context->def[a.sync->m_agentDef].classCheckFunc;
    if (check && !check(m.U(1)))
        return Refuse(36, a.id, "class unknown to its kind");
    a.sync->m_classValue = a.async->m_classValue = m.U(1);
    return true;
}

bool OnFacing(AgentContext*, const AgPair& a, const CReader& m) {
    const float dir[2] = {m.F(1), m.F(2)};
    // A zero vector has no direction to turn into a facing.
    if (!Finite2(dir[0], dir[1]) || (dir[0] == 0 && dir[1] == 0))
        return Refuse(37, a.id, "direction");
    if (m.U(3) & ~AGENT_FACING_MASK)
        return Refuse(37, a.id, "facing mode");
    a.sync->SetFacingFromDirection(dir, m.U(3));
    if (a.asyncToo)
        a.async->SetFacingFromDirection(dir, m.U(3));
    return true;
}

bool OnFlags(AgentContext*, const AgPair& a, const CReader& m) {
    const uint32_t flags = m.U(1) & 0xFF;
    // Both copies are tested before either is changed, so a refusal leaves them alike. The XOR
    // keeps only bits that differ, so a moving agent may still receive flags that leave its
    // visibility as it was.
    for (AgAgent* agent : {a.sync, a.async})
        if (((agent->m_flags ^ flags) & AGENT_FLAG_INVISIBLE) && agent->IsMoving())
            return Refuse(38, a.id, "visibility change while moving");
    a.sync->SetServerFlags(flags);
    a.async->SetServerFlags(flags);
    return true;
}

bool OnFullSpeed(AgentContext*, const AgPair& a, const CReader& m) {
    const float speed = m.F(1);
    // Zero, negative, NaN and infinite speeds are all refused.
    if (!std::isfinite(speed) || !(speed > 0))
        return Refuse(39, a.id, "full speed");
    a.sync->SetFullSpeed(speed);
    a.async->SetFullSpeed(speed);
    return true;
}

bool OnStop(AgentContext*, const AgPair& a, const CReader&) {
    // Stops the asynchronous copy too, even when the player controls it.
    a.sync->StopMovement();
    a.async->StopMovement();
    return true;
}

// Shared by messages 41 and 42. Only the synchronous copy is ordered to move; the asynchronous one
// is not touched here.
bool OnMove(AgentContext* context, const AgPair& a, const CReader& m, bool toAgent) {
    const AgentPosition target = m.Pos(1, 3);
    if (!InsideWorld(context, target))
        return Refuse(toAgent ? 42 : 41, a.id, "target outside the world");
    // Slot 5 exists only in message 42. Message 41 ends at slot 4, so reading the target agent
    // there would run past the record.
    a.sync->MoveTo(target, toAgent ? m.U(5) : 0, int32_t(m.U(4)));
    return true;
}

bool OnMoveToPoint(AgentContext* context, const AgPair& a, const CReader& m) {
    return OnMove(context, a, m, false);
}

bool OnMoveToAgent(AgentContext* context, const AgPair& a, const CReader& m) {
    return OnMove(context, a, m, true);
}

bool OnMoveParams(AgentContext*, const AgPair& a, const CReader& m) {
    const float speed = m.F(1);
    if (!SpeedInRange(speed))
        return Refuse(43, a.id, "move speed");
    if (m.U(2) & ~AGENT_FACING_MASK)
        return Refuse(43, a.id, "facing mode");
    // Like a move order, this reaches the synchronous copy alone.
    a.sync->SetMoveParams(speed, m.U(2));
    return true;
}

bool OnTeleport(AgentContext* context, const AgPair& a, const CReader& m) {
    const AgentPosition point = m.Pos(1, 3);
    if (!InsideWorld(context, point))
        return Refuse(44, a.id, "point outside the world");
    // Control is released before placing, so both copies start from the server's point whoever was
    // steering the agent.
    context->track.ReleaseControl(a.id);
    a.sync->Place(point);
    a.async->Place(point);
    return true;
}

bool OnStopTurn(AgentContext*, const AgPair& a, const CReader&) {
    a.sync->StopTurn();
    if (a.asyncToo)
        a.async->StopTurn();
    return true;
}

bool OnTurn(AgentContext*, const AgPair& a, const CReader& m) {
    const float angle = m.F(1);
    const float rate = m.F(2);
    // An infinite angle of either sign is let through to Turn as it is; a finite one must lie
    // within half a turn either way, and NaN is refused.
    if (!(std::isinf(angle) || (angle >= -3.1415927f && angle <= 3.1415927f)))
        return Refuse(46, a.id, "target angle");
    if (!std::isfinite(rate) || !(rate > 0))
        return Refuse(46, a.id, "rotation rate");
    a.sync->Turn(angle, rate);
    if (a.asyncToo)
        a.async->Turn(angle, rate);
    return true;
}

bool OnTeam(AgentContext*, const AgPair& a, const CReader& m) {
    a.sync->SetTeamToken(m.U(1));
    a.async->SetTeamToken(m.U(1));
    return true;
}

using ContextHandler = bool (*)(AgentContext*, const CReader&);
using AgentHandler = bool (*)(AgentContext*, const AgPair&, const CReader&);

// One row per message 30..47: a handler of the whole set or of one agent. The position check (35)
// only reads, so it delivers nothing afterwards.
struct HandlerRow {
    ContextHandler context;
    AgentHandler agent;
    // Read only for agent rows. Handlers of the whole set call DeliverNotifications themselves
    // where they need it.
    bool deliver;
};
// Order matters: the index is the message id minus AGENT_MSG_FIRST, so message 41 finds row 11,
// OnMoveToPoint. The assertion below catches a missing row but not two swapped ones. Each row
// fills exactly one of the two handler pointers, since Handle calls the agent handler whenever the
// context handler is null.
const HandlerRow kHandlers[] = {
    {OnTime, nullptr, false},         {OnSetTime, nullptr, false},     {OnAdd, nullptr, false},
    {nullptr, OnRemove, true},        {OnServerEvent, nullptr, false}, {nullptr, OnCheck, false},
    {nullptr, OnClass, true},         {nullptr, OnFacing, true},       {nullptr, OnFlags, true},
    {nullptr, OnFullSpeed, true},     {nullptr, OnStop, true},         {nullptr, OnMoveToPoint, true},
    {nullptr, OnMoveToAgent, true},   {nullptr, OnMoveParams, true},   {nullptr, OnTeleport, true},
    {nullptr, OnStopTurn, true},      {nullptr, OnTurn, true},         {nullptr, OnTeam, true},
};
static_assert(arrsize(kHandlers) == AGENT_MSG_LAST - AGENT_MSG_FIRST + 1);

// Runs one message to the end. For agent messages it looks up both copies first, so those handlers
// can use the pair without null checks.
bool Handle(AgentContext* context, uint32_t msgId, const CReader& m) {
    if (msgId < AGENT_MSG_FIRST || msgId > AGENT_MSG_LAST)
        return Refuse(msgId, m.U(0), "unknown message");
    const HandlerRow& row = kHandlers[msgId - AGENT_MSG_FIRST];
    if (row.context)
        return row.context(context, m);
    AgPair a{m.U(0), nullptr, nullptr, false};
    a.sync = context->Agent(WORLD_SYNC, a.id);
    a.async = context->Agent(WORLD_ASYNC, a.id);
    // An agent already being destroyed is treated as absent, even if only one copy is in that
    // state.
    if (!a.sync || !a.async || a.sync->IsDestroying() || a.async->IsDestroying())
        return Refuse(msgId, a.id, "no such agent");
    a.asyncToo = AsyncFollowsServer(context, a.id);
    // After a refusal the function leaves here, before delivery.
    if (!row.agent(context, a, m))
        return false;
    if (row.deliver)
        context->DeliverNotifications();
    return true;
}

// Callback for the message channel. Unlike AgentRecvRecord it gets no byte count, so it relies on
// the channel having unpacked the record by the field tables. It reports success even when Handle
// refuses.
bool Dispatch(const void* record, void*) {
    uint32_t msgId;
    std::memcpy(&msgId, record, 4);
    if (msgId < AGENT_MSG_FIRST || msgId > AGENT_MSG_LAST)
        return true;
    Handle(AgentContextGet(), msgId, CReader(static_cast<const uint8_t*>(record) + 4));
    // A refused message is logged and changes nothing; the connection carries on.
    return true;
}

}  // namespace AgMsgDetail

// Makes the copy of an agent for the world named in args and enters it in that world's array. The
// arguments must be checked beforehand, as Add does: bad ones are met here by assertions, not by a
// refusal. The stop times must already be on that world's clock.
AgAgent* AgentCreateAgent(AgentContext* context, const AgCreateArgs& args) {
    const uint32_t w = args.world;
    auto* agent = new AgAgent(context, args);
    TArray<AgAgent*>& agents = context->world[w].agentArray;
    // The array is indexed by agent id and grows on demand; the new entries are nulled because an
    // empty entry is how a free id is recognised. With 3 entries and id 7, entries 3 to 7 are
    // cleared.
    if (agents.Count() <= args.agent) {
        const uint32_t old = agents.Count();
        agents.SetCount(args.agent + 1);
        for (uint32_t i = old; i <= args.agent; ++i)
            agents[i] = nullptr;
    }
    if (agents[args.agent])
        AssertFailed("!array[agent]", __FILE__, __LINE__);
    agents[args.agent] = agent;
    context->track.AgentCreated(args.agent);
    BitArray2dEnsureLevels(&context->world[w].pairs, args.agent / 16);
    BitArray2dGrow(&context->world[w].pairs, args.agent / 16);
    // Only the synchronous copy runs the class factory and registers for notifications, so an
    // agent in both worlds is announced once.
    if (w == WORLD_SYNC) {
        const AgDef& def = context->def[args.agentDef];
        if (args.agentDef >= AGENT_MAX_DEF_COUNT)
            AssertFailed("agentDef < arrsize(context->def)", __FILE__, __LINE__);
        if (!def.classFactoryFunc)
            AssertFailed("context->def[agentDef].classFactoryFunc", __FILE__, __LINE__);
        AgentNotifyProc func = nullptr;
        void* clientData = nullptr;
        float radius[3] = {0, 0, 0};
        uint32_t masks[2] = {0, 0};
        // The factory hands back the notify function and its data through the pointers. Of the
        // radii, the first and last must stay zero; the middle one and the masks are not used
        // afterwards.
        def.classFactoryFunc(args.agent, args.classValue, args.extra, &func, &clientData, radius, masks);
        if (radius[0] != 0)
            AssertFailed("context->contextType.IsServer() || !visibilityRadius[0]", __FILE__, __LINE__);
        if (radius[2] != 0)
            AssertFailed("!visibilityRadius[arrsize(m_visibilityRadius)]", __FILE__, __LINE__);
        // Registration comes before the post below, so the queue already knows the receiver when
        // the creation notice is entered.
        context->notifyQueue.Register(args.agent, func, clientData,
                                      context->world[WORLD_SYNC].timerQueue.GetTime());
        context->Post(AGENT_NOTIFY_CREATED, agent, nullptr, args.creationValue);
    }
    // With an invalid position the agent exists in the array but is not in the world: it gets no
    // cells, no neighbour scan and no schedule.
    if (AgentPositionIsValid(args.position)) {
        agent->m_flags |= INTERNAL_FLAG_IN_WORLD;
        agent->m_point = args.position;
        agent->m_lastValidPoint = args.position;
        // A nonzero stop time means the agent is already under way, so the rest of its movement
        // state is taken over with it.
        if (args.timeStopMovement) {
            agent->m_detourCount = args.detourCount;
            agent->m_velocity[0] = args.velocity[0];
            agent->m_velocity[1] = args.velocity[1];
            agent->m_segmentPoint = args.segmentPoint;
            agent->m_targetAgent = args.targetAgent;
            agent->m_targetPoint = args.targetPoint;
            agent->m_timeStopMovement = args.timeStopMovement;
            // Differing points mean that the current segment ends short of the final target.
            if (!AgentPositionEquals(args.targetPoint, args.segmentPoint))
                agent->m_flags |= INTERNAL_FLAG_SEGMENTED;
        }
        if (args.timeStopRotation)
            agent->m_rotationEnd = args.timeStopRotation;
        const uint32_t t = agent->Now();
        // A moving agent may be part way along its segment, so its cells and neighbours are worked
        // out from its position at the current clock rather than from the given point.
        const AgentPosition pos = agent->PositionAt(t);
        agent->UpdateCells(t, pos);
        // Stored as 1 when the clock reads 0, so the recorded time is never zero.
        agent->m_timeObstacleEvent = t ? t : 1;
        agent->m_timeRadiusEvent = t ? t : 1;
        agent->NeighbourScan(t, pos, true, false);
        // Comes last, once the movement, the cells and the neighbour scan are in place.
        agent->Reschedule(t);
    }
    return agent;
}

void AgentRegisterMessages(uint32_t protocol) {
    MsgChannelRegister(protocol, nullptr, AgMsgDetail::kSendRows, arrsize(AgMsgDetail::kSendRows),
                       AgMsgDetail::kRecvRows, arrsize(AgMsgDetail::kRecvRows));
}

// Hands out pointers to the static tables themselves; the caller must not free them.
void AgentGetTables(const MsgSendDef** send, uint32_t* sendCount, const MsgRecvDef** recv,
                    uint32_t* recvCount) {
    *send = AgMsgDetail::kSendRows;
    *sendCount = arrsize(AgMsgDetail::kSendRows);
    *recv = AgMsgDetail::kRecvRows;
    *recvCount = arrsize(AgMsgDetail::kRecvRows);
}

// Takes one unpacked record with its length and, unlike Dispatch, returns whether it was accepted.
bool AgentRecvRecord(const void* record, uint32_t bytes) {
    uint32_t msgId;
    if (bytes < 4)
        return AgMsgDetail::Refuse(0, 0, "short record");
    std::memcpy(&msgId, record, 4);
    if (msgId < AGENT_MSG_FIRST || msgId > AGENT_MSG_LAST)
        return AgMsgDetail::Refuse(msgId, 0, "unknown message");
    // The length test is what lets CReader go without bounds checks. Message 41 has 5 slots and
    // needs 4 + 4 * 5 = 24 bytes; a longer record is accepted and the excess ignored.
    if (bytes < 4 + 4 * AgMsgDetail::kSlots[msgId - AGENT_MSG_FIRST])
        return AgMsgDetail::Refuse(msgId, 0, "short record");
    return AgMsgDetail::Handle(AgentContextGet(), msgId,
                               AgMsgDetail::CReader(static_cast<const uint8_t*>(record) + 4));
}
