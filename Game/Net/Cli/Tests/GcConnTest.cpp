// The connection layer against real sockets on 127.0.0.1 and a resolver of the test's own.
#include "Game/Net/Cli/Tests/GcLoginLink.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Param/Param.h"
#include "Net/Msg/Msg.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackPeer.h"
#include "Testing/MsgPeer.h"
#include "Testing/Testing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using GcTesting::Posted;

// Builds 127.0.0.last in network byte order: Ip(3) is htonl(0x7F000003), that is 127.0.0.3.
// Resolver answers, NetAddr::address and sin_addr all take the value as it is, so it must not be
// swapped again.
uint32_t Ip(uint8_t last) {
    return htonl(0x7F000000u | last);
}

// Takes the port in host order and stores it swapped. The address starts out zeroed because the
// login test compares a whole NetAddr with memcmp, so fields not set here have to match as well.
NetAddr Loopback(uint16_t port, uint8_t last = 1) {
    NetAddr addr = {};
    addr.family = NET_AF_INET;
    addr.port = htons(port);
    addr.address = Ip(last);
    return addr;
}

// The length comes from the list, not from a terminator, so the zero bytes that fill much of the
// headers are kept.
std::string ConnBytes(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The resolver behind every lookup of these tests: one fixed answer, and the names asked for. While
// held, it keeps the lookup in flight (for at most a few seconds).
struct Resolver {
    // Guards held, answer and hosts: a lookup can sit inside Resolve while the test reads the
    // names or changes the answer.
    std::mutex lock;
    std::condition_variable released;
    bool held = false;
    std::vector<uint32_t> answer;
    std::vector<std::string> hosts;

    // Leaves held as it is; the fixture's TearDown releases a held lookup through Hold(false).
    void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        answer.clear();
        hosts.clear();
    }
    void SetAnswer(std::vector<uint32_t> addrs) {
        std::lock_guard<std::mutex> guard(lock);
        answer = std::move(addrs);
    }
    void Hold(bool hold) {
        {
            std::lock_guard<std::mutex> guard(lock);
            held = hold;
        }
        // Notified after the lock is dropped, so a woken lookup can take it at once. Hold(true)
        // notifies too, which does no harm since the waiter checks held again.
        released.notify_all();
    }

    static uint32_t Resolve(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count);
};
Resolver s_resolver;

// Returns 0 even when the answer is empty, so "no address" reaches the connection layer as a
// lookup that worked but found nothing, not as a failed one.
uint32_t Resolver::Resolve(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
    std::unique_lock<std::mutex> guard(s_resolver.lock);
    // Recorded before the wait, so that a test can tell from the names that the lookup has started
    // while it is still held.
    s_resolver.hosts.push_back(host);
    // The wait gives up the lock, which lets Hold and Hosts in meanwhile. After five seconds the
    // lookup goes on even if still held, so a test that forgets to release it cannot hang for
    // good.
    s_resolver.released.wait_for(guard, std::chrono::seconds(5), [] { return !s_resolver.held; });
    *count = std::min<uint32_t>(maxAddrs, uint32_t(s_resolver.answer.size()));
    // The count was cut to maxAddrs above: with room for 2 and an answer of 3, the first two are
    // copied and the caller's array is not overrun.
    std::copy_n(s_resolver.answer.begin(), *count, addrs);
    return 0;
}

// A protocol handler that records what reaches it.
struct HandlerCall {
    uint32_t protocol;
    uint32_t code;
    // Filled for GC_LINK_DATA and left empty for the other codes, which lets Recorder::Data join
    // all calls without filtering.
    std::string data;
};
// One recorder serves both protocols, so calls holds their events in order of arrival and Codes
// separates them again. The two keep flags are inputs, set by a test before it connects; the other
// fields are results.
struct Recorder {
    std::vector<HandlerCall> calls;
    // What RecordProc returns for GC_LINK_CONNECTED; false refuses the new link. keepData does the
    // same for GC_LINK_DATA.
    bool keepConnected = true;
    bool keepData = true;
    GcConnected connected = {};
    // Goes false at the first later call whose slot is not the mark stored on connect, and stays
    // false. It is also true when no such call came, so it says something only together with a
    // check of the codes.
    bool slotKept = true;

    std::vector<uint32_t> Codes(uint32_t protocol) const {
        std::vector<uint32_t> codes;
        for (const HandlerCall& call : calls) {
            if (call.protocol == protocol)
                codes.push_back(call.code);
        }
        return codes;
    }
    bool Has(uint32_t protocol, uint32_t code) const {
        const std::vector<uint32_t> codes = Codes(protocol);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    // Joined because TCP keeps no message borders: one send may arrive as several data calls, and
    // the sum is the same either way.
    std::string Data() const {
        std::string data;
        for (const HandlerCall& call : calls)
            data += call.data;
        return data;
    }
};
Recorder s_recorder;

// A handler is not told its protocol, so each protocol gets its own instance with the number built
// in.
template <uint32_t PROTOCOL>
bool RecordProc(uint32_t code, HIoSocket, uint32_t bytes, const void* data, void** slot) {
    // Its address is the mark, its value is unused. Each instance has its own, so a slot that came
    // from the other protocol's link would not match.
    static int s_linkMark;
    HandlerCall call = {PROTOCOL, code, {}};
    bool keep = true;
    switch (code) {
        case GC_LINK_CONNECTED:
            // Copied, so that the test can look at it after the call has returned.
            memcpy(&s_recorder.connected, data, sizeof(GcConnected));
            *slot = &s_linkMark;
            keep = s_recorder.keepConnected;
            break;
        case GC_LINK_DATA:
            call.data.assign(static_cast<const char*>(data), bytes);
            keep = s_recorder.keepData;
            // Data goes on to the slot check as well: every event after the connect must bring
            // back the slot value stored there.
            [[fallthrough]];
        case GC_LINK_DISCONNECTED:
        case GC_LINK_CLOSED:
            s_recorder.slotKept = s_recorder.slotKept && *slot == &s_linkMark;
            break;
        default:
            break;
    }
    // Stored after the switch, when the data has been filled in, and also for a refused event, so
    // the refusal's own code shows up in the list.
    s_recorder.calls.push_back(call);
    return keep;
}

// Adds 0 or 1 for each line, so a line that holds the text twice counts once.
size_t CountLines(Testing::LogCapture& log, const std::string& text) {
    size_t n = 0;
    for (const Testing::LogLine& line : log.Lines())
        n += line.text.find(text) != std::string::npos;
    return n;
}

class GcConnTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_resolver.Reset();
        // Also sets both keep flags and slotKept back to true, undoing what an earlier test chose.
        s_recorder = {};
        AddrLookupSetResolver(Resolver::Resolve);
        GcSrvSetProtocolProc(GC_PROTOCOL_LOGIN, RecordProc<GC_PROTOCOL_LOGIN>);
        GcSrvSetProtocolProc(GC_PROTOCOL_GAME, RecordProc<GC_PROTOCOL_GAME>);
    }
    void TearDown() override {
        // Comes before the shut-down, so that a test which ended early with the resolver held does
        // not leave a lookup blocked while the layer is being stopped.
        s_resolver.Hold(false);
        // The resolver and the handlers are taken away only after this, since disconnecting can
        // still bring events to them.
        Shutdown();
        AddrLookupSetResolver(nullptr);
        GcSrvSetProtocolProc(GC_PROTOCOL_LOGIN, nullptr);
        GcSrvSetProtocolProc(GC_PROTOCOL_GAME, nullptr);
        GcConnSetLoginServer(u"");
        // Clears the PARAM_FLAG_FQDN set by the empty lookup test, which would change the host
        // name in later ones.
        ParamReset();
    }

    // The set-up of the game client: the worker side, and the event side when events is set.
    void Init(uint16_t port, bool events) {
        // Without the event side, GC_CONN_* events stay with env, where WaitPosted and CountPosted
        // find them. With it, they are turned into GC_LINK_* calls to the recording handlers. A
        // test therefore picks events by what it wants to look at.
        env.Run([&] {
            GcConnInit(port);
            if (events)
                GcSrvInit();
        });
    }
    // The shut-down order of the game client.
    void Shutdown() {
        env.Run([] {
            GcSrvDisconnectAll();
            GcConnShutdown();
            GcSrvShutdown();
        });
        // Has to follow GcConnShutdown, as it asserts while the layer still has its context. Some
        // tests call Shutdown themselves and TearDown calls it again, so the whole sequence must
        // bear being repeated.
        GcConnWait();
    }
    // The result is true when the call started a new login attempt and false when one is in flight
    // or connected, even if the generation differs. The default cached address is zeroed, which
    // stands for no earlier good address.
    bool ConnectLogin(uint32_t generation, const NetAddr& cached = {}) {
        bool newGeneration = false;
        env.Run([&] { newGeneration = GcConnConnectLogin(generation, cached); });
        return newGeneration;
    }
    void ConnectGame(const NetAddr& server, const std::string& header) {
        // The size goes along with the pointer because the header contains zero bytes.
        env.Run([&] { GcConnConnectGame(GC_PROTOCOL_GAME, server, header.data(), uint32_t(header.size())); });
    }
    void SetAnswer(std::vector<uint32_t> answer) { s_resolver.SetAnswer(std::move(answer)); }
    std::vector<std::string> Hosts() {
        std::lock_guard<std::mutex> guard(s_resolver.lock);
        return s_resolver.hosts;
    }
    // For tests that run without the event side. Each call must take the next connected event, as
    // the serial test calls it twice and expects two serials. An event of the wrong size fails the
    // test and yields a zeroed result, not a partly filled one.
    GcConnected WaitConnected() {
        Posted posted;
        GcConnected connected = {};
        EXPECT_TRUE(env.WaitPosted(GC_CONN_CONNECTED, &posted));
        EXPECT_EQ(sizeof(connected), posted.data.size());
        if (posted.data.size() == sizeof(connected))
            memcpy(&connected, posted.data.data(), sizeof(connected));
        return connected;
    }

    GcTesting::GcTestEnv env;
};

TEST_F(GcConnTest, LoginConnectLooksTheServerUpAndSendsItsHeader) {
    Testing::LoopbackServer server;
    // Set before anything can start a lookup, or the resolver would return the empty answer left
    // by Reset.
    SetAnswer({Ip(1)});
    Init(server.Port(), false);
    EXPECT_TRUE(ConnectLogin(0));

    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    std::string header;
    ASSERT_TRUE(Testing::RecvExactly(fd, &header, GC_LOGIN_HEADER_BYTES));
    // The first twelve bytes match those of the game header but for the second, 0x04 here and 0x05
    // there.
    EXPECT_EQ(ConnBytes({0x00, 0x04, 0x0C, 0x00, 0x4E, 0x95, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0}), header);

    EXPECT_TRUE(env.WaitPosted(GC_CONN_LOOKUP_DONE));
    const GcConnected connected = WaitConnected();
    EXPECT_EQ(GC_PROTOCOL_LOGIN, connected.protocol);
    EXPECT_NE(0u, connected.serial);
    EXPECT_NE(nullptr, connected.socket);
    const NetAddr expected = Loopback(server.Port());
    EXPECT_EQ(0, memcmp(&expected, &connected.address, sizeof(NetAddr)));
    // A seed that was left unfilled would still be all zero.
    const uint8_t zeroSeed[sizeof(connected.seed)] = {};
    EXPECT_NE(0, memcmp(zeroSeed, connected.seed, sizeof(zeroSeed)));

    const std::vector<std::string> hosts = Hosts();
    ASSERT_EQ(1u, hosts.size());
    // Searching backwards from position 0 can match only at 0, so this is a test for the prefix.
    EXPECT_EQ(0u, hosts[0].rfind("Auth1.", 0)) << hosts[0];
    // Without PARAM_FLAG_FQDN the name has no closing dot; the next test sets the flag and expects
    // one.
    EXPECT_NE('.', hosts[0].back());

    // The connection exists: the same generation neither looks up again nor connects again.
    EXPECT_EQ(NET_PENDING, GcConnLoginStatus());
    EXPECT_FALSE(ConnectLogin(0));
    EXPECT_FALSE(ConnectLogin(1));
    EXPECT_EQ(1u, Hosts().size());
    Testing::CloseSocket(fd);
}

TEST_F(GcConnTest, EmptyLookupPostsItsEndAndReportsNoAddress) {
    // No answer is set here, so the one lookup comes back empty.
    ParamSetFlag(PARAM_FLAG_FQDN, 1);
    Init(Testing::LoopbackFreePort(), false);
    EXPECT_TRUE(ConnectLogin(0));
    EXPECT_TRUE(env.WaitPosted(GC_CONN_LOOKUP_DONE));
    EXPECT_EQ(GC_ERR_NO_ADDRESS, GcConnLoginStatus());
    const std::vector<std::string> hosts = Hosts();
    ASSERT_EQ(1u, hosts.size());
    EXPECT_EQ('.', hosts[0].back()) << hosts[0];
    // The sum is zero only if both counts are: a lookup without addresses ends before any connect
    // is tried.
    EXPECT_EQ(0u, env.CountPosted(GC_CONN_CONNECTED) + env.CountPosted(GC_CONN_FAILED));
}

TEST_F(GcConnTest, LookupInFlightKeepsTheLoginPendingAndIsNotRepeated) {
    // Held before the login starts, so the lookup cannot slip through before the checks.
    s_resolver.Hold(true);
    Init(Testing::LoopbackFreePort(), false);
    EXPECT_TRUE(ConnectLogin(0));
    // Once the name is recorded the lookup is inside the resolver, so the pending state below is
    // that of a running lookup and not of one still to begin.
    ASSERT_TRUE(env.PumpUntil([&] { return !Hosts().empty(); }));
    EXPECT_EQ(NET_PENDING, GcConnLoginStatus());
    EXPECT_FALSE(ConnectLogin(1));
    EXPECT_FALSE(ConnectLogin(0));
    s_resolver.Hold(false);
    EXPECT_TRUE(env.WaitPosted(GC_CONN_LOOKUP_DONE));
    // Counted after the lookup has ended, so a second one queued behind it by the refused calls
    // would have had its chance to show.
    EXPECT_EQ(1u, Hosts().size());
    EXPECT_EQ(GC_ERR_NO_ADDRESS, GcConnLoginStatus());
}

TEST_F(GcConnTest, GameConnectSendsTheGameHeaderToTheModulePort) {
    // The two ids use separate ranges, 0x10 to 0x1F and 0x20 to 0x2F, so a swapped, shifted or
    // short copy shows in the comparison.
    uint8_t account[16];
    uint8_t character[16];
    for (uint8_t i = 0; i < 16; ++i) {
        account[i] = uint8_t(0x10 + i);
        character[i] = uint8_t(0x20 + i);
    }
    uint8_t header[GC_GAME_HEADER_BYTES];
    GcConnMakeGameHeader(header, 0xA1A2A3A4, 2, 3, account, character, 4, 0x05060708);
    // Numbers are laid out low byte first: 0xA1A2A3A4 becomes A4 A3 A2 A1 and 0x05060708 becomes
    // 08 07 06 05. With 24 bytes here, two ids of 16 and 8 more at the end, the header is 64
    // bytes.
    std::string expected = ConnBytes({0x00, 0x05, 0x0C, 0x00, 0x4E, 0x95, 0, 0, 1, 0, 0, 0,
                                      0xA4, 0xA3, 0xA2, 0xA1, 2,    0,    0, 0, 3, 0, 0, 0});
    expected.append(reinterpret_cast<const char*>(account), 16);
    expected.append(reinterpret_cast<const char*>(character), 16);
    expected += ConnBytes({4, 0, 0, 0, 0x08, 0x07, 0x06, 0x05});
    const std::string made(reinterpret_cast<const char*>(header), sizeof(header));
    EXPECT_EQ(expected, made);

    Testing::LoopbackServer server;
    Init(server.Port(), false);
    ConnectGame(Loopback(1), made);  // the port given is replaced by the module's
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    std::string received;
    ASSERT_TRUE(Testing::RecvExactly(fd, &received, GC_GAME_HEADER_BYTES));
    EXPECT_EQ(expected, received);
    const GcConnected connected = WaitConnected();
    EXPECT_EQ(GC_PROTOCOL_GAME, connected.protocol);
    EXPECT_EQ(server.Port(), AddrGetPort(connected.address));
    Testing::CloseSocket(fd);
}

TEST_F(GcConnTest, ALoginServerNamedWithItsPortServesTheGameOnThatPort) {
    // The module's port is another: a local server takes login and game links on one port of its own.
    Testing::LoopbackServer server;
    char16_t named[32];
    StrPrintf(named, 32, u"127.0.0.1:%u", uint32_t(server.Port()));
    GcConnSetLoginServer(named);
    // Nothing listens on the module's port, so a link can come up only if the port from the
    // server's name was used.
    Init(Testing::LoopbackFreePort(), false);
    uint8_t header[GC_GAME_HEADER_BYTES] = {};
    ConnectGame(Loopback(1), std::string(reinterpret_cast<const char*>(header), sizeof(header)));
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    const GcConnected connected = WaitConnected();
    EXPECT_EQ(GC_PROTOCOL_GAME, connected.protocol);
    EXPECT_EQ(server.Port(), AddrGetPort(connected.address));
    Testing::CloseSocket(fd);
}

TEST_F(GcConnTest, RefusedConnectsRetryThenReachTheHandlerAsFailures) {
    // A port without a listener, so every connect to it is refused at once and no timeout has to
    // run out.
    const uint16_t port = Testing::LoopbackFreePort();
    Testing::LogCapture log;
    SetAnswer({Ip(1), Ip(2), Ip(3)});
    Init(port, true);

    struct Case {
        uint32_t protocol;
        const char* line;
        // How many retry lines the log must hold by the time the failure reaches the handler. The
        // handler hears only of the final failure: one GC_LINK_CONNECT_FAILED, whether one retry
        // came before it or two.
        size_t retries;
    };
    const Case cases[] = {
        {GC_PROTOCOL_LOGIN, "Retrying auth server connection", 1},
        {GC_PROTOCOL_GAME, "Retrying game server connection", 2},
    };
    for (const Case& c : cases) {
        if (c.protocol == GC_PROTOCOL_LOGIN)
            ConnectLogin(0);
        else
            ConnectGame(Loopback(port), std::string(GC_GAME_HEADER_BYTES, '\0'));
        ASSERT_TRUE(env.PumpUntil([&] { return s_recorder.Has(c.protocol, GC_LINK_CONNECT_FAILED); }));
        EXPECT_EQ(c.retries, CountLines(log, c.line)) << c.line;
        EXPECT_EQ(std::vector<uint32_t>{GC_LINK_CONNECT_FAILED}, s_recorder.Codes(c.protocol));
    }
    for (const Testing::LogLine& line : log.Lines()) {
        if (line.text.find("Retrying") != std::string::npos) {
            EXPECT_EQ(LOG_ERROR, line.severity);
        }
    }
    // The lookup did find addresses, so the status is the missing connection and not
    // GC_ERR_NO_ADDRESS.
    EXPECT_EQ(GC_ERR_NO_CONNECTION, GcConnLoginStatus());
}

TEST_F(GcConnTest, LastGoodAddressIsChosenAmongTheLookedUpOnes) {
    Testing::LoopbackServer server;
    // Every other address refuses: a random choice would hardly ever land on the listener.
    std::vector<uint32_t> answer;
    for (uint8_t last = 2; last < 10; ++last)
        answer.push_back(Ip(last));
    answer.push_back(Ip(1));
    SetAnswer(answer);
    Init(server.Port(), false);
    ConnectLogin(0, Loopback(server.Port()));
    const GcConnected connected = WaitConnected();
    EXPECT_EQ(Ip(1), connected.address.address);
    // Together with the address above, this shows that no failure was reported on the way to the
    // listener.
    EXPECT_EQ(0u, env.CountPosted(GC_CONN_FAILED));
}

TEST_F(GcConnTest, FixedLoginServerTakesTheDefaultPortAndNeedsNoLookup) {
    Testing::LogCapture log;
    GcConnSetLoginServer(u"not an address");
    EXPECT_TRUE(log.Contains("AuthSrv invalid (not an address)"));
    GcConnSetLoginServer(u"127.0.0.1");
    EXPECT_TRUE(log.Contains("AuthSrv (127.0.0.1)"));

    // Opened by hand because the listener must sit on the fixed port 6112, the one used when the
    // server's name gives none.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    // Lets the bind succeed while connections of an earlier run on this port are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(6112);
    local.sin_addr.s_addr = Ip(1);
    // Either call returns nonzero on failure. Another program may own the port, which says nothing
    // about the code under test, so the test is skipped and not failed.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) || listen(fd, 4)) {
        close(fd);
        GTEST_SKIP() << "port 6112 is taken";
    }
    // The module's port is a different one, so 6112 cannot have come from here.
    Init(Testing::LoopbackFreePort(), false);
    EXPECT_TRUE(ConnectLogin(0));
    // No accept is needed: the kernel completes the handshake for a listening socket and keeps the
    // connection in its backlog.
    const GcConnected connected = WaitConnected();
    EXPECT_EQ(6112u, AddrGetPort(connected.address));
    EXPECT_TRUE(Hosts().empty());
    EXPECT_EQ(0u, env.CountPosted(GC_CONN_LOOKUP_DONE));
    close(fd);
}

TEST_F(GcConnTest, LinkGetsConnectDataAndTheTwoStepClose) {
    Testing::LoopbackServer server;
    SetAnswer({Ip(1)});
    Init(server.Port(), true);
    ConnectLogin(0);
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    std::string header;
    ASSERT_TRUE(Testing::RecvExactly(fd, &header, GC_LOGIN_HEADER_BYTES));
    ASSERT_TRUE(env.PumpUntil([] { return s_recorder.Has(GC_PROTOCOL_LOGIN, GC_LINK_CONNECTED); }));
    EXPECT_EQ(GC_PROTOCOL_LOGIN, s_recorder.connected.protocol);
    EXPECT_NE(nullptr, s_recorder.connected.conn);

    ASSERT_TRUE(Testing::SendAll(fd, "first piece, "));
    // The second piece is sent only after the first has arrived, so the handler has to take data
    // in at least two calls.
    ASSERT_TRUE(env.PumpUntil([] { return s_recorder.Data() == "first piece, "; }));
    ASSERT_TRUE(Testing::SendAll(fd, "second piece"));
    ASSERT_TRUE(env.PumpUntil([] { return s_recorder.Data() == "first piece, second piece"; }));

    Testing::CloseSocket(fd);
    ASSERT_TRUE(env.PumpUntil([] { return s_recorder.Has(GC_PROTOCOL_LOGIN, GC_LINK_CLOSED); }));
    std::vector<uint32_t> codes = s_recorder.Codes(GC_PROTOCOL_LOGIN);
    // The number of data calls depends on how the bytes were read, so they are dropped and only
    // the order of the link's own steps is compared.
    codes.erase(std::remove(codes.begin(), codes.end(), GC_LINK_DATA), codes.end());
    EXPECT_EQ((std::vector<uint32_t>{GC_LINK_CONNECTED, GC_LINK_DISCONNECTED, GC_LINK_CLOSED}), codes);
    EXPECT_TRUE(s_recorder.slotKept);
    // The closed login connection is no longer in progress; the address list still holds one.
    EXPECT_EQ(GC_ERR_NO_CONNECTION, GcConnLoginStatus());
}

TEST_F(GcConnTest, HandlerRefusalDisconnectsTheSocket) {
    Testing::LoopbackServer server;
    Init(server.Port(), true);
    struct Case {
        const char* name;
        bool keepConnected;
        bool keepData;
        std::vector<uint32_t> codes;
    };
    // A refused connect still gets both closing steps. In the data case exactly one GC_LINK_DATA
    // is expected, as nothing more is delivered after the refusal.
    const Case cases[] = {
        {"connect", false, true, {GC_LINK_CONNECTED, GC_LINK_DISCONNECTED, GC_LINK_CLOSED}},
        {"data", true, false, {GC_LINK_CONNECTED, GC_LINK_DATA, GC_LINK_DISCONNECTED, GC_LINK_CLOSED}},
    };
    for (const Case& c : cases) {
        // Empties the calls of the previous case, whose GC_LINK_CLOSED would otherwise end the
        // waits below at once.
        s_recorder = {};
        s_recorder.keepConnected = c.keepConnected;
        s_recorder.keepData = c.keepData;
        ConnectGame(Loopback(server.Port()), std::string(GC_GAME_HEADER_BYTES, '\0'));
        const int fd = server.Accept();
        ASSERT_GE(fd, 0) << c.name;
        ASSERT_TRUE(env.PumpUntil([] { return s_recorder.Has(GC_PROTOCOL_GAME, GC_LINK_CONNECTED); }))
            << c.name;
        if (c.keepConnected) {
            ASSERT_TRUE(Testing::SendAll(fd, "refused"));
        }
        ASSERT_TRUE(env.PumpUntil([] { return s_recorder.Has(GC_PROTOCOL_GAME, GC_LINK_CLOSED); })) << c.name;
        EXPECT_EQ(c.codes, s_recorder.Codes(GC_PROTOCOL_GAME)) << c.name;
        // The refusal must reach the wire too: the peer sees its connection end.
        EXPECT_NE(-1, Testing::RecvEnd(fd)) << c.name;
        Testing::CloseSocket(fd);
    }
}

TEST_F(GcConnTest, SerialsSkipZeroAndSerialsStillInUse) {
    Testing::LoopbackServer server;
    Init(server.Port(), false);
    // Sets the last serial given out. The next one wraps from 0xFFFFFFFF to 0, which is skipped,
    // so the link gets 1.
    GcConnSetSerial(0xFFFFFFFF);
    ConnectGame(Loopback(server.Port()), std::string(GC_GAME_HEADER_BYTES, '\0'));
    EXPECT_EQ(1u, WaitConnected().serial);
    // The next serial would be 1, but the first connection is still open and holds it, so the
    // second gets 2.
    GcConnSetSerial(0);
    ConnectGame(Loopback(server.Port()), std::string(GC_GAME_HEADER_BYTES, '\0'));
    EXPECT_EQ(2u, WaitConnected().serial);
}

TEST_F(GcConnTest, ShutdownPostsNothingMoreAndWaitReturns) {
    Testing::LoopbackServer server;
    Init(server.Port(), false);
    // Waiting while the layer is still up is a caller's error and asserts.
    EXPECT_ASSERT(GcConnWait(), "!s_context");
    ConnectGame(Loopback(server.Port()), std::string(GC_GAME_HEADER_BYTES, '\0'));
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    // The connected event went to the test, never to a link: shut-down still frees its record.
    WaitConnected();
    // Only the first half of the shut-down runs here, which leaves a gap before GcConnWait for the
    // peer's data to arrive in.
    env.Run([] { GcConnShutdown(); });
    // The result does not matter: the socket may already be closed on the other side, and either
    // way no event may come of it.
    Testing::SendAll(fd, "late data");
    EXPECT_NE(-1, Testing::RecvEnd(fd));
    // Once the wait has returned, every notification of the socket has run.
    Shutdown();
    // Runs whatever was still queued, so that the zero counts below cover late events as well.
    env.Pump();
    EXPECT_EQ(0u, env.CountPosted(GC_CONN_DATA) + env.CountPosted(GC_CONN_CLOSED));
    Testing::CloseSocket(fd);
}

// A connect that finishes just after this side cancelled it: the hook runs the cancel between the
// connect's end and its notification, where the cancel finds nothing pending any more.
std::mutex s_cancelLock;
// Armed by the test and emptied by the hook, both under s_cancelLock.
std::function<void()> s_cancelAtConnectDone;
void CancelAtConnectDone(uintptr_t) {
    std::function<void()> cancel;
    {
        std::lock_guard<std::mutex> guard(s_cancelLock);
        // Taken out under the lock, so it runs for one connect only, but called outside it, so the
        // cancel can go into the connection layer without holding a lock that the test also takes.
        cancel = std::exchange(s_cancelAtConnectDone, nullptr);
    }
    if (cancel)
        cancel();
}
// Turns true when the hook takes the function, which is before the cancel itself has finished. It
// is also true when nothing was armed.
bool CancelRan() {
    std::lock_guard<std::mutex> guard(s_cancelLock);
    return !s_cancelAtConnectDone;
}

TEST_F(GcConnTest, AConnectFinishingAfterItsCancelIsClosedAndFreedAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> cancel;
    };
    // The same race ends in two ways: the layer goes on running after the first cancel and is
    // being stopped by the second. In both, the finished connect must be closed without anyone
    // hearing of it.
    const Case cases[] = {
        {"mid-run", [] { GcConnDisconnect(GC_PROTOCOL_GAME); }},
        {"shut-down", [] { GcConnShutdown(); }},
    };
    IoSetConnectDoneHook(CancelAtConnectDone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::LoopbackServer server;
        Init(server.Port(), true);
        {
            std::lock_guard<std::mutex> guard(s_cancelLock);
            // Armed after Init and before the connect, so that this connect is the one to set it
            // off.
            s_cancelAtConnectDone = c.cancel;
        }
        ConnectGame(Loopback(server.Port()), std::string(GC_GAME_HEADER_BYTES, '\0'));
        // The peer accepts only after the cancel, and sees the connection end without waiting for
        // the shut-down.
        const int fd = server.Accept();
        ASSERT_GE(fd, 0);
        EXPECT_NE(-1, Testing::RecvEnd(fd));
        EXPECT_TRUE(CancelRan());
        Shutdown();  // returns only once every record is gone
        env.Pump();
        EXPECT_EQ(0u, env.CountPosted(GC_CONN_CONNECTED));
        // No failure is reported either: this side gave the connect up itself. The recorder is not
        // reset between the cases, so it has to stay empty through both.
        EXPECT_TRUE(s_recorder.calls.empty());
        Testing::CloseSocket(fd);
    }
    IoSetConnectDoneHook(nullptr);
}

// The login side of the client (login-server protocol, message stream, request machine) with the
// loopback message server as the login server.
class GcConnClientTest : public ::testing::Test {
protected:
    // Codes of events posted to env. The first dword of the hello event is the value the server
    // sent, that of the resend result is the request's error.
    static constexpr uint32_t HELLO_EVENT = 10;
    static constexpr uint32_t RESEND_EMAIL_RESULT = 17;

    void SetUp() override {
        ASSERT_TRUE(m_archive.Archive());
        // Done at both ends of a test, so that what one test's login left in the records does not
        // reach the next.
        GcAuthCmdForgetRecords();
        s_resolver.Reset();
        AddrLookupSetResolver(Resolver::Resolve);
        // The protocol is in place before the peer listens, so even the first session is served by
        // it.
        GcTesting::ServeLoginProtocol(m_peer);
        m_peer.Listen();
    }
    void TearDown() override {
        Shutdown();
        AddrLookupSetResolver(nullptr);
        GcAuthCmdForgetRecords();
    }
    // The client's set-up with the login server looked up at port.
    void StartLookedUp(uint16_t port) {
        env.Run([&] {
            GcSetMsgQueue(MsgQueueCreate(16));
            GcAuthCmdRegister();
            GcConnInit(port);
            GcSrvInit();
            // Started in the same run as the set-up, so a request made afterwards finds a login
            // already under way and waits for its outcome.
            GcConnConnectLogin(0, GcAuthCmdGetCachedAddress());
        });
        m_up = true;
    }
    void StartAtPeer() {
        char16_t server[32];
        // Naming the server with its port bypasses the resolver and leads straight to the peer.
        StrPrintf(server, 32, u"127.0.0.1:%u", uint32_t(m_peer.Port()));
        env.Run([&] { GcTesting::StartLoginLink(server); });
        m_up = true;
    }
    void Shutdown() {
        // Tests may shut down early, once per case or to watch the peer's side; TearDown then has
        // nothing left to do.
        if (!m_up)
            return;
        m_up = false;
        env.Run([] {
            // Requests go first, while the link they may be waiting for still exists.
            GcDeleteRequests();
            GcTesting::StopLoginLink();
        });
    }

    // Waits for the login connect (made by a request's connect when generation is 1) and answers
    // its greeting; returns the server's session.
    Testing::MsgPeerSession* ConnectAndGreet(uint32_t generation, uint32_t helloValue) {
        // The result is ignored: when a login is already under way, the call starts nothing and
        // the session of that login is the one awaited.
        env.Run([&] { GcConnConnectLogin(generation, GcAuthCmdGetCachedAddress()); });
        Testing::MsgPeerSession* session = m_peer.WaitSession();
        // A function that returns a value cannot use ASSERT, so the failure is noted and nullptr
        // returned; callers assert on it.
        EXPECT_TRUE(session);
        if (!session)
            return nullptr;
        // The client's half of the handshake runs in the context, so the waits pump it.
        EXPECT_TRUE(env.PumpUntil([&] { return session->Keyed(); }));
        EXPECT_EQ(GC_LOGIN_HEADER_BYTES, session->Header().size());
        EXPECT_TRUE(env.PumpUntil([&] {
            for (const Testing::MsgPeerMessage& message : session->Messages())
                if (message.id == 1)
                    return true;
            return false;
        }));
        // The answer waits until the client's own message 1 has arrived. Its helloValue comes back
        // in the hello event, so 77 and 78 tell the first session's greeting from the second's.
        session->Send({1, 0x1234, helloValue});
        Posted hello;
        EXPECT_TRUE(env.WaitPosted(HELLO_EVENT, &hello));
        EXPECT_EQ(helloValue, GcTesting::Dword(hello.data, 0));
        return session;
    }
    // A status of 0 means the link is up and linkId has been set; anything else is the error that
    // ended it.
    uint32_t QueryLink(uint32_t* linkId) {
        uint32_t status = 0;
        env.Run([&] { status = GcAuthCmdQueryServerError(linkId); });
        return status;
    }

    GcTesting::GcTestEnv env;
    GcTesting::GcTestArchive m_archive;
    Testing::MsgPeer m_peer;
    bool m_up = false;
};

TEST_F(GcConnClientTest, RequestsWaitingForTheLinkEndWithTheLookupOrConnectFailure) {
    struct Case {
        const char* name;
        std::vector<uint32_t> answer;
        uint32_t error;
    };
    // The two ways a login can fail before there is a link: the lookup finds nothing, or it finds
    // addresses and none of them accepts. The waiting request must end with the matching error and
    // not stay open.
    const Case cases[] = {
        {"no address", {}, GC_ERR_NO_ADDRESS},
        {"every address refuses", {Ip(1), Ip(2)}, GC_ERR_NO_CONNECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_resolver.SetAnswer(c.answer);
        StartLookedUp(Testing::LoopbackFreePort());
        env.Run([] { GcAccountResendEmail(); });
        Posted result;
        ASSERT_TRUE(env.WaitPosted(RESEND_EMAIL_RESULT, &result));
        EXPECT_EQ(c.error, GcTesting::Dword(result.data, 0));
        // Each case starts from nothing, so the next StartLookedUp does a new lookup with its own
        // answer.
        Shutdown();
    }
}

TEST_F(GcConnClientTest, LinkComesUpThroughBytewiseDeliveryAndIsReplacedAfterAReset) {
    m_peer.SetSplit(1, 1);  // every byte from the server arrives as a read of its own
    StartAtPeer();
    Testing::MsgPeerSession* session = ConnectAndGreet(0, 77);
    ASSERT_TRUE(session);
    uint32_t firstLink = 0;
    EXPECT_EQ(0u, QueryLink(&firstLink));
    EXPECT_NE(0u, firstLink);

    session->Reset();
    // The client notices the reset only as its events are pumped, so the status is asked for until
    // it changes; the exact error is checked afterwards.
    ASSERT_TRUE(env.PumpUntil([&] {
        uint32_t linkId = 0;
        return QueryLink(&linkId) != 0;
    }));
    uint32_t linkId = 0;
    EXPECT_EQ(GC_ERR_NO_CONNECTION, QueryLink(&linkId));

    Testing::MsgPeerSession* second = ConnectAndGreet(1, 78);
    ASSERT_TRUE(second);
    EXPECT_EQ(0u, QueryLink(&linkId));
    // A new link gets a new id, so whoever kept the old one can tell that the link was replaced.
    EXPECT_NE(firstLink, linkId);

    // Shut-down with the link up: the server sees the end, and the wait returns.
    Shutdown();
    EXPECT_TRUE(second->WaitClosed());
}

}  // namespace
