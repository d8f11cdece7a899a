/*
 * Maps archive file ids to textures in a slot array, where each live record also sits in a
 * use-ordered list from m_oldest to m_newest. Lookups go through m_index to a slot; AddReference
 * and GetTexture then move that slot to the newest end and hand out a duplicate handle. Release
 * only lowers the count, so a texture is closed by Trim or the destructor. Slots of trimmed
 * records go to m_freeSlots and are refilled by Create.
 */
#include "Game/Ui/Game/Controls/GmCtlTextureCache.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

// Walks the use list rather than m_slots, because trimmed slots stay in the array with handles
// that Trim has already closed.
GmCtlTextureCache::~GmCtlTextureCache() {
    for (uint32_t slot = m_oldest; slot != NONE; slot = m_slots[slot].newer) {
        const Record& record = m_slots[slot];
        if (record.referenceCount)
            AssertFailed("!imageRecord->GetReferenceCount()", __FILE__, __LINE__);
        GrTextureClose(record.texture);
    }
}

int32_t GmCtlTextureCache::Find(uint32_t fileId) const {
    const auto found = m_index.find(fileId);
    return found == m_index.end() ? -1 : int32_t(found->second);
}

// Overwrites both links, so the slot must be new or already taken out by Unlink.
void GmCtlTextureCache::LinkNewest(uint32_t slot) {
    Record& record = m_slots[slot];
    record.older = m_newest;
    record.newer = NONE;
    if (m_newest != NONE)
        m_slots[m_newest].newer = slot;
    else
        m_oldest = slot;
    m_newest = slot;
}

// Leaves the record's own links stale; the slot must be relinked or put on the free list
// afterwards.
void GmCtlTextureCache::Unlink(uint32_t slot) {
    const Record& record = m_slots[slot];
    if (record.older != NONE)
        m_slots[record.older].newer = record.newer;
    else
        m_oldest = record.newer;
    if (record.newer != NONE)
        m_slots[record.newer].older = record.older;
    else
        m_newest = record.older;
}

uint32_t GmCtlTextureCache::Create(uint32_t fileId) {
    char16_t path[4];
    MakeArchiveFileStreamPath(fileId, 0, path);
    // The file need not be mounted yet: the graphics layer fills the texture once it arrives.
    HGrTexture texture = GrTextureCreateFromFile(path, 0x30);
    if (m_hasFormat) {
        // The source is copied into an empty texture of the set format and its handle closed, so
        // the record owns one handle either way. Records made before SetFormat keep their old
        // texture.
        const HGrTexture converted =
            GrTextureCreateEmpty(m_format.format, Coord2u{m_format.width, m_format.height}, 0, 0x30);
        GrTextureCopy(converted, GrPoint{0, 0}, texture, 0);
        GrTextureClose(texture);
        texture = converted;
    }
    uint32_t slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = uint32_t(m_slots.size());
        // Growing the array can move every record, so a Record reference must not be held across
        // Create; AddReference takes its own afterwards.
        m_slots.push_back({});
    }
    m_slots[slot] = Record{fileId, texture, 0, NONE, NONE};
    LinkNewest(slot);
    m_index[fileId] = slot;
    ++m_count;
    return slot;
}

uint32_t GmCtlTextureCache::MoveToTail(uint32_t slot) {
    if (slot != m_newest) {
        Unlink(slot);
        LinkNewest(slot);
    }
    return slot;
}

void GmCtlTextureCache::AddReference(uint32_t fileId, HGrTexture* texture) {
    const int32_t found = Find(fileId);
    const uint32_t slot = found < 0 ? Create(fileId) : MoveToTail(uint32_t(found));
    Record& record = m_slots[slot];
    ++record.referenceCount;
    if (texture)
        *texture = GrTextureDuplicate(record.texture);
}

void GmCtlTextureCache::GetTexture(uint32_t fileId, HGrTexture* texture) {
    const int32_t found = Find(fileId);
    if (found < 0)
        AssertFailed("textureRecord", __FILE__, __LINE__);
    if (!m_slots[uint32_t(found)].referenceCount)
        AssertFailed("textureRecord->GetReferenceCount()", __FILE__, __LINE__);
    if (!texture)
        AssertFailed("texture", __FILE__, __LINE__);
    const uint32_t slot = MoveToTail(uint32_t(found));
    *texture = GrTextureDuplicate(m_slots[slot].texture);
}

void GmCtlTextureCache::Release(uint32_t fileId) {
    const int32_t found = Find(fileId);
    if (found < 0)
        AssertFailed("textureRecord", __FILE__, __LINE__);
    Record& record = m_slots[uint32_t(found)];
    if (!record.referenceCount)
        AssertFailed("m_referenceCount", __FILE__, __LINE__);
    --record.referenceCount;
}

void GmCtlTextureCache::Preload(uint32_t fileId) {
    if (Find(fileId) < 0)
        Create(fileId);
}

void GmCtlTextureCache::SetFormat(const GmCtlTextureFormat* format) {
    m_hasFormat = format != nullptr;
    if (format)
        m_format = *format;
}

// With five records and maxCount 3 the excess is 2; a referenced oldest record is skipped and the
// next two unreferenced ones go.
void GmCtlTextureCache::Trim(uint32_t maxCount) {
    if (m_count <= maxCount)
        return;
    uint32_t excess = m_count - maxCount;
    for (uint32_t slot = m_oldest; excess && slot != NONE;) {
        // Read before the slot is unlinked and freed, so the walk doesn't depend on a dead record.
        const uint32_t newer = m_slots[slot].newer;
        if (!m_slots[slot].referenceCount) {
            GrTextureClose(m_slots[slot].texture);
            Unlink(slot);
            m_index.erase(m_slots[slot].fileId);
            m_freeSlots.push_back(slot);
            --m_count;
            --excess;
        }
        slot = newer;
    }
}

uint32_t GmCtlTextureCache::FileIdAt(uint32_t index) const {
    if (index >= m_count)
        AssertFailed("index < Count()", __FILE__, __LINE__);
    // Walks the list from the oldest end, so the cost grows with index.
    uint32_t slot = m_oldest;
    for (; index; --index)
        slot = m_slots[slot].newer;
    return m_slots[slot].fileId;
}

uint32_t GmCtlTextureCache::ReferenceCount(uint32_t fileId) const {
    const int32_t found = Find(fileId);
    return found < 0 ? 0 : m_slots[uint32_t(found)].referenceCount;
}
