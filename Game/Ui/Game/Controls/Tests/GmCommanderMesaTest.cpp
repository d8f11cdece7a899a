// A hero's commander bar drawn on a GL ES device on llvmpipe: the target button and the skill bar
// make the top row, the doll and the AI-mode buttons lie below it; each AI-mode button shows its
// mode's cell of the button art, lit on the hero's mode, with button 2 rightmost; the target button
// shows the disabled cell over its whole 32 x 32; the server's new mode moves the lit cell on the
// next picture.
#include "Engine/Frame/FrameLayout.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmCommander.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmHeroCommander.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t CMD_MESA_PLAYER = 7;
constexpr uint32_t CMD_MESA_HERO = 4;
constexpr AgentId CMD_MESA_HERO_AGENT = 61;

// The agent views belong to the world's drawing: every agent is a live friendly character.
const GmAgentStatusSource CMD_MESA_SOURCE = {
    [](AgentId) { return uint32_t(AV_VIEW_CHAR); },
    [](AgentId) { return 1u; },
    [](AgentId) { return 0u; },
    [](AgentId) { return 0u; },
    [](AgentId, AvStatRecord* s) {
        *s = {1, 100, 0, 1, 0};
    },
    [](AgentId, AvStatRecord* s) {
        *s = {1, 30, 0, 1, 0};
    },
    [](AgentId) { return 0xFF2040C0u; },
    [] { return false; },
    [](AgentId) { return 1u; },
    [](AgentId) { return 0xFF2040C0u; },
    [](AgentId) { return 7u; },
};

uint32_t CmdMesaDollStub(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

// The buttons read the character client when they draw, inside the loop's property context: the
// probe learns that context so that the test keeps the client's state there.
PropContext* s_cmdMesaLoopProps;

uint32_t CmdMesaPropProbe(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT)
        s_cmdMesaLoopProps = PropContextGet();
    return FrameDefProc(hdr, data, out);
}

class GmCommanderMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void Begin() {
        ASSERT_NO_FATAL_FAILURE(Start(512, 256));
        Background(0xFF000000);
        s_cmdMesaLoopProps = nullptr;
        const HFrame probe = FrameCreate(0, 0, 2, CmdMesaPropProbe, nullptr, nullptr);
        FrameSetRect(probe, {0, 0}, {4, 4});
        DrawFrame();
        FrameDestroy(probe);
        ASSERT_TRUE(s_cmdMesaLoopProps);
        Props();
        m_started = true;
        const uint32_t mapInfo[] = {409, CMD_MESA_PLAYER, 100, MISSION_MAP_GAME, 3, 2, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(mapInfo, nullptr));
        GmContextCreate();
        GmAgentStatusSetSource(&CMD_MESA_SOURCE);
        GmAgentDollSetDollProc(CmdMesaDollStub);
        CharHeroData data{};
        data.hero = CMD_MESA_HERO;
        data.level = 10;
        ASSERT_TRUE(CharCliHeroDataAdd(data, 0));
        ASSERT_TRUE(CharCliHeroActivate(CMD_MESA_HERO, CMD_MESA_HERO_AGENT, 0, 1));
        GmHeroCommanderFindOrAdd(CMD_MESA_HERO)->rosterIndex = 0;
    }
    static void Props() { PropContextSet(s_cmdMesaLoopProps); }
    void Draw(int frames) {
        for (int i = 0; i < frames; ++i) {
            DrawFrame();
            Props();
        }
    }
    void TearDown() override {
        if (m_started) {
            Props();
            if (FrameIsValid(m_bar))
                FrameDestroy(m_bar);
            GmAgentDollSetDollProc(nullptr);
            GmAgentStatusSetSource(nullptr);
            GmContextDestroy();
            CharCliContextReset();
            MissionCliReset();
            PropContextSet(nullptr);
        }
        UiArtMesaTest::TearDown();
    }
    // A child's rectangle (the bar stands at the screen's origin), in frame units.
    Rect Place(uint32_t child) const {
        Vec2 pos{}, size{};
        FrameGetGeometry(FrameGetChild(m_bar, child), &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    // The 32 x 32 square centred in a button is one cell's colour throughout (its edge pixels
    // aside, which may blend with what lies beside).
    void ExpectSquare(uint32_t child, uint32_t colour) {
        SCOPED_TRACE(child);
        const Rect r = Place(child);
        const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        for (float d : {-14.0f, -7.0f, 0.0f, 7.0f, 14.0f}) {
            EXPECT_EQ(colour, AtPoint(cx + d, cy) | 0xFF000000u) << "across at " << d;
            EXPECT_EQ(colour, AtPoint(cx, cy + d) | 0xFF000000u) << "down at " << d;
        }
    }

    bool m_started = false;
    HFrame m_bar = 0;
};

TEST_F(GmCommanderMesaTest, TheButtonsShowTheirCellsAndTheLitModeFollowsTheHero) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    const float unit = FrameGetScreenRect().x / float(m_width);
    m_bar = FrameCreate(0, 0, 1, AgentCommanderProc, nullptr, nullptr);
    // Tall enough that the AI buttons are wider than their 32-unit picture.
    FrameSetRect(m_bar, {0, 0}, {480 * unit, 160 * unit});
    FrameSendMsg(m_bar, GM_COMMANDER_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(CMD_MESA_HERO_AGENT)),
                 nullptr);
    Draw(4);
    const float h = 160 * unit;
    const Rect target = Place(GM_COMMANDER_CHILD_TARGET), bar = Place(GM_COMMANDER_CHILD_SKILL_BAR),
               doll = Place(GM_COMMANDER_CHILD_DOLL);
    EXPECT_FLOAT_EQ(h, target.y1) << "the top row lies against the bar's top edge";
    EXPECT_FLOAT_EQ(h, bar.y1);
    EXPECT_LT(doll.y1, bar.y0) << "and the doll below it";
    const Rect b0 = Place(0), b1 = Place(1), b2 = Place(2);
    ASSERT_GE(b0.x1 - b0.x0, 32.0f);
    EXPECT_LT(b0.x0, b1.x0);
    EXPECT_LT(b1.x0, b2.x0);
    EXPECT_LT(b0.y1, bar.y0);
    // Mode 1 is the hero's: its cell is lit (2 · 1 + 1); the others show 2 · mode.
    ExpectSquare(0, UiArt::CellColor(GM_COMMANDER_ART_AI, 0));
    ExpectSquare(1, UiArt::CellColor(GM_COMMANDER_ART_AI, 3));
    ExpectSquare(2, UiArt::CellColor(GM_COMMANDER_ART_AI, 4));
    // No target, no lock, no bundle: the disabled cell, over the whole 32 x 32 button.
    EXPECT_NEAR(32.0f, target.x1 - target.x0, 0.01f);
    const uint32_t disabled = UiArt::CellColor(GM_COMMANDER_ART_TARGET, 2);
    ExpectSquare(GM_COMMANDER_CHILD_TARGET, disabled);
    EXPECT_EQ(disabled, AtPoint(target.x0 + 1.5f * unit, target.y1 - 1.5f * unit) | 0xFF000000u);
    EXPECT_EQ(disabled, AtPoint(target.x1 - 1.5f * unit, target.y0 + 1.5f * unit) | 0xFF000000u);

    ASSERT_TRUE(CharCliHeroSetAiMode(CMD_MESA_HERO_AGENT, 2));
    Draw(2);
    ExpectSquare(1, UiArt::CellColor(GM_COMMANDER_ART_AI, 2));
    ExpectSquare(2, UiArt::CellColor(GM_COMMANDER_ART_AI, 5));
}

}  // namespace
