/*
 * Turns shortcuts into .desktop files and maps Windows folder ids onto folders of this system.
 * InstallAddShortcuts walks a table of places, asks InstallGetFolderPath for each folder and
 * queues actions for the folder, the program's launcher and the web links. When applied, an entry
 * action has InstallFormatDesktopEntry build the text and writes it to the path fixed in its
 * constructor; Undo deletes that same path. The two shared roots can be replaced at run time and
 * are guarded by s_foldersLock.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Install/InAction.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Install/InInt.h"
#include "Base/Os/Install/InShell.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Os/Xdg.h"
#include "Base/Rtl/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>

namespace {

constexpr uint32_t INSHORTCUT_NATIVE_BYTES = MAX_PATH * 3;
constexpr const char16_t* ENTRY_EXTENSION = u".desktop";
// InstallSetSystemFolders returns to these two when it is given null. They equal the starting text
// of s_programFiles and s_sharedData, and a change to one pair belongs in the other.
constexpr const char* DEFAULT_PROGRAM_FILES = "/opt";
constexpr const char* DEFAULT_SHARED_DATA = "/usr/local/share";

// Shortcut row options.
constexpr uint32_t OPTION_WEB_LINKS = 1;
constexpr uint32_t OPTION_GAME_FOLDER = 2;

// One place that gets shortcuts: the folder id, the flags handed to each action made for it, and
// what to add besides the launcher.
struct ShortcutRow {
    uint32_t csidl;
    uint32_t flags;
    uint32_t options;
};
// The machine and user halves are told apart by their flags, so the list may hold both and the
// apply step picks one. The shared desktop has no folder in FolderOf, so its row adds no actions.
const ShortcutRow SHORTCUT_ROWS[] = {
    {CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, INSTALL_MACHINE | INSTALL_OPTIONAL,
     OPTION_WEB_LINKS | OPTION_GAME_FOLDER},
    {CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, INSTALL_USER | INSTALL_OPTIONAL,
     OPTION_WEB_LINKS | OPTION_GAME_FOLDER},
    {CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, INSTALL_MACHINE | INSTALL_OPTIONAL | INSTALL_NOTIFY,
     0},
    {CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, INSTALL_USER | INSTALL_OPTIONAL | INSTALL_NOTIFY, 0},
};

// Guards the two buffers below, which InstallSetSystemFolders rewrites while FolderOf may be
// reading them on another thread.
CCritSect s_foldersLock;
char s_programFiles[INSHORTCUT_NATIVE_BYTES] = "/opt";
char s_sharedData[INSHORTCUT_NATIVE_BYTES] = "/usr/local/share";

void LinkPath(char16_t* dst, const char16_t* folder, const char16_t* name) {
    char16_t file[MAX_PATH];
    StrPrintf(file, MAX_PATH, u"%s%s", name, ENTRY_EXTENSION);
    PathCombine(dst, folder, file, MAX_PATH);
}

// The buffer is sized with room for the terminator, then cut by one. Count() then gives the length
// of the text alone, while the terminator stays behind it in the storage.
void Narrow(TArray<char>* out, const char16_t* text) {
    const uint32_t bytes = OsStrWideToAnsiBytes(text) + 1;
    out->SetCount(bytes);
    OsStrWideToAnsi(out->Ptr(), text, bytes);
    out->SetCount(bytes - 1);
}

// A value of the string kind: backslashes and control characters escaped.
void AppendValue(TArray<char>* out, const char* text, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) {
        switch (text[i]) {
            case '\\':
                out->Append("\\\\", 2);
                break;
            case '\n':
                out->Append("\\n", 2);
                break;
            case '\t':
                out->Append("\\t", 2);
                break;
            case '\r':
                out->Append("\\r", 2);
                break;
            default:
                out->Add(text[i]);
                break;
        }
    }
}

// The key is written as it stands and the value is escaped. An Exec value is therefore escaped
// twice, first by AppendExecArgument and then here.
void AppendKey(TArray<char>* out, const char* key, const char* value, uint32_t bytes) {
    out->Append(key, StrLenA(key));
    out->Add('=');
    AppendValue(out, value, bytes);
    out->Add('\n');
}

// One argument of Exec: quoted, with the characters that stay special inside quotes escaped, and
// percent signs doubled so that none reads as a field code.
void AppendExecArgument(TArray<char>* exec, const char* arg) {
    if (exec->Count())
        exec->Add(' ');
    exec->Add('"');
    for (const char* c = arg; *c; ++c) {
        // A dollar sign becomes \$ here, and AppendValue then doubles the backslash, so the file
        // holds \\$. A reader undoes the two layers in the opposite order.
        if (*c == '"' || *c == '`' || *c == '$' || *c == '\\')
            exec->Add('\\');
        else if (*c == '%')
            exec->Add('%');
        exec->Add(*c);
    }
    exec->Add('"');
}

// Menus and desktops watch their folders; a new modification time makes them read it again.
void NotifyFolder(const char16_t* linkPath) {
    char16_t folder[MAX_PATH];
    char native[INSHORTCUT_NATIVE_BYTES];
    PathGetDirectory(folder, linkPath, MAX_PATH);
    // A null time argument sets both times to now. The result is ignored, because a missed refresh
    // does not spoil the shortcut.
    if (OsPathToNative(folder, native, sizeof(native)))
        utimensat(AT_FDCWD, native, nullptr, 0);
}

// Expects the id without CSIDL_FLAG_CREATE, since a leftover flag would match no case. Gives the
// path alone and does not look whether the folder exists. Text that reaches bytes - 1 characters
// is refused, as it may have been cut short.
bool FolderOf(uint32_t csidl, char* native, uint32_t bytes) {
    switch (csidl) {
        case CSIDL_PROGRAMS: {
            char dataHome[INSHORTCUT_NATIVE_BYTES];
            return OsXdgDataHome(dataHome, sizeof(dataHome)) &&
                   StrPrintfA(native, bytes, "%s/applications", dataHome) < int(bytes) - 1;
        }
        case CSIDL_PERSONAL:
            return OsXdgUserDir("DOCUMENTS", "Documents", native, bytes);
        case CSIDL_DESKTOPDIRECTORY:
            return OsXdgUserDir("DESKTOP", "Desktop", native, bytes);
        case CSIDL_LOCAL_APPDATA:
            return OsXdgDataHome(native, bytes);
        case CSIDL_COMMON_PROGRAMS:
        case CSIDL_COMMON_APPDATA:
        case CSIDL_PROGRAM_FILES: {
            // Held until the text has been copied into native, so that a change of the roots
            // cannot mix old and new characters.
            CCritSectScope scope(s_foldersLock);
            const char* root = csidl == CSIDL_PROGRAM_FILES ? s_programFiles : s_sharedData;
            const char* tail = csidl == CSIDL_COMMON_PROGRAMS ? "/applications" : "";
            return StrPrintfA(native, bytes, "%s%s", root, tail) < int(bytes) - 1;
        }
        default:
            // No shared desktop and no start menu of that kind exist here.
            return false;
    }
}

}  // namespace

// A target makes an application entry, and address is then ignored. Without a target the entry is
// a link, and address must be given. Earlier content of text is discarded.
void InstallFormatDesktopEntry(TArray<char>* text, const char16_t* name, const char16_t* target,
                               const char16_t* arguments, const char* address) {
    ASSERT(text);
    ASSERT(name);
    text->Clear();
    TArray<char> narrow;
    static const char HEADER[] = "[Desktop Entry]\n";
    text->Append(HEADER, sizeof(HEADER) - 1);
    if (target) {
        AppendKey(text, "Type", "Application", 11);
        Narrow(&narrow, name);
        AppendKey(text, "Name", narrow.Ptr(), narrow.Count());
        char native[INSHORTCUT_NATIVE_BYTES];
        if (!OsPathToNative(target, native, sizeof(native)))
            native[0] = 0;
        TArray<char> exec;
        AppendExecArgument(&exec, native);
        TArray<char*> args;
        // Split by the Windows rules first and quoted again by the rules of Exec: -mce "a b"
        // becomes "-mce" "a b". Null arguments add nothing.
        InSplitCommandLine(arguments, &args);
        for (char* arg : args)
            AppendExecArgument(&exec, arg);
        InFreeArguments(&args);
        AppendKey(text, "Exec", exec.Ptr(), exec.Count());
        AppendKey(text, "Terminal", "false", 5);
        AppendKey(text, "Categories", "Game;", 5);
    } else {
        ASSERT(address);
        AppendKey(text, "Type", "Link", 4);
        Narrow(&narrow, name);
        AppendKey(text, "Name", narrow.Ptr(), narrow.Count());
        AppendKey(text, "URL", address, StrLenA(address));
    }
}

// ---- Shortcuts ----

InstallEntryAction::InstallEntryAction(uint32_t flags, const char16_t* folder, const char16_t* name)
    : InstallAction(flags) {
    ASSERT(folder && name);
    // The path is set before anything is written, so an action that was built but not applied can
    // still undo an earlier installation's file.
    LinkPath(m_linkPath, folder, name);
}

// The displayed name is taken back from the file name, so Varnholt.desktop shows as Varnholt.
bool InstallEntryAction::WriteEntry(const char16_t* target, const char16_t* arguments, const char* address,
                                    uint32_t mode) {
    char16_t name[MAX_PATH];
    PathGetFileName(name, m_linkPath, MAX_PATH);
    PathRemoveExtension(name, name, MAX_PATH);
    TArray<char> text;
    InstallFormatDesktopEntry(&text, name, target, arguments, address);
    if (InWriteFile(m_linkPath, text.Ptr(), text.Count(), mode) != IN_WRITE_OK) {
        // An empty path tells Undo that this action has no file to delete.
        m_linkPath[0] = 0;
        return false;
    }
    return true;
}

bool InstallEntryAction::Undo() {
    return !m_linkPath[0] || InDeleteFile(m_linkPath);
}

InstallShortcutAction::InstallShortcutAction(uint32_t flags, const char16_t* folder, const char16_t* name,
                                             const char16_t* target, const char16_t* arguments)
    : InstallEntryAction(flags, folder, name) {
    ASSERT(target);
    // Copied, so the caller's strings need not outlive the constructor. Null arguments are stored
    // as empty text.
    StrCopy(m_target, target, MAX_PATH);
    StrCopy(m_arguments, arguments ? arguments : u"", MAX_PATH);
}

bool InstallShortcutAction::Apply() {
    // Desktops run only launchers that are executable.
    if (!WriteEntry(m_target, m_arguments, nullptr, IN_MODE_PROGRAM))
        return false;
    // The flag is set in the desktop rows alone; menu shortcuts are written without touching their
    // folder again.
    if (m_flags & INSTALL_NOTIFY)
        NotifyFolder(m_linkPath);
    return true;
}

InstallUrlAction::InstallUrlAction(uint32_t flags, const char16_t* folder, const char16_t* name,
                                   const char* address)
    : InstallEntryAction(flags, folder, name), m_address(StrDupA(address ? address : "")) {}

InstallUrlAction::~InstallUrlAction() {
    FREE(m_address);
}

bool InstallUrlAction::Apply() {
    return WriteEntry(nullptr, nullptr, m_address, IN_MODE_FILE);
}

// With create false a row whose folder is missing is left out instead of having its folder made. A
// menu row adds four actions and a desktop row two, so with the user's and the shared folders
// present the list grows by 4 + 4 + 2 = 10.
void InstallAddShortcuts(InstallActionList* list, const char16_t* programPath, bool create) {
    const char16_t* game = IInStrGetLocalizedGameName();
    char16_t webName[MAX_PATH];
    char16_t supportName[MAX_PATH];
    InstallStringGetWide(INSTALL_STR_WEB_SITE, MAX_PATH, webName);
    InstallStringGetWide(INSTALL_STR_SUPPORT_SITE, MAX_PATH, supportName);
    for (const ShortcutRow& row : SHORTCUT_ROWS) {
        char16_t folder[MAX_PATH];
        if (!InstallGetFolderPath(create ? row.csidl : row.csidl & ~CSIDL_FLAG_CREATE, MAX_PATH, folder))
            continue;
        if (row.options & OPTION_GAME_FOLDER)
            PathCombine(folder, folder, game, MAX_PATH);
        // Queued ahead of the entries, because the folder must exist before files are written into
        // it.
        list->LinkTail(NEW(InstallKeptDirAction, row.flags, folder));
        list->LinkTail(NEW(InstallShortcutAction, row.flags, folder, game, programPath, nullptr));
        if (row.options & OPTION_WEB_LINKS) {
            list->LinkTail(
                NEW(InstallUrlAction, row.flags, folder, webName, InstallStringGet(INSTALL_STR_WEB_ADDRESS)));
            list->LinkTail(NEW(InstallUrlAction, row.flags, folder, supportName,
                               InstallStringGet(INSTALL_STR_SUPPORT_ADDRESS)));
        }
    }
}

// ---- Folders ----

int InstallGetFolderPath(uint32_t csidl, uint32_t chars, char16_t* out) {
    ASSERT(out && chars);
    out[0] = 0;
    char native[INSHORTCUT_NATIVE_BYTES];
    // The flag is removed for the lookup and tested again below, where it decides between making
    // the folder and merely checking for it.
    if (!FolderOf(csidl & ~CSIDL_FLAG_CREATE, native, sizeof(native)) ||
        !OsPathFromNative(native, out, chars)) {
        out[0] = 0;
        return 0;
    }
    if (csidl & CSIDL_FLAG_CREATE) {
        if (PathCreateDirectory(out, PATH_CREATE_PARENTS | PATH_CREATE_SYSTEM_ERRORS) == OS_ERROR_SUCCESS)
            return 1;
    } else {
        struct stat info;
        if (!OsSysStat(native, &info) && S_ISDIR(info.st_mode))
            return 1;
    }
    // Callers find out empty whenever the result is 0, even though a path had been worked out.
    out[0] = 0;
    return 0;
}

// Replaces both roots on each call: a null argument restores that root's default rather than
// keeping its current value.
void InstallSetSystemFolders(const char* programFiles, const char* sharedData) {
    CCritSectScope scope(s_foldersLock);
    StrCopyA(s_programFiles, programFiles ? programFiles : DEFAULT_PROGRAM_FILES, sizeof(s_programFiles));
    StrCopyA(s_sharedData, sharedData ? sharedData : DEFAULT_SHARED_DATA, sizeof(s_sharedData));
}
