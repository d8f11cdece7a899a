// The agent name label: the professions line's table, a player's name without a view, freezing,
// levels and professions from the agent data, an item lying in the world, and the line layout.
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/Controls/Tests/GmFlatMapAgent.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/AvProbe.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Str(const char16_t* coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

TEST(GmTipProfessionTextTest, TextsByProfessionsAndLevel) {
    TArray<char16_t> b, a1, a2;
    TextEncodeIdToBuffer(&a1, ConstCharGetProfessionAbbrev(3));
    TextEncodeIdToBuffer(&a2, ConstCharGetProfessionAbbrev(5));
    struct Row {
        uint32_t p1, p2;
        int32_t level;
        std::u16string expected;
    };
    TArray<char16_t> e[6];
    const Row rows[] = {
        {0, 0, -1, Str(TextEncodeIdToBuffer(&e[0], 1))},
        {0, 0, 20, Str(TextEncodeToBuffer(&e[1], 705, TEXT_PARAM_NUM1, 20u, TEXT_PARAM_END))},
        {3, 0, -1, Str(TextEncodeToBuffer(&e[2], 825, TEXT_PARAM_CODED1, a1.Ptr(), TEXT_PARAM_END))},
        {3, 0, 20,
         Str(TextEncodeToBuffer(&e[3], 825, TEXT_PARAM_CODED1, a1.Ptr(), TEXT_PARAM_NUM1, 20u,
                                TEXT_PARAM_END))},
        {3, 5, -1,
         Str(TextEncodeToBuffer(&e[4], 826, TEXT_PARAM_CODED1, a1.Ptr(), TEXT_PARAM_CODED2, a2.Ptr(),
                                TEXT_PARAM_END))},
        {3, 5, 20,
         Str(TextEncodeToBuffer(&e[5], 826, TEXT_PARAM_CODED1, a1.Ptr(), TEXT_PARAM_CODED2, a2.Ptr(),
                                TEXT_PARAM_NUM1, 20u, TEXT_PARAM_END))},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, Str(GmTipProfessionText(&b, r.p1, r.p2, r.level))) << r.p1 << r.p2 << r.level;
    // A record's profession 11 says none, and so does any value past the professions.
    const Row none[] = {{11, 0, 20, rows[1].expected},
                        {3, 11, 20, rows[3].expected},
                        {12, 0xFFFFFFFFu, -1, rows[0].expected}};
    for (const Row& r : none)
        EXPECT_EQ(r.expected, Str(GmTipProfessionText(&b, r.p1, r.p2, r.level))) << r.p1 << r.p2 << r.level;
}

class GmNameLabelTest : public UiTesting::UiTest {
protected:
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        AvCharDataShutdown();
        CharCliContextReset();
        UiTest::TearDown();
    }
    HFrame Label(uint32_t styles) { return Control(GmAgentNameLabelProc, styles, {0, 0, 300, 20}); }
    static std::u16string Coded(HFrame line) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(line, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static std::u16string Professions(AgentId agent, int32_t level) {
        TArray<char16_t> b;
        return Str(GmTipProfessionText(&b, AvCharDataGetProfession(agent, 0),
                                       AvCharDataGetProfession(agent, 1), level));
    }
};

TEST_F(GmNameLabelTest, APlayersLabelShowsTheNameWithoutAView) {
    CharInfo info = {};
    ASSERT_TRUE(CharCliRecvPlayer(4, 12, info, u"Vexa"));
    const HFrame label = Label(0x300);
    SendValue(label, GM_NAME_LABEL_MSG_SET_PLAYER, 4);
    EXPECT_EQ(Str(CharCliPlayerGetName(4)), Coded(FrameGetChild(label, GM_NAME_LABEL_CHILD_NAME)));
    // Clearing empties both lines.
    SendValue(label, GM_NAME_LABEL_MSG_SET_PLAYER, 0);
    EXPECT_EQ(Str(TextEncodeId(1)), Coded(FrameGetChild(label, GM_NAME_LABEL_CHILD_NAME)));
    EXPECT_EQ(Str(TextEncodeId(1)), Coded(FrameGetChild(label, GM_NAME_LABEL_CHILD_PROFESSIONS)));
    // Professions only: no name line.
    const HFrame bare = Label(0x300 | GM_NAME_LABEL_STYLE_NO_NAME);
    EXPECT_FALSE(FrameGetChild(bare, GM_NAME_LABEL_CHILD_NAME));
    SendValue(bare, GM_NAME_LABEL_MSG_SET_PLAYER, 4);
}

TEST_F(GmNameLabelTest, LevelsAndProfessionsFollowTheAgentUnlessFrozen) {
    AvCharDataSetProfessions(12, 3, 5);
    AvCharDataSetLevel(12, 20);
    const HFrame label = Label(0x300 | GM_NAME_LABEL_STYLE_CHARACTER);
    SendValue(label, GM_NAME_LABEL_MSG_SET_AGENT, 12);
    const HFrame line = FrameGetChild(label, GM_NAME_LABEL_CHILD_PROFESSIONS);
    EXPECT_EQ(Professions(12, 20), Coded(line));
    const HFrame noLevel = Label(0x300 | GM_NAME_LABEL_STYLE_CHARACTER | GM_NAME_LABEL_STYLE_NO_LEVEL);
    SendValue(noLevel, GM_NAME_LABEL_MSG_SET_AGENT, 12);
    EXPECT_EQ(Professions(12, -1), Coded(FrameGetChild(noLevel, GM_NAME_LABEL_CHILD_PROFESSIONS)));

    SendValue(label, GM_NAME_LABEL_MSG_SET_LIVE, 0);
    AvCharDataSetLevel(12, 21);
    const uint32_t level[2] = {12, 21};
    FrameBroadcastMsg(UI_MSG_AGENT_LEVEL, level, nullptr);
    EXPECT_EQ(Professions(12, 20), Coded(line));
    EXPECT_EQ(Professions(12, -1), Coded(FrameGetChild(noLevel, GM_NAME_LABEL_CHILD_PROFESSIONS)));
    SendValue(label, GM_NAME_LABEL_MSG_SET_LIVE, 1);
    EXPECT_EQ(Professions(12, 21), Coded(line));
    // A subject that is not a character shows no professions.
    AvCharDataSetLevel(12, 22);
    const HFrame item = Label(0x300);
    SendValue(item, GM_NAME_LABEL_MSG_SET_AGENT, 12);
    EXPECT_EQ(Str(TextEncodeId(1)), Coded(FrameGetChild(item, GM_NAME_LABEL_CHILD_PROFESSIONS)));
    // Level only.
    const HFrame levelOnly = Label(0x300 | GM_NAME_LABEL_STYLE_CHARACTER | GM_NAME_LABEL_STYLE_LEVEL_ONLY);
    SendValue(levelOnly, GM_NAME_LABEL_MSG_SET_AGENT, 12);
    TArray<char16_t> b;
    EXPECT_EQ(Str(TextEncodeToBuffer(&b, 4, TEXT_PARAM_NUM1, 22u, TEXT_PARAM_END)),
              Coded(FrameGetChild(levelOnly, GM_NAME_LABEL_CHILD_PROFESSIONS)));
}

// A party member away from this map has professions but no level reported: the line shows the
// professions alone ("Kn", not "Kn255"), and a level-only line stays empty until the level comes.
// A player whose record came without a level (level 0) reads the same, not "Cl0".
TEST_F(GmNameLabelTest, AnAgentWhoseLevelIsUnknownShowsNoLevel) {
    for (const AgentId agent : {AgentId(13), AgentId(14)}) {
        SCOPED_TRACE(agent);
        AvCharDataSetProfessions(agent, 3, 0);
        if (agent == 14)
            AvCharDataSetLevel(agent, 0);
        else
            ASSERT_EQ(IAgentView::AV_CHAR_LEVEL_UNKNOWN, AvCharDataGetLevel(agent));
        const HFrame label = Label(0x300 | GM_NAME_LABEL_STYLE_CHARACTER);
        SendValue(label, GM_NAME_LABEL_MSG_SET_AGENT, agent);
        EXPECT_EQ(Professions(agent, -1), Coded(FrameGetChild(label, GM_NAME_LABEL_CHILD_PROFESSIONS)));
        const HFrame levelOnly =
            Label(0x300 | GM_NAME_LABEL_STYLE_CHARACTER | GM_NAME_LABEL_STYLE_LEVEL_ONLY);
        SendValue(levelOnly, GM_NAME_LABEL_MSG_SET_AGENT, agent);
        EXPECT_EQ(Str(TextEncodeId(1)), Coded(FrameGetChild(levelOnly, GM_NAME_LABEL_CHILD_PROFESSIONS)));
        TArray<char16_t> b;
        EXPECT_EQ(Str(GmAgentProfessionText(&b, agent, 1)), Professions(agent, -1));
        // Reported, it shows.
        AvCharDataSetLevel(agent, 5);
        const uint32_t level[2] = {agent, 5};
        FrameBroadcastMsg(UI_MSG_AGENT_LEVEL, level, nullptr);
        EXPECT_EQ(Professions(agent, 5), Coded(FrameGetChild(label, GM_NAME_LABEL_CHILD_PROFESSIONS)));
    }
}

// An item lying in the world: its view is an item's, the item behind it has its name from the item
// client, and a label of it shows that name without a professions line.
TEST_F(GmNameLabelTest, AnItemLyingInTheWorldShowsTheItemsNameAndNoProfessions) {
    constexpr AgentId ITEM_AGENT = 30;
    constexpr uint32_t ITEM = 40, PLAIN_DEF = 8;
    TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> rows;
    Testing::CCliMsgHarness items(0x76, rows.send, rows.sendCount, rows.recv, rows.recvCount);
    ItemCliSetConn(items.Conn());
    // Undone whatever the test reaches, before the harness goes.
    struct Undo {
        ~Undo() {
            GmNameLabelSetSource(nullptr);
            AvShutdown();
            AgentClear(1);
            if (MapIsCreated())
                MapClose();
            ItemCliReset();
            ItemCliSetConn(nullptr);
        }
    } undo;
    const std::u16string base = TextEncodeId(1000);
    ASSERT_TRUE(items.Deliver({324, 12, 0}));
    ASSERT_TRUE(items.Deliver({350, ITEM, 0x2F0001, 2, 0, 0, 0, 0, 0, 10}));
    ASSERT_TRUE(items.Deliver({352, ITEM, 5, 1, uintptr_t(base.c_str()), 0}));
    // The item's agent on the flat map, with a view of the item kind.
    GmCtlTesting::StandOnFlatMap(ITEM_AGENT, PLAIN_DEF, AV_VIEW_ITEM);
    ASSERT_FALSE(HasFatalFailure());
    // The probe stands in for the item view, so the item behind it comes from the test.
    static const GmNameLabelSource kSource = {
        [](AgentId agent) -> uint32_t { return agent == ITEM_AGENT ? ITEM : 0; }};
    GmNameLabelSetSource(&kSource);

    const HFrame label = Label(0x300);
    SendValue(label, GM_NAME_LABEL_MSG_SET_AGENT, ITEM_AGENT);
    const std::u16string name = Str(ItemCliGetName(ITEM, 255, 0));
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name, Coded(FrameGetChild(label, GM_NAME_LABEL_CHILD_NAME)));
    EXPECT_EQ(Str(TextEncodeId(1)), Coded(FrameGetChild(label, GM_NAME_LABEL_CHILD_PROFESSIONS)));
}

TEST_F(GmNameLabelTest, TheNameFollowsTheProfessionsAfterAGap) {
    const HFrame label = Label(0x300 | GM_NAME_LABEL_STYLE_FADED);
    EXPECT_FLOAT_EQ(0.5f, FrameGetOpacity(label));
    FrameTextDecoded p = {0, u"W/Mo20"}, n = {0, u"Hero"};
    Send(FrameGetChild(label, GM_NAME_LABEL_CHILD_PROFESSIONS), FRAME_MSG_TEXT_DECODED, &p);
    Send(FrameGetChild(label, GM_NAME_LABEL_CHILD_NAME), FRAME_MSG_TEXT_DECODED, &n);
    FrameLayoutRun();
    const Rect pr = FrameGetFrameRect(FrameGetChild(label, GM_NAME_LABEL_CHILD_PROFESSIONS));
    const Rect nr = FrameGetFrameRect(FrameGetChild(label, GM_NAME_LABEL_CHILD_NAME));
    EXPECT_FLOAT_EQ(0.0f, pr.x0);
    EXPECT_FLOAT_EQ(pr.x1 + 6, nr.x0);
    const Vec2 ps = FrameMeasure(FrameGetChild(label, GM_NAME_LABEL_CHILD_PROFESSIONS), {0, 0});
    const Vec2 ns = FrameMeasure(FrameGetChild(label, GM_NAME_LABEL_CHILD_NAME), {0, 0});
    const Vec2 all = FrameMeasure(label, {0, 0});
    EXPECT_FLOAT_EQ(ps.x + 6 + ns.x, all.x);
    EXPECT_FLOAT_EQ(std::max(ps.y, ns.y), all.y);
}

}  // namespace
