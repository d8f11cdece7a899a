/*
 * Drives the socket layer over real loopback connections, with a plain peer socket on the other
 * end. Notifications reach SocketOwner::Notify, which records them under the owner's lock while
 * the test thread polls through WaitCode and WaitFor before it checks anything. System call
 * failures are injected with OsSyscallFailNth and lifted with OsSyscallReset, and the backlog test
 * moves a fake clock instead of sleeping. Most tests begin with the fixture's Connect, which
 * returns only after the connected notification was awaited, so that owner.sock can be used from
 * then on.
 */
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Nt/NtSock.h"
#include "Base/Os/Exe/Nt/Tests/SocketOwner.h"
#include "Base/Os/IoPerf.h"
#include "Base/Os/Thread.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackPeer.h"

#include <cerrno>
#include <cstring>

namespace NtSocketTestLocal {

namespace {

using namespace IoTest;

class NtSocketTest : public IoFixture {
protected:
    // Connects owner to the server and accepts the peer's end.
    int Connect(SocketOwner* owner, Testing::LoopbackServer* server, const std::string& first = "") {
        // Starts even, so that a call that never stored an id would fail the parity check below.
        uint32_t cancelId = 0;
        IoSocketConnect(&cancelId, LoopbackAddr(server->Port()), SocketOwner::Notify, 0,
                        reinterpret_cast<uintptr_t>(owner), first.data(), uint32_t(first.size()), 0, 0,
                        0xFFFF, 0xFFFF);
        // Connect ids are odd; the deadline test below relies on the same numbering when it
        // expects consecutive ids to differ by 2.
        EXPECT_EQ(1u, cancelId & 1);
        const int peer = server->Accept();
        // Not fatal: after a failed accept the test goes on with a negative descriptor, and its
        // later checks fail as well.
        EXPECT_GE(peer, 0);
        EXPECT_TRUE(owner->WaitCode(IO_NOTIFY_CONNECTED));
        return peer;
    }
};

// The bytes sent with the connect, and the protocol number the connect record must then carry.
struct ProtocolCase {
    std::string first;
    uint32_t protocol;
};

class NtConnectTest : public NtSocketTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(NtConnectTest, FirstDataGoesOutWithTheConnectAndNamesTheProtocol) {
    Testing::LoopbackServer server;
    SocketOwner owner;
    const int peer = Connect(&owner, &server, GetParam().first);
    std::string seen;
    // With no first data there is nothing for the peer to receive, so the read is skipped.
    if (!GetParam().first.empty()) {
        EXPECT_TRUE(Testing::RecvExactly(peer, &seen, GetParam().first.size()));
        EXPECT_EQ(GetParam().first, seen);
    }
    EXPECT_EQ(GetParam().protocol, owner.connect.protocol);
    // The user value comes back unchanged. Notify depends on this, since it is how it finds the
    // owner on the first notification.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&owner), owner.connect.userValue);
    EXPECT_EQ(0, AddrCompare(LoopbackAddr(server.Port()), owner.connect.remoteAddr));
    EXPECT_EQ(0u, owner.connect.localAddr.address);
    IoSocketDisconnect(owner.sock);
    EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CLOSED));
    Testing::CloseSocket(peer);
}

// A first byte other than 0 is the protocol itself (7). After a leading 0 the number 5 is taken
// from the 20-byte message, but the same two bytes alone give 0, as does no data. The explicit
// length 2 is needed because a literal that begins with a zero byte would otherwise make an empty
// string.
INSTANTIATE_TEST_SUITE_P(Protocols, NtConnectTest,
                         ::testing::Values(ProtocolCase{std::string("\x00\x05", 2) + std::string(18, 'x'), 5},
                                           ProtocolCase{"\x07hello", 7},
                                           ProtocolCase{std::string("\x00\x05", 2), 0}, ProtocolCase{"", 0}));

TEST_F(NtSocketTest, ReadsKeepWhatTheOwnerLeavesAtTheStartOfTheBuffer) {
    Testing::LoopbackServer server;
    SocketOwner owner;
    // Set before connecting, so that it applies to the first read whenever that comes.
    owner.consumeNext = 100;
    const int peer = Connect(&owner, &server);
    const std::string data(1460, 'a');
    ASSERT_TRUE(Testing::SendAll(peer, data));
    // The first read must be over before more is sent, or the owner's limit of 100 might meet
    // other data than the 1460 bytes.
    ASSERT_TRUE(WaitFor([&] { return owner.Received().size() == 100; }));
    ASSERT_TRUE(Testing::SendAll(peer, std::string(50, 'b')));
    // 100 bytes were taken from the first read. The second offers the 1360 left over plus the 50
    // new ones, and 100 + 1410 = 1510.
    ASSERT_TRUE(WaitFor([&] { return owner.Received().size() == 1510; }));
    {
        // Notifications append to reads on another thread, hence the lock.
        std::lock_guard<std::mutex> guard(owner.lock);
        ASSERT_EQ(2u, owner.reads.size());
        EXPECT_EQ(1460u, owner.reads[0].size());
        EXPECT_EQ(std::string(1360, 'a') + std::string(50, 'b'), owner.reads[1]);
    }

    // A large stream arrives whole, in reads of at most 1460 bytes.
    std::string large(100000, 0);
    // The pattern repeats after 256 bytes, so lost or swapped pieces show up in the comparison
    // unless they shift it by a multiple of that.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 7);
    ASSERT_TRUE(Testing::SendAll(peer, large));
    ASSERT_TRUE(WaitFor([&] { return owner.Received().size() == 1510 + large.size(); }));
    EXPECT_EQ(large, owner.Received().substr(1510));
    for (const std::string& read : owner.reads)
        EXPECT_LE(read.size(), IO_SOCKET_READ_BYTES);

    // The peer's close ends the socket: code 2, after which the owner deletes it.
    Testing::CloseSocket(peer);
    EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CLOSED));
    // Polled, because Notify records the code before it deletes the socket: the count may still be
    // 1 when WaitCode returns.
    EXPECT_TRUE(WaitFor([] { return IoPerfGet(IOPERF_SOCKETS) == 0; }));
}

TEST_F(NtSocketTest, WritesTheSystemCannotTakeQueueInBlocksAndGoOutInOrder) {
    Testing::LoopbackServer server;
    SocketOwner owner;
    const int peer = Connect(&owner, &server);
    HIoSocket sock = owner.sock;

    // 7200 bytes, the sum of the four writes below (3000 + 3000 + 1000 + 200), lettered so that a
    // change of order shows.
    std::string data(7200, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char('A' + i % 26);
    OsSyscallFailNth(OS_SYSCALL_SEND, 1, EAGAIN, true);  // the system takes nothing for now
    EXPECT_EQ(1u, IoSocketWrite(sock, data.data(), 3000));
    EXPECT_EQ(1u, IoSocketWrite(sock, data.data() + 3000, 3000));
    EXPECT_EQ(1u, IoSocketWrite(sock, data.data() + 6000, 1000));
    EXPECT_EQ(1u, IoSocketWrite(sock, data.data() + 7000, 200));
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // capacity, bytes
    {
        // The list is shared with the threads that complete operations, so it is walked under the
        // socket's own lock.
        CCritSectScope scope(sock->critsect);
        for (NtOp* op = sock->opList.Head(); op; op = sock->opList.Next(op)) {
            const NtWriteOp* write = static_cast<const NtWriteOp*>(op);
            blocks.emplace_back(write->capacity, write->record.bytes);
        }
    }
    // The first block started and takes no more; the third write fills the second block, and the
    // fourth fills its last 96 bytes and starts a third block with the other 104.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{4096, 3000}, {4096, 4096}, {4096, 104}};
    EXPECT_EQ(expected, blocks);
    // 3000 bytes are being written and 4096 + 104 = 4200 are queued, 7200 together.
    EXPECT_EQ(7200, IoPerfGet(IOPERF_SOCKET_BYTES_QUEUED) + IoPerfGet(IOPERF_SOCKET_BYTES_WRITING));
    EXPECT_EQ(3000, IoPerfGet(IOPERF_SOCKET_BYTES_WRITING));  // only the first block has started

    // Ends the injected failure. It must come before the peer's byte, or the retried send would be
    // refused again.
    OsSyscallReset();
    ASSERT_TRUE(Testing::SendAll(peer, "x"));  // any readiness lets the started write go on
    std::string seen;
    EXPECT_TRUE(Testing::RecvExactly(peer, &seen, data.size()));
    EXPECT_EQ(data, seen);
    EXPECT_TRUE(WaitFor([] { return !IoPerfGet(IOPERF_SOCKET_BYTES_WRITING); }));
    EXPECT_EQ(0, IoPerfGet(IOPERF_SOCKET_BYTES_QUEUED));

    IoSocketDisconnect(sock);
    EXPECT_EQ(ECONNRESET, Testing::RecvEnd(peer));  // every close is abortive
    EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CLOSED));
    Testing::CloseSocket(peer);
}

TEST_F(NtSocketTest, FailedConnectsReportCodeZeroWithoutASocket) {
    // One way for a connect to fail. NUM_OS_SYSCALLS marks the case without an injected error,
    // where the refusal comes from the port itself.
    struct Case {
        const char* name;
        OsSyscall call;
        int error;
    };
    const Case cases[] = {
        {"refused", NUM_OS_SYSCALLS, 0},
        {"no socket", OS_SYSCALL_SOCKET, EMFILE},
        {"no bind", OS_SYSCALL_BIND, EADDRINUSE},
        {"no connect", OS_SYSCALL_CONNECT, ENETUNREACH},
    };
    Testing::LogCapture log;
    // A port with no listener, so the first case is refused by the system.
    const uint16_t port = Testing::LoopbackFreePort();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.call != NUM_OS_SYSCALLS)
            OsSyscallFailNth(c.call, 1, c.error);
        // A new owner for each case, so that codes recorded earlier cannot satisfy its checks.
        SocketOwner owner;
        uint32_t cancelId;
        IoSocketConnect(&cancelId, LoopbackAddr(port), SocketOwner::Notify, 0,
                        reinterpret_cast<uintptr_t>(&owner), "\x03", 1, 0, 0, 0, 0);
        // Also keeps the owner in scope until its notification has come, since the connect holds
        // its address.
        EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CONNECT_FAILED));
        // The protocol is taken from the first data ("\x03") even though that data never went out.
        EXPECT_EQ(3u, owner.connect.protocol);
        EXPECT_FALSE(owner.Has(IO_NOTIFY_CONNECTED));
        EXPECT_FALSE(owner.Has(IO_NOTIFY_CLOSED));
    }
    // 98 is EADDRINUSE on Linux, the error injected into bind.
    EXPECT_TRUE(log.Contains("Connect bind(port=0) failed (err=98)"));
    // Neither a socket nor a pending connect may stay counted after the four failures.
    EXPECT_TRUE(WaitFor([] { return !IoPerfGet(IOPERF_SOCKETS) && !IoPerfGet(IOPERF_CONNECTS_PENDING); }));
}

TEST_F(NtSocketTest, AConnectPastItsDeadlineOrCancelledFails) {
    // A full accept queue: the system drops further attempts, which stay pending.
    Testing::LoopbackServer server(0);
    // Takes the one place in the accept queue, so that the connects below cannot finish.
    const int waiting = Testing::LoopbackConnect(server.Port());
    ASSERT_GE(waiting, 0);
    // Sets the deadline of 300 ms for connects that bring none of their own. Only the first one
    // below passes 0; the other two pass 60000.
    NtSocketSetTimes(300, 0);
    SocketOwner late;
    SocketOwner cancelled;
    SocketOwner kept;
    uint32_t lateId, cancelId, keptId;
    // Read before the connect starts, so that the measured time cannot come out shorter than the
    // deadline.
    const uint32_t start = OsGetTickMs();
    IoSocketConnect(&lateId, LoopbackAddr(server.Port()), SocketOwner::Notify, 0,
                    reinterpret_cast<uintptr_t>(&late), nullptr, 0, 0, 0, 0, 0);
    IoSocketConnect(&cancelId, LoopbackAddr(server.Port()), SocketOwner::Notify, 0,
                    reinterpret_cast<uintptr_t>(&cancelled), nullptr, 0, 60000, 0, 0, 0);
    IoSocketConnect(&keptId, LoopbackAddr(server.Port()), SocketOwner::Notify, 0,
                    reinterpret_cast<uintptr_t>(&kept), nullptr, 0, 60000, 0, 0, 0);
    EXPECT_EQ(lateId + 2, cancelId);
    IoSocketConnectCancel(SocketOwner::Notify, cancelId);
    EXPECT_TRUE(cancelled.WaitCode(IO_NOTIFY_CONNECT_FAILED));
    // The cancel must report well within the 300 ms, and it must not touch the neighbouring
    // connect.
    EXPECT_FALSE(late.Has(IO_NOTIFY_CONNECT_FAILED));
    EXPECT_TRUE(late.WaitCode(IO_NOTIFY_CONNECT_FAILED));
    const uint32_t took = OsGetTickMs() - start;
    EXPECT_GE(took, 300u);
    EXPECT_LT(took, 300u + 1000u);
    // Its own 60000 ms outlast the default deadline, and cancelling one id left it alone.
    EXPECT_FALSE(kept.Has(IO_NOTIFY_CONNECT_FAILED));
    IoSocketConnectCancel(SocketOwner::Notify, 0);  // every connect of the procedure
    EXPECT_TRUE(kept.WaitCode(IO_NOTIFY_CONNECT_FAILED));
    Testing::CloseSocket(waiting);
}

TEST_F(NtSocketTest, APeersResetEndsTheSocketWithoutEndingTheProcess) {
    Testing::LoopbackServer server;
    SocketOwner owner;
    const int peer = Connect(&owner, &server);
    Testing::CloseReset(peer);
    EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CLOSED));
    // The owner deleted it on code 2.
    EXPECT_TRUE(WaitFor([] { return !IoPerfGet(IOPERF_SOCKETS); }));
}

TEST_F(NtSocketTest, WritesToAResetPeerFailQuietly) {
    Testing::LoopbackServer server;
    SocketOwner owner;
    // The loop below goes on using owner.sock after the close is reported, so the owner must not
    // delete it; the test does so at the end.
    owner.deleteOnClose = false;
    const int peer = Connect(&owner, &server);
    Testing::CloseReset(peer);
    const std::string block(4096, 'z');
    uint32_t result = 1;
    // The reset is noticed asynchronously, so early writes may still be accepted. The loop stops
    // at the first 0, or after 1000 tries.
    for (int i = 0; i < 1000 && result; ++i) {
        result = IoSocketWrite(owner.sock, block.data(), uint32_t(block.size()));
        ExeSleep(1);
    }
    EXPECT_EQ(0u, result);
    EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CLOSED));
    IoSocketDelete(owner.sock);
}

// A notification procedure that keeps the write's record and asks for a disconnect. Other codes
// pass on to SocketOwner::Notify, so the owner still sees the close.
struct NotifiedWrite {
    static uint32_t Notify(HIoSocket sock, uint32_t code, void* record, uintptr_t* param) {
        if (code == IO_NOTIFY_WRITE) {
            // Copied before the event is set, so the test thread finds a complete record once its
            // wait returns.
            s_record = *static_cast<IoWriteRecord*>(record);
            s_done.Set();
            return 0;  // disconnect
        }
        return SocketOwner::Notify(sock, code, record, param);
    }
    static IoWriteRecord s_record;
    static COsEvent s_done;
};
IoWriteRecord NotifiedWrite::s_record;
COsEvent NotifiedWrite::s_done(false, false);

TEST_F(NtSocketTest, ANotifiedWriteReportsItsRecordAndMayDisconnect) {
    Testing::LoopbackServer server;
    SocketOwner owner;
    const int peer = Connect(&owner, &server);
    // Only the procedure changes. The socket's parameter still points to the owner, which the
    // forwarded notifications need.
    IoSocketSetNotifyProc(owner.sock, NotifiedWrite::Notify);
    IoSocketSetNagle(owner.sock, false);
    // Static because the record is expected to point at these very bytes: the check of data below
    // compares addresses, not text.
    static const char s_message[] = "notified bytes";
    // 14 is the length without the terminator, and 42 is a context value that must come back in
    // the record.
    EXPECT_EQ(1u, IoSocketWriteNotify(owner.sock, s_message, 14, 42));
    ASSERT_TRUE(NotifiedWrite::s_done.Wait(WAIT_MS));
    EXPECT_EQ(42u, NotifiedWrite::s_record.context);
    EXPECT_EQ(1u, NotifiedWrite::s_record.ioId);
    EXPECT_EQ(s_message, NotifiedWrite::s_record.data);
    EXPECT_EQ(14u, NotifiedWrite::s_record.bytes);
    EXPECT_EQ(14u, NotifiedWrite::s_record.bytesDone);
    std::string seen;
    EXPECT_TRUE(Testing::RecvExactly(peer, &seen, 14));
    EXPECT_EQ(ECONNRESET, Testing::RecvEnd(peer));
    EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CLOSED));
    Testing::CloseSocket(peer);
}

TEST_F(NtSocketTest, AWriteBacklogDropsTheConnectionAndSaysSo) {
    Testing::FakeClock clock;
    Testing::LogCapture log;
    Testing::LoopbackServer server;
    SocketOwner owner;
    // The 12 bytes name protocol 6, which the log line below shows as c:6.
    const int peer = Connect(&owner, &server, std::string("\x00\x06", 2) + std::string(10, 'h'));
    // The counter is compared with its earlier value, so closes counted before do not matter.
    const int32_t backlogs = IoPerfGet(IOPERF_BACKLOG_CLOSED);
    // Keeps "queued" from leaving, so that its age grows with the clock.
    OsSyscallFailNth(OS_SYSCALL_SEND, 1, EAGAIN, true);
    EXPECT_EQ(1u, IoSocketWrite(owner.sock, "queued", 6));
    // At 119999 ms the backlog is still tolerated. A further 60001 make 180000, the age in the log
    // line, and the next write returns 0.
    clock.Advance(119999);
    EXPECT_EQ(1u, IoSocketWrite(owner.sock, "young", 5));
    clock.Advance(60001);
    EXPECT_EQ(0u, IoSocketWrite(owner.sock, "too late", 8));
    EXPECT_EQ(backlogs + 1, IoPerfGet(IOPERF_BACKLOG_CLOSED));
    EXPECT_TRUE(log.Contains("Backlog, c:6 q:180000, i:180000"));
    OsSyscallReset();
    EXPECT_EQ(ECONNRESET, Testing::RecvEnd(peer));
    EXPECT_TRUE(owner.WaitCode(IO_NOTIFY_CLOSED));
    Testing::CloseSocket(peer);
}

TEST_F(NtSocketTest, DeletingASocketTwiceIsLoggedNotFatal) {
    Testing::LoopbackServer server;
    SocketOwner owner;
    // The test makes both deletions itself; one by the owner on close would upset the count.
    owner.deleteOnClose = false;
    const int peer = Connect(&owner, &server);
    Testing::LogCapture log;
    HIoSocket sock = owner.sock;
    // Without this reference the second delete and the write below could touch a freed object.
    NtConnIncRef(sock);  // an operation still in flight keeps the object
    IoSocketDelete(sock);
    IoSocketDelete(sock);
    EXPECT_TRUE(log.Contains("NtSocketDelete 2 "));
    // A deleted socket no longer has the type NT_SOCKET, so using it further is caught by the
    // assertion.
    EXPECT_ASSERT(IoSocketWrite(sock, "x", 1), "sock->ioType == NT_SOCKET");
    NtConnDecRef(sock);
    EXPECT_EQ(ECONNRESET, Testing::RecvEnd(peer));
    Testing::CloseSocket(peer);
}

}  // namespace

}  // namespace NtSocketTestLocal
