// The agent model's own types: the timer queue, the notification queue, the cell map, the agent
// object, the movement history and the context that holds them.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMap.h"
#include "Engine/Agent/AgentTimer.h"
#include "Engine/Services/BitArray2d.h"

#include <cstdint>

struct AgentContext;
class AgAgent;

// ---- Timer queue ----

// What a timer advance does between firings: deliver notifications, apply a deferred update.
class IAgTimerHost {
public:
    // Called at the top of each turn of the Advance loop, so what one firing posted can go out
    // before the next node fires.
    virtual void DeliverNotifications() = 0;
    // True makes Advance start its loop over and read the top of the heap again, so an
    // implementation must return false once it has nothing left to apply, or the loop does not
    // end.
    virtual bool DispatchUpdate() = 0;

protected:
    // Protected and not virtual: a host can't be deleted through this interface.
    ~IAgTimerHost() = default;
};

// Does not own its nodes: the destructor unlinks whatever is still queued and deletes nothing.
// Nodes are linked through their own m_prio member, so a node is in at most one timer at a time.
class AgTimer {
public:
    AgTimer() : m_heap(&AgTimerNode::m_prio) {}
    ~AgTimer() { Clear(); }
    AgTimer(const AgTimer&) = delete;
    AgTimer& operator=(const AgTimer&) = delete;

    uint32_t GetTime() const { return m_time; }
    uint32_t Count() const { return m_heap.Count(); }
    AgTimerNode* Top() const { return m_heap.Top(); }
    bool IsAdvancing() const { return m_advancing != 0; }

    void Add(AgTimerNode* node);
    void Remove(AgTimerNode* node);
    // Sets the node's target and (re)queues it here.
    void Schedule(AgTimerNode* node, uint32_t targetMs);
    // Queued nodes keep their remaining delays.
    void SetTime(uint32_t time);
    // Returns the ms from the new clock to the next node, or -1 when nothing is queued.
    int32_t Advance(uint32_t elapsedMs, IAgTimerHost* host);
    // Unqueues every node.
    void Clear();

private:
    // Set for the length of an Advance; a nested call from OnTimer or the host is reported.
    uint32_t m_advancing = 0;
    uint32_t m_errorRepsAtTime = 0;
    uint32_t m_timeSet = 0;
    TPriQ<AgTimerNode, AgTimerPriority> m_heap;
    // Wraps after about 49.7 days; signed differences order targets correctly as long as they lie
    // less than 2^31 ms, about 24.8 days, ahead.
    uint32_t m_time = 0;
};

// ---- Notification queue ----

class AgNotify {
public:
    struct Entry {
        uint32_t stamp;
        AgentNotifyProc func;
        void* clientData;
    };
    struct Record {
        AgentNotifyProc func;
        AgentNotification n;
    };

    AgNotify() : m_table(21) {
        m_buffer[0].SetChunk(7);
        m_buffer[1].SetChunk(7);
    }
    void Register(AgentId agent, AgentNotifyProc func, void* clientData, uint32_t syncClock);
    void Unregister(AgentId agent);
    // Null only for an id past the end of the table; a non-null entry does not show that the agent
    // is registered.
    const Entry* Find(AgentId agent) const { return agent < m_table.Count() ? &m_table[agent] : nullptr; }
    bool IsEmpty() const { return !m_buffer[0].Count() && !m_buffer[1].Count(); }

    uint32_t m_write = 0;
    TArray<Entry> m_table;
    TArray<Record> m_buffer[2];
};

// ---- Cell map ----

struct AgCellRect {
    // CellIndex takes x1 - x0 as the row width, so x1 is exclusive. The int8_t type limits cells
    // to -128 to 127.
    int8_t x0, y0, x1, y1;
    bool operator==(const AgCellRect&) const = default;
};

constexpr float CELL_SIZE = 2048.0f;
constexpr uint32_t LINKS = 2;

class AgMap {
public:
    void SetDims(const AgCellRect& dims);
    const AgCellRect& Dims() const { return m_dims; }
    static AgCellRect RectAround(const AgentPosition& pos, float radius);
    void Clamp(AgCellRect* rect) const;
    void Add(uint32_t link, AgentId agent, const AgCellRect& rect);
    void Remove(uint32_t link, AgentId agent, const AgCellRect& rect);
    // Returns whether the stored rectangle changed.
    bool Move(uint32_t link, AgentId agent, AgCellRect* stored, AgCellRect rect);
    void Query(TBitArray* out, uint32_t link, AgCellRect rect) const;
    void AssertInside(const AgentPosition& pos) const;
    bool IsInside(const AgentPosition& pos) const;
    void Destroy();

private:
    // Counts row by row from the low corner of the dims: with dims {-2, -2, 2, 2} a row has 4
    // cells and cell (1, 0) is 2 * 4 + 3 = 11. The cell must lie within the dims, since an x
    // outside them lands in a neighbouring row.
    uint32_t CellIndex(int32_t x, int32_t y) const {
        return uint32_t((y - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (x - m_dims.x0));
    }
    void CheckRect(uint32_t link, const AgCellRect& rect) const;

    TArray<TBitArray> m_cells[LINKS];
    AgCellRect m_dims{};
};

// Seconds until two circles touch, or +infinity.
float AgTimeToContact(float distSq, float relSpeedSq, float dot, float combinedSq);

// ---- Agent object ----

struct AgCreateArgs {
    uint32_t world;
    AgentId agent;
    uint32_t creationValue;
    uint32_t agentDef;
    uint32_t classValue;
    uint32_t flags;
    uint32_t extra;
    AgentPosition position;
    float facing[2];
    uint32_t facingMode;
    float fullSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;
    uint32_t timeStopMovement;
    uint32_t timeStopRotation;
    uint32_t timeBase;
    uint32_t detourCount;
    float velocity[2];
    AgentPosition targetPoint;
    AgentId targetAgent;
    AgentPosition segmentPoint;
};

// One agent in one world. It is a single timer node that carries several event times, so just one
// target can be queued for it at a time.
class AgAgent : public AgTimerNode {
public:
    AgAgent(AgentContext* context, const AgCreateArgs& args);
    ~AgAgent() override;
    void OnTimer(uint32_t time) override;

    uint32_t GetWorld() const { return m_world; }
    bool IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool IsDestroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }
    // Zero stands for no movement, so a real stop time must not be 0; m_rotationEnd works the same
    // way.
    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsTurning() const { return m_rotationEnd != 0; }
    uint32_t Now() const;

    AgentPosition PositionAt(uint32_t time) const;
    float FacingAngleAt(uint32_t time);
    void FacingAt(uint32_t time, float out[2]);

    void MoveTo(const AgentPosition& target, AgentId targetAgent, int32_t plane);
    void SetMoveParams(float moveSpeed, uint32_t facingMode);
    void SetFullSpeed(float speed);
    void Place(const AgentPosition& pos);
    void StopMovement();
    void StopTurn();
    void Turn(float targetAngle, float rate);
    void SetFacingFromDirection(const float direction[2], uint32_t mode);
    void SetTeamToken(uint32_t token);
    void SetServerFlags(uint32_t flags);
    void RemoveFromWorld();
    // Takes the stored facing angle and vector of another time, without rescheduling.
    void SetFacingAngle(float angle);

    void Reschedule(uint32_t time);
    // Moves every time of the agent by delta, as its world's clock is set.
    void ShiftTimes(uint32_t delta);

    // Cell map events.
    bool UpdateCells(uint32_t time, const AgentPosition& pos);
    bool UpdateObstacle(uint32_t time, const AgentPosition& pos);
    bool OwnContactScan(uint32_t time, const AgentPosition& pos, bool recalcAll, bool considerAll);
    void NeighbourScan(uint32_t time, const AgentPosition& pos, bool recalcAll, bool considerAll);
    bool StraightMoveTest(const AgentPosition& from, const AgentPosition& to);

    AgentContext* m_context;
    AgentId m_id;
    uint32_t m_creationValue;
    uint32_t m_classValue;
    uint32_t m_agentDef;
    uint32_t m_flags;
    uint32_t m_world;
    uint32_t m_timeCellEvent = 0;
    uint32_t m_timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0;
    uint32_t m_rotationEnd = 0;
    uint32_t m_moveValue = 0;
    uint32_t m_rotateValue = 0;
    uint32_t m_timeBase;
    float m_fullSpeed;
    float m_moveSpeed;
    uint32_t m_detourCount = 0;
    AgentPosition m_lastValidPoint;
    AgentPosition m_point;
    // End of the piece now being walked, which the track takes as its endpoint; m_targetPoint is
    // the goal that Pass compares new targets with.
    AgentPosition m_segmentPoint;
    AgentId m_targetAgent = 0;
    AgentPosition m_targetPoint;
    float m_velocity[2] = {0, 0};
    float m_facingAngle;
    float m_facing[2];
    uint32_t m_facingMode;
    float m_rotationRate = 0;
    float m_targetAngle = 0;
    float m_boundingRadius;
    uint32_t m_teamToken;
    float m_teamRadius;
    AgCellRect m_cellRect[LINKS]{};

private:
    void Settle();
    void SetSegment(const AgentPosition& segment, bool segmented, bool turnToward);
    void StandAt(const AgentPosition& pos);
    void ApplyFacingMode(const float direction[2], uint32_t mode);
    AgentPosition RawPositionAt(uint32_t time) const;
    float FacingAngle();
    void PostMove(uint32_t type, AgentId other);
    bool DetourPoint(const AgentPosition& pos, const AgentPosition& center, float combinedSq,
                     AgentPosition* out);
    void AfterPlace(uint32_t time);
};

float AgCombinedRadiusSq(const AgentContext* context, const AgAgent& a, const AgAgent& b);

// ---- Movement history ----

struct AgTrackHistory {
    // On the clock of the world the entry was recorded from: async for a client-controlled agent,
    // sync for others.
    uint32_t time;
    // Null at the end of the chain. It may point into another AgTrackBlock than this entry's own,
    // and owns nothing.
    AgTrackHistory* older;
    AgentPosition point;
    float velocity[2];
    float fullSpeed;
    float moveSpeed;
    uint32_t facingMode;
};

struct AgTrackBlock {
    static constexpr uint32_t ENTRIES = 256;
    // Entries below count are in use. They are not freed singly: Allocate sets count back to 0
    // when the whole block is reused.
    uint32_t count;
    AgTrackHistory entries[ENTRIES];
    TLink<AgTrackBlock> link;
};

struct AgTrackState {
    uint32_t clientControlled;
    // Newest entry, or null before the first record and after a change of control or reuse of its
    // block.
    AgTrackHistory* history;
    // Where the newest entry's piece ends; entries store only their start.
    AgentPosition endpoint;
    // The planned stop time for a moving agent, the time of the last record for a standing one.
    uint32_t endpointTime;
};

class AgTrack {
public:
    AgTrack() : m_blocks(&AgTrackBlock::link), m_states(9) {}
    ~AgTrack() { Reset(); }

    void AgentCreated(AgentId agent);
    void AgentDestroyed(AgentId agent);
    void MarkControlled(AgentId agent);
    void ReleaseControl(AgentId agent);
    void RecordChange(AgentContext* context, AgAgent* agent);
    void Pass(AgentContext* context);
    void Reset();
    // The pointer must not be kept across AgentCreated or Reset, which resize or free the array.
    AgTrackState* State(AgentId agent) { return agent < m_states.Count() ? &m_states[agent] : nullptr; }
    // m_controlled keeps the id last marked, and ReleaseControl leaves it, so that id still counts
    // as controlled after the release until it is created anew, another is marked or Reset runs.
    bool IsControlled(AgentId agent) const {
        return agent == m_controlled || (agent < m_states.Count() && m_states[agent].clientControlled);
    }

    uint32_t m_agentCount = 0;
    uint32_t m_rateRemainder = 0;
    // The head is the block being filled, the tail the one looked at for reuse.
    TList<AgTrackBlock> m_blocks;
    AgentId m_controlled = 0;
    uint32_t m_prevTimeSinceSync = 0;
    CMsgConn* m_conn = nullptr;
    TArray<AgTrackState> m_states;

private:
    void Record(AgTrackState* state, AgAgent* agent, bool force);
    AgTrackHistory* Allocate(uint32_t time);
    bool Verify(AgentContext* context, AgTrackState* state, AgAgent* source);
    bool Search(uint32_t time, const AgentPosition& pos, const float velocity[2], AgTrackState* state,
                AgTrackHistory** entry, AgentPosition* trackPoint, AgentPosition* next);
};

// ---- Context ----

struct AgWorld {
    // Indexed by agent id, with null for ids that have no agent in this world; both worlds use the
    // same ids.
    TArray<AgAgent*> agentArray{64};
    // 2 bits per ordered pair of agents, rows of 16; agents here have no visibility bands, so
    // every pair stays 0.
    BitArray2d pairs;
    AgMap map;
    // Declared last and so destroyed first; its destructor writes to nodes still queued, so these
    // must be alive at that point.
    AgTimer timerQueue;
};

struct AgDef {
    AgentClassFactoryProc classFactoryFunc;
    uint32_t reserved;
    float radius;
    AgentClassCheckProc classCheckFunc = nullptr;
};

// Holds both worlds with the one track and notification queue they share. Agents keep a pointer to
// their context, so it cannot be copied.
struct AgentContext final : IAgTimerHost {
    AgentContext() : scratchA(64), scratchB(64) {}
    ~AgentContext();
    AgentContext(const AgentContext&) = delete;
    AgentContext& operator=(const AgentContext&) = delete;
    void DeliverNotifications() override;
    // No update is deferred here, so Advance does not restart its loop on this account.
    bool DispatchUpdate() override { return false; }

    AgAgent* Agent(uint32_t world, AgentId id) const {
        return id < this->world[world].agentArray.Count() ? this->world[world].agentArray[id] : nullptr;
    }
    void Post(uint32_t type, AgAgent* agent, AgAgent* other, uint32_t value);
    void Tick(uint32_t elapsedMs, bool scale);
    void Clear(uint32_t flush);
    void ResyncAgent(AgAgent* async, AgAgent* sync, bool copyFacing);
    void ResyncAll();
    void DestroyAgent(AgentId id);

    TBitArray scratchA;
    uint32_t apiClearing = 0;
    AgDef def[AGENT_MAX_DEF_COUNT]{};
    TBitArray scratchB;
    AgNotify notifyQueue;
    AgWorld world[2];
    float worldDims[4]{};
    int32_t lag = 0;
    uint32_t timeSinceSync = 0;
    uint32_t syncWarningsOff = 0;
    AgTrack track;
    IAgentMap* map = nullptr;
};

AgentContext* AgentContextGet();
IAgentMap* AgentMapGet(AgentContext* context);
void AgentClampToWorld(const AgentContext* context, AgentPosition* pos);
bool AgentInsideWorld(const AgentContext* context, float x, float y);
// Creates the agent object of one world from the server's add message (already checked).
AgAgent* AgentCreateAgent(AgentContext* context, const AgCreateArgs& args);
