/*
 * Checks the string table, the registry records, the user data folder, the test for administrator
 * rights with its relaunch, and the starting of programs. Most tests run in the fixture's
 * throwaway world, where values written through the registry calls are read back by the
 * installer's functions, or the other way round. Helper programs such as pkexec are shell scripts
 * in the test's bin folder that write their arguments to a file for comparison. Only the
 * command-line splitting test does without the fixture.
 */
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Install/InShell.h"
#include "Base/Os/Install/Tests/InstallFixture.h"
#include "Base/Os/OsProcess.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"

#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

using namespace InstallTest;

namespace InInstallTestLocal {

namespace {

class InInstall : public Fixture {};

// Writes a record of the installation's registry folder.
void Record(HOsRegKey root, const char16_t* value, const char16_t* text) {
    HOsRegKey key = OsRegCreateKey(root, InstallGetRegistryFolder(), KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(0u, OsRegWriteString(key, value, text));
    OsRegCloseKey(key);
}

uint32_t ReadDword(HOsRegKey root, const char16_t* value) {
    // Preset to a number that no test expects, so the result is defined and fails the comparison
    // even if the read stores nothing.
    uint32_t number = 0xFFFFFFFF;
    HOsRegKey key = OsRegOpenKey(root, InstallGetRegistryFolder(), KEY_QUERY_VALUE);
    OsRegReadDword(key, value, &number);
    OsRegCloseKey(key);
    return number;
}

// This process's arguments after its own name, one per line, as a script sees "$@".
std::string OwnArguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable; without them the line
    // would declare a function.
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string lines;
    // Each argument in cmdline ends with a zero byte, and the first search skips the program's
    // name. For "test\0-x\0" at starts as 5, end is 7, "-x" is added, and at becomes 8, the size,
    // which ends the loop. An empty argument gives an empty line, as echo does.
    size_t at = all.find('\0') + 1;
    while (at < all.size()) {
        const size_t end = all.find('\0', at);
        lines += all.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return lines;
}

}  // namespace

TEST_F(InInstall, StringTableAndItsChecks) {
    for (uint32_t i = 0; i < INSTALL_STRINGS; ++i)
        EXPECT_STREQ(INSTALL_STRINGS_ENGLISH[i], InstallStringGet(i));
    EXPECT_STREQ("Uninstall Successful", InstallStringGet(INSTALL_STR_UNINSTALLED));
    EXPECT_STREQ("Invalid folder name", InstallStringGet(INSTALL_STR_INVALID_FOLDER));
    char16_t wide[64];
    InstallStringGetWide(INSTALL_STR_SELECT_FOLDER, 64, wide);
    EXPECT_EQ(u"Select installation folder", std::u16string(wide));
    EXPECT_EQ(u"Varnholt", std::u16string(IInStrGetLocalizedGameName()));
    EXPECT_EQ(u"Software\\Halvane\\Varnholt", std::u16string(InstallGetRegistryFolder()));
    EXPECT_EQ(0, std::memcmp(&GAME_INSTANCE, &InstallGetGameInstance(), sizeof(Guid)));

    // INSTALL_STRINGS is the number of strings, so as an index it is the first one out of range.
    EXPECT_ASSERT(InstallStringGet(INSTALL_STRINGS), "index < arrsize(s_installStrings)");
    EXPECT_ASSERT(InstallStringGetWide(INSTALL_STRINGS, 64, wide), "index < arrsize(s_installStrings)");
    // A filled registry folder marks the installer code as set up: a second InstallInit() without
    // InstallDestroy() asserts, and so does a query after InstallDestroy(). The last line sets it
    // up again for the fixture's destructor.
    EXPECT_ASSERT(InstallInit(INSTALL_STRINGS_ENGLISH, GAME_INSTANCE), "!s_registryFolder[0]");
    InstallDestroy();
    EXPECT_ASSERT(InstallGetTerritory(), "s_registryFolder[0]");
    InstallInit(INSTALL_STRINGS_ENGLISH, GAME_INSTANCE);
}

TEST_F(InInstall, DialogTextsComeFromTheTable) {
    // Keeps the calls in the order they come, so the comparison covers the order as well as the
    // pairs.
    struct Dialog : IInDialog {
        void SetControlText(uint32_t id, const char* text) override { texts.emplace_back(id, text); }
        std::vector<std::pair<uint32_t, std::string>> texts;
    } dialog;
    // The two arrays run in parallel: control ids[i] gets string strings[i]. The ampersand in
    // "&Location" must arrive untouched.
    const uint8_t ids[] = {0, 101, 1};
    const uint8_t strings[] = {INSTALL_STR_SELECT_FOLDER, INSTALL_STR_LOCATION, INSTALL_STR_OK};
    InstallSetDialogTexts(&dialog, 3, ids, strings);
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "Select installation folder"}, {101, "&Location"}, {1, "OK"}};
    EXPECT_EQ(expected, dialog.texts);
}

TEST_F(InInstall, ValuesAreReadFromTheUserFirstThenTheMachine) {
    char16_t value[MAX_PATH];
    EXPECT_EQ(INSTALL_LOCATION_NONE, InstallReadValue(u"Path", MAX_PATH, value));
    // The buffer was never set by the test, so the empty string below shows that a failed read
    // leaves a defined result.
    EXPECT_FALSE(InstallGetPath(MAX_PATH, value));
    EXPECT_EQ(u"", std::u16string(value));

    Record(HKEY_LOCAL_MACHINE, u"Path", u"\\opt\\Varnholt\\.\\Varnholt");
    Record(HKEY_LOCAL_MACHINE, u"CD", u"\\media\\disc");
    EXPECT_EQ(INSTALL_LOCATION_MACHINE, InstallReadValue(u"Path", MAX_PATH, value));
    ASSERT_TRUE(InstallGetPath(MAX_PATH, value));
    EXPECT_EQ(u"\\opt\\Varnholt\\Varnholt", std::u16string(value));  // made full
    // Buffer first, size second: the reverse of InstallGetPath().
    InstallGetCdPath(value, MAX_PATH);
    EXPECT_EQ(u"\\media\\disc", std::u16string(value));

    // The machine's record stays in place, so this result shows that the user's one hides it.
    Record(HKEY_CURRENT_USER, u"Path", u"\\home\\me\\Varnholt\\Varnholt");
    EXPECT_EQ(INSTALL_LOCATION_USER, InstallReadValue(u"Path", MAX_PATH, value));
    EXPECT_EQ(u"\\home\\me\\Varnholt\\Varnholt", std::u16string(value));
}

TEST_F(InInstall, TerritoryFallsBackToTheMachineThenZeroThenMinusOne) {
    EXPECT_EQ(-1, InstallGetTerritory());  // no folder at all
    Record(HKEY_CURRENT_USER, u"Other", u"x");
    EXPECT_EQ(0, InstallGetTerritory());  // a folder without the value
    HOsRegKey machine = OsRegCreateKey(HKEY_LOCAL_MACHINE, InstallGetRegistryFolder(), KEY_ALL_ACCESS);
    OsRegWriteDword(machine, u"Territory", 3);
    // The user's folder still lacks the value, so 3 can only come from the machine's. Once both
    // have it, the user's 5 wins.
    EXPECT_EQ(3, InstallGetTerritory());
    HOsRegKey user = OsRegOpenKey(HKEY_CURRENT_USER, InstallGetRegistryFolder(), KEY_ALL_ACCESS);
    OsRegWriteDword(user, u"Territory", 5);
    EXPECT_EQ(5, InstallGetTerritory());
    OsRegCloseKey(user);
    OsRegCloseKey(machine);
}

TEST_F(InInstall, TerritoryAndChapterAreWrittenWhereThePathIsRecorded) {
    // No path is recorded in either hive yet, so both calls must write nothing, not even an empty
    // registry folder.
    InstallSetTerritory(4);
    InstallSetChapter(2);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, InstallGetRegistryFolder()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, InstallGetRegistryFolder()));

    // A per-user installation: only the user's folder changes.
    Record(HKEY_CURRENT_USER, u"Path", u"\\home\\me\\Varnholt\\Varnholt");
    InstallSetTerritory(4);
    InstallSetChapter(2);
    EXPECT_EQ(4u, ReadDword(HKEY_CURRENT_USER, u"Territory"));
    // Territory is stored as a number, but a chapter as the text "1" under a value named after it.
    EXPECT_EQ("1", ReadString(HKEY_CURRENT_USER, InstallGetRegistryFolder(), u"Chapter 2"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, InstallGetRegistryFolder()));
    EXPECT_EQ(4, InstallGetTerritory());
}

TEST_F(InInstall, UserDataLivesBelowTheXdgDataHome) {
    char16_t path[MAX_PATH];
    const uint32_t length = InstallGetUserDataPath(path, MAX_PATH);
    const std::u16string expected = WidePath("home/.local/share/Varnholt");
    EXPECT_EQ(expected, std::u16string(path));
    // The length counts characters without the ending zero, as size() does.
    EXPECT_EQ(expected.size(), length);
    EXPECT_ASSERT(InstallGetUserDataPath(nullptr, MAX_PATH), "userDataPath");
    EXPECT_ASSERT(InstallGetUserDataPath(path, 0), "chars");
}

TEST_F(InInstall, WhoeverCanWriteTheMachineHiveIsAdministrator) {
    // The fixture leaves the machine hive writable and keeps it inside the temporary folder, so
    // the answer is yes here.
    EXPECT_EQ(1, InstallIsAdmin());
    InstallRelaunchElevated();  // not asked for: nothing runs
    EXPECT_TRUE(s_boxes.empty());
}

TEST_F(InInstall, WithoutRightsTheProgramRelaunchesThroughPkexec) {
    // The script fills a ".part" file and then renames it. The test waits for pkexec.args to
    // exist, and the rename makes it appear complete instead of half written.
    Helper("pkexec", "for a in \"$@\"; do echo \"$a\"; done > \"" + Path("pkexec.args") + ".part\"\nmv \"" +
                         Path("pkexec.args") + ".part\" \"" + Path("pkexec.args") + "\"\n");
    InstallSetProgramFile(WidePath("opt/Varnholt/Varnholt").c_str());
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, true);
    EXPECT_EQ(0, InstallIsAdmin());
    EXPECT_TRUE(s_boxes.empty());
    // The relaunch acts only after InstallIsAdmin() has found the rights missing and pkexec
    // present, so the calls must come in this order.
    InstallRelaunchElevated();
    ASSERT_TRUE(Testing::WaitUntil([&] { return Exists(Path("pkexec.args")); }, 10000));
    // pkexec gets the program's full path followed by this process's own arguments. Those depend
    // on how the tests were started, hence OwnArguments() instead of a fixed text.
    EXPECT_EQ(Path("opt/Varnholt/Varnholt") + "\n" + OwnArguments(), m_dir.Read("pkexec.args"));
}

TEST_F(InInstall, TheElevatedProgramKeepsTheDisplayAndItsKey) {
    Helper("pkexec", "for a in \"$@\"; do echo \"$a\"; done > \"" + Path("pkexec.args") + ".part\"\nmv \"" +
                         Path("pkexec.args") + ".part\" \"" + Path("pkexec.args") + "\"\n");
    Helper("env", "exit 0\n");
    Env("DISPLAY", ":7");
    Env("XAUTHORITY", "/run/user/7/auth");
    InstallSetProgramFile(WidePath("opt/Varnholt/Varnholt").c_str());
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, true);
    EXPECT_EQ(0, InstallIsAdmin());
    InstallRelaunchElevated();
    ASSERT_TRUE(Testing::WaitUntil([&] { return Exists(Path("pkexec.args")); }, 10000));
    EXPECT_EQ(Path("bin/env") + "\nDISPLAY=:7\nXAUTHORITY=/run/user/7/auth\n" +
                  Path("opt/Varnholt/Varnholt") + "\n" + OwnArguments(),
              m_dir.Read("pkexec.args"));
}

TEST_F(InInstall, WithoutRightsOrPkexecThePlayerIsTold) {
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, true);
    Testing::LogCapture log;
    EXPECT_EQ(0, InstallIsAdmin());
    // The box comes from the check itself, before any relaunch is tried.
    ASSERT_EQ(1u, s_boxes.size());
    EXPECT_EQ("Error: unable to create folder.", s_boxes[0].text);
    EXPECT_EQ("Varnholt", s_boxes[0].caption);
    EXPECT_EQ(MB_ICONERROR, s_boxes[0].flags);
    EXPECT_TRUE(log.Contains("no pkexec"));
    InstallRelaunchElevated();  // nothing was asked for
}

TEST_F(InInstall, MediaCentreImageIsAbsent) {
    // Starts as 7 so that the 0 below shows the size is written even when there is no image.
    uint32_t bytes = 7;
    EXPECT_EQ(nullptr, InstallGetMediaCenterImage(&bytes));
    EXPECT_EQ(0u, bytes);
}

// ---- Starting programs ----

TEST(InShell, CommandLinesSplitBackIntoTheArgumentsTheyJoined) {
    // Each row is joined into one line and split again, and must come back unchanged. The hard
    // cases are backslashes before a quote or at the end of an argument that needs quoting, and
    // the empty argument, which would vanish without quotes. Variables must not be expanded, and
    // the accented bytes check the trip through 16-bit text.
    const std::vector<std::vector<const char*>> cases = {
        {"plain", "-x"},
        {"with blank", "tab\there"},
        {"quote\"inside", "\"", ""},
        {"trailing\\", "back\\\\slash\\\"quote", "C:\\Program Files\\"},
        {"\xc3\xa9t\xc3\xa9", "%PATH%", "$HOME"},
    };
    for (const auto& args : cases) {
        char16_t* line = OsJoinCommandLine(args.data(), uint32_t(args.size()));
        TArray<char*> split;
        InSplitCommandLine(line, &split);
        ASSERT_EQ(args.size(), split.Count()) << Testing::Utf8(line);
        for (uint32_t i = 0; i < split.Count(); ++i)
            EXPECT_STREQ(args[i], split[i]) << Testing::Utf8(line);
        // The caller owns both results: the split strings go back through InFreeArguments(), the
        // joined line through MemFree().
        InFreeArguments(&split);
        MemFree(line);
    }
    // "" inside quotes is one quote; blanks around arguments are not part of them.
    TArray<char*> split;
    // The doubled quote does not end the quoted part, which runs on to the quote after b. The
    // outer blanks make no empty arguments, so the count is 2.
    InSplitCommandLine(u"  \"a \"\" b\"   c  ", &split);
    ASSERT_EQ(2u, split.Count());
    EXPECT_STREQ("a \" b", split[0]);
    EXPECT_STREQ("c", split[1]);
    InFreeArguments(&split);
}

TEST_F(InInstall, ProgramsAreFoundAlongPathWhenExecutable) {
    // In order: a missing folder, an empty entry, a folder whose "tool" is not executable, and the
    // one with the script. The search must pass over the first three.
    Env("PATH", Path("none") + "::" + Path("data") + ":" + Path("bin"));
    std::filesystem::create_directories(Path("data"));
    m_dir.Write("data/tool", "not a program");
    Helper("tool", "exit 0\n");
    // One UTF-16 unit needs at most three bytes in UTF-8, so a path of MAX_PATH units fits.
    char found[MAX_PATH * 3];
    ASSERT_TRUE(InFindProgram("tool", found, sizeof(found)));
    EXPECT_EQ(Path("bin/tool"), found);
    EXPECT_FALSE(InFindProgram("missing", found, sizeof(found)));
    EXPECT_STREQ("", found);
}

TEST_F(InInstall, ShellOpenRunsAProgramInItsFolderWithItsArguments) {
    // "out" is a relative name, so the file lands in work only if the folder was applied before
    // the start; pwd records it as well.
    Helper("report", "pwd > out\nfor a in \"$@\"; do echo \"$a\"; done >> out\n");
    std::filesystem::create_directories(Path("work"));
    // The request holds bare pointers, so the strings are named variables that outlive the call,
    // not temporaries.
    const std::u16string program = WidePath("bin/report");
    const std::u16string work = WidePath("work");
    InShellExecuteInfo info;
    // Asks for the process in info.process. The test then has to wait for it, which also makes
    // sure the script has finished before its output is read.
    info.mask = SEE_MASK_NOCLOSEPROCESS;
    info.verb = u"open";
    info.file = program.c_str();
    info.parameters = u"one \"two three\"";
    info.directory = work.c_str();
    info.show = SW_HIDE;
    ASSERT_TRUE(InShellExecute(&info));
    ASSERT_GT(info.process, 0);
    int status = 0;
    ASSERT_EQ(info.process, waitpid(info.process, &status, 0));
    EXPECT_EQ(Path("work") + "\none\ntwo three\n", m_dir.Read("work/out"));

    Testing::LogCapture log;
    // The rest of the request stays as it was when it worked, so the verb alone causes these
    // refusals.
    info.verb = u"print";
    EXPECT_FALSE(InShellExecute(&info));
    EXPECT_TRUE(log.Contains("unknown verb 'print'"));
    info.verb = u"runas";  // no pkexec along PATH
    EXPECT_FALSE(InShellExecute(&info));
    EXPECT_ASSERT(InShellExecute(nullptr), "cmd");
    info.verb = nullptr;
    EXPECT_ASSERT(InShellExecute(&info), "cmd->verb");
}

}  // namespace InInstallTestLocal
