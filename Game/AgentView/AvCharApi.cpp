// The character, gadget and item view API: each function finds the view of its kind and forwards
// to it; without one it does what its contract says. The checks here guard everything behind them
// from the server's values: agent 0, an agent without the view the operation needs, non-finite
// floats, stat ids past the table and attack speeds that would stop the swing are logged and
// dropped.
#include "Game/AgentView/AvCharApi.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

using IAgentView::CChar;

namespace {

// The status bits told to the interface when AvCharSetStatusNow writes a record directly. The
// message carries the status cut to this mask and then the mask itself, so a receiver can tell a
// bit that is clear from one that is not reported. For example, status 0x13 is sent as 0x12,
// because bit 0 is outside the mask.
constexpr uint32_t API_STATUS_NOTIFY = 0x80008892u;
// Tested here just for an agent without a view: with this bit set, AvCharDamage leaves the stored
// health as it is. A view is handed the flags unchanged.
constexpr uint32_t API_DAMAGE_SKIPS_RECORD = 0x4;

// Agent 0 gives null without asking the manager, and the dynamic_cast gives null both for no view
// and for a view of another kind. One null test therefore covers all three cases for the callers
// below.
CChar* ApiChar(AgentId agent) {
    return agent ? dynamic_cast<CChar*>(AvManagerFindChar(agent)) : nullptr;
}

// The character view a server-driven operation needs; logged when there is none.
CChar* ApiCharNeeded(AgentId agent, const char* function) {
    CChar* view = ApiChar(agent);
    if (!view)
        LogMsg(LOG_ERROR, "%s: agent %u has no character view: ignored", function, agent);
    return view;
}

// Agent 0 names no record.
bool ApiAgentNamed(AgentId agent, const char* function) {
    if (agent)
        return true;
    LogMsg(LOG_ERROR, "%s: agent 0: ignored", function);
    return false;
}

// Stops at the first value that is NaN or infinite and logs that one. Callers test this before
// they write or queue anything, so an operation with one bad value of several is dropped whole and
// not half applied.
bool ApiFinite(const char* function, AgentId agent, std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) {
            LogMsg(LOG_ERROR, "%s: agent %u: value %g is not finite: ignored", function, agent, double(v));
            return false;
        }
    }
    return true;
}

// Has to pass before a stat id is used as an index: ApiStatRecord and AvCharSetStatCurrent index
// the stat array directly and make no range check of their own.
bool ApiStat(const char* function, AgentId agent, uint32_t stat) {
    if (stat < IAgentView::AV_CHAR_STATS)
        return true;
    LogMsg(LOG_ERROR, "%s: agent %u: stat %u is unknown: ignored", function, agent, stat);
    return false;
}

// Queues an action on the agent's view and silently does nothing without one. The parameter words
// live in a temporary array that ends with the call, so the pointer given to QueueAction is good
// only until it returns.
void ApiQueue(AgentId agent, int32_t code, std::initializer_list<uint32_t> params = {}) {
    if (CChar* view = ApiChar(agent))
        view->QueueAction(code, params.begin(), uint32_t(params.size()));
}

// No word count goes with the message: a receiver has to know from the message id how many words
// to read. The words live only for the duration of this call, so a receiver must copy what it
// wants to keep.
void ApiBroadcast(uint32_t msg, std::initializer_list<uint32_t> words) {
    FrameBroadcastMsg(msg, words.begin(), nullptr);
}

// Turns the view's visible stat into the record callers get. The stat id must already be in range.
// The maximum and the status are filled in for a dead character too; only value, rate and target
// then take fixed values.
void ApiStatRecord(const CChar* view, uint32_t stat, AvStatRecord* out) {
    const IAgentView::CCharData& data = view->m_dataVisible;
    const IAgentView::CharStat& s = data.stat[stat];
    out->max = s.max;
    out->status = data.status;
    // A dead character reads as empty and not changing, whatever its stat still holds. The target
    // is reported as a full 1.0, not as 0.
    if (data.status & CHAR_STATUS_DEAD) {
        out->value = 0;
        out->rate = 0;
        out->target = 1.0f;
        return;
    }
    // The lower of target and current is shown, held within 0 to 1. With target 0.8 and current
    // 0.6 the value is 0.6; with target -0.2 and current 0.5 it is 0.
    out->value = std::clamp(std::min(s.target, s.current), 0.0f, 1.0f);
    out->rate = s.currentRate;
    // The target is raised to 0 but not capped, so a target of 1.2 is reported as 1.2 while the
    // value above stops at 1.
    out->target = std::max(s.target, 0.0f);
}

// The view's visible data has priority over the stored record, so a caller sees the same numbers
// the view shows. The record answers only for an agent without a character view.
void ApiGetStat(AgentId agent, uint32_t stat, AvStatRecord* out) {
    if (!out)
        AssertFailed("stat", __FILE__, __LINE__);
    if (const CChar* view = ApiChar(agent)) {
        ApiStatRecord(view, stat, out);
        return;
    }
    AvCharStatInfo info;
    // The record's fields are then given by position, as value, maximum, rate, target and status.
    // A change to the order of fields in AvStatRecord has to be followed there.
    AvCharDataGetStat(agent, stat, &info);
    *out = AvStatRecord{info.value, info.max, info.rate, info.target, info.status};
}

}  // namespace

// ---- Character actions ----

void AvCharQueueAttackHit(AgentId agent) {
    // The number is the action code, and ApiAction uses the same codes for the calls that come in
    // by name. Renumbering one side without the other would make an action sent by the client
    // queue a different one.
    ApiQueue(agent, 0);
}
void AvCharQueueAttackEnd(AgentId agent) {
    ApiQueue(agent, 1);
}
void AvCharQueueStop(AgentId agent) {
    ApiQueue(agent, 2);
}
void AvCharQueueAttack(AgentId agent, AgentId target, uint32_t variant) {
    // The typed Queue methods of the view are used where it has one for the action; the plain
    // codes go through ApiQueue. Either way an attack for an agent without a view is dropped
    // without a log line.
    if (CChar* view = ApiChar(agent))
        view->QueueAttack(target, variant);
}
void AvCharQueueEmote(AgentId agent, uint32_t seqId, uint32_t flags, uint32_t variant) {
    if (CChar* view = ApiChar(agent))
        view->QueueEmote(seqId, flags, variant);
}
void AvCharQueueProfessionEmote(AgentId agent, uint32_t word, uint32_t effectSelector) {
    ApiQueue(agent, 6, {word, effectSelector});
}
void AvCharQueueSequenceEffectA(AgentId agent, uint32_t seqId, uint32_t strength) {
    ApiQueue(agent, 7, {seqId, strength});
}
void AvCharQueueSequenceEffectB(AgentId agent, uint32_t seqId, uint32_t index) {
    ApiQueue(agent, 8, {seqId, index});
}
void AvCharQueueEquip(AgentId agent, uint32_t slot, uint32_t itemId) {
    // Unlike the attack and skill actions, equipping for an agent without a view is logged,
    // because it goes through ApiCharNeeded.
    if (CChar* view = ApiCharNeeded(agent, "AvCharQueueEquip"))
        view->QueueEquip(slot, itemId);
}
void AvCharQueueProjectile(AgentId agent, const AgentPosition& target, float flightTime, uint32_t effectId,
                           uint32_t arrivalKey) {
    // The view is tested first, so a projectile of an agent without one is dropped silently and
    // its floats are not checked. The plane is an integer and needs no check. Note the order of
    // the view's parameters: the arrival key comes first, although it is last here.
    CChar* view = ApiChar(agent);
    if (view && ApiFinite("AvCharQueueProjectile", agent, {target.x, target.y, flightTime}))
        view->QueueProjectile(arrivalKey, flightTime, effectId, target.x, target.y, target.plane);
}
void AvCharQueueBarrierFor(AgentId agent, void (*proc)(), uint32_t value) {
    if (CChar* view = ApiChar(agent))
        view->QueueBarrier(proc, value);
}
void AvCharQueuePickUp(AgentId agent, uint32_t value) {
    ApiQueue(agent, 13, {value});
}
void AvCharQueueCompositeRefresh(AgentId agent) {
    ApiQueue(agent, 15);
}
void AvCharQueueSkillHit(AgentId agent) {
    ApiQueue(agent, 17);
}
void AvCharQueueSkillEnd(AgentId agent) {
    ApiQueue(agent, 18);
}
void AvCharQueueSkillStopA(AgentId agent) {
    ApiQueue(agent, 19);
}
void AvCharQueueSkillInstant(AgentId agent, AgentId target, uint32_t skillId) {
    if (CChar* view = ApiChar(agent))
        view->QueueSkillInstant(target, skillId);
}
void AvCharQueueSkillEffectHit(AgentId agent) {
    ApiQueue(agent, 22);
}
void AvCharQueueSkillStopB(AgentId agent) {
    ApiQueue(agent, 23);
}
void AvCharQueueActivationTime(AgentId agent, float seconds) {
    CChar* view = ApiChar(agent);
    // The number is checked only when there is a view to receive it, so a call for an agent
    // without one leaves no log line.
    if (view && ApiFinite("AvCharQueueActivationTime", agent, {seconds}))
        view->QueueActivationTime(seconds);
}
void AvCharQueueSkillActivation(AgentId agent, AgentId target, uint32_t skillId) {
    if (CChar* view = ApiChar(agent))
        view->QueueSkillActivation(target, skillId);
}
void AvCharQueueUnequip(AgentId agent, uint32_t slot) {
    if (CChar* view = ApiCharNeeded(agent, "AvCharQueueUnequip"))
        view->QueueAction(27, &slot, 1);
}
void AvCharSetNextAttack(AgentId agent) {
    // The overload called here takes no agent: the agent only decides whether the call is made,
    // and the setting itself is not tied to this view by any argument.
    if (ApiChar(agent))
        AvCharSetNextAttack();
}
// Hides or shows equipment slots 0 and 1 through the action queue, not at once, so the change
// takes its place among the actions already queued. Calling it twice queues the actions twice.
void AvCharHideWeapons(AgentId agent, uint32_t hide) {
    CChar* view = ApiChar(agent);
    if (!view)
        return;
    for (uint32_t prop = 0; prop < 2; ++prop) {
        if (hide) {
            // Code 27 is the same action AvCharQueueUnequip queues, here with the slot as its only
            // parameter.
            view->QueueAction(27, &prop, 1);
        } else if (const uint32_t item = CharCliAgentGetEquipment(agent, prop)) {
            // Showing again queues the equip action, code 9, with the item the character client
            // now holds for the slot. An item changed while the weapons were hidden therefore
            // appears in its new form, and an empty slot, item 0, queues nothing.
            const uint32_t params[2] = {prop, item};
            view->QueueAction(9, params, 2);
        }
    }
}

// ---- Character effects ----

void AvCharSetAura(AgentId agent, uint32_t auraId, uint32_t on) {
    if (CChar* view = ApiChar(agent))
        view->SetAura(auraId, on != 0);
}
void AvCharPulseHighlight(AgentId agent) {
    if (CChar* view = ApiChar(agent))
        view->PulseHighlight();
}
void AvCharDamage(AgentId agent, AgentId source, float amount, uint32_t value, uint32_t flags) {
    if (!ApiAgentNamed(agent, "AvCharDamage"))
        return;
    // A damage is a loss: a gain or a value that is not a number would lift or poison the bar.
    if (!(amount <= 0.0f) || !std::isfinite(amount)) {
        // The test is written as "not at most 0" so that NaN, which fails every comparison, is
        // refused by it; the finite test is there for minus infinity. A damage of exactly 0 is
        // accepted.
        LogMsg(LOG_ERROR, "AvCharDamage: agent %u: damage %g is not a loss: ignored", agent, double(amount));
        return;
    }
    if (CChar* view = ApiChar(agent)) {
        view->Damage(source, amount, value, flags);
        return;
    }
    // Without a view the loss goes straight into the stored health. The amount is negative or 0,
    // so adding it as a delta lowers the bar: -0.25 takes a quarter of it.
    if (!(flags & API_DAMAGE_SKIPS_RECORD))
        AvCharDataStatDelta(agent, IAgentView::AV_CHAR_STAT_HEALTH, amount);
}
void AvCharSetMark(AgentId agent, uint32_t value) {
    if (CChar* view = ApiChar(agent))
        view->SetMark(value);
}
void AvCharShowGain(AgentId agent, uint32_t number) {
    if (CChar* view = ApiChar(agent))
        view->ShowGain(number);
}
void AvCharShowNotice(AgentId agent, uint32_t colourKind, uint32_t number) {
    if (CChar* view = ApiChar(agent))
        view->ShowNotice(colourKind, number);
}
void AvCharSetLevelUp(AgentId agent, uint32_t level) {
    // A view found means the agent is not 0, so the check for agent 0 is needed just on the path
    // to the record. There the level is simply stored, without the view's SetLevelUp.
    if (CChar* view = ApiChar(agent))
        view->SetLevelUp(level);
    else if (ApiAgentNamed(agent, "AvCharSetLevelUp"))
        AvCharDataSetLevel(agent, level);
}
void AvCharAttackResult(AgentId agent, AgentId source, uint32_t result) {
    if (CChar* view = ApiChar(agent))
        view->AttackResult(source, result);
}
void AvCharSetAllegiance(AgentId agent, uint32_t allegiance) {
    if (CChar* view = ApiChar(agent))
        view->SetAllegiance(allegiance);
}
void AvCharPlayEffectOn(AgentId agent, AgentId target, uint32_t effectId) {
    if (CChar* view = ApiChar(agent))
        view->PlayEffectOn(target, effectId);
}
void AvCharStatChange(AgentId agent, AgentId source, uint32_t stat, float delta, uint32_t value,
                      uint32_t flags) {
    // The tests run from left to right and stop at the first failure, so one bad call logs one
    // line. The stat id is checked here for both paths, the view's and the record's.
    if (!ApiAgentNamed(agent, "AvCharStatChange") || !ApiStat("AvCharStatChange", agent, stat) ||
        !ApiFinite("AvCharStatChange", agent, {delta}))
        return;
    if (CChar* view = ApiChar(agent))
        view->StatChange(source, stat, delta, value, flags);
    else
        AvCharDataStatDelta(agent, stat, delta);
}
void AvCharSetStat(AgentId agent, uint32_t stat, float target, float rate) {
    if (!ApiAgentNamed(agent, "AvCharSetStat") || !ApiStat("AvCharSetStat", agent, stat) ||
        !ApiFinite("AvCharSetStat", agent, {target, rate}))
        return;
    if (CChar* view = ApiChar(agent))
        view->SetStat(stat, target, rate);
    else
        AvCharDataSetStat(agent, stat, target, rate);
}
void AvCharShowEffectIcon(AgentId agent, uint32_t firstWord, uint32_t value) {
    (void)firstWord;
    // Only the second parameter reaches the view. The first is accepted so that the signature
    // matches the words the effect call carries.
    if (CChar* view = ApiChar(agent))
        view->ShowEffectIcon(value);
}
void AvCharSetStatMax(AgentId agent, uint32_t stat, uint32_t max) {
    if (!ApiAgentNamed(agent, "AvCharSetStatMax") || !ApiStat("AvCharSetStatMax", agent, stat))
        return;
    if (CChar* view = ApiChar(agent))
        view->SetStatMax(stat, max);
    else
        AvCharDataSetStatMax(agent, stat, max);
}
void AvCharSetStatRate(AgentId agent, uint32_t stat, float rate) {
    if (!ApiAgentNamed(agent, "AvCharSetStatRate") || !ApiStat("AvCharSetStatRate", agent, stat) ||
        !ApiFinite("AvCharSetStatRate", agent, {rate}))
        return;
    if (CChar* view = ApiChar(agent))
        view->SetStatRate(stat, rate);
    else
        AvCharDataSetStatRate(agent, stat, rate);
}
void AvCharEnergyChange(AgentId agent, uint32_t stat, float delta) {
    // The stat id must be the energy one, since the record path below has no stat parameter and
    // would change energy whatever id came in.
    if (stat != IAgentView::AV_CHAR_STAT_ENERGY) {
        LogMsg(LOG_ERROR, "AvCharEnergyChange: agent %u: stat %u is not energy: ignored", agent, stat);
        return;
    }
    if (!ApiFinite("AvCharEnergyChange", agent, {delta}))
        return;
    // Agent 0 is passed over here without a log line, unlike in AvCharStatChange. With neither a
    // view nor a named agent nothing is written.
    if (CChar* view = ApiChar(agent))
        view->EnergyChange(stat, delta);
    else if (agent)
        AvCharDataEnergyDelta(agent, delta);
}
void AvCharSetStatusNow(AgentId agent, uint32_t status) {
    if (!ApiAgentNamed(agent, "AvCharSetStatusNow"))
        return;
    // A view takes over the whole change. The steps below are for an agent known only by its
    // record, where this function itself writes the status and tells the interface.
    if (CChar* view = ApiChar(agent)) {
        view->SetStatusNow(status);
        return;
    }
    IAgentView::CCharData* data = AvCharDataGet(agent);
    // An agent without a record gets no message either, so the interface is not told of a status
    // that was stored nowhere.
    if (!data)
        return;
    data->status = status;
    // Death empties the current value and stops the rate of each stat in the record. Maximum and
    // target are kept, and a status without the dead bit leaves all stats alone.
    if (status & CHAR_STATUS_DEAD)
        for (IAgentView::CharStat& s : data->stat)
            s.current = s.currentRate = 0;
    ApiBroadcast(UI_MSG_AGENT_STATUS, {agent, status & API_STATUS_NOTIFY, API_STATUS_NOTIFY});
}
void AvCharSetStatus(AgentId agent, uint32_t status) {
    if (!ApiAgentNamed(agent, "AvCharSetStatus"))
        return;
    // Differs from AvCharSetStatusNow in that nothing is written or broadcast here: the view or
    // the data module does the whole change.
    if (CChar* view = ApiChar(agent))
        view->SetStatus(status);
    else
        AvCharDataSetStatus(agent, status, true);
}
void AvCharKnockBack(AgentId agent, float duration) {
    CChar* view = ApiChar(agent);
    if (view && ApiFinite("AvCharKnockBack", agent, {duration}))
        view->KnockBack(duration);
}

// ---- Character state written at once ----

void AvCharSetGuild(AgentId agent, uint32_t guild) {
    // The view takes the guild as 16 bits, while the record function is given the full number.
    // Agent 0 is passed over without a log line.
    if (CChar* view = ApiChar(agent))
        view->SetGuild(uint16_t(guild));
    else if (agent)
        AvCharDataSetGuild(agent, guild);
}
void AvCharSetGuildAlways(AgentId agent, uint32_t guild) {
    // There is no fallback to the record here: for an agent without a view the call does nothing,
    // where AvCharSetGuild would store the guild.
    if (CChar* view = ApiChar(agent))
        view->SetGuildAlways(uint16_t(guild));
}
void AvCharSetLevel(AgentId agent, uint32_t level) {
    if (CChar* view = ApiChar(agent)) {
        // The view has its own visible copy and a pointer to the record, which may be null. Both
        // are written so that they agree: AvCharGetLevel reads the visible copy while the view
        // exists and the record once it is gone.
        view->m_dataVisible.level = uint8_t(level);
        if (view->m_data)
            view->m_data->level = uint8_t(level);
        ApiBroadcast(UI_MSG_AGENT_LEVEL, {agent, level});
    } else if (ApiAgentNamed(agent, "AvCharSetLevel")) {
        AvCharDataSetLevel(agent, level);
    }
}
void AvCharSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    if (!ApiAgentNamed(agent, "AvCharSetProfessions"))
        return;
    CChar* view = ApiChar(agent);
    if (!view) {
        AvCharDataSetProfessions(agent, primary, secondary);
        return;
    }
    // The same two copies as in AvCharSetLevel, visited in one loop; a view without a record has a
    // null second entry, which is skipped. The message goes out after both are written, so a
    // receiver that asks back gets the new professions.
    for (IAgentView::CCharData* data : {&view->m_dataVisible, view->m_data}) {
        if (data) {
            data->primaryProfession = uint8_t(primary);
            data->secondaryProfession = uint8_t(secondary);
        }
    }
    ApiBroadcast(UI_MSG_AGENT_PROFESSIONS, {agent, primary, secondary});
}
void AvCharSetTeamColor(AgentId agent, uint32_t colourIndex) {
    if (!ApiAgentNamed(agent, "AvCharSetTeamColor"))
        return;
    if (CChar* view = ApiChar(agent)) {
        view->SetTeamColor(uint8_t(colourIndex));
        return;
    }
    AvCharDataSetTeamColor(agent, colourIndex);
    // The ring's colour follows the team colour.
    if (ManagerFindAgent(agent))
        AV_HOOK_CALL(AvSelectRefresh, agent);
}
void AvCharSetPose(AgentId agent, uint32_t pose) {
    if (!ApiAgentNamed(agent, "AvCharSetPose"))
        return;
    if (CChar* view = ApiChar(agent)) {
        // Written to both copies like the level, but no message is sent: whatever depends on the
        // pose has to read it from the data.
        view->m_dataVisible.pose = uint8_t(pose);
        if (view->m_data)
            view->m_data->pose = uint8_t(pose);
    } else {
        AvCharDataSetPose(agent, pose);
    }
}
void AvCharSetStatCurrent(AgentId agent, uint32_t stat, float fraction) {
    if (!ApiAgentNamed(agent, "AvCharSetStatCurrent") || !ApiStat("AvCharSetStatCurrent", agent, stat) ||
        !ApiFinite("AvCharSetStatCurrent", agent, {fraction}))
        return;
    // Both copies are written, independently of each other, so there is no else here. The target
    // is left alone: since ApiStatRecord shows the lower of the two, a current of 0.9 with a
    // target of 0.5 still reads 0.5. Values outside 0 to 1 are stored as they come and are clamped
    // when read.
    if (CChar* view = ApiChar(agent))
        view->m_dataVisible.stat[stat].current = fraction;
    if (IAgentView::CCharData* data = AvCharDataGet(agent))
        data->stat[stat].current = fraction;
}

// ---- Character model, appearance and scripting ----

void AvCharSetLook(AgentId agent, uint32_t) {
    // The look word is not used: the call only starts a rebuild, so whatever is to change the
    // model must be stored before it.
    AvCharRebuildModel(agent);
}
void AvCharRebuildModel(AgentId agent) {
    CChar* view = ApiChar(agent);
    if (!view)
        return;
    // The model module may stand in for the view's own rebuild, as at a change of resolution.
    if (IAgentView::AvCharGetHooks().RebuildModel)
        IAgentView::AvCharGetHooks().RebuildModel(view);
    else
        view->RebuildModel();
}
void AvCharShowColors(AgentId agent, uint32_t shown) {
    if (CChar* view = ApiChar(agent))
        view->SetColorsShown(shown != 0);
}
void AvCharSetGlow(AgentId agent, uint32_t glowId) {
    if (CChar* view = ApiChar(agent))
        view->SetGlow(glowId);
}
void AvCharSetBang(AgentId agent, uint32_t bangId) {
    if (CChar* view = ApiChar(agent))
        view->SetBang(bangId);
}
void AvCharClearBang(AgentId agent) {
    if (CChar* view = ApiChar(agent))
        view->ClearBang();
}
void AvCharTransformStart(AgentId agent, uint32_t classId) {
    CChar* view = ApiCharNeeded(agent, "AvCharTransformStart");
    if (!view)
        return;
    // The transformed form is built from the class's model file: a class without one has no form.
    const CharInfo* info = CharCliGetCharInfo(classId);
    if (!info || !info->value0) {
        LogMsg(LOG_ERROR, "AvCharTransformStart: agent %u: class %u has no model: ignored", agent, classId);
        return;
    }
    view->TransformStart(classId);
}
void AvCharTransformEnd(AgentId agent) {
    CChar* view = ApiCharNeeded(agent, "AvCharTransformEnd");
    if (!view)
        return;
    // The normal form is the view's composite: a view without one (its model never built) stays.
    if (!view->m_composite) {
        LogMsg(LOG_ERROR, "AvCharTransformEnd: agent %u has no normal form: ignored", agent);
        return;
    }
    view->TransformEnd();
}
void AvCharSetAttackSpeed(AgentId agent, float interval, float modifier) {
    // In the test below, "not greater than 0" also refuses NaN, because every comparison with it
    // is false; the finite tests add plus infinity. Both numbers must pass, so a good interval
    // with a modifier of 0 changes nothing.
    CChar* view = ApiCharNeeded(agent, "AvCharSetAttackSpeed");
    if (!view)
        return;
    // A speed of 0, below 0 or not a number would stop or reverse the swing.
    if (!(interval > 0) || !(modifier > 0) || !std::isfinite(interval) || !std::isfinite(modifier)) {
        LogMsg(LOG_ERROR, "AvCharSetAttackSpeed: agent %u: speed %g x %g: ignored", agent, double(interval),
               double(modifier));
        return;
    }
    view->SetAttackSpeed(interval, modifier);
}
void AvCharFadeTo(AgentId agent, float opacity, uint32_t ms) {
    CChar* view = ApiChar(agent);
    if (view && ApiFinite("AvCharFadeTo", agent, {opacity}))
        view->FadeTo(opacity, ms);
}
void AvCharPlaySoundAt(AgentId agent, uint32_t fileId, uint32_t flags) {
    CChar* view = ApiChar(agent);
    if (!view || !fileId)
        return;
    // The view adds the player's flag and drops 0x40 itself; a flag the 3-D play refuses goes no
    // further.
    if (flags & ~0x40u & SND_PLAY3D_FLAGS_REFUSED) {
        LogMsg(LOG_ERROR, "AvCharPlaySoundAt: agent %u: sound flags 0x%x: ignored", agent, flags);
        return;
    }
    // The file id is turned into an archive path in this local buffer, which ends with this
    // function, so the view cannot keep the pointer.
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    view->PlaySoundAt(path, flags);
}
void AvCharStartLipSync(AgentId agent, HSound sound) {
    if (CChar* view = ApiChar(agent))
        view->StartLipSync(sound);
}
void AvCharStopLipSync(AgentId agent) {
    if (CChar* view = ApiChar(agent))
        view->StopLipSync();
}
int32_t AvCharScriptedSequence(AgentId agent, uint32_t seqId, uint32_t flag, uint32_t variant) {
    CChar* view = ApiChar(agent);
    // The conditional covers the whole "and" expression: 1 means that there is a view and that it
    // accepted the sequence, 0 that either failed.
    return view && view->ScriptedSequence(seqId, flag != 0, variant) ? 1 : 0;
}
void AvCharEndScriptedSequence(AgentId agent) {
    if (CChar* view = ApiChar(agent))
        view->EndScriptedSequence();
}
int32_t AvCharOverlayStart(AgentId agent, uint32_t seqId, uint32_t flag) {
    CChar* view = ApiChar(agent);
    if (!view)
        return 0;
    // The 1 returned below says only that a view was there to take the call, not that the sequence
    // began. AvCharOverlayWeight answers in the same way.
    view->OverlayStart(seqId, flag != 0);
    return 1;
}
void AvCharOverlayStop(AgentId agent, uint32_t seqId) {
    if (CChar* view = ApiChar(agent))
        view->OverlayStop(seqId);
}
int32_t AvCharOverlayWeight(AgentId agent, uint32_t seqId, float weight) {
    CChar* view = ApiChar(agent);
    if (!view || !ApiFinite("AvCharOverlayWeight", agent, {weight}))
        return 0;
    view->OverlayWeight(seqId, weight);
    return 1;
}
// Both results are cleared before the view is looked up, so a caller gets two nulls for an agent
// without one. Neither pointer may be null.
void AvCharCreatePreviewModel(AgentId agent, HModel* outModel, HComposite* outComposite) {
    *outModel = nullptr;
    *outComposite = nullptr;
    if (CChar* view = ApiChar(agent))
        view->CreatePreviewModel(outModel, outComposite);
}
void AvCharRefreshPartyFlag(AgentId agent) {
    if (AvMapGetKind() == 0)
        return;
    if (CChar* view = ApiChar(agent))
        view->RefreshPartyFlag();
}
void AvCharRefreshPartyFlags() {
    if (AvMapGetKind() == 0)
        return;
    // The agent ids are collected first and each view is looked up again in the loop. A view that
    // goes away during the refresh of another then gives null and is skipped, where a kept pointer
    // would dangle.
    TArray<AgentId> agents;
    AvManagerEnumAgents(AV_VIEW_CHAR, &agents);
    for (AgentId agent : agents)
        if (CChar* view = ApiChar(agent))
            view->RefreshPartyFlag();
}

// ---- Character queries ----

void AvGetEnergyStats(AgentId agent, AvStatRecord* stat) {
    ApiGetStat(agent, IAgentView::AV_CHAR_STAT_ENERGY, stat);
}
void AvGetStats(AgentId agent, AvStatRecord* stat) {
    ApiGetStat(agent, IAgentView::AV_CHAR_STAT_HEALTH, stat);
}
uint32_t AvCharGetLevel(AgentId agent) {
    if (const CChar* view = ApiChar(agent))
        return view->m_dataVisible.level;
    return AvCharDataGetLevel(agent);
}
bool AvHasCharView(AgentId agent) {
    return agent && AvGetType(agent) == AV_VIEW_CHAR;
}
uint32_t AvGetItemValue(AgentId agent) {
    // The result is the agent's level cut to its low 8 bits, so a record level of 260 would give
    // 4.
    return AvCharGetLevel(agent) & 0xFF;
}
// 0 stands both for an agent without a character view and for a character that is not a player's;
// AvCharIsPlayer rests on this.
uint32_t AvCharGetPlayerId(AgentId agent) {
    const CChar* view = ApiChar(agent);
    return view ? view->m_playerId : 0;
}
uint32_t AvCharIsPlayer(AgentId agent) {
    return AvCharGetPlayerId(agent) ? 1 : 0;
}
void AvCharGetProfessions(AgentId agent, uint32_t* primary, uint32_t* secondary) {
    const CChar* view = ApiChar(agent);
    if (!view) {
        *primary = AvCharDataGetProfession(agent, 0);
        *secondary = AvCharDataGetProfession(agent, 1);
        return;
    }
    *primary = view->m_dataVisible.primaryProfession;
    *secondary = view->m_dataVisible.secondaryProfession;
    // A character whose own primary is 0 may take the one of its class. Any one of the three bits
    // in 0x2030 is enough, so flags of 0x10 alone qualify. The secondary has no such fallback, and
    // neither has an agent known only by its record.
    if (!*primary) {
        const CharInfo* info = CharCliGetCharInfo(view->m_classId);
        if (info && (info->flags & 0x2030))
            *primary = info->primary;
    }
}
uint32_t AvCharGetAllegiance(AgentId agent) {
    const CChar* view = ApiChar(agent);
    // An agent without a view gets allegiance 7, not 0, so callers have to treat 7 as the answer
    // for a missing view too.
    return view ? view->m_allegiance : 7;
}
uint32_t AvCharGetMark(AgentId agent) {
    const CChar* view = ApiChar(agent);
    // Unlike most queries here this one requires a view: there is no default, and a missing one is
    // an assertion. Callers that are unsure should ask AvHasCharView first.
    if (!view)
        AssertFailed("agent", __FILE__, __LINE__);
    return view->m_mark;
}
uint32_t AvCharGetTeamColor(AgentId agent) {
    const CChar* view = ApiChar(agent);
    if (!view)
        AssertFailed("agent", __FILE__, __LINE__);
    // Read from the record and not from the visible copy, so a view without a record answers 0.
    // The view itself is still required.
    return view->m_data ? view->m_data->teamColor : 0;
}
uint32_t* AvCharGetNameColor(uint32_t* out, AgentId agent, uint32_t dim) {
    CChar* view = ApiChar(agent);
    if (!view)
        AssertFailed("agent", __FILE__, __LINE__);
    *out = view->GetNameColor(dim);
    // The pointer is returned so that the call can be used inside an expression, as
    // AvGetAgentColor does when it reads the colour straight from the result.
    return out;
}
uint32_t AvGetAgentColor(AgentId agent) {
    uint32_t colour = 0;
    return *AvCharGetNameColor(&colour, agent, 0);
}
uint32_t AvCharHasBang(AgentId agent) {
    const CChar* view = ApiChar(agent);
    return view && (view->m_charFlags & IAgentView::CHAR_FLAG_BANG) ? 1 : 0;
}
uint32_t AvCharHasCostume(AgentId agent) {
    // The costume body and costume headgear slots of the model the view shows; a transformed
    // character shows another form, which wears none.
    constexpr uint32_t SLOT_COSTUME_BODY = 7;
    constexpr uint32_t SLOT_COSTUME_HAT = 8;
    const CChar* view = ApiChar(agent);
    if (!view || !view->m_composite || view->m_compositeAlt)
        return 0;
    return CompositeGetSlotItem(view->m_composite, SLOT_COSTUME_BODY) ||
                   CompositeGetSlotItem(view->m_composite, SLOT_COSTUME_HAT)
               ? 1
               : 0;
}
uint32_t AvCharHasInfoFlag(AgentId agent) {
    const CChar* view = ApiChar(agent);
    if (!view)
        return 0;
    // The flag belongs to the class, not to the single agent, so agents of one class get the same
    // answer. A class without info counts as not having it.
    const CharInfo* info = CharCliGetCharInfo(view->m_classId);
    return info && (info->flags & 0x10) ? 1 : 0;
}
uint32_t AvCharIsKnown(AgentId agent) {
    return ApiChar(agent) ? 1 : AvCharDataIsKnown(agent);
}

// ---- The clients' seams ----

namespace {

// Reads the parameters of one call by position. A missing parameter reads as 0 or 0.0, so handlers
// need no count checks, but a call that is too short is also not reported. The arguments are
// borrowed from the caller and must not be kept.
struct ApiArgs {
    uint32_t count;
    const CharViewArg* args;
    uint32_t Word(uint32_t i) const { return i < count ? args[i].word : 0; }
    float Real(uint32_t i) const {
        if (i >= count)
            return 0.0f;
        // A float may come in as a float or as a raw 32-bit word. A float is taken as it is; a
        // word has its bits reinterpreted, not converted: 0x3F800000 gives 1.0, not 1065353216.0.
        // The memcpy does this without breaking the aliasing rules.
        if (args[i].isFloat)
            return args[i].value;
        float f;
        std::memcpy(&f, &args[i].word, 4);
        return f;
    }
};

using ApiOp = void (*)(AgentId agent, const ApiArgs& a);

// The character view's queued actions by code, with the parameters the character client sends.
void ApiAction(AgentId agent, const ApiArgs& a) {
    // The first word is the code, so the action's own parameters start at index 1. In most of the
    // named operations of the table below they start at 0.
    const uint32_t code = a.Word(0);
    switch (code) {
        case 0:
            return AvCharQueueAttackHit(agent);
        case 1:
            return AvCharQueueAttackEnd(agent);
        case 2:
            return AvCharQueueStop(agent);
        case 3:
            return AvCharQueueAttack(agent, a.Word(1), a.Word(2));
        case 5:
            return AvCharQueueEmote(agent, a.Word(1), a.Word(2), a.Word(3));
        case 6:
            return AvCharQueueProfessionEmote(agent, a.Word(1), a.Word(2));
        case 7:
            return AvCharQueueSequenceEffectA(agent, a.Word(1), a.Word(2));
        case 8:
            return AvCharQueueSequenceEffectB(agent, a.Word(1), a.Word(2));
        case 9:
            return AvCharQueueEquip(agent, a.Word(1), a.Word(2));
        case 13:
            return AvCharQueuePickUp(agent, a.Word(1));
        case 15:
            return AvCharQueueCompositeRefresh(agent);
        case 17:
            return AvCharQueueSkillHit(agent);
        case 18:
            return AvCharQueueSkillEnd(agent);
        case 19:
            return AvCharQueueSkillStopA(agent);
        case 21:
            return AvCharQueueSkillInstant(agent, a.Word(1), a.Word(2));
        case 22:
            return AvCharQueueSkillEffectHit(agent);
        case 23:
            return AvCharQueueSkillStopB(agent);
        case 24:
            // The time is the one float among these actions, so it is read with Real; Word would
            // hand on its bits as an integer.
            return AvCharQueueActivationTime(agent, a.Real(1));
        case 25:
            return AvCharQueueSkillActivation(agent, a.Word(1), a.Word(2));
        case 27:
            return AvCharQueueUnequip(agent, a.Word(1));
        // Codes without a case, such as 4 or 10 to 12, end here and are logged. A projectile does
        // not come in as an action: it has its own named operation, char164.
        default:
            LogMsg(LOG_ERROR, "AvApiCall: action %u of agent %u is unknown: ignored", code, agent);
    }
}

// The character view's effects by code, with the parameters the character client sends.
void ApiEffect(AgentId agent, const ApiArgs& a) {
    // Laid out like ApiAction: the code first, then the parameters from index 1. The effect codes
    // are a separate numbering, so the same number means different things in the two functions.
    const uint32_t code = a.Word(0);
    switch (code) {
        case 0:
            return AvCharSetAura(agent, a.Word(1), a.Word(2));
        case 1:
            return AvCharPulseHighlight(agent);
        case 2:  // {source, amount, value, variant}: the source named in the float update itself
            return AvCharDamage(agent, a.Word(1), a.Real(2), a.Word(3), a.Word(4));
        case 3:
            return AvCharSetMark(agent, a.Word(1));
        case 4:
            return AvCharShowGain(agent, a.Word(1));
        case 5:
            return AvCharShowNotice(agent, a.Word(1), a.Word(2));
        case 6:
            return AvCharSetLevelUp(agent, a.Word(1));
        case 7:
            return AvCharAttackResult(agent, a.Word(1), a.Word(2));
        case 8:
            return AvCharSetAllegiance(agent, a.Word(1));
        case 9:
            return AvCharPlayEffectOn(agent, a.Word(1), a.Word(2));
        case 11:
            // Parameter 3, the change, is a float between integer words. Reading it with Word, or
            // the stat before it with Real, would give a meaningless number.
            return AvCharStatChange(agent, a.Word(1), a.Word(2), a.Real(3), a.Word(4), a.Word(5));
        case 12:
            return AvCharSetStat(agent, a.Word(1), a.Real(2), a.Real(3));
        case 13:
            return AvCharShowEffectIcon(agent, a.Word(1), a.Word(2));
        case 14:
            return AvCharSetStatMax(agent, a.Word(1), a.Word(2));
        case 15:
            return AvCharSetStatRate(agent, a.Word(1), a.Real(2));
        case 16:
            return AvCharEnergyChange(agent, a.Word(1), a.Real(2));
        case 17:
            return AvCharSetStatusNow(agent, a.Word(1));
        case 18:
            return AvCharSetStatus(agent, a.Word(1));
        case 19:
            return AvCharKnockBack(agent, a.Real(1));
        default:
            LogMsg(LOG_ERROR, "AvApiCall: effect %u of agent %u is unknown: ignored", code, agent);
    }
}

// Message 172: a server's choice of target; an agent without a view leaves the targets as they are.
void ApiSetTarget(AgentId agent, const ApiArgs&) {
    // Agent 0 skips the lookup and is passed on, since it names no agent that could have a view.
    // Any kind of view will do here, not just a character's.
    if (agent && !ManagerFindAgent(agent)) {
        LogMsg(LOG_ERROR, "AvSetTarget: agent %u has no view: the targets stay", agent);
        return;
    }
    AvSetTarget(agent);
}

// The server's values that the view is told of and that change nothing it shows (integer type 19,
// messages 72, 135 to 137, 161 and 167): each is taken as it comes and leaves no trace, so that the
// character client can forward everything of its messages.
void ApiTaken(AgentId, const ApiArgs&) {}

// Integer type 30: the character takes up its combat stance, which it leaves by itself a while after
// the last blow (or at type 31).
void ApiAlertEnter(AgentId agent, const ApiArgs&) {
    if (CChar* view = ApiChar(agent))
        view->EnterAlert();
}
void ApiAlertLeave(AgentId agent, const ApiArgs&) {
    if (CChar* view = ApiChar(agent))
        view->LeaveAlert(false);
}

// Integer type 66: the character's team colour (a row of the team colours; 0 none).
void ApiTeamColor(AgentId agent, const ApiArgs& a) {
    const uint32_t colour = a.Word(0);
    // The check has to come before AvCharSetTeamColor, which cuts the index to 8 bits for a view:
    // 256 would turn into 0 and so into no colour.
    if (colour > 0xFF) {
        LogMsg(LOG_ERROR, "AvApiCall: team colour %u of agent %u is unknown: ignored", colour, agent);
        return;
    }
    AvCharSetTeamColor(agent, colour);
}

// Integer type 65: the pose the character holds while its status asks for one (1 to 5; 0 none).
void ApiPose(AgentId agent, const ApiArgs& a) {
    constexpr uint32_t POSES = 5;
    const uint32_t pose = a.Word(0);
    // Pose 5 is the last one accepted and 6 is refused. AvCharSetPose makes no range check itself,
    // so a direct caller has to keep to these limits.
    if (pose > POSES) {
        LogMsg(LOG_ERROR, "AvApiCall: pose %u of agent %u is unknown: ignored", pose, agent);
        return;
    }
    AvCharSetPose(agent, pose);
}

struct ApiNamedOp {
    const char* name;
    ApiOp op;
};
// Maps the operation names to their handlers. The strings must equal those the caller sends,
// including case, and the first match is used, so a name listed twice would leave the second entry
// unreached. The lambdas capture nothing, which is what lets them convert to plain function
// pointers.
const ApiNamedOp kApiOps[] = {
    {"action", ApiAction},
    {"effect", ApiEffect},
    {"AvSetTarget", ApiSetTarget},
    {"auraAdd", [](AgentId agent, const ApiArgs& a) { AvCharSetAura(agent, a.Word(0), 1); }},
    {"auraRemove", [](AgentId agent, const ApiArgs& a) { AvCharSetAura(agent, a.Word(0), 0); }},
    {"unequip", [](AgentId agent, const ApiArgs& a) { AvCharQueueUnequip(agent, a.Word(0)); }},
    {"look", [](AgentId agent, const ApiArgs& a) { AvCharSetLook(agent, a.Word(0)); }},
    {"lookRefresh", [](AgentId agent, const ApiArgs&) { AvCharRebuildModel(agent); }},
    {"markerRemove", [](AgentId agent, const ApiArgs&) { AvCharSetMark(agent, 0); }},
    {"level", [](AgentId agent, const ApiArgs& a) { AvCharSetLevel(agent, a.Word(0)); }},
    {"statCurrent",
     [](AgentId agent, const ApiArgs& a) { AvCharSetStatCurrent(agent, a.Word(0), a.Real(1)); }},
    {"classSet", [](AgentId agent, const ApiArgs& a) { AvCharTransformStart(agent, a.Word(0)); }},
    {"classClear", [](AgentId agent, const ApiArgs&) { AvCharTransformEnd(agent); }},
    {"op53", [](AgentId agent, const ApiArgs& a) { AvCharSetAttackSpeed(agent, a.Real(0), a.Real(1)); }},
    {"AvCharShowGain", [](AgentId agent, const ApiArgs& a) { AvCharShowGain(agent, a.Word(0)); }},
    // A faction's gain floats its number in the faction's colour.
    {"AvCharShowFactionGain",
     [](AgentId agent, const ApiArgs& a) { AvCharShowNotice(agent, a.Word(0), a.Word(1)); }},
    // The character client has stored the monster's hidden parts: the composite takes the geometry
    // files its class keeps shown.
    {"compositeMask", [](AgentId agent, const ApiArgs&) { AvCharQueueCompositeRefresh(agent); }},
    {"file", [](AgentId agent, const ApiArgs& a) { AvCharPlaySoundAt(agent, a.Word(0), a.Word(1)); }},
    {"viewMarker", [](AgentId, const ApiArgs& a) { AvSetViewMarker(a.Word(0)); }},
    {"char164",
     [](AgentId agent, const ApiArgs& a) {
         // Parameters in order: x and y as floats, the plane as a word, the flight time as a
         // float, then effect id and arrival key. The finite check on x, y and time is made in
         // AvCharQueueProjectile.
         AvCharQueueProjectile(agent, AgentPosition{a.Real(0), a.Real(1), a.Word(2), 0}, a.Real(3), a.Word(4),
                               a.Word(5));
     }},
    {"gadget164",
     [](AgentId agent, const ApiArgs& a) {
         // The same parameter layout as char164, but handed to the gadget function; the name alone
         // decides which kind of view gets the launch.
         AvGadgetQueueLaunch(agent, AgentPosition{a.Real(0), a.Real(1), a.Word(2), 0}, a.Real(3), a.Word(4),
                             a.Word(5));
     }},
    {"op19", ApiTaken},
    // Integer type 29: the character's model is built again from what it wears.
    {"op29", [](AgentId agent, const ApiArgs&) { AvCharRebuildModel(agent); }},
    {"op30", ApiAlertEnter},
    {"op31", ApiAlertLeave},
    {"op65", ApiPose},
    {"op66", ApiTeamColor},
    {"op72", ApiTaken},
    {"op135", ApiTaken},
    {"op136", ApiTaken},
    {"op137", ApiTaken},
    {"op161", ApiTaken},
    {"char167", ApiTaken},
    {"gadget167", ApiTaken},
};

// A static inside a function is built at its first use, so the set exists whenever the first
// unknown name turns up. It keeps a copy of each name, so the caller's string may go away
// afterwards.
std::set<std::string>& ApiUnmappedLogged() {
    static std::set<std::string> logged;
    return logged;
}

}  // namespace

// The single entry for operations sent by name. It looks the name up in the table and runs the
// handler before it returns, so the caller's arguments need to last only for the call. A null name
// does nothing.
void AvApiCall(const char* op, AgentId agent, uint32_t count, const CharViewArg* args) {
    if (!op)
        return;
    // With a null argument pointer the count is forced to 0, so the readers give 0 for each
    // parameter and do not touch the pointer.
    const ApiArgs a{args ? count : 0, args};
    for (const ApiNamedOp& named : kApiOps) {
        if (std::strcmp(named.name, op) == 0) {
            named.op(agent, a);
            return;
        }
    }
    // Every operation the character client names is in the table: another name is a caller's
    // mistake, told once.
    if (ApiUnmappedLogged().insert(op).second)
        LogMsg(LOG_ERROR, "AvApiCall: the view has no operation \"%s\": ignored", op);
}

// Connects the character client to this layer by filling in its function pointers. The hooks
// pointer is used unchecked and must not be null. Until this has run, calls made through the
// structure do not reach the functions set here.
void AvApiFillCharHooks(CharCliViewHooks* charHooks) {
    charHooks->charCreate = AvCharCreate;
    charHooks->charCreatePlayer = AvCharCreatePlayer;
    charHooks->charDestroy = AvCharDestroy;
    charHooks->setViewAgent = AvSetViewAgent;
    // The query returns a number where the hook gives a bool, so a small lambda makes the
    // conversion.
    charHooks->isCinematic = [] { return AvIsCinematic() != 0; };
    // A character's data going away and its reset are two separate events for the client, but both
    // end in the same function here.
    charHooks->charDataGone = AvCharDataReset;
    charHooks->charDataReset = AvCharDataReset;
    // A changed team gives the view the agent's new relation to the player as its allegiance.
    charHooks->setRelation = AvCharSetAllegiance;
    // Set directly as a function, so professions do not pass through the named operations; the
    // table has no entry for them.
    charHooks->setProfessions = AvCharSetProfessions;
    charHooks->defer = AvCharDefer;
    // The one hook behind which all the named operations lie. A new operation needs a row in
    // kApiOps, not another hook.
    charHooks->call = AvApiCall;
    charHooks->manualTarget = AvGetManualTarget;
}
