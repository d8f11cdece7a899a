// The hero commander list over the real party and character clients fed their server messages.
#include "Game/Ui/Game/GmHeroCommander.h"

#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliTest.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t HC_PLAYER = 7;
constexpr uint32_t HC_OTHER = 8;
constexpr uint32_t HC_OWN_PARTY = 3;
constexpr AgentId HC_HERO_AGENT = 60;  // hero h is agent 60 + h

struct HcCharState : CharTest::CharWorld {
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using CharWorld::MissionMap;
};

class HeroCommanderTest : public Testing::CCliTest {
protected:
    HeroCommanderTest()
        : CCliTest(0x76, PartyCliSendRows, PartyCliRecvRows, [](const char**) { return true; }) {}
    void SetUp() override {
        m_prefs.Start();
        m_char.Start();
        HcCharState::MissionMap(HC_PLAYER, MISSION_MAP_GAME);
        GmContextCreate();
        sink.Listen(UI_MSG_AGENT_COMMANDER_OPEN);
        sink.Listen(UI_MSG_HERO_COMMANDER_NUMBER_CHANGED);
    }
    void TearDown() override {
        GmContextDestroy();
        PartyCliReset();
        m_char.Stop();
        m_prefs.Stop();
    }
    // The own party with the player and the heroes {owner, hero}, rebuilt whole as the server does.
    void Party(const std::vector<std::pair<uint32_t, uint32_t>>& heroes) {
        ASSERT_TRUE(Deliver({466, HC_OWN_PARTY}));
        ASSERT_TRUE(Deliver({459, HC_OWN_PARTY, HC_PLAYER, 0}));
        for (const auto& [owner, hero] : heroes)
            ASSERT_TRUE(Deliver({450, HC_OWN_PARTY, owner, HC_HERO_AGENT + hero, hero, 0}));
        ASSERT_TRUE(Deliver({467, HC_OWN_PARTY}));
        ASSERT_TRUE(Deliver({434, HC_OWN_PARTY, 1}));
        sink.Clear();
    }
    static void Active(uint32_t hero) {
        CharHeroData data{};
        data.hero = hero;
        data.level = 10;
        ASSERT_TRUE(CharCliHeroDataAdd(data, 0));
        ASSERT_TRUE(CharCliHeroActivate(hero, HC_HERO_AGENT + hero, 0, 0));
    }
    // {hero, slot, roster} by slot.
    static std::vector<std::vector<uint32_t>> Slots() {
        std::vector<std::vector<uint32_t>> all;
        uint32_t index = 0;
        while (const GmHeroCommander* c = GmHeroCommanderEnum(&index))
            all.push_back({c->heroId, c->slotIndex, c->rosterIndex});
        return all;
    }

    PrefTesting::PrefScope m_prefs;
    HcCharState m_char;
};

// A refresh takes the player's own heroes in party order, lowest free slot first, and opens the
// bars whose window preference is visible; another player's hero gets none.
TEST_F(HeroCommanderTest, RefreshTakesOwnHeroesAndOpensVisibleSlots) {
    PrefSetWindowVisible(GmHeroCommanderSlotPref(1), true);
    Party({{HC_PLAYER, 5}, {HC_OTHER, 9}, {HC_PLAYER, 2}});
    GmHeroCommanderRefresh();
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{5, 0, 0}, {2, 1, 1}}), Slots());
    EXPECT_EQ((std::vector<HeardWords>{{UI_MSG_AGENT_COMMANDER_OPEN, {}}}), HeardAll());
    EXPECT_EQ(2u, GmHeroCommanderGetBySlot(1)->heroId);
    EXPECT_EQ(nullptr, GmHeroCommanderGetBySlot(7));
    EXPECT_EQ(2u, GmContextGet()->heroCommanders[0].heroId) << "kept sorted by hero id";
}

// A hero that left frees its slot before the newcomers take slots.
TEST_F(HeroCommanderTest, ALeaverFreesItsSlotBeforeNewcomersTakeSlots) {
    Party({{HC_PLAYER, 1}, {HC_PLAYER, 2}});
    GmHeroCommanderRefresh();
    Party({{HC_PLAYER, 2}, {HC_PLAYER, 3}});
    GmHeroCommanderRefresh();
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{3, 0, 1}, {2, 1, 0}}), Slots());
}

// Removing B of A, B, C renumbers C to 1 with one message carrying C's agent.
TEST_F(HeroCommanderTest, RemovingTheMiddleHeroRenumbersTheLastOnce) {
    for (uint32_t hero : {1u, 2u, 3u})
        Active(hero);
    Party({{HC_PLAYER, 1}, {HC_PLAYER, 2}, {HC_PLAYER, 3}});
    GmHeroCommanderRefresh();
    HeardAll();
    GmHeroCommanderRemove(2);
    GmHeroCommanderRemove(2);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{1, 0, 0}, {3, 2, 1}}), Slots());
    const auto heard = sink.Heard();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(UI_MSG_HERO_COMMANDER_NUMBER_CHANGED, heard[0].id);
    EXPECT_EQ(uintptr_t(HC_HERO_AGENT + 3), heard[0].data);
}

// What the server's party state could do wrong is logged and skipped: an eighth own hero, a hero
// not among the player's, a full list, a hero without an agent to renumber.
TEST_F(HeroCommanderTest, ServerPartyStateNeverReachesAnAssertion) {
    std::vector<std::pair<uint32_t, uint32_t>> eight;
    for (uint32_t hero = 1; hero <= 8; ++hero)
        eight.push_back({HC_PLAYER, hero});
    Party(eight);
    GmHeroCommanderRefresh();
    EXPECT_EQ(7u, Slots().size());
    EXPECT_EQ(nullptr, GmHeroCommanderGet(8));
    EXPECT_EQ(nullptr, GmHeroCommanderAdd(20));
    EXPECT_EQ(nullptr, GmHeroCommanderFindOrAdd(21));
    const size_t before = log.Count(LOG_ERROR);
    GmHeroCommanderRemove(1);
    EXPECT_EQ(before + 6, log.Count(LOG_ERROR)) << "six heroes without agents, each logged";
    EXPECT_EQ(6u, Slots().size());
}

}  // namespace
