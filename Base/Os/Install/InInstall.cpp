/*
 * Keeps the installer's strings and identity, and reads, writes and removes the registry records
 * of an installation. InstallInit fills the shared state and names the registry folder, on which
 * the record functions depend; InstallDestroy clears it. Reads look in the current user's hive
 * before the machine's, and later writes go to whichever hive holds the program path. A failed
 * rights check only sets a flag, which the relaunch at the program's end acts upon. Message boxes
 * and the program's own path pass through replaceable hooks.
 */
#include "Base/Os/Install/InInstall.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Install/InAction.h"
#include "Base/Os/Install/InShell.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsProcess.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Reg.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Xdg.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>

// The order must follow the InstallString enum, as texts are fetched by index. InFolderValidate
// uses the free-space text as a format with two unsigned numbers, required before available, so
// any other table must keep both in that order.
const char* const INSTALL_STRINGS_ENGLISH[INSTALL_STRINGS] = {
    "Varnholt",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Varnholt Web Site",
    "Varnholt Support Web Site",
    "https://www.varnholt.com/",
    "https://support.varnholt.com/",
    "The location you've chosen to install Varnholt is on a disk that doesn't have enough free space.\n"
    "    Required:  %u MB\n"
    "    Available: %u MB\n\n"
    "Please choose an alternate location or free additional disk space to proceed with installation.",
    "Uninstall Successful",
};

namespace {

constexpr uint32_t REGISTRY_FOLDER_CHARS = MAX_PATH;
constexpr uint32_t COMMAND_LINE_CHARS = 8192;

// Holds the caller's pointers; the texts themselves are not copied.
const char* s_installStrings[INSTALL_STRINGS];
char16_t s_gameName[MAX_PATH];
Guid s_gameInstance;
// Also serves as the sign that InstallInit has run: the record functions assert that it is not
// empty.
char16_t s_registryFolder[REGISTRY_FOLDER_CHARS];
// Set by InstallIsAdmin when pkexec is found, and read by InstallRelaunchElevated.
bool s_relaunchElevated;
char16_t s_programFile[MAX_PATH];  // empty: the real one
std::atomic<InMessageBoxProc> s_messageBoxProc{nullptr};

void DefaultMessageBox(HOsWnd owner, const char* text, const char* caption, uint32_t flags) {
    (void)owner;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const uint32_t kind = flags & MB_ICONERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // The standard error serves both when no display is named and when SDL fails to show the box,
    // so the text is not lost.
    if (((display && display[0]) || (wayland && wayland[0])) &&
        SDL_ShowSimpleMessageBox(kind, caption, text, nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

// Anything but the machine location maps to the current user, INSTALL_LOCATION_NONE included, so
// callers must rule that out first. FlagsOf follows the same rule, which keeps root and flags in
// step.
HOsRegKey RootOf(InstallLocation location) {
    return location == INSTALL_LOCATION_MACHINE ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

uint32_t FlagsOf(InstallLocation location) {
    return location == INSTALL_LOCATION_MACHINE ? INSTALL_MACHINE : INSTALL_USER;
}

// The location of the recorded installation, or none when no full program path is recorded.
InstallLocation RecordedLocation(char16_t* path) {
    const InstallLocation location = InstallReadValue(u"Path", MAX_PATH, path);
    // A recorded path that cannot be made full counts as no installation at all, so nothing is
    // written beside it or undone.
    if (location == INSTALL_LOCATION_NONE || !PathFromString(path, path, MAX_PATH))
        return INSTALL_LOCATION_NONE;
    return location;
}

// Writes one value beside the recorded program path, as an installation action would.
void WriteRecorded(InstallRegStringAction* action) {
    // Takes ownership of the action: it is applied once and deleted whether or not that worked.
    // The failure is only logged, and the log reads the action's names, so the deletion comes
    // last.
    if (!action->Apply())
        LogMsgW(LOG_ERROR, u"Install: cannot write '%s' of '%s'", action->m_valueName, action->m_subkey);
    DEL(action);
}

}  // namespace

void InstallInit(const char* const* strings, const Guid& gameInstance) {
    ASSERT(strings);
    // A second start needs InstallDestroy in between.
    ASSERT(!s_registryFolder[0]);
    for (uint32_t i = 0; i < INSTALL_STRINGS; ++i) {
        ASSERT(strings[i]);
        s_installStrings[i] = strings[i];
    }
    OsStrAnsiToWide(s_gameName, s_installStrings[INSTALL_STR_GAME_NAME], arrsize(s_gameName));
    s_gameInstance = gameInstance;
    // The folder name is built from the product name, so that must be known before this call.
    StrPrintf(s_registryFolder, arrsize(s_registryFolder), u"Software\\Halvane\\%s", AppGetProductName());
}

// Leaves the message box hook and the program file override alone; those are reset through their
// own setters with null.
void InstallDestroy() {
    for (const char*& string : s_installStrings)
        string = nullptr;
    s_gameName[0] = 0;
    s_gameInstance = Guid{};
    s_registryFolder[0] = 0;
    s_relaunchElevated = false;
}

// Gives null for a valid index before InstallInit or after InstallDestroy.
const char* InstallStringGet(uint32_t index) {
    ASSERT(index < arrsize(s_installStrings));
    return s_installStrings[index];
}

void InstallStringGetWide(uint32_t index, uint32_t chars, char16_t* out) {
    ASSERT(index < arrsize(s_installStrings));
    OsStrAnsiToWide(out, s_installStrings[index], chars);
}

const char16_t* IInStrGetLocalizedGameName() {
    return s_gameName;
}

const Guid& InstallGetGameInstance() {
    return s_gameInstance;
}

const char16_t* InstallGetRegistryFolder() {
    ASSERT(s_registryFolder[0]);
    return s_registryFolder;
}

// An empty string counts as absent, so the search moves on: with an empty "Path" for the user and
// a filled one for the machine, the machine's is returned.
InstallLocation InstallReadValue(const char16_t* name, uint32_t chars, char16_t* out) {
    ASSERT(s_registryFolder[0]);
    out[0] = 0;
    static const InstallLocation ORDER[] = {INSTALL_LOCATION_USER, INSTALL_LOCATION_MACHINE};
    for (InstallLocation location : ORDER) {
        HOsRegKey key = OsRegOpenKey(RootOf(location), s_registryFolder, KEY_QUERY_VALUE);
        OsRegReadString(key, name, chars, out);
        OsRegCloseKey(key);
        if (out[0])
            return location;
    }
    return INSTALL_LOCATION_NONE;
}

bool InstallGetPath(uint32_t chars, char16_t* out) {
    ASSERT(out && chars);
    if (InstallReadValue(u"Path", chars, out) != INSTALL_LOCATION_NONE && PathFromString(out, out, chars))
        return true;
    // Clears what the read left behind when a value was found but could not be made a full path.
    out[0] = 0;
    return false;
}

void InstallGetCdPath(char16_t* out, uint32_t chars) {
    InstallReadValue(u"CD", chars, out);
}

int32_t InstallGetTerritory() {
    ASSERT(s_registryFolder[0]);
    // Stays -1 unless the user's folder exists. If that folder has no territory the result becomes
    // 0, but the machine's folder is still consulted before 0 is returned.
    int32_t result = -1;
    if (HOsRegKey key = OsRegOpenKey(HKEY_CURRENT_USER, s_registryFolder, KEY_QUERY_VALUE)) {
        uint32_t territory;
        const int read = OsRegReadDword(key, u"Territory", &territory);
        OsRegCloseKey(key);
        if (read)
            return int32_t(territory);
        result = 0;
    }
    if (HOsRegKey key = OsRegOpenKey(HKEY_LOCAL_MACHINE, s_registryFolder, KEY_QUERY_VALUE)) {
        uint32_t territory;
        OsRegReadDword(key, u"Territory", &territory);
        OsRegCloseKey(key);
        return int32_t(territory);
    }
    return result;
}

// Looks up the program path only to learn which hive holds the installation, so that the value
// lands beside it.
void InstallSetTerritory(uint32_t territory) {
    ASSERT(s_registryFolder[0]);
    char16_t path[MAX_PATH];
    const InstallLocation location = RecordedLocation(path);
    if (location == INSTALL_LOCATION_NONE)
        return;
    WriteRecorded(NEW(InstallRegDwordAction, FlagsOf(location), RootOf(location), s_registryFolder,
                      u"Territory", territory));
}

void InstallSetChapter(uint32_t chapter) {
    ASSERT(s_registryFolder[0]);
    char16_t path[MAX_PATH];
    const InstallLocation location = RecordedLocation(path);
    if (location == INSTALL_LOCATION_NONE)
        return;
    char16_t name[64];
    // Chapter 2 gives the value name "Chapter 2", so each chapter has its own value and marking
    // one leaves the others untouched.
    StrPrintf(name, arrsize(name), u"%s %d", u"Chapter", int32_t(chapter));
    WriteRecorded(
        NEW(InstallRegStringAction, FlagsOf(location), RootOf(location), s_registryFolder, name, u"1"));
}

uint32_t InstallGetUserDataPath(char16_t* userDataPath, uint32_t chars) {
    ASSERT(userDataPath);
    ASSERT(chars);
    char native[MAX_PATH * 3];
    char16_t dataHome[MAX_PATH];
    // Both the lookup of the data folder and its conversion to the program's path form must work;
    // otherwise the result is an empty path and 0.
    if (!OsXdgDataHome(native, sizeof(native)) || !OsPathFromNative(native, dataHome, MAX_PATH)) {
        userDataPath[0] = 0;
        return 0;
    }
    PathCombine(userDataPath, dataHome, s_gameName, chars);
    return StrLen(userDataPath);
}

int InstallIsAdmin() {
    // The test is whether the machine's hive can be written, not who the user is.
    if (OsRegCanWriteHive(OS_REG_HIVE_MACHINE))
        return 1;
    char pkexec[MAX_PATH * 3];
    if (InFindProgram("pkexec", pkexec, sizeof(pkexec))) {
        // Nothing is started here. The caller gets 0 and goes on without the rights until
        // InstallRelaunchElevated runs.
        s_relaunchElevated = true;
        return 0;
    }
    LogMsg(LOG_ERROR, "Install: no administrator rights, and no pkexec to ask for them");
    InMessageBox(nullptr, s_installStrings[INSTALL_STR_CREATE_FAILED],
                 s_installStrings[INSTALL_STR_GAME_NAME], MB_ICONERROR);
    return 0;
}

void InstallRelaunchElevated() {
    if (!s_relaunchElevated)
        return;
    char16_t program[MAX_PATH];
    InstallGetProgramFile(program, MAX_PATH);
    // The arguments are everything after the program's own name.
    const char16_t* rest = OsGetCommandLine();
    char16_t first[COMMAND_LINE_CHARS];
    // Takes the program's own name off the command line, leaving rest at what follows. Skipping
    // the blanks makes the parameters begin at the first argument.
    StrToken(&rest, first, arrsize(first), u" \"\t\r\n\x1A");
    while (*rest == u' ')
        ++rest;
    InShellExecuteInfo info;
    info.verb = u"runas";
    // The path comes from InstallGetProgramFile rather than from the command line, so an override
    // set by InstallSetProgramFile applies here too.
    info.file = program;
    info.parameters = rest;
    info.show = SW_SHOWNORMAL;
    InShellExecute(&info);
}

bool InstallUninstall() {
    ASSERT(s_registryFolder[0]);
    char16_t path[MAX_PATH];
    // Path and location are read first because the steps below delete the records that they come
    // from.
    const InstallLocation location = RecordedLocation(path);
    if (location == INSTALL_LOCATION_NONE) {
        LogMsg(LOG_ERROR, "Uninstall: no installation is recorded");
        return false;
    }
    InstallActionList list;
    // The actions are built anew from the recorded path, as no list is kept from the installation,
    // and the undo starts at the list's tail.
    InstallBuildActions(&list, path, path, nullptr, 0);
    bool undone = InstallUndoActions(&list, list.Tail(), location);

    static const HOsRegKey ROOTS[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (HOsRegKey root : ROOTS) {
        // Runs even when the undo failed. A folder that is already gone is no error, and a failure
        // in the other hive does not change the result.
        const uint32_t error = OsRegDeleteKey(root, s_registryFolder);
        // The other account's records may be out of reach; those of the installation may not.
        if (root == RootOf(location) && error && error != OS_ERROR_FILE_NOT_FOUND) {
            LogMsgW(LOG_ERROR, u"Uninstall: cannot delete '%s' [%u]", s_registryFolder, error);
            undone = false;
        }
    }

    if (undone) {
        InMessageBox(OsWindowGetLast(), s_installStrings[INSTALL_STR_UNINSTALLED],
                     s_installStrings[INSTALL_STR_GAME_NAME], MB_OK);
    } else {
        LogMsg(LOG_ERROR, "Uninstall: incomplete");
        InMessageBox(OsWindowGetLast(),
                     "The uninstall could not remove everything; the log names what is left.",
                     s_installStrings[INSTALL_STR_GAME_NAME], MB_ICONERROR);
    }
    return undone;
}

const void* InstallGetMediaCenterImage(uint32_t* bytes) {
    ASSERT(bytes);
    *bytes = 0;
    return nullptr;
}

void InstallSetDialogTexts(IInDialog* dialog, uint32_t count, const uint8_t* controlIds,
                           const uint8_t* stringIds) {
    ASSERT(dialog);
    // The two arrays run in parallel: entry i of stringIds is the text for entry i of controlIds,
    // and both must hold count entries.
    for (uint32_t i = 0; i < count; ++i)
        dialog->SetControlText(controlIds[i], InstallStringGet(stringIds[i]));
}

void InSetMessageBoxProc(InMessageBoxProc proc) {
    s_messageBoxProc.store(proc);
}

void InMessageBox(HOsWnd owner, const char* text, const char* caption, uint32_t flags) {
    ASSERT(text);
    ASSERT(caption);
    // Loaded once into a local, so a change of the hook between the test and the call cannot turn
    // a checked pointer into null.
    const InMessageBoxProc proc = s_messageBoxProc.load();
    (proc ? proc : DefaultMessageBox)(owner, text, caption, flags);
}

void InstallSetProgramFile(const char16_t* path) {
    // Null is stored as an empty string, which InstallGetProgramFile takes as the sign to ask for
    // the real path.
    StrCopy(s_programFile, path ? path : u"", arrsize(s_programFile));
}

void InstallGetProgramFile(char16_t* dst, uint32_t chars) {
    if (s_programFile[0])
        StrCopy(dst, s_programFile, chars);
    else
        PathGetProgramFile(dst, chars);
}
