/*
 * Runs a one-connection SMTP dialogue on a worker thread over a loopback socket. The constructor
 * binds, listens and starts Serve, which accepts a client, appends what it reads to m_received and
 * answers complete lines from the script. m_received has no lock: Transcript joins the thread
 * before reading it. The destructor raises m_stop and shuts the sockets down to wake a waiting
 * poll, then joins.
 */
#include "Testing/SmtpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>

namespace Testing {

CSmtpServer::CSmtpServer(SmtpScript script) : m_script(std::move(script)) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // sin_port is still zero here, so the system picks a free port and getsockname reads it back.
    // On a failure m_port stays 0 and no thread starts.
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) || listen(m_listen, 1) ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length))
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

CSmtpServer::~CSmtpServer() {
    m_stop.store(true);
    if (m_listen >= 0)
        shutdown(m_listen, SHUT_RDWR);
    const int client = m_client.load();
    if (client >= 0)
        shutdown(client, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    // Closed after the join, since Serve may still be polling or accepting on it.
    if (m_listen >= 0)
        close(m_listen);
}

void CSmtpServer::Serve() {
    // Bounded: a client that never comes or never ends leaves after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto left = [&] {
        return int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
    };
    pollfd wait = {m_listen, POLLIN, 0};
    if (poll(&wait, 1, left()) <= 0)
        return;
    const int fd = accept(m_listen, nullptr, nullptr);
    if (fd < 0)
        return;
    m_client.store(fd);
    bool refused = false;
    auto say = [&](const std::string& text) {
        // MSG_NOSIGNAL keeps a client that has already gone from ending the test process with
        // SIGPIPE.
        send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        refused |= m_script.closeOnRefusal && !text.empty() && text[0] == '5';
    };
    if (!m_script.silent)
        say(m_script.greeting);
    bool inData = false;
    // Index of the first byte not yet consumed; a command may arrive in pieces, or several in one
    // recv.
    size_t parsed = 0;
    while (!m_script.closeAfterGreeting && left() > 0 && !m_stop.load()) {
        pollfd in = {fd, POLLIN, 0};
        if (poll(&in, 1, left()) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        m_received.append(buffer, size_t(n));
        if (m_script.silent)
            continue;
        bool quit = false;
        for (;;) {
            if (inData) {
                // Starts two bytes back so that the line end of "data" can open the terminator:
                // after "data\r\n" at 0, parsed is 6 and the search begins at 4, which finds an
                // empty message's ".\r\n".
                const size_t end = m_received.find("\r\n.\r\n", parsed ? parsed - 2 : 0);
                if (end == std::string::npos)
                    break;
                parsed = end + 5;
                inData = false;
                say(m_script.message);
                continue;
            }
            const size_t eol = m_received.find("\r\n", parsed);
            if (eol == std::string::npos)
                break;
            std::string line = m_received.substr(parsed, eol - parsed);
            parsed = eol + 2;
            if (!line.empty() && line[0] == '\x08')
                line.erase(0, 1);
            if (line.rfind("helo ", 0) == 0)
                say(m_script.helo);
            else if (line.rfind("mail from:", 0) == 0)
                say(m_script.mail);
            else if (line.rfind("rcpt to:", 0) == 0)
                say(m_script.rcpt);
            else if (line == "data") {
                say(m_script.data);
                inData = true;
            } else if (line == "quit") {
                say(m_script.quit);
                quit = true;
                break;
            } else
                say("500 unknown\r\n");
        }
        if (quit || refused)
            break;
    }
    // Withdrawn before the close, so a destructor that loads it later does not shut down a reused
    // descriptor number.
    m_client.store(-1);
    close(fd);
}

std::string CSmtpServer::Transcript(unsigned timeoutMs) {
    (void)timeoutMs;  // the session is bounded by the server itself
    if (m_thread.joinable())
        m_thread.join();
    return m_received;
}

}  // namespace Testing
