// The effect monitors, and the level bar beside them, against a game server on 127.0.0.1 over real
// sockets: the server's buff, upkeep and stat messages reach the icons through the real character
// client, and clicks on an upkeep icon reach the server as drop and call-out requests.
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmEffect.h"
#include "Game/Ui/Game/Controls/GmLevelProgress.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Testing/AgentScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace effectlinktest {

constexpr uint32_t PLAYER = 9;
constexpr AgentId ME = 10;
constexpr AgentId HERO = 114;
constexpr AgentId FOE = 77;

using Words = std::vector<uint32_t>;

bool s_linkCallKey;
GmAgentStatusSource s_linkSource;

// The first skill of the table with the type.
uint32_t SkillOfType(uint32_t type) {
    for (uint32_t skill = 1; skill < SKILL_COUNT; ++skill)
        if (skill != GM_EFFECT_MISSION_SKILL && ConstSkillGet(skill)->type == type)
            return skill;
    return 0;
}

class GmEffectLinkTest : public GcTesting::CGameLinkTest {
protected:
    // The icons load their art: the client's context is an interactive one.
    GmEffectLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        CharTesting::ServeCharacterGame(m_peer);
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            m_prefs.Start();
            // The windows hear of preference changes as in the program.
            m_broadcast.emplace();
            UiIconCreateSkillOverlays();
            s_linkCallKey = false;
            s_linkSource = GmAgentStatusGetSource();
            s_linkSource.callKeyDown = [] { return s_linkCallKey; };
            GmAgentStatusSetSource(&s_linkSource);
        });
    }
    void CleanUp() override {
        for (HFrame frame : frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        FrameRunQueuedDeletes();
        GmAgentStatusSetSource(nullptr);
        UiIconShutdown();
        m_broadcast.reset();
        m_prefs.Stop();
        AgentClear(1);
        CharCliContextReset();
    }
    void Character() {
        Send({409, PLAYER, 100, MISSION_MAP_GAME, 3, 2, 0});
        Send({31, 1000});
        Send({89, PLAYER, ME, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
        std::vector<uintptr_t> add;
        for (uint32_t word :
             Testing::AgentAddRecord(ME, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR, 600, 500, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
        Send({34, ME, 1});
        ASSERT_TRUE(Sync());
    }
    HFrame Make(FrameProc proc, uint32_t styles, Rect rect) {
        const HFrame frame = FrameCreate(0, styles, 40 + uint32_t(frames.size()), proc, nullptr, nullptr);
        FrameSetRect(frame, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        frames.push_back(frame);
        return frame;
    }
    HFrame Monitor(uint32_t styles, AgentId agent) {
        const HFrame monitor = Make(GmEffectProc, styles, {20, 20, 420, 72});
        FrameSendMsg(monitor, GM_EFFECT_MSG_AGENT, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
        return monitor;
    }
    static Words Icons(HFrame monitor) {
        FrameRunQueuedDeletes();
        Words codes;
        for (HFrame child = FrameGetRelative(monitor, 1, 0); child;
             child = FrameGetRelative(monitor, 5, child))
            codes.push_back(FrameGetChildCode(child));
        return codes;
    }
    static void Step(HFrame icon, float seconds) {
        FrameUpdateMsg update = {seconds, seconds};
        FrameSendInternal(Frame::FromId(icon), FRAME_MSG_UPDATE, &update, nullptr);
    }
    static void Click(HFrame icon, bool modifier) {
        FrameMouseMsg mouse = {};
        mouse.flags = modifier ? 1 : 0;
        FrameSendInternal(Frame::FromId(icon), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }

    PrefTesting::PrefScope m_prefs;
    std::optional<UiTesting::PrefBroadcastScope> m_broadcast;
    std::vector<HFrame> frames;
};

// Timed and caster buffs on the player and a hero share one buff id; the player's icons come in
// group order, the timed one blinks from 8 s and dims at its end, and leaves with its removal
// while the hero's keeps going. The player's upkeep icon turns clicks into drop and call-out
// requests, and the server's stats bring the level bar's button.
TEST_F(GmEffectLinkTest, EffectsFollowServerBuffs) {
    const uint32_t early = SkillOfType(8), late = SkillOfType(4), upkept = SkillOfType(5);
    ASSERT_TRUE(early && late && upkept);
    ASSERT_NO_FATAL_FAILURE(Character());
    HFrame effects = 0, heroEffects = 0, upkeep = 0, level = 0;
    m_env.Run([&] {
        effects = Monitor(0, ME);
        heroEffects = Monitor(0, HERO);
        upkeep = Monitor(GM_EFFECT_STYLE_UPKEEP, ME);
        level = Make(GmLevelProgressProc, 0, {20, 100, 320, 120});
    });
    Send({65, ME, FOE, late, 3, 5});
    Send({66, ME, early, 1, 6, 10});
    Send({66, HERO, late, 2, 6, 20});
    Send({63, FOE, ME, upkept, 4, 7});
    Send({63, ME, HERO, upkept, 4, 7});
    ASSERT_TRUE(Sync());
    const uint32_t earlyCode = CTL_EFFECT_SKILL_FIRST + early, lateCode = CTL_EFFECT_SKILL_FIRST + late;
    m_env.Run([&] {
        EXPECT_EQ((Words{earlyCode, lateCode}), Icons(effects));
        EXPECT_EQ((Words{lateCode}), Icons(heroEffects));
        EXPECT_EQ((Words{CTL_EFFECT_UPKEEP_FIRST + 7}), Icons(upkeep));
        GmEffectSkillIconState state = {};
        ASSERT_TRUE(GmEffectSkillIconGetState(FrameGetChild(effects, earlyCode), &state));
        EXPECT_NEAR(8.0f, state.blinkAt, 0.5f);
        EXPECT_TRUE(state.timing);
    });
    // The server lengthens the hero's effect: the player's icon of the same buff id stays as it is.
    Send({67, HERO, 2, 6, 40});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame icon = FrameGetChild(effects, earlyCode);
        GmEffectSkillIconState state = {};
        ASSERT_TRUE(GmEffectSkillIconGetState(icon, &state));
        EXPECT_NEAR(10.0f, state.end, 0.01f);
        ASSERT_TRUE(GmEffectSkillIconGetState(FrameGetChild(heroEffects, lateCode), &state));
        EXPECT_NEAR(40.0f, state.end, 0.01f);
        const HFrame image = FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_IMAGE);
        Step(icon, 8.1f - state.elapsed);
        EXPECT_FLOAT_EQ(0.25f, FrameGetOpacity(image)) << "blinking";
        Step(icon, 3.0f);
        ASSERT_TRUE(GmEffectSkillIconGetState(icon, &state));
        EXPECT_FALSE(state.timing);
        EXPECT_FLOAT_EQ(0.25f, FrameGetOpacity(image)) << "dimmed after the end";
    });
    Send({68, ME, 6});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_EQ((Words{lateCode}), Icons(effects));
        EXPECT_EQ((Words{lateCode}), Icons(heroEffects));
        const HFrame icon = FrameGetChild(upkeep, CTL_EFFECT_UPKEEP_FIRST + 7);
        Click(icon, true);
        s_linkCallKey = true;
        Click(icon, false);
    });
    EXPECT_EQ((Words{41, 7}), Got(41));
    EXPECT_EQ((Words{33, ME, 7}), Got(33));
    // The hero's upkeep of the same id ends first; the player's goes with its own.
    Send({64, HERO, 7});
    ASSERT_TRUE(Sync());
    m_env.Run([&] { EXPECT_EQ((Words{CTL_EFFECT_UPKEEP_FIRST + 7}), Icons(upkeep)); });
    Send({64, ME, 7});
    std::vector<uintptr_t> stats(1 + CHAR_STATS, 0);
    stats[0] = 233;
    stats[1 + 0] = 1200;
    stats[1 + 9] = 2;
    m_session->SendValues(stats.data(), uint32_t(stats.size()));
    Send({238, 0, 300});
    Send({238, 9, 1});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_TRUE(Icons(upkeep).empty());
        const HFrame button = FrameGetChild(level, GM_LEVEL_PROGRESS_CHILD_BUTTON);
        ASSERT_TRUE(button);
        EXPECT_TRUE(FrameIsShown(button));
    });
}

// The server's counters: a number on the player (147) brings the counter icon showing it, one on
// another agent leaves the player's monitor as it is, and 0 takes the icon away; the mission's
// pair (252: what remains, what is done) shows on the mission icon as the count done and a bar
// filled that far.
TEST_F(GmEffectLinkTest, CountersFollowTheServersValues) {
    ASSERT_NO_FATAL_FAILURE(Character());
    HFrame effects = 0;
    m_env.Run([&] { effects = Monitor(0, ME); });
    const auto shown = [](HFrame icon, uint32_t child) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(icon, child), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    };
    const auto number = [](uint32_t n) {
        TArray<char16_t> coded;
        return std::u16string(TextEncodeToBuffer(&coded, 4, TEXT_PARAM_NUM1, n, TEXT_PARAM_END));
    };
    Send({147, FOE, 4});
    ASSERT_TRUE(Sync());
    m_env.Run([&] { EXPECT_TRUE(Icons(effects).empty()); });
    // The mission's own effect on the player brings the mission icon.
    Send({66, ME, GM_EFFECT_MISSION_SKILL, 1, 8, 0});
    Send({147, ME, 3});
    Send({252, 2, 5});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const Words icons = Icons(effects);
        EXPECT_NE(icons.end(), std::find(icons.begin(), icons.end(), uint32_t(CTL_EFFECT_MISSION)));
        const HFrame counter = FrameGetChild(effects, CTL_EFFECT_COUNTER);
        ASSERT_TRUE(counter);
        EXPECT_EQ(number(3), shown(counter, GM_EFFECT_ICON_CHILD_TEXT));
        const HFrame mission = FrameGetChild(effects, CTL_EFFECT_MISSION);
        ASSERT_TRUE(mission);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(mission, GM_EFFECT_MISSION_CHILD_TEXT)));
        EXPECT_EQ(number(5), shown(mission, GM_EFFECT_MISSION_CHILD_TEXT));
        const HFrame bar = FrameGetChild(mission, GM_EFFECT_MISSION_CHILD_PROGRESS);
        EXPECT_TRUE(FrameIsShown(bar));
        uint32_t done = 0, total = 0;
        FrameSendMsg(bar, 86, nullptr, &done);
        FrameSendMsg(bar, 87, nullptr, &total);
        EXPECT_EQ((Words{5, 7}), (Words{done, total}));
    });
    // Another agent's number changes nothing of the player's; the player's own 0 ends the icon;
    // nothing left to do hides the mission's count.
    Send({147, FOE, 0});
    Send({252, 0, 7});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame counter = FrameGetChild(effects, CTL_EFFECT_COUNTER);
        ASSERT_TRUE(counter);
        EXPECT_EQ(number(3), shown(counter, GM_EFFECT_ICON_CHILD_TEXT));
        EXPECT_FALSE(FrameIsShown(
            FrameGetChild(FrameGetChild(effects, CTL_EFFECT_MISSION), GM_EFFECT_MISSION_CHILD_TEXT)));
    });
    Send({147, ME, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const Words icons = Icons(effects);
        EXPECT_EQ(icons.end(), std::find(icons.begin(), icons.end(), uint32_t(CTL_EFFECT_COUNTER)));
    });
}

}  // namespace effectlinktest
