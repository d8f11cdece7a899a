// Opening the data archive, its repair progress, the disc install and the dialogs' layouts.
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsProcess.h"
#include "Base/Os/Reg.h"
#include "Base/Os/Thread.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlArchive.h"
#include "Game/Download/Download.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What the hooks saw; one test at a time.
struct Seen {
    // One entry per pause, in call order, so the size tells how often the open paused and the
    // values tell for how long.
    std::vector<uint32_t> sleeps;
    uint32_t pumps = 0;
    // Stands still unless a test moves it, which makes the time between two redraws exact.
    uint32_t tick = 100000;
    std::vector<uint32_t> chapters;
    // Each pump: 0 closes the window, 1 goes on, 2 presses OK, 3 reports a device arrival.
    std::vector<uint32_t> script;
    std::vector<std::string> prompts;
    std::vector<std::string> boxes;
};
// Points at the running fixture's m_seen from SetUp to TearDown and is null outside a test. The
// hooks use it unchecked, so they must not be called outside that span.
Seen* s_seen;

void HookSleep(uint32_t ms) {
    s_seen->sleeps.push_back(ms);
}
uint32_t HookTick() {
    return s_seen->tick;
}
void HookChapter(uint32_t chapter) {
    s_seen->chapters.push_back(chapter);
}
// Plays one step of the script per call. Past the script's end the step is 0, so a dialog loop
// that a test did not plan for ends as if the window had been closed instead of running on.
uint32_t HookPump(DnDialog* dlg) {
    const uint32_t step = s_seen->pumps < s_seen->script.size() ? s_seen->script[s_seen->pumps] : 0;
    ++s_seen->pumps;
    // The prompt's text is the control with style 0x110, as the rows in TheFourDialogs show. It is
    // recorded again at each pump while it stands, so prompts holds repeats and the tests look at
    // its last entry.
    for (uint32_t i = 0; i < dlg->m_controls.Count(); ++i) {
        DnControl* c = dlg->m_controls[i];
        if (c->m_kind == DN_TEXT && c->m_style == 0x110)
            s_seen->prompts.push_back(c->Text());
    }
    if (step == 2) {
        dlg->OnInput({OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_ENTER, 0, nullptr});
        dlg->OnInput({OS_INPUT_KEY_UP, 0, 0, OS_KEY_ENTER, 0, nullptr});
    } else if (step == 3) {
        dlg->OnInput({OS_INPUT_DEVICE_CHANGE, 0, 0, 1, 0, nullptr});
    }
    // Steps 2 and 3 deliver their input and also let the loop go on; 0 is the one step that ends
    // it.
    return step ? 1 : 0;
}
void HookBox(HOsWnd, const char* text, const char*, uint32_t) {
    s_seen->boxes.push_back(text ? text : "");
}

std::u16string Wide(const std::string& native) {
    char16_t wide[MAX_PATH];
    EXPECT_TRUE(OsPathFromNative(native.c_str(), wide, MAX_PATH));
    return wide;
}

class DlArchiveTest : public ::testing::Test {
public:
    void SetUp() override {
        // Comes first because the hooks installed below write through this pointer.
        s_seen = &m_seen;
        OsRegSetMachineRoot(m_dir.File("machine").c_str());
        InSetMessageBoxProc(HookBox);
        m_programDir = Wide(m_dir.File("game")) + u"\\";
        m_source = Wide(m_dir.File("disc/files"));
        InstallInit(INSTALL_STRINGS_ENGLISH, {0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        std::string mk = "mkdir -p '" + m_dir.File("game") + "' '" + m_dir.File("disc/files") + "' '" +
                         m_dir.File("machine") + "'";
        // A failure here ends SetUp before the hooks are installed. The test body is then skipped,
        // but TearDown still runs.
        ASSERT_EQ(0, std::system(mk.c_str()));
        // The hooks carry a bare pointer into m_programDir, so that string must stay unchanged
        // while they are installed. The empty install source means there is no disc; DlDiscTest
        // fills it in.
        m_hooks = {HookSleep, HookPump, HookTick, m_programDir.c_str(), u"", HookChapter};
        DownloadSetTestHooks(&m_hooks);
    }
    void TearDown() override {
        // Some tests end with references still held, and even a failed open leaves one. Counting
        // down to zero here keeps the archive and its count from reaching the next test.
        while (DownloadArchiveGetRefCount())
            DownloadArchiveRelease();
        DownloadSetTestHooks(nullptr);
        InSetMessageBoxProc(nullptr);
        InstallDestroy();
        // Undoes what the test without administrator rights sets; otherwise the tests after it
        // would also find the hive read-only.
        OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, false);
        OsRegSetMachineRoot(nullptr);
        ExeIoDestroy();
        s_seen = nullptr;
    }

    // An archive of our own with one member per id (the id's text as data).
    void MakeArchive(const std::string& native, std::initializer_list<FileId> ids) {
        // ArchiveOpen is expected to replace the 99, so a 99 in the failure message means that it
        // set no error.
        uint32_t error = 99;
        HArchive archive = ArchiveOpen(Wide(native).c_str(), 3, &error, nullptr);
        ASSERT_TRUE(archive) << error;
        for (FileId id : ids) {
            HFile file = ArchiveFileOpen(archive, id, 0, FILE_OPEN_WRITE, &error);
            ASSERT_TRUE(file);
            // Id 70 gives the nine bytes "member 70". The size passed on leaves out the
            // terminating zero, so a reader has to go by the byte count.
            const std::string data = "member " + std::to_string(id);
            FileWrite(file, data.data(), uint32_t(data.size()));
            HandleClose(file);
        }
        HandleClose(archive);
    }
    // The disc description as the profile reader takes it: UTF-16 with its mark.
    void WriteIni(const std::string& body) {
        // The mark FF FE announces the low byte first, so each character is followed by a zero
        // byte: '[' becomes 5B 00. This holds for plain ASCII text, which is what the tests pass.
        std::string bytes = "\xFF\xFE";
        for (char c : body) {
            bytes += c;
            bytes += '\0';
        }
        m_dir.Write("disc/CDROM.ini", bytes);
    }
    // Needs the main archive to be open, because the accessor asserts without one.
    bool MainHas(FileId id) { return ArchiveFileExists(DownloadArchiveGetInterface(), id, 0); }

    // No display: the dialogs exist without windows and the hooks pump them.
    Testing::EnvScope m_display{"DISPLAY", nullptr};
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "x11"};
    // Must stay declared before m_runtime, which takes this folder's path while the fixture is
    // being constructed.
    Testing::TempDir m_dir;
    // The instance locks live in the runtime folder: each test has its own, so that another
    // copy of these tests running beside them never holds the same lock.
    Testing::EnvScope m_runtime{"XDG_RUNTIME_DIR", m_dir.Path().c_str()};
    Seen m_seen;
    // This string and m_source own the text that m_hooks points into, so they are members and not
    // locals of SetUp.
    std::u16string m_programDir;
    std::u16string m_source;
    DownloadTestHooks m_hooks{};
};

// Follows the count through 1, 2, 1 and 0. The second open hands back the same archive, the first
// release leaves it open, and the second closes it. Only the snapshot is made beforehand, so the
// open also has to cope with a data file that does not exist yet.
TEST_F(DlArchiveTest, OpensOnceAndClosesAfterAsManyReleases) {
    MakeArchive(m_dir.File("game/Vh.snapshot"), {70});
    ASSERT_EQ(1u, DownloadArchiveOpen(1));
    HArchive main = DownloadArchiveGetInterface();
    ASSERT_TRUE(main);
    ASSERT_TRUE(DownloadArchiveGetSnapshot());
    // The snapshot is searched behind the default archive.
    HFile file = FileOpenById(70, FILE_OPEN_READ, nullptr);
    EXPECT_TRUE(file);
    if (file) {
        uint32_t bytes = 0;
        const void* data = FileReadAll(file, &bytes);
        EXPECT_EQ("member 70", std::string(static_cast<const char*>(data), bytes));
        // The data belongs to the file's read, so it is given back while the file is still open.
        FileFreeData(file, data);
        HandleClose(file);
    }
    EXPECT_EQ(1u, DownloadArchiveOpen(1));
    EXPECT_EQ(main, DownloadArchiveGetInterface());
    EXPECT_EQ(2u, DownloadArchiveGetRefCount());
    DownloadArchiveRelease();
    EXPECT_EQ(main, DownloadArchiveGetInterface());
    DownloadArchiveRelease();
    EXPECT_ASSERT(DownloadArchiveGetInterface(), "s_archive");
    EXPECT_ASSERT(DownloadArchiveRelease(), "s_archiveRefCount");
    // An open that succeeds at its first try must not pause.
    EXPECT_TRUE(m_seen.sleeps.empty());
}

// A data file cut short is repaired as it opens, and the player is told once that it was damaged
// and rebuilt; the next open finds it whole and says nothing.
TEST_F(DlArchiveTest, ADamagedArchiveIsRebuiltAndThePlayerToldOnce) {
    MakeArchive(m_dir.File("game/Vh.dat"), {3, 200, 300});
    std::filesystem::resize_file(m_dir.File("game/Vh.dat"), 1000);
    Testing::LogCapture log;
    ASSERT_EQ(1u, DownloadArchiveOpen(1));
    // Contains would be satisfied by two messages as well, so the lines are counted to prove that
    // the player is told once.
    size_t told = 0;
    for (const auto& line : log.Lines())
        told += line.text.find("Data File Repaired") != std::string::npos;
    EXPECT_EQ(1u, told);
    EXPECT_TRUE(log.Contains("was damaged and has been rebuilt"));
    EXPECT_TRUE(log.Contains("Vh.dat"));
    DownloadArchiveRelease();

    // Empties the log so that the check below sees the second open alone.
    log.Clear();
    ASSERT_EQ(1u, DownloadArchiveOpen(1));
    EXPECT_FALSE(log.Contains("Data File Repaired"));
    DownloadArchiveRelease();
}

TEST_F(DlArchiveTest, MissingSnapshotIsIgnoredAndReferenceWithoutOpenOnlyCounts) {
    // With 0 the open counts a reference and reports success but opens nothing, so the accessor
    // still asserts. The later call with 1 does open the archive, although the count is no longer
    // zero.
    EXPECT_EQ(1u, DownloadArchiveOpen(0));
    EXPECT_ASSERT(DownloadArchiveGetInterface(), "s_archive");
    EXPECT_EQ(1u, DownloadArchiveOpen(1));
    EXPECT_TRUE(DownloadArchiveGetInterface());
    EXPECT_EQ(nullptr, DownloadArchiveGetSnapshot());
    EXPECT_EQ(2u, DownloadArchiveGetRefCount());
}

TEST_F(DlArchiveTest, UnopenableArchiveRetriesThenShowsTheErrorWithThePath) {
    // A folder where the archive belongs cannot be opened by anybody.
    ASSERT_EQ(0, std::system(("mkdir -p '" + m_dir.File("game/Vh.dat") + "'").c_str()));
    Testing::LogCapture log;
    EXPECT_EQ(0u, DownloadArchiveOpen(1));
    // The pauses lie between the tries, so there is one fewer of them than DL_OPEN_TRIES.
    EXPECT_EQ(std::vector<uint32_t>(DL_OPEN_TRIES - 1, DL_OPEN_RETRY_MS), m_seen.sleeps);
    EXPECT_TRUE(log.Contains("Unable To Open Archive File"));
    EXPECT_TRUE(log.Contains("Vh.dat"));
    // A failed open keeps its reference, so the caller owes a release after a failure just as
    // after a success.
    EXPECT_EQ(1u, DownloadArchiveGetRefCount());

    // Without administrator rights the open gives up after the first try, silently.
    m_seen.sleeps.clear();
    log.Clear();
    // A read-only machine hive is how the test plays a user without administrator rights.
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, true);
    DownloadArchiveRelease();
    EXPECT_EQ(0u, DownloadArchiveOpen(1));
    EXPECT_TRUE(m_seen.sleeps.empty());
    EXPECT_FALSE(log.Contains("Unable To Open Archive File"));
    EXPECT_TRUE(log.Contains("without administrator rights"));
}

// Starts another process that holds path locked as a writer does: exclusively, for everybody
// else (flock -o: only flock itself holds it, not the command it waits on), in a process group of
// its own so that one kill ends both. Returns once the lock is held, which the command reports
// through a pipe; -1 if it never comes.
pid_t HoldLock(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // Makes the child leader of its own group before it becomes flock. The shell and the sleep
        // inherit that group, so a kill of the negative pid reaches them too.
        setpgid(0, 0);
        dup2(ready[1], STDOUT_FILENO);
        close(ready[0]);
        close(ready[1]);
        // The shell runs after flock has the lock, so "held" cannot arrive early. The exec turns
        // the shell into the sleep, which also ends a forgotten holder after 600 seconds.
        execlp("flock", "flock", "-o", path.c_str(), "sh", "-c", "echo held; exec sleep 600", nullptr);
        // Reached only if flock could not be started. _exit leaves without running the exit
        // handlers the child inherited from the test program.
        _exit(127);
    }
    // While the parent kept its own copy of the write end, the death of the child would not end
    // the pipe, and the poll below would wait out its two minutes.
    close(ready[1]);
    // A bound against a holder that died before its word, not a guess at how long it takes.
    pollfd wait = {ready[0], POLLIN, 0};
    char word[8] = {};
    // If the child dies without a word, poll wakes on the closed pipe and read returns 0, so held
    // is false. The five bytes of "held" and its newline fit into the zeroed buffer of eight,
    // which leaves the string terminated.
    const bool held = pid > 0 && poll(&wait, 1, 120000) == 1 && read(ready[0], word, sizeof word) > 0 &&
                      std::string(word).rfind("held", 0) == 0;
    close(ready[0]);
    // The test for a positive pid matters after a failed fork: negating -1 would send the signal
    // to process 1.
    if (!held && pid > 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Waiting for the killed flock makes sure the lock is gone on return, since flock alone holds it.
// A pid of zero or less is ignored, so a holder that was already let go and set to -1 can be
// passed again.
void LetGo(pid_t holder) {
    if (holder > 0) {
        kill(-holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
}

// The sleep hook receives nothing but the milliseconds, so the holder and the pause at which to
// end it are kept here.
pid_t s_holder;
uint32_t s_releaseAfter;

// The other process lets go of the archive after a few of the open's pauses.
void SleepThenRelease(uint32_t ms) {
    HookSleep(ms);
    // The pause has been recorded already, so with s_releaseAfter at 3 the lock goes during the
    // third pause and the fourth try succeeds. Setting the holder to -1 keeps later pauses from
    // killing it again.
    if (s_holder > 0 && s_seen->sleeps.size() == s_releaseAfter) {
        LetGo(s_holder);
        s_holder = -1;
    }
}

TEST_F(DlArchiveTest, ArchiveHeldByAnotherProcessOpensOnceItLetsGo) {
    const std::string path = m_dir.File("game/Vh.dat");
    MakeArchive(path, {1});
    ExeIoDestroy();
    s_holder = HoldLock(path);
    ASSERT_GT(s_holder, 0);
    s_releaseAfter = 3;
    m_hooks.sleep = SleepThenRelease;
    DownloadSetTestHooks(&m_hooks);
    EXPECT_EQ(1u, DownloadArchiveOpen(1));
    EXPECT_EQ(std::vector<uint32_t>(3, DL_OPEN_RETRY_MS), m_seen.sleeps);
    EXPECT_TRUE(ArchiveFileExists(DownloadArchiveGetInterface(), 1, 0));
    // Does nothing after a normal run, where the hook has set the holder to -1. It ends the
    // process if the open gave up before the third pause.
    LetGo(s_holder);
}

// Another process of this installation holding the instance lock of "HvDlTest Held" in the
// runtime folder.
pid_t HoldInstance(const std::string& runtimeDir) {
    // The key is part of the lock file's name. It has to come from the same installation that
    // DownloadStartup runs as, or the two would lock different files and not meet.
    char key[24];
    OsInstallationKey(nullptr, key, sizeof(key));
    const pid_t pid = HoldLock(runtimeDir + "/HL-Mutex-Window-HvDlTest Held-" + key + ".lock");
    EXPECT_GT(pid, 0);
    return pid;
}

TEST_F(DlArchiveTest, StartupWithAnotherInstanceLeavesOneReferenceWithoutOpening) {
    const pid_t holder = HoldInstance(m_dir.Path());
    DownloadSetInstanceName(u"HvDlTest Held");
    // No waiting for the other copy, so the case in which it does not give way is decided at once.
    OsSetInstanceWaitMs(0);
    struct Case {
        const char* name;
        OsInstanceWindowProc window;
        bool message;
    };
    // Startup fails in both cases, but the player gets a message only when no window of the other
    // copy is found. Each pass releases the one reference that the failed startup leaves, so the
    // next begins at zero.
    const Case cases[] = {
        {"the other copy's window is found", [](const char16_t*) { return true; }, false},
        {"the other copy does not give way", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::LogCapture log;
        OsSetInstanceWindowProc(c.window);
        EXPECT_EQ(0u, DownloadStartup());
        EXPECT_EQ(1u, DownloadArchiveGetRefCount());
        EXPECT_ASSERT(DownloadArchiveGetInterface(), "s_archive");
        EXPECT_EQ(c.message, log.Contains("Already Running"));
        DownloadArchiveRelease();
    }
    // These settings outlive the test, so they are put back by hand; the startup test that follows
    // would otherwise run with them.
    OsSetInstanceWindowProc(nullptr);
    OsSetInstanceWaitMs(60000);
    DownloadSetInstanceName(nullptr);
    LetGo(holder);
}

TEST_F(DlArchiveTest, StartupOpensTheArchiveAndLeavesOneReference) {
    DownloadSetInstanceName(u"HvDlTest Startup");
    EXPECT_EQ(1u, DownloadStartup());
    // Whatever startup takes on its way, it must end with a single reference, which TearDown
    // releases.
    EXPECT_EQ(1u, DownloadArchiveGetRefCount());
    EXPECT_TRUE(DownloadArchiveGetInterface());
    DownloadSetInstanceName(nullptr);
}

TEST_F(DlArchiveTest, RepairDialogFollowsTheOpenAndClosesWhenDone) {
    DlRepairProgress(5, 5);
    EXPECT_EQ(nullptr, DlGetRepairDialog()) << "a finished open shows nothing";
    DlRepairProgress(1, 3);
    DnDialog* dlg = DlGetRepairDialog();
    ASSERT_TRUE(dlg);
    // The bar runs to 4096, and the share is rounded down: 1 * 4096 / 3 = 1365.
    EXPECT_EQ(1365u, DnDialogFind(dlg, DL_ID_REPAIR_BAR)->Value());
    // Large counts are computed in 64 bits.
    DlRepairProgress(0xFFFFFFF0u, 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(uint64_t(0xFFFFFFF0u) * 4096 / 0xFFFFFFFFu),
              DnDialogFind(dlg, DL_ID_REPAIR_BAR)->Value());
    DlRepairProgress(3, 3);
    EXPECT_EQ(nullptr, DlGetRepairDialog());
    // Four calls but three pumps, as the finished open at the start has no dialog to pump. The
    // script is empty, so HookPump answers 0 each time, and the dialog still follows the progress
    // up to 3 of 3.
    EXPECT_EQ(3u, m_seen.pumps);
}

TEST(DlInstallPercent, SectionsOfTheSeries) {
    struct Case {
        // The bytes of the discs before this one, of this disc and of the whole series, then how
        // much of the current copy is done.
        uint64_t start, section, series, done, total;
        uint32_t percent;
    };
    // The percentage is (start + section * done / total) * 100 / series, rounded down. Halfway
    // through disc 2 of the first rows that is (100 + 40) * 100 / 230 = 60. The row with a section
    // of 1 and half of it done expects 50, so the half must not be lost to whole-number division
    // along the way.
    const Case cases[] = {
        {0, 100, 230, 0, 10, 0},       {100, 80, 230, 0, 10, 43},  // disc 2 starts at 100 / 230
        {100, 80, 230, 10, 10, 78},    {180, 50, 230, 10, 10, 100},
        {0, 1, 1, 1, 2, 50},           {0, 1, 0, 1, 2, 0},   // no series: held at 0, no division by zero
        {500, 80, 230, 5, 10, 100},                          // a section past the series: held at 100
        {0, UINT64_MAX, 1, 1, 1, 100}, {0, 5, 10, 3, 0, 0},  // an empty copy
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.percent, DlInstallPercent(c.start, c.section, c.series, c.done, c.total))
            << c.start << " " << c.section << " " << c.series << " " << c.done << "/" << c.total;
}

TEST_F(DlArchiveTest, CopyProgressRedrawsTwiceASecondButPumpsEveryCall) {
    m_seen.script = {1, 1, 1, 1};
    DlInstallDialog dlg;
    dlg.m_designWidth = DL_DESIGN_WIDTH;
    dlg.m_designHeight = DL_DESIGN_HEIGHT;
    DlAddInstallLayout(&dlg);
    // Puts the last redraw one millisecond further back than the interval, so the first call
    // draws.
    dlg.m_lastDraw = m_seen.tick - DL_REDRAW_MS - 1;
    dlg.m_sectionStart = 100;
    dlg.m_sectionBytes = 80;
    dlg.m_seriesBytes = 230;
    // Nothing of this disc is copied yet, but the 100 bytes before it count: 100 of 230 is 43
    // percent.
    EXPECT_EQ(1u, DlCopyProgress(&dlg, 0, 0, 10, 0));
    EXPECT_EQ(43u, DnDialogFind(&dlg, DL_ID_INSTALL_BAR)->Value());
    m_seen.tick += 100;
    EXPECT_EQ(1u, DlCopyProgress(&dlg, 10, 0, 10, 0));
    EXPECT_EQ(43u, DnDialogFind(&dlg, DL_ID_INSTALL_BAR)->Value()) << "drawn 100 ms ago";
    // Now 501 ms have passed since the last drawing, because the call in between did not draw and
    // so did not restart the interval. The bar moves to 180 of 230, which is 78 percent.
    m_seen.tick += 401;
    EXPECT_EQ(1u, DlCopyProgress(&dlg, 10, 0, 10, 0));
    EXPECT_EQ(78u, DnDialogFind(&dlg, DL_ID_INSTALL_BAR)->Value());
    // Two of the three calls drew, yet all three pumped, so the window goes on answering between
    // redraws.
    EXPECT_EQ(3u, m_seen.pumps);
    // A closed window stops the copy.
    m_seen.script[3] = 0;
    // The fourth pump takes the step at index 3, now 0, and DlCopyProgress passes that on as its
    // own result.
    EXPECT_EQ(0u, DlCopyProgress(&dlg, 10, 0, 10, 0));
}

class DlDiscTest : public DlArchiveTest {
protected:
    // The base must run first, since it fills m_source. The archive is opened here because the
    // disc's files are copied into it; TearDown drops the reference.
    void SetUp() override {
        DlArchiveTest::SetUp();
        m_hooks.installSource = m_source.c_str();
        DownloadSetTestHooks(&m_hooks);
        ASSERT_EQ(1u, DownloadArchiveOpen(1));
    }
};

TEST_F(DlDiscTest, NoInstallSourceNeedsNothing) {
    m_hooks.installSource = u"";
    DownloadSetTestHooks(&m_hooks);
    EXPECT_EQ(1u, DownloadInstallFromDisc());
    EXPECT_EQ(0u, m_seen.pumps);
    EXPECT_TRUE(m_seen.chapters.empty());
}

TEST_F(DlDiscTest, DescriptionWithoutDiscKeysIsDiscOneOfOne) {
    MakeArchive(m_dir.File("disc/files/Vh.dat"), {500, 501});
    // Without a Disc line the install expects no further disc, so it finishes without a prompt and
    // then reports the chapter from this description.
    WriteIni("[CDROM]\r\nBytes=40,40\r\nChapter=2\r\n");
    m_seen.script = std::vector<uint32_t>(50, 1);
    EXPECT_EQ(1u, DownloadInstallFromDisc());
    EXPECT_TRUE(MainHas(500));
    EXPECT_TRUE(MainHas(501));
    EXPECT_EQ(std::vector<uint32_t>{2}, m_seen.chapters);
    EXPECT_TRUE(m_seen.prompts.empty());
}

// The pump hook receives only the dialog, so it reaches the running fixture through this pointer.
DlDiscTest* s_swapFixture;
bool s_swapped;

// While the prompt for disc 2 runs, the player swaps the disc in and the system reports it.
uint32_t SwapPump(DnDialog* dlg) {
    // HookPump records the prompt, so this becomes true one pump after the prompt first stood
    // there. s_swapped limits the swap to one time.
    if (!s_seen->prompts.empty() && s_seen->prompts.back() == "Please insert disc 2." && !s_swapped) {
        s_swapped = true;
        // The new description and archive must be in place before the arrival is reported, since
        // the report makes the install look at the disc again. The bytes add up: 100 on disc 1 and
        // 80 on disc 2 make the series' 180.
        s_swapFixture->WriteIni("[CDROM]\r\nBytes=80,180\r\nDisc=2,2\r\nChapter=1\r\n");
        s_swapFixture->MakeArchive(s_swapFixture->m_dir.File("disc/files/Vh2.dat"), {601});
        // Changes the step that the HookPump call below is about to take. The script must be
        // longer than the number of pumps so far, which its 400 steps provide for.
        s_seen->script[s_seen->pumps] = 3;
    }
    return HookPump(dlg);
}

TEST_F(DlDiscTest, SecondDiscIsAskedForAndArrivesWithoutOk) {
    MakeArchive(m_dir.File("disc/files/Vh.dat"), {600});
    WriteIni("[CDROM]\r\nBytes=100,180\r\nDisc=1,2\r\nChapter=1\r\n");
    m_seen.script = std::vector<uint32_t>(400, 1);
    s_swapFixture = this;
    s_swapped = false;
    m_hooks.pump = SwapPump;
    DownloadSetTestHooks(&m_hooks);
    EXPECT_EQ(1u, DownloadInstallFromDisc());
    EXPECT_TRUE(s_swapped);
    EXPECT_TRUE(MainHas(600));
    EXPECT_TRUE(MainHas(601));
    // Both discs name chapter 1, and it is reported once for the whole install, not once per disc.
    EXPECT_EQ(std::vector<uint32_t>{1}, m_seen.chapters);
}

TEST_F(DlDiscTest, ClosingThePromptCancelsAndKeepsCopiedFiles) {
    MakeArchive(m_dir.File("disc/files/Vh.dat"), {700});
    WriteIni("[CDROM]\r\nBytes=100,230\r\nDisc=1,3\r\nChapter=4\r\n");
    m_seen.script = std::vector<uint32_t>(20, 1);  // then the window closes
    EXPECT_EQ(0u, DownloadInstallFromDisc());
    EXPECT_TRUE(MainHas(700));
    // A chapter is reported after a complete install only, so a cancelled one reports nothing
    // although disc 1 was copied.
    EXPECT_TRUE(m_seen.chapters.empty());
    ASSERT_FALSE(m_seen.prompts.empty());
    EXPECT_EQ("Please insert disc 2.", m_seen.prompts.back());
}

TEST_F(DlDiscTest, BadDescriptionsPromptOrCancelCleanly) {
    MakeArchive(m_dir.File("disc/files/Vh.dat"), {800});
    struct Case {
        const char* name;
        const char* ini;  // null: no description at all
        uint32_t result;
        bool copied;
    };
    // Absent or unreadable keys fall back to disc one of one, so the copy runs and succeeds. Disc
    // 0 and disc 7 are not the wanted first disc, so the prompt stays until the script closes it
    // and nothing is copied. With the huge values disc 1 is copied, and the prompt for disc 2 is
    // then closed, hence a result of 0 with the file present.
    const Case cases[] = {
        {"missing description", nullptr, 0, false},
        {"empty section", "[CDROM]\r\n", 1, true},
        {"zeros", "[CDROM]\r\nBytes=0,0\r\nDisc=0,0\r\nChapter=0\r\n", 0, false},
        {"zero series bytes", "[CDROM]\r\nBytes=0,0\r\nDisc=1,1\r\n", 1, true},
        {"huge values",
         "[CDROM]\r\nBytes=99999999999999999999999,18446744073709551615\r\nDisc=1,4294967295\r\n", 0, true},
        {"never the wanted disc", "[CDROM]\r\nDisc=7,9\r\n", 0, false},
        {"not numbers", "[CDROM]\r\nBytes=x,y\r\nDisc=a,b\r\nChapter=c\r\n", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(m_dir.File("disc/CDROM.ini").c_str());
        if (c.ini)
            WriteIni(c.ini);
        // HookPump uses the pump count as its index into the script, so both start over together.
        m_seen.pumps = 0;
        m_seen.script = std::vector<uint32_t>(30, 1);
        // Removes what an earlier case copied; otherwise MainHas would report that old member.
        ArchiveFileDelete(DownloadArchiveGetInterface(), 800);
        EXPECT_EQ(c.result, DownloadInstallFromDisc());
        EXPECT_EQ(c.copied, MainHas(800));
        // Thirty steps go on and the thirty-first closes the window, so a larger count would mean
        // that the install went on after the close.
        EXPECT_LE(m_seen.pumps, 31u);
    }
}

// ---- Layouts ----

struct LayoutRow {
    DnKind kind;
    uint32_t id;
    DnRect rect;
    uint32_t color0, color1;
    uint32_t style;
    uint32_t textId;  // 0: none, 1000: the message
};

void CheckLayout(DnDialog& dlg, const std::vector<LayoutRow>& rows, const char* message) {
    // The rows are compared by position, so the counts must agree before the loop indexes the
    // controls.
    ASSERT_EQ(rows.size(), dlg.m_controls.Count());
    for (uint32_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const LayoutRow& r = rows[i];
        const DnControl* c = dlg.m_controls[i];
        EXPECT_EQ(r.kind, c->m_kind);
        EXPECT_EQ(r.id, c->m_id);
        EXPECT_EQ(r.rect, c->m_rect);
        // A pattern is checked by its data, four colours of four bytes each, and not by colours,
        // style or text.
        if (r.kind == DN_PATTERN) {
            const uint32_t stripes[] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};
            ASSERT_EQ(16u, c->m_dataBytes);
            EXPECT_EQ(0, memcmp(stripes, c->m_data, 16));
            continue;
        }
        if (r.kind == DN_IMAGE)
            continue;
        EXPECT_EQ(r.color0, c->m_colors[0]);
        EXPECT_EQ(r.color1, c->m_colors[1]);
        EXPECT_EQ(r.style, c->m_style);
        // Text 25 gets the disc number filled in, so it is spelled out here; the 3 is what
        // TheFourDialogs passes to DlAddPromptLayout.
        const char* text = r.textId == 1000 ? message
                           : r.textId == 25 ? "Please insert disc 3."
                           : r.textId       ? ConstTxtEmbGet(r.textId)
                                            : "";
        EXPECT_STREQ(text, c->Text());
    }
}

TEST(DlLayouts, TheFourDialogs) {
    const DnRect banner = {28, 50, 488, 186};
    const LayoutRow stripes = {DN_PATTERN, 0, {0, 0, 512, 360}, 0, 0, 0, 0};
    const LayoutRow image = {DN_IMAGE, 0, banner, 0, 0, 0, 0};
    const std::vector<LayoutRow> repair = {
        stripes,
        image,
        {DN_TEXT, 0, {80, 298, 404, 326}, 0xFF464646, 0, 0x100, 7},
        {DN_BAR, 1, {80, 330, 404, 334}, 0xFF464646, 0, 0, 0},
    };
    const std::vector<LayoutRow> install = {
        stripes,
        image,
        {DN_TEXT, 0, {28, 234, 484, 254}, 0xFFE0E0E0, 0, 0x20, 24},
        {DN_PERCENT_BAR, 2, {28, 254, 484, 278}, 0xFF464646, 0xFFE0E0E0, 0, 0},
        {DN_TEXT, 0, {56, 310, 484, 350}, 0xFFE0E0E0, 0, 0x30, 26},
    };
    // The prompt lies on top of the install layout. Its own stripes start at y 230 and so cover
    // the progress controls, which is why they must come after them and before the prompt's text
    // and button.
    std::vector<LayoutRow> prompt = install;
    prompt.push_back({DN_PATTERN, 0, {0, 230, 512, 360}, 0, 0, 0, 0});
    prompt.push_back({DN_TEXT, 0, {28, 250, 484, 300}, 0xFFE0E0E0, 0, 0x110, 25});
    prompt.push_back({DN_BUTTON, 1, {350, 308, 484, 332}, 0xFF464646, 0xFFE0E0E0, 0, 13});
    const std::vector<LayoutRow> error = {
        stripes,
        image,
        {DN_FILL, 0, {32, 158, 480, 294}, 0xF0804040, 0, 0, 0},
        {DN_FRAME, 0, {32, 158, 480, 294}, 0xFF000000, 0, 0, 0},
        {DN_TEXT, 0, {36, 162, 476, 290}, 0xFFFFFFFF, 0, 0x30, 1000},
        {DN_BUTTON, 1, {388, 258, 468, 282}, 0xFFD4D0C8, 0xFF000000, 0, 13},
    };
    struct Kind {
        const char* name;
        const std::vector<LayoutRow>* rows;
    };
    for (const Kind& k : {Kind{"repair", &repair}, Kind{"install", &install}, Kind{"prompt", &prompt},
                          Kind{"error", &error}}) {
        SCOPED_TRACE(k.name);
        DnDialog dlg;
        dlg.m_designWidth = DL_DESIGN_WIDTH;
        dlg.m_designHeight = DL_DESIGN_HEIGHT;
        const std::string name = k.name;
        if (name == "repair")
            DlAddRepairLayout(&dlg);
        else if (name == "error")
            DlAddErrorLayout(&dlg, "Something broke");
        else
            DlAddInstallLayout(&dlg);
        // Adds to the install layout made just above, so the prompt takes both calls.
        if (name == "prompt")
            DlAddPromptLayout(&dlg, 3);
        CheckLayout(dlg, *k.rows, "Something broke");
    }
    // The prompt's OK is the default button and takes the focus.
    DnDialog dlg;
    dlg.m_designWidth = DL_DESIGN_WIDTH;
    dlg.m_designHeight = DL_DESIGN_HEIGHT;
    DlAddInstallLayout(&dlg);
    DlAddPromptLayout(&dlg, 1);
    EXPECT_EQ(DN_FLAG_BUTTON | DN_FLAG_TAB_STOP | DN_FLAG_DEFAULT | DN_FLAG_FOCUS | DN_FLAG_FRAMED,
              dlg.m_controls[dlg.m_controls.Count() - 1]->m_flags);
}

}  // namespace
