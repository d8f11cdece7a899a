// The listen thread ("NtListen"): socket readiness, connect deadlines and listening sockets; the
// identification of accepted connections by their first bytes, and its timer.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/NtSock.h"
#include "Base/Os/IoPerf.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

// A listening socket, whose address is the public handle. NtListen creates it and links it under
// s_socketLock; the listen thread frees it in RebuildListeners, so a pointer held in that thread's
// current batch of events stays valid.
struct NtListener {
    TLink<NtListener> link;
    int fd = -1;
    uint32_t localAddr = 0;
    uint32_t port = 0;
    IoNotifyProc notifyProc = nullptr;
    uint32_t stopped = 0;
    bool watched = false;
};

// Guards the listener list, its change counters, the connect list and the start and stop of the
// thread. It is taken before s_acceptLock and before a socket's critsect; taking them in the
// opposite order could deadlock.
CCritSect s_socketLock;
TList<NtConnectOp> s_connectList(&NtConnectOp::connectLink);

namespace {

constexpr uint32_t DEFAULT_TIMEOUT_MS = 10000;
// The identification timer never re-arms for less than this, so closings are gathered into fewer
// runs.
constexpr uint32_t IDENTIFY_MIN_WAIT_MS = 2000;
constexpr uint32_t MAX_WATCHED_LISTENERS = 64;
constexpr int LISTEN_BACKLOG = 200;
constexpr uint32_t CONNHASH_FLAGS_IGNORE = 1;
// Listener pointers in the epoll set carry this bit, socket pointers do not.
constexpr uintptr_t LISTENER_TAG = 1;

TList<NtListener> s_listenList(&NtListener::link);
// Raised under s_socketLock whenever a listener is added or stopped. The thread compares it with
// s_listenSeen, the value it last acted on, and walks the list only when they differ.
uint32_t s_listenChanges;
uint32_t s_listenSeen;
HThread s_listenThread;
std::atomic<bool> s_listenRun{false};
int s_epoll = -1;
int s_listenEvent = -1;
std::atomic<uint32_t> s_connectTimeoutMs{DEFAULT_TIMEOUT_MS};
std::atomic<uint32_t> s_identifyMs{DEFAULT_TIMEOUT_MS};

// Sockets whose memory waits for the listen thread's next round.
CCritSect s_graveLock;
NtSocket* s_graveyard;
// True from the start of the listen thread until NtSocketStop has waited for it. While false,
// NtListenBury deletes at once, since no batch of events can name the socket.
bool s_graveKept;

// Accepted sockets awaiting identification, in accept order.
CCritSect s_acceptLock;
// New sockets join at the tail, so the head is the next to run out of time and the timer can stop
// at the first one with time left.
TList<NtSocket> s_acceptList(&NtSocket::acceptLink);
ExeTimer* s_identifyTimer;

struct NtConnHandler {
    THashLink<NtConnHandler> hashLink;
    uint32_t protocol = 0;
    uint32_t type = 0;
    uint32_t value = 0;
    uint32_t flags = 0;
    IoNotifyProc handler = nullptr;
};
CCritSect s_connLock;
THashTable<NtConnHandler> s_connHandlers(&NtConnHandler::hashLink);

// Wakes fold together: several writes before the thread's read leave one nonzero counter. The
// thread therefore finds its work in shared state, which must be changed before this call. Without
// a running thread the descriptor is -1 and nothing happens.
void WakeListenThread() {
    const uint64_t one = 1;
    if (s_listenEvent >= 0 && write(s_listenEvent, &one, sizeof(one)) < 0) {
        // The counter is already set: the thread wakes anyway.
    }
}

// Detaches the whole chain under the lock and deletes outside it, so that other threads can go on
// burying sockets meanwhile.
void FreeGraveyard() {
    NtSocket* sock;
    {
        CCritSectScope scope(s_graveLock);
        sock = s_graveyard;
        s_graveyard = nullptr;
    }
    while (sock) {
        NtSocket* next = sock->graveNext;
        DEL(sock);
        sock = next;
    }
}

// Port and address stay in network byte order, unlike NtListener::port, which is in host order.
NetAddr NetAddrOf(const sockaddr_in& native) {
    NetAddr addr = {};
    addr.family = NET_AF_INET;
    addr.port = native.sin_port;
    addr.address = native.sin_addr.s_addr;
    return addr;
}

// Under s_socketLock.
void Accept(NtListener* listener) {
    uint32_t accepted = 0;
    for (;;) {
        sockaddr_in peer = {};
        uint32_t length = sizeof(peer);
        const int fd = OsSysAccept(listener->fd, reinterpret_cast<sockaddr*>(&peer), &length);
        if (fd < 0)
            break;
        ++accepted;
        NtSocket* sock = NtSocketNew();
        sock->handle = fd;
        sock->peer = NetAddrOf(peer);
        // Only a connection that must still identify itself is limited in time.
        if (!listener->notifyProc) {
            CCritSectScope scope(s_acceptLock);
            // Linked before reading starts, because NtListenIdentify unlinks it. The other way
            // round, an identified socket could be left on the list for the timer to close.
            s_acceptList.LinkTail(sock);
            // Only the first socket on an empty list arms the timer; with others ahead of it, the
            // timer is already set for an earlier deadline.
            if (s_acceptList.Head() == sock)
                ExeTimerSet(s_identifyTimer, int32_t(s_identifyMs.load()), 0);
        }
        if (NtListenWatch(sock)) {
            if (listener->notifyProc) {
                sock->notifyProc = listener->notifyProc;
                IoAcceptRecord record = {};
                record.peerAddr = sock->peer;
                record.listenPort = listener->port;
                if (listener->notifyProc(sock, IO_NOTIFY_ACCEPTED, &record, &sock->notifyParam))
                    NtSocketStartRead(sock);
            } else {
                // Until the connection is identified, notifyParam carries the listening port,
                // which NtListenIdentify reports to the handler and then clears.
                sock->notifyParam = listener->port;
                NtSocketStartRead(sock);
            }
        }
        NtConnDecRef(sock);
    }
    IoPerfAdd(IOPERF_ACCEPTED, int32_t(accepted));
}

// Under s_socketLock: stopped listeners go, new ones join the wait.
void RebuildListeners() {
    uint32_t watched = 0;
    for (NtListener* listener = s_listenList.Head(); listener;) {
        NtListener* next = s_listenList.Next(listener);
        if (listener->stopped) {
            if (listener->watched)
                epoll_ctl(s_epoll, EPOLL_CTL_DEL, listener->fd, nullptr);
            NtSocketAbortiveClose(listener->fd);
            s_listenList.Unlink(listener);
            DEL(listener);
        } else if (listener->watched) {
            ++watched;
        } else if (watched < MAX_WATCHED_LISTENERS) {
            epoll_event event = {};
            event.events = EPOLLIN;
            // A listener's alignment leaves the lowest address bit free for the tag: 0x1000 is
            // stored as 0x1001, and the thread masks the bit off again.
            event.data.u64 = reinterpret_cast<uintptr_t>(listener) | LISTENER_TAG;
            if (!epoll_ctl(s_epoll, EPOLL_CTL_ADD, listener->fd, &event)) {
                listener->watched = true;
                ++watched;
            }
        }
        listener = next;
    }
}

// Under s_socketLock: aborts the connects whose deadline has passed (all of them with all), and
// returns the milliseconds until the next deadline.
uint32_t ExpireConnects(bool all) {
    const uint32_t now = OsGetTickMs();
    while (NtConnectOp* op = s_connectList.Head()) {
        // The signed difference survives the wrap of the tick counter: a deadline of 0x10 seen at
        // 0xFFFFFFF0 gives 32 ms left.
        const int32_t left = int32_t(op->deadline - now);
        if (left > 0 && !all)
            return uint32_t(left);
        s_connectList.Unlink(op);
        CCritSectScope scope(op->sock->critsect);
        NtSocketCloseLocked(op->sock);
    }
    return OS_WAIT_INFINITE;
}

// The thread sleeps until a socket is ready, the listen event is set (a change of the listeners,
// a connect that falls due sooner, a socket to bury, the end) or the next connect deadline: an idle
// program's thread stays asleep instead of looking every quarter second.
uint32_t ListenThreadProc(HExeThread*) {
    epoll_event events[64];
    uint32_t waitMs = OS_WAIT_INFINITE;
    for (;;) {
        FreeGraveyard();
        // If the wait is interrupted, count is -1 and the loop over events is skipped, but
        // deadlines and listener changes are still handled below.
        const int count =
            epoll_wait(s_epoll, events, int(arrsize(events)), waitMs == OS_WAIT_INFINITE ? -1 : int(waitMs));
        for (int i = 0; i < count; ++i) {
            // Zero means the wake event, an odd value a listener and any other value a socket.
            const uintptr_t data = uintptr_t(events[i].data.u64);
            if (!data) {
                uint64_t value;
                if (read(s_listenEvent, &value, sizeof(value)) < 0) {
                    // Nothing to take: another wake already reset it.
                }
            } else if (data & LISTENER_TAG) {
                NtListener* listener = reinterpret_cast<NtListener*>(data & ~LISTENER_TAG);
                CCritSectScope scope(s_socketLock);
                // NtListenStop may have run since this event was collected. The listener still
                // exists, because it is freed further down on this same thread.
                if (!listener->stopped)
                    Accept(listener);
            } else {
                NtSocketReady(reinterpret_cast<NtSocket*>(data), events[i].events);
            }
        }

        // Read once per round, so that the round which leaves the loop is also one that aborted
        // every connect and rebuilt the listeners.
        const bool run = s_listenRun.load();
        CCritSectScope scope(s_socketLock);
        waitMs = ExpireConnects(!run);
        if (s_listenSeen != s_listenChanges || !run) {
            s_listenSeen = s_listenChanges;
            RebuildListeners();
        }
        if (!run)
            break;
    }
    FreeGraveyard();
    return 0;
}

// Call under s_connLock. The type is left out of the hash key so that an entry of type 0, which
// accepts any type unless IO_CONN_EXACT_TYPE is set, is found by the same lookup. Protocol 5 with
// value 7 has key 2 whatever the type. The first match wins, not the most specific.
NtConnHandler* FindHandler(uint32_t protocol, uint32_t type, uint32_t value) {
    return s_connHandlers.FindIf(protocol ^ value, [&](const NtConnHandler* entry) {
        return entry->protocol == protocol && entry->value == value &&
               (entry->type == type || (!entry->type && !(entry->flags & IO_CONN_EXACT_TYPE)));
    });
}

// Independent of alignment and of the host's byte order: 78 56 34 12 gives 0x12345678.
uint32_t ReadLe32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

// Does nothing when the thread already exists. NtListen calls it under s_socketLock, which keeps
// two callers from both creating one.
void NtListenStartThread() {
    if (s_listenThread)
        return;
    s_epoll = epoll_create1(EPOLL_CLOEXEC);
    s_listenEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.u64 = 0;
    if (s_epoll < 0 || s_listenEvent < 0 || epoll_ctl(s_epoll, EPOLL_CTL_ADD, s_listenEvent, &event))
        ExeFatal("s_listenEvent");
    {
        CCritSectScope scope(s_graveLock);
        s_graveKept = true;
    }
    s_listenRun.store(true);
    s_listenThread = ThreadCreate(ListenThreadProc, 0, u"NtListen");
}

void NtListenWake() {
    WakeListenThread();
}

// Registers both directions once, edge-triggered: readiness is reported when it changes, so a
// reader or writer must carry on until the call would block or it may not be told again. Returns
// false when epoll refuses the handle.
bool NtListenWatch(NtSocket* sock) {
    epoll_event event = {};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = reinterpret_cast<uintptr_t>(sock);
    return !epoll_ctl(s_epoll, EPOLL_CTL_ADD, sock->handle, &event);
}

void NtListenBury(NtSocket* sock) {
    {
        CCritSectScope scope(s_graveLock);
        if (s_graveKept) {
            sock->graveNext = s_graveyard;
            s_graveyard = sock;
        } else {
            DEL(sock);
            return;
        }
    }
    // Freed once the thread's batch of events, which may still name it, is done.
    WakeListenThread();
}

uint32_t NtListenConnectTimeout() {
    return s_connectTimeoutMs.load();
}

// The identification limit is read afresh at each timer run, so it also affects sockets already
// waiting, though a timer already set is not moved.
void NtSocketSetTimes(uint32_t connectMs, uint32_t identifyMs) {
    s_connectTimeoutMs.store(connectMs ? connectMs : DEFAULT_TIMEOUT_MS);
    s_identifyMs.store(identifyMs ? identifyMs : DEFAULT_TIMEOUT_MS);
}

// The timer starts switched off; Accept arms it when the first unidentified connection arrives.
void NtSocketInitialize() {
    ExeTimerCreate(&s_identifyTimer, NtListenIdentifyTimerProc, EXE_TIMER_OFF, 0, EXE_TIMER_NO_CONTEXT);
}

void NtSocketDeleteTimer() {
    ExeTimerDelete(s_identifyTimer, EXE_TIMER_DELETE_WAIT);
    s_identifyTimer = nullptr;
}

// Clears the thread handle under the lock, so a second call returns at once. The thread's last
// round aborts the connects and frees the stopped listeners. The time-out applies to the thread
// and then again to the connect list, so the call can take about twice timeoutMs.
void NtSocketStop(uint32_t timeoutMs) {
    HThread thread;
    {
        CCritSectScope scope(s_socketLock);
        thread = s_listenThread;
        s_listenThread = nullptr;
        s_listenRun.store(false);
    }
    if (!thread)
        return;
    WakeListenThread();
    ThreadWait(thread, timeoutMs);
    // The connects the thread aborted complete on the workers, which still run.
    for (uint32_t waited = 0; waited < timeoutMs; waited += 10) {
        {
            CCritSectScope scope(s_socketLock);
            if (!s_connectList.Head())
                break;
        }
        ExeSleep(10);
    }
    {
        CCritSectScope scope(s_socketLock);
        if (s_connectList.Head())
            ExeFatal("!s_connectList.Head()");
        // RebuildListeners frees only stopped listeners, so each one must have gone through
        // NtListenStop before shutdown.
        if (s_listenList.Head())
            ExeFatal("!s_listenList.Head()");
    }
    {
        CCritSectScope scope(s_graveLock);
        // Cleared before the last FreeGraveyard, so that a socket buried later is deleted directly
        // instead of being left on a chain nobody empties.
        s_graveKept = false;
    }
    FreeGraveyard();
    close(s_listenEvent);
    close(s_epoll);
    s_listenEvent = s_epoll = -1;
}

// Chooses a handler from the first bytes received and hands the connection over. The caller must
// supply at least one byte, and record->buffer must be the start of sock->buffer, because the
// remainder is moved within that buffer. Returns 0 when the header is short or unknown, the socket
// is already closed or the handler declines.
uint32_t NtListenIdentify(NtSocket* sock, IoReadRecord* record) {
    const uint8_t* data = record->buffer;
    const uint32_t bytes = record->available;
    uint32_t protocol, type = 0, value = 0, headerBytes = 1;
    NtConnHandler* entry = nullptr;
    // A nonzero first byte is the whole header and names the protocol. After a zero byte come the
    // protocol, a 16-bit header length, the type and the value, little-endian: 00 05 0C 00 09 00
    // 00 00 07 00 00 00 gives protocol 5, length 12, type 9, value 7. With fewer than 12 bytes the
    // length becomes 0 and fails the test below.
    if (data[0]) {
        protocol = data[0];
    } else {
        protocol = bytes >= 12 ? data[1] : 0;
        headerBytes = bytes >= 12 ? uint32_t(data[2]) | uint32_t(data[3]) << 8 : 0;
        type = bytes >= 12 ? ReadLe32(data + 4) : 0;
        value = bytes >= 12 ? ReadLe32(data + 8) : 0;
    }
    if (headerBytes >= 1 && headerBytes <= bytes && (headerBytes == 1 || headerBytes >= 12)) {
        CCritSectScope scope(s_connLock);
        entry = FindHandler(protocol, type, value);
    }
    if (!entry) {
        IoPerfAdd(IOPERF_HEADERS_UNMATCHED, 1);
        return 0;
    }
    const IoNotifyProc handler = entry->handler;
    sock->notifyProc = handler;
    // Taken off the list before the handle is checked. The timer closes sockets while holding
    // s_acceptLock, so after this call it has either finished closing this one, which the check
    // sees, or can no longer reach it.
    NtListenUnaccept(sock);
    {
        CCritSectScope scope(sock->critsect);
        if (sock->handle < 0) {
            sock->notifyProc = nullptr;
            return 0;
        }
    }
    IoAcceptRecord accept = {};
    accept.peerAddr = sock->peer;
    accept.protocol = protocol;
    accept.type = type;
    accept.value = value;
    accept.listenPort = uint32_t(sock->notifyParam);
    accept.data = data + headerBytes;
    accept.bytes = bytes - headerBytes;
    sock->protocol = protocol;
    sock->notifyParam = 0;
    if (!handler(sock, IO_NOTIFY_ACCEPTED, &accept, &sock->notifyParam))
        return 0;
    // The handler may claim part of the data after the header, capped at what was there. Of 20
    // bytes with a 12-byte header and 3 consumed, 15 are taken and 5 move to the front, to be
    // delivered as an ordinary read.
    const uint32_t consumed = accept.consumed < accept.bytes ? accept.consumed : accept.bytes;
    const uint32_t taken = headerBytes + consumed;
    memmove(sock->buffer, sock->buffer + taken, bytes - taken);
    sock->buffered = bytes - taken;
    *record = {{0, 0}, sock->buffer, sock->buffered, 0};
    if (sock->buffered)
        return handler(sock, IO_NOTIFY_READ, record, &sock->notifyParam);
    return 1;
}

// Takes s_acceptLock, so do not call it while holding the socket's critsect: the timer takes the
// two in the opposite order.
void NtListenUnaccept(NtSocket* sock) {
    CCritSectScope scope(s_acceptLock);
    sock->acceptLink.Unlink();
}

// Closes the sockets whose time is up and returns the wait until its next run, or EXE_TIMER_OFF
// once the list is empty.
int32_t NtListenIdentifyTimerProc(uintptr_t) {
    const uint32_t now = OsGetTickMs();
    const uint32_t limit = s_identifyMs.load();
    uint32_t closed = 0;
    int32_t result = EXE_TIMER_OFF;
    {
        CCritSectScope scope(s_acceptLock);
        while (NtSocket* sock = s_acceptList.Head()) {
            const int32_t left = int32_t(sock->startTime + limit - now);
            if (left > 0) {
                // With 300 ms left the next run comes after 2000 ms, so a silent connection can
                // outlive its limit by nearly two seconds.
                result = left < int32_t(IDENTIFY_MIN_WAIT_MS) ? int32_t(IDENTIFY_MIN_WAIT_MS) : left;
                break;
            }
            s_acceptList.Unlink(sock);
            CCritSectScope sockScope(sock->critsect);
            NtSocketCloseLocked(sock);
            ++closed;
        }
    }
    IoPerfAdd(IOPERF_UNIDENTIFIED_CLOSED, int32_t(closed));
    return result;
}

// Binds and listens before returning, so failure shows as null; only the epoll registration is
// left to the thread, and early connections wait in the backlog. A null notifyProc means
// connections are matched to handlers by their first bytes. localAddr is in host order.
HIoListener NtListen(uint32_t port, IoNotifyProc notifyProc, uint32_t sendBufferBytes,
                     uint32_t receiveBufferBytes, uint32_t localAddr) {
    NtListener* listener = nullptr;
    {
        CCritSectScope scope(s_socketLock);
        NtListenStartThread();
        const int fd = OsSysSocket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return nullptr;
        const int reuse = 1;
        OsSysSetsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        NtSocketSetBuffers(fd, sendBufferBytes, receiveBufferBytes);
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_port = htons(uint16_t(port));
        local.sin_addr.s_addr = htonl(localAddr);
        bool ok = true;
        if (OsSysBind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local))) {
            LogMsg(LOG_ERROR, "Listen bind(port=%u) failed (err=%u)", unsigned(port), unsigned(errno));
            ok = false;
        }
        // Port 0 lets the system choose; the port is read back so that IoSocketListenPort and the
        // accept records give the real one.
        if (ok && !port) {
            uint32_t length = sizeof(local);
            ok = !OsSysGetsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) && local.sin_port;
            port = ntohs(local.sin_port);
        }
        if (ok)
            ok = !OsSysListen(fd, LISTEN_BACKLOG);
        if (!ok) {
            NtSocketAbortiveClose(fd);
            return nullptr;
        }
        listener = NEW(NtListener);
        listener->fd = fd;
        listener->localAddr = localAddr;
        listener->port = port;
        listener->notifyProc = notifyProc;
        s_listenList.LinkTail(listener);
        ++s_listenChanges;
    }
    WakeListenThread();
    return listener;
}

// Only marks the listener; the thread closes the descriptor and frees the memory, so the port may
// stay bound briefly after the return. The handle must not be used again.
void NtListenStop(HIoListener listener) {
    if (!listener)
        return;
    {
        CCritSectScope scope(s_socketLock);
        ++s_listenChanges;
        listener->stopped = 1;
    }
    WakeListenThread();
}

void NtListenSetBuffers(HIoListener listener, uint32_t sendBufferBytes, uint32_t receiveBufferBytes) {
    CCritSectScope scope(s_socketLock);
    NtSocketSetBuffers(listener->fd, sendBufferBytes, receiveBufferBytes);
}

uint32_t IoSocketListenPort(HIoListener listener) {
    ASSERT(listener);
    // Needs no lock, since the port is set before NtListen returns the handle and does not change
    // afterwards.
    return listener->port;
}

void IoConnHandlerAdd(uint8_t protocol, uint32_t type, uint32_t value, uint32_t flags, IoNotifyProc handler) {
    ASSERT(handler);
    NtConnHandler* entry = NEW(NtConnHandler);
    entry->protocol = protocol;
    entry->type = type;
    entry->value = value;
    entry->flags = flags | CONNHASH_FLAGS_IGNORE;
    entry->handler = handler;
    CCritSectScope scope(s_connLock);
    // The key must be computed as in FindHandler and IoConnHandlerRemove. Duplicates are not
    // rejected.
    s_connHandlers.Add(entry, entry->protocol ^ value);
}

// Here the type must match exactly, with no wildcard, and one entry goes per call.
void IoConnHandlerRemove(uint8_t protocol, uint32_t type, uint32_t value) {
    CCritSectScope scope(s_connLock);
    NtConnHandler* entry = s_connHandlers.FindIf(protocol ^ value, [&](const NtConnHandler* candidate) {
        return candidate->protocol == protocol && candidate->type == type && candidate->value == value;
    });
    if (entry) {
        s_connHandlers.Unlink(entry);
        DEL(entry);
    }
}

bool NtConnHandlersEmpty() {
    CCritSectScope scope(s_connLock);
    return !s_connHandlers.Head();
}
