// The bag window: one bag of the player's inventory as a grid of item slots, kept in step with the
// item client, turning the slots' drops and double-clicks into move, use and equip requests.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t INV_BAG_COLUMNS = 5;
// The pitch is the slot size plus a gap of 2: 39 + 2 across and 48 + 2 down. Changing one without
// the other changes the gap.
constexpr float INV_BAG_PITCH_X = 41;
constexpr float INV_BAG_PITCH_Y = 50;
constexpr float INV_BAG_SLOT_W = 39;
constexpr float INV_BAG_SLOT_H = 48;
// With five columns the panel is 5 * 41 + 6 = 211 wide and the last slot ends at 4 + 4 * 41 + 39 =
// 207, so the same 4 is left on the right.
constexpr float INV_BAG_MARGIN = 4;
constexpr float INV_BAG_MARGIN_ROW_START = 2;
constexpr float INV_BAG_BORDER = 6;
constexpr float INV_BAG_MOBILE_EXTRA = 20;
// The carried bag in slot n has key action 178 + n.
constexpr uint32_t INV_BAG_KEY_FIRST = 178;
constexpr uint32_t INV_BAG_PREF_RARITY_TINT = 88;
constexpr uint32_t INV_BAG_BORDER_ART = GmArtFileId(0x1129, 0x0102);
constexpr uint32_t INV_BAG_ITEM_FLAG_USE_MODE = 0x1000000;
constexpr uint32_t INV_BAG_SOUND_DYE = GmArtFileId(0x67F0, 0x0101);
constexpr uint32_t INV_BAG_SOUND_TOOL = GmArtFileId(0x67E4, 0x0101);
constexpr uint32_t INV_BAG_ITEM_TOOLS = 10;
constexpr uint32_t INV_BAG_USE_TOOL = 7;

struct InvBagObj {
    uint32_t bagSlot;
    HFrame frame;
    // The item id in each slot, 0 for an empty one. Its count is the number of slots the window
    // shows, so the grid size and the slot frames both follow from it.
    TArray<uint32_t> slotItems;
    // The size for a width of 0, taken at creation; InvBagLayout scales against it.
    Vec2 measured;
    // Worked out anew at each layout, and 1 unless the view's feature flag is set.
    float scale;
};

struct InvBagWords {
    uint32_t inventoryId, a, b, c;
};

HFrame InvBagSlotFrame(const InvBagObj* bag, uint32_t slot) {
    return FrameGetChild(bag->frame, INV_BAG_CHILD_FIRST_SLOT + slot);
}

// Brings one slot frame in line with slotItems, so the list has to be updated first. A slot
// without a frame is skipped, and an id the item client no longer accepts gets the plain flags.
void InvBagRefreshSlot(InvBagObj* bag, uint32_t slot) {
    if (slot >= bag->slotItems.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    const HFrame frame = InvBagSlotFrame(bag, slot);
    if (!frame)
        return;
    const uint32_t item = bag->slotItems[slot];
    const ItemData* data = item && ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
    InvSlotSetItem(frame, item);
    InvSlotSetFlags(frame, data && data->modelByte ? INV_BAG_SLOT_FLAGS_MARKED : INV_BAG_SLOT_FLAGS);
}

// The list is emptied first so that nothing of the former contents stays. This changes the list
// alone: callers refresh or rebuild the frames afterwards.
void InvBagReadItems(InvBagObj* bag) {
    bag->slotItems.SetCount(0);
    ItemCliGetBagItems(int32_t(bag->bagSlot), &bag->slotItems);
}

// Makes a frame for empty slots too, since they must take drops. The old frames have to be gone
// before this runs, because the new ones use the same child codes.
void InvBagMakeSlots(InvBagObj* bag) {
    for (uint32_t n = 0; n < bag->slotItems.Count(); ++n) {
        FrameCreate(bag->frame, 0, INV_BAG_CHILD_FIRST_SLOT + n, InvSlotProc, nullptr, nullptr);
        InvBagRefreshSlot(bag, n);
    }
}

// Catches up with a trade that was already open when the window was made; later changes arrive as
// trade messages and go through InvBagMark.
void InvBagMarkOffered(InvBagObj* bag) {
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetOwnOffer(&gold, &count, &items);
    for (uint32_t i = 0; i < count && items; ++i)
        for (uint32_t n = 0; n < bag->slotItems.Count(); ++n)
            if (bag->slotItems[n] && bag->slotItems[n] == items[i].itemId)
                FrameSendMsg(InvBagSlotFrame(bag, n), INV_SLOT_MSG_SET_MARKED, reinterpret_cast<void*>(1),
                             nullptr);
}

bool InvBagIsCarried(const InvBagObj* bag) {
    return bag->bagSlot < INV_CARRIED_BAGS;
}

void InvBagSetCaptions(InvBagObj* bag) {
    if (!InvBagIsCarried(bag))
        return;
    if (const uint32_t bagItem = ItemCliGetBagItemId(int32_t(bag->bagSlot)))
        FrameSetTitle(bag->frame, ItemCliGetName(bagItem, 2, 1));
    uint32_t cursor = 0, key = 0;
    // The first key found is shown. Without one the empty text is set on purpose, as this also
    // runs after a remapping and the former key's name would otherwise stay.
    if (FrameEnumKeys(INV_BAG_KEY_FIRST + bag->bagSlot, &cursor, &key))
        FrameSetHotkeyText(bag->frame, ConstKeyGetName(key));
    else {
        TArray<char16_t> none;
        FrameSetHotkeyText(bag->frame, TextEncodeIdToBuffer(&none, TEXT_ID_EMPTY));
    }
}

// Counts the slots of the carried bags ahead of this one, which is where its first slot falls in a
// continuous grid. With bags of 20 and 10 slots before it, a bag starts at cell 30.
uint32_t InvBagSlotsBefore(const InvBagObj* bag) {
    uint32_t before = 0;
    for (uint32_t s = 0; s < bag->bagSlot && s < INV_CARRIED_BAGS; ++s)
        before += ItemCliGetBagSize(int32_t(s));
    return before;
}

// Creation, measuring and layout all get their grid here, so the same inputs give them the same
// rows and columns.
InvBagGrid InvBagGridFor(const InvBagObj* bag, uint32_t styles, float width) {
    return InvBagGridOf(
        {bag->slotItems.Count(), styles, width, InvBagSlotsBefore(bag), GmViewGetFeatureFlag() != 0});
}

void InvBagCreate(const FrameMsgHdr& hdr, void* data) {
    auto* bag = GmCtlObjNew<InvBagObj>(hdr, "!*hdr.param");
    bag->frame = hdr.frameId;
    // The bag slot is packed in the pointer parameter itself, as InvAggregateFill passes it;
    // without data the window belongs to no bag.
    bag->bagSlot = data ? uint32_t(uintptr_t(*static_cast<void**>(data))) : INV_BAG_SLOT_NONE;
    bag->scale = 1;
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    // The order matters: the slot frames are made from the list, the marks are sent to those
    // frames, and the measured size needs the slot count.
    InvBagReadItems(bag);
    InvBagMakeSlots(bag);
    InvBagSetCaptions(bag);
    InvBagMarkOffered(bag);
    bag->measured = InvBagGridFor(bag, hdr.styles, 0).size;
    for (const uint32_t msg :
         {UI_MSG_ITEM_BAG_COMPACTED, UI_MSG_ITEM_BAG_SLOTS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED,
          UI_MSG_ITEM_BAG_RESIZED, UI_MSG_ITEM_PLACED, UI_MSG_ITEM_REMOVED, UI_MSG_TRADE_ITEM_ADDED,
          UI_MSG_TRADE_ITEM_REMOVED, UI_MSG_ITEM_CHANGED, UI_MSG_PREF_FLAG_CHANGED, UI_MSG_INV_BEGIN_USE})
        FrameRegisterMsg(hdr.frameId, msg);
}

void InvBagStartUseMode(InvBagObj* bag, uint32_t item) {
    if (!ItemCliValidate(item))
        AssertFailed("ItemCliValidate(item)", __FILE__, __LINE__);
    // Searches from the end with slot one above the index, so that 0 can mean not found. With
    // three slots and the item at index 1, slot goes from 3 to 2, stops there, and the decrement
    // below makes it 1.
    uint32_t slot = bag->slotItems.Count();
    while (slot && bag->slotItems[slot - 1] != item)
        --slot;
    if (!slot)
        return;
    --slot;
    const ItemData* data = ItemCliGetData(item);
    // For type 29 whose details have not arrived the kind is 0, and InvBagUseDragKind then takes
    // its default branch and still starts a tool drag.
    const uint32_t useKind = data->type == 29 && ItemCliIsDetailLoaded(item) ? ItemCliGetUseKind(item) : 0;
    uint32_t cursorFile = 0;
    const uint32_t kind = InvBagUseDragKind(data->type, useKind, &cursorFile);
    if (kind == INV_BAG_USE_AT_ONCE) {
        ItemCliUseItem(item);
        return;
    }
    if (!kind)
        return;
    HGrTexture overlay = nullptr;
    if (cursorFile) {
        overlay =
            GrTextureCreateFromFile(UiCtlArt::CPath(cursorFile), data->type == GM_ITEM_TYPE_DYE ? 0x44 : 0);
        // The dye cursor is tinted with the item's own colour; an identity colour would change
        // nothing and is skipped.
        if (overlay && data->type == GM_ITEM_TYPE_DYE && !ConstItemColorIsIdentity(data->dye, 0)) {
            ConstColor color = {};
            ConstItemColorUnpack(data->dye, 0, 0, &color);
            GrTextureAdjustColor(overlay, color.f0, color.f1, color.f2, color.f3, color.f4);
        }
    }
    if (data->type == GM_ITEM_TYPE_DYE)
        GmItemPlaySound(INV_BAG_SOUND_DYE);
    else if (data->type == 29)
        GmItemPlaySound(INV_BAG_SOUND_TOOL);
    InvSlotUseDrag drag = {kind, overlay};
    // The drag goes to the frame of the slot holding the item. The texture belongs to this
    // function and is closed once the message returns; it is null when there is no picture or
    // loading failed.
    FrameSendMsg(InvBagSlotFrame(bag, slot), INV_SLOT_MSG_USE_DRAG, &drag, nullptr);
    if (overlay)
        GrTextureClose(overlay);
}

// Three outcomes, tried in this order: an item flagged for use mode starts a drag, a usable item
// is used on an agent, and a bag item is put to use as a bag. An item that fits none of them is
// ignored.
void InvBagDoubleClick(InvBagObj* bag, uint32_t slot) {
    if (slot >= bag->slotItems.Count())
        AssertFailed("slot < m_slotItem.Count()", __FILE__, __LINE__);
    const uint32_t item = bag->slotItems[slot];
    if (!item || !ItemCliValidate(item))
        return;
    const ItemData* data = ItemCliGetData(item);
    if (data->flags & INV_BAG_ITEM_FLAG_USE_MODE) {
        InvBagStartUseMode(bag, item);
    } else if (ItemCliIsDetailLoaded(item) && ItemCliIsUsable(item)) {
        // The controlled agent is the fallback: a listener to the broadcast may overwrite it with
        // the selected one, and if none does the item is used on the player's own agent.
        AgentId agent = CharCliAgentGetControlled();
        FrameBroadcastMsg(UI_MSG_INV_GET_SELECTED_AGENT, nullptr, &agent);
        const uint32_t use[2] = {item, agent};
        FrameBroadcastMsg(UI_MSG_ITEM_USE_ON_AGENT, use, nullptr);
    } else if (data->type == ITEM_TYPE_BAG) {
        ItemCliUseBag(item, uint32_t(-1));
    }
}

void InvBagSlotNotify(InvBagObj* bag, const FrameNotifyData& notify) {
    // Undoes the numbering of InvBagSlotFrame. InvBagProc has already checked that the code is not
    // below the first slot, so the subtraction cannot wrap.
    const uint32_t slot = notify.childCode - INV_BAG_CHILD_FIRST_SLOT;
    switch (notify.notifyId) {
        case INV_SLOT_NOTIFY_RECORD_DROPPED: {
            const auto* words = static_cast<const uint32_t*>(notify.data);
            if (words)
                ItemCliMoveItemToPage(words[0], words[1], int32_t(bag->bagSlot), slot);
            break;
        }
        case INV_SLOT_NOTIFY_DOUBLE_CLICKED:
            InvBagDoubleClick(bag, slot);
            break;
        case INV_SLOT_NOTIFY_MOVE: {
            const auto* move = static_cast<const InvSlotMove*>(notify.data);
            // The move goes out as a broadcast request, while a dropped record above goes straight
            // to the item client.
            InvRequestMove(move->itemId, bag->bagSlot, slot, move->split != 0);
            break;
        }
        case INV_SLOT_NOTIFY_DRAG_ENDED:
            FrameNotify(bag->frame, INV_BAG_NOTIFY_DRAG_ENDED, nullptr, nullptr);
            break;
        default:
            break;
    }
}

void InvBagRebuild(InvBagObj* bag) {
    // Has to run before the list is read again, because it counts by the old list: when 10 slots
    // become 5, the frames of slots 5 to 9 would otherwise be left behind.
    for (uint32_t n = 0; n < bag->slotItems.Count(); ++n)
        if (const HFrame slot = InvBagSlotFrame(bag, n))
            FrameDestroy(slot);
    InvBagReadItems(bag);
    InvBagMakeSlots(bag);
    FrameRelayout(bag->frame);
    // Must stay the last use of bag: InvAggregateProc answers this by destroying and remaking its
    // bag windows, this one included.
    FrameNotify(bag->frame, INV_BAG_NOTIFY_RESIZED, nullptr, nullptr);
}

void InvBagItemChanged(InvBagObj* bag, uint32_t item) {
    // Reads the whole bag again but redraws just the slots that hold the changed item.
    InvBagReadItems(bag);
    for (uint32_t n = 0; n < bag->slotItems.Count(); ++n)
        if (bag->slotItems[n] == item)
            InvBagRefreshSlot(bag, n);
}

void InvBagMark(InvBagObj* bag, uint32_t item, bool marked) {
    for (uint32_t n = 0; n < bag->slotItems.Count(); ++n)
        if (item && bag->slotItems[n] == item)
            FrameSendMsg(InvBagSlotFrame(bag, n), INV_SLOT_MSG_SET_MARKED,
                         reinterpret_cast<void*>(uintptr_t(marked)), nullptr);
}

// Messages about the bags; false when the bag frame is gone.
bool InvBagOnItemMsg(InvBagObj* bag, uint32_t msgId, const uint32_t* w) {
    // False when there are no words, and each case tests it first, so w is not read when it is
    // null.
    const bool mine = w && w[0] == ItemCliGetInventoryId();
    switch (msgId) {
        case UI_MSG_ITEM_BAG_COMPACTED:
            if (mine && w[1] == bag->bagSlot) {
                InvBagReadItems(bag);
                for (uint32_t n = 0; n < bag->slotItems.Count(); ++n)
                    InvBagRefreshSlot(bag, n);
            }
            return true;
        case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
            // Either side of the swap concerns this window. It does not change over to the other
            // bag but destroys itself; InvAggregateProc makes new windows from the same message.
            if (mine && (w[1] == bag->bagSlot || w[2] == bag->bagSlot)) {
                FrameDestroy(bag->frame);
                // Destroying the frame leads to the case that frees bag, so the pointer must not
                // be used after a false result.
                return false;
            }
            return true;
        case UI_MSG_ITEM_BAG_REMOVED:
            if (mine && w[1] == bag->bagSlot) {
                FrameDestroy(bag->frame);
                return false;
            }
            return true;
        case UI_MSG_ITEM_BAG_RESIZED:
            if (mine && w[1] == bag->bagSlot)
                InvBagRebuild(bag);
            return true;
        case UI_MSG_ITEM_PLACED:
        case UI_MSG_ITEM_REMOVED:
            // For these two messages w[1] is the item, w[2] the bag slot and w[3] the slot within
            // the bag.
            if (mine && w[2] == bag->bagSlot) {
                // A slot past the list the window knows is a bag that grew without a resize
                // report: read the bag again rather than trusting the index.
                if (w[3] >= bag->slotItems.Count()) {
                    LogMsg(LOG_ERROR, "InvBag: slot %u past bag %u's %u slots", w[3], bag->bagSlot,
                           bag->slotItems.Count());
                    return true;
                }
                // The list is updated from the message itself, without asking the item client for
                // the whole bag again.
                bag->slotItems[w[3]] = msgId == UI_MSG_ITEM_PLACED ? w[1] : 0;
                InvBagRefreshSlot(bag, w[3]);
            }
            return true;
        default:
            return true;
    }
}

void InvBagLayout(const FrameMsgHdr& hdr, InvBagObj* bag, const FrameSizeMsg& size) {
    bag->scale = 1;
    // The larger ratio wins. The tests for a positive size keep the divisions from having a zero
    // below the line.
    if (GmViewGetFeatureFlag() && bag->measured.x > 0 && bag->measured.y > 0)
        bag->scale = std::max(size.height / bag->measured.y, size.width / bag->measured.x);
    // The width is divided by the scale because the grid counts in unscaled units, and
    // InvBagSlotRect multiplies again. A window 422 wide at scale 2 is laid out as 211, which
    // gives (211 - 6) / 41 = 5 columns.
    const InvBagGrid grid = InvBagGridFor(bag, hdr.styles, size.width / bag->scale);
    for (uint32_t n = 0; n < bag->slotItems.Count(); ++n) {
        const Rect r = InvBagSlotRect(grid, n, size.height, bag->scale);
        FrameSetRect(InvBagSlotFrame(bag, n), {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    }
}

}  // namespace

// Sends the wish to move as a broadcast and changes nothing itself. A split is kept only for a
// valid item with a quantity of at least 2; otherwise the same request asks for a plain move.
void InvRequestMove(uint32_t itemId, uint32_t bagSlot, uint32_t slot, bool split) {
    const bool stack = itemId && ItemCliValidate(itemId) && ItemCliGetQuantity(itemId) >= 2;
    const InvMoveRequest move = {itemId, bagSlot, slot, split && stack ? 1u : 0u};
    FrameBroadcastMsg(UI_MSG_ITEM_MOVE_REQUEST, &move, nullptr);
}

InvBagGrid InvBagGridOf(const InvBagGridIn& in) {
    InvBagGrid grid = {};
    grid.columns = INV_BAG_COLUMNS;
    // A width of 300 gives (300 - 6) / 41 = 7 whole columns. A narrow window or a width of 0 falls
    // back to five; the inner maximum stops a negative value from being converted to an unsigned
    // number.
    if (in.styles & INV_BAG_STYLE_FIT)
        grid.columns = std::max(INV_BAG_COLUMNS,
                                uint32_t(std::max(0.0f, (in.width - INV_BAG_BORDER) / INV_BAG_PITCH_X)));
    const bool continuous = (in.styles & INV_BAG_STYLE_CONTINUOUS) != 0;
    // The column where a continuous bag starts, after the slots of the bags before it: 7 slots
    // before and 5 columns give 2.
    grid.offset = continuous ? in.slotsBefore % grid.columns : 0;
    grid.margin = continuous ? (grid.offset ? 0 : INV_BAG_MARGIN_ROW_START) : INV_BAG_MARGIN;
    // The cells left in the row the previous bag began. They are not counted in rows, as that
    // row's height belongs to the previous bag. With offset 2 and 8 slots, 3 go there, 5 are left,
    // and rows is 1.
    const uint32_t firstRow = grid.offset ? grid.columns - grid.offset : 0;
    // Guards the unsigned subtraction: 2 slots with 3 free cells leave 0, not a huge number.
    const uint32_t rest = in.slotCount > firstRow ? in.slotCount - firstRow : 0;
    grid.rows = (rest + grid.columns - 1) / grid.columns;
    const float border = continuous ? 0 : INV_BAG_BORDER;
    // With no row of its own a bag is 1 high, which InvAggregateArrange recognizes as flat. A
    // separate bag of 20 slots in five columns is 211 by 206.
    grid.size = {grid.columns * INV_BAG_PITCH_X + border,
                 grid.rows ? grid.rows * INV_BAG_PITCH_Y + border : 1};
    if (in.mobile)
        grid.size.y += INV_BAG_MOBILE_EXTRA;
    return grid;
}

Rect InvBagSlotRect(const InvBagGrid& grid, uint32_t slot, float height, float scale) {
    const uint32_t cell = grid.offset + slot;
    const uint32_t column = cell % grid.columns;
    const uint32_t row = cell / grid.columns;
    // This is the lower edge of row 0, with y pointing up. With an offset, row 0 lies above the
    // frame on the previous bag's last row: at height 50, scale 1 and offset 2, slot 0 spans y 50
    // to 98, while slot 3 opens row 1 at y 0.
    const float top = height - (grid.offset ? 0 : INV_BAG_SLOT_H * scale);
    const float x = (grid.margin + column * INV_BAG_PITCH_X) * scale;
    const float y = top - row * INV_BAG_PITCH_Y * scale;
    return {x, y, x + INV_BAG_SLOT_W * scale, y + INV_BAG_SLOT_H * scale};
}

// Tells how a use begins: 0 for nothing to do, INV_BAG_USE_AT_ONCE for no drag, otherwise the kind
// of drag. The cursor file is 0 when the drag has no picture of its own, and cursorFile itself
// must not be null.
uint32_t InvBagUseDragKind(uint32_t itemType, uint32_t useKind, uint32_t* cursorFile) {
    *cursorFile = 0;
    switch (itemType) {
        case ITEM_TYPE_UPGRADE:
            *cursorFile = GmArtFileId(0xB6D0, 0x0101);
            return INV_DRAG_UPGRADE;
        case 9:
        case 31:
        case 33:
        case 34:
        case ITEM_TYPE_BOOK:
            return INV_BAG_USE_AT_ONCE;
        case GM_ITEM_TYPE_DYE:
            *cursorFile = GmArtFileId(0x2476, 0x0100);
            return INV_DRAG_DYE;
        case 21:
            *cursorFile = GmArtFileId(0x2476, 0x0100);
            return INV_DRAG_USE;
        // Type 29 alone is divided further by its use kind. Kinds 2, 3 and 6 drag without a cursor
        // picture, and a kind not listed is treated as a tool.
        case 29:
            switch (useKind) {
                case 1:
                    *cursorFile = GmArtFileId(0x5620, 0x0102);
                    return INV_DRAG_TOOL;
                case 2:
                case 3:
                case 6:
                    return INV_DRAG_SALVAGE;
                case INV_BAG_USE_TOOL:
                    return INV_BAG_USE_AT_ONCE;
                case INV_BAG_ITEM_TOOLS:
                    // A tool without a use kind (its code absent) does nothing.
                    return 0;
                default:
                    *cursorFile = GmArtFileId(0xB6D0, 0x0101);
                    return INV_DRAG_TOOL;
            }
        default:
            return 0;
    }
}

uint32_t InvBagProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const auto* words = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvBagCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvBagObj>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            // In a continuous grid the border is left out, since it would cut the shared rows
            // apart.
            if (!(hdr.styles & INV_BAG_STYLE_CONTINUOUS)) {
                // Only the width and height of the frame are used; the border is drawn from the
                // frame's own origin.
                const Rect r = FrameGetRect(hdr.frameId);
                UiCtlArt::Grid(hdr.frameId, {0, 0, r.x1 - r.x0, r.y1 - r.y0}, INV_BAG_BORDER_ART, 32, 32, 5);
            }
            break;
        // A move that names the bag but no slot, as when an item is dropped on a tab; INV_SLOT_ANY
        // takes the slot's place in the request.
        case INV_BAG_MSG_MOVE_IN:
            if (const auto* move = static_cast<const InvSlotMove*>(data))
                InvRequestMove(move->itemId, GmCtlObjOf<InvBagObj>(hdr)->bagSlot, INV_SLOT_ANY,
                               move->split != 0);
            return 0;
        // This reaches each open bag window, and the one that holds the item acts:
        // InvBagStartUseMode returns when its search finds nothing.
        case UI_MSG_INV_BEGIN_USE:
            if (GmViewGetFeatureFlag() && words && words[0] && ItemCliValidate(words[0]))
                InvBagStartUseMode(GmCtlObjOf<InvBagObj>(hdr), words[0]);
            return 0;
        case UI_MSG_ITEM_BAG_COMPACTED:
        case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
        case UI_MSG_ITEM_BAG_REMOVED:
        case UI_MSG_ITEM_BAG_RESIZED:
        case UI_MSG_ITEM_PLACED:
        case UI_MSG_ITEM_REMOVED:
            // The result may mean that the bag object is gone, so nothing after this call touches
            // it.
            InvBagOnItemMsg(GmCtlObjOf<InvBagObj>(hdr), hdr.msgId, words);
            return 0;
        case UI_MSG_ITEM_CHANGED:
            if (words)
                InvBagItemChanged(GmCtlObjOf<InvBagObj>(hdr), words[0]);
            return 0;
        case UI_MSG_TRADE_ITEM_ADDED:
        case UI_MSG_TRADE_ITEM_REMOVED:
            if (words)
                InvBagMark(GmCtlObjOf<InvBagObj>(hdr), words[0], hdr.msgId == UI_MSG_TRADE_ITEM_ADDED);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            // The setting affects drawing alone, so the slots are redrawn and the items are not
            // read again.
            if (words && words[0] == INV_BAG_PREF_RARITY_TINT) {
                const InvBagObj* bag = GmCtlObjOf<InvBagObj>(hdr);
                for (uint32_t n = 0; n < bag->slotItems.Count(); ++n)
                    FrameInvalidateContent(InvBagSlotFrame(bag, n));
            }
            return 0;
        case FRAME_MSG_KEYS_REMAPPED:
            InvBagSetCaptions(GmCtlObjOf<InvBagObj>(hdr));
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Children with lower codes are not slots, and their notifications go to the default
            // handling.
            if (notify && notify->childCode >= INV_BAG_CHILD_FIRST_SLOT) {
                InvBagSlotNotify(GmCtlObjOf<InvBagObj>(hdr), *notify);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE:
            InvBagLayout(hdr, GmCtlObjOf<InvBagObj>(hdr), *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = InvBagGridFor(GmCtlObjOf<InvBagObj>(hdr), hdr.styles, msg->width).size;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
