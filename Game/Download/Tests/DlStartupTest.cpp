#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Reg.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Url.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlArchive.h"
#include "Game/Download/DlStartupInt.h"
#include "Game/Download/DlTrack.h"
#include "Game/Download/DlWindow.h"
#include "Game/Download/Download.h"
#include "Net/FileCli/FcSrv.h"
#include "Net/FileCli/FcStore.h"
#include "Net/FileCli/FileCli.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/FilePeer.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"
#include "Testing/PropScope.h"
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dlstartuptest {

constexpr uint32_t DEPEND_FILE_ID = 0x7FFF0001;
constexpr uint32_t EXTRA_BASE_ID = 0x7FFE0000;  // dependencies outside the manifest
constexpr uint32_t EXTRA_FILES = 3;

std::string s_host;
std::vector<uint32_t> s_hostAddresses;
uint32_t ResolveLoopback(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
    *count = 0;
    if (s_host != host || !maxAddrs)
        return 1;
    for (const uint32_t address : s_hostAddresses)
        if (*count < maxAddrs)
            addrs[(*count)++] = htonl(address);
    return 0;
}
uint32_t ResolveNothing(const char*, uint32_t*, uint32_t, uint32_t* count) {
    *count = 0;
    return 1;
}

void NoSleep(uint32_t) {}
// Windows without a player: after 6,000 polls in which the download's progress stood still the
// window counts as closed, so that a run waiting for input fails instead of hanging, while a
// download that moves, however slowly the machine runs it, is waited for.
uint32_t s_pumps;
uint32_t s_lastMove;
std::array<uint32_t, 3> s_lastProgress;
uint32_t NoPump(DnDialog*) {
    if (s_pumps == 0) {
        s_lastMove = 0;
        s_lastProgress = {};
    }
    uint32_t key, percent, phase, bytes, rate, filesLeft;
    DownloadPollProgressDetail(&key, &percent, &phase, &bytes, &rate, &filesLeft);
    const std::array<uint32_t, 3> progress = {phase, bytes, filesLeft};
    ++s_pumps;
    if (progress != s_lastProgress) {
        s_lastProgress = progress;
        s_lastMove = s_pumps;
    }
    return s_pumps - s_lastMove < 6000 ? 1 : 0;
}
// Confirms a failure overlay as soon as it shows.
uint32_t ConfirmingPump(DnDialog* dlg) {
    if (DnDialogFind(dlg, DL_UPDATE_ID_FAILED_OK))
        dlg->OnCommand(DL_UPDATE_ID_FAILED_OK);
    return NoPump(dlg);
}
uint32_t Tick() {
    return 0;
}
// A clock that moves 100 ms at every reading: a stall takes a few hundred polls.
uint32_t s_fakeNow;
uint32_t AdvancingTick() {
    return s_fakeNow += 100;
}
void NoChapter(uint32_t) {}

struct Patched {
    std::string data;
    std::u16string target;
    bool image;
};
std::vector<Patched> s_patched;
bool RecordPatch(const void* data, uint32_t bytes, const char16_t* target, bool image) {
    s_patched.push_back({std::string(static_cast<const char*>(data), bytes), target, image});
    return true;
}

std::string Placeholder(uint32_t id) {
    return "placeholder of file " + std::to_string(id);
}

std::u16string WideNative(const std::string& native) {
    char16_t wide[MAX_PATH];
    EXPECT_TRUE(OsPathFromNative(native.c_str(), wide, MAX_PATH));
    return wide;
}

// A fresh program folder without "Vh.dat", one loopback file server holding manifest 0 (and a
// few dependencies of its first files), and the server names resolved to it.
class StartupDownload : public ::testing::Test {
protected:
    void SetUp() override {
        s_patched.clear();
        s_pumps = 0;
        s_hostAddresses = {0x7F000003u};
        ExeIoInitialize();
        OsRegSetMachineRoot(m_dir.File("machine").c_str());
        InstallInit(INSTALL_STRINGS_ENGLISH, {0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        ASSERT_EQ(0, std::system(
                         ("mkdir -p '" + m_dir.File("game") + "' '" + m_dir.File("machine") + "'").c_str()));
        m_programDir = WideNative(m_dir.File("game")) + u"\\";
        m_hooks = {NoSleep, NoPump, Tick, m_programDir.c_str(), u"", NoChapter};
        DownloadSetTestHooks(&m_hooks);
        char16_t name[128];
        DnsNameBuild(DNS_BASE_SERVER, u"File", 1, int32_t(AppGetProgramId()), 128, name, 0);
        s_host = Testing::Utf8(name);
        AddrLookupSetResolver(ResolveLoopback);
        m_profile = Testing::Wide(m_dir.File("port.ini"));
        FcSrvSetProfilePath(m_profile.c_str());
        DlSetPatchProc(RecordPatch);
        ASSERT_EQ(1u, DownloadArchiveOpen(1));
        // The download runs in the interactive context, which exists once the archive is open.
        m_context = std::make_unique<Testing::PropScope>();
        DownloadEnable(true);
    }
    void TearDown() override {
        DlStopClient();
        m_peer.reset();
        m_context.reset();
        DownloadEnable(false);
        DlResetHeadless();
        DlSetPatchProc(nullptr);
        while (DownloadArchiveGetRefCount())
            DownloadArchiveRelease();
        DownloadSetTestHooks(nullptr);
        FcSrvSetProfilePath(nullptr);
        AddrLookupSetResolver(nullptr);
        InstallDestroy();
        OsRegSetMachineRoot(nullptr);
        ExeIoDestroy();
    }

    void Serve(uint32_t programFileId, const std::string& program = "#!/bin/sh\nexit 0\n",
               const std::vector<Testing::FilePeerFile>& others = {}) {
        m_store = std::make_unique<Testing::FilePeerStore>(DEPEND_FILE_ID, programFileId);
        for (const Testing::FilePeerFile& file : others)
            m_store->Add(file);
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGet(0, &count);
        for (uint32_t i = 0; i < EXTRA_FILES; ++i)
            m_store->Add({EXTRA_BASE_ID + i, EXTRA_BASE_ID + i, Placeholder(EXTRA_BASE_ID + i), {}});
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint32_t> depends;
            if (i < EXTRA_FILES)
                depends.push_back(EXTRA_BASE_ID + i);
            m_store->Add({ids[i], ids[i], Placeholder(ids[i]), depends});
        }
        if (programFileId != ConstManifestGetStamp())
            m_store->Add({programFileId, programFileId, program, {}});
        m_peer = std::make_unique<Testing::FilePeer>(m_store.get(), 3);
        ASSERT_NE(0, m_peer->Port());
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"File", u"ClientPort", m_peer->Port(), 0);
        ASSERT_TRUE(ProfileSave(profile, m_profile.c_str()));
        ProfileClose(profile);
    }
    // Steps every 10 ms as the program's timer does, until the run ends. However slow the machine,
    // a run that makes progress is waited for; one whose state and progress stand still for a
    // minute has hung.
    uint32_t Run(bool image = false, const std::function<void(uint32_t state)>& eachStep = {}) {
        DownloadStartHeadless(image, 0);
        DownloadTrackBegin(0, 0);
        uint32_t state = DOWNLOAD_STATE_WAITING;
        std::array<uint32_t, 4> last = {};
        auto moved = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - moved < std::chrono::seconds(60)) {
            state = DownloadHeadlessStep();
            if (eachStep)
                eachStep(state);
            uint32_t key, percent, phase, bytes, rate, filesLeft;
            DownloadPollProgressDetail(&key, &percent, &phase, &bytes, &rate, &filesLeft);
            m_lastPercent = percent;
            if (state >= DOWNLOAD_STATE_EXE_PATCHED)
                break;
            const std::array<uint32_t, 4> now = {state, phase, bytes, filesLeft};
            if (now != last) {
                last = now;
                moved = std::chrono::steady_clock::now();
            }
            ExeSleep(10);
        }
        DownloadTrackEnd();
        return state;
    }
    // File ids the newest connection of the peer asked for.
    std::vector<uint32_t> RequestedIds(Testing::FilePeer& peer) {
        std::vector<uint32_t> ids;
        for (const std::string& message : peer.ClientLog()) {
            if (message.size() < 2 || uint8_t(message[1]) != 3)
                continue;
            for (size_t at = 4; at + 8 <= message.size(); at += 8) {
                uint32_t id = 0;
                memcpy(&id, message.data() + at, 4);
                ids.push_back(id);
            }
        }
        return ids;
    }
    uint32_t ManifestFilesWrong() {
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGet(0, &count);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < count; ++i)
            wrong += Read(ids[i]) != Placeholder(ids[i]);
        return wrong;
    }
    std::string Read(uint32_t id) {
        uint32_t error = 0;
        HFile file = ArchiveFileOpen(DownloadArchiveGetInterface(), id, 0, FILE_OPEN_READ, &error);
        if (!file)
            return "<absent>";
        uint32_t bytes = 0;
        void* data = FileReadAll(file, &bytes);
        std::string out(static_cast<const char*>(data), bytes);
        FileFreeData(file, data);
        HandleClose(file);
        return out;
    }

    std::unique_ptr<Testing::PropScope> m_context;
    Testing::EnvScope m_display{"DISPLAY", nullptr};
    Testing::TempDir m_dir;
    std::u16string m_programDir;
    std::u16string m_profile;
    DownloadTestHooks m_hooks{};
    std::unique_ptr<Testing::FilePeerStore> m_store;
    std::unique_ptr<Testing::FilePeer> m_peer;
    uint32_t m_lastPercent = 0;
};

TEST_F(StartupDownload, DisabledDownloadingIsDoneAtOnce) {
    DownloadEnable(false);
    DownloadStartHeadless(false, 0);
    EXPECT_EQ(uint32_t{DOWNLOAD_STATE_DONE}, DownloadHeadlessStep());
}

TEST_F(StartupDownload, TheOwnProgramIdFetchesManifestZeroAndItsDependencies) {
    Serve(ConstManifestGetStamp());
    ASSERT_EQ(uint32_t{DOWNLOAD_STATE_DONE}, Run());
    EXPECT_EQ(100u, m_lastPercent);
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    ASSERT_EQ(4947u, count);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < count; ++i)
        wrong += Read(ids[i]) != Placeholder(ids[i]);
    EXPECT_EQ(0u, wrong);
    for (uint32_t i = 0; i < EXTRA_FILES; ++i)
        EXPECT_EQ(Placeholder(EXTRA_BASE_ID + i), Read(EXTRA_BASE_ID + i));
    FileCliProgress progress{};
    FileCliPollProgress(&progress);
    EXPECT_EQ(progress.totalFileCount, progress.bloatIndex);
    EXPECT_EQ(progress.totalFileCount, progress.downloadIndex);
    EXPECT_TRUE(s_patched.empty());
}

TEST_F(StartupDownload, AnotherProgramIdFetchesAndHandsOverTheExecutable) {
    const uint32_t newProgram = ConstManifestGetStamp() + 1;
    Serve(newProgram);
    ASSERT_EQ(uint32_t{DOWNLOAD_STATE_EXE_PATCHED}, Run(true));
    ASSERT_EQ(1u, s_patched.size());
    EXPECT_EQ("#!/bin/sh\nexit 0\n", s_patched[0].data);
    EXPECT_TRUE(s_patched[0].image);
    const std::u16string target = s_patched[0].target;
    ASSERT_GE(target.size(), 3u);
    EXPECT_EQ(u"/Vh", target.substr(target.size() - 3));
}

// The self-patcher itself: the served program lands beside the installed one, executable, and runs.
TEST_F(StartupDownload, ANewExecutableLandsBesideTheInstalledProgramAndRuns) {
    HOsRegKey key = OsRegCreateKey(HKEY_LOCAL_MACHINE, InstallGetRegistryFolder(), KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, key);
    ASSERT_EQ(0u, OsRegWriteString(key, u"Path", Testing::Wide(m_dir.File("game/Vh")).c_str()));
    OsRegCloseKey(key);
    const std::string ran = m_dir.File("ran");
    Serve(ConstManifestGetStamp() + 1,
          "#!/bin/sh\necho \"$0\" > '" + ran + ".part' && mv '" + ran + ".part' '" + ran + "'\n");
    DlSetPatchProc(nullptr);
    ASSERT_EQ(uint32_t{DOWNLOAD_STATE_EXE_PATCHED}, Run());
    // The hand-over waits for this process's end; a child of it ends at once and hands over.
    ASSERT_TRUE(OsHandOverPending());
    const pid_t child = fork();
    if (child == 0) {
        OsHandOver();
        _exit(127);
    }
    OsHandOverCancel();
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(Testing::WaitUntil([&] { return std::filesystem::exists(ran); }, 10000));
    EXPECT_EQ(m_dir.File("game/Vh.tmp") + "\n", m_dir.Read("ran"));
    struct stat info {};
    ASSERT_EQ(0, stat(m_dir.File("game/Vh.tmp").c_str(), &info));
    EXPECT_EQ(0755u, info.st_mode & 07777);
}

// No file server name resolves: the client reports a connection failure and the run fails at once,
// without waiting for the stall time (the clock here never moves), and tells the player (no display
// here: the standard error and the log).
TEST_F(StartupDownload, NoServerNameResolvingFailsAtOnceAndSaysSo) {
    AddrLookupSetResolver(ResolveNothing);
    Serve(ConstManifestGetStamp());
    Testing::LogCapture log;
    EXPECT_EQ(uint32_t{DOWNLOAD_STATE_FAILED}, Run());
    EXPECT_TRUE(log.Contains("Download: no file server can be reached"));
    EXPECT_FALSE(log.Contains("giving up"));
    EXPECT_TRUE(log.Contains("Unable To Connect"));
}

// The file client started in the interactive context hears that context's quit: a map, which
// only the client's thread may bloat, is parked for the next run there and then, not when the
// download layer is destroyed.
constexpr uint32_t MAP_FILE_ID = 0x7FFD1000;
void StartAndRequestMap(const EvtHeader*, const void*) {
    DownloadStartHeadless(false, 0);
    FileCliRequest(&MAP_FILE_ID, 1, 1);
}

TEST_F(StartupDownload, AMapWaitingForTheClientThreadIsParkedWhenItsContextQuits) {
    std::string map = "fflh";
    map += char(3);
    map += "map chunks that only the client thread may bloat";
    m_context.reset();
    EvtTesting::CEvtTestLoop loop;
    Serve(ConstManifestGetStamp(), "#!/bin/sh\nexit 0\n", {{MAP_FILE_ID, MAP_FILE_ID, map, {}}});
    EvtContextCreateInteractive(StartAndRequestMap, 0, nullptr, nullptr);
    loop.Run();
    // The depend table and the map have arrived; nobody runs the client thread's queue.
    ASSERT_TRUE(Testing::WaitUntil(
        [] {
            FileCliProgress progress{};
            FileCliPollProgress(&progress);
            return progress.totalFileCount >= 2 && progress.downloadIndex == progress.totalFileCount;
        },
        30000));
    ExeArchiveFile* archive = ArchiveGetExe(DownloadArchiveGetInterface());
    EXPECT_FALSE(ExeArchiveFileFind(archive, MAP_FILE_ID, FC_STREAM_PARKED));
    m_peer.reset();  // its thread runs in an event context of its own
    EvtSetFrameRate(0);
    EvtQuit();
    for (int i = 0; i < 10 && EvtContextCount(); ++i) {
        loop.clock.Advance(20);
        loop.Run();
    }
    ASSERT_EQ(0u, EvtContextCount());
    EXPECT_TRUE(Testing::WaitUntil([&] { return ExeArchiveFileFind(archive, MAP_FILE_ID, FC_STREAM_PARKED); },
                                   30000));
    EXPECT_FALSE(ExeArchiveFileFind(archive, MAP_FILE_ID, 0));
}

TEST_F(StartupDownload, ASecondStartFindsEverythingCurrentAndRequestsNothing) {
    Serve(ConstManifestGetStamp());
    ASSERT_EQ(uint32_t{DOWNLOAD_STATE_DONE}, Run());
    const uint32_t connections = m_peer->Connections();
    DlStopClient();
    DlResetHeadless();
    ASSERT_EQ(uint32_t{DOWNLOAD_STATE_DONE}, Run());
    EXPECT_EQ(100u, m_lastPercent);
    ASSERT_GT(m_peer->Connections(), connections);
    ASSERT_TRUE(m_peer->WaitConnectData());
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    const std::set<uint32_t> manifest(ids, ids + count);
    const std::vector<uint32_t> requested = RequestedIds(*m_peer);
    for (const uint32_t id : requested)
        EXPECT_EQ(0u, manifest.count(id)) << "file " << id << " was fetched again";
}

// A string file outside manifest 0, and the decode that needs it.
constexpr uint32_t STRING_FILE_ID = 0x7FFD0000;
void RequestStringFile(uint32_t fileId) {
    DownloadFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
}
std::u16string s_decoded;
void KeepDecoded(uintptr_t, const char16_t* text) {
    s_decoded = text;
}

TEST_F(StartupDownload, ADecodeWhoseStringFileIsMissingGetsItFromTheFileServer) {
    Testing::StringFileWriter strings;
    strings.Add(Testing::StringRecordPackedAuto(u"zero"));
    strings.Add(Testing::StringRecordPackedAuto(u"served %num1%"));
    Serve(ConstManifestGetStamp(), "#!/bin/sh\nexit 0\n",
          {{STRING_FILE_ID, STRING_FILE_ID, strings.Bytes(), {}}});
    ASSERT_EQ(uint32_t{DOWNLOAD_STATE_DONE}, Run());
    ASSERT_EQ("<absent>", Read(STRING_FILE_ID)) << "not in manifest 0";

    TextUpdate(RequestStringFile, 2);
    char16_t path[3];
    MakeArchiveFilePath(STRING_FILE_ID, path);
    const char16_t* paths[] = {path};
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, 1, paths);
    s_decoded = u"<none>";
    TextDecode(TextEncode(1, TEXT_PARAM_NUM1, 5u, 0), KeepDecoded, 0);
    for (uint32_t waited = 0; waited < 20000 && s_decoded == u"<none>"; waited += 10) {
        ExeSleep(10);
        TextTick(10);
    }
    EXPECT_EQ(u"served 5", s_decoded);
    EXPECT_EQ(strings.Bytes(), Read(STRING_FILE_ID));
    const std::vector<uint32_t> requested = RequestedIds(*m_peer);
    EXPECT_EQ(1, std::count(requested.begin(), requested.end(), STRING_FILE_ID)) << "asked for once";
}

TEST_F(StartupDownload, AResetMidTransferGoesOnWithTheOtherServer) {
    Serve(ConstManifestGetStamp());
    // A second server on another loopback address and the same port; the name gives both.
    Testing::FilePeer second(m_store.get(), 4, m_peer->Port());
    ASSERT_NE(0, second.Port());
    s_hostAddresses = {0x7F000003u, 0x7F000004u};
    // Both servers hold their greeting, so no file can go out before the reset is armed on the
    // server the client reached first, however late this thread gets to look.
    m_peer->SetAutoHello(false);
    second.SetAutoHello(false);
    bool faulted = false;
    const uint32_t state = Run(false, [&](uint32_t) {
        if (faulted || !(m_peer->Connections() || second.Connections()))
            return;
        Testing::FilePeer& first = m_peer->Connections() ? *m_peer : second;
        first.SetFault(Testing::FILEPEER_RESET_MID_FILE);
        faulted = true;
        m_peer->SetAutoHello(true);
        second.SetAutoHello(true);
        first.ReleaseHello();
    });
    ASSERT_TRUE(faulted);
    ASSERT_EQ(uint32_t{DOWNLOAD_STATE_DONE}, state);
    EXPECT_EQ(0u, ManifestFilesWrong());
    EXPECT_GE(m_peer->Connections() + second.Connections(), 2u);
}

TEST_F(StartupDownload, AServerThatStopsSendingFailsTheRunAfterTheStallTime) {
    Serve(ConstManifestGetStamp());
    m_hooks.tick = AdvancingTick;
    DownloadSetTestHooks(&m_hooks);
    Testing::LogCapture log;
    DownloadStartHeadless(false, 0);
    uint32_t state = DOWNLOAD_STATE_WAITING;
    bool silenced = false;
    for (uint32_t waited = 0; waited < 300000 && state < DOWNLOAD_STATE_EXE_PATCHED; waited += 10) {
        state = DownloadHeadlessStep();
        if (!silenced && state == DOWNLOAD_STATE_UPDATING_MANIFEST) {
            m_peer->SetFault(Testing::FILEPEER_SILENCE);
            silenced = true;
        }
        ExeSleep(10);
    }
    ASSERT_TRUE(silenced);
    EXPECT_EQ(uint32_t{DOWNLOAD_STATE_FAILED}, state);
    EXPECT_TRUE(log.Contains("Download: the file server sent nothing for 45 s while files were requested"));
}

TEST_F(StartupDownload, TheWindowedRunFetchesTheManifestAndKeepsItsWindowUntilClosed) {
    Serve(ConstManifestGetStamp());
    m_hooks.sleep = nullptr;
    DownloadSetTestHooks(&m_hooks);
    EXPECT_EQ(1u, DownloadStartWindowed(false, false, false, false, 0));
    EXPECT_EQ(0u, ManifestFilesWrong());
    EXPECT_TRUE(s_patched.empty());
    // No patch file was probed for: the program is current.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("game/Vh.tmp")));
    // The window stays until the game closes it.
    EXPECT_NE(nullptr, DlGetUpdateWindow());
    DownloadCloseWindow();
    EXPECT_EQ(nullptr, DlGetUpdateWindow());
}

TEST_F(StartupDownload, TheWindowedImageRunEndsTheProgramOnceEverythingIsFetched) {
    Serve(ConstManifestGetStamp());
    m_hooks.sleep = nullptr;
    DownloadSetTestHooks(&m_hooks);
    EXPECT_EQ(0u, DownloadStartWindowed(false, true, false, false, 0));
    EXPECT_EQ(0u, ManifestFilesWrong());
    DownloadCloseWindow();
}

TEST_F(StartupDownload, TheWindowedRunProbesAndHandsOverANewExecutable) {
    const uint32_t newProgram = ConstManifestGetStamp() + 1;
    Serve(newProgram);
    m_hooks.sleep = nullptr;
    DownloadSetTestHooks(&m_hooks);
    EXPECT_EQ(0u, DownloadStartWindowed(false, false, false, true, 0));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("game/Vh.tmp")));
    ASSERT_EQ(1u, s_patched.size());
    EXPECT_EQ("#!/bin/sh\nexit 0\n", s_patched[0].data);
    EXPECT_TRUE(s_patched[0].image);
    DownloadCloseWindow();
}

TEST_F(StartupDownload, TheWindowedRunWithoutAServerEndsOnlyWhenTheFailureIsConfirmed) {
    AddrLookupSetResolver(ResolveNothing);
    Serve(ConstManifestGetStamp());
    m_hooks.sleep = nullptr;
    // No name resolves: the failure shows without waiting for the stall time (the clock stands).
    m_hooks.pump = ConfirmingPump;
    DownloadSetTestHooks(&m_hooks);
    Testing::LogCapture log;
    DlSetFailure(DOWNLOAD_FAILURE_NONE);
    EXPECT_EQ(0u, DownloadStartWindowed(false, false, false, false, 0));
    EXPECT_EQ(nullptr, DlGetUpdateWindow());
    EXPECT_TRUE(log.Contains("Download: no file server can be reached"));
    EXPECT_EQ(uint32_t{DOWNLOAD_FAILURE_DOWNLOAD}, DownloadGetFailure());
}

TEST_F(StartupDownload, ASnapshotInstallationIgnoresTheInstallFlag) {
    // The archive opens again (in the default context) with a snapshot beside it.
    m_context.reset();
    while (DownloadArchiveGetRefCount())
        DownloadArchiveRelease();
    uint32_t error = 0;
    HArchive snapshot = ArchiveOpen(WideNative(m_dir.File("game/Vh.snapshot")).c_str(), 3, &error, nullptr);
    ASSERT_TRUE(snapshot) << error;
    HandleClose(snapshot);
    ASSERT_EQ(1u, DownloadArchiveOpen(1));
    ASSERT_TRUE(DownloadArchiveGetSnapshot());
    m_context = std::make_unique<Testing::PropScope>();
    Serve(ConstManifestGetStamp());
    m_hooks.sleep = nullptr;
    DownloadSetTestHooks(&m_hooks);
    // Install mode would open the small window and fetch the executable into a chosen folder.
    EXPECT_EQ(1u, DownloadStartWindowed(true, false, false, false, 0));
    ASSERT_NE(nullptr, DlGetUpdateWindow());
    EXPECT_EQ(640u, DlGetUpdateWindow()->m_width) << "the large window, halved without a screen";
    EXPECT_TRUE(s_patched.empty());
    EXPECT_EQ(0u, ManifestFilesWrong());
    DownloadCloseWindow();
}

TEST_F(StartupDownload, DisabledDownloadingStartsTheGameWithoutAWindow) {
    DownloadEnable(false);
    EXPECT_EQ(1u, DownloadStartWindowed(false, false, false, false, 0));
}

}  // namespace dlstartuptest
