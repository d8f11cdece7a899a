/*
 * Runs a scripted message server inside the process and keeps a log of what its script reports.
 * Start readies the protocols and script, then listens and may add a portal; Stop takes it all
 * down. The log, shared with the script's callback, is read and written under one lock.
 */
#include "tools/VhLocalServer.h"

#include "tools/VhServerData.h"

#include <algorithm>

VhLocalServer::VhLocalServer()
    : m_peer(std::make_unique<Testing::MsgPeer>()), m_script(std::make_unique<Testing::MsgPeerScript>()) {}

VhLocalServer::~VhLocalServer() {
    Stop();
}

bool VhLocalServer::Start(const std::string& script, std::string* error, const Prepare& prepare,
                          bool portal) {
    // Stop frees both objects, so a later Start has to make them again.
    if (!m_peer)
        m_peer = std::make_unique<Testing::MsgPeer>();
    if (!m_script)
        m_script = std::make_unique<Testing::MsgPeerScript>();
    VhServerAddProtocols(m_peer.get(), m_script.get());
    if (prepare)
        prepare(*m_script);
    if (!m_script->Load(script, error))
        return false;
    // The callback is in place before Listen, so lines from the first connection are kept.
    m_script->SetLog([this](const std::string& line) {
        std::lock_guard<std::mutex> guard(m_logLock);
        m_log.push_back(line);
    });
    m_script->Attach(m_peer.get());
    m_port = m_peer->Listen();
    if (m_port == 0) {
        *error = "the local server found no free port on 127.0.0.1";
        return false;
    }
    // The port is known only once Listen returns, after the script has loaded.
    VhServerSetPort(m_script.get(), m_port);
    if (portal) {
        m_portal = std::make_unique<VhServerPortal>(0, [](const std::string&) {});
        if (m_portal->Port() == 0) {
            *error = "the local server's portal found no free port on 127.0.0.1";
            return false;
        }
    }
    return true;
}

void VhLocalServer::Stop() {
    // The portal and the sessions answer on threads of their own: they end before the peer whose
    // connections they use.
    m_portal.reset();
    m_script.reset();
    m_peer.reset();
    // The log is left alone, so its lines can still be read after Stop.
    m_port = 0;
}

std::vector<std::string> VhLocalServer::Log() const {
    std::lock_guard<std::mutex> guard(m_logLock);
    return m_log;
}

bool VhLocalServer::Logged(const std::string& line) const {
    std::lock_guard<std::mutex> guard(m_logLock);
    // Only a whole, equal line matches, not part of one.
    return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
}

size_t VhLocalServer::CountLogged(const std::string& line) const {
    std::lock_guard<std::mutex> guard(m_logLock);
    return size_t(std::count(m_log.begin(), m_log.end(), line));
}
