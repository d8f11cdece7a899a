// Textures of the game controls' icon files, one per archive file id, shared by every control
// that shows that icon and counted by references. Unreferenced textures stay for reuse until the
// owner trims the cache; the least recently used go first.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrTexture.h"

#include <cstdint>

// Every texture created while set is converted to this format and size.
struct GmCtlTextureFormat {
    uint32_t format;
    uint32_t width;
    uint32_t height;
};

class GmCtlTextureCache {
public:
    GmCtlTextureCache() = default;
    ~GmCtlTextureCache();
    GmCtlTextureCache(const GmCtlTextureCache&) = delete;
    GmCtlTextureCache& operator=(const GmCtlTextureCache&) = delete;

    // Takes one reference (creating the record on first use) and marks the record most recently
    // used; with an out pointer, a duplicate handle the caller closes.
    void AddReference(uint32_t fileId, HGrTexture* texture);
    // A duplicate handle of a referenced record's texture; marks the record most recently used.
    void GetTexture(uint32_t fileId, HGrTexture* texture);
    void Release(uint32_t fileId);
    // Creates the record without a reference; an existing record keeps its place.
    void Preload(uint32_t fileId);
    void SetFormat(const GmCtlTextureFormat* format);
    // Frees unreferenced records, least recently used first, until at most maxCount remain or
    // nothing unreferenced is left.
    void Trim(uint32_t maxCount);

    uint32_t Count() const { return m_records.Count(); }
    // The file ids in use order (least recently used first), and a record's references.
    uint32_t FileIdAt(uint32_t index) const { return m_records[index].fileId; }
    uint32_t ReferenceCount(uint32_t fileId) const;

private:
    struct Record {
        uint32_t fileId;
        HGrTexture texture;
        uint32_t referenceCount;
    };
    int32_t Find(uint32_t fileId) const;
    uint32_t Create(uint32_t fileId);
    uint32_t MoveToTail(uint32_t index);

    // In use order: head least recently used, tail most recently used.
    TArray<Record> m_records{8};
    bool m_hasFormat = false;
    GmCtlTextureFormat m_format{0, 0, 0};
};
