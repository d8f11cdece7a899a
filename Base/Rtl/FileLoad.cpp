// The loaders' file access over plain POSIX calls; names are UTF-8 on this platform.
#include "Base/Rtl/FileLoad.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t MAX_LOAD_BYTES = 0x7FFFFFFF;

std::atomic<const FileLoadArchiveOps*> s_archiveOps{nullptr};

const FileLoadArchiveOps* ArchiveOpsFor(const char16_t* path) {
    const FileLoadArchiveOps* ops = s_archiveOps.load();
    return ops && ops->claims(path) ? ops : nullptr;
}

// The program's paths keep the Windows grammar (backslashes, drives); the system takes '/'.
void NarrowPath(const char16_t* path, TArray<char>* narrow) {
    const uint32_t bytes = StrUtf8Bytes(path, 0xFFFFFFFF);
    narrow->SetCount(bytes);
    if (!OsPathToNative(path, narrow->Ptr(), bytes))
        StrWideToUtf8(narrow->Ptr(), path, bytes);
}

}  // namespace

void FileLoadSetArchiveOps(const FileLoadArchiveOps* ops) {
    s_archiveOps.store(ops);
}

namespace {

// An ordinary file's bytes followed by two zero bytes, or null.
void* LoadOrdinaryFile(const char16_t* path, uint32_t* bytes) {
    TArray<char> narrow;
    NarrowPath(path, &narrow);
    const int fd = OsSysOpen(narrow.Ptr(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Only regular files: a device or a pipe named by the user could feed us without end. Files
    // of the kernel's own (such as those under /proc) report no size, so read until the end
    // whatever the size says; the room grows when the file does.
    struct stat info;
    const bool regular = OsSysFstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const uint64_t room0 = regular ? uint64_t(info.st_size) + 1 : 0;
    uint64_t room = room0 < 4096 ? 4096 : room0;
    bool ok = regular && room <= MAX_LOAD_BYTES;
    uint8_t* block = ok ? static_cast<uint8_t*>(ALLOC(size_t(room) + 2)) : nullptr;
    uint64_t count = 0;
    while (ok) {
        if (count == room) {
            room *= 2;
            if (room > MAX_LOAD_BYTES) {
                ok = false;
                break;
            }
            block = static_cast<uint8_t*>(REALLOC(block, size_t(room) + 2));
        }
        const int64_t got = OsSysRead(fd, block + count, size_t(room - count));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        count += uint64_t(got);
    }
    OsSysClose(fd);
    if (!ok) {
        MemFree(block);
        LogMsg(LOG_ERROR, "FileLoad: cannot read %S", path);
        return nullptr;
    }
    block[count] = block[count + 1] = 0;
    *bytes = uint32_t(count);
    return block;
}

}  // namespace

void* FileLoadAll(const char16_t* path, uint32_t* bytes) {
    ASSERT(path);
    ASSERT(bytes);
    *bytes = 0;
    if (const FileLoadArchiveOps* ops = ArchiveOpsFor(path))
        return ops->loadAll(path, bytes);
    return LoadOrdinaryFile(path, bytes);
}

char16_t* FileLoadText(const char16_t* path, uint32_t* bytes) {
    ASSERT(bytes);
    ASSERT(path);
    uint32_t rawBytes = 0;
    const FileLoadArchiveOps* ops = ArchiveOpsFor(path);
    void* raw = ops ? ops->loadAll(path, &rawBytes) : LoadOrdinaryFile(path, &rawBytes);
    if (!raw) {
        *bytes = 0;
        return nullptr;
    }
    // An ordinary file of whole little-endian UTF-16 units is already the text, and the two zero
    // bytes after it are its terminator: large profiles then need no second block and copy.
    const uint8_t* in = static_cast<const uint8_t*>(raw);
    if (!ops && rawBytes >= 2 && rawBytes % 2 == 0 && in[0] == 0xFF && in[1] == 0xFE) {
        *bytes = rawBytes;
        return static_cast<char16_t*>(raw);
    }
    char16_t* text = TextToWide(raw, rawBytes, bytes);
    FileLoadFree(raw);
    return text;
}

void FileLoadFree(void* data) {
    MemFree(data);
}

bool FileSaveAll(const char16_t* path, const void* data, uint32_t bytes) {
    ASSERT(path);
    ASSERT(data || !bytes);
    if (const FileLoadArchiveOps* ops = ArchiveOpsFor(path))
        return ops->saveAll(path, data, bytes);
    TArray<char> narrow;
    NarrowPath(path, &narrow);
    const int fd = OsSysOpen(narrow.Ptr(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t left = bytes;
    bool ok = true;
    while (left) {
        const int64_t put = OsSysWrite(fd, p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        p += put;
        left -= uint32_t(put);
    }
    if (OsSysClose(fd) != 0)
        ok = false;
    if (!ok)
        LogMsg(LOG_ERROR, "FileLoad: cannot write %S", path);
    return ok;
}
