/*
 * Carries out Win32-style file calls with Linux system calls. Most functions convert the path
 * through Native into a stack buffer and pass it on, so they share no state, and errno tells which
 * step failed. The current directory, full path and temporary path are built in a local buffer and
 * handed over by Result, which gives them one convention for a destination that is too small.
 */
#include "Base/Os/OsAnsi.h"

#include "Base/Os/Assert.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Str.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t NATIVE_PATH_BYTES = 4 * MAX_PATH;

// The native form of a path; false (errno ENAMETOOLONG) when it does not fit.
bool Native(const char16_t* path, char (&native)[NATIVE_PATH_BYTES]) {
    ASSERT(path);
    if (OsPathToNative(path, native, sizeof(native)))
        return true;
    errno = ENAMETOOLONG;
    return false;
}

// Copies a result the way the system functions hand it back.
uint32_t Result(const char16_t* text, uint32_t chars, char16_t* dst) {
    const uint32_t length = StrLen(text);
    // A 5-character text with chars 6 is copied and returns 5; with chars 5 it leaves dst
    // untouched and returns 6. A result below chars therefore means success, and chars 0 just asks
    // for the size.
    if (length + 1 > chars)
        return length + 1;
    StrCopy(dst, text, chars);
    return length;
}

// errno values for the Win32-style codes of OsErrorFromErrno.
struct ErrorText {
    uint32_t error;
    int number;
};
// Searched by the Win32-style code, so two codes may share one errno value, as EEXIST does.
const ErrorText ERRORS[] = {
    {OS_ERROR_FILE_NOT_FOUND, ENOENT},      {OS_ERROR_PATH_NOT_FOUND, ENOTDIR},
    {OS_ERROR_TOO_MANY_OPEN_FILES, EMFILE}, {OS_ERROR_ACCESS_DENIED, EACCES},
    {OS_ERROR_INVALID_HANDLE, EBADF},       {OS_ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {OS_ERROR_WRITE_PROTECT, EROFS},        {OS_ERROR_SHARING_VIOLATION, EBUSY},
    {OS_ERROR_ALREADY_EXISTS, EEXIST},      {OS_ERROR_FILE_EXISTS, EEXIST},
    {OS_ERROR_INVALID_PARAMETER, EINVAL},   {OS_ERROR_DISK_FULL, ENOSPC},
    {OS_ERROR_DIR_NOT_EMPTY, ENOTEMPTY},    {OS_ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {OS_ERROR_DIRECTORY, EISDIR},
};

}  // namespace

bool OsCreateDirectory(const char16_t* path) {
    char native[NATIVE_PATH_BYTES];
    // The process umask may take further permissions away from 0755.
    return Native(path, native) && !OsSysMkdir(native, 0755);
}

bool OsRemoveDirectory(const char16_t* path) {
    char native[NATIVE_PATH_BYTES];
    return Native(path, native) && !OsSysRmdir(native);
}

bool OsDeleteFile(const char16_t* path) {
    char native[NATIVE_PATH_BYTES];
    return Native(path, native) && !OsSysUnlink(native);
}

bool OsMoveFile(const char16_t* from, const char16_t* to) {
    char source[NATIVE_PATH_BYTES];
    char target[NATIVE_PATH_BYTES];
    if (!Native(from, source) || !Native(to, target))
        return false;
    // Moving never replaces a file; a link to the new name fails when one exists.
    struct stat info;
    // Looks at the name itself without following it, so a dangling symbolic link at the target
    // counts as existing too.
    if (!OsSysLstat(target, &info)) {
        errno = EEXIST;
        return false;
    }
    // RENAME_NOREPLACE makes the kernel refuse a target that appeared after the check above. File
    // systems without that flag answer EINVAL, and only then is the plain rename tried. A move to
    // another file system fails, since nothing here copies data.
    return !renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) ||
           (errno == EINVAL && !OsSysRename(source, target));
}

uint32_t OsGetFileAttributes(const char16_t* path) {
    char native[NATIVE_PATH_BYTES];
    struct stat info;
    if (!Native(path, native) || OsSysStat(native, &info))
        return INVALID_FILE_ATTRIBUTES;
    uint32_t attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that nobody has a write bit: 0444 is, 0644 is not. It does not tell whether
    // this user may write.
    if (!(info.st_mode & 0222))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (PathFindFileName(path)[0] == u'.')
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // NORMAL is given only when no other attribute applies, so a success never returns 0.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool OsSetFileAttributes(const char16_t* path, uint32_t attributes) {
    char native[NATIVE_PATH_BYTES];
    struct stat info;
    if (!Native(path, native) || OsSysStat(native, &info))
        return false;
    uint32_t mode = info.st_mode & 07777;
    // Read-only clears all three write bits, but taking it away gives only the owner's back: a
    // 0664 file goes to 0444 and returns as 0644. The other mode bits are carried over because
    // chmod replaces them all.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~0222u : mode | 0200u;
    return !OsSysChmod(native, mode);
}

uint32_t OsGetCurrentDirectory(uint32_t chars, char16_t* dst) {
    ASSERT(dst || !chars);
    char native[NATIVE_PATH_BYTES];
    char16_t dir[MAX_PATH];
    // Also 0 when the directory does not fit MAX_PATH characters, so 0 is a failure and not a
    // size.
    if (!OsSysGetcwd(native, sizeof(native)) || !OsPathFromNative(native, dir, MAX_PATH))
        return 0;
    return Result(dir, chars, dst);
}

bool OsSetCurrentDirectory(const char16_t* dir) {
    ASSERT(dir);
    char native[NATIVE_PATH_BYTES];
    return Native(dir, native) && !OsSysChdir(native);
}

uint32_t OsGetFullPathName(const char16_t* path, uint32_t chars, char16_t* dst, char16_t** filePart) {
    ASSERT(path);
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH))
        return 0;
    const uint32_t result = Result(full, chars, dst);
    // Only a result below chars means that dst was filled, so only then may a pointer into it be
    // handed out; otherwise filePart keeps its old value. The name's offset is measured in full
    // and applied to dst, which holds the same text. An empty name gives null.
    if (filePart && result < chars) {
        char16_t* name = dst + (PathFindFileName(full) - full);
        *filePart = *name ? name : nullptr;
    }
    return result;
}

uint32_t OsGetModuleFileName(void* module, char16_t* dst, uint32_t chars) {
    return PathFromModule(module, dst, chars);
}

uint32_t OsGetTempPath(uint32_t chars, char16_t* dst) {
    char16_t dir[MAX_PATH];
    PathGetTempDir(dir, MAX_PATH);
    return Result(dir, chars, dst);
}

bool OsGetPersonalFolder(char16_t* dst, uint32_t chars) {
    return GetPersonalDir(dst, chars) != 0;
}

uint64_t OsGetDiskFreeSpace(const char16_t* path) {
    char native[NATIVE_PATH_BYTES];
    struct statvfs info;
    if (!Native(path, native) || statvfs(native, &info))
        return 0;
    // What this user may take: the space kept for the system is not theirs.
    const uint64_t caller = uint64_t(info.f_bavail) * info.f_frsize;
    // The block counts are widened to 64 bits before multiplying. With 1000 blocks free, 900 of
    // them open to users, and 4096-byte fragments, the result is 900 * 4096 = 3686400.
    const uint64_t total = uint64_t(info.f_bfree) * info.f_frsize;
    return caller < total ? caller : total;
}

void OsFormatSystemError(uint32_t error, uint32_t chars, char16_t* dst) {
    ASSERT(dst);
    ASSERT(chars);
    // Stays 0 for a code that is not in the table, which then prints as its bare number.
    int number = 0;
    for (const ErrorText& e : ERRORS) {
        if (e.error == error) {
            number = e.number;
            break;
        }
    }
    char text[256];
    // Scratch space for the GNU strerror_r, which may return a constant string instead of filling
    // it; that is why its return value is printed and not this buffer.
    char system[128];
    if (error == OS_ERROR_SUCCESS)
        StrCopyA(text, "The operation completed successfully.", sizeof(text));
    else if (number)
        StrPrintfA(text, sizeof(text), "%s.", strerror_r(number, system, sizeof(system)));
    else
        StrPrintfA(text, sizeof(text), "Error %u.", error);
    StrUtf8ToWide(dst, text, chars);
    for (char16_t* c = dst; *c; ++c) {
        if (*c == u'\r' || *c == u'\n')
            *c = u' ';
    }
}

int OsCreateFile(const char16_t* path, uint32_t access, uint32_t creation) {
    char native[NATIVE_PATH_BYTES];
    if (!Native(path, native))
        return OS_INVALID_FILE;
    // Without GENERIC_WRITE the file opens for reading, even when access is 0.
    int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (creation) {
        case CREATE_NEW:
            // O_EXCL joins the existence test and the creation in one step, so an existing file
            // fails with EEXIST.
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            // Unlike CREATE_ALWAYS, this keeps the contents of an existing file.
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            // Without O_CREAT a missing file is an error here.
            flags |= O_TRUNC;
            break;
        default:
            // No system call has run on this path, so errno is set by hand.
            errno = EINVAL;
            return OS_INVALID_FILE;
    }
    const int fd = OsSysOpen(native, flags, 0644);
    return fd < 0 ? OS_INVALID_FILE : fd;
}
