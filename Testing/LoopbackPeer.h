// A plain blocking TCP peer on 127.0.0.1 for network tests. Every wait gives up after its time-out,
// so a test that goes wrong fails instead of hanging.
#pragma once

#include <cstdint>
#include <string>

namespace Testing {

class LoopbackServer {
public:
    // backlog 0 lets one connection wait for accept; the system drops the attempts after it.
    explicit LoopbackServer(int backlog = 16);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t Port() const { return m_port; }
    // The accepted connection, or -1 when none came within ms.
    int Accept(uint32_t ms = 5000);
    void Close();

private:
    int m_fd;
    uint16_t m_port;
};

// A blocking connection to 127.0.0.1:port, or -1.
int LoopbackConnect(uint16_t port);
// A port that nothing listens on (bound once, then freed).
uint16_t LoopbackFreePort();

bool SendAll(int fd, const std::string& data);
// Exactly bytes, or false when the connection ended or ms passed first.
bool RecvExactly(int fd, std::string* data, size_t bytes, uint32_t ms = 5000);
// Waits for the end of the connection: 0 for an orderly close, the error (ECONNRESET for a reset),
// or -1 when ms passed first. Data that arrives meanwhile is dropped.
int RecvEnd(int fd, uint32_t ms = 5000);
void SetReceiveBuffer(int fd, int bytes);
// Closes abortively: the other side sees a reset.
void CloseReset(int fd);
void CloseSocket(int fd);

}  // namespace Testing
