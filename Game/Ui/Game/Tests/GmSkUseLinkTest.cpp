// Using the skill of a hot key against the real character client and agent view: the server
// places a hostile and a friendly character and gives the hero a bar of test skills; the test
// picks the manual and auto targets and reads which target the skill-use request the server got
// carries, and whether the call flag travels with it.
#include "Game/AgentView/AvSelect.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/Game/Tests/GmWalkLink.h"

#include <map>

namespace GmWalkTesting {

namespace {

constexpr AgentId FOE = 20, FRIEND = 21;
// Test skills by target kind: none, a foe, a friend (the hero too), a foe or a friend (any).
constexpr uint32_t FIRST_SKILL = 21;
constexpr uint32_t TARGET_KINDS[] = {0, 5, 3, 1};

bool s_callDown = false;
bool s_autoHeld = false;

class GmSkUseLink : public CWalkLinkTest {
protected:
    void SetUp() override {
        // The selection runs, so that the targets the test picks are the agent view's.
        m_savedHooks = AvGetHooks();
        AvHooks hooks = m_savedHooks;
        AvSelectSetViewHooks(&hooks);
        AvSetHooks(&hooks);
        m_prefs.Start();
        for (uint32_t i = 0; i < std::size(TARGET_KINDS); ++i) {
            m_rows[i] = *ConstSkillGet(FIRST_SKILL + i);
            m_rows[i].type = 4;
            m_rows[i].flags = 0;
            m_rows[i].selector[1] = uint8_t(TARGET_KINDS[i]);
            ConstSkillSetRowForTest(FIRST_SKILL + i, &m_rows[i]);
        }
        CWalkLinkTest::SetUp();
        if (HasFatalFailure())
            return;
        Send({86, 2, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"\x0108")});
        // The foe stands on another team; the friend on the hero's.
        for (const auto& [id, team] : {std::pair{FOE, 0x1234u}, std::pair{FRIEND, 0u}}) {
            std::vector<uintptr_t> add;
            for (uint32_t word : Testing::AgentAddRecord(id, CHAR_CLASS_MONSTER_BASE | 2, VH_AGENTDEF_CHAR,
                                                         1100 + 20 * float(id), 1000, 200, team))
                add.push_back(word);
            m_session->SendValues(add.data(), uint32_t(add.size()));
        }
        const uint32_t skills[8] = {FIRST_SKILL, FIRST_SKILL + 1, FIRST_SKILL + 2, FIRST_SKILL + 3};
        const uint32_t copies[8] = {};
        Send({218, HERO, 8, uintptr_t(skills), 8, uintptr_t(copies), 1});
        ASSERT_TRUE(Sync());
        m_env.Run([&] {
            AvManagerAdd(new Testing::CProbeView(FOE, AV_VIEW_CHAR));
            AvManagerAdd(new Testing::CProbeView(FRIEND, AV_VIEW_CHAR));
            static const GmSkHooks kHooks = {[] { return s_callDown; }, [] { return s_autoHeld; }};
            GmSkSetHooks(&kHooks);
        });
        s_callDown = s_autoHeld = false;
    }
    void CleanUp() override {
        GmSkSetHooks(nullptr);
        CWalkLinkTest::CleanUp();
        for (uint32_t i = 0; i < std::size(TARGET_KINDS); ++i)
            ConstSkillSetRowForTest(FIRST_SKILL + i, nullptr);
        for (const uint32_t id : m_testRows)
            ConstSkillSetRowForTest(id, nullptr);
        ConstMissionSetRowForTest(100, nullptr);
        m_prefs.Stop();
        AvSetHooks(&m_savedHooks);
    }
    // The server moves the hero to a map of the given kind.
    void Map(uint32_t mapId) {
        Send({409, PLAYER, mapId, MISSION_MAP_GAME, 3, 2, 0});
        ASSERT_TRUE(Sync());
    }
    // The skill's row replaced by a test row of the given profession and flags.
    void Skill(uint32_t id, uint32_t profession, uint32_t flags, uint32_t twin = SKILL_COUNT) {
        ConstSkill& row = m_skillRows[id];
        row = *ConstSkillGet(id);
        row.type = 4;
        row.profession = uint8_t(profession);
        row.flags = flags;
        row.relatedSkill = twin;
        ConstSkillSetRowForTest(id, &row);
        m_testRows.push_back(id);
    }
    uint32_t CanUse(uint32_t id) {
        uint32_t can = 9;
        m_env.Run([&] { can = GmSkCanUseInMap(id); });
        return can;
    }
    // The skill-use requests (70) the server got since the last call.
    std::vector<Words> Uses() {
        EXPECT_TRUE(Sync());
        return GcTesting::TakeRequests(
            m_session, [](uint32_t id) { return id == 70; }, 255);
    }

    AvHooks m_savedHooks = {};
    PrefTesting::PrefScope m_prefs;
    ConstSkill m_rows[std::size(TARGET_KINDS)]{};
    std::map<uint32_t, ConstSkill> m_skillRows;
    std::vector<uint32_t> m_testRows;
};

TEST_F(GmSkUseLink, TheSkillGoesToTheFirstTargetItSuitsInTheStepsOrder) {
    struct Case {
        const char* name;
        uint32_t hotKey;
        AgentId manual;
        AgentId autoTarget;
        bool held;
        AgentId target;     // the target the request carries
        AgentId newTarget;  // the manual target afterwards
    };
    const Case cases[] = {
        {"NoTargetKindUsesNoTarget", 0, FOE, 0, false, 0, FOE},
        {"TheManualTargetFirst", 1, FOE, FRIEND, false, FOE, FOE},
        {"TheHeldAutoTargetFirst", 3, FRIEND, FOE, true, FOE, FRIEND},
        {"AnUnheldAutoTargetWaitsForTheManual", 3, FRIEND, FOE, false, FRIEND, FRIEND},
        {"TheHeroBeforeTheOtherCandidate", 2, FOE, FRIEND, false, HERO, FOE},
        {"TheOtherCandidateBecomesTheTarget", 1, FRIEND, FOE, false, FOE, FOE},
        {"TheHeldAutoTargetFailsAndTheManualServes", 1, FOE, FRIEND, true, FOE, FOE},
        {"NothingSuitsAndTheManualIsSentAnyway", 1, FRIEND, 0, false, FRIEND, FRIEND},
        {"NoTargetAtAll", 1, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_autoHeld = c.held;
        uint32_t result = 1;
        AgentId manual = 99;
        m_env.Run([&] {
            AvSelectSetTargets(c.manual, c.autoTarget);
            result = GmSkUseHotKey(HERO, c.hotKey);
            manual = AvGetManualTarget();
        });
        EXPECT_EQ(0u, result);
        EXPECT_EQ(c.newTarget, manual);
        EXPECT_EQ((std::vector<Words>{{70, FIRST_SKILL + c.hotKey, 0, c.target, 0}}), Uses());
    }
}

TEST_F(GmSkUseLink, TheCallKeyTravelsWithTheRequestAndAnEmptyHotKeySendsNothing) {
    s_callDown = true;
    uint32_t result = 1;
    m_env.Run([&] {
        AvSelectSetTargets(FOE, 0);
        result = GmSkUseHotKey(HERO, 1);
    });
    EXPECT_EQ(0u, result);
    EXPECT_EQ((std::vector<Words>{{70, FIRST_SKILL + 1, 0, FOE, 1}}), Uses());
    m_env.Run([&] { result = GmSkUseHotKey(HERO, 6); });
    EXPECT_EQ(0u, result);
    EXPECT_TRUE(Uses().empty());
}

// Barring by the map's row: flag 0x80000 or 0x2000000 in a map flagged 0x40000, and an elite
// skill in a map of type 1 whose word 13 is not 20.
TEST_F(GmSkUseLink, MapsBarFlaggedSkillsAndElitesByTheirRow) {
    ConstMission map = *ConstMissionGetClientData(100);
    ConstMissionSetRowForTest(100, &map);
    struct Case {
        uint32_t skillFlags;
        uint32_t mapFlags;
        uint32_t mapType;
        uint32_t word13;
        uint32_t can;
    };
    const Case cases[] = {
        {0x80000, 0x40000, 0, 10, 0},   {0x2000000, 0x40000, 0, 10, 0},
        {0x80000, 0x20000, 0, 10, 1},   {0, 0x40000, 0, 10, 1},
        {SKILLFLAG_ELITE, 0, 1, 15, 0}, {SKILLFLAG_ELITE, 0, 1, 20, 1},
        {SKILLFLAG_ELITE, 0, 2, 15, 1}, {0, 0, 1, 15, 1},
    };
    for (const Case& c : cases) {
        map.flags = c.mapFlags;
        map.type = c.mapType;
        map.infoNumber2 = c.word13;
        Skill(FIRST_SKILL, 3, c.skillFlags);
        EXPECT_EQ(c.can, CanUse(FIRST_SKILL)) << c.skillFlags << " " << c.mapFlags << " " << c.mapType;
    }
    EXPECT_EQ(1u, CanUse(0));
}

// A type-29 skill has no type label in maps whose first column is 5.
TEST_F(GmSkUseLink, TypeTwentyNineHasNoLabelInMapsOfTheFifthKind) {
    ConstMission map = *ConstMissionGetClientData(100);
    ConstMissionSetRowForTest(100, &map);
    Skill(FIRST_SKILL, 3, 0);
    m_skillRows[FIRST_SKILL].type = 29;
    for (const auto& [column, label] : {std::pair{5u, 1u}, std::pair{4u, 51773u}}) {
        map.value0 = column;
        TextId id = 0;
        m_env.Run([&] { id = GmSkGetTypeTextId(FIRST_SKILL, false); });
        EXPECT_EQ(label, id) << column;
    }
}

// In a sealed-deck map with a deck in force only the deck's skills (or their twins' where the
// skill names one) are allowed, and an elite only of the hero's own primary profession.
TEST_F(GmSkUseLink, SealedDeckMapsAllowOnlyTheDecksSkills) {
    constexpr uint32_t DECK = 4242, PROFESSION = 1, SEALED_MAP = 796;
    ASSERT_TRUE(ConstSealedDeckIsMap(SEALED_MAP));
    Send({183, HERO, PROFESSION, 0, 0});
    // A skill the deck holds for the profession and one neither it nor the common part holds.
    uint32_t in = 0, out = 0;
    for (uint32_t id = 3; id < SKILL_COUNT && (!in || !out); ++id) {
        const bool has = ConstSealedDeckCheck(id, DECK, PROFESSION, false);
        if (has && !in)
            in = id;
        if (!has && !out && !ConstSealedDeckCheck(id, DECK, 0, false))
            out = id;
    }
    ASSERT_TRUE(in && out);
    Map(SEALED_MAP);
    PrefSetValue(GM_SK_PREF_SEALED_DECK, DECK);
    Skill(in, PROFESSION, 0);
    Skill(out, PROFESSION, 0);
    Skill(2, PROFESSION, 0);  // a skill every deck holds
    EXPECT_EQ(1u, CanUse(in));
    EXPECT_EQ(0u, CanUse(out));
    EXPECT_EQ(1u, CanUse(2));
    // The twin stands in only with flag 0x400000.
    Skill(out, PROFESSION, 0x400000, in);
    EXPECT_EQ(1u, CanUse(out));
    Skill(out, PROFESSION, 0, in);
    EXPECT_EQ(0u, CanUse(out));
    // An elite of another profession is barred before the deck is asked.
    Skill(in, PROFESSION + 1, SKILLFLAG_ELITE);
    EXPECT_EQ(0u, CanUse(in));
    // No deck in force, or a map played without one: everything goes.
    PrefSetValue(GM_SK_PREF_SEALED_DECK, 0);
    EXPECT_EQ(1u, CanUse(out));
    PrefSetValue(GM_SK_PREF_SEALED_DECK, DECK);
    Map(100);
    EXPECT_EQ(1u, CanUse(out));
}

}  // namespace

}  // namespace GmWalkTesting
