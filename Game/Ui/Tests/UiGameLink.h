// The state driver over real sockets: a served script (the local server's protocols) on 127.0.0.1,
// the client's login and game links, and the driver's frame with the screens and game view a test
// gives. Tests derive from CUiGameLinkTest and call Serve from their body or their SetUp.
#pragma once

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiGameView.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/TempArchive.h"
#include "tools/VhLocalServer.h"
#include "tools/VhServerData.h"

namespace UiGameLinkTesting {

class CUiGameLinkTest : public ::testing::Test {
protected:
    // The outpost's map files in the archive; the preferences started.
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(VH_SERVER_OUTPOST_MAP_FILE_ID, VhServerOutpostMapFile());
        for (const auto& [fileId, bytes] : VhServerOutpostMapFiles())
            m_archive.Put(fileId, bytes);
        m_prefs.Start();
    }
    void TearDown() override {
        if (m_queue) {
            GcTesting::StopGameLink(m_env, m_queue, [&] {
                if (m_game && FrameIsValid(m_game))
                    FrameDestroy(m_game);
                FrameRunQueuedDeletes();
                m_sink.reset();
                UiGameSetScreens(nullptr);
                UiSetGameViewApi(nullptr);
                DistrictCountsDestroy();
                GcAuthCmdUnregister();
                GcConnSetLoginServer(u"");
                MissionCliSetLinkOps(nullptr);
                CharCliContextReset();
                MissionCliReset();
            });
        }
        m_prefs.Stop();
    }

    // Serves the script (values sets its values and handlers before it loads), starts the client's
    // links and the driver with the given screens and game view; the login server's hello is in.
    void Serve(const char* script, const std::function<void(Testing::MsgPeerScript&)>& values,
               const UiGameScreens* screens, const UiGameViewApi* view) {
        std::string error;
        ASSERT_TRUE(m_server.Start(script, &error, values)) << error;
        const uint16_t port = m_server.Port();
        const std::string text = "127.0.0.1:" + std::to_string(port);
        const std::u16string server(text.begin(), text.end());
        m_env.Run([&] {
            m_queue = GcTesting::StartGameLink(port, GcTesting::OneProcessorSystem);
            MissionCliSetLinkOps(&MissionTest::GameLinkOps());
            GcAuthCmdRegister();
            GcConnSetLoginServer(server.c_str());
            GcConnConnectLogin(0, GcAuthCmdGetCachedAddress());
            m_sink = std::make_unique<Testing::CFrameMsgSink>();  // the frames' root
            DistrictCountsCreate();
            UiSetGameViewApi(view);
            UiGameSetScreens(screens);
            m_game = FrameCreate(0, 0, 2, UiGameProc, nullptr, u"Game");
            FrameSetRect(m_game, {0, 0}, {1000, 800});
            MissionCliSetPlayerKey(m_player);
            MissionCliSetPlayerName(u"Hero");
        });
        ASSERT_TRUE(m_env.WaitPosted(GC_EVT_HELLO, nullptr, 30000));
    }
    // Pumps the client (its output leaves, as its frames let it) until cond holds in its context.
    bool Until(const std::function<bool()>& cond) {
        return m_env.PumpUntil(
            [&] {
                MsgQueueFlush(m_queue);
                bool held = false;
                m_env.Run([&] { held = cond(); });
                return held;
            },
            120000);
    }
    // A value read in the client's context.
    template <typename F>
    uint64_t Probe(F f) {
        uint64_t value = 0;
        m_env.Run([&] { value = uint64_t(f()); });
        return value;
    }

    GcTesting::GcTestEnv m_env{EVT_CONTEXT_INTERACTIVE};
    Testing::TempArchive m_archive;
    PrefTesting::PrefScope m_prefs;
    VhLocalServer m_server;
    Testing::LogCapture m_log;
    MsgQueue* m_queue = nullptr;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
    HFrame m_game = 0;
    const uint8_t m_player[16] = {0xC0, 0xFF, 0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
};

}  // namespace UiGameLinkTesting
