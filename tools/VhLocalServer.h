// The local server as a test runs it in its own process: the login and game sessions of one
// session script on a free port of 127.0.0.1, with the lines the script logs kept for the test, and
// the web portal on a port of its own when asked for. Tests that log in, enter a map or drive the
// program against the local server start it through this one runner.
#pragma once

#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "tools/VhServerPortal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VhLocalServer {
public:
    // Runs on the script before it loads: host parts and values the script's lines read.
    using Prepare = std::function<void(Testing::MsgPeerScript& script)>;

    VhLocalServer();
    ~VhLocalServer();
    VhLocalServer(const VhLocalServer&) = delete;
    VhLocalServer& operator=(const VhLocalServer&) = delete;

    // Serves script on a free port of 127.0.0.1, and the portal on another when portal is true.
    // False, with the reason in *error, when the script does not load or no port can be had.
    bool Start(const std::string& script, std::string* error, const Prepare& prepare = nullptr,
               bool portal = false);
    // Ends the portal, the sessions and the peer's threads; safe to call twice.
    void Stop();

    uint16_t Port() const { return m_port; }
    // 0 without a portal.
    uint16_t PortalPort() const { return m_portal ? m_portal->Port() : 0; }
    Testing::MsgPeer& Peer() { return *m_peer; }
    Testing::MsgPeerScript& Script() { return *m_script; }
    VhServerPortal& Portal() { return *m_portal; }

    // The lines the script has logged so far, and whether (how often) one of them was logged.
    std::vector<std::string> Log() const;
    bool Logged(const std::string& line) const;
    size_t CountLogged(const std::string& line) const;

private:
    std::unique_ptr<Testing::MsgPeer> m_peer;
    std::unique_ptr<Testing::MsgPeerScript> m_script;
    std::unique_ptr<VhServerPortal> m_portal;
    uint16_t m_port = 0;
    mutable std::mutex m_logLock;
    std::vector<std::string> m_log;
};
