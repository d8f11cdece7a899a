// The skill and weapon bars as the game view makes them, in the local server's outpost over real
// sockets on 127.0.0.1: a skill dropped from one slot of the bar on another swaps the hot keys at
// the server, and a click on a weapon set's slot asks for the set, whose slot lights once the
// server has switched to it.
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmSkMonitor.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"
#include "Testing/GrRecorder.h"

#include <gtest/gtest.h>

namespace gmskbarlinktest {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::HERO;

constexpr uint32_t SKILL_BAR = 113;
constexpr uint32_t WEAPON_BAR = 126;

class SkillBarLinkTest : public COutpostLinkTest {
protected:
    void AddHostParts(Testing::MsgPeerScript& script) override { VhServerAddInventories(&script); }
    void CleanUp() override {
        COutpostLinkTest::CleanUp();
        for (const uint32_t code : {SKILL_BAR, WEAPON_BAR})
            GmViewSetHudProc(code, nullptr);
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
};

TEST_F(SkillBarLinkTest, TheBarsFramesSwapSkillsAndSwitchWeaponSetsAtTheServer) {
    ASSERT_TRUE(Until(
        [&] { return CharCliAgentGetControlled() == HERO && HotKey(1) == 2 && ItemCliHasInventory(); }));
    m_env.Run([] {
        GmViewSetHudProc(SKILL_BAR, GmSkBarProc);
        GmViewSetHudProc(WEAPON_BAR, GmWeaponBarProc);
        for (uint32_t set = 0; set < 2; ++set)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, true);
    });
    CreateView();
    HFrame skills = 0, weapons = 0;
    ASSERT_TRUE(Run(0, [&] {
        skills = FrameGetChild(m_view, SKILL_BAR);
        weapons = FrameGetChild(m_view, WEAPON_BAR);
        return skills && weapons && FrameGetChild(skills, 1) &&
               FrameGetChild(weapons, GmWeaponBarChildCode(1));
    }));

    // The first slot's skill dropped on the second: the server gets the swap.
    m_env.Run([&] {
        const MouseOpDragSkill op = {1, HERO, 0};
        int32_t effect = 0;
        FrameDragTargetMsg over = {0, 0, MOUSE_OP_DRAG_SKILL, &op, &effect, 0, 0};
        FrameSendInternal(Frame::FromId(FrameGetChild(skills, 1)), FRAME_MSG_DRAG_OVER, &over, nullptr);
        EXPECT_NE(0, effect) << "another slot of the same bar takes the skill";
        FrameSendInternal(Frame::FromId(FrameGetChild(skills, 1)), FRAME_MSG_DROP, &over, nullptr);
    });
    EXPECT_TRUE(Until([&] { return Logged("game: received 94") || Logged("game: received 95"); }));
    EXPECT_TRUE(Until([&] { return HotKey(0) == 2 && HotKey(1) == 1; }));

    // The second set's slot clicked: the server gets 50 {1} and switches; the slot lights.
    HFrame second = 0;
    m_env.Run([&] {
        second = FrameGetChild(weapons, GmWeaponBarChildCode(1));
        EXPECT_EQ(0u, Lit(second)) << "a resting set";
        FrameMouseMsg mouse{};
        mouse.primary = 1;
        FrameSendInternal(Frame::FromId(second), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    });
    GcTesting::Words request;
    ASSERT_TRUE(Await(50, &request));
    EXPECT_EQ((GcTesting::Words{50, 1}), request);
    ASSERT_TRUE(Run(0, [&] { return ItemCliGetCurrentSet() == 1 && Lit(second) == 255; }));
    m_env.Run([&] { EXPECT_EQ(0u, Lit(FrameGetChild(weapons, GmWeaponBarChildCode(0)))); });
}

}  // namespace gmskbarlinktest
