// The words of the data tables' texts: every row of a table whose texts a person reads gets words
// that say what the row is (a skill's name and what it does, an item's name, a person in the
// credits), made from the row's number and values, so that the same table always reads the same.
#include "tools/ConstPlaceholders.h"
#include "tools/TextNamesInt.h"

#include <cctype>
#include <iterator>
#include <set>
#include <sstream>

namespace TextNames::detail {
namespace {

// The order and the length of forty are tied to DAMAGE_OF_NAME, which SkillDescription indexes by
// the skill's number modulo forty. Entry 3, "Blazing", pairs with fire there and entry 16,
// "Frozen", with cold, so moving, adding or removing a word here makes names and damage kinds
// disagree. The titles draw on the same list.
const char* const ADJECTIVES[] = {"Amber",   "Ashen",  "Bitter",  "Blazing", "Bright",  "Broken",  "Burning",
                                  "Calm",    "Cold",   "Crimson", "Dark",    "Deep",    "Distant", "Dread",
                                  "Dusky",   "Fierce", "Frozen",  "Gentle",  "Gilded",  "Grim",    "Hallowed",
                                  "Hidden",  "Hollow", "Iron",    "Jagged",  "Keen",    "Lasting", "Lone",
                                  "Mending", "Mighty", "Misty",   "Quiet",   "Radiant", "Rapid",   "Savage",
                                  "Shining", "Silent", "Silver",  "Stone",   "Swift"};
// Ninety nouns against forty adjectives: TwoWords gives 3600 different skill names before row 3600
// repeats row 0.
const char* const SKILL_NOUNS[] = {
    "Arrow", "Aura",   "Barrier", "Blade",  "Blessing", "Blow",   "Bolt",   "Bond",   "Brand", "Breath",
    "Call",  "Charge", "Chant",   "Claw",   "Cleave",   "Cry",    "Curse",  "Dance",  "Dash",  "Defence",
    "Echo",  "Edge",   "Favour",  "Flame",  "Flare",    "Focus",  "Fury",   "Gaze",   "Grasp", "Guard",
    "Gust",  "Hex",    "Hymn",    "Lance",  "Leap",     "Light",  "Mark",   "Mend",   "Mist",  "Nova",
    "Oath",  "Pact",   "Parry",   "Pierce", "Prayer",   "Pulse",  "Rage",   "Rain",   "Rally", "Renewal",
    "Rift",  "Roar",   "Rune",    "Rush",   "Shard",    "Shield", "Shout",  "Shroud", "Sign",  "Slash",
    "Smite", "Snare",  "Song",    "Spark",  "Spear",    "Spike",  "Spirit", "Stance", "Storm", "Strike",
    "Surge", "Sweep",  "Swing",   "Thorn",  "Thrust",   "Touch",  "Trap",   "Veil",   "Vigil", "Volley",
    "Ward",  "Wave",   "Whirl",   "Will",   "Wind",     "Wound",  "Wrath",  "Zeal",   "Venom", "Tide"};
// Thirty words here and thirty in PLACE_SECOND give 900 different place names before the first
// repeat.
const char* const PLACE_FIRST[] = {
    "Amber", "Ash",  "Bramble", "Cinder", "Crow", "Dawn",  "Elder", "Fallow", "Frost",  "Glen",
    "Gold",  "Grey", "Hawk",    "Holly",  "Iron", "Lark",  "Marsh", "Mire",   "Moss",   "North",
    "Oak",   "Pine", "Raven",   "Red",    "Salt", "Stone", "Storm", "Thorn",  "Willow", "Wolf"};
const char* const PLACE_SECOND[] = {
    "Bay",     "Bridge", "Cliffs",  "Crossing", "Dale",  "Falls",  "Fen",   "Ford",    "Gate",  "Glade",
    "Harbour", "Haven",  "Heights", "Hill",     "Hold",  "Hollow", "Keep",  "Landing", "March", "Meadow",
    "Moor",    "Pass",   "Point",   "Reach",    "Ridge", "Ruins",  "Shore", "Spire",   "Vale",  "Watch"};
// What a place's description says of it, by row: "Ash Fen" + one of these.
const char* const PLACE_SAYINGS[] = {
    " lies on the old trade road; merchants rest here before the long way north.",
    " was a watchtower once; its walls still keep the wind out.",
    ": the river runs fast here, and the bridge is the only way across.",
    ": bandits hold the road beyond, and the guards ask for help.",
    " stands where three valleys meet; travellers from all of them pass through.",
    ": the fields are fallow since the raids, and the farmers wait for better days.",
    " keeps the old shrine; pilgrims come to light a candle there.",
    ": the mists rise at dusk, and nobody walks the marsh paths alone.",
    " is a fishing town; its harbour is busy from dawn to dusk.",
    ": the mines below the hill were closed after the collapse.",
    " guards the pass; nobody goes through without the captain's word.",
    ": the forest around it is old and dark, and the hunters know its paths.",
};

// Twenty-one first words with five second words make 105 different names. Row 0 is "Blade
// Mastery", and row 21, the next to start with "Blade", is "Blade Arts".
const char* const ATTRIB_FIRST[] = {"Blade",  "Axe",    "Hammer",  "Bow",    "Spear",  "Fire",  "Water",
                                    "Earth",  "Air",    "Healing", "Shield", "Spirit", "Curse", "Blood",
                                    "Shadow", "Dagger", "Song",    "Beast",  "Wind",   "Storm", "Light"};
const char* const ATTRIB_SECOND[] = {"Mastery", "Magic", "Arts", "Lore", "Craft"};
// Twelve roles with the forty adjectives give 480 different titles; row 12 becomes "The Dread
// Explorer".
const char* const TITLE_ROLES[] = {"Explorer",  "Champion", "Hunter",     "Guardian", "Wanderer", "Scholar",
                                   "Protector", "Victor",   "Pathfinder", "Keeper",   "Defender", "Seeker"};

// The heroes' own names, one per row of the hero table (row 0 names no hero).
const char* const HERO_NAMES[] = {"",       "Aldwin", "Berit",  "Cadoc",  "Dagny",  "Eirik", "Fenna", "Gorm",
                                  "Hilde",  "Ivo",    "Jorun",  "Kael",   "Liv",    "Madoc", "Nessa", "Osric",
                                  "Perrin", "Quenby", "Runa",   "Sigrid", "Torin",  "Ulla",  "Varin", "Wynne",
                                  "Yrsa",   "Zora",   "Alric",  "Brenna", "Corwin", "Dara",  "Edric", "Freya",
                                  "Garth",  "Helka",  "Isolde", "Jarek",  "Kestra", "Lorcan"};
// What each hero is known for, by row: "Aldwin" + one of these.
const char* const HERO_SAYINGS[] = {
    " grew up on a farm and took up arms when the raiders came.",
    " served in the city guard for ten years before setting out on the road.",
    " studied at the academy and knows more old tales than anyone.",
    " was a sailor until a storm left the ship on the rocks.",
    " hunts in the northern woods and never misses a track.",
    " travels to find a lost brother, and helps whoever asks on the way.",
    " once led a mercenary band and still keeps its banner.",
};

// The people named in the credits: a first and a last name by the person's number.
const char* const FIRST_NAMES[] = {"Ada",   "Bram",  "Celia", "Dorian",  "Edda", "Felix", "Greta", "Hugo",
                                   "Ines",  "Jonas", "Kira",  "Lennart", "Mira", "Niko",  "Olga",  "Pavel",
                                   "Rosa",  "Sven",  "Tilda", "Ugo",     "Vera", "Wim",   "Xenia", "Yann",
                                   "Zelda", "Anton", "Britt", "Carlo",   "Dita", "Emil",  "Frida", "Gil"};
// The lengths matter to Person: its steps through the two name lists are chosen apart from each
// other, and a changed length changes nearly every credited name.
const char* const LAST_NAMES[] = {"Abbot", "Brandt", "Carver", "Dale",   "Eriksen", "Fowler", "Gray",
                                  "Hale",  "Ivers",  "Jansen", "Keller", "Lund",    "Marsh",  "Novak",
                                  "Olsen", "Price",  "Quill",  "Reyes",  "Stone",   "Thorne", "Upton",
                                  "Varga", "Weller", "Young",  "Zimmer", "Archer",  "Bell",   "Cole"};
const char* const CREDIT_HEADINGS[] = {"Design",       "Programming", "Art",       "Animation",     "Sound",
                                       "Music",        "Writing",     "Testing",   "Production",    "Support",
                                       "Localisation", "Operations",  "Community", "Special thanks"};
// CreditsWords steps through these by three, starting from the second, so five sections in a row
// show all five.
const char* const CREDIT_SUBHEADINGS[] = {"Leads", "Team", "With help from", "Additional work",
                                          "Contractors"};
// One section takes at most three of these, at distances of 0, 3 and 6 from its row. With ten
// roles those never meet, so a section doesn't list a role twice; a list of three or six would
// break that.
const char* const CREDIT_ROLES[] = {"Director",  "Lead designer", "Lead programmer", "Art director",
                                    "Producer",  "Composer",      "Sound designer",  "Writer",
                                    "Test lead", "Animator"};

// The names of items of the PvP item table, by their item type (the row's first word): the words
// a type's items go by.
const struct {
    // Compared with the first value of the row's "word" member. The first matching entry wins, so
    // a type should stand here once.
    uint32_t type;
    // All four must be given, since PvpItemName picks by a number from 0 to 3. A shorter list
    // would compile, but its last pointers would be null and joining one to a string is undefined.
    const char* nouns[4];
} PVP_ITEM_NOUNS[] = {
    {2, {"Axe", "Hatchet", "Cleaver", "War Axe"}},
    {4, {"Gloves", "Gauntlets", "Mitts", "Handguards"}},
    {5, {"Bow", "Longbow", "Flatbow", "Shortbow"}},
    {7, {"Boots", "Greaves", "Sandals", "Shoes"}},
    {12, {"Focus", "Orb", "Idol", "Tome"}},
    {13, {"Leggings", "Trousers", "Kilt", "Legplates"}},
    {15, {"Hammer", "Maul", "Mallet", "War Hammer"}},
    {16, {"Coat", "Robe", "Hauberk", "Tunic"}},
    {19, {"Helm", "Hood", "Mask", "Circlet"}},
    {22, {"Wand", "Rod", "Sceptre", "Baton"}},
    {24, {"Shield", "Buckler", "Tower Shield", "Aegis"}},
    {26, {"Staff", "Quarterstaff", "Stave", "Crook"}},
    {27, {"Sword", "Longsword", "Sabre", "Blade"}},
    {28, {"Daggers", "Knives", "Dirks", "Stilettos"}},
    {32, {"Scythe", "Sickle", "Reaper", "War Scythe"}},
    {35, {"Spear", "Javelin", "Lance", "Pike"}},
    {36, {"Spear", "Glaive", "Partisan", "Harpoon"}},
    {39, {"Focus", "Charm", "Talisman", "Amulet"}},
};
// Twelve entries, a number PvpItemName repeats as the literal 12 when it moves on to the next
// noun. Change both together.
const char* const PVP_ITEM_MAKERS[] = {"Tempered", "Etched",  "Ornate", "Plain", "Runed",   "Gilded",
                                       "Sturdy",   "Elegant", "Heavy",  "Light", "Ancient", "Polished"};
// The upgrades of the PvP unlock table: an upgrade's part and what it adds.
const char* const UPGRADE_PARTS[] = {"Hilt",        "Grip", "Pommel",   "Haft",     "String",
                                     "Inscription", "Rune", "Insignia", "Wrapping", "Core"};
// Fifteen virtues against ten parts give 150 different upgrades before the names repeat.
const char* const UPGRADE_VIRTUES[] = {"Fortitude", "Warding",    "Enchanting", "Devotion", "Endurance",
                                       "Valour",    "Swiftness",  "Shelter",    "Defence",  "Mastery",
                                       "Vigour",    "Absorption", "Quickening", "Memory",   "Purity"};
// The naming words of item attributes: a word an item's name takes before or after its base name.
const char* const ITEM_ATTRIBUTE_WORDS[] = {
    "Vampiric", "Zealous",  "Sundering", "Furious",  "Heavy",     "Fiery",     "Icy",       "Shocking",
    "Ebon",     "Barbed",   "Crippling", "Cruel",    "Poisonous", "Silencing", "Defensive", "Insightful",
    "Hale",     "Swift",    "Adept",     "Stalwart", "Sure",      "Brawny",    "Tough",     "Steadfast",
    "Hallowed", "Enduring", "Keen",      "Deadly",   "Grim",      "Mighty",    "Noble",     "Wise",
    "Patient",  "Restful",  "Bright",    "Warded",   "Guarded",   "Blessed",   "Bold",      "Vigilant"};
// An item's description: what it is and how it serves, by row.
const char* const ITEM_DESCRIPTION_WHAT[] = {
    "A well-made piece of common gear", "An heirloom of an old family",  "Simple work of a village smith",
    "Fine work from the city's forges", "A relic from the ruins",        "Gear made for long marches",
    "A trophy taken from a fallen foe", "Craftwork of the mountain folk"};
// Each ending brings its own punctuation and space, because it is joined directly to the words
// before it.
const char* const ITEM_DESCRIPTION_HOW[] = {
    "; it has seen many battles.",   ", light and easy to carry.",   "; its maker's mark is still on it.",
    ", sturdy enough for any road.", "; merchants pay well for it.", ", plain but reliable."};
// The crafting materials of the element table.
const char* const MATERIALS[] = {"Iron Ingot",
                                 "Bolt of Cloth",
                                 "Tanned Hide",
                                 "Pile of Dust",
                                 "Wood Plank",
                                 "Bone",
                                 "Feather",
                                 "Granite Slab",
                                 "Chitin",
                                 "Scale",
                                 "Plant Fibre",
                                 "Silk",
                                 "Steel Ingot",
                                 "Glass Vial",
                                 "Ruby",
                                 "Sapphire",
                                 "Diamond",
                                 "Onyx",
                                 "Amber Chunk",
                                 "Jade",
                                 "Linen",
                                 "Leather Square",
                                 "Fur Square",
                                 "Vial of Ink",
                                 "Charcoal",
                                 "Beast Claw",
                                 "Wyrm Eye",
                                 "Beast Fang",
                                 "Roll of Parchment",
                                 "Star Iron Ingot",
                                 "Obsidian Shard",
                                 "Lump of Clay",
                                 "Ghostwood",
                                 "Sea Silk",
                                 "Gold Nugget",
                                 "Silver Nugget",
                                 "Copper Ore",
                                 "Tin Ore",
                                 "Coal",
                                 "Salt",
                                 "Herb Bundle"};
// What the account's unlockable features are: a base feature, and for the later rows the campaign
// that brings it.
const char* const ACCOUNT_FEATURES[] = {"Character slot",
                                        "Storage pane",
                                        "Bag slot",
                                        "Costume",
                                        "Hero",
                                        "Mercenary slot",
                                        "Pet",
                                        "Name change",
                                        "Profession change",
                                        "Dye set",
                                        "Skill unlock",
                                        "Armour look",
                                        "Weapon look",
                                        "Guild hall",
                                        "Small companion",
                                        "Emote",
                                        "Map piece",
                                        "Tome pack",
                                        "Festival hat",
                                        "Extra hero slot",
                                        "Material storage",
                                        "Collector's box"};
// Each suffix starts with its own space and the first is empty, so the first round of features
// stands bare.
const char* const CAMPAIGNS[] = {"", " (Highlands)", " (Islands)", " (Desert)", " (Frontier)", " (Trials)"};
// Currencies a tournament's entry is paid in.
const char* const TICKETS[] = {"tickets",       "gold tokens",   "silver tokens", "bronze tokens",
                               "arena passes",  "guild seals",   "battle marks",  "champion coins",
                               "copper tokens", "faction seals", "hero tokens",   "war marks",
                               "honour coins",  "trophy tokens", "glory seals",   "cup tokens",
                               "league passes", "fort seals",    "valour coins",  "pennants"};
// The creature kinds and their slaying forms.
const char* const KINDS[] = {"Beasts", "Undead",  "Demons",  "Dragons", "Giants",   "Constructs",
                             "Trolls", "Spirits", "Insects", "Plants",  "Reptiles", "Outlaws"};
// Row for row the same creatures as KINDS; the two tables are read by the same row number, so an
// insertion in one needs its partner in the other.
const char* const KIND_SLAYING[] = {"of Beast Slaying",  "of Undead Slaying",  "of Demon Slaying",
                                    "of Dragon Slaying", "of Giant Slaying",   "of Construct Slaying",
                                    "of Troll Slaying",  "of Spirit Slaying",  "of Insect Slaying",
                                    "of Plant Slaying",  "of Reptile Slaying", "of Outlaw Slaying"};
// The damage kinds' names as an item's naming word ("Fiery Sword"); rows 7 and 13 are one text.
const char* const DAMAGE_PREFIXES[] = {"Heavy",    "Barbed", "Sharp",     "Icy",    "Fiery",
                                       "Shocking", "Ebon",   "Chaotic",   "Dark",   "Blessed",
                                       "Shadowy",  "Brutal", "Elemental", "Chaotic"};
// What each feat of the feat board asks, by the rows that have a text.
const char* const FEATS[] = {"Travel to every outpost of a campaign.",
                             "Defeat every foe in an explorable area.",
                             "Complete every mission of a campaign.",
                             "Finish every mission with its bonus.",
                             "Win fifty battles in the arenas.",
                             "Help a hundred players through a mission.",
                             "Collect every elite skill of a profession.",
                             "Finish every quest of a region.",
                             "Win a tournament with your guild.",
                             "Take part in every festival of a year.",
                             "Earn the trust of every faction."};
const char* const BOOK_TITLES[] = {"The Traveller's Almanac", "Tales of the Old Kings", "A Soldier's Diary",
                                   "The Herbalist's Notes", "Songs of the Road"};

// Joins two words so that rows sharing the first word differ in the second. The first repeats
// every A rows, while the second moves on by A + 1 in that time; as long as A + 1 and B share no
// factor, all A times B pairs come up before one returns. Keep that in mind when a list changes
// length: with a shared factor the names repeat sooner.
template <size_t A, size_t B>
std::string TwoWords(const char* const (&first)[A], const char* const (&second)[B], uint32_t row) {
    // With the skill lists, row 1 is "Ashen Aura". Row 41 has the same adjective, but its noun is
    // number 41 / 40 + 41 = 42, giving "Ashen Parry".
    return std::string(first[row % A]) + " " + second[(row / A + row) % B];
}

// Takes the list's length from its array type, so any number is a valid index and wraps round. It
// needs the array itself: a plain pointer doesn't match.
template <size_t A>
const char* Pick(const char* const (&words)[A], uint32_t n) {
    return words[n % A];
}

// A person of the credits by number: first and last names drawn apart, so neighbours differ.
std::string Person(uint32_t n) {
    // The factor 7 shares no divisor with the 32 first names, so 32 people in a row all have
    // different ones. Person 0 takes first name 3 and last name 0; person 1 takes 10 and 11. The n
    // / 5 shifts the last names a little further every five people. Overflow of the products only
    // wraps, as the numbers are unsigned.
    return std::string(Pick(FIRST_NAMES, n * 7 + 3)) + " " + Pick(LAST_NAMES, n * 11 + n / 5);
}

// Tables whose rows have words every player knows, by row.
const struct {
    // The full table name, compared exactly by TableWords before its other rules.
    const char* table;
    // The position is the row number. An empty text, such as row 0 of the months, and a row past
    // the end both count as unknown and go on to the later rules. Some of these lists copy arrays
    // from another source file at start-up; that works because those arrays hold only string
    // constants, which are set before any start-up code runs.
    std::vector<const char*> rows;
} KNOWN_ROWS[] = {
    {"s_charProfession",
     {"No profession", "Knight", "Archer", "Cleric", "Warlock", "Trickster", "Elementalist", "Shadow",
      "Spiritcaller", "Lancer", "Mystic"}},
    {"s_charProfessionAbbrev", {"-", "Kn", "Ar", "Cl", "Wl", "Tr", "El", "Sh", "Sp", "La", "My"}},
    {"s_dayStr", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
    {"s_monthStr",
     {"", "January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
      "November", "December"}},
    {"s_monthShortStr",
     {"", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
    // A unit follows its count ("%num1% %str1%"): the ending agrees with the number before it.
    {"s_unitStrs", {"second[s]", "minute[s]", "hour[s]", "day[s]", "week[s]", "month[s]", "year[s]"}},
    {"s_amPmStr", {"AM", "PM"}},
    {"s_colorTeam",
     {"Blue team", "Red team", "Yellow team", "Green team", "Purple team", "Orange team", "Grey team"}},
    {"s_itemColorName",
     {"Grey", "Blue", "Green", "Purple", "Red", "Yellow", "Brown", "Orange", "Silver", "Black", "Pink",
      "White", "Teal", "Gold"}},
    {"s_charFaction", {"No faction", "Allies", "Neutral", "Enemies"}},
    {"s_charMissionMedal", {"No medal", "Bronze medal", "Silver medal", "Gold medal"}},
    {"s_chapterName",
     {"Core", "Highland Chapter", "Island Chapter", "Desert Chapter", "Frontier Chapter",
      "Chapter of Trials"}},
    {"s_chapterLabel", {"Core", "Highlands", "Islands", "Desert", "Frontier", "Trials"}},
    {"s_chapterTitle",
     {"Core", "The Highland campaign", "The Island campaign", "The Desert campaign", "The Frontier campaign",
      "The Trials"}},
    {"s_charCondition", std::vector<const char*>(std::begin(CONDITION_NAMES), std::end(CONDITION_NAMES))},
    {"s_charDamage", std::vector<const char*>(std::begin(DAMAGE_NAMES), std::end(DAMAGE_NAMES))},
    {"s_charDamageAlt", std::vector<const char*>(std::begin(DAMAGE_PREFIXES), std::end(DAMAGE_PREFIXES))},
    {"s_charKind", std::vector<const char*>(std::begin(KINDS), std::end(KINDS))},
    {"s_charKindSlaying", std::vector<const char*>(std::begin(KIND_SLAYING), std::end(KIND_SLAYING))},
};

// Reads one value of a row as a number and gives 0 for a null row, an absent member or too short a
// list, so callers can't tell those from a real zero.
uint32_t Number(const RowValues* row, const char* member, size_t element = 0) {
    if (!row)
        return 0;
    const auto it = row->find(member);
    if (it == row->end() || element >= it->second.size())
        return 0;
    // Base 0 lets the text choose its notation: "0x1B" reads as 27 and "010" as 8. A quoted string
    // or a bracketed list still has its first mark in front, so it reads as 0.
    return uint32_t(std::strtoul(it->second[element].c_str(), nullptr, 0));
}

// Turns a table's name into the subject of the general wording by leaving out words that say
// nothing about the content. Used only where TableWords has no better text.
std::string TableSubject(const std::string& table) {
    // Compared exactly, so a word is left out just when SplitWords returns it spelled as here. The
    // set is built once, on the first call.
    static const std::set<std::string> s_drop = {"s", "client", "data", "str", "strs", "name", "text"};
    std::vector<std::string> kept;
    for (const std::string& w : SplitWords(table))
        if (!s_drop.count(w))
            kept.push_back(w);
    return Sentence(kept);
}

// A credits section's four texts: its heading, its subheading, the names shown centred and the
// two-column entries (a role, then its person), entries split by ';'.
std::string CreditsWords(uint32_t row, uint32_t element) {
    // Any element from 3 upwards gets the two-column entries. For row 2 the section has four
    // centred names, people 10 to 13, and three entries, for people 27 to 29.
    switch (element) {
        case 0:
            return Pick(CREDIT_HEADINGS, row);
        case 1:
            return Pick(CREDIT_SUBHEADINGS, row * 3 + 1);
        case 2: {
            std::string names;
            // Two to five names. Each row owns a block of five person numbers, row * 5 to row * 5
            // + 4, so the centred names of two sections never use the same number; a sixth name
            // would run into the next block.
            for (uint32_t k = 0; k < 2 + row % 4; ++k)
                names += (k ? ";" : "") + Person(row * 5 + k);
            return names;
        }
        default: {
            std::string entries;
            // One to three entries. The offset 17 keeps these people clear of the section's own
            // centred names, though not of other sections': row 0 uses person 17, who is also the
            // third centred name of row 3. Role and person are split by the same ';' as the
            // entries, so a reader has to take the pieces in pairs.
            for (uint32_t k = 0; k < 1 + row % 3; ++k)
                entries += std::string(k ? ";" : "") + Pick(CREDIT_ROLES, row + k * 3) + ";" +
                           Person(row * 5 + 17 + k);
            return entries;
        }
    }
}

// The maker's word changes with every row and the noun after every twelve, so one type has 48
// names. Row 14 of type 27 takes maker 2 and noun 14 / 12 = 1: "Ornate Longsword".
std::string PvpItemName(uint32_t row, const RowValues* values) {
    // Without values the type is 0, which no entry has, so the item gets the closing "Charm" form
    // instead of failing.
    const uint32_t type = Number(values, "word", 0);
    for (const auto& nouns : PVP_ITEM_NOUNS)
        if (nouns.type == type)
            return std::string(Pick(PVP_ITEM_MAKERS, row)) + " " + nouns.nouns[row / 12 % 4];
    return std::string(Pick(PVP_ITEM_MAKERS, row)) + " Charm";
}

}  // namespace

// Reads the text form of the tables into rows of named values. A "table" line opens a table, "col"
// lines name its columns in order, and the other lines are data read by those columns. Values stay
// as text, with quotes and brackets kept, and become numbers only when Number or Value asks for
// one.
std::map<std::string, std::vector<RowValues>> ReadRows(const std::string& text) {
    std::map<std::string, std::vector<RowValues>> tables;
    std::vector<std::pair<std::string, uint32_t>> columns;  // member, values
    // Points into the map. Adding further tables doesn't move existing entries of a std::map, so
    // it stays valid; a container that moves its elements would leave it dangling.
    std::vector<RowValues>* rows = nullptr;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Values: words, "[...]" lists and quoted strings, each one value.
        std::vector<std::string> values;
        // Every branch below leaves end beyond i, so the loop moves forward on any input, broken
        // lines included.
        for (size_t i = 0; i < line.size();) {
            if (isspace(uint8_t(line[i]))) {
                ++i;
                continue;
            }
            size_t end = i;
            if (line[i] == '[') {
                // The list runs to the first ']', spaces included, so "[1 2 3]" is one value and
                // nested lists are not understood. Without a closing bracket it takes the rest of
                // the line.
                end = line.find(']', i);
                end = end == std::string::npos ? line.size() : end + 1;
            } else if (line[i] == '"') {
                // A backslash skips the character after it, so an escaped quote doesn't end the
                // string. The text is kept as written, with no escapes resolved.
                for (end = i + 1; end < line.size() && line[end] != '"'; ++end)
                    end += line[end] == '\\' ? 1 : 0;
                // Steps past the closing quote. On an unclosed string, or one cut off after a
                // backslash, end may already lie beyond the line, so it is held to the line's
                // length.
                end = std::min(end + 1, line.size());
            } else {
                // Only white space ends a plain word; a quote or bracket in its middle belongs to
                // it.
                while (end < line.size() && !isspace(uint8_t(line[end])))
                    ++end;
            }
            values.push_back(line.substr(i, end - i));
            i = end;
        }
        // A '#' makes a comment only at the start of the first value; later in the line it is
        // data. Values are never empty, so looking at the first character is valid.
        if (values.empty() || values[0][0] == '#')
            continue;
        // Only the bare word counts: a quoted "table" keeps its quotes and is read as data.
        if (values[0] == "table" && values.size() >= 2) {
            // Creates the table even if no row follows. A name seen before gets its existing rows
            // back, and new ones are added after them.
            rows = &tables[values[1]];
            // Columns belong to one table; left in place, they would shift the values of the next
            // table's rows into the wrong members.
            columns.clear();
            continue;
        }
        if (values[0] == "col" && values.size() >= 3) {
            // How many values the member takes in each row, from a word such as "x4"; without one
            // it takes a single value. If several such words stand in the line, the last one
            // counts.
            uint32_t count = 1;
            for (const std::string& v : values)
                if (v.size() > 1 && v[0] == 'x' && isdigit(uint8_t(v[1])))
                    count = uint32_t(std::stoul(v.substr(1)));
            // The two-member kinds take one value as the file writes it.
            columns.push_back({values[1], count});
            continue;
        }
        // Data is skipped until both a table and at least one column are known, since there would
        // be no member to file it under.
        if (!rows || columns.empty())
            continue;
        // A table of one plain column takes several rows a line.
        if (columns.size() == 1 && columns[0].second == 1) {
            // Under one such column the line "5 6 7" makes three rows. A single column marked "x3"
            // doesn't come here: the same line then makes one row holding three values.
            for (const std::string& v : values)
                rows->push_back({{columns[0].first, {v}}});
            continue;
        }
        RowValues row;
        size_t at = 0;
        // Deals the values out from left to right. With a column of two and then a column of one,
        // "1 2 3" gives {1, 2} and {3}. On a short line the columns left over get no entry in the
        // row at all, which the readers take as 0; surplus values are dropped.
        for (const auto& [member, count] : columns)
            for (uint32_t k = 0; k < count && at < values.size(); ++k)
                row[member].push_back(values[at++]);
        rows->push_back(std::move(row));
    }
    return tables;
}

// Tries the fixed texts first, then the rules of single tables, and last a general wording from
// the table's name and numbers. The flag must point to a bool; it is set on every path and is true
// only for that general wording. A null row is accepted: item names have a form for it, and a
// skill's description falls through to the end.
std::string TableWords(const ConstTable::TableText& t, const RowValues* row, bool* tableRow) {
    *tableRow = false;
    // Stands first, so a table listed there keeps its fixed words even if a rule below also names
    // it.
    for (const auto& known : KNOWN_ROWS)
        if (t.table == known.table && t.row < known.rows.size() && *known.rows[t.row])
            return known.rows[t.row];
    if (t.table == "s_skill") {
        if (t.member == "name")
            return t.row == ConstPlaceholders::SKILL_CAPTURE_SIGNET
                       ? "Capture Signet"
                       : TwoWords(ADJECTIVES, SKILL_NOUNS, t.row);
        // The first description is the concise one, the second the full one.
        if (row)
            return SkillDescription(t.row, *row, t.element == 0);
    }
    if (t.table == "s_attrib") {
        // Made once and used for both texts, so the description speaks of the attribute by the
        // name shown for it.
        const std::string name = TwoWords(ATTRIB_FIRST, ATTRIB_SECOND, t.row);
        return t.member == "name"
                   ? name
                   : "The higher your rank in " + name + ", the stronger your skills of " + name + " become.";
    }
    // A hero's row: its name, then two texts about the hero (the last its description).
    if (t.table == "s_heroClientData" && t.row > 0 && t.row < std::size(HERO_NAMES)) {
        // Only rows 1 to 37 come here; row 0 and rows past the list get the general wording. For
        // row 1 the texts are "Aldwin", "Aldwin, a hero" and the sentence about the city guard.
        const std::string name = HERO_NAMES[t.row];
        return t.element == 0 ? name : t.element == 1 ? name + ", a hero" : name + Pick(HERO_SAYINGS, t.row);
    }
    if (t.table == "s_titleClientData")
        return "The " + TwoWords(ADJECTIVES, TITLE_ROLES, t.row);
    if (t.table == "s_missionClientData") {
        const std::string name = TwoWords(PLACE_FIRST, PLACE_SECOND, t.row);
        // Stepping by five visits all twelve sayings within twelve rows without neighbours sharing
        // one, and row / 12 starts the next twelve one further on. Row 13 is "Holly Hill" with
        // saying 66 % 12 = 6, the one about the shrine.
        return t.member == "name" ? name : name + Pick(PLACE_SAYINGS, t.row * 5 + t.row / 12);
    }
    if (t.table == "s_credits")
        return CreditsWords(t.row, t.element);
    if (t.table == "s_itemPvpItem")
        return PvpItemName(t.row, row);
    // The literal 10 is the length of UPGRADE_PARTS and has to follow it. Row 12 takes part 2 and
    // virtue 1 + 12 = 13: "Pommel of Memory".
    if (t.table == "s_itemPvpUnlock")
        return std::string(Pick(UPGRADE_PARTS, t.row)) + " of " + Pick(UPGRADE_VIRTUES, t.row / 10 + t.row);
    // Three shares no factor with the forty words, so forty rows use each word once; row / 40 then
    // shifts the next forty by one, and row 40 begins with "Zealous".
    if (t.table == "s_itemAttribute")
        return Pick(ITEM_ATTRIBUTE_WORDS, t.row * 3 + t.row / 40);
    // Row 9 takes beginning 1 and ending (1 + 9) % 6 = 4: "An heirloom of an old family; merchants
    // pay well for it."
    if (t.table == "s_itemDescription")
        return std::string(Pick(ITEM_DESCRIPTION_WHAT, t.row)) +
               Pick(ITEM_DESCRIPTION_HOW, t.row / 8 + t.row);
    if (t.table == "s_itemElement")
        return Pick(MATERIALS, t.row);
    // The suffix changes after each full round of 22 features: row 1 is "Storage pane" and row 23
    // "Storage pane (Highlands)". After six rounds, at row 132, the texts start again.
    if (t.table == "s_accountFeature")
        return std::string(Pick(ACCOUNT_FEATURES, t.row)) +
               CAMPAIGNS[t.row / std::size(ACCOUNT_FEATURES) % std::size(CAMPAIGNS)];
    if (t.table == "s_ticketName")
        return Pick(TICKETS, t.row);
    if (t.table == "s_featData")
        return Pick(FEATS, t.row);
    if (t.table == "s_itemBook")
        return Pick(BOOK_TITLES, t.row);
    *tableRow = true;
    // Rows are counted from 1 for the reader, so row 0 is shown as 1.
    std::string words = TableSubject(t.table) + " " + std::to_string(t.row + 1);
    std::string member = t.member == "_" || t.member == "name" ? "" : NameWords(t.member);
    if (member.empty() && t.element)
        member = "line";
    if (!member.empty())
        words += " " + member;
    // Element 0 gets no number, so a member with a single text reads without a stray "1"; the
    // second element is shown as 2.
    if (t.element)
        words += " " + std::to_string(t.element + 1);
    return words;
}

}  // namespace TextNames::detail
