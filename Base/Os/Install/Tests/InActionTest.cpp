/*
 * Tests installing, undoing and uninstalling against real files and registry keys below the
 * fixture's folder. The first group runs whole installations and looks at the files, modes,
 * records and handovers they leave. The second drives InstallApplyActions and InstallUndoActions
 * with probes that log their calls, then breaks a real action list partway. The rest cover
 * uninstalling, the deletion script, the text of desktop entries and the folder ids. Failures are
 * produced by making the machine hive read-only or by making chosen system calls fail.
 */
#include "Base/Os/Install/InAction.h"
#include "Base/Os/Install/Tests/InstallFixture.h"
#include "Base/Os/Syscall.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

using namespace InstallTest;

namespace InActionTestLocal {

namespace {

// The bytes that get installed. They form a small shell script, and the tests compare both the
// written file and the handover with this text.
const std::string PROGRAM = "#!/bin/sh\necho installed\n";

// Names the places the tests look at: the program, the machine's menu folder and the user's menu
// folder.
class InAction : public Fixture {
protected:
    std::string Program() const { return Path("opt/Varnholt/Varnholt"); }
    std::string Shared(const std::string& name) const { return Path("share/applications/Varnholt/" + name); }
    std::string UserMenu(const std::string& name) const {
        return Path("home/.local/share/applications/Varnholt/" + name);
    }

    // The last argument asks for the program to be started, which the first test finds again as
    // the handover's start field.
    int Install() {
        return InstallProgram(PROGRAM.data(), uint32_t(PROGRAM.size()), Wide(Program()).c_str(), true);
    }

    // Every entry of the tree below a folder, with its mode.
    std::vector<std::pair<std::string, uint32_t>> Tree(const std::string& folder) const {
        std::vector<std::pair<std::string, uint32_t>> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            entries.emplace_back(entry.path().string(), Mode(entry.path().string()));
        return entries;
    }
};

// desktop-file-validate's verdict: empty when the entry is valid.
std::string Validate(const std::string& path) {
    const auto result = Testing::RunProcess({"/usr/bin/desktop-file-validate", path});
    return result.exitCode == 0 ? "" : result.out + result.err;
}

}  // namespace

// The machine's records accept the first write, so the machine half is chosen and every user step
// is passed over.
TEST_F(InAction, MachineWideInstallationWhenTheMachineHiveIsWritable) {
    ASSERT_EQ(1, Install());
    EXPECT_EQ(PROGRAM, m_dir.Read("opt/Varnholt/Varnholt"));
    ASSERT_EQ(1u, s_handovers.size());
    EXPECT_EQ(PROGRAM, s_handovers[0].data);
    EXPECT_EQ(Wide(Program()), s_handovers[0].path);
    EXPECT_TRUE(s_handovers[0].start);

    const char16_t* folder = InstallGetRegistryFolder();
    EXPECT_EQ(Testing::Utf8(Wide(Program()).c_str()), ReadString(HKEY_LOCAL_MACHINE, folder, u"Path"));
    EXPECT_EQ(Testing::Utf8(WidePath("download/VhSetup").c_str()),
              ReadString(HKEY_LOCAL_MACHINE, folder, u"Src"));
    // The quotes around the path in the uninstall command keep a path with blanks in one piece.
    const char16_t* uninstall = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnholt";
    EXPECT_EQ("Varnholt", ReadString(HKEY_LOCAL_MACHINE, uninstall, u"DisplayName"));
    EXPECT_EQ("\"" + Testing::Utf8(Wide(Program()).c_str()) + "\" -uninstall",
              ReadString(HKEY_LOCAL_MACHINE, uninstall, u"UninstallString"));
    // The user's half is skipped.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Halvane"));
    EXPECT_FALSE(Exists(UserMenu("Varnholt.desktop")));
    EXPECT_FALSE(Exists(Path("home/Desktop/Varnholt.desktop")));

    // The full text is compared, so a changed key order or an added line fails here as well.
    EXPECT_EQ("[Desktop Entry]\nType=Application\nName=Varnholt\nExec=\"" + Program() +
                  "\"\nTerminal=false\nCategories=Game;\n",
              m_dir.Read("share/applications/Varnholt/Varnholt.desktop"));
    EXPECT_EQ("[Desktop Entry]\nType=Link\nName=Varnholt Web Site\nURL=https://www.varnholt.com/\n",
              m_dir.Read("share/applications/Varnholt/Varnholt Web Site.desktop"));
    for (const char* name :
         {"Varnholt.desktop", "Varnholt Web Site.desktop", "Varnholt Support Web Site.desktop"})
        EXPECT_EQ("", Validate(Shared(name))) << name;
}

// A refused write to the machine's records moves the whole installation to the user's half. The
// program itself still goes to the same folder.
TEST_F(InAction, PerUserInstallationWhenTheMachineHiveIsReadOnly) {
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, true);
    ASSERT_EQ(1, Install());
    // Made writable again before the checks; the reads below need no write access, and what
    // follows sees an ordinary hive.
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, false);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Halvane"));
    EXPECT_EQ(Testing::Utf8(Wide(Program()).c_str()),
              ReadString(HKEY_CURRENT_USER, InstallGetRegistryFolder(), u"Path"));
    char16_t value[MAX_PATH];
    EXPECT_EQ(INSTALL_LOCATION_USER, InstallReadValue(u"Path", MAX_PATH, value));
    // The machine's shortcut rows are skipped; the user's menu and desktop get theirs.
    EXPECT_FALSE(Exists(Path("share/applications/Varnholt")));
    for (const char* name :
         {"Varnholt.desktop", "Varnholt Web Site.desktop", "Varnholt Support Web Site.desktop"})
        EXPECT_TRUE(Exists(UserMenu(name))) << name;
    EXPECT_TRUE(Exists(Path("home/Desktop/Varnholt.desktop")));
    // The desktop rows carry no option for web links, so the launcher is the one entry expected
    // there.
    EXPECT_FALSE(Exists(Path("home/Desktop/Varnholt Web Site.desktop")));
    EXPECT_EQ("", Validate(Path("home/Desktop/Varnholt.desktop")));
}

// Naming the target as the running program makes the installer leave that file alone and write to
// a .tmp file next to it. The handover has to carry the .tmp path, since that is the file to
// start.
TEST_F(InAction, InstallingOverTheRunningProgramWritesBesideIt) {
    std::filesystem::create_directories(Path("opt/Varnholt"));
    m_dir.Write("opt/Varnholt/Varnholt", "old");
    InstallSetProgramFile(Wide(Program()).c_str());
    ASSERT_EQ(1, Install());
    EXPECT_EQ("old", m_dir.Read("opt/Varnholt/Varnholt"));
    EXPECT_EQ(PROGRAM, m_dir.Read("opt/Varnholt/Varnholt.tmp"));
    ASSERT_EQ(1u, s_handovers.size());
    EXPECT_EQ(Wide(Program() + ".tmp"), s_handovers[0].path);
    // The record names the program, not the file written.
    EXPECT_EQ(Testing::Utf8(Wide(Program()).c_str()),
              ReadString(HKEY_LOCAL_MACHINE, InstallGetRegistryFolder(), u"Path"));
}

// Covers both ways a file could end up open to everyone: a loose mode left from before, and a
// umask that takes nothing away.
TEST_F(InAction, NothingInstalledIsWritableByEveryAccount) {
    // An older program and shortcut that any account could change.
    std::filesystem::create_directories(Path("opt/Varnholt"));
    m_dir.Write("opt/Varnholt/Varnholt", "old");
    chmod(Program().c_str(), 0777);
    std::filesystem::create_directories(Path("share/applications/Varnholt"));
    m_dir.Write("share/applications/Varnholt/Varnholt Web Site.desktop", "old");
    chmod(Shared("Varnholt Web Site.desktop").c_str(), 0666);
    // With a umask of 0 the modes below come from the installer's own choice. The old mask is put
    // back before the first assertion, so a failure cannot carry it into other tests.
    const mode_t mask = umask(0);
    const int installed = Install();
    umask(mask);
    ASSERT_EQ(1, installed);
    EXPECT_EQ(0755u, Mode(Program()));
    EXPECT_EQ(0755u, Mode(Path("opt/Varnholt")));
    EXPECT_EQ(0755u, Mode(Shared("Varnholt.desktop")));  // a launcher
    // Links are not run, so they lack the execute bits that the launcher above has.
    EXPECT_EQ(0644u, Mode(Shared("Varnholt Web Site.desktop")));
    EXPECT_EQ(0644u, Mode(Shared("Varnholt Support Web Site.desktop")));
    for (const auto& [path, mode] : Tree(Path("share")))
        EXPECT_EQ(0u, mode & S_IWOTH) << path;
}

// ---- The transaction ----

namespace {

// An action that records what happens to it.
struct Probe : InstallAction {
    // The trace belongs to the test and must outlive the list. A probe can report failure from
    // Apply, but its Undo succeeds in every case.
    Probe(uint32_t flags, bool applies, std::string name, std::vector<std::string>* trace)
        : InstallAction(flags), m_applies(applies), m_name(std::move(name)), m_trace(trace) {}
    bool Apply() override {
        m_trace->push_back("apply " + m_name);
        return m_applies;
    }
    bool Undo() override {
        m_trace->push_back("undo " + m_name);
        return true;
    }
    bool m_applies;
    std::string m_name;
    std::vector<std::string>* m_trace;
};

// What one probe is built from. Its position in the case becomes its name in the trace.
struct Step {
    uint32_t flags;
    bool applies;
};

// One list of steps with the result expected of it. The applied text includes steps that were
// tried and failed, as a probe logs before it returns its result.
struct ScopeCase {
    const char* what;
    std::vector<Step> steps;
    std::string applied;  // the steps applied, by index
    uint32_t mask;
    int stoppedAt;  // -1: went through
};

}  // namespace

// The first scoped step settles the half: success keeps its own, failure switches to the other. In
// the second case step 0 fails for the machine, so the mask becomes U, step 2 is skipped and steps
// 0, 1 and 3 are tried. After that a failure in the chosen half stops the run, unless the step is
// optional.
TEST(InActionList, ScopeMaskDecidesWhichHalfApplies) {
    constexpr uint32_t M = INSTALL_MACHINE, U = INSTALL_USER, O = INSTALL_OPTIONAL;
    const ScopeCase cases[] = {
        {"machine succeeds first",
         {{0, true}, {M, true}, {U, true}, {M | O, true}, {U | O, true}},
         "0 1 3",
         M,
         -1},
        {"machine fails first", {{M, false}, {U, true}, {M, true}, {U | O, true}}, "0 1 3", U, -1},
        {"user fails first", {{U, false}, {M, true}, {U, true}}, "0 1", M, -1},
        {"optional failures go on", {{M, true}, {M | O, false}, {0 | O, false}, {M, true}}, "0 1 2 3", M, -1},
        {"both halves fail", {{M, false}, {U, false}, {0, true}}, "0 1", U, 1},
        {"unscoped failure stops", {{0, true}, {0, false}, {M, true}}, "0 1", 0, 1},
        {"later scoped failure stops", {{M, true}, {M, false}, {M, true}}, "0 1", M, 1},
    };
    for (const ScopeCase& c : cases) {
        std::vector<std::string> trace;
        InstallActionList list;
        std::vector<InstallAction*> actions;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            actions.push_back(NEW(Probe, c.steps[i].flags, c.steps[i].applies, std::to_string(i), &trace));
            list.LinkTail(actions.back());
        }
        // Starts at a value that no case expects, so a run that leaves the mask unwritten fails
        // even where 0 is expected.
        uint32_t mask = 99;
        InstallAction* stopped = InstallApplyActions(&list, &mask);
        std::string applied;
        // "apply " is six characters long, so the rest of the line is the step's index.
        for (const std::string& line : trace)
            applied += (applied.empty() ? "" : " ") + line.substr(6);
        EXPECT_EQ(c.applied, applied) << c.what;
        EXPECT_EQ(c.mask, mask) << c.what;
        EXPECT_EQ(c.stoppedAt < 0 ? nullptr : actions[c.stoppedAt], stopped) << c.what;
    }
}

// Step 1 fails and turns the mask to the user's half, step 3 is skipped, and step 4 fails and
// stops the run before step 5. The undo starts with step 4 itself, as a failed action may have
// done part of its work, and passes over the machine's steps 3 and 1.
TEST(InActionList, FailureUndoesInReverseFromTheFailedActionSkippingTheOtherHalf) {
    std::vector<std::string> trace;
    InstallActionList list;
    const Step steps[] = {{0, true},
                          {INSTALL_MACHINE, false},
                          {INSTALL_USER, true},
                          {INSTALL_MACHINE, true},
                          {INSTALL_USER, false},
                          {0, true}};
    for (size_t i = 0; i < arrsize(steps); ++i)
        list.LinkTail(NEW(Probe, steps[i].flags, steps[i].applies, std::to_string(i), &trace));
    uint32_t mask;
    InstallAction* stopped = InstallApplyActions(&list, &mask);
    ASSERT_NE(nullptr, stopped);
    // Drops the apply lines, so that the comparison sees the undo calls alone.
    trace.clear();
    EXPECT_TRUE(InstallUndoActions(&list, stopped, mask));
    const std::vector<std::string> expected = {"undo 4", "undo 2", "undo 0"};
    EXPECT_EQ(expected, trace);
    // Undoing also empties the list, so the action pointers must not be used after it.
    EXPECT_TRUE(list.Empty());
}

TEST_F(InAction, AFailureAtTheUninstallEntryUndoesEverythingBeforeIt) {
    // Another product's key below the company's stays.
    HOsRegKey other = OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Halvane\\Other", KEY_ALL_ACCESS);
    OsRegCloseKey(other);

    std::vector<std::string> trace;
    InstallActionList list;
    const std::u16string program = Wide(Program());
    InstallBuildActions(&list, program.c_str(), program.c_str(), PROGRAM.data(), uint32_t(PROGRAM.size()));
    InstallAction* entry = list.Head();
    // Finds the first registry action whose key lies below Uninstall. The cast gives null for
    // other kinds of action, and those are stepped over.
    while (entry) {
        auto* reg = dynamic_cast<InstallRegStringAction*>(entry);
        if (reg && std::u16string(reg->m_subkey).find(u"Uninstall") != std::u16string::npos)
            break;
        entry = list.Next(entry);
    }
    ASSERT_NE(nullptr, entry);
    // Placed right before the uninstall entry. By then the machine half has been chosen, so a
    // failing machine step that is not optional stops the run there.
    list.Link(NEW(Probe, INSTALL_MACHINE, false, "entry", &trace), LIST_LINK_BEFORE, entry);
    uint32_t mask;
    InstallAction* stopped = InstallApplyActions(&list, &mask);
    ASSERT_NE(nullptr, stopped);
    // Shows that the shortcuts were already written when the run stopped; otherwise their absence
    // after the undo would prove nothing.
    EXPECT_TRUE(Exists(Shared("Varnholt.desktop")));
    EXPECT_TRUE(InstallUndoActions(&list, stopped, mask));

    EXPECT_FALSE(Exists(Program()));
    EXPECT_FALSE(Exists(Path("opt/Varnholt")));
    EXPECT_TRUE(Exists(Path("opt")));  // there before, though empty: not the undo's to remove
    EXPECT_FALSE(Exists(Shared("Varnholt.desktop")));
    EXPECT_FALSE(Exists(Shared("Varnholt Web Site.desktop")));
    EXPECT_TRUE(Exists(Path("share/applications/Varnholt")));  // shortcut folders stay
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, InstallGetRegistryFolder()));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Halvane\\Other"));
}

// ---- Uninstalling ----

TEST_F(InAction, UninstallRemovesWhatTheInstallationMadeAndOnlyTheProgramsLogs) {
    ASSERT_EQ(1, Install());
    for (const char* name : {"Varnholt.dat", "Varnholt.tmp", "Halvane.log", "Vh.log", "Other.log"})
        m_dir.Write(std::string("opt/Varnholt/") + name, "x");
    Testing::LogCapture log;
    EXPECT_TRUE(InstallUninstall());
    ASSERT_EQ(1u, s_boxes.size());
    EXPECT_EQ("Uninstall Successful", s_boxes[0].text);
    EXPECT_EQ("Varnholt", s_boxes[0].caption);
    EXPECT_EQ(MB_OK, s_boxes[0].flags);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Path("opt/Varnholt")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"Other.log"}, left);
    EXPECT_TRUE(std::filesystem::is_empty(Path("share/applications/Varnholt")));
    // Nothing else lies below the company's key this time, so it goes too, unlike in the test
    // where another product's key was present.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Halvane"));
    EXPECT_FALSE(
        KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnholt"));
    EXPECT_TRUE(log.Contains("Game Explorer is absent"));

    char16_t path[MAX_PATH];
    EXPECT_FALSE(InstallGetPath(MAX_PATH, path));
    s_boxes.clear();
    // The first uninstall removed the recorded path, so the second finds no installation and
    // returns false without a message box.
    EXPECT_FALSE(InstallUninstall());  // nothing recorded: nothing happens
    EXPECT_TRUE(s_boxes.empty());
}

TEST_F(InAction, UndoRemovesEveryLevelItMadeAndUninstallMakesNoFolder) {
    // Nothing of the program's path was there: a failed installation takes all of it away.
    InstallDirAction deep(0, WidePath("opt/a/b/c").c_str());
    ASSERT_TRUE(deep.Apply());
    // The count of folders made is what limits the undo: three levels are removed upwards from c,
    // and opt is out of reach.
    EXPECT_EQ(3u, deep.m_createdLevels);  // a, b and c; opt was there
    EXPECT_TRUE(deep.Undo());
    EXPECT_FALSE(Exists(Path("opt/a")));
    EXPECT_TRUE(Exists(Path("opt")));

    // An uninstall removes the program's folder alone, and makes none of the shortcut folders.
    ASSERT_EQ(1, Install());
    // Taken away after installing, so the uninstall meets missing folders. It has to succeed
    // without making them again on the way to deleting their shortcuts.
    std::filesystem::remove_all(Path("home/Desktop"));
    std::filesystem::remove_all(Path("home/.local/share/applications"));
    std::filesystem::remove_all(Path("share/applications/Varnholt"));
    EXPECT_TRUE(InstallUninstall());
    EXPECT_FALSE(Exists(Path("home/Desktop")));
    EXPECT_FALSE(Exists(Path("home/.local/share/applications")));
    EXPECT_FALSE(Exists(Path("share/applications/Varnholt")));
    EXPECT_FALSE(Exists(Path("opt/Varnholt")));
    EXPECT_TRUE(Exists(Path("opt")));
}

// The planted file has the name a machine-wide installation would use. The uninstall has to go by
// the half in which this installation was recorded, and leave the other half's file alone.
TEST_F(InAction, PerUserUninstallLeavesTheMachinesShortcuts) {
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, true);
    ASSERT_EQ(1, Install());
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, false);
    std::filesystem::create_directories(Path("share/applications/Varnholt"));
    m_dir.Write("share/applications/Varnholt/Varnholt.desktop", "another installation's");
    EXPECT_TRUE(InstallUninstall());
    EXPECT_TRUE(Exists(Shared("Varnholt.desktop")));
    EXPECT_FALSE(Exists(UserMenu("Varnholt.desktop")));
    EXPECT_FALSE(Exists(Path("home/Desktop/Varnholt.desktop")));
    EXPECT_FALSE(Exists(Path("opt/Varnholt")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, InstallGetRegistryFolder()));
}

TEST_F(InAction, UninstallReportsWhatItCouldNotUndo) {
    ASSERT_EQ(1, Install());
    Testing::LogCapture log;
    // Makes deletions fail with a permission error, so that the shortcut cannot be removed. The
    // reset comes before the checks, which then run with ordinary system calls.
    OsSyscallFailNth(OS_SYSCALL_UNLINK, 1, EPERM, true);
    const bool undone = InstallUninstall();
    OsSyscallReset();
    EXPECT_FALSE(undone);
    EXPECT_TRUE(Exists(Shared("Varnholt.desktop")));
    EXPECT_TRUE(log.Contains("cannot delete '"));
    ASSERT_EQ(1u, s_boxes.size());
    EXPECT_NE("Uninstall Successful", s_boxes[0].text);
    EXPECT_EQ(MB_ICONERROR, s_boxes[0].flags);

    // A machine-wide installation, uninstalled without the right to change the machine's records.
    ASSERT_EQ(1, Install());
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, true);
    // Forgets the box from the first part, so that the count below covers this uninstall alone.
    s_boxes.clear();
    EXPECT_FALSE(InstallUninstall());
    EXPECT_TRUE(log.Contains("cannot delete the key"));
    ASSERT_EQ(1u, s_boxes.size());
    EXPECT_EQ(MB_ICONERROR, s_boxes[0].flags);
}

// A busy file counts as undone although it still exists, because its removal has been passed on to
// a script that runs after this process ends.
TEST_F(InAction, TheRunningProgramIsLeftToADeletionScript) {
    ASSERT_EQ(1, Install());
    InstallSetProgramFile(Wide(Program()).c_str());
    // Built without program data, since the action is used for its Undo alone.
    InstallProgramFileAction action(0, nullptr, 0, Wide(Program()).c_str());
    OsSyscallFailNth(OS_SYSCALL_UNLINK, 1, EBUSY);
    const bool undone = action.Undo();
    OsSyscallReset();
    EXPECT_TRUE(undone);
    EXPECT_TRUE(Exists(Program()));
    const std::string script = m_dir.Read("tmp/_uninvh$.sh");
    // The script has to watch this very process; kill -0 sends no signal and merely tells whether
    // the process exists. The blank after the number keeps 123 from matching 1234.
    EXPECT_NE(std::string::npos, script.find("kill -0 " + std::to_string(getpid()) + " "));
}

TEST_F(InAction, DeletionScriptRemovesTheEndedProgramItsFolderAndItself) {
    // The blank and the apostrophe in the folder's name check that the script quotes its paths
    // properly for the shell.
    std::filesystem::create_directories(Path("opt/It's here"));
    m_dir.Write("opt/It's here/Varnholt", PROGRAM);
    // A program that has ended (and whose end was seen).
    const pid_t ended = fork();
    if (!ended)
        _exit(0);
    int status;
    // The child has to be reaped here. Until then its process id still exists, kill -0 would
    // succeed, and the script would take the program for a running one.
    ASSERT_EQ(ended, waitpid(ended, &status, 0));
    char16_t script[MAX_PATH];
    ASSERT_TRUE(InstallWriteDeletionScript(WidePath("opt/It's here/Varnholt").c_str(), uint32_t(ended),
                                           script, MAX_PATH));
    EXPECT_EQ(WidePath("tmp/_uninvh$.sh"), std::u16string(script));
    EXPECT_EQ(0755u, Mode(Path("tmp/_uninvh$.sh")));
    const auto result = Testing::RunProcess({Path("tmp/_uninvh$.sh")});
    ASSERT_TRUE(result.exited);
    // The script deletes itself as well, and must still end with exit code 0.
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_FALSE(Exists(Path("opt/It's here")));
    EXPECT_FALSE(Exists(Path("tmp/_uninvh$.sh")));
}

// ---- Shortcuts and folders ----

TEST(InDesktopEntry, ValuesAndExecArgumentsAreEscaped) {
    TArray<char> text;
    InstallFormatDesktopEntry(&text, u"Name\\with\nbreak", u"\\opt\\my $game\\run \"it\" 100%",
                              u"-mce \"a b\"", nullptr);
    EXPECT_EQ(
        "[Desktop Entry]\nType=Application\nName=Name\\\\with\\nbreak\n"
        "Exec=\"/opt/my \\\\$game/run \\\\\"it\\\\\" 100%%\" \"-mce\" \"a "
        "b\"\nTerminal=false\nCategories=Game;\n",
        std::string(text.Ptr(), text.Count()));

    // Runs the same text past the desktop's own validator, so that the expected string above is
    // checked against the format and not just against the code.
    Testing::TempDir dir;
    dir.Write("entry.desktop", std::string(text.Ptr(), text.Count()));
    EXPECT_EQ("", Validate(dir.File("entry.desktop")));
}

// Ids with the create flag may name folders that do not exist yet, while the ones without it must
// find theirs already present.
TEST_F(InAction, FolderIdsMapOntoThisSystemsFolders) {
    const struct {
        uint32_t csidl;
        const char* expected;  // below the test's folder; null: none
    } cases[] = {
        {CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, "home/.local/share/applications"},
        {CSIDL_PERSONAL, "home/Documents"},
        {CSIDL_DESKTOPDIRECTORY, "home/Desktop"},
        {CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, "home/.local/share"},
        {CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, "share/applications"},
        {CSIDL_COMMON_APPDATA, "share"},
        {CSIDL_PROGRAM_FILES, "opt"},
        {CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr},
        {CSIDL_COMMON_STARTMENU | CSIDL_FLAG_CREATE, nullptr},
        {0x2B, nullptr},
    };
    for (const auto& c : cases) {
        char16_t path[MAX_PATH];
        EXPECT_EQ(c.expected ? 1 : 0, InstallGetFolderPath(c.csidl, MAX_PATH, path)) << c.csidl;
        // An id with no folder must also leave the path empty, not just return 0.
        EXPECT_EQ(c.expected ? WidePath(c.expected) : u"", std::u16string(path)) << c.csidl;
    }
    // Without the create flag a missing folder is not found.
    std::filesystem::remove(Path("home/Desktop"));
    char16_t path[MAX_PATH];
    EXPECT_EQ(0, InstallGetFolderPath(CSIDL_DESKTOPDIRECTORY, MAX_PATH, path));
    EXPECT_EQ(1, InstallGetFolderPath(CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, MAX_PATH, path));
    EXPECT_TRUE(Exists(Path("home/Desktop")));
}

}  // namespace InActionTestLocal
