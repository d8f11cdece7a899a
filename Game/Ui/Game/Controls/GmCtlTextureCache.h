// Textures of the game controls' icon files, one per archive file id, shared by every control
// that shows that icon and counted by references. Unreferenced textures stay for reuse until the
// owner trims the cache; the least recently used go first.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrTexture.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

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

    uint32_t Count() const { return m_count; }
    // The file ids in use order (least recently used first), and a record's references.
    uint32_t FileIdAt(uint32_t index) const;
    uint32_t ReferenceCount(uint32_t fileId) const;

private:
    static constexpr uint32_t NONE = UINT32_MAX;
    // Records keep their slots while they live; the use order runs through them as a list, so
    // that a use moves one record, and a lookup is one step of the index however many icons
    // the cache holds (a skill list of a thousand entries uses each of them as it is built).
    struct Record {
        uint32_t fileId;
        HGrTexture texture;
        uint32_t referenceCount;
        uint32_t older;
        uint32_t newer;
    };
    int32_t Find(uint32_t fileId) const;
    uint32_t Create(uint32_t fileId);
    uint32_t MoveToTail(uint32_t slot);
    void LinkNewest(uint32_t slot);
    void Unlink(uint32_t slot);

    std::vector<Record> m_slots;
    std::vector<uint32_t> m_freeSlots;
    std::unordered_map<uint32_t, uint32_t> m_index;  // file id to slot
    uint32_t m_oldest = NONE;
    uint32_t m_newest = NONE;
    uint32_t m_count = 0;
    bool m_hasFormat = false;
    GmCtlTextureFormat m_format{0, 0, 0};
};
