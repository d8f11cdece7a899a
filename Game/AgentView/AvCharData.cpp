// The per-agent character records: what the server last reported about each character agent
// (guild, professions, level, team colour, pose, energy and health, status), kept whether or not
// the agent has a view, so that a view made later, and the party interface, read the current
// state. Records come from a pool and are found by agent id.
#include "Base/Os/Assert.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <new>

using IAgentView::CCharData;
using IAgentView::CharStat;

namespace {

// The status bits the interface is told about.
constexpr uint32_t STATUS_NOTIFY_MASK = 0x80008892;

// Indexed by agent id; a null slot means that no record has been made for that id. The table owns
// the records, which are allocated from s_pool.
TArray<CCharData*> s_records;
CFixedAlloc s_pool;

// Ids come from server messages: one past the agent table's bound would index (or grow the store
// to) anything.
bool Accepted(AgentId agent, const char* what) {
    if (agent < AGENT_MAX_ID)
        return true;
    LogMsg(LOG_ERROR, "AvCharData: %s of agent %u dropped: no such agent", what, agent);
    return false;
}

// Lookup for the getters: it never creates a record, so asking about an unheard-of agent leaves
// the table as it was and the caller supplies a default.
const CCharData* Find(AgentId agent) {
    return agent < s_records.Count() ? s_records[agent] : nullptr;
}

// Lookup for the setters: creates the record on first use, and returns null only when the id is
// refused, which has then been logged under the name in what.
CCharData* Writable(AgentId agent, const char* what) {
    return Accepted(agent, what) ? AvCharDataGet(agent) : nullptr;
}

CharStat* WritableStat(AgentId agent, uint32_t stat, const char* what) {
    // Checked before the record is fetched, so a message with a bad stat index does not create a
    // record as a side effect.
    if (stat >= IAgentView::AV_CHAR_STATS) {
        LogMsg(LOG_ERROR, "AvCharData: %s of agent %u names stat %u", what, agent, stat);
        return nullptr;
    }
    CCharData* data = Writable(agent, what);
    return data ? &data->stat[stat] : nullptr;
}

void Broadcast(uint32_t msg, const uint32_t* words) {
    FrameBroadcastMsg(msg, words, nullptr);
}

}  // namespace

namespace IAgentView {

// Reports the lower of target and current. The stored fractions may lie outside 0 to 1, so the
// clamp is applied here. The caller must pass an index below AV_CHAR_STATS.
float CCharData::StatValue(uint32_t which) const {
    const CharStat& s = stat[which];
    return std::clamp(std::min(s.target, s.current), 0.0f, 1.0f);
}

float AvCharStatAddClamped(float base, float delta, float* applied) {
    float sum = base + delta;
    if (sum > 1.0f)
        sum = 1.0f;
    else if (sum < std::min(base, 0.0f))
        sum = base > 0 ? 0.0f : base;
    if (applied)
        *applied = sum - base;
    return sum;
}

// Carries a fraction over to a new maximum by adding the change in points, not by keeping the
// proportion: 0.5 of 100 becomes 70 of 120, about 0.583. A shrinking maximum can push it below
// zero: 0.1 of 100 becomes -10 of 80, or -0.125. The rate keeps its points per unit of time.
// newMax must not be zero, since both results are divided by it.
void AvCharStatRescale(uint32_t newMax, uint32_t oldMax, float* fraction, float* rate) {
    float e = float(newMax) - float(oldMax);
    // Limits the gain so that the result does not pass the new maximum, which matters when the old
    // fraction was above 1.
    if (e > 0)
        e = std::min(e, float(newMax) - *fraction * float(oldMax));
    *fraction = (*fraction * float(oldMax) + e) / float(newMax);
    *rate = *rate * float(oldMax) / float(newMax);
}

void AvCharStatSetMax(CharStat* stat, uint32_t newMax) {
    // A zero maximum resets the whole stat, rates included, and keeps the rescale from dividing by
    // zero.
    if (!newMax) {
        *stat = AV_CHAR_STAT_INITIAL;
        return;
    }
    // With no earlier maximum there are no points to convert, so the fractions and rates stand as
    // they are.
    if (stat->max) {
        AvCharStatRescale(newMax, stat->max, &stat->current, &stat->currentRate);
        AvCharStatRescale(newMax, stat->max, &stat->target, &stat->targetRate);
    }
    stat->max = newMax;
}

void AvCharStatTick(CharStat* stat, float elapsed) {
    // A zero rate skips the clamp as well, so a stored value outside the range is left alone.
    if (stat->currentRate != 0.0f)
        stat->current = AvCharStatAddClamped(stat->current, stat->currentRate * elapsed, nullptr);
    if (stat->targetRate != 0.0f)
        stat->target = AvCharStatAddClamped(stat->target, stat->targetRate * elapsed, nullptr);
}

}  // namespace IAgentView

// Returns the agent's record, creating it if needed. Growing the table moves only the pointers, so
// a record's address holds until AvCharDataShutdown.
CCharData* AvCharDataGet(AgentId agent) {
    // The views' agent ids are bounded by the agent world; callers with server ids go through the
    // setters, which refuse ids past it.
    ASSERT(agent < AGENT_MAX_ID);
    if (agent >= s_records.Count()) {
        const uint32_t old = s_records.Count();
        s_records.SetCount(agent + 1);
        // New slots must be null, because the test below and every loop over the table take a
        // non-null slot for a live record.
        for (uint32_t i = old; i <= agent; ++i)
            s_records[i] = nullptr;
    }
    CCharData*& slot = s_records[agent];
    if (!slot)
        slot = new (s_pool.Alloc(sizeof(CCharData), "CCharData")) CCharData(IAgentView::AV_CHAR_DATA_INITIAL);
    return slot;
}

uint32_t AvCharDataGetLevel(AgentId agent) {
    const CCharData* data = Find(agent);
    return data ? data->level : IAgentView::AV_CHAR_LEVEL_UNKNOWN;
}

uint32_t AvCharDataGetProfession(AgentId agent, uint32_t which) {
    const CCharData* data = Find(agent);
    if (!data)
        return 0;
    return which ? data->secondaryProfession : data->primaryProfession;
}

uint32_t AvCharDataGetStatus(AgentId agent) {
    const CCharData* data = Find(agent);
    return data ? data->status : 0;
}

// Judged by level alone: an agent whose record still holds the unknown level counts as unknown,
// just like one without a record.
uint32_t AvCharDataIsKnown(AgentId agent) {
    return AvCharDataGetLevel(agent) != IAgentView::AV_CHAR_LEVEL_UNKNOWN ? 1 : 0;
}

void AvCharDataGetStat(AgentId agent, uint32_t stat, AvCharStatInfo* out) {
    const CCharData* data = Find(agent);
    // Without a record, or for a bad stat index, the answer is a full stat with a maximum of 0.
    if (!data || stat >= IAgentView::AV_CHAR_STATS) {
        *out = AvCharStatInfo{1.0f, 0, 0, 0, 0};
        return;
    }
    const CharStat& s = data->stat[stat];
    *out =
        AvCharStatInfo{data->StatValue(stat), s.max, s.currentRate, std::max(s.target, 0.0f), data->status};
    // The dead read as empty and unchanging whatever is stored; the other fields of the answer
    // keep their stored values.
    if (data->status & CHAR_STATUS_DEAD) {
        out->value = 0;
        out->rate = 0;
    }
}

void AvCharDataReset(AgentId agent) {
    CCharData* data = Writable(agent, "reset");
    if (!data)
        return;
    // These two fields survive the reset, so they are saved before the whole record is
    // overwritten.
    const uint8_t unused = data->unused, pose = data->pose;
    *data = IAgentView::AV_CHAR_DATA_INITIAL;
    data->unused = unused;
    data->pose = pose;
}

// Advances every stat by its rates. The loop starts at 1, so a record in slot 0 is not advanced.
void AvCharDataTick(float elapsed) {
    for (uint32_t i = 1; i < s_records.Count(); ++i)
        if (CCharData* data = s_records[i])
            for (CharStat& stat : data->stat)
                IAgentView::AvCharStatTick(&stat, elapsed);
}

void AvCharDataSetGuild(AgentId agent, uint32_t guild) {
    if (CCharData* data = Writable(agent, "guild"))
        data->guild = uint16_t(guild);
}

void AvCharDataSetLevel(AgentId agent, uint32_t level) {
    CCharData* data = Writable(agent, "level");
    if (!data)
        return;
    // Stored before the broadcast, so a listener that reads the record back gets the new level.
    data->level = uint8_t(level);
    const uint32_t notice[2] = {agent, level};
    Broadcast(UI_MSG_AGENT_LEVEL, notice);
}

void AvCharDataSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    CCharData* data = Writable(agent, "professions");
    if (!data)
        return;
    data->primaryProfession = uint8_t(primary);
    data->secondaryProfession = uint8_t(secondary);
    const uint32_t notice[3] = {agent, primary, secondary};
    Broadcast(UI_MSG_AGENT_PROFESSIONS, notice);
}

void AvCharDataSetPose(AgentId agent, uint32_t pose) {
    if (CCharData* data = Writable(agent, "pose"))
        data->pose = uint8_t(pose);
}

void AvCharDataSetTeamColor(AgentId agent, uint32_t index) {
    if (CCharData* data = Writable(agent, "team colour"))
        data->teamColor = uint8_t(index);
}

// Sets the target and its rate only; current and its rate have their own setters.
void AvCharDataSetStat(AgentId agent, uint32_t stat, float target, float rate) {
    if (CharStat* s = WritableStat(agent, stat, "stat")) {
        s->target = target;
        s->targetRate = rate;
    }
}

void AvCharDataSetStatRate(AgentId agent, uint32_t stat, float rate) {
    if (CharStat* s = WritableStat(agent, stat, "stat rate"))
        s->currentRate = rate;
}

void AvCharDataStatDelta(AgentId agent, uint32_t stat, float delta) {
    if (CharStat* s = WritableStat(agent, stat, "stat change"))
        s->current = IAgentView::AvCharStatAddClamped(std::min(s->target, s->current), delta, nullptr);
}

void AvCharDataSetStatMax(AgentId agent, uint32_t stat, uint32_t max) {
    CharStat* s = WritableStat(agent, stat, "stat maximum");
    if (!s)
        return;
    // A dead agent's fractions are not rescaled: raising the maximum from 100 to 120 would
    // otherwise turn a current of 0 into 20 points.
    if (AvCharDataGet(agent)->status & CHAR_STATUS_DEAD)
        s->max = max;
    else
        IAgentView::AvCharStatSetMax(s, max);
    // Outposts show everyone at full strength.
    if (AvMapGetKind() == 0)
        s->current = 1.0f;
}

void AvCharDataEnergyDelta(AgentId agent, float delta) {
    AvCharDataStatDelta(agent, IAgentView::AV_CHAR_STAT_ENERGY, delta);
}

// Stores the status and, if notify is set, tells the interface which of the masked bits changed.
void AvCharDataSetStatus(AgentId agent, uint32_t status, bool notify) {
    CCharData* data = Writable(agent, "status");
    if (!data)
        return;
    const uint32_t old = data->status;
    // Only the step from alive to dead empties the stats; repeating a dead status does not do it
    // again, and clearing the bit restores nothing. The targets are left as they were.
    if ((status & CHAR_STATUS_DEAD) && !(old & CHAR_STATUS_DEAD))
        for (CharStat& s : data->stat) {
            s.current = 0;
            s.currentRate = 0;
        }
    data->status = status;
    // Bits outside the mask are stored without a notice. Going from 0x02 to 0x82 gives changed
    // 0x80 and sends 0x82 as the status.
    const uint32_t changed = (old ^ status) & STATUS_NOTIFY_MASK;
    if (notify && changed) {
        const uint32_t notice[3] = {agent, status & STATUS_NOTIFY_MASK, changed};
        Broadcast(UI_MSG_AGENT_STATUS, notice);
    }
}

void AvCharDataShutdown() {
    // The records go back to the pool while both the table that lists them and the pool still
    // exist.
    for (CCharData* data : s_records)
        if (data)
            s_pool.Free(data);
    s_records.Destroy();
    s_pool.Destroy();
}

// The table's size, one past the highest id given a slot, not the number of records: empty slots
// are counted too.
uint32_t AvCharDataCount() {
    return s_records.Count();
}
