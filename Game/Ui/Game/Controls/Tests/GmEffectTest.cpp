// The effect monitor on the real frame system over the real character client: its rules as tables,
// the icons' order by group and arrival, the countdown and its blinking, casters sharing an icon,
// notices of other agents that must not touch an icon, morale, tooltips, the upkeep form's clicks
// reaching the server peer, and the direction a monitor grows in.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmEffect.h"
#include "Game/Ui/Game/Controls/GmEffectFloater.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using EffectCodes = std::vector<uint32_t>;

TEST(GmEffectRulesTest, GroupsTimersDirectionsAndMeasures) {
    const std::pair<uint32_t, uint32_t> groups[] = {{8, 4},   {4, 5},   {22, 6},  {5, 7},    {10, 8},
                                                    {3, 9},   {19, 10}, {12, 11}, {6, 12},   {1, 13},
                                                    {29, 13}, {0, 14},  {30, 14}, {1000, 14}};
    for (const auto& [type, group] : groups)
        EXPECT_EQ(group, GmEffectSkillTypeGroup(type)) << type;

    // A 10 s effect blinks from 8 s, a 30 s one from 26 s; steps shorten toward the end.
    EXPECT_FLOAT_EQ(2.0f, GmEffectBlinkLead(10));
    EXPECT_FLOAT_EQ(4.0f, GmEffectBlinkLead(30));
    EXPECT_FLOAT_EQ(3.0f, GmEffectBlinkLead(15));
    EXPECT_FLOAT_EQ(0.25f, GmEffectBlinkStep(10, 8));
    EXPECT_FLOAT_EQ(0.333f, GmEffectBlinkStep(30, 26));
    EXPECT_FLOAT_EQ(0.0625f, GmEffectBlinkStep(10, 9.9f));

    struct Dir {
        Vec2 centre, size;
        uint32_t override, flags;
    };
    const Vec2 root = {1000, 800};
    for (const Dir& d : {Dir{{200, 100}, {300, 52}, 0, 0}, Dir{{700, 100}, {300, 52}, 0, 1},
                         Dir{{700, 600}, {300, 52}, 0, 3}, Dir{{200, 600}, {52, 300}, 0, 6},
                         Dir{{200, 100}, {300, 52}, 2, 1}, Dir{{700, 100}, {300, 52}, 1, 0},
                         Dir{{200, 100}, {52, 300}, 2, 6}, Dir{{500, 400}, {300, 52}, 0, 1}})
        EXPECT_EQ(d.flags, GmEffectDirectionFlags(d.centre, root, d.size, d.override))
            << d.centre.x << "," << d.centre.y << " override " << d.override;

    struct Tip {
        uint32_t flags, placement, anchor;
    };
    for (const Tip& t :
         {Tip{0, 5, 12}, Tip{1, 3, 10}, Tip{2, 12, 5}, Tip{3, 10, 3}, Tip{4, 5, 3}, Tip{7, 10, 12}}) {
        uint32_t placement = 0, anchor = 0;
        GmEffectTipPlacement(t.flags, &placement, &anchor);
        EXPECT_EQ((EffectCodes{t.placement, t.anchor}), (EffectCodes{placement, anchor})) << t.flags;
    }

    struct Measure {
        uint32_t icons;
        float w, h, mw, mh;
    };
    // A 52-high wide monitor keeps one row however many icons; a taller one fills its rows first;
    // a side shorter than a unit still measures a line.
    for (const Measure& m :
         {Measure{5, 200, 52, 260, 52}, Measure{5, 200, 110, 156, 104}, Measure{1, 200, 110, 52, 52},
          Measure{3, 52, 300, 52, 156}, Measure{0, 200, 52, 0, 0}, Measure{2, 200, 0.5f, 2, 1}})
        EXPECT_EQ((std::vector<float>{m.mw, m.mh}),
                  (std::vector<float>{GmEffectMeasure(52, m.icons, m.w, m.h).x,
                                      GmEffectMeasure(52, m.icons, m.w, m.h).y}))
            << m.icons << " in " << m.w << "x" << m.h;
}

// ---- The frames ----

constexpr AgentId EFFECT_ME = gmskbartest::ME;
constexpr AgentId EFFECT_FOE = 41;
constexpr uint32_t EFFECT_SK = gmskbartest::FIRST_SKILL;
bool s_effectCallKey;
GmAgentStatusSource s_effectSource;

class GmEffectTest : public gmskbartest::GmSkBarTest {
protected:
    void SetUp() override {
        GmSkBarTest::SetUp();
        // Types of the test skills: 4 (group 5) unless a test changes it.
        UiIconCreateSkillOverlays();  // the game view makes them at its start
        s_effectCallKey = false;
        s_effectSource = GmAgentStatusGetSource();
        s_effectSource.callKeyDown = [] { return s_effectCallKey; };
        GmAgentStatusSetSource(&s_effectSource);
        if (!HelpGuideContextExists()) {
            HelpGuideContextCreate();
            m_ownHelp = true;
        }
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        FrameRunQueuedDeletes();
        GmAgentStatusSetSource(nullptr);
        if (m_ownHelp)
            HelpGuideContextDestroy();
        PrefSetFlag(51, false);
        UiIconShutdown();
        GmSkBarTest::TearDown();
    }
    void Type(uint32_t offset, uint32_t type) {
        m_rows[offset].type = type;
        ConstSkillSetRowForTest(EFFECT_SK + offset, &m_rows[offset]);
    }
    HFrame Monitor(uint32_t styles = 0, Rect rect = {100, 100, 500, 152}) {
        const HFrame monitor = Control(GmEffectProc, styles, rect);
        SendValue(monitor, GM_EFFECT_MSG_AGENT, EFFECT_ME);
        Tick();
        return monitor;
    }
    // The icons in their order, skill icons by the offset of their skill.
    static EffectCodes Icons(HFrame monitor) {
        FrameRunQueuedDeletes();
        EffectCodes codes;
        for (HFrame child = FrameGetRelative(monitor, 1, 0); child;
             child = FrameGetRelative(monitor, 5, child))
            codes.push_back(FrameGetChildCode(child));
        return codes;
    }
    static uint32_t Skill(uint32_t offset) { return CTL_EFFECT_SKILL_FIRST + EFFECT_SK + offset; }
    static GmEffectSkillIconState State(HFrame icon) {
        GmEffectSkillIconState state;
        EXPECT_TRUE(GmEffectSkillIconGetState(icon, &state));
        return state;
    }
    void Step(HFrame icon, float seconds) {
        const FrameUpdateMsg update = {seconds, seconds};
        Send(icon, FRAME_MSG_UPDATE, const_cast<FrameUpdateMsg*>(&update));
    }
    static float Opacity(HFrame icon) {
        return FrameGetOpacity(FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_IMAGE));
    }
    void Click(HFrame frame, bool modifier) {
        FrameMouseMsg mouse = {};
        mouse.flags = modifier ? 1 : 0;
        Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    }
    std::vector<EffectCodes> SentWords(uint32_t id) {
        std::vector<EffectCodes> sent;
        for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
            if (m.id != id)
                continue;
            EffectCodes words((m.record.size() - 4) / 4);
            std::memcpy(words.data(), m.record.data() + 4, words.size() * 4);
            sent.push_back(words);
        }
        return sent;
    }
    static std::u16string Text(HFrame text) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    bool m_ownHelp = false;
};

// Status icons first, then groups by skill type; arrival order inside a group, and a renewed icon
// goes behind its group. A type without a group is logged and goes last; the mission skill makes
// only the mission icon; the help guide learns every skill but those of type 8.
TEST_F(GmEffectTest, IconsFollowTheirGroupsAndArrival) {
    Type(1, 8);
    Type(2, 1);
    Type(3, 0);
    const HFrame monitor = Monitor();
    Testing::LogCapture log;
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + 3, 1, 5));
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + 2, 1, 1));
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + 0, 1, 2));
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + 4, 1, 3));
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + 1, 1, 4));
    ASSERT_TRUE(CharCliMoraleSet(EFFECT_ME, 90));
    EXPECT_EQ((EffectCodes{CTL_EFFECT_MORALE, Skill(1), Skill(0), Skill(4), Skill(2), Skill(3)}),
              Icons(monitor));
    EXPECT_TRUE(
        log.Contains("GmEffect::ActivateEffect() ERROR: Skill type 0 could not be assigned to a sort group. "
                     "(Skill: 24) \n PLEASE REPORT THIS ERROR IN THE FORUMS!"));

    // A second buff of skill 0 renews its icon: it moves behind skill 4 of the same group.
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + 0, 2, 6));
    EXPECT_EQ((EffectCodes{CTL_EFFECT_MORALE, Skill(1), Skill(4), Skill(0), Skill(2), Skill(3)}),
              Icons(monitor));

    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, 0, GM_EFFECT_MISSION_SKILL, 0, 7));
    EXPECT_EQ(CTL_EFFECT_MISSION, Icons(monitor)[0]);
    EXPECT_FALSE(FrameGetChild(monitor, CTL_EFFECT_SKILL_FIRST + GM_EFFECT_MISSION_SKILL));
    uint32_t recent[8] = {};
    const uint32_t count = HelpGuideGetRecentSkills(recent, 8);
    EXPECT_EQ(
        (EffectCodes{GM_EFFECT_MISSION_SKILL, EFFECT_SK + 0, EFFECT_SK + 4, EFFECT_SK + 2, EFFECT_SK + 3}),
        EffectCodes(recent, recent + count));

    // A new agent starts over from the character client's lists.
    SendValue(monitor, GM_EFFECT_MSG_AGENT, EFFECT_FOE);
    EXPECT_TRUE(Icons(monitor).empty());
    SendValue(monitor, GM_EFFECT_MSG_AGENT, EFFECT_ME);
    EXPECT_EQ((EffectCodes{CTL_EFFECT_MISSION, CTL_EFFECT_MORALE, Skill(1), Skill(0), Skill(4), Skill(2),
                           Skill(3)}),
              Icons(monitor));
}

// Ids the server sends out of range, no skill, or an upkeep without its id make no icon and one
// log line each.
TEST_F(GmEffectTest, OutOfRangeIdsMakeNoIcon) {
    const HFrame monitor = Monitor();
    const HFrame upkeep = Monitor(GM_EFFECT_STYLE_UPKEEP);
    Testing::LogCapture log;
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, SKILL_COUNT, 1, 1));
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK, 1, GM_EFFECT_ID_LIMIT));
    ASSERT_TRUE(CharCliBuffSourceAdd(EFFECT_FOE, EFFECT_ME, EFFECT_SK, 1, 0xFFFFFFFFu));
    ASSERT_TRUE(CharCliBuffSourceAdd(EFFECT_FOE, EFFECT_ME, 0xFFFFFFu + 5, 1, 4));
    // No skill, and an upkeep without its buff id.
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, 0, 1, 2));
    ASSERT_TRUE(CharCliBuffSourceAdd(EFFECT_FOE, EFFECT_ME, EFFECT_SK, 1, 0));
    EXPECT_TRUE(Icons(monitor).empty());
    EXPECT_TRUE(Icons(upkeep).empty());
    EXPECT_EQ(6u, log.Count(LOG_ERROR));
}

// Two casters' buffs of one skill share an icon that shows the higher level; the icon goes with
// the last of them. The changed and removed notices carry no agent: another agent's buff of the
// same id leaves the icon alone.
TEST_F(GmEffectTest, CastersShareAnIconThatOtherAgentsCannotTouch) {
    const HFrame monitor = Monitor();
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK, 3, 11));
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_ME, EFFECT_SK, 105, 12));
    ASSERT_TRUE(CharCliBuffTargetAddTimed(EFFECT_FOE, EFFECT_SK + 1, 1, 11, 30));
    const HFrame icon = FrameGetChild(monitor, Skill(0));
    ASSERT_TRUE(icon);
    EXPECT_EQ(2u, State(icon).entries);
    EXPECT_EQ(5u, State(icon).shownLevel);

    ASSERT_TRUE(CharCliBuffTargetExtendTimed(EFFECT_FOE, 9, 11, 40));
    ASSERT_TRUE(CharCliBuffTargetRemove(EFFECT_FOE, 11));
    EXPECT_EQ(2u, State(icon).entries);
    EXPECT_FALSE(State(icon).timing);

    ASSERT_TRUE(CharCliBuffTargetRemove(EFFECT_ME, 12));
    EXPECT_EQ(1u, State(icon).entries);
    EXPECT_EQ(3u, State(icon).shownLevel);
    ASSERT_TRUE(CharCliBuffTargetRemove(EFFECT_ME, 11));
    EXPECT_TRUE(Icons(monitor).empty());

    // The same skill can come straight back.
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK, 3, 11));
    ASSERT_TRUE(CharCliBuffTargetRemove(EFFECT_ME, 11));
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK, 3, 13));
    EXPECT_EQ((EffectCodes{Skill(0)}), Icons(monitor));
}

// A 10 s effect blinks from 8 s with shortening steps and dims after its end; a shorter renewal
// keeps the countdown, a longer one restarts it, and a 30 s effect blinks from 26 s.
TEST_F(GmEffectTest, CountdownsBlinkBeforeTheirEnd) {
    const HFrame monitor = Monitor();
    ASSERT_TRUE(CharCliBuffTargetAddTimed(EFFECT_ME, EFFECT_SK, 1, 21, 10));
    const HFrame icon = FrameGetChild(monitor, Skill(0));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(State(icon).timing);
    EXPECT_NEAR(10.0f, State(icon).end, 0.05f);
    EXPECT_NEAR(8.0f, State(icon).blinkAt, 0.05f);
    Step(icon, 7.9f);
    EXPECT_FLOAT_EQ(1.0f, Opacity(icon));
    // Renewed with less time left than it has: nothing changes.
    ASSERT_TRUE(CharCliBuffTargetExtendTimed(EFFECT_ME, 1, 21, 2));
    EXPECT_NEAR(7.9f, State(icon).elapsed, 0.001f);
    Step(icon, 0.2f);
    EXPECT_FLOAT_EQ(0.25f, Opacity(icon));
    const float next = State(icon).blinkAt;
    EXPECT_NEAR(8.25f, next, 0.05f);
    Step(icon, next - State(icon).elapsed + 0.01f);
    EXPECT_FLOAT_EQ(1.0f, Opacity(icon));
    Step(icon, 2.0f);
    EXPECT_FLOAT_EQ(0.25f, Opacity(icon));
    EXPECT_FALSE(State(icon).timing);
    Step(icon, 1.0f);
    EXPECT_FLOAT_EQ(0.25f, Opacity(icon));
    EXPECT_EQ((EffectCodes{Skill(0)}), Icons(monitor)) << "a dimmed icon stays until the server removes it";

    ASSERT_TRUE(CharCliBuffTargetExtendTimed(EFFECT_ME, 1, 21, 30));
    EXPECT_TRUE(State(icon).timing);
    EXPECT_FLOAT_EQ(1.0f, Opacity(icon));
    EXPECT_NEAR(26.0f, State(icon).blinkAt, 0.05f);
    EXPECT_NEAR(30.0f, State(icon).total, 0.05f);
    ASSERT_TRUE(CharCliBuffTargetRemove(EFFECT_ME, 21));
    EXPECT_TRUE(Icons(monitor).empty());
}

// Morale away from 100 shows as a signed percentage with the down or up picture; back at 100 the
// icon goes. The flag preference 51 takes every tooltip away and gives them back.
TEST_F(GmEffectTest, MoraleAndTooltips) {
    const HFrame monitor = Monitor();
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK, 1, 1));
    struct Row {
        int32_t morale;
        const char16_t* text;
        uint32_t image;
    };
    for (const Row& r : {Row{90, u"-10%", 1}, Row{110, u"+10%", 0}}) {
        ASSERT_TRUE(CharCliMoraleSet(EFFECT_ME, r.morale));
        const HFrame icon = FrameGetChild(monitor, CTL_EFFECT_MORALE);
        ASSERT_TRUE(icon) << r.morale;
        TArray<char16_t> coded;
        EXPECT_EQ(std::u16string(TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, r.text, TEXT_PARAM_END)),
                  Text(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_TEXT)));
        uint32_t image = 99;
        FrameSendMsg(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_IMAGE), 87, nullptr, &image);
        EXPECT_EQ(r.image, image) << r.morale;
    }
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(monitor, CTL_EFFECT_MORALE)));
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(monitor, Skill(0))));
    PrefSetFlag(51, true);
    const uint32_t pref[2] = {51, 1};
    FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, pref, nullptr);
    EXPECT_FALSE(FrameHasTooltip(FrameGetChild(monitor, CTL_EFFECT_MORALE)));
    EXPECT_FALSE(FrameHasTooltip(FrameGetChild(monitor, Skill(0))));
    PrefSetFlag(51, false);
    FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, pref, nullptr);
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(monitor, Skill(0))));

    ASSERT_TRUE(CharCliMoraleSet(EFFECT_ME, 100));
    EXPECT_EQ((EffectCodes{Skill(0)}), Icons(monitor));
}

// The upkeep form shows what the agent maintains; a click with the modifier drops it, a click with
// the call-out key calls it out; another agent's ending upkeep of the same id leaves the icon.
TEST_F(GmEffectTest, UpkeepIconsDropAndCallOut) {
    const HFrame monitor = Monitor(GM_EFFECT_STYLE_UPKEEP);
    ASSERT_TRUE(CharCliBuffSourceAdd(EFFECT_FOE, EFFECT_ME, EFFECT_SK, 3, 9));
    ASSERT_TRUE(CharCliBuffSourceAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + 1, 3, 9));
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + 2, 1, 1));
    EXPECT_EQ((EffectCodes{CTL_EFFECT_UPKEEP_FIRST + 9}), Icons(monitor));
    const HFrame icon = FrameGetChild(monitor, CTL_EFFECT_UPKEEP_FIRST + 9);
    EXPECT_TRUE(FrameHasTooltip(icon));
    Click(icon, true);
    EXPECT_EQ((std::vector<EffectCodes>{{9}}), SentWords(41));
    Click(icon, false);
    EXPECT_TRUE(SentWords(33).empty());
    s_effectCallKey = true;
    Click(icon, false);
    EXPECT_EQ((std::vector<EffectCodes>{{EFFECT_ME, 9}}), SentWords(33));

    ASSERT_TRUE(CharCliBuffSourceRemove(EFFECT_FOE, 9));
    EXPECT_EQ((EffectCodes{CTL_EFFECT_UPKEEP_FIRST + 9}), Icons(monitor));
    ASSERT_TRUE(CharCliBuffSourceRemove(EFFECT_ME, 9));
    EXPECT_TRUE(Icons(monitor).empty());
}

// A skill icon arrives with its animation in place of its picture, which comes back when the
// animation ends; its click calls the effect out while the call-out key is down.
TEST_F(GmEffectTest, SkillIconsArriveAnimatedAndCallOut) {
    const HFrame monitor = Monitor();
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK, 3, 11));
    const HFrame icon = FrameGetChild(monitor, Skill(0));
    const HFrame animation = FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_ANIMATION);
    ASSERT_TRUE(animation);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_IMAGE)));
    GmEffectFloaterState floater = {};
    ASSERT_TRUE(GmEffectFloaterGetState(animation, &floater));
    EXPECT_FLOAT_EQ(0.5f, floater.duration);
    EXPECT_EQ((std::pair{0.5f, 0.5f}), (std::pair{floater.x, floater.y}));
    Step(animation, 0.6f);
    FrameRunQueuedDeletes();
    EXPECT_FALSE(FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_ANIMATION));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_IMAGE)));

    Click(icon, false);
    EXPECT_TRUE(SentWords(34).empty());
    s_effectCallKey = true;
    Click(icon, false);
    EXPECT_EQ((std::vector<EffectCodes>{{EFFECT_ME, EFFECT_SK}}), SentWords(34));
}

// A wide monitor in the right half of the screen fills from the right edge; in the left half from
// the left, unless the override turns it round.
TEST_F(GmEffectTest, MonitorsGrowAwayFromTheNearEdge) {
    const Vec2 screen = FrameGetScreenRect();
    const float w = 300, h = 52;
    const HFrame right = Monitor(0, {screen.x - w - 10, 100, screen.x - 10, 100 + h});
    const HFrame left = Monitor(0, {10, 100, 10 + w, 100 + h});
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, EFFECT_FOE, EFFECT_SK + i, 1, 30 + i));
    Tick();
    auto xs = [](HFrame monitor) {
        std::vector<float> out;
        for (HFrame child = FrameGetRelative(monitor, 1, 0); child;
             child = FrameGetRelative(monitor, 5, child)) {
            Vec2 pos = {0, 0};
            FrameGetGeometry(child, &pos, nullptr, nullptr, nullptr);
            out.push_back(pos.x);
        }
        return out;
    };
    EXPECT_EQ((std::vector<float>{w - 52, w - 104, w - 156}), xs(right));
    EXPECT_EQ((std::vector<float>{0, 52, 104}), xs(left));
    SendValue(left, GM_EFFECT_MSG_OVERRIDE, 2);
    Tick();
    EXPECT_EQ((std::vector<float>{w - 52, w - 104, w - 156}), xs(left));
}

}  // namespace

namespace {

// The mission icon's state over the real map table: maps of region type 5 and 6 (column 3) can be
// completed when their kind is one the icon knows; the kind is column 1, the column the medal
// model reads, so exactly the kinds that win medals (2, 4 and 5, and 6) use medals. A kind the
// table does not place cannot be completed, with no assertion; every other map counts as done.
TEST_F(GmEffectTest, MissionStateFollowsTheMapTable) {
    Testing::LogCapture log;
    uint32_t completable = 0, unknownKinds = 0, medals = 0, kindsApart = 0;
    for (uint32_t mapId = 0; mapId < MISSIONS; ++mapId) {
        const uint32_t* words = reinterpret_cast<const uint32_t*>(ConstMissionGetClientData(mapId));
        const uint32_t kind = words[1], regionType = words[3];
        const uint32_t record[] = {409, gmskbartest::PLAYER, mapId, MISSION_MAP_GAME, 3, 2, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
        const GmEffectMissionState state = GmEffectGetMissionState();
        const bool region = regionType == 5 || regionType == 6;
        const bool known = kind == 0 || kind == 2 || kind == 4 || kind == 5 || kind == 6;
        EXPECT_EQ(region && known, state.canBeCompleted) << mapId;
        EXPECT_EQ(region && known && kind != 0, state.usesMedals) << mapId;
        completable += state.canBeCompleted;
        medals += state.usesMedals;
        unknownKinds += region && !known;
        kindsApart += region && words[0] != kind;
        if (!(words[4] & 0x10000000)) {
            const TextId expected = !state.canBeCompleted ? 64878
                                    : state.isComplete    ? 64875
                                    : state.usesMedals    ? 64877
                                                          : 64876;
            EXPECT_EQ(expected, GmEffectMissionTipTextId()) << mapId;
            EXPECT_EQ(!state.canBeCompleted || state.isComplete, GmEffectMissionDone()) << mapId;
        }
    }
    EXPECT_GT(completable, 0u);
    EXPECT_GT(medals, 0u);
    // The table tells the two columns apart somewhere, or this test could not tell them apart.
    EXPECT_GT(kindsApart, 0u);
    EXPECT_LE(log.Count(LOG_ERROR), unknownKinds ? 1u : 0u);
}

// The mission's count reaching its end (done, none remaining) plays the mission icon's activation
// where it stands, first in the monitor; a count still running plays nothing.
TEST_F(GmEffectTest, TheMissionIconPlaysItsActivationWhenTheCountEnds) {
    const HFrame monitor = Monitor();
    ASSERT_TRUE(CharCliBuffTargetAdd(EFFECT_ME, 0, GM_EFFECT_MISSION_SKILL, 0, 7));
    const HFrame icon = FrameGetChild(monitor, CTL_EFFECT_MISSION);
    ASSERT_TRUE(icon);
    // Its arrival's animation first.
    if (const HFrame arrival = FrameGetChild(icon, GM_EFFECT_ICON_CHILD_ANIMATION))
        Step(arrival, 0.6f);
    FrameRunQueuedDeletes();
    ASSERT_FALSE(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_ANIMATION));
    ASSERT_TRUE(CharCliRecvEffectPair(3, 1));
    EXPECT_FALSE(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_ANIMATION)) << "two remain";
    ASSERT_TRUE(CharCliRecvEffectPair(0, 4));
    EXPECT_EQ(CTL_EFFECT_MISSION, Icons(monitor)[0]);
    const HFrame animation = FrameGetChild(icon, GM_EFFECT_ICON_CHILD_ANIMATION);
    ASSERT_TRUE(animation) << "the count's end animates the icon";
    Step(animation, 0.6f);
    FrameRunQueuedDeletes();
    EXPECT_FALSE(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_ANIMATION));
}

}  // namespace

// ---- On llvmpipe ----

namespace {

class GmEffectMesaTest : public UiTesting::UiArtMesaTest {};

// A wide monitor in the right half of the screen puts its first icon at its right end: the morale
// icon's picture shows there once its arrival has played, and the monitor's left end stays empty.
TEST_F(GmEffectMesaTest, AMonitorInTheRightHalfFillsFromTheRight) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    Testing::PropScope props;
    constexpr AgentId agent = 5;
    ASSERT_TRUE(CharCliMoraleSet(agent, 90));
    const HFrame monitor = FrameCreate(0, 0, 3, GmEffectProc, nullptr, nullptr);
    FrameSetRect(monitor, {300, 100}, {200, 52});
    FrameSendMsg(monitor, GM_EFFECT_MSG_AGENT, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    const HFrame icon = FrameGetChild(monitor, CTL_EFFECT_MORALE);
    ASSERT_TRUE(icon);
    for (uint32_t frames = 0; frames < 200 && FrameGetChild(icon, GM_EFFECT_ICON_CHILD_ANIMATION); ++frames)
        DrawFrame();
    DrawFrame();
    ASSERT_FALSE(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_ANIMATION));
    const GrColor down = UiArt::CellColor(32746, 0);
    auto near = [](GrColor a, GrColor b) {
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
            if (d < -24 || d > 24)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(near(AtPoint(474, 126), down)) << std::hex << AtPoint(474, 126) << " " << down;
    EXPECT_TRUE(near(AtPoint(326, 126), 0xFF000000u)) << std::hex << AtPoint(326, 126);
    FrameDestroy(monitor);
}

}  // namespace
