// The game view in the local server's outpost over real sockets on 127.0.0.1: the server's default
// session on a game link in an interactive context, the built-in flat map for the walk (or the
// local server's outpost map, downloaded and bloated, with its path map), the agent view's
// characters with fixture models or the models the program builds from the served files, the chat
// client and the NPC dialogue as the interface's start leaves them. Tests derive from
// COutpostLinkTest, wait for Hero's arrival and create the view with CreateView; frames step on the
// agents' clock with Run.
#pragma once

#include "Base/Rtl/Url.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMap.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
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
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Download/DownloadBloat.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCamInt.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/Game/Npc/GmAgentDialogue.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CompositeFake.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/ProgramWiring.h"
#include "Testing/TempArchive.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace GmOutpostTesting {

inline constexpr AgentId HERO = 10;
inline constexpr float HERO_X = 600, HERO_Y = 500;
inline constexpr uint32_t FRAME_MS = 16;
// Waits poll this long: the machine may be loaded.
inline constexpr uint32_t WAIT_MS = 120000;

// The built-in flat map's rectangle for the character client's moves.
inline bool FlatMapRect(float out[4]) {
    if (!MapIsCreated())
        return false;
    Rect m{};
    MapGetRect(&m);
    out[0] = m.x0, out[1] = m.y0, out[2] = m.x1, out[3] = m.y1;
    return true;
}
inline const CharCliWorldHooks kFlatWorld = {nullptr, nullptr, nullptr, nullptr, FlatMapRect, nullptr};

// The bubble's portrait doll: the game's doll dresses from a catalogue on a device this link lacks.
inline uint32_t PortraitStandInProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

class COutpostLinkTest : public GcTesting::CGameLinkTest {
protected:
    COutpostLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        m_prefs.Start();
        VhServerAddProtocols(&m_peer, &m_script);
        AddHostParts(m_script);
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
        // The composite catalogue with its files and the people's figures, as the start-up download
        // leaves them.
        if (ServedModels()) {
            for (const auto& [id, bytes] : VhServerCompositeFiles())
                m_archive.Put(id, bytes);
            for (const auto& [id, bytes] : VhServerPeopleFiles())
                m_archive.Put(id, bytes);
        }
        StartLink([&] {
            // The files are in the archive already: a request for one has nothing to fetch.
            TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
            TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                                 ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
            // The built-in flat map stands in for the outpost's unless a test walks on the outpost's
            // own ground; the walk needs the rectangle.
            if (OutpostMap()) {
                ASSERT_TRUE(PutOutpostMap());
                char16_t path[3];
                MakeArchiveFilePath(VH_SERVER_OUTPOST_MAP_FILE_ID, path);
                ASSERT_TRUE(MapLoad(path, 0, nullptr, nullptr));
            } else {
                MapLoad(u"(null)", 0, nullptr, nullptr);
            }
            Rect r{};
            MapGetRect(&r);
            const float rect[4] = {r.x0, r.y0, r.x1, r.y1};
            AgentSetWorldRect(rect);
            CharCliSetWorldHooks(&kFlatWorld);
            // The world as the program wires it: the agent view, its characters, selection and
            // picking, and the character client that makes and drops its agents' views. With the
            // served models the catalogue loads as at the game's start and the characters build
            // their own models (players' composites, the classes' figures); else their figures are
            // fixture models. A test may adjust the view's tables before any person arrives.
            if (ServedModels()) {
                ASSERT_TRUE(CompositeInitialize());
            }
            m_savedHooks = AvGetHooks();
            m_wiring.emplace();
            AvHooks hooks = AvGetHooks();
            AdjustAvHooks(hooks);
            AvSetHooks(&hooks);
            IAgentView::AvCharHooks charHooks = IAgentView::AvCharGetHooks();
            if (!ServedModels())
                charHooks.BuildModel = IAgentView::AvCharBuildFixtureModel;
            AdjustCharHooks(charHooks);
            IAgentView::AvCharSetHooks(&charHooks);
            AvInit();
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
            ChatLogCreate(ChatReceivesNotices());
            ChatEditClear();
            ChatEditSetMessageFragment(u"", 0);
            ChatEditSetWhisperNameFragment(u"", 0);
            GmViewSetDialogProc(GM_DLG_NPC_INTERACT, NpcInteractProc);
            GmViewSetDialogueBuilder(GmAgentDialogueBuilder);
            GmNpcSetDollProc(PortraitStandInProc);
            UrlSetLanguage(0);
        });
        // The server's travel orders name its own port.
        VhServerSetPort(&m_script, m_peer.Port());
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
        // The agent views end while the character client's hooks still lead to them: ended after
        // the hooks, a view with an action still pending reached memory already freed.
        AvShutdown();
        m_wiring.reset();
        AvSetHooks(&m_savedHooks);
        CompositeShutdown();
        Testing::CompositeCatalogueFree();
        CharCliSetWorldHooks(nullptr);
        MapClose();
        AgentClear(1);
        MissionCliSetLinkOps(nullptr);
        CharCliContextReset();
        MissionCliReset();
        // The party the outpost formed would otherwise lead the next case's party windows.
        PartyCliReset();
    }
    void TearDown() override {
        CGameLinkTest::TearDown();
        m_prefs.Stop();
    }

    // The server's own host parts beside the script (before it loads).
    // The local server's own parts beside the script, as it runs them.
    virtual void AddHostParts(Testing::MsgPeerScript& script) { VhServerAddHostParts(&script); }
    // Whether the chat client registers for the game client's notices (whispers from the login link).
    virtual bool ChatReceivesNotices() const { return false; }
    // Whether the map is the local server's outpost map rather than the built-in flat one.
    virtual bool OutpostMap() const { return false; }
    // Whether the archive holds the composite catalogue and the people's files the local server
    // serves, so that every character draws the model the program builds for it.
    virtual bool ServedModels() const { return false; }
    // The agent view's hooks and the characters' own as their views will be made with (before
    // any arrives).
    virtual void AdjustAvHooks(AvHooks&) {}
    virtual void AdjustCharHooks(IAgentView::AvCharHooks&) {}
    // The drawing of a rendered and prepared frame, where a test has a graphics device.
    virtual void DrawView(float /*seconds*/) {}

    // The outpost's map and the files it names into the archive as the download leaves them.
    bool PutOutpostMap() {
        auto files = VhServerOutpostMapFiles();
        files.emplace_back(VH_SERVER_OUTPOST_MAP_FILE_ID, VhServerOutpostMapFile());
        for (const auto& [id, bytes] : files) {
            uint32_t failed = 0;
            TArray<uint8_t> bloated;
            DownloadBloatFile(id, uint32_t(bytes.size()), bytes.data(), &failed, &bloated, nullptr);
            if (failed)
                return false;
            m_archive.Put(
                id, bloated.Count() ? std::string(bloated.Ptr(), bloated.Ptr() + bloated.Count()) : bytes);
        }
        return true;
    }

    // Hero arrived, controlled: the game view is made over 1000 x 800 and laid out.
    void CreateView() {
        m_env.Run([&] {
            m_view = FrameCreate(0, 0, 6, GmViewProc, nullptr, u"GameView");
            FrameSetRect(m_view, {0, 0}, {1000, 800});
            FrameLayoutRun();
            // The view attaches the loaded map's path data; the built-in flat map has none, so the
            // agents walk on open ground as before.
            if (!OutpostMap()) {
                AgentSetMap(nullptr);
                CharCliSetWorldHooks(&kFlatWorld);
            }
        });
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
                        // The view's own frame as the frame loop gives it: render, then prepare.
                        if (m_renderFrames && m_view && FrameIsValid(m_view)) {
                            FrameRenderMsg rendered = {s, s, 0};
                            FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_RENDER, &rendered, nullptr);
                            float prepared = s;
                            FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_PREPARE, &prepared, nullptr);
                            DrawView(s);
                        }
                    }
                    done = cond ? cond() : AgentGetAsyncTime() - start >= ms;
                });
                return done;
            },
            WAIT_MS);
    }
    // A key action reaches the view as the key table hands it over.
    void Key(uint32_t key, bool down) {
        m_env.Run([&] {
            FrameKeyMsg msg{key, 0, 0};
            FrameSendInternal(Frame::FromId(m_view), down ? FRAME_MSG_KEY_DOWN : FRAME_MSG_KEY_UP, &msg,
                              nullptr);
        });
    }
    static void Click(HFrame button) {
        FrameMouseMsg mouse{};
        mouse.primary = 1;
        Frame* frame = Frame::FromId(button);
        FrameSendInternal(frame, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        if (FrameIsValid(button))
            FrameSendInternal(frame, FRAME_MSG_MOUSE_UP, &mouse, nullptr);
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
    // The script's pump logs into these until the script is gone: they are made before it and so
    // outlive it.
    std::mutex m_logLock;
    std::vector<std::string> m_log;
    Testing::MsgPeerScript m_script;
    AvHooks m_savedHooks = {};
    std::optional<Testing::CProgramWorldWiring> m_wiring;
    HFrame m_view = 0;
    // Whether Run's frames render and prepare the view too (else they only update).
    bool m_renderFrames = false;
};

}  // namespace GmOutpostTesting
