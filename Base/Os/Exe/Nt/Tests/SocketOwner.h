// An owner of sockets for the socket tests: records every notification it gets.
#pragma once

#include "Base/Os/Exe/Nt/Tests/IoTest.h"

#include <arpa/inet.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace IoTest {

// Notify fills the fields under lock, on whichever thread delivers the notification. A test may
// set consumeNext, readResult and deleteOnClose beforehand. The object must outlive its last
// notification, because connects and sockets carry its bare address.
struct SocketOwner {
    std::mutex lock;
    std::vector<uint32_t> codes;
    std::string received;
    std::vector<std::string> reads;  // what each read notification offered
    HIoSocket sock = nullptr;
    IoConnectRecord connect = {};
    IoAcceptRecord accept = {};
    std::string acceptData;
    uint32_t consumeNext = 0xFFFFFFFF;  // bytes to take from the next read: all by default
    // Handed back as the answer to each read notification; other codes are answered with 1.
    uint32_t readResult = 1;
    bool deleteOnClose = true;

    bool Has(uint32_t code) {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    // Has takes the lock anew for each poll, so Notify can get in between. False means the code
    // did not come within WaitFor's limit.
    bool WaitCode(uint32_t code) {
        return WaitFor([&] { return Has(code); });
    }
    // Returns a copy, so the caller can compare it while more data arrives.
    std::string Received() {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

    static uint32_t Notify(HIoSocket sock, uint32_t code, void* record, uintptr_t* param);
};

inline uint32_t SocketOwner::Notify(HIoSocket sock, uint32_t code, void* record, uintptr_t* param) {
    SocketOwner* owner;
    // A connect's outcome carries the owner in its record. Later notifications find it in the
    // socket's parameter, which the connected case stores below.
    if (code == IO_NOTIFY_CONNECT_FAILED || code == IO_NOTIFY_CONNECTED)
        owner = reinterpret_cast<SocketOwner*>(static_cast<IoConnectRecord*>(record)->userValue);
    else
        owner = reinterpret_cast<SocketOwner*>(*param);
    uint32_t result = 1;
    bool close = false;
    {
        std::lock_guard<std::mutex> guard(owner->lock);
        owner->codes.push_back(code);
        switch (code) {
            case IO_NOTIFY_CONNECT_FAILED:
                owner->connect = *static_cast<IoConnectRecord*>(record);
                break;
            case IO_NOTIFY_CONNECTED:
                owner->connect = *static_cast<IoConnectRecord*>(record);
                // Stored under the same lock as the code, so a test that has seen
                // IO_NOTIFY_CONNECTED also sees the socket.
                owner->sock = sock;
                *param = reinterpret_cast<uintptr_t>(owner);
                break;
            case IO_NOTIFY_READ: {
                IoReadRecord* read = static_cast<IoReadRecord*>(record);
                // With consumeNext 100 and 1460 bytes available, 100 are taken and reported as
                // consumed. The full 1460 are still recorded in reads.
                const uint32_t take = std::min(owner->consumeNext, read->available);
                owner->reads.emplace_back(reinterpret_cast<const char*>(read->buffer), read->available);
                owner->received.append(reinterpret_cast<const char*>(read->buffer), take);
                read->consumed = take;
                // The limit holds for one read only.
                owner->consumeNext = 0xFFFFFFFF;
                result = owner->readResult;
                break;
            }
            case IO_NOTIFY_CLOSED:
                close = owner->deleteOnClose;
                break;
            default:
                break;
        }
    }
    // Done after the guard is released, so the owner's lock is not held during the delete.
    if (close)
        IoSocketDelete(sock);
    return result;
}

inline NetAddr LoopbackAddr(uint16_t port) {
    NetAddr addr = {};
    addr.family = NET_AF_INET;
    // Port and address are kept in network byte order.
    addr.port = htons(port);
    addr.address = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace IoTest
