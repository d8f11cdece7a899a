// The item model's part of the world around the bags: the wearer's equipment, items taken off and
// picked up, and the books' page records.
#include "Testing/ItemModel.h"

#include <algorithm>
#include <iterator>

namespace Testing {
namespace {

constexpr uint32_t ANY_SLOT = 255;
constexpr uint32_t ITEM_AGENT_KIND = 4;  // the kind word of an item agent's add message (32)

}  // namespace

uint32_t ItemModel::EquipMessageSlot(uint32_t equipSlot) {
    // The equipment messages keep the hands, then the view's slots 2, 5, 3, 6, 4, 7 and 8.
    static constexpr uint32_t SLOTS[EQUIP_SLOTS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
    return equipSlot < EQUIP_SLOTS ? SLOTS[equipSlot] : EQUIP_SLOTS;
}

std::vector<ItemModelMsg> ItemModel::Answer(const MsgPeerMessage& message) {
    std::vector<ItemModelMsg> out = AnswerRequest(message);
    AddWearerEquipment(&out);
    return out;
}

// Plays the answers' moves on a copy of where the items lie and, for every equipment slot whose
// item they change, adds what the wearer now wears there.
void ItemModel::AddWearerEquipment(std::vector<ItemModelMsg>* answers) const {
    if (!m_wearer || m_bags.size() < 3)
        return;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> at;  // item -> {bag, slot}
    for (const Bag& bag : m_bags)
        for (uint32_t s = 0; s < bag.slots.size(); ++s)
            if (bag.slots[s])
                at[bag.slots[s]] = {bag.bagId, s};
    const std::vector<uint32_t> before = m_bags[2].slots;
    for (const ItemModelMsg& m : *answers) {
        if ((m[0] == 318 || m[0] == 331) && m.size() >= 5)
            at[uint32_t(m[2])] = {uint32_t(m[3]), uint32_t(m[4])};
        else if (m[0] == 338 && m.size() >= 4 && at.count(uint32_t(m[2])) && at.count(uint32_t(m[3])))
            std::swap(at[uint32_t(m[2])], at[uint32_t(m[3])]);
        else if (m[0] == 333 && m.size() >= 3)
            at.erase(uint32_t(m[2]));
    }
    std::vector<uint32_t> after(EQUIP_SLOTS, 0);
    for (const auto& [item, place] : at)
        if (place.first == EQUIP_BAG && place.second < EQUIP_SLOTS)
            after[place.second] = item;
    for (uint32_t s = 0; s < EQUIP_SLOTS && s < before.size(); ++s)
        if (after[s] != before[s])
            answers->push_back({111, m_wearer, EquipMessageSlot(s), after[s]});
}

// 79: the item of the equipment slot goes into the bag's slot (the first free one for 255); into
// a slot that holds an item of that equipment slot's kind, the two trade places.
std::vector<ItemModelMsg> ItemModel::Unequip(uint32_t equipSlot, uint32_t bagId, uint32_t slot) {
    const uint32_t item = equipSlot < EQUIP_SLOTS ? Equipped(equipSlot) : 0;
    const Bag* to = FindBag(bagId);
    if (!item || !to || to->bagId == EQUIP_BAG)
        return {};
    if (slot == ANY_SLOT)
        slot = uint32_t(std::find(to->slots.begin(), to->slots.end(), 0u) - to->slots.begin());
    if (slot >= to->slots.size())
        return {};
    if (const uint32_t other = to->slots[slot]) {
        const auto it = m_items.find(other);
        if (it == m_items.end() || SlotOfType(it->second.type) != equipSlot)
            return {};
        return {{338, m_inventoryId, item, other}};
    }
    return {{331, m_inventoryId, item, bagId, slot}};
}

// 63: an item lying on the ground goes into the first free carried slot; nothing when the bags are
// full (it stays where it lies).
std::vector<ItemModelMsg> ItemModel::PickUp(uint32_t agent) {
    const auto ground = m_groundItems.find(agent);
    Bag* bag = nullptr;
    uint32_t slot = 0;
    if (ground == m_groundItems.end() || !m_items.count(ground->second) || !FreeCarriedSlot(&bag, &slot))
        return {};
    return {{318, m_inventoryId, ground->second, bag->bagId, slot}};
}

void ItemModel::SetBookPages(uint32_t book, const std::vector<BookPage>& pages) {
    std::vector<std::array<const char16_t*, 4>>& records = m_bookPages[book];
    records.clear();
    for (const BookPage& page : pages) {
        std::array<const char16_t*, 4> texts = {};
        for (size_t i = 0; i < 4; ++i)
            texts[i] = page[i].empty() ? nullptr : Intern(page[i].c_str());
        records.push_back(texts);
    }
}

// 312 {book, page, four texts} for every page of the book item's book.
std::vector<ItemModelMsg> ItemModel::BookPages(uint32_t bookItem) const {
    const auto book = m_books.find(bookItem);
    if (book == m_books.end())
        return {};
    const auto pages = m_bookPages.find(book->second.book);
    if (pages == m_bookPages.end())
        return {};
    static const char16_t NONE[] = u"";
    std::vector<ItemModelMsg> out;
    for (uint32_t page = 0; page < pages->second.size(); ++page) {
        ItemModelMsg record = {312, book->second.book, page};
        for (const char16_t* text : pages->second[page])
            record.push_back(reinterpret_cast<uintptr_t>(text ? text : NONE));
        out.push_back(record);
    }
    return out;
}

void ItemModel::ApplyWorld(const ItemModelMsg& m) {
    switch (m[0]) {
        case 110: {
            // The agent whose equipment names an item of this equipment bag wears it.
            if (m.size() < 2 + EQUIP_SLOTS || m_bags.size() < 3)
                break;
            for (size_t i = 2; i < 2 + EQUIP_SLOTS; ++i)
                if (m[i] && std::find(m_bags[2].slots.begin(), m_bags[2].slots.end(), uint32_t(m[i])) !=
                                m_bags[2].slots.end())
                    m_wearer = uint32_t(m[1]);
            break;
        }
        case 32:
            // {agent, class value, kind, ...}: an item agent's class value is its item.
            if (m.size() > 3 && m[3] == ITEM_AGENT_KIND)
                m_groundItems[uint32_t(m[1])] = uint32_t(m[2]);
            break;
        case 318:
        case 331:
            // An item placed in a bag lies on the ground no more (its agent leaves the map before
            // the item reaches the bag, so the agent's removal does not end it).
            if (m.size() > 2)
                for (auto it = m_groundItems.begin(); it != m_groundItems.end();)
                    it = it->second == m[2] ? m_groundItems.erase(it) : std::next(it);
            break;
        default:
            break;
    }
}

}  // namespace Testing
