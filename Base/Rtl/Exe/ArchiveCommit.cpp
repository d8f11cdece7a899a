// Committing changes. New data, the directory and the table always go to space that the committed
// table does not reference; the header is pointed at the new table only once that table is
// flushed; space freed by a commit becomes reusable only once the header write is flushed too.
// So a crash at any moment leaves the old or the new table valid on disk.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Base/Rtl/Log.h"

void MftEntryDecode(MftEntry* entry, const uint8_t* bytes) {
    entry->offset = ArcLoad64(bytes);
    entry->size = ArcLoad32(bytes + 8);
    entry->extraBytes = ArcLoad16(bytes + 12);
    entry->flags = bytes[14];
    entry->stream = bytes[15];
    entry->nextStream = ArcLoad32(bytes + 16);
    entry->crc = ArcLoad32(bytes + 20);
}

void MftEntryEncode(uint8_t* bytes, const MftEntry& entry) {
    ArcStore64(bytes, entry.offset);
    ArcStore32(bytes + 8, entry.size);
    ArcStore16(bytes + 12, entry.extraBytes);
    bytes[14] = entry.flags;
    bytes[15] = entry.stream;
    ArcStore32(bytes + 16, entry.nextStream);
    ArcStore32(bytes + 20, entry.crc);
}

bool MftEntryIsZero(const MftEntry& entry) {
    return !entry.offset && !entry.size && !entry.extraBytes && !entry.flags && !entry.stream &&
           !entry.nextStream && !entry.crc;
}

uint32_t ArchiveMgrTableCrc(const uint8_t* table, uint32_t bytes) {
    // Entry 3 holds the result, so it is left out.
    const uint32_t crc = Crc32(0, table, INDEX_MFT * MFT_ENTRY_BYTES);
    return Crc32(crc, table + (INDEX_MFT + 1) * MFT_ENTRY_BYTES, bytes - (INDEX_MFT + 1) * MFT_ENTRY_BYTES);
}

void ArchiveMgrEncodeTable(ArchiveMgr* mgr) {
    const uint32_t count = mgr->m_entryArray.Count();
    mgr->m_writeBuffer.SetCount(count * MFT_ENTRY_BYTES);
    uint8_t* bytes = mgr->m_writeBuffer.Ptr();
    MemZero(bytes, MFT_ENTRY_BYTES);
    ArcStore32(bytes, SIGNATURE);
    ArcStore32(bytes + DESCRIPTOR_SEQUENCE, mgr->m_sequence);
    ArcStore32(bytes + DESCRIPTOR_ENTRY_COUNT, count);
    for (uint32_t index = 1; index < count; ++index)
        MftEntryEncode(bytes + size_t(index) * MFT_ENTRY_BYTES, mgr->m_entryArray[index]);
}

void ArchiveMgrWriteHeaderHalf(ArchiveMgr* mgr) {
    uint8_t half[HEADER_SECOND_HALF_BYTES];
    ArcStore64(half, mgr->m_mftOffset);
    ArcStore32(half + 8, mgr->m_mftBytes);
    ArcStore32(half + 12, mgr->m_flags);
    mgr->m_callbacks.writeAsync(mgr->m_userData, HEADER_SECOND_HALF, half, sizeof(half));
}

void ArchiveMgrMarkDirty(ArchiveMgr* mgr) {
    ASSERT(mgr->m_writable);
    ASSERT(!mgr->m_dirty);
    mgr->m_dirty = true;
    if (mgr->m_writeState == STATE_READY) {
        ASSERT(!(mgr->m_flags & FLAG_MODIFICATION_IN_PROGRESS));
        mgr->m_flags |= FLAG_MODIFICATION_IN_PROGRESS;
        ArchiveMgrWriteHeaderHalf(mgr);
    }
}

void ArchiveMgrChanged(ArchiveMgr* mgr) {
    if (!mgr->m_dirty)
        ArchiveMgrMarkDirty(mgr);
    if (mgr->m_writeState == STATE_READY && mgr->m_flush)
        ArchiveMgrCommit(mgr);
}

void ArchiveMgrCommit(ArchiveMgr* mgr) {
    ASSERT(mgr->m_dirty);
    ASSERT(mgr->m_writeState == STATE_READY);
    ASSERT(mgr->m_flags & FLAG_MODIFICATION_IN_PROGRESS);
    mgr->m_dirty = false;
    ++mgr->m_commitSerial;
    mgr->m_committedDir = mgr->m_entryArray[INDEX_DIRECTORY];
    mgr->m_committedTable = mgr->m_entryArray[INDEX_MFT];
    // What was freed so far stays allocated on disk until this commit is durable; what this commit
    // frees (the old directory and table) waits for the next one.
    mgr->m_space.StartCommit();

    // The directory and the table go together, the directory first, at the lowest offset that
    // holds both: a file cut after them keeps both, and a table is of no use without the
    // directory that names its files.
    const uint32_t dirBytes = mgr->m_dir.RecordCount() * DIRECTORY_RECORD_BYTES;
    const uint32_t tableBytes = mgr->m_entryArray.Count() * MFT_ENTRY_BYTES;
    const uint64_t dirRun = mgr->m_space.RoundUp(dirBytes);
    const uint64_t dirOffset = mgr->m_space.AllocLowest(dirRun + tableBytes);
    const uint64_t tableOffset = dirOffset + dirRun;

    mgr->m_writeBuffer.SetCount(dirBytes);
    mgr->m_dir.Encode(mgr->m_writeBuffer.Ptr());
    ArchiveMgrSetEntryExtent(mgr, INDEX_DIRECTORY, dirBytes ? dirOffset : 0, dirBytes, 0,
                             Crc32(0, mgr->m_writeBuffer.Ptr(), dirBytes));
    if (dirBytes)
        mgr->m_callbacks.writeAsync(mgr->m_userData, dirOffset, mgr->m_writeBuffer.Ptr(), dirBytes);

    if (!++mgr->m_sequence)
        mgr->m_sequence = 1;
    ArchiveMgrSetEntryExtent(mgr, INDEX_MFT, tableOffset, tableBytes, 0, 0);
    ArchiveMgrEncodeTable(mgr);
    uint8_t* table = mgr->m_writeBuffer.Ptr();
    const uint32_t crc = ArchiveMgrTableCrc(table, tableBytes);
    mgr->m_entryArray[INDEX_MFT].crc = crc;
    ArcStore32(table + INDEX_MFT * MFT_ENTRY_BYTES + 20, crc);
    mgr->m_callbacks.writeAsync(mgr->m_userData, tableOffset, table, tableBytes);

    mgr->m_committedMftOffset = mgr->m_mftOffset;
    mgr->m_committedMftBytes = mgr->m_mftBytes;
    mgr->m_mftOffset = tableOffset;
    mgr->m_mftBytes = tableBytes;
    mgr->m_commitRefused = false;
    mgr->m_writeState = STATE_COMMIT_FLUSH;
    mgr->m_callbacks.flush(mgr->m_userData);
}

void ArchiveMgrOnWriteRefused(ArchiveMgr* mgr) {
    ASSERT(mgr);
    if (mgr->m_writeState != STATE_READY)
        mgr->m_commitRefused = true;
}

namespace {

constexpr uint32_t MAX_RECOVERY_POINTS = 8;
// Closer to the start a recovery point would save little.
constexpr uint64_t MIN_RECOVERY_OFFSET = 64 << 10;

// A commit is durable: the directory and table it replaced stay on disk as a recovery point when
// they lie together, and the recovery points keep their spacing.
void KeepRecoveryPoint(ArchiveMgr* mgr) {
    const MftEntry& dir = mgr->m_committedDir;
    const MftEntry& table = mgr->m_committedTable;
    CArchiveSpace& space = mgr->m_space;
    if (!table.size || table.offset < MIN_RECOVERY_OFFSET ||
        (dir.size && space.RoundUp(dir.offset + dir.size) != table.offset))
        return;
    // Both were freed by the commit that just ended, and wait on its pending list.
    if (!space.Reclaim(table.offset, table.size))
        AssertFailed("a replaced table waits to be freed", __FILE__, __LINE__);
    if (dir.size && !space.Reclaim(dir.offset, dir.size))
        AssertFailed("a replaced directory waits to be freed", __FILE__, __LINE__);
    const uint64_t start = dir.size ? dir.offset : table.offset;
    TArray<SpaceExtent>& points = mgr->m_recoveryPoints;
    uint32_t at = 0;
    while (at < points.Count() && points[at].offset < start)
        ++at;
    points.Insert(at, {start, space.RoundUp(table.offset + table.size) - start});
    // A copy cut after the committed directory and table keeps them, the newest: only points
    // before them serve. From the farthest of those down, each kept point lies at most half as far
    // as the one kept above it.
    const MftEntry& committedDir = mgr->m_entryArray[INDEX_DIRECTORY];
    uint64_t limit = mgr->m_entryArray[INDEX_MFT].offset;
    if (committedDir.size && committedDir.offset < limit)
        limit = committedDir.offset;
    uint32_t kept = 0;
    for (uint32_t i = points.Count(); i-- > 0;) {
        const SpaceExtent point = points[i];
        if (point.offset + point.size <= limit && kept < MAX_RECOVERY_POINTS) {
            ++kept;
            limit = point.offset / 2;
            continue;
        }
        space.Free(point.offset, uint32_t(point.size));
        points.DeleteOrdered(i);
    }
}

bool SavesWaiting(const ArchiveMgr* mgr) {
    for (const ArchiveSave* save = mgr->m_saves; save; save = save->next)
        if (!save->settled)
            return true;
    return false;
}

// The saves the commit that just ended carried learn how it ended.
void SettleSaves(ArchiveMgr* mgr, bool kept) {
    for (ArchiveSave* save = mgr->m_saves; save; save = save->next) {
        if (!save->settled && save->commit == mgr->m_commitSerial) {
            save->settled = true;
            save->kept = kept;
        }
    }
}

// After a refused commit: its changes wait for the next commit (not at once, unless a save waits
// for it: a full disk would refuse it again at once), and the saves it carried hear that they
// failed.
void EndRefusedCommit(ArchiveMgr* mgr) {
    mgr->m_writeState = STATE_READY;
    SettleSaves(mgr, false);
    if (SavesWaiting(mgr))
        ArchiveMgrCommit(mgr);
}

// A commit whose table or header the disk did not take: the header on disk is to name the table
// before it, and the saves it carried are taken back, since their callers hear that they failed.
void AbandonCommit(ArchiveMgr* mgr) {
    LogMsg(LOG_ERROR, "Archive changes not committed: the disk refused a write, the commit before stays");
    mgr->m_commitRefused = false;
    mgr->m_mftOffset = mgr->m_committedMftOffset;
    mgr->m_mftBytes = mgr->m_committedMftBytes;
    mgr->m_dirty = true;
    for (const ArchiveSave* save = mgr->m_saves; save; save = save->next)
        if (!save->settled && save->commit == mgr->m_commitSerial)
            ArchiveMgrTakeBackSave(mgr, *save);
    // The directory and table entries go back to the committed ones, which stay reserved. Before
    // the header was written nothing on disk leads to the new directory and table, so their space
    // is free at once; afterwards the header may have reached the disk, so it waits like freed
    // space for a later commit to be durable.
    const bool headerWritten = mgr->m_writeState != STATE_COMMIT_FLUSH;
    for (uint32_t index : {INDEX_DIRECTORY, INDEX_MFT}) {
        MftEntry& entry = mgr->m_entryArray[index];
        const MftEntry& committed = index == INDEX_DIRECTORY ? mgr->m_committedDir : mgr->m_committedTable;
        if (entry.size && headerWritten)
            mgr->m_space.Free(entry.offset, entry.size);
        else if (entry.size)
            mgr->m_space.FreeNow(entry.offset, entry.size);
        if (committed.size && !mgr->m_space.Reclaim(committed.offset, committed.size))
            AssertFailed("the committed table's extents wait to be freed", __FILE__, __LINE__);
        entry = committed;
    }
    if (!headerWritten) {
        EndRefusedCommit(mgr);
        return;
    }
    // The header is written again to name the committed table, and flushed before the saves hear
    // of it, so that none of them is on disk afterwards.
    ArchiveMgrWriteHeaderHalf(mgr);
    mgr->m_writeState = STATE_COMMIT_UNDO;
    mgr->m_callbacks.flush(mgr->m_userData);
}

}  // namespace

void ArchiveMgrOnIoComplete(ArchiveMgr* mgr, uint32_t code) {
    ASSERT(mgr);
    if (mgr->m_writeState == STATE_COMMIT_UNDO) {
        if (code == NOTIFY_FILE_FLUSH) {
            if (mgr->m_commitRefused)
                LogMsg(LOG_ERROR, "Archive header not restored: the disk refused it too");
            mgr->m_commitRefused = false;
            EndRefusedCommit(mgr);
        }
        return;
    }
    if (mgr->m_commitRefused && ((mgr->m_writeState == STATE_COMMIT_FLUSH && code == NOTIFY_FILE_FLUSH) ||
                                 (mgr->m_writeState == STATE_COMMIT_HEADER && code == NOTIFY_FILE_NOTIFY))) {
        AbandonCommit(mgr);
        return;
    }
    if (mgr->m_writeState == STATE_COMMIT_FLUSH && code == NOTIFY_FILE_FLUSH) {
        ArchiveMgrWriteHeaderHalf(mgr);
        mgr->m_writeState = STATE_COMMIT_HEADER;
        mgr->m_callbacks.flush(mgr->m_userData);
        mgr->m_callbacks.notify(mgr->m_userData);
    } else if (mgr->m_writeState == STATE_COMMIT_HEADER && code == NOTIFY_FILE_NOTIFY) {
        mgr->m_space.EndCommit();
        KeepRecoveryPoint(mgr);
        mgr->m_writeState = STATE_READY;
        SettleSaves(mgr, true);
        if (mgr->m_dirty) {
            if (mgr->m_flush || SavesWaiting(mgr))
                ArchiveMgrCommit(mgr);
        } else {
            mgr->m_flags &= ~FLAG_MODIFICATION_IN_PROGRESS;
            ArchiveMgrWriteHeaderHalf(mgr);
        }
    }
}

void ArchiveMgrSetFlush(ArchiveMgr* mgr, uint32_t value) {
    ASSERT(mgr);
    mgr->m_flush = value;
    if (mgr->m_dirty && mgr->m_writeState == STATE_READY)
        ArchiveMgrCommit(mgr);
}

void ArchiveMgrMarkForVerify(ArchiveMgr* mgr) {
    ASSERT(mgr);
    ASSERT(mgr->m_writable);
    mgr->m_flags |= FLAG_VERIFY_FILES;
    if (mgr->m_writeState == STATE_READY)
        ArchiveMgrWriteHeaderHalf(mgr);
}
