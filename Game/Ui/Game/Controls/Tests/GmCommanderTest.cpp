// The hero and pet commanders over the real character client fed its receivers: the bar's
// children and messages, its buttons' looks and requests, its layout, and the pet commander's
// lock and release.
#include "Game/Ui/Game/Controls/GmCommander.h"

#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmHeroCommander.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr AgentId CMD_ME = gmskbartest::ME;
constexpr uint32_t CMD_HERO = 4;
constexpr AgentId CMD_HERO_AGENT = 61;
constexpr AgentId CMD_FOE = 70;
constexpr AgentId CMD_ALLY = 71;
constexpr AgentId CMD_PET = 72;

std::map<AgentId, uint32_t> s_cmdAllegiance;  // live character views and their allegiance
AgentId s_cmdTarget;
float s_cmdIcon[2];

const GmAgentStatusSource CMD_SOURCE = {
    [](AgentId a) { return s_cmdAllegiance.count(a) ? uint32_t(AV_VIEW_CHAR) : 0u; },
    [](AgentId a) { return uint32_t(s_cmdAllegiance.count(a)); },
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
    [](AgentId a) { return s_cmdAllegiance.count(a) ? s_cmdAllegiance[a] : 7u; },
    [](AgentId) { return 0xFF2040C0u; },
    [](AgentId) { return 7u; },
};

// An effect row that reports the icon size it is given and is one icon high.
uint32_t CmdEffectsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != GM_COMMANDER_EFFECTS_MSG_ICON && hdr.msgId != FRAME_MSG_MEASURE)
        return FrameDefProc(hdr, data, out);
    const uint32_t index = FrameGetChildCode(hdr.frameId) == GM_COMMANDER_CHILD_EFFECTS_ABOVE ? 1 : 0;
    if (hdr.msgId == GM_COMMANDER_EFFECTS_MSG_ICON) {
        s_cmdIcon[index] = std::bit_cast<float>(uint32_t(reinterpret_cast<uintptr_t>(data)));
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        *m->result = {m->width, s_cmdIcon[index]};
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The doll needs the composite catalogue and a device; the commanders only place it.
uint32_t CmdDollStub(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

class GmCommanderTest : public gmskbartest::GmSkBarTest {
protected:
    void SetUp() override {
        GmSkBarTest::SetUp();
        GmContextCreate();
        s_cmdAllegiance = {{CMD_FOE, 3}, {CMD_ALLY, 1}, {CMD_HERO_AGENT, 1}, {CMD_PET, 1}};
        s_cmdTarget = 0;
        GmAgentStatusSetSource(&CMD_SOURCE);
        GmCommanderSetEffectMonitorProc(CmdEffectsProc);
        GmAgentDollSetDollProc(CmdDollStub);
        m_savedHooks = AvGetHooks();
        AvHooks hooks = m_savedHooks;
        hooks.AvSelectGetTarget = [] { return s_cmdTarget; };
        AvSetHooks(&hooks);
        CharHeroData data{};
        data.hero = CMD_HERO;
        data.level = 10;
        ASSERT_TRUE(CharCliHeroDataAdd(data, 0));
        ASSERT_TRUE(CharCliHeroActivate(CMD_HERO, CMD_HERO_AGENT, 0, 1));
        GmHeroCommanderFindOrAdd(CMD_HERO)->rosterIndex = 1;
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
        for (uint32_t msg : {UI_MSG_AGENT_COMMANDER_OPENED, UI_MSG_AGENT_COMMANDER_CLOSED,
                             UI_MSG_PET_COMMANDER_OPENED, UI_MSG_PET_COMMANDER_CLOSED})
            m_sink->Listen(msg);
        m_char->Sent();
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        m_sink.reset();
        AvSetHooks(&m_savedHooks);
        GmCommanderSetEffectMonitorProc(nullptr);
        GmAgentDollSetDollProc(nullptr);
        GmAgentStatusSetSource(nullptr);
        GmContextDestroy();
        GmSkBarTest::TearDown();
    }
    static void Target(AgentId target) {
        s_cmdTarget = target;
        const AvTargetChanged changed = {target, 1, target, 1, 0, 1};
        FrameBroadcastMsg(UI_MSG_TARGET_CHANGED, &changed, nullptr);
    }
    HFrame Bar(AgentId agent, Rect rect = {0, 0, 400, 120}) {
        const HFrame bar = Control(AgentCommanderProc, 0, rect);
        SendValue(bar, GM_COMMANDER_MSG_SET_AGENT, agent);
        Tick();
        return bar;
    }
    GmCommanderButtonState State(HFrame window, uint32_t child) {
        GmCommanderButtonState state = {};
        Send(FrameGetChild(window, child), GM_COMMANDER_BTN_MSG_STATE, nullptr, &state);
        return state;
    }
    std::vector<std::vector<uint32_t>> SentWords() {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
            std::vector<uint32_t> words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            ids.push_back(h.id);
        m_sink->Clear();
        return ids;
    }
    void LeftDown(HFrame frame) {
        FrameMouseMsg mouse = {};
        mouse.button = 0;
        Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    }
    static std::u16string Coded(TextId id, uint32_t number, const std::u16string& a,
                                const std::u16string& b) {
        TArray<char16_t> out;
        return number ? TextEncodeToBuffer(&out, id, TEXT_PARAM_NUM1, number, TEXT_PARAM_CODED1, a.c_str(),
                                           TEXT_PARAM_CODED2, b.c_str(), TEXT_PARAM_END)
                      : TextEncodeToBuffer(&out, id, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED2,
                                           b.c_str(), TEXT_PARAM_END);
    }

    AvHooks m_savedHooks{};
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

// Ten children; assigning broadcasts the opening once (the same agent again sends nothing); the
// title numbers a hero by its commander entry and names any other agent with the plain text;
// closing broadcasts the closing and lets the close go ahead.
TEST_F(GmCommanderTest, BarAssignsOnceTitlesAndClosesWithoutVeto) {
    const HFrame bar = Bar(CMD_HERO_AGENT);
    for (uint32_t code = 0; code < GM_COMMANDER_CHILDREN; ++code)
        EXPECT_NE(0u, FrameGetChild(bar, code)) << code;
    SendValue(bar, GM_COMMANDER_MSG_SET_AGENT, CMD_HERO_AGENT);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_AGENT_COMMANDER_OPENED}), HeardIds());
    // The coded title starts with its text id and, for a hero, the number parameter.
    auto title = [this](HFrame frame, size_t chars) {
        TArray<char16_t> coded;
        Send(frame, GM_COMMANDER_MSG_GET_TITLE, nullptr, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()).substr(0, chars) : std::u16string();
    };
    TArray<char16_t> hero, plain;
    EXPECT_EQ(
        std::u16string(TextEncodeToBuffer(&hero, 50497, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_END)).substr(0, 4),
        title(bar, 4));
    EXPECT_EQ(std::u16string(TextEncodeIdToBuffer(&plain, 44155)).substr(0, 1), title(Bar(CMD_ME), 1));
    GmContextGet()->heroCommanders.Clear();
    SendValue(bar, GM_COMMANDER_MSG_SET_AGENT, CMD_ME);
    SendValue(bar, GM_COMMANDER_MSG_SET_AGENT, CMD_HERO_AGENT);
    EXPECT_EQ(std::u16string(plain.Ptr()).substr(0, 1), title(bar, 1)) << "a hero without an entry";
    HeardIds();
    uint32_t veto = 0;
    Send(bar, FRAME_MSG_CLOSE, nullptr, &veto);
    EXPECT_EQ(0u, veto);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_AGENT_COMMANDER_CLOSED}), HeardIds());
}

// The AI buttons draw 2·mode, +1 on the hero's mode; a click asks the server (21) for heroes only;
// the server's echo (98) moves the lit button; a mode of 3 is refused at receipt and changes none.
TEST_F(GmCommanderTest, AiButtonsFollowTheHeroAndAskForItsMode) {
    const HFrame bar = Bar(CMD_HERO_AGENT);
    EXPECT_EQ(0u, State(bar, 0).image);
    EXPECT_EQ(3u, State(bar, 1).image);
    EXPECT_EQ(4u, State(bar, 2).image);
    EXPECT_EQ(44158u, State(bar, 2).tipTextId);
    LeftDown(FrameGetChild(bar, 2));
    const auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{21, CMD_HERO_AGENT, 2}), sent[0]);
    ASSERT_TRUE(CharCliHeroSetAiMode(CMD_HERO_AGENT, 2));
    EXPECT_EQ(2u, State(bar, 1).image);
    EXPECT_EQ(5u, State(bar, 2).image);
    EXPECT_FALSE(CharCliHeroSetAiMode(CMD_HERO_AGENT, 3));
    EXPECT_EQ(5u, State(bar, 2).image);
    const HFrame mine = Bar(CMD_ME);
    LeftDown(FrameGetChild(mine, 0));
    EXPECT_TRUE(SentWords().empty()) << "not a hero";
}

// The target button: only on explorable maps, for a hero with a lock or an attackable target;
// images 2 disabled, 1 locked, 0 free; a click locks the current target, or releases the lock
// even without a target.
TEST_F(GmCommanderTest, TargetButtonLocksAndReleases) {
    const HFrame bar = Bar(CMD_HERO_AGENT);
    struct Row {
        AgentId target;
        AgentId lock;
        uint32_t map;
        GmCommanderButtonState state;
    };
    const Row rows[] = {
        {0, 0, MISSION_MAP_GAME, {2, 0, 56287}},
        {CMD_ALLY, 0, MISSION_MAP_GAME, {2, 0, 56287}},
        {CMD_FOE, 0, MISSION_MAP_GAME, {0, 1, 56285}},
        {0, CMD_FOE, MISSION_MAP_GAME, {1, 1, 56286}},
        {CMD_FOE, CMD_FOE, MISSION_MAP_OUTPOST, {2, 0, 56288}},
    };
    for (const Row& r : rows) {
        gmskbartest::CharState::MissionMap(gmskbartest::PLAYER, r.map);
        ASSERT_TRUE(CharCliHeroSetCommand(CMD_HERO_AGENT, r.lock));
        Target(r.target);
        const GmCommanderButtonState s = State(bar, GM_COMMANDER_CHILD_TARGET);
        EXPECT_EQ(r.state.image, s.image) << r.target << " " << r.lock << " " << r.map;
        EXPECT_EQ(r.state.enabled, s.enabled) << r.target << " " << r.lock << " " << r.map;
        EXPECT_EQ(r.state.tipTextId, s.tipTextId) << r.target << " " << r.lock << " " << r.map;
        EXPECT_EQ(r.state.enabled != 0, FrameIsEnabled(FrameGetChild(bar, GM_COMMANDER_CHILD_TARGET)));
    }
    gmskbartest::CharState::MissionMap(gmskbartest::PLAYER, MISSION_MAP_GAME);
    ASSERT_TRUE(CharCliHeroSetCommand(CMD_HERO_AGENT, 0));
    Target(CMD_FOE);
    m_char->Sent();
    LeftDown(FrameGetChild(bar, GM_COMMANDER_CHILD_TARGET));
    ASSERT_TRUE(CharCliHeroSetCommand(CMD_HERO_AGENT, CMD_FOE));
    Target(0);
    LeftDown(FrameGetChild(bar, GM_COMMANDER_CHILD_TARGET));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{22, CMD_HERO_AGENT, CMD_FOE}, {22, CMD_HERO_AGENT, 0}}),
              SentWords());
}

// Layout at two sizes: the target button 32 square at the top left, the AI buttons squares of the
// height left less 4 with button 2 rightmost, the status bars in halves; the effect row above
// the bar never gets icons over 26.
TEST_F(GmCommanderTest, LayoutPlacesTheRowsAtTwoSizes) {
    struct Row {
        Rect rect;
        float icon;
    };
    for (const Row& r : {Row{{0, 0, 400, 120}, 26}, Row{{0, 0, 300, 90}, 26}}) {
        const HFrame bar = Bar(CMD_HERO_AGENT, r.rect);
        auto geometry = [bar](uint32_t code) {
            Vec2 pos{}, size{};
            FrameGetGeometry(FrameGetChild(bar, code), &pos, &size, nullptr, nullptr);
            return Rect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
        };
        const float w = r.rect.x1 - r.rect.x0, h = r.rect.y1 - r.rect.y0;
        const Rect target = geometry(GM_COMMANDER_CHILD_TARGET);
        EXPECT_FLOAT_EQ(32, target.x1 - target.x0);
        EXPECT_FLOAT_EQ(32, target.y1 - target.y0);
        EXPECT_FLOAT_EQ(0, target.x0);
        const Rect b0 = geometry(0), b1 = geometry(1), b2 = geometry(2);
        EXPECT_FLOAT_EQ(b0.x1 - b0.x0, b0.y1 - b0.y0);
        EXPECT_LT(b0.x0, b1.x0);
        EXPECT_LT(b1.x0, b2.x0);
        EXPECT_FLOAT_EQ(w, b2.x1) << "button 2 against the right edge";
        const Rect top = geometry(GM_COMMANDER_CHILD_STATUS_TOP),
                   bottom = geometry(GM_COMMANDER_CHILD_STATUS_BOTTOM);
        EXPECT_FLOAT_EQ(top.y1 - top.y0, bottom.y1 - bottom.y0);
        EXPECT_FLOAT_EQ(top.y0, bottom.y1);
        EXPECT_LT(top.y1, h);
        EXPECT_FLOAT_EQ(r.icon, s_cmdIcon[1]);
        EXPECT_GE(s_cmdIcon[0], s_cmdIcon[1]);
        const Rect above = geometry(GM_COMMANDER_CHILD_EFFECTS_ABOVE);
        EXPECT_FLOAT_EQ(-9, above.y0);
        const Rect effects = geometry(GM_COMMANDER_CHILD_EFFECTS);
        EXPECT_FLOAT_EQ(-12 - s_cmdIcon[0], effects.y0);
        FrameDestroy(bar);
    }
}

// ---- Pet commander ----

class GmPetCommanderTest : public GmCommanderTest {
protected:
    void SetUp() override {
        GmCommanderTest::SetUp();
        ASSERT_TRUE(CharCliPetAdd(CMD_PET, CMD_ME, u"Rex", 0, 0, 1));
    }
    HFrame Window() {
        const HFrame w =
            Control(PetCommanderProc, 0, {0, 0, 300, 90}, reinterpret_cast<void*>(uintptr_t(CMD_PET)));
        Tick();
        return w;
    }
};

// The aggressive button is enabled only with a hostile target or a lock; twice on one target it
// locks, then releases to the stored mode (target first, then the mode); the other modes clear
// the target; a mode echo while locked is not stored.
TEST_F(GmPetCommanderTest, AggressiveTwiceLocksThenReleasesToTheStoredMode) {
    const HFrame w = Window();
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_PET_COMMANDER_OPENED}), HeardIds());
    EXPECT_EQ(0u, State(w, 0).enabled);
    EXPECT_EQ(56287u, State(w, 0).tipTextId);
    EXPECT_EQ(3u, State(w, 1).image) << "mode 1 lit";
    Target(CMD_FOE);
    EXPECT_EQ(1u, State(w, 0).enabled);
    EXPECT_EQ(56285u, State(w, 0).tipTextId);
    m_char->Sent();
    SendValue(FrameGetChild(w, 0), 86, 0);
    EXPECT_EQ(1u, State(w, 0).image) << "locked shows mode 0";
    const uint32_t echo[2] = {CMD_PET, 0};
    FrameBroadcastMsg(UI_MSG_PET_AI_MODE, const_cast<uint32_t*>(echo), nullptr);
    SendValue(FrameGetChild(w, 0), 86, 0);
    SendValue(FrameGetChild(w, 2), 86, 0);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{22, CMD_PET, CMD_FOE},
                                                  {21, CMD_PET, 0},
                                                  {22, CMD_PET, 0},
                                                  {21, CMD_PET, 1},
                                                  {22, CMD_PET, 0},
                                                  {21, CMD_PET, 2}}),
              SentWords());
}

// A pet that leaves closes its window; asking to close broadcasts the closing.
TEST_F(GmPetCommanderTest, ThePetLeavingClosesTheWindow) {
    const HFrame w = Window();
    HeardIds();
    uint32_t veto = 0;
    Send(w, FRAME_MSG_CLOSE, nullptr, &veto);
    EXPECT_EQ(0u, veto);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_PET_COMMANDER_CLOSED}), HeardIds());
    ASSERT_TRUE(CharCliPetRemove(CMD_PET));
    EXPECT_FALSE(FrameIsValid(w));
}

}  // namespace

// The party window's rows ask whether a commander is open for their agent with the agent as the
// broadcast's value and a flag to set; the bar and the pet's window answer for their own agent
// only, and their opening and closing broadcasts carry their agent as the value too, which the rows
// compare with theirs.
TEST_F(GmPetCommanderTest, CommandersAnswerTheRowsQuestionForTheirOwnAgentOnly) {
    struct Case {
        uint32_t query;
        AgentId agent;
        uint32_t open;
    };
    m_sink->Clear();
    Bar(CMD_HERO_AGENT);
    Window();
    ASSERT_EQ(2u, m_sink->Heard().size());
    EXPECT_EQ(CMD_HERO_AGENT, m_sink->Heard()[0].data) << "the bar's opening";
    EXPECT_EQ(CMD_PET, m_sink->Heard()[1].data) << "the pet window's opening";
    for (const Case& c :
         {Case{UI_MSG_AGENT_COMMANDER_QUERY_OPEN, CMD_HERO_AGENT, 1},
          Case{UI_MSG_AGENT_COMMANDER_QUERY_OPEN, CMD_PET, 0}, Case{UI_MSG_PET_COMMANDER_QUERY, CMD_PET, 1},
          Case{UI_MSG_PET_COMMANDER_QUERY, CMD_HERO_AGENT, 0}}) {
        uint32_t open = 0;
        FrameBroadcastMsg(c.query, reinterpret_cast<void*>(uintptr_t(c.agent)), &open);
        EXPECT_EQ(c.open, open) << c.query << " for agent " << c.agent;
    }
}

// A bar sized narrower than its left margin, or with no size at all, lays its children out
// without a fault, and takes its full layout once it is wide again.
TEST_F(GmCommanderTest, ABarTooNarrowForItsMarginsLaysOutWithoutAFault) {
    for (const float width : {0.0f, 2.0f, 400.0f}) {
        const HFrame bar = Bar(CMD_HERO_AGENT, {0, 0, width, 120});
        EXPECT_NE(0u, FrameGetChild(bar, GM_COMMANDER_CHILD_DOLL)) << width;
    }
}
