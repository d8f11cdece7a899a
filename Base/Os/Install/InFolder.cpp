/*
 * Proposes, asks for and tests the folder of an installation. One shared test makes the folder,
 * creates and deletes a probe file in it, and notes the highest level it had to make, so that a
 * mere check can take its folders away again while a real preparation leaves them. The default
 * proposal runs its candidates through this test, and a typed choice is asked for again until it
 * passes the test and a free-space check. The free-space source and the terminal descriptors are
 * atomic overrides that hold until they are set again.
 */
#include "Base/Os/Install/InFolder.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Install/InAction.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Install/InShell.h"
#include "Base/Os/OsAnsi.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Reg.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// One UTF-16 unit takes at most three bytes in UTF-8, hence the factor.
constexpr uint32_t INFOLDER_NATIVE_BYTES = MAX_PATH * 3;
constexpr uint64_t BYTES_PER_MB = 1000000;
constexpr uint32_t SYSTEM_TEXT_CHARS = 256;
constexpr uint32_t MESSAGE_BYTES = 2048;
constexpr uint32_t LINE_BYTES = 4096;
// The zenity exit code of a cancelled dialog.
constexpr int32_t ZENITY_CANCELLED = 1;

// The set-up programs' names, without the ".exe" that their Windows builds carry.
const char16_t* const SETUP_NAMES[] = {u"VhSetup", u"VhSetupFull"};

// The browse dialog's controls and the strings they show.
constexpr uint8_t DIALOG_IDS[] = {0, 101, 102, 1, 2};
// Pairs with DIALOG_IDS by index, so both need the same length and order. CTerminalDialog reads
// entry 0 as its title and entry 1 as its label.
constexpr uint8_t DIALOG_STRINGS[] = {INSTALL_STR_SELECT_FOLDER, INSTALL_STR_LOCATION, INSTALL_STR_FOLDERS,
                                      INSTALL_STR_OK, INSTALL_STR_CANCEL};

std::atomic<InFolderFreeSpaceProc> s_freeSpaceProc{nullptr};
// A negative descriptor makes TypeFolder fall back to standard input (0) or standard output (1).
std::atomic<int> s_inputFd{-1};
std::atomic<int> s_outputFd{-1};

bool IsSetupProgram() {
    char16_t program[MAX_PATH];
    char16_t name[MAX_PATH];
    InstallGetProgramFile(program, MAX_PATH);
    PathGetFileName(name, program, MAX_PATH);
    // Only an ".exe" ending is cut, in either case, so "VhSetup.EXE" and "VhSetup" both match the
    // table, while any other extension stays in the name and prevents a match.
    if (!StrCmpI(PathFindExtension(name), u".exe", 0xFFFFFFFF))
        PathRemoveExtension(name, name, MAX_PATH);
    for (const char16_t* setup : SETUP_NAMES) {
        if (!StrCmp(name, setup, MAX_PATH))
            return true;
    }
    return false;
}

// Cuts one trailing separator but keeps a root intact: "C:\Games\" becomes "C:\Games", while "C:\"
// stays because a colon precedes the separator, and a lone "\" stays because of the length test.
void StripSeparator(char16_t* path) {
    const uint32_t length = StrLen(path);
    if (length > 1 && (path[length - 1] == u'\\' || path[length - 1] == u'/') && path[length - 2] != u':')
        path[length - 1] = 0;
}

// The folder above path, false at the root.
bool ToParent(char16_t* path) {
    StripSeparator(path);
    char16_t* name = const_cast<char16_t*>(PathFindFileName(path));
    // Nothing is left to cut when the name is the whole path or is empty, as at a root.
    if (name == path || !*name)
        return false;
    *name = 0;
    // Cutting the name leaves a separator behind: "C:\Games\Varnholt" becomes "C:\Games\" and here
    // "C:\Games". The path is changed even when the result is false, so callers pass a scratch
    // copy.
    StripSeparator(path);
    return *path && !(path[0] == u'\\' && !path[1]);
}

// Prepares the folder; createdTop receives the highest folder the preparation made (empty when
// it made none), so that a test removes only what it made. fullPath holds the full path as soon
// as it is known, also on a later failure.
uint32_t Prepare(uint32_t chars, char16_t* directory, char16_t* fullPath, char16_t* createdTop) {
    // Cleared before any return, because RemoveCreated takes an empty createdTop as "nothing to
    // remove" and then never reads the full path, which the early returns below leave unset.
    createdTop[0] = 0;
    if (!directory[0])
        return OS_ERROR_PATH_NOT_FOUND;
    char16_t full[MAX_PATH];
    if (!PathFromString(full, directory, MAX_PATH))
        return OS_ERROR_FILENAME_EXCED_RANGE;
    StripSeparator(full);
    // Stored before anything is made, so that a caller can still clean up when a later step fails.
    if (fullPath)
        StrCopy(fullPath, full, chars);

    char16_t level[MAX_PATH];
    StrCopy(level, full, MAX_PATH);
    // Climbs until a level exists, overwriting createdTop each time, so the highest missing level
    // remains. With only "C:\" present, "C:\Games\Varnholt" records itself, then "C:\Games", and
    // stops. This must run before the folders are made, or no level would be missing.
    do {
        if (OsGetFileAttributes(level) != INVALID_FILE_ATTRIBUTES)
            break;
        StrCopy(createdTop, level, MAX_PATH);
    } while (ToParent(level));

    const uint32_t error = PathCreateDirectory(full, PATH_CREATE_PARENTS | PATH_CREATE_SYSTEM_ERRORS);
    if (error)
        return error;
    char16_t testFile[MAX_PATH];
    char native[INFOLDER_NATIVE_BYTES];
    PathCombine(testFile, full, IN_FOLDER_TEST_FILE, MAX_PATH);
    if (!OsPathToNative(testFile, native, sizeof(native)))
        return OS_ERROR_FILENAME_EXCED_RANGE;
    // Creating a real file tests what the system truly permits, which the folder's attributes
    // alone would not show.
    const int fd = OsSysOpen(native, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return OsErrorFromErrno(errno);
    // The name can go while the descriptor is still open. A leftover file would keep RemoveCreated
    // from removing the folder, since a folder must be empty for that.
    OsSysUnlink(native);
    OsSysClose(fd);

    // Only success rewrites directory; after a failure it still holds the text that was passed in.
    StrCopy(directory, full, chars);
    return 0;
}

// Works from the deepest level up, as a parent can go only once its child has. For
// "C:\Games\Varnholt" with createdTop "C:\Games" it removes both and stops before "C:\". Results
// are ignored, so levels that a failed preparation never reached do no harm.
void RemoveCreated(const char16_t* full, const char16_t* createdTop) {
    if (!createdTop[0])
        return;
    char16_t level[MAX_PATH];
    StrCopy(level, full, MAX_PATH);
    StripSeparator(level);
    do {
        OsRemoveDirectory(level);
    } while (StrCmp(level, createdTop, MAX_PATH) && ToParent(level));
}

uint64_t FreeBytes(const char16_t* path) {
    const InFolderFreeSpaceProc proc = s_freeSpaceProc.load();
    return proc ? proc(path) : OsGetDiskFreeSpace(path);
}

// The folder dialog of zenity: 1 chosen, 0 cancelled, -1 when there is none to show.
int PickWithZenity(uint32_t chars, char16_t* directory) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    char zenity[INFOLDER_NATIVE_BYTES];
    // A display variable that is set but empty counts as no display.
    if (!((display && display[0]) || (wayland && wayland[0])) ||
        !InFindProgram("zenity", zenity, sizeof(zenity)))
        return -1;
    char title[MESSAGE_BYTES];
    char start[INFOLDER_NATIVE_BYTES];
    char native[INFOLDER_NATIVE_BYTES];
    StrPrintfA(title, sizeof(title), "--title=%s", InstallStringGet(INSTALL_STR_SELECT_FOLDER));
    // Without a native form of the folder the argument becomes "--filename=/", so the dialog
    // starts at the root.
    if (!OsPathToNative(directory, native, sizeof(native)))
        native[0] = 0;
    // A final slash opens the folder itself rather than its parent with it selected.
    StrPrintfA(start, sizeof(start), "--filename=%s/", native);
    const char* args[] = {zenity, "--file-selection", "--directory", title, start, nullptr};
    TArray<char> output;
    const int32_t code = InRunForOutput(args, &output);
    // Cancelling is an answer: 0 keeps InFolderSelect from asking again on the terminal, which
    // only -1 leads to.
    if (code == ZENITY_CANCELLED)
        return 0;
    while (output.Count() && (output[output.Count() - 1] == '\n' || output[output.Count() - 1] == '\r'))
        output.SetCount(output.Count() - 1);
    // The output is raw bytes, so the terminator makes it a C string and also keeps output[0]
    // valid when nothing was printed.
    output.Add(0);
    if (code == 0 && output[0] && OsPathFromNative(output.Ptr(), directory, chars))
        return 1;
    LogMsg(LOG_ERROR, "InFolder: zenity failed (%d)", code);
    return -1;
}

// The browse dialog's texts, for the terminal.
class CTerminalDialog : public IInDialog {
public:
    // Keeps the pointer, not a copy, so the text must outlive the dialog. Ids outside DIALOG_IDS
    // are ignored.
    void SetControlText(uint32_t controlId, const char* text) override {
        for (uint32_t i = 0; i < arrsize(DIALOG_IDS); ++i) {
            if (DIALOG_IDS[i] == controlId)
                m_texts[i] = text;
        }
    }
    const char* Title() const { return m_texts[0]; }
    const char* Label() const { return m_texts[1]; }

private:
    const char* m_texts[arrsize(DIALOG_IDS)] = {};
};

void Write(int fd, const char* text) {
    OsSysWrite(fd, text, StrLenA(text));
}

// One line without its end; false at the end of the input before any character.
bool ReadLine(int fd, char* line, uint32_t bytes) {
    uint32_t count = 0;
    bool any = false;
    char c;
    // Reading single bytes takes nothing beyond the line end, so the following answer stays in the
    // descriptor for the next call.
    while (read(fd, &c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        // Characters that do not fit are dropped but still read, so the rest of a long line is not
        // taken for the next answer. A buffer of 4096 bytes keeps 4095 characters and the
        // terminator.
        if (c != '\r' && count + 1 < bytes)
            line[count++] = c;
    }
    line[count] = 0;
    return any;
}

// The player types the folder; an empty line keeps the one shown. 1 chosen, 0 at the end of the
// input.
int TypeFolder(uint32_t chars, char16_t* directory) {
    CTerminalDialog dialog;
    InstallSetDialogTexts(&dialog, arrsize(DIALOG_IDS), DIALOG_IDS, DIALOG_STRINGS);
    char label[MESSAGE_BYTES];
    uint32_t at = 0;
    // Drops the mnemonic marks that only a graphical dialog uses: "&Location" is shown as
    // "Location".
    for (const char* c = dialog.Label(); *c && at + 1 < sizeof(label); ++c) {
        if (*c != '&')
            label[at++] = *c;
    }
    label[at] = 0;

    const int in = s_inputFd.load() >= 0 ? s_inputFd.load() : 0;
    const int out = s_outputFd.load() >= 0 ? s_outputFd.load() : 1;
    char16_t folder[MAX_PATH];
    StrCopy(folder, directory, MAX_PATH);
    for (;;) {
        char shown[INFOLDER_NATIVE_BYTES];
        char prompt[MESSAGE_BYTES + INFOLDER_NATIVE_BYTES];
        if (!OsPathToNative(folder, shown, sizeof(shown)))
            shown[0] = 0;
        StrPrintfA(prompt, sizeof(prompt), "%s\n%s [%s]: ", dialog.Title(), label, shown);
        Write(out, prompt);
        char line[LINE_BYTES];
        if (!ReadLine(in, line, sizeof(line)))
            return 0;
        // Text that cannot be turned into a path empties the folder, which validation then reports
        // as an invalid name before the loop asks again.
        if (line[0] && !OsPathFromNative(line, folder, MAX_PATH))
            folder[0] = 0;
        // Validation rewrites its argument with the full path, so it gets a copy, and directory
        // changes only once a folder is accepted.
        char16_t chosen[MAX_PATH];
        StrCopy(chosen, folder, MAX_PATH);
        if (InFolderValidate(nullptr, MAX_PATH, chosen)) {
            StrCopy(directory, chosen, chars);
            return 1;
        }
    }
}

}  // namespace

void InFolderGetDefault(uint32_t chars, char16_t* directory) {
    ASSERT(chars);
    ASSERT(directory);
    ASSERT(*IInStrGetLocalizedGameName());
    char16_t path[MAX_PATH];
    if (InstallGetPath(MAX_PATH, path)) {
        PathGetDirectory(directory, path, chars);
        return;
    }
    if (!IsSetupProgram()) {
        InstallGetProgramFile(path, MAX_PATH);
        PathGetDirectory(directory, path, chars);
        return;
    }
    static const uint32_t CANDIDATES[] = {CSIDL_PROGRAM_FILES, CSIDL_PERSONAL};
    // Each round overwrites directory, and InFolderTryCandidate then appends the game name to it
    // in place, so on success it already holds the final proposal.
    for (uint32_t csidl : CANDIDATES) {
        if (InstallGetFolderPath(csidl, chars, directory) && InFolderTryCandidate(chars, directory))
            return;
    }
    if (HOsRegKey key = OsRegOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion",
                                     KEY_QUERY_VALUE)) {
        OsRegReadString(key, u"ProgramFilesDir", chars, directory);
        OsRegCloseKey(key);
        if (InFolderTryCandidate(chars, directory))
            return;
    }
    // The last resort is returned without a test, so the result may be a folder that cannot be
    // made.
    PathCombine(directory, u"C:\\", IInStrGetLocalizedGameName(), chars);
}

int InFolderTryCandidate(uint32_t chars, char16_t* directory) {
    ASSERT(directory);
    if (!directory[0])
        return 0;
    PathCombine(directory, directory, IInStrGetLocalizedGameName(), chars);
    char16_t full[MAX_PATH];
    char16_t createdTop[MAX_PATH];
    const uint32_t error = Prepare(chars, directory, full, createdTop);
    // Runs after success and failure alike, since a failed preparation may already have made some
    // parents.
    RemoveCreated(full, createdTop);
    return error == 0;
}

// Drops createdTop without a removal: unlike the checks, this call leaves the folder in place.
uint32_t InFolderPrepare(uint32_t chars, char16_t* directory, char16_t* fullPath) {
    ASSERT(directory);
    char16_t createdTop[MAX_PATH];
    return Prepare(chars, directory, fullPath, createdTop);
}

int InFolderValidate(HOsWnd owner, uint32_t chars, char16_t* directory) {
    ASSERT(directory);
    char message[MESSAGE_BYTES];
    message[0] = 0;
    char16_t full[MAX_PATH];
    char16_t createdTop[MAX_PATH];
    full[0] = 0;
    const uint32_t error = Prepare(chars, directory, full, createdTop);
    if (error) {
        char16_t systemText[SYSTEM_TEXT_CHARS];
        OsFormatSystemError(error, SYSTEM_TEXT_CHARS, systemText);
        // An empty name gives the path-not-found error 3, so the message starts with the
        // invalid-name text and ends in "(3)"; any other error except that one gets the
        // create-failed text.
        const uint32_t text =
            error == OS_ERROR_PATH_NOT_FOUND ? INSTALL_STR_INVALID_FOLDER : INSTALL_STR_CREATE_FAILED;
        StrPrintfA(message, sizeof(message), "%s %S (%u)", InstallStringGet(text), systemText, error);
    } else {
        // Asked while the folder still exists, so before RemoveCreated. The division rounds down:
        // 3,599,999,999 bytes count as 3599 MB and are refused, 3,600,000,000 pass.
        const uint64_t freeMb = FreeBytes(full) / BYTES_PER_MB;
        if (freeMb < IN_FOLDER_REQUIRED_MB)
            StrPrintfA(message, sizeof(message), InstallStringGet(INSTALL_STR_NO_SPACE),
                       IN_FOLDER_REQUIRED_MB, uint32_t(freeMb));
    }
    RemoveCreated(full, createdTop);
    // The message doubles as the result: it stays empty only when both the preparation and the
    // space check passed.
    if (!message[0])
        return 1;
    InMessageBox(owner ? owner : OsWindowGetLast(), message, InstallStringGet(INSTALL_STR_INVALID_FOLDER),
                 MB_OK);
    return 0;
}

// A folder picked in zenity is returned without InFolderValidate, while a typed one has already
// passed it.
int InFolderSelect(uint32_t chars, char16_t* directory) {
    ASSERT(directory);
    const int picked = PickWithZenity(chars, directory);
    if (picked >= 0)
        return picked;
    return TypeFolder(chars, directory);
}

void InFolderSetFreeSpaceProc(InFolderFreeSpaceProc proc) {
    s_freeSpaceProc.store(proc);
}

void InFolderSetTerminal(int inputFd, int outputFd) {
    s_inputFd.store(inputFd);
    s_outputFd.store(outputFd);
}
