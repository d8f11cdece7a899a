#include "tools/VhServerParty.h"

#include "Game/Net/Cli/GcInt.h"
#include "tools/VhServerData.h"
#include "tools/VhServerHeroGear.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using Values = std::vector<uintptr_t>;

constexpr uint32_t PLAYER = 9, PLAYER_AGENT = 10;
constexpr uint32_t NO_PROFESSION = 11, HERO_LEVEL = 20;
// The fields of the messages the party follows, in the values form (the id at 0).
constexpr size_t ADD_X = 5, ADD_Y = 6, ADD_FIELDS = 29;  // 32: agent add, its id and 28 fields
constexpr size_t POOL_PROFESSION = 3, POOL_LOOK_FLAGS = 9, POOL_LOOKS = 10, POOL_NAME = 20, POOL_FIELDS = 21;
constexpr size_t HERO_LOOKS = 5;
// 110 {agent, nine items}: the hands, then the equipment slots 2, 5, 3, 6, 4, 7 and 8; where each of
// the slots 2 to 6, whose pieces a hero's looks name, stands in it.
constexpr size_t WORN_AT[HERO_LOOKS] = {4, 6, 8, 5, 7};

// A pool hero's own inventory, in which he wears his equipment; a mercenary has none.
uintptr_t PoolInventory(uint32_t hero) {
    return hero <= VH_SERVER_POOL_HEROES ? VhServerHeroInventory(hero) : 0;
}

std::u16string Text(uintptr_t value) {
    const auto* text = reinterpret_cast<const char16_t*>(value);
    return text ? std::u16string(text) : std::u16string();
}

float Float(uintptr_t value) {
    return std::bit_cast<float>(uint32_t(value));
}
uintptr_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// A hero of the pool as the next map's pool line sends it.
struct PoolHero {
    uint32_t hero = 0;
    uint32_t profession = NO_PROFESSION;
    uint32_t lookFlags = 0;
    std::array<uint32_t, HERO_LOOKS> looks{};
    std::u16string name;
};

// A member of the player's party, with what the map it joined in said of its agent.
struct Member {
    uint32_t agent = 0;
    uint32_t hero = 0;  // 0: a henchman
    uint32_t value = 0;
    std::u16string partyName;  // a henchman's name in the party (447)
    uint32_t bytes[2] = {};
    Values add;                // its agent add (32)
    std::u16string agentName;  // its name (155), empty when the class names it
    bool henchman = false;     // the character client knows it as a henchman (113)
    Values professions;        // its figure's professions (166), empty when never sent
};

// What one game session has sent.
struct Session {
    std::map<uint32_t, Values> adds;  // 32 by agent
    std::map<uint32_t, std::u16string> names;
    std::set<uint32_t> henchmen;
    std::map<uint32_t, Values> professions;
    std::set<uint32_t> pool;                            // heroes of the pool sent (116)
    std::map<uint32_t, Values> teamAgents;              // 170 by agent
    std::set<uint32_t> active;                          // heroes activated (114)
    std::map<uint32_t, uint32_t> itemFiles;             // 350: item -> its file (a composite's catalogue id)
    std::map<uint32_t, Values> worn;                    // 110 by agent
    std::map<uint32_t, std::vector<uint32_t>> parties;  // players of each party built (466 to 467)
    uint32_t building = 0;
    std::set<uint32_t> invitations;  // parties that invited the player's party (453)
    uint32_t playerLook = 0;
    std::u16string playerName;
};

// One account's party and pool, from its login on.
struct Account {
    uint32_t party = 1;
    bool leader = true;
    std::vector<Member> members;  // heroes and henchmen in the order they joined
    std::map<uint32_t, PoolHero> mercenaries;
};

struct Party {
    std::mutex lock;
    std::map<const Testing::MsgPeerSession*, Session> sessions;
    std::map<const Testing::MsgPeerSession*, Account> accounts;  // by login session
    Testing::MsgPeerScript* script = nullptr;

    // The lock order is the peer's, then the party's: a message is sent and followed under the
    // party's lock with the peer's lock held on the peer's thread. Finding a game session's login
    // partner takes the peer's lock, so it is found first, with LoginOf, and the party's lock taken
    // after: the script's pump, which holds no peer lock, would otherwise take the two the other way.
    Testing::MsgPeerSession* LoginOf(Testing::MsgPeerSession& game) {
        return script->Partner(game, GC_PROTOCOL_LOGIN);
    }
    Member* Find(Account& account, uint32_t agent) {
        for (Member& m : account.members)
            if (m.agent == agent)
                return &m;
        return nullptr;
    }
    // The member as this session shows it, kept for the maps it goes to next.
    Member& Join(Account& account, const Session& session, uint32_t agent) {
        Member* member = Find(account, agent);
        if (!member)
            member = &account.members.emplace_back();
        member->agent = agent;
        if (auto it = session.adds.find(agent); it != session.adds.end())
            member->add = it->second;
        if (auto it = session.names.find(agent); it != session.names.end())
            member->agentName = it->second;
        if (auto it = session.professions.find(agent); it != session.professions.end())
            member->professions = it->second;
        member->henchman = member->henchman || session.henchmen.count(agent);
        return *member;
    }
    void Follow(Testing::MsgPeerSession& game, Testing::MsgPeerSession* login, const Values& v);
    std::vector<PoolHero> Pool(const Account& account) const;
};

std::vector<PoolHero> Party::Pool(const Account& account) const {
    std::vector<PoolHero> pool;
    for (uint32_t hero = 1; hero <= VH_SERVER_POOL_HEROES; ++hero)
        pool.push_back({hero, hero, 0, {}, u""});
    for (uint32_t hero = VH_SERVER_MERCENARY_FIRST; hero < VH_SERVER_MERCENARY_FIRST + VH_SERVER_MERCENARIES;
         ++hero) {
        auto it = account.mercenaries.find(hero);
        pool.push_back(it != account.mercenaries.end() ? it->second
                                                       : PoolHero{hero, NO_PROFESSION, 0, {}, u""});
    }
    return pool;
}

void Party::Follow(Testing::MsgPeerSession& game, Testing::MsgPeerSession* login, const Values& v) {
    Session& s = sessions[&game];
    const auto word = [&](size_t i) { return i < v.size() ? uint32_t(v[i]) : 0u; };
    switch (v[0]) {
        case 420:  // the session enters a map: nothing an earlier map sent stands in it
            s = Session{};
            break;
        case 32:
            if (v.size() >= ADD_FIELDS) {
                s.adds[word(1)] = v;
                // A member that joined before its figure was sent here takes the figure now.
                if (Member* member = Find(accounts[login], word(1)))
                    member->add = v;
            }
            break;
        case 33:  // the agent leaves the map
            s.adds.erase(word(1));
            break;
        case 155:
            s.names[word(1)] = Text(word(2) ? v[2] : 0);
            break;
        case 113:
            s.henchmen.insert(word(1));
            break;
        case 170:
            s.teamAgents[word(1)] = v;
            break;
        case 166:
            s.professions[word(1)] = v;
            break;
        case 116:
            s.pool.insert(word(1));
            break;
        case 114:
            s.active.insert(word(1));
            break;
        case 117:
            for (auto it = s.active.begin(); it != s.active.end();)
                it = *it == word(1) ? s.active.erase(it) : std::next(it);
            break;
        case 350:
            s.itemFiles[word(1)] = word(2);
            break;
        case 110:
            s.worn[word(1)] = v;
            break;
        case 89:
            if (word(1) == PLAYER) {
                s.playerLook = word(3);
                s.playerName = Text(v.size() > 7 ? v[7] : 0);
            }
            break;
        case 466:
            s.building = word(1);
            s.parties[word(1)].clear();
            break;
        case 459:
            s.parties[word(1)].push_back(word(2));
            break;
        case 453:
            s.invitations.insert(word(1));
            break;
        case 455:
        case 456:
            s.invitations.erase(word(1));
            break;
        case 434: {
            Account& a = accounts[login];
            a.party = word(1) ? word(1) : a.party;
            a.leader = word(2) != 0;
            break;
        }
        case 450: {  // {party, owner, agent, hero, value}
            Account& a = accounts[login];
            if (word(1) != a.party || word(2) != PLAYER)
                break;
            Member& m = Join(a, s, word(3));
            m.hero = word(4);
            m.value = word(5);
            break;
        }
        case 451: {
            Account& a = accounts[login];
            std::erase_if(a.members, [&](const Member& m) { return m.agent == word(3); });
            break;
        }
        case 447: {  // {party, agent, name, byte, byte}
            Account& a = accounts[login];
            if (word(1) != a.party)
                break;
            Member& m = Join(a, s, word(2));
            m.hero = 0;
            m.partyName = Text(v.size() > 3 ? v[3] : 0);
            m.bytes[0] = word(4);
            m.bytes[1] = word(5);
            break;
        }
        case 448: {
            Account& a = accounts[login];
            if (word(1) == a.party)
                std::erase_if(a.members, [&](const Member& m) { return !m.hero && m.agent == word(2); });
            break;
        }
        case 449: {
            Account& a = accounts[login];
            if (word(1) == a.party)
                std::erase_if(a.members, [](const Member& m) { return !m.hero; });
            break;
        }
        default:
            break;
    }
}

uint32_t Word(const std::vector<uint8_t>& record, size_t index) {
    uint32_t value = 0;
    if (record.size() >= index * 4 + 4)
        std::memcpy(&value, record.data() + index * 4, 4);
    return value;
}

// What the game sessions are sent, which the party follows.
void FollowGameMessages(Testing::MsgPeerScript* script, const std::shared_ptr<Party>& party) {
    VhServerOnSent(script, [party](Testing::MsgPeerSession& session, const std::vector<uintptr_t>& values) {
        if (session.Protocol() != GC_PROTOCOL_GAME || values.empty())
            return;
        Testing::MsgPeerSession* const login = party->LoginOf(session);
        std::lock_guard<std::mutex> guard(party->lock);
        party->Follow(session, login, values);
    });
}

// A login, and a character played, start the account's party afresh.
void StartAfreshOnLogin(Testing::MsgPeerScript* script, const std::shared_ptr<Party>& party) {
    for (const uint32_t id : {56u, 10u})
        VhServerOnMessage(script, GC_PROTOCOL_LOGIN, id,
                          [party](const VhServerReply& reply, const Testing::MsgPeerMessage&) {
                              std::lock_guard<std::mutex> guard(party->lock);
                              const Account fresh;
                              Account& account = party->accounts[&reply.Session()];
                              const std::map<uint32_t, PoolHero> mercenaries = account.mercenaries;
                              account = fresh;
                              account.mercenaries = mercenaries;
                          });
}

// The pool (116 {hero, level, profession, four values, disabled, look flags, five looks, five
// extras, name}) where the map's program sends it.
void ServePoolLines(Testing::MsgPeerScript* script, const std::shared_ptr<Party>& party) {
    script->SetHostLines("pool",
                         [party, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
                             std::vector<PoolHero> pool;
                             {
                                 Testing::MsgPeerSession* const login = party->LoginOf(session);
                                 std::lock_guard<std::mutex> guard(party->lock);
                                 pool = party->Pool(party->accounts[login]);
                             }
                             for (const PoolHero& h : pool) {
                                 Values line(POOL_FIELDS, 0);
                                 line[0] = 116;
                                 line[1] = h.hero;
                                 line[2] = HERO_LEVEL;
                                 line[POOL_PROFESSION] = h.profession;
                                 line[POOL_LOOK_FLAGS] = h.lookFlags;
                                 for (size_t i = 0; i < HERO_LOOKS; ++i)
                                     line[POOL_LOOKS + i] = h.looks[i];
                                 line[POOL_NAME] = uintptr_t(h.name.c_str());
                                 script->HostSend(session, line);
                             }
                         });
}

// A hero's health and energy tops at his level, full (160 {42 health, 41 energy, agent, 0, top}),
// as the outpost gives them when he joins: the party's rows and his commander bar show them.
void AppendHeroVitals(uint32_t agent, std::vector<Values>* lines) {
    constexpr uint32_t HEALTH_TOP = 480, ENERGY_TOP = 25;
    lines->push_back({160, 42, agent, 0, HEALTH_TOP});
    lines->push_back({160, 41, agent, 0, ENERGY_TOP});
}

// The members that joined in earlier maps, beside the player in a row, in the order they joined;
// one the map's program placed already stands where it stands.
void ServePartyLines(Testing::MsgPeerScript* script, const std::shared_ptr<Party>& party) {
    script->SetHostLines(
        "party", [party, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
            std::vector<Values> lines;
            std::vector<std::u16string> texts;  // what the lines' strings point at
            texts.reserve(64);
            {
                Testing::MsgPeerSession* const login = party->LoginOf(session);
                std::lock_guard<std::mutex> guard(party->lock);
                Account& account = party->accounts[login];
                Session& s = party->sessions[&session];
                float x = 600, y = 500;
                if (auto hero = s.adds.find(PLAYER_AGENT); hero != s.adds.end()) {
                    x = Float(hero->second[ADD_X]);
                    y = Float(hero->second[ADD_Y]);
                }
                uint32_t slot = 0;
                for (const Member& m : account.members) {
                    // A hero is active before its figure stands in the map, which then shows it at
                    // its level as the hero's data has it.
                    if (m.hero && !s.active.count(m.hero))
                        lines.push_back({114, m.hero, m.agent, PoolInventory(m.hero), 0});
                    if (!s.adds.count(m.agent) && m.add.size() >= ADD_FIELDS) {
                        // Behind Hero and to his left, in a row, out of the lane ahead of him.
                        Values add = m.add;
                        add[ADD_X] = Bits(x - VH_SERVER_FOLLOWER_SPACING * float(slot + 1));
                        add[ADD_Y] = Bits(y + VH_SERVER_FOLLOWER_SPACING * 1.2f);
                        lines.push_back(add);
                        ++slot;
                        if (!m.agentName.empty()) {
                            texts.push_back(m.agentName);
                            lines.push_back({155, m.agent, uintptr_t(texts.back().c_str())});
                        }
                        if (m.henchman)
                            lines.push_back({113, m.agent});
                        if (m.hero)
                            AppendHeroVitals(m.agent, &lines);
                    }
                    if (!m.professions.empty())
                        lines.push_back(m.professions);
                    if (m.hero) {
                        lines.push_back({450, account.party, PLAYER, m.agent, m.hero, m.value});
                    } else {
                        texts.push_back(m.partyName);
                        lines.push_back({447, account.party, m.agent, uintptr_t(texts.back().c_str()),
                                         m.bytes[0], m.bytes[1]});
                    }
                }
            }
            for (const Values& line : lines)
                script->HostSend(session, line);
        });
}

// The heroes' pets, where the map's program sends them after Hero's own (the hound, agent
// VH_SERVER_HOUND): each hero of the party has a hound of his own (agent VH_SERVER_HERO_PET_FIRST
// + hero), standing beside him in the hound's figure under a name of his own (155), his pet (178 {pet,
// owner, name, two values, AI mode}) and a team agent of Hero's team (170), as Hero's hound is.
void ServePetLines(Testing::MsgPeerScript* script, const std::shared_ptr<Party>& party) {
    script->SetHostLines(
        "pets", [party, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
            static const char16_t* const NAMES[] = {u"Fang", u"Bramble", u"Ash", u"Thorn",
                                                    u"Moss", u"Flint",   u"Pip"};
            std::vector<Values> lines;
            std::vector<std::u16string> coded;  // what the name lines point at
            coded.reserve(VH_SERVER_POOL_HEROES);
            {
                Testing::MsgPeerSession* const login = party->LoginOf(session);
                std::lock_guard<std::mutex> guard(party->lock);
                Account& account = party->accounts[login];
                Session& s = party->sessions[&session];
                const auto hound = s.adds.find(VH_SERVER_HOUND);
                if (hound == s.adds.end())
                    return;
                for (const Member& m : account.members) {
                    if (!m.hero || m.hero > VH_SERVER_POOL_HEROES)
                        continue;
                    const uint32_t pet = VH_SERVER_HERO_PET_FIRST + m.hero;
                    Values add = hound->second;
                    add[1] = pet;
                    if (auto at = s.adds.find(m.agent); at != s.adds.end()) {
                        add[ADD_X] = Bits(Float(at->second[ADD_X]) + VH_SERVER_FOLLOWER_SPACING / 2);
                        add[ADD_Y] = Bits(Float(at->second[ADD_Y]) + VH_SERVER_FOLLOWER_SPACING / 2);
                    }
                    lines.push_back(add);
                    coded.push_back(Testing::MsgPeerCodedLiteral(NAMES[m.hero - 1], 32));
                    lines.push_back({155, pet, uintptr_t(coded.back().c_str())});
                    lines.push_back({178, pet, m.agent, uintptr_t(NAMES[m.hero - 1]), 0, 0, 1});
                    if (auto team = s.teamAgents.find(VH_SERVER_HOUND); team != s.teamAgents.end())
                        lines.push_back({170, pet, team->second[2], team->second[3]});
                }
            }
            for (const Values& line : lines)
                script->HostSend(session, line);
        });
}

// An invitation accepted (156 {party}): the invitation is taken back (455), and the inviting
// party is built again with the player and the player's heroes and henchmen in it, led by its
// leader; it becomes the player's own party (434 {party, not leading}).
void AcceptInvitations(Testing::MsgPeerScript* script, const std::shared_ptr<Party>& party) {
    VhServerOnMessage(
        script, GC_PROTOCOL_GAME, 156,
        [party](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
            const uint32_t inviting = Word(message.record, 1);
            std::vector<Values> lines;
            std::vector<std::u16string> texts;
            texts.reserve(64);
            {
                Testing::MsgPeerSession* const login = party->LoginOf(reply.Session());
                std::lock_guard<std::mutex> guard(party->lock);
                Session& s = party->sessions[&reply.Session()];
                if (!s.invitations.count(inviting))
                    return;
                Account& account = party->accounts[login];
                lines.push_back({455, inviting});
                lines.push_back({466, inviting});
                std::vector<uint32_t> players = s.parties[inviting];
                players.erase(std::remove(players.begin(), players.end(), PLAYER), players.end());
                players.push_back(PLAYER);
                for (const uint32_t player : players)
                    lines.push_back({459, inviting, player, 1});
                for (const Member& m : account.members) {
                    if (m.hero) {
                        lines.push_back({450, inviting, PLAYER, m.agent, m.hero, m.value});
                    } else {
                        texts.push_back(m.partyName);
                        lines.push_back({447, inviting, m.agent, uintptr_t(texts.back().c_str()), m.bytes[0],
                                         m.bytes[1]});
                    }
                }
                lines.push_back({467, inviting});
                lines.push_back({434, inviting, 0});
            }
            for (const Values& line : lines)
                reply.Send(line);
        });
}

// The mercenary roster (86 {hero, chatter + 1}, or 0 to dismiss): the slot's hero takes the
// player's look and name, or is free again, for the maps the account goes to next.
void KeepMercenaries(Testing::MsgPeerScript* script, const std::shared_ptr<Party>& party) {
    VhServerOnMessage(
        script, GC_PROTOCOL_GAME, 86,
        [party](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
            const uint32_t hero = Word(message.record, 1), value = Word(message.record, 2);
            if (hero < VH_SERVER_MERCENARY_FIRST || hero >= VH_SERVER_MERCENARY_FIRST + VH_SERVER_MERCENARIES)
                return;
            Testing::MsgPeerSession* const login = party->LoginOf(reply.Session());
            std::lock_guard<std::mutex> guard(party->lock);
            Account& account = party->accounts[login];
            if (!value) {
                account.mercenaries.erase(hero);
                return;
            }
            const Session& s = party->sessions[&reply.Session()];
            PoolHero mercenary{hero, NO_PROFESSION, s.playerLook, {}, s.playerName};
            if (auto worn = s.worn.find(PLAYER_AGENT); worn != s.worn.end())
                for (size_t i = 0; i < HERO_LOOKS && WORN_AT[i] < worn->second.size(); ++i) {
                    auto file = s.itemFiles.find(uint32_t(worn->second[WORN_AT[i]]));
                    mercenary.looks[i] = file != s.itemFiles.end() ? file->second : 0;
                }
            account.mercenaries[hero] = mercenary;
        });
}

// A game session that closed is forgotten.
void ForgetClosedSessions(Testing::MsgPeerScript* script, const std::shared_ptr<Party>& party) {
    VhServerOnMessage(script, GC_PROTOCOL_GAME, 8,
                      [party](const VhServerReply& reply, const Testing::MsgPeerMessage&) {
                          std::lock_guard<std::mutex> guard(party->lock);
                          party->sessions.erase(&reply.Session());
                      });
}

}  // namespace

void VhServerAddParty(Testing::MsgPeerScript* script) {
    auto party = std::make_shared<Party>();
    party->script = script;
    FollowGameMessages(script, party);
    StartAfreshOnLogin(script, party);
    ServePoolLines(script, party);
    ServePartyLines(script, party);
    ServePetLines(script, party);
    AcceptInvitations(script, party);
    KeepMercenaries(script, party);
    ForgetClosedSessions(script, party);
}
