// Opening an archive: the header, the committed table and directory, the recovery scan for the
// newest intact table when the header's is unusable, verification of every stream when asked
// for, and the layout of a new archive when a writable open finds nothing to keep.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace {

struct OpenProgress {
    uint32_t scanSteps;   // chunks of the recovery scan, 0 when it did not run
    uint32_t filesSteps;  // steps of the verification, at least 10
    uint32_t filesDone;
    uint32_t Denominator() const { return scanSteps + filesSteps; }
};

uint32_t ChunkCount(uint64_t fileBytes) {
    const uint64_t chunks = (fileBytes + ARCHIVE_SCAN_CHUNK - 1) / ARCHIVE_SCAN_CHUNK;
    return chunks > 0x7FFFFFFF ? 0x7FFFFFFF : uint32_t(chunks);
}

void Report(const ArchiveMgr* mgr, uint32_t numerator, uint32_t denominator) {
    if (mgr->m_progress)
        mgr->m_progress(numerator, denominator);
}

void EncodeFixedHeader(uint8_t* bytes, uint32_t blockSize) {
    bytes[0] = uint8_t('2' + AppGetProgramId());
    bytes[1] = 'H';
    bytes[2] = 'L';
    bytes[3] = 0x1A;
    ArcStore32(bytes + HEADER_BYTES_FIELD, ARCHIVE_HEADER_BYTES);
    ArcStore32(bytes + HEADER_BLOCK_SIZE, blockSize);
    ArcStore32(bytes + HEADER_CRC, Crc32(0, bytes, HEADER_CRC));
}

bool HeaderIsValid(const uint8_t* bytes) {
    if (bytes[0] != uint8_t('2' + AppGetProgramId()) || bytes[1] != 'H' || bytes[2] != 'L' ||
        bytes[3] != 0x1A)
        return false;
    if (ArcLoad32(bytes + HEADER_BYTES_FIELD) < ARCHIVE_HEADER_BYTES)
        return false;
    const uint32_t blockSize = ArcLoad32(bytes + HEADER_BLOCK_SIZE);
    if (!blockSize || (blockSize & (blockSize - 1)) || blockSize - 1 > 0xFFFF)
        return false;
    return ArcLoad32(bytes + HEADER_CRC) == Crc32(0, bytes, HEADER_CRC);
}

bool InFile(uint64_t offset, uint64_t bytes, uint64_t fileBytes) {
    return offset <= fileBytes && bytes <= fileBytes - offset;
}

bool IsReservedForm(const MftEntry& entry) {
    return !entry.extraBytes && entry.flags == FLAGS_RESERVED_ENTRY && !entry.stream && !entry.nextStream;
}

void ResetTables(ArchiveMgr* mgr) {
    mgr->m_entryArray.Destroy();
    mgr->m_freeEntries.Destroy();
    mgr->m_dir.Reset();
}

// The chains of the loaded table: every link leads to a used further stream within the table, no
// entry is reached twice, streams within a chain are distinct and no chain loops. Free entries
// join the free list in ascending order.
bool CheckChains(ArchiveMgr* mgr) {
    const uint32_t count = mgr->m_entryArray.Count();
    TArray<uint8_t> reached;
    reached.SetCount(count);
    MemZero(reached.Ptr(), count);
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        const MftEntry& entry = mgr->m_entryArray[index];
        if (!(entry.flags & FLAG_ENTRY_USED)) {
            if (!MftEntryIsZero(entry))
                return false;
            mgr->m_freeEntries.Add(index);
            continue;
        }
        const uint32_t next = entry.nextStream;
        if (!next)
            continue;
        if (next < INDEX_FIRST_FILE || next >= count || reached[next])
            return false;
        const uint8_t nextFlags = mgr->m_entryArray[next].flags;
        if (!(nextFlags & FLAG_ENTRY_USED) || (nextFlags & FLAG_FIRST_STREAM))
            return false;
        reached[next] = 1;
    }
    // Walk every chain from its head; what no head reaches lies on a loop.
    uint32_t streamSeen[256] = {};
    for (uint32_t head = INDEX_FIRST_FILE; head < count; ++head) {
        if (!(mgr->m_entryArray[head].flags & FLAG_ENTRY_USED) || reached[head])
            continue;
        for (uint32_t index = head; index; index = mgr->m_entryArray[index].nextStream) {
            const uint8_t stream = mgr->m_entryArray[index].stream;
            if (streamSeen[stream] == head)
                return false;
            streamSeen[stream] = head;
            reached[index] = 2;
        }
    }
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        if ((mgr->m_entryArray[index].flags & FLAG_ENTRY_USED) && reached[index] != 2)
            return false;
    }
    return true;
}

bool ReadBytes(const ArchiveMgr* mgr, uint64_t offset, void* buffer, uint32_t bytes) {
    return mgr->m_callbacks.read(mgr->m_userData, offset, buffer, bytes);
}

}  // namespace

// Loads the table at offset as the archive's, with its free space. lenient (the recovery scan): a
// file entry whose data reaches past the end of a cut file keeps no data and a check value that
// empty data never has, so the verification deletes its file and the files before the cut stay.
static bool ArchiveMgrLoadMft(ArchiveMgr* mgr, uint64_t offset, uint64_t bytes, uint64_t fileBytes,
                              uint32_t* sequence, bool lenient) {
    ResetTables(mgr);
    if (bytes % MFT_ENTRY_BYTES || bytes / MFT_ENTRY_BYTES < INDEX_FIRST_FILE ||
        bytes / MFT_ENTRY_BYTES > MFT_MAX_ENTRIES || !InFile(offset, bytes, fileBytes))
        return false;
    const uint32_t count = uint32_t(bytes / MFT_ENTRY_BYTES);
    const uint32_t headBytes = INDEX_FIRST_FILE * MFT_ENTRY_BYTES;
    uint8_t head[INDEX_FIRST_FILE * MFT_ENTRY_BYTES];
    if (!ReadBytes(mgr, offset, head, headBytes))
        return false;
    if (ArcLoad32(head) != SIGNATURE || ArcLoad32(head + DESCRIPTOR_ZERO) ||
        ArcLoad32(head + DESCRIPTOR_ENTRY_COUNT) != count)
        return false;
    *sequence = ArcLoad32(head + DESCRIPTOR_SEQUENCE);

    MftEntry reserved[INDEX_MFT + 1];
    for (uint32_t index = INDEX_HEADER; index <= INDEX_MFT; ++index) {
        MftEntryDecode(&reserved[index], head + index * MFT_ENTRY_BYTES);
        if (!IsReservedForm(reserved[index]))
            return false;
    }
    if (reserved[INDEX_HEADER].offset || reserved[INDEX_HEADER].size != ARCHIVE_HEADER_BYTES)
        return false;
    if (reserved[INDEX_MFT].offset != offset || reserved[INDEX_MFT].size != bytes)
        return false;
    // Only a candidate this consistent is worth reading (and allocating) in full.
    TArray<uint8_t> table;
    table.SetCount(uint32_t(bytes));
    MemCopy(table.Ptr(), head, headBytes);
    if (count > INDEX_FIRST_FILE &&
        !ReadBytes(mgr, offset + headBytes, table.Ptr() + headBytes, uint32_t(bytes) - headBytes))
        return false;
    if (reserved[INDEX_MFT].crc != ArchiveMgrTableCrc(table.Ptr(), uint32_t(bytes)))
        return false;

    const uint32_t blockSize = mgr->m_space.BlockSize();
    mgr->m_entryArray.SetCount(count);
    mgr->m_entryArray[INDEX_DESCRIPTOR] = {};
    TArray<SpaceExtent> extents;
    for (uint32_t index = 1; index < count; ++index) {
        MftEntry& entry = mgr->m_entryArray[index];
        MftEntryDecode(&entry, table.Ptr() + size_t(index) * MFT_ENTRY_BYTES);
        if (index > INDEX_MFT && index < INDEX_FIRST_FILE && !MftEntryIsZero(entry))
            return false;
        if (!entry.size)
            continue;
        if (uint32_t(entry.offset) & (blockSize - 1))
            return false;
        if (!InFile(entry.offset, entry.size, fileBytes)) {
            if (!lenient || index < INDEX_FIRST_FILE || !(entry.flags & FLAG_ENTRY_USED))
                return false;
            entry.offset = 0;
            entry.size = 0;
            entry.extraBytes = 0;
            entry.crc = 1;  // CRC-32 of no bytes is 0
            continue;
        }
        extents.Add({entry.offset, entry.size});
    }
    if (!CheckChains(mgr))
        return false;

    std::sort(extents.begin(), extents.end(),
              [](const SpaceExtent& a, const SpaceExtent& b) { return a.offset < b.offset; });
    return mgr->m_space.Rebuild(blockSize, extents.Ptr(), extents.Count(), fileBytes);
}

// Loads the directory of the loaded table and mends disagreements between the two.
static bool ArchiveMgrLoadDirectory(ArchiveMgr* mgr) {
    bool anyFile = false;
    for (uint32_t index = INDEX_FIRST_FILE; index < mgr->m_entryArray.Count() && !anyFile; ++index)
        anyFile = mgr->m_entryArray[index].flags & FLAG_ENTRY_USED;
    if (!anyFile) {
        mgr->m_dir.Load(nullptr, 0, mgr->m_entryArray.Count());
        return true;
    }
    const MftEntry& dirEntry = mgr->m_entryArray[INDEX_DIRECTORY];
    if (!dirEntry.size || dirEntry.extraBytes || dirEntry.size % DIRECTORY_RECORD_BYTES)
        return false;
    TArray<uint8_t> bytes;
    bytes.SetCount(dirEntry.size);
    if (!ReadBytes(mgr, dirEntry.offset, bytes.Ptr(), dirEntry.size))
        return false;
    if (Crc32(0, bytes.Ptr(), dirEntry.size) != dirEntry.crc)
        return false;
    if (!mgr->m_dir.Load(bytes.Ptr(), dirEntry.size / DIRECTORY_RECORD_BYTES, mgr->m_entryArray.Count()))
        return false;

    // Freeing a chain may shrink the table, so the bounds are read anew each time.
    for (uint32_t index = INDEX_FIRST_FILE;
         index < mgr->m_entryArray.Count() || index < mgr->m_dir.DataCount(); ++index) {
        const bool named = mgr->m_dir.HasNames(index);
        const bool first = index < mgr->m_entryArray.Count() &&
                           (mgr->m_entryArray[index].flags & FLAG_ENTRY_USED) &&
                           (mgr->m_entryArray[index].flags & FLAG_FIRST_STREAM);
        if (named && !first) {
            LogMsgW(LOG_ERROR, u"Entry %u exists in directory but not mft", index);
            while (mgr->m_dir.HasNames(index)) {
                uint32_t last = 0;
                mgr->m_dir.Remove(mgr->m_dir.Data(index).head->fileId, &last);
            }
        } else if (first && !named) {
            LogMsgW(LOG_ERROR, u"Entry %u exists in mft but not directory", index);
            ArchiveMgrFreeChain(mgr, index);
        }
    }

    // A trailer longer than its stream would make a reader's payload size wrap: such a file is
    // damaged like one that fails its check.
    for (uint32_t index = INDEX_FIRST_FILE; index < mgr->m_entryArray.Count(); ++index) {
        const MftEntry& entry = mgr->m_entryArray[index];
        if ((entry.flags & FLAG_ENTRY_USED) && entry.extraBytes > entry.size) {
            LogMsgW(LOG_ERROR, u"Entry %u has a trailer longer than its data", index);
            ArchiveMgrDeleteDamaged(mgr, index);
        }
    }
    return true;
}

static bool ArchiveMgrLoadTable(ArchiveMgr* mgr, uint64_t offset, uint64_t bytes, uint64_t fileBytes,
                                uint32_t* sequence, bool lenient = false) {
    return ArchiveMgrLoadMft(mgr, offset, bytes, fileBytes, sequence, lenient) &&
           ArchiveMgrLoadDirectory(mgr);
}

// Looks for the intact table with the newest sequence anywhere in the file.
static bool ArchiveMgrScan(ArchiveMgr* mgr, uint64_t fileBytes, OpenProgress* progress) {
    const uint32_t blockSize = mgr->m_space.BlockSize();
    progress->scanSteps = ChunkCount(fileBytes);
    TArray<uint8_t> chunk;
    chunk.SetCount(fileBytes < ARCHIVE_SCAN_CHUNK ? uint32_t(fileBytes) : ARCHIVE_SCAN_CHUNK);
    bool found = false;
    bool bestIsLoaded = false;
    uint64_t bestOffset = 0;
    uint64_t bestBytes = 0;
    uint32_t bestSequence = 0;
    uint32_t step = 0;
    for (uint64_t base = 0; base < fileBytes; base += ARCHIVE_SCAN_CHUNK, ++step) {
        Report(mgr, step, progress->Denominator());
        const uint64_t left = fileBytes - base;
        const uint32_t chunkBytes = left < ARCHIVE_SCAN_CHUNK ? uint32_t(left) : ARCHIVE_SCAN_CHUNK;
        if (!ReadBytes(mgr, base, chunk.Ptr(), chunkBytes))
            continue;
        for (uint32_t at = 0; chunkBytes >= MFT_ENTRY_BYTES && at <= chunkBytes - MFT_ENTRY_BYTES;
             at += blockSize) {
            const uint8_t* candidate = chunk.Ptr() + at;
            if (ArcLoad32(candidate) != SIGNATURE || ArcLoad32(candidate + DESCRIPTOR_ZERO))
                continue;
            const uint32_t count = ArcLoad32(candidate + DESCRIPTOR_ENTRY_COUNT);
            if (count < INDEX_FIRST_FILE)
                continue;
            uint32_t sequence = 0;
            const uint64_t bytes = uint64_t(count) * MFT_ENTRY_BYTES;
            const bool loaded = ArchiveMgrLoadTable(mgr, base + at, bytes, fileBytes, &sequence, true);
            bestIsLoaded = false;
            if (loaded && (!found || int32_t(sequence - bestSequence) > 0)) {
                found = true;
                bestIsLoaded = true;
                bestOffset = base + at;
                bestBytes = bytes;
                bestSequence = sequence;
            }
        }
    }
    if (!found)
        return false;
    if (!bestIsLoaded) {
        uint32_t sequence = 0;
        if (!ArchiveMgrLoadTable(mgr, bestOffset, bestBytes, fileBytes, &sequence, true))
            return false;  // the file changed under the scan
    }
    mgr->m_sequence = bestSequence;
    mgr->m_mftOffset = bestOffset;
    mgr->m_mftBytes = uint32_t(bestBytes);
    return true;
}

// The CRC-32 of an entry's stored bytes, or 0 when they reach past the file or cannot be read.
static uint32_t ArchiveMgrStoredCrc(ArchiveMgr* mgr, const MftEntry& entry, uint64_t fileBytes,
                                    TArray<uint8_t>* buffer) {
    if (!InFile(entry.offset, entry.size, fileBytes))
        return 0;
    uint32_t crc = 0;
    for (uint32_t done = 0; done < entry.size;) {
        const uint32_t left = entry.size - done;
        const uint32_t bytes = left < ARCHIVE_SCAN_CHUNK ? left : ARCHIVE_SCAN_CHUNK;
        if (buffer->Count() < bytes)
            buffer->SetCount(ARCHIVE_SCAN_CHUNK);
        if (!ReadBytes(mgr, entry.offset + done, buffer->Ptr(), bytes))
            return 0;
        crc = Crc32(crc, buffer->Ptr(), bytes);
        done += bytes;
    }
    return crc;
}

// Deletes every file with a stream that fails its CRC-32.
static void ArchiveMgrVerify(ArchiveMgr* mgr, uint64_t fileBytes, OpenProgress* progress) {
    TArray<uint8_t> buffer;
    const uint32_t denominator = progress->Denominator();
    for (uint32_t index = INDEX_FIRST_FILE; index < mgr->m_entryArray.Count(); ++index) {
        // 64-bit: index * 65536 leaves 32 bits from 65,536 entries on.
        const uint64_t count = mgr->m_entryArray.Count();
        if (progress->filesDone < progress->filesSteps &&
            uint64_t(index) * 65536 / count >= uint64_t(progress->filesDone) * 65536 / progress->filesSteps) {
            Report(mgr, progress->scanSteps + progress->filesDone, denominator);
            ++progress->filesDone;
        }
        const MftEntry entry = mgr->m_entryArray[index];
        if (!(entry.flags & FLAG_ENTRY_USED))
            continue;
        if (ArchiveMgrStoredCrc(mgr, entry, fileBytes, &buffer) != entry.crc) {
            ArchiveMgrDeleteDamaged(mgr, index);
            mgr->m_damage |= ARCHIVE_DAMAGE_FILES_LOST;
        }
    }
    Report(mgr, denominator, denominator);
}

// why: what made the file unreadable, when it was.
static bool ArchiveMgrOpenExisting(ArchiveMgr* mgr, uint64_t fileBytes, const char** why) {
    mgr->m_space.Reset(ARCHIVE_NEW_BLOCK_SIZE);
    if (fileBytes < ARCHIVE_HEADER_BYTES) {
        *why = "shorter than an archive header";
        return false;
    }
    uint8_t header[ARCHIVE_HEADER_BYTES];
    if (!ReadBytes(mgr, 0, header, sizeof(header))) {
        *why = "its header cannot be read";
        return false;
    }
    if (!HeaderIsValid(header)) {
        *why = "it starts with no valid archive header";
        return false;
    }
    mgr->m_space.Reset(ArcLoad32(header + HEADER_BLOCK_SIZE));
    mgr->m_mftOffset = ArcLoad64(header + HEADER_MFT_OFFSET);
    mgr->m_mftBytes = ArcLoad32(header + HEADER_MFT_BYTES);
    mgr->m_flags = ArcLoad32(header + HEADER_FLAGS);
    const bool needsCheck =
        !InFile(mgr->m_mftOffset, mgr->m_mftBytes, fileBytes) || (mgr->m_flags & FLAG_VERIFY_FILES);
    mgr->m_flags &= ~(FLAG_MODIFICATION_IN_PROGRESS | FLAG_VERIFY_FILES);

    OpenProgress progress = {0, ChunkCount(fileBytes), 0};
    if (progress.filesSteps < 10)
        progress.filesSteps = 10;
    uint32_t sequence = 0;
    const bool kept =
        mgr->m_mftBytes && ArchiveMgrLoadTable(mgr, mgr->m_mftOffset, mgr->m_mftBytes, fileBytes, &sequence);
    if (kept) {
        mgr->m_sequence = sequence;
        if (!needsCheck)
            return true;
    }
    LogMsg(LOG_PERF, "Repairing corrupt archive");
    if (!kept && !ArchiveMgrScan(mgr, fileBytes, &progress)) {
        *why = "neither its file table nor its blocks can be read";
        return false;
    }
    // A table found by the scan is an older one: what was committed after it is gone.
    if (!kept)
        mgr->m_damage |= ARCHIVE_DAMAGE_FILES_LOST;
    ArchiveMgrVerify(mgr, fileBytes, &progress);
    return true;
}

static void ArchiveMgrCreateNew(ArchiveMgr* mgr) {
    ResetTables(mgr);
    mgr->m_space.Reset(ARCHIVE_NEW_BLOCK_SIZE);
    mgr->m_entryArray.SetCount(INDEX_FIRST_FILE);
    MemZero(mgr->m_entryArray.Ptr(), mgr->m_entryArray.Bytes());
    mgr->m_sequence = 0;
    for (uint32_t index : {INDEX_HEADER, INDEX_MFT, INDEX_DIRECTORY})
        mgr->m_entryArray[index].flags = FLAGS_RESERVED_ENTRY;

    uint8_t header[ARCHIVE_HEADER_BYTES];
    EncodeFixedHeader(header, ARCHIVE_NEW_BLOCK_SIZE);
    mgr->m_mftOffset = 0;
    mgr->m_mftBytes = 0;
    mgr->m_flags = FLAG_MODIFICATION_IN_PROGRESS;
    ArcStore64(header + HEADER_MFT_OFFSET, 0);
    ArcStore32(header + HEADER_MFT_BYTES, 0);
    ArcStore32(header + HEADER_FLAGS, mgr->m_flags);
    ArchiveMgrSetEntryData(mgr, INDEX_HEADER, ARCHIVE_HEADER_BYTES, 0, 0);
    mgr->m_callbacks.writeSync(mgr->m_userData, 0, header, sizeof(header));

    mgr->m_dir.Load(nullptr, 0, INDEX_FIRST_FILE);
    mgr->m_dirty = true;
    ArchiveMgrCommit(mgr);
}

bool ArchiveMgrOpen(uint64_t fileBytes, bool writable, const ArchiveCallbacks& callbacks,
                    ArchiveProgressFn progress, void* userData, ArchiveMgr** archive) {
    ASSERT(archive);
    ASSERT(callbacks.read && callbacks.readBuffer);
    if (writable)
        ASSERT(callbacks.writeSync && callbacks.writeAsync && callbacks.flush && callbacks.notify);
    ArchiveMgr* mgr = NEW(ArchiveMgr);
    mgr->m_callbacks = callbacks;
    mgr->m_progress = progress;
    mgr->m_userData = userData;
    mgr->m_writable = writable;

    const char* why = nullptr;
    if (ArchiveMgrOpenExisting(mgr, fileBytes, &why)) {
        if (writable) {
            ArchiveMgrMarkDirty(mgr);
            ArchiveMgrCommit(mgr);
        }
    } else if (writable) {
        // What it held is lost and comes again from wherever it came from: say so before it goes.
        if (fileBytes)
            LogMsg(LOG_ERROR,
                   "Archive: the file of %I64u bytes is unreadable (%s); it is laid out anew, empty",
                   fileBytes, why ? why : "unknown");
        ArchiveMgrCreateNew(mgr);
        if (fileBytes)
            mgr->m_damage |= ARCHIVE_DAMAGE_REBUILT;
    } else {
        DEL(mgr);
        mgr = nullptr;
    }
    *archive = mgr;
    return mgr != nullptr;
}

uint32_t ArchiveMgrGetDamage(const ArchiveMgr* mgr) {
    ASSERT(mgr);
    return mgr->m_damage;
}

void ArchiveMgrClose(ArchiveMgr* mgr, uint64_t* endOffset) {
    ASSERT(mgr);
    ASSERT(mgr->m_writeState == STATE_READY);
    // The recovery points serve copies cut short; those at the end of the file go with the close.
    for (const SpaceExtent& point : mgr->m_recoveryPoints)
        mgr->m_space.FreeNow(point.offset, uint32_t(point.size));
    *endOffset = mgr->m_space.EndOfUsed();
    DEL(mgr);
}
