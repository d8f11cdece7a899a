// Socket objects: one connect attempt with first data, reads into the object's 1460-byte buffer,
// writes sent at once when the system takes them and queued in order otherwise, abortive closes.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Nt/NtSock.h"
#include "Base/Os/IoPerf.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Floor for the room in a copied write, so that small writes that follow are gathered into one
// block. A 10-byte leftover still gets 4096 bytes, which leaves 4086 for later writes.
constexpr uint32_t MIN_WRITE_BLOCK = 4096;
// NtSocketWrite gives a connection up only when both limits are reached: the write at the head of
// the list has waited 120 seconds and the socket object is 180 seconds old. The second limit
// spares young connections.
constexpr uint32_t BACKLOG_QUEUED_MS = 120000;
constexpr uint32_t BACKLOG_AGE_MS = 180000;

// Starts at 1 and moves by 2, so an id is odd even after the counter wraps. It can therefore never
// be 0, which NtSocketConnectCancel reads as "all connects of this procedure".
std::atomic<uint32_t> s_nextConnectCancelId{1};
std::atomic<IoConnectDoneHook> s_connectDoneHook{nullptr};

void CheckSocket(HIoSocket sock) {
    NT_ASSERT(sock->ioType == NT_SOCKET, "sock->ioType == NT_SOCKET");
}

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// The first byte counts unless it is 0; then the second one does, but only when at least 12 bytes
// are there. The two bytes 00 05 alone give 0, while the same two at the head of 12 bytes give 5.
uint32_t ProtocolOf(const uint8_t* data, uint32_t bytes) {
    if (!bytes)
        return 0;
    if (data[0])
        return data[0];
    return bytes >= 12 ? data[1] : 0;
}

// NetAddr already keeps port and address in network order, so they are copied without htons or
// htonl; converting them here would swap them twice.
sockaddr_in SockAddrOf(const NetAddr& addr) {
    sockaddr_in native = {};
    native.sin_family = AF_INET;
    native.sin_port = addr.port;
    native.sin_addr.s_addr = addr.address;
    return native;
}

// Record and data share one allocation, with the data starting at op + 1. The copying flag tells
// NtSocketWrite that the room behind the record belongs to the operation and may be filled
// further. The caller still has to set the record's byte counts.
NtWriteOp* NewWriteOp(NtSocket* sock, uint32_t capacity) {
    void* block = ALLOC(sizeof(NtWriteOp) + capacity);
    NtWriteOp* op = new (block) NtWriteOp;
    op->conn = sock;
    op->opType = OP_QUEUED_SOCKET_WRITE;
    op->timeQueued = OsGetTickMs();
    op->capacity = capacity;
    op->copying = true;
    op->record.data = op + 1;
    return op;
}

// Under the socket's lock: sends what is left of the started write; it is posted when all went
// out or the connection failed.
void TrySend(NtSocket* sock) {
    NtWriteOp* op = sock->writeOp;
    const uint8_t* data = static_cast<const uint8_t*>(op->record.data);
    while (sock->writeSent < op->record.bytes) {
        // Sending goes on until everything is out or the system would block. Stopping earlier
        // would stall the write, because an edge-triggered watch reports writability again only
        // after the socket has been full.
        const int64_t sent =
            OsSysSend(sock->handle, data + sock->writeSent, op->record.bytes - sock->writeSent, MSG_DONTWAIT);
        if (sent > 0) {
            sock->writeSent += uint32_t(sent);
            continue;
        }
        if (sent < 0 && WouldBlock(errno))
            return;
        op->record.bytesDone = 0;
        // writeOp has to be still set at this point: the close finds the write there and posts it.
        // Clearing it first would lose the completion.
        NtSocketCloseLocked(sock);  // posts the write
        return;
    }
    sock->writeOp = nullptr;
    NtPortPost(op, op->record.bytes);
}

// Under the socket's lock.
void TryRead(NtSocket* sock) {
    // New bytes go behind those the procedure left unconsumed. There must be room for at least
    // one: a receive of length 0 returns 0, which would be taken for the peer closing. ReadDone
    // keeps to this by not starting a read on a full buffer.
    const int64_t received = OsSysRecv(sock->handle, sock->buffer + sock->buffered,
                                       IO_SOCKET_READ_BYTES - sock->buffered, MSG_DONTWAIT);
    if (received < 0 && WouldBlock(errno))
        return;
    // Cleared before posting, so a close that follows does not post the same opRead a second time.
    // On the would-block path above it stays set, and the next readiness event tries again.
    sock->readPending = false;
    NtPortPost(&sock->opRead, received > 0 ? uint32_t(received) : 0);
}

// Under the socket's lock: the connect finished, or failed; the first data goes out before it
// counts as connected.
void ContinueConnect(NtSocket* sock, uint32_t events) {
    NtConnectOp* op = sock->connectOp;
    if (!op->established) {
        // SO_ERROR holds the result of a non-blocking connect. If getsockopt itself fails, error
        // is still 0 and errno is reported in its place.
        int error = 0;
        socklen_t length = sizeof(error);
        if (getsockopt(sock->handle, SOL_SOCKET, SO_ERROR, &error, &length) || error) {
            // The owner hears only that it failed: the system's reason is told here, once.
            if (!error)
                error = errno;
            char16_t address[32];
            AddrToString(op->remote, address, 32, ADDR_FORMAT_HOST_PORT);
            LogMsg(LOG_DEBUG, "IoSocket: connect to %S failed: %s (OS error %d)", address, strerror(error),
                   error);
            sock->connectOp = nullptr;
            NtPortPost(op, 0);
            return;
        }
        // No error and not writable yet means that the connect is still under way, so the
        // operation stays in place for the next event.
        if (!(events & EPOLLOUT))
            return;
        op->established = true;
    }
    // connectSent lives in the socket, so a send cut short by a full system buffer resumes at the
    // right byte on the next event. With no first data the loop is skipped and the connect counts
    // as done at once.
    while (sock->connectSent < op->bytes) {
        const int64_t sent = OsSysSend(sock->handle, op->data + sock->connectSent,
                                       op->bytes - sock->connectSent, MSG_DONTWAIT);
        if (sent > 0) {
            sock->connectSent += uint32_t(sent);
            continue;
        }
        if (sent < 0 && WouldBlock(errno))
            return;
        sock->connectOp = nullptr;
        NtPortPost(op, 0);
        return;
    }
    // Success and failure are both posted with 0 bytes; this flag is what lets ConnectDone tell
    // them apart.
    op->connected = true;
    sock->connectOp = nullptr;
    NtPortPost(op, 0);
}

// Starts a queued write that is first in line; 0 when the socket cannot take it.
uint32_t StartWrite(NtSocket* sock, NtWriteOp* op) {
    IoPerfAdd(IOPERF_SOCKET_BYTES_QUEUED, -int32_t(op->record.bytes));
    IoPerfAdd(IOPERF_SOCKET_BYTES_WRITING, int32_t(op->record.bytes));
    CCritSectScope scope(sock->critsect);
    // Changing the type under the lock closes the block to additions: NtSocketWrite only fills a
    // tail that is still OP_QUEUED_SOCKET_WRITE. The callers in NtSocketWrite and
    // NtSocketWriteNotify hold this lock already, so it has to admit its owner a second time.
    op->opType = OP_SOCKET_WRITE;
    // The socket was closed while the write waited in line. The write is still posted, so that it
    // leaves the list and the byte counter like any other.
    if (sock->handle < 0) {
        op->record.bytesDone = 0;
        NtPortPost(op, 0);
        return 0;
    }
    sock->writeOp = op;
    sock->writeSent = 0;
    TrySend(sock);
    // TrySend closes the socket on a hard error, so the handle is looked at again for the result.
    return sock->handle >= 0;
}

// Under the socket's lock: appends a write with an id and a reference.
void AppendWrite(NtSocket* sock, NtWriteOp* op) {
    // The operation and the record shown to the owner carry the same id. List order is sending
    // order, and the reference keeps the socket alive while the write waits.
    op->ioId = op->record.ioId = NtConnIssueIoId(sock);
    NtConnIncRef(sock);
    sock->opList.LinkTail(op);
    IoPerfAdd(IOPERF_SOCKET_BYTES_QUEUED, int32_t(op->record.bytes));
}

// The procedure is looked up anew for each read, so one installed while earlier bytes were handled
// receives the next ones.
uint32_t DispatchRead(NtSocket* sock, IoReadRecord* record) {
    if (sock->notifyProc)
        return sock->notifyProc(sock, IO_NOTIFY_READ, record, &sock->notifyParam);
    return NtListenIdentify(sock, record);
}

// Gives back the reference NtSocketStartRead took, on each path. A following read takes its own
// before that, so the count does not touch zero in between. With 300 bytes kept and 200 arriving,
// the procedure sees 500; if it consumes 450, the last 50 move to the front and the next read
// appends to them.
void ReadDone(NtSocket* sock, uint32_t bytes) {
    if (!bytes) {  // the peer closed, or the read failed
        NtConnDecRef(sock);
        return;
    }
    sock->buffered += bytes;
    IoReadRecord* record = &sock->readRecord;
    *record = {{0, 0}, sock->buffer, sock->buffered, 0};
    // A procedure that returns 0 ends the reading: no further read is started.
    if (DispatchRead(sock, record)) {
        // Unsigned on purpose of the check below: consuming 101 of 100 bytes wraps to 4294967295,
        // which is larger than the buffer and lands in the error branch, where reading stops.
        const uint32_t remaining = record->available - record->consumed;
        if (!remaining) {
            sock->buffered = 0;
            NtSocketStartRead(sock);
        } else if (remaining > IO_SOCKET_READ_BYTES || record->available > IO_SOCKET_READ_BYTES) {
            LogMsg(LOG_ERROR, "SocketDispatchRead error for %p: %d %d %d\r\n",
                   reinterpret_cast<void*>(sock->notifyProc), int32_t(remaining), int32_t(record->available),
                   int32_t(record->consumed));
        } else {
            // Source and destination may overlap, which memcpy does not allow.
            memmove(sock->buffer, sock->buffer + record->consumed, remaining);
            sock->buffered = remaining;
            // A full buffer that nobody consumes stops reading.
            if (remaining < IO_SOCKET_READ_BYTES)
                NtSocketStartRead(sock);
        }
    }
    NtConnDecRef(sock);
}

void ConnectDone(NtConnectOp* op) {
    {
        // NtSocketConnectCancel has already unlinked a cancelled connect, so Unlink also meets
        // operations that are in no list here.
        CCritSectScope scope(s_socketLock);
        s_connectList.Unlink(op);
    }
    // The hook runs for failed connects too, and before the owner's procedure hears the result.
    if (IoConnectDoneHook hook = s_connectDoneHook.load())
        hook(op->userValue);
    NtSocket* sock = op->sock;
    IoConnectRecord record = {op->userValue, 0, {}, op->remote, sock->protocol};
    bool connected;
    {
        CCritSectScope scope(sock->critsect);
        // The flag alone is not enough: a cancel or a close may have come between the posting and
        // this call, and then the connect is reported as failed.
        connected = sock->handle >= 0 && op->connected;
    }
    if (connected) {
        if (op->notifyProc(sock, IO_NOTIFY_CONNECTED, &record, &sock->notifyParam))
            NtSocketStartRead(sock);
    } else {
        op->notifyProc(nullptr, IO_NOTIFY_CONNECT_FAILED, &record, nullptr);
        // The owner was given no socket, so it must not hear IO_NOTIFY_CLOSED for one. Without a
        // procedure NtSocketDestroy deletes the object itself.
        sock->notifyProc = nullptr;
    }
    NtConnDecRef(sock);
    DEL(op);
    IoPerfAdd(IOPERF_CONNECTS_PENDING, -1);
}

// Only writes queued with notify set are reported, and not on a socket already marked deleted. A
// procedure that returns 0 asks for the connection to be closed.
bool WriteDone(NtWriteOp* op) {
    NtSocket* sock = static_cast<NtSocket*>(op->conn);
    IoPerfAdd(IOPERF_SOCKET_BYTES_WRITING, -int32_t(op->record.bytes));
    if (op->notify && sock->notifyProc && sock->ioType == NT_SOCKET &&
        !sock->notifyProc(sock, IO_NOTIFY_WRITE, &op->record, &sock->notifyParam))
        IoSocketDisconnect(sock);
    return true;
}

}  // namespace

NtSocket* NtSocketNew() {
    NtSocket* sock = NEW(NtSocket);
    sock->ioType = NT_SOCKET;
    sock->opRead.conn = sock;
    sock->opRead.opType = OP_SOCKET_READ;
    // Both the connect deadline and the age in the backlog check are measured from here.
    sock->startTime = OsGetTickMs();
    IoPerfAdd(IOPERF_SOCKETS, 1);
    return sock;
}

// Linger switched on with a time of 0 makes close discard unsent data and reset the connection. It
// has no effect unless set before the close.
void NtSocketAbortiveClose(int fd) {
    const linger abortive = {1, 0};
    OsSysSetsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    OsSysClose(fd);
}

// A size of 0 leaves the system's own choice in place.
void NtSocketSetBuffers(int fd, uint32_t sendBufferBytes, uint32_t receiveBufferBytes) {
    const int send = int(sendBufferBytes);
    const int receive = int(receiveBufferBytes);
    if (send)
        OsSysSetsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send, sizeof(send));
    if (receive)
        OsSysSetsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof(receive));
}

// The handle of -1 is the mark that other code checks under the lock. A second call returns at
// once, so an outstanding operation is not posted twice. Queued writes that have not started are
// not touched here; StartWrite posts them as their turn comes.
void NtSocketCloseLocked(NtSocket* sock) {
    const int fd = sock->handle;
    if (fd < 0)
        return;
    sock->handle = -1;
    if (sock->readPending) {
        sock->readPending = false;
        NtPortPost(&sock->opRead, 0);
    }
    if (NtWriteOp* op = sock->writeOp) {
        sock->writeOp = nullptr;
        NtPortPost(op, 0);
    }
    if (NtConnectOp* op = sock->connectOp) {
        sock->connectOp = nullptr;
        NtPortPost(op, 0);
    }
    NtSocketAbortiveClose(fd);
}

// The reference is taken before the receive is tried, since the completion may be posted at once.
// Trying right away is needed as well: bytes that arrived earlier raise no new edge.
void NtSocketStartRead(NtSocket* sock) {
    CCritSectScope scope(sock->critsect);
    if (sock->handle < 0)
        return;
    NtConnIncRef(sock);
    sock->readPending = true;
    TryRead(sock);
}

// Only the connect looks at the event bits. Read and write simply try, and a would-block answer
// leaves them pending for the next event.
void NtSocketReady(NtSocket* sock, uint32_t events) {
    CCritSectScope scope(sock->critsect);
    if (sock->handle < 0)
        return;
    if (sock->connectOp)
        ContinueConnect(sock, events);
    if (sock->readPending && sock->handle >= 0)
        TryRead(sock);
    if (sock->writeOp && sock->handle >= 0)
        TrySend(sock);
}

// True is returned only for a finished write. A connect has been freed by ConnectDone, the read
// operation is part of the socket, and a queued write has only just been started, so these return
// false.
bool NtSocketDispatch(NtOp* op, uint32_t bytes) {
    switch (op->opType) {
        case OP_SOCKET_CONNECT:
            ConnectDone(static_cast<NtConnectOp*>(op));
            return false;
        case OP_SOCKET_WRITE:
            return WriteDone(static_cast<NtWriteOp*>(op));
        case OP_SOCKET_READ:
            ReadDone(static_cast<NtSocket*>(op->conn), bytes);
            return false;
        default:  // a queued write that is first in line now
            StartWrite(static_cast<NtSocket*>(op->conn), static_cast<NtWriteOp*>(op));
            return false;
    }
}

// A socket with a procedure comes through twice. The first time it is closed and the owner hears
// IO_NOTIFY_CLOSED; NtSocketDelete then marks it deleted, and when its last reference goes it
// arrives here again to be buried. Without a procedure this function starts the deletion itself.
void NtSocketDestroy(NtConn* conn) {
    NtSocket* sock = static_cast<NtSocket*>(conn);
    if (sock->ioType == NT_SOCKET_DELETED) {
        NtListenBury(sock);
        return;
    }
    IoNotifyProc notifyProc = nullptr;
    {
        CCritSectScope scope(sock->critsect);
        NtSocketCloseLocked(sock);
        // A write may have taken a reference meanwhile; its completion comes back here.
        if (!sock->refs.load()) {
            notifyProc = sock->notifyProc;
            // Taken out under the lock so the closing is told once, and called after the lock is
            // released.
            sock->notifyProc = nullptr;
        }
    }
    if (notifyProc)
        notifyProc(sock, IO_NOTIFY_CLOSED, nullptr, &sock->notifyParam);
    else if (!sock->refs.load())
        NtSocketDelete(sock);
}

// The result does not come from this call: failures are posted as completions too, so ConnectDone
// reports them in the same way as a success. The operation enters the connect list before the
// system connect starts, so a cancel or the deadline can already reach it.
void NtSocketConnect(uint32_t* cancelId, const NetAddr& remote, IoNotifyProc notifyProc, uint32_t localAddr,
                     uintptr_t userValue, const void* data, uint32_t bytes, uint32_t timeoutMs,
                     uint32_t localPort, uint32_t sendBufferBytes, uint32_t receiveBufferBytes) {
    NtSocket* sock = NtSocketNew();
    sock->protocol = ProtocolOf(static_cast<const uint8_t*>(data), bytes);
    sock->notifyProc = notifyProc;

    const uint32_t id = s_nextConnectCancelId.fetch_add(2);
    NT_ASSERT(id & 1, "s_nextConnectCancelId & 1");
    *cancelId = id;

    // The first data is copied behind the operation, so the caller's buffer is free again on
    // return.
    void* block = ALLOC(sizeof(NtConnectOp) + bytes);
    NtConnectOp* op = new (block) NtConnectOp;
    op->conn = sock;
    op->opType = OP_SOCKET_CONNECT;
    op->notify = 1;
    op->cancelId = id;
    op->remote = remote;
    op->notifyProc = notifyProc;
    op->userValue = userValue;
    op->deadline = sock->startTime + (timeoutMs ? timeoutMs : NtListenConnectTimeout());
    op->data = reinterpret_cast<const uint8_t*>(op + 1);
    op->bytes = bytes;
    if (bytes)
        memcpy(reinterpret_cast<uint8_t*>(op + 1), data, bytes);
    op->sock = sock;
    IoPerfAdd(IOPERF_CONNECTS_PENDING, 1);
    IoPerfAdd(IOPERF_CONNECTS_STARTED, 1);

    bool failed = true;
    const int fd = OsSysSocket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        sock->handle = fd;
        NtSocketSetBuffers(fd, sendBufferBytes, receiveBufferBytes);
        // The local address and port arrive in host order and are converted, unlike the remote
        // address. A port of 0 lets the system pick one.
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_port = htons(uint16_t(localPort));
        local.sin_addr.s_addr = htonl(localAddr);
        if (OsSysBind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)))
            LogMsg(LOG_ERROR, "Connect bind(port=%u) failed (err=%u)", unsigned(localPort), unsigned(errno));
        else
            failed = false;
    }

    {
        CCritSectScope scope(s_socketLock);
        NtListenStartThread();
        // Finds the first connect with a later deadline; equal ones stay in order of arrival. The
        // signed difference keeps the order across the tick counter's wrap: 0x00000010 minus
        // 0xFFFFFFF0 is 32, so the wrapped deadline counts as later.
        NtConnectOp* later = s_connectList.Head();
        while (later && int32_t(later->deadline - op->deadline) <= 0)
            later = s_connectList.Next(later);
        s_connectList.Link(op, LIST_LINK_BEFORE, later);
        // The listen thread sleeps until the first deadline: a new first one wakes it.
        if (s_connectList.Head() == op)
            NtListenWake();
    }

    if (!failed) {
        // The watch begins and connectOp is set under one hold of the lock. An event that fires at
        // once waits in NtSocketReady until the operation is in place; otherwise that edge would
        // be lost.
        CCritSectScope scope(sock->critsect);
        const sockaddr_in native = SockAddrOf(remote);
        // A cancel or the deadline may have closed the socket already; then its completion is ours.
        if (sock->handle < 0)
            failed = true;
        else if (OsSysConnect(fd, reinterpret_cast<const sockaddr*>(&native), sizeof(native)) &&
                 errno != EINPROGRESS)
            failed = true;
        else if (NtListenWatch(sock))
            sock->connectOp = op;
        else
            failed = true;
    }
    if (failed)
        NtPortPost(op, 0);
}

void IoSetConnectDoneHook(IoConnectDoneHook hook) {
    s_connectDoneHook.store(hook);
}

// A cancelId of 0 cancels all listed connects of the procedure. The owner still hears the failure,
// from ConnectDone. ConnectDone must pass s_socketLock before it frees an operation, so op and its
// socket stay valid throughout the loop.
void NtSocketConnectCancel(IoNotifyProc notifyProc, uint32_t cancelId) {
    CCritSectScope scope(s_socketLock);
    for (NtConnectOp* op = s_connectList.Head(); op;) {
        NtConnectOp* next = s_connectList.Next(op);
        if (op->notifyProc == notifyProc && (!cancelId || op->cancelId == cancelId)) {
            s_connectList.Unlink(op);
            // Here the socket's lock is taken inside s_socketLock. Waiting for s_socketLock while
            // holding a socket's lock could deadlock against this.
            CCritSectScope sockScope(op->sock->critsect);
            NtSocketCloseLocked(op->sock);
        }
        op = next;
    }
}

// A result of 1 means the bytes were sent or queued, not that the peer has them. If the list is
// empty and the system takes 6000 of 10000 bytes, the other 4000 are copied into a block and the
// call still returns 1.
uint32_t NtSocketWrite(HIoSocket sock, const void* data, uint32_t bytes) {
    CheckSocket(sock);
    const uint8_t* bytesLeft = static_cast<const uint8_t*>(data);
    CCritSectScope scope(sock->critsect);
    if (sock->handle < 0)
        return 0;
    // Sending directly is allowed only with nothing in line; otherwise these bytes would overtake
    // the queued ones.
    const bool wasEmpty = sock->opList.Empty();
    if (wasEmpty) {
        int64_t sent = OsSysSend(sock->handle, bytesLeft, bytes, MSG_DONTWAIT);
        if (sent == int64_t(bytes))
            return 1;
        if (sent < 0) {
            if (!WouldBlock(errno)) {
                NtSocketCloseLocked(sock);
                return 0;
            }
            sent = 0;
        }
        bytesLeft += sent;
        bytes -= uint32_t(sent);
    }

    const uint32_t now = OsGetTickMs();
    // The age is checked only when another write arrives, so an idle caller never triggers it.
    // Unsigned subtraction keeps it right when the tick counter wraps.
    if (NtWriteOp* first = static_cast<NtWriteOp*>(sock->opList.Head())) {
        if (now - first->timeQueued >= BACKLOG_QUEUED_MS && now - sock->startTime >= BACKLOG_AGE_MS) {
            IoPerfAdd(IOPERF_BACKLOG_CLOSED, 1);
            if (sock->protocol)
                LogMsg(LOG_PERF, "Backlog, c:%u q:%u, i:%u", unsigned(sock->protocol),
                       unsigned(now - first->timeQueued), unsigned(now - sock->startTime));
            // The data goes with the connection, which the caller has to hear about.
            NtSocketCloseLocked(sock);
            return 0;
        }
    }
    NtWriteOp* last = static_cast<NtWriteOp*>(sock->opList.Tail());
    // Only a tail that has not started and owns its memory can grow; a notified write points at
    // the caller's buffer. With 4000 of 4096 bytes used, a write of 500 puts 96 here and the other
    // 404 into a new block.
    if (last && last->opType == OP_QUEUED_SOCKET_WRITE && last->copying) {
        const uint32_t free = last->capacity - last->record.bytes;
        const uint32_t take = free < bytes ? free : bytes;
        memcpy(reinterpret_cast<uint8_t*>(last + 1) + last->record.bytes, bytesLeft, take);
        last->record.bytes += take;
        last->record.bytesDone = last->record.bytes;
        IoPerfAdd(IOPERF_SOCKET_BYTES_QUEUED, int32_t(take));
        bytesLeft += take;
        bytes -= take;
    }
    if (!bytes)
        return 1;
    uint32_t capacity = sock->writeBlockSize > bytes ? sock->writeBlockSize : bytes;
    if (capacity < MIN_WRITE_BLOCK)
        capacity = MIN_WRITE_BLOCK;
    NtWriteOp* op = NewWriteOp(sock, capacity);
    memcpy(reinterpret_cast<uint8_t*>(op + 1), bytesLeft, bytes);
    op->record.bytes = op->record.bytesDone = bytes;
    AppendWrite(sock, op);
    // With others in line the write waits until NtSocketDispatch receives it as the first.
    return wasEmpty ? StartWrite(sock, op) : 1;
}

// Nothing is copied, so the buffer must stay unchanged until IO_NOTIFY_WRITE. Even on an empty
// list the write goes through an operation, since that is what carries the notification.
uint32_t NtSocketWriteNotify(HIoSocket sock, const void* buffer, uint32_t bytes, uintptr_t context) {
    CheckSocket(sock);
    CCritSectScope scope(sock->critsect);
    if (sock->handle < 0)
        return 0;
    NtWriteOp* op = NEW(NtWriteOp);
    op->conn = sock;
    op->opType = OP_QUEUED_SOCKET_WRITE;
    op->notify = 1;
    op->timeQueued = OsGetTickMs();
    op->capacity = bytes;
    op->record = {context, 0, buffer, bytes, bytes};
    const bool first = sock->opList.Empty();
    AppendWrite(sock, op);
    return first ? StartWrite(sock, op) : 1;
}

void NtSocketDisconnect(HIoSocket sock) {
    CheckSocket(sock);
    CCritSectScope scope(sock->critsect);
    NtSocketCloseLocked(sock);
}

void NtSocketDelete(HIoSocket sock) {
    if (sock->ioType != NT_SOCKET) {
        LogMsg(LOG_ERROR, "NtSocketDelete %u %p", unsigned(sock->ioType),
               reinterpret_cast<void*>(sock->notifyProc));
        return;
    }
    // The object goes with its last reference: at once, or when the operations still in flight
    // on it have retired.
    NtConnIncRef(sock);
    // Marked before the close, so that completions arriving from then on no longer reach the
    // procedure through WriteDone, and the last reference leads NtSocketDestroy to bury the
    // object. The extra reference keeps the object valid until the end of this function.
    sock->ioType = NT_SOCKET_DELETED;
    {
        CCritSectScope scope(sock->critsect);
        NtSocketCloseLocked(sock);
    }
    NtListenUnaccept(sock);
    NT_ASSERT(!sock->opRead.signalComplete, "!signalComplete");
    IoPerfAdd(IOPERF_SOCKETS, -1);
    NtConnDecRef(sock);
}

void NtSocketSetNotifyProc(HIoSocket sock, IoNotifyProc notifyProc) {
    CheckSocket(sock);
    sock->notifyProc = notifyProc;
}

// Applies to blocks allocated from now on; sizes below MIN_WRITE_BLOCK make no difference.
void NtSocketSetWriteBlockSize(HIoSocket sock, uint32_t bytes) {
    CheckSocket(sock);
    sock->writeBlockSize = bytes;
}

void NtSocketSetNagle(HIoSocket sock, bool enable) {
    CheckSocket(sock);
    CCritSectScope scope(sock->critsect);
    // The system's option is the opposite of the parameter: Nagle on means TCP_NODELAY off.
    const int noDelay = enable ? 0 : 1;
    if (sock->handle >= 0)
        OsSysSetsockopt(sock->handle, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
}
