/*
 * Keeps the agents of a context in two worlds, one sync and one async, each with its own clock,
 * timer queue and cell grid, and offers free functions over them. Orders such as moving and
 * turning go to the async copy, while notifications and definitions are answered from the sync
 * copy under the same id. A tick scales the elapsed time, runs the tracker and then advances the
 * async timer queue. Events are posted into one of two buffers and handed to callbacks later, and
 * a removal notice is what finally deletes both copies. The resync calls pull the async copies
 * back onto the state of the sync ones.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/AgentInt.h"
#include "Net/Msg/Msg.h"

#include <cmath>

namespace AgApiDetail {

constexpr float DEF_RADIUS = 56.0f;
// Rates are counted in 32nds of real time. ScaleElapsed also builds this 32 into its shift by 5,
// its mask of 31 and its slowdown formula, so all of them must change together.
constexpr uint32_t RATE_DENOM = 32;
// Between these two limits the async clock slows down in steps, and from STOP_MS on it stands
// still.
constexpr uint32_t STALL_MS = 1250;
constexpr uint32_t STOP_MS = 3250;

// Open ground: no obstacle, every point valid, straight distances.
class COpenGround final : public IAgentMap {
public:
    float TimeToObstacle(const AgentPosition&, const float[2], float, const float[4], AgentPosition*,
                         float*) override {
        // The output arguments are left untouched, so a caller must look at the infinite time
        // before it reads them.
        return HUGE_VALF;
    }
    bool PathIsValidPoint(const AgentPosition&) override { return true; }
    float PathDistance(const AgentPosition& a, const AgentPosition& b, float, bool) override {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    }
    // The path is a single leg to the goal. With maxPoints 0 nothing is written to points and the
    // count is 0, yet the result is still true.
    bool FindPathNext(const AgentPosition&, const AgentPosition& goal, float, uint32_t maxPoints,
                      uint32_t* count, AgentPosition* points) override {
        *count = maxPoints ? 1 : 0;
        if (maxPoints)
            points[0] = goal;
        return true;
    }
    uint32_t TracePath(const AgentPosition& start, const float offset[2], uint32_t maxPoints,
                       AgentPosition* points) override {
        // The trace is a start and an end point, so a buffer with room for fewer than two gets
        // nothing.
        if (maxPoints < 2)
            return 0;
        points[0] = start;
        // Copying the whole start first keeps its plane on the end point; only x and y move by the
        // offset.
        points[1] = start;
        points[1].x += offset[0];
        points[1].y += offset[1];
        return 2;
    }
};

// It holds no state, so one instance can serve every context that has no map of its own.
COpenGround s_openGround;

void* CreateContext() {
    return new AgentContext;
}

// The cast back to the real type is needed for the destructor to run, which frees the agents still
// held.
void DestroyContext(void* value) {
    delete static_cast<AgentContext*>(value);
}

// Initialising these two constants is what registers the hooks, during static initialization;
// without them PropGet would have no agent context to return.
const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_AGENT, &CreateContext);
const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_AGENT, &DestroyContext);

// Looks the id up in the async world and asserts on an index out of range or an empty slot. An
// agent that is being destroyed still passes; AgentIsValid is the test that turns it down.
AgAgent* LiveAgent(AgentContext* context, AgentId agentId) {
    AgWorld& world = context->world[WORLD_ASYNC];
    if (agentId >= world.agentArray.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    AgAgent* agent = world.agentArray[agentId];
    if (!agent)
        AssertFailed("ptr", __FILE__, __LINE__);
    return agent;
}

// The message is just the 4-byte id. Without a connection it is dropped and not kept for later.
void SendClockMessage(AgentContext* context, uint32_t id) {
    if (!context->track.m_conn)
        return;
    MsgConnSendData(context->track.m_conn, sizeof(id), &id);
}

// The tick's elapsed time at the rate that keeps the async clock near the sync clock.
uint32_t ScaleElapsed(AgentContext* context, uint32_t elapsedMs) {
    const uint32_t since = context->timeSinceSync + elapsedMs;
    // A long-stalled server must not wrap the count back into the running range.
    context->timeSinceSync = since < context->timeSinceSync ? ~0u : since;
    const uint32_t tss = context->timeSinceSync;
    uint32_t rate;
    if (tss >= STOP_MS) {
        // The remainder alone is below 32, so the shift below gives 0 and the async clock holds.
        rate = 0;
    } else if (tss >= STALL_MS) {
        // 40000 is STALL_MS * 32 and 2000 is STOP_MS - STALL_MS, so the rate falls from 32 towards
        // 0 across the window. At 1250 ms it is 32, at 2250 ms it is 32 - 32000 / 2000 = 16, and
        // at 3249 ms it is 32 - 31 = 1.
        rate = RATE_DENOM - ((tss * 32 - 40000) / 2000);
        // The subtraction is unsigned: a quotient above 32 would wrap to a huge rate, which this
        // catches.
        ASSERT(rate <= RATE_DENOM + 1);
    } else if (context->lag > 250) {
        // One part in 32 faster, so the async clock gains 1 ms for every 32 ms until the lag is
        // back at 250 or less.
        rate = RATE_DENOM + 1;
    } else if (context->lag >= -50) {
        rate = RATE_DENOM;
    } else {
        rate = RATE_DENOM - 1;
    }
    AgTrack& track = context->track;
    // The product needs 64 bits, as a long tick times 33 can pass 32 bits. The fraction left over
    // from the last tick is added so that short ticks lose nothing: at rate 33, ticks of 10 ms
    // give 330 = 10 * 32 + 10, the remainders grow 10, 20, 30, and the fourth tick yields 11 ms.
    const uint64_t scaled = uint64_t(elapsedMs) * rate + track.m_rateRemainder;
    track.m_rateRemainder = uint32_t(scaled & 31);
    uint64_t result = scaled >> 5;
    // Clock values are compared by signed difference, so one step must stay within the positive
    // half of the range. A tick near the limit could pass it at rate 33.
    if (result > 0x7FFFFFFF)
        result = 0x7FFFFFFF;
    // Comparing with the previous count sends each message once per crossing of STALL_MS, not on
    // every tick. The previous count is stored even when no connection is set, so a crossing
    // missed that way is not reported afterwards.
    if (tss >= STALL_MS && track.m_prevTimeSinceSync < STALL_MS)
        SendClockMessage(context, AGENT_MSG_CLOCK_STALLED);
    else if (tss < STALL_MS && track.m_prevTimeSinceSync >= STALL_MS)
        SendClockMessage(context, AGENT_MSG_CLOCK_RESUMED);
    track.m_prevTimeSinceSync = tss;
    return uint32_t(result);
}

}  // namespace AgApiDetail

AgentPosition AgentInvalidPosition() {
    return AgentPosition{HUGE_VALF, HUGE_VALF, 0, 0};
}

// Only the pair of infinities marks an invalid position; a point with just one infinite coordinate
// counts as valid.
bool AgentPositionIsValid(const AgentPosition& pos) {
    return pos.x != HUGE_VALF || pos.y != HUGE_VALF;
}

// Compares the floats exactly, with no tolerance, and leaves the fourth member out. Two invalid
// positions compare equal.
bool AgentPositionEquals(const AgentPosition& a, const AgentPosition& b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

AgentContext* AgentContextGet() {
    auto* context = static_cast<AgentContext*>(PropGet(PROP_SLOT_AGENT));
    ASSERT(context);
    return context;
}

// A context without a map falls back to open ground, so callers can use the result without a null
// check.
IAgentMap* AgentMapGet(AgentContext* context) {
    return context->map ? context->map : &AgApiDetail::s_openGround;
}

IAgentMap* AgentGetMap() {
    return AgentMapGet(AgentContextGet());
}

// Null brings open ground back. The context's destructor does not delete the map, so it stays the
// caller's and must outlive its use here.
void AgentSetMap(IAgentMap* map) {
    AgentContextGet()->map = map;
}

// The bounds are ordered x0, y0, x1, y1. Only x and y are clamped; the plane stays as it is.
void AgentClampToWorld(const AgentContext* context, AgentPosition* pos) {
    const float* dims = context->worldDims;
    pos->x = pos->x < dims[0] ? dims[0] : (pos->x > dims[2] ? dims[2] : pos->x);
    pos->y = pos->y < dims[1] ? dims[1] : (pos->y > dims[3] ? dims[3] : pos->y);
}

// The edges count as inside, so a position from AgentClampToWorld passes.
bool AgentInsideWorld(const AgentContext* context, float x, float y) {
    const float* dims = context->worldDims;
    return x >= dims[0] && y >= dims[1] && x <= dims[2] && y <= dims[3];
}

bool AgentIsInsideWorld(float x, float y) {
    return AgentInsideWorld(AgentContextGet(), x, y);
}

AgentContext::~AgentContext() {
    // Agents still here were never cleared; they go with the context.
    for (uint32_t w = 2; w-- > 0;) {
        // Keep this order: the timer queue is emptied while the agents still exist, and the grid
        // is destroyed only after they are gone.
        world[w].timerQueue.Clear();
        for (AgAgent*& agent : world[w].agentArray) {
            delete agent;
            agent = nullptr;
        }
        world[w].map.Destroy();
    }
    track.Reset();
}

// ---- Notifications ----

void AgNotify::Register(AgentId agent, AgentNotifyProc func, void* clientData, uint32_t syncClock) {
    ASSERT(agent);
    ASSERT(func);
    if (m_table.Count() <= agent) {
        const uint32_t old = m_table.Count();
        m_table.SetCount(agent + 1);
        for (uint32_t i = old; i <= agent; ++i)
            m_table[i] = Entry{0, nullptr, nullptr};
    }
    m_table[agent] = Entry{syncClock, func, clientData};
}

// Clears the callback but keeps the slot and its stamp. Records already queued carry their own
// copy of the callback and client data, so they are not affected.
void AgNotify::Unregister(AgentId agent) {
    ASSERT(agent);
    if (agent < m_table.Count()) {
        m_table[agent].func = nullptr;
        m_table[agent].clientData = nullptr;
    }
}

// Takes an agent from either world and reports its sync copy, found by id. The event is dropped
// when that copy is gone or being destroyed, or when the other agent's sync copy is being
// destroyed. An other agent with no sync copy does not stop it: the record then goes out with its
// other fields zero.
void AgentContext::Post(uint32_t type, AgAgent* agent, AgAgent* other, uint32_t value) {
    AgAgent* sync = Agent(WORLD_SYNC, agent->m_id);
    if (!sync || sync->IsDestroying())
        return;
    AgAgent* otherSync = other ? Agent(WORLD_SYNC, other->m_id) : nullptr;
    if (otherSync && otherSync->IsDestroying())
        return;
    // An agent must be registered before anything is posted for it, since a missing callback is
    // asserted here and not skipped.
    const AgNotify::Entry* entry = notifyQueue.Find(sync->m_id);
    if (!entry || !entry->func)
        AssertFailed("entry.func", __FILE__, __LINE__);
    AgNotify::Record record{};
    // The callback is copied now, so delivery does not depend on what the table holds by then.
    record.func = entry->func;
    record.n.type = type;
    record.n.agent = sync->m_id;
    record.n.agentDef = sync->m_agentDef;
    record.n.clientData = entry->clientData;
    if (otherSync) {
        const AgNotify::Entry* otherEntry = notifyQueue.Find(otherSync->m_id);
        record.n.other = otherSync->m_id;
        record.n.otherDef = otherSync->m_agentDef;
        record.n.otherClientData = otherEntry ? otherEntry->clientData : nullptr;
    }
    record.n.value = value;
    notifyQueue.m_buffer[notifyQueue.m_write].Add(record);
}

// Round one reads the buffer left over from the last call, then the buffers swap and round two
// reads what was waiting in the other. Events posted by callbacks in round two wait for the next
// call, so callbacks that keep posting cannot hold this loop forever.
void AgentContext::DeliverNotifications() {
    const uint32_t syncClock = world[WORLD_SYNC].timerQueue.GetTime();
    for (uint32_t round = 0; round < 2; ++round) {
        TArray<AgNotify::Record>& read = notifyQueue.m_buffer[notifyQueue.m_write ^ 1];
        // Callbacks post into the other buffer only, so this one holds still.
        for (uint32_t i = 0; i < read.Count(); ++i) {
            const AgNotify::Record record = read[i];
            AgNotify::Entry& entry = notifyQueue.m_table[record.n.agent];
            // Takes the later of the stamp and the sync clock, by signed difference so that it
            // survives wrapping, and adds 2. With the clock at 100, a stamp of 100 becomes 102,
            // and a second record for the same agent makes it 104. This comes before the callback,
            // which may register agents and resize the table that the reference points into.
            entry.stamp = (int32_t(entry.stamp - syncClock) > 0 ? entry.stamp : syncClock) + 2;
            record.func(&record.n);
            // The agent is deleted only after its callback has returned, so the callback can still
            // look it up.
            if (record.n.type == AGENT_NOTIFY_REMOVED)
                DestroyAgent(record.n.agent);
        }
        read.Clear();
        if (!notifyQueue.m_buffer[notifyQueue.m_write].Count())
            break;
        // Reached in round two as well: events posted by its callbacks then become the read buffer
        // of the next call.
        notifyQueue.m_write ^= 1;
    }
}

// Both copies must exist, be marked as destroying and have left the world, so RemoveFromWorld has
// to come first.
void AgentContext::DestroyAgent(AgentId id) {
    for (uint32_t w = 0; w < 2; ++w) {
        AgAgent* agent = Agent(w, id);
        ASSERT(agent);
        if (!agent->IsDestroying())
            AssertFailed("m_flags & INTERNAL_FLAG_DESTROYING", __FILE__, __LINE__);
        if (agent->IsInWorld())
            AssertFailed("!(m_flags & INTERNAL_FLAG_IN_WORLD)", __FILE__, __LINE__);
        if (w == WORLD_SYNC)
            notifyQueue.Unregister(id);
        // The slot is emptied before the delete, so a lookup by id finds null and not a dying
        // agent.
        world[w].agentArray[id] = nullptr;
        track.AgentDestroyed(id);
        delete agent;
    }
}

// ---- Tick, clearing, resync ----

void AgentContext::Tick(uint32_t elapsedMs, bool scale) {
    // Checks the time before it is scaled; a clock difference that went backwards shows up here as
    // a negative number.
    if (int32_t(elapsedMs) < 0)
        AssertFailed("(int)elapsedMs >= 0", __FILE__, __LINE__);
    if (scale)
        elapsedMs = AgApiDetail::ScaleElapsed(this, elapsedMs);
    // The tracker runs before the async clock moves, so it works at the time of the previous tick.
    track.Pass(this);
    world[WORLD_ASYNC].timerQueue.Advance(elapsedMs, this);
}

// Takes out the agents of both worlds but does not delete them here; that is left to DestroyAgent.
// With flush set, a tick of zero length runs before and after, unscaled so that the time since the
// last sync is not touched.
void AgentContext::Clear(uint32_t flush) {
    if (flush)
        Tick(0, false);
    // A counter and not a flag, so nested clears work. It stays raised through the closing tick,
    // so work done there can still tell that a clear is under way.
    ++apiClearing;
    for (uint32_t w = 0; w < 2; ++w) {
        TArray<AgAgent*>& agents = world[w].agentArray;
        for (uint32_t id = agents.Count(); id-- > 0;) {
            AgAgent* agent = agents[id];
            if (agent && !agent->IsDestroying())
                agent->RemoveFromWorld();
        }
    }
    if (flush)
        Tick(0, false);
    if (!apiClearing)
        AssertFailed("context->apiClearing", __FILE__, __LINE__);
    --apiClearing;
}

// Puts the async copy where the sync copy would be at the async time, then repeats its movement
// and, if asked, its turn. The old movement is stopped first so that it does not carry on from the
// new place.
void AgentContext::ResyncAgent(AgAgent* async, AgAgent* sync, bool copyFacing) {
    const uint32_t syncTime = world[WORLD_SYNC].timerQueue.GetTime();
    const uint32_t t = world[WORLD_ASYNC].timerQueue.GetTime();
    if (async->IsMoving())
        async->StopMovement();
    const AgentPosition pos = sync->PositionAt(t);
    if (!AgentPositionIsValid(pos))
        AssertFailed("syncPoint.position != AGENT_INVALID_POSITION", __FILE__, __LINE__);
    async->Place(pos);
    const bool caughtUp = int32_t(t - syncTime) >= 0;
    // The move is repeated only if it would still be running at the async time. With the sync
    // clock at 1000 and the async at 1200, a stop time of 1500 starts it, while a stop time of
    // 1100 leaves the agent standing at its placed position. An async clock behind the sync one
    // also gets the position alone.
    if (sync->IsMoving() && caughtUp && int32_t(sync->m_timeStopMovement - t) >= 0 &&
        AgentPositionIsValid(sync->m_targetPoint)) {
        async->SetMoveParams(sync->m_moveSpeed, sync->m_facingMode);
        async->MoveTo(sync->m_targetPoint, sync->m_targetAgent, -1);
    }
    if (!copyFacing)
        return;
    if (async->IsTurning())
        async->StopTurn();
    uint32_t at = t;
    // A turn that ended before the async time is read at its end: with the end at 1100 and the
    // time at 1200, the facing is taken at 1100.
    if (sync->IsTurning() && int32_t(t - sync->m_rotationEnd) > 0)
        at = sync->m_rotationEnd;
    async->SetFacingAngle(sync->FacingAngleAt(at));
    if (sync->IsTurning() && caughtUp && int32_t(sync->m_rotationEnd - t) >= 0)
        async->Turn(sync->m_targetAngle, sync->m_rotationRate);
}

void AgentContext::ResyncAll() {
    TArray<AgAgent*>& asyncAgents = world[WORLD_ASYNC].agentArray;
    for (AgentId id = 0; id < asyncAgents.Count(); ++id) {
        AgAgent* async = asyncAgents[id];
        if (!async || async->IsDestroying())
            continue;
        // Client control ends before the copy is made, so the agent follows the sync state again.
        // The history pointer is only dropped here, not freed.
        AgTrackState* state = track.State(id);
        if (state && state->clientControlled) {
            state->clientControlled = 0;
            state->history = nullptr;
        }
        // Agents without a sync copy or with no valid position there are skipped, since there is
        // nothing to copy from. The controlled agent is moved but keeps its own facing.
        AgAgent* sync = Agent(WORLD_SYNC, id);
        if (sync && AgentPositionIsValid(sync->m_point))
            ResyncAgent(async, sync, id != track.m_controlled);
    }
}

// ---- Public operations ----

void AgentRegisterDef(uint32_t agentDef, AgentClassFactoryProc factory) {
    if (!agentDef)
        AssertFailed("agentDef", __FILE__, __LINE__);
    if (agentDef >= AGENT_MAX_DEF_COUNT)
        AssertFailed("agentDef < AGENT_MAX_DEF_COUNT", __FILE__, __LINE__);
    ASSERT(factory);
    AgDef& def = AgentContextGet()->def[agentDef];
    def.classFactoryFunc = factory;
    def.reserved = 0;
    def.radius = AgApiDetail::DEF_RADIUS;
    // A new client of the kind brings its own check, if any.
    def.classCheckFunc = nullptr;
}

// Call this after AgentRegisterDef, which clears the check. Null is accepted here and means no
// check.
void AgentRegisterDefClassCheck(uint32_t agentDef, AgentClassCheckProc check) {
    if (!agentDef)
        AssertFailed("agentDef", __FILE__, __LINE__);
    if (agentDef >= AGENT_MAX_DEF_COUNT)
        AssertFailed("agentDef < AGENT_MAX_DEF_COUNT", __FILE__, __LINE__);
    AgentContextGet()->def[agentDef].classCheckFunc = check;
}

void AgentTick(uint32_t elapsedMs) {
    AgentContextGet()->Tick(elapsedMs, true);
}

void AgentClear(uint32_t flush) {
    AgentContextGet()->Clear(flush);
}

void AgentShutdown(uint32_t flags) {
    AgentClear(flags);
}

void AgentSetWorldRect(const float rect[4]) {
    AgentContext* context = AgentContextGet();
    for (uint32_t i = 0; i < 4; ++i) {
        // Not-a-number values must be refused up front, because they would pass both the inversion
        // test and the clamping below.
        if (!std::isfinite(rect[i])) {
            LogMsg(LOG_ERROR, "AgentSetWorldRect: map rectangle not finite; kept the previous one");
            return;
        }
    }
    if (rect[2] < rect[0] || rect[3] < rect[1]) {
        LogMsg(LOG_ERROR, "AgentSetWorldRect: map rectangle inverted; kept the previous one");
        return;
    }
    // Cell coordinates are signed bytes: the world stops where they do.
    constexpr float LIMIT_LO = -128.0f * CELL_SIZE;
    // The upper cell gets one added below, so 126 is the last cell whose successor, 127, still
    // fits a signed byte.
    constexpr float LIMIT_HI = 126.0f * CELL_SIZE;
    // The world reaches 1024 past the map on each side: a map from 0 to 4096 gives -1024 to 5120.
    // AgentInsideWorld and the position checks use these grown bounds.
    float grown[4] = {rect[0] - 1024.0f, rect[1] - 1024.0f, rect[2] + 1024.0f, rect[3] + 1024.0f};
    for (float& v : grown)
        v = v < LIMIT_LO ? LIMIT_LO : (v > LIMIT_HI ? LIMIT_HI : v);
    for (uint32_t i = 0; i < 4; ++i)
        context->worldDims[i] = grown[i];
    AgCellRect cells;
    cells.x0 = int8_t(int32_t(std::floor(grown[0] / CELL_SIZE)));
    cells.y0 = int8_t(int32_t(std::floor(grown[1] / CELL_SIZE)));
    // The upper edge lies one past the cell that holds the border, while the lower edge is that
    // cell itself.
    cells.x1 = int8_t(int32_t(std::floor(grown[2] / CELL_SIZE)) + 1);
    cells.y1 = int8_t(int32_t(std::floor(grown[3] / CELL_SIZE)) + 1);
    for (AgWorld& world : context->world) {
        world.map.SetDims(cells);
        // The grid starts empty: every live agent enters it again.
        const uint32_t now = world.timerQueue.GetTime();
        for (AgAgent* agent : world.agentArray) {
            if (!agent)
                continue;
            // The old rectangles describe the grid as it was before SetDims, so they are reset for
            // all agents, though those being destroyed do not enter the new grid.
            agent->m_cellRect[0] = agent->m_cellRect[1] = AgCellRect{};
            if (!agent->IsDestroying()) {
                agent->UpdateCells(now, agent->PositionAt(now));
                agent->Reschedule(now);
            }
        }
    }
}

void AgentSetMapRect(const float rect[4]) {
    AgentSetWorldRect(rect);
}

// Null is accepted and silences the clock messages.
void AgentSetConnection(CMsgConn* conn) {
    AgentContextGet()->track.m_conn = conn;
}

void AgSetGameConn(CMsgConn* conn) {
    AgentSetConnection(conn);
}

CMsgConn* AgGetGameConn() {
    return AgentContextGet()->track.m_conn;
}

void AgentSuppressSyncWarnings() {
    AgentContextGet()->syncWarningsOff = 1;
}

bool AgentSyncWarningsSuppressed() {
    return AgentContextGet()->syncWarningsOff != 0;
}

uint32_t AgentGetTime() {
    return AgentContextGet()->world[WORLD_SYNC].timerQueue.GetTime();
}

// The target is on the sync clock, the one AgentGetTime returns, not on that of AgentGetAsyncTime.
void AgentTimerSchedule(AgTimerNode* node, uint32_t targetMs) {
    ASSERT(node);
    AgentContextGet()->world[WORLD_SYNC].timerQueue.Schedule(node, targetMs);
}

// The node names its own queue, so no context is needed, and removing an unscheduled node does
// nothing.
void AgentTimerRemove(AgTimerNode* node) {
    ASSERT(node);
    if (node->IsLinked())
        node->Queue()->Remove(node);
}

uint32_t AgentGetAsyncTime() {
    return AgentContextGet()->world[WORLD_ASYNC].timerQueue.GetTime();
}

uint32_t AgentIsValid(AgentId agentId) {
    AgAgent* agent = AgentContextGet()->Agent(WORLD_ASYNC, agentId);
    return agent && !agent->IsDestroying() ? 1 : 0;
}

// Reads the sync world, whereas AgentIsValid asks the async one, so the two can differ for the
// same id. On failure both outputs are cleared.
uint32_t AgentGetDef(AgentId agentId, uint32_t* agentDef, void** defData) {
    AgentContext* context = AgentContextGet();
    AgAgent* agent = context->Agent(WORLD_SYNC, agentId);
    if (!agent) {
        *agentDef = 0;
        *defData = nullptr;
        return 0;
    }
    *agentDef = agent->m_agentDef;
    const AgNotify::Entry* entry = context->notifyQueue.Find(agentId);
    *defData = entry ? entry->clientData : nullptr;
    return 1;
}

AgentPosition* AgentGetPosition(AgentPosition* out, AgentId agentId) {
    AgentContext* context = AgentContextGet();
    AgAgent* agent = AgApiDetail::LiveAgent(context, agentId);
    *out = agent->PositionAt(agent->Now());
    const float* dims = context->worldDims;
    // The tests are written as negated comparisons so that a coordinate that is not a number fails
    // them too.
    if (!(out->x >= dims[0]))
        AssertFailed("pos.x >= worldDims.x0", __FILE__, __LINE__);
    if (!(out->y >= dims[1]))
        AssertFailed("pos.y >= worldDims.y0", __FILE__, __LINE__);
    if (!(out->x <= dims[2]))
        AssertFailed("pos.x <= worldDims.x1", __FILE__, __LINE__);
    if (!(out->y <= dims[3]))
        AssertFailed("pos.y <= worldDims.y1", __FILE__, __LINE__);
    return out;
}

void AgentGetPosition2d(float* x, float* y, AgentId agentId) {
    AgentPosition pos;
    AgentGetPosition(&pos, agentId);
    *x = pos.x;
    *y = pos.y;
}

void AgentGetFacing(float out[2], AgentId agentId) {
    AgAgent* agent = AgApiDetail::LiveAgent(AgentContextGet(), agentId);
    agent->FacingAt(agent->Now(), out);
}

uint32_t AgentGetTeamToken(AgentId agentId) {
    return AgApiDetail::LiveAgent(AgentContextGet(), agentId)->m_teamToken;
}

void AgentGetMoveVector(float out[2], AgentId agentId) {
    AgAgent* agent = AgApiDetail::LiveAgent(AgentContextGet(), agentId);
    out[0] = agent->m_velocity[0];
    out[1] = agent->m_velocity[1];
}

void AgentMoveTo(AgentId agentId, const AgentPosition& target, float moveSpeed, uint32_t facing,
                 uint32_t value) {
    AgentContext* context = AgentContextGet();
    if (!AgentPositionIsValid(target))
        AssertFailed("targetPoint.position != AGENT_INVALID_POSITION", __FILE__, __LINE__);
    if (!(moveSpeed >= AGENT_MIN_MOVE_SPEED))
        AssertFailed("moveSpeed >= AGENT_MIN_MOVE_SPEED", __FILE__, __LINE__);
    if (!(moveSpeed <= AGENT_MAX_MOVE_SPEED))
        AssertFailed("moveSpeed <= AGENT_MAX_MOVE_SPEED", __FILE__, __LINE__);
    if (!AgentInsideWorld(context, target.x, target.y))
        AssertFailed("AgentInsideWorld(targetPoint)", __FILE__, __LINE__);
    AgAgent* agent = AgApiDetail::LiveAgent(context, agentId);
    context->track.MarkControlled(agentId);
    // The parameters are set again only when they change. Bits outside the mask are dropped here,
    // while AgentSetFacing asserts on them.
    if (agent->m_facingMode != (facing & AGENT_FACING_MASK) || agent->m_moveSpeed != moveSpeed)
        agent->SetMoveParams(moveSpeed, facing & AGENT_FACING_MASK);
    // Stored before the call, so the value is in place while MoveTo runs.
    agent->m_moveValue = value;
    agent->MoveTo(target, 0, -1);
}

void AgentRotateTo(AgentId agentId, float targetAngle, float rotationRate, uint32_t value) {
    // An infinite angle is allowed past the range check and handed on to Turn as it is.
    const bool infinity = std::isinf(targetAngle);
    if (!(infinity || targetAngle >= -3.1415927f))
        AssertFailed("infinity || (targetAngle >= -PI)", __FILE__, __LINE__);
    if (!(infinity || targetAngle <= 3.1415927f))
        AssertFailed("infinity || (targetAngle <= PI)", __FILE__, __LINE__);
    if (!(rotationRate > 0))
        AssertFailed("rotationRate > 0", __FILE__, __LINE__);
    AgAgent* agent = AgApiDetail::LiveAgent(AgentContextGet(), agentId);
    agent->m_rotateValue = value;
    // The rate is limited, not refused: 100 becomes 62.83 and 0.01 becomes 0.0314. Zero and
    // negative rates have already failed the assertion.
    if (rotationRate > 62.831856f)
        rotationRate = 62.831856f;
    if (rotationRate < 0.03141593f)
        rotationRate = 0.03141593f;
    agent->Turn(targetAngle, rotationRate);
}

void AgentSetFacing(AgentId agentId, const float direction[2], uint32_t facing) {
    if (facing & ~AGENT_FACING_MASK)
        AssertFailed("!(facing & ~AGENT_FACING_MASK)", __FILE__, __LINE__);
    AgentContext* context = AgentContextGet();
    AgAgent* agent = AgApiDetail::LiveAgent(context, agentId);
    // Like AgentMoveTo, this marks the agent as controlled before changing it; ResyncAll takes
    // that mark away again.
    context->track.MarkControlled(agentId);
    agent->SetFacingFromDirection(direction, facing);
}

void AgentStop(AgentId agentId, uint32_t value) {
    AgAgent* agent = AgApiDetail::LiveAgent(AgentContextGet(), agentId);
    agent->m_moveValue = value;
    agent->StopMovement();
}

void AgentStopRotation(AgentId agentId, uint32_t value) {
    AgAgent* agent = AgApiDetail::LiveAgent(AgentContextGet(), agentId);
    agent->m_rotateValue = value;
    agent->StopTurn();
}

void AgentReleaseControl(AgentId agentId) {
    AgentContextGet()->track.ReleaseControl(agentId);
}

void AgentResyncAll() {
    AgentContextGet()->ResyncAll();
}
