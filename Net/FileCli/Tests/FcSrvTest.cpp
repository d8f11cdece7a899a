#include "Net/FileCli/FcSrv.h"

#include "Base/Compress/Compress.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Url.h"
#include "Net/FileCli/FcDepend.h"
#include "Net/FileCli/FileCli.h"
#include "Testing/FakeClock.h"
#include "Testing/FilePeer.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Name resolution: host-name index -> loopback addresses ----

std::mutex s_namesLock;
std::map<std::string, std::vector<uint32_t>> s_names;

std::string HostName(uint32_t index) {
    char16_t name[128];
    DnsNameBuild(DNS_BASE_SERVER, u"File", index + 1, int32_t(AppGetProgramId()), 128, name, 0);
    return Testing::Utf8(name);
}

std::map<std::string, uint32_t> s_lookups;

uint32_t Lookups(const std::string& host) {
    std::lock_guard<std::mutex> guard(s_namesLock);
    return s_lookups[host];
}

uint32_t Resolve(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
    std::lock_guard<std::mutex> guard(s_namesLock);
    ++s_lookups[host];
    const auto found = s_names.find(host);
    *count = 0;
    if (found == s_names.end())
        return 1;
    for (uint32_t addr : found->second) {
        if (*count < maxAddrs)
            addrs[(*count)++] = addr;
    }
    return 0;
}

// ---- Fixed ports moved onto the test's listeners ----

std::atomic<uint16_t> s_target6112{0};
std::atomic<uint16_t> s_target80{0};

void RemapPorts(sockaddr* addr, uint32_t bytes) {
    if (bytes < sizeof(sockaddr_in) || addr->sa_family != AF_INET)
        return;
    auto* in = reinterpret_cast<sockaddr_in*>(addr);
    if (ntohs(in->sin_port) == 6112 && s_target6112)
        in->sin_port = htons(s_target6112);
    else if (ntohs(in->sin_port) == 80 && s_target80)
        in->sin_port = htons(s_target80);
}

// ---- A request layer that records what reaches it ----

class RecordingLayer : public IFcRequestLayer {
public:
    void ServerReady(uint32_t programFileId, uint32_t dependFileId) override {
        Record("ready " + std::to_string(programFileId) + " " + std::to_string(dependFileId));
    }
    void ServerLost() override { Record("lost"); }
    bool FileReceived(const FcFileDone& file) override {
        std::string output(file.outputBytes, '\0');
        const std::string* old = nullptr;
        bool wanted;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            wanted = m_wanted.erase(file.fileId) != 0;
            const auto found = m_old.find(file.fileId);
            old = found == m_old.end() ? nullptr : &found->second;
        }
        bool good = CmpDecompress(output.data(), file.outputBytes, file.data, file.compressedBytes,
                                  old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0);
        uint8_t id[4];
        memcpy(id, &file.fileId, 4);
        good = good && Crc32(Crc32(0, output.data(), output.size()), id, 4) == file.checksum;
        MemFree(file.data);
        if (!wanted)
            return false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_files[file.fileId] = output;
            if (m_wanted.empty())
                FcSrvSetWorkOutstanding(false);
        }
        Record("file " + std::to_string(file.fileId) + (good ? " good" : " bad"));
        return true;
    }
    void CancelConfirmed(uint32_t fileId) override { Record("cancel " + std::to_string(fileId)); }

    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
        m_wanted.clear();
        m_old.clear();
        m_files.clear();
    }
    void Want(uint32_t fileId, const std::string* old = nullptr) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_wanted.insert(fileId);
        if (old)
            m_old[fileId] = *old;
    }
    std::string File(uint32_t fileId) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_files[fileId];
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    bool WaitEvent(const std::string& event, uint32_t ms = 5000) {
        for (uint32_t waited = 0;; waited += 2) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                for (const std::string& e : m_events) {
                    if (e == event)
                        return true;
                }
            }
            if (waited >= ms)
                return false;
            ExeSleep(2);
        }
    }

private:
    void Record(const std::string& event) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
    }
    std::mutex m_lock;
    std::vector<std::string> m_events;
    std::set<uint32_t> m_wanted;
    std::map<uint32_t, std::string> m_old;
    std::map<uint32_t, std::string> m_files;
};

std::string RandomBytes(uint32_t seed, size_t bytes) {
    CRandom random(seed);
    std::string s(bytes, '\0');
    for (char& c : s)
        c = char(random.Unsigned());
    return s;
}

std::string TextBytes(size_t bytes) {
    std::string s;
    while (s.size() < bytes)
        s += "the quick brown fox jumps over the lazy dog " + std::to_string(s.size());
    s.resize(bytes);
    return s;
}

constexpr uint32_t DEPEND_ID = 0x1001;
constexpr uint32_t PROGRAM_ID = 0x1006;
const std::string READY = "ready " + std::to_string(PROGRAM_ID) + " " + std::to_string(DEPEND_ID);

class FcSrvTest : public ::testing::Test {
protected:
    void SetUp() override {
        ExeIoInitialize();
        AddrLookupSetResolver(Resolve);
        OsSysSetConnectHook(RemapPorts);
        m_profile = Testing::Wide(m_dir.File("port.ini"));
        FcSrvSetProfilePath(m_profile.c_str());
        FcSrvSetManualTimer(true);
        FcSrvSetRequestLayer(&m_layer);
        m_store.Add({0x2001, 0x101, TextBytes(40000), {}});
        m_store.Add({0x2002, 0x102, RandomBytes(7, 5000), {0x101}});
        m_store.Add({0x2003, 0x103, TextBytes(3000) + "changed", {}});
        m_store.AddOld(0x80002003, TextBytes(3000));
    }
    void TearDown() override {
        FcSrvStop();
        EXPECT_EQ(FILECLI_STATE_CONNECT_FAILURE, FcSrvGetState());
        FcSrvSetRequestLayer(nullptr);
        FcSrvSetProfilePath(nullptr);
        FcSrvSetManualTimer(false);
        OsSysSetConnectHook(nullptr);
        AddrLookupSetResolver(nullptr);
        {
            std::lock_guard<std::mutex> guard(s_namesLock);
            s_names.clear();
            s_lookups.clear();
        }
        s_target6112 = 0;
        s_target80 = 0;
        m_peers.clear();
        FcDepClear();
        ExeIoDestroy();  // fails on any socket, timer or lookup left behind
    }

    // Between the rounds of a table: the client stopped, its servers and records gone.
    void StopAndForget() {
        FcSrvStop();
        m_peers.clear();
        m_layer.Clear();
    }
    // A server on 127.0.0.address; every server shares the first one's port.
    Testing::FilePeer* AddPeer(uint8_t address) {
        m_peers.push_back(std::make_unique<Testing::FilePeer>(&m_store, address));
        EXPECT_NE(0, m_peers.back()->Port());
        return m_peers.back().get();
    }
    // Servers on 127.0.0.N for each N, all on one port (the client has one port for all). Another
    // process may hold that port on one of the addresses: then all of them try another.
    std::vector<Testing::FilePeer*> AddPeers(const std::vector<uint8_t>& addresses) {
        const size_t first = m_peers.size();
        for (int attempt = 0; attempt < 20; ++attempt) {
            m_peers.resize(first);
            uint16_t port = 0;
            std::vector<Testing::FilePeer*> peers;
            for (uint8_t address : addresses) {
                m_peers.push_back(std::make_unique<Testing::FilePeer>(&m_store, address, port));
                if (!m_peers.back()->Port())
                    break;
                port = m_peers.back()->Port();
                peers.push_back(m_peers.back().get());
            }
            if (peers.size() == addresses.size())
                return peers;
        }
        ADD_FAILURE() << "no port free on every address";
        return {};
    }
    void Name(uint32_t index, std::vector<uint8_t> addresses) {
        std::lock_guard<std::mutex> guard(s_namesLock);
        std::vector<uint32_t>& list = s_names[HostName(index)];
        for (uint8_t a : addresses)
            list.push_back(htonl(0x7F000000u | a));
    }
    void SavePort(uint32_t port) {
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"File", u"ClientPort", port, 0);
        ASSERT_TRUE(ProfileSave(profile, m_profile.c_str()));
        ProfileClose(profile);
    }
    uint32_t SavedPort() {
        HProfile profile = ProfileCreate();
        ProfileAddFile(profile, m_profile.c_str());
        const uint32_t port = ProfileGetUnsigned(profile, u"File", u"ClientPort", 0, 0);
        ProfileClose(profile);
        return port;
    }
    // Starts with one greeting server as the current one.
    Testing::FilePeer* StartWithOneServer() {
        Testing::FilePeer* peer = AddPeer(2);
        Name(0, {2});
        SavePort(peer->Port());
        FcSrvStart(0, EXE_TIMER_NO_CONTEXT);
        EXPECT_TRUE(m_layer.WaitEvent(READY));
        EXPECT_EQ(FILECLI_STATE_CONNECTED, FcSrvGetState());
        return peer;
    }
    bool Request(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
        uint32_t raw[16][2];
        for (size_t i = 0; i < pairs.size(); ++i) {
            raw[i][0] = pairs[i].first;
            raw[i][1] = pairs[i].second;
            m_layer.Want(pairs[i].first, pairs[i].second ? m_store.Find(pairs[i].second) : nullptr);
        }
        FcSrvSetWorkOutstanding(true);
        return FcSrvSendRequest(raw, uint32_t(pairs.size()));
    }

    Testing::TempDir m_dir;
    std::u16string m_profile;
    RecordingLayer m_layer;
    Testing::FilePeerStore m_store{DEPEND_ID, PROGRAM_ID};
    std::vector<std::unique_ptr<Testing::FilePeer>> m_peers;
};

TEST_F(FcSrvTest, FetchesFilesFromTheCurrentServer) {
    Testing::FilePeer* peer = StartWithOneServer();
    EXPECT_EQ(peer->Port(), FileCliGetPort());
    ASSERT_TRUE(peer->WaitConnectData());
    const std::vector<std::string> log = peer->ClientLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::string("\x01\0\0\0\0\xF1\0\x10\0\x01\0\0\0\0\0\0\0\0\0\0\0", 21), log[0]);

    ASSERT_TRUE(Request({{DEPEND_ID, 0}, {0x2001, 0}, {0x2002, 0}, {0x2003, 0x80002003}}));
    for (uint32_t id : {DEPEND_ID, 0x2001u, 0x2002u, 0x2003u})
        EXPECT_TRUE(m_layer.WaitEvent("file " + std::to_string(id) + " good")) << id;
    EXPECT_EQ(*m_store.Find(0x2001), m_layer.File(0x2001));
    EXPECT_EQ(*m_store.Find(0x2003), m_layer.File(0x2003));
    // The table the server wrote is one the client loads.
    const std::string table = m_layer.File(DEPEND_ID);
    EXPECT_EQ(FC_DEP_OK, FcDepLoad(uint32_t(table.size()), table.data()));
    EXPECT_EQ(3u, FcDepCount());
    // The last file, with no work left, is acknowledged at once.
    EXPECT_TRUE(peer->WaitClientMessage(FC_CLI_ACK));

    FcSrvProgress progress;
    FcSrvGetProgress(&progress);
    EXPECT_EQ(0u, progress.bytes);
    uint32_t total = uint32_t(Testing::FilePeerEncode(DEPEND_ID, m_store.DependTable(), nullptr).data.size());
    for (uint32_t id : {0x2001u, 0x2002u})
        total += uint32_t(Testing::FilePeerEncode(id, *m_store.Find(id), nullptr).data.size());
    total += uint32_t(
        Testing::FilePeerEncode(0x2003, *m_store.Find(0x2003), m_store.Find(0x80002003)).data.size());
    EXPECT_EQ(total, progress.total);

    FcSrvSendCancel();
    EXPECT_TRUE(m_layer.WaitEvent("cancel " + std::to_string(0x2003)));

    // The low-bandwidth window is announced to the current server, and the normal one again.
    FcSrvSetLowBandwidth(true);
    EXPECT_TRUE(peer->WaitClientMessage(FC_CLI_OPTION, 1));
    FcSrvSetLowBandwidth(false);
    EXPECT_TRUE(peer->WaitClientMessage(FC_CLI_OPTION, 2));
    const std::vector<std::string> after = peer->ClientLog();
    std::vector<std::string> options;
    for (const std::string& message : after) {
        if (message.size() == 12 && uint8_t(message[1]) == FC_CLI_OPTION)
            options.push_back(message.substr(4));
    }
    EXPECT_EQ((std::vector<std::string>{std::string("\x04\0\0\0\0\x02\0\0", 8),
                                        std::string("\x04\0\0\0\0\x40\0\0", 8)}),
              options);
}

// The server side's own 300 ms timer looks names up again and connects; stop deletes it.
TEST_F(FcSrvTest, TimerLooksUpAgainAndConnects) {
    Testing::FakeClock clock;
    FcSrvSetManualTimer(false);
    Testing::FilePeer* peer = AddPeer(2);
    SavePort(peer->Port());
    FcSrvStart(0, EXE_TIMER_NO_CONTEXT);
    for (int wait = 0; wait < 2500 && FcSrvGetState() != FILECLI_STATE_CONNECT_FAILURE; ++wait)
        ExeSleep(2);
    EXPECT_EQ(FILECLI_STATE_CONNECT_FAILURE, FcSrvGetState());  // no name resolves
    Name(0, {2});
    clock.Advance(FC_LOOKUP_RETRY_MS);
    EXPECT_TRUE(m_layer.WaitEvent(READY));
    FcSrvStop();  // the tear-down's check finds no timer left
}

TEST_F(FcSrvTest, ProtocolErrorsDropTheServer) {
    struct Case {
        Testing::FilePeerFault fault;
        bool request;
    };
    const Case cases[] = {
        {Testing::FILEPEER_WRONG_SEQUENCE, true},    {Testing::FILEPEER_BAD_LENGTH, true},
        {Testing::FILEPEER_UNKNOWN_TYPE, false},     {Testing::FILEPEER_OVERSIZE, true},
        {Testing::FILEPEER_UNREQUESTED_FILE, false}, {Testing::FILEPEER_RESET_MID_FILE, true},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        Testing::FilePeer* peer = StartWithOneServer();
        peer->SetFault(c.fault);
        if (c.request)
            Request({{0x2001, 0}});
        EXPECT_TRUE(m_layer.WaitEvent("lost")) << c.fault;
        EXPECT_TRUE(peer->WaitClosed()) << c.fault;
        EXPECT_NE(FILECLI_STATE_CONNECTED, FcSrvGetState());
        StopAndForget();
    }
}

TEST_F(FcSrvTest, DamagedFilesReachTheRequestLayer) {
    for (Testing::FilePeerFault fault : {Testing::FILEPEER_BAD_CRC, Testing::FILEPEER_CORRUPT_DATA}) {
        Testing::LogCapture log;
        Testing::FilePeer* peer = StartWithOneServer();
        peer->SetFault(fault);
        Request({{0x2001, 0}});
        EXPECT_TRUE(m_layer.WaitEvent("file " + std::to_string(0x2001) + " bad")) << fault;
        EXPECT_EQ(FILECLI_STATE_CONNECTED, FcSrvGetState());
        StopAndForget();
    }
}

TEST_F(FcSrvTest, SplitAndCoalescedOutputAreTheSameFiles) {
    Testing::FilePeer* peer = AddPeer(2);
    peer->SetSplit(3);
    Name(0, {2});
    SavePort(peer->Port());
    FcSrvStart(0, EXE_TIMER_NO_CONTEXT);
    ASSERT_TRUE(m_layer.WaitEvent(READY));
    ASSERT_TRUE(Request({{0x2003, 0}}));
    EXPECT_TRUE(m_layer.WaitEvent("file " + std::to_string(0x2003) + " good"));
    peer->SetSplit(0);
    peer->SetCoalesce(true);
    ASSERT_TRUE(Request({{0x2001, 0}, {0x2002, 0}}));
    EXPECT_TRUE(peer->WaitClientMessage(FC_CLI_REQUEST, 2));
    ExeSleep(20);
    peer->Flush();
    EXPECT_TRUE(m_layer.WaitEvent("file " + std::to_string(0x2001) + " good"));
    // Output flows again as it is made.
    peer->SetCoalesce(false);
    peer->Flush();
    EXPECT_TRUE(m_layer.WaitEvent("file " + std::to_string(0x2002) + " good"));
}

// Twelve names in three data centres: with every server silent, each centre gets two connections.
TEST_F(FcSrvTest, DataCentresOfTheNamesAndTheirConnectionLimits) {
    Testing::FakeClock clock;
    const uint8_t centreOf[12] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
    std::vector<uint8_t> addresses;
    for (uint8_t i = 0; i < 12; ++i) {
        addresses.push_back(uint8_t(10 + i));
        Name(i, {uint8_t(10 + i)});
    }
    const std::vector<Testing::FilePeer*> peers = AddPeers(addresses);
    ASSERT_EQ(12u, peers.size());
    for (Testing::FilePeer* peer : peers)
        peer->SetAutoHello(false);
    Name(3, {10});  // a second name for an address makes no second record
    SavePort(peers[0]->Port());
    auto perCentre = [&] {
        std::vector<uint32_t> counts(3);
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_LE(peers[i]->Connections(), 1u) << i;
            counts[centreOf[i]] += peers[i]->Connections();
        }
        return counts;
    };
    // Waits for total connections (the connects run on the I/O threads, which a loaded machine may
    // hold back for seconds: only a hang reaches the bound), then a moment in which no more may
    // arrive. With arrives false, total is what must not be reached within ms. With passes, the
    // timer's pass runs at each look, as its period would run it while the clock stands.
    auto settle = [&](uint32_t total, uint32_t ms = 300000, bool arrives = true, bool passes = false) {
        // The clock is the test's own: the bound counts real sleeps.
        for (uint32_t wait = 0; wait < ms / 2; ++wait) {
            const std::vector<uint32_t> counts = perCentre();
            if (counts[0] + counts[1] + counts[2] >= total)
                break;
            if (passes)
                FcSrvRunTimer();
            ExeSleep(2);
        }
        if (arrives)
            ExeSleep(20);  // and no more arrive
        return perCentre();
    };
    using Counts = std::vector<uint32_t>;
    FcSrvStart(0, EXE_TIMER_NO_CONTEXT);
    // One connect per centre as its names resolve; none more within 5000 ms of the last.
    EXPECT_EQ((Counts{1, 1, 1}), settle(3));
    clock.Advance(FC_CENTRE_RETRY_MS - 1);
    FcSrvRunTimer();
    EXPECT_EQ((Counts{1, 1, 1}), settle(3));
    clock.Advance(1);
    // At most five connects are under way at once: the sixth is made by a pass after the first
    // ones have completed on the I/O threads, which a loaded machine may hold back past the first
    // pass.
    FcSrvRunTimer();
    EXPECT_EQ((Counts{2, 2, 2}), settle(6, 300000, true, true));
    // Two active connections per centre at most.
    for (int pass = 0; pass < 4; ++pass) {
        clock.Advance(FC_SERVER_RETRY_MS + 1);
        FcSrvRunTimer();
    }
    EXPECT_EQ((Counts{2, 2, 2}), settle(7, 200, false));
    EXPECT_EQ(FILECLI_STATE_CONNECTING, FcSrvGetState());
}

// Latency runs from the connect attempt to the hello: 150 ms is taken at once; 250 ms waits while
// another data centre's server is still being tried, and is taken once that centre has settled.
TEST_F(FcSrvTest, HelloLatencyDecidesWhenTheServerIsTaken) {
    for (uint32_t latency : {150u, 250u}) {
        Testing::FakeClock clock;
        const std::vector<Testing::FilePeer*> peers = AddPeers({2, 3});
        ASSERT_EQ(2u, peers.size());
        Testing::FilePeer* fast = peers[0];
        Testing::FilePeer* other = peers[1];
        fast->SetAutoHello(false);
        other->SetAutoHello(false);
        Name(0, {2});  // data centre 0
        Name(1, {3});  // data centre 1
        SavePort(fast->Port());
        FcSrvStart(0, EXE_TIMER_NO_CONTEXT);
        ASSERT_TRUE(fast->WaitConnections(1));
        ASSERT_TRUE(other->WaitConnections(1));
        clock.Advance(latency);
        fast->ReleaseHello();
        if (latency < 200) {
            EXPECT_TRUE(m_layer.WaitEvent(READY));
        } else {
            EXPECT_FALSE(m_layer.WaitEvent(READY, 100));
            clock.Advance(3001 - latency);
            FcSrvRunTimer();
            EXPECT_TRUE(m_layer.WaitEvent(READY));
        }
        // The other connection closes once a server is current: at the choice, or at its own
        // greeting when its connect completed after the choice.
        other->ReleaseHello();
        EXPECT_TRUE(other->WaitClosed()) << latency;
        StopAndForget();
    }
}

// A name that resolved is never looked up again; the others are, at most every 30 s.
TEST_F(FcSrvTest, UnresolvedNamesAreLookedUpAgainEvery30Seconds) {
    Testing::FakeClock clock;
    Testing::FilePeer* peer = AddPeer(2);
    peer->SetAutoHello(false);
    Name(0, {2});
    SavePort(peer->Port());
    FcSrvStart(0, EXE_TIMER_NO_CONTEXT);
    auto allLookedUp = [](uint32_t times) {
        for (int wait = 0; wait < 2500; ++wait) {
            uint32_t done = 0;
            for (uint32_t i = 1; i < FC_HOST_NAMES; ++i)
                done += Lookups(HostName(i)) == times;
            if (done == FC_HOST_NAMES - 1 && FcSrvGetState() != FILECLI_STATE_LOOKUP)
                return true;
            ExeSleep(2);
        }
        return false;
    };
    ASSERT_TRUE(allLookedUp(1));
    clock.Advance(FC_LOOKUP_RETRY_MS - 1);
    FcSrvRunTimer();
    clock.Advance(1);
    FcSrvRunTimer();
    EXPECT_TRUE(allLookedUp(2));
    ExeSleep(20);
    EXPECT_TRUE(allLookedUp(2));  // and no more than that
    EXPECT_EQ(1u, Lookups(HostName(0)));
}

// A server that closes before its hello is tried next on the other port; the port it answers on
// is kept in the profile in the data archive's file 1, 17 timer ticks after it became current.
TEST_F(FcSrvTest, ClosedBeforeHelloSwitchesPortAndSavesIt) {
    char16_t archivePath[MAX_PATH];
    ASSERT_TRUE(OsPathFromNative(m_dir.File("client.dat").c_str(), archivePath, MAX_PATH));
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    ArchiveSetDefault(archive);
    char16_t member[3];
    MakeArchiveFilePath(1, member);
    m_profile = member;
    FcSrvSetProfilePath(nullptr);

    Testing::FakeClock clock;
    Testing::FilePeer* refusing = AddPeer(2);
    refusing->SetRefuse(true);
    Testing::FilePeer* serving = AddPeer(2);
    s_target6112 = refusing->Port();
    s_target80 = serving->Port();
    Name(0, {2});
    FcSrvStart(0, EXE_TIMER_NO_CONTEXT);  // no profile: port 6112
    EXPECT_EQ(6112u, FileCliGetPort());
    // Each pass lets the last attempt age; the timer stops once the other port has answered.
    for (int i = 0; i < 50 && !serving->Connections(); ++i) {
        clock.Advance(FC_SERVER_RETRY_MS + 1);
        FcSrvRunTimer();
        serving->WaitConnections(1, 20);
    }
    ASSERT_TRUE(m_layer.WaitEvent(READY));
    EXPECT_EQ(80u, FileCliGetPort());
    for (uint32_t tick = 1; tick < FC_PORT_SAVE_TICKS; ++tick)
        FcSrvRunTimer();
    EXPECT_EQ(0u, SavedPort());
    FcSrvRunTimer();
    EXPECT_EQ(80u, SavedPort());
    StopAndForget();
    HandleClose(archive);
}

// A server on a port of the profile's choosing, neither 6112 nor 80, that closes before its hello:
// the next attempt goes to port 80, never to 6112.
TEST_F(FcSrvTest, ClosedOnAnotherPortTriesPort80Next) {
    Testing::FakeClock clock;
    Testing::FilePeer* refusing = AddPeer(2);
    refusing->SetRefuse(true);
    Testing::FilePeer* on6112 = AddPeer(2);
    Testing::FilePeer* on80 = AddPeer(2);
    ASSERT_NE(6112u, refusing->Port());
    ASSERT_NE(80u, refusing->Port());
    s_target6112 = on6112->Port();
    s_target80 = on80->Port();
    SavePort(refusing->Port());
    Name(0, {2});
    FcSrvStart(0, EXE_TIMER_NO_CONTEXT);
    EXPECT_EQ(uint32_t(refusing->Port()), FileCliGetPort());
    for (int i = 0; i < 50 && !on80->Connections() && !on6112->Connections(); ++i) {
        clock.Advance(FC_SERVER_RETRY_MS + 1);
        FcSrvRunTimer();
        on80->WaitConnections(1, 20);
    }
    ASSERT_TRUE(m_layer.WaitEvent(READY));
    EXPECT_EQ(80u, FileCliGetPort());
    EXPECT_EQ(0u, uint32_t(on6112->Connections()));
    StopAndForget();
}

// A server that falls silent: the keep-alive goes out, and with work outstanding the connection
// ends once nothing has arrived for the work time-out.
TEST_F(FcSrvTest, KeepAliveAndReceiveTimeOut) {
    Testing::FakeClock clock;
    Testing::FilePeer* peer = StartWithOneServer();
    peer->SetFault(Testing::FILEPEER_SILENCE);
    clock.Advance(FC_KEEPALIVE_MS);
    FcSrvRunTimer();
    EXPECT_TRUE(peer->WaitClientMessage(FC_CLI_KEEPALIVE));
    FcSrvSetWorkOutstanding(true);
    clock.Advance(FC_TIMEOUT_WORK_MS - 1);
    FcSrvRunTimer();
    EXPECT_EQ(FILECLI_STATE_CONNECTED, FcSrvGetState());
    Testing::LogCapture log;
    clock.Advance(1);
    FcSrvRunTimer();
    EXPECT_TRUE(m_layer.WaitEvent("lost"));
    EXPECT_TRUE(peer->WaitClosed());
}

// The local server answers a keep-alive with a message of type 9 (taken as a receipt, without
// effect), so that a client idle for longer than its idle time-out keeps its server.
TEST(FilePeerCoreTest, AKeepAliveIsAnsweredWithASignOfLife) {
    Testing::FilePeerStore store{DEPEND_ID, PROGRAM_ID};
    Testing::FilePeerCore core(&store);
    ASSERT_TRUE(core.Input("\x01\0\0\0\0\xF1\0\x10\0\x01\0\0\0\0\0\0\0\0\0\0\0", 21));
    core.TakeOutput();
    const uint8_t keepAlive[4] = {0xF1, FC_CLI_KEEPALIVE, 4, 0};
    ASSERT_TRUE(core.Input(keepAlive, 4));
    EXPECT_EQ(std::string("\xF1\x09\x04\0", 4), core.TakeOutput());
}

TEST(FcChooseServerTest, Cases) {
    using S = FcChoiceServer;
    struct Case {
        const char* name;
        std::vector<S> servers;
        int32_t current;
        int32_t chosen;
    };
    const std::vector<Case> cases = {
        {"150 ms at once", {{0, true, 150, 150}, {1, false, 0, 150}}, -1, 0},
        {"250 ms waits for an unsettled centre", {{0, true, 250, 250}, {1, false, 0, 250}}, -1, -1},
        {"250 ms once the other centre has tried a while", {{0, true, 250, 250}, {1, false, 0, 3001}}, -1, 0},
        {"a try 10000 ms ago does not settle", {{0, true, 250, 250}, {1, false, 0, 10000}}, -1, -1},
        {"two servers need two tries",
         {{0, true, 250, 250}, {1, false, 0, 5000}, {1, false, 0, 100}},
         -1,
         -1},
        {"two tries settle", {{0, true, 250, 250}, {1, false, 0, 5000}, {1, false, 0, 9999}}, -1, 0},
        {"a ready server settles its centre", {{0, true, 250, 250}, {2, true, 300, 300}}, -1, 0},
        {"empty centres are settled", {{0, true, 900, 900}}, -1, 0},
        {"no ready server", {{0, false, 0, 50}}, -1, -1},
        {"lowest latency wins", {{0, true, 120, 1}, {1, true, 80, 1}, {2, true, 90, 1}}, -1, 1},
        {"ties go to the lower centre", {{1, true, 80, 1}, {0, true, 80, 1}}, -1, 1},
        {"ties in a centre go to the earlier", {{0, true, 80, 1}, {0, true, 80, 1}}, -1, 0},
        {"current 100 stays against 60", {{0, true, 100, 1}, {1, true, 60, 1}}, 0, -1},
        {"current 100 yields to 40", {{0, true, 100, 1}, {1, true, 40, 1}}, 0, 1},
        {"the current server is the best", {{0, true, 40, 1}, {1, true, 60, 1}}, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chosen, FcChooseServer(c.servers.data(), uint32_t(c.servers.size()), c.current))
            << c.name;
}

// Servers started one after another share their encoded files through a folder. What they send
// must be exactly what a fresh encode sends, whatever the folder holds.
struct SharedEncodingCase {
    const char* name;
    std::function<void(std::string*)> damage;
};

class FcSrvSharedEncoding : public ::testing::Test {
protected:
    void TearDown() override {
        std::string error;
        Testing::FilePeerKeepEncodedIn("", &error);
    }
    // A fresh encode under an id nothing has encoded yet (the process keeps small files by id),
    // with the checksum that the served id gives: the file's CRC-32 continued over the id.
    Testing::FilePeerEncoded Fresh(const std::string& bytes, uint32_t servedId) {
        std::string error;
        EXPECT_TRUE(Testing::FilePeerKeepEncodedIn("", &error));
        Testing::FilePeerEncoded e = Testing::FilePeerEncode(m_freshId++, bytes, nullptr);
        EXPECT_TRUE(Testing::FilePeerKeepEncodedIn(m_dir.Path(), &error)) << error;
        uint8_t id[4];
        memcpy(id, &servedId, 4);
        e.checksum = Crc32(Crc32(0, bytes.data(), bytes.size()), id, 4);
        return e;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> Contents() {
        std::string text;
        for (int i = 0; text.size() < 300 * 1024; ++i)
            text += "line " + std::to_string(i % 977) + " of the served placeholder text\n";
        std::string noise(200 * 1024, '\0');
        uint32_t x = 12345;
        for (char& c : noise)
            c = char((x = x * 1103515245u + 12345u) >> 24);
        return {text.substr(0, 600), text.substr(0, 10 * 1024), text, noise};
    }
    static void ExpectSame(const Testing::FilePeerEncoded& want, const Testing::FilePeerEncoded& got,
                           const std::string& what) {
        EXPECT_EQ(want.outputBytes, got.outputBytes) << what;
        EXPECT_EQ(want.checksum, got.checksum) << what;
        EXPECT_TRUE(want.data == got.data) << what;
    }
    Testing::TempDir m_dir;
    // Ids no test of this process has encoded before.
    static inline uint32_t m_nextId = 0x3000;
    static inline uint32_t m_freshId = 0x6000;
};

TEST_F(FcSrvSharedEncoding, AFileFromTheFolderIsExactlyAFreshEncode) {
    std::string error;
    ASSERT_TRUE(Testing::FilePeerKeepEncodedIn(m_dir.Path(), &error)) << error;
    const std::vector<std::string> contents = Contents();
    for (const std::string& bytes : contents) {
        Testing::FilePeerEncode(m_nextId++, bytes, nullptr);  // made and kept
        const Testing::FilePeerEncoded kept = Testing::FilePeerEncode(m_nextId, bytes, nullptr);
        ExpectSame(Fresh(bytes, m_nextId), kept, std::to_string(bytes.size()) + " bytes");
        ++m_nextId;
    }
    // One whole entry per content, nothing half written beside them.
    const std::vector<std::string> names = Entries();
    EXPECT_EQ(contents.size(), names.size());
    for (const std::string& name : names)
        EXPECT_EQ(std::string::npos, name.find(".part")) << name;
    // A delta against an old version is never taken from the folder.
    std::string old = contents[3];
    old[1000] ^= 1;
    const Testing::FilePeerEncoded delta = Testing::FilePeerEncode(m_nextId, contents[3], &old);
    EXPECT_LT(delta.data.size(), Fresh(contents[3], m_nextId).data.size() / 10);
}

TEST_F(FcSrvSharedEncoding, ADamagedEntryIsMadeAgainNotServed) {
    const std::vector<SharedEncodingCase> cases = {
        {"emptied", [](std::string* e) { e->clear(); }},
        {"cut to half", [](std::string* e) { e->resize(e->size() / 2); }},
        {"cut by one byte", [](std::string* e) { e->pop_back(); }},
        {"one byte more", [](std::string* e) { e->push_back('x'); }},
        {"a byte of the stream changed", [](std::string* e) { (*e)[e->size() - 10] ^= 0x20; }},
        {"the mark changed", [](std::string* e) { (*e)[0] ^= 1; }},
        {"another version", [](std::string* e) { (*e)[8] ^= 0x40; }},
        {"another size", [](std::string* e) { (*e)[12] ^= 1; }},
        {"a digest changed", [](std::string* e) { (*e)[30] ^= 1; }},
        {"garbage", [](std::string* e) { e->assign(5000, '\x5a'); }},
    };
    std::string error;
    ASSERT_TRUE(Testing::FilePeerKeepEncodedIn(m_dir.Path(), &error)) << error;
    const std::vector<std::string> contents = Contents();
    for (const std::string& bytes : {contents[1], contents[2]}) {
        for (const SharedEncodingCase& c : cases) {
            const std::string what = std::string(c.name) + ", " + std::to_string(bytes.size()) + " bytes";
            for (const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
                std::filesystem::remove(e.path());
            Testing::FilePeerEncode(m_nextId++, bytes, nullptr);
            const std::vector<std::string> names = Entries();
            ASSERT_EQ(1u, names.size()) << what;
            const std::string good = m_dir.Read(names[0]);
            std::string bad = good;
            c.damage(&bad);
            m_dir.Write(names[0], bad);
            const Testing::FilePeerEncoded served = Testing::FilePeerEncode(m_nextId, bytes, nullptr);
            ExpectSame(Fresh(bytes, m_nextId), served, what);
            ++m_nextId;
            EXPECT_TRUE(good == m_dir.Read(names[0])) << what << ": the entry is made again";
        }
    }
}

TEST_F(FcSrvSharedEncoding, AFolderThatCannotBeMadeIsRefusedWithItsReason) {
    m_dir.Write("plain-file", "not a folder");
    std::string error;
    EXPECT_FALSE(Testing::FilePeerKeepEncodedIn(m_dir.File("plain-file"), &error));
    EXPECT_NE(std::string::npos, error.find("plain-file")) << error;
    EXPECT_FALSE(Testing::FilePeerKeepEncodedIn(m_dir.File("plain-file/below"), &error));
    // Encoding goes on without a folder.
    const std::string bytes = Contents()[1];
    ExpectSame(Fresh(bytes, m_nextId), Testing::FilePeerEncode(m_nextId, bytes, nullptr), "no folder");
}

}  // namespace
