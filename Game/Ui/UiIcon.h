// Icon textures of items, PvP items, unlocks and skills, kept in small least-recently-used caches
// so that a window listing hundreds of rows does not load one texture per row and redraw; and the
// 56 x 56 icon image lists windows draw from, with skill icons composed under their frame overlays.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// One cache: at most maxCount textures by key, the least recently asked for evicted first. The
// count of entries made only grows, so once it reached the maximum every new key evicts one,
// whatever was released meanwhile.
class CUiIconCache {
public:
    explicit CUiIconCache(uint32_t maxCount);
    CUiIconCache(const CUiIconCache&) = delete;
    CUiIconCache& operator=(const CUiIconCache&) = delete;

    // The archive file whose id is the key, as a texture.
    virtual HGrTexture CreateTexture(uint32_t key);

    // The entry's texture (the cache keeps it; callers duplicate what they keep); asserts "id" for 0.
    HGrTexture Get(uint32_t key);
    // Drops the entry and closes its texture; false when there is none.
    bool Remove(uint32_t key);
    // Drops every entry; the count stays.
    void Clear();
    uint32_t Entries() const { return m_entries.Count(); }
    uint32_t Count() const { return m_count; }

protected:
    ~CUiIconCache() = default;

private:
    struct Entry {
        uint32_t key;
        HGrTexture texture;
    };
    TArray<Entry> m_entries;  // least recently used first
    uint32_t m_maxCount;
    uint32_t m_count = 0;
};

constexpr uint32_t UI_ICON_ITEM_MAX = 89;
constexpr uint32_t UI_ICON_PVP_MAX = 89;
constexpr uint32_t UI_ICON_UNLOCK_MAX = 89;
constexpr uint32_t UI_ICON_SKILL_MAX = 64;
// PvP item keys: row index x 343 + variant.
constexpr uint32_t UI_ICON_PVP_VARIANTS = 343;
constexpr uint32_t UI_ICON_SIZE = 56;

// Icons as new handles the caller closes.
HGrTexture UiIconGetItemImage(uint32_t itemId);
HGrTexture UiIconGetPvpItemImage(uint32_t pvpIndex, uint32_t variant);
HGrTexture UiIconGetUnlockImage(uint32_t unlockIndex);
void UiIconRelease(uint32_t itemId);
// As UiIconRelease, then broadcasts UI_MSG_ITEM_ICON_CHANGED with the item id.
void UiIconInvalidateItem(uint32_t itemId);

// Flags of a skill image.
enum : uint32_t {
    UI_ICON_SKILL_DIMMED = 0x1,
    UI_ICON_SKILL_HIDDEN = 0x4,  // a skill that is not to be shown
    UI_ICON_SKILL_OVERLAY_3 = 0x8,
    UI_ICON_SKILL_OVERLAY_4 = 0x10,
};
constexpr uint32_t UI_ICON_HIDDEN_SKILL_FILE = 122685;
constexpr uint32_t UI_ICON_SKILL_OVERLAY_FILE = 104946;

// flags bit 0: the small form.
HFrameImageList UiIconCreateImageList(uint32_t capacity, uint32_t flags);
void UiIconCreateSkillOverlays();
void UiIconSetSkillImage(HFrameImageList list, uint32_t index, uint32_t skillId, uint32_t flags);
void UiIconSetLayerFromFile(HFrameImageList list, uint32_t index, const char16_t* fileName);
void UiIconShutdown();

// The caches themselves, for the windows' tests and the counters.
CUiIconCache* UiIconItemCache();
CUiIconCache* UiIconSkillCache();
