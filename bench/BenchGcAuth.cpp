// The login-server link over loopback, against the loopback message server: how long a login
// link takes from the connect to the server's hello (connect header, key exchange, the client's
// introduction), and how long N requests take one after another when each waits for its reply
// (district counts, the smallest request the login server answers). Runs an event context of its
// own on this thread, pumped without pause.
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EvtInt.h"
#include "Game/Net/Cli/GcInt.h"
#include "Game/Net/Cli/Tests/GcLoginLink.h"
#include "Net/Msg/Msg.h"
#include "Testing/MsgPeer.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_ConnectToHello)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RequestRoundTrips)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    s_client = new CClient;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
