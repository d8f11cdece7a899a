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
    // What was freed so far stays allocated on disk until this commit is durable; what this commit
    // frees (the old directory and table) waits for the next one.
    mgr->m_space.StartCommit();

    const uint32_t dirBytes = mgr->m_dir.RecordCount() * DIRECTORY_RECORD_BYTES;
    mgr->m_writeBuffer.SetCount(dirBytes);
    mgr->m_dir.Encode(mgr->m_writeBuffer.Ptr());
    const uint64_t dirOffset = ArchiveMgrSetEntryData(mgr, INDEX_DIRECTORY, dirBytes, 0,
                                                      Crc32(0, mgr->m_writeBuffer.Ptr(), dirBytes));
    if (dirBytes)
        mgr->m_callbacks.writeAsync(mgr->m_userData, dirOffset, mgr->m_writeBuffer.Ptr(), dirBytes);

    if (!++mgr->m_sequence)
        mgr->m_sequence = 1;
    const uint32_t tableBytes = mgr->m_entryArray.Count() * MFT_ENTRY_BYTES;
    const uint64_t tableOffset = ArchiveMgrSetEntryData(mgr, INDEX_MFT, tableBytes, 0, 0);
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

// A commit whose table or header the disk did not take: the header on disk names the table
// before it, whose space stays reserved, and the changes wait for the next commit (not at once:
// a full disk would refuse it again at once).
void AbandonCommit(ArchiveMgr* mgr) {
    LogMsg(LOG_ERROR, "Archive changes not committed: the disk refused a write, the commit before stays");
    mgr->m_commitRefused = false;
    mgr->m_mftOffset = mgr->m_committedMftOffset;
    mgr->m_mftBytes = mgr->m_committedMftBytes;
    mgr->m_writeState = STATE_READY;
    mgr->m_dirty = true;
}

}  // namespace

void ArchiveMgrOnIoComplete(ArchiveMgr* mgr, uint32_t code) {
    ASSERT(mgr);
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
        mgr->m_writeState = STATE_READY;
        if (mgr->m_dirty) {
            if (mgr->m_flush)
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
