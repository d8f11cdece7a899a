/*
 * Finds file servers, connects to several of them and keeps one as current, through which requests
 * are sent and files arrive. Name lookups add servers to their data centre's list, Connect starts
 * attempts, and a server's hello records its latency and lets Choose pick. Work is driven by the
 * timer, the lookup callback, the socket notifications and the public calls, which meet under
 * s_lock. Calls to the request layer are made with that lock released, either from a queue or
 * through SrvUnlock. FcSrvStart comes first, and FcSrvStop waits for outstanding callbacks before
 * it frees the servers.
 */
#include "Net/FileCli/FcSrv.h"

#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Url.h"
#include "Net/FileCli/FileCli.h"

#include <cstring>

namespace FcSrvDetail {

constexpr uint32_t FLAG_READY = 1;
// The next attempt should use another port. It is set when a connect fails, or when a connection
// closes while its server is not ready.
constexpr uint32_t FLAG_OTHER_PORT = 4;
// Back-dates a new server's last attempt by just more than the retry time, so that the server is
// due for a connect at once.
constexpr uint32_t NEW_SERVER_AGE_MS = FC_SERVER_RETRY_MS + 1;
// A server that has not answered counts as tried while its last attempt is between these ages.
// FcChooseServer uses this to decide how long to wait for better candidates.
constexpr uint32_t SETTLED_MIN_MS = 3001;
constexpr uint32_t SETTLED_MAX_MS = 9999;
constexpr uint32_t CHOOSE_AT_ONCE_MS = 200;
constexpr uint32_t CHOOSE_MARGIN_MS = 50;
constexpr uint32_t STOP_PASS_MS = 10;
constexpr uint32_t STOP_PASSES = 1000;
// Maps a host name's index to its data centre. s_dns2dc starts as a copy in which a resolved name
// is overwritten with CENTRE_RESOLVED, so that value must not be used for a centre.
constexpr uint8_t DNS_TO_CENTRE[FC_HOST_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
constexpr uint8_t CENTRE_RESOLVED = 3;

// connectId is set while a connect is pending and sock while a connection stands. The address of
// this struct is handed to the socket layer in both cases, so it may be deleted only when both are
// clear. latency has meaning only with FLAG_READY.
struct FcServer {
    NetAddr address;
    uint32_t dataCentre;
    uint32_t flags;
    uint32_t connectId;
    uint32_t latency;
    uint32_t lastAttempt;
    HIoSocket sock;
    FcConnState conn;
};

// Calls to the request layer wait in this queue until the lock is left for good.
struct PendingCall {
    enum Kind : uint32_t { READY, LOST } kind;
    uint32_t programFileId;
    uint32_t dependFileId;
};

CCritSect s_lock;
// Nesting depth of the thread that holds s_lock, read and changed only inside it.
uint32_t s_lockDepth;
TArray<PendingCall> s_pending;
IFcRequestLayer* s_layer;

TArray<FcServer*> s_centres[FC_DATA_CENTRES];  // each in connect order
uint8_t s_dns2dc[FC_HOST_NAMES];
uint32_t s_lookupPending;  // bit i: name i is being resolved
uint32_t s_lastLookup;
uint32_t s_connecting;
// Attempts under way plus open connections for each centre, whereas s_connecting counts only the
// attempts, over all centres.
uint32_t s_active[FC_DATA_CENTRES];
FcServer* s_current;
bool s_started;
bool s_stopping;
bool s_lowBandwidth;
bool s_work;
uint32_t s_hostFlags;
uint32_t s_port = FILECLI_DEFAULT_PORT;
// Timer runs left until the port is saved, with 0 meaning that no save is due.
uint32_t s_saveCountdown;
FcTransfer s_transfer;
ExeTimer* s_timer;
bool s_manualTimer;
char16_t s_profilePath[260];

// Enters the lock; leaving the outermost level makes the queued calls with the lock released.
class SrvLock {
public:
    SrvLock() {
        s_lock.Enter();
        ++s_lockDepth;
    }
    ~SrvLock() {
        // Flush must come before the depth is lowered, since it runs only at depth 1. In a nested
        // scope the calls stay queued for the outermost one.
        if (s_lockDepth == 1)
            Flush();
        --s_lockDepth;
        s_lock.Leave();
    }
    SrvLock(const SrvLock&) = delete;
    SrvLock& operator=(const SrvLock&) = delete;

    // Runs the queued calls with the lock released; only at the outermost level.
    static void Flush() {
        // Checked afresh on each round, because other threads can add or take calls while the lock
        // is released below.
        while (s_pending.Count() && s_lockDepth == 1) {
            const PendingCall call = s_pending[0];
            // Taken off the queue before the lock is released, so that another thread flushing
            // meanwhile cannot make the same call again.
            s_pending.DeleteOrdered(0);
            IFcRequestLayer* layer = s_layer;
            --s_lockDepth;
            s_lock.Leave();
            if (layer && call.kind == PendingCall::READY)
                layer->ServerReady(call.programFileId, call.dependFileId);
            else if (layer)
                layer->ServerLost();
            s_lock.Enter();
            ++s_lockDepth;
        }
    }
};

// Around a direct call to the request layer from inside the lock (the protocol's file and
// cancel reports, which must follow any queued call).
class SrvUnlock {
public:
    SrvUnlock() {
        SrvLock::Flush();
        // At a greater depth one Leave would not free the lock, and the request layer would be
        // called with it still held.
        ASSERT(s_lockDepth == 1);
        --s_lockDepth;
        s_lock.Leave();
    }
    ~SrvUnlock() {
        s_lock.Enter();
        ++s_lockDepth;
    }
    SrvUnlock(const SrvUnlock&) = delete;
    SrvUnlock& operator=(const SrvUnlock&) = delete;
};

uint32_t PortOf(const FcServer* server) {
    return AddrGetPort(server->address);
}

FcServer* FindByAddress(uint32_t address) {
    for (TArray<FcServer*>& centre : s_centres) {
        for (FcServer* server : centre) {
            // The port is left out of the comparison, since ConnectCentre may have changed it. An
            // address found under two names stays a single server, in the centre that reported it
            // first.
            if (server->address.address == address)
                return server;
        }
    }
    return nullptr;
}

bool Exists(const FcServer* wanted) {
    for (TArray<FcServer*>& centre : s_centres) {
        for (FcServer* server : centre) {
            // Compares pointers and does not follow the wanted one, so it can be asked about a
            // server that may have been deleted.
            if (server == wanted)
                return true;
        }
    }
    return false;
}

void Drop(FcServer* server) {
    server->flags &= ~FLAG_READY;
    // Restarts the retry wait from now. The socket is not touched, so a caller that wants the
    // connection closed does that separately.
    server->lastAttempt = OsGetTickMs();
    if (server == s_current) {
        s_current = nullptr;
        FcTransferDiscard(&s_transfer);
        s_pending.Add(PendingCall{PendingCall::LOST, 0, 0});
    }
}

uint32_t NotifyProc(HIoSocket sock, uint32_t code, void* record, uintptr_t* notifyParam);

void ConnectCentre(uint32_t dc, uint32_t now) {
    if (s_connecting >= FC_MAX_CONNECTING || s_active[dc] >= FC_MAX_ACTIVE_PER_CENTRE)
        return;
    TArray<FcServer*>& list = s_centres[dc];
    // One recent attempt holds back the whole centre, so its servers are tried one after another
    // and not in a burst.
    for (FcServer* server : list) {
        if (now - server->lastAttempt < FC_CENTRE_RETRY_MS)
            return;
    }
    for (uint32_t i = 0; i < list.Count(); ++i) {
        FcServer* server = list[i];
        if (server->connectId || server->sock || now - server->lastAttempt < FC_SERVER_RETRY_MS)
            continue;
        // Moving the server to the end makes the attempts go round the list. Changing the list
        // inside the loop does no harm, because the function returns after this one attempt.
        list.DeleteOrdered(i);
        list.Add(server);
        server->lastAttempt = now;
        // The alternative to the default port is 80, and 80's is the default; a port of any other
        // choice falls back to 80, which passes where most ports are closed.
        if (server->flags & FLAG_OTHER_PORT) {
            server->flags &= ~FLAG_OTHER_PORT;
            AddrSetPort(PortOf(server) == FC_ALTERNATE_PORT ? FILECLI_DEFAULT_PORT : FC_ALTERNATE_PORT,
                        &server->address);
        }
        // NotifyProc takes s_connecting back on success or failure. s_active is taken back on
        // failure, or by OnClosed once a connection has ended.
        ++s_connecting;
        ++s_active[dc];
        uint8_t data[FC_CONNECT_DATA_BYTES];
        FcProtoConnectData(data, AppGetProgramId());
        IoSocketConnect(&server->connectId, server->address, NotifyProc, 0, uintptr_t(server), data,
                        sizeof data, 0, 0, 0xFFFF, 0xFFFF);
        return;
    }
}

// Connect for one data centre, or all of them.
void Connect(int32_t onlyCentre) {
    // With a current server no further ones are tried; losing it sets s_current to null and opens
    // this path again.
    if (s_current || s_stopping)
        return;
    const uint32_t now = OsGetTickMs();
    for (uint32_t dc = 0; dc < FC_DATA_CENTRES; ++dc) {
        if (s_connecting >= FC_MAX_CONNECTING)
            return;
        if (onlyCentre < 0 || uint32_t(onlyCentre) == dc)
            ConnectCentre(dc, now);
    }
}

// The current flag, the mode and the time are copied as they are now, so callers build a new link
// for each operation instead of keeping one.
FcProtoLink LinkOf(FcServer* server, IFcProtoHost* host) {
    return FcProtoLink{&server->conn, &s_transfer, host, server == s_current, s_lowBandwidth, OsGetTickMs()};
}

class SrvHost : public IFcProtoHost {
public:
    explicit SrvHost(FcServer* server) : m_server(server) {}
    void ProtoWrite(const void* data, uint32_t bytes) override {
        if (m_server->sock)
            IoSocketWrite(m_server->sock, data, bytes);
    }
    bool ProtoHello(uint32_t dependFileId, uint32_t programFileId) override;
    bool ProtoFileReceived(const FcFileDone& file) override {
        IFcRequestLayer* layer = s_layer;
        if (!layer) {
            // The block came with the call, so with no layer to take it, it has to be freed here.
            MemFree(file.data);
            return false;
        }
        bool taken;
        {
            // Releases the lock for the call, after the queued calls, so the layer hears of a
            // ready server before it gets that server's file.
            SrvUnlock unlock;
            taken = layer->FileReceived(file);
        }
        // The server may have been dropped while the lock was free: it sends nothing more.
        return taken && m_server == s_current;
    }
    void ProtoCancelDone(uint32_t fileId) override {
        IFcRequestLayer* layer = s_layer;
        SrvUnlock unlock;
        if (layer)
            layer->CancelConfirmed(fileId);
    }
    bool ProtoWorkOutstanding() override { return s_work; }

private:
    FcServer* m_server;
};

void Choose() {
    if (s_stopping)
        return;
    const uint32_t now = OsGetTickMs();
    // choice and servers are filled in step, so the index FcChooseServer returns picks the
    // matching pointer.
    TArray<FcChoiceServer> choice;
    TArray<FcServer*> servers;
    int32_t current = -1;
    for (TArray<FcServer*>& centre : s_centres) {
        for (FcServer* server : centre) {
            if (server == s_current)
                current = int32_t(servers.Count());
            choice.Add(FcChoiceServer{server->dataCentre, (server->flags & FLAG_READY) != 0, server->latency,
                                      now - server->lastAttempt});
            servers.Add(server);
        }
    }
    const int32_t chosen = FcChooseServer(choice.Ptr(), choice.Count(), current);
    if (chosen < 0)
        return;
    FcServer* best = servers[uint32_t(chosen)];
    // Dropping the old server first queues its LOST ahead of the READY below, and discards a
    // half-received file that the new server would not continue.
    if (s_current)
        Drop(s_current);

    // Closes the connections to the other servers, whether or not they have greeted, as only the
    // current one is used.
    for (TArray<FcServer*>& centre : s_centres) {
        for (FcServer* server : centre) {
            if (server != best && server->sock)
                IoSocketDisconnect(server->sock);
        }
    }
    s_current = best;
    // The chosen server may have been silent since its hello. Starting both times afresh keeps
    // that wait from counting towards its time-out.
    best->conn.lastReceipt = best->conn.lastKeepAlive = now;
    SrvHost host(best);
    FcProtoAnnounce(LinkOf(best, &host));
    if (PortOf(best) != s_port) {
        LogMsg(LOG_DEBUG, "FileCli: the file server answers on port %u; later starts try that port first",
               PortOf(best));
        s_port = PortOf(best);
        // A countdown already running is left alone. SavePort writes whatever s_port holds when it
        // ends, so a later change is still covered.
        if (!s_saveCountdown)
            s_saveCountdown = FC_PORT_SAVE_TICKS;
    }
    s_pending.Add(PendingCall{PendingCall::READY, best->conn.programFileId, best->conn.dependFileId});
}

bool SrvHost::ProtoHello(uint32_t, uint32_t) {
    // Measured from the start of the connect attempt, so it covers setting up the connection as
    // well as the wait for the hello.
    m_server->latency = OsGetTickMs() - m_server->lastAttempt;
    m_server->flags |= FLAG_READY;
    Choose();
    // A server whose connect completed after the choice greets too; unless it took the current
    // one's place, its connection is not needed.
    if (s_current && s_current != m_server && m_server->sock)
        IoSocketDisconnect(m_server->sock);
    return true;
}

void AddServer(const NetAddr& address, uint32_t dc) {
    if (FindByAddress(address.address))
        return;
    FcServer* server = NEW(FcServer);
    *server = FcServer{};
    server->address = address;
    server->dataCentre = dc;
    // May wrap below zero shortly after the tick count starts, which is harmless because ages are
    // always computed as unsigned differences.
    server->lastAttempt = OsGetTickMs() - NEW_SERVER_AGE_MS;
    s_centres[dc].Add(server);
}

void LookupProc(uintptr_t param, const char16_t*, uint32_t count, const NetAddr* addrs) {
    SrvLock lock;
    const uint32_t index = uint32_t(param);
    ASSERT(index < FC_HOST_NAMES);
    const uint32_t dc = DNS_TO_CENTRE[index];
    for (uint32_t i = 0; i < count; ++i)
        AddServer(addrs[i], dc);
    // Cleared whatever the outcome. A name that gave no address is not marked as resolved, so a
    // later LookupPass asks for it again.
    s_lookupPending &= ~(1u << index);
    if (count && !s_stopping) {
        s_dns2dc[index] = CENTRE_RESOLVED;
        Connect(int32_t(dc));
    }
}

void LookupPass(bool forced) {
    const uint32_t now = OsGetTickMs();
    if (!forced && now - s_lastLookup < FC_LOOKUP_RETRY_MS)
        return;
    s_lastLookup = now;
    uint32_t order[FC_HOST_NAMES];
    uint32_t n = 0;
    // Collects the names still to be resolved, so that a pass after partial success asks only for
    // the rest.
    for (uint32_t i = 0; i < FC_HOST_NAMES; ++i) {
        if (s_dns2dc[i] != CENTRE_RESOLVED)
            order[n++] = i;
    }
    CRandom random(now);
    // Shuffles by 2n random swaps, so that the names are not always asked for in the same order.
    for (uint32_t k = 0; n && k < 2 * n; ++k) {
        const uint32_t a = random.Unsigned() % n;
        const uint32_t b = random.Unsigned() % n;
        if (a != b) {
            const uint32_t t = order[a];
            order[a] = order[b];
            order[b] = t;
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = order[k];
        if (s_lookupPending & (1u << i))
            continue;
        // Set before the lookup starts, so that LookupProc is sure to clear the bit after this
        // line and not before it.
        s_lookupPending |= 1u << i;
        char16_t name[128];
        DnsNameBuild(DNS_BASE_SERVER, u"File", i + 1, int32_t(AppGetProgramId()), 128, name, s_hostFlags);
        uint32_t cancelId;
        AddrLookupStart(&cancelId, LookupProc, name, s_port, i);
    }
}

const char16_t* ProfilePath(char16_t archivePath[3]) {
    // The result is either the static path or the caller's own buffer, so that buffer must outlive
    // the use of the pointer.
    if (s_profilePath[0])
        return s_profilePath;
    MakeArchiveFilePath(1, archivePath);
    return archivePath;
}

void SavePort() {
    char16_t archivePath[3];
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", s_port, 0);
    if (!ProfileSave(profile, ProfilePath(archivePath)))
        LogMsg(LOG_ERROR, "FileCli: cannot save the port %u", s_port);
    ProfileClose(profile);
}

void OnClosed(HIoSocket sock, FcServer* server) {
    IoSocketDelete(sock);
    server->sock = nullptr;
    // Has to be tested before Drop clears the flag, or a server that was ready until now would be
    // sent to another port as well.
    if (!(server->flags & FLAG_READY))
        server->flags |= FLAG_OTHER_PORT;
    FcConnFree(&server->conn);
    // Given back before Connect runs, so that the freed place is available to the centre.
    --s_active[server->dataCentre];
    Drop(server);
    Connect(int32_t(server->dataCentre));
    Choose();
}

uint32_t NotifyProc(HIoSocket sock, uint32_t code, void* record, uintptr_t* notifyParam) {
    SrvLock lock;
    switch (code) {
        case IO_NOTIFY_CONNECT_FAILED: {
            auto* server = reinterpret_cast<FcServer*>(static_cast<IoConnectRecord*>(record)->userValue);
            --s_connecting;
            --s_active[server->dataCentre];
            server->flags |= FLAG_OTHER_PORT;
            // Marks the attempt as over, without which the server could neither be tried again nor
            // be freed by FcSrvStop.
            server->connectId = 0;
            Connect(int32_t(server->dataCentre));
            Choose();
            return 0;
        }
        case IO_NOTIFY_CONNECTED: {
            auto* server = reinterpret_cast<FcServer*>(static_cast<IoConnectRecord*>(record)->userValue);
            --s_connecting;
            // Recorded even while stopping, because FcSrvStop then waits until OnClosed has
            // cleared it.
            server->sock = sock;
            server->connectId = 0;
            *notifyParam = uintptr_t(server);
            FcConnReset(&server->conn, OsGetTickMs());
            IoSocketSetNagle(sock, false);
            return s_stopping ? 0 : 1;
        }
        case IO_NOTIFY_CLOSED:
            OnClosed(sock, reinterpret_cast<FcServer*>(*notifyParam));
            return 0;
        case IO_NOTIFY_READ: {
            auto* server = reinterpret_cast<FcServer*>(*notifyParam);
            auto* read = static_cast<IoReadRecord*>(record);
            SrvHost host(server);
            if (FcProtoReceive(LinkOf(server, &host), read->buffer, read->available, &read->consumed))
                return 1;
            // Parsing may have released the lock to deliver a file, and the server could have been
            // removed meanwhile, so the pointer is looked up before it is used.
            if (Exists(server))
                Drop(server);
            Choose();
            return 0;
        }
        default:
            return 1;
    }
}

int32_t TimerProc(uintptr_t) {
    FcSrvRunTimer();
    return int32_t(FC_TIMER_MS);
}

}  // namespace FcSrvDetail

int32_t FcChooseServer(const FcChoiceServer* servers, uint32_t count, int32_t current) {
    using namespace FcSrvDetail;
    // Chooses by latency alone from the snapshot it is given and changes no state. Of equal
    // latencies the earlier server wins, and -1 means leave things as they are.
    int32_t best = -1;
    bool allSettled = true;
    for (uint32_t dc = 0; dc < FC_DATA_CENTRES; ++dc) {
        uint32_t n = 0, r = 0, c = 0;
        int32_t centreBest = -1;
        for (uint32_t i = 0; i < count; ++i) {
            const FcChoiceServer& server = servers[i];
            if (server.dataCentre != dc)
                continue;
            ++n;
            if (server.ready) {
                ++r;
                if (centreBest < 0 || server.latency < servers[centreBest].latency)
                    centreBest = int32_t(i);
            } else if (server.age >= SETTLED_MIN_MS && server.age <= SETTLED_MAX_MS) {
                ++c;
            }
        }
        c += r;
        // A centre is settled with one ready server, or with two that are ready or tried, or one
        // if it has no more; an empty centre counts as settled. Of three servers with none ready,
        // two of age 5000 settle it (2 >= 2), while one does not.
        allSettled = allSettled && (r >= (n < 1 ? n : 1) || c >= (n < 2 ? n : 2));
        if (centreBest >= 0 && (best < 0 || servers[centreBest].latency < servers[best].latency))
            best = centreBest;
    }
    if (best < 0 || best == current)
        return -1;
    // A server under 200 ms is taken straight away. A slower one has to wait until no centre is
    // likely to offer a better answer soon.
    if (servers[best].latency >= CHOOSE_AT_ONCE_MS && !allSettled)
        return -1;
    // Prevents switching back and forth over small differences. With the best at 80 ms, a current
    // server at 120 stays because 120 < 130, and one at 130 is replaced.
    if (current >= 0 && servers[current].latency < servers[best].latency + CHOOSE_MARGIN_MS)
        return -1;
    return best;
}

void FcSrvSetRequestLayer(IFcRequestLayer* layer) {
    FcSrvDetail::SrvLock lock;
    FcSrvDetail::s_layer = layer;
}

void FcSrvStart(uint32_t hostFlags, PropContext* context) {
    using namespace FcSrvDetail;
    {
        SrvLock lock;
        ASSERT(!s_started);
        s_started = true;
        s_stopping = false;
        s_hostFlags = hostFlags;
        memcpy(s_dns2dc, DNS_TO_CENTRE, sizeof s_dns2dc);
        s_lookupPending = 0;
        s_transfer = FcTransfer{};
        char16_t archivePath[3];
        HProfile profile = ProfileCreate();
        ProfileAddFile(profile, ProfilePath(archivePath));
        s_port = ProfileGetUnsigned(profile, u"File", u"ClientPort", FILECLI_DEFAULT_PORT, 0);
        ProfileClose(profile);
        // A stored port of 0 or above 65535 cannot be used, so the default takes its place.
        if (!s_port || s_port > 0xFFFF)
            s_port = FILECLI_DEFAULT_PORT;
        // Forced, because the time of a lookup from an earlier run could otherwise hold this first
        // pass back.
        LookupPass(true);
    }
    // With the manual timer the caller has to call FcSrvRunTimer itself.
    if (!s_manualTimer)
        ExeTimerCreate(&s_timer, TimerProc, int32_t(FC_TIMER_MS), 0, context);
}

void FcSrvStop() {
    using namespace FcSrvDetail;
    if (s_timer) {
        // Done before the lock is taken. This waits for a running TimerProc, which needs the same
        // lock, so holding it here could hang both threads.
        ExeTimerDelete(s_timer, EXE_TIMER_DELETE_WAIT);
        s_timer = nullptr;
    }
    {
        SrvLock lock;
        if (!s_started)
            return;
        // From here Connect, Choose and the timer do nothing, so the closing connections are not
        // replaced by new ones.
        s_stopping = true;
        for (TArray<FcServer*>& centre : s_centres) {
            for (FcServer* server : centre) {
                if (server->sock)
                    IoSocketDisconnect(server->sock);
            }
        }
    }
    IoSocketConnectCancel(NotifyProc, 0);
    AddrLookupCancel(LookupProc, 0);
    for (uint32_t pass = 0;; ++pass) {
        {
            SrvLock lock;
            bool left = false;
            for (TArray<FcServer*>& centre : s_centres) {
                for (uint32_t i = 0; i < centre.Count();) {
                    FcServer* server = centre[i];
                    // A lookup, connect or socket still outstanding may yet call back with this
                    // server, or add more to the lists, so nothing is freed before its callback
                    // has run.
                    if (s_lookupPending || server->connectId || server->sock) {
                        ++i;
                        left = true;
                        continue;
                    }
                    ASSERT(s_current != server);
                    FcConnFree(&server->conn);
                    centre.DeleteOrdered(i);
                    DEL(server);
                }
            }
            if (!left && !s_lookupPending) {
                for (TArray<FcServer*>& centre : s_centres)
                    centre.Destroy();
                s_pending.Destroy();
                FcTransferDiscard(&s_transfer);
                s_current = nullptr;
                s_connecting = 0;
                memset(s_active, 0, sizeof s_active);
                s_started = false;
                return;
            }
            // Gives up after 1000 sleeps of 10 ms, about 10 s. The busy servers stay allocated,
            // because a late callback would still use them.
            if (pass == STOP_PASSES) {
                LogMsg(LOG_ERROR, "FileCli: servers still busy after %u ms", STOP_PASSES * STOP_PASS_MS);
                return;
            }
        }
        // Sleeps outside the lock, so that the callbacks being waited for can enter it.
        ExeSleep(STOP_PASS_MS);
    }
}

uint32_t FcSrvGetState() {
    using namespace FcSrvDetail;
    SrvLock lock;
    // The furthest stage reached wins: a current server, then any known server, then a lookup
    // still under way.
    if (s_current)
        return FILECLI_STATE_CONNECTED;
    for (TArray<FcServer*>& centre : s_centres) {
        if (centre.Count())
            return FILECLI_STATE_CONNECTING;
    }
    return s_lookupPending ? FILECLI_STATE_LOOKUP : FILECLI_STATE_CONNECT_FAILURE;
}

void FcSrvGetProgress(FcSrvProgress* progress) {
    using namespace FcSrvDetail;
    SrvLock lock;
    // received and bytes describe the file in transfer and are 0 between files, while total keeps
    // growing from one file to the next.
    progress->received = s_transfer.active ? s_transfer.received : 0;
    progress->bytes = s_transfer.active ? s_transfer.compressedBytes : 0;
    progress->total = s_transfer.byteTotal;
}

void FcSrvSetWorkOutstanding(bool outstanding) {
    using namespace FcSrvDetail;
    SrvLock lock;
    s_work = outstanding;
    // An idle connection may have been silent for minutes. Without a fresh start, the shorter
    // limit for outstanding work would end it on the next timer run.
    if (outstanding && s_current)
        s_current->conn.lastReceipt = s_current->conn.lastKeepAlive = OsGetTickMs();
}

void FcSrvDropCurrent() {
    using namespace FcSrvDetail;
    SrvLock lock;
    if (FcServer* server = s_current) {
        if (server->sock)
            IoSocketDisconnect(server->sock);
        // Drop sets s_current to null, which is why the server is held in a local variable.
        Drop(server);
        Choose();
    }
}

void FcSrvSetLowBandwidth(bool lowBandwidth) {
    using namespace FcSrvDetail;
    SrvLock lock;
    s_lowBandwidth = lowBandwidth;
    if (s_current) {
        SrvHost host(s_current);
        FcProtoAnnounce(LinkOf(s_current, &host));
    }
}

bool FcSrvSendRequest(const uint32_t (*pairs)[2], uint32_t count) {
    using namespace FcSrvDetail;
    SrvLock lock;
    // False means that nothing was written, since there is no server to send to.
    if (!s_current)
        return false;
    SrvHost host(s_current);
    FcProtoSendRequest(LinkOf(s_current, &host), pairs, count);
    return true;
}

void FcSrvSendCancel() {
    using namespace FcSrvDetail;
    SrvLock lock;
    if (s_current) {
        SrvHost host(s_current);
        FcProtoSendCancel(LinkOf(s_current, &host));
    }
}

void FcSrvSetProfilePath(const char16_t* path) {
    using namespace FcSrvDetail;
    SrvLock lock;
    // A null path leaves the string empty, which makes ProfilePath go back to the archive's own
    // location.
    s_profilePath[0] = 0;
    if (path)
        StrCopy(s_profilePath, path, 260);
}

void FcSrvSetManualTimer(bool manual) {
    // Read by FcSrvStart when it decides whether to create the timer, so it has to be set before
    // that call.
    FcSrvDetail::s_manualTimer = manual;
}

void FcSrvRunTimer() {
    using namespace FcSrvDetail;
    SrvLock lock;
    if (!s_started || s_stopping)
        return;
    // The first test keeps a countdown of 0 from wrapping; one of 1 drops to 0 and saves on this
    // run.
    if (s_saveCountdown && !--s_saveCountdown)
        SavePort();
    if (!s_current) {
        LookupPass(false);
        Connect(-1);
        // Needed even when nothing has arrived, because servers become settled simply by ageing,
        // and that alone can make a slower candidate acceptable.
        Choose();
        return;
    }
    SrvHost host(s_current);
    // With a current server, the timer only keeps the connection alive and checks it for silence.
    // A time-out closes and drops it, and later runs look for servers again.
    if (!FcProtoTick(LinkOf(s_current, &host), s_work)) {
        FcServer* server = s_current;
        if (server->sock)
            IoSocketDisconnect(server->sock);
        Drop(server);
        Choose();
    }
}

uint32_t FileCliGetPort() {
    FcSrvDetail::SrvLock lock;
    return FcSrvDetail::s_port;
}
