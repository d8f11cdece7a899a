// Walk, target, talk: the game view in the local server's outpost over real sockets on 127.0.0.1.
// The server's default session puts Hero in the outpost with its people; the test holds the
// forward key for a second of the agents' clock (the server gets the walk, the character moves
// toward the guide), targets the guide as the world's pick names it and talks to it with the
// interact key. The guide answers with its line, which waits in the NPC bubble and is copied to
// the chat, and opens a dialogue window: its bottom button and options stand where the window
// lays them out, two quick clicks answer once, and the second dialogue's web page is answered only
// after the page was opened. The server's string files are read as the program reads them, so the
// coded texts decode: the line gets its reading time and the body's link its option.
#include "Base/Rtl/Url.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMap.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCamInt.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/Game/Npc/GmAgentDialogue.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/TempArchive.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace gmwalktargettalktest {

constexpr AgentId HERO = 10, GUIDE = 30;
constexpr float HERO_X = 600, HERO_Y = 500;
constexpr float GUIDE_X = 750, GUIDE_Y = 650;
constexpr uint32_t KEY_INTERACT = 128;
constexpr uint32_t NPC_BUBBLE = 105;
constexpr uint32_t FRAME_MS = 16;
// Waits poll this long: the machine may be loaded.
constexpr uint32_t WAIT_MS = 120000;

// The built-in flat map's rectangle for the character client's moves.
bool FlatMapRect(float out[4]) {
    if (!MapIsCreated())
        return false;
    Rect m{};
    MapGetRect(&m);
    out[0] = m.x0, out[1] = m.y0, out[2] = m.x1, out[3] = m.y1;
    return true;
}
const CharCliWorldHooks kFlatWorld = {nullptr, nullptr, nullptr, nullptr, FlatMapRect, nullptr};

// The bubble's portrait doll: the game's doll dresses from a catalogue on a device this link lacks.
uint32_t PortraitStandInProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

class WalkTargetTalkTest : public GcTesting::CGameLinkTest {
protected:
    WalkTargetTalkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        m_prefs.Start();
        VhServerAddProtocols(&m_peer, &m_script);
        std::string error;
        ASSERT_TRUE(m_script.Load(VhServerDefaultScript(), &error)) << error;
        m_script.SetLog([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_logLock);
            m_log.push_back(line);
        });
        m_script.Attach(&m_peer);
        // The local server's English string files, as the download leaves them in the archive.
        ASSERT_TRUE(m_archive.Ok());
        for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH))
            m_archive.Put(id, bytes);
        StartLink([&] {
            // The files are in the archive already: a request for one has nothing to fetch.
            TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
            TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                                 ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
            // The built-in flat map stands in for the outpost's: the walk needs its rectangle.
            MapLoad(u"(null)", 0, nullptr, nullptr);
            Rect r{};
            MapGetRect(&r);
            const float rect[4] = {r.x0, r.y0, r.x1, r.y1};
            AgentSetWorldRect(rect);
            CharCliSetWorldHooks(&kFlatWorld);
            // The agent view's characters (with fixture models), its selection and picking: the
            // people who arrive get the views the target key chooses among.
            m_savedHooks = AvGetHooks();
            AvHooks hooks = m_savedHooks;
            AvCharSetViewHooks(&hooks);
            AvSelectSetViewHooks(&hooks);
            AvPickSetViewHooks(&hooks);
            AvSetHooks(&hooks);
            IAgentView::AvCharHooks charHooks{};
            charHooks.BuildModel = IAgentView::AvCharBuildFixtureModel;
            IAgentView::AvCharSetHooks(&charHooks);
            AvInit();
            // The character client makes and drops its agents' views as the program wires it.
            CharCliViewHooks view = {};
            view.charCreate = AvCharCreate;
            view.charCreatePlayer = AvCharCreatePlayer;
            view.charDestroy = AvCharDestroy;
            view.setViewAgent = AvSetViewAgent;
            view.isCinematic = [] { return AvIsCinematic() != 0; };
            view.charDataGone = AvCharDataReset;
            view.charDataReset = AvCharDataReset;
            view.defer = AvCharDefer;
            AvApiFillCharHooks(&view);
            CharCliSetViewHooks(&view);
            MissionCliSetLinkOps(&MissionTest::GameLinkOps());
            MissionCliStartGameEvents();
            m_sink->Listen(UI_MSG_MAP_LOAD, [](const void* load, Testing::FrameMsgHeard* heard) {
                heard->words = MissionTest::AnswerMapLoad(load);
            });
            m_sink->Listen(UI_MSG_OPEN_URL);
            m_sink->Listen(UI_MSG_COMM_AGENT, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* text = static_cast<const CharServerText*>(data);
                heard->words = {text->value, text->agentOrPlayer};
            });
            // The chat client and the district counts as the interface's start leaves them.
            DistrictCountsCreate();
            ChatLogCreate(false);
            ChatEditClear();
            ChatEditSetMessageFragment(u"", 0);
            ChatEditSetWhisperNameFragment(u"", 0);
            GmViewSetDialogProc(GM_DLG_NPC_INTERACT, NpcInteractProc);
            GmViewSetDialogueBuilder(GmAgentDialogueBuilder);
            GmNpcSetDollProc(PortraitStandInProc);
            UrlSetLanguage(0);
        });
    }
    void CleanUp() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        FrameReleaseDeadIds();
        ChatEditClear();
        CommCliResetHistory();
        ChatLogDestroy();
        DistrictCountsDestroy();
        GmNpcSetDollProc(nullptr);
        GmViewSetDialogueBuilder(nullptr);
        GmViewSetDialogProc(GM_DLG_NPC_INTERACT, nullptr);
        IGmWalkResetForTest();
        GmCamReset();
        CharCliSetViewHooks(nullptr);
        AvShutdown();
        IAgentView::AvCharSetHooks(nullptr);
        AvSetHooks(&m_savedHooks);
        CharCliSetWorldHooks(nullptr);
        MapClose();
        AgentClear(1);
        MissionCliSetLinkOps(nullptr);
        CharCliContextReset();
        MissionCliReset();
    }
    void TearDown() override {
        CGameLinkTest::TearDown();
        m_prefs.Stop();
    }

    bool Logged(const std::string& line) {
        std::lock_guard<std::mutex> guard(m_logLock);
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }
    // Pumps the client until cond holds in its context.
    bool Until(const std::function<bool()>& cond) {
        return m_env.PumpUntil(
            [&] {
                MsgQueueFlush(m_queue);
                bool held = false;
                m_env.Run([&] { held = cond(); });
                return held;
            },
            WAIT_MS);
    }
    // The server got message id (its record words in words).
    bool Await(uint32_t id, GcTesting::Words* words = nullptr) {
        Testing::MsgPeerMessage message;
        const bool got = m_env.PumpUntil(
            [&] {
                MsgQueueFlush(m_queue);
                return m_session->WaitMessage(id, &message, 0);
            },
            WAIT_MS);
        if (got && words) {
            words->assign(message.record.size() / 4, 0);
            std::memcpy(words->data(), message.record.data(), words->size() * 4);
        }
        return got;
    }
    // Everything the server sent before is handled and the client's messages before are in.
    bool Sync() {
        m_session->Send({12});
        return Await(9);
    }
    // Frames on the agents' clock as real time passes (the server's clock keeps pace), until the
    // agents' clock has run ms or cond holds; the view, the walk and the agents' views step with it.
    bool Run(uint32_t ms, const std::function<bool()>& cond = nullptr) {
        uint32_t start = 0;
        m_env.Run([&] { start = AgentGetAsyncTime(); });
        auto last = std::chrono::steady_clock::now();
        return m_env.PumpUntil(
            [&] {
                MsgQueueFlush(m_queue);
                // Frames of 16 ms as real time passes, at most a few at once.
                const auto now = std::chrono::steady_clock::now();
                if (now - last < std::chrono::milliseconds(FRAME_MS))
                    return false;
                last = now;
                const uint32_t elapsed = FRAME_MS;
                bool done = false;
                m_env.Run([&] {
                    {
                        AgentTick(elapsed);
                        const float s = float(elapsed) / 1000.0f;
                        FrameUpdateMsg update = {s, s};
                        FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
                        FrameLayoutRun();
                        FrameTimersRun(s);
                        FrameLayoutRun();
                        FrameContentTick(s);
                        TextTick(elapsed);
                    }
                    done = cond ? cond() : AgentGetAsyncTime() - start >= ms;
                });
                return done;
            },
            WAIT_MS);
    }
    void Key(uint32_t key, bool down) {
        m_env.Run([&] {
            FrameKeyMsg msg{key, 0, 0};
            FrameSendInternal(Frame::FromId(m_view), down ? FRAME_MSG_KEY_DOWN : FRAME_MSG_KEY_UP, &msg,
                              nullptr);
        });
    }
    // The camera behind Hero, looking along (x, y).
    static void LookAlong(float x, float y) {
        GmCamState* s = GmCamGetState();
        s->lookAt.current = Vec3{HERO_X, HERO_Y, 0};
        s->eye.current = Vec3{HERO_X - 400 * x, HERO_Y - 400 * y, -200};
        s->viewAngle.current = 1.0f;
    }
    static void Click(HFrame button) {
        FrameMouseMsg mouse{};
        mouse.primary = 1;
        Frame* frame = Frame::FromId(button);
        FrameSendInternal(frame, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        if (FrameIsValid(button))
            FrameSendInternal(frame, FRAME_MSG_MOUSE_UP, &mouse, nullptr);
    }
    HFrame Window() const { return DialogGetFrame(m_view, GM_DLG_NPC_INTERACT); }
    static HFrame Page(HFrame window) { return CtlViewGetPage(FrameGetChild(window, NPC_CHILD_VIEW)); }
    static std::vector<HFrame> Kids(HFrame parent, uint32_t code) {
        std::vector<HFrame> found;
        for (HFrame child = FrameGetRelative(parent, 1, 0); child; child = FrameGetRelative(parent, 5, child))
            if (FrameGetChildCode(child) == code)
                found.push_back(child);
        return found;
    }
    // The dialogue answers (59) the server got since the last call: their choices.
    std::vector<uint32_t> Answers() {
        std::vector<uint32_t> choices;
        for (const GcTesting::Words& words : GcTesting::TakeRequests(
                 m_session, [](uint32_t id) { return id == 59; }, 59))
            choices.push_back(words.size() > 1 ? words[1] : 0);
        return choices;
    }
    size_t Heard(uint32_t id) {
        size_t n = 0;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                n += h.id == id;
        });
        return n;
    }

    Testing::TempArchive m_archive;
    Testing::LogCapture m_clientLog;
    PrefTesting::PrefScope m_prefs;
    Testing::MsgPeerScript m_script;
    std::mutex m_logLock;
    std::vector<std::string> m_log;
    AvHooks m_savedHooks = {};
    HFrame m_view = 0;
};

TEST_F(WalkTargetTalkTest, WalkToTheGuideTargetItAndTalk) {
    // Hero arrives in the outpost, controlled, with the guide standing ahead.
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO && AgentIsValid(GUIDE); }));
    ASSERT_TRUE(Logged("game: expected 145 arrived"));
    m_env.Run([&] {
        m_view = FrameCreate(0, 0, 6, GmViewProc, nullptr, u"GameView");
        FrameSetRect(m_view, {0, 0}, {1000, 800});
        FrameLayoutRun();
        // The view attaches the loaded map's path data; the built-in flat map has none, so the
        // agents walk on open ground as before.
        AgentSetMap(nullptr);
        CharCliSetWorldHooks(&kFlatWorld);
        const float d = std::hypot(GUIDE_X - HERO_X, GUIDE_Y - HERO_Y);
        LookAlong((GUIDE_X - HERO_X) / d, (GUIDE_Y - HERO_Y) / d);
    });
    ASSERT_TRUE(Run(100));
    GcTesting::TakeRequests(
        m_session, [](uint32_t id) { return id == 61 || id == 71; }, 71);

    // Walk: the forward key held for a second of the agents' clock.
    Key(GMWALK_KEY_FORWARD, true);
    ASSERT_TRUE(Run(500));
    ASSERT_TRUE(Run(500));
    Key(GMWALK_KEY_FORWARD, false);
    ASSERT_TRUE(Run(100));
    const std::vector<GcTesting::Words> moves = GcTesting::TakeRequests(
        m_session, [](uint32_t id) { return id == 61 || id == 71; }, 71);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(61u, moves.front()[0]) << "the walk goes out first";
    EXPECT_EQ(71u, moves.back()[0]) << "the release reports where Hero stopped";
    AgentPosition at{};
    m_env.Run([&] { AgentGetPosition(&at, HERO); });
    const float walked = std::hypot(at.x - HERO_X, at.y - HERO_Y);
    EXPECT_GT(walked, 100.0f) << at.x << ", " << at.y;
    EXPECT_LT(std::hypot(at.x - GUIDE_X, at.y - GUIDE_Y), std::hypot(HERO_X - GUIDE_X, HERO_Y - GUIDE_Y))
        << "toward the guide";

    // Target: in an outpost the target keys choose among allies; the friendly NPC is targeted as
    // the world's pick names an agent (clicked, without interacting).
    m_env.Run([&] {
        UiMsgGameSelect select{FLAG_NO_INTERACT, GUIDE};
        FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, &select, nullptr);
    });
    AgentId target = 0;
    m_env.Run([&] { target = AvGetTarget(); });
    ASSERT_EQ(GUIDE, target);
    Key(KEY_INTERACT, true);
    Key(KEY_INTERACT, false);
    GcTesting::Words talk;
    ASSERT_TRUE(Await(51, &talk));
    EXPECT_EQ((GcTesting::Words{51, GUIDE}), talk);

    // The guide's line waits in the NPC bubble; once it shows it is copied to the chat as the
    // guide's.
    ASSERT_TRUE(Until([&] { return FrameGetChild(m_view, NPC_BUBBLE) != 0 && Window() != 0; }));
    m_env.Run([&] {
        HFrame queued = 0;
        FrameSendMsg(FrameGetChild(m_view, NPC_BUBBLE), UI_FRAME_QUEUE_MSG_GET,
                     reinterpret_cast<void*>(uintptr_t(GUIDE)), &queued);
        EXPECT_TRUE(queued) << "the guide's line in the NPC bubble";
    });
    ASSERT_TRUE(Run(0, [&] {
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            if (h.id == UI_MSG_COMM_AGENT && h.words == std::vector<uint32_t>{11, GUIDE})
                return true;
        return false;
    })) << "the line's chat copy";
    // The line decodes to "Text 1000": nine characters read in 1.675 s, and a bubble that shows
    // alone keeps a second more.
    ASSERT_TRUE(Until([&] {
        const HFrame queue = FrameGetChild(m_view, NPC_BUBBLE);
        HFrame bubble = 0;
        if (queue)
            FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_GET, reinterpret_cast<void*>(uintptr_t(GUIDE)), &bubble);
        GmAgentDialogueState state{};
        return bubble && GmAgentDialogueGetState(bubble, &state) && state.shown;
    }));
    m_env.Run([&] {
        HFrame bubble = 0;
        FrameSendMsg(FrameGetChild(m_view, NPC_BUBBLE), UI_FRAME_QUEUE_MSG_GET,
                     reinterpret_cast<void*>(uintptr_t(GUIDE)), &bubble);
        GmAgentDialogueState state{};
        ASSERT_TRUE(GmAgentDialogueGetState(bubble, &state));
        EXPECT_FLOAT_EQ(9 * 0.075f + 1.0f + 1.0f, state.duration);
    });

    // The dialogue: the window for the guide with its bottom button and its two options in one
    // centred column.
    ASSERT_TRUE(Until([&] { return Window() && Kids(Page(Window()), NPC_PAGE_CHILD_OPTION).size() == 2; }));
    HFrame carryOn = 0;
    m_env.Run([&] {
        const HFrame window = Window();
        EXPECT_TRUE(FrameHasClass(window, NpcInteractProc));
        const std::vector<HFrame> buttons = Kids(window, NPC_CHILD_BUTTON);
        ASSERT_EQ(1u, buttons.size()) << "the bottom-row option";
        carryOn = buttons[0];
        const HFrame page = Page(window);
        const std::vector<HFrame> options = Kids(page, NPC_PAGE_CHILD_OPTION);
        Vec2 pagePos{}, pageSize{};
        FrameGetGeometry(page, &pagePos, &pageSize, nullptr, nullptr);
        const float column = std::min(pageSize.x, NPC_COLUMN_MAX);
        for (HFrame option : options) {
            Vec2 p{}, s{};
            FrameGetGeometry(option, &p, &s, nullptr, nullptr);
            EXPECT_EQ(column, s.x);
            EXPECT_EQ((pageSize.x - column) / 2, p.x);
        }
        Vec2 windowPos{}, windowSize{};
        FrameGetGeometry(window, &windowPos, &windowSize, nullptr, nullptr);
        EXPECT_GE(windowSize.x, NPC_WINDOW_MIN);
    });

    // The body's link becomes an option of its own: choice 128, which closes the window.
    ASSERT_TRUE(Until([&] { return Window() && Kids(Page(Window()), NPC_PAGE_CHILD_LINK).size() == 1; }));
    m_env.Run([&] {
        const HFrame link = Kids(Page(Window()), NPC_PAGE_CHILD_LINK).at(0);
        EXPECT_EQ(128u, FrameGetUserData(link));
    });

    // Two quick clicks on the bottom button answer once; the answer leads to the second dialogue.
    Answers();
    m_env.Run([&] {
        Click(carryOn);
        if (FrameIsValid(carryOn))
            Click(carryOn);
    });
    ASSERT_TRUE(Until([&] { return Logged("game: received 59"); }));
    ASSERT_TRUE(Until([&] {
        const HFrame window = Window();
        return window && FrameGetChild(window, NPC_CHILD_BUTTON) == 0 &&
               Kids(Page(window), NPC_PAGE_CHILD_OPTION).size() == 1;
    }));
    EXPECT_EQ(std::vector<uint32_t>{7}, Answers());

    // The second dialogue's web page: opened first, answered once the page is open.
    m_env.Run([&] { m_sink->Clear(); });
    m_env.Run([&] { Click(Kids(Page(Window()), NPC_PAGE_CHILD_OPTION).at(0)); });
    EXPECT_EQ(1u, Heard(UI_MSG_OPEN_URL));
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(Answers().empty()) << "no answer before the page opened";
    m_env.Run([] { FrameBroadcastMsg(UI_MSG_URL_OPENED, nullptr, nullptr); });
    ASSERT_TRUE(Sync());
    EXPECT_EQ(std::vector<uint32_t>{9}, Answers());
    // The server ends the dialogue with a window without a body.
    ASSERT_TRUE(Until([&] { return Window() == 0; }));
}

// The character summary's own values come from the controlled character's view: none before the
// server hands over the character (the source keeps what it held), then the professions and the
// level the view was last told; a level not yet reported leaves the summary's.
TEST_F(WalkTargetTalkTest, TheSummaryTakesTheControlledCharactersProfessionsAndLevel) {
    m_env.Run([] {
        ASSERT_EQ(0u, CharCliAgentGetControlled());
        UiGameSummarySource source = {};
        source.primary = 9;
        source.summary.level = 7;
        EXPECT_FALSE(UiGameSummaryAddCharacter(&source));
        EXPECT_EQ(9u, source.primary);
        EXPECT_EQ(7u, source.summary.level);
    });
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO && AvHasCharView(HERO); }));
    m_env.Run([] {
        struct Case {
            uint32_t primary, secondary, level;  // as the view was told (255: no level reported)
            uint32_t takenLevel;
        };
        for (const Case& c : {Case{3, 5, 12, 12}, Case{1, 0, 255, 7}, Case{10, 10, 20, 20}}) {
            AvCharSetProfessions(HERO, c.primary, c.secondary);
            AvCharSetLevel(HERO, c.level);
            UiGameSummarySource source = {};
            source.summary.level = 7;
            ASSERT_TRUE(UiGameSummaryAddCharacter(&source)) << c.primary;
            EXPECT_EQ(c.primary, source.primary);
            EXPECT_EQ(c.secondary, source.summary.secondary) << c.primary;
            EXPECT_EQ(c.takenLevel, source.summary.level) << c.primary;
        }
    });
}

}  // namespace gmwalktargettalktest
