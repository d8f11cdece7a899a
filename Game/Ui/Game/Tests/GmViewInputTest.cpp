// The game view's key commands and game messages on the real frame system, headless: key actions
// reach the view as frame messages, game messages as broadcasts; the effect is read back from the
// view's children, flags and queues, the chat's lines and the selection calls the agent view got.
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Game/AgentText/AgentText.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCamInt.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Game/GmPerson.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/Game/Tests/GmViewFixture.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/ProgramWiring.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace GmViewInputTest {
namespace {

using namespace GmViewTesting;

// What the agent view's selection was asked, one line per call.
std::vector<std::string>* s_gmViewInputCalls;

void Record(const char* what, uint32_t value) {
    char line[48];
    std::snprintf(line, sizeof(line), "%s 0x%X", what, value);
    s_gmViewInputCalls->push_back(line);
}

// A frame that keeps every game message it hears.
struct Heard {
    uint32_t msg;
    std::vector<uint32_t> words;
};
std::vector<Heard>* s_gmViewInputHeard;

uint32_t SpyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= UI_MSG_FIRST && s_gmViewInputHeard) {
        Heard h{hdr.msgId, {}};
        if (hdr.msgId == UI_MSG_COMM_AGENT) {
            const auto* text = static_cast<const CharServerText*>(data);
            h.words = {text->value, text->agentOrPlayer, text->zero};
        } else if (hdr.msgId == UI_MSG_COMM_MESSAGE) {
            const auto* line = static_cast<const CommUiMessage*>(data);
            h.words = {line->commType, uint32_t(TextValidateCoded(line->codedText))};
        }
        s_gmViewInputHeard->push_back(h);
    }
    return FrameDefProc(hdr, data, out);
}

class GmViewInput : public GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        s_gmViewInputCalls = &m_calls;
        s_gmViewInputHeard = &m_heard;
        m_savedHooks = AvGetHooks();
        AvHooks hooks = m_savedHooks;
        hooks.AvCycleNearest = [](uint32_t mask) -> AgentId {
            Record("nearest", mask);
            return 99;
        };
        hooks.AvCycleNext = [](uint32_t mask) -> AgentId {
            Record("next", mask);
            return 99;
        };
        hooks.AvCyclePrevious = [](uint32_t mask) -> AgentId {
            Record("previous", mask);
            return 99;
        };
        hooks.AvCycleRight = [](uint32_t mask) -> AgentId {
            Record("right", mask);
            return 99;
        };
        hooks.AvCycleLeft = [](uint32_t mask) -> AgentId {
            Record("left", mask);
            return 99;
        };
        hooks.AvPickAgent = [](uint32_t mask, const Vec2&) -> AgentId {
            Record("pick", mask);
            return 0;
        };
        hooks.AvSelectSetManualTarget = [](AgentId agent) {
            if (agent == 0)
                Record("target", 0);
        };
        AvSetHooks(&hooks);
        PrefSetFlag(89, false);
        PrefSetFlag(90, false);
    }
    void TearDown() override {
        if (m_spy && FrameIsValid(m_spy))
            FrameDestroy(m_spy);
        m_harness->Deliver({366, 0});
        AvSetHooks(&m_savedHooks);
        s_gmViewInputCalls = nullptr;
        s_gmViewInputHeard = nullptr;
        GmViewFixture::TearDown();
    }
    uint32_t Key(uint32_t key, uint32_t modifiers = 0, bool down = true) {
        FrameKeyMsg msg{key, 0, modifiers};
        return Send(m_view, down ? FRAME_MSG_KEY_DOWN : FRAME_MSG_KEY_UP, &msg);
    }
    void Spy(std::initializer_list<uint32_t> msgs) {
        m_spy = FrameCreate(m_parent, 0, 77, SpyProc, nullptr, nullptr);
        for (uint32_t msg : msgs)
            FrameRegisterMsg(m_spy, msg);
    }
    size_t Children(uint32_t code) {
        size_t n = 0;
        for (HFrame child = FrameGetRelative(m_view, 1, 0); child; child = FrameGetRelative(m_view, 5, child))
            n += FrameGetChildCode(child) == code;
        return n;
    }

    AvHooks m_savedHooks{};
    std::vector<std::string> m_calls;
    std::vector<Heard> m_heard;
    HFrame m_spy = 0;
};

constexpr Mode OUTPOST = {MISSION_MAP_OUTPOST, 0, 1, 0, 0};
constexpr Mode GAME_MAP = {MISSION_MAP_GAME, 0, -1, 0, 0};
constexpr Mode OBSERVING = {MISSION_MAP_GAME, 1, -1, 0, 0};

struct SelectRow {
    uint32_t key;
    uint32_t modifiers;
    const char* call;
};

// Target keys hand their filters to the selection; Shift turns next into previous and back.
TEST_F(GmViewInput, TargetKeysSelectWithTheirFilters) {
    Enter(OUTPOST);
    const SelectRow rows[] = {
        {147, 0, "nearest 0x2000001"},  {149, 0, "next 0x2000001"}, {149, 4, "previous 0x2000001"},
        {158, 0, "previous 0x2000001"}, {158, 4, "next 0x2000001"}, {195, 0, "nearest 0x1000600"},
        {196, 0, "next 0x1000600"},     {197, 4, "next 0x1000600"}, {188, 0, "nearest 0xA0"},
        {305, 0, "right 0x2000001"},    {306, 0, "left 0x2000001"}, {227, 0, "target 0x0"},
        {300, 0, "nearest 0x2000001"},
    };
    for (const SelectRow& row : rows) {
        m_calls.clear();
        EXPECT_EQ(1u, Key(row.key, row.modifiers)) << row.key;
        EXPECT_EQ(std::vector<std::string>{row.call}, m_calls) << row.key << " with " << row.modifiers;
    }
}

// The touch layout's action buttons reach the key table: the cluster (child 93) hands their key
// actions to the view, which selects as the keys do.
TEST_F(GmViewInput, TheActionClustersButtonsRunTheirKeyActions) {
    Enter({MISSION_MAP_OUTPOST, 0, 1, 1, 0});
    const HFrame cluster = FrameGetChild(m_view, 93);
    ASSERT_TRUE(cluster);
    const std::vector<std::string> calls = {"previous 0x2000001", "nearest 0x2000001", "next 0x2000001"};
    for (const uint32_t action : {158u, 147u, 149u})
        FrameNotify(cluster, 8, reinterpret_cast<void*>(uintptr_t(action)), nullptr);
    EXPECT_EQ(calls, m_calls);
}

// While the camera flies free its keys reach it through the view's key events, down and up; with
// free flight off the same keys are not the camera's.
TEST_F(GmViewInput, FreeFlightTakesItsKeysFromTheViewsKeyEvents) {
    Enter(GAME_MAP);
    // The flight is over ground: the built-in flat map serves.
    ASSERT_FALSE(MapIsCreated());
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    struct Landing {
        ~Landing() {
            GmCamSetModeRequest(GMCAM_REQUEST_FREE_FLY, 0);
            MapClose();
        }
    } landing;
    GmCamFlyKeys& keys = *GmCamGetFlyKeys();
    keys = GmCamFlyKeys{0, 1.0f};
    GmCamSetModeRequest(GMCAM_REQUEST_FREE_FLY, 1);
    const struct {
        uint32_t key;
        uint32_t bit;
    } rows[] = {
        {GMCAM_FLY_KEY_W, GMCAM_FLY_W}, {GMCAM_FLY_KEY_S, GMCAM_FLY_S}, {GMCAM_FLY_KEY_A, GMCAM_FLY_A}};
    for (const auto& row : rows) {
        EXPECT_EQ(1u, Key(row.key)) << row.key;
        EXPECT_EQ(row.bit, keys.bits) << row.key;
        Key(row.key, 0, false);
        EXPECT_EQ(0u, keys.bits) << row.key;
    }
    GmCamSetModeRequest(GMCAM_REQUEST_FREE_FLY, 0);
    Key(GMCAM_FLY_KEY_W);
    EXPECT_EQ(0u, keys.bits) << "not flying: not the camera's";
    Key(GMCAM_FLY_KEY_W, 0, false);
}

TEST_F(GmViewInput, OnAGameMapTheFiltersAreTheGameMapsOwn) {
    Enter(GAME_MAP,
          FindMap([](const ConstMission& row) { return Plain(row) && row.type != 7 && row.type != 11; }));
    Key(147);
    Key(188);
    EXPECT_EQ((std::vector<std::string>{"nearest 0x2008", "nearest 0xA000093"}), m_calls);
}

bool s_gmViewInputItem11;
bool OnlyItem11(uint32_t item) {
    return item == 11 && s_gmViewInputItem11;
}

// Key 194 runs start-menu items 10 and 11: one available item lets it act; with none it is ignored.
// Keys that run no item pass the gate.
TEST_F(GmViewInput, TheStartMenuGateLetsAKeyActWhenOneOfItsItemsIsAvailable) {
    GmViewSetStartMenuAvailability(OnlyItem11);
    Enter(OUTPOST);
    s_gmViewInputItem11 = false;
    EXPECT_EQ(0u, Key(194));
    EXPECT_FALSE(DialogGetFrame(m_view, 26));
    s_gmViewInputItem11 = true;
    EXPECT_EQ(1u, Key(194));
    EXPECT_TRUE(DialogGetFrame(m_view, 26));
    EXPECT_EQ(0u, Key(185));  // item 4 is not offered
    EXPECT_FALSE(DialogGetFrame(m_view, 13));
    Key(147);
    EXPECT_EQ(1u, m_calls.size());
    uint32_t counter = 0;
    EXPECT_EQ(13u, GmStartMenuFindItemByKey(191, &counter));
    EXPECT_EQ(14u, GmStartMenuFindItemByKey(191, &counter));
    EXPECT_EQ(17u, GmStartMenuFindItemByKey(191, &counter));
}

// While the world map covers the view only the back key acts (and hides it); while it fades keys act.
bool EveryItem(uint32_t) {
    return true;
}

TEST_F(GmViewInput, AFullyShownWorldMapLetsOnlyTheBackKeyThrough) {
    GmViewSetStartMenuAvailability(EveryItem);
    Enter(OUTPOST);
    EXPECT_EQ(1u, Key(140));
    const HFrame map = FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(map);
    Key(147);
    EXPECT_EQ(1u, m_calls.size()) << "fading in, keys act";
    FrameSetUserData(map, 2);
    EXPECT_TRUE(GmViewIsWorldMapShown(m_view));
    EXPECT_EQ(0u, Key(147));
    EXPECT_EQ(1u, m_calls.size());
    EXPECT_EQ(1u, Key(CONST_KEY_BACK));
    EXPECT_EQ(1u, FrameGetUserData(map)) << "hiding";
}

// Escape is bound to cancelling the current action: the hero commanders' bars, which have no close
// keys of their own, stay open over the world. The back key closes every unpinned window, the
// bars with them; with nothing left it cancels the action.
TEST_F(GmViewInput, EscapeLeavesTheCommanderBarsAndTheBackKeyClosesThem) {
    constexpr uint32_t ESCAPE = 9;
    constexpr uint32_t ACTION_CANCEL = 175;
    EXPECT_EQ(ACTION_CANCEL, ConstKeyGetDefaultBindings()[ESCAPE]);
    Enter(OUTPOST);
    for (uint32_t bar = 0; bar < GM_DLG_AGENT_COMMANDERS; ++bar)
        ASSERT_TRUE(GmViewOpenDialog(m_view, bar, true, 0)) << bar;
    for (uint32_t press = 0; press < 3; ++press)
        EXPECT_EQ(1u, Key(ACTION_CANCEL));
    for (uint32_t bar = 0; bar < GM_DLG_AGENT_COMMANDERS; ++bar)
        EXPECT_TRUE(DialogGetFrame(m_view, bar)) << "bar " << bar << " stays";
    EXPECT_EQ(1u, Key(CONST_KEY_BACK));
    for (uint32_t bar = 0; bar < GM_DLG_AGENT_COMMANDERS; ++bar)
        EXPECT_FALSE(DialogGetFrame(m_view, bar)) << "bar " << bar << " closes";
    EXPECT_FALSE(GmViewCloseUnpinnedDialogs(m_view, true)) << "nothing is left to close";
}

// Held keys are undone by their release; the highlight classes follow the map kind and mode.
TEST_F(GmViewInput, HeldKeysAreUndoneByTheirRelease) {
    Enter(OUTPOST);
    Key(208);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_ACTIONS_SUPPRESSED);
    uint32_t suppressed = 0;
    FrameBroadcastMsg(UI_MSG_ACTIONS_SUPPRESSED_QUERY, nullptr, &suppressed);
    EXPECT_EQ(1u, suppressed);
    Key(208, 0, false);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_ACTIONS_SUPPRESSED);
    Key(137);
    EXPECT_EQ(0x6A0u, GmViewGetHighlightMask());
    Key(148);
    EXPECT_EQ(0x20006A1u, GmViewGetHighlightMask());
    Key(137, 0, false);
    Key(148, 0, false);
    EXPECT_EQ(0u, GmViewGetHighlightMask());
    // Key 304 latches both classes on, and off again back to the preferences.
    Key(304);
    EXPECT_EQ(0x20006A1u, GmViewGetHighlightMask());
    Key(304);
    EXPECT_EQ(0u, GmViewGetHighlightMask());
}

struct HighlightRow {
    const char* name;
    Mode mode;
    uint32_t pref;
    uint32_t mask;
};

// Flag preferences 89 and 90 switch the highlight classes through their change message.
TEST_F(GmViewInput, HighlightMasksFollowTheFlagPreferences) {
    const HighlightRow rows[] = {
        {"outpost 89", OUTPOST, 89, 0x6A0},         {"outpost 90", OUTPOST, 90, 0x2000001},
        {"game 89", GAME_MAP, 89, 0xA000693},       {"game 90", GAME_MAP, 90, 0x2008},
        {"observing 89", OBSERVING, 89, 0x8000693},
    };
    for (const HighlightRow& row : rows) {
        Enter(row.mode);
        const uint32_t change[2] = {row.pref, 1};
        FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, change, nullptr);
        EXPECT_EQ(row.mask, GmViewGetHighlightMask()) << row.name;
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// Flag preference 59 names every party's members on a game map that tells the parties apart: its
// change reaches the agent view's target filter at once, not at the next map.
TEST_F(GmViewInput, FlagPreference59ChangesTheTargetFilterAtOnce) {
    const uint32_t parties = FindMap([](const ConstMission& row) { return (row.flags & 0x40000) != 0; });
    ASSERT_LT(parties, MISSIONS);
    const std::pair<Mode, uint32_t> rows[] = {{GAME_MAP, 0xA00249F}, {OBSERVING, 0x800249F}};
    for (const auto& [mode, named] : rows) {
        PrefSetFlag(59, false);
        Enter(mode, parties);
        EXPECT_EQ(1028u, GmViewGetTargetFilter());
        for (const uint32_t value : {1u, 0u}) {
            PrefSetFlag(59, value != 0);
            const uint32_t change[2] = {59, value};
            FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, change, nullptr);
            EXPECT_EQ(value ? named : 1028u, GmViewGetTargetFilter()) << mode.observe << " " << value;
        }
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// The game master's debug keys switch the map's debug displays: the visibility data, the terrain's
// debug view, the walkable-ground overlay and the path display in translucent red. Between maps
// they are handled and switch nothing; 69 and 82 are taken and do nothing.
TEST_F(GmViewInput, GameMasterDebugKeysSwitchTheMapsDebugDisplays) {
    Enter(OUTPOST);
    ASSERT_TRUE(m_harness->Deliver({366, 4}));
    Testing::FakeMapLayers layers;
    ASSERT_FALSE(MapIsCreated());
    for (uint32_t key : {33u, 75u, 79u, 80u, 69u, 82u, 83u})
        EXPECT_EQ(1u, Key(key, 6)) << key;
    EXPECT_TRUE(layers.calls.empty());

    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    layers.calls.clear();
    EXPECT_EQ(1u, Key(33, 6));
    EXPECT_EQ(1u, Key(75, 6));
    EXPECT_EQ(1u, Key(80, 6));
    EXPECT_EQ(1u, Key(69, 6));
    EXPECT_EQ(1u, Key(82, 6));
    EXPECT_EQ(
        (std::vector<std::string>{"MapVisToggleVisData", "TrnToggleDebug", "PathToggleDisplay 60ff0000"}),
        layers.calls);
    EXPECT_EQ(1u, Key(79, 6));
    EXPECT_EQ("TrnShowOverlay 1", layers.calls.back());
    EXPECT_EQ(1u, Key(79, 6));
    EXPECT_EQ("TrnShowOverlay 0", layers.calls.back());
    // Without both modifiers the keys are not the game master's.
    layers.calls.clear();
    EXPECT_EQ(0u, Key(33, 2));
    EXPECT_TRUE(layers.calls.empty());
    MapClose();
}

// Preferences 89 and 90 already on when a map starts give their highlight classes from the start,
// and a map started with both off drops the classes the last map had.
TEST_F(GmViewInput, HighlightMasksFollowThePreferencesFromTheMapStart) {
    const HighlightRow rows[] = {
        {"outpost 89", OUTPOST, 89, 0x6A0},         {"outpost 90", OUTPOST, 90, 0x2000001},
        {"game 89", GAME_MAP, 89, 0xA000693},       {"game 90", GAME_MAP, 90, 0x2008},
        {"observing 89", OBSERVING, 89, 0x8000693},
    };
    for (const HighlightRow& row : rows) {
        PrefSetFlag(row.pref, true);
        Enter(row.mode);
        EXPECT_EQ(row.mask, GmViewGetHighlightMask()) << row.name;
        PrefSetFlag(row.pref, false);
        FrameDestroy(m_view);
        m_view = 0;
        Enter(row.mode);
        EXPECT_EQ(0u, GmViewGetHighlightMask()) << row.name;
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// Game-master keys act only with exactly modifiers 1 and 2; the preset cycle runs 0..8, fades out
// on the tenth press and starts again.
TEST_F(GmViewInput, GameMasterKeysNeedBothModifiersAndCycleThePresets) {
    Enter(OUTPOST);
    ASSERT_TRUE(m_harness->Deliver({366, 4}));
    const int32_t start = GmViewGetPostProcPreset();
    EXPECT_EQ(0u, Key(38, 2));
    EXPECT_EQ(start, GmViewGetPostProcPreset());
    // Back to no preset first: the cycle lives as long as the program.
    while (GmViewGetPostProcPreset() != -1)
        Key(38, 6);
    std::vector<int32_t> seen;
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(1u, Key(38, 6));
        seen.push_back(GmViewGetPostProcPreset());
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 0}), seen);
    Key(38, 6);
    while (GmViewGetPostProcPreset() != -1)
        Key(38, 6);

    // The debug value toggle hands each new value to the graphics module.
    const uint32_t debugValue = GrGetDebugValue();
    EXPECT_EQ(1u, Key(40, 6));
    EXPECT_EQ(debugValue ? 0u : 1u, GrGetDebugValue());
    EXPECT_EQ(1u, Key(40, 6));
    EXPECT_EQ(debugValue, GrGetDebugValue());

    const uint32_t before = CommCliGetHistoryIndex();
    Key(41, 6);
    Key(90, 6);
    const auto line = [](uint32_t index) { return std::u16string(CommCliGetHistoryLine(index % 32)); };
    ASSERT_EQ(before + 2, CommCliGetHistoryIndex());
    EXPECT_EQ(u"/.write", line(before));
    EXPECT_EQ(u"/.hotkey 1 4", line(before + 1));

    // The skill activity log: lines on channel 5 while it is on, none after; the executed-skill
    // announcement carries the agent alone.
    Spy({UI_MSG_COMM_MESSAGE});
    const uint32_t used[2] = {3, 1};
    const uint32_t executed[1] = {3};
    Key(76, 6);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LOG);
    FrameBroadcastMsg(0x10000025, used, nullptr);
    FrameBroadcastMsg(0x10000024, executed, nullptr);
    Key(76, 6);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LOG);
    FrameBroadcastMsg(0x10000025, used, nullptr);
    ASSERT_EQ(2u, m_heard.size());
    for (const Heard& h : m_heard)
        EXPECT_EQ((std::vector<uint32_t>{5, 1}), h.words);
    m_heard.clear();
    FrameBroadcastMsg(UI_MSG_EXAMINE_MODE_TOGGLE, nullptr, nullptr);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE);
    FrameBroadcastMsg(UI_MSG_EXAMINE_MODE_TOGGLE, nullptr, nullptr);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE);
    ASSERT_EQ(2u, m_heard.size());
    EXPECT_EQ((std::vector<uint32_t>{10, 1}), m_heard[0].words);

    // The quick toggle: engaged by the press, undone by the release of the same key.
    const bool concise = PrefGetFlag(50);
    Testing::LogCapture log;
    Key(68, 6);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_TOGGLE);
    EXPECT_NE(concise, PrefGetFlag(50));
    Key(68, 6, false);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_TOGGLE);
    EXPECT_EQ(concise, PrefGetFlag(50));
    EXPECT_TRUE(log.Contains("Engaging quick-toggle of concise skill descriptions."));
    EXPECT_TRUE(log.Contains("Disengaging quick-toggle of concise skill descriptions."));
}

// The game master's developer keys open their tools over the view and close them again: 36 the
// sound dialog (child 17, a dialog frame), 37 the text-style dialog (child 18, "DevText"); without
// both modifiers they open nothing.
TEST_F(GmViewInput, GameMasterDeveloperKeysOpenAndCloseTheirDialogs) {
    Enter(OUTPOST);
    ASSERT_TRUE(m_harness->Deliver({366, 4}));
    struct Row {
        uint32_t key, code;
        FrameProc proc;
    };
    for (const auto& [key, code, proc] : {Row{36, 17, DlgDevSoundProc}, Row{37, 18, DlgDevTextProc}}) {
        EXPECT_EQ(0u, Key(key, 2));
        EXPECT_FALSE(FrameGetChild(m_view, code)) << key;
        EXPECT_EQ(1u, Key(key, 6));
        const HFrame dialog = FrameGetChild(m_view, code);
        ASSERT_TRUE(dialog) << key;
        EXPECT_TRUE(FrameHasClass(dialog, proc)) << key;
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc)) << key;
        EXPECT_EQ(1u, Key(key, 6));
        FrameRunQueuedDeletes();
        EXPECT_FALSE(FrameGetChild(m_view, code)) << key;
    }
}

// An error line replaces the popup before it and restarts its timer; other channels make none.
TEST_F(GmViewInput, AnErrorLineReplacesThePreviousPopup) {
    Enter(OUTPOST);
    const CommUiMessage other{5, TextEncodeId(731)};
    FrameBroadcastMsg(UI_MSG_COMM_MESSAGE, &other, nullptr);
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_ERROR));
    const CommUiMessage error{7, TextEncodeId(731)};
    FrameBroadcastMsg(UI_MSG_COMM_MESSAGE, &error, nullptr);
    const HFrame first = FrameGetChild(m_view, GM_VIEW_CHILD_ERROR);
    ASSERT_TRUE(first);
    FrameBroadcastMsg(UI_MSG_COMM_MESSAGE, &error, nullptr);
    const HFrame second = FrameGetChild(m_view, GM_VIEW_CHILD_ERROR);
    EXPECT_NE(first, second);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(1u, Children(GM_VIEW_CHILD_ERROR));
    EXPECT_EQ(0x24020u, Frame::FromId(second)->styles & ~FRAME_STYLE_HIDDEN);
}

// A dialogue line goes to the bubble of its kind; an observer's view (no bubbles) posts it to the
// chat instead.
TEST_F(GmViewInput, DialogueLinesQueueInTheirBubbleOrBecomeChatLines) {
    const char16_t* name = TextEncodeId(731);
    const char16_t* text = TextEncodeId(732);
    for (const Mode& mode : {OUTPOST, OBSERVING}) {
        Enter(mode);
        Spy({UI_MSG_COMM_AGENT});
        const CharAgentNotice npc{31, name, text, 0, 0};
        const CharAgentNotice other{32, name, text, 0, 1};
        FrameBroadcastMsg(UI_MSG_AGENT_NOTICE, &npc, nullptr);
        FrameBroadcastMsg(UI_MSG_AGENT_NOTICE, &other, nullptr);
        const HFrame npcBubble = FrameGetChild(m_view, 105);
        const HFrame otherBubble = FrameGetChild(m_view, 104);
        if (mode.observe) {
            EXPECT_FALSE(npcBubble);
            ASSERT_EQ(2u, m_heard.size());
            EXPECT_EQ((std::vector<uint32_t>{11, 31, 0}), m_heard[0].words);
            EXPECT_EQ((std::vector<uint32_t>{11, 32, 0}), m_heard[1].words);
        } else {
            ASSERT_TRUE(npcBubble && otherBubble);
            HFrame queued = 0;
            FrameSendMsg(npcBubble, UI_FRAME_QUEUE_MSG_GET, reinterpret_cast<void*>(uintptr_t(31)), &queued);
            EXPECT_TRUE(queued);
            FrameSendMsg(otherBubble, UI_FRAME_QUEUE_MSG_GET, reinterpret_cast<void*>(uintptr_t(32)),
                         &queued);
            EXPECT_TRUE(queued);
            EXPECT_TRUE(m_heard.empty());
        }
        FrameDestroy(m_spy);
        m_spy = 0;
        m_heard.clear();
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// A hint reaches the hint queue while playing; an observer has none and drops it.
TEST_F(GmViewInput, HintsQueueWhilePlayingAndAreDroppedByAnObserver) {
    for (const Mode& mode : {OUTPOST, OBSERVING}) {
        Enter(mode);
        const CharHintNotice hint{41, TextEncodeId(731), nullptr, nullptr, 0, 0, 0, 15000, 0};
        FrameBroadcastMsg(UI_MSG_HINT, &hint, nullptr);
        FrameBroadcastMsg(UI_MSG_HINT, &hint, nullptr);
        const HFrame queue = FrameGetChild(m_view, 107);
        EXPECT_EQ(!mode.observe, queue != 0);
        if (queue) {
            HFrame queued = 0;
            FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_GET, reinterpret_cast<void*>(uintptr_t(41)), &queued);
            EXPECT_TRUE(queued);
        }
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// Agents' overlays through the program's agent texts: name tags on their kind's layer, speech
// replaced, all of them gone with the agent; ids the server sends beyond the overlay ranges make
// none.
TEST_F(GmViewInput, AgentOverlaysLiveAndDieWithTheirAgent) {
    Testing::CProgramWiring wiring;
    Enter(OUTPOST);
    const std::u16string text = TextEncodeId(731);
    for (uint32_t kind = 0; kind < 3; ++kind) {
        const AvLabelRecord tag{50 + kind, {0, 0}, text.c_str(), kind, 0xFFFFFFFF, 0, 0, nullptr, 0, 0};
        FrameBroadcastMsg(UI_MSG_AGENT_LABEL_SHOW, const_cast<AvLabelRecord*>(&tag), nullptr);
        const HFrame frame = FrameGetChild(m_view, 0x3000000 + 50 + kind);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(FrameHasClass(frame, AtNameProc));
        EXPECT_EQ(-8 + int32_t(kind), Frame::FromId(frame)->relation.GetLayer());
    }
    const CharAgentTextNotice speech{50, text.c_str(), {0, 0}};
    FrameBroadcastMsg(UI_MSG_AGENT_TEXT, const_cast<CharAgentTextNotice*>(&speech), nullptr);
    FrameBroadcastMsg(UI_MSG_AGENT_TEXT, const_cast<CharAgentTextNotice*>(&speech), nullptr);
    FrameRunQueuedDeletes();
    EXPECT_EQ(1u, Children(0x2000000 + 50));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_view, 0x2000000 + 50), AtMonologProc));
    const AvFloatTextRecord floatText{50, 0, text.c_str(), 0xFFFFFFFF, 0, 0};
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT_TEXT, const_cast<AvFloatTextRecord*>(&floatText), nullptr);
    const AvFloatValueRecord floatValue{50, 12, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT_VALUE, const_cast<AvFloatValueRecord*>(&floatValue), nullptr);
    EXPECT_EQ(2u, Children(0x1000000 + 50));
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT_TEXT_CLEAR, reinterpret_cast<void*>(uintptr_t(50)), nullptr);
    FrameRunQueuedDeletes();
    EXPECT_EQ(0u, Children(0x1000000 + 50));
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT_TEXT, const_cast<AvFloatTextRecord*>(&floatText), nullptr);
    const uint32_t removed[1] = {50};
    FrameBroadcastMsg(UI_MSG_AGENT_VIEW_DESTROYED, removed, nullptr);
    FrameRunQueuedDeletes();
    for (uint32_t base : {0x1000000u, 0x2000000u, 0x3000000u})
        EXPECT_EQ(0u, Children(base + 50));
    EXPECT_TRUE(FrameGetChild(m_view, 0x3000000 + 51));

    Testing::LogCapture log;
    const AvLabelRecord huge{0x1000000, {0, 0}, text.c_str(), 0, 0xFFFFFFFF, 0, 0, nullptr, 0, 0};
    FrameBroadcastMsg(UI_MSG_AGENT_LABEL_SHOW, const_cast<AvLabelRecord*>(&huge), nullptr);
    EXPECT_FALSE(FrameGetChild(m_view, 0x4000000));
    EXPECT_TRUE(log.Contains("16777216"));
    FrameDestroy(m_view);
    m_view = 0;
}

// Chat lines of channels 1 and 11 raise a speech bubble with the line, except on game maps that
// forbid them.
TEST_F(GmViewInput, ChatLinesRaiseSpeechBubblesWhereTheMapAllowsThem) {
    Testing::CProgramWiring wiring;
    const uint32_t quiet = FindMap(
        [](const ConstMission& row) { return (row.flags & 0x40000) && row.value0 != 5 && !row.value10; });
    ASSERT_LT(quiet, MISSIONS);
    struct Row {
        Mode mode;
        uint32_t mapId;
        uint32_t channel;
        size_t bubbles;
    } rows[] = {{OUTPOST, MISSIONS, 11, 1},
                {OUTPOST, MISSIONS, 1, 1},
                {OUTPOST, MISSIONS, 3, 0},
                {GAME_MAP, quiet, 11, 0}};
    const std::u16string line = TextEncodeId(731);
    for (const Row& row : rows) {
        Enter(row.mode, row.mapId);
        const CharServerText text{row.channel, line.c_str(), nullptr, nullptr, 60, 0};
        FrameBroadcastMsg(UI_MSG_COMM_AGENT, const_cast<CharServerText*>(&text), nullptr);
        EXPECT_EQ(row.bubbles, Children(0x2000000 + 60)) << row.channel;
        if (const HFrame bubble = FrameGetChild(m_view, 0x2000000 + 60)) {
            EXPECT_TRUE(FrameHasClass(bubble, AtMonologProc));
        }
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// A cinematic hides the heads-up codes and stops speech bubbles; its end brings both back.
TEST_F(GmViewInput, ACinematicHidesTheHudAndSilencesSpeechUntilItEnds) {
    Testing::CProgramWiring wiring;
    Enter(OUTPOST);
    const std::u16string line = TextEncodeId(731);
    const CharAgentTextNotice speech{70, line.c_str(), {0, 0}};
    FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN, nullptr, nullptr);
    EXPECT_TRUE(GmViewGetShowMask(14) & 2);
    EXPECT_EQ(1u, GmCamGetModeRequest(0));
    FrameBroadcastMsg(UI_MSG_AGENT_TEXT, const_cast<CharAgentTextNotice*>(&speech), nullptr);
    EXPECT_EQ(0u, Children(0x2000000 + 70));
    FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr);
    EXPECT_FALSE(GmViewGetShowMask(14) & 2);
    EXPECT_EQ(0u, GmCamGetModeRequest(0));
    FrameBroadcastMsg(UI_MSG_AGENT_TEXT, const_cast<CharAgentTextNotice*>(&speech), nullptr);
    EXPECT_EQ(1u, Children(0x2000000 + 70));
    FrameDestroy(m_view);
    m_view = 0;
}

// The map's one-time panel shows at the start of the map, or at the end of the cinematic the map
// starts in; once.
TEST_F(GmViewInput, TheOneTimePanelWaitsForTheEntryCinematic) {
    static uint32_t s_shown;
    s_shown = 0;
    using GmViewDetail::PendingProc;
    static const GmViewMissionOps OPS = {PendingProc, PendingProc, PendingProc,
                                         PendingProc, PendingProc, [](HFrame) { ++s_shown; }};
    GmViewSetMissionOps(&OPS);
    Enter(Mode{MISSION_MAP_GAME, 0, -1, 0, 1});
    EXPECT_EQ(0u, s_shown);
    FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr);
    EXPECT_EQ(1u, s_shown);
    FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr);
    EXPECT_EQ(1u, s_shown);
    FrameDestroy(m_view);
    Enter(GAME_MAP);
    EXPECT_EQ(2u, s_shown);
    FrameDestroy(m_view);
    m_view = 0;
    GmViewSetMissionOps(nullptr);
}

// Entering a map puts it first in the help guide's recent missions, unless the map is of kind 14.
TEST_F(GmViewInput, MapsOfKind14AreNotRecentMissions) {
    const uint32_t kind14 = FindMap([](const ConstMission& row) { return row.type == 14; });
    ASSERT_LT(kind14, MISSIONS);
    const bool had = HelpGuideContextExists();
    if (!had)
        HelpGuideContextCreate();
    HelpGuideMission recent[8] = {};
    const uint32_t before = HelpGuideGetRecentMissions(recent, 8);
    Enter(OUTPOST, kind14);
    EXPECT_EQ(before, HelpGuideGetRecentMissions(recent, 8));
    FrameDestroy(m_view);
    const uint32_t plain = FindMap(Plain);
    Enter(OUTPOST, plain);
    ASSERT_GE(HelpGuideGetRecentMissions(recent, 8), 1u);
    EXPECT_EQ(plain, recent[0].mapId);
    FrameDestroy(m_view);
    m_view = 0;
    if (!had)
        HelpGuideContextDestroy();
}

// A cinematic's start and a revival stop autorun but keep the walking player and its options.
TEST_F(GmViewInput, ACinematicAndARevivalKeepTheWalkingOptions) {
    Enter(OUTPOST);
    GmWalkEnableDoubleTap(1);
    const uint32_t player = IGmWalkGetPlayerForTest();
    const uint32_t agent[1] = {5};
    FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_FOLLOWED_DIED, agent, nullptr);
    FrameBroadcastMsg(UI_MSG_FOLLOWED_RESURRECTED, agent, nullptr);
    EXPECT_TRUE(IGmWalkDoubleTapForTest());
    EXPECT_EQ(player, IGmWalkGetPlayerForTest());
}

// Defeat asks the camera for its defeat mode and revival takes it back; a feature number out of
// range from the server is logged and nothing more.
TEST_F(GmViewInput, DefeatRevivalAndAFeatureOutOfRange) {
    Enter(OUTPOST);
    const uint32_t agent[1] = {5};
    FrameBroadcastMsg(UI_MSG_FOLLOWED_DIED, agent, nullptr);
    EXPECT_EQ(1u, GmCamGetModeRequest(1));
    FrameBroadcastMsg(UI_MSG_FOLLOWED_RESURRECTED, agent, nullptr);
    EXPECT_EQ(0u, GmCamGetModeRequest(1));
    Testing::LogCapture log;
    const uint32_t feature[1] = {132};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_FEATURE_CHANGED, feature, nullptr);
    EXPECT_TRUE(log.Contains("account feature 132 is out of range"));
}

// A click where no ground is under the pointer does nothing at all, not even close the NPC windows.
TEST_F(GmViewInput, AClickWithoutGroundDoesNothing) {
    Enter(OUTPOST);
    GmViewOpenDialog(m_view, 25, true, 0);
    ASSERT_TRUE(DialogGetFrame(m_view, 25));
    FrameMouseMsg click{};
    click.button = 0;
    click.x = 300;
    click.y = 300;
    click.buttonState = 1;
    Send(m_view, FRAME_MSG_MOUSE_DOWN, &click);
    EXPECT_TRUE(DialogGetFrame(m_view, 25));
}

// Template keys ask whether their window shows, then load, manage or save; 209 and 212 need the
// controlled character's summary bit, which a character that has not arrived lacks.
TEST_F(GmViewInput, TemplateKeysAskTheirWindowsFirst) {
    Enter(OUTPOST);
    Spy({UI_MSG_TEMPLATE_DIALOG_QUERY, UI_MSG_TEMPLATE_LOAD, UI_MSG_TEMPLATE_MANAGE, UI_MSG_TEMPLATE_SAVE});
    const struct {
        uint32_t key;
        std::vector<uint32_t> heard;
    } rows[] = {
        {209, {}},
        {210, {UI_MSG_TEMPLATE_DIALOG_QUERY, UI_MSG_TEMPLATE_LOAD}},
        {211, {UI_MSG_TEMPLATE_DIALOG_QUERY, UI_MSG_TEMPLATE_MANAGE}},
        {212, {}},
        {213, {UI_MSG_TEMPLATE_DIALOG_QUERY, UI_MSG_TEMPLATE_SAVE}},
    };
    for (const auto& row : rows) {
        m_heard.clear();
        EXPECT_EQ(1u, Key(row.key));
        std::vector<uint32_t> heard;
        for (const Heard& h : m_heard)
            heard.push_back(h.msg);
        EXPECT_EQ(row.heard, heard) << row.key;
    }
}

// A hover from a list marks the pointer's overlay hover until it ends; windows open and close on
// their messages.
TEST_F(GmViewInput, HoverAndTheWindowsOfTheirMessages) {
    Enter(OUTPOST);
    FrameBroadcastMsg(UI_MSG_AGENT_HOVER, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_OVERLAY_HOVER);
    FrameBroadcastMsg(UI_MSG_AGENT_HOVER, nullptr, nullptr);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_OVERLAY_HOVER);
    FrameBroadcastMsg(UI_MSG_HELP_OPEN, nullptr, nullptr);
    EXPECT_TRUE(DialogGetFrame(m_view, 16));
    GmViewOpenDialog(m_view, 41, true, 0);
    GmViewOpenDialog(m_view, 22, true, 0);
    FrameBroadcastMsg(UI_MSG_ITEM_SALVAGE_CLOSE, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_ITEM_UPGRADE_CLOSE, nullptr, nullptr);
    EXPECT_FALSE(DialogGetFrame(m_view, 41));
    EXPECT_FALSE(DialogGetFrame(m_view, 22));
}

// The pointer pick runs on every fourth prepared frame only, with the filter of the mode.
TEST_F(GmViewInput, ThePointerPickRunsOnEveryFourthFrame) {
    Enter(OUTPOST);
    FrameShowCursor(true);
    FrameMouseMsg move{};
    move.x = 200;
    move.y = 150;
    move.buttonState = 1;
    Send(m_view, FRAME_MSG_MOUSE_MOVE, &move);
    m_calls.clear();
    for (int frame = 0; frame < 9; ++frame) {
        float elapsed = 0.016f;
        Send(m_view, FRAME_MSG_PREPARE, &elapsed);
    }
    FrameShowCursor(false);
    EXPECT_EQ((std::vector<std::string>{"pick 0x60026DB", "pick 0x60026DB", "pick 0x60026DB"}), m_calls);
}

// The person notifications tick with the rendered frames, not with the prepared ones.
TEST_F(GmViewInput, RenderedFramesTickThePersonNotifications) {
    Enter(OUTPOST);
    const bool ownPersons = !PersonContextExists();
    if (ownPersons)
        PersonContextCreate();
    PersonNotifyFriendOnline(u"Pal", u"Name");
    float elapsed = 3.0f;
    Send(m_view, FRAME_MSG_PREPARE, &elapsed);
    EXPECT_EQ(1u, PersonGetPendingCount()) << "not on the prepared frame";
    FrameRenderMsg render{3.0f, 3.0f, 0};
    Send(m_view, FRAME_MSG_RENDER, &render);
    EXPECT_EQ(0u, PersonGetPendingCount()) << "dispatched on the rendered frame";
    if (ownPersons)
        PersonContextDestroy();
}

// A seeded soak of what the clients announce while agents come and go (overlays, speech, dialogue
// lines, hints, trade starts, cinematics, features out of range, heroes and their AI modes,
// notices, guild invitations, bags, trainers and trades asked), playing and observing: nothing
// asserts and no overlay outlives its agent.
TEST_F(GmViewInput, SeededSoakLeavesNoOverlayForARemovedAgent) {
    constexpr uint32_t AGENTS = 40;
    const char16_t* text = TextEncodeId(731);
    uint32_t seed = 112;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const auto overlays = [&](uint32_t agent) {
        return Children(0x1000000 + agent) + Children(0x2000000 + agent) + Children(0x3000000 + agent);
    };
    for (const Mode& mode : {OUTPOST, OBSERVING}) {
        Enter(mode);
        bool cinematic = false;
        for (uint32_t step = 0; step < 5000; ++step) {
            const uint32_t agent = 1 + next() % AGENTS;
            const uint32_t kind = next() % 4;
            switch (next() % 21) {
                case 0: {
                    const uint32_t tag[5] = {agent, 0, 0, 0, kind};
                    FrameBroadcastMsg(UI_MSG_AGENT_LABEL_SHOW, tag, nullptr);
                    break;
                }
                case 1: {
                    const uint32_t tag[5] = {agent, 0, 0, 0, kind + 1};
                    FrameBroadcastMsg(UI_MSG_AGENT_LABEL_UPDATE, tag, nullptr);
                    break;
                }
                case 2: {
                    const uint32_t speech[4] = {agent, 0, 3000, kind};
                    FrameBroadcastMsg(UI_MSG_AGENT_TEXT, speech, nullptr);
                    break;
                }
                case 3: {
                    const uint32_t floating[2] = {agent, 0};
                    FrameBroadcastMsg(kind & 1 ? UI_MSG_AGENT_FLOAT_VALUE : UI_MSG_AGENT_FLOAT_TEXT, floating,
                                      nullptr);
                    break;
                }
                case 4: {
                    const uint32_t removed[1] = {agent};
                    FrameBroadcastMsg(UI_MSG_AGENT_VIEW_DESTROYED, removed, nullptr);
                    ASSERT_EQ(0u, overlays(agent)) << "step " << step;
                    break;
                }
                case 5: {
                    const CharAgentNotice notice{agent, text, text, 0, kind & 1};
                    FrameBroadcastMsg(UI_MSG_AGENT_NOTICE, &notice, nullptr);
                    break;
                }
                case 6: {
                    const CharHintNotice hint{100 + kind, text, nullptr, nullptr, 0, 0, 0, 1000, 0};
                    FrameBroadcastMsg(kind == 3 ? UI_MSG_HINT_END : UI_MSG_HINT, &hint, nullptr);
                    break;
                }
                case 7: {
                    const uint32_t trade[2] = {kind & 1, agent};
                    FrameBroadcastMsg(UI_MSG_TRADE_OPENED, trade, nullptr);
                    break;
                }
                case 8:
                    cinematic = !cinematic;
                    FrameBroadcastMsg(cinematic ? UI_MSG_CINEMATIC_BEGIN : UI_MSG_CINEMATIC_END, nullptr,
                                      nullptr);
                    break;
                case 9: {
                    const uint32_t feature[1] = {next() % 200};
                    FrameBroadcastMsg(UI_MSG_ACCOUNT_FEATURE_CHANGED, feature, nullptr);
                    break;
                }
                case 10: {
                    const CharServerText line{kind == 0 ? 1u : 11u, text, nullptr, nullptr, agent, 0};
                    FrameBroadcastMsg(UI_MSG_COMM_AGENT, &line, nullptr);
                    break;
                }
                case 11: {
                    const CharActiveHero hero{kind == 0 ? 16u : kind, agent, 0, kind % 3, {}, 0};
                    FrameBroadcastMsg(kind & 1 ? UI_MSG_HERO_AI_MODE : UI_MSG_HERO_ACTIVATED,
                                      const_cast<CharActiveHero*>(&hero), nullptr);
                    break;
                }
                case 12:
                    FrameBroadcastMsg(UI_MSG_SERVER_NOTICE, const_cast<char16_t*>(text), nullptr);
                    break;
                case 13: {
                    const MissionChatNotice notice{text, kind & 1 ? text : nullptr, kind & 2, -1.0f,
                                                   0xFFFFFFFF};
                    FrameBroadcastMsg(UI_MSG_CHAT_NOTICE, const_cast<MissionChatNotice*>(&notice), nullptr);
                    break;
                }
                case 14: {
                    const uint32_t flags[3] = {agent, 0, kind};
                    FrameBroadcastMsg(UI_MSG_PLAYER_FLAGS, flags, nullptr);
                    break;
                }
                case 15:
                    FrameBroadcastMsg(UI_MSG_MOVEMENT_RELEASED, nullptr, nullptr);
                    break;
                case 16: {
                    GuildClient::Invite invite{};
                    invite.kind = next() % 5;
                    FrameBroadcastMsg(UI_MSG_GUILD_INVITE_ADDED, &invite, nullptr);
                    break;
                }
                case 17:
                    FrameBroadcastMsg(UI_MSG_CORE_ACTION_PLAYER, reinterpret_cast<void*>(uintptr_t(agent)),
                                      nullptr);
                    break;
                case 18: {
                    const uint32_t bag[3] = {1, next() % 8, agent};
                    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ADDED, bag, nullptr);
                    break;
                }
                case 19: {
                    const uint32_t notice[3] = {agent, next() % 3000, kind & 1};
                    FrameBroadcastMsg(UI_MSG_SKILL_NOTICE, notice, nullptr);
                    break;
                }
                default: {
                    const uint32_t shake[3] = {std::bit_cast<uint32_t>(3.3f), std::bit_cast<uint32_t>(1.0f),
                                               agent};
                    FrameBroadcastMsg(UI_MSG_POINT_AGENT, shake, nullptr);
                    break;
                }
            }
        }
        for (uint32_t agent = 1; agent <= AGENTS; ++agent) {
            const uint32_t removed[1] = {agent};
            FrameBroadcastMsg(UI_MSG_AGENT_VIEW_DESTROYED, removed, nullptr);
            EXPECT_EQ(0u, overlays(agent)) << agent;
        }
        FrameDestroy(m_view);
        m_view = 0;
    }
}

}  // namespace
}  // namespace GmViewInputTest
