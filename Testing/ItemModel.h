// An authoritative inventory for loopback game servers: one own inventory with two carried bags
// and an equipment bag, items, weapon sets and gold. It answers the item requests a client sends
// (moves, splits, destroys, equips, gold transfers, the equipment entries of its PvP-created items
// and the creation of a PvP item) with the item messages a game server sends,
// and moves its own state message by message as they are sent, so that a test can hold the
// client's accessors against it after every message.
//
// Moves and splits may name any free slot (255), and the auxiliary bag's items are taken over into
// the carried bags (115). A bag item is put into a free carried-bag slot (107), a carried bag moves
// to another carried-bag slot (116), and an empty one made of a bag item goes back into a bag as
// that item (125); the backpack stays where it is.
//
// Salvage: a kit used on an item (119) brings the item's components as new items in no bag and the
// choices (355); a component chosen (123) takes the item's place, materials (122) take it too or,
// from a stack, one of it; a cancel (120) drops the components. Each salvage uses one of the kit;
// the window closes (356) unless a stack goes on.
//
// It also answers a merchant's transactions (74 and 77: buying from the stock the server made,
// items in no bag, at the price factor the server last announced, and selling carried items at
// their value), a trader's quotes and deals both ways (76, then 74: its stock at twice the value,
// carried stacks at their value, with price checks for the sell page) and plays a trading partner
// on the trade rows: it opens a trade asked for (of its player, or of its agent by 73), takes each
// of the player's steps, answers the player's offer with one of its own (an item and gold), and on
// the player's acceptance locks and completes the trade, moving the items and gold both ways.
//
// The world around the bags: the agent that wears the equipment (the one whose equipment message,
// 110, names items of the equipment bag) sees every change of it as its own equipment (111); an
// item given to the player (48) is used as a double click uses it, and an equipped item taken off
// into a bag (79) leaves the equipment; an item lying on the ground (an item agent, 32) goes into
// the first free carried slot when picked up (63); a book used or asked for (101) brings its page
// records (312) first; a tome used asks which skill to learn from it (340); an upgrade component
// put on an item is readied (128, then 362), shown (127, then 361) and put on (130, the component
// used up) or called off (129); and talking to the trading partner's agent (51) asks it to trade.
#pragma once

#include "Testing/MsgPeer.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Testing {

using ItemModelMsg = std::vector<uintptr_t>;

class ItemModel {
public:
    static constexpr uint32_t EQUIP_BAG = 60;
    static constexpr uint32_t EQUIP_SLOTS = 9;

    // The colour word of an item worn in its own colours (no dye).
    static constexpr uint32_t UNDYED = 57400;
    struct Bag {
        uint32_t bagId;
        uint32_t bagType;
        std::vector<uint32_t> slots;  // item ids, 0 for empty
        // The inventory's bag slot it was made at, and the item it is made of (0: none).
        uint32_t bagSlot = 0;
        uint32_t bagItem = 0;
    };
    struct Item {
        uint32_t type;
        uint32_t quantity;
        uint32_t defId;
        uint32_t value = 10;
        uint32_t flags = 0;
        uint32_t fileId = 0;
        // The base name its details carried (a coded text that lives as long as the process).
        const char16_t* name = nullptr;
        // Its colour word: a copy of the item (bought, crafted) wears the same.
        uint32_t dye = UNDYED;
        // The rest of what made it and its details, as they were sent: the second model selector,
        // the crafting formula (+ 1, 0 for none) and its count, and the codes.
        uint32_t modelByte = 0;
        uint32_t formula = 0;
        uint32_t formulaCount = 0;
        std::vector<uint32_t> codes;
    };
    // The trading partner: its player and agent ids, and the offer it makes (an item of the type,
    // quantity and value, and gold). The offered item is a stack (flag 0x80000), so trade lines name
    // how many.
    static constexpr uint32_t STACKABLE_FLAG = 0x80000;
    struct Partner {
        uint32_t playerId = 11;
        uint32_t agentId = 60;
        uint32_t itemType = 9;
        uint32_t itemQuantity = 2;
        uint32_t gold = 7;
        uint32_t itemFlags = STACKABLE_FLAG;
    };
    // Failure code of a transaction the server refuses.
    static constexpr uint32_t VENDOR_REFUSED = 2;
    // What a PvP-created item was made of.
    struct PvpMade {
        uint32_t pvpItem;
        uint32_t count;
        uint32_t upgrades[3];
        uint32_t color;
    };
    static constexpr uint32_t PVP_CREATED_FLAGS = 0x10000010;
    // A starting item: its type and quantity, where it lies (bag id and slot), and its item flags.
    struct Start {
        uint32_t type, quantity, bagId, slot;
        uint32_t flags = 0;
    };

    // A vendor transaction (74, or 77 with quantities) and the model's answer in one line, for a
    // server's log ("deal for service 1: gives 90 gold and 0 items, receives 0 gold and 1 items
    // (item 41 x 3): done"); empty for other messages. A quantity of 0 is a whole stack.
    static std::string DescribeDeal(const MsgPeerMessage& message, const std::vector<ItemModelMsg>& answers);
    // What the carried bags hold and the gold, in one line for a server's log and for a client's
    // view to be held against ("gold 42; bag 0: 9x1 - 2x1; bag 1: 4x6"): per bag slot with a bag,
    // each slot's item and quantity, "-" for an empty one.
    std::string DescribeCarried() const;
    // A completed trade in one line ("trade done: gives 5 gold and 1 items (item 4 x 4), receives
    // 7 gold and 1 items (item 48 x 2)"); empty unless the answers complete one.
    std::string DescribeTrade(const std::vector<ItemModelMsg>& answers) const;
    // baseName: a valid coded text, kept for the messages' lifetime: the name of an item the model
    // makes of a type it has no name for.
    ItemModel(uint32_t inventoryId, std::u16string baseName);
    // The base names of the items the model makes anew, by item type (valid coded texts); a copy of
    // an item (bought, crafted, split off) keeps the name of the item it copies.
    void SetTypeNames(const std::map<uint32_t, std::u16string>& names);

    // The messages that make the starting inventory: bags of the sizes given (carried bags at slots
    // 0 and 1, the equipment bag), the items, and the gold.
    std::vector<ItemModelMsg> Begin(uint32_t bag0Size, uint32_t bag1Size, const std::vector<Start>& items,
                                    uint32_t gold, uint32_t storageGold);
    // A further bag (the message that makes it): a storage pane (bag type 4 at its bag slot), the
    // auxiliary bag (type 3) or the materials bag (type 5); the auxiliary bag's items are taken
    // over by 115.
    ItemModelMsg AddBag(uint32_t bagType, uint32_t bagSlot, uint32_t bagId, uint32_t size) const;
    // A new item in a bag's slot (the messages that make it and place it); a crafting formula
    // (0: none) gives it materials to salvage.
    std::vector<ItemModelMsg> Put(uint32_t type, uint32_t quantity, uint32_t bagId, uint32_t slot,
                                  uint32_t formula = 0);
    // What a salvage gives: the number of components an item yields (0 to 3), their type, and the
    // type and quantity of the materials.
    struct SalvageYield {
        uint32_t components = 1;
        uint32_t componentType = 8;
        uint32_t materialType = 9;
        uint32_t materialQuantity = 2;
    };
    void SetSalvageYield(const SalvageYield& yield) { m_yield = yield; }
    // The model file of the items the inventory makes (a host that serves only some files names
    // one of them); 0, the default, gives each item the file 1000 + its id.
    void SetMadeItemFile(uint32_t fileId) { m_madeItemFile = fileId; }
    // The size of a bag that a bag item becomes.
    static constexpr uint32_t BAG_ITEM_SIZE = 5;
    // The carried bag at a bag slot (0 for none).
    uint32_t CarriedBagId(uint32_t bagSlot) const { return bagSlot < CARRIED_SLOTS ? m_carried[bagSlot] : 0; }
    // The answer to one client message (nothing for requests the inventory refuses).
    std::vector<ItemModelMsg> Answer(const MsgPeerMessage& message);
    // Server-side events: the current weapon set switches (and the new set takes the hands), or
    // gold is picked up.
    std::vector<ItemModelMsg> SwitchSet(uint32_t set);
    std::vector<ItemModelMsg> PickUpGold(uint32_t amount);
    // A new item into the first free carried slot (nothing when the bags are full).
    std::vector<ItemModelMsg> Loot(uint32_t type, uint32_t quantity);
    // Moves the state by one message as it leaves for the client.
    void Apply(const ItemModelMsg& message);

    // The inventory as it stands, as a game server sends an inventory that already exists to a
    // client that arrives in a new game: the inventory, the items its carried bags are made of,
    // the bags, every item in them with all its details where it lies, the current weapon set and
    // the four sets, then the gold carried and stored. Items in no bag of it (a merchant's stock,
    // another player's) are the last game's and stay behind. The texts the messages name live as
    // long as this model.
    std::vector<ItemModelMsg> Arrival() const;
    // What the agent wears (110 {agent, the nine items in the equipment messages' order}).
    ItemModelMsg Worn(uint32_t agent) const;
    // A model that the arrival of `earlier` builds takes over what the messages do not carry: the
    // PvP items' makings, and item ids that never go back below the earlier game's.
    void ContinueFrom(const ItemModel& earlier);
    // What ContinueFrom takes over, as a kept inventory stores it beside its arrival: the next item
    // and bag ids the model makes, and the PvP items' makings; Resume restores them into a model
    // that a kept arrival built.
    uint32_t NextItemId() const { return m_nextItemId; }
    uint32_t NextBagId() const { return m_nextBagId; }
    void Resume(uint32_t nextItemId, uint32_t nextBagId, const std::map<uint32_t, PvpMade>& pvp);

    uint32_t InventoryId() const { return m_inventoryId; }
    const std::map<uint32_t, Item>& Items() const { return m_items; }
    const std::map<uint32_t, PvpMade>& PvpItems() const { return m_pvp; }
    const Bag* FindBag(uint32_t bagId) const;
    // Empty, and 0, before the bags exist.
    std::vector<uint32_t> CarriedSlots(uint32_t bagSlot) const { return BagSlots(CarriedBagId(bagSlot)); }
    std::vector<uint32_t> BagSlots(uint32_t bagId) const {
        const Bag* bag = FindBag(bagId);
        return bag ? bag->slots : std::vector<uint32_t>();
    }
    uint32_t Equipped(uint32_t slot) const { return m_bags.size() > 2 ? m_bags[2].slots[slot] : 0; }
    uint32_t Gold() const { return m_gold; }
    uint32_t StorageGold() const { return m_storageGold; }
    uint32_t CurrentSet() const { return m_currentSet; }
    float MerchantFactor() const { return m_factor; }
    void SetPartner(const Partner& partner) { m_partner = partner; }
    const uint32_t* Set(uint32_t set) const { return m_sets[set]; }
    // The equipment slot of an item type (9 for none), as the client's type table gives it.
    static uint32_t SlotOfType(uint32_t type);
    // The agent wearing the equipment bag (0 until its equipment message was sent).
    uint32_t Wearer() const { return m_wearer; }
    // A book's pages as its page records give them: per page its four texts (title, the title while
    // the page is missing, body, and the fourth), valid coded texts or empty for none.
    using BookPage = std::array<std::u16string, 4>;
    void SetBookPages(uint32_t book, const std::vector<BookPage>& pages);
    // A tome: the item, used, asks the player which skill of its profession (elite or not) to learn
    // (340 {tome, profession, elite}).
    void SetTome(uint32_t item, uint32_t profession, bool elite) { m_tomes[item] = {profession, elite}; }
    // The slot of the equipment messages (109 to 111) that an equipment bag slot is shown in.
    static uint32_t EquipMessageSlot(uint32_t equipSlot);

private:
    std::vector<ItemModelMsg> AnswerRequest(const MsgPeerMessage& message);
    // A double click's use of an item (126, and 48 for the player's own character).
    std::vector<ItemModelMsg> Use(uint32_t item);
    std::vector<ItemModelMsg> Unequip(uint32_t equipSlot, uint32_t bagId, uint32_t slot);
    std::vector<ItemModelMsg> PickUp(uint32_t agent);
    std::vector<ItemModelMsg> BookPages(uint32_t bookItem) const;
    // The wearer's equipment messages (111) for the equipment slots that the answers change.
    void AddWearerEquipment(std::vector<ItemModelMsg>* answers) const;
    void ApplyWorld(const ItemModelMsg& message);
    // Texts that stay for the process's lifetime (a message carrying one may still be on its way
    // out when the model that made it is replaced).
    static const char16_t* Intern(const char16_t* text);
    Bag* FindBag(uint32_t bagId);
    bool Where(uint32_t itemId, Bag** bag, uint32_t* slot);
    ItemModelMsg Create(uint32_t itemId, uint32_t type, uint32_t flags = 0) const;
    std::vector<ItemModelMsg> EquipSpec() const;
    std::vector<ItemModelMsg> CreatePvp(const MsgPeerMessage& message);
    ItemModelMsg Details(uint32_t itemId, uint32_t defId, uint32_t quantity, const char16_t* name) const;
    void HandsToCurrentSet();
    // What a message leaving for the client does to the model, by kind (Apply).
    void ApplyBags(const ItemModelMsg& message);
    void ApplyItem(const ItemModelMsg& message);
    void ApplyPlacement(const ItemModelMsg& message);
    void Place(uint32_t itemId, Bag* to, uint32_t slot);
    void TakeOut(uint32_t itemId);
    void Forget(uint32_t itemId);
    bool FreeCarriedSlot(Bag** bag, uint32_t* slot);
    std::vector<ItemModelMsg> TakeAuxiliary(uint32_t bagId);
    std::vector<ItemModelMsg> Transact(const MsgPeerMessage& message);
    std::vector<ItemModelMsg> Quote(const MsgPeerMessage& message);
    std::vector<ItemModelMsg> SellQuote(const MsgPeerMessage& message);
    uint32_t SellPrice(uint32_t itemId);
    std::vector<ItemModelMsg> Trade(const MsgPeerMessage& message);
    std::vector<ItemModelMsg> TradeComplete();
    std::vector<ItemModelMsg> UseBag(uint32_t bagItem, uint32_t sentSlot);
    std::vector<ItemModelMsg> MoveBag(uint32_t from, uint32_t to);
    std::vector<ItemModelMsg> EquipBag(uint32_t bagItem, uint32_t targetBagId, uint32_t sentSlot);
    std::vector<ItemModelMsg> SalvageStart(const MsgPeerMessage& message);
    // An upgrade component put on an item: 128 {inventory, target} readies it (362), 127 {kind,
    // component} opens its window (361 {0, the item it goes on}), 130 puts it on (the component is
    // used up) and 129 calls it off.
    std::vector<ItemModelMsg> UpgradeStart(const MsgPeerMessage& message);
    std::vector<ItemModelMsg> UpgradeEnd(uint32_t request, uint32_t component);
    std::vector<ItemModelMsg> SalvageEnd(uint32_t request, uint32_t choice);
    std::vector<ItemModelMsg> UseOneOf(uint32_t item);

    // The name of an item of the type the model makes anew, and of an item it knows.
    const char16_t* TypeName(uint32_t type) const;
    const char16_t* NameOf(uint32_t itemId) const;

    uint32_t m_inventoryId;
    std::u16string m_baseName;
    uint32_t m_wearer = 0;
    std::map<uint32_t, uint32_t> m_groundItems;  // item agent -> its item
    // Page records by book: four interned texts (null for none) a page.
    std::map<uint32_t, std::vector<std::array<const char16_t*, 4>>> m_bookPages;
    std::map<uint32_t, const char16_t*> m_typeNames;
    const char16_t* m_pageName = nullptr;  // the last loose page put into a book
    std::vector<Bag> m_bags;               // carried 0, carried 1, equipment
    std::map<uint32_t, Item> m_items;
    std::map<uint32_t, PvpMade> m_pvp;
    std::map<uint32_t, PvpMade> m_pvpPending;  // made, until the creation reaches the client
    // Book items (codes 647 and 648 of their details): the book number and the collected pages.
    struct BookState {
        uint32_t book;
        uint32_t mask;
    };
    std::map<uint32_t, BookState> m_books;
    std::map<uint32_t, std::pair<uint32_t, bool>> m_tomes;
    // The item an upgrade goes on, while one is under way, and its component once named.
    uint32_t m_upgradeTarget = 0, m_upgradeComponent = 0;
    // The book's details as a refresh of the item (353), after a page went in or out.
    ItemModelMsg BookDetails(uint32_t itemId) const;
    std::vector<ItemModelMsg> InsertPage(uint32_t bookId, uint32_t pageItem, uint32_t page);
    std::vector<ItemModelMsg> TakeOutPage(uint32_t bookId, uint32_t page);
    uint32_t BookOfLoosePage(uint32_t itemId) const;
    // A loose page is a reading item that a double click uses at once, as the book is.
    static constexpr uint32_t LOOSE_PAGE_TYPE = 43;
    static constexpr uint32_t USE_AT_ONCE_FLAG = 0x1000000;
    static constexpr uint32_t CARRIED_SLOTS = 5;
    uint32_t m_carried[CARRIED_SLOTS] = {};  // bag ids by carried-bag slot
    uint32_t m_nextBagId = 90;
    std::map<uint32_t, uint32_t> m_bagItems;  // carried bag id -> the bag item it was made of
    // The salvage under way: its item and kit, the components offered (as 355 carries them).
    struct SalvageState {
        uint32_t target = 0;
        uint32_t kit = 0;
        uint32_t components[3] = {};
        uint32_t count = 0;
    } m_salvage;
    SalvageYield m_yield;
    uint32_t m_madeItemFile = 0;
    uint32_t m_sets[4][2] = {};
    uint32_t m_currentSet = 0;
    uint32_t m_gold = 0;
    uint32_t m_storageGold = 0;
    uint32_t m_nextItemId = 1;
    float m_factor = 1.0f;
    Partner m_partner;
    // The trader's quote held: the stock item and its price.
    struct QuoteState {
        uint32_t item = 0;
        uint32_t price = 0;
    } m_quote;
    // The trader's quote for a stack the player sells; the last price check's items and prices,
    // which the answer's lists point into until it has left.
    QuoteState m_sellQuote;
    std::vector<uint32_t> m_checkItems;
    std::vector<uint32_t> m_checkPrices;
    // The trade: whether one is open, the player's offer (item and quantity; gold) as accepted, the
    // step waiting for its answer, and the partner's item once offered.
    struct TradeState {
        bool open = false;
        std::vector<std::pair<uint32_t, uint32_t>> items;
        uint32_t gold = 0;
        uint32_t partnerItem = 0;
    } m_trade;
    // The last trade completed: what the player gave and received.
    struct TradeDone {
        std::vector<std::pair<uint32_t, uint32_t>> items;
        uint32_t gold = 0;
        uint32_t partnerItem = 0;
    } m_tradeDone;
};

}  // namespace Testing
