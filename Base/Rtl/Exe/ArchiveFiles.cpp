// The file table and the calls between open and close: entries and their chains, and finding,
// writing, linking, deleting and listing files.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ArchiveInt.h"

namespace {

bool IsFirstEntry(const ArchiveMgr* mgr, uint32_t index) {
    if (index < INDEX_FIRST_FILE || index >= mgr->m_entryArray.Count())
        return false;
    const uint8_t flags = mgr->m_entryArray[index].flags;
    return (flags & FLAG_ENTRY_USED) && (flags & FLAG_FIRST_STREAM);
}

// The chain entry of first (a first-stream index) holding stream, or 0.
uint32_t FindInChain(const ArchiveMgr* mgr, uint32_t first, uint8_t stream) {
    for (uint32_t index = first; index; index = mgr->m_entryArray[index].nextStream) {
        const MftEntry& entry = mgr->m_entryArray[index];
        ASSERT(entry.flags & FLAG_ENTRY_USED);
        if (entry.stream == stream)
            return index;
    }
    return 0;
}

void ReleaseEntry(ArchiveMgr* mgr, uint32_t index) {
    mgr->m_entryArray[index] = {};
    if (index == mgr->m_entryArray.Count() - 1)
        mgr->m_entryArray.SetCountFewer(index);
    else
        mgr->m_freeEntries.Add(index);
}

}  // namespace

uint32_t ArchiveMgrAllocEntry(ArchiveMgr* mgr, uint32_t first, uint8_t stream) {
    if (first) {
        ASSERT(IsFirstEntry(mgr, first));
        ASSERT(!FindInChain(mgr, first, stream));
    }
    uint32_t index;
    if (mgr->m_freeEntries.Count()) {
        index = mgr->m_freeEntries.Pop();
    } else {
        ASSERT(mgr->m_entryArray.Count() < MFT_MAX_ENTRIES);
        index = mgr->m_entryArray.Add({});
    }
    MftEntry& entry = mgr->m_entryArray[index];
    ASSERT(MftEntryIsZero(entry));
    entry.stream = stream;
    if (!first) {
        entry.flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    } else {
        entry.flags = FLAG_ENTRY_USED;
        entry.nextStream = mgr->m_entryArray[first].nextStream;
        mgr->m_entryArray[first].nextStream = index;
    }
    return index;
}

// Points an entry at an extent (0 without data), freeing the one it had.
void ArchiveMgrSetEntryExtent(ArchiveMgr* mgr, uint32_t index, uint64_t offset, uint32_t storedBytes,
                              uint32_t extraBytes, uint32_t crc) {
    ASSERT(extraBytes <= storedBytes);
    ASSERT(extraBytes <= 0xFFFF);
    MftEntry& entry = mgr->m_entryArray[index];
    if (entry.size)
        mgr->m_space.Free(entry.offset, entry.size);
    entry.offset = offset;
    entry.size = storedBytes;
    entry.extraBytes = uint16_t(extraBytes);
    entry.crc = crc;
    if (index == INDEX_HEADER)
        ASSERT(!crc && !entry.offset);
}

uint64_t ArchiveMgrSetEntryData(ArchiveMgr* mgr, uint32_t index, uint32_t storedBytes, uint32_t extraBytes,
                                uint32_t crc) {
    ArchiveMgrSetEntryExtent(mgr, index, storedBytes ? mgr->m_space.Alloc(storedBytes) : 0, storedBytes,
                             extraBytes, crc);
    return mgr->m_entryArray[index].offset;
}

void ArchiveMgrFreeChain(ArchiveMgr* mgr, uint32_t first) {
    for (uint32_t index = first; index;) {
        MftEntry& entry = mgr->m_entryArray[index];
        ASSERT(entry.flags & FLAG_ENTRY_USED);
        const uint32_t next = entry.nextStream;
        if (entry.size)
            mgr->m_space.Free(entry.offset, entry.size);
        ReleaseEntry(mgr, index);
        index = next;
    }
}

void ArchiveMgrDeleteData(ArchiveMgr* mgr, uint32_t first) {
    while (mgr->m_dir.HasNames(first)) {
        uint32_t last = 0;
        mgr->m_dir.Remove(mgr->m_dir.Data(first).head->fileId, &last);
    }
    ArchiveMgrFreeChain(mgr, first);
}

void ArchiveMgrDeleteDamaged(ArchiveMgr* mgr, uint32_t index) {
    // Walk back to the chain's head. The table passed its load checks, so no entry has two
    // predecessors and no chain is a cycle; the bound only guards the loop.
    const uint32_t count = mgr->m_entryArray.Count();
    uint32_t head = index;
    for (uint32_t steps = 0; steps < count && !(mgr->m_entryArray[head].flags & FLAG_FIRST_STREAM); ++steps) {
        uint32_t previous = 0;
        for (uint32_t i = INDEX_FIRST_FILE; i < count && !previous; ++i) {
            const MftEntry& entry = mgr->m_entryArray[i];
            if ((entry.flags & FLAG_ENTRY_USED) && entry.nextStream == head)
                previous = i;
        }
        if (!previous)
            break;  // no file leads here: the stray chain goes alone
        head = previous;
    }
    if (mgr->m_entryArray[head].flags & FLAG_FIRST_STREAM)
        ArchiveMgrDeleteData(mgr, head);
    else
        ArchiveMgrFreeChain(mgr, head);
}

bool ArchiveMgrFindStream(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint32_t* mftIndex) {
    ASSERT(mgr);
    ASSERT(fileId != FILE_ID_UNUSED);
    const uint32_t first = mgr->m_dir.IndexOf(fileId);
    *mftIndex = first ? FindInChain(mgr, first, stream) : 0;
    return *mftIndex != 0;
}

bool ArchiveMgrGetStreamInfo(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint32_t* mftIndex,
                             uint32_t* storedBytes, uint32_t* extraBytes) {
    *storedBytes = 0;
    *extraBytes = 0;
    if (!ArchiveMgrFindStream(mgr, fileId, stream, mftIndex))
        return false;
    const MftEntry& entry = mgr->m_entryArray[*mftIndex];
    *storedBytes = entry.size;
    *extraBytes = entry.extraBytes;
    return true;
}

void ArchiveMgrReadStream(ArchiveMgr* mgr, uint32_t mftIndex, void* buffer, uint32_t* crc) {
    ASSERT(mgr);
    ASSERT(mftIndex >= INDEX_FIRST_FILE && mftIndex < mgr->m_entryArray.Count());
    const MftEntry& entry = mgr->m_entryArray[mftIndex];
    ASSERT(entry.flags & FLAG_ENTRY_USED);
    *crc = entry.crc;
    const uint64_t offset = entry.size ? entry.offset : ~uint64_t(0);
    mgr->m_callbacks.readBuffer(mgr->m_userData, offset, buffer, entry.size);
}

namespace {

// Points fileId's stream at an extent, making the file and the stream when they are new. save
// (may be null) receives what the stream was before.
uint32_t PointStream(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint64_t offset, uint32_t storedBytes,
                     uint32_t extraBytes, uint32_t crc, ArchiveSave* save) {
    ASSERT(mgr->m_writable);
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(extraBytes <= storedBytes);
    if (!mgr->m_dirty)
        ArchiveMgrMarkDirty(mgr);

    uint32_t first = mgr->m_dir.IndexOf(fileId);
    const bool newFile = !first;
    if (newFile) {
        first = ArchiveMgrAllocEntry(mgr, 0, stream);
        mgr->m_dir.Add(fileId, first);
    }
    // A new file's first entry is the stream.
    uint32_t index = FindInChain(mgr, first, stream);
    const bool hadStream = !newFile && index;
    if (!index)
        index = ArchiveMgrAllocEntry(mgr, first, stream);
    if (save) {
        const MftEntry& before = mgr->m_entryArray[index];
        save->mftIndex = index;
        save->newFile = newFile;
        save->hadStream = hadStream;
        save->oldOffset = before.offset;
        save->oldBytes = before.size;
        save->oldExtraBytes = before.extraBytes;
        save->oldCrc = before.crc;
    }
    ArchiveMgrSetEntryExtent(mgr, index, offset, storedBytes, extraBytes, crc);
    return index;
}

// The chain entry before index in the chain that starts at first.
uint32_t ChainPredecessor(const ArchiveMgr* mgr, uint32_t first, uint32_t index) {
    uint32_t previous = first;
    while (mgr->m_entryArray[previous].nextStream != index)
        previous = mgr->m_entryArray[previous].nextStream;
    return previous;
}

}  // namespace

uint32_t ArchiveMgrWriteStream(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, const void* data,
                               uint32_t storedBytes, uint32_t extraBytes) {
    ASSERT(mgr);
    ASSERT(data || !storedBytes);
    // The header says a change is under way before its data reaches the disk.
    if (!mgr->m_dirty)
        ArchiveMgrMarkDirty(mgr);
    const uint64_t offset = ArchiveMgrStageData(mgr, storedBytes);
    if (storedBytes)
        mgr->m_callbacks.writeAsync(mgr->m_userData, offset, data, storedBytes);
    const uint32_t index = PointStream(mgr, fileId, stream, offset, storedBytes, extraBytes,
                                       Crc32(0, data, storedBytes), nullptr);
    ArchiveMgrChanged(mgr);
    return index;
}

uint64_t ArchiveMgrStageData(ArchiveMgr* mgr, uint32_t storedBytes) {
    ASSERT(mgr);
    ASSERT(mgr->m_writable);
    return storedBytes ? mgr->m_space.Alloc(storedBytes) : 0;
}

void ArchiveMgrDropStaged(ArchiveMgr* mgr, uint64_t offset, uint32_t storedBytes) {
    ASSERT(mgr);
    // No table, committed or on its way, has referenced the extent: it is free at once, and when
    // it ends the archive, the file is cut before it at the close.
    if (storedBytes)
        mgr->m_space.FreeNow(offset, storedBytes);
}

void ArchiveMgrSaveStaged(ArchiveMgr* mgr, ArchiveSave* save) {
    ASSERT(mgr);
    ASSERT(save && !save->settled && !save->next);
    PointStream(mgr, save->fileId, save->stream, save->offset, save->storedBytes, save->extraBytes, save->crc,
                save);
    if (!mgr->m_flush) {
        ArchiveMgrChanged(mgr);
        save->settled = true;
        save->kept = true;
        return;
    }
    save->next = mgr->m_saves;
    mgr->m_saves = save;
    // A commit in flight went out without this change; the one after it carries it, and starts
    // as soon as that one ends, whatever the flush setting.
    if (mgr->m_writeState == STATE_READY) {
        ArchiveMgrCommit(mgr);
        save->commit = mgr->m_commitSerial;
    } else {
        save->commit = mgr->m_commitSerial + 1;
    }
}

bool ArchiveMgrSaveEnd(ArchiveMgr* mgr, ArchiveSave* save) {
    ASSERT(mgr);
    ASSERT(save->settled);
    for (ArchiveSave** link = &mgr->m_saves; *link; link = &(*link)->next) {
        if (*link == save) {
            *link = save->next;
            break;
        }
    }
    save->next = nullptr;
    return save->kept;
}

bool ArchiveMgrStreamIs(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint64_t offset,
                        uint32_t storedBytes, uint32_t crc) {
    ASSERT(mgr);
    uint32_t index = 0;
    if (!ArchiveMgrFindStream(mgr, fileId, stream, &index))
        return false;
    const MftEntry& entry = mgr->m_entryArray[index];
    return entry.offset == offset && entry.size == storedBytes && entry.crc == crc;
}

void ArchiveMgrTakeBackSave(ArchiveMgr* mgr, const ArchiveSave& save) {
    // Written again since (or deleted): that change stands.
    uint32_t index = 0;
    if (!ArchiveMgrStreamIs(mgr, save.fileId, save.stream, save.offset, save.storedBytes, save.crc) ||
        !ArchiveMgrFindStream(mgr, save.fileId, save.stream, &index) || index != save.mftIndex)
        return;
    const uint32_t first = mgr->m_dir.IndexOf(save.fileId);
    MftEntry& entry = mgr->m_entryArray[index];
    if (save.hadStream) {
        // The old data is still on disk: the committed table names it, so it was never reused.
        if (entry.size)
            mgr->m_space.Free(entry.offset, entry.size);
        if (save.oldBytes && !mgr->m_space.Reclaim(save.oldOffset, save.oldBytes))
            AssertFailed("the old extent of a saved stream waits to be freed", __FILE__, __LINE__);
        entry.offset = save.oldOffset;
        entry.size = save.oldBytes;
        entry.extraBytes = uint16_t(save.oldExtraBytes);
        entry.crc = save.oldCrc;
    } else if (index != first) {
        const uint32_t previous = ChainPredecessor(mgr, first, index);
        mgr->m_entryArray[previous].nextStream = entry.nextStream;
        entry.nextStream = 0;
        ArchiveMgrFreeChain(mgr, index);
    } else if (!entry.nextStream && mgr->m_dir.Data(first).refCount == 1) {
        ArchiveMgrDeleteData(mgr, first);
    }
    // Otherwise the file the save made has gained other streams or names since, which stay.
}

bool ArchiveMgrLinkFile(ArchiveMgr* mgr, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(mgr);
    ASSERT(mgr->m_writable);
    ASSERT(linkFileId != FILE_ID_UNUSED);
    const uint32_t first = mgr->m_dir.IndexOf(existingFileId);
    if (!first)
        return false;
    if (linkFileId == existingFileId)
        return true;
    uint32_t last = 0;
    if (mgr->m_dir.Remove(linkFileId, &last) && last)
        ArchiveMgrFreeChain(mgr, last);
    mgr->m_dir.Add(linkFileId, first);
    ArchiveMgrChanged(mgr);
    return true;
}

bool ArchiveMgrDeleteFile(ArchiveMgr* mgr, uint32_t fileId) {
    ASSERT(mgr);
    ASSERT(mgr->m_writable);
    uint32_t last = 0;
    if (!mgr->m_dir.Remove(fileId, &last))
        return false;
    if (last)
        ArchiveMgrFreeChain(mgr, last);
    ArchiveMgrChanged(mgr);
    return true;
}

bool ArchiveMgrGetIdRange(ArchiveMgr* mgr, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    ASSERT(mgr);
    *lowest = *highest = 0;
    const ArchiveName* name = mgr->m_dir.Find(fileId);
    if (!name)
        return false;
    *lowest = *highest = fileId;
    for (const ArchiveName* other = mgr->m_dir.Data(name->mftIndex).head; other; other = other->next) {
        if (other->fileId < *lowest)
            *lowest = other->fileId;
        if (other->fileId > *highest)
            *highest = other->fileId;
    }
    return true;
}

void ArchiveMgrEnumFiles(ArchiveMgr* mgr, TArray<ArchiveFileRecord>* records) {
    ASSERT(mgr);
    ASSERT(records);
    records->ReserveAdd(65536);
    // Each data once, by its index: every one of its names leads to the same chain.
    for (uint32_t first = INDEX_FIRST_FILE; first < mgr->m_dir.DataCount(); ++first) {
        const ArchiveName* head = mgr->m_dir.Data(first).head;
        if (!head)
            continue;
        uint32_t lowest = head->fileId;
        uint32_t highest = head->fileId;
        for (const ArchiveName* name = head->next; name; name = name->next) {
            lowest = name->fileId < lowest ? name->fileId : lowest;
            highest = name->fileId > highest ? name->fileId : highest;
        }
        for (uint32_t index = first; index; index = mgr->m_entryArray[index].nextStream) {
            const MftEntry& entry = mgr->m_entryArray[index];
            ArchiveFileRecord record = {};
            record.offset = entry.offset;
            record.bytes = entry.size + entry.extraBytes;
            record.stream = entry.stream;
            record.lowestFileId = lowest;
            record.highestFileId = highest;
            records->Add(record);
        }
    }
}
