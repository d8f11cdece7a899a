#include "Game/Ui/Game/Controls/GmCtlTextureCache.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

GmCtlTextureCache::~GmCtlTextureCache() {
    for (const Record& record : m_records) {
        if (record.referenceCount)
            AssertFailed("!imageRecord->GetReferenceCount()", __FILE__, __LINE__);
        GrTextureClose(record.texture);
    }
    m_records.Destroy();
}

int32_t GmCtlTextureCache::Find(uint32_t fileId) const {
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        if (m_records[i].fileId == fileId)
            return int32_t(i);
    }
    return -1;
}

uint32_t GmCtlTextureCache::Create(uint32_t fileId) {
    char16_t path[4];
    MakeArchiveFileStreamPath(fileId, 0, path);
    // The file need not be mounted yet: the graphics layer fills the texture once it arrives.
    HGrTexture texture = GrTextureCreateFromFile(path, 0x30);
    if (m_hasFormat) {
        const HGrTexture converted =
            GrTextureCreateEmpty(m_format.format, Coord2u{m_format.width, m_format.height}, 0, 0x30);
        GrTextureCopy(converted, GrPoint{0, 0}, texture, 0);
        GrTextureClose(texture);
        texture = converted;
    }
    return m_records.Add(Record{fileId, texture, 0});
}

uint32_t GmCtlTextureCache::MoveToTail(uint32_t index) {
    const Record record = m_records[index];
    m_records.DeleteOrdered(index);
    return m_records.Add(record);
}

void GmCtlTextureCache::AddReference(uint32_t fileId, HGrTexture* texture) {
    const int32_t found = Find(fileId);
    const uint32_t index = found < 0 ? Create(fileId) : MoveToTail(uint32_t(found));
    Record& record = m_records[index];
    ++record.referenceCount;
    if (texture)
        *texture = GrTextureDuplicate(record.texture);
}

void GmCtlTextureCache::GetTexture(uint32_t fileId, HGrTexture* texture) {
    const int32_t found = Find(fileId);
    if (found < 0)
        AssertFailed("textureRecord", __FILE__, __LINE__);
    if (!m_records[uint32_t(found)].referenceCount)
        AssertFailed("textureRecord->GetReferenceCount()", __FILE__, __LINE__);
    if (!texture)
        AssertFailed("texture", __FILE__, __LINE__);
    const uint32_t index = MoveToTail(uint32_t(found));
    *texture = GrTextureDuplicate(m_records[index].texture);
}

void GmCtlTextureCache::Release(uint32_t fileId) {
    const int32_t found = Find(fileId);
    if (found < 0)
        AssertFailed("textureRecord", __FILE__, __LINE__);
    Record& record = m_records[uint32_t(found)];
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

void GmCtlTextureCache::Trim(uint32_t maxCount) {
    if (m_records.Count() <= maxCount)
        return;
    uint32_t excess = m_records.Count() - maxCount;
    uint32_t i = 0;
    while (excess && i < m_records.Count()) {
        if (m_records[i].referenceCount) {
            ++i;
            continue;
        }
        GrTextureClose(m_records[i].texture);
        m_records.DeleteOrdered(i);
        --excess;
    }
}

uint32_t GmCtlTextureCache::ReferenceCount(uint32_t fileId) const {
    const int32_t found = Find(fileId);
    return found < 0 ? 0 : m_records[uint32_t(found)].referenceCount;
}
