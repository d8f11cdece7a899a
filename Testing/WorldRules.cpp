/*
 * Plays the server's side of a map for one player's character: fights, skills, a mission and its
 * score. Observe builds the scene (agents, teams, skill bars, objectives) from the messages the
 * client is sent; Answer takes the player's messages and returns those to send back. What happens
 * later, such as the next swing, a skill's landing or the way back, waits as an event keyed by
 * time, and Advance moves the clock and runs the events that are due. State changes as the
 * messages are built, and their order within a returned list matters to the client. Answer stays
 * silent unless the map is a game map.
 */
#include "Testing/WorldRules.h"

#include "Game/Const/Const.h"
#include "Testing/MsgPeerScript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Testing {

namespace {

// Message ids of the game server's protocol that the rules send and read.
enum : uint32_t {
    MSG_CLOCK = 30,
    MSG_AGENT_ADD = 32,
    MSG_AGENT_REMOVE = 33,
    MSG_SERVER_EVENT = 34,
    MSG_MOVE_TO_AGENT = 42,
    MSG_MOVE_PARAMS = 43,
    MSG_PLACE = 44,
    MSG_ATTACK_SPEED = 53,
    MSG_ATTRIBS = 58,
    MSG_ATTRIB = 59,
    MSG_BUFF_SOURCE_ADD = 63,
    MSG_BUFF_SOURCE_REMOVE = 64,
    MSG_BUFF_TIMED = 66,
    MSG_BUFF_REMOVE = 68,
    MSG_MONSTER_CLASS = 86,
    MSG_TEXT_CHUNK = 93,
    MSG_PLAYER_TEXT = 94,
    MSG_LOCATION_FLAGS = 149,
    MSG_MISSION_DONE = 150,
    MSG_MORALE = 156,
    MSG_INT_UPDATE_NO_SOURCE = 159,
    MSG_INT_UPDATE = 160,
    MSG_FLOAT_UPDATE = 162,
    MSG_FLOAT_UPDATE_SOURCE = 163,
    MSG_OBJECTIVE = 187,
    MSG_OBJECTIVE_DONE = 188,
    MSG_SCORE_WORDS = 191,
    MSG_SCORE_SET = 193,
    MSG_SCORE_SLICE = 194,
    MSG_LIST_FIRST = 132,   // words onto the first list
    MSG_LIST_SECOND = 216,  // words onto the second list
    MSG_LISTS_CAPTURE = 212,
    MSG_SKILL_BAR = 218,
    MSG_PENDING_RELEASE = 227,
    MSG_RECHARGE_START = 229,
    MSG_RECHARGE_END = 230,
    MSG_STAT_GAIN = 238,
    MSG_STATUS = 240,
    MSG_TEAM_TOKEN = 242,
    MSG_EFFECT_PAIR = 252,
    MSG_MAP_INFO = 420,
    MSG_TRAVEL = 421,
    MSG_TEAM = 429,
    // The client's.
    MSG_ATTACK = 38,
    MSG_SKILL_SPECIAL = 39,
    MSG_CANCEL = 40,
    MSG_DROP_UPKEEP = 41,
    MSG_MOVE_DIRECTION = 61,
    MSG_MOVE_POINT = 62,
    MSG_SKILL_CAPTURE_CANCEL = 90,
    MSG_SKILL_CAPTURE = 91,
    MSG_SKILL_USE = 70,
    MSG_POSITION = 71,
    MSG_MOVE_MAP_POINT = 72,
};

// Value update types (the character client's int and float updates).
enum : uint32_t {
    UPD_ATTACK_HIT = 1,
    UPD_ATTACK_END = 2,
    UPD_ATTACK = 4,
    UPD_DAMAGE_SKILL = 10,
    UPD_DAMAGE = 16,
    UPD_ENERGY_FRACTION = 33,
    UPD_HEALTH_FRACTION = 34,
    UPD_LEVEL = 36,
    UPD_ENERGY_MAX = 41,
    UPD_HEALTH_MAX = 42,
    UPD_ENERGY_RATE = 43,
    UPD_INSTANT_SKILL = 50,
    UPD_ENERGY_CHANGE = 52,
    UPD_SKILL_EFFECT_HIT = 58,
    UPD_SKILL_ACTIVATION = 60,
    UPD_ACTIVATION_TIME = 61,
};

constexpr uint32_t STATUS_DEAD = 0x10;
constexpr uint32_t NON_COMBATANT_TOKEN = 0x616E696D;  // "mina": wildlife
constexpr uint32_t MONSTER_BASE = 0x20000000;
// The top four bits of a class value tell its kind, the rest its number: 0x20000005 is monster
// class 5.
constexpr uint32_t CLASS_BASE_MASK = 0xF0000000;
// A skill row with this in param3[0] lays an effect without an end time.
constexpr uint32_t UPKEEP_MARK = 0x20000;
// Treated like a recharge of 0: none is started.
constexpr uint32_t NO_RECHARGE = 0x7FFFFFFF;
constexpr uint32_t NO_EFFECT = 2077;
constexpr uint32_t STAT_EXPERIENCE = 0;
constexpr uint32_t CHANNEL_ERROR = 7;
constexpr uint32_t CHANNEL_NOTICE = 10;
constexpr uint32_t CHUNK_CHARS = 122;
constexpr uint32_t LOCATION_COMPLETE = 1;
constexpr uint32_t COMPLETION_PRIMARY = 1;
// Travel orders name the current territory and the arrival the script's own orders use.
constexpr uint32_t TRAVEL_GAME_TYPE = 1;
constexpr uint32_t TRAVEL_CURRENT_TERRITORY = uint32_t(-3);
constexpr uint32_t TRAVEL_VALUE = 3;
// In seconds, as the skill rows give it.
constexpr float LONGEST_ACTIVATION = 10.0f;
// The share of health and energy a fallen character rises with.
constexpr float RETURN_FRACTION = 0.5f;

// Message values are whole words, so a float travels as its bits: 1.0f becomes 0x3F800000, where a
// plain conversion would give 1.
uintptr_t F(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float AsFloat(uintptr_t value) {
    const uint32_t bits = uint32_t(value);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Word `index` of a record, or 0 where the record ends before it: index 2 needs 12 bytes. Callers
// that must tell a missing word from a 0 check the length first.
uint32_t Word(const std::vector<uint8_t>& record, size_t index) {
    uint32_t w = 0;
    if (record.size() >= 4 * index + 4)
        std::memcpy(&w, record.data() + 4 * index, 4);
    return w;
}

float FloatWord(const std::vector<uint8_t>& record, size_t index) {
    return AsFloat(Word(record, index));
}

// For messages of plain values. One that carries a pointer also fills the other two lists, which
// own what it points to.
WorldMsg M(std::initializer_list<uintptr_t> values) {
    return WorldMsg{values, {}, {}};
}

// A line in the chat on a channel: the text arrives as a chunk, then the channel's line.
void Line(std::vector<WorldMsg>* out, const std::u16string& text, uint32_t channel) {
    // The chunk holds a raw pointer into this string; the shared pointer stored beside it keeps
    // the text alive as long as the message.
    auto coded = std::make_shared<const std::u16string>(MsgPeerCodedLiteral(text, CHUNK_CHARS));
    WorldMsg chunk{{MSG_TEXT_CHUNK, uintptr_t(coded->c_str())}, {coded}, {}};
    out->push_back(std::move(chunk));
    out->push_back(M({MSG_PLAYER_TEXT, 0, channel}));
}

void Append(std::vector<WorldMsg>* out, std::vector<WorldMsg>&& more) {
    for (WorldMsg& m : more)
        out->push_back(std::move(m));
}

float Distance(float ax, float ay, float bx, float by) {
    return std::hypot(ax - bx, ay - by);
}

// Null for skill 0 and for numbers past the table, which the callers treat as no skill.
const ConstSkill* SkillRow(uint32_t skill) {
    return skill && skill < SKILL_COUNT ? ConstSkillGet(skill) : nullptr;
}

// The row holds an index into a table of costs, not the cost. An index outside the table gives the
// largest cost, so the skill is refused for want of energy.
uint32_t EnergyCost(const ConstSkill& row) {
    return row.energyIndex < 19 ? *ConstSkillGetEnergy(row.energyIndex) : 0xFFFFFFFFu;
}

}  // namespace

WorldRules::WorldRules() = default;

WorldRules::WorldRules(const Mission& mission) : m_mission(mission) {}

// ---- The scene as the server tells it ----

void WorldRules::Reset(uint32_t map, bool gameMap) {
    m_map = map;
    m_gameMap = gameMap;
    // Clearing m_started makes the next Advance send the first beat again if this is a game map.
    m_started = m_completed = m_defeated = false;
    m_controlled = 0;
    m_agents.clear();
    m_bars.clear();
    m_recharge.clear();
    m_casting.clear();
    m_objectives.clear();
    // The clock runs on from map to map, so an event left here would fire in the new scene.
    m_events.clear();
    m_slices = 0;
    m_startX = m_startY = 0;
    m_startPlane = 0;
}

// Value 0 is the message id, the fields follow. This only updates the scene. The rules pass their
// own objective messages through it too, so that an objective is marked done in one place.
void WorldRules::Observe(const std::vector<uintptr_t>& v) {
    if (v.empty())
        return;
    // A missing field reads as 0. Values are cut to 32 bits, so the pointer fields below are taken
    // from v itself.
    const auto at = [&](size_t i) -> uint32_t { return i < v.size() ? uint32_t(v[i]) : 0; };
    switch (at(0)) {
        case MSG_MAP_INFO:
            // {kind, map, game map flag, ...}: a new map starts the world afresh.
            Reset(at(2), at(3) == 1);
            break;
        case MSG_SERVER_EVENT:
            // The controlled character; where it enters is where it returns after a fall.
            if (at(2) & 1) {
                m_controlled = at(1);
                // The agent has to have been added by now; otherwise the start point stays as it
                // was.
                if (const Agent* a = FindAgent(m_controlled)) {
                    m_startX = a->x;
                    m_startY = a->y;
                    m_startPlane = a->plane;
                }
            }
            break;
        case MSG_TEAM_TOKEN:
            m_playerTeam = at(1);
            break;
        case MSG_AGENT_ADD: {
            // An id added again starts over: its kills, damage and death are forgotten.
            Agent& a = m_agents[at(1)];
            a = Agent{};
            a.id = at(1);
            a.classValue = at(2);
            // Place and destination the same means standing still.
            a.x = a.toX = AsFloat(at(5));
            a.y = a.toY = AsFloat(at(6));
            a.plane = at(7);
            // In units per second: travel times are distance / speed * 1000 milliseconds.
            a.speed = AsFloat(at(11)) * AsFloat(at(12));
            a.team = at(14);
            if ((a.classValue & CLASS_BASE_MASK) == MONSTER_BASE) {
                // The class message has to come before the agent for this to find a level; a later
                // level update replaces it.
                const auto level = m_classLevel.find(a.classValue - MONSTER_BASE);
                a.level = level != m_classLevel.end() ? level->second : 0;
            }
            break;
        }
        case MSG_AGENT_REMOVE:
            // Events that name the agent may still wait. Run looks the id up again, so they send
            // nothing while it is unknown.
            m_agents.erase(at(1));
            break;
        case MSG_PLACE:
            if (Agent* a = Find(at(1))) {
                a->x = a->toX = AsFloat(at(2));
                a->y = a->toY = AsFloat(at(3));
                a->plane = at(4);
                // An empty interval ends any walk: Position then gives the destination, which is
                // this place.
                a->from = a->until = m_now;
            }
            break;
        case MSG_MONSTER_CLASS:
            m_classFlags[at(1)] = at(6);
            m_classLevel[at(1)] = at(8);
            break;
        case MSG_INT_UPDATE:
        case MSG_INT_UPDATE_NO_SOURCE: {
            // 160 {type, agent, source, value}; 159 {type, agent, value}.
            const uint32_t value = at(0) == MSG_INT_UPDATE ? at(4) : at(3);
            Agent* a = Find(at(2));
            if (!a)
                break;
            if (at(1) == UPD_HEALTH_MAX)
                a->healthMax = value;
            else if (at(1) == UPD_ENERGY_MAX)
                a->energyMax = value;
            else if (at(1) == UPD_LEVEL)
                a->level = value;
            break;
        }
        case MSG_OBJECTIVE:
            // An objective told twice is kept once, which keeps the counts sent to the effect
            // monitor right and its done mark in place.
            if (std::none_of(m_objectives.begin(), m_objectives.end(),
                             [&](const Objective& o) { return o.id == at(1); }))
                m_objectives.push_back({at(1)});
            break;
        case MSG_OBJECTIVE_DONE:
            for (Objective& o : m_objectives)
                if (o.id == at(1))
                    o.done = true;
            break;
        case MSG_SKILL_BAR: {
            // {agent, count, skills, count, copies, fresh}.
            const uint32_t count = std::min<uint32_t>(at(2), SKILL_HOTKEYS);
            // Slots beyond the count stay 0, and a list longer than the bar is cut. The 0 matches
            // no skill, as skill 0 is refused before the bar is searched.
            std::vector<uint32_t> skills(SKILL_HOTKEYS, 0);
            if (v.size() > 3 && v[3])
                std::memcpy(skills.data(), reinterpret_cast<const void*>(v[3]), 4 * size_t(count));
            m_bars[at(1)] = skills;
            break;
        }
        case MSG_ATTRIBS: {
            // {agent, count, words}: attribute ids, bases, values, a third each.
            const uint32_t third = at(2) / 3;
            if (v.size() < 4 || !v[3])
                break;
            // Sized in whole thirds: 15 words make 5 attributes, and the value of the second is
            // words[11]. Words left over by the division are not read.
            std::vector<uint32_t> words(size_t(third) * 3);
            std::memcpy(words.data(), reinterpret_cast<const void*>(v[3]), 4 * words.size());
            for (uint32_t i = 0; i < third; ++i)
                m_ranks[{at(1), words[i]}] = words[2 * size_t(third) + i];
            break;
        }
        case MSG_ATTRIB:
            m_ranks[{at(1), at(2)}] = at(4);
            break;
        case MSG_TEAM:
            // {party, token, flags, number, ...}.
            m_teams[at(2)] = at(4);
            break;
        case MSG_SCORE_SET:
            // m_slices is the index the next slice gets: after a set of 1 it is 1, after slice 4
            // it is 5.
            m_slices = at(1);
            break;
        case MSG_SCORE_SLICE:
            m_slices = at(1) + 1;
            break;
        default:
            break;
    }
}

// ---- Queries ----

WorldRules::Agent* WorldRules::Find(uint32_t id) {
    // Unlike m_agents[id], this adds no agent for an unknown id.
    const auto it = m_agents.find(id);
    return it != m_agents.end() ? &it->second : nullptr;
}

const WorldRules::Agent* WorldRules::FindAgent(uint32_t id) const {
    const auto it = m_agents.find(id);
    return it != m_agents.end() ? &it->second : nullptr;
}

// An id that was not announced counts as not done.
bool WorldRules::ObjectiveDone(uint32_t id) const {
    for (const Objective& o : m_objectives)
        if (o.id == id)
            return o.done;
    return false;
}

// Where a walking agent is now, on the straight line from x, y at `from` to toX, toY at `until`.
// With from 1000, until 3000 and x going from 0 to 100, it is at 25 when the clock shows 1500.
// Past the end, or with an empty interval, it is the destination, which also keeps the division
// below from a zero.
void WorldRules::Position(const Agent& a, float* x, float* y) const {
    if (m_now >= a.until || a.until <= a.from) {
        *x = a.toX;
        *y = a.toY;
        return;
    }
    const float t = float(m_now - a.from) / float(a.until - a.from);
    *x = a.x + (a.toX - a.x) * t;
    *y = a.y + (a.toY - a.y) * t;
}

// In milliseconds. A deadline reached counts as ready even before its event has erased the entry.
uint32_t WorldRules::RechargeLeft(uint32_t agent, uint32_t skill) const {
    const auto it = m_recharge.find({agent, skill});
    return it != m_recharge.end() && it->second > m_now ? uint32_t(it->second - m_now) : 0;
}

// Agents without a team and wildlife are hostile to nobody; any other two different teams are.
bool WorldRules::Hostile(const Agent& a, const Agent& b) const {
    if (!a.team || !b.team || a.team == b.team)
        return false;
    return a.team != NON_COMBATANT_TOKEN && b.team != NON_COMBATANT_TOKEN;
}

uint32_t WorldRules::Rank(uint32_t agent, uint32_t attribute) const {
    const auto it = m_ranks.find({agent, attribute});
    return it != m_ranks.end() ? it->second : 0;
}

uint32_t WorldRules::TeamNumber(uint32_t token) const {
    const auto it = m_teams.find(token);
    return it != m_teams.end() ? it->second : 0;
}

// ---- Time ----

void WorldRules::Schedule(uint64_t at, const Event& event) {
    // The sequence number keeps events of the same millisecond apart and runs them in the order
    // they were scheduled.
    m_events.emplace(std::make_pair(at, m_sequence++), event);
}

void WorldRules::Cancel(EventKind kind, uint32_t agent) {
    std::erase_if(m_events, [&](const auto& e) { return e.second.kind == kind && e.second.agent == agent; });
}

// The clock moves from event to event, so each handler sees its own due time, and an event
// scheduled on the way runs in the same call if it is due by the end. With swings every 1500 ms
// and the first due in 1000, Advance(4000) runs those at 1000, 2500 and 4000.
std::vector<WorldMsg> WorldRules::Advance(uint32_t ms) {
    std::vector<WorldMsg> out;
    if (!m_started && m_gameMap) {
        // The first beat of a game map: energy comes back over time, and the score series starts.
        m_started = true;
        // The rate is a share of the whole pool per second, so an agent whose pool isn't known
        // gets none.
        for (auto& [id, a] : m_agents)
            if (a.energyMax && !a.dead)
                out.push_back(
                    M({MSG_FLOAT_UPDATE, UPD_ENERGY_RATE, id, F(ENERGY_PER_SECOND / float(a.energyMax))}));
        if (!m_teams.empty()) {
            Append(&out, Slice(true));
            Schedule(m_now + SLICE_MS, {EV_SLICE});
        }
    }
    const uint64_t end = m_now + ms;
    while (!m_events.empty() && m_events.begin()->first.first <= end) {
        const auto first = m_events.begin();
        // Copied and erased before it runs: the handler may cancel events or clear them all, which
        // would leave the iterator pointing at nothing.
        const Event event = first->second;
        // An event dated before the present does not turn the clock back.
        m_now = std::max(m_now, first->first.first);
        m_events.erase(first);
        Append(&out, Run(event));
    }
    // Energy follows its regeneration between events.
    for (auto& [id, a] : m_agents)
        if (a.energyMax && !a.dead)
            a.energy = std::min(
                1.0f, a.energy + ENERGY_PER_SECOND / float(a.energyMax) * float(end - m_now) / 1000.0f);
    m_now = end;
    return out;
}

std::vector<WorldMsg> WorldRules::Run(const Event& e) {
    std::vector<WorldMsg> out;
    // Looked up at the due time, as the agent may have died or gone since the event was scheduled.
    Agent* agent = Find(e.agent);
    switch (e.kind) {
        // The target is compared too: a walk towards a former target must not start a swing at the
        // present one.
        case EV_ARRIVE:
            if (agent && !agent->dead && agent->fightTarget == e.target)
                return Swing(*agent);
            break;
        case EV_SWING:
            if (agent && !agent->dead && agent->fightTarget)
                return Swing(*agent);
            break;
        case EV_LAND:
            return Land(e);
        // The entry goes even if the agent has left, but the message needs the agent.
        case EV_RECHARGED:
            m_recharge.erase({e.agent, e.skill});
            if (agent)
                out.push_back(M({MSG_RECHARGE_END, e.agent, e.skill, e.copy}));
            break;
        case EV_EFFECT_END:
            if (agent)
                out.push_back(M({MSG_BUFF_REMOVE, e.agent, e.value}));
            break;
        case EV_RETURN:
            if (agent && agent->dead)
                return Return(*agent);
            break;
        // Each slice schedules the next, and the chain stops once the mission is over; completion
        // sends its last slice itself.
        case EV_SLICE:
            if (!m_completed && !m_defeated) {
                out = Slice(false);
                Schedule(m_now + SLICE_MS, {EV_SLICE});
            }
            break;
        case EV_WAY_BACK:
            return WayBack();
    }
    return out;
}

// ---- What the player does ----

std::vector<WorldMsg> WorldRules::Answer(const MsgPeerMessage& message) {
    const std::vector<uint8_t>& r = message.record;
    // Once the mission is won or lost the player's messages change nothing; the way back still
    // comes through Advance.
    if (!m_gameMap || m_completed || m_defeated)
        return {};
    // A record shorter than its row is not read: its words are not there.
    const auto words = [&](size_t n) { return r.size() >= 4 * n; };
    switch (message.id) {
        case MSG_ATTACK:
            return words(2) ? Attack(m_controlled, Word(r, 1)) : std::vector<WorldMsg>();
        case MSG_SKILL_USE:
        case MSG_SKILL_SPECIAL:
            return UseSkill(message);
        case MSG_SKILL_CAPTURE:
            return words(2) ? Captured(Word(r, 1)) : std::vector<WorldMsg>();
        case MSG_SKILL_CAPTURE_CANCEL:
            // The window was closed without a choice. The body stays among the captured ones, so
            // it can't be opened again.
            m_captureBody = 0;
            break;
        case MSG_CANCEL:
            if (Agent* hero = Find(m_controlled))
                StopFighting(*hero);
            break;
        case MSG_DROP_UPKEEP:
            // {buff}: the effect the player maintains ends.
            if (Find(m_controlled))
                return {M({MSG_BUFF_SOURCE_REMOVE, m_controlled, Word(r, 1)})};
            break;
        case MSG_MOVE_DIRECTION: {
            // {point, plane, direction (scaled to the distance), mode}.
            if (!words(7))
                break;
            // The destination is the point plus the direction: from (100, 50) with (30, 0) it is
            // (130, 50).
            const float x = FloatWord(r, 1), y = FloatWord(r, 2);
            MovedByPlayer(x, y, x + FloatWord(r, 4), y + FloatWord(r, 5), Word(r, 3));
            break;
        }
        case MSG_MOVE_POINT:
        case MSG_MOVE_MAP_POINT:
            if (const Agent* hero = FindAgent(m_controlled); hero && words(4)) {
                // These messages give the destination alone, so the walk starts where the
                // character is by now, which may be partway along an earlier walk.
                float x, y;
                Position(*hero, &x, &y);
                MovedByPlayer(x, y, FloatWord(r, 1), FloatWord(r, 2), Word(r, 3));
            }
            break;
        case MSG_POSITION:
            // Where the player's character stopped: it stands there.
            if (Agent* hero = Find(m_controlled); hero && words(4)) {
                hero->x = hero->toX = FloatWord(r, 1);
                hero->y = hero->toY = FloatWord(r, 2);
                hero->plane = Word(r, 3);
                hero->from = hero->until = m_now;
            }
            break;
        default:
            break;
    }
    return {};
}

// Starts a walk from the given point. Position works out the places in between, so no event is
// needed for it.
void WorldRules::MovedByPlayer(float x, float y, float toX, float toY, uint32_t plane) {
    Agent* hero = Find(m_controlled);
    if (!hero || hero->dead)
        return;
    // Walking away ends an attack, as it takes the character's steering back.
    StopFighting(*hero);
    hero->x = x;
    hero->y = y;
    hero->toX = toX;
    hero->toY = toY;
    hero->plane = plane;
    hero->from = m_now;
    const float length = Distance(x, y, toX, toY);
    // 600 units at a speed of 300 take 2000 ms. Without a speed the interval is empty and the
    // character counts as arrived.
    hero->until = m_now + (hero->speed > 0 ? uint64_t(length / hero->speed * 1000.0f) : 0);
}

// Ends the fight and both events that could carry it on. The agent's walk and a skill it is
// activating are left alone.
void WorldRules::StopFighting(Agent& agent) {
    agent.fightTarget = 0;
    agent.nextSwing = 0;
    Cancel(EV_SWING, agent.id);
    Cancel(EV_ARRIVE, agent.id);
}

// Both have to be alive, different and hostile to each other; anything else is ignored without an
// answer. The first swing, or the walk towards it, starts at once.
std::vector<WorldMsg> WorldRules::Attack(uint32_t attackerId, uint32_t targetId) {
    Agent* attacker = Find(attackerId);
    Agent* target = Find(targetId);
    if (!attacker || !target || attacker == target || attacker->dead || target->dead ||
        !Hostile(*attacker, *target))
        return {};
    if (attacker->fightTarget == targetId)
        return {};  // already at it: a second press changes nothing
    // Removes the swing waiting from an earlier fight; with it left in place, two chains of swings
    // would run for one attacker.
    StopFighting(*attacker);
    attacker->fightTarget = targetId;
    return Swing(*attacker);
}

// Sends the agent to a point `range` short of the target. An empty answer means there is no such
// target, it is already near enough, or the agent has no speed.
std::vector<WorldMsg> WorldRules::WalkTo(Agent& agent, uint32_t targetId, float range) {
    std::vector<WorldMsg> out;
    const Agent* target = FindAgent(targetId);
    if (!target)
        return out;
    float px, py, qx, qy;
    Position(agent, &px, &py);
    Position(*target, &qx, &qy);
    const float d = Distance(px, py, qx, qy);
    // Past this test d is above the range, so it can be divided by when the range is 0 or more.
    if (d <= range || agent.speed <= 0)
        return out;
    // From the target back towards the agent: at (0, 0) with the target at (1000, 0) and a range
    // of 100, the point is (900, 0).
    const float toX = qx + (px - qx) / d * range, toY = qy + (py - qy) / d * range;
    if (agent.id == m_controlled) {
        // The server takes the player's character over where it stands, then walks it.
        out.push_back(M({MSG_PLACE, agent.id, F(px), F(py), agent.plane}));
    }
    out.push_back(M({MSG_MOVE_PARAMS, agent.id, F(1.0f), 1}));
    out.push_back(M({MSG_MOVE_TO_AGENT, agent.id, F(toX), F(toY), agent.plane, agent.plane, targetId}));
    // The walk is measured from `from`, so its start has to be the present place and not that of
    // an earlier walk.
    agent.x = px;
    agent.y = py;
    agent.toX = toX;
    agent.toY = toY;
    agent.from = m_now;
    agent.until = m_now + uint64_t((d - range) / agent.speed * 1000.0f);
    // One arrival at a time. When it comes, Run calls Swing, which measures again and walks on if
    // the target has moved.
    Cancel(EV_ARRIVE, agent.id);
    Schedule(agent.until, {EV_ARRIVE, agent.id, targetId});
    return out;
}

// One step of a fight: walk if the target is too far, otherwise strike and schedule the next
// swing. The fight thus keeps itself going until StopFighting removes the event or the target is
// dead or gone.
std::vector<WorldMsg> WorldRules::Swing(Agent& attacker) {
    std::vector<WorldMsg> out;
    Agent* target = Find(attacker.fightTarget);
    if (!target || target->dead) {
        StopFighting(attacker);
        return out;
    }
    float px, py, qx, qy;
    Position(attacker, &px, &py);
    Position(*target, &qx, &qy);
    // Stopping 10 units inside the range leaves room for rounding and for a target that shifts a
    // little.
    if (Distance(px, py, qx, qy) > MELEE_RANGE)
        return WalkTo(attacker, target->id, MELEE_RANGE - 10.0f);
    // Standing still where the swing starts.
    attacker.x = attacker.toX = px;
    attacker.y = attacker.toY = py;
    attacker.from = attacker.until = m_now;
    const uint32_t interval = attacker.id == m_controlled ? PLAYER_SWING_MS : OTHER_SWING_MS;
    // Told before an agent's first swing and, because Return clears the mark, again after a fall.
    if (!attacker.swingAnnounced) {
        attacker.swingAnnounced = true;
        out.push_back(M({MSG_ATTACK_SPEED, attacker.id, F(float(interval) / 1000.0f), F(1.0f)}));
    }
    // The swing, its hit (which holds the damage until the blow lands), its end; a death shows
    // after the swing's end.
    out.push_back(M({MSG_INT_UPDATE, UPD_ATTACK, attacker.id, target->id, 0}));
    out.push_back(M({MSG_INT_UPDATE, UPD_ATTACK_HIT, attacker.id, 0, 0}));
    // A level 10 attacker deals 5 + 10 = 15 points; skill 0 marks a weapon's blow.
    Append(&out, Damage(attacker, *target, 5 + attacker.level, 0));
    out.push_back(M({MSG_INT_UPDATE, UPD_ATTACK_END, attacker.id, 0, 0}));
    // Returns before the next swing is scheduled: Die has already ended the fight of everyone who
    // had this target.
    if (target->health <= 0.0f) {
        Append(&out, Die(*target, &attacker));
        return out;
    }
    attacker.nextSwing = m_now + interval;
    Schedule(attacker.nextSwing, {EV_SWING, attacker.id});
    return out;
}

// Takes the points off the victim and tells the client, but leaves the death to the caller, which
// checks the health and calls Die once its own messages are in place.
std::vector<WorldMsg> WorldRules::Damage(Agent& source, Agent& victim, uint32_t points, uint32_t skill) {
    std::vector<WorldMsg> out;
    // Health is kept as a share from 0 to 1 of this maximum, with 100 standing in while it isn't
    // known.
    const uint32_t max = victim.healthMax ? victim.healthMax : 100;
    // A blow counts for no more than the health left: 50 points against 0.1 of 200 show as 0.1 and
    // add 20 to the damage dealt.
    const float fraction = std::min(victim.health, float(points) / float(max));
    // Held at exactly 0, which is what the callers test for.
    victim.health = std::max(0.0f, victim.health - float(points) / float(max));
    source.damageDealt += std::min(points, uint32_t(std::lround(fraction * float(max))));
    // The skill goes first (0 for a weapon's blow), as the operand of the damage that follows, which
    // names who dealt it; the floating number and the damage monitor show both.
    out.push_back(M({MSG_INT_UPDATE, UPD_DAMAGE_SKILL, victim.id, 0, skill}));
    out.push_back(M({MSG_FLOAT_UPDATE_SOURCE, UPD_DAMAGE, victim.id, source.id, F(-fraction)}));
    // An agent already in a fight keeps its target, and the player's character doesn't strike back
    // by itself.
    if (victim.health > 0.0f && !victim.fightTarget && victim.id != m_controlled)
        Append(&out, FightBack(victim, source.id));
    return out;
}

std::vector<WorldMsg> WorldRules::FightBack(Agent& foe, uint32_t attacker) {
    // The first swing back comes half an interval later: the blow it answers lands first.
    foe.fightTarget = attacker;
    // The target is set already, so another blow before this swing finds the foe fighting and
    // starts no second chain.
    Schedule(m_now + OTHER_SWING_MS / 2, {EV_SWING, foe.id});
    return {};
}

// Ends what the victim was doing and what others were doing to it, then follows up: morale and a
// return for the player's character, the objectives for anyone else.
std::vector<WorldMsg> WorldRules::Die(Agent& victim, Agent* killer) {
    std::vector<WorldMsg> out;
    victim.dead = true;
    victim.health = victim.energy = 0.0f;
    StopFighting(victim);
    // A skill under way doesn't land after its caster's death.
    Cancel(EV_LAND, victim.id);
    // Land would have cleared these entries, but it won't run now. Left in place, they would make
    // UseSkill refuse those skills after the return.
    std::erase_if(m_casting, [&](const auto& c) { return c.first == victim.id; });
    for (auto& [id, a] : m_agents)
        if (a.fightTarget == victim.id)
            StopFighting(a);
    if (killer)
        ++killer->kills;
    out.push_back(M({MSG_STATUS, victim.id, STATUS_DEAD}));
    if (victim.id == m_controlled) {
        // Lowered with each death, but not below the limit; the score shows it too.
        victim.morale = std::max(LOWEST_MORALE, victim.morale - DEATH_MORALE);
        out.push_back(M({MSG_MORALE, victim.id, uint32_t(victim.morale)}));
        Schedule(m_now + RETURN_AFTER_MS, {EV_RETURN, victim.id});
        return out;
    }
    // Needs the victim marked dead, which was done at the top.
    Append(&out, CheckObjectives());
    return out;
}

std::vector<WorldMsg> WorldRules::Return(Agent& fallen) {
    // Back at the map's start, alive before the pools fill, so that it rises with none left.
    std::vector<WorldMsg> out;
    fallen.dead = false;
    fallen.health = fallen.energy = RETURN_FRACTION;
    fallen.x = fallen.toX = m_startX;
    fallen.y = fallen.toY = m_startY;
    fallen.plane = m_startPlane;
    fallen.from = fallen.until = m_now;
    // Makes the next swing tell the attack speed again.
    fallen.swingAnnounced = false;
    out.push_back(M({MSG_PLACE, fallen.id, F(m_startX), F(m_startY), m_startPlane}));
    out.push_back(M({MSG_STATUS, fallen.id, 0}));
    out.push_back(M({MSG_FLOAT_UPDATE, UPD_HEALTH_FRACTION, fallen.id, F(RETURN_FRACTION)}));
    // The pools were told as empty at death, so the client needs the fill and the rate anew;
    // without a known maximum there is no rate to work out.
    if (fallen.energyMax) {
        out.push_back(M({MSG_FLOAT_UPDATE, UPD_ENERGY_FRACTION, fallen.id, F(RETURN_FRACTION)}));
        out.push_back(M(
            {MSG_FLOAT_UPDATE, UPD_ENERGY_RATE, fallen.id, F(ENERGY_PER_SECOND / float(fallen.energyMax))}));
    }
    return out;
}

// ---- Skills ----

std::vector<WorldMsg> WorldRules::Refuse(uint32_t skill, uint32_t copy, const std::u16string& why) {
    std::vector<WorldMsg> out;
    // The client marked the skill pending as it asked: the refusal releases it.
    out.push_back(M({MSG_PENDING_RELEASE, m_controlled, skill, copy}));
    // An empty reason releases the skill without a line in the chat.
    if (!why.empty())
        Line(&out, why, CHANNEL_ERROR);
    return out;
}

// Checks everything first and changes nothing until all has passed: user, bar, readiness, energy,
// range. Then it pays, shows the activation and leaves the effects to Land.
std::vector<WorldMsg> WorldRules::UseSkill(const MsgPeerMessage& message) {
    // {skill, copy, target, extra}.
    const uint32_t skill = Word(message.record, 1), copy = Word(message.record, 2);
    const uint32_t targetId = Word(message.record, 3);
    Agent* caster = Find(m_controlled);
    const ConstSkill* row = SkillRow(skill);
    if (!caster || caster->dead || !row)
        return Refuse(skill, copy, u"");
    // A character whose bar was not told gets an empty one here, so its skills are refused.
    const std::vector<uint32_t>& bar = m_bars[caster->id];
    if (std::find(bar.begin(), bar.end(), skill) == bar.end())
        return Refuse(skill, copy, u"That skill is not on your skill bar.");
    // Not ready covers both a recharge and an earlier use still waiting to land.
    if (RechargeLeft(caster->id, skill) || m_casting.count({caster->id, skill}))
        return Refuse(skill, copy, u"That skill is not ready yet.");
    // Handled before the energy check: a capture costs nothing and takes effect at once, without a
    // landing event.
    if (m_mission.captureSignet && skill == m_mission.captureSignet)
        return Capture(*caster, skill, copy, targetId);
    const uint32_t cost = EnergyCost(*row);
    // An unknown pool counts as 1 point, so a skill that costs 5 is refused.
    const float energyMax = float(caster->energyMax ? caster->energyMax : 1);
    // Energy is kept as a share, and turning it back into points can fall a hair short: a third of
    // 30 may come out just under 10. The small margin lets that pass.
    if (cost && float(cost) > caster->energy * energyMax + 0.001f)
        return Refuse(skill, copy, u"Not enough energy.");
    Agent* target = Find(targetId);
    if (target && !target->dead && Hostile(*caster, *target)) {
        float px, py, qx, qy;
        Position(*caster, &px, &py);
        Position(*target, &qx, &qy);
        if (Distance(px, py, qx, qy) > CAST_RANGE)
            return Refuse(skill, copy, u"Your target is out of range.");
    } else {
        target = caster;  // a skill with no foe to hit works on its user
    }
    std::vector<WorldMsg> out;
    if (cost) {
        // The client is told the change as a share: 5 of 25 points is -0.2.
        const float spent = float(cost) / energyMax;
        caster->energy = std::max(0.0f, caster->energy - spent);
        out.push_back(M({MSG_FLOAT_UPDATE, UPD_ENERGY_CHANGE, caster->id, F(-spent)}));
    }
    // An infinite or NaN time becomes 0, and others are held between 0 and 10 seconds, so the
    // conversion to milliseconds below has a defined result.
    float activation =
        std::isfinite(row->activation) ? std::clamp(row->activation, 0.0f, LONGEST_ACTIVATION) : 0.0f;
    if (activation > 0) {
        out.push_back(M({MSG_FLOAT_UPDATE, UPD_ACTIVATION_TIME, caster->id, F(activation)}));
        out.push_back(M({MSG_INT_UPDATE, UPD_SKILL_ACTIVATION, caster->id, targetId, skill}));
    } else {
        out.push_back(M({MSG_INT_UPDATE, UPD_INSTANT_SKILL, caster->id, targetId, skill}));
    }
    // Keeps the skill from being used again until Land or the caster's death takes it out.
    m_casting.insert({caster->id, skill});
    // A skill without activation lands through an event too, at the present time, so it takes
    // effect with the next Advance. The last value tells Land whether there was an activation to
    // finish.
    Schedule(m_now + uint64_t(activation * 1000.0f),
             {EV_LAND, caster->id, target->id, skill, copy, activation > 0 ? 1u : 0u});
    return out;
}

// The signet on a defeated boss's body, in reach and not taken from before: the capture window's
// two lists (the skills the boss offers, then the boss), closed by the message that opens it. One
// capture a body, whether the player takes a skill or lets it be.
std::vector<WorldMsg> WorldRules::Capture(Agent& caster, uint32_t skill, uint32_t copy, uint32_t body) {
    Agent* boss = Find(body);
    // The mission lists its bosses by agent id, each with the skills it offers.
    const auto offers = m_mission.bosses.find(body);
    if (!boss || offers == m_mission.bosses.end())
        return Refuse(skill, copy, u"Target the body of a defeated boss.");
    if (!boss->dead)
        return Refuse(skill, copy, u"That boss is not defeated yet.");
    if (m_capturedBodies.count(body))
        return Refuse(skill, copy, u"A skill has already been captured from that body.");
    float px, py, qx, qy;
    Position(caster, &px, &py);
    Position(*boss, &qx, &qy);
    if (Distance(px, py, qx, qy) > CAST_RANGE)
        return Refuse(skill, copy, u"Your target is out of range.");
    m_capturedBodies.insert(body);
    // Remembers which body's offers are open, for the choice or the cancel that follows.
    m_captureBody = body;
    std::vector<WorldMsg> out;
    out.push_back(M({MSG_INT_UPDATE, UPD_INSTANT_SKILL, caster.id, body, skill}));
    // The signet is released at once and no recharge starts, so it can be used on the next body
    // right away.
    out.push_back(M({MSG_PENDING_RELEASE, caster.id, skill, copy}));
    const auto list = [&](uint32_t id, const std::vector<uint32_t>& words) {
        // The message points into these bytes, so it owns a copy: two skills make a count of 2 and
        // 8 bytes.
        auto bytes = std::make_shared<const std::vector<uint8_t>>(
            reinterpret_cast<const uint8_t*>(words.data()),
            reinterpret_cast<const uint8_t*>(words.data()) + 4 * words.size());
        out.push_back(WorldMsg{{id, words.size(), uintptr_t(bytes->data())}, {}, {bytes}});
    };
    list(MSG_LIST_FIRST, offers->second);
    list(MSG_LIST_SECOND, {body});
    out.push_back(M({MSG_LISTS_CAPTURE}));
    return out;
}

// A skill chosen in the capture window: one the open capture offers is the player's, told in a
// line; anything else changes nothing.
std::vector<WorldMsg> WorldRules::Captured(uint32_t skill) {
    // 0 means that no window is open.
    const auto offers = m_mission.bosses.find(m_captureBody);
    if (!m_captureBody || offers == m_mission.bosses.end() ||
        std::find(offers->second.begin(), offers->second.end(), skill) == offers->second.end())
        return {};
    // Closes the offer, so a second choice from the same window is ignored.
    m_captureBody = 0;
    std::vector<WorldMsg> out;
    Line(&out, u"You captured a skill. Find it among your skills.", CHANNEL_NOTICE);
    return out;
}

// Carries out a skill once its activation is over: the hit, then the damage, then a lasting effect
// or the death, and last the release and the recharge. Anything that depends on the target is
// decided now and not when the skill was used.
std::vector<WorldMsg> WorldRules::Land(const Event& e) {
    std::vector<WorldMsg> out;
    // Comes before the early return, so the skill can't stay marked as in use.
    m_casting.erase({e.agent, e.skill});
    Agent* caster = Find(e.agent);
    const ConstSkill* row = SkillRow(e.skill);
    if (!caster || caster->dead || !row)
        return out;
    // An activation's effects wait for its end on the caster's side (its effect hit).
    if (e.value)
        out.push_back(M({MSG_INT_UPDATE, UPD_SKILL_EFFECT_HIT, caster->id, 0, 0}));
    Agent* target = Find(e.target);
    if (!target)
        target = caster;
    const uint32_t rank = Rank(caster->id, row->attribute);
    bool killed = false;
    if (target != caster && !target->dead && Hostile(*caster, *target)) {
        // The points follow from the caster's rank in the skill's attribute and the row's param1
        // pair; 0 means the skill deals no damage.
        const uint32_t points = ConstSkillScale(rank, row->param1[0], row->param1[1]);
        if (points) {
            Append(&out, Damage(*caster, *target, points, e.skill));
            // Die waits until after the effect block, so that a target killed here gets no effect.
            killed = target->health <= 0.0f;
        }
    }
    if (!killed && !target->dead) {
        if (row->param3[0] == int32_t(UPKEEP_MARK)) {
            // Maintained by its user until dropped.
            out.push_back(M({MSG_BUFF_SOURCE_ADD, target->id, caster->id, e.skill, 0, m_nextBuff++}));
        } else if (const uint32_t seconds = ConstSkillScale(rank, row->param2[0], row->param2[1])) {
            // The same number goes into the event, which names it when the effect is removed.
            const uint32_t buff = m_nextBuff++;
            out.push_back(M({MSG_BUFF_TIMED, target->id, e.skill, 0, buff, seconds}));
            Schedule(m_now + uint64_t(seconds) * 1000, {EV_EFFECT_END, target->id, 0, e.skill, 0, buff});
        }
    }
    if (killed)
        Append(&out, Die(*target, caster));
    out.push_back(M({MSG_PENDING_RELEASE, caster->id, e.skill, e.copy}));
    if (row->recharge && row->recharge != NO_RECHARGE) {
        out.push_back(M({MSG_RECHARGE_START, caster->id, e.skill, e.copy, row->recharge}));
        // The deadline and the event share one moment, as RechargeLeft answers from the first and
        // the client hears of it through the second. The row gives seconds: 8 becomes 8000 ms.
        m_recharge[{caster->id, e.skill}] = m_now + uint64_t(row->recharge) * 1000;
        Schedule(m_now + uint64_t(row->recharge) * 1000, {EV_RECHARGED, caster->id, 0, e.skill, e.copy});
    }
    return out;
}

// ---- The mission ----

std::vector<WorldMsg> WorldRules::CheckObjectives() {
    std::vector<WorldMsg> out;
    // A mission without a list of foes to defeat is not completed here.
    if (m_completed || m_mission.defeat.empty())
        return out;
    bool allDone = true;
    for (const auto& [id, agents] : m_mission.defeat) {
        // An agent that isn't in the scene counts as defeated, so a body that has been removed
        // doesn't hold the objective back.
        const bool defeated = std::all_of(agents.begin(), agents.end(), [&](uint32_t a) {
            const Agent* agent = FindAgent(a);
            return !agent || agent->dead;
        });
        if (defeated && !ObjectiveDone(id)) {
            out.push_back(M({MSG_OBJECTIVE_DONE, id}));
            // Marks it done at once, so the count below includes it and the next death doesn't
            // tell it again.
            Observe(out.back().values);
        }
        allDone &= defeated;
    }
    // This death finished no objective, so there is nothing new to tell.
    if (out.empty())
        return out;
    // The effect monitor's count: objectives to go, objectives done.
    const uint32_t done = uint32_t(
        std::count_if(m_objectives.begin(), m_objectives.end(), [](const Objective& o) { return o.done; }));
    // With three objectives and one done this sends 2, 1.
    out.push_back(M({MSG_EFFECT_PAIR, uint32_t(m_objectives.size()) - done, done}));
    if (!allDone)
        return out;
    // Done: the completion with its reward (experience), the map marked complete, and the way
    // back a moment later.
    m_completed = true;
    const uint32_t xp = m_mission.rewardExperience;
    out.push_back(M({MSG_MISSION_DONE, COMPLETION_PRIMARY, COMPLETION_PRIMARY, xp, 0, 0}));
    out.push_back(M({MSG_STAT_GAIN, STAT_EXPERIENCE, xp}));
    out.push_back(M({MSG_LOCATION_FLAGS, m_map, LOCATION_COMPLETE}));
    // The last slice has to be sent here, as the timed ones stop once the mission is completed.
    Append(&out, Slice(false));
    Schedule(m_now + WAY_BACK_MS, {EV_WAY_BACK});
    return out;
}

std::vector<WorldMsg> WorldRules::Resign() {
    std::vector<WorldMsg> out;
    if (!m_gameMap) {
        Line(&out, u"You can resign only in a mission or an explorable area.", CHANNEL_ERROR);
        return out;
    }
    // A mission already won can't be resigned, and a second resignation is ignored; either would
    // schedule another way back.
    if (m_completed || m_defeated)
        return out;
    // A party of one has resigned whole: it is defeated and taken back.
    m_defeated = true;
    Line(&out, u"You have resigned.", CHANNEL_NOTICE);
    Line(&out, u"Your party has been defeated.", CHANNEL_NOTICE);
    // Takes out the waiting swings and arrivals, which would otherwise go on until the party
    // leaves.
    for (auto& [id, a] : m_agents)
        StopFighting(a);
    Schedule(m_now + WAY_BACK_MS, {EV_WAY_BACK});
    return out;
}

std::vector<WorldMsg> WorldRules::WayBack() {
    std::vector<WorldMsg> out;
    // The objective of returning is met by the return itself, so it is marked done here, after a
    // completion but not after a resignation.
    if (m_completed && m_mission.returnObjective && !ObjectiveDone(m_mission.returnObjective)) {
        out.push_back(M({MSG_OBJECTIVE_DONE, m_mission.returnObjective}));
        Observe(out.back().values);
        out.push_back(M({MSG_EFFECT_PAIR, 0, uint32_t(m_objectives.size())}));
    }
    // Without a map to go to, the party stays where it is.
    if (!m_mission.returnMap)
        return out;
    // The travel message points into this buffer and so takes a share in owning it. A mission
    // without an address sends 24 zero bytes.
    auto address = std::make_shared<const std::vector<uint8_t>>(
        m_mission.address.empty() ? std::vector<uint8_t>(24, 0) : m_mission.address);
    WorldMsg travel{{MSG_TRAVEL, uintptr_t(address->data()), TRAVEL_GAME_TYPE, TRAVEL_CURRENT_TERRITORY,
                     m_mission.returnMap, 0, TRAVEL_VALUE},
                    {},
                    {address}};
    out.push_back(std::move(travel));
    // Nothing of this map may play once the client has been told to leave it.
    m_events.clear();
    return out;
}

// ---- The score series ----

std::vector<uint32_t> WorldRules::ScoreWords(uint32_t team) const {
    // {score, kills, morale}: the damage the team dealt (a tenth, within the chart's 255), its
    // kills, and the lowest morale among its members (a death's penalty shows).
    uint32_t damage = 0, kills = 0;
    // Starting at 100 means that morale above it doesn't show.
    int32_t morale = 100;
    for (const auto& [id, a] : m_agents) {
        if (TeamNumber(a.team) != team)
            continue;
        damage += a.damageDealt;
        kills += a.kills;
        morale = std::min(morale, a.morale);
    }
    // 1234 points of damage give 123; from 2550 points on the word stays at 255.
    return {std::min<uint32_t>(damage / 10, 255), std::min<uint32_t>(kills, 255), uint32_t(morale)};
}

// Sends one column of the score chart: a whole series begins anew with it, otherwise it is added
// at the next index.
std::vector<WorldMsg> WorldRules::Slice(bool whole) {
    // Teams by number: the mask's bits, lowest first, each team's three words.
    uint32_t mask = 0;
    // Numbers from 32 up don't fit the mask and are left out; shifting by them would be undefined.
    for (const auto& [token, number] : m_teams)
        if (number < 32)
            mask |= 1u << number;
    std::vector<uint32_t> words;
    // The words carry no team number, so their order has to match the mask: teams 1 and 3 give a
    // mask of 10 and six words, team 1 first.
    for (uint32_t team = 0; team < 32; ++team)
        if (mask & (1u << team))
            for (uint32_t w : ScoreWords(team))
                words.push_back(w);
    // With no team to show, nothing is sent and the index doesn't move.
    if (words.empty())
        return {};
    auto bytes = std::make_shared<const std::vector<uint8_t>>(
        reinterpret_cast<const uint8_t*>(words.data()),
        reinterpret_cast<const uint8_t*>(words.data()) + 4 * words.size());
    std::vector<WorldMsg> out;
    // The words go first, for the message after them to use.
    out.push_back(WorldMsg{{MSG_SCORE_WORDS, words.size(), uintptr_t(bytes->data())}, {}, {bytes}});
    if (whole)
        out.push_back(M({MSG_SCORE_SET, 1, mask}));
    else
        out.push_back(M({MSG_SCORE_SLICE, m_slices, mask}));
    m_slices = whole ? 1 : m_slices + 1;
    return out;
}

}  // namespace Testing
