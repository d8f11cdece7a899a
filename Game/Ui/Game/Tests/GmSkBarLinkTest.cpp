// The skill and weapon bars as the game view makes them, in the local server's outpost over real
// sockets on 127.0.0.1: a skill dropped from one slot of the bar on another swaps the hot keys at
// the server, and a click on a weapon set's slot asks for the set, whose slot lights once the
// server has switched to it. After the party has entered the mission map (a game map) a click on a
// slot uses its skill: the warm-up shows, the slot's clock runs on the recharge and stays endless
// while the skill is disabled.
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmSkMonitor.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"
#include "Testing/FrameSpy.h"
#include "Testing/GrRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gmskbarlinktest {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::HERO;

constexpr uint32_t SKILL_BAR = 113;
constexpr uint32_t SKILL_MONITOR = 114;
constexpr uint32_t SKILL_WARMUP = 116;
constexpr uint32_t WEAPON_BAR = 126;
// The sparring partner who stands beside Hero.
constexpr AgentId PARTNER = 51;
// The warm-up bar's first entry: its code advances before each entry.
const uint32_t FIRST_WARMUP_ENTRY = GmSkMonitorNextCode(0x1000000, 0x1000000, CHILD_FAST_BOOST_TERM);

class SkillBarLinkTest : public COutpostLinkTest {
protected:
    void CleanUp() override {
        COutpostLinkTest::CleanUp();
        for (const uint32_t code : {SKILL_BAR, SKILL_MONITOR, SKILL_WARMUP, WEAPON_BAR})
            GmViewSetHudProc(code, nullptr);
    }
    // The game view with the bars, the skill monitor and the warm-up bar, two weapon sets shown;
    // false unless the view made them all.
    bool CreateViewWithBars() {
        m_env.Run([] {
            GmViewSetHudProc(SKILL_BAR, GmSkBarProc);
            GmViewSetHudProc(SKILL_MONITOR, GmSkMonitorProc);
            GmViewSetHudProc(SKILL_WARMUP, GmSkWarmupProc);
            GmViewSetHudProc(WEAPON_BAR, GmWeaponBarProc);
            for (uint32_t set = 0; set < 2; ++set)
                PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, true);
        });
        CreateView();
        return Run(0, [&] {
            m_skills = FrameGetChild(m_view, SKILL_BAR);
            m_weapons = FrameGetChild(m_view, WEAPON_BAR);
            return m_skills && m_weapons && FrameGetChild(m_view, SKILL_MONITOR) &&
                   FrameGetChild(m_view, SKILL_WARMUP) && FrameGetChild(m_skills, 1) &&
                   FrameGetChild(m_weapons, GmWeaponBarChildCode(1));
        });
    }
    // A click on the second weapon set's slot: the server gets 50 {1} and switches, the slot lights
    // and the first set's rests.
    void SwitchToTheSecondSet() {
        HFrame second = 0;
        m_env.Run([&] {
            second = FrameGetChild(m_weapons, GmWeaponBarChildCode(1));
            EXPECT_EQ(0u, Lit(second)) << "a resting set";
            FrameMouseMsg mouse{};
            mouse.primary = 1;
            FrameSendInternal(Frame::FromId(second), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        });
        GcTesting::Words request;
        ASSERT_TRUE(Await(50, &request));
        EXPECT_EQ((GcTesting::Words{50, 1}), request);
        ASSERT_TRUE(Run(0, [&] { return ItemCliGetCurrentSet() == 1 && Lit(second) == 255; }));
        m_env.Run([&] { EXPECT_EQ(0u, Lit(FrameGetChild(m_weapons, GmWeaponBarChildCode(0)))); });
    }
    // Hero's skill on a hot key (in the client's context).
    static uint32_t HotKey(uint32_t key) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetHotKey(HERO, key, &skill, &copy);
        return skill;
    }
    // The alpha of a weapon slot's picture: 255 lit (the active set), 0 resting; 999 without one.
    static uint32_t Lit(HFrame slot) {
        TArray<HGrModel> models;
        FrameContentCollect(slot, 4, &models);
        return models.Count() == 1 ? Testing::GrSubmodelColorForTest(models[0], 0) >> 24 : 999;
    }

    HFrame m_skills = 0;
    HFrame m_weapons = 0;
    // What the first slot tells its picture of the recharge ({remaining, total}; empty for none).
    // Both outlive the view, which goes in the clean-up.
    std::vector<std::vector<float>> m_clock;
    Testing::CFrameSpy m_spy;
};

TEST_F(SkillBarLinkTest, TheBarsFramesSwapSkillsAndSwitchWeaponSetsAtTheServer) {
    ASSERT_TRUE(Until(
        [&] { return CharCliAgentGetControlled() == HERO && HotKey(1) == 2 && ItemCliHasInventory(); }));
    ASSERT_TRUE(CreateViewWithBars());

    // The first slot's skill dropped on the second: the server gets the swap.
    m_env.Run([&] {
        const MouseOpDragSkill op = {1, HERO, 0};
        int32_t effect = 0;
        FrameDragTargetMsg over = {0, 0, MOUSE_OP_DRAG_SKILL, &op, &effect, 0, 0};
        FrameSendInternal(Frame::FromId(FrameGetChild(m_skills, 1)), FRAME_MSG_DRAG_OVER, &over, nullptr);
        EXPECT_NE(0, effect) << "another slot of the same bar takes the skill";
        FrameSendInternal(Frame::FromId(FrameGetChild(m_skills, 1)), FRAME_MSG_DROP, &over, nullptr);
    });
    EXPECT_TRUE(Until([&] { return Logged("game: received 94") || Logged("game: received 95"); }));
    EXPECT_TRUE(Until([&] { return HotKey(0) == 2 && HotKey(1) == 1; }));

    ASSERT_NO_FATAL_FAILURE(SwitchToTheSecondSet());
}

// The party enters the mission map from the outpost (165; the server orders the travel there, 421,
// and the client follows it to the mission's game session), and the game view made there uses
// skills through its bar: a click on
// the first slot with the sparring partner selected sends the use (70 {skill, copy, target, call};
// 39 for an attack skill), the server's activation shows as the warm-up bar's entry and the skill
// monitor's entry for Hero, its recharge (229) as the slot's clock, and a disable without end
// (231) as the endless clock. A weapon set changes here as in the outpost.
TEST_F(SkillBarLinkTest, InTheMissionMapASlotsClickUsesTheSkillAndShowsItsWarmupAndClock) {
    ASSERT_TRUE(Until([&] {
        return CharCliAgentGetControlled() == HERO && HotKey(0) == 1 && ItemCliHasInventory() &&
               PartyCliIsLeaderFlag() && AgentIsValid(PARTNER);
    }));
    m_env.Run([] {
        // The characters play their action queues (an activation among them) as the program's do.
        IAgentView::AvCharHooks hooks = IAgentView::AvCharGetHooks();
        AvCharActionSetHooks(&hooks);
        IAgentView::AvCharSetHooks(&hooks);
        PartyCliRequestMap(PARTY_MAP_NONE, 0, 0);
    });
    ASSERT_TRUE(Until([&] {
        return MissionCliGetMap() == MISSION_MAP_GAME && CharCliAgentGetControlled() == HERO &&
               AgentIsValid(PARTNER) && HotKey(0) == 1 && ItemCliHasInventory();
    }));
    // The mission's own session, the second the server keyed, hears the client from now on.
    m_session = m_peer.WaitSession(0);
    ASSERT_TRUE(m_session);
    EXPECT_TRUE(m_session->Keyed());
    {
        // The server's order chose the party's mission program.
        const std::string ordered =
            "game: keyed after game's travel 421: the program 'keyed when 3=$mission 2=0x4000'";
        std::lock_guard<std::mutex> guard(m_logLock);
        const auto line = std::find_if(m_log.begin(), m_log.end(),
                                       [&](const std::string& l) { return l.starts_with(ordered); });
        EXPECT_NE(m_log.end(), line);
    }
    ASSERT_TRUE(CreateViewWithBars());

    // The first slot whose skill's activation is long enough for the warm-up bar (Hero's bar holds
    // skills 1 to 8 in order), and its picture: what its owner tells it of the recharge.
    uint32_t slot = 0;
    while (slot < 7 && !(ConstSkillGet(slot + 1)->activation >= GM_SK_WARMUP_MIN_SECONDS))
        ++slot;
    const uint32_t skillId = slot + 1;
    ASSERT_GE(ConstSkillGet(skillId)->activation, GM_SK_WARMUP_MIN_SECONDS);
    HFrame image = 0;
    uint32_t used = 70;
    uint32_t expectedTarget = 0;
    m_env.Run([&] {
        image = FrameGetChild(FrameGetChild(m_skills, slot), SKILL_SLOT_CHILD_IMAGE);
        ASSERT_TRUE(image);
        FrameSubclass(image, Testing::CFrameSpy::Proc(0), 0);
        m_spy.Filter({GM_CTL_SK_IMAGE_MSG_RECHARGE});
        m_spy.On(
            image, GM_CTL_SK_IMAGE_MSG_RECHARGE, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
                const auto* values = static_cast<const float*>(data);
                m_clock.push_back(values ? std::vector<float>{values[0], values[1]} : std::vector<float>{});
                return false;
            });
        // The partner selected: the use names it when the skill may target a foe, else the skill
        // chooses by itself (its user, or no target).
        AvSetTarget(PARTNER);
        const ConstSkill* skill = ConstSkillGet(skillId);
        used = skill->type == 14 ? 39 : 70;
        const uint32_t kind = skill->selector[1];
        expectedTarget = !kind                                   ? 0
                         : CharCliSkillTargetTest(kind, PARTNER) ? PARTNER
                         : CharCliSkillTargetTest(kind, HERO)    ? HERO
                                                                 : PARTNER;
        FrameMouseMsg mouse{};
        mouse.primary = 1;
        FrameSendInternal(Frame::FromId(FrameGetChild(m_skills, slot)), FRAME_MSG_MOUSE_DOWN, &mouse,
                          nullptr);
        EXPECT_FALSE(FrameDragRunning()) << "in a game map the click uses, it does not pick up";
    });
    GcTesting::Words use;
    ASSERT_TRUE(Await(used, &use));
    EXPECT_EQ((GcTesting::Words{used, skillId, 0, expectedTarget, 0}), use)
        << "the slot's skill, copy 0, not called";

    // The server's activation, as long as the skill's row says: an entry in the warm-up bar and in
    // Hero's skill monitor, which fade out and go when it ends; then the recharge the row gives
    // starts the slot's clock.
    const ConstSkill* row = ConstSkillGet(skillId);
    const uint32_t activationMs = uint32_t(row->activation * 1000.0f);
    const auto activating = [&] {
        const HFrame warmup = FrameGetChild(m_view, SKILL_WARMUP);
        const HFrame monitor =
            FrameGetChild(FrameGetChild(m_view, SKILL_MONITOR), CHILD_MONITOR_FIRST + HERO);
        return FrameGetChild(warmup, FIRST_WARMUP_ENTRY) && monitor &&
               FrameGetChild(monitor, CHILD_WARMUP_FIRST);
    };
    ASSERT_TRUE(Run(0, activating)) << "warm-up entry and monitor entry";
    HFrame warmupEntry = 0;
    m_env.Run([&] {
        warmupEntry = FrameGetChild(FrameGetChild(m_view, SKILL_WARMUP), FIRST_WARMUP_ENTRY);
        const HFrame monitor =
            FrameGetChild(FrameGetChild(m_view, SKILL_MONITOR), CHILD_MONITOR_FIRST + HERO);
        for (const HFrame entry : {warmupEntry, FrameGetChild(monitor, CHILD_WARMUP_FIRST)}) {
            uint32_t skill = 0, ms = 0;
            FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
            FrameSendMsg(FrameGetChild(entry, GM_CTL_SK_PROGRESS_CHILD_BAR), 87, nullptr, &ms);
            EXPECT_EQ(skillId, skill);
            EXPECT_EQ(activationMs, ms) << "the server's activation time";
        }
    });
    EXPECT_TRUE(Run(0, [&] { return !FrameIsValid(warmupEntry); }));
    ASSERT_TRUE(Run(0, [&] { return FrameGetChild(image, GM_SK_CHILD_RECHARGE) && !m_clock.empty(); }))
        << "the recharge's clock";
    m_env.Run([&] {
        ASSERT_EQ(2u, m_clock.back().size());
        EXPECT_GT(m_clock.back()[0], 0.0f);
        EXPECT_LE(m_clock.back()[0], float(row->recharge));
        EXPECT_GE(m_clock.back()[1], m_clock.back()[0]);
        m_clock.clear();
    });

    // Disabled without end: the clock stays, endless.
    m_session->Send({231, HERO, skillId, 0});
    ASSERT_TRUE(Run(0, [&] { return !m_clock.empty(); }));
    m_env.Run([&] {
        ASSERT_EQ(2u, m_clock.back().size());
        EXPECT_TRUE(std::isinf(m_clock.back()[0]) && m_clock.back()[0] > 0);
        EXPECT_TRUE(std::isinf(m_clock.back()[1]) && m_clock.back()[1] > 0);
        EXPECT_TRUE(FrameGetChild(image, GM_SK_CHILD_RECHARGE));
        m_spy.ClearScripts();
    });

    ASSERT_NO_FATAL_FAILURE(SwitchToTheSecondSet());
}

}  // namespace gmskbarlinktest
