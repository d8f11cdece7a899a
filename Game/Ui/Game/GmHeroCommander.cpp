// The hero commander list, sorted by hero id.
#include "Game/Ui/Game/GmHeroCommander.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/UiMsg.h"

namespace {

// The window preference of each commander slot. The numbers jump from 57 to 98, so they must be
// looked up here and not computed from the first.
constexpr uint32_t HERO_SLOT_PREFS[GM_HERO_COMMANDER_SLOTS] = {55, 56, 57, 98, 99, 100, 101};

struct HeroCommanderOwn {
    uint32_t rosterIndex;
    uint32_t heroId;
};

// Lower bound by hero id.
uint32_t HeroCommanderLowerBound(const TArray<GmHeroCommander>& list, uint32_t heroId) {
    // Records before lo have smaller ids, those from hi on do not. With ids 3, 7 and 9, searching
    // 7 gives 1 and searching 8 gives 2, the place to insert it. The result can equal Count(), so
    // callers check it before reading.
    uint32_t lo = 0, hi = list.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (list[mid].heroId < heroId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The player's own heroes in the party, in party order. The server decides how many there are:
// beyond the seven slots they are logged and left without a commander.
uint32_t HeroCommanderCollect(HeroCommanderOwn (&own)[GM_HERO_COMMANDER_SLOTS]) {
    const uint32_t player = MissionCliGetPlayerId();
    uint32_t count = 0;
    // i runs over the heroes of the whole party, count over the player's own. If the first and
    // third heroes are the player's, they get roster indexes 0 and 1.
    for (uint32_t i = 0;; ++i) {
        const PartyClient::Hero* hero = PartyCliGetHero(0, i);
        if (!hero)
            break;
        if (hero->ownerPlayerId != player)
            continue;
        if (count == GM_HERO_COMMANDER_SLOTS) {
            LogMsg(LOG_ERROR, "Hero commanders: more than %u own heroes; hero %u has no commander",
                   GM_HERO_COMMANDER_SLOTS, hero->heroId);
            continue;
        }
        own[count] = {count, hero->heroId};
        ++count;
    }
    return count;
}

void HeroCommanderFreeSlot(GmContext* context, uint32_t index) {
    const GmHeroCommander& record = context->heroCommanders[index];
    // The slot is cleared first, because the record is a reference into the array and the delete
    // moves its contents. The ordered delete keeps the list sorted for the binary search.
    if (record.slotIndex < GM_HERO_COMMANDER_SLOTS)
        context->heroCommanderSlot[record.slotIndex] = 0;
    context->heroCommanders.DeleteOrdered(index);
}

}  // namespace

uint32_t GmHeroCommanderSlotPref(uint32_t slotIndex) {
    ASSERT(slotIndex < GM_HERO_COMMANDER_SLOTS);
    return HERO_SLOT_PREFS[slotIndex];
}

// The pointer leads into the array itself, so it should not be kept across an insert or a removal.
GmHeroCommander* GmHeroCommanderFind(uint32_t heroId) {
    TArray<GmHeroCommander>& list = GmContextGet()->heroCommanders;
    const uint32_t i = HeroCommanderLowerBound(list, heroId);
    return i < list.Count() && list[i].heroId == heroId ? &list[i] : nullptr;
}

// A new hero takes the lowest free slot, where 0 in the slot table means free. Its roster index
// stays unknown until the caller sets it. The list and the slot table must change together, since
// GmHeroCommanderEnum asserts that a taken slot has a record.
GmHeroCommander* GmHeroCommanderFindOrAdd(uint32_t heroId) {
    if (GmHeroCommander* found = GmHeroCommanderFind(heroId))
        return found;
    GmContext* context = GmContextGet();
    uint32_t slot = 0;
    while (slot < GM_HERO_COMMANDER_SLOTS && context->heroCommanderSlot[slot])
        ++slot;
    if (slot == GM_HERO_COMMANDER_SLOTS) {
        LogMsg(LOG_ERROR, "Hero commanders: no free slot for hero %u", heroId);
        return nullptr;
    }
    const uint32_t at = HeroCommanderLowerBound(context->heroCommanders, heroId);
    context->heroCommanders.Insert(at, GmHeroCommander{GM_HERO_ROSTER_UNKNOWN, slot, heroId});
    context->heroCommanderSlot[slot] = heroId;
    return &context->heroCommanders[at];
}

// Works just for heroes found among the player's own in the party. A commander that already exists
// keeps its slot and gets its roster index brought up to date.
GmHeroCommander* GmHeroCommanderAdd(uint32_t heroId) {
    HeroCommanderOwn own[GM_HERO_COMMANDER_SLOTS];
    const uint32_t count = HeroCommanderCollect(own);
    uint32_t rosterIndex = GM_HERO_ROSTER_UNKNOWN;
    for (uint32_t i = 0; i < count; ++i)
        if (own[i].heroId == heroId)
            rosterIndex = own[i].rosterIndex;
    if (rosterIndex == GM_HERO_ROSTER_UNKNOWN) {
        LogMsg(LOG_ERROR, "Hero commanders: hero %u is not among the player's heroes", heroId);
        return nullptr;
    }
    GmHeroCommander* record = GmHeroCommanderFindOrAdd(heroId);
    if (record)
        record->rosterIndex = rosterIndex;
    return record;
}

GmHeroCommander* GmHeroCommanderGet(uint32_t heroId) {
    return GmHeroCommanderFind(heroId);
}

GmHeroCommander* GmHeroCommanderGetBySlot(uint32_t slotIndex) {
    if (slotIndex >= GM_HERO_COMMANDER_SLOTS)
        return nullptr;
    const uint32_t hero = GmContextGet()->heroCommanderSlot[slotIndex];
    return hero ? GmHeroCommanderFind(hero) : nullptr;
}

// Goes through the commanders in slot order, not by hero id. The caller starts the index at 0; it
// is left just past the slot returned, and null marks the end.
GmHeroCommander* GmHeroCommanderEnum(uint32_t* enumIndex) {
    ASSERT(enumIndex);
    const GmContext* context = GmContextGet();
    while (*enumIndex < GM_HERO_COMMANDER_SLOTS) {
        const uint32_t hero = context->heroCommanderSlot[(*enumIndex)++];
        if (!hero)
            continue;
        GmHeroCommander* commander = GmHeroCommanderFind(hero);
        ASSERT(commander);
        return commander;
    }
    return nullptr;
}

void GmHeroCommanderRemove(uint32_t heroId) {
    GmContext* context = GmContextGet();
    GmHeroCommander* record = GmHeroCommanderFind(heroId);
    if (!record)
        return;
    // Copied now, since freeing the slot removes the record from the array.
    const uint32_t removedRoster = record->rosterIndex;
    HeroCommanderFreeSlot(context, uint32_t(record - context->heroCommanders.Ptr()));
    for (uint32_t i = 0; i < context->heroCommanders.Count(); ++i) {
        GmHeroCommander& other = context->heroCommanders[i];
        if (other.rosterIndex == GM_HERO_ROSTER_UNKNOWN || removedRoster == GM_HERO_ROSTER_UNKNOWN ||
            other.rosterIndex <= removedRoster)
            continue;
        // Closes the gap in the numbering: when roster index 1 goes, 2 becomes 1 and 0 stays. The
        // number changes even if no agent can be told about it.
        --other.rosterIndex;
        // The number comes back with the party; a hero the character client has no agent for yet
        // has no bar to tell.
        const CharHeroData* data = CharCliHeroFind(other.heroId);
        if (!data || !data->agentId) {
            LogMsg(LOG_ERROR, "Hero commanders: hero %u has no agent to renumber", other.heroId);
            continue;
        }
        FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_NUMBER_CHANGED,
                          reinterpret_cast<void*>(uintptr_t(data->agentId)), nullptr);
    }
}

// Brings the commanders in line with the party. Departed heroes are freed first, so that their
// slots are open to the new ones added afterwards.
void GmHeroCommanderRefresh() {
    GmContext* context = GmContextGet();
    HeroCommanderOwn own[GM_HERO_COMMANDER_SLOTS];
    const uint32_t count = HeroCommanderCollect(own);
    // Runs backwards, because deleting a record shifts the ones after it, which have been checked
    // by then.
    for (uint32_t i = context->heroCommanders.Count(); i-- > 0;) {
        bool kept = false;
        for (uint32_t k = 0; k < count; ++k)
            kept = kept || own[k].heroId == context->heroCommanders[i].heroId;
        if (!kept)
            HeroCommanderFreeSlot(context, i);
    }
    for (uint32_t k = 0; k < count; ++k) {
        GmHeroCommander* record = GmHeroCommanderFindOrAdd(own[k].heroId);
        if (!record)
            continue;
        record->rosterIndex = own[k].rosterIndex;
        // A window left visible in this slot's preference is opened for the hero now in it. This
        // message carries the hero id, while the one about a changed number carries the agent id.
        if (PrefIsWindowVisible(HERO_SLOT_PREFS[record->slotIndex]))
            FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_OPEN, reinterpret_cast<void*>(uintptr_t(own[k].heroId)),
                              nullptr);
    }
}
