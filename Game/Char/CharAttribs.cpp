// Attributes and professions of the agents the server reports. The player's raises and lowers
// apply at once as pending modifiers; the server's figures, whenever they come, are the base under
// the modifiers still pending, and each confirmation drops the oldest one.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Char/CharData.h"
#include "Game/Const/Const.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

// Attribute ids from the constant tables index the state's own array, so both counts must agree.
// NONE equals the number of professions, hence no id that CharCliProfessionSet accepts can be
// mistaken for it.
static_assert(CHAR_ATTRIBS == ATTRIB_COUNT && CHAR_PROFESSION_NONE == CHAR_PROFESSIONS);

namespace CharAttribsDetail {

constexpr uint32_t MAX_SET_ALL = 16;
// Keeps a value far below the int32_t limit, so the casts stay positive and pending levels can be
// added on top without overflow.
constexpr uint32_t CHAR_MAX_ATTRIB_VALUE = 0xFFFF;

// The arrays must be sorted by agent, ascending. The result is the agent's place or the place to
// insert it: with agents 3, 7, 9 it gives 1 for 7, 2 for 8 and 3, the count, for 10.
template <typename T>
uint32_t AgentLowerBound(const TArray<T>& array, AgentId agent) {
    return uint32_t(std::lower_bound(array.begin(), array.end(), agent,
                                     [](const T& entry, AgentId id) { return entry.agent < id; }) -
                    array.begin());
}

// The pointer leads into the array itself, so it must not be kept across an insertion or removal
// there, which can move the entries.
template <typename T>
T* FindByAgent(TArray<T>& array, AgentId agent) {
    const uint32_t at = AgentLowerBound(array, agent);
    return at < array.Count() && array[at].agent == agent ? &array[at] : nullptr;
}

CharAttribState* FindState(AgentId agent) {
    return FindByAgent(CharCliGetContext()->attribStates, agent);
}

// For the player's changes and the queries, where a missing state is a caller's mistake. The
// receivers use FindState instead and turn a missing state into a failed message or ignore it.
CharAttribState* GetState(AgentId agent) {
    CharAttribState* state = FindState(agent);
    ASSERT(state);
    return state;
}

CharProfessionEntry* FindProfession(AgentId agent) {
    return FindByAgent(CharCliGetContext()->professions, agent);
}

uint32_t Primary(AgentId agent) {
    const CharProfessionEntry* entry = FindProfession(agent);
    return entry ? entry->primary : CHAR_PROFESSION_NONE;
}

// Whether the agent's professions leave the attribute out: no profession, not one of the
// agent's, or primary-only on a secondary profession.
bool OutOfPlace(AgentId agent, uint32_t attrib) {
    // Profession 0 is tested first, because an entry may itself hold 0 as primary or secondary and
    // would then seem to match. With primary 1 and secondary 3, an attribute of 3 is in place
    // unless its flag bit 1 is set.
    const uint32_t profession = ConstAttribGetProfession(attrib);
    return profession == 0 || !CharCliAgentHasProfession(agent, profession) ||
           (profession != Primary(agent) && (ConstAttribGetFlags(attrib) & 1));
}

void AnnouncePoints(const CharAttribState* state) {
    CharCliBroadcast(UI_MSG_ATTRIB_POINTS, {state->agent, uint32_t(state->attribPointsAvail)});
}

void AnnounceEntry(const CharAttribState* state, uint32_t attrib) {
    // The notice is a local that points at the live entry, not at a copy, so neither is meant to
    // be kept after the broadcast.
    CharAttribNotice notice{state->agent, &state->attrib[attrib]};
    FrameBroadcastMsg(UI_MSG_ATTRIB_CHANGED, &notice, nullptr);
}

// Costs of the entry's level; a level past the top (the server's base under pending raises) costs
// as the top level and cannot rise.
void SetCosts(CharAttribState* state, uint32_t attrib) {
    CharAttribEntry& entry = state->attrib[attrib];
    // The base must not be negative here, since the level is cast to unsigned; SetAttrib and Apply
    // see to that by trimming lowers.
    const uint32_t level = uint32_t(std::min<int32_t>(entry.baseValue, CHAR_ATTRIB_MAX_LEVEL));
    entry.costCurrent = CharDataAttribPointsForLevel(level);
    entry.costNext =
        entry.baseValue > int32_t(CHAR_ATTRIB_MAX_LEVEL) ? -1 : CharDataAttribPointsForNextLevel(level);
    // Only the raise is barred. costCurrent stays, so levels left over from a former profession
    // can still be lowered for their points.
    if (OutOfPlace(state->agent, attrib))
        entry.costNext = -1;
}

// Trims the modifier in place so that neither level nor points fall below zero: with 5 points
// left, a cost of 8 becomes 5. Callers store the modifier only after this, so that Revert later
// takes back what was really applied.
void Apply(CharAttribState* state, CharAttribModifier* mod) {
    CharAttribEntry& entry = state->attrib[mod->attrib];
    if (mod->level < 0 && entry.baseValue + mod->level < 0)
        mod->level = -entry.baseValue;
    if (mod->points < 0 && state->attribPointsAvail + mod->points < 0)
        mod->points = -state->attribPointsAvail;
    entry.baseValue += mod->level;
    entry.value += mod->level;
    state->attribPointsAvail += mod->points;
    ASSERT(entry.baseValue >= 0);
    ASSERT(state->attribPointsAvail >= 0);
    AnnouncePoints(state);
}

// The inverse of Apply: a raise of 1 level for 4 points turns base 5 and 10 points into base 4 and
// 14 points. The figures may have been replaced in between, hence the stops at zero.
void Revert(CharAttribState* state, const CharAttribModifier& mod) {
    CharAttribEntry& entry = state->attrib[mod.attrib];
    entry.baseValue = std::max(0, entry.baseValue - mod.level);
    entry.value = std::max(0, entry.value - mod.level);
    state->attribPointsAvail = std::max(0, state->attribPointsAvail - mod.points);
    AnnouncePoints(state);
}

void SetAttrib(CharAttribState* state, uint32_t attrib, int32_t base, int32_t value) {
    ASSERT(attrib < CHAR_ATTRIBS);
    CharAttribEntry& entry = state->attrib[attrib];
    entry.attrib = attrib;
    entry.baseValue = base;
    entry.value = value;
    // The server's figure becomes the base and the pending changes of this attribute go back on
    // top in their order: base 3 with two pending raises shows 5. Points are left alone, as they
    // come with a message of their own.
    for (CharAttribModifier& mod : state->modifiers) {
        if (mod.attrib != attrib)
            continue;
        // A pending lower on a base the server now puts at 0 is trimmed to nothing and stored so,
        // and its later Revert then adds no level.
        if (mod.level < 0 && entry.baseValue + mod.level < 0)
            mod.level = -entry.baseValue;
        entry.baseValue += mod.level;
        entry.value += mod.level;
    }
    // Comes after the loop, because the costs belong to the level with the pending changes
    // included.
    SetCosts(state, attrib);
}

bool IsListed(const CharAttribState* state, uint32_t attrib, uint32_t* at) {
    // The list is kept ascending. The position is filled in either way: where the attribute
    // stands, or where it has to be inserted.
    const uint32_t* begin = state->listed.begin();
    const uint32_t* it = std::lower_bound(begin, state->listed.end(), attrib);
    *at = uint32_t(it - begin);
    return it != state->listed.end() && *it == attrib;
}

void ListAtZero(CharAttribState* state, uint32_t attrib) {
    uint32_t at;
    // An attribute already listed keeps its figures; only a new one starts at zero, with any
    // pending changes on top.
    if (IsListed(state, attrib, &at))
        return;
    state->listed.Insert(at, attrib);
    SetAttrib(state, attrib, 0, 0);
    AnnounceEntry(state, attrib);
}

void Refresh(CharAttribState* state) {
    const AgentId agent = state->agent;
    const CharProfessionEntry* entry = FindProfession(agent);
    const uint32_t primary = entry ? entry->primary : CHAR_PROFESSION_NONE;
    const uint32_t secondary = entry ? entry->secondary : CHAR_PROFESSION_NONE;
    // Walks from the end, because removing an entry shifts only those behind it, which have been
    // visited already.
    for (uint32_t i = state->listed.Count(); i-- > 0;) {
        const uint32_t attrib = state->listed[i];
        const CharAttribEntry& current = state->attrib[attrib];
        // An attribute that no longer fits the professions stays listed while it still has a
        // level, so the player can see it and lower it.
        if (OutOfPlace(agent, attrib) && !current.baseValue && !current.value) {
            state->listed.DeleteOrdered(i);
            CharCliBroadcast(UI_MSG_ATTRIB_UNLISTED, {agent, attrib});
        }
    }
    uint32_t cursor = 0;
    if (primary)
        for (uint32_t attrib; (attrib = ConstAttribEnumByProfession(primary, &cursor)) < CHAR_ATTRIBS;)
            ListAtZero(state, attrib);
    // The cursor holds the enumeration's progress, so the secondary profession needs a fresh one.
    // Attributes with flag bit 1 are skipped, as they belong to the primary only.
    cursor = 0;
    if (secondary)
        for (uint32_t attrib; (attrib = ConstAttribEnumByProfession(secondary, &cursor)) < CHAR_ATTRIBS;)
            if (!(ConstAttribGetFlags(attrib) & 1))
                ListAtZero(state, attrib);
    // What may still be raised follows the professions just set.
    for (uint32_t attrib : state->listed)
        SetCosts(state, attrib);
}

uint32_t TakeSequence(CharAttribState* state) {
    // Freed numbers are used again before the counter moves on, the last one freed first. A number
    // is freed only when its modifier is dropped, so none is taken twice by waiting changes.
    if (state->freeSequences.Count()) {
        const uint32_t sequence = state->freeSequences.Top();
        state->freeSequences.DeleteOrdered(state->freeSequences.Count() - 1);
        return sequence;
    }
    return state->nextSequence++;
}

bool LevelOk(uint32_t msgId, uint32_t base, uint32_t value) {
    // The comparison is unsigned, so a negative figure in the message arrives as a huge one and
    // fails here too. msgId only names the message in the failure.
    if (base > CHAR_ATTRIB_MAX_LEVEL)
        return CharCliFail(msgId, "attribute level past the top");
    // Values count pending raises on top; a level this far past the top is no level.
    if (value > CHAR_MAX_ATTRIB_VALUE)
        return CharCliFail(msgId, "attribute value past any level");
    return true;
}

}  // namespace CharAttribsDetail

using namespace CharAttribsDetail;

void CharCliAttribsReset(CharCliContext* context) {
    context->attribStates.Clear();
    context->professions.Clear();
}

// ---- The player's changes ----

void CharCliAttribDecrease(AgentId agent, uint32_t attrib) {
    CharAttribState* state = GetState(agent);
    ASSERT(attrib < CHAR_ATTRIBS);
    // The base includes pending lowers, so clicking on past zero sends nothing.
    if (!state->attrib[attrib].baseValue)
        return;
    // The refund is the cost of the level being left, so it has to be read before Apply changes
    // the base and SetCosts the costs.
    CharAttribModifier mod{TakeSequence(state), attrib, -1, state->attrib[attrib].costCurrent};
    Apply(state, &mod);
    // Modifiers are added in the order their messages are sent. CharCliAttribConfirm relies on
    // this, as it accepts only the oldest.
    state->modifiers.Add(mod);
    SetCosts(state, attrib);
    AnnounceEntry(state, attrib);
    CharMsgSend14(agent, mod.sequence, attrib);
}

void CharCliAttribIncrease(AgentId agent, uint32_t attrib) {
    CharAttribState* state = GetState(agent);
    ASSERT(attrib < CHAR_ATTRIBS);
    const int32_t cost = state->attrib[attrib].costNext;
    // A costNext of -1 marks a level that cannot rise. The points already lack what pending raises
    // cost: with 10 points, a raise for 4 leaves 6, and a next one for 7 is refused.
    if (cost <= 0 || cost > state->attribPointsAvail)
        return;
    CharAttribModifier mod{TakeSequence(state), attrib, 1, -cost};
    Apply(state, &mod);
    state->modifiers.Add(mod);
    SetCosts(state, attrib);
    AnnounceEntry(state, attrib);
    CharMsgSend15(agent, mod.sequence, attrib);
}

void CharCliAttribRequestSet(AgentId agent, uint32_t count, const uint32_t* attribs, const uint32_t* levels) {
    // Called only for its assertion that the agent has a state. Nothing is applied at once here,
    // unlike the single steps; the entries change when the server's figures arrive.
    GetState(agent);
    CharMsgSend16(agent, count, attribs, count, levels);
}

// ---- Queries ----

const CharAttribEntry* CharCliAttribGet(AgentId agent, uint32_t attrib) {
    ASSERT(attrib < CHAR_ATTRIBS);
    return &GetState(agent)->attrib[attrib];
}

int32_t CharCliAttribGetPointsAvail(AgentId agent) {
    return GetState(agent)->attribPointsAvail;
}

int32_t CharCliAttribGetPointsSecond(AgentId agent) {
    return GetState(agent)->pointsSecond;
}

const CharAttribEntry* CharCliAttribEnumListed(AgentId agent, uint32_t* index) {
    const CharAttribState* state = GetState(agent);
    // Start with *index at 0 and call until null; entries come in ascending attribute order. The
    // index is a position in the list, so listing or unlisting during the walk shifts what comes
    // next.
    if (*index >= state->listed.Count())
        return nullptr;
    return &state->attrib[state->listed[(*index)++]];
}

bool CharCliAttribHasState(AgentId agent) {
    return FindState(agent) != nullptr;
}

uint32_t CharCliAgentGetProfessionPrimary(AgentId agent) {
    return Primary(agent);
}

uint32_t CharCliAgentGetProfessionSecondary(AgentId agent) {
    const CharProfessionEntry* entry = FindProfession(agent);
    return entry ? entry->secondary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliAgentGetProfessionMask(AgentId agent) {
    const CharProfessionEntry* entry = FindProfession(agent);
    return entry ? entry->secondaryBits : 0;
}

bool CharCliAgentHasProfession(AgentId agent, uint32_t profession) {
    const CharProfessionEntry* entry = FindProfession(agent);
    return entry && (entry->primary == profession || entry->secondary == profession);
}

// ---- Receivers ----

bool CharCliAttribConfirm(AgentId agent, uint32_t sequence) {
    CharAttribState* state = FindState(agent);
    // A confirmation for an agent without a state, for example one removed while its change was
    // under way, is no error.
    if (!state)
        return true;
    if (!state->modifiers.Count())
        return CharCliFail(54, "no change is waiting for a confirmation");
    if (state->modifiers[0].sequence != sequence)
        return CharCliFail(54, "confirmation out of order");
    // Takes the pending change off the figures. If the server's new base 5 came first, the entry
    // showed 6 with the raise still on top, and goes back to 5 here.
    Revert(state, state->modifiers[0]);
    state->modifiers.DeleteOrdered(0);
    // Freed only after its modifier has left the queue, so the number cannot stand for two waiting
    // changes.
    state->freeSequences.Add(sequence);
    return true;
}

bool CharCliAttribCreate(AgentId agent, int32_t points, int32_t second) {
    // A second creation fails and leaves the existing state, with its pending changes, untouched.
    if (FindState(agent))
        return CharCliFail(55, "the agent has attributes already");
    if (points < 0)
        return CharCliFail(55, "negative points");
    TArray<CharAttribState>& states = CharCliGetContext()->attribStates;
    CharAttribState state;
    state.agent = agent;
    state.attribPointsAvail = points;
    state.pointsSecond = second;
    // Inserted at its lower bound to keep the array sorted for the binary searches. The list of
    // attributes is not filled here; that happens with the next figures or professions.
    states.Insert(AgentLowerBound(states, agent), state);
    return true;
}

bool CharCliAttribSetPoints(AgentId agent, int32_t points) {
    CharAttribState* state = FindState(agent);
    if (!state)
        return CharCliFail(56, "the agent has no attributes");
    if (points < 0)
        return CharCliFail(56, "negative points");
    state->attribPointsAvail = points;
    // The pending costs are taken from the new total in order, each trimmed to what is left: 10
    // points with 4 and 8 pending give 6, then 0, and the second is stored as 6 so that its Revert
    // returns no more than it took.
    for (CharAttribModifier& mod : state->modifiers) {
        if (mod.points < 0 && state->attribPointsAvail + mod.points < 0)
            mod.points = -state->attribPointsAvail;
        state->attribPointsAvail += mod.points;
    }
    ASSERT(state->attribPointsAvail >= 0);
    CharCliBroadcast(UI_MSG_ATTRIB_POINTS, {agent, uint32_t(points)});
    return true;
}

bool CharCliAttribSetPointsSecond(AgentId agent, int32_t value) {
    CharAttribState* state = FindState(agent);
    if (!state)
        return CharCliFail(57, "the agent has no attributes");
    // No pending change touches this figure, so it is stored as it comes, and a negative one is
    // allowed.
    state->pointsSecond = value;
    CharCliBroadcast(UI_MSG_ATTRIB_POINTS_SECOND, {agent, uint32_t(value)});
    return true;
}

bool CharCliAttribSetAll(AgentId agent, uint32_t count, const uint32_t* attribs, const uint32_t* bases,
                         const uint32_t* values) {
    CharAttribState* state = FindState(agent);
    if (!state)
        return CharCliFail(58, "the agent has no attributes");
    if (count > MAX_SET_ALL)
        return CharCliFail(58, "more attributes than the message holds");
    // The whole message is checked before anything changes, so a bad entry leaves the state as it
    // was.
    for (uint32_t i = 0; i < count; ++i) {
        if (attribs[i] >= CHAR_ATTRIBS)
            return CharCliFail(58, "attribute id past the table");
        if (!LevelOk(58, bases[i], values[i]))
            return false;
    }
    // A full set replaces the pending changes too. Reverting them matters for the points, which
    // this message does not carry: a waiting raise for 4 gives its 4 back. The entries themselves
    // are wiped below.
    for (const CharAttribModifier& mod : state->modifiers) {
        Revert(state, mod);
        state->freeSequences.Add(mod.sequence);
    }
    // Must come before the SetAttrib calls, which would otherwise put the old changes on top of
    // the new figures.
    state->modifiers.Clear();
    std::fill(std::begin(state->attrib), std::end(state->attrib), CharAttribEntry{});
    state->listed.Clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        // Called for the position alone; the list was emptied above and is built up in sorted
        // order whatever the order of the message.
        IsListed(state, attribs[i], &at);
        state->listed.Insert(at, attribs[i]);
        SetAttrib(state, attribs[i], int32_t(bases[i]), int32_t(values[i]));
        AnnounceEntry(state, attribs[i]);
    }
    // Adds the professions' attributes that the message left out, at zero, and unlists those that
    // are at zero and out of place.
    Refresh(state);
    return true;
}

bool CharCliAttribSetOne(AgentId agent, uint32_t attrib, uint32_t base, uint32_t value) {
    CharAttribState* state = FindState(agent);
    if (!state)
        return CharCliFail(59, "the agent has no attributes");
    if (attrib >= CHAR_ATTRIBS)
        return CharCliFail(59, "attribute id past the table");
    if (!LevelOk(59, base, value))
        return false;
    uint32_t at;
    if (!IsListed(state, attrib, &at))
        state->listed.Insert(at, attrib);
    // Pending changes survive a single set and are put back on top, unlike in CharCliAttribSetAll.
    SetAttrib(state, attrib, int32_t(base), int32_t(value));
    AnnounceEntry(state, attrib);
    // May unlist the attribute just announced, if it came with zeros and the professions leave it
    // out.
    Refresh(state);
    return true;
}

bool CharCliProfessionSetSecondaryBits(AgentId agent, uint32_t bits) {
    CharProfessionEntry* entry = FindProfession(agent);
    // The bits do not create an entry; CharCliProfessionSet has to have come first for this agent.
    if (!entry) {
        LogMsg(LOG_ERROR,
               "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
               int(agent), int(bits));
        return false;
    }
    entry->secondaryBits = bits;
    CharCliBroadcast(UI_MSG_PROFESSION_SECONDARY_BITS, {agent, bits});
    return true;
}

bool CharCliProfessionSet(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    // 0 passes as a profession, while CHAR_PROFESSION_NONE equals the limit and is refused, so it
    // never gets into an entry.
    if (primary >= CHAR_PROFESSIONS || secondary >= CHAR_PROFESSIONS)
        return CharCliFail(183, "profession past the table");
    TArray<CharProfessionEntry>& professions = CharCliGetContext()->professions;
    CharProfessionEntry* entry = FindProfession(agent);
    if (!entry) {
        const uint32_t at = AgentLowerBound(professions, agent);
        professions.Insert(at, CharProfessionEntry{agent, 0, 0, 0, 0});
        // Taken after the insertion, which may have moved the array. A new entry starts with no
        // secondary bits; an existing one keeps its own, as only the three fields below are
        // written.
        entry = &professions[at];
    }
    entry->primary = primary;
    entry->secondary = secondary;
    entry->flag = flag ? 1 : 0;
    // Sent before Refresh, so listeners know the new professions by the time the notices about
    // listed and unlisted attributes reach them.
    CharCliBroadcast(UI_MSG_PROFESSIONS_SET, {agent, primary, secondary});
    if (CharAttribState* state = FindState(agent))
        Refresh(state);
    else
        LogMsg(LOG_ERROR, "CharCli: message 183: agent %u has no attributes to list", agent);
    return true;
}

void CharCliAttribRemove(AgentId agent) {
    CharCliContext* context = CharCliGetContext();
    // The two arrays are searched separately, since an agent may be in one and not in the other,
    // and its places can differ. An agent in neither is passed over without an error.
    uint32_t at = AgentLowerBound(context->attribStates, agent);
    if (at < context->attribStates.Count() && context->attribStates[at].agent == agent)
        context->attribStates.DeleteOrdered(at);
    at = AgentLowerBound(context->professions, agent);
    if (at < context->professions.Count() && context->professions[at].agent == agent)
        context->professions.DeleteOrdered(at);
}
