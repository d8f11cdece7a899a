#include "Testing/ItemModel.h"

#include "Base/Rtl/Math.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Item/ItemName.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <set>

namespace Testing {
namespace {

constexpr uint32_t ITEM_MODEL_ANY_SLOT = 255;
constexpr uint32_t ITEM_MODEL_AUXILIARY_BAG = 3;

// The book's page definitions (four words each) and their count; none for a row without a book.
const uint32_t* BookPageDefs(uint32_t book, uint32_t* count) {
    *count = 0;
    if (book >= ITEM_BOOKS)
        return nullptr;
    const ConstItemBook* row = ConstItemGetBook(book);
    if (row->bookId >= ITEM_BOOKS || !row->contentBegin)
        return nullptr;
    *count = uint32_t(row->contentEnd - row->contentBegin) / 4;
    return row->contentBegin;
}

uint32_t Word(const MsgPeerMessage& message, uint32_t index) {
    uint32_t value = 0;
    if ((index + 1) * 4 <= message.record.size())
        std::memcpy(&value, message.record.data() + index * 4, 4);
    return value;
}

uint8_t Byte(const MsgPeerMessage& message, uint32_t offset) {
    return offset < message.record.size() ? message.record[offset] : 0;
}

// The transaction records' layout (74 without quantities, 77 with): the service, the gold given,
// the items given (a count and 16 words; 77: then a count and 16 quantity bytes), the gold received
// and the items received likewise.
constexpr uint32_t TRANSACT_SERVICE_BUY = 1;
constexpr uint32_t TRANSACT_SERVICE_SELL = 11;
constexpr uint32_t TRANSACT_SERVICE_CRAFT = 3;
constexpr uint32_t TRANSACT_SERVICE_TRADE_BUY = 12;
constexpr uint32_t TRANSACT_SERVICE_TRADE_SELL = 13;
constexpr uint32_t TRANSACT_TRADER_GONE = 10;
constexpr uint32_t TRANSACT_ITEMS = 16;
struct Transaction {
    uint32_t service, giveGold, giveCount, giveItem, giveQuantity, recvGold, recvCount, recvItem,
        recvQuantity;
};
Transaction ReadTransaction(const MsgPeerMessage& m) {
    Transaction t = {};
    t.service = Word(m, 1);
    t.giveGold = Word(m, 2);
    t.giveCount = Word(m, 3);
    t.giveItem = Word(m, 4);
    const bool quantities = m.id == 77;
    const uint32_t recvAt = quantities ? 25 : 20;  // words: after the give list (and its bytes)
    t.giveQuantity = quantities ? Byte(m, 21 * 4) : 0;
    t.recvGold = Word(m, recvAt);
    t.recvCount = Word(m, recvAt + 1);
    t.recvItem = Word(m, recvAt + 2);
    t.recvQuantity = quantities ? Byte(m, (recvAt + 2 + TRANSACT_ITEMS + 1) * 4) : 0;
    return t;
}

}  // namespace

std::string ItemModel::DescribeDeal(const MsgPeerMessage& message, const std::vector<ItemModelMsg>& answers) {
    if (message.id != 74 && message.id != 77)
        return {};
    const Transaction t = ReadTransaction(message);
    std::string out = "deal for service " + std::to_string(t.service) + ": gives " +
                      std::to_string(t.giveGold) + " gold and " + std::to_string(t.giveCount) + " items";
    // A deal without quantities (74) moves its items' whole stacks.
    const auto count = [&](uint32_t quantity) { return message.id == 77 ? std::to_string(quantity) : "all"; };
    if (t.giveCount)
        out += " (item " + std::to_string(t.giveItem) + " x " + count(t.giveQuantity) + ")";
    out += ", receives " + std::to_string(t.recvGold) + " gold and " + std::to_string(t.recvCount) + " items";
    if (t.recvCount)
        out += " (item " + std::to_string(t.recvItem) + " x " + count(t.recvQuantity) + ")";
    for (const ItemModelMsg& answer : answers) {
        if (answer.size() >= 2 && answer[0] == 204)
            return out + ": done";
        if (answer.size() >= 3 && answer[0] == 198)
            return out + ": refused with code " + std::to_string(answer[2]);
    }
    return out + ": unanswered";
}

std::string ItemModel::DescribeCarried() const {
    std::string out = "gold " + std::to_string(m_gold);
    for (uint32_t bagSlot = 0; bagSlot < CARRIED_SLOTS; ++bagSlot) {
        const Bag* bag = m_carried[bagSlot] ? FindBag(m_carried[bagSlot]) : nullptr;
        if (!bag)
            continue;
        out += "; bag " + std::to_string(bagSlot) + ":";
        for (const uint32_t item : bag->slots) {
            const auto it = m_items.find(item);
            out += item && it != m_items.end()
                       ? " " + std::to_string(item) + "x" + std::to_string(it->second.quantity)
                       : std::string(" -");
        }
    }
    return out;
}

std::string ItemModel::DescribeTrade(const std::vector<ItemModelMsg>& answers) const {
    if (std::none_of(answers.begin(), answers.end(),
                     [](const ItemModelMsg& m) { return m.size() == 1 && m[0] == 9; }))
        return {};
    const TradeDone& t = m_tradeDone;
    std::string out = "trade done: gives " + std::to_string(t.gold) + " gold and " +
                      std::to_string(t.items.size()) + " items";
    for (const auto& [item, quantity] : t.items)
        out += " (item " + std::to_string(item) + " x " + std::to_string(quantity) + ")";
    out += ", receives " + std::to_string(m_partner.gold) + " gold and " +
           std::to_string(t.partnerItem ? 1 : 0) + " items";
    if (t.partnerItem)
        out +=
            " (item " + std::to_string(t.partnerItem) + " x " + std::to_string(m_partner.itemQuantity) + ")";
    return out;
}

ItemModel::ItemModel(uint32_t inventoryId, std::u16string baseName)
    : m_inventoryId(inventoryId), m_baseName(std::move(baseName)) {}

uint32_t ItemModel::SlotOfType(uint32_t type) {
    return ItemTypeGetSlot(type);
}

ItemModel::Bag* ItemModel::FindBag(uint32_t bagId) {
    for (Bag& bag : m_bags)
        if (bag.bagId == bagId)
            return &bag;
    return nullptr;
}

const ItemModel::Bag* ItemModel::FindBag(uint32_t bagId) const {
    return const_cast<ItemModel*>(this)->FindBag(bagId);
}

bool ItemModel::Where(uint32_t itemId, Bag** bag, uint32_t* slot) {
    for (Bag& b : m_bags) {
        for (uint32_t s = 0; s < b.slots.size(); ++s) {
            if (b.slots[s] == itemId) {
                *bag = &b;
                *slot = s;
                return true;
            }
        }
    }
    return false;
}

ItemModelMsg ItemModel::Create(uint32_t itemId, uint32_t type, uint32_t flags) const {
    return {350, itemId, m_madeItemFile ? m_madeItemFile : 1000 + itemId, type, 0, UNDYED, 0, 0, flags, 10};
}

// 348 {inventory, count, then per entry {slot, PvP item, upgrade count, three upgrades, colour}}:
// the PvP-created items in the equipment bag, slot by slot.
std::vector<ItemModelMsg> ItemModel::EquipSpec() const {
    ItemModelMsg entries = {348, m_inventoryId, 0};
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < EQUIP_SLOTS && count < 7; ++slot) {
        auto made = m_pvp.find(Equipped(slot));
        if (!Equipped(slot) || made == m_pvp.end())
            continue;
        const PvpMade& m = made->second;
        entries.insert(entries.end(),
                       {slot, m.pvpItem, m.count, m.upgrades[0], m.upgrades[1], m.upgrades[2], m.color});
        ++count;
    }
    entries[2] = count;
    return {entries};
}

// 134 {inventory, PvP item, upgrade count, four 16-bit upgrade ids, colour, slot, equip value}: a new
// item of the row's type with the PvP-created flags, equipped in the slot unless the slot is 9 or the
// equip value is not 0 (then into the first free carried slot); an item it replaces moves to the
// bags. Fields outside the tables are refused with no answer.
std::vector<ItemModelMsg> ItemModel::CreatePvp(const MsgPeerMessage& message) {
    const uint32_t pvpItem = Word(message, 2), count = Word(message, 3), color = Word(message, 6);
    const uint32_t slot = Word(message, 7), equip = Word(message, 8);
    if (Word(message, 1) != m_inventoryId || pvpItem >= ITEM_PVP_ITEM_COUNT || count > 3 ||
        slot > EQUIP_SLOTS || message.record.size() < 36 || m_bags.size() < 3)
        return {};
    PvpMade made = {pvpItem, count, {0, 0, 0}, color};
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id = 0;
        std::memcpy(&id, message.record.data() + 16 + 2 * i, 2);
        if (id >= ITEM_PVP_UNLOCK_COUNT)
            return {};
        made.upgrades[i] = id;
    }
    auto freeCarried = [&](uint32_t* bagId, uint32_t* s) {
        Bag* bag = nullptr;
        if (!FreeCarriedSlot(&bag, s))
            return false;
        *bagId = bag->bagId;
        return true;
    };
    const uint32_t id = m_nextItemId++;
    const uint32_t type = ConstItemPvpGetItem(pvpItem)->word[0];
    std::vector<ItemModelMsg> out = {Create(id, type, PVP_CREATED_FLAGS),
                                     Details(id, 100 + type, 1, TypeName(type))};
    uint32_t bagId = 0, s = 0;
    if (slot < EQUIP_SLOTS && equip == 0) {
        if (const uint32_t old = Equipped(slot)) {
            if (!freeCarried(&bagId, &s))
                return {};
            out.push_back({331, m_inventoryId, old, bagId, s});
        }
        out.push_back({318, m_inventoryId, id, EQUIP_BAG, slot});
    } else {
        if (!freeCarried(&bagId, &s))
            return {};
        out.push_back({318, m_inventoryId, id, bagId, s});
    }
    m_pvpPending[id] = made;
    return out;
}

bool ItemModel::FreeCarriedSlot(Bag** bag, uint32_t* slot) {
    for (const uint32_t bagId : m_carried) {
        Bag* carried = bagId ? FindBag(bagId) : nullptr;
        for (uint32_t s = 0; carried && s < carried->slots.size(); ++s)
            if (!carried->slots[s]) {
                *bag = carried;
                *slot = s;
                return true;
            }
    }
    return false;
}

// ---- Bags ----

// 107 {bag item, bag slot + 1 (0: any)}: a loose bag item becomes the bag of a free carried-bag slot.
std::vector<ItemModelMsg> ItemModel::UseBag(uint32_t bagItem, uint32_t sentSlot) {
    Bag* from = nullptr;
    uint32_t fromSlot = 0;
    auto it = m_items.find(bagItem);
    if (it == m_items.end() || it->second.type != ITEM_TYPE_BAG || !Where(bagItem, &from, &fromSlot) ||
        from->bagId == EQUIP_BAG)
        return {};
    uint32_t slot = sentSlot ? sentSlot - 1 : CARRIED_SLOTS;
    for (uint32_t s = 1; !sentSlot && s < CARRIED_SLOTS; ++s)
        if (!m_carried[s]) {
            slot = s;
            break;
        }
    if (slot == 0 || slot >= CARRIED_SLOTS || m_carried[slot])
        return {};
    return {{326, m_inventoryId, slot, m_nextBagId, BAG_ITEM_SIZE, bagItem}};
}

// 116 {bag slot, target bag slot}: a carried bag moves (or trades places) within the carried-bag
// slots; the backpack stays.
std::vector<ItemModelMsg> ItemModel::MoveBag(uint32_t from, uint32_t to) {
    if (from == 0 || to == 0 || from >= CARRIED_SLOTS || to >= CARRIED_SLOTS || from == to ||
        !m_carried[from])
        return {};
    return {{332, m_inventoryId, from, to}};
}

// 125 {bag item, target bag, slot + 1}: an empty carried bag made of a bag item becomes the item
// again, in the target bag's slot (its first free one for 255 or none).
std::vector<ItemModelMsg> ItemModel::EquipBag(uint32_t bagItem, uint32_t targetBagId, uint32_t sentSlot) {
    uint32_t from = CARRIED_SLOTS;
    for (uint32_t s = 1; s < CARRIED_SLOTS; ++s)
        if (m_carried[s] && m_bagItems.count(m_carried[s]) && m_bagItems[m_carried[s]] == bagItem)
            from = s;
    const Bag* emptied = from < CARRIED_SLOTS ? FindBag(m_carried[from]) : nullptr;
    const Bag* target = FindBag(targetBagId);
    if (!emptied || !target || target == emptied || target->bagId == EQUIP_BAG ||
        std::any_of(emptied->slots.begin(), emptied->slots.end(), [](uint32_t item) { return item != 0; }))
        return {};
    uint32_t slot = sentSlot ? sentSlot - 1 : ITEM_MODEL_ANY_SLOT;
    if (slot == ITEM_MODEL_ANY_SLOT)
        slot = uint32_t(std::find(target->slots.begin(), target->slots.end(), 0u) - target->slots.begin());
    if (slot >= target->slots.size() || target->slots[slot])
        return {};
    return {{339, m_inventoryId, bagItem, targetBagId, slot}};
}

// ---- Salvage ----

// One use of a kit: a stack loses one, the last one goes.
std::vector<ItemModelMsg> ItemModel::UseOneOf(uint32_t item) {
    const uint32_t quantity = m_items.count(item) ? m_items[item].quantity : 0;
    if (quantity > 1)
        return {{313, item, quantity - 1}};
    return {{333, m_inventoryId, item}, {349, 0, item}};
}

// 119 {inventory, kit, item}: the item's components, made in no bag, and the choices.
std::vector<ItemModelMsg> ItemModel::SalvageStart(const MsgPeerMessage& message) {
    const uint32_t kit = Word(message, 2), target = Word(message, 3);
    Bag* bag = nullptr;
    uint32_t slot = 0;
    if (Word(message, 1) != m_inventoryId || m_salvage.target || kit == target || !m_items.count(kit) ||
        !m_items.count(target) || !Where(kit, &bag, &slot) || !Where(target, &bag, &slot) ||
        bag->bagId == EQUIP_BAG)
        return {};
    m_salvage = {};
    m_salvage.target = target;
    m_salvage.kit = kit;
    m_salvage.count = std::min<uint32_t>(m_yield.components, 3);
    std::vector<ItemModelMsg> out;
    for (uint32_t i = 0; i < m_salvage.count; ++i) {
        const uint32_t id = m_nextItemId++;
        m_salvage.components[i] = id;
        out.push_back(Create(id, m_yield.componentType));
        out.push_back(Details(id, 100 + m_yield.componentType, 1, TypeName(m_yield.componentType)));
    }
    // The server names the item twice: the one whose name the window shows, and the one salvaged.
    out.push_back({355, target, target, m_salvage.count, reinterpret_cast<uintptr_t>(m_salvage.components)});
    return out;
}

// ---- Upgrades ----

std::vector<ItemModelMsg> ItemModel::UpgradeStart(const MsgPeerMessage& message) {
    const uint32_t target = Word(message, 2);
    Bag* bag = nullptr;
    uint32_t slot = 0;
    if (Word(message, 1) != m_inventoryId || m_upgradeTarget || !m_items.count(target) ||
        !Where(target, &bag, &slot))
        return {};
    m_upgradeTarget = target;
    m_upgradeComponent = 0;
    return {{362, m_inventoryId, target, 0, 0}};
}

std::vector<ItemModelMsg> ItemModel::UpgradeEnd(uint32_t request, uint32_t component) {
    const uint32_t target = m_upgradeTarget;
    if (!target)
        return {};
    if (request == 127) {
        Bag* bag = nullptr;
        uint32_t slot = 0;
        if (m_upgradeComponent || component == target || !m_items.count(component) ||
            !Where(component, &bag, &slot) || m_items[component].type != ITEM_TYPE_UPGRADE) {
            m_upgradeTarget = 0;
            return {};
        }
        m_upgradeComponent = component;
        return {{361, 0, target}};
    }
    const uint32_t used = m_upgradeComponent;
    m_upgradeTarget = m_upgradeComponent = 0;
    if (request == 130 && used && m_items.count(used))
        return UseOneOf(used);
    return {};
}

// 120 cancel, 122 materials, 123 {choice} a component.
std::vector<ItemModelMsg> ItemModel::SalvageEnd(uint32_t request, uint32_t choice) {
    const SalvageState salvage = m_salvage;
    Bag* bag = nullptr;
    uint32_t slot = 0;
    if (!salvage.target || !Where(salvage.target, &bag, &slot))
        return {};
    if (request == 123 && (choice >= salvage.count || !salvage.components[choice]))
        return {};
    const uint32_t inv = m_inventoryId, target = salvage.target;
    const bool stack = m_items[target].quantity > 1;
    if (request == 122 && stack) {
        // One of the stack goes; the salvage goes on with the rest.
        std::vector<ItemModelMsg> out = {{313, target, m_items[target].quantity - 1}};
        Bag* free = nullptr;
        uint32_t freeSlot = 0;
        if (FreeCarriedSlot(&free, &freeSlot)) {
            const uint32_t id = m_nextItemId++;
            out.push_back(Create(id, m_yield.materialType));
            out.push_back(Details(id, 100 + m_yield.materialType, m_yield.materialQuantity,
                                  TypeName(m_yield.materialType)));
            out.push_back({318, inv, id, free->bagId, freeSlot});
        }
        for (const ItemModelMsg& use : UseOneOf(salvage.kit))
            out.push_back(use);
        return out;
    }
    std::vector<ItemModelMsg> out;
    for (uint32_t i = 0; i < salvage.count; ++i)
        if (salvage.components[i] && !(request == 123 && i == choice))
            out.push_back({349, 0, salvage.components[i]});
    if (request != 120) {
        out.push_back({333, inv, target});
        out.push_back({349, 0, target});
        uint32_t made = 0;
        if (request == 123) {
            made = salvage.components[choice];
        } else {
            made = m_nextItemId++;
            out.push_back(Create(made, m_yield.materialType));
            out.push_back(Details(made, 100 + m_yield.materialType, m_yield.materialQuantity,
                                  TypeName(m_yield.materialType)));
        }
        out.push_back({318, inv, made, bag->bagId, slot});
        for (const ItemModelMsg& use : UseOneOf(salvage.kit))
            out.push_back(use);
    }
    out.push_back({356});
    m_salvage = {};
    return out;
}

std::vector<ItemModelMsg> ItemModel::Transact(const MsgPeerMessage& message) {
    const uint32_t inv = m_inventoryId;
    const Transaction t = ReadTransaction(message);
    const ItemModelMsg refused = {198, t.service, VENDOR_REFUSED};
    Bag* bag = nullptr;
    uint32_t slot = 0;
    if (t.service == TRANSACT_SERVICE_BUY) {
        // The stock: items the server made that lie in no bag.
        auto it = m_items.find(t.recvItem);
        const uint32_t quantity = message.id == 77 ? t.recvQuantity : 1;
        if (t.recvCount != 1 || t.giveCount || it == m_items.end() || Where(t.recvItem, &bag, &slot) ||
            !quantity)
            return {refused};
        const uint64_t total =
            uint64_t(MathRoundToUnsigned(2.0f * float(it->second.value) * m_factor)) * quantity;
        if (total != t.giveGold || total > m_gold || !FreeCarriedSlot(&bag, &slot))
            return {refused};
        const uint32_t id = m_nextItemId++;
        const Item& stock = it->second;
        return {{350, id, stock.fileId, stock.type, 0, stock.dye, 0, 0, stock.flags, stock.value},
                Details(id, stock.defId, quantity, NameOf(it->first)),
                {318, inv, id, bag->bagId, slot},
                {335, inv, uint32_t(total)},
                {204, t.service}};
    }
    if (t.service == TRANSACT_SERVICE_SELL) {
        auto it = m_items.find(t.giveItem);
        if (t.giveCount != 1 || t.recvCount || it == m_items.end() || !Where(t.giveItem, &bag, &slot) ||
            bag->bagId == EQUIP_BAG)
            return {refused};
        const uint32_t stack = it->second.quantity;
        const uint32_t quantity = message.id == 77 ? t.giveQuantity : stack;
        const uint64_t total = uint64_t(it->second.value) * quantity;
        if (!it->second.value || !quantity || quantity > stack || total != t.recvGold)
            return {refused};
        std::vector<ItemModelMsg> out;
        if (quantity == stack)
            out = {{333, inv, t.giveItem}, {349, 0, t.giveItem}};
        else
            out = {{313, t.giveItem, stack - quantity}};
        out.push_back({320, inv, uint32_t(total)});
        out.push_back({204, t.service});
        return out;
    }
    if (t.service == TRANSACT_SERVICE_TRADE_BUY) {
        // Only the quote held, at its price.
        auto it = m_items.find(t.recvItem);
        if (t.recvCount != 1 || t.giveCount || it == m_items.end() || t.recvItem != m_quote.item ||
            t.giveGold != m_quote.price || m_quote.price > m_gold || Where(t.recvItem, &bag, &slot) ||
            !FreeCarriedSlot(&bag, &slot))
            return {refused};
        m_quote = {};
        const uint32_t id = m_nextItemId++;
        const Item& stock = it->second;
        return {{350, id, stock.fileId, stock.type, 0, stock.dye, 0, 0, stock.flags, stock.value},
                Details(id, stock.defId, 1, NameOf(it->first)),
                {318, inv, id, bag->bagId, slot},
                {335, inv, t.giveGold},
                {204, t.service}};
    }
    if (t.service == TRANSACT_SERVICE_TRADE_SELL) {
        // Only the quoted stack, whole, at the quoted price.
        auto it = m_items.find(t.giveItem);
        if (t.giveCount != 1 || t.recvCount || t.giveGold || it == m_items.end() ||
            t.giveItem != m_sellQuote.item || t.recvGold != m_sellQuote.price ||
            !Where(t.giveItem, &bag, &slot) || bag->bagId == EQUIP_BAG)
            return {refused};
        m_sellQuote = {};
        return {{333, inv, t.giveItem}, {349, 0, t.giveItem}, {320, inv, t.recvGold}, {204, t.service}};
    }
    if (t.service == TRANSACT_SERVICE_CRAFT) {
        // The crafter takes the given stacks whole (they must be the player's) and the gold, and
        // makes the offered item.
        auto it = m_items.find(t.recvItem);
        const uint32_t quantity = message.id == 77 ? std::max<uint32_t>(t.recvQuantity, 1) : 1;
        if (t.recvCount != 1 || it == m_items.end() || Where(t.recvItem, &bag, &slot) ||
            t.giveGold > m_gold || t.giveCount > TRANSACT_ITEMS)
            return {refused};
        std::vector<ItemModelMsg> out;
        for (uint32_t i = 0; i < t.giveCount; ++i) {
            const uint32_t given = Word(message, 4 + i);
            if (!m_items.count(given) || !Where(given, &bag, &slot) || bag->bagId == EQUIP_BAG)
                return {refused};
            out.push_back({333, inv, given});
            out.push_back({349, 0, given});
        }
        if (!FreeCarriedSlot(&bag, &slot))
            return {refused};
        const uint32_t id = m_nextItemId++;
        const Item& offered = it->second;
        out.push_back(
            {350, id, offered.fileId, offered.type, 0, offered.dye, 0, 0, offered.flags, offered.value});
        out.push_back(Details(id, offered.defId, quantity, NameOf(it->first)));
        out.push_back({318, inv, id, bag->bagId, slot});
        if (t.giveGold)
            out.push_back({335, inv, t.giveGold});
        out.push_back({204, t.service});
        return out;
    }
    return {refused};
}

// A trader's quote (76 {service, price check, gold, the items given, gold, the items received}):
// for a stock item the trader buys back at its value, a stock item of value 0 is sold out.
std::vector<ItemModelMsg> ItemModel::Quote(const MsgPeerMessage& message) {
    const uint32_t service = Word(message, 1), flag = Word(message, 2);
    if (service == TRANSACT_SERVICE_TRADE_SELL)
        return SellQuote(message);
    const uint32_t recvCount = Word(message, 4 + TRANSACT_ITEMS + 2);
    const uint32_t item = Word(message, 4 + TRANSACT_ITEMS + 3);
    Bag* bag = nullptr;
    uint32_t slot = 0;
    auto it = m_items.find(item);
    if (service != TRANSACT_SERVICE_TRADE_BUY || flag || recvCount != 1 || it == m_items.end() ||
        Where(item, &bag, &slot))
        return {{198, service, VENDOR_REFUSED}};
    if (!it->second.value)
        return {{198, service, TRANSACT_TRADER_GONE}};
    m_quote = {item, 2 * it->second.value};
    return {{247, item, m_quote.price}};
}

// What the trader pays for a carried stack: its value for each unit; nothing for an item of no
// value, an equipped one or one the player does not carry.
uint32_t ItemModel::SellPrice(uint32_t itemId) {
    Bag* bag = nullptr;
    uint32_t slot = 0;
    auto it = m_items.find(itemId);
    if (it == m_items.end() || !Where(itemId, &bag, &slot) || bag->bagId == EQUIP_BAG)
        return 0;
    return uint32_t(std::min<uint64_t>(uint64_t(it->second.value) * it->second.quantity, 0xFFFFFFFFu));
}

// The trader's sell side (76 for service 13): a price check (flag 1) names up to 16 carried items
// and is answered with their prices as the vendor's item values (215, 249, then 134); a quote
// (flag 0) names one stack and holds its price (247), refused for a stack worth nothing.
std::vector<ItemModelMsg> ItemModel::SellQuote(const MsgPeerMessage& message) {
    const uint32_t flag = Word(message, 2), giveCount = Word(message, 4);
    if (giveCount == 0 || giveCount > TRANSACT_ITEMS)
        return {{198, TRANSACT_SERVICE_TRADE_SELL, VENDOR_REFUSED}};
    if (flag) {
        m_checkItems.clear();
        m_checkPrices.clear();
        for (uint32_t i = 0; i < giveCount; ++i) {
            m_checkItems.push_back(Word(message, 5 + i));
            m_checkPrices.push_back(SellPrice(m_checkItems.back()));
        }
        return {{215, m_checkItems.size(), uintptr_t(m_checkItems.data())},
                {249, m_checkPrices.size(), uintptr_t(m_checkPrices.data())},
                {134, TRANSACT_SERVICE_TRADE_SELL}};
    }
    const uint32_t item = Word(message, 5);
    const uint32_t price = SellPrice(item);
    if (giveCount != 1 || !price)
        return {{198, TRANSACT_SERVICE_TRADE_SELL, VENDOR_REFUSED}};
    m_sellQuote = {item, price};
    return {{247, item, price}};
}

// ---- The trading partner ----

std::vector<ItemModelMsg> ItemModel::Trade(const MsgPeerMessage& message) {
    const ItemModelMsg TAKEN = {1, 0}, REFUSED = {1, 1};
    Bag* bag = nullptr;
    uint32_t slot = 0;
    switch (message.id) {
        case 0:   // a trade asked for: the partner opens it
        case 73:  // the same, asked of the partner's agent (the target's Trade button)
        case 51:  // the same, the partner's agent talked to (double clicked)
            if (Word(message, 1) != (message.id == 0 ? m_partner.playerId : m_partner.agentId) ||
                m_trade.open)
                return {};
            m_trade = {};
            m_trade.open = true;
            return {{5, m_partner.playerId}};
        case 2: {  // an item offered {item, quantity}: one that lies in a carried bag, up to its stack
            const uint32_t item = Word(message, 1), quantity = Word(message, 2);
            auto it = m_items.find(item);
            if (!m_trade.open || it == m_items.end() || !Where(item, &bag, &slot) ||
                bag->bagId == EQUIP_BAG || !quantity || quantity > it->second.quantity)
                return {REFUSED};
            m_trade.items.push_back({item, quantity});
            return {TAKEN};
        }
        case 5: {  // an item taken back
            const uint32_t item = Word(message, 1);
            auto it = std::find_if(m_trade.items.begin(), m_trade.items.end(),
                                   [&](const auto& offered) { return offered.first == item; });
            if (it == m_trade.items.end())
                return {REFUSED};
            m_trade.items.erase(it);
            return {TAKEN};
        }
        case 3: {  // the offer submitted with its gold: the partner answers with its own offer
            const uint32_t gold = Word(message, 1);
            if (!m_trade.open || gold > m_gold)
                return {REFUSED};
            m_trade.gold = gold;
            std::vector<ItemModelMsg> out = {TAKEN};
            if (!m_trade.partnerItem) {
                m_trade.partnerItem = m_nextItemId++;
                out.push_back(Create(m_trade.partnerItem, m_partner.itemType, m_partner.itemFlags));
                out.push_back(Details(m_trade.partnerItem, 100 + m_partner.itemType, m_partner.itemQuantity,
                                      TypeName(m_partner.itemType)));
            }
            out.push_back({4, m_trade.partnerItem, m_partner.itemQuantity});
            out.push_back({3, m_partner.gold});
            return out;
        }
        case 6:  // the gold (and with it the submitted offer) taken back
            m_trade.gold = 0;
            return {TAKEN};
        case 4:  // an acceptance taken back
            return {TAKEN};
        case 7:  // accepted: the partner has too, the server locks and completes
            if (!m_trade.open)
                return {REFUSED};
            return TradeComplete();
        case 1:  // cancelled
            m_trade = {};
            return {{1, 2}};
        default:
            return {};
    }
}

std::vector<ItemModelMsg> ItemModel::TradeComplete() {
    const uint32_t inv = m_inventoryId;
    std::vector<ItemModelMsg> out = {{1, 0}, {1, 3}, {9}};
    for (const auto& [item, quantity] : m_trade.items) {
        const uint32_t stack = m_items.count(item) ? m_items[item].quantity : 0;
        if (quantity >= stack)
            out.insert(out.end(), {{333, inv, item}, {349, 0, item}});
        else
            out.push_back({313, item, stack - quantity});
    }
    if (m_trade.gold)
        out.push_back({335, inv, m_trade.gold});
    Bag* bag = nullptr;
    uint32_t slot = 0;
    if (m_trade.partnerItem && FreeCarriedSlot(&bag, &slot))
        out.push_back({318, inv, m_trade.partnerItem, bag->bagId, slot});
    out.push_back({320, inv, m_partner.gold});
    m_tradeDone = {m_trade.items, m_trade.gold, m_trade.partnerItem};
    m_trade = {};
    return out;
}

const char16_t* ItemModel::Intern(const char16_t* text) {
    static std::mutex lock;
    static std::set<std::u16string> texts;
    std::lock_guard<std::mutex> guard(lock);
    return texts.insert(text).first->c_str();
}

void ItemModel::SetTypeNames(const std::map<uint32_t, std::u16string>& names) {
    for (const auto& [type, name] : names)
        m_typeNames[type] = Intern(name.c_str());
}

const char16_t* ItemModel::TypeName(uint32_t type) const {
    const auto it = m_typeNames.find(type);
    return it != m_typeNames.end() ? it->second : m_baseName.c_str();
}

const char16_t* ItemModel::NameOf(uint32_t itemId) const {
    const auto it = m_items.find(itemId);
    return it != m_items.end() && it->second.name ? it->second.name : m_baseName.c_str();
}

ItemModelMsg ItemModel::Details(uint32_t itemId, uint32_t defId, uint32_t quantity,
                                const char16_t* name) const {
    return {352, itemId, defId, quantity, reinterpret_cast<uintptr_t>(name), 0};
}

std::vector<ItemModelMsg> ItemModel::Begin(uint32_t bag0Size, uint32_t bag1Size,
                                           const std::vector<Start>& items, uint32_t gold,
                                           uint32_t storageGold) {
    const uint32_t inv = m_inventoryId;
    std::vector<ItemModelMsg> out = {{324, inv, 0},
                                     {319, inv, 1, 0, 50, bag0Size, 0},
                                     {319, inv, 1, 1, 51, bag1Size, 0},
                                     {319, inv, 2, 0, EQUIP_BAG, EQUIP_SLOTS, 0}};
    for (const Start& item : items) {
        const uint32_t id = m_nextItemId++;
        out.push_back(Create(id, item.type, item.flags));
        out.push_back(Details(id, 100 + item.type, item.quantity, TypeName(item.type)));
        out.push_back({318, inv, id, item.bagId, item.slot});
    }
    out.push_back({320, inv, gold});
    out.push_back({321, inv, storageGold});
    return out;
}

ItemModelMsg ItemModel::AddBag(uint32_t bagType, uint32_t bagSlot, uint32_t bagId, uint32_t size) const {
    return {319, m_inventoryId, bagType, bagSlot, bagId, size, 0};
}

std::vector<ItemModelMsg> ItemModel::Put(uint32_t type, uint32_t quantity, uint32_t bagId, uint32_t slot,
                                         uint32_t formula) {
    const uint32_t id = m_nextItemId++;
    ItemModelMsg create = Create(id, type);
    create[6] = formula ? formula + 1 : 0;
    return {create, Details(id, 100 + type, quantity, TypeName(type)), {318, m_inventoryId, id, bagId, slot}};
}

// Each item of the auxiliary bag into the first free carried slot, as long as there is one.
std::vector<ItemModelMsg> ItemModel::TakeAuxiliary(uint32_t bagId) {
    const Bag* aux = FindBag(bagId);
    if (!aux || aux->bagType != ITEM_MODEL_AUXILIARY_BAG)
        return {};
    std::vector<ItemModelMsg> out;
    std::vector<std::vector<uint32_t>> carried = {m_bags[0].slots, m_bags[1].slots};
    for (const uint32_t item : aux->slots) {
        if (!item)
            continue;
        bool placed = false;
        for (uint32_t bag = 0; bag < 2 && !placed; ++bag)
            for (uint32_t s = 0; s < carried[bag].size() && !placed; ++s)
                if (!carried[bag][s]) {
                    carried[bag][s] = item;
                    out.push_back({331, m_inventoryId, item, m_bags[bag].bagId, s});
                    placed = true;
                }
    }
    return out;
}

// The book's details again as a refresh of the existing item (353: the fields of 350, then the
// details), which the client announces as a change of the item, so that an open reader follows.
ItemModelMsg ItemModel::BookDetails(uint32_t itemId) const {
    const BookState& b = m_books.at(itemId);
    const Item& item = m_items.at(itemId);
    return {353,
            itemId,
            item.fileId,
            item.type,
            0,
            0,
            0,
            0,
            item.flags,
            item.value,
            item.defId,
            item.quantity,
            reinterpret_cast<uintptr_t>(NameOf(itemId)),
            2,
            ItemCodeMake(647, 0, b.book),
            ItemCodeMake(648, b.mask >> 8, b.mask & 0xFF)};
}

// A loose page into the book: the page item leaves the bags and the book's mask gains the page.
std::vector<ItemModelMsg> ItemModel::InsertPage(uint32_t bookId, uint32_t pageItem, uint32_t page) {
    auto book = m_books.find(bookId);
    Bag* from = nullptr;
    uint32_t fromSlot = 0;
    if (book == m_books.end() || page >= ITEM_BOOK_PAGES || (book->second.mask >> page) & 1 ||
        !Where(pageItem, &from, &fromSlot))
        return {};
    uint32_t defs = 0;
    const uint32_t* defWords = BookPageDefs(book->second.book, &defs);
    if (page >= defs || defWords[page * 4] != m_items[pageItem].defId)
        return {};
    book->second.mask |= 1u << page;
    // A page taken out again is named as the page put in.
    m_pageName = NameOf(pageItem);
    return {{333, m_inventoryId, pageItem}, {349, 0, pageItem}, BookDetails(bookId)};
}

// The carried book one of whose page definitions the loose page item is, or 0.
uint32_t ItemModel::BookOfLoosePage(uint32_t itemId) const {
    const auto item = m_items.find(itemId);
    if (item == m_items.end() || m_books.count(itemId))
        return 0;
    for (const auto& [bookId, book] : m_books) {
        uint32_t defs = 0;
        const uint32_t* defWords = BookPageDefs(book.book, &defs);
        for (uint32_t page = 0; page < defs; ++page)
            if (defWords[page * 4] != 0xFFFFFFFF && defWords[page * 4] == item->second.defId)
                return bookId;
    }
    return 0;
}

// A page out of the book: a new loose page item in the first free carried slot, the bit cleared.
std::vector<ItemModelMsg> ItemModel::TakeOutPage(uint32_t bookId, uint32_t page) {
    auto book = m_books.find(bookId);
    if (book == m_books.end() || page >= ITEM_BOOK_PAGES || !((book->second.mask >> page) & 1))
        return {};
    uint32_t defs = 0;
    const uint32_t* defWords = BookPageDefs(book->second.book, &defs);
    if (page >= defs || !(defWords[page * 4 + 2] & 4) || defWords[page * 4] == 0xFFFFFFFF)
        return {};
    for (uint32_t bag = 0; bag < 2 && bag < m_bags.size(); ++bag)
        for (uint32_t s = 0; s < m_bags[bag].slots.size(); ++s)
            if (!m_bags[bag].slots[s]) {
                book->second.mask &= ~(1u << page);
                const uint32_t id = m_nextItemId++;
                return {Create(id, LOOSE_PAGE_TYPE, USE_AT_ONCE_FLAG),
                        Details(id, defWords[page * 4], 1, m_pageName ? m_pageName : m_baseName.c_str()),
                        {318, m_inventoryId, id, m_bags[bag].bagId, s},
                        BookDetails(bookId)};
            }
    return {};
}

std::vector<ItemModelMsg> ItemModel::AnswerRequest(const MsgPeerMessage& message) {
    const uint32_t inv = m_inventoryId;
    Bag* from = nullptr;
    uint32_t fromSlot = 0;
    switch (message.id) {
        case 114: {  // move {item, bag, slot (255: the first free one)}
            const uint32_t item = Word(message, 1);
            uint32_t slot = Word(message, 3);
            Bag* to = FindBag(Word(message, 2));
            if (to && slot == ITEM_MODEL_ANY_SLOT) {
                const auto free = std::find(to->slots.begin(), to->slots.end(), 0u);
                slot = uint32_t(free - to->slots.begin());
            }
            if (!Where(item, &from, &fromSlot) || !to || slot >= to->slots.size() ||
                (to == from && slot == fromSlot))
                return {};
            if (const uint32_t other = to->slots[slot])
                return {{338, inv, item, other}};
            return {{331, inv, item, to->bagId, slot}};
        }
        case 117: {  // split {item, quantity, bag, slot (255: the first free one)}
            const uint32_t item = Word(message, 1), quantity = Word(message, 2);
            uint32_t slot = Word(message, 4);
            Bag* to = FindBag(Word(message, 3));
            if (to && slot == ITEM_MODEL_ANY_SLOT)
                slot = uint32_t(std::find(to->slots.begin(), to->slots.end(), 0u) - to->slots.begin());
            auto it = m_items.find(item);
            if (it == m_items.end() || !to || slot >= to->slots.size() || to->slots[slot] || !quantity ||
                quantity >= it->second.quantity)
                return {};
            const uint32_t id = m_nextItemId++;
            // The part split off is the same thing: it wears the stack's model and name.
            ItemModelMsg part = Create(id, it->second.type);
            if (it->second.fileId)
                part[2] = it->second.fileId;
            return {part,
                    Details(id, it->second.defId, quantity, NameOf(item)),
                    {318, inv, id, to->bagId, slot},
                    {313, item, it->second.quantity - quantity}};
        }
        case 102:  // a loose page into a book {book, page item, page}
            return InsertPage(Word(message, 1), Word(message, 2), Word(message, 3));
        case 103:  // a page out of a book {book, page, bag, slot}
            return TakeOutPage(Word(message, 1), Word(message, 2));
        case 105: {  // destroy {item}
            const uint32_t item = Word(message, 1);
            if (!m_items.count(item))
                return {};
            if (Where(item, &from, &fromSlot))
                return {{333, inv, item}, {349, 0, item}};
            return {{349, 0, item}};
        }
        case 126:  // use: equip to the type's slot, or back into the first free carried slot
        case 48:   // given to the player's own character, as a double click gives it
            return Use(Word(message, 1));
        case 79:  // taken off {equipment slot, bag, slot (255: the first free one)}
            return Unequip(Word(message, 1), Word(message, 2), Word(message, 3));
        case 63:  // picked up {agent, call flag}
            return PickUp(Word(message, 1));
        case 101:  // a book's page records asked for {book}
            return BookPages(Word(message, 1));
        case 51:  // talked to {agent}: the trading partner takes it as asked to trade
            if (Word(message, 1) != m_partner.agentId)
                return {};
            return Trade(message);
        case 115:  // the auxiliary bag's items taken over {bag}
            return TakeAuxiliary(Word(message, 1));
        case 107:
            return UseBag(Word(message, 1), Word(message, 2));
        case 116:
            return MoveBag(Word(message, 1), Word(message, 2));
        case 125:
            return EquipBag(Word(message, 1), Word(message, 2), Word(message, 3));
        case 119:
            return SalvageStart(message);
        case 128:
            return UpgradeStart(message);
        case 127:
        case 129:
        case 130:
            return UpgradeEnd(message.id, message.id == 127 ? Word(message, 2) : 0);
        case 120:
        case 122:
        case 123:
            return SalvageEnd(message.id, Word(message, 1));
        case 133:  // the equipment entries of an inventory
            return Word(message, 1) == inv ? EquipSpec() : std::vector<ItemModelMsg>{};
        case 134:
            return CreatePvp(message);
        case 124: {  // new totals {gold, storage}: only a transfer keeps the sum
            const uint32_t gold = Word(message, 1), storage = Word(message, 2);
            if (uint64_t(gold) + storage != uint64_t(m_gold) + m_storageGold || gold == m_gold)
                return {};
            if (gold > m_gold)
                return {{336, inv, gold - m_gold}, {320, inv, gold - m_gold}};
            return {{335, inv, m_gold - gold}, {321, inv, m_gold - gold}};
        }
        case 74:
        case 77:
            return Transact(message);
        case 76:
            return Quote(message);
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 73:
            return Trade(message);
        default:
            return {};
    }
}

std::vector<ItemModelMsg> ItemModel::Use(uint32_t item) {
    const uint32_t inv = m_inventoryId;
    Bag* from = nullptr;
    uint32_t fromSlot = 0;
    // A book opens (no sound) after its page records; so does a loose page, at the carried book it
    // belongs in, where the player puts it in.
    uint32_t book = m_books.count(item) ? item : BookOfLoosePage(item);
    if (book) {
        std::vector<ItemModelMsg> out = BookPages(book);
        out.push_back({311, book, 0});
        return out;
    }
    auto it = m_items.find(item);
    if (it == m_items.end() || !Where(item, &from, &fromSlot))
        return {};
    if (const auto tome = m_tomes.find(item); tome != m_tomes.end())
        return {{340, item, tome->second.first, tome->second.second ? 1u : 0u}};
    if (from->bagId == EQUIP_BAG) {
        for (uint32_t bag = 0; bag < 2; ++bag)
            for (uint32_t s = 0; s < m_bags[bag].slots.size(); ++s)
                if (!m_bags[bag].slots[s])
                    return {{331, inv, item, m_bags[bag].bagId, s}};
        return {};
    }
    const uint32_t slot = SlotOfType(it->second.type);
    if (slot >= EQUIP_SLOTS)
        return {};
    if (const uint32_t other = m_bags[2].slots[slot])
        return {{338, inv, item, other}};
    return {{331, inv, item, EQUIP_BAG, slot}};
}

std::vector<ItemModelMsg> ItemModel::SwitchSet(uint32_t set) {
    return {{328, m_inventoryId, set}, {327, m_inventoryId, set, Equipped(0), Equipped(1)}};
}

std::vector<ItemModelMsg> ItemModel::PickUpGold(uint32_t amount) {
    return {{320, m_inventoryId, amount}};
}

std::vector<ItemModelMsg> ItemModel::Loot(uint32_t type, uint32_t quantity) {
    for (uint32_t bag = 0; bag < 2; ++bag) {
        for (uint32_t s = 0; s < m_bags[bag].slots.size(); ++s) {
            if (m_bags[bag].slots[s])
                continue;
            const uint32_t id = m_nextItemId++;
            return {Create(id, type),
                    Details(id, 100 + type, quantity, TypeName(type)),
                    {318, m_inventoryId, id, m_bags[bag].bagId, s}};
        }
    }
    return {};
}

void ItemModel::HandsToCurrentSet() {
    m_sets[m_currentSet][0] = Equipped(0);
    m_sets[m_currentSet][1] = Equipped(1);
}

void ItemModel::Forget(uint32_t itemId) {
    for (auto& pair : m_sets)
        for (uint32_t& held : pair)
            if (held == itemId)
                held = 0;
}

void ItemModel::Place(uint32_t item, Bag* to, uint32_t slot) {
    to->slots[slot] = item;
    if (to->bagId == EQUIP_BAG && slot < 2)
        HandsToCurrentSet();
}

void ItemModel::TakeOut(uint32_t item) {
    Bag* bag = nullptr;
    uint32_t slot = 0;
    if (!Where(item, &bag, &slot))
        return;
    bag->slots[slot] = 0;
    if (bag->bagId == EQUIP_BAG && slot < 2)
        HandsToCurrentSet();
}

void ItemModel::Apply(const ItemModelMsg& m) {
    ApplyWorld(m);
    switch (m[0]) {
        case 319:
        case 326:
        case 339:
        case 332:
            ApplyBags(m);
            break;
        case 350:
        case 352:
        case 353:
        case 313:
        case 349:
            ApplyItem(m);
            break;
        case 318:
        case 331:
        case 338:
        case 333:
            ApplyPlacement(m);
            break;
        case 0:
            // The partner asked the player to trade: the trade is open.
            m_trade = {};
            m_trade.open = true;
            break;
        case 202:
            // The merchant's price factor (the buy service's float, as its bits).
            if (m.size() > 2 && m[1] == TRANSACT_SERVICE_BUY)
                m_factor = std::bit_cast<float>(uint32_t(m[2]));
            break;
        case 320:
            m_gold += uint32_t(m[2]);
            break;
        case 335:
            m_gold -= uint32_t(m[2]);
            break;
        case 321:
            m_storageGold += uint32_t(m[2]);
            break;
        case 336:
            m_storageGold -= uint32_t(m[2]);
            break;
        case 327:
            m_sets[m[2]][0] = uint32_t(m[3]);
            m_sets[m[2]][1] = uint32_t(m[4]);
            break;
        case 328:
            m_currentSet = uint32_t(m[2]);
            break;
        default:
            break;
    }
}

void ItemModel::ApplyBags(const ItemModelMsg& m) {
    switch (m[0]) {
        case 319: {
            const uint32_t bagItem = m.size() > 6 ? uint32_t(m[6]) : 0;
            m_bags.push_back(
                {uint32_t(m[4]), uint32_t(m[2]), std::vector<uint32_t>(m[5], 0), uint32_t(m[3]), bagItem});
            if (m[2] == 1 && m[3] < CARRIED_SLOTS)
                m_carried[m[3]] = uint32_t(m[4]);
            if (m[2] == 1 && bagItem)
                m_bagItems[uint32_t(m[4])] = bagItem;
            break;
        }
        case 326:
            // A bag item becomes the bag of a carried-bag slot: it leaves the slot it lay in.
            if (m.size() < 6 || m[2] >= CARRIED_SLOTS)
                break;
            TakeOut(uint32_t(m[5]));
            m_bags.push_back(
                {uint32_t(m[3]), 1, std::vector<uint32_t>(m[4], 0), uint32_t(m[2]), uint32_t(m[5])});
            m_carried[m[2]] = uint32_t(m[3]);
            m_bagItems[uint32_t(m[3])] = uint32_t(m[5]);
            m_nextBagId = std::max(m_nextBagId, uint32_t(m[3]) + 1);
            break;
        case 339: {
            // The bag item leaves its carried-bag slot and lies in the target bag again.
            Bag* target = m.size() > 4 ? FindBag(uint32_t(m[3])) : nullptr;
            if (!target || m[4] >= target->slots.size())
                break;
            for (uint32_t& carried : m_carried)
                if (carried && m_bagItems.count(carried) && m_bagItems[carried] == m[2]) {
                    m_bagItems.erase(carried);
                    carried = 0;
                }
            Place(uint32_t(m[2]), target, uint32_t(m[4]));
            break;
        }
        case 332:
            if (m.size() > 3 && m[2] < CARRIED_SLOTS && m[3] < CARRIED_SLOTS) {
                std::swap(m_carried[m[2]], m_carried[m[3]]);
                for (const uint32_t bagSlot : {uint32_t(m[2]), uint32_t(m[3])})
                    if (Bag* bag = m_carried[bagSlot] ? FindBag(m_carried[bagSlot]) : nullptr)
                        bag->bagSlot = bagSlot;
            }
            break;
        default:
            break;
    }
}

void ItemModel::ApplyItem(const ItemModelMsg& m) {
    switch (m[0]) {
        case 350: {
            // Items the server made by other means (a script's starting inventory, a merchant's
            // stock) keep their ids.
            const uint32_t id = uint32_t(m[1]);
            Item item{};
            item.type = uint32_t(m[3]);
            item.quantity = 1;
            item.value = m.size() > 9 ? uint32_t(m[9]) : 10;
            item.flags = m.size() > 8 ? uint32_t(m[8]) : 0;
            item.fileId = uint32_t(m[2]);
            item.dye = m.size() > 5 ? uint32_t(m[5]) : UNDYED;
            item.modelByte = m.size() > 4 ? uint32_t(m[4]) : 0;
            item.formula = m.size() > 6 ? uint32_t(m[6]) : 0;
            item.formulaCount = m.size() > 7 ? uint32_t(m[7]) : 0;
            m_items[id] = std::move(item);
            m_nextItemId = std::max(m_nextItemId, id + 1);
            if (auto made = m_pvpPending.find(id); made != m_pvpPending.end()) {
                m_pvp[id] = made->second;
                m_pvpPending.erase(made);
            }
            break;
        }
        case 352:
        case 353: {
            // A refresh (353) carries the fields of 350 before the details.
            const size_t at = m[0] == 353 ? 8 : 0;
            if (m.size() < at + 4)
                break;
            m_items[uint32_t(m[1])].defId = uint32_t(m[at + 2]);
            m_items[uint32_t(m[1])].quantity = uint32_t(m[at + 3]);
            if (const auto* name = reinterpret_cast<const char16_t*>(m[at + 4]))
                m_items[uint32_t(m[1])].name = Intern(name);
            // The codes follow their count: a book's number and page mask are kept.
            const size_t count = m.size() > at + 5 ? size_t(m[at + 5]) : 0;
            BookState book = {ITEM_BOOKS, 0};
            std::vector<uint32_t>& codes = m_items[uint32_t(m[1])].codes;
            codes.clear();
            for (size_t i = at + 6; i < at + 6 + count && i < m.size(); ++i) {
                codes.push_back(uint32_t(m[i]));
                const ItemCode code = ItemCode(m[i]);
                if (ItemCodeId(code) == 647)
                    book.book = ItemCodeV(code);
                else if (ItemCodeId(code) == 648)
                    book.mask = ItemCodeV(code);
            }
            if (book.book < ITEM_BOOKS)
                m_books[uint32_t(m[1])] = book;
            break;
        }
        case 313:
            m_items[uint32_t(m[1])].quantity = uint32_t(m[2]);
            break;
        case 349:
            if (m[2]) {
                TakeOut(uint32_t(m[2]));
                Forget(uint32_t(m[2]));
                m_items.erase(uint32_t(m[2]));
                m_pvp.erase(uint32_t(m[2]));
                m_books.erase(uint32_t(m[2]));
            }
            break;
        default:
            break;
    }
}

void ItemModel::ApplyPlacement(const ItemModelMsg& m) {
    switch (m[0]) {
        case 318:
        case 331: {
            TakeOut(uint32_t(m[2]));
            Place(uint32_t(m[2]), FindBag(uint32_t(m[3])), uint32_t(m[4]));
            break;
        }
        case 338: {
            Bag* bag1 = nullptr;
            Bag* bag2 = nullptr;
            uint32_t slot1 = 0;
            uint32_t slot2 = 0;
            // A swap naming an item that is in no bag swaps nothing.
            if (!Where(uint32_t(m[2]), &bag1, &slot1) || !Where(uint32_t(m[3]), &bag2, &slot2))
                break;
            TakeOut(uint32_t(m[2]));
            TakeOut(uint32_t(m[3]));
            Place(uint32_t(m[2]), bag2, slot2);
            Place(uint32_t(m[3]), bag1, slot1);
            break;
        }
        case 333:
            // A weapon leaving the inventory leaves every weapon set too.
            TakeOut(uint32_t(m[2]));
            if (SlotOfType(m_items[uint32_t(m[2])].type) <= 1)
                Forget(uint32_t(m[2]));
            break;
        default:
            break;
    }
}

}  // namespace Testing
