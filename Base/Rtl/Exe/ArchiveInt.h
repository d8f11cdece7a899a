// Inside the archive manager: the on-disk field layouts, the free-space manager, the directory
// index and the manager object. Only the archive module (and its tests) include this.
#pragma once

#include "Base/Rtl/BTree.h"
#include "Base/Rtl/Exe/ArchiveMgr.h"
#include "Base/Rtl/List.h"

#include <cstdint>
#include <cstring>

// Little-endian fields of the file, read and written byte-exact whatever the host.
inline uint16_t ArcLoad16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t ArcLoad32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ArcLoad64(const uint8_t* p) {
    return uint64_t(ArcLoad32(p)) | (uint64_t(ArcLoad32(p + 4)) << 32);
}
inline void ArcStore16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void ArcStore32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void ArcStore64(uint8_t* p, uint64_t v) {
    ArcStore32(p, uint32_t(v));
    ArcStore32(p + 4, uint32_t(v >> 32));
}

// Header fields (byte offsets).
constexpr uint32_t HEADER_SIGNATURE = 0;
constexpr uint32_t HEADER_BYTES_FIELD = 4;
constexpr uint32_t HEADER_BLOCK_SIZE = 8;
constexpr uint32_t HEADER_CRC = 12;
constexpr uint32_t HEADER_MFT_OFFSET = 16;
constexpr uint32_t HEADER_MFT_BYTES = 24;
constexpr uint32_t HEADER_FLAGS = 28;
// The second half, rewritten as one write whenever the table moves or a flag changes.
constexpr uint32_t HEADER_SECOND_HALF = 16;
constexpr uint32_t HEADER_SECOND_HALF_BYTES = 16;

constexpr uint32_t FLAG_MODIFICATION_IN_PROGRESS = 1;
constexpr uint32_t FLAG_VERIFY_FILES = 2;

// The table's descriptor (entry 0): "Mft" 0x1A, sequence, 0, entry count, 8 zero bytes.
constexpr uint32_t SIGNATURE = 0x1A74664D;
constexpr uint32_t DESCRIPTOR_SEQUENCE = 4;
constexpr uint32_t DESCRIPTOR_ZERO = 8;
constexpr uint32_t DESCRIPTOR_ENTRY_COUNT = 12;

// Entry flags.
constexpr uint8_t FLAG_ENTRY_USED = 1;
constexpr uint8_t FLAG_FIRST_STREAM = 2;
constexpr uint8_t FLAGS_RESERVED_ENTRY = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;

enum ArchiveWriteState : uint32_t {
    STATE_READY = 0,
    STATE_COMMIT_FLUSH = 1,
    STATE_COMMIT_HEADER = 2,
    // A refused commit's header write is being undone: the header names the committed table again
    // once the flush after it completes.
    STATE_COMMIT_UNDO = 3,
};

constexpr uint32_t ARCHIVE_SCAN_CHUNK = 1 << 20;
// Entries the 32-bit table size can describe.
constexpr uint32_t MFT_MAX_ENTRIES = 0xFFFFFFFFu / MFT_ENTRY_BYTES;

struct MftEntry {
    uint64_t offset;
    uint32_t size;
    uint16_t extraBytes;
    uint8_t flags;
    uint8_t stream;
    uint32_t nextStream;
    uint32_t crc;
};

void MftEntryDecode(MftEntry* entry, const uint8_t* bytes);
void MftEntryEncode(uint8_t* bytes, const MftEntry& entry);
bool MftEntryIsZero(const MftEntry& entry);

// ---------------------------------------------------------------------------------------------
// Free space: block-aligned extents handed out best fit from two B-tree indices. Freed extents
// wait on the pending list until a commit starts, then on the release list until that commit is
// durable, so space the committed table still references is never reused.

// The 16-byte key of both indices. Sizes are 64-bit so that a free gap of 4 GiB or more is one
// extent.
struct SpaceExtent {
    uint64_t offset;
    uint64_t size;
};

struct SpaceNode {
    uint64_t offset;
    uint64_t size;
    TLink<SpaceNode> link;
};

constexpr uint32_t SPACE_MAX_SPARE_NODES = 16;

class CArchiveSpace {
public:
    CArchiveSpace();
    ~CArchiveSpace();
    CArchiveSpace(const CArchiveSpace&) = delete;
    CArchiveSpace& operator=(const CArchiveSpace&) = delete;

    // Forgets every extent and list; the end of used space goes back to 0.
    void Reset(uint32_t blockSize);
    uint32_t BlockSize() const { return m_blockSize; }
    uint64_t RoundUp(uint64_t bytes) const { return (bytes + m_blockSize - 1) & ~uint64_t(m_blockSize - 1); }
    uint64_t EndOfUsed() const { return m_end; }

    // bytes > 0; the offset of a block-aligned extent of bytes rounded up to whole blocks.
    uint64_t Alloc(uint32_t bytes);
    // The same from the free extent with the lowest offset that holds it (first fit), for bytes of
    // 64 bits.
    uint64_t AllocLowest(uint64_t bytes);
    // Queues the extent on the pending list; nothing becomes reusable before a commit completes.
    void Free(uint64_t offset, uint32_t bytes);
    // Frees an extent that no table, committed or being committed, has referenced: it is free at
    // once.
    void FreeNow(uint64_t offset, uint32_t bytes);
    // Takes back an extent freed since the last durable commit (pending or waiting for the commit
    // in flight), which a table references again; false when no such extent waits.
    bool Reclaim(uint64_t offset, uint32_t bytes);
    // A commit starts: what is pending waits for that commit.
    void StartCommit();
    // The commit is durable: its extents become free space.
    void EndCommit();
    // Replaces everything by the gaps between extents (sorted by offset); false when two overlap
    // or one reaches past limit.
    bool Rebuild(uint32_t blockSize, const SpaceExtent* sorted, uint32_t count, uint64_t limit);

    // Inspection for checks and tests.
    uint32_t SpareCount() const { return m_spareCount; }
    uint32_t PendingCount() const { return CountNodes(m_pending); }
    uint32_t ReleaseCount() const { return CountNodes(m_release); }
    // The free extents by offset; false when the two indices disagree or extents touch.
    bool GetFree(TArray<SpaceExtent>* extents) const;

private:
    void InsertFree(uint64_t offset, uint64_t size);
    void RemoveFree(const SpaceExtent& extent);
    void Release(SpaceNode* node);
    void ReleaseExtent(uint64_t offset, uint64_t size);
    void Recycle(SpaceNode* node);
    void FreeList(TList<SpaceNode>* list);
    static uint32_t CountNodes(const TList<SpaceNode>& list);

    mutable CBTree m_bySize;
    mutable CBTree m_byOffset;
    TList<SpaceNode> m_pending;
    TList<SpaceNode> m_release;
    TList<SpaceNode> m_spare;
    uint32_t m_spareCount = 0;
    uint32_t m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
    uint64_t m_end = 0;
};

// ---------------------------------------------------------------------------------------------
// Directory: file ids naming first-stream entries. Several ids may name one data; the data goes
// with its last name.

struct DirectoryRecord {
    uint32_t fileId;
    uint32_t mftIndex;
};

struct ArchiveName {
    ArchiveName* prev;  // names of the same data
    ArchiveName* next;
    ArchiveName* bucketNext;
    uint32_t fileId;
    uint32_t slot;  // directory record
    uint32_t mftIndex;
};

struct ArchiveData {
    ArchiveName* head;
    uint32_t refCount;
};

constexpr uint32_t DIR_MIN_BUCKETS = 16;
constexpr uint32_t DIR_NODE_BLOCK = 512;

class CArchiveDir {
public:
    CArchiveDir() = default;
    ~CArchiveDir() { Reset(); }
    CArchiveDir(const CArchiveDir&) = delete;
    CArchiveDir& operator=(const CArchiveDir&) = delete;

    void Reset();
    // Takes count records as stored. Free slots and records naming index 0 or a negative one are
    // left empty; records naming a reserved index or one at or beyond entryCount are dropped
    // with a log line before they size anything. False when an id is met twice.
    bool Load(const uint8_t* bytes, uint32_t count, uint32_t entryCount);

    ArchiveName* Find(uint32_t fileId) const;
    // The first-stream index fileId names, or 0.
    uint32_t IndexOf(uint32_t fileId) const {
        const ArchiveName* name = Find(fileId);
        return name ? name->mftIndex : 0;
    }
    // fileId must not be present yet.
    void Add(uint32_t fileId, uint32_t mftIndex);
    // Removes fileId; *lastNameIndex is its data's index when that was its last name, else 0.
    bool Remove(uint32_t fileId, uint32_t* lastNameIndex);

    // Indices that may have names: 0 .. DataCount()-1.
    uint32_t DataCount() const { return m_mftArray.Count(); }
    const ArchiveData& Data(uint32_t mftIndex) const { return m_mftArray[mftIndex]; }
    bool HasNames(uint32_t mftIndex) const {
        return mftIndex < m_mftArray.Count() && m_mftArray[mftIndex].refCount;
    }

    uint32_t RecordCount() const { return m_records.Count(); }
    const DirectoryRecord& Record(uint32_t slot) const { return m_records[slot]; }
    void Encode(uint8_t* bytes) const;

    uint32_t BucketCount() const { return m_buckets.Count(); }
    uint32_t NodeCapacity() const { return m_nodeCount; }

private:
    void Grow();
    void LinkName(uint32_t fileId, uint32_t slot, uint32_t mftIndex);

    TArray<DirectoryRecord> m_records;
    TArray<uint32_t> m_freeSlots;
    TArray<ArchiveName*> m_buckets;
    TArray<ArchiveData> m_mftArray;
    ArchiveName* m_hashUnusedList = nullptr;
    TArray<ArchiveName*> m_nodeBlocks;
    uint32_t m_nodeCount = 0;
};

// ---------------------------------------------------------------------------------------------

struct ArchiveMgr {
    ArchiveCallbacks m_callbacks{};
    ArchiveProgressFn m_progress = nullptr;
    void* m_userData = nullptr;
    bool m_writable = false;

    // The header's second half; the first half never changes after creation.
    uint64_t m_mftOffset = 0;
    uint32_t m_mftBytes = 0;
    uint32_t m_flags = 0;

    uint32_t m_sequence = 0;
    TArray<MftEntry> m_entryArray;  // entry 0 is the descriptor, kept apart in m_sequence
    TArray<uint32_t> m_freeEntries;

    bool m_dirty = false;
    uint32_t m_damage = 0;  // ARCHIVE_DAMAGE_* found by the open
    uint32_t m_writeState = STATE_READY;
    uint32_t m_flush = 1;
    // The disk refused a write of the commit in flight: the header keeps the table before it.
    bool m_commitRefused = false;
    uint64_t m_committedMftOffset = 0;
    uint32_t m_committedMftBytes = 0;
    // The directory and table entries of the committed table, while a commit is in flight.
    MftEntry m_committedDir{};
    MftEntry m_committedTable{};
    uint32_t m_commitSerial = 0;  // of the last commit started
    // Directories and tables of earlier commits kept on disk as recovery points, by offset: a copy
    // of the file cut before the committed table still finds one of them. Each lies at most half
    // as far into the file as the next, so a few cover the whole file. No table references them;
    // they are freed at the close.
    TArray<SpaceExtent> m_recoveryPoints;
    ArchiveSave* m_saves = nullptr;  // saves waiting for their commit, or settled and not yet ended

    CArchiveSpace m_space;
    CArchiveDir m_dir;
    TArray<uint8_t> m_writeBuffer;  // the table or directory being written (the callback copies it)
};

// Open and commit.
void ArchiveMgrWriteHeaderHalf(ArchiveMgr* mgr);
void ArchiveMgrMarkDirty(ArchiveMgr* mgr);
void ArchiveMgrCommit(ArchiveMgr* mgr);
// After a change: mark dirty when not yet, then commit when the state and flush setting allow.
void ArchiveMgrChanged(ArchiveMgr* mgr);
uint32_t ArchiveMgrTableCrc(const uint8_t* table, uint32_t bytes);
// Serialises the table (descriptor included) into m_writeBuffer.
void ArchiveMgrEncodeTable(ArchiveMgr* mgr);

// The file table and names.
// A new entry: a first stream (first 0) or a further stream of the file whose first entry is first.
uint32_t ArchiveMgrAllocEntry(ArchiveMgr* mgr, uint32_t first, uint8_t stream);
// Points an entry at an extent (offset 0 without data), freeing the one it had.
void ArchiveMgrSetEntryExtent(ArchiveMgr* mgr, uint32_t index, uint64_t offset, uint32_t storedBytes,
                              uint32_t extraBytes, uint32_t crc);
// Replaces an entry's data; returns the new extent's offset (0 without data).
uint64_t ArchiveMgrSetEntryData(ArchiveMgr* mgr, uint32_t index, uint32_t storedBytes, uint32_t extraBytes,
                                uint32_t crc);
void ArchiveMgrFreeChain(ArchiveMgr* mgr, uint32_t first);
// A save whose commit the disk refused: the stream goes back to what it was, unless it was
// written again since.
void ArchiveMgrTakeBackSave(ArchiveMgr* mgr, const ArchiveSave& save);
// Removes every name of the data at first and frees its chain.
void ArchiveMgrDeleteData(ArchiveMgr* mgr, uint32_t first);
// Removes the file that entry index belongs to (or the entry alone when no file leads to it).
void ArchiveMgrDeleteDamaged(ArchiveMgr* mgr, uint32_t index);
