// The world's rules of the local server: what a fight, a skill, a death, a mission's completion
// and a resign send, in the order the character client and the agent view take them (an attack's
// swing, hit and end with the damage between them; a skill's energy, activation, effect hit,
// damage, release and recharge; a death after the blow that kills; a return that clears the dead
// bit before the health fills), checked on the skill table's own rows.
#include "Game/Const/Const.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/WorldRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Testing::WorldMsg;
using Testing::WorldRules;

constexpr uint32_t HERO = 10, PARTNER = 50, TOSK = 51, GUIDE = 34;
constexpr uint32_t HERO_TEAM = 0x6F726568, FOES = 0x73656F66;
constexpr uint32_t MISSION_MAP = 38, OUTPOST = 80;
constexpr uint32_t HERO_HEALTH = 480, HERO_ENERGY = 25, HERO_LEVEL = 20, FOE_LEVEL = 3;
constexpr uint32_t PARTNER_HEALTH = 160, TOSK_HEALTH = 480;

uintptr_t F(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float AsFloat(uintptr_t v) {
    const uint32_t bits = uint32_t(v);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A message as the client would read it: its id and words, floats where the row has them.
std::string Text(const WorldMsg& m) {
    std::string s;
    for (size_t i = 0; i < m.values.size(); ++i) {
        if (i)
            s += ' ';
        s += std::to_string(m.values[i]);
    }
    return s;
}

std::vector<uint32_t> Ids(const std::vector<WorldMsg>& out) {
    std::vector<uint32_t> ids;
    for (const WorldMsg& m : out)
        ids.push_back(uint32_t(m.values[0]));
    return ids;
}

// Without the score series' messages, which come every 2 s beside everything else.
std::vector<WorldMsg> WithoutScores(const std::vector<WorldMsg>& out) {
    std::vector<WorldMsg> kept;
    for (const WorldMsg& m : out)
        if (m.values[0] != 191 && m.values[0] != 194)
            kept.push_back(m);
    return kept;
}

std::string All(const std::vector<WorldMsg>& out) {
    std::string s;
    for (const WorldMsg& m : out)
        s += Text(m) + "\n";
    return s;
}

// The first message of an id (with its first words as given), or null.
const WorldMsg* Find(const std::vector<WorldMsg>& out, std::vector<uintptr_t> lead) {
    for (const WorldMsg& m : out)
        if (m.values.size() >= lead.size() && std::equal(lead.begin(), lead.end(), m.values.begin()))
            return &m;
    return nullptr;
}

size_t IndexOf(const std::vector<WorldMsg>& out, std::vector<uintptr_t> lead) {
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i].values.size() >= lead.size() &&
            std::equal(lead.begin(), lead.end(), out[i].values.begin()))
            return i;
    return out.size();
}

Testing::MsgPeerMessage Msg(std::vector<uint32_t> words) {
    Testing::MsgPeerMessage m{words[0], {}};
    m.record.resize(words.size() * 4);
    std::memcpy(m.record.data(), words.data(), m.record.size());
    return m;
}

uint32_t Bits(float f) {
    return uint32_t(F(f));
}

// The mission map as the default session sets it: Hero at (600, 500) with the first eight skills on
// his bar, the sparring partner far off at (1100, 700), Tosk beside Hero, the guide of Hero's team,
// the teams of both sides and the mission's two objectives.
class WorldRulesTest : public ::testing::Test {
protected:
    void SetUp() override { Enter(MISSION_MAP); }

    void Enter(uint32_t map, uint32_t gameMap = 1) {
        WorldRules::Mission mission;
        mission.defeat[1] = {PARTNER};
        mission.returnObjective = 2;
        mission.returnMap = OUTPOST;
        mission.address = std::vector<uint8_t>(24, 7);
        mission.captureSignet = m_signet;
        if (m_signet)
            mission.bosses[TOSK] = {21, 22};
        m_rules = WorldRules(mission);
        See({420, 9, map, gameMap});
        See({242, HERO_TEAM});
        See({86, 2, 1501, 1503, 0x64000000, 0x64000000, 0, 1, FOE_LEVEL, 0});
        AddAgent(HERO, 0x30000009, 600, 500, HERO_TEAM);
        See({34, HERO, 3});
        See({160, 36, HERO, 0, HERO_LEVEL});
        See({160, 42, HERO, 0, HERO_HEALTH});
        See({160, 41, HERO, 0, HERO_ENERGY});
        static const uint32_t bar[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        See({218, HERO, 8, uintptr_t(bar), 8, 0, 1});
        AddAgent(PARTNER, 0x20000002, 1100, 700, FOES);
        See({160, 42, PARTNER, 0, PARTNER_HEALTH});
        AddAgent(TOSK, 0x20000002, 520, 440, FOES);
        See({160, 42, TOSK, 0, TOSK_HEALTH});
        AddAgent(GUIDE, 0x20000001, 640, 500, HERO_TEAM);
        See({187, 1, 1, 0});
        See({187, 2, 1, 0});
        See({429, 1, HERO_TEAM, 0, 1, 1, 0});
        See({429, 2, FOES, 0, 2, 2, 0});
        // The first beat starts the energy's regeneration and the score series.
        m_first = m_rules.Advance(100);
    }
    void See(std::vector<uintptr_t> values) { m_rules.Observe(values); }
    void AddAgent(uint32_t id, uint32_t classValue, float x, float y, uint32_t team) {
        See({32, id, classValue, 1, 0, F(x), F(y), 0, F(1), F(0), 1, F(200), F(1), F(10), team});
    }
    // What the rules send (they know what they sent: the server observes only others' messages).
    std::vector<WorldMsg> Answer(std::vector<uint32_t> words) { return m_rules.Answer(Msg(words)); }
    std::vector<WorldMsg> Advance(uint32_t ms) { return m_rules.Advance(ms); }
    // Advances in server beats of 100 ms until the rules send a message leading with lead, for at
    // most ms; everything sent meanwhile is kept.
    bool RunUntil(std::vector<uintptr_t> lead, uint32_t ms, std::vector<WorldMsg>* seen) {
        for (uint32_t t = 0; t < ms; t += 100) {
            for (WorldMsg& m : Advance(100))
                seen->push_back(std::move(m));
            if (Find(*seen, lead))
                return true;
        }
        return false;
    }
    float Health(uint32_t agent) const { return m_rules.FindAgent(agent)->health; }

    WorldRules m_rules;
    std::vector<WorldMsg> m_first;
    uint32_t m_signet = 0;  // the bar's skill that captures, with Tosk the boss
};

// An attack on a foe in reach: the attack speed once, then the swing at the target, its hit, the
// damage (its skill first, none for a blow, then a fraction of the victim's maximum from its source) and the
// swing's end; the next swing an interval later.
TEST_F(WorldRulesTest, AnAttackInReachSwingsHitsAndEndsInTheClientsOrder) {
    const std::vector<WorldMsg> out = Answer({38, TOSK, 0});
    ASSERT_EQ((std::vector<uint32_t>{53, 160, 160, 160, 163, 160}), Ids(out)) << All(out);
    EXPECT_EQ((std::vector<uintptr_t>{53, HERO, F(1.5f), F(1.0f)}), out[0].values);
    EXPECT_EQ((std::vector<uintptr_t>{160, 4, HERO, TOSK, 0}), out[1].values);
    EXPECT_EQ((std::vector<uintptr_t>{160, 1, HERO, 0, 0}), out[2].values);
    const float blow = float(5 + HERO_LEVEL) / float(TOSK_HEALTH);
    EXPECT_EQ((std::vector<uintptr_t>{160, 10, TOSK, 0, 0}), out[3].values);
    EXPECT_EQ((std::vector<uintptr_t>{163, 16, TOSK, HERO, F(-blow)}), out[4].values);
    EXPECT_EQ((std::vector<uintptr_t>{160, 2, HERO, 0, 0}), out[5].values);
    EXPECT_FLOAT_EQ(1.0f - blow, Health(TOSK));
    // A second press on the same foe changes nothing.
    EXPECT_TRUE(Answer({38, TOSK, 0}).empty());
    // The next swing comes 1.5 s later, without the attack speed again.
    std::vector<WorldMsg> seen;
    ASSERT_TRUE(RunUntil({160, 4, HERO, TOSK}, 1500, &seen)) << All(seen);
    EXPECT_EQ(nullptr, Find(seen, {53, HERO}));
}

// A foe out of reach: the server takes the player's character over where it stands (44), sets its
// move (43) and walks it toward the foe (42 naming the foe); on arrival the swing starts.
TEST_F(WorldRulesTest, AnAttackOutOfReachWalksTheCharacterToTheFoeFirst) {
    const std::vector<WorldMsg> out = Answer({38, PARTNER, 0});
    ASSERT_EQ((std::vector<uint32_t>{44, 43, 42}), Ids(out)) << All(out);
    EXPECT_EQ((std::vector<uintptr_t>{44, HERO, F(600), F(500), 0}), out[0].values);
    EXPECT_EQ(PARTNER, out[2].values[6]);
    // Stops within reach on the line between them.
    const float x = AsFloat(out[2].values[2]), y = AsFloat(out[2].values[3]);
    const float reach = std::hypot(1100 - x, 700 - y);
    EXPECT_LT(reach, WorldRules::MELEE_RANGE);
    EXPECT_NEAR(0.0f, (x - 1100) * (500 - 700) - (y - 700) * (600 - 1100), 1.0f) << "on the line";
    // 200 units a second over the way: no swing before arrival, one at it.
    const float way = std::hypot(1100.0f - 600, 700.0f - 500) - reach;
    const uint32_t walk = uint32_t(way / 200.0f * 1000.0f);
    std::vector<WorldMsg> seen;
    EXPECT_FALSE(RunUntil({160, 4, HERO, PARTNER}, walk - 200, &seen)) << All(seen);
    EXPECT_TRUE(RunUntil({160, 4, HERO, PARTNER}, 600, &seen)) << All(seen);
}

// The sparring partner beaten: the killing swing's end, then the death; the first objective ticks
// and the count shows one to go; the mission completes (its notice with the experience, the
// experience gained, the map marked complete); five seconds on the way back ticks the second
// objective and orders the party's travel back to the outpost.
TEST_F(WorldRulesTest, TheObjectiveFoeBeatenCompletesTheMissionAndSendsThePartyBack) {
    std::vector<WorldMsg> seen = Answer({38, PARTNER, 0});
    ASSERT_TRUE(RunUntil({240, PARTNER, 0x10}, 60000, &seen)) << All(seen);
    const size_t death = IndexOf(seen, {240, PARTNER, 0x10});
    ASSERT_GT(death, 0u);
    // The swing that killed ends before the death shows.
    EXPECT_EQ((std::vector<uintptr_t>{160, 2, HERO, 0, 0}), seen[death - 1].values);
    EXPECT_TRUE(m_rules.FindAgent(PARTNER)->dead);
    // Hits of 25 against 160: the seventh kills.
    EXPECT_EQ(7u, std::count_if(seen.begin(), seen.end(), [](const WorldMsg& m) {
                  return m.values[0] == 163 && m.values[2] == PARTNER && m.values[3] == HERO;
              }));
    const std::vector<WorldMsg> tail = WithoutScores({seen.begin() + death, seen.end()});
    EXPECT_EQ((std::vector<uint32_t>{240, 188, 252, 150, 238, 149}), Ids(tail)) << All(tail);
    EXPECT_EQ((std::vector<uintptr_t>{188, 1}), tail[1].values);
    EXPECT_EQ((std::vector<uintptr_t>{252, 1, 1}), tail[2].values);
    EXPECT_EQ((std::vector<uintptr_t>{150, 1, 1, 1000, 0, 0}), tail[3].values);
    EXPECT_EQ((std::vector<uintptr_t>{238, 0, 1000}), tail[4].values);
    EXPECT_EQ((std::vector<uintptr_t>{149, MISSION_MAP, 1}), tail[5].values);
    EXPECT_TRUE(m_rules.Completed());
    // No further swing, no answer to the player any more.
    seen.clear();
    EXPECT_TRUE(Answer({38, TOSK, 0}).empty());
    ASSERT_TRUE(RunUntil({421}, WorldRules::WAY_BACK_MS + 100, &seen)) << All(seen);
    EXPECT_EQ((std::vector<uint32_t>{188, 252, 421}), Ids(seen)) << All(seen);
    EXPECT_EQ((std::vector<uintptr_t>{188, 2}), seen[0].values);
    EXPECT_EQ((std::vector<uintptr_t>{252, 0, 2}), seen[1].values);
    const WorldMsg& travel = seen[2];
    ASSERT_EQ(7u, travel.values.size());
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const void*>(travel.values[1]),
                             std::vector<uint8_t>(24, 7).data(), 24));
    EXPECT_EQ(OUTPOST, travel.values[4]);
}

// A foe fights back once hit: its swings at the attacker come every 2 s and take 5 + its level of
// the attacker's health each; the attacker's own swings go on meanwhile.
TEST_F(WorldRulesTest, AFoeHitFightsBack) {
    std::vector<WorldMsg> seen = Answer({38, TOSK, 0});
    ASSERT_TRUE(RunUntil({160, 4, TOSK, HERO}, WorldRules::OTHER_SWING_MS, &seen)) << All(seen);
    const size_t swing = IndexOf(seen, {160, 4, TOSK, HERO});
    const float blow = float(5 + FOE_LEVEL) / float(HERO_HEALTH);
    EXPECT_EQ((std::vector<uintptr_t>{53, TOSK, F(2.0f), F(1.0f)}), seen[swing - 1].values);
    EXPECT_EQ((std::vector<uintptr_t>{160, 10, HERO, 0, 0}), seen[swing + 2].values);
    EXPECT_EQ((std::vector<uintptr_t>{163, 16, HERO, TOSK, F(-blow)}), seen[swing + 3].values);
    EXPECT_FLOAT_EQ(1.0f - blow, Health(HERO));
    // Moving away ends the player's attack: no swing of his follows, the foe's go on.
    Answer({71, Bits(600), Bits(500), 0});
    Answer({62, Bits(300), Bits(300), 0});
    seen.clear();
    ASSERT_TRUE(RunUntil({160, 4, TOSK, HERO}, 4000, &seen)) << All(seen);
    EXPECT_EQ(nullptr, Find(seen, {160, 4, HERO}));
}

// The player's character falls: its death, a morale penalty of 15; eight seconds on it returns at
// its entry point: placed there while dead, alive, then half its health and energy back, with its
// energy regenerating again.
TEST_F(WorldRulesTest, AFallenPlayerReturnsAtItsEntryWithAMoralePenalty) {
    See({160, 42, HERO, 0, 10});  // a weak character: two blows of Tosk's kill it
    std::vector<WorldMsg> seen = Answer({38, TOSK, 0});
    ASSERT_TRUE(RunUntil({240, HERO, 0x10}, 10000, &seen)) << All(seen);
    const size_t death = IndexOf(seen, {240, HERO, 0x10});
    EXPECT_EQ((std::vector<uintptr_t>{156, HERO, 85}), seen.at(death + 1).values);
    EXPECT_TRUE(m_rules.FindAgent(HERO)->dead);
    // Dead, it neither attacks nor casts; the foe stops.
    EXPECT_TRUE(Answer({38, TOSK, 0}).empty());
    const std::vector<WorldMsg> cast = Answer({70, 4, 0, TOSK, 0});
    EXPECT_EQ((std::vector<uint32_t>{227}), Ids(cast)) << All(cast);
    seen.clear();
    ASSERT_TRUE(RunUntil({240, HERO, 0}, WorldRules::RETURN_AFTER_MS + 200, &seen)) << All(seen);
    EXPECT_EQ(nullptr, Find(seen, {160, 4, TOSK}));
    seen = WithoutScores(seen);
    EXPECT_EQ((std::vector<uint32_t>{44, 240, 162, 162, 162}), Ids(seen)) << All(seen);
    EXPECT_EQ((std::vector<uintptr_t>{44, HERO, F(600), F(500), 0}), seen[0].values);
    EXPECT_EQ((std::vector<uintptr_t>{162, 34, HERO, F(0.5f)}), seen[2].values);
    EXPECT_EQ((std::vector<uintptr_t>{162, 33, HERO, F(0.5f)}), seen[3].values);
    EXPECT_EQ(43u, seen[4].values[1]);
    EXPECT_FALSE(m_rules.FindAgent(HERO)->dead);
    EXPECT_EQ(85, m_rules.FindAgent(HERO)->morale);
}

// Each of the bar's eight skills, by its own row: its energy leaves first (a fraction of the
// maximum), then its activation (its time, then the activation on the target) or, with no cast
// time, the instant skill; when the cast ends, the effect hit, the damage of its first number as
// the skill's (the skill first as the damage's value, then the damage from its caster), the pending use
// released and the recharge of its row; the recharge's end once it has run. A skill whose energy the
// character lacks is refused: released, with the reason in the error line.
TEST_F(WorldRulesTest, EverySkillOnTheBarCastsCostsHitsAndRechargesByItsRow) {
    for (uint32_t skill = 1; skill <= 8; ++skill) {
        SCOPED_TRACE("skill " + std::to_string(skill));
        Enter(MISSION_MAP);
        const ConstSkill& row = *ConstSkillGet(skill);
        const uint32_t cost = *ConstSkillGetEnergy(row.energyIndex);
        const std::vector<WorldMsg> out = Answer({70, skill, 0, TOSK, 0});
        if (cost > HERO_ENERGY) {
            EXPECT_EQ((std::vector<uint32_t>{227, 93, 94}), Ids(out)) << All(out);
            EXPECT_EQ((std::vector<uintptr_t>{227, HERO, skill, 0}), out[0].values);
            EXPECT_EQ((std::vector<uintptr_t>{94, 0, 7}), out[2].values);
            continue;
        }
        size_t at = 0;
        if (cost) {
            ASSERT_LT(at, out.size());
            EXPECT_EQ((std::vector<uintptr_t>{162, 52, HERO, F(-float(cost) / HERO_ENERGY)}),
                      out[at++].values);
        }
        ASSERT_EQ(at + (row.activation > 0 ? 2 : 1), out.size()) << All(out);
        if (row.activation > 0) {
            EXPECT_EQ((std::vector<uintptr_t>{162, 61, HERO, F(row.activation)}), out[at++].values);
            EXPECT_EQ((std::vector<uintptr_t>{160, 60, HERO, TOSK, skill}), out[at++].values);
        } else {
            EXPECT_EQ((std::vector<uintptr_t>{160, 50, HERO, TOSK, skill}), out[at++].values);
        }
        // Nothing lands before the cast's end.
        std::vector<WorldMsg> seen;
        const uint32_t castMs = uint32_t(row.activation * 1000.0f);
        if (castMs >= 200) {
            EXPECT_FALSE(RunUntil({227}, castMs - 100, &seen)) << All(seen);
        }
        ASSERT_TRUE(RunUntil({227}, 300, &seen)) << All(seen);
        const size_t hit = row.activation > 0 ? IndexOf(seen, {160, 58, HERO}) : 0;
        ASSERT_LT(hit, seen.size()) << All(seen);
        const uint32_t points = ConstSkillScale(0, row.param1[0], row.param1[1]);
        const size_t source = IndexOf(seen, {160, 10, TOSK, 0, skill});
        const size_t damage = IndexOf(seen, {163, 16, TOSK, HERO});
        const size_t release = IndexOf(seen, {227, HERO, skill, 0});
        if (points) {
            ASSERT_EQ(source + 1, damage) << All(seen);
            EXPECT_GE(source, hit);
            EXPECT_FLOAT_EQ(-float(points) / TOSK_HEALTH, AsFloat(seen[damage].values[4]));
            EXPECT_LT(damage, release);
        }
        if (row.recharge) {
            EXPECT_EQ((std::vector<uintptr_t>{229, HERO, skill, 0, row.recharge}),
                      seen.at(release + 1).values);
            // Used again while it recharges: refused.
            const std::vector<WorldMsg> again = Answer({70, skill, 0, TOSK, 0});
            EXPECT_EQ(227u, again.at(0).values[0]) << All(again);
            seen.clear();
            EXPECT_FALSE(RunUntil({230}, row.recharge * 1000 - 500, &seen));
            EXPECT_TRUE(RunUntil({230, HERO, skill, 0}, 1000, &seen)) << All(seen);
        }
    }
}

// A skill that is not on the bar is refused; one used with no foe as its target works on its user
// (no damage); one used on a foe beyond its range is refused.
TEST_F(WorldRulesTest, SkillsOffTheBarOrOutOfRangeAreRefusedAndWithoutAFoeWorkOnTheirUser) {
    const std::vector<WorldMsg> off = Answer({70, 9, 0, TOSK, 0});
    EXPECT_EQ((std::vector<uint32_t>{227, 93, 94}), Ids(off)) << All(off);
    AddAgent(60, 0x20000002, 4000, 4000, FOES);
    const std::vector<WorldMsg> far = Answer({70, 3, 0, 60, 0});
    EXPECT_EQ((std::vector<uint32_t>{227, 93, 94}), Ids(far)) << All(far);
    std::vector<WorldMsg> seen = Answer({70, 3, 0, GUIDE, 0});
    ASSERT_TRUE(RunUntil({227, HERO, 3}, 3000, &seen)) << All(seen);
    EXPECT_EQ(nullptr, Find(seen, {163}));
    // Its effect stays on its user for the seconds of its second number.
    const ConstSkill& row = *ConstSkillGet(3);
    EXPECT_NE(nullptr, Find(seen, {66, HERO, 3, 0})) << All(seen);
    const uint32_t seconds = ConstSkillScale(0, row.param2[0], row.param2[1]);
    ASSERT_GT(seconds, 0u);
    seen.clear();
    EXPECT_TRUE(RunUntil({68, HERO}, seconds * 1000 + 200, &seen));
}

// The score series: the first beat sets the whole history (one slice of both teams: score, kills,
// morale), then a slice every 2 s, numbered in order; a kill and a death show in them.
TEST_F(WorldRulesTest, TheScoreSeriesStartsWholeAndGrowsASliceEveryTwoSeconds) {
    // Hero's energy regeneration, a third of a point a second of his 25, then the series.
    ASSERT_EQ(3u, m_first.size()) << All(m_first);
    EXPECT_EQ((std::vector<uintptr_t>{162, 43, HERO, F(1.0f / 3.0f / HERO_ENERGY)}), m_first[0].values);
    EXPECT_EQ((std::vector<uintptr_t>{191, 6}),
              std::vector<uintptr_t>(m_first[1].values.begin(), m_first[1].values.begin() + 2));
    const auto* words = reinterpret_cast<const uint32_t*>(m_first[1].values[2]);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 100, 0, 0, 100}), std::vector<uint32_t>(words, words + 6));
    EXPECT_EQ((std::vector<uintptr_t>{193, 1, 6}), m_first[2].values);
    std::vector<WorldMsg> seen;
    ASSERT_TRUE(RunUntil({194, 1, 6}, WorldRules::SLICE_MS, &seen));
    seen.clear();
    ASSERT_TRUE(RunUntil({194, 2, 6}, WorldRules::SLICE_MS, &seen));
    // After the partner falls the party's slice counts a kill.
    seen = Answer({38, PARTNER, 0});
    ASSERT_TRUE(RunUntil({240, PARTNER, 0x10}, 60000, &seen));
    // The slice that comes with the partner's fall (the completion's).
    const size_t death = IndexOf(seen, {240, PARTNER, 0x10});
    const size_t slice = IndexOf({seen.begin() + death, seen.end()}, {194}) + death;
    ASSERT_LT(slice, seen.size());
    const WorldMsg& gathered = seen[slice - 1];
    const auto* last = reinterpret_cast<const uint32_t*>(gathered.values[2]);
    EXPECT_EQ(1u, last[1]) << "the party's kills";
    EXPECT_EQ(16u, last[0]) << "a tenth of the 160 damage dealt";
}

// "/resign": two notices, the party defeated, and the way back after five seconds without the
// return objective ticked; in an outpost only an error line.
TEST_F(WorldRulesTest, AResignDefeatsThePartyAndSendsItBack) {
    std::vector<WorldMsg> out = m_rules.Resign();
    EXPECT_EQ((std::vector<uint32_t>{93, 94, 93, 94}), Ids(out)) << All(out);
    EXPECT_EQ((std::vector<uintptr_t>{94, 0, 10}), out[1].values);
    EXPECT_TRUE(m_rules.Resign().empty());
    EXPECT_TRUE(Answer({38, TOSK, 0}).empty());
    std::vector<WorldMsg> seen;
    ASSERT_TRUE(RunUntil({421}, WorldRules::WAY_BACK_MS + 100, &seen)) << All(seen);
    EXPECT_EQ(nullptr, Find(seen, {188}));
    Enter(OUTPOST, 0);
    out = m_rules.Resign();
    EXPECT_EQ((std::vector<uint32_t>{93, 94}), Ids(out));
    EXPECT_EQ((std::vector<uintptr_t>{94, 0, 7}), out[1].values);
    // And in an outpost nothing fights.
    EXPECT_TRUE(Answer({38, TOSK, 0}).empty());
    EXPECT_TRUE(Answer({70, 3, 0, TOSK, 0}).empty());
}

// Requests that name nobody, a friend, or a record cut short change nothing.
TEST_F(WorldRulesTest, AttacksOnNoFoeAndShortRecordsChangeNothing) {
    for (const std::vector<uint32_t>& words : std::vector<std::vector<uint32_t>>{
             {38, 0, 0}, {38, 999, 0}, {38, GUIDE, 0}, {38, HERO, 0}, {38}, {70}, {39, 0}, {61}, {62}}) {
        SCOPED_TRACE(std::to_string(words[0]) + " with " + std::to_string(words.size()) + " words");
        const std::vector<WorldMsg> out = Answer(words);
        for (const WorldMsg& m : out)
            EXPECT_EQ(227u, m.values[0]) << All(out);  // only a refusal's release
    }
    EXPECT_FLOAT_EQ(1.0f, Health(GUIDE));
    EXPECT_FLOAT_EQ(1.0f, Health(HERO));
}

}  // namespace

// The signet of capture (the bar's eighth skill here) takes a skill from a defeated boss's body:
// on anything else, on the living boss or out of reach it is refused with its reason and releases
// the skill; on the body it opens the capture window with the boss's skills as the first list and
// the boss as the second, closed by 212, once a body. The skill chosen is granted with a line; a
// skill the capture did not offer, or a second answer, changes nothing.
TEST_F(WorldRulesTest, TheSignetOnADefeatedBossesBodyOffersItsSkillsOnce) {
    constexpr uint32_t SIGNET = 8;
    m_signet = SIGNET;
    Enter(MISSION_MAP);
    const auto refused = [&](uint32_t target, const char* why) {
        const std::vector<WorldMsg> out = Answer({70, SIGNET, 0, target, 0});
        EXPECT_EQ((std::vector<uintptr_t>{227, HERO, SIGNET, 0}), out.at(0).values) << why << "\n"
                                                                                    << All(out);
        EXPECT_EQ(nullptr, Find(out, {212})) << why;
    };
    refused(GUIDE, "a person who is no boss");
    refused(TOSK, "the boss alive");
    refused(0, "no target");
    std::vector<WorldMsg> seen = Answer({38, TOSK, 0});
    ASSERT_TRUE(RunUntil({240, TOSK, 0x10}, 120000, &seen)) << All(seen);

    const std::vector<WorldMsg> out = Answer({70, SIGNET, 0, TOSK, 0});
    ASSERT_EQ((std::vector<uint32_t>{160, 227, 132, 216, 212}), Ids(out)) << All(out);
    const auto words = [](const WorldMsg& m) {
        std::vector<uint32_t> w(m.values.at(1));
        std::memcpy(w.data(), reinterpret_cast<const void*>(m.values.at(2)), 4 * w.size());
        return w;
    };
    EXPECT_EQ((std::vector<uint32_t>{21, 22}), words(out[2])) << "the boss's skills first";
    EXPECT_EQ((std::vector<uint32_t>{TOSK}), words(out[3])) << "then the boss";
    refused(TOSK, "a body taken from");

    EXPECT_TRUE(Answer({91, 5}).empty()) << "a skill the capture did not offer";
    EXPECT_EQ((std::vector<uint32_t>{93, 94}), Ids(Answer({91, 22}))) << "granted with a line";
    EXPECT_TRUE(Answer({91, 21}).empty()) << "one skill a capture";
}
