/*
 * Checks how NetAddr values are parsed, formatted and compared, and how asynchronous name lookups
 * answer, fail and are cancelled. Most lookups run against a fake resolver, which the fixture
 * installs before a test and removes after it. Answers come in on another thread through
 * RecordLookup, which appends them to the fixture's log by way of a global pointer. A lookup test
 * therefore first waits until enough answers are there and only then reads the log.
 */
#include "Base/Os/Exe/Nt/Tests/IoTest.h"

#include "Base/Os/Exe/Nt/NtInt.h"
#include "Base/Os/IoPerf.h"
#include "Testing/LogCapture.h"

#include <arpa/inet.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace IoTest;

// The default port applies when the text names none. Address and port are compared only when ok is
// true.
struct FromStringCase {
    const char16_t* text;
    uint32_t defaultPort;
    bool ok;
    const char* address;
    uint32_t port;
};

class AddrFromStringTest : public ::testing::TestWithParam<FromStringCase> {};

TEST_P(AddrFromStringTest, ParsesDottedAddressesWithPorts) {
    const FromStringCase& c = GetParam();
    NetAddr addr;
    // Filled with a pattern so that a field the parser forgets to write shows up, the zero padding
    // above all.
    memset(&addr, 0xCC, sizeof(addr));
    EXPECT_EQ(c.ok, AddrFromString(&addr, c.text, c.defaultPort));
    if (!c.ok)
        return;
    EXPECT_EQ(NET_AF_INET, addr.family);
    EXPECT_EQ(inet_addr(c.address), addr.address);
    EXPECT_EQ(c.port, AddrGetPort(addr));
    for (uint8_t zero : addr.zero)
        EXPECT_EQ(0, zero);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddrFromStringTest,
                         ::testing::Values(FromStringCase{u" 192.168.0.1:443", 80, true, "192.168.0.1", 443},
                                           FromStringCase{u"\t10.1", 80, true, "10.1.0.0", 80},
                                           FromStringCase{u"0x7f.1", 80, true, "127.1.0.0", 80},
                                           FromStringCase{u"010.0.0.1:0x1F90", 80, true, "8.0.0.1", 8080},
                                           FromStringCase{u"1.2.3.4 trailing", 7, true, "1.2.3.4", 7},
                                           FromStringCase{u"0.0.0.0", 80, false, "", 0},
                                           FromStringCase{u"256.1.1.1", 80, false, "", 0},
                                           FromStringCase{u"1.2.3.4.5", 80, false, "", 0},
                                           FromStringCase{u"1.2.3.4", 0, false, "", 0},
                                           FromStringCase{u"1.2.3.4:65536", 80, false, "", 0},
                                           FromStringCase{u"1.2.x.4", 80, false, "", 0},
                                           FromStringCase{u"host.example", 80, false, "", 0},
                                           FromStringCase{u"", 80, false, "", 0}));

TEST(AddrTest, FormatsComparesAndCarriesPorts) {
    NetAddr a;
    ASSERT_TRUE(AddrFromString(&a, u"10.0.0.1", 6112));
    char16_t text[32];
    // The returned length leaves out the terminator: 8 characters of address, the colon and 4
    // digits make 13.
    EXPECT_EQ(13, AddrToString(a, text, 32, ADDR_FORMAT_HOST_PORT));
    EXPECT_EQ(std::u16string(u"10.0.0.1:6112"), text);
    EXPECT_EQ(8, AddrToString(a, text, 32, ADDR_FORMAT_HOST));
    EXPECT_EQ(std::u16string(u"10.0.0.1"), text);
    EXPECT_ASSERT(AddrToString(a, text, 32, 2), "format < arrsize(s_fmts)");

    // The layout handed to the system: family little endian, port and address big endian.
    uint8_t bytes[sizeof(NetAddr)];
    memcpy(bytes, &a, sizeof(a));
    // 6112 is 0x17E0, so the port bytes stand as 17 E0, while the family 2 has its low byte first.
    const uint8_t expected[8] = {2, 0, 0x17, 0xE0, 10, 0, 0, 1};
    EXPECT_EQ(0, memcmp(expected, bytes, 8));

    NetAddr b = a;
    EXPECT_EQ(0, AddrCompare(a, b));
    AddrSetPort(6113, &b);
    EXPECT_EQ(6113u, AddrGetPort(b));
    EXPECT_TRUE(AddrEqualHost(a, b));
    // On a little-endian machine the stored ports read 0xE017 and 0xE117, so the result is -256
    // and not the -1 that the port numbers suggest.
    EXPECT_EQ(int(a.port) - int(b.port), AddrCompare(a, b));  // as stored, in network order
    ASSERT_TRUE(AddrFromString(&b, u"9.0.0.2", 6112));
    // Stored words: 10.0.0.1 reads 0x0100000A, 9.0.0.2 reads 0x02000009 on this machine.
    EXPECT_EQ(-1, AddrCompare(a, b));
    EXPECT_EQ(1, AddrCompare(b, a));
    EXPECT_FALSE(AddrEqualHost(a, b));
}

// Lookups against a resolver the test controls.
struct Answer {
    uintptr_t param;
    std::u16string name;
    // Empty when the lookup failed or was cancelled.
    std::vector<NetAddr> addrs;
};

struct LookupLog {
    std::mutex lock;
    std::vector<Answer> answers;
    COsEvent answered{false, false};

    size_t Count() {
        // Answers are appended on another thread while the test polls this count.
        std::lock_guard<std::mutex> guard(lock);
        return answers.size();
    }
};
// The lookup procedure is a plain function and cannot carry the fixture along, so it finds the log
// here.
LookupLog* s_log;

void RecordLookup(uintptr_t param, const char16_t* name, uint32_t count, const NetAddr* addrs) {
    {
        std::lock_guard<std::mutex> guard(s_log->lock);
        // The addresses are copied into the log; a count of 0 gives an empty vector, which the
        // tests read as failure.
        s_log->answers.push_back({param, name, std::vector<NetAddr>(addrs, addrs + count)});
    }
    s_log->answered.Set();
}

// Returns 0 on success and 1 for a name it does not know, like the error codes of a real resolver.
uint32_t FakeResolver(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
    if (std::string(host) == "two.test") {
        // The higher address comes first on purpose: sorted answers would fail the test of the
        // order.
        addrs[0] = inet_addr("10.0.0.2");
        addrs[1] = inet_addr("10.0.0.1");
        *count = 2;
        return 0;
    }
    if (std::string(host) == "game.test" && maxAddrs) {
        addrs[0] = inet_addr("192.0.2.7");
        *count = 1;
        return 0;
    }
    return 1;
}

class AddrLookupTest : public IoFixture {
protected:
    void SetUp() override {
        s_log = &m_log;
        AddrLookupSetResolver(FakeResolver);
    }
    void TearDown() override {
        AddrLookupSetResolver(nullptr);
        IoFixture::TearDown();
    }
    // Waits for at least this many answers. A test that must rule out a surplus one checks the
    // exact count afterwards.
    void WaitAnswers(size_t count) {
        EXPECT_TRUE(WaitFor([&] { return m_log.Count() >= count; }));
    }

    LookupLog m_log;
};

TEST_F(AddrLookupTest, NamesCarryTheirPortAndAnswersKeepTheResolversOrder) {
    // The counter runs on across tests, so only its growth is compared.
    const int32_t started = IoPerfGet(IOPERF_LOOKUPS_STARTED);
    uint32_t ids[5];
    AddrLookupStart(&ids[0], RecordLookup, u"two.test:6112", 80, 1);
    AddrLookupStart(&ids[1], RecordLookup, u"game.test:0", 80, 2);
    // Cut to 16 bits, 70000 would become 4464; the expected port 80 shows that the number is
    // refused and not truncated.
    AddrLookupStart(&ids[2], RecordLookup, u"game.test:70000", 80, 3);
    AddrLookupStart(&ids[3], RecordLookup, u"game.test:65536", 6112, 4);
    AddrLookupStart(&ids[4], RecordLookup, u"nowhere.test", 80, 5);
    WaitAnswers(5);
    EXPECT_EQ(5, IoPerfGet(IOPERF_LOOKUPS_STARTED) - started);
    // Waited for and not read once, since the count may drop only after the last procedure has
    // returned.
    EXPECT_TRUE(WaitFor([] { return IoPerfGet(IOPERF_LOOKUPS_PENDING) == 0; }));
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(1u, ids[i] & 1);
    // Ids are odd and move by 2, so two lookups started in a row differ by exactly that.
    EXPECT_EQ(ids[0] + 2, ids[1]);
    // Five lookups share a single thread, which is also why their answers can be checked in
    // starting order.
    EXPECT_EQ(1u, Testing::CountSystemThreads("ExeLookup"));

    ASSERT_EQ(5u, m_log.answers.size());
    EXPECT_EQ(u"two.test", m_log.answers[0].name);
    ASSERT_EQ(2u, m_log.answers[0].addrs.size());
    EXPECT_EQ(inet_addr("10.0.0.2"), m_log.answers[0].addrs[0].address);
    EXPECT_EQ(inet_addr("10.0.0.1"), m_log.answers[0].addrs[1].address);
    EXPECT_EQ(NET_AF_INET, m_log.answers[0].addrs[1].family);
    EXPECT_EQ(6112u, AddrGetPort(m_log.answers[0].addrs[1]));
    const uint32_t ports[] = {80, 80, 6112};  // 0 and ports past 65535 keep the default
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(u"game.test", m_log.answers[i].name);
        ASSERT_EQ(1u, m_log.answers[i].addrs.size());
        EXPECT_EQ(ports[i - 1], AddrGetPort(m_log.answers[i].addrs[0]));
    }
    EXPECT_EQ(5u, m_log.answers[4].param);
    EXPECT_TRUE(m_log.answers[4].addrs.empty());
}

TEST_F(AddrLookupTest, CancellingAfterTheAnswerIsQueuedStillEndsTheLookupOnce) {
    // The first lookup's procedure cancels the second, whose answer is queued behind it by then.
    static uint32_t s_second;
    // Static, so the lambdas can use it without a capture; only captureless ones convert to the
    // plain function pointers needed here.
    static COsEvent s_release(false, false);
    AddrLookupSetResolver(
        [](const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) -> uint32_t {
            // Holding the first lookup back makes sure s_second has been written before the first
            // one's procedure passes it to the cancel.
            if (std::string(host) == "first.test")
                s_release.Wait(WAIT_MS);  // until the second lookup has been started
            return FakeResolver("game.test", addrs, maxAddrs, count);
        });
    uint32_t first;
    AddrLookupStart(
        &first,
        [](uintptr_t param, const char16_t* name, uint32_t count, const NetAddr* addrs) {
            AddrLookupCancel(RecordLookup, s_second);
            RecordLookup(param, name, count, addrs);
        },
        u"first.test", 80, 1);
    AddrLookupStart(&s_second, RecordLookup, u"second.test", 80, 2);
    s_release.Set();
    WaitAnswers(2);
    // Leaves time for a surplus answer to turn up; the count must still be 2 afterwards.
    ExeSleep(20);
    ASSERT_EQ(2u, m_log.Count());
    EXPECT_EQ(1u, m_log.answers[0].addrs.size());
    EXPECT_EQ(2u, m_log.answers[1].param);
    // The resolver did find an address for the second name, so an empty answer can only come from
    // the cancel.
    EXPECT_TRUE(m_log.answers[1].addrs.empty());
}

TEST_F(AddrLookupTest, CancelByIdAndByProcedureEndsOutstandingLookupsAsFailed) {
    // One Set has to let three waits through, so the event must stay set. Being static, it is
    // reset first in case the test runs again in the same process.
    static COsEvent s_release(true, false);
    s_release.Reset();
    AddrLookupSetResolver([](const char*, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) -> uint32_t {
        s_release.Wait(WAIT_MS);
        return FakeResolver("game.test", addrs, maxAddrs, count);
    });
    uint32_t ids[3];
    AddrLookupStart(&ids[0], RecordLookup, u"a.test", 80, 1);
    AddrLookupStart(&ids[1], RecordLookup, u"b.test", 80, 2);
    AddrLookupStart(&ids[2], RecordLookup, u"c.test", 80, 3);
    AddrLookupCancel(RecordLookup, ids[1]);
    // An id of 0 cancels everything outstanding for the procedure. The second lookup is hit by
    // both cancels and must still answer only once, which the count of 3 confirms.
    AddrLookupCancel(RecordLookup, 0);
    s_release.Set();
    WaitAnswers(3);
    // Shuts the lookups down before counting, so that no late answer can slip in behind the check.
    AddrLookupDestroy(OS_WAIT_INFINITE);
    ASSERT_EQ(3u, m_log.Count());
    for (const Answer& answer : m_log.answers)
        EXPECT_TRUE(answer.addrs.empty());
    EXPECT_EQ(0, IoPerfGet(IOPERF_LOOKUPS_PENDING));
}

TEST_F(AddrLookupTest, TheSystemResolverAnswersNumericNames) {
    // Null selects the system's resolver again. A numeric address needs no name server, so the
    // test works without a network.
    AddrLookupSetResolver(nullptr);
    uint32_t id;
    AddrLookupStart(&id, RecordLookup, u"127.0.0.1:6112", 80, 9);
    WaitAnswers(1);
    ASSERT_EQ(1u, m_log.answers.size());
    ASSERT_EQ(1u, m_log.answers[0].addrs.size());
    EXPECT_EQ(inet_addr("127.0.0.1"), m_log.answers[0].addrs[0].address);
    EXPECT_EQ(6112u, AddrGetPort(m_log.answers[0].addrs[0]));
}

TEST_F(AddrLookupTest, EnvironmentNamesComeBeforeTheSystemsAndBadPairsAreIgnored) {
    Testing::LogCapture log;
    // Entries are separated by commas or semicolons and blanks around them are dropped. Two are
    // well formed; the other four lack the equals sign, the port, a valid address or the name.
    Testing::EnvScope env("VH_RESOLVE",
                          "file.example=127.0.0.5:7001, broken, noport=127.0.0.6 ,bad=300.1.1.1:5,"
                          "=127.0.0.1:5;auth.example=127.0.0.7:7002");
    // Null makes the overrides come from the environment variable set above.
    NtResolveSetOverrides(nullptr);
    AddrLookupSetResolver(nullptr);
    uint32_t id;
    AddrLookupStart(&id, RecordLookup, u"file.example", 6112, 1);
    // The first answer is awaited before the second lookup starts, so their places in the log are
    // certain.
    WaitAnswers(1);
    AddrLookupStart(&id, RecordLookup, u"auth.example:80", 6112, 2);
    WaitAnswers(2);
    ASSERT_EQ(2u, m_log.answers.size());
    ASSERT_EQ(1u, m_log.answers[0].addrs.size());
    EXPECT_EQ(inet_addr("127.0.0.5"), m_log.answers[0].addrs[0].address);
    EXPECT_EQ(7001u, AddrGetPort(m_log.answers[0].addrs[0]));
    ASSERT_EQ(1u, m_log.answers[1].addrs.size());
    EXPECT_EQ(inet_addr("127.0.0.7"), m_log.answers[1].addrs[0].address);
    // The port of the override wins over both the 80 in the name and the default 6112.
    EXPECT_EQ(7002u, AddrGetPort(m_log.answers[1].addrs[0]));
    for (const char* bad : {"'broken'", "'noport=127.0.0.6'", "'bad=300.1.1.1:5'", "'=127.0.0.1:5'"})
        EXPECT_TRUE(log.Contains(std::string("VH_RESOLVE: ignoring malformed entry ") + bad)) << bad;
    EXPECT_TRUE(log.Contains("VH_RESOLVE: 2 server names resolve to local addresses"));

    // A resolver a caller installed wins over the environment.
    AddrLookupSetResolver(FakeResolver);
    AddrLookupStart(&id, RecordLookup, u"file.example", 6112, 3);
    WaitAnswers(3);
    // FakeResolver does not know file.example, so an empty answer proves that the environment's
    // entry was not used.
    EXPECT_TRUE(m_log.answers[2].addrs.empty());
    // Clears the overrides, which would otherwise outlive this test and change later lookups.
    NtResolveSetOverrides("");
}

}  // namespace
