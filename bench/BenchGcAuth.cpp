// The login-server link over loopback, against the loopback message server: how long a login
// link takes from the connect to the server's hello (connect header, key exchange, the client's
// introduction), and how long N requests take one after another when each waits for its reply
// (district counts, the smallest request the login server answers). Runs an event context of its
// own on this thread, pumped without pause. The peer is a plain socket loop over loopback doing
// the same exchanges: a connect, an introduction and a hello, then requests each waiting for its
// reply, with no message tables. A link is keyed before its hello, so the plain loop pays the
// same key exchange (OpenSSL's modular powers of the same 512-bit group: two by the client, one
// by the server); without it, it set a connect against a key exchange.
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EvtInt.h"
#include "Game/Net/Cli/GcInt.h"
#include "Game/Net/Cli/Tests/GcLoginLink.h"
#include "Net/Msg/Msg.h"
#include "Testing/MsgPeer.h"

#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t EVT_DISTRICT_COUNTS = 27;

const EvtHost s_host = {
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [] {},
    [](uint32_t) {},
    nullptr,
};

std::vector<uint32_t> s_posted;

void OnPosted(const EvtHeader*, const void* payload) {
    s_posted.push_back(static_cast<const EvtPosted*>(payload)->postedId);
}

// The main context of the client, on this thread, for the whole run (the process ends with it).
class CClient {
public:
    CClient() {
        EvtSetHost(&s_host);
        EvtSetGamepadSource([](uint32_t, OsGamepadState*) { return false; });
        EvtContextCreateRec rec = {};
        rec.createHandler = [](const EvtHeader*, const void*) {
            EvtRegister(EVENT_POSTED, OnPosted, -1000);
            EvtRegister(EVENT_POSTED, RunPosted, 1000);
            GcSetContext(EvtContextGet());
        };
        m_context = EvtContextCreate(rec);
        EvtContextSchedule(m_context);
        Pump();
    }
    void Pump() { EvtScheduler(OsGetTickMs(), 1); }

    // Runs fn inside the context.
    void Run(void (*fn)(void*), void* param) {
        m_call = {fn, param, false};
        Call* call = &m_call;
        EvtPost(m_context, nullptr, RUN_ID, &call, sizeof(call));
        const uint32_t end = OsGetTickMs() + 5000;
        while (!m_call.done && int32_t(OsGetTickMs() - end) <= 0)
            Pump();
    }

    // Pumps until code is posted (false after 5 s), taking it.
    bool WaitPosted(uint32_t code) {
        const uint32_t end = OsGetTickMs() + 5000;
        for (;;) {
            for (size_t i = 0; i < s_posted.size(); ++i)
                if (s_posted[i] == code) {
                    s_posted.erase(s_posted.begin() + ptrdiff_t(i));
                    return true;
                }
            if (int32_t(OsGetTickMs() - end) > 0)
                return false;
            Pump();
        }
    }

private:
    static void RunPosted(const EvtHeader* header, const void* payload) {
        const EvtPosted* posted = static_cast<const EvtPosted*>(payload);
        if (posted->postedId != RUN_ID)
            return;
        *header->stop = 1;
        Call* call;
        std::memcpy(&call, posted + 1, sizeof(call));
        call->fn(call->param);
        call->done = true;
    }

    static constexpr uint32_t RUN_ID = 0x7E570002;
    struct Call {
        void (*fn)(void*);
        void* param;
        bool done;
    };
    CEvtContext* m_context = nullptr;
    Call m_call = {};
};

// The login server: the client's tables mirrored, a hello as soon as a link is keyed, and the
// district counts answered at once.
class CServer {
public:
    CServer() {
        GcTesting::ServeLoginProtocol(m_peer);
        m_peer.OnKeyed([](Testing::MsgPeerSession& session) { session.Send({1, 0x5EED, 1}); });
        m_peer.OnMessage([](Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) {
            if (message.id == 11) {
                uint32_t transId;
                std::memcpy(&transId, message.record.data() + 4, 4);
                session.Send({26, transId, 2, 0, 40, 1, 2});
            }
            return true;
        });
        m_address = "127.0.0.1:" + std::to_string(m_peer.Listen());
    }
    std::u16string Address() const { return std::u16string(m_address.begin(), m_address.end()); }

private:
    Testing::MsgPeer m_peer;
    std::string m_address;
};

void StartLink(void* param) {
    GcTesting::StartLoginLink(static_cast<const std::u16string*>(param)->c_str());
}

void StopLink(void*) {
    GcDeleteRequests();
    GcTesting::StopLoginLink();
}

CClient* s_client;

void BM_ConnectToHello(benchmark::State& state) {
    CServer server;
    const std::u16string address = server.Address();
    CClient& client = *s_client;
    for (auto _ : state) {
        client.Run(StartLink, const_cast<std::u16string*>(&address));
        if (!client.WaitPosted(GC_EVT_HELLO)) {
            state.SkipWithError("no hello");
            break;
        }
        state.PauseTiming();
        client.Run(StopLink, nullptr);
        s_posted.clear();
        state.ResumeTiming();
    }
}

void BM_RequestRoundTrips(benchmark::State& state) {
    CServer server;
    const std::u16string address = server.Address();
    CClient& client = *s_client;
    client.Run(StartLink, const_cast<std::u16string*>(&address));
    if (!client.WaitPosted(GC_EVT_HELLO)) {
        state.SkipWithError("no hello");
        client.Run(StopLink, nullptr);
        return;
    }
    const int64_t requests = state.range(0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int64_t i = 0; i < requests; ++i) {
            client.Run(
                [](void*) {
                    GcDistrictCounts(1, 2, 3);
                    MsgQueueFlush(GcGetMsgQueue());
                },
                nullptr);
            if (!client.WaitPosted(EVT_DISTRICT_COUNTS)) {
                state.SkipWithError("no reply");
                break;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["us_per_request"] = seconds * 1e6 / double(state.iterations() * uint64_t(requests));
    client.Run(StopLink, nullptr);
}

// ---- The plain socket loop ----

constexpr size_t PLAIN_INTRO_BYTES = 64;
constexpr size_t PLAIN_HELLO_BYTES = 16;
constexpr size_t PLAIN_REQUEST_BYTES = 16;
constexpr size_t PLAIN_REPLY_BYTES = 28;

// The key exchange's arithmetic in the same group as the link's: the client's public value and
// the shared secret from a fresh 512-bit exponent, and the server's secret from the client's
// value.
class CPlainKeys {
public:
    CPlainKeys() {
        uint32_t bytes = 0;
        const uint8_t* params = MsgGetKeyExchangeParams(&bytes);
        m_prime = BN_lebin2bn(params + 8, 64, nullptr);
        m_server = BN_lebin2bn(params + 72, 64, nullptr);
        m_generator = BN_new();
        BN_set_word(m_generator, params[4] | (params[5] << 8));
        m_serverExponent = BN_new();
        BN_rand(m_serverExponent, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    }
    ~CPlainKeys() {
        for (BIGNUM* n : {m_prime, m_server, m_generator, m_serverExponent})
            BN_free(n);
    }
    // The client's side: its public value into out (64 bytes).
    void Client(uint8_t* out) const {
        BN_CTX* context = BN_CTX_new();
        BIGNUM* exponent = BN_new();
        BIGNUM* mine = BN_new();
        BIGNUM* shared = BN_new();
        BN_rand(exponent, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_mod_exp(shared, m_server, exponent, m_prime, context);
        BN_mod_exp(mine, m_generator, exponent, m_prime, context);
        BN_bn2lebinpad(mine, out, 64);
        for (BIGNUM* n : {exponent, mine, shared})
            BN_free(n);
        BN_CTX_free(context);
    }
    // The server's side: the shared secret from the client's value.
    bool Server(const uint8_t* in) const {
        BN_CTX* context = BN_CTX_new();
        BIGNUM* client = BN_lebin2bn(in, 64, nullptr);
        BIGNUM* shared = BN_new();
        const bool ok = BN_mod_exp(shared, client, m_serverExponent, m_prime, context) == 1;
        BN_free(client);
        BN_free(shared);
        BN_CTX_free(context);
        return ok;
    }

private:
    BIGNUM* m_prime;
    BIGNUM* m_server;
    BIGNUM* m_generator;
    BIGNUM* m_serverExponent;
};

const CPlainKeys& PlainKeys() {
    static const CPlainKeys s_keys;
    return s_keys;
}

bool PlainRead(int socket, size_t bytes, uint8_t* into = nullptr) {
    char buffer[128];
    for (size_t got = 0; got < bytes;) {
        const ssize_t n = recv(socket, buffer, bytes - got, 0);
        if (n <= 0)
            return false;
        if (into)
            std::memcpy(into + got, buffer, size_t(n));
        got += size_t(n);
    }
    return true;
}

bool PlainWrite(int socket, size_t bytes, const uint8_t* from = nullptr) {
    uint8_t buffer[128] = {};
    if (from)
        std::memcpy(buffer, from, bytes);
    return send(socket, buffer, bytes, MSG_NOSIGNAL) == ssize_t(bytes);
}

// The introduction carries the client's public value.
bool PlainIntroduce(int link) {
    uint8_t intro[PLAIN_INTRO_BYTES];
    PlainKeys().Client(intro);
    return PlainWrite(link, PLAIN_INTRO_BYTES, intro);
}

// Takes one link at a time: an introduction answered by a hello, then every request by a reply.
class CPlainServer {
public:
    CPlainServer() {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof m_address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address);
        listen(m_listener, 4);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&m_address), &length);
        m_thread = ThreadCreate(&Serve, reinterpret_cast<uintptr_t>(this), u"BenchPlainServer");
    }
    ~CPlainServer() {
        shutdown(m_listener, SHUT_RDWR);
        ThreadWait(m_thread);
        close(m_listener);
    }
    int Connect() const {
        const int link = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(link, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address)) {
            close(link);
            return -1;
        }
        return link;
    }

private:
    static uint32_t Serve(HExeThread* thread) {
        auto* self = reinterpret_cast<CPlainServer*>(thread->param);
        for (;;) {
            const int link = accept(self->m_listener, nullptr, nullptr);
            if (link < 0)
                return 0;
            const int on = 1;
            setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            uint8_t intro[PLAIN_INTRO_BYTES];
            if (PlainRead(link, PLAIN_INTRO_BYTES, intro) && PlainKeys().Server(intro) &&
                PlainWrite(link, PLAIN_HELLO_BYTES))
                while (PlainRead(link, PLAIN_REQUEST_BYTES) && PlainWrite(link, PLAIN_REPLY_BYTES)) {
                }
            close(link);
        }
    }

    int m_listener = -1;
    sockaddr_in m_address = {};
    HThread m_thread = nullptr;
};

void BM_ConnectToHello_Peer(benchmark::State& state) {
    CPlainServer server;
    for (auto _ : state) {
        const int link = server.Connect();
        if (link < 0 || !PlainIntroduce(link) || !PlainRead(link, PLAIN_HELLO_BYTES)) {
            state.SkipWithError("no hello");
            if (link >= 0)
                close(link);
            break;
        }
        state.PauseTiming();
        close(link);
        state.ResumeTiming();
    }
}

void BM_RequestRoundTrips_Peer(benchmark::State& state) {
    CPlainServer server;
    const int link = server.Connect();
    if (link < 0 || !PlainIntroduce(link) || !PlainRead(link, PLAIN_HELLO_BYTES)) {
        state.SkipWithError("no hello");
        if (link >= 0)
            close(link);
        return;
    }
    const int64_t requests = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < requests; ++i) {
            if (!PlainWrite(link, PLAIN_REQUEST_BYTES) || !PlainRead(link, PLAIN_REPLY_BYTES)) {
                state.SkipWithError("no reply");
                break;
            }
        }
    }
    close(link);
}

}  // namespace

BENCHMARK(BM_ConnectToHello)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConnectToHello_Peer)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RequestRoundTrips)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RequestRoundTrips_Peer)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    s_client = new CClient;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ConnectToHello/real_time", "BM_ConnectToHello_Peer/real_time");
    reporter.PrintRatio("BM_RequestRoundTrips/1/real_time", "BM_RequestRoundTrips_Peer/1/real_time");
    reporter.PrintRatio("BM_RequestRoundTrips/100/real_time", "BM_RequestRoundTrips_Peer/100/real_time");
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
