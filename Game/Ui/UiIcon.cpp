// The icon caches and skill icon composition.
#include "Game/Ui/UiIcon.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

namespace UiIconDetail {

constexpr uint32_t ICON_TEXTURE_FLAGS = 80;
// The frame or the empty-slot picture goes in with OVERLAY_COPY, and marks are added over it with
// OVERLAY_BLEND.
constexpr uint32_t OVERLAY_COPY = 2;
constexpr uint32_t OVERLAY_BLEND = 3;
// Sheet images by index: 0 the frame, 1 the empty slot, 2 the mark of SKILL_FLAG_BAR_LIMIT skills,
// 3 and 4 the marks of the two overlay flags.
constexpr uint32_t OVERLAY_COUNT = 5;

HGrTexture TextureOfFile(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, ICON_TEXTURE_FLAGS);
}

class CItemIcons final : public CUiIconCache {
public:
    CItemIcons() : CUiIconCache(UI_ICON_ITEM_MAX) {}
    HGrTexture CreateTexture(uint32_t itemId) override { return CompositeLoadItemUiTexture(itemId); }
};

// The PvP rows' picture fields belong to the item builders; until they name them, a PvP item or
// unlock shows a plain white picture, asked of no file (a file id of 0 is no picture to load).
class CPvpIcons final : public CUiIconCache {
public:
    CPvpIcons() : CUiIconCache(UI_ICON_PVP_MAX) {}
    HGrTexture CreateTexture(uint32_t key) override {
        ConstItemPvpGetItem(key / UI_ICON_PVP_VARIANTS);
        return GrTextureCreateColor(0xFFFFFFFF);
    }
};

class CUnlockIcons final : public CUiIconCache {
public:
    CUnlockIcons() : CUiIconCache(UI_ICON_UNLOCK_MAX) {}
    HGrTexture CreateTexture(uint32_t unlockIndex) override {
        ConstItemPvpGetUnlock(unlockIndex);
        return GrTextureCreateColor(0xFFFFFFFF);
    }
};

class CSkillIcons final : public CUiIconCache {
public:
    CSkillIcons() : CUiIconCache(UI_ICON_SKILL_MAX) {}
    // Skills the server may name without a picture of their own show the frame alone.
    HGrTexture CreateTexture(uint32_t skillId) override {
        const uint32_t fileId = UiSkillGetIconFileId(skillId, false);
        // A null result is cached like a picture, so the lookup is not repeated while the entry
        // stays.
        return fileId ? TextureOfFile(fileId) : nullptr;
    }
};

// The caches own their textures and CUiIconCache's destructor closes none, so UiIconShutdown has
// to empty them.
CItemIcons s_items;
CPvpIcons s_pvpItems;
CUnlockIcons s_unlocks;
CSkillIcons s_skills;
HFrameImageList s_overlaysSkills;
HGrTexture s_hiddenSkill;

// A cached handle is closed on eviction, so the image getters hand out one of the caller's own; a
// missing picture stays null.
HGrTexture Duplicate(HGrTexture texture) {
    return texture ? GrTextureDuplicate(texture) : nullptr;
}

}  // namespace UiIconDetail

CUiIconCache::CUiIconCache(uint32_t maxCount) : m_entries(16), m_maxCount(maxCount) {
    if (!maxCount)
        AssertFailed("maxCount", __FILE__, __LINE__);
}

HGrTexture CUiIconCache::CreateTexture(uint32_t key) {
    return UiIconDetail::TextureOfFile(key);
}

// Searches entries kept oldest first: a hit moves to the end, a miss is created and appended. With
// a maximum of 3 and A, B, C asked for in turn, asking for A leaves B, C, A, and asking for D then
// closes B and leaves C, A, D. The returned handle is borrowed: a later Get, Remove or Clear may
// close it.
HGrTexture CUiIconCache::Get(uint32_t key) {
    if (!key)
        AssertFailed("id", __FILE__, __LINE__);
    for (uint32_t i = 0; i < m_entries.Count(); ++i) {
        if (m_entries[i].key == key) {
            // Copied by value, as DeleteOrdered shifts the array under a reference into it.
            const Entry entry = m_entries[i];
            m_entries.DeleteOrdered(i);
            m_entries.Add(entry);
            return entry.texture;
        }
    }
    const Entry entry = {key, CreateTexture(key)};
    if (m_count < m_maxCount) {
        ++m_count;
    } else if (m_entries.Count()) {
        if (m_entries[0].texture)
            GrTextureClose(m_entries[0].texture);
        m_entries.DeleteOrdered(0);
    }
    m_entries.Add(entry);
    return entry.texture;
}

bool CUiIconCache::Remove(uint32_t key) {
    for (uint32_t i = 0; i < m_entries.Count(); ++i) {
        if (m_entries[i].key == key) {
            if (m_entries[i].texture)
                GrTextureClose(m_entries[i].texture);
            // Ordered deletion keeps the rest sorted by last use, which the eviction in Get relies
            // on.
            m_entries.DeleteOrdered(i);
            return true;
        }
    }
    return false;
}

void CUiIconCache::Clear() {
    for (const Entry& entry : m_entries) {
        if (entry.texture)
            GrTextureClose(entry.texture);
    }
    m_entries.Clear();
}

HGrTexture UiIconGetItemImage(uint32_t itemId) {
    if (!itemId)
        AssertFailed("itemId", __FILE__, __LINE__);
    return UiIconDetail::Duplicate(UiIconDetail::s_items.Get(itemId));
}

HGrTexture UiIconGetPvpItemImage(uint32_t pvpIndex, uint32_t variant) {
    if (!pvpIndex)
        AssertFailed("pvpIndex", __FILE__, __LINE__);
    // Row 2 with variant 5 gives key 2 x 343 + 5 = 691, and 691 / 343 gives row 2 back. A variant
    // of 343 or more would run into the next row's keys.
    return UiIconDetail::Duplicate(UiIconDetail::s_pvpItems.Get(pvpIndex * UI_ICON_PVP_VARIANTS + variant));
}

HGrTexture UiIconGetUnlockImage(uint32_t unlockIndex) {
    if (!unlockIndex)
        AssertFailed("unlockIndex", __FILE__, __LINE__);
    return UiIconDetail::Duplicate(UiIconDetail::s_unlocks.Get(unlockIndex));
}

void UiIconRelease(uint32_t itemId) {
    UiIconDetail::s_items.Remove(itemId);
}

void UiIconInvalidateItem(uint32_t itemId) {
    // Released before the broadcast, so a window that asks for the picture while handling the
    // message gets a new one, not the stale entry. The message's data pointer is the item id
    // itself and must not be dereferenced.
    UiIconRelease(itemId);
    FrameBroadcastMsg(UI_MSG_ITEM_ICON_CHANGED, reinterpret_cast<void*>(uintptr_t(itemId)), nullptr);
}

HFrameImageList UiIconCreateImageList(uint32_t capacity, uint32_t flags) {
    const bool small = flags & 1;
    const uint32_t format = small ? GR_FORMAT_DXT1 : GR_FORMAT_DXTL;
    const HFrameImageList list =
        small ? FrameImageListCreate(format, 7, 18, {UI_ICON_SIZE, UI_ICON_SIZE}, capacity)
              : FrameImageListCreate(format, 0, 0x100000, {UI_ICON_SIZE, UI_ICON_SIZE}, capacity);
    // The overlays' layer blends by its own alpha; a DXTL block's alpha half holds the colour's
    // luminance, not coverage, so the large form keeps its overlays in DXT5.
    FrameImageListAddLayer(list, small ? format : GR_FORMAT_DXT5, 7, small ? 18 : 0);
    FrameImageListSetValues(list, 2, 0);
    return list;
}

void UiIconCreateSkillOverlays() {
    using namespace UiIconDetail;
    if (s_overlaysSkills)
        AssertFailed("!s_overlaysSkills", __FILE__, __LINE__);
    char16_t path[3];
    MakeArchiveFilePath(UI_ICON_SKILL_OVERLAY_FILE, path);
    s_overlaysSkills = FrameImageListCreateFromArt(GR_FORMAT_ARGB_8888, 7, 18, {UI_ICON_SIZE, UI_ICON_SIZE},
                                                   {256, 128}, path, OVERLAY_COUNT);
}

// Composes one image in steps: base picture, frame, marks, then dimming. The hidden form is tested
// first, so it wins even for skill id 0. The two overlay flags and the dimming apply to all three
// forms. UiIconCreateSkillOverlays must have run before.
void UiIconSetSkillImage(HFrameImageList list, uint32_t index, uint32_t skillId, uint32_t flags) {
    using namespace UiIconDetail;
    if (!s_overlaysSkills)
        AssertFailed("s_overlaysSkills", __FILE__, __LINE__);
    if (flags & UI_ICON_SKILL_HIDDEN) {
        if (!s_hiddenSkill)
            s_hiddenSkill = TextureOfFile(UI_ICON_HIDDEN_SKILL_FILE);
        if (s_hiddenSkill)
            FrameImageListSetImage(list, index, s_hiddenSkill, {0, 0}, 0, 0);
        FrameImageListCopy(list, index, s_overlaysSkills, 0, OVERLAY_COPY);
    } else if (!skillId) {
        FrameImageListCopy(list, index, s_overlaysSkills, 1, OVERLAY_COPY);
    } else {
        // Skill icons carry a 4-texel border that the frame overlay takes the place of.
        if (const HGrTexture icon = s_skills.Get(skillId))
            FrameImageListSetImage(list, index, icon, {4, 4}, 0, 0);
        FrameImageListCopy(list, index, s_overlaysSkills, 0, OVERLAY_COPY);
        if (ConstSkillGet(skillId)->flags & SKILL_FLAG_BAR_LIMIT)
            FrameImageListCopy(list, index, s_overlaysSkills, 2, OVERLAY_BLEND);
    }
    // With both flags set, image 3 is blended over image 4.
    if (flags & UI_ICON_SKILL_OVERLAY_4)
        FrameImageListCopy(list, index, s_overlaysSkills, 4, OVERLAY_BLEND);
    if (flags & UI_ICON_SKILL_OVERLAY_3)
        FrameImageListCopy(list, index, s_overlaysSkills, 3, OVERLAY_BLEND);
    // Dimming is last because it reads the image back from the list, adjusts that texture and
    // stores it again; marks blended later would not be dimmed. The texture read back is closed
    // here.
    if (flags & UI_ICON_SKILL_DIMMED) {
        Vec2 dims = {}, pos = {};
        if (const HGrTexture flat = FrameImageListGetImageTexture(list, index, &dims, &pos)) {
            GrTextureAdjustColor(flat, 0, 1, 0, 0.25f, 1);
            FrameImageListSetImage(list, index, flat, {0, 0}, 0, 0);
            GrTextureClose(flat);
        }
    }
}

void UiIconSetLayerFromFile(HFrameImageList list, uint32_t index, const char16_t* fileName) {
    using namespace UiIconDetail;
    if (!(fileName && fileName[0]))
        AssertFailed("filename && filename[0]", __FILE__, __LINE__);
    // A file that does not load leaves the picture as it was, and the frame step below still runs.
    // The texture is in no cache, so it is closed here.
    if (const HGrTexture texture = GrTextureCreateFromFile(fileName, ICON_TEXTURE_FLAGS)) {
        FrameImageListSetImage(list, index, texture, {0, 0}, 0, 0);
        GrTextureClose(texture);
    }
    // Unlike UiIconSetSkillImage, this works without the overlay sheet and then only leaves out
    // the frame.
    if (s_overlaysSkills)
        FrameImageListCopy(list, index, s_overlaysSkills, 0, OVERLAY_COPY);
}

void UiIconShutdown() {
    using namespace UiIconDetail;
    if (s_overlaysSkills)
        FrameImageListClose(s_overlaysSkills);
    // Nulled so that UiIconCreateSkillOverlays can run again and a second shutdown does not close
    // the list twice.
    s_overlaysSkills = nullptr;
    if (s_hiddenSkill)
        GrTextureClose(s_hiddenSkill);
    s_hiddenSkill = nullptr;
    s_items.Clear();
    s_pvpItems.Clear();
    s_unlocks.Clear();
    s_skills.Clear();
}

CUiIconCache* UiIconItemCache() {
    return &UiIconDetail::s_items;
}
CUiIconCache* UiIconSkillCache() {
    return &UiIconDetail::s_skills;
}
