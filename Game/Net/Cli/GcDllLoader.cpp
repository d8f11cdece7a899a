/*
 * Brings files out of the data archive onto disk and opens shared libraries, either extracted ones
 * or the system's by soname. Extract does the shared work: it reads the archive, tries the program
 * folder, falls back to the private folder, and leaves the caller a buffer to free.
 * GcDllExtractAndLoad compares the file with that buffer again and loads it through the same
 * descriptor. The configuration and the system library handles are file-wide state without
 * locking, and a non-null handle doubles as the loaded flag. GcDllSetConfig has to run before the
 * calls it should affect.
 */
#include "Game/Net/Cli/GcDllLoader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Base/Os/Assert.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsLibrary.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr uint32_t NATIVE_BYTES = 4096;
constexpr uint32_t PATH_CHARS = 1024;
// Windows' "module not found", reported when the system refuses to load a library.
constexpr uint32_t MODULE_NOT_FOUND = 126;
// The prefix both names new temporary copies and selects what DeleteTempCopies removes, so the two
// must agree.
constexpr char TEMP_PREFIX[] = "VhA";

// The file from the mounted data archives; false while none holds it.
bool ReadArchiveFile(uint32_t fileId, uint8_t** data, uint32_t* bytes) {
    uint32_t error = 0;
    HFile file = FileOpenById(fileId, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t size = 0;
    void* contents = FileReadAll(file, &size);
    // The contents are copied because the file API's buffer goes back through FileFreeData, while
    // callers release theirs with FREE. An empty file still gets a one-byte block and counts as
    // found.
    if (contents) {
        *data = static_cast<uint8_t*>(ALLOC(size ? size : 1));
        memcpy(*data, contents, size);
        *bytes = size;
    }
    FileFreeData(file, contents);
    HandleClose(file);
    return contents != nullptr;
}

bool MayWriteMachineWide() {
    return InstallIsAdmin() != 0;
}

GcDllConfig s_config;
void* s_egl;
void* s_gles;
void* s_openAl;

GcDllArchiveProc Archive() {
    return s_config.archive ? s_config.archive : ReadArchiveFile;
}

void BesideProgram(char16_t* dst, const char16_t* fileName, uint32_t dstChars) {
    char16_t programDir[PATH_CHARS];
    if (s_config.programDir)
        StrCopy(programDir, s_config.programDir, PATH_CHARS);
    else
        PathGetProgramDir(programDir, PATH_CHARS);
    PathCombine(dst, programDir, fileName, dstChars);
}

bool NativeOf(const char16_t* path, char (&dst)[NATIVE_BYTES]) {
    return OsPathToNative(path, dst, NATIVE_BYTES);
}

// Opens the file for reading when it is a regular file holding exactly these bytes; -1 otherwise.
// Loading goes through the descriptor so that what was checked is what is loaded.
int OpenWithBytes(const char* path, const uint8_t* data, uint32_t bytes) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    int fd = OsSysOpen(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    // The size is compared first, so a file of another length is rejected without being read. An
    // empty file matches on size alone.
    bool same =
        OsSysFstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == bytes;
    if (same && bytes) {
        uint8_t* onDisk = static_cast<uint8_t*>(ALLOC(bytes));
        same =
            OsSysRead(fd, onDisk, bytes) == static_cast<int64_t>(bytes) && memcmp(onDisk, data, bytes) == 0;
        FREE(onDisk);
    }
    if (!same) {
        OsSysClose(fd);
        return -1;
    }
    return fd;
}

bool FileHasBytes(const char* path, const uint8_t* data, uint32_t bytes) {
    int fd = OpenWithBytes(path, data, bytes);
    if (fd < 0)
        return false;
    OsSysClose(fd);
    return true;
}

// The private folder: made with mode 0700 when missing; an existing one must be a directory of
// this account that nobody else may enter, or it is not used.
bool PrivateDir(char (&native)[NATIVE_BYTES], bool create) {
    char16_t dir[PATH_CHARS];
    GcDllGetPrivateDir(dir, PATH_CHARS);
    if (!NativeOf(dir, native))
        return false;
    size_t len = strlen(native);
    // Trailing slashes must go, because lstat on "dir/" would follow a symbolic link and describe
    // its target instead of the link.
    while (len > 1 && native[len - 1] == '/')
        native[--len] = 0;
    // EEXIST is no failure here: a folder that already exists still has to pass the checks below.
    if (create && OsSysMkdir(native, 0700) != 0 && errno != EEXIST) {
        LogMsg(LOG_ERROR, "Dll folder %s cannot be made err=%u", native, OsErrorFromErrno(errno));
        return false;
    }
    struct stat info;
    if (OsSysLstat(native, &info) != 0)
        return false;
    // The mask 077 covers all group and other permission bits: mode 0750 leaves 050 and is
    // refused, 0700 leaves 0.
    if (!S_ISDIR(info.st_mode) || info.st_uid != OsSysGeteuid() || (info.st_mode & 077) != 0) {
        LogMsg(LOG_ERROR, "Dll folder %s is not private", native);
        return false;
    }
    return true;
}

// Copies that earlier runs left in the private folder.
void DeleteTempCopies() {
    char dir[NATIVE_BYTES];
    // The folder is not created just to be cleaned; if it is missing or refused there is nothing
    // to delete.
    if (!PrivateDir(dir, false))
        return;
    DIR* handle = OsSysOpendir(dir);
    if (!handle)
        return;
    while (dirent* entry = OsSysReaddir(handle)) {
        // sizeof counts the terminator, so 4 - 1 = 3 characters are compared and files with other
        // names stay.
        if (strncmp(entry->d_name, TEMP_PREFIX, sizeof(TEMP_PREFIX) - 1) != 0)
            continue;
        char path[NATIVE_BYTES];
        if (StrPrintfA(path, NATIVE_BYTES, "%s/%s", dir, entry->d_name) > 0)
            OsSysUnlink(path);
    }
    OsSysClosedir(handle);
}

// A new file "VhA" + six random characters + the name's extension in the private folder.
int CreateTempCopy(const char16_t* fileName, char (&native)[NATIVE_BYTES]) {
    char dir[NATIVE_BYTES];
    if (!PrivateDir(dir, true))
        return -1;
    char ext[64] = "";
    if (const char16_t* dot = PathFindExtension(fileName); dot && *dot)
        StrWideToUtf8(ext, dot, sizeof(ext));
    int len = StrPrintfA(native, NATIVE_BYTES, "%s/%sXXXXXX%s", dir, TEMP_PREFIX, ext);
    // Refuses a path that may have been cut short: a length of 4095 gives 4096 and fails, 4094 is
    // the longest accepted.
    if (len <= 0 || static_cast<uint32_t>(len) + 1 >= NATIVE_BYTES)
        return -1;
    // mkostemps needs the six X characters right before the suffix, hence the suffix length, 4 for
    // ".dll". It replaces them in native, which then holds the real path.
    return OsSysMkostemps(native, static_cast<int>(strlen(ext)), O_CLOEXEC);
}

bool WriteAll(int fd, const uint8_t* data, uint32_t bytes) {
    bool written = OsSysWrite(fd, data, bytes) == static_cast<int64_t>(bytes);
    // The close comes first in the expression so that the descriptor is released even after a
    // short write; a failing close also counts as a failed write. The caller must not use fd
    // afterwards.
    return OsSysClose(fd) == 0 && written;
}

// The extraction; on success *data holds the archive's bytes for the caller to free.
bool Extract(uint32_t fileId, const char16_t* fileName, char16_t* outPath, uint32_t outChars, bool* failure,
             uint8_t** data, uint32_t* bytes) {
    *data = nullptr;
    // Runs before the archive is read, so a copy from an earlier extraction disappears even if
    // this one fails.
    DeleteTempCopies();
    if (!Archive()(fileId, data, bytes))
        return false;

    BesideProgram(outPath, fileName, outChars);
    char native[NATIVE_BYTES];
    // An identical file ends the work here, so a program folder that is already up to date need
    // not be writable.
    if (NativeOf(outPath, native) && FileHasBytes(native, *data, *bytes))
        return true;

    int fd = OsSysOpen(native, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // errno is saved at once, since the machine-wide check may make calls that change it.
        int error = errno;
        bool (*machineWide)() =
            s_config.mayWriteMachineWide ? s_config.mayWriteMachineWide : MayWriteMachineWide;
        // Only EACCES without machine-wide rights gives up and sets *failure. Any other open
        // error, or EACCES with those rights, goes on to the private folder. *failure is never
        // cleared here, so the caller initialises it.
        if (error == EACCES && !machineWide()) {
            *failure = true;
            LogMsg(LOG_ERROR, "Dll %S load fail err=%u", fileName, OsErrorFromErrno(error));
            FREE(*data);
            *data = nullptr;
            return false;
        }
        LogMsg(LOG_ERROR, "Dll %S retrying in temp", fileName);
        fd = CreateTempCopy(fileName, native);
        // outPath is rewritten from the native temporary name, so the caller sees where the file
        // really went.
        if (fd < 0 || !OsPathFromNative(native, outPath, outChars)) {
            if (fd >= 0)
                OsSysClose(fd);
            LogMsg(LOG_ERROR, "Dll %S cannot be written in temp", fileName);
            FREE(*data);
            *data = nullptr;
            return false;
        }
    }
    if (!WriteAll(fd, *data, *bytes)) {
        LogMsg(LOG_ERROR, "Dll %S write fail err=%u", fileName, OsErrorFromErrno(errno));
        // Removes the incomplete file so that no truncated library stays under that name.
        OsSysUnlink(native);
        FREE(*data);
        *data = nullptr;
        return false;
    }
    return true;
}

// The loader's own reason goes to the debug log only; the callers report the error with the
// library's name.
void* LoadSystem(const char* soname) {
    char why[256];
    void* module = OsLibraryOpen(soname, why, sizeof(why));
    if (!module)
        LogMsg(LOG_DEBUG, "%s", why);
    return module;
}

// Clearing the handle makes a second unload do nothing and lets a later load open the library
// again.
void Unload(void** module) {
    if (*module) {
        OsLibraryClose(*module);
        *module = nullptr;
    }
}

}  // namespace

void GcDllSetConfig(const GcDllConfig& config) {
    // Only the pointers are copied, so the strings and functions behind them must stay valid as
    // long as this configuration is in use.
    s_config = config;
}

void GcDllGetPrivateDir(char16_t* dst, uint32_t dstChars) {
    char16_t temp[PATH_CHARS];
    if (s_config.tempDir)
        StrCopy(temp, s_config.tempDir, PATH_CHARS);
    else
        PathGetTempDir(temp, PATH_CHARS);
    char16_t name[32];
    // The effective user id keeps accounts that share a temporary folder apart: id 1000 gives
    // "Vh-libs-1000".
    StrPrintf(name, arrsize(name), u"Vh-libs-%u", static_cast<uint32_t>(OsSysGeteuid()));
    PathCombine(dst, temp, name, dstChars);
}

bool GcDllExtract(uint32_t fileId, const char16_t* fileName, char16_t* outPath, uint32_t outChars,
                  bool* failure) {
    uint8_t* data;
    uint32_t bytes;
    if (!Extract(fileId, fileName, outPath, outChars, failure, &data, &bytes))
        return false;
    // Extract frees the buffer itself on failure, so only the successful path has one to release.
    FREE(data);
    return true;
}

void* GcDllExtractAndLoad(uint32_t fileId, const char16_t* fileName, bool* failure) {
    char16_t path[PATH_CHARS];
    uint8_t* data;
    uint32_t bytes;
    if (!Extract(fileId, fileName, path, PATH_CHARS, failure, &data, &bytes))
        return nullptr;
    char native[NATIVE_BYTES];
    // Extract has closed its descriptor by now, so the file is opened and compared afresh; a
    // change in between ends the load.
    int fd = NativeOf(path, native) ? OpenWithBytes(native, data, bytes) : -1;
    FREE(data);
    if (fd < 0) {
        LogMsg(LOG_ERROR, "Dll '%S' changed before loading", path);
        return nullptr;
    }
    char why[256];
    void* module = OsLibraryOpenFd(fd, why, sizeof(why));
    // The descriptor is needed only while loading; the module stays mapped after it is closed.
    OsSysClose(fd);
    if (!module) {
        LogMsg(LOG_ERROR, "Failed to load '%S' err=%u", path, MODULE_NOT_FOUND);
        LogMsg(LOG_DEBUG, "%s", why);
    }
    return module;
}

void GcDllUnload(void* module) {
    OsLibraryClose(module);
}

bool GcLoadGles(bool* failure) {
    *failure = false;
    if (s_egl && s_gles)
        return true;
    const char* egl = s_config.egl ? s_config.egl : "libEGL.so.1";
    const char* gles = s_config.gles ? s_config.gles : "libGLESv2.so.2";
    // EGL is opened first, and a handle already held is kept rather than opened again.
    if (!s_egl && !(s_egl = LoadSystem(egl))) {
        LogMsg(LOG_ERROR, "Failed to load GLES3 .dll '%s' err=%u", egl, MODULE_NOT_FOUND);
        return false;
    }
    if (!(s_gles = LoadSystem(gles))) {
        LogMsg(LOG_ERROR, "Failed to load GLES3 .dll '%s' err=%u", gles, MODULE_NOT_FOUND);
        // Drops EGL as well, so a failed call never leaves half of the pair loaded.
        Unload(&s_egl);
        return false;
    }
    return true;
}

bool GcLoadOpenAl(bool* failure) {
    *failure = false;
    if (s_openAl)
        return true;
    const char* openAl = s_config.openAl ? s_config.openAl : "libopenal.so.1";
    if (!(s_openAl = LoadSystem(openAl))) {
        LogMsg(LOG_ERROR, "Failed to load '%s' err=%u", openAl, MODULE_NOT_FOUND);
        return false;
    }
    return true;
}

void GcUnloadGles() {
    // Released in the reverse of the loading order.
    Unload(&s_gles);
    Unload(&s_egl);
}

void GcUnloadOpenAl() {
    Unload(&s_openAl);
}

bool GcGlesLoaded() {
    return s_egl && s_gles;
}

bool GcOpenAlLoaded() {
    return s_openAl != nullptr;
}

void GcWriteLicenceFile() {
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    if (!Archive()(GC_FILE_LICENCES, &data, &bytes))
        return;
    char16_t path[PATH_CHARS];
    BesideProgram(path, u"THIRD-PARTY-LICENSES.md", PATH_CHARS);
    char native[NATIVE_BYTES];
    // Written only when the bytes differ, so an up-to-date file is not touched at each call.
    if (NativeOf(path, native) && !FileHasBytes(native, data, bytes)) {
        int fd = OsSysOpen(native, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            WriteAll(fd, data, bytes);
    }
    FREE(data);
}
