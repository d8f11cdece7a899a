// The skills' descriptions, written from each skill row's own numbers. A description is filled with
// the row's three scaled numbers ("%str1%" to "%str3%", each a value or a range over the attribute's
// ranks); what the numbers mean follows from the skill's type: damage for a spell or an attack,
// damage each second for a hex, armour for an enchantment, a spirit's level for a ritual, with the
// second number the effect's duration and the third a side effect. An effect of an offensive skill
// causes a condition. The full form adds what the skill costs and how long it takes; the concise
// form says the same in a few words and leaves the costs to the tooltip's figures.
#include "tools/ConstPlaceholders.h"
#include "tools/TextNamesInt.h"

#include <cctype>
#include <cstdlib>
#include <iterator>

namespace TextNames::detail {

const char* const CONDITION_NAMES[9] = {"Bleeding", "Blind",  "Burning", "Crippled", "Deep Wound",
                                        "Disease",  "Poison", "Dazed",   "Weakness"};
// Rows 7 and 13 are one text.
const char* const DAMAGE_NAMES[14] = {"Blunt",     "Piercing", "Slashing",  "Cold", "Fire",
                                      "Lightning", "Earth",    "Chaos",     "Dark", "Holy",
                                      "Shadow",    "Physical", "Elemental", "Chaos"};

namespace {

// The energy a skill costs, by its energy index; the last entry stands for no fixed cost.
constexpr uint32_t ENERGY[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};
constexpr uint32_t NO_EFFECT = 2077;
constexpr uint32_t NO_RECHARGE = 0x7FFFFFFF;
constexpr int64_t UPKEEP = 0x20000;

// The damage kind of a skill follows the first word of its name ("Blazing ..." burns, "Frozen ..."
// chills): the name's first word is the row's number modulo forty.
constexpr uint8_t DAMAGE_OF_NAME[40] = {4, 4,  3,  4, 9, 0, 4, 9, 3, 4, 8, 6,  1, 8, 10, 2, 3,  9, 9, 8,
                                        9, 10, 10, 0, 2, 2, 6, 1, 9, 0, 3, 10, 9, 5, 2,  5, 10, 5, 6, 5};

enum class Kind { Strike, Attack, Hex, Heal, Buff, PartyBuff, SelfBuff, Area, Summon, Utility };

Kind KindOfType(uint32_t type) {
    switch (type) {
        case 14:
            return Kind::Attack;
        case 4:
            return Kind::Hex;
        case 2:
            return Kind::Heal;
        case 5:
        case 23:
        case 24:
        case 26:
            return Kind::Buff;
        case 9:
        case 12:
        case 22:
        case 27:
        case 28:
            return Kind::PartyBuff;
        case 1:
        case 3:
        case 10:
        case 11:
        case 15:
        case 20:
        case 25:
            return Kind::SelfBuff;
        case 7:
        case 16:
        case 21:
            return Kind::Area;
        case 19:
            return Kind::Summon;
        case 17:
        case 18:
        case 29:
            return Kind::Utility;
        default:
            return Kind::Strike;
    }
}

bool Offensive(Kind kind) {
    return kind == Kind::Strike || kind == Kind::Attack || kind == Kind::Hex || kind == Kind::Area;
}

int64_t Value(const RowValues& row, const char* member, size_t element = 0) {
    const auto it = row.find(member);
    if (it == row.end() || element >= it->second.size())
        return 0;
    return std::strtoll(it->second[element].c_str(), nullptr, 0);
}

// Both forms of a piece of the description.
struct Words {
    std::string full, concise;
    void Add(const std::string& f, const std::string& c) {
        full += (full.empty() || f.empty() ? "" : " ") + f;
        concise += (concise.empty() || c.empty() ? "" : " ") + c;
    }
};

// A form of the main effect in both lengths; "{d}" stands for the damage kind.
struct Form {
    const char* full;
    const char* concise;
};
// The main effect of a kind of skill: with the first number and the duration, with the first number
// alone, with the duration alone, with neither. A kind whose effect takes no duration has none.
struct Effect {
    Kind kind;
    bool takesDuration;
    Form both, first, duration, none;
};
const Effect EFFECTS[] = {
    {Kind::Strike,
     false,
     {},
     {"Target foe takes %str1% {d} damage.", "%str1% {d} damage."},
     {},
     {"Target foe is knocked down.", "Knock-down."}},
    {Kind::Attack,
     false,
     {},
     {"If it hits, this attack deals +%str1% damage.", "+%str1% damage."},
     {},
     {"If it hits, this attack interrupts the foe's action.", "Interrupts an action."}},
    {Kind::Hex,
     true,
     {"For %str2% seconds, target foe takes %str1% {d} damage each second.",
      "%str1% {d} damage each second (%str2% seconds)."},
     {"While hexed, target foe takes %str1% {d} damage each second.", "%str1% {d} damage each second."},
     {"For %str2% seconds, target foe moves and attacks more slowly.", "Slows the foe (%str2% seconds)."},
     {"While hexed, target foe moves and attacks more slowly.", "Slows the foe."}},
    {Kind::Heal,
     false,
     {},
     {"Target ally is healed for %str1% Health.", "Heals for %str1%."},
     {},
     {"Target ally loses one condition.", "Removes a condition."}},
    {Kind::Buff,
     true,
     {"For %str2% seconds, target ally has +%str1% armour.", "+%str1% armour (%str2% seconds)."},
     {"While enchanted, target ally has +%str1% armour.", "+%str1% armour."},
     {"For %str2% seconds, target ally cannot be knocked down.", "No knock-down (%str2% seconds)."},
     {"While enchanted, target ally cannot be knocked down.", "No knock-down."}},
    {Kind::PartyBuff,
     true,
     {"For %str2% seconds, allies in earshot deal +%str1% damage.",
      "Allies: +%str1% damage (%str2% seconds)."},
     {"Allies in earshot deal +%str1% damage with their next attack.", "Allies: +%str1% damage."},
     {"For %str2% seconds, allies in earshot move faster.", "Allies move faster (%str2% seconds)."},
     {"Allies in earshot move faster.", "Allies move faster."}},
    {Kind::SelfBuff,
     true,
     {"For %str2% seconds, you attack %str1% percent faster.",
      "%str1% percent faster attacks (%str2% seconds)."},
     {"Your next attack deals +%str1% damage.", "+%str1% damage on your next attack."},
     {"For %str2% seconds, you cannot be interrupted.", "No interruptions (%str2% seconds)."},
     {"While it lasts, you cannot be interrupted.", "No interruptions."}},
    {Kind::Area,
     true,
     {"For %str2% seconds, foes in the area take %str1% {d} damage each second.",
      "%str1% {d} damage each second in an area (%str2% seconds)."},
     {"Foes in the area take %str1% {d} damage.", "%str1% {d} damage in an area."},
     {"For %str2% seconds, foes in the area move more slowly.", "Slows foes in an area (%str2% seconds)."},
     {"Foes in the area move more slowly.", "Slows foes in an area."}},
    {Kind::Summon,
     true,
     {"Create a level %str1% spirit that lives for %str2% seconds and strikes foes near it.",
      "Level %str1% spirit (%str2% seconds)."},
     {"Create a level %str1% spirit that strikes foes near it.", "Level %str1% spirit."},
     {"Create a spirit that lives for %str2% seconds and shields allies near it.",
      "Spirit (%str2% seconds)."},
     {"Create a spirit that shields allies near it.", "Spirit."}},
    {Kind::Utility,
     false,
     {},
     {"You gain %str1% Energy.", "+%str1% Energy."},
     {},
     {"Your skills recharge faster for a while.", "Faster recharge."}},
};

std::string WithDamage(const char* form, const std::string& damage) {
    std::string out = form;
    if (const size_t at = out.find("{d}"); at != std::string::npos)
        out.replace(at, 3, damage);
    return out;
}

// The main effect, with the first number (has1) and the duration (has2, cleared when the effect
// took it).
void MainEffect(Kind kind, const std::string& damage, bool has1, bool* has2, Words* out) {
    for (const Effect& e : EFFECTS) {
        if (e.kind != kind)
            continue;
        const bool duration = e.takesDuration && *has2;
        const Form& form = has1 ? (duration ? e.both : e.first) : (duration ? e.duration : e.none);
        out->Add(WithDamage(form.full, damage), WithDamage(form.concise, damage));
        if (duration)
            *has2 = false;
        return;
    }
}

std::string Seconds(uint32_t n) {
    return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

std::string ActivationWords(double seconds) {
    if (seconds == 0.25)
        return "a quarter of a second";
    if (seconds == 0.5)
        return "half a second";
    if (seconds == 0.75)
        return "three quarters of a second";
    return Seconds(uint32_t(seconds));
}

}  // namespace

std::string SkillDescription(uint32_t skill, const RowValues& row, bool concise) {
    const Kind kind = KindOfType(uint32_t(Value(row, "type")));
    // In a sentence the damage kind reads in small letters ("10 fire damage").
    std::string damage = DAMAGE_NAMES[DAMAGE_OF_NAME[skill % 40]];
    for (char& c : damage)
        c = char(tolower(uint8_t(c)));
    const auto scales = [&](const char* member) {
        return Value(row, member, 0) != 0 || Value(row, member, 1) != 0;
    };
    const bool upkeep = Value(row, "param3", 0) == UPKEEP;
    const bool has1 = scales("param1");
    bool has3 = !upkeep && scales("param3");
    bool has2 = scales("param2");
    Words words;
    const bool capture = skill == ConstPlaceholders::SKILL_CAPTURE_SIGNET;
    if (capture) {
        // Its use is the capture alone: the row's numbers take no part in it.
        words.Add(
            "Choose one skill of a defeated boss whose body lies near you, and learn it. Each body "
            "gives one skill.",
            "Learn a skill from a defeated boss's body.");
        has2 = has3 = false;
    } else {
        MainEffect(kind, damage, has1, &has2, &words);
    }
    // An offensive skill with an effect causes a condition, for the duration when nothing else took it.
    const int64_t effect = Value(row, "effects");
    if (!capture && Offensive(kind) && effect >= 0 && effect != NO_EFFECT) {
        const std::string condition = CONDITION_NAMES[effect % 9];
        const std::string who = kind == Kind::Area ? "Foes in the area suffer" : "Target foe suffers";
        if (has2)
            words.Add(who + " from " + condition + " for %str2% seconds.", condition + " (%str2% seconds).");
        else
            words.Add(who + " from " + condition + ".", "Causes " + condition + ".");
        has2 = false;
    }
    if (has2)
        words.Add("The effect lasts %str2% seconds.", "Lasts %str2% seconds.");
    if (has3) {
        if (Offensive(kind))
            words.Add("Foes next to the target take %str3% damage.", "%str3% damage to adjacent foes.");
        else if (kind == Kind::Utility)
            words.Add("Allies in earshot gain %str3% Energy.", "Allies: +%str3% Energy.");
        else
            words.Add("You gain %str3% Energy.", "+%str3% Energy.");
    }
    if (concise)
        return words.concise;
    // What the skill costs and how long it takes.
    if (const int64_t sacrifice = Value(row, "healthSacrifice"))
        words.Add("Sacrifice " + std::to_string(sacrifice) + " percent of your maximum Health.", "");
    if (upkeep)
        words.Add("While it lasts, it drains 1 Energy a second.", "");
    const int64_t energyIndex = Value(row, "energyIndex");
    const uint32_t energy =
        energyIndex >= 0 && energyIndex < int64_t(std::size(ENERGY)) ? ENERGY[energyIndex] : 0;
    if (const int64_t adrenaline = Value(row, "adrenaline"))
        words.Add("Costs " + std::to_string(adrenaline) + " adrenaline.", "");
    else if (energy && energy != 0xFFFFFFFF)
        words.Add("Costs " + std::to_string(energy) + " Energy.", "");
    const auto activation = row.find("activation");
    const double seconds = activation == row.end() || activation->second.empty()
                               ? 0
                               : std::strtod(activation->second[0].c_str(), nullptr);
    if (seconds > 0)
        words.Add("Takes " + ActivationWords(seconds) + " to use.", "");
    const int64_t recharge = Value(row, "recharge");
    if (recharge > 0 && recharge != NO_RECHARGE)
        words.Add("Recharges in " + Seconds(uint32_t(recharge)) + ".", "");
    return words.full;
}

}  // namespace TextNames::detail
