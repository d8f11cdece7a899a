// The item client's context and its item records: create or refresh, details, quantity, price,
// destruction and the change notice; code lookups and the cached names.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Item/ItemNameInt.h"
#include "Game/Ui/UiMsg.h"

namespace ItemClient {
namespace {

// Both tables are shared by all item contexts of the process and start with null entries, so each
// call through them has to test its entry first.
ItemCliViewHooks s_view;
ItemCliDownloadProcs s_download;

void* CreateContext() {
    return new ItemCliContext();
}

void DestroyContext(void* value) {
    delete static_cast<ItemCliContext*>(value);
}

// The initializer runs at program start and registers both functions for the item slot; the
// variable exists only to make that happen.
[[maybe_unused]] const unsigned s_registered =
    (PropRegisterCreate(PROP_SLOT_ITEM, CreateContext), PropRegisterDestroy(PROP_SLOT_ITEM, DestroyContext));

// The first match wins and words after the terminator are not looked at. The result points into
// the item's own array, so it is good only until the codes change.
const ItemCode* CodeFind(const CItem* item, uint32_t codeId) {
    for (const ItemCode& word : item->codes) {
        if (word == ITEM_CODE_TERMINATOR)
            break;
        if (ItemCodeId(word) == codeId)
            return &word;
    }
    return nullptr;
}

void FreeTexts(CItem* item) {
    item->codes.Destroy();
    item->customName.Destroy();
    item->description.Destroy();
    item->baseName.Destroy();
    item->name.Destroy();
    item->nameSingle.Destroy();
}

// Recomposes the cached texts; nameSingle too unless only the quantity changed.
void ComposeCached(CItem* item, bool single) {
    // The composed texts are valid only until the context's next composition, so all of them are
    // copied into the item right away.
    CodedString name = nullptr, nameSingle = nullptr, description = nullptr;
    ItemCompose(item, ITEM_NAME_OPT_ALL, item->quantity, 0, &name, single ? &nameSingle : nullptr,
                &description);
    SetText(&item->name, name);
    if (single)
        SetText(&item->nameSingle, nameSingle);
    SetText(&item->description, description);
}

}  // namespace

ItemCliContext* Context() {
    auto* context = static_cast<ItemCliContext*>(PropGet(PROP_SLOT_ITEM));
    if (!context) {
        // Contexts made without their creators still get one on first use.
        context = new ItemCliContext();
        PropSet(PROP_SLOT_ITEM, context);
    }
    return context;
}

void Broadcast(uint32_t msgId, const void* payload) {
    FrameBroadcastMsg(msgId, payload, nullptr);
}

const ItemCliViewHooks& View() {
    return s_view;
}

const ItemCliDownloadProcs& Download() {
    return s_download;
}

// The stored count includes the closing zero: "ab" gives 3, an empty string 1, and null leaves the
// count at 0. Code that tests Count() therefore asks whether a text was set at all.
void SetText(TArray<char16_t>* text, CodedString value) {
    text->Clear();
    if (value)
        text->Append(value, StrLen(value) + 1);
}

// Null stands both for an id past the table's end and for one whose item was destroyed.
CItem* ItemFind(uint32_t itemId) {
    ItemCliContext* context = Context();
    return itemId < context->itemTable.Count() ? context->itemTable[itemId] : nullptr;
}

// For callers that require the record. The text is what the failed assertion reports.
CItem* ItemNeed(uint32_t itemId, const char* text) {
    CItem* item = ItemFind(itemId);
    if (!item)
        AssertFailed(text, __FILE__, __LINE__);
    return item;
}

CInventory* ItemPlayerInventory() {
    CInventory* inventory = Context()->playerInventory;
    if (!inventory)
        AssertFailed("inventory", __FILE__, __LINE__);
    return inventory;
}

// Gives the P part of the first word with this code, or def if the item lacks it; CodeValue does
// the same for the V part.
uint32_t CodeParam(const CItem* item, uint32_t codeId, uint32_t def) {
    const ItemCode* word = CodeFind(item, codeId);
    return word ? ItemCodeP(*word) : def;
}

uint32_t CodeValue(const CItem* item, uint32_t codeId, uint32_t def) {
    const ItemCode* word = CodeFind(item, codeId);
    return word ? ItemCodeV(*word) : def;
}

void ItemCompose(const CItem* item, uint32_t options, uint32_t quantity, uint32_t extra, CodedString* name,
                 CodedString* single, CodedString* description) {
    static const char16_t s_empty[] = {0};
    // Before its details arrive an item has no base name, and the composer is then given an empty
    // string, not a null pointer.
    const CodedString baseName = item->baseName.Count() ? item->baseName.Ptr() : s_empty;
    ItemNameCompose(baseName, quantity, item->data.type, extra, options, item->data.flags, item->data.value,
                    item->price, item->codes.Count(), item->codes.Ptr(), name, single, description);
}

// Creates the record or overwrites an existing one, and tells which by its result. An existing
// item keeps its price and, if it is in an inventory, its place there. Its codes and texts are
// dropped, so it counts as without details until ItemSetDetails runs again.
bool ItemRefresh(uint32_t itemId, uint32_t fileIdRaw, uint32_t type, uint32_t modelByte, uint32_t dye,
                 uint32_t formulaPlusOne, uint32_t formulaCount, uint32_t flags, uint32_t value) {
    ItemCliContext* context = Context();
    ASSERT(itemId && itemId < ITEM_ID_LIMIT);
    CItem* item = ItemFind(itemId);
    const bool existed = item != nullptr;
    uint32_t price = 0;
    uint8_t inInventory = 0;
    if (item) {
        // The assignment is undone and the price and inventory bit are saved before the fields
        // below are overwritten.
        ItemUnassign(item);
        price = item->price;
        inInventory = item->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY;
        FreeTexts(item);
    } else {
        // With 5 entries and id 8 the table grows to 9 and entries 5 to 8 are set to null, so that
        // ItemFind reports the skipped ids 5 to 7 as unknown.
        if (itemId >= context->itemTable.Count()) {
            const uint32_t from = context->itemTable.Count();
            context->itemTable.SetCount(itemId + 1);
            for (uint32_t i = from; i <= itemId; ++i)
                context->itemTable[i] = nullptr;
        }
        item = new CItem();
        item->itemId = itemId;
        context->itemTable[itemId] = item;
    }
    // The top bit is a flag and not part of the id: 0x80000123 gives file 0x123 and, unless the
    // item is a composite, has that file added to the file table at the end.
    item->data.fileId = fileIdRaw & 0x7FFFFFFF;
    item->data.type = uint8_t(type);
    item->data.modelByte = uint8_t(modelByte);
    item->data.dye = uint16_t(dye);
    item->data.value = value;
    item->data.flags = flags;
    item->quantity = 1;
    // Zero means no formula, so the value arrives one too high: 1 stands for formula 0. Without a
    // formula the count is forced to 0 whatever was sent.
    item->formula = formulaPlusOne ? uint16_t(formulaPlusOne - 1) : uint16_t(ITEM_FORMULAS_NONE);
    item->formulaCount = formulaPlusOne ? uint8_t(formulaCount) : 0;
    item->profession = ITEM_PROFESSION_NONE;
    // Only the inventory bit survives; losing the detail bit keeps later quantity and price
    // changes from composing names without codes.
    item->internalFlags = inInventory;
    item->price = price;
    if (!inInventory) {
        // A loose item belongs to no bag, so nothing may still list it.
        ItemTakeOut(item);
        item->container = nullptr;
        item->slot = 0;
        item->setMask = 0;
    }
    if ((fileIdRaw & 0x80000000) && !(flags & ITEM_FLAG_COMPOSITE))
        FileTableAdd(itemId, 1, &item->data.fileId);
    return existed;
}

// Codes and base name are stored before ComposeCached, which reads both.
void ItemSetDetails(CItem* item, uint32_t defId, uint32_t quantity, const char16_t* baseName,
                    uint32_t codeCount, const ItemCode* codes) {
    item->defId = defId;
    item->quantity = uint16_t(quantity);
    item->codes.Clear();
    item->codes.Append(codes, codeCount);
    // The terminator is not part of codeCount. It ends the search in CodeFind and is counted in
    // what ItemCompose hands on.
    item->codes.Add(ITEM_CODE_TERMINATOR);
    SetText(&item->baseName, baseName);
    ComposeCached(item, true);
    item->internalFlags |= ITEM_FLAG_INTERNAL_DETAIL;
    if (item->data.type != ITEM_TYPE_BOOK)
        return;
    // ITEM_BOOKS as the default lets one test cover both a missing code 647 and an index past the
    // table.
    const uint32_t book = CodeValue(item, 647, ITEM_BOOKS);
    if (book >= ITEM_BOOKS)
        return;
    const ConstItemBook* row = ConstItemGetBook(book);
    // Gathers the files the book needs. Pages whose fourth words are 0 and 77 with a row file of 9
    // give {77, 9}; zeros mean no file, and an incomplete last group of words is left out.
    TArray<uint32_t> files;
    // The book's page definitions are four words each; the fourth is the page's picture.
    for (const uint32_t* def = row->contentBegin; def && def + 4 <= row->contentEnd; def += 4)
        if (def[3])
            files.Add(def[3]);
    if (row->fileId)
        files.Add(row->fileId);
    if (files.Count())
        FileTableAdd(item->itemId, files.Count(), files.Ptr());
}

// Names are recomposed only once details are loaded, since ItemSetDetails composes them anyway.
// The change notice goes out in both cases.
void ItemSetQuantity(CItem* item, uint32_t quantity) {
    item->quantity = uint16_t(quantity);
    if (item->IsDetailHigh())
        ComposeCached(item, false);
    ItemNotifyChanged(item);
}

// Both cached names are redone because the price is an input to the composition. Unlike
// ItemSetQuantity, this sends no change notice.
void ItemSetPrice(CItem* item, uint32_t price) {
    item->price = price;
    if (item->IsDetailHigh())
        ComposeCached(item, true);
}

// Everything that refers to the item lets go of it while it is still in the table; then its entry
// is cleared and the record deleted. The table does not shrink, so other ids stay valid.
void ItemDestroy(CItem* item) {
    ItemCliContext* context = Context();
    ItemUnassign(item);
    InvForgetItem(item);
    FreeTexts(item);
    if (context->itemTable[item->itemId] != item)
        AssertFailed("m_itemArray[itemId] == item", __FILE__, __LINE__);
    context->itemTable[item->itemId] = nullptr;
    delete item;
}

// The world view is told only if the item has an agent; the broadcast goes out regardless, before
// the composite layer's hook.
void ItemNotifyChanged(CItem* item) {
    if (item->agentId && s_view.itemRefresh)
        s_view.itemRefresh(item->agentId);
    BroadcastWords(UI_MSG_ITEM_CHANGED, item->itemId);
    if (s_view.compositeItemChanged)
        s_view.compositeItemChanged(item->itemId);
}

}  // namespace ItemClient

using namespace ItemClient;

// The item agent factory is registered only when an agent context is already in place, so that one
// has to be created first.
ItemCliContext::ItemCliContext() : nameComposer(new CItemNameComposer) {
    if (PropGet(PROP_SLOT_AGENT))
        AgentRegisterDef(VH_AGENTDEF_ITEM, ItemAgentFactory);
}

ItemCliContext::~ItemCliContext() {
    // The reset reads the context through the slot; run it with this one in place.
    void* const previous = PropGet(PROP_SLOT_ITEM);
    PropSet(PROP_SLOT_ITEM, this);
    ItemCliReset();
    // Puts back the context that was there, or null if it was this one, so the slot does not keep
    // a pointer to a deleted object.
    PropSet(PROP_SLOT_ITEM, previous == this ? nullptr : previous);
    for (CWorldItem* record : worldItems)
        delete record;
    worldItems.Destroy();
    for (TArray<BookEntry>& row : books)
        row.Destroy();
    books.Destroy();
    delete nameComposer;
}

ItemCliContext* ItemCliGetContext() {
    return Context();
}

CItemNameComposer* ItemNameGetComposer() {
    return Context()->nameComposer;
}

// Frees from the outside in: inventories, then the remaining bags, then the items. The first loop
// ends only because InvDestroy takes the inventory out of the table.
void ItemCliReset() {
    ItemCliContext* context = Context();
    while (context->inventoryTable.Count())
        InvDestroy(context->inventoryTable[context->inventoryTable.Count() - 1]);
    // Bags left are detached ones; freeing them lets go of their items.
    for (uint32_t index = 0; index < context->bagArray.Count(); ++index)
        if (CBag* bag = context->bagArray[index])
            BagFree(bag);
    // The free indexes refer to places in bagArray, so the two are emptied together.
    context->bagArray.Clear();
    context->freeBagIndexes.Clear();
    for (uint32_t id = 0; id < context->itemTable.Count(); ++id)
        if (CItem* item = context->itemTable[id])
            ItemDestroy(item);
    // Cleared only after the loop, as ItemDestroy looks up each item's own entry.
    context->itemTable.Clear();
    FileTableReset();
    MarketReset();
}

bool ItemCliValidate(uint32_t itemId) {
    return ItemFind(itemId) != nullptr;
}

bool ItemCliIsDetailLoaded(uint32_t itemId) {
    const CItem* item = ItemFind(itemId);
    return item && item->IsDetailHigh();
}

// The table is copied, so the caller's need not stay alive; null turns all hooks off.
void ItemCliSetViewHooks(const ItemCliViewHooks* hooks) {
    s_view = hooks ? *hooks : ItemCliViewHooks{};
}

void ItemCliSetDownloadProcs(const ItemCliDownloadProcs* procs) {
    s_download = procs ? *procs : ItemCliDownloadProcs{};
}
