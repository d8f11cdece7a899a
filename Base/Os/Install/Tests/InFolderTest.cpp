/*
 * Runs choosing, validating and preparing of the installation folder against a temporary directory
 * tree. Free space comes from one shared number, a pipe stands in for the keyboard and a file for
 * the terminal, while message boxes land in the fixture's s_boxes. The class's constructor
 * installs the free-space callback once the base fixture has prepared environment, registry and
 * string table, and its destructor withdraws callback and terminal before the base undoes those.
 * Boxes pile up within one test, so the later counts and indexes depend on the calls before them.
 */
#include "Base/Os/Install/InFolder.h"
#include "Base/Os/Install/Tests/InstallFixture.h"
#include "Base/Os/OsAnsi.h"
#include "Base/Os/Syscall.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

using namespace InstallTest;

namespace InFolderTestLocal {

namespace {

// Reported for whatever path is asked about; a test changes it between calls to make the same
// folder pass or fail.
uint64_t s_freeBytes;

uint64_t FreeBytes(const char16_t*) {
    return s_freeBytes;
}

class InFolder : public Fixture {
protected:
    InFolder() {
        // Far above the 3600000000 bytes that validation asks for, so space matters only in the
        // tests that lower it.
        s_freeBytes = 100000000000ull;
        InFolderSetFreeSpaceProc(FreeBytes);
    }
    ~InFolder() override {
        InFolderSetFreeSpaceProc(nullptr);
        // Withdrawn before the descriptors are closed, so the folder code is not left with numbers
        // that the system may give to another file.
        InFolderSetTerminal(-1, -1);
        CloseTerminal();
    }

    void CloseTerminal() {
        if (m_input >= 0)
            close(m_input);
        if (m_output >= 0)
            close(m_output);
        // -1 marks "none open" (0 is a valid descriptor), so a second call, from Terminal() or the
        // destructor, closes nothing twice.
        m_input = m_output = -1;
    }

    std::u16string Default() {
        char16_t folder[MAX_PATH];
        InFolderGetDefault(MAX_PATH, folder);
        return folder;
    }

    // The system's text for an error, as the message shows it.
    static std::string SystemText(uint32_t error) {
        char16_t text[256];
        OsFormatSystemError(error, 256, text);
        return Testing::Utf8(text);
    }

    // What the player types, and what the terminal showed.
    void Terminal(const std::string& input) {
        CloseTerminal();
        int in[2];
        ASSERT_EQ(0, pipe(in));
        // All input is written before anyone reads it. That works while it fits the pipe's buffer;
        // a longer text would block here.
        ASSERT_EQ(ssize_t(input.size()), write(in[1], input.data(), input.size()));
        // With the write end closed, the reader meets the end of input after the last typed line
        // instead of waiting for more.
        close(in[1]);
        m_input = in[0];
        // O_TRUNC starts the transcript anew, so Shown() gives only what was printed since the
        // latest Terminal().
        m_output = open(Path("terminal").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        InFolderSetTerminal(m_input, m_output);
    }
    std::string Shown() const { return m_dir.Read("terminal"); }

    int m_input = -1;
    int m_output = -1;
};

}  // namespace

TEST_F(InFolder, DefaultIsTheRecordedInstallationsFolder) {
    HOsRegKey key = OsRegCreateKey(HKEY_LOCAL_MACHINE, InstallGetRegistryFolder(), KEY_ALL_ACCESS);
    // The record names the program file, not its folder: the last part is cut off and the
    // separator before it stays.
    OsRegWriteString(key, u"Path", WidePath("games/Varnholt/Varnholt").c_str());
    OsRegCloseKey(key);
    EXPECT_EQ(WidePath("games/Varnholt/"), Default());
}

TEST_F(InFolder, DefaultIsTheProgramsOwnFolderUnlessItIsTheSetup) {
    InstallSetProgramFile(WidePath("somewhere/Varnholt").c_str());
    // The program's own folder comes back with its trailing separator, the proposed opt/Varnholt
    // below without one.
    EXPECT_EQ(WidePath("somewhere/"), Default());
    InstallSetProgramFile(WidePath("somewhere/VhSetup.exe").c_str());
    EXPECT_EQ(WidePath("opt/Varnholt"), Default());
    InstallSetProgramFile(WidePath("somewhere/vhsetup").c_str());  // names compare with case
    EXPECT_EQ(WidePath("somewhere/"), Default());
}

TEST_F(InFolder, SetupProposesTheFirstWritableCandidateAndLeavesNothingBehind) {
    for (const char* name : {"VhSetup", "VhSetupFull"}) {
        InstallSetProgramFile(WidePath(std::string("download/") + name).c_str());
        EXPECT_EQ(WidePath("opt/Varnholt"), Default()) << name;
        EXPECT_FALSE(Exists(Path("opt/Varnholt"))) << name;
        EXPECT_TRUE(Exists(Path("opt"))) << name;  // it was there before the test
    }

    // Program files missing: the documents folder.
    std::filesystem::remove(Path("opt"));
    EXPECT_EQ(WidePath("home/Documents/Varnholt"), Default());
    EXPECT_FALSE(Exists(Path("home/Documents/Varnholt")));

    // Neither: the machine's "ProgramFilesDir", whose missing folders the test makes and removes.
    std::filesystem::remove(Path("home/Documents"));
    // A plain file where the folder should be blocks this candidate for root as well, whom
    // permission bits would not stop.
    m_dir.Write("home/Documents", "a file in the way");
    HOsRegKey key =
        OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion", KEY_ALL_ACCESS);
    OsRegWriteString(key, u"ProgramFilesDir", WidePath("apps/x").c_str());
    EXPECT_EQ(WidePath("apps/x/Varnholt"), Default());
    EXPECT_FALSE(Exists(Path("apps")));

    // Nothing usable: the root with the game name.
    OsRegWriteString(key, u"ProgramFilesDir", WidePath("home/Documents/under a file").c_str());
    OsRegCloseKey(key);
    EXPECT_EQ(u"C:\\Varnholt", Default());

    // Without the string table there is no game name to build a proposal from. The table is set up
    // again before the argument checks, and so that the fixture's destructor finds the state it
    // tears down.
    InstallDestroy();
    EXPECT_ASSERT(Default(), "*IInStrGetLocalizedGameName()");
    InstallInit(INSTALL_STRINGS_ENGLISH, GAME_INSTANCE);
    char16_t folder[4];
    EXPECT_ASSERT(InFolderGetDefault(0, folder), "chars");
    EXPECT_ASSERT(InFolderGetDefault(4, nullptr), "directory");
}

TEST_F(InFolder, ValidationNeedsEnoughFreeSpace) {
    // One byte short of the limit. The message counts in units of 1000000 bytes and rounds down,
    // so 3599999999 shows as 3599 MB.
    s_freeBytes = 3599999999ull;
    char16_t folder[MAX_PATH];
    // The "/./" is there to show that a successful validation writes the full form back into the
    // caller's buffer.
    StrCopy(folder, WidePath("opt/./Varnholt").c_str(), MAX_PATH);
    EXPECT_EQ(0, InFolderValidate(nullptr, MAX_PATH, folder));
    ASSERT_EQ(1u, s_boxes.size());
    EXPECT_EQ(
        "The location you've chosen to install Varnholt is on a disk that doesn't have enough free space.\n"
        "    Required:  3600 MB\n"
        "    Available: 3599 MB\n\n"
        "Please choose an alternate location or free additional disk space to proceed with installation.",
        s_boxes[0].text);
    EXPECT_EQ("Invalid folder name", s_boxes[0].caption);
    EXPECT_FALSE(Exists(Path("opt/Varnholt")));

    // Exactly the required amount is enough. Success adds no box, so the count below stays at 1.
    s_freeBytes = 3600000000ull;
    EXPECT_EQ(1, InFolderValidate(nullptr, MAX_PATH, folder));
    EXPECT_EQ(WidePath("opt/Varnholt"), std::u16string(folder));  // made full
    EXPECT_EQ(1u, s_boxes.size());
    EXPECT_FALSE(Exists(Path("opt/Varnholt")));
}

TEST_F(InFolder, ValidationNamesWhyAFolderCannotBeUsed) {
    char16_t folder[MAX_PATH] = u"";
    // An empty path gets the "Invalid folder name" wording; the paths further down, which cannot
    // be made or written, get "unable to create folder".
    EXPECT_EQ(0, InFolderValidate(nullptr, MAX_PATH, folder));
    ASSERT_EQ(1u, s_boxes.size());
    EXPECT_EQ("Invalid folder name " + SystemText(3) + " (3)", s_boxes[0].text);

    // An existing plain file is refused, not taken for a folder that is already there.
    m_dir.Write("opt/file", "x");
    StrCopy(folder, WidePath("opt/file").c_str(), MAX_PATH);
    EXPECT_EQ(0, InFolderValidate(nullptr, MAX_PATH, folder));
    ASSERT_EQ(2u, s_boxes.size());
    EXPECT_EQ("Error: unable to create folder. " + SystemText(183) + " (183)", s_boxes[1].text);

    // The writability test file: a folder of its name in the way makes the folder unusable.
    std::filesystem::create_directories(Path("opt/Taken/_temp$.dat"));
    StrCopy(folder, WidePath("opt/Taken").c_str(), MAX_PATH);
    EXPECT_EQ(0, InFolderValidate(nullptr, MAX_PATH, folder));
    ASSERT_EQ(3u, s_boxes.size());
    // find() giving 0 means the text starts this way; which error number follows is left open
    // here.
    EXPECT_EQ(0u, s_boxes[2].text.find("Error: unable to create folder. ")) << s_boxes[2].text;

    // A refused write, in a folder the test made: the folder goes again.
    StrCopy(folder, WidePath("opt/New/Deeper").c_str(), MAX_PATH);
    // Armed right before the call so that the open that fails is the validation's own, and reset
    // right after so that later opens work again. EACCES reaches the player as error 5.
    OsSyscallFailNth(OS_SYSCALL_OPEN, 1, EACCES);
    EXPECT_EQ(0, InFolderValidate(nullptr, MAX_PATH, folder));
    OsSyscallReset();
    ASSERT_EQ(4u, s_boxes.size());
    EXPECT_EQ("Error: unable to create folder. " + SystemText(5) + " (5)", s_boxes[3].text);
    // Two levels were missing, New and Deeper. Checking the upper one shows that the cleanup
    // climbs past the last folder.
    EXPECT_FALSE(Exists(Path("opt/New")));
}

TEST_F(InFolder, PreparingMakesTheFolderAndReportsTheFullPath) {
    char16_t folder[MAX_PATH];
    char16_t full[MAX_PATH];
    // opt/a does not exist and is not needed: "a/.." cancels out and the trailing separator goes,
    // leaving opt/b in both buffers.
    StrCopy(folder, WidePath("opt/a/../b/").c_str(), MAX_PATH);
    EXPECT_EQ(0u, InFolderPrepare(MAX_PATH, folder, full));
    EXPECT_EQ(WidePath("opt/b"), std::u16string(full));
    EXPECT_EQ(WidePath("opt/b"), std::u16string(folder));
    EXPECT_TRUE(std::filesystem::is_empty(Path("opt/b")));  // the test file is gone
    folder[0] = 0;
    // The result is an error number with 0 for success, the opposite sense of InFolderValidate()
    // and InFolderTryCandidate(), where 0 means no.
    EXPECT_EQ(3u, InFolderPrepare(MAX_PATH, folder, full));
    EXPECT_EQ(0, InFolderTryCandidate(MAX_PATH, folder));
}

TEST_F(InFolder, ZenityChoosesTheFolderWhenADisplayExists) {
    Env("DISPLAY", ":5");
    Helper("zenity", "for a in \"$@\"; do echo \"$a\"; done > \"" + Path("zenity.args") + "\"\necho '" +
                         Path("chosen dir") + "'\n");
    // Input is ready on the terminal as well, so the empty transcript at the end shows that no
    // prompt was printed.
    Terminal("\n");
    char16_t folder[MAX_PATH];
    StrCopy(folder, WidePath("opt/Varnholt").c_str(), MAX_PATH);
    EXPECT_EQ(1, InFolderSelect(MAX_PATH, folder));
    EXPECT_EQ(WidePath("chosen dir"), std::u16string(folder));
    EXPECT_EQ("--file-selection\n--directory\n--title=Select installation folder\n--filename=" +
                  Path("opt/Varnholt") + "/\n",
              m_dir.Read("zenity.args"));
    EXPECT_EQ("", Shown());
}

TEST_F(InFolder, CancellingZenityGivesZeroWithoutTheTypedChoice) {
    Env("DISPLAY", ":5");
    Helper("zenity", "exit 1\n");
    // This path would be taken if a cancelled dialog fell through to the prompt; the unchanged
    // folder shows that it does not.
    Terminal(Path("typed") + "\n");
    char16_t folder[MAX_PATH];
    StrCopy(folder, WidePath("opt/Varnholt").c_str(), MAX_PATH);
    EXPECT_EQ(0, InFolderSelect(MAX_PATH, folder));
    EXPECT_EQ(WidePath("opt/Varnholt"), std::u16string(folder));
    EXPECT_EQ("", Shown());
}

TEST_F(InFolder, WithoutZenityThePlayerTypesTheFolder) {
    // An error of zenity itself falls back to typing, as having no zenity or no display does.
    Env("DISPLAY", ":5");
    Helper("zenity", "exit 5\n");
    // The empty line accepts the folder in brackets, the second line names another. A refused
    // folder becomes the next proposal, so the third prompt offers opt/Mine before the input ends
    // and the result is 0.
    Terminal("\n" + Path("opt/Mine") + "\n");
    s_freeBytes = 1000;
    char16_t folder[MAX_PATH];
    StrCopy(folder, WidePath("opt/Varnholt").c_str(), MAX_PATH);
    EXPECT_EQ(0, InFolderSelect(MAX_PATH, folder));  // both refused for space, then the input ends
    EXPECT_EQ(2u, s_boxes.size());
    const std::string prompt = "Select installation folder\nLocation [";
    EXPECT_EQ(prompt + Path("opt/Varnholt") + "]: " + prompt + Path("opt/Varnholt") + "]: " + prompt +
                  Path("opt/Mine") + "]: ",
              Shown());

    s_freeBytes = 100000000000ull;
    Terminal(Path("opt/./Mine") + "\n");
    EXPECT_EQ(1, InFolderSelect(MAX_PATH, folder));
    EXPECT_EQ(WidePath("opt/Mine"), std::u16string(folder));
    EXPECT_FALSE(Exists(Path("opt/Mine")));  // validated, not made

    Env("DISPLAY", nullptr);
    // With no display and nothing typed, the first prompt meets the end of input at once.
    Terminal("");
    EXPECT_EQ(0, InFolderSelect(MAX_PATH, folder));
}

}  // namespace InFolderTestLocal
