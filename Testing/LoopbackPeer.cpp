#include "Testing/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace Testing {
namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

bool WaitReadable(int fd, uint32_t ms) {
    pollfd entry = {fd, POLLIN, 0};
    int rc;
    do
        rc = poll(&entry, 1, int(ms));
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

}  // namespace

LoopbackServer::LoopbackServer(int backlog)
    : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(0) {
    sockaddr_in addr = Loopback(0);
    bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t length = sizeof(addr);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    listen(m_fd, backlog);
}

LoopbackServer::~LoopbackServer() {
    Close();
}

int LoopbackServer::Accept(uint32_t ms) {
    if (m_fd < 0 || !WaitReadable(m_fd, ms))
        return -1;
    return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

void LoopbackServer::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

int LoopbackConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr))) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t LoopbackFreePort() {
    LoopbackServer server;
    return server.Port();
}

bool SendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t sent = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += size_t(sent);
    }
    return true;
}

bool RecvExactly(int fd, std::string* data, size_t bytes, uint32_t ms) {
    data->assign(bytes, 0);
    size_t done = 0;
    while (done < bytes) {
        if (!WaitReadable(fd, ms))
            return false;
        const ssize_t got = recv(fd, data->data() + done, bytes - done, 0);
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

int RecvEnd(int fd, uint32_t ms) {
    char buffer[4096];
    for (;;) {
        if (!WaitReadable(fd, ms))
            return -1;
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got == 0)
            return 0;
        if (got < 0)
            return errno;
    }
}

void SetReceiveBuffer(int fd, int bytes) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
}

void CloseReset(int fd) {
    const linger abortive = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    close(fd);
}

void CloseSocket(int fd) {
    if (fd >= 0)
        close(fd);
}

uint64_t LoopbackNowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

void LoopbackTuneAccepted(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    const timeval limit = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

}  // namespace Testing
