// The inventory windows: the bag window (one bag's slots as a grid), the inventory window with its
// bag bar and equipment part, the equipment-set window, the visibility menus of the equipment part
// and the template menu it embeds.
//
// The windows never move or equip items themselves: they broadcast UI_MSG_ITEM_MOVE_REQUEST and
// UI_MSG_ITEM_USE_ON_AGENT, which the game view turns into item-client requests, and follow the
// item client's broadcasts back. Windows of other services (vendor, trade) reuse the bag window
// with its create parameter and styles, and the move record below.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Bag slots of the player's inventory ----
constexpr uint32_t INV_BAG_SLOT_BACKPACK = 0;
constexpr uint32_t INV_BAG_SLOT_USABLES = 4;
constexpr uint32_t INV_BAG_SLOT_MATERIALS = 5;
constexpr uint32_t INV_BAG_SLOT_AUXILIARY = 6;
constexpr uint32_t INV_BAG_SLOT_NONE = 21;
constexpr uint32_t INV_CARRIED_BAGS = 5;
// Any free slot of the target bag.
constexpr uint32_t INV_SLOT_ANY = 255;

// The move record of UI_MSG_ITEM_MOVE_REQUEST: split asks the game view for a quantity first.
struct InvMoveRequest {
    uint32_t itemId;
    uint32_t bagSlot;
    uint32_t slot;
    uint32_t split;
};
// Broadcasts a move of the item into a bag slot's slot; a split is asked only for a stack of two
// or more.
void InvRequestMove(uint32_t itemId, uint32_t bagSlot, uint32_t slot, bool split);

// ---- Bag window ----
// Create parameter: the bag slot in place of the pointer.
enum : uint32_t {
    INV_BAG_STYLE_NO_PANEL = 0x1000,    // no title
    INV_BAG_STYLE_FIT = 0x2000,         // as many columns as fit, at least five
    INV_BAG_STYLE_CONTINUOUS = 0x4000,  // continues the rows of the bag slots before it
};
constexpr uint32_t INV_BAG_CHILD_FIRST_SLOT = 2;
enum : uint32_t {
    INV_BAG_MSG_MOVE_IN = 86,  // const InvSlotMove*: the item into any free slot of the bag
};
enum : uint32_t {
    INV_BAG_NOTIFY_DRAG_ENDED = 7,
    INV_BAG_NOTIFY_RESIZED = 8,
};
// The item whose marker byte is set shows marker A.
constexpr uint32_t INV_BAG_SLOT_FLAGS = 0xA05;
constexpr uint32_t INV_BAG_SLOT_FLAGS_MARKED = 0xA25;
uint32_t InvBagProc(const FrameMsgHdr& hdr, void* data, void* out);

// The bag's grid: columns, the column its first slot continues at (continuous grid), the left
// margin and the measured size. Everything is in units of the scale 1.
struct InvBagGrid {
    uint32_t columns;
    uint32_t offset;
    float margin;
    uint32_t rows;
    Vec2 size;
};
struct InvBagGridIn {
    uint32_t slotCount;
    uint32_t styles;
    float width;           // offered width (as many columns as fit)
    uint32_t slotsBefore;  // continuous grid: slots of the bag slots before this one
    bool mobile;
};
InvBagGrid InvBagGridOf(const InvBagGridIn& in);
// Slot n's rectangle (lower-left corner and size) in a bag window of the given height and scale.
Rect InvBagSlotRect(const InvBagGrid& grid, uint32_t slot, float height, float scale);

// The use mode of an item type: the drag kind (0 none; INV_BAG_USE_AT_ONCE the item is used at
// once) and the archive file of the cursor picture (0 none).
constexpr uint32_t INV_BAG_USE_AT_ONCE = 0xFFFFFFFFu;
uint32_t InvBagUseDragKind(uint32_t itemType, uint32_t useKind, uint32_t* cursorFile);

// ---- Equipment visibility menu ----
// Create parameter: the kind (0 cape, 1 helm, 2 body costume, 3 head costume) in place of the
// pointer.
constexpr uint32_t INV_VIS_KINDS = 4;
constexpr uint32_t INV_VIS_OPTION_NONE = 7;
uint32_t InvVisibilityStatusProc(const FrameMsgHdr& hdr, void* data, void* out);
// The kind's mask of the character flag word; the option that flags give (first match, else 7);
// the flag bits an option value sets (false for a value the kind does not offer).
uint32_t InvVisibilityMask(uint32_t kind);
uint32_t InvVisibilityCurrent(uint32_t kind, uint32_t charFlags);
bool InvVisibilityBits(uint32_t kind, uint32_t option, uint32_t* bits);
// The entry icon of an option in a draw state (1 to 5); -1 for nothing.
int32_t InvVisibilityImage(uint32_t option, uint32_t state);
// The menu's button and its entries' icons: the option as the image value.
uint32_t InvVisibilityArtProc(const FrameMsgHdr& hdr, void* data, void* out);
// The menus' art (archive file ids): backgrounds, icons, the shared highlight.
constexpr uint32_t INV_MENU_ART_TEMPLATES_BACKGROUND = 136000;
constexpr uint32_t INV_MENU_ART_TEMPLATES_ICONS = 136001;
constexpr uint32_t INV_MENU_ART_HIGHLIGHT = 136002;
constexpr uint32_t INV_MENU_ART_VIS_ICONS = 136003;
constexpr uint32_t INV_MENU_ART_VIS_BACKGROUND = 136004;

// ---- Template menu ----
// The drop menu of a window that shows a build: load, save, manage and code entries for its
// template type and agent; choosing one asks the game view for that template dialog.
enum : uint32_t {
    TEMPLATES_MENU_MSG_SET_AGENT = 86,  // data: the agent id in place of the pointer
    TEMPLATES_MENU_MSG_SET_TYPE = 87,   // data: TEMPLATES_MENU_TYPE_* in place of the pointer
};
enum : uint32_t {
    TEMPLATES_MENU_TYPE_SKILLS = 0,
    TEMPLATES_MENU_TYPE_EQUIPMENT = 1,
    TEMPLATES_MENU_TYPE_NONE = 2,
};
enum : uint32_t {
    TEMPLATES_MENU_ENTRY_CODE = 0,
    TEMPLATES_MENU_ENTRY_LOAD = 1,
    TEMPLATES_MENU_ENTRY_MANAGE = 2,
    TEMPLATES_MENU_ENTRY_SAVE = 3,
};
uint32_t TemplatesStorageMenuProc(const FrameMsgHdr& hdr, void* data, void* out);
// The menu's button and its entries' icons: the icon index (below 5) as the image value.
uint32_t TemplatesStorageMenuArtProc(const FrameMsgHdr& hdr, void* data, void* out);
// The icon image of an icon index in draw kind 4 (held) or 5; -1 for other kinds.
int32_t TemplatesStorageMenuImage(uint32_t icon, uint32_t kind);
// The template dialog (index of the game view's template rows) an entry opens for a type.
uint32_t TemplatesStorageMenuDialog(uint32_t entry, uint32_t type);
// The entries the menu lists, in order; returns their count (at most four).
uint32_t TemplatesStorageMenuEntries(uint32_t type, bool withAgent, uint32_t entries[4]);

// ---- Equipment part of the inventory window ----
// Children: 3 + i the equipment slot i (0 to 8), 15 the cape slot, 17 to 20 the visibility menus,
// 16 the template menu, 2 the doll, 13 the gold display, 1 the equipment-set button, 14 the PvP
// item button.
enum : uint32_t {
    INV_EQUIP_CHILD_BACKGROUND = 0,
    INV_EQUIP_CHILD_SETS = 1,
    INV_EQUIP_CHILD_DOLL = 2,
    INV_EQUIP_CHILD_FIRST_SLOT = 3,
    INV_EQUIP_CHILD_GOLD = 13,
    INV_EQUIP_CHILD_PVP = 14,
    INV_EQUIP_CHILD_CAPE = 15,
    INV_EQUIP_CHILD_TEMPLATES = 16,
    INV_EQUIP_CHILD_FIRST_VIS = 17,
};
enum : uint32_t {
    INV_EQUIP_MSG_SHOW_AGENT = 86,  // data: the agent id in place of the pointer (0: the player)
};
enum : uint32_t {
    INV_EQUIP_NOTIFY_SETS = 7,
    INV_EQUIP_NOTIFY_PVP = 8,
};
constexpr uint32_t INV_EQUIP_SLOTS = 9;
// The background behind the doll (archive file ids): the player's own character, anyone else.
constexpr uint32_t INV_EQUIP_ART_OWN = 134757;
constexpr uint32_t INV_EQUIP_ART_OTHER = 229440;
constexpr uint32_t INV_EQUIP_GUILD_CAPE_STATUS = 20;
uint32_t InvEquipmentProc(const FrameMsgHdr& hdr, void* data, void* out);
// Equipment slot i's empty background kind.
uint32_t InvEquipEmptyKind(uint32_t equipSlot);
// Slot i's flags for an item's active state and whether the shown agent is a hero.
uint32_t InvEquipSlotFlags(uint32_t equipSlot, bool active, bool hero);
// The equipment-set window: four check boxes, box n kept in flag preference 12 + n.
constexpr uint32_t INV_EQUIP_SET_PREF_FIRST = 13;
uint32_t InvEquipSetProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Inventory window and bag bar ----
// Create parameter: a non-zero first word locks the window (no bag keys or bar clicks).
enum : uint32_t {
    INV_CHILD_BAG_BAR = 6,
    INV_CHILD_EQUIPMENT = 7,
    INV_CHILD_DIVIDER = 8,
    INV_CHILD_ROSTER = 9,
    INV_CHILD_TIP = 10,      // touch layout: the docked tooltip
    INV_CHILD_ACTIONS = 11,  // touch layout: the item interactions in a scrolled view
    INV_CHILD_GOLD = 12,     // touch layout: the carried gold
};
enum : uint32_t {
    INV_MSG_OPEN_USABLES = 86,  // a bag other than slot 4 open: slot 4 instead
    INV_MSG_REOPEN = 87,        // the bag the preference remembers, when it is not open
    INV_MSG_OPEN_BAG = 88,      // data: bag slot; opens it unless the parent vetoes or it is open
    INV_MSG_TOGGLE_BAG = 89,    // data: bag slot; opens it, or closes it when open
    INV_MSG_GET_OPEN_BAG = 90,  // out: uint32_t* the open bag slot (21 none)
};
// Notifications to the game view.
enum : uint32_t {
    INV_NOTIFY_BAG_OPENED = 7,   // data: bag slot
    INV_NOTIFY_BAG_OPENING = 8,  // a bar click or a bag key is about to open a bag
    INV_NOTIFY_QUERY_VETO = 9,   // out: uint32_t* preset 0; non-zero keeps bag slot 4 open
    INV_NOTIFY_EQUIP_SETS = 10,
    INV_NOTIFY_PVP_ITEM = 11,
};
constexpr uint32_t INV_PREF_OPEN_BAG = 9;  // value preference: open bag slot + 1 (0 none)
constexpr uint32_t INV_KEY_BAG_FIRST = 178;
uint32_t InventoryProc(const FrameMsgHdr& hdr, void* data, void* out);
// The bag bar: five bag slots and the trash.
enum : uint32_t {
    INV_BAGS_MSG_OPEN_SLOT = 86,  // data: the open bag slot (21 none)
};
enum : uint32_t {
    INV_BAGS_NOTIFY_CLICKED = 7,  // data: bag slot
    INV_BAGS_NOTIFY_HOVERED = 8,  // data: bag slot
};
constexpr uint32_t INV_BAGS_CHILD_TRASH = 5;
uint32_t InvBagsProc(const FrameMsgHdr& hdr, void* data, void* out);
// The bar slot's background kind for bag slot s, open or not.
uint32_t InvBagsKind(uint32_t bagSlot, bool open);
// What a drop of an item on bar slot k asks of the item client (the drop rule as a function):
// INV_BAR_DROP_* and the words of the request.
enum : uint32_t {
    INV_BAR_DROP_NONE = 0,
    INV_BAR_DROP_MOVE_BAG = 1,   // {from slot, to slot}
    INV_BAR_DROP_EQUIP_BAG = 2,  // {item, slot, 255}
    INV_BAR_DROP_PUT_BAG = 3,    // {item, slot}
    INV_BAR_DROP_UNEQUIP = 4,    // {equip slot, bag slot}
    INV_BAR_DROP_MOVE_ITEM = 5,  // {item, bag slot}
    INV_BAR_DROP_REFUSED = 6,    // an unequipped bag that holds items
};
struct InvBarDrop {
    uint32_t kind;
    uint32_t a, b;
};
InvBarDrop InvBagsDropRule(uint32_t itemId, uint32_t barSlot);

// ---- Salvage window ----
// Create parameter: InvSalvageParam. The game view opens it with the server's choices.
struct InvSalvageParam {
    uint32_t namedItem;  // the item whose name the texts show
    uint32_t components[3];
    uint32_t target;
    uint32_t tool;
};
enum : uint32_t {
    INV_SALVAGE_CHILD_CONFIRM = 0,
    INV_SALVAGE_CHILD_CANCEL = 1,
    INV_SALVAGE_CHILD_SALVAGE = 2,
    INV_SALVAGE_CHILD_CHANCE = 3,
    INV_SALVAGE_CHILD_TEXT = 4,
    INV_SALVAGE_CHILD_LIST = 5,
    INV_SALVAGE_CHILD_IMAGE = 6,
};
constexpr uint32_t INV_SALVAGE_MATERIALS = 3;
uint32_t SalvageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t SalvageRowProc(const FrameMsgHdr& hdr, void* data, void* out);
// The chance of keeping a component in percent: 50 less 3 per rank of the two salvage titles,
// never below 0; a kit of use kind 6 has none.
uint32_t InvSalvageChance(uint32_t toolUseKind, uint32_t rank45, uint32_t rank46);
// The explanation text: for a stack, with a component, or for materials only.
uint32_t InvSalvageTextId(bool stack, bool anyComponent);

// The item interactions panel (touch layout): buttons for the item in focus (UI_MSG_INV_ITEM_FOCUS)
// that use it, apply the best tool or kit of the carried bags, drop it or destroy it.
enum : uint32_t {
    INV_ACTS_USE = 0,
    INV_ACTS_APPLY = 1,
    INV_ACTS_KIT_C = 2,
    INV_ACTS_KIT_B1 = 3,  // to 5: one per kind of kit by name
    INV_ACTS_KIT_D = 6,
    INV_ACTS_DROP = 7,
    INV_ACTS_DESTROY = 8,
    INV_ACTS_BUTTONS = 9,
};
uint32_t InvItemInteractionsProc(const FrameMsgHdr& hdr, void* data, void* out);
// The panel's least height for n shown buttons.
float InvItemInteractionsMinHeight(uint32_t shown);
// The tools the carried bags hold by use kind (1 a, 3 c, 2 b by name, 6 d; 0xFFFFFFFF none): of
// two of a kind the one with the smaller tool order stays.
constexpr uint32_t INV_ITEM_TOOLS_PER_NAME = 3;
struct InvItemTools {
    uint32_t a, c, d;
    uint32_t b[INV_ITEM_TOOLS_PER_NAME];
    uint32_t bName[INV_ITEM_TOOLS_PER_NAME];
};
void InvItemToolsCollect(InvItemTools* tools);
uint32_t InvItemToolNameHash(const char16_t* name);

// ---- Storage and auxiliary windows ----
// Storage create parameter (optional): {-, with the materials pane}. Pane n is bag slot n + 7.
enum : uint32_t {
    INV_ACCOUNT_CHILD_PAGES = 0,
    INV_ACCOUNT_CHILD_GOLD = 1,
    INV_ACCOUNT_CHILD_DEPOSIT = 2,
    INV_ACCOUNT_CHILD_WITHDRAW = 3,
    INV_ACCOUNT_CHILD_DEPOSIT_AMOUNT = 4,
    INV_ACCOUNT_CHILD_WITHDRAW_AMOUNT = 5,
};
constexpr uint32_t INV_ACCOUNT_PANES = 14;
constexpr uint32_t INV_ACCOUNT_PAGE_MATERIALS = 14;
constexpr uint32_t INV_ACCOUNT_PREF_PANE = 20;  // value preference: the open pane
uint32_t InvAccountProc(const FrameMsgHdr& hdr, void* data, void* out);
// The panes' paged control and its tabs: a tab asks its pane index (out word) and hands on an item
// dropped on it (const InvSlotMove*), which the paged control sends to that pane.
enum : uint32_t {
    INV_ACCOUNT_TAB_NOTIFY_DROP = 10,
    INV_ACCOUNT_TAB_NOTIFY_PANE = 20,
};
uint32_t InvAccountPagesProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t InvAccountTabProc(const FrameMsgHdr& hdr, void* data, void* out);
// The tab icon of a pane (18 for none).
uint32_t InvAccountTabIcon(uint32_t pane);
// Whether gold may be deposited and withdrawn with these amounts carried and stored.
bool InvAccountCanDeposit(uint32_t carried, uint32_t stored);
bool InvAccountCanWithdraw(uint32_t carried, uint32_t stored);
// The page style of the panes: without titles when the materials pane is asked for or there is
// more than one storage bag.
uint32_t InvAccountPageStyle(bool materials, uint32_t storageBags);

// The auxiliary bag's window: its items with one button that takes them all; it closes when the
// bag is empty.
enum : uint32_t {
    INV_AUX_CHILD_ACCEPT = 0,
    INV_AUX_CHILD_FIRST_SLOT = 1,
};
uint32_t InvAuxiliaryProc(const FrameMsgHdr& hdr, void* data, void* out);

// The carried bags in one list (bag slots 0 to 3), as one continuous grid with flag preference 87.
constexpr uint32_t INV_AGGREGATE_PREF_CONTINUOUS = 87;
uint32_t InvAggregateProc(const FrameMsgHdr& hdr, void* data, void* out);
// The upgrade confirmation. Create parameter: InvUpgradeParam; it sends exactly one of the upgrade
// confirm (its apply button) and cancel (closing) requests.
struct InvUpgradeParam {
    uint32_t itemA;
    uint32_t unused;
    uint32_t target;
    uint32_t upgrade;
};
enum : uint32_t {
    INV_UPGRADE_CHILD_CANCEL = 0,
    INV_UPGRADE_CHILD_APPLY = 1,
};
uint32_t InvUpgradeProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Materials pane ----
// Create parameter: the bag slot (5) in place of the pointer. Element e's slot is child p + 1,
// p its display position; items dropped on the pane go to their element's slot.
constexpr uint32_t INV_ELEMENT_NONE = 41;
enum : uint32_t {
    INV_ELEMENT_MSG_MOVE_IN = 86,  // const InvSlotMove*
};
uint32_t InvElementBagProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t InvElementSlotProc(const FrameMsgHdr& hdr, void* data, void* out);
// The element an item code names, 41 for none; codes past the table count as none.
uint32_t InvElementOf(uint32_t element);
// The element of an item (41 for an unknown item or one whose details have not come).
uint32_t InvElementOfItem(uint32_t item);
// The pane position of an element, 41 when the pane does not show it.
uint32_t InvElementPosition(uint32_t element);
// The pane's size for n element slots and slot i's rectangle in a pane of the given height.
Vec2 InvElementPaneSize(uint32_t slots);
// The looks of an element slot's icon: brightened while highlighted, plain with a stored quantity,
// dimmed without.
enum : uint32_t {
    INV_ELEMENT_LIST_BRIGHT = 0,
    INV_ELEMENT_LIST_PLAIN = 1,
    INV_ELEMENT_LIST_DIM = 2,
    INV_ELEMENT_LISTS = 3,
};
constexpr uint32_t INV_ELEMENT_IMAGES = 38;
uint32_t InvElementSlotLook(bool highlight, uint32_t quantity);
Rect InvElementSlotRect(uint32_t index, float height);
