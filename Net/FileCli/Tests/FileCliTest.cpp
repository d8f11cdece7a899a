/*
 * Runs the file client against a scripted server on loopback and checks what ends up in a real
 * archive on disk. A test fills a peer store, calls Start to bring up the server and then the
 * client, makes requests, and pumps the client's queue in WaitDone until they finish. The outcome
 * is judged from two sides: the archive's contents, through Read and Range, and the messages the
 * server logged, through Requests and TimesRequested. The archive stays open across Stop and a
 * second Start, so a later run meets what an earlier one stored. The client, its profile path and
 * its resolver are shared by the whole process, so a run must be stopped before the next store is
 * made.
 */
#include "Net/FileCli/FileCli.h"

#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Url.h"
#include "Net/FileCli/FcDepend.h"
#include "Net/FileCli/FcProto.h"
#include "Net/FileCli/FcSrv.h"
#include "Net/FileCli/FcStore.h"
#include "Testing/FakeClock.h"
#include "Testing/FilePeer.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <arpa/inet.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The ids of the depend table and the program file that the test server announces. The table's id
// is 4097 in decimal, the form one of the expected log messages uses.
constexpr uint32_t CLI_DEPEND_ID = 0x1001;
constexpr uint32_t CLI_PROGRAM_ID = 0x1006;

// Host-name index 0 resolves to 127.0.0.2; every other name is unknown.
std::string s_firstHost;
// Stands in for name lookup: returns 0 with one address, or 1 for an unknown name or when there is
// no room. The count is cleared first, so a failed lookup reports no addresses.
uint32_t ResolveFirst(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
    *count = 0;
    if (s_firstHost != host || !maxAddrs)
        return 1;
    // The address is handed over in network byte order, hence htonl on 0x7F000002.
    addrs[(*count)++] = htonl(0x7F000002u);
    return 0;
}

// Builds repeatable text: the same seed and length give the same bytes, so a test can call it
// again for the expected value instead of keeping a copy. The seed is part of the text, which
// makes files of different seeds differ.
std::string FileBytes(uint32_t seed, size_t bytes) {
    CRandom random(seed);
    std::string s;
    while (s.size() < bytes)
        s += "block " + std::to_string(random.Unsigned() % 977) + " of file " + std::to_string(seed) + "; ";
    // Whole phrases are appended, so the text usually overshoots; this cuts it to the exact
    // length, in the middle of a phrase if need be.
    s.resize(bytes);
    return s;
}

// Request messages the server saw: one list of {file id, request value} per message.
std::vector<std::vector<std::pair<uint32_t, uint32_t>>> Requests(const std::vector<std::string>& log) {
    // Messages are kept apart rather than flattened, because some tests check how the ids were
    // split into batches and in which order they stood.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> out;
    for (const std::string& m : log) {
        // Twelve bytes is the least a request can have: a 4-byte header and one 8-byte pair. The
        // type sits in the second byte. A message of exactly the connect data's size is passed
        // over, even if its second byte happens to equal the request type.
        if (m.size() < 12 || uint8_t(m[1]) != FC_CLI_REQUEST || m.size() == FC_CONNECT_DATA_BYTES)
            continue;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        // Pairs follow the header without gaps, so a batch of 16 files is 4 + 16 * 8 = 132 bytes.
        // The bound is tested before each read, and a tail shorter than 8 bytes is dropped.
        for (size_t at = 4; at + 8 <= m.size(); at += 8) {
            uint32_t id;
            uint32_t value;
            memcpy(&id, m.data() + at, 4);
            memcpy(&value, m.data() + at + 4, 4);
            pairs.emplace_back(id, value);
        }
        out.push_back(pairs);
    }
    return out;
}

// Counts a file id over the whole log, whatever its request value, so a delta request and a
// request for the whole file both count.
uint32_t TimesRequested(const std::vector<std::string>& log, uint32_t fileId) {
    uint32_t times = 0;
    for (const auto& batch : Requests(log)) {
        for (const auto& pair : batch)
            times += pair.first == fileId;
    }
    return times;
}

// googletest builds a new fixture for each test, so a test begins with its own directory, archive
// and profile. Within one test these last over several Start and Stop rounds.
class FileCliTest : public ::testing::Test {
protected:
    // Puts the process-wide hooks in place before a client exists: the lookup, the profile that
    // will name the port, and the timer, which is left for the test to run by hand through
    // FcSrvRunTimer.
    void SetUp() override {
        ExeIoInitialize();
        char16_t name[128];
        // The name is built first because ResolveFirst compares against it: only a lookup of
        // exactly this name leads to the loopback server.
        DnsNameBuild(DNS_BASE_SERVER, u"File", 1, int32_t(AppGetProgramId()), 128, name, 0);
        s_firstHost = Testing::Utf8(name);
        AddrLookupSetResolver(ResolveFirst);
        m_profile = Testing::Wide(m_dir.File("port.ini"));
        FcSrvSetProfilePath(m_profile.c_str());
        FcSrvSetManualTimer(true);
        PropSet(PROP_SLOT_FILECLI, nullptr);  // request ids start again at 1
        OpenArchive();
    }
    // The client goes first, because it works on the archive and through the hooks. Only then is
    // the archive closed and the lookup, profile path, timer and bloaters put back for the next
    // test.
    void TearDown() override {
        Stop();
        CloseArchive();
        FileCliSetBloaters(nullptr, nullptr);
        FcSrvSetProfilePath(nullptr);
        FcSrvSetManualTimer(false);
        AddrLookupSetResolver(nullptr);
        ExeIoDestroy();
    }

    // The file is opened for reading and writing, since tests plant files in it directly and the
    // client stores into the same open archive.
    void OpenArchive() {
        uint32_t error = 0;
        m_handle = ArchiveOpen(Testing::Wide(m_dir.File("data.dat")).c_str(),
                               FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_handle) << error;
        // This pointer belongs to the handle: nothing here releases it separately, and
        // CloseArchive clears both together.
        m_archive = ArchiveGetExe(m_handle);
    }
    void CloseArchive() {
        if (m_handle)
            HandleClose(m_handle);
        m_handle = nullptr;
        m_archive = nullptr;
    }
    // A client on the archive with one greeting server serving store.
    // The server's files, owned by the fixture: the server's thread may still read them after the
    // test's body has ended, until TearDown stops it. A new store replaces the last one, so make it
    // only when no server runs.
    Testing::FilePeerStore& NewStore(uint32_t dependFileId, uint32_t programFileId) {
        EXPECT_FALSE(m_peer) << "a server still reads the store";
        m_store = std::make_unique<Testing::FilePeerStore>(dependFileId, programFileId);
        return *m_store;
    }
    // The order matters. The peer must listen before its port is known, and the port must be saved
    // in the profile before the client starts. With quitFirst the client is told to quit before it
    // has a request; with hello false the server holds its greeting until ReleaseHello. A static
    // archive stays the caller's to close.
    void Start(const Testing::FilePeerStore& store, bool quitFirst = false, bool hello = true,
               ExeArchiveFile* staticArchive = nullptr) {
        m_peer = std::make_unique<Testing::FilePeer>(&store, 2);
        m_peer->SetAutoHello(hello);
        ASSERT_NE(0, m_peer->Port());
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"File", u"ClientPort", m_peer->Port(), 0);
        ASSERT_TRUE(ProfileSave(profile, m_profile.c_str()));
        ProfileClose(profile);
        FileCliStart(m_archive, staticArchive, 0);
        // Set only once the client has started, so a Start that fails earlier leaves Stop with
        // nothing to shut down.
        m_started = true;
        if (quitFirst)
            FileCliQuit();
    }
    // Does nothing when no client runs, so a test may stop by itself and TearDown may call it
    // again. The server is released last, after the client that talks to it is gone, and clearing
    // m_peer is what lets NewStore replace the store.
    void Stop() {
        if (!m_started)
            return;
        FileCliQuit();
        FileCliDestroy();
        m_started = false;
        m_peer.reset();
    }
    // Waits for the request, running the client queue as the client's thread would.
    // With a clock, a lost server is replaced: the clock moves past the retry time and the server
    // side runs a pass.
    bool WaitDone(uint32_t id, uint32_t ms = 10000, Testing::FakeClock* clock = nullptr) {
        // The limit counts sleeps, not measured time: 10000 ms means 5000 passes of 2 ms each, and
        // the passes' own work comes on top.
        for (uint32_t waited = 0; waited < ms; waited += 2) {
            if (clock) {
                // The storing timer, when it found the client queue busy, wants 1 ms more.
                clock->Advance(1);
                // A loopback connect stands within this real time; moving on sooner would cut
                // the one in progress.
                if (FcSrvGetState() != FILECLI_STATE_CONNECTED && waited % 400 == 0) {
                    // The count rises by 2 a pass, so this branch comes round every 200 passes,
                    // about 400 ms of real sleeping, and on the first pass too. The fake clock
                    // goes 1 ms beyond the retry time, and the timer pass then sees the retry as
                    // due.
                    clock->Advance(FC_SERVER_RETRY_MS + 1);
                    FcSrvRunTimer();
                }
            }
            // The calling thread plays the client's thread here. Work that may only be done there,
            // such as storing maps, would not move without this call, so it comes before the state
            // is read.
            FileCliRunQueued();
            if (FileCliGetState(id) == FILECLI_STATE_DONE)
                return true;
            ExeSleep(2);
        }
        // On timeout the failure text gathers the connection state, the progress counts and each
        // id/value pair requested, so that a stalled run can be read from the test output alone.
        FileCliProgress progress;
        FileCliPollProgress(&progress);
        std::string seen;
        for (const auto& batch : Requests(m_peer->ClientLog()))
            for (const auto& pair : batch)
                seen += " " + std::to_string(pair.first) + "/" + std::to_string(pair.second);
        ADD_FAILURE() << "state " << FcSrvGetState() << " connections " << m_peer->Connections()
                      << "; request " << id << " unfinished: " << progress.downloadIndex << " of "
                      << progress.totalFileCount << " downloaded, waiting " << progress.waiting
                      << "; requested" << seen;
        return false;
    }
    // In these tests flags carries the request's priority: 0, 1 or 2, with higher ones sent first.
    // The default of 1 is the middle one.
    uint32_t Request(std::vector<uint32_t> baseIds, uint32_t flags = 1) {
        return FileCliRequest(baseIds.data(), uint32_t(baseIds.size()), flags);
    }
    // Takes a file id or a base id that names the file. A missing file gives a marker text rather
    // than an empty string, so absence can be compared directly and is not confused with a file of
    // no bytes. Stream 0 is the file itself; FC_STREAM_PARKED holds what was received but not yet
    // stored.
    std::string Read(uint32_t fileId, uint8_t stream = 0) {
        ExeArchiveMember* member = nullptr;
        if (!ExeArchiveFileOpen(m_archive, fileId, stream, FILE_OPEN_READ, &member) || !member)
            return "<absent>";
        uint32_t bytes = 0;
        void* data = ExeArchiveFileRead(m_archive, member, &bytes);
        std::string out(static_cast<const char*>(data), bytes);
        ExeFileFreeBuffer(data);
        ExeArchiveFileClose(m_archive, &member);
        return out;
    }
    // Plants a file in the archive without the client, as if an earlier run had stored it.
    // Planting the depend table this way keeps its download out of the request log.
    void Write(uint32_t fileId, uint32_t baseId, const std::string& bytes, uint8_t stream = 0) {
        ExeArchiveMember* member = nullptr;
        ExeArchiveFileWrite(m_archive, fileId, stream, bytes.data(), uint32_t(bytes.size()), 0, &member);
        ExeArchiveFileClose(m_archive, &member);
        // A file that is its own base needs no second name; otherwise the base id is linked to the
        // same data.
        if (baseId != fileId) {
            ASSERT_TRUE(ExeArchiveFileLink(m_archive, baseId, fileId));
        }
    }
    // Gives the lowest and highest id that name the same file. File 9005 linked from base 9000
    // gives {9000, 9005} whichever of the two is asked for; an id that is absent gives {0, 0}.
    std::pair<uint32_t, uint32_t> Range(uint32_t id) {
        uint32_t lowest = 0;
        uint32_t highest = 0;
        if (!ExeArchiveFileGetIdRange(m_archive, id, &lowest, &highest))
            return {0, 0};
        return {lowest, highest};
    }

    Testing::TempDir m_dir;
    std::u16string m_profile;
    HArchive m_handle = nullptr;
    ExeArchiveFile* m_archive = nullptr;
    std::unique_ptr<Testing::FilePeerStore> m_store;
    // Declared after m_store and therefore destroyed before it, so even a peer that Stop did not
    // release is gone before the store it reads.
    std::unique_ptr<Testing::FilePeer> m_peer;
    bool m_started = false;
};

TEST_F(FileCliTest, FetchesFilesWithTheirDependenciesIntoTheArchive) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0x2101, 0x2001, FileBytes(1, 40000), {}});
    // This file depends on base 0x2001, so asking for 0x2002 alone must also bring 0x2101.
    store.Add({0x2102, 0x2002, FileBytes(2, 5000), {0x2001}});
    store.Add({0x2103, 0x2003, FileBytes(3, 100), {}});
    Start(store);
    const uint32_t first = Request({0x2002});
    const uint32_t second = Request({0x2002, 0x2003, 0x7777});  // 0x7777: unknown, finishes untransferred
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);
    ASSERT_TRUE(WaitDone(first));
    ASSERT_TRUE(WaitDone(second));
    for (uint32_t id : {0x2101u, 0x2102u, 0x2103u}) {
        EXPECT_EQ(*store.Find(id), Read(id)) << id;
        EXPECT_EQ(*store.Find(id), Read(id - 0x100)) << id;  // the base id names the same data
    }
    // The two requests overlap in 0x2002 and its dependency, yet each file is asked for once: a
    // file already wanted is shared between requests.
    const std::vector<std::string> log = m_peer->ClientLog();
    for (uint32_t id : {CLI_DEPEND_ID, 0x2101u, 0x2102u, 0x2103u})
        EXPECT_EQ(1u, TimesRequested(log, id)) << id;

    FileCliProgress progress;
    ASSERT_EQ(FILECLI_STATE_DONE, FileCliPollProgress(&progress));
    // Four is the depend table and the three known files; the unknown id 0x7777 adds nothing to
    // the count.
    EXPECT_EQ(4u, progress.totalFileCount);
    EXPECT_EQ(4u, progress.downloadIndex);
    EXPECT_EQ(4u, progress.bloatIndex);
    EXPECT_EQ(0u, progress.localIndex);
    EXPECT_EQ(0u, progress.waiting);
    uint32_t program = 0;
    EXPECT_EQ(FILECLI_STATE_DONE, FileCliGetProgramFileId(&program));
    EXPECT_EQ(CLI_PROGRAM_ID, program);

    // A second run asks for nothing: every file is present.
    Stop();
    Start(store);
    const uint32_t again = Request({0x2002, 0x2003});
    ASSERT_TRUE(WaitDone(again));
    // 0x2101 is present only as a dependency from the first run, so this also shows that
    // dependencies are looked up in the archive before the server is asked.
    EXPECT_EQ(0u, TimesRequested(m_peer->ClientLog(), 0x2101));
}

// Received files are decoded, checked and compressed for the archive on other threads ahead of
// the store, which writes them in its own order; what each file's member holds is what a plain
// write of the file stores, byte for byte, trailer included.
TEST_F(FileCliTest, FilesPreparedAheadOfTheStoreAreStoredAsAPlainWriteStores) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    std::vector<uint32_t> bases;
    // The multiplier spreads the sizes: i = 0 gives 5 bytes, i = 7 gives 55438, and i = 8 wraps
    // past 61440 to 1917. Small and large files thus alternate in the order they are asked for.
    for (uint32_t i = 0; i < 48; ++i) {
        // Sizes from a few bytes to 60 KiB; every fourth file does not compress.
        std::string bytes = FileBytes(10 + i, 5 + (i * 7919) % 61440);
        // Random bytes replace the text in 12 of the 48 files, so the form kept for data that does
        // not shrink is compared as well.
        if (i % 4 == 3) {
            CRandom random(i);
            for (char& c : bytes)
                c = char(random.Unsigned());
        }
        store.Add({0x3100 + i, 0x3000 + i, bytes, {}});
        bases.push_back(0x3000 + i);
    }
    Start(store);
    const uint32_t id = Request(bases);
    ASSERT_TRUE(WaitDone(id));
    for (uint32_t i = 0; i < bases.size(); ++i) {
        const std::string& plain = *store.Find(0x3100 + i);
        // The reference copy is encoded here in one plain call and stored under 0x9000 + i, an id
        // no file of the store uses, so the two members can be compared side by side.
        ExeArchiveEncoded* want = ExeArchiveEncode(plain.data(), uint32_t(plain.size()), 0);
        ExeArchiveMember* member = nullptr;
        ExeArchiveFileWriteEncoded(m_archive, 0x9000 + i, 0, want, &member);
        ExeArchiveFileClose(m_archive, &member);
        // Reads a member as it is stored, without unpacking it. The extra value is appended as
        // text so that a difference there fails the comparison just as a differing byte does.
        const auto stored = [&](uint32_t fileId) {
            ExeArchiveMember* opened = nullptr;
            EXPECT_TRUE(ExeArchiveFileOpen(m_archive, fileId, 0, FILE_OPEN_READ, &opened));
            uint32_t bytes = 0, extra = 0;
            void* data = ExeArchiveFileReadStored(m_archive, opened, &bytes, &extra);
            std::string out(static_cast<const char*>(data), bytes);
            out += std::to_string(extra);
            ExeFileFreeBuffer(data);
            ExeArchiveFileClose(m_archive, &opened);
            return out;
        };
        EXPECT_EQ(stored(0x9000 + i), stored(0x3100 + i)) << i;
        EXPECT_EQ(plain, Read(0x3000 + i)) << i;
    }
}

TEST_F(FileCliTest, RequestIdsSkipZeroAfterWrapping) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    Start(store);
    // The slot holds the last id given out. From 0xFFFFFFFE the next is 0xFFFFFFFF; the one after
    // would wrap to 0, which is skipped, so 1 follows.
    PropSet(PROP_SLOT_FILECLI, reinterpret_cast<void*>(uintptr_t(0xFFFFFFFE)));
    const uint32_t none = 0;
    // A count of 0 asks for no files: only the id matters here.
    EXPECT_EQ(0xFFFFFFFFu, FileCliRequest(&none, 0, 0));
    EXPECT_EQ(1u, FileCliRequest(&none, 0, 0));
    PropSet(PROP_SLOT_FILECLI, nullptr);
}

TEST_F(FileCliTest, AtMost32FilesOutstandingInBatchesOf16) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 40; ++i) {
        store.Add({0x3000 + i, 0x4000 + i, FileBytes(i, 64), {}});
        bases.push_back(0x4000 + i);
    }
    // With the table already present, the batches below hold nothing but the 40 files.
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
    Start(store);
    ASSERT_TRUE(m_peer->WaitConnections(1));
    // A server that takes requests and answers none keeps the first 32 files outstanding, so no
    // place comes free for a third batch.
    m_peer->SetFault(Testing::FILEPEER_SILENCE);
    const uint32_t id = Request(bases);
    ASSERT_TRUE(m_peer->WaitClientMessage(FC_CLI_REQUEST, 2));
    FileCliProgress progress;
    // Waits up to about 100 ms for the request to be expanded to its 40 files. Seeing only two
    // batches after that shows the limit at work, not a client that has yet to learn of the other
    // files.
    for (int i = 0; i < 50 && (FileCliPollProgress(&progress), progress.totalFileCount < 40); ++i)
        ExeSleep(2);
    const auto batches = Requests(m_peer->ClientLog());
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(16u, batches[0].size());
    EXPECT_EQ(16u, batches[1].size());
    EXPECT_EQ(0x3000u, batches[0][0].first);
    // 0x301F is 0x3000 + 31, the 32nd file: the second batch ends exactly at the limit and the
    // order of the request is kept.
    EXPECT_EQ(0x301Fu, batches[1][15].first);
    EXPECT_EQ(FILECLI_STATE_CONNECTED, FileCliGetState(id));

    // A file the server was not asked for, though a task holds its record, is refused whole;
    // so is one for a record nobody holds.
    for (uint32_t fileId : {0x3000u + 35, 0x3000u + 1000}) {
        // For the first id, 0x3023, these are the file's true bytes, so the refusal can only come
        // from its not having been requested, not from its contents.
        const std::string bytes = *store.Find(0x3000 + 35);
        void* data = MemAlloc(uint32_t(bytes.size()), 0, __FILE__, __LINE__);
        memcpy(data, bytes.data(), bytes.size());
        EXPECT_FALSE(
            FcReqLayer()->FileReceived({fileId, 0, uint32_t(bytes.size()), uint32_t(bytes.size()), data}));
    }
    EXPECT_EQ("<absent>", Read(0x3000 + 35));

    // Cancelling the last task sends one cancel; nothing was stored.
    FileCliCancel(id);
    EXPECT_TRUE(m_peer->WaitClientMessage(FC_CLI_CANCEL));
    // A cancelled request reads as done, so done by itself does not mean that its files are in the
    // archive.
    EXPECT_EQ(FILECLI_STATE_DONE, FileCliGetState(id));
    EXPECT_EQ("<absent>", Read(0x3000));
}

TEST_F(FileCliTest, NewVersionsAreFetchedAsDeltasAndOldNamesGo) {
    const std::string oldBytes = FileBytes(9, 20000);
    std::string newBytes = oldBytes;
    // The new text is also 20 characters, so the file keeps its length of 20000 and the two
    // versions differ in one short stretch.
    newBytes.replace(5000, 20, "a new version's text");
    {
        Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
        store.Add({9005, 9000, oldBytes, {}});
        store.Add({0x5000, FC_BASE_PROGRAM, "program", {}});
        Start(store);
        ASSERT_TRUE(WaitDone(Request({9000, FC_BASE_PROGRAM})));
        Stop();
    }
    EXPECT_EQ(std::make_pair(9000u, 9005u), Range(9005));

    // The table's id goes up by one, which tells the client that the table it holds is out of date
    // and must be fetched.
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID + 1, CLI_PROGRAM_ID);
    store.Add({9010, 9000, newBytes, {}});
    store.Add({0x5001, FC_BASE_PROGRAM, "program 2", {}});
    // The server keeps the old version's bytes too, so it has both ends of the delta.
    store.AddOld(9005, oldBytes);
    Start(store);
    ASSERT_TRUE(WaitDone(Request({9000})));
    EXPECT_EQ(newBytes, Read(9010));
    EXPECT_EQ(std::make_pair(9000u, 9010u), Range(9000));
    // The old names are the ids with the top bit set: 0x2328 is 9000 and 0x232D is 9005. Once the
    // new version is stored, neither may remain.
    EXPECT_EQ(std::make_pair(0u, 0u), Range(0x80002328));
    EXPECT_EQ(std::make_pair(0u, 0u), Range(0x8000232D));
    EXPECT_EQ("<absent>", Read(9005));
    // A request's value names the version the client already has, so {9010, 9005} asks for a delta
    // from 9005 to 9010, while a value of 0 asks for the whole file.
    bool sawDelta = false;
    for (const auto& batch : Requests(m_peer->ClientLog())) {
        for (const auto& pair : batch)
            sawDelta |= pair == std::make_pair(9010u, 9005u);
    }
    EXPECT_TRUE(sawDelta);
    // The program file's base id is below the reconciled range: its old version stays current.
    EXPECT_EQ(std::make_pair(uint32_t(FC_BASE_PROGRAM), 0x5000u), Range(0x5000));
}

// A server that publishes its files' versions: each file's id follows its bytes (a made file's, its
// maker's version), so the archive a run filled is current for a server whose files are the same,
// and the next run after a file changed fetches that file alone and reads its new bytes.
TEST_F(FileCliTest, APublishedChangeIsFetchedAndNothingElse) {
    // HIGH lies close below 0x80000000, so its published version is the one most likely to run
    // into the range with the top bit set.
    const uint32_t LOW = 0xA000, MADE = 0xB000, HIGH = 0x7FFD0100;
    // Builds the same set of files each time, apart from what the arguments change: new bytes for
    // the fourth file, or a new stamp for the made one. Versions are published after the last file
    // is added. The returned store belongs to the fixture, and a pointer from an earlier call dies
    // with the next.
    const auto fill = [&](uint32_t dependFileId, const std::string& changed, uint32_t madeStamp) {
        Testing::FilePeerStore& store = NewStore(dependFileId, CLI_PROGRAM_ID);
        for (uint32_t i = 0; i < 6; ++i)
            store.Add({LOW + i, LOW + i, i == 3 && !changed.empty() ? changed : FileBytes(40 + i, 2000), {}});
        store.Add({HIGH, HIGH, FileBytes(50, 900), {LOW}});
        store.AddMade(MADE, [] { return FileBytes(51, 700); });
        store.PublishVersions(madeStamp);
        return &store;
    };
    const std::vector<uint32_t> bases = {LOW, LOW + 1, LOW + 2, LOW + 3, LOW + 4, LOW + 5, HIGH, MADE};
    // Maps base ids to current file ids, so two rounds can be compared whole and one file's id
    // looked up by its base.
    const auto versions = [](const Testing::FilePeerStore& store) {
        std::map<uint32_t, uint32_t> byBase;
        for (const Testing::FilePeerFile& file : store.Files())
            byBase[file.baseId] = file.fileId;
        return byBase;
    };

    Testing::FilePeerStore* store = fill(CLI_DEPEND_ID, "", 1);
    const std::map<uint32_t, uint32_t> first = versions(*store);
    const uint32_t firstTable = store->DependFileId();
    for (const auto& [base, id] : first) {
        // Three rules for a published id: it lies above its base, it stays clear of the top bit
        // that marks old versions, and it does not collide with another file's base.
        EXPECT_GT(id, base);
        EXPECT_LT(id, 0x80000000u);
        EXPECT_EQ(0u, first.count(id)) << "a version is no other file's base id";
    }
    Start(*store);
    ASSERT_TRUE(WaitDone(Request(bases)));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(FileBytes(40 + i, 2000), Read(LOW + i)) << i;
    EXPECT_EQ(FileBytes(50, 900), Read(HIGH));
    EXPECT_EQ(FileBytes(51, 700), Read(MADE));
    Stop();

    // The same files again: the same versions, and nothing to fetch.
    store = fill(CLI_DEPEND_ID, "", 1);
    EXPECT_EQ(first, versions(*store));
    EXPECT_EQ(firstTable, store->DependFileId());
    Start(*store);
    ASSERT_TRUE(WaitDone(Request(bases)));
    // Not even the table is asked for, since its id follows from the versions and has not changed
    // either.
    EXPECT_TRUE(Requests(m_peer->ClientLog()).empty());
    Stop();

    // One file's bytes changed, and the maker's version: those two and the table come.
    const std::string changed = "the changed file's new bytes";
    store = fill(CLI_DEPEND_ID, changed, 2);
    const std::map<uint32_t, uint32_t> second = versions(*store);
    EXPECT_NE(firstTable, store->DependFileId());
    Start(*store);
    ASSERT_TRUE(WaitDone(Request(bases)));
    EXPECT_EQ(changed, Read(LOW + 3));
    // The made file's bytes are the same as before. It is fetched because its id follows the
    // maker's stamp, which went from 1 to 2.
    EXPECT_EQ(FileBytes(51, 700), Read(MADE));
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(i == 3 ? changed : FileBytes(40 + i, 2000), Read(LOW + i)) << i;
        EXPECT_EQ(i == 3 ? 1u : 0u, TimesRequested(m_peer->ClientLog(), second.at(LOW + i))) << i;
    }
    EXPECT_EQ(0u, TimesRequested(m_peer->ClientLog(), second.at(HIGH)));
    EXPECT_EQ(1u, TimesRequested(m_peer->ClientLog(), store->DependFileId()));
    // Counting the pairs of the whole log catches a stray request for a file that the checks above
    // do not name.
    size_t asked = 0;
    for (const auto& batch : Requests(m_peer->ClientLog()))
        asked += batch.size();
    EXPECT_EQ(3u, asked) << "the table, the changed file and the made one";
    EXPECT_EQ(FileBytes(50, 900), Read(HIGH));
}

// The archive holds the wanted version only under its old-version names (a table that went back
// to it): the file is fetched whole, and the old names go when it is stored.
TEST_F(FileCliTest, TheWantedVersionUnderItsOldNameIsNoDeltaSource) {
    const std::string bytes = FileBytes(11, 6000);
    // Plants the data under the top-bit forms of 9005 and its base 9000, and under no current
    // name.
    Write(0x8000232D, 0x80002328, bytes);
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({9005, 9000, bytes, {}});
    Start(store);
    ASSERT_TRUE(WaitDone(Request({9000})));
    EXPECT_EQ(bytes, Read(9005));
    EXPECT_EQ(std::make_pair(9000u, 9005u), Range(9000));
    EXPECT_EQ(std::make_pair(0u, 0u), Range(0x8000232D));
    std::vector<std::pair<uint32_t, uint32_t>> asked;
    for (const auto& batch : Requests(m_peer->ClientLog()))
        for (const auto& pair : batch)
            if (pair.first == 9005)
                asked.push_back(pair);
    // One request, with value 0: the data under the old name must not be offered as the source of
    // a delta.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{9005u, 0u}}), asked);
}

TEST_F(FileCliTest, DamagedFilesAreFetchedAgainWhole) {
    for (Testing::FilePeerFault fault : {Testing::FILEPEER_BAD_CRC, Testing::FILEPEER_CORRUPT_DATA}) {
        SCOPED_TRACE(fault);
        Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
        store.Add({0x6101, 0x6001, FileBytes(61, 30000), {}});
        // The table is planted so that the fault, set once the server is connected, strikes the
        // file and not the table's own transfer.
        Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
        Start(store);
        ASSERT_TRUE(m_peer->WaitConnections(1));
        m_peer->SetFault(fault);
        Testing::LogCapture logs;
        ASSERT_TRUE(WaitDone(Request({0x6001})));
        EXPECT_EQ(*store.Find(0x6101), Read(0x6101));
        const auto batches = Requests(m_peer->ClientLog());
        // Twice is the damaged transfer and the good one after it. Since the request did finish
        // and the bytes match, the damaged copy was not stored.
        EXPECT_EQ(2u, TimesRequested(m_peer->ClientLog(), 0x6101));
        Stop();
        // Both names must go, or the second fault's run would find the file present and ask for
        // nothing.
        ExeArchiveFileDelete(m_archive, 0x6101);
        ExeArchiveFileDelete(m_archive, 0x6001);
    }
}

TEST_F(FileCliTest, CorruptStoredDependTableIsFetchedAgain) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0x7101, 0x7001, FileBytes(71, 300), {}});
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first byte.
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, std::string("\1\0\0\0", 4));
    Testing::LogCapture logs;
    Start(store);
    ASSERT_TRUE(WaitDone(Request({0x7001})));
    EXPECT_TRUE(logs.Contains("File 0x1001:0x1001 corrupt (2)"));
    // The fetched table has taken the place of the damaged one under the same id.
    EXPECT_EQ(store.DependTable(), Read(CLI_DEPEND_ID));
    EXPECT_EQ(*store.Find(0x7101), Read(0x7101));
}

// A newer depend table that does not load leaves the table in use in place: requests made
// meanwhile are still expanded by it, and their files fetched, instead of finishing with nothing.
TEST_F(FileCliTest, ANewDependTableThatDoesNotLoadLeavesTheOldInUse) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0x7201, 0x7002, FileBytes(72, 300), {}});
    Start(store);
    ASSERT_TRUE(WaitDone(Request({0x7002})));
    const uint32_t entries = FcDepCount();
    ASSERT_LT(0u, entries);
    Testing::LogCapture logs;
    // The damaged table is handed straight to the request layer, under a newer id, instead of
    // coming from the server. The call must report the format error and leave the entry count as
    // it was.
    EXPECT_EQ(uint32_t(FC_DEP_FORMAT), FcReqDependStored(0x1002, 4, "\1\0\0\0"));
    EXPECT_EQ(entries, FcDepCount());
    // With both names removed, the next request can only succeed by expanding the base id through
    // the old table and downloading the file again.
    ExeArchiveFileDelete(m_archive, 0x7201);
    ExeArchiveFileDelete(m_archive, 0x7002);
    ASSERT_TRUE(WaitDone(Request({0x7002})));
    EXPECT_EQ(*store.Find(0x7201), Read(0x7201));
}

// Bloating through the driver's procedures: files starting "MAP" may only be bloated on the
// client's thread; "BIG" bloats to a longer form; "BAD" cannot be bloated.
uint32_t s_bloatCalls;
// The length is tested before the comparison, so files shorter than the tag are not read past
// their end.
uint32_t FakeIsMap(uint32_t bytes, const void* data) {
    return bytes >= 3 && !memcmp(data, "MAP", 3) ? 3 : 0;
}
// "STEP" files bloat in three calls when given a cell.
uint32_t s_stepsLeft;
// Leaving the output empty without setting the failure flag means there is no other form, and the
// file is stored as it was received. A cell left non-null on return asks for another call. Each
// call is counted, so the tests can tell how many steps were run.
void FakeBloat(uint32_t, uint32_t bytes, const void* data, uint32_t* failed, TArray<uint8_t>* out,
               void** cell) {
    ++s_bloatCalls;
    if (cell && bytes >= 4 && !memcmp(data, "STEP", 4)) {
        // An empty cell marks the first step. The counter then goes 3, 2, 1, 0: the first two
        // calls leave the cell set and the third clears it. As there is one counter, only one such
        // file can be under way at a time. Without a cell the file is finished in a single call.
        if (!*cell)
            s_stepsLeft = 3;
        *cell = --s_stepsLeft ? &s_stepsLeft : nullptr;
        return;
    }
    if (bytes >= 3 && !memcmp(data, "BAD", 3)) {
        *failed = 1;
        return;
    }
    if (bytes >= 3 && !memcmp(data, "BIG", 3)) {
        out->Append(static_cast<const uint8_t*>(data), bytes);
        out->Append(reinterpret_cast<const uint8_t*>("+bloated"), 8);
    }
}

TEST_F(FileCliTest, MapsWaitForTheClientThreadAndAreParkedAfterQuit) {
    FileCliSetBloaters(FakeIsMap, FakeBloat);
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0x8101, 0x8001, "MAP one " + FileBytes(81, 3000), {}});
    store.Add({0x8102, 0x8002, "BIG " + FileBytes(82, 300), {}});
    Start(store, true);  // quit first: the map is parked
    // Nothing here runs the client's queue, so the map has no way to be stored and must be parked.
    const uint32_t id = Request({0x8001, 0x8002});
    // The plain file may arrive after the map is parked: wait for both before stopping.
    auto parkedAndStored = [&] {
        return ExeArchiveFileFind(m_archive, 0x8101, FC_STREAM_PARKED) &&
               ExeArchiveFileFind(m_archive, 0x8102, 0);
    };
    for (int i = 0; i < 60000 && !parkedAndStored(); ++i)
        ExeSleep(2);
    EXPECT_TRUE(ExeArchiveFileFind(m_archive, 0x8101, FC_STREAM_PARKED));
    Stop();
    // The plain file needed no client thread: it was bloated and stored, and the archive holds the
    // longer form.
    EXPECT_EQ("BIG " + FileBytes(82, 300) + "+bloated", Read(0x8102));
    EXPECT_EQ("<absent>", Read(0x8101));
    (void)id;

    // The next run stores the parked map on the client thread without fetching it.
    Start(store);
    const uint32_t again = Request({0x8001});
    ASSERT_TRUE(WaitDone(again));
    EXPECT_EQ(*store.Find(0x8101), Read(0x8101));
    EXPECT_FALSE(ExeArchiveFileFind(m_archive, 0x8101, FC_STREAM_PARKED));
    EXPECT_EQ(0u, TimesRequested(m_peer->ClientLog(), 0x8101));
    FileCliProgress progress;
    ASSERT_EQ(FILECLI_STATE_DONE, FileCliPollProgress(&progress));
    // One file was taken from the parked stream in the archive instead of from the server.
    EXPECT_EQ(1u, progress.localIndex);
}

TEST_F(FileCliTest, AServerLostMidFileOnlyCostsThatTransfer) {
    {
        Testing::FakeClock clock;
        Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
        store.Add({0x9101, 0x9001, FileBytes(91, 60000), {}});
        Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
        Start(store);
        ASSERT_TRUE(m_peer->WaitConnections(1));
        // The peer's count may rise before the client itself considers the connection up, so the
        // fault waits for the client's own state.
        for (int i = 0; i < 2500 && FcSrvGetState() != FILECLI_STATE_CONNECTED; ++i)
            ExeSleep(2);
        m_peer->SetFault(Testing::FILEPEER_RESET_MID_FILE);
        // The clock lets WaitDone pass the retry time without really waiting for it, so the
        // replacement connection comes quickly.
        ASSERT_TRUE(WaitDone(Request({0x9001}), 10000, &clock));
        EXPECT_EQ(*store.Find(0x9101), Read(0x9101));
        // One connection that was reset in mid-file, and one that replaced it.
        EXPECT_EQ(2u, m_peer->Connections());
        EXPECT_EQ(1u, TimesRequested(m_peer->ClientLog(), 0x9101));  // again, on the new connection
    }
}

TEST_F(FileCliTest, StoppedMidDownloadTheNextRunFetchesOnlyWhatIsMissing) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 60; ++i) {
        store.Add({0xA100 + i, 0xA000 + i, FileBytes(100 + i, 3000 + 997 * i), {}});
        bases.push_back(0xA000 + i);
    }
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
    Start(store);
    Request(bases);
    FileCliProgress progress{};
    // Waits for 20 of the files so that the stop falls in the middle. The client's queue is not
    // run, as plain files are stored without it.
    for (int i = 0; i < 5000 && (FileCliPollProgress(&progress), progress.downloadIndex < 20); ++i)
        ExeSleep(1);
    Stop();
    // Whatever the stop left readable must be whole; a half-written file would fail the
    // comparison. The ids are kept for checking the second run.
    std::vector<uint32_t> stored;
    for (uint32_t i = 0; i < 60; ++i) {
        const std::string bytes = Read(0xA100 + i);
        if (bytes != "<absent>") {
            EXPECT_EQ(*store.Find(0xA100 + i), bytes) << i;
            stored.push_back(0xA100 + i);
        }
    }
    // Guards the test itself: had the run finished before the stop, the second one would prove
    // nothing.
    EXPECT_LT(stored.size(), 60u);

    Start(store);
    ASSERT_TRUE(WaitDone(Request(bases)));
    for (uint32_t i = 0; i < 60; ++i)
        EXPECT_EQ(*store.Find(0xA100 + i), Read(0xA100 + i)) << i;
    for (uint32_t id : stored)
        EXPECT_EQ(0u, TimesRequested(m_peer->ClientLog(), id)) << id;
}

TEST_F(FileCliTest, LowPriorityFilesAreParkedUntilTheThresholdDrops) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    // 2001 is not a multiple of 4, so if the data is kept raw the padding before the trailer is
    // put to use.
    store.Add({0xB101, 0xB001, FileBytes(111, 2001), {}});
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
    Start(store);
    FileCliSetMode(1);
    // Priority 0 is below the threshold of 1 just set: the file is downloaded but not stored.
    const uint32_t id = Request({0xB001}, 0);
    for (int i = 0; i < 5000 && !ExeArchiveFileFind(m_archive, 0xB101, FC_STREAM_PARKED); ++i)
        ExeSleep(1);
    ASSERT_TRUE(ExeArchiveFileFind(m_archive, 0xB101, FC_STREAM_PARKED));
    EXPECT_EQ("<absent>", Read(0xB101));
    EXPECT_NE(FILECLI_STATE_DONE, FileCliGetState(id));
    // Parked: data, padding to 4, trailer; the data stands as received (compressed or raw).
    const std::string parked = Read(0xB101, FC_STREAM_PARKED);
    FcParked trailer{};
    ASSERT_TRUE(FcParkedParse(parked.data(), uint32_t(parked.size()), &trailer));
    EXPECT_EQ(2001u, trailer.outputBytes);
    // Twelve is the trailer's size. Data kept raw would be 2001 bytes, padded to 2004, making a
    // stream of 2016 bytes.
    EXPECT_EQ(((trailer.dataBytes + 3) & ~3u) + 12, parked.size());

    // The same request, still open, finishes once the threshold no longer holds its priority back.
    FileCliSetMode(0);
    ASSERT_TRUE(WaitDone(id));
    EXPECT_EQ(*store.Find(0xB101), Read(0xB101));
    EXPECT_FALSE(ExeArchiveFileFind(m_archive, 0xB101, FC_STREAM_PARKED));
}

TEST_F(FileCliTest, RequestsWaitUnexpandedUntilAServerGreets) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0xC101, 0xC001, FileBytes(121, 500), {}});
    // The server accepts the connection but withholds its greeting, so the client does not yet
    // know which depend table applies.
    Start(store, false, false);
    const uint32_t id = Request({0xC001});
    ASSERT_TRUE(m_peer->WaitConnections(1));
    FileCliProgress progress;
    EXPECT_LT(FileCliPollProgress(&progress), FILECLI_STATE_DONE);
    EXPECT_EQ(1u, progress.waiting);
    // Without a table the request cannot be turned into files, so it counts as waiting and adds
    // nothing to the total.
    EXPECT_EQ(0u, progress.totalFileCount);
    EXPECT_LT(FileCliGetState(id), FILECLI_STATE_DONE);
    // Starts at 1 so that the check for 0 shows that the call wrote the value.
    uint32_t program = 1;
    EXPECT_LT(FileCliGetProgramFileId(&program), FILECLI_STATE_DONE);
    EXPECT_EQ(0u, program);
    m_peer->ReleaseHello();
    ASSERT_TRUE(WaitDone(id));
    EXPECT_EQ(*store.Find(0xC101), Read(0xC101));
}

// Tasks go out by priority, first come first served within one.
TEST_F(FileCliTest, HigherPrioritiesAreRequestedFirst) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    for (uint32_t i = 0; i < 6; ++i)
        store.Add({0xC201 + i, 0xC001 + i, FileBytes(170 + i, 300), {}});
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
    // The greeting is held back until the five requests are queued; otherwise the first could go
    // out before the later, higher ones were made.
    Start(store, false, false);
    const uint32_t ids[] = {Request({0xC001, 0xC002}, 0), Request({0xC003}, 1), Request({0xC004}, 2),
                            Request({0xC005}, 1), Request({0xC006}, 2)};
    ASSERT_TRUE(m_peer->WaitConnections(1));
    m_peer->ReleaseHello();
    for (uint32_t id : ids)
        ASSERT_TRUE(WaitDone(id));
    const auto batches = Requests(m_peer->ClientLog());
    ASSERT_FALSE(batches.empty());
    std::vector<uint32_t> order;
    for (const auto& pair : batches[0])
        order.push_back(pair.first);
    // Priority 2 gives 0xC204 and 0xC206, priority 1 gives 0xC203 and 0xC205, and priority 0 comes
    // last with the first request's two files. All six fit in one batch.
    EXPECT_EQ((std::vector<uint32_t>{0xC204, 0xC206, 0xC203, 0xC205, 0xC201, 0xC202}), order);
}

// A damaged table in the read-only static archive is logged and the primary archive's is used.
TEST_F(FileCliTest, CorruptStaticDependTableFallsBackOnThePrimaryArchive) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0xD101, 0xD001, FileBytes(131, 700), {}});
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
    uint32_t error = 0;
    HArchive staticHandle = ArchiveOpen(Testing::Wide(m_dir.File("static.dat")).c_str(),
                                        FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, staticHandle);
    ExeArchiveFile* staticArchive = ArchiveGetExe(staticHandle);
    ExeArchiveMember* member = nullptr;
    // Four bytes that do not form a table, stored under the id the server will announce, while the
    // primary archive holds the good table under the same id.
    ExeArchiveFileWrite(staticArchive, CLI_DEPEND_ID, 0, "\2\0\0\0", 4, 0, &member);
    ExeArchiveFileClose(staticArchive, &member);
    Testing::LogCapture logs;
    Start(store, false, true, staticArchive);
    ASSERT_TRUE(WaitDone(Request({0xD001})));
    EXPECT_TRUE(
        logs.Contains("Static archive contained corrupt depend table for file 4097. Attempting to load "
                      "from primary archive."));
    // The good copy in the primary archive is enough, so the damaged one costs no download.
    EXPECT_EQ(0u, TimesRequested(m_peer->ClientLog(), CLI_DEPEND_ID));
    EXPECT_EQ(*store.Find(0xD101), Read(0xD101));
    // The client was given this archive, so it must be stopped before the handle is closed;
    // TearDown would stop it too late.
    Stop();
    HandleClose(staticHandle);
}

// Cancelled mid-download and asked again: the server confirms the cancel, the files still wanted
// are requested again, and each is stored once and whole.
TEST_F(FileCliTest, CancelledDownloadsResumeWhenAskedAgain) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 40; ++i) {
        store.Add({0xE100 + i, 0xE000 + i, FileBytes(200 + i, 30000), {}});
        bases.push_back(0xE000 + i);
    }
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
    Start(store);
    const uint32_t first = Request(bases);
    FileCliProgress progress{};
    // Lets a few files through first, so that the cancel meets some files finished, some in
    // transfer and some not yet asked for.
    for (int i = 0; i < 5000 && (FileCliPollProgress(&progress), progress.downloadIndex < 3); ++i)
        ExeSleep(1);
    FileCliCancel(first);
    EXPECT_EQ(FILECLI_STATE_DONE, FileCliGetState(first));
    ASSERT_TRUE(m_peer->WaitClientMessage(FC_CLI_CANCEL));
    const uint32_t second = Request(bases);
    ASSERT_TRUE(WaitDone(second));
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(*store.Find(0xE100 + i), Read(0xE100 + i)) << i;
    EXPECT_EQ(FILECLI_STATE_DONE, FileCliPollProgress(&progress));
    // The counts must meet again: files dropped by the cancel may not stay in the total as
    // downloads that never finish.
    EXPECT_EQ(progress.totalFileCount, progress.downloadIndex);
}

// Parked at priority 0 below the threshold, demoted by a cancel, then asked for at priority 2:
// the waiting records are raised and stored without another download.
TEST_F(FileCliTest, AHighPriorityRequestRaisesParkedRecords) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0xF101, 0xF001, FileBytes(141, 900), {}});
    // The dependency makes this two records, and the later request names only one of them, so the
    // rise in priority has to reach 0xF001 as well.
    store.Add({0xF102, 0xF002, FileBytes(142, 900), {0xF001}});
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
    Start(store);
    FileCliSetMode(1);
    const uint32_t low = Request({0xF002}, 0);
    // Both must be parked before the cancel; a file still in transfer would test something else.
    for (int i = 0; i < 5000 && !(ExeArchiveFileFind(m_archive, 0xF101, FC_STREAM_PARKED) &&
                                  ExeArchiveFileFind(m_archive, 0xF102, FC_STREAM_PARKED));
         ++i)
        ExeSleep(1);
    ASSERT_TRUE(ExeArchiveFileFind(m_archive, 0xF102, FC_STREAM_PARKED));
    FileCliCancel(low);
    const uint32_t high = Request({0xF002}, 2);
    ASSERT_TRUE(WaitDone(high));
    EXPECT_EQ(*store.Find(0xF101), Read(0xF101));
    EXPECT_EQ(*store.Find(0xF102), Read(0xF102));
    // One request in the whole log means that the parked copy was used.
    EXPECT_EQ(1u, TimesRequested(m_peer->ClientLog(), 0xF102));
}

// Limited mode: maps (heavy) wait, other files bloat a step per storing run.
TEST_F(FileCliTest, LimitedModeHoldsMapsAndBloatsInSteps) {
    FileCliSetBloaters(FakeIsMap, FakeBloat);
    // The counter belongs to the process and other tests raise it too, so it is cleared before
    // being compared.
    s_bloatCalls = 0;
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0x8201, 0x8001, "MAP two " + FileBytes(151, 1000), {}});
    store.Add({0x8202, 0x8002, "STEP " + FileBytes(152, 1000), {}});
    store.Add({0x8203, 0x8003, "STEP " + FileBytes(153, 1000), {}});
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, store.DependTable());
    Start(store);
    FileCliSetMode(FILECLI_MODE_LIMITED);
    const uint32_t steps = Request({0x8002});
    ASSERT_TRUE(WaitDone(steps));
    // One file, three steps: the cell was carried from one storing run to the next until the
    // bloater cleared it.
    EXPECT_EQ(3u, s_bloatCalls);
    EXPECT_EQ(*store.Find(0x8202), Read(0x8202));

    // Stopped mid-bloat: the stop finishes the bloat and stores the file.
    s_bloatCalls = 0;
    Request({0x8003});
    // Leaves the loop as soon as the first step has run, so the stop usually falls between steps.
    for (int i = 0; i < 5000 && !s_bloatCalls; ++i)
        ExeSleep(1);
    Stop();
    // Three in all, not more: the stop carried on from the step reached instead of starting again.
    EXPECT_EQ(3u, s_bloatCalls);
    EXPECT_EQ(*store.Find(0x8203), Read(0x8203));
    Start(store);
    FileCliSetMode(FILECLI_MODE_LIMITED);

    const uint32_t map = Request({0x8001});
    // The queue is run throughout, so it is the mode that holds the map back and not an idle
    // client thread.
    for (int i = 0; i < 200; ++i) {
        FileCliRunQueued();
        ExeSleep(1);
    }
    EXPECT_EQ("<absent>", Read(0x8201));
    EXPECT_NE(FILECLI_STATE_DONE, FileCliGetState(map));
    // Leaving limited mode releases the waiting map, and the same request finishes.
    FileCliSetMode(0);
    ASSERT_TRUE(WaitDone(map));
    EXPECT_EQ(*store.Find(0x8201), Read(0x8201));
}

// A file the server never sends leaves its record waiting; the records behind it are stored all
// the same.
TEST_F(FileCliTest, AFileThatNeverComesHoldsUpNoOther) {
    Testing::FilePeerStore& store = NewStore(CLI_DEPEND_ID, CLI_PROGRAM_ID);
    store.Add({0x8302, 0x8002, FileBytes(161, 800), {}});
    std::string table = store.DependTable();
    // One table entry: file id, base id and a zero. It is appended to the store's own table, so
    // the client accepts 0x8009 as a known file and asks for it.
    const uint32_t missing[3] = {0x8309, 0x8009, 0};  // named by the table, lacking on the server
    table.append(reinterpret_cast<const char*>(missing), sizeof(missing));
    Write(CLI_DEPEND_ID, FC_BASE_DEPEND_TABLE, table);
    Start(store);
    const uint32_t never = Request({0x8009}, 0);
    // The request for the missing file must be out before the second one is made, so that its
    // record stands ahead of the other.
    ASSERT_TRUE(m_peer->WaitClientMessage(FC_CLI_REQUEST));
    ASSERT_TRUE(WaitDone(Request({0x8002}, 0)));
    EXPECT_EQ(*store.Find(0x8302), Read(0x8302));
    // The test ends with this request still open, so TearDown also covers stopping a client that
    // has unfinished work.
    EXPECT_NE(FILECLI_STATE_DONE, FileCliGetState(never));
}

// The trailer is the stream's last three words. The second is the size of the output, and the
// third is the size of the data as held, where 0 means the data is not compressed and the output
// size counts for both.
TEST(FcParked, TrailerIsCheckedBeforeUse) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;  // stream as 32-bit words
        bool good;
        uint32_t dataBytes;
    };
    // In the first case 8 bytes of data unpack to 20. In the second the last word is 0, so the
    // data size is taken from the output size, 4. The third claims 12 bytes of data where only 4
    // stand before the trailer.
    const Case cases[] = {
        {"compressed", {0x11111111, 0x22222222, 0xC0DE, 20, 8}, true, 8},
        {"decompressed", {0x11111111, 0xC0DE, 4, 0}, true, 4},
        {"names more than it holds", {0x11111111, 0xC0DE, 20, 12}, false, 0},
        {"no output bytes", {0x11111111, 0xC0DE, 0, 4}, false, 0},
        {"only a trailer of zero", {0, 0, 0}, false, 0},
        {"shorter than a trailer", {0xC0DE, 4}, false, 0},
        {"oversized", {0x11111111, 0xC0DE, FC_FILE_MAX_BYTES + 1, 4}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stream(c.words.size() * 4, '\0');
        memcpy(stream.data(), c.words.data(), stream.size());
        FcParked parked{};
        EXPECT_EQ(c.good, FcParkedParse(stream.data(), uint32_t(stream.size()), &parked));
        if (c.good) {
            EXPECT_EQ(c.dataBytes, parked.dataBytes);
        }
    }
    FcParked parked{};
    // Eleven bytes is one short of the trailer and no whole number of words, a length the table of
    // cases cannot express.
    EXPECT_FALSE(FcParkedParse("abcdefghijk", 11, &parked));
}

}  // namespace
