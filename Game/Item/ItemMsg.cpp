// The item client's share of the game protocol: 34 messages to the server (101 to 135) and 56 from
// it (309 to 365). Every receive handler checks all the ids, slots and counts it was sent before
// it changes anything; a message that fails logs one line and changes nothing.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstring>

namespace ItemClient {
namespace {

// Describes the item messages as field tables and turns received records into calls on the item,
// bag, inventory and market code, or into broadcasts to the interface. In a record each byte, word
// or dword field fills 32 bits, and the first field after the message number is word 1. The word
// indexes in a handler therefore follow from its kRecv row, and the two must change together.
// Handlers resolve ids through the Need helpers, test ranges, then apply the change. The row
// tables pair layouts with handlers, and a static initializer registers them.
constexpr MsgField B = MSG_BYTE;
constexpr MsgField W = MSG_WORD;
constexpr MsgField D = MSG_DWORD;
constexpr MsgField BLOB = MSG_VARBLOB;
constexpr MsgField NAME = MsgWstr(64);
constexpr MsgField CODES = MsgStruct(ITEM_CODES_MAX);

// Pending market rows that no commit took stay bounded.
constexpr uint32_t MARKET_PENDING_MAX = 4096;

// Byte offsets of the fields of the messages with strings or groups.
constexpr uint32_t OFS_352_NAME = 16;
// A name of 64 UTF-16 units takes 128 bytes, so the codes of 352 begin at 16 + 128 = 144 with
// their count word, and the first code is at 148.
constexpr uint32_t OFS_352_CODES = OFS_352_NAME + 128;
// Words 0 to 9 hold the message number and the nine create fields, hence 10 * 4 = 40. Message 354
// has the same layout and uses these offsets too.
constexpr uint32_t OFS_353_DETAILS = 40;  // defId, quantity, name, codes after the fields of 350
// Skips defId and quantity, 4 bytes each: the name is at 48 and the codes at 176.
constexpr uint32_t OFS_353_NAME = OFS_353_DETAILS + 8;
constexpr uint32_t OFS_353_CODES = OFS_353_NAME + 128;

// The index counts 32-bit words from the start of the record, so index 3 reads the dword at byte
// 12. It fits only the fields before a string; what follows one is reached by byte offset.
uint32_t Word(const void* record, uint32_t index) {
    return CliMsgDword(record, index * 4);
}

// Returns null after logging. Handlers chain these lookups with "?:" so that the first failure
// skips the later ones and a bad message is logged once.
CInventory* NeedInventory(const void* record, uint32_t inventoryId) {
    CInventory* inventory = InvFind(inventoryId);
    if (!inventory)
        CliMsgBad(record, "unknown inventory");
    return inventory;
}

// An attached bag of the inventory.
CBag* NeedBag(const void* record, CInventory* inventory, uint32_t bagId) {
    // Finding the bag is not enough, because a detached bag can still be found by its id.
    // Comparing its inventory with the caller's rejects both a detached bag and one that belongs
    // to another inventory.
    CBag* bag = BagFind(bagId);
    if (!bag)
        CliMsgBad(record, "unknown bag");
    else if (bag->inventory != inventory)
        CliMsgBad(record, "bag not attached to the inventory");
    else
        return bag;
    return nullptr;
}

CItem* NeedItem(const void* record, uint32_t itemId) {
    CItem* item = ItemFind(itemId);
    if (!item)
        CliMsgBad(record, "unknown item");
    return item;
}

// 0 for none, else an existing item; false (logged) for an unknown id.
bool OptionalItem(const void* record, uint32_t itemId, CItem** item) {
    *item = nullptr;
    // Id 0 succeeds with a null item, so a caller must test the returned bool for failure and the
    // pointer for absence.
    if (!itemId)
        return true;
    *item = NeedItem(record, itemId);
    return *item != nullptr;
}

// Passing the item itself as self lets it move onto the slot it already fills; passing null
// demands an empty slot.
bool SlotFree(const CBag* bag, uint32_t slot, const CItem* self) {
    // The bounds test must come first, as it guards the indexing after it. A bag of 5 slots
    // accepts 0 to 4. The casts are there because the slots are indexed through a non-const bag;
    // nothing is written.
    return slot < bag->slots.Count() &&
           (!const_cast<CBag*>(bag)->slots[slot] || const_cast<CBag*>(bag)->slots[slot] == self);
}

// ---- Item records ----

// The fields of 350, 351, 353, 354 before the details.
struct CreateFields {
    // The order matches words 1 to 9 of the record, and ReadCreate fills the struct by position,
    // so reordering members here would silently mix up the values.
    uint32_t itemId, fileIdRaw, type, modelByte, dye, formulaPlusOne, formulaCount, flags, value;
};
CreateFields ReadCreate(const void* record) {
    return {Word(record, 1), Word(record, 2), Word(record, 3), Word(record, 4), Word(record, 5),
            Word(record, 6), Word(record, 7), Word(record, 8), Word(record, 9)};
}

// Shared gate for the four create messages, run before an existing item is replaced or refreshed.
// CliMsgBad yields true for the handlers to return, so the negation makes the check fail. With
// full set, defId comes from the details already read and is used only for the log line.
bool CheckCreate(const void* record, const CreateFields& f, bool full, uint32_t defId) {
    if (!f.itemId || f.itemId >= ITEM_ID_LIMIT)
        return !CliMsgBad(record, "item id outside the item table's limit");
    // The field is a formula index plus one, so the limit itself is still accepted and only larger
    // values fail.
    if (f.formulaPlusOne > ITEM_FORMULAS_NONE)
        return !CliMsgBad(record, "formula outside the formula table");
    // The top bit is masked off before the zero test, so 0x80000000 is refused just like 0, while
    // 0x80000001 passes. The raw value, top bit included, is what goes on to ItemRefresh.
    if (!(f.fileIdRaw & 0x7FFFFFFF)) {
        if (full)
            LogMsg(LOG_ERROR, "FileId=0, item name=%d. type=%d", defId, f.type);
        else
            LogMsg(LOG_ERROR, "FileId=0, type=%d", f.type);
        return !CliMsgBad(record, "file id 0");
    }
    return true;
}

// Details as parsed from 352, 353 or 354. Only the first codeCount entries of codes are
// meaningful.
struct DetailFields {
    uint32_t defId, quantity;
    // Points into the message record rather than at a copy, so it must not be used after the
    // handler returns.
    const char16_t* name;
    uint32_t codeCount;
    ItemCode codes[ITEM_CODES_MAX];
};
// Reads and checks the details without touching an item. It may leave d partly filled when it
// fails, so callers must drop d on false.
bool ReadDetails(const void* record, uint32_t ofsDetails, uint32_t ofsName, uint32_t ofsCodes,
                 DetailFields* d) {
    d->defId = CliMsgDword(record, ofsDetails);
    d->quantity = CliMsgDword(record, ofsDetails + 4);
    d->name = reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + ofsName);
    // The item's quantity is a 16-bit field; 65535 is the largest value that fits, and 65536 would
    // wrap to 0.
    if (d->quantity > 0xFFFF)
        return !CliMsgBad(record, "quantity past 16 bits");
    // The count word sits in front of the codes. It has to be tested before the copy below, since
    // it sets how many bytes are written into the fixed array.
    d->codeCount = CliMsgDword(record, ofsCodes);
    if (d->codeCount > ITEM_CODES_MAX)
        return !CliMsgBad(record, "too many item codes");
    std::memcpy(d->codes, static_cast<const uint8_t*>(record) + ofsCodes + 4, d->codeCount * 4);
    // Only the last code is compared with the terminator. An empty list skips the test, which
    // keeps codeCount - 1 from wrapping below zero.
    if (d->codeCount && d->codes[d->codeCount - 1] == ITEM_CODE_TERMINATOR)
        return !CliMsgBad(record, "item codes end in the terminator");
    if (!TextValidateCoded(d->name))
        return !CliMsgBad(record, "item base name is not a valid coded text");
    return true;
}

// Clears the way for 351 and 354, which must build the item anew instead of refreshing it. An id
// with no item is no error, and then the market is left alone as well.
void Replace(uint32_t itemId) {
    if (CItem* old = ItemFind(itemId)) {
        ItemDestroy(old);
        // Takes the id and not the pointer, because the item has just been destroyed.
        MarketRemoveItem(itemId);
    }
}

// Rows that only tell the interface: with no payload, or with the record's first word.
template <uint32_t MSG>
bool RecvSignal(const void*, void*) {
    // Each message number instantiates its own function, so the table can hold a plain function
    // pointer without extra data per row.
    Broadcast(MSG, nullptr);
    return true;
}
template <uint32_t MSG>
bool RecvNotice(const void* record, void*) {
    BroadcastWords(MSG, Word(record, 1));
    return true;
}

// Word 2 is the one the item is assigned to, and word 3 holds the bits of a float in seconds,
// which is converted to whole milliseconds.
bool Recv309(const void* record, void*) {
    CItem* item = NeedItem(record, Word(record, 1));
    if (!item)
        return true;
    // Assignment works only on an item whose details have arrived, so 352, 353 or 354 must come
    // before this message for the same item.
    if (!item->IsDetailHigh())
        return CliMsgBad(record, "item assigned before its details");
    float seconds;
    const uint32_t bits = Word(record, 3);
    // Copies the bit pattern instead of converting the number: 0x3FC00000 becomes 1.5 seconds, and
    // so 1500 ms below.
    std::memcpy(&seconds, &bits, 4);
    const double ms = double(seconds) * 1000.0;
    // Rejects NaN, infinity, negative times and anything too long for 32 bits. 4294967040 is the
    // largest float below 2^32. A double just under 2^32 could round up to 2^32 in the cast to
    // float, but one below this limit cannot.
    if (!std::isfinite(seconds) || !(ms >= 0.0) || ms >= 4294967040.0)
        return CliMsgBad(record, "assignment time outside the millisecond range");
    ItemAssign(item, Word(record, 2), MathRoundToUnsigned(float(ms)));
    return true;
}

bool Recv311(const void* record, void*) {
    BroadcastWords(UI_MSG_ITEM_BOOK_OPEN, Word(record, 1), Word(record, 2));
    return true;
}

// Stores four short texts for one page of a book, growing both levels of the table on demand.
bool Recv312(const void* record, void*) {
    const uint32_t book = Word(record, 1);
    const uint32_t page = Word(record, 2);
    // The book number arrives as a full dword, so this limit is what bounds the first growth loop.
    // The page is a byte field, which bounds the second at 256 entries.
    if (book >= ITEM_BOOKS)
        return CliMsgBad(record, "book outside the book table");
    ItemCliContext* context = Context();
    while (context->books.Count() <= book)
        context->books.Add(TArray<BookEntry>());
    // Bound only after the outer array has finished growing, so no later Add to books can move the
    // row under the reference.
    TArray<BookEntry>& row = context->books[book];
    // Fills the gap with blank entries: page 2 of an empty book adds entries 0, 1 and 2, and entry
    // 2 gets the texts.
    while (row.Count() <= page)
        row.Add(BookEntry());
    for (uint32_t i = 0; i < 4; ++i) {
        char16_t text[8];
        // The texts start after the message number, book and page, at byte 12. Each takes 8 units
        // of 2 bytes, so they lie at 12, 28, 44 and 60.
        CliMsgWide(record, 12 + i * 16, 8, text, 8);
        // An empty text is stored as null, which also clears a text set earlier.
        SetText(&row[page].text[i], text[0] ? text : nullptr);
    }
    return true;
}

bool Recv313(const void* record, void*) {
    CItem* item = NeedItem(record, Word(record, 1));
    if (!item)
        return true;
    if (Word(record, 2) > 0xFFFF)
        return CliMsgBad(record, "quantity past 16 bits");
    // Before the details arrive the number is only stored, bypassing ItemSetQuantity. Afterwards
    // the change goes through that function.
    if (!item->IsDetailHigh()) {
        item->quantity = uint16_t(Word(record, 2));
        return true;
    }
    ItemSetQuantity(item, Word(record, 2));
    return true;
}

bool Recv314(const void* record, void*) {
    CItem* item = NeedItem(record, Word(record, 1));
    if (!item)
        return true;
    char16_t name[32];
    CliMsgWide(record, 8, 32, name, 32);
    // The name becomes a literal of the item's coded texts, where control characters have no place.
    for (const char16_t* c = name; *c; ++c)
        if (*c < STRING_CHAR_FIRST)
            return CliMsgBad(record, "custom name with a control character");
    // Reached only after the whole name was scanned, so a rejected name leaves the old one in
    // place. An empty name removes the custom name.
    SetText(&item->customName, name[0] ? name : nullptr);
    ItemNotifyChanged(item);
    return true;
}

bool Recv315(const void* record, void*) {
    CItem* item = NeedItem(record, Word(record, 1));
    if (!item)
        return true;
    const uint32_t fileId = Word(record, 2);
    if (!fileId)
        return CliMsgBad(record, "file id 0");
    FileTableAdd(item->itemId, 1, &fileId);
    return true;
}

// Only the value 1 in the first field leads to a broadcast; other values are accepted and ignored.
bool Recv316(const void* record, void*) {
    if (Word(record, 1) == 1)
        BroadcastWords(UI_MSG_ITEM_EQUIP_SET_RESYNC, 0, Word(record, 2));
    return true;
}

// ---- Inventories and bags ----

bool Recv318(const void* record, void*) {
    // The three lookups depend on each other: a null at any step makes the rest null, so testing
    // bag alone covers them all.
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    CItem* item = inventory ? NeedItem(record, Word(record, 2)) : nullptr;
    CBag* bag = item ? NeedBag(record, inventory, Word(record, 3)) : nullptr;
    if (!bag)
        return true;
    const uint32_t slot = Word(record, 4);
    // This message places an item that lies nowhere yet. Moving one that already has a container
    // is the work of 331.
    if (item->container)
        return CliMsgBad(record, "item already in a bag");
    // An item can itself be a bag, and its bag member then points to that bag. Putting it inside
    // would make the bag contain itself.
    if (item->bag == bag)
        return CliMsgBad(record, "bag placed into itself");
    if (!SlotFree(bag, slot, nullptr))
        return CliMsgBad(record, "slot past the bag's end or occupied");
    ItemPlace(item, bag, slot);
    // A composite item needs more than its own file, so its composite is requested by file id once
    // the item has a place.
    if (item->data.flags & ITEM_FLAG_COMPOSITE)
        FileTableRequestComposite(item->data.fileId);
    return true;
}

// The checks of a new bag that 319 and 326 share: its id free or detached, its item free.
bool CheckNewBag(const void* record, uint32_t bagId, uint32_t bagItemId, CItem** bagItem) {
    // A bag with this id may still exist as long as it is detached from its inventory; only an
    // attached one blocks the id. On this failure bagItem is not written, so callers return before
    // reading it.
    if (const CBag* earlier = BagFind(bagId))
        if (earlier->inventory)
            return !CliMsgBad(record, "bag id still attached");
    if (!OptionalItem(record, bagItemId, bagItem))
        return false;
    // An item that already stands for some other attached bag cannot back the new one. An item
    // whose bag is detached can be reused.
    if (*bagItem && (*bagItem)->bag && (*bagItem)->bag->inventory && (*bagItem)->bag->bagId != bagId)
        return !CliMsgBad(record, "bag item is another attached bag");
    return true;
}

bool Recv319(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    if (!inventory)
        return true;
    const uint32_t bagType = Word(record, 2), sentSlot = Word(record, 3), bagId = Word(record, 4),
                   size = Word(record, 5);
    // Validates the type and, for types 1 and 4, the sent slot. This must come before the m_bag
    // lookup further down, which turns both into an array index.
    switch (bagType) {
        case 1:
            if (sentSlot > ITEM_BAG_SLOT_BASIC_LAST)
                return CliMsgBad(record, "carried bag outside slots 0 to 4");
            break;
        case 4:
            if (sentSlot < ITEM_BAG_SLOT_STORAGE_FIRST || sentSlot > ITEM_BAG_SLOT_STORAGE_LAST)
                return CliMsgBad(record, "storage bag outside slots 7 to 20");
            break;
        case 2:
            // There is one equipment bag per inventory, and it is held in m_bagEquip instead of
            // the m_bag array.
            if (inventory->m_bagEquip)
                return CliMsgBad(record, "second equipment bag");
            if (size < ITEM_EQUIP_BAG_MIN_SLOTS || size > ITEM_EQUIP_SLOTS)
                return CliMsgBad(record, "equipment bag without 2 to 9 slots");
            break;
        // Types 3 and 5 have no range of their own to test here; their place is still checked for
        // an earlier bag below.
        case 3:
        case 5:
            break;
        default:
            return CliMsgBad(record, "unknown bag type");
    }
    // Type 2 skips this test because its own occupancy was checked through m_bagEquip.
    if (bagType != 2 && inventory->m_bag[BagSlotForType(bagType, sentSlot)])
        return CliMsgBad(record, "bag slot occupied");
    CItem* bagItem;
    if (!CheckNewBag(record, bagId, Word(record, 6), &bagItem))
        return true;
    BagAdd(inventory, bagType, sentSlot, bagId, size, bagItem);
    return true;
}

bool Recv320(const void* record, void*) {
    if (CInventory* inventory = NeedInventory(record, Word(record, 1)))
        GoldAdd(inventory, Word(record, 2));
    return true;
}

bool Recv321(const void* record, void*) {
    if (CInventory* inventory = NeedInventory(record, Word(record, 1)))
        StorageGoldAdd(inventory, Word(record, 2));
    return true;
}

// Also serves message 325, whose row has the same single field.
bool Recv322(const void* record, void*) {
    if (CInventory* inventory = NeedInventory(record, Word(record, 1)))
        InvDestroy(inventory);
    return true;
}

bool Recv323(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    if (CBag* bag = inventory ? NeedBag(record, inventory, Word(record, 2)) : nullptr)
        BagCompact(bag);
    return true;
}

bool Recv324(const void* record, void*) {
    // Creating is refused for an id in use; the inventory must first be destroyed through 322 or
    // 325.
    if (InvFind(Word(record, 1)))
        return CliMsgBad(record, "inventory exists");
    InvCreate(Word(record, 1), Word(record, 2));
    return true;
}

// Turns an item into a carried bag. Unlike 319, where the item is optional, this message fails
// without one.
bool Recv326(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    if (!inventory)
        return true;
    const uint32_t sentSlot = Word(record, 2), bagId = Word(record, 3), size = Word(record, 4);
    // Tested before the sent slot is used directly as an index into m_bag.
    if (sentSlot > ITEM_BAG_SLOT_BASIC_LAST)
        return CliMsgBad(record, "carried bag outside slots 0 to 4");
    if (inventory->m_bag[sentSlot])
        return CliMsgBad(record, "bag slot occupied");
    CItem* bagItem;
    if (!CheckNewBag(record, bagId, Word(record, 5), &bagItem))
        return true;
    if (!bagItem)
        return CliMsgBad(record, "bag without its item");
    // A detached bag may still hold this id. If the item lies in that very bag, equipping it would
    // make the bag contain itself.
    if (bagItem->container && bagItem->container->bagId == bagId)
        return CliMsgBad(record, "bag item inside the bag it becomes");
    BagEquipFromItem(inventory, sentSlot, bagId, size, bagItem);
    return true;
}

bool Recv327(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    if (!inventory)
        return true;
    const uint32_t set = Word(record, 2);
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return CliMsgBad(record, "weapon set outside the sets");
    CItem *main, *off;
    // Both hands are resolved before the set is touched, so a bad second id leaves the first hand
    // unchanged too. Id 0 stands for an empty hand and gives null.
    if (!OptionalItem(record, Word(record, 3), &main) || !OptionalItem(record, Word(record, 4), &off))
        return true;
    SetWeaponSet(inventory, set, main, off);
    return true;
}

bool Recv328(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    if (!inventory)
        return true;
    if (Word(record, 2) >= ITEM_PLAYER_EQUIP_SETS)
        return CliMsgBad(record, "weapon set outside the sets");
    SetCurrentSet(inventory, Word(record, 2));
    return true;
}

bool Recv329(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    CBag* bag = inventory ? NeedBag(record, inventory, Word(record, 2)) : nullptr;
    if (!bag)
        return true;
    const uint32_t size = Word(record, 3);
    // The equipment bag keeps the same 2 to 9 slot rule on a resize as when it was added in 319;
    // other bag types take the size as sent.
    if (bag->bagType == 2 && (size < ITEM_EQUIP_BAG_MIN_SLOTS || size > ITEM_EQUIP_SLOTS))
        return CliMsgBad(record, "equipment bag without 2 to 9 slots");
    BagResize(bag, size);
    return true;
}

bool Recv331(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    CItem* item = inventory ? NeedItem(record, Word(record, 2)) : nullptr;
    CBag* bag = item ? NeedBag(record, inventory, Word(record, 3)) : nullptr;
    if (!bag)
        return true;
    const uint32_t slot = Word(record, 4);
    if (item->bag == bag)
        return CliMsgBad(record, "bag placed into itself");
    // Passing the item itself makes a move onto its current slot valid.
    if (!SlotFree(bag, slot, item))
        return CliMsgBad(record, "slot past the bag's end or occupied");
    ItemMove(item, bag, slot);
    return true;
}

bool Recv332(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    if (!inventory)
        return true;
    const uint32_t slot1 = Word(record, 2), slot2 = Word(record, 3);
    if (slot1 > ITEM_BAG_SLOT_BASIC_LAST || slot2 > ITEM_BAG_SLOT_BASIC_LAST)
        return CliMsgBad(record, "bag slot outside slots 0 to 4");
    // Equal slots end here as a harmless no-op, even when no bag is there.
    if (slot1 == slot2)
        return true;
    // Only the first slot needs a bag. The second may be empty, in which case the swap amounts to
    // a move.
    if (!inventory->m_bag[slot1])
        return CliMsgBad(record, "no bag at the first slot");
    BagSwapSlots(inventory, slot1, slot2);
    return true;
}

// An item of the inventory that lies in one of its bags.
bool CheckPlacedIn(const void* record, const CItem* item, const CInventory* inventory) {
    // The container is proved non-null here, and the next test and the callers' comparisons rely
    // on that.
    if (!item->IsInInventory() || !item->container)
        return !CliMsgBad(record, "item not in a bag");
    if (item->container->inventory != inventory)
        return !CliMsgBad(record, "item in another inventory");
    return true;
}

bool Recv333(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    if (!inventory)
        return true;
    // Uses ItemFind and not NeedItem, so an id that is already gone is passed over without a log
    // line.
    CItem* item = ItemFind(Word(record, 2));
    if (!item || !CheckPlacedIn(record, item, inventory))
        return true;
    ItemRemove(item);
    return true;
}

bool Recv334(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    if (CBag* bag = inventory ? NeedBag(record, inventory, Word(record, 2)) : nullptr)
        BagRemove(inventory, bag);
    return true;
}

bool Recv335(const void* record, void*) {
    // Subtracts by adding the 32-bit negative: for 100, 0u - 100 is 0xFFFFFF9C, the bit pattern of
    // -100. Message 320 shares GoldAdd for the opposite direction.
    if (CInventory* inventory = NeedInventory(record, Word(record, 1)))
        GoldAdd(inventory, 0u - Word(record, 2));
    return true;
}

bool Recv336(const void* record, void*) {
    if (CInventory* inventory = NeedInventory(record, Word(record, 1)))
        StorageGoldAdd(inventory, 0u - Word(record, 2));
    return true;
}

bool Recv337(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    CItem* item;
    if (inventory && OptionalItem(record, Word(record, 2), &item))
        SetHandOverride(inventory, item);
    return true;
}

bool Recv338(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    CItem* item1 = inventory ? NeedItem(record, Word(record, 2)) : nullptr;
    CItem* item2 = item1 ? NeedItem(record, Word(record, 3)) : nullptr;
    if (!item2)
        return true;
    if (item1 == item2)
        return CliMsgBad(record, "item swapped with itself");
    if (!CheckPlacedIn(record, item1, inventory) || !CheckPlacedIn(record, item2, inventory))
        return true;
    // Neither item may be the bag that the other lies in. Both containers are non-null after
    // CheckPlacedIn, so an item that is no bag, with a null bag member, cannot match by accident.
    if (item1->bag == item2->container || item2->bag == item1->container)
        return CliMsgBad(record, "bag placed into itself");
    ItemSwap(item1, item2);
    return true;
}

bool Recv339(const void* record, void*) {
    CInventory* inventory = NeedInventory(record, Word(record, 1));
    CItem* bagItem = inventory ? NeedItem(record, Word(record, 2)) : nullptr;
    CBag* target = bagItem ? NeedBag(record, inventory, Word(record, 3)) : nullptr;
    if (!target)
        return true;
    const uint32_t slot = Word(record, 4);
    CBag* bag = bagItem->bag;
    // Only a bag in slots 0 to 4 of this same inventory can be taken off and stored as an item.
    if (!bag || bag->inventory != inventory || bag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST)
        return CliMsgBad(record, "item is no carried bag of the inventory");
    if (target == bag)
        return CliMsgBad(record, "bag placed into itself");
    // While equipped, the bag's item normally lies in no slot; one that does would end up in two
    // places.
    if (bagItem->container)
        return CliMsgBad(record, "item already in a bag");
    if (!SlotFree(target, slot, nullptr))
        return CliMsgBad(record, "slot past the bag's end or occupied");
    BagItemToSlot(inventory, bagItem, target, slot);
    return true;
}

// ---- Items, markets, assignments ----

bool Recv340(const void* record, void*) {
    BroadcastWords(UI_MSG_ITEM_SKILL_TOME_OPEN, Word(record, 1), Word(record, 2), Word(record, 3));
    return true;
}

bool Recv341(const void* record, void*) {
    if (CItem* item = NeedItem(record, Word(record, 1))) {
        ItemSetPrice(item, Word(record, 2));
        ItemNotifyChanged(item);
    }
    return true;
}

bool Recv342(const void* record, void*) {
    if (CItem* item = NeedItem(record, Word(record, 1))) {
        ItemSetPrice(item, 0);
        ItemNotifyChanged(item);
    }
    return true;
}

bool Recv343(const void* record, void*) {
    // The limit is tested before adding, so the list stops at 4096 rows until a commit with 344
    // takes some of them.
    if (Context()->marketPending.Count() >= MARKET_PENDING_MAX)
        return CliMsgBad(record, "too many pending market rows");
    MarketAddRow(Word(record, 1), Word(record, 2), Word(record, 3), Word(record, 4));
    return true;
}

bool Recv344(const void* record, void*) {
    if (Word(record, 1) >= ITEM_MARKET_LISTS)
        return CliMsgBad(record, "market list outside the lists");
    MarketCommit(Word(record, 1), Word(record, 2));
    return true;
}

bool Recv345(const void* record, void*) {
    CItem* item = NeedItem(record, Word(record, 1));
    if (!item)
        return true;
    // Ends the assignment first and clears the flag tied to its end. The view is told the new
    // owner last, and only if the item has an agent in the world and the callback is set.
    ItemUnassign(item);
    item->data.flags &= ~ITEM_FLAG_ASSIGN_END_CLEARS;
    if (item->agentId && View().itemChangeOwner)
        View().itemChangeOwner(item->agentId, Word(record, 2));
    return true;
}

bool Recv346(const void* record, void*) {
    if (CItem* item = NeedItem(record, Word(record, 1)))
        item->profession = uint8_t(Word(record, 2));
    return true;
}

bool Recv347(const void* record, void*) {
    // The broadcast needs two equal, nonzero ids; any other pair is ignored without a log line.
    if (Word(record, 1) == Word(record, 2) && Word(record, 1))
        BroadcastWords(UI_MSG_ITEM_MATCHED, Word(record, 1));
    return true;
}

bool Recv348(const void* record, void*) {
    CInventory* inventory = InvFind(Word(record, 1));
    // An inventory that is unknown or was not set up with an equipment spec is skipped without
    // logging.
    if (!inventory || !inventory->m_equipSpec)
        return true;
    const uint32_t count = Word(record, 2);
    if (count > ITEM_EQUIP_SPEC_ENTRIES)
        return CliMsgBad(record, "too many equipment entries");
    // Entries are gathered and checked in a local copy, so one bad entry leaves the spec as it
    // was. The zero fill means that unused rows overwrite old data with zeros.
    uint32_t entries[ITEM_EQUIP_SPEC_ENTRIES][7] = {};
    for (uint32_t i = 0; i < count; ++i) {
        // Entries follow the count at word 3 and take 7 words each: entry 0 is words 3 to 9, entry
        // 1 words 10 to 16.
        for (uint32_t w = 0; w < 7; ++w)
            entries[i][w] = Word(record, 3 + i * 7 + w);
        const uint32_t* entry = entries[i];
        if (entry[0] >= ITEM_EQUIP_SLOTS)
            return CliMsgBad(record, "equipment entry outside the equipment slots");
        if (entry[1] >= ITEM_PVP_ITEM_COUNT)
            return CliMsgBad(record, "equipment entry outside the PvP items");
        // This bound must precede the loop below, which uses entry[2] as the number of upgrade
        // words to read from entry[3] on.
        if (entry[2] > ITEM_UPGRADE_SLOTS)
            return CliMsgBad(record, "equipment entry with more than 3 upgrades");
        for (uint32_t u = 0; u < entry[2]; ++u)
            if (entry[3 + u] >= ITEM_PVP_UNLOCK_COUNT)
                return CliMsgBad(record, "equipment entry outside the PvP unlocks");
    }
    CEquipSpec* spec = inventory->m_equipSpec;
    spec->count = count;
    std::memcpy(spec->entries, entries, sizeof(entries));
    // Set after the count and entries are in place and before the broadcast, so a listener that
    // reads the spec finds it complete.
    spec->ready = 1;
    BroadcastWords(UI_MSG_ITEM_EQUIP_SPEC_READY, inventory->inventoryId);
    return true;
}

// Reports the outcome for a pair of ids. With (5, 5) item 5 was kept; with (0, 7) item 7 is
// destroyed; with (9, 7) item 7 is destroyed and then 9 is announced; (0, 0) does nothing. An
// unknown old id stops the handler before the new one is announced.
bool Recv349(const void* record, void*) {
    const uint32_t newId = Word(record, 1), oldId = Word(record, 2);
    if (newId == oldId) {
        if (newId)
            BroadcastWords(UI_MSG_ITEM_KEPT, newId);
        return true;
    }
    if (oldId) {
        CItem* old = NeedItem(record, oldId);
        if (!old)
            return true;
        ItemDestroy(old);
        // Sent after the item is gone, so listeners get just the id and cannot look the item up
        // any more.
        BroadcastWords(UI_MSG_ITEM_DESTROYED, oldId);
    }
    if (newId)
        BroadcastWords(UI_MSG_ITEM_ADDED, newId);
    return true;
}

bool Recv350(const void* record, void*) {
    const CreateFields f = ReadCreate(record);
    if (!CheckCreate(record, f, false, 0))
        return true;
    // ItemRefresh returns true when the item existed already; only then is a change reported. A
    // newly created item gets no such notice.
    if (ItemRefresh(f.itemId, f.fileIdRaw, f.type, f.modelByte, f.dye, f.formulaPlusOne, f.formulaCount,
                    f.flags, f.value))
        ItemNotifyChanged(ItemFind(f.itemId));
    return true;
}

bool Recv351(const void* record, void*) {
    const CreateFields f = ReadCreate(record);
    if (!CheckCreate(record, f, false, 0))
        return true;
    // Destroys any item with this id first, so the refresh always creates. That is the difference
    // from 350, which keeps an existing item and updates it.
    Replace(f.itemId);
    ItemRefresh(f.itemId, f.fileIdRaw, f.type, f.modelByte, f.dye, f.formulaPlusOne, f.formulaCount, f.flags,
                f.value);
    return true;
}

bool Recv352(const void* record, void*) {
    CItem* item = NeedItem(record, Word(record, 1));
    if (!item)
        return true;
    // One static buffer is reused by every call, so codes past codeCount may be left over from an
    // earlier message. The handler must not be entered again while it is still using d.
    static DetailFields d;
    if (!ReadDetails(record, 8, OFS_352_NAME, OFS_352_CODES, &d))
        return true;
    ItemSetDetails(item, d.defId, d.quantity, d.name, d.codeCount, d.codes);
    return true;
}

bool Recv353(const void* record, void*) {
    const CreateFields f = ReadCreate(record);
    static DetailFields d;
    // The details are read first because CheckCreate wants defId for its log line. Both checks
    // finish before the item is created or changed.
    if (!ReadDetails(record, OFS_353_DETAILS, OFS_353_NAME, OFS_353_CODES, &d) ||
        !CheckCreate(record, f, true, d.defId))
        return true;
    const bool existed = ItemRefresh(f.itemId, f.fileIdRaw, f.type, f.modelByte, f.dye, f.formulaPlusOne,
                                     f.formulaCount, f.flags, f.value);
    CItem* item = ItemFind(f.itemId);
    ItemSetDetails(item, d.defId, d.quantity, d.name, d.codeCount, d.codes);
    // Notified only after the details are set, so listeners see the refreshed fields and the new
    // details together.
    if (existed)
        ItemNotifyChanged(item);
    return true;
}

bool Recv354(const void* record, void*) {
    const CreateFields f = ReadCreate(record);
    static DetailFields d;
    if (!ReadDetails(record, OFS_353_DETAILS, OFS_353_NAME, OFS_353_CODES, &d) ||
        !CheckCreate(record, f, true, d.defId))
        return true;
    // Runs after both checks, so a bad message cannot destroy the old item without supplying its
    // successor.
    Replace(f.itemId);
    ItemRefresh(f.itemId, f.fileIdRaw, f.type, f.modelByte, f.dye, f.formulaPlusOne, f.formulaCount, f.flags,
                f.value);
    ItemSetDetails(ItemFind(f.itemId), d.defId, d.quantity, d.name, d.codeCount, d.codes);
    return true;
}

// {value1, value2, up to 3 values} with the element count word dropped.
void BroadcastTriple(uint32_t msgId, const void* record) {
    uint32_t values[3] = {};
    // The count is capped at the array size, and values not sent stay 0: a count of 2 with 8 and 9
    // is broadcast as 8, 9, 0.
    const uint32_t count = Word(record, 3) < 3 ? Word(record, 3) : 3;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = Word(record, 4 + i);
    BroadcastWords(msgId, Word(record, 1), Word(record, 2), values[0], values[1], values[2]);
}

bool Recv355(const void* record, void*) {
    BroadcastTriple(UI_MSG_ITEM_SALVAGE_START, record);
    return true;
}

bool Recv360(const void* record, void*) {
    // The view callback is optional; without one the event is dropped.
    if (View().itemEvent)
        View().itemEvent(Word(record, 1), Word(record, 2));
    return true;
}

bool Recv361(const void* record, void*) {
    BroadcastWords(UI_MSG_ITEM_UPGRADE_OPEN, Word(record, 1), Word(record, 2));
    return true;
}

bool Recv362(const void* record, void*) {
    BroadcastTriple(UI_MSG_ITEM_UPGRADE_READY, record);
    return true;
}

// ---- Tables ----

constexpr MsgField kSend101[] = {101, D};
// A row starts with its message number, and the fields follow in the order they are sent. The two
// dwords and the byte here must match what the sender of 102 fills in.
constexpr MsgField kSend102[] = {102, D, D, B};
constexpr MsgField kSend103[] = {103, D, B, W, B};
constexpr MsgField kSend104[] = {104, W};
constexpr MsgField kSend105[] = {105, D};
constexpr MsgField kSend106[] = {106, D, MsgVarCount(ITEM_DYE_MIX_MAX, 2), BLOB};
constexpr MsgField kSend107[] = {107, D, B};
constexpr MsgField kSend108[] = {108, D, D};
constexpr MsgField kSend109[] = {109, D, D};
constexpr MsgField kSend110[] = {110, D, D};
constexpr MsgField kSend111[] = {111, D, D};
constexpr MsgField kSend112[] = {112, D};
constexpr MsgField kSend113[] = {113, B, MsgStruct(6), B, D};
constexpr MsgField kSend114[] = {114, D, W, B};
constexpr MsgField kSend115[] = {115, W};
constexpr MsgField kSend116[] = {116, B, B};
constexpr MsgField kSend117[] = {117, D, D, W, B};
constexpr MsgField kSend119[] = {119, W, D, D};
constexpr MsgField kSend120[] = {120};
constexpr MsgField kSend121[] = {121};
constexpr MsgField kSend122[] = {122};
constexpr MsgField kSend123[] = {123, B};
constexpr MsgField kSend124[] = {124, D, D};
constexpr MsgField kSend127[] = {127, B, D};
constexpr MsgField kSend128[] = {128, W, D};
constexpr MsgField kSend129[] = {129};
constexpr MsgField kSend130[] = {130};
constexpr MsgField kSend131[] = {131, B};
constexpr MsgField kSend125[] = {125, D, W, B};
constexpr MsgField kSend126[] = {126, D};
constexpr MsgField kSend132[] = {132, B, B};
constexpr MsgField kSend133[] = {133, W};
constexpr MsgField kSend134[] = {134, W, W, MsgVarCount(4, 1), BLOB, B, B, B};
constexpr MsgField kSend135[] = {135, B, B, B};

#define SEND_ROW(fields) \
    { fields, arrsize(fields) }
// Each row holds a field array and its length, which includes the number itself: 120 has length 1.
// Number 118 has no row, and 125 and 126 stand after 131, so a message number cannot be turned
// into a row index by subtraction.
constexpr MsgSendDef kSendRows[] = {
    SEND_ROW(kSend101), SEND_ROW(kSend102), SEND_ROW(kSend103), SEND_ROW(kSend104), SEND_ROW(kSend105),
    SEND_ROW(kSend106), SEND_ROW(kSend107), SEND_ROW(kSend108), SEND_ROW(kSend109), SEND_ROW(kSend110),
    SEND_ROW(kSend111), SEND_ROW(kSend112), SEND_ROW(kSend113), SEND_ROW(kSend114), SEND_ROW(kSend115),
    SEND_ROW(kSend116), SEND_ROW(kSend117), SEND_ROW(kSend119), SEND_ROW(kSend120), SEND_ROW(kSend121),
    SEND_ROW(kSend122), SEND_ROW(kSend123), SEND_ROW(kSend124), SEND_ROW(kSend127), SEND_ROW(kSend128),
    SEND_ROW(kSend129), SEND_ROW(kSend130), SEND_ROW(kSend131), SEND_ROW(kSend125), SEND_ROW(kSend126),
    SEND_ROW(kSend132), SEND_ROW(kSend133), SEND_ROW(kSend134), SEND_ROW(kSend135),
};
#undef SEND_ROW
// Catches a layout that was added or removed without its row being kept in step.
static_assert(arrsize(kSendRows) == 34);

constexpr MsgField kRecv309[] = {309, D, W, D};
constexpr MsgField kRecv310[] = {310, D};
constexpr MsgField kRecv311[] = {311, D, D};
constexpr MsgField kRecv312[] = {312, D, B, MsgWstr(8), MsgWstr(8), MsgWstr(8), MsgWstr(8)};
constexpr MsgField kRecv313[] = {313, D, D};
constexpr MsgField kRecv314[] = {314, D, MsgWstr(32)};
constexpr MsgField kRecv315[] = {315, D, D};
constexpr MsgField kRecv316[] = {316, B, D};
constexpr MsgField kRecv317[] = {317, D, W, B};
constexpr MsgField kRecv318[] = {318, W, D, W, B};
constexpr MsgField kRecv319[] = {319, W, B, B, W, B, D};
constexpr MsgField kRecv320[] = {320, W, D};
constexpr MsgField kRecv321[] = {321, W, D};
constexpr MsgField kRecv322[] = {322, W};
constexpr MsgField kRecv323[] = {323, W, W};
constexpr MsgField kRecv324[] = {324, W, B};
constexpr MsgField kRecv325[] = {325, W};
constexpr MsgField kRecv326[] = {326, W, B, W, B, D};
constexpr MsgField kRecv327[] = {327, W, B, D, D};
constexpr MsgField kRecv328[] = {328, W, B};
constexpr MsgField kRecv329[] = {329, W, W, B};
constexpr MsgField kRecv331[] = {331, W, D, W, B};
constexpr MsgField kRecv332[] = {332, W, B, B};
constexpr MsgField kRecv333[] = {333, W, D};
constexpr MsgField kRecv334[] = {334, W, W};
constexpr MsgField kRecv335[] = {335, W, D};
constexpr MsgField kRecv336[] = {336, W, D};
constexpr MsgField kRecv337[] = {337, W, D};
constexpr MsgField kRecv338[] = {338, W, D, D};
constexpr MsgField kRecv339[] = {339, W, D, W, B};
constexpr MsgField kRecv340[] = {340, D, B, B};
constexpr MsgField kRecv341[] = {341, D, D};
constexpr MsgField kRecv342[] = {342, D};
constexpr MsgField kRecv343[] = {343, D, D, D, D};
constexpr MsgField kRecv344[] = {344, B, B};
constexpr MsgField kRecv345[] = {345, D, W};
constexpr MsgField kRecv346[] = {346, D, B};
constexpr MsgField kRecv347[] = {347, D, D};
constexpr MsgField kRecv349[] = {349, D, D};
// The struct after the inventory id gives one count word and then 7 fields per entry, which is
// where the stride of 7 in Recv348 comes from.
constexpr MsgField kRecv348[] = {348, W, MsgStruct(ITEM_EQUIP_SPEC_ENTRIES), B, W, B, W, W, W, W};
constexpr MsgField kRecv350[] = {350, D, D, B, B, W, W, B, D, D};
constexpr MsgField kRecv351[] = {351, D, D, B, B, W, W, B, D, D};
constexpr MsgField kRecv352[] = {352, D, D, D, NAME, CODES, D};
constexpr MsgField kRecv353[] = {353, D, D, B, B, W, W, B, D, D, D, D, NAME, CODES, D};
constexpr MsgField kRecv354[] = {354, D, D, B, B, W, W, B, D, D, D, D, NAME, CODES, D};
constexpr MsgField kRecv355[] = {355, W, D, MsgVarCount(3, 2), BLOB};
constexpr MsgField kRecv356[] = {356};
constexpr MsgField kRecv357[] = {357};
constexpr MsgField kRecv358[] = {358};
constexpr MsgField kRecv359[] = {359, B};
constexpr MsgField kRecv360[] = {360, W, W};
constexpr MsgField kRecv361[] = {361, B, D};
constexpr MsgField kRecv362[] = {362, W, D, MsgVarCount(3, 2), BLOB};
constexpr MsgField kRecv363[] = {363};
constexpr MsgField kRecv364[] = {364};
constexpr MsgField kRecv365[] = {365, B};

#define RECV_ROW(fields, proc) \
    { fields, arrsize(fields), proc }
// Binds each layout to the handler that reads it. Number 330 has no row, 349 stands before 348,
// and 317 is accepted but ignored. A handler bound to the wrong layout would still compile and
// read the wrong words.
constexpr MsgRecvDef kRecvRows[] = {
    RECV_ROW(kRecv309, Recv309),
    RECV_ROW(kRecv310, RecvNotice<UI_MSG_ITEM_BOOK_CLOSE>),
    RECV_ROW(kRecv311, Recv311),
    RECV_ROW(kRecv312, Recv312),
    RECV_ROW(kRecv313, Recv313),
    RECV_ROW(kRecv314, Recv314),
    RECV_ROW(kRecv315, Recv315),
    RECV_ROW(kRecv316, Recv316),
    RECV_ROW(kRecv317, CliMsgIgnore),
    RECV_ROW(kRecv318, Recv318),
    RECV_ROW(kRecv319, Recv319),
    RECV_ROW(kRecv320, Recv320),
    RECV_ROW(kRecv321, Recv321),
    RECV_ROW(kRecv322, Recv322),
    RECV_ROW(kRecv323, Recv323),
    RECV_ROW(kRecv324, Recv324),
    RECV_ROW(kRecv325, Recv322),
    RECV_ROW(kRecv326, Recv326),
    RECV_ROW(kRecv327, Recv327),
    RECV_ROW(kRecv328, Recv328),
    RECV_ROW(kRecv329, Recv329),
    RECV_ROW(kRecv331, Recv331),
    RECV_ROW(kRecv332, Recv332),
    RECV_ROW(kRecv333, Recv333),
    RECV_ROW(kRecv334, Recv334),
    RECV_ROW(kRecv335, Recv335),
    RECV_ROW(kRecv336, Recv336),
    RECV_ROW(kRecv337, Recv337),
    RECV_ROW(kRecv338, Recv338),
    RECV_ROW(kRecv339, Recv339),
    RECV_ROW(kRecv340, Recv340),
    RECV_ROW(kRecv341, Recv341),
    RECV_ROW(kRecv342, Recv342),
    RECV_ROW(kRecv343, Recv343),
    RECV_ROW(kRecv344, Recv344),
    RECV_ROW(kRecv345, Recv345),
    RECV_ROW(kRecv346, Recv346),
    RECV_ROW(kRecv347, Recv347),
    RECV_ROW(kRecv349, Recv349),
    RECV_ROW(kRecv348, Recv348),
    RECV_ROW(kRecv350, Recv350),
    RECV_ROW(kRecv351, Recv351),
    RECV_ROW(kRecv352, Recv352),
    RECV_ROW(kRecv353, Recv353),
    RECV_ROW(kRecv354, Recv354),
    RECV_ROW(kRecv355, Recv355),
    RECV_ROW(kRecv356, RecvSignal<UI_MSG_ITEM_SALVAGE_CLOSE>),
    RECV_ROW(kRecv357, RecvSignal<UI_MSG_ITEM_SIGNAL_357>),
    RECV_ROW(kRecv358, RecvSignal<UI_MSG_ITEM_SIGNAL_358>),
    RECV_ROW(kRecv359, RecvNotice<UI_MSG_ITEM_NOTICE_359>),
    RECV_ROW(kRecv360, Recv360),
    RECV_ROW(kRecv361, Recv361),
    RECV_ROW(kRecv362, Recv362),
    RECV_ROW(kRecv363, RecvSignal<UI_MSG_ITEM_UPGRADE_CLOSE>),
    RECV_ROW(kRecv364, RecvSignal<UI_MSG_ITEM_SIGNAL_364>),
    RECV_ROW(kRecv365, RecvNotice<UI_MSG_ITEM_NOTICE_365>),
};
#undef RECV_ROW
static_assert(arrsize(kRecvRows) == 56);

// Must live as long as the program, since its address is handed over at registration.
GcGameMsgTable s_table = {kSendRows, arrsize(kSendRows), kRecvRows, arrsize(kRecvRows), nullptr};
// The comma expression registers the table while static objects are initialized and then yields
// true. The variable exists only to run that call, and it must follow s_table, whose address it
// passes.
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

}  // namespace
}  // namespace ItemClient

// Gives code outside the anonymous namespace the same rows that were registered. The count pointer
// must not be null, and the array is static, so the caller does not free it.
const MsgSendDef* ItemCliSendRows(uint32_t* count) {
    *count = arrsize(ItemClient::kSendRows);
    return ItemClient::kSendRows;
}

// Counterpart for the receive rows, with the same rules for the pointer and the array.
const MsgRecvDef* ItemCliRecvRows(uint32_t* count) {
    *count = arrsize(ItemClient::kRecvRows);
    return ItemClient::kRecvRows;
}
