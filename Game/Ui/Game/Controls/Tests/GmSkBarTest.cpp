// The skill bar and its slots over the real character client: the grid and the mode edge as
// tables, the image a slot feeds from the client's state, clicks and drops reaching the loopback
// peer as the server's messages, placing skills from a list under their copy limits, and the two
// refusals that keep server state and stray agents from reaching an assertion.
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Game/Account/AccountCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gmskbartest {

TEST(GmSkBarGridTest, ColumnsFollowTheShapeAndTheGamepadGapSplitsTheHalves) {
    struct Row {
        float w, h;
        bool single, pad;
        uint32_t columns, rows;
        float icon;
    };
    const Row rows[] = {
        {500, 0, false, false, 8, 1, 0},     {800, 100, false, false, 8, 1, 100},
        {400, 200, false, false, 4, 2, 100}, {100, 800, false, false, 1, 8, 100},
        {806, 100, false, true, 8, 1, 100},  {100, 806, false, true, 1, 8, 100},
        {406, 50, true, true, 8, 1, 50},     {200, 100, true, false, 8, 1, 25},
        {200, 400, false, false, 2, 4, 100}, {300, 100, false, false, 4, 2, 50},  // 9/8 vs 2: 4 wins
    };
    for (const Row& r : rows) {
        const SkillBarGrid g = GmSkBarComputeGrid(r.w, r.h, r.single, r.pad);
        EXPECT_EQ(r.columns, g.columns) << r.w << "x" << r.h;
        EXPECT_EQ(r.rows, g.rows) << r.w << "x" << r.h;
        EXPECT_FLOAT_EQ(r.icon, g.icon) << r.w << "x" << r.h;
    }
    // Ties keep the smaller count: w/h = 5/16 lies as near 1/8 as 1/2 (both 3/16 away).
    EXPECT_EQ(1u, GmSkBarComputeGrid(50, 160, false, false).columns);

    struct Edge {
        float x, y, w, h;
        uint32_t edge;
    };
    for (const Edge& e : {Edge{0, 0, 100, 100, 0}, Edge{0, 600, 100, 100, 3}, Edge{0, 0, 50, 100, 1},
                          Edge{900, 0, 50, 100, 2}, Edge{0, 350, 100, 100, 0}, Edge{0, 351, 100, 100, 3}})
        EXPECT_EQ(e.edge, GmSkBarModeEdge(e.x, e.y, e.w, e.h, 1000, 800)) << e.x << "," << e.y;
}

TEST(GmSkBarModeTest, RowsMirrorTheirArtTowardTheNearEdge) {
    for (uint32_t type = 0; type < SKILL_BAR_MODE_TYPES; ++type) {
        EXPECT_EQ(type ? 16921006u : 16921004u, GmSkBarGetModeDef(type, 0).artFileId);
        EXPECT_EQ(GmSkBarGetModeDef(type, 1).artFileId, GmSkBarGetModeDef(type, 2).artFileId);
        EXPECT_EQ(GmSkBarGetModeDef(type, 0).artFileId, GmSkBarGetModeDef(type, 3).artFileId);
    }
    const SkillBarModeDef& top = GmSkBarGetModeDef(0, 3);
    EXPECT_EQ(2u, top.mirror);
    EXPECT_EQ(-18.0f, top.tipOffset[1]);
    EXPECT_EQ(11.0f, top.insets[3]);
    EXPECT_ASSERT(GmSkBarGetModeDef(2, 0), "(unsigned)modeType < SKILL_BAR_MODE_TYPES");
    EXPECT_ASSERT(GmSkBarGetModeDef(0, 4), "(unsigned)modeEdge < SKILL_BAR_MODE_EDGES");
}

TEST(GmSkSlotRechargeTest, ReadyEndlessAndLongerThanTheTable) {
    struct Row {
        uint32_t ms, table;
        float remaining, total;
    };
    const float inf = INFINITY;
    for (const Row& r : {Row{0, 10, 0, 0}, Row{0x7FFFFFFF, 10, inf, inf}, Row{3000, 10, 3, 10},
                         Row{12000, 10, 12, 12}, Row{4500, 0x7FFFFFFF, 4.5f, 4.5f}}) {
        float out[2];
        GmSkSlotRechargeSeconds(r.ms, r.table, out);
        EXPECT_EQ(r.remaining, out[0]) << r.ms;
        EXPECT_EQ(r.total, out[1]) << r.ms;
    }
}

TEST_F(GmSkBarTest, CreatedInAnOutpostTheBarUsesTheUnlockedArtAndMovesOnlyOnAnEdgeChange) {
    m_char->MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    const HFrame bar = MakeBar(0xE000);
    const std::vector<UiTesting::Drawn> art = Layer(bar, 0);
    ASSERT_FALSE(art.empty());
    // The art reaches 16 beyond the ends, 11 below (edge 0: the near edge) and 7 above: the bar's
    // border around its 800 x 100 of slots.
    EXPECT_EQ(FrameInsets({16, 11, 16, 7}), Insets(bar));
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const UiTesting::Drawn& d : art) {
        x0 = std::min(x0, d.rect.x0), y0 = std::min(y0, d.rect.y0);
        x1 = std::max(x1, d.rect.x1), y1 = std::max(y1, d.rect.y1);
    }
    EXPECT_EQ(GrRect({0, 0, 832, 118}), GrRect({x0, y0, x1, y1}));
    EXPECT_TRUE(UiTesting::Near(art[0].texel, UiTesting::Cell(16921006, 4))) << "the unlocked art's middle";

    const HFrame slot0 = FrameGetChild(bar, 0);
    FrameSubclass(slot0, Testing::CFrameSpy::Proc(0), 0);
    spy.Filter({GM_SK_SLOT_MSG_MODE, GM_SK_SLOT_MSG_AGENT});
    FrameMoveMsg move = {0, 10, 800, 100, 1000, 800};
    Send(bar, FRAME_MSG_MOVE, &move);
    EXPECT_TRUE(spy.TakeLog().empty()) << "the edge stays 0";
    move.y = 650;
    Send(bar, FRAME_MSG_MOVE, &move);
    EXPECT_EQ(1u, spy.TakeLog().size()) << "edge 3 is sent to the slots";
    SendValue(bar, GM_SK_BAR_MSG_AGENT, ME);
    EXPECT_TRUE(spy.TakeLog().empty()) << "the same agent again sends nothing";
    float dims[2] = {0, 0};
    Send(bar, GM_SK_BAR_MSG_ICON_DIMS, nullptr, dims);
    EXPECT_EQ(100.0f, dims[0]);
    EXPECT_ASSERT(Send(bar, GM_SK_BAR_MSG_ICON_DIMS, nullptr, nullptr), "iconDims");
}

TEST_F(GmSkBarTest, TheGamepadIndicatorsComeAndGoWithGamepadMode) {
    const HFrame bar = MakeBar(0xC000);
    EXPECT_FALSE(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_1));
    FrameSetGamepadMode(true, 0);
    Send(bar, FRAME_MSG_GAMEPAD_MODE);
    Tick();
    ASSERT_TRUE(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_1));
    ASSERT_TRUE(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_2));
    EXPECT_EQ(0u, FrameGetMouseFlags(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_1)));
    // Each indicator pictures what holds its modifier: here a digit key for the first, nothing
    // for the second.
    UiInputInstallDefaultMaps();
    uint32_t remap[FRAME_KEYS];
    for (uint32_t k = 0; k < FRAME_KEYS; ++k)
        remap[k] = k < 32 ? k : 1000 + k;
    remap[51] = UiInputDefaultModifierKeys()[1];
    FrameSetKeyRemapTable(FRAME_KEYS, remap);
    for (const uint32_t code : {SKILL_BAR_CHILD_PAD_1, SKILL_BAR_CHILD_PAD_2})
        FrameInvalidateContent(FrameGetChild(bar, code));
    Tick();
    EXPECT_EQ(1u, Layer(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_1), 0).size());
    EXPECT_EQ(1u, Layer(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_1), 2).size());
    EXPECT_EQ(1u, Layer(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_2), 0).size());
    EXPECT_TRUE(Layer(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_2), 2).empty());
    // Slot 4 starts six units after slot 3 ends.
    Vec2 p3 = {}, p4 = {}, s3 = {};
    FrameGetGeometry(FrameGetChild(bar, 3), &p3, &s3, nullptr, nullptr);
    FrameGetGeometry(FrameGetChild(bar, 4), &p4, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(p3.x + s3.x + 6, p4.x);
    FrameSetGamepadMode(false, 0);
    Send(bar, FRAME_MSG_GAMEPAD_MODE);
    EXPECT_FALSE(FrameGetChild(bar, SKILL_BAR_CHILD_PAD_1));
}

TEST_F(GmSkBarTest, ASlotFeedsItsImageFromTheClientAndLabelsOnlyTheControlledBar) {
    const HFrame bar = MakeBar(0xC000);
    ASSERT_TRUE(CharCliSkillBarStartRecharge(ME, FIRST_SKILL + 2, 0, 4));
    // Recharge shows as the clock child on slot 2's image, the hot-key label on every slot.
    EXPECT_TRUE(FrameGetChild(Image(bar, 2), GM_SK_CHILD_RECHARGE));
    EXPECT_FALSE(FrameGetChild(Image(bar, 1), GM_SK_CHILD_RECHARGE));
    // Disabled without end (231): the clock stays, its time endless.
    ASSERT_TRUE(CharCliSkillBarDisable(ME, FIRST_SKILL + 1, 0));
    EXPECT_EQ(0x7FFFFFFFu, CharCliSkillBarGetRecharge(ME, 1));
    EXPECT_TRUE(FrameGetChild(Image(bar, 1), GM_SK_CHILD_RECHARGE));
    EXPECT_TRUE(FrameGetChild(Image(bar, 0), GM_SK_CHILD_KEY));
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(bar, 0)));
    // Another agent's bar has no labels.
    Bar({0, 1}, 77);
    const HFrame other = MakeBar(0xC000, 77);
    EXPECT_FALSE(FrameGetChild(Image(other, 0), GM_SK_CHILD_KEY));
    // The hint value 6 flashes slot 0 of the controlled bar, 13 slot 7; never the other bar.
    FrameBroadcastMsg(UI_MSG_HINT_VALUE, reinterpret_cast<void*>(uintptr_t(13)), nullptr);
    EXPECT_TRUE(FrameGetChild(Image(bar, 7), GM_SK_CHILD_CAPTURE));
    EXPECT_FALSE(FrameGetChild(Image(bar, 0), GM_SK_CHILD_CAPTURE));
    FrameBroadcastMsg(UI_MSG_HINT_VALUE, reinterpret_cast<void*>(uintptr_t(6)), nullptr);
    EXPECT_TRUE(FrameGetChild(Image(bar, 0), GM_SK_CHILD_CAPTURE));
    EXPECT_FALSE(FrameGetChild(Image(other, 0), GM_SK_CHILD_CAPTURE));
}

TEST_F(GmSkBarTest, ClicksUseDragOrDoNothingByMapAndAgent) {
    const HFrame bar = MakeBar(0xC000);
    m_char->Sent();
    // An explorable map: the controlled character uses the hot key's skill (70).
    Click(FrameGetChild(bar, 3));
    EXPECT_EQ(std::vector<uint32_t>{70}, SentIds());
    // A bar of an agent neither controlled nor a hero: nothing is sent, nothing asserts.
    Bar({0, 1}, 77);
    const HFrame other = MakeBar(0xC000, 77);
    Click(FrameGetChild(other, 0));
    EXPECT_TRUE(SentIds().empty());
    EXPECT_FALSE(FrameDragRunning());
    // An empty active slot does nothing.
    Bar({0, -1});
    Click(FrameGetChild(bar, 1));
    EXPECT_TRUE(SentIds().empty());
    EXPECT_FALSE(FrameDragRunning());
    // A skill dragged out of the bar onto a target that answers 5 (the open game view in an
    // outpost) leaves the bar; any other end keeps it.
    m_char->MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    const MouseOpDragSkill op = {FIRST_SKILL, ME, 0};
    for (const int32_t effect : {0, 3, 5}) {
        FrameDragSourceMsg end = {0, 0, MOUSE_OP_DRAG_SKILL, &op, effect, 0, 0};
        Send(FrameGetChild(bar, 0), FRAME_MSG_DRAG_END, &end);
        EXPECT_EQ(effect == 5 ? 0u : FIRST_SKILL, Key(0).first) << effect;
    }
    // A deck-builder button asks for the builder with its agent.
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_DECK_BUILDER_OPEN, 1);
    const HFrame builder = MakeBar(0x3000);
    Click(FrameGetChild(builder, 0));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(ME, sink.Heard()[0].words[0]);
}

// In an outpost a click on a slot with a skill picks the skill up: a skill drag starts from the
// slot, and nothing is sent.
TEST_F(GmSkBarTest, AClickInAnOutpostPicksTheSkillUp) {
    FrameSetInputGeometry(&FrameInputTesting::s_geometry);
    const HFrame bar = MakeBar(0xC000);
    m_char->MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    m_char->Sent();
    Click(FrameGetChild(bar, 2));
    EXPECT_TRUE(FrameDragRunning());
    EXPECT_TRUE(SentIds().empty());
    FrameCancelDrag();
    // An empty slot has nothing to pick up.
    Bar({0, 1, -1});
    Click(FrameGetChild(bar, 2));
    EXPECT_FALSE(FrameDragRunning());
    FrameSetInputGeometry(nullptr);
    FrameInputTesting::s_rects.clear();
}

// With the call key held a click in an outpost names the slot's skill to the party (action 9 of
// the bar's agent) instead of using or dragging it; elsewhere the click uses the skill as always.
TEST_F(GmSkBarTest, TheCallKeyInAnOutpostNamesTheSkill) {
    const HFrame bar = MakeBar(0xC000);
    m_char->MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    m_char->Sent();
    {
        const auto hold = HoldCallKey();
        Click(FrameGetChild(bar, 2));
        const std::vector<Testing::MsgPeerMessage> sent = m_char->Sent();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(35u, sent[0].id);
        uint32_t words[2] = {};
        ASSERT_GE(sent[0].record.size(), 12u);
        std::memcpy(words, sent[0].record.data() + 4, 8);
        EXPECT_EQ(9u, words[0]);
        EXPECT_EQ(ME, words[1]);
        EXPECT_FALSE(FrameDragRunning());
        m_char->MissionMap(PLAYER, MISSION_MAP_GAME);
        Click(FrameGetChild(bar, 2));
        EXPECT_EQ(std::vector<uint32_t>{70}, SentIds());
    }
}

TEST_F(GmSkBarTest, DropsSwapOnlyWithinTheBarInExplorableMapsAndPlaceFromListsInOutposts) {
    const HFrame bar = MakeBar(0xC000);
    const HFrame slot5 = FrameGetChild(bar, 5);
    struct Row {
        uint32_t map;
        MouseOpDragSkill op;
        int32_t effect;
    };
    const Row rows[] = {
        {MISSION_MAP_GAME, {FIRST_SKILL + 1, ME, 1}, 3},     // another slot of the bar
        {MISSION_MAP_GAME, {FIRST_SKILL + 1, ME, 8}, 0},     // a list in an explorable map
        {MISSION_MAP_OUTPOST, {FIRST_SKILL + 1, ME, 8}, 3},  // a list in an outpost
        {MISSION_MAP_OUTPOST, {FIRST_SKILL + 5, ME, 8}, 0},  // the skill already there
        {MISSION_MAP_OUTPOST, {FIRST_SKILL + 1, 77, 1}, 0},  // another agent's
    };
    for (const Row& r : rows) {
        m_char->MissionMap(PLAYER, r.map);
        EXPECT_EQ(r.effect, DragOver(slot5, r.op))
            << r.op.skillId << " " << r.op.hotKeyIndex << " map " << r.map;
    }
    m_char->MissionMap(PLAYER, MISSION_MAP_GAME);
    m_char->Sent();
    Drop(slot5, {FIRST_SKILL + 1, ME, 1});
    const std::vector<uint32_t> swap = SentIds();
    ASSERT_EQ(1u, swap.size());
    EXPECT_TRUE(swap[0] == 94 || swap[0] == 95) << swap[0];
    // A source that no longer holds the dragged skill swaps nothing.
    Drop(slot5, {FIRST_SKILL + 7, ME, 1});
    EXPECT_TRUE(SentIds().empty());
}

TEST_F(GmSkBarTest, PlacingMovesCopyZeroAtTheLimitAndTheReplacementComesFirst) {
    m_char->MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    Bar({0, -1, -1, -1, -1, -1, -1, 0});
    ASSERT_TRUE(CharCliSkillBarSetHotKeyServer(ME, 7, FIRST_SKILL, 1));
    const HFrame bar = MakeBar(0xE000);
    // Two copies allowed and both on the bar: copy 0 leaves hot key 0 and lands on hot key 3.
    Drop(FrameGetChild(bar, 3), {FIRST_SKILL, ME, 8});
    EXPECT_EQ(std::make_pair(0u, 0u), Key(0));
    EXPECT_EQ(std::make_pair(FIRST_SKILL, 0u), Key(3));
    EXPECT_EQ(std::make_pair(FIRST_SKILL, 1u), Key(7));
    // A row naming a replacement with the flag places the replacement.
    m_rows[2].relatedSkill = FIRST_SKILL + 4;
    m_rows[2].flags |= SKILL_FLAG_REPLACED;
    Drop(FrameGetChild(bar, 1), {FIRST_SKILL + 2, ME, 8});
    EXPECT_EQ(FIRST_SKILL + 4, Key(1).first);
    // A skill the character may not carry is not placed.
    ASSERT_TRUE(CharCliKnownSkillRemove(FIRST_SKILL + 6));
    Drop(FrameGetChild(bar, 2), {FIRST_SKILL + 6, ME, 8});
    EXPECT_EQ(0u, Key(2).first);
}

// The coloured-team maps allow one copy of each skill: placing it again moves copy 0 where another
// map (two copies known) places copy 1.
TEST_F(GmSkBarTest, OnAColouredTeamMapASkillIsCarriedOnce) {
    for (const uint32_t mapId : {720u, 721u}) {
        const uint32_t record[] = {409, PLAYER, mapId, MISSION_MAP_OUTPOST, 3, 2, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
        Bar({0, -1, -1, -1, -1, -1, -1, -1});
        const HFrame bar = MakeBar(0xE000);
        Drop(FrameGetChild(bar, 3), {FIRST_SKILL, ME, 8});
        EXPECT_EQ(std::make_pair(FIRST_SKILL, ConstColorHasTeamMaps(mapId) ? 0u : 1u), Key(3)) << mapId;
        FrameDestroy(bar);
    }
}

TEST_F(GmSkBarTest, AHeroDropWithoutTheAccountsUnlockedSkillsIsRefusedAndLogged) {
    m_char->MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    constexpr AgentId HERO = 50;
    CharHeroData data{};
    data.hero = 3;
    data.profession = 2;
    ASSERT_TRUE(CharCliHeroDataAdd(data, 0));
    ASSERT_TRUE(CharCliHeroActivate(3, HERO, 13, 1));
    Bar({-1, -1, -1, -1, -1, -1, -1, -1}, HERO);
    const HFrame bar = MakeBar(0x4000, HERO);
    ASSERT_EQ(0u, AccountCliSkillUnlockGetBits().Count());
    const size_t errors = m_char->Errors();
    Drop(FrameGetChild(bar, 0), {FIRST_SKILL, HERO, 8});
    EXPECT_EQ(0u, Key(0, HERO).first);
    EXPECT_EQ(errors + 1, m_char->Errors());
    // The hero's tooltip offers to stop its use of the skill.
    Bar({0}, HERO);
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(bar, 0)));
}

}  // namespace gmskbartest
