/*
 * Installs or removes a program by turning the job into a linked list of actions, which covers its
 * folder, program file, registry keys, shortcuts and leftover files. InstallProgram builds the
 * list, applies it from head to tail and, when an action stops it, undoes from that action back to
 * the head; on success it destroys the list and hands over to the written program. The scope mask,
 * settled by the first scoped action, steers both directions. File and registry actions empty
 * their path or subkey when they cannot open or create it, so that Undo leaves alone what they
 * never made. Undo must also work when Apply never ran, as on an uninstall.
 */
#include "Base/Os/Install/InAction.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Install/InInt.h"
#include "Base/Os/Install/InShell.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsAnsi.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>

namespace {

// Three bytes for each UTF-16 unit is the most UTF-8 needs; a surrogate pair takes four bytes for
// its two units.
constexpr uint32_t NATIVE_BYTES = MAX_PATH * 3;
constexpr const char16_t* DELETION_SCRIPT_NAME = u"_uninvh$.sh";

// Null stands for DefaultRun.
std::atomic<InstallRunProc> s_runProc{nullptr};

// The destination must hold MAX_PATH units. A null source becomes an empty string, which the
// actions read as "nothing here".
void Copy(char16_t* dst, const char16_t* src) {
    StrCopy(dst, src ? src : u"", MAX_PATH);
}

bool DefaultRun(const void* data, uint32_t bytes, const char16_t* path, bool start) {
    return OsPatchWriteAndRun(data, bytes, path, start);
}

// A text for the shell between single quotes, which keep everything but a single quote.
void AppendShellQuoted(TArray<char>* out, const char* text) {
    out->Add('\'');
    for (const char* c = text; *c; ++c) {
        // Nothing can be escaped inside single quotes, so the quote is closed, a backslashed quote
        // added and a new quote opened: it's becomes 'it'\''s'. No terminating null is appended.
        if (*c == '\'')
            out->Append("'\\''", 4);
        else
            out->Add(*c);
    }
    out->Add('\'');
}

// Starts the deletion script hidden, at the lowest priority.
bool StartDeletionScript(const char16_t* programPath) {
    char16_t tempDir[MAX_PATH];
    char16_t script[MAX_PATH];
    PathGetTempDir(tempDir, MAX_PATH);
    if (!InstallWriteDeletionScript(programPath, uint32_t(getpid()), script, MAX_PATH))
        return false;
    // The mask asks to keep the process in info, because its id is needed below to lower the
    // priority.
    InShellExecuteInfo info;
    info.mask = SEE_MASK_NOCLOSEPROCESS;
    info.verb = u"open";
    info.file = script;
    info.directory = tempDir;
    info.show = SW_HIDE;
    if (!InShellExecute(&info))
        return false;
    // 19 is the weakest nice value. The result is not checked, as the script does its work at any
    // priority.
    setpriority(PRIO_PROCESS, id_t(info.process), 19);
    return true;
}

}  // namespace

// Deleting an action also takes it off the list through its m_link; the loop ends only because of
// that.
InstallActionList::~InstallActionList() {
    while (InstallAction* action = Head())
        DEL(action);
}

// A mask of 0 excludes nothing, and an action without a scope flag is never excluded. With mask
// INSTALL_MACHINE (1), flags 6 (user and optional) are skipped while flags 5 (machine and
// optional) are not.
bool InstallScopeSkips(uint32_t scopeMask, uint32_t flags) {
    return ((scopeMask & INSTALL_MACHINE) && (flags & INSTALL_USER)) ||
           ((scopeMask & INSTALL_USER) && (flags & INSTALL_MACHINE));
}

// ---- Files and folders ----

InstallFileAction::InstallFileAction(uint32_t flags, const char16_t* path, const void* data, uint32_t bytes)
    : InstallAction(flags), m_bytes(bytes) {
    Copy(m_path, path);
    m_data = static_cast<uint8_t*>(MemDup(data, bytes, 0, __FILE__, __LINE__));
}

InstallFileAction::~InstallFileAction() {
    FREE(m_data);
}

bool InstallFileAction::Apply() {
    const InWriteResult result = InWriteFile(m_path, m_data, m_bytes, IN_MODE_FILE);
    // A file that was never opened is not this action's to delete, so the path is emptied for
    // Undo. After a failed write the path stays, and Undo removes the partial file.
    if (result == IN_WRITE_OPEN_FAILED)
        m_path[0] = 0;
    return result == IN_WRITE_OK;
}

bool InstallFileAction::Undo() {
    return !m_path[0] || InDeleteFile(m_path);
}

InstallDirAction::InstallDirAction(uint32_t flags, const char16_t* path) : InstallAction(flags) {
    Copy(m_path, path);
}

namespace {

// Stops at one character, so that the root "/" survives: "/opt/game//" becomes "/opt/game".
void StripFolderSeparators(char16_t* path) {
    uint32_t length = StrLen(path);
    while (length > 1 && (path[length - 1] == u'/' || path[length - 1] == u'\\'))
        path[--length] = 0;
}

// The folder above level, in place; false at the top.
bool DirActionParent(char16_t* level) {
    StripFolderSeparators(level);
    char16_t parent[MAX_PATH];
    PathGetDirectory(parent, level, MAX_PATH);
    StripFolderSeparators(parent);
    // The top shows itself in one of two ways: no parent at all, or a parent equal to the level
    // itself. Without the second test a caller's loop could stay at the root.
    if (!parent[0] || !StrCmp(parent, level, MAX_PATH))
        return false;
    Copy(level, parent);
    return true;
}

}  // namespace

bool InstallDirAction::Apply() {
    // The levels missing now are the ones this run makes; folders that were there stay theirs.
    m_createdLevels = 0;
    // Counting has to come before the creation, which makes the missing levels indistinguishable
    // from the old ones. For "/opt/a/b" with only "/opt" present, b and a are missing and the
    // count is 2.
    char16_t level[MAX_PATH];
    Copy(level, m_path);
    StripFolderSeparators(level);
    while (level[0] && OsGetFileAttributes(level) == INVALID_FILE_ATTRIBUTES) {
        ++m_createdLevels;
        if (!DirActionParent(level))
            break;
    }
    // Set before the attempt, so that after a creation that failed halfway Undo still walks the
    // counted levels and removes those that were made.
    m_applied = true;
    const uint32_t result = PathCreateDirectory(m_path, PATH_CREATE_PARENTS);
    if (result != PATH_CREATE_OK)
        LogMsgW(LOG_ERROR, u"Install: cannot create the folder '%s' [%u]", m_path, result);
    return result == PATH_CREATE_OK;
}

bool InstallDirAction::Undo() {
    // Without Apply nothing is known about who made the parents, so only the folder itself is
    // tried.
    const uint32_t levels = m_applied ? m_createdLevels : 1;
    char16_t level[MAX_PATH];
    Copy(level, m_path);
    for (uint32_t i = 0; i < levels; ++i) {
        // The outcome is read from the attributes, not from the call: a level that is already
        // missing counts as gone and the walk goes on to its parent. A level that remains ends the
        // walk, since its parent cannot be empty either.
        PathRemoveDirectory(level, 0);
        if (OsGetFileAttributes(level) != INVALID_FILE_ATTRIBUTES || !DirActionParent(level))
            break;
    }
    // Success is judged by the deepest folder alone; a parent that stays is not reported.
    if (OsGetFileAttributes(m_path) == INVALID_FILE_ATTRIBUTES)
        return true;
    if (m_applied && !m_createdLevels)
        return true;  // the folder was there before: not this run's to remove
    // A folder that still holds files of others stays, as it should.
    TArray<OsFindEntry> left;
    char16_t pattern[MAX_PATH];
    PathCombine(pattern, m_path, u"*", MAX_PATH);
    PathFindFiles(&left, pattern,
                  PATH_FIND_FILES | PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM);
    if (left.Count()) {
        LogMsgW(LOG_DEBUG, u"Uninstall: the folder '%s' holds other files and stays", m_path);
        return true;
    }
    // Reached only when the search found nothing in the folder, so its contents do not explain why
    // it is still there.
    LogMsgW(LOG_ERROR, u"Uninstall: cannot remove the folder '%s'", m_path);
    return false;
}

InstallDeleteFilesAction::InstallDeleteFilesAction(uint32_t flags, const char16_t* pattern)
    : InstallAction(flags) {
    Copy(m_pattern, pattern);
}

// No match is a success. Folders are not searched for, so a folder whose name fits the pattern
// stays.
bool InstallDeleteFilesAction::Undo() {
    TArray<OsFindEntry> found;
    PathFindFiles(&found, m_pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN);
    bool deleted = true;
    // InDeleteFile stands before the && so that one failure does not keep the remaining files from
    // being tried.
    for (const OsFindEntry& entry : found)
        deleted = InDeleteFile(entry.path) && deleted;
    return deleted;
}

// Unlike InstallFileAction this keeps only the caller's pointer, so the data must outlive Apply.
InstallProgramFileAction::InstallProgramFileAction(uint32_t flags, const void* data, uint32_t bytes,
                                                   const char16_t* path)
    : InstallAction(flags), m_data(data), m_bytes(bytes) {
    Copy(m_path, path);
}

bool InstallProgramFileAction::Apply() {
    // A program that is running cannot be written: the first failure moves it aside.
    const int fd = OsPatchOpenFile(m_path, true, 0);
    if (fd < 0) {
        LogMsgW(LOG_ERROR, u"Install: cannot write '%s' [%u]", m_path, OsErrorFromErrno(errno));
        // With the path emptied, Undo leaves a file it could not open where it is.
        m_path[0] = 0;
        return false;
    }
    bool written = OsSysWrite(fd, m_data, m_bytes) == int64_t(m_bytes);
    // Cuts off the tail of a longer older file: 600 new bytes over 900 old ones would otherwise
    // leave 300 behind. Here and below the call comes before "&& written", so that a failed step
    // does not skip the later ones and the descriptor gets closed.
    written = ftruncate(fd, off_t(m_bytes)) == 0 && written;
    written = OsSysFsync(fd) == 0 && written;
    fchmod(fd, IN_MODE_PROGRAM);
    written = OsSysClose(fd) == 0 && written;
    if (!written)
        LogMsgW(LOG_ERROR, u"Install: writing '%s' failed [%u]", m_path, OsErrorFromErrno(errno));
    else
        OsFileSetOpenSecurity(m_path);
    return written;
}

bool InstallProgramFileAction::Undo() {
    if (!m_path[0])
        return true;
    // A file that is already missing counts as deleted.
    char native[NATIVE_BYTES];
    if (OsPathToNative(m_path, native, sizeof(native)) && (!OsSysUnlink(native) || errno == ENOENT))
        return true;
    // Kept for the log line at the end, because the calls in between may change errno.
    const int error = errno;
    char16_t program[MAX_PATH];
    InstallGetProgramFile(program, MAX_PATH);
    // Only the program file that InstallGetProgramFile names gets the script. True then means that
    // the deletion is under way: the file goes once this process has ended.
    if (!StrCmp(m_path, program, MAX_PATH) && StartDeletionScript(m_path))
        return true;
    LogMsgW(LOG_ERROR, u"Uninstall: cannot delete '%s' [%u]", m_path, OsErrorFromErrno(error));
    return false;
}

bool InstallWriteDeletionScript(const char16_t* programPath, uint32_t pid, char16_t* script, uint32_t chars) {
    ASSERT(programPath);
    ASSERT(script);
    char16_t tempDir[MAX_PATH];
    char16_t folder[MAX_PATH];
    PathGetTempDir(tempDir, MAX_PATH);
    PathCombine(script, tempDir, DELETION_SCRIPT_NAME, chars);
    PathGetDirectory(folder, programPath, MAX_PATH);
    char nativeProgram[NATIVE_BYTES], nativeFolder[NATIVE_BYTES], nativeScript[NATIVE_BYTES];
    if (!OsPathToNative(programPath, nativeProgram, sizeof(nativeProgram)) ||
        !OsPathToNative(folder, nativeFolder, sizeof(nativeFolder)) ||
        !OsPathToNative(script, nativeScript, sizeof(nativeScript)))
        return false;

    // Its own PATH: it runs after the program, whatever the program's environment held.
    TArray<char> text;
    // kill -0 sends no signal and only tells whether the process exists, so the loop polls once a
    // second until it is gone. For pid 4242 and "/opt/g/game" the lines after it are rm -f
    // '/opt/g/game', rmdir '/opt/g' and the removal of the script.
    StrPrintfArrayA(
        &text, "#!/bin/sh\nPATH=/usr/bin:/bin\nwhile kill -0 %u 2>/dev/null; do sleep 1; done\nrm -f ", pid);
    // Drops the terminating null the formatter counted, which would otherwise sit in the middle of
    // the script. The sizeof - 1 below does the same for the literals.
    text.SetCount(text.Count() - 1);
    AppendShellQuoted(&text, nativeProgram);
    // rmdir removes only an empty folder; when others' files remain it fails, and its message is
    // thrown away.
    static const char RMDIR[] = "\nrmdir ";
    text.Append(RMDIR, sizeof(RMDIR) - 1);
    AppendShellQuoted(&text, nativeFolder);
    static const char RM[] = " 2>/dev/null\nrm -f ";
    text.Append(RM, sizeof(RM) - 1);
    // The script's own removal comes last, after the work it exists for.
    AppendShellQuoted(&text, nativeScript);
    text.Add('\n');
    return InWriteFile(script, text.Ptr(), text.Count(), IN_MODE_PROGRAM) == IN_WRITE_OK;
}

// ---- Registry ----

InstallRegStringAction::InstallRegStringAction(uint32_t flags, HOsRegKey root, const char16_t* subkey,
                                               const char16_t* valueName, const char16_t* data)
    : InstallAction(flags), m_root(root), m_data(StrDup(data ? data : u"")) {
    Copy(m_subkey, subkey);
    Copy(m_valueName, valueName);
}

// The key Apply opened stays open until here, so that Undo can delete the value through it.
InstallRegStringAction::~InstallRegStringAction() {
    OsRegCloseKey(m_key);
    FREE(m_data);
}

// The one step that depends on the value's type. Apply calls it through the virtual table and
// takes 0 as success, so a derived action replaces only this.
uint32_t InstallRegStringAction::WriteValue() {
    return OsRegWriteString(m_key, m_valueName, m_data);
}

bool InstallRegStringAction::Apply() {
    m_key = OsRegCreateKey(m_root, m_subkey, KEY_ALL_ACCESS);
    if (!m_key) {
        // An empty subkey tells Undo that there is no key of this action to delete.
        m_subkey[0] = 0;
        return false;
    }
    // With no value name the key alone is the result.
    return !m_valueName[0] || WriteValue() == 0;
}

bool InstallRegStringAction::Undo() {
    // On an uninstall Apply has not run and m_key is null, so the value is not deleted separately.
    if (m_key && m_valueName[0])
        OsRegDeleteValue(m_key, m_valueName);
    if (!m_subkey[0])
        return true;
    // Several actions share one subkey, such as the "Path" and "Src" values. The first to be
    // undone may delete the key, and the next then gets "not found", which therefore counts as
    // success.
    const uint32_t error = OsRegDeleteKey(m_root, m_subkey);
    // A key with other keys below it stays, as other products may use it.
    const OsRegHive hive = m_root == HKEY_LOCAL_MACHINE ? OS_REG_HIVE_MACHINE : OS_REG_HIVE_USER;
    // Access denied is taken to mean remaining subkeys only if the hive can be written. Otherwise
    // the account lacks the rights, and that is an error.
    if (!error || error == OS_ERROR_FILE_NOT_FOUND ||
        (error == OS_ERROR_ACCESS_DENIED && OsRegCanWriteHive(hive)))
        return true;
    LogMsgW(LOG_ERROR, u"Uninstall: cannot delete the key '%s' [%u]", m_subkey, error);
    return false;
}

// The base class gets no text and stores an empty string; the number is written by the override of
// WriteValue.
InstallRegDwordAction::InstallRegDwordAction(uint32_t flags, HOsRegKey root, const char16_t* subkey,
                                             const char16_t* valueName, uint32_t data)
    : InstallRegStringAction(flags, root, subkey, valueName, nullptr), m_number(data) {}

uint32_t InstallRegDwordAction::WriteValue() {
    return OsRegWriteDword(m_key, m_valueName, m_number);
}

// ---- Game Explorer ----

InstallGameExplorerAction::InstallGameExplorerAction(uint32_t flags, const Guid& game,
                                                     const char16_t* programPath)
    : InstallAction(flags), m_game(game) {
    Copy(m_programPath, programPath);
}

bool InstallGameExplorerAction::Apply() {
    LogMsg(LOG_DEBUG, "Install: the Game Explorer is absent");
    return true;
}

bool InstallGameExplorerAction::Undo() {
    LogMsg(LOG_DEBUG, "Uninstall: the Game Explorer is absent");
    return true;
}

void InstallAddGameExplorer(InstallActionList* list, const char16_t* programPath, bool beforeVista) {
    // Its tasks and the media centre's entries have nowhere to go here; only the rows remain,
    // and they change nothing.
    static const uint32_t ROW_FLAGS[] = {INSTALL_MACHINE | INSTALL_OPTIONAL | INSTALL_NOTIFY,
                                         INSTALL_USER | INSTALL_OPTIONAL | INSTALL_NOTIFY};
    if (beforeVista)
        return;
    for (uint32_t flags : ROW_FLAGS)
        list->LinkTail(NEW(InstallGameExplorerAction, flags, InstallGetGameInstance(), programPath));
}

// ---- The list ----

void InstallBuildActions(InstallActionList* list, const char16_t* programPath, const char16_t* pathToWrite,
                         const void* data, uint32_t bytes) {
    ASSERT(list);
    ASSERT(programPath);
    ASSERT(pathToWrite);
    char16_t folder[MAX_PATH];
    PathGetDirectory(folder, programPath, MAX_PATH);
    // The folder comes first because the program file needs it. Undoing runs backwards, so the
    // folder is tried last, when the files in it are already gone.
    list->LinkTail(NEW(InstallDirAction, 0, folder));
    list->LinkTail(NEW(InstallProgramFileAction, 0, data, bytes, pathToWrite));

    // The machine row stands before its user twin, so the machine scope is tried first and the
    // user row is there to take over if it fails.
    auto addPair = [list](const char16_t* subkey, const char16_t* name, const char16_t* value) {
        list->LinkTail(NEW(InstallRegStringAction, INSTALL_MACHINE, HKEY_LOCAL_MACHINE, subkey, name, value));
        list->LinkTail(NEW(InstallRegStringAction, INSTALL_USER, HKEY_CURRENT_USER, subkey, name, value));
    };
    // Creates the key alone. As the first scoped pair in the list, it is what settles the scope
    // mask for the rows after it.
    addPair(u"Software\\Halvane\\", nullptr, nullptr);
    addPair(InstallGetRegistryFolder(), u"Path", programPath);
    char16_t source[MAX_PATH];
    InstallGetProgramFile(source, MAX_PATH);
    addPair(InstallGetRegistryFolder(), u"Src", source);

    // A byte count of 0 is the uninstall case, so an installation that has data gets no such rows.
    if (!bytes)
        InstallAddGameExplorer(list, programPath, false);
    InstallAddShortcuts(list, programPath, data != nullptr);

    char16_t uninstallKey[MAX_PATH];
    StrPrintf(uninstallKey, MAX_PATH, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s",
              AppGetProductName());
    char16_t command[MAX_PATH];
    // The quotes keep a path with spaces together as one argument.
    StrPrintf(command, MAX_PATH, u"\"%s\" -uninstall", programPath);
    addPair(uninstallKey, nullptr, nullptr);
    addPair(uninstallKey, u"DisplayName", IInStrGetLocalizedGameName());
    addPair(uninstallKey, u"UninstallString", command);

    // These actions do nothing on Apply and delete on Undo. In an installing list, a rollback
    // would delete the files of an earlier installation, so they are added only without data.
    if (!data) {
        char16_t pattern[MAX_PATH];
        PathSetExtension(pattern, programPath, u".dat", MAX_PATH);
        list->LinkTail(NEW(InstallDeleteFilesAction, 0, pattern));
        // The ".tmp" name is also the one InstallProgram writes to when the target is the running
        // program.
        PathSetExtension(pattern, programPath, u".tmp", MAX_PATH);
        list->LinkTail(NEW(InstallDeleteFilesAction, 0, pattern));
        // Only the logs this program writes: the folder may hold other programs' logs.
        PathCombine(pattern, folder, ERR_LOG_FILE, MAX_PATH);
        list->LinkTail(NEW(InstallDeleteFilesAction, 0, pattern));
        char16_t name[MAX_PATH];
        PathSetDefaultExtension(name, AppGetShortName(), u".log", MAX_PATH);
        PathCombine(pattern, folder, name, MAX_PATH);
        list->LinkTail(NEW(InstallDeleteFilesAction, 0, pattern));
    }
}

// The action passed as first is undone too, since it may have failed halfway. With null nothing is
// undone and the list is only emptied.
bool InstallUndoActions(InstallActionList* list, InstallAction* first, uint32_t scopeMask) {
    ASSERT(list);
    bool undone = true;
    for (InstallAction* action = first; action; action = list->Prev(action)) {
        // Undo is called before the result is combined, so a failure does not stop the walk.
        if (!InstallScopeSkips(scopeMask, action->m_flags))
            undone = action->Undo() && undone;
    }
    while (InstallAction* action = list->Head())
        DEL(action);
    return undone;
}

InstallAction* InstallApplyActions(InstallActionList* list, uint32_t* scopeMask) {
    ASSERT(list);
    ASSERT(scopeMask);
    uint32_t mask = 0;
    InstallAction* stopped = nullptr;
    // Example without rights for all accounts: the machine row (flags 1) fails under mask 0 and
    // the mask becomes 2. Its user twin (flags 2) then runs, later machine rows are skipped and
    // later user rows apply. If that twin fails as well, the mask is already set and the walk
    // stops.
    for (InstallAction* action = list->Head(); action; action = list->Next(action)) {
        if (InstallScopeSkips(mask, action->m_flags))
            continue;
        if (action->Apply()) {
            // An action without scope flags adds nothing, so the folder and the program file leave
            // the choice open.
            mask |= action->m_flags & INSTALL_SCOPE;
        } else if ((action->m_flags & INSTALL_SCOPE) && !(mask & INSTALL_SCOPE)) {
            // The first scoped failure turns the installation to the other half.
            mask |= action->m_flags & INSTALL_MACHINE ? INSTALL_USER : INSTALL_MACHINE;
        } else if (!(action->m_flags & INSTALL_OPTIONAL)) {
            // Left in the list for the caller, which passes it on as the starting point for
            // undoing.
            stopped = action;
            break;
        }
    }
    *scopeMask = mask;
    return stopped;
}

int InstallProgram(const void* data, uint32_t bytes, const char16_t* target, bool start) {
    ASSERT(target);
    char16_t program[MAX_PATH];
    char16_t pathToWrite[MAX_PATH];
    InstallGetProgramFile(program, MAX_PATH);
    // A target that cannot be converted is used as it stands.
    if (!PathFromString(pathToWrite, target, MAX_PATH))
        Copy(pathToWrite, target);
    // The running program cannot replace itself: the new one goes beside it.
    if (!StrCmp(pathToWrite, program, MAX_PATH))
        PathSetExtension(pathToWrite, pathToWrite, u".tmp", MAX_PATH);

    // Folder, registry and shortcuts are built from the target, while only the bytes go to
    // pathToWrite. The two differ when the target is the running program: "/opt/g/game" is then
    // written as "/opt/g/game.tmp".
    InstallActionList list;
    InstallBuildActions(&list, target, pathToWrite, data, bytes);
    uint32_t mask;
    if (InstallAction* stopped = InstallApplyActions(&list, &mask)) {
        LogMsgW(LOG_ERROR, u"Install: '%s' failed and is undone", target);
        InstallUndoActions(&list, stopped, mask);
        return 0;
    }
    // Undoes nothing, but destroys the actions and so closes their registry keys before the new
    // program is started.
    InstallUndoActions(&list, nullptr, mask);
    // Loaded once, so that the null test and the call see the same pointer even if another thread
    // replaces it.
    const InstallRunProc run = s_runProc.load();
    (run ? run : DefaultRun)(data, bytes, pathToWrite, start);
    return 1;
}

void InstallSetRunProc(InstallRunProc proc) {
    s_runProc.store(proc);
}

// ---- File helpers ----

InWriteResult InWriteFile(const char16_t* path, const void* data, uint32_t bytes, uint32_t mode) {
    char native[NATIVE_BYTES];
    // A path that cannot be converted ends like a failed open. The mode given here applies only to
    // a newly created file and is narrowed by the umask, which is why it is set again on the
    // descriptor.
    const int fd = OsPathToNative(path, native, sizeof(native))
                       ? OsSysOpen(native, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode)
                       : -1;
    if (fd < 0) {
        LogMsgW(LOG_ERROR, u"Install: cannot create '%s' [%u]", path, OsErrorFromErrno(errno));
        return IN_WRITE_OPEN_FAILED;
    }
    // An older file keeps its mode through O_TRUNC.
    bool written = fchmod(fd, mode) == 0;
    // A short write counts as a failure. Writing and closing run whatever happened before them, so
    // the descriptor does not leak.
    written = OsSysWrite(fd, data, bytes) == int64_t(bytes) && written;
    written = OsSysClose(fd) == 0 && written;
    if (!written)
        LogMsgW(LOG_ERROR, u"Install: writing '%s' failed [%u]", path, OsErrorFromErrno(errno));
    return written ? IN_WRITE_OK : IN_WRITE_FAILED;
}

bool InDeleteFile(const char16_t* path) {
    char native[NATIVE_BYTES];
    // errno is looked at only after a failed unlink; a missing file is what the caller wanted
    // anyway.
    if (OsPathToNative(path, native, sizeof(native)) && (!OsSysUnlink(native) || errno == ENOENT))
        return true;
    LogMsgW(LOG_ERROR, u"Uninstall: cannot delete '%s' [%u]", path, OsErrorFromErrno(errno));
    return false;
}
