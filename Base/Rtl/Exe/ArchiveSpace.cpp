// The archive's free space: extents handed out best fit, taken back only once the commit that
// stops referencing them is durable, and merged so that the file can end at its last used block.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/ArchiveInt.h"

namespace {

int Compare64(uint64_t a, uint64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Orders by size first, with the offset breaking ties, so extents of equal size stay distinct keys
// and the lowest of them comes first.
int CompareSizeOffset(const void* a, const void* b, void*) {
    const auto* x = static_cast<const SpaceExtent*>(a);
    const auto* y = static_cast<const SpaceExtent*>(b);
    const int bySize = Compare64(x->size, y->size);
    return bySize ? bySize : Compare64(x->offset, y->offset);
}

int CompareOffsetSize(const void* a, const void* b, void*) {
    const auto* x = static_cast<const SpaceExtent*>(a);
    const auto* y = static_cast<const SpaceExtent*>(b);
    const int byOffset = Compare64(x->offset, y->offset);
    return byOffset ? byOffset : Compare64(x->size, y->size);
}

int CompareOffsetOnly(const void* a, const void* b, void*) {
    return Compare64(static_cast<const SpaceExtent*>(a)->offset, static_cast<const SpaceExtent*>(b)->offset);
}

// The key's offset against an extent's end: free extents never overlap, so their ends are in the
// same order as their offsets.
int CompareEnd(const void* a, const void* b, void*) {
    const auto* y = static_cast<const SpaceExtent*>(b);
    return Compare64(static_cast<const SpaceExtent*>(a)->offset, y->offset + y->size);
}

}  // namespace

// Both trees hold the same set of free extents, one sorted for best fit and one for finding
// neighbours. The three lists thread through the same link field, so a node can be on only one of
// them at a time.
CArchiveSpace::CArchiveSpace()
    : m_bySize(CompareSizeOffset, sizeof(SpaceExtent)),
      m_byOffset(CompareOffsetSize, sizeof(SpaceExtent)),
      m_pending(&SpaceNode::link),
      m_release(&SpaceNode::link),
      m_spare(&SpaceNode::link) {}

CArchiveSpace::~CArchiveSpace() {
    FreeList(&m_pending);
    FreeList(&m_release);
    FreeList(&m_spare);
}

void CArchiveSpace::FreeList(TList<SpaceNode>* list) {
    while (SpaceNode* node = list->Head()) {
        list->Unlink(node);
        DEL(node);
    }
}

uint32_t CArchiveSpace::CountNodes(const TList<SpaceNode>& list) {
    uint32_t count = 0;
    for (const SpaceNode* node = list.Head(); node; node = list.Next(node))
        ++count;
    return count;
}

// Empties the free extents and the waiting lists and sets the end to 0, so the space describes an
// empty file. List nodes go to the spare list for reuse where there is room. The block size must
// be a power of two, since the alignment tests mask with blockSize - 1.
void CArchiveSpace::Reset(uint32_t blockSize) {
    ASSERT(blockSize && !(blockSize & (blockSize - 1)) && blockSize <= ARCHIVE_MAX_BLOCK_SIZE);
    m_bySize.Clear();
    m_byOffset.Clear();
    while (SpaceNode* node = m_pending.Head())
        Recycle(node);
    while (SpaceNode* node = m_release.Head())
        Recycle(node);
    m_blockSize = blockSize;
    m_end = 0;
}

void CArchiveSpace::InsertFree(uint64_t offset, uint64_t size) {
    const SpaceExtent extent = {offset, size};
    m_bySize.Insert(&extent);
    m_byOffset.Insert(&extent);
}

void CArchiveSpace::RemoveFree(const SpaceExtent& extent) {
    // Removing from the first tree could invalidate a reference into it before the second tree is
    // searched.
    const SpaceExtent copy = extent;  // extent may point into the trees
    m_bySize.Remove(&copy);
    m_byOffset.Remove(&copy);
}

uint64_t CArchiveSpace::Alloc(uint32_t bytes) {
    ASSERT(bytes);
    const uint64_t need = RoundUp(bytes);
    // Offset 0 sorts before every real extent of the same size, so the search lands on the
    // smallest extent that fits and, among equals, the lowest. With 1024 needed and free sizes
    // 512, 2048 and 4096, it takes the 2048 one and leaves 1024 free behind it.
    const SpaceExtent key = {0, need};
    const auto* best =
        static_cast<const SpaceExtent*>(m_bySize.FindAtLeast(&key, CompareSizeOffset, nullptr));
    // Nothing free is large enough, so the used range grows at its end.
    if (!best) {
        const uint64_t offset = m_end;
        m_end += need;
        return offset;
    }
    const SpaceExtent found = *best;
    RemoveFree(found);
    if (found.size > need)
        InsertFree(found.offset + need, found.size - need);
    return found.offset;
}

// First fit by offset: walks up from the start of the file and takes the first extent large
// enough, even when a later one fits more tightly. This is linear in the number of free extents,
// unlike Alloc.
uint64_t CArchiveSpace::AllocLowest(uint64_t bytes) {
    ASSERT(bytes);
    const uint64_t need = RoundUp(bytes);
    SpaceExtent found = {0, 0};
    {
        CBTreeIter iter;
        for (void* item = iter.First(&m_byOffset); item; item = iter.Next()) {
            const SpaceExtent* extent = static_cast<const SpaceExtent*>(item);
            if (extent->size >= need) {
                found = *extent;
                break;
            }
        }
    }
    // Free extents are never empty, so size 0 means that the walk found none.
    if (!found.size) {
        const uint64_t offset = m_end;
        m_end += need;
        return offset;
    }
    RemoveFree(found);
    if (found.size > need)
        InsertFree(found.offset + need, found.size - need);
    return found.offset;
}

// Only queues the extent. It stays out of the free trees, and so cannot be handed out again, until
// a StartCommit followed by an EndCommit has passed over it.
void CArchiveSpace::Free(uint64_t offset, uint32_t bytes) {
    ASSERT(bytes);
    ASSERT(!(offset & (m_blockSize - 1)));
    SpaceNode* node = m_spare.Head();
    if (node) {
        m_spare.Unlink(node);
        --m_spareCount;
    } else {
        node = NEW(SpaceNode);
    }
    node->offset = offset;
    node->size = RoundUp(bytes);
    ASSERT(node->offset + node->size <= m_end);
    m_pending.LinkTail(node);
}

// Fixes which frees belong to this commit. Anything freed from here on gathers in the emptied
// pending list and waits for the next one.
void CArchiveSpace::StartCommit() {
    m_release.Splice(&m_pending, nullptr, nullptr);
}

// To be called once the commit is durable, because the released blocks may be overwritten by the
// very next allocation.
void CArchiveSpace::EndCommit() {
    while (SpaceNode* node = m_release.Head()) {
        Release(node);
        Recycle(node);
    }
}

void CArchiveSpace::Release(SpaceNode* node) {
    ReleaseExtent(node->offset, node->size);
}

void CArchiveSpace::ReleaseExtent(uint64_t offset, uint64_t size) {
    ASSERT(offset + size <= m_end);
    const uint64_t stop = offset + size;
    // Inside the used range the extent is merged with free neighbours on both sides. With 0-512
    // and 1024-1536 free, releasing 512-1024 finds the first by its end and the second by its
    // offset, and leaves a single extent 0-1536.
    if (stop < m_end) {
        const SpaceExtent key = {offset, 0};
        if (const auto* before =
                static_cast<const SpaceExtent*>(m_byOffset.Find(&key, CompareEnd, nullptr))) {
            offset = before->offset;
            size += before->size;
            RemoveFree(*before);
        }
        const SpaceExtent afterKey = {stop, 0};
        if (const auto* after =
                static_cast<const SpaceExtent*>(m_byOffset.Find(&afterKey, CompareOffsetOnly, nullptr))) {
            size += after->size;
            RemoveFree(*after);
        }
        InsertFree(offset, size);
        return;
    }
    // The extent was the last one, so the end moves down instead of a free extent being added. If
    // the space before it is free too, that goes as well: with an end of 4096 and 2048-3072 free,
    // releasing 3072-4096 brings the end to 2048. One step is enough, as free extents never touch
    // each other.
    m_end = offset;
    CBTreeIter iter;
    const auto* last = static_cast<const SpaceExtent*>(iter.Last(&m_byOffset));
    if (last && last->offset + last->size == m_end) {
        const SpaceExtent found = *last;
        // The iterator is closed before the tree under it changes.
        iter.Close();
        m_end = found.offset;
        RemoveFree(found);
    }
}

// Skips the wait for a commit, so the caller must know that no durable table still needs these
// bytes.
void CArchiveSpace::FreeNow(uint64_t offset, uint32_t bytes) {
    ASSERT(bytes);
    ASSERT(!(offset & (m_blockSize - 1)));
    ReleaseExtent(offset, RoundUp(bytes));
}

// Takes back a free that has not been released yet, leaving the extent in use. It must match one
// queued extent exactly in offset and rounded size; false means that none did.
bool CArchiveSpace::Reclaim(uint64_t offset, uint32_t bytes) {
    const uint64_t size = RoundUp(bytes);
    for (TList<SpaceNode>* list : {&m_pending, &m_release}) {
        for (SpaceNode* node = list->Head(); node; node = list->Next(node)) {
            if (node->offset == offset && node->size == size) {
                Recycle(node);
                return true;
            }
        }
    }
    return false;
}

void CArchiveSpace::Recycle(SpaceNode* node) {
    if (node->link.IsLinked())
        node->link.Unlink();
    if (m_spareCount < SPACE_MAX_SPARE_NODES) {
        m_spare.LinkTail(node);
        ++m_spareCount;
    } else {
        DEL(node);
    }
}

// Derives the free extents as the gaps between used ones, which must come in ascending offset
// order. On failure the trees may hold the gaps found so far and the end is still 0, so the space
// is not usable until it is reset or rebuilt.
bool CArchiveSpace::Rebuild(uint32_t blockSize, const SpaceExtent* sorted, uint32_t count, uint64_t limit) {
    Reset(blockSize);
    uint64_t end = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const SpaceExtent& extent = sorted[i];
        if (!extent.size)
            continue;
        // Rejects overlap with the previous extent's rounded end, and data past the limit.
        // Subtracting from the limit keeps the sum from wrapping.
        if (extent.offset < end || extent.offset > limit || extent.size > limit - extent.offset)
            return false;
        if (extent.offset & (blockSize - 1))
            return false;
        if (extent.offset > end)
            InsertFree(end, extent.offset - end);
        const uint64_t stop = extent.offset + extent.size;
        // Leaves room for rounding up without overflow.
        if (stop > UINT64_MAX - blockSize)
            return false;
        end = RoundUp(stop);
    }
    m_end = end;
    return true;
}

// Lists the free extents by offset while checking the rules the other methods rely on; on false
// the list may be partly filled.
bool CArchiveSpace::GetFree(TArray<SpaceExtent>* extents) const {
    extents->Clear();
    CBTreeIter iter;
    uint64_t previousEnd = 0;
    for (void* item = iter.First(&m_byOffset); item; item = iter.Next()) {
        const SpaceExtent extent = *static_cast<const SpaceExtent*>(item);
        // Touching counts as an error too, since neighbours should have been merged.
        if (!extent.size || (extents->Count() && extent.offset <= previousEnd))
            return false;
        if (!m_bySize.Find(&extent))
            return false;
        previousEnd = extent.offset + extent.size;
        // A free extent reaching the end should have lowered the end instead.
        if (previousEnd >= m_end)
            return false;
        extents->Add(extent);
    }
    uint32_t bySizeCount = 0;
    iter.Close();
    for (void* item = iter.First(&m_bySize); item; item = iter.Next())
        ++bySizeCount;
    // Every extent was found in the size tree, so equal counts show that it holds no extras.
    return bySizeCount == extents->Count();
}
