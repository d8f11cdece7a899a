// The local server's web portal: the four plain-HTTP requests by which the client logs an account
// in before it speaks to the login server (open a session, log in, list the game accounts, fetch
// the one-time token), all under "/Spawned/WebGate". The second account logs in with its own
// name and password as a portal user of its own; every other account name and password logs in
// as the first portal user. The login session's script tells the two apart by the user id.
#pragma once

#include "Base/Os/Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The port the client speaks to when only the portal's host is given.
constexpr uint16_t VH_SERVER_PORTAL_PORT = 6601;

// The portal users: the first, whom any other name logs in as, and the second account, a game
// master whose stored settings ask it once how skill texts should read.
struct VhServerPortalUser {
    const char* loginName;  // null: any
    const char* password;   // null: any
    const char* userId;     // the portal's user id, a GUID
};
constexpr VhServerPortalUser VH_SERVER_FIRST_USER = {nullptr, nullptr,
                                                     "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"};
constexpr VhServerPortalUser VH_SERVER_SECOND_USER = {"warden@vh.invalid", "warden-pass",
                                                      "57617264-656e-4000-8000-000000000002"};
// The first 32-bit word of a user id as the client sends it to the login server (word 2 of its
// login, 56), by which the script's answers tell the accounts apart.
uint32_t VhServerPortalUserWord(const VhServerPortalUser& user);

// The reply {HTTP status, XML body} to a request of method for path and its body; path keeps its
// query text (dropped before the match). Unknown paths answer 404. An account name beginning with
// "code" is asked for a one-time code ("/my_account/upgrade_login.xml": "000000" is wrong).
struct VhServerPortalReply {
    uint32_t status;
    std::string body;
};
// A store-platform login (a "<Provider>" other than "Portal" in the body) is refused with code 11 while no
// platform account has a game account (platformLinked false or null); one that may create it without a
// display name (its login name is the platform's numeric id) is refused with 3061; with a name it
// creates the game account and sets *platformLinked.
VhServerPortalReply VhServerPortalAnswer(const std::string& method, const std::string& path,
                                         const std::string& body = std::string(),
                                         std::atomic<bool>* platformLinked = nullptr);

class VhServerPortal {
public:
    using Log = std::function<void(const std::string& line)>;
    // Listens on 127.0.0.1:port (0: a free one); Port() stays 0 when the port cannot be had.
    VhServerPortal(uint16_t port, Log log);
    ~VhServerPortal();
    VhServerPortal(const VhServerPortal&) = delete;
    VhServerPortal& operator=(const VhServerPortal&) = delete;

    uint16_t Port() const { return m_port; }
    uint32_t Requests() const { return m_requests; }
    // Whether the last one-time code sent asked to allow the network address.
    bool AllowlistAsked() const { return m_allowlistAsked; }
    // Whether a store-platform account got its game account here.
    bool PlatformLinked() const { return m_platformLinked; }
    void SetPlatformLinked(bool linked) { m_platformLinked = linked; }

private:
    static uint32_t ThreadProc(HExeThread* thread);
    void Serve();
    void Answer(int fd);

    Log m_log;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_requests{0};
    std::atomic<bool> m_allowlistAsked{false};
    std::atomic<bool> m_platformLinked{false};
    HThread m_thread = nullptr;
};
