// A scripted SMTP server on 127.0.0.1 for tests of mail clients: it takes one connection, answers
// each command from its script and keeps every byte it received.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace Testing {

struct SmtpScript {
    std::string greeting = "220 test ready\r\n";
    std::string helo = "250 hello\r\n";
    std::string mail = "250 sender ok\r\n";
    std::string rcpt = "250 recipient ok\r\n";
    std::string data = "354 send the message\r\n";
    std::string message = "250 queued\r\n";  // after the terminating "."
    std::string quit = "221 bye\r\n";
    bool closeAfterGreeting = false;
    bool silent = false;  // accepts and never answers
    // A refusal (a reply starting with '5') closes the session, so a client that waits on does
    // not wait for the server's own time-out.
    bool closeOnRefusal = true;
};

class CSmtpServer {
public:
    explicit CSmtpServer(SmtpScript script);
    ~CSmtpServer();
    CSmtpServer(const CSmtpServer&) = delete;
    CSmtpServer& operator=(const CSmtpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // Waits for the session to end (at most timeoutMs), then gives every byte received.
    std::string Transcript(unsigned timeoutMs = 10000);

private:
    void Serve();

    SmtpScript m_script;
    int m_listen = -1;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    uint16_t m_port = 0;
    std::string m_received;
    std::thread m_thread;
};

}  // namespace Testing
