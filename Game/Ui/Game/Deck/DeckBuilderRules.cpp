// What the deck builder offers: the secondary professions an agent may take, the skills its list
// holds, where an agent's list selection is kept, and the bar page's texts.
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Deck/DeckBuilder.h"
#include "Game/Ui/Game/GmSkHelpers.h"

#include <vector>

namespace {

// Builds the deck builder's skill list, secondary choices, selection slots and texts from the
// client's character, account and mission data, keeping no state of its own. DeckBuilderFillSkills
// clears the output and picks one source by map and agent: the bar on a group 5 map, a sealed deck
// or the known skills for the controlled character, or a hero's skills. Each source feeds a
// CDeckFill, which drops bad ids, maps ids where the map has other rules and remembers what it
// added. The functions that return text write into the caller's buffer and return a pointer into
// it.
constexpr TextId DECK_TEXT_LITERAL = 8;
constexpr TextId DECK_TEXT_UNKNOWN = 3;
constexpr TextId DECK_TEXT_PROFESSIONS = 44162;
constexpr TextId DECK_TEXT_HERO_SECONDARY_ON = 10;
constexpr TextId DECK_TEXT_HERO_SECONDARY_OFF = 11;
constexpr TextId DECK_TEXT_BAR_SKILL = 58889;
constexpr TextId DECK_TEXT_BAR_EMPTY = 58888;
constexpr TextId DECK_TEXT_BAR_EMPTY_GROUP5 = 78940;
// Bits 0 to 10 set, one for each entry that the out array of DeckBuilderSecondaryChoices can hold.
constexpr uint32_t DECK_ALL_PROFESSIONS_MASK = 2047;
constexpr uint32_t DECK_SEALED_FILTER_ABOVE = 1000;
constexpr uint32_t DECK_SKILL_KEEPS_ITSELF = 0x400000;
constexpr uint32_t DECK_SKILL_NOT_FOR_HEROES = 0x80000 | 0x2000000;
constexpr uint32_t DECK_MAP_OTHER_RULES = 0x40000;
constexpr uint32_t DECK_MAP_TYPE_OTHER_RULES = 4;
constexpr uint32_t DECK_PLAYER_FLAG_OWN_UNLOCKS = 0x2;
constexpr uint32_t DECK_HERO_SLOTS = 7;

bool DeckIsHero(AgentId agent) {
    return agent && CharCliHeroGet(agent) != nullptr;
}

uint32_t DeckProfessionName(uint32_t profession) {
    return profession && profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession)
                                                       : DECK_TEXT_UNKNOWN;
}

bool DeckOtherRules() {
    return (MissionCliGetMapFlags() & DECK_MAP_OTHER_RULES) ||
           MissionCliGetMapType() == DECK_MAP_TYPE_OTHER_RULES;
}

// Adds skills in order; a list of remembered ids keeps a hero's skills from showing twice.
class CDeckFill {
public:
    // The map's rules are read once, so one list never mixes mapped and unmapped ids.
    CDeckFill(TArray<uint32_t>* out) : m_out(out), m_otherRules(DeckOtherRules()) {}
    // Does not look for duplicates: DeckFillInventory needs one entry per copy, so a caller that
    // wants single entries must ask Added first.
    void Add(uint32_t skill) {
        if (!skill || skill >= SKILL_COUNT)
            return;
        const uint32_t mapped = m_otherRules ? DeckBuilderMapSkill(skill) : skill;
        m_out->Add(mapped);
        // Sized on the first Add and unchanged after that. The index stays in range because
        // DeckBuilderMapSkill turns a valid id only into another id below SKILL_COUNT.
        m_added.resize(SKILL_COUNT);
        m_added[mapped] = true;
    }
    // Compares mapped ids, so two skills that map to the same one count as one entry. Before the
    // first Add the vector is empty and the size test gives false.
    bool Added(uint32_t skill) const {
        const uint32_t mapped = m_otherRules ? DeckBuilderMapSkill(skill) : skill;
        return mapped < m_added.size() && m_added[mapped];
    }

private:
    TArray<uint32_t>* m_out;
    bool m_otherRules;
    std::vector<bool> m_added;
};

void DeckFillSealed(const DeckBuilderSealed& sealed, AgentId agent, CDeckFill* fill) {
    TArray<uint32_t> deck;
    ConstSealedDeckBuild(&deck, sealed.seed, sealed.size, CONST_SEALED_ALL_PROFESSIONS, false);
    // showAll lifts the profession filter only up to the limit: with it set, a deck of 1000
    // entries is unfiltered and one of 1001 is filtered again.
    const bool filter = !sealed.showAll || deck.Count() > DECK_SEALED_FILTER_ABOVE;
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
    for (uint32_t i = 0; i < deck.Count(); ++i) {
        const uint32_t skill = deck[i];
        if (!skill || skill >= SKILL_COUNT)
            continue;
        if (filter) {
            const ConstSkill* row = ConstSkillGet(skill);
            const bool elite = (row->flags & SKILLFLAG_ELITE) != 0;
            // Skills with no profession or the primary one pass; those of the secondary pass
            // unless elite. With primary 1 and secondary 3, an elite of profession 3 is dropped
            // and an elite of profession 1 stays.
            if (row->profession != 0 && row->profession != primary && (row->profession != secondary || elite))
                continue;
        }
        fill->Add(skill);
    }
}

void DeckFillInventory(AgentId agent, CDeckFill* fill) {
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
    // Without a valid secondary the filter below is off, and known skills of every profession are
    // listed.
    const bool hasSecondary = secondary != 0 && secondary < CHAR_PROFESSIONS;
    uint32_t position = 0, skill = 0, copies = 0;
    while (CharCliKnownSkillEnum(&position, &skill, &copies)) {
        if (!skill || skill >= SKILL_COUNT)
            continue;
        const uint32_t profession = ConstSkillGet(skill)->profession;
        if (hasSecondary && profession != 0 && profession != primary && profession != secondary)
            continue;
        // A skill known in three copies gets three entries.
        for (uint32_t copy = 0; copy < copies; ++copy)
            fill->Add(skill);
    }
}

bool DeckHeroMayUse(uint32_t skill, uint32_t primary, uint32_t secondary) {
    const ConstSkill* row = ConstSkillGet(skill);
    if (row->profession != 0 && row->profession != primary && row->profession != secondary)
        return false;
    return row->title == TITLE_COUNT && !(row->flags & DECK_SKILL_NOT_FOR_HEROES);
}

// The hero's own skills come first, in stored order and without the DeckHeroMayUse test; unlocked
// skills that pass it follow in id order.
void DeckFillHero(AgentId agent, const CharActiveHero& active, CDeckFill* fill) {
    if (const CharHeroData* data = CharCliHeroFind(active.hero)) {
        const uint32_t count = data->skillCount < CHAR_SKILL_HOTKEYS ? data->skillCount : CHAR_SKILL_HOTKEYS;
        for (uint32_t i = 0; i < count; ++i)
            fill->Add(data->skills[i]);
    }
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
    const uint32_t player = MissionCliGetPlayerId();
    // With this flag on the player, the character's known skills decide what is unlocked;
    // otherwise the account's bits do.
    const bool own = player && (CharCliPlayerGetFlags(player) & DECK_PLAYER_FLAG_OWN_UNLOCKS);
    const TBitArray& account = AccountCliSkillUnlockGetBits();
    for (uint32_t skill = 1; skill < SKILL_COUNT; ++skill) {
        if (!(own ? CharCliKnownSkillIsSet(skill) : account.Test(skill)))
            continue;
        // Added keeps out the hero's own skills listed above and, under other rules, a second
        // skill with the same mapped id.
        if (DeckHeroMayUse(skill, primary, secondary) && !fill->Added(skill))
            fill->Add(skill);
    }
}

}  // namespace

// Follows relatedSkill for one step, not a chain. An invalid id comes back unchanged, so callers
// still need their own range check.
uint32_t DeckBuilderMapSkill(uint32_t skill) {
    if (!skill || skill >= SKILL_COUNT)
        return skill;
    const ConstSkill* row = ConstSkillGet(skill);
    return row->relatedSkill < SKILL_COUNT && !(row->flags & DECK_SKILL_KEEPS_ITSELF) ? row->relatedSkill
                                                                                      : skill;
}

uint32_t DeckBuilderSecondaryChoices(AgentId agent, uint32_t out[11]) {
    if (!agent)
        return 0;
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
    if (primary == secondary && primary != 0)
        LogMsg(LOG_ERROR, "Deck builder: agent %u has profession %u as primary and secondary", agent,
               primary);
    const uint32_t mask =
        DeckIsHero(agent) ? DECK_ALL_PROFESSIONS_MASK : CharCliAgentGetProfessionMask(agent);
    uint32_t count = 0;
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p) {
        // The current secondary is listed even without its mask bit, and zero appears only while
        // the agent has no secondary. With primary 1, secondary 3 and mask 42 (bits 1, 3 and 5),
        // out receives 3 and 5 and the count is 2.
        if (p == secondary || (p != 0 && p != primary && (mask & (1u << p))))
            out[count++] = p;
    }
    return count;
}

// Profession zero gives the primary's name alone. The returned pointer belongs to buffer and is
// good only until the buffer changes.
const char16_t* DeckBuilderSecondaryLabel(TArray<char16_t>* buffer, AgentId agent, uint32_t profession) {
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    buffer->Clear();
    if (!profession)
        TextAppendIdToBuffer(buffer, DeckProfessionName(primary));
    else
        TextAppendToBuffer(buffer, DECK_TEXT_PROFESSIONS, TEXT_PARAM_CODED1,
                           TextEncodeId(DeckProfessionName(primary)), TEXT_PARAM_CODED2,
                           TextEncodeId(DeckProfessionName(profession)), TEXT_PARAM_END);
    if (const CharActiveHero* active = agent ? CharCliHeroGet(agent) : nullptr) {
        const CharHeroData* data = CharCliHeroFind(active->hero);
        TextAppendIdToBuffer(
            buffer, data && data->values[3] ? DECK_TEXT_HERO_SECONDARY_ON : DECK_TEXT_HERO_SECONDARY_OFF);
    }
    return buffer->Ptr();
}

void DeckBuilderFillSkills(AgentId agent, const DeckBuilderSealed& sealed, TArray<uint32_t>* skills) {
    skills->Clear();
    if (!agent)
        return;
    CDeckFill fill(skills);
    // Tested before the kind of agent, so on these maps the list of any agent is just its bar.
    if (MissionCliIsMapGroup5()) {
        // The body sees the last hot key first and 0 last; comparing before the decrement lets the
        // unsigned counter reach 0 and stop. Add drops the empty slots.
        for (uint32_t hotKey = CHAR_SKILL_HOTKEYS; hotKey-- > 0;) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillBarGetHotKey(agent, hotKey, &skill, &copy);
            fill.Add(skill);
        }
        return;
    }
    if (agent == CharCliAgentGetControlled()) {
        if (sealed.seed)
            DeckFillSealed(sealed, agent, &fill);
        else
            DeckFillInventory(agent, &fill);
        return;
    }
    if (const CharActiveHero* active = CharCliHeroGet(agent)) {
        DeckFillHero(agent, *active, &fill);
        return;
    }
    // The server may take an agent out of the party while its list is shown.
    LogMsg(LOG_ERROR, "Deck builder: agent %u is neither the character nor a hero; its list stays empty",
           agent);
}

// Slot 0 is the controlled character, 1 to 7 are heroes in the order CharCliHeroEnum yields them,
// and -1 means no selection is kept. The third hero found has loop slot 2 and returns 3; an eighth
// returns -1.
int32_t DeckBuilderSelectionSlot(AgentId agent) {
    if (!agent)
        return -1;
    if (agent == CharCliAgentGetControlled())
        return 0;
    uint32_t index = 0;
    for (uint32_t slot = 0;; ++slot) {
        const CharActiveHero* hero = CharCliHeroEnum(&index);
        if (!hero)
            return -1;
        if (hero->agent != agent)
            continue;
        // The context keeps seven heroes' selections; a party may hold more heroes than that.
        return slot < DECK_HERO_SLOTS ? int32_t(slot + 1) : -1;
    }
}

// Gives an index from 0 to 3: a checked button under the mouse uses 2 + 1 = 3.
uint32_t DeckBuilderToggleImage(bool checked, bool hovered) {
    return (checked ? 2u : 0u) + (hovered ? 1u : 0u);
}

const char16_t* DeckBuilderBarText(TArray<char16_t>* buffer, AgentId agent, uint32_t skill) {
    buffer->Clear();
    TextAppendToBuffer(buffer, DECK_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"<c=#B0B0B0>", TEXT_PARAM_END);
    if (skill && skill < SKILL_COUNT) {
        // The name gets a buffer of its own because it enters the bar text as one coded parameter,
        // with its colour tags already around it.
        TArray<char16_t> name;
        TextAppendToBuffer(&name, DECK_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"<c=@Label>", TEXT_PARAM_END);
        TextAppendIdToBuffer(&name, ConstSkillGet(skill)->name);
        TextAppendToBuffer(&name, DECK_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"</c>", TEXT_PARAM_END);
        // An agent whose attributes have not arrived yet reads as no agent: the whole range.
        const CodedString description =
            agent && CharCliAttribHasState(agent)
                ? GmSkGetDescriptionAtRank(skill, GmSkGetAttributeRank(skill, agent))
                : GmSkGetDescriptionRange(skill);
        TextAppendToBuffer(buffer, DECK_TEXT_BAR_SKILL, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2,
                           description, TEXT_PARAM_END);
    } else {
        TextAppendIdToBuffer(buffer,
                             MissionCliIsMapGroup5() ? DECK_TEXT_BAR_EMPTY_GROUP5 : DECK_TEXT_BAR_EMPTY);
    }
    // Closes the grey tag opened at the top, so both branches must reach this line.
    TextAppendToBuffer(buffer, DECK_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"</c>", TEXT_PARAM_END);
    return buffer->Ptr();
}
