/*
 * Keeps a time-ordered list of agent events and answers each query by replaying it, so queries
 * change nothing and may come in any order. Due turns the events of a time window into message
 * words, passing over earlier ones too for the speed a client already knows. Where feeds one
 * agent's events to a Walk, which holds the current leg and works out a position along it. Both
 * stop at the first event past their time, so they rely on the order Push keeps.
 */
#include "Testing/AgentScript.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

namespace Testing {

namespace {

uint32_t Word(float f) {
    return std::bit_cast<uint32_t>(f);
}

// One agent replayed along its events.
struct Walk {
    bool added = false;
    float fullSpeed = 0;
    float moveSpeed = 1;
    float x = 0, y = 0;  // where the current leg started (or where it stands)
    float tx = 0, ty = 0;
    uint32_t start = 0;
    bool moving = false;

    // Position at t, which must not be before start, since the unsigned difference would wrap.
    // With full speed 200, move speed 0.5 and 1500 ms gone, the agent is 150 units along its leg.
    void At(uint32_t t, float* px, float* py) const {
        if (!moving) {
            *px = x, *py = y;
            return;
        }
        const float dx = tx - x, dy = ty - y;
        const float length = std::sqrt(dx * dx + dy * dy);
        const float travelled = fullSpeed * moveSpeed * float(t - start) * 0.001f;
        // Also catches a leg of length zero, which would divide by zero below.
        if (travelled >= length) {
            *px = tx, *py = ty;
            return;
        }
        *px = x + dx / length * travelled;
        *py = y + dy / length * travelled;
    }
    // Makes the position at t the start of a new leg. It must run before speed or target change,
    // or the time already walked would count at the new values.
    void Settle(uint32_t t) {
        At(t, &x, &y);
        start = t;
    }
};

}  // namespace

void AgentScript::Push(const Event& e) {
    // upper_bound lands behind events of equal time, so a Stop given after a Move at the same t
    // also takes effect after it.
    auto at = std::upper_bound(m_events.begin(), m_events.end(), e.t,
                               [](uint32_t t, const Event& other) { return t < other.t; });
    m_events.insert(at, e);
}

void AgentScript::Add(uint32_t t, uint32_t id, float x, float y, float fullSpeed, uint32_t classValue) {
    Push({t, ADD, id, x, y, fullSpeed, 0, classValue});
}

void AgentScript::Move(uint32_t t, uint32_t id, float x, float y, float moveSpeed) {
    Push({t, MOVE, id, x, y, moveSpeed, 0});
}

void AgentScript::Stop(uint32_t t, uint32_t id) {
    Push({t, STOP, id, 0, 0, 0, 0});
}

void AgentScript::Teleport(uint32_t t, uint32_t id, float x, float y) {
    Push({t, TELEPORT, id, x, y, 0, 0});
}

void AgentScript::Turn(uint32_t t, uint32_t id, float angle, float rate) {
    Push({t, TURN, id, 0, 0, rate, angle});
}

void AgentScript::AddWalkers(uint32_t firstId, uint32_t count, const float rect[4], uint32_t durationMs,
                             uint32_t seed, uint32_t classValue) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> rx(rect[0], rect[2]);
    std::uniform_real_distribution<float> ry(rect[1], rect[3]);
    const float speeds[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = firstId + i;
        Add(0, id, rx(rng), ry(rng), 150.0f + float(rng() % 150), classValue);
        // Legs start on the time messages' 96 ms grid.
        for (uint32_t t = 96 * (1 + rng() % 4); t < durationMs; t += 96 * (3 + rng() % 20)) {
            // The first event falls at 96 to 384 ms, later ones 288 to 2112 ms apart. Four of the
            // six values lead to a move.
            switch (rng() % 6) {
                case 0:
                    Stop(t, id);
                    break;
                case 1:
                    // The cast to int comes before the subtraction so that angles can be negative:
                    // -3.14 to 3.13.
                    Turn(t, id, float(int(rng() % 628) - 314) * 0.01f, 1.0f + float(rng() % 5));
                    break;
                default:
                    Move(t, id, rx(rng), ry(rng), speeds[rng() % 4]);
                    break;
            }
        }
    }
}

std::vector<uint32_t> AgentAddRecord(uint32_t id, uint32_t classValue, uint32_t agentDef, float x, float y,
                                     float fullSpeed, uint32_t team) {
    const float inf = INFINITY;
    // Word(1) goes through float and gives the bits of 1.0f, 0x3F800000, while a bare 1 is an
    // integer word.
    return {32,        id, classValue,      agentDef, 0,         Word(x),   Word(y), 0, Word(1),
            Word(0),   1,  Word(fullSpeed), Word(1),  Word(10),  team,      Word(0), 0, 0,
            0,         0,  Word(0),         Word(0),  Word(inf), Word(inf), 0,       0, Word(inf),
            Word(inf), 0};
}

std::vector<std::vector<uint32_t>> AgentScript::Due(uint32_t from, uint32_t to) const {
    std::vector<std::vector<uint32_t>> out;
    std::vector<std::pair<uint32_t, float>> moveSpeeds;  // what the client was last told
    // A first lookup adds the agent at speed 1, the default a Walk has too. The reference holds
    // only until the next lookup, which may grow the vector.
    auto toldSpeed = [&](uint32_t id) -> float& {
        for (auto& [key, speed] : moveSpeeds)
            if (key == id)
                return speed;
        moveSpeeds.push_back({id, 1.0f});
        return moveSpeeds.back().second;
    };
    for (const Event& e : m_events) {
        if (e.t > to)
            break;
        // Windows exclude from, so Due(0, 96) and Due(96, 192) give an event at 96 once, in the
        // first. Time 0 would fit no window, hence its exception.
        const bool due = e.t > from || (from == 0 && e.t == 0);
        switch (e.kind) {
            case ADD:
                toldSpeed(e.id) = 1.0f;
                if (due)
                    out.push_back(AgentAddRecord(e.id, e.classValue, 1, e.x, e.y, e.speed, 0));
                break;
            case MOVE: {
                float& told = toldSpeed(e.id);
                // The speed message goes ahead of the move and only on a change: two moves at 0.5
                // after an add give 32, 43, 41, 41.
                if (due && told != e.speed)
                    out.push_back({43, e.id, Word(e.speed), 1});
                // Updated for events before the window too, or the first move inside it would
                // compare with a stale speed.
                told = e.speed;
                if (due)
                    out.push_back({41, e.id, Word(e.x), Word(e.y), 0, 0});
                break;
            }
            case STOP:
                if (due)
                    out.push_back({40, e.id});
                break;
            case TELEPORT:
                if (due)
                    out.push_back({44, e.id, Word(e.x), Word(e.y), 0});
                break;
            case TURN:
                if (due)
                    out.push_back({46, e.id, Word(e.angle), Word(e.speed)});
                break;
        }
    }
    return out;
}

bool AgentScript::Where(uint32_t id, uint32_t t, float* x, float* y) const {
    Walk walk;
    for (const Event& e : m_events) {
        if (e.t > t)
            break;
        if (e.id != id)
            continue;
        switch (e.kind) {
            case ADD:
                // A second add starts afresh, dropping the old speed and leg.
                walk = Walk{};
                walk.added = true;
                walk.fullSpeed = e.speed;
                walk.x = e.x, walk.y = e.y;
                walk.start = e.t;
                break;
            case MOVE:
                walk.Settle(e.t);
                walk.moveSpeed = e.speed;
                walk.tx = e.x, walk.ty = e.y;
                walk.moving = true;
                break;
            case STOP:
                walk.Settle(e.t);
                walk.moving = false;
                break;
            case TELEPORT:
                walk.x = e.x, walk.y = e.y;
                walk.start = e.t;
                walk.moving = false;
                break;
            case TURN:
                // A turn does not move an agent; one that is walking ignores it.
                break;
        }
    }
    if (!walk.added)
        return false;
    walk.At(t, x, y);
    return true;
}

// Strictly after t: with events at 0, 96 and 384, NextAfter(96) is 384.
uint32_t AgentScript::NextAfter(uint32_t t) const {
    const auto at = std::upper_bound(m_events.begin(), m_events.end(), t,
                                     [](uint32_t time, const Event& other) { return time < other.t; });
    return at == m_events.end() ? UINT32_MAX : at->t;
}

std::vector<uint32_t> AgentScript::Ids() const {
    std::vector<uint32_t> ids;
    for (const Event& e : m_events)
        if (e.kind == ADD && std::find(ids.begin(), ids.end(), e.id) == ids.end())
            ids.push_back(e.id);
    return ids;
}

}  // namespace Testing
