/*
 * Checks how listeners accept loopback connections and decide who gets them. A listener with its
 * own procedure hands over a connection at once; one without it waits for the first bytes and
 * looks for a matching handler added with IoConnHandlerAdd. Either way AcceptNotify runs, stores
 * what it was given in the owner s_owner points to, and passes later notifications on to
 * SocketOwner::Notify. Handlers outlive their listener and must be removed before the layer is
 * stopped.
 */
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/NtSock.h"
#include "Base/Os/Exe/Nt/Tests/SocketOwner.h"
#include "Base/Os/IoPerf.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackPeer.h"

#include <cerrno>
#include <cstring>

namespace NtListenTestLocal {

namespace {

using namespace IoTest;

// Accepted connections, identified or taken by a listener's procedure, go to this owner.
SocketOwner* s_owner;
// Makes AcceptNotify send received data straight back. Set it before listening, since the
// procedure reads it without a lock.
bool s_echo;

// Serves both as a listener's procedure and as a connection handler. The code and the accept
// details are stored under one lock, so a reader holding it sees all of them or none.
uint32_t AcceptNotify(HIoSocket sock, uint32_t code, void* record, uintptr_t* param) {
    if (code == IO_NOTIFY_ACCEPTED) {
        const IoAcceptRecord* accept = static_cast<IoAcceptRecord*>(record);
        std::lock_guard<std::mutex> guard(s_owner->lock);
        s_owner->codes.push_back(code);
        s_owner->accept = *accept;
        s_owner->acceptData.assign(reinterpret_cast<const char*>(accept->data), accept->bytes);
        s_owner->sock = sock;
        // Takes a single byte, if there is one, to show that the remainder is delivered again: of
        // "payload" the "p" is consumed and "ayload" follows as a read.
        static_cast<IoAcceptRecord*>(record)->consumed = accept->bytes ? 1 : 0;
        *param = reinterpret_cast<uintptr_t>(s_owner);
        return 1;
    }
    if (code == IO_NOTIFY_READ && s_echo) {
        IoReadRecord* read = static_cast<IoReadRecord*>(record);
        IoSocketWrite(sock, read->buffer, read->available);
    }
    return SocketOwner::Notify(sock, code, record, param);
}

class NtListenTest : public IoFixture {
protected:
    void SetUp() override {
        s_owner = &m_owner;
        s_echo = false;
    }
    void TearDown() override {
        // Must come before IoFixture::TearDown, whose ExeIoDestroy asserts while handlers are
        // registered. The removals run after every test here, including those that added none.
        IoConnHandlerRemove(7, 0, 0);
        IoConnHandlerRemove(9, 3, 77);
        IoConnHandlerRemove(9, 0, 78);
        IoConnHandlerRemove(9, 0, 79);
        IoFixture::TearDown();
    }

    SocketOwner m_owner;
};

TEST_F(NtListenTest, AListenersProcedureTakesEveryConnectionAtOnce) {
    NtSocketSetTimes(0, 200);
    s_echo = true;
    const int32_t accepted = IoPerfGet(IOPERF_ACCEPTED);
    // Port 0 lets the system pick a free port, which is then asked for below.
    HIoListener listener = IoSocketListen(0, AcceptNotify, 0, 0, INADDR_LOOPBACK);
    ASSERT_TRUE(listener);
    const uint16_t port = uint16_t(IoSocketListenPort(listener));
    EXPECT_NE(0, port);
    EXPECT_EQ(1u, Testing::CountSystemThreads("NtListen"));

    const int client = Testing::LoopbackConnect(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(m_owner.WaitCode(IO_NOTIFY_ACCEPTED));
    EXPECT_EQ(port, m_owner.accept.listenPort);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), m_owner.accept.peerAddr.address);
    // No header was read for this connection, so there is no protocol to report.
    EXPECT_EQ(0u, m_owner.accept.protocol);
    // The counter may rise only after the procedure has run, so it is polled.
    EXPECT_TRUE(WaitFor([&] { return IoPerfGet(IOPERF_ACCEPTED) == accepted + 1; }));

    // Such a connection needs no identification, so the identification limit does not close it.
    ExeSleep(400);
    ASSERT_TRUE(Testing::SendAll(client, "ping"));
    std::string echo;
    EXPECT_TRUE(Testing::RecvExactly(client, &echo, 4));
    EXPECT_EQ("ping", echo);

    Testing::CloseSocket(client);
    EXPECT_TRUE(m_owner.WaitCode(IO_NOTIFY_CLOSED));
    IoSocketListenStop(listener);
    IoSocketListenStop(nullptr);
    // The port may stay open briefly after the stop returns, so connecting is repeated until it
    // fails.
    EXPECT_TRUE(WaitFor([&] {
        const int late = Testing::LoopbackConnect(port);
        Testing::CloseSocket(late);
        return late < 0;
    }));
}

// One connection attempt: the bytes sent ahead of the payload, and what the accept record must
// then hold. The last three are zero and unused when the connection is refused.
struct IdentifyCase {
    const char* name;
    std::string header;
    bool accepted;
    uint32_t protocol;
    uint32_t type;
    uint32_t value;
};

// Builds the long form: a zero byte, the protocol, then length, type and value with the low byte
// first, padded with 'h'. Header(9, 14, 3, 77) starts 00 09 0e 00 03 00 00 00 4d and ends in two
// 'h'. At least 12 bytes are produced, so a length of 11 is a false claim inside a complete
// header.
std::string Header(uint8_t protocol, uint16_t length, uint32_t type, uint32_t value) {
    std::string header(length < 12 ? 12 : length, 'h');
    header[0] = 0;
    header[1] = char(protocol);
    header[2] = char(length);
    header[3] = char(length >> 8);
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = char(type >> (8 * i));
        header[8 + i] = char(value >> (8 * i));
    }
    return header;
}

TEST_F(NtListenTest, ConnectionsIdentifyThemselvesByTheirFirstBytes) {
    // A type of 0 matches any type unless IO_CONN_EXACT_TYPE is given. So type 4 finds the handler
    // for 79 but not the one for 78, and type 5 misses 77, which is registered for type 3 only.
    IoConnHandlerAdd(7, 0, 0, 0, AcceptNotify);
    IoConnHandlerAdd(9, 3, 77, 0, AcceptNotify);
    IoConnHandlerAdd(9, 0, 78, IO_CONN_EXACT_TYPE, AcceptNotify);
    IoConnHandlerAdd(9, 0, 79, 0, AcceptNotify);
    HIoListener listener = IoSocketListen(0, nullptr, 0, 0, INADDR_LOOPBACK);
    ASSERT_TRUE(listener);
    const uint16_t port = uint16_t(IoSocketListenPort(listener));
    // The explicit size of 5 in the last case keeps the zero bytes in the string. The loop appends
    // the 7 bytes of "payload" to it, so 12 bytes arrive, with the type and value fields reaching
    // into that text.
    const IdentifyCase cases[] = {
        {"one byte", "\x07", true, 7, 0, 0},
        {"long header", Header(9, 14, 3, 77), true, 9, 3, 77},
        {"any type", Header(9, 12, 4, 79), true, 9, 4, 79},
        {"exact type", Header(9, 12, 4, 78), false, 0, 0, 0},
        {"wrong type", Header(9, 12, 5, 77), false, 0, 0, 0},
        {"unknown protocol", "\x08", false, 0, 0, 0},
        {"short length", Header(9, 11, 3, 77), false, 0, 0, 0},
        {"too few bytes", std::string("\x00\x09\x0c\x00\x03", 5), false, 0, 0, 0},
    };
    for (const IdentifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one case only, so an accepted connection must report its close before the
        // iteration ends.
        SocketOwner owner;
        s_owner = &owner;
        const int32_t unmatched = IoPerfGet(IOPERF_HEADERS_UNMATCHED);
        const int client = Testing::LoopbackConnect(port);
        ASSERT_GE(client, 0);
        // Header and payload go out in one send, so the payload is expected along with the accept
        // notification.
        ASSERT_TRUE(Testing::SendAll(client, c.header + "payload"));
        if (c.accepted) {
            ASSERT_TRUE(owner.WaitCode(IO_NOTIFY_ACCEPTED));
            EXPECT_EQ(c.protocol, owner.accept.protocol);
            EXPECT_EQ(c.type, owner.accept.type);
            EXPECT_EQ(c.value, owner.accept.value);
            EXPECT_EQ(port, owner.accept.listenPort);
            EXPECT_EQ("payload", owner.acceptData);
            // The handler took one byte of it; the rest comes as a read.
            EXPECT_TRUE(WaitFor([&] { return owner.Received() == "ayload"; }));
            Testing::CloseSocket(client);
            EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CLOSED));
        } else {
            EXPECT_EQ(ECONNRESET, Testing::RecvEnd(client));
            // Read without waiting, so the count must rise before the client sees the reset.
            EXPECT_EQ(unmatched + 1, IoPerfGet(IOPERF_HEADERS_UNMATCHED));
            EXPECT_FALSE(owner.Has(IO_NOTIFY_ACCEPTED));
            Testing::CloseSocket(client);
        }
    }
    IoSocketListenStop(listener);
    EXPECT_TRUE(WaitFor([] { return !IoPerfGet(IOPERF_SOCKETS); }));
    EXPECT_ASSERT(ExeIoDestroy(), "NotifyProc");  // handlers must be gone at exit
}

TEST_F(NtListenTest, AConnectionThatDoesNotIdentifyItselfInTimeIsClosed) {
    NtSocketSetTimes(0, 200);
    HIoListener listener = IoSocketListen(0, nullptr, 0, 0, INADDR_LOOPBACK);
    ASSERT_TRUE(listener);
    const int32_t closed = IoPerfGet(IOPERF_UNIDENTIFIED_CLOSED);
    const int client = Testing::LoopbackConnect(uint16_t(IoSocketListenPort(listener)));
    // The client sends nothing, so only the 200 ms limit can end the connection.
    EXPECT_EQ(ECONNRESET, Testing::RecvEnd(client));
    EXPECT_TRUE(WaitFor([&] { return IoPerfGet(IOPERF_UNIDENTIFIED_CLOSED) == closed + 1; }));
    Testing::CloseSocket(client);
    IoSocketListenStop(listener);
}

TEST_F(NtListenTest, TheIdentificationTimerWaitsAtLeastTwoSeconds) {
    Testing::FakeClock clock;
    HIoListener listener = IoSocketListen(0, nullptr, 0, 0, INADDR_LOOPBACK);
    ASSERT_TRUE(listener);
    const int client = Testing::LoopbackConnect(uint16_t(IoSocketListenPort(listener)));
    // The connection must be in place before the clock moves, or its waiting time would start too
    // late.
    ASSERT_TRUE(WaitFor([] { return IoPerfGet(IOPERF_ACCEPTED) > 0; }));
    ASSERT_TRUE(WaitFor([] { return IoPerfGet(IOPERF_SOCKETS) > 0; }));
    // One millisecond short of the 10000 ms limit. The remaining time is 1 ms, yet the timer asks
    // to be called again in 2000.
    clock.Advance(9999);
    EXPECT_EQ(2000, NtListenIdentifyTimerProc(0));
    EXPECT_EQ(-1, Testing::RecvEnd(client, 50));  // still open
    clock.Advance(1);
    // At exactly 10000 ms the connection is closed, and with none left to watch the timer turns
    // itself off.
    EXPECT_EQ(EXE_TIMER_OFF, NtListenIdentifyTimerProc(0));
    EXPECT_EQ(ECONNRESET, Testing::RecvEnd(client));
    Testing::CloseSocket(client);
    IoSocketListenStop(listener);
}

TEST_F(NtListenTest, ListeningOnAPortInUseFailsAndIsLogged) {
    Testing::LogCapture log;
    // Holds its port for the whole test, so the bind below has to fail.
    Testing::LoopbackServer taken;
    EXPECT_FALSE(IoSocketListen(taken.Port(), nullptr, 0, 0, INADDR_LOOPBACK));
    char text[64];
    snprintf(text, sizeof(text), "Listen bind(port=%u) failed (err=%d)", unsigned(taken.Port()), EADDRINUSE);
    EXPECT_TRUE(log.Contains(text));
}

}  // namespace

}  // namespace NtListenTestLocal
