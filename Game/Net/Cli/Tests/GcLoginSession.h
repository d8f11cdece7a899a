// A login server on 127.0.0.1 whose hello the client has taken: the start that every test of a
// login-side handler shares, before it starts the handler under test.
#pragma once

#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcLoginLink.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Testing/MsgPeer.h"

#include <string>

namespace GcTesting {

class LoginSession {
public:
    explicit LoginSession(GcTestEnv& env) : m_env(env) {}
    ~LoginSession() { Close(); }
    LoginSession(const LoginSession&) = delete;
    LoginSession& operator=(const LoginSession&) = delete;

    // True once the client has asked for the server's hello and the hello was posted.
    bool Open() {
        GcAuthCmdForgetRecords();
        ServeLoginProtocol(m_peer);
        const std::string text = "127.0.0.1:" + std::to_string(m_peer.Listen());
        const std::u16string server(text.begin(), text.end());
        m_env.Run([&] { StartLoginLink(server.c_str()); });
        m_started = true;
        m_env.PumpUntil([&] { return (m_session = m_peer.WaitSession(0)) != nullptr; });
        if (!m_session || !m_env.PumpUntil([&] { return m_session->WaitMessage(2, nullptr, 0); }))
            return false;
        m_session->Send({1, 0x5EED, 3});
        return m_env.WaitPosted(GC_EVT_HELLO);
    }
    // Call after the handler under test has stopped; safe to call twice.
    void Close() {
        if (m_started)
            m_env.Run([] { StopLoginLink(); });
        m_started = false;
        GcAuthCmdForgetRecords();
    }

    Testing::MsgPeer& Peer() { return m_peer; }
    Testing::MsgPeerSession& Session() { return *m_session; }

private:
    GcTestEnv& m_env;
    Testing::MsgPeer m_peer;
    Testing::MsgPeerSession* m_session = nullptr;
    bool m_started = false;
};

}  // namespace GcTesting
