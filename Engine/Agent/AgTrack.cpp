/*
 * Records how agents move as chains of points and velocities, and uses them to keep the two worlds
 * together. An agent's state heads its chain, newest first, and the entries live in shared blocks.
 * RecordChange feeds a remote agent's chain from the sync world and Pass steers the async copy
 * along it; a client-controlled agent is recorded from the async world and Verify holds the
 * server's reports against that. States and entries point into the blocks by raw pointer, so
 * Allocate clears those pointers before it reuses a block.
 */
#include "Base/Os/Assert.h"
#include "Engine/Agent/AgentInt.h"

#include <cmath>

namespace AgTrackDetail {

constexpr uint32_t NEW_ENTRY_MS = 2500;
// Below RECYCLE_MS, so while Pass keeps running, a live agent normally gets a fresh entry before
// the block with its newest one is old enough for reuse.
constexpr uint32_t REFRESH_MS = 3333;
constexpr uint32_t RECYCLE_MS = 5000;
constexpr int32_t TOLERANCE_TIME = 250;
constexpr float SNAP_DISTANCE = 25.0f;
constexpr float PIECE_RADIUS = 100.0f;
constexpr float FALLBACK_DISTANCE = 300.0f;

float DistSq(const AgentPosition& a, const AgentPosition& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool Standing(const AgTrackHistory* entry) {
    return entry->velocity[0] == 0 && entry->velocity[1] == 0;
}

// The entry's point carried along its velocity to time, or the next point at its own time.
AgentPosition Interpolate(const AgTrackHistory* entry, const AgentPosition& next, uint32_t nextTime,
                          uint32_t time) {
    if (nextTime && time == nextTime)
        return next;
    // Times are in milliseconds and velocities per second: 500 ms at velocity 200 gives 100 units.
    // The difference is unsigned, so time must not lie before the entry.
    const float s = float(time - entry->time) * 0.001f;
    AgentPosition pos = entry->point;
    pos.x += entry->velocity[0] * s;
    pos.y += entry->velocity[1] * s;
    return pos;
}

bool InBlock(const AgTrackBlock* block, const AgTrackHistory* entry) {
    return entry >= block->entries && entry < block->entries + AgTrackBlock::ENTRIES;
}

}  // namespace AgTrackDetail

void AgTrack::AgentCreated(AgentId agent) {
    ++m_agentCount;
    if (m_states.Count() <= agent) {
        const uint32_t old = m_states.Count();
        m_states.SetCount(agent + 1);
        for (uint32_t i = old; i <= agent; ++i)
            m_states[i] = AgTrackState{};
    }
    // A new agent under a reused id must not inherit the controlled mark of the earlier one.
    if (agent == m_controlled)
        m_controlled = 0;
}

void AgTrack::AgentDestroyed(AgentId agent) {
    ASSERT(agent < m_states.Count());
    m_states[agent] = AgTrackState{};
    if (!m_agentCount)
        AssertFailed("m_agentCount", __FILE__, __LINE__);
    if (!--m_agentCount)
        Reset();
}

void AgTrack::Reset() {
    m_controlled = 0;
    m_prevTimeSinceSync = 0;
    m_rateRemainder = 0;
    while (AgTrackBlock* block = m_blocks.Head()) {
        m_blocks.Unlink(block);
        delete block;
    }
    m_states.Destroy();
}

void AgTrack::MarkControlled(AgentId agent) {
    AgTrackState* state = State(agent);
    if (!state || state->clientControlled)
        return;
    m_controlled = agent;
    state->clientControlled = 1;
    // Entries so far came from the sync world; from here on they come from the async world, whose
    // clock differs, so a new chain begins.
    state->history = nullptr;
}

void AgTrack::ReleaseControl(AgentId agent) {
    AgTrackState* state = State(agent);
    if (!state || !state->clientControlled)
        return;
    state->clientControlled = 0;
    state->history = nullptr;
}

// Hands out the next slot of the head block. When that is full, the tail block is reused if its
// last entry is over 5000 ms old, otherwise a block is added: at time 12000 a last entry from 6900
// allows reuse, one from 7000 does not.
AgTrackHistory* AgTrack::Allocate(uint32_t time) {
    AgTrackBlock* head = m_blocks.Head();
    if (!head || head->count >= AgTrackBlock::ENTRIES) {
        AgTrackBlock* oldest = m_blocks.Tail();
        if (oldest && (!oldest->count || int32_t(time - oldest->entries[oldest->count - 1].time) >
                                             int32_t(AgTrackDetail::RECYCLE_MS))) {
            // Whole blocks are reused: nothing may point into this one any more.
            for (AgTrackBlock* block = m_blocks.Head(); block; block = m_blocks.Next(block)) {
                if (block == oldest)
                    continue;
                for (uint32_t i = 0; i < block->count; ++i)
                    if (block->entries[i].older && AgTrackDetail::InBlock(oldest, block->entries[i].older))
                        block->entries[i].older = nullptr;
            }
            for (AgTrackState& state : m_states)
                if (state.history && AgTrackDetail::InBlock(oldest, state.history))
                    state.history = nullptr;
            m_blocks.LinkHead(oldest);
            oldest->count = 0;
            head = oldest;
        } else {
            head = new AgTrackBlock;
            head->count = 0;
            m_blocks.LinkHead(head);
        }
    }
    AgTrackHistory* entry = &head->entries[head->count++];
    *entry = AgTrackHistory{};
    entry->time = time;
    return entry;
}

void AgTrack::Record(AgTrackState* state, AgAgent* agent, bool force) {
    if (!AgentPositionIsValid(agent->m_point))
        return;
    const uint32_t t = agent->Now();
    const AgentPosition pos = agent->PositionAt(t);
    const bool moving = agent->IsMoving();
    const AgentPosition endpoint = moving ? agent->m_segmentPoint : pos;
    const uint32_t endpointTime = moving ? agent->m_timeStopMovement : t;
    const AgTrackHistory* newest = state->history;
    // Computed before the state's endpoint is overwritten below, since a changed endpoint is one
    // of the reasons for a new entry.
    const bool needed =
        force || !newest || int32_t(t - newest->time) > int32_t(AgTrackDetail::NEW_ENTRY_MS) ||
        !AgentPositionEquals(endpoint, state->endpoint) || newest->velocity[0] != agent->m_velocity[0] ||
        newest->velocity[1] != agent->m_velocity[1] || newest->fullSpeed != agent->m_fullSpeed ||
        newest->moveSpeed != agent->m_moveSpeed || newest->facingMode != agent->m_facingMode;
    // Refreshed even without a new entry, because Search takes endpointTime as the end of the
    // newest piece.
    state->endpoint = endpoint;
    state->endpointTime = endpointTime;
    if (!needed)
        return;
    AgTrackHistory* entry = Allocate(t);
    // Read only after Allocate, which may have reused the block that held this history and set the
    // pointer to null; newest can be stale by now.
    entry->older = state->history;
    entry->point = pos;
    entry->velocity[0] = agent->m_velocity[0];
    entry->velocity[1] = agent->m_velocity[1];
    entry->fullSpeed = agent->m_fullSpeed;
    entry->moveSpeed = agent->m_moveSpeed;
    entry->facingMode = agent->m_facingMode;
    state->history = entry;
}

void AgTrack::RecordChange(AgentContext* context, AgAgent* agent) {
    AgTrackState* state = State(agent->m_id);
    if (!state)
        return;
    // The async copy of a remote agent merely follows the track, so its own changes are not
    // recorded.
    if (!state->clientControlled) {
        if (agent->GetWorld() == WORLD_SYNC)
            Record(state, agent, false);
        return;
    }
    if (agent->GetWorld() == WORLD_ASYNC) {
        Record(state, agent, false);
        return;
    }
    if (Verify(context, state, agent))
        return;
    const AgentId id = agent->m_id;
    // Released first: this empties the chain and clears the flag, so Record then starts a new
    // chain from the sync agent.
    ReleaseControl(id);
    Record(state, agent, false);
    // The prediction is lost: the async world starts again from the server's picture.
    context->ResyncAll();
}

// Finds the piece of the track that fits time t and position pos. A piece runs from an entry's
// point to the point of the next newer entry, or to the state's endpoint. On true, trackPoint is
// where the agent belongs, next is the point to head for (invalid for none) and entryOut may be
// null; false means nothing matched.
bool AgTrack::Search(uint32_t t, const AgentPosition& pos, const float velocity[2], AgTrackState* state,
                     AgTrackHistory** entryOut, AgentPosition* trackPoint, AgentPosition* next) {
    using namespace AgTrackDetail;
    ASSERT(state->history);
    *entryOut = nullptr;
    *next = AgentInvalidPosition();
    if (int32_t(t - state->endpointTime) > TOLERANCE_TIME) {
        *trackPoint = AgentPositionIsValid(state->endpoint) ? state->endpoint : state->history->point;
        return true;
    }
    AgTrackHistory* cur = state->history;
    AgentPosition newerPoint = state->endpoint;
    uint32_t newerTime = state->endpointTime;
    while (int32_t(cur->time - t) > TOLERANCE_TIME) {
        if (!cur->older) {
            *entryOut = cur;
            *trackPoint = cur->point;
            return true;
        }
        newerPoint = cur->point;
        newerTime = cur->time;
        cur = cur->older;
    }
    const float unmatched = SNAP_DISTANCE * SNAP_DISTANCE;
    float best = unmatched;
    AgTrackHistory* taken = nullptr;
    const bool still = velocity[0] == 0 && velocity[1] == 0;
    for (; cur; newerPoint = cur->point, newerTime = cur->time, cur = cur->older) {
        uint32_t tt = t;
        if (int32_t(tt - cur->time) < 0)
            tt = cur->time;
        if (newerTime && int32_t(tt - newerTime) > 0)
            tt = newerTime;
        const int32_t off = int32_t(tt - t);
        // A history out of time order (the server set its clock back) matches nothing here.
        const bool inWindow = off <= TOLERANCE_TIME && off >= -TOLERANCE_TIME && int32_t(tt - cur->time) >= 0;
        // Fallback by time while no piece lies within 25 units. An older piece replaces a newer
        // one only if it reaches t: with t 1000, a piece starting at 1100 gives way to the one
        // from 400 to 1100, but a piece starting at 900 keeps its place over the one ending there.
        if (inWindow && best == unmatched && (!taken || int32_t(tt - t) >= 0)) {
            taken = cur;
            *trackPoint =
                AgentPositionIsValid(newerPoint) ? Interpolate(cur, newerPoint, newerTime, tt) : cur->point;
            *next = Standing(cur) ? AgentInvalidPosition() : newerPoint;
        }
        if (Standing(cur)) {
            const float d = DistSq(pos, cur->point);
            if (d <= best) {
                taken = cur;
                *trackPoint = cur->point;
                *next = AgentInvalidPosition();
                best = d;
            }
        } else if (newerTime && AgentPositionIsValid(newerPoint) && int32_t(newerTime - cur->time) >= 0) {
            const float sx = newerPoint.x - cur->point.x;
            const float sy = newerPoint.y - cur->point.y;
            const float lenSq = sx * sx + sy * sy;
            float s = 0;
            if (lenSq > 1.0f) {
                s = ((pos.x - cur->point.x) * sx + (pos.y - cur->point.y) * sy) / lenSq;
                s = s < 0 ? 0 : (s > 1 ? 1 : s);
            }
            // The share of the length gives the time at which the agent passed that spot, held
            // within 250 ms of t. For a piece from 1000 to 3000 with s 0.25 that is 1500; with t
            // at 2000 it becomes 1750, and the distance is measured to the point for 1750.
            uint32_t tc = cur->time + uint32_t(std::lround(double(s) * double(newerTime - cur->time)));
            if (int32_t(tc - t) < -TOLERANCE_TIME)
                tc = t - TOLERANCE_TIME;
            if (int32_t(tc - t) > TOLERANCE_TIME)
                tc = t + TOLERANCE_TIME;
            if (int32_t(tc - cur->time) >= 0 && int32_t(newerTime - tc) >= 0) {
                const AgentPosition q = Interpolate(cur, newerPoint, newerTime, tc);
                const float d = DistSq(pos, q);
                if (d <= best) {
                    taken = cur;
                    *trackPoint = q;
                    *next = newerPoint;
                    best = d;
                }
            }
        }
        // A piece that began over 250 ms before t is the last one the time window can reach; a
        // standing agent already stops at its first match by distance.
        if ((still && best != unmatched) || int32_t(t - cur->time) > TOLERANCE_TIME)
            break;
    }
    if (!taken) {
        *trackPoint = state->history->point;
        return false;
    }
    // Later searches go forward from here, so what came before is cut off.
    taken->older = nullptr;
    *entryOut = taken;
    return true;
}

void AgTrack::Pass(AgentContext* context) {
    using namespace AgTrackDetail;
    const uint32_t t = context->world[WORLD_ASYNC].timerQueue.GetTime();
    IAgentMap* map = AgentMapGet(context);
    for (AgentId id = 0; id < m_states.Count(); ++id) {
        AgTrackState* state = &m_states[id];
        if (state->clientControlled || !state->history)
            continue;
        AgAgent* agent = context->Agent(WORLD_ASYNC, id);
        if (!agent || agent->IsDestroying() || !agent->IsInWorld())
            continue;
        const AgentPosition pos = agent->PositionAt(t);
        if (!AgentPositionIsValid(pos))
            continue;
        AgTrackHistory* entry;
        AgentPosition trackPoint;
        AgentPosition next;
        if (!Search(t, pos, agent->m_velocity, state, &entry, &trackPoint, &next))
            continue;
        if (!AgentPositionIsValid(trackPoint))
            AssertFailed("historyPoint.position != AGENT_INVALID_POSITION", __FILE__, __LINE__);
        AgentClampToWorld(context, &trackPoint);
        const float d = map->PathDistance(trackPoint, pos, SNAP_DISTANCE, false);
        bool move = false;
        // Too far off the track, the agent jumps to the track point. Within 25 units it stays
        // where it is and is only given a new target, and not the one it already heads for, so
        // that a running move isn't restarted.
        if (d > SNAP_DISTANCE) {
            agent->Place(trackPoint);
            move = AgentPositionIsValid(next) && !AgentPositionEquals(next, trackPoint);
        } else {
            move = AgentPositionIsValid(next) && !AgentPositionEquals(next, pos) &&
                   !AgentPositionEquals(next, agent->m_targetPoint);
        }
        if (move && entry) {
            agent->SetMoveParams(entry->moveSpeed, entry->facingMode);
            agent->MoveTo(next, 0, -1);
        }
    }
    for (AgentId id = 0; id < m_states.Count(); ++id) {
        AgTrackState* state = &m_states[id];
        // Agents that change nothing record nothing, so a stale newest entry is renewed by force,
        // from the world its chain is recorded in.
        if (!state->history || int32_t(t - state->history->time) <= int32_t(REFRESH_MS))
            continue;
        AgAgent* agent = context->Agent(state->clientControlled ? WORLD_ASYNC : WORLD_SYNC, id);
        if (agent && !agent->IsDestroying())
            Record(state, agent, true);
    }
}

// Accepts the server's report when its point lies within 100 units of some piece of the predicted
// path, or else when the two positions are at most 300 apart by path and the first leg from the
// sync to the async position passes the straight move test.
bool AgTrack::Verify(AgentContext* context, AgTrackState* state, AgAgent* source) {
    using namespace AgTrackDetail;
    if (!state->clientControlled)
        AssertFailed("state->clientControlled", __FILE__, __LINE__);
    if (source->GetWorld() != WORLD_SYNC)
        AssertFailed("source.GetWorld() == WORLD_SYNC", __FILE__, __LINE__);
    if ((source->IsMoving() && source->m_facingMode == 9) || !AgentPositionIsValid(source->m_point))
        return true;
    IAgentMap* map = context ? AgentMapGet(context) : nullptr;
    const AgentPosition& x = source->m_point;
    auto onPiece = [&](const AgentPosition& from, const AgentPosition& to) {
        if (AgentPositionEquals(from, to))
            return DistSq(x, from) < PIECE_RADIUS * PIECE_RADIUS;
        const float sx = to.x - from.x;
        const float sy = to.y - from.y;
        const float lenSq = sx * sx + sy * sy;
        float s = lenSq > 0 ? ((x.x - from.x) * sx + (x.y - from.y) * sy) / lenSq : 0;
        s = s < 0 ? 0 : (s > 1 ? 1 : s);
        AgentPosition nearest = from;
        nearest.x = from.x + sx * s;
        nearest.y = from.y + sy * s;
        if (!(DistSq(x, nearest) < PIECE_RADIUS * PIECE_RADIUS))
            return false;
        // nearest was copied from the start and has its plane; close to the end, the end point is
        // used whole, plane included.
        if (!(s < 0.99f))
            nearest = to;
        return map->PathDistance(nearest, x, PIECE_RADIUS, false) <= PIECE_RADIUS;
    };
    AgTrackHistory* kept = nullptr;
    AgentPosition newer = state->endpoint;
    // Runs to the end of the chain without stopping, so kept is the oldest matching entry; server
    // reports can trail the prediction, and later ones may still match anything newer.
    for (AgTrackHistory* entry = state->history; entry; newer = entry->point, entry = entry->older)
        if (AgentPositionIsValid(newer) && onPiece(entry->point, newer))
            kept = entry;
    if (kept) {
        kept->older = nullptr;
        return true;
    }
    AgAgent* async = context->Agent(WORLD_ASYNC, source->m_id);
    if (!async)
        AssertFailed("asyncPtr", __FILE__, __LINE__);
    const AgentPosition syncPos = source->PositionAt(source->Now());
    const AgentPosition asyncPos = async->PositionAt(async->Now());
    if (!AgentPositionIsValid(asyncPos))
        return false;
    if (!(map->PathDistance(syncPos, asyncPos, FALLBACK_DISTANCE, true) <= FALLBACK_DISTANCE))
        return false;
    AgentPosition waypoints[4];
    uint32_t count = 0;
    if (!map->FindPathNext(syncPos, asyncPos, FALLBACK_DISTANCE, 4, &count, waypoints) || !count)
        return false;
    return source->StraightMoveTest(syncPos, waypoints[0]);
}
