#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Input/OsGamepad.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsAnsi.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Reg.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Event/Event.h"
#include "Engine/Event/EvtQueue.h"
#include "Engine/Event/EvtRec.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Comm/CommCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlFileCliOps.h"
#include "Game/Download/Download.h"
#include "Game/Main/Main.h"
#include "Game/Main/MainInt.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/PrefHost.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiContext.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiRoot.h"
#include "Game/Ui/UiScreen.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"
#include "Testing/PropScope.h"
#include "Testing/SdlInput.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Pieces that need no running program ----

TEST(MainTest, RandomSeedsHashTheFileTimesTwoMixedWords) {
    const uint64_t fileTime = 0x01D6A5B4C3D2E1F0ull;
    const uint32_t lo = 0xC3D2E1F0;
    const uint32_t hi = 0x01D6A5B4;
    const uint32_t a = ((lo >> 10) | (hi << 22)) ^ ~lo;
    const uint32_t b = ~hi ^ lo;
    uint32_t seed1 = 0;
    uint32_t seed2 = 0;
    MainRandomSeeds(fileTime, &seed1, &seed2);
    // The words' four bytes, low byte first, as this machine stores them.
    EXPECT_EQ(HashBytes(&a, 4), seed1);
    EXPECT_EQ(HashBytes(&b, 4), seed2);
    EXPECT_NE(seed1, seed2);
}

TEST(MainTest, TheInterfaceShutdownGivesBackTheMessageBoxIcons) {
    const uint32_t before = HandleGetAllocCount();
    const HFrameImageList icons = FrameImageListCreate(GR_FORMAT_ARGB_8888, 0, 0, {32, 32}, 3);
    ASSERT_TRUE(icons);
    DlgMsgSetImageList(icons);
    FrameImageListClose(icons);
    EXPECT_LT(before, HandleGetAllocCount()) << "the dialog module keeps its reference";
    UiShutdown();
    EXPECT_EQ(before, HandleGetAllocCount());
}

TEST(MainTest, SoundSwitchesChooseInTheirOrder) {
    const struct {
        const char16_t* line;
        int32_t device;
        uint32_t value;
    } cases[] = {
        {u"", 0, 0},
        {u"-nosound -mute -dsound -sndasio -sndwinmm -sndfastbuf -fmod", SND_DEVICE_NONE, 0},
        {u"-mute -dsound -fmod", SND_DEVICE_MUTE, 0},
        {u"-dsound -sndasio", SND_DEVICE_DSOUND, 0},
        {u"-sndasio -sndwinmm", SND_DEVICE_KIT, SND_KEY_ASIO},
        {u"-sndwinmm -sndfastbuf", SND_DEVICE_KIT, SND_KEY_WINMM},
        {u"-sndfastbuf -fmod", 0, SND_KEY_FASTBUF},  // the device stays as it is
        {u"-fmod", SND_DEVICE_KIT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Testing::Utf8(c.line));
        ParamReset();
        ParamParseCommandLine(c.line);
        const MainSoundChoice choice = MainChooseSoundDevice();
        EXPECT_EQ(c.device, choice.device);
        EXPECT_EQ(c.value, choice.value);
    }
    ParamReset();
}

TEST(MainTest, ProgramFileNameIsOneWithoutExtensionOrWithExe) {
    EXPECT_TRUE(MainIsProgramFileName(u"/opt/game/Vh"));
    EXPECT_TRUE(MainIsProgramFileName(u"C:\\Game\\Vh.EXE"));
    EXPECT_FALSE(MainIsProgramFileName(u"/opt/game/Vh.tmp"));
    EXPECT_FALSE(MainIsProgramFileName(u"/opt/game/Vh.003"));
}

class LoginInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParamReset();
        MainSetLocalPrefsPath(Testing::Wide(m_dir.File("Prefs.ini")).c_str());
    }
    void TearDown() override {
        PrefDestroy();
        PrefSetHost(nullptr);
        MainSetLocalPrefsPath(nullptr);
        ParamReset();
    }
    Testing::TempDir m_dir;
};

TEST_F(LoginInfoTest, SwitchesWinOverPreferencesAndTextsAreCut) {
    ParamSetFlag(PARAM_FLAG_LOGIN_BIT1, 1);
    ParamParseCommandLine(u"-email a@b.example -character AVeryLongCharacterNameIndeed -password pw -fmod");
    MainInstallPrefHost();
    PrefLoad();
    LoginInfo info;
    MainGetLoginInfo(&info);
    EXPECT_EQ(2u, info.flags);
    EXPECT_EQ("a@b.example", Testing::Utf8(info.email));
    EXPECT_EQ("AVeryLongCharacterN", Testing::Utf8(info.characterName));  // 19 and the terminator
    EXPECT_EQ("pw", Testing::Utf8(info.password));
    EXPECT_EQ(0u, info.software3dSound);  // forced off by the fmod switch
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), info.volMusic);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), info.textureLod);
    EXPECT_EQ(0u, info.modifierKeys);
}

TEST_F(LoginInfoTest, EmptyTextsComeFromThePreferencesWithoutAnAssertion) {
    ParamParseCommandLine(u"");
    MainInstallPrefHost();
    PrefLoad();
    PrefSetString(PREF_STRING_EMAIL, u"saved@b.example");
    LoginInfo info;
    MainGetLoginInfo(&info);
    EXPECT_EQ("saved@b.example", Testing::Utf8(info.email));
    EXPECT_EQ("", Testing::Utf8(info.characterName));
    EXPECT_EQ(0u, info.flags);
}

// The program's preferences store the game windows' mapped values through the windows' own tables:
// the skill lists' rarity filter and view mode start at the table's first value (2), a sort method
// is stored as its table says (3 as 7) and read back as the client's, and a stored value no table
// names reads as the first entry's.
TEST_F(LoginInfoTest, TheGameWindowsMappedValuesAreStoredAndDefaultedThroughTheirTables) {
    ParamParseCommandLine(u"");
    MainInstallPrefHost();
    PrefLoad();
    EXPECT_EQ(2u, PrefGetValue(16));
    EXPECT_EQ(0u, PrefGetValue(17));
    EXPECT_EQ(2u, PrefGetValue(18));
    EXPECT_EQ(0u, PrefGetValue(0));
    const struct {
        uint32_t pref, client, stored;
    } cases[] = {{17, 3, 7}, {17, 7, 6}, {17, 2, 2}, {16, 0, 0}, {18, 1, 1}, {43, 3, 3}, {42, 2, 2}};
    for (const auto& c : cases) {
        PrefSetValue(c.pref, c.client);
        EXPECT_EQ(c.stored, PrefGetValueStored(c.pref)) << c.pref << " " << c.client;
        PrefSetValueStored(c.pref, c.stored);
        EXPECT_EQ(c.client, PrefGetValue(c.pref)) << c.pref << " " << c.stored;
    }
    PrefSetValueStored(17, 99);
    EXPECT_EQ(0u, PrefGetValue(17));
}

// Alt, Ctrl and Shift all held as the program starts (the keys the window saw through SDL) ask the
// interface for the safe display mode; any two of them do not.
TEST_F(LoginInfoTest, AltCtrlAndShiftHeldTogetherAskForTheSafeDisplay) {
    ParamParseCommandLine(u"");
    MainInstallPrefHost();
    PrefLoad();
    SDL_Window* system = nullptr;
    uint32_t id = 0;
    HOsWnd window = nullptr;
    ASSERT_EQ("", Testing::OpenSdlDeviceWindow("keys", 0, 0, &system, &id, &window));
    const auto pump = [] {
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        Testing::DrainInputQueue();
    };
    pump();
    struct Case {
        std::vector<SDL_Scancode> held;
        uint32_t expected;
    };
    const Case cases[] = {
        {{SDL_SCANCODE_LALT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT}, 1},
        {{SDL_SCANCODE_RALT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_RSHIFT}, 1},
        {{SDL_SCANCODE_LALT, SDL_SCANCODE_LCTRL}, 0},
        {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT}, 0},
        {{SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        for (SDL_Scancode key : c.held)
            ASSERT_TRUE(Testing::PushSdlKey(id, true, key));
        pump();
        LoginInfo info;
        MainGetLoginInfo(&info);
        EXPECT_EQ(c.expected, info.modifierKeys)
            << c.held.size() << " keys, first " << (c.held.empty() ? 0 : c.held[0]);
        for (SDL_Scancode key : c.held)
            ASSERT_TRUE(Testing::PushSdlKey(id, false, key));
        pump();
    }
    OsInputResetState();
    OsMsgUnbindWindow(window);
    SDL_DestroyWindow(system);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- The text cache's string files ----

struct TextFileRequest {
    std::vector<uint32_t> ids;
    uint32_t flags;
};
std::vector<TextFileRequest> s_textFileRequests;
uint32_t RecordTextFileRequest(const uint32_t* ids, uint32_t count, uint32_t flags) {
    s_textFileRequests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
    return uint32_t(s_textFileRequests.size());
}
uint32_t TextFileRequestState(uint32_t) {
    return FILECLI_STATE_CONNECTED;
}
void TextFileRequestCancel(uint32_t) {}
uint32_t TextFileRequestPoll(FileCliProgress* progress) {
    *progress = {};
    return 0;
}
bool TextFileRequestRunQueued() {
    return false;
}
void TextFileRequestSetMode(uint32_t) {}
const DlFileCliOps s_textFileOps = {RecordTextFileRequest, TextFileRequestState,     TextFileRequestCancel,
                                    TextFileRequestPoll,   TextFileRequestRunQueued, TextFileRequestSetMode};

TEST(MainTest, EveryTextLanguageHasItsStringFilesAndAMissingOneIsRequestedAtOnce) {
    Testing::PropScope scope;
    s_textFileRequests.clear();
    DlSetFileCliOps(&s_textFileOps);
    DownloadEnable(true);
    MainRegisterTextFiles();

    // The languages with tables refuse a second one; the others have none yet.
    const char16_t* one[] = {u"x"};
    for (uint32_t language : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 17u, 7u, 9u, 10u}) {
        SCOPED_TRACE(language);
        EXPECT_ASSERT(TextSetLanguageFiles(language, 1, one), "!m_fileArray[language].Count()");
    }
    TextSetLanguageFiles(11, 1, one);

    // Text 5,000 is string 904 of file 4 (1,024 strings a file): asked for alone, at high priority.
    struct Case {
        uint32_t language;
        TextId id;
        uint32_t file;
    };
    for (const Case c : {Case{0, 5000, 4}, Case{17, 1023, 0}, Case{10, 100297, 97}}) {
        SCOPED_TRACE(c.language);
        s_textFileRequests.clear();
        TextSetLanguage(c.language);
        TextDecode(
            TextEncodeId(c.id), [](uintptr_t, const char16_t*) {}, 0);
        const uint32_t fileId = ExtractArchiveFileId(ConstTextGetFileId(c.language)[c.file]);
        ASSERT_NE(0u, fileId);
        ASSERT_EQ(1u, s_textFileRequests.size());
        EXPECT_EQ(std::vector<uint32_t>{fileId}, s_textFileRequests[0].ids);
        EXPECT_EQ(2u, s_textFileRequests[0].flags) << "the file client's high priority";
    }

    DownloadEnable(false);
    DlFreeRequests();
    DlSetFileCliOps(nullptr);
}

// ---- The game's handlers on a context driven by the test ----

// The started game connects to its login server: here no name may reach the system's resolver.
std::atomic<uint32_t> s_lookups;
uint32_t RefuseEveryName(const char*, uint32_t*, uint32_t, uint32_t* count) {
    ++s_lookups;
    *count = 0;
    return 1;
}

class MainContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddrLookupSetResolver(RefuseEveryName);
        s_lookups = 0;
        ParamReset();
        MainResetForTests();
        MainSetLocalPrefsPath(Testing::Wide(m_dir.File("Prefs.ini")).c_str());
        // The game's start reads the composite catalogue from the archive.
        ASSERT_TRUE(m_archive.Ok());
        Testing::CompositeDataWriter catalogue;
        catalogue.Add(0, 0, {});
        catalogue.AddPlayerParts(1, 1, 0x7FFD0000, 0x7FFD0001, 0x7FFD0002);
        m_archive.Put(COMPOSITE_DATA_FILE_ID, catalogue.Save());
        // No file server and no download archive here: the start-up download has nothing to
        // fetch, and ends at once, as a disabled download does.
        DownloadEnable(false);
        // What the program's initialisation gives the interface before it starts: the web
        // addresses' language and the graphics libraries.
        UrlSetLanguage(0);
        ParamSetFlag(11, 1);
        InstallInit(INSTALL_STRINGS_ENGLISH, {0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
    }
    void TearDown() override {
        m_loop.EndAll();
        DownloadEnable(true);
        InstallDestroy();
        PrefDestroy();
        PrefSetHost(nullptr);
        MainSetLocalPrefsPath(nullptr);
        ParamReset();
        MainResetForTests();
        AddrLookupSetResolver(nullptr);
    }
    void Run() { m_loop.Run(); }
    // A frame: the clock moves past the frame period first.
    void Frame() {
        m_clock.Advance(17);
        Run();
    }
    void Queue(CEvtContext* context, uint32_t id) {
        EvtQueueAdd(&context->m_input, id, 0, nullptr, 0, nullptr, true);
    }

    EvtTesting::CEvtTestLoop m_loop;
    Testing::FakeClock& m_clock = m_loop.clock;
    Testing::TempDir m_dir;
    Testing::TempArchive m_archive;
};

TEST_F(MainContextTest, CreateHandlerStartsTheGameAt60FramesPerSecond) {
    ParamParseCommandLine(u"-nosound");
    CEvtContext* context = EvtContextCreateInteractive(MainOnCreate, 0, nullptr, nullptr);
    Run();
    EXPECT_TRUE(MainIsGameStarted());
    EXPECT_EQ(60u, EvtGetFrameRate());
    for (uint32_t id : {EVENT_QUIT, EVENT_ACTIVATE, EVENT_FOCUS_GAINED, EVENT_FOCUS_LOST, EVENT_TICK})
        EXPECT_TRUE(EvtDispatchHasHandlers(&context->m_handlers, id)) << "event " << id;

    // Focus gained asks the interface for its own limit; lost asks for 60; each tick asks again.
    // The interface answers for its device (a vertically synchronised one is paced by the display).
    Queue(context, EVENT_FOCUS_GAINED);
    Frame();
    EXPECT_TRUE(MainIsForeground());
    EXPECT_EQ(UiFrameRateFor(0), EvtGetFrameRate());
    EvtSetFrameRate(UiFrameRateFor(0) == 100 ? 120 : 100);  // fast enough to tick within a frame
    Frame();                                                // the tick sets the limit again every frame
    EXPECT_EQ(UiFrameRateFor(0), EvtGetFrameRate());
    Queue(context, EVENT_FOCUS_LOST);
    m_clock.Advance(3);
    Frame();
    EXPECT_FALSE(MainIsForeground());
    EXPECT_EQ(UiFrameRateFor(60), EvtGetFrameRate());

    EvtQuit();
    Frame();
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_EQ(1, EvtTesting::s_hostLog.quits);
}

TEST_F(MainContextTest, AMissingCatalogueEndsTheStartWithAnError) {
    m_archive.Remove(COMPOSITE_DATA_FILE_ID);
    Testing::LogCapture log;
    EvtContextCreateInteractive(MainOnCreate, 0, nullptr, nullptr);
    Run();
    Frame();
    EXPECT_TRUE(log.Contains("The composite catalogue is missing or corrupt, shutting down."));
    EXPECT_EQ(0u, EvtContextCount());
}

TEST_F(MainContextTest, ACorruptCatalogueIsDeletedAndEndsTheStartWithAnError) {
    m_archive.Put(COMPOSITE_DATA_FILE_ID, std::string(5, '\xFF'));
    Testing::LogCapture log;
    EvtContextCreateInteractive(MainOnCreate, 0, nullptr, nullptr);
    Run();
    Frame();
    EXPECT_TRUE(log.Contains("Failed to parse composite data file (corrupt)"));
    EXPECT_TRUE(log.Contains("The composite catalogue is missing or corrupt, shutting down."));
    EXPECT_EQ(0u, EvtContextCount());
    // Gone, so that the next start downloads it again.
    EXPECT_FALSE(ArchiveFileExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));
}

TEST_F(MainContextTest, FocusChangesOnlyWhenItDiffers) {
    MainSetForeground(1);
    EXPECT_TRUE(MainIsForeground());
    EvtSetFrameRate(33);
    MainOnFocusGained(nullptr, nullptr);  // already on: nothing happens
    EXPECT_EQ(33u, EvtGetFrameRate());
    MainOnFocusLost(nullptr, nullptr);
    EXPECT_FALSE(MainIsForeground());
    EXPECT_EQ(60u, EvtGetFrameRate());
    // Without a usable graphics device activation changes nothing.
    const uint32_t active = 1;
    MainOnActivate(nullptr, &active);
    EXPECT_FALSE(MainIsForeground());
    EvtSetFrameRate(0);
}

TEST_F(MainContextTest, HeadlessDownloadStartsTheGameWhenItIsDone) {
    ParamParseCommandLine(u"-nopatchui");
    EvtContextCreateInteractive(MainOnCreate, 0, nullptr, nullptr);
    Run();
    EXPECT_TRUE(MainIsGameStarted());
    // The started game looks its login server up at once: here the test's resolver answers.
    EXPECT_TRUE(Testing::WaitUntil([] { return s_lookups > 0; }, 5000));
}

// ---- Set-up and shut-down ----

TEST_F(MainContextTest, ExitEndsBeforeAnyCheckAndLocalServersNameThisMachine) {
    InstallDestroy();  // the fixture's texts: this start must end before it gives its own
    ParamSetFlag(PARAM_FLAG_LOCAL_SERVERS, 1);
    ParamParseCommandLine(u"-exit -authsrv login.example -portal portal.example");
    char16_t cwd[MAX_PATH];
    OsGetCurrentDirectory(MAX_PATH, cwd);
    MainInitialize();
    EXPECT_EQ(1, EvtTesting::s_hostLog.quits);
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_EQ("127.0.0.1", Testing::Utf8(ParamGetString(PARAM_STRING_AUTHSRV)));
    EXPECT_EQ("127.0.0.1", Testing::Utf8(ParamGetString(PARAM_STRING_PORTAL)));
    // The installation layer was never given its texts: no installation check ran.
    EXPECT_EQ(nullptr, InstallStringGet(0));
    MainDestroy();
    ExeTimerDestroy(OS_WAIT_INFINITE);  // the interrupt poll's timer goes with its thread
    OsSetCurrentDirectory(cwd);
}

TEST_F(MainContextTest, PlaybackRunEndsTheProcessWhenItsContextEnds) {
    // A record of a start and two frames.
    EvtRecStream stream;
    const EvtStart start = {Testing::FakeClock::DEFAULT_FILETIME, 100, 0};
    const uint32_t elapsed = 16;
    EvtRecAppend(&stream, EVENT_START, sizeof(start), &start, true);
    for (int i = 0; i < 2; ++i) {
        EvtRecAppend(&stream, EVENT_TICK, 4, &elapsed, true);
        EvtRecAppend(&stream, EVENT_RENDER, 4, &elapsed, true);
    }
    const std::u16string record = Testing::Wide(m_dir.File("play.rec"));
    ASSERT_EQ(1u, EvtRecSaveFile(&stream, record.c_str()));
    EvtRecDestroy(&stream);

    Testing::EnvScope data("XDG_DATA_HOME", m_dir.File("data").c_str());
    Testing::EnvScope config("XDG_CONFIG_HOME", m_dir.File("config").c_str());
    Testing::EnvScope runtime("XDG_RUNTIME_DIR", m_dir.Path().c_str());
    ParamSetString(PARAM_STRING_PLAYBACK, record.c_str());
    ParamParseCommandLine(u"-nosound");
    // Without downloading the windowed start-up starts the game at once (no server exists here).
    ParamSetFlag(PARAM_FLAG_NO_DOWNLOAD, 1);
    char16_t cwd[MAX_PATH];
    OsGetCurrentDirectory(MAX_PATH, cwd);
    InstallDestroy();  // the program's initialisation gives its own texts
    MainInitialize();
    // The set-up leaves the process running while the playback goes on.
    EXPECT_EQ(0, EvtTesting::s_hostLog.quits);
    ASSERT_EQ(1u, EvtContextCount());
    for (int i = 0; i < 10 && EvtContextCount(); ++i)
        Frame();
    EXPECT_TRUE(MainIsGameStarted());
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_EQ(1, EvtTesting::s_hostLog.quits);
    MainDestroy();
    InstallDestroy();
    ExeTimerDestroy(OS_WAIT_INFINITE);
    OsSetCurrentDirectory(cwd);
}

// Ctrl+C while the start still opens its archive or checks for another copy asks for the end before
// the game's context exists: the start makes none and ends in order, and nothing reads as a failure.
TEST_F(MainContextTest, AnInterruptDuringTheStartMakesNoContextAndLogsNoError) {
    Testing::EnvScope data("XDG_DATA_HOME", m_dir.File("data").c_str());
    Testing::EnvScope config("XDG_CONFIG_HOME", m_dir.File("config").c_str());
    Testing::EnvScope runtime("XDG_RUNTIME_DIR", m_dir.Path().c_str());
    ParamParseCommandLine(u"-nosound -nopatchui");
    ParamSetFlag(PARAM_FLAG_NO_DOWNLOAD, 1);
    char16_t cwd[MAX_PATH];
    OsGetCurrentDirectory(MAX_PATH, cwd);
    InstallDestroy();  // the program's initialisation gives its own texts
    Testing::LogCapture log;
    // What the interrupt does: the request, then the end of every context (none yet).
    OsWindowRequestEnd();
    EvtQuit();
    MainInitialize();
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_FALSE(MainIsGameStarted());
    EXPECT_LE(1, EvtTesting::s_hostLog.quits) << "the process is told to end";
    EXPECT_EQ(0u, log.Count(LOG_ERROR));
    EXPECT_FALSE(log.Contains("A context created while the program ends"));
    MainDestroy();
    InstallDestroy();
    ExeTimerDestroy(OS_WAIT_INFINITE);
    OsWindowResetEndForTests();
    OsSetCurrentDirectory(cwd);
}

// Ctrl+C can come at any moment of the start, also between the start's last look at the end request
// and the game's context being scheduled. Swept through the start, one round per moment (the k-th
// system call the start makes, an interrupt's two steps made from another thread as the interrupt's
// own thread makes them): whatever the moment, the start ends in order, no context is left and
// nothing is logged as an error.
TEST_F(MainContextTest, AnInterruptAtAnyMomentOfTheStartEndsItWithoutAnError) {
    Testing::EnvScope data("XDG_DATA_HOME", m_dir.File("data").c_str());
    Testing::EnvScope config("XDG_CONFIG_HOME", m_dir.File("config").c_str());
    Testing::EnvScope runtime("XDG_RUNTIME_DIR", m_dir.Path().c_str());
    char16_t cwd[MAX_PATH];
    OsGetCurrentDirectory(MAX_PATH, cwd);
    const auto calls = [] {
        uint64_t sum = 0;
        for (uint32_t call = 0; call < NUM_OS_SYSCALLS; ++call)
            sum += OsSyscallCount(OsSyscall(call));
        return sum;
    };
    // One start, interrupted once the start has made `after` system calls (or once it returned,
    // if it made fewer); the calls the start made before it returned come back.
    const auto round = [&](uint64_t after) {
        ParamReset();
        ParamParseCommandLine(u"-nosound -nopatchui");
        ParamSetFlag(PARAM_FLAG_NO_DOWNLOAD, 1);
        InstallDestroy();  // the program's initialisation gives its own texts
        Testing::LogCapture log;
        const uint64_t base = calls();
        std::atomic<bool> returned{false};
        std::thread interrupt([&] {
            while (!returned.load() && calls() - base < after)
                std::this_thread::yield();
            OsWindowRequestEnd();
            EvtQuit();
        });
        MainInitialize();
        const uint64_t made = calls() - base;
        returned.store(true);
        interrupt.join();
        for (int i = 0; i < 20 && EvtContextCount(); ++i)
            Frame();
        EXPECT_EQ(0u, EvtContextCount());
        EXPECT_LE(1, EvtTesting::s_hostLog.quits) << "the process is told to end";
        for (const Testing::LogLine& line : log.Lines())
            EXPECT_NE(LOG_ERROR, line.severity) << line.text;
        MainDestroy();
        InstallDestroy();
        ExeTimerDestroy(OS_WAIT_INFINITE);
        OsWindowResetEndForTests();
        OsSetCurrentDirectory(cwd);
        EvtResetForTests();
        EvtTesting::s_hostLog = {};
        MainResetForTests();
        return made;
    };
    const uint64_t whole = round(UINT64_MAX);
    ASSERT_LT(0u, whole);
    constexpr uint64_t MOMENTS = 24;
    for (uint64_t moment = 0; moment <= MOMENTS; ++moment) {
        SCOPED_TRACE(moment);
        round(whole * moment / MOMENTS);
    }
}

// The game started with its interface: the test's own calls run in the game's property context,
// as the game's code does, and the window's size is delivered as the window reports it.
class MainUiTest : public MainContextTest {
protected:
    void TearDown() override {
        // The game's context is gone by now: the thread keeps none.
        PropContextSet(nullptr);
        MainContextTest::TearDown();
    }
    // False when the game did not start.
    bool Start() {
        ParamParseCommandLine(u"-nosound");
        m_context = EvtContextCreateInteractive(MainOnCreate, 0, nullptr, nullptr);
        Run();
        if (!MainIsGameStarted())
            return false;
        PropContextSet(m_context->m_property);
        const uint32_t size[2] = {GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
                                  GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
        EvtDeliver(m_context, EVENT_CLIENT_SIZE, sizeof(size), size, false, false, nullptr);
        Frame();
        return true;
    }
    // A frame; the test's calls go on in the game's context, which the loop leaves.
    void Frame() {
        MainContextTest::Frame();
        PropContextSet(m_context->m_property);
    }
    // Ends the game as the player does.
    void Quit() {
        EvtQuit();
        MainContextTest::Frame();
        PropContextSet(nullptr);
    }

    CEvtContext* m_context = nullptr;
};

std::vector<std::u16string> s_chatLines;

uint32_t ChatListenerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_COMM_MESSAGE)
        s_chatLines.push_back(static_cast<const CommUiMessage*>(data)->codedText);
    return FrameDefProc(hdr, data, out);
}

// The started interface, from an archive holding what the local server hands out at start (one
// start: the game starts once per process): the root is laid out by its form file (the window
// buttons pinned to the top right corner, the root taking the keys) and a text draws glyph pixels,
// not the spaces of a font whose files are missing; the play-time reminder comes at most hourly,
// in its long form after two hours; the root's keys, pressed as the window reports them (the
// physical key the default bindings give each action), take one picture after the next frame
// however often pressed before it, show English while the language key is held, and hide and show
// the interface with its modifiers, and turn the debug display on and off; the in-game menu is laid
// out in one column.
TEST_F(MainUiTest, TheServedStartLaysOutDrawsTextRemindsAndTakesTheRootsKeys) {
    Testing::EnvScope data("XDG_DATA_HOME", m_dir.File("data").c_str());
    m_archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    for (const auto& [id, bytes] : UiStartFiles::FontFiles())
        m_archive.Put(id, bytes);
    for (const UiArt::Spec& spec : UiArt::Specs())
        m_archive.Put(spec.fileId, UiArt::File(spec));
    Testing::LogCapture log;
    ASSERT_TRUE(Start());
    EXPECT_FALSE(log.Contains("Failed to load form file 0x017851"));

    const HFrame root = FrameGetChild(0, 0);
    ASSERT_TRUE(root);
    const Vec2 screen = FrameGetScreenRect();
    const HFrame exit = FrameGetChild(root, UI_ROOT_CHILD_BTN_EXIT);
    ASSERT_TRUE(exit);
    const Rect button = FrameGetFrameRect(exit);
    EXPECT_FLOAT_EQ(screen.x - 2, button.x1);
    EXPECT_FLOAT_EQ(screen.y - 2, button.y1);
    EXPECT_FLOAT_EQ(21, button.x1 - button.x0);

    // The state driver's frame fills the root, so the screens it holds have room to lay out.
    const Rect game = FrameGetFrameRect(FrameGetChild(root, UI_ROOT_CHILD_GAME));
    EXPECT_FLOAT_EQ(screen.x, game.x1 - game.x0);
    EXPECT_FLOAT_EQ(screen.y, game.y1 - game.y0);

    const HFrame probe = FrameCreate(root, 0, 0x7F00, CtlTextProc, nullptr, u"Probe");
    // Latin, Latin extended, Greek, Cyrillic and punctuation: every range the served fonts draw.
    CtlTextSetDecodedText(probe, u"Halvane WWW \u0141\u03A9\u0416\u2013\u2026");
    FrameSetRect(probe, {40, 40}, {300, 40});
    Frame();
    Frame();
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    std::vector<uint32_t> pixels(size_t(width) * height);
    GrDeviceCapture(nullptr, GR_FORMAT_ARGB_8888, {width, height}, pixels.data());
    // The text's rectangle in pixels, top row first: pixels other than its background are glyphs.
    const Rect text = FrameGetFrameRect(probe);
    const float sx = float(width) / screen.x, sy = float(height) / screen.y;
    const uint32_t x0 = uint32_t(text.x0 * sx), x1 = std::min(width, uint32_t(text.x1 * sx));
    const uint32_t y0 = uint32_t((screen.y - text.y1) * sy),
                   y1 = std::min(height, uint32_t((screen.y - text.y0) * sy));
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    const uint32_t background = pixels[size_t(y0) * width + x1 - 1];
    uint32_t glyphPixels = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            glyphPixels += pixels[size_t(y) * width + x] != background;
    EXPECT_GT(glyphPixels, 50u) << "of " << (x1 - x0) * (y1 - y0);
    EXPECT_FALSE(log.Contains("Failed to load font range"));

    // ---- The play-time reminder ----
    const HFrame listener = FrameCreate(0, 0, 0x7F01, ChatListenerProc, nullptr, nullptr);
    FrameRegisterMsg(listener, UI_MSG_COMM_MESSAGE);
    s_chatLines.clear();
    struct Case {
        const char* what;
        uint32_t played;         // minutes since the play started
        uint32_t sinceReminder;  // minutes since the last reminder
        TextId expected;         // 0: none
    };
    const Case cases[] = {
        {"within the hour of the last one", 300, 59, 0},
        {"an hour on", 30, 60, 31476},
        {"two hours played", 120, 60, 31476},
        {"more than two hours", 121, 60, 31477},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = UiContextGet();
        const uint32_t now = TimeGetMinutes2001();
        context->playStart = now - c.played;
        context->lastReminder = now - c.sinceReminder;
        s_chatLines.clear();
        FrameSetTimer(root, UI_ROOT_TIMER_REMINDER, 0.001f);
        Frame();
        ASSERT_EQ(c.expected ? 1u : 0u, s_chatLines.size());
        if (c.expected) {
            const std::u16string id = TextEncodeId(c.expected);
            EXPECT_EQ(0u, s_chatLines[0].rfind(id, 0)) << "the line starts with its text's id";
            EXPECT_EQ(now, context->lastReminder);
        }
    }
    FrameDestroy(listener);

    // ---- The root's keys ----
    const auto key = [&](uint32_t id, uint32_t action, uint32_t modifiers) {
        // An action no binding names is its own key.
        uint32_t cursor = 0, physical = action;
        FrameEnumKeys(action, &cursor, &physical);
        const EvtKey evt = {physical, 0, modifiers};
        EvtDeliver(m_context, id, sizeof(evt), &evt, false, false, nullptr);
    };
    const auto pictures = [&] {
        std::vector<std::string> found;
        if (std::filesystem::exists(m_dir.File("data")))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.File("data")))
                if (entry.path().filename().string().rfind("vh", 0) == 0)
                    found.push_back(entry.path().filename().string());
        return found;
    };

    for (int press = 0; press < 2; ++press) {
        key(EVENT_KEY_DOWN, UI_ROOT_KEY_SCREENSHOT, 0);
        key(EVENT_KEY_UP, UI_ROOT_KEY_SCREENSHOT, 0);
    }
    EXPECT_TRUE(UiScreenIsWaiting());
    Frame();
    EXPECT_FALSE(UiScreenIsWaiting());
    EXPECT_EQ((std::vector<std::string>{"vh001.jpg"}), pictures());

    ASSERT_TRUE(UiLanguageSet(2, UI_LANGUAGE_USE_TEXT, nullptr));
    key(EVENT_KEY_DOWN, UI_ROOT_KEY_LANGUAGE, 0);
    EXPECT_EQ(0, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    key(EVENT_KEY_UP, UI_ROOT_KEY_LANGUAGE, 0);
    EXPECT_EQ(2, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));

    ASSERT_TRUE(FrameIsRenderOverride());
    key(EVENT_KEY_DOWN, UI_ROOT_KEY_INTERFACE, 2);  // without both modifiers: nothing
    key(EVENT_KEY_UP, UI_ROOT_KEY_INTERFACE, 2);
    EXPECT_TRUE(FrameIsRenderOverride());
    key(EVENT_KEY_DOWN, UI_ROOT_KEY_INTERFACE, 6);
    key(EVENT_KEY_UP, UI_ROOT_KEY_INTERFACE, 6);
    EXPECT_FALSE(FrameIsRenderOverride());
    key(EVENT_KEY_DOWN, UI_ROOT_KEY_INTERFACE, 6);
    key(EVENT_KEY_UP, UI_ROOT_KEY_INTERFACE, 6);
    EXPECT_TRUE(FrameIsRenderOverride());
    // The debug key with its modifier turns the device's debug display on (its traffic graph ticking)
    // and off.
    key(EVENT_KEY_DOWN, UI_ROOT_KEY_DEBUG, 0);
    key(EVENT_KEY_UP, UI_ROOT_KEY_DEBUG, 0);
    EXPECT_EQ(0u, GrDeviceGetDebugMode(nullptr));
    key(EVENT_KEY_DOWN, UI_ROOT_KEY_DEBUG, 4);
    key(EVENT_KEY_UP, UI_ROOT_KEY_DEBUG, 4);
    EXPECT_NE(0u, GrDeviceGetDebugMode(nullptr));
    Frame();
    key(EVENT_KEY_DOWN, UI_ROOT_KEY_DEBUG, 4);
    key(EVENT_KEY_UP, UI_ROOT_KEY_DEBUG, 4);
    EXPECT_EQ(0u, GrDeviceGetDebugMode(nullptr));

    // ---- The in-game menu: one column, the title inset 10, each present button 150 wide ----
    // The login screen keeps the menu shut; past it (the character list) it opens.
    FrameSendMsg(root, UI_MSG_OPEN_MENU, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(root, UI_ROOT_CHILD_MENU));
    const HFrame scene = FrameGetChild(FrameGetChild(root, UI_ROOT_CHILD_GAME), UI_GAME_CHILD_PREGAME);
    ASSERT_TRUE(scene);
    FrameSendMsg(scene, UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    FrameSendMsg(root, UI_MSG_OPEN_MENU, nullptr, nullptr);
    Frame();
    const HFrame menu = FrameGetChild(root, UI_ROOT_CHILD_MENU);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(FrameGetChild(menu, 2)) << "the leave-mission button belongs to the game";
    // The title (empty here: no string files) keeps its margin of 10 above the buttons.
    const Rect client = FrameGetClientScreenRect(menu);
    float above = client.y1 - 10;
    for (uint32_t code : {1u, 3u, 4u}) {
        SCOPED_TRACE(code);
        const Rect rect = FrameGetFrameRect(FrameGetChild(menu, code));
        EXPECT_FLOAT_EQ(150, rect.x1 - rect.x0);
        EXPECT_LE(rect.y1, above) << "below the one before";
        above = rect.y0;
    }
    Quit();
    EXPECT_EQ(0u, EvtContextCount());
}

// A second game start in one process, right after a full one ended: the game comes up again and
// its context lives until the player ends it.
TEST_F(MainUiTest, AGameStartsAgainAfterAFullStartEnded) {
    Testing::EnvScope data("XDG_DATA_HOME", m_dir.File("data").c_str());
    ASSERT_TRUE(Start());
    Quit();
    ASSERT_EQ(0u, EvtContextCount());
    MainResetForTests();
    Testing::LogCapture log;
    ASSERT_TRUE(Start());
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(1u, EvtContextCount());
    EXPECT_FALSE(log.Contains("ended at once"));
    EXPECT_TRUE(FrameGetChild(0, 0));
    Quit();
    EXPECT_EQ(0u, EvtContextCount());
}

}  // namespace
