// Placeholder bodies: filled in the following commits.
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvView.h"
#include "Game/Char/CharCli.h"

void AvCharQueueAttackHit(AgentId) {}
void AvCharQueueAttackEnd(AgentId) {}
void AvCharQueueStop(AgentId) {}
void AvCharQueueAttack(AgentId, AgentId, uint32_t) {}
void AvCharQueueEmote(AgentId, uint32_t, uint32_t, uint32_t) {}
void AvCharQueueProfessionEmote(AgentId, uint32_t, uint32_t) {}
void AvCharQueueSequenceEffectA(AgentId, uint32_t, uint32_t) {}
void AvCharQueueSequenceEffectB(AgentId, uint32_t, uint32_t) {}
void AvCharQueueEquip(AgentId, uint32_t, uint32_t) {}
void AvCharQueueProjectile(AgentId, const AgentPosition&, float, uint32_t, uint32_t) {}
void AvCharQueueBarrierFor(AgentId, void (*)(), uint32_t) {}
void AvCharQueuePickUp(AgentId, uint32_t) {}
void AvCharQueueCompositeRefresh(AgentId) {}
void AvCharQueueSkillHit(AgentId) {}
void AvCharQueueSkillEnd(AgentId) {}
void AvCharQueueSkillStopA(AgentId) {}
void AvCharQueueSkillInstant(AgentId, AgentId, uint32_t) {}
void AvCharQueueSkillEffectHit(AgentId) {}
void AvCharQueueSkillStopB(AgentId) {}
void AvCharQueueActivationTime(AgentId, float) {}
void AvCharQueueSkillActivation(AgentId, AgentId, uint32_t) {}
void AvCharQueueUnequip(AgentId, uint32_t) {}
void AvCharSetNextAttack(AgentId) {}
void AvCharHideWeapons(AgentId, uint32_t) {}
void AvCharSetAura(AgentId, uint32_t, uint32_t) {}
void AvCharPulseHighlight(AgentId) {}
void AvCharDamage(AgentId, AgentId, float, uint32_t, uint32_t) {}
void AvCharSetMark(AgentId, uint32_t) {}
void AvCharShowGain(AgentId, uint32_t) {}
void AvCharShowNotice(AgentId, uint32_t, uint32_t) {}
void AvCharSetLevelUp(AgentId, uint32_t) {}
void AvCharAttackResult(AgentId, AgentId, uint32_t) {}
void AvCharSetAllegiance(AgentId, uint32_t) {}
void AvCharPlayEffectOn(AgentId, AgentId, uint32_t) {}
void AvCharStatChange(AgentId, AgentId, uint32_t, float, uint32_t, uint32_t) {}
void AvCharSetStat(AgentId, uint32_t, float, float) {}
void AvCharShowEffectIcon(AgentId, uint32_t, uint32_t) {}
void AvCharSetStatMax(AgentId, uint32_t, uint32_t) {}
void AvCharSetStatRate(AgentId, uint32_t, float) {}
void AvCharEnergyChange(AgentId, uint32_t, float) {}
void AvCharSetStatusNow(AgentId, uint32_t) {}
void AvCharSetStatus(AgentId, uint32_t) {}
void AvCharKnockBack(AgentId, float) {}
void AvCharSetGuild(AgentId, uint32_t) {}
void AvCharSetGuildAlways(AgentId, uint32_t) {}
void AvCharSetLevel(AgentId, uint32_t) {}
void AvCharSetProfessions(AgentId, uint32_t, uint32_t) {}
void AvCharSetTeamColor(AgentId, uint32_t) {}
void AvCharSetPose(AgentId, uint32_t) {}
void AvCharSetStatCurrent(AgentId, uint32_t, float) {}
void AvCharSetLook(AgentId, uint32_t) {}
void AvCharRebuildModel(AgentId) {}
void AvCharShowColors(AgentId, uint32_t) {}
void AvCharSetGlow(AgentId, uint32_t) {}
void AvCharSetBang(AgentId, uint32_t) {}
void AvCharClearBang(AgentId) {}
void AvCharTransformStart(AgentId, uint32_t) {}
void AvCharTransformEnd(AgentId) {}
void AvCharSetAttackSpeed(AgentId, float, float) {}
void AvCharFadeTo(AgentId, float, uint32_t) {}
void AvCharPlaySoundAt(AgentId, uint32_t, uint32_t) {}
void AvCharStartLipSync(AgentId, HSound) {}
void AvCharStopLipSync(AgentId) {}
int32_t AvCharScriptedSequence(AgentId, uint32_t, uint32_t, uint32_t) {
    return 0;
}
void AvCharEndScriptedSequence(AgentId) {}
int32_t AvCharOverlayStart(AgentId, uint32_t, uint32_t) {
    return 0;
}
void AvCharOverlayStop(AgentId, uint32_t) {}
int32_t AvCharOverlayWeight(AgentId, uint32_t, float) {
    return 0;
}
void AvCharCreatePreviewModel(AgentId, HModel*, HComposite*) {}
void AvCharRefreshPartyFlag(AgentId) {}
void AvCharRefreshPartyFlags() {}
void AvGetEnergyStats(AgentId, AvStatRecord*) {}
void AvGetStats(AgentId, AvStatRecord*) {}
uint32_t AvCharGetLevel(AgentId) {
    return 0;
}
uint32_t AvCharGetPlayerId(AgentId) {
    return 0;
}
uint32_t AvCharIsPlayer(AgentId) {
    return 0;
}
void AvCharGetProfessions(AgentId, uint32_t*, uint32_t*) {}
uint32_t AvCharGetAllegiance(AgentId) {
    return 0;
}
uint32_t AvCharGetMark(AgentId) {
    return 0;
}
uint32_t AvCharGetTeamColor(AgentId) {
    return 0;
}
uint32_t* AvCharGetNameColor(uint32_t*, AgentId, uint32_t) {
    return nullptr;
}
uint32_t AvCharHasBang(AgentId) {
    return 0;
}
uint32_t AvCharHasInfoFlag(AgentId) {
    return 0;
}
uint32_t AvCharIsKnown(AgentId) {
    return 0;
}
void AvGadgetPlayActivate(AgentId, uint32_t) {}
void AvGadgetPlayIdle(AgentId, uint32_t) {}
void AvGadgetLaunch(AgentId) {}
void AvGadgetQueueLaunch(AgentId, const AgentPosition&, float, uint32_t, uint32_t) {}
void AvGadgetQueueCallback(AgentId, void (*)(), uint32_t) {}
void AvGadgetSetTeamColor(AgentId, uint32_t) {}
void AvGadgetSetPartyCape(AgentId, uint32_t) {}
void AvGadgetSetUntargetable(AgentId, uint32_t) {}
uint32_t AvGadgetGetFlags(AgentId) {
    return 0;
}
void AvItemDroppedBy(AgentId, AgentId) {}
void AvItemSetOwner(AgentId, AgentId) {}
uint32_t AvItemGetItemId(AgentId) {
    return 0;
}
void AvItemRefreshModel(AgentId) {}
void AvItemRemove(AgentId) {}
void AvItemPickUp(AgentId, AgentId) {}
void AvApiFillCharHooks(CharCliViewHooks*) {}
void AvApiSetClientHooks() {}
void AvApiCall(const char*, AgentId, uint32_t, const CharViewArg*) {}
