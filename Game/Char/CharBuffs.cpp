// The lasting skill effects each agent carries (target buffs) and maintains on others (source
// buffs), for the effect monitor and the upkeep display.
#include "Game/Char/CharCliInt.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Game/Ui/UiMsg.h"

#include <bit>

namespace CharBuffsDetail {

// The lower bound of buffId in a list sorted by it.
template <class T>
uint32_t LowerBound(const TArray<T>& list, uint32_t buffId) {
    uint32_t lo = 0;
    uint32_t hi = list.Count();
    // Entries before lo have a smaller id and entries from hi on do not, so the loop closes in on
    // the insertion place. For ids {3, 7, 9} and buffId 7, mid is 1 and hi becomes 1, then mid is
    // 0 and lo becomes 1, and 1 is returned.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (list[mid].buffId < buffId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The index is written on a miss too: it is then the place where the id has to be inserted to keep
// the list sorted. With ids {3, 9} a search for 7 gives false and index 1, which the add paths
// hand to Insert.
template <class T>
bool Find(const TArray<T>& list, uint32_t buffId, uint32_t* index) {
    *index = LowerBound(list, buffId);
    // The count test comes first: for an id greater than the stored ones the lower bound equals
    // Count(), which is no entry to read.
    return *index < list.Count() && list[*index].buffId == buffId;
}

CharBuffState* FindState(CharCliContext* context, AgentId agent) {
    return context->buffStates.FindSorted(agent, nullptr);
}

// On a miss FindSorted leaves the insertion place in index, so the states stay sorted by agent.
// The returned pointer refers into the array and must be used before another state is inserted or
// removed.
CharBuffState* FindOrCreateState(CharCliContext* context, AgentId agent) {
    uint32_t index;
    if (CharBuffState* state = context->buffStates.FindSorted(agent, &index))
        return state;
    CharBuffState fresh;
    fresh.agent = agent;
    context->buffStates.Insert(index, fresh);
    return &context->buffStates[index];
}

bool AgentOk(uint32_t msgId, AgentId agent) {
    return agent < AGENT_MAX_ID || CharCliFail(msgId, "agent id past the limit");
}

// Both target receivers end here, differing in msgId and in how they fill buff. The id, duplicate
// and capacity checks precede Insert, so a refused buff is neither stored nor broadcast.
bool AddTarget(uint32_t msgId, AgentId agent, const CharBuffTarget& buff) {
    if (!AgentOk(msgId, agent))
        return false;
    CharBuffState* state = FindOrCreateState(CharCliGetContext(), agent);
    uint32_t index;
    if (Find(state->targets, buff.buffId, &index)) {
        LogMsg(LOG_ERROR, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already",
               agent, buff.skill, buff.buffId);
        return false;
    }
    if (state->targets.Count() >= CHAR_MAX_BUFFS)
        return CharCliFail(msgId, "too many buffs on the agent");
    state->targets.Insert(index, buff);
    // The notice points at the stored entry, so a receiver has to copy what it wants to keep: a
    // later insert or delete in this list moves entries.
    const CharAgentBuffNotice notice{agent, &state->targets[index]};
    FrameBroadcastMsg(UI_MSG_BUFF_ADDED, &notice, nullptr);
    return true;
}

}  // namespace CharBuffsDetail

void CharCliBuffsReset(CharCliContext* context) {
    context->buffStates.Clear();
}

// The entry goes into the list of agent, the one maintaining the effect; targetAgent is only
// recorded in it. buffId must be unique among that agent's sources, independently of the targets
// lists.
bool CharCliBuffSourceAdd(AgentId targetAgent, AgentId agent, uint32_t skill, uint32_t value,
                          uint32_t buffId) {
    if (!CharBuffsDetail::AgentOk(63, agent))
        return false;
    CharBuffState* state = CharBuffsDetail::FindOrCreateState(CharCliGetContext(), agent);
    uint32_t index;
    if (CharBuffsDetail::Find(state->sources, buffId, &index)) {
        LogMsg(LOG_ERROR, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", agent, skill);
        return false;
    }
    if (state->sources.Count() >= CHAR_MAX_BUFFS)
        return CharCliFail(63, "too many buffs maintained by the agent");
    state->sources.Insert(index, CharBuffSource{skill, value, buffId, targetAgent});
    const CharAgentBuffNotice notice{agent, &state->sources[index]};
    FrameBroadcastMsg(UI_MSG_BUFF_SOURCE_ADDED, &notice, nullptr);
    return true;
}

bool CharCliBuffSourceRemove(AgentId agent, uint32_t buffId) {
    CharBuffState* state = CharBuffsDetail::FindState(CharCliGetContext(), agent);
    if (!state) {
        LogMsg(LOG_ERROR, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", agent,
               buffId);
        return false;
    }
    uint32_t index;
    if (!CharBuffsDetail::Find(state->sources, buffId, &index)) {
        LogMsg(LOG_ERROR, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", agent, buffId);
        return false;
    }
    // The delete has to keep the order, or the binary search in Find would miss entries. The
    // agent's state stays, even with empty lists, until CharCliBuffAgentRemove or a reset.
    state->sources.DeleteOrdered(index);
    const uint32_t notice[2] = {agent, buffId};
    FrameBroadcastMsg(UI_MSG_BUFF_SOURCE_REMOVED, notice, nullptr);
    return true;
}

bool CharCliBuffTargetAdd(AgentId agent, AgentId sourceAgent, uint32_t skill, uint32_t value,
                          uint32_t buffId) {
    return CharBuffsDetail::AddTarget(65, agent, CharBuffTarget{skill, value, buffId, sourceAgent, 0.0f, 0});
}

// A timed buff is stored with source agent 0, which CharCliBuffTargetExtendTimed tests, and with
// the current time as its start.
bool CharCliBuffTargetAddTimed(AgentId agent, uint32_t skill, uint32_t value, uint32_t buffId,
                               float duration) {
    return CharBuffsDetail::AddTarget(66, agent,
                                      CharBuffTarget{skill, value, buffId, 0, duration, TimeGetMs()});
}

bool CharCliBuffTargetExtendTimed(AgentId agent, uint32_t value, uint32_t buffId, float duration) {
    CharBuffState* state = CharBuffsDetail::FindState(CharCliGetContext(), agent);
    if (!state) {
        LogMsg(LOG_ERROR, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", agent,
               buffId);
        return false;
    }
    uint32_t index;
    if (!CharBuffsDetail::Find(state->targets, buffId, &index)) {
        LogMsg(LOG_ERROR, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", agent,
               buffId);
        return false;
    }
    CharBuffTarget& buff = state->targets[index];
    if (buff.sourceAgent) {
        LogMsg(LOG_ERROR, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId is not timed", agent, buffId);
        return false;
    }
    // The new duration replaces the old one and counts from now; nothing is added up. A buff of
    // duration 10 extended with 8 has duration 8 from the new start.
    buff.duration = duration;
    buff.start = TimeGetMs();
    const uint32_t notice[3] = {buffId, value, std::bit_cast<uint32_t>(duration)};
    FrameBroadcastMsg(UI_MSG_BUFF_EXTENDED, notice, nullptr);
    return true;
}

bool CharCliBuffTargetRemove(AgentId agent, uint32_t buffId) {
    CharBuffState* state = CharBuffsDetail::FindState(CharCliGetContext(), agent);
    if (!state) {
        LogMsg(LOG_ERROR, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", agent,
               buffId);
        return false;
    }
    uint32_t index;
    if (!CharBuffsDetail::Find(state->targets, buffId, &index)) {
        LogMsg(LOG_ERROR, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", agent, buffId);
        return false;
    }
    state->targets.DeleteOrdered(index);
    // The id travels as the message's data value itself.
    FrameBroadcastMsg(UI_MSG_BUFF_REMOVED, reinterpret_cast<const void*>(uintptr_t(buffId)), nullptr);
    return true;
}

// Drops both lists of the agent at once without a notice; an agent that has no state is not an
// error here.
void CharCliBuffAgentRemove(AgentId agent) {
    CharCliContext* context = CharCliGetContext();
    uint32_t index;
    if (context->buffStates.FindSorted(agent, &index))
        context->buffStates.DeleteOrdered(index);
}

// The caller starts *index at 0 and repeats until null. Removing an entry already returned shifts
// the later ones down, so a walk that goes on afterwards skips one.
const CharBuffSource* CharCliBuffEnumSource(AgentId agent, uint32_t* index) {
    const CharBuffState* state = CharBuffsDetail::FindState(CharCliGetContext(), agent);
    if (!state || *index >= state->sources.Count())
        return nullptr;
    return &state->sources[(*index)++];
}

const CharBuffTarget* CharCliBuffEnumTarget(AgentId agent, uint32_t* index) {
    const CharBuffState* state = CharBuffsDetail::FindState(CharCliGetContext(), agent);
    if (!state || *index >= state->targets.Count())
        return nullptr;
    return &state->targets[(*index)++];
}
