// A plain blocking TCP peer on 127.0.0.1 for network tests. Every wait gives up after its time-out,
// so a test that goes wrong fails instead of hanging.
#pragma once

#include "Base/Os/Thread.h"
#include "Base/Rtl/Prop.h"
#include "Testing/Waits.h"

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
    int Accept(uint32_t ms = PEER_WAIT_MS);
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
bool RecvExactly(int fd, std::string* data, size_t bytes, uint32_t ms = PEER_WAIT_MS);
// Waits for the end of the connection: 0 for an orderly close, the error (ECONNRESET for a reset),
// or -1 when ms passed first. Data that arrives meanwhile is dropped.
int RecvEnd(int fd, uint32_t ms = PEER_WAIT_MS);
void SetReceiveBuffer(int fd, int bytes);
// Closes abortively: the other side sees a reset.
void CloseReset(int fd);
void CloseSocket(int fd);

// For the servers that tests run on their own threads (message peer, file peer).
// The system's monotonic clock in ms, whatever fake clock a test runs.
uint64_t LoopbackNowMs();
// An accepted connection as the peers want it: no Nagle delay, sends that give up after 2 s.
void LoopbackTuneAccepted(int fd);
// Runs a server's loop on the calling thread in a property context of its own: the server's
// traffic is not the program's and stays out of its byte-rate counters.
template <class Serve>
void LoopbackServeInOwnContext(Serve serve) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    serve();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
// Polls cond under lock every millisecond until it holds or ms pass.
template <class Cond>
bool LoopbackWaitFor(CCritSect& lock, uint32_t ms, Cond cond) {
    const uint64_t deadline = LoopbackNowMs() + ms;
    for (;;) {
        {
            CCritSectScope scope(lock);
            if (cond())
                return true;
        }
        if (LoopbackNowMs() >= deadline)
            return false;
        ExeSleep(1);
    }
}

}  // namespace Testing
