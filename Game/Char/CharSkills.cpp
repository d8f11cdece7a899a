// Skill bars of the agents the server reports and the player's known skills.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace CharSkillsDetail {

// What every other filled hot key loses when one skill spends its adrenaline.
constexpr uint32_t ADRENALINE_SPENT = 25;
constexpr float ADRENALINE_GAIN_SHOWN = 25.0f;
// The longest time that a signed 32-bit difference can hold; also the answer for a disabled skill.
constexpr uint32_t MAX_RECHARGE_MS = 0x7FFFFFFF;
// Rounded up to whole words: 33 skills would need (33 + 31) / 32 = 2.
constexpr uint32_t KNOWN_SKILL_WORDS = (SKILL_COUNT + 31) / 32;

uint32_t FloatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Agent 0 is accepted only in a client with the synth flag.
void CheckAgent(AgentId agent) {
    ASSERT(agent || (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH));
}

// The bars are sorted by agent. The result is the agent's place, or the place to insert it, and
// may equal the count.
uint32_t LowerBound(const CharCliContext* context, AgentId agent) {
    const CharHotKeyState* begin = context->hotKeyStates.begin();
    const CharHotKeyState* end = context->hotKeyStates.end();
    return uint32_t(
        std::lower_bound(begin, end, agent,
                         [](const CharHotKeyState& state, AgentId id) { return state.agent < id; }) -
        begin);
}

// Null for an agent without a bar. The pointer goes into the array, so do not keep it across
// CreateBar or CharCliSkillBarRemove, which shift the entries.
CharHotKeyState* FindBar(AgentId agent) {
    CharCliContext* context = CharCliGetContext();
    const uint32_t at = LowerBound(context, agent);
    if (at < context->hotKeyStates.Count() && context->hotKeyStates[at].agent == agent)
        return &context->hotKeyStates[at];
    return nullptr;
}

// Call only when FindBar found nothing, since a second entry for the agent would be inserted
// without a check. The result is taken after the insertion, when the entry is in its final place.
CharHotKeyState* CreateBar(AgentId agent) {
    CharCliContext* context = CharCliGetContext();
    const uint32_t at = LowerBound(context, agent);
    CharHotKeyState state;
    state.agent = agent;
    context->hotKeyStates.Insert(at, state);
    return &context->hotKeyStates[at];
}

// The first hot key holding (skill, copy), CHAR_HOTKEY_NONE when none does.
uint32_t FindHotKey(const CharHotKeyState* state, uint32_t skill, uint32_t copy) {
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        if (state->hotKey[i].skill == skill && state->hotKey[i].copy == copy)
            return i;
    return CHAR_HOTKEY_NONE;
}

// An end that never reads as ready or as disabled.
uint32_t RechargeEnd(uint64_t ms) {
    // The cap keeps the signed difference in CharCliSkillBarGetRecharge from turning negative; the
    // sum itself may wrap with the clock.
    uint32_t end = TimeGetMs() + uint32_t(std::min<uint64_t>(ms, MAX_RECHARGE_MS));
    // A loop, because stepping over one reserved value could land on the other.
    while (end == 0 || end == CHAR_RECHARGE_DISABLED)
        ++end;
    return end;
}

// Skill 0 passes, as it marks an empty hot key; receivers that need a real skill reject 0
// themselves.
bool SkillOk(uint32_t msgId, uint32_t skill, uint32_t copy) {
    if (skill >= SKILL_COUNT)
        return CharCliFail(msgId, "skill id past the skill table");
    if (copy > CHAR_MAX_SKILL_COPY)
        return CharCliFail(msgId, "copy past 16 bits");
    return true;
}

bool HotKeyOk(uint32_t msgId, uint32_t hotKey) {
    return hotKey < CHAR_SKILL_HOTKEYS || CharCliFail(msgId, "hot key past the bar");
}

// Loads the models of a skill's effects ahead of use, in the game map only. Effect ids outside the
// table and effects without a file are passed over.
void PreloadEffects(uint32_t skill) {
    if (MissionCliGetMap() != MISSION_MAP_GAME || !skill || skill >= SKILL_COUNT)
        return;
    const ConstSkill* row = ConstSkillGet(skill);
    for (uint32_t effect : row->effects) {
        if (effect >= EFFECT_COUNT)
            continue;
        const uint32_t fileId = ConstEffectGet(effect)->fileId;
        if (!fileId || !CharCliWorld().modelPreload)
            continue;
        char16_t path[3];
        MakeArchiveFilePath(fileId, path);
        CharCliWorld().modelPreload(path);
    }
}

// The bar can be edited in an outpost, or anywhere in a synth client.
bool MayEditBar() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST ||
           (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH);
}

// Takes one agent off the front of the queue and lets its shown adrenaline catch up with the real
// value. CharCliSkillBarAddAdrenaline queues one entry for each call it arranges.
void ShowAdrenaline() {
    CharCliContext* context = CharCliGetContext();
    // The context's reset empties the queue while the view may still hold its steps.
    if (!context->skillAdrenalineUpdateArray.Count())
        return;
    const AgentId agent = context->skillAdrenalineUpdateArray[0];
    context->skillAdrenalineUpdateArray.DeleteOrdered(0);
    CharHotKeyState* state = FindBar(agent);
    // The bar may have been removed between the gain and this call.
    if (!state)
        return;
    for (CharHotKey& key : state->hotKey)
        key.adrenalineShown = key.adrenaline;
    CharCliBroadcast(UI_MSG_ADRENALINE_SHOWN, {agent});
}

// Zeroes a hot key's adrenaline, telling the view when it showed some.
void ClearAdrenaline(AgentId agent, CharHotKey* key) {
    const bool shown = key->adrenalineShown != 0;
    // Both values are zeroed before the broadcast, so a listener that asks for them gets 0.
    key->adrenaline = 0;
    key->adrenalineShown = 0;
    if (shown)
        CharCliBroadcast(UI_MSG_ADRENALINE_SHOWN, {agent});
}

// Message arguments are 32-bit words, so the two times in seconds travel as the bits of their
// floats.
void AnnounceRecharge(AgentId agent, const CharHotKey& key, float remaining, float total) {
    CharCliBroadcast(UI_MSG_SKILL_RECHARGE,
                     {agent, key.skill, key.copy, FloatBits(remaining), FloatBits(total)});
}

// Sets at in both cases, to the entry or to its insertion place, so SetCopiesEntry can insert
// without a second search.
CharSkillCopies* FindCopies(CharCliContext* context, uint32_t skill, uint32_t* at) {
    CharSkillCopies* begin = context->skillCopies.begin();
    CharSkillCopies* end = context->skillCopies.end();
    CharSkillCopies* it = std::lower_bound(
        begin, end, skill, [](const CharSkillCopies& entry, uint32_t id) { return entry.skill < id; });
    *at = uint32_t(it - begin);
    return it != end && it->skill == skill ? it : nullptr;
}

// Changes the count of an existing entry or inserts one in order; it does not touch the known bit,
// which callers set themselves.
void SetCopiesEntry(CharCliContext* context, uint32_t skill, uint32_t copies) {
    uint32_t at;
    if (CharSkillCopies* entry = FindCopies(context, skill, &at))
        entry->copies = copies;
    else
        context->skillCopies.Insert(at, CharSkillCopies{skill, copies});
}

void RemoveCopiesEntry(CharCliContext* context, uint32_t skill) {
    uint32_t at;
    if (FindCopies(context, skill, &at))
        context->skillCopies.DeleteOrdered(at);
}

// Skill 0 stands for no skill, so its bit must stay clear; the enumeration asserts on that.
bool KnownSkillOk(uint32_t msgId, uint32_t skill) {
    if (!skill)
        return CharCliFail(msgId, "skill 0 cannot be known");
    if (skill >= SKILL_COUNT)
        return CharCliFail(msgId, "skill id past the skill table");
    return true;
}

// Orders by skill and then copy, the pair that identifies a hot key's content. Both the sort and
// the search in CharCliSkillBarSet must use it.
bool HotKeyLess(const CharHotKey& a, const CharHotKey& b) {
    return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
}

}  // namespace CharSkillsDetail

using namespace CharSkillsDetail;

// Empties the adrenaline queue too; a deferred ShowAdrenaline that runs later finds nothing and
// returns.
void CharCliSkillsReset(CharCliContext* context) {
    context->hotKeyStates.Clear();
    context->skillBits2.Clear();
    context->knownSkills.Clear();
    context->skillCopies.Clear();
    context->skillAdrenalineUpdateArray.Clear();
}

// ---- Queries ----

void CharCliSkillBarGetHotKey(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    // An agent without a bar reads as an empty hot key, skill 0 and copy 0.
    const CharHotKeyState* state = FindBar(agent);
    *skill = state ? state->hotKey[hotKey].skill : 0;
    *copy = state ? state->hotKey[hotKey].copy : 0;
}

// Gives the shown value, not the gathered one, so a fresh gain appears only after ShowAdrenaline
// has run.
uint32_t CharCliSkillBarGetAdrenaline(AgentId agent, uint32_t hotKey) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharHotKeyState* state = FindBar(agent);
    return state ? state->hotKey[hotKey].adrenalineShown : 0;
}

bool CharCliSkillBarGetFlag(AgentId agent, uint32_t hotKey) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharHotKeyState* state = FindBar(agent);
    return state && (state->flags >> hotKey & 1);
}

// Pending skills are kept by skill and copy rather than by hot key, so the answer follows a skill
// that is moved on the bar.
bool CharCliSkillBarIsPending(AgentId agent, uint32_t hotKey) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharHotKeyState* state = FindBar(agent);
    if (!state)
        return false;
    // Must be packed as in CharCliSkillBarAddPending: skill 5, copy 2 gives 0x00050002.
    const uint32_t key = state->hotKey[hotKey].skill << 16 | state->hotKey[hotKey].copy;
    for (const CharPendingSkill& pending : state->pending)
        if (pending.key == key)
            return true;
    return false;
}

bool CharCliSkillBarIsActive(AgentId agent, uint32_t hotKey) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharHotKeyState* state = FindBar(agent);
    return state && state->active == hotKey;
}

// Milliseconds left, with 0 meaning ready and MAX_RECHARGE_MS meaning disabled.
uint32_t CharCliSkillBarGetRecharge(AgentId agent, uint32_t hotKey) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharHotKeyState* state = FindBar(agent);
    if (!state)
        return 0;
    const uint32_t end = state->hotKey[hotKey].rechargeEnd;
    if (!end)
        return 0;
    if (end == CHAR_RECHARGE_DISABLED)
        return MAX_RECHARGE_MS;
    const int32_t left = int32_t(end - TimeGetMs());
    // Once the time has run out the answer stays at 1, because only a change of rechargeEnd to 0,
    // as CharCliSkillBarEndRecharge makes, marks the skill ready.
    return left > 0 ? uint32_t(left) : 1;
}

// Start with position 0 and call until it returns false. Skills come in ascending order, and
// position moves to the bit after the one returned.
bool CharCliKnownSkillEnum(uint32_t* position, uint32_t* skill, uint32_t* copies) {
    const CharCliContext* context = CharCliGetContext();
    const uint32_t words = context->knownSkills.Count();
    // Position 37 means word 1 with the lowest 5 bits masked off, so the search resumes at bit 37.
    // A position past the last word ends the walk without a search.
    const uint32_t next = *position / 32 < words
                              ? context->knownSkills.FindNextSet(*position / 32, ~0u << (*position % 32))
                              : ~0u;
    if (next == ~0u) {
        *skill = 0;
        *copies = 0;
        return false;
    }
    *skill = next;
    *copies = CharCliKnownSkillGetCopies(next);
    ASSERT(*skill);
    ASSERT(*copies);
    *position = next + 1;
    return true;
}

bool CharCliKnownSkillIsSet(uint32_t skill) {
    return CharCliGetContext()->knownSkills.Test(skill);
}

// The known bit decides: without it the answer is 0 even if a copies entry exists, and with it a
// missing entry means one copy.
uint32_t CharCliKnownSkillGetCopies(uint32_t skill) {
    CharCliContext* context = CharCliGetContext();
    if (!context->knownSkills.Test(skill))
        return 0;
    uint32_t at;
    const CharSkillCopies* entry = FindCopies(context, skill, &at);
    return entry ? entry->copies : 1;
}

// ---- The player's edits ----

void CharCliSkillBarUse(AgentId agent, uint32_t hotKey, AgentId target) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharHotKeyState* state = FindBar(agent);
    // Uses are sent only in the game map and only for an agent whose bar is known. The skill comes
    // from the hot key at this moment.
    if (!state || MissionCliGetMap() != MISSION_MAP_GAME)
        return;
    CharMsgSend28(agent, state->hotKey[hotKey].skill, state->hotKey[hotKey].copy, target);
}

void CharCliSkillBarCancel(AgentId agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharHotKeyState* state = FindBar(agent);
    // The same conditions as for a use; the message names the skill and copy, not the hot key.
    if (!state || MissionCliGetMap() != MISSION_MAP_GAME)
        return;
    CharMsgSend29(agent, state->hotKey[hotKey].skill, state->hotKey[hotKey].copy);
}

void CharCliSkillBarSetHotKey(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    CharHotKeyState* state = FindBar(agent);
    if (!state || !MayEditBar())
        return;
    // The server is told and the bar changes at once, without waiting for an answer.
    CharMsgSend92(agent, hotKey, skill, copy);
    // The zeros reset adrenaline, shown adrenaline and recharge, which belonged to the skill that
    // was there before.
    state->hotKey[hotKey] = CharHotKey{0, 0, 0, skill, copy};
    state->flags &= ~(1u << hotKey);
    CharCliBroadcast(UI_MSG_SKILL_BAR_CHANGED, {agent});
}

// Replaces the whole bar with the given skills. Hot keys past the count become empty, and all
// flags are dropped.
void CharCliSkillBarLoad(AgentId agent, uint32_t count, const uint32_t* skills) {
    CharHotKeyState* state = FindBar(agent);
    if (!state || !MayEditBar())
        return;
    CharMsgSend93(agent, count, skills);
    // Limits only the local copy; the message above carries the caller's count.
    count = std::min(count, CHAR_SKILL_HOTKEYS);
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
        state->hotKey[i] = CharHotKey{};
        if (i >= count)
            continue;
        // Repeated skills are numbered by their earlier appearances: skills 7, 3, 7 get copies 0,
        // 0 and 1.
        uint32_t copy = 0;
        for (uint32_t j = 0; j < i; ++j)
            copy += skills[j] == skills[i];
        state->hotKey[i].skill = skills[i];
        state->hotKey[i].copy = copy;
    }
    state->flags = 0;
    CharCliBroadcast(UI_MSG_SKILL_BAR_CHANGED, {agent});
}

// Works on every map, unlike the other bar edits. The contents move with their adrenaline and
// recharge.
void CharCliSkillBarSwap(AgentId agent, uint32_t hotKey1, uint32_t hotKey2) {
    ASSERT(hotKey1 < CHAR_SKILL_HOTKEYS);
    ASSERT(hotKey2 < CHAR_SKILL_HOTKEYS);
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return;
    CharHotKey& a = state->hotKey[hotKey1];
    CharHotKey& b = state->hotKey[hotKey2];
    // Two filled hot keys are sent as a swap, a single filled one as a move to the other's place;
    // two empty ones send nothing. This must come before the swap below, which changes what a and
    // b hold.
    if (a.skill && b.skill)
        CharMsgSend94(agent, a.skill, a.copy, b.skill, b.copy);
    else if (a.skill)
        CharMsgSend95(agent, a.skill, a.copy, hotKey2);
    else if (b.skill)
        CharMsgSend95(agent, b.skill, b.copy, hotKey1);
    std::swap(a, b);
    const uint32_t bit1 = state->flags >> hotKey1 & 1;
    const uint32_t bit2 = state->flags >> hotKey2 & 1;
    // Each flag follows its skill: with flags 0b0001, swapping hot keys 0 and 2 gives 0b0100.
    state->flags = (state->flags & ~(1u << hotKey1 | 1u << hotKey2)) | bit2 << hotKey1 | bit1 << hotKey2;
    CharCliBroadcast(UI_MSG_SKILL_BAR_CHANGED, {agent});
}

// Counts the uses of a skill that are still pending. Only the first is announced; further ones
// raise refCount, and CharCliSkillBarReleasePending must be called once for each.
void CharCliSkillBarAddPending(AgentId agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return;
    // The mask keeps the copy within the low 16 bits, so it cannot alter the skill in the upper
    // half.
    const uint32_t key = skill << 16 | (copy & CHAR_MAX_SKILL_COPY);
    CharPendingSkill* begin = state->pending.begin();
    CharPendingSkill* it = std::lower_bound(begin, state->pending.end(), key,
                                            [](const CharPendingSkill& p, uint32_t k) { return p.key < k; });
    if (it != state->pending.end() && it->key == key) {
        ++it->refCount;
        return;
    }
    state->pending.Insert(uint32_t(it - begin), CharPendingSkill{key, 1});
    CharCliBroadcast(UI_MSG_SKILL_PENDING, {agent, skill, copy, 1});
}

// ---- Receivers ----

bool CharCliSkillBarSetFlag(AgentId agent, uint32_t hotKey, uint32_t value) {
    if (!HotKeyOk(100, hotKey))
        return false;
    CharHotKeyState* state = FindBar(agent);
    // In the receivers an agent without a bar is no error: the message is accepted and dropped,
    // and false is kept for malformed values.
    if (!state)
        return true;
    if (value)
        state->flags |= 1u << hotKey;
    else
        state->flags &= ~(1u << hotKey);
    CharCliBroadcast(UI_MSG_HOTKEY_FLAG, {agent, hotKey, value});
    return true;
}

bool CharCliSkillBarSetFlags(AgentId agent, uint32_t mask) {
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return true;
    // Only hot keys whose bit differs are announced: old 0b0101 and new 0b0110 give 0b0011, so key
    // 0 goes off and key 1 goes on.
    const uint32_t changed = state->flags ^ mask;
    // Stored before the broadcasts, so a listener sees the complete new mask from the first one
    // on.
    state->flags = mask;
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        if (changed >> i & 1)
            CharCliBroadcast(UI_MSG_HOTKEY_FLAG, {agent, i, mask >> i & 1});
    return true;
}

// At most one hot key is active. The old one is announced as off before the new one is announced
// as on.
bool CharCliSkillBarSetActive(AgentId agent, uint32_t skill, uint32_t copy) {
    if (!SkillOk(104, skill, copy))
        return false;
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return true;
    // A skill that no hot key holds changes nothing, as every look-up by skill and copy.
    const uint32_t index = FindHotKey(state, skill, copy);
    if (index == CHAR_HOTKEY_NONE || index == state->active)
        return true;
    const uint32_t previous = state->active;
    state->active = index;
    if (previous != CHAR_HOTKEY_NONE)
        CharCliBroadcast(UI_MSG_HOTKEY_ACTIVE,
                         {agent, state->hotKey[previous].skill, state->hotKey[previous].copy, 0});
    CharCliBroadcast(UI_MSG_HOTKEY_ACTIVE, {agent, skill, copy, 1});
    return true;
}

bool CharCliSkillBarClearActive(AgentId agent) {
    CharHotKeyState* state = FindBar(agent);
    // Nothing is broadcast when no hot key was active.
    if (!state || state->active == CHAR_HOTKEY_NONE)
        return true;
    const uint32_t previous = state->active;
    state->active = CHAR_HOTKEY_NONE;
    CharCliBroadcast(UI_MSG_HOTKEY_ACTIVE,
                     {agent, state->hotKey[previous].skill, state->hotKey[previous].copy, 0});
    return true;
}

// Adds the amount to each hot key that uses adrenaline, but leaves the shown value to
// ShowAdrenaline, so the view can time the change.
bool CharCliSkillBarAddAdrenaline(AgentId agent, uint32_t amount) {
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return true;
    bool gathered = false;
    for (CharHotKey& key : state->hotKey) {
        // Skills that are recharging or disabled gather nothing, since both have a nonzero
        // rechargeEnd.
        if (key.rechargeEnd || !key.skill || key.skill >= SKILL_COUNT)
            continue;
        const uint32_t cost = ConstSkillGet(key.skill)->adrenaline;
        if (!cost)
            continue;
        // Stops at the skill's cost: 90 of 100 plus 25 gives 100. The sum is made in 64 bits so
        // that a huge amount cannot wrap to a small value.
        key.adrenaline = uint32_t(std::min<uint64_t>(cost, uint64_t(key.adrenaline) + amount));
        gathered = true;
    }
    if (!gathered)
        return true;
    CharCliBroadcast(UI_MSG_ADRENALINE_GAINED, {agent, FloatBits(ADRENALINE_GAIN_SHOWN)});
    // Queued before the call is arranged, because without a defer hook ShowAdrenaline runs
    // immediately and expects the entry.
    CharCliGetContext()->skillAdrenalineUpdateArray.Add(agent);
    if (CharCliView().defer)
        CharCliView().defer(&ShowAdrenaline);
    else
        ShowAdrenaline();
    return true;
}

bool CharCliSkillBarClearAdrenaline(AgentId agent) {
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return true;
    // Real and shown values go together here, so a step still queued for this agent changes
    // nothing when it runs.
    for (CharHotKey& key : state->hotKey)
        key.adrenaline = key.adrenalineShown = 0;
    CharCliBroadcast(UI_MSG_ADRENALINE_SHOWN, {agent});
    return true;
}

// Sets the real and the shown value at once, without the delay of a gain. The value is stored as
// received, not limited to the skill's cost.
bool CharCliSkillBarSetAdrenaline(AgentId agent, uint32_t skill, uint32_t copy, uint32_t value) {
    if (!skill)
        return CharCliFail(209, "skill 0");
    if (!SkillOk(209, skill, copy))
        return false;
    CharHotKeyState* state = FindBar(agent);
    const uint32_t index = state ? FindHotKey(state, skill, copy) : CHAR_HOTKEY_NONE;
    if (index == CHAR_HOTKEY_NONE)
        return true;
    state->hotKey[index].adrenaline = state->hotKey[index].adrenalineShown = value;
    CharCliBroadcast(UI_MSG_ADRENALINE_SHOWN, {agent});
    return true;
}

// The skill used loses all its adrenaline and every other filled hot key loses a fixed part.
bool CharCliSkillBarSpendAdrenaline(AgentId agent, uint32_t skill, uint32_t copy) {
    if (!skill)
        return CharCliFail(210, "skill 0");
    if (!SkillOk(210, skill, copy))
        return false;
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return true;
    for (CharHotKey& key : state->hotKey) {
        if (key.skill == skill && key.copy == copy) {
            key.adrenaline = key.adrenalineShown = 0;
        } else if (key.skill) {
            // Taking the smaller of the two keeps the unsigned value from wrapping: 40 becomes 15,
            // and 10 becomes 0.
            key.adrenaline -= std::min(key.adrenaline, ADRENALINE_SPENT);
            key.adrenalineShown -= std::min(key.adrenalineShown, ADRENALINE_SPENT);
        }
    }
    CharCliBroadcast(UI_MSG_ADRENALINE_SHOWN, {agent});
    return true;
}

// Stores the bits as received, with no check and no notice.
bool CharCliKnownSkillSetSecond(uint32_t bytes, const void* data) {
    CharCliContext* context = CharCliGetContext();
    context->skillBits2.SetBytes(data, bytes);
    return true;
}

// Exchanges one copy of the source skill for the target, first among the known skills and then on
// the controlled character's bar. All refusals come before the first change.
bool CharCliKnownSkillReplace(uint32_t target, uint32_t source, uint32_t sourceCopy) {
    if (!KnownSkillOk(214, target) || !KnownSkillOk(214, source))
        return false;
    if (target == source)
        return CharCliFail(214, "a skill replaces itself");
    CharCliContext* context = CharCliGetContext();
    uint32_t at;
    if (FindCopies(context, target, &at))
        return CharCliFail(214, "the target skill is already held more than once");
    const CharSkillCopies* sourceEntry = FindCopies(context, source, &at);
    // No entry means a single copy, so then only sourceCopy 0 is accepted.
    const uint32_t copies = sourceEntry ? sourceEntry->copies : 1;
    if (sourceCopy >= copies)
        return CharCliFail(214, "the source copy is not held");

    context->knownSkills.SetBit(target);
    CharCliBroadcast(UI_MSG_KNOWN_SKILL_ADDED, {target, 0, ~0u});
    // The last copy takes the known bit with it; otherwise only the count falls.
    if (copies < 2) {
        RemoveCopiesEntry(context, source);
        context->knownSkills.ClearBit(source);
    } else {
        SetCopiesEntry(context, source, copies - 1);
    }
    CharCliBroadcast(UI_MSG_KNOWN_SKILL_REMOVED, {source, sourceCopy});

    const AgentId agent = CharCliAgentGetControlled();
    if (CharHotKeyState* state = agent ? FindBar(agent) : nullptr) {
        const uint32_t index = FindHotKey(state, source, sourceCopy);
        if (index != CHAR_HOTKEY_NONE)
            state->hotKey[index] = CharHotKey{0, 0, 0, target, 0};
        // Copies above the removed one move down to keep the numbers without gaps: of copies 0, 1
        // and 2, losing 1 turns 2 into 1. This must follow the search above, which still needs the
        // old numbers.
        for (CharHotKey& key : state->hotKey)
            if (key.skill == source && key.copy > sourceCopy)
                --key.copy;
        PreloadEffects(target);
        CharCliBroadcast(UI_MSG_SKILL_BAR_CHANGED, {agent});
    }
    // The skill id itself is passed in the pointer argument; listeners must not dereference it.
    FrameBroadcastMsg(UI_MSG_KNOWN_SKILL_REPLACED, reinterpret_cast<void*>(uintptr_t(target)), nullptr);
    return true;
}

bool CharCliSkillBarSetHotKeyServer(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    if (!HotKeyOk(217, hotKey) || !SkillOk(217, skill, copy))
        return false;
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return true;
    // The new skill starts without adrenaline and ready to use.
    state->hotKey[hotKey] = CharHotKey{0, 0, 0, skill, copy};
    PreloadEffects(skill);
    CharCliBroadcast(UI_MSG_SKILL_BAR_CHANGED, {agent});
    return true;
}

// Sets the whole bar from the server. A fresh bar is created when missing and starts clean;
// otherwise the message updates an existing bar and keeps the progress of skills that remain on
// it.
bool CharCliSkillBarSet(AgentId agent, uint32_t count, const uint32_t* skills, const uint32_t* copies,
                        uint32_t fresh) {
    count = std::min(count, CHAR_SKILL_HOTKEYS);
    // Every pair is checked before anything changes, so a bad one near the end cannot leave a
    // half-written bar.
    for (uint32_t i = 0; i < count; ++i)
        if (!SkillOk(218, skills[i], copies[i]))
            return false;
    CharHotKeyState* state = FindBar(agent);
    if (!state) {
        if (!fresh)
            return true;
        state = CreateBar(agent);
    }
    CharHotKey saved[CHAR_SKILL_HOTKEYS];
    const bool keep = !fresh;
    // The old hot keys are copied aside because the loop below overwrites them, and sorted so that
    // each wanted skill can be searched for.
    if (keep) {
        std::copy(std::begin(state->hotKey), std::end(state->hotKey), saved);
        std::sort(std::begin(saved), std::end(saved), HotKeyLess);
    }
    state->active = CHAR_HOTKEY_NONE;
    state->flags = 0;
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
        state->hotKey[i] = CharHotKey{};
        if (i >= count)
            continue;
        const CharHotKey wanted{0, 0, 0, skills[i], copies[i]};
        state->hotKey[i] = wanted;
        if (keep) {
            // A skill that stays keeps its adrenaline and recharge even when it moves to another
            // hot key; a different copy of it counts as another skill.
            const CharHotKey* it = std::lower_bound(std::begin(saved), std::end(saved), wanted, HotKeyLess);
            if (it != std::end(saved) && it->skill == wanted.skill && it->copy == wanted.copy)
                state->hotKey[i] = *it;
        }
        PreloadEffects(skills[i]);
    }
    CharCliBroadcast(UI_MSG_SKILL_BAR_CHANGED, {agent});
    return true;
}

// Replaces the known bits. Bits that no skill can have are removed and logged instead of failing
// the message.
bool CharCliKnownSkillSetAll(uint32_t wordCount, const uint32_t* words) {
    CharCliContext* context = CharCliGetContext();
    bool dropped = (wordCount && (words[0] & 1));
    // Starts at the last word of the skill table, as the words before it hold valid skills only,
    // apart from bit 0 tested above. In any word past the table every set bit is invalid.
    for (uint32_t i = KNOWN_SKILL_WORDS - 1; i < wordCount && !dropped; ++i) {
        const uint32_t valid = i == KNOWN_SKILL_WORDS - 1 ? (1u << (SKILL_COUNT % 32)) - 1 : 0;
        dropped = (words[i] & ~valid) != 0;
    }
    // Words past the table are cut off here; the stray bits in the last word are cleared below.
    context->knownSkills.SetBytes(words, 4 * std::min(wordCount, KNOWN_SKILL_WORDS));
    context->knownSkills.ClearBit(0);
    for (uint32_t bit = SKILL_COUNT; bit < KNOWN_SKILL_WORDS * 32; ++bit)
        context->knownSkills.ClearBit(bit);
    if (dropped)
        LogMsg(LOG_ERROR, "CharCli: message 219: skill 0 and skills past the skill table dropped");
    FrameBroadcastMsg(UI_MSG_KNOWN_SKILLS_REPLACED, nullptr, nullptr);
    return true;
}

bool CharCliKnownSkillAdd(uint32_t skill, uint32_t copies) {
    if (!KnownSkillOk(220, skill))
        return false;
    if (!copies)
        return CharCliFail(220, "no copies");
    // Copies are numbered from 0, so the count may be one more than the highest copy number.
    if (copies > CHAR_MAX_SKILL_COPY + 1)
        return CharCliFail(220, "copies past 16 bits");
    CharCliContext* context = CharCliGetContext();
    context->knownSkills.SetBit(skill);
    SetCopiesEntry(context, skill, copies);
    // Carries the number of the highest copy, which is one less than the count.
    CharCliBroadcast(UI_MSG_KNOWN_SKILL_ADDED, {skill, copies - 1, ~0u});
    return true;
}

// Sets the exact number held: 0 forgets the skill, 1 needs only the known bit, and more also need
// an entry. It sends no notice.
bool CharCliKnownSkillSetCopies(uint32_t skill, uint32_t copies) {
    if (!KnownSkillOk(221, skill))
        return false;
    if (copies > CHAR_MAX_SKILL_COPY + 1)
        return CharCliFail(221, "copies past 16 bits");
    CharCliContext* context = CharCliGetContext();
    if (!copies) {
        context->knownSkills.ClearBit(skill);
        RemoveCopiesEntry(context, skill);
    } else if (copies == 1) {
        context->knownSkills.SetBit(skill);
        RemoveCopiesEntry(context, skill);
    } else {
        context->knownSkills.SetBit(skill);
        SetCopiesEntry(context, skill, copies);
    }
    return true;
}

// Forgets a skill with all its copies. The state is cleared before the first notice goes out.
bool CharCliKnownSkillRemove(uint32_t skill) {
    if (skill >= SKILL_COUNT)
        return CharCliFail(222, "skill id past the skill table");
    CharCliContext* context = CharCliGetContext();
    context->knownSkills.ClearBit(skill);
    uint32_t at;
    uint32_t copies = 1;
    if (const CharSkillCopies* entry = FindCopies(context, skill, &at)) {
        copies = entry->copies;
        context->skillCopies.DeleteOrdered(at);
    }
    // One notice per copy, from the highest down: three copies send 2, 1 and 0. The test uses the
    // value before the decrement, so the unsigned counter ends the loop correctly at 0.
    for (uint32_t c = copies; c-- > 0;)
        CharCliBroadcast(UI_MSG_KNOWN_SKILL_REMOVED, {skill, c});
    return true;
}

// Gives back one use counted by CharCliSkillBarAddPending; the pending mark disappears with the
// last one.
bool CharCliSkillBarReleasePending(AgentId agent, uint32_t skill, uint32_t copy) {
    if (!SkillOk(227, skill, copy))
        return false;
    CharHotKeyState* state = FindBar(agent);
    if (!state)
        return true;
    const uint32_t key = skill << 16 | copy;
    for (uint32_t i = 0; i < state->pending.Count(); ++i) {
        CharPendingSkill& pending = state->pending[i];
        if (pending.key != key)
            continue;
        ASSERT(pending.refCount);
        // Other uses of the same skill are still pending, so the view is not told yet.
        if (--pending.refCount)
            return true;
        state->pending.DeleteOrdered(i);
        CharCliBroadcast(UI_MSG_SKILL_PENDING, {agent, skill, copy, 0});
        return true;
    }
    // A release without a matching use is only logged, and the message still counts as handled.
    LogMsg(LOG_ERROR, "Pending skill %u copy %d not found", skill, int(copy));
    return true;
}

bool CharCliRecvSkillPending(AgentId agent, uint32_t skill, uint32_t copy) {
    if (!SkillOk(228, skill, copy))
        return false;
    // The client adds the controlled character's own before its use leaves.
    if (agent && agent == CharCliAgentGetControlled())
        return true;
    CharCliSkillBarAddPending(agent, skill, copy);
    return true;
}

// Starts a full recharge, so the remaining and total times announced are equal. The hot key's
// adrenaline is lost with it.
bool CharCliSkillBarStartRecharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    if (!SkillOk(229, skill, copy))
        return false;
    CharHotKeyState* state = FindBar(agent);
    const uint32_t index = state ? FindHotKey(state, skill, copy) : CHAR_HOTKEY_NONE;
    if (index == CHAR_HOTKEY_NONE)
        return true;
    CharHotKey& key = state->hotKey[index];
    ClearAdrenaline(agent, &key);
    // Multiplied in 64 bits, as 5000000 seconds already exceed 32 bits in milliseconds;
    // RechargeEnd then caps the result. Zero seconds leave the skill ready.
    key.rechargeEnd = seconds ? RechargeEnd(uint64_t(seconds) * 1000) : 0;
    AnnounceRecharge(agent, key, float(seconds), float(seconds));
    return true;
}

// Marks the skill ready without a broadcast.
bool CharCliSkillBarEndRecharge(AgentId agent, uint32_t skill, uint32_t copy) {
    if (!SkillOk(230, skill, copy))
        return false;
    CharHotKeyState* state = FindBar(agent);
    const uint32_t index = state ? FindHotKey(state, skill, copy) : CHAR_HOTKEY_NONE;
    if (index != CHAR_HOTKEY_NONE)
        state->hotKey[index].rechargeEnd = 0;
    return true;
}

bool CharCliSkillBarDisable(AgentId agent, uint32_t skill, uint32_t copy) {
    if (!SkillOk(231, skill, copy))
        return false;
    CharHotKeyState* state = FindBar(agent);
    const uint32_t index = state ? FindHotKey(state, skill, copy) : CHAR_HOTKEY_NONE;
    if (index == CHAR_HOTKEY_NONE)
        return true;
    CharHotKey& key = state->hotKey[index];
    ClearAdrenaline(agent, &key);
    // A mark instead of a time: the skill stays unusable until another message or edit changes
    // rechargeEnd.
    key.rechargeEnd = CHAR_RECHARGE_DISABLED;
    // Infinite times tell the view that there is no end to count down to.
    AnnounceRecharge(agent, key, INFINITY, INFINITY);
    return true;
}

// Joins a recharge already under way: the end follows from the remaining time, and the total is
// only passed on to the view. Unlike a start, it leaves the adrenaline alone.
bool CharCliSkillBarSetRecharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t totalSeconds,
                                float remainingSeconds) {
    if (!SkillOk(232, skill, copy))
        return false;
    // Infinities, NaN and negative times are refused here, as they cannot be turned into an
    // unsigned number of milliseconds.
    if (!std::isfinite(remainingSeconds) || remainingSeconds < 0)
        return CharCliFail(232, "remaining time not finite or negative");
    CharHotKeyState* state = FindBar(agent);
    const uint32_t index = state ? FindHotKey(state, skill, copy) : CHAR_HOTKEY_NONE;
    if (index == CHAR_HOTKEY_NONE)
        return true;
    CharHotKey& key = state->hotKey[index];
    const double ms = std::round(double(remainingSeconds) * 1000.0);
    // Capped while still a double, because converting one that is too large for the integer type
    // is undefined. Only an exact 0 means ready: 0.0002 seconds rounds to 0 ms but still gets an
    // end, so the skill waits for the end message.
    key.rechargeEnd =
        remainingSeconds == 0 ? 0 : RechargeEnd(uint64_t(std::min<double>(ms, MAX_RECHARGE_MS)));
    AnnounceRecharge(agent, key, remainingSeconds, float(totalSeconds));
    return true;
}

// Drops the bar with its pending skills; an agent without one is ignored. Later messages for the
// agent are passed over until a fresh bar arrives.
void CharCliSkillBarRemove(AgentId agent) {
    CharCliContext* context = CharCliGetContext();
    const uint32_t at = LowerBound(context, agent);
    if (at < context->hotKeyStates.Count() && context->hotKeyStates[at].agent == agent)
        context->hotKeyStates.DeleteOrdered(at);
}
