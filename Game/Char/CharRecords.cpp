/*
 * Keeps what the client knows of each agent beyond its character object: a record indexed by agent
 * id, and two sorted arrays for minions and henchmen. The receivers check a message's ids before
 * they touch this state, then update it and notify the parties or the UI. CharCliAgentRemove
 * undoes all three for one agent. The queries combine the records with the character and its team
 * token to judge relations and whether a skill may target an agent.
 */
#include "Game/Char/CharCliInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

namespace CharRecordsDetail {

bool Fail(uint32_t msgId, const char* reason) {
    return CharCliFail(msgId, reason);
}

// The lower bound of agent in the sorted display array.
uint32_t FindDisplay(const CharCliContext* context, AgentId agent) {
    uint32_t lo = 0;
    uint32_t hi = context->displayArray.Count();
    // Plain lower bound: for agents 3, 7 and 9 a search for 8 gives 2, the place where 8 would be
    // inserted.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (context->displayArray[mid].agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Fills index in both cases: with the entry's place when found, otherwise with the place where it
// must be inserted. CharCliRecvMinion relies on the second.
bool HasDisplay(const CharCliContext* context, AgentId agent, uint32_t* index) {
    *index = FindDisplay(context, agent);
    return *index < context->displayArray.Count() && context->displayArray[*index].agent == agent;
}

// The same lower bound over the henchmen, whose array holds bare agent ids. The result may equal
// the count, so callers check it before reading.
uint32_t FindHenchman(const CharCliContext* context, AgentId agent) {
    uint32_t lo = 0;
    uint32_t hi = context->henchmanArray.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (context->henchmanArray[mid] < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Runs proc for every party of the current explorable map that the owner key names.
template <class Proc>
void ForEachOwnerParty(uint32_t ownerKey, Proc proc) {
    const CharCliLookupHooks& lookup = CharCliLookup();
    // Outside this map type, or without the lookup hook, proc is not run at all.
    if (MissionCliGetMap() != MISSION_MAP_GAME || !lookup.findPartyByKey)
        return;
    // A party list is bounded by the map; the bound stops a lookup that never ends.
    for (uint32_t i = 0; i < 0x10000; ++i) {
        const uint32_t party = lookup.findPartyByKey(ownerKey, i);
        if (!party)
            break;
        proc(party);
    }
}

CharAgentRecord* GrowRecord(CharCliContext* context, AgentId agent) {
    return CharCliAgentGrowRecord(context, agent);
}

}  // namespace CharRecordsDetail

// Agent ids index the array directly, so growing for agent 9 makes the count 10 and gives the
// lower ids records too. Receivers check the id against AGENT_MAX_ID first, which bounds the
// growth.
CharAgentRecord* CharCliAgentGrowRecord(CharCliContext* context, AgentId agent) {
    if (agent >= context->charAgentArray.Count())
        context->charAgentArray.SetCount(agent + 1);
    return &context->charAgentArray[agent];
}

// ---- Queries ----

uint32_t CharCliAgentGetRelation(AgentId agent) {
    CharCliContext* context = CharCliGetContext();
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    // An agent without a character counts as hostile, so CharCliRelationIsFriendly answers no for
    // it.
    if (!object)
        return CHAR_RELATION_HOSTILE;
    // Asking for a relation also makes sure that the agent has a record, so this query can grow
    // the array.
    CharRecordsDetail::GrowRecord(context, agent);
    const uint32_t token = AgentGetTeamToken(agent);
    const uint32_t flags = CharCliAgentGetBaseCharInfo(agent)->flags;
    // The team comparison comes first, so the wildlife and none keys are tried only for other
    // teams.
    if (token == context->playerTeamToken) {
        // The first match wins in this chain: an agent with both 0x200 and 0x100 is reported as a
        // noncombatant, not as the 0x100 kind.
        if (object->IsPlayer() || (flags & 0x30))
            return CHAR_RELATION_ALLY;
        if (flags & 0x200)
            return CHAR_RELATION_NONCOMBATANT;
        if (flags & 0x100)
            return CHAR_RELATION_ALLIED_NPC_100;
        return CHAR_RELATION_ALLIED_NPC;
    }
    if (token == CHAR_TEAM_TOKEN_WILDLIFE)
        return CHAR_RELATION_WILDLIFE;
    if (ConstCharIsNoneKey(token))
        return CHAR_RELATION_NONCOMBATANT;
    return CHAR_RELATION_HOSTILE;
}

// Only the hostile code is unfriendly; wildlife and noncombatants therefore pass the friendly
// target types of CharCliSkillTargetTest.
uint32_t CharCliRelationIsFriendly(uint32_t code) {
    return code != CHAR_RELATION_HOSTILE;
}

// Answers whether the target suits the type, seen from the controlled character. Target 0 and the
// types 17 and above 19 are caller errors and assert; a missing character is an ordinary no.
uint32_t CharCliSkillTargetTest(uint32_t targetType, AgentId targetAgent) {
    if (!targetAgent)
        AssertFailed("targetAgent", __FILE__, __LINE__);
    if (targetType == 17 || targetType > 19)
        ASSERT_NO_CASE(targetType);
    const char* reason;
    const CharCliChar* target = CharCliAgentGetChar(targetAgent, &reason);
    if (!target)
        return 0;
    // The controlled character comes from the server: without one no target suits.
    const CharCliChar* controlled = CharCliAgentGetChar(CharCliAgentGetControlled(), &reason);
    if (!controlled)
        return 0;
    const bool dead = target->IsDead();
    // Characters are compared by object, so self is true exactly when the target is the controlled
    // character.
    const bool self = target == controlled;
    const bool friendly = CharCliRelationIsFriendly(CharCliAgentGetRelation(targetAgent)) != 0;
    const uint32_t flags = CharCliAgentGetBaseCharInfo(targetAgent)->flags;
    const CharCliLookupHooks& lookup = CharCliLookup();
    switch (targetType) {
        case 0:
            return !dead && self;
        case 1:
            return !dead;
        case 2:
            return !dead && !self;
        case 3:
            return friendly && !dead;
        case 4:
            return friendly && !dead && !self;
        case 5:
        case 16:
            return !friendly && !dead;
        // Another character's corpse that belongs to the own party. Players are looked up by their
        // class value without its base bits, all others by agent id; a hook that is not set means
        // no.
        case 6: {
            if (!dead || self)
                return 0;
            if (target->IsPlayer())
                return lookup.ownPartyHasPlayer &&
                       lookup.ownPartyHasPlayer(target->m_class & ~CHAR_CLASS_BASE_MASK);
            return lookup.ownPartyHasAgent && lookup.ownPartyHasAgent(targetAgent);
        }
        case 7: {
            CharPetInfo pet;
            // pet is read only after CharCliCommanderGet has succeeded, so the order of these
            // tests matters.
            return !dead && CharCliCommanderGet(targetAgent, &pet) && pet.owner == controlled->m_agent;
        }
        case 8:
        // These two types suit no target, dead or alive.
        case 10:
            return 0;
        case 9:
            return !dead && (flags & 0x200);
        case 11:
            // Meant for dead targets only; a living one simply does not suit.
            return dead && !(target->m_status & 0x04) && (flags & 0x08);
        case 12:
            return !dead && target->IsPlayer();
        case 13:
            return !dead && target->IsPlayer() && !self;
        case 14:
            return friendly && !dead && (flags & 0x100);
        case 15:
            return friendly && dead && !self;
        case 18:
            return friendly && !dead && (flags & 0x4000);
        case 19:
            return !dead && (flags & 0x4000);
    }
    return 0;
}

// Tells only that the index lies inside the array. An agent that never had a message of its own
// also answers true once a higher id has grown the array. The look getters assert on an agent for
// which this is false.
bool CharCliAgentHasRecord(AgentId agent) {
    return agent < CharCliGetContext()->charAgentArray.Count();
}

uint32_t CharCliAgentGetLook(AgentId agent) {
    const CharCliContext* context = CharCliGetContext();
    if (agent >= context->charAgentArray.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    return context->charAgentArray[agent].look;
}

// There are five look items per record, so id runs from 0 to 4; the same holds for the look
// values.
uint32_t CharCliAgentGetLookItem(AgentId agent, uint32_t id) {
    const CharCliContext* context = CharCliGetContext();
    if (id >= 5)
        AssertFailed("id < 5", __FILE__, __LINE__);
    if (agent >= context->charAgentArray.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    return context->charAgentArray[agent].lookItems[id];
}

uint32_t CharCliAgentGetLookValue(AgentId agent, uint32_t id) {
    const CharCliContext* context = CharCliGetContext();
    if (id >= 5)
        AssertFailed("id < 5", __FILE__, __LINE__);
    if (agent >= context->charAgentArray.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    return context->charAgentArray[agent].lookValues[id];
}

// An agent is a minion here as long as it has a display entry.
uint32_t CharCliAgentIsMinion(AgentId agent) {
    uint32_t index;
    return CharRecordsDetail::HasDisplay(CharCliGetContext(), agent, &index);
}

// The agent must be a minion, otherwise this asserts; ask CharCliAgentIsMinion first.
const CharInfo* CharCliMinionGetClass(AgentId agent) {
    const CharCliContext* context = CharCliGetContext();
    uint32_t index;
    if (!CharRecordsDetail::HasDisplay(context, agent, &index))
        AssertFailed("display", __FILE__, __LINE__);
    const CharDisplayRecord& display = context->displayArray[index];
    // Message 170 stores monster classes only.
    if ((display.classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        AssertFailed("baseClass == CHAR_CLASS_MONSTER_BASE", __FILE__, __LINE__);
    // A class that the monster table does not hold gets the base info of agent 0 instead of an
    // entry outside the table.
    if (!CharCliMonsterExists(context, display.classId))
        return CharCliAgentGetBaseCharInfo(0);
    return &context->monsterArray[display.classId & ~CHAR_CLASS_BASE_MASK].info;
}

// Start with index 0 and call until it returns 0; agents come in ascending order. Removing the
// henchman just returned moves the later ones down, so the walk would then skip one.
AgentId CharCliHenchmanEnum(uint32_t* index) {
    ASSERT(index);
    const CharCliContext* context = CharCliGetContext();
    if (*index >= context->henchmanArray.Count())
        return 0;
    return context->henchmanArray[(*index)++];
}

// Forgets everything kept for the agent. The parties are told while the display entry still
// exists, since the owner key comes from it.
void CharCliAgentRemove(AgentId agent) {
    CharCliContext* context = CharCliGetContext();
    uint32_t index;
    if (CharRecordsDetail::HasDisplay(context, agent, &index)) {
        // Copied out before the party calls, because the entry may have moved by the time they
        // return.
        const uint32_t ownerKey = context->displayArray[index].ownerKey;
        CharRecordsDetail::ForEachOwnerParty(ownerKey, [agent](uint32_t party) {
            if (CharCliLookup().removeMinion)
                CharCliLookup().removeMinion(party, agent);
        });
        // The party calls may have changed the array.
        if (CharRecordsDetail::HasDisplay(context, agent, &index))
            context->displayArray.DeleteOrdered(index);
    }
    // Told before the record is emptied, so the view can still read it.
    if (CharCliView().charDataGone)
        CharCliView().charDataGone(agent);
    // The record is reset in place; deleting it would shift the records of the higher agent ids.
    if (agent < context->charAgentArray.Count())
        context->charAgentArray[agent] = CharAgentRecord{};
    const uint32_t at = CharRecordsDetail::FindHenchman(context, agent);
    if (at < context->henchmanArray.Count() && context->henchmanArray[at] == agent) {
        // Removed before the notice, so a listener that enumerates the henchmen no longer finds
        // this one.
        context->henchmanArray.DeleteOrdered(at);
        const uint32_t notice[1] = {agent};
        FrameBroadcastMsg(UI_MSG_HENCHMAN_REMOVED, notice, nullptr);
    }
}

// ---- Receivers ----

bool CharCliRecvAgentColourScale(AgentId agent, uint32_t word) {
    if (agent >= AGENT_MAX_ID)
        return CharRecordsDetail::Fail(154, "agent id past the limit");
    CharRecordsDetail::GrowRecord(CharCliGetContext(), agent)->colourScale = word;
    return true;
}

// Stores the name and broadcasts it only when the text changed and the agent is a minion. Invalid
// names are refused before any state changes.
bool CharCliRecvAgentName(AgentId agent, CodedString name) {
    if (agent >= AGENT_MAX_ID)
        return CharRecordsDetail::Fail(155, "agent id past the limit");
    if (!name || !TextValidateCoded(name))
        return CharRecordsDetail::Fail(155, "bad coded name");
    CharCliContext* context = CharCliGetContext();
    const char16_t* old =
        agent < context->charAgentArray.Count() ? context->charAgentArray[agent].name.Get() : nullptr;
    // Compared before the record's text is replaced, since old points at the stored name. An agent
    // without a stored name counts as changed.
    const bool changed = !old || StrCmp(old, name, 0xFFFFFFFF) != 0;
    CharAgentRecord* record = CharRecordsDetail::GrowRecord(context, agent);
    record->name.Set(name);
    uint32_t index;
    if (changed && CharRecordsDetail::HasDisplay(context, agent, &index)) {
        const CharAgentNameNotice notice{agent, record->name.Get()};
        FrameBroadcastMsg(UI_MSG_AGENT_NAME_CHANGED, &notice, nullptr);
    }
    return true;
}

// Records a minion under its owner key and adds it to the owner's parties.
bool CharCliRecvMinion(AgentId agent, uint32_t ownerKey, uint32_t classId) {
    if (agent >= AGENT_MAX_ID)
        return CharRecordsDetail::Fail(170, "agent id past the limit");
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return CharRecordsDetail::Fail(170, "class is not a monster class");
    CharCliContext* context = CharCliGetContext();
    uint32_t index;
    // A repeated message is accepted without effect: the first owner and class stay, and the
    // parties are not told again.
    if (CharRecordsDetail::HasDisplay(context, agent, &index))
        return true;
    // Inserted before the party calls, so a hook that asks CharCliAgentIsMinion already gets true.
    context->displayArray.Insert(index, CharDisplayRecord{agent, ownerKey, classId});
    CharRecordsDetail::ForEachOwnerParty(ownerKey, [agent](uint32_t party) {
        if (CharCliLookup().addMinion)
            CharCliLookup().addMinion(party, agent);
    });
    return true;
}

// Keeps the array sorted and free of duplicates; a henchman already listed causes no second
// notice.
bool CharCliRecvHenchman(AgentId agent) {
    if (agent >= AGENT_MAX_ID)
        return CharRecordsDetail::Fail(113, "agent id past the limit");
    CharCliContext* context = CharCliGetContext();
    const uint32_t at = CharRecordsDetail::FindHenchman(context, agent);
    if (at < context->henchmanArray.Count() && context->henchmanArray[at] == agent)
        return true;
    context->henchmanArray.Insert(at, agent);
    const uint32_t notice[1] = {agent};
    FrameBroadcastMsg(UI_MSG_HENCHMAN_ADDED, notice, nullptr);
    return true;
}

// This token decides who counts as an ally in CharCliAgentGetRelation. The relation is worked out
// on each query, so nothing else needs refreshing.
bool CharCliRecvTeamToken(uint32_t token) {
    CharCliGetContext()->playerTeamToken = token;
    return true;
}

bool CharCliRecvAgentRemoved(AgentId agent) {
    if (agent >= AGENT_MAX_ID)
        return CharRecordsDetail::Fail(62, "agent id past the limit");
    CharCliAgentRemove(agent);
    return true;
}
