// The inventory slot: its state and the image flags it derives, pressing and dragging out, the
// answers to drags over it, drops, use drags; and the trash with its confirmation.
#include "Game/Ui/Game/Controls/InvSlot.h"

#include "Base/Os/Assert.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/UiMsg.h"

namespace {

// This is both the number of images cut from the backgrounds art and the bound OnContent checks
// before it uses a slot's kind as an image index. The two uses have to agree.
constexpr uint32_t SLOT_BACKGROUND_IMAGES = 20;
constexpr uint32_t SLOT_APPEARANCE_FIELD = 6;
constexpr float SLOT_HOVER_SECONDS = 0.5f;
constexpr uint32_t SLOT_BAG_SLOT_HELD = 4;
constexpr uint32_t SLOT_ITEM_TYPE_BAG = 3;
// The item client's answer for an item or type that has no equipment slot. It is compared with
// both ItemCliGetEquipSlot and ItemCliGetSlotForType.
constexpr uint32_t SLOT_NO_EQUIP_SLOT = 9;
constexpr uint32_t SLOT_TEXT_DESTROY = 23;
constexpr uint32_t SLOT_TEXT_KEEP = 24;
constexpr uint32_t SLOT_UPGRADE_SOUND_DEFAULT = 0x3879;
constexpr uint32_t SLOT_ITEM_NAME_OPTIONS = 255;

// Shared by the slots and counted by s_invSlotCount: the first Create loads it and the last
// Destroy closes it. The art is therefore chosen once, and slots made later use it as it is.
HFrameImageList s_invSlotBackgrounds;
uint32_t s_invSlotCount;

// Bits of m_press. A press that becomes a drag holds both (3), while a use drag holds only
// PRESS_DRAGGING (2). Tests for exactly PRESS_DOWN therefore mean a press that has not turned into
// a drag.
enum : uint32_t { PRESS_DOWN = 1, PRESS_DRAGGING = 2 };

// Item 0 means no item and is rejected before the item client is asked. Callers rely on this check
// before they dereference ItemCliGetData.
bool Valid(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId);
}

bool IsBag(uint32_t itemId) {
    return Valid(itemId) && ItemCliGetData(itemId)->type == SLOT_ITEM_TYPE_BAG;
}

uint32_t BagItemCount(uint32_t itemId) {
    uint32_t bagSlot = ITEM_BAG_SLOT_NONE, count = 0;
    ItemCliGetKindData(itemId, &bagSlot, &count);
    return count;
}

// A stricter test than Valid: the item must also have its detail loaded. Usable and the upgrade
// check build on it.
bool Detailed(uint32_t itemId) {
    return Valid(itemId) && ItemCliIsDetailLoaded(itemId);
}

bool Usable(uint32_t itemId) {
    return Detailed(itemId) && ItemCliIsUsable(itemId);
}

void PlayToolSound() {
    GmItemPlaySound(InvArt::SOUND_TOOL);
}

// One object per slot frame, created and freed by InvSlotProc. It holds the slot's state and turns
// it into image flags for GmCtlItemImageProc, which is subclassed onto the same frame; the slot
// itself paints only the background. It changes no inventory contents on a drop, but notifies its
// parent, broadcasts, or calls the item client.
class CInvSlot {
public:
    uint32_t m_kind = INV_SLOT_KIND_PLAIN;
    Vec2 m_pressAt = {0, 0};
    // The slot's own duplicate of a use drag's overlay, released by ReleaseOverlay. It is null
    // during an ordinary drag, and OnGameMsg uses that to tell the two apart.
    HGrTexture m_dragOverlayTexture = nullptr;
    // The type classes of items that may be used on this slot. The initial 0 matches no class, so
    // nothing is usable until INV_SLOT_MSG_SET_CLASSES arrives.
    uint32_t m_classMask = 0;
    HFrame m_frameId = 0;
    uint32_t m_itemId = 0;
    uint32_t m_flags = 0;
    uint32_t m_press = 0;
    bool m_highlight = false;
    // Any non-zero value counts as marked. The mark belongs to the item shown, so SetItem clears
    // it when the item changes.
    uint32_t m_marked = 0;
    // The item that the last Effect call judged a move, or 0. OnHoverTimer reads it because the
    // timer message does not carry the dragged item.
    uint32_t m_draggedItem = 0;

    // Covers a slot freed in the middle of a use drag, since Destroy ends the drag frame but
    // leaves the overlay alone.
    ~CInvSlot() { ReleaseOverlay(); }

    void Create() {
        // The post-increment lets only the slot that finds the count at 0 load the images, while
        // every slot is still counted for the release in Destroy.
        if (!s_invSlotCount++) {
            CompositeSummary summary;
            const bool alt = CompositeGetSummary(nullptr, &summary) &&
                             CharCliAppearanceGet(SLOT_APPEARANCE_FIELD, summary.appearance) != 0;
            s_invSlotBackgrounds = FrameImageListCreateFromArt(
                17, 7, 0, {52, 64}, {260, 256},
                UiCtlArt::CPath(alt ? InvArt::BACKGROUNDS : InvArt::BACKGROUNDS_ALT), SLOT_BACKGROUND_IMAGES);
        }
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        FrameSetGamepadFlags(m_frameId, 0x38, 0);
        // The item image procedure has to be on the frame before SendImageFlags below, as those
        // flags are meant for it.
        FrameSubclass(m_frameId, GmCtlItemImageProc, 0);
        // These broadcasts reach the object only if SlotMessage lists them too, and OnGameMsg then
        // needs a case for each. A new message has to be added in all three places.
        for (const uint32_t msg : {UI_MSG_ITEM_ICON_CHANGED, UI_MSG_ITEM_REMOVED, UI_MSG_INV_APPLY_TOOL,
                                   UI_MSG_INV_SALVAGE_ITEM, UI_MSG_INV_ITEM_FOCUS})
            FrameRegisterMsg(m_frameId, msg);
        SendImageFlags();
        FrameInvalidateContent(m_frameId);
    }

    void Destroy() {
        if (m_press & PRESS_DRAGGING)
            FrameEndDragFrame();
        // Testing the count before decrementing keeps it from wrapping below zero. The pointer is
        // cleared so that the check in OnContent notices a list that is no longer loaded.
        if (s_invSlotCount && !--s_invSlotCount) {
            FrameImageListClose(s_invSlotBackgrounds);
            s_invSlotBackgrounds = nullptr;
        }
    }

    void ReleaseOverlay() {
        if (m_dragOverlayTexture)
            GrTextureClose(m_dragOverlayTexture);
        m_dragOverlayTexture = nullptr;
    }

    // Derives the whole flag word afresh from the slot's state, so any change to m_flags,
    // m_highlight, m_marked, m_kind or m_itemId has to be followed by a call. It does not
    // invalidate the frame; callers do that where they need it.
    void SendImageFlags() {
        GmCtlItemImageSetFlags(m_frameId,
                               InvSlotImageFlags(m_flags, m_highlight, m_marked != 0, m_kind, m_itemId != 0));
    }

    // Replaces the whole word. The slot keeps its own DRAGGING and FOCUS bits in it, so code
    // inside the class passes m_flags with one bit changed, and a value sent from outside
    // overwrites those bits as well.
    void SetFlags(uint32_t flags) {
        if (flags == m_flags)
            return;
        m_flags = flags;
        SendImageFlags();
        FrameInvalidate(m_frameId);
    }

    void HoverCursor() {
        if (m_itemId)
            FrameSetCursorFile(m_frameId, UiCtlArt::CPath(InvArt::CURSOR_HOVER), 7, 14);
        else
            FrameClearCursor(m_frameId);
    }

    // Setting the same item again does nothing, so its mark survives a refresh. For a new item the
    // mark is cleared before the flags are derived, otherwise the new picture would show as
    // selected.
    void SetItem(uint32_t itemId) {
        if (itemId == m_itemId)
            return;
        m_itemId = itemId;
        GmCtlItemImageSetItem(m_frameId, itemId);
        m_marked = 0;
        SendImageFlags();
        FrameInvalidateContent(m_frameId);
        HoverCursor();
    }

    void OnContent(const FrameContentParams& p) {
        if (!(p.layers & 1))
            return;
        if (!s_invSlotBackgrounds)
            AssertFailed("s_backgroundImageList", __FILE__, __LINE__);
        // The background is painted for an empty slot of any kind but plain, and behind an item
        // only for the open bag and equipped kinds. InvSlotImageFlags sets NO_BACKGROUND under the
        // same conditions, so the two have to be changed together.
        if ((m_flags & (INV_SLOT_FLAG_DRAGGING | INV_SLOT_FLAG_INACTIVE)) || m_marked ||
            m_kind == INV_SLOT_KIND_PLAIN ||
            (m_itemId && m_kind != INV_SLOT_KIND_OPEN_BAG && m_kind != INV_SLOT_KIND_EQUIPPED))
            return;
        // The kind arrives by message without a range check. A kind of 20 or more has no image and
        // paints nothing.
        if (m_kind < SLOT_BACKGROUND_IMAGES)
            FrameSetLayerImage(m_frameId, {0, 0, p.width, p.height}, s_invSlotBackgrounds, m_kind, 0,
                               nullptr);
    }

    // ---- Pressing and dragging out ----

    void OnButtonDown(const FrameMouseMsg& mouse) {
        if (mouse.button != 0)
            return;
        // The second press of a double click leaves m_press alone. It was cleared by the first
        // release, so the release that follows is not reported as another click.
        if (mouse.flags & FRAME_MOUSE_EVENT_DOUBLE) {
            if (m_itemId) {
                Vec2 point = FrameMapPoint(m_frameId, {mouse.x, mouse.y}, FrameGetParent(m_frameId));
                FrameNotify(m_frameId, INV_SLOT_NOTIFY_DOUBLE_CLICKED, &point, nullptr);
            }
            return;
        }
        m_pressAt = {mouse.x, mouse.y};
        m_press = PRESS_DOWN;
    }

    void OnMouseMove(const FrameMouseMsg& mouse) {
        // Also false once dragging has begun, when m_press is 3, so further movement cannot start
        // a second drag.
        if (m_press != PRESS_DOWN)
            return;
        const float dx = mouse.x - m_pressAt.x, dy = mouse.y - m_pressAt.y;
        // Squared lengths are compared to avoid a square root: a move of 3 across and 4 down gives
        // 25. When a locked or empty slot returns here, m_press stays PRESS_DOWN, so releasing the
        // button still counts as a click.
        if (dx * dx + dy * dy < INV_SLOT_DRAG_DISTANCE_SQUARED || !m_itemId ||
            (m_flags & INV_SLOT_FLAG_LOCKED))
            return;
        GmCtlItemImageCreateParam image = {INV_SLOT_DRAG_IMAGE_FLAGS, 0, m_itemId,
                                           GM_CTL_ITEM_TYPE_INVENTORY};
        // The image follows the pointer by its centre, wherever in the slot the press began.
        FrameBeginDragFrame(0, GmCtlItemImageProc, &image, INV_SLOT_DRAG_WIDTH, INV_SLOT_DRAG_HEIGHT,
                            INV_SLOT_DRAG_WIDTH / 2, INV_SLOT_DRAG_HEIGHT / 2);
        // The payload is the item id, which the target reads back through drag.data. A bag gets
        // its own drag type because targets judge it by whether it is empty.
        FrameDragStart(m_frameId, 0, 1, IsBag(m_itemId) ? INV_DRAG_BAG : INV_DRAG_ITEM, &m_itemId,
                       sizeof m_itemId);
        m_press |= PRESS_DRAGGING;
        SetFlags(m_flags | INV_SLOT_FLAG_DRAGGING);
    }

    void OnButtonUp(const FrameMouseMsg& mouse) {
        if (mouse.button != 0)
            return;
        // Must be worked out before the bit is cleared. After a drag m_press is 3, so the release
        // is no click and leaves 2, which stays until OnDragEnded.
        const bool click = m_press == PRESS_DOWN && mouse.primary;
        m_press &= ~PRESS_DOWN;
        if (!click)
            return;
        Vec2 point = FrameMapPoint(m_frameId, {mouse.x, mouse.y}, FrameGetParent(m_frameId));
        // The parent may destroy this slot while it handles the click. The frame and item are
        // copied first, and after the notification no member is touched; the focus broadcast is
        // sent only if the frame still exists.
        const HFrame frame = m_frameId;
        const uint32_t item = m_itemId;
        FrameNotify(frame, INV_SLOT_NOTIFY_CLICKED, &point, nullptr);
        if (item && FrameIsValid(frame)) {
            const uint32_t focus[2] = {frame, item};
            FrameBroadcastMsg(UI_MSG_INV_ITEM_FOCUS, focus, nullptr);
        }
    }

    // Undoes either kind of drag; ReleaseOverlay does nothing when there was no overlay.
    // HoverCursor replaces the cursor set by OnDragFeedback, and the parent is told last, when the
    // slot is back at rest and no member is needed any more.
    void OnDragEnded() {
        m_press = 0;
        SetFlags(m_flags & ~INV_SLOT_FLAG_DRAGGING);
        ReleaseOverlay();
        FrameEndDragFrame();
        HoverCursor();
        FrameNotify(m_frameId, INV_SLOT_NOTIFY_DRAG_ENDED, nullptr, nullptr);
    }

    // Runs on the slot the drag came from and shows the target's answer as a cursor. Any other
    // drag type asserts, so StartUseDrag must be given one of the kinds listed here.
    void OnDragFeedback(const FrameDragSourceMsg& drag) {
        switch (drag.type) {
            case INV_DRAG_ITEM:
            case INV_DRAG_BAG:
                FrameSetCursorFile(
                    m_frameId,
                    UiCtlArt::CPath(drag.accept > 0 ? InvArt::CURSOR_DROP : InvArt::CURSOR_NO_DROP), 0, 0);
                break;
            case INV_DRAG_UPGRADE:
            case INV_DRAG_DYE:
            case INV_DRAG_TOOL:
            case INV_DRAG_USE:
                if (m_dragOverlayTexture)
                    FrameSetCursorTexture(m_frameId, m_dragOverlayTexture);
                break;
            // The answer here is a result of GmItemCanUseOn, not a plain yes or no. Only
            // GM_ITEM_USE_APPLIES shows the drop cursor; another positive result does not.
            case INV_DRAG_SALVAGE:
                FrameSetCursorFile(
                    m_frameId,
                    UiCtlArt::CPath(drag.accept == int32_t(GM_ITEM_USE_APPLIES) ? InvArt::CURSOR_DROP
                                                                                : InvArt::CURSOR_NO_DROP),
                    0, 0);
                break;
            default:
                AssertFailed("No valid case for switch variable 'msg.code'", __FILE__, __LINE__);
        }
    }

    // Begins a drag on request instead of from mouse movement, for using the slot's item on
    // another. No drag image is created: the overlay, if given, becomes the cursor. The previous
    // overlay must already be released, or its texture would be lost.
    void StartUseDrag(const InvSlotUseDrag& drag) {
        if (m_dragOverlayTexture)
            AssertFailed("!m_dragOverlayTexture", __FILE__, __LINE__);
        m_dragOverlayTexture = drag.overlay ? GrTextureDuplicate(drag.overlay) : nullptr;
        m_press = PRESS_DRAGGING;
        SetFlags(m_flags | INV_SLOT_FLAG_DRAGGING);
        FrameDragStart(m_frameId, 0, 0, drag.kind, &m_itemId, sizeof m_itemId);
    }

    // ---- Drags over the slot ----

    bool HoldsHeldBag() const { return m_itemId && m_itemId == ItemCliGetBagItemId(SLOT_BAG_SLOT_HELD); }

    // Effect and OnDrop both ask this, so a drop makes the same choice between using and moving
    // that the hover showed. With a class mask of 6, an item of class 4 passes (4 & 6 = 4) and one
    // of class 1 does not.
    bool WouldUse(uint32_t item) const {
        return Usable(item) && (ItemCliGetTypeClass(item) & m_classMask) && !(m_flags & INV_SLOT_FLAG_LOCKED);
    }

    // Keeps an item from being used on itself when it is dropped back on its own slot.
    bool HoldsOther(uint32_t item) const { return m_itemId && m_itemId != item; }

    // Decides what dropping the item here would do. An occupied slot holding an equipped bag
    // starts as refused, and the switch may then replace that: an item that passes WouldUse still
    // gives INV_EFFECT_USE. Where no case applies, the starting value stands.
    int32_t Effect(uint32_t kind, uint32_t item) {
        m_draggedItem = 0;
        int32_t effect = INV_EFFECT_NONE;
        // The range test depends on the order of the drag types: those numbered from
        // INV_DRAG_UPGRADE to INV_DRAG_TOOL are covered, and one inserted between them would be
        // too.
        if ((kind == INV_DRAG_ITEM || kind == INV_DRAG_BAG ||
             (kind >= INV_DRAG_UPGRADE && kind <= INV_DRAG_TOOL)) &&
            m_itemId && GmItemIsEquippedBag(m_itemId))
            effect = INV_EFFECT_REFUSED;
        switch (kind) {
            case INV_DRAG_RECORD:
                if (!m_itemId)
                    effect = INV_EFFECT_MOVE;
                break;
            case INV_DRAG_ITEM:
                if (WouldUse(item)) {
                    // Otherwise the item moves if the slot accepts items and does not already hold
                    // this one. REFUSE_EQUIPPED matters only when the slot is occupied: an item
                    // with equipment slot 2 is then turned away, while one answering 9 (none), or
                    // either of them over an empty slot, may move.
                    effect = INV_EFFECT_USE;
                } else if ((m_flags & INV_SLOT_FLAG_ACCEPT_ITEMS) && item != m_itemId &&
                           !(m_itemId && (m_flags & INV_SLOT_FLAG_REFUSE_EQUIPPED) && Valid(item) &&
                             ItemCliGetEquipSlot(item) != SLOT_NO_EQUIP_SLOT)) {
                    effect = INV_EFFECT_MOVE;
                    m_draggedItem = item;
                }
                break;
            case INV_DRAG_BAG:
                if (item != m_itemId && Valid(item)) {
                    const uint32_t count = BagItemCount(item);
                    // Empty and filled bags are allowed by separate flags: a bag with 0 items
                    // needs ACCEPT_EMPTY_BAGS and one with 3 needs ACCEPT_FULL_BAGS.
                    if (((m_flags & INV_SLOT_FLAG_ACCEPT_EMPTY_BAGS) && !count) ||
                        ((m_flags & INV_SLOT_FLAG_ACCEPT_FULL_BAGS) && count)) {
                        effect = INV_EFFECT_MOVE;
                        m_draggedItem = item;
                    }
                }
                break;
            case INV_DRAG_UPGRADE:
                // Both items must have their detail loaded before their data is read. Of the four
                // flag combinations only one fails: an upgrade with 0x4000000 on a target without
                // 0x8000000.
                if (HoldsOther(item) && Detailed(m_itemId) && Detailed(item) &&
                    ItemCliCanApplyComponent(m_itemId, item) &&
                    (!(ItemCliGetData(item)->flags & 0x4000000) ||
                     (ItemCliGetData(m_itemId)->flags & 0x8000000)))
                    effect = INV_EFFECT_UPGRADE;
                break;
            case INV_DRAG_DYE:
                if (m_itemId && GmItemCanDye(m_itemId))
                    effect = INV_EFFECT_DYE;
                break;
            case INV_DRAG_TOOL:
                if (HoldsOther(item))
                    effect = INV_EFFECT_TOOL;
                break;
            case INV_DRAG_SALVAGE:
                effect = m_itemId && Valid(item) ? int32_t(GmItemCanUseOn(m_itemId, item)) : 0;
                break;
            default:
                break;
        }
        // The bag in the held slot takes only usable items, so any other move is withdrawn.
        // m_draggedItem stays set, and OnHoverTimer applies the same test to it.
        if ((kind == INV_DRAG_ITEM || kind == INV_DRAG_BAG) && effect == INV_EFFECT_MOVE && HoldsHeldBag() &&
            !Usable(item))
            effect = INV_EFFECT_NONE;
        return effect;
    }

    void SetHighlight(bool on) {
        if (on == m_highlight)
            return;
        m_highlight = on;
        SendImageFlags();
    }

    // The effect goes back through drag.accept, where OnDrop reads it again. Any non-zero effect
    // lights the slot.
    void OnDragOver(const FrameDragTargetMsg& drag) {
        const uint32_t item = drag.data ? *static_cast<const uint32_t*>(drag.data) : 0;
        const int32_t effect = Effect(drag.type, item);
        *drag.accept = effect;
        SetHighlight(effect != 0);
    }

    // Entering starts a half-second timer. Leaving stops it, so a drag that only passes over the
    // slot does not report a hover.
    void OnDragHover(bool entering) {
        if (entering) {
            FrameSetTimer(m_frameId, 0, SLOT_HOVER_SECONDS);
        } else {
            FrameKillTimer(m_frameId, 0);
            SetHighlight(false);
        }
    }

    void OnHoverTimer() {
        if (HoldsHeldBag() && !Usable(m_draggedItem))
            return;
        // The slot's own item is passed as the pointer's value, not as an address; it is 0 for an
        // empty slot.
        FrameNotify(m_frameId, INV_SLOT_NOTIFY_HOVERED, reinterpret_cast<void*>(uintptr_t(m_itemId)),
                    nullptr);
    }

    void OnDrop(const FrameDragTargetMsg& drag) {
        if (*drag.accept == INV_EFFECT_REFUSED)
            return;
        // The parent or a broadcast listener may destroy the slot during the switch, so the frame
        // is kept in a local and checked before the highlight is touched at the end.
        const HFrame frame = m_frameId;
        const uint32_t item = drag.data ? *static_cast<const uint32_t*>(drag.data) : 0;
        InvSlotMove move = {item, (drag.modifiers & INV_DROP_SPLIT_MODIFIER) ? 1u : 0u};
        switch (drag.type) {
            case INV_DRAG_RECORD:
                FrameNotify(frame, INV_SLOT_NOTIFY_RECORD_DROPPED, const_cast<void*>(drag.data), nullptr);
                break;
            case INV_DRAG_ITEM:
                // Using is tried before moving, in the same order as in Effect.
                if (WouldUse(item))
                    FrameNotify(frame, INV_SLOT_NOTIFY_USE, reinterpret_cast<void*>(uintptr_t(item)),
                                nullptr);
                else if (m_flags & INV_SLOT_FLAG_ACCEPT_ITEMS)
                    FrameNotify(frame, INV_SLOT_NOTIFY_MOVE, &move, nullptr);
                break;
            case INV_DRAG_BAG:
                FrameNotify(frame, INV_SLOT_NOTIFY_MOVE, &move, nullptr);
                break;
            case INV_DRAG_UPGRADE:
                if (HoldsOther(item))
                    ApplyUpgrade(m_itemId, item);
                break;
            case INV_DRAG_DYE:
                if (HoldsOther(item))
                    Dye(item, m_itemId);
                break;
            case INV_DRAG_TOOL:
                if (HoldsOther(item))
                    UseTool(item, m_itemId);
                break;
            case INV_DRAG_SALVAGE:
                if (HoldsOther(item))
                    Salvage(item, m_itemId);
                break;
            default:
                break;
        }
        if (FrameIsValid(frame))
            SetHighlight(false);
    }

    // ---- Using one item on another ----

    static void Dye(uint32_t dye, uint32_t target) {
        if (!Valid(target))
            return;
        // Types without an equipment slot are dyed directly, with a list of one dye. For the rest
        // nothing is dyed here and no sound plays: the dye and target are broadcast for a listener
        // to handle.
        if (ItemCliGetSlotForType(ItemCliGetData(target)->type) == SLOT_NO_EQUIP_SLOT) {
            ItemCliDyeItem(target, 1, &dye);
            PlayToolSound();
        } else {
            const uint32_t words[2] = {dye, target};
            FrameBroadcastMsg(UI_MSG_INV_DYE_EQUIPMENT, words, nullptr);
        }
    }

    static void UseTool(uint32_t tool, uint32_t target) {
        ItemCliUseItemOn(tool, target);
        PlayToolSound();
    }

    // The outgoing words are {target, kit}, the reverse of the {kit, target} that
    // UI_MSG_INV_SALVAGE_ITEM brings in. The broadcast goes out before the request, so listeners
    // know the pair before the item client acts.
    static void Salvage(uint32_t kit, uint32_t target) {
        if (!Valid(target))
            return;
        const uint32_t words[2] = {target, kit};
        FrameBroadcastMsg(UI_MSG_INV_SALVAGE_STARTED, words, nullptr);
        ItemCliUseToolOn(kit, ItemCliGetItemInventoryId(target), target);
        PlayToolSound();
    }

    // Only announces the upgrade: it plays the sound and broadcasts the result code with both
    // items, without calling the item client to apply it.
    static void ApplyUpgrade(uint32_t target, uint32_t upgrade) {
        if (!Valid(upgrade))
            return;
        uint32_t result = 0;
        const uint32_t sound =
            InvSlotUpgradeSound(ItemCliGetTypeModifier(upgrade), ItemCliGetData(upgrade)->flags, &result);
        GmItemPlaySound(sound);
        const uint32_t words[4] = {0, result, target, upgrade};
        FrameBroadcastMsg(UI_MSG_INV_APPLY_UPGRADE, words, nullptr);
    }

    // ---- Game messages ----

    void OnGameMsg(uint32_t msgId, const void* data) {
        // Valid as a pointer only for some messages. The icon change carries an item id in its
        // place, so words must not be read before the message is known.
        const auto* words = static_cast<const uint32_t*>(data);
        switch (msgId) {
            case UI_MSG_ITEM_ICON_CHANGED:
                // The item travels as the value in place of the pointer.
                if (m_itemId && uint32_t(uintptr_t(data)) == m_itemId)
                    FrameInvalidateContent(m_frameId);
                break;
            case UI_MSG_ITEM_REMOVED:
                // Ends a use drag whose item has gone. The overlay test leaves ordinary drags
                // alone. The slot's own state is cleaned up before the drag is cancelled.
                if (words && words[1] == m_itemId && m_itemId && (m_flags & INV_SLOT_FLAG_DRAGGING) &&
                    m_dragOverlayTexture) {
                    SetFlags(m_flags & ~INV_SLOT_FLAG_DRAGGING);
                    ReleaseOverlay();
                    FrameEndDragFrame();
                    HoverCursor();
                    FrameCancelDrag();
                }
                break;
            case UI_MSG_INV_APPLY_TOOL:
                // The words are {tool, target}. Every registered slot hears the message, and only
                // one holding the target acts.
                if (words && m_itemId && words[1] == m_itemId)
                    UseTool(words[0], m_itemId);
                break;
            case UI_MSG_INV_SALVAGE_ITEM:
                if (words && m_itemId && words[1] == m_itemId)
                    Salvage(words[0], m_itemId);
                break;
            case UI_MSG_INV_ITEM_FOCUS:
                // The docked tooltip of the mobile layout follows the item in focus.
                if (words && GmViewGetFeatureFlag())
                    SetFlags(m_itemId && words[1] == m_itemId ? m_flags | INV_SLOT_FLAG_FOCUS
                                                              : m_flags & ~INV_SLOT_FLAG_FOCUS);
                break;
            default:
                break;
        }
    }
};

// The slot's own messages are recognised as one unbroken range, so a new one has to be numbered
// between USE_DRAG and SET_MARKED to be delivered.
bool SlotMessage(uint32_t msgId) {
    return (msgId >= INV_SLOT_MSG_USE_DRAG && msgId <= INV_SLOT_MSG_SET_MARKED) ||
           msgId == UI_MSG_ITEM_ICON_CHANGED || msgId == UI_MSG_ITEM_REMOVED ||
           msgId == UI_MSG_INV_APPLY_TOOL || msgId == UI_MSG_INV_SALVAGE_ITEM ||
           msgId == UI_MSG_INV_ITEM_FOCUS;
}

uint32_t SlotSetMsg(CInvSlot* slot, uint32_t msgId, void* data) {
    // The same argument is a plain value for most messages and a pointer for others; each case
    // picks the reading it needs.
    const uint32_t value = uint32_t(uintptr_t(data));
    switch (msgId) {
        case INV_SLOT_MSG_USE_DRAG:
            if (!data)
                AssertFailed("data", __FILE__, __LINE__);
            slot->StartUseDrag(*static_cast<const InvSlotUseDrag*>(data));
            break;
        case INV_SLOT_MSG_SET_KIND:
            slot->m_kind = value;
            slot->SendImageFlags();
            FrameInvalidateContent(slot->m_frameId);
            break;
        case INV_SLOT_MSG_SET_CLASSES:
            slot->m_classMask = value;
            break;
        case INV_SLOT_MSG_SET_FLAGS:
            slot->SetFlags(value);
            break;
        case INV_SLOT_MSG_SET_KEY:
            FrameSendMsg(slot->m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, data, nullptr);
            break;
        case INV_SLOT_MSG_SET_ITEM:
            slot->SetItem(value);
            break;
        case INV_SLOT_MSG_SET_MARKED:
            if (value != slot->m_marked) {
                slot->m_marked = value;
                slot->SendImageFlags();
                FrameInvalidateContent(slot->m_frameId);
            }
            break;
        default:
            slot->OnGameMsg(msgId, data);
            break;
    }
    return 0;
}

// ---- Trash ----

struct InvTrash {
    HFrame frameId = 0;
    uint32_t pendingItem = 0;  // the item the open confirmation asks about
};

// Opens the question for one item and replaces any box still open, so there is one confirmation at
// a time. Nothing is destroyed until InvTrashProc receives the answer.
void TrashConfirm(InvTrash* trash, uint32_t itemId) {
    if (!Valid(itemId))
        return;
    if (const HFrame old = FrameGetChild(trash->frameId, INV_TRASH_CHILD_CONFIRM))
        FrameDestroy(old);
    // Set after the old box is destroyed, so that an answer arriving while it closes cannot clear
    // the new item.
    trash->pendingItem = itemId;
    const HFrame box = FrameCreate(trash->frameId, INV_TRASH_CONFIRM_STYLE, INV_TRASH_CHILD_CONFIRM,
                                   UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    TArray<char16_t> text;
    // The name is requested only once the item's detail is loaded; the question is asked either
    // way.
    const CodedString name =
        ItemCliIsDetailLoaded(itemId) ? ItemCliGetName(itemId, SLOT_ITEM_NAME_OPTIONS, 0) : u"";
    TextEncodeToBuffer(&text, INV_TRASH_TEXT_CONFIRM, TEXT_PARAM_CODED1, name, TEXT_PARAM_END);
    FrameSendMsg(box, 88, text.Ptr(), nullptr);
    TArray<char16_t> keep, destroy;
    FrameSendMsg(box, 89, const_cast<char16_t*>(TextEncodeIdToBuffer(&keep, SLOT_TEXT_KEEP)), nullptr);
    FrameSendMsg(box, 93, const_cast<char16_t*>(TextEncodeIdToBuffer(&destroy, SLOT_TEXT_DESTROY)), nullptr);
}

}  // namespace

// Routes frame messages to the slot object stored in *hdr.param. Drag, drop and timer messages end
// here with 0 and mouse presses and releases with 1, while creation, destruction, content and
// mouse movement go on to FrameDefProc.
uint32_t InvSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* slot = GmCtlObjNew<CInvSlot>(hdr, "!*hdr.param");
            slot->m_frameId = hdr.frameId;
            slot->Create();
            break;
        }
        case FRAME_MSG_DESTROY:
            // The frame can be destroyed without ever having had an object. The shared image count
            // is given back before the object is freed.
            if (*hdr.param)
                GmCtlObjOf<CInvSlot>(hdr)->Destroy();
            GmCtlObjFree<CInvSlot>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            GmCtlObjOf<CInvSlot>(hdr)->OnContent(*static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_MOUSE_DOWN:
            GmCtlObjOf<CInvSlot>(hdr)->OnButtonDown(*static_cast<const FrameMouseMsg*>(data));
            return 1;
        case FRAME_MSG_MOUSE_MOVE:
            GmCtlObjOf<CInvSlot>(hdr)->OnMouseMove(*static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_UP:
            GmCtlObjOf<CInvSlot>(hdr)->OnButtonUp(*static_cast<const FrameMouseMsg*>(data));
            return 1;
        case FRAME_MSG_DRAG_END:
            GmCtlObjOf<CInvSlot>(hdr)->OnDragEnded();
            return 0;
        case FRAME_MSG_DRAG_MOVE:
            GmCtlObjOf<CInvSlot>(hdr)->OnDragFeedback(*static_cast<const FrameDragSourceMsg*>(data));
            return 0;
        case FRAME_MSG_DRAG_HOVER:
            GmCtlObjOf<CInvSlot>(hdr)->OnDragHover(data != nullptr);
            return 0;
        case FRAME_MSG_DRAG_OVER:
            GmCtlObjOf<CInvSlot>(hdr)->OnDragOver(*static_cast<const FrameDragTargetMsg*>(data));
            return 0;
        case FRAME_MSG_DROP:
            GmCtlObjOf<CInvSlot>(hdr)->OnDrop(*static_cast<const FrameDragTargetMsg*>(data));
            return 0;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId == 0)
                GmCtlObjOf<CInvSlot>(hdr)->OnHoverTimer();
            return 0;
        default:
            // A message that arrives while no object exists falls through to the default handling,
            // so a null slot is not used.
            if (SlotMessage(hdr.msgId) && *hdr.param)
                return SlotSetMsg(GmCtlObjOf<CInvSlot>(hdr), hdr.msgId, data);
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t InvTrashProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* trash = GmCtlObjNew<InvTrash>(hdr, "!*hdr.param");
            trash->frameId = hdr.frameId;
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
            FrameSetGamepadFlags(hdr.frameId, 0x30, 0);
            FrameRegisterMsg(hdr.frameId, UI_MSG_INV_DESTROY_ITEM);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvTrash>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (p->layers & 1)
                UiCtlArt::Art(hdr.frameId, {0, 0, p->width, p->height}, InvArt::TRASH, 32, 32, 7, 0, 0);
            break;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            const uint32_t item = drag->data ? *static_cast<const uint32_t*>(drag->data) : 0;
            // Items are always accepted and bags only when removable. For other drag types the
            // answer is left untouched.
            if (drag->type == INV_DRAG_ITEM)
                *drag->accept = INV_EFFECT_TRASH;
            else if (drag->type == INV_DRAG_BAG)
                *drag->accept = GmItemIsRemovable(item) ? int32_t(INV_EFFECT_TRASH) : 0;
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            if ((drag->type == INV_DRAG_ITEM || drag->type == INV_DRAG_BAG) && drag->data)
                TrashConfirm(GmCtlObjOf<InvTrash>(hdr), *static_cast<const uint32_t*>(drag->data));
            return 0;
        }
        case UI_MSG_INV_DESTROY_ITEM:
            // An id of -1 is ignored here, and 0 is turned away by TrashConfirm. Other code can
            // use this message to ask the same question without a drag.
            if (data && *static_cast<const uint32_t*>(data) != uint32_t(-1))
                TrashConfirm(GmCtlObjOf<InvTrash>(hdr), *static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            InvTrash* trash = GmCtlObjOf<InvTrash>(hdr);
            if (notify->childCode == INV_TRASH_CHILD_CONFIRM) {
                // The item is checked again because it may have disappeared while the box was
                // open. Either answer clears the pending item; other notifications from the box
                // leave it waiting.
                if (notify->notifyId == INV_TRASH_ANSWER_DESTROY && Valid(trash->pendingItem))
                    ItemCliDestroyItem(trash->pendingItem);
                if (notify->notifyId == INV_TRASH_ANSWER_DESTROY || notify->notifyId == INV_TRASH_ANSWER_KEEP)
                    trash->pendingItem = 0;
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

void InvSlotSetItem(HFrame slot, uint32_t itemId) {
    FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>(uintptr_t(itemId)), nullptr);
}

void InvSlotSetFlags(HFrame slot, uint32_t flags) {
    FrameSendMsg(slot, INV_SLOT_MSG_SET_FLAGS, reinterpret_cast<void*>(uintptr_t(flags)), nullptr);
}

// Returns a copy, so later changes to the slot do not show in it. A frame without a slot object
// gives the state of an empty plain slot.
InvSlotState InvSlotGetState(HFrame slot) {
    const auto* s = static_cast<const CInvSlot*>(FrameGetClassInstance(slot, InvSlotProc));
    return s ? InvSlotState{s->m_itemId, s->m_kind, s->m_flags, s->m_classMask, s->m_marked}
             : InvSlotState{0, INV_SLOT_KIND_PLAIN, 0, 0, 0};
}

// Depends only on its arguments. Being selected, by dragging or a mark, suppresses all the
// background flags, and INACTIVE takes precedence over the kind. An empty slot of a kind other
// than plain, open bag or equipped gives NO_BACKGROUND; the same slot while dragged gives SELECTED
// instead.
uint32_t InvSlotImageFlags(uint32_t slotFlags, bool highlight, bool marked, uint32_t kind, bool hasItem) {
    uint32_t flags = 0;
    if (slotFlags & INV_SLOT_FLAG_MARKER_A)
        flags |= GM_CTL_ITEM_FLAG_MARKER_A;
    if (slotFlags & INV_SLOT_FLAG_MARKER_B)
        flags |= GM_CTL_ITEM_FLAG_MARKER_B;
    if (slotFlags & INV_SLOT_FLAG_STACK_COUNT)
        flags |= GM_CTL_ITEM_FLAG_STACK_COUNT;
    if (highlight || (slotFlags & INV_SLOT_FLAG_FOCUS))
        flags |= GM_CTL_ITEM_FLAG_HIGHLIGHT;
    if ((slotFlags & INV_SLOT_FLAG_DRAGGING) || marked)
        flags |= GM_CTL_ITEM_FLAG_SELECTED;
    if (slotFlags & INV_SLOT_FLAG_TIP_BESIDE)
        flags |= GM_CTL_ITEM_FLAG_TIP_BESIDE;
    if (!(flags & GM_CTL_ITEM_FLAG_SELECTED)) {
        if (slotFlags & INV_SLOT_FLAG_INACTIVE)
            flags |= GM_CTL_ITEM_FLAG_INACTIVE | GM_CTL_ITEM_FLAG_NO_BACKGROUND_2;
        else if (kind == INV_SLOT_KIND_OPEN_BAG || kind == INV_SLOT_KIND_EQUIPPED)
            flags |= GM_CTL_ITEM_FLAG_NO_BACKGROUND | GM_CTL_ITEM_FLAG_NO_BACKGROUND_2;
        else if (!hasItem && kind != INV_SLOT_KIND_PLAIN)
            flags |= GM_CTL_ITEM_FLAG_NO_BACKGROUND;
    }
    return flags;
}

// The result code goes by the first flag that matches: 0x10000 gives 0, 0x100000 gives 1,
// 0x4000000 gives 2, none gives 3. With both 0x100000 and 0x4000000 set it is 1. The last flag
// affects only the result, not the sound.
uint32_t InvSlotUpgradeSound(uint32_t typeModifier, uint32_t itemFlags, uint32_t* result) {
    *result = (itemFlags & 0x10000) ? 0 : (itemFlags & 0x100000) ? 1 : (itemFlags & 0x4000000) ? 2 : 3;
    const bool c = !(itemFlags & 0x10000), d = !(itemFlags & 0x100000);
    // Per type modifier: the sound without c, and with c but not d; c and d take the default.
    struct Row {
        uint32_t modifier, plain, partial;
    };
    static const Row rows[] = {
        {2, 0x387A, 0x387B},  {5, 0x387C, 0x387D},  {15, 0x387E, 0x387F}, {26, 0x3880, 0x3881},
        {27, 0x3882, 0x3883}, {32, 0x3882, 0x3883}, {35, 0x3881, 0x3881}, {36, 0x3881, 0x3881},
    };
    uint32_t sound = SLOT_UPGRADE_SOUND_DEFAULT;
    // Each modifier appears once, so at most one row applies. For modifier 5, flag 0x10000 gives
    // 0x387C, 0x100000 alone gives 0x387D, and neither keeps the default 0x3879, as does a
    // modifier that is not listed.
    for (const Row& row : rows) {
        if (row.modifier != typeModifier)
            continue;
        if (!c)
            sound = row.plain;
        else if (!d)
            sound = row.partial;
    }
    return GmArtFileId(sound, 0x0102);
}
