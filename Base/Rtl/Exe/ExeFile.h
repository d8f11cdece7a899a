// The file layer under the file API: reference-counted objects for archive files and for ordinary
// ("standalone") files, the data buffers that reads fill and writes drain, the open streams
// (members) of an archive, compression on write and checking and decompression on read, and a
// throttle on bytes in flight. One lock, the file lock, guards all of it and every archive
// manager; it is released around waits for I/O and throttle sleeps.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/ArchiveMgr.h"

#include <atomic>
#include <cstdint>

struct ExeFileObject;
struct ExeArchiveFile;
struct ExeStandaloneFile;
struct ExeArchiveMember;

constexpr uint32_t FILE_OPEN_READ = 1;
constexpr uint32_t FILE_OPEN_WRITE = 2;
constexpr uint32_t FILE_OPEN_REPLACE = 4;    // standalone writes cut or grow the file to the data
constexpr uint32_t FILE_OPEN_READ_ONLY = 8;  // handed to the platform open

constexpr uint32_t FILE_SUCCESS = 0;
constexpr uint32_t FILE_ERROR_ARGUMENTS = 1;
constexpr uint32_t FILE_ERROR_MISSING = 2;
constexpr uint32_t FILE_ERROR_BAD_PATH = 3;
constexpr uint32_t FILE_ERROR_DELETE = 4;
constexpr uint32_t FILE_ERROR_OPEN = 5;
constexpr uint32_t FILE_ERROR_NO_ARCHIVE = 6;
// A standalone file of 4 GiB or more cannot be held in one buffer.
constexpr uint32_t FILE_ERROR_TOO_LARGE = 7;

// ExeArchiveFileWrite flags.
constexpr uint32_t EXE_WRITE_UNCOMPRESSED = 1;

// Throttle: while nonzero, opens for reading and writes wait until fewer bytes are in flight.
void ExeFileSetThrottle(uint64_t bytes);
uint64_t ExeFileGetThrottle();
uint64_t ExeFileGetBytesInFlight();

// ---- Archive files ----
ExeArchiveFile* ExeArchiveOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error,
                               ArchiveProgressFn progress);
void ExeArchiveClose(ExeArchiveFile* archive);
bool ExeArchiveIsWritable(ExeArchiveFile* archive);
// What its open found wrong with the file (ARCHIVE_DAMAGE_* of ArchiveMgr.h), 0 for none.
uint32_t ExeArchiveGetDamage(ExeArchiveFile* archive);
// The system's error of the last write of the archive's file the disk refused (a full disk), 0 while
// none was (IoFileGetWriteRefusal).
uint32_t ExeArchiveGetWriteRefusal(ExeArchiveFile* archive);
uint64_t ExeArchiveGetWriteTime(ExeArchiveFile* archive);
bool ExeArchiveFileFind(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream);
// flags 0: presence test; FILE_OPEN_READ: open the member and start its read (*opened set);
// FILE_OPEN_WRITE: succeed also when absent.
bool ExeArchiveFileOpen(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, uint32_t flags,
                        ExeArchiveMember** opened);
bool ExeArchiveFileIsReady(ExeArchiveFile* archive, ExeArchiveMember* member);
// Waits for the read; the data (held, two zero bytes after it) goes back with ExeFileFreeBuffer.
void* ExeArchiveFileRead(ExeArchiveFile* archive, ExeArchiveMember* member, uint32_t* bytes);
// The stored bytes as they are, trailer included (0 bytes when the stream is corrupt); waits for
// the read and holds the data like ExeArchiveFileRead.
void* ExeArchiveFileReadStored(ExeArchiveFile* archive, ExeArchiveMember* member, uint32_t* bytes,
                               uint32_t* extraBytes);
void ExeArchiveFileWrite(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, const void* data,
                         uint32_t bytes, uint32_t flags, ExeArchiveMember** opened);
// The bytes a write of data would store, made apart from any archive and any lock: the compression
// is the costly part of a write, and a caller with several files at hand runs it on other threads.
// ExeArchiveFileWriteEncoded stores them (and takes them) exactly as ExeArchiveFileWrite stores
// data with the same flags; ExeArchiveEncodedFree drops them unwritten.
struct ExeFileBuffer;
using ExeArchiveEncoded = ExeFileBuffer;
ExeArchiveEncoded* ExeArchiveEncode(const void* data, uint32_t bytes, uint32_t flags);
void ExeArchiveEncodedFree(ExeArchiveEncoded* encoded);
void ExeArchiveFileWriteEncoded(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream,
                                ExeArchiveEncoded* encoded, ExeArchiveMember** opened);
// Writes like ExeArchiveFileWrite, but puts the data on disk before the stream takes it, and, while
// commits are on, answers once the commit that carries it has ended. False (the stream as it was,
// never to change to this data later, the caller's member unchanged) when the disk refuses the
// data or that commit. While commits are deferred the save joins the pending changes once its data
// is on disk and is kept with them.
bool ExeArchiveFileSave(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, const void* data,
                        uint32_t bytes, uint32_t flags, ExeArchiveMember** opened);
// Writes stored bytes as they are (trailer included) under fileId.
void ExeArchiveFileWriteStored(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, const void* data,
                               uint32_t storedBytes, uint32_t extraBytes);
void ExeArchiveFileClose(ExeArchiveFile* archive, ExeArchiveMember** opened);
bool ExeArchiveFileLink(ExeArchiveFile* archive, uint32_t linkFileId, uint32_t existingFileId);
bool ExeArchiveFileDelete(ExeArchiveFile* archive, uint32_t fileId);
bool ExeArchiveFileGetIdRange(ExeArchiveFile* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void ExeArchiveSetFlush(ExeArchiveFile* archive, uint32_t value);
void ExeArchiveEnumFiles(ExeArchiveFile* archive, TArray<ArchiveFileRecord>* records);

// Copies the streams of records (flags bit 0 set by the planning) from source into destination.
// progress returns 0 to cancel.
using ExeCopyProgressFn = uint32_t (*)(void* param, uint32_t doneLow, uint32_t doneHigh, uint32_t totalLow,
                                       uint32_t totalHigh);
void ExeArchiveCopyFiles(ExeArchiveFile* source, ExeArchiveFile* destination,
                         TArray<ArchiveFileRecord>* records, ExeCopyProgressFn progress, void* param,
                         uint32_t* cancelled);

// ---- Buffers ----
void ExeFileFreeBuffer(void* data);
// Text as UTF-16 with a leading mark; the given data is released when converted.
void* ExeFileConvertText(void* data, uint32_t bytes, uint32_t* bytesOut);

// ---- Standalone files ----
ExeStandaloneFile* ExeStandaloneFileOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error);
void ExeStandaloneFileClose(ExeStandaloneFile* file);
bool ExeStandaloneFileIsReady(ExeStandaloneFile* file);
void* ExeStandaloneFileRead(ExeStandaloneFile* file, uint32_t* bytes);
void ExeStandaloneFileWrite(ExeStandaloneFile* file, const void* data, uint32_t bytes, bool replace);
bool ExeStandaloneFileDelete(const char16_t* fullPath, uint32_t* error);
uint64_t ExeStandaloneFileGetWriteTime(ExeStandaloneFile* file);
// Waits until every write and flush of the file has completed (tests, shutdown).
void ExeStandaloneFileWaitIdle(ExeStandaloneFile* file);
// Waits until the object's writes are retired; false when one of them failed since the last call
// (the platform layer has logged it).
bool ExeFileWaitWritten(ExeStandaloneFile* file);
bool ExeFileWaitWritten(ExeArchiveFile* archive);
