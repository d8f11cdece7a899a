// The item image: class art, the content's models per flag, the tooltip by item type and the
// download placeholder.
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/UiIcon.h"

#include <cmath>

namespace {

// The control is a little wider than tall: its unit square stretches by this across.
constexpr float ITEM_IMAGE_ASPECT = 1.1111112f;
// OnContent returns at once unless this bit is set in the layers being built, so builds of other
// layers leave the icon material and the models alone.
constexpr uint32_t ITEM_IMAGE_LAYER_MASK = 1u << 5;
constexpr uint32_t ITEM_TEXTURE_FLAGS = 48;
constexpr uint32_t ITEM_MATERIAL_FLAGS = 0x20003E2;
constexpr uint32_t ITEM_TEX_OP = 7;
constexpr uint32_t ITEM_ARG_CELLS = 0x99A;
constexpr uint32_t ITEM_ARG_WHOLE = 0x19A;
constexpr uint32_t ITEM_TIP_STYLE = 4096;
constexpr float DOWNLOAD_POLL_SECONDS = 0.1f;
constexpr float DOWNLOAD_FADE_SECONDS = 0.75f;
constexpr uint32_t PVP_ITEM_WORD_FLAGS = 4;  // word 6 of the row: words 2 to 7 are kept from index 0

// These values index MODEL_ART, so their order must match its rows. MODEL_DIGIT is the first of
// four digit models: 6 to 9 hold the digits from left to right.
enum : uint32_t {
    MODEL_BACKGROUND = 0,
    MODEL_KEY = 1,
    MODEL_ICON = 2,
    MODEL_OVERLAY = 3,
    MODEL_MARKER_A = 4,
    MODEL_MARKER_B = 5,
    MODEL_DIGIT = 6,
};

// Which art a model shows and how it is cut.
struct ModelArt {
    // Corners x0, y0, x1, y1 in the unit square. AddModel multiplies x by height times
    // ITEM_IMAGE_ASPECT and y by height, so a small negative y0 reaches slightly past the edge.
    float rect[4];
    uint32_t width, height, cellWidth, cellHeight;  // 0: the whole texture, no cells
};
// At a content height of 64 the background's 0.734375 becomes about 52.2 across and 64 down, close
// to its 52 x 64 cell. Neighbouring digit rectangles start 0.1875 apart but are 0.3125 wide, so
// they overlap.
const ModelArt MODEL_ART[ITEM_MODELS] = {
    {{0, 0, 0.734375f, 1}, 128, 128, 52, 64},
    {{0.34375f, -0.03125f, 0.84375f, 0.46875f}, 128, 128, 24, 24},
    {{0, 0, 0.8125f, 1}, 0, 0, 0, 0},
    {{0, 0, 0.734375f, 1}, 128, 128, 52, 64},
    {{0.4375f, 0.0625f, 0.75f, 0.375f}, 128, 64, 20, 20},
    {{0.3125f, 0, 0.8125f, 0.5f}, 32, 32, 32, 32},
    {{0.0f, 0.625f, 0.3125f, 0.9375f}, 128, 64, 20, 20},
    {{0.1875f, 0.625f, 0.5f, 0.9375f}, 128, 64, 20, 20},
    {{0.375f, 0.625f, 0.6875f, 0.9375f}, 128, 64, 20, 20},
    {{0.5625f, 0.625f, 0.875f, 0.9375f}, 128, 64, 20, 20},
};
// The small art holds 128 / 20 = 6 cells across and 3 down, so cell 11 is column 5 of row 1, clear
// of the digits in cells 0 to 9.
constexpr uint32_t MARKER_A_CELL = 11;

// Class data.
enum : uint32_t {
    MAT_BACKGROUND,
    MAT_KEY,
    MAT_MARKER_A,
    MAT_HIDDEN,
    MAT_MARKER_B,
    MAT_OVERLAY,
    MAT_DIGITS,
    MATS
};
// Shared by every item image. Built by the first class registration, closed by the last, and null
// where an art gave no texture.
HGrMaterial s_itemImageMaterials[MATS];
uint32_t s_itemImageClassCount;
HFrameImageList s_itemImageDownloadList;
// One flag for all images: after the first missing icon texture is logged, later ones stay silent
// whatever their item.
bool s_itemImageIconLogged;

HGrMaterial LayerMaterial(HGrTexture texture, uint32_t arg) {
    const uint32_t op = ITEM_TEX_OP;
    return GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, ITEM_MATERIAL_FLAGS, 0);
}

// An archive art as a material; a file that is missing comes back as the textures' logged
// placeholder, so the control still draws.
HGrMaterial ArtMaterial(uint32_t fileId, uint32_t arg) {
    const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(fileId), ITEM_TEXTURE_FLAGS);
    if (!texture) {
        LogMsg(LOG_ERROR, "GmCtlItemImage: no texture for art %#x.", fileId);
        return nullptr;
    }
    const HGrMaterial material = LayerMaterial(texture, arg);
    // Only the material goes back to the caller, so the texture handle opened here has to be
    // closed here.
    GrTextureClose(texture);
    return material;
}

// Counted, so repeated registrations share one set of materials; only the step from 0 to 1 loads
// the art. Each call needs its matching ItemImageClassUnregister.
void ItemImageClassRegister() {
    if (s_itemImageClassCount++)
        return;
    s_itemImageMaterials[MAT_BACKGROUND] = ArtMaterial(GmItemArt::BACKGROUND, ITEM_ARG_CELLS);
    s_itemImageMaterials[MAT_KEY] = ArtMaterial(GmItemArt::KEYS, ITEM_ARG_CELLS);
    s_itemImageMaterials[MAT_MARKER_A] = ArtMaterial(GmItemArt::SMALL, ITEM_ARG_WHOLE);
    s_itemImageMaterials[MAT_HIDDEN] = ArtMaterial(GmItemArt::HIDDEN, ITEM_ARG_WHOLE);
    s_itemImageMaterials[MAT_MARKER_B] = ArtMaterial(GmItemArt::MARKER_B, ITEM_ARG_WHOLE);
    s_itemImageMaterials[MAT_OVERLAY] = ArtMaterial(GmItemArt::OVERLAY, ITEM_ARG_CELLS);
    // Same art file as marker A, but a second material because its argument word differs.
    s_itemImageMaterials[MAT_DIGITS] = ArtMaterial(GmItemArt::SMALL, ITEM_ARG_CELLS);
}

void ItemImageClassUnregister() {
    // The first test keeps the count from wrapping below 0 when nothing is registered; the second
    // leaves the materials open until the last user goes.
    if (!s_itemImageClassCount || --s_itemImageClassCount)
        return;
    for (HGrMaterial& material : s_itemImageMaterials) {
        if (material)
            HandleClose(reinterpret_cast<HandleRec*>(material));
        // Cleared so that a later registration starts from nulls and no closed handle can be
        // reached through the table.
        material = nullptr;
    }
}

// Accepts a null material and leaves null behind, so calling it twice on the same field closes the
// handle once.
void CloseMaterial(HGrMaterial* material) {
    if (*material)
        HandleClose(reinterpret_cast<HandleRec*>(*material));
    *material = nullptr;
}

// The result is a handle of its own that the caller must close; null stays null, so a missing
// class material passes through without a handle call.
HGrMaterial Duplicate(HGrMaterial material) {
    return material ? reinterpret_cast<HGrMaterial>(HandleDuplicate(reinterpret_cast<HandleRec*>(material)))
                    : nullptr;
}

// The icon file an item names, and whether it is present; false when the record names none.
bool IconFile(uint32_t itemKey, uint32_t type, uint32_t* fileId) {
    *fileId = 0;
    // Item data exists only for inventory items that still validate. Returning false here also
    // means PvP items and unlocks get no download placeholder.
    if (type != GM_CTL_ITEM_TYPE_INVENTORY || !ItemCliValidate(itemKey))
        return false;  // the PvP rows' pictures come from the icon cache's default for now
    // For a composite item the record's file id is an input to CompositeGetGeometry, not the file
    // to look for. A zero id skips that lookup and ends as "no file".
    const ItemData* data = ItemCliGetData(itemKey);
    *fileId = (data->flags & ITEM_FLAG_COMPOSITE) && data->fileId ? CompositeGetGeometry(data->fileId)
                                                                  : data->fileId;
    return *fileId != 0;
}

// State of one item image. The setters only store values and invalidate; OnContent later reads
// them all to rebuild the models, so a new field that affects the picture needs a
// FrameInvalidateContent where it changes.
class CItemImage {
public:
    HFrame m_frameId = 0;
    uint32_t m_flags = 0;
    uint32_t m_keyCode = 0;
    // Owned by this object. Filled by IconMaterial during a content build, kept until the next
    // build or destruction, and null when the item has no icon.
    HGrMaterial m_iconMaterial = nullptr;
    uint32_t m_itemId = 0;
    float m_width = 1.0f;
    float m_height = 1.0f;
    // Used only for the icon of a PvP item, where it is passed along with the row.
    uint32_t m_value = 0;
    // A count set from outside that replaces the item's quantity; uint32_t(-1) means none is set,
    // so 0 is a real override.
    uint32_t m_stackCountOverride = uint32_t(-1);
    // Starts one past the last valid type. That is harmless only while m_itemId is 0, because the
    // tooltip and icon code assert a valid type for an item.
    uint32_t m_type = GM_CTL_ITEM_TYPES;

    ~CItemImage() { CloseMaterial(&m_iconMaterial); }

    // m_frameId must be set before this call, since UpdateTooltip works on that frame. Without a
    // parameter the defaults stay and the control is an empty slot.
    void Create(const GmCtlItemImageCreateParam* param) {
        if (!param)
            return;
        m_flags = param->flags;
        m_value = param->value;
        m_itemId = param->itemKey;
        m_type = param->type;
        if (m_itemId)
            UpdateTooltip();
    }

    // The override wins even when it is 0. Otherwise only a validated inventory item has a
    // quantity; PvP items, unlocks and empty slots give 0.
    uint32_t Count() const {
        if (m_stackCountOverride != uint32_t(-1))
            return m_stackCountOverride;
        if (m_itemId && m_type == GM_CTL_ITEM_TYPE_INVENTORY && ItemCliValidate(m_itemId))
            return ItemCliGetQuantity(m_itemId);
        return 0;
    }

    void SetCount(uint32_t count) {
        m_stackCountOverride = count;
        // 250 passes and 251 asserts. The second half lets through uint32_t(-1), which takes the
        // override away.
        if (!(m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == uint32_t(-1)))
            AssertFailed(
                "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == (unsigned)-1",
                __FILE__, __LINE__);
        // The tooltip was given the old count as its parameter, and adding or clearing the
        // override also switches between the stack tip and the plain tip.
        UpdateTooltip();
    }

    // Replaces the item but keeps the flags, the key code and any count override, so an override
    // that belonged to the old item has to be reset through SetCount.
    void SetItem(const GmCtlItemImageItem& item) {
        m_value = item.value;
        m_itemId = item.itemKey;
        m_type = item.type;
        FrameInvalidateContent(m_frameId);
        // The placeholder copied the old item's key and would go on polling for that file. With it
        // gone, the next content build can make one for the new item, as CheckDownload allows a
        // single child.
        if (const HFrame download = FrameGetChild(m_frameId, GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD))
            FrameDestroy(download);
        UpdateTooltip();
    }

    void UpdateTooltip() {
        // Comes first on purpose: with either flag the frame's tooltip is neither set nor cleared
        // here.
        if (m_flags & (GM_CTL_ITEM_FLAG_KEEP_TIP | GM_CTL_ITEM_FLAG_DIMMED))
            return;
        if (!m_itemId) {
            FrameClearTooltip(m_frameId);
            return;
        }
        if (!(m_itemId && m_type < GM_CTL_ITEM_TYPES))
            AssertFailed("itemId && type < GM_CTL_ITEM_TYPES", __FILE__, __LINE__);
        // Only this tip takes a count. Without an override the plain item tip is used, which
        // receives just the key.
        if (m_type == GM_CTL_ITEM_TYPE_INVENTORY && m_stackCountOverride != uint32_t(-1)) {
            const GmTipItemStackParam tip = {m_itemId, m_stackCountOverride, 255};
            FrameSetTooltip(m_frameId, ITEM_TIP_STYLE, GmTipItemStackProc, &tip, sizeof tip);
        } else {
            // Indexed by m_type, so the order must follow the GM_CTL_ITEM_TYPE values; the assert
            // above guards the range.
            static const FrameProc procs[GM_CTL_ITEM_TYPES] = {GmTipItemProc, GmTipPvpItemProc,
                                                               GmTipPvpUnlockProc};
            const GmTipItemParam tip = {m_itemId, 255};
            FrameSetTooltip(m_frameId, ITEM_TIP_STYLE, procs[m_type], &tip, sizeof tip);
        }
        if (m_flags & GM_CTL_ITEM_FLAG_TIP_BESIDE)
            FrameSetTooltipPlacement(m_frameId, 10, 5, {0, 0});
        else
            FrameSetTooltipPlacement(m_frameId, 12, 3, {0, 0});
    }

    // The icon's material for the current item: the hidden picture, or the icon cache's texture;
    // null (logged once) when the cache has none.
    HGrMaterial IconMaterial() {
        // Reuses the material made earlier. A changed item or flag shows only because OnContent
        // closes the old material before it asks.
        if (m_iconMaterial)
            return m_iconMaterial;
        if (m_flags & GM_CTL_ITEM_FLAG_HIDDEN) {
            // A duplicate, because CloseMaterial later closes m_iconMaterial and must not close
            // the class's shared handle.
            m_iconMaterial = Duplicate(s_itemImageMaterials[MAT_HIDDEN]);
            return m_iconMaterial;
        }
        // Stays null when the type is out of range, so that case also reaches the missing texture
        // branch below.
        HGrTexture texture = nullptr;
        switch (m_type) {
            case GM_CTL_ITEM_TYPE_INVENTORY:
                texture = UiIconGetItemImage(m_itemId);
                break;
            case GM_CTL_ITEM_TYPE_PVP_ITEM:
                texture = UiIconGetPvpItemImage(m_itemId, m_value);
                break;
            case GM_CTL_ITEM_TYPE_PVP_UNLOCK:
                texture = UiIconGetUnlockImage(m_itemId);
                break;
            default:
                AssertFailed("itemId && type < GM_CTL_ITEM_TYPES", __FILE__, __LINE__);
        }
        if (!texture) {
            if (!s_itemImageIconLogged)
                LogMsg(LOG_ERROR,
                       "GmCtlItemImage: item %u of type %u has no icon texture; it draws without one.",
                       m_itemId, m_type);
            s_itemImageIconLogged = true;
            return nullptr;
        }
        m_iconMaterial = LayerMaterial(texture, ITEM_ARG_WHOLE);
        GrTextureClose(texture);
        return m_iconMaterial;
    }

    // One model of the unit square stretched to the content's height, showing a cell of its art.
    void AddModel(uint32_t index, HGrMaterial material, int32_t cell, GrColor color, uint32_t layer) {
        // A null material means that art or icon is missing; just this model is left out and the
        // rest of the image still builds.
        if (!material)
            return;
        const ModelArt& art = MODEL_ART[index];
        // Both factors come from the height, so the models keep their proportions whatever width
        // the frame gets.
        const float sx = m_contentHeight * ITEM_IMAGE_ASPECT, sy = m_contentHeight;
        // Used when the art has no cells, which is the icon: it shows the left 0.8125 of the
        // texture, matching its rectangle's width in the unit square.
        float s0 = 0, t0 = 0, s1 = 0.8125f, t1 = 1;
        // Also protects the division in GmCtlItemImageCellOrigin, which has no check for a zero
        // cell size.
        if (art.cellWidth) {
            uint32_t column = 0, row = 0;
            GmCtlItemImageCellOrigin(uint32_t(cell), art.width, art.height, art.cellWidth, art.cellHeight,
                                     &column, &row);
            const float w = float(art.width), h = float(art.height);
            // Half a texel is taken off each side so filtering does not pull in the neighbouring
            // cell. Background cell 3 is column 1, row 1: s runs from 52.5 / 128 to 103.5 / 128
            // and t from 64.5 / 128 to 127.5 / 128.
            s0 = (float(column * art.cellWidth) + 0.5f) / w;
            s1 = (float((column + 1) * art.cellWidth) - 0.5f) / w;
            t0 = (float(row * art.cellHeight) + 0.5f) / h;
            t1 = (float((row + 1) * art.cellHeight) - 0.5f) / h;
        }
        FrameModelGeometry geometry;
        FrameGeometryRect({art.rect[0] * sx, art.rect[1] * sy, art.rect[2] * sx, art.rect[3] * sy}, {s0, t0},
                          {s1, t1}, &geometry);
        const HGrModel model = FrameModelCreate(geometry, material);
        if (!model)
            return;
        GrModelSetColor(model, color);
        FrameContentAddModels(m_frameId, 1, &model, layer, true);
    }

    // Rebuilds the whole picture from the current fields. Background and overlay come before the
    // test for an item, so an empty slot still draws them; icon, marker, key label and digits need
    // an item.
    void OnContent(const FrameContentParams& p) {
        if (!(p.layers & ITEM_IMAGE_LAYER_MASK))
            return;
        // Dropped on every rebuild so that IconMaterial asks the icon cache again; this is how a
        // new item, a changed hidden flag or an icon that has just arrived becomes visible.
        CloseMaterial(&m_iconMaterial);
        // Must be set before the first AddModel, which takes its scale from it.
        m_contentHeight = p.height;
        const bool hasItem = m_itemId != 0;
        const int32_t background = GmCtlItemImageBackgroundCell(m_flags);
        if (background >= 0) {
            const GrColor tint =
                GmCtlItemImageTint(m_flags, hasItem, PrefGetFlag(GM_CTL_ITEM_PREF_TINT), ItemFlags());
            AddModel(MODEL_BACKGROUND, s_itemImageMaterials[MAT_BACKGROUND], background, tint, 1);
        }
        AddModel(MODEL_OVERLAY, s_itemImageMaterials[MAT_OVERLAY],
                 int32_t(GmCtlItemImageOverlayCell(m_flags)), 0xFFFFFFFF, 4);
        if (!hasItem)
            return;
        AddModel(MODEL_ICON, IconMaterial(), 0, (m_flags & GM_CTL_ITEM_FLAG_DIMMED) ? 0xC0FFFFFF : 0xFFFFFFFF,
                 2);
        // 0 can stand for "no marker" because model 0 is the background. Marker B's art is a
        // single 32 x 32 cell, hence cell 0.
        if (const uint32_t marker = GmCtlItemImageMarker(m_flags))
            AddModel(marker, s_itemImageMaterials[marker == MODEL_MARKER_A ? MAT_MARKER_A : MAT_MARKER_B],
                     marker == MODEL_MARKER_A ? int32_t(MARKER_A_CELL) : 0, 0xFFFFFFFF, 5);
        const int32_t key = GmCtlItemImageKeyCell(m_keyCode);
        if (key >= 0)
            AddModel(MODEL_KEY, s_itemImageMaterials[MAT_KEY], key, 0xFFFFFFFF, 5);
        if (m_flags & GM_CTL_ITEM_FLAG_STACK_COUNT) {
            uint32_t digits[4];
            const uint32_t n = GmCtlItemImageDigits(Count(), digits);
            // Digits fill the models from the left: a count of 250 puts 2, 5 and 0 in models 6, 7
            // and 8 and leaves 9 unused.
            for (uint32_t i = 0; i < n; ++i)
                AddModel(MODEL_DIGIT + i, s_itemImageMaterials[MAT_DIGITS], int32_t(digits[i]), 0xFFFFFFFF,
                         6);
        }
        // Last, because it hands m_iconMaterial to the placeholder, and IconMaterial filled that
        // field earlier in this same build.
        CheckDownload();
    }

    // The flags that pick the background's tint: the item's, or a PvP item row's (its word 6, the
    // one the item names are composed from); a PvP unlock has none.
    uint32_t ItemFlags() const {
        if (m_type == GM_CTL_ITEM_TYPE_INVENTORY && m_itemId && ItemCliValidate(m_itemId))
            return ItemCliGetData(m_itemId)->flags;
        // The row number is checked against the table size before the lookup. Index 4 is word 6,
        // since the kept words begin at word 2.
        if (m_type == GM_CTL_ITEM_TYPE_PVP_ITEM && m_itemId < ITEM_PVP_ITEM_COUNT)
            return ConstItemPvpGetItem(m_itemId)->word[PVP_ITEM_WORD_FLAGS];
        return 0;
    }

    // While the icon's file has not arrived a placeholder covers the image and polls for it.
    void CheckDownload() {
        uint32_t fileId = 0;
        // Three reasons to do nothing: no file is named, the file is already there, or a
        // placeholder is already waiting. The last one matters because content can be rebuilt many
        // times during one download.
        if (!IconFile(m_itemId, m_type, &fileId) || ArchiveFileExists(nullptr, fileId, 0) ||
            FrameGetChild(m_frameId, GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD))
            return;
        // The material is only lent and may be null; the child's create message takes its own
        // duplicate, so the next rebuild may close this one.
        GmCtlItemImageDownloadParam param = {m_itemId, m_iconMaterial, m_type};
        const HFrame child = FrameCreate(m_frameId, 128, GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD,
                                         GmCtlItemImageDownloadProc, &param, nullptr);
        FrameSetSiblingLayer(child, 1);
        FrameSetMouseFlags(child, 0, ~0u);
    }

    float m_contentHeight = 0;
};

// State of the placeholder: the item it waits for and its own duplicate of the icon material.
// There is no destructor, so the destroy message has to close the material.
class CItemDownload {
public:
    HFrame m_frameId = 0;
    uint32_t m_itemId = 0;
    HGrMaterial m_material = nullptr;
    uint32_t m_type = 0;
};

}  // namespace

// Returning 0 ends a message here, while break passes it on to FrameDefProc as well, as create,
// destroy and content building do.
uint32_t GmCtlItemImageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            ItemImageClassRegister();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ItemImageClassUnregister();
            return 0;
        case FRAME_MSG_CREATE: {
            auto* image = GmCtlObjNew<CItemImage>(hdr, "!*hdr.param");
            // Set before Create, which may already attach a tooltip to this frame.
            image->m_frameId = hdr.frameId;
            image->Create(data ? *static_cast<const GmCtlItemImageCreateParam* const*>(data) : nullptr);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<CItemImage>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            if (*hdr.param)
                GmCtlObjOf<CItemImage>(hdr)->OnContent(*static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Only the placeholder's arrival notice is handled here; any other notification goes
            // to the default procedure.
            if (notify->childCode == GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD &&
                notify->notifyId == GM_CTL_ITEM_IMAGE_NOTIFY_ARRIVED) {
                // The rebuild fetches the icon again, now that its file can be read.
                FrameInvalidateContent(hdr.frameId);
                return 0;
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The default runs first and the size is written afterwards, so the control's own
            // width and height, 1 x 1 until a size message, replace whatever it put there.
            const uint32_t result = FrameDefProc(hdr, data, out);
            const CItemImage* image = GmCtlObjOf<CItemImage>(hdr);
            *static_cast<FrameMeasureMsg*>(data)->result = {image->m_width, image->m_height};
            return result | 1;
        }
        case GM_CTL_ITEM_IMAGE_MSG_GET_ITEM:
            *static_cast<uint32_t*>(out) = GmCtlObjOf<CItemImage>(hdr)->m_itemId;
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_GET_COUNT:
            *static_cast<uint32_t*>(out) = GmCtlObjOf<CItemImage>(hdr)->Count();
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_SET_COUNT:
            // The number travels in the pointer itself. The cast to 32 bits turns a pointer-sized
            // -1 into the uint32_t(-1) that clears the override.
            GmCtlObjOf<CItemImage>(hdr)->SetCount(uint32_t(uintptr_t(data)));
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS:
            GmCtlObjOf<CItemImage>(hdr)->m_flags = uint32_t(uintptr_t(data));
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_SET_KEY:
            GmCtlObjOf<CItemImage>(hdr)->m_keyCode = uint32_t(uintptr_t(data));
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_SET_ITEM:
            if (!data)
                AssertFailed("data", __FILE__, __LINE__);
            GmCtlObjOf<CItemImage>(hdr)->SetItem(*static_cast<const GmCtlItemImageItem*>(data));
            return 0;
        case GM_CTL_ITEM_IMAGE_MSG_SET_SIZE: {
            if (!data)
                AssertFailed("data", __FILE__, __LINE__);
            CItemImage* image = GmCtlObjOf<CItemImage>(hdr);
            const auto* size = static_cast<const GmCtlItemImageSize*>(data);
            image->m_width = size->width;
            image->m_height = size->height;
            // The size is read back only by the measure message, so a new layout is needed for it
            // to count.
            FrameRelayout(hdr.frameId);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmCtlItemImageDownloadProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // Unlike the counted image class, this class expects exactly one registration at a
            // time: a second one without an unregister asserts.
            if (s_itemImageDownloadList)
                AssertFailed("!sm_imageList", __FILE__, __LINE__);
            s_itemImageDownloadList = FrameImageListCreateFromArt(17, 7, 0, {56, 56}, {64, 64},
                                                                  UiCtlArt::CPath(GmItemArt::DOWNLOAD), 1);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!s_itemImageDownloadList)
                AssertFailed("sm_imageList", __FILE__, __LINE__);
            FrameImageListClose(s_itemImageDownloadList);
            s_itemImageDownloadList = nullptr;
            return 0;
        case FRAME_MSG_CREATE: {
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            const auto* param =
                data ? *static_cast<const GmCtlItemImageDownloadParam* const*>(data) : nullptr;
            // Parameter, item key and type are all required here, as the timer needs key and type
            // to find the file again.
            if (!param)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            if (!param->itemKey)
                AssertFailed("m_itemId", __FILE__, __LINE__);
            if (param->type >= GM_CTL_ITEM_TYPES)
                AssertFailed("m_type < GM_CTL_ITEM_TYPES", __FILE__, __LINE__);
            auto* download = GmCtlObjNew<CItemDownload>(hdr, "!*hdr.param");
            download->m_frameId = hdr.frameId;
            download->m_itemId = param->itemKey;
            // The image closes its own material at its next rebuild, so the placeholder keeps a
            // separate handle.
            download->m_material = Duplicate(param->material);
            download->m_type = param->type;
            FrameSetTimer(hdr.frameId, 0, DOWNLOAD_POLL_SECONDS);
            break;
        }
        case FRAME_MSG_DESTROY:
            // Must come before GmCtlObjFree, which releases the memory holding the handle. The
            // test covers a frame that has no instance.
            if (*hdr.param)
                CloseMaterial(&GmCtlObjOf<CItemDownload>(hdr)->m_material);
            GmCtlObjFree<CItemDownload>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if ((p->layers & 1) && s_itemImageDownloadList)
                FrameSetLayerImage(hdr.frameId, p->clientRect, s_itemImageDownloadList, 0, 0, nullptr);
            break;
        }
        case FRAME_MSG_TIMER: {
            const CItemDownload* download = GmCtlObjOf<CItemDownload>(hdr);
            uint32_t fileId = 0;
            // Polling also stops when IconFile names no file any more, for example when the item
            // no longer validates; waiting on would never end.
            if (!IconFile(download->m_itemId, download->m_type, &fileId) ||
                ArchiveFileExists(nullptr, fileId, 0)) {
                FrameFadeOpacity(hdr.frameId, 1.0f, 0.0f, DOWNLOAD_FADE_SECONDS, 0);
                // Reaches the image as its notify message, which makes it rebuild beneath the
                // fading placeholder.
                FrameNotify(hdr.frameId, GM_CTL_ITEM_IMAGE_NOTIFY_ARRIVED, nullptr, nullptr);
            } else {
                // Set again only while the file is missing, so polling ends with the branch above.
                FrameSetTimer(hdr.frameId, 0, DOWNLOAD_POLL_SECONDS);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Goes through the cached frames and writes a line for each visible inventory item that still
// validates. Fields are separated by tabs, so frame 12 showing item 345 with a count of 250 gives
// item, 12, 345, 250 and a line end.
void GmCtlItemImageDumpLines(TArray<char>* out) {
    TArray<HFrame> frames;
    FrameCacheGetFrames(&frames);
    for (const HFrame id : frames) {
        if (!FrameIsVisible(id))
            continue;
        const auto* image = static_cast<const CItemImage*>(FrameGetClassInstance(id, GmCtlItemImageProc));
        // The class instance is null for a frame that is not an item image, so this test also
        // picks out the right frames.
        if (!image || !image->m_itemId || image->m_type != GM_CTL_ITEM_TYPE_INVENTORY ||
            !ItemCliValidate(image->m_itemId))
            continue;
        // The raw count, not the digits drawn: 0 and 1 appear here although the image shows no
        // number for them.
        uint32_t count = 0;
        FrameSendMsg(id, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &count);
        for (const char* c = "item"; *c; ++c)
            out->Add(*c);
        for (const int64_t value : {int64_t(id), int64_t(image->m_itemId), int64_t(count)}) {
            out->Add('\t');
            FrameDumpAppendNumber(out, value);
        }
        out->Add('\n');
    }
}

// 0 means either an empty slot or a frame that is not an item image; callers cannot tell the two
// apart.
uint32_t GmCtlItemImageGetItem(HFrame frame) {
    const auto* image = static_cast<const CItemImage*>(FrameGetClassInstance(frame, GmCtlItemImageProc));
    return image ? image->m_itemId : 0;
}

void GmCtlItemImageSetItem(HFrame frame, uint32_t itemKey, uint32_t type, uint32_t value) {
    // The structure's order is value, key, type, which differs from the order of this function's
    // parameters.
    GmCtlItemImageItem item = {value, itemKey, type};
    FrameSendMsg(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
}

void GmCtlItemImageSetFlags(HFrame frame, uint32_t flags) {
    FrameSendMsg(frame, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, reinterpret_cast<void*>(uintptr_t(flags)), nullptr);
}

// Order decides: the no-background flags beat selected, and selected beats inactive. Selected and
// inactive together give background cell 2, while the overlay still takes cell 3.
int32_t GmCtlItemImageBackgroundCell(uint32_t flags) {
    if (flags & (GM_CTL_ITEM_FLAG_NO_BACKGROUND | GM_CTL_ITEM_FLAG_NO_BACKGROUND_2))
        return -1;
    if (flags & GM_CTL_ITEM_FLAG_SELECTED)
        return 2;
    return (flags & GM_CTL_ITEM_FLAG_INACTIVE) ? 3 : 0;
}

uint32_t GmCtlItemImageOverlayCell(uint32_t flags) {
    if (flags & GM_CTL_ITEM_FLAG_INACTIVE)
        return 3;
    if (flags & GM_CTL_ITEM_FLAG_DIMMED)
        return 2;
    return (flags & GM_CTL_ITEM_FLAG_HIGHLIGHT) ? 1 : 0;
}

// White leaves the art's colours as they are. The item's bits are tested in a fixed order and the
// first match wins, so flags 0x10 and 0x400000 together give 0xFF00FF00, not 0xFFAF78FF.
uint32_t GmCtlItemImageTint(uint32_t flags, bool hasItem, bool preference, uint32_t itemFlags) {
    if (GmCtlItemImageBackgroundCell(flags) != 0 || !hasItem || !preference)
        return 0xFFFFFFFF;
    if (itemFlags & 0x10)
        return (itemFlags & 0x10000000) ? 0xFFED1C24 : 0xFF00FF00;
    if (itemFlags & 0x400000)
        return 0xFFAF78FF;
    if (itemFlags & 0x20000)
        return 0xFFFFD232;
    return 0xFFFFFFFF;
}

// Cells 0 to 8 come from either of two code ranges, cell 9 from 48 or 95, and cells 10 to 21 from
// 32 to 43. So 49 and 96 both give 0, and 43 gives 21, within the key art's 5 x 5 cells.
int32_t GmCtlItemImageKeyCell(uint32_t keyCode) {
    if (keyCode >= 49 && keyCode <= 57)
        return int32_t(keyCode - 49);
    if (keyCode >= 96 && keyCode <= 104)
        return int32_t(keyCode - 96);
    if (keyCode == 48 || keyCode == 95)
        return 9;
    if (keyCode >= 32 && keyCode <= 43)
        return int32_t(keyCode - 32 + 10);
    return -1;
}

uint32_t GmCtlItemImageDigits(uint32_t count, uint32_t digits[4]) {
    // Limits the result to four digits, the size of the caller's array and the number of digit
    // models.
    if (count > GM_CTL_ITEM_COUNT_SHOWN_MAX)
        count = GM_CTL_ITEM_COUNT_SHOWN_MAX;
    const uint32_t n = count >= 1000 ? 4 : count >= 100 ? 3 : count >= 10 ? 2 : count >= 2 ? 1 : 0;
    // Fills from the last digit back. For 250, n is 3: digits[2] = 0, digits[1] = 5, digits[0] =
    // 2. Entries from n upwards are not written, so callers must read only the first n.
    for (uint32_t i = n; i-- > 0; count /= 10)
        digits[i] = count % 10;
    return n;
}

uint32_t GmCtlItemImageMarker(uint32_t flags) {
    if (flags & GM_CTL_ITEM_FLAG_MARKER_B)
        return MODEL_MARKER_B;
    return (flags & GM_CTL_ITEM_FLAG_MARKER_A) ? uint32_t(MODEL_MARKER_A) : 0u;
}

void GmCtlItemImageCellOrigin(uint32_t cell, uint32_t width, uint32_t height, uint32_t cellWidth,
                              uint32_t cellHeight, uint32_t* column, uint32_t* row) {
    // Whole cells only; leftover texels at the right and bottom are not counted. A 128 x 64 art
    // with 20 x 20 cells has 6 x 3 = 18 cells, and both cell sizes must be above 0.
    const uint32_t across = width / cellWidth, down = height / cellHeight;
    // A negative cell cast to unsigned by the caller becomes a huge number and is caught here too.
    if (!(cell < across * down))
        AssertFailed("imageIndex < (imageCounts.x * imageCounts.y)", __FILE__, __LINE__);
    *column = cell % across;
    *row = cell / across;
}

// Gives the table's unscaled values, before AddModel applies the height and the aspect.
void GmCtlItemImageModelRect(uint32_t modelIndex, float rect[4]) {
    if (!(modelIndex < ITEM_MODELS))
        AssertFailed("modelIndex < ITEM_MODELS", __FILE__, __LINE__);
    for (uint32_t i = 0; i < 4; ++i)
        rect[i] = MODEL_ART[modelIndex].rect[i];
}
