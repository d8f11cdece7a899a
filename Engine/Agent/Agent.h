// The agent model: every agent of the current map kept twice, as the game server last reported
// it (the sync world, on the server's clock) and as the client shows it (the async world, on the
// client's own clock, which runs slightly fast or slow to follow the server). Agents move
// analytically between server updates; remote agents replay the server's recorded tracks and the
// agent the client controls moves at once and is checked against the server's path.
#pragma once

#include <cstdint>

class CMsgConn;

using AgentId = uint32_t;

struct AgentPosition {
    float x;
    float y;
    uint32_t plane;
    uint32_t reserved;  // always 0
};

// x and y both +infinity.
AgentPosition AgentInvalidPosition();
bool AgentPositionIsValid(const AgentPosition& pos);
bool AgentPositionEquals(const AgentPosition& a, const AgentPosition& b);

constexpr uint32_t WORLD_SYNC = 0;
constexpr uint32_t WORLD_ASYNC = 1;

constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;
constexpr uint32_t VH_AGENTDEF_CHAR = 1;
constexpr uint32_t VH_AGENTDEF_GADGET = 2;
constexpr uint32_t VH_AGENTDEF_ITEM = 4;
constexpr uint32_t VH_AGENTDEF_CINEMATIC = 5;

constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr uint32_t AGENT_FACING_MASK = 0xF;

constexpr uint32_t AGENT_FLAG_SOLID = 0x1;
constexpr uint32_t AGENT_FLAG_INVISIBLE = 0x2;
constexpr uint32_t AGENT_FLAG_TURN_WHILE_MOVING = 0x4;
constexpr uint32_t AGENT_FLAG_IGNORE_BLOCKED_TARGET = 0x8;
constexpr uint32_t INTERNAL_FLAG_DESTROYING = 0x10000;
constexpr uint32_t INTERNAL_FLAG_IN_WORLD = 0x20000;
constexpr uint32_t INTERNAL_FLAG_SEGMENTED = 0x40000;
constexpr uint32_t INTERNAL_FLAG_MOVEMENT_STALE = 0x80000;

// Notification types.
constexpr uint32_t AGENT_NOTIFY_CREATED = 0;
constexpr uint32_t AGENT_NOTIFY_REMOVED = 1;
constexpr uint32_t AGENT_NOTIFY_SERVER_EVENT = 2;
constexpr uint32_t AGENT_NOTIFY_TEAM_CHANGED = 3;
constexpr uint32_t AGENT_NOTIFY_MOVEMENT_STOPPED = 4;
constexpr uint32_t AGENT_NOTIFY_ARRIVED = 5;
constexpr uint32_t AGENT_NOTIFY_TURN_STOPPED = 6;
constexpr uint32_t AGENT_NOTIFY_TURN_FINISHED = 7;

struct AgentNotification {
    uint32_t type;
    AgentId agent;
    uint32_t agentDef;
    void* clientData;
    AgentId other;
    uint32_t otherDef;
    void* otherClientData;
    uint32_t value;
};
using AgentNotifyProc = void (*)(const AgentNotification* notification);

// Called once per new agent (sync world only). Must set *func; may set *clientData. This client
// takes no visibility radii: visibilityRadius[0] must stay 0.
using AgentClassFactoryProc = void (*)(AgentId agent, uint32_t classValue, uint32_t extra,
                                       AgentNotifyProc* func, void** clientData, float visibilityRadius[3],
                                       uint32_t visibilityDefMask[2]);

// Server agent ids index arrays directly (the pair matrix grows with their square); ids at or
// above this limit are refused.
constexpr uint32_t AGENT_MAX_ID = 0x4000;

void AgentRegisterDef(uint32_t agentDef, AgentClassFactoryProc factory);
// The class values a kind's client can show: an agent arriving (or changing class) with any other
// is refused with a log line. Without a check every class value is taken.
using AgentClassCheckProc = bool (*)(uint32_t classValue);
void AgentRegisterDefClassCheck(uint32_t agentDef, AgentClassCheckProc check);

// The per-frame step by the frame's elapsed milliseconds (never negative).
void AgentTick(uint32_t elapsedMs);
// Removes every agent of both worlds; with flush, pending notifications are delivered first and
// the removals after.
void AgentClear(uint32_t flush);
// The quit path's name for AgentClear.
void AgentShutdown(uint32_t flags);
// The map's world rectangle {x0, y0, x1, y1}; agents are kept within it grown by 1024.
void AgentSetWorldRect(const float rect[4]);
void AgentSetMapRect(const float rect[4]);
// Whether a point lies where agents may be (the world rectangle grown by 1024).
bool AgentIsInsideWorld(float x, float y);

// The game server's message connection, where the stalled-clock reports go; null when there is
// none. AgSetGameConn and AgGetGameConn are the game link's names for it.
void AgentSetConnection(CMsgConn* conn);
void AgSetGameConn(CMsgConn* conn);
CMsgConn* AgGetGameConn();

// Turns off the warnings about agent positions out of sync with the server (the map's path data
// differs from the server's, so they would only be noise).
void AgentSuppressSyncWarnings();
bool AgentSyncWarningsSuppressed();

// The sync world's clock.
uint32_t AgentGetTime();
// The async world's clock.
uint32_t AgentGetAsyncTime();
uint32_t AgentIsValid(AgentId agentId);
uint32_t AgentGetDef(AgentId agentId, uint32_t* agentDef, void** defData);
AgentPosition* AgentGetPosition(AgentPosition* out, AgentId agentId);
void AgentGetPosition2d(float* x, float* y, AgentId agentId);
void AgentGetFacing(float out[2], AgentId agentId);
uint32_t AgentGetTeamToken(AgentId agentId);
void AgentGetMoveVector(float out[2], AgentId agentId);

void AgentMoveTo(AgentId agentId, const AgentPosition& target, float moveSpeed, uint32_t facing,
                 uint32_t value);
void AgentRotateTo(AgentId agentId, float targetAngle, float rotationRate, uint32_t value);
void AgentSetFacing(AgentId agentId, const float direction[2], uint32_t facing);
void AgentStop(AgentId agentId, uint32_t value);
void AgentStopRotation(AgentId agentId, uint32_t value);
void AgentReleaseControl(AgentId agentId);
void AgentResyncAll();

// The game protocol's agent rows: the client sends 12 and 13 and receives 30 to 47. Registered on
// the given protocol with no owner; GetTables gives the rows to a peer that mirrors them.
constexpr uint32_t AGENT_MSG_CLOCK_STALLED = 12;
constexpr uint32_t AGENT_MSG_CLOCK_RESUMED = 13;
constexpr uint32_t AGENT_MSG_FIRST = 30;
constexpr uint32_t AGENT_MSG_LAST = 47;
struct MsgSendDef;
struct MsgRecvDef;
void AgentRegisterMessages(uint32_t protocol);
void AgentGetTables(const MsgSendDef** send, uint32_t* sendCount, const MsgRecvDef** recv,
                    uint32_t* recvCount);
// Applies one unpacked server record (the 32-bit id, then one 32-bit slot per value); false when
// the message was refused (logged) and changed nothing.
bool AgentRecvRecord(const void* record, uint32_t bytes);
