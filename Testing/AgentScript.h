// The server's side of agent movement for tests and the local server: agents on straight routes
// (moves, speed changes, stops, turns, teleports), the messages that tell a client about them, and
// where each agent is by the script at any time. Kept apart from the client's agent model so that
// it can judge it.
#pragma once

#include <cstdint>
#include <vector>

namespace Testing {

// The server's add message (32) of an agent standing at (x, y) facing +x, in its record form.
std::vector<uint32_t> AgentAddRecord(uint32_t id, uint32_t classValue, uint32_t agentDef, float x, float y,
                                     float fullSpeed, uint32_t team);

class AgentScript {
public:
    // Times are the server's milliseconds from the script's start.
    // classValue: the add message's class (a monster class 0x20000000 | index, whose class line
    // the server sends first).
    void Add(uint32_t t, uint32_t id, float x, float y, float fullSpeed, uint32_t classValue = 0);
    void Move(uint32_t t, uint32_t id, float x, float y, float moveSpeed = 1.0f);
    void Stop(uint32_t t, uint32_t id);
    void Teleport(uint32_t t, uint32_t id, float x, float y);
    void Turn(uint32_t t, uint32_t id, float angle, float rate);
    // count walkers from firstId inside rect {x0, y0, x1, y1}: legs to random points at random move
    // speeds, some stops, until durationMs; the same seed gives the same walk.
    void AddWalkers(uint32_t firstId, uint32_t count, const float rect[4], uint32_t durationMs, uint32_t seed,
                    uint32_t classValue = 0);

    // The server messages of the events in (from, to], in order, in their record form (the id,
    // then one 32-bit word per value).
    std::vector<std::vector<uint32_t>> Due(uint32_t from, uint32_t to) const;
    // The time of the first event after t (UINT32_MAX when none is left): a server that sends
    // what falls due sleeps until then.
    uint32_t NextAfter(uint32_t t) const;
    // Where the agent stands or walks at t; false before it was added.
    bool Where(uint32_t id, uint32_t t, float* x, float* y) const;
    std::vector<uint32_t> Ids() const;

private:
    enum Kind { ADD, MOVE, STOP, TELEPORT, TURN };
    struct Event {
        uint32_t t;
        Kind kind;
        uint32_t id;
        float x, y;
        float speed;  // full speed (add), move speed (move), rate (turn)
        float angle;
        uint32_t classValue = 0;  // add
    };
    void Push(const Event& e);

    std::vector<Event> m_events;  // in time order, equal times in the order given
};

}  // namespace Testing
