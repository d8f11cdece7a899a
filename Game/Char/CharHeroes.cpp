// The account's hero pool, the heroes active in the map and the pets, as the server reports them.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace CharHeroesDetail {

// The hero table has rows 0 to 37; 38 names no hero.
constexpr uint32_t HERO_NO_ROW = HEROES;
// Bits of CharCliGetCharFlags that must be set before a worn costume body or hat replaces the
// armour looks.
constexpr uint32_t VIS_COSTUME_BODY = 0x10;
constexpr uint32_t VIS_COSTUME_HAT = 0x40;
constexpr uint32_t SLOT_COSTUME_BODY = 7;
constexpr uint32_t SLOT_COSTUME_HAT = 8;
// Look i is read from equipment slot 2 + i, so the hat, look 2, comes from slot 4 unless a costume
// hat covers it.
constexpr uint32_t LOOK_SLOT_FIRST = 2;
// Looks 0, 1, 3 and 4 take these pieces of a costume body; look 2 is the hat.
constexpr uint32_t BODY_LOOKS[4] = {0, 1, 3, 4};
// Pairs by position with BODY_LOOKS: look 0 takes piece 3, look 1 piece 1, look 3 piece 0 and look
// 4 piece 2.
constexpr uint32_t BODY_PIECES[4] = {3, 1, 0, 2};
constexpr uint32_t HAT_LOOK = 2;

// Binary search, so the pool must stay sorted by hero id. The position is written even when the
// hero is missing and is then where it has to be inserted: in a pool of 3, 7 and 9, asking for 8
// returns null with position 2.
CharHeroData* FindHero(uint32_t hero, uint32_t* at = nullptr) {
    TArray<CharHeroData>& pool = CharCliGetContext()->heroPool;
    CharHeroData* it = std::lower_bound(pool.begin(), pool.end(), hero,
                                        [](const CharHeroData& data, uint32_t id) { return data.hero < id; });
    if (at)
        *at = uint32_t(it - pool.begin());
    return it != pool.end() && it->hero == hero ? it : nullptr;
}

// The same search for the arrays sorted by agent id, the active heroes and the pets. Callers reuse
// the position for Insert or DeleteOrdered, so the array must not change in between.
template <typename T>
T* FindAgent(TArray<T>& array, AgentId agent, uint32_t* at) {
    T* it = std::lower_bound(array.begin(), array.end(), agent,
                             [](const T& entry, AgentId id) { return entry.agent < id; });
    *at = uint32_t(it - array.begin());
    return it != array.end() && it->agent == agent ? it : nullptr;
}

CharActiveHero* FindActive(AgentId agent, uint32_t* at) {
    return FindAgent(CharCliGetContext()->activeHeroes, agent, at);
}

CharPet* FindPet(AgentId agent, uint32_t* at) {
    return FindAgent(CharCliGetContext()->pets, agent, at);
}

// Accepts ids below HERO_NO_ROW other than HERO_UNUSED. For the rest, CharCliFail receives the
// message number and its result becomes the answer.
bool HeroOk(uint32_t msgId, uint32_t hero) {
    return (hero != HERO_UNUSED && hero < HERO_NO_ROW) || CharCliFail(msgId, "hero id outside 1 to 37");
}

// The payload is lent, not handed over: it may point into one of the arrays or, from Deactivate,
// at a local copy that ends with the call.
void Notice(uint32_t id, const void* payload) {
    FrameBroadcastMsg(id, const_cast<void*>(payload), nullptr);
}

void PetInfo(const CharPet& pet, CharPetInfo* out) {
    *out = CharPetInfo{pet.agent,  pet.owner,  pet.name.Get(),  pet.value1,
                       pet.value2, pet.aiMode, pet.commandValue};
}

// Copies at most CHAR_HERO_NAME_CHARS - 1 characters and fills the rest with zeros, so the result
// is terminated even when the source is too long. A null source gives an empty name.
void CopyName(char16_t (&dst)[CHAR_HERO_NAME_CHARS], const char16_t* src) {
    uint32_t i = 0;
    for (; src && i + 1 < CHAR_HERO_NAME_CHARS && src[i]; ++i)
        dst[i] = src[i];
    std::fill(dst + i, std::end(dst), u'\0');
}

// Removes the agent's active hero record, announcing a copy; false when it is not active.
bool Deactivate(AgentId agent) {
    uint32_t at;
    CharActiveHero* active = FindActive(agent, &at);
    if (!active)
        return false;
    // The found pointer refers to an array element that the deletion below removes, so the notice
    // needs its own copy.
    const CharActiveHero copy = *active;
    // The hero stays in the pool; an agentId of 0 marks it as not active.
    if (CharHeroData* data = FindHero(copy.hero))
        data->agentId = 0;
    // The ordered delete keeps the array sorted for FindAgent. It comes before the notice, so a
    // handler that lists the active heroes no longer finds this one.
    CharCliGetContext()->activeHeroes.DeleteOrdered(at);
    Notice(UI_MSG_HERO_DEACTIVATED, &copy);
    return true;
}

}  // namespace CharHeroesDetail

using CharHeroesDetail::FindActive;
using CharHeroesDetail::FindHero;
using CharHeroesDetail::FindPet;
using CharHeroesDetail::Notice;

// Empties all three arrays of the given context without sending any removal notices.
void CharCliHeroesReset(CharCliContext* context) {
    context->heroPool.Clear();
    context->activeHeroes.Clear();
    context->pets.Clear();
}

// ---- Queries ----

const CharActiveHero* CharCliHeroEnum(uint32_t* index) {
    // The caller starts the index at 0 and passes it back until null comes. With two active
    // heroes, the calls return entries 0 and 1, then null with the index left at 2. Entries come
    // in agent id order, and adding or removing one during the loop shifts the positions.
    const TArray<CharActiveHero>& active = CharCliGetContext()->activeHeroes;
    return *index < active.Count() ? &active[(*index)++] : nullptr;
}

// Works like CharCliHeroEnum, but walks the pool in hero id order, whether or not the heroes are
// active.
const CharHeroData* CharCliHeroEnumData(uint32_t* index) {
    const TArray<CharHeroData>& pool = CharCliGetContext()->heroPool;
    return *index < pool.Count() ? &pool[(*index)++] : nullptr;
}

// The heroes in the party (the active ones), not the pool: the party window offers the pool's
// heroes while fewer than the pool holds have joined.
uint32_t CharCliHeroCount() {
    return CharCliGetContext()->activeHeroes.Count();
}

const CharHeroData* CharCliHeroFind(uint32_t hero) {
    return FindHero(hero);
}

// Looks up by agent id, while CharCliHeroFind takes a hero id; the two numbers are not
// interchangeable.
const CharActiveHero* CharCliHeroGet(AgentId agent) {
    uint32_t at;
    return FindActive(agent, &at);
}

uint32_t CharCliHeroIsDisabled(uint32_t hero) {
    const CharHeroData* data = FindHero(hero);
    // Returns the flag bit itself, not 1. A hero missing from the pool gives 0, the same answer as
    // an enabled one.
    return data ? data->flags & CHAR_HERO_FLAG_DISABLED : 0;
}

bool CharCliCommanderEnum(uint32_t* index, CharPetInfo* out) {
    const TArray<CharPet>& pets = CharCliGetContext()->pets;
    // At the end, neither the index nor the output is touched.
    if (*index >= pets.Count())
        return false;
    CharHeroesDetail::PetInfo(pets[(*index)++], out);
    return true;
}

bool CharCliCommanderGet(AgentId agent, CharPetInfo* out) {
    uint32_t at;
    const CharPet* pet = FindPet(agent, &at);
    // The output is filled only when the pet is found, so callers must check the result before
    // reading it.
    if (pet)
        CharHeroesDetail::PetInfo(*pet, out);
    return pet != nullptr;
}

// ---- The hero's looks ----

void CharCliHeroSetLook(uint32_t hero, uint32_t lookFlags) {
    using namespace CharHeroesDetail;
    CharHeroData* data = FindHero(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroSetLook (hero %d): Hero not in hero pool", int(hero));
        return;
    }
    // Stored before the looks are worked out, so the new flags hold even when no player character
    // is there to copy from.
    data->lookFlags = lookFlags;
    // Zero flags mean no copied look, so both look arrays are emptied.
    if (!lookFlags) {
        std::fill(std::begin(data->looks), std::end(data->looks), 0u);
        std::fill(std::begin(data->lookExtras), std::end(data->lookExtras), 0u);
        return;
    }
    // The looks are taken from the character the player controls. Without one, the looks and name
    // already stored stay as they are.
    const CharCliChar* object = CharCliGetContext()->playerControlledChar;
    if (!object)
        return;
    // Gives null for an empty slot (item id 0) and also when no item lookup function is installed,
    // so one null test below covers both.
    const auto item = [](uint32_t itemId) -> const CharItemData* {
        return itemId && CharCliLookup().itemGetData ? CharCliLookup().itemGetData(itemId) : nullptr;
    };
    for (uint32_t i = 0; i < CHAR_HERO_LOOKS; ++i) {
        const CharItemData* worn = item(object->m_equipment[LOOK_SLOT_FIRST + i]);
        // The extra dye value is packed from bit 16 up, above the file id: file 0x1234 with extra
        // 2 becomes 0x21234. An empty slot gives 0, which also wipes the previous look.
        data->looks[i] = worn ? worn->fileId | uint32_t(worn->dyeExtra) << 16 : 0;
        data->lookExtras[i] = worn ? worn->dyeColor : 0;
    }
    const uint32_t visFlags = CharCliGetCharFlags();
    // Profession 0 wraps round to 0xFFFFFFFF here and fails the column test below, so a character
    // without a profession gets no costume pieces.
    const uint32_t p = CharCliAgentGetProfessionPrimary(object->m_agent) - 1;
    if (p < COSTUME_COLUMNS) {
        const CharItemData* body = item(object->m_equipment[SLOT_COSTUME_BODY]);
        // The costume replaces the armour looks only if it is worn, its visibility bit is set and
        // its file belongs to a known set; set 0 means none was found. This has to follow the
        // armour loop, which would otherwise overwrite it.
        const uint32_t bodySet =
            body && (visFlags & VIS_COSTUME_BODY) ? ConstCostumeFindBodySet(body->fileId, 0) : 0;
        if (bodySet) {
            for (uint32_t i = 0; i < 4; ++i) {
                data->looks[BODY_LOOKS[i]] =
                    ConstCostumeGetBodyItem(bodySet, BODY_PIECES[i], p) | uint32_t(body->dyeExtra) << 16;
                // One worn item supplies all four pieces, so they share its dye.
                data->lookExtras[BODY_LOOKS[i]] = body->dyeColor;
            }
        }
        const CharItemData* hat = item(object->m_equipment[SLOT_COSTUME_HAT]);
        // The hat is decided separately from the body, so either can show without the other.
        const uint32_t hatSet =
            hat && (visFlags & VIS_COSTUME_HAT) ? ConstCostumeFindHatSet(hat->fileId, 0) : 0;
        if (hatSet) {
            data->looks[HAT_LOOK] = ConstCostumeGetHatItem(hatSet, p) | uint32_t(hat->dyeExtra) << 16;
            data->lookExtras[HAT_LOOK] = hat->dyeColor;
        }
    }
    // The hero takes the name of the player whose looks it copied.
    CopyName(data->name, CharCliPlayerGetCharName(MissionCliGetPlayerId()));
}

// ---- Receivers ----

bool CharCliHeroActivate(uint32_t hero, AgentId agent, uint32_t inventoryId, uint32_t aiMode) {
    if (!CharHeroesDetail::HeroOk(114, hero))
        return false;
    if (aiMode >= CHAR_AI_MODES)
        return CharCliFail(114, "AI mode past the modes");
    uint32_t at;
    // A miss leaves the sorted insertion position in at. It is used for the Insert below, so
    // nothing in between may change activeHeroes.
    if (FindActive(agent, &at)) {
        LogMsg(LOG_ERROR,
               "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated",
               int(hero), int(agent), int(inventoryId), int(aiMode));
        return false;
    }
    // The pool record must have arrived first through CharCliHeroDataAdd, or the activation fails.
    CharHeroData* data = FindHero(hero);
    if (!data)
        return CharCliFail(114, "hero not in the hero pool");
    // Links the pool record to its agent; Deactivate clears this again.
    data->agentId = agent;
    // Infinite coordinates mean that no move point is set; CharCliHeroCommandMoveToPoint replaces
    // them.
    const float none = INFINITY;
    CharCliGetContext()->activeHeroes.Insert(
        at, CharActiveHero{hero, agent, inventoryId, aiMode, AgentPosition{none, none, 0, 0}, 0});
    // Reads the entry back from the array, so handlers get the stored record and not the
    // temporary.
    Notice(UI_MSG_HERO_ACTIVATED, &CharCliGetContext()->activeHeroes[at]);
    return true;
}

bool CharCliHeroDataAdd(const CharHeroData& data, uint32_t disabled) {
    // All checks come before the pool is touched, so a refused message leaves no partial record.
    if (!CharHeroesDetail::HeroOk(data.hero == HERO_UNUSED ? 115 : 116, data.hero))
        return false;
    if (data.profession > CHAR_PROFESSION_NONE)
        return CharCliFail(115, "profession past the table");
    if (data.skillCount > CHAR_SKILL_HOTKEYS)
        return CharCliFail(115, "more skills than a bar holds");
    // Only the first skillCount entries are checked; the rest of the skill array is not looked at.
    for (uint32_t i = 0; i < data.skillCount; ++i)
        if (data.skills[i] >= SKILL_COUNT)
            return CharCliFail(115, "skill id past the skill table");
    uint32_t at;
    // A second report for the same hero is refused and does not update the first. For a new hero,
    // at is the place that keeps the pool sorted.
    if (FindHero(data.hero, &at)) {
        LogMsg(LOG_ERROR, "HeroDataAdd (hero %d, level %d): Hero already added", int(data.hero),
               int(data.level));
        return false;
    }
    CharHeroData stored = data;
    // A hero enters the pool inactive whatever agent id the caller passed, and its flags are
    // rebuilt from the disabled argument alone.
    stored.agentId = 0;
    stored.flags = disabled ? CHAR_HERO_FLAG_DISABLED : 0;
    // The name is kept only together with a copied look. CopyName also zeroes what follows the
    // terminator.
    if (stored.lookFlags)
        CharHeroesDetail::CopyName(stored.name, data.name);
    else
        std::fill(std::begin(stored.name), std::end(stored.name), u'\0');
    TArray<CharHeroData>& pool = CharCliGetContext()->heroPool;
    pool.Insert(at, stored);
    Notice(UI_MSG_HERO_ADDED, &pool[at]);
    return true;
}

bool CharCliHeroDeactivate(AgentId agent) {
    // A missing hero is an error here, while CharCliHeroAgentRemove makes the same call and
    // ignores the result.
    if (!CharHeroesDetail::Deactivate(agent)) {
        LogMsg(LOG_ERROR, "HeroDeactivate (agent %d): Hero not activated", int(agent));
        return false;
    }
    return true;
}

bool CharCliHeroDisable(uint32_t hero) {
    CharHeroData* data = FindHero(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroDisable (hero %d): Hero not in hero pool", int(hero));
        return false;
    }
    // Changes only the flag in the pool. An active hero stays active, and a repeated call sends
    // the notice again.
    data->flags |= CHAR_HERO_FLAG_DISABLED;
    Notice(UI_MSG_HERO_DISABLED, data);
    return true;
}

bool CharCliHeroEnable(uint32_t hero) {
    CharHeroData* data = FindHero(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroEnable (hero %d): Hero not in hero pool", int(hero));
        return false;
    }
    // Clears just this bit and leaves any other flags alone.
    data->flags &= ~CHAR_HERO_FLAG_DISABLED;
    Notice(UI_MSG_HERO_ENABLED, data);
    return true;
}

bool CharCliHeroSetValue(uint32_t hero, uint32_t value) {
    CharHeroData* data = FindHero(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroSetValue (hero %d): Hero not in hero pool", int(hero));
        return false;
    }
    // Replaces the third of the hero's values; the others keep what the pool record came with.
    data->values[2] = value;
    Notice(UI_MSG_HERO_VALUE, data);
    return true;
}

bool CharCliHeroSetAiMode(AgentId agent, uint32_t mode) {
    if (mode >= CHAR_AI_MODES)
        return CharCliFail(98, "AI mode past the modes");
    uint32_t at;
    // The agent may be a hero or a pet, and heroes are tried first. Hero handlers receive the
    // whole record, pet handlers just the agent and mode. An agent that is neither is ignored and
    // still counts as success.
    if (CharActiveHero* active = FindActive(agent, &at)) {
        active->aiMode = mode;
        Notice(UI_MSG_HERO_AI_MODE, active);
    } else if (CharPet* pet = FindPet(agent, &at)) {
        pet->aiMode = mode;
        CharCliBroadcast(UI_MSG_PET_AI_MODE, {agent, mode});
    }
    return true;
}

bool CharCliHeroSetCommand(AgentId agent, uint32_t value) {
    uint32_t at;
    // Same hero-then-pet path as CharCliHeroSetAiMode, with the value stored as received.
    if (CharActiveHero* active = FindActive(agent, &at)) {
        active->commandValue = value;
        Notice(UI_MSG_HERO_COMMAND, active);
    } else if (CharPet* pet = FindPet(agent, &at)) {
        pet->commandValue = value;
        CharCliBroadcast(UI_MSG_PET_COMMAND, {agent, value});
    }
    return true;
}

bool CharCliHeroCommandMoveToPoint(AgentId agent, const AgentPosition& point) {
    uint32_t at;
    CharActiveHero* active = FindActive(agent, &at);
    if (!active) {
        LogMsg(LOG_ERROR, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", int(agent),
               double(point.x), double(point.y));
        return false;
    }
    // The fourth field is set to 0 instead of being taken from the caller, matching the last word
    // of the broadcast.
    active->point = AgentPosition{point.x, point.y, point.plane, 0};
    // The broadcast carries 32-bit words, so the coordinates travel as their raw float bits: 1.0
    // is sent as 0x3F800000. Receivers must cast them back, not convert them.
    CharCliBroadcast(UI_MSG_HERO_MOVE_TO_POINT, {agent, std::bit_cast<uint32_t>(point.x),
                                                 std::bit_cast<uint32_t>(point.y), point.plane, 0});
    return true;
}

void CharCliHeroSetLevel(AgentId agent, uint32_t level) {
    uint32_t at;
    const CharActiveHero* active = FindActive(agent, &at);
    if (!active)
        return;
    // The level belongs to the pool record, so the agent is first resolved to its hero id. An
    // agent without an active hero is ignored, and no notice is sent.
    if (CharHeroData* data = FindHero(active->hero))
        data->level = level;
}

bool CharCliPetAdd(AgentId agent, AgentId owner, const char16_t* name, uint32_t value1, uint32_t value2,
                   uint32_t aiMode) {
    if (aiMode >= CHAR_AI_MODES)
        return CharCliFail(178, "AI mode past the modes");
    uint32_t at;
    // As with heroes, a miss gives the position that keeps the pets sorted by agent id.
    if (FindPet(agent, &at)) {
        LogMsg(LOG_ERROR, "PetAdd (agent %d, aiMode %d): Pet already added", int(agent), int(aiMode));
        return false;
    }
    CharPet pet;
    pet.agent = agent;
    pet.owner = owner;
    // A null name is stored as an empty string.
    pet.name.Set(name ? name : u"");
    pet.value1 = value1;
    pet.value2 = value2;
    pet.aiMode = aiMode;
    CharCliGetContext()->pets.Insert(at, pet);
    CharCliBroadcast(UI_MSG_PET_ADDED, {agent, aiMode});
    return true;
}

bool CharCliPetRemove(AgentId agent) {
    uint32_t at;
    if (!FindPet(agent, &at)) {
        LogMsg(LOG_ERROR, "PetRemove (agent %d): Pet not added", int(agent));
        return false;
    }
    CharCliGetContext()->pets.DeleteOrdered(at);
    // The agent id itself is carried in the pointer argument; handlers must read it as a number
    // and not follow it.
    FrameBroadcastMsg(UI_MSG_PET_REMOVED, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    return true;
}

bool CharCliPetRename(AgentId agent, const char16_t* name) {
    uint32_t at;
    CharPet* pet = FindPet(agent, &at);
    if (!pet) {
        LogMsg(LOG_ERROR, "PetRename (agent %d): Pet data not reported", int(agent));
        return false;
    }
    // Changed in place: the array is sorted by agent, so a new name does not affect the order.
    pet->name.Set(name ? name : u"");
    FrameBroadcastMsg(UI_MSG_PET_RENAMED, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    return true;
}

// Handles an agent that may be a hero, a pet or neither. Unlike the separate remove calls, it logs
// nothing when there is no record.
void CharCliHeroAgentRemove(AgentId agent) {
    CharHeroesDetail::Deactivate(agent);
    uint32_t at;
    if (FindPet(agent, &at)) {
        CharCliGetContext()->pets.DeleteOrdered(at);
        FrameBroadcastMsg(UI_MSG_PET_REMOVED, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    }
}
