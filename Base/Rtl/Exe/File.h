// The file API: the one interface through which files are opened, read, written and deleted.
// A file is a member of a data archive, named by its file id and a stream byte, or an ordinary
// ("standalone") file named by a path; both are reached through an HFile. A file id can be
// written as a short path of characters 256 and above, so every path-taking caller can name
// archive members too. Opening for reading starts reading the whole file in the background; the
// caller polls FileIsReady or blocks in FileReadAll, then gives the data back with FileFreeData
// before closing. Calls with a null HArchive use the default archive; reads and existence checks
// then fall back on the mounted archives, the most recently mounted first.
#pragma once

#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Handle.h"

#include <cstdint>

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HArchive);
using FileId = uint32_t;

// ---- Archive paths ----
void MakeArchiveFilePath(FileId fileId, char16_t path[3]);
void MakeArchiveFileStreamPath(FileId fileId, uint8_t stream, char16_t path[4]);
// The id an archive path names (and its stream), else 0.
FileId ExtractArchiveFileId(const char16_t* path, uint8_t* stream = nullptr);

// A path as messages print it: an archive path as its file id ("%#08x"), any other path as it is.
class CFileDisplayName {
public:
    explicit CFileDisplayName(const char16_t* path);
    CFileDisplayName(const CFileDisplayName&) = delete;
    CFileDisplayName& operator=(const CFileDisplayName&) = delete;
    const char16_t* Str() const { return m_text; }
    operator const char16_t*() const { return m_text; }

private:
    char16_t m_idText[11];  // "0xFFFFFFFF" and its terminator
    const char16_t* m_text;
};

// ---- Archives ----
HArchive ArchiveOpen(const char16_t* path, uint32_t flags, uint32_t* error, ArchiveProgressFn progress);
// Neither takes a reference: the caller keeps the handle open while it is default or mounted.
void ArchiveSetDefault(HArchive archive);
void ArchiveMount(HArchive archive);
HFile ArchiveFileOpen(HArchive archive, FileId fileId, uint8_t stream, uint32_t flags, uint32_t* error);
bool ArchiveFileDelete(HArchive archive, FileId fileId);
bool ArchiveFileExists(HArchive archive, FileId fileId, uint8_t stream);
bool ArchiveFileExistsPath(HArchive archive, const char16_t* path);
bool ArchiveFileGetIdRange(HArchive archive, FileId fileId, FileId* lowestFileId, FileId* highestFileId);
void ArchiveSetFlush(HArchive archive, uint32_t value);
// Copies files from source to destination (see ExeArchiveCopyFiles).
void ArchiveCopyFiles(HArchive source, HArchive destination, TArray<ArchiveFileRecord>* records,
                      ExeCopyProgressFn progress, void* param, uint32_t* cancelled);
void ArchiveEnumFiles(HArchive archive, TArray<ArchiveFileRecord>* records);
// The file layer's archive behind a handle (null for null), for callers that work on it directly.
ExeArchiveFile* ArchiveGetExe(HArchive archive);

// ---- Files ----
HFile FileOpenById(FileId fileId, uint32_t flags, uint32_t* error);
HFile FileOpen(const char16_t* path, uint32_t flags, uint32_t* error);
bool FileIsReady(HFile file);
void* FileReadAll(HFile file, uint32_t* bytes);
// UTF-16 beginning with 0xFEFF; *bytes counts the mark and excludes the terminator.
char16_t* FileReadText(HFile file, uint32_t* bytes);
void FileFreeData(HFile file, const void* data);
// Replaces the whole file; false (logged) when the disk refused the write. An archive member's
// answer is what the archive keeps (see ExeArchiveFileSave).
bool FileWrite(HFile file, const void* buffer, uint32_t bytes);
uint64_t FileGetWriteTime(HFile file);
// The file layer's ExeArchiveFile or ExeStandaloneFile.
void* FileGetExeObject(HFile file);
bool FileDelete(const char16_t* path, uint32_t* error);

// Closing the last handle with data still held asserts "!m_lockCount".
void HandleClose(HFile file);
void HandleClose(HArchive archive);
