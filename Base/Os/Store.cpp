/*
 * Reads, replaces and locks small shared files through plain system calls. A change runs as lock,
 * read, write, unlock, with the exclusive lock held throughout. Taking the lock also creates the
 * folder, which the write relies on because it makes none itself.
 */
#include "Base/Os/Store.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {
constexpr uint32_t STORE_NATIVE_PATH_BYTES = 4096;

// Folders of private files are private too.
uint32_t FolderMode(uint32_t fileMode) {
    // Any right for group or others opens the folder as well: 0644 gives 0755, 0600 gives 0700.
    return fileMode & 077 ? 0755 : 0700;
}
}  // namespace

bool OsStoreMakeParent(const char* path, uint32_t mode) {
    ASSERT(path);
    char folder[STORE_NATIVE_PATH_BYTES];
    StrCopyA(folder, path, sizeof(folder));
    char* slash = std::strrchr(folder, '/');
    if (!slash || slash == folder)
        return true;
    *slash = 0;
    struct stat info;
    if (!OsSysStat(folder, &info))
        return S_ISDIR(info.st_mode);
    // Each missing level from the top down; a level that appears meanwhile is no error.
    for (char* p = folder + 1;; ++p) {
        if (*p != '/' && *p)
            continue;
        // The path is cut at this separator for the call and then restored: "/a/b" makes "/a",
        // then "/a/b".
        const char saved = *p;
        *p = 0;
        if (OsSysMkdir(folder, mode) && errno != EEXIST) {
            LogMsg(LOG_ERROR, "mkdir(%s) failed %d", folder, errno);
            return false;
        }
        *p = saved;
        if (!saved)
            return true;
    }
}

int OsStoreLock(const char* path, bool exclusive, uint32_t mode) {
    ASSERT(path);
    char lockPath[STORE_NATIVE_PATH_BYTES];
    // The data file cannot carry the lock itself: the rename in OsStoreWrite puts a new file under
    // its name, and a lock on the old one would no longer exclude anybody.
    StrPrintfA(lockPath, sizeof(lockPath), "%s.lock", path);
    if (!OsStoreMakeParent(lockPath, FolderMode(mode)))
        return -1;
    const int fd = OsSysOpen(lockPath, O_RDWR | O_CREAT, mode);
    if (fd < 0)
        return -1;
    if (OsSysFlock(fd, exclusive ? LOCK_EX : LOCK_SH)) {
        // Closing may change errno, which the caller is to see from the failed lock.
        const int error = errno;
        OsSysClose(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void OsStoreUnlock(int lock) {
    // Closing the descriptor releases the lock; the lock file stays for the next user.
    if (lock >= 0)
        OsSysClose(lock);
}

bool OsStoreRead(const char* path, uint32_t maxBytes, uint8_t** data, uint32_t* bytes) {
    ASSERT(path && data && bytes);
    *data = nullptr;
    *bytes = 0;
    const int fd = OsSysOpen(path, O_RDONLY);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info;
    // Compared in 64 bits, so a huge file is not cut to a small size. Once it passes, the size
    // fits uint32_t.
    bool ok = !fstat(fd, &info) && uint64_t(info.st_size) <= maxBytes;
    if (ok && info.st_size) {
        const uint32_t size = uint32_t(info.st_size);
        uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(size, 0, __FILE__, __LINE__));
        ok = OsSysRead(fd, buffer, size) == int64_t(size);
        if (ok) {
            *data = buffer;
            *bytes = size;
        } else {
            MemFree(buffer);
        }
    }
    OsSysClose(fd);
    return ok;
}

bool OsStoreWrite(const char* path, const void* data, uint32_t bytes, uint32_t mode) {
    ASSERT(path && (data || !bytes));
    char temp[STORE_NATIVE_PATH_BYTES];
    // The same folder means the same file system, which rename needs. Threads of one process share
    // this name, so the exclusive lock must be held.
    StrPrintfA(temp, sizeof(temp), "%s.%u.tmp", path, unsigned(getpid()));
    const int fd = OsSysOpen(temp, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) {
        LogMsg(LOG_ERROR, "open(%s) failed %d", temp, errno);
        return false;
    }
    // The mode given wins over the process's file-creation mask.
    fchmod(fd, mode_t(mode));
    // Flushed before the rename, so that a crash cannot leave the new name on unwritten content.
    bool ok = OsSysWrite(fd, data, bytes) == int64_t(bytes) && !OsSysFsync(fd);
    // The close comes first in the expression, so it happens even after a failed write.
    ok = !OsSysClose(fd) && ok;
    if (ok && OsSysRename(temp, path))
        ok = false;
    if (!ok) {
        LogMsg(LOG_ERROR, "Saving %s failed %d", path, errno);
        OsSysUnlink(temp);
    }
    return ok;
}
