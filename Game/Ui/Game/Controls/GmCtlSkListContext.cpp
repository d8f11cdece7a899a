/*
 * Remembers which skill list groups stand open in a table of user slots: slot 0 for the controlled
 * character, slot hero index + 1 for a hero. A slot holds a hash table of group states and a bit
 * array of the attributes last seen with a rank. GetState reads without adding anything and falls
 * back to DefaultState, while Toggle and AttributeChanged make an entry when one is needed and
 * change it through SetState, which broadcasts the change. RefreshAgent and RefreshAll feed
 * current ranks through AttributeChanged, and Clear frees the entries.
 */
#include "Game/Ui/Game/Controls/GmCtlSkListContext.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/UiMsg.h"

#include <new>

namespace SkillListContext {
namespace {

constexpr uint32_t SORT_METHODS = 8;
constexpr uint32_t ATTRIBUTES = 51;
constexpr uint32_t NO_USER = SKILL_LIST_USERS;

struct Key {
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupKey;
    uint32_t GetHash() const {
        const uint32_t words[3] = {prefType, sortMethod, groupKey};
        return HashBytes(words, sizeof(words));
    }
    bool operator==(const Key& other) const {
        return prefType == other.prefType && sortMethod == other.sortMethod && groupKey == other.groupKey;
    }
};

struct Entry : Key {
    uint32_t open = 0;
    THashLink<Entry> m_hashLink;
};

struct User {
    THashTable<Entry, Key> entries{&Entry::m_hashLink};
    // One bit per attribute, so AttributeChanged acts only when a rank appears or vanishes: going
    // from rank 3 to 4 leaves a group the player closed by hand as it is.
    TBitArray ranked;
};

User s_users[SKILL_LIST_USERS];

Key MakeKey(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    if (prefType >= GM_CTL_SKILL_LIST_PREF_TYPES)
        AssertFailed("prefType < GM_CTL_SKILL_LIST_PREF_TYPES", __FILE__, __LINE__);
    if (sortMethod >= SORT_METHODS)
        AssertFailed("sortMethod < SKILL_LIST_SORT_METHODS", __FILE__, __LINE__);
    return {prefType, sortMethod, groupKey};
}

// The user record of an agent; NO_USER for one that is neither the controlled character nor one
// of its heroes. The hero table allows an index one past the users: that hero keeps no states.
uint32_t UserOf(AgentId agent) {
    if (agent && agent == CharCliAgentGetControlled())
        return 0;
    const CharActiveHero* hero = CharCliHeroGet(agent);
    if (!hero)
        return NO_USER;
    // Slot 0 is taken, so hero index 37 uses slot 38, the last, and index 38 would need slot 39
    // and is turned away.
    if (hero->hero + 1 >= SKILL_LIST_USERS) {
        LogMsg(LOG_ERROR, "Skill lists: hero index %u of agent %u has no group states; defaults kept",
               hero->hero, agent);
        return NO_USER;
    }
    return hero->hero + 1;
}

Entry* Find(User& user, const Key& key) {
    return user.entries.Find(key);
}

Entry* FindOrAdd(User& user, const Key& key) {
    if (Entry* found = Find(user, key))
        return found;
    Entry* entry = new (MemAlloc(sizeof(Entry), 0, __FILE__, __LINE__)) Entry;
    static_cast<Key&>(*entry) = key;
    // A new entry starts in the state GetState was already reporting, so Toggle's first flip is a
    // visible change.
    entry->open = DefaultState(key.prefType, key.sortMethod, key.groupKey);
    user.entries.Add(entry, key.GetHash());
    return entry;
}

void SetState(Entry* entry, bool open, AgentId agent) {
    // Setting the state it already has sends no broadcast, so listeners hear of real changes only.
    if (entry->open == uint32_t(open))
        return;
    entry->open = open;
    const GroupState record = {agent, entry->prefType, entry->sortMethod, entry->groupKey, entry->open};
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED, &record, nullptr);
}

}  // namespace

bool DefaultState(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    return !(prefType == 1 && sortMethod == 0 && groupKey < ATTRIBUTES);
}

bool GetState(AgentId agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    // This must come before MakeKey, which asserts on the all-open kind 5.
    if (!agent || prefType == GM_CTL_SKILL_LIST_PREF_TYPES)
        return true;
    const Key key = MakeKey(prefType, sortMethod, groupKey);
    const uint32_t user = UserOf(agent);
    if (user == NO_USER)
        return DefaultState(prefType, sortMethod, groupKey);
    const Entry* entry = Find(s_users[user], key);
    return entry ? entry->open != 0 : DefaultState(prefType, sortMethod, groupKey);
}

void Toggle(AgentId agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    const Key key = MakeKey(prefType, sortMethod, groupKey);
    const uint32_t user = UserOf(agent);
    if (user == NO_USER)
        return;
    Entry* entry = FindOrAdd(s_users[user], key);
    SetState(entry, !entry->open, agent);
}

void AttributeChanged(AgentId agent, uint32_t attribute) {
    const uint32_t user = UserOf(agent);
    if (user == NO_USER || attribute >= ATTRIBUTES)
        return;
    if (!agent)
        AssertFailed("currentAgentId", __FILE__, __LINE__);
    if (!CharCliAttribHasState(agent))
        return;
    const bool ranked = CharCliAttribGet(agent, attribute)->value != 0;
    User& u = s_users[user];
    if (u.ranked.Test(attribute) == ranked)
        return;
    if (ranked) {
        u.ranked.SetBit(attribute);
    } else {
        u.ranked.ClearBit(attribute);
        u.ranked.Trim(u.ranked.Count());
    }
    const Key key = MakeKey(1, 0, attribute);
    Entry* entry = Find(u, key);
    // The default here is closed, so a lost rank without an entry has nothing to record; a first
    // rank differs from it and creates one.
    if (!entry && ranked == DefaultState(1, 0, attribute))
        return;
    SetState(entry ? entry : FindOrAdd(u, key), ranked, agent);
}

void RefreshAgent(AgentId agent) {
    // Counts down from 50 to 0; the test comes before the decrement, so the unsigned index ends
    // the loop without being used at its wrapped value.
    for (uint32_t attribute = ATTRIBUTES; attribute-- > 0;)
        AttributeChanged(agent, attribute);
}

void RefreshAll() {
    if (const AgentId controlled = CharCliAgentGetControlled())
        RefreshAgent(controlled);
    uint32_t index = 0;
    while (const CharActiveHero* hero = CharCliHeroEnum(&index))
        RefreshAgent(hero->agent);
}

void Clear() {
    for (User& user : s_users) {
        while (Entry* entry = user.entries.Head()) {
            // The entry leaves the table before its memory goes, and its destructor is called by
            // hand because FindOrAdd built it with placement new in MemAlloc memory.
            user.entries.Unlink(entry);
            entry->~Entry();
            MemFree(entry);
        }
        user.ranked.Destroy();
    }
}

}  // namespace SkillListContext
