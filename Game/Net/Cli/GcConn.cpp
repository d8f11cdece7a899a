// The connection layer's worker side: login-server lookup, connects with retries, and socket
// notifications turned into posted events of the main event context. Socket notifications and
// lookup completions arrive on worker and lookup threads, so every piece of module state is
// touched under s_lock; only the reference counts and the live count are atomic.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Url.h"
#include "Engine/Event/Event.h"
#include "Game/Net/Cli/GcInt.h"
#include "Game/Param/Param.h"
#include "Net/Msg/RandomPool.h"

#include <atomic>
#include <cstring>

// One connection, from the first connect attempt to the last reference. It is born with the I/O
// side's reference, which a final connect failure, a refused connect or the close notification
// releases; a successful connect adds a second one for the event side, which takes it with
// GcConnClaim and gives it back with GcConnRelease. Whichever goes last deletes the socket and the
// record. Events after the connect name the record by its serial, so one that arrives late cannot
// reach freed memory.
struct GcConn : public CHandleObject {
    uint32_t m_serial = 0;
    THashLink<GcConn> m_hashLink;
    uint32_t m_protocol = 0;
    uint32_t m_cancelId = 0;  // of the pending connect; 0 once connected
    HIoSocket m_socket = nullptr;
    uint32_t m_retriesLeft = 0;
    NetAddr m_address = {};
    TArray<uint8_t> m_header{256};
    // The connected event's reference, until the event side takes it over for its link.
    bool m_eventRef = false;
    // Closed or cancelled by this side: a failed connect is then not retried.
    bool m_cancelled = false;
};

namespace {

constexpr uint32_t DEFAULT_PORT = 6112;
constexpr uint32_t LOGIN_HEADER_WORD = 0x000C0400;
constexpr uint32_t GAME_HEADER_WORD = 0x000C0500;
constexpr uint32_t LOGIN_HEADER_LAST = 4;
constexpr uint32_t LOGIN_RETRIES = 1;
constexpr uint32_t GAME_RETRIES = 2;
constexpr uint32_t SOCKET_BUFFER_BYTES = 0xFFFF;
constexpr uint32_t HOST_NAME_CHARS = 128;
constexpr uint32_t WAIT_STEP_MS = 10;

CCritSect s_lock;
// Null before GcConnInit and after GcConnShutdown. While it is null nothing is posted, failed
// connects are not retried and finished ones are dropped.
CEvtContext* s_context;
uint32_t s_port = DEFAULT_PORT;
// The port of a login server named with one, else 0: its game servers are reached there too.
uint32_t s_loginPort;
CRandom s_random;
TArray<NetAddr> s_addrList;
// Preferred for the next login connect, but only if s_addrList holds it too.
NetAddr s_lastGood;
uint32_t s_generation = 1;
// Keeps a second lookup of the same generation from starting and makes the login status pending.
uint32_t s_lookupsInFlight;  // bit per generation
GcConn* s_loginConn;         // the login connect attempt or connection
// With an address set by GcConnSetLoginServer, a new generation keeps the list and needs no
// lookup.
bool s_fixedAddress;
// Connection records plus lookups under way; GcConnWait waits for it to reach 0.
std::atomic<int32_t> s_live;
THashTable<GcConn> s_conns(&GcConn::m_hashLink);
// The serial given out last: it is raised before use.
uint32_t s_nextSerial;

uint32_t NotifyProc(HIoSocket sock, uint32_t code, void* record, uintptr_t* notifyParam);
void LookupProc(uintptr_t param, const char16_t* name, uint32_t count, const NetAddr* addrs);

// Lowest byte first on any machine: 0x000C0400 is stored as 00 04 0C 00.
void PutDword(uint8_t* dst, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        dst[i] = uint8_t(value >> (8 * i));
}

// Generations from 32 up have no bit, since shifting a 32-bit value that far is undefined.
uint32_t GenerationBit(uint32_t generation) {
    return generation < 32 ? 1u << generation : 0;
}

// The serial is packed into the pointer-sized event target and is never dereferenced.
void* SerialTarget(uint32_t serial) {
    return reinterpret_cast<void*>(uintptr_t(serial));
}

GcConn* FindLocked(uint32_t serial) {
    return s_conns.FindIf(GcHashDword(serial),
                          [serial](const GcConn* conn) { return conn->m_serial == serial; });
}

// Under the lock. Serials skip 0 and every value a live record still holds.
GcConn* NewConnLocked(uint32_t protocol, uint32_t retries, const NetAddr& address, const void* header,
                      uint32_t headerBytes) {
    GcConn* conn = new (__FILE__, __LINE__) GcConn;
    // The I/O side's reference. The connect request carries the bare pointer, so the record has to
    // live until a notification releases it.
    conn->m_refCount = 1;
    do {
        // After 0xFFFFFFFF the counter wraps to 0, which is skipped, and goes on with 1 unless a
        // live record still has that serial.
        ++s_nextSerial;
    } while (!s_nextSerial || FindLocked(s_nextSerial));
    conn->m_serial = s_nextSerial;
    conn->m_protocol = protocol;
    conn->m_retriesLeft = retries;
    conn->m_address = address;
    // The record needs its own copy of the header: the login header is a local of its builder, and
    // a retry sends it again.
    conn->m_header.Append(static_cast<const uint8_t*>(header), headerBytes);
    s_conns.Add(conn, GcHashDword(conn->m_serial));
    ++s_live;
    return conn;
}

// Used for the first attempt and for retries. A notification on another thread waits for s_lock,
// so it cannot see the record before this call has finished with it.
void ConnectLocked(GcConn* conn) {
    IoSocketConnect(&conn->m_cancelId, conn->m_address, NotifyProc, 0, reinterpret_cast<uintptr_t>(conn),
                    conn->m_header.Ptr(), conn->m_header.Count(), 0, 0, SOCKET_BUFFER_BYTES,
                    SOCKET_BUFFER_BYTES);
}

// Starts the end but frees nothing: the record goes when its references do. With neither a socket
// nor a cancel id, the flag alone does the work, and OnConnected or OnConnectFailed acts on it.
void DisconnectLocked(GcConn* conn) {
    conn->m_cancelled = true;
    if (conn->m_socket)
        IoSocketDisconnect(conn->m_socket);
    else if (conn->m_cancelId)
        IoSocketConnectCancel(NotifyProc, conn->m_cancelId);
}

void DisconnectProtocolLocked(uint32_t protocol) {
    for (GcConn* conn = s_conns.Head(); conn; conn = s_conns.Next(conn)) {
        if (conn->m_protocol == protocol)
            DisconnectLocked(conn);
    }
}

void ReleaseLocked(GcConn* conn) {
    const int32_t prevCount = conn->m_refCount.fetch_sub(1);
    if (!prevCount)
        AssertFailed("prevCount", __FILE__, __LINE__);
    // fetch_sub returns the count before the release, so 1 means that this was the last reference.
    if (prevCount != 1)
        return;
    if (conn->m_socket)
        IoSocketDelete(conn->m_socket);
    if (s_loginConn == conn)
        s_loginConn = nullptr;
    s_conns.Unlink(conn);
    delete conn;
    --s_live;
}

void StartLoginConnectLocked() {
    // Only one login connect or connection exists at a time, and an empty list leaves nothing to
    // connect to.
    if (s_loginConn || !s_addrList.Count())
        return;
    uint8_t header[GC_LOGIN_HEADER_BYTES];
    PutDword(header, LOGIN_HEADER_WORD);
    PutDword(header + 4, GC_BUILD_ID);
    PutDword(header + 8, GC_PROGRAM_ID);
    PutDword(header + 12, LOGIN_HEADER_LAST);

    const NetAddr* address = nullptr;
    for (const NetAddr& entry : s_addrList) {
        if (!memcmp(&entry, &s_lastGood, sizeof(NetAddr))) {
            address = &entry;
            break;
        }
    }
    // Without a known good address in the list, a random entry is taken, which spreads clients
    // over the servers.
    if (!address)
        address = &s_addrList[s_random.Unsigned() % s_addrList.Count()];

    GcConn* conn = NewConnLocked(GC_PROTOCOL_LOGIN, LOGIN_RETRIES, *address, header, sizeof(header));
    s_loginConn = conn;
    ConnectLocked(conn);
}

void StartLookupLocked() {
    const uint32_t bit = GenerationBit(s_generation);
    if (s_lookupsInFlight & bit)
        return;
    char16_t name[HOST_NAME_CHARS];
    switch (s_generation) {
        case 0:
            DnsNameBuild(DNS_BASE_SERVER, u"Auth", 1, int32_t(GC_PROGRAM_ID), HOST_NAME_CHARS, name,
                         ParamGetFlag(PARAM_FLAG_FQDN) ? DNS_NAME_FQDN : 0);
            break;
        default:
            ASSERT_NO_CASE(dns);
            return;
    }
    s_lookupsInFlight |= bit;
    // Counted before the lookup starts, as its answer may come on another thread before
    // AddrLookupStart returns.
    ++s_live;
    uint32_t cancelId;
    // The generation travels as the parameter, so that LookupProc can tell an outdated answer.
    AddrLookupStart(&cancelId, LookupProc, name, s_port, s_generation);
}

void LookupProc(uintptr_t param, const char16_t*, uint32_t count, const NetAddr* addrs) {
    const uint32_t generation = uint32_t(param);
    {
        CCritSectScope scope(s_lock);
        s_lookupsInFlight &= ~GenerationBit(generation);
        // An answer for an earlier generation, or after the shut-down, is dropped. A current one
        // is posted even with no addresses; the login status then becomes GC_ERR_NO_ADDRESS.
        if (generation == s_generation && s_context) {
            s_addrList.Assign(addrs, count);
            StartLoginConnectLocked();
            EvtPost(s_context, nullptr, GC_CONN_LOOKUP_DONE, nullptr, 0);
        }
    }
    // Lowered only after the lock is released: once GcConnWait sees 0, no lookup still holds or
    // needs s_lock.
    --s_live;
}

uint32_t OnConnectFailed(GcConn* conn) {
    conn->m_cancelId = 0;
    if (s_context && conn->m_retriesLeft && !conn->m_cancelled) {
        // A login connect has 1 retry and a game connect 2, so they try 2 and 3 times in all, at
        // the same address and with the same header.
        --conn->m_retriesLeft;
        LogMsg(LOG_ERROR, "Retrying %s server connection",
               conn->m_protocol == GC_PROTOCOL_LOGIN ? "auth" : "game");
        char16_t address[32];
        AddrToString(conn->m_address, address, 32, ADDR_FORMAT_HOST_PORT);
        LogMsg(LOG_DEBUG, "GcConn: connecting to %S again at once (%u more tries)", address,
               conn->m_retriesLeft);
        // A login retry stays the login connect in progress, so the status remains pending and
        // no second login connect starts meanwhile.
        ConnectLocked(conn);
        return 0;
    }
    if (s_loginConn == conn)
        s_loginConn = nullptr;
    if (!conn->m_cancelled) {
        char16_t address[32];
        AddrToString(conn->m_address, address, 32, ADDR_FORMAT_HOST_PORT);
        LogMsg(LOG_DEBUG, "GcConn: no connection to %S; no tries left", address);
    }
    // The protocol and the decision about the address are copied out here because ReleaseLocked
    // may delete the record.
    const uint32_t protocol = conn->m_protocol;
    // A connect cancelled here proves nothing about the address, and a new generation may
    // already have taken its own last good one.
    const bool forgetAddress = protocol == GC_PROTOCOL_LOGIN && !conn->m_cancelled;
    if (s_context)
        EvtPost(s_context, nullptr, GC_CONN_FAILED, &protocol, sizeof(protocol));
    ReleaseLocked(conn);
    if (forgetAddress)
        s_lastGood = {};
    return 0;
}

uint32_t OnConnected(HIoSocket sock, GcConn* conn, uintptr_t* notifyParam) {
    conn->m_socket = sock;
    conn->m_cancelId = 0;
    *notifyParam = reinterpret_cast<uintptr_t>(conn);
    // A cancel that came after the connect had finished, but before this notification, found
    // nothing to cancel: the socket is closed here instead, and with the I/O side's reference
    // released the record goes at once (no read starts, so no close notification would free it).
    if (!s_context || conn->m_cancelled) {
        *notifyParam = 0;
        // On this path the socket is already in m_socket, so releasing the last reference deletes
        // it with the record.
        ReleaseLocked(conn);
        return 0;
    }
    GcConnected payload = {};
    payload.socket = sock;
    payload.conn = conn;
    payload.address = conn->m_address;
    payload.protocol = conn->m_protocol;
    payload.serial = conn->m_serial;
    RandomPoolFill(sizeof(payload.seed), payload.seed);
    // The reference goes first: the event side may release it as soon as the event is queued.
    ++conn->m_refCount;
    if (!EvtPost(s_context, nullptr, GC_CONN_CONNECTED, &payload, sizeof(payload))) {
        // Nobody will claim the connection when the event was not posted: the event side's
        // reference is taken back, then the I/O side's is released.
        --conn->m_refCount;
        *notifyParam = 0;
        ReleaseLocked(conn);
        return 0;
    }
    conn->m_eventRef = true;
    return 1;
}

uint32_t NotifyProc(HIoSocket sock, uint32_t code, void* record, uintptr_t* notifyParam) {
    CCritSectScope scope(s_lock);
    switch (code) {
        case IO_NOTIFY_CONNECT_FAILED:
            return OnConnectFailed(
                reinterpret_cast<GcConn*>(static_cast<const IoConnectRecord*>(record)->userValue));
        case IO_NOTIFY_CONNECTED:
            return OnConnected(
                sock, reinterpret_cast<GcConn*>(static_cast<const IoConnectRecord*>(record)->userValue),
                notifyParam);
        // Posted before the release, which may delete the record whose serial the event needs.
        case IO_NOTIFY_CLOSED: {
            GcConn* conn = reinterpret_cast<GcConn*>(*notifyParam);
            ASSERT(conn);
            if (s_loginConn == conn)
                s_loginConn = nullptr;
            if (s_context)
                EvtPost(s_context, SerialTarget(conn->m_serial), GC_CONN_CLOSED, nullptr, 0);
            ReleaseLocked(conn);
            return 0;
        }
        case IO_NOTIFY_READ: {
            IoReadRecord* read = static_cast<IoReadRecord*>(record);
            GcConn* conn = reinterpret_cast<GcConn*>(*notifyParam);
            ASSERT(conn);
            // The bytes are marked as consumed only when the event was posted; otherwise the read
            // record is left unchanged.
            if (!s_context || !EvtPost(s_context, SerialTarget(conn->m_serial), GC_CONN_DATA, read->buffer,
                                       read->available))
                return 0;
            read->consumed = read->available;
            return 1;
        }
        default:
            return 1;
    }
}

}  // namespace

uint32_t GcHashDword(uint32_t key) {
    uint8_t bytes[sizeof(key)];
    memcpy(bytes, &key, sizeof(key));
    return HashBytes(bytes, sizeof(bytes));
}

void GcConnSetLoginServer(const char16_t* server) {
    NetAddr addr;
    CCritSectScope scope(s_lock);
    s_loginPort = 0;
    if (server && AddrFromString(&addr, server, DEFAULT_PORT)) {
        LogMsg(LOG_DEBUG, "AuthSrv (%S)", server);
        s_addrList.Assign(&addr, 1);
        s_fixedAddress = true;
        // A server that names its port (a local one) serves the game on that port as well.
        NetAddr named;
        // Parsed a second time with default port 0: with 6112 as the default, a server that names
        // port 6112 would look the same as one that names none.
        if (AddrFromString(&named, server, 0) && AddrGetPort(named))
            s_loginPort = AddrGetPort(named);
    } else {
        LogMsg(LOG_DEBUG, "AuthSrv invalid (%S)", server ? server : u"");
        s_fixedAddress = false;
    }
}

// The context is that of the calling thread, so this must run on the thread that is to get the
// connection events, and before any connect.
void GcConnInit(uint32_t port) {
    CEvtContext* context = EvtContextGet();
    uint32_t seed = 0;
    RandomPoolGetDword(&seed);
    CCritSectScope scope(s_lock);
    s_context = context;
    s_port = port;
    s_random.Seed(seed);
    s_generation = 1;
}

bool GcConnConnectLogin(uint32_t generation, const NetAddr& cachedAddress) {
    CCritSectScope scope(s_lock);
    bool newGeneration = false;
    if (generation == s_generation || generation == 1) {
        if (!s_fixedAddress)
            s_lastGood = cachedAddress;
    } else {
        newGeneration = true;
        s_generation = generation;
        // Cleared before the old login connections are closed, so that the new generation can
        // start its own connect while they are still winding down.
        s_loginConn = nullptr;
        DisconnectProtocolLocked(GC_PROTOCOL_LOGIN);
        if (!s_fixedAddress) {
            s_addrList.Clear();
            s_lastGood = cachedAddress;
        }
    }
    // With addresses at hand the connect starts now; otherwise it starts from LookupProc when the
    // lookup is done.
    if (s_addrList.Count())
        StartLoginConnectLocked();
    else
        StartLookupLocked();
    return newGeneration;
}

void GcConnConnectGame(uint32_t protocol, const NetAddr& server, const void* header, uint32_t headerBytes) {
    // Event playback opens no game connection.
    if (EvtIsPlayback())
        return;
    CCritSectScope scope(s_lock);
    GcConn* conn = NewConnLocked(protocol, GAME_RETRIES, server, header, headerBytes);
    // The port in `server` is always replaced, by the login server's named port or else by the one
    // given to GcConnInit. It must happen before the connect, which reads the address from the
    // record.
    AddrSetPort(s_loginPort ? s_loginPort : s_port, &conn->m_address);
    ConnectLocked(conn);
}

void GcConnDisconnect(uint32_t protocol) {
    CCritSectScope scope(s_lock);
    DisconnectProtocolLocked(protocol);
}

// Pending covers a lookup, a connect under way and an established login connection. Otherwise the
// error tells whether an address was known at all.
uint32_t GcConnLoginStatus() {
    CCritSectScope scope(s_lock);
    if ((s_lookupsInFlight & GenerationBit(s_generation)) || s_loginConn)
        return NET_PENDING;
    return s_addrList.Count() ? GC_ERR_NO_CONNECTION : GC_ERR_NO_ADDRESS;
}

void GcConnRelease(GcConn* conn) {
    CCritSectScope scope(s_lock);
    ReleaseLocked(conn);
}

// Hands the connected event's reference to the caller, who gives it back with GcConnRelease.
// `conn` is only compared, since its record may be gone; the serial rules out a new record at the
// same address. A second claim returns null.
GcConn* GcConnClaim(uint32_t serial, GcConn* conn) {
    CCritSectScope scope(s_lock);
    GcConn* found = FindLocked(serial);
    if (found != conn || !found->m_eventRef)
        return nullptr;
    found->m_eventRef = false;
    return found;
}

void GcConnReleaseUnclaimed() {
    CCritSectScope scope(s_lock);
    for (GcConn* conn = s_conns.Head(); conn;) {
        // Fetched first, because the release may delete `conn`.
        GcConn* next = s_conns.Next(conn);
        if (conn->m_eventRef) {
            conn->m_eventRef = false;
            ReleaseLocked(conn);
        }
        conn = next;
    }
}

// The next new connection gets value + 1, or the next free serial after it.
void GcConnSetSerial(uint32_t value) {
    CCritSectScope scope(s_lock);
    s_nextSerial = value;
}

void GcConnShutdown() {
    // Both cancels run before the lock is taken, since the callbacks they concern take s_lock
    // themselves.
    IoSocketConnectCancel(NotifyProc, 0);
    AddrLookupCancel(LookupProc, 0);
    CCritSectScope scope(s_lock);
    // Cleared before the disconnects, so that their notifications post nothing and start no retry.
    s_context = nullptr;
    for (GcConn* conn = s_conns.Head(); conn; conn = s_conns.Next(conn))
        DisconnectLocked(conn);
}

// Must follow GcConnShutdown. It ends only when every record is freed, so claimed references have
// to be released and unclaimed ones dropped with GcConnReleaseUnclaimed.
void GcConnWait() {
    {
        CCritSectScope scope(s_lock);
        if (s_context)
            AssertFailed("!s_context", __FILE__, __LINE__);
    }
    while (s_live.load())
        ExeSleep(WAIT_STEP_MS);
}

// Fills bytes 0 to 63: six 4-byte values, the two 16-byte ids at 24 and 40, and two more values at
// 56 and 60. The first three values are laid out as in the login header.
void GcConnMakeGameHeader(uint8_t (&header)[GC_GAME_HEADER_BYTES], uint32_t a, uint32_t b, uint32_t c,
                          const uint8_t (&accountId)[16], const uint8_t (&characterId)[16], uint32_t d,
                          uint32_t e) {
    PutDword(header, GAME_HEADER_WORD);
    PutDword(header + 4, GC_BUILD_ID);
    PutDword(header + 8, GC_PROGRAM_ID);
    PutDword(header + 12, a);
    PutDword(header + 16, b);
    PutDword(header + 20, c);
    memcpy(header + 24, accountId, sizeof(accountId));
    memcpy(header + 40, characterId, sizeof(characterId));
    PutDword(header + 56, d);
    PutDword(header + 60, e);
}
