// The data archive core: one block-structured file holding every data file of the program,
// addressed by a 32-bit file id and an 8-bit stream number. The archive manager owns the master
// file table, the directory of file ids and the free space; it performs no I/O of its own but
// reads and writes through the callbacks of the archive file object that owns it, which also
// makes every call under its one file lock. Changes are committed so that a crash at any moment
// leaves either the previous or the new table on disk, never a mix.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct ArchiveMgr;

constexpr uint32_t ARCHIVE_HEADER_BYTES = 32;
constexpr uint32_t ARCHIVE_NEW_BLOCK_SIZE = 512;
constexpr uint32_t ARCHIVE_MAX_BLOCK_SIZE = 65536;
constexpr uint32_t MFT_ENTRY_BYTES = 24;
constexpr uint32_t DIRECTORY_RECORD_BYTES = 8;

// Master file table indices below INDEX_FIRST_FILE are reserved.
constexpr uint32_t INDEX_DESCRIPTOR = 0;
constexpr uint32_t INDEX_HEADER = 1;
constexpr uint32_t INDEX_DIRECTORY = 2;
constexpr uint32_t INDEX_MFT = 3;
constexpr uint32_t INDEX_FIRST_FILE = 16;

constexpr uint32_t FILE_ID_UNUSED = 0;

// Trailer records at the end of a stored stream: u16 length (head included), u16 tag, data.
// Tags with bit 15 set must be understood by a reader; others may be skipped.
constexpr uint16_t TRAILER_TAG_MUST_UNDERSTAND = 0x8000;
constexpr uint16_t TRAILER_TAG_UNCOMPRESSED_SIZE = 0x8001;

// Completion codes of operations on the archive file, as the file object reports them.
constexpr uint32_t NOTIFY_FILE_FLUSH = 0;
constexpr uint32_t NOTIFY_FILE_READ = 1;
constexpr uint32_t NOTIFY_FILE_NOTIFY = 2;
constexpr uint32_t NOTIFY_FILE_WRITE = 3;

// Synchronous read; false when the bytes could not be read.
using ArchiveReadFn = bool (*)(void* userData, uint64_t offset, void* buffer, uint32_t bytes);
// Starts the asynchronous read of a stream into the buffer of the file object being opened.
using ArchiveReadBufferFn = void (*)(void* userData, uint64_t offset, void* buffer, uint32_t bytes);
// The synchronous form writes before returning; the asynchronous form copies the data (unless it
// is the buffer of the file object being written) and completes with NOTIFY_FILE_WRITE.
using ArchiveWriteFn = void (*)(void* userData, uint64_t offset, const void* data, uint32_t bytes);
// Makes every earlier write durable; completes with NOTIFY_FILE_FLUSH.
using ArchiveFlushFn = void (*)(void* userData);
// A marker queued behind every earlier operation; completes with NOTIFY_FILE_NOTIFY.
using ArchiveNotifyFn = void (*)(void* userData);
// Repair progress of an open (numerator of denominator).
using ArchiveProgressFn = void (*)(uint32_t numerator, uint32_t denominator);

// What the archive file object supplies. A read-only open passes null writeSync, writeAsync,
// flush and notify.
struct ArchiveCallbacks {
    ArchiveReadFn read;
    ArchiveReadBufferFn readBuffer;
    ArchiveWriteFn writeSync;
    ArchiveWriteFn writeAsync;
    ArchiveFlushFn flush;
    ArchiveNotifyFn notify;
};

// One stream of stored data, as enumeration lists it (and the copy between archives takes it).
struct ArchiveFileRecord {
    uint64_t offset;
    uint32_t bytes;  // stored size plus trailer length
    uint8_t stream;
    uint8_t flags;  // 0 from enumeration
    uint16_t reserved;
    uint32_t lowestFileId;
    uint32_t highestFileId;
};
static_assert(sizeof(ArchiveFileRecord) == 24);

// What an open found wrong with the file, as bits: files that failed their checks (or lay past the
// end of a cut file, or were committed after the table the recovery found) were deleted; the file
// could not be read at all and was laid out anew, empty.
constexpr uint32_t ARCHIVE_DAMAGE_FILES_LOST = 1;
constexpr uint32_t ARCHIVE_DAMAGE_REBUILT = 2;
uint32_t ArchiveMgrGetDamage(const ArchiveMgr* mgr);

// Opens the archive in a file of fileBytes bytes; on a failed open a writable archive lays out a
// new empty archive in the file instead. False (and *archive null) when nothing could be opened.
bool ArchiveMgrOpen(uint64_t fileBytes, bool writable, const ArchiveCallbacks& callbacks,
                    ArchiveProgressFn progress, void* userData, ArchiveMgr** archive);
// Hands back the end of used space (where the file may be cut) and destroys the manager; writes
// nothing. Changes are committed only while the flush setting is nonzero.
void ArchiveMgrClose(ArchiveMgr* archive, uint64_t* endOffset);
// 0 defers commits (for bulk changes); nonzero commits pending changes now.
void ArchiveMgrSetFlush(ArchiveMgr* archive, uint32_t value);
// Makes the next open verify every stream (a stream failed its check on reading).
void ArchiveMgrMarkForVerify(ArchiveMgr* archive);
// Every completion of an operation on the archive file, with its NOTIFY_FILE_ code.
void ArchiveMgrOnIoComplete(ArchiveMgr* archive, uint32_t code);
// The disk refused a write or flush of the archive file (before the completion it belongs to): a
// commit in flight is not made the committed one, its changes wait for the next commit.
void ArchiveMgrOnWriteRefused(ArchiveMgr* archive);

// The table index of a stream (its unique stream id), or false and 0.
bool ArchiveMgrFindStream(ArchiveMgr* archive, uint32_t fileId, uint8_t stream, uint32_t* mftIndex);
// Index, stored bytes (trailer included) and trailer length of a stream; false and zeros when absent.
bool ArchiveMgrGetStreamInfo(ArchiveMgr* archive, uint32_t fileId, uint8_t stream, uint32_t* mftIndex,
                             uint32_t* storedBytes, uint32_t* extraBytes);
// Starts reading the stream at mftIndex into buffer through the read-buffer callback and hands back
// the CRC-32 its stored bytes must have. A stream without data is read as offset all ones, 0 bytes.
void ArchiveMgrReadStream(ArchiveMgr* archive, uint32_t mftIndex, void* buffer, uint32_t* crc);
// Stores data (extraBytes of it being its trailer) as the stream of fileId, replacing what was
// there, and returns the stream's table index. The archive must be writable.
uint32_t ArchiveMgrWriteStream(ArchiveMgr* archive, uint32_t fileId, uint8_t stream, const void* data,
                               uint32_t storedBytes, uint32_t extraBytes);
// A save: data the disk has already taken (at a staged extent, offset 0 without data, that no
// table references) becomes the stream. While commits are on, the save is answered once the commit
// that carries it has ended: a commit the disk refuses takes the save back (the stream is as it
// was, its old data still on disk), so a save answered as failed never becomes durable later. While
// commits are deferred (flush 0, a bulk of changes), the save joins the bulk at once and is kept
// with it: a refused commit leaves the bulk's changes for the next one.
struct ArchiveSave {
    // Given by the caller.
    uint32_t fileId = 0;
    uint8_t stream = 0;
    uint64_t offset = 0;
    uint32_t storedBytes = 0;
    uint32_t extraBytes = 0;
    uint32_t crc = 0;  // of the stored bytes
    // Kept by the manager.
    uint32_t mftIndex = 0;  // the stream's table index
    bool hadStream = false;
    bool newFile = false;
    uint64_t oldOffset = 0;
    uint32_t oldBytes = 0;
    uint32_t oldExtraBytes = 0;
    uint32_t oldCrc = 0;
    uint32_t commit = 0;   // serial of the commit that carries it
    bool settled = false;  // answered: kept says how
    bool kept = false;
    ArchiveSave* next = nullptr;
};
uint64_t ArchiveMgrStageData(ArchiveMgr* archive, uint32_t storedBytes);
// A staged extent whose write the disk refused: free again at once.
void ArchiveMgrDropStaged(ArchiveMgr* archive, uint64_t offset, uint32_t storedBytes);
// Makes the staged data the stream. While commits are on, starts the commit that carries it (or
// the one after the commit in flight) and registers save until ArchiveMgrSaveEnd; otherwise the
// save is settled at once.
void ArchiveMgrSaveStaged(ArchiveMgr* archive, ArchiveSave* save);
// Whether fileId's stream holds the stored bytes at offset (a save's data, not replaced since).
bool ArchiveMgrStreamIs(ArchiveMgr* archive, uint32_t fileId, uint8_t stream, uint64_t offset,
                        uint32_t storedBytes, uint32_t crc);
// Unregisters a settled save; true when the archive keeps it.
bool ArchiveMgrSaveEnd(ArchiveMgr* archive, ArchiveSave* save);
// Makes linkFileId another name of existingFileId's data (dropping what it named before); false
// when existingFileId is absent.
bool ArchiveMgrLinkFile(ArchiveMgr* archive, uint32_t linkFileId, uint32_t existingFileId);
// Removes one name; the data goes with its last name. False when the id is absent.
bool ArchiveMgrDeleteFile(ArchiveMgr* archive, uint32_t fileId);
// The lowest and highest ids naming the same data as fileId; false and zeros when absent.
bool ArchiveMgrGetIdRange(ArchiveMgr* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
// Appends one record per stream of every stored data, each data once, first stream first.
void ArchiveMgrEnumFiles(ArchiveMgr* archive, TArray<ArchiveFileRecord>* records);
