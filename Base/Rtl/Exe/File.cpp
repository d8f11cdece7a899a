/*
 * Turns handles and paths into calls on the reference-counted archive and standalone files of the
 * layer below. A path made of two or three characters at 256 or above names an archive file id and
 * stream; other paths are expanded and opened as standalone files. A lookup that names no archive
 * starts at the default one, and reads and presence tests go on to the mounted ones. Data handed
 * out by a read is counted on the handle's object and must come back before the last handle
 * closes. The loader of small files is hooked in at the end, so it accepts id paths too.
 */
#include "Base/Rtl/Exe/File.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/ExeFileInt.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t ARCHIVE_PATH_FIRST_CHAR = 256;
constexpr uint32_t ARCHIVE_PATH_RADIX = 65280;
constexpr uint32_t ARCHIVE_PATH_BIAS = 0xFF00FF;

// One type stands behind both handle kinds, in three forms: a standalone file (m_standalone set),
// an archive (m_archive set, m_fileId 0) and a member of an archive (both m_archive and m_fileId
// set). The destructor relies on this to choose what to release.
class CFileObject : public CHandleObject {
public:
    ~CFileObject() override;
    // Before the last handle goes: data handed out must have come back.
    void CheckClose() const { ASSERT(!m_lockCount); }

    ExeArchiveFile* m_archive = nullptr;
    ExeStandaloneFile* m_standalone = nullptr;
    uint32_t m_fileId = 0;
    uint8_t m_stream = 0;
    // The flags of the open. On an archive they also bound what its members may be opened for; see
    // OpenMember.
    uint32_t m_flags = 0;
    ExeArchiveMember* m_opened = nullptr;
    // Data blocks handed out by FileReadAll and not yet returned through FileFreeData.
    std::atomic<uint32_t> m_lockCount{0};
};

constexpr THandleKind<HFile, CFileObject> s_files{"HFile", HandleKey("file")};
constexpr THandleKind<HArchive, CFileObject> s_archives{"HArchive", HandleKey("file")};

// Changed only on the default-context thread, before other threads read them.
CFileObject* s_default;
// Plain pointers that hold no reference: a mount does not keep its archive open, and the
// destructor takes the entry out when the object goes.
TArray<CFileObject*> s_mounted;

// The object leaves s_default and s_mounted before its archive is released, so a later search
// cannot reach a dead pointer.
CFileObject::~CFileObject() {
    if (this == s_default) {
        ASSERT(PropIsDefault());
        s_default = nullptr;
    }
    for (uint32_t i = 0; i < s_mounted.Count(); ++i)
        if (s_mounted[i] == this) {
            ASSERT(PropIsDefault());
            s_mounted.DeleteOrdered(i);
            break;
        }
    if (m_standalone) {
        ExeStandaloneFileClose(m_standalone);
        return;
    }
    ASSERT(m_archive);
    // The member is closed first, while this object's reference still keeps the archive alive.
    // ExeArchiveClose then drops that reference, which came from ExeArchiveOpen or, for a member,
    // from OpenMember.
    if (m_fileId)
        ExeArchiveFileClose(m_archive, &m_opened);
    ExeArchiveClose(m_archive);
}

void SetError(uint32_t* error, uint32_t value) {
    if (error)
        *error = value;
}

// The given archive, or the default one for null (which may be absent).
CFileObject* ResolveArchive(HArchive handle) {
    CFileObject* archivePtr = handle ? s_archives.Get(handle) : s_default;
    if (handle) {
        ASSERT(archivePtr);
        ASSERT(archivePtr->m_archive);
    }
    return archivePtr;
}

CFileObject* ResolveFile(HFile file) {
    CFileObject* filePtr = s_files.Get(file);
    ASSERT(filePtr);
    ASSERT((filePtr->m_archive != nullptr) != (filePtr->m_standalone != nullptr));
    return filePtr;
}

CFileObject* ResolveRead(HFile file) {
    CFileObject* filePtr = ResolveFile(file);
    ASSERT(filePtr->m_flags & FILE_OPEN_READ);
    if (filePtr->m_archive)
        ASSERT(filePtr->m_fileId);
    return filePtr;
}

// Returns null when the archive does not have the file, which lets ArchiveFileOpen go on to the
// next archive. The new object takes its own reference on the archive, so a member stays usable
// after the archive's handle is closed.
HFile OpenMember(CFileObject* source, FileId fileId, uint8_t stream, uint32_t flags) {
    ASSERT(source->m_archive);
    ASSERT(fileId);
    ExeArchiveMember* opened = nullptr;
    if (!ExeArchiveFileOpen(source->m_archive, fileId, stream, flags, &opened))
        return nullptr;
    // The read and write bits asked for must be among those the archive was opened with. With an
    // archive opened for reading (1) and a member wanted for writing (2), 2 & 3 & ~1 leaves 2 and
    // the assertion fires. It stands after the open, so an archive without the file is passed over
    // whatever its flags.
    ASSERT(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags));
    CFileObject* object = new CFileObject;
    ExeArchiveAddRef(source->m_archive);
    object->m_archive = source->m_archive;
    object->m_fileId = fileId;
    object->m_stream = stream;
    object->m_flags = flags;
    object->m_opened = opened;
    return s_files.Create(object);
}

bool FullPath(char16_t (&full)[MAX_PATH], const char16_t* path, uint32_t* error) {
    if (PathFromString(full, path, MAX_PATH))
        return true;
    SetError(error, FILE_ERROR_BAD_PATH);
    return false;
}

}  // namespace

// Writes the id less one as two digits in base 65280, each raised by 256. The radix is 65536 -
// 256, so the raised low digit still fits 16 bits, and neither character can be a terminator or a
// Latin-1 letter. Id 1 gives 256, 256; id 65281 gives 256, 257.
void MakeArchiveFilePath(FileId fileId, char16_t path[3]) {
    ASSERT(fileId);
    path[0] = char16_t((fileId - 1) % ARCHIVE_PATH_RADIX + ARCHIVE_PATH_FIRST_CHAR);
    path[1] = char16_t((fileId - 1) / ARCHIVE_PATH_RADIX + ARCHIVE_PATH_FIRST_CHAR);
    path[2] = 0;
}

// Stream 0 adds no character, so its path equals the plain one of MakeArchiveFilePath. Stream 5
// adds 261 as a third character, and only then is path[3] written.
void MakeArchiveFileStreamPath(FileId fileId, uint8_t stream, char16_t path[4]) {
    MakeArchiveFilePath(fileId, path);
    if (stream) {
        path[2] = char16_t(ARCHIVE_PATH_FIRST_CHAR + stream);
        path[3] = 0;
    }
}

// Undoes MakeArchiveFileStreamPath, and returns 0 for a path not in that form. The smallest valid
// path, 256, 256, gives 1, so 0 is never a real id.
FileId ExtractArchiveFileId(const char16_t* data, uint8_t* stream) {
    ASSERT(data);
    if (stream)
        *stream = 0;
    // The tests run left to right and stop at the first failure, so nothing past the terminator of
    // a shorter string is read: data[1] is looked at only when data[0] is not the end, and data[3]
    // only when data[2] is not.
    if (data[0] < ARCHIVE_PATH_FIRST_CHAR || data[1] < ARCHIVE_PATH_FIRST_CHAR)
        return 0;
    if (data[2] && (data[2] < ARCHIVE_PATH_FIRST_CHAR || data[3]))
        return 0;
    // The low byte is the stream: 261 gives 5, and the terminator gives 0 when there is no third
    // character.
    if (stream)
        *stream = uint8_t(data[2]);
    // The bias removes both offsets of 256 and puts back the one taken off the id: 256 + 65280 *
    // 256 - 1 = 0xFF00FF. For 256, 257 the sum is 16777216, which leaves 65281.
    return uint32_t(data[0]) + ARCHIVE_PATH_RADIX * uint32_t(data[1]) - ARCHIVE_PATH_BIAS;
}

CFileDisplayName::CFileDisplayName(const char16_t* path) : m_text(path) {
    if (const FileId fileId = ExtractArchiveFileId(path)) {
        // Eleven characters hold the longest text: 0x, eight digits and the terminator. The stream
        // is not shown.
        StrPrintf(m_idText, 11, u"%#08x", fileId);
        m_text = m_idText;
    }
}

HArchive ArchiveOpen(const char16_t* path, uint32_t flags, uint32_t* error, ArchiveProgressFn progress) {
    SetError(error, FILE_SUCCESS);
    if (!path || !*path) {
        SetError(error, FILE_ERROR_ARGUMENTS);
        return nullptr;
    }
    // A path in the id form names a file inside an archive, so it cannot name the archive itself.
    ASSERT(!ExtractArchiveFileId(path, nullptr));
    char16_t full[MAX_PATH];
    if (!FullPath(full, path, error))
        return nullptr;
    ExeArchiveFile* archive = ExeArchiveOpen(full, flags, error, progress);
    if (!archive)
        return nullptr;
    CFileObject* object = new CFileObject;
    object->m_archive = archive;
    object->m_flags = flags;
    return s_archives.Create(object);
}

void ArchiveSetDefault(HArchive archive) {
    CFileObject* archivePtr = s_archives.Get(archive);
    ASSERT(archivePtr);
    ASSERT(archivePtr->m_archive);
    ASSERT(PropIsDefault());
    // Takes no reference: closing the archive's last handle leaves no default.
    s_default = archivePtr;
}

void ArchiveMount(HArchive archive) {
    CFileObject* archivePtr = s_archives.Get(archive);
    ASSERT(archivePtr);
    ASSERT(archivePtr->m_archive);
    ASSERT(PropIsDefault());
    s_mounted.Add(archivePtr);
}

// A named archive is the only one looked in. Without a name the default comes first, then, unless
// the open is for writing, the mounted archives. Having nowhere to look is FILE_ERROR_ARGUMENTS;
// having looked in vain is FILE_ERROR_MISSING.
HFile ArchiveFileOpen(HArchive archive, FileId fileId, uint8_t stream, uint32_t flags, uint32_t* error) {
    SetError(error, FILE_SUCCESS);
    if (!fileId) {
        SetError(error, FILE_ERROR_ARGUMENTS);
        return nullptr;
    }
    CFileObject* source = ResolveArchive(archive);
    // Opening for writing succeeds even when the file is absent, so a search would stop at the
    // first archive anyway; writes therefore go to the default archive or the named one.
    const bool search = !archive && !(flags & FILE_OPEN_WRITE);
    if (!source && !(search && s_mounted.Count())) {
        SetError(error, FILE_ERROR_ARGUMENTS);
        return nullptr;
    }
    if (source)
        if (HFile file = OpenMember(source, fileId, stream, flags))
            return file;
    // Runs from the last mounted to the first, so a later mount overrides an earlier one, though
    // not the default archive.
    if (search)
        for (uint32_t i = s_mounted.Count(); i--;)
            if (HFile file = OpenMember(s_mounted[i], fileId, stream, flags))
                return file;
    SetError(error, FILE_ERROR_MISSING);
    return nullptr;
}

HFile FileOpenById(FileId fileId, uint32_t flags, uint32_t* error) {
    return ArchiveFileOpen(nullptr, fileId, 0, flags, error);
}

HFile FileOpen(const char16_t* path, uint32_t flags, uint32_t* error) {
    SetError(error, FILE_SUCCESS);
    if (!path || !*path) {
        SetError(error, FILE_ERROR_ARGUMENTS);
        return nullptr;
    }
    uint8_t stream = 0;
    // The id form is tested before the path is expanded, since such a path means nothing to the
    // file system.
    if (FileId fileId = ExtractArchiveFileId(path, &stream))
        return ArchiveFileOpen(nullptr, fileId, stream, flags, error);
    char16_t full[MAX_PATH];
    if (!FullPath(full, path, error))
        return nullptr;
    ExeStandaloneFile* standalone = ExeStandaloneFileOpen(full, flags, error);
    if (!standalone)
        return nullptr;
    CFileObject* object = new CFileObject;
    object->m_standalone = standalone;
    object->m_flags = flags;
    return s_files.Create(object);
}

bool FileIsReady(HFile file) {
    CFileObject* filePtr = ResolveRead(file);
    if (filePtr->m_standalone)
        return ExeStandaloneFileIsReady(filePtr->m_standalone);
    return ExeArchiveFileIsReady(filePtr->m_archive, filePtr->m_opened);
}

void* FileReadAll(HFile file, uint32_t* bytes) {
    CFileObject* filePtr = ResolveRead(file);
    ASSERT(bytes);
    // Pairs with the decrement in FileFreeData; HandleClose asserts that the count is back at zero
    // when the last handle goes.
    ++filePtr->m_lockCount;
    if (filePtr->m_standalone)
        return ExeStandaloneFileRead(filePtr->m_standalone, bytes);
    return ExeArchiveFileRead(filePtr->m_archive, filePtr->m_opened, bytes);
}

char16_t* FileReadText(HFile file, uint32_t* bytes) {
    ASSERT(bytes);
    uint32_t dataBytes = 0;
    void* data = FileReadAll(file, &dataBytes);
    // The conversion releases the block it was given if it makes a new one, so the caller has one
    // block to return, matching the one count taken by FileReadAll.
    return static_cast<char16_t*>(ExeFileConvertText(data, dataBytes, bytes));
}

void FileFreeData(HFile file, const void* data) {
    CFileObject* filePtr = ResolveRead(file);
    ASSERT(filePtr->m_lockCount);
    --filePtr->m_lockCount;
    ExeFileFreeBuffer(const_cast<void*>(data));
}

// The buffer must not be null even for zero bytes; SaveAll passes a dummy address for that case.
bool FileWrite(HFile file, const void* buffer, uint32_t bytes) {
    CFileObject* filePtr = ResolveFile(file);
    ASSERT(buffer);
    ASSERT(filePtr->m_flags & FILE_OPEN_WRITE);
    // The write is issued to the disk threads and waited for, so that a disk that refuses it (full,
    // or the file made read-only) fails the caller's save instead of passing unseen.
    if (filePtr->m_standalone) {
        ExeStandaloneFileWrite(filePtr->m_standalone, buffer, bytes,
                               (filePtr->m_flags & FILE_OPEN_REPLACE) != 0);
        // Answers for the writes of this file object since the last such wait, not for this one
        // alone.
        return ExeFileWaitWritten(filePtr->m_standalone);
    }
    ASSERT(filePtr->m_fileId);
    // The answer is this save's own: its data and the commit that carries it, not what earlier
    // writes of the archive met.
    return ExeArchiveFileSave(filePtr->m_archive, filePtr->m_fileId, filePtr->m_stream, buffer, bytes, 0,
                              &filePtr->m_opened);
}

// For an archive member this is the time of the whole archive, not of the member.
uint64_t FileGetWriteTime(HFile file) {
    CFileObject* filePtr = ResolveFile(file);
    if (filePtr->m_standalone)
        return ExeStandaloneFileGetWriteTime(filePtr->m_standalone);
    return ExeArchiveGetWriteTime(filePtr->m_archive);
}

// The pointer carries no reference and does not tell which of the two types it is; the caller must
// know that and keep the handle open while using it.
void* FileGetExeObject(HFile file) {
    CFileObject* filePtr = ResolveFile(file);
    if (filePtr->m_standalone)
        return filePtr->m_standalone;
    return filePtr->m_archive;
}

bool FileDelete(const char16_t* path, uint32_t* error) {
    SetError(error, FILE_SUCCESS);
    if (!path || !*path) {
        SetError(error, FILE_ERROR_ARGUMENTS);
        return false;
    }
    // Only the default archive is touched, never a mounted one. The stream in the path is dropped,
    // as deletion goes by file id.
    if (FileId fileId = ExtractArchiveFileId(path, nullptr)) {
        if (!s_default) {
            SetError(error, FILE_ERROR_ARGUMENTS);
            return false;
        }
        if (ExeArchiveFileDelete(s_default->m_archive, fileId))
            return true;
        SetError(error, FILE_ERROR_MISSING);
        return false;
    }
    char16_t full[MAX_PATH];
    if (!FullPath(full, path, error))
        return false;
    return ExeStandaloneFileDelete(full, error);
}

bool ArchiveFileDelete(HArchive archive, FileId fileId) {
    CFileObject* archivePtr = ResolveArchive(archive);
    ASSERT(archivePtr);
    ASSERT(fileId);
    return ExeArchiveFileDelete(archivePtr->m_archive, fileId);
}

bool ArchiveFileExists(HArchive archive, FileId fileId, uint8_t stream) {
    ASSERT(fileId);
    CFileObject* archivePtr = ResolveArchive(archive);
    if (archivePtr && ExeArchiveFileFind(archivePtr->m_archive, fileId, stream))
        return true;
    if (archive)
        return false;
    // Same order as the search in ArchiveFileOpen.
    for (uint32_t i = s_mounted.Count(); i--;)
        if (ExeArchiveFileFind(s_mounted[i]->m_archive, fileId, stream))
            return true;
    return false;
}

bool ArchiveFileExistsPath(HArchive archive, const char16_t* path) {
    ASSERT(path);
    uint8_t stream = 0;
    const FileId fileId = ExtractArchiveFileId(path, &stream);
    return fileId && ArchiveFileExists(archive, fileId, stream);
}

bool ArchiveFileGetIdRange(HArchive archive, FileId fileId, FileId* lowestFileId, FileId* highestFileId) {
    ASSERT(lowestFileId);
    ASSERT(highestFileId);
    ASSERT(fileId);
    *lowestFileId = 0;
    *highestFileId = 0;
    CFileObject* archivePtr = ResolveArchive(archive);
    if (archivePtr && ExeArchiveFileGetIdRange(archivePtr->m_archive, fileId, lowestFileId, highestFileId))
        return true;
    if (archive)
        return false;
    // Goes from the first mounted to the last, unlike the open and presence searches. The first
    // archive that answers gives the range; ranges of several archives are not joined.
    for (uint32_t i = 0; i < s_mounted.Count(); ++i)
        if (ExeArchiveFileGetIdRange(s_mounted[i]->m_archive, fileId, lowestFileId, highestFileId))
            return true;
    return false;
}

void ArchiveSetFlush(HArchive archive, uint32_t value) {
    CFileObject* archivePtr = ResolveArchive(archive);
    ASSERT(archivePtr);
    ExeArchiveSetFlush(archivePtr->m_archive, value);
}

void ArchiveCopyFiles(HArchive source, HArchive destination, TArray<ArchiveFileRecord>* records,
                      ExeCopyProgressFn progress, void* param, uint32_t* cancelled) {
    CFileObject* sourcePtr = s_archives.Get(source);
    CFileObject* destinationPtr = s_archives.Get(destination);
    ASSERT(sourcePtr && destinationPtr);
    ExeArchiveCopyFiles(sourcePtr->m_archive, destinationPtr->m_archive, records, progress, param, cancelled);
}

// Null gives null here, not the default archive as in most calls that take an archive.
ExeArchiveFile* ArchiveGetExe(HArchive archive) {
    return archive ? ResolveArchive(archive)->m_archive : nullptr;
}

void ArchiveEnumFiles(HArchive archive, TArray<ArchiveFileRecord>* records) {
    CFileObject* archivePtr = ResolveArchive(archive);
    ASSERT(archivePtr);
    ExeArchiveEnumFiles(archivePtr->m_archive, records);
}

void HandleClose(HFile file) {
    CFileObject* filePtr = s_files.Get(file);
    ASSERT(filePtr);
    // At a count of one this close ends the object, so the check has to come before Close, after
    // which the pointer may be dead.
    if (filePtr->m_refCount == 1)
        filePtr->CheckClose();
    s_files.Close(file);
}

void HandleClose(HArchive archive) {
    CFileObject* archivePtr = s_archives.Get(archive);
    ASSERT(archivePtr);
    if (archivePtr->m_refCount == 1)
        archivePtr->CheckClose();
    s_archives.Close(archive);
}

// Loaders of small files (profiles, response files) reach archive members through here.
namespace FileLoadArchiveDetail {

bool Claims(const char16_t* path) {
    return ExtractArchiveFileId(path) != 0;
}

// Returns a copy the caller owns, since the read buffer belongs to the file layer and must go back
// before the handle closes. An empty file gives a two-byte block and *bytes 0, which sets it apart
// from the null of a failed open. Data of 0x7FFFFFFF bytes or more also gives null.
void* LoadAll(const char16_t* path, uint32_t* bytes) {
    *bytes = 0;
    uint32_t error = FILE_SUCCESS;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file)
        return nullptr;
    uint32_t dataBytes = 0;
    void* data = FileReadAll(file, &dataBytes);
    uint8_t* copy = nullptr;
    if (data && dataBytes < 0x7FFFFFFF) {
        // The two extra zero bytes end the data as text in either 8-bit or UTF-16 form and are not
        // counted: 5 bytes of data take 7 and report 5.
        copy = static_cast<uint8_t*>(ALLOC(size_t(dataBytes) + 2));
        memcpy(copy, data, dataBytes);
        copy[dataBytes] = copy[dataBytes + 1] = 0;
        *bytes = dataBytes;
    }
    if (data)
        FileFreeData(file, data);
    HandleClose(file);
    return copy;
}

bool SaveAll(const char16_t* path, const void* data, uint32_t bytes) {
    uint32_t error = FILE_SUCCESS;
    // FILE_OPEN_REPLACE makes a standalone file end at the new data; the archive branch of
    // FileWrite does not look at it.
    HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_REPLACE, &error);
    if (!file)
        return false;
    static const uint8_t s_none = 0;
    const bool written = FileWrite(file, bytes ? data : &s_none, bytes);
    HandleClose(file);
    return written;
}

const FileLoadArchiveOps s_ops = {Claims, LoadAll, SaveAll};
// Registration happens as a side effect of initialising this constant at program start. The table
// above holds only function addresses, so it is ready by then.
[[maybe_unused]] const bool s_registered = (FileLoadSetArchiveOps(&s_ops), true);

}  // namespace FileLoadArchiveDetail
