// The character, gadget and item view API: plain functions over agent ids through which the
// game-state clients, the cinematic scripts and the game interface reach the views. Each looks up
// the view of its kind and forwards to one operation of it; without such a view it does nothing,
// answers from the per-agent character record, or (for the interface's own queries) asserts.
//
// Server-driven calls never assert: an agent id of 0, an agent without that kind of view, a
// non-finite float, an attack interval or modifier not above 0 and a damage amount above 0 are
// logged and ignored.
#pragma once

#include "Engine/Model/Model.h"
#include "Engine/Sound/Sound.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Composite/Composite.h"

#include <cstdint>

// The stat record of AvGetEnergyStats and AvGetStats: value (min(target, current) clamped to
// 0..1), max, rate, target and the status word; a dead character reads value 0, rate 0, target 1.
struct AvStatRecord {
    float value;
    uint32_t max;
    float rate;
    float target;
    uint32_t status;
};

// ---- Character actions (no view: nothing) ----
void AvCharQueueAttackHit(AgentId agent);
void AvCharQueueAttackEnd(AgentId agent);
void AvCharQueueStop(AgentId agent);
void AvCharQueueAttack(AgentId agent, AgentId target, uint32_t variant);
void AvCharQueueEmote(AgentId agent, uint32_t seqId, uint32_t flags, uint32_t variant);
void AvCharQueueProfessionEmote(AgentId agent, uint32_t word, uint32_t effectSelector);
void AvCharQueueSequenceEffectA(AgentId agent, uint32_t seqId, uint32_t strength);
void AvCharQueueSequenceEffectB(AgentId agent, uint32_t seqId, uint32_t index);
void AvCharQueueEquip(AgentId agent, uint32_t slot, uint32_t itemId);
void AvCharQueueProjectile(AgentId agent, const AgentPosition& target, float flightTime, uint32_t effectId,
                           uint32_t arrivalKey);
void AvCharQueueBarrierFor(AgentId agent, void (*proc)(), uint32_t value);
void AvCharQueuePickUp(AgentId agent, uint32_t value);
void AvCharQueueCompositeRefresh(AgentId agent);
void AvCharQueueSkillHit(AgentId agent);
void AvCharQueueSkillEnd(AgentId agent);
void AvCharQueueSkillStopA(AgentId agent);
void AvCharQueueSkillInstant(AgentId agent, AgentId target, uint32_t skillId);
void AvCharQueueSkillEffectHit(AgentId agent);
void AvCharQueueSkillStopB(AgentId agent);
void AvCharQueueActivationTime(AgentId agent, float seconds);
void AvCharQueueSkillActivation(AgentId agent, AgentId target, uint32_t skillId);
void AvCharQueueUnequip(AgentId agent, uint32_t slot);
void AvCharSetNextAttack(AgentId agent);
void AvCharHideWeapons(AgentId agent, uint32_t hide);

// ---- Character effects (no view: the per-agent record where it keeps the value) ----
void AvCharSetAura(AgentId agent, uint32_t auraId, uint32_t on);
void AvCharPulseHighlight(AgentId agent);
void AvCharDamage(AgentId agent, AgentId source, float amount, uint32_t value, uint32_t flags);
void AvCharSetMark(AgentId agent, uint32_t value);
void AvCharShowGain(AgentId agent, uint32_t number);
void AvCharShowNotice(AgentId agent, uint32_t colourKind, uint32_t number);
void AvCharSetLevelUp(AgentId agent, uint32_t level);
void AvCharAttackResult(AgentId agent, AgentId source, uint32_t result);
void AvCharSetAllegiance(AgentId agent, uint32_t allegiance);
void AvCharPlayEffectOn(AgentId agent, AgentId target, uint32_t effectId);
void AvCharStatChange(AgentId agent, AgentId source, uint32_t stat, float delta, uint32_t value,
                      uint32_t flags);
void AvCharSetStat(AgentId agent, uint32_t stat, float target, float rate);
void AvCharShowEffectIcon(AgentId agent, uint32_t firstWord, uint32_t value);
void AvCharSetStatMax(AgentId agent, uint32_t stat, uint32_t max);
void AvCharSetStatRate(AgentId agent, uint32_t stat, float rate);
void AvCharEnergyChange(AgentId agent, uint32_t stat, float delta);
void AvCharSetStatusNow(AgentId agent, uint32_t status);
void AvCharSetStatus(AgentId agent, uint32_t status);
void AvCharKnockBack(AgentId agent, float duration);

// ---- Character state written at once ----
void AvCharSetGuild(AgentId agent, uint32_t guild);
void AvCharSetGuildAlways(AgentId agent, uint32_t guild);
void AvCharSetLevel(AgentId agent, uint32_t level);
void AvCharSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary);
void AvCharSetTeamColor(AgentId agent, uint32_t colourIndex);
void AvCharSetPose(AgentId agent, uint32_t pose);
void AvCharSetStatCurrent(AgentId agent, uint32_t stat, float fraction);

// ---- Character model, appearance and scripting (no view: nothing, result 0) ----
void AvCharSetLook(AgentId agent, uint32_t look);
void AvCharRebuildModel(AgentId agent);
void AvCharShowColors(AgentId agent, uint32_t shown);
void AvCharSetGlow(AgentId agent, uint32_t glowId);
void AvCharSetBang(AgentId agent, uint32_t bangId);
void AvCharClearBang(AgentId agent);
void AvCharTransformStart(AgentId agent, uint32_t classId);
void AvCharTransformEnd(AgentId agent);
void AvCharSetAttackSpeed(AgentId agent, float interval, float modifier);
void AvCharFadeTo(AgentId agent, float opacity, uint32_t ms);
void AvCharPlaySoundAt(AgentId agent, uint32_t fileId, uint32_t flags);
void AvCharStartLipSync(AgentId agent, HSound sound);
void AvCharStopLipSync(AgentId agent);
int32_t AvCharScriptedSequence(AgentId agent, uint32_t seqId, uint32_t flag, uint32_t variant);
void AvCharEndScriptedSequence(AgentId agent);
int32_t AvCharOverlayStart(AgentId agent, uint32_t seqId, uint32_t flag);
void AvCharOverlayStop(AgentId agent, uint32_t seqId);
int32_t AvCharOverlayWeight(AgentId agent, uint32_t seqId, float weight);
void AvCharCreatePreviewModel(AgentId agent, HModel* outModel, HComposite* outComposite);
void AvCharRefreshPartyFlag(AgentId agent);
void AvCharRefreshPartyFlags();

// ---- Character queries ----
void AvGetEnergyStats(AgentId agent, AvStatRecord* stat);
void AvGetStats(AgentId agent, AvStatRecord* stat);
uint32_t AvCharGetLevel(AgentId agent);
// Whether the agent's view is a character view (of type AV_VIEW_CHAR).
bool AvHasCharView(AgentId agent);
// The byte of the agent's character state that the item name composer scales its figures by: the
// level, 255 (AV_CHAR_LEVEL_UNKNOWN) while none was reported or without a record.
uint32_t AvGetItemValue(AgentId agent);
uint32_t AvCharGetPlayerId(AgentId agent);
uint32_t AvCharIsPlayer(AgentId agent);
void AvCharGetProfessions(AgentId agent, uint32_t* primary, uint32_t* secondary);
uint32_t AvCharGetAllegiance(AgentId agent);
// The interface's queries below assert "agent" for an agent without a character view.
uint32_t AvCharGetMark(AgentId agent);
uint32_t AvCharGetTeamColor(AgentId agent);
uint32_t* AvCharGetNameColor(uint32_t* out, AgentId agent, uint32_t dim);
// The ARGB colour that marks an agent on the map and behind the target: its name colour.
uint32_t AvGetAgentColor(AgentId agent);
uint32_t AvCharHasBang(AgentId agent);
// 1 while the character's view wears a costume body or costume headgear, else 0 (also without a
// character view).
uint32_t AvCharHasCostume(AgentId agent);
uint32_t AvCharHasInfoFlag(AgentId agent);
uint32_t AvCharIsKnown(AgentId agent);

// ---- Gadget views ----
void AvGadgetPlayActivate(AgentId agent, uint32_t playFlags);
void AvGadgetPlayIdle(AgentId agent, uint32_t playFlags);
void AvGadgetLaunch(AgentId agent);
void AvGadgetQueueLaunch(AgentId agent, const AgentPosition& target, float flightTime, uint32_t effectId,
                         uint32_t extra);
void AvGadgetQueueCallback(AgentId agent, void (*proc)(), uint32_t value);
void AvGadgetSetTeamColor(AgentId agent, uint32_t teamColorId);
void AvGadgetSetPartyCape(AgentId agent, uint32_t partyKey);
void AvGadgetSetUntargetable(AgentId agent, uint32_t on);
// Asserts "ptr" without a gadget view.
uint32_t AvGadgetGetFlags(AgentId agent);

// ---- Item views ----
void AvItemDroppedBy(AgentId itemAgent, AgentId sourceAgent);
void AvItemSetOwner(AgentId agent, AgentId ownerAgent);
uint32_t AvItemGetItemId(AgentId agent);
void AvItemRefreshModel(AgentId agent);
void AvItemRemove(AgentId agent);
void AvItemPickUp(AgentId itemAgent, AgentId pickerAgent);

// ---- The clients' seams ----
// Fills the character client's whole view seam from the agent view: making and dropping views,
// the followed agent, the cinematic state, the per-agent data, deferral behind queued actions,
// the named operations (one that maps to nothing is logged once) and the manual target.
struct CharCliViewHooks;
void AvApiFillCharHooks(CharCliViewHooks* charHooks);
// One named operation of the character client, as its seam delivers it.
struct CharViewArg;
void AvApiCall(const char* op, AgentId agent, uint32_t count, const CharViewArg* args);
