// The state driver "Game" over fake screens: the state it answers, the pre-game scene's automatic
// login, travel and the load screen, the game view, a closed link and the connect results, and
// where entering the world goes.
#include "Game/Ui/UiGame.h"

#include "Base/Os/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"  // GcSetContext
#include "Game/Param/LoginInfo.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Loading/LdFrame.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiContext.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiReconnect.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/ReconnectRecordFixture.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the fake screens saw: per child code, the messages in order and the create parameter.
struct Seen {
    std::vector<uint32_t> messages;
    uintptr_t createParam = 0;
    LdFrameCreateParam loading = {};
    UiPregameAutoLogin autoLogin = {};
    uint32_t autoLogins = 0;
    uint32_t stateWhileDestroyed = 0xFFFFFFFF;
};
Seen* s_seen;  // by child code, UI_GAME_CHILDREN entries
uint32_t s_sceneState = UI_STATE_PREGAME_LOGIN;

uint32_t FakeScreen(const FrameMsgHdr& hdr, void* data, void* out) {
    if (!hdr.frameId)
        return FrameDefProc(hdr, data, out);  // the class's own messages
    Seen& seen = s_seen[FrameGetChildCode(hdr.frameId) % UI_GAME_CHILDREN];
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            void* param = data ? *static_cast<void**>(data) : nullptr;
            seen.createParam = reinterpret_cast<uintptr_t>(param);
            if (FrameGetChildCode(hdr.frameId) == UI_GAME_CHILD_LOADING && param)
                seen.loading = *static_cast<const LdFrameCreateParam*>(param);
            break;
        }
        case FRAME_MSG_DESTROY:
            seen.stateWhileDestroyed = UiGetState();
            break;
        case UI_PREGAME_MSG_GET_STATE:
            *static_cast<uint32_t*>(out) = s_sceneState;
            return 0;
        case UI_PREGAME_MSG_AUTO_LOGIN:
            seen.autoLogin = *static_cast<const UiPregameAutoLogin*>(data);
            ++seen.autoLogins;
            return 0;
        default:
            if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < 0x10000000)
                seen.messages.push_back(hdr.msgId);
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// What the driver asked of the game client's travel.
std::vector<std::vector<uint32_t>> s_travel;
const MissionLinkOps FAKE_LINK = {
    [] { s_travel.push_back({0}); },
    [](uint32_t gameTypeWord, uint32_t mapId, uint32_t district, uint32_t territory, const char16_t*,
       const uint8_t (&)[16], const uint8_t (&)[16], uint32_t language) {
        s_travel.push_back({1, gameTypeWord, mapId, district, territory, language});
    },
    [](uint32_t, uint32_t mapId, const NetAddr&, uint32_t, uint32_t, uint32_t) {
        s_travel.push_back({2, mapId});
    },
    [](uint32_t kind) {
        s_travel.push_back({3, kind});
    },
    [] {},
    [](uint32_t) {},
    [](uint8_t (&guid)[16]) { memset(guid, 0, 16); },
    [](uint32_t) {},
    [](float, void (*)()) {},
    [](void (*)()) {},
    [](uint32_t* text, uint32_t* audio) { *text = *audio = 0; },
};

const UiGameScreens FAKES = {FakeScreen, FakeScreen, FakeScreen, FakeScreen,
                             FakeScreen, FakeScreen, FakeScreen};

class UiGameTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_seen = m_seen;
        s_sceneState = UI_STATE_PREGAME_LOGIN;
        UiGameSetScreens(&FAKES);
        MissionCliSetLinkOps(&FAKE_LINK);
        s_travel.clear();
        DistrictCountsCreate();
        // The game client posts its outcomes (a logout's end) to the test's event context.
        GcSetContext(EvtContextGet());
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        m_record = *UiGetStartupRecord();
    }
    void TearDown() override {
        if (m_game && FrameIsValid(m_game))
            FrameDestroy(m_game);
        *Record() = m_record;
        UiGameSetScreens(nullptr);
        MissionCliSetLinkOps(nullptr);
        DistrictCountsDestroy();
        GcSetContext(nullptr);
        MissionCliSetAccountName(u"");
        s_seen = nullptr;
        UiTest::TearDown();
    }
    // The start-up record is the interface's copy; the tests fill in the login it carries.
    static LoginInfo* Record() { return const_cast<LoginInfo*>(UiGetStartupRecord()); }
    HFrame Start() {
        m_game = FrameCreate(m_parent, 0, 2, UiGameProc, nullptr, u"Game");
        return m_game;
    }
    HFrame Child(uint32_t code) { return FrameGetChild(m_game, code); }
    HFrame Make(uint32_t code) { return FrameCreate(m_game, 0, code, FakeScreen, nullptr, nullptr); }
    void Broadcast(uint32_t msg, const void* data) { FrameBroadcastMsg(msg, data, nullptr); }
    void Connecting(uint32_t mapId) {
        UiGameConnecting connecting = {mapId, 1, 0};
        Broadcast(UI_MSG_GAME_CONNECTING, &connecting);
    }
    void LinkClosed(uint32_t endCode) { Broadcast(UI_MSG_GAME_LINK_CLOSED, &endCode); }
    void ConnectResult(uint32_t result) {
        UiGameConnectResult connect = {result, {}, 0};
        Broadcast(UI_MSG_GAME_CONNECT_RESULT, &connect);
    }

    Seen m_seen[UI_GAME_CHILDREN];
    LoginInfo m_record = {};
    HFrame m_game = 0;
};

TEST_F(UiGameTest, TheStateComesFromTheChildrenInTheirOrder) {
    Start();
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, UiGetState());
    s_sceneState = UI_STATE_PREGAME_CHAR_SELECT;
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState());
    struct Step {
        uint32_t child;
        uint32_t state;
    };
    // Each child added outranks those before it.
    for (const Step& step :
         {Step{UI_GAME_CHILD_ACCOUNT_EDIT, UI_STATE_ACCOUNT_EDIT},
          Step{UI_GAME_CHILD_LOADING, UI_STATE_LOADING}, Step{UI_GAME_CHILD_GAME_VIEW, UI_STATE_GAME},
          Step{UI_GAME_CHILD_CHAR_CREATE, UI_STATE_CHAR_CREATE}}) {
        Make(step.child);
        EXPECT_EQ(step.state, UiGetState()) << step.child;
    }
    FrameDestroy(Child(UI_GAME_CHILD_CHAR_CREATE));
    // A child being destroyed no longer counts.
    EXPECT_EQ(UI_STATE_GAME, m_seen[UI_GAME_CHILD_CHAR_CREATE].stateWhileDestroyed);
    UiGameLeave leave = {1, 1};
    Broadcast(UI_MSG_GAME_LEAVE, &leave);
    EXPECT_EQ(UI_STATE_GAME_LEAVING, UiGetState());
    FrameDestroyChildren(m_game);
    EXPECT_EQ(UI_STATE_NONE, UiGetState());
}

TEST_F(UiGameTest, ASecondGameFrameAsserts) {
    Start();
    // A second frame's create, as the frame system would deliver it.
    FrameMsgHdr hdr = {m_game, FRAME_MSG_CREATE, nullptr, 0, 0, 0};
    EXPECT_ASSERT(UiGameProc(hdr, nullptr, nullptr), "!s_instance++");
}

TEST_F(UiGameTest, TheSceneLogsInByItselfOnlyWithAccountPasswordAndCharacter) {
    struct Case {
        const char16_t* account;
        const char16_t* password;
        const char16_t* character;
        uint32_t logins;
    };
    for (const Case& c : {Case{u"a@b", u"pw", u"Hero", 1}, Case{u"", u"pw", u"Hero", 0},
                          Case{u"a@b", u"", u"Hero", 0}, Case{u"a@b", u"pw", u"", 0}}) {
        LoginInfo* record = Record();
        StrCopy(record->email, c.account, LOGIN_EMAIL_CHARS);
        StrCopy(record->password, c.password, LOGIN_PASSWORD_CHARS);
        StrCopy(record->characterName, c.character, LOGIN_CHARACTER_CHARS);
        m_seen[UI_GAME_CHILD_PREGAME] = {};
        Start();
        EXPECT_EQ(c.logins, m_seen[UI_GAME_CHILD_PREGAME].autoLogins) << (c.account[0] ? 1 : 0);
        if (c.logins) {
            EXPECT_EQ(std::u16string(u"pw"),
                      std::u16string(m_seen[UI_GAME_CHILD_PREGAME].autoLogin.password));
            EXPECT_EQ(std::u16string(u"Hero"),
                      std::u16string(m_seen[UI_GAME_CHILD_PREGAME].autoLogin.characterName));
        }
        FrameDestroy(m_game);
        m_game = 0;
    }
}

TEST_F(UiGameTest, TravelShowsTheLoadScreenUnlessACharacterIsBeingCreated) {
    Start();
    Make(UI_GAME_CHILD_WAIT_TRAVEL);
    Connecting(77);
    EXPECT_FALSE(Child(UI_GAME_CHILD_PREGAME));
    EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_TRAVEL));
    ASSERT_TRUE(Child(UI_GAME_CHILD_LOADING));
    EXPECT_EQ(77u, m_seen[UI_GAME_CHILD_LOADING].loading.mapId);
    EXPECT_EQ(1u, m_seen[UI_GAME_CHILD_LOADING].loading.snapshot);
    EXPECT_EQ(UI_STATE_LOADING, UiGetState());

    FrameDestroy(m_game);
    Start();
    s_sceneState = UI_STATE_PREGAME_CHAR_SELECT;
    int enter = 1;
    FrameNotify(Child(UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_CREATE, &enter, nullptr);
    EXPECT_EQ(UI_GAME_FLAG_CREATING | UI_GAME_FLAG_CREATE_OPTION, UiGameGetFlags());
    EXPECT_TRUE(Child(UI_GAME_CHILD_WAIT_ENTER));
    Connecting(78);
    EXPECT_FALSE(Child(UI_GAME_CHILD_LOADING));
    EXPECT_TRUE(Child(UI_GAME_CHILD_PREGAME));
}

TEST_F(UiGameTest, TheGameViewTakesOverAndFadesTheLoadScreen) {
    Start();
    Connecting(77);
    Make(UI_GAME_CHILD_SERVER_MESSAGE);
    Broadcast(UI_MSG_CHAR_CONTROL_RESET, nullptr);
    ASSERT_TRUE(Child(UI_GAME_CHILD_GAME_VIEW));
    EXPECT_FALSE(Child(UI_GAME_CHILD_SERVER_MESSAGE));
    ASSERT_TRUE(Child(UI_GAME_CHILD_LOADING));
    EXPECT_EQ(std::vector<uint32_t>{LD_FRAME_MSG_DONE}, m_seen[UI_GAME_CHILD_LOADING].messages);
    EXPECT_EQ(UI_STATE_GAME, UiGetState());
    // The game view's windows are popups: while the load screen fades out it still covers them, and
    // the heads-up display shows through it, not over it.
    const HFrame window =
        FrameCreate(Child(UI_GAME_CHILD_GAME_VIEW), FRAME_STYLE_POPUP, 1, FrameDefProc, nullptr, u"Window");
    FrameSetRect(m_game, {0, 0}, {800, 600});
    FrameSetRect(window, {10, 10}, {100, 100});
    FrameLayoutRun();
    EXPECT_GT(FrameCacheGetDepth(Child(UI_GAME_CHILD_LOADING)), FrameCacheGetDepth(window));
    FrameDestroy(window);

    // The server may report the character again (a reset): the view stays, nothing asserts.
    const HFrame view = Child(UI_GAME_CHILD_GAME_VIEW);
    Testing::LogCapture log;
    Broadcast(UI_MSG_CHAR_CONTROL_RESET, nullptr);
    EXPECT_EQ(view, Child(UI_GAME_CHILD_GAME_VIEW));
    EXPECT_EQ(1u, m_seen[UI_GAME_CHILD_LOADING].messages.size());
    EXPECT_TRUE(log.Contains("already shown"));
}

TEST_F(UiGameTest, WithoutALoadScreenTheGameViewLogsAndGoesOn) {
    Start();
    Testing::LogCapture log;
    Broadcast(UI_MSG_CHAR_CONTROL_RESET, nullptr);
    EXPECT_TRUE(Child(UI_GAME_CHILD_GAME_VIEW));
    EXPECT_TRUE(log.Contains("UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen."));
}

TEST_F(UiGameTest, ALinkClosedOutsideTheGameGoesToCharacterSelectOrLogin) {
    struct Case {
        uint32_t endCode;
        uint32_t leaveKeepsLogin;  // 1 leave to character select, 0 log out
        bool loginScreen;
        bool error;
    };
    for (const Case& c : {Case{0, 1, false, false}, Case{1, 1, false, false}, Case{7, 1, false, true},
                          Case{31, 0, true, true}}) {
        Start();
        Connecting(77);
        Broadcast(UI_MSG_CHAR_CONTROL_RESET, nullptr);
        UiGameLeave leave = {1, c.leaveKeepsLogin};
        Broadcast(UI_MSG_GAME_LEAVE, &leave);
        m_seen[UI_GAME_CHILD_PREGAME] = {};
        LinkClosed(c.endCode);
        EXPECT_FALSE(Child(UI_GAME_CHILD_GAME_VIEW)) << c.endCode;
        ASSERT_TRUE(Child(UI_GAME_CHILD_PREGAME)) << c.endCode;
        // The login screen gets the account name, character select nothing.
        EXPECT_EQ(c.loginScreen, m_seen[UI_GAME_CHILD_PREGAME].createParam != 0) << c.endCode;
        EXPECT_EQ(c.error, Child(UI_GAME_CHILD_ERROR_LINK) != 0) << c.endCode;
        FrameDestroy(m_game);
        m_game = 0;
    }
}

TEST_F(UiGameTest, ConnectResultsShowTheirDialogs) {
    struct Case {
        uint32_t result;
        uint32_t child;  // the child that shows it; 0 none
        bool loginScreen;
    };
    for (const Case& c :
         {Case{0, 0, false}, Case{1, 0, true}, Case{5, UI_GAME_CHILD_ERROR_CONNECT, false},
          Case{106, UI_GAME_CHILD_ERROR_ACCOUNT, false}, Case{116, UI_GAME_CHILD_ERROR_ACCOUNT, false},
          Case{45, UI_GAME_CHILD_ERROR_CONNECT, false}}) {
        Start();
        Make(UI_GAME_CHILD_WAIT_TRAVEL);
        Make(UI_GAME_CHILD_WAIT_ENTER);
        m_seen[UI_GAME_CHILD_PREGAME] = {};
        ConnectResult(c.result);
        EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_TRAVEL)) << c.result;
        EXPECT_EQ(c.result == 0, Child(UI_GAME_CHILD_WAIT_ENTER) != 0) << c.result;
        for (uint32_t code : {UI_GAME_CHILD_ERROR_CONNECT, UI_GAME_CHILD_ERROR_ACCOUNT}) {
            EXPECT_EQ(code == c.child, Child(code) != 0) << c.result << " " << code;
        }
        EXPECT_EQ(c.child == UI_GAME_CHILD_ERROR_ACCOUNT, Child(UI_GAME_CHILD_ACCOUNT_EDIT) != 0) << c.result;
        // Text 1260's dialog has no details and is not modal: the standard box with its icon.
        if (c.child == UI_GAME_CHILD_ERROR_ACCOUNT)
            EXPECT_EQ(0x188000u, FrameTestStyles(FrameGetChild(Child(c.child), UI_ERROR_CHILD_BOX), 0x588000))
                << c.result;
        EXPECT_EQ(c.loginScreen, m_seen[UI_GAME_CHILD_PREGAME].createParam != 0) << c.result;
        FrameDestroy(m_game);
        m_game = 0;
    }
}

TEST_F(UiGameTest, AMapLoadAlwaysAnswersAndSkipsTheWarmUpAtAPointThatIsNone) {
    Start();
    Connecting(77);
    uint32_t result = 0xFFFFFFFF;
    UiGameMapLoad unreadable = {nullptr, 77, 0, 0, 0, 0, 1, &result};
    Broadcast(UI_MSG_MAP_LOAD, &unreadable);
    EXPECT_EQ(0u, result);
    EXPECT_EQ(0u, UiGameGetConnectFlags());
    Testing::LogCapture log;
    // The default map stands in for a map file; the server's spawn point is not a number.
    UiGameMapLoad load = {u"(null)", 77, 0, std::nanf(""), 0, 0, 1, &result};
    Broadcast(UI_MSG_MAP_LOAD, &load);
    EXPECT_EQ(1u, result);
    EXPECT_EQ(1u, UiGameGetConnectFlags());
    EXPECT_TRUE(log.Contains("is not finite; no warm-up render"));
    // With spawn bit 0 the game view comes without the load screen's fade.
    Broadcast(UI_MSG_CHAR_CONTROL_RESET, nullptr);
    EXPECT_TRUE(Child(UI_GAME_CHILD_GAME_VIEW));
    EXPECT_TRUE(m_seen[UI_GAME_CHILD_LOADING].messages.empty());
}

// The server brings the map's agents (the player's character first) before it hands over the
// character's control: the agent view's layer is up from the map load on, so each of them gets a
// view that the camera can follow once the game view shows.
TEST_F(UiGameTest, AgentsThatArriveBeforeTheGameViewGetTheirViews) {
    static std::vector<AgentId> s_asked;
    s_asked.clear();
    const AvHooks saved = AvGetHooks();
    AvHooks hooks = saved;
    hooks.AvCharViewCreate = [](AgentId agent, uint32_t, uint32_t, uint32_t) -> IAgentView::CAgent* {
        s_asked.push_back(agent);
        return nullptr;
    };
    AvSetHooks(&hooks);
    Start();
    Connecting(77);
    uint32_t result = 0;
    // No device here: a spawn point that is no number skips the warm-up render.
    UiGameMapLoad load = {u"(null)", 77, 0, std::nanf(""), 0, 0, 0, &result};
    Broadcast(UI_MSG_MAP_LOAD, &load);
    ASSERT_EQ(1u, result);
    AvCharCreate(10, 0x20000001);
    Broadcast(UI_MSG_CHAR_CONTROL_RESET, nullptr);
    EXPECT_TRUE(Child(UI_GAME_CHILD_GAME_VIEW));
    EXPECT_EQ(s_asked, std::vector<AgentId>{10});
    FrameDestroy(m_game);
    m_game = 0;
    AvSetHooks(&saved);
}

TEST_F(UiGameTest, ARepeatedMapReadyIsLoggedNotAsserted) {
    Start();
    s_sceneState = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    FrameNotify(Child(UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_CREATE, nullptr, nullptr);
    Broadcast(UI_MSG_MAP_READY, nullptr);
    EXPECT_TRUE(Child(UI_GAME_CHILD_CHAR_CREATE));
    EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_ENTER));
    EXPECT_EQ(std::vector<uint32_t>{UI_PREGAME_MSG_ENTER_CREATION}, m_seen[UI_GAME_CHILD_PREGAME].messages);
    const auto* param =
        reinterpret_cast<const UiGameCharCreateParam*>(m_seen[UI_GAME_CHILD_CHAR_CREATE].createParam);
    ASSERT_TRUE(param);
    Testing::LogCapture log;
    Broadcast(UI_MSG_MAP_READY, nullptr);
    EXPECT_TRUE(log.Contains("Map ready while the character creation is not being prepared"));
}

TEST_F(UiGameTest, ChildrenNotificationsDoWhatTheirRowSays) {
    enum Outcome {
        SCENE_SHOWN,
        LOGIN_SCREEN,
        CHAR_SELECT,
        CHILD_MADE,
        CHILD_GONE,
        CANCELLED,
        CREATING_CLEARED
    };
    struct Row {
        uint32_t child;
        uint32_t code;
        Outcome outcome;
        uint32_t made;  // the child that CHILD_MADE expects
    };
    const Row rows[] = {
        {UI_GAME_CHILD_ACCOUNT_CREATE, 7, SCENE_SHOWN, 0},
        {UI_GAME_CHILD_ACCOUNT_EDIT, 7, SCENE_SHOWN, 0},
        {UI_GAME_CHILD_CHAR_CREATE, 7, LOGIN_SCREEN, 0},
        {UI_GAME_CHILD_CHAR_CREATE, 8, CREATING_CLEARED, 0},
        {UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_ACCOUNT_CREATE, CHILD_MADE, UI_GAME_CHILD_ACCOUNT_CREATE},
        {UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_ACCOUNT_EDIT, CHILD_MADE, UI_GAME_CHILD_ACCOUNT_EDIT},
        {UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_ACCOUNT_CREATE_NEW, CHILD_MADE,
         UI_GAME_CHILD_ACCOUNT_CREATE},
        {UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_ACCOUNT_EDIT_2000, CHILD_MADE, UI_GAME_CHILD_ACCOUNT_EDIT},
        {UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_CREATE, CHILD_MADE, UI_GAME_CHILD_WAIT_ENTER},
        {UI_GAME_CHILD_WAIT_ENTER, 8, CANCELLED, 0},
        {UI_GAME_CHILD_RECONNECT, 8, LOGIN_SCREEN, 0},
        {UI_GAME_CHILD_RECONNECT_LOGIN, 8, CHILD_GONE, 0},
        {UI_GAME_CHILD_PARTY_PROMPT, 12, CHILD_MADE, UI_GAME_CHILD_WAIT_TRAVEL},
        {UI_GAME_CHILD_WAIT_TRAVEL, 8, CANCELLED, 0},
        {UI_GAME_CHILD_LEAVE_CHOICE, 7, LOGIN_SCREEN, 0},
        {UI_GAME_CHILD_LEAVE_CHOICE, 8, CHAR_SELECT, 0},
        {UI_GAME_CHILD_ERROR_CONNECT, 7, LOGIN_SCREEN, 0},
        {UI_GAME_CHILD_ERROR_CONNECT, 8, CHILD_MADE, UI_GAME_CHILD_WAIT_TRAVEL},
    };
    for (const Row& row : rows) {
        Start();
        const HFrame child = row.child == UI_GAME_CHILD_PREGAME ? Child(row.child) : Make(row.child);
        FrameEnable(Child(UI_GAME_CHILD_PREGAME), false);  // as a wait dialog leaves it
        for (Seen& seen : m_seen)
            seen = {};
        s_travel.clear();
        FrameNotify(child, row.code, nullptr, nullptr);
        const Seen& scene = m_seen[UI_GAME_CHILD_PREGAME];
        const char* what = "";
        switch (row.outcome) {
            case SCENE_SHOWN:
                what = "scene shown";
                EXPECT_EQ(std::vector<uint32_t>{UI_PREGAME_MSG_SHOW}, scene.messages);
                FrameRunQueuedDeletes();
                EXPECT_FALSE(Child(row.child)) << "the account screen that stepped back is closed";
                break;
            case LOGIN_SCREEN:
                what = "login screen";
                EXPECT_TRUE(Child(UI_GAME_CHILD_PREGAME) && scene.createParam != 0);
                break;
            case CHAR_SELECT:
                what = "character select";
                EXPECT_TRUE(Child(UI_GAME_CHILD_PREGAME) && scene.createParam == 0);
                break;
            case CHILD_MADE:
                what = "child made";
                EXPECT_TRUE(Child(row.made));
                break;
            case CHILD_GONE:
                what = "child gone";
                EXPECT_FALSE(Child(row.child));
                break;
            case CANCELLED:
                what = "cancelled";
                EXPECT_FALSE(Child(row.child));
                EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
                break;
            case CREATING_CLEARED:
                what = "creating cleared";
                EXPECT_EQ(0u, UiGameGetFlags() & UI_GAME_FLAG_CREATING);
                break;
        }
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "row child " << row.child << " code " << row.code << ": " << what;
            break;
        }
        FrameDestroy(m_game);
        m_game = 0;
    }
}

TEST_F(UiGameTest, EnteringTheWorldPicksItsTarget) {
    const uint8_t zero[16] = {};
    const uint8_t key[16] = {1, 2, 3};
    MissionSummary keyed = {};
    keyed.guild[0] = 0x04030201;
    MissionSummary farMap = {};
    farMap.mapId = 900;  // a last map the login server reports out of range
    MissionSummary known = {};
    known.mapId = 0;
    struct Case {
        uint32_t mapId;
        const uint8_t* key;
        const MissionSummary* summary;
        bool reset;
        uint32_t kind;
        uint32_t targetMap;
    };
    for (const Case& c : {Case{77, zero, nullptr, false, UI_CONNECT_BY_MAP, 77},
                          Case{UI_GAME_MAP_NONE, key, nullptr, false, UI_CONNECT_BY_KEY, UI_GAME_MAP_NONE},
                          Case{UI_GAME_MAP_NONE, zero, nullptr, true, UI_CONNECT_BY_MAP, 0},
                          Case{UI_GAME_MAP_NONE, zero, nullptr, false, UI_CONNECT_BY_MAP, 0},
                          Case{UI_GAME_MAP_NONE, zero, &keyed, false, UI_CONNECT_BY_KEY, UI_GAME_MAP_NONE},
                          Case{UI_GAME_MAP_NONE, zero, &farMap, false, UI_CONNECT_BY_MAP, 0},
                          Case{UI_GAME_MAP_NONE, zero, &known, false, UI_CONNECT_BY_MAP, 0},
                          Case{900, zero, nullptr, false, UI_CONNECT_BY_MAP, 0}}) {
        const UiConnectTarget target =
            UiGameEnterTarget(c.mapId, *reinterpret_cast<const uint8_t(*)[16]>(c.key), c.summary, c.reset);
        EXPECT_EQ(c.kind, target.kind) << c.mapId;
        EXPECT_EQ(c.targetMap, target.mapId) << c.mapId;
    }
}

// A summary is taken only when it changed; server-fed professions and items it cannot show are
// refused with a log line.
bool s_summaryGiven;
UiGameSummarySource s_summary;
bool Summary(UiGameSummarySource* source) {
    *source = s_summary;
    return s_summaryGiven;
}

TEST_F(UiGameTest, TheSummaryIsTakenOnlyWhenItChanged) {
    UiGameSetSummaryProc(Summary);
    s_summaryGiven = true;
    s_summary = {};
    s_summary.summary.level = 5;
    const uint32_t before = UiGameGetSummaryUploads();
    UiGameUploadSummary(12, 3);
    UiGameUploadSummary(12, 3);
    EXPECT_EQ(before + 1, UiGameGetSummaryUploads());
    UiGameUploadSummary(13, 3);
    EXPECT_EQ(before + 2, UiGameGetSummaryUploads());
    Testing::LogCapture log;
    s_summary.primary = 11;
    UiGameUploadSummary(14, 3);
    EXPECT_TRUE(log.Contains("profession invalid"));
    s_summary.primary = 1;
    s_summary.summary.itemCount = 1;
    s_summary.summary.itemId[0] = 0xFFFFF;
    UiGameUploadSummary(14, 3);
    EXPECT_TRUE(log.Contains("item invalid"));
    EXPECT_EQ(before + 2, UiGameGetSummaryUploads());
    s_summaryGiven = false;
    UiGameUploadSummary(15, 3);
    EXPECT_EQ(before + 2, UiGameGetSummaryUploads());
    UiGameSetSummaryProc(nullptr);
}

// In a guild hall the summary carries the own guild's key when that guild has a hall (status 40)
// and the hall's guild is known and not marked away (flag 4); elsewhere, and for a map the server
// names, the key stays zero. The guild and mission clients take the server's records.
TEST_F(UiGameTest, TheSummaryCarriesTheOwnGuildsKeyInItsHall) {
    Testing::CliRows<GuildCliSendRows, GuildCliRecvRows> guildRows;
    Testing::CCliMsgHarness guild{0x7C, guildRows.send, guildRows.sendCount, guildRows.recv,
                                  guildRows.recvCount};
    MissionTest::Rows missionRows = MissionTest::TableRows();
    Testing::CCliMsgHarness mission{MissionTest::PROTOCOL, missionRows.send, missionRows.sendCount,
                                    missionRows.recv, missionRows.recvCount};
    uint32_t hall = MISSIONS, other = MISSIONS;
    for (uint32_t id = 0; id < MISSIONS; ++id) {
        const uint32_t type = ConstMissionGetClientData(id)->type;
        if (type == 4 && hall == MISSIONS)
            hall = id;
        if (type != 4 && type != 0 && other == MISSIONS)
            other = id;
    }
    ASSERT_LT(hall, MISSIONS);
    ASSERT_LT(other, MISSIONS);
    const uint8_t ownKey[16] = {0x11, 0x22, 0x33, 0x44, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xA5};
    const uint8_t otherKey[16] = {0x77};
    struct Case {
        const char* what;
        uint32_t map;        // where the character stands
        uint32_t asked;      // the map the request names
        uint32_t status;     // the own guild's
        uint32_t hallFlags;  // the hall guild's information flags: 2 marks the hall's guild, 1 is flag 4
        bool own;            // the hall's guild is the own guild
        bool keyed;
    };
    // The hall's guild stays named once a record marked it, so its unknown case goes first.
    const Case cases[] = {
        {"hall guild unknown", hall, UI_GAME_MAP_NONE, 40, 0, true, false},
        {"own hall", hall, UI_GAME_MAP_NONE, 40, 2, true, true},
        {"another guild's hall", hall, UI_GAME_MAP_NONE, 45, 2, false, true},
        {"no hall yet", hall, UI_GAME_MAP_NONE, 39, 2, true, false},
        {"hall guild marked away", hall, UI_GAME_MAP_NONE, 40, 3, true, false},
        {"not a hall", other, UI_GAME_MAP_NONE, 40, 2, true, false},
        {"a named map", hall, 12, 40, 2, true, false},
    };
    UiGameSetSummaryProc(Summary);
    s_summaryGiven = true;
    uint32_t level = 0;
    for (const Case& c : cases) {
        GuildCliReset();
        ASSERT_TRUE(guild.Deliver({288, 3, uintptr_t(ownKey), uintptr_t(u"Own"), uintptr_t(u"OWN"), c.status,
                                   1, 2, 3, 4, 5, 6, 7, 0, 0, c.own ? c.hallFlags : 0u}));
        if (!c.own) {
            ASSERT_TRUE(guild.Deliver({288, 4, uintptr_t(otherKey), uintptr_t(u"Other"), uintptr_t(u"OTH"),
                                       45, 1, 2, 3, 4, 5, 6, 7, 0, 0, c.hallFlags}));
        }
        ASSERT_TRUE(guild.Deliver({280, 3, uintptr_t(ownKey), 5}));
        ASSERT_TRUE(mission.Deliver({409, 12, c.map, MISSION_MAP_OUTPOST, 0, 0, 0}));
        s_summary = {};
        s_summary.summary.level = ++level;  // every case a new summary
        const uint32_t before = UiGameGetSummaryUploads();
        UiGameUploadSummary(c.asked, 3);
        ASSERT_EQ(before + 1, UiGameGetSummaryUploads()) << c.what;
        MissionSummary taken;
        ASSERT_TRUE(UiGameGetLastSummary(&taken)) << c.what;
        uint8_t key[16];
        memcpy(key, taken.guild, 16);
        const uint8_t zero[16] = {};
        EXPECT_EQ(0, memcmp(c.keyed ? ownKey : zero, key, 16)) << c.what;
        EXPECT_EQ(c.asked == UI_GAME_MAP_NONE ? c.map : c.asked, taken.mapId) << c.what;
    }
    UiGameSetSummaryProc(nullptr);
    GuildCliReset();
}

// ---- The reconnect record ----

uint32_t OutpostMap() {
    for (uint32_t id = 1; id < MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->type == 2)
            return id;
    return MISSIONS;
}

// What a reconnect dialog shows: its message and whether Yes waits for a countdown.
struct ReconnectShown {
    std::u16string message;
    bool countdown = false;
};
ReconnectShown Shown(HFrame dialog) {
    ReconnectShown shown;
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(dialog, DLG_RECONNECT_MESSAGE)), &coded);
    if (coded.Count())
        shown.message = coded.Ptr();
    shown.countdown = FrameGetChild(dialog, DLG_RECONNECT_TIMER) != 0 &&
                      !FrameIsEnabled(FrameGetChild(dialog, DLG_RECONNECT_YES));
    return shown;
}
std::u16string TextOf(uint32_t id) {
    return std::u16string(TextEncodeId(id));
}

class UiGameReconnectTest : public UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        m_outpost = OutpostMap();
        ASSERT_LT(m_outpost, MISSIONS);
    }
    void TearDown() override {
        MissionCliDeleteReconnectRecord();
        UiGameTest::TearDown();
    }
    // The record an earlier run left for that player (after the driver's start, which forgets
    // any record of an earlier game).
    void StoreRecord(const uint8_t (&key)[16]) {
        Testing::ReconnectRecordFixture fixture;
        memcpy(fixture.playerKey, key, sizeof(key));
        fixture.mapId = m_outpost;
        Testing::PutReconnectRecord(*s_archive, fixture);
    }
    void Yes(uint32_t dialog) { FrameNotify(Child(dialog), DLG_RECONNECT_NOTIFY_YES, nullptr, nullptr); }

    const uint8_t m_player[16] = {0xC0, 0xFF, 0xEE, 1};
    const uint8_t m_other[16] = {0xC0, 0xFF, 0xEE, 2};
    uint32_t m_outpost = MISSIONS;
};

// End code 7 after the player arrived: the record of that player offers the reconnect at once,
// in place of character select; Yes connects from the record, and without one it ends at the
// login screen with the reconnect's failure.
TEST_F(UiGameReconnectTest, ALinkEndSevenWithTheRecordOffersTheReconnect) {
    for (const bool recordLeft : {false, true}) {
        Start();
        MissionCliSetPlayerKey(m_player);
        StoreRecord(m_player);
        Connecting(77);
        Broadcast(UI_MSG_CHAR_CONTROL_RESET, nullptr);
        m_seen[UI_GAME_CHILD_PREGAME] = {};
        LinkClosed(7);
        ASSERT_TRUE(Child(UI_GAME_CHILD_RECONNECT)) << recordLeft;
        EXPECT_FALSE(Child(UI_GAME_CHILD_PREGAME));
        EXPECT_FALSE(Child(UI_GAME_CHILD_ERROR_LINK));
        EXPECT_FALSE(Child(UI_GAME_CHILD_GAME_VIEW));
        const ReconnectShown shown = Shown(Child(UI_GAME_CHILD_RECONNECT));
        EXPECT_EQ(TextOf(47342), shown.message);
        EXPECT_FALSE(shown.countdown);

        if (!recordLeft)
            MissionCliDeleteReconnectRecord();  // it expired while the dialog waited
        s_travel.clear();
        Yes(UI_GAME_CHILD_RECONNECT);
        EXPECT_FALSE(Child(UI_GAME_CHILD_RECONNECT));
        if (recordLeft) {
            EXPECT_EQ((std::vector<std::vector<uint32_t>>{{2, m_outpost}}), s_travel);
            EXPECT_TRUE(Child(UI_GAME_CHILD_LOADING));  // the connect's travel shows the load screen
        } else {
            EXPECT_TRUE(s_travel.empty());
            ASSERT_TRUE(Child(UI_GAME_CHILD_PREGAME));
            EXPECT_NE(0u, m_seen[UI_GAME_CHILD_PREGAME].createParam);  // the login screen
            EXPECT_TRUE(Child(UI_GAME_CHILD_ERROR_LINK));
        }
        FrameDestroy(m_game);
        m_game = 0;
    }
}

// Results 5 and 187 while the player's record is valid: the reconnect with its countdown, and the
// record stays; a record of another player does not count and goes.
TEST_F(UiGameReconnectTest, RefusedConnectsOfferTheReconnectWhileThePlayersRecordHolds) {
    struct Case {
        uint32_t result;
        bool ownRecord;
        bool reconnect;
    };
    for (const Case& c : {Case{5, true, true}, Case{187, true, true}, Case{5, false, false},
                          Case{187, false, false}, Case{45, true, false}}) {
        Start();
        MissionCliSetPlayerKey(m_player);
        StoreRecord(c.ownRecord ? m_player : m_other);
        Make(UI_GAME_CHILD_WAIT_ENTER);
        ConnectResult(c.result);
        EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_ENTER)) << c.result;
        EXPECT_EQ(c.reconnect, Child(UI_GAME_CHILD_RECONNECT) != 0) << c.result << " " << c.ownRecord;
        EXPECT_EQ(!c.reconnect, Child(UI_GAME_CHILD_ERROR_CONNECT) != 0) << c.result << " " << c.ownRecord;
        if (c.reconnect) {
            const ReconnectShown shown = Shown(Child(UI_GAME_CHILD_RECONNECT));
            EXPECT_EQ(TextOf(47343), shown.message);
            EXPECT_TRUE(shown.countdown);
        }
        EXPECT_EQ(c.reconnect, MissionCliReconnectRecordMatches(c.ownRecord ? m_player : m_other))
            << c.result << " " << c.ownRecord;
        FrameDestroy(m_game);
        m_game = 0;
    }
}

// The login reply: the account's record offers the reconnect (no countdown), and a text language
// the account may not use falls back with text 1382 naming it.
class UiGameLoginTest : public UiGameReconnectTest {
protected:
    void SetUp() override {
        UiGameReconnectTest::SetUp();
        m_data = std::make_unique<Testing::EnvScope>("XDG_DATA_HOME", m_dir.Path().c_str());
        m_config = std::make_unique<Testing::EnvScope>("XDG_CONFIG_HOME", m_dir.File("config").c_str());
        InstallInit(INSTALL_STRINGS_ENGLISH, Guid{0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        m_language = TextGetLanguage();
        UiLanguageReset();
        s_accountTerritory = 0;
        UiLanguageSetSources(&SOURCES);
        // The interface's context holds the district counts the driver's fixture made.
        DistrictCountsDestroy();
        UiContextCreate();
    }
    void TearDown() override {
        UiContextDestroy();
        DistrictCountsCreate();
        UiLanguageSetSources(nullptr);
        UiLanguageReset();
        TextSetLanguage(m_language);
        UiGameReconnectTest::TearDown();
        InstallDestroy();
        m_config.reset();
        m_data.reset();
    }
    // A reply of the login server for the account, handed over as the login screen hands it.
    void LoggedIn() {
        GcLoginResult reply = {};
        memcpy(reply.accountId, m_player, sizeof(m_player));
        memcpy(reply.loginName, u"player@example.com", sizeof(u"player@example.com"));
        reply.territory = 1;
        const GcLoginResult* handed = &reply;
        FrameNotify(Child(UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_LOGGED_IN, &handed, nullptr);
    }
    // The top frame's children of code 0 (where a dialog without parent goes).
    std::vector<HFrame> TopDialogs() {
        std::vector<HFrame> found;
        for (HFrame f = FrameGetRelative(m_root, 1, 0); f; f = FrameGetRelative(m_root, 5, f))
            if (FrameGetChildCode(f) == 0)
                found.push_back(f);
        return found;
    }

    static inline int32_t s_accountTerritory = 0;
    static inline const UiLanguageSources SOURCES = {[] { return int32_t(0); },
                                                     [] { return s_accountTerritory; }, [] { return false; }};
    Testing::TempDir m_dir;
    std::unique_ptr<Testing::EnvScope> m_data;
    std::unique_ptr<Testing::EnvScope> m_config;
    uint32_t m_language = 0;
};

TEST_F(UiGameLoginTest, TheAccountsRecordOffersTheReconnectAndYesRejoins) {
    Start();
    s_sceneState = UI_STATE_PREGAME_CHAR_SELECT;
    StoreRecord(m_player);
    LoggedIn();
    // The login address becomes the account of crash reports and their reply address.
    EXPECT_STREQ("player@example.com", MainGetReportAccount());
    EXPECT_STREQ("player@example.com", ErrGetReplyAddress());
    EXPECT_EQ(std::vector<uint32_t>{UI_PREGAME_MSG_LOGGED_IN}, m_seen[UI_GAME_CHILD_PREGAME].messages);
    ASSERT_TRUE(Child(UI_GAME_CHILD_RECONNECT_LOGIN));
    const ReconnectShown shown = Shown(Child(UI_GAME_CHILD_RECONNECT_LOGIN));
    EXPECT_EQ(TextOf(47344), shown.message);
    EXPECT_FALSE(shown.countdown);
    EXPECT_FALSE(Child(UI_GAME_CHILD_SKILL_TEXT_OFFER));
    s_travel.clear();
    Yes(UI_GAME_CHILD_RECONNECT_LOGIN);
    EXPECT_FALSE(Child(UI_GAME_CHILD_RECONNECT_LOGIN));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{2, m_outpost}}), s_travel);
    EXPECT_FALSE(Child(UI_GAME_CHILD_ERROR_LINK));

    // No: the record goes, and nothing else happens.
    FrameDestroy(m_game);
    Start();
    StoreRecord(m_player);
    LoggedIn();
    ASSERT_TRUE(Child(UI_GAME_CHILD_RECONNECT_LOGIN));
    FrameNotify(Child(UI_GAME_CHILD_RECONNECT_LOGIN), DLG_RECONNECT_NOTIFY_NO, nullptr, nullptr);
    EXPECT_FALSE(Child(UI_GAME_CHILD_RECONNECT_LOGIN));
    EXPECT_FALSE(MissionCliReconnectRecordMatches(m_player));
    EXPECT_TRUE(Child(UI_GAME_CHILD_PREGAME));
}

// A text language the account may not use falls back to the default; only a language refused for
// its territory alone (reason 1) would name itself in a dialog, and no text language is refused so
// (language 7 is no text language at all), so none shows.
TEST_F(UiGameLoginTest, ALanguageTheAccountMayNotUseFallsBackToTheDefault) {
    struct Case {
        const char* what;
        int32_t accountTerritory;
        uint32_t language;
        bool kept;
    };
    for (const Case& c : {Case{"no text language", 0, TEXT_LANGUAGE_SCHINESE, false},
                          Case{"French elsewhere", 0, TEXT_LANGUAGE_FRENCH, true}}) {
        s_accountTerritory = c.accountTerritory;
        Start();
        s_sceneState = UI_STATE_PREGAME_CHAR_SELECT;
        TextSetLanguage(c.language);
        const size_t before = TopDialogs().size();
        LoggedIn();
        EXPECT_EQ(c.kept, c.language == TextGetLanguage()) << c.what;
        EXPECT_EQ(before, TopDialogs().size()) << c.what;
        // An account without stored settings has flag 37 clear: no skill-text offer.
        EXPECT_FALSE(Child(UI_GAME_CHILD_SKILL_TEXT_OFFER)) << c.what;
        EXPECT_FALSE(Child(UI_GAME_CHILD_RECONNECT_LOGIN)) << c.what;  // no record
        FrameDestroy(m_game);
        m_game = 0;
    }
}

// A summary without a key goes to its last map in the district the player last visited, when
// that district's region is the account's; otherwise the server picks the district.
TEST_F(UiGameReconnectTest, EnteringByTheSummaryPrefersTheLastDistrictOfTheAccountsRegion) {
    struct Case {
        uint32_t lastTerritory;
        uint32_t lastLanguage;
        int32_t territory;
        int32_t language;
    };
    MissionSummary summary = {};
    summary.mapId = m_outpost;
    static const uint8_t zero[16] = {};
    for (const Case& c : {Case{2, 3, 2, 3}, Case{5, 0, -3, -1}, Case{9, 0, 0, 0}}) {
        PrefSetValue(4, c.lastTerritory);
        PrefSetValue(3, c.lastLanguage);
        const UiConnectTarget target = UiGameEnterTarget(UI_GAME_MAP_NONE, zero, &summary, false);
        EXPECT_EQ(uint32_t(UI_CONNECT_BY_MAP), target.kind) << c.lastTerritory;
        EXPECT_EQ(m_outpost, target.mapId) << c.lastTerritory;
        EXPECT_EQ(0u, target.districtNumber) << c.lastTerritory;
        EXPECT_EQ(c.territory, target.territory) << c.lastTerritory;
        EXPECT_EQ(c.language, target.language) << c.lastTerritory;
    }
}

// The game view's arrival in an outpost remembers its district (language and territory) for the
// next entry, the national pair too outside the international districts; a territory outside the
// tables is logged and leaves what was remembered (a language outside them never gets this far:
// the mission client refuses the map's message).
TEST_F(UiGameReconnectTest, AnOutpostsDistrictIsRememberedUnlessTheServerNamesOneOutOfRange) {
    Testing::LogCapture log;
    MissionTest::Rows rows = MissionTest::TableRows();
    Testing::CCliMsgHarness mission{MissionTest::PROTOCOL, rows.send, rows.sendCount, rows.recv,
                                    rows.recvCount};
    const uint32_t international = 0xFFFFFFFEu;
    const uint32_t territoryBefore = GcGetCurrentTerritory();
    struct Case {
        const char* what;
        uint32_t language, territory;
        uint32_t district[2], national[2];  // language, territory remembered
        bool logged;
    };
    const Case cases[] = {
        {"a national district", 2, 1, {2, 1}, {2, 1}, false},
        {"an international district", 3, international, {3, international}, {1, 0}, false},
        {"a negative territory other than the international", 2, 0xFFFFFFF0u, {1, 0}, {1, 0}, true},
        {"a territory past the tables", 2, 7, {1, 0}, {1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const uint32_t pref : {3u, 5u})
            PrefSetValue(pref, 1);
        for (const uint32_t pref : {4u, 6u})
            PrefSetValue(pref, 0);
        log.Clear();
        GcSetCurrentTerritory(c.territory);
        Start();
        Connecting(m_outpost);
        ASSERT_TRUE(mission.Deliver({409, 12, m_outpost, MISSION_MAP_OUTPOST, 1, c.language, 0}));
        uint32_t result = 0;
        UiGameMapLoad load = {u"(null)", m_outpost, 0, std::nanf(""), 0, 0, 0, &result};
        Broadcast(UI_MSG_MAP_LOAD, &load);
        ASSERT_EQ(1u, result);
        Broadcast(UI_MSG_CHAR_CONTROL_RESET, nullptr);
        ASSERT_TRUE(Child(UI_GAME_CHILD_GAME_VIEW));
        EXPECT_EQ(c.district[0], PrefGetValue(3));
        EXPECT_EQ(c.district[1], PrefGetValue(4));
        EXPECT_EQ(c.national[0], PrefGetValue(5));
        EXPECT_EQ(c.national[1], PrefGetValue(6));
        EXPECT_EQ(c.logged, log.Contains("out of range; not remembered"));
        FrameDestroy(m_game);
        m_game = 0;
    }
    GcSetCurrentTerritory(territoryBefore);
}

}  // namespace
