// The placeholder content of the game data tables: rows of game content invented from a seeded
// generator, in the layouts the tables need, keeping every fact the program relies on (counts,
// fixed rows, ranges). Later content replaces the files it writes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ConstPlaceholders {

// The seed the checked-in files were written with.
constexpr uint32_t SEED = 29;

// Mission rows kept whatever the seed: the maps the local server's default session names (its
// outpost, a second outpost to travel to, an outpost with flag 0x100000 and a mission map entered
// from it, a battle outpost, an explorable area), each with its map type and flags. All lie in the
// first world, their tags a short way apart round the outpost's (the world map's point of each, in
// its pixels), so that the world map opened in the outpost shows every one of them (and offers
// travel to each of a type it may be chosen by).
struct PinnedMap {
    uint32_t map;
    uint32_t type;
    uint32_t flags;
    uint32_t tagX;
    uint32_t tagY;
};
// The outpost is of type 10, one only outposts have: it names a game type to travel with but no
// mission to enter and keeps no reconnect record, and the help guide has a word for its kind.
constexpr PinnedMap MAP_OUTPOST = {35, 10, 0, 5254, 680};
// The second outpost is of a type whose tag may be chosen on the world map (an outpost's own type
// shows only its name) and that names a game type to travel with, without a mission to enter, so
// that a travel there can be asked from the map.
constexpr PinnedMap MAP_OUTPOST2 = {70, 13, 0, 5454, 760};
// The mission outpost is of a type with a mission entry whose world-map tag the marker rules draw
// (a type without a rule there shows as a plain block of colour).
constexpr PinnedMap MAP_MISSION_OUTPOST = {80, 12, 0x100000, 5054, 760};
constexpr PinnedMap MAP_MISSION = {38, 1, 0, 5254, 860};
// An outpost from which parties enter battles and tournaments (type 15): the battle guide and the
// tournaments' notices show only in outposts of its type.
constexpr PinnedMap MAP_BATTLE_OUTPOST = {90, 15, 0, 5054, 600};
// An explorable area of type 2, a type the client arrives at (it keeps a reconnect record there);
// the world map names it but offers no travel to it.
constexpr PinnedMap MAP_EXPLORABLE = {105, 2, 0, 5354, 600};
// The side of the pinned maps' world-map rectangles (both of each row), in world-map pixels of 96
// world units: the local server's map is 3072 units square.
constexpr uint32_t PINNED_MAP_SIDE = 32;
constexpr PinnedMap PINNED_MAPS[] = {MAP_OUTPOST, MAP_OUTPOST2,       MAP_MISSION_OUTPOST,
                                     MAP_MISSION, MAP_BATTLE_OUTPOST, MAP_EXPLORABLE};

// The skill the local world's mission puts on the player's bar to capture a skill from a defeated
// boss's body: its name and descriptions say what it does there, whatever its row's numbers.
constexpr uint32_t SKILL_CAPTURE_SIGNET = 12;

// The local server's composite catalogue holds parts of every profession from 1 up: after entry 0,
// each profession's ten base parts and then its four armour pieces (profession 1's armour is
// entries 11 to 14). Each profession's figure is painted from one served skin for both sexes.
constexpr uint32_t FIRST_SERVED_PROFESSION = 1;
constexpr uint32_t COMPOSITE_BASE_PARTS = 10;
constexpr uint32_t COMPOSITE_ARMOUR_PIECES = 4;
// The catalogue's entry of a profession's first armour piece (profession 0 wears profession 1's).
constexpr uint32_t StarterArmourComposite(uint32_t profession) {
    const uint32_t served = profession < FIRST_SERVED_PROFESSION ? FIRST_SERVED_PROFESSION : profession;
    return 1 + (served - FIRST_SERVED_PROFESSION) * (COMPOSITE_BASE_PARTS + COMPOSITE_ARMOUR_PIECES) +
           COMPOSITE_BASE_PARTS;
}
constexpr uint32_t STARTER_ARMOUR_COMPOSITE = StarterArmourComposite(FIRST_SERVED_PROFESSION);
static_assert(STARTER_ARMOUR_COMPOSITE == 11);
// The starter items of the types character creation dresses its preview in (the first four of
// each chapter and profession) are the local server's armour pieces of that profession.
constexpr uint32_t STARTER_DRESSED_TYPES = COMPOSITE_ARMOUR_PIECES;
// The width and height of the served skins and of their half-size companions, square: every
// layout rectangle of a served profession's component must start inside the skin (and, halved,
// inside the companion), measured from the component's corner.
constexpr uint32_t SERVED_SKIN_SIDE = 64;
constexpr uint32_t SERVED_SKIN_COMPANION_SIDE = 4;

struct DataFile {
    std::string name;
    std::string text;
};

// Writes every placeholder file. The embedded texts keep their first column (English), read
// from the current file; the other columns are made from it. The tables' texts take ids outside
// reserved (the texts the code, the exact tables and the hand-written words name) and apart from
// one another. False with a reason on failure.
bool Make(uint32_t seed, const std::string& textEmbFile, const std::set<uint32_t>& reserved,
          std::vector<DataFile>* files, std::string* error);
// Whether Make writes the table file of this name; the data folder's other files are exact.
bool WritesFile(const std::string& name);
// Whether the placeholder files fix this text rather than draw it (a book's title, a mercenary's
// name): a fact of the program, which the code may name too.
bool FixesText(uint32_t id);

}  // namespace ConstPlaceholders
