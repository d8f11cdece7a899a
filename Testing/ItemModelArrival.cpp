// The item model's inventory sent again to a client that arrives in a new game: the client forgets
// every item when it leaves a game, so the next game's server makes the whole inventory again.
#include "Testing/ItemModel.h"

#include <algorithm>
#include <iterator>

namespace Testing {
namespace {

constexpr uint32_t CARRIED_BAG_TYPE = 1;
constexpr uint32_t WEAPON_SETS = 4;

}  // namespace

std::vector<ItemModelMsg> ItemModel::Arrival() const {
    const uint32_t inv = m_inventoryId;
    std::vector<ItemModelMsg> out = {{324, inv, 0}};
    std::vector<uint32_t> made;
    // A carried bag detached since it was made (its bag item went back into a bag) is no bag of the
    // inventory any more.
    const auto attached = [&](const Bag& bag) {
        return bag.bagType != CARRIED_BAG_TYPE ||
               std::find(std::begin(m_carried), std::end(m_carried), bag.bagId) != std::end(m_carried);
    };
    const auto make = [&](uint32_t id) {
        const Item& item = m_items.at(id);
        made.push_back(id);
        out.push_back({350, id, item.fileId, item.type, item.modelByte, item.dye, item.formula,
                       item.formulaCount, item.flags, item.value});
        ItemModelMsg details = {
            352, id, item.defId, item.quantity, reinterpret_cast<uintptr_t>(NameOf(id)), item.codes.size()};
        details.insert(details.end(), item.codes.begin(), item.codes.end());
        out.push_back(std::move(details));
    };
    // The items the bags are made of exist before the bags that name them.
    for (const Bag& bag : m_bags)
        if (attached(bag) && bag.bagItem && m_items.count(bag.bagItem))
            make(bag.bagItem);
    for (const Bag& bag : m_bags)
        if (attached(bag))
            out.push_back({319, inv, bag.bagType, bag.bagSlot, bag.bagId, bag.slots.size(),
                           bag.bagItem && m_items.count(bag.bagItem) ? bag.bagItem : 0});
    // The current set first: the hands, once placed, are that set's pair.
    if (m_currentSet)
        out.push_back({328, inv, m_currentSet});
    for (const Bag& bag : m_bags) {
        if (!attached(bag))
            continue;
        for (uint32_t slot = 0; slot < bag.slots.size(); ++slot) {
            const uint32_t id = bag.slots[slot];
            if (!id || !m_items.count(id))
                continue;
            make(id);
            out.push_back({318, inv, id, bag.bagId, slot});
        }
    }
    // A set names only items this arrival makes: one that lies in no bag (gone, or never placed)
    // would be an unknown item to the client and to the next read of the kept inventories.
    const auto sent = [&](uint32_t id) {
        return std::find(made.begin(), made.end(), id) != made.end() ? id : 0;
    };
    for (uint32_t set = 0; set < WEAPON_SETS; ++set)
        out.push_back({327, inv, set, sent(m_sets[set][0]), sent(m_sets[set][1])});
    out.push_back({320, inv, m_gold});
    out.push_back({321, inv, m_storageGold});
    return out;
}

ItemModelMsg ItemModel::Worn(uint32_t agent) const {
    ItemModelMsg worn(2 + EQUIP_SLOTS, 0);
    worn[0] = 110;
    worn[1] = agent;
    for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot)
        worn[2 + EquipMessageSlot(slot)] = Equipped(slot);
    return worn;
}

void ItemModel::ContinueFrom(const ItemModel& earlier) {
    m_nextItemId = std::max(m_nextItemId, earlier.m_nextItemId);
    m_nextBagId = std::max(m_nextBagId, earlier.m_nextBagId);
    // Ids only grow, so a making kept for an item since destroyed names nothing.
    for (const auto& [id, made] : earlier.m_pvp)
        m_pvp[id] = made;
}

void ItemModel::Resume(uint32_t nextItemId, uint32_t nextBagId, const std::map<uint32_t, PvpMade>& pvp) {
    m_nextItemId = std::max(m_nextItemId, nextItemId);
    m_nextBagId = std::max(m_nextBagId, nextBagId);
    for (const auto& [id, made] : pvp)
        if (m_items.count(id))
            m_pvp[id] = made;
}

}  // namespace Testing
