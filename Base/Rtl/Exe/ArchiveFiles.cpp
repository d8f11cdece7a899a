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

namespace {

// Points an entry at an extent (0 without data), freeing the one it had.
void SetEntryExtent(ArchiveMgr* mgr, uint32_t index, uint64_t offset, uint32_t storedBytes,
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

}  // namespace

uint64_t ArchiveMgrSetEntryData(ArchiveMgr* mgr, uint32_t index, uint32_t storedBytes, uint32_t extraBytes,
                                uint32_t crc) {
    SetEntryExtent(mgr, index, storedBytes ? mgr->m_space.Alloc(storedBytes) : 0, storedBytes, extraBytes,
                   crc);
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
    return ArchiveMgrWriteStaged(mgr, fileId, stream, offset, storedBytes, extraBytes,
                                 Crc32(0, data, storedBytes));
}

uint64_t ArchiveMgrStageData(ArchiveMgr* mgr, uint32_t storedBytes) {
    ASSERT(mgr);
    ASSERT(mgr->m_writable);
    return storedBytes ? mgr->m_space.Alloc(storedBytes) : 0;
}

void ArchiveMgrDropStaged(ArchiveMgr* mgr, uint64_t offset, uint32_t storedBytes) {
    ASSERT(mgr);
    // No table references the extent, but a commit may be on its way: the space waits like any
    // freed space, which costs nothing and needs no second rule.
    if (storedBytes)
        mgr->m_space.Free(offset, storedBytes);
}

uint32_t ArchiveMgrWriteStaged(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint64_t offset,
                               uint32_t storedBytes, uint32_t extraBytes, uint32_t crc) {
    ASSERT(mgr);
    ASSERT(mgr->m_writable);
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(extraBytes <= storedBytes);
    if (!mgr->m_dirty)
        ArchiveMgrMarkDirty(mgr);

    uint32_t first = mgr->m_dir.IndexOf(fileId);
    if (!first) {
        first = ArchiveMgrAllocEntry(mgr, 0, stream);
        mgr->m_dir.Add(fileId, first);
    }
    uint32_t index = FindInChain(mgr, first, stream);
    if (!index)
        index = ArchiveMgrAllocEntry(mgr, first, stream);
    SetEntryExtent(mgr, index, offset, storedBytes, extraBytes, crc);
    ArchiveMgrChanged(mgr);
    return index;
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
