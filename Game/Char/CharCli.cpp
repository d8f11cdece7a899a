/*
 * Keeps the client's tables of players and monster classes, filled by the receivers at the end and
 * read by the queries before them. The state sits in one context held in a property slot, which
 * CharCliGetContext fetches. A query about an agent goes from its character object to a class id,
 * and from there to a table row, with an empty record or a fallback where a step fails. The
 * receivers check ids and names first, grow the table to reach the row, store, and in some cases
 * broadcast a notice. The hook tables live outside the context, so resetting or destroying it
 * leaves them in place.
 */
#include "Game/Char/CharCliInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharData.h"
#include "Game/Cli/Cli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>

namespace CharCliDetail {

// Indexed by CharCliPartId. Any hook in an entry may be null, so the callers test each one before
// using it.
CharCliPartHooks s_partHooks[CHAR_PARTS];
CharCliViewHooks s_viewHooks;
CharCliLookupHooks s_lookupHooks;
CharCliWorldHooks s_worldHooks;

void Factory(AgentId agent, uint32_t classValue, uint32_t, AgentNotifyProc* func, void** clientData, float[3],
             uint32_t[2]);

void* Create() {
    return new CharCliContext;
}

void Destroy(void* value) {
    delete static_cast<CharCliContext*>(value);
}

bool Fail(uint32_t msgId, const char* reason) {
    return CharCliFail(msgId, reason);
}

// The limit itself is a valid id, so the player table can reach CHAR_MAX_PLAYER_ID + 1 rows. Id 0
// passes too, although elsewhere it means no player.
bool PlayerIdOk(uint32_t playerId) {
    return playerId <= CHAR_MAX_PLAYER_ID;
}

void Broadcast(uint32_t msgId, const void* data) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

// The shared answer for lookups that fail, so that callers can read fields without a null test.
const CharInfo s_emptyInfo{};

// A plain name becomes the literal of a coded name: the characters below STRING_CHAR_FIRST are
// the coded form's own.
bool PlainNameOk(const char16_t* name) {
    // A null name passes, as does an empty one; both are stored as an empty name by the receivers.
    for (const char16_t* c = name; c && *c; ++c)
        if (*c < STRING_CHAR_FIRST)
            return false;
    return true;
}

CodedString PlayerCodedName(const char16_t* name) {
    return TextEncode(CHAR_TEXT_PLAYER_NAME, TEXT_PARAM_LITERAL1, name ? name : u"", TEXT_PARAM_END);
}

// The last member fills the gap, so the order is not kept: taking 4 out of {4, 7, 9} gives {9, 7}.
// Only the first match is removed, which relies on a player being listed once, and an absent id
// changes nothing.
void RemoveMember(TArray<uint32_t>* members, uint32_t playerId) {
    for (uint32_t i = 0; i < members->Count(); ++i) {
        if ((*members)[i] == playerId) {
            (*members)[i] = (*members)[members->Count() - 1];
            members->SetCount(members->Count() - 1);
            return;
        }
    }
}

// The info a class id names, or null when the table has no such row or the base is neither.
const CharInfo* FindInfo(const CharCliContext* context, uint32_t classId) {
    // A class id holds its kind in the CHAR_CLASS_BASE_MASK bits and a row number in the rest. The
    // row is checked against the table the kind selects, since the same number can exist in one
    // table and not in the other.
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    switch (classId & CHAR_CLASS_BASE_MASK) {
        case CHAR_CLASS_MONSTER_BASE:
            return index < context->monsterArray.Count() ? &context->monsterArray[index].info : nullptr;
        case CHAR_CLASS_PLAYER_BASE:
            return index < context->playerArray.Count() ? &context->playerArray[index].summary : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace CharCliDetail

// The words are the caller's temporary list, which ends with the calling expression, so a receiver
// must not keep the pointer.
void CharCliBroadcast(uint32_t id, std::initializer_list<uint32_t> words) {
    FrameBroadcastMsg(id, const_cast<uint32_t*>(words.begin()), nullptr);
}

// The result is false in every case, so that a receiver can log and refuse in a single return
// statement.
bool CharCliFail(uint32_t msgId, const char* reason) {
    LogMsg(LOG_ERROR, "CharCli: message %u refused: %s", msgId, reason);
    return false;
}

// ---- Owned strings ----

CCharString& CCharString::operator=(const CCharString& source) {
    // Each string owns its buffer, so assignment makes a copy through Set; sharing the pointer
    // would free it twice.
    if (this != &source)
        Set(source.m_text);
    return *this;
}

void CCharString::Set(const char16_t* text) {
    // The copy is made before the old buffer is freed, so text may point into this same string.
    // Null results in no string, while an empty text is stored as a buffer with just the
    // terminator.
    char16_t* copy = nullptr;
    if (text) {
        // The terminator is counted in: a text of 3 characters takes 4, and the loop copies the
        // closing zero as well.
        const uint32_t chars = StrLen(text) + 1;
        copy = new char16_t[chars];
        for (uint32_t i = 0; i < chars; ++i)
            copy[i] = text[i];
    }
    Clear();
    m_text = copy;
}

void CCharString::Clear() {
    delete[] m_text;
    m_text = nullptr;
}

// ---- Context ----

namespace CharCliDetail {

// A character is a monster or a player: a class of neither kind would show as nothing at all.
bool ClassKnown(uint32_t classValue) {
    const uint32_t base = classValue & CHAR_CLASS_BASE_MASK;
    return base == CHAR_CLASS_MONSTER_BASE || base == CHAR_CLASS_PLAYER_BASE;
}

}  // namespace CharCliDetail

CharCliContext::CharCliContext() {
    // The list needs to know where the link sits inside CharCliChar before objects can be put on
    // it.
    charList.SetLinkOffset(LinkOffsetOf(&CharCliChar::m_link));
    // Infinite coordinates mean that there is no target and no report yet, since no real position
    // equals them.
    partyTarget = {INFINITY, INFINITY, 0, 0};
    lastReport = {INFINITY, INFINITY, 0, 0};
    // Parts are created in the order of their ids. A part whose hooks are set after this point
    // gets no create call for this context.
    for (const CharCliPartHooks& hooks : CharCliDetail::s_partHooks)
        if (hooks.create)
            hooks.create(this);
    AgentRegisterDef(VH_AGENTDEF_CHAR, CharCliDetail::Factory);
    AgentRegisterDefClassCheck(VH_AGENTDEF_CHAR, CharCliDetail::ClassKnown);
}

CharCliContext::~CharCliContext() {
    // Parts are destroyed in reverse order of creation. The decrement sits in the test so that the
    // unsigned counter can reach part 0 and stop without wrapping round.
    for (uint32_t part = CHAR_PARTS; part-- > 0;)
        if (CharCliDetail::s_partHooks[part].destroy)
            CharCliDetail::s_partHooks[part].destroy(this);
    CharCliValuesReset(this);
    CharCliSkillsReset(this);
    CharCliAttribsReset(this);
    CharCliHeroesReset(this);
    // Objects whose agents outlive this context would never hear of their removal.
    while (CharCliChar* object = charList.Head())
        delete object;
}

void CharCliRegisterContext() {
    PropRegisterCreate(PROP_SLOT_CHAR, CharCliDetail::Create);
    PropRegisterDestroy(PROP_SLOT_CHAR, CharCliDetail::Destroy);
}

namespace CharCliDetail {
// The comma expression runs the registration during static initialisation and yields true. Slot
// users must therefore wait until the property system creates the context.
[[maybe_unused]] const bool s_registered = (CharCliRegisterContext(), true);
}

// Never returns a null context to its callers without an assertion, so they use the result
// unchecked. It must not be called before the slot has been filled.
CharCliContext* CharCliGetContext() {
    auto* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHAR));
    ASSERT(context);
    return context;
}

// The hooks are copied, so the caller's structure need not outlive the call. A second call for the
// same part replaces the whole entry, including hooks left null.
void CharCliSetPartHooks(CharCliPartId part, const CharCliPartHooks& hooks) {
    ASSERT(part < CHAR_PARTS);
    CharCliDetail::s_partHooks[part] = hooks;
}

// Runs a separate hook from the one used by CharCliContextReset and touches nothing else in the
// context itself.
void CharCliRunControlReset(CharCliContext* context) {
    for (const CharCliPartHooks& hooks : CharCliDetail::s_partHooks)
        if (hooks.controlReset)
            hooks.controlReset(context);
}

// Passing null removes the hooks by storing an empty set. Users of CharCliView therefore test the
// single function pointer, not the reference.
void CharCliSetViewHooks(const CharCliViewHooks* hooks) {
    CharCliDetail::s_viewHooks = hooks ? *hooks : CharCliViewHooks{};
}

void CharCliSetLookupHooks(const CharCliLookupHooks* hooks) {
    CharCliDetail::s_lookupHooks = hooks ? *hooks : CharCliLookupHooks{};
}

const CharCliViewHooks& CharCliView() {
    return CharCliDetail::s_viewHooks;
}

const CharCliLookupHooks& CharCliLookup() {
    return CharCliDetail::s_lookupHooks;
}

void CharCliSetWorldHooks(const CharCliWorldHooks* hooks) {
    CharCliDetail::s_worldHooks = hooks ? *hooks : CharCliWorldHooks{};
}

const CharCliWorldHooks& CharCliWorld() {
    return CharCliDetail::s_worldHooks;
}

// Does nothing while no view is attached. The arguments are passed as a count and a pointer into
// the caller's temporary list, valid only during the call.
void CharCliViewCall(const char* op, AgentId agent, std::initializer_list<CharViewArg> args) {
    if (CharCliDetail::s_viewHooks.call)
        CharCliDetail::s_viewHooks.call(op, agent, uint32_t(args.size()), args.begin());
}

// No real position compares equal to the infinite one, so the next comparison with the last report
// finds a difference.
void CharCliInvalidateLastReport(CharCliContext* context) {
    context->lastReport = {INFINITY, INFINITY, 0, 0};
}

// Empties the context in place, so pointers to the context stay valid, but those to its table rows
// do not. The part hooks are called before the matching built-in resets. The character objects on
// charList are not deleted here, which only the destructor does.
void CharCliContextReset() {
    CharCliContext* context = CharCliGetContext();
    const auto reset = [context](CharCliPartId part) {
        if (CharCliDetail::s_partHooks[part].reset)
            CharCliDetail::s_partHooks[part].reset(context);
    };
    reset(CHAR_PART_TEXTS);
    reset(CHAR_PART_VENDOR);
    reset(CHAR_PART_MAP);
    reset(CHAR_PART_VALUES);
    context->agentPools.Clear();
    context->displayArray.Clear();
    context->partyTarget = {INFINITY, INFINITY, 0, 0};
    reset(CHAR_PART_ATTRIBS);
    CharCliAttribsReset(context);
    reset(CHAR_PART_BUFFS);
    CharCliBuffsReset(context);
    reset(CHAR_PART_CHALLENGES);
    context->clientFlags = 0;
    for (uint32_t& operand : context->updateAccum)
        operand = 0;
    context->henchmanArray.Clear();
    reset(CHAR_PART_HEROES);
    CharCliHeroesReset(context);
    reset(CHAR_PART_MORALE);
    CharCliMoraleReset(context);
    context->pendingSource = 0;
    context->observer.Reset();
    CharCliInvalidateLastReport(context);
    context->localPlayerId = 0;
    // The pointer is only dropped; the object it refers to belongs to its agent and not to this
    // context.
    context->playerControlledChar = nullptr;
    context->localName.Clear();
    context->highlightAgent = 0;
    context->playerTeamToken = 0;
    reset(CHAR_PART_SCORE);
    CharCliScoreReset(context);
    reset(CHAR_PART_SKILLS);
    CharCliSkillsReset(context);
    CharCliValuesReset(context);
    reset(CHAR_PART_STATS);
    context->charAgentArray.Clear();
    context->markerArray.Clear();
    context->monsterArray.Clear();
    context->playerArray.Clear();
}

uint32_t CharCliGetClientFlags() {
    return CharCliGetContext()->clientFlags;
}

// Goes from the mission's player id to the row in the player table. The result is 0 when there is
// no player id, when the id is past the limit, or while the row has no agent.
AgentId CharCliAgentGetControlled() {
    const uint32_t playerId = MissionCliGetPlayerId();
    if (!playerId)
        return 0;
    CharCliContext* context = CharCliGetContext();
    if (!CharCliPlayerGrow(context, playerId))
        return 0;
    return context->playerArray[playerId].agent;
}

bool CharCliRecvClientFlags(uint32_t flags) {
    CharCliGetContext()->clientFlags = flags;
    return true;
}

// ---- Character lookup ----

CharCliChar* CharCliAgentGetChar(AgentId agent, const char** reason) {
    // The definition is compared before the cast because the data pointer of another kind of agent
    // is not a CharCliChar. reason is written only on failure, so callers must not read it after a
    // success.
    uint32_t def = 0;
    void* data = nullptr;
    if (!agent || !AgentGetDef(agent, &def, &data)) {
        *reason = "no such agent";
        return nullptr;
    }
    if (def != VH_AGENTDEF_CHAR || !data) {
        *reason = "not a character";
        return nullptr;
    }
    return static_cast<CharCliChar*>(data);
}

// Makes sure that the row exists, growing the table when needed: id 7 with 3 rows gives 8. Growing
// can move the rows, so a reference to a row has to be taken after this call.
bool CharCliPlayerGrow(CharCliContext* context, uint32_t playerId) {
    if (!CharCliDetail::PlayerIdOk(playerId)) {
        LogMsg(LOG_ERROR, "CharCli: player id %u is past the limit", playerId);
        return false;
    }
    if (playerId >= context->playerArray.Count())
        context->playerArray.SetCount(playerId + 1);
    return true;
}

// Tests the row number only. A row created by growing the table for a higher index also counts as
// existing, even though its name and info were not received yet.
bool CharCliMonsterExists(const CharCliContext* context, uint32_t classId) {
    return (classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE &&
           (classId & ~CHAR_CLASS_BASE_MASK) < context->monsterArray.Count();
}

// ---- Queries ----

const CharInfo* CharCliGetCharInfo(uint32_t classId) {
    const CharCliContext* context = CharCliGetContext();
    // Class ids come from the server with its agents: a class of no kind, or a monster class
    // whose record has not arrived (or never will), is answered with the empty record.
    const uint32_t base = classId & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_MONSTER_BASE && base != CHAR_CLASS_PLAYER_BASE) {
        LogMsgThrottled(LOG_ERROR, __FILE__, __LINE__,
                        "CharCli: class 0x%08x is of no kind; its record is empty", classId);
        return &CharCliDetail::s_emptyInfo;
    }
    const CharInfo* info = CharCliDetail::FindInfo(context, classId);
    // FindInfo returns null for a row past the table, which is normal while the record is still on
    // its way, so this case is not logged.
    return info ? info : &CharCliDetail::s_emptyInfo;
}

// A character whose class the tables do not hold shows as an empty monster row.
const CharInfo* CharCliAgentGetCharInfo(AgentId agent) {
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    if (!object)
        return &CharCliDetail::s_emptyInfo;
    const CharInfo* info = CharCliDetail::FindInfo(CharCliGetContext(), object->EffectiveClass());
    return info ? info : &CharCliDetail::s_emptyInfo;
}

// Uses the class stored in the object, whereas CharCliAgentGetCharInfo asks EffectiveClass.
const CharInfo* CharCliAgentGetBaseCharInfo(AgentId agent) {
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    if (!object)
        return &CharCliDetail::s_emptyInfo;
    const CharInfo* info = CharCliDetail::FindInfo(CharCliGetContext(), object->m_class);
    return info ? info : &CharCliDetail::s_emptyInfo;
}

uint32_t CharCliAgentGetAppearance(AgentId agent) {
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    if (!object)
        return 0;
    const CharCliContext* context = CharCliGetContext();
    // An agent that is not a player can have its own value, which wins only if its top byte is not
    // zero. 0x01000005 is returned as it is, while 0x00FFFFFF is passed over for the value in the
    // class record.
    if (!object->IsPlayer() && agent < context->charAgentArray.Count()) {
        const uint32_t word = context->charAgentArray[agent].colourScale;
        if (word >> 24)
            return word;
    }
    return CharCliAgentGetCharInfo(agent)->colourScale;
}

uint32_t CharCliAgentGetPlayerAppearance(AgentId agent) {
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    return object && object->IsPlayer() ? CharCliAgentGetAppearance(agent) : 0;
}

// A level stored for the agent itself wins over the one in its class record; 0 there means that
// none is stored.
uint32_t CharCliAgentGetLevel(AgentId agent) {
    const CharCliContext* context = CharCliGetContext();
    if (agent < context->charAgentArray.Count() && context->charAgentArray[agent].level)
        return context->charAgentArray[agent].level;
    return CharCliAgentGetCharInfo(agent)->level;
}

uint32_t CharCliCharacterEnumCompositeData(AgentId agent, uint32_t* index, uint32_t* compositeId) {
    ASSERT(index && compositeId);
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    const CharCliContext* context = CharCliGetContext();
    if (!object || !CharCliMonsterExists(context, object->EffectiveClass()))
        return 0;
    const TArray<uint32_t>& list =
        context->monsterArray[object->EffectiveClass() & ~CHAR_CLASS_BASE_MASK].composites;
    // A set bit in the mask hides the entry with that number. With list {10, 11, 12} and mask 2
    // the calls give 10 and then 12, leaving *index at 1 and then 3. The remainder keeps the shift
    // below 32, so entry 32 uses bit 0 again.
    while (*index < list.Count()) {
        const uint32_t i = (*index)++;
        if (!(object->m_compositeMask & (1u << (i % 32)))) {
            *compositeId = list[i];
            return 1;
        }
    }
    return 0;
}

CodedString CharCliAgentGetName(AgentId agent) {
    // The sources are tried from the most specific to the most general: the local name, the
    // agent's own name, the hero table, then the player or monster class. The order matters, since
    // a later source may also have an answer. An agent without any of them gets the text for an
    // unknown agent.
    CharCliContext* context = CharCliGetContext();
    if (context->localName.Get() && agent && agent == CharCliAgentGetControlled())
        return context->localName.Get();
    if (agent < context->charAgentArray.Count() && context->charAgentArray[agent].name.Get())
        return context->charAgentArray[agent].name.Get();
    // An active hero goes by its name in the hero table (activation takes only heroes 1 to 37).
    if (const CharActiveHero* hero = CharCliHeroGet(agent)) {
        if (!hero->hero)
            AssertFailed("hero->hero", __FILE__, __LINE__);
        return TextEncodeId(ConstHeroGetClientData(hero->hero)->text[0]);
    }
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    if (!object)
        return TextEncodeId(CHAR_TEXT_UNKNOWN_AGENT);
    const uint32_t classId = object->EffectiveClass();
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    if (object->IsPlayer() && (classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE)
        return CharCliPlayerGetName(index);
    if (CharCliMonsterExists(context, classId) && context->monsterArray[index].name.Get())
        return context->monsterArray[index].name.Get();
    return TextEncodeId(CHAR_TEXT_UNKNOWN_AGENT);
}

// An id past the end of the table extends it, so a query can add empty rows. Only an id above the
// limit is refused, with 0 as the answer.
AgentId CharCliPlayerGetAgent(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    return CharCliPlayerGrow(context, playerId) ? context->playerArray[playerId].agent : 0;
}

const CharInfo* CharCliPlayerGetSummary(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    return CharCliPlayerGrow(context, playerId) ? &context->playerArray[playerId].summary
                                                : &CharCliDetail::s_emptyInfo;
}

CodedString CharCliPlayerGetName(uint32_t playerId) {
    const CharCliContext* context = CharCliGetContext();
    // The local name replaces the stored one for the mission's own player only. Id 0 is excluded
    // so that it cannot match when the mission has no player yet.
    if (playerId && playerId == MissionCliGetPlayerId() && context->localName.Get())
        return context->localName.Get();
    return playerId < context->playerArray.Count() ? context->playerArray[playerId].codedName.Get() : nullptr;
}

const char16_t* CharCliPlayerGetCharName(uint32_t playerId) {
    const CharCliContext* context = CharCliGetContext();
    return playerId < context->playerArray.Count() ? context->playerArray[playerId].name.Get() : nullptr;
}

uint32_t CharCliPlayerGetFlags(uint32_t playerId) {
    const CharCliContext* context = CharCliGetContext();
    return playerId < context->playerArray.Count() ? context->playerArray[playerId].flags : 0;
}

// The bit number wraps at 32, which keeps the shift defined: bit 33 tests bit 1. A player without
// a row has no flags set.
uint32_t CharCliPlayerTestFlag(uint32_t playerId, uint32_t bit) {
    return (CharCliPlayerGetFlags(playerId) >> (bit % 32)) & 1;
}

uint32_t CharCliPlayerGetTitle(uint32_t playerId) {
    const CharCliContext* context = CharCliGetContext();
    return playerId < context->playerArray.Count() ? context->playerArray[playerId].title : 0;
}

uint32_t CharCliPlayerFindByName(const char16_t* name) {
    if (!name)
        return 0;
    const CharCliContext* context = CharCliGetContext();
    // The search starts at 1 because 0 is the answer for not found. Rows without a name are
    // skipped, and the first match wins.
    for (uint32_t id = 1; id < context->playerArray.Count(); ++id) {
        const char16_t* candidate = context->playerArray[id].name.Get();
        if (candidate && !StrCmp(candidate, name, 0xFFFFFFFF))
            return id;
    }
    return 0;
}

// Takes two steps: the player's linkTarget, then the owner recorded in the target's group. Both
// rows must exist, unlike in CharCliPlayerGetLinkValue, which answers 0 for a missing one.
uint32_t CharCliPlayerGetLinkGroup(uint32_t playerId) {
    const CharCliContext* context = CharCliGetContext();
    if (playerId >= context->playerArray.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    const uint32_t target = context->playerArray[playerId].linkTarget;
    if (target >= context->playerArray.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    return context->playerArray[target].linkGroup.owner;
}

uint32_t CharCliPlayerGetLinkValue(uint32_t playerId) {
    const CharCliContext* context = CharCliGetContext();
    if (playerId >= context->playerArray.Count())
        return 0;
    const uint32_t target = context->playerArray[playerId].linkTarget;
    return target < context->playerArray.Count() ? context->playerArray[target].linkGroup.value : 0;
}

// Returns the members counted in this player's own group, not in the group the player is linked
// to. The pointer refers to the stored list, so it is valid only until the table or the group
// changes.
const uint32_t* CharCliPlayerGetLinkMembers(uint32_t playerId, uint32_t* count) {
    ASSERT(count);
    const CharCliContext* context = CharCliGetContext();
    *count = 0;
    if (playerId >= context->playerArray.Count())
        return nullptr;
    const TArray<uint32_t>& members = context->playerArray[playerId].linkGroup.members;
    *count = members.Count();
    return members.Ptr();
}

// The result is the masked flag, 0 or 0x800, and not 0 or 1, so it should be tested for non-zero.
uint32_t CharCliControlledSummaryBit() {
    const CharCliContext* context = CharCliGetContext();
    const uint32_t id = context->localPlayerId;
    if (!id || id >= context->playerArray.Count())
        return 0;
    return context->playerArray[id].summary.flags & 0x800;
}

const char16_t* CharCliGetLocalName() {
    return CharCliGetContext()->localName.Get();
}

uint32_t CharCliAppearanceSet(uint32_t slot, uint32_t value) {
    return CharDataAppearanceSet(slot, value);
}

uint32_t CharCliAppearanceGet(uint32_t slot, uint32_t appearance) {
    return CharDataAppearanceGet(slot, appearance);
}

void CharCliExperienceGetSkillBounds(uint32_t experience, uint32_t* current, uint32_t* next) {
    CharDataExperienceGetSkillBounds(experience, current, next);
}

uint32_t CharCliSkillGetPrice(uint32_t index, uint32_t reduced) {
    return CharDataSkillGetPrice(index, reduced);
}

// ---- Receivers: players and monster classes ----

bool CharCliRecvMonsterClass(uint32_t classIndex, const CharInfo& info, CodedString name) {
    if (classIndex >= CHAR_MAX_MONSTER_CLASS)
        return CharCliDetail::Fail(86, "class index past the limit");
    // The name is checked before the table is touched, so a refused message leaves the old row
    // intact. A null name is allowed and stores none.
    if (name && !TextValidateCoded(name))
        return CharCliDetail::Fail(86, "bad coded name");
    CharCliContext* context = CharCliGetContext();
    if (classIndex >= context->monsterArray.Count())
        context->monsterArray.SetCount(classIndex + 1);
    CharMonsterClass& row = context->monsterArray[classIndex];
    row.info = info;
    row.name.Set(name);
    // The composites belong to the previous definition of the class, so they are dropped. A list
    // for the new one has to arrive after this message, by CharCliRecvMonsterComposites.
    row.composites.Clear();
    return true;
}

bool CharCliRecvMonsterComposites(uint32_t classIndex, uint32_t count, const uint32_t* ids) {
    if (classIndex >= CHAR_MAX_MONSTER_CLASS)
        return CharCliDetail::Fail(87, "class index past the limit");
    if (count && !ids)
        return CharCliDetail::Fail(87, "no composite ids");
    CharCliContext* context = CharCliGetContext();
    // The list may be received for a class that has no row yet; the table then grows just as it
    // does for the class message. A count of 0 empties the list and needs no ids.
    if (classIndex >= context->monsterArray.Count())
        context->monsterArray.SetCount(classIndex + 1);
    TArray<uint32_t>& list = context->monsterArray[classIndex].composites;
    list.SetAlloc(count, count);
    for (uint32_t i = 0; i < count; ++i)
        list[i] = ids[i];
    return true;
}

bool CharCliRecvPlayerName(uint32_t playerId, const char16_t* name) {
    if (!CharCliDetail::PlayerIdOk(playerId))
        return CharCliDetail::Fail(88, "player id past the limit");
    if (!CharCliDetail::PlainNameOk(name))
        return CharCliDetail::Fail(88, "bad character in the name");
    CharCliContext* context = CharCliGetContext();
    CharCliPlayerGrow(context, playerId);
    CharCliPlayer& player = context->playerArray[playerId];
    // A name without an agent unbinds the row: agent and summary are emptied until
    // CharCliRecvPlayer fills them. Flags, title and link are kept.
    player.agent = 0;
    player.summary = {};
    player.name.Set(name ? name : u"");
    // The coded form is built once here, so that CharCliPlayerGetName can hand out a stored
    // string. Both forms have to be set together or they would disagree.
    player.codedName.Set(CharCliDetail::PlayerCodedName(name));
    return true;
}

bool CharCliRecvPlayer(uint32_t playerId, AgentId agent, const CharInfo& summary, const char16_t* name) {
    if (!CharCliDetail::PlayerIdOk(playerId))
        return CharCliDetail::Fail(89, "player id past the limit");
    if (agent >= AGENT_MAX_ID)
        return CharCliDetail::Fail(89, "agent id past the limit");
    if (!CharCliDetail::PlainNameOk(name))
        return CharCliDetail::Fail(89, "bad character in the name");
    CharCliContext* context = CharCliGetContext();
    CharCliPlayerGrow(context, playerId);
    CharCliPlayer& player = context->playerArray[playerId];
    player.agent = agent;
    player.summary = summary;
    // The bit is added to the flags already there, so bits set earlier by CharCliRecvPlayerFlags
    // survive.
    player.flags |= CHAR_PLAYER_FLAG_FILLED;
    player.name.Set(name ? name : u"");
    player.codedName.Set(CharCliDetail::PlayerCodedName(name));
    // The hook is optional and needs an agent to act on, so a player without one only has the
    // summary stored.
    if (agent && CharCliView().setProfessions)
        CharCliView().setProfessions(agent, summary.primary, summary.secondary);
    return true;
}

bool CharCliRecvPlayerGone(uint32_t playerId) {
    if (!CharCliDetail::PlayerIdOk(playerId))
        return CharCliDetail::Fail(90, "player id past the limit");
    CharCliContext* context = CharCliGetContext();
    CharCliPlayerGrow(context, playerId);
    if (const AgentId agent = context->playerArray[playerId].agent)
        CharCliAgentRemove(agent);
    // The row is fetched again after the agent's removal, so no reference is held across that
    // call.
    CharCliPlayer& player = context->playerArray[playerId];
    // The re-created record links to nobody: it leaves the group it was counted in, or a later link
    // would count it twice.
    if (player.linkTarget && player.linkTarget < context->playerArray.Count())
        CharCliDetail::RemoveMember(&context->playerArray[player.linkTarget].linkGroup.members, playerId);
    // Starting from a new record resets agent, summary, flags, title and link in one step. The two
    // names are carried over, so the player can still be named after leaving.
    CharCliPlayer fresh;
    fresh.name = player.name;
    fresh.codedName = player.codedName;
    player = fresh;
    return true;
}

bool CharCliRecvPlayerFlags(uint32_t playerId, uint32_t setBits, uint32_t clearBits) {
    if (!CharCliDetail::PlayerIdOk(playerId))
        return CharCliDetail::Fail(60, "player id past the limit");
    CharCliContext* context = CharCliGetContext();
    CharCliPlayerGrow(context, playerId);
    uint32_t& flags = context->playerArray[playerId].flags;
    // Bits are cleared first and set afterwards, so a bit in both masks ends up set. Flags 6 with
    // setBits 1 and clearBits 3 become 4 and then 5. The notice carries the resulting flags, not
    // setBits.
    flags = (flags & ~clearBits) | setBits;
    const uint32_t notice[3] = {playerId, clearBits, flags};
    CharCliDetail::Broadcast(UI_MSG_PLAYER_FLAGS, notice);
    return true;
}

bool CharCliRecvPlayerTitle(uint32_t playerId, uint32_t titleId) {
    if (!CharCliDetail::PlayerIdOk(playerId))
        return CharCliDetail::Fail(244, "player id past the limit");
    CharCliContext* context = CharCliGetContext();
    CharCliPlayerGrow(context, playerId);
    context->playerArray[playerId].title = titleId;
    const uint32_t notice[2] = {playerId, titleId};
    CharCliDetail::Broadcast(UI_MSG_PLAYER_TITLE, notice);
    return true;
}

bool CharCliRecvPlayerLink(uint32_t playerId, uint32_t targetId) {
    if (!CharCliDetail::PlayerIdOk(playerId))
        return CharCliDetail::Fail(177, "player id past the limit");
    CharCliContext* context = CharCliGetContext();
    CharCliPlayerGrow(context, playerId);
    const uint32_t oldTarget = context->playerArray[playerId].linkTarget;
    // An unchanged link is left alone; adding the player again would be needless and would raise a
    // notice for nothing.
    if (targetId == oldTarget)
        return true;
    // Only the player's own row is grown, so the target must already be in the table. Both targets
    // are checked before anything is changed, and a refusal leaves the groups as they were.
    if (targetId >= context->playerArray.Count())
        return CharCliDetail::Fail(177, "link target past the table");
    if (oldTarget >= context->playerArray.Count())
        return CharCliDetail::Fail(177, "old link target past the table");
    if (oldTarget)
        CharCliDetail::RemoveMember(&context->playerArray[oldTarget].linkGroup.members, playerId);
    // The member lists and linkTarget have to change together. When player 5 moves from 2 to 3, it
    // leaves the group of 2, gets target 3 and joins the group of 3; with a new target of 0 it
    // only leaves.
    context->playerArray[playerId].linkTarget = targetId;
    // Target 0 is no link: nobody is counted in player 0's group, as nobody is taken out of it.
    if (targetId)
        context->playerArray[targetId].linkGroup.members.Add(playerId);
    const uint32_t notice[1] = {playerId};
    CharCliDetail::Broadcast(UI_MSG_PLAYER_LINK_CHANGED, notice);
    return true;
}

bool CharCliRecvPlayerLinkValue(uint32_t playerId, uint32_t value) {
    if (!CharCliDetail::PlayerIdOk(playerId))
        return CharCliDetail::Fail(176, "player id past the limit");
    CharCliContext* context = CharCliGetContext();
    CharCliPlayerGrow(context, playerId);
    CharLinkGroup& group = context->playerArray[playerId].linkGroup;
    // The owner is recorded here and not when a member joins, so CharCliPlayerGetLinkGroup depends
    // on this message having been received for the target.
    group.owner = playerId;
    group.value = value;
    // A frame may change the table while it hears the notice: walk a copy.
    const TArray<uint32_t> members = group.members;
    // The value is shared by the group, so each member gets a notice of its own. The owner gets
    // one only if it is in the list.
    for (uint32_t member : members) {
        const uint32_t notice[1] = {member};
        CharCliDetail::Broadcast(UI_MSG_PLAYER_LINK_CHANGED, notice);
    }
    return true;
}

bool CharCliRecvLocalName(const char16_t* name) {
    // It stands in for the player's coded name.
    if (name && *name && !TextValidateCoded(name))
        return CharCliDetail::Fail(175, "bad coded name");
    // The name is copied, and from then on it takes precedence over the stored names in
    // CharCliAgentGetName and CharCliPlayerGetName until the context is reset.
    CharCliGetContext()->localName.Set(name ? name : u"");
    return true;
}
