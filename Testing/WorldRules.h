// The rules of the world a loopback game server plays: the agents of one game map with their
// health, energy, positions and teams; fights (melee swings and skills whose cost, cast time,
// recharge, damage and effects come from the skill table's rows); death and the return of a fallen
// player; the signet that captures a skill from a defeated boss's body; the mission's objectives, its
// completion with a reward and the way back; the teams' score series; and a resign.
//
// It learns the scene from the messages the server sends (Observe: the agents it adds, their
// maxima, the controlled character, the skill bars, the objectives), answers what the player does
// (Answer: attacks, skill uses, moves, cancels) and plays out what falls due as the server's clock
// runs (Advance). Each result is a list of messages in the values form, in the order the client
// expects them; the model keeps the strings they point at.
//
// The rules are a test server's, not a game's balance: one weapon swing of a character deals
// 5 + its level, a swing every 1.5 s for the player and 2 s for others; skills deal their first
// number at the caster's rank in the skill's attribute; a foe fights back when it is attacked or hit.
#pragma once

#include "Testing/MsgPeer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Testing {

// One message in the values form (id first) and the strings its pointers name.
struct WorldMsg {
    std::vector<uintptr_t> values;
    std::vector<std::shared_ptr<const std::u16string>> texts;
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> bytes;
};

class WorldRules {
public:
    // What the host tells the rules about the mission beyond what its messages say: which agents
    // each objective asks to defeat, the objective that the way back completes, where a fallen
    // player returns (the start when not given), and the map the party goes back to.
    struct Mission {
        std::map<uint32_t, std::vector<uint32_t>> defeat;  // objective id -> agents
        uint32_t returnObjective = 0;
        uint32_t returnMap = 0;
        // The server's address record that the travel order back names.
        std::vector<uint8_t> address;
        // The experience the completion gives.
        uint32_t rewardExperience = 1000;
        // The skill that captures a skill from a boss's body (0: none here), and the bosses whose
        // bodies it may take from, with the skills each offers.
        uint32_t captureSignet = 0;
        std::map<uint32_t, std::vector<uint32_t>> bosses;
    };

    // Rule constants a test reads its expectations against.
    static constexpr float MELEE_RANGE = 120.0f;  // centre to centre
    static constexpr float CAST_RANGE = 1000.0f;
    static constexpr uint32_t PLAYER_SWING_MS = 1500;
    static constexpr uint32_t OTHER_SWING_MS = 2000;
    static constexpr uint32_t RETURN_AFTER_MS = 8000;  // a fallen player's return
    static constexpr uint32_t SLICE_MS = 2000;         // one score slice
    static constexpr uint32_t WAY_BACK_MS = 5000;      // completion or defeat to the travel back
    static constexpr int32_t DEATH_MORALE = 15;        // morale a death costs
    static constexpr int32_t LOWEST_MORALE = 40;
    static constexpr float ENERGY_PER_SECOND = 1.0f / 3.0f;

    WorldRules();
    explicit WorldRules(const Mission& mission);

    // A message the server sends (the script's or the rules' own): the scene as it is told.
    void Observe(const std::vector<uintptr_t>& values);
    // The answer to a message the client sends; nothing for what the rules do not handle.
    std::vector<WorldMsg> Answer(const MsgPeerMessage& message);
    // The server's clock runs ms milliseconds on; what falls due in that time, in time order.
    std::vector<WorldMsg> Advance(uint32_t ms);
    // The player's party gives up ("/resign"): it is defeated and goes back.
    std::vector<WorldMsg> Resign();

    // What a test or a log reads.
    struct Agent {
        uint32_t id = 0;
        uint32_t classValue = 0;
        uint32_t team = 0;
        uint32_t level = 0;
        uint32_t healthMax = 0;
        uint32_t energyMax = 0;
        float health = 1.0f;  // fractions of the maxima
        float energy = 1.0f;
        bool dead = false;
        int32_t morale = 100;
        // Where it stands, or walks from and to (server milliseconds).
        float x = 0, y = 0, toX = 0, toY = 0;
        uint32_t plane = 0;
        uint64_t from = 0, until = 0;
        float speed = 0;  // units per second
        uint32_t fightTarget = 0;
        uint64_t nextSwing = 0;  // 0 while not swinging
        bool swingAnnounced = false;
        uint32_t kills = 0;
        uint32_t damageDealt = 0;
    };
    const Agent* FindAgent(uint32_t id) const;
    uint32_t Controlled() const { return m_controlled; }
    bool InGameMap() const { return m_gameMap; }
    uint64_t Now() const { return m_now; }
    bool ObjectiveDone(uint32_t id) const;
    bool Completed() const { return m_completed; }
    // The position an agent stands at or has walked to at the rules' time.
    void Position(const Agent& agent, float* x, float* y) const;
    // Milliseconds of recharge a skill of an agent has left (0: ready).
    uint32_t RechargeLeft(uint32_t agent, uint32_t skill) const;

private:
    struct Objective {
        uint32_t id;
        bool done = false;
    };
    // What waits for a time: a walk's end, a swing, a skill landing, a recharge's or an effect's
    // end, a return, a score slice, the travel back.
    enum EventKind : uint32_t {
        EV_ARRIVE,
        EV_SWING,
        EV_LAND,
        EV_RECHARGED,
        EV_EFFECT_END,
        EV_RETURN,
        EV_SLICE,
        EV_WAY_BACK,
    };
    struct Event {
        EventKind kind;
        uint32_t agent = 0;
        uint32_t target = 0;
        uint32_t skill = 0;
        uint32_t copy = 0;
        uint32_t value = 0;
    };

    void Reset(uint32_t map, bool gameMap);
    Agent* Find(uint32_t id);
    void Schedule(uint64_t at, const Event& event);
    void Cancel(EventKind kind, uint32_t agent);
    std::vector<WorldMsg> Run(const Event& event);

    std::vector<WorldMsg> Attack(uint32_t attacker, uint32_t target);
    std::vector<WorldMsg> Swing(Agent& attacker);
    std::vector<WorldMsg> UseSkill(const MsgPeerMessage& message);
    std::vector<WorldMsg> Capture(Agent& caster, uint32_t skill, uint32_t copy, uint32_t body);
    std::vector<WorldMsg> Captured(uint32_t skill);
    std::vector<WorldMsg> Land(const Event& event);
    std::vector<WorldMsg> Damage(Agent& source, Agent& victim, uint32_t points, uint32_t skill);
    std::vector<WorldMsg> Die(Agent& victim, Agent* killer);
    std::vector<WorldMsg> FightBack(Agent& foe, uint32_t attacker);
    std::vector<WorldMsg> WalkTo(Agent& agent, uint32_t target, float range);
    std::vector<WorldMsg> Return(Agent& fallen);
    std::vector<WorldMsg> CheckObjectives();
    std::vector<WorldMsg> Slice(bool whole);
    std::vector<WorldMsg> WayBack();
    std::vector<WorldMsg> Refuse(uint32_t skill, uint32_t copy, const std::u16string& why);
    void StopFighting(Agent& agent);
    void MovedByPlayer(float x, float y, float toX, float toY, uint32_t plane);
    bool Hostile(const Agent& a, const Agent& b) const;
    uint32_t Rank(uint32_t agent, uint32_t attribute) const;
    uint32_t TeamNumber(uint32_t token) const;
    std::vector<uint32_t> ScoreWords(uint32_t team) const;

    Mission m_mission;
    uint64_t m_now = 0;
    uint32_t m_map = 0;
    bool m_gameMap = false;
    bool m_started = false;
    bool m_completed = false;
    bool m_defeated = false;
    uint32_t m_controlled = 0;
    uint32_t m_playerTeam = 0;
    std::map<uint32_t, Agent> m_agents;
    std::map<uint32_t, uint32_t> m_classFlags;  // monster class index -> flags
    std::map<uint32_t, uint32_t> m_classLevel;
    std::map<uint32_t, std::vector<uint32_t>> m_bars;              // agent -> its eight skills
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_ranks;     // (agent, attribute) -> rank
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> m_recharge;  // (agent, skill) -> ready at
    std::set<std::pair<uint32_t, uint32_t>> m_casting;             // (agent, skill) between use and landing
    std::map<uint32_t, uint32_t> m_teams;  // team token -> team number of the score series
    std::vector<Objective> m_objectives;
    // The body whose skills the capture window offers now (0: none), and the bodies taken from.
    uint32_t m_captureBody = 0;
    std::set<uint32_t> m_capturedBodies;
    uint32_t m_nextBuff = 1;
    uint32_t m_slices = 0;
    float m_startX = 0, m_startY = 0;
    uint32_t m_startPlane = 0;
    uint64_t m_sequence = 0;
    std::multimap<std::pair<uint64_t, uint64_t>, Event> m_events;  // (time, order) -> event
};

}  // namespace Testing
