#include "tools/VhServerHeroGear.h"

#include "Game/Net/Cli/GcInt.h"
#include "tools/VhServerData.h"
#include "tools/VhServerModels.h"
#include "tools/VhServerParty.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace {

using Values = std::vector<uintptr_t>;

// The pieces as the player's own are made: the sword (type 2, file 1001, main hand), then the
// breastplate (type 4, equipment slot 5), greaves (19, slot 3), bracers (13, slot 6) and boots
// (7, slot 2), composite items (flag 4) of the hero's profession, each with its own name.
constexpr uint32_t SWORD_FILE = 1001, SWORD_TYPE = 2, SWORD_KIND = 102, SWORD_NAME = 1657;
constexpr uint32_t ARMOUR_KIND = 104, ARMOUR_NAME = 1665;
constexpr uint32_t ARMOUR_TYPE[VhServerModels::ARMOUR_PIECES] = {4, 19, 13, 7};
constexpr uint32_t ARMOUR_SLOT[VhServerModels::ARMOUR_PIECES] = {5, 3, 6, 2};
constexpr uint32_t UNDYED = 57400, EQUIPMENT_BAG_TYPE = 2, EQUIPMENT_SLOTS = 9;

// A hero's equipment bag.
constexpr uint32_t HeroBag(uint32_t hero) {
    return 160 + hero;
}

// The pool's heroes are of the profession of their number (hero 1 a warrior, hero 2 a ranger).
uint32_t HeroProfession(uint32_t hero) {
    return hero;
}

bool IsPoolHero(uint32_t hero) {
    return hero >= 1 && hero <= VH_SERVER_POOL_HEROES;
}

// What one game session has sent of the heroes: those active with their agents, the agents whose
// figures stand in the map, and the inventories made.
struct Sent {
    std::map<uint32_t, uint32_t> agents;  // hero -> agent (114)
    std::set<uint32_t> figures;           // agents added (32), not yet gone (33)
    std::set<uint32_t> inventories;       // 324
};

struct Gear {
    std::mutex lock;
    std::map<const Testing::MsgPeerSession*, Sent> sessions;
};

}  // namespace

std::vector<std::vector<uintptr_t>> VhServerHeroGearItems(uint32_t hero, std::deque<std::u16string>* texts) {
    const uint32_t inventory = VhServerHeroInventory(hero), bag = HeroBag(hero),
                   first = VhServerHeroFirstItem(hero);
    const auto name = [&](uint32_t text) {
        // A coded text of the string files' words: the id alone (every id here is one code unit).
        texts->push_back(std::u16string(1, char16_t(0x100 + text)));
        return uintptr_t(texts->back().c_str());
    };
    std::vector<Values> lines;
    lines.push_back({324, inventory, 1});
    lines.push_back({319, inventory, EQUIPMENT_BAG_TYPE, 0, bag, EQUIPMENT_SLOTS, 0});
    lines.push_back({350, first, SWORD_FILE, SWORD_TYPE, 0, UNDYED, 0, 0, 0x2000000, 10});
    lines.push_back({352, first, SWORD_KIND, 1, name(SWORD_NAME), 0});
    lines.push_back({318, inventory, first, bag, 0});
    for (uint32_t piece = 0; piece < VhServerModels::ARMOUR_PIECES; ++piece) {
        const uint32_t item = first + 1 + piece;
        lines.push_back({350, item, VhServerArmourCompositeId(HeroProfession(hero), piece),
                         ARMOUR_TYPE[piece], 0, UNDYED, 0, 0, 4, 25});
        lines.push_back({352, item, ARMOUR_KIND, 1, name(ARMOUR_NAME + piece), 0});
        lines.push_back({318, inventory, item, bag, ARMOUR_SLOT[piece]});
    }
    return lines;
}

std::vector<uintptr_t> VhServerHeroGearWorn(uint32_t hero, uint32_t agent) {
    // The hands, then the equipment slots 2, 5, 3, 6, 4, 7 and 8: boots, breastplate, greaves and
    // bracers.
    const uint32_t first = VhServerHeroFirstItem(hero);
    return {110, agent, first, 0, first + 4, first + 1, first + 2, first + 3, 0, 0, 0};
}

void VhServerAddHeroGear(Testing::MsgPeerScript* script) {
    auto gear = std::make_shared<Gear>();
    VhServerOnSent(script, [gear](Testing::MsgPeerSession& session, const std::vector<uintptr_t>& v) {
        if (session.Protocol() != GC_PROTOCOL_GAME || v.empty())
            return;
        const auto word = [&](size_t i) { return i < v.size() ? uint32_t(v[i]) : 0u; };
        std::lock_guard<std::mutex> guard(gear->lock);
        Sent& s = gear->sessions[&session];
        switch (v[0]) {
            case 420:  // a map entered: its item client starts without the heroes' inventories
                s = Sent{};
                break;
            case 114:
                s.agents[word(1)] = word(2);
                break;
            case 117:
                s.agents.erase(word(1));
                break;
            case 32:
                s.figures.insert(word(1));
                break;
            case 33:
                s.figures.erase(word(1));
                break;
            case 324:
                s.inventories.insert(word(1));
                break;
            default:
                break;
        }
    });
    // Every active pool hero whose figure stands in the map: its inventory and items once, its
    // figure dressed.
    script->SetHostLines("heroGear",
                         [gear, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
                             std::vector<Values> lines;
                             std::deque<std::u16string> texts;  // what the lines' names point at
                             {
                                 std::lock_guard<std::mutex> guard(gear->lock);
                                 const Sent& s = gear->sessions[&session];
                                 for (const auto& [hero, agent] : s.agents) {
                                     if (!IsPoolHero(hero) || !s.figures.count(agent))
                                         continue;
                                     if (!s.inventories.count(VhServerHeroInventory(hero)))
                                         for (Values& line : VhServerHeroGearItems(hero, &texts))
                                             lines.push_back(std::move(line));
                                     lines.push_back(VhServerHeroGearWorn(hero, agent));
                                 }
                             }
                             for (const Values& line : lines)
                                 script->HostSend(session, line);
                         });
}
