// Combat music: the intensity weighed from the characters around the camera, the combat state
// machine on a hand-driven frame clock, and the music system's mode and value table read back.
#include "Game/AgentView/AvMusic.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Testing/SoundSystem.h"

namespace AvMusicTestLocal {

namespace {

using AvTest::CTestChar;
using namespace IAgentView;

// The sound system outlives the view world (its end wants the world's event context gone).
struct MusicSoundFirst {
    Testing::SoundSystem sound;
};

class AvMusic : protected MusicSoundFirst, public AvTest::AvCharWorld {
protected:
    void SetUp() override {
        AvCharWorld::SetUp();
        sound.Start();
        Map(9, 100, 1);
        AvSetCamera({0, 0, 0}, {0, 100, 0});
        AvMusicInit();
    }
    void TearDown() override {
        AvMusicShutdown();
        while (AvManagerAlertActive())
            AvManagerAlertRelease();
        AvCharWorld::TearDown();
    }
    CTestChar* Person(AgentId id, uint32_t allegiance, uint32_t level, uint32_t flags, float x) {
        CTestChar* view = Char(id, 0x20000000 | id, allegiance, 0, x, 0);
        view->SetPosition({x, 0, 0});
        view->m_dataVisible.level = uint8_t(level);
        view->m_charFlags |= flags;
        return view;
    }
    static std::vector<int32_t> Values() {
        return {SndGetMusicMode(), SndGetValue(AV_MUSIC_KEY_STRONG_FOE),
                SndGetValue(AV_MUSIC_KEY_HIGH_INTENSITY), SndGetValue(AV_MUSIC_KEY_COMBAT)};
    }
};

TEST_F(AvMusic, IntensityWeighsNearFoesAgainstThePartysLevels) {
    Person(2, 1, 10, CHAR_FLAG_PARTY, 10);
    Person(3, 1, 20, 0, 20);                // not of the party: not counted
    Person(4, 3, 5, CHAR_FLAG_GLOW, 1500);  // 5 x 4 / 3 = 6
    Person(5, 3, 9, 0, 1200);               // at 1200: in full
    Person(6, 3, 30, 0, 2400);              // at 2400: out of reach
    Person(7, 3, 7, 0, 1300);               // 7 / 3 = 2
    AvMusicUpdate(0.5f);
    EXPECT_EQ(0.0f, AvMusicGetIntensity());  // no sample before a second has passed
    AvMusicUpdate(0.5f);
    EXPECT_FLOAT_EQ(17.0f / 10.0f, AvMusicGetIntensity());
}

TEST_F(AvMusic, WithoutThePartyTheSideCountsOne) {
    Person(2, 1, 1, CHAR_FLAG_PARTY, 10);  // a side below 2 counts 1
    Person(4, 3, 3, 0, 100);
    AvMusicUpdate(1.0f);
    EXPECT_FLOAT_EQ(3.0f, AvMusicGetIntensity());
}

TEST_F(AvMusic, AnOutpostHasNoIntensity) {
    Map(9, 100, 0);
    Person(4, 3, 3, 0, 100);
    AvMusicUpdate(2.0f);
    EXPECT_EQ(0.0f, AvMusicGetIntensity());
}

TEST_F(AvMusic, CombatFollowsTheFightAndCalmsDown) {
    CTestChar* foe = Person(4, 3, 6, CHAR_FLAG_GLOW, 100);
    Person(2, 1, 12, CHAR_FLAG_PARTY, 10);
    AvManagerAlertAdd();
    // Strong foes and an alert alone start nothing while the combat timer stands at 30.
    AvMusicUpdate(1.0f);
    EXPECT_EQ(0u, AvMusicInCombat());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), Values());
    // A blow between the party and a foe starts the fight.
    AvMusicNoteCombat();
    AvMusicUpdate(1.0f);
    EXPECT_EQ(1u, AvMusicInCombat());
    EXPECT_EQ((std::vector<int32_t>{2, 0, 0, 1}), Values());
    // The foe falls: intensity 0 but less than 5 s since the last blow: still fighting.
    foe->m_charFlags |= CHAR_FLAG_DEAD;
    AvMusicUpdate(1.0f);
    EXPECT_EQ(0.0f, AvMusicGetIntensity());
    EXPECT_EQ(1u, AvMusicInCombat());
    AvMusicUpdate(1.0f);
    AvMusicUpdate(1.0f);
    EXPECT_EQ(1u, AvMusicInCombat());
    AvMusicUpdate(1.0f);  // 5 s since the blow
    EXPECT_EQ(0u, AvMusicInCombat());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), Values());
}

TEST_F(AvMusic, LeavingCombatReportsTheStrongFoeAndHighIntensity) {
    Person(4, 3, 6, CHAR_FLAG_GLOW, 100);  // intensity 24 / 1
    AvManagerAlertAdd();
    AvMusicNoteCombat();
    AvMusicUpdate(1.0f);
    ASSERT_EQ(1u, AvMusicInCombat());
    // Nothing alert for 30 s after the last blow ends it, in a frame that took a sample.
    AvManagerAlertRelease();
    for (int i = 0; i < 28; ++i)
        AvMusicUpdate(1.0f);
    EXPECT_EQ(1u, AvMusicInCombat());
    AvMusicUpdate(1.0f);
    EXPECT_EQ(0u, AvMusicInCombat());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 0}), Values());
}

TEST_F(AvMusic, TheCalmHandlerEndsCombatOnlyWhenIntensityIsLow) {
    CTestChar* foe = Person(4, 3, 1, 0, 100);  // intensity 1
    AvManagerAlertAdd();
    AvMusicNoteCombat();
    AvMusicUpdate(1.0f);
    ASSERT_EQ(1u, AvMusicInCombat());
    SndCallScriptHandler(AV_MUSIC_HANDLER_CALM);
    EXPECT_EQ(1u, AvMusicInCombat());
    foe->m_charFlags |= CHAR_FLAG_DEAD;
    AvMusicUpdate(1.0f);
    SndCallScriptHandler(AV_MUSIC_HANDLER_CALM);
    EXPECT_EQ(0u, AvMusicInCombat());
    EXPECT_EQ(0, SndGetMusicMode());
}

TEST_F(AvMusic, CuesSetTheirModeAndKey) {
    AvMusicPlayCue(0);
    EXPECT_EQ(4, SndGetMusicMode());
    EXPECT_EQ(int32_t(0x3060A72D), SndGetValue(SND_KEY_MUSIC_KEY));
    AvMusicPlayCue(22);
    EXPECT_EQ(0, SndGetMusicMode());
    EXPECT_EQ(int32_t(0x3000074B), SndGetValue(SND_KEY_MUSIC_KEY));
    AvMusicPlayCue(23);
    EXPECT_EQ(int32_t(0x3000074B), SndGetValue(SND_KEY_MUSIC_KEY));
}

}  // namespace

}  // namespace AvMusicTestLocal
