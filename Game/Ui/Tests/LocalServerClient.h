// The game client started as the program starts it, against the local server's login session (a
// session script on a free port of 127.0.0.1) and its portal: the start that the login screens'
// and the character list's tests share before each drives its own screen.
#pragma once

#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Install/InInstall.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Sound/Sound.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcDllLoader.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/SoundRecorder.h"
#include "Testing/Testing.h"
#include "tools/VhLocalServer.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UiTesting {

class LocalServerClient {
public:
    explicit LocalServerClient(GcTesting::GcTestEnv* env) : m_env(env) {}
    ~LocalServerClient() { Stop(); }
    LocalServerClient(const LocalServerClient&) = delete;
    LocalServerClient& operator=(const LocalServerClient&) = delete;

    // Serves the script (prepare sets its values before it loads) and starts the client; a
    // failure is the test's fatal failure.
    void Start(const std::string& script,
               const std::function<void(Testing::MsgPeerScript&)>& prepare = nullptr) {
        std::string error;
        ASSERT_TRUE(m_server.Start(script, &error, prepare, true)) << error;
        const uint16_t port = m_server.Port();

        ParamReset();
        AddrLookupSetResolver([](const char*, uint32_t*, uint32_t, uint32_t* count) {
            *count = 0;
            return uint32_t(1);
        });
        ParamSetString(PARAM_STRING_PORTAL, u"127.0.0.1");
        ParamSetValue(PARAM_VALUE_PORTAL_PORT, m_server.PortalPort());
        const std::string text = "127.0.0.1:" + std::to_string(port);
        const std::u16string server(text.begin(), text.end());
        GcConnSetLoginServer(server.c_str());
        GcDllConfig config{};
        config.egl = "libc.so.6";
        config.gles = "libm.so.6";
        config.openAl = "libc.so.6";
        GcDllSetConfig(config);
        bool started = false;
        m_env->Run([&] { started = GcInit(6112); });
        ASSERT_TRUE(started);
        m_started = true;
    }
    // Ends the client and the servers and puts back what the start set; safe to call twice.
    void Stop() {
        if (m_started) {
            m_env->Run([] { GcDestroy(); });
            GcConnWait();
            m_started = false;
        }
        m_server.Stop();
        GcDllSetConfig(GcDllConfig{});
        AddrLookupSetResolver(nullptr);
        ParamReset();
        GcConnSetLoginServer(u"");
    }

    bool Started() const { return m_started; }
    VhServerPortal& Portal() { return m_server.Portal(); }

    // Pumps as the interface's frames do (each lets the client's queue leave) until cond holds.
    bool Pump(const std::function<bool()>& cond) {
        return m_env->PumpUntil(
            [&] {
                m_env->Advance(16);
                GcSetSendInterval(16);
                return cond();
            },
            15000);
    }
    // True once the server's script logged that line.
    bool Logged(const std::string& line) { return m_server.Logged(line); }

private:
    GcTesting::GcTestEnv* m_env;
    VhLocalServer m_server;
    bool m_started = false;
};

// The screens' fixture around the client: frames laid out under a 1000 x 800 parent, preferences,
// a mute sound system, a temporary credential store and settings folder, the installation, and
// the client's posted events handed to the frames as the interface's loop hands them on. The frames'
// own fixture, not the interface controls' one: the client's event context must be the only one
// while it runs, and that fixture keeps a property context of its own.
class LocalServerScreenTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        // As the interface's start does before it makes any frame.
        FrameGamepadEnable();
        m_prefs.Start();
        m_sound = std::make_unique<Testing::SoundRecorder>(SND_DEVICE_MUTE);
        SndLoadCategoryFile(nullptr);
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInit(1);
        m_parent = Make(m_root, 0);
        FrameSetRect(m_parent, {0, 0}, {1000, 800});
        m_env = std::make_unique<GcTesting::GcTestEnv>(EVT_CONTEXT_INTERACTIVE);
        m_server = std::make_unique<LocalServerClient>(m_env.get());
        m_archive = std::make_unique<GcTesting::GcTestArchive>();
        m_data = std::make_unique<Testing::EnvScope>("XDG_DATA_HOME", m_dir.Path().c_str());
        m_config = std::make_unique<Testing::EnvScope>("XDG_CONFIG_HOME", m_dir.File("config").c_str());
        InstallInit(INSTALL_STRINGS_ENGLISH, Guid{0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        m_env->Run([] { EvtRegister(EVENT_POSTED, FramePostedHandler, 0); });
    }
    void TearDown() override {
        m_env->Run([&] { FrameDestroyChildren(m_parent); });
        m_server->Stop();
        InstallDestroy();
        m_config.reset();
        m_data.reset();
        m_archive.reset();
        // The sound's decode thread ends before the client's I/O: the I/O's end waits for every
        // running thread, and would wait out its whole grace for this one.
        SndShutdown();
        m_server.reset();
        m_env.reset();
        SndSetDeviceType(SND_DEVICE_DEFAULT);
        m_sound.reset();
        m_prefs.Stop();
        FrameLayoutTest::TearDown();
    }

    bool Pump(const std::function<bool()>& cond) { return m_server->Pump(cond); }
    bool Logged(const std::string& line) { return m_server->Logged(line); }
    bool Posted(uint32_t code) {
        const std::vector<GcTesting::Posted>& posted = m_env->PostedEvents();
        return std::any_of(posted.begin(), posted.end(),
                           [code](const GcTesting::Posted& p) { return p.code == code; });
    }

    PrefTesting::PrefScope m_prefs;
    std::unique_ptr<Testing::SoundRecorder> m_sound;
    HFrame m_parent = 0;
    Testing::LogCapture m_clientLog;
    std::unique_ptr<GcTesting::GcTestEnv> m_env;
    std::unique_ptr<LocalServerClient> m_server;
    std::unique_ptr<GcTesting::GcTestArchive> m_archive;
    Testing::TempDir m_dir;
    std::unique_ptr<Testing::EnvScope> m_data;
    std::unique_ptr<Testing::EnvScope> m_config;
};

}  // namespace UiTesting
