// The directory of file ids: the stored record array with its free slots, and a hash of name
// nodes over it, linked per data so that links and the data's id range are cheap.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Base/Rtl/Log.h"

// Name nodes are freed by the block, never singly, so the buckets, the per-data lists and the
// unused list that point into the blocks are all dropped together.
void CArchiveDir::Reset() {
    m_records.Destroy();
    m_freeSlots.Destroy();
    m_buckets.Destroy();
    m_mftArray.Destroy();
    for (ArchiveName* block : m_nodeBlocks)
        FREE(block);
    m_nodeBlocks.Destroy();
    m_hashUnusedList = nullptr;
    m_nodeCount = 0;
}

// Refills the unused node list and enlarges the bucket array when the record count calls for it.
// The bucket count only doubles, because look-ups mask the id with count - 1; it does not shrink
// before a Reset.
void CArchiveDir::Grow() {
    const uint32_t records = m_records.Count();
    uint32_t buckets = DIR_MIN_BUCKETS;
    while (uint64_t(buckets) * 2 <= uint64_t(records) + 512)
        buckets *= 2;

    // When the unused list is empty, every node belongs to a record, so m_nodeCount is at most the
    // record count. Asking for 256 more than that, rounded up to whole blocks, therefore always
    // adds nodes.
    const uint64_t wanted = uint64_t(buckets > records ? buckets : records) + 256;
    const uint64_t capacity = (wanted + DIR_NODE_BLOCK - 1) / DIR_NODE_BLOCK * DIR_NODE_BLOCK;
    if (capacity > m_nodeCount) {
        const uint32_t missing = uint32_t(capacity - m_nodeCount);
        auto* block = static_cast<ArchiveName*>(ALLOC(size_t(missing) * sizeof(ArchiveName)));
        m_nodeBlocks.Add(block);
        for (uint32_t i = 0; i < missing; ++i) {
            block[i].bucketNext = m_hashUnusedList;
            m_hashUnusedList = &block[i];
        }
        m_nodeCount += missing;
    }

    if (buckets <= m_buckets.Count())
        return;
    // Rehash every node into the larger bucket array.
    ArchiveName* all = nullptr;
    // All nodes are strung onto one temporary list first, since their bucket depends on the new
    // mask. The nodes themselves do not move, so the prev, next and head pointers of the per-data
    // lists stay valid.
    for (ArchiveName*& head : m_buckets) {
        while (ArchiveName* node = head) {
            head = node->bucketNext;
            node->bucketNext = all;
            all = node;
        }
    }
    m_buckets.SetCount(buckets);
    for (ArchiveName*& head : m_buckets)
        head = nullptr;
    while (ArchiveName* node = all) {
        all = node->bucketNext;
        ArchiveName*& head = m_buckets[node->fileId & (buckets - 1)];
        node->bucketNext = head;
        head = node;
    }
}

ArchiveName* CArchiveDir::Find(uint32_t fileId) const {
    ASSERT(fileId != FILE_ID_UNUSED);
    // Before the first Grow there are no buckets, and count - 1 would wrap round to a mask that
    // indexes nothing.
    if (!m_buckets.Count())
        return nullptr;
    for (ArchiveName* node = m_buckets[fileId & (m_buckets.Count() - 1)]; node; node = node->bucketNext) {
        if (node->fileId == fileId)
            return node;
    }
    return nullptr;
}

// Enters a name in its bucket and in the list of its data, both at the front. It does not look for
// duplicates: Add and Load do so before calling.
void CArchiveDir::LinkName(uint32_t fileId, uint32_t slot, uint32_t mftIndex) {
    if (!m_hashUnusedList)
        Grow();
    ArchiveName* node = m_hashUnusedList;
    m_hashUnusedList = node->bucketNext;

    node->fileId = fileId;
    node->slot = slot;
    node->mftIndex = mftIndex;
    ArchiveName*& head = m_buckets[fileId & (m_buckets.Count() - 1)];
    node->bucketNext = head;
    head = node;

    if (mftIndex >= m_mftArray.Count()) {
        const uint32_t old = m_mftArray.Count();
        m_mftArray.SetCount(mftIndex + 1);
        // New entries must start with no names, as the count and list head are read just below.
        MemZero(&m_mftArray[old], size_t(mftIndex + 1 - old) * sizeof(ArchiveData));
    }
    ArchiveData& data = m_mftArray[mftIndex];
    ++data.refCount;
    node->prev = nullptr;
    node->next = data.head;
    if (data.head)
        data.head->prev = node;
    data.head = node;
}

void CArchiveDir::Add(uint32_t fileId, uint32_t mftIndex) {
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(!Find(fileId));
    ASSERT(mftIndex >= INDEX_FIRST_FILE);
    if (!m_hashUnusedList)
        Grow();
    const uint32_t slot = m_freeSlots.Count() ? m_freeSlots.Pop() : m_records.Add({0, 0});
    m_records[slot] = {fileId, mftIndex};
    LinkName(fileId, slot, mftIndex);
}

// Sets lastNameIndex to the data's index only when its last name goes, and to 0 otherwise; the
// caller then has to free the entry chain, which is not touched here.
bool CArchiveDir::Remove(uint32_t fileId, uint32_t* lastNameIndex) {
    ASSERT(fileId != FILE_ID_UNUSED);
    *lastNameIndex = 0;
    if (!m_buckets.Count())
        return false;
    ArchiveName** link = &m_buckets[fileId & (m_buckets.Count() - 1)];
    while (*link && (*link)->fileId != fileId)
        link = &(*link)->bucketNext;
    ArchiveName* node = *link;
    if (!node)
        return false;
    *link = node->bucketNext;

    // Only a slot in use is cut off the end, so m_freeSlots never holds an index past the array.
    // Any other slot keeps its place as a zero record, and the slots after it do not shift.
    if (node->slot == m_records.Count() - 1) {
        m_records.SetCountFewer(node->slot);
    } else {
        m_records[node->slot] = {0, 0};
        m_freeSlots.Add(node->slot);
    }

    ArchiveData& data = m_mftArray[node->mftIndex];
    if (node->prev)
        node->prev->next = node->next;
    else
        data.head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    ASSERT(data.refCount);
    if (!--data.refCount)
        *lastNameIndex = node->mftIndex;

    node->bucketNext = m_hashUnusedList;
    m_hashUnusedList = node;
    return true;
}

// Works in two passes: the first decodes the records and blanks unusable ones in place, the second
// links the names. A duplicate id returns false with the earlier names already linked, so the
// directory is then incomplete.
bool CArchiveDir::Load(const uint8_t* bytes, uint32_t count, uint32_t entryCount) {
    Reset();
    m_records.SetCount(count);
    for (uint32_t slot = 0; slot < count; ++slot) {
        DirectoryRecord& record = m_records[slot];
        record.fileId = ArcLoad32(bytes + size_t(slot) * DIRECTORY_RECORD_BYTES);
        record.mftIndex = ArcLoad32(bytes + size_t(slot) * DIRECTORY_RECORD_BYTES + 4);
        // The signed test also blanks indices with the top bit set, without the log message that
        // other out-of-range indices get.
        if (record.fileId == FILE_ID_UNUSED || int32_t(record.mftIndex) <= 0) {
            record = {0, 0};
        } else if (record.mftIndex < INDEX_FIRST_FILE || record.mftIndex >= entryCount) {
            // Dropped here, before a name could size the per-index array by it.
            LogMsgW(LOG_ERROR, u"Entry %u exists in directory but not mft", record.mftIndex);
            record = {0, 0};
        }
        if (record.fileId == FILE_ID_UNUSED)
            m_freeSlots.Add(slot);
    }
    // With the records already counted, this one call provides buckets and nodes for all of them;
    // even an empty directory gets its buckets here.
    Grow();
    for (uint32_t slot = 0; slot < count; ++slot) {
        const DirectoryRecord record = m_records[slot];
        if (record.fileId == FILE_ID_UNUSED)
            continue;
        if (Find(record.fileId))
            return false;
        LinkName(record.fileId, slot, record.mftIndex);
    }
    return true;
}

// The buffer needs room for every slot, free ones included: those are written as zero records,
// which Load turns back into free slots.
void CArchiveDir::Encode(uint8_t* bytes) const {
    for (uint32_t slot = 0; slot < m_records.Count(); ++slot) {
        ArcStore32(bytes + size_t(slot) * DIRECTORY_RECORD_BYTES, m_records[slot].fileId);
        ArcStore32(bytes + size_t(slot) * DIRECTORY_RECORD_BYTES + 4, m_records[slot].mftIndex);
    }
}
