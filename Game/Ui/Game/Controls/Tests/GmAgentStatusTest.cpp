// The agent status control, its status dots and the selection frame on the real frame system: the
// bars' figures as tables, what each bar is told and in which order, the name colour through the
// agent view's broadcasts and target changes, call-out clicks reaching the character client's peer,
// the layouts, and the selection frame following the target.
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmBundle.h"
#include "Game/Ui/Game/Controls/GmDmgMonitor.h"
#include "Game/Ui/Game/Controls/GmEffectFloater.h"
#include "Game/Ui/Game/Controls/GmLevelProgress.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace GmAgentStatusTestLocal {

namespace {

TEST(GmAgentStatusRulesTest, FillsFromStatRecords) {
    struct Row {
        const char* name;
        AvStatRecord stat;
        float divisor, minimum, scale;
        bool numbers;
        GmAgentStatusFill fill;
    };
    const Row rows[] = {
        {"half of 480", {0.5f, 480, 0, 1.0f, 0}, 2, 1, 0, true, {1024, 2048, 240, 0}},
        {"half of 480 scaled", {0.5f, 480, 0, 1.0f, 0x20}, 2, 1, 0.8f, true, {819, 1638, 240, 0}},
        {"dead shows 0, not the minimum", {0, 480, 0, 1.0f, 0x10}, 2, 1, 0, true, {0, 2048, 0, 0}},
        {"empty alive shows the minimum", {0, 480, 0, 1.0f, 0}, 2, 1, 0, true, {0, 2048, 1, 0}},
        {"energy pip", {1.0f, 30, 0.011f, 1.0f, 0}, 0.33f, 0, 0, true, {2048, 2048, 30, 1}},
        {"degeneration", {0.5f, 480, -0.01f, 1.0f, 0}, 2, 1, 0, true, {1024, 2048, 240, -2}},
        {"capped by the upper fraction", {0.9f, 100, 0, 0.75f, 0}, 2, 1, 0, false, {1536, 1536, -1, 0}},
        {"no numbers, no pips", {0.5f, 480, 0.1f, 1.0f, 0}, 2, 1, 0, false, {1024, 2048, -1, 0}},
    };
    for (const Row& r : rows) {
        const GmAgentStatusFill f =
            GmAgentStatusComputeFill(r.stat, r.divisor, r.minimum, r.scale, r.numbers);
        EXPECT_EQ(r.fill.value, f.value) << r.name;
        EXPECT_EQ(r.fill.limit, f.limit) << r.name;
        EXPECT_EQ(r.fill.number, f.number) << r.name;
        EXPECT_EQ(r.fill.pips, f.pips) << r.name;
    }
}

TEST(GmAgentStatusRulesTest, KindsColoursAndMeasures) {
    for (const auto& [flags, kind] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0x40 | 0x01 | 0x400, 7}, {0x01 | 0x400, 0}, {0x400, 1}, {0, 5}, {0x20, 5}})
        EXPECT_EQ(kind, GmAgentStatusHealthKind(flags)) << flags;
    const uint32_t looks = AGENT_STATUS_STYLE_LOOKS;
    struct Colour {
        uint32_t flags, styles, colour;
    };
    for (const Colour& c :
         {Colour{0, looks, 0xFFFFFFFF}, Colour{0x02 | 0x01 | 0x08 | 0x10, looks, 0xFF808080},
          Colour{0x01 | 0x08 | 0x10, looks, 0xFFA0A0A0}, Colour{0x08 | 0x10, looks, 0xFFC0C0C0},
          Colour{0x10, looks, 0xFFFFEB46}, Colour{0x10, 0, 0xFFFFFFFF}})
        EXPECT_EQ(c.colour, GmAgentStatusNameColour(c.flags, c.styles)) << c.flags;
    const uint32_t thin = AGENT_STATUS_STYLE_THIN, health = AGENT_STATUS_STYLE_SHOW_HEALTH,
                   energy = AGENT_STATUS_STYLE_SHOW_ENERGY;
    struct Measure {
        uint32_t styles;
        float w, h, mw, mh;
    };
    for (const Measure& m :
         {Measure{thin, 200, 40, 200, 16}, Measure{thin, 30, 300, 24, 300}, Measure{thin, 30, 30, 30, 4},
          Measure{health, 300, 100, 300, 22}, Measure{health | energy, 300, 100, 300, 34}}) {
        const Vec2 s = GmAgentStatusMeasure(m.styles, m.w, m.h);
        EXPECT_FLOAT_EQ(m.mw, s.x) << m.w << "x" << m.h;
        EXPECT_FLOAT_EQ(m.mh, s.y) << m.w << "x" << m.h;
    }
}

// ---- The frames ----

constexpr AgentId ME = gmskbartest::ME;
constexpr AgentId FOE = 41;
constexpr AgentId CHEST = 42;

struct StatusFakeAgent {
    uint32_t type = AV_VIEW_CHAR;
    uint32_t live = 1;
    uint32_t status = 0;
    uint32_t combo = 0;
    AvStatRecord health = {1, 480, 0, 1, 0};
    AvStatRecord energy = {1, 30, 0, 1, 0};
    uint32_t allegiance = 2;
    uint32_t colour = 0xFF2040C0;
    uint32_t token = 7;
};
std::map<AgentId, StatusFakeAgent> s_statusFakes;
bool s_statusCallKey;
AgentId s_statusManual, s_statusAuto;

const StatusFakeAgent* FakeOf(AgentId agent) {
    const auto found = s_statusFakes.find(agent);
    return found == s_statusFakes.end() ? nullptr : &found->second;
}

const GmAgentStatusSource STATUS_FAKE_SOURCE = {
    [](AgentId a) { return FakeOf(a) ? FakeOf(a)->type : 0u; },
    [](AgentId a) { return FakeOf(a) ? FakeOf(a)->live : 0u; },
    [](AgentId a) { return FakeOf(a) ? FakeOf(a)->status : 0u; },
    [](AgentId a) { return FakeOf(a)->combo; },
    [](AgentId a, AvStatRecord* s) { *s = FakeOf(a)->health; },
    [](AgentId a, AvStatRecord* s) { *s = FakeOf(a)->energy; },
    [](AgentId) { return 3u; },
    [] { return s_statusCallKey; },
    [](AgentId a) { return FakeOf(a)->allegiance; },
    [](AgentId a) { return FakeOf(a)->colour; },
    [](AgentId a) { return FakeOf(a)->token; },
};

// What a bar was told, in order: {message, value}; the text as its number parameter's presence.
using Told = std::vector<std::pair<uint32_t, uintptr_t>>;

class GmAgentStatusTest : public gmskbartest::GmSkBarTest {
protected:
    void SetUp() override {
        GmSkBarTest::SetUp();
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
        s_statusFakes = {{ME, {}}, {FOE, {}}, {CHEST, {}}};
        s_statusFakes[CHEST].type = 200;
        s_statusCallKey = false;
        s_statusManual = s_statusAuto = 0;
        GmAgentStatusSetSource(&STATUS_FAKE_SOURCE);
        m_savedHooks = AvGetHooks();
        AvHooks hooks = m_savedHooks;
        hooks.AvSelectGetManualTarget = [] { return s_statusManual; };
        hooks.AvSelectGetTarget = [] { return s_statusManual ? s_statusManual : s_statusAuto; };
        hooks.AvSelectSetManualTarget = [](AgentId a) { Target(s_statusAuto, a); };
        AvSetHooks(&hooks);
    }
    void TearDown() override {
        // A test's spy actions hold its own locals, which are gone by now.
        spy.ClearScripts();
        FrameDestroyChildren(m_parent);
        m_sink.reset();
        AvSetHooks(&m_savedHooks);
        GmAgentStatusSetSource(nullptr);
        s_statusFakes.clear();
        GmSkBarTest::TearDown();
    }
    static void Target(AgentId autoTarget, AgentId manual) {
        s_statusAuto = autoTarget;
        s_statusManual = manual;
        const AvTargetChanged changed = {manual ? manual : autoTarget, 1, autoTarget, 1, manual, 1};
        FrameBroadcastMsg(UI_MSG_TARGET_CHANGED, &changed, nullptr);
    }
    static void Map(uint32_t kind) { gmskbartest::CharState::MissionMap(gmskbartest::PLAYER, kind); }
    // Records what the frame is told of the given messages from now on.
    void Watch(HFrame frame, std::initializer_list<uint32_t> msgs, Told* told) {
        FrameSubclass(frame, Testing::CFrameSpy::Proc(1), 0);
        for (uint32_t msg : msgs)
            spy.On(frame, msg, [told](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
                uintptr_t value = uintptr_t(data);
                if (hdr.msgId == GM_NAME_LABEL_MSG_SET_COLOUR)
                    value = *static_cast<const uint32_t*>(data);
                else if (hdr.msgId == 92)
                    value = data ? 1 : 0;
                told->push_back({hdr.msgId, value});
                return false;
            });
    }
    HFrame Status(uint32_t styles, Rect rect = {0, 0, 300, 40}) {
        return Control(GmAgentStatusProc, styles, rect);
    }
    static uint32_t Value(HFrame bar) {
        uint32_t value = 0;
        FrameSendMsg(bar, 86, nullptr, &value);
        return value;
    }
    std::vector<uint32_t> Heard(uint32_t id) {
        std::vector<uint32_t> words;
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            if (h.id == id)
                words.insert(words.end(), h.words.begin(), h.words.end());
        return words;
    }
    std::vector<std::vector<uint32_t>> Sent35() {
        std::vector<std::vector<uint32_t>> sent;
        for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
            if (m.id != 35)
                continue;
            std::vector<uint32_t> words((m.record.size() - 4) / 4);
            std::memcpy(words.data(), m.record.data() + 4, words.size() * 4);
            sent.push_back(words);
        }
        return sent;
    }

    AvHooks m_savedHooks{};
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

// The numbers style's health bar is told value, label, limit, arrows, colour and kind in that order;
// a new agent first resets colour and kind.
TEST_F(GmAgentStatusTest, BarsAreToldTheFiguresInOrder) {
    s_statusFakes[FOE].health = {0.5f, 480, 0, 1.0f, 0x20};
    const HFrame status = Status(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_NUMBERS);
    const HFrame bar = FrameGetChild(status, GM_AGENT_STATUS_CHILD_HEALTH);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(FrameGetChild(status, GM_AGENT_STATUS_CHILD_NAME));
    EXPECT_FALSE(FrameGetChild(status, GM_AGENT_STATUS_CHILD_DOT));
    EXPECT_FALSE(FrameGetChild(status, GM_AGENT_STATUS_CHILD_ENERGY));
    Told told;
    Watch(bar, {88, 92, 97, 98, 100, 101}, &told);
    SendValue(status, GM_AGENT_STATUS_MSG_SET_AGENT, FOE);
    ASSERT_GE(told.size(), 8u);
    EXPECT_EQ((Told{{101, 8}, {100, 9}, {88, 819}, {92, 1}, {97, 1638}, {98, 0}, {101, 8}, {100, 5}}),
              Told(told.begin(), told.begin() + 8));
    EXPECT_EQ(819u, Value(bar));

    // Each frame refreshes from the view: the agent dies.
    s_statusFakes[FOE].health = {0, 480, 0, 1.0f, 0x10};
    told.clear();
    const FrameUpdateMsg frameStep = {0.016f, 0.016f};
    Send(status, FRAME_MSG_UPDATE, const_cast<FrameUpdateMsg*>(&frameStep));
    ASSERT_GE(told.size(), 6u);
    EXPECT_EQ((Told{{88, 0}, {92, 1}, {97, 2048}, {98, 0}, {101, 8}, {100, 5}}),
              Told(told.end() - 6, told.end()));

    // Inactive, then an agent without a view: empty bars of kinds 2 and 8.
    told.clear();
    SendValue(status, GM_AGENT_STATUS_MSG_SET_ACTIVE, 0);
    EXPECT_EQ((Told{{88, 0}, {92, 0}, {97, 2048}, {98, 0}, {100, 2}, {101, 8}}),
              Told(told.end() - 6, told.end()));
    SendValue(status, GM_AGENT_STATUS_MSG_SET_ACTIVE, 1);
    told.clear();
    SendValue(status, GM_AGENT_STATUS_MSG_SET_AGENT, 99);
    EXPECT_EQ((Told{{88, 0}, {92, 0}, {97, 2048}, {98, 0}, {100, 8}, {101, 8}}),
              Told(told.end() - 6, told.end()));
}

// The energy bar takes its 12-unit strip and the health bar the rest; the name sits over them.
TEST_F(GmAgentStatusTest, BothBarsShareTheControl) {
    s_statusFakes[ME].energy = {0.5f, 30, 0.011f, 1.0f, 0};
    const HFrame status =
        Control(GmAgentStatusProc, AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY,
                {0, 0, 300, 34}, reinterpret_cast<void*>(uintptr_t(ME)));
    Tick();
    Vec2 energyPos, energySize, healthPos, healthSize;
    FrameGetGeometry(FrameGetChild(status, GM_AGENT_STATUS_CHILD_ENERGY), &energyPos, &energySize, nullptr,
                     nullptr);
    FrameGetGeometry(FrameGetChild(status, GM_AGENT_STATUS_CHILD_HEALTH), &healthPos, &healthSize, nullptr,
                     nullptr);
    EXPECT_FLOAT_EQ(12, energySize.y);
    EXPECT_FLOAT_EQ(300, energySize.x);
    EXPECT_FLOAT_EQ(22, healthSize.y);
    EXPECT_FLOAT_EQ(0, energyPos.y);
    EXPECT_FLOAT_EQ(12, healthPos.y);
    EXPECT_EQ(1024u, Value(FrameGetChild(status, GM_AGENT_STATUS_CHILD_ENERGY)));
    EXPECT_EQ(2048u, Value(FrameGetChild(status, GM_AGENT_STATUS_CHILD_HEALTH)));
    const Vec2 want = FrameMeasure(status, {300, 100});
    EXPECT_FLOAT_EQ(34, want.y);
}

// The name colour follows death, the view and the target mark; on an outpost a mark stays when
// another agent is targeted and the parent hears code 7.
TEST_F(GmAgentStatusTest, NameColourFollowsStatusViewAndTarget) {
    Map(MISSION_MAP_GAME);
    const uint32_t styles =
        AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_LOOKS | AGENT_STATUS_STYLE_MARK_NO_VIEW;
    const HFrame status = Status(styles);
    Told colours;
    Watch(FrameGetChild(status, GM_AGENT_STATUS_CHILD_NAME), {GM_NAME_LABEL_MSG_SET_COLOUR}, &colours);
    SendValue(status, GM_AGENT_STATUS_MSG_SET_AGENT, FOE);
    auto last = [&] { return colours.empty() ? 0u : uint32_t(colours.back().second); };
    EXPECT_EQ(0xFFFFFFFFu, last());
    Target(0, FOE);
    EXPECT_EQ(0xFFFFEB46u, last());
    const uint32_t viewGone[] = {FOE};
    FrameBroadcastMsg(UI_MSG_AGENT_VIEW_DESTROYED, viewGone, nullptr);
    EXPECT_EQ(0xFFC0C0C0u, last());
    const uint32_t died[] = {FOE, 0x10, 0x10}, otherBits[] = {FOE, 0, 0x2}, stranger[] = {ME, 0, 0x10};
    FrameBroadcastMsg(UI_MSG_AGENT_STATUS, died, nullptr);
    EXPECT_EQ(0xFFA0A0A0u, last());
    FrameBroadcastMsg(UI_MSG_AGENT_STATUS, otherBits, nullptr);
    FrameBroadcastMsg(UI_MSG_AGENT_STATUS, stranger, nullptr);
    EXPECT_EQ(0xFFA0A0A0u, last());
    SendValue(status, GM_AGENT_STATUS_MSG_SET_ACTIVE, 0);
    EXPECT_EQ(0xFF808080u, last());
    SendValue(status, GM_AGENT_STATUS_MSG_SET_ACTIVE, 1);
    FrameBroadcastMsg(UI_MSG_AGENT_LOOK_REFRESHED, viewGone, nullptr);
    const uint32_t alive[] = {FOE, 0, 0x10};
    FrameBroadcastMsg(UI_MSG_AGENT_STATUS, alive, nullptr);
    EXPECT_EQ(0xFFFFEB46u, last());
    // Off an outpost another target clears the mark.
    Target(0, ME);
    EXPECT_EQ(0xFFFFFFFFu, last());

    // On an outpost the mark stays until message 89 clears it.
    Map(MISSION_MAP_OUTPOST);
    uint32_t outpostNotices = 0;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        outpostNotices += static_cast<FrameNotifyData*>(data)->notifyId == GM_AGENT_STATUS_NOTIFY_OUTPOST;
        return false;
    });
    Target(0, FOE);
    EXPECT_EQ(0xFFFFEB46u, last());
    EXPECT_EQ(1u, outpostNotices);
    Target(0, ME);
    EXPECT_EQ(0xFFFFEB46u, last());
    SendValue(status, GM_AGENT_STATUS_MSG_SET_MARK, 0);
    EXPECT_EQ(0xFFFFFFFFu, last());
}

// Clicks broadcast the click mode; the numbers style with the call-out key calls out the bars
// (or the death) to the server.
TEST_F(GmAgentStatusTest, ClicksTargetAndCallOut) {
    m_sink->Listen(UI_MSG_AGENT_CLICKED, 2);
    m_sink->Listen(UI_MSG_PLAYER_CLICKED, 2);
    const uint32_t numbers =
        AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_NUMBERS;
    const HFrame bars =
        Control(GmAgentStatusProc, numbers, {0, 0, 300, 34}, reinterpret_cast<void*>(uintptr_t(ME)));
    const HFrame plain = Control(GmAgentStatusProc, AGENT_STATUS_STYLE_SHOW_HEALTH, {0, 40, 300, 22},
                                 reinterpret_cast<void*>(uintptr_t(FOE)));
    m_char->Sent();
    auto click = [&](HFrame frame, uint32_t flags) {
        FrameMouseMsg mouse = {};
        mouse.flags = flags;
        Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    };
    click(bars, 0);
    click(bars, 1);
    click(plain, 0);
    click(plain, 1);
    EXPECT_EQ((std::vector<uint32_t>{6, ME, 7, ME, 6, FOE, 3, FOE}), Heard(UI_MSG_AGENT_CLICKED));
    EXPECT_TRUE(Sent35().empty());

    s_statusCallKey = true;
    click(bars, 0);
    click(plain, 0);  // no numbers: no call-out
    s_statusFakes[ME].status = 0x10;
    click(bars, 0);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{5, ME}, {1, ME}, {0, ME}}), Sent35());

    // A player's control names the player.
    SendValue(plain, GM_AGENT_STATUS_MSG_SET_PLAYER, gmskbartest::PLAYER);
    click(plain, 0);
    EXPECT_EQ((std::vector<uint32_t>{6, gmskbartest::PLAYER}), Heard(UI_MSG_PLAYER_CLICKED));
}

// Thin bars measure along their longer side; a control of both bars asks for 12 more.
TEST_F(GmAgentStatusTest, MeasuresThroughTheFrameSystem) {
    const HFrame thin = Status(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_THIN);
    EXPECT_EQ((Vec2{200, 16}), FrameMeasure(thin, {200, 40}));
    EXPECT_EQ((Vec2{24, 300}), FrameMeasure(thin, {30, 300}));
    EXPECT_EQ((Vec2{30, 4}), FrameMeasure(thin, {30, 30}));
}

// ---- Status dots ----

std::vector<uint32_t> ShownDots(HFrame row) {
    std::vector<uint32_t> shown;
    for (uint32_t code = 0; code <= 4; ++code)
        if (FrameIsShown(FrameGetChild(row, code)))
            shown.push_back(code);
    return shown;
}

TEST_F(GmAgentStatusTest, DotsShowStatusFlagsAndTheComboRightToLeft) {
    Testing::LogCapture log;
    s_statusFakes[FOE].status = 0x8082;
    s_statusFakes[FOE].combo = 2;
    const HFrame row =
        Control(GmAgentStatusDotProc, 0, {0, 0, 100, 20}, reinterpret_cast<void*>(uintptr_t(FOE)));
    Tick();
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 4}), ShownDots(row));
    uint32_t image = 99;
    FrameSendMsg(FrameGetChild(row, 0), 87, nullptr, &image);
    EXPECT_EQ(1u, image);
    // Right to left from the combo indicator, 16 units each, centred across.
    const float xs[] = {84, 68, 52, 0, 36};
    for (uint32_t code : {0u, 1u, 2u, 4u}) {
        Vec2 pos, size;
        FrameGetGeometry(FrameGetChild(row, code), &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(xs[code], pos.x) << code;
        EXPECT_FLOAT_EQ(2, pos.y) << code;
        EXPECT_EQ((Vec2{16, 16}), size) << code;
    }
    EXPECT_EQ((Vec2{64, 16}), FrameMeasure(row, {100, 20}));

    // Changes outside the dot bits are ignored; the dots follow the others.
    const uint32_t quiet[] = {FOE, 0, 0x10}, loud[] = {FOE, 0x800, 0x882};
    FrameBroadcastMsg(UI_MSG_AGENT_STATUS, quiet, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 4}), ShownDots(row));
    FrameBroadcastMsg(UI_MSG_AGENT_STATUS, loud, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{0, 3}), ShownDots(row));
    // Another agent's combo hides this row's; a state the client does not know hides it, logged once.
    const uint32_t other[] = {ME, 1}, own[] = {FOE, 3}, bad[] = {FOE, 4}, worse[] = {FOE, 200};
    FrameBroadcastMsg(UI_MSG_AGENT_MARK, other, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{3}), ShownDots(row));
    FrameBroadcastMsg(UI_MSG_AGENT_MARK, own, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{0, 3}), ShownDots(row));
    FrameBroadcastMsg(UI_MSG_AGENT_MARK, bad, nullptr);
    FrameBroadcastMsg(UI_MSG_AGENT_MARK, worse, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{3}), ShownDots(row));
    EXPECT_EQ(1u, log.Count(LOG_ERROR));

    // Not a character: nothing.
    SendValue(row, GM_AGENT_STATUS_DOT_MSG_SET_AGENT, CHEST);
    EXPECT_TRUE(ShownDots(row).empty());
}

// ---- Selection frame ----

TEST_F(GmAgentStatusTest, SelectionFollowsTheManualTarget) {
    Map(MISSION_MAP_GAME);
    const HFrame frame = Control(GmAgentSelectionProc, 0, {0, 0, 300, 60});
    const HFrame status = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_STATUS);
    const HFrame backdrop = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_BACKDROP);
    const HFrame close = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_CLOSE);
    ASSERT_TRUE(status && backdrop && close);
    EXPECT_FALSE(FrameIsShown(status));
    Target(FOE, 0);  // only an auto target
    EXPECT_FALSE(FrameIsShown(status));
    EXPECT_FALSE(FrameIsShown(close));
    Target(FOE, FOE);
    EXPECT_TRUE(FrameIsShown(status) && FrameIsShown(backdrop) && FrameIsShown(close));
    EXPECT_EQ(0x802040C0u, GmAgentSelectionTint(FOE));
    Tick();
    Vec2 pos, size;
    FrameGetGeometry(close, &pos, &size, nullptr, nullptr);
    EXPECT_EQ((Vec2{16, 16}), size);
    EXPECT_FLOAT_EQ(300 - 7 - 16, pos.x);
    FrameGetGeometry(status, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(7, pos.x);
    EXPECT_FLOAT_EQ(300 - 14 - 16, size.x);
    EXPECT_EQ((Vec2{300, 60}), FrameMeasure(frame, {300, 500}));
    EXPECT_EQ((Vec2{300, 40}), FrameMeasure(frame, {300, 40}));

    // The close button drops the manual target, which hides the frame.
    CtlBtnClick(close);
    EXPECT_EQ(0u, s_statusManual);
    EXPECT_FALSE(FrameIsShown(status));
}

TEST_F(GmAgentStatusTest, SelectionTintNeedsALiveTeamCharacterOffOutposts) {
    Map(MISSION_MAP_GAME);
    EXPECT_EQ(0x802040C0u, GmAgentSelectionTint(FOE));
    EXPECT_EQ(0u, GmAgentSelectionTint(CHEST));
    s_statusFakes[FOE].live = 0;
    EXPECT_EQ(0u, GmAgentSelectionTint(FOE));
    s_statusFakes[FOE].live = 1;
    for (uint32_t none : {0x6E6F6E63u, 0x6E6F6E6Eu}) {
        s_statusFakes[FOE].token = none;
        EXPECT_EQ(0u, GmAgentSelectionTint(FOE)) << none;
    }
    s_statusFakes[FOE].token = 7;
    Map(MISSION_MAP_OUTPOST);
    EXPECT_EQ(0u, GmAgentSelectionTint(FOE));
}

}  // namespace

// ---- On llvmpipe ----

class GmAgentStatusMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        s_statusFakes = {{FOE, {}}};
        GmAgentStatusSetSource(&STATUS_FAKE_SOURCE);
    }
    void TearDown() override {
        GmAgentStatusSetSource(nullptr);
        s_statusFakes.clear();
        UiArtMesaTest::TearDown();
    }
    static bool Near(GrColor a, GrColor b) {
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
            if (d < -24 || d > 24)
                return false;
        }
        return true;
    }
};

// A half-full health bar of skin 0 (its art four cells across) shows the fill's cell up to the
// middle of the control and the rest of the strip beyond it.
TEST_F(GmAgentStatusMesaTest, AHalfHealthBarFillsToTheMiddle) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    s_statusFakes[FOE].health = {0.5f, 480, 0, 1.0f, 0x01};
    // The loop's frames restore the thread's property context; the control asks the mission
    // client for the map when it is made.
    Testing::PropScope props;
    const HFrame status = FrameCreate(0, AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_NUMBERS, 3,
                                      GmAgentStatusProc, reinterpret_cast<void*>(uintptr_t(FOE)), nullptr);
    FrameSetRect(status, {100, 100}, {300, 30});
    DrawFrame();
    DrawFrame();
    const GrColor fill = UiArt::CellColor(205426, 0);
    int32_t last = -1;
    for (uint32_t x = 100; x < 400; ++x)
        if (Near(AtPoint(float(x) + 0.5f, 108), fill))
            last = int32_t(x);
    EXPECT_NEAR(250, last, 2);
    EXPECT_TRUE(Near(AtPoint(130, 108), fill));
    EXPECT_FALSE(Near(AtPoint(370, 108), fill));
    FrameDestroy(status);
}

// Every kind of bar shows how full it is: at half its left part (the fill) and its right part
// (the rest) look apart, at full the fill runs the whole way. Health of each kind the status
// flags choose, health in the character's view colour (a target's bar), and energy.
TEST_F(GmAgentStatusMesaTest, EveryKindOfBarShowsItsFillApartFromTheRest) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    const struct {
        const char* what;
        uint32_t styles;
        uint32_t status;
    } BARS[] = {
        {"health", AGENT_STATUS_STYLE_SHOW_HEALTH, 0},
        {"health, status 0x400", AGENT_STATUS_STYLE_SHOW_HEALTH, 0x400},
        {"health, status 0x40", AGENT_STATUS_STYLE_SHOW_HEALTH, 0x40},
        {"health in the view colour", AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_VIEW_COLOUR, 0},
        {"energy", AGENT_STATUS_STYLE_SHOW_ENERGY, 0},
    };
    for (const auto& bar : BARS) {
        SCOPED_TRACE(bar.what);
        uint32_t left[2] = {}, right[2] = {};
        for (uint32_t full = 0; full < 2; ++full) {
            const float value = full ? 1.0f : 0.5f;
            s_statusFakes[FOE].health = {value, 480, 0, 1.0f, bar.status};
            s_statusFakes[FOE].energy = {value, 30, 0, 1.0f, 0};
            // The loop's frames restore the thread's property context: each control is made in one.
            Testing::PropScope props;
            const HFrame status = FrameCreate(0, bar.styles, 3, GmAgentStatusProc,
                                              reinterpret_cast<void*>(uintptr_t(FOE)), nullptr);
            FrameSetRect(status, {100, 100}, {300, 30});
            DrawFrame();
            DrawFrame();
            left[full] = AtPoint(130, 108);
            right[full] = AtPoint(370, 108);
            FrameDestroy(status);
        }
        EXPECT_FALSE(Near(left[0], right[0])) << "half: " << std::hex << left[0] << " and " << right[0];
        EXPECT_TRUE(Near(left[1], right[1])) << "full: " << std::hex << left[1] << " and " << right[1];
        EXPECT_TRUE(Near(left[0], left[1])) << "the fill: " << std::hex << left[0] << " and " << left[1];
    }
}

// ---- Experience bar ----

TEST(GmLevelProgressRulesTest, FiguresMeasuresAndButtonPlaces) {
    struct Figures {
        uint32_t xp, low, high, range, value;
    };
    for (const Figures& f : {Figures{1500, 1400, 2000, 600, 100}, Figures{1400, 1400, 2000, 600, 0},
                             Figures{2000, 1400, 2000, 600, 600}, Figures{2001, 1400, 2000, 1, 1},
                             Figures{10, 1400, 2000, 1, 1}}) {
        uint32_t range = 0, value = 0;
        GmLevelProgressFigures(f.xp, f.low, f.high, &range, &value);
        EXPECT_EQ(f.range, range) << f.xp;
        EXPECT_EQ(f.value, value) << f.xp;
    }
    EXPECT_EQ((Vec2{300, 20}), GmLevelProgressMeasure(300, 20));
    EXPECT_EQ((Vec2{300, 4}), GmLevelProgressMeasure(300, 3));
    EXPECT_EQ((Vec2{16, 200}), GmLevelProgressMeasure(50, 200));
    struct Place {
        GmLevelProgressSide side;
        Rect rect;
    };
    // A 300 x 10 bar, a 100 x 24 button: above the bar in the lower half, below it in the upper;
    // the mobile style centres it; a tall bar centres it across.
    for (const Place& p : {Place{{false, true, false, false}, {0, 11, 300, 35}},
                           Place{{false, false, false, false}, {0, -25, 300, -1}},
                           Place{{false, true, true, false}, {0, 11, 300, 35}},
                           Place{{false, false, false, true}, {0, -7, 300, 17}}})
        EXPECT_EQ(p.rect, GmLevelProgressButtonRect(p.side, 300, 10, 100, 24));
    EXPECT_EQ((Rect{-45, 11, 55, 35}),
              GmLevelProgressButtonRect({true, true, false, false}, 10, 10, 100, 24));
    EXPECT_EQ((Rect{-100, -25, 300, -1}),
              GmLevelProgressButtonRect({false, false, true, false}, 300, 10, 400, 24));
}

// A level-up shows the button; spending the points or clicking it removes it; it comes back with
// the preference on the next start. A click on the bar targets the player and calls out.
TEST_F(GmAgentStatusTest, LevelButtonFollowsTheWaitingPoints) {
    // The bar hears of its preference's changes as in the program.
    UiTesting::PrefBroadcastScope broadcast;
    PrefSetFlag(GM_LEVEL_PROGRESS_PREF_POINTS_WAITING, false);
    uint32_t stats[CHAR_STATS] = {};
    stats[0] = 1500;
    stats[9] = 3;
    ASSERT_TRUE(CharCliRecvStats(stats));
    const HFrame level = Control(GmLevelProgressProc, 0, {300, 20, 600, 30});
    const HFrame bar = FrameGetChild(level, GM_LEVEL_PROGRESS_CHILD_BAR);
    ASSERT_TRUE(bar);
    uint32_t low = 0, high = 0;
    CharCliExperienceGetSkillBounds(1500, &low, &high);
    EXPECT_EQ(1500 - low, Value(bar));
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_PROGRESS_CHILD_BUTTON));

    ASSERT_TRUE(CharCliRecvStatGain(9, 1));
    EXPECT_TRUE(PrefGetFlag(GM_LEVEL_PROGRESS_PREF_POINTS_WAITING));
    ASSERT_TRUE(FrameGetChild(level, GM_LEVEL_PROGRESS_CHILD_BUTTON));
    Tick();
    Vec2 pos, size;
    FrameGetGeometry(FrameGetChild(level, GM_LEVEL_PROGRESS_CHILD_BUTTON), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(11, pos.y);  // the bar lies in the lower half: the button sits above it

    const uint32_t spent[2] = {ME, 0};
    FrameBroadcastMsg(UI_MSG_ATTRIB_POINTS, spent, nullptr);
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_PROGRESS_CHILD_BUTTON));
    EXPECT_FALSE(PrefGetFlag(GM_LEVEL_PROGRESS_PREF_POINTS_WAITING));

    ASSERT_TRUE(CharCliRecvStatGain(9, 1));
    FrameDestroy(level);
    const HFrame again = Control(GmLevelProgressProc, 0, {300, 20, 600, 30});
    const HFrame button = FrameGetChild(again, GM_LEVEL_PROGRESS_CHILD_BUTTON);
    ASSERT_TRUE(button);
    uint32_t opened = 0;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        opened += static_cast<FrameNotifyData*>(data)->notifyId == GM_LEVEL_PROGRESS_NOTIFY_ATTRIBUTES;
        return false;
    });
    CtlBtnClick(button);
    EXPECT_EQ(1u, opened);
    EXPECT_FALSE(FrameGetChild(again, GM_LEVEL_PROGRESS_CHILD_BUTTON));
    EXPECT_FALSE(PrefGetFlag(GM_LEVEL_PROGRESS_PREF_POINTS_WAITING));

    // The bar's click: the player becomes the target, and with the call-out key action 2 goes out.
    s_statusCallKey = true;
    m_char->Sent();
    FrameMouseMsg mouse = {};
    FrameNotifyData press = {FrameGetChild(again, GM_LEVEL_PROGRESS_CHILD_BAR),
                             GM_LEVEL_PROGRESS_CHILD_BAR,
                             FRAME_NOTIFY_MOUSE_DOWN,
                             &mouse,
                             nullptr,
                             0};
    Send(again, FRAME_MSG_NOTIFY, &press);
    EXPECT_EQ(ME, s_statusManual);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{2, ME}}), Sent35());
}

// ---- Bundle button and notice blurb ----

// The button fades in with a bundle, a second bundle only changes the kept id, and a drop fades it
// out.
TEST_F(GmAgentStatusTest, BundleButtonFollowsTheCarriedBundle) {
    const HFrame bundle = Control(GmBundleProc, 0, {0, 0, 200, 30});
    const HFrame button = FrameGetChild(bundle, GM_BUNDLE_CHILD_BUTTON);
    ASSERT_TRUE(button);
    Tick();
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_FLOAT_EQ(0, FrameGetOpacity(button));
    const uint32_t taken[2] = {ME, 77}, other[2] = {ME, 78}, stranger[2] = {FOE, 79}, dropped[1] = {ME};
    FrameBroadcastMsg(UI_MSG_BUNDLE_TAKEN, stranger, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameBroadcastMsg(UI_MSG_BUNDLE_TAKEN, taken, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));
    Tick(0.2f);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(button));
    FrameBroadcastMsg(UI_MSG_BUNDLE_TAKEN, other, nullptr);
    Tick(0.05f);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(button));  // no second fade-in

    FrameBroadcastMsg(UI_MSG_BUNDLE_DROPPED, dropped, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
    Tick(0.2f);
    EXPECT_FLOAT_EQ(0, FrameGetOpacity(button));
}

uint32_t s_bundleSounds;

class GmBundleBlurbTest : public GmAgentStatusTest {
protected:
    void SetUp() override {
        GmAgentStatusTest::SetUp();
        s_bundleSounds = 0;
        GmBundleSetSoundPlayer([](uint32_t fileId) { s_bundleSounds += fileId == GM_BUNDLE_NOTICE_SOUND; });
        UiFrameQueueCreate create = {0, 1};
        m_queue = Control(UiFrameQueueProc, 0, {0, 0, 1000, 800}, &create);
        UiPlacementItemCreate item = {0, 0, GmBundleBlurbBuilder, nullptr};
        Send(m_queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, &m_blurb);
    }
    void TearDown() override {
        GmBundleSetSoundPlayer(nullptr);
        GmAgentStatusTest::TearDown();
    }
    // Each line: its text child's coded text and whether its bullet shows.
    std::vector<std::pair<std::u16string, bool>> Lines() {
        std::vector<std::pair<std::u16string, bool>> lines;
        const HFrame list = FrameGetChild(m_blurb, GM_BUNDLE_BLURB_CHILD_LIST);
        for (HFrame line = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr); line;
             line = FrameGetRelative(list, 5, line)) {
            TArray<char16_t> coded;
            CtlTextMlGetCodedText(FrameGetChild(line, GM_BUNDLE_LINE_CHILD_TEXT), &coded);
            const HFrame bullet = FrameGetChild(line, GM_BUNDLE_LINE_CHILD_BULLET);
            lines.push_back({coded.Count() ? std::u16string(coded.Ptr()) : std::u16string(),
                             bullet && FrameIsShown(bullet)});
        }
        return lines;
    }
    HFrame m_queue = 0;
    HFrame m_blurb = 0;
};

// A notice of a heading and two lines shows the heading without bullet, plays the sound once,
// stays 21 s and fades out over 1 s; a line flagged new replaces the notice.
TEST_F(GmBundleBlurbTest, NoticesShowReplaceAndFade) {
    ASSERT_TRUE(m_blurb);
    Tick();
    EXPECT_FALSE(FrameIsShown(m_blurb) && FrameGetOpacity(m_blurb) > 0);
    TArray<char16_t> heading, first, second, next;
    ASSERT_TRUE(CharCliRecvAnim(TextEncodeIdToBuffer(&heading, 101),
                                GM_BUNDLE_NOTICE_HEADING | GM_BUNDLE_NOTICE_NEW));
    ASSERT_TRUE(CharCliRecvAnim(TextEncodeIdToBuffer(&first, 102), 0));
    ASSERT_TRUE(CharCliRecvAnim(TextEncodeIdToBuffer(&second, 103), 0));
    Tick(1.5f);
    EXPECT_TRUE(FrameIsShown(m_blurb));
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(m_blurb));
    EXPECT_EQ(1u, s_bundleSounds);
    const std::vector<std::pair<std::u16string, bool>> notice = {
        {heading.Ptr(), false}, {first.Ptr(), true}, {second.Ptr(), true}};
    EXPECT_EQ(notice, Lines());
    EXPECT_LE(FrameMeasure(m_blurb, {2000, 800}).x, GM_BUNDLE_BLURB_MAX_WIDTH);

    // 21 s after it showed it fades out over a second.
    Tick(19.0f);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(m_blurb));
    Tick(1.0f);
    Tick(1.1f);
    EXPECT_FLOAT_EQ(0, FrameGetOpacity(m_blurb));

    ASSERT_TRUE(CharCliRecvAnim(TextEncodeIdToBuffer(&next, 104), GM_BUNDLE_NOTICE_NEW));
    Tick(1.5f);
    EXPECT_EQ((std::vector<std::pair<std::u16string, bool>>{{next.Ptr(), false}}), Lines());
    EXPECT_EQ(2u, s_bundleSounds);
}

// ---- Effect floater and upkeep tooltip ----

TEST(GmEffectFloaterRulesTest, TracksFollowTheirCurves) {
    const FloaterKey opacity[] = {{0, 0, 0}, {0.2f, 3, 1}};
    EXPECT_NEAR(0.7937f, GmEffectFloaterValue(opacity, 2, 0.1f), 1e-4f);
    EXPECT_EQ(202, std::lround(GmEffectFloaterValue(opacity, 2, 0.1f) * 255));
    EXPECT_FLOAT_EQ(1, GmEffectFloaterValue(opacity, 2, 0.2f));
    EXPECT_FLOAT_EQ(1, GmEffectFloaterValue(opacity, 2, 7.0f));
    const FloaterKey scale[] = {{0, 0, 0.25f}, {0.2f, 3, 1.6f}, {0.3f, 2, 1.0f}};
    EXPECT_FLOAT_EQ(0.5f, GmEffectFloaterLength(scale, 3));
    EXPECT_FLOAT_EQ(1.525f, GmEffectFloaterValue(scale, 3, 0.35f));
    // The first key's delay and kind do nothing; a kind outside 1..3 holds, then jumps.
    const FloaterKey odd[] = {{5, 1, 2}, {1, 0, 4}, {1, 7, 8}};
    EXPECT_FLOAT_EQ(2, GmEffectFloaterValue(odd, 3, 0));
    EXPECT_FLOAT_EQ(2, GmEffectFloaterValue(odd, 3, 0.99f));
    EXPECT_FLOAT_EQ(4, GmEffectFloaterValue(odd, 3, 1));
    EXPECT_FLOAT_EQ(4, GmEffectFloaterValue(odd, 3, 1.5f));
    EXPECT_FLOAT_EQ(8, GmEffectFloaterValue(odd, 3, 2));
    EXPECT_FLOAT_EQ(2, GmEffectFloaterLength(odd, 3));
    const FloaterKey linear[] = {{0, 0, 0}, {1, 1, 10}};
    EXPECT_FLOAT_EQ(2.5f, GmEffectFloaterValue(linear, 2, 0.25f));
    EXPECT_ASSERT(GmEffectFloaterValue(linear, 0, 0), "track && keys");
}

// The floater ends with its longest track, shows the last values and tells its parent once.
TEST_F(GmAgentStatusTest, FloaterEndsWithItsLongestTrack) {
    const FloaterKey opacity[] = {{0, 0, 0}, {0.2f, 3, 1}};
    const FloaterPointKey offset[] = {{0, 0, 0.5f, 0.5f}};
    const FloaterKey scale[] = {{0, 0, 0.25f}, {0.2f, 3, 1.6f}, {0.3f, 2, 1.0f}};
    const HGrMaterial material = FrameColorMaterial(0xFF20C040u);
    const EffectFloaterCreate create = {material, {0, 0, 1, 1}, 1, 1, opacity, 2, offset, 1, scale, 3};
    const HFrame floater = Control(GmEffectFloaterProc, GM_EFFECT_FLOATER_STYLE_FRACTIONS, {0, 0, 64, 64},
                                   const_cast<EffectFloaterCreate*>(&create));
    HandleClose(reinterpret_cast<HandleRec*>(material));  // the floater keeps its own reference
    uint32_t ended = 0;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        ended += static_cast<FrameNotifyData*>(data)->notifyId == GM_EFFECT_FLOATER_NOTIFY_ENDED;
        return false;
    });
    auto step = [&](float seconds) {
        FrameUpdateMsg update = {seconds, seconds};
        Send(floater, FRAME_MSG_UPDATE, &update);
    };
    GmEffectFloaterState state = {};
    ASSERT_TRUE(GmEffectFloaterGetState(floater, &state));
    EXPECT_FLOAT_EQ(0.5f, state.duration);
    EXPECT_FLOAT_EQ(0.25f, state.scale);
    step(0.1f);
    ASSERT_TRUE(GmEffectFloaterGetState(floater, &state));
    EXPECT_NEAR(0.7937f, state.opacity, 1e-4f);
    step(0.25f);
    ASSERT_TRUE(GmEffectFloaterGetState(floater, &state));
    EXPECT_FLOAT_EQ(1.525f, state.scale);
    EXPECT_EQ(0u, ended);
    step(0.4f);
    ASSERT_TRUE(GmEffectFloaterGetState(floater, &state));
    EXPECT_FLOAT_EQ(0.5f, state.time);
    EXPECT_FLOAT_EQ(1.0f, state.scale);
    EXPECT_FLOAT_EQ(1.0f, state.opacity);
    EXPECT_EQ((std::pair{0.5f, 0.5f}), (std::pair{state.x, state.y}));
    EXPECT_EQ(1u, ended);
    // The content: one quad on layer 5, fully opaque, over the whole parent.
    Tick();
    const std::vector<UiTesting::Drawn> drawn = Layer(floater, 5);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(0xFFu, drawn[0].tint >> 24);
}

// The tooltip of an upkept effect: the skill, the agent (or text 704 for no character), text 1114.
TEST_F(GmAgentStatusTest, UpkeepTooltipNamesSkillAndAgent) {
    auto line = [](HFrame tip, uint32_t code) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(tip, code), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    };
    const UpkeepInfoCreate create = {7, gmskbartest::FIRST_SKILL, CHEST};
    const HFrame tip = Control(GmUpkeepInfoProc, 0, {0, 0, 300, 100}, const_cast<UpkeepInfoCreate*>(&create));
    TArray<char16_t> b1, b2, b3;
    EXPECT_EQ(std::u16string(TextEncodeIdToBuffer(&b1, ConstSkillGet(gmskbartest::FIRST_SKILL)->name)),
              line(tip, GM_UPKEEP_INFO_CHILD_SKILL));
    EXPECT_EQ(std::u16string(TextEncodeIdToBuffer(&b2, 704)), line(tip, GM_UPKEEP_INFO_CHILD_AGENT));
    EXPECT_EQ(std::u16string(TextEncodeIdToBuffer(&b3, 1114)), line(tip, GM_UPKEEP_INFO_CHILD_NOTE));
}

// The upkeep tooltip's three lines with their texts read from the English string files, as the
// program reads them: the skill's name on top, the agent (text 704 for no character) below it and
// text 1114 at the bottom, each a line high; measuring answers the widest line and the three
// heights together.
TEST_F(GmAgentStatusTest, UpkeepTooltipStacksSkillAgentAndNoteFromTheTop) {
    std::vector<uint32_t> files;
    for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH)) {
        s_archive->Put(id, bytes);
        files.push_back(id);
    }
    TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                         ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
    const UpkeepInfoCreate create = {7, gmskbartest::FIRST_SKILL, CHEST};
    const HFrame tip =
        Control(GmUpkeepInfoProc, 0, {0, 200, 300, 400}, const_cast<UpkeepInfoCreate*>(&create));
    const uint32_t lines[3] = {GM_UPKEEP_INFO_CHILD_SKILL, GM_UPKEEP_INFO_CHILD_AGENT,
                               GM_UPKEEP_INFO_CHILD_NOTE};
    const auto decoded = [&](uint32_t code) {
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(tip, code), &text);
        return text.Count() > 1 ? std::u16string(text.Ptr()) : std::u16string();
    };
    ASSERT_TRUE(TextTesting::TickUntil([&] {
        Tick();
        return !decoded(lines[0]).empty() && !decoded(lines[1]).empty() && !decoded(lines[2]).empty();
    }));
    // Three different texts: the skill's name, "no character" and the note.
    EXPECT_NE(decoded(lines[0]), decoded(lines[1]));
    EXPECT_NE(decoded(lines[1]), decoded(lines[2]));
    Tick();
    // Frames count y upward: the top line has the largest y. The lines stand inside the tooltip's
    // border, against its left edge, each right under the one above.
    const Rect first = FrameGetFrameRect(FrameGetChild(tip, lines[0]));
    float top = first.y1, heights = 0, widest = 0;
    EXPECT_LE(first.y1, FrameGetFrameRect(tip).y1);
    for (uint32_t code : lines) {
        SCOPED_TRACE(code);
        const Rect r = FrameGetFrameRect(FrameGetChild(tip, code));
        EXPECT_GT(r.y1 - r.y0, 0.0f) << "a line high";
        EXPECT_FLOAT_EQ(top, r.y1) << "right under the line above";
        EXPECT_FLOAT_EQ(first.x0, r.x0) << "against the same left edge";
        top = r.y0;
        heights += r.y1 - r.y0;
        widest = std::max(widest, r.x1 - r.x0);
    }
    Vec2 measured = {0, 0};
    FrameMeasureMsg measure = {300, 200, &measured};
    Send(tip, FRAME_MSG_MEASURE, &measure);
    EXPECT_FLOAT_EQ(heights, measured.y);
    EXPECT_FLOAT_EQ(widest, measured.x);
    for (uint32_t fileId : files)
        s_archive->Remove(fileId);
}

// A skill slot's tooltip shows as the pointer comes, before its name and description have been
// read from the string files: once they arrive it is placed again at the size that holds them, its
// name and figures in a row above the description, none over another and all inside it.
TEST_F(GmAgentStatusTest, ASkillTooltipShownBeforeItsTextsArriveGrowsToHoldThem) {
    std::vector<uint32_t> files;
    for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH)) {
        s_archive->Put(id, bytes);
        files.push_back(id);
    }
    TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                         ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
    m_rows[0].adrenaline = 50;
    m_rows[0].activation = 2;
    m_rows[0].recharge = 20;
    const HFrame owner = Child(m_parent, 300, 300, 40, 40);
    TipSkillMsgCreate record = {gmskbartest::FIRST_SKILL, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
    FrameSetTooltip(owner, 0, GmTipSkillProc, &record, sizeof(record));
    FrameLayoutRun();
    FrameTipActivate(owner);
    const HFrame tip = FrameGetTooltipFrame();
    ASSERT_TRUE(tip);
    const auto decoded = [&](uint32_t code) {
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(FrameGetChild(tip, code), &text);
        return text.Count() > 1;
    };
    ASSERT_TRUE(TextTesting::TickUntil([&] {
        Tick();
        return decoded(GM_TIP_SKILL_CHILD_NAME) && decoded(GM_TIP_SKILL_CHILD_DESCRIPTION);
    }));
    Tick();
    const Rect shown = FrameGetFrameRect(tip);
    const Vec2 wanted = FrameMeasureUnbounded(tip);
    EXPECT_FLOAT_EQ(wanted.x, shown.x1 - shown.x0);
    EXPECT_FLOAT_EQ(wanted.y, shown.y1 - shown.y0);
    std::vector<Rect> parts;
    for (uint32_t code = 0; code <= GM_TIP_SKILL_CHILD_NAME; ++code)
        if (const HFrame child = FrameGetChild(tip, code)) {
            const Rect r = FrameGetFrameRect(child);
            EXPECT_TRUE(r.x0 >= shown.x0 && r.x1 <= shown.x1 && r.y0 >= shown.y0 && r.y1 <= shown.y1)
                << "child " << code << " inside the tooltip";
            EXPECT_LT(0.0f, (r.x1 - r.x0) * (r.y1 - r.y0)) << "child " << code;
            for (const Rect& other : parts)
                EXPECT_FALSE(r.x0 < other.x1 && other.x0 < r.x1 && r.y0 < other.y1 && other.y0 < r.y1)
                    << "child " << code << " over another";
            parts.push_back(r);
        }
    EXPECT_LE(5u, parts.size()) << "name, description and the figures";
    FrameTipActivate(0);
    for (uint32_t fileId : files)
        s_archive->Remove(fileId);
}

// A floater whose sizes are fractions, at offset (0.5, 0.5) with scale 1 and size (1, 1), covers
// its parent.
TEST_F(GmAgentStatusMesaTest, AFractionFloaterCoversItsParent) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    const FloaterKey one[] = {{0, 0, 1}};
    const FloaterPointKey middle[] = {{0, 0, 0.5f, 0.5f}};
    const HGrMaterial material = FrameColorMaterial(0xFF20C040u);
    const EffectFloaterCreate create = {material, {0, 0, 1, 1}, 1, 1, one, 1, middle, 1, one, 1};
    const HFrame parent = FrameCreate(0, 0, 3, FrameDefProc, nullptr, nullptr);
    FrameSetMouseFlags(parent, 0, 0xFFFFFFFFu);
    FrameSetRect(parent, {100, 80}, {200, 120});
    const HFrame floater = FrameCreate(parent, GM_EFFECT_FLOATER_STYLE_FRACTIONS, 1, GmEffectFloaterProc,
                                       const_cast<EffectFloaterCreate*>(&create), nullptr);
    FrameSetRect(floater, {0, 0}, {200, 120});
    HandleClose(reinterpret_cast<HandleRec*>(material));
    DrawFrame();
    DrawFrame();
    ExpectRectangle({100, 80, 300, 200}, 0xFF20C040u, 0xFF000000u, {99, 79, 301, 201});
    FrameDestroy(parent);
}

// ---- Damage monitor ----

class GmDmgMonitorTest : public GmAgentStatusTest {
protected:
    void SetUp() override {
        GmAgentStatusTest::SetUp();
        m_ownHelpContext = !HelpGuideContextExists();
        if (m_ownHelpContext)
            HelpGuideContextCreate();
        UiIconCreateSkillOverlays();  // the game view makes them at its start
    }
    void TearDown() override {
        if (m_ownHelpContext)
            HelpGuideContextDestroy();
        FrameDestroyChildren(m_parent);
        UiIconShutdown();
        GmAgentStatusTest::TearDown();
    }
    static void Hit(int32_t amount, uint32_t skill) {
        const uint32_t words[2] = {uint32_t(amount), skill};
        FrameBroadcastMsg(UI_MSG_AGENT_DAMAGE_TAKEN, words, nullptr);
    }
    HFrame Monitor(float lines) {
        const float h = lines * GmDmgMonitorLineHeight(FrameGetFontHeight(m_parent));
        const HFrame monitor = Control(GmDmgMonitorProc, 0, {600, 100, 900, 100 + h});
        Tick();
        return monitor;
    }
    struct Line {
        int32_t amount;
        uint32_t skill;
        bool countShown;
        std::u16string count;
        bool operator==(const Line&) const = default;
    };
    static std::vector<Line> Lines(HFrame monitor) {
        std::vector<Line> lines;
        const HFrame list = FrameGetChild(monitor, GM_DMG_MONITOR_CHILD_LIST);
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code)) {
            GmDmgMonitorRecord record = {};
            FrameSendMsg(item, GM_DMG_LINE_MSG_RECORD, nullptr, &record);
            const HFrame count = FrameGetChild(item, GM_DMG_LINE_CHILD_COUNT);
            TArray<char16_t> coded;
            CtlTextGetCodedText(count, &coded);
            lines.push_back({record.amount, record.skillId, FrameIsShown(count),
                             coded.Count() ? std::u16string(coded.Ptr()) : std::u16string()});
        }
        return lines;
    }
    static std::u16string Count(uint32_t n) {
        TArray<char16_t> b;
        return TextEncodeToBuffer(&b, 55319, TEXT_PARAM_NUM1, n, TEXT_PARAM_END);
    }
    bool m_ownHelpContext = false;
    void Age(HFrame monitor, float seconds) {
        const HFrame list = FrameGetChild(monitor, GM_DMG_MONITOR_CHILD_LIST);
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
            Send(item, FRAME_MSG_PREPARE, &seconds);
    }
};

constexpr uint32_t SK1 = gmskbartest::FIRST_SKILL, SK2 = SK1 + 1, SK3 = SK1 + 2, SK4 = SK1 + 3;

// Three hits of 10 by one skill make one line of 30 counting 3; a hit without a skill makes none.
TEST_F(GmDmgMonitorTest, HitsOfOneSkillMerge) {
    const HFrame monitor = Monitor(3);
    Hit(10, 0);
    EXPECT_TRUE(Lines(monitor).empty());
    Hit(10, SK1);
    EXPECT_EQ((std::vector<Line>{{10, SK1, false, Count(1)}}), Lines(monitor));
    Hit(10, SK1);
    Hit(10, SK1);
    Hit(5, SK2);
    EXPECT_EQ((std::vector<Line>{{30, SK1, true, Count(3)}, {5, SK2, false, Count(1)}}), Lines(monitor));
    uint32_t recent[4] = {};
    EXPECT_EQ(2u, HelpGuideGetRecentSkills(recent, 4));
    EXPECT_EQ(SK2, recent[0]);
    EXPECT_EQ(SK1, recent[1]);
}

// A full monitor reuses the line with the greatest age; a resize drops the lines that no longer
// fit; a hit before the first size has no line to go to and is dropped.
TEST_F(GmDmgMonitorTest, AFullMonitorReusesItsOldestLine) {
    const HFrame early = Control(GmDmgMonitorProc, 0, {0, 0, 0, 0});
    Hit(10, SK1);
    EXPECT_TRUE(Lines(early).empty());

    const HFrame monitor = Monitor(3);
    Hit(10, SK1);
    Age(monitor, 1.0f);
    Hit(10, SK2);
    Hit(10, SK3);
    Age(monitor, 0.5f);  // ages 1.5, 0.5, 0.5
    Hit(7, SK4);
    EXPECT_EQ(
        (std::vector<uint32_t>{SK4, SK2, SK3}),
        (std::vector<uint32_t>{Lines(monitor)[0].skill, Lines(monitor)[1].skill, Lines(monitor)[2].skill}));
    const float line = GmDmgMonitorLineHeight(FrameGetFontHeight(m_parent));
    FrameSetRect(monitor, {600, 100}, {300, 1.5f * line});
    Tick();
    ASSERT_EQ(1u, Lines(monitor).size());
    EXPECT_EQ(SK4, Lines(monitor)[0].skill);
}

// A line fades 4.75 s after its last hit and then frees itself, but not while the player lies dead.
TEST_F(GmDmgMonitorTest, LinesFadeAfterTheLastHit) {
    const HFrame monitor = Monitor(3);
    Hit(10, SK1);
    Age(monitor, 4.7f);
    Tick(0.3f);
    EXPECT_EQ(SK1, Lines(monitor)[0].skill);
    s_statusFakes[ME].status = 0x10;
    Age(monitor, 1.0f);
    Tick(0.3f);
    Age(monitor, 0.1f);
    EXPECT_EQ(SK1, Lines(monitor)[0].skill);
    s_statusFakes[ME].status = 0;
    Age(monitor, 0.1f);
    Tick(0.3f);
    Age(monitor, 0.1f);
    EXPECT_EQ(0u, Lines(monitor)[0].skill);
    // The free line takes the next skill.
    Hit(4, SK2);
    EXPECT_EQ((std::vector<Line>{{4, SK2, false, Count(1)}}), Lines(monitor));
}

}  // namespace GmAgentStatusTestLocal
